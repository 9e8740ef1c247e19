#pragma once
// The hero's death roll: the hero turns about its forward axis until it lies past 70 degrees, then this
// component removes itself and the hero stays rolled.

#include "platform/scene.h"

class DeathEffect : public platform::Component {
public:
    static void describe(platform::TypeBuilder<DeathEffect>& t);

    void update() override;
};
