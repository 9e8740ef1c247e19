#pragma once
// Vector maths of the engine: value types and the helpers game code uses.
// Conventions: +Y up, +Z forward, +X right (left-handed). A positive angle turns clockwise seen from the
// positive end of its axis, so yaw +90 turns forward (+Z) to right (+X). Euler angles are in degrees,
// applied roll (Z) first, then pitch (X), then yaw (Y), and read back in [0, 360).

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>

namespace platform {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

// RGBA colour, components 0..1.
struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;
    bool operator==(const Color&) const = default;
};

// A screen rectangle in pixels from the top-left corner.
struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    bool contains(Vec2 p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
    bool operator==(const Rect&) const = default;
};

constexpr float k_deg_to_rad = 0.01745329251994329577f;
constexpr float k_rad_to_deg = 57.2957795130823208768f;

inline const Vec3 k_vec3_zero{0.0f, 0.0f, 0.0f};
inline const Vec3 k_vec3_one{1.0f, 1.0f, 1.0f};
inline const Vec3 k_vec3_up{0.0f, 1.0f, 0.0f};
inline const Vec3 k_vec3_down{0.0f, -1.0f, 0.0f};
inline const Vec3 k_vec3_forward{0.0f, 0.0f, 1.0f};
inline const Vec3 k_vec3_back{0.0f, 0.0f, -1.0f};
inline const Vec3 k_vec3_right{1.0f, 0.0f, 0.0f};
inline const Vec3 k_vec3_left{-1.0f, 0.0f, 0.0f};
inline const Quat k_quat_identity{1.0f, 0.0f, 0.0f, 0.0f};

// Rotation from Euler angles in degrees (roll Z, then pitch X, then yaw Y).
Quat euler_to_quat(Vec3 degrees);
// Euler angles in degrees of a rotation, each in [0, 360).
Vec3 quat_to_euler(Quat q);
// Rotation by an angle in degrees about an axis.
Quat angle_axis(float degrees, Vec3 axis);
// Rotation whose forward is `forward` and whose up is as near `up` as possible; identity for a zero forward.
inline Quat look_rotation(Vec3 forward, Vec3 up = k_vec3_up);
// The same for the world up, forward given by its components; look_rotation's common case.
inline Quat look_rotation_world_up(float fx, float fy, float fz);
// The same for any up, through the basis of the three axes; look_rotation's general case.
Quat look_rotation_any_up(Vec3 forward, Vec3 up);
// Rotation that turns direction `from` into direction `to`.
Quat from_to_rotation(Vec3 from, Vec3 to);
// Normalised linear interpolation of two rotations, factor clamped to 0..1 (shortest way round).
Quat lerp(Quat a, Quat b, float t);
// Spherical interpolation of two rotations, factor clamped to 0..1.
Quat slerp(Quat a, Quat b, float t);
// Turns `from` toward `to` by at most `max_degrees`.
Quat rotate_towards(Quat from, Quat to, float max_degrees);
// Angle in degrees between two rotations.
float angle(Quat a, Quat b);

