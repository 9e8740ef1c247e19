// The web host: the browser's animation frames drive the game (emscripten's main loop), the page's
// Module hooks hear of failures and of the first frame, and the save folder (IDBFS, mounted by
// host_web.js) is copied to IndexedDB after every committed write.

#include "platform/host.h"

#include <emscripten.h>

#include <string>

namespace platform {

namespace {

std::function<bool()> g_frame;
std::function<void()> g_done;

void run_one_frame() {
    if (g_frame()) return;
    emscripten_cancel_main_loop();
    g_done();
    // What the run held goes with it.
    g_frame = nullptr;
    g_done = nullptr;
}

}  // namespace

void run_frames(const std::function<bool()>& frame, const std::function<void()>& done) {
    g_frame = frame;
    g_done = done;
    // At the browser's own frame rate (requestAnimationFrame), returning at once. (Returning through
    // an exception instead, as emscripten can, would keep the caller's stack only without C++
    // exceptions: their landing pads give the stack back on the way out.)
    emscripten_set_main_loop(run_one_frame, 0, 0);
}

void report_failure(std::string_view message) {
    const std::string text(message);
    EM_ASM({ if (Module.sealcastError) Module.sealcastError(UTF8ToString($0)); }, text.c_str());
}

void report_ready() {
    EM_ASM({ if (Module.sealcastReady) Module.sealcastReady(); });
}

std::filesystem::path default_save_folder() { return "/save"; }

bool save_folder_shares_memory() { return false; }

void persist_save_folder() {
    EM_ASM({ Module.sealcastPersist(); });
}

}  // namespace platform
