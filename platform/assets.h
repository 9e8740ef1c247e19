#pragma once
// Scene, template and asset files under the assets folder: loading with full error reports, the asset
// cache, and instantiating templates.
//
// An object in a scene or template file:
//   { "name": "Hero", "tag": "Untagged", "layer": 0, "active": true,
//     "position": [x, y, z], "rotation": [pitch, yaw, roll], "scale": [x, y, z],
//     "components": [ { "type": "Controll", "<field>": <value>, ... } ],
//     "children": [ <object>, ... ] }
// or an instance of a template file, placed and optionally renamed, with field overrides:
//   { "template": "templates/enemy.json", "name": "Enemy 2", "position": [...],
//     "set": { "Enemy": { "speed": 9 }, "Body/Mesh:Renderer": { ... } }, "children": [ ... ] }
// A scene file is { "objects": [ <object>, ... ] }; a template file is { "object": <object> }.
// Object references are paths of names inside the same file ("Canvas/Menu/Play"); asset references
// are paths under the assets folder ("templates/spell01.json").

#include "platform/error.h"
#include "platform/scene.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <string>
#include <typeindex>
#include <vector>

namespace platform {

// The deepest nesting of arrays and objects that a JSON file of the assets may have; deeper is bad
// input (copying, comparing or walking such a value would recurse without bound).
inline constexpr int k_max_json_depth = 200;
// The deepest nesting of objects (children, and template instances inside templates) that loading
// builds; deeper is bad input.
inline constexpr int k_max_object_depth = 64;

// A template file, parsed and checked; instantiated by deep copy.
struct Template {
    std::string path;  // under the assets folder
    nlohmann::json object;
};

// Collects load errors as "FILE: JSON-PATH: what is wrong".
class LoadErrors {
public:
    void add(std::string message) { messages_.push_back(std::move(message)); }
    bool empty() const { return messages_.empty(); }
    const std::vector<std::string>& messages() const { return messages_; }
    // One message a line.
    std::string joined() const;
    // Throws BadInput with every message when there are any.
    void throw_if_any() const;

private:
    std::vector<std::string> messages_;
};

// True when `file` is a regular file (after symbolic links). Otherwise adds an error naming `name`: not
// found, a folder, or a FIFO, device or socket, which are never opened (a FIFO would block the load).
bool is_regular_file(const std::filesystem::path& file, const std::string& name, LoadErrors& errors);

// Parses JSON text. Malformed text, nesting deeper than k_max_json_depth and numbers beyond the range of
// a double are errors naming `name` (and the JSON path where it helps); the result is then null.
nlohmann::json parse_json(std::string_view text, const std::string& name, LoadErrors& errors);

// Reads and parses a JSON file, checked as above.
nlohmann::json read_json_file(const std::filesystem::path& file, const std::string& name, LoadErrors& errors);

// The assets folder: typed asset loaders, the cache, and scene and template building.
class Assets {
public:
    using Loader = std::function<std::shared_ptr<const void>(const std::filesystem::path& file,
                                                             const std::string& asset_path, LoadErrors& errors)>;

    Assets(std::filesystem::path root, const TypeRegistry& types);
    ~Assets();

    const std::filesystem::path& root() const { return root_; }
    const TypeRegistry& types() const { return types_; }

    // Registers how assets of type T are read from their files (sound clips, animator controllers ...).
    // `folder` is where files of the kind live (e.g. "animators"), so that validation can check them.
    template <class T>
    void register_kind(std::string kind_name, Loader loader, std::string folder = {}) {
        kinds_[typeid(T)] = Kind{std::move(kind_name), std::move(loader), std::move(folder)};
    }
    // Loads a file as the kind whose folder holds it; false when no kind claims the folder.
    bool check_by_folder(const std::string& path, LoadErrors& errors);
    // The asset of type T at a path under the root, loaded once; null with errors added when it fails.
    template <class T>
    std::shared_ptr<const T> load(const std::string& path, LoadErrors& errors) {
        return std::static_pointer_cast<const T>(load_any(typeid(T), path, errors));
    }
    // As above, throwing BadInput on failure.
    template <class T>
    std::shared_ptr<const T> load(const std::string& path) {
        LoadErrors errors;
        auto a = load<T>(path, errors);
        errors.throw_if_any();
        return a;
    }
    std::shared_ptr<const void> load_any(std::type_index kind, const std::string& path, LoadErrors& errors);

    // Reads a JSON file under the root; null with an error added when it is missing or malformed.
    nlohmann::json read_json(const std::string& path, LoadErrors& errors) const;

    // Builds the objects of a scene file into the world and wakes them. On any error nothing is left in
    // the world and BadInput lists every error.
    std::vector<ObjectRef> load_scene_file(World& world, const std::string& path);
    // Checks a scene file without keeping anything; errors are added.
    void check_scene_file(const std::string& path, LoadErrors& errors);

    // Deep-copies a template under a parent, keeping its local placement relative to that parent.
    ObjectRef instantiate(World& world, const Template& t, ObjectRef parent);
    // Deep-copies a template at a world position and rotation.
    ObjectRef instantiate(World& world, const Template& t, Vec3 position, Quat rotation);

private:
    struct Kind {
        std::string name;
        Loader loader;
        std::string folder;
    };
    friend class FileBuilder;

    // True when `path` is relative and stays inside the root; otherwise an error names it.
    bool inside_root(const std::string& path, LoadErrors& errors) const;

    std::filesystem::path root_;
    const TypeRegistry& types_;
    std::map<std::type_index, Kind> kinds_;
    std::map<std::pair<std::type_index, std::string>, std::shared_ptr<const void>> cache_;
    // Loads that failed, with the errors they gave: a broken file is read once however often it is named.
    std::map<std::pair<std::type_index, std::string>, std::vector<std::string>> failed_;
    std::set<std::string> loading_templates_;
    std::unique_ptr<World> scratch_;  // where templates are trial-built to check them
};

// Deep-copies a template under a parent (the world's assets service does the work).
ObjectRef instantiate(World& world, const AssetRef<Template>& t, ObjectRef parent);
// Deep-copies a template at a world position and rotation.
ObjectRef instantiate(World& world, const AssetRef<Template>& t, Vec3 position, Quat rotation);

}  // namespace platform
