#pragma once
// Scripted input: a text file of timed events that drives a run instead of a player.
//
// One event a line, `TIME VERB ARGS`, TIME in game seconds (non-negative, never going back); `#` starts
// a comment, also after an event; blank lines are ignored. Verbs:
//   move X Y          pointer to screen pixels from the top-left
//   press / release   pointer button 0
//   tap X Y           move there and press; the runner releases one frame later
//   stick H V         on-screen joystick axes, each -1..1 (`stick 0 0` lets go)
//   axis NAME VALUE   raw value of a named axis
//   button NAME down|up
//   click OBJECT      press and release the UI button on the named object (the rest of the line)
//   screen W H        screen size in pixels, positive integers
//   quit              end the run

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct ScriptEvent {
    enum class Verb { move, press, release, tap, stick, axis, button, click, screen, quit };

    double time = 0.0;     // game seconds at which the event falls due
    Verb verb = Verb::quit;
    float x = 0.0f;        // move/tap: X; stick: H; axis: VALUE; screen: W
    float y = 0.0f;        // move/tap: Y; stick: V; screen: H
    std::string name;      // axis, button: NAME; click: OBJECT
    bool down = false;     // button: down (true) or up
    int line = 0;          // line in the script, from 1
};

class InputScript {
public:
    // An event falls due once the game time is within this much of its time, so that "1.0" is due
    // at the end of fifty frames of 0.02 s although their float sum stays a hair below 1.
    static constexpr double k_time_tolerance = 1e-6;
    // The largest script file read; a larger one (or an endless device) is bad input.
    static constexpr size_t k_max_script_bytes = size_t(16) << 20;

    // Reads and parses a script file; throws BadInput "FILE:LINE: what is wrong" or "FILE: ..." if unreadable.
    static InputScript parse_file(const std::filesystem::path& path);
    // Parses script text; `source_name` names it in error messages.
    static InputScript parse_text(std::string_view text, std::string_view source_name);

    // The events due at game time `time` not taken before, in script order (a view into the script).
    std::span<const ScriptEvent> take_due(double time);
    // All events of the script in order.
    std::span<const ScriptEvent> events() const { return events_; }
    // True once every event has been taken.
    bool finished() const { return next_ == events_.size(); }
    // The name the script was parsed under (its path for a file).
    const std::string& source_name() const { return source_name_; }
    // Starts taking from the first event again.
    void rewind() { next_ = 0; }

private:
    std::string source_name_;
    std::vector<ScriptEvent> events_;
    size_t next_ = 0;
};

}  // namespace platform
