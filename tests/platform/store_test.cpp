/*
 * Exercises the SQLite-backed save folder through SaveDatabase and Store, through store_command,
 * and through raw SQLite connections that go round both. The fixture gives each test a temporary
 * root and a save path below it that does not exist yet, so a test decides whether opening, its
 * own setup or nothing creates the folder. Results are often checked from outside: committed()
 * reads on a second connection, while read_bytes() and names_in() compare the folder before and
 * after. Forked children stand in for crashes and for another user. Because a folder opened for
 * writing refuses a second SaveDatabase, tests use scopes to close one before opening the next.
 */
#include "platform/store.h"

#include "platform/error.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using platform::BadInput;
using platform::SaveDatabase;
using platform::Store;

// A fresh, empty folder per test, removed afterwards.
class SaveFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // string. A failed ASSERT here makes GoogleTest skip the test body, so no test runs with
        // an empty root.
        std::string pattern = (fs::temp_directory_path() / "sealcast_store_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        dir = root / "save";
    }
    // Runs after the test body has returned, when the databases held in its local variables are
    // already closed.
    void TearDown() override { fs::remove_all(root); }

    fs::path db_file() const { return dir / "save.db"; }

    fs::path root;
    fs::path dir;  // not created: opening creates it
};

// A file that is missing or cannot be opened gives an empty string, the same result as an empty
// file, so callers that care must check existence separately.
std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The same count and seed give the same bytes on every run, because the standard fixes the output
// of mt19937. Tests can therefore rebuild the expected content with a second call instead of
// keeping a copy.
std::string random_bytes(size_t count, unsigned seed) {
    std::mt19937 rng(seed);
    std::string bytes(count, '\0');
    for (auto& b : bytes) b = static_cast<char>(rng() & 0xff);
    return bytes;
}

// Returns bare names of direct entries. The set makes two listings comparable whatever order the
// directory yields them in. Throws when the folder does not exist.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// What another connection sees committed under the key, or nothing when the key is absent. Read on a
// raw SQLite connection: a second SaveDatabase of the folder would be refused while one is open.
std::optional<int64_t> committed(const fs::path& file, std::string_view key) {
    sqlite3* db = nullptr;
    // Read-only mode keeps the check from creating a missing file. EXPECT is used because ASSERT
    // needs a function that returns void.
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT value FROM store WHERE key = ?1", -1, &stmt, nullptr), SQLITE_OK);
    // The key is a string_view and may lack a terminator, so its length is passed explicitly.
    // SQLITE_TRANSIENT makes SQLite take its own copy.
    sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    std::optional<int64_t> value;
    // Reads 64 bits so that a stored value outside the int range is compared as it is, not cut
    // down. No row leaves the optional empty, which keeps an absent key apart from a stored 0.
    if (sqlite3_step(stmt) == SQLITE_ROW) value = sqlite3_column_int64(stmt, 0);
    // The statement has to be finalized first: sqlite3_close refuses to close a connection that
    // still has one.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return value;
}

// Runs SQL on a raw connection to the file (to make saves that sealcast itself would not write).
void raw_execute(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    // sqlite3_open creates a missing file but not a missing folder, so callers need the folder in
    // place.
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    // One call may run several statements separated by semicolons. The message stays null on
    // success, and sqlite3_free accepts null.
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
}

// The message of the BadInput that opening the folder throws, or nothing when it opens.
std::optional<std::string> open_error(const fs::path& folder) {
    try {
        // The object dies at the end of the try block, so a successful open releases the folder
        // again before returning. Exceptions of other types pass through and fail the test.
        SaveDatabase database(folder);
    } catch (const BadInput& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

TEST_F(SaveFolder, MissingKeyReadsZero) {
    SaveDatabase database(dir);
    Store store(database);
    EXPECT_EQ(store.get_int("never_written"), 0);
    EXPECT_FALSE(store.has_key("never_written"));
    EXPECT_TRUE(store.all().empty());
}

TEST_F(SaveFolder, WrittenValuesReadBackAndSurviveReopen) {
    {
        SaveDatabase database(dir);
        Store store(database);
        store.set_int("level", 3);
        store.set_int("level", 7);  // overwrites
        store.set_int("min", INT_MIN);
        store.set_int("max", INT_MAX);
        store.set_int("zero", 0);
        EXPECT_EQ(store.get_int("level"), 7);
        // get_int gives 0 both for a stored zero and for a missing key; has_key is what tells them
        // apart.
        EXPECT_TRUE(store.has_key("zero"));
        EXPECT_EQ(store.get_int("zero"), 0);
    }
    // Possible only because the block above has ended and released the folder; the values now come
    // from the file, not from the first object.
    SaveDatabase database(dir);
    Store store(database);
    EXPECT_EQ(store.get_int("level"), 7);
    EXPECT_EQ(store.get_int("min"), INT_MIN);
    EXPECT_EQ(store.get_int("max"), INT_MAX);
    const std::vector<std::pair<std::string, int64_t>> expected = {
        {"level", 7}, {"max", INT_MAX}, {"min", INT_MIN}, {"zero", 0}};
    EXPECT_EQ(store.all(), expected);
}

TEST_F(SaveFolder, AllIsSortedByKey) {
    SaveDatabase database(dir);
    Store store(database);
    // The order is by byte value: 'B' (0x42) comes before 'a' (0x61), a prefix comes before its
    // extensions, and "a10" comes before "a2" because '1' is less than '2'.
    for (const char* key : {"b", "B", "a10", "a2", "a"}) store.set_int(key, 1);
    std::vector<std::string> keys;
    for (const auto& [key, value] : store.all()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"B", "a", "a10", "a2", "b"}));
}