// Clamps to 0..1.
float clamp01(float v);
// Linear interpolation of two floats, factor clamped to 0..1.
float lerp(float a, float b, float t);
// Moves `current` toward `target` by at most `max_delta`.
float move_towards(float current, float target, float max_delta);
// Shortest difference between two angles in degrees, in [-180, 180].
float delta_angle(float current, float target);
// Linear interpolation of two vectors, factor clamped to 0..1.
Vec3 lerp(Vec3 a, Vec3 b, float t);
// Spherical interpolation of two vectors (direction and length), factor clamped to 0..1.
Vec3 slerp(Vec3 a, Vec3 b, float t);
// Moves `current` toward `target` by at most `max_distance`.
Vec3 move_towards(Vec3 current, Vec3 target, float max_distance);
// Angle in degrees between two vectors, 0..180; 0 when either is (nearly) zero.
float angle(Vec3 a, Vec3 b);
// Squared length of a vector.
inline float sqr_magnitude(Vec3 v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
// Length of a vector.
inline float magnitude(Vec3 v) { return std::sqrt(sqr_magnitude(v)); }
// Distance between two points.
inline float distance(Vec3 a, Vec3 b) { return magnitude(a - b); }
// The largest squared length whose length is below `limit` (a positive finite limit): `distance(a, b) <
// limit` holds exactly when `sqr_magnitude(a - b) <= sqr_length_below(limit)`, so a test against a fixed
// distance can skip the square root and keep every result (the square root is correctly rounded and never
// decreases, so the lengths below the limit are the squared lengths up to one largest value).
float sqr_length_below(float limit);
// q * v as GLM computes it, inline for the per-frame paths.
inline Vec3 rotate_vector(Quat q, Vec3 v) {
    const Vec3 axis(q.x, q.y, q.z);
    const Vec3 uv(glm::cross(axis, v));
    const Vec3 uuv(glm::cross(axis, uv));
    return v + ((uv * q.w) + uuv) * 2.0f;
}
// Unit vector in the direction of v; zero when v is shorter than 0.00001.
Vec3 normalize(Vec3 v);
// True when the two vectors differ by 0.00001 or more (shorter differences count as equal).
bool not_equal(Vec3 a, Vec3 b);
// v without its component along the plane normal n.
Vec3 project_on_plane(Vec3 v, Vec3 n);
// Component of v along direction n.
Vec3 project(Vec3 v, Vec3 n);
// Linear interpolation of two colours, factor clamped to 0..1.
Color lerp(Color a, Color b, float t);

// ---- definitions

inline Quat look_rotation(Vec3 forward, Vec3 up) {
    if (up == k_vec3_up) return look_rotation_world_up(forward.x, forward.y, forward.z);
    return look_rotation_any_up(forward, up);
}

inline Quat look_rotation_world_up(float fx, float fy, float fz) {
    // A yaw about Y after a pitch about X, each built from its half-angle direction, with one
    // normalisation at the end. The yaw's half angle lies along (1 + cos, sin), or along (sin, 1 - cos)
    // when facing backward, where the first form loses its precision; the pitch is within +-90.
    const float horizontal = std::sqrt(fx * fx + fz * fz);
    float pitch_c;
    float pitch_length;
    if (fy == 0.0f && horizontal >= 0.00001f && horizontal < 1e18f) [[likely]] {
        // Looking level, the common case on the ground: the length is the horizontal one and the
        // pitch's half-angle direction (2 h, 0) has length 2 h. The square root of a rounded square
        // gives the number back exactly, so these are the values the general case computes, without
        // two of its square roots.
        pitch_c = horizontal + horizontal;
        pitch_length = pitch_c;
    } else {
        const float length = std::sqrt(horizontal * horizontal + fy * fy);
        if (length < 0.00001f) {  // no direction, as normalize() has it
            return k_quat_identity;
        }
        // Looking (nearly) straight up or down: as for any up.
        if (!(horizontal >= 1e-6f * length)) return look_rotation_any_up(Vec3(fx, fy, fz), k_vec3_up);
        pitch_c = length + horizontal;
        pitch_length = std::sqrt(pitch_c * pitch_c + fy * fy);
    }
    const bool ahead = fz >= 0.0f;
    const float yaw_c = ahead ? horizontal + fz : fx;
    const float yaw_s = ahead ? fx : horizontal - fz;
    const float pitch_s = -fy;
    const float scale = 1.0f / (std::sqrt(yaw_c * yaw_c + yaw_s * yaw_s) * pitch_length);
    const float c = yaw_c * scale;
    const float s = yaw_s * scale;
    return Quat(c * pitch_c, c * pitch_s, s * pitch_c, -s * pitch_s);
}

}  // namespace platform
