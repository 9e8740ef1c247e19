/*
 * Checks the vector, rotation, angle and colour arithmetic of the platform library against worked
 * tables and, in places, against a second way of computing the same result. Many tests walk a
 * table and name the current row with SCOPED_TRACE, so a failure says which case broke. Results go
 * to helpers that return an AssertionResult: vec_near compares components, same_rotation compares
 * what two quaternions do to two directions, and euler_near compares angles modulo 360. The tables
 * fix the conventions: degrees, forward along +Z, positive yaw from forward to right, positive
 * pitch from forward to down. Two tests draw inputs from a fixed-seed generator, so their failures
 * repeat.
 */
#include "platform/math.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>

namespace glm {
// Readable vectors and rotations in failure messages.
inline std::ostream& operator<<(std::ostream& out, const vec3& v) {
    // The operators live in namespace glm because argument-dependent lookup searches there when
    // GoogleTest's templates print a value; declared in platform they would not be found from
    // inside those templates.
    return out << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}
// w comes first, matching the argument order of the Quat constructor used further down.
inline std::ostream& operator<<(std::ostream& out, const quat& q) {
    return out << "quat(w " << q.w << ", " << q.x << ", " << q.y << ", " << q.z << ")";
}
}  // namespace glm

namespace platform {
namespace {

// An absolute limit, not a relative one: near 1 it spans about 84 float steps, so it suits unit
// vectors and small values.
constexpr float k_tolerance = 1e-5f;

::testing::AssertionResult vec_near(Vec3 actual, Vec3 expected, float tolerance = k_tolerance) {
    const Vec3 d = actual - expected;
    // A NaN component makes its comparison false, so a NaN result ends in the failure branch.
    if (std::abs(d.x) <= tolerance && std::abs(d.y) <= tolerance && std::abs(d.z) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << actual << " is not within " << tolerance << " of " << expected;
}

// Two rotations are the same when they carry forward and up to the same places (q and -q included).
::testing::AssertionResult same_rotation(Quat actual, Quat expected, float tolerance = k_tolerance) {
    // Checked first because rotating a vector by a quaternion presumes unit length. A NaN length
    // slips past this comparison but is then caught by vec_near.
    if (std::abs(glm::length(actual) - 1.0f) > tolerance) {
        return ::testing::AssertionFailure() << actual << " is not a unit quaternion";
    }
    // Two directions are needed to pin a rotation down. Forward alone would miss roll: euler {0,
    // 0, 90} leaves forward in place and only moves up, to the left.
    const Vec3 f = actual * k_vec3_forward;
    const Vec3 u = actual * k_vec3_up;
    if (vec_near(f, expected * k_vec3_forward, tolerance) && vec_near(u, expected * k_vec3_up, tolerance)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << actual << " turns forward to " << f << " and up to " << u << ", not "
                                         << expected * k_vec3_forward << " and " << expected * k_vec3_up;
}

// Distance between two angles in degrees, modulo 360.
float angle_gap(float a, float b) {
    // For 359.5 and 0.5 the remainder is 359, and the smaller of 359 and 1 gives a gap of 1 across
    // the wrap.
    const float d = std::fmod(std::abs(a - b), 360.0f);
    return std::min(d, 360.0f - d);
}

::testing::AssertionResult euler_near(Vec3 actual, Vec3 expected, float tolerance) {
    for (int i = 0; i < 3; ++i) {
        // The range is tested apart from the gap because angle_gap sees 360 and 0 as equal, while
        // 360 is not an allowed result. Writing it as a negated condition also rejects NaN.
        if (!(actual[i] >= 0.0f && actual[i] < 360.0f)) {
            return ::testing::AssertionFailure() << actual << " has an angle outside [0, 360)";
        }
        if (angle_gap(actual[i], expected[i]) > tolerance) {
            return ::testing::AssertionFailure() << actual << " is not within " << tolerance << " degrees of "
                                                 << expected;
        }
    }
    return ::testing::AssertionSuccess();
}

// One row: the rotation built from euler must carry input to expected.
struct AxisCase {
    Vec3 euler;
    Vec3 input;
    Vec3 expected;
};

TEST(Math, EulerAnglesTurnAxesRollThenPitchThenYaw) {
    // The rows with two non-zero angles tell the order apart. For {90, 90, 0} on up, pitch first
    // takes up to forward and yaw then takes forward to right; with yaw first, up would stay put
    // and end at forward.
    const AxisCase cases[] = {
        {{0, 90, 0}, k_vec3_forward, k_vec3_right},
        {{0, 90, 0}, k_vec3_right, k_vec3_back},
        {{0, -90, 0}, k_vec3_forward, k_vec3_left},
        {{90, 0, 0}, k_vec3_forward, k_vec3_down},
        {{90, 0, 0}, k_vec3_up, k_vec3_forward},
        {{-90, 0, 0}, k_vec3_forward, k_vec3_up},
        {{0, 0, 90}, k_vec3_right, k_vec3_up},
        {{0, 0, 90}, k_vec3_up, k_vec3_left},
        {{0, 45, 0}, k_vec3_forward, {0.70710678f, 0, 0.70710678f}},
        // Order: pitch before yaw, roll before pitch, roll before yaw.
        {{90, 90, 0}, k_vec3_up, k_vec3_right},
        {{90, 0, 90}, k_vec3_right, k_vec3_forward},
        {{0, 90, 90}, k_vec3_right, k_vec3_up},
        {{0, 90, 90}, k_vec3_up, k_vec3_forward},
    };
    for (const AxisCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "euler " << c.euler << " applied to " << c.input);
        EXPECT_TRUE(vec_near(euler_to_quat(c.euler) * c.input, c.expected));
    }
}

TEST(Math, AngleAxisTurnsClockwiseAboutAnyLengthAxis) {
    EXPECT_TRUE(vec_near(angle_axis(90, k_vec3_up) * k_vec3_forward, k_vec3_right));
    // The axis has length 3, so the result is right only if the axis is normalised before use.
    EXPECT_TRUE(vec_near(angle_axis(90, {0, 3, 0}) * k_vec3_forward, k_vec3_right));
    EXPECT_TRUE(vec_near(angle_axis(90, k_vec3_right) * k_vec3_forward, k_vec3_down));
    EXPECT_TRUE(same_rotation(angle_axis(30, k_vec3_up), euler_to_quat({0, 30, 0})));
    // A zero axis has no direction to turn about, and the contract is identity whatever the angle.
    EXPECT_TRUE(same_rotation(angle_axis(90, k_vec3_zero), k_quat_identity));
}

// An input with its expected output. The normalize test reuses it for plain vectors, so the
// members are not angles there.
struct EulerCase {
    Vec3 in;
    Vec3 out;
};

TEST(Math, EulerAnglesReadBackInZeroTo360) {
    // Inputs outside the range come back wrapped: yaw 450 reads as 90 and pitch -30 as 330. Pitch
    // 120 tips forward past straight down, to 60 below the horizon behind, with up now pointing
    // below it, hence {60, 180, 180}.
    const EulerCase cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{10, 20, 30}, {10, 20, 30}},
        {{45, 200, 300}, {45, 200, 300}},
        {{0, -90, 0}, {0, 270, 0}},
        {{-30, 0, 0}, {330, 0, 0}},
        {{0, 0, -90}, {0, 0, 270}},
        {{-10, -20, -30}, {350, 340, 330}},
        {{0, 359.5f, 0}, {0, 359.5f, 0}},
        {{0, 360, 0}, {0, 0, 0}},
        {{0, 450, 720}, {0, 90, 0}},
        {{0, 0, 70.5f}, {0, 0, 70.5f}},
        {{89, 10, 20}, {89, 10, 20}},
        {{-89, 10, 20}, {271, 10, 20}},
        // Pitch past the vertical reads back as the same rotation with pitch within +-90.
        {{120, 0, 0}, {60, 180, 180}},
        {{180, 0, 0}, {0, 180, 180}},
    };
    for (const EulerCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "euler " << c.in);
        const Quat q = euler_to_quat(c.in);
        const Vec3 back = quat_to_euler(q);
        EXPECT_TRUE(euler_near(back, c.out, 1e-3f));
        // Rebuilding from the angles read back checks them against the rotation itself,
        // independently of the expected column.
        EXPECT_TRUE(same_rotation(euler_to_quat(back), q));
        EXPECT_TRUE(euler_near(quat_to_euler(-q), c.out, 1e-3f)) << "the negated quaternion is the same rotation";
    }
}

