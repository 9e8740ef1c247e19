#pragma once
// The kit character's animation preview panel: nine group buttons that play an animation group, "<" and
// ">" that step through the variants of the group (handed to the animator as the float
// "animationNumber"), the group's caption and "N out of M". A clip that has played to its end is
// started again, so each variant loops.

#include "platform/animation.h"
#include "platform/gui.h"
#include "platform/scene.h"

#include <string>

class AnimationDebugScript : public platform::Component {
public:
    // No scene fields: everything is internal.
    static void describe(platform::TypeBuilder<AnimationDebugScript>& t);

    void start() override;
    void update() override;
    void on_gui() override;

private:
    // Cross-fades the current state of layer 0 to itself from its start.
    void RestartCurrent();

    platform::Ref<platform::Animator> animator;
    std::string animGroupName;
    platform::GuiStyle style;
    float animNumber = 0.0f;
    float totalAnim = 0.0f;

    std::string variantText;  // the variant label's text, rebuilt on every pass
};
