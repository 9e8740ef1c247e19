// The customization panel's last steps of every pass it is on screen: the colour key, current materials
// and types of the parts (Section20), the colour of that key (Section21), and the outline widths, outline
// shader, toon ramp and see-through visors written into the parts' own material copies, with the status
// labels (Section22). Nothing is cached between passes; nothing here allocates once every part has its
// copy.

#include "customization/CustomizationPanel.h"

#include "platform/services.h"

using customization::k_green;
using customization::k_red;
using customization::k_white;
using customization::CustomizationPanel;
using customization::Part;
using platform::MaterialRef;
using platform::Rect;
using platform::Renderer;

void CustomizationPanel::Section20() {
    // 1. Nothing selected, nothing to work out.
    if (!selectedModel) return;

    // 2. The colour key of the selected part's material.
    if (Renderer* r = RendererOf(selectedModel); r && r->shared_material()) {
        currentColorName = r->shared_material()->name;
        customization::strip_material_tags(currentColorName);
    }

    // 3. The last material without the copy suffix seen on each part.
    for (Part p : customization::k_parts) {
        Renderer* r = RendererOf(model[p]);
        if (r == nullptr || !r->shared_material()) continue;
        const MaterialRef& material = r->shared_material();
        if (material->name.find(platform::k_instance_suffix) == std::string::npos) CurrentPartMaterial(p) = material;
    }

    // 4. The current material of the selected part.
    for (Part p : customization::k_parts) {
        if (!Selected(p)) continue;
        currentMaterial = CurrentPartMaterial(p);
        break;
    }

    // 5. Face and visor types, by identity; a later match overrides an earlier one.
    auto walk = [this](const std::vector<MaterialRef>& list, float type, const char* typeName, bool face) {
        for (const MaterialRef& entry : list) {
            if (!entry) continue;
            if (entry == currentMaterial) currentType = type;
            if (face) {
                if (entry == currentFaceMaterial) faceType = typeName;
                continue;
            }
            if (entry == currentVisor1Material) visor1Type = typeName;
            if (entry == currentVisor2Material) visor2Type = typeName;
            if (entry == currentVisor3Material) visor3Type = typeName;
        }
    };
    walk(faceType1Mat, 1.0f, "Type1", true);
    walk(faceType2Mat, 2.0f, "Type2", true);
    walk(visorType0Mat, 0.0f, "Type0", false);
    walk(visorType1Mat, 1.0f, "Type1", false);
    walk(visorType2Mat, 2.0f, "Type2", false);
    walk(visorType3Mat, 3.0f, "Type3", false);
    walk(visorType4Mat, 4.0f, "Type4", false);
}

void CustomizationPanel::Section21() {
    // A face on a skin tone takes the skin-tone button colour.
    if (faceSelected && currentType != 2.0f) {
        for (size_t i = 0; i < customization::k_skin_tone_count; ++i) {
            if (currentColorName != customization::k_skin_tones[i]) continue;
            currentColor = customization::skin_tone_color(faceType1ButtonColors, i);
            return;
        }
        return;
    }
    // Anything else takes the main grid's colour, BlackSolid plain black.
    for (size_t i = 0; i < customization::k_main_key_count; ++i) {
        if (currentColorName != customization::k_main_keys[i]) continue;
        currentColor = customization::main_color(mainButtonColors, i);
        return;
    }
    if (currentColorName == customization::k_black_solid) currentColor = customization::k_black;
}

