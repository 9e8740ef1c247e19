/*
 * Checks how a reported event travels from report_event() through the outbox table of the save
 * database to a transport, either a callback or a JSON lines file, and then shows up in
 * sent_events(). A failed delivery leaves its events queued, so several tests flush again to show
 * that they are neither lost nor sent twice. The fixture supplies a new folder and a callback that
 * logs batches and can be made to throw. Some tests write rows straight into the SQL tables to set
 * up broken params and interrupted deliveries. Each Analytics is declared after its SaveDatabase,
 * so the database is closed last.
 */
#include "platform/analytics.h"

#include "common/test_world.h"

#include "platform/error.h"
#include "platform/store.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <stdlib.h>

#include <climits>
#include <optional>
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
using testing_support::lines_of;
using testing_support::read_text;

// A fresh save folder per test, and a transport that records what it was handed.
class AnalyticsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the XXXXXX in place with the name it chose, so it needs a writable
        // buffer, and the real path is in pattern only after the call.
        std::string pattern = (fs::temp_directory_path() / "sealcast_analytics_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        // Only named here, not created. One test relies on the folder being absent, and tests that
        // put a file in it before opening a save must create it themselves.
        dir = root / "save";
    }
    void TearDown() override { fs::remove_all(root); }

    // The batch is logged before the throw, so failed attempts count in calls as well: two
    // failures followed by a success leave three entries. The callback holds the fixture's this
    // pointer, so an Analytics using it must not outlive the test.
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
    // How many of the coming deliveries throw; each failure takes one off, and at 0 deliveries
    // succeed.
    int failures_left = 0;
};


// The JSON here is compared as text with what Analytics produces from the calls in report(), so
// the two must be changed together: level goes in as an int and appears bare, time goes in as a
// string and appears quoted.
const SentEvent k_start{"level_start", R"({"level":3})"};
const SentEvent k_win{"level_win", R"({"level":3,"time":"12.5"})"};
const SentEvent k_quit{"quit", "{}"};

// Matches on the name alone and ignores params_json. An event with another name reports nothing
// and raises no failure, so a new constant needs its own line here.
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
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], (std::vector<SentEvent>{k_quit}));
    // sent_events() adds up over all flushes in reporting order, while each entry of calls holds
    // just one batch.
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
    // flush() does not let the transport's exception out; its what() text arrives here instead,
    // which is why both failing flushes are expected not to throw.
    analytics.on_flush_error = [&](std::string_view message) { errors.emplace_back(message); };
    failures_left = 2;
    report(analytics, k_start);
    EXPECT_NO_THROW(analytics.flush());
    report(analytics, k_win);
    EXPECT_NO_THROW(analytics.flush());
    EXPECT_EQ(errors, (std::vector<std::string>{"network down", "network down"}));
    EXPECT_TRUE(analytics.sent_events().empty());

    // failures_left has gone from 2 to 0, so this third attempt succeeds. It hands over the event
    // from before the first failure together with the one reported between the two failures, as a
    // single batch in the original order.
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
        // The inner scope closes both the Analytics and the database without a flush, so the
        // second pair can learn of the events only from the save on disk.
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
    // The transport has to report on the very Analytics it is passed to, which does not exist yet
    // when the lambda is written. The pointer is filled in after construction and before the first
    // flush can use it.
    Analytics* self = nullptr;
    Analytics analytics(database, [&](const std::vector<SentEvent>& events) {
        calls.push_back(events);
        // Reports during the first delivery only; otherwise each flush would leave another event
        // queued. The quit event must not be marked as sent along with the batch being delivered,
        // or the second flush would have nothing to hand over.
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
        // The name is copied into a string because a string_view does not own its text and need
        // not stay valid after the callback returns.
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
    // The zeta, alpha, mid row would come out differently if keys were sorted. The n and m rows
    // keep "7" and 7 apart, the INT32 limits must be written in full, and the two UTF-8 bytes of
    // the accented letter must pass through unescaped.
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
    // The old line is written before SaveDatabase opens, so the folder has to be made here. That
    // line must still come first at the end, which shows that the transport appends rather than
    // starting the file over.
    fs::create_directories(dir);
    const fs::path file = dir / "events.jsonl";
    { std::ofstream(file) << "{\"event\":\"old\",\"params\":{}}\n"; }
    SaveDatabase database(dir);
    Analytics analytics(database, file);
    report(analytics, k_start);
    report(analytics, k_win);
    analytics.flush();
    report(analytics, k_quit);
    analytics.flush();
    analytics.flush();
    EXPECT_EQ(lines_of(read_text(file)), (std::vector<std::string>{
                                              R"({"event":"old","params":{}})",
                                              R"({"event":"level_start","params":{"level":3}})",
                                              R"({"event":"level_win","params":{"level":3,"time":"12.5"}})",
                                              R"({"event":"quit","params":{}})",
                                          }));
    // Checked on the raw text, because without a final newline the next event appended would run
    // on from the last line.
    EXPECT_EQ(read_text(file).back(), '\n');
}

TEST_F(AnalyticsTest, EmptyTransportWritesEventsJsonlInTheSaveFolder) {
    SaveDatabase database(dir);
    // With no transport given, events go to events.jsonl in the folder of the database.
    Analytics analytics(database);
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
        Analytics analytics(database, file);
        analytics.on_flush_error = [&](std::string_view message) { error = message; };
        report(analytics, k_start);
        analytics.flush();
        // The message has to carry the path, so that whoever reads it knows which file could not
        // be written.
        EXPECT_NE(error.find(file.string()), std::string::npos) << error;
        EXPECT_TRUE(analytics.sent_events().empty());
    }
    // A second Analytics on the same database, this time with a working transport. It receives the
    // event, so the failed file delivery left it in the outbox and not just in the memory of the
    // first Analytics.
    Analytics analytics(database, recorder());
    analytics.flush();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::vector<SentEvent>{k_start}));
}