TEST_F(SaveFolder, OnWriteRunsAfterTheValueIsCommitted) {
    SaveDatabase database(dir);
    Store store(database);
    std::vector<std::pair<std::string, int>> seen;
    store.on_write = [&](std::string_view key, int value) {
        // Another connection already sees the value.
        EXPECT_EQ(committed(db_file(), key), value);
        seen.emplace_back(std::string(key), value);
    };
    store.set_int("coins", 12);
    store.set_int("coins", 13);
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{{"coins", 12}, {"coins", 13}}));
}

TEST_F(SaveFolder, DeleteAllRemovesEveryKey) {
    {
        SaveDatabase database(dir);
        Store store(database);
        store.set_int("a", 1);
        store.set_int("b", 2);
        store.delete_all();
        EXPECT_FALSE(store.has_key("a"));
        EXPECT_EQ(store.get_int("b"), 0);
        EXPECT_TRUE(store.all().empty());
        // A write after the wipe shows that the table is still usable, and the reopen below must
        // find this key alone, so the deletion is durable too.
        store.set_int("a", 5);
    }
    SaveDatabase again(dir);
    EXPECT_EQ(Store(again).all(), (std::vector<std::pair<std::string, int64_t>>{{"a", 5}}));
}

// A child writes, tells the parent, and dies at once without closing anything.
enum class Death { exit_at_once, killed_by_parent };

class KilledWriter : public SaveFolder, public ::testing::WithParamInterface<Death> {};

TEST_P(KilledWriter, ValuesSurviveAProcessKilledRightAfterAWrite) {
    {
        // The parent closes its database before forking. An SQLite connection must not be carried
        // into a child, and the child could not open a folder still in use.
        SaveDatabase database(dir);
        Store(database).set_int("before", 1);
    }
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Each side closes the pipe end it does not use; the parent relies on the write end having
        // no other holders.
        close(ready[0]);
        try {
            SaveDatabase database(dir);
            Store store(database);
            store.set_int("before", 2);
            store.set_int("after", 42);
        } catch (...) {
            // _exit ends the child without running GoogleTest's or the parent's exit handlers.
            // Leaving early also means no byte is sent, so the parent's read returns 0 and its
            // assertion fails.
            _exit(3);
        }
        // The connection is deliberately still open when the process dies: no close, no checkpoint.
        auto* database = new SaveDatabase(dir);
        // This object is never deleted, so its destructor cannot tidy up. The two earlier writes
        // went through a connection that was closed normally, so both kinds of ending are covered.
        Store(*database).set_int("last", 9);
        const char byte = 'w';
        // The byte goes out only after set_int has returned, so the parent cannot kill the child
        // before the last write is finished.
        if (write(ready[1], &byte, 1) != 1) _exit(4);
        if (GetParam() == Death::exit_at_once) _exit(0);
        // Sleeps until the parent's SIGKILL, which cannot be caught. The line after it is reached
        // only if some other signal was handled and returned.
        pause();
        _exit(5);
    }
    // Without this the parent would itself hold a write end, and a child that died early would
    // leave the read below blocked forever instead of returning end of file.
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    if (GetParam() == Death::killed_by_parent) kill(child, SIGKILL);
    int status = 0;
    // Returns once the child has ended, so its hold on the folder is gone before the parent opens
    // it.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (GetParam() == Death::killed_by_parent) {
        ASSERT_TRUE(WIFSIGNALED(status));
    } else {
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);
    }

    SaveDatabase database(dir);
    Store store(database);
    EXPECT_EQ(store.get_int("before"), 2);
    EXPECT_EQ(store.get_int("after"), 42);
    EXPECT_EQ(store.get_int("last"), 9);
}

