// The movement controller's settings, scene fields and life cycle: start, StartUp, switching off, the
// disabled stepping and quit.

#include "common/controller_rig.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using platform::ObjectRef;
using testing_support::ControllerRig;

namespace {

// ----------------------------------------------------------------------------------------- defaults

struct DefaultCase {
    // The member path as written in the table, such as movement.sideSpeed; its one use is to name
    // the setting when the comparison fails.
    const char* field;
    // Widens whatever the field holds to double, so that switches, speeds and the attack state fit
    // one table; a bool reads as 0 or 1.
    std::function<double(const PlayerController&)> read;
    // Written as a plain decimal. The test narrows it to float and widens it back, so 0.2 becomes
    // about 0.200000003, which is what a float field holding 0.2f gives when it is widened.
    double expected;
};

class PlayerControllerDefaults : public ::testing::TestWithParam<DefaultCase> {};

TEST_P(PlayerControllerDefaults, SettingHasItsCodeDefault) {
    // A bare controller with no rig or world, so the values are those of construction alone,
    // before a scene or start could change them.
    const PlayerController c;
    // The defaults are single-precision values: compare with the float literal, not the double.
    EXPECT_EQ(GetParam().read(c), static_cast<double>(static_cast<float>(GetParam().expected))) << GetParam().field;
}

// One argument supplies both the printed name and the member that is read, so the two cannot drift
// apart. The lambda captures nothing and takes the controller as its parameter.
#define PC_DEFAULT(path, expected) \
    DefaultCase { #path, [](const PlayerController& c) { return static_cast<double>(c.path); }, expected }

INSTANTIATE_TEST_SUITE_P(
    EveryRecord, PlayerControllerDefaults,
    ::testing::Values(PC_DEFAULT(slopeLimit, 25), PC_DEFAULT(gravity, 20), PC_DEFAULT(enableGravityWhenScriptDisabled, 1),
                      PC_DEFAULT(grounded.showGroundDetectionRays, 0), PC_DEFAULT(grounded.maxGroundedHeight, 0.2),
                      PC_DEFAULT(grounded.maxGroundedRadius, 0.2), PC_DEFAULT(grounded.maxGroundedDistance, 0.2),
                      PC_DEFAULT(grounded.currentlyGrounded, 0), PC_DEFAULT(movement.forwardSpeed, 6),
                      PC_DEFAULT(movement.sideSpeed, 4), PC_DEFAULT(movement.backSpeed, 5),
                      PC_DEFAULT(movement.midAirMovementSpeedMultiple, 1.1), PC_DEFAULT(movement.acceleration, 50),
                      PC_DEFAULT(movement.movementFriction, 0), PC_DEFAULT(movement.rotationSpeed, 8),
                      PC_DEFAULT(movement.midAirRotationSpeedMultiple, 1), PC_DEFAULT(movement.slopeSlideSpeed, 1),
                      PC_DEFAULT(movement.slideFriction, 3), PC_DEFAULT(movement.enableMovementWhenScriptDisabled, 0),
                      PC_DEFAULT(jumping.jumpHeight, 6), PC_DEFAULT(jumping.allowJumpWhenSlidingFacingUphill, 0),
                      PC_DEFAULT(jumping.allowJumpWhenSlidingFacingDownhill, 1),
                      PC_DEFAULT(jumping.enableJumpingWhenScriptDisabled, 0),
                      PC_DEFAULT(attacking.waitingTimeBetweenAttacks, 0.2),
                      PC_DEFAULT(attacking.onlyAllowMidAirAttackOnce, 1),
                      PC_DEFAULT(attacking.waitingTimeBetweenMidAirAttacks, 1),
                      PC_DEFAULT(attacking.enableAttackingWhenScriptDisabled, 0), PC_DEFAULT(attackState, 0)));
#undef PC_DEFAULT

// The button name and the camera reference cannot be read as a double, so they are checked here
// rather than in the table above.
TEST(PlayerController, DefaultsOfTheButtonCameraAndLayers) {
    const PlayerController c;
    EXPECT_EQ(c.attacking.attackInputButton, "Fire1");
    EXPECT_FALSE(c.playerCamera);
    // Compared as an integer because the table's trip through float would round 4294967295 up to
    // 4294967296 and the comparison would fail.
    EXPECT_EQ(c.collisionLayers, 0xffffffffu);
}

TEST(PlayerController, StateStartsAtItsInitialValues) {
    // Building the rig takes no step, so start has not run and these are the values the controller
    // is constructed with.
    ControllerRig rig;
    const PlayerControllerAccess s = rig.state();
    EXPECT_EQ(s.deceleration(), 1.0f);
    EXPECT_EQ(s.slideSpeed(), 6.0f);
    EXPECT_EQ(s.rotationSpeed2(), 0.0f);
    EXPECT_FALSE(s.jumpEnabled());
    EXPECT_FALSE(s.started());
    EXPECT_FALSE(s.turnedOff());
    EXPECT_EQ(s.hit().normal, platform::k_vec3_zero);
}

// ------------------------------------------------------------------------------------- scene fields

// Sets fields through the type's field table, as the scene loader does, and collects the errors.
class FieldContext : public platform::LoadContext {
public:
    // Errors are collected rather than thrown, so a test can count them and see that reading
    // produced exactly the expected ones.
    std::vector<std::string> errors;
    // The JSON path goes first, as in "/movement/fowardSpeed: ...", because the bad-field test
    // matches the beginning of the text.
    void error(std::string_view what) override { errors.push_back(json_path() + ": " + std::string(what)); }
    // Objects and assets resolve to nothing. That is enough here, as no JSON in these tests sets a
    // reference field.
    ObjectRef resolve_object(std::string_view) override { return {}; }
    std::shared_ptr<const void> load_asset(std::type_index, std::string_view) override { return nullptr; }
};

// Registers the type afresh for each call and reads the JSON through its field table. The info
// reference points into the local registry, so the registry has to live until read_fields is done.
// An empty result means that each given field was accepted.
std::vector<std::string> set_fields(PlayerController& c, const nlohmann::json& component) {
    platform::TypeRegistry types;
    const platform::TypeInfo& info = types.add<PlayerController>("PlayerController");
    FieldContext ctx;
    platform::read_fields(&c, info.fields, component, ctx, "PlayerController");
    return ctx.errors;
}

struct SceneFieldCase {
    const char* json;
    std::function<double(const PlayerController&)> read;
    // Compared without the narrowing to float that the defaults get, so a fraction must be exact
    // in binary, as 0.25, 0.5, 0.75 and 2.5 are. A row with 0.2 would fail on a float field.
    double expected;
};

class PlayerControllerSceneFields : public ::testing::TestWithParam<SceneFieldCase> {};

TEST_P(PlayerControllerSceneFields, SceneSetsTheFieldByItsName) {
    PlayerController c;
    // Both checks matter: the empty error list shows the name and the type were accepted, and the
    // value below shows it went to the right member.
    EXPECT_TRUE(set_fields(c, nlohmann::json::parse(GetParam().json)).empty()) << GetParam().json;
    EXPECT_EQ(GetParam().read(c), GetParam().expected) << GetParam().json;
}

// The JSON key and the member path are given separately, so a table entry that binds a name to the
// wrong member is caught.
#define PC_SCENE(json, path, expected) \
    SceneFieldCase { json, [](const PlayerController& c) { return static_cast<double>(c.path); }, expected }

// Apart from the last two rows, each value differs from the field's default, so a field left unset
// fails. The last two give a mask with all 32 bits set, once as -1 and once unsigned; that equals
// the default, so there the empty error list is what shows both forms are accepted.
INSTANTIATE_TEST_SUITE_P(
    EverySetting, PlayerControllerSceneFields,
    ::testing::Values(
        PC_SCENE(R"({"slopeLimit": 40})", slopeLimit, 40), PC_SCENE(R"({"gravity": 9})", gravity, 9),
        PC_SCENE(R"({"enableGravityWhenScriptDisabled": false})", enableGravityWhenScriptDisabled, 0),
        PC_SCENE(R"({"grounded": {"showGroundDetectionRays": true}})", grounded.showGroundDetectionRays, 1),
        PC_SCENE(R"({"grounded": {"maxGroundedHeight": 0.5}})", grounded.maxGroundedHeight, 0.5),
        PC_SCENE(R"({"grounded": {"maxGroundedRadius": 0.25}})", grounded.maxGroundedRadius, 0.25),
        PC_SCENE(R"({"grounded": {"maxGroundedDistance": 0.75}})", grounded.maxGroundedDistance, 0.75),
        PC_SCENE(R"({"grounded": {"currentlyGrounded": true}})", grounded.currentlyGrounded, 1),
        PC_SCENE(R"({"movement": {"forwardSpeed": 9}})", movement.forwardSpeed, 9),
        PC_SCENE(R"({"movement": {"sideSpeed": 2}})", movement.sideSpeed, 2),
        PC_SCENE(R"({"movement": {"backSpeed": 3}})", movement.backSpeed, 3),
        PC_SCENE(R"({"movement": {"midAirMovementSpeedMultiple": 2}})", movement.midAirMovementSpeedMultiple, 2),
        PC_SCENE(R"({"movement": {"acceleration": 30}})", movement.acceleration, 30),
        PC_SCENE(R"({"movement": {"movementFriction": 4}})", movement.movementFriction, 4),
        PC_SCENE(R"({"movement": {"rotationSpeed": 5}})", movement.rotationSpeed, 5),
        PC_SCENE(R"({"movement": {"midAirRotationSpeedMultiple": 0.5}})", movement.midAirRotationSpeedMultiple, 0.5),
        PC_SCENE(R"({"movement": {"slopeSlideSpeed": 2.5}})", movement.slopeSlideSpeed, 2.5),
        PC_SCENE(R"({"movement": {"slideFriction": 0}})", movement.slideFriction, 0),
        PC_SCENE(R"({"movement": {"enableMovementWhenScriptDisabled": true}})",
                 movement.enableMovementWhenScriptDisabled, 1),
        PC_SCENE(R"({"jumping": {"jumpHeight": 8}})", jumping.jumpHeight, 8),
        PC_SCENE(R"({"jumping": {"allowJumpWhenSlidingFacingUphill": true}})",
                 jumping.allowJumpWhenSlidingFacingUphill, 1),
        PC_SCENE(R"({"jumping": {"allowJumpWhenSlidingFacingDownhill": false}})",
                 jumping.allowJumpWhenSlidingFacingDownhill, 0),
        PC_SCENE(R"({"jumping": {"enableJumpingWhenScriptDisabled": true}})", jumping.enableJumpingWhenScriptDisabled,
                 1),
        PC_SCENE(R"({"attacking": {"waitingTimeBetweenAttacks": 0.5}})", attacking.waitingTimeBetweenAttacks, 0.5),
        PC_SCENE(R"({"attacking": {"onlyAllowMidAirAttackOnce": false}})", attacking.onlyAllowMidAirAttackOnce, 0),
        PC_SCENE(R"({"attacking": {"waitingTimeBetweenMidAirAttacks": 2}})", attacking.waitingTimeBetweenMidAirAttacks,
                 2),
        PC_SCENE(R"({"attacking": {"enableAttackingWhenScriptDisabled": true}})",
                 attacking.enableAttackingWhenScriptDisabled, 1),
        PC_SCENE(R"({"collisionLayers": 5})", collisionLayers, 5),
        PC_SCENE(R"({"collisionLayers": -1})", collisionLayers, 4294967295.0),
        PC_SCENE(R"({"collisionLayers": 4294967295})", collisionLayers, 4294967295.0)));
#undef PC_SCENE

TEST(PlayerController, SceneSetsTheAttackButtonName) {
    PlayerController c;
    EXPECT_TRUE(set_fields(c, nlohmann::json::parse(R"({"attacking": {"attackInputButton": "Jump"}})")).empty());
    EXPECT_EQ(c.attacking.attackInputButton, "Jump");
}

// A nested record in the scene is merged into the existing one, not built anew: naming sideSpeed
// alone must leave forwardSpeed at 6 and rotationSpeed at 8.
TEST(PlayerController, SettingOneRecordFieldKeepsTheOthersAtTheirDefaults) {
    PlayerController c;
    set_fields(c, nlohmann::json::parse(R"({"movement": {"sideSpeed": 1}})"));
    EXPECT_EQ(c.movement.forwardSpeed, 6.0f);
    EXPECT_EQ(c.movement.rotationSpeed, 8.0f);
}

struct BadFieldCase {
    const char* json;
    // The path the error must begin with; the wording after it is left free.
    const char* error_path;
};

class PlayerControllerBadFields : public ::testing::TestWithParam<BadFieldCase> {};

TEST_P(PlayerControllerBadFields, ReportsTheFieldItCannotSet) {
    PlayerController c;
    const std::vector<std::string> errors = set_fields(c, nlohmann::json::parse(GetParam().json));
    // Stops the test here if the list is empty, since errors[0] is read next. Exactly one error
    // also means that a bad field is not reported twice.
    ASSERT_EQ(errors.size(), 1u) << GetParam().json;
    // A reverse search that starts at position 0 can match only there, so this is a "starts with"
    // test.
    EXPECT_EQ(errors[0].rfind(GetParam().error_path, 0), 0u) << errors[0];
}

// The misspelt nested key must be reported with its full path, not just its record's. 4294967296
// is one more than 32 bits can hold, and a layer name or a fraction is refused as well, whereas -1
// is accepted in the table above.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerControllerBadFields,
    ::testing::Values(BadFieldCase{R"({"attackState": 1})", "/attackState"},  // state, not saved with the scene
                      BadFieldCase{R"({"moveSpeed": 1})", "/moveSpeed"},
                      BadFieldCase{R"({"movement": {"fowardSpeed": 1}})", "/movement/fowardSpeed"},
                      BadFieldCase{R"({"collisionLayers": 4294967296})", "/collisionLayers"},
                      BadFieldCase{R"({"collisionLayers": "Default"})", "/collisionLayers"},
                      BadFieldCase{R"({"collisionLayers": 1.5})", "/collisionLayers"}));

// ----------------------------------------------------------------------------------------- start

TEST(PlayerController, StartTakesHeightCadenceAndMainCamera) {
    ControllerRig rig;
    // Placed before the first step, because start runs within that step and takes the height from
    // here.
    rig.player.set_position(platform::Vec3(1.0f, 2.5f, 3.0f));
    rig.add_ground(2.5f);  // standing: the first step leaves the height as it is
    rig.controller->grounded.currentlyGrounded = true;
    // Runs start and then one pass, so with the default waiting time of 0.2 and a step of 0.02 s
    // the timer below reads 0.22.
    rig.step();
    const PlayerControllerAccess s = rig.state();
    EXPECT_TRUE(s.started());
    EXPECT_EQ(s.lastY(), 2.5f);
    // The cadence timer starts at the ground waiting time and has had one tick since.
    EXPECT_FLOAT_EQ(s.waitingBetweenAttacksTimer(), 0.22f);
    EXPECT_EQ(rig.controller->playerCamera, rig.camera);
}

TEST(PlayerController, CameraSetByTheSceneIsKept) {
    ControllerRig rig;
    const ObjectRef own = rig.world->create_object("Own Camera");
    // Assigned before the first step: start fills this field only when it is empty, so the scene's
    // choice must survive even though the rig has a main camera.
    rig.controller->playerCamera = own;
    rig.step();
    EXPECT_EQ(rig.controller->playerCamera, own);
}

TEST(PlayerController, NoCameraAtAllLeavesItUnset) {
    ControllerRig rig;
    // Removed at once, so the camera is already gone when start looks for one in the first step.
    rig.world->destroy_immediate(rig.camera);
    // The sideways stick makes the movement code run with no camera to take a direction from.
    rig.steps(2, [](platform::Input& in) { in.set_axis_raw("Horizontal", 1.0f); });
    EXPECT_FALSE(rig.controller->playerCamera);
}

// ---------------------------------------------------------------------------------- switching off

// Every pass of the physics step adds one to the count of steps since the last contact.
float passes(const ControllerRig& rig) { return rig.state().noCollisionTimer(); }

// Gives the three values that switching off may clear something other than their cleared state,
// one for each of the movement, jumping and attacking switches. The accessors return references
// into the controller, so these writes change it even though the handle is const.
void arm_clearable_state(const ControllerRig& rig) {
    const PlayerControllerAccess s = rig.state();
    s.moveSpeed() = 3.0f;
    s.jumpPressed() = true;
    s.attackPressed() = true;
}

// Until start has run, switching off neither clears anything nor starts the disabled stepping,
// although the gravity switch is on by default.
TEST(PlayerController, SwitchingOffBeforeStartDoesNothing) {
    ControllerRig rig;
    arm_clearable_state(rig);
    rig.controller->set_enabled(false);
    const PlayerControllerAccess s = rig.state();
    EXPECT_EQ(s.moveSpeed(), 3.0f);
    EXPECT_TRUE(s.jumpPressed());
    EXPECT_TRUE(s.attackPressed());
    rig.steps(3);
    // The count restarts on contact, so it measures passes only while the character touches
    // nothing; tests that read it add no ground.
    EXPECT_EQ(passes(rig), 0.0f);
}

struct SwitchOffCase {
    // Becomes the suffix of the test's name, so it has to be unique and made of letters, digits or
    // underscores.
    const char* name;
    bool gravity, movement, jumping, attacking;
    float passes_per_frame;  // passes of the disabled stepping in each frame of 0.02 s
    // Each of these follows its own switch. Gravity keeps none of them, though it does keep the
    // stepping going.
    bool keeps_move_speed, keeps_jump_press, keeps_attack_press;
};

class PlayerControllerSwitchOff : public ::testing::TestWithParam<SwitchOffCase> {};

TEST_P(PlayerControllerSwitchOff, ClearsWhatItsSwitchesDoNotKeepAndStepsWhenAnyIsSet) {
    const SwitchOffCase& k = GetParam();
    ControllerRig rig(ControllerRig::Body::mover, [&](PlayerController& c) {
        c.enableGravityWhenScriptDisabled = k.gravity;
        c.movement.enableMovementWhenScriptDisabled = k.movement;
        c.jumping.enableJumpingWhenScriptDisabled = k.jumping;
        c.attacking.enableAttackingWhenScriptDisabled = k.attacking;
    });
    // Start must have run by now, or switching off would do nothing.
    rig.steps(2);
    arm_clearable_state(rig);
    // No step comes between arming and switching off, so the animator's float is set by hand to
    // match moveSpeed; otherwise its clearing would not show.
    rig.animator->set_float("speed", 3.0f);
    // Taken before the switch-off, so a pass made inside that call would be counted too and would
    // break the total below.
    const float before = passes(rig);

    rig.controller->set_enabled(false);

    // Read before any further step: the clearing has to happen within set_enabled itself.
    const PlayerControllerAccess s = rig.state();
    EXPECT_EQ(s.moveSpeed(), k.keeps_move_speed ? 3.0f : 0.0f);
    EXPECT_EQ(rig.animator_float("speed"), k.keeps_move_speed ? 3.0f : 0.0f);
    EXPECT_EQ(s.jumpPressed(), k.keeps_jump_press);
    EXPECT_EQ(s.attackPressed(), k.keeps_attack_press);
    rig.steps(5);
    // With one switch on, five frames add five passes; with none, the count stays put. Whole
    // numbers this small are exact in a float, so plain equality holds.
    EXPECT_EQ(passes(rig), before + 5.0f * k.passes_per_frame);
}

INSTANTIATE_TEST_SUITE_P(
    Switches, PlayerControllerSwitchOff,
    ::testing::Values(SwitchOffCase{"none", false, false, false, false, 0, false, false, false},
                      SwitchOffCase{"gravity", true, false, false, false, 1, false, false, false},
                      SwitchOffCase{"movement", false, true, false, false, 1, true, false, false},
                      SwitchOffCase{"jumping", false, false, true, false, 1, false, true, false},
                      SwitchOffCase{"attacking", false, false, false, true, 1, false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlayerController, SwitchedOffWithDefaultsStepsWithoutMovingJumpingOrAttacking) {
    ControllerRig rig;
    rig.steps(2);
    // This and the next lines set up a character that could jump, turn and drift, so that standing
    // still afterwards is the work of the switches and not of a state with nothing to do.
    rig.controller->grounded.currentlyGrounded = true;
    const PlayerControllerAccess s = rig.state();
    s.jumpPossible() = true;
    s.rotationSpeed2() = 8.0f;
    s.moveDirection() = platform::Vec3(3.0f, 0.0f, 4.0f);
    const platform::Quat facing = rig.player.rotation();

    rig.controller->set_enabled(false);
    // Flipped on every call, so 30 frames bring 15 fresh presses of both buttons; a button held
    // down would bring just one.
    bool press = true;
    rig.steps(30, [&](platform::Input& in) {
        in.set_axis_raw("Horizontal", 1.0f);
        in.set_button("Jump", press);
        in.set_button("Fire1", press);
        press = !press;
    });

    // Only x and z are checked, because gravity stays on by default and may change y.
    EXPECT_EQ(s.moveDirection().x, 0.0f);
    EXPECT_EQ(s.moveDirection().z, 0.0f);
    EXPECT_EQ(s.moveSpeed(), 0.0f);
    EXPECT_EQ(rig.animator_float("speed"), 0.0f);
    EXPECT_EQ(rig.player.rotation(), facing);
    EXPECT_EQ(rig.crossfades("Jump"), 0);
    EXPECT_EQ(rig.crossfades("Attack"), 0);
    EXPECT_FALSE(s.jumpPressed());
}

TEST(PlayerController, SwitchedOnWhileTheRoutineWaitsItMakesOneFullPassThenEnds) {
    ControllerRig rig;
    rig.steps(2);
    // Starts the routine, which waits before its first pass. Switching on again during that wait
    // does not cancel it.
    rig.controller->set_enabled(false);
    rig.controller->set_enabled(true);
    const PlayerControllerAccess s = rig.state();
    const float before = passes(rig);
    const float jump_timer = s.jumpPressedTimer();
    const float attack_timer = s.attackPressedTimer();

    rig.step();
    // The engine's step and per-frame call, and one pass of the routine with every section on.
    EXPECT_EQ(passes(rig), before + 2.0f);
    // Two advances of 0.02 in one frame, one from the engine's own call and one from the routine's
    // pass.
    EXPECT_FLOAT_EQ(s.jumpPressedTimer(), jump_timer + 0.04f);
    EXPECT_FLOAT_EQ(s.attackPressedTimer(), attack_timer + 0.04f);

    rig.steps(3);
    // Two passes from the first frame and one from each of the next three. A routine still alive
    // would have brought this to 8.
    EXPECT_EQ(passes(rig), before + 5.0f);
}

// The first routine looks at the enabled state only after its wait, and by then the controller is
// off again, so it carries on beside the second one.
TEST(PlayerController, OffOnOffWithinOneWaitRunsTwoRoutines) {
    ControllerRig rig;
    rig.steps(2);
    rig.controller->set_enabled(false);
    rig.controller->set_enabled(true);
    rig.controller->set_enabled(false);
    const float before = passes(rig);

    rig.steps(3);
    // Three frames with two routines, and no pass from the engine while the controller is off.
    EXPECT_EQ(passes(rig), before + 6.0f);

    rig.controller->set_enabled(true);
    rig.step();
    EXPECT_EQ(passes(rig), before + 9.0f);  // the engine's step and the last pass of each routine
    rig.step();
    EXPECT_EQ(passes(rig), before + 10.0f);
}

TEST(PlayerController, RoutineEndsWhenTheObjectIsDeactivated) {
    ControllerRig rig;
    rig.steps(2);
    rig.controller->set_enabled(false);
    // Lets the routine make a pass first, so that the object is deactivated under a routine
    // already at work.
    rig.step();
    const float before = passes(rig);
    rig.player.set_active(false);
    rig.steps(3);
    // Deactivating the object ends the routine, unlike disabling the component, which is what sets
    // it going.
    EXPECT_EQ(passes(rig), before);
}

TEST(PlayerController, AfterQuitSwitchingOffStartsNothingAndClearsNothing) {
    ControllerRig rig;
    rig.steps(2);
    arm_clearable_state(rig);
    // Quit has to come before the switch-off: from then on, switching off returns without clearing
    // or starting a routine, even with the gravity switch on.
    rig.world->quit();
    rig.controller->set_enabled(false);

    const PlayerControllerAccess s = rig.state();
    EXPECT_TRUE(s.turnedOff());
    EXPECT_EQ(s.moveSpeed(), 3.0f);
    EXPECT_TRUE(s.jumpPressed());
    EXPECT_TRUE(s.attackPressed());
    const float before = passes(rig);
    rig.steps(3);
    EXPECT_EQ(passes(rig), before);
}

// The opposite order to the test above: quitting blocks new routines, but one started earlier goes
// on at one pass per frame.
TEST(PlayerController, QuitDoesNotStopARoutineAlreadyStepping) {
    ControllerRig rig;
    rig.steps(2);
    rig.controller->set_enabled(false);
    rig.step();
    rig.world->quit();
    const float before = passes(rig);
    rig.steps(2);
    EXPECT_EQ(passes(rig), before + 2.0f);
}

// -------------------------------------------------------------------------------------------- StartUp

TEST(PlayerController, StartUpWhileRunningClearsAndStepsOnceAfterTheWait) {
    ControllerRig rig;
    rig.steps(2);
    arm_clearable_state(rig);
    rig.step();  // the speed float follows moveSpeed
    // Makes sure the float is not already zero, or its clearing by StartUp would prove nothing.
    ASSERT_EQ(rig.animator_float("speed"), 3.0f);
    const float before = passes(rig);

    // Clears the same state as switching off and starts a routine, yet leaves the controller
    // enabled.
    rig.controller->StartUp();

    const PlayerControllerAccess s = rig.state();
    EXPECT_TRUE(rig.controller->enabled());
    EXPECT_TRUE(s.started());
    EXPECT_EQ(s.moveSpeed(), 0.0f);
    EXPECT_EQ(rig.animator_float("speed"), 0.0f);
    EXPECT_FALSE(s.jumpPressed());
    EXPECT_FALSE(s.attackPressed());
    rig.step();
    // One pass from the engine and one from the routine, which then finds the controller enabled
    // and ends. The two frames after that add one pass each, giving 4.
    EXPECT_EQ(passes(rig), before + 2.0f);
    rig.steps(2);
    EXPECT_EQ(passes(rig), before + 4.0f);
}

TEST(PlayerController, StartUpBeforeStartOnlyMarksItStarted) {
    ControllerRig rig;
    arm_clearable_state(rig);
    // Start has not run yet, so StartUp sets the started mark and leaves the armed values alone.
    rig.controller->StartUp();

    const PlayerControllerAccess s = rig.state();
    EXPECT_TRUE(s.started());
    EXPECT_TRUE(rig.controller->enabled());
    EXPECT_EQ(s.moveSpeed(), 3.0f);
    EXPECT_TRUE(s.jumpPressed());
    EXPECT_TRUE(s.attackPressed());
    rig.step();
    EXPECT_EQ(passes(rig), 1.0f);  // only the engine's own step: no routine was started
}

TEST(PlayerController, StartUpIsCallableByName) {
    ControllerRig rig;
    rig.steps(2);
    arm_clearable_state(rig);
    // Goes by the method's name, as other scripts would call it; moveSpeed falling from 3 to 0
    // shows that the call arrived.
    rig.player.send_message("StartUp");
    EXPECT_EQ(rig.state().moveSpeed(), 0.0f);
    EXPECT_TRUE(rig.controller->enabled());
}

TEST(PlayerController, FoundAndSwitchedByItsTypeName) {
    ControllerRig rig;
    rig.steps(2);
    platform::Ref<platform::Component> found = rig.player.get_by_type_name("PlayerController");
    ASSERT_TRUE(found);
    // Called through the base component type, and it must still reach the controller's own
    // switching-off code.
    found->set_enabled(false);
    const float before = passes(rig);
    rig.steps(4);
    EXPECT_EQ(passes(rig), before + 4.0f);  // stepping on by the gravity switch
    EXPECT_EQ(rig.animator_float("speed"), 0.0f);
}

// -------------------------------------------------------------------------------- animator contract

struct CrossFadeCase {
    const char* name;
    // Run after two steps, so the controller has started; it must lead to the crossfade under
    // test.
    std::function<void(ControllerRig&)> cause;
    const char* state;
    float duration;
    // JSON rather than a number, because the start is either a time such as 0 or the word "keep".
    nlohmann::ordered_json time;
};

class PlayerControllerCrossFades : public ::testing::TestWithParam<CrossFadeCase> {};

TEST_P(PlayerControllerCrossFades, CrossFadesWithTheContractsDurationAndStart) {
    ControllerRig rig;
    rig.steps(2);
    GetParam().cause(rig);
    const nlohmann::ordered_json* found = nullptr;
    for (const auto& r : rig.trace.records()) {
        // There is no break, so the loop ends on the latest crossfade and earlier ones do not
        // matter. A record without an event reads as an empty string and is passed over.
        if (r.value("event", "") == platform::k_trace_crossfade) found = &r;
    }
    ASSERT_NE(found, nullptr);
    EXPECT_EQ((*found)["state"], GetParam().state);
    // JSON numbers are held as doubles; reading this one as float lets 0.2 compare equal to 0.2f.
    EXPECT_EQ((*found)["duration"].get<float>(), GetParam().duration);
    EXPECT_EQ((*found)["start"], GetParam().time);
}

INSTANTIATE_TEST_SUITE_P(
    Contract, PlayerControllerCrossFades,
    ::testing::Values(CrossFadeCase{"Attack", [](ControllerRig& r) { r.controller->Attack(); }, "Attack", 0.0f, 0.0f},
                      CrossFadeCase{"Jump", [](ControllerRig& r) { r.controller->Jump(); }, "Jump", 0.0f, 0.0f},
                      CrossFadeCase{"Landing",
                                    [](ControllerRig& r) {
                                        r.add_ground();
                                        // Marks a jump as under way without performing one, so
                                        // that the ground found in the next step counts as a
                                        // landing and fades back to Movement.
                                        r.state().inMidAirFromJump() = true;
                                        r.step();
                                    },
                                    "Movement", 0.2f, "keep"}),
    [](const auto& info) { return std::string(info.param.name); });

// An animator with no controller attached gets no crossfades, but the rest of the jump and the
// walking must not depend on it.
TEST(PlayerController, AnimatorWithoutControllerIsSkipped) {
    ControllerRig rig;
    rig.animator->set_controller(nullptr);
    rig.steps(2, [](platform::Input& in) { in.set_axis_raw("Vertical", 1.0f); });
    rig.controller->Attack();
    rig.controller->Jump();
    EXPECT_EQ(rig.crossfades("Attack"), 0);
    EXPECT_EQ(rig.crossfades("Jump"), 0);
    // Everything else goes on.
    EXPECT_TRUE(rig.state().jumpPerformed());
    EXPECT_GT(rig.state().moveSpeed(), 0.0f);
}

TEST(PlayerController, AnimatorIsFoundAgainAfterItIsAdded) {
    ControllerRig rig(ControllerRig::Body::mover);
    rig.world->destroy(*rig.animator);
    // Lets the removal take effect; the controller's reference to the animator then tests as
    // empty.
    rig.step();
    EXPECT_FALSE(rig.state().animator());
    auto added = rig.player.add<platform::Animator>();
    added->set_controller(testing_support::kit_animator_controller());
    // The search for an animator is not confined to start: a step that finds the reference empty
    // looks again and picks up the one just added.
    rig.step();
    EXPECT_EQ(rig.state().animator(), added);
}

}  // namespace