TEST(Math, EulerRoundTripHoldsAcrossTheSphere) {
    // Pitch stays short of +-90, where yaw and roll can be told apart, so the input angles
    // themselves must return. Negative ones come back wrapped, for instance -89.5 as 270.5, which
    // angle_gap counts as equal.
    const float pitches[] = {-89.5f, -60, -1, 0, 1, 45, 89.5f};
    const float turns[] = {0, 1, 90, 179, 180, 181, 270, 359};
    for (float pitch : pitches) {
        for (float yaw : turns) {
            for (float roll : turns) {
                const Vec3 in{pitch, yaw, roll};
                SCOPED_TRACE(::testing::Message() << "euler " << in);
                const Vec3 back = quat_to_euler(euler_to_quat(in));
                // ASSERT leaves the test at the first bad combination, so one mistake does not
                // print up to 448 failures.
                ASSERT_TRUE(euler_near(back, in, 2e-3f));
            }
        }
    }
}

TEST(Math, GimbalLockPutsTheWholeTurnInYaw) {
    // At pitch +-90 yaw and roll turn about the same line, so only their combination survives. At
    // +90 it is yaw minus roll: 30 - 20 = 10, and 10 - 30 = -20, read as 340. At -90 it is the
    // sum: 30 + 20 = 50.
    const EulerCase cases[] = {
        {{90, 30, 20}, {90, 10, 0}},
        {{90, 10, 30}, {90, 340, 0}},
        {{90, 0, 0}, {90, 0, 0}},
        {{-90, 30, 20}, {270, 50, 0}},
        {{270, 0, 45}, {270, 45, 0}},
    };
    for (const EulerCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "euler " << c.in);
        const Quat q = euler_to_quat(c.in);
        const Vec3 back = quat_to_euler(q);
        EXPECT_TRUE(euler_near(back, c.out, 1e-3f));
        // Roll must be exactly zero here, not merely close to it: the locked case assigns the turn
        // to yaw rather than splitting it.
        EXPECT_EQ(back.z, 0.0f);
        EXPECT_TRUE(same_rotation(euler_to_quat(back), q, 1e-4f));
    }
}

