// The customization menu: its field table, the hooks it hands to its panel, and the pass with the
// "Customization Menu" button that opens and closes the panel and switches the listed components.

#include "customization/CustomizationMenuScript.h"

#include "platform/services.h"

namespace {

constexpr customization::PanelLayout k_menu_layout{
    .caption_font_size = 12,
    .save_caption = "     Save changes made to materials",
    .log_caption = "     Debug log changes made on exit",
    .randomize_row = -2.3f,
    .shader_style_black_on_white = true,
};

}  // namespace

CustomizationMenuScript::CustomizationMenuScript() : panel_(*this, k_menu_layout) {}

void CustomizationMenuScript::describe(platform::TypeBuilder<CustomizationMenuScript>& t) {
    t.field("menuOn", &CustomizationMenuScript::menuOn);
    customization::describe_panel_switches(t);
    t.field("scriptsToDisableWhileCustomizing", &CustomizationMenuScript::scriptsToDisableWhileCustomizing);
    customization::describe_panel_assets(t);
}

void CustomizationMenuScript::start() { panel_.start(); }
void CustomizationMenuScript::update() { panel_.update(); }
void CustomizationMenuScript::on_disable() { panel_.on_disable(); }
void CustomizationMenuScript::on_application_quit() { panel_.on_application_quit(); }

void CustomizationMenuScript::on_gui() {
    platform::Gui& g = *world().services().gui;
    const float w = static_cast<float>(g.screen_width());

    // 1-2. Prelude, and whether the panel was open before the button.
    g.skin().button.font_size = 20;
    g.set_background_color(customization::k_grey);
    const bool wasOpen = menuOn;

    // 3-5. The button that opens and closes the panel.
    const platform::Rect button{w / 2.625f, customization::row15(g.screen_height(), -3.8f), 202.0f, 45.0f};
    if (g.button(button, "Customization Menu")) {
        if (wasOpen) {
            SwitchListedComponents(true);
            menuOn = false;
            return;
        }
        SwitchListedComponents(false);
        menuOn = true;
    }

    // 6. The sections while open, ending with the status and the per-pass material application.
    if (menuOn) panel_.draw_sections();
}

void CustomizationMenuScript::SwitchListedComponents(bool enabled) {
    for (const std::string& name : scriptsToDisableWhileCustomizing) {
        platform::Ref<platform::Component> found = object().get_by_type_name(name);
        if (!found || !found->is_behaviour()) {
            scriptToDisable = {};
            continue;
        }
        scriptToDisable = found;
        found->set_enabled(enabled);
    }
}
