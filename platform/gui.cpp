// The immediate-mode GUI.
//
// Sections:
//   Styles and skins   field table, skin files
//   Rich text          the markup parser shared by the draw list and strip_rich_text
//   Draw list
//   Gui                passes, pointer events from the input, controls, pointer claim

#include "platform/gui.h"

#include "platform/compat.h"
#include "platform/input.h"
#include "platform/services.h"
#include "platform/trace.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>

namespace platform {

// ---------------------------------------------------------------------------------- Styles and skins

void GuiStyle::describe(FieldTable<GuiStyle>& t) {
    t.field("font_size", &GuiStyle::font_size);
    t.field("text_color", &GuiStyle::text_color);
    t.field("rich_text", &GuiStyle::rich_text);
}

namespace {

// Field errors of a skin file, named by file and JSON path. Skins refer to no objects or assets.
class SkinContext : public LoadContext {
public:
    SkinContext(std::string file, LoadErrors& errors) : file_(std::move(file)), errors_(errors) {}
    // Each message carries the file and the JSON path of the key being read, so the path pushed by
    // the loader has to be in place when this is called.
    void error(std::string_view what) override {
        errors_.add(file_ + ": " + json_path() + ": " + std::string(what));
        failed_ = true;
    }
    // Reports the problem and returns an empty reference instead of stopping, so the remaining
    // keys are still checked; the failed flag makes the loader drop the skin at the end.
    ObjectRef resolve_object(std::string_view) override {
        error("a skin refers to no objects");
        return {};
    }
    std::shared_ptr<const void> load_asset(std::type_index, std::string_view) override {
        error("a skin refers to no assets");
        return nullptr;
    }
    bool failed() const { return failed_; }

private:
    std::string file_;
    // Held by reference, so the list must outlive the context.
    LoadErrors& errors_;
    // Kept apart from the error list because that list may already hold messages from other files.
    bool failed_ = false;
};

}  // namespace

// Builds the skin in full before deciding on it: bad keys are collected over the whole object, and
// one error anywhere gives null, not a half-read skin. A style the file leaves out keeps the
// defaults of GuiStyle.
std::shared_ptr<const void> load_gui_skin(const std::filesystem::path& file, const std::string& asset_path,
                                          LoadErrors& errors) {
    // The list is shared, so failure to read the file shows as growth of the list, not as a
    // non-empty list.
    const size_t before = errors.messages().size();
    const nlohmann::json j = read_json_file(file, asset_path, errors);
    if (errors.messages().size() != before) return nullptr;
    SkinContext ctx(asset_path, errors);
    auto skin = std::make_shared<GuiSkin>();
    skin->name = asset_path;
    if (!j.is_object()) {
        ctx.error("expected an object with \"button\", \"label\" and \"toggle\" styles");
        return nullptr;
    }
    for (auto it = j.begin(); it != j.end(); ++it) {
        // The key becomes part of the path in error messages. Each push needs the pop at the end
        // of the loop body, on the error branch too, or later messages would name the wrong place.
        ctx.push(it.key());
        if (it.key() == "button") {
            FieldCodec<GuiStyle>::read(skin->button, it.value(), ctx);
        } else if (it.key() == "label") {
            FieldCodec<GuiStyle>::read(skin->label, it.value(), ctx);
        } else if (it.key() == "toggle") {
            FieldCodec<GuiStyle>::read(skin->toggle, it.value(), ctx);
        } else if (it.key() != "comment") {
            // The key "comment" is accepted and ignored, whatever its value; other unknown keys
            // fail the load, which catches misspelled style names.
            ctx.error("unknown key \"" + it.key() + "\" (button, label, toggle)");
        }
        ctx.pop();
    }
    if (ctx.failed()) return nullptr;
    return skin;
}

void register_gui_asset_kinds(Assets& assets) { assets.register_kind<GuiSkin>("GUI skin", load_gui_skin, "skins"); }

// ----------------------------------------------------------------------------------------- Rich text

namespace {

struct NamedColor {
    std::string_view name;
    Color color;
};

// Turns a 0 to 255 channel into 0 to 1; 128 becomes about 0.502.
constexpr float c(int v) { return static_cast<float>(v) / 255.0f; }

// Names are matched exactly, in lower case. The array size must equal the number of entries: spare
// entries would have an empty name and so match an empty colour value.
const std::array<NamedColor, 22> k_named_colors = {{
    {"aqua", {0, 1, 1, 1}},
    {"black", {0, 0, 0, 1}},
    {"blue", {0, 0, 1, 1}},
    {"brown", {c(165), c(42), c(42), 1}},
    {"cyan", {0, 1, 1, 1}},
    {"darkblue", {0, 0, c(160), 1}},
    {"fuchsia", {1, 0, 1, 1}},
    {"green", {0, c(128), 0, 1}},
    {"grey", {c(128), c(128), c(128), 1}},
    {"lightblue", {c(173), c(216), c(230), 1}},
    {"lime", {0, 1, 0, 1}},
    {"magenta", {1, 0, 1, 1}},
    {"maroon", {c(128), 0, 0, 1}},
    {"navy", {0, 0, c(128), 1}},
    {"olive", {c(128), c(128), 0, 1}},
    {"orange", {1, c(165), 0, 1}},
    {"purple", {c(128), 0, c(128), 1}},
    {"red", {1, 0, 0, 1}},
    {"silver", {c(192), c(192), c(192), 1}},
    {"teal", {0, c(128), c(128), 1}},
    {"white", {1, 1, 1, 1}},
    {"yellow", {1, 1, 0, 1}},
}};

// Takes "#rrggbb" or "#rrggbbaa", seven or nine characters with the '#'. For example "#ff8000"
// gives parts 255, 128, 0 and the preset 255, so the colour is (1, 0.502, 0, 1). On failure `out`
// is left as it was.
bool parse_hex_color(std::string_view v, Color& out) {
    if (v.size() != 7 && v.size() != 9) return false;
    if (v[0] != '#') return false;
    std::array<int, 4> parts{0, 0, 0, 255};
    // Pair i starts at character 1 + 2i, so seven characters give three rounds and leave alpha at
    // its preset, and nine give four.
    for (size_t i = 0; i * 2 + 1 < v.size(); ++i) {
        int value = 0;
        const char* begin = v.data() + 1 + i * 2;
        auto [ptr, ec] = std::from_chars(begin, begin + 2, value, 16);
        // Checking the end pointer rejects a half-read pair: "1g" parses as 1 but stops one
        // character early.
        if (ec != std::errc() || ptr != begin + 2) return false;
        parts[i] = value;
    }
    out = Color{c(parts[0]), c(parts[1]), c(parts[2]), c(parts[3])};
    return true;
}

bool parse_color_value(std::string_view v, Color& out) {
    // Quotes are removed just as a matching pair, so "red" and 'red' in quotes equal the bare
    // name. The size check keeps a lone quote character from counting as both its own opening and
    // closing quote.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
    if (!v.empty() && v[0] == '#') return parse_hex_color(v, out);
    for (const NamedColor& n : k_named_colors) {
        if (n.name == v) {
            out = n.color;
            return true;
        }
    }
    return false;
}

// Tints channel by channel, alpha included; white with alpha 1 leaves the other colour unchanged.
Color multiply(Color a, Color b) { return Color{a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// Walks marked-up text, calling `emit(text, look)` for each stretch of one look. Tags that are not
// understood, and closing tags without their opening tag, are kept as text.
template <class Emit>
void parse_markup(std::string_view text, Color base_color, int base_size, Emit&& emit) {
    // Limit of nested colours and of nested sizes, counted separately. An opening tag beyond it is
    // treated as not understood and stays in the text, which keeps the writes into the arrays in
    // bounds.
    constexpr int k_depth = 16;
    std::array<Color, k_depth> colors{};
    std::array<int, k_depth> sizes{};
    int color_depth = 0;
    int size_depth = 0;
    // Bold and italic are counters and colour and size are separate stacks, so tags need not close
    // in nesting order: in "<b><i>x</b>y</i>", x is bold and italic and y is italic.
    int bold = 0;
    int italic = 0;
    auto look = [&] {
        GuiTextRun r;
        r.color = color_depth > 0 ? colors[static_cast<size_t>(color_depth - 1)] : base_color;
        r.font_size = size_depth > 0 ? sizes[static_cast<size_t>(size_depth - 1)] : base_size;
        r.bold = bold > 0;
        r.italic = italic > 0;
        return r;
    };
    size_t start = 0;  // start of the pending plain stretch
    size_t i = 0;
    auto flush = [&](size_t end) {
        // Empty stretches are not emitted, so adjacent tags such as "<b></b>" make no run.
        if (end > start) emit(text.substr(start, end - start), look());
    };
    while (i < text.size()) {
        if (text[i] != '<') {
            ++i;
            continue;
        }
        const size_t close = text.find('>', i);
        // Without a later '>' no further tag can be complete; the rest goes out as text in the
        // flush after the loop.
        if (close == std::string_view::npos) break;
        const std::string_view tag = text.substr(i + 1, close - i - 1);
        // The tag is judged first and applied further down, because a rejected tag must neither
        // change the look nor split the pending stretch.
        bool known = true;
        Color color;
        int size = 0;
        if (tag == "b" || tag == "i") {
            known = true;
        } else if (tag == "/b") {
            known = bold > 0;
        } else if (tag == "/i") {
            known = italic > 0;
        } else if (tag == "/color") {
            known = color_depth > 0;
        } else if (tag == "/size") {
            known = size_depth > 0;
        } else if (tag.starts_with("color=")) {
            known = parse_color_value(tag.substr(6), color) && color_depth < k_depth;
        } else if (tag.starts_with("size=")) {
            const std::string_view v = tag.substr(5);
            auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), size);
            // The whole value has to be a positive number: "12px" stops before the end and is
            // refused, as are "0" and an empty value.
            known = ec == std::errc() && ptr == v.data() + v.size() && size > 0 && size_depth < k_depth;
        } else {
            known = false;
        }
        if (!known) {
            // Stepping over one character, not the whole would-be tag, lets a real tag inside it
            // be found. In "a < b <b>c</b>" the first '<' pairs with the '>' of "<b>" and is
            // refused, then the scan reaches "<b>" itself.
            ++i;  // the '<' stays text
            continue;
        }
        // Must come before the state changes below, since the pending text belongs to the look in
        // force before this tag.
        flush(i);
        if (tag == "b") ++bold;
        else if (tag == "i") ++italic;
        else if (tag == "/b") --bold;
        else if (tag == "/i") --italic;
        else if (tag == "/color") --color_depth;
        else if (tag == "/size") --size_depth;
        else if (tag.starts_with("color=")) colors[static_cast<size_t>(color_depth++)] = color;
        else sizes[static_cast<size_t>(size_depth++)] = size;
        i = close + 1;
        start = i;
    }
    flush(text.size());
}

}  // namespace

std::string strip_rich_text(std::string_view text) {
    std::string out;
    // Uses the same parser as the draw list, so both agree on what counts as a tag. The colour and
    // size passed in have no effect, as the look is ignored.
    parse_markup(text, Color{}, 0, [&](std::string_view s, const GuiTextRun&) { out += s; });
    return out;
}

// ----------------------------------------------------------------------------------------- Draw list

GuiDrawList::GuiDrawList() {
    items_.reserve(256);
    runs_.reserve(512);
    chars_.reserve(16384);
}

std::string_view GuiDrawList::text(const GuiDrawItem& item) const {
    // Items and runs hold offsets, not views, because the buffer may move as it grows. The
    // returned view is good until the list is next added to or cleared.
    return std::string_view(chars_).substr(item.text_begin, item.text_length);
}

std::span<const GuiTextRun> GuiDrawList::runs(const GuiDrawItem& item) const {
    // A control's runs lie next to each other because add() finishes one control before the next
    // begins.
    return std::span<const GuiTextRun>(runs_).subspan(item.first_run, item.run_count);
}

std::string_view GuiDrawList::text(const GuiTextRun& run) const {
    return std::string_view(chars_).substr(run.begin, run.length);
}

std::string GuiDrawList::plain_text(const GuiDrawItem& item) const {
    std::string s;
    for (const GuiTextRun& r : runs(item)) s += text(r);
    return s;
}

const GuiDrawItem* GuiDrawList::find(GuiControl control, std::string_view t) const {
    for (const GuiDrawItem& item : items_) {
        // Compares the text with its markup, so a caption "<b>Go</b>" is not found by "Go". The
        // pointer refers into the item vector and lasts until the next add or clear.
        if (item.control == control && text(item) == t) return &item;
    }
    return nullptr;
}

void GuiDrawList::clear() {
    items_.clear();
    runs_.clear();
    chars_.clear();
}

void GuiDrawList::add_run(GuiTextRun run) { runs_.push_back(run); }

// Stores the characters twice: first the text as given, then the text of each run without tags.
// With an empty buffer, "<b>Red</b>" takes characters 0 to 9, and its one run begins at 10 with
// length 3. Empty text gives a control with no runs.
void GuiDrawList::add(const GuiDrawItem& item, std::string_view t, bool rich) {
    GuiDrawItem it = item;
    it.text_begin = static_cast<uint32_t>(chars_.size());
    it.text_length = static_cast<uint32_t>(t.size());
    chars_.append(t);
    it.first_run = static_cast<uint32_t>(runs_.size());
    const Color base = multiply(item.text_color, item.content);
    auto emit = [&](std::string_view s, GuiTextRun look) {
        // Has to be read before the append, while the buffer's size is still the start of this
        // run.
        look.begin = static_cast<uint32_t>(chars_.size());
        look.length = static_cast<uint32_t>(s.size());
        chars_.append(s);
        add_run(look);
    };
    if (rich) {
        // Tag colours replace the style's colour and are tinted by the content colour as well.
        parse_markup(t, item.text_color, item.font_size, [&](std::string_view s, GuiTextRun look) {
            look.color = multiply(look.color, item.content);
            emit(s, look);
        });
    } else if (!t.empty()) {
        GuiTextRun look;
        look.color = base;
        look.font_size = item.font_size;
        emit(t, look);
    }
    it.run_count = static_cast<uint32_t>(runs_.size()) - it.first_run;
    items_.push_back(it);
}

// ----------------------------------------------------------------------------------------------- Gui

Gui::Gui() : default_skin_(std::make_shared<GuiSkin>()), skin_(default_skin_) {
    // Both skin pointers refer to this one object at the start, which relies on default_skin_
    // being declared before skin_ in the class. set_skin() keeps skin_ from becoming null, so
    // skin() can dereference it.
    default_skin_->name = "default";
    queue_.reserve(16);
    frame_events_.reserve(16);
}

Gui::~Gui() = default;

void Gui::set_screen(int width, int height) {
    screen_width_ = width;
    screen_height_ = height;
}

void Gui::set_skin(AssetRef<GuiSkin> skin) {
    // Skins are shared and changeable at run time; the asset cache hands them out as const.
    skin_ = skin ? std::const_pointer_cast<GuiSkin>(std::move(skin)) : default_skin_;
}

// Zero and negative sizes both fall back to the default size.
int Gui::font_size_of(const GuiStyle& style) { return style.font_size > 0 ? style.font_size : k_default_font_size; }

// --- passes

void Gui::queue_event(GuiEvent event) { queue_.push_back(event); }

// Turns the input's held, down and up flags into events by walking `state` from what the GUI last
// saw to what the input reports now. A quick click from the released state gives down, up; a
// release and new press while held gives up, down. Without an input service nothing changes, and
// queued events still run.
void Gui::read_input(World& world) {
    const Input* input = world.services().input;
    if (input == nullptr) return;
    const bool held = input->pointer_held_raw();
    const bool went_down = input->pointer_down_raw();
    const bool went_up = input->pointer_up_raw();
    const Vec2 at = input->mouse_position();
    bool state = pointer_held_;
    bool changed = false;
    auto push = [&](GuiEventType type) {
        frame_events_.push_back(GuiEvent{type, at});
        changed = true;
    };
    // The input keeps the frame's final position and whether the button went down and up in it; the
    // events follow the order in which that can have happened.
    if (went_up && state) {
        push(GuiEventType::pointer_up);
        state = false;
    }
    if (went_down && !state) {
        push(GuiEventType::pointer_down);
        state = true;
    }
    // These last two steps bring `state` in line with `held`, whether the frame had a press and
    // release in one go or the GUI missed a change. Afterwards the two are equal.
    if (state && !held) {
        push(GuiEventType::pointer_up);
        state = false;
    }
    if (!state && held) {
        push(GuiEventType::pointer_down);
        state = true;
    }
    // A frame with a press or release gets no drag, since its event already carries the final
    // position.
    if (!changed && state && at != pointer_) push(GuiEventType::pointer_drag);
    pointer_held_ = state;
    pointer_ = at;
}

void Gui::gui_passes(World& world) {
    world_ = &world;
    frame_events_.clear();
    read_input(world);
    // The queue is copied and emptied before the passes run, so an event queued from on_gui()
    // waits for the next frame and does not disturb the loop over this frame's events.
    for (const GuiEvent& e : queue_) frame_events_.push_back(e);
    queue_.clear();
    for (const GuiEvent& e : frame_events_) run_pass(world, e);
    // Built after the event passes, so it uses the position the last of them left in pointer_.
    run_pass(world, GuiEvent{GuiEventType::repaint, pointer_});
}

void Gui::run_pass(World& world, GuiEvent event) {
    world_ = &world;
    event_ = event;
    if (event.type != GuiEventType::repaint) pointer_ = event.position;
    // Event passes leave the list alone, so over_control() answers from the previous repaint until
    // the new one starts.
    if (event.type == GuiEventType::repaint) draw_list_.clear();
    in_pass_ = true;
    event_used_ = false;
    // Numbering restarts in each pass, which gives a control the same id from pass to pass. Ids
    // begin at 1, as 0 stands for no held control.
    control_count_ = 0;
    world.for_each_live([](Component& c) { c.on_gui(); });
    in_pass_ = false;
    // Cleared after the components have run, because a button or toggle recognises its click by
    // still being the held control during the release pass.
    if (event.type == GuiEventType::pointer_up) hot_control_ = 0;
    event_ = GuiEvent{GuiEventType::repaint, pointer_};
}

void Gui::on_scene_unload(World&) {
    // The held flag of the pointer stays as it is, so a press that lasts through the scene change
    // is not seen as a new press on a control of the next scene.
    hot_control_ = 0;
    draw_list_.clear();
}

// --- controls

bool Gui::track(int id, const Rect& rect) {
    // The first control drawn under the pointer takes the press; event_used_ keeps later,
    // overlapping ones from taking it too. Being held does not depend on where the pointer is now,
    // so callers test the position themselves.
    if (event_.type == GuiEventType::pointer_down && !event_used_ && rect.contains(event_.position)) {
        hot_control_ = id;
        event_used_ = true;
    }
    return hot_control_ == id;
}

void Gui::record(GuiControl control, const Rect& rect, std::string_view text, const GuiStyle* style, bool active,
                 float value, float min, float max) {
    // Controls call this in every pass; the check keeps event passes from adding duplicates to the
    // list.
    if (event_.type != GuiEventType::repaint) return;
    GuiDrawItem item;
    item.control = control;
    item.rect = rect;
    // Sliders pass no style, as they have no text; their size is recorded as 0.
    item.font_size = style ? font_size_of(*style) : 0;
    item.text_color = style ? style->text_color : Color{};
    item.background = background_;
    item.content = content_;
    item.active = active;
    item.value = value;
    item.min = min;
    item.max = max;
    draw_list_.add(item, text, style ? style->rich_text : false);
}

void Gui::trace_press(const char* control, const Rect& rect, std::string_view text, float value) const {
    if (world_ == nullptr) return;
    Trace* trace = world_->services().trace;
    if (trace == nullptr || !trace->enabled()) return;
    nlohmann::ordered_json f = {{"control", control},
                                {"text", std::string(text)},
                                {"rect", {rect.x, rect.y, rect.width, rect.height}}};
    // Other controls pass a placeholder 0 as value, so it is left out for them.
    if (std::string_view(control) == "slider") f["value"] = value;
    trace->record(k_trace_gui, std::move(f));
}

bool Gui::button(Rect rect, std::string_view text) {
    if (!in_pass_) return false;
    const int id = next_control();
    const bool held = track(id, rect);
    // Tests the held state and the position: a press that began elsewhere does not click, nor does
    // a release outside the rectangle.
    const bool clicked = held && event_.type == GuiEventType::pointer_up && rect.contains(event_.position);
    if (clicked) trace_press("button", rect, text, 0.0f);
    // The button stops looking pressed when the pointer slides off it and looks pressed again when
    // it returns, as it stays the held control until the release.
    record(GuiControl::button, rect, text, &skin_->button, held && rect.contains(pointer_));
    return clicked;
}

bool Gui::repeat_button(Rect rect, std::string_view text) {
    if (!in_pass_) return false;
    const int id = next_control();
    // Must be worked out before track(), which makes this control the held one; afterwards a new
    // press could not be told from an old one. It limits the trace to one record per press.
    const bool pressed_now = event_.type == GuiEventType::pointer_down && hot_control_ != id;
    const bool held = track(id, rect);
    // False in the release pass, though the control is still held there. A frame with one drag
    // inside the rectangle returns true twice, once for the drag and once for the repaint.
    const bool on = held && event_.type != GuiEventType::pointer_up && rect.contains(pointer_);
    if (held && pressed_now) trace_press("repeat_button", rect, text, 0.0f);
    record(GuiControl::repeat_button, rect, text, &skin_->button, on);
    return on;
}

bool Gui::toggle(Rect rect, bool value, std::string_view text) {
    if (!in_pass_) return value;
    const int id = next_control();
    const bool held = track(id, rect);
    if (held && event_.type == GuiEventType::pointer_up && rect.contains(event_.position)) {
        // The GUI keeps no copy of the value. The caller has to store the result, or the repaint
        // pass is handed the old value and draws that.
        value = !value;
        trace_press("toggle", rect, text, 0.0f);
    }
    record(GuiControl::toggle, rect, text, &skin_->toggle, value);
    return value;
}

void Gui::label(Rect rect, std::string_view text) { label(rect, text, skin_->label); }

void Gui::label(Rect rect, std::string_view text, const GuiStyle& style) {
    if (!in_pass_) return;
    record(GuiControl::label, rect, text, &style, false);
}

float Gui::horizontal_slider(Rect rect, float value, float left, float right) {
    if (!in_pass_) return value;
    const int id = next_control();
    const bool held = track(id, rect);
    if (held && event_.type != GuiEventType::repaint) {
        // With x 100, width 200 and the pointer at 150, t is 0.25; ends 0 and 10 then give 2.5,
        // and reversed ends 10 and 0 give 7.5. A rectangle without width gives the left end.
        const float t = rect.width > 0.0f ? std::clamp((event_.position.x - rect.x) / rect.width, 0.0f, 1.0f) : 0.0f;
        value = left + t * (right - left);
        // Press and drags change the value too, but the trace gets one record per use, with the
        // final value.
        if (event_.type == GuiEventType::pointer_up) trace_press("slider", rect, {}, value);
    }
    record(GuiControl::horizontal_slider, rect, {}, nullptr, held, value, left, right);
    return value;
}

// --- the pointer claim

bool Gui::over_control(Vec2 point) const {
    for (const GuiDrawItem& item : draw_list_.items()) {
        // Labels do not react to the pointer, so a press on one passes through to what lies
        // behind.
        if (item.control != GuiControl::label && item.rect.contains(point)) return true;
    }
    return false;
}

bool Gui::claims_pointer() const {
    const Input* input = world_ != nullptr ? world_->services().input : nullptr;
    // Before the first pass no world is known; no control is held then either, so the answer is
    // false.
    if (input == nullptr) return hot_control_ != 0;
    // A press of this frame may not have gone through the passes yet, so it is looked up among the
    // controls of the last repaint.
    if (input->pointer_down_raw() && over_control(input->mouse_position())) return true;
    // The held control is cleared during the passes, so before them it can outlast the release;
    // asking the input as well ends the claim in time.
    return hot_control_ != 0 && input->pointer_held_raw();
}

}  // namespace platform
