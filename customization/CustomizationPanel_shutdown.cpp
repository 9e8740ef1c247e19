// The customization panel at its end: when it is switched off the visors get back their own shader and
// full opacity (if the face was being edited); at quit the same, then on request the bake (each part
// shown gets its kept material back, carrying the outline shader and width the part wore) and the log
// (one line per part describing its final look).

#include "customization/CustomizationPanel.h"

#include "platform/log.h"
#include "platform/services.h"

using customization::CustomizationPanel;
using customization::Part;
using platform::MaterialRef;
using platform::Renderer;

void CustomizationPanel::on_disable() { VisorRestore(); }

void CustomizationPanel::on_application_quit() {
    VisorRestore();
    Bake();
    LogChanges();
}

void CustomizationPanel::VisorRestore() {
    if (!faceSelected) return;
    Renderer* visors[3] = {RendererOf(model.visor1), RendererOf(model.visor2), RendererOf(model.visor3)};
    platform::Color* colors[3] = {&v1Color, &v2Color, &v3Color};
    const platform::AssetRef<platform::Shader>* shaders[3] = {&visor1Shader, &visor2Shader, &visor3Shader};

    // 1. All three colours first.
    for (int i = 0; i < 3; ++i) {
        if (visors[i] != nullptr && visors[i]->shared_material()) *colors[i] = visors[i]->shared_material()->color;
    }
    // 2. Each visor's own shader and its colour at full opacity.
    for (int i = 0; i < 3; ++i) {
        if (visors[i] == nullptr || !visors[i]->shared_material()) continue;
        const MaterialRef& m = visors[i]->shared_material();
        m->shader = *shaders[i];
        m->color = platform::Color{colors[i]->r, colors[i]->g, colors[i]->b, 1.0f};
    }
}

void CustomizationPanel::Bake() {
    if (!saveChanges) return;
    for (Part p : customization::k_parts) {
        const platform::ObjectRef& part = model[p];
        // Body, face and mask always; the hood and the visors only while shown.
        const bool always = p == Part::body || p == Part::face || p == Part::mask;
        if (!part || (!always && !part.active_self())) continue;
        Renderer* r = RendererOf(part);
        if (r == nullptr) continue;

        MaterialRef& ending = customization::part_material(endingMaterials, p);
        const MaterialRef& kept = customization::part_material(startingMaterials, p);
        ending = r->shared_material();
        r->set_shared_material(kept);
        if (!kept || !ending) continue;
        kept->shader = ending->shader;
        kept->set_float("_Outline", ending->get_float("_Outline"));
    }
}

void CustomizationPanel::LogChanges() {
    if (!debugLogChangesMade) return;
    platform::Log* log = world().services().log;
    if (log == nullptr) return;

    for (Part p : customization::k_parts) {
        const platform::ObjectRef& part = model[p];
        const std::string_view prefix = customization::part_name(p);
        std::string line;
        if (!part || !part.active_self()) {
            line = "<color=red>";
            line += prefix;
            line += ": OFF</color>";
            log->info(line);
            continue;
        }
        std::string name;
        if (Renderer* r = RendererOf(part); r && r->shared_material()) name = r->shared_material()->name;
        customization::erase_all(name, platform::k_instance_suffix);

        line = "<color=green>";
        line += prefix;
        line += ": ";
        switch (p) {
            case Part::face:
                line += faceType;
                line += ", ";
                break;
            case Part::hood:
                line += "ON, ";
                break;
            case Part::visor1:
                line += "ON, " + visor1Type + ", ";
                break;
            case Part::visor2:
                line += "ON, " + visor2Type + ", ";
                break;
            case Part::visor3:
                line += "ON, " + visor3Type + ", ";
                break;
            case Part::body:
            case Part::mask:
                break;
        }
        line += name;
        line += "</color>";
        log->info(line);
    }
}