// A forward and an up hint, with the euler angles the resulting rotation must have.
struct LookCase {
    const char* name;
    Vec3 forward;
    Vec3 up;
    Vec3 euler;
};

TEST(Math, LookRotationFacesForwardWithPitchAndUp) {
    // Only the part of up perpendicular to forward matters, so an up of {0, 1, 1} with forward
    // along Z still gives identity. When up is zero or parallel to forward it settles nothing, and
    // the rows fix the answer: no roll, and yaw 0 for straight up and down. Looking upward is
    // negative pitch, so {0, 1, 1} reads as 315.
    const LookCase cases[] = {
        {"forward", k_vec3_forward, k_vec3_up, {0, 0, 0}},
        {"long forward", {0, 0, 5}, k_vec3_up, {0, 0, 0}},
        {"right", k_vec3_right, k_vec3_up, {0, 90, 0}},
        {"back", k_vec3_back, k_vec3_up, {0, 180, 0}},
        {"left", {-2, 0, 0}, k_vec3_up, {0, 270, 0}},
        {"tilted up", {0, 1, 1}, k_vec3_up, {315, 0, 0}},
        {"right and down", {1, -1, 0}, k_vec3_up, {45, 90, 0}},
        {"up leaning forward", {0, 0, 1}, {0, 1, 1}, {0, 0, 0}},
        {"up to the right", k_vec3_forward, k_vec3_right, {0, 0, 270}},
        {"straight up", k_vec3_up, k_vec3_up, {270, 0, 0}},
        {"straight down", {0, -3, 0}, k_vec3_up, {90, 0, 0}},
        {"no up", k_vec3_right, k_vec3_zero, {0, 90, 0}},
    };
    for (const LookCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Quat q = look_rotation(c.forward, c.up);
        // The expected side is normalised because a rotated unit forward keeps length 1, whatever
        // the length of the requested direction.
        EXPECT_TRUE(vec_near(q * k_vec3_forward, normalize(c.forward)));
        EXPECT_TRUE(same_rotation(q, euler_to_quat(c.euler)));
        EXPECT_TRUE(euler_near(quat_to_euler(q), c.euler, 1e-3f));
    }
}

// With world up the rotation is a yaw after a pitch, unit length, with no roll, from every side
// (the backward half included) and at any length, up to nearly straight up or down.
TEST(Math, LookRotationWithWorldUpHasNoRollAllRound) {
    for (float length : {0.001f, 1.0f, 250.0f}) {
        for (int yaw = 0; yaw < 360; yaw += 5) {
            for (float pitch : {-89.9f, -60.0f, -1.0f, 0.0f, 0.5f, 45.0f, 89.9f}) {
                const float y = yaw * k_deg_to_rad;
                const float p = pitch * k_deg_to_rad;
                // The direction that yaw and pitch should give forward, written out with sines so
                // it does not rely on euler_to_quat. The minus on y makes positive pitch look
                // down.
                const Vec3 dir(std::cos(p) * std::sin(y), -std::sin(p), std::cos(p) * std::cos(y));
                const Quat q = look_rotation(dir * length);
                SCOPED_TRACE(testing::Message() << "yaw " << yaw << " pitch " << pitch << " length " << length);
                EXPECT_NEAR(glm::length(q), 1.0f, 1e-6f);
                // Compared with the unit direction rather than the scaled one passed in, so the
                // length must have no influence.
                EXPECT_TRUE(vec_near(q * k_vec3_forward, dir, 2e-6f));
                // A level right vector means no roll, but it is just as level when the view is
                // upside down; the check on up that follows excludes that half turn.
                EXPECT_NEAR((q * k_vec3_right).y, 0.0f, 2e-6f);
                EXPECT_GT((q * k_vec3_up).y, 0.0f);
            }
        }
    }
}

