// The retained user interface.
//
// Sections: sprites, layout, graphics, widgets, the Ui service (layout queries, walking a canvas, hit
// tests, pointer routing, scripted clicks, the draw list).

#include "platform/ui.h"

#include "platform/input.h"
#include "platform/services.h"
#include "platform/trace.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <utility>

namespace platform {

namespace {

// Read in both directions: text_align_name() looks up the name, the field codec looks up the
// value.
constexpr std::array<std::pair<TextAlign, std::string_view>, 9> k_align_names = {{
    {TextAlign::upper_left, "upper_left"},
    {TextAlign::upper_center, "upper_center"},
    {TextAlign::upper_right, "upper_right"},
    {TextAlign::middle_left, "middle_left"},
    {TextAlign::middle_center, "middle_center"},
    {TextAlign::middle_right, "middle_right"},
    {TextAlign::lower_left, "lower_left"},
    {TextAlign::lower_center, "lower_center"},
    {TextAlign::lower_right, "lower_right"},
}};

// Lets callers skip building the JSON fields when there is no trace service or nothing is being
// recorded.
bool tracing(const World& world) {
    const Trace* t = world.services().trace;
    return t != nullptr && t->enabled();
}

// PNG stores integers with the most significant byte first: 00 00 01 00 reads as 256. The casts
// come before the shifts so that a high top byte is not shifted into the sign bit of an int.
uint32_t big_endian_u32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Reads the pixel size from a PNG file's header.
std::shared_ptr<const void> load_sprite(const std::filesystem::path& file, const std::string& path,
                                        LoadErrors& errors) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        errors.add(path + ": file not found");
        return nullptr;
    }
    // Enough for the size and no more: 8 signature bytes, 4 of chunk length, the chunk type at 12,
    // the width at 16 and the height at 20. The pixel data is not looked at.
    std::array<unsigned char, 24> head{};
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    static constexpr std::array<unsigned char, 8> k_signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The byte count is tested first; a file shorter than 24 bytes leaves zeros in the rest of the
    // buffer.
    if (in.gcount() != static_cast<std::streamsize>(head.size()) ||
        !std::equal(k_signature.begin(), k_signature.end(), head.begin()) ||
        std::string_view(reinterpret_cast<const char*>(head.data() + 12), 4) != "IHDR") {
        errors.add(path + ": not a PNG image");
        return nullptr;
    }
    auto sprite = std::make_shared<Sprite>();
    sprite->path = path;
    sprite->width = static_cast<int>(big_endian_u32(head.data() + 16));
    sprite->height = static_cast<int>(big_endian_u32(head.data() + 20));
    // Also catches sizes of 2^31 and above, which turn negative in the conversion to int.
    if (sprite->width <= 0 || sprite->height <= 0) {
        errors.add(path + ": the PNG image has no pixels");
        return nullptr;
    }
    return sprite;
}

// Searches the way call_method() does but calls nothing, so a handler can be checked while it is
// being read. Components that are switched off count too.
bool declares_method(ObjectRef target, std::string_view method) {
    for (Handle h : target.components()) {
        const Component* c = target.world()->component(h);
        if (c != nullptr && c->type().find_method(method) != nullptr) return true;
    }
    return false;
}

// True when `object` is `ancestor` or lies under it.
bool is_under(ObjectRef object, ObjectRef ancestor) {
    for (ObjectRef o = object; o; o = o.parent()) {
        if (o == ancestor) return true;
    }
    return false;
}

// The rectangle and the point must be in the same reference pixels. One enabled graphic with
// raycast_target set is enough; its colour and the sprite's transparency play no part.
bool takes_pointer_at(ObjectRef o, const Rect& rect, Vec2 point) {
    if (!rect.contains(point)) return false;
    if (auto image = o.get<Image>(); image && image->is_active_and_enabled() && image->raycast_target) return true;
    if (auto text = o.get<Text>(); text && text->is_active_and_enabled() && text->raycast_target) return true;
    return false;
}

}  // namespace

// --------------------------------------------------------------------------------------------- sprites

