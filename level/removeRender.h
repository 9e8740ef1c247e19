#pragma once
// Makes its object invisible when it wakes by switching off its renderer; the object and its other
// components (a helper volume's collider, say) stay.

#include "platform/scene.h"

class removeRender : public platform::Component {
public:
    static void describe(platform::TypeBuilder<removeRender>& t);

    void awake() override;
};