INSTANTIATE_TEST_SUITE_P(Store, KilledWriter, ::testing::Values(Death::exit_at_once, Death::killed_by_parent),
                         [](const auto& info) {
                             // Replaces the default numeric suffix in the test name. GoogleTest
                             // requires these names to be unique and made of letters, digits and
                             // underscores.
                             return info.param == Death::exit_at_once ? "ExitAtOnce" : "KilledByParent";
                         });

// Ways a save.db can be something other than our intact save.
struct BrokenFile {
    // Becomes the test's name suffix, so it must be unique and hold only characters allowed there.
    const char* name;
    // Receives a folder that does not exist yet and must leave a save.db in it with every
    // connection closed, since the test opens the folder straight afterwards.
    std::function<void(const fs::path& dir)> make;
};

// Makes a real save with a few values, closed and fully checkpointed.
void make_save(const fs::path& dir) {
    SaveDatabase database(dir);
    Store store(database);
    // The 40-character padding makes the file span several pages: the keys are 45 to 47 characters
    // long, about 9,290 bytes of key text in total. GarbagePages needs more than three pages of
    // 4096 bytes. Each value equals its index, which other tests look up.
    for (int i = 0; i < 200; ++i) store.set_int("key_" + std::to_string(i) + std::string(40, 'x'), i);
}

