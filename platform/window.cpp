// The SDL2 window, its OpenGL context and the translation of its events into input.

#include "platform/window.h"

#include "platform/gl_api.h"
#include "platform/input.h"

#include <SDL.h>

#include <optional>
#include <utility>

namespace platform {

namespace {

// One table serves both directions: poll finds the engine key for an SDL keycode, and post_key
// finds the keycode for an engine key. Key events whose keycode is not listed here never reach the
// input.
constexpr std::pair<Key, SDL_Keycode> k_keys[] = {
    {Key::w, SDLK_w},           {Key::a, SDLK_a},
    {Key::s, SDLK_s},           {Key::d, SDLK_d},
    {Key::up_arrow, SDLK_UP},   {Key::down_arrow, SDLK_DOWN},
    {Key::left_arrow, SDLK_LEFT}, {Key::right_arrow, SDLK_RIGHT},
    {Key::space, SDLK_SPACE},   {Key::left_control, SDLK_LCTRL},
    {Key::escape, SDLK_ESCAPE}, {Key::return_key, SDLK_RETURN},
};

// Compares keycodes, which follow the user's keyboard layout, not the physical position of the
// key. An unlisted code gives nullopt, and poll then feeds nothing.
std::optional<Key> key_of(SDL_Keycode code) {
    for (const auto& [key, sdl] : k_keys) {
        if (sdl == code) return key;
    }
    return std::nullopt;
}

}  // namespace

// Keeps the SDL types out of the header. The cached width and height are the drawable size that
// Window::width, to_pixels and the touch conversion rely on; they change only through
// refresh_size, called at the end of the constructor and on size events in poll.
struct Window::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    Uint64 start = 0;
    int width = 0;
    int height = 0;
    // The touch that drives the pointer while it is down; touches after it are ignored.
    bool finger_down = false;
    // Meaningful only while finger_down is true; poll matches the ids of motion and release events
    // against it.
    SDL_FingerID finger = 0;

    void refresh_size() { SDL_GL_GetDrawableSize(window, &width, &height); }
    // Window coordinates to drawable pixels (they differ on high-density displays).
    Vec2 to_pixels(int x, int y) const {
        // With a 540 x 960 window and a 1080 x 1920 drawable both scales are 2, so the point (100,
        // 50) becomes (200, 100). A window side of zero uses scale 1 instead of dividing by zero.
        int ww = 0;
        int wh = 0;
        SDL_GetWindowSize(window, &ww, &wh);
        const float sx = ww > 0 ? static_cast<float>(width) / static_cast<float>(ww) : 1.0f;
        const float sy = wh > 0 ? static_cast<float>(height) / static_cast<float>(wh) : 1.0f;
        return Vec2(static_cast<float>(x) * sx, static_cast<float>(y) * sy);
    }
};

// The destructor does not run when a constructor throws, so each failure below first undoes the
// steps that had succeeded.
Window::Window(const WindowOptions& options) : impl_(std::make_unique<Impl>()) {
    // Touches are handled as touches, and the mouse only as the mouse.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // Asks X11 window managers to keep compositing on for this window. SDL reads the hint while
    // creating a window, so it has to be set before that.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        throw WindowUnavailable(std::string("cannot open a display: ") + SDL_GetError());
    }
    // SDL uses the GL attributes when it creates the window and the context, so all of them are
    // set before both. Version and profile come from k_gl_context, which also decides between
    // OpenGL ES and core.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, k_gl_context.major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, k_gl_context.minor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, k_gl_context.es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
    flags |= options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    impl_->window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     options.width, options.height, flags);
    if (impl_->window == nullptr) {
        // Copied before the cleanup, because later SDL calls may replace the error text.
        const std::string error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        throw WindowUnavailable("cannot open a window: " + error);
    }
    impl_->context = SDL_GL_CreateContext(impl_->window);
    if (impl_->context == nullptr) {
        const std::string error = SDL_GetError();
        SDL_DestroyWindow(impl_->window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        throw WindowUnavailable(std::string("cannot create an ") + k_gl_context.name + " context: " + error);
    }
    SDL_GL_MakeCurrent(impl_->window, impl_->context);
    // The swap interval belongs to the current context, so this follows SDL_GL_MakeCurrent.
    SDL_GL_SetSwapInterval(options.vsync ? 1 : 0);
    // The first size comes from here, so poll reports a resize only for a change after the window
    // opened.
    impl_->refresh_size();
    impl_->start = SDL_GetPerformanceCounter();
}

