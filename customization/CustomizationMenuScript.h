#pragma once
// The character customization menu: a panel opened and closed by its "Customization Menu" button that
// re-colours and re-equips the seven model parts of the character it sits on (the direct children
// "Body", "Face", "Mask", "Hood", "Visor1", "Visor2", "Visor3") by swapping their renderers' materials
// among the material sets that the scene supplies. While it is open it switches off the behaviour
// components listed in `scriptsToDisableWhileCustomizing` on its own object (the movement controller by
// default); a listed name that finds a collider, the mover, a rigid body or a renderer is skipped.
//
// The button, the open state and the switching are the menu's own (CustomizationMenuScript.cpp); all
// that it draws and does while open, and its start-up and shutdown, are the CustomizationPanel it owns.

#include "customization/CustomizationPanel.h"

#include "platform/scene.h"

#include <string>
#include <vector>

class CustomizationMenuScript : public platform::Component {
public:
    CUSTOMIZATION_PANEL_RECORD_TYPES

    CustomizationMenuScript();

    // Scene fields: the public settings below, by their own names.
    static void describe(platform::TypeBuilder<CustomizationMenuScript>& t);

    void start() override;
    void update() override;
    void on_gui() override;
    void on_disable() override;
    void on_application_quit() override;

    // ------------------------------------------------------------------------------------ settings

    // The menu is open: its sections are drawn.
    bool menuOn = false;
    // saveChanges, debugLogChangesMade, useHiqhQualityOutlines.
    CUSTOMIZATION_PANEL_SWITCHES(CUSTOMIZATION_PANEL_FIELD)
    // Type names of components on this object switched off while the menu is open.
    std::vector<std::string> scriptsToDisableWhileCustomizing{"PlayerController"};
    // defaultSkin, customSkin, the button colours, the material sets, the outline shaders, toonRamp and
    // transparentShader.
    CUSTOMIZATION_PANEL_ASSETS(CUSTOMIZATION_PANEL_FIELD)

private:
    friend struct CustomizationMenuScriptAccess;  // tests read scriptToDisable

    void SwitchListedComponents(bool enabled);

    // The component found for the last name looked up, or empty.
    platform::Ref<platform::Component> scriptToDisable;
    // Everything the menu shows and does, on the fields above.
    customization::CustomizationPanel panel_;
};
