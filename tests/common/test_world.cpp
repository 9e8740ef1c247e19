/*
 * Gives tests a private temporary folder, a bare world whose trace is kept for reading afterwards,
 * and options that start an engine on a fixture folder with a quiet log.
 */
#include "common/test_world.h"

#include <random>

namespace testing_support {

TempDir::TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("sealcast-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

// The world gets pointers to this object's own trace and log. It is declared after them, so it is
// destroyed first.
TestWorld::TestWorld() : world(std::make_unique<platform::World>(types)) {
    trace.set_keep(true);
    log.set_echo(false);
    world->services().trace = &trace;
    world->services().log = &log;
}

void TestWorld::frames(int n, double dt) {
    for (int i = 0; i < n; ++i) world->frame(dt);
}

std::filesystem::path fixture_path(const std::string& name) { return std::filesystem::path(SEALCAST_TEST_FIXTURES) / name; }

platform::EngineOptions engine_options(const std::string& fixture, const std::filesystem::path& save_dir) {
    platform::EngineOptions o;
    o.assets_dir = fixture_path(fixture);
    o.save_dir = save_dir;
    o.echo_log = false;
    o.keep_trace = true;
    return o;
}

}  // namespace testing_support
