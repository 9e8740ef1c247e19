#pragma once
// The customization panel: the logic that the customization menu and the customization debug panel
// share. It re-colours and re-equips the seven model parts of the character its component sits on (the
// direct children "Body", "Face", "Mask", "Hood", "Visor1", "Visor2", "Visor3") by swapping their
// renderers' materials among the material sets that the scene supplies.
//
// Each of the two components owns one CustomizationPanel and forwards its hooks to it. The panel works
// on its component's own scene fields, bound by reference when the component is made, and draws with
// that component's PanelLayout, the few places where the two look different. What only the menu has
// (its "Customization Menu" button, its open state, the components it switches) stays in the menu.
//
// Sections:
//   Scene fields   the fields both components declare, as X-macro lists: X(type, name, initial value)
//   PanelLayout    what tells the two panels apart on screen
//   Field tables   the shared fields in a component's field table
//   Layout rows    the H/4 + k * (H/15) and H/4 + k * (H/10) rows of the panel layout
//   CustomizationPanel
//
// Sources, by stage group:
//   CustomizationPanel.cpp           helpers and start-up (Start1 ... StartStatuses)
//   CustomizationPanel_panel.cpp     selection step, the sections in order, Section1 ... Section3, Randomize
//   CustomizationPanel_grids.cpp     colour grids: Section4 ... Section19
//   CustomizationPanel_status.cpp    Section20 ... Section22: status and per-pass material application
//   CustomizationPanel_shutdown.cpp  visor restore, bake and log

#include "customization/CustomizationModel.h"

#include "platform/gui.h"
#include "platform/render.h"
#include "platform/scene.h"

#include <string>
#include <string_view>
#include <vector>

// ---------------------------------------------------------------------------------------- Scene fields

// The three settings switches, in field-table order (the menu follows them with its component list).
#define CUSTOMIZATION_PANEL_SWITCHES(X)                                                                    \
    /* At quit, put the kept materials back and write the outline shader and width in use into them. */   \
    X(bool, saveChanges, false)                                                                            \
    /* At quit, write one log line per part. */                                                            \
    X(bool, debugLogChangesMade, true)                                                                     \
    /* Use the high-quality shader of the chosen outline style. */                                         \
    X(bool, useHiqhQualityOutlines, true)

// The skins, button colours, material sets, shaders and textures, in field-table order.
#define CUSTOMIZATION_PANEL_ASSETS(X)                                                                      \
    /* Skin of the panel's sections and skin of the colour grids. */                                       \
    X(platform::AssetRef<platform::GuiSkin>, defaultSkin, )                                                \
    X(platform::AssetRef<platform::GuiSkin>, customSkin, )                                                 \
    /* Button colours of the main keys and of the skin tones. */                                           \
    X(customization::MainButtonColors, mainButtonColors, )                                                 \
    X(customization::FaceType1ButtonColors, faceType1ButtonColors, )                                       \
    /* The material sets. */                                                                               \
    X(customization::UniformMaterials, uniformMaterials, )                                                 \
    X(customization::FaceType1Materials, faceType1Materials, )                                             \
    X(customization::FaceType2Materials, faceType2Materials, )                                             \
    X(customization::VisorType0Materials, visorType0Materials, )                                           \
    X(customization::VisorType1Materials, visorType1Materials, )                                           \
    X(customization::VisorType2Materials, visorType2Materials, )                                           \
    X(customization::VisorType3Materials, visorType3Materials, )                                           \
    X(customization::VisorType4Materials, visorType4Materials, )                                           \
    /* The outline shaders: standard, the material that carries the high-quality standard one, toon. */    \
    X(platform::AssetRef<platform::Shader>, standardOutlineShader, )                                       \
    X(platform::MaterialRef, standardOutlineMaterialHQ, )                                                  \
    X(platform::AssetRef<platform::Shader>, toonOutlineShader, )                                           \
    X(platform::AssetRef<platform::Shader>, toonOutlineShaderHQ, )                                         \
    /* Ramp texture of every part in the toon style. */                                                    \
    X(platform::AssetRef<platform::Texture>, toonRamp, )                                                   \
    /* See-through shader of the visors while the face is edited. */                                       \
    X(platform::AssetRef<platform::Shader>, transparentShader, )

// Declares one shared field as a public member of a panel component.
#define CUSTOMIZATION_PANEL_FIELD(type, name, initial) type name{initial};

