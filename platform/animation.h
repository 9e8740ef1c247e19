#pragma once
// Animation state machines: controller assets read from JSON files under assets/animators/, and the
// Animator component that runs one controller on its object.
//
// Sections:
//   Controller   AnimatorController: parameters, layers, states and transitions (a shared, read-only asset)
//   Animator     the component: parameter values, the current state of each layer, cross-fades, poses
//   Loading      the asset loader that the engine registers on Assets
//
// Timing. An animator advances in its own per-frame call (`update`, frame order step 4, in component
// order), by the frame time times `speed`. In each advance every layer, in turn:
//   1. adds the time to its current state (and, during a transition, to the state it goes to), and ends
//      the transition once its duration has passed;
//   2. when not in a transition, tests the any-state transitions and then those of the current state, in
//      file order; the first whose conditions hold starts (and consumes the triggers it tests);
//   3. moves the object by the state's root velocity while root motion is on.
// Parameter writes are read back at once and seen by the transitions at the next advance. A cross-fade
// takes effect at the call: with a zero duration the layer is in the new state at once; otherwise the
// layer is in a transition from the state it leaves (still its current state) to the new one.
// Normalised time is the state's elapsed time over its clip length and keeps growing past 1, for
// looping and non-looping states alike; a new state starts at its start offset (0 by default).
//
// Poses. A state (or each of its variants) may name a simple procedural pose that the window runner
// draws ("bob", "walk", "run", "lean", "fall", "raise_hands_3" ...); headless runs only read the names.
//
// Controller file:
//   { "parameters": [ {"name": "AnimNum", "type": "int", "default": 0}, ... ],      // float|int|bool|trigger
//     "layers": [ { "name": "Base Layer", "weight": 1, "default_state": "Idle",
//       "states": [ { "name": "Idle", "length": 1.0, "loop": true, "speed": 1, "pose": "bob",
//                     "root_motion": [0, 0, -1],                                      // units/s, own axes
//                     "variants": [ {"pose": "bob", "length": 2} ], "variant_parameter": "animationNumber",
//                     "variant_thresholds": [0.1, 4],
//                     "transitions": [ <transition>, ... ] } ],
//       "any_state_transitions": [ <transition>, ... ] } ] }
//   <transition>: { "to": "Run", "duration": 0.1, "offset": 0, "exit_time": 0.9,
//                   "can_transition_to_self": false,
//                   "conditions": [ {"parameter": "Run", "mode": "if"} ,
//                                   {"parameter": "AnimNum", "mode": "equals", "threshold": 3} ] }
//   Condition modes: "if" (bool true or trigger set), "if_not" (bool false), "greater" and "less" (int
//   or float), "equals" and "not_equal" (int). "duration" is a fraction of the leaving state's length.

#include "platform/assets.h"
#include "platform/math.h"
#include "platform/scene.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// ------------------------------------------------------------------------------------------ Controller

enum class AnimatorParameterType { float_value, int_value, bool_value, trigger };

struct AnimatorParameter {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::float_value;
    float default_float = 0.0f;
    int default_int = 0;
    bool default_bool = false;
};

enum class AnimatorConditionMode { if_true, if_false, greater, less, equals, not_equal };

struct AnimatorCondition {
    int parameter = 0;  // index into the controller's parameters
    AnimatorConditionMode mode = AnimatorConditionMode::if_true;
    float threshold = 0.0f;
};

struct AnimatorTransition {
    int destination = 0;                 // state index in the same layer
    float duration = 0.0f;               // fraction of the leaving state's clip length
    float offset = 0.0f;                 // normalised start time of the destination
    bool has_exit_time = false;
    float exit_time = 0.0f;              // normalised time of the leaving state from which it may fire
    bool can_transition_to_self = false;  // any-state transitions only: may re-enter the current state
    std::vector<AnimatorCondition> conditions;
};

// One clip of a state that picks its clip from a parameter.
struct AnimatorVariant {
    std::string pose;
    float length = 1.0f;
};

