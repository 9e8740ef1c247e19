#pragma once
// The turning hint: it removes its own object once the hero has turned past 340 degrees of yaw.

#include "platform/scene.h"

class Tutorial2 : public platform::Component {
public:
    static void describe(platform::TypeBuilder<Tutorial2>& t);

    void start() override;
    void update() override;

private:
    // The object named "Hero".
    platform::ObjectRef Hero;
};
