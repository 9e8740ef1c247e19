// Sections:
//   Helpers        SQLite error messages, the journal mode, the expected schema
//   Checking       read-only check of an existing file before it is opened for writing
//   SaveDatabase   open, close, statements, transactions
//   Store          the persistent integers
//   Command line   `sealcast store`

#include "platform/store.h"

#include "platform/crash_point.h"
#include "platform/error.h"
#include "platform/host.h"

#include <sqlite3.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <system_error>

namespace platform {

namespace fs = std::filesystem;

// ----------------------------------------------------------------------------------------------- Helpers

namespace {

constexpr const char* k_file_name = "save.db";
// Used by the checking and the writing connection alike: a lock held by another process is waited
// for up to two seconds before a call fails as busy.
constexpr int k_busy_timeout_ms = 2000;

// How the save database journals its writes, set when a run opens it for writing, with full sync: each
// commit is on disk when it returns. WAL where the file system shares memory between connections; the
// rollback journal where it cannot (the browser). Nothing else depends on the choice.
const char* journal_setup() {
    return save_folder_shares_memory() ? "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                                       : "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;";
}

// Every commit of a writing run (an explicit transaction or a single statement): the host makes the
// save folder lasting (the browser copies it to IndexedDB). Runs inside the commit, before it finishes;
// the copy itself happens after the current call returns to the browser.
int on_commit(void*) {
    persist_save_folder();
    return 0;
}

// The tables, created together in one transaction. outbox.sent: 0 queued, 1 delivered, 2 refused (its
// parameters are not a JSON object). delivery: at most one row, the analytics lines being appended to
// the events file and where, kept until the outbox rows are marked delivered (see analytics.cpp).
constexpr const char* k_schema =
    "CREATE TABLE IF NOT EXISTS store(key TEXT PRIMARY KEY, value INTEGER);"
    "CREATE TABLE IF NOT EXISTS outbox(id INTEGER PRIMARY KEY, name TEXT, params TEXT, sent INTEGER);"
    "CREATE TABLE IF NOT EXISTS delivery(last_id INTEGER, file_offset INTEGER, lines TEXT);";

struct ExpectedTable {
    const char* name;
    std::vector<std::pair<std::string, std::string>> columns;  // name, declared type
    bool required;  // false: saves written before the table existed lack it, and it is added on open
};

const std::vector<ExpectedTable>& expected_tables() {
    static const std::vector<ExpectedTable> tables = {
        {"store", {{"key", "TEXT"}, {"value", "INTEGER"}}, true},
        {"outbox", {{"id", "INTEGER"}, {"name", "TEXT"}, {"params", "TEXT"}, {"sent", "INTEGER"}}, true},
        {"delivery", {{"last_id", "INTEGER"}, {"file_offset", "INTEGER"}, {"lines", "TEXT"}}, false},
    };
    return tables;
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// The error for a failed SQLite call on the file: a broken or locked file is bad input, anything else
// is not.
[[noreturn]] void throw_sqlite_error(const fs::path& file, int code, const char* message) {
    const int primary = code & 0xff;
    const std::string detail = message ? message : sqlite3_errstr(code);
    if (primary == SQLITE_NOTADB) throw BadInput("save database " + quoted(file) + " is not a SQLite database");
    if (primary == SQLITE_CORRUPT) throw BadInput("save database " + quoted(file) + " is corrupt: " + detail);
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        throw BadInput("save database " + quoted(file) + " is locked by another program");
    if (primary == SQLITE_READONLY) throw BadInput("save database " + quoted(file) + " is read-only");
    if (primary == SQLITE_CANTOPEN || primary == SQLITE_PERM || primary == SQLITE_AUTH)
        throw BadInput("cannot open save database " + quoted(file) + ": " + detail);
    throw std::runtime_error("save database " + quoted(file) + ": " + detail);
}

// When SQLite cannot allocate a connection, a failed open leaves db null; the null message then
// makes throw_sqlite_error() fall back to the general text for the code.
[[noreturn]] void throw_connection_error(const fs::path& file, sqlite3* db, int code) {
    throw_sqlite_error(file, code, db ? sqlite3_errmsg(db) : nullptr);
}

// Runs statements that return no rows on a connection.
void exec(const fs::path& file, sqlite3* db, const char* sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        const std::string detail = message ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        throw_sqlite_error(file, rc, detail.c_str());
    }
}

// Closes a connection when it goes out of scope.
struct ConnectionGuard {
    // Closing a null connection does nothing, so setting this to null is how open() takes
    // ownership away from the guard.
    sqlite3* db = nullptr;
    ~ConnectionGuard() { sqlite3_close_v2(db); }
};

// Finalizes a statement when it goes out of scope.
struct StatementGuard {
    sqlite3_stmt* stmt = nullptr;
    ~StatementGuard() { sqlite3_finalize(stmt); }
};

// The -wal and -shm files beside a database that were not there when this was made. A connection that
// only reads a WAL-mode file creates them; removing them again afterwards leaves the folder as it was.
class SideFiles {
public:
    explicit SideFiles(const fs::path& file)
        : paths_{fs::path(file.string() + "-wal"), fs::path(file.string() + "-shm")} {
        std::error_code error;
        for (size_t i = 0; i < paths_.size(); ++i) existed_[i] = fs::exists(fs::symlink_status(paths_[i], error));
    }
    // Those that exist now and did not before.
    std::vector<fs::path> created() const {
        std::vector<fs::path> out;
        std::error_code error;
        for (size_t i = 0; i < paths_.size(); ++i)
            if (!existed_[i] && fs::exists(fs::symlink_status(paths_[i], error))) out.push_back(paths_[i]);
        return out;
    }
    static void remove(const std::vector<fs::path>& paths) {
        std::error_code error;
        for (const auto& path : paths) fs::remove(path, error);
    }

private:
    std::array<fs::path, 2> paths_;
    std::array<bool, 2> existed_{};
};

std::string column_string(sqlite3_stmt* stmt, int column) {
    // The text is fetched before its byte count, because fetching may convert the value and the
    // count must describe the converted text. SQL NULL becomes an empty string.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt, column))) : std::string();
}

// Runs a query on a checking connection and returns its rows as text.
std::vector<std::vector<std::string>> query(const fs::path& file, sqlite3* db, const char* sql) {
    // Declared before the prepare call, so the statement is finalized on both throwing paths as
    // well as on return.
    StatementGuard guard;
    int rc = sqlite3_prepare_v2(db, sql, -1, &guard.stmt, nullptr);
    if (rc != SQLITE_OK) throw_connection_error(file, db, rc);
    std::vector<std::vector<std::string>> rows;
    while ((rc = sqlite3_step(guard.stmt)) == SQLITE_ROW) {
        auto& row = rows.emplace_back();
        for (int c = 0; c < sqlite3_column_count(guard.stmt); ++c) row.push_back(column_string(guard.stmt, c));
    }
    // The loop ends on any code other than a row, so a read that failed halfway must be told apart
    // from a normal end; otherwise partial rows would pass as the full result.
    if (rc != SQLITE_DONE) throw_connection_error(file, db, rc);
    return rows;
}

// ---------------------------------------------------------------------------------------------- Checking

// The first bytes of every SQLite database file, and its smallest possible size (one page).
constexpr char k_sqlite_header[] = "SQLite format 3";  // with its terminating zero: 16 bytes
constexpr uintmax_t k_smallest_database = 512;

// Checks the first bytes of a non-empty file: SQLite itself takes a file shorter than its header as an
// empty database, which would make a damaged save look new.
void check_header(const fs::path& file, uintmax_t size) {
    char header[sizeof(k_sqlite_header)] = {};
    std::ifstream in(file, std::ios::binary);
    in.read(header, sizeof(header));
    if (!in || std::memcmp(header, k_sqlite_header, sizeof(header)) != 0)
        throw BadInput("save database " + quoted(file) + " is not a SQLite database");
    if (size < k_smallest_database)
        throw BadInput("save database " + quoted(file) + " is corrupt: only " + std::to_string(size) +
                       " bytes, shorter than one page");
}

// Checks the contents of an existing save file on a read-only connection: it must be an intact SQLite
// database that is either empty or holds our tables and nothing else.
void check_contents(const fs::path& file) {
    ConnectionGuard guard;
    const int rc = sqlite3_open_v2(file.c_str(), &guard.db, SQLITE_OPEN_READONLY, nullptr);
    if (rc != SQLITE_OK) throw_connection_error(file, guard.db, rc);
    sqlite3_busy_timeout(guard.db, k_busy_timeout_ms);
    sqlite3_extended_result_codes(guard.db, 1);

    const auto problems = query(file, guard.db, "PRAGMA quick_check(1)");
    if (problems.empty() || problems[0].empty() || problems[0][0] != "ok") {
        std::string detail = problems.empty() || problems[0].empty() ? "integrity check gave no result" : problems[0][0];
        for (auto& c : detail)
            if (c == '\n') c = ' ';
        throw BadInput("save database " + quoted(file) + " is corrupt: " + detail);
    }

    const auto objects = query(file, guard.db, "SELECT type, name FROM sqlite_master");
    if (objects.empty()) return;  // an empty database (e.g. created but never written): ours to fill
    const auto foreign = [&](const std::string& why) {
        throw BadInput("save database " + quoted(file) + " is not a sealcast save: " + why);
    };
    for (const auto& object : objects) {
        const std::string& type = object[0];
        const std::string& name = object[1];
        const bool known_table = type == "table" && std::any_of(expected_tables().begin(), expected_tables().end(),
                                                                [&](const auto& t) { return name == t.name; });
        const bool known_index = type == "index" && name == "sqlite_autoindex_store_1";
        if (!known_table && !known_index) foreign("unexpected " + type + " '" + name + "'");
    }
    for (const auto& table : expected_tables()) {
        const auto columns = query(file, guard.db, ("PRAGMA table_info(" + std::string(table.name) + ")").c_str());
        if (columns.empty()) {
            if (table.required) foreign(std::string("no table '") + table.name + "'");
            continue;
        }
        std::vector<std::pair<std::string, std::string>> found;
        for (const auto& column : columns) found.emplace_back(column[1], column[2]);
        if (found != table.columns) foreign(std::string("table '") + table.name + "' has other columns");
    }
}

// Checks a non-empty existing save file without changing it. Any side files that reading it created
// are the caller's to remove (see SideFiles).
void check_existing_file(const fs::path& file, uintmax_t size) {
    check_header(file, size);
    try {
        check_contents(file);
    } catch (const BadInput&) {
        throw;
    } catch (const std::exception& failure) {
        // Any failure to read the file while checking it means it cannot be used as it is.
        throw BadInput(std::string("cannot read ") + failure.what());
    }
}

}  // namespace

// ------------------------------------------------------------------------------------------ SaveDatabase

namespace {

sqlite3* raw(SaveDatabase::Connection* connection) { return reinterpret_cast<sqlite3*>(connection); }

}  // namespace

SaveDatabase::SaveDatabase(const fs::path& save_dir, Access access) { open(save_dir, access); }

SaveDatabase::~SaveDatabase() { close(); }

fs::path SaveDatabase::default_save_dir() { return default_save_folder(); }

void SaveDatabase::open(const fs::path& save_dir, Access access) {
    close();
    access_ = access;
    if (save_dir.empty()) throw BadInput("the save folder name is empty");
    const bool write = access == Access::write;
    const fs::path file = save_dir / k_file_name;

    std::error_code error;
    if (write) {
        fs::create_directories(save_dir, error);
        if (error) throw BadInput("cannot create save folder " + quoted(save_dir) + ": " + error.message());
    }
    const auto folder_type = fs::status(save_dir, error).type();
    if (!write && folder_type == fs::file_type::not_found) return;  // no save here yet
    if (folder_type != fs::file_type::directory)
        throw BadInput("save folder " + quoted(save_dir) + " is not a folder");
    if (write && ::access(save_dir.c_str(), W_OK | X_OK) != 0)
        throw BadInput("cannot write to save folder " + quoted(save_dir) + ": " + std::strerror(errno));

    const auto file_type = fs::symlink_status(file, error).type();
    if (!write && file_type == fs::file_type::not_found) return;
    lock_.acquire(save_dir, write ? SaveFolderLock::Mode::exclusive : SaveFolderLock::Mode::shared);
    try {
        const bool exists = file_type != fs::file_type::not_found;
        if (exists && fs::status(file, error).type() != fs::file_type::regular)
            throw BadInput("cannot open save database " + quoted(file) + ": it is not a regular file");
        const uintmax_t size = exists ? fs::file_size(file, error) : 0;
        if (!write && size == 0) {  // an empty save: nothing to read
            lock_.release(true);
            return;
        }
        if (write && exists && ::access(file.c_str(), W_OK) != 0)
            throw BadInput("save database " + quoted(file) + " is read-only");

        // Whatever reading creates beside the file goes again when it is refused, and, for a command
        // that only reads, when the database closes.
        SideFiles side_files(file);
        try {
            if (size > 0) check_existing_file(file, size);

            ConnectionGuard guard;
            const int flags = write ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
            const int rc = sqlite3_open_v2(file.c_str(), &guard.db, flags, nullptr);
            if (rc != SQLITE_OK) throw_connection_error(file, guard.db, rc);
            if (write && sqlite3_db_readonly(guard.db, "main") == 1)
                throw BadInput("save database " + quoted(file) + " is read-only");
            sqlite3_busy_timeout(guard.db, k_busy_timeout_ms);
            sqlite3_extended_result_codes(guard.db, 1);

            if (write) {
                exec(file, guard.db, journal_setup());
                sqlite3_commit_hook(guard.db, on_commit, nullptr);
                // The schema in one transaction, so no reader ever sees half of it.
                exec(file, guard.db, "BEGIN IMMEDIATE");
                try {
                    exec(file, guard.db, k_schema);
                    exec(file, guard.db, "COMMIT");
                } catch (...) {
                    sqlite3_exec(guard.db, "ROLLBACK", nullptr, nullptr, nullptr);
                    throw;
                }
            }
            connection_ = reinterpret_cast<Connection*>(guard.db);
            guard.db = nullptr;
        } catch (...) {
            SideFiles::remove(side_files.created());
            throw;
        }
        if (!write) created_side_files_ = side_files.created();
    } catch (...) {
        lock_.release(true);
        throw;
    }
    save_dir_ = save_dir;
    file_ = file;
}

void SaveDatabase::close() {
    // close_v2 waits for statements still held by a Store or Analytics before it lets go.
    if (connection_) {
        if (in_transaction_) sqlite3_exec(raw(connection_), "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(raw(connection_));
    }
    connection_ = nullptr;
    in_transaction_ = false;
    after_commit_.clear();
    // A command that only read leaves nothing behind, unless another reader still uses what it made.
    if (access_ == Access::read && lock_.upgrade()) {
        SideFiles::remove(created_side_files_);
        lock_.release(true);
    }
    created_side_files_.clear();
    lock_.release();
}

SaveDatabase::Statement SaveDatabase::prepare(std::string_view sql) const {
    if (!connection_) throw std::logic_error("save database is not open");
    sqlite3_stmt* stmt = nullptr;
    // The length is passed because a string_view need not end in a zero byte. The persistent flag
    // tells SQLite that the statement will be kept and reused.
    const int rc = sqlite3_prepare_v3(raw(connection_), sql.data(), static_cast<int>(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) throw_connection_error(file_, raw(connection_), rc);
    Statement statement;
    statement.handle_ = reinterpret_cast<Statement::Handle*>(stmt);
    // Used to name the file in errors, so the SaveDatabase must stay at the same address for as
    // long as its statements are in use.
    statement.owner_ = this;
    return statement;
}

void SaveDatabase::execute(const std::string& sql) const {
    if (!connection_) throw std::logic_error("save database is not open");
    exec(file_, raw(connection_), sql.c_str());
}

bool SaveDatabase::has_table(std::string_view name) const {
    Statement statement = prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
    statement.bind_text(1, name);
    const bool found = statement.step();
    statement.reset();
    return found;
}

void SaveDatabase::begin() {
    if (!connection_) throw std::logic_error("save database is not open");
    if (in_transaction_) throw std::logic_error("save database: a transaction is already open");
    // IMMEDIATE takes the write lock now, so a locked file fails here rather than at the commit.
    exec(file_, raw(connection_), "BEGIN IMMEDIATE");
    in_transaction_ = true;
}

void SaveDatabase::commit() {
    if (!in_transaction_) throw std::logic_error("save database: no transaction to commit");
    crash_point("save.commit");
    try {
        exec(file_, raw(connection_), "COMMIT");
    } catch (...) {
        rollback();
        throw;
    }
    in_transaction_ = false;
    // The actions run outside the transaction: whatever they write commits on its own.
    std::vector<std::function<void()>> actions;
    actions.swap(after_commit_);
    for (auto& action : actions) action();
}

void SaveDatabase::rollback() {
    if (!in_transaction_) return;
    in_transaction_ = false;
    after_commit_.clear();
    ++rollbacks_;
    sqlite3_exec(raw(connection_), "ROLLBACK", nullptr, nullptr, nullptr);
}

void SaveDatabase::after_commit(std::function<void()> action) {
    if (in_transaction_) {
        after_commit_.push_back(std::move(action));
    } else {
        action();
    }
}

namespace {

sqlite3_stmt* raw(SaveDatabase::Statement::Handle* handle) { return reinterpret_cast<sqlite3_stmt*>(handle); }

}  // namespace

SaveDatabase::Statement::~Statement() { sqlite3_finalize(raw(handle_)); }

SaveDatabase::Statement::Statement(Statement&& other) noexcept : handle_(other.handle_), owner_(other.owner_) {
    // Leaves the source with nothing to finalize; otherwise both destructors would release the
    // same statement.
    other.handle_ = nullptr;
}

SaveDatabase::Statement& SaveDatabase::Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        // Releases the statement held so far before its handle is overwritten. The self-assignment
        // test keeps this from finalizing the very handle that should be kept.
        sqlite3_finalize(raw(handle_));
        handle_ = other.handle_;
        owner_ = other.owner_;
        other.handle_ = nullptr;
    }
    return *this;
}

// SQLITE_STATIC means SQLite keeps only a pointer, so the caller's text must stay alive and
// unchanged until reset() or a new binding. Parameter indexes start at 1, unlike the column
// numbers below.
void SaveDatabase::Statement::bind_text(int index, std::string_view text) {
    const int rc = sqlite3_bind_text64(raw(handle_), index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
    if (rc != SQLITE_OK) throw_sqlite_error(owner_->file(), rc, nullptr);
}

void SaveDatabase::Statement::bind_int(int index, int64_t value) {
    const int rc = sqlite3_bind_int64(raw(handle_), index, value);
    if (rc != SQLITE_OK) throw_sqlite_error(owner_->file(), rc, nullptr);
}

// True means a row is ready to read; false means the statement has finished. After use the caller
// must call reset(), which the failure path does itself.
bool SaveDatabase::Statement::step() {
    const int rc = sqlite3_step(raw(handle_));
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Copied before reset(), since later calls on the connection may replace the message.
    const std::string detail = sqlite3_errmsg(sqlite3_db_handle(raw(handle_)));
    reset();
    throw_sqlite_error(owner_->file(), rc, detail.c_str());
}

int64_t SaveDatabase::Statement::column_int(int column) const { return sqlite3_column_int64(raw(handle_), column); }

// The view points into SQLite's memory and ends with the next step() or reset(), so a caller that
// keeps the text must copy it. SQL NULL gives an empty view.
std::string_view SaveDatabase::Statement::column_text(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw(handle_), column));
    if (!text) return {};
    return {text, static_cast<size_t>(sqlite3_column_bytes(raw(handle_), column))};
}

