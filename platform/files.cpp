#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qv::platform {

namespace {

namespace fs = std::filesystem;
using Pieces = std::span<const std::span<const uint8_t>>;
using testhooks::FileFaults;

std::atomic<FileFaults*> installedFaults{nullptr};

// True, with errno set, when the installed faults make this step fail.
bool injected(FileFaults* faults, int error) {
    if (!faults || error == 0) return false;
    ++faults->injected;
    errno = error;
    return true;
}

// Writes all n bytes, counting them in `written`.
bool writeAll(int fd, const uint8_t* p, size_t n, size_t& written, FileFaults* faults) {
    while (n > 0) {
        size_t ask = n;
        if (faults && faults->writeError != 0) {
            if (written >= faults->writeAfter) return !injected(faults, faults->writeError);
            ask = std::min(ask, faults->writeAfter - written);
        }
        ssize_t w = ::write(fd, p, ask);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (w == 0) {
            errno = EIO;
            return false;
        }
        p += w;
        n -= size_t(w);
        written += size_t(w);
    }
    return true;
}

bool writePieces(int fd, Pieces pieces, FileFaults* faults) {
    size_t written = 0;
    for (auto piece : pieces)
        if (!writeAll(fd, piece.data(), piece.size(), written, faults)) return false;
    return true;
}

// Closes `fd` without touching errno.
void closeQuietly(int fd) {
    int saved = errno;
    ::close(fd);
    errno = saved;
}

// ---------------------------------------------------------------------------------------------
// Temporary files that a signal removes. The handler only reads these slots
// and unlinks the names in them, both safe in a signal handler; a slot is
// filled before its file is created and emptied after the file is renamed
// or removed.

struct TemporarySlot {
    std::atomic<bool> claimed{false};
    std::atomic<bool> live{false};  // dirFd and name are set
    int dirFd = -1;
    char name[NAME_MAX + 1] = {};
};

constexpr size_t kSlots = 256;
TemporarySlot temporarySlots[kSlots];

// Writes in place, during which a terminating signal waits for the write to
// end rather than leave a half-written file.
std::atomic<int> inPlaceWrites{0};
std::atomic<int> pendingSignal{0};

// The signal's default action, taken again now: the process ends as the
// signal would have ended it.
void endBySignal(int sig) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);
}

void onTerminatingSignal(int sig) {
    const int saved = errno;
    for (auto& slot : temporarySlots)
        if (slot.live.load(std::memory_order_acquire)) ::unlinkat(slot.dirFd, slot.name, 0);
    if (inPlaceWrites.load() > 0) {
        pendingSignal.store(sig);
    } else {
        // Blocked while the handler runs; delivered with the default action
        // as soon as it returns.
        endBySignal(sig);
    }
    errno = saved;
}

// Our handler for the signals that end a program, where the program has none.
void installSignalHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction old {};
            if (::sigaction(sig, nullptr, &old) != 0) continue;
            if ((old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) continue;
            struct sigaction sa {};
            sa.sa_handler = onTerminatingSignal;
            sigemptyset(&sa.sa_mask);
            sa.sa_flags = SA_RESTART;
            ::sigaction(sig, &sa, nullptr);
        }
    });
}

// A temporary file's name, known to the signal handler while this lives.
class GuardedName {
  public:
    GuardedName(int dirFd, const std::string& name) {
        installSignalHandlers();
        if (name.size() > NAME_MAX) return;
        for (auto& slot : temporarySlots) {
            bool expected = false;
            if (!slot.claimed.compare_exchange_strong(expected, true)) continue;
            slot.dirFd = dirFd;
            std::memcpy(slot.name, name.c_str(), name.size() + 1);
            slot.live.store(true, std::memory_order_release);
            slot_ = &slot;
            return;
        }
        // Every slot taken: the file is still removed as a stale temporary later.
    }
    ~GuardedName() {
        if (!slot_) return;
        slot_->live.store(false, std::memory_order_release);
        slot_->claimed.store(false, std::memory_order_release);
    }
    GuardedName(const GuardedName&) = delete;
    GuardedName& operator=(const GuardedName&) = delete;

  private:
    TemporarySlot* slot_ = nullptr;
};