void register_ui_asset_kinds(Assets& assets) { assets.register_kind<Sprite>("sprite", load_sprite, "sprites"); }

// ---------------------------------------------------------------------------------------------- layout

void Canvas::on_enable() {
    if (Ui* ui = world().services().ui) ui->add_canvas(*this);
}

void Canvas::on_disable() {
    if (Ui* ui = world().services().ui) ui->remove_canvas(*this);
}

void Canvas::describe(TypeBuilder<Canvas>& t) {
    t.field("reference_resolution", &Canvas::reference_resolution).field("sort_order", &Canvas::sort_order);
}

// The anchors mark out a part of the parent, size is added to that part, and the pivot fixes where
// the result sits. In an 800x600 parent, anchors and pivot of 0.5 with size 100x40 give x 350, y
// 280. Anchors 0 to 1 across with size.x -20 and pivot 0.5 give a width of 780 starting at x 10.
Rect UiRect::layout(const Rect& parent) const {
    const float left = parent.x + anchor_min.x * parent.width;
    const float right = parent.x + anchor_max.x * parent.width;
    const float top = parent.y + anchor_min.y * parent.height;
    const float bottom = parent.y + anchor_max.y * parent.height;
    const float width = (right - left) + size.x;
    const float height = (bottom - top) + size.y;
    // The pivot point is taken between the anchors, before size is added, so growing size spreads
    // the rectangle around that point.
    const float pivot_x = left + (right - left) * pivot.x + position.x;
    const float pivot_y = top + (bottom - top) * pivot.y + position.y;
    return Rect{pivot_x - pivot.x * width, pivot_y - pivot.y * height, width, height};
}

void UiRect::describe(TypeBuilder<UiRect>& t) {
    t.field("anchor_min", &UiRect::anchor_min)
        .field("anchor_max", &UiRect::anchor_max)
        .field("pivot", &UiRect::pivot)
        .field("position", &UiRect::position)
        .field("size", &UiRect::size);
}

// The rectangle of an object inside its parent's: its layout, grown or shrunk about the pivot by the
// object's scale (a pulsing button); what lies inside is laid out in the scaled rectangle.
namespace {
Rect placed_rect(ObjectRef object, const Rect& parent) {
    const auto layout = object.get<UiRect>();
    // An object without a UiRect passes its parent's rectangle through to its children, and its
    // scale is ignored.
    if (!layout) return parent;
    Rect r = layout->layout(parent);
    const Vec3 scale = object.local_scale();
    if (scale.x != 1.0f || scale.y != 1.0f) {
        // Finds the pivot point before the size changes and puts it back afterwards. With x 350,
        // width 100, pivot 0.5 and scale 1.2 the point stays at 400, so width 120 starts at x 340.
        const float px = r.x + layout->pivot.x * r.width;
        const float py = r.y + layout->pivot.y * r.height;
        r.width *= scale.x;
        r.height *= scale.y;
        r.x = px - layout->pivot.x * r.width;
        r.y = py - layout->pivot.y * r.height;
    }
    return r;
}
}  // namespace

// -------------------------------------------------------------------------------------------- graphics

void Image::describe(TypeBuilder<Image>& t) {
    t.field("color", &Image::color).field("sprite", &Image::sprite).field("raycast_target", &Image::raycast_target);
}

std::string_view text_align_name(TextAlign align) {
    for (const auto& [a, name] : k_align_names) {
        if (a == align) return name;
    }
    return "middle_center";
}

// Reports an error and leaves the value as it was when the name is not in the table; the match is
// exact, including case.
void FieldCodec<TextAlign>::read(TextAlign& out, const nlohmann::json& v, LoadContext& ctx) {
    if (v.is_string()) {
        for (const auto& [a, name] : k_align_names) {
            if (v.get<std::string>() == name) {
                out = a;
                return;
            }
        }
    }
    ctx.error("expected an alignment: upper_left, upper_center, upper_right, middle_left, middle_center, "
              "middle_right, lower_left, lower_center or lower_right");
}

