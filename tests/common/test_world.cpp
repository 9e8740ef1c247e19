/*
 * Supplies throwaway folders, a world wired to its own trace and log, and small file and text
 * readers. The world's services hold plain pointers to that trace and log, so TestWorld declares
 * both ahead of the world and they are destroyed after it. Engines made from engine_options() get
 * the same kept trace and silent log.
 */
#include "common/test_world.h"

#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

namespace testing_support {

TempDir::TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("sealcast-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    // The error code overload keeps a failed removal from throwing out of the destructor, which
    // would end the process.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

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

std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A final newline adds no empty line: "a\n\nb\n" gives "a", "" and "b".
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace testing_support
