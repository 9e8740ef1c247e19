#pragma once
// A one-shot flash of the image on its object: its alpha rises to 1 over half a second and falls back
// to 0 over the next half, then the component removes itself. Several may run on one image at once.

#include "platform/math.h"
#include "platform/scene.h"

class AlphaPingPong : public platform::Component {
public:
    static void describe(platform::TypeBuilder<AlphaPingPong>& t);

    void start() override;
    void update() override;

private:
    // The current alpha.
    float timer = 0.0f;
    // 0 while fading in, 1 while fading out.
    int side = 0;
    // The image's colour before the first frame; its red, green and blue are kept.
    platform::Color col;
};