// For the life of an in-place write a terminating signal is held back; it
// ends the process when the last such write is done.
class InPlaceWriteGuard {
  public:
    InPlaceWriteGuard() {
        installSignalHandlers();
        ++inPlaceWrites;
    }
    ~InPlaceWriteGuard() {
        if (--inPlaceWrites == 0) {
            int sig = pendingSignal.exchange(0);
            if (sig != 0) endBySignal(sig);
        }
    }
    InPlaceWriteGuard(const InPlaceWriteGuard&) = delete;
    InPlaceWriteGuard& operator=(const InPlaceWriteGuard&) = delete;
};

// ---------------------------------------------------------------------------------------------
// Names of temporary files: ".NAME.~qvPID.XXXXXX", hidden, beside the target,
// with the writer's process id so that a later writer can tell a dead
// writer's file from a live one's.

constexpr const char kTemporaryMark[] = ".~qv";
constexpr size_t kRandomChars = 6;

char randomChar(uint64_t& state) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // splitmix64
    state += 0x9E3779B97F4A7C15ull;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return kAlphabet[z % (sizeof kAlphabet - 1)];
}

std::string temporaryName(const std::string& targetName, uint64_t& state) {
    constexpr size_t kKeep = 200;  // of NAME_MAX (255), leaving room for the rest
    std::string name;
    name.reserve(kKeep + 40);
    name.push_back('.');
    name.append(targetName, 0, std::min(targetName.size(), kKeep));
    name.append(kTemporaryMark);
    name.append(std::to_string(long(::getpid())));
    name.push_back('.');
    for (size_t i = 0; i < kRandomChars; ++i) name.push_back(randomChar(state));
    return name;
}

uint64_t randomSeed() {
    static std::atomic<uint64_t> counter{0};
    struct timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t(ts.tv_sec) * 1000000007ull) ^ uint64_t(ts.tv_nsec) ^
           (uint64_t(::getpid()) << 40) ^ (counter.fetch_add(1) * 0xD1B54A32D192ED03ull);
}

// Removes the temporary files of writers that are gone: the process named in
// the file's name no longer runs and nobody holds the file's lock.
void removeStaleTemporaries(int dirFd) {
    int listFd = ::dup(dirFd);
    if (listFd < 0) return;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        closeQuietly(listFd);
        return;
    }
    const long self = long(::getpid());
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(dir)) {
        long pid = 0;
        if (!isTemporaryName(e->d_name, &pid) || pid == self) continue;
        if (::kill(pid_t(pid), 0) == 0 || errno == EPERM) continue;  // its writer is alive
        stale.emplace_back(e->d_name);
    }
    ::closedir(dir);
    for (const auto& name : stale) {
        int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(dirFd, name.c_str(), 0);
        ::close(fd);
    }
}

// ---------------------------------------------------------------------------------------------

// Makes a rename in the folder last across a crash. The file is in place
// already, so a failure here changes nothing for the caller.
void flushFolder(int dirFd) {
    ::fsync(dirFd);
}

// The process's umask, read without changing it: setting and restoring it
// would race with another thread doing the same and could leave the wrong
// mask behind for good.
mode_t currentUmask() {
    std::string status;
    if (readWholeFile("/proc/self/status", status) == ReadStatus::Ok) {
        size_t at = status.find("\nUmask:");
        if (at != std::string::npos) {
            char* end = nullptr;
            unsigned long m = std::strtoul(status.c_str() + at + 7, &end, 8);
            if (end != status.c_str() + at + 7) return mode_t(m & 0777);
        }
    }
    mode_t m = ::umask(022);
    ::umask(m);
    return m;
}

// True when a new file made by this process can be given `st`'s owner and group.
bool canGiveOwnerAndGroup(const struct stat& st) {
    const uid_t uid = ::geteuid();
    if (uid == 0) return true;
    if (st.st_uid != uid) return false;
    if (st.st_gid == ::getegid()) return true;
    int n = ::getgroups(0, nullptr);
    if (n <= 0) return false;
    std::vector<gid_t> groups(size_t(n) + 1);
    n = ::getgroups(n + 1, groups.data());
    return n > 0 && std::find(groups.begin(), groups.begin() + n, st.st_gid) != groups.begin() + n;
}