void Text::describe(TypeBuilder<Text>& t) {
    t.field("text", &Text::text)
        .field("font_size", &Text::font_size)
        .field("color", &Text::color)
        .field("alignment", &Text::alignment)
        .field("raycast_target", &Text::raycast_target);
}

// --------------------------------------------------------------------------------------------- widgets

void FieldCodec<ButtonHandler>::read(ButtonHandler& out, const nlohmann::json& v, LoadContext& ctx) {
    // Both keys are required up front, since the reads below index them directly.
    if (!v.is_object() || !v.contains("target") || !v.contains("method")) {
        return ctx.error("expected a handler {\"target\": OBJECT PATH, \"method\": NAME}");
    }
    // An extra key is an error of its own but does not stop the reading, so one load can report
    // several mistakes.
    for (auto it = v.begin(); it != v.end(); ++it) {
        if (it.key() != "target" && it.key() != "method") {
            ctx.push(it.key());
            ctx.error("unknown key \"" + it.key() + "\" of a handler");
            ctx.pop();
        }
    }
    ctx.push("target");
    FieldCodec<ObjectRef>::read(out.target, v["target"], ctx);
    ctx.pop();
    ctx.push("method");
    FieldCodec<std::string>::read(out.method, v["method"], ctx);
    // Looked up only when there is an object to search and a name to search for.
    if (out.target && !out.method.empty() && !declares_method(out.target, out.method)) {
        ctx.error("no component of object \"" + v["target"].get<std::string>() + "\" declares a method \"" +
                  out.method + "\"");
    }
    ctx.pop();
}

// Calls the method on the first component that declares it, even if that component is switched
// off, and returns true; later components with the same method are not called. It returns right
// after the call, so a handler that changes the component list does not disturb the loop.
bool call_method(ObjectRef target, std::string_view method) {
    for (Handle h : target.components()) {
        Component* c = target.world()->component(h);
        if (c == nullptr) continue;
        if (const auto* fn = c->type().find_method(method)) {
            (*fn)(*c);
            return true;
        }
    }
    return false;
}

// Records the click before running the handlers, so that events they cause follow it in the trace.
// Does not test interactable itself; on_pointer_up() does that.
void Button::click() {
    if (tracing(world())) world().services().trace->record(k_trace_button, {{"object", object().name()}});
    // Index loop: the list is read again after each handler.
    for (size_t i = 0; i < on_click.size(); ++i) {
        const ObjectRef target = on_click[i].target;
        if (target) call_method(target, on_click[i].method);
    }
}

// Matters when a button is switched off and on again between two pointer updates: the claim
// survives that, and only the cleared flag keeps the release from clicking.
void Button::on_disable() { pressed_ = false; }

// Answering false makes find_claimant() pass this button over and go on to other handlers on the
// object or its parents.
bool Button::accepts_pointer() const { return interactable; }

void Button::on_pointer_down(const PointerEvent&) { pressed_ = true; }

void Button::on_pointer_up(const PointerEvent&, bool over) {
    // A button switched off during the press has forgotten it.
    const bool was_pressed = pressed_;
    pressed_ = false;
    // interactable is tested again here because it may have changed since the press was accepted.
    if (over && was_pressed && interactable) click();
}

void Button::describe(TypeBuilder<Button>& t) {
    t.field("interactable", &Button::interactable).field("on_click", &Button::on_click);
}

// ---------------------------------------------------------------------------------------- layout queries

Ui::Ui(World& world) : world_(world) { canvases_.reserve(16); }

void Ui::set_screen(int width, int height) {
    // A size of at least 1 keeps the canvas scale above zero, which canvas_rect() and
    // screen_to_canvas() divide by, even when a window reports 0x0.
    screen_ = Vec2(static_cast<float>(std::max(1, width)), static_cast<float>(std::max(1, height)));
}

// Screen pixels per reference pixel. The smaller ratio wins so that the whole reference area fits:
// 800x600 on a 1600x900 screen gives min(2, 1.5) = 1.5. A reference size that is not positive
// gives 1.
float Ui::canvas_scale(const Canvas& canvas) const {
    const Vec2 ref = canvas.reference_resolution;
    if (ref.x <= 0.0f || ref.y <= 0.0f) return 1.0f;
    return std::min(screen_.x / ref.x, screen_.y / ref.y);
}

