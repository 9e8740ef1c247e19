#pragma once
// Analytics events: reported into an outbox table of the save database, delivered at flush.
//
// An event stays in the outbox until it was delivered, so events reported before a crash or a failed
// delivery go out with a later flush. Delivered to the events file (the default), each event reaches
// the file exactly once whatever moment the process dies: the lines are recorded in the database with
// the file offset they go to before they are written, and marked delivered after, so a later run can
// tell from the file whether the append happened (see analytics.cpp). A transport of the caller's own
// gets each event at least once: a crash after it returned and before the events were marked hands
// them to it again.

#include "platform/store.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

using EventValue = std::variant<std::string, int32_t>;
// Parameters in the order they were given; that order is kept in the JSON.
using EventParams = std::vector<std::pair<std::string, EventValue>>;

// An event as handed to a transport: its name and its parameters as one JSON object.
struct SentEvent {
    std::string name;
    std::string params_json;
    bool operator==(const SentEvent&) const = default;
};

class Analytics {
public:
    // Delivers events in report order; throwing means they were not delivered.
    using Transport = std::function<void(const std::vector<SentEvent>&)>;

    // Delivers to the events file: one line {"event":NAME,"params":{...}} per event appended to
    // `events_file`, or to <save_dir>/events.jsonl when none is given. A delivery that an earlier run
    // left unfinished is finished here (when the database is open for writing). Keep the SaveDatabase
    // alive as long as the Analytics.
    explicit Analytics(SaveDatabase& database, std::optional<std::filesystem::path> events_file = {});
    // Delivers through the caller's transport; an empty one means the events file in the save folder.
    Analytics(SaveDatabase& database, Transport transport);

    // Puts the event in the outbox, committed before this returns (or with the open transaction); then
    // calls on_report.
    void report_event(std::string_view name, const EventParams& params);
    // Delivers every queued event, in order, and marks them delivered. A delivery that fails leaves
    // them queued for the next flush and calls on_flush_error. A queued event whose parameters are not
    // a JSON object is refused: on_flush_error names it once and it is never delivered. Inside an
    // open transaction the flush runs once the transaction has committed.
    void flush();
    // Every event delivered so far, in report order.
    std::vector<SentEvent> sent_events() const;

    // The parameters as one compact JSON object, keys in the given order.
    static std::string params_to_json(const EventParams& params);
    // One event as the compact JSON line {"event":NAME,"params":{...}} (no newline). Throws BadInput
    // naming the event when its parameters are not a JSON object.
    static std::string event_line(const SentEvent& event);

    // Called after each report_event.
    std::function<void(std::string_view name, const EventParams& params)> on_report;
    // Called when a flush failed or refused an event, with what went wrong.
    std::function<void(std::string_view message)> on_flush_error;

private:
    struct Queued;
    // A delivery to the events file recorded and not yet marked done.
    struct Delivery {
        int64_t last_id = 0;  // the last outbox id among its events
        int64_t offset = 0;   // where in the file its lines go
        std::string lines;
    };
    // The queued events; those that cannot be delivered are marked refused and named in `refused`.
    std::vector<Queued> take_queued(std::vector<std::string>& refused);
    void report_refused(const std::vector<std::string>& refused);
    void flush_to_transport();
    void flush_to_file();
    // Records the queued events' lines as the delivery to make at `offset` of the events file; false
    // when nothing is queued.
    bool record_delivery(int64_t offset);
    // Finishes the recorded delivery, if any: writes its lines unless the file already holds them,
    // then marks its events delivered. False when the file could not be written.
    bool finish_delivery();
    // The recorded delivery, if any.
    std::optional<Delivery> recorded_delivery() const;
    // The last outbox id of a recorded delivery that the events file already holds, or 0.
    int64_t delivered_but_unmarked() const;
    void mark_delivered(int64_t last_id);
    void flush_failed(std::string_view message);

    SaveDatabase* database_;
    Transport transport_;                     // empty: the events file
    std::filesystem::path events_file_;
    SaveDatabase::Statement insert_;
    SaveDatabase::Statement queued_;
    SaveDatabase::Statement refuse_;
    SaveDatabase::Statement mark_sent_;
    mutable SaveDatabase::Statement sent_;
    mutable SaveDatabase::Statement delivery_;
    SaveDatabase::Statement record_;
    SaveDatabase::Statement move_delivery_;
    SaveDatabase::Statement clear_delivery_;
};

// `sealcast events`: prints each delivered event of the save folder as one JSON line, creating
// nothing. Returns the exit code.
int events_command(const std::filesystem::path& save_dir, std::ostream& out);

}  // namespace platform
