#pragma once
// Player input as game code reads it: the pointer (mouse or first touch), keyboard keys, named axes and
// buttons, and the on-screen joystick. This frame's and last frame's state are kept side by side, so
// "went down" and "released" hold for exactly the frame of the change.
//
// The frame loop calls begin_frame(dt) first, then feeds the frame's events (window or input script);
// game code reads afterwards. Reads see everything fed so far in the frame. A press and a release fed
// in the same frame report both "went down" and "released" in that frame, so a quick click is not lost.

#include "platform/math.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace platform {

// The keys the game reads.
enum class Key : uint8_t {
    w,
    a,
    s,
    d,
    up_arrow,
    down_arrow,
    left_arrow,
    right_arrow,
    space,
    left_control,
    escape,
    return_key,
    count,
};

class Input {
public:
    // Keyboard axis smoothing: units per second toward the raw value, units per second back to 0 when
    // the raw value is 0, and raw magnitudes below the dead zone count as 0.
    static constexpr float k_axis_sensitivity = 3.0f;
    static constexpr float k_axis_gravity = 3.0f;
    static constexpr float k_axis_dead_zone = 0.001f;

    // ------------------------------------------------------------------------------------ reading

    // True while pointer button `button` is held (only button 0, the mouse's primary or the first touch).
    bool get_mouse_button(int button) const;
    // True in the frame in which pointer button `button` went down.
    bool get_mouse_button_down(int button) const;
    // True in the frame in which pointer button `button` was released.
    bool get_mouse_button_up(int button) const;
    // Pointer position in screen pixels from the top-left corner.
    Vec2 mouse_position() const { return pointer_position_; }

    // The pointer as it is, claimed or not: for the overlays that decide claims (the GUI).
    bool pointer_held_raw() const { return now_[k_pointer_source]; }
    bool pointer_down_raw() const { return pressed_[k_pointer_source]; }
    bool pointer_up_raw() const { return released_[k_pointer_source]; }
    // Claims the current press for an overlay: until it is released, the pointer reads above (and
    // "Fire1" from the pointer) report nothing, so a press on a GUI control does not reach the game.
    void claim_pointer();
    bool pointer_claimed() const { return claimed_; }

    // True while the key is held.
    bool get_key(Key key) const;
    // True in the frame in which the key went down.
    bool get_key_down(Key key) const;

    // Smoothed value of a named axis ("Horizontal", "Vertical"), -1..1; 0 for an unknown name.
    float get_axis(std::string_view name) const;
    // Raw value of a named axis: keys give -1, 0 or 1; a script-set value counts when it is larger.
    float get_axis_raw(std::string_view name) const;
    // True while the named button ("Jump", "Fire1") is held; false for an unknown name.
    bool get_button(std::string_view name) const;
    // True in the frame in which the named button went down.
    bool get_button_down(std::string_view name) const;
    // True in the frame in which the named button was released.
    bool get_button_up(std::string_view name) const;

    // The on-screen joystick's axis "Horizontal" or "Vertical", -1..1; 0 for another name.
    float joystick_axis(std::string_view name) const;

    // ------------------------------------------------------------------------------------ feeding

    // Starts a frame of `dt` seconds: this frame's state becomes last frame's and the smoothed axes
    // settle at the values they had at the end of the previous frame.
    void begin_frame(float dt);
    // Moves the pointer (screen pixels from the top-left).
    void set_pointer_position(Vec2 position) { pointer_position_ = position; }
    // Presses or releases pointer button 0.
    void set_pointer_down(bool down) { set_source(k_pointer_source, down); }
    // Presses or releases a key.
    void set_key(Key key, bool down);
    // Sets the script's raw value of a named axis (held until set again); false for an unknown axis.
    bool set_axis_raw(std::string_view name, float value);
    // Presses or releases a named button from the script; false for an unknown button.
    bool set_button(std::string_view name, bool down);
    // Sets the on-screen joystick's axes (0, 0 when it is let go).
    void set_joystick(float horizontal, float vertical);

private:
    static constexpr int k_axis_count = 2;
    static constexpr int k_button_count = 2;
    static constexpr int k_key_count = static_cast<int>(Key::count);

    // Everything whose presses are reported: the keys, then pointer button 0, then the script's buttons.
    static constexpr int k_pointer_source = k_key_count;
    static constexpr int k_script_button_source = k_key_count + 1;
    static constexpr int k_source_count = k_script_button_source + k_button_count;
    using State = std::array<bool, k_source_count>;

    int axis_index(std::string_view name) const;
    int button_index(std::string_view name) const;
    float raw_axis(int axis) const;
    float smoothed_axis(int axis) const;
    void set_source(int source, bool down);
    bool button_pressed_this_frame(int button) const;
    bool button_held(const State& state, int button) const;

    State now_{};      // held now
    State last_{};     // held at the end of last frame
    State pressed_{};  // went down at least once this frame
    State released_{}; // went up at least once this frame
    Vec2 pointer_position_{0.0f, 0.0f};
    bool claimed_ = false;  // the current press belongs to an overlay
    std::array<float, k_axis_count> script_axes_{};
    // Smoothed value of each axis at the end of the previous frame; this frame's is one step from it.
    std::array<float, k_axis_count> settled_axes_{};
    float frame_dt_ = 0.0f;
    float joystick_horizontal_ = 0.0f;
    float joystick_vertical_ = 0.0f;
};

}  // namespace platform
