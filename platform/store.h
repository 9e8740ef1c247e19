#pragma once
// The save database and the persistent integers kept in it.
//
// Sections:
//   SaveDatabase     opens (or creates) save.db in a save folder, refusing corrupt or foreign files
//   SaveTransaction  groups writes that belong together into one commit
//   Store            the persistent integers: missing keys read 0, every write committed at once
//   Command line     `sealcast store [set KEY VALUE | reset]`
//
// One SQLite file per save folder holds both the store and the analytics outbox. An existing file is
// checked read-only before anything writes to it, so a file that is not ours is never touched, and
// only a missing or zero-length file is taken as a new save.

#include "platform/save_lock.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// ------------------------------------------------------------------------------------------ SaveDatabase

class SaveDatabase {
public:
    // A run that writes, or a command that only reads.
    enum class Access { write, read };

    // A prepared statement of this database; move-only, finalized when destroyed.
    class Statement {
    public:
        Statement() = default;
        ~Statement();
        Statement(Statement&& other) noexcept;
        Statement& operator=(Statement&& other) noexcept;
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;

        // Binds a parameter (1-based); the text must stay alive until reset().
        void bind_text(int index, std::string_view text);
        // Binds an integer parameter (1-based).
        void bind_int(int index, int64_t value);
        // Runs one step: true when a row is ready, false when done. Resets itself before throwing.
        bool step();
        // Integer value of a column (0-based) of the current row.
        int64_t column_int(int column) const;
        // Text of a column (0-based) of the current row; valid until the next step or reset.
        std::string_view column_text(int column) const;
        // Makes the statement ready to run again and clears its bindings.
        void reset();
        // True when it holds a prepared statement.
        bool valid() const { return handle_ != nullptr; }

        struct Handle;  // opaque, known only to the implementation

    private:
        friend class SaveDatabase;
        Handle* handle_ = nullptr;
        const SaveDatabase* owner_ = nullptr;
    };

    SaveDatabase() = default;
    // Opens save.db in the folder; see open().
    explicit SaveDatabase(const std::filesystem::path& save_dir, Access access = Access::write);
    ~SaveDatabase();
    SaveDatabase(const SaveDatabase&) = delete;
    SaveDatabase& operator=(const SaveDatabase&) = delete;

    // The save folder by XDG rules: $XDG_DATA_HOME/sealcast, else $HOME/.local/share/sealcast; in the
    // browser /save (see host.h).
    static std::filesystem::path default_save_dir();

    // Locks the save folder and opens save.db in it. To write, the folder and the file are created when
    // missing; to read, nothing is created, and a missing folder or file (or a zero-length one) leaves
    // the database closed: there is no save yet. Throws BadInput naming the folder when it cannot be
    // created, written or locked (another run holds it), and naming the file when it is corrupt,
    // foreign, read-only (to write), unreadable or locked by another program.
    void open(const std::filesystem::path& save_dir, Access access = Access::write);
    // True once open() found or created a save.
    bool is_open() const { return connection_ != nullptr; }
    // True when opened to read only.
    bool read_only() const { return access_ == Access::read; }
    // The save folder given to open().
    const std::filesystem::path& save_dir() const { return save_dir_; }
    // The database file, <save_dir>/save.db.
    const std::filesystem::path& file() const { return file_; }

    // Prepares a statement for repeated use.
    Statement prepare(std::string_view sql) const;
    // Runs statements that return no rows.
    void execute(const std::string& sql) const;
    // True when the database has a table of that name.
    bool has_table(std::string_view name) const;

    // Starts a transaction (taking the write lock at once); the writes until commit() land together.
    // Transactions do not nest; SaveTransaction joins an open one instead.
    void begin();
    // Commits the open transaction, then runs the actions queued by after_commit() in order.
    void commit();
    // Rolls the open transaction back and drops the queued actions.
    void rollback();
    // True while a transaction is open.
    bool in_transaction() const { return in_transaction_; }
    // Runs `action` once the open transaction has committed, or at once when none is open.
    void after_commit(std::function<void()> action);
    // How many transactions were rolled back so far: a cache of the contents reloads when it changes.
    uint64_t rollbacks() const { return rollbacks_; }

