#pragma once
// The window runner of the `sealcast` command: the same engine as the headless runner, with frames
// drawn in a desktop window, input from the mouse, touch and keyboard (and the input script), and sound.

#include "app/runner.h"

// Runs the game in a window (in the browser: the page's canvas) of the engine options' screen size. Frames take real time, or the fixed
// frame time when a screenshot is asked for (so that a script and a time give the same picture).
// Returns the exit code; throws platform::WindowUnavailable when no window can be opened here.
int run_window(const platform::TypeRegistry& types, const RunOptions& options);

// The game the window runner is running (null before it starts and after it ends), and the frames it
// has drawn; the web page's script interface reads them.
platform::Engine* running_engine();
int frames_drawn();
