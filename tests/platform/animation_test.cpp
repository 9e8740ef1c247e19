// Animator controllers and the Animator component: parameters, transitions, cross-fades, root motion.

#include "common/test_world.h"
#include "platform/animation.h"
#include "platform/assets.h"
#include "platform/trace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using platform::Animator;
using platform::AnimatorController;
using platform::LoadErrors;
using platform::Ref;
using testing_support::TestWorld;

namespace {

// A small controller: a base layer with a trigger-driven death and a looping idle, plus an upper layer.
const char* k_controller = R"({
  "parameters": [
    {"name": "AnimNum", "type": "int"},
    {"name": "speed", "type": "float", "default": 0.5},
    {"name": "Run", "type": "bool"},
    {"name": "Death", "type": "trigger"}
  ],
  "layers": [
    { "name": "Base Layer", "default_state": "Idle",
      "states": [
        {"name": "Idle", "length": 2.0, "loop": true, "pose": "bob",
         "transitions": [{"to": "Run", "duration": 0.25, "conditions": [{"parameter": "Run", "mode": "if"}]}]},
        {"name": "Run", "length": 0.5, "loop": true,
         "transitions": [{"to": "Idle", "conditions": [{"parameter": "Run", "mode": "if_not"}]}]},
        {"name": "Jump", "length": 1.0},
        {"name": "Death", "length": 1.0, "root_motion": [0, 0, -2]}
      ],
      "any_state_transitions": [{"to": "Death", "conditions": [{"parameter": "Death", "mode": "if"}]}] },
    { "name": "Hands",
      "states": [
        {"name": "Pose0", "length": 1.0, "loop": true},
        {"name": "Wave", "length": 4.0}
      ],
      "any_state_transitions": [
        {"to": "Wave", "conditions": [{"parameter": "AnimNum", "mode": "equals", "threshold": 1}]}
      ] }
  ]
})";

// Problems in the controller are collected in LoadErrors rather than thrown, so they are turned
// into a test failure here. Text that is not JSON at all still throws from json::parse before the
// loader sees it.
std::shared_ptr<const AnimatorController> parse(const std::string& text) {
    LoadErrors errors;
    auto c = platform::parse_animator_controller(nlohmann::json::parse(text), "animators/test.json", errors);
    if (!errors.empty()) ADD_FAILURE() << errors.joined();
    return c;
}

struct AnimatorFixture : ::testing::Test {
    TestWorld tw;
    Ref<Animator> animator;

    void SetUp() override {
        // The type is registered before an Animator is added, and the tests that build their own
        // TestWorld follow the same order.
        tw.types.add<Animator>("Animator");
        platform::ObjectRef o = tw.world->create_object("Character");
        animator = o.add<Animator>();
        animator->set_controller(parse(k_controller));
    }

    // Copies the matching records in the order they were traced. Indexing a const json object with
    // a key it lacks is not allowed, so this relies on each trace record having an "event" key.
    std::vector<nlohmann::ordered_json> records(std::string_view event) const {
        std::vector<nlohmann::ordered_json> out;
        for (const auto& r : tw.trace.records())
            if (r["event"] == event) out.push_back(r);
        return out;
    }
};

// ------------------------------------------------------------------------------------------ parameters

TEST_F(AnimatorFixture, ParametersStartAtTheirDefaultsAndReadBackWhatIsWritten)
{
    EXPECT_FLOAT_EQ(animator->get_float("speed"), 0.5f);
    // AnimNum declares no default in the controller and starts at 0, while speed starts at the 0.5
    // it declares.
    EXPECT_EQ(animator->get_integer("AnimNum"), 0);
    animator->set_integer("AnimNum", 7);
    animator->set_float("speed", 3.25f);
    animator->set_bool("Run", true);
    EXPECT_EQ(animator->get_integer("AnimNum"), 7);
    EXPECT_FLOAT_EQ(animator->get_float("speed"), 3.25f);
    EXPECT_TRUE(animator->get_bool("Run"));
}

