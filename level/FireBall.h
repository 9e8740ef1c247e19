#pragma once
// Fire ball: held at the spell anchor for 1.5 s, then it leaves the anchor and flies straight on along
// the way it faced, speeding up to `speed`. Its first contact with anything ends it in an explosion; an
// enemy touched, near or far, is killed. Otherwise it goes after 10 s.

#include "platform/assets.h"
#include "platform/scene.h"

class FireBall : public platform::Component {
public:
    // Full flight speed in units per second.
    float speed = 0.0f;
    // Hit effect spawned under the enemy hit.
    platform::AssetRef<platform::Template> effectEnemy;
    // Explosion spawned where the fire ball ends.
    platform::AssetRef<platform::Template> effectSelf;

    static void describe(platform::TypeBuilder<FireBall>& t);

    void start() override;
    void update() override;
    void on_trigger_enter(const platform::TriggerContact& contact) override;

    // The explosion without a kill: `effectSelf` where the fire ball is, `effectEnemy` under `g`, and the
    // fire ball's object destroyed.
    void DoEffect(platform::ObjectRef g);

private:
    // Seconds since the spell started.
    float timer = 0.0f;
    // Speed factor, from 0 up to 1.
    float speedCoef = 0.0f;
    // The fire ball has left the spell anchor.
    bool once = false;
    // The fire ball has ended (its first contact, or DoEffect): it stays until the end of the frame, and
    // contacts reported meanwhile (more of the same physics step, or of a later step of the same frame)
    // change nothing.
    bool ended = false;
};
