#pragma once
// Named points where a test can have the process killed, to reach the moments between two writes of
// the save deterministically. The environment variable SEALCAST_CRASH_AT names one point ("NAME") or
// the Nth time a point is reached ("NAME@N"); the process then kills itself with SIGKILL, as kill -9
// would, leaving open files and the database exactly as they are at that moment. Unset, a point costs
// one test of a cached flag.

#include <string_view>

namespace platform {

// Kills the process when SEALCAST_CRASH_AT names this point, given as `name` or as "name:detail"
// when a detail (such as the key being written) is given.
void crash_point(std::string_view name, std::string_view detail = {});

}  // namespace platform
