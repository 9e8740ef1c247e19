// Checks every scene, template and asset file of an assets folder.

#include "app/validate.h"

#include "platform/animation.h"
#include "platform/asset_kinds.h"
#include "platform/assets.h"
#include "platform/error.h"
#include "platform/gui.h"
#include "platform/render.h"
#include "platform/scene_manager.h"

#include <algorithm>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The assets folder that holds `path`: the nearest folder upward with a build.json.
fs::path find_root(const fs::path& path) {
    // The path is made absolute first, since a relative one would run out of parents before
    // reaching the folders above the working directory.
    fs::path p = fs::absolute(path);
    if (fs::is_regular_file(p)) p = p.parent_path();
    for (fs::path at = p; !at.empty(); at = at.parent_path()) {
        if (fs::exists(at / "build.json")) return at;
        // The parent of a root path is the root itself, so without this stop the loop would never
        // end.
        if (at == at.root_path()) break;
    }
    // With no build.json found, a folder serves as its own root and a file uses the folder it lies
    // in.
    return fs::is_directory(path) ? fs::absolute(path) : p;
}

void check_file(platform::Assets& assets, const std::string& rel, platform::LoadErrors& errors) {
    // Read errors go into their own list, because `errors` may already hold messages from earlier
    // files and could not show whether this file was readable.
    platform::LoadErrors parse;
    const nlohmann::json j = assets.read_json(rel, parse);
    if (!parse.empty()) {
        for (const auto& m : parse.messages()) errors.add(m);
        return;
    }
    if (rel == "build.json") return;
    // The kind is told from the content first, "objects" for a scene and "object" for a template;
    // only then does the folder decide.
    if (j.is_object() && j.contains("objects")) {
        assets.check_scene_file(rel, errors);
    } else if (j.is_object() && j.contains("object")) {
        assets.load<platform::Template>(rel, errors);
    } else if (!assets.check_by_folder(rel, errors)) {
        errors.add(rel + ": /: not a scene (\"objects\"), a template (\"object\") or a known kind of asset");
    }
}

}  // namespace

std::vector<std::string> validate_assets(const platform::TypeRegistry& types, const fs::path& path) {
    if (!fs::exists(path)) return {path.string() + ": no such file or folder"};
    const fs::path root = find_root(path);
    platform::Assets assets(root, types);
    platform::register_asset_kinds(assets);
    platform::LoadErrors errors;
    std::vector<std::string> files;
    if (fs::is_regular_file(path)) {
        files.push_back(fs::relative(fs::absolute(path), root).generic_string());
    } else {
        // A folder is checked from its root down, so naming a subfolder of the assets checks them
        // all.
        if (!fs::exists(root / "build.json")) errors.add((root / "build.json").string() + ": file not found");
        for (const auto& e : fs::recursive_directory_iterator(root)) {
            if (e.is_regular_file() && e.path().extension() == ".json") {
                files.push_back(fs::relative(e.path(), root).generic_string());
            }
        }
        // Directory iteration has no set order; sorting makes the report the same on each run.
        std::sort(files.begin(), files.end());
        if (fs::exists(root / "build.json")) {
            platform::TypeRegistry none;
            platform::World world(types);
            try {
                platform::SceneManager scenes(world, assets);
                for (const auto& entry : scenes.build_list()) {
                    if (!fs::exists(root / entry.path)) errors.add("build.json: scene \"" + entry.path + "\" not found");
                }
            } catch (const platform::BadInput& e) {
                // A build list that cannot be read becomes one more message, and the remaining
                // files are still checked.
                errors.add(e.what());
            }
        }
    }
    for (const std::string& f : files) check_file(assets, f, errors);
    std::vector<std::string> out = errors.messages();
    // Only equal messages next to each other are merged, which keeps the order of the report.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}
