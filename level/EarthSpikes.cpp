/*
 * Adds up frame time until 1.2 s have passed, then makes one killing pass over the enemies. The
 * tag search runs at that moment, so an enemy that came near during the wait is hit too.
 */
#include "level/EarthSpikes.h"

#include "level/Enemy.h"

#include "platform/log.h"
#include "platform/services.h"

namespace {
constexpr float k_lifetime = 6.0f;
constexpr float k_effect_time = 1.2f;
constexpr float k_done = -999.0f;
}  // namespace

void EarthSpikes::describe(platform::TypeBuilder<EarthSpikes>& t) {
    t.field("EffectSpikes", &EarthSpikes::EffectSpikes);
}

void EarthSpikes::start() { world().destroy(object(), k_lifetime); }

void EarthSpikes::update() {
    timer += delta_time();
    if (timer > k_effect_time) {
        DoMagic();
        // Counting up from -999 cannot reach 1.2 again within the object's 6 s life.
        timer = k_done;
    }
}

void EarthSpikes::DoMagic() {
    world().find_with_tag("Enemy", Enemys);
    platform::Log* log = world().services().log;
    for (const platform::ObjectRef& enemy : Enemys) {
        if (platform::ObjectRef spikes = platform::instantiate(world(), EffectSpikes, enemy)) {
            spikes.set_local_position(platform::k_vec3_zero);
        }
        if (log != nullptr) log->info(enemy.name());
        // DeathNow changes the tag, but the loop walks the list filled above.
        if (auto e = enemy.get<Enemy>()) e->DeathNow();
    }
}
