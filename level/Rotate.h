#pragma once
// A constant spin of its object about its own axes.

#include "platform/math.h"
#include "platform/scene.h"

class Rotate : public platform::Component {
public:
    // Degrees per second about the object's own x, y and z axes.
    platform::Vec3 RotVector3{0.0f};

    static void describe(platform::TypeBuilder<Rotate>& t);

    void update() override;
};