// Covers the whole screen in reference pixels, so it can be larger than the reference resolution
// on one axis: at scale 1.5, 1600x900 becomes about 1067x600.
Rect Ui::canvas_rect(const Canvas& canvas) const {
    const float s = canvas_scale(canvas);
    return Rect{0.0f, 0.0f, screen_.x / s, screen_.y / s};
}

// Takes the nearest canvas going up, starting with the object itself.
Ref<Canvas> Ui::canvas_of(ObjectRef object) const {
    for (ObjectRef o = object; o; o = o.parent()) {
        if (auto c = o.get<Canvas>()) return c;
    }
    return {};
}

// Climbs to the nearest canvas, then places each object inside its parent's rectangle on the way
// back down. The result is in reference pixels and does not depend on whether the objects are
// active. A root without a canvas has an empty rectangle.
Rect Ui::layout_rect(ObjectRef object) const {
    if (!object) return {};
    if (auto c = object.get<Canvas>()) return canvas_rect(*c);
    if (!object.parent()) return {};
    return placed_rect(object, layout_rect(object.parent()));
}

Rect Ui::screen_rect(ObjectRef object) const {
    const Ref<Canvas> c = canvas_of(object);
    if (!c) return {};
    const float s = canvas_scale(*c);
    const Rect r = layout_rect(object);
    return Rect{r.x * s, r.y * s, r.width * s, r.height * s};
}

Vec2 Ui::screen_to_canvas(const Canvas& canvas, Vec2 screen_point) const {
    return screen_point / canvas_scale(canvas);
}

// ------------------------------------------------------------------------------------ walking a canvas

void Ui::add_canvas(const Canvas& canvas) {
    // Enabling a canvas that is already listed adds no second entry, which would be walked and
    // drawn twice.
    const Handle h = canvas.handle();
    if (std::find(canvases_.begin(), canvases_.end(), h) == canvases_.end()) canvases_.push_back(h);
}

void Ui::remove_canvas(const Canvas& canvas) { std::erase(canvases_, canvas.handle()); }

// Drops the press in progress and any scripted click, and makes the next handle_pointer() ignore
// its input. The canvas list is left alone; sort_canvases() removes entries whose component is
// gone.
void Ui::on_scene_unload(World&) {
    claimant_ = {};
    forced_hit_ = {};
    scene_just_loaded_ = true;
}

void Ui::sort_canvases() const {
    // Must come before the sort, which dereferences every canvas in the list without a null check.
    std::erase_if(canvases_, [this](Handle h) { return world_.component(h) == nullptr; });
    // Insertion sort: stable, and allocates nothing.
    for (size_t i = 1; i < canvases_.size(); ++i) {
        const Handle h = canvases_[i];
        const int order = world_.component_as<Canvas>(h)->sort_order;
        size_t j = i;
        // The strict comparison keeps canvases of equal order as they stood: orders 0, 5, 0 become
        // 0, 0, 5 with the earlier 0 still first.
        while (j > 0 && world_.component_as<Canvas>(canvases_[j - 1])->sort_order > order) {
            canvases_[j] = canvases_[j - 1];
            --j;
        }
        canvases_[j] = h;
    }
}

namespace {

// Visits an object and the active objects under it in draw order with their rectangles (reference
// pixels); a nested canvas is a layer of its own and is walked from the canvas list instead.
template <class Fn>
void walk(ObjectRef o, const Rect& rect, Fn& fn) {
    // The parent is visited before its children, so children are drawn over it and win hit tests.
    // The object passed in is not tested for being active; callers check the canvas root
    // themselves.
    fn(o, rect);
    const int n = o.child_count();
    for (int i = 0; i < n; ++i) {
        const ObjectRef child = o.child(i);
        // Skipping an inactive child skips everything under it as well.
        if (!child.active_in_hierarchy() || child.get<Canvas>()) continue;
        walk(child, placed_rect(child, rect), fn);
    }
}

}  // namespace

