#pragma once
// A customizable character for the customization panels' tests: a root object with the seven model
// parts, each with a renderer, a stand-in "PlayerController" beside the panel, the outline shaders and
// every material set, all made in memory and handed to the panel through its field table as a scene
// would. Materials are named by the asset contract: "<Key>Uniform", "<Key>Face" (skin tones),
// "<Key>FaceT2", "<Key>VisorT<type>".
//
// The key lists here are written out independently of the code under test.

#include "common/test_world.h"
#include "platform/fields.h"
#include "platform/gui.h"
#include "platform/input.h"
#include "platform/random.h"
#include "platform/render.h"
#include "platform/scene.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace customization_rig {

// The 52 main keys, colour by colour in four variants.
inline std::vector<std::string> main_keys() {
    std::vector<std::string> keys;
    for (const char* c : {"Black", "Blue", "Brown", "Cyan", "Green", "Grey", "Orange", "Pink", "Purple", "Red", "Tan",
                          "White", "Yellow"}) {
        for (const char* v : {"", "2", "Alt", "Alt2"}) keys.push_back(std::string(c) + v);
    }
    return keys;
}
// The 53 keys of the face's colours and of visor type 0: BlackSolid fifth.
inline std::vector<std::string> solid_keys() {
    std::vector<std::string> keys = main_keys();
    keys.insert(keys.begin() + 4, "BlackSolid");
    return keys;
}
// The 16 skin tones.
inline std::vector<std::string> skin_tones() {
    std::vector<std::string> keys;
    for (const char* c : {"Tan", "Brown"}) {
        keys.push_back(c);
        for (int i = 2; i <= 8; ++i) keys.push_back(std::string(c) + std::to_string(i));
    }
    return keys;
}
// A key's record member ("BlackAlt2" -> "blackAlt2").
inline std::string member_of(std::string key) {
    key[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])));
    return key;
}

// The material sets, as the scene fields name them.
enum class Set { uniform, face1, face2, visor0, visor1, visor2, visor3, visor4 };
inline const char* set_field(Set s) {
    static const char* names[] = {"uniformMaterials",    "faceType1Materials",  "faceType2Materials",
                                  "visorType0Materials", "visorType1Materials", "visorType2Materials",
                                  "visorType3Materials", "visorType4Materials"};
    return names[static_cast<int>(s)];
}
inline std::string material_name(Set s, const std::string& key) {
    switch (s) {
        case Set::uniform: return key + "Uniform";
        case Set::face1: return key + "Face";
        case Set::face2: return key + "FaceT2";
        default: return key + "VisorT" + std::to_string(static_cast<int>(s) - static_cast<int>(Set::visor0));
    }
}
inline std::vector<std::string> set_keys(Set s) {
    if (s == Set::face1) return skin_tones();
    if (s == Set::face2 || s == Set::visor0) return solid_keys();
    return main_keys();
}

// Button colours: distinct for every key and grid.
inline platform::Color main_button_color(size_t i) { return {static_cast<float>(i) / 64.0f, 0.25f, 0.75f, 1.0f}; }
inline platform::Color skin_button_color(size_t i) { return {0.5f, static_cast<float>(i) / 32.0f, 0.125f, 1.0f}; }

// Hands in-memory assets to field codecs by path.
class MemoryContext : public platform::LoadContext {
public:
    std::map<std::string, std::shared_ptr<const void>> assets;
    void error(std::string_view what) override { ADD_FAILURE() << json_path() << ": " << what; }
    platform::ObjectRef resolve_object(std::string_view) override { return {}; }
    std::shared_ptr<const void> load_asset(std::type_index, std::string_view path) override {
        auto it = assets.find(std::string(path));
        if (it == assets.end()) {
            error("no asset " + std::string(path));
            return nullptr;
        }
        return it->second;
    }
};

// Stand-in for the movement controller that the menu switches off by its type name.
class FakeController : public platform::Component {};

inline const char* const k_parts[] = {"Body", "Face", "Mask", "Hood", "Visor1", "Visor2", "Visor3"};

// What the scene gives the character.
struct Options {
    bool with_hood = true;
    // Overrides of the scene fields, applied after the defaults of the rig.
    nlohmann::json fields = nlohmann::json::object();
    // Materials for parts other than the rig's starting ones, by part name (start-up cases).
    std::map<std::string, platform::MaterialRef> part_materials;
    int screen_width = 1080;
    int screen_height = 1920;
    uint64_t seed = 7;
};