// The record types of a panel component, under their own names.
#define CUSTOMIZATION_PANEL_RECORD_TYPES                                                                   \
    using Model = customization::Model;                                                                    \
    using MainButtonColors = customization::MainButtonColors;                                              \
    using FaceType1ButtonColors = customization::FaceType1ButtonColors;                                    \
    using StartingMaterials = customization::StartingMaterials;                                            \
    using EndingMaterials = customization::EndingMaterials;                                                \
    using UniformMaterials = customization::UniformMaterials;                                              \
    using FaceType1Materials = customization::FaceType1Materials;                                          \
    using FaceType2Materials = customization::FaceType2Materials;                                          \
    using VisorType0Materials = customization::VisorType0Materials;                                        \
    using VisorType1Materials = customization::VisorType1Materials;                                        \
    using VisorType2Materials = customization::VisorType2Materials;                                        \
    using VisorType3Materials = customization::VisorType3Materials;                                        \
    using VisorType4Materials = customization::VisorType4Materials;                                        \
    using Visor1Types = customization::Visor1Types;                                                        \
    using Visor2Types = customization::Visor2Types;                                                        \
    using Visor3Types = customization::Visor3Types;

#define CUSTOMIZATION_PANEL_DESCRIBE(type, name, initial) t.field(#name, &T::name);
#define CUSTOMIZATION_PANEL_REFERENCE(type, name, initial) type& name;
#define CUSTOMIZATION_PANEL_BIND(type, name, initial) , name(owner.name)

namespace customization {

// ----------------------------------------------------------------------------------------- PanelLayout

// Where the two panels look different; everything else they draw alike.
struct PanelLayout {
    // Font size of `customStyle` for the captions of the two settings check boxes.
    int caption_font_size;
    // Captions of the `saveChanges` and `debugLogChangesMade` check boxes.
    std::string_view save_caption;
    std::string_view log_caption;
    // Row factor k of the "Randomize" button, at H/4 + k * (H/15).
    float randomize_row;
    // The shader style sub-panel draws black on white and sets white on grey again after its sliders;
    // otherwise it draws in the colours in force.
    bool shader_style_black_on_white;
};

// ---------------------------------------------------------------------------------------- Field tables

// Adds the three settings switches to a panel component's field table.
template <class T>
void describe_panel_switches(platform::TypeBuilder<T>& t) {
    CUSTOMIZATION_PANEL_SWITCHES(CUSTOMIZATION_PANEL_DESCRIBE)
}

// Adds the skins, colours, material sets, shaders and textures to a panel component's field table.
template <class T>
void describe_panel_assets(platform::TypeBuilder<T>& t) {
    CUSTOMIZATION_PANEL_ASSETS(CUSTOMIZATION_PANEL_DESCRIBE)
}

// ----------------------------------------------------------------------------------------- Layout rows

// A row H/4 + k * (H/15) with a decimal k: both quotients in integers, the sum in floats.
inline float row15(int H, float k) { return static_cast<float>(H / 4) + k * static_cast<float>(H / 15); }
// A row H/4 + k * (H/10) with a decimal k.
inline float row10(int H, float k) { return static_cast<float>(H / 4) + k * static_cast<float>(H / 10); }

// ---------------------------------------------------------------------------------- CustomizationPanel

class CustomizationPanel {
public:
    // Binds the panel to its component and to that component's scene fields.
    template <class Owner>
    CustomizationPanel(Owner& owner, const PanelLayout& layout)
        : owner_(owner),
          layout_(layout)
          // , saveChanges(owner.saveChanges) and so on for every shared field
          CUSTOMIZATION_PANEL_SWITCHES(CUSTOMIZATION_PANEL_BIND) CUSTOMIZATION_PANEL_ASSETS(CUSTOMIZATION_PANEL_BIND) {}
    // Bound to one component's fields: never copied to another.
    CustomizationPanel(const CustomizationPanel&) = delete;
    CustomizationPanel& operator=(const CustomizationPanel&) = delete;

    // The start-up, once before the component's first frame.
    void start();
    // The selection step, every frame.
    void update();
    // The sections, then the status and the per-pass material application, on a pass it is on screen.
    void draw_sections();
    // The visor restore, when the component is switched off.
    void on_disable();
    // The visor restore, the bake and the log, when the application quits.
    void on_application_quit();

private:
    // start-up (CustomizationPanel.cpp)
    void Start1();
    void Start2();
    void Start3();
    void StartStarting();
    void StartUniforms();
    void StartFace1();
    void StartFace2();
    void StartVisor0();
    void StartVisor1();
    void StartVisor2();
    void StartVisor3();
    void StartVisor4();
    void StartTypes();
    void StartStatuses();
    bool IsOutlineShader(const platform::AssetRef<platform::Shader>& shader) const;

    // part controls (CustomizationPanel_panel.cpp)
    void Section1();
    void Section1a();
    void Section1b();
    void Section2();
    void Randomize();
    void Section3();

