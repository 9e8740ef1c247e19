#pragma once
// Analytics events: reported into an outbox table of the save database, handed to a transport at flush.
//
// An event stays in the outbox until a transport call that carried it returned normally, so events
// reported before a crash or a failed delivery go out with a later flush.

#include "platform/store.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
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

    // Uses the outbox of an open save database. An empty transport means jsonl_transport to
    // <save_dir>/events.jsonl. Keep the SaveDatabase alive as long as the Analytics.
    Analytics(SaveDatabase& database, Transport transport);

    // Puts the event in the outbox, committed before this returns; then calls on_report.
    void report_event(std::string_view name, const EventParams& params);
    // Hands every queued event, in order, to the transport and marks them sent once it returned.
    // A transport that throws leaves them queued for the next flush and calls on_flush_error.
    void flush();
    // Every event delivered so far, in report order.
    std::vector<SentEvent> sent_events() const;

    // The transport that appends one line {"event":NAME,"params":{...}} per event to the file.
    static Transport jsonl_transport(std::filesystem::path file);
    // The parameters as one compact JSON object, keys in the given order.
    static std::string params_to_json(const EventParams& params);
    // One event as the compact JSON line {"event":NAME,"params":{...}} (no newline).
    static std::string event_line(const SentEvent& event);

    // Called after each report_event.
    std::function<void(std::string_view name, const EventParams& params)> on_report;
    // Called when a flush failed, with the transport's message.
    std::function<void(std::string_view message)> on_flush_error;

private:
    Transport transport_;
    SaveDatabase::Statement insert_;
    SaveDatabase::Statement queued_;
    SaveDatabase::Statement mark_sent_;
    mutable SaveDatabase::Statement sent_;
};

// `sealcast events`: prints each delivered event of the save folder as one JSON line. Returns the exit code.
int events_command(const std::filesystem::path& save_dir, std::ostream& out);

}  // namespace platform
