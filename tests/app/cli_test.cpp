// The `sealcast` command on bad input that used to crash or hang it: every case ends soon with exit
// code 2 and a message naming what is wrong.

#include "common/test_world.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

const fs::path k_assets = SEALCAST_ASSETS_DIR;

// `code` stays -1 when the shell that runs the command did not exit normally, so no expected exit
// code can match it by accident.
struct Result {
    int code = -1;
    std::string err;
};

std::string read_file(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the built command with a time limit (a hang shows as exit code 124).
Result sealcast(const std::string& args, const TempDir& dir) {
    const fs::path err = dir.path() / "stderr.txt";
    // `args` goes through the shell unquoted: spaces split it into options, so paths put into it
    // must hold no spaces or shell characters. Standard output is dropped, which leaves the error
    // text as the only output a test can check.
    const std::string cmd = "timeout 120 " + std::string(SEALCAST_BINARY) + " " + args + " > /dev/null 2> " + err.string();
    const int status = std::system(cmd.c_str());
    // `std::system` returns a wait status, not an exit code. The shell passes on the code of
    // `timeout`, which is the command's own unless the limit ran out.
    return Result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(err)};
}

// Replaces a file that already exists. The temporary stream closes at the end of its statement, so
// a command started afterwards reads the whole text.
void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// A copy of the shipped assets whose build list ends after `last_level`.
fs::path assets_copy(const TempDir& dir, int last_level) {
    const fs::path root = dir.path() / "assets";
    fs::copy(k_assets, root, fs::copy_options::recursive);
    // With `last_level` 2 the list is boot.json, 1.json, 2.json. Boot comes first and has index 0,
    // so level n has build index n. Only the list is cut; scene files of later levels stay in the
    // copy.
    std::string list = R"({"scenes": ["scenes/boot.json")";
    for (int n = 1; n <= last_level; ++n) list += ", \"scenes/" + std::to_string(n) + ".json\"";
    write(root / "build.json", list + "]}");
    return root;
}

class BadSeconds : public ::testing::TestWithParam<const char*> {};

TEST_P(BadSeconds, AreRefusedBeforeTheRun) {
    TempDir dir;
    const Result r = sealcast("--headless --save-dir " + (dir.path() / "save").string() + " --seconds " + GetParam(), dir);
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find("--seconds: expected a finite number of seconds"), std::string::npos) << r.err;
    // The missing database shows that the option was refused before the run created its save.
    EXPECT_FALSE(fs::exists(dir.path() / "save" / "save.db"));
}

// "1e400" is well formed but beyond the range of a double, and "-1" is finite but negative. Both
// must get the same message as text that is no number.
INSTANTIATE_TEST_SUITE_P(Cli, BadSeconds, ::testing::Values("nan", "-nan", "inf", "1e400", "-1", "soon"));

TEST(Cli, AnEndlessInputScriptIsBadInput) {
    TempDir dir;
    // /dev/zero never reports an end of file, so only a limit on the bytes read can end this.
    // Without one the run would last until `timeout` stops it with 124.
    const Result r = sealcast("--headless --save-dir " + dir.path().string() + " --input /dev/zero", dir);
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find("/dev/zero: an input script has at most 16 MiB"), std::string::npos) << r.err;
}

TEST(Cli, NextWithNoNextSceneInTheBuildListEndsTheRunAsBadInput) {
    TempDir dir;
    const fs::path assets = assets_copy(dir, 1);
    // Earth spikes (a stroke right, then left) win level 1; Next then asks for level 2, which is not there.
    const fs::path script = dir.path() / "play.txt";
    // Each line is a time in seconds followed by an input. The click on Next comes more than four
    // seconds after the last stroke, and the 60 seconds below are only an upper bound.
    write(script, "1.0 click Play\n"
                  "1.2 stick 1 0\n1.2 press\n1.35 release\n1.35 stick 0 0\n"
                  "1.5 stick -1 0\n1.5 press\n1.65 release\n1.65 stick 0 0\n"
                  "6.0 click Next\n");
    const Result r = sealcast("--headless --assets " + assets.string() + " --save-dir " + (dir.path() / "save").string() +
                                  " --input " + script.string() + " --seconds 60",
                              dir);
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find("build.json: no scene named \"2\" in the build list"), std::string::npos) << r.err;
}