    // colour grids (CustomizationPanel_grids.cpp)
    void Section4To8();
    void Section9To14();
    void Section15To17();
    void Section4();
    void Section5();
    void Section6();
    void Section7();
    void Section8();
    void Section9();
    void Section10();
    void Section11();
    void Section12();
    void Section13();
    void Section14();
    void Section15();
    void Section16();
    void Section17();
    void Section18();
    void Section19();
    void MainColorRow(int row);
    void MainColorPressed(size_t key);
    void SkinToneRows(int first_row);

    // status and per-pass material application (CustomizationPanel_status.cpp)
    void Section20();
    void Section21();
    void Section22();

    // shutdown (CustomizationPanel_shutdown.cpp)
    void VisorRestore();
    void Bake();
    void LogChanges();

    // helpers
    platform::ObjectRef object() const { return owner_.object(); }
    platform::World& world() const { return owner_.world(); }
    platform::Gui& gui() const;
    // The renderer of a part object, or null.
    static platform::Renderer* RendererOf(const platform::ObjectRef& part);
    // Gives the selected part a shared material.
    void SetSelectedMaterial(const platform::MaterialRef& material);
    // The selection flag of a part.
    bool& Selected(Part p);
    // Makes `p` the only selected part.
    void SelectOnly(Part p);
    bool AnyVisorSelected() const { return visor1Selected || visor2Selected || visor3Selected; }
    // The current material field of a part (currentBodyMaterial ...).
    platform::MaterialRef& CurrentPartMaterial(Part p);

    // -------------------------------------------------------------------------- component and fields

    platform::Component& owner_;
    const PanelLayout layout_;
    CUSTOMIZATION_PANEL_SWITCHES(CUSTOMIZATION_PANEL_REFERENCE)
    CUSTOMIZATION_PANEL_ASSETS(CUSTOMIZATION_PANEL_REFERENCE)

    // ------------------------------------------------------------------------------------- state

    platform::GuiStyle customStyle;
    Model model;
    StartingMaterials startingMaterials;
    EndingMaterials endingMaterials;
    std::vector<platform::MaterialRef> uniformMat;
    std::vector<platform::MaterialRef> faceType1Mat;
    std::vector<platform::MaterialRef> faceType2Mat;
    std::vector<platform::MaterialRef> visorType0Mat;
    std::vector<platform::MaterialRef> visorType1Mat;
    std::vector<platform::MaterialRef> visorType2Mat;
    std::vector<platform::MaterialRef> visorType3Mat;
    std::vector<platform::MaterialRef> visorType4Mat;
    Visor1Types visor1Types;
    Visor2Types visor2Types;
    Visor3Types visor3Types;
    platform::MaterialRef currentMaterial;
    platform::MaterialRef currentBodyMaterial;
    platform::MaterialRef currentFaceMaterial;
    platform::MaterialRef currentMaskMaterial;
    platform::MaterialRef currentHoodMaterial;
    platform::MaterialRef currentVisor1Material;
    platform::MaterialRef currentVisor2Material;
    platform::MaterialRef currentVisor3Material;
    bool bodySelected = true;
    bool faceSelected = false;
    bool maskSelected = false;
    bool hoodSelected = false;
    bool visor1Selected = false;
    bool visor2Selected = false;
    bool visor3Selected = false;
    float faceTypeSelected = 1.0f;
    bool shaderMenu = false;
    platform::AssetRef<platform::Shader> selectedShaderType;
    platform::AssetRef<platform::Shader> standardOutlineShaderHQ;
    bool standardShader = true;
    float bodyOutlineWidth = 0.0f;
    float visorOutlineWidth = 0.0f;
    platform::Color v1Color{0.0f, 0.0f, 0.0f, 0.0f};
    platform::Color v2Color{0.0f, 0.0f, 0.0f, 0.0f};
    platform::Color v3Color{0.0f, 0.0f, 0.0f, 0.0f};
    platform::AssetRef<platform::Shader> visor1Shader;
    platform::AssetRef<platform::Shader> visor2Shader;
    platform::AssetRef<platform::Shader> visor3Shader;
    bool shaderCanBeSet = true;
    platform::ObjectRef selectedModel;
    std::string modelName;
    std::string currentColorName;
    platform::Color currentColor{0.0f, 0.0f, 0.0f, 0.0f};
    float currentType = 0.0f;
    std::string currentStatus = "ON";
    std::string faceType;
    std::string visor1Type;
    std::string visor2Type;
    std::string visor3Type;

    // Label texts of the status lines, rebuilt on every pass in storage kept from pass to pass.
    std::string colorLine;
    std::string typeLine;
    std::string statusLine;
};

}  // namespace customization

#undef CUSTOMIZATION_PANEL_DESCRIBE
#undef CUSTOMIZATION_PANEL_REFERENCE
#undef CUSTOMIZATION_PANEL_BIND
