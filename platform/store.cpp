// Sections:
//   Helpers        SQLite error messages, the expected schema
//   Checking       read-only check of an existing file before it is opened for writing
//   SaveDatabase   open, close, statements
//   Store          the persistent integers
//   Command line   `sealcast store`

#include "platform/store.h"

#include "platform/error.h"

#include <sqlite3.h>

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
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

// Runs on every open, hence IF NOT EXISTS. Names, column order and declared types must agree with
// expected_tables(), or a file created here would be refused the next time it is opened.
constexpr const char* k_schema =
    "CREATE TABLE IF NOT EXISTS store(key TEXT PRIMARY KEY, value INTEGER);"
    "CREATE TABLE IF NOT EXISTS outbox(id INTEGER PRIMARY KEY, name TEXT, params TEXT, sent INTEGER);";

struct ExpectedTable {
    const char* name;
    std::vector<std::pair<std::string, std::string>> columns;  // name, declared type
};

// check_contents() compares these columns with the file's exactly, order included. It also picks
// the two entries by position when it looks for unexpected objects, so a further table must be
// added to that test too.
const std::vector<ExpectedTable>& expected_tables() {
    static const std::vector<ExpectedTable> tables = {
        {"store", {{"key", "TEXT"}, {"value", "INTEGER"}}},
        {"outbox", {{"id", "INTEGER"}, {"name", "TEXT"}, {"params", "TEXT"}, {"sent", "INTEGER"}}},
    };
    return tables;
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// The error for a failed SQLite call on the file: a broken file is bad input, anything else is not.
[[noreturn]] void throw_sqlite_error(const fs::path& file, int code, const char* message) {
    // Extended result codes keep the primary code in their low eight bits. SQLITE_CANTOPEN_ISDIR,
    // for instance, is 526, and 526 & 0xff gives 14, which is SQLITE_CANTOPEN. Without the mask
    // such codes would miss the comparisons below.
    const int primary = code & 0xff;
    const std::string detail = message ? message : sqlite3_errstr(code);
    if (primary == SQLITE_NOTADB) throw BadInput("save database " + quoted(file) + " is not a SQLite database");
    if (primary == SQLITE_CORRUPT) throw BadInput("save database " + quoted(file) + " is corrupt: " + detail);
    if (primary == SQLITE_CANTOPEN || primary == SQLITE_PERM || primary == SQLITE_AUTH)
        throw BadInput("cannot open save database " + quoted(file) + ": " + detail);
    // Conditions such as a busy lock or a full disk end here, since they say nothing about whether
    // the file itself is acceptable.
    throw std::runtime_error("save database " + quoted(file) + ": " + detail);
}

// When SQLite cannot allocate a connection, a failed open leaves db null; the null message then
// makes throw_sqlite_error() fall back to the general text for the code.
[[noreturn]] void throw_connection_error(const fs::path& file, sqlite3* db, int code) {
    throw_sqlite_error(file, code, db ? sqlite3_errmsg(db) : nullptr);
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

// Checks the contents of an existing save file on a read-only connection: it must be an intact SQLite
// database that is either empty or holds exactly our tables.
void check_contents(const fs::path& file) {
    // SQLite usually hands back a connection even when opening fails. The guard closes it, after
    // its error message has been read.
    ConnectionGuard guard;
    const int rc = sqlite3_open_v2(file.c_str(), &guard.db, SQLITE_OPEN_READONLY, nullptr);
    if (rc != SQLITE_OK) throw_connection_error(file, guard.db, rc);
    sqlite3_busy_timeout(guard.db, k_busy_timeout_ms);

    // The argument 1 stops the check at the first problem. An intact file gives a single row
    // holding "ok".
    const auto problems = query(file, guard.db, "PRAGMA quick_check(1)");
    if (problems.empty() || problems[0].empty() || problems[0][0] != "ok") {
        std::string detail = problems.empty() || problems[0].empty() ? "integrity check gave no result" : problems[0][0];
        for (auto& c : detail)
            if (c == '\n') c = ' ';
        throw BadInput("save database " + quoted(file) + " is corrupt: " + detail);
    }

    const auto objects = query(file, guard.db, "SELECT type, name FROM sqlite_master");
    if (objects.empty()) return;  // an empty database (e.g. created but never written): ours to fill
    // Always throws, so the code after each call to it runs only when that test has passed.
    const auto foreign = [&](const std::string& why) {
        throw BadInput("save database " + quoted(file) + " is not a sealcast save: " + why);
    };
    for (const auto& object : objects) {
        const std::string& type = object[0];
        const std::string& name = object[1];
        const bool known_table =
            type == "table" && (name == expected_tables()[0].name || name == expected_tables()[1].name);
        // SQLite creates this index itself for the TEXT primary key of store. The outbox table has
        // no counterpart, because an INTEGER PRIMARY KEY is the row id and needs no separate
        // index.
        const bool known_index = type == "index" && name == "sqlite_autoindex_store_1";
        if (!known_table && !known_index) foreign("unexpected " + type + " '" + name + "'");
    }
    for (const auto& table : expected_tables()) {
        // Each row describes one column of the table, with the name in field 1 and the declared
        // type in field 2. A table that does not exist gives no rows rather than an error.
        const auto columns = query(file, guard.db, ("PRAGMA table_info(" + std::string(table.name) + ")").c_str());
        if (columns.empty()) foreign(std::string("no table '") + table.name + "'");
        std::vector<std::pair<std::string, std::string>> found;
        for (const auto& column : columns) found.emplace_back(column[1], column[2]);
        // Compares count, order, names and types together: a store table with a third column
        // yields three pairs against the expected two and is refused.
        if (found != table.columns) foreign(std::string("table '") + table.name + "' has other columns");
    }
}

// Checks an existing save file without changing it. Reading a WAL-mode file creates the -wal and -shm
// files beside it; when the file is refused, those that the check created are removed again, so a
// file that is not ours is left exactly as it was found.
void check_existing_file(const fs::path& file) {
    std::error_code error;
    // Follows links, so a link to a regular file is accepted, while a link whose target is gone is
    // refused here.
    const auto type = fs::status(file, error).type();
    if (type != fs::file_type::regular)
        throw BadInput("cannot open save database " + quoted(file) + ": it is not a regular file");

    const fs::path side_files[] = {fs::path(file.string() + "-wal"), fs::path(file.string() + "-shm")};
    bool existed[2];
    // Recorded before SQLite touches the file, since afterwards there is no telling which side
    // files were already there. Links are not followed, so even a dangling one counts as present
    // and is left alone.
    for (int i = 0; i < 2; ++i) existed[i] = fs::exists(fs::symlink_status(side_files[i], error));
    const auto remove_created = [&] {
        for (int i = 0; i < 2; ++i)
            if (!existed[i]) fs::remove(side_files[i], error);
    };
    try {
        // The connection inside is closed during unwinding, before a handler runs, so the side
        // files are removed only once this check no longer uses them.
        check_contents(file);
    } catch (const BadInput&) {
        // A BadInput already carries its full message and goes on unchanged; the next handler adds
        // a prefix and turns other failures, such as a lock that outlasted the timeout, into
        // BadInput.
        remove_created();
        throw;
    } catch (const std::exception& failure) {
        // Any failure to read the file while checking it means it cannot be used as it is.
        remove_created();
        throw BadInput(std::string("cannot read ") + failure.what());
    }
}

}  // namespace

// ------------------------------------------------------------------------------------------ SaveDatabase

namespace {

sqlite3* raw(SaveDatabase::Connection* connection) { return reinterpret_cast<sqlite3*>(connection); }

}  // namespace

// If open() throws, the destructor does not run, because the object was never completed; a
// connection still held by the guard in open() is closed there.
SaveDatabase::SaveDatabase(const fs::path& save_dir) { open(save_dir); }

SaveDatabase::~SaveDatabase() { close(); }

fs::path SaveDatabase::default_save_dir() {
    // Relative values are ignored, as the XDG rules ask.
    const char* data_home = std::getenv("XDG_DATA_HOME");
    // An empty value counts as unset. With XDG_DATA_HOME=/data the result is /data/sealcast.
    if (data_home && *data_home && fs::path(data_home).is_absolute()) return fs::path(data_home) / "sealcast";
    const char* home = std::getenv("HOME");
    if (home && *home) return fs::path(home) / ".local" / "share" / "sealcast";
    throw BadInput("cannot find the save folder: neither XDG_DATA_HOME nor HOME is set (use --save-dir)");
}

void SaveDatabase::open(const fs::path& save_dir) {
    // The old connection goes first, so a failed open leaves the database closed rather than still
    // attached to the previous file.
    close();

    std::error_code error;
    fs::create_directories(save_dir, error);
    if (error) throw BadInput("cannot create save folder " + quoted(save_dir) + ": " + error.message());
    if (!fs::is_directory(save_dir, error)) throw BadInput("save folder " + quoted(save_dir) + " is not a folder");
    // Write permission on the folder itself matters because SQLite creates its -wal and -shm files
    // next to the database; search permission is needed to reach any file inside.
    if (::access(save_dir.c_str(), W_OK | X_OK) != 0)
        throw BadInput("cannot write to save folder " + quoted(save_dir) + ": " + std::strerror(errno));

    const fs::path file = save_dir / k_file_name;
    // Does not follow links, so a dangling link counts as existing and goes to the check, which
    // refuses it. Otherwise the open below could create a database at the link's target.
    const bool exists = fs::symlink_status(file, error).type() != fs::file_type::not_found;
    // Must come before the writable open: the setup statements change the journal mode and add
    // tables, which would alter a file that belongs to something else.
    if (exists) check_existing_file(file);

    ConnectionGuard guard;
    int rc = sqlite3_open_v2(file.c_str(), &guard.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) throw_connection_error(file, guard.db, rc);
    // SQLite may fall back to read-only access when it cannot open a file for writing and still
    // report success, so the result code alone does not settle this.
    if (sqlite3_db_readonly(guard.db, "main") == 1)
        throw BadInput("save database " + quoted(file) + " is read-only");
    sqlite3_busy_timeout(guard.db, k_busy_timeout_ms);
    // From here on, errors carry extended codes, which is why throw_sqlite_error() masks them.
    sqlite3_extended_result_codes(guard.db, 1);

    // WAL with full sync: each autocommitted statement is on disk when it returns.
    char* message = nullptr;
    const std::string setup = std::string("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;") + k_schema;
    rc = sqlite3_exec(guard.db, setup.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        // Copied first, because SQLite owns the message buffer and it has to be freed before the
        // throwing call, which never returns.
        const std::string detail = message ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        throw_sqlite_error(file, rc, detail.c_str());
    }

    connection_ = reinterpret_cast<Connection*>(guard.db);
    // Ownership has moved to connection_; without this line the guard would close the connection
    // that the object now holds.
    guard.db = nullptr;
    save_dir_ = save_dir;
    file_ = file;
}

void SaveDatabase::close() {
    // close_v2 waits for statements still held by a Store or Analytics before it lets go.
    if (connection_) sqlite3_close_v2(raw(connection_));
    // Makes a repeated close() harmless, as when open() is followed by the destructor, and makes
    // prepare() and execute() report a closed database.
    connection_ = nullptr;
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

// The string may hold several statements, run in order until one fails. No callback is given, so
// result rows are dropped.
void SaveDatabase::execute(const std::string& sql) const {
    if (!connection_) throw std::logic_error("save database is not open");
    char* message = nullptr;
    const int rc = sqlite3_exec(raw(connection_), sql.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        const std::string detail = message ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        throw_sqlite_error(file_, rc, detail.c_str());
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

// ------------------------------------------------------------------------------------------------- Store

Store::Store(SaveDatabase& database)
    : get_(database.prepare("SELECT value FROM store WHERE key = ?1")),
      has_(database.prepare("SELECT 1 FROM store WHERE key = ?1")),
      set_(database.prepare("INSERT INTO store(key, value) VALUES(?1, ?2) "
                            "ON CONFLICT(key) DO UPDATE SET value = excluded.value")),
      delete_all_(database.prepare("DELETE FROM store")),
      all_(database.prepare("SELECT key, value FROM store ORDER BY key")) {}

// A missing key reads as 0, just like a stored 0; has_key() tells the two apart.
int Store::get_int(std::string_view key) const {
    get_.bind_text(1, key);
    // The value is taken before reset(), after which the row can no longer be read.
    const int value = get_.step() ? static_cast<int>(get_.column_int(0)) : 0;
    get_.reset();
    return value;
}

bool Store::has_key(std::string_view key) const {
    has_.bind_text(1, key);
    const bool found = has_.step();
    has_.reset();
    return found;
}

// Setting a key to 1 and then to 2 leaves one row holding 2, because the conflict clause updates
// the existing row.
void Store::set_int(std::string_view key, int value) {
    set_.bind_text(1, key);
    set_.bind_int(2, value);
    set_.step();
    set_.reset();
    // Reached only after the write succeeded, since step() throws on failure. The statement is
    // already reset, so the callback can itself use the store.
    if (on_write) on_write(key, value);
}

// Empties only the store table, leaving outbox rows in place, and does not call on_write.
void Store::delete_all() {
    delete_all_.step();
    delete_all_.reset();
}

std::vector<std::pair<std::string, int>> Store::all() const {
    // Keys are copied into owned strings, because each view from column_text() ends at the next
    // step.
    std::vector<std::pair<std::string, int>> entries;
    while (all_.step()) entries.emplace_back(std::string(all_.column_text(0)), static_cast<int>(all_.column_int(1)));
    all_.reset();
    return entries;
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
        // Parsing must consume the whole text: "12x" stops at the x and is refused, as is
        // "2147483648", which exceeds the 32-bit range. A leading minus is accepted, a leading
        // plus or space is not.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || error != std::errc() || end != text.data() + text.size())
            throw BadInput("store set: VALUE '" + text + "' is not a 32-bit integer; " + usage);
    }

    // Even a plain listing creates the folder and an empty database when there are none.
    SaveDatabase database(save_dir);
    // Declared after the database so that it is destroyed first, finalizing its statements before
    // the connection closes.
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
