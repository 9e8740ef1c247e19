// The customization panel's colour grids: the main grid of 52 colour buttons (13 rows of 4, one row per
// colour, one column per variant), the skin-tone grid of 16 and the wide "BlackSolid" button.
//
// Layout: a button of row factor k and column divisor c lies at (W/c, H/4 + k * (H/15), 75, 25), the y
// worked out in integers (k is whole); columns at W/1.6, W/1.39, W/1.228 and W/1.099.

#include "customization/CustomizationPanel.h"

#include "platform/services.h"

using customization::CustomizationPanel;
using customization::Part;
using platform::MaterialRef;
using platform::Rect;

namespace {

constexpr float k_column_divisors[4] = {1.6f, 1.39f, 1.228f, 1.099f};

// The rectangle of a grid button in row factor k and column c.
Rect grid_rect(int W, int H, int k, int column) {
    return Rect{static_cast<float>(W) / k_column_divisors[column], static_cast<float>(H / 4 + k * (H / 15)), 75.0f,
                25.0f};
}

}  // namespace

// ------------------------------------------------------------------------------------------ main grid

void CustomizationPanel::Section4To8() {
    Section4();
    Section5();
    Section6();
    Section7();
    Section8();
}

void CustomizationPanel::Section9To14() {
    Section9();
    Section10();
    Section11();
    Section12();
    Section13();
    Section14();
}

void CustomizationPanel::Section15To17() {
    Section15();
    Section16();
    Section17();
}

// One row per colour, Black (row factor -2) to Yellow (10).
void CustomizationPanel::Section4() { MainColorRow(0); }
void CustomizationPanel::Section5() { MainColorRow(1); }
void CustomizationPanel::Section6() { MainColorRow(2); }
void CustomizationPanel::Section7() { MainColorRow(3); }
void CustomizationPanel::Section8() { MainColorRow(4); }
void CustomizationPanel::Section9() { MainColorRow(5); }
void CustomizationPanel::Section10() { MainColorRow(6); }
void CustomizationPanel::Section11() { MainColorRow(7); }
void CustomizationPanel::Section12() { MainColorRow(8); }
void CustomizationPanel::Section13() { MainColorRow(9); }
void CustomizationPanel::Section14() { MainColorRow(10); }
void CustomizationPanel::Section15() { MainColorRow(11); }
void CustomizationPanel::Section16() { MainColorRow(12); }

void CustomizationPanel::MainColorRow(int row) {
    platform::Gui& g = gui();
    const int W = g.screen_width();
    const int H = g.screen_height();
    for (int column = 0; column < 4; ++column) {
        const size_t key = static_cast<size_t>(row * 4 + column);
        g.skin().button.font_size = 13;
        g.set_background_color(customization::main_color(mainButtonColors, key));
        if (g.button(grid_rect(W, H, row - 2, column), customization::k_main_keys[key])) MainColorPressed(key);
    }
}

void CustomizationPanel::MainColorPressed(size_t key) {
    // Body, mask or hood: the uniform material, then the kept material of the first of them selected.
    if (bodySelected || maskSelected || hoodSelected) {
        SetSelectedMaterial(customization::main_material(uniformMaterials, key));
        const Part kept = bodySelected ? Part::body : maskSelected ? Part::mask : Part::hood;
        if (platform::Renderer* r = RendererOf(model[kept])) {
            customization::part_material(startingMaterials, kept) = r->shared_material();
        }
        return;
    }
    // Face: the colour material of face type 2.
    if (faceSelected) {
        SetSelectedMaterial(customization::main_material(faceType2Materials, key));
        if (platform::Renderer* r = RendererOf(model.face)) startingMaterials.face = r->shared_material();
        return;
    }
    // A visor: the colour in all five types, the type in use on the part, then its kept material.
    auto visor = [&](auto& types, const platform::ObjectRef& part, MaterialRef& kept) {
        customization::type_material(types, 0) = customization::main_material(visorType0Materials, key);
        customization::type_material(types, 1) = customization::main_material(visorType1Materials, key);
        customization::type_material(types, 2) = customization::main_material(visorType2Materials, key);
        customization::type_material(types, 3) = customization::main_material(visorType3Materials, key);
        customization::type_material(types, 4) = customization::main_material(visorType4Materials, key);
        const int type = customization::selected_type(types.typeSelected);
        if (type >= 0) SetSelectedMaterial(customization::type_material(types, type));
        if (platform::Renderer* r = RendererOf(part)) kept = r->shared_material();
    };
    if (visor1Selected) {
        visor(visor1Types, model.visor1, startingMaterials.visor1);
    } else if (visor2Selected) {
        visor(visor2Types, model.visor2, startingMaterials.visor2);
    } else if (visor3Selected) {
        visor(visor3Types, model.visor3, startingMaterials.visor3);
    }
}

// --------------------------------------------------------------------------------------- BlackSolid

void CustomizationPanel::Section17() {
    platform::Gui& g = gui();
    g.skin().button.font_size = 13;
    if (!faceSelected && !AnyVisorSelected()) return;

    const int W = g.screen_width();
    const int H = g.screen_height();
    g.set_background_color(customization::k_black);
    const float y = static_cast<float>(H / 4) + 10.85f * static_cast<float>(H / 15);
    if (!g.button(Rect{static_cast<float>(W) / 1.6f, y, 319.0f, 20.0f}, customization::k_black_solid)) return;

    // No kept material is recorded for BlackSolid.
    if (faceSelected) {
        SetSelectedMaterial(faceType2Materials.blackSolid);
        return;
    }
    auto visor = [&](auto& types) {
        for (int k = 0; k < 5; ++k) customization::type_material(types, k) = visorType0Materials.blackSolid;
        const int type = customization::selected_type(types.typeSelected);
        if (type >= 0) SetSelectedMaterial(customization::type_material(types, type));
    };
    if (visor1Selected) {
        visor(visor1Types);
    } else if (visor2Selected) {
        visor(visor2Types);
    } else if (visor3Selected) {
        visor(visor3Types);
    }
}

// -------------------------------------------------------------------------------------- skin tones

// Tan to Tan8 in row factors -2 and -1.
void CustomizationPanel::Section18() { SkinToneRows(0); }
// Brown to Brown8 in row factors 0 and 1.
void CustomizationPanel::Section19() { SkinToneRows(2); }

void CustomizationPanel::SkinToneRows(int first_row) {
    platform::Gui& g = gui();
    const int W = g.screen_width();
    const int H = g.screen_height();
    g.skin().button.font_size = 13;
    for (int row = first_row; row < first_row + 2; ++row) {
        for (int column = 0; column < 4; ++column) {
            const size_t tone = static_cast<size_t>(row * 4 + column);
            g.set_background_color(customization::skin_tone_color(faceType1ButtonColors, tone));
            if (!g.button(grid_rect(W, H, row - 2, column), customization::k_skin_tones[tone])) continue;
            // The grid is drawn only while the face is selected.
            SetSelectedMaterial(customization::skin_tone_material(faceType1Materials, tone));
            if (platform::Renderer* r = RendererOf(model.face)) startingMaterials.face = r->shared_material();
        }
    }
}
