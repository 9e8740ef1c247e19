/*
 * A frame clock triggers one pass over the enemies near at that moment, and the Hypno2 flag picks
 * the pose that stops them. Neither pose lowers the level's enemy count.
 */
#include "level/Hypno1.h"

#include "level/Enemy.h"

namespace {
constexpr float k_lifetime = 6.0f;
constexpr float k_effect_time = 1.2f;
constexpr float k_done = -999.0f;
const platform::Vec3 k_above_head{0.0f, 3.0f, 0.0f};
}  // namespace

void Hypno1::describe(platform::TypeBuilder<Hypno1>& t) {
    t.field("Hypno2", &Hypno1::Hypno2)
        .field("effectHypno", &Hypno1::effectHypno)
        .field("effectHypno2", &Hypno1::effectHypno2);
}

void Hypno1::start() { world().destroy(object(), k_lifetime); }

void Hypno1::update() {
    timer += delta_time();
    if (timer > k_effect_time) {
        DoMagic();
        // Far enough below zero that the pass cannot repeat before the object goes.
        timer = k_done;
    }
}

void Hypno1::DoMagic() {
    world().find_with_tag("Enemy", Enemys);
    for (const platform::ObjectRef& enemy : Enemys) {
        if (platform::ObjectRef effect = platform::instantiate(world(), effectHypno, enemy)) {
            effect.set_local_position(k_above_head);
        }
        auto e = enemy.get<Enemy>();
        // The effect above is already spawned, so an object without an Enemy component still shows
        // it.
        if (!e) continue;
        if (Hypno2) {
            e->Hypno2();
            platform::instantiate(world(), effectHypno2, enemy);
        } else {
            e->Hypno();
        }
    }
}