// Walks in the same order as build_draw_list() and keeps the last match, so the object drawn on
// top takes the pointer. Returns an empty reference when nothing is hit.
ObjectRef Ui::hit_test(Vec2 screen_point) const {
    sort_canvases();
    ObjectRef top;
    for (Handle h : canvases_) {
        const Canvas* canvas = world_.component_as<Canvas>(h);
        const ObjectRef root = canvas->object();
        if (!root.active_in_hierarchy() || !canvas->enabled()) continue;
        const Vec2 p = screen_to_canvas(*canvas, screen_point);
        auto visit = [&](ObjectRef o, const Rect& r) {
            if (takes_pointer_at(o, r, p)) top = o;
        };
        walk(root, canvas_rect(*canvas), visit);
    }
    return top;
}

// A hit on something below the object counts, such as the label of a button. A graphic drawn on
// top from elsewhere makes this false even when the point lies inside the object's rectangle.
bool Ui::is_over(ObjectRef object, Vec2 screen_point) const {
    const ObjectRef hit = hit_test(screen_point);
    return hit && is_under(hit, object);
}

// ------------------------------------------------------------------------------------ pointer routing

UiPointerHandler* Ui::claimant() const {
    // Looked up by handle each time, so a component that was destroyed or switched off during a
    // press yields null.
    Component* c = world_.component(claimant_);
    if (c == nullptr || !c->is_active_and_enabled()) return nullptr;
    return dynamic_cast<UiPointerHandler*>(c);
}

bool Ui::pointer_claimed() const { return claimant() != nullptr; }

// Starts at the hit object and climbs, so a press on a label reaches the button that holds it. The
// first enabled handler that accepts the pointer wins.
Handle Ui::find_claimant(ObjectRef hit) const {
    for (ObjectRef o = hit; o; o = o.parent()) {
        for (Handle h : o.components()) {
            Component* c = world_.component(h);
            if (c == nullptr || !c->is_active_and_enabled()) continue;
            const auto* handler = dynamic_cast<UiPointerHandler*>(c);
            if (handler != nullptr && handler->accepts_pointer()) return h;
        }
        // Tested after the components of the canvas object, so a handler on the canvas itself
        // still gets its turn, but the search does not go on above it.
        if (o.get<Canvas>()) break;
    }
    return {};
}

// Uses the claimant's canvas for the conversion, so claimant_ must still be set when this is
// called. Without a claimant or a canvas, both positions are the screen point.
PointerEvent Ui::event_at(Vec2 screen_point) const {
    PointerEvent e{screen_point, screen_point};
    if (const Component* c = world_.component(claimant_)) {
        if (const Ref<Canvas> canvas = canvas_of(c->object())) e.canvas_position = screen_to_canvas(*canvas, screen_point);
    }
    return e;
}

