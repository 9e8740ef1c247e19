// The customization menu's own behaviour: the "Customization Menu" button that opens and closes it and
// switches the listed components, its layout on two screens, its scene fields and defaults, and what
// a closed menu leaves alone.

#include "common/customization_rig.h"
#include "customization/CustomizationMenuScript.h"

#include <gtest/gtest.h>

using customization_rig::FakeController;
using customization_rig::Options;
using platform::Color;
using platform::GuiControl;
using platform::GuiDrawItem;
using platform::Rect;

namespace {

// Rows of the layout tables point at these colours, so they live at namespace scope and stay valid
// however long a table is kept.
const Color k_grey{0.5f, 0.5f, 0.5f, 1.0f};
const Color k_white{1, 1, 1, 1};
const Color k_black{0, 0, 0, 1};

struct MenuFixture : ::testing::Test {
    // Each test gets a fresh rig, but nothing is built until the test calls build(), which leaves
    // room to set the screen size and scene fields first.
    customization_rig::Rig<CustomizationMenuScript> rig;
    // The button toggles, so this opens the menu only when it is closed; a second call in a row
    // would close it.
    void open() { rig.tap("Customization Menu"); }
};

// One control expected on screen: where, at which font size and in which colours.
struct Expected {
    GuiControl control;
    const char* text;
    int nth;  // among the controls of that kind and text
    Rect rect;
    int font = 0;          // 0: not checked
    // A null colour pointer means the colour is not checked, as 0 does for the font.
    const Color* background = nullptr;
    const Color* content = nullptr;
    const Color* text_color = nullptr;
};

// Checks only the controls that the table lists. Extra controls on screen pass unnoticed, so tests
// prove absence separately, by a null lookup or by the size of the draw list.
void expect_layout(const customization_rig::Rig<CustomizationMenuScript>& rig, const std::vector<Expected>& table) {
    for (const Expected& e : table) {
        SCOPED_TRACE(std::string(e.text) + " #" + std::to_string(e.nth));
        const GuiDrawItem* item = rig.item(e.control, e.text, e.nth);
        // The item is dereferenced below, so a missing one has to stop here. ASSERT leaves only
        // this function: the remaining rows are skipped, but the calling test carries on.
        ASSERT_NE(item, nullptr);
        // Positions come from dividing the screen size and the tables round them to two decimals,
        // hence the tolerance. Sizes do not vary with the screen and must match exactly.
        EXPECT_NEAR(item->rect.x, e.rect.x, 0.01f);
        EXPECT_NEAR(item->rect.y, e.rect.y, 0.01f);
        EXPECT_EQ(item->rect.width, e.rect.width);
        EXPECT_EQ(item->rect.height, e.rect.height);
        if (e.font != 0) {
            EXPECT_EQ(item->font_size, e.font);
        }
        if (e.background != nullptr) {
            EXPECT_EQ(item->background, *e.background);
        }
        if (e.content != nullptr) {
            EXPECT_EQ(item->content, *e.content);
        }
        if (e.text_color != nullptr) {
            EXPECT_EQ(item->text_color, *e.text_color);
        }
    }
}

constexpr GuiControl B = GuiControl::button;
constexpr GuiControl RB = GuiControl::repeat_button;
constexpr GuiControl T = GuiControl::toggle;
constexpr GuiControl L = GuiControl::label;
constexpr GuiControl S = GuiControl::horizontal_slider;

// ------------------------------------------------------------------------------------------- layout

TEST_F(MenuFixture, LayoutOnAnEightHundredByFourEightyScreen) {
    Options o;
    o.screen_width = 800;
    o.screen_height = 480;
    rig.build(o);
    // Closed: the button alone, its top edge just above the screen.
    ASSERT_EQ(rig.gui.draw_list().items().size(), 1u);
    expect_layout(rig, {{B, "Customization Menu", 0, {304.76f, -1.6f, 202, 45}, 20, &k_grey}});

    open();
    // The two toggles carry no text and are told apart by their order; their captions are separate
    // labels at the same position, indented by five spaces. The part buttons step down by 52.48,
    // from 112 to 426.88 for the seventh. Of the colour grid, the first row and the last cell are
    // enough to pin its extent: rows are 32 apart, so the thirteenth lies at 56 + 12 * 32 = 440.
    expect_layout(rig, {
        {B, "Customization Menu", 0, {304.76f, -1.6f, 202, 45}, 20, &k_grey},
        {T, "", 0, {125.98f, 9.6f, 250, 25}, 0, &k_white},
        {L, "     Save changes made to materials", 0, {125.98f, 9.6f, 250, 33}, 12, nullptr, nullptr, &k_white},
        {T, "", 1, {125.98f, 28.8f, 250, 25}, 0, &k_white},
        {L, "     Debug log changes made on exit", 0, {125.98f, 28.8f, 250, 33}, 12, nullptr, nullptr, &k_white},
        {RB, "<", 0, {301.89f, 456, 83, 25}, 15, &k_grey},
        {RB, "", 0, {382.78f, 456, 30, 25}, 15, &k_grey},
        {RB, ">", 0, {413.44f, 456, 83, 25}, 15, &k_grey},
        {B, "Body", 0, {0, 112, 120, 50}, 25, &k_grey},
        {B, "Face", 0, {0, 164.48f, 120, 50}, 25},
        {B, "Mask", 0, {0, 216.96f, 120, 50}, 25},
        {B, "Hood", 0, {0, 269.44f, 120, 50}, 25},
        {B, "Visor1", 0, {0, 321.92f, 120, 50}, 25},
        {B, "Visor2", 0, {0, 374.4f, 120, 50}, 25},
        {B, "Visor3", 0, {0, 426.88f, 120, 50}, 25},
        {B, "Randomize", 0, {336.84f, 46.4f, 135, 25}, 18, &k_grey},
        {B, "Shader Style", 0, {142.86f, 451.52f, 140, 33}, 19, &k_grey},
        {B, "Black", 0, {500, 56, 75, 25}, 13},
        {B, "Black2", 0, {575.54f, 56, 75, 25}, 13},
        {B, "BlackAlt", 0, {651.47f, 56, 75, 25}, 13},
        {B, "BlackAlt2", 0, {727.93f, 56, 75, 25}, 13},
        {B, "YellowAlt2", 0, {727.93f, 440, 75, 25}, 13},
    });
    // These two belong to the visor controls, which show up only after the Visor1 tap further
    // down.
    EXPECT_EQ(rig.button("BlackSolid"), nullptr);
    EXPECT_EQ(rig.button("Type0"), nullptr);

    // The shader style sub-panel: labels at the integer W/5, sliders at the float W/4.9.
    rig.tap("Shader Style");
    // The sliders have no text either, so the body's is number 0 and the visor's number 1. Content
    // is black inside this sub-panel, unlike the controls around it.
    expect_layout(rig, {
        {B, "Standard", 0, {117.65f, 273.6f, 100, 30}, 15, &k_grey},
        {B, "Toon", 0, {212.20f, 273.6f, 100, 30}, 15, &k_grey},
        {T, " Use high quality outline", 0, {140.35f, 315.2f, 200, 30}, 0, &k_white, &k_black},
        {L, "Body outline width", 0, {160, 347.2f, 200, 50}, 0, nullptr, &k_black},
        {S, "", 0, {163.27f, 371.2f, 100, 30}, 0, &k_white, &k_black},
        {L, "Visor outline width", 0, {160, 395.2f, 200, 50}, 0, nullptr, &k_black},
        {S, "", 1, {163.27f, 419.2f, 100, 30}, 0, &k_white, &k_black},
        // After the sub-panel the content is white again and the grids draw with their own colours.
        {B, "Black", 0, {500, 56, 75, 25}, 13, nullptr, &k_white},
    });

    // Visor controls on the top rows; the face pair.
    rig.tap("Visor1");
    expect_layout(rig, {
        {B, "ON", 0, {500, -0.64f, 158, 25}, 17, &k_grey},
        {B, "OFF", 0, {650.41f, -0.64f, 158, 25}, 17, &k_grey},
        {B, "Type0", 0, {500, 27.2f, 62, 25}, 17},
        {B, "Type1", 0, {559.44f, 27.2f, 62, 25}, 17},
        {B, "Type2", 0, {619.68f, 27.2f, 62, 25}, 17},
        {B, "Type3", 0, {679.12f, 27.2f, 62, 25}, 17},
        {B, "Type4", 0, {739.37f, 27.2f, 62, 25}, 17},
        {B, "BlackSolid", 0, {500, 467.2f, 319, 20}, 13, &k_black},
    });
    rig.tap("Face");
    // "Type1" was a visor button at x 559.44 a moment ago; finding it first at 500 and 158 wide
    // shows that the face pair has taken over. "Tan" fills the cell that "Black" had, and "Brown8"
    // is in the fourth row: 56 + 3 * 32 = 152.
    expect_layout(rig, {
        {B, "Type1", 0, {500, 3.2f, 158, 44}, 20, &k_grey},
        {B, "Type2", 0, {650.41f, 3.2f, 158, 44}, 20, &k_grey},
        {B, "Tan", 0, {500, 56, 75, 25}, 13},
        {B, "Brown8", 0, {727.93f, 152, 75, 25}, 13},
    });
}

TEST_F(MenuFixture, GridRowsUseTruncatingDivisions) {
    struct Case {
        int width, height;
        const char* key;
        Rect rect;
    };
    // The expected grid rows start at H/4 - 2 * (H/15) with whole-number divisions. Heights 480
    // and 1920 divide evenly and cannot tell these from float divisions, so height 1000 is the
    // case that matters: "Yellow", twelve rows below "Black", is at 118 + 12 * 66 = 910, where
    // float steps would give about 916.67. Columns depend on the width alone, so x stays 675 for
    // both heights.
    const Case cases[] = {
        {1080, 1920, "Black", {675, 224, 75, 25}},
        {1080, 1920, "Black2", {776.98f, 224, 75, 25}},
        {1080, 1920, "BlackAlt", {879.48f, 224, 75, 25}},
        {1080, 1920, "BlackAlt2", {982.71f, 224, 75, 25}},
        {1080, 1920, "Yellow", {675, 1760, 75, 25}},
        {1080, 1920, "BlackSolid", {675, 1868.8f, 319, 20}},
        {1080, 1000, "Black", {675, 118, 75, 25}},  // 250 - 2 * 66, not 250 - 2 * 66.67
        {1080, 1000, "Yellow", {675, 910, 75, 25}},
        {1080, 1000, "Customization Menu", {411.43f, -0.8f, 202, 45}},
        {1080, 1920, "Customization Menu", {411.43f, -6.4f, 202, 45}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + c.key);
        // The screen size is fixed when a rig is built, so each case builds its own and the
        // fixture's rig stays unused.
        customization_rig::Rig<CustomizationMenuScript> r;
        Options o;
        o.screen_width = c.width;
        o.screen_height = c.height;
        r.build(o);
        r.tap("Customization Menu");
        r.tap("Visor1");  // so that BlackSolid shows
        const GuiDrawItem* item = r.button(c.key);
        ASSERT_NE(item, nullptr);
        EXPECT_NEAR(item->rect.x, c.rect.x, 0.01f);
        EXPECT_NEAR(item->rect.y, c.rect.y, 0.01f);
        EXPECT_EQ(item->rect.width, c.rect.width);
        EXPECT_EQ(item->rect.height, c.rect.height);
    }
}

// ------------------------------------------------------------------------------ opening and closing

TEST_F(MenuFixture, OpeningSwitchesTheControllerOffAndClosingOn) {
    rig.build();
    // Establishes that the controller starts enabled; without this the later check for "on again"
    // would prove little.
    EXPECT_TRUE(rig.controller->enabled());
    open();
    EXPECT_FALSE(rig.controller->enabled());
    EXPECT_NE(rig.button("Randomize"), nullptr);
    EXPECT_TRUE(rig.renderer("Body").has_own_copy());  // the open pass applied the materials

    rig.tap("Customization Menu");
    EXPECT_TRUE(rig.controller->enabled());
    // A closed menu still draws its own button, so one item, not zero, is the sign that everything
    // else has gone.
    ASSERT_EQ(rig.gui.draw_list().items().size(), 1u);
    EXPECT_EQ(rig.gui.draw_list().text(rig.gui.draw_list().items()[0]), "Customization Menu");
}

TEST_F(MenuFixture, TheListedNamesDecideWhatIsSwitched) {
    struct Case {
        const char* name;
        nlohmann::json list;
        bool switched;
    };
    // The menu itself must open and close in every case; the list affects only the controller. A
    // name that finds nothing must not end the walk, which is why the second entry after "Missing"
    // is still expected to be switched.
    const Case cases[] = {
        {"default list", nullptr, true},
        {"empty list", nlohmann::json::array(), false},
        {"a name that finds nothing, then the controller", {"Missing", "PlayerController"}, true},
        {"a component that is not there", {"Missing"}, false},
        {"a type that only the parts carry, not the menu's object", {"Renderer"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        customization_rig::Rig<CustomizationMenuScript> r;
        Options o;
        // A null list leaves the field unset, so the script's default, "PlayerController",
        // applies. An empty array is different: it overrides the default with nothing to switch.
        if (!c.list.is_null()) o.fields["scriptsToDisableWhileCustomizing"] = c.list;
        r.build(o);
        r.tap("Customization Menu");
        EXPECT_NE(r.button("Randomize"), nullptr);
        EXPECT_EQ(r.controller->enabled(), !c.switched);
        r.tap("Customization Menu");
        EXPECT_EQ(r.button("Randomize"), nullptr);
        // Holds for every case: the controller either comes back on with the closing press or was
        // not switched off at all.
        EXPECT_TRUE(r.controller->enabled());
    }
}

TEST_F(MenuFixture, AMenuThatStartsOpenIsClosedByTheFirstPress) {
    Options o;
    o.fields["menuOn"] = true;
    rig.build(o);
    EXPECT_NE(rig.button("Randomize"), nullptr);
    // The controller is turned off by hand so that the press has something to undo; left enabled,
    // it would satisfy the last check even if closing did nothing.
    rig.controller->set_enabled(false);
    rig.tap("Customization Menu");
    EXPECT_EQ(rig.button("Randomize"), nullptr);
    EXPECT_TRUE(rig.controller->enabled());
}

// Only the closing press turns the controller back on. Disabling the panel or quitting while the
// menu is open is not treated as closing.
TEST_F(MenuFixture, SwitchingTheMenuOffOrQuittingLeavesTheControllerOff) {
    rig.build();
    open();
    rig.panel->set_enabled(false);
    EXPECT_FALSE(rig.controller->enabled());
    // The panel is enabled again and given a frame, so that quitting is tried with a running menu
    // and not a disabled one.
    rig.panel->set_enabled(true);
    rig.frame();
    rig.tw.world->quit();
    EXPECT_FALSE(rig.controller->enabled());
}

TEST_F(MenuFixture, AClosedMenuAppliesNothing) {
    rig.build();
    for (int i = 0; i < 3; ++i) rig.frame();
    // The counterpart of the opening test, where a single open pass is enough to give the body its
    // own copy.
    for (const char* part : customization_rig::k_parts) EXPECT_FALSE(rig.renderer(part).has_own_copy()) << part;
    EXPECT_EQ(rig.label_at(10, 5), "<none>");
}

TEST_F(MenuFixture, ClosingWithTheFaceSelectedLeavesTheVisorsSeeThrough) {
    rig.build();
    open();
    rig.tap("Face");
    rig.tap("Customization Menu");
    // Several closed frames pass to show that nothing restores the visor shader in the meantime.
    // The change back comes only once the menu is open again and another part is selected.
    for (int i = 0; i < 3; ++i) rig.frame();
    EXPECT_EQ(rig.worn("Visor1")->shader, rig.transparent);
    open();
    rig.tap("Body");
    EXPECT_EQ(rig.worn("Visor1")->shader, rig.standardHQ);
    EXPECT_EQ(rig.worn("Visor1")->color.a, 1.0f);
}

TEST_F(MenuFixture, QuitWithoutEverOpeningLogsUnsetTypes) {
    rig.build();
    rig.tw.world->quit();
    // Logging is on by default, so no field is set here. Types stay blank until the menu has
    // opened, but their separators remain: the face line has nothing before its comma, and a visor
    // line has an empty place between "ON" and the material. Body and mask list a material only,
    // while the hood has the on/off state as well.
    const std::vector<std::string> expected = {
        "<color=green>Body: BlackUniform</color>",
        "<color=green>Face: , Tan2Face</color>",
        "<color=green>Mask: GreyUniform</color>",
        "<color=green>Hood: ON, RedUniform</color>",
        "<color=green>Visor1: ON, , BlackVisorT1</color>",
        "<color=green>Visor2: ON, , BlackVisorT4</color>",
        "<color=green>Visor3: ON, , Black2VisorT2</color>",
    };
    EXPECT_EQ(rig.log_lines(), expected);
}

TEST_F(MenuFixture, BakeWithoutEverOpeningLeavesTheLookUnchanged) {
    Options o;
    o.fields["saveChanges"] = true;
    rig.build(o);
    rig.tw.world->quit();
    // With saving switched on, quitting must still leave each checked part wearing its original
    // material, and the body material must keep its shader and outline width, since no open pass
    // has produced anything to save.
    EXPECT_EQ(rig.worn("Body"), rig.material("BlackUniform"));
    EXPECT_EQ(rig.material("BlackUniform")->shader, rig.standardHQ);
    EXPECT_FLOAT_EQ(rig.material("BlackUniform")->get_float("_Outline"), 0.01f);
    EXPECT_EQ(rig.worn("Visor3"), rig.material("Black2VisorT2"));
}

// ----------------------------------------------------------------------------- fields and defaults

TEST(CustomizationMenuScript, SceneFieldsAndDefaults) {
    // Built directly, without a world or scene data, so these are the defaults from the class
    // itself.
    const CustomizationMenuScript menu;
    EXPECT_FALSE(menu.menuOn);
    EXPECT_FALSE(menu.saveChanges);
    EXPECT_TRUE(menu.debugLogChangesMade);
    EXPECT_TRUE(menu.useHiqhQualityOutlines);
    EXPECT_EQ(menu.scriptsToDisableWhileCustomizing, std::vector<std::string>{"PlayerController"});
    // A colour that no scene has filled in is zero in all four channels, alpha included, and a
    // material reference starts out empty.
    EXPECT_EQ(menu.mainButtonColors.yellowAlt2, (Color{0, 0, 0, 0}));
    EXPECT_FALSE(menu.visorType0Materials.blackSolid);

    platform::TypeRegistry types;
    const platform::TypeInfo& info = types.add<CustomizationMenuScript>("CustomizationMenuScript");
    std::vector<std::string> names;
    for (const platform::FieldInfo& f : info.fields) names.push_back(f.name);
    // Scene data sets fields by these names, as the o.fields entries above do, so the spelling
    // "useHiqhQualityOutlines" has to stay as it is. The comparison covers order and completeness
    // too: adding, dropping or moving a registered field fails here until the list is updated.
    const std::vector<std::string> expected = {
        "menuOn", "saveChanges", "debugLogChangesMade", "useHiqhQualityOutlines", "scriptsToDisableWhileCustomizing",
        "defaultSkin", "customSkin", "mainButtonColors", "faceType1ButtonColors", "uniformMaterials",
        "faceType1Materials", "faceType2Materials", "visorType0Materials", "visorType1Materials",
        "visorType2Materials", "visorType3Materials", "visorType4Materials", "standardOutlineShader",
        "standardOutlineMaterialHQ", "toonOutlineShader", "toonOutlineShaderHQ", "toonRamp", "transparentShader"};
    EXPECT_EQ(names, expected);
}

}  // namespace