const std::vector<BrokenFile>& broken_files() {
    static const std::vector<BrokenFile> cases = {
        {"RandomBytes",
         [](const fs::path& dir) {
             fs::create_directories(dir);
             write_bytes(dir / "save.db", random_bytes(8192, 1));
         }},
        {"TextFile",
         [](const fs::path& dir) {
             fs::create_directories(dir);
             write_bytes(dir / "save.db", "level=3\ncoins=12\n");
         }},
        {"SqliteHeaderThenGarbage",
         [](const fs::path& dir) {
             fs::create_directories(dir);
             // The literal has 15 characters plus its terminator. Passing 16 keeps that zero byte,
             // which belongs to SQLite's file signature, and 16 + 8176 gives 8192 bytes.
             write_bytes(dir / "save.db", std::string("SQLite format 3", 16) + random_bytes(8176, 2));
         }},
        {"GarbagePages",
         [](const fs::path& dir) {
             make_save(dir);
             std::string bytes = read_bytes(dir / "save.db");
             ASSERT_GT(bytes.size(), 3 * 4096u);
             // The first 4096 bytes stay as they were, so the header remains valid and the damage
             // starts only after it. A 16384-byte file, for instance, gets 12288 bytes of garbage,
             // and its length does not change.
             const std::string garbage = random_bytes(bytes.size() - 4096, 3);
             bytes.replace(4096, garbage.size(), garbage);
             write_bytes(dir / "save.db", bytes);
         }},
        {"Truncated",
         [](const fs::path& dir) {
             make_save(dir);
             const std::string bytes = read_bytes(dir / "save.db");
             // The extra 100 bytes make the cut fall inside a page: 32768 bytes would be cut to
             // 16484, which is four pages of 4096 and 100 bytes more.
             write_bytes(dir / "save.db", bytes.substr(0, bytes.size() / 2 + 100));
         }},
        {"ForeignTable",
         [](const fs::path& dir) {
             // The temporary first creates a valid save, then alters it, and is destroyed at the
             // end of this statement, so the folder is free again when the test opens it.
             SaveDatabase(dir).execute("CREATE TABLE accounts(user TEXT, balance REAL)");
         }},
        {"ForeignTableRollbackJournal",
         [](const fs::path& dir) {
             SaveDatabase(dir).execute("PRAGMA journal_mode=DELETE; CREATE TABLE accounts(user TEXT)");
         }},
        {"OnlyForeignTables",
         [](const fs::path& dir) {
             // Leaves a healthy SQLite database that holds nothing of ours, as if it belonged to
             // another program.
             SaveDatabase(dir).execute("DROP TABLE store; DROP TABLE outbox; CREATE TABLE notes(body TEXT)");
         }},
        {"OurTableNamesOtherColumns",
         [](const fs::path& dir) {
             // The expected table name is present, so a check by name alone would accept this
             // file; the columns have to be looked at too.
             SaveDatabase(dir).execute("DROP TABLE store; CREATE TABLE store(name TEXT, score REAL)");
         }},
        {"MissingTable",
         [](const fs::path& dir) { SaveDatabase(dir).execute("DROP TABLE outbox"); }},
        // SQLite itself opens a file shorter than its header as an empty database.
        {"OneByte",
         [](const fs::path& dir) {
             fs::create_directories(dir);
             write_bytes(dir / "save.db", "x");
         }},
        {"OneZeroByte",
         [](const fs::path& dir) {
             fs::create_directories(dir);
             // Built by count, because a string made from the literal "\0" would be empty, and an
             // empty file is accepted as a new save.
             write_bytes(dir / "save.db", std::string(1, '\0'));
         }},
        {"HeaderShorterThanAPage",
         [](const fs::path& dir) {
             fs::create_directories(dir);
             // 16 + 84 makes exactly 100 bytes, the length of SQLite's database header: the
             // signature is right and every other field is zero.
             write_bytes(dir / "save.db", std::string("SQLite format 3", 16) + std::string(84, '\0'));
         }},
        {"FirstPageOnly",
         [](const fs::path& dir) {
             make_save(dir);
             // Keeps the intact header and table definitions while the pages that hold the rows
             // are gone.
             write_bytes(dir / "save.db", read_bytes(dir / "save.db").substr(0, 4096));
         }},
    };
    return cases;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// BrokenFile. Without it, failures would print the struct as raw bytes.
void PrintTo(const BrokenFile& broken, std::ostream* out) { *out << broken.name; }

class BrokenSave : public SaveFolder, public ::testing::WithParamInterface<BrokenFile> {};

TEST_P(BrokenSave, IsBadInputNamingTheFileAndLeftUntouched) {
    GetParam().make(dir);
    const std::string before = read_bytes(db_file());
    // Taken after the damage is done. Several cases are written by hand and have no lock or
    // journal file beside save.db, so anything the failed open left behind would show up as a new
    // name.
    const auto names_before = names_in(dir);

    const auto error = open_error(dir);
    // Has to be an ASSERT, because the next check dereferences the optional.
    ASSERT_TRUE(error.has_value()) << "opened a broken save";
    EXPECT_NE(error->find(db_file().string()), std::string::npos) << *error;

    EXPECT_EQ(read_bytes(db_file()), before) << "the file was changed";
    EXPECT_EQ(names_in(dir), names_before) << "files were added or removed beside it";
    // A second try fails the same way: nothing was repaired or reset.
    EXPECT_TRUE(open_error(dir).has_value());
    EXPECT_EQ(read_bytes(db_file()), before);
}

INSTANTIATE_TEST_SUITE_P(SaveDatabase, BrokenSave, ::testing::ValuesIn(broken_files()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaveFolder, SaveFileThatIsAFolderIsBadInputNamingIt) {
    // Creates the save folder as well as a directory where the database file would be.
    fs::create_directories(db_file());
    const auto error = open_error(dir);
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find(db_file().string()), std::string::npos) << *error;
    EXPECT_TRUE(fs::is_directory(db_file()));
}

TEST_F(SaveFolder, EmptyFileIsTakenAsANewSave) {
    fs::create_directories(dir);
    // Zero bytes count as a save not yet started, while the OneByte case above is refused; the
    // boundary lies between the two lengths.
    write_bytes(db_file(), "");
    SaveDatabase database(dir);
    Store store(database);
    store.set_int("a", 1);
    EXPECT_EQ(store.get_int("a"), 1);
}

TEST_F(SaveFolder, FolderThatCannotBeCreatedIsBadInputNamingIt) {
    write_bytes(root / "file", "not a folder");
    // One path is itself a regular file and the other lies beneath it, so neither can become a
    // folder. The error must name the folder that was asked for.
    for (const fs::path& folder : {root / "file", root / "file" / "sub"}) {
        const auto error = open_error(folder);
        ASSERT_TRUE(error.has_value()) << folder;
        EXPECT_NE(error->find(folder.string()), std::string::npos) << *error;
    }
    EXPECT_EQ(read_bytes(root / "file"), "not a folder");
}

TEST_F(SaveFolder, CreatesMissingParentFolders) {
    const fs::path deep = root / "a" / "b" / "c";
    SaveDatabase database(deep);
    EXPECT_EQ(database.file(), deep / "save.db");
    EXPECT_TRUE(fs::is_regular_file(deep / "save.db"));
}

// Sets or unsets an environment variable for one scope.
class ScopedEnv {
public:
    // A null value unsets the variable, whereas "" sets it to empty; the two are different cases
    // for the caller.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // Copied into a string, because the pointer from getenv may no longer be valid after
        // setenv or unsetenv.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    // A variable that was not set before is unset again, not left behind as empty.
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the callers pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(SaveDatabase, DefaultSaveDirFollowsXdgRules) {
    struct Case {
        const char* xdg_data_home;
        const char* home;
        const char* expected;
    };
    // Only an absolute XDG_DATA_HOME is used. Unset, empty and relative values all fall back to
    // .local/share under HOME.
    const Case cases[] = {
        {"/data", "/home/u", "/data/sealcast"},
        {nullptr, "/home/u", "/home/u/.local/share/sealcast"},
        {"", "/home/u", "/home/u/.local/share/sealcast"},
        {"relative/data", "/home/u", "/home/u/.local/share/sealcast"},
    };
    for (const auto& c : cases) {
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg_data_home);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(SaveDatabase::default_save_dir(), fs::path(c.expected))
            << "XDG_DATA_HOME=" << (c.xdg_data_home ? c.xdg_data_home : "(unset)");
    }
    // With neither variable set there is nothing to build a path from, so the call must throw
    // instead of guessing.
    ScopedEnv xdg("XDG_DATA_HOME", nullptr);
    ScopedEnv home("HOME", nullptr);
    EXPECT_THROW(SaveDatabase::default_save_dir(), BadInput);
}

// ----------------------------------------------------------------------------------------- Transactions

TEST_F(SaveFolder, TransactionCommitsItsWritesTogetherAndObserversRunAfter) {
    SaveDatabase database(dir);
    Store store(database);
    // Written before the observer is attached, so it does not appear in the list of seen keys.
    store.set_int("Level", 4);
    std::vector<std::string> seen;
    store.on_write = [&](std::string_view key, int value) {
        EXPECT_EQ(committed(db_file(), key), value) << "observer ran before the commit";
        seen.emplace_back(key);
    };
    {
        platform::SaveTransaction save(&store);
        store.set_int("Level", 5);
        store.set_int("Gold", 60);
        // The writing connection sees its own pending values, while the raw connection below still
        // sees 4 for Level and no Gold.
        EXPECT_EQ(store.get_int("Level"), 5);
        EXPECT_EQ(store.get_int("Gold"), 60);
        EXPECT_EQ(committed(db_file(), "Level"), 4);
        EXPECT_EQ(committed(db_file(), "Gold"), std::nullopt);
        EXPECT_TRUE(seen.empty());
        save.commit();
    }
    EXPECT_EQ(committed(db_file(), "Level"), 5);
    EXPECT_EQ(committed(db_file(), "Gold"), 60);
    // Observers are called in the order of the writes; sorted by key, Gold would have come first.
    EXPECT_EQ(seen, (std::vector<std::string>{"Level", "Gold"}));
}

TEST_F(SaveFolder, TransactionLeftWithoutCommitTakesEveryWriteBack) {
    SaveDatabase database(dir);
    Store store(database);
    store.set_int("Level", 4);
    int observed = 0;
    store.on_write = [&](std::string_view, int) { ++observed; };
    try {
        platform::SaveTransaction save(&store);
        store.set_int("Level", 5);
        store.set_int("Gold", 60);
        {
            platform::SaveTransaction inner(&store);  // joins: its commit does not end the outer one
            store.set_int("levelCount", 1);
            inner.commit();
        }
        // The inner commit has run and the inner object is gone, yet the transaction is still
        // open: only the outermost object decides the outcome.
        EXPECT_TRUE(database.in_transaction());
        // Unwinding destroys the outer object, which was never committed, before the handler is
        // entered; that destruction is what rolls back all three writes.
        throw std::runtime_error("failed half way");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(database.in_transaction());
    EXPECT_EQ(observed, 0);
    EXPECT_EQ(store.get_int("Level"), 4);
    EXPECT_FALSE(store.has_key("Gold"));
    EXPECT_FALSE(store.has_key("levelCount"));
    EXPECT_EQ(committed(db_file(), "Level"), 4);
    // The same connection must work normally after the rollback. A final count of 1 also shows
    // that the calls held back for the discarded writes are not delivered late.
    store.set_int("Gold", 1);
    EXPECT_EQ(committed(db_file(), "Gold"), 1);
    EXPECT_EQ(observed, 1);
}

TEST_F(SaveFolder, ProcessKilledInsideATransactionKeepsAllOfItsWritesOrNone) {
    // The order matters because both rounds share one folder. The uncommitted round must come
    // first: after the committed one Gold would be 10, and the check for 0 would fail.
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "killed after the commit" : "killed before the commit");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto* database = new SaveDatabase(dir);
            auto* store = new Store(*database);
            store->set_int("Level", 1);
            platform::SaveTransaction save(store);
            store->set_int("Level", 2);
            store->set_int("Gold", 10);
            if (commit) save.commit();
            // SIGKILL runs no destructors, so the transaction object gets no chance to roll back.
            // What is left in the files must be enough for the next open to settle the state.
            kill(getpid(), SIGKILL);
            _exit(3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        // Closed at the end of each round, so that the next child can open the folder.
        SaveDatabase database(dir);
        Store store(database);
        EXPECT_EQ(store.get_int("Level"), commit ? 2 : 1);
        EXPECT_EQ(store.get_int("Gold"), commit ? 10 : 0);
    }
}

// ----------------------------------------------------------------------------------------------- Limits

TEST_F(SaveFolder, AddSaturatesAtTheIntLimits) {
    struct Case {
        std::optional<int64_t> stored;
        int64_t delta;
        int expected;
    };
    // The stored value is first brought into the int range and the delta is added after that. For
    // -(2^40) + 1 the start becomes INT_MIN and the result INT_MIN + 1; clamping only the sum
    // would give INT_MIN. INT_MAX + INT64_MAX does not fit in 64 bits either, so the addition
    // itself must not overflow.
    const Case cases[] = {
        {std::nullopt, 1, 1},
        {41, 1, 42},
        {5, -10, -5},
        {INT_MAX, 1, INT_MAX},
        {INT_MAX - 5, 10, INT_MAX},
        {INT_MIN, -1, INT_MIN},
        {INT_MAX, INT64_MAX, INT_MAX},
        {INT_MIN, INT64_MIN, INT_MIN},
        {int64_t{1} << 40, 1, INT_MAX},
        {-(int64_t{1} << 40), 1, INT_MIN + 1},
        {INT64_MAX, -1, INT_MAX - 1},
    };
    { SaveDatabase create(dir); }
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.stored ? std::to_string(*c.stored) : "absent") << " + " << c.delta);
        // The raw edits happen while no SaveDatabase is open, because the one from the previous
        // round ended with its loop body.
        raw_execute(db_file(), "DELETE FROM store");
        if (c.stored) raw_execute(db_file(), "INSERT INTO store VALUES('Gold', " + std::to_string(*c.stored) + ")");
        SaveDatabase database(dir);
        Store store(database);
        EXPECT_EQ(store.add_int("Gold", c.delta), c.expected);
        EXPECT_EQ(store.get_int("Gold"), c.expected);
        // The limited result is also what gets stored, so an oversized value is replaced on the
        // first add.
        EXPECT_EQ(committed(db_file(), "Gold"), c.expected);
    }
}

