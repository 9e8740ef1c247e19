#pragma once
// The engine services a world hands to game code. The app creates them and sets these pointers;
// a service that a run does not have stays null (tests set only what they use).

namespace platform {

class Input;
class Store;
class Analytics;
class Log;
class Random;
class Trace;
class SceneManager;
class Assets;
class Physics;
class Gui;
class Audio;
class Ui;

struct Services {
    Input* input = nullptr;
    Store* store = nullptr;
    Analytics* analytics = nullptr;
    Log* log = nullptr;
    Random* random = nullptr;
    Trace* trace = nullptr;
    SceneManager* scenes = nullptr;
    Assets* assets = nullptr;
    Physics* physics = nullptr;
    Gui* gui = nullptr;
    Audio* audio = nullptr;
    Ui* ui = nullptr;
};

}  // namespace platform
