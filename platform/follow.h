#pragma once
// Follow: keeps its object at a fixed world offset from a target object, turning with nothing, so a
// third-person camera stays behind the character it watches while the character turns freely.

#include "platform/scene.h"

namespace platform {

class Follow : public Component {
public:
    ObjectRef target;                    // what to follow; nothing happens while it is missing
    Vec3 offset{0.0f, 3.5f, -7.0f};      // world offset from the target's position
    float smoothing = 0.0f;              // 0 snaps each frame; above 0 closes the gap at that rate per second

    static void describe(TypeBuilder<Follow>& t);
    void update() override;
};

}  // namespace platform
