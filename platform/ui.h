#pragma once
// The retained user interface: canvases of rectangles laid out in reference pixels and scaled to the
// screen, images and texts drawn in them, buttons bound in the scene file to handlers by name, and the
// routing of the pointer that presses them.
//
// Sections:
//   Assets     Sprite: an image file that an Image shows
//   Layout     Canvas, UiRect: where each rectangle lies
//   Graphics   Image, Text: what is drawn in a rectangle (the window runner draws them)
//   Widgets    UiPointerHandler, ButtonHandler, Button: what takes the pointer
//   Service    Ui: screen size, layout queries, hit tests, pointer routing, scripted clicks, draw list
//
// Coordinates: a canvas is laid out in reference pixels, from its top-left corner, +y down. Its reference
// resolution (1080 x 1920, portrait, by default) is scaled uniformly so that it fits the screen; the
// canvas then spans the whole screen, wider or taller than the reference where the screen's aspect
// differs, so rectangles anchored to an edge stay at that edge. Only objects under a Canvas take part.
//
// Draw order: canvases by sort order (then by the order they were enabled), each in depth-first scene
// order, a parent before its children; what is drawn later lies on top and takes the pointer first.
// A hidden panel is an inactive object: neither it nor anything under it is drawn or hit.

#include "platform/assets.h"
#include "platform/scene.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Assets;

// ---------------------------------------------------------------------------------------------- Assets

// An image file under assets/sprites/ (PNG). Holds the file's path and pixel size; the window runner
// decodes it.
struct Sprite {
    std::string path;  // under the assets folder
    int width = 0;
    int height = 0;
};

// Registers the sprite asset kind (folder "sprites").
void register_ui_asset_kinds(Assets& assets);

// ---------------------------------------------------------------------------------------------- Layout

// The root of a tree of UI rectangles, spanning the screen.
class Canvas : public Component {
public:
    Vec2 reference_resolution{1080.0f, 1920.0f};
    // Canvases with a higher sort order are drawn over lower ones and take the pointer first.
    int sort_order = 0;

    void on_enable() override;
    void on_disable() override;
    static void describe(TypeBuilder<Canvas>& t);
};

// Where an object's rectangle lies inside its parent's rectangle, in reference pixels.
// The anchors are fractions of the parent's rectangle (0, 0 its top-left, 1, 1 its bottom-right). With
// both anchors at one point the rectangle has the size `size` and its pivot sits `position` away from
// that point; with the anchors apart the rectangle spans between them, grown by `size`. An object under
// a canvas without a UiRect takes its parent's rectangle.
class UiRect : public Component {
public:
    Vec2 anchor_min{0.5f, 0.5f};
    Vec2 anchor_max{0.5f, 0.5f};
    // The point of the rectangle that `position` places, as fractions of its size (0.5, 0.5: the centre).
    Vec2 pivot{0.5f, 0.5f};
    Vec2 position{0.0f, 0.0f};
    Vec2 size{100.0f, 100.0f};

    // This rectangle inside `parent`, both in reference pixels.
    Rect layout(const Rect& parent) const;
    static void describe(TypeBuilder<UiRect>& t);
};

// -------------------------------------------------------------------------------------------- Graphics

// A filled rectangle: a colour, optionally over a sprite (the sprite is tinted by the colour).
class Image : public Component {
public:
    Color color{1.0f, 1.0f, 1.0f, 1.0f};
    AssetRef<Sprite> sprite;
    // Whether the rectangle takes the pointer (and so hides what lies under it from the pointer).
    bool raycast_target = true;

    static void describe(TypeBuilder<Image>& t);
};

enum class TextAlign {
    upper_left,
    upper_center,
    upper_right,
    middle_left,
    middle_center,
    middle_right,
    lower_left,
    lower_center,
    lower_right,
};

// The scene-file name of an alignment ("middle_center" ...).
std::string_view text_align_name(TextAlign align);

template <>
struct FieldCodec<TextAlign> {
    static std::string kind() { return "text_align"; }
    // One of "upper_left" ... "lower_right".
    static void read(TextAlign& out, const nlohmann::json& v, LoadContext& ctx);
};

// A text drawn inside the rectangle.
class Text : public Component {
public:
    std::string text;
    // Height of a line in reference pixels.
    float font_size = 48.0f;
    Color color{0.0f, 0.0f, 0.0f, 1.0f};
    TextAlign alignment = TextAlign::middle_center;
    bool raycast_target = false;

    static void describe(TypeBuilder<Text>& t);
};

// --------------------------------------------------------------------------------------------- Widgets

// Where the pointer is when a widget hears of it.
struct PointerEvent {
    Vec2 screen_position;  // screen pixels from the top-left
    Vec2 canvas_position;  // reference pixels of the widget's canvas
};

// A component that takes the pointer when a press lands on its object or on a graphic below it.
// The first such component found from the graphic hit upward, live and willing, claims the press and
// hears of it until the release. Widgets derive from Component and from this.
class UiPointerHandler {
public:
    virtual ~UiPointerHandler() = default;
    // Whether the widget takes presses now (a button that is not interactable does not).
    virtual bool accepts_pointer() const { return true; }
    // The press that the widget claimed.
    virtual void on_pointer_down(const PointerEvent&) {}
    // Every later frame while the claimed press is held.
    virtual void on_pointer_drag(const PointerEvent&) {}
    // The release of the claimed press; `over` tells whether the pointer is still over the widget.
    virtual void on_pointer_up(const PointerEvent&, bool /*over*/) {}
};

