// The movement controller on the kit scene's terrain, run as the headless runner runs it: the character
// is walked by the stick axes to each piece of terrain (flat ground, the 20, 40 and 60 degree slopes,
// the grooves along x and along z, the 0.15 step and the low ceiling) and what it does there is read
// from its placement and the controller's state.

#include "common/controller_rig.h"
#include "common/engine_run.h"

#include "platform/input.h"
#include "platform/scene_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

using platform::Vec3;
using testing_support::EngineRun;

namespace {

class KitTerrain : public ::testing::Test {
protected:
    void SetUp() override {
        const int kit = run.engine().scenes().index_of("kit");
        ASSERT_GE(kit, 0);
        run.engine().load_scene(kit);
        run.frames(3);
        ASSERT_TRUE(player());
        ASSERT_TRUE(controller().grounded.currentlyGrounded) << "the character starts on the flat ground";
    }

    platform::ObjectRef player() { return run.world().find("Player"); }
    PlayerController& controller() { return *player().get<PlayerController>(); }
    PlayerControllerAccess state() { return PlayerControllerAccess{&controller()}; }
    Vec3 at() { return player().position(); }

    void set_stick(float horizontal, float vertical) {
        run.frame([&] {
            platform::Input& in = *run.engine().services().input;
            in.set_axis_raw("Horizontal", horizontal);
            in.set_axis_raw("Vertical", vertical);
        });
    }
    // Holds the stick for `seconds`, calling `each` after every frame, then lets go.
    void hold(float horizontal, float vertical, double seconds, const std::function<void()>& each = {}) {
        set_stick(horizontal, vertical);
        const double end = run.world().time().time() + seconds;
        while (run.world().time().time() < end - 1e-9) {
            run.frame();
            if (each) each();
        }
        set_stick(0.0f, 0.0f);
    }
    // Lets the character come to rest, calling `each` after every frame.
    void wait(double seconds, const std::function<void()>& each = {}) {
        const double end = run.world().time().time() + seconds;
        while (run.world().time().time() < end - 1e-9) {
            run.frame();
            if (each) each();
        }
    }
    void jump() {
        run.frame([&] { run.engine().services().input->set_button("Jump", true); });
        run.frame([&] { run.engine().services().input->set_button("Jump", false); });
    }
    // Sideways at the side speed to the lane of a piece of terrain (x), then at rest facing forward.
    void go_to_lane(float x) {
        const float sign = x > 0.0f ? 1.0f : -1.0f;
        hold(sign, 0.0f, (std::fabs(x) + 1.2f) / 4.0f);
        wait(0.5);
        ASSERT_NEAR(at().x, x, 1.0f) << "walking to the lane";
    }

