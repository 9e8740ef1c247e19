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

// The assets folder that holds `path`: the nearest folder upward with a build.json; empty when none.
fs::path find_root(const fs::path& path) {
    std::error_code ec;
    fs::path p = fs::absolute(path, ec).lexically_normal();
    if (!fs::is_directory(p, ec)) p = p.parent_path();
    for (fs::path at = p; !at.empty(); at = at.parent_path()) {
        if (fs::exists(at / "build.json", ec)) return at;
        if (at == at.root_path()) break;
    }
    return {};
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

// The .json files under the assets folder, relative to it. Links to folders are not followed (no loops,
// no walking out of the folder); a .json entry that is not a regular file is an error.
std::vector<std::string> json_files(const fs::path& root, platform::LoadErrors& errors) {
    std::vector<std::string> files;
    std::vector<fs::path> folders = {root};  // to walk; a stack, so that no depth of folders recurses
    while (!folders.empty()) {
        const fs::path folder = folders.back();
        folders.pop_back();
        std::error_code ec;
        for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::directory_iterator(); it.increment(ec)) {
            const fs::path& p = it->path();
            const std::string rel = p.lexically_relative(root).generic_string();
            std::error_code type_ec;
            const fs::file_status own = fs::symlink_status(p, type_ec);
            if (fs::is_directory(own)) {
                folders.push_back(p);
                continue;
            }
            if (p.extension() != ".json") continue;
            if (fs::is_symlink(own) && fs::is_directory(fs::status(p, type_ec))) continue;
            if (platform::is_regular_file(p, rel, errors)) files.push_back(rel);
        }
        if (ec) errors.add((folder == root ? folder.string() : folder.lexically_relative(root).generic_string()) +
                           ": cannot list the folder: " + ec.message());
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

std::vector<std::string> validate_assets(const platform::TypeRegistry& types, const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (!fs::exists(status)) {
        return {path.string() + (ec && ec != std::errc::no_such_file_or_directory ? ": " + ec.message() : ": no such file or folder")};
    }
    platform::LoadErrors errors;
    const bool folder = fs::is_directory(status);
    if (!folder && !platform::is_regular_file(path, path.string(), errors)) return errors.messages();
    fs::path root = find_root(path);
    if (root.empty() && folder) {
        // Without a build list there is no assets folder to check, and walking the folder (which may be
        // the root of the file system) would check files that are not assets.
        return {path.string() + ": not an assets folder (no build.json in it or in a folder above it)"};
    }
    // A single file outside any assets folder is checked with its own folder as the root.
    if (root.empty()) root = fs::absolute(path).parent_path();
    platform::Assets assets(root, types);
    platform::register_asset_kinds(assets);
    std::vector<std::string> files;
    if (!folder) {
        files.push_back(fs::relative(fs::absolute(path), root).generic_string());
    } else {
        files = json_files(root, errors);
        platform::World world(types);
        try {
            platform::SceneManager scenes(world, assets);
            for (const auto& entry : scenes.build_list()) {
                if (!fs::exists(root / entry.path, ec)) errors.add("build.json: scene \"" + entry.path + "\" not found");
            }
        } catch (const platform::BadInput& e) {
            errors.add(e.what());
        }
    }
    for (const std::string& f : files) check_file(assets, f, errors);
    std::vector<std::string> out = errors.messages();
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}
