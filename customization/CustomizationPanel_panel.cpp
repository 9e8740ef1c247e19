// The customization panel: the per-frame selection step, the sections in their order on a pass the
// panel is on screen, and the sections of settings, part controls, face and hood controls, Randomize,
// the shader style sub-panel and the choice of colour grid.
//
// Layout: rectangles are (x, y, width, height) in pixels from the top-left, from the screen's width W
// and height H on every pass. H/4, H/10, H/15 and W/5 are integer divisions made before the value
// becomes a float; W/k with a decimal k is a float division; a row H/4 + k * (H/15) with a decimal k is
// worked out in floats from the two integers.

#include "customization/CustomizationPanel.h"

#include "platform/random.h"
#include "platform/services.h"

using customization::k_black;
using customization::k_grey;
using customization::k_white;
using customization::CustomizationPanel;
using customization::Part;
using customization::row10;
using customization::row15;
using platform::ObjectRef;
using platform::Rect;

namespace {

// The part buttons from top to bottom: caption's part and row factor.
struct PartButton {
    Part part;
    float k;
};
constexpr PartButton k_part_buttons[] = {{Part::body, -0.25f},  {Part::face, 1.39f},   {Part::mask, 3.03f},
                                         {Part::hood, 4.67f},   {Part::visor1, 6.31f}, {Part::visor2, 7.95f},
                                         {Part::visor3, 9.59f}};

// The visor type buttons: caption and x divisor.
struct TypeButton {
    const char* caption;
    float divisor;
};
constexpr TypeButton k_type_buttons[] = {
    {"Type0", 1.6f}, {"Type1", 1.43f}, {"Type2", 1.291f}, {"Type3", 1.178f}, {"Type4", 1.082f}};

}  // namespace

// ----------------------------------------------------------------------------------- selection step

void CustomizationPanel::update() {
    for (Part p : customization::k_parts) {
        if (!Selected(p) || !model[p]) continue;
        selectedModel = model[p];
        modelName = customization::part_name(p);
        return;
    }
}

// ------------------------------------------------------------------------------------ sections pass

void CustomizationPanel::draw_sections() {
    Section1();
    Section2();
    Section3();
    Section20();
    Section21();
    Section22();
}

// ----------------------------------------------------------------------------------------- sections

void CustomizationPanel::Section1() {
    platform::Gui& g = gui();
    const int W = g.screen_width();
    const int H = g.screen_height();
    const float x = static_cast<float>(W) / 6.35f;

    g.set_skin(defaultSkin);
    g.set_background_color(k_white);
    customStyle.font_size = layout_.caption_font_size;
    customStyle.text_color = k_white;

    // The two settings check boxes, each with its caption over it.
    const float saveRow = row10(H, -2.3f);
    saveChanges = g.toggle(Rect{x, saveRow, 250.0f, 25.0f}, saveChanges, "");
    g.label(Rect{x, saveRow, 250.0f, 33.0f}, layout_.save_caption, customStyle);
    const float logRow = row10(H, -1.9f);
    debugLogChangesMade = g.toggle(Rect{x, logRow, 250.0f, 25.0f}, debugLogChangesMade, "");
    g.label(Rect{x, logRow, 250.0f, 33.0f}, layout_.log_caption, customStyle);

    Section1a();
    Section1b();
}

void CustomizationPanel::Section1a() {
    platform::Gui& g = gui();
    const int W = g.screen_width();
    const int H = g.screen_height();
    const float w = static_cast<float>(W);

    g.set_skin(defaultSkin);
    g.set_background_color(k_grey);
    g.skin().button.font_size = 15;

    // Turning the character: once per pass in which a button reports itself held.
    const float turnRow = static_cast<float>(7 * (H / 10) + H / 4);
    if (g.repeat_button(Rect{w / 2.65f, turnRow, 83.0f, 25.0f}, "<")) {
        object().rotate(platform::Vec3{0.0f, 1.15f, 0.0f}, platform::Space::self);
    }
    if (g.repeat_button(Rect{w / 2.09f, turnRow, 30.0f, 25.0f}, "")) object().set_rotation(platform::k_quat_identity);
    if (g.repeat_button(Rect{w / 1.935f, turnRow, 83.0f, 25.0f}, ">")) {
        object().rotate(platform::Vec3{0.0f, -1.15f, 0.0f}, platform::Space::self);
    }

    // The part buttons.
    g.skin().button.font_size = 25;
    for (const PartButton& b : k_part_buttons) {
        if (g.button(Rect{0.0f, row15(H, b.k), 120.0f, 50.0f}, customization::part_name(b.part))) SelectOnly(b.part);
    }
}