// A level look takes a shorter way to the same numbers: every bit of the rotation must be what the
// general computation (pitch included) gives, from every side, at small and large lengths, for +0 and -0.
TEST(Math, LevelLookRotationIsBitIdenticalToTheGeneralForm) {
    // Builds the half-angle cosine and sine without trigonometry. For a yaw angle a, horizontal +
    // f.z is horizontal * (1 + cos a) and f.x is horizontal * sin a, which stand in the ratio
    // cos(a/2) to sin(a/2). The order of operations is part of the reference: an algebraically
    // equal rearrangement can round differently and break the bit comparison.
    const auto general = [](Vec3 f) {
        const float horizontal = std::sqrt(f.x * f.x + f.z * f.z);
        const float length = std::sqrt(horizontal * horizontal + f.y * f.y);
        // Behind the viewer horizontal + f.z would cancel towards zero, so the other pair with the
        // same ratio is used. For f = (0, 0, -1) it gives yaw_c = 0 and yaw_s = 2, a half angle of
        // 90 and so a yaw of 180.
        const bool ahead = f.z >= 0.0f;
        const float yaw_c = ahead ? horizontal + f.z : f.x;
        const float yaw_s = ahead ? f.x : horizontal - f.z;
        // Pitch uses the same half-angle form but needs no second branch: horizontal is never
        // negative, so the sum cannot cancel.
        const float pitch_c = length + horizontal;
        const float pitch_s = -f.y;
        const float scale =
            1.0f / (std::sqrt(yaw_c * yaw_c + yaw_s * yaw_s) * std::sqrt(pitch_c * pitch_c + pitch_s * pitch_s));
        const float c = yaw_c * scale;
        const float s = yaw_s * scale;
        // The product of the yaw quaternion (c, 0, s, 0) and the pitch quaternion (pitch_c,
        // pitch_s, 0, 0), w first: pitch is applied first, then yaw.
        return Quat(c * pitch_c, c * pitch_s, s * pitch_c, -s * pitch_s);
    };
    // Comparing bit patterns separates +0 from -0, which == treats as equal. memcpy reads them
    // without breaking the aliasing rules.
    const auto bits = [](float v) {
        uint32_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    uint32_t seed = 777;
    auto next = [&seed] {
        // Unsigned arithmetic wraps modulo 2^32 by definition, so the sequence is the same on
        // every platform.
        seed = seed * 1664525u + 1013904223u;
        // Dropping the low 8 bits leaves 24, which a float holds exactly; the result lies in [-1,
        // 1).
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) * 2.0f - 1.0f;
    };
    for (int i = 0; i < 200000; ++i) {
        const float scale = std::ldexp(1.0f, (i % 40) - 14);  // 2^-14 .. 2^25
        // Alternating the sign of the zero matters because the reference negates f.y, and that
        // sign carries through into the x and z components.
        const Vec3 f(next() * scale, (i & 1) != 0 ? 0.0f : -0.0f, next() * scale);
        // The reference has no case for a vector too short to give a direction: for zero, scale
        // would be 1/0 and the components NaN.
        if (std::sqrt(f.x * f.x + f.z * f.z) < 0.00001f) continue;
        const Quat q = look_rotation(f);
        const Quat r = general(f);
        ASSERT_TRUE(bits(q.w) == bits(r.w) && bits(q.x) == bits(r.x) && bits(q.y) == bits(r.y) &&
                    bits(q.z) == bits(r.z))
            << f.x << " " << f.y << " " << f.z;
    }
}

TEST(Math, LookRotationOfZeroIsIdentity) {
    EXPECT_TRUE(same_rotation(look_rotation(k_vec3_zero), k_quat_identity));
    EXPECT_TRUE(same_rotation(look_rotation({0, 0, 1e-7f}), k_quat_identity));
}

// The rotation under test must carry the direction of from onto the direction of to.
struct FromToCase {
    const char* name;
    Vec3 from;
    Vec3 to;
};

TEST(Math, FromToRotationTurnsOneDirectionOntoTheOther) {
    // Opposite directions are the hard rows: their cross product is zero, so it offers no axis.
    // The last row sits 1e-4 away from that, where the cross product is tiny but still has to give
    // a precise result.
    const FromToCase cases[] = {
        {"quarter", k_vec3_forward, k_vec3_right},
        {"lengths ignored", {0, 0, 2}, {0, 5, 0}},
        {"same", {1, 2, 3}, {2, 4, 6}},
        {"oblique", {1, 2, 3}, {-3, 1, 0.5f}},
        {"half turn", k_vec3_forward, k_vec3_back},
        {"half turn vertical", k_vec3_up, k_vec3_down},
        {"nearly a half turn", k_vec3_forward, {1e-4f, 0, -1}},
    };
    for (const FromToCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Quat q = from_to_rotation(c.from, c.to);
        EXPECT_NEAR(glm::length(q), 1.0f, k_tolerance);
        // This leaves any extra turn about the target direction unnoticed, which is why the half
        // turn gets a separate check on up.
        EXPECT_TRUE(vec_near(q * normalize(c.from), normalize(c.to)));
    }
    // A half turn from forward to back turns about up, so up stays up.
    EXPECT_TRUE(vec_near(from_to_rotation(k_vec3_forward, k_vec3_back) * k_vec3_up, k_vec3_up));
    EXPECT_TRUE(same_rotation(from_to_rotation(k_vec3_zero, k_vec3_up), k_quat_identity));
}

