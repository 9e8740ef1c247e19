// The save folder through the real `sealcast` command: runs killed at every point between two writes,
// two runs on one folder, integer limits, damaged saves and the options that name files.

#include "common/engine_run.h"
#include "common/test_world.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using testing_support::enemies_in_level;
using testing_support::lines_of;
using testing_support::read_text;
using testing_support::TempDir;

namespace {

namespace fs = std::filesystem;

// Lists direct entries only, without their folders. A set makes comparisons independent of the
// order in which the directory is read.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

struct Result {
    int code = -1;       // exit code, or -1 when killed
    int signal = 0;      // the signal that ended it, if any
    std::string out;
    std::string err;
};

// A `sealcast` child with its output in files of `dir`; `env` adds environment variables.
class Child {
public:
    // Starts the process at once. `out_` is declared before `err_` and so is initialised first: it
    // raises the counter and `err_` reuses the number, giving stdout_1 and stderr_1 for the first
    // child. Swapping the two members would break the pairing.
    Child(const std::vector<std::string>& args, const fs::path& dir, const std::map<std::string, std::string>& env = {})
        : out_(dir / ("stdout_" + std::to_string(++count_))), err_(dir / ("stderr_" + std::to_string(count_))) {
        pid_ = fork();
        if (pid_ == 0) {
            // This runs after the fork, so the variables reach only this child and not the test
            // process or later children.
            for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
            const int out = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(err, 2);
            std::vector<char*> argv;
            std::string binary = SEALCAST_BINARY;
            argv.push_back(binary.data());
            // `execv` wants pointers to writable characters, so the arguments are copied. The
            // pointers stay valid because `copy` is complete before the first one is taken.
            std::vector<std::string> copy = args;
            for (auto& a : copy) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(binary.c_str(), argv.data());
            // Reached only when `execv` fails. `_exit` skips the exit handlers and stream buffers
            // inherited from the test process, which would otherwise run or be written a second
            // time.
            _exit(127);
        }
    }
    // Blocks until the child ends and only then reads its files, so the output is complete. It
    // also reaps the process, so call it once for each child.
    Result wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        Result r;
        if (WIFEXITED(status)) r.code = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
        r.out = read_text(out_);
        r.err = read_text(err_);
        return r;
    }
    // SIGKILL cannot be caught, so the run gets no chance to clean up. `wait` is still needed
    // afterwards to reap it and see the signal.
    void kill_now() { ::kill(pid_, SIGKILL); }
    pid_t pid() const { return pid_; }

private:
    // Shared by all children of the test process, so several runs with the same `dir` never write
    // to the same output file.
    static inline int count_ = 0;
    fs::path out_;
    fs::path err_;
    pid_t pid_ = -1;
};

Result sealcast(const std::vector<std::string>& args, const fs::path& dir,
                const std::map<std::string, std::string>& env = {}) {
    return Child(args, dir, env).wait();
}

// Level 1 won with earth spikes (right, then left), Next, level 2 started: a Play, a win, a Play.
const char* k_win_script =
    "1.0 click Play\n"
    "1.2 stick 1 0\n1.2 press\n1.35 release\n1.35 stick 0 0\n"
    "1.5 stick -1 0\n1.5 press\n1.65 release\n1.65 stick 0 0\n"
    "6.0 click Next\n7.0 click Play\n";

// A save folder with the script files a test plays.
struct Save {
    // Has to stay the first member: the paths below are built from it. `dir` is only named here,
    // not created, so a test begins without a save folder unless it makes one.
    TempDir tmp;
    fs::path dir = tmp.path() / "save";
    fs::path win_script = tmp.path() / "win.txt";
    fs::path play_script = tmp.path() / "play.txt";

    Save() {
        std::ofstream(win_script) << k_win_script;
        std::ofstream(play_script) << "1.0 click Play\n";
    }
    std::vector<std::string> run_args(const fs::path& script, const std::string& seconds) const {
        return {"--headless", "--save-dir", dir.string(), "--input", script.string(), "--seconds", seconds};
    }
    // Reads the values through a separate command, so no other run may hold the folder at that
    // moment; the command would be refused and the expectation on its exit code would fail.
    std::map<std::string, int64_t> store() const {
        const Result r = sealcast({"store", "--save-dir", dir.string()}, tmp.path());
        EXPECT_EQ(r.code, 0) << r.err;
        std::map<std::string, int64_t> values;
        for (const auto& line : lines_of(r.out)) {
            const auto eq = line.find('=');
            // A line such as "Gold=5" becomes the key "Gold" with the number 5.
            values[line.substr(0, eq)] = std::stoll(line.substr(eq + 1));
        }
        return values;
    }
    std::vector<std::string> listed_events() const {
        const Result r = sealcast({"events", "--save-dir", dir.string()}, tmp.path());
        EXPECT_EQ(r.code, 0) << r.err;
        return lines_of(r.out);
    }
    // Reads the file directly, while `listed_events` asks the command. Having both lets a test
    // compare the two.
    std::vector<std::string> file_events() const { return lines_of(read_text(dir / "events.jsonl")); }
};

