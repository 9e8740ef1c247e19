#pragma once
// The lock that keeps a save folder to one sealcast run at a time.
//
// A run that writes holds an exclusive lock on <save folder>/save.lock for as long as its save database
// is open; commands that only read hold a shared one. A second run is refused at once instead of
// waiting, so two runs never interleave their writes or their analytics deliveries. The lock is an
// advisory flock(2) on its own file, taken before the database is opened and let go after it is closed.
// The lock file stays in a save folder that a run wrote to; one that only a refused open or a reading
// command created is removed again.

#include <filesystem>

namespace platform {

class SaveFolderLock {
public:
    enum class Mode { exclusive, shared };

    SaveFolderLock() = default;
    ~SaveFolderLock();
    SaveFolderLock(const SaveFolderLock&) = delete;
    SaveFolderLock& operator=(const SaveFolderLock&) = delete;

    // Takes the lock of the folder, which must exist. Exclusive creates the lock file when missing;
    // shared creates it when it can and otherwise goes without (a folder nobody can write to cannot be
    // written by another run either). Throws BadInput naming the folder when another run holds it.
    void acquire(const std::filesystem::path& save_dir, Mode mode);
    // Turns the lock exclusive when no other run holds it; true when it is (or no lock is held).
    bool upgrade();
    // Lets go of the lock (also done by the destructor); with `remove_if_created`, a lock file that
    // this lock created is removed first, when no other run holds it.
    void release(bool remove_if_created = false);

private:
    int fd_ = -1;
    bool created_ = false;
    std::filesystem::path file_;
};

}  // namespace platform
