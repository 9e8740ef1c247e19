// The customization panels in the shipped kit scenes, run as the headless runner runs them: the menu of
// the customization scene switches its character's controller off while open, the debug scene's panel is
// on screen at once and leaves its controller running, and both scenes' material sets are complete.

#include "common/engine_run.h"

#include "customization/CustomizationMenuScript.h"
#include "platform/animation.h"
#include "platform/gui.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/scene_manager.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <optional>

#include <string>
#include <vector>

using testing_support::EngineRun;
using testing_support::TempDir;

struct CustomizationMenuScriptAccess {
    static platform::Ref<platform::Component> scriptToDisable(const CustomizationMenuScript& menu) {
        return menu.scriptToDisable;
    }
};

namespace {

const char* const k_parts[] = {"Body", "Face", "Mask", "Hood", "Visor1", "Visor2", "Visor3"};

const platform::GuiDrawItem* button(EngineRun& run, std::string_view caption) {
    return run.engine().services().gui->draw_list().find(platform::GuiControl::button, caption);
}

// A point near the bottom edge of the button that no other control covers (on a narrow screen the
// colour grid's buttons overlap their neighbours).
std::optional<platform::Vec2> free_point(EngineRun& run, const platform::GuiDrawItem& b) {
    const float y = b.rect.y + b.rect.height - 2.0f;
    for (float x = b.rect.x + 2.0f; x < b.rect.x + b.rect.width - 2.0f; x += 1.0f) {
        bool covered = false;
        for (const platform::GuiDrawItem& other : run.engine().services().gui->draw_list().items()) {
            if (&other != &b && other.control != platform::GuiControl::label && other.rect.contains({x, y})) covered = true;
        }
        if (!covered) return platform::Vec2{x, y};
    }
    return std::nullopt;
}

// A frame with a tap on the captioned button, then one more frame.
void tap(EngineRun& run, std::string_view caption) {
    const platform::GuiDrawItem* b = button(run, caption);
    ASSERT_NE(b, nullptr) << caption;
    const std::optional<platform::Vec2> at = free_point(run, *b);
    ASSERT_TRUE(at) << caption << " is covered by other controls";
    run.tap(*at);
    run.frame();
}

void load(EngineRun& run, const char* name) {
    const int index = run.engine().scenes().index_of(name);
    ASSERT_GE(index, 0) << name << " is in the build list";
    run.engine().load_scene(index);
    run.frame();
}

class KitScenes : public ::testing::Test {
protected:
    void load(const char* name) { ::load(run, name); }
    platform::ObjectRef character() { return run.world().find("Customizable Player"); }
    platform::Component& controller(platform::ObjectRef o) { return *o.get_by_type_name("PlayerController"); }
    const platform::GuiDrawItem* button(std::string_view caption) { return ::button(run, caption); }
    void tap(std::string_view caption) { ::tap(run, caption); }

