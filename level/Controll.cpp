/*
 * Turns presses and joystick pushes into two-stroke seals and casts their spells, while the hero
 * turns toward a near enemy. Strokes build up skillcode, which picks the hand pose and, when the
 * second press is released, the spell. skillstep tracks the stroke awaited, skillset limits a
 * press to one stroke, and magicDelay, negative during the cooldown, holds back input. update does
 * nothing while StartGame is false: StartControll sets it, WhileMove suspends it and Death clears
 * it for good by disabling the component.
 */
#include "level/Controll.h"

#include "level/AlphaPingPong.h"
#include "level/DeathEffect.h"
#include "level/GameManager.h"

#include "platform/input.h"
#include "platform/services.h"

using platform::Color;
using platform::ObjectRef;
using platform::Vec3;

namespace {

// Every test that a stroke passes adds its digit; 0.64 is the square of the gate's 0.8 push.
constexpr float k_stroke_threshold = 0.64f;
constexpr float k_cooldown = 3.0f;
constexpr float k_turn_rate = 2.5f;
constexpr float k_no_target_distance = 99990.0f;
constexpr float k_slide_speed = 10000.0f;

const Color k_arrow_shown{1.0f, 1.0f, 1.0f, 1.0f};
const Color k_arrow_hidden{1.0f, 1.0f, 1.0f, 0.0f};

// Seal table: rows are the first stroke's digit (up, down, right, left), columns the second's.
constexpr int k_seal_spells[4][4] = {
    {5, 1, 6, 7},
    {2, 9, 10, 11},
    {12, 12, 12, 4},
    {8, 9, 3, 10},
};

// Pose table after the second stroke, laid out like the seal table.
constexpr int k_seal_poses[4][4] = {
    {5, 6, 7, 8},
    {9, 10, 11, 12},
    {10, 7, 4, 11},
    {12, 3, 8, 1},
};

}  // namespace

void Controll::describe(platform::TypeBuilder<Controll>& t) {
    t.field("sealNum", &Controll::sealNum)
        .field("HANDS", &Controll::HANDS)
        .field("MagicResp", &Controll::MagicResp)
        .field("MagicPrefabs", &Controll::MagicPrefabs)
        .field("MagicIco", &Controll::MagicIco)
        .field("StartGame", &Controll::StartGame)
        .field("skillcode", &Controll::skillcode)
        .field("enemyss", &Controll::enemyss)
        .field("targetenemy", &Controll::targetenemy);
    t.method("StartControll", &Controll::StartControll).method("Death", &Controll::Death);
}

// Reads the code as two digits, row then column: up then right is 13, so row 0, column 2, spell 6.
// A digit outside 1 to 4 gives 0, which casts nothing and starts no cooldown. A diagonal push can
// produce one: down and left together add 2 + 4 = 6.
int Controll::spell_for_seal(int code) {
    const int first = code / 10;
    const int second = code % 10;
    if (code < 0 || first < 1 || first > 4 || second < 1 || second > 4) return 0;
    return k_seal_spells[first - 1][second - 1];
}

int Controll::pose_for_seal(int code) {
    const int first = code / 10;
    const int second = code % 10;
    if (code < 0 || first < 1 || first > 4 || second > 4) return 1;
    // After the first stroke the code is 10, 20, 30 or 40 and the pose is its first digit.
    if (second == 0) return first;
    return k_seal_poses[first - 1][second - 1];
}

void Controll::start() {
    if (HANDS) animator = HANDS.get<platform::Animator>();
    magic_ico = find("magic_ico");
    MagicUI = find("MagicUI");
    MagicUI.set_active(false);
    vis1 = find("vis1");
    vis2 = find("vis2");
    arrow_big = find("arrow_big");
    VisualUIs = find("VisualUI");
    HANDS.set_active(false);
    // 10 awaits the first stroke, 0 the second, and -10 marks a complete pair; update subtracts 10
    // per stroke.
    skillstep = 10;
    world().find_with_tag("Enemy", enemyss);
    FindNearEnemy();
}

