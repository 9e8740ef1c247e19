/*
 * Counts arrivals at one named point and kills the process when the requested arrival is reached.
 * The target is parsed from the environment on the first call and kept in a function-local static,
 * so later changes to the variable have no effect. Each call then compares its name and detail
 * with that target.
 */
#include "platform/crash_point.h"

#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <string>

namespace platform {

namespace {

struct CrashTarget {
    bool active = false;
    std::string point;  // "name" or "name:detail"
    long long at = 1;   // which arrival at the point kills
    long long arrivals = 0;
};

// The target named in the environment, read once.
CrashTarget& crash_target() {
    static CrashTarget target = [] {
        CrashTarget t;
        const char* value = std::getenv("SEALCAST_CRASH_AT");
        if (value == nullptr || *value == '\0') return t;
        t.active = true;
        t.point = value;
        const auto at = t.point.rfind('@');
        if (at != std::string::npos) {
            long long n = 0;
            const char* begin = t.point.data() + at + 1;
            const char* end = t.point.data() + t.point.size();
            const auto [ptr, error] = std::from_chars(begin, end, n);
            // "save@3" gives point "save" and at 3. A suffix that is not wholly a positive number,
            // as in "save@0" or "save@x", stays part of the point's name.
            if (error == std::errc() && ptr == end && n > 0) {
                t.at = n;
                t.point.resize(at);
            }
        }
        return t;
    }();
    return target;
}

}  // namespace

void crash_point(std::string_view name, std::string_view detail) {
    CrashTarget& target = crash_target();
    if (!target.active) return;
    const std::string_view point = target.point;
    const bool match = detail.empty() ? point == name
                                      : point.size() == name.size() + 1 + detail.size() &&
                                            point.substr(0, name.size()) == name && point[name.size()] == ':' &&
                                            point.substr(name.size() + 1) == detail;
    // Arrivals are counted only on a match, because || stops before the increment. With at 3 the
    // first two matches return and the third kills.
    if (!match || ++target.arrivals < target.at) return;
    ::kill(::getpid(), SIGKILL);
    ::_exit(137);  // not reached
}

}  // namespace platform
