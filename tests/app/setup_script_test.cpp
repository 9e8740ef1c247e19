// The setup script: one line per step on the terminal, the package manager's output in the log file it
// names. A copy of the script runs against stand-in dpkg-query, apt-get and id commands.

#include "common/test_world.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using testing_support::TempDir;

namespace {

namespace fs = std::filesystem;

const fs::path k_setup = fs::path(SEALCAST_ASSETS_DIR).parent_path() / "scripts" / "setup";

std::string read_text(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

void write_tool(const fs::path& file, const std::string& body) {
    std::ofstream(file) << "#!/usr/bin/env bash\n" << body;
    fs::permissions(file, fs::perms::owner_all);
}

// A checkout holding only the setup script, and a bin folder of stand-ins put first on PATH:
// dpkg-query reports the packages in MISSING as not installed, apt-get talks a lot and fails the
// subcommand named in APT_FAIL, id says root. The rest of PATH stays, for the tools found by name.
struct SetupRun {
    TempDir dir;
    fs::path checkout = dir.path() / "checkout";
    fs::path bin = dir.path() / "bin";
    fs::path log = checkout / "build" / "setup.log";
    std::string terminal;  // what the script printed, both streams
    int code = -1;

    SetupRun() {
        fs::create_directories(checkout / "scripts");
        fs::create_directories(bin);
        fs::copy_file(k_setup, checkout / "scripts" / "setup");
        write_tool(bin / "dpkg-query",
                   "pkg=${@: -1}\n"
                   "for m in $MISSING; do [[ $m == \"$pkg\" ]] && exit 1; done\n"
                   "printf 'install ok installed'\n");
        write_tool(bin / "apt-get",
                   "echo \"$*\" >>\"$CALLS\"\n"
                   "for i in 1 2 3 4 5 6; do echo \"Reading package line $i for $1\"; done\n"
                   "echo \"apt progress on stderr\" >&2\n"
                   "if [[ $1 == \"$APT_FAIL\" ]]; then echo \"E: Unable to do $1\" >&2; exit 100; fi\n");
        write_tool(bin / "id", "echo 0\n");
    }

    void run(const std::string& missing, const std::string& apt_fail = "") {
        const fs::path out = dir.path() / "terminal.txt";
        const std::string cmd = "env MISSING='" + missing + "' APT_FAIL='" + apt_fail + "' CALLS='" +
                                (dir.path() / "calls.txt").string() + "' PATH='" + bin.string() +
                                ":'\"$PATH\" bash '" + (checkout / "scripts" / "setup").string() + "' > '" +
                                out.string() + "' 2>&1";
        const int status = std::system(cmd.c_str());
        code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        terminal = read_text(out);
    }

    std::vector<std::string> apt_calls() const { return lines_of(read_text(dir.path() / "calls.txt")); }
};

TEST(SetupScript, SilentAndTouchesNothingWhenEveryPackageIsThere) {
    SetupRun s;
    s.run("");
    EXPECT_EQ(s.code, 0);
    EXPECT_EQ(s.terminal, "");
    EXPECT_TRUE(s.apt_calls().empty());
    EXPECT_FALSE(fs::exists(s.log));
}

TEST(SetupScript, InstallPrintsOneLinePerStepAndKeepsThePackageManagerOutputInTheLog) {
    SetupRun s;
    s.run("libglm-dev xvfb");
    ASSERT_EQ(s.code, 0) << s.terminal;
    const std::vector<std::string> expected = {
        "setup: missing 2 packages: libglm-dev xvfb (package manager output: " + s.log.string() + ")",
        "setup: updating the package lists",
        "setup: installing the packages",
        "setup: done",
    };
    EXPECT_EQ(lines_of(s.terminal), expected);

    const std::vector<std::string> calls = {"update", "install -y --no-install-recommends libglm-dev xvfb"};
    EXPECT_EQ(s.apt_calls(), calls);
    const std::string log = read_text(s.log);
    EXPECT_NE(log.find("Reading package line 6 for update"), std::string::npos) << log;
    EXPECT_NE(log.find("Reading package line 6 for install"), std::string::npos) << log;
    EXPECT_NE(log.find("apt progress on stderr"), std::string::npos) << log;
}

struct FailCase {
    const char* failing;      // the apt-get subcommand that fails
    const char* step;         // the step the error line names
    size_t calls;             // apt-get calls made before the script stops
};

void PrintTo(const FailCase& c, std::ostream* os) { *os << "apt-get " << c.failing << " fails"; }

class SetupScriptFailure : public testing::TestWithParam<FailCase> {};

TEST_P(SetupScriptFailure, StopsWithAnErrorNamingTheLogThatHoldsThePackageManagerMessage) {
    const FailCase c = GetParam();
    SetupRun s;
    s.run("cmake", c.failing);
    EXPECT_NE(s.code, 0);
    const auto lines = lines_of(s.terminal);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), std::string("setup: failed (") + c.step +
                                ", exit code 100); the package manager's output is in " + s.log.string());
    EXPECT_EQ(s.terminal.find("E: Unable"), std::string::npos) << s.terminal;
    EXPECT_EQ(s.terminal.find("Reading package"), std::string::npos) << s.terminal;
    EXPECT_NE(read_text(s.log).find(std::string("E: Unable to do ") + c.failing), std::string::npos);
    EXPECT_EQ(s.apt_calls().size(), c.calls);
}

INSTANTIATE_TEST_SUITE_P(Steps, SetupScriptFailure,
                         testing::Values(FailCase{"update", "updating the package lists", 1},
                                         FailCase{"install", "installing the packages", 2}));

}  // namespace
