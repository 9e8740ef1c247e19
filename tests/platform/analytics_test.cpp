/*
 * Exercises the event queue: an event reported to Analytics is stored in the save database, leaves
 * it only when flush hands a batch to the transport, and counts as sent only if the transport
 * returns without throwing. The fixture supplies a fresh folder and a recording transport that can
 * be told to fail, and report replays a few fixed events so that batches can be compared with
 * constants. The tests open the SaveDatabase first and build the Analytics on it, and close and
 * reopen the pair where persistence matters. The later tests cover the JSON lines transport and
 * events_command, which prints the delivered events.
 */
#include "platform/analytics.h"

#include "platform/error.h"
#include "platform/store.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <stdlib.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;
using platform::Analytics;
using platform::BadInput;
using platform::EventParams;
using platform::SaveDatabase;
using platform::SentEvent;

// A fresh save folder per test, and a transport that records what it was handed.
class AnalyticsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the trailing X characters in place, so the pattern has to be a
        // writable string. It holds the real folder name only after the call, which is why root is
        // taken from it afterwards.
        std::string pattern = (fs::temp_directory_path() / "sealcast_analytics_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        // The save folder is only named here, not created. Tests that put a file into it before
        // opening the database must create it themselves.
        dir = root / "save";
    }
    void TearDown() override { fs::remove_all(root); }

    // The batch is recorded before the failure is raised, so calls counts attempts and not
    // deliveries. With failures_left at 2, three flushes leave three entries although only the
    // last one succeeded. The lambda captures the fixture, so it must not be used after the test
    // ends.
    Analytics::Transport recorder() {
        return [this](const std::vector<SentEvent>& events) {
            calls.push_back(events);
            if (failures_left > 0) {
                --failures_left;
                throw std::runtime_error("network down");
            }
        };
    }

    fs::path root;
    fs::path dir;
    std::vector<std::vector<SentEvent>> calls;
    // How many of the next transport calls throw; each failing call uses one up.
    int failures_left = 0;
};

// A file that cannot be opened reads as an empty string, because ifstream does not throw by
// default. A missing file therefore shows up as a failed comparison and not as an exception.
std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// getline drops the terminator, so "a\n" and "a" both give one line. A missing final newline
// cannot be seen through this helper.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The second member is the exact compact JSON expected for the params, so these texts must stay in
// step with the key order and value types used in report.
const SentEvent k_start{"level_start", R"({"level":3})"};
const SentEvent k_win{"level_win", R"({"level":3,"time":"12.5"})"};
const SentEvent k_quit{"quit", "{}"};

// Matches on the name alone and rebuilds the params by hand. An event with a different name is
// dropped without a failure, so a new constant needs its own branch here.
void report(Analytics& analytics, const SentEvent& event) {
    if (event.name == "level_start") analytics.report_event("level_start", {{"level", 3}});
    if (event.name == "level_win") analytics.report_event("level_win", {{"level", 3}, {"time", std::string("12.5")}});
    if (event.name == "quit") analytics.report_event("quit", {});
}

TEST_F(AnalyticsTest, FlushHandsQueuedEventsInOrderExactlyOnce) {
    SaveDatabase database(dir);
    Analytics analytics(database, recorder());
    report(analytics, k_start);
    report(analytics, k_win);
    EXPECT_TRUE(calls.empty()) << "reporting must not deliver";
    analytics.flush();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::vector<SentEvent>{k_start, k_win}));

    analytics.flush();
    EXPECT_EQ(calls.size(), 1u) << "a second flush with nothing new called the transport";

    report(analytics, k_quit);
    analytics.flush();
    // The second batch holds only the new event, while sent_events accumulates over both flushes.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], (std::vector<SentEvent>{k_quit}));
    EXPECT_EQ(analytics.sent_events(), (std::vector<SentEvent>{k_start, k_win, k_quit}));
}

TEST_F(AnalyticsTest, FlushWithNothingQueuedDoesNotCallTheTransport) {
    SaveDatabase database(dir);
    Analytics analytics(database, recorder());
    analytics.flush();
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(analytics.sent_events().empty());
}

