#pragma once
// Water blast: a volume under the spell anchor, turning with the hero, that kills every enemy whose
// collider it touches, near or far, during its 3 s.

#include "platform/scene.h"

class WaterBlast : public platform::Component {
public:
    static void describe(platform::TypeBuilder<WaterBlast>& t);

    void start() override;
    void on_trigger_enter(const platform::TriggerContact& contact) override;
};