// Resetting alone keeps the bindings, so they are cleared as well; otherwise the statement would
// hold on to text pointers whose owners may be gone. It also ends the read that a SELECT stopped
// at a row keeps open.
void SaveDatabase::Statement::reset() {
    sqlite3_reset(raw(handle_));
    sqlite3_clear_bindings(raw(handle_));
}

// -------------------------------------------------------------------------------------- SaveTransaction

SaveTransaction::SaveTransaction(Store* store) {
    if (store != nullptr && !store->database().in_transaction()) {
        store->database().begin();
        owned_ = &store->database();
    }
}

SaveTransaction::SaveTransaction(SaveDatabase& database) {
    if (!database.in_transaction()) {
        database.begin();
        owned_ = &database;
    }
}

SaveTransaction::~SaveTransaction() {
    if (owned_) owned_->rollback();
}

void SaveTransaction::commit() {
    SaveDatabase* database = owned_;
    owned_ = nullptr;
    if (database) database->commit();
}

// ------------------------------------------------------------------------------------------------- Store

namespace {

int clamp_to_int(int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX)); }

bool key_less(const std::pair<std::string, int64_t>& entry, std::string_view key) { return entry.first < key; }

}  // namespace

Store::Store(SaveDatabase& database)
    : database_(&database),
      set_(database.prepare("INSERT INTO store(key, value) VALUES(?1, ?2) "
                            "ON CONFLICT(key) DO UPDATE SET value = excluded.value")),
      delete_all_(database.prepare("DELETE FROM store")),
      all_(database.prepare("SELECT key, value FROM store")) {
    load();
}

