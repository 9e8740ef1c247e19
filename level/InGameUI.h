#pragma once
// The in-game menu button's handler: restarts the level through the level controller.

#include "platform/scene.h"

class InGameUI : public platform::Component {
public:
    // Restarts the level: B_Restart of the controller on the object "GameManager".
    void B_Menu();
    static void describe(platform::TypeBuilder<InGameUI>& t);
};
