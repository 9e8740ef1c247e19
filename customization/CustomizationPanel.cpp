// The customization panel: helpers and start-up.

#include "customization/CustomizationPanel.h"

#include "platform/services.h"

using customization::CustomizationPanel;
using customization::Part;
using platform::MaterialRef;
using platform::ObjectRef;
using platform::Renderer;

// ----------------------------------------------------------------------------------------- helpers

platform::Gui& CustomizationPanel::gui() const { return *world().services().gui; }

// Gives null for an empty part reference, so callers need only test the returned pointer before
// using the renderer.
Renderer* CustomizationPanel::RendererOf(const ObjectRef& part) {
    if (!part) return nullptr;
    return part.get<Renderer>().get();
}

// Changes only what the selected part's renderer wears; the material kept in `startingMaterials`
// is not touched. With no part selected, or a part without a renderer, nothing happens.
void CustomizationPanel::SetSelectedMaterial(const MaterialRef& material) {
    if (Renderer* r = RendererOf(selectedModel)) r->set_shared_material(material);
}

// Returns a reference so that the same lookup serves to read and to set a flag. Visor3 leaves the
// switch and uses the final return, which gives every path a result.
bool& CustomizationPanel::Selected(Part p) {
    switch (p) {
        case Part::body: return bodySelected;
        case Part::face: return faceSelected;
        case Part::mask: return maskSelected;
        case Part::hood: return hoodSelected;
        case Part::visor1: return visor1Selected;
        case Part::visor2: return visor2Selected;
        case Part::visor3: break;
    }
    return visor3Selected;
}

// Writes all seven flags, so exactly one is true afterwards. It leaves `selectedModel` and
// `modelName` alone, and a caller that changes the selection must set those too.
void CustomizationPanel::SelectOnly(Part p) {
    for (Part q : customization::k_parts) Selected(q) = (q == p);
}

MaterialRef& CustomizationPanel::CurrentPartMaterial(Part p) {
    switch (p) {
        case Part::body: return currentBodyMaterial;
        case Part::face: return currentFaceMaterial;
        case Part::mask: return currentMaskMaterial;
        case Part::hood: return currentHoodMaterial;
        case Part::visor1: return currentVisor1Material;
        case Part::visor2: return currentVisor2Material;
        case Part::visor3: break;
    }
    return currentVisor3Material;
}

// The empty test comes first because an empty shader could otherwise compare equal to an outline
// shader field that was left unset.
bool CustomizationPanel::IsOutlineShader(const platform::AssetRef<platform::Shader>& shader) const {
    if (!shader) return false;
    return shader == standardOutlineShader || shader == standardOutlineShaderHQ || shader == toonOutlineShader ||
           shader == toonOutlineShaderHQ;
}

// ---------------------------------------------------------------------------------------- start-up

void CustomizationPanel::start() {
    // Room for the longest texts the passes build, so that passes need not allocate.
    modelName.reserve(16);
    currentColorName.reserve(64);
    colorLine.reserve(128);
    typeLine.reserve(32);
    statusLine.reserve(16);

    // The order matters: Start1 finds the model parts, and the later steps read their renderers
    // through `model`.
    Start1();
    Start2();
    Start3();
}

void CustomizationPanel::Start1() {
    // 1. The parts, among the direct children, active or not.
    const ObjectRef self = object();
    model.body = self.find_child("Body");
    model.face = self.find_child("Face");
    model.mask = self.find_child("Mask");
    model.hood = self.find_child("Hood");
    model.visor1 = self.find_child("Visor1");
    model.visor2 = self.find_child("Visor2");
    model.visor3 = self.find_child("Visor3");

    // 2. The high-quality standard outline shader, before the tests below count it.
    if (standardOutlineMaterialHQ) standardOutlineShaderHQ = standardOutlineMaterialHQ->shader;

    // 3. Outline style and body width from the body's material.
    if (Renderer* body = RendererOf(model.body)) {
        const MaterialRef& material = body->shared_material();
        if (material && IsOutlineShader(material->shader)) {
            const std::string& name = material->shader->name;
            // "Standard" is tested first, so a name with both words counts as standard. A name
            // with neither leaves the style and `selectedShaderType` as they were, but the width
            // below is still read.
            if (name.find("Standard") != std::string::npos) {
                standardShader = true;
                // The quality comes from the switch, not from the shader the body wears: a body on
                // the plain standard shader with the switch on selects the HQ one. The body's own
                // material is not changed here.
                selectedShaderType = useHiqhQualityOutlines ? standardOutlineShaderHQ : standardOutlineShader;
            } else if (name.find("Toon") != std::string::npos) {
                standardShader = false;
                selectedShaderType = useHiqhQualityOutlines ? toonOutlineShaderHQ : toonOutlineShader;
            }
            bodyOutlineWidth = material->get_float("_Outline");
        }
    }

    // 4. Visor width from the first visor on an outline shader.
    for (const ObjectRef* visor : {&model.visor1, &model.visor2, &model.visor3}) {
        Renderer* r = RendererOf(*visor);
        if (r == nullptr) continue;
        const MaterialRef& material = r->shared_material();
        if (material && IsOutlineShader(material->shader)) {
            visorOutlineWidth = material->get_float("_Outline");
            // Later visors are not looked at. If Visor1 has no outline shader and Visor2 has one,
            // Visor2's width is used; if none has one, the width keeps its earlier value.
            break;
        }
    }
}

