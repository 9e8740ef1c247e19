// The desktop host: a plain frame loop; failures are on stderr already and files last as written.

#include "platform/host.h"

namespace platform {

void run_frames(const std::function<bool()>& frame, const std::function<void()>& done) {
    while (frame()) {
    }
    done();
}

void report_failure(std::string_view) {}

void report_ready() {}

void persist_save_folder() {}

}  // namespace platform