TEST_F(AnimatorFixture, WritesOfUnknownNamesOrOtherTypesChangeNothing)
{
    // A write must match the declared type: 4.0 is not converted for the int parameter, nor 9 for
    // the float one.
    animator->set_float("AnimNum", 4.0f);  // an int parameter
    animator->set_integer("speed", 9);     // a float parameter
    animator->set_bool("Missing", true);
    EXPECT_EQ(animator->get_integer("AnimNum"), 0);
    EXPECT_FLOAT_EQ(animator->get_float("speed"), 0.5f);
    EXPECT_FALSE(animator->get_bool("Missing"));
    // Refused writes still leave a record, marked as ignored, so a misspelt name can be found in
    // the trace. A read of an unknown name simply gives false.
    const auto traced = records("animator_param");
    ASSERT_EQ(traced.size(), 3u);
    for (const auto& r : traced) EXPECT_EQ(r["ignored"], true);
}

TEST_F(AnimatorFixture, WritesThatChangeAValueAreTracedOnce)
{
    animator->set_integer("AnimNum", 3);
    animator->set_integer("AnimNum", 3);
    animator->set_float("speed", 0.5f);  // the default: no change
    animator->set_trigger("Death");
    const auto traced = records("animator_param");
    // Four writes give two records: the second 3 equals the first, and 0.5 is what speed already
    // held.
    ASSERT_EQ(traced.size(), 2u);
    EXPECT_EQ(traced[0]["object"], "Character");
    EXPECT_EQ(traced[0]["parameter"], "AnimNum");
    EXPECT_EQ(traced[0]["type"], "int");
    EXPECT_EQ(traced[0]["value"], 3);
    EXPECT_EQ(traced[1]["parameter"], "Death");
    EXPECT_EQ(traced[1]["type"], "trigger");
}

TEST(Animator, WithoutAControllerEveryCallIsHarmless)
{
    TestWorld tw;
    tw.types.add<Animator>("Animator");
    Ref<Animator> a = tw.world->create_object("A").add<Animator>();
    EXPECT_FALSE(a->has_controller());
    a->set_float("speed", 1.0f);
    a->set_trigger("Death");
    a->cross_fade("Jump", 0.0f, -1, 0.0f);
    a->advance(1.0f);
    EXPECT_EQ(a->layer_count(), 0);
    // With no controller there is no state to describe, and the hash reads 0.
    EXPECT_EQ(a->current_state(0).full_path_hash, 0);
    EXPECT_FALSE(a->is_in_transition(0));
    // Stricter than the case of an unknown name, which traces an ignored write: without a
    // controller nothing is traced at all.
    EXPECT_TRUE(tw.trace.records().empty());
}

// -------------------------------------------------------------------------------------- state machine

TEST_F(AnimatorFixture, NormalisedTimeKeepsGrowingPastOne)
{
    EXPECT_TRUE(animator->current_state(0).is_name("Idle"));
    // is_name() accepts the bare state name as well as the name with its layer in front.
    EXPECT_TRUE(animator->current_state(0).is_name("Base Layer.Idle"));
    for (int i = 0; i < 5; ++i) animator->advance(1.0f);  // 5 s of a 2 s clip
    // 5 s over a length of 2 s gives 2.5 rounds. The time is left unwrapped so that callers can
    // tell how often the clip has played; only the phase of the pose drops the whole rounds.
    EXPECT_FLOAT_EQ(animator->current_state(0).normalized_time, 2.5f);
    EXPECT_FLOAT_EQ(animator->pose(0).from.phase, 0.5f);  // the looping pose wraps
    EXPECT_EQ(animator->pose(0).from.pose, "bob");
}

TEST_F(AnimatorFixture, FullPathHashIsTheHashOfLayerAndStateName)
{
    EXPECT_EQ(animator->current_state(0).full_path_hash, Animator::string_to_hash("Base Layer.Idle"));
    EXPECT_EQ(animator->current_state(0).short_name_hash, Animator::string_to_hash("Idle"));
    // The two names share their layer, so a hash that took in only that part would fail here.
    EXPECT_NE(Animator::string_to_hash("Base Layer.Idle"), Animator::string_to_hash("Base Layer.Run"));
}