struct AnimatorState {
    std::string name;
    std::string full_path;  // "Base Layer.Jump"
    int name_hash = 0;
    int full_path_hash = 0;
    float length = 1.0f;    // clip length in seconds
    bool loop = false;
    float speed = 1.0f;
    std::string pose;       // procedural pose drawn by the window runner ("bob", "lean" ...), may be empty
    Vec3 root_velocity{0.0f};
    std::vector<AnimatorVariant> variants;
    int variant_parameter = -1;          // parameter index choosing the variant, -1 for none
    std::vector<float> variant_thresholds;
    std::vector<AnimatorTransition> transitions;
};

struct AnimatorLayer {
    std::string name;
    float weight = 1.0f;
    int default_state = 0;
    std::vector<AnimatorState> states;
    std::vector<AnimatorTransition> any_state_transitions;
};

// An animator controller asset: shared by every animator that uses it, never changed after loading.
struct AnimatorController {
    std::string path;  // asset path it was read from
    std::vector<AnimatorParameter> parameters;
    std::vector<AnimatorLayer> layers;

    // Index of the parameter of that name, or -1.
    int find_parameter(std::string_view name) const;
    // Index of the state of that name in a layer, or -1.
    int find_state(int layer, std::string_view name) const;
    // Index of the state in a layer whose full-path hash or name hash is `hash`, or -1.
    int find_state(int layer, int hash) const;
};

// --------------------------------------------------------------------------------------------- Animator

// What a layer is playing: the state's hashes, name, clip length and normalised time.
struct AnimatorStateInfo {
    int full_path_hash = 0;
    int short_name_hash = 0;
    float normalized_time = 0.0f;
    float length = 0.0f;
    bool loop = false;
    std::string_view name;  // empty without a controller

    // True when `n` is the state's name or its full path ("Jump" or "Base Layer.Jump").
    bool is_name(std::string_view n) const;
};

// One procedural pose with its phase in the clip (0..1; looping clips wrap, others stop at 1).
struct AnimatorPoseSample {
    std::string_view pose;
    float phase = 0.0f;
};

// What the window runner draws for a layer: the current pose, blended toward `to` by `blend` during a
// transition (blend 0 otherwise), and the layer's weight.
struct AnimatorPose {
    AnimatorPoseSample from;
    AnimatorPoseSample to;
    float blend = 0.0f;
    float weight = 1.0f;
};

// Runs an animator controller on its object. Without a controller every call does nothing and reads
// give zero, false or an empty state.
class Animator : public Component {
public:
    // Normalised start time meaning "keep": a state already playing goes on from where it is.
    static constexpr float k_keep_time = -std::numeric_limits<float>::infinity();

    // Scene fields: "controller" (asset path), "apply_root_motion", "speed".
    static void describe(TypeBuilder<Animator>& t);

    // The root-motion switch: while on, states with a root velocity move the animator's object.
    bool apply_root_motion = false;
    // Playback speed of every layer.
    float speed = 1.0f;

    // Stable 32-bit hash of a state name or full path ("Base Layer.Jump"), as used by cross_fade.
    static int string_to_hash(std::string_view text);

    // Replaces the controller; parameters take their defaults and every layer enters its default state.
    void set_controller(AssetRef<AnimatorController> controller);
    // The controller in use, or null.
    const AssetRef<AnimatorController>& controller() const { return controller_; }
    // True when a controller is assigned.
    bool has_controller() const { return controller_ != nullptr; }

    // Parameter writes. An unknown name or a parameter of another type is ignored. Writes that change
    // the value are traced ("animator_param"); every set_trigger is.
    void set_float(std::string_view name, float value);
    void set_integer(std::string_view name, int value);
    void set_bool(std::string_view name, bool value);
    // Sets a trigger; it stays set until a transition that tests it fires, or reset_trigger.
    void set_trigger(std::string_view name);
    void reset_trigger(std::string_view name);
    // Parameter reads; 0 or false for an unknown name or another type.
    float get_float(std::string_view name) const;
    int get_integer(std::string_view name) const;
    bool get_bool(std::string_view name) const;

