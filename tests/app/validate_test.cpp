// `sealcast validate`: hostile files in an assets folder (deep nesting, numbers beyond range, FIFOs and
// links where files belong) are reported by name; a folder that is no assets folder is not walked.

#include "common/test_world.h"

#include "app/register.h"
#include "app/validate.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

// Missing parent folders are made first, so a case can write materials/m.json although
// write_assets makes only scenes/. A file already there is replaced, which is how some cases swap
// the valid scenes/a.json for a hostile one.
void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // validation reads it.
    std::ofstream(file) << text;
}

// A small valid assets folder: a build list with one empty scene.
void write_assets(const fs::path& root) {
    write(root / "build.json", R"({"scenes": ["scenes/a.json"]})");
    write(root / "scenes/a.json", R"({"objects": []})");
}

// Returns one string per problem, and an empty list when there is nothing to report. Each call
// fills a registry of its own, so tests share no state; the scenes name component types such as
// Rotate and Renderer, so the types are registered before validation.
std::vector<std::string> validate(const fs::path& path) {
    platform::TypeRegistry types;
    register_all_types(types);
    return validate_assets(types, path);
}

// The newline after each error keeps a searched message from matching across two errors, and makes
// the result readable as failure output.
std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

// One row of the table. `name` becomes part of the test's name, so it must be unique and hold only
// letters, digits and underscores; `message` is a substring expected in the joined errors, not the
// whole report.
struct HostileCase {
    const char* name;
    std::function<void(const fs::path& root)> write_files;
    const char* message;
};

class ValidateHostile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(ValidateHostile, ReportsTheFileAndWhatIsWrong) {
    const HostileCase& k = GetParam();
    TempDir dir;
    write_assets(dir.path());
    // Runs after write_assets, so a case adds to a valid folder or overwrites part of it, and the
    // hostile file is the only thing wrong.
    k.write_files(dir.path());
    const auto errors = validate(dir.path());
    EXPECT_NE(joined(errors).find(k.message), std::string::npos) << joined(errors);
}

// nested_arrays(3) gives "[[[]]]": balanced, so depth is the only thing wrong with it.
std::string nested_arrays(int n) { return std::string(static_cast<size_t>(n), '[') + std::string(static_cast<size_t>(n), ']'); }