// What a save folder must hold whatever happened to the runs on it: each event in the events file once
// and as listed, one "level_start" per counted start, and the gold and level of the wins it reports.
void expect_consistent(const Save& save) {
    const auto events = save.file_events();
    EXPECT_EQ(events, save.listed_events());
    const auto values = save.store();
    // A key that was never stored counts as 0, which suits a run killed before its first write.
    const auto value = [&](const char* key) { return values.count(key) ? values.at(key) : 0; };
    int starts = 0;
    int64_t gold = 0;
    int wins = 0;
    for (const auto& line : events) {
        const auto event = nlohmann::json::parse(line);
        if (event["event"] == "level_start") {
            ++starts;
            // The counter is raised first, so the nth start must carry the number n. After 1 and
            // 2, a 4 means a lost event and another 2 a repeated one.
            EXPECT_EQ(event["params"]["level_count"], starts) << "an event went missing or came twice: " << line;
        }
        if (event["event"] == "level_finish" && event["params"]["result"] == "win") {
            ++wins;
            // A win pays 10 gold for each enemy of the level it names: a level with 3 enemies adds
            // 30.
            gold += 10 * enemies_in_level(std::stoi(event["params"]["level_name"].get<std::string>()));
        }
    }
    EXPECT_EQ(value("levelCount"), starts);
    EXPECT_EQ(value("Gold"), gold);
    // The level starts at 1 and each win adds one, so two wins give 3. This holds for saves that
    // began empty, not for ones with values set by hand.
    EXPECT_EQ(value("Level"), 1 + wins);
}

// ------------------------------------------------------------------------------------ crash windows

struct CrashCase {
    // Passed unchanged as SEALCAST_CRASH_AT, and also the source of the test's name.
    const char* point;
};

// GoogleTest finds this by argument-dependent lookup and prints the point's name instead of the
// raw bytes of the struct.
void PrintTo(const CrashCase& c, std::ostream* out) { *out << c.point; }

class CrashWindow : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashWindow, RunKilledThereLosesNothingCommittedAndDeliversEveryEventOnce) {
    Save save;
    const Result crashed = sealcast(save.run_args(save.win_script, "9"), save.tmp.path(),
                                    {{"SEALCAST_CRASH_AT", GetParam().point}});
    // The signal proves that the run got to the point. A run that never reached it would end
    // normally, and the checks below would then say nothing about a crash.
    ASSERT_EQ(crashed.signal, SIGKILL) << "the run did not reach " << GetParam().point << ": " << crashed.err;