template <class Panel>
struct Rig {
    testing_support::TestWorld tw;
    platform::Input input;
    platform::Gui gui;
    platform::Random random{7};
    MemoryContext ctx;

    std::shared_ptr<platform::Shader> standard, standardHQ, toon, toonHQ, transparent, plain;
    platform::MaterialRef standardHQMaterial;
    std::shared_ptr<platform::Texture> ramp;
    std::map<std::string, platform::MaterialRef> materials;  // by name

    platform::ObjectRef character;
    std::map<std::string, platform::ObjectRef> parts;
    platform::Ref<Panel> panel;
    platform::Ref<FakeController> controller;

    Rig() {
        tw.types.add<platform::Renderer>("Renderer");
        tw.types.add<FakeController>("PlayerController");
        tw.types.add<Panel>("Panel");
        tw.world->services().input = &input;
        tw.world->services().gui = &gui;
        tw.world->services().random = &random;
        tw.world->add_service(&gui);

        standard = shader("Custom/Standard Outline");
        standardHQ = shader("Custom/Standard Outline HQ");
        toon = shader("Custom/Toon Outline");
        toonHQ = shader("Custom/Toon Outline HQ");
        transparent = shader("Custom/Transparent");
        plain = shader("Custom/Diffuse");
        ramp = std::make_shared<platform::Texture>();
        ramp->path = "textures/ramp.png";
        standardHQMaterial = std::make_shared<platform::Material>();
        standardHQMaterial->name = "OutlineHQ";
        standardHQMaterial->shader = standardHQ;
        ctx.assets["ramp"] = ramp;
        ctx.assets["hq"] = standardHQMaterial;

        for (Set s : {Set::uniform, Set::face1, Set::face2, Set::visor0, Set::visor1, Set::visor2, Set::visor3,
                      Set::visor4}) {
            const bool visor = s >= Set::visor0;
            for (const std::string& key : set_keys(s)) {
                auto m = std::make_shared<platform::Material>();
                m->name = material_name(s, key);
                m->shader = standardHQ;
                m->color = visor ? platform::Color{0.2f, 0.4f, 0.6f, 0.8f} : platform::Color{0.9f, 0.8f, 0.7f, 1.0f};
                m->set_float("_Outline", visor ? 0.02f : 0.01f);
                materials[m->name] = m;
                ctx.assets[m->name] = m;
            }
        }
    }

    std::shared_ptr<platform::Shader> shader(const std::string& name) {
        auto s = std::make_shared<platform::Shader>();
        s->name = name;
        s->outline = true;
        s->properties.push_back({"_Outline", platform::ShaderPropertyType::float_value, 0.0f});
        s->properties.push_back({"_Ramp", platform::ShaderPropertyType::texture, 0.0f});
        ctx.assets[name] = s;
        return s;
    }

    platform::MaterialRef material(const std::string& name) const {
        auto it = materials.find(name);
        return it == materials.end() ? nullptr : it->second;
    }

    // The scene values of the panel, as a scene file would give them.
    nlohmann::json scene_fields() const {
        nlohmann::json j = nlohmann::json::object();
        for (Set s : {Set::uniform, Set::face1, Set::face2, Set::visor0, Set::visor1, Set::visor2, Set::visor3,
                      Set::visor4}) {
            nlohmann::json set = nlohmann::json::object();
            for (const std::string& key : set_keys(s)) set[member_of(key)] = material_name(s, key);
            j[set_field(s)] = set;
        }
        nlohmann::json colors = nlohmann::json::object();
        const auto mains = main_keys();
        for (size_t i = 0; i < mains.size(); ++i) {
            const platform::Color c = main_button_color(i);
            colors[member_of(mains[i])] = {c.r, c.g, c.b, c.a};
        }
        j["mainButtonColors"] = colors;
        nlohmann::json tones = nlohmann::json::object();
        const auto skins = skin_tones();
        for (size_t i = 0; i < skins.size(); ++i) {
            const platform::Color c = skin_button_color(i);
            tones[member_of(skins[i])] = {c.r, c.g, c.b, c.a};
        }
        j["faceType1ButtonColors"] = tones;
        j["standardOutlineShader"] = standard->name;
        j["standardOutlineMaterialHQ"] = "hq";
        j["toonOutlineShader"] = toon->name;
        j["toonOutlineShaderHQ"] = toonHQ->name;
        j["toonRamp"] = "ramp";
        j["transparentShader"] = transparent->name;
        return j;
    }

