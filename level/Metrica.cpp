/*
 * Picks the level scene to open at boot and turns level and skin happenings into named analytics
 * events. The stored level is checked and repaired in a static method, so the level controller can
 * apply the same rule without an instance. A clock runs every frame, restarts with each level
 * start and supplies the duration sent at the finish, so a start has to come before its finish.
 */
#include "level/Metrica.h"

#include "platform/analytics.h"
#include "platform/log.h"
#include "platform/scene_manager.h"
#include "platform/services.h"
#include "platform/store.h"

#include <utility>

using platform::EventParams;

namespace {

// The seven entries that "level_start" and "level_finish" share, in their order.
void add_level_entries(EventParams& params, std::string level_name, int level_count, int level_loop) {
    // Insertion order survives into the event's JSON, and a repeated key would overwrite the
    // earlier value there.
    params.emplace_back("level_name", std::move(level_name));
    params.emplace_back("level_count", level_count);
    params.emplace_back("level_diff", std::string("easy"));
    params.emplace_back("level_loop", level_loop);
    params.emplace_back("level_random", 0);
    params.emplace_back("level_type", std::string("normal"));
    params.emplace_back("game_mode", std::string("classic"));
}

}  // namespace

int Metrica::stored_level(platform::World& world) {
    platform::Services& s = world.services();
    if (s.store == nullptr) return 1;
    int level = s.store->get_int("Level");
    if (level == 0) {
        level = 1;
        s.store->set_int("Level", level);
    } else if (level < 1 || level > k_level_count) {
        // A hand-edited or damaged save: no level scene has this number.
        const std::string message = "Metrica: the stored Level " + std::to_string(level) +
                                    " names no level scene (1 to " + std::to_string(k_level_count) +
                                    "); starting level 1";
        if (s.log != nullptr) s.log->info(message);
        level = 1;
        // GameManager reads this key directly, so the repair must be stored: a 25 left in place
        // would open scene 1 yet be reported as level 25 and skip the level-1 tutorial.
        s.store->set_int("Level", level);
    }
    return level;
}

void Metrica::start() {
    // Must precede the load, or this object would go with the boot scene and take the clock along.
    object().dont_destroy_on_load();
    platform::Services& s = world().services();
    if (s.store == nullptr || s.scenes == nullptr) return;
    s.scenes->load_scene(stored_level(world()));
}

void Metrica::update() { gameTimer += delta_time(); }

void Metrica::level_start(int /*level_number*/, std::string level_name, int level_count, int level_loop) {
    gameTimer = 0.0f;
    EventParams params;
    add_level_entries(params, std::move(level_name), level_count, level_loop);
    if (platform::Analytics* a = world().services().analytics) {
        a->report_event("level_start", params);
        // Inside an open save transaction on the outbox's database, the flush waits for the
        // commit, so callers may report before committing.
        a->flush();
    }
}

void Metrica::level_finish(int /*level_number*/, std::string level_name, int level_count, std::string winlose,
                           int progress, int continues, int level_loop) {
    EventParams params;
    add_level_entries(params, std::move(level_name), level_count, level_loop);
    params.emplace_back("result", std::move(winlose));
    params.emplace_back("progress", progress);
    // The cast drops the fraction: 12.9 s is sent as 12. GameManager reports after its end delay,
    // so roughly 2.4 s of that follow the last play.
    params.emplace_back("time", static_cast<int>(gameTimer));
    params.emplace_back("continue", continues);
    if (platform::Analytics* a = world().services().analytics) {
        a->report_event("level_finish", params);
        a->flush();
    }
}

void Metrica::skin_unlock(std::string skin_type, std::string skin_name, std::string skin_rarity,
                          std::string unlock_type) {
    EventParams params;
    params.emplace_back("skin_type", std::move(skin_type));
    params.emplace_back("skin_name", std::move(skin_name));
    params.emplace_back("skin_rarity", std::move(skin_rarity));
    params.emplace_back("unlock_type", std::move(unlock_type));
    // The event stays queued until a later flush, such as the next level event's.
    if (platform::Analytics* a = world().services().analytics) a->report_event("skin_unlock", params);
}

void Metrica::describe(platform::TypeBuilder<Metrica>&) {}
