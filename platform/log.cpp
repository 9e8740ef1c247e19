/*
 * Sends messages to stderr, the kept lines and an observer, and gathers debug segments separately.
 */
#include "platform/log.h"

#include <cstdio>

namespace platform {

Log::Log()
{
    debug_lines_.reserve(k_debug_line_capacity);
}

void Log::info(std::string_view message)
{
    if (echo_) {
        std::fwrite(message.data(), 1, message.size(), stderr);
        std::fputc('\n', stderr);
    }
    lines_.emplace_back(message);
    // Runs last, so the observer finds the message already in lines().
    if (on_line) on_line(message);
}

void Log::draw_line(Vec3 from, Vec3 to, Color color)
{
    debug_lines_.push_back({from, to, color});
}

}  // namespace platform
