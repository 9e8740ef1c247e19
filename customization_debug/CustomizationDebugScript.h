#pragma once
// The customization debug panel: the customization menu's behaviour always on screen. It re-colours and
// re-equips the seven model parts of the character it sits on (the direct children "Body", "Face",
// "Mask", "Hood", "Visor1", "Visor2", "Visor3") by swapping their renderers' materials among the material
// sets that the scene supplies, draws all its sections on every GUI pass while it is switched on, and
// switches no other component: a movement controller beside it keeps running.
//
// Beside the menu it differs only in this: no menu button and no open or closed state; the check-box
// captions one blank nearer their boxes and at font size 13; "Randomize" on the top row; the shader
// style sub-panel drawn in the colours in force, not black on white. Everything else is the
// CustomizationPanel that the menu is built on too; this component owns one of its own, bound to its
// own fields.

#include "customization/CustomizationPanel.h"

#include "platform/scene.h"

class CustomizationDebugScript : public platform::Component {
public:
    CUSTOMIZATION_PANEL_RECORD_TYPES

    CustomizationDebugScript();

    // Scene fields: the public settings below, by their own names.
    static void describe(platform::TypeBuilder<CustomizationDebugScript>& t);

    void start() override;
    void update() override;
    void on_gui() override;
    void on_disable() override;
    void on_application_quit() override;

    // ------------------------------------------------------------------------------------ settings

    // saveChanges, debugLogChangesMade, useHiqhQualityOutlines.
    CUSTOMIZATION_PANEL_SWITCHES(CUSTOMIZATION_PANEL_FIELD)
    // defaultSkin, customSkin, the button colours, the material sets, the outline shaders, toonRamp and
    // transparentShader.
    CUSTOMIZATION_PANEL_ASSETS(CUSTOMIZATION_PANEL_FIELD)

private:
    // Everything the panel shows and does, on the fields above.
    customization::CustomizationPanel panel_;
};
