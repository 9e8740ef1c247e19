#pragma once
// The build list and scene loading: by build index or by name, taking effect at the end of the frame.
// The build list is assets/build.json: { "scenes": ["scenes/boot.json", "scenes/1.json", ...] };
// a scene's index is its place in the list and its name is its file name without the extension.

#include "platform/assets.h"
#include "platform/scene.h"

#include <optional>
#include <string>
#include <vector>

namespace platform {

class SceneManager {
public:
    struct Entry {
        std::string path;  // under the assets folder
        std::string name;
    };

    // Reads the build list; throws BadInput naming the file when it is missing or malformed.
    SceneManager(World& world, Assets& assets);

    const std::vector<Entry>& build_list() const { return entries_; }
    // Index of a scene by name, or -1.
    int index_of(std::string_view name) const;

    // Requests a load by build index or by name; it happens at the end of the current frame.
    // An index or name outside the build list is refused (false): the run cannot go on as the game
    // expects, so the end of the frame throws BadInput naming the scene.
    bool load_scene(int build_index);
    bool load_scene(std::string_view name);
    // Loads at once (start-up and tests).
    void load_now(int build_index);
    // Applies a requested load: objects not kept are destroyed, the new scene's objects built and woken.
    // Throws BadInput when a load was refused since the last frame.
    void apply_pending();
    bool has_pending() const { return pending_.has_value(); }

    // The loaded scene's build index and name (-1 and "" before any load).
    int build_index() const { return current_; }
    const std::string& scene_name() const;

private:
    World& world_;
    Assets& assets_;
    std::vector<Entry> entries_;
    std::optional<int> pending_;
    std::optional<std::string> refused_;
    int current_ = -1;
};

}  // namespace platform