void Store::load() const {
    values_.clear();
    while (all_.step()) values_.emplace_back(std::string(all_.column_text(0)), all_.column_int(1));
    all_.reset();
    std::sort(values_.begin(), values_.end());
    loaded_at_rollbacks_ = database_->rollbacks();
}

const std::pair<std::string, int64_t>* Store::find(std::string_view key) const {
    // A rolled-back transaction may have taken back writes that are already in memory.
    if (loaded_at_rollbacks_ != database_->rollbacks()) load();
    const auto it = std::lower_bound(values_.begin(), values_.end(), key, key_less);
    return it != values_.end() && it->first == key ? &*it : nullptr;
}

int Store::get_int(std::string_view key) const {
    const auto* entry = find(key);
    return entry ? clamp_to_int(entry->second) : 0;
}

bool Store::has_key(std::string_view key) const { return find(key) != nullptr; }

void Store::set_int(std::string_view key, int value) {
    find(key);  // reloads first when a rollback has made memory stale
    set_.bind_text(1, key);
    set_.bind_int(2, value);
    set_.step();
    set_.reset();
    const auto it = std::lower_bound(values_.begin(), values_.end(), key, key_less);
    if (it != values_.end() && it->first == key) {
        it->second = value;
    } else {
        values_.emplace(it, std::string(key), value);
    }
    crash_point("store.set", key);
    if (!on_write) return;
    // Observers hear of the write once it is committed (at once outside a transaction).
    database_->after_commit([this, written = std::string(key), value] {
        if (on_write) on_write(written, value);
    });
}

