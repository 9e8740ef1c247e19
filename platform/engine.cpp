// Creation and wiring of the engine's services, and the frame with its end-of-frame work.

#include "platform/engine.h"

#include "platform/analytics.h"
#include "platform/animation.h"
#include "platform/asset_kinds.h"
#include "platform/audio.h"
#include "platform/gui.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/random.h"
#include "platform/render.h"
#include "platform/store.h"
#include "platform/time.h"
#include "platform/trace.h"
#include "platform/ui.h"

#include <algorithm>

namespace platform {

// Services are built in dependency order: each one is created after those it takes by reference.
// The engine owns them through its unique_ptrs, while the world's Services holds plain pointers to
// them. The screen size is read from options_, since the parameter has already been moved from.
Engine::Engine(const TypeRegistry& types, EngineOptions options)
    : options_(std::move(options)), screen_width_(options_.screen_width), screen_height_(options_.screen_height) {
    world_ = std::make_unique<World>(types);
    Services& s = world_->services();

    // The trace comes before the log, store and analytics because their callbacks record into it.
    // Each callback tests enabled() first, so no record is built when tracing is off.
    trace_ = std::make_unique<Trace>();
    if (options_.trace_file) trace_->open(*options_.trace_file);
    trace_->set_keep(options_.keep_trace);
    for (const std::string& w : options_.watches) trace_->add_watch(w);
    s.trace = trace_.get();

    log_ = std::make_unique<Log>();
    log_->set_echo(options_.echo_log);
    log_->on_line = [this](std::string_view line) {
        if (trace_->enabled()) trace_->record("log", {{"line", std::string(line)}});
    };
    s.log = log_.get();

    // One database serves both the store and the analytics, so it has to exist before either.
    database_ = std::make_unique<SaveDatabase>(options_.save_dir);
    store_ = std::make_unique<Store>(*database_);
    store_->on_write = [this](std::string_view key, int value) {
        if (trace_->enabled()) trace_->record("store", {{"key", std::string(key)}, {"value", value}});
    };
    s.store = store_.get();

    analytics_ = std::make_unique<Analytics>(*database_, options_.save_dir / "events.jsonl");
    analytics_->on_flush_error = [this](std::string_view message) { log_->info("analytics: " + std::string(message)); };
    analytics_->on_report = [this](std::string_view name, const EventParams& params) {
        if (trace_->enabled()) {
            // The parameters are serialized and parsed back so that they nest in the record as a
            // JSON object instead of an escaped string.
            trace_->record("analytics", {{"name", std::string(name)},
                                         {"params", nlohmann::ordered_json::parse(Analytics::params_to_json(params))}});
        }
    };
    s.analytics = analytics_.get();

    input_ = std::make_unique<Input>();
    s.input = input_.get();
    random_ = std::make_unique<Random>(options_.seed);
    s.random = random_.get();

    assets_ = std::make_unique<Assets>(options_.assets_dir, types);
    register_asset_kinds(*assets_);
    s.assets = assets_.get();
    scenes_ = std::make_unique<SceneManager>(*world_, *assets_);
    s.scenes = scenes_.get();

    audio_ = std::make_unique<Audio>();
    s.audio = audio_.get();

    // The physics step and its reports run after each fixed step's callbacks.
    physics_ = std::make_unique<Physics>(*world_);
    s.physics = physics_.get();
    world_->add_service(physics_.get());

    // The retained UI routes the pointer at frame step 1, after whatever else runs there.
    ui_ = std::make_unique<Ui>(*world_);
    ui_->set_screen(screen_width_, screen_height_);
    s.ui = ui_.get();
    world_->add_service(ui_.get());
    // The handler already installed is moved into the new closure before the assignment replaces
    // it, so it still runs, ahead of the pointer handling.
    world_->before_frame = [this, earlier = std::move(world_->before_frame)](World& w) {
        if (earlier) earlier(w);
        ui_->handle_pointer();
    };
    on_click = [this](std::string_view object) { return ui_->click(object); };

    // Immediate-mode GUI passes at frame step 7.
    gui_ = std::make_unique<Gui>();
    gui_->set_screen(screen_width_, screen_height_);
    s.gui = gui_.get();
    world_->add_service(gui_.get());

    // Scene changes left pending during a frame are applied here, not in the middle of the
    // callbacks that asked for them.
    world_->end_of_frame = [this](World&) {
        scenes_->apply_pending();
    };
}

// Defined here because the unique_ptr members need complete service types, which the header only
// declares. Members are destroyed in reverse order of declaration, so physics and the UI go before
// the world, and the store and analytics before the database.
Engine::~Engine() = default;

void Engine::load_scene(int build_index) { scenes_->load_now(build_index); }

// Both UI systems keep their own screen size, so each must be told. options_ still holds the
// starting size.
void Engine::set_screen(int width, int height) {
    screen_width_ = width;
    screen_height_ = height;
    gui_->set_screen(width, height);
    ui_->set_screen(width, height);
}

void Engine::begin_frame(double dt) {
    log_->clear_debug_lines();
    // Input gets the frame time limited to 0..k_max_frame, so a negative dt counts as 0; frame()
    // passes its own dt to the world unchanged.
    input_->begin_frame(static_cast<float>(std::clamp(dt, 0.0, static_cast<double>(Clock::k_max_frame))));
}

bool Engine::frame(double dt) {
    // A press over a GUI control (as the last repaint drew them) belongs to the GUI: the retained UI
    // and the game do not see it.
    if (gui_->claims_pointer()) input_->claim_pointer();
    // Watches are recorded after the world has run, so they show the poses this frame ended with.
    // The frame that requests quit is still traced and flushed before false is returned.
    world_->frame(dt);
    record_watches();
    trace_->flush();
    return !world_->quit_requested();
}

void Engine::record_watches() {
    if (!trace_->enabled() || trace_->watches().empty()) return;
    for (const std::string& name : trace_->watches()) {
        // Names are looked up anew each frame, so a watched object may appear or vanish with a
        // scene change; while it is absent it gets no record.
        ObjectRef o = world_->find(name);
        if (!o) continue;
        const Vec3 p = o.position();
        const Vec3 e = o.euler_angles();
        trace_->record(k_trace_watch, {{"object", name}, {"position", {p.x, p.y, p.z}}, {"rotation", {e.x, e.y, e.z}}});
    }
}

void Engine::quit() {
    world_->quit();
    // Flushed again because the quit callbacks run after the last frame's flush and may add
    // records.
    trace_->flush();
}

}  // namespace platform
