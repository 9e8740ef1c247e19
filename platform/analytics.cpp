// Sections:
//   JSON           event lines
//   Outbox         reporting, the queue, refused events
//   Transport      delivery through the caller's transport
//   Events file    delivery to the events file, exactly once across crashes
//   Command line   `sealcast events`
//
// Delivery to the events file goes in three steps, each durable before the next begins:
//   1. one transaction records, in the delivery table, the lines of the queued events, the last outbox
//      id among them and the file's current size (the offset the lines go to);
//   2. the lines are written at that offset and the file is synced;
//   3. one transaction marks the events delivered and deletes the delivery record.
// A process that dies before 1 commits leaves the events queued; after 1, the next run (or flush)
// finds the record and looks at the file: the whole lines at the offset mean step 2 happened (only 3
// is done again); a file ending at the offset or inside a copy of the lines means it did not, or was
// cut short (the part is cut off and the lines written again). A file changed by someone else since
// (shorter than the offset, other bytes there) cannot hold the lines, which are then appended at its
// end. Step 3 is one commit, so it happened or it did not.

#include "platform/analytics.h"

#include "platform/crash_point.h"
#include "platform/error.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <ostream>
#include <stdexcept>

namespace platform {

namespace fs = std::filesystem;

// -------------------------------------------------------------------------------------------------- JSON

namespace {

using Json = nlohmann::ordered_json;

// Compact JSON; text that is not valid UTF-8 is replaced rather than refused.
std::string dump(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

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

// ------------------------------------------------------------------------------------------------ Outbox

struct Analytics::Queued {
    int64_t id = 0;
    SentEvent event;
    std::string line;  // its line in the events file, newline included
};

Analytics::Analytics(SaveDatabase& database, std::optional<fs::path> events_file)
    : database_(&database),
      events_file_(events_file ? std::move(*events_file) : database.save_dir() / "events.jsonl"),
      insert_(database.prepare("INSERT INTO outbox(name, params, sent) VALUES(?1, ?2, 0)")),
      queued_(database.prepare("SELECT id, name, params FROM outbox WHERE sent = 0 ORDER BY id")),
      refuse_(database.prepare("UPDATE outbox SET sent = 2 WHERE id = ?1")),
      mark_sent_(database.prepare("UPDATE outbox SET sent = 1 WHERE sent = 0 AND id <= ?1")),
      sent_(database.prepare("SELECT name, params FROM outbox WHERE sent = 1 OR (sent = 0 AND id <= ?1) "
                             "ORDER BY id")) {
    // A save opened only to read may predate the delivery table; it then has no delivery to finish.
    if (!database.has_table("delivery")) return;
    delivery_ = database.prepare("SELECT last_id, file_offset, lines FROM delivery");
    record_ = database.prepare("INSERT INTO delivery(last_id, file_offset, lines) VALUES(?1, ?2, ?3)");
    move_delivery_ = database.prepare("UPDATE delivery SET file_offset = ?1");
    clear_delivery_ = database.prepare("DELETE FROM delivery");
    if (!database.read_only()) finish_delivery();
}

Analytics::Analytics(SaveDatabase& database, Transport transport) : Analytics(database, std::nullopt) {
    transport_ = std::move(transport);
}

void Analytics::report_event(std::string_view name, const EventParams& params) {
    const std::string json = params_to_json(params);
    insert_.bind_text(1, name);
    insert_.bind_text(2, json);
    insert_.step();
    insert_.reset();
    if (!on_report) return;
    // Observers hear of the event once it is committed (at once outside a transaction).
    database_->after_commit([this, reported = std::string(name), params] {
        if (on_report) on_report(reported, params);
    });
}

void Analytics::flush() {
    // Inside a transaction the events are not committed yet: deliver them once they are.
    if (database_->in_transaction()) {
        database_->after_commit([this] { flush(); });
        return;
    }
    if (transport_) {
        flush_to_transport();
    } else {
        flush_to_file();
    }
}

std::vector<Analytics::Queued> Analytics::take_queued(std::vector<std::string>& refused) {
    std::vector<Queued> queued;
    while (queued_.step()) {
        queued.push_back({queued_.column_int(0),
                          {std::string(queued_.column_text(1)), std::string(queued_.column_text(2))},
                          {}});
    }
    queued_.reset();
    std::vector<Queued> deliverable;
    for (auto& q : queued) {
        try {
            q.line = event_line(q.event) + '\n';
        } catch (const BadInput& error) {
            // Refused for good, so it is named once and holds back none of the events after it.
            refuse_.bind_int(1, q.id);
            refuse_.step();
            refuse_.reset();
            refused.push_back(std::string(error.what()) + " (outbox row " + std::to_string(q.id) + " of '" +
                              database_->file().string() + "'); it is skipped");
            continue;
        }
        deliverable.push_back(std::move(q));
    }
    return deliverable;
}

void Analytics::report_refused(const std::vector<std::string>& refused) {
    for (const auto& message : refused) flush_failed(message);
}

void Analytics::flush_failed(std::string_view message) {
    if (on_flush_error) on_flush_error(message);
}

void Analytics::mark_delivered(int64_t last_id) {
    SaveTransaction transaction(*database_);
    mark_sent_.bind_int(1, last_id);
    mark_sent_.step();
    mark_sent_.reset();
    if (clear_delivery_.valid()) {
        clear_delivery_.step();
        clear_delivery_.reset();
    }
    transaction.commit();
}

std::vector<SentEvent> Analytics::sent_events() const {
    std::vector<SentEvent> events;
    sent_.bind_int(1, delivered_but_unmarked());
    while (sent_.step()) events.push_back({std::string(sent_.column_text(0)), std::string(sent_.column_text(1))});
    sent_.reset();
    return events;
}

// --------------------------------------------------------------------------------------------- Transport

void Analytics::flush_to_transport() {
    std::vector<std::string> refused;
    std::vector<Queued> queued;
    {
        SaveTransaction transaction(*database_);
        queued = take_queued(refused);
        transaction.commit();
    }
    report_refused(refused);
    if (queued.empty()) return;
    std::vector<SentEvent> events;
    for (auto& q : queued) events.push_back(std::move(q.event));
    try {
        transport_(events);
    } catch (const std::exception& error) {
        flush_failed(error.what());
        return;
    }
    crash_point("analytics.flush", "delivered");
    // Only the events handed over: any reported by the transport itself wait for the next flush.
    mark_delivered(queued.back().id);
}

// ------------------------------------------------------------------------------------------- Events file

namespace {

// A file descriptor closed when it goes out of scope.
struct FileGuard {
    int fd = -1;
    ~FileGuard() {
        if (fd >= 0) ::close(fd);
    }
};

// Opens the events file for reading and writing, creating it when missing; `created` tells which.
int open_events_file(const fs::path& file, bool& created) {
    created = false;
    int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        created = fd >= 0;
    }
    return fd;
}

bool file_size(int fd, int64_t& size) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return false;
    size = info.st_size;
    return true;
}

bool read_at(int fd, int64_t offset, size_t length, std::string& out) {
    out.assign(length, '\0');
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, out.data() + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool write_at(int fd, int64_t offset, std::string_view data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::pwrite(fd, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// What the file holds where a recorded delivery's lines go.
enum class Holds { all_lines, part_of_them, something_else };

Holds what_file_holds(int fd, int64_t size, int64_t offset, const std::string& lines) {
    if (size < offset) return Holds::something_else;
    const int64_t length = static_cast<int64_t>(lines.size());
    const size_t present = static_cast<size_t>(std::min(size - offset, length));
    std::string bytes;
    if (!read_at(fd, offset, present, bytes) || lines.compare(0, present, bytes) != 0) return Holds::something_else;
    return static_cast<int64_t>(present) == length ? Holds::all_lines : Holds::part_of_them;
}

// Makes a newly created file's name durable too.
void sync_folder_of(const fs::path& file) {
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

void Analytics::flush_to_file() {
    // An unfinished earlier delivery goes first, so the file keeps the report order.
    if (!finish_delivery()) return;
    {
        // The file must be writable before anything is recorded for it.
        bool created = false;
        FileGuard file{open_events_file(events_file_, created)};
        if (file.fd < 0) {
            flush_failed("cannot open events file '" + events_file_.string() + "': " + std::strerror(errno));
            return;
        }
        int64_t size = 0;
        if (!file_size(file.fd, size)) {
            flush_failed("cannot read events file '" + events_file_.string() + "': " + std::strerror(errno));
            return;
        }
        if (created) sync_folder_of(events_file_);
        if (!record_delivery(size)) return;
    }
    crash_point("analytics.flush", "recorded");
    finish_delivery();
}

bool Analytics::record_delivery(int64_t offset) {
    std::vector<std::string> refused;
    SaveTransaction transaction(*database_);
    const std::vector<Queued> queued = take_queued(refused);
    std::string lines;
    for (const auto& q : queued) lines += q.line;
    if (!queued.empty()) {
        record_.bind_int(1, queued.back().id);
        record_.bind_int(2, offset);
        record_.bind_text(3, lines);
        record_.step();
        record_.reset();
    }
    transaction.commit();
    report_refused(refused);
    return !queued.empty();
}

std::optional<Analytics::Delivery> Analytics::recorded_delivery() const {
    if (!delivery_.valid()) return std::nullopt;
    std::optional<Delivery> delivery;
    if (delivery_.step())
        delivery = Delivery{delivery_.column_int(0), delivery_.column_int(1), std::string(delivery_.column_text(2))};
    delivery_.reset();
    return delivery;
}

bool Analytics::finish_delivery() {
    const std::optional<Delivery> delivery = recorded_delivery();
    if (!delivery) return true;
    const int64_t last_id = delivery->last_id;
    int64_t offset = delivery->offset;
    const std::string& lines = delivery->lines;

    bool created = false;
    FileGuard file{open_events_file(events_file_, created)};
    int64_t size = 0;
    if (file.fd < 0 || !file_size(file.fd, size)) {
        flush_failed("cannot open events file '" + events_file_.string() + "': " + std::strerror(errno));
        return false;
    }
    const Holds holds = what_file_holds(file.fd, size, offset, lines);
    if (holds == Holds::something_else) {
        // Not the file the lines were meant for any more: they go at its end.
        offset = size;
        move_delivery_.bind_int(1, offset);
        move_delivery_.step();
        move_delivery_.reset();
    }
    if (holds != Holds::all_lines) {
        // A cut-short earlier write of these lines is cut off and they are written whole, in two
        // halves so that a test can stop the process between them.
        const auto write_lines = [&] {
            const std::string_view text = lines;
            const size_t half = text.size() / 2;
            if (::ftruncate(file.fd, static_cast<off_t>(offset)) != 0) return false;
            if (!write_at(file.fd, offset, text.substr(0, half))) return false;
            crash_point("analytics.flush", "half-written");
            if (!write_at(file.fd, offset + static_cast<int64_t>(half), text.substr(half))) return false;
            return ::fsync(file.fd) == 0;
        };
        if (!write_lines()) {
            flush_failed("cannot write events file '" + events_file_.string() + "': " + std::strerror(errno));
            return false;
        }
        if (created) sync_folder_of(events_file_);
        crash_point("analytics.flush", "written");
    }
    mark_delivered(last_id);
    return true;
}

int64_t Analytics::delivered_but_unmarked() const {
    const std::optional<Delivery> delivery = recorded_delivery();
    if (!delivery) return 0;
    FileGuard file{::open(events_file_.c_str(), O_RDONLY | O_CLOEXEC)};
    int64_t size = 0;
    if (file.fd < 0 || !file_size(file.fd, size)) return 0;
    return what_file_holds(file.fd, size, delivery->offset, delivery->lines) == Holds::all_lines ? delivery->last_id
                                                                                                  : 0;
}

// ------------------------------------------------------------------------------------------ Command line

int events_command(const fs::path& save_dir, std::ostream& out) {
    // Listing only reads: a folder without a save lists nothing and is left as it is.
    SaveDatabase database(save_dir, SaveDatabase::Access::read);
    if (!database.is_open()) return 0;
    // Listing never delivers, so the transport is never called.
    Analytics analytics(database, [](const std::vector<SentEvent>&) {});
    for (const auto& event : analytics.sent_events()) {
        try {
            out << Analytics::event_line(event) << '\n';
        } catch (const BadInput& error) {
            throw BadInput("save database '" + database.file().string() + "': " + error.what());
        }
    }
    return 0;
}

}  // namespace platform