void CustomizationPanel::Section1b() {
    platform::Gui& g = gui();
    g.set_skin(defaultSkin);
    g.set_background_color(k_grey);
    if (!AnyVisorSelected()) return;

    const int W = g.screen_width();
    const int H = g.screen_height();
    const float w = static_cast<float>(W);
    g.skin().button.font_size = 17;

    // Show or hide the first selected visor.
    const float onRow = row15(H, -3.77f);
    const ObjectRef& visor = visor1Selected ? model.visor1 : visor2Selected ? model.visor2 : model.visor3;
    if (g.button(Rect{w / 1.6f, onRow, 158.0f, 25.0f}, "ON") && visor) visor.set_active(true);
    if (g.button(Rect{w / 1.23f, onRow, 158.0f, 25.0f}, "OFF") && visor) visor.set_active(false);

    // Visor types: the type in use of each selected visor, and that type's material on the selected part.
    const float typeRow = row15(H, -2.9f);
    for (int k = 0; k < 5; ++k) {
        if (!g.button(Rect{w / k_type_buttons[k].divisor, typeRow, 62.0f, 25.0f}, k_type_buttons[k].caption)) continue;
        if (visor1Selected) {
            visor1Types.typeSelected = static_cast<float>(k);
            SetSelectedMaterial(customization::type_material(visor1Types, k));
        }
        if (visor2Selected) {
            visor2Types.typeSelected = static_cast<float>(k);
            SetSelectedMaterial(customization::type_material(visor2Types, k));
        }
        if (visor3Selected) {
            visor3Types.typeSelected = static_cast<float>(k);
            SetSelectedMaterial(customization::type_material(visor3Types, k));
        }
    }
}

void CustomizationPanel::Section2() {
    platform::Gui& g = gui();
    const int W = g.screen_width();
    const int H = g.screen_height();
    const float w = static_cast<float>(W);

    g.set_skin(defaultSkin);
    g.set_background_color(k_grey);

    // Face palette, or hood visibility, on the same two rectangles.
    const float pairRow = row15(H, -3.65f);
    if (faceSelected) {
        g.skin().button.font_size = 20;
        if (g.button(Rect{w / 1.6f, pairRow, 158.0f, 44.0f}, "Type1")) faceTypeSelected = 1.0f;
        if (g.button(Rect{w / 1.23f, pairRow, 158.0f, 44.0f}, "Type2")) faceTypeSelected = 2.0f;
    }
    if (hoodSelected) {
        g.skin().button.font_size = 20;
        if (g.button(Rect{w / 1.6f, pairRow, 158.0f, 44.0f}, "ON") && model.hood) model.hood.set_active(true);
        if (g.button(Rect{w / 1.23f, pairRow, 158.0f, 44.0f}, "OFF") && model.hood) model.hood.set_active(false);
    }

    g.skin().button.font_size = 18;
    if (g.button(Rect{w / 2.375f, row15(H, layout_.randomize_row), 135.0f, 25.0f}, "Randomize")) Randomize();

    g.skin().button.font_size = 19;
    const bool shaderMenuBefore = shaderMenu;
    if (g.button(Rect{w / 5.6f, row15(H, 10.36f), 140.0f, 33.0f}, "Shader Style")) shaderMenu = !shaderMenuBefore;
    g.skin().button.font_size = 15;
    if (!shaderMenu) return;

    // The shader style sub-panel.
    const float styleRow = row15(H, 4.8f);
    if (g.button(Rect{w / 6.8f, styleRow, 100.0f, 30.0f}, "Standard") && selectedModel) standardShader = true;
    if (g.button(Rect{w / 3.77f, styleRow, 100.0f, 30.0f}, "Toon") && selectedModel) standardShader = false;
    if (layout_.shader_style_black_on_white) {
        g.set_content_color(k_black);
        g.set_background_color(k_white);
    }
    useHiqhQualityOutlines =
        g.toggle(Rect{w / 5.7f, row15(H, 6.1f), 200.0f, 30.0f}, useHiqhQualityOutlines, " Use high quality outline");
    const float labelX = static_cast<float>(W / 5);
    g.label(Rect{labelX, row15(H, 7.1f), 200.0f, 50.0f}, "Body outline width");
    bodyOutlineWidth = g.horizontal_slider(Rect{w / 4.9f, row15(H, 7.85f), 100.0f, 30.0f}, bodyOutlineWidth, 0.0f, 0.03f);
    g.label(Rect{labelX, row15(H, 8.6f), 200.0f, 50.0f}, "Visor outline width");
    visorOutlineWidth =
        g.horizontal_slider(Rect{w / 4.9f, row15(H, 9.35f), 100.0f, 30.0f}, visorOutlineWidth, 0.0f, 0.03f);
    if (layout_.shader_style_black_on_white) {
        g.set_content_color(k_white);
        g.set_background_color(k_grey);
    }
}