void Controll::update() {
    if (!StartGame) return;
    const float dt = delta_time();
    magicDelay += dt;

    // Turn toward a living near target; otherwise look for one and do not turn this frame.
    if (targetenemy && targetenemy.compare_tag("Enemy")) {
        LookAtSmooth(object(), targetenemy.position(), k_turn_rate);
    } else {
        FindNearEnemy();
    }

    const platform::Input* input = world().services().input;
    const bool held = input != nullptr && input->get_mouse_button(0);
    const bool released = input != nullptr && input->get_mouse_button_up(0);

    if (magicDelay > 0.0f) {
        MagicUI.set_active(true);
        const float h = axis("Horizontal");
        const float v = axis("Vertical");
        // One stroke per press, once the push is far enough along either axis.
        if (held && !skillset && (h * h > k_stroke_threshold || v * v > k_stroke_threshold)) {
            // Stays set until the release, so a stick held over cannot enter the second stroke as
            // well.
            skillset = true;
            // A finished pair leaves skillstep at -10 even after its release; the next stroke
            // starts over from here.
            if (skillstep < 0) {
                skillcode = 0;
                skillstep = 10;
            }
            int direction = 0;
            // The gate squares its values, so it opens beyond 0.8 either way; that axis then also
            // passes one of these 0.64 tests, and the stroke adds at least one digit.
            if (axis("Vertical") > k_stroke_threshold) {
                skillcode += 1;
                direction = 1;
            }
            if (axis("Vertical") < -k_stroke_threshold) {
                skillcode += 2;
                direction = 2;
            }
            if (axis("Horizontal") > k_stroke_threshold) {
                skillcode += 3;
                direction = 3;
            }
            if (axis("Horizontal") < -k_stroke_threshold) {
                skillcode += 4;
                direction = 4;
            }
            if (skillstep == 10) {
                VisualUI(1, direction);
                // Moves the first digit to the tens place, so up becomes 10 and a following right
                // makes 13. FingerSeal below needs the shifted code.
                skillcode *= 10;
            } else {
                VisualUI(2, direction);
            }
            FingerSeal();
            skillstep -= 10;
        }
    }

    // Cooldown: the seal display slides off the screen and everything else waits.
    if (!(magicDelay > 0.0f)) {
        if (VisualUIs) {
            if (auto rect = VisualUIs.get<platform::UiRect>()) {
                rect->position.y += k_slide_speed * dt;  // reference pixels grow downward
            }
        }
        return;
    }

    // idleOn is set at the release that ends a seal, and the cooldown returns above this line, so
    // after a cast the hands keep their last pose until the cooldown is over.
    if (idleOn) {
        if (animator) animator->set_integer("AnimNum", 0);
        idleOn = false;
    }

    // The code is 0 until a first stroke lands, so this clears the old arrows and undoes the
    // cooldown's slide before a new seal begins.
    if (skillcode == 0) {
        set_image_color(vis1, k_arrow_hidden);
        set_image_color(vis2, k_arrow_hidden);
        if (VisualUIs) {
            if (auto rect = VisualUIs.get<platform::UiRect>()) rect->position = platform::Vec2(0.0f, 0.0f);
        }
    }

    if (released) {
        // The seal is cast at the release of its second press.
        if (skillstep < 0) {
            sealNum = spell_for_seal(skillcode);
            MagicUI.set_active(false);
            if (sealNum >= 1) DoMagic(sealNum);
            skillcode = 0;
            sealNum = 0;
            idleOn = true;
        }
        skillset = false;
    }
}

void Controll::StartControll() {
    HANDS.set_active(true);
    StartGame = true;
}

// Suspending leaves skillcode, skillstep and magicDelay as they are, so a half-entered seal or a
// running cooldown continues from the same point afterwards.
void Controll::WhileMove(bool ok) {
    if (ok) {
        StartGame = false;
        MagicUI.set_active(false);
    } else {
        StartGame = true;
    }
    if (animator) animator->set_integer("AnimNum", 0);
}

void Controll::Death() {
    // The first call switches this component off; that is what makes later calls do nothing.
    if (!enabled()) return;
    if (ObjectRef manager = find("GameManager")) {
        if (auto gm = manager.get<GameManager>()) gm->LevelFinished(false);
    }
    HANDS.set_active(false);
    object().add<DeathEffect>();
    StartGame = false;
    set_enabled(false);
}

// Leaves targetenemy unchanged when no listed enemy has the tag, so update calls this again on
// later frames until one qualifies.
void Controll::FindNearEnemy() {
    float best = k_no_target_distance;
    const Vec3 hero = object().position();
    for (const ObjectRef& enemy : enemyss) {
        if (!enemy || !enemy.compare_tag("Enemy")) continue;
        const float d = platform::distance(enemy.position(), hero);
        if (d < best) {
            targetenemy = enemy;
            best = d;
        }
    }
}

void Controll::LookAtSmooth(ObjectRef me, Vec3 target, float t) {
    // The last argument is a fraction of the remaining turn: a 0.02 second frame at rate 2.5 gives
    // 0.05, so the turn slows as it nears the target.
    const platform::Quat look = platform::look_rotation(target - me.position(), platform::k_vec3_up);
    me.set_rotation(platform::lerp(me.rotation(), look, delta_time() * t));
}

void Controll::VisualUI(int step, int fside) {
    ObjectRef arrow;
    if (step == 1) {
        set_image_color(vis1, k_arrow_shown);
        set_image_color(vis2, k_arrow_hidden);
        arrow = vis1;
    } else {
        set_image_color(vis2, k_arrow_shown);
        arrow = vis2;
    }
    float angle = 0.0f;
    if (fside == 2) angle = 180.0f;
    if (fside == 3) angle = 270.0f;
    if (fside == 4) angle = 90.0f;
    arrow.set_local_euler_angles(Vec3(0.0f, 0.0f, angle));
    if (arrow_big) {
        arrow_big.add<AlphaPingPong>();
        arrow_big.set_local_euler_angles(Vec3(0.0f, 0.0f, angle));
    }
}

void Controll::FingerSeal() {
    if (animator) animator->set_integer("AnimNum", pose_for_seal(skillcode));
}

void Controll::DoMagic(int numMagic) {
    // A seal whose number has no template in the scene still starts the cooldown.
    const size_t index = static_cast<size_t>(numMagic - 1);
    // Spell numbers start at 1, so spell 6 uses MagicPrefabs[5]; a number below 1 would wrap to a
    // huge index and fail the size test.
    if (index < MagicPrefabs.size() && MagicPrefabs[index]) {
        platform::instantiate(world(), MagicPrefabs[index], MagicResp);
    }
    // update adds frame time to this and takes strokes again once it is above 0, about three
    // seconds later.
    magicDelay = -k_cooldown;
    if (!MagicIco.empty() && magic_ico) {
        if (auto image = magic_ico.get<platform::Image>()) image->sprite = MagicIco[0];
    }
}

void Controll::set_image_color(ObjectRef object, Color color) {
    if (!object) return;
    if (auto image = object.get<platform::Image>()) image->color = color;
}

// Without an input service this reads as a centred stick, so no stroke can start.
float Controll::axis(const char* name) const {
    const platform::Input* input = world().services().input;
    return input != nullptr ? input->joystick_axis(name) : 0.0f;
}