// ----------------------------------------------------------------------------------- refused events

TEST_F(AnalyticsTest, QueuedEventThatDoesNotParseIsNamedOnceAndTheOthersAreDelivered) {
    for (const bool to_file : {true, false}) {
        SCOPED_TRACE(to_file ? "events file" : "transport");
        // Both rounds share one fixture, so the folder and the logged calls of the file round are
        // cleared before the transport round starts.
        fs::remove_all(dir);
        calls.clear();
        SaveDatabase database(dir);
        // An optional lets the two rounds use different constructors while keeping one variable,
        // still destroyed before the database.
        std::optional<Analytics> analytics;
        if (to_file) {
            analytics.emplace(database);
        } else {
            analytics.emplace(database, recorder());
        }
        std::vector<std::string> errors;
        analytics->on_flush_error = [&](std::string_view message) { errors.emplace_back(message); };
        report(*analytics, k_start);
        // Inserted by hand with sent 0, which means queued, and with JSON that stops after the
        // colon. It sits between two good events, so a flush that gave up at the first bad row
        // would fail to deliver level_win.
        database.execute("INSERT INTO outbox(name, params, sent) VALUES('broken', '{\"a\":', 0)");
        report(*analytics, k_win);
        analytics->flush();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("'broken'"), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find((dir / "save.db").string()), std::string::npos) << errors[0];
        EXPECT_EQ(analytics->sent_events(), (std::vector<SentEvent>{k_start, k_win}));
        report(*analytics, k_quit);
        analytics->flush();
        // A row still picked up at each flush would be named again here, giving two errors instead
        // of one.
        EXPECT_EQ(errors.size(), 1u) << "named again";
        EXPECT_EQ(analytics->sent_events(), (std::vector<SentEvent>{k_start, k_win, k_quit}));
        if (to_file) {
            EXPECT_EQ(lines_of(read_text(dir / "events.jsonl")).size(), 3u);
        } else {
            ASSERT_EQ(calls.size(), 2u);
            EXPECT_EQ(calls[0], (std::vector<SentEvent>{k_start, k_win}));
        }
    }
}

// ------------------------------------------------------------------------------------- transactions