// An interpolation factor and the yaw it should give between identity and yaw 90.
struct QuatLerpCase {
    float t;
    float yaw;
};

TEST(Math, QuaternionLerpIsNormalisedClampedAndShortest) {
    const Quat a = k_quat_identity;
    const Quat b = euler_to_quat({0, 90, 0});
    // Normalised linear interpolation: a quarter of the way is short of 22.5 degrees.
    const QuatLerpCase cases[] = {{-1, 0}, {0, 0}, {0.25f, 21.598161f}, {0.5f, 45}, {1, 90}, {2, 90}};
    for (const QuatLerpCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "t " << c.t);
        const Quat expected = euler_to_quat({0, c.yaw, 0});
        EXPECT_TRUE(same_rotation(lerp(a, b, c.t), expected));
        EXPECT_TRUE(same_rotation(lerp(a, -b, c.t), expected)) << "the negated target is the same rotation";
    }
    // Between yaw 350 and 10 the short way passes 0.
    EXPECT_TRUE(same_rotation(lerp(euler_to_quat({0, 350, 0}), euler_to_quat({0, 10, 0}), 0.5f), a));
}

TEST(Math, QuaternionSlerpIsSphericalClampedAndShortest) {
    const Quat a = k_quat_identity;
    const Quat b = euler_to_quat({0, 90, 0});
    // Differs from the lerp table in the 0.25 row: constant angular speed gives exactly a quarter
    // of 90, 22.5.
    const QuatLerpCase cases[] = {{-1, 0}, {0, 0}, {0.25f, 22.5f}, {0.5f, 45}, {1, 90}, {2, 90}};
    for (const QuatLerpCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "t " << c.t);
        const Quat expected = euler_to_quat({0, c.yaw, 0});
        EXPECT_TRUE(same_rotation(slerp(a, b, c.t), expected));
        EXPECT_TRUE(same_rotation(slerp(a, -b, c.t), expected));
    }
    // The short way from 350 to 10 is 20 degrees, a quarter of it is 5, so the result is 355 and
    // not a turn back through 180.
    EXPECT_TRUE(same_rotation(slerp(euler_to_quat({0, 350, 0}), euler_to_quat({0, 10, 0}), 0.25f),
                              euler_to_quat({0, 355, 0})));
}

// The largest step allowed, in degrees, and the yaw reached from 0 on the way to 90.
struct RotateTowardsCase {
    float max_degrees;
    float yaw;
};

TEST(Math, RotateTowardsNeverOvershoots) {
    const Quat from = k_quat_identity;
    const Quat to = euler_to_quat({0, 90, 0});
    const RotateTowardsCase cases[] = {{0, 0}, {30, 30}, {89, 89}, {90, 90}, {200, 90}};
    for (const RotateTowardsCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "max " << c.max_degrees);
        EXPECT_TRUE(same_rotation(rotate_towards(from, to, c.max_degrees), euler_to_quat({0, c.yaw, 0})));
    }
    // There is no angle left to take a fraction of, yet the result must still be a unit quaternion
    // equal to the target.
    EXPECT_TRUE(same_rotation(rotate_towards(to, to, 5), to));
}

struct QuatAngleCase {
    const char* name;
    Quat a;
    Quat b;
    float degrees;
};

TEST(Math, AngleBetweenRotationsIsTheShortestTurn) {
    const Quat yaw90 = euler_to_quat({0, 90, 0});
    // The tiny row rules out a plain float arc cosine. The cosine of half of 0.05 degrees is about
    // 1 - 9.5e-8, and floats just below 1 are 6e-8 apart, so the nearest one would read back as
    // roughly 0.056, outside the 1e-3 tolerance.
    const QuatAngleCase cases[] = {
        {"same", yaw90, yaw90, 0},
        {"negated", yaw90, -yaw90, 0},
        {"quarter", k_quat_identity, yaw90, 90},
        {"three quarters is a quarter back", k_quat_identity, euler_to_quat({0, 270, 0}), 90},
        {"half turn", k_quat_identity, euler_to_quat({180, 0, 0}), 180},
        {"tiny", k_quat_identity, euler_to_quat({0, 0.05f, 0}), 0.05f},
        {"between two turned", euler_to_quat({0, 350, 0}), euler_to_quat({0, 20, 0}), 30},
        {"pitch and yaw", euler_to_quat({0, 90, 0}), euler_to_quat({90, 90, 0}), 90},
    };
    for (const QuatAngleCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(angle(c.a, c.b), c.degrees, 1e-3f);
    }
}