// 1e39 fits a double but exceeds the largest float (about 3.4e38), so it parses and then fails the
// range check; 1e400 exceeds a double too, so it fails in parsing, with a different message.
INSTANTIATE_TEST_SUITE_P(
    Files, ValidateHostile,
    ::testing::Values(
        HostileCase{"scene_children_100000_deep",
                    [](const fs::path& root) {
                        // The object stays open here, and each pass opens an array and an object
                        // inside the last one. With one pass the finished text is {"objects":
                        // [{"name": "d", "children": [{"name": "d"}]}]}; the final brace of the
                        // outermost object comes from the write below.
                        std::string s = R"({"name": "d")";
                        for (int i = 0; i < 100000; ++i) s += R"(, "children": [{"name": "d")";
                        for (int i = 0; i < 100000; ++i) s += "}]";
                        // The build list does not name this scene, yet an error is expected: files
                        // in scenes/ are checked whether listed or not.
                        write(root / "scenes/deep.json", R"({"objects": [)" + s + "}]}");
                    },
                    "scenes/deep.json: arrays and objects nested deeper than 200 levels"},
        HostileCase{"template_arrays_100000_deep",
                    [](const fs::path& root) {
                        write(root / "templates/t.json", R"({"object": {"comment": )" + nested_arrays(100000) + "}}");
                    },
                    "templates/t.json: arrays and objects nested deeper than 200 levels"},
        HostileCase{"animator_arrays_100000_deep",
                    [](const fs::path& root) { write(root / "animators/a.json", nested_arrays(100000)); },
                    "animators/a.json: arrays and objects nested deeper than 200 levels"},
        HostileCase{"material_colour_beyond_a_float",
                    [](const fs::path& root) { write(root / "materials/m.json", R"({"color": [1, 1e39, 0]})"); },
                    "materials/m.json: /color/1: number beyond the float range"},
        HostileCase{"material_float_beyond_a_double",
                    [](const fs::path& root) { write(root / "materials/m.json", R"({"floats": {"_Outline": 1e400}})"); },
                    "materials/m.json: /floats/_Outline: number overflow parsing '1e400'"},
        HostileCase{"material_float_beyond_a_float",
                    [](const fs::path& root) { write(root / "materials/m.json", R"({"floats": {"_Outline": -1e39}})"); },
                    "materials/m.json: /floats/_Outline: number beyond the float range"},
        HostileCase{"shader_default_beyond_a_float",
                    [](const fs::path& root) {
                        write(root / "shaders/s.json", R"({"properties": {"_X": {"type": "float", "default": 1e39}}})");
                    },
                    "shaders/s.json: /properties/_X/default: number beyond the float range"},
        HostileCase{"animator_default_beyond_a_float",
                    [](const fs::path& root) {
                        write(root / "animators/a.json",
                              R"({"parameters": [{"name": "speed", "type": "float", "default": 1e39}], "layers": []})");
                    },
                    "animators/a.json: /parameters/0/default: number beyond the float range"},
        HostileCase{"scene_field_beyond_a_float",
                    [](const fs::path& root) {
                        // The expected path counts from zero: RotVector3/1 is the second number,
                        // the 1e39.
                        write(root / "scenes/a.json", R"({"objects": [{"components": [{"type": "Rotate", "RotVector3": [0, 1e39, 0]}]}]})");
                    },
                    "scenes/a.json: /objects/0/components/0/RotVector3/1: number beyond the float range"},
        HostileCase{"material_naming_a_folder",
                    [](const fs::path& root) {
                        fs::create_directories(root / "materials/dir.json");
                        write(root / "scenes/a.json", R"({"objects": [{"components": [{"type": "Renderer", "material": "materials/dir.json"}]}]})");
                    },
                    "scenes/a.json: /objects/0/components/0/material: materials/dir.json: is a folder, not a file"},
        HostileCase{"sound_naming_a_fifo",
                    [](const fs::path& root) {
                        fs::create_directories(root / "sounds");
                        // Opening a FIFO to read normally blocks until a writer comes, and none
                        // does here, so the file's kind must be checked before it is opened. A
                        // failed ASSERT_EQ leaves only this lambda; the test body goes on, already
                        // marked as failed.
                        ASSERT_EQ(::mkfifo((root / "sounds/pipe.wav").c_str(), 0600), 0);
                        write(root / "scenes/a.json", R"({"objects": [{"components": [{"type": "AudioSource", "clip": "sounds/pipe.wav"}]}]})");
                    },
                    "scenes/a.json: /objects/0/components/0/clip: sounds/pipe.wav: is a FIFO, not a regular file"},
        HostileCase{"fifo_among_the_scenes",
                    [](const fs::path& root) { ASSERT_EQ(::mkfifo((root / "scenes/pipe.json").c_str(), 0600), 0); },
                    "scenes/pipe.json: is a FIFO, not a regular file"},
        HostileCase{"file_link_to_itself",
                    [](const fs::path& root) { fs::create_symlink("loop.json", root / "scenes/loop.json"); },
                    "scenes/loop.json: cannot read the file: Too many levels of symbolic links"}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

TEST(Validate, FolderLinksAreNotFollowedSoALoopEnds) {
    TempDir dir;
    write_assets(dir.path());
    // A link's target is relative to the folder holding the link: "up" leads back to the assets
    // root and "here" to scenes/ itself, so a walk that followed them would meet the same files
    // again and again.
    fs::create_symlink("..", dir.path() / "scenes/up");
    fs::create_symlink(".", dir.path() / "scenes/here");
    const auto errors = validate(dir.path());
    EXPECT_TRUE(errors.empty()) << joined(errors);
}

TEST(Validate, AFolderThatIsNoAssetsFolderIsRefusedWithoutWalkingIt) {
    // The root of the file system holds no build list: it is refused at once, not walked.
    const auto start = std::chrono::steady_clock::now();
    // Needs a machine with no /build.json; "/" has no folder above it to search.
    const auto errors = validate("/");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // Stops the test unless there is exactly one error, so that errors[0] below exists.
    ASSERT_EQ(errors.size(), 1u) << joined(errors);
    EXPECT_EQ(errors[0], "/: not an assets folder (no build.json in it or in a folder above it)");
}

TEST(Validate, APathThatIsNeitherFileNorFolderIsRefused) {
    TempDir dir;
    write_assets(dir.path());
    // The FIFO lies beside a valid build.json, so a missing build list cannot be the reason for
    // the refusal.
    ASSERT_EQ(::mkfifo((dir.path() / "pipe.json").c_str(), 0600), 0);
    const auto errors = validate(dir.path() / "pipe.json");
    ASSERT_EQ(errors.size(), 1u) << joined(errors);
    EXPECT_NE(errors[0].find("pipe.json: is a FIFO, not a regular file"), std::string::npos) << errors[0];
}

}  // namespace
