// The customization debug panel: its field table, its layout, and the hooks it hands to its panel.

#include "customization_debug/CustomizationDebugScript.h"

namespace {

// The captions one blank nearer their boxes and larger; "Randomize" on the top row, level with the
// visor "ON" and "OFF" buttons; the shader style sub-panel in the colours in force.
constexpr customization::PanelLayout k_debug_layout{
    .caption_font_size = 13,
    .save_caption = "    Save changes made to materials",
    .log_caption = "    Debug log changes made on exit",
    .randomize_row = -3.77f,
    .shader_style_black_on_white = false,
};

}  // namespace

CustomizationDebugScript::CustomizationDebugScript() : panel_(*this, k_debug_layout) {}

void CustomizationDebugScript::describe(platform::TypeBuilder<CustomizationDebugScript>& t) {
    customization::describe_panel_switches(t);
    customization::describe_panel_assets(t);
}

void CustomizationDebugScript::start() { panel_.start(); }
void CustomizationDebugScript::update() { panel_.update(); }
// Every section on every pass: no button, no open state, no component switched.
void CustomizationDebugScript::on_gui() { panel_.draw_sections(); }
void CustomizationDebugScript::on_disable() { panel_.on_disable(); }
void CustomizationDebugScript::on_application_quit() { panel_.on_application_quit(); }
