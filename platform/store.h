#pragma once
// The save database and the persistent integers kept in it.
//
// Sections:
//   SaveDatabase   opens (or creates) save.db in a save folder, refusing corrupt or foreign files
//   Store          the persistent integers: missing keys read 0, every write committed at once
//   Command line   `sealcast store [set KEY VALUE | reset]`
//
// One SQLite file per save folder holds both the store and the analytics outbox. An existing file is
// checked read-only before anything writes to it, so a file that is not ours is never touched.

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

        struct Handle;  // opaque, known only to the implementation

    private:
        friend class SaveDatabase;
        Handle* handle_ = nullptr;
        const SaveDatabase* owner_ = nullptr;
    };

    SaveDatabase() = default;
    // Opens (creating when absent) save.db in the folder; see open().
    explicit SaveDatabase(const std::filesystem::path& save_dir);
    ~SaveDatabase();
    SaveDatabase(const SaveDatabase&) = delete;
    SaveDatabase& operator=(const SaveDatabase&) = delete;

    // The save folder by XDG rules: $XDG_DATA_HOME/sealcast, else $HOME/.local/share/sealcast.
    static std::filesystem::path default_save_dir();

    // Creates the folder if missing and opens save.db in it. Throws BadInput naming the folder when it
    // cannot be created or written, and naming the file when it is corrupt, foreign or unreadable.
    void open(const std::filesystem::path& save_dir);
    // True once open() succeeded.
    bool is_open() const { return connection_ != nullptr; }
    // The save folder given to open().
    const std::filesystem::path& save_dir() const { return save_dir_; }
    // The database file, <save_dir>/save.db.
    const std::filesystem::path& file() const { return file_; }

    // Prepares a statement for repeated use.
    Statement prepare(std::string_view sql) const;
    // Runs statements that return no rows.
    void execute(const std::string& sql) const;

    struct Connection;  // opaque, known only to the implementation

private:
    void close();

    Connection* connection_ = nullptr;
    std::filesystem::path save_dir_;
    std::filesystem::path file_;
};

// ------------------------------------------------------------------------------------------------- Store

// The persistent integers. Keep the SaveDatabase alive as long as the Store.
class Store {
public:
    // Uses the store table of an open save database.
    explicit Store(SaveDatabase& database);

    // The value of the key; a missing key reads 0.
    int get_int(std::string_view key) const;
    // True when the key has been written.
    bool has_key(std::string_view key) const;
    // Writes the key, committed before this returns; then calls on_write.
    void set_int(std::string_view key, int value);
    // Deletes every key.
    void delete_all();
    // Every key and value, sorted by key.
    std::vector<std::pair<std::string, int>> all() const;

    // Called after each set_int with the key and value written.
    std::function<void(std::string_view key, int value)> on_write;

private:
    mutable SaveDatabase::Statement get_;
    mutable SaveDatabase::Statement has_;
    SaveDatabase::Statement set_;
    SaveDatabase::Statement delete_all_;
    mutable SaveDatabase::Statement all_;
};

// ------------------------------------------------------------------------------------------ Command line

// `sealcast store`: no args prints KEY=VALUE lines sorted by key; `set KEY VALUE` writes one integer;
// `reset` deletes them all. Bad arguments throw BadInput with the usage. Returns the exit code.
int store_command(const std::filesystem::path& save_dir, const std::vector<std::string>& args, std::ostream& out);

}  // namespace platform
