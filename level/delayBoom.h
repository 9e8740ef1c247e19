#pragma once
// A delayed explosion placed under an enemy: after `delay` seconds it spawns its effect under the enemy,
// kills it when it is still a living enemy, and removes its own object either way.

#include "platform/assets.h"
#include "platform/scene.h"

class delayBoom : public platform::Component {
public:
    // Seconds until the explosion.
    float delay = 0.0f;
    // Explosion effect spawned under the parent enemy.
    platform::AssetRef<platform::Template> effectEnemy;

    static void describe(platform::TypeBuilder<delayBoom>& t);

    void update() override;

private:
    // Seconds since the component started.
    float timer = 0.0f;
};
