// Build list and scene loading.

#include "platform/scene_manager.h"

#include "platform/trace.h"
#include "platform/services.h"

#include <filesystem>

namespace platform {

namespace {
// scene_name() returns a reference, so the name used before any load needs storage that outlives
// the call.
const std::string k_no_name;
}

SceneManager::SceneManager(World& world, Assets& assets) : world_(world), assets_(assets) {
    LoadErrors errors;
    const nlohmann::json j = assets.read_json("build.json", errors);
    errors.throw_if_any();
    // The order matters: operator[] on a const json needs an object that holds the key, so both
    // are tested before j["scenes"] is read.
    if (!j.is_object() || !j.contains("scenes") || !j["scenes"].is_array() || j["scenes"].empty()) {
        throw BadInput("build.json: /scenes: expected a non-empty array of scene paths");
    }
    for (size_t i = 0; i < j["scenes"].size(); ++i) {
        const auto& s = j["scenes"][i];
        if (!s.is_string()) throw BadInput("build.json: /scenes/" + std::to_string(i) + ": expected a scene path");
        const std::string path = s.get<std::string>();
        // stem() drops the folder and the last extension only: "scenes/boot.v2.json" gets the name
        // "boot.v2".
        entries_.push_back(Entry{path, std::filesystem::path(path).stem().string()});
    }
}

// Names need not be unique: with "a/1.json" and "b/1.json" listed, "1" finds the first, and the
// second can be loaded by index only.
int SceneManager::index_of(std::string_view name) const {
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].name == name) return static_cast<int>(i);
    }
    return -1;
}

bool SceneManager::load_scene(int build_index) {
    if (build_index < 0 || build_index >= static_cast<int>(entries_.size())) {
        refused_ = "build.json: no scene with build index " + std::to_string(build_index) + " (the build list has " +
                   std::to_string(entries_.size()) + ")";
        return false;
    }
    // A later valid request in the same frame replaces this one.
    pending_ = build_index;
    return true;
}

bool SceneManager::load_scene(std::string_view name) {
    const int index = index_of(name);
    if (index < 0) {
        refused_ = "build.json: no scene named \"" + std::string(name) + "\" in the build list";
        return false;
    }
    return load_scene(index);
}

void SceneManager::load_now(int build_index) {
    if (build_index < 0 || build_index >= static_cast<int>(entries_.size())) {
        throw BadInput("no scene with build index " + std::to_string(build_index));
    }
    // Cleared before loading, so that a request made while the new scene loads stays pending for
    // the next apply_pending().
    pending_.reset();
    world_.unload_scene();
    // Set before the file is read, so build_index() and scene_name() already give the new scene
    // during the load.
    current_ = build_index;
    const Entry& e = entries_[static_cast<size_t>(build_index)];
    if (Trace* trace = world_.services().trace; trace != nullptr && trace->enabled()) {
        trace->record("scene_load", {{"index", build_index}, {"name", e.name}});
    }
    assets_.load_scene_file(world_, e.path);
}

void SceneManager::apply_pending() {
    // The game asked for a scene that is not there: it would wait for it for ever.
    if (refused_) throw BadInput(*refused_);
    // Reached only without a refusal: one refused request throws above even when a valid one is
    // pending.
    if (!pending_) return;
    load_now(*pending_);
}

const std::string& SceneManager::scene_name() const {
    if (current_ < 0) return k_no_name;
    return entries_[static_cast<size_t>(current_)].name;
}

}  // namespace platform