// Turns the state of mouse button 0 into one press, its drags and one release, all sent to the
// widget that claimed the press, wherever the pointer moves meanwhile.
void Ui::handle_pointer() {
    const Input* in = world_.services().input;
    if (in == nullptr) {
        forced_hit_ = {};
        return;
    }
    // The first update after a scene unload discards its input, so a press or release meant for
    // the old scene does not act on the new one.
    if (scene_just_loaded_) {
        scene_just_loaded_ = false;
        claimant_ = {};
        forced_hit_ = {};
        return;
    }
    const Vec2 p = in->mouse_position();
    const bool down = in->get_mouse_button_down(0);
    const bool up = in->get_mouse_button_up(0);
    const bool held = in->get_mouse_button(0);
    const ObjectRef forced(&world_, forced_hit_);

    // The claim ends quietly when its widget went away or was switched off.
    if (claimant() == nullptr) claimant_ = {};
    // The handler, the over test and the event all need claimant_, so they are worked out before
    // it is cleared. Clearing comes before the callback, so that code run by a click finds the
    // pointer unclaimed.
    auto release = [&] {
        UiPointerHandler* h = claimant();
        const Component* c = world_.component(claimant_);
        const bool over = forced || (c != nullptr && is_over(c->object(), p));
        const PointerEvent e = event_at(p);
        claimant_ = {};
        if (h != nullptr) h->on_pointer_up(e, over);
    };

    // A press held from before that was released and pressed again within this frame ends first.
    if (claimant_.index != 0 && up && down) release();
    if (down) {
        // A scripted click goes straight to its object, even if something is drawn over it;
        // otherwise the topmost graphic decides. With no handler found the claim stays empty and
        // the press reaches no widget.
        claimant_ = find_claimant(forced ? forced : hit_test(p));
        if (UiPointerHandler* h = claimant()) h->on_pointer_down(event_at(p));
    }
    if (claimant_.index != 0) {
        // A press and release within one frame, with the button no longer held, claims above and
        // releases here in the same call. If the button was released and pressed again, held is
        // true and the new claim stays.
        if (up && !held) {
            release();
        } else if (!down) {
            // Sent on each update that brings neither a press nor the final release, whether or
            // not the pointer moved.
            if (UiPointerHandler* h = claimant()) h->on_pointer_drag(event_at(p));
        }
    }
    // A scripted target lasts for one update only, so the next real press is hit tested as usual.
    forced_hit_ = {};
}

// Returns true when the click has been queued, not when it has run: the handlers run in the next
// handle_pointer(). Refuses while the first update after a scene unload is pending, because that
// update would discard the click.
bool Ui::click(std::string_view object_name) {
    Input* in = world_.services().input;
    const ObjectRef o = world_.find(object_name);
    if (in == nullptr || !o || scene_just_loaded_) return false;
    const auto button = o.get<Button>();
    if (!button || !button->is_active_and_enabled() || !button->accepts_pointer()) return false;
    const Rect r = screen_rect(o);
    // Aims at the centre of the button, so the event carries a plausible position, though
    // forced_hit_ decides who receives it.
    in->set_pointer_position(Vec2(r.x + r.width * 0.5f, r.y + r.height * 0.5f));
    in->set_pointer_down(true);
    in->set_pointer_down(false);
    forced_hit_ = o.handle();
    return true;
}

// ------------------------------------------------------------------------------------------ draw list

void Ui::build_draw_list(std::vector<UiDrawItem>& out) const {
    // Clearing keeps the vector's capacity, so a caller passing the same list each frame seldom
    // allocates. Items are appended back to front.
    out.clear();
    sort_canvases();
    for (Handle h : canvases_) {
        const Canvas* canvas = world_.component_as<Canvas>(h);
        const ObjectRef root = canvas->object();
        if (!root.active_in_hierarchy() || !canvas->enabled()) continue;
        const float s = canvas_scale(*canvas);
        auto visit = [&](ObjectRef o, const Rect& r) {
            // The walk works in reference pixels; the list is in screen pixels.
            const Rect screen{r.x * s, r.y * s, r.width * s, r.height * s};
            // The image goes in before the text, so an object with both shows its text on top.
            if (auto image = o.get<Image>(); image && image->is_active_and_enabled()) {
                UiDrawItem& item = out.emplace_back();
                item.kind = UiDrawItem::Kind::image;
                item.object = o;
                item.rect = screen;
                item.color = image->color;
                item.sprite = image->sprite.get();
                // Only the object's own angle is passed on, without those of its parents. The
                // rectangle itself stays unrotated, as in hit tests.
                item.rotation = o.local_euler_angles().z;
            }
            if (auto text = o.get<Text>(); text && text->is_active_and_enabled()) {
                UiDrawItem& item = out.emplace_back();
                item.kind = UiDrawItem::Kind::text;
                item.object = o;
                item.rect = screen;
                item.color = text->color;
                item.text = text->text;
                // Scaled with the canvas so text keeps its proportion to the layout: size 20 at
                // scale 1.5 is drawn at 30.
                item.font_size = text->font_size * s;
                item.alignment = text->alignment;
            }
        };
        walk(root, canvas_rect(*canvas), visit);
    }
}

}  // namespace platform
