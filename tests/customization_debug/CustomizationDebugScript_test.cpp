// The customization debug panel's own behaviour: always on screen without a menu button, switching no
// other component, its few layout and colour differences from the menu, and its scene fields.

#include "common/customization_rig.h"
#include "customization/CustomizationMenuScript.h"
#include "customization_debug/CustomizationDebugScript.h"

#include <gtest/gtest.h>

using customization_rig::Options;
using platform::Color;
using platform::GuiControl;
using platform::GuiDrawItem;

namespace {

struct DebugFixture : ::testing::Test {
    customization_rig::Rig<CustomizationDebugScript> rig;
};

// Paints the content colour in force before the panels draw, as whatever GUI state a run begins with.
class ContentTint : public platform::Component {
public:
    void on_gui() override { world().services().gui->set_content_color(Color{0.25f, 0.5f, 0.75f, 1.0f}); }
};

TEST_F(DebugFixture, SectionsAreOnScreenFromTheFirstPassWithoutAButton) {
    rig.build();
    EXPECT_EQ(rig.button("Customization Menu"), nullptr);
    EXPECT_NE(rig.button("Randomize"), nullptr);
    EXPECT_NE(rig.button("Black"), nullptr);
    EXPECT_EQ(rig.label_at(10, 5), "Body");
    // The per-pass material application runs without any touch.
    for (const char* part : customization_rig::k_parts) {
        ASSERT_TRUE(rig.renderer(part).has_own_copy()) << part;
        EXPECT_EQ(rig.worn(part)->shader, rig.standardHQ) << part;
    }
}

TEST_F(DebugFixture, SwitchesNoOtherComponent) {
    rig.build();
    EXPECT_TRUE(rig.controller->enabled());
    for (const char* press : {"Face", "Randomize", "Hood", "Shader Style", "Visor1"}) {
        rig.tap(press);
        EXPECT_TRUE(rig.controller->enabled()) << press;
    }
    rig.panel->set_enabled(false);
    EXPECT_TRUE(rig.controller->enabled());
    rig.panel->set_enabled(true);
    rig.frame();
    rig.tw.world->quit();
    EXPECT_TRUE(rig.controller->enabled());
}

TEST_F(DebugFixture, SwitchedOffItLeavesTheScreenAndComesBackAsItWas) {
    rig.build();
    rig.tap("Visor2");
    rig.frame();
    ASSERT_EQ(rig.label_at(10, 5), "Visor2");
    rig.panel->set_enabled(false);
    rig.frame();
    EXPECT_TRUE(rig.gui.draw_list().items().empty());
    rig.panel->set_enabled(true);
    rig.frame();
    // No second start-up: the selection is still the visor's.
    EXPECT_EQ(rig.label_at(10, 5), "Visor2");
    EXPECT_NE(rig.button("Type0"), nullptr);
}

TEST_F(DebugFixture, LayoutAndStyleDifferencesFromTheMenu) {
    rig.tw.types.add<ContentTint>("ContentTint");
    platform::ObjectRef tint = rig.tw.world->create_object("Tint");
    tint.add<ContentTint>();
    Options o;
    o.screen_width = 800;
    o.screen_height = 480;
    rig.build(o);
    rig.tap("Shader Style");
    rig.tap("Visor1");

    // Randomize on the top row, level with the visor buttons; its top edge just above the screen.
    const GuiDrawItem* randomize = rig.button("Randomize");
    ASSERT_NE(randomize, nullptr);
    EXPECT_NEAR(randomize->rect.x, 336.84f, 0.01f);
    EXPECT_NEAR(randomize->rect.y, -0.64f, 0.01f);
    EXPECT_EQ(randomize->font_size, 18);
    EXPECT_NEAR(rig.button("ON")->rect.y, -0.64f, 0.01f);

    // The check-box captions: four blanks, font size 13, over their boxes.
    const Color white{1, 1, 1, 1};
    for (const char* caption : {"    Save changes made to materials", "    Debug log changes made on exit"}) {
        const GuiDrawItem* label = rig.label(caption);
        ASSERT_NE(label, nullptr) << caption;
        EXPECT_EQ(label->font_size, 13);
        EXPECT_EQ(label->text_color, white);
        EXPECT_NEAR(label->rect.x, 125.98f, 0.01f);
    }
    EXPECT_EQ(rig.label("     Save changes made to materials"), nullptr);

    // The sub-panel keeps the grey background and the content colour in force.
    const Color grey{0.5f, 0.5f, 0.5f, 1.0f};
    const Color tint_colour{0.25f, 0.5f, 0.75f, 1.0f};
    for (const GuiDrawItem* item : {rig.item(GuiControl::toggle, " Use high quality outline"),
                                    rig.item(GuiControl::label, "Body outline width"),
                                    rig.item(GuiControl::horizontal_slider, "", 0),
                                    rig.item(GuiControl::label, "Visor outline width"),
                                    rig.item(GuiControl::horizontal_slider, "", 1), rig.button("Toon")}) {
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->background, grey);
        EXPECT_EQ(item->content, tint_colour);
    }
    EXPECT_NEAR(rig.item(GuiControl::label, "Body outline width")->rect.x, 160.0f, 0.001f);
    EXPECT_NEAR(rig.item(GuiControl::horizontal_slider, "", 0)->rect.x, 163.27f, 0.01f);
}

TEST(CustomizationDebugScript, FieldsAreTheMenusLessTheMenuOnlyOnes) {
    platform::TypeRegistry types;
    std::vector<std::string> menu;
    for (const platform::FieldInfo& f : types.add<CustomizationMenuScript>("CustomizationMenuScript").fields) {
        if (f.name != "menuOn" && f.name != "scriptsToDisableWhileCustomizing") menu.push_back(f.name);
    }
    std::vector<std::string> debug;
    for (const platform::FieldInfo& f : types.add<CustomizationDebugScript>("CustomizationDebugScript").fields) {
        debug.push_back(f.name);
    }
    EXPECT_EQ(debug, menu);

    const CustomizationDebugScript panel;
    EXPECT_FALSE(panel.saveChanges);
    EXPECT_TRUE(panel.debugLogChangesMade);
    EXPECT_TRUE(panel.useHiqhQualityOutlines);
}

}  // namespace
