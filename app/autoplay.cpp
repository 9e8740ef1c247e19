// The autoplay bot and its headless run.
//
// Sections:
//   Seals      which strokes cast which spell
//   Frame      what the bot looks at and does in one frame
//   Choice     which spell to cast at the enemies in sight
//   Run        the headless loop

#include "app/autoplay.h"

#include "platform/input.h"
#include "platform/joystick.h"
#include "platform/scene_manager.h"
#include "platform/services.h"
#include "platform/store.h"
#include "platform/time.h"
#include "platform/ui.h"

#include <algorithm>
#include <cstdio>

using platform::ObjectRef;
using platform::Vec2;
using platform::Vec3;

namespace {

constexpr int k_last_level = 20;
// A level not finished after this much game time is given up.
constexpr double k_level_timeout = 300.0;
// A level lost this many times in a row is given up: the bot cannot win it.
constexpr int k_losses_to_give_up = 3;
// An enemy this near kills the hero.
constexpr float k_reach = 3.5f;
// The water blast reaches this far ahead of the hero.
constexpr float k_water_reach = 11.0f;
// Beyond this the lightning wall is the surer shot; nearer, the fire ball.
constexpr float k_lightning_from = 22.0f;
// The effect of the earth spikes and the hypnoses comes this long after the seal.
constexpr float k_spell_delay = 1.4f;
// The fire ball needs about this long to reach an enemy 20 units away.
constexpr float k_fire_ball_time = 3.2f;

const Vec2 k_up{0.0f, 1.0f};
const Vec2 k_down{0.0f, -1.0f};
const Vec2 k_right{1.0f, 0.0f};
const Vec2 k_left{-1.0f, 0.0f};

bool is_number(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Angle in degrees between the hero's facing and the way to a point, both on the ground.
float facing_error(ObjectRef hero, Vec3 point) {
    Vec3 forward = hero.forward();
    Vec3 to = point - hero.position();
    forward.y = 0.0f;
    to.y = 0.0f;
    return platform::angle(forward, to);
}

}  // namespace

// ----------------------------------------------------------------------------------------------- Seals

std::array<Vec2, 2> AutoplayBot::strokes(Seal seal) {
    switch (seal) {
        case Seal::earth_spikes: return {k_right, k_left};
        case Seal::head_explosion: return {k_up, k_right};
        case Seal::water_blast: return {k_down, k_up};
        case Seal::fire_ball: return {k_up, k_down};
        case Seal::lightning: return {k_left, k_right};
    }
    return {k_right, k_left};
}

AutoplayBot::AutoplayBot(platform::Engine& engine, std::ostream& out, int last_level)
    : engine_(engine), out_(out), last_level_(last_level) {}

// ----------------------------------------------------------------------------------------------- Frame

void AutoplayBot::feed() {
    platform::World& world = engine_.world();
    platform::Input& input = *engine_.services().input;
    const double now = world.time().time();
    if (engine_.scenes().build_index() != scene_index_ || !scene_marker_) on_scene_loaded();
    if (done_) return;

    // A gesture under way goes on, one pointer step a frame.
    if (step_count_ > 0) {
        const PointerStep& s = steps_[step_head_];
        input.set_pointer_position(s.position);
        input.set_pointer_down(s.down);
        step_head_ = (step_head_ + 1) % steps_.size();
        --step_count_;
        return;
    }
    if (level_ == 0) return;  // the boot scene loads the level by itself
    if (!played_) {
        // The start menu; the result panels are hidden once the level has started.
        if (shown("Menu") && engine_.on_click) played_ = engine_.on_click("Play");
        return;
    }

    if (!result_seen_) {
        if (shown("LevelComplete")) {
            finish_level("win");
        } else if (shown("LevelLose")) {
            finish_level("lose");
        } else if (now - level_start_ > k_level_timeout) {
            finish_level("timeout");
            gave_up_ = true;
            done_ = true;
        }
        if (done_) return;
    }
    if (result_seen_) {
        // Next after a win, Restart after a loss; once pressed, the bot waits for the scene to change.
        if (!button_pressed_ && engine_.on_click) {
            button_pressed_ = engine_.on_click(won_level_ ? "Next" : "Restart");
        }
        return;
    }
    if (shown("TutorialNew")) {
        // The level-1 tutorial goes after two taps.
        const Vec2 centre = engine_.services().ui->screen_size() * 0.5f;
        queue(centre, true);
        queue(centre, false);
        return;
    }
    track_enemies(now);
    // The casting panel shows only while casting is live: not during the cooldown nor a waypoint's move.
    if (!shown("MagicUI")) return;
    Seal seal;
    if (!choose(seal)) return;
    queue_seal(seal);
    if (step_count_ > 0) feed();
}

void AutoplayBot::on_scene_loaded() {
    platform::World& world = engine_.world();
    scene_index_ = engine_.scenes().build_index();
    const std::string& name = engine_.scenes().scene_name();
    level_ = is_number(name) ? std::stoi(name) : 0;
    level_start_ = world.time().time();
    result_seen_ = false;
    played_ = false;
    button_pressed_ = false;
    step_count_ = 0;
    tracked_.clear();
    scene_marker_ = world.find("GameManager");
    if (!scene_marker_) {
        const std::vector<ObjectRef> roots = world.roots();
        if (!roots.empty()) scene_marker_ = roots.front();
    }
    engine_.services().input->set_pointer_down(false);
}

void AutoplayBot::finish_level(const char* result) {
    const double seconds = engine_.world().time().time() - level_start_;
    result_seen_ = true;
    won_level_ = std::string(result) == "win";
    total_seconds_ += seconds;
    char line[128];
    std::snprintf(line, sizeof line, "level %d: %s, %.1f s, gold %d", level_, result, seconds, gold());
    out_ << line << "\n";
    if (won_level_) {
        ++won_;
        losses_in_row_ = 0;
        if (level_ == last_level_) done_ = true;
    } else {
        ++lost_;
        if (++losses_in_row_ >= k_losses_to_give_up) {
            out_ << "autoplay: level " << level_ << " lost " << losses_in_row_ << " times in a row; giving up\n";
            gave_up_ = true;
            done_ = true;
        }
    }
}

bool AutoplayBot::shown(const char* name) const { return static_cast<bool>(engine_.world().find(name)); }

bool AutoplayBot::stick(Vec2& centre, float& travel) const {
    const ObjectRef o = engine_.world().find("Joystick");
    const auto joystick = o ? o.get<platform::Joystick>() : platform::Ref<platform::Joystick>();
    return joystick && joystick->screen_geometry(centre, travel);
}

void AutoplayBot::queue(Vec2 position, bool down) {
    if (step_count_ == steps_.size()) return;
    steps_[(step_head_ + step_count_) % steps_.size()] = PointerStep{position, down};
    ++step_count_;
}

void AutoplayBot::queue_seal(Seal seal) {
    Vec2 centre;
    float travel = 0.0f;
    if (!stick(centre, travel)) return;
    for (Vec2 direction : strokes(seal)) {
        // Press on the stick, push it to its rim (screen y runs down), let go.
        const Vec2 rim = centre + Vec2(direction.x, -direction.y) * travel;
        queue(centre, true);
        queue(rim, true);
        queue(rim, false);
    }
}

int AutoplayBot::gold() const {
    const platform::Store* store = engine_.services().store;
    return store != nullptr ? store->get_int("Gold") : 0;
}

void AutoplayBot::summary() {
    char line[160];
    std::snprintf(line, sizeof line, "autoplay: %d won, %d lost%s, %.1f s, gold %d", won_, lost_,
                  gave_up_ ? ", gave up" : "", total_seconds_, gold());
    out_ << line << "\n";
}

// ---------------------------------------------------------------------------------------------- Choice

void AutoplayBot::track_enemies(double now) {
    platform::World& world = engine_.world();
    const ObjectRef hero = world.find("Hero");
    if (!hero) return;
    world.find_with_tag("Enemy", near_);
    for (const ObjectRef& e : near_) {
        const float d = platform::distance(e.position(), hero.position());
        auto it = std::find_if(tracked_.begin(), tracked_.end(), [&](const Tracked& t) { return t.enemy == e.handle(); });
        if (it == tracked_.end()) {
            tracked_.push_back(Tracked{e.handle(), d, now, 0.0f});
            continue;
        }
        if (now > it->time) {
            it->speed = std::max(0.0f, (it->distance - d) / static_cast<float>(now - it->time));
            it->distance = d;
            it->time = now;
        }
    }
}

float AutoplayBot::time_to_reach(ObjectRef enemy, float distance) const {
    float speed = 0.0f;
    for (const Tracked& t : tracked_) {
        if (t.enemy == enemy.handle()) speed = t.speed;
    }
    return (distance - k_reach) / std::max(speed, 0.01f);
}

bool AutoplayBot::choose(Seal& seal) {
    platform::World& world = engine_.world();
    const ObjectRef hero = world.find("Hero");
    if (!hero || near_.empty()) return false;

    ObjectRef nearest;
    float nearest_distance = 1e9f;
    float soonest = 1e9f;
    for (const ObjectRef& e : near_) {
        const float d = platform::distance(e.position(), hero.position());
        soonest = std::min(soonest, time_to_reach(e, d));
        if (d < nearest_distance) {
            nearest_distance = d;
            nearest = e;
        }
    }
    const float off = facing_error(hero, nearest.position());

    if (near_.size() >= 2) {
        // A crowd: everything near at once, the head explosions when there is time for their delay.
        seal = near_.size() >= 3 && soonest > k_spell_delay + 1.5f ? Seal::head_explosion : Seal::earth_spikes;
        return true;
    }
    if (nearest_distance <= k_water_reach && off < 20.0f) {
        seal = Seal::water_blast;
    } else if (nearest_distance > k_lightning_from && off < 3.0f) {
        seal = Seal::lightning;
    } else if (off < 3.0f && soonest > k_fire_ball_time) {
        seal = Seal::fire_ball;
    } else {
        seal = Seal::earth_spikes;
    }
    return true;
}

// ------------------------------------------------------------------------------------------------- Run

int run_autoplay(const platform::TypeRegistry& types, const RunOptions& options, std::ostream& out) {
    platform::EngineOptions engine_options = options.engine;
    engine_options.echo_log = false;  // the bot's lines are the report
    platform::Engine engine(types, engine_options);
    engine.load_scene(options.scene ? resolve_scene(engine.scenes(), *options.scene) : 0);
    AutoplayBot bot(engine, out, k_last_level);
    const double dt = options.frame_time;
    while (!bot.done()) {
        const double now = engine.world().time().time();
        if (options.seconds && now >= *options.seconds - 1e-9) {
            out << "autoplay: stopped after " << *options.seconds << " s\n";
            bot.stop();
            break;
        }
        engine.begin_frame(dt);
        bot.feed();
        if (!engine.frame(dt)) break;
    }
    engine.quit();
    bot.summary();
    return bot.exit_code();
}
