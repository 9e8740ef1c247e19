#pragma once
// The customization debug panel: the customization menu's behaviour always on screen. It re-colours and
// re-equips the seven model parts of the character it sits on (the direct children "Body", "Face",
// "Mask", "Hood", "Visor1", "Visor2", "Visor3") by swapping their renderers' materials among the material
// sets that the scene supplies, draws all its sections on every GUI pass while it is switched on, and
// switches no other component: a movement controller beside it keeps running.
//
// Beside the menu it differs only in this: no menu button and no open or closed state; the check-box
// captions one blank nearer their boxes and at font size 13; "Randomize" on the top row; the shader
// style sub-panel drawn in the colours in force, not black on white.
//
// Sources, by stage group:
//   CustomizationDebugScript.cpp           field table and start-up (Start1 ... StartStatuses)
//   CustomizationDebugScript_panel.cpp     selection step, panel pass, Section1 ... Section3, Randomize
//   CustomizationDebugScript_grids.cpp     colour grids: Section4 ... Section19
//   CustomizationDebugScript_status.cpp    Section20 ... Section22: status and per-pass material
//                                          application
//   CustomizationDebugScript_shutdown.cpp  visor restore, bake and log

#include "customization/CustomizationModel.h"

#include "platform/gui.h"
#include "platform/render.h"
#include "platform/scene.h"

#include <string>
#include <vector>

class CustomizationDebugScript : public platform::Component {
public:
    using Model = customization::Model;
    using MainButtonColors = customization::MainButtonColors;
    using FaceType1ButtonColors = customization::FaceType1ButtonColors;
    using StartingMaterials = customization::StartingMaterials;
    using EndingMaterials = customization::EndingMaterials;
    using UniformMaterials = customization::UniformMaterials;
    using FaceType1Materials = customization::FaceType1Materials;
    using FaceType2Materials = customization::FaceType2Materials;
    using VisorType0Materials = customization::VisorType0Materials;
    using VisorType1Materials = customization::VisorType1Materials;
    using VisorType2Materials = customization::VisorType2Materials;
    using VisorType3Materials = customization::VisorType3Materials;
    using VisorType4Materials = customization::VisorType4Materials;
    using Visor1Types = customization::Visor1Types;
    using Visor2Types = customization::Visor2Types;
    using Visor3Types = customization::Visor3Types;

    // Scene fields: the public settings below, by their own names.
    static void describe(platform::TypeBuilder<CustomizationDebugScript>& t);

    void start() override;
    void update() override;
    void on_gui() override;
    void on_disable() override;
    void on_application_quit() override;

    // ------------------------------------------------------------------------------------ settings

    // At quit, put the kept materials back and write the outline shader and width in use into them.
    bool saveChanges = false;
    // At quit, write one log line per part.
    bool debugLogChangesMade = true;
    // Use the high-quality shader of the chosen outline style.
    bool useHiqhQualityOutlines = true;
    // Skin of the panel's sections and skin of the colour grids.
    platform::AssetRef<platform::GuiSkin> defaultSkin;
    platform::AssetRef<platform::GuiSkin> customSkin;
    // Button colours of the main keys and of the skin tones.
    MainButtonColors mainButtonColors;
    FaceType1ButtonColors faceType1ButtonColors;
    // The material sets.
    UniformMaterials uniformMaterials;
    FaceType1Materials faceType1Materials;
    FaceType2Materials faceType2Materials;
    VisorType0Materials visorType0Materials;
    VisorType1Materials visorType1Materials;
    VisorType2Materials visorType2Materials;
    VisorType3Materials visorType3Materials;
    VisorType4Materials visorType4Materials;
    // The outline shaders: standard, the material that carries the high-quality standard one, toon.
    platform::AssetRef<platform::Shader> standardOutlineShader;
    platform::MaterialRef standardOutlineMaterialHQ;
    platform::AssetRef<platform::Shader> toonOutlineShader;
    platform::AssetRef<platform::Shader> toonOutlineShaderHQ;
    // Ramp texture of every part in the toon style.
    platform::AssetRef<platform::Texture> toonRamp;
    // See-through shader of the visors while the face is edited.
    platform::AssetRef<platform::Shader> transparentShader;

private:
    using Part = customization::Part;

    // start-up (CustomizationDebugScript.cpp)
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

    // panel and part controls (CustomizationDebugScript_panel.cpp)
    void Section1();
    void Section1a();
    void Section1b();
    void Section2();
    void Randomize();
    void Section3();

    // colour grids (CustomizationDebugScript_grids.cpp)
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

    // status and per-pass material application (CustomizationDebugScript_status.cpp)
    void Section20();
    void Section21();
    void Section22();

    // shutdown (CustomizationDebugScript_shutdown.cpp)
    void VisorRestore();
    void Bake();
    void LogChanges();

    // helpers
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