TEST_F(AnimatorFixture, CrossFadeTakesItsDurationFromTheLeavingStatesLength)
{
    // 0.25 of Idle's 2 s: half a second of transition.
    animator->cross_fade("Jump", 0.25f, 0, 0.0f);
    EXPECT_TRUE(animator->is_in_transition(0));
    // During a transition the current state is still the one being left; the destination is found
    // through next_state() until the blend is complete.
    EXPECT_TRUE(animator->current_state(0).is_name("Idle"));
    EXPECT_TRUE(animator->next_state(0).is_name("Jump"));
    animator->advance(0.3f);
    EXPECT_TRUE(animator->is_in_transition(0));
    // 0.3 s of a 0.5 s transition gives a blend of 0.6. The further 0.2 s below reaches the end
    // exactly, and Jump becomes the current state.
    EXPECT_NEAR(animator->pose(0).blend, 0.6f, 1e-5f);
    animator->advance(0.2f);
    EXPECT_FALSE(animator->is_in_transition(0));
    EXPECT_TRUE(animator->current_state(0).is_name("Jump"));
    // Jump (1 s) has been playing for the whole 0.5 s of the transition.
    EXPECT_NEAR(animator->current_state(0).normalized_time, 0.5f, 1e-5f);
}

TEST_F(AnimatorFixture, ZeroDurationCrossFadeSwitchesAtOnceAndRestartsAPlayingState)
{
    animator->cross_fade("Jump", 0.0f, -1, 0.0f);
    EXPECT_FALSE(animator->is_in_transition(0));
    EXPECT_TRUE(animator->current_state(0).is_name("Jump"));
    animator->advance(1.5f);
    // Jump does not loop and lasts 1 s, yet its time also runs on past 1. That leaves a value
    // clearly different from 0 for the restart to reset.
    EXPECT_FLOAT_EQ(animator->current_state(0).normalized_time, 1.5f);
    // By hash, from 0: the same state starts again.
    animator->cross_fade(animator->current_state(0).full_path_hash, 0.0f, -1, 0.0f);
    EXPECT_TRUE(animator->current_state(0).is_name("Jump"));
    EXPECT_FLOAT_EQ(animator->current_state(0).normalized_time, 0.0f);
}

TEST_F(AnimatorFixture, CrossFadeWithoutStartTimeLeavesAPlayingStateAlone)
{
    animator->advance(1.0f);
    // No start time is given, and Idle is already playing, so the call is ignored: the time stays
    // at 1 s of 2 s, which is 0.5. An explicit start time of 0, as in the test before this one,
    // restarts the state instead.
    animator->cross_fade("Idle", 0.2f);
    EXPECT_FALSE(animator->is_in_transition(0));
    EXPECT_FLOAT_EQ(animator->current_state(0).normalized_time, 0.5f);
    animator->cross_fade("Jump", 0.0f);  // another state starts from 0
    EXPECT_TRUE(animator->current_state(0).is_name("Jump"));
    EXPECT_FLOAT_EQ(animator->current_state(0).normalized_time, 0.0f);
}

TEST_F(AnimatorFixture, LayerMinusOneFindsTheFirstLayerWithTheState)
{
    // Only the Hands layer has Wave, so the search started by -1 passes over layer 0 and leaves
    // its Idle playing.
    animator->cross_fade("Wave", 0.0f, -1, 0.0f);
    EXPECT_TRUE(animator->current_state(0).is_name("Idle"));
    EXPECT_TRUE(animator->current_state(1).is_name("Wave"));
    EXPECT_EQ(animator->current_state(1).full_path_hash, Animator::string_to_hash("Hands.Wave"));
    // A state asked for on a layer that lacks it changes nothing.
    animator->cross_fade("Jump", 0.0f, 1, 0.0f);
    EXPECT_TRUE(animator->current_state(1).is_name("Wave"));
    const auto traced = records("crossfade");
    ASSERT_EQ(traced.size(), 2u);
    EXPECT_EQ(traced[0]["state"], "Wave");
    EXPECT_EQ(traced[0]["layer"], 1);
    // The request for Jump on layer 1 does not fall back to layer 0, where Jump exists. It is
    // traced with a missing mark, so the failed request can still be seen.
    EXPECT_EQ(traced[1]["missing"], true);
}