    // Builds the character with its parts, the stand-in controller and the panel, then runs one frame
    // (the panel's start-up and first passes).
    void build(const Options& o = {}) {
        gui.set_screen(o.screen_width, o.screen_height);
        random.reseed(o.seed);
        character = tw.world->create_object("Character");
        const char* starting[] = {"BlackUniform", "Tan2Face", "GreyUniform", "RedUniform", "BlackVisorT1",
                                  "BlackVisorT4", "Black2VisorT2"};
        for (int i = 0; i < 7; ++i) {
            if (!o.with_hood && std::string_view(k_parts[i]) == "Hood") continue;
            platform::ObjectRef part = tw.world->create_object(k_parts[i], character);
            auto r = part.add<platform::Renderer>();
            auto own = o.part_materials.find(k_parts[i]);
            r->set_shared_material(own != o.part_materials.end() ? own->second : material(starting[i]));
            parts[k_parts[i]] = part;
        }
        controller = character.add<FakeController>();
        panel = character.add<Panel>();
        const platform::TypeInfo* info = tw.types.find("Panel");
        nlohmann::json fields = scene_fields();
        for (auto it = o.fields.begin(); it != o.fields.end(); ++it) fields[it.key()] = it.value();
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            const platform::FieldInfo* f = info->find_field(it.key());
            ASSERT_NE(f, nullptr) << it.key();
            ctx.push(it.key());
            f->set(panel.get(), it.value(), ctx);
            ctx.pop();
        }
        frame();
    }

    // --- frames and the pointer

    void frame(platform::Vec2 at = {-10.0f, -10.0f}, bool down = false, bool up = false) {
        input.begin_frame(1.0f / 60.0f);
        input.set_pointer_position(at);
        if (down) input.set_pointer_down(true);
        if (up) input.set_pointer_down(false);
        tw.world->frame(1.0 / 60.0);
    }
    // The n-th drawn control of a kind with that text, or null.
    const platform::GuiDrawItem* item(platform::GuiControl control, std::string_view text, int nth = 0) const {
        for (const platform::GuiDrawItem& it : gui.draw_list().items()) {
            if (it.control == control && gui.draw_list().text(it) == text && nth-- == 0) return &it;
        }
        return nullptr;
    }
    const platform::GuiDrawItem* button(std::string_view text, int nth = 0) const {
        return item(platform::GuiControl::button, text, nth);
    }
    const platform::GuiDrawItem* label(std::string_view text) const {
        return item(platform::GuiControl::label, text);
    }
    // Presses in one frame and releases in the next on a drawn button, as the headless runner taps.
    void tap(std::string_view caption, int nth = 0) {
        const platform::GuiDrawItem* b = button(caption, nth);
        ASSERT_NE(b, nullptr) << "no button " << caption;
        tap_at(platform::Vec2{b->rect.x + 1.0f, b->rect.y + 1.0f});
    }
    void tap_at(platform::Vec2 at) {
        frame(at, true);
        frame(at, false, true);
    }
    // The text of the label drawn at a place, or "<none>".
    std::string label_at(float x, float y) const {
        for (const platform::GuiDrawItem& it : gui.draw_list().items()) {
            if (it.control == platform::GuiControl::label && it.rect.x == x && it.rect.y == y) {
                return std::string(gui.draw_list().text(it));
            }
        }
        return "<none>";
    }
    const platform::GuiDrawItem* label_item_at(float x, float y) const {
        for (const platform::GuiDrawItem& it : gui.draw_list().items()) {
            if (it.control == platform::GuiControl::label && it.rect.x == x && it.rect.y == y) return &it;
        }
        return nullptr;
    }

    // --- the parts

    platform::Renderer& renderer(const std::string& part) { return *parts.at(part).get<platform::Renderer>(); }
    const platform::MaterialRef& worn(const std::string& part) { return renderer(part).shared_material(); }
    // The name of the material a part wears, without the copy suffix.
    std::string worn_name(const std::string& part) {
        std::string n = worn(part) ? worn(part)->name : "";
        const std::string suffix = " (Instance)";
        if (n.size() >= suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0) {
            n.erase(n.size() - suffix.size());
        }
        return n;
    }
    std::vector<std::string> log_lines() const { return tw.log.lines(); }
};

}  // namespace customization_rig