    // The next run finishes what the killed one left: its Play delivers every queued event.
    const Result next = sealcast(save.run_args(save.play_script, "2"), save.tmp.path());
    ASSERT_EQ(next.code, 0) << next.err;
    expect_consistent(save);
    const auto values = save.store();
    // The second run's Play counts a start even if the first was killed before it stored one.
    EXPECT_GE(values.at("levelCount"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    SaveFolder, CrashWindow,
    ::testing::Values(CrashCase{"store.set:Level@2"}, CrashCase{"store.set:levelCount"}, CrashCase{"store.set:levelCount@2"},
                      CrashCase{"store.set:Level@3"}, CrashCase{"store.set:Gold"}, CrashCase{"save.commit@2"},
                      CrashCase{"analytics.flush:recorded"}, CrashCase{"analytics.flush:half-written"},
                      CrashCase{"analytics.flush:written"}, CrashCase{"analytics.flush:recorded@2"},
                      CrashCase{"analytics.flush:half-written@2"}, CrashCase{"analytics.flush:written@2"},
                      CrashCase{"analytics.flush:written@3"}),
    [](const auto& info) {
        // GoogleTest allows only letters, digits and underscores in these names, and they must
        // differ within the suite. "store.set:Level@2" becomes "store_set_Level_2".
        std::string name;
        for (const char c : std::string(info.param.point)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// ------------------------------------------------------------------------------- two runs, one folder

TEST(SaveFolder, SecondRunOnAFolderInUseIsRefusedAtOnce) {
    Save save;
    const fs::path trace = save.tmp.path() / "trace.jsonl";
    // The duration only has to outlast the checks, as `kill_now` ends this run. The trace file is
    // how the test sees from outside how far it has come.
    Child first({"--headless", "--save-dir", save.dir.string(), "--seconds", "100000", "--trace", trace.string()},
                save.tmp.path());
    // The first run holds the folder once it has loaded a scene.
    for (int i = 0; i < 500 && read_text(trace).find("scene_load") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The loop above gives up after 500 polls of 10 ms, about five seconds. Without this check a
    // first run that failed to start would show up as second runs wrongly accepted.
    ASSERT_NE(read_text(trace).find("scene_load"), std::string::npos);

    const std::string message = "save folder '" + save.dir.string() + "' is in use by another sealcast run";
    const std::vector<std::vector<std::string>> second_runs = {
        save.run_args(save.play_script, "2"),
        {"store", "set", "Gold", "5", "--save-dir", save.dir.string()},
        {"store", "--save-dir", save.dir.string()},
        {"events", "--save-dir", save.dir.string()},
    };
    // Each is refused while the first run still holds the folder (one that waited for it would hang here).
    for (const auto& args : second_runs) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        const Result second = sealcast(args, save.tmp.path());
        EXPECT_EQ(second.code, 2);
        // Compares the whole error output, so any additional line fails the test too.
        EXPECT_EQ(second.err, "sealcast: " + message + "\n");
    }
    // The killed run cannot release the folder itself. The next run must succeed all the same, so
    // the hold has to end with the process that had it.
    first.kill_now();
    EXPECT_EQ(first.wait().signal, SIGKILL);
    const Result after = sealcast(save.run_args(save.play_script, "2"), save.tmp.path());
    EXPECT_EQ(after.code, 0) << after.err;
    expect_consistent(save);
}

TEST(SaveFolder, RunsStartedTogetherOnANewFolderEachRunWholeOrAreRefused) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Save save;
        std::vector<Child> runs;
        // Each child starts as it is constructed, so all four are under way before the first
        // `wait`. Growing the vector relocates `Child` objects, which is harmless because the
        // class has no destructor; one that killed or reaped the process would break this.
        for (int i = 0; i < 4; ++i) runs.emplace_back(save.run_args(save.play_script, "2"), save.tmp.path());
        int whole = 0;
        for (auto& run : runs) {
            const Result r = run.wait();
            if (r.code == 0) {
                ++whole;
                continue;
            }
            EXPECT_EQ(r.code, 2) << r.err;
            EXPECT_NE(r.err.find("is in use by another sealcast run"), std::string::npos) << r.err;
        }
        // More than one may finish whole, since a late starter can find the folder free again. All
        // four being refused would mean that they blocked each other.
        EXPECT_GE(whole, 1);
        expect_consistent(save);
    }
}

// ------------------------------------------------------------------------------------------- limits

TEST(SaveFolder, GoldAndLevelCountAtTheIntLimitStayThere) {
    Save save;
    // 2147483647 is the largest 32-bit signed int, so one more coin or one more start would
    // overflow it. Each value is stored by its own command, which must finish before the next can
    // use the folder.
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"FirstStart", "1"}, {"Level", "1"}, {"Gold", "2147483647"}, {"levelCount", "2147483647"}}) {
        ASSERT_EQ(sealcast({"store", "set", key, value, "--save-dir", save.dir.string()}, save.tmp.path()).code, 0);
    }
    const Result r = sealcast(save.run_args(save.win_script, "9"), save.tmp.path());
    ASSERT_EQ(r.code, 0) << r.err;
    const auto values = save.store();
    EXPECT_EQ(values.at("Gold"), 2147483647);
    EXPECT_EQ(values.at("levelCount"), 2147483647);
    // Shows that the win was really counted, so Gold stayed the same because of its limit and not
    // because nothing was earned.
    EXPECT_EQ(values.at("Level"), 2);
    // Every event has to carry the capped count, whatever its kind.
    for (const auto& line : save.file_events())
        EXPECT_EQ(nlohmann::json::parse(line)["params"]["level_count"], 2147483647) << line;
}

// ---------------------------------------------------------------------------------- damaged saves