TEST_F(AnimatorFixture, TriggerFiresItsTransitionOnceAndIsConsumed)
{
    animator->set_trigger("Death");
    // A pending trigger reads as true through get_bool() until a transition uses it up.
    EXPECT_TRUE(animator->get_bool("Death"));
    animator->advance(0.1f);
    EXPECT_TRUE(animator->current_state(0).is_name("Death"));
    EXPECT_FALSE(animator->get_bool("Death"));
    // The transition to Death has no duration, so the switch happens within this step. The 0.1 s
    // of the step is not credited to the new state, which starts at 0.
    EXPECT_FLOAT_EQ(animator->current_state(0).normalized_time, 0.0f);
    animator->advance(0.4f);
    animator->advance(0.4f);
    // Not entered again: its time kept running.
    EXPECT_NEAR(animator->current_state(0).normalized_time, 0.8f, 1e-5f);
}

TEST_F(AnimatorFixture, AnyStateTransitionDoesNotReenterItsOwnDestination)
{
    // AnimNum stays at 1, so the condition of the any-state transition holds at every step, unlike
    // a trigger that is used up.
    animator->set_integer("AnimNum", 1);
    animator->advance(0.1f);
    EXPECT_TRUE(animator->current_state(1).is_name("Wave"));
    animator->advance(1.0f);
    animator->advance(1.0f);
    // 2 s of the 4 s Wave gives 0.5. Entering Wave again at each step would keep putting its time
    // back to 0.
    EXPECT_NEAR(animator->current_state(1).normalized_time, 0.5f, 1e-5f);
}

TEST_F(AnimatorFixture, BoolTransitionsGoAndComeBack)
{
    animator->set_bool("Run", true);
    // The declared duration of 0.25 is a share of Idle's 2 s length, the same rule as for
    // cross_fade().
    animator->advance(0.1f);  // starts the 0.5 s transition
    EXPECT_TRUE(animator->is_in_transition(0));
    animator->advance(0.5f);
    EXPECT_TRUE(animator->current_state(0).is_name("Run"));
    // The way back has an if_not condition on the same parameter, so clearing Run is enough to
    // fire it. Without that, nothing would lead out of Run.
    animator->set_bool("Run", false);
    animator->advance(0.1f);  // zero duration: back at once
    EXPECT_TRUE(animator->current_state(0).is_name("Idle"));
}

