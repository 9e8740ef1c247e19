#pragma once
// The engine's log: message lines of the run (to stderr, to an observer such as the trace, and kept
// for tests) and the debug lines drawn in the current frame.

#include "platform/math.h"

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A line segment in world space drawn for debugging during one frame.
struct DebugLine {
    Vec3 from;
    Vec3 to;
    Color color;
};

class Log {
public:
    // Debug lines a frame can hold before the list has to grow.
    static constexpr size_t k_debug_line_capacity = 4096;

    Log();

    // Writes a message line: to stderr unless silenced, to `on_line`, and to the kept lines.
    void info(std::string_view message);
    // Turns the copy of each line on stderr on or off (on by default).
    void set_echo(bool echo) { echo_ = echo; }
    // True when lines are copied to stderr.
    bool echo() const { return echo_; }
    // Every line written so far in the run, in order.
    const std::vector<std::string>& lines() const { return lines_; }

    // Adds a line segment to this frame's debug draw list.
    void draw_line(Vec3 from, Vec3 to, Color color);
    // The debug lines drawn since the frame began.
    std::span<const DebugLine> debug_lines() const { return debug_lines_; }
    // Empties the debug draw list, keeping its storage (the frame loop calls it at frame start).
    void clear_debug_lines() { debug_lines_.clear(); }

    // Called with each line written (the trace listens here); may be empty.
    std::function<void(std::string_view)> on_line;

private:
    std::vector<std::string> lines_;
    std::vector<DebugLine> debug_lines_;
    bool echo_ = true;
};

}  // namespace platform