TEST(SaveFolder, DamagedSaveIsRefusedByEveryCommandAndLeftAsItIs) {
    // The cases are one byte of text, one zero byte and the 16-byte string that opens an SQLite
    // database with nothing after it. The zero bytes are added explicitly because a string built
    // from a literal stops before its terminator.
    for (const std::string& bytes : {std::string("x"), std::string(1, '\0'), std::string("SQLite format 3") + '\0'}) {
        SCOPED_TRACE(::testing::PrintToString(bytes));
        Save save;
        // `Save` only names the folder, so it has to be created before the damaged file can be put
        // in it.
        fs::create_directories(save.dir);
        std::ofstream(save.dir / "save.db", std::ios::binary) << bytes;
        const std::vector<std::vector<std::string>> commands = {
            save.run_args(save.play_script, "2"),
            {"store", "--save-dir", save.dir.string()},
            {"store", "set", "Gold", "1", "--save-dir", save.dir.string()},
            {"events", "--save-dir", save.dir.string()},
        };
        for (const auto& args : commands) {
            const Result r = sealcast(args, save.tmp.path());
            EXPECT_EQ(r.code, 2) << args[0];
            EXPECT_NE(r.err.find((save.dir / "save.db").string()), std::string::npos) << r.err;
            // Checked after every command, so the first one to alter the file is the one reported.
            // The folder listing below also catches a journal, lock or events file left beside it.
            EXPECT_EQ(read_text(save.dir / "save.db"), bytes);
            EXPECT_EQ(names_in(save.dir), (std::set<std::string>{"save.db"}));
        }
    }
}

TEST(SaveFolder, DatabaseLockedByAnotherProgramIsOneMessageAndExitTwoInEveryJournalMode) {
    for (const char* mode : {"WAL", "DELETE"}) {
        SCOPED_TRACE(mode);
        Save save;
        // Creates the database and gives it a value that can be checked once the lock is gone.
        ASSERT_EQ(sealcast({"store", "set", "Gold", "5", "--save-dir", save.dir.string()}, save.tmp.path()).code, 0);
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open((save.dir / "save.db").c_str(), &other), SQLITE_OK);
        // The two modes block differently. In WAL mode an exclusive transaction stops other
        // writers but not readers; in DELETE mode it stops readers as well. The run may therefore
        // meet the lock at different steps, yet must report it in the same words.
        const std::string hold = std::string("PRAGMA journal_mode=") + mode + "; BEGIN EXCLUSIVE;";
        ASSERT_EQ(sqlite3_exec(other, hold.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        const Result r = sealcast(save.run_args(save.play_script, "2"), save.tmp.path());
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err, "sealcast: save database '" + (save.dir / "save.db").string() +
                             "' is locked by another program\n");
        // The lock has to be released before `store` below, which opens the same database from
        // another process.
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        EXPECT_EQ(save.store().at("Gold"), 5);
    }
}

// ---------------------------------------------------------------------------- options naming files

TEST(SaveFolder, ReadingCommandsOnAMistypedFolderCreateNothing) {
    TempDir tmp;
    // Several missing levels, so that the check on the topmost one also notices a command that
    // created only part of the path.
    const fs::path missing = tmp.path() / "no" / "such" / "save";
    for (const char* command : {"store", "events"}) {
        const Result r = sealcast({command, "--save-dir", missing.string()}, tmp.path());
        // A folder that is not there reads as an empty save: success with no output, not an error.
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists(tmp.path() / "no")) << command << " created the folder";
    }
}

TEST(SaveFolder, BadOptionsAreRefusedWithExitTwo) {
    Save save;
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // 18446744073709551616 is 2^64, one more than an unsigned 64-bit seed can hold, and "-1" would
    // wrap to a huge value if converted unchecked. /dev/full can be opened but every write to it
    // fails with a full-disk error, so this case tests failing writes and not a failing open.
    const Case cases[] = {
        {{"--headless", "--save-dir", "", "--seconds", "1"}, "--save-dir"},
        {{"store", "--save-dir", ""}, "--save-dir"},
        {{"--headless", "--save-dir", save.dir.string(), "--seconds", "1", "--seed", "-1"}, "--seed"},
        {{"--headless", "--save-dir", save.dir.string(), "--seconds", "1", "--seed", "18446744073709551616"},
         "--seed"},
        {{"--headless", "--save-dir", save.dir.string(), "--seconds", "1", "--trace", "/dev/full"}, "/dev/full"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Result r = sealcast(c.args, save.tmp.path());
        EXPECT_EQ(r.code, 2) << r.err;
        // Only the option or file name is looked for, so the rest of the wording may change
        // freely.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // The largest seed is a seed.
    EXPECT_EQ(sealcast({"--headless", "--save-dir", save.dir.string(), "--seconds", "0.1", "--seed",
                        "18446744073709551615"},
                       save.tmp.path())
                  .code,
              0);
}

}  // namespace