TEST_F(AnalyticsTest, ThrowingTransportKeepsEventsForTheNextFlush) {
    SaveDatabase database(dir);
    Analytics analytics(database, recorder());
    std::vector<std::string> errors;
    analytics.on_flush_error = [&](std::string_view message) { errors.emplace_back(message); };
    // Two failures are set up with an event reported between them, so the attempts carry {start},
    // {start, win} and {start, win}. Only the third marks anything as sent, and the events of a
    // failed batch keep their place ahead of later ones.
    failures_left = 2;
    report(analytics, k_start);
    EXPECT_NO_THROW(analytics.flush());
    report(analytics, k_win);
    EXPECT_NO_THROW(analytics.flush());
    EXPECT_EQ(errors, (std::vector<std::string>{"network down", "network down"}));
    EXPECT_TRUE(analytics.sent_events().empty());

    analytics.flush();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], (std::vector<SentEvent>{k_start}));
    EXPECT_EQ(calls[2], (std::vector<SentEvent>{k_start, k_win}));
    EXPECT_EQ(analytics.sent_events(), (std::vector<SentEvent>{k_start, k_win}));
    analytics.flush();
    EXPECT_EQ(calls.size(), 3u);
}

TEST_F(AnalyticsTest, QueuedEventsSurviveReopeningTheSave) {
    {
        // The inner scope closes both objects, so the second pair can learn of the events only
        // from what was written to disk.
        SaveDatabase database(dir);
        Analytics analytics(database, recorder());
        report(analytics, k_start);
        report(analytics, k_win);
    }
    SaveDatabase database(dir);
    Analytics analytics(database, recorder());
    analytics.flush();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::vector<SentEvent>{k_start, k_win}));
}

TEST_F(AnalyticsTest, EventReportedDuringFlushWaitsForTheNextOne) {
    SaveDatabase database(dir);
    // The transport has to report into the Analytics object it is being passed to, which does not
    // exist yet. The pointer is filled in after construction and before the first flush.
    Analytics* self = nullptr;
    Analytics analytics(database, [&](const std::vector<SentEvent>& events) {
        calls.push_back(events);
        // Only the first call reports, otherwise the second flush would queue yet another event.
        // The late event must neither join the batch being delivered nor be marked sent along with
        // it.
        if (calls.size() == 1) report(*self, k_quit);
    });
    self = &analytics;
    report(analytics, k_start);
    analytics.flush();
    analytics.flush();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], (std::vector<SentEvent>{k_start}));
    EXPECT_EQ(calls[1], (std::vector<SentEvent>{k_quit}));
}

TEST_F(AnalyticsTest, OnReportSeesEachEventWithItsParams) {
    SaveDatabase database(dir);
    Analytics analytics(database, recorder());
    std::vector<std::pair<std::string, EventParams>> seen;
    analytics.on_report = [&](std::string_view name, const EventParams& params) {
        // The name arrives as a view, so it is copied into a string that remains valid after the
        // callback returns.
        seen.emplace_back(std::string(name), params);
    };
    analytics.report_event("coin", {{"value", 5}, {"where", std::string("cave")}});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, "coin");
    EXPECT_EQ(seen[0].second, (EventParams{{"value", 5}, {"where", std::string("cave")}}));
}

TEST(Analytics, ParamsJsonKeepsKeyOrderAndValueTypes) {
    struct Case {
        EventParams params;
        const char* json;
    };
    // The rows pin down that keys keep insertion order (zeta before alpha), that the string "7"
    // stays quoted while the number 7 does not, that both int32 limits survive, and that quotes,
    // newlines and backslashes are escaped. The two UTF-8 bytes of the accented letter pass
    // through unchanged.
    const Case cases[] = {
        {{}, "{}"},
        {{{"zeta", 1}, {"alpha", 2}, {"mid", 3}}, R"({"zeta":1,"alpha":2,"mid":3})"},
        {{{"n", std::string("7")}, {"m", 7}}, R"({"n":"7","m":7})"},
        {{{"low", INT32_MIN}, {"high", INT32_MAX}}, R"({"low":-2147483648,"high":2147483647})"},
        {{{"text", std::string("say \"hi\"\n\\")}}, R"({"text":"say \"hi\"\n\\"})"},
        {{{"empty", std::string()}}, R"({"empty":""})"},
        {{{"name", std::string("caf\xc3\xa9")}}, "{\"name\":\"caf\xc3\xa9\"}"},
    };
    for (const auto& c : cases) EXPECT_EQ(Analytics::params_to_json(c.params), c.json);
}

TEST_F(AnalyticsTest, JsonlTransportAppendsOneLinePerEvent) {
    // An ofstream does not create folders, so the save folder must exist before the old line can
    // be written. That line then shows that the transport appends and does not truncate.
    fs::create_directories(dir);
    const fs::path file = dir / "events.jsonl";
    { std::ofstream(file) << "{\"event\":\"old\",\"params\":{}}\n"; }
    SaveDatabase database(dir);
    Analytics analytics(database, Analytics::jsonl_transport(file));
    report(analytics, k_start);
    report(analytics, k_win);
    analytics.flush();
    report(analytics, k_quit);
    analytics.flush();
    // Nothing is queued for this third flush, so it must add no line.
    analytics.flush();
    EXPECT_EQ(lines_of(read_text(file)), (std::vector<std::string>{
                                              R"({"event":"old","params":{}})",
                                              R"({"event":"level_start","params":{"level":3}})",
                                              R"({"event":"level_win","params":{"level":3,"time":"12.5"}})",
                                              R"({"event":"quit","params":{}})",
                                          }));
    // Checked on the raw text because lines_of hides a missing final newline.
    EXPECT_EQ(read_text(file).back(), '\n');
}