void CustomizationPanel::Section22() {
    platform::Gui& g = gui();

    // 1-2. Whether the selected part is shown, and the outline widths of all seven copies.
    if (selectedModel) {
        currentStatus = selectedModel.active_self() ? "ON" : "OFF";
        for (Part p : customization::k_parts) {
            Renderer* r = RendererOf(model[p]);
            if (r == nullptr || !r->material()) continue;
            const bool visor = p == Part::visor1 || p == Part::visor2 || p == Part::visor3;
            r->material()->set_float("_Outline", visor ? visorOutlineWidth : bodyOutlineWidth);
        }
    }

    // 3-4. The outline shader of the chosen style and quality, and in the toon style the ramp.
    if (useHiqhQualityOutlines) {
        selectedShaderType = standardShader ? standardOutlineShaderHQ : toonOutlineShaderHQ;
    } else {
        selectedShaderType = standardShader ? standardOutlineShader : toonOutlineShader;
    }
    for (Part p : customization::k_parts) {
        Renderer* r = RendererOf(model[p]);
        if (r != nullptr && r->material()) r->material()->shader = selectedShaderType;
    }
    if (!standardShader) {
        for (Part p : customization::k_parts) {
            Renderer* r = RendererOf(model[p]);
            if (r != nullptr && r->material()) r->material()->set_texture("_Ramp", toonRamp);
        }
    }

    // 5. The visors' colours, from their own copies.
    Renderer* visors[3] = {RendererOf(model.visor1), RendererOf(model.visor2), RendererOf(model.visor3)};
    platform::Color* colors[3] = {&v1Color, &v2Color, &v3Color};
    platform::AssetRef<platform::Shader>* shaders[3] = {&visor1Shader, &visor2Shader, &visor3Shader};
    for (int i = 0; i < 3; ++i) {
        if (visors[i] != nullptr && visors[i]->shared_material()) *colors[i] = visors[i]->shared_material()->color;
    }

    // 6. See-through visors while the face is edited; their own shaders and full opacity afterwards.
    if (faceSelected) {
        shaderCanBeSet = false;
        for (int i = 0; i < 3; ++i) {
            if (visors[i] == nullptr || !visors[i]->shared_material()) continue;
            const MaterialRef& m = visors[i]->shared_material();
            m->shader = transparentShader;
            m->color = platform::Color{colors[i]->r, colors[i]->g, colors[i]->b, 0.5f};
        }
    } else {
        if (!shaderCanBeSet) {
            for (int i = 0; i < 3; ++i) {
                if (visors[i] == nullptr || !visors[i]->shared_material()) continue;
                const MaterialRef& m = visors[i]->shared_material();
                m->shader = *shaders[i];
                m->color = platform::Color{colors[i]->r, colors[i]->g, colors[i]->b, 1.0f};
            }
        }
        shaderCanBeSet = true;
        for (int i = 0; i < 3; ++i) {
            if (visors[i] != nullptr && visors[i]->shared_material()) *shaders[i] = visors[i]->shared_material()->shader;
        }
    }

    // 7. The status labels in the top-left corner.
    customStyle.font_size = 50;
    customStyle.text_color = k_white;
    g.label(Rect{10.0f, 5.0f, 100.0f, 20.0f}, modelName, customStyle);

    customStyle.font_size = 25;
    customStyle.text_color = currentColor;
    colorLine.clear();
    colorLine += "<color=white>Color:</color> <b>";
    colorLine += currentColorName;
    colorLine += "</b>";
    g.label(Rect{10.0f, 60.0f, 100.0f, 20.0f}, colorLine, customStyle);

    if (faceSelected || AnyVisorSelected()) {
        customStyle.font_size = 20;
        customStyle.text_color = k_white;
        typeLine.clear();
        typeLine += "Type: <b>";
        customization::append_number(typeLine, currentType);
        typeLine += "</b>";
        g.label(Rect{10.0f, 86.0f, 100.0f, 20.0f}, typeLine, customStyle);
    }
    const bool hood = hoodSelected;
    const bool visor = AnyVisorSelected();
    if (hood || visor) {
        statusLine.clear();
        statusLine += "<b>";
        statusLine += currentStatus;
        statusLine += "</b>";
    }
    auto statusColor = [this]() { return currentStatus == "ON" ? k_green : k_red; };
    if (hood) {
        customStyle.font_size = 20;
        customStyle.text_color = statusColor();
        g.label(Rect{10.0f, 86.0f, 100.0f, 20.0f}, statusLine, customStyle);
    }
    if (visor) {
        customStyle.font_size = 20;
        customStyle.text_color = statusColor();
        g.label(Rect{85.0f, 86.0f, 100.0f, 20.0f}, statusLine, customStyle);
    }
}
