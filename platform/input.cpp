/*
 * Turns fed key, pointer and script changes into state that game code polls during a frame. Each
 * change goes through one routine that updates the held flags and marks presses and releases;
 * starting a frame copies the held flags to last frame's and clears the marks. Named buttons
 * combine several of these sources, and a pointer claim hides the pointer from them. Axes are
 * worked out on each read, one smoothing step from the value settled at the frame's start, so
 * repeated reads do not advance them.
 */
#include "platform/input.h"

#include <cmath>

namespace platform {

namespace {

constexpr std::array<std::string_view, 2> k_axis_names = {"Horizontal", "Vertical"};
constexpr std::array<std::string_view, 2> k_button_names = {"Jump", "Fire1"};
// Positions in k_button_names; the two must stay in step.
constexpr int k_jump = 0;
constexpr int k_fire1 = 1;

// Keys that push each axis toward +1 and toward -1; either key of a pair counts.
struct AxisKeys {
    Key positive;
    Key positive_alt;
    Key negative;
    Key negative_alt;
};
// Rows follow the order of k_axis_names, since one axis index serves both tables.
constexpr std::array<AxisKeys, 2> k_axis_keys = {{
    {Key::d, Key::right_arrow, Key::a, Key::left_arrow},
    {Key::w, Key::up_arrow, Key::s, Key::down_arrow},
}};

int key_index(Key key)
{
    return static_cast<int>(key);
}

float move_toward(float current, float target, float max_delta)
{
    // Landing on the target when it is within reach prevents overshoot.
    if (std::fabs(target - current) <= max_delta) return target;
    return current + (target > current ? max_delta : -max_delta);
}

// One frame of smoothing from `value` toward `raw`.
float smooth_step(float value, float raw, float dt)
{
    if (raw == 0.0f) return move_toward(value, 0.0f, Input::k_axis_gravity * dt);
    // Reversal snaps to 0 first, then ramps toward the new side in the same frame.
    if (value != 0.0f && (value > 0.0f) != (raw > 0.0f)) value = 0.0f;
    // With dt 0.1 the step is 0.3: from 0 toward 1 the value goes 0.3, 0.6, 0.9, 1. A reversal
    // from 0.6 to raw -1 gives -0.3 at once.
    return move_toward(value, raw, Input::k_axis_sensitivity * dt);
}

}  // namespace

bool Input::get_mouse_button(int button) const
{
    return button == 0 && !claimed_ && now_[k_pointer_source];
}

bool Input::get_mouse_button_down(int button) const
{
    return button == 0 && !claimed_ && pressed_[k_pointer_source];
}

bool Input::get_mouse_button_up(int button) const
{
    // The claim outlasts the release until the next begin_frame, so a claimed press hides its
    // release too.
    return button == 0 && !claimed_ && released_[k_pointer_source];
}

void Input::claim_pointer()
{
    // Testing the press mark as well catches a click that was already released within this frame.
    if (now_[k_pointer_source] || pressed_[k_pointer_source]) claimed_ = true;
}

bool Input::get_key(Key key) const
{
    const int i = key_index(key);
    return i >= 0 && i < k_key_count && now_[i];
}

bool Input::get_key_down(Key key) const
{
    const int i = key_index(key);
    return i >= 0 && i < k_key_count && pressed_[i];
}

float Input::get_axis(std::string_view name) const
{
    const int axis = axis_index(name);
    return axis < 0 ? 0.0f : smoothed_axis(axis);
}

float Input::get_axis_raw(std::string_view name) const
{
    const int axis = axis_index(name);
    return axis < 0 ? 0.0f : raw_axis(axis);
}

bool Input::get_button(std::string_view name) const
{
    const int button = button_index(name);
    return button >= 0 && button_held(now_, button);
}

bool Input::get_button_down(std::string_view name) const
{
    const int button = button_index(name);
    // A button already held last frame gives no new press when a second source joins in, such as
    // the script while space is down.
    if (button < 0 || button_held(last_, button)) return false;
    return button_held(now_, button) || button_pressed_this_frame(button);
}

bool Input::get_button_up(std::string_view name) const
{
    const int button = button_index(name);
    // While another source still holds the button, letting go of one is no release.
    if (button < 0 || button_held(now_, button)) return false;
    return button_held(last_, button) || button_pressed_this_frame(button);
}

float Input::joystick_axis(std::string_view name) const
{
    if (name == k_axis_names[0]) return joystick_horizontal_;
    if (name == k_axis_names[1]) return joystick_vertical_;
    return 0.0f;
}

void Input::begin_frame(float dt)
{
    // The value read during the frame that ends is the one the next frame smooths from.
    for (int axis = 0; axis < k_axis_count; ++axis) settled_axes_[axis] = smoothed_axis(axis);
    // Set only after the axes have settled, which needs the ended frame's dt. A negative dt
    // becomes 0, so smoothing stands still.
    frame_dt_ = dt > 0.0f ? dt : 0.0f;
    last_ = now_;
    pressed_ = {};
    released_ = {};
    // A claim lasts from its press through the frame of its release.
    if (!now_[k_pointer_source]) claimed_ = false;
}

void Input::set_key(Key key, bool down)
{
    const int i = key_index(key);
    // The bound matters: Key::count has the same index as the pointer source.
    if (i >= 0 && i < k_key_count) set_source(i, down);
}

bool Input::set_axis_raw(std::string_view name, float value)
{
    const int axis = axis_index(name);
    if (axis < 0) return false;
    // Stored without clamping, so an axis can exceed 1 in magnitude.
    script_axes_[axis] = value;
    return true;
}

bool Input::set_button(std::string_view name, bool down)
{
    const int button = button_index(name);
    if (button < 0) return false;
    set_source(k_script_button_source + button, down);
    return true;
}

void Input::set_joystick(float horizontal, float vertical)
{
    joystick_horizontal_ = horizontal;
    joystick_vertical_ = vertical;
}

int Input::axis_index(std::string_view name) const
{
    for (int i = 0; i < k_axis_count; ++i)
        if (k_axis_names[i] == name) return i;
    return -1;
}

int Input::button_index(std::string_view name) const
{
    for (int i = 0; i < k_button_count; ++i)
        if (k_button_names[i] == name) return i;
    return -1;
}

float Input::raw_axis(int axis) const
{
    const AxisKeys& keys = k_axis_keys[axis];
    const bool positive = now_[key_index(keys.positive)] || now_[key_index(keys.positive_alt)];
    const bool negative = now_[key_index(keys.negative)] || now_[key_index(keys.negative_alt)];
    // Opposite keys cancel to 0, which lets a script value through.
    const float from_keys = (positive ? 1.0f : 0.0f) - (negative ? 1.0f : 0.0f);
    float from_script = script_axes_[axis];
    if (std::fabs(from_script) < k_axis_dead_zone) from_script = 0.0f;
    // Two sources of one axis: the one pushed further wins.
    return std::fabs(from_script) > std::fabs(from_keys) ? from_script : from_keys;
}

float Input::smoothed_axis(int axis) const
{
    return smooth_step(settled_axes_[axis], raw_axis(axis), frame_dt_);
}

void Input::set_source(int source, bool down)
{
    // Marks are set by comparing with the old held flag, so it is overwritten last. Feeding the
    // same state twice marks nothing, and a later release leaves the press mark standing.
    if (down && !now_[source]) pressed_[source] = true;
    if (!down && now_[source]) released_[source] = true;
    now_[source] = down;
}

bool Input::button_pressed_this_frame(int button) const
{
    if (pressed_[k_script_button_source + button]) return true;
    if (button == k_jump) return pressed_[key_index(Key::space)];
    if (button == k_fire1) return pressed_[key_index(Key::left_control)] || (!claimed_ && pressed_[k_pointer_source]);
    return false;
}

// Works on this frame's or last frame's flags, but applies the present claim to both.
bool Input::button_held(const State& state, int button) const
{
    if (state[k_script_button_source + button]) return true;
    if (button == k_jump) return state[key_index(Key::space)];
    if (button == k_fire1) return state[key_index(Key::left_control)] || (!claimed_ && state[k_pointer_source]);
    return false;
}

}  // namespace platform
