#pragma once
// A world with the services tests need, and a temporary folder that is removed afterwards.

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/trace.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

// A fresh folder under the system temp folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A bare world with a kept trace and a silent log; frames of 1/60 s by default.
struct TestWorld {
    platform::TypeRegistry types;
    platform::Trace trace;
    platform::Log log;
    std::unique_ptr<platform::World> world;

    TestWorld();
    // Runs n frames of dt seconds.
    void frames(int n, double dt = 1.0 / 60.0);
};

// Options for an Engine on a fixture assets folder (tests/fixtures/NAME) and a temp save folder.
platform::EngineOptions engine_options(const std::string& fixture, const std::filesystem::path& save_dir);

// Path of a fixture folder.
std::filesystem::path fixture_path(const std::string& name);

// The whole file as bytes; empty when it cannot be read.
std::string read_text(const std::filesystem::path& file);
// The lines of a text, without their newlines.
std::vector<std::string> lines_of(const std::string& text);

}  // namespace testing_support
