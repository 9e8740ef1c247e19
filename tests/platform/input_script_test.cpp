/*
 * Checks how a timed input script is parsed from text or from a file, and how its events are then
 * handed out as game time advances. Parsing either yields the events in script order, each with
 * its line number, or throws BadInput with a message that is compared in full. The parsed script
 * keeps its place between take_due calls, so the order and times of those calls matter. The file
 * tests write their scripts into a temporary folder of their own and remove it at the end.
 */
#include "platform/input_script.h"

#include "platform/error.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using platform::BadInput;
using platform::InputScript;
using platform::ScriptEvent;
using Verb = ScriptEvent::Verb;

// One script line and every field of the event it must give. Fields a verb does not use are
// expected at zero, empty or false, so a value left in the wrong field is caught too.
struct GoodLine {
    std::string text;
    double time;
    Verb verb;
    float x;
    float y;
    std::string name;
    bool down;
};

TEST(InputScript, ParsesEachVerb)
{
    // Each line is parsed as a script of its own, so the times need not rise from row to row. An
    // axis value arrives in x, with y left at 0. A click takes the rest of the line as its name,
    // less the comment and outer spaces, while the other verbs split at spaces and tabs.
    const std::vector<GoodLine> cases = {
        {"0 move 100 200", 0.0, Verb::move, 100.0f, 200.0f, "", false},
        {"0.5 move -3.5 +7e2", 0.5, Verb::move, -3.5f, 700.0f, "", false},
        {"1 press", 1.0, Verb::press, 0, 0, "", false},
        {"1.25 release   # let go", 1.25, Verb::release, 0, 0, "", false},
        {"2 tap 540 960", 2.0, Verb::tap, 540.0f, 960.0f, "", false},
        {"\t3  stick  -1 0.85 ", 3.0, Verb::stick, -1.0f, 0.85f, "", false},
        {"3 stick 0 0", 3.0, Verb::stick, 0.0f, 0.0f, "", false},
        {"4 axis Horizontal -0.5", 4.0, Verb::axis, -0.5f, 0, "Horizontal", false},
        {"5 button Jump down", 5.0, Verb::button, 0, 0, "Jump", true},
        {"5 button Fire1 up", 5.0, Verb::button, 0, 0, "Fire1", false},
        {"6 click Play", 6.0, Verb::click, 0, 0, "Play", false},
        {"6 click   Next Level Button  # the name keeps its inner spaces", 6.0, Verb::click, 0, 0,
         "Next Level Button", false},
        {"7 screen 1080 1920", 7.0, Verb::screen, 1080.0f, 1920.0f, "", false},
        {"8 quit\r", 8.0, Verb::quit, 0, 0, "", false},
    };
    for (const GoodLine& c : cases) {
        SCOPED_TRACE(c.text);
        InputScript script = InputScript::parse_text(c.text, "good.txt");
        // Stops the test here if the count is wrong, since the next line reads the first event.
        ASSERT_EQ(script.events().size(), 1u);
        const ScriptEvent& e = script.events()[0];
        EXPECT_EQ(e.time, c.time);
        EXPECT_EQ(e.verb, c.verb);
        EXPECT_FLOAT_EQ(e.x, c.x);
        EXPECT_FLOAT_EQ(e.y, c.y);
        EXPECT_EQ(e.name, c.name);
        EXPECT_EQ(e.down, c.down);
        EXPECT_EQ(e.line, 1);
    }
}

// A faulty line and the whole text of the exception it must cause, not just a part of it.
struct BadLine {
    std::string text;
    std::string message;
};