// Shared by two tests that read t differently: as a factor for lerp, as a largest step for
// move_towards.
struct FloatCase {
    float a;
    float b;
    float t;
    float expected;
};

TEST(Math, FloatLerpClampsItsFactor) {
    const FloatCase cases[] = {
        {2, 10, -0.5f, 2}, {2, 10, 0, 2}, {2, 10, 0.5f, 6}, {2, 10, 1, 10}, {2, 10, 1.5f, 10}, {10, 2, 0.25f, 8},
    };
    for (const FloatCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << " to " << c.b << " at " << c.t);
        EXPECT_FLOAT_EQ(lerp(c.a, c.b, c.t), c.expected);
    }
    EXPECT_EQ(clamp01(-3), 0.0f);
    EXPECT_EQ(clamp01(0.3f), 0.3f);
    EXPECT_EQ(clamp01(7), 1.0f);
}

TEST(Math, FloatMoveTowardsStopsAtTheTarget) {
    // a = current, b = target, t = max delta.
    const FloatCase cases[] = {
        {0, 10, 3, 3}, {0, 10, 10, 10}, {0, 10, 25, 10}, {10, 0, 3, 7}, {10, 0, 25, 0}, {5, 5, 1, 5}, {-2, -8, 4, -6},
    };
    for (const FloatCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << " toward " << c.b << " by " << c.t);
        EXPECT_FLOAT_EQ(move_towards(c.a, c.b, c.t), c.expected);
    }
}

TEST(Math, DeltaAngleIsTheShortestSignedDifference) {
    struct Case {
        float current;
        float target;
        float expected;
    };
    // Results lie in (-180, 180], so a half turn is +180 whichever way it was asked: 90 to -90
    // differs by -180 and is reported as 180. Whole turns drop out first, so 0 to 540 is also 180.
    const Case cases[] = {
        {0, 90, 90}, {0, 270, -90}, {350, 10, 20}, {10, 350, -20}, {0, 180, 180},
        {180, 0, 180}, {0, 720, 0}, {0, 540, 180}, {-720, 45, 45}, {90, -90, 180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.current << " to " << c.target);
        EXPECT_FLOAT_EQ(delta_angle(c.current, c.target), c.expected);
    }
}

// A factor and its expected vector, used for both the linear and the spherical blend.
struct VecLerpCase {
    float t;
    Vec3 expected;
};

TEST(Math, VectorLerpClampsItsFactor) {
    const Vec3 a{1, 2, 3};
    const Vec3 b{5, -2, 3};
    const VecLerpCase cases[] = {
        {-1, a}, {0, a}, {0.5f, {3, 0, 3}}, {1, b}, {3, b},
    };
    for (const VecLerpCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "t " << c.t);
        EXPECT_TRUE(vec_near(lerp(a, b, c.t), c.expected));
    }
}

TEST(Math, VectorSlerpTurnsDirectionAndBlendsLength) {
    const Vec3 a{1, 0, 0};
    const Vec3 b{0, 0, 2};
    const float s = 0.70710678f;
    // Halfway, the length is the mean of 1 and 2 and the direction is 45 degrees between the axes,
    // so each non-zero component is 1.5 * 0.7071 = 1.0607. A linear blend would give {0.5, 0, 1}.
    const VecLerpCase cases[] = {
        {-1, a}, {0, a}, {0.5f, {1.5f * s, 0, 1.5f * s}}, {1, b}, {2, b},
    };
    for (const VecLerpCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "t " << c.t);
        EXPECT_TRUE(vec_near(slerp(a, b, c.t), c.expected));
    }
}

TEST(Math, VectorSlerpWithoutATurnIsLinear) {
    struct Case {
        const char* name;
        Vec3 a;
        Vec3 b;
        float t;
        Vec3 expected;
    };
    // A zero vector has no direction and parallel vectors have no turning axis, so only the length
    // changes: from 2 to 0 at 0.25 leaves 1.5.
    const Case cases[] = {
        {"to zero", {0, 0, 2}, k_vec3_zero, 0.25f, {0, 0, 1.5f}},
        {"from zero", k_vec3_zero, {0, 0, 2}, 0.5f, {0, 0, 1}},
        {"same direction", {0, 0, 1}, {0, 0, 3}, 0.5f, {0, 0, 2}},
        {"to zero clamped", {0, -4, 0}, k_vec3_zero, 5, k_vec3_zero},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(vec_near(slerp(c.a, c.b, c.t), c.expected));
    }
}

