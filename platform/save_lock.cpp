#include "platform/save_lock.h"

#include "platform/error.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace platform {

namespace {

constexpr const char* k_lock_file = "save.lock";
// Tries at a lock file that another run removes at the same moment, before giving up.
constexpr int k_attempts = 8;

std::string quoted(const std::filesystem::path& path) {
    std::string text = path.string();
    text.insert(text.begin(), '\'');
    text.push_back('\'');
    return text;
}

int flock_retrying(int fd, int operation) {
    int rc = 0;
    do {
        rc = ::flock(fd, operation);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

// True when the descriptor is still the file that the path names (it was not removed and replaced).
bool still_named(int fd, const std::filesystem::path& file) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::stat(file.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

}  // namespace

SaveFolderLock::~SaveFolderLock() { release(); }

void SaveFolderLock::acquire(const std::filesystem::path& save_dir, Mode mode) {
    release();
    const std::filesystem::path file = save_dir / k_lock_file;
    for (int attempt = 0; attempt < k_attempts; ++attempt) {
        bool created = false;
        int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            created = fd >= 0;
            if (fd < 0 && errno == EEXIST) continue;  // another run created it just now
        }
        if (fd < 0 && mode == Mode::shared && (errno == EACCES || errno == EROFS || errno == ENOENT)) {
            // A reader of a folder it cannot write: no run can write there either.
            fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) return;
        }
        if (fd < 0) throw BadInput("cannot lock save folder " + quoted(save_dir) + ": " + std::strerror(errno));
        if (flock_retrying(fd, (mode == Mode::exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK)
                throw BadInput("save folder " + quoted(save_dir) + " is in use by another sealcast run");
            throw BadInput("cannot lock save folder " + quoted(save_dir) + ": " + std::strerror(error));
        }
        // A lock file removed (and perhaps made anew) while this run opened it locks nothing: try again.
        if (!still_named(fd, file)) {
            ::close(fd);
            continue;
        }
        fd_ = fd;
        file_ = file;
        created_ = created;
        return;
    }
    throw BadInput("cannot lock save folder " + quoted(save_dir) + ": its lock file keeps changing");
}

bool SaveFolderLock::upgrade() {
    return fd_ < 0 || flock_retrying(fd_, LOCK_EX | LOCK_NB) == 0;
}

void SaveFolderLock::release(bool remove_if_created) {
    if (fd_ < 0) return;
    // Removed only under the exclusive lock, and before letting go of it (see still_named).
    if (remove_if_created && created_ && upgrade()) ::unlink(file_.c_str());
    // Closing the only descriptor of the lock file lets go of the lock.
    ::close(fd_);
    fd_ = -1;
    created_ = false;
}

}  // namespace platform