TEST(InputScript, BadLinesNameFileLineAndFault)
{
    // Numbers are quoted as the script spells them, hence "1.0" for the earlier event's time.
    // "nan" and "inf" are refused although number parsers commonly accept them, and stick values
    // beyond -1..1 are errors rather than being clamped.
    const std::vector<BadLine> cases = {
        {"1 jump", "bad.txt:2: unknown verb \"jump\""},
        {"1", "bad.txt:2: missing verb after the time"},
        {"soon press", "bad.txt:2: bad time \"soon\": expected game seconds"},
        {"-1 press", "bad.txt:2: time -1 is negative"},
        {"nan press", "bad.txt:2: bad time \"nan\": expected game seconds"},
        {"0.5 press", "bad.txt:2: time 0.5 comes before the previous event's time 1.0"},
        {"1 move 10", "bad.txt:2: missing Y: expected \"move X Y\""},
        {"1 move 10 20 30", "bad.txt:2: extra argument \"30\": expected \"move X Y\""},
        {"1 move ten 20", "bad.txt:2: bad X \"ten\": expected a number"},
        {"1 tap 10 2O", "bad.txt:2: bad Y \"2O\": expected a number"},
        {"1 press now", "bad.txt:2: extra argument \"now\": expected \"press\""},
        {"1 quit 0", "bad.txt:2: extra argument \"0\": expected \"quit\""},
        {"1 stick 1.5 0", "bad.txt:2: H 1.5 is outside -1..1"},
        {"1 stick 0 -2", "bad.txt:2: V -2 is outside -1..1"},
        {"1 stick 0", "bad.txt:2: missing V: expected \"stick H V\""},
        {"1 axis Horizontal", "bad.txt:2: missing VALUE: expected \"axis NAME VALUE\""},
        {"1 axis Horizontal inf", "bad.txt:2: bad VALUE \"inf\": expected a number"},
        {"1 button Jump", "bad.txt:2: missing down|up: expected \"button NAME down|up\""},
        {"1 button Jump pressed", "bad.txt:2: bad button state \"pressed\": expected down or up"},
        {"1 click   # nothing to click", "bad.txt:2: missing OBJECT: expected \"click OBJECT\""},
        {"1 screen 0 1920", "bad.txt:2: bad W \"0\": expected a positive integer"},
        {"1 screen 1080 19.5", "bad.txt:2: bad H \"19.5\": expected a positive integer"},
        {"1 screen 1080", "bad.txt:2: missing H: expected \"screen W H\""},
    };
    for (const BadLine& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = "1.0 press\n" + c.text + "\n2 quit\n";
        try {
            InputScript::parse_text(text, "bad.txt");
            // Reached only when nothing was thrown. It records a failure without throwing, so the
            // remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const BadInput& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(InputScript, CommentsAndBlankLinesKeepLineNumbers)
{
    const InputScript script = InputScript::parse_text(
        "# a scripted run\n"
        "\n"
        "0 screen 1080 1920\n"
        "   \t\n"
        "0.5 press # first stroke\n"
        "0.5 release\n"
        "1 quit",
        "run.txt");
    ASSERT_EQ(script.events().size(), 4u);
    EXPECT_EQ(script.events()[0].line, 3);
    EXPECT_EQ(script.events()[1].line, 5);
    EXPECT_EQ(script.events()[2].line, 6);
    EXPECT_EQ(script.events()[3].line, 7);
    EXPECT_EQ(script.events()[1].time, 0.5);
    EXPECT_EQ(script.events()[2].time, 0.5);  // equal times keep their order
}

TEST(InputScript, TakeDueHandsOutEachEventOnceInOrder)
{
    InputScript script = InputScript::parse_text("0 move 1 1\n0.5 press\n0.5 release\n1 quit\n", "s.txt");
    // An event is due when the time equals its own, and asking again at the same time gives
    // nothing.
    EXPECT_EQ(script.take_due(0.0).size(), 1u);
    EXPECT_TRUE(script.take_due(0.0).empty());
    EXPECT_TRUE(script.take_due(0.49).empty());
    // The jump from 0.49 to 0.75 passes two events at 0.5; both come in one call, in script order,
    // and the quit at 1 stays behind.
    const auto due = script.take_due(0.75);
    ASSERT_EQ(due.size(), 2u);
    EXPECT_EQ(due[0].verb, Verb::press);
    EXPECT_EQ(due[1].verb, Verb::release);
    EXPECT_FALSE(script.finished());
    // Game time summed from float frame times falls a hair short of 1 after fifty 0.02 frames.
    double time = 0.0;
    // 0.02f is slightly below 0.02, so the sum ends about 0.00000002 short of 1. The quit at 1
    // must still be handed out then, which means take_due allows a small tolerance; an exact
    // comparison would delay it by a frame.
    for (int frame = 0; frame < 50; ++frame) time += static_cast<double>(0.02f);
    ASSERT_LT(time, 1.0);
    const auto last = script.take_due(time);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].verb, Verb::quit);
    EXPECT_TRUE(script.finished());
    EXPECT_TRUE(script.take_due(100.0).empty());
}

TEST(InputScript, EmptyScriptIsFinished)
{
    InputScript script = InputScript::parse_text("# nothing\n\n", "empty.txt");
    // With no events the script is finished before take_due is ever called.
    EXPECT_TRUE(script.finished());
    EXPECT_TRUE(script.take_due(10.0).empty());
}

TEST(InputScript, ParseFileReadsAFileAndNamesItInErrors)
{
    // The process id keeps test processes running at the same time out of each other's folder.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("input_script_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path good = dir / "good.txt";
    const std::filesystem::path bad = dir / "bad.txt";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is parsed.
    std::ofstream(good) << "0 tap 10 20\n2 quit\n";
    std::ofstream(bad) << "0 tap 10 20\n\n2 fly\n";

    const InputScript script = InputScript::parse_file(good);
    EXPECT_EQ(script.events().size(), 2u);
    EXPECT_EQ(script.source_name(), good.string());

    try {
        InputScript::parse_file(bad);
        ADD_FAILURE() << "no error";
    } catch (const BadInput& e) {
        EXPECT_EQ(std::string(e.what()), bad.string() + ":3: unknown verb \"fly\"");
    }
    try {
        // Faults of the file as a whole name the path but no line, and a folder gets a message
        // different from that of a missing file.
        InputScript::parse_file(dir / "missing.txt");
        ADD_FAILURE() << "no error";
    } catch (const BadInput& e) {
        EXPECT_EQ(std::string(e.what()), (dir / "missing.txt").string() + ": cannot read the input script");
    }
    try {
        InputScript::parse_file(dir);
        ADD_FAILURE() << "no error";
    } catch (const BadInput& e) {
        EXPECT_EQ(std::string(e.what()), dir.string() + ": is a folder, not an input script");
    }
    std::filesystem::remove_all(dir);
}

TEST(InputScript, ParseFileReadsAtMostItsBoundSoAnEndlessDeviceIsBadInput)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("input_script_bound_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Just within the bound: read whole; one byte more: refused.
    const std::string line = "# a comment line that only takes room in the script .......\n";
    // The loop leaves at least 9 bytes below the bound and "1 quit\n" takes 7, so the finished
    // text always fits.
    std::string text;
    while (text.size() + line.size() <= InputScript::k_max_script_bytes - 9) text += line;
    text += "1 quit\n";
    std::ofstream(dir / "big.txt") << text;
    EXPECT_EQ(InputScript::parse_file(dir / "big.txt").events().size(), 1u);
    // The padding brings the file to exactly one byte over the bound. Its # characters run into
    // the first comment line, so the script stays well formed and only its size can be the reason
    // for refusal.
    std::ofstream(dir / "bigger.txt") << std::string(InputScript::k_max_script_bytes + 1 - text.size(), '#') << text;
    // /dev/zero never ends, so this case returns only if reading stops at the bound instead of
    // waiting for the end of the file.
    for (const std::filesystem::path& p : {dir / "bigger.txt", std::filesystem::path("/dev/zero")}) {
        try {
            InputScript::parse_file(p);
            ADD_FAILURE() << "no error for " << p;
        } catch (const BadInput& e) {
            // The limit is spelled out as 16 MiB here, so this text has to be kept in step with
            // k_max_script_bytes.
            EXPECT_EQ(std::string(e.what()), p.string() + ": an input script has at most 16 MiB; this one is larger");
        }
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
