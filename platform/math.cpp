#include "platform/math.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

// Sections: rotations (Euler angles, look and from-to rotations, interpolation), scalars, vectors, colours.

namespace platform {

namespace {

constexpr float k_pi = 3.14159265358979323846f;
// Shortest vector that still has a direction (normalize, slerp).
constexpr float k_min_length = 0.00001f;
// Vectors closer than this count as equal.
constexpr float k_equal_tolerance = 0.00001f;
// Below this squared length a vector has no usable direction for the angle between two vectors.
constexpr float k_angle_min_sqr_length = 1e-15f;
// Half-angle terms below this mean pitch is at +-90 degrees, where yaw and roll turn about the same axis.
constexpr float k_gimbal_epsilon = 1e-5f;
// Cross products shorter than this mean two unit vectors are parallel.
constexpr float k_parallel_epsilon = 1e-6f;

// Degrees brought into [0, 360).
float wrap_degrees(float degrees) {
    float d = std::fmod(degrees, 360.0f);
    if (d < 0.0f) {
        d += 360.0f;
    }
    if (d >= 360.0f) {
        d = 0.0f;  // a tiny negative angle rounds up to 360 in float
    }
    return d + 0.0f;  // no negative zero
}

// A unit vector perpendicular to unit vector v, as near world up as possible (world right for vertical v),
// so a half turn about it turns forward to back and up to down.
Vec3 perpendicular(Vec3 v) {
    Vec3 p = k_vec3_up - v * glm::dot(v, k_vec3_up);
    if (sqr_magnitude(p) < k_parallel_epsilon) {
        p = k_vec3_right - v * glm::dot(v, k_vec3_right);
    }
    return p / magnitude(p);
}

// Spherical interpolation of two rotations along the shorter arc, for any factor.
Quat slerp_unclamped(Quat a, Quat b, float t) {
    float d = glm::dot(a, b);
    if (d < 0.0f) {
        b = -b;
        d = -d;
    }
    if (d > 1.0f - 1e-6f) {
        return glm::normalize(a * (1.0f - t) + b * t);
    }
    const float theta = std::acos(std::min(d, 1.0f));
    const float s = std::sin(theta);
    const float wa = std::sin((1.0f - t) * theta) / s;
    const float wb = std::sin(t * theta) / s;
    return glm::normalize(a * wa + b * wb);
}

}  // namespace

// ---- rotations

Quat euler_to_quat(Vec3 degrees) {
    const Quat yaw = glm::angleAxis(degrees.y * k_deg_to_rad, k_vec3_up);
    const Quat pitch = glm::angleAxis(degrees.x * k_deg_to_rad, k_vec3_right);
    const Quat roll = glm::angleAxis(degrees.z * k_deg_to_rad, k_vec3_forward);
    return yaw * pitch * roll;
}

Vec3 quat_to_euler(Quat q) {
    // With half angles a (yaw), b (pitch), c (roll) of q = qy * qx * qz:
    //   (w + x, y - z) = (cos b + sin b) * (cos(a - c), sin(a - c))
    //   (w - x, y + z) = (cos b - sin b) * (cos(a + c), sin(a + c))
    // so the two lengths give the pitch and the two directions give yaw - roll and yaw + roll.
    const float m1 = std::sqrt((q.w + q.x) * (q.w + q.x) + (q.y - q.z) * (q.y - q.z));
    const float m2 = std::sqrt((q.w - q.x) * (q.w - q.x) + (q.y + q.z) * (q.y + q.z));
    const float scale = std::sqrt(m1 * m1 + m2 * m2) * 0.70710678f;  // length of q
    if (scale == 0.0f) {
        return k_vec3_zero;
    }
    const float pitch = std::atan2(m1 * m1 - m2 * m2, 2.0f * m1 * m2);
    float yaw = 0.0f;
    float roll = 0.0f;
    if (m2 < k_gimbal_epsilon * scale) {
        // Pitch +90: only yaw - roll is defined; the whole turn goes to yaw.
        yaw = 2.0f * std::atan2(q.y - q.z, q.w + q.x);
    } else if (m1 < k_gimbal_epsilon * scale) {
        // Pitch -90: only yaw + roll is defined.
        yaw = 2.0f * std::atan2(q.y + q.z, q.w - q.x);
    } else {
        const float difference = std::atan2(q.y - q.z, q.w + q.x);
        const float sum = std::atan2(q.y + q.z, q.w - q.x);
        yaw = sum + difference;
        roll = sum - difference;
    }
    return {wrap_degrees(pitch * k_rad_to_deg), wrap_degrees(yaw * k_rad_to_deg), wrap_degrees(roll * k_rad_to_deg)};
}

Quat angle_axis(float degrees, Vec3 axis) {
    const Vec3 unit = normalize(axis);
    if (unit == k_vec3_zero) {
        return k_quat_identity;
    }
    return glm::angleAxis(degrees * k_deg_to_rad, unit);
}

float sqr_length_below(float limit) {
    float t = limit * limit;
    while (t > 0.0f && !(std::sqrt(t) < limit)) t = std::nextafter(t, 0.0f);
    for (float up = std::nextafter(t, std::numeric_limits<float>::infinity()); std::sqrt(up) < limit;
         up = std::nextafter(t, std::numeric_limits<float>::infinity())) {
        t = up;
    }
    return t;
}

Quat look_rotation_any_up(Vec3 forward, Vec3 up) {
    const Vec3 z = normalize(forward);
    if (z == k_vec3_zero) {
        return k_quat_identity;
    }
    Vec3 x = glm::cross(normalize(up), z);
    const float x_length = magnitude(x);
    if (x_length < k_parallel_epsilon) {
        // Looking along up (or no up given): turn forward onto the direction the shortest way.
        return from_to_rotation(k_vec3_forward, z);
    }
    x /= x_length;
    const Vec3 y = glm::cross(z, x);
    return glm::normalize(glm::quat_cast(glm::mat3(x, y, z)));
}

Quat from_to_rotation(Vec3 from, Vec3 to) {
    const Vec3 f = normalize(from);
    const Vec3 t = normalize(to);
    if (f == k_vec3_zero || t == k_vec3_zero) {
        return k_quat_identity;
    }
    // With h = f + t, the quaternion (1 + f.t, f x t) is (|h|^2 / 2, f x h); the second form keeps the
    // small real part of a near half turn, which 1 + f.t rounds away.
    const Vec3 half = f + t;
    const float sqr_half = sqr_magnitude(half);
    if (sqr_half < k_parallel_epsilon * k_parallel_epsilon) {
        const Vec3 axis = perpendicular(f);
        return Quat(0.0f, axis.x, axis.y, axis.z);
    }
    const Vec3 c = glm::cross(f, half);
    return glm::normalize(Quat(0.5f * sqr_half, c.x, c.y, c.z));
}

Quat lerp(Quat a, Quat b, float t) {
    t = clamp01(t);
    if (glm::dot(a, b) < 0.0f) {
        b = -b;
    }
    return glm::normalize(a * (1.0f - t) + b * t);
}

Quat slerp(Quat a, Quat b, float t) {
    return slerp_unclamped(a, b, clamp01(t));
}

Quat rotate_towards(Quat from, Quat to, float max_degrees) {
    const float total = angle(from, to);
    if (total == 0.0f) {
        return to;
    }
    return slerp_unclamped(from, to, std::min(1.0f, max_degrees / total));
}

float angle(Quat a, Quat b) {
    // The turn from a to b; atan2 keeps small angles exact where acos of a dot near 1 would not.
    const Quat r = glm::conjugate(a) * b;
    const float s = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
    return 2.0f * std::atan2(s, std::abs(r.w)) * k_rad_to_deg;
}

// ---- scalars

float clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

float lerp(float a, float b, float t) {
    return a + (b - a) * clamp01(t);
}

float move_towards(float current, float target, float max_delta) {
    if (std::abs(target - current) <= max_delta) {
        return target;
    }
    return current + (target > current ? max_delta : -max_delta);
}

float delta_angle(float current, float target) {
    float d = std::fmod(target - current, 360.0f);
    if (d > 180.0f) {
        d -= 360.0f;
    } else if (d <= -180.0f) {
        d += 360.0f;
    }
    return d + 0.0f;
}

// ---- vectors

Vec3 lerp(Vec3 a, Vec3 b, float t) {
    return a + (b - a) * clamp01(t);
}

Vec3 slerp(Vec3 a, Vec3 b, float t) {
    t = clamp01(t);
    const float length_a = magnitude(a);
    const float length_b = magnitude(b);
    if (length_a < k_min_length || length_b < k_min_length) {
        return lerp(a, b, t);  // no direction to turn
    }
    const Vec3 dir_a = a / length_a;
    const Vec3 dir_b = b / length_b;
    const float d = glm::dot(dir_a, dir_b);
    const Vec3 c = glm::cross(dir_a, dir_b);
    const float c_length = magnitude(c);
    Vec3 axis;
    float theta = 0.0f;
    if (c_length < k_parallel_epsilon) {
        if (d > 0.0f) {
            return lerp(a, b, t);  // same direction: only the length changes
        }
        axis = perpendicular(dir_a);  // opposite: any axis will do; turn about the one nearest up
        theta = k_pi;
    } else {
        axis = c / c_length;
        theta = std::atan2(c_length, d);
    }
    const float turn = theta * t;
    const Vec3 dir = dir_a * std::cos(turn) + glm::cross(axis, dir_a) * std::sin(turn);
    return dir * (length_a + (length_b - length_a) * t);
}

Vec3 move_towards(Vec3 current, Vec3 target, float max_distance) {
    const Vec3 to_target = target - current;
    const float sqr_distance = sqr_magnitude(to_target);
    if (sqr_distance == 0.0f || (max_distance >= 0.0f && sqr_distance <= max_distance * max_distance)) {
        return target;
    }
    return current + to_target / std::sqrt(sqr_distance) * max_distance;
}

float angle(Vec3 a, Vec3 b) {
    const float sqr_a = sqr_magnitude(a);
    const float sqr_b = sqr_magnitude(b);
    if (sqr_a < k_angle_min_sqr_length || sqr_b < k_angle_min_sqr_length) {
        return 0.0f;
    }
    // Lengths taken one at a time: the product of the squared lengths overflows for long vectors.
    const float cosine = glm::dot(a, b) / (std::sqrt(sqr_a) * std::sqrt(sqr_b));
    return std::acos(std::clamp(cosine, -1.0f, 1.0f)) * k_rad_to_deg;
}

Vec3 normalize(Vec3 v) {
    const float length = magnitude(v);
    if (length < k_min_length) {
        return k_vec3_zero;
    }
    return v / length;
}

bool not_equal(Vec3 a, Vec3 b) {
    return sqr_magnitude(a - b) >= k_equal_tolerance * k_equal_tolerance;
}

Vec3 project_on_plane(Vec3 v, Vec3 n) {
    return v - project(v, n);
}

Vec3 project(Vec3 v, Vec3 n) {
    const float sqr_n = sqr_magnitude(n);
    if (sqr_n < std::numeric_limits<float>::min()) {
        return k_vec3_zero;
    }
    return n * (glm::dot(v, n) / sqr_n);
}

// ---- colours

Color lerp(Color a, Color b, float t) {
    t = clamp01(t);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

}  // namespace platform