TEST_F(SaveFolder, ValuesBeyondTheIntRangeReadAsTheNearestIntAndAreListedAsStored) {
    { SaveDatabase create(dir); }
    // 1099511627776 is 2^40 and the last number is the largest 64-bit integer. They are inserted
    // with raw SQL to get values outside the int range into the table.
    raw_execute(db_file(), "INSERT INTO store VALUES('big', 1099511627776), ('small', -1099511627776), ('max', "
                           "9223372036854775807)");
    {
        SaveDatabase database(dir);
        Store store(database);
        EXPECT_EQ(store.get_int("big"), INT_MAX);
        EXPECT_EQ(store.get_int("small"), INT_MIN);
        EXPECT_EQ(store.get_int("max"), INT_MAX);
        const std::vector<std::pair<std::string, int64_t>> expected = {
            {"big", int64_t{1} << 40}, {"max", INT64_MAX}, {"small", -(int64_t{1} << 40)}};
        EXPECT_EQ(store.all(), expected);
    }
    std::ostringstream out;
    // The command opens the folder itself, so the block above had to close it first. It prints the
    // 64-bit values as stored, not the limited ones that get_int returns.
    EXPECT_EQ(platform::store_command(dir, {}, out), 0);
    EXPECT_EQ(out.str(), "big=1099511627776\nmax=9223372036854775807\nsmall=-1099511627776\n");
}