TEST_F(AnalyticsTest, EmptyTransportWritesEventsJsonlInTheSaveFolder) {
    SaveDatabase database(dir);
    // A null transport makes flush fall back to appending to events.jsonl in the folder of the
    // database.
    Analytics analytics(database, nullptr);
    report(analytics, k_start);
    analytics.flush();
    EXPECT_EQ(read_text(dir / "events.jsonl"), "{\"event\":\"level_start\",\"params\":{\"level\":3}}\n");
}

TEST_F(AnalyticsTest, JsonlTransportThatCannotWriteKeepsEventsQueued) {
    { std::ofstream(root / "file") << "x"; }
    const fs::path file = root / "file" / "events.jsonl";  // under a regular file: cannot be created
    SaveDatabase database(dir);
    std::string error;
    {
        Analytics analytics(database, Analytics::jsonl_transport(file));
        analytics.on_flush_error = [&](std::string_view message) { error = message; };
        report(analytics, k_start);
        analytics.flush();
        EXPECT_NE(error.find(file.string()), std::string::npos) << error;
        EXPECT_TRUE(analytics.sent_events().empty());
    }
    // A second Analytics on the same open database, now with a working transport, receives the
    // event that the failed write left in the queue.
    Analytics analytics(database, recorder());
    analytics.flush();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::vector<SentEvent>{k_start}));
}

TEST_F(AnalyticsTest, EventsCommandPrintsDeliveredEventsAsJsonLines) {
    {
        SaveDatabase database(dir);
        Analytics analytics(database, recorder());
        report(analytics, k_start);
        report(analytics, k_win);
        analytics.flush();
        report(analytics, k_quit);  // still queued: not printed
    }
    std::ostringstream out;
    EXPECT_EQ(platform::events_command(dir, out), 0);
    EXPECT_EQ(out.str(),
              "{\"event\":\"level_start\",\"params\":{\"level\":3}}\n"
              "{\"event\":\"level_win\",\"params\":{\"level\":3,\"time\":\"12.5\"}}\n");
    for (const auto& line : lines_of(out.str())) {
        const auto json = nlohmann::ordered_json::parse(line);
        EXPECT_EQ(json.begin().key(), "event");
    }

    // Listing delivers nothing: the queued event still goes out at the next flush.
    SaveDatabase database(dir);
    Analytics analytics(database, recorder());
    // Drops the batch recorded in the inner scope, so the count below covers only the flush that
    // follows.
    calls.clear();
    analytics.flush();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::vector<SentEvent>{k_quit}));
}

TEST_F(AnalyticsTest, EventsCommandOnAnEmptySavePrintsNothing) {
    std::ostringstream out;
    // The save folder does not exist yet at this point; that counts as an empty save and not as an
    // error.
    EXPECT_EQ(platform::events_command(dir, out), 0);
    EXPECT_EQ(out.str(), "");
}

TEST_F(AnalyticsTest, EventsCommandRefusesParamsThatAreNotAJsonObject) {
    {
        SaveDatabase database(dir);
        // The row is inserted directly because report_event would only produce well-formed JSON.
        // Setting sent to 1 makes it a delivered event, which the command tries to print.
        database.execute("INSERT INTO outbox(name, params, sent) VALUES('broken', '{\"a\":', 1)");
    }
    std::ostringstream out;
    try {
        platform::events_command(dir, out);
        ADD_FAILURE() << "printed broken params: " << out.str();
    } catch (const BadInput& error) {
        // The message must name both the event and the database file, so a user can find the bad
        // row.
        EXPECT_NE(std::string(error.what()).find("broken"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find((dir / "save.db").string()), std::string::npos) << error.what();
    }
}

TEST_F(AnalyticsTest, EventsCommandOnABrokenSaveIsBadInput) {
    fs::create_directories(dir);
    { std::ofstream(dir / "save.db") << "not a database at all, just some text that is long enough"; }
    std::ostringstream out;
    // Whatever the database layer raises for a file it cannot read must reach the caller as
    // BadInput.
    EXPECT_THROW(platform::events_command(dir, out), BadInput);
}

}  // namespace
