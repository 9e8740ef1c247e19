// The animation preview panel.

#include "character/AnimationDebugScript.h"

#include "platform/compat.h"
#include "platform/services.h"

#include <array>

namespace {

// One group button: caption, the animator state it plays and its number of variants.
struct AnimGroup {
    const char* caption;
    const char* state;
    float variants;
};

// Column 1 (rows 0-5), then column 2 (rows 0-2).
constexpr std::array<AnimGroup, 6> k_column1 = {{
    {"Idle", "Idle", 2},
    {"Walk", "Walk", 2},
    {"Run", "Run", 2},
    {"Jumps", "Jumps", 6},
    {"Wall Jumps", "WallJumps", 4},
    {"Attacks", "Attacks", 4},
}};
constexpr std::array<AnimGroup, 3> k_column2 = {{
    {"Ledge Climbing Idle", "LedgeClimbingIdle", 3},
    {"Ledge Climbing Movement", "LedgeClimbingMovement", 3},
    {"Ledge Switching", "LedgeSwitching", 2},
}};

const platform::Color k_white{1.0f, 1.0f, 1.0f, 1.0f};

// Appends a float in its shortest decimal form (whole numbers without a decimal point).
void append_number(std::string& out, float value) {
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), result.ptr);
}

}  // namespace

void AnimationDebugScript::describe(platform::TypeBuilder<AnimationDebugScript>&) {}

void AnimationDebugScript::start() {
    if (auto a = object().get<platform::Animator>()) animator = a;
    animGroupName = "Idle";
    animNumber = 1.0f;
    totalAnim = 2.0f;
    variantText.reserve(64);
}

void AnimationDebugScript::update() {
    if (auto a = object().get<platform::Animator>()) animator = a;
}

void AnimationDebugScript::RestartCurrent() {
    const platform::AnimatorStateInfo current = animator->current_state(0);
    animator->cross_fade(current.full_path_hash, 0.0f, -1, 0.0f);
}

void AnimationDebugScript::on_gui() {
    platform::Gui* gui = world().services().gui;
    if (gui == nullptr) return;

    // 1. No animator, no panel.
    auto found = object().get<platform::Animator>();
    if (!found) return;
    animator = found;

    const int W = gui->screen_width();
    const int H = gui->screen_height();
    const float w = static_cast<float>(W);

    // 2. The shared skin's buttons, for everyone drawing after this.
    gui->skin().button.font_size = 13;

    // 3. Group buttons, column 1 top to bottom, then column 2.
    auto group_button = [&](const AnimGroup& group, float x, int row, float width) {
        const platform::Rect rect{x, static_cast<float>(H / 4 + row * (H / 10)), width, 25.0f};
        if (!gui->button(rect, group.caption)) return;
        animator->cross_fade(group.state, 0.0f, -1, 0.0f);
        animNumber = 1.0f;
        totalAnim = group.variants;
        animGroupName = group.caption;
    };
    for (int row = 0; row < static_cast<int>(k_column1.size()); ++row)
        group_button(k_column1[static_cast<size_t>(row)], w / 1.5f, row, 100.0f);
    for (int row = 0; row < static_cast<int>(k_column2.size()); ++row)
        group_button(k_column2[static_cast<size_t>(row)], w / 1.25f, row, 168.0f);

    // 4-5. Previous and next variant, each restarting the current clip.
    const float stepRow = static_cast<float>(H / 4 + 7 * (H / 10));
    if (gui->button(platform::Rect{w / 2.65f, stepRow, 100.0f, 25.0f}, "<")) {
        RestartCurrent();
        animNumber -= 1.0f;
    }
    if (gui->button(platform::Rect{w * 0.5f, stepRow, 100.0f, 25.0f}, ">")) {
        RestartCurrent();
        animNumber += 1.0f;
    }

    // 6. Replay a clip that has played to its end, unless a transition is running.
    if (animator->current_state(0).normalized_time > 1.0f && !animator->is_in_transition(0)) RestartCurrent();

    // 7. Wrap at both ends.
    if (animNumber > totalAnim) {
        animNumber = 1.0f;
    } else if (animNumber < 1.0f) {
        animNumber = totalAnim;
    }

    // 8. The variant goes to the animator.
    animator->set_float("animationNumber", animNumber);

    // 9. Caption.
    style.font_size = 50;
    style.text_color = k_white;
    gui->label(platform::Rect{10.0f, 5.0f, 100.0f, 20.0f}, animGroupName, style);

    // 10. Variant and count.
    style.font_size = 25;
    style.text_color = k_white;
    variantText.clear();
    append_number(variantText, animNumber);
    variantText += " out of ";
    append_number(variantText, totalAnim);
    gui->label(platform::Rect{10.0f, 60.0f, 100.0f, 20.0f}, variantText, style);
}
