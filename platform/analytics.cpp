/*
 * Stores events as rows of the outbox table and delivers them in batches. report_event inserts a
 * row with sent = 0; flush reads those rows by id, passes them to the transport and sets sent = 1
 * once it has returned; sent_events reads the rows so marked. The prepared statements live as long
 * as the object and are reset after use, so the next call starts them afresh. Nothing here deletes
 * rows, which is why events_command can list past deliveries from the save folder alone.
 */
#include "platform/analytics.h"

#include "platform/error.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <fstream>
#include <ostream>
#include <stdexcept>

namespace platform {

namespace {

using Json = nlohmann::ordered_json;

// Compact JSON; text that is not valid UTF-8 is replaced rather than refused.
std::string dump(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

Analytics::Analytics(SaveDatabase& database, Transport transport)
    : transport_(transport ? std::move(transport) : jsonl_transport(database.save_dir() / "events.jsonl")),
      insert_(database.prepare("INSERT INTO outbox(name, params, sent) VALUES(?1, ?2, 0)")),
      queued_(database.prepare("SELECT id, name, params FROM outbox WHERE sent = 0 ORDER BY id")),
      mark_sent_(database.prepare("UPDATE outbox SET sent = 1 WHERE sent = 0 AND id <= ?1")),
      sent_(database.prepare("SELECT name, params FROM outbox WHERE sent = 1 ORDER BY id")) {}

void Analytics::report_event(std::string_view name, const EventParams& params) {
    const std::string json = params_to_json(params);
    insert_.bind_text(1, name);
    insert_.bind_text(2, json);
    insert_.step();
    insert_.reset();
    // The row is already stored here, so a callback that throws does not lose the event.
    if (on_report) on_report(name, params);
}

void Analytics::flush() {
    std::vector<SentEvent> events;
    int64_t last_id = 0;
    while (queued_.step()) {
        // Rows come in rising id order, so the last one read leaves the highest id: rows 4, 5 and
        // 7 leave 7.
        last_id = queued_.column_int(0);
        events.push_back({std::string(queued_.column_text(1)), std::string(queued_.column_text(2))});
    }
    // Ends the read before the transport runs, since the transport may itself report events into
    // this table.
    queued_.reset();
    if (events.empty()) return;

    try {
        transport_(events);
    } catch (const std::exception& error) {
        if (on_flush_error) on_flush_error(error.what());
        return;
    }
    // Only the events handed over: any reported by the transport itself wait for the next flush.
    mark_sent_.bind_int(1, last_id);
    mark_sent_.step();
    mark_sent_.reset();
}

std::vector<SentEvent> Analytics::sent_events() const {
    std::vector<SentEvent> events;
    while (sent_.step()) events.push_back({std::string(sent_.column_text(0)), std::string(sent_.column_text(1))});
    sent_.reset();
    return events;
}

Analytics::Transport Analytics::jsonl_transport(std::filesystem::path file) {
    return [file = std::move(file)](const std::vector<SentEvent>& events) {
        // One write of all the lines, so a failure leaves at most a partial last line.
        std::string text;
        for (const auto& event : events) text += event_line(event) + '\n';
        std::ofstream stream(file, std::ios::binary | std::ios::app);
        if (!stream) throw std::runtime_error("cannot open events file '" + file.string() + "'");
        stream.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Flushing brings a write error into the stream state before the check below; left to the
        // destructor, it would go unnoticed.
        stream.flush();
        if (!stream) throw std::runtime_error("cannot write events file '" + file.string() + "'");
    };
}

std::string Analytics::params_to_json(const EventParams& params) {
    Json object = Json::object();
    for (const auto& [key, value] : params) {
        if (const auto* text = std::get_if<std::string>(&value)) {
            // A key given twice keeps its first place and takes the last value: a=1, b=2, a=3
            // gives {"a":3,"b":2}.
            object[key] = *text;
        } else {
            object[key] = std::get<int32_t>(value);
        }
    }
    return dump(object);
}

std::string Analytics::event_line(const SentEvent& event) {
    // With exceptions off, bad text yields a discarded value, so both kinds of bad parameters end
    // in the same BadInput.
    Json params = Json::parse(event.params_json, nullptr, false);
    if (params.is_discarded() || !params.is_object())
        throw BadInput("analytics event '" + event.name + "' has parameters that are not a JSON object: " +
                       event.params_json);
    Json line = Json::object();
    line["event"] = event.name;
    line["params"] = std::move(params);
    return dump(line);
}

int events_command(const std::filesystem::path& save_dir, std::ostream& out) {
    SaveDatabase database(save_dir);
    // Listing never delivers, so the transport is never called.
    Analytics analytics(database, [](const std::vector<SentEvent>&) {});
    for (const auto& event : analytics.sent_events()) {
        try {
            out << Analytics::event_line(event) << '\n';
        } catch (const BadInput& error) {
            // Adds the database path, which event_line does not know. Lines printed before the bad
            // event stay printed.
            throw BadInput("save database '" + database.file().string() + "': " + error.what());
        }
    }
    return 0;
}

}  // namespace platform