    EngineRun run;
};

TEST_F(KitTerrain, WalkingForwardForTwoSecondsCoversTheForwardSpeedLessTheRampUp) {
    const Vec3 start = at();
    float lowest = start.y;
    float highest = start.y;
    bool always_grounded = true;
    hold(0.0f, 1.0f, 2.0, [&] {
        lowest = std::min(lowest, at().y);
        highest = std::max(highest, at().y);
        always_grounded = always_grounded && controller().grounded.currentlyGrounded;
    });
    const float covered = at().z - start.z;
    const float full = controller().movement.forwardSpeed * 2.0f;
    EXPECT_LT(covered, full);
    EXPECT_GT(covered, full - 2.5f) << "the speed ramps up within about half a second";
    EXPECT_NEAR(at().x, start.x, 1e-3f);
    EXPECT_TRUE(always_grounded);
    // Once moving, the mover keeps its skin width (0.08) above the ground, and nothing more.
    EXPECT_LT(highest - lowest, 0.08f + 1e-4f) << "no hops on flat ground";
}

TEST_F(KitTerrain, AJumpRisesAndLands) {
    const float ground = at().y;
    jump();
    float peak = ground;
    wait(1.5, [&] { peak = std::max(peak, at().y); });
    // A jump speed of 6 against a gravity of 20 rises about 0.9.
    EXPECT_GT(peak, ground + 0.7f);
    EXPECT_LT(peak, ground + 1.0f);
    EXPECT_GE(at().y, ground);
    EXPECT_LT(at().y, ground + 0.08f + 1e-4f) << "back on the ground, the mover's skin width above it";
    EXPECT_TRUE(controller().grounded.currentlyGrounded);
    EXPECT_FALSE(state().inMidAirFromJump());
}

TEST_F(KitTerrain, OnTheFortyDegreeSlopeItSlidesDown) {
    go_to_lane(10.0f);
    bool slid = false;
    float highest = 0.0f;
    hold(0.0f, 1.0f, 1.6, [&] { highest = std::max(highest, at().y); });
    ASSERT_GT(highest, 0.8f) << "it walked onto the slope";
    float lowest_z = at().z;
    wait(2.0, [&] {
        slid = slid || state().sliding();
        lowest_z = std::min(lowest_z, at().z);
    });
    EXPECT_TRUE(slid);
    EXPECT_LT(at().y, 0.1f) << "back at the foot of the slope";
    EXPECT_LT(lowest_z, 4.0f) << "slid down past the foot of the slope";
}

TEST_F(KitTerrain, TheSixtyDegreeSlopeIsAWallToWalking) {
    // Steeper than the mover's own limit: the character is held at its foot, on the flat ground, where
    // nothing slides.
    go_to_lane(15.0f);
    bool slid = false;
    float highest = 0.0f;
    hold(0.0f, 1.0f, 1.5, [&] {
        slid = slid || state().sliding();
        highest = std::max(highest, at().y);
    });
    EXPECT_FALSE(slid);
    EXPECT_LT(highest, 0.1f);
    EXPECT_LT(at().z, 4.0f);
    EXPECT_GT(at().z, 3.0f) << "up against the foot of the slope";
    EXPECT_TRUE(controller().grounded.currentlyGrounded);
}

TEST_F(KitTerrain, ItWalksUpTheTwentyDegreeSlopeAndStaysOnIt) {
    go_to_lane(5.0f);
    bool grounded_on_the_way = true;
    hold(0.0f, 1.0f, 1.4, [&] {
        if (at().z > 4.5f) grounded_on_the_way = grounded_on_the_way && controller().grounded.currentlyGrounded;
    });
    wait(0.5);
    const Vec3 stopped = at();
    ASSERT_GT(stopped.z, 5.0f);
    ASSERT_LT(stopped.z, 9.5f) << "stopped on the slope";
    // On the slope: its height follows the slope (plus the mover's gap), and it stays there.
    EXPECT_NEAR(stopped.y, (stopped.z - 4.0f) * std::tan(20.0f * platform::k_deg_to_rad), 0.15f);
    EXPECT_TRUE(grounded_on_the_way);
    bool slid = false;
    wait(2.0, [&] { slid = slid || state().sliding(); });
    EXPECT_FALSE(slid);
    EXPECT_NEAR(at().z, stopped.z, 1e-3f);
    EXPECT_NEAR(at().y, stopped.y, 1e-3f);
}

TEST_F(KitTerrain, WalkingDownTheTwentyDegreeSlopeItFollowsTheSlopeWithoutHopping) {
    go_to_lane(5.0f);
    hold(0.0f, 1.0f, 2.3);  // up onto the ledge at the top
    wait(0.5);
    ASSERT_GT(at().z, 10.0f);
    // Back down, facing downhill: in every frame on the slope the character is grounded and its height
    // is the slope's height under it.
    const float tan20 = std::tan(20.0f * platform::k_deg_to_rad);
    int frames_on_slope = 0;
    float worst = 0.0f;
    bool always_grounded = true;
    hold(0.0f, -1.0f, 1.5, [&] {
        const Vec3 p = at();
        if (p.z > 5.0f && p.z < 9.5f) {
            ++frames_on_slope;
            worst = std::max(worst, std::fabs(p.y - (p.z - 4.0f) * tan20 - 0.106f));
            always_grounded = always_grounded && controller().grounded.currentlyGrounded;
        }
    });
    EXPECT_GT(frames_on_slope, 20);
    EXPECT_TRUE(always_grounded);
    EXPECT_LT(worst, 0.01f) << "the height left the slope";
}

TEST_F(KitTerrain, InTheGrooveAlongXItStandsStillAndMayJump) {
    go_to_lane(-7.0f);
    hold(0.0f, 1.0f, 2.1);  // up the ramp, across the near side and down into the groove
    wait(0.7);
    const Vec3 rest = at();
    ASSERT_NEAR(rest.z, 8.0f, 0.1f) << "in the bottom of the groove";
    ASSERT_LT(rest.y, 0.5f);
    bool always_between = true;
    bool slid = false;
    wait(1.0, [&] {
        always_between = always_between && state().inBetweenSlidableSurfaces();
        slid = slid || state().sliding();
    });
    EXPECT_TRUE(always_between);
    EXPECT_FALSE(slid);
    EXPECT_NEAR(at().x, rest.x, 1e-3f);
    EXPECT_NEAR(at().z, rest.z, 1e-3f);
    EXPECT_NEAR(at().y, rest.y, 1e-3f);
    EXPECT_TRUE(state().jumpPossible());

    jump();
    float peak = rest.y;
    wait(1.5, [&] { peak = std::max(peak, at().y); });
    EXPECT_GT(peak, rest.y + 0.7f);
    EXPECT_NEAR(at().z, rest.z, 0.05f);
    EXPECT_NEAR(at().y, rest.y, 0.05f) << "landed back in the groove";
}

TEST_F(KitTerrain, InTheGrooveAlongZTheSlopesNeverFaceEachOther) {
    go_to_lane(-16.0f);
    bool ever_between = false;
    float lowest = 10.0f;
    hold(0.0f, 1.0f, 1.8, [&] {
        ever_between = ever_between || state().inBetweenSlidableSurfaces();
        lowest = std::min(lowest, at().y);
    });
    wait(1.5, [&] {
        ever_between = ever_between || state().inBetweenSlidableSurfaces();
        lowest = std::min(lowest, at().y);
    });
    ASSERT_GT(at().z, 6.5f) << "in the groove";
    EXPECT_LT(lowest, 0.6f) << "down in the groove";
    EXPECT_FALSE(ever_between);
}

TEST_F(KitTerrain, AtWalkingSpeedTheRoundedFootRollsOntoTheStepBelowTheRiseLimit) {
    // The mover's rounded bottom rides over the step's edge in a few steps, each rising less than 0.1,
    // so the rise rule of the output leaves them (a rise of 0.1 or more in one step is set back).
    go_to_lane(20.0f);
    float biggest_rise = 0.0f;
    float last = at().y;
    hold(0.0f, 1.0f, 1.7, [&] {
        biggest_rise = std::max(biggest_rise, at().y - last);
        last = at().y;
    });
    wait(0.5);
    EXPECT_GT(biggest_rise, 0.0f);
    EXPECT_LT(biggest_rise, 0.1f);
    EXPECT_GT(at().z, 7.5f);
    EXPECT_NEAR(at().y, 0.15f + 0.08f, 0.01f) << "standing on the step";
}

TEST_F(KitTerrain, UnderTheLowCeilingAJumpHitsItsHead) {
    go_to_lane(-24.0f);
    hold(0.0f, 1.0f, 1.4);
    wait(0.5);
    ASSERT_GT(at().z, 5.5f);
    ASSERT_LT(at().z, 8.5f);
    const float ground = at().y;
    jump();
    bool head_hit = false;
    float peak = ground;
    wait(1.0, [&] {
        head_hit = head_hit || state().headHit();
        peak = std::max(peak, at().y);
    });
    EXPECT_TRUE(head_hit);
    // The ceiling's underside is 2.4 up and the character 2 tall.
    EXPECT_LT(peak, ground + 0.4f);
    EXPECT_NEAR(at().y, ground, 1e-3f) << "back on the ground";
}

TEST_F(KitTerrain, OffTheLedgeItFallsToTheGround) {
    go_to_lane(5.0f);
    float peak = 0.0f;
    hold(0.0f, 1.0f, 2.8, [&] { peak = std::max(peak, at().y); });
    wait(1.0);
    EXPECT_GT(peak, 2.0f) << "it was on the ledge";
    EXPECT_GT(at().z, 14.0f) << "past the ledge";
    EXPECT_LT(at().y, 0.1f);
    EXPECT_TRUE(controller().grounded.currentlyGrounded);
}

}  // namespace