// ------------------------------------------------------------------------------------------ Folder lock

TEST_F(SaveFolder, SecondOpenOfAFolderInUseIsRefusedNamingIt) {
    // An optional lets the test close the first database midway with reset() and then show that
    // the refused attempts did not harm the save.
    std::optional<SaveDatabase> first;
    first.emplace(dir);
    Store(*first).set_int("Gold", 7);
    for (const auto access : {SaveDatabase::Access::write, SaveDatabase::Access::read}) {
        try {
            SaveDatabase second(dir, access);
            ADD_FAILURE() << "opened a folder in use";
        } catch (const BadInput& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find("in use by another sealcast run"), std::string::npos) << message;
            EXPECT_NE(message.find(dir.string()), std::string::npos) << message;
        }
    }
    first.reset();
    SaveDatabase again(dir);
    EXPECT_EQ(Store(again).get_int("Gold"), 7);
}

TEST_F(SaveFolder, ReadersShareAFolderLeaveNothingBehindAndKeepWritersOut) {
    make_save(dir);
    fs::remove(dir / "save.lock");  // as a save written before the lock existed
    const auto names_before = names_in(dir);
    const std::string bytes_before = read_bytes(db_file());
    {
        SaveDatabase first(dir, SaveDatabase::Access::read);
        SaveDatabase second(dir, SaveDatabase::Access::read);
        EXPECT_EQ(Store(first).get_int("key_7" + std::string(40, 'x')), 7);
        EXPECT_EQ(Store(second).all().size(), 200u);
        // The variable needs a name: the statement SaveDatabase(dir); would declare a new variable
        // called dir instead of opening the folder.
        EXPECT_THROW(SaveDatabase writer(dir), BadInput);
    }
    // Compared after both readers have closed, with save.lock missing from the earlier listing, so
    // a lock file left by a reader would fail the test.
    EXPECT_EQ(names_in(dir), names_before);
    EXPECT_EQ(read_bytes(db_file()), bytes_before);
}

