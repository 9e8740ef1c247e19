#pragma once
// Hypnosis: 1.2 s after the cast, every enemy tagged "Enemy" at that moment gets the hypnosis effect above
// its head and stops. The head-explosion variant (`Hypno2` set) stops it with the head-explosion pose and
// adds a second effect under it, which does the killing when it carries a delayed explosion. The spell's
// object goes after 6 s.

#include "platform/assets.h"
#include "platform/scene.h"

#include <vector>

class Hypno1 : public platform::Component {
public:
    // False: hypnosis stops the enemies; true: the head-explosion variant.
    bool Hypno2 = false;
    // Hypnosis effect spawned 3 units above each enemy.
    platform::AssetRef<platform::Template> effectHypno;
    // Second effect spawned under each enemy in the head-explosion variant.
    platform::AssetRef<platform::Template> effectHypno2;

    static void describe(platform::TypeBuilder<Hypno1>& t);

    void start() override;
    void update() override;

    // The once-only effect on every enemy tagged "Enemy" now.
    void DoMagic();

private:
    // The enemies found when the effect runs.
    std::vector<platform::ObjectRef> Enemys;
    // Seconds since the spell started; -999 once the effect has run.
    float timer = 0.0f;
};
