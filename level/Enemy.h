#pragma once
// An enemy of a level: it tags itself by its distance to the hero every frame ("Enemy" near, "HideEnemy"
// far), runs at the hero once the level has started and kills it on reach. Spells kill it through
// DeathNow (a call or the message "DeathNow") and stop it through Hypno and Hypno2; the dead body stays,
// untagged, without its collider and without this component.

#include "platform/animation.h"
#include "platform/scene.h"

class Enemy : public platform::Component {
public:
    // Child object that carries the enemy's animator.
    platform::ObjectRef Model;
    // The enemy may run at the hero; set by the level's Play.
    bool Started = false;
    // The enemy is dead.
    bool Death = false;
    // Run speed in units per second.
    float Speed = 0.0f;

    static void describe(platform::TypeBuilder<Enemy>& t);

    void start() override;
    void update() override;

    // Kills the enemy, unless it is dead already or has reached the hero.
    void DeathNow();
    // Stops the enemy with the hypnosis pose.
    void Hypno();
    // Stops the enemy with the head-explosion pose.
    void Hypno2();

private:
    platform::ObjectRef Hero;
    platform::Ref<platform::Animator> animator;
    // The run animation has been started.
    bool Once = false;
    // The enemy has reached the hero; from then on DeathNow does nothing.
    bool cantDeath = false;
};