void CustomizationPanel::Start2() {
    StartStarting();
    StartUniforms();
    StartFace1();
    StartFace2();
}

void CustomizationPanel::Start3() {
    StartVisor0();
    StartVisor1();
    StartVisor2();
    StartVisor3();
    StartVisor4();
    StartTypes();
    StartStatuses();
}

void CustomizationPanel::StartStarting() {
    for (Part p : customization::k_parts) {
        // A part without a renderer keeps its entry as it was.
        if (Renderer* r = RendererOf(model[p])) customization::part_material(startingMaterials, p) = r->shared_material();
    }
}

// These lists are appended to, not cleared, so each is to be filled once. Unset materials keep
// their place, so a position always matches a key index: `uniformMat[4]` is Blue.
void CustomizationPanel::StartUniforms() { customization::append_main_set(uniformMat, uniformMaterials); }
void CustomizationPanel::StartFace1() { customization::append_skin_tone_set(faceType1Mat, faceType1Materials); }
// BlackSolid takes index 4 in the 53-entry lists, so Blue is at 5 here and every later key sits
// one place further on than in `uniformMat`.
void CustomizationPanel::StartFace2() { customization::append_solid_set(faceType2Mat, faceType2Materials); }
void CustomizationPanel::StartVisor0() { customization::append_solid_set(visorType0Mat, visorType0Materials); }
void CustomizationPanel::StartVisor1() { customization::append_main_set(visorType1Mat, visorType1Materials); }
void CustomizationPanel::StartVisor2() { customization::append_main_set(visorType2Mat, visorType2Materials); }
void CustomizationPanel::StartVisor3() { customization::append_main_set(visorType3Mat, visorType3Materials); }
void CustomizationPanel::StartVisor4() { customization::append_main_set(visorType4Mat, visorType4Materials); }

void CustomizationPanel::StartTypes() {
    // Visors 1 and 2 start in black, visor 3 in black2, in every visor type.
    const MaterialRef* black[5] = {&visorType0Materials.black, &visorType1Materials.black, &visorType2Materials.black,
                                   &visorType3Materials.black, &visorType4Materials.black};
    const MaterialRef* black2[5] = {&visorType0Materials.black2, &visorType1Materials.black2,
                                    &visorType2Materials.black2, &visorType3Materials.black2,
                                    &visorType4Materials.black2};
    // For k = 2, visors 1 and 2 get `visorType2Materials.black` and visor 3 gets
    // `visorType2Materials.black2` as their type 2 material. `typeSelected` is not changed.
    for (int k = 0; k < 5; ++k) {
        customization::type_material(visor1Types, k) = *black[k];
        customization::type_material(visor2Types, k) = *black[k];
        customization::type_material(visor3Types, k) = *black2[k];
    }
}

void CustomizationPanel::StartStatuses() {
    // 8. The first part that exists becomes the selected one.
    for (Part p : customization::k_parts) {
        // Without a Body but with a Face, the face is selected. If no part exists, `selectedModel`
        // is not set here.
        if (!model[p]) continue;
        Selected(p) = true;
        selectedModel = model[p];
        modelName = customization::part_name(p);
        break;
    }

    // 9. The visors' own shaders.
    if (Renderer* r = RendererOf(model.visor1); r && r->shared_material()) visor1Shader = r->shared_material()->shader;
    // The shader is reached through the material, so both renderer and material must exist;
    // otherwise the field keeps its value.
    if (Renderer* r = RendererOf(model.visor2); r && r->shared_material()) visor2Shader = r->shared_material()->shader;
    if (Renderer* r = RendererOf(model.visor3); r && r->shared_material()) visor3Shader = r->shared_material()->shader;
}
