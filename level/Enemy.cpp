/*
 * Runs one enemy from its chase to either the hero's death or its own. start() looks up the hero
 * and the animator; update() then retags the enemy by distance and, once started, turns, steps and
 * tests its reach. Reaching the hero sets cantDeath and dying sets Death, so whichever happens
 * first rules out the other.
 */
#include "level/Enemy.h"

#include "level/Controll.h"
#include "level/GameManager.h"

#include "platform/physics.h"

using platform::ObjectRef;

namespace {
constexpr float k_near_distance = 30.0f;
constexpr float k_reach_distance = 3.5f;
// The same limits on the squared distance, which the per-frame tests use to skip two square roots.
const float k_near_sqr_distance = platform::sqr_length_below(k_near_distance);
const float k_reach_sqr_distance = platform::sqr_length_below(k_reach_distance);
}  // namespace

void Enemy::describe(platform::TypeBuilder<Enemy>& t) {
    t.field("Model", &Enemy::Model)
        .field("Started", &Enemy::Started)
        .field("Death", &Enemy::Death)
        .field("Speed", &Enemy::Speed);
    // Registered by name because the fire ball kills through the message "DeathNow", not through a
    // direct call.
    t.method("DeathNow", &Enemy::DeathNow);
}

void Enemy::start() {
    Hero = find("Hero");
    if (Model) animator = Model.get<platform::Animator>();
}

void Enemy::update() {
    if (Death) return;
    if (!Hero) return;
    const ObjectRef self = object();
    // Nothing in this frame's work moves the hero before the reach test.
    const platform::Vec3 hero_at = Hero.position();

    // Tagged by the distance before the move.
    if (!(platform::sqr_magnitude(self.position() - hero_at) <= k_near_sqr_distance)) {
        // Leaving here also holds a started enemy in place until the hero is within 30 units.
        self.set_tag("HideEnemy");
        return;
    }
    self.set_tag("Enemy");
    if (!Started) return;

    if (!Once) {
        Once = true;
        if (animator) animator->set_bool("Run", true);
    }
    self.look_at(hero_at, platform::k_vec3_up);
    self.translate(platform::Vec3(0.0f, 0.0f, Speed * delta_time()));

    // Reach is measured after the move.
    if (platform::sqr_magnitude(self.position() - hero_at) <= k_reach_sqr_distance) {
        // Later frames still retag the enemy but stop before the move, so the hero's Death() is
        // not called again every frame.
        Started = false;
        if (animator) {
            animator->set_bool("Run", false);
            animator->set_bool("Attack", true);
        }
        if (auto hero = Hero.get<Controll>()) hero->Death();
        cantDeath = true;
    }
}

void Enemy::DeathNow() {
    if (cantDeath || Death) return;
    if (animator) {
        animator->apply_root_motion = true;
        animator->set_bool("Hypno", false);
        animator->set_trigger("Death");
    }
    // Set before the removal below, so a second hit in the same frame returns early and enemyCount
    // drops by one only.
    Death = true;

    const ObjectRef self = object();
    world().destroy(*this);
    if (auto collider = self.get<platform::BoxCollider>()) world().destroy(*collider);
    self.set_tag("Untagged");

    if (ObjectRef manager = find("GameManager")) {
        if (auto gm = manager.get<GameManager>()) gm->enemyCount -= 1;
    }
}

void Enemy::Hypno() {
    // Tagging goes on and cantDeath is untouched, so a stopped enemy can still be killed.
    Started = false;
    Speed = 0.0f;
    if (animator) animator->set_bool("Hypno", true);
}

void Enemy::Hypno2() {
    Started = false;
    Speed = 0.0f;
    if (animator) animator->set_bool("HeadBoom", true);
}
