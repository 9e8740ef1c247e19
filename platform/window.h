#pragma once
// The desktop window: an SDL2 window with an OpenGL 3.3 core context, and its events turned into the
// engine's input (mouse and the first touch as the pointer, keyboard keys, resizes, closing).

#include "platform/input.h"
#include "platform/math.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace platform {

// SDL could not open a window or an OpenGL 3.3 context here (no display, no driver ...).
class WindowUnavailable : public std::runtime_error {
public:
    explicit WindowUnavailable(const std::string& message) : std::runtime_error(message) {}
};

struct WindowOptions {
    std::string title = "sealcast";
    int width = 540;
    int height = 960;
    bool resizable = true;
    // Waits for the display's refresh on each swap (off for benchmarks).
    bool vsync = true;
    // Not shown on screen (tests and benchmarks under a virtual display still draw into it).
    bool hidden = false;
};

// What the events of one poll changed.
struct WindowEvents {
    bool quit = false;     // the window was closed
    bool resized = false;  // the drawable size changed
};

class Window {
public:
    // Opens the window and makes its OpenGL context current. Throws WindowUnavailable.
    explicit Window(const WindowOptions& options);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The drawable size in pixels (what the screen size of the game is).
    int width() const;
    int height() const;
    // The OpenGL renderer's name ("llvmpipe ...").
    std::string gl_renderer_name() const;

    // Feeds the pending events into the input: the mouse's primary button and the first touch press
    // the pointer, their positions move it (in drawable pixels from the top-left); keys press keys.
    WindowEvents poll(Input& input);
    // Synthetic events, put in the window's queue and read by the next poll like real ones (tests and
    // automation). Points are in window coordinates; touches in fractions of the window (0..1).
    void post_mouse_motion(Vec2 point);
    void post_mouse_button(Vec2 point, bool down);
    void post_touch(int finger, Vec2 fraction, bool down, bool up);
    void post_key(Key key, bool down);

    // Shows the frame drawn since the last swap.
    void swap();
    // Seconds since the window opened, from a monotonic clock.
    double seconds() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