// A path that names an open file of a process (/dev/stdout, /dev/fd/N,
// /proc/PID/fd/N, or a link to one of them) rather than a place in a folder:
// renaming a new file there would not reach the file the descriptor is open on.
bool namesAnOpenFile(const fs::path& path) {
    auto isDescriptorPath = [](const fs::path& p) {
        std::error_code ec;
        const std::string s = fs::absolute(p, ec).lexically_normal().string();
        return s.rfind("/proc/", 0) == 0 || s.rfind("/dev/fd/", 0) == 0;
    };
    fs::path at = path;
    for (int hop = 0; hop < 40; ++hop) {
        if (isDescriptorPath(at)) return true;
        std::error_code ec;
        if (!fs::is_symlink(at, ec)) return false;
        fs::path next = fs::read_symlink(at, ec);
        if (ec) return false;
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    return false;
}

size_t totalSize(Pieces pieces) {
    size_t n = 0;
    for (auto p : pieces) n += p.size();
    return n;
}

// A FIFO or a character device: the bytes go through it, in order.
bool writeThrough(const fs::path& target, Pieces pieces, FileFaults* faults) {
    if (injected(faults, faults ? faults->createError : 0)) return false;
    int fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    if (!writePieces(fd, pieces, faults)) {
        closeQuietly(fd);
        return false;
    }
    return ::close(fd) == 0;
}

// Reads the whole open file from its start; false when it cannot be read.
bool readBack(int fd, std::string& out) {
    out.clear();
    char buf[65536];
    for (off_t at = 0;;) {
        ssize_t n = ::pread(fd, buf, sizeof buf, at);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        out.append(buf, size_t(n));
        at += n;
    }
}

// The new bytes over the old ones in the same file, which keeps its owner,
// group, mode, links and everything else it carries. The room is taken
// first; should the write fail all the same, the old bytes are put back.
bool writeInPlace(const fs::path& target, Pieces pieces, FileFaults* faults) {
    if (faults) ++faults->inPlace;
    if (faults && faults->beforeCreate) faults->beforeCreate();
    if (injected(faults, faults ? faults->createError : 0)) return false;
    bool canRestore = true;
    int fd = ::open(target.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) {
        canRestore = false;  // a file we may write but not read
        fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    }
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        closeQuietly(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {  // no longer the file that was looked at
        ::close(fd);
        errno = ENOTSUP;
        return false;
    }
    InPlaceWriteGuard guard;
    const size_t total = totalSize(pieces);
    std::string old;
    if (canRestore && !readBack(fd, old)) canRestore = false;
    if (total > size_t(st.st_size)) {
        // Not posix_fallocate: where the file system cannot take room ahead,
        // its fallback would write into the file.
        if (::fallocate(fd, 0, 0, off_t(total)) != 0 && errno != EOPNOTSUPP && errno != ENOSYS) {
            const int saved = errno;
            ::ftruncate(fd, st.st_size);  // whatever was taken
            ::close(fd);
            errno = saved;
            return false;
        }
    }
    bool ok = ::lseek(fd, 0, SEEK_SET) == 0 && writePieces(fd, pieces, faults);
    if (ok && faults && faults->beforeCommit) faults->beforeCommit();
    ok = ok && ::ftruncate(fd, off_t(total)) == 0;
    ok = ok && !injected(faults, faults ? faults->fsyncError : 0) && ::fsync(fd) == 0;
    if (!ok) {
        const int saved = errno;
        if (canRestore) {
            size_t written = 0;
            if (::lseek(fd, 0, SEEK_SET) == 0 &&
                writeAll(fd, reinterpret_cast<const uint8_t*>(old.data()), old.size(), written,
                         nullptr)) {
                ::ftruncate(fd, off_t(old.size()));
                ::fsync(fd);
            }
        }
        ::close(fd);
        errno = saved;
        return false;
    }
    return ::close(fd) == 0;
}

// The new bytes in a temporary file beside the target, renamed over it.
bool writeAndRename(const fs::path& target, const struct stat* existing, Pieces pieces,
                    FileFaults* faults) {
    fs::path dir = target.parent_path();
    if (dir.empty()) dir = ".";
    if (faults && faults->beforeCreate) faults->beforeCreate();
    if (injected(faults, faults ? faults->createError : 0)) return false;
    int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return false;
    removeStaleTemporaries(dirFd);

    const std::string targetName = target.filename().string();
    uint64_t state = randomSeed();
    int fd = -1;
    std::string name;
    std::unique_ptr<GuardedName> guard;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        name = temporaryName(targetName, state);
        guard.reset();  // the slot of a name that was taken
        guard = std::make_unique<GuardedName>(dirFd, name);
        fd =
            ::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        closeQuietly(dirFd);
        return false;
    }
    // Held until the file is in place: a later writer that finds the file
    // while this one lives leaves it alone.
    ::flock(fd, LOCK_EX);

    mode_t mode = 0666 & ~currentUmask();
    bool ok = true;
    if (existing) {
        mode = existing->st_mode & 07777;
        if (existing->st_uid != ::geteuid() || existing->st_gid != ::getegid())
            ok = ::fchown(fd, existing->st_uid, existing->st_gid) == 0;
    }
    // After the owner: a change of owner clears the set-id bits.
    ok = ok && ::fchmod(fd, mode) == 0;
    ok = ok && writePieces(fd, pieces, faults);
    ok = ok && !injected(faults, faults ? faults->fsyncError : 0) && ::fsync(fd) == 0;
    if (ok && faults && faults->beforeCommit) faults->beforeCommit();
    ok = ok && !injected(faults, faults ? faults->renameError : 0) &&
         ::renameat(dirFd, name.c_str(), dirFd, targetName.c_str()) == 0;
    const int saved = errno;
    ::close(fd);  // flushed already: a fault of the close loses nothing
    if (!ok) {
        ::unlinkat(dirFd, name.c_str(), 0);
        guard.reset();
        ::close(dirFd);
        errno = saved;
        return false;
    }
    guard.reset();
    flushFolder(dirFd);
    ::close(dirFd);
    return true;
}

}  // namespace

