// What the customization menu and the customization debug panel do alike once their sections are on
// screen: start-up, part controls, Randomize, colour grids, status lines, the per-pass material
// application, and the restore, bake and log at the end. Every test runs on both panels.

#include "common/alloc_counter.h"
#include "common/customization_rig.h"
#include "customization/CustomizationMenuScript.h"
#include "customization_debug/CustomizationDebugScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

using customization_rig::Options;
using customization_rig::Rig;
using platform::Color;
using platform::GuiControl;
using platform::MaterialRef;
using platform::Rect;
using platform::Vec2;

namespace {

// Shared fixture for both panels. gtest makes a new instance for each test, so no panel state
// passes from one test to the next. Because the base class depends on the type parameter, test
// bodies must reach its members through this->. Tests that loop over cases or seeds leave this rig
// unused: they build a new Rig<TypeParam> for each round and repeat the opening step themselves.
template <class Panel>
class Panels : public ::testing::Test {
protected:
    Rig<Panel> rig;
    // Builds the character and brings the sections on screen.
    void build(const Options& o = {}) {
        // The character must be built before open(), because open() may press a button and that
        // button has to be on screen first.
        rig.build(o);
        open();
    }
    // Declared without a general body, so a further panel type added to PanelTypes fails to link
    // until it gets its own specialisation. The specialisations have to stand above the first test
    // that uses them.
    void open();
    // The own copies' value of a float property on every part.
    void expect_outline(const char* part, float width) {
        // ASSERT_TRUE returns only from this helper. A part without a material is recorded as a
        // failure, but the calling test goes on with its next line.
        const MaterialRef& m = rig.worn(part);
        ASSERT_TRUE(m);
        EXPECT_NEAR(m->get_float("_Outline"), width, 1e-6f) << part;
    }
};

// The menu shows nothing but its opening button at first. One press brings up the sections that
// the tests work on.
template <>
void Panels<CustomizationMenuScript>::open() {
    rig.tap("Customization Menu");
}

// The debug panel is on screen from its first pass.
template <>
void Panels<CustomizationDebugScript>::open() {}

using PanelTypes = ::testing::Types<CustomizationMenuScript, CustomizationDebugScript>;
TYPED_TEST_SUITE(Panels, PanelTypes);

// The order matters: ColourPressesDressTheSelectedPartAndKeepIt pairs this list by index with its
// table of starting materials, so a part added or moved here must be added or moved there as well.
const char* const k_all_parts[] = {"Body", "Face", "Mask", "Hood", "Visor1", "Visor2", "Visor3"};
const char* const k_visors[] = {"Visor1", "Visor2", "Visor3"};

// ------------------------------------------------------------------------------------------- start-up

TYPED_TEST(Panels, OutlineStyleFollowsTheBodyShaderNameAndQualityTheSetting) {
    struct Case {
        const char* name;
        const char* body_shader;  // which rig shader the body's material uses
        bool high_quality;
        const char* expected;     // the shader the parts' copies wear after the first pass
        bool ramp;                // toon style: the ramp is on the copies
        float width;              // the body's outline width after start-up
    };
    // The style comes from the name of the body's shader, the quality only from the setting: a
    // body on standardHQ with the setting off ends on standard, and one on toon with it on ends on
    // toonHQ. Where the name holds both words, or neither, standard wins. The plain shader gives
    // no width, so the 0.004 set on its material is ignored and the copies get 0.
    const Case cases[] = {
        {"HQ standard, HQ off", "standardHQ", false, "standard", false, 0.004f},
        {"HQ standard, HQ on", "standardHQ", true, "standardHQ", false, 0.004f},
        {"toon, HQ on", "toon", true, "toonHQ", true, 0.004f},
        {"toon HQ, HQ off", "toonHQ", false, "toon", true, 0.004f},
        {"both words", "both", true, "standardHQ", false, 0.004f},
        {"neither word", "neither", false, "standard", false, 0.004f},
        {"not an outline shader", "plain", true, "standardHQ", false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig<TypeParam> rig;
        // Translates the names used in the table into this rig's shader objects. The two special
        // cases below add their own entry and also replace a toon entry, so that the map agrees
        // with the shader field they change on the component.
        std::map<std::string, std::shared_ptr<platform::Shader>> shaders = {
            {"standard", rig.standard}, {"standardHQ", rig.standardHQ}, {"toon", rig.toon},
            {"toonHQ", rig.toonHQ},     {"plain", rig.plain}};
        Options o;
        o.fields["useHiqhQualityOutlines"] = c.high_quality;
        // The shader named with both words is also made the component's high-quality toon shader.
        // Expecting standardHQ without a ramp shows that the word in the name decides, not the
        // field in which the shader is entered.
        if (std::string_view(c.body_shader) == "both") {
            shaders["both"] = rig.shader("Custom/Standard Toon");
            o.fields["toonOutlineShaderHQ"] = "Custom/Standard Toon";
            shaders["toonHQ"] = shaders["both"];
        }
        // The same check from the other side: this shader is the component's toon shader, yet its
        // name lacks the word, so the copies must end on standard and carry no ramp.
        if (std::string_view(c.body_shader) == "neither") {
            shaders["neither"] = rig.shader("Custom/Outline");
            o.fields["toonOutlineShader"] = "Custom/Outline";
            shaders["toon"] = shaders["neither"];
        }
        // Works on a copy of the material, so the shader and width set here do not reach the rig's
        // own BlackUniform.
        auto body = std::make_shared<platform::Material>(*rig.material("BlackUniform"));
        body->shader = shaders.at(c.body_shader);
        body->set_float("_Outline", 0.004f);
        o.part_materials["Body"] = body;
        rig.build(o);
        if constexpr (std::is_same_v<TypeParam, CustomizationMenuScript>) rig.tap("Customization Menu");

        for (const char* part : k_all_parts) {
            ASSERT_TRUE(rig.renderer(part).has_own_copy()) << part;
            EXPECT_EQ(rig.worn(part)->shader, shaders.at(c.expected)) << part;
            EXPECT_EQ(rig.worn(part)->get_texture("_Ramp") != nullptr, c.ramp) << part;
        }
        // The body's width is not only kept on the body: the mask must show the same number, since
        // the start-up width read from the body's material is applied to the other part as well.
        EXPECT_FLOAT_EQ(rig.worn("Body")->get_float("_Outline"), c.width);
        EXPECT_FLOAT_EQ(rig.worn("Mask")->get_float("_Outline"), c.width);
    }
}

// Visor1 has a width of 0.009 but sits on a plain shader, so it is passed over. Visor2 is the
// first on an outline shader and its 0.025 goes to all three visors, Visor1 included. Visor3's
// 0.011 comes too late to count. The face shows that the visor width stays apart from the body
// width of 0.01.
TYPED_TEST(Panels, VisorWidthComesFromTheFirstVisorOnAnOutlineShader) {
    auto off = std::make_shared<platform::Material>(*this->rig.material("BlackVisorT1"));
    off->shader = this->rig.plain;
    off->set_float("_Outline", 0.009f);
    auto second = std::make_shared<platform::Material>(*this->rig.material("BlackVisorT4"));
    second->set_float("_Outline", 0.025f);
    auto third = std::make_shared<platform::Material>(*this->rig.material("Black2VisorT2"));
    third->set_float("_Outline", 0.011f);
    Options o;
    o.part_materials = {{"Visor1", off}, {"Visor2", second}, {"Visor3", third}};
    this->build(o);
    for (const char* v : k_visors) this->expect_outline(v, 0.025f);
    this->expect_outline("Face", 0.01f);
}

TYPED_TEST(Panels, VisorTypesStartInBlackAndVisor3InBlack2) {
    this->build();
    struct Case {
        const char* visor;
        const char* type;
        const char* worn;
    };
    // All rows run on one rig, one after the other, so a row starts from what the rows before it
    // left. Visor1 goes to Type0 and then from there to Type3. A type press changes the number at
    // the end of the material name and keeps the visor's colour key, which is Black2 for Visor3.
    const Case cases[] = {{"Visor1", "Type0", "BlackVisorT0"}, {"Visor1", "Type3", "BlackVisorT3"},
                          {"Visor2", "Type2", "BlackVisorT2"}, {"Visor3", "Type0", "Black2VisorT0"},
                          {"Visor3", "Type4", "Black2VisorT4"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.visor) + " " + c.type);
        this->rig.tap(c.visor);
        this->rig.frame();  // the selected part follows at the next frame
        this->rig.tap(c.type);
        EXPECT_EQ(this->rig.worn_name(c.visor), c.worn);
    }
}

// ------------------------------------------------------------------------------------ part controls

TYPED_TEST(Panels, PartButtonTakesEffectOnTheFlagsAtOnceAndOnTheTitleNextFrame) {
    this->build();
    EXPECT_EQ(this->rig.label_at(10, 5), "Body");
    // The body has no types, so the absence of this button before the press proves that the press
    // on Visor2 is what brings it up.
    EXPECT_EQ(this->rig.button("Type0"), nullptr);
    this->rig.tap("Visor2");
    // The visor buttons show in the frame of the press, while the title still names the body.
    EXPECT_NE(this->rig.button("Type0"), nullptr);
    EXPECT_EQ(this->rig.label_at(10, 5), "Body");
    this->rig.frame();
    EXPECT_EQ(this->rig.label_at(10, 5), "Visor2");
}

TYPED_TEST(Panels, TurnButtonsTurnOncePerHeldPassAndTheMiddleOneResets) {
    this->build();
    const Rect left = this->rig.item(GuiControl::repeat_button, "<")->rect;
    const Vec2 at{left.x + 1, left.y + 1};
    // The press frame has two passes that see the button held (press and repaint), each later held
    // frame one (repaint).
    this->rig.frame(at, true);
    for (int i = 0; i < 8; ++i) this->rig.frame(at);
    // The release frame adds no turn. The press frame gives 2 and the eight held frames give 1
    // each, so the sum is 10 turns of 1.15, or 11.5 in all.
    this->rig.frame(at, false, true);
    const platform::Vec3 euler = this->rig.character.euler_angles();
    EXPECT_NEAR(euler.y, 10 * 1.15f, 1e-3f);

    const Rect right = this->rig.item(GuiControl::repeat_button, ">")->rect;
    this->rig.tap_at({right.x + 1, right.y + 1});
    // A tap holds the button for the two passes of its press frame, so it turns back twice: 10 - 2
    // = 8 steps, or 9.2.
    EXPECT_NEAR(this->rig.character.euler_angles().y, 8 * 1.15f, 1e-3f);

    // The reset button has no caption and is therefore looked up by the empty text. It must set
    // the rotation to exactly the identity, whatever angle the turns have left.
    const Rect middle = this->rig.item(GuiControl::repeat_button, "")->rect;
    this->rig.tap_at({middle.x + 1, middle.y + 1});
    EXPECT_EQ(this->rig.character.rotation(), platform::k_quat_identity);
}

// A type press swaps the colour buttons on offer but leaves the face in Tan2Face. The new type
// reaches the face only with the next colour press, as the row with Type2 and Tan in the colour
// table below shows.
TYPED_TEST(Panels, FaceTypeButtonsChooseThePaletteOnly) {
    this->build();
    this->rig.tap("Face");
    this->rig.frame();
    ASSERT_NE(this->rig.button("Tan3"), nullptr);
    EXPECT_EQ(this->rig.button("BlackAlt"), nullptr);
    EXPECT_EQ(this->rig.button("BlackSolid"), nullptr);
    this->rig.tap("Type2");
    EXPECT_NE(this->rig.button("BlackAlt"), nullptr);
    EXPECT_NE(this->rig.button("BlackSolid"), nullptr);
    EXPECT_EQ(this->rig.button("Tan3"), nullptr);
    EXPECT_EQ(this->rig.worn_name("Face"), "Tan2Face");
    this->rig.tap("Type1");
    EXPECT_NE(this->rig.button("Tan3"), nullptr);
    EXPECT_EQ(this->rig.worn_name("Face"), "Tan2Face");
}

TYPED_TEST(Panels, OnAndOffShowOrHideOnlyTheSelectedHoodOrVisor) {
    this->build();
    this->rig.tap("Hood");
    // No frame is run between the part press and OFF. The ON and OFF buttons must already act on
    // the new part in the frame of its press, before the title follows.
    this->rig.tap("OFF");
    EXPECT_FALSE(this->rig.parts["Hood"].active_self());
    for (const char* v : k_visors) EXPECT_TRUE(this->rig.parts[v].active_self());
    this->rig.tap("ON");
    EXPECT_TRUE(this->rig.parts["Hood"].active_self());

    this->rig.tap("Visor2");
    this->rig.tap("OFF");
    EXPECT_FALSE(this->rig.parts["Visor2"].active_self());
    EXPECT_TRUE(this->rig.parts["Visor1"].active_self());
    EXPECT_TRUE(this->rig.parts["Visor3"].active_self());
    EXPECT_TRUE(this->rig.parts["Hood"].active_self());
}

// --------------------------------------------------------------------------------------- Randomize

TYPED_TEST(Panels, RandomizeDrawsEachPartInOrderFromItsList) {
    for (bool with_hood : {true, false}) {
        for (uint64_t seed : {1u, 2u, 3u, 11u, 42u, 99u}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + (with_hood ? "" : " without hood"));
            Rig<TypeParam> rig;
            Options o;
            o.seed = seed;
            o.with_hood = with_hood;
            rig.build(o);
            if constexpr (std::is_same_v<TypeParam, CustomizationMenuScript>) rig.tap("Customization Menu");
            // Seeding again directly before the press makes the sequence start at Randomize,
            // whatever was drawn during start-up. Without it a draw added to start-up would shift
            // every expected value below.
            rig.random.reseed(seed);
            rig.tap("Randomize");

            // The same draws, made here in the documented order.
            using customization_rig::material_name;
            using customization_rig::Set;
            // This generator has to stay in step with the panel's. Many of the draws sit inside
            // the EXPECT_EQ arguments, so removing or reordering an expectation also shifts all
            // the draws after it. The order is body colour, face type and colour, mask colour,
            // hood state and colour, then type, state and colour for each visor.
            platform::Random r(seed);
            const auto mains = customization_rig::main_keys();
            const auto solids = customization_rig::solid_keys();
            const auto tones = customization_rig::skin_tones();
            EXPECT_EQ(rig.worn_name("Body"), material_name(Set::uniform, mains[static_cast<size_t>(r.range(0, 52))]));
            // The upper bound of range is exclusive, so this gives 1, 2 or 3. Only 3 picks the
            // second face set with its 53 solid keys. Both 1 and 2 lead to the first set with its
            // 16 skin tones, which makes a skin tone twice as likely.
            const int face = r.range(1, 4);
            if (face == 3) {
                EXPECT_EQ(rig.worn_name("Face"), material_name(Set::face2, solids[static_cast<size_t>(r.range(0, 53))]));
            } else {
                EXPECT_EQ(rig.worn_name("Face"), material_name(Set::face1, tones[static_cast<size_t>(r.range(0, 16))]));
            }
            EXPECT_EQ(rig.worn_name("Mask"), material_name(Set::uniform, mains[static_cast<size_t>(r.range(0, 52))]));
            // The hood's state is drawn even when the character has no hood, but its colour is
            // not. Leaving the hood out therefore shortens the sequence by one draw, not two, and
            // the visors' values depend on that.
            const int hood = r.range(1, 4);
            if (with_hood) {
                EXPECT_EQ(rig.worn_name("Hood"), material_name(Set::uniform, mains[static_cast<size_t>(r.range(0, 52))]));
                // The hood is hidden for one of three values and shown for two, while a visor
                // further down is shown for one value and hidden for two.
                EXPECT_EQ(rig.parts["Hood"].active_self(), hood != 3);
            }
            for (const char* v : k_visors) {
                const int type = r.range(0, 5);
                const int shown = r.range(1, 4);
                // The colour is drawn last because its range depends on the type: type 0 chooses
                // among the solid keys, types 1 to 4 among the main keys. The set is found by
                // adding the type to visor0, so the five visor sets must stay next to each other
                // and in order in the enum.
                const auto& keys = type == 0 ? solids : mains;
                const Set set = static_cast<Set>(static_cast<int>(Set::visor0) + type);
                EXPECT_EQ(rig.worn_name(v), material_name(set, keys[static_cast<size_t>(r.range(0, static_cast<int>(keys.size())))]))
                    << v;
                EXPECT_EQ(rig.parts[v].active_self(), shown == 1) << v;
            }
            // The face palette follows the face's set.
            rig.tap("Face");
            EXPECT_EQ(rig.button("Tan8") != nullptr, face != 3);
        }
    }
}

