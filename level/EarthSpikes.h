#pragma once
// Earth spikes: 1.2 s after the cast, spikes rise under every enemy tagged "Enemy" at that moment and
// kill it; each enemy's name goes to the log first. The spell's object goes after 6 s.

#include "platform/assets.h"
#include "platform/scene.h"

#include <vector>

class EarthSpikes : public platform::Component {
public:
    // Spike effect spawned under each enemy.
    platform::AssetRef<platform::Template> EffectSpikes;

    static void describe(platform::TypeBuilder<EarthSpikes>& t);

    void start() override;
    void update() override;

    // The once-only effect: spikes, log line and kill for every enemy tagged "Enemy" now.
    void DoMagic();

private:
    // The enemies found when the effect runs.
    std::vector<platform::ObjectRef> Enemys;
    // Seconds since the spell started; -999 once the effect has run.
    float timer = 0.0f;
};