bool isTemporaryName(const std::string& name, long* pid) {
    const size_t mark = name.rfind(kTemporaryMark);
    if (name.size() < 2 || name[0] != '.' || mark == std::string::npos || mark < 2) return false;
    size_t at = mark + sizeof kTemporaryMark - 1;
    const size_t digits = at;
    while (at < name.size() && name[at] >= '0' && name[at] <= '9') ++at;
    if (at == digits || at - digits > 10 || at >= name.size() || name[at] != '.') return false;
    if (name.size() - at - 1 != kRandomChars) return false;
    for (size_t i = at + 1; i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    const long value = std::strtol(name.c_str() + digits, nullptr, 10);
    if (value <= 0 || value > INT_MAX) return false;
    if (pid) *pid = value;
    return true;
}

ReadStatus readWholeFile(const std::filesystem::path& path, std::string& out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? ReadStatus::Missing : ReadStatus::Failed;
    out.clear();
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int saved = errno;
            ::close(fd);
            errno = saved;
            return ReadStatus::Failed;
        }
        if (n == 0) break;
        out.append(buf, size_t(n));
    }
    ::close(fd);
    return ReadStatus::Ok;
}

bool writeFileAtomically(const std::filesystem::path& path, Pieces pieces) {
    FileFaults* faults = installedFaults.load(std::memory_order_acquire);
    if (faults) ++faults->calls;
    fs::path target = path;
    std::error_code ec;
    if (fs::is_symlink(target, ec)) {
        auto resolved = fs::canonical(target, ec);
        if (!ec) target = resolved;
    }
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0) {
        if (errno != ENOENT) return false;
        return writeAndRename(target, nullptr, pieces, faults);
    }
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) return writeThrough(target, pieces, faults);
    if (!S_ISREG(st.st_mode)) {
        errno = ENOTSUP;
        return false;
    }
    // A file nobody may write is read-only for every user, the superuser too.
    if ((st.st_mode & 0222) == 0) {
        errno = EACCES;
        return false;
    }
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return false;

    fs::path dir = target.parent_path();
    if (dir.empty()) dir = ".";
    const bool folderTakesNewFiles =
        ::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ||
        (errno != EACCES && errno != EPERM);
    if (st.st_nlink > 1 || !folderTakesNewFiles || !canGiveOwnerAndGroup(st) ||
        namesAnOpenFile(path))
        return writeInPlace(target, pieces, faults);
    return writeAndRename(target, &st, pieces, faults);
}

namespace testhooks {

ScopedFileFaults::ScopedFileFaults(FileFaults& faults)
    : previous_(installedFaults.exchange(&faults, std::memory_order_acq_rel)) {}

ScopedFileFaults::~ScopedFileFaults() {
    installedFaults.store(previous_, std::memory_order_release);
}

}  // namespace testhooks

}  // namespace qv::platform
