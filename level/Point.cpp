#include "level/Point.h"

#include "level/Controll.h"

namespace {
constexpr float k_clear_after = 1.0f;      // seconds before the list is first tested
constexpr float k_pause_start = -2.4f;     // the timer at the start of the pause: 3.4 s until the walk
constexpr float k_walk_speed = 17.0f;      // units per second
constexpr float k_turn_rate = 3.0f;        // fraction of the remaining turn per second
constexpr float k_arrival_distance = 0.3f;
}  // namespace

void Point::describe(platform::TypeBuilder<Point>& t) { t.field("Enemys", &Point::Enemys); }

void Point::start() { Hero = find("Hero"); }

void Point::update() {
    const float dt = delta_time();
    timer += dt;

    // A dead enemy carries the tag "Untagged"; an empty list counts as cleared.
    if (timer > k_clear_after && !Move) {
        Move = true;
        for (const platform::ObjectRef& enemy : Enemys) {
            if (!enemy.compare_tag("Untagged")) Move = false;
        }
    }
    if (!Move) return;

    const platform::ObjectRef self = object();
    if (!Once) {
        if (auto casting = Hero.get<Controll>()) casting->WhileMove(true);
        Once = true;
        timer = k_pause_start;
    } else if (timer > k_clear_after) {
        Hero.set_position(platform::move_towards(Hero.position(), self.position(), k_walk_speed * dt));
        Hero.set_rotation(platform::lerp(Hero.rotation(), self.rotation(), k_turn_rate * dt));
    }

    if (Hero && platform::distance(Hero.position(), self.position()) < k_arrival_distance) {
        world().destroy(*this);
        if (auto casting = Hero.get<Controll>()) casting->WhileMove(false);
    }
}
