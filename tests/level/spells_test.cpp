// What the spell kinds share: their lifetimes, the once-only effect of the earth spikes and the
// hypnosis, and the contact spells' choice of whom to kill. Hand-built worlds; contacts are reported to
// the spell as the physics layer reports them.

#include "common/spell_world.h"

#include "level/EarthSpikes.h"
#include "level/FireBall.h"
#include "level/Hypno1.h"
#include "level/Lightning1.h"
#include "level/WaterBlast.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using platform::AssetRef;
using platform::ObjectRef;
using platform::Template;
using platform::Vec3;
using testing_support::SpellWorld;
using testing_support::first_frame_past;

namespace {

// Turns times in seconds into frame counts below, so it has to agree with the step that SpellWorld
// takes in each frame.
constexpr double k_dt = 1.0 / 60.0;

AssetRef<Template> earth_spikes(SpellWorld& w) {
    return w.spell("EarthSpikes", "EarthSpikes", {{"EffectSpikes", "templates/Spikes.json"}});
}

// Both kinds use the same component and differ in the Hypno2 flag. Both effects are set either
// way, so when no HeadBoom appears for the plain hypnosis it is the flag that held it back, not a
// missing template.
AssetRef<Template> hypnosis(SpellWorld& w, bool head) {
    return w.spell(head ? "HeadHypnosis" : "Hypnosis", "Hypno1",
                   {{"Hypno2", head}, {"effectHypno", "templates/HypnoRing.json"},
                    {"effectHypno2", "templates/HeadBoom.json"}});
}

// LightningWall is a path made of the spell object's name and its child's name, so the child added
// here must keep the name Wall or the path leads nowhere. The speed of 0 leaves the spell where it
// is cast.
AssetRef<Template> lightning(SpellWorld& w, float speed = 0.0f) {
    return w.spell("Lightning", "Lightning1",
                   {{"LightningWall", "Lightning/Wall"}, {"speed", speed}, {"effectEnemy", "templates/Hit.json"}},
                   {{"children", {{{"name", "Wall"}}}}});
}

AssetRef<Template> water_blast(SpellWorld& w) { return w.spell("WaterBlast", "WaterBlast"); }

// With the default speed of 0 the ball does not fly off, so it meets nothing unless a test reports
// a contact to it.
AssetRef<Template> fire_ball(SpellWorld& w, float speed = 0.0f) {
    return w.spell("FireBall", "FireBall",
                   {{"speed", speed}, {"effectEnemy", "templates/Hit.json"}, {"effectSelf", "templates/Explosion.json"}});
}

using SpellMaker = std::function<AssetRef<Template>(SpellWorld&)>;

// The spell component on a spell object reacts to a trigger contact.
void report_contact(ObjectRef spell, ObjectRef other) {
    // Calls the handlers directly, so the reaction happens at once and does not depend on shapes,
    // movement or a physics step. The components a spell does not have are skipped, so one
    // function serves all three kinds.
    const platform::TriggerContact contact = SpellWorld::contact_with(other);
    if (auto c = spell.get<Lightning1>()) c->on_trigger_enter(contact);
    if (auto c = spell.get<WaterBlast>()) c->on_trigger_enter(contact);
    if (auto c = spell.get<FireBall>()) c->on_trigger_enter(contact);
}

}  // namespace

