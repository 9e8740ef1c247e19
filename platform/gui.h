#pragma once
// The immediate-mode GUI: controls that components draw from their on_gui hook, skins and styles, the
// GUI state that stays in force, and the draw list of the repaint pass.
//
// Sections:
//   Styles and skins   GuiStyle, GuiSkin and the skin asset files under assets/skins/
//   Rich text          the markup of labels and captions, parsed into text runs
//   Draw list          what the repaint pass records: control, rectangle, text runs, font size, colours
//   Gui                the service: passes, controls, state, pointer claim
//
// Passes (frame order step 7). The GUI turns the frame's pointer input into events, in the order they
// happened (press, drag, release), runs one pass per event and then a repaint pass. Each pass calls
// on_gui() of every live component in component order. Controls react to the event of their own pass;
// only the repaint pass records the draw list. A frame without pointer events has the repaint pass only.
//
// Control identity. Each button, repeat button, toggle and slider takes the next number of its pass, so
// a control is the same control from pass to pass as long as the components draw the same controls in
// the same order. A press inside a control makes it the held control until the release, whichever
// control the pointer is over by then.
//
// State in force. The current skin (and whatever a component changes in it), the background colour and
// the content colour stay as last set, in the same pass and in later passes and frames, until something
// sets them again. At the start of a run: the default skin, background and content white.
//
// Colours. Text is drawn in the style's text colour (or the colour of a <color> tag) times the content
// colour; control backgrounds in the background colour. Labels have no background.

#include "platform/assets.h"
#include "platform/math.h"
#include "platform/scene.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// ----------------------------------------------------------------------------------- Styles and skins

// How the text of a control looks. Changed freely by components; a skin's styles are shared by all.
struct GuiStyle {
    int font_size = 0;                         // pixels; 0 draws at Gui::k_default_font_size
    Color text_color{0.9f, 0.9f, 0.9f, 1.0f};  // text colour in the normal state
    bool rich_text = true;                     // parse <b>, <i>, <color>, <size> markup

    // Fields of a style in a skin file or a scene: "font_size", "text_color", "rich_text".
    static void describe(FieldTable<GuiStyle>& t);
};

// The styles of the controls. A skin asset is one object shared by everyone who uses it, so a change to
// one of its styles shows in every later control drawn with it.
struct GuiSkin {
    std::string name;
    GuiStyle button;
    GuiStyle label;
    GuiStyle toggle;
};

// Reads a skin file: { "button": <style>, "label": <style>, "toggle": <style> }, each optional.
std::shared_ptr<const void> load_gui_skin(const std::filesystem::path& file, const std::string& asset_path,
                                          LoadErrors& errors);
// Registers the GUI skin asset kind (folder "skins").
void register_gui_asset_kinds(Assets& assets);

// ------------------------------------------------------------------------------------------ Rich text

// A stretch of text drawn in one look. Its characters live in the draw list's text buffer.
struct GuiTextRun {
    uint32_t begin = 0;
    uint32_t length = 0;
    Color color;
    int font_size = 0;
    bool bold = false;
    bool italic = false;
};

// Removes the markup tags that the GUI understands, keeping everything else ("<b>Red</b>" -> "Red").
std::string strip_rich_text(std::string_view text);

// ------------------------------------------------------------------------------------------ Draw list

enum class GuiControl { button, repeat_button, toggle, label, horizontal_slider };

// One control of the repaint pass.
struct GuiDrawItem {
    GuiControl control = GuiControl::label;
    Rect rect;
    int font_size = 0;   // the style's size, or the default size when the style says 0
    Color text_color;    // the style's text colour
    Color background;    // background colour in force
    Color content;       // content colour in force
    bool active = false; // buttons and sliders: held; toggles: on
    float value = 0.0f;  // sliders: the value
    float min = 0.0f;    // sliders: the two ends
    float max = 0.0f;
    uint32_t text_begin = 0;  // the text as given, markup included
    uint32_t text_length = 0;
    uint32_t first_run = 0;
    uint32_t run_count = 0;
};

// The controls of the last repaint pass, in drawing order. Its storage is kept from pass to pass.
class GuiDrawList {
public:
    // Reserves room for a few hundred controls, so passes need not allocate.
    GuiDrawList();
    // The controls in drawing order.
    std::span<const GuiDrawItem> items() const { return items_; }
    // The text as given to the control.
    std::string_view text(const GuiDrawItem& item) const;
    // The text runs of a control's text after markup.
    std::span<const GuiTextRun> runs(const GuiDrawItem& item) const;
    // The characters of a run.
    std::string_view text(const GuiTextRun& run) const;
    // The runs' text joined, markup removed.
    std::string plain_text(const GuiDrawItem& item) const;
    // The first control of that kind whose given text is `text`, or null.
    const GuiDrawItem* find(GuiControl control, std::string_view text) const;
    // Empties the list, keeping its storage.
    void clear();
    // Appends a control; its text is parsed into runs when `rich` is set.
    void add(const GuiDrawItem& item, std::string_view text, bool rich);

private:
    void add_run(GuiTextRun run);
    std::vector<GuiDrawItem> items_;
    std::vector<GuiTextRun> runs_;
    std::string chars_;
};

