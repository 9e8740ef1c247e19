/*
 * Plays strokes on the on-screen joystick of an EngineRun, and prepares a level holding chosen
 * enemies. stroke() asks stick() for the joystick's geometry, then sends pointer positions through
 * pointer_frame(), one engine frame each.
 */
#include "common/seal_hand.h"

#include "level/Enemy.h"
#include "level/Point.h"

#include "platform/assets.h"
#include "platform/input.h"
#include "platform/joystick.h"
#include "platform/services.h"
#include "platform/store.h"
#include "platform/ui.h"

#include <algorithm>

using platform::ObjectRef;
using platform::Vec2;

namespace testing_support {

bool SealHand::stick(Vec2& centre, float& travel) {
    const ObjectRef o = run_.world().find("Joystick");
    const auto joystick = o ? o.get<platform::Joystick>() : platform::Ref<platform::Joystick>();
    return joystick && joystick->screen_geometry(centre, travel);
}

void SealHand::pointer_frame(Vec2 position, bool down) {
    run_.frame([&] {
        platform::Input& in = *run_.world().services().input;
        in.set_pointer_position(position);
        in.set_pointer_down(down);
    });
}

// Press, drag and release take a frame each. With centre (200, 800) and travel 100, direction (0,
// 1) drags to (200, 700). Without usable joystick geometry it returns false and runs no frame.
bool SealHand::stroke(Vec2 direction) {
    Vec2 centre;
    float travel = 0.0f;
    if (!stick(centre, travel)) return false;
    // Screen y runs down.
    const Vec2 rim = centre + Vec2(direction.x, -direction.y) * travel;
    pointer_frame(centre, true);
    pointer_frame(rim, true);
    pointer_frame(rim, false);
    return true;
}

// A failed first stroke skips the second.
bool SealHand::seal(Vec2 first, Vec2 second) { return stroke(first) && stroke(second); }

void load_level_with_enemies(EngineRun& run, int level, const std::vector<platform::Vec3>& enemies, float speed) {
    platform::Store& store = run.store();
    // Stored before load_scene() so that the values are in place when the level's objects come up.
    store.set_int("FirstStart", 1);
    store.set_int("Level", level);
    run.engine().load_scene(level);
    // The level's own enemies and waypoints go, so that the level holds just the enemies given here.
    for (ObjectRef o : run.world().all_objects()) {
        // Tests o first, because destroying an earlier object can take its children in the list
        // with it.
        if (o && (o.get<Enemy>() || o.get<Point>())) run.world().destroy_immediate(o);
    }
    const auto enemy = run.engine().assets().load<platform::Template>("templates/enemy.json");
    for (size_t i = 0; i < enemies.size(); ++i) {
        const ObjectRef e = platform::instantiate(run.world(), enemy, enemies[i], platform::k_quat_identity);
        e.set_name("Enemy " + std::to_string(i + 1));
        // Set before the frame below, so the enemy's first update already uses this speed.
        e.get<Enemy>()->Speed = speed;
    }
    run.frame();
}

}  // namespace testing_support
