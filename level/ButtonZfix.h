#pragma once
// A pulse of its object's scale, for on-screen buttons: x and y swing between the start scale and
// `scale` times it, changing by `speed` scale units per second; z is held at 1.

#include "platform/scene.h"

class ButtonZfix : public platform::Component {
public:
    // Top of the pulse as a multiple of the start scale; 0 means 1.2.
    float scale = 0.0f;
    // Scale change per second, in scale units; 0 means 0.3.
    float speed = 0.0f;

    static void describe(platform::TypeBuilder<ButtonZfix>& t);

    void start() override;
    void update() override;

private:
    // The current x and y scale.
    float sc = 0.0f;
    // The object's local x scale before the first frame.
    float startSc = 0.0f;
    // 1 while shrinking, 0 while growing.
    int step = 0;
};