TEST(Spells, EachSpellObjectGoesAtTheEndOfItsLifetime) {
    struct Case {
        const char* name;
        SpellMaker make;
        double lifetime;
    };
    // Makers that take only the world are listed by name. The others need a lambda, since a
    // default argument is lost when a function is stored in a std::function.
    const std::vector<Case> cases = {
        {"earth spikes", earth_spikes, 6.0},
        {"hypnosis", [](SpellWorld& w) { return hypnosis(w, false); }, 6.0},
        {"head explosion", [](SpellWorld& w) { return hypnosis(w, true); }, 6.0},
        {"lightning", [](SpellWorld& w) { return lightning(w); }, 4.0},
        {"water blast", water_blast, 3.0},
        {"fire ball without a contact", [](SpellWorld& w) { return fire_ball(w); }, 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpellWorld w;
        w.begin();
        w.play();
        const ObjectRef spell = w.cast(c.make(w));
        ASSERT_TRUE(spell);
        // Stops 0.05 s, about three frames, before the end. For a lifetime of 6 s that is 5.95 *
        // 60, about 357 frames. The margin absorbs the rounding in the timer and in the cast to
        // int.
        w.frames(static_cast<int>((c.lifetime - 0.05) / k_dt));
        EXPECT_TRUE(spell);
        // About six more frames carry the run past the end of the lifetime, so the object must go
        // within a narrow window around it.
        w.frames(static_cast<int>(0.1 / k_dt));
        EXPECT_FALSE(spell);
    }
}

TEST(Spells, EarthSpikesAndHypnosisActOnceInTheFirstFramePast1_2SecondsOnEnemiesTaggedEnemyOnly) {
    struct Case {
        const char* name;
        SpellMaker make;
        const char* effect;  // spawned under each enemy acted on
    };
    const std::vector<Case> cases = {
        {"earth spikes", earth_spikes, "Spikes"},
        {"hypnosis", [](SpellWorld& w) { return hypnosis(w, false); }, "HypnoRing"},
        {"head explosion", [](SpellWorld& w) { return hypnosis(w, true); }, "HypnoRing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpellWorld w;
        const ObjectRef near = w.add_enemy(Vec3(0.0f, 0.0f, 10.0f), 0.0f, "Near");
        const ObjectRef far = w.add_enemy(Vec3(0.0f, 0.0f, 40.0f), 0.0f, "Far");
        w.begin();
        w.play();
        // Confirms the setup: at 40 units a living enemy carries the other tag, so the spell has
        // to pass it over because of the tag and not because it is missing.
        ASSERT_EQ(far.tag(), "HideEnemy");
        w.cast(c.make(w));

        const int acting_frame = first_frame_past(1.2f, k_dt);
        // Runs up to the frame before the action. Together with the single frame below this fixes
        // the moment to one frame, neither earlier nor later.
        w.frames(acting_frame - 1);
        EXPECT_TRUE(w.spawns_of(c.effect).empty());
        w.frame();
        EXPECT_EQ(w.spawns_of(c.effect), std::vector<std::string>{"Near"});

        // The far enemy comes near afterwards: it is left alone, and nothing acts a second time.
        far.set_position(Vec3(0.0f, 0.0f, 20.0f));
        // Ends about 5.2 s after the cast, still inside the spell's 6 s, so the spell object is
        // there all the while and could act again. The far enemy has the tag Enemy by then and
        // would be hit if it did.
        w.frames(static_cast<int>(4.0 / k_dt));
        EXPECT_EQ(far.tag(), "Enemy");
        EXPECT_TRUE(SpellWorld::alive(far));
        EXPECT_EQ(far.get<Enemy>()->Speed, 0.0f);
        EXPECT_EQ(w.spawns_of(c.effect), std::vector<std::string>{"Near"});
        (void)near;
    }
}

// The decoy has the tag that the spells search by but no Enemy component, so a spell that took the
// component for granted would break on it.
TEST(Spells, ObjectTaggedEnemyWithoutAnEnemyGetsTheFirstEffectAndTheSpellGoesOn) {
    struct Case {
        const char* name;
        SpellMaker make;
        const char* effect;
        std::vector<std::string> log;  // lines written
        bool real_dies;
    };
    const std::vector<Case> cases = {
        {"earth spikes", earth_spikes, "Spikes", {"Decoy", "Real"}, true},
        {"hypnosis", [](SpellWorld& w) { return hypnosis(w, false); }, "HypnoRing", {}, false},
        {"head explosion", [](SpellWorld& w) { return hypnosis(w, true); }, "HypnoRing", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpellWorld w;
        const ObjectRef decoy = w.tw.world->create_object("Decoy");
        decoy.set_tag("Enemy");
        decoy.set_position(Vec3(0.0f, 0.0f, 8.0f));
        const ObjectRef real = w.add_enemy(Vec3(3.0f, 0.0f, 8.0f), 0.0f, "Real");
        w.begin();
        w.play();
        w.cast(c.make(w));
        // 1.5 s lies past the moment of action at 1.2 s and well before the spell's own end.
        w.frames(static_cast<int>(1.5 / k_dt));

        // The order matters: the decoy comes first, so the entry for Real shows that the spell
        // carried on after an object without an Enemy.
        EXPECT_EQ(w.spawns_of(c.effect), (std::vector<std::string>{"Decoy", "Real"}));
        // The second effect of the head explosion goes to the real enemy only.
        EXPECT_EQ(w.spawns_of("HeadBoom"), std::string(c.name) == "head explosion"
                                               ? std::vector<std::string>{"Real"}
                                               : std::vector<std::string>{});
        // The whole log is compared, so a warning or error about the decoy would fail here too.
        // The spikes write a name for each tagged object, the decoy included.
        EXPECT_EQ(w.tw.log.lines(), c.log);
        // The head explosion has put its second effect under Real by now, yet Real is expected to
        // live: the spell itself kills nothing in this time.
        EXPECT_EQ(SpellWorld::alive(real), !c.real_dies);
        EXPECT_EQ(decoy.tag(), "Enemy");
    }
}

// Each of the three spells meets each of the four objects in a world of its own, twelve runs in
// all, so no death or count carries over from one to the next.
TEST(Spells, ContactSpellsKillNearAndFarEnemiesTheyTouchAndNothingElse) {
    struct Kind {
        const char* name;
        SpellMaker make;
    };
    const std::vector<Kind> kinds = {
        {"lightning", [](SpellWorld& w) { return lightning(w); }},
        {"water blast", water_blast},
        {"fire ball", [](SpellWorld& w) { return fire_ball(w); }},
    };
    struct Case {
        Vec3 position;
        bool enemy;  // an object with an Enemy, or a plain one
        const char* tag;  // its tag when touched
        bool dies;
    };
    const std::vector<Case> cases = {
        {Vec3(0.0f, 0.0f, 10.0f), true, "Enemy", true},
        {Vec3(0.0f, 0.0f, 40.0f), true, "HideEnemy", true},
        {Vec3(0.0f, 0.0f, 10.0f), false, "Untagged", false},
        {Vec3(0.0f, 0.0f, 10.0f), false, "Player", false},
    };
    for (const Kind& k : kinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(k.name) + " touching " + c.tag);
            SpellWorld w;
            ObjectRef other;
            if (c.enemy) {
                other = w.add_enemy(c.position, 0.0f, "Touched");
            } else {
                other = w.tw.world->create_object("Touched");
                other.set_position(c.position);
                // Only plain objects get their tag by hand. An enemy's tag follows from its
                // distance: Enemy at 10 units, HideEnemy at 40.
                other.set_tag(c.tag);
            }
            w.begin();
            w.play();
            const int count = w.game().enemyCount;
            const ObjectRef spell = w.cast(k.make(w));
            w.frame();
            // Makes sure that the object has the row's tag at the moment of contact. Without it a
            // far enemy that was still tagged as near would pass without testing the far case.
            ASSERT_EQ(other.tag(), c.tag);
            report_contact(spell, other);
            w.frame();
            // A killed enemy ends up Untagged, so later searches by tag no longer find it.
            // Whatever survives keeps the tag it had.
            EXPECT_EQ(other.tag(), c.dies ? "Untagged" : c.tag);
            EXPECT_EQ(w.game().enemyCount, c.dies ? count - 1 : count);
            // Plain objects have no Enemy to ask about, so for them the unchanged tag and count
            // have to be enough.
            if (c.enemy) {
                EXPECT_EQ(SpellWorld::alive(other), !c.dies);
            }
        }
    }
}