TEST(Math, VectorSlerpBetweenOppositeDirectionsTurnsThroughAPerpendicular) {
    const Vec3 a{2, 0, 0};
    const Vec3 b{-4, 0, 0};
    // Which perpendicular is taken is left open, so the checks ask only for the mean length of 2
    // and 4 and a right angle to a. A linear blend would give {-1, 0, 0} instead.
    const Vec3 middle = slerp(a, b, 0.5f);
    EXPECT_NEAR(magnitude(middle), 3.0f, k_tolerance);
    EXPECT_NEAR(glm::dot(middle, a), 0.0f, k_tolerance);
    EXPECT_TRUE(vec_near(slerp(a, b, 1), b));
    // The vertical pair is tried separately because a perpendicular found by crossing with world
    // up would vanish here.
    const Vec3 vertical = slerp(k_vec3_up, k_vec3_down, 0.5f);
    EXPECT_NEAR(magnitude(vertical), 1.0f, k_tolerance);
    EXPECT_NEAR(vertical.y, 0.0f, k_tolerance);
}

struct VecMoveCase {
    Vec3 current;
    Vec3 target;
    float max_distance;
    Vec3 expected;
};

TEST(Math, VectorMoveTowardsStopsAtTheTarget) {
    // In the oblique rows the difference is (3, 4, 0) with length 5, so a step of 2.5 covers half
    // of it and lands on {2.5, 4, 3}.
    const VecMoveCase cases[] = {
        {k_vec3_zero, {10, 0, 0}, 3, {3, 0, 0}},
        {k_vec3_zero, {10, 0, 0}, 10, {10, 0, 0}},
        {k_vec3_zero, {10, 0, 0}, 25, {10, 0, 0}},
        {{1, 1, 1}, {1, 1, 1}, 2, {1, 1, 1}},
        {{1, 2, 3}, {4, 6, 3}, 2.5f, {2.5f, 4, 3}},
        {{1, 2, 3}, {4, 6, 3}, 0, {1, 2, 3}},
    };
    for (const VecMoveCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.current << " toward " << c.target << " by " << c.max_distance);
        EXPECT_TRUE(vec_near(move_towards(c.current, c.target, c.max_distance), c.expected));
    }
    // Reaching the target gives the target itself, not a point a rounding error away.
    const Vec3 target{0.1f, 0.7f, 0.3f};
    EXPECT_EQ(move_towards({0.3f, 0.2f, 0.9f}, target, 5), target);
}

struct VecAngleCase {
    const char* name;
    Vec3 a;
    Vec3 b;
    float degrees;
};

TEST(Math, AngleBetweenVectors) {
    // An arc cosine of a value past +-1 is NaN, which EXPECT_NEAR rejects. The short rows place
    // the cutoff between 3e-8 and 1e-7, well under the one normalize uses. In the long row the
    // squared lengths, 1e30 and 4e30, fit a float but their product does not.
    const VecAngleCase cases[] = {
        {"perpendicular", k_vec3_right, k_vec3_forward, 90},
        {"same", {0, 3, 0}, {0, 1, 0}, 0},
        {"opposite", k_vec3_up, {0, -2, 0}, 180},
        {"diagonal", k_vec3_up, {1, 1, 0}, 45},
        {"normal of a slope", k_vec3_up, {0, 0.8660254f, 0.5f}, 30},
        // The rounded cosine of these is just past +-1.
        {"same, rounding past 1", {0.1f, 1.11f, 0.3f}, {0.1f, 1.11f, 0.3f}, 0},
        {"opposite, rounding past -1", {0.1f, 1.11f, 0.3f}, {-0.1f, -1.11f, -0.3f}, 180},
        {"zero", k_vec3_zero, k_vec3_up, 0},
        {"too short", {3e-8f, 0, 0}, k_vec3_up, 0},
        {"short but long enough", {1e-7f, 0, 0}, k_vec3_up, 90},
        {"long", {1e15f, 0, 0}, {2e15f, 0, 0}, 0},
    };
    for (const VecAngleCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(angle(c.a, c.b), c.degrees, 1e-3f);
    }
}

TEST(Math, LengthsAndDistance) {
    EXPECT_FLOAT_EQ(magnitude({3, 0, 4}), 5.0f);
    EXPECT_FLOAT_EQ(sqr_magnitude({3, 0, 4}), 25.0f);
    EXPECT_FLOAT_EQ(distance({1, 1, 1}, {4, 1, -3}), 5.0f);
}