// An animator whose transitions found nothing to fire does not test them again until something changes;
// each kind of change must bring the test back, however long the layers have been idle.
TEST_F(AnimatorFixture, EveryChangeAfterALongIdleIsSeenAtTheNextAdvance)
{
    // Each row makes one kind of change to an animator that has sat idle, and names the layer on
    // which the effect must appear.
    struct Case {
        const char* name;
        std::function<void(Animator&)> change;
        int layer;
        const char* state;  // the state the layer is in or going to after one advance
    };
    const Case cases[] = {
        {"bool", [](Animator& a) { a.set_bool("Run", true); }, 0, "Run"},
        {"trigger", [](Animator& a) { a.set_trigger("Death"); }, 0, "Death"},
        {"int", [](Animator& a) { a.set_integer("AnimNum", 1); }, 1, "Wave"},
        // Run's way back to Idle holds at once (Run is false): the new state's transitions are tested.
        {"cross-fade", [](Animator& a) { a.cross_fade("Run", 0.0f, 0, 0.0f); }, 0, "Idle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one animator. Setting a new controller starts the layers and parameters
        // over, so the Run flag set by the first row does not move the later ones out of Idle.
        animator->set_controller(parse(k_controller));
        // 50 steps of 0.02 s make 1 s in which no condition holds, enough for the animator to have
        // stopped testing its transitions.
        for (int i = 0; i < 50; ++i) animator->advance(0.02f);
        ASSERT_TRUE(animator->current_state(0).is_name("Idle"));
        c.change(*animator);
        animator->advance(0.02f);
        const platform::AnimatorStateInfo next = animator->next_state(c.layer);
        // The bool row starts a transition with a duration, so after one step its target is still
        // the next state. The other rows switch at once, and their target is already the current
        // state.
        const platform::AnimatorStateInfo now = animator->is_in_transition(c.layer) ? next : animator->current_state(c.layer);
        EXPECT_TRUE(now.is_name(c.state)) << now.name;
    }
}

// A transition on exit time alone fires when the time comes, with nothing else changing.
TEST(Animator, ExitTimeTransitionFiresWithNoParameterChange)
{
    TestWorld tw;
    tw.types.add<Animator>("Animator");
    auto a = tw.world->create_object("Character").add<Animator>();
    a->set_controller(parse(R"({"layers": [{"states": [
        {"name": "A", "length": 1.0, "transitions": [{"to": "B", "exit_time": 0.5}]},
        {"name": "B", "length": 1.0}]}]})"));
    for (int i = 0; i < 20; ++i) a->advance(0.02f);  // 0.4 of A
    EXPECT_TRUE(a->current_state(0).is_name("A"));
    // Six more steps bring A to about 0.52, just past the exit time. Stopping at 25 steps would
    // aim at exactly 0.5, where rounding in the summed float steps could decide the result.
    for (int i = 0; i < 6; ++i) a->advance(0.02f);
    EXPECT_TRUE(a->current_state(0).is_name("B"));
}

TEST_F(AnimatorFixture, RootMotionMovesTheObjectOnlyWhileSwitchedOnAndInsideTheClip)
{
    animator->cross_fade("Death", 0.0f, 0, 0.0f);
    animator->advance(0.5f);
    // Root motion is off by default, so the first half of the clip leaves the object in place, and
    // that half is not made up for once the flag is switched on.
    EXPECT_FLOAT_EQ(animator->object().position().z, 0.0f);
    animator->apply_root_motion = true;
    animator->advance(0.25f);
    // Death lasts 1 s with a root motion of -2 along z, so a quarter of a second moves the object
    // by -0.5.
    EXPECT_NEAR(animator->object().position().z, -0.5f, 1e-5f);
    animator->advance(1.0f);  // only 0.25 s of the clip were left
    // Death does not loop: of the 1 s step only the last 0.25 s of the clip counts, adding another
    // -0.5. Time past the end moves nothing, though the state's time goes on growing.
    EXPECT_NEAR(animator->object().position().z, -1.0f, 1e-5f);
}

TEST_F(AnimatorFixture, PerFrameCallAdvancesByTheFrameTime)
{
    // advance() is not called here; the world's frames must drive the animator. Half a second of
    // Idle's 2 s is 0.25, with a looser tolerance than elsewhere because 30 small steps add up
    // their rounding.
    tw.frames(30, 1.0 / 60.0);  // half a second of a 2 s clip
    EXPECT_NEAR(animator->current_state(0).normalized_time, 0.25f, 1e-4f);
}

// ------------------------------------------------------------------------------------------- variants

