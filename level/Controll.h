#pragma once
// The hero's finger-seal casting: two strokes on the on-screen joystick pick a spell from the seal table,
// the hands take a pose after each stroke, the chosen spell template is spawned under the spell anchor
// and a 3-second cooldown follows. The hero keeps turning toward the nearest enemy meanwhile, and its
// death loses the level and rolls it over.

#include "platform/animation.h"
#include "platform/assets.h"
#include "platform/scene.h"
#include "platform/ui.h"

#include <vector>

class Controll : public platform::Component {
public:
    // Spell number 1 to 12 chosen when a seal ends; 0 for none.
    int sealNum = 0;
    // The casting hands; their animator's int parameter "AnimNum" is the pose.
    platform::ObjectRef HANDS;
    // The spell anchor, directly under the hero: every spell is spawned as its child.
    platform::ObjectRef MagicResp;
    // Spell templates: element n - 1 is spell number n.
    std::vector<platform::AssetRef<platform::Template>> MagicPrefabs;
    // Spell icons; element 0 is shown at every cast.
    std::vector<platform::AssetRef<platform::Sprite>> MagicIco;
    // Casting runs; the per-frame work does nothing while it is false.
    bool StartGame = false;
    // The seal code being built: tens digit from the first stroke, units digit from the second.
    int skillcode = 0;
    // The objects tagged "Enemy" before the first frame: the candidates for the target.
    std::vector<platform::ObjectRef> enemyss;
    // The current target.
    platform::ObjectRef targetenemy;

    static void describe(platform::TypeBuilder<Controll>& t);

    void start() override;
    void update() override;

    // Shows the hands and lets casting run (the Play button).
    void StartControll();
    // Pauses casting while a waypoint moves the hero (true) and resumes it on arrival (false).
    void WhileMove(bool ok);
    // The hero is reached by an enemy: the level is lost and the hero rolls over. Acts once.
    void Death();

    // The spell number of a seal code, 0 when the code gives no spell.
    static int spell_for_seal(int code);
    // The hands pose shown for a seal code after a stroke (1 for a code outside the table).
    static int pose_for_seal(int code);

private:
    void FindNearEnemy();
    void LookAtSmooth(platform::ObjectRef me, platform::Vec3 target, float t);
    void VisualUI(int step, int fside);
    void FingerSeal();
    void DoMagic(int numMagic);

    void set_image_color(platform::ObjectRef object, platform::Color color);
    float axis(const char* name) const;

    platform::Ref<platform::Animator> animator;
    platform::ObjectRef MagicUI;
    platform::ObjectRef magic_ico;
    // Cooldown clock: -3 right after a cast, grows by the frame time; casting is live above 0.
    float magicDelay = 0.0f;
    // Put the hands back to pose 0 in the next live frame.
    bool idleOn = false;
    // A stroke has been taken during the current press.
    bool skillset = false;
    // 10 before the first stroke of a seal, 0 after it, -10 after the second.
    int skillstep = 0;
    platform::ObjectRef vis1;
    platform::ObjectRef vis2;
    platform::ObjectRef arrow_big;
    platform::ObjectRef VisualUIs;
};