void CustomizationPanel::Randomize() {
    platform::Random& random = *world().services().random;
    // A random entry of a list: the entry at a random index.
    auto pick = [&random](const std::vector<platform::MaterialRef>& list) -> const platform::MaterialRef& {
        return list[static_cast<size_t>(random.range(0, static_cast<int>(list.size())))];
    };
    auto give = [](const ObjectRef& part, const platform::MaterialRef& material) {
        if (platform::Renderer* r = RendererOf(part)) r->set_shared_material(material);
    };

    // 1. Body.
    if (model.body) give(model.body, pick(uniformMat));

    // 2-3. Face: a skin tone two times in three, a colour otherwise.
    const int o = random.range(1, 4);
    if (model.face) {
        if (o == 3) {
            give(model.face, pick(faceType2Mat));
            faceTypeSelected = 2.0f;
        } else {
            give(model.face, pick(faceType1Mat));
            faceTypeSelected = 1.0f;
        }
    }

    // 4. Mask.
    if (model.mask) give(model.mask, pick(uniformMat));

    // 5-6. Hood: shown two times in three.
    const int r = random.range(1, 4);
    if (model.hood) {
        give(model.hood, pick(uniformMat));
        if (r == 1 || r == 2) {
            model.hood.set_active(true);
        } else if (r == 3) {
            model.hood.set_active(false);
        }
    }

    // 7. Visors: a random type, shown one time in three.
    auto visor = [&](const ObjectRef& part, float& typeSelected) {
        const int t = random.range(0, 5);
        const int u = random.range(1, 4);
        if (!part) return;
        const std::vector<platform::MaterialRef>* lists[5] = {&visorType0Mat, &visorType1Mat, &visorType2Mat,
                                                             &visorType3Mat, &visorType4Mat};
        give(part, pick(*lists[t]));
        typeSelected = static_cast<float>(t);
        if (u == 1) {
            part.set_active(true);
        } else {
            part.set_active(false);
        }
    };
    visor(model.visor1, visor1Types.typeSelected);
    visor(model.visor2, visor2Types.typeSelected);
    visor(model.visor3, visor3Types.typeSelected);
}

void CustomizationPanel::Section3() {
    gui().set_skin(customSkin);
    if (faceSelected && faceTypeSelected != 2.0f) {
        Section18();
        Section19();
    } else {
        Section4To8();
        Section9To14();
        Section15To17();
    }
}