TEST(Cli, TheBootLoaderAskingForALevelBeyondTheBuildListEndsTheRunAsBadInput) {
    TempDir dir;
    const fs::path assets = assets_copy(dir, 3);
    const std::string save = " --save-dir " + (dir.path() / "save").string();
    // The stored level has to be in the same save folder before the game starts. The list holds
    // indices 0 to 3, so a request for 5 falls outside it.
    ASSERT_EQ(sealcast("store set Level 5" + save, dir).code, 0);
    const Result r = sealcast("--headless --assets " + assets.string() + save + " --seconds 30", dir);
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find("build.json: no scene with build index 5"), std::string::npos) << r.err;
}

TEST(Cli, ALevelSceneNestedTooDeepIsBadInputInTheGameAndInValidate) {
    TempDir dir;
    const fs::path assets = assets_copy(dir, 20);
    // Each round opens a children array and an object in it, and the second loop closes them from
    // the inside out. One round would give {"name": "d", "children": [{"name": "d"}]}, whose last
    // brace comes from the `write` call. Every round adds two levels, so 100000 rounds go far
    // beyond the limit of 200.
    std::string deep = R"({"name": "d")";
    for (int i = 0; i < 100000; ++i) deep += R"(, "children": [{"name": "d")";
    for (int i = 0; i < 100000; ++i) deep += "}]";
    write(assets / "scenes/1.json", R"({"objects": [)" + deep + "}]}");
    const std::string message = "scenes/1.json: arrays and objects nested deeper than 200 levels";

    const Result game = sealcast("--headless --assets " + assets.string() + " --save-dir " + (dir.path() / "save").string() +
                                     " --seconds 5",
                                 dir);
    EXPECT_EQ(game.code, 2) << game.err;
    EXPECT_NE(game.err.find(message), std::string::npos) << game.err;

    const Result check = sealcast("validate " + assets.string(), dir);
    EXPECT_EQ(check.code, 2) << check.err;
    EXPECT_NE(check.err.find(message), std::string::npos) << check.err;
}

TEST(Cli, AMaterialThatIsAFifoIsBadInputWithoutBlocking) {
    TempDir dir;
    const fs::path assets = assets_copy(dir, 20);
    // `mkfifo` fails on a path that exists, so the shipped file has to go first. A plain open for
    // reading would then wait for a writer that never comes, and the run would end with 124.
    fs::remove(assets / "materials/level/skin.json");
    ASSERT_EQ(::mkfifo((assets / "materials/level/skin.json").c_str(), 0600), 0);
    const Result game = sealcast("--headless --assets " + assets.string() + " --save-dir " + (dir.path() / "save").string() +
                                     " --seconds 5",
                                 dir);
    EXPECT_EQ(game.code, 2) << game.err;
    EXPECT_NE(game.err.find("materials/level/skin.json: is a FIFO, not a regular file"), std::string::npos) << game.err;

    const Result check = sealcast("validate " + assets.string(), dir);
    EXPECT_EQ(check.code, 2) << check.err;
    EXPECT_NE(check.err.find("materials/level/skin.json: is a FIFO, not a regular file"), std::string::npos) << check.err;
}

TEST(Cli, AFloatBeyondRangeInAShippedTemplateIsBadInputNamingItsPath) {
    TempDir dir;
    const fs::path assets = assets_copy(dir, 20);
    // The enemy template's speed becomes 1e39: infinite as a float.
    std::string enemy = read_file(assets / "templates/enemy.json");
    const std::string from = "\"Speed\": 1.5";
    const size_t at = enemy.find(from);
    // The search needs the exact spelling of the template. If that changes, the test stops here,
    // because `replace` at npos would throw.
    ASSERT_NE(at, std::string::npos);
    enemy.replace(at, from.size(), "\"Speed\": 1e39");
    write(assets / "templates/enemy.json", enemy);
    const Result check = sealcast("validate " + assets.string(), dir);
    EXPECT_EQ(check.code, 2) << check.err;
    // The path is checked in two pieces, its start and its end, so the test does not depend on
    // where in the object the component sits.
    EXPECT_NE(check.err.find("templates/enemy.json: /object/"), std::string::npos) << check.err;
    EXPECT_NE(check.err.find("/Speed: number beyond the float range"), std::string::npos) << check.err;
}

}  // namespace
