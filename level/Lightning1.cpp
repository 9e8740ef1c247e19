/*
 * Places the wall once from the hero's position and yaw, then moves it every frame without looking
 * at the hero again. A hit does not end the spell, so one wall can kill several enemies.
 */
#include "level/Lightning1.h"

#include "platform/physics.h"

namespace {
constexpr float k_lifetime = 4.0f;
}  // namespace

void Lightning1::describe(platform::TypeBuilder<Lightning1>& t) {
    t.field("LightningWall", &Lightning1::LightningWall)
        .field("speed", &Lightning1::speed)
        .field("effectEnemy", &Lightning1::effectEnemy);
}

void Lightning1::start() {
    const platform::ObjectRef self = object();
    world().destroy(self, k_lifetime);
    // The chain is spell, anchor, hero; it must be read before set_parent below cuts it.
    hero = self.parent().parent();
    if (hero) {
        // Only the yaw is copied, so a tilted hero does not tilt the wall.
        LightningWall.set_euler_angles(platform::Vec3(0.0f, hero.euler_angles().y, 0.0f));
        LightningWall.set_position(hero.position());
    }
    // Leave the anchor where it is now, so the wall no longer turns with the hero.
    self.set_parent({}, true);
}

void Lightning1::update() { LightningWall.translate(platform::Vec3(0.0f, 0.0f, speed * delta_time())); }

void Lightning1::on_trigger_enter(const platform::TriggerContact& contact) {
    if (!contact.compare_tag("Enemy") && !contact.compare_tag("HideEnemy")) return;
    contact.object.send_message("DeathNow");
    platform::instantiate(world(), effectEnemy, contact.object);
}