TEST_F(SaveFolder, ReadingWhereThereIsNoSaveCreatesNothing) {
    {
        SaveDatabase database(dir, SaveDatabase::Access::read);
        // Opening for reading with no save does not throw; it yields an object without a database.
        // A file of zero bytes is treated the same way below, although a writer would start a new
        // save in it.
        EXPECT_FALSE(database.is_open());
    }
    EXPECT_FALSE(fs::exists(dir));
    fs::create_directories(dir);
    write_bytes(db_file(), "");
    {
        SaveDatabase database(dir, SaveDatabase::Access::read);
        EXPECT_FALSE(database.is_open());
    }
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"save.db"}));
    EXPECT_EQ(read_bytes(db_file()), "");
}

TEST_F(SaveFolder, SaveOfAnEarlierVersionWithoutTheDeliveryTableOpens) {
    fs::create_directories(dir);
    raw_execute(db_file(), "PRAGMA journal_mode=WAL;"
                           "CREATE TABLE store(key TEXT PRIMARY KEY, value INTEGER);"
                           "CREATE TABLE outbox(id INTEGER PRIMARY KEY, name TEXT, params TEXT, sent INTEGER);"
                           "INSERT INTO store VALUES('Gold', 90);");
    // Opening for writing adds the missing delivery table and keeps the rows. A missing outbox
    // table, by contrast, makes the save a broken one in the MissingTable case.
    SaveDatabase database(dir);
    EXPECT_TRUE(database.has_table("delivery"));
    EXPECT_EQ(Store(database).get_int("Gold"), 90);
}

// Another program holds the database's write lock (an open exclusive transaction).
TEST_F(SaveFolder, DatabaseLockedByAnotherProgramIsBadInputInEveryJournalMode) {
    // The exclusive transaction blocks differently in the two modes: with a rollback journal it
    // keeps readers out as well, while in WAL mode others can still read. The same message is
    // expected for both.
    for (const char* mode : {"WAL", "DELETE"}) {
        SCOPED_TRACE(mode);
        fs::remove_all(dir);
        make_save(dir);
        raw_execute(db_file(), std::string("PRAGMA journal_mode=") + mode);
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(db_file().c_str(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE; INSERT INTO store VALUES('held', 1);", nullptr, nullptr,
                               nullptr),
                  SQLITE_OK);
        const auto error = open_error(dir);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(*error, "save database '" + db_file().string() + "' is locked by another program");
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        // Once the lock is released the open succeeds, so the refusal had not changed the save in
        // a way that matters.
        EXPECT_FALSE(open_error(dir).has_value());
    }
}