int Store::add_int(std::string_view key, int64_t delta) {
    const auto* entry = find(key);
    const int64_t current = entry ? entry->second : 0;
    // Clamped first, both lie far inside the 64-bit range: the sum cannot overflow before it saturates.
    const int64_t limited_delta = std::clamp<int64_t>(delta, -(int64_t{1} << 40), int64_t{1} << 40);
    const int64_t limited_current = std::clamp<int64_t>(current, INT_MIN, INT_MAX);
    const int value = clamp_to_int(limited_current + limited_delta);
    set_int(key, value);
    return value;
}

void Store::delete_all() {
    delete_all_.step();
    delete_all_.reset();
    values_.clear();
    loaded_at_rollbacks_ = database_->rollbacks();
}

std::vector<std::pair<std::string, int64_t>> Store::all() const {
    if (loaded_at_rollbacks_ != database_->rollbacks()) load();
    return values_;
}

// ------------------------------------------------------------------------------------------ Command line

int store_command(const fs::path& save_dir, const std::vector<std::string>& args, std::ostream& out) {
    static const std::string usage = "usage: sealcast store [set KEY VALUE | reset]";
    // Arguments are checked before the save folder is touched.
    const bool list = args.empty();
    const bool set = args.size() == 3 && args[0] == "set";
    const bool reset = args.size() == 1 && args[0] == "reset";
    if (!list && !set && !reset) {
        std::string given;
        for (const auto& arg : args) given += (given.empty() ? "" : " ") + arg;
        throw BadInput("store: bad arguments '" + given + "'; " + usage);
    }
    int32_t value = 0;
    if (set) {
        const std::string& text = args[2];
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || error != std::errc() || end != text.data() + text.size())
            throw BadInput("store set: VALUE '" + text + "' is not a 32-bit integer; " + usage);
    }

    // Listing only reads: a folder without a save lists nothing and is left as it is.
    SaveDatabase database(save_dir, list ? SaveDatabase::Access::read : SaveDatabase::Access::write);
    if (!database.is_open()) return 0;
    Store store(database);
    if (list) {
        for (const auto& [key, stored] : store.all()) out << key << '=' << stored << '\n';
    } else if (set) {
        store.set_int(args[1], value);
    } else {
        store.delete_all();
    }
    return 0;
}

}  // namespace platform