TEST_F(AnalyticsTest, FlushInsideATransactionDeliversOnceItCommits) {
    SaveDatabase database(dir);
    Analytics analytics(database, recorder());
    {
        // An event reported inside a transaction can still be rolled back, but one handed to a
        // transport cannot be recalled. The flush is therefore held over, and commit() itself sets
        // the delivery off: no further flush is called before calls is checked.
        platform::SaveTransaction save(database);
        report(analytics, k_start);
        analytics.flush();
        EXPECT_TRUE(calls.empty()) << "delivered before the commit";
        save.commit();
    }
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::vector<SentEvent>{k_start}));
    {
        platform::SaveTransaction save(database);
        report(analytics, k_win);
        analytics.flush();
    }  // rolled back: neither the event nor its flush
    analytics.flush();
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(analytics.sent_events(), (std::vector<SentEvent>{k_start}));
}

// ----------------------------------------------------------------------- interrupted file deliveries

// The line an event takes in the events file.
std::string line_of(const SentEvent& event) { return Analytics::event_line(event) + "\n"; }

// Puts the state a process leaves when it dies in the middle of delivering `events` to the events
// file: the outbox rows queued, the delivery recorded at `offset`, the file holding `file_text`.
void leave_interrupted_delivery(const fs::path& dir, const std::vector<SentEvent>& events, int64_t offset,
                                const std::string& file_text) {
    { SaveDatabase create(dir); }
    // The tables were made by opening and closing a SaveDatabase. The rows now go in over a plain
    // SQLite connection, so no Analytics is around that could finish the delivery while it is
    // being set up.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "save.db").c_str(), &db), SQLITE_OK);
    std::string lines;
    for (const auto& event : events) {
        lines += line_of(event);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO outbox(name, params, sent) VALUES(?1, ?2, 0)", -1, &stmt, nullptr);
        // SQLITE_TRANSIENT makes SQLite take its own copy of the text, so the statement does not
        // depend on how long the string lives.
        sqlite3_bind_text(stmt, 1, event.name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, event.params_json.c_str(), -1, SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
        sqlite3_finalize(stmt);
    }
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO delivery(last_id, file_offset, lines) VALUES(?1, ?2, ?3)", -1, &stmt,
                       nullptr);
    // The number of events stands in for the id of the last one. That holds only for an outbox
    // that was empty, where two inserts take ids 1 and 2, so callers must start from a removed
    // folder.
    sqlite3_bind_int64(stmt, 1, static_cast<int64_t>(events.size()));
    sqlite3_bind_int64(stmt, 2, offset);
    sqlite3_bind_text(stmt, 3, lines.c_str(), -1, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    // Binary mode keeps the newlines as they are, since the recorded offset counts bytes of this
    // file.
    std::ofstream(dir / "events.jsonl", std::ios::binary | std::ios::trunc) << file_text;
}

TEST_F(AnalyticsTest, DeliveryCutShortAnywhereIsFinishedWithEachEventInTheFileOnce) {
    const std::string before = line_of(k_quit);  // delivered by an earlier flush
    const std::string lines = line_of(k_start) + line_of(k_win);
    // The length of the file before the delivery began, and so the place where its first line
    // belongs. The quit line is 28 characters and a newline, which gives 29.
    const int64_t offset = static_cast<int64_t>(before.size());
    struct Case {
        const char* name;
        std::string file;
        std::string expected;
    };
    // In the cut cases, what follows byte 29 is the start of the recorded lines, so only the rest
    // is missing. An emptied file is shorter than the offset and receives the recorded lines
    // alone. In the last case byte 29 is followed by some other line, which must be kept, with the
    // whole delivery added after it.
    const Case cases[] = {
        {"recorded, nothing written", before, before + lines},
        {"cut inside the first line", before + lines.substr(0, 7), before + lines},
        {"cut between the lines", before + line_of(k_start), before + lines},
        {"cut inside the last line", before + lines.substr(0, lines.size() - 1), before + lines},
        {"written, not marked", before + lines, before + lines},
        {"file emptied since", "", lines},
        {"other lines there", line_of(k_quit) + line_of(k_quit), line_of(k_quit) + line_of(k_quit) + lines},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        leave_interrupted_delivery(dir, {k_start, k_win}, offset, c.file);
        {
            // A command that only reads sees the events as delivered once the file holds them.
            SaveDatabase reader(dir, SaveDatabase::Access::read);
            Analytics listing(reader, [](const std::vector<SentEvent>&) {});
            // True for the "written, not marked" row alone. The others still lack part of the
            // delivery, so a reader must list neither event.
            const bool in_file = c.file == before + lines;
            EXPECT_EQ(listing.sent_events().size(), in_file ? 2u : 0u);
        }
        SaveDatabase database(dir);
        Analytics analytics(database);  // finishes the delivery
        EXPECT_EQ(read_text(dir / "events.jsonl"), c.expected);
        EXPECT_EQ(analytics.sent_events(), (std::vector<SentEvent>{k_start, k_win}));
        // The finished delivery must not go out a second time; after both flushes the file may
        // have grown by the quit line only.
        analytics.flush();
        report(analytics, k_quit);
        analytics.flush();
        EXPECT_EQ(read_text(dir / "events.jsonl"), c.expected + line_of(k_quit));
    }
}

TEST_F(AnalyticsTest, FileThatCannotBeWrittenLeavesTheDeliveryForTheNextFlush) {
    SaveDatabase database(dir);
    fs::create_directories(dir / "events.jsonl");  // a folder where the file belongs
    Analytics analytics(database);
    std::vector<std::string> errors;
    analytics.on_flush_error = [&](std::string_view message) { errors.emplace_back(message); };
    report(analytics, k_start);
    analytics.flush();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find((dir / "events.jsonl").string()), std::string::npos) << errors[0];
    EXPECT_TRUE(analytics.sent_events().empty());
    // fs::remove takes away an empty folder, so the path is free again and the same Analytics can
    // deliver without being reopened.
    fs::remove(dir / "events.jsonl");
    analytics.flush();
    EXPECT_EQ(read_text(dir / "events.jsonl"), line_of(k_start));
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
        // ordered_json keeps the keys in the order of the text. The plain json type sorts them,
        // and since "event" comes before "params" alphabetically, this check would then pass for
        // either order.
        const auto json = nlohmann::ordered_json::parse(line);
        EXPECT_EQ(json.begin().key(), "event");
    }

    // Listing delivers nothing: the queued event still goes out at the next flush.
    SaveDatabase database(dir);
    Analytics analytics(database, recorder());
    // Drops the batch logged by the first Analytics, so that the count below covers only the flush
    // after the listing.
    calls.clear();
    analytics.flush();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::vector<SentEvent>{k_quit}));
}