TEST(Animator, VariantsFollowTheirParameterByNumberOrThreshold)
{
    TestWorld tw;
    tw.types.add<Animator>("Animator");
    Ref<Animator> a = tw.world->create_object("A").add<Animator>();
    a->set_controller(parse(R"({
      "parameters": [{"name": "animationNumber", "type": "float", "default": 1}, {"name": "speed", "type": "float"}],
      "layers": [{"states": [
        {"name": "Jumps", "variant_parameter": "animationNumber",
         "variants": [{"pose": "a", "length": 1}, {"pose": "b", "length": 4}, {"pose": "c", "length": 2}]},
        {"name": "Movement", "loop": true, "variant_parameter": "speed", "variant_thresholds": [0.1, 4],
         "variants": [{"pose": "idle"}, {"pose": "walk"}, {"pose": "run"}]}]}]})"));
    struct Case {
        float number;
        const char* pose;
        float length;
    };
    // Without thresholds the parameter is a variant number counted from 1: 2 picks the second,
    // "b". Numbers outside the range go to the nearest end, so 7 gives the last variant and 0 the
    // first. The state's length follows the chosen variant as well.
    for (const Case& c : {Case{1, "a", 1}, Case{2, "b", 4}, Case{3, "c", 2}, Case{7, "c", 2}, Case{0, "a", 1}}) {
        a->set_float("animationNumber", c.number);
        // Read without an advance() in between, so the variant has to follow the parameter's value
        // at the moment of the call.
        EXPECT_EQ(a->pose(0).from.pose, c.pose) << c.number;
        EXPECT_FLOAT_EQ(a->current_state(0).length, c.length) << c.number;
    }
    a->cross_fade("Movement", 0.0f, -1, 0.0f);
    // Two thresholds separate three variants, and a value equal to a threshold belongs to the
    // upper side: 0.1 is already "walk". 3.9 is still below 4, while 6 is past it and gives "run".
    for (const auto& [speed, pose] : {std::pair{0.0f, "idle"}, {0.1f, "walk"}, {3.9f, "walk"}, {6.0f, "run"}}) {
        a->set_float("speed", speed);
        EXPECT_EQ(a->pose(0).from.pose, pose) << speed;
    }
}

// ------------------------------------------------------------------------------------------- loading

TEST(AnimatorController, BrokenFilesNameTheFileAndTheJsonPath)
{
    // message may be just the beginning of the real text, as it is searched for within the joined
    // errors.
    struct Case {
        const char* json;
        const char* message;
    };
    // Each row breaks a single rule and expects the JSON path of the offending place, with array
    // positions counted from 0. For the state declared twice, that is the second declaration,
    // /layers/0/states/1/name, not the first. For an unknown target, it is the "to" key rather
    // than the whole transition.
    const Case cases[] = {
        {R"({"layers": []})", "animators/bad.json: /layers: expected a non-empty array of layers"},
        {R"({"parameters": [{"name": "x", "type": "double"}], "layers": [{"states": [{"name": "A"}]}]})",
         "animators/bad.json: /parameters/0/type: unknown parameter type \"double\""},
        {R"({"layers": [{"states": [{"name": "A", "length": 0}]}]})",
         "animators/bad.json: /layers/0/states/0/length: expected a number above 0"},
        {R"({"layers": [{"states": [{"name": "A", "transitions": [{"to": "B", "exit_time": 1}]}]}]})",
         "animators/bad.json: /layers/0/states/0/transitions/0/to: no state \"B\" in this layer"},
        {R"({"parameters": [{"name": "n", "type": "float"}], "layers": [{"states": [{"name": "A"}],
            "any_state_transitions": [{"to": "A", "conditions": [{"parameter": "n", "mode": "equals", "threshold": 1}]}]}]})",
         "animators/bad.json: /layers/0/any_state_transitions/0/conditions/0/mode: mode \"equals\" does not apply"},
        {R"({"layers": [{"states": [{"name": "A", "transitions": [{"to": "A"}]}]}]})",
         "animators/bad.json: /layers/0/states/0/transitions/0: a transition needs conditions or an exit time"},
        {R"({"layers": [{"states": [{"name": "A", "colour": 1}]}]})",
         "animators/bad.json: /layers/0/states/0/colour: unknown key \"colour\""},
        {R"({"layers": [{"states": [{"name": "A"}, {"name": "A"}]}]})",
         "animators/bad.json: /layers/0/states/1/name: state \"A\" is declared twice"},
    };
    for (const Case& c : cases) {
        LoadErrors errors;
        auto controller = platform::parse_animator_controller(nlohmann::json::parse(c.json), "animators/bad.json", errors);
        // A file with errors must yield no controller at all, so that a half-read one cannot be
        // put to use.
        EXPECT_EQ(controller, nullptr) << c.json;
        // Fatal, because the text searched below is built from these errors.
        ASSERT_FALSE(errors.empty()) << c.json;
        EXPECT_NE(errors.joined().find(c.message), std::string::npos) << errors.joined();
    }
}

}  // namespace