// Runs `body` in a child process as a user that does not own the test's files (when the tests run as
// root, which may write any file); returns its exit code.
int as_another_user(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        // The group has to be changed first, because after setuid the process no longer has the
        // right to do so. Code 90 reports that the switch failed.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(90);
        // The child never returns into the test runner, and a failed EXPECT inside it would be
        // lost, so the body must report its result as an exit code.
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    // 100 stands for a child ended by a signal. It and 90 both differ from the 0 the callers
    // expect, so neither can pass for success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST_F(SaveFolder, ReadOnlySaveFileIsRefusedToWriteAndReadWithoutLeavingFiles) {
    make_save(dir);
    fs::remove(dir / "save.lock");
    // mkdtemp creates the root for its owner alone, so the other user needs read and search rights
    // to get through to the save.
    fs::permissions(root, fs::perms::all & ~fs::perms::group_write & ~fs::perms::others_write);
    // The folder itself is left writable to everyone, so the other user could create files in it;
    // unchanged names then show that none were left, not that none were possible.
    fs::permissions(dir, fs::perms::all);
    fs::permissions(db_file(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const auto names_before = names_in(dir);
    const std::string message = "save database '" + db_file().string() + "' is read-only";
    EXPECT_EQ(as_another_user([&] {
                  const auto error = open_error(dir);
                  return error == message ? 0 : 1;
              }),
              0);
    EXPECT_EQ(names_in(dir), names_before);
    EXPECT_EQ(as_another_user([&] {
                  std::ostringstream out;
                  platform::store_command(dir, {}, out);
                  return out.str().find("key_199") != std::string::npos ? 0 : 1;
              }),
              0);
    EXPECT_EQ(names_in(dir), names_before);
}

// ------------------------------------------------------------------------------------------ Command line

std::string run_store(const fs::path& dir, const std::vector<std::string>& args) {
    std::ostringstream out;
    EXPECT_EQ(platform::store_command(dir, args, out), 0);
    return out.str();
}

TEST_F(SaveFolder, StoreCommandListsSetsAndResets) {
    EXPECT_EQ(run_store(dir, {}), "");
    // Listing must work without a save and must not create one; the first set below is what brings
    // the folder into being.
    EXPECT_FALSE(fs::exists(dir)) << "listing created the save folder";
    EXPECT_EQ(run_store(dir, {"set", "level", "4"}), "");
    run_store(dir, {"set", "coins", "-12"});
    run_store(dir, {"set", "max", "2147483647"});
    EXPECT_EQ(run_store(dir, {}), "coins=-12\nlevel=4\nmax=2147483647\n");
    {
        // The block closes the database before the next command, which has to open the folder for
        // itself.
        SaveDatabase database(dir);
        EXPECT_EQ(Store(database).get_int("coins"), -12);
    }
    run_store(dir, {"set", "level", "5"});
    EXPECT_EQ(run_store(dir, {}), "coins=-12\nlevel=5\nmax=2147483647\n");
    EXPECT_EQ(run_store(dir, {"reset"}), "");
    EXPECT_EQ(run_store(dir, {}), "");
}

TEST_F(SaveFolder, StoreCommandRefusesBadArgumentsWithoutTouchingTheSave) {
    struct Case {
        std::vector<std::string> args;
        const char* message_part;
    };
    // The numbers lie one step outside the int range on either side: 2147483648 is INT_MAX + 1 and
    // -2147483649 is INT_MIN - 1. A bad value must be quoted in the message, while a wrong number
    // of arguments or an unknown command gives the usage text.
    const Case cases[] = {
        {{"set", "level", "abc"}, "'abc'"},
        {{"set", "level", "2147483648"}, "'2147483648'"},
        {{"set", "level", "-2147483649"}, "'-2147483649'"},
        {{"set", "level", "1.5"}, "'1.5'"},
        {{"set", "level", "7x"}, "'7x'"},
        {{"set", "level", ""}, "''"},
        {{"set", "level"}, "usage"},
        {{"set", "level", "1", "2"}, "usage"},
        {{"reset", "now"}, "usage"},
        {{"list"}, "usage"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        try {
            platform::store_command(dir, c.args, out);
            ADD_FAILURE() << "accepted " << ::testing::PrintToString(c.args);
        } catch (const BadInput& error) {
            EXPECT_NE(std::string(error.what()).find(c.message_part), std::string::npos) << error.what();
        }
        EXPECT_EQ(out.str(), "");
    }
    // Holds after all the cases together, so arguments must be checked before the folder is opened
    // for writing.
    EXPECT_FALSE(fs::exists(dir)) << "a refused command created the save folder";
}

TEST_F(SaveFolder, StoreCommandOnABrokenSaveIsBadInput) {
    fs::create_directories(dir);
    write_bytes(db_file(), random_bytes(4096, 9));
    std::ostringstream out;
    // Even reset, which discards all values, must not replace a file that is not a valid save.
    EXPECT_THROW(platform::store_command(dir, {"reset"}, out), BadInput);
    EXPECT_EQ(read_bytes(db_file()), random_bytes(4096, 9));
}

}  // namespace
