// The functions the web page calls (Module.ccall): the stored integers and the frames drawn so far.

#include "app/window_runner.h"
#include "platform/engine.h"
#include "platform/services.h"
#include "platform/store.h"

#include <emscripten.h>

#include <string>

extern "C" {

// {"FirstStart":N,"Level":N,"Gold":N,"levelCount":N} of the running game; "null" when none runs (it
// failed to start, or has ended). The text stays valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* sealcast_store_json() {
    static std::string text;
    platform::Engine* engine = running_engine();
    if (engine == nullptr) return "null";
    const platform::Store& store = *engine->services().store;
    text = "{";
    for (const char* key : {"FirstStart", "Level", "Gold", "levelCount"}) {
        if (text.size() > 1) text += ',';
        text += '"';
        text += key;
        text += "\":";
        text += std::to_string(store.get_int(key));
    }
    text += '}';
    return text.c_str();
}

// Frames drawn since the game started.
EMSCRIPTEN_KEEPALIVE int sealcast_frame_count() { return frames_drawn(); }

}