// The command has to notice that the save is absent before opening it for writing, which would
// create the folder.
TEST_F(AnalyticsTest, EventsCommandWhereThereIsNoSavePrintsNothingAndCreatesNothing) {
    std::ostringstream out;
    EXPECT_EQ(platform::events_command(dir, out), 0);
    EXPECT_EQ(out.str(), "");
    EXPECT_FALSE(fs::exists(dir));
}

TEST_F(AnalyticsTest, EventsCommandRefusesParamsThatAreNotAJsonObject) {
    {
        SaveDatabase database(dir);
        // Inserted with sent 1, because the command lists delivered events only; with 0 the row
        // would be skipped and its params not looked at.
        database.execute("INSERT INTO outbox(name, params, sent) VALUES('broken', '{\"a\":', 1)");
    }
    std::ostringstream out;
    // Written as a try block rather than EXPECT_THROW because the message is checked too: it must
    // name both the event and the save file. Any other exception type escapes and fails the test.
    try {
        platform::events_command(dir, out);
        ADD_FAILURE() << "printed broken params: " << out.str();
    } catch (const BadInput& error) {
        EXPECT_NE(std::string(error.what()).find("broken"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find((dir / "save.db").string()), std::string::npos) << error.what();
    }
}

// Plain text has no SQLite header, so the database library refuses the file, and the command must
// turn that into BadInput.
TEST_F(AnalyticsTest, EventsCommandOnABrokenSaveIsBadInput) {
    fs::create_directories(dir);
    { std::ofstream(dir / "save.db") << "not a database at all, just some text that is long enough"; }
    std::ostringstream out;
    EXPECT_THROW(platform::events_command(dir, out), BadInput);
}

}  // namespace
