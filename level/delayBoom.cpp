/*
 * Adds up frame time until it passes the delay, then spawns the effect, kills the parent enemy and
 * destroys itself, in that order.
 */
#include "level/delayBoom.h"

#include "level/Enemy.h"

void delayBoom::describe(platform::TypeBuilder<delayBoom>& t) {
    t.field("delay", &delayBoom::delay).field("effectEnemy", &delayBoom::effectEnemy);
}

void delayBoom::update() {
    timer += delta_time();
    if (!(timer > delay)) return;
    const platform::ObjectRef self = object();
    const platform::ObjectRef parent = self.parent();
    platform::instantiate(world(), effectEnemy, parent);
    if (auto enemy = parent.get<Enemy>()) enemy->DeathNow();
    world().destroy(self);
}
