/*
 * Carries a fire ball from its hold through its flight to its explosion. update() counts the hold,
 * detaches the object once and then accelerates it; on_trigger_enter() and DoEffect() are the two
 * ways to explode, and both set ended so that later contacts are ignored.
 */
#include "level/FireBall.h"

#include "platform/physics.h"

#include <algorithm>

namespace {
constexpr float k_lifetime = 10.0f;
constexpr float k_hold_time = 1.5f;
constexpr float k_acceleration = 0.7f;  // speed factor gained per second
}  // namespace

void FireBall::describe(platform::TypeBuilder<FireBall>& t) {
    t.field("speed", &FireBall::speed)
        .field("effectEnemy", &FireBall::effectEnemy)
        .field("effectSelf", &FireBall::effectSelf);
}

void FireBall::start() { world().destroy(object(), k_lifetime); }

void FireBall::update() {
    const float dt = delta_time();
    timer += dt;
    // Held: the fire ball rides on the spell anchor.
    if (!(timer > k_hold_time)) return;
    const platform::ObjectRef self = object();
    if (!once) {
        once = true;
        self.set_parent({}, true);
    }
    // From 0 at release the factor gains 0.7 per second: 0.35 after half a second, and the cap of
    // 1 after about 1.43 s.
    speedCoef = std::min(speedCoef + k_acceleration * dt, 1.0f);
    self.translate(platform::Vec3(0.0f, 0.0f, speed * speedCoef * dt));
}

void FireBall::on_trigger_enter(const platform::TriggerContact& contact) {
    // Only the first contact counts, however many the physics reports before the fire ball is gone.
    if (ended) return;
    ended = true;
    const platform::ObjectRef self = object();
    platform::instantiate(world(), effectSelf, self.position(), self.rotation());
    if (contact.compare_tag("Enemy") || contact.compare_tag("HideEnemy")) {
        platform::instantiate(world(), effectEnemy, contact.object);
        world().destroy(self);
        // Sent by name, so no Enemy type is needed here; an enemy that has already reached the
        // hero ignores it, though the fire ball is spent.
        contact.object.send_message("DeathNow");
        return;
    }
    world().destroy(self);
}

void FireBall::DoEffect(platform::ObjectRef g) {
    ended = true;
    const platform::ObjectRef self = object();
    platform::instantiate(world(), effectSelf, self.position(), self.rotation());
    platform::instantiate(world(), effectEnemy, g);
    world().destroy(self);
}
