// The desktop host: a plain frame loop; failures are on stderr already and files last as written.

#include "platform/host.h"

#include "platform/error.h"

#include <cstdlib>

namespace platform {

void run_frames(const std::function<bool()>& frame, const std::function<void()>& done) {
    while (frame()) {
    }
    done();
}

void report_failure(std::string_view) {}

void report_ready() {}

std::filesystem::path default_save_folder() {
    namespace fs = std::filesystem;
    // Relative values are ignored, as the XDG rules ask.
    const char* data_home = std::getenv("XDG_DATA_HOME");
    if (data_home && *data_home && fs::path(data_home).is_absolute()) return fs::path(data_home) / "sealcast";
    const char* home = std::getenv("HOME");
    if (home && *home) return fs::path(home) / ".local" / "share" / "sealcast";
    throw BadInput("cannot find the save folder: neither XDG_DATA_HOME nor HOME is set (use --save-dir)");
}

bool save_folder_shares_memory() { return true; }

void persist_save_folder() {}

}  // namespace platform