    struct Connection;  // opaque, known only to the implementation

private:
    void close();

    SaveFolderLock lock_;
    Connection* connection_ = nullptr;
    Access access_ = Access::write;
    std::filesystem::path save_dir_;
    std::filesystem::path file_;
    // Side files (-wal, -shm) that a read-only connection created and that go when it closes.
    std::vector<std::filesystem::path> created_side_files_;
    bool in_transaction_ = false;
    std::vector<std::function<void()>> after_commit_;
    uint64_t rollbacks_ = 0;
};

// -------------------------------------------------------------------------------------- SaveTransaction

class Store;

// Makes the writes done while it lives (store values, analytics reports, on the store's database) one
// commit: commit() makes them durable together, and a transaction left without commit() (an exception)
// rolls them all back. Inside an open transaction it joins that one and its commit() does nothing; a
// null store gives a transaction that does nothing. Analytics flushes asked for inside it run after
// the commit, and so do the store's and the analytics' write observers.
class SaveTransaction {
public:
    explicit SaveTransaction(Store* store);
    explicit SaveTransaction(SaveDatabase& database);
    ~SaveTransaction();
    SaveTransaction(const SaveTransaction&) = delete;
    SaveTransaction& operator=(const SaveTransaction&) = delete;

    // Commits the writes made since the transaction began.
    void commit();

private:
    SaveDatabase* owned_ = nullptr;  // the database whose transaction this one began
};

// ------------------------------------------------------------------------------------------------- Store

// The persistent integers. The store reads the table once and then answers reads from memory; every
// write goes to the database (committed before the call returns, or with the open transaction) and to
// memory alike. It must be the only writer of its table while it lives (the save folder lock sees to
// that between runs). Keep the SaveDatabase alive as long as the Store.
class Store {
public:
    // Uses the store table of an open save database.
    explicit Store(SaveDatabase& database);

    // The value of the key; a missing key reads 0, and a stored value beyond the int range reads as the
    // nearest int.
    int get_int(std::string_view key) const;
    // True when the key has been written.
    bool has_key(std::string_view key) const;
    // Writes the key, committed before this returns (or with the open transaction); then calls on_write.
    void set_int(std::string_view key, int value);
    // Adds `delta` to the key's value, saturating at the int limits, writes it as set_int does and
    // returns the value written.
    int add_int(std::string_view key, int64_t delta);
    // Deletes every key.
    void delete_all();
    // Every key and its value as stored, sorted by key.
    std::vector<std::pair<std::string, int64_t>> all() const;
    // The database the values live in.
    SaveDatabase& database() const { return *database_; }

    // Called after each set_int with the key and value written.
    std::function<void(std::string_view key, int value)> on_write;

private:
    // Reads the whole table into memory (at construction and after a rollback).
    void load() const;
    // The cached entry of the key, or null.
    const std::pair<std::string, int64_t>* find(std::string_view key) const;

    SaveDatabase* database_;
    SaveDatabase::Statement set_;
    SaveDatabase::Statement delete_all_;
    mutable SaveDatabase::Statement all_;
    // Every stored key and value, sorted by key.
    mutable std::vector<std::pair<std::string, int64_t>> values_;
    mutable uint64_t loaded_at_rollbacks_ = 0;
};

// ------------------------------------------------------------------------------------------ Command line

// `sealcast store`: no args prints KEY=VALUE lines sorted by key; `set KEY VALUE` writes one integer;
// `reset` deletes them all. Bad arguments throw BadInput with the usage. Returns the exit code.
int store_command(const std::filesystem::path& save_dir, const std::vector<std::string>& args, std::ostream& out);

}  // namespace platform
