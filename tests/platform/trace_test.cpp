/*
 * Checks the event trace, which writes one JSON object a line to a file, keeps records in memory,
 * or drops them when neither is switched on. A test sets the clock, records events with their
 * fields, and compares the text that comes out; the clock set last is stamped on each record that
 * follows. File tests read the lines back after a flush or after the trace is destroyed.
 */
#include "platform/trace.h"

#include "platform/error.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using nlohmann::ordered_json;
using platform::BadInput;
using platform::Trace;

class TraceFile : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs running at the same time apart. Tests within one
        // process share the name in turn, as TearDown removes the folder.
        dir_ = std::filesystem::temp_directory_path() / ("trace_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        path_ = dir_ / "run.jsonl";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::vector<std::string> read_lines() const
    {
        std::ifstream in(path_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    std::filesystem::path dir_;
    std::filesystem::path path_;
};

TEST_F(TraceFile, WritesOneObjectALineWithClockFirst)
{
    Trace trace;
    EXPECT_TRUE(trace.open(path_));
    EXPECT_TRUE(trace.enabled());
    // This is 0.05f widened to double. Times are rounded to six decimals, so it is written as
    // 0.05, and 4/60 below becomes 0.066667.
    trace.set_clock(3, 0.05000000074505806);
    trace.record(platform::k_trace_spawn, {{"name", "Enemy (1)"}, {"template", "Enemy"}});
    trace.set_clock(4, 1.0 / 60.0 * 4.0);
    trace.record(platform::k_trace_scene_load, {{"scene", "1"}, {"index", 1}});
    trace.record(platform::k_trace_gui);
    trace.flush();
    const std::vector<std::string> expected = {
        R"j({"frame":3,"time":0.05,"event":"spawn","name":"Enemy (1)","template":"Enemy"})j",
        R"j({"frame":4,"time":0.066667,"event":"scene_load","scene":"1","index":1})j",
        R"j({"frame":4,"time":0.066667,"event":"gui"})j",
    };
    EXPECT_EQ(read_lines(), expected);
}

TEST_F(TraceFile, DestructionFlushesTheLastLines)
{
    {
        // There is no flush in this scope; leaving it must write the buffered line.
        Trace trace;
        trace.open(path_);
        trace.set_clock(1, 0.0);
        trace.record(platform::k_trace_log, {{"line", "bye"}});
    }
    ASSERT_EQ(read_lines().size(), 1u);
    EXPECT_EQ(read_lines()[0], R"j({"frame":1,"time":0.0,"event":"log","line":"bye"})j");
}

TEST_F(TraceFile, BrokenUtf8IsReplacedNotFatal)
{
    Trace trace;
    trace.open(path_);
    // The byte 0xff can never occur in UTF-8. It must come out as U+FFFD, the bytes EF BF BD, with
    // the text around it kept.
    trace.record(platform::k_trace_log, {{"line", std::string("bad \xff byte")}});
    trace.flush();
    ASSERT_EQ(read_lines().size(), 1u);
    EXPECT_NE(read_lines()[0].find("bad \xEF\xBF\xBD byte"), std::string::npos);
}

TEST_F(TraceFile, UnwritablePathIsBadInputNamingTheFile)
{
    Trace trace;
    // The parent folder is missing, and open must refuse rather than create it.
    const std::filesystem::path bad = dir_ / "no such folder" / "run.jsonl";
    try {
        trace.open(bad);
        ADD_FAILURE() << "no error";
    } catch (const BadInput& e) {
        EXPECT_EQ(std::string(e.what()), bad.string() + ": cannot write the trace file");
    }
    // A failed open leaves the trace disabled.
    EXPECT_FALSE(trace.enabled());
    EXPECT_THROW(trace.open(dir_), BadInput);  // a folder cannot be written as a file
}

TEST(Trace, DisabledTraceRecordsNothing)
{
    Trace trace;
    EXPECT_FALSE(trace.enabled());
    trace.record(platform::k_trace_destroy, {{"name", "x"}});
    trace.flush();
    EXPECT_TRUE(trace.records().empty());
}

TEST(Trace, KeptRecordsMatchTheLineFormat)
{
    Trace trace;
    trace.set_keep(true);
    // Keeping records enables the trace without a file being opened.
    EXPECT_TRUE(trace.enabled());
    trace.set_clock(12, 0.19999999552965164);
    trace.record(platform::k_trace_animator_param, {{"object", "Hero"}, {"name", "speed"}, {"value", 0.5}});
    ASSERT_EQ(trace.records().size(), 1u);
    EXPECT_EQ(trace.records()[0].dump(),
              R"j({"frame":12,"time":0.2,"event":"animator_param","object":"Hero","name":"speed","value":0.5})j");
}

TEST(Trace, WatchesKeepTheirOrder)
{
    Trace trace;
    trace.add_watch("Hero");
    trace.add_watch("Main Camera");
    EXPECT_EQ(trace.watches(), (std::vector<std::string>{"Hero", "Main Camera"}));
}

}  // namespace