    // Goes to a state by name or by hash (full-path or name hash) over `normalized_duration` times the
    // leaving state's clip length; `layer` -1 takes the first layer that has the state. The new state
    // starts at `normalized_time`; k_keep_time leaves a state that is already playing (or being entered)
    // alone and starts any other from 0. An unknown state changes nothing. Traced ("crossfade").
    void cross_fade(std::string_view state, float normalized_duration, int layer = -1,
                    float normalized_time = k_keep_time);
    void cross_fade(int state_hash, float normalized_duration, int layer = -1, float normalized_time = k_keep_time);

    // Number of layers of the controller (0 without one).
    int layer_count() const { return static_cast<int>(layers_.size()); }
    // The current state of a layer; during a transition, the state being left.
    AnimatorStateInfo current_state(int layer) const;
    // The state a layer is going to during a transition; empty otherwise.
    AnimatorStateInfo next_state(int layer) const;
    // True while the layer is in a transition.
    bool is_in_transition(int layer) const;
    // The poses a layer shows now.
    AnimatorPose pose(int layer) const;

    // Advances every layer by `dt` seconds of game time (times `speed`). The per-frame call does this
    // with the frame time; tests call it directly.
    void advance(float dt);

    // Parameters take their defaults and layers their default states.
    void awake() override;
    // Advances by the frame time.
    void update() override;

private:
    struct Value {
        float number = 0.0f;  // float parameters
        int integer = 0;      // int parameters
        bool flag = false;    // bool and trigger parameters
    };
    struct LayerState {
        int state = 0;
        float time = 0.0f;  // normalised
        int next = -1;      // state being entered during a transition, -1 for none
        float next_time = 0.0f;
        float elapsed = 0.0f;   // seconds into the transition
        float duration = 0.0f;  // seconds of the transition
        // The value of `changes_` when the layer's transitions were last tested and none could fire, none
        // waiting on an exit time; they need no test again until a parameter or a state changes.
        uint64_t settled_at = 0;
    };

    void reset_runtime();
    int parameter_index(std::string_view name, AnimatorParameterType type) const;
    void trace_param(std::string_view name, const char* type, const nlohmann::ordered_json& value) const;
    void trace_ignored(std::string_view name, const char* type) const;
    void go_to(int layer, int state, float normalized_duration, float normalized_time);
    void advance_layer(int layer, float dt);
    bool conditions_hold(const AnimatorTransition& t, const LayerState& ls, int layer) const;
    void consume_triggers(const AnimatorTransition& t);
    void start_transition(int layer, const AnimatorTransition& t);
    const AnimatorState& state_of(int layer, int state) const;
    float clip_length(const AnimatorState& s) const;
    int variant_index(const AnimatorState& s) const;
    AnimatorStateInfo info(int layer, int state, float time) const;
    AnimatorPoseSample sample(int layer, int state, float time) const;

    // A parameter or a state was changed from outside the transitions' own test.
    void changed() { ++changes_; }

    AssetRef<AnimatorController> controller_;
    std::vector<Value> values_;
    std::vector<LayerState> layers_;
    uint64_t changes_ = 1;  // counts changes; a layer's settled_at of 0 never matches
};

// ---------------------------------------------------------------------------------------------- Loading

// Builds a controller from its JSON; errors name `asset_path` and the JSON path. Null when any error.
std::shared_ptr<const AnimatorController> parse_animator_controller(const nlohmann::json& json,
                                                                    const std::string& asset_path,
                                                                    LoadErrors& errors);
// The asset loader: reads and parses a controller file.
std::shared_ptr<const void> load_animator_controller(const std::filesystem::path& file, const std::string& asset_path,
                                                     LoadErrors& errors);
// Registers the animator controller asset kind (folder "animators").
void register_animation_asset_kinds(Assets& assets);

}  // namespace platform