// ------------------------------------------------------------------------------------------------ Gui

enum class GuiEventType { pointer_down, pointer_drag, pointer_up, repaint };

struct GuiEvent {
    GuiEventType type = GuiEventType::repaint;
    Vec2 position{0.0f, 0.0f};  // screen pixels from the top-left
};

// The immediate-mode GUI service. Components reach it as world().services().gui.
class Gui : public Service {
public:
    static constexpr int k_default_font_size = 14;

    // Starts with the default skin, white background and content colours, a 1080 x 1920 screen.
    Gui();
    ~Gui() override;

    // Screen size in pixels, by which the panels lay themselves out.
    int screen_width() const { return screen_width_; }
    int screen_height() const { return screen_height_; }
    // Sets the screen size (the engine does, at start and on every change).
    void set_screen(int width, int height);

    // The current skin; changes to its styles last (the skin is shared).
    GuiSkin& skin() { return *skin_; }
    // Makes a skin current; null goes back to the default skin.
    void set_skin(AssetRef<GuiSkin> skin);
    // The skin in force at the start, and after set_skin(nullptr).
    GuiSkin& default_skin() { return *default_skin_; }
    // Tint of control backgrounds, in force for the controls drawn after it is set.
    Color background_color() const { return background_; }
    // Sets the background tint for the controls drawn from now on.
    void set_background_color(Color c) { background_ = c; }
    // Tint of control texts, in force for the controls drawn after it is set.
    Color content_color() const { return content_; }
    // Sets the text tint for the controls drawn from now on.
    void set_content_color(Color c) { content_ = c; }

    // --- controls, called from on_gui(); outside a pass they draw nothing and report nothing

    // True in the pass of a release inside the button after a press that began inside it.
    bool button(Rect rect, std::string_view text);
    // True in the pass of the press inside it and in every later pass (event or repaint) while that
    // press is held with the pointer inside; so at least once per frame while held, plus once per
    // pointer event.
    bool repeat_button(Rect rect, std::string_view text);
    // Returns the value, flipped in the pass of a click (press and release inside).
    bool toggle(Rect rect, bool value, std::string_view text);
    // Text in the skin's label style, or in a given style.
    void label(Rect rect, std::string_view text);
    void label(Rect rect, std::string_view text, const GuiStyle& style);
    // Returns the value; a press inside and the drag after it set it from the pointer's x across the
    // rectangle (left edge `left`, right edge `right`), clamped to the two.
    float horizontal_slider(Rect rect, float value, float left, float right);

    // --- passes

    // The event of the pass being run (repaint outside a pass).
    const GuiEvent& current_event() const { return event_; }
    // True while a pass calls the components.
    bool in_pass() const { return in_pass_; }
    // Queues a pointer event for this frame's passes, after those read from the input.
    void queue_event(GuiEvent event);
    // Reads the frame's pointer input, runs one pass per event and the repaint pass.
    void gui_passes(World& world) override;
    // Runs one pass of an event (the repaint pass records the draw list).
    void run_pass(World& world, GuiEvent event);
    // Forgets the held control and the draw list.
    void on_scene_unload(World& world) override;

    // The controls of the last repaint pass.
    const GuiDrawList& draw_list() const { return draw_list_; }

    // --- the pointer claim, for the retained UI and the game

    // True when a button, repeat button, toggle or slider of the last repaint pass lies under `point`.
    bool over_control(Vec2 point) const;
    // True when the GUI takes the pointer: it went down this frame over a control, or a press that a
    // control took is still held. Readable from frame step 1 on.
    bool claims_pointer() const;

private:
    int next_control() { return ++control_count_; }
    // Press, drag and release of control `id`; returns true while it is the held control.
    bool track(int id, const Rect& rect);
    void record(GuiControl control, const Rect& rect, std::string_view text, const GuiStyle* style, bool active,
                float value = 0.0f, float min = 0.0f, float max = 0.0f);
    void trace_press(const char* control, const Rect& rect, std::string_view text, float value) const;
    void read_input(World& world);
    static int font_size_of(const GuiStyle& style);

    World* world_ = nullptr;  // the world of the latest passes, for the pointer claim
    std::shared_ptr<GuiSkin> default_skin_;
    std::shared_ptr<GuiSkin> skin_;
    Color background_{1.0f, 1.0f, 1.0f, 1.0f};
    Color content_{1.0f, 1.0f, 1.0f, 1.0f};
    int screen_width_ = 1080;
    int screen_height_ = 1920;

    std::vector<GuiEvent> queue_;
    std::vector<GuiEvent> frame_events_;
    GuiEvent event_;
    bool in_pass_ = false;
    bool event_used_ = false;
    int control_count_ = 0;
    int hot_control_ = 0;       // the control holding the press, 0 for none
    bool pointer_held_ = false; // as the GUI last saw the pointer
    Vec2 pointer_{0.0f, 0.0f};
    GuiDrawList draw_list_;
};

}  // namespace platform