// Tears down in the reverse order of creation. SDL counts subsystem uses, so this quit balances
// the one init in the constructor.
Window::~Window() {
    SDL_GL_DeleteContext(impl_->context);
    SDL_DestroyWindow(impl_->window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

int Window::width() const { return impl_->width; }
int Window::height() const { return impl_->height; }

// Looks glGetString up at run time and calls it on the current context. A missing function or a
// null result gives "unknown".
std::string Window::gl_renderer_name() const {
    using GetString = const unsigned char* (*)(unsigned int);
    auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned int k_gl_renderer = 0x1F01;
    const unsigned char* name = get != nullptr ? get(k_gl_renderer) : nullptr;
    return name != nullptr ? reinterpret_cast<const char*>(name) : "unknown";
}

// Drains the whole queue, applying events in the order they arrived. Mouse and touch share one
// pointer: while a tracked finger is down, mouse motion and buttons are skipped so that the two
// cannot pull it apart.
WindowEvents Window::poll(Input& input) {
    WindowEvents result;
    Impl& w = *impl_;
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) {
        switch (e.type) {
            case SDL_QUIT: result.quit = true; break;
            case SDL_WINDOWEVENT:
                // One resize can raise both events. The size is compared with the cached one, so
                // the flag is set only when the drawable really changed, and the second event
                // finds nothing new.
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED) {
                    const int old_w = w.width;
                    const int old_h = w.height;
                    w.refresh_size();
                    if (w.width != old_w || w.height != old_h) result.resized = true;
                } else if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                    result.quit = true;
                }
                break;
            case SDL_MOUSEMOTION:
                // SDL_TOUCH_MOUSEID marks mouse events that SDL made from touches; those touches
                // already arrive as finger events.
                if (e.motion.which == SDL_TOUCH_MOUSEID || w.finger_down) break;
                input.set_pointer_position(w.to_pixels(e.motion.x, e.motion.y));
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || w.finger_down) break;
                // The position goes in before the button state, so a press or release takes effect
                // at its own point.
                input.set_pointer_position(w.to_pixels(e.button.x, e.button.y));
                input.set_pointer_down(e.type == SDL_MOUSEBUTTONDOWN);
                break;
            case SDL_FINGERDOWN:
                if (w.finger_down) break;
                w.finger_down = true;
                w.finger = e.tfinger.fingerId;
                // Touch positions are fractions of the window, so they are multiplied by the
                // drawable size directly, without to_pixels: (0.5, 0.25) on 1080 x 1920 gives
                // (540, 480).
                input.set_pointer_position(Vec2(e.tfinger.x * static_cast<float>(w.width), e.tfinger.y * static_cast<float>(w.height)));
                input.set_pointer_down(true);
                break;
            case SDL_FINGERMOTION:
                if (!w.finger_down || e.tfinger.fingerId != w.finger) break;
                input.set_pointer_position(Vec2(e.tfinger.x * static_cast<float>(w.width), e.tfinger.y * static_cast<float>(w.height)));
                break;
            case SDL_FINGERUP:
                if (!w.finger_down || e.tfinger.fingerId != w.finger) break;
                // Frees the pointer for the next finger that goes down. Another finger already
                // resting on the screen does not take over, since its motion is ignored until it
                // is lifted and pressed again.
                w.finger_down = false;
                input.set_pointer_position(Vec2(e.tfinger.x * static_cast<float>(w.width), e.tfinger.y * static_cast<float>(w.height)));
                input.set_pointer_down(false);
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                // Auto-repeat events of a held key are dropped, so set_key hears only real presses
                // and releases.
                if (e.key.repeat != 0) break;
                if (const auto key = key_of(e.key.keysym.sym)) input.set_key(*key, e.type == SDL_KEYDOWN);
                break;
            default: break;
        }
    }
    return result;
}

// Takes window coordinates, not pixels: poll scales them by to_pixels. Fractions are cut off, so
// 10.9 is posted as 10.
void Window::post_mouse_motion(Vec2 point) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(impl_->window);
    e.motion.x = static_cast<Sint32>(point.x);
    e.motion.y = static_cast<Sint32>(point.y);
    SDL_PushEvent(&e);
}

// The zeroed event leaves the mouse id at 0, which is not SDL_TOUCH_MOUSEID, so poll treats the
// button as a real mouse's.
void Window::post_mouse_button(Vec2 point, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = SDL_GetWindowID(impl_->window);
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = static_cast<Sint32>(point.x);
    e.button.y = static_cast<Sint32>(point.y);
    SDL_PushEvent(&e);
}

// If both flags are set, down wins; with neither, the event is a motion. Use the same finger
// number from press to release, or poll ignores the later events.
void Window::post_touch(int finger, Vec2 fraction, bool down, bool up) {
    SDL_Event e{};
    e.type = down ? SDL_FINGERDOWN : up ? SDL_FINGERUP : SDL_FINGERMOTION;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = finger;
    e.tfinger.x = fraction.x;
    e.tfinger.y = fraction.y;
    e.tfinger.pressure = 1.0f;
    e.tfinger.windowID = SDL_GetWindowID(impl_->window);
    SDL_PushEvent(&e);
}

void Window::post_key(Key key, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = SDL_GetWindowID(impl_->window);
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    // Searches the table backwards, from key to keycode, so that key_of in poll maps the code to
    // the same key again.
    for (const auto& [k, sdl] : k_keys) {
        if (k == key) e.key.keysym.sym = sdl;
    }
    SDL_PushEvent(&e);
}

void Window::swap() { SDL_GL_SwapWindow(impl_->window); }

// The ticks are subtracted as integers before the conversion, which keeps small intervals exact
// even when the counter is large. For example, 5,000,000 ticks at 10,000,000 a second give 0.5.
double Window::seconds() const {
    return static_cast<double>(SDL_GetPerformanceCounter() - impl_->start) / static_cast<double>(SDL_GetPerformanceFrequency());
}

}  // namespace platform
