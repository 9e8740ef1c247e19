/*
 * Checks the log's two separate channels. A text line passed to info goes to stderr, to the
 * on_line observer and into the kept lines, and switching the echo off removes only the stderr
 * copy. Debug lines from draw_line gather in a list that is cleared between frames while its
 * storage is reused.
 */
#include "platform/log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::Color;
using platform::Log;
using platform::Vec3;

TEST(Log, InfoGoesToStderrObserverAndKeptLines)
{
    Log log;
    std::vector<std::string> observed;
    // Copies each line into a string, since a string_view does not own its text.
    log.on_line = [&](std::string_view line) { observed.emplace_back(line); };
    testing::internal::CaptureStderr();
    log.info("Enemy (2)");
    log.info("Body: <color=#FF0000FF>red</color>");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Enemy (2)\nBody: <color=#FF0000FF>red</color>\n");
    const std::vector<std::string> expected = {"Enemy (2)", "Body: <color=#FF0000FF>red</color>"};
    EXPECT_EQ(observed, expected);
    EXPECT_EQ(log.lines(), expected);
}

TEST(Log, SilencedEchoStillFeedsObserverAndLines)
{
    Log log;
    log.set_echo(false);
    int calls = 0;
    log.on_line = [&](std::string_view line) {
        ++calls;
        EXPECT_EQ(line, "quiet");
    };
    testing::internal::CaptureStderr();
    log.info("quiet");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The check inside the observer would pass unnoticed if it were never called, so the calls are
    // counted as well.
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "quiet");
}

TEST(Log, InfoWithoutObserverIsFine)
{
    Log log;
    log.set_echo(false);
    log.info("no one listens");
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST(Log, DebugLinesCollectPerFrameAndReuseTheirStorage)
{
    Log log;
    const Color red{1.0f, 0.0f, 0.0f, 1.0f};
    log.draw_line({0, 0, 0}, {0, 1, 0}, red);
    log.draw_line({1, 0, 0}, {1, -1, 0}, Color{});
    ASSERT_EQ(log.debug_lines().size(), 2u);
    EXPECT_EQ(log.debug_lines()[0].to, Vec3(0, 1, 0));
    EXPECT_EQ(log.debug_lines()[0].color, red);
    EXPECT_EQ(log.debug_lines()[1].from, Vec3(1, 0, 0));
    // Taken after only two lines. The same address after filling to full capacity shows that the
    // list neither moved while growing nor gave up its storage when cleared.
    const auto* storage = log.debug_lines().data();

    // A new frame: the list starts empty and fills the same storage again.
    log.clear_debug_lines();
    EXPECT_TRUE(log.debug_lines().empty());
    for (size_t i = 0; i < Log::k_debug_line_capacity; ++i) log.draw_line({0, 0, 0}, {1, 1, 1}, red);
    EXPECT_EQ(log.debug_lines().size(), Log::k_debug_line_capacity);
    EXPECT_EQ(log.debug_lines().data(), storage);
}

}  // namespace
