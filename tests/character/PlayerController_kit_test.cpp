// The movement controller in the shipped kit scene, run as the headless runner runs it: keyboard input,
// the animator floats and cross-fades in the trace, switching off by type name.

#include "common/controller_rig.h"
#include "common/engine_run.h"

#include "platform/input.h"
#include "platform/scene_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using platform::Key;
using testing_support::EngineRun;

namespace {

class KitScene : public ::testing::Test {
protected:
    void SetUp() override {
        const int kit = run.engine().scenes().index_of("kit");
        ASSERT_GT(kit, 20) << "the kit scene comes after the levels in the build list";
        run.engine().load_scene(kit);
    }

    platform::ObjectRef character(const char* name = "Player") { return run.world().find(name); }
    PlayerController& controller(const char* name = "Player") { return *character(name).get<PlayerController>(); }
    platform::Animator& animator(const char* name = "Player") { return *character(name).get<platform::Animator>(); }

    void hold(Key key, bool down) {
        run.frame([&] { run.engine().services().input->set_key(key, down); });
    }

    // Game times of the cross-fades to `state` traced so far.
    std::vector<double> crossfade_times(const std::string& state) const {
        std::vector<double> times;
        for (const auto& r : run.records(platform::k_trace_crossfade)) {
            if (r["state"] == state) times.push_back(r["frame"].get<int>() * run.dt);
        }
        return times;
    }

    // Switches from the mover character to the rigid-body one, placed at `feet` facing `yaw`.
    platform::ObjectRef rigid_body_variant(platform::Vec3 feet, float yaw) {
        platform::ObjectRef variant;
        for (platform::ObjectRef o : run.world().all_objects()) {
            if (o.name() == "Player Rigidbody") variant = o;
        }
        if (!variant) return variant;
        character().set_active(false);
        variant.set_position(feet);
        variant.set_euler_angles(platform::Vec3(0.0f, yaw, 0.0f));
        variant.set_active(true);
        return variant;
    }

    EngineRun run;
};

float tan_deg(float degrees) { return std::tan(degrees * platform::k_deg_to_rad); }

TEST_F(KitScene, HoldingForwardBlendsTheSpeedTowardTheForwardSpeed) {
    ASSERT_TRUE(character());
    hold(Key::w, true);
    run.run_for(0.3);
    const float early = animator().get_float("speed");
    run.run_for(1.7);
    EXPECT_GT(animator().get_float("speed"), early);
    EXPECT_NEAR(animator().get_float("speed"), controller().movement.forwardSpeed, 0.01f);
}

TEST_F(KitScene, ArrowKeysDriveTheSameAxes) {
    hold(Key::down_arrow, true);
    run.run_for(2.0);
    EXPECT_NEAR(animator().get_float("speed"), controller().movement.backSpeed, 0.01f);
}

TEST_F(KitScene, Fire1AttacksAtTheAllowedCadence) {
    bool down = false;
    for (int i = 0; i < 120; ++i) {
        down = !down;
        hold(Key::left_control, down);
    }
    const std::vector<double> attacks = crossfade_times("Attack");
    ASSERT_FALSE(attacks.empty());
    // Ground attacks need more than 0.2 s of cadence (eleven steps, seen at the frames of 1/60 s that
    // hold them); air attacks wait longer.
    for (size_t i = 1; i < attacks.size(); ++i) EXPECT_GT(attacks[i] - attacks[i - 1], 0.2 + 1e-9) << i;
}

TEST_F(KitScene, SwitchedOffByTypeNameKeepsSteppingWithSpeedZero) {
    hold(Key::w, true);
    run.run_for(1.0);
    ASSERT_GT(animator().get_float("speed"), 1.0f);

    platform::Ref<platform::Component> found = character().get_by_type_name("PlayerController");
    ASSERT_TRUE(found);
    found->set_enabled(false);
    EXPECT_EQ(animator().get_float("speed"), 0.0f);

    // The routine waits 0.01 s: one pass in each frame of 1/60 s.
    const PlayerControllerAccess s{&controller()};
    // Standing on the ground the mover's contacts reset the step count, but the deceleration rate grows
    // by a tenth in every pass while the movement stage is skipped.
    const float before = s.decelerationRate();
    run.frames(30);
    EXPECT_NEAR(s.decelerationRate(), before + 3.0f, 1e-4f);
    EXPECT_EQ(animator().get_float("speed"), 0.0f);
    EXPECT_EQ(s.moveDirection().x, 0.0f);
    EXPECT_EQ(s.moveDirection().z, 0.0f);

    found->set_enabled(true);
    run.run_for(1.0);
    EXPECT_GT(animator().get_float("speed"), 1.0f);
}

TEST_F(KitScene, RigidBodyVariantRunsTheSameController) {
    platform::ObjectRef variant = run.world().all_objects().back();
    for (platform::ObjectRef o : run.world().all_objects()) {
        if (o.name() == "Player Rigidbody") variant = o;
    }
    ASSERT_EQ(variant.name(), "Player Rigidbody");
    character().set_active(false);
    variant.set_active(true);
    ASSERT_TRUE(variant.get<platform::Rigidbody>());
    ASSERT_FALSE(variant.get<platform::CharacterController>());

    hold(Key::w, true);
    run.run_for(2.0);
    EXPECT_NEAR(variant.get<platform::Animator>()->get_float("speed"), 6.0f, 0.01f);
    // The foot point sits a tenth above the capsule's bottom.
    const PlayerControllerAccess s{variant.get<PlayerController>().get()};
    EXPECT_NEAR(s.pos().y, variant.position().y + 0.1f, 1e-4f);
}

TEST_F(KitScene, RigidBodyVariantStandsStillOnTheGentleSlopeFacingAnyWay) {
    // "Slope 20" rises toward +z from z = 4 at x = 5.
    for (const float yaw : {0.0f, 90.0f, 180.0f}) {
        SCOPED_TRACE(yaw);
        const platform::ObjectRef variant = rigid_body_variant(platform::Vec3(5.0f, 3.0f * tan_deg(20.0f) + 0.05f, 7.0f), yaw);
        ASSERT_TRUE(variant);
        run.run_for(1.0);
        const platform::Vec3 rest = variant.position();
        run.run_for(10.0);
        EXPECT_LT(platform::magnitude(variant.position() - rest), 1e-3f);
    }
}

TEST_F(KitScene, RigidBodyVariantSlidesStraightDownTheSteepSlope) {
    // "Slope 40" rises toward +z from z = 4 to 7 at x = 10; its triangles' shared edge runs from
    // (8, 4) to (12, 7), so a slide down at x = 10.6 crosses it.
    const platform::ObjectRef variant = rigid_body_variant(platform::Vec3(10.6f, 2.6f * tan_deg(40.0f) + 0.1f, 6.6f), 180.0f);
    ASSERT_TRUE(variant);
    const PlayerControllerAccess s{variant.get<PlayerController>().get()};
    bool slid = false;
    float widest = 0.0f;
    for (int i = 0; i < 120 && variant.position().z > 4.3f; ++i) {
        run.frame();
        slid = slid || s.sliding();
        widest = std::max(widest, std::fabs(variant.position().x - 10.6f));
    }
    EXPECT_TRUE(slid);
    EXPECT_LT(variant.position().z, 4.3f) << "reached the foot";
    EXPECT_LT(widest, 0.01f) << "drifted sideways";
}

}  // namespace