// One handler of a button: the object it calls and the name of the method, registered by a component
// type of that object (`B_Play` of GameManager ...). In a scene file:
// { "target": "GameManager", "method": "B_Play" }.
struct ButtonHandler {
    ObjectRef target;
    std::string method;
};

template <>
struct FieldCodec<ButtonHandler> {
    static std::string kind() { return "handler"; }
    // Checks that a component of the target declares the method.
    static void read(ButtonHandler& out, const nlohmann::json& v, LoadContext& ctx);
};

// Calls the method registered as `method` on the first component of `target` that declares it.
// False when the target is gone or none of its components declares the method.
bool call_method(ObjectRef target, std::string_view method);

// Trace event of a button press that ran its handlers: {"object": NAME}.
inline constexpr std::string_view k_trace_button = "button";

// A button: a press that began on it and is released over it runs its handlers, in order. A button
// switched off or hidden during the press forgets it.
class Button : public Component, public UiPointerHandler {
public:
    bool interactable = true;
    std::vector<ButtonHandler> on_click;

    // Runs the handlers at once, as a completed press does. Traced as "button".
    void click();
    // True while a press that it claimed is held (for drawing).
    bool pressed() const { return pressed_; }

    void on_disable() override;
    bool accepts_pointer() const override;
    void on_pointer_down(const PointerEvent&) override;
    void on_pointer_up(const PointerEvent&, bool over) override;
    static void describe(TypeBuilder<Button>& t);

private:
    bool pressed_ = false;
};

// --------------------------------------------------------------------------------------------- Service

// One thing to draw, in draw order: an image rectangle or a text.
struct UiDrawItem {
    enum class Kind { image, text };
    Kind kind = Kind::image;
    ObjectRef object;
    Rect rect;  // screen pixels
    Color color;
    const Sprite* sprite = nullptr;  // images; may be null
    std::string_view text;           // texts; valid until the text changes
    float font_size = 0.0f;          // texts, in screen pixels
    TextAlign alignment = TextAlign::middle_center;
    float rotation = 0.0f;           // images: degrees counter-clockwise on screen about the centre (the object's own z turn)
};

// The retained UI of the world: layout queries, the pointer routing run at frame step 1 (before any
// per-frame callback, so a button's handler runs first), scripted clicks and the draw list.
// In the first frame after a scene load the pointer presses nothing: step 1 comes before the new
// scene's start callbacks, and no handler may run on a component that has not started.
class Ui : public Service {
public:
    explicit Ui(World& world);

    // The screen size in pixels (the engine sets it).
    void set_screen(int width, int height);
    Vec2 screen_size() const { return screen_; }

    // Scale from a canvas's reference pixels to screen pixels.
    float canvas_scale(const Canvas& canvas) const;
    // The canvas's own rectangle in its reference pixels: (0, 0) to the screen size over the scale.
    Rect canvas_rect(const Canvas& canvas) const;
    // The canvas an object lies under (its own, or its nearest ancestor's); null when none.
    Ref<Canvas> canvas_of(ObjectRef object) const;
    // The object's rectangle in its canvas's reference pixels; a zero rectangle outside any canvas.
    Rect layout_rect(ObjectRef object) const;
    // The object's rectangle in screen pixels.
    Rect screen_rect(ObjectRef object) const;
    // A screen point in a canvas's reference pixels.
    Vec2 screen_to_canvas(const Canvas& canvas, Vec2 screen_point) const;

    // The topmost graphic that takes the pointer at a screen point, or null.
    ObjectRef hit_test(Vec2 screen_point) const;
    // True when the topmost graphic at the point is `object` or lies under it.
    bool is_over(ObjectRef object, Vec2 screen_point) const;
    // True while a widget holds a press (the game may ignore pointer input meanwhile).
    bool pointer_claimed() const;

    // Frame step 1: routes this frame's pointer press, drag and release to the widget that claims it.
    void handle_pointer();
    // Presses and releases the button on the active object of that name through the pointer: the
    // pointer moves to the button's centre and is pressed and released, and this frame's routing gives
    // the press to that button whatever lies over it. Call it before the frame, as input is fed. False
    // when there is no such live and interactable button, or in the first frame after a scene load.
    bool click(std::string_view object_name);

    // Fills `out` (cleared first) with what to draw this frame, in draw order.
    void build_draw_list(std::vector<UiDrawItem>& out) const;

    // Canvases announce themselves while enabled.
    void add_canvas(const Canvas& canvas);
    void remove_canvas(const Canvas& canvas);
    // A scene load: the press held (if any) is dropped and the next frame presses nothing.
    void on_scene_unload(World&) override;

private:
    void sort_canvases() const;
    UiPointerHandler* claimant() const;
    Handle find_claimant(ObjectRef hit) const;
    PointerEvent event_at(Vec2 screen_point) const;

    World& world_;
    Vec2 screen_{1080.0f, 1920.0f};
    mutable std::vector<Handle> canvases_;  // enabled canvases, kept in draw order
    Handle claimant_;                       // the widget holding the press
    Handle forced_hit_;                     // the object a scripted click presses this frame
    bool scene_just_loaded_ = false;        // no press until the new scene has started
};

}  // namespace platform