    EngineRun run;
};

TEST_F(KitScenes, TheMenuSwitchesItsCharactersControllerOffWhileOpen) {
    load("kit_customization");
    ASSERT_TRUE(character());
    ASSERT_TRUE(character().get<CustomizationMenuScript>());
    EXPECT_EQ(button("Randomize"), nullptr);

    tap("Customization Menu");
    EXPECT_FALSE(controller(character()).enabled());
    ASSERT_NE(button("Randomize"), nullptr);

    // Every part wears its own copy of a set material on the high-quality standard outline.
    for (const char* part : k_parts) {
        platform::Renderer& r = *character().find_child(part).get<platform::Renderer>();
        ASSERT_TRUE(r.shared_material()) << part;
        EXPECT_TRUE(r.has_own_copy()) << part;
        ASSERT_TRUE(r.shared_material()->shader) << part;
        EXPECT_EQ(r.shared_material()->shader->name, "Kit/Standard Outline HQ") << part;
    }

    tap("Customization Menu");
    EXPECT_TRUE(controller(character()).enabled());
    EXPECT_EQ(button("Randomize"), nullptr);
}

TEST_F(KitScenes, EveryGridRowDressesTheBody) {
    load("kit_customization");
    tap("Customization Menu");
    // A colour from each row: the status line names the key of what the body now wears.
    for (const char* key : {"BlackAlt2", "Blue", "Brown2", "CyanAlt", "Green", "Grey2", "OrangeAlt2", "Pink",
                            "Purple2", "RedAlt", "Tan", "White2", "YellowAlt2"}) {
        tap(key);
        const platform::GuiDrawItem* status =
            run.engine().services().gui->draw_list().find(platform::GuiControl::label,
                                                           std::string("<color=white>Color:</color> <b>") + key + "</b>");
        EXPECT_NE(status, nullptr) << key;
    }
}

TEST_F(KitScenes, TheDebugScenesPanelIsOnScreenAndItsCharacterKeepsWalking) {
    load("kit_debug");
    ASSERT_TRUE(character());
    EXPECT_EQ(button("Customization Menu"), nullptr);
    ASSERT_NE(button("Randomize"), nullptr);

    // The controller keeps taking input while the panel is worked: its speed picks up.
    tap("Randomize");
    for (int i = 0; i < 60; ++i) {
        run.frame([&] { run.engine().services().input->set_key(platform::Key::w, true); });
    }
    EXPECT_TRUE(controller(character()).enabled());
    EXPECT_GT(character().get<platform::Animator>()->get_float("speed"), 1.0f);
}

TEST_F(KitScenes, QuitLogsTheLookOfEachPart) {
    load("kit_debug");
    run.frames(3);
    run.engine().quit();
    const std::vector<std::string> expected = {
        "<color=green>Body: BlueUniform</color>",
        "<color=green>Face: Type1, Tan3Face</color>",
        "<color=green>Mask: GreyUniform</color>",
        "<color=green>Hood: ON, Blue2Uniform</color>",
        "<color=green>Visor1: ON, Type1, BlackVisorT1</color>",
        "<color=green>Visor2: ON, Type4, BlackVisorT4</color>",
        "<color=green>Visor3: ON, Type2, Black2VisorT2</color>",
    };
    EXPECT_EQ(run.engine().services().log->lines(), expected);
}

// ---------------------------------------------------------------------- the menu's list in the scene

// A copy of the shipped assets whose customization scene sets the menu's list of names to switch.
std::filesystem::path assets_with_menu_list(const TempDir& dir, const nlohmann::json& list) {
    namespace fs = std::filesystem;
    const fs::path root = dir.path() / "assets";
    fs::copy(SEALCAST_ASSETS_DIR, root, fs::copy_options::recursive);
    const fs::path scene = root / "scenes" / "kit_customization.json";
    nlohmann::json j = nlohmann::json::parse(std::ifstream(scene));
    for (auto& o : j["objects"]) {
        if (o.value("name", "") == "Customizable Player") {
            o["set"]["CustomizationMenuScript"]["scriptsToDisableWhileCustomizing"] = list;
        }
    }
    std::ofstream(scene) << j.dump(2);
    return root;
}

// The menu switches only behaviour components: a listed collider (here the character's mover, which is
// really on the menu's object) stays on, and the skip leaves `scriptToDisable` empty.
TEST(KitSceneMenuList, OnlyBehaviourComponentsAreSwitched) {
    struct Case {
        const char* name;
        nlohmann::json list;
        bool controller_off;
        bool animator_off;
        const char* last_found;  // type of `scriptToDisable` after the opening press, "" for empty
    };
    const Case cases[] = {
        {"the mover alone", {"CharacterController"}, false, false, ""},
        {"the controller, then the mover", {"PlayerController", "CharacterController"}, true, false, ""},
        {"the mover, then the animator", {"CharacterController", "Animator"}, false, true, "Animator"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        EngineRun run(assets_with_menu_list(dir, c.list));
        load(run, "kit_customization");
        const platform::ObjectRef character = run.world().find("Customizable Player");
        ASSERT_TRUE(character);
        const auto menu = character.get<CustomizationMenuScript>();
        platform::Component& mover = *character.get_by_type_name("CharacterController");
        platform::Component& controller = *character.get_by_type_name("PlayerController");
        platform::Component& animator = *character.get_by_type_name("Animator");

        tap(run, "Customization Menu");
        ASSERT_NE(button(run, "Randomize"), nullptr);
        EXPECT_TRUE(mover.enabled());
        EXPECT_EQ(controller.enabled(), !c.controller_off);
        EXPECT_EQ(animator.enabled(), !c.animator_off);
        const auto found = CustomizationMenuScriptAccess::scriptToDisable(*menu);
        EXPECT_EQ(found ? found->type_name() : std::string(), c.last_found);

        tap(run, "Customization Menu");
        EXPECT_TRUE(mover.enabled());
        EXPECT_TRUE(controller.enabled());
        EXPECT_TRUE(animator.enabled());
    }
}

}  // namespace