// The squared limit must split the squared lengths exactly where the distance test does: at the limit
// itself, a few steps either side of it, and for points all round it (the game tests 30 and 3.5).
TEST(Math, SquaredLengthBelowALimitAgreesWithTheDistanceTest) {
    const float inf = std::numeric_limits<float>::infinity();
    for (float limit : {30.0f, 3.5f, 1.0f, 0.1f, 7.3f, 1e-3f, 123.456f}) {
        SCOPED_TRACE(limit);
        const float t = sqr_length_below(limit);
        // Together these two checks say that t is the largest float whose square root is still
        // below the limit, which is why callers compare with <= t to mean a distance strictly
        // below it.
        EXPECT_LT(std::sqrt(t), limit);
        EXPECT_GE(std::sqrt(std::nextafter(t, inf)), limit);
        float below = t;
        float above = t;
        for (int i = 0; i < 64; ++i) {
            below = std::nextafter(below, 0.0f);
            above = std::nextafter(above, inf);
            EXPECT_LT(std::sqrt(below), limit);
            EXPECT_GE(std::sqrt(above), limit);
        }
        // Seeded inside the loop, so every limit is tried with the same directions and starting
        // points.
        uint32_t seed = 12345;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) * 2.0f - 1.0f;
        };
        for (int i = 0; i < 20000; ++i) {
            const Vec3 dir = normalize(Vec3(next(), next(), next()));
            // normalize returns zero for a vector that is too short; b would then equal a and test
            // nothing near the limit.
            if (dir == Vec3(0.0f)) continue;
            const Vec3 a(next() * 40.0f, next() * 5.0f, next() * 40.0f);
            // Places b within about one millionth of the limit from a, where rounding decides the
            // outcome; for 30 that is +-3e-5.
            const Vec3 b = a + dir * (limit * (1.0f + next() * 1e-6f));
            EXPECT_EQ(distance(a, b) < limit, sqr_magnitude(a - b) <= t);
        }
    }
}

TEST(Math, NormalizeGivesZeroBelowTheMinimumLength) {
    // The cutoff of 1e-5 applies to the length, not to single components: three of 6e-6 give a
    // length of 1.04e-5, so that vector is normalised.
    const EulerCase cases[] = {
        {{3, 0, 4}, {0.6f, 0, 0.8f}},
        {{0, -0.5f, 0}, {0, -1, 0}},
        {{1.01e-5f, 0, 0}, {1, 0, 0}},
        {{0.99e-5f, 0, 0}, {0, 0, 0}},
        {{6e-6f, 6e-6f, 6e-6f}, {0.57735027f, 0.57735027f, 0.57735027f}},
        {{0, 0, 0}, {0, 0, 0}},
    };
    for (const EulerCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "normalize " << c.in);
        EXPECT_TRUE(vec_near(normalize(c.in), c.out));
    }
}

TEST(Math, NotEqualUsesTheLengthOfTheDifference) {
    struct Case {
        Vec3 a;
        Vec3 b;
        bool differ;
    };
    // The length decides here too: three components of 5e-6 make 8.7e-6 and count as equal, while
    // three of 6e-6 make 1.04e-5 and differ.
    const Case cases[] = {
        {k_vec3_zero, k_vec3_zero, false},
        {k_vec3_zero, {0.99e-5f, 0, 0}, false},
        {k_vec3_zero, {1.01e-5f, 0, 0}, true},
        {k_vec3_zero, {0, 0, -2e-5f}, true},
        // Each component is below the tolerance, the length is not.
        {k_vec3_zero, {6e-6f, 6e-6f, 6e-6f}, true},
        {k_vec3_zero, {5e-6f, 5e-6f, 5e-6f}, false},
        {{1, 2, 3}, {1, 2, 3.000005f}, false},
        {{1, 2, 3}, {1, 2, 3.00002f}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << " and " << c.b);
        EXPECT_EQ(not_equal(c.a, c.b), c.differ);
        EXPECT_EQ(not_equal(c.b, c.a), c.differ);
    }
}

TEST(Math, ProjectionsSplitAVectorAlongANormal) {
    const Vec3 v{1, 2, 3};
    EXPECT_TRUE(vec_near(project(v, {0, 2, 0}), {0, 2, 0}));
    EXPECT_TRUE(vec_near(project_on_plane(v, {0, 2, 0}), {1, 0, 3}));
    // The dot product is 3 and the squared length of the normal is 2, so the projection is 1.5
    // times the normal and the plane part is the rest, {-0.5, 0.5, 3}.
    EXPECT_TRUE(vec_near(project(v, {1, 1, 0}), {1.5f, 1.5f, 0}));
    EXPECT_TRUE(vec_near(project_on_plane(v, {1, 1, 0}), {-0.5f, 0.5f, 3}));
    EXPECT_TRUE(vec_near(project(v, k_vec3_zero), k_vec3_zero));
    // With no normal nothing is removed, so the two parts still add up to v.
    EXPECT_TRUE(vec_near(project_on_plane(v, k_vec3_zero), v));
}

TEST(Math, ColorLerpClampsItsFactor) {
    const Color a{0, 0.5f, 1, 1};
    const Color b{1, 0.5f, 0, 0};
    EXPECT_EQ(lerp(a, b, -1), a);
    // Exact comparison works because these values are exact in binary. The extra parentheses keep
    // the preprocessor from splitting the braces at their commas into further macro arguments.
    EXPECT_EQ(lerp(a, b, 0.5f), (Color{0.5f, 0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(lerp(a, b, 4), b);
}

}  // namespace
}  // namespace platform
