#pragma once
// Lightning: a wall that starts at the hero, facing the hero's yaw, and travels straight on; every enemy
// whose collider it touches, near or far, is killed. The spell leaves the spell anchor before its first
// frame, so it no longer follows the hero, and goes after 4 s.

#include "platform/assets.h"
#include "platform/scene.h"

class Lightning1 : public platform::Component {
public:
    // The wall object that travels and touches the enemies.
    platform::ObjectRef LightningWall;
    // Wall speed in units per second.
    float speed = 0.0f;
    // Hit effect spawned under each enemy touched.
    platform::AssetRef<platform::Template> effectEnemy;

    static void describe(platform::TypeBuilder<Lightning1>& t);

    void start() override;
    void update() override;
    void on_trigger_enter(const platform::TriggerContact& contact) override;

private:
    // The spell anchor's parent, taken before the first frame.
    platform::ObjectRef hero;
};