TYPED_TEST(Panels, RandomizeLeavesTheKeptMaterials) {
    Options o;
    o.fields["saveChanges"] = true;
    o.fields["debugLogChangesMade"] = false;
    this->build(o);
    this->rig.tap("Randomize");
    // With saving on, quitting puts the kept materials back on the parts. Finding the starting
    // names again proves that Randomize changed only what was worn and never the record of what to
    // keep.
    this->rig.tw.world->quit();
    EXPECT_EQ(this->rig.worn_name("Body"), "BlackUniform");
    EXPECT_EQ(this->rig.worn_name("Face"), "Tan2Face");
    EXPECT_EQ(this->rig.worn_name("Mask"), "GreyUniform");
}

// -------------------------------------------------------------------------------------- colour grids

TYPED_TEST(Panels, ColourPressesDressTheSelectedPartAndKeepIt) {
    struct Case {
        const char* name;
        std::vector<const char*> presses;  // part buttons and colour buttons, in order
        const char* part;
        const char* worn;   // after the presses
        const char* kept;   // what the bake puts back at quit
    };
    // Worn and kept can differ. A normal colour press sets both, a type press changes only the
    // worn one, and BlackSolid is worn but not kept. For Visor2, which starts in type 4, Cyan
    // keeps CyanVisorT4, and Type2 then shows CyanVisorT2 while the kept one stays in type 4.
    // After BlackSolid a type press has no effect on the visor: Type3 leaves it in
    // BlackSolidVisorT0.
    const Case cases[] = {
        {"hood, Blue2", {"Hood", "Blue2"}, "Hood", "Blue2Uniform", "Blue2Uniform"},
        {"body, Tan (main grid)", {"Tan"}, "Body", "TanUniform", "TanUniform"},
        {"mask, YellowAlt2", {"Mask", "YellowAlt2"}, "Mask", "YellowAlt2Uniform", "YellowAlt2Uniform"},
        {"face type 1, Tan", {"Face", "Tan"}, "Face", "TanFace", "TanFace"},
        {"face type 1, Brown8", {"Face", "Brown8"}, "Face", "Brown8Face", "Brown8Face"},
        {"face type 2, Tan", {"Face", "Type2", "Tan"}, "Face", "TanFaceT2", "TanFaceT2"},
        {"face, BlackSolid keeps the old", {"Face", "Type2", "BlackSolid"}, "Face", "BlackSolidFaceT2", "Tan2Face"},
        {"visor 2 in type 4, Cyan", {"Visor2", "Cyan"}, "Visor2", "CyanVisorT4", "CyanVisorT4"},
        {"visor 2, Cyan then Type2", {"Visor2", "Cyan", "Type2"}, "Visor2", "CyanVisorT2", "CyanVisorT4"},
        {"visor 1, BlackSolid", {"Visor1", "Green", "BlackSolid"}, "Visor1", "BlackSolidVisorT0", "GreenVisorT1"},
        {"visor 1, BlackSolid then Type3", {"Visor1", "BlackSolid", "Type3"}, "Visor1", "BlackSolidVisorT0",
         "BlackVisorT1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig<TypeParam> rig;
        Options o;
        o.fields["saveChanges"] = true;
        o.fields["debugLogChangesMade"] = false;
        rig.build(o);
        if constexpr (std::is_same_v<TypeParam, CustomizationMenuScript>) rig.tap("Customization Menu");
        for (const char* press : c.presses) {
            rig.tap(press);
            // A colour press dresses the part that is selected, and the selection follows a part
            // press only at the next frame. Without this frame the colour would go to the part
            // chosen before.
            rig.frame();
        }
        EXPECT_EQ(rig.worn_name(c.part), c.worn);
        // Nothing else changed.
        const char* starting[] = {"BlackUniform", "Tan2Face", "GreyUniform", "RedUniform", "BlackVisorT1",
                                  "BlackVisorT4", "Black2VisorT2"};
        // The starting names stand in the order of k_all_parts, and the 7 is the length of both
        // lists. The three must change together.
        for (size_t i = 0; i < 7; ++i) {
            if (std::string_view(k_all_parts[i]) == c.part) continue;
            EXPECT_EQ(rig.worn_name(k_all_parts[i]), starting[i]) << k_all_parts[i];
        }
        // Quitting is the only way this test can see the kept material: saving is on, so the bake
        // puts it back on the part.
        rig.tw.world->quit();
        EXPECT_EQ(rig.worn_name(c.part), c.kept);
    }
}

TYPED_TEST(Panels, VisorColourPressTouchesOnlyThatVisorsTypes) {
    this->build();
    this->rig.tap("Visor2");
    this->rig.frame();
    this->rig.tap("Cyan");
    // The other visors still show their start colours in every type.
    this->rig.tap("Visor1");
    this->rig.frame();
    this->rig.tap("Type2");
    EXPECT_EQ(this->rig.worn_name("Visor1"), "BlackVisorT2");
    this->rig.tap("Visor3");
    this->rig.frame();
    this->rig.tap("Type1");
    EXPECT_EQ(this->rig.worn_name("Visor3"), "Black2VisorT1");
    // Visor2 is looked at last, after the other two have changed type, so this also shows that
    // their type presses did not reach it.
    EXPECT_EQ(this->rig.worn_name("Visor2"), "CyanVisorT4");
}

TYPED_TEST(Panels, BlackSolidIsDrawnOnlyForTheFaceAndTheVisors) {
    this->build();
    struct Case {
        const char* part;
        bool drawn;
    };
    for (Case c : {Case{"Body", false}, Case{"Mask", false}, Case{"Hood", false}, Case{"Visor1", true},
                   Case{"Visor3", true}}) {
        // No frame follows the press, so the test also needs the colour grid to switch in the
        // press frame itself.
        this->rig.tap(c.part);
        EXPECT_EQ(this->rig.button("BlackSolid") != nullptr, c.drawn) << c.part;
    }
}

// ---------------------------------------------------------------------------------------- status

TYPED_TEST(Panels, StatusLinesNameThePartItsColourTypeAndState) {
    this->build();
    const Color white{1, 1, 1, 1};
    const Color green{0, 1, 0, 1};
    const Color red{1, 0, 0, 1};
    const auto mains = customization_rig::main_keys();
    // Finds the key's place in the main list and takes the grid button colour at the same place. A
    // key that is not in the list would give an index one past the end, so pass main keys only.
    auto main_color = [&](const char* key) {
        const size_t i = static_cast<size_t>(std::find(mains.begin(), mains.end(), key) - mains.begin());
        return customization_rig::main_button_color(i);
    };

    // Body: title, colour in the main grid's colour of the key, no type or state line.
    auto* title = this->rig.label_item_at(10, 5);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(this->rig.label_at(10, 5), "Body");
    EXPECT_EQ(title->font_size, 50);
    EXPECT_EQ(title->text_color, white);
    auto* color = this->rig.label_item_at(10, 60);
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(this->rig.label_at(10, 60), "<color=white>Color:</color> <b>Black</b>");
    EXPECT_EQ(color->font_size, 25);
    EXPECT_EQ(color->text_color, main_color("Black"));
    // The rig answers with this text when no label is drawn at that position.
    EXPECT_EQ(this->rig.label_at(10, 86), "<none>");
    EXPECT_EQ(this->rig.label_at(85, 86), "<none>");

    // A uniform "Tan" takes the main grid's tan.
    this->rig.tap("Tan");
    EXPECT_EQ(this->rig.label_at(10, 60), "<color=white>Color:</color> <b>Tan</b>");
    // Tan is both a main key and a skin tone. On a uniform the main grid's colour has to win,
    // while the face further down takes the skin-tone colour for its shared key.
    EXPECT_EQ(this->rig.label_item_at(10, 60)->text_color, main_color("Tan"));

    // Hood: its state in green or red.
    this->rig.tap("Hood");
    this->rig.frame();
    EXPECT_EQ(this->rig.label_at(10, 86), "<b>ON</b>");
    EXPECT_EQ(this->rig.label_item_at(10, 86)->text_color, green);
    this->rig.tap("OFF");
    // Unlike the title, the state line follows in the frame of the press, so no extra frame is
    // needed here.
    EXPECT_EQ(this->rig.label_at(10, 86), "<b>OFF</b>");
    EXPECT_EQ(this->rig.label_item_at(10, 86)->text_color, red);

    // Face on a skin tone: type 1 and the skin-tone button colour of the shared key "Tan2".
    this->rig.tap("Face");
    this->rig.frame();
    EXPECT_EQ(this->rig.label_at(10, 60), "<color=white>Color:</color> <b>Tan2</b>");
    EXPECT_EQ(this->rig.label_item_at(10, 60)->text_color, customization_rig::skin_button_color(1));
    EXPECT_EQ(this->rig.label_at(10, 86), "Type: <b>1</b>");
    EXPECT_EQ(this->rig.label_item_at(10, 86)->font_size, 20);
    EXPECT_EQ(this->rig.label_item_at(10, 86)->text_color, white);
    EXPECT_EQ(this->rig.label_at(85, 86), "<none>");

    // Face on BlackSolid: type 2, drawn in black.
    this->rig.tap("Type2");
    this->rig.tap("BlackSolid");
    EXPECT_EQ(this->rig.label_at(10, 60), "<color=white>Color:</color> <b>BlackSolid</b>");
    // The extra parentheses are needed because the preprocessor would otherwise split the braces
    // at their commas and count too many macro arguments.
    EXPECT_EQ(this->rig.label_item_at(10, 60)->text_color, (Color{0, 0, 0, 1}));
    EXPECT_EQ(this->rig.label_at(10, 86), "Type: <b>2</b>");

    // Visor: type at (10, 86), state at (85, 86).
    this->rig.tap("Visor3");
    this->rig.frame();
    EXPECT_EQ(this->rig.label_at(10, 86), "Type: <b>2</b>");
    EXPECT_EQ(this->rig.label_at(85, 86), "<b>ON</b>");
    EXPECT_EQ(this->rig.label_item_at(85, 86)->text_color, green);
    EXPECT_EQ(this->rig.label_at(10, 60), "<color=white>Color:</color> <b>Black2</b>");
    EXPECT_EQ(this->rig.label_item_at(10, 60)->text_color, main_color("Black2"));
}

TYPED_TEST(Panels, AColourKeyOutsideTheContractKeepsThePreviousColour) {
    auto odd = std::make_shared<platform::Material>(*this->rig.material("GreyUniform"));
    // The new name has no set name at its end, so the status shows it whole. It matches no known
    // key either, and therefore brings no colour of its own.
    odd->name = "Mystery";
    Options o;
    o.part_materials["Mask"] = odd;
    this->build(o);
    // Read while the body is still selected. The label colour must be the same after the switch to
    // the mask, which shows that an unknown key leaves the last colour in place.
    const Color black_colour = this->rig.label_item_at(10, 60)->text_color;
    this->rig.tap("Mask");
    this->rig.frame();
    EXPECT_EQ(this->rig.label_at(10, 60), "<color=white>Color:</color> <b>Mystery</b>");
    EXPECT_EQ(this->rig.label_item_at(10, 60)->text_color, black_colour);
}

// ------------------------------------------------------------------------ per-pass material application

TYPED_TEST(Panels, EveryPartWearsItsOwnCopyCarryingTheOutline) {
    this->build();
    for (const char* part : k_all_parts) {
        ASSERT_TRUE(this->rig.renderer(part).has_own_copy()) << part;
        EXPECT_EQ(this->rig.worn(part)->shader, this->rig.standardHQ) << part;
    }
    for (const char* part : {"Body", "Face", "Mask", "Hood"}) this->expect_outline(part, 0.01f);
    for (const char* v : k_visors) this->expect_outline(v, 0.02f);
    // The asset materials themselves are untouched.
    EXPECT_EQ(this->rig.material("BlackUniform")->shader, this->rig.standardHQ);
    // The copy carries the asset's name with this suffix. Status and log must therefore cut it off
    // or read the asset's name, as later tests check.
    EXPECT_EQ(this->rig.worn("Body")->name, "BlackUniform (Instance)");
}

TYPED_TEST(Panels, ACopyIsMadeOnlyAfterTheMaterialChanged) {
    this->build();
    // The comparisons below are by identity, not by content: idle frames must leave this very
    // object on the mask, and a colour press must put a different one there.
    const MaterialRef copy = this->rig.worn("Mask");
    for (int i = 0; i < 3; ++i) this->rig.frame();
    EXPECT_EQ(this->rig.worn("Mask"), copy);
    this->rig.tap("Mask");
    this->rig.frame();
    this->rig.tap("Pink");
    EXPECT_NE(this->rig.worn("Mask"), copy);
    EXPECT_EQ(this->rig.worn("Mask")->name, "PinkUniform (Instance)");
    // The status still names the asset material's key.
    EXPECT_EQ(this->rig.label_at(10, 60), "<color=white>Color:</color> <b>Pink</b>");
}

TYPED_TEST(Panels, ShaderStyleSubPanelRewritesEveryCopy) {
    this->build();
    this->rig.tap("Shader Style");
    ASSERT_NE(this->rig.button("Toon"), nullptr);

    // Width sliders: the body width on body, face, mask and hood, the visor width on the visors.
    const auto* body = this->rig.item(GuiControl::horizontal_slider, "", 0);
    const auto* visor = this->rig.item(GuiControl::horizontal_slider, "", 1);
    ASSERT_NE(body, nullptr);
    ASSERT_NE(visor, nullptr);
    // Both rectangles are copied out before the first tap, so the second tap does not depend on a
    // draw item from an earlier frame.
    const Rect b = body->rect;
    const Rect v = visor->rect;
    // The slider runs from 0 to 0.03, so a press at half its length gives 0.015 and one at a
    // quarter gives 0.0075.
    this->rig.tap_at({b.x + b.width * 0.5f, b.y + 1});
    this->rig.tap_at({v.x + v.width * 0.25f, v.y + 1});
    for (const char* part : {"Body", "Face", "Mask", "Hood"}) this->expect_outline(part, 0.015f);
    for (const char* part : k_visors) this->expect_outline(part, 0.0075f);

    // Toon: the toon shader and the ramp on all seven; back to standard keeps the ramp.
    this->rig.tap("Toon");
    for (const char* part : k_all_parts) {
        EXPECT_EQ(this->rig.worn(part)->shader, this->rig.toonHQ) << part;
        EXPECT_EQ(this->rig.worn(part)->get_texture("_Ramp"), this->rig.ramp) << part;
    }
    this->rig.tap("Standard");
    for (const char* part : k_all_parts) {
        EXPECT_EQ(this->rig.worn(part)->shader, this->rig.standardHQ) << part;
        EXPECT_EQ(this->rig.worn(part)->get_texture("_Ramp"), this->rig.ramp) << part;
    }

    // The quality toggle.
    this->rig.tap_at({this->rig.item(GuiControl::toggle, " Use high quality outline")->rect.x + 1,
                      this->rig.item(GuiControl::toggle, " Use high quality outline")->rect.y + 1});
    // High quality was on until now, so this one press switches it off and every copy goes from
    // standardHQ to standard.
    for (const char* part : k_all_parts) EXPECT_EQ(this->rig.worn(part)->shader, this->rig.standard) << part;

    // "Shader Style" again hides the sub-panel.
    this->rig.tap("Shader Style");
    EXPECT_EQ(this->rig.button("Toon"), nullptr);
}

TYPED_TEST(Panels, VisorsAreSeeThroughWhileTheFaceIsSelected) {
    this->build();
    this->rig.tap("Face");
    // The look has to hold over repeated frames. The check after the loop then still finds
    // standardHQ, so a later pass must not save the transparent shader over the one that is to be
    // restored.
    for (int pass = 0; pass < 3; ++pass) {
        this->rig.frame();
        for (const char* v : k_visors) {
            EXPECT_EQ(this->rig.worn(v)->shader, this->rig.transparent) << v;
            EXPECT_EQ(this->rig.worn(v)->color, (Color{0.2f, 0.4f, 0.6f, 0.5f})) << v;
        }
    }
    EXPECT_EQ(this->rig.worn("Body")->shader, this->rig.standardHQ);

    // Another part: the saved shaders and full opacity, though the visors' materials had 0.8.
    this->rig.tap("Mask");
    // The restore happens in the frame of the press, so no further frame is run. It sets the
    // opacity to 1.0 and leaves red, green and blue as they were.
    for (const char* v : k_visors) {
        EXPECT_EQ(this->rig.worn(v)->shader, this->rig.standardHQ) << v;
        EXPECT_EQ(this->rig.worn(v)->color, (Color{0.2f, 0.4f, 0.6f, 1.0f})) << v;
    }
}

// ----------------------------------------------------------------------------------------- shutdown

TYPED_TEST(Panels, SwitchingOffRestoresSeeThroughVisorsOnly) {
    this->build();
    // The visors are not see-through here, so switching off must leave their opacity of 0.8 alone.
    // Restoring without a check would raise it to 1.0.
    this->rig.panel->set_enabled(false);
    for (const char* v : k_visors) EXPECT_EQ(this->rig.worn(v)->color.a, 0.8f) << v;

    this->rig.panel->set_enabled(true);
    // The sections are still open after the panel is switched on again, so the menu needs no
    // second press on its opening button before Face can be tapped.
    this->rig.frame();
    this->rig.tap("Face");
    ASSERT_EQ(this->rig.worn("Visor1")->shader, this->rig.transparent);
    this->rig.panel->set_enabled(false);
    for (const char* v : k_visors) {
        EXPECT_EQ(this->rig.worn(v)->shader, this->rig.standardHQ) << v;
        EXPECT_EQ(this->rig.worn(v)->color, (Color{0.2f, 0.4f, 0.6f, 1.0f})) << v;
    }
}

TYPED_TEST(Panels, QuitLogsOneLinePerPartWithoutTheCopySuffix) {
    this->build();
    // Selecting the face first makes the visors see-through for a while, and the later part
    // presses end that. The log must still name their normal materials.
    this->rig.tap("Face");
    this->rig.frame();
    this->rig.tap("Visor2");
    this->rig.frame();
    this->rig.tap("OFF");
    this->rig.tap("Hood");
    this->rig.frame();
    this->rig.tap("OFF");
    this->rig.tap("Visor1");
    this->rig.frame();
    this->rig.tap("Type3");
    this->rig.frame();
    this->rig.tw.world->quit();
    const std::vector<std::string> expected = {
        "<color=green>Body: BlackUniform</color>",
        "<color=green>Face: Type1, Tan2Face</color>",
        "<color=green>Mask: GreyUniform</color>",
        "<color=red>Hood: OFF</color>",
        "<color=green>Visor1: ON, Type3, BlackVisorT3</color>",
        "<color=red>Visor2: OFF</color>",
        "<color=green>Visor3: ON, Type2, Black2VisorT2</color>",
    };
    // A hidden part logs only OFF, in red, without type or material. Visor1 shows that the log
    // follows the type chosen last, BlackVisorT3, and not the one it started with.
    EXPECT_EQ(this->rig.log_lines(), expected);
}

TYPED_TEST(Panels, QuitWithoutLogWritesNothing) {
    Options o;
    o.fields["debugLogChangesMade"] = false;
    this->build(o);
    this->rig.tw.world->quit();
    EXPECT_TRUE(this->rig.log_lines().empty());
}

TYPED_TEST(Panels, BakeWritesTheWornOutlineIntoTheKeptMaterialsOfShownParts) {
    Options o;
    o.fields["saveChanges"] = true;
    this->build(o);
    this->rig.tap("Shader Style");
    const Rect b = this->rig.item(GuiControl::horizontal_slider, "", 0)->rect;
    this->rig.tap_at({b.x + b.width * 0.5f, b.y + 1});
    this->rig.tap("Toon");
    this->rig.tap("Hood");
    this->rig.frame();
    this->rig.tap("Green");  // the hood's kept material becomes GreenUniform ...
    this->rig.tap("OFF");    // ... but a hidden hood is not baked
    this->rig.tap("Face");   // the visors go see-through; the bake must not keep that
    this->rig.frame();
    // The quit comes while the visors are see-through. Their shaders have to be restored before
    // the bake reads them, or the transparent shader would be written into materials such as
    // BlackVisorT1.
    this->rig.tw.world->quit();

    // Shown parts wear their kept (asset) materials again, now with the worn shader and width.
    for (const char* part : {"Body", "Face", "Mask", "Visor1", "Visor2", "Visor3"}) {
        EXPECT_FALSE(this->rig.renderer(part).has_own_copy()) << part;
        EXPECT_EQ(this->rig.worn(part)->shader, this->rig.toonHQ) << part;
    }
    // Compares the objects themselves: the body wears the asset again and no longer a copy. The
    // checks on the material below thus read what the part really shows.
    EXPECT_EQ(this->rig.worn("Body"), this->rig.material("BlackUniform"));
    EXPECT_NEAR(this->rig.material("BlackUniform")->get_float("_Outline"), 0.015f, 1e-6f);
    EXPECT_NEAR(this->rig.material("Tan2Face")->get_float("_Outline"), 0.015f, 1e-6f);
    // Only the body slider was moved, so the visors' materials receive the starting visor width of
    // 0.02, while the body and face materials receive 0.015.
    EXPECT_FLOAT_EQ(this->rig.material("BlackVisorT1")->get_float("_Outline"), 0.02f);
    EXPECT_EQ(this->rig.material("BlackVisorT1")->shader, this->rig.toonHQ);
    // The hidden hood keeps its copy of the green material, and the kept green is unbaked.
    EXPECT_TRUE(this->rig.renderer("Hood").has_own_copy());
    EXPECT_EQ(this->rig.material("GreenUniform")->shader, this->rig.standardHQ);
    EXPECT_EQ(this->rig.log_lines()[0], "<color=green>Body: BlackUniform</color>");
    EXPECT_EQ(this->rig.log_lines()[3], "<color=red>Hood: OFF</color>");
}

TYPED_TEST(Panels, CheckBoxesSetTheComponentsOwnSettingsWhichTheQuitFollows) {
    this->build();
    // The starting values are asserted first because a tap only flips a setting. With other
    // defaults the checks after the taps would mean something else.
    ASSERT_FALSE(this->rig.panel->saveChanges);
    ASSERT_TRUE(this->rig.panel->debugLogChangesMade);
    // The two settings check boxes are the toggles without text: saving first, then the log.
    const Rect save = this->rig.item(GuiControl::toggle, "", 0)->rect;
    // Both check boxes are found only by their place among the toggles without text. A new toggle
    // of that kind drawn before them would shift the numbers.
    const Rect log = this->rig.item(GuiControl::toggle, "", 1)->rect;
    this->rig.tap_at({save.x + 1, save.y + 1});
    this->rig.tap_at({log.x + 1, log.y + 1});
    EXPECT_TRUE(this->rig.panel->saveChanges);
    EXPECT_FALSE(this->rig.panel->debugLogChangesMade);

    this->rig.tw.world->quit();
    // Baked: each part wears its kept material again instead of its own copy; nothing is logged.
    for (const char* part : k_all_parts) EXPECT_FALSE(this->rig.renderer(part).has_own_copy()) << part;
    EXPECT_EQ(this->rig.worn("Body"), this->rig.material("BlackUniform"));
    EXPECT_TRUE(this->rig.log_lines().empty());
}

// ----------------------------------------------------------------------------------------- memory

TYPED_TEST(Panels, RunningPanelAllocatesNothingPerFrameOrPass) {
    this->build();
    this->rig.tap("Face");  // the longest status and the see-through work
    this->rig.tap("Shader Style");
    // A few frames run before counting starts, so that work done once after the presses, such as
    // new material copies, is not charged to the steady state.
    for (int i = 0; i < 3; ++i) this->rig.frame();
    testing_support::AllocationCounter allocations;
    for (int i = 0; i < 20; ++i) this->rig.frame({5.0f, 5.0f});
    this->rig.tap_at({1.0f, 1.0f});  // a press and release on no control: three passes a frame
    // The count is read before the assertion, so that memory gtest may use for the check itself is
    // not included.
    const long allocated = allocations.count();
    EXPECT_EQ(allocated, 0);
}

}  // namespace
