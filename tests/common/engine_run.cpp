/*
 * Builds an engine over a temporary save folder, steps it frame by frame and answers questions
 * from the trace it keeps. Clicks, taps and timed runs all go through frame(), which opens the
 * frame, lets the caller feed input and then runs it. The readers return filtered copies of the
 * records gathered so far, so records from earlier frames are included.
 */
#include "common/engine_run.h"

#include "app/register.h"
#include "platform/input.h"
#include "platform/scene_manager.h"
#include "platform/services.h"
#include "platform/time.h"
#include "platform/trace.h"

#include <fstream>

namespace testing_support {

EngineRun::EngineRun(std::filesystem::path assets_dir) {
    register_all_types(types_);
    platform::EngineOptions o;
    o.assets_dir = assets_dir.empty() ? std::filesystem::path(SEALCAST_ASSETS_DIR) : assets_dir;
    o.save_dir = save_.path();
    o.echo_log = false;
    o.keep_trace = true;
    // types_ is filled first because the engine is built over it. It and save_ are declared before
    // engine_, so both outlive the engine on destruction.
    engine_ = std::make_unique<platform::Engine>(types_, o);
}

platform::Store& EngineRun::store() { return *engine_->services().store; }

void EngineRun::frame(const std::function<void()>& feed) {
    engine_->begin_frame(dt);
    if (feed) feed();
    engine_->frame(dt);
}

void EngineRun::frames(int n) {
    for (int i = 0; i < n; ++i) frame();
}

void EngineRun::run_for(double seconds) {
    // The 1e-9 slack below absorbs rounding in the summed frame times, which could otherwise cost
    // an extra frame. Only whole frames run: 0.02 s at 1/60 s takes two, ending near 0.033 s.
    const double end = world().time().time() + seconds;
    while (world().time().time() < end - 1e-9) frame();
}

bool EngineRun::click(std::string_view object) {
    bool ok = false;
    frame([&] { ok = engine_->on_click && engine_->on_click(object); });
    return ok;
}

void EngineRun::tap(platform::Vec2 point) {
    frame([&] {
        platform::Input& in = *engine_->services().input;
        in.set_pointer_position(point);
        // Press and release share one frame's feed, so the position has to be set before either.
        in.set_pointer_down(true);
        in.set_pointer_down(false);
    });
}

std::vector<nlohmann::ordered_json> EngineRun::records(std::string_view event) const {
    std::vector<nlohmann::ordered_json> out;
    for (const auto& r : engine_->services().trace->records()) {
        if (r["event"] == event) out.push_back(r);
    }
    return out;
}

std::vector<nlohmann::ordered_json> EngineRun::reported(std::string_view name) const {
    std::vector<nlohmann::ordered_json> out;
    for (const auto& r : records(platform::k_trace_analytics)) {
        if (name.empty() || r["name"] == name) out.push_back(r);
    }
    return out;
}

std::vector<std::string> EngineRun::sounds() const {
    std::vector<std::string> out;
    for (const auto& r : records(platform::k_trace_sound)) out.push_back(r["object"].get<std::string>());
    return out;
}

std::string EngineRun::scene_name() { return engine_->scenes().scene_name(); }

int enemies_in_level(int level) {
    std::ifstream in(std::filesystem::path(SEALCAST_ASSETS_DIR) / "scenes" / (std::to_string(level) + ".json"));
    const nlohmann::json scene = nlohmann::json::parse(in);
    int n = 0;
    // An object without a template counts as zero through the empty default.
    for (const auto& o : scene["objects"]) n += o.value("template", "") == "templates/enemy.json" ? 1 : 0;
    return n;
}

}  // namespace testing_support
