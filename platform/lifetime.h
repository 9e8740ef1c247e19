#pragma once
// A timed removal for short-lived scene objects (effects, debris): the object goes `seconds` game
// seconds after the component starts.

#include "platform/scene.h"

namespace platform {

// Destroys its object `seconds` after its start; 0 or less removes it at the end of its first frame.
// Scene field: "seconds".
class Lifetime : public Component {
public:
    float seconds = 1.0f;

    void start() override;
    static void describe(TypeBuilder<Lifetime>& t);
};

}  // namespace platform
