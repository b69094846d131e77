// Writing files so that a failed or interrupted write never destroys what was
// there.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

namespace qv::platform {

// Writes the pieces, one after the other, as the new contents of `path`. The
// caller has every byte in memory before the file is touched.
//
// A regular file is replaced by a temporary file beside it that is renamed
// over it once every byte is written and flushed; the new file keeps the
// owner, group and mode of the old one (a new file gets 0666 less the umask).
// Where the rename would lose something (a file with several hard links, a
// file whose owner or group the writer cannot give to a new file, a folder
// that does not let the writer make new files) the bytes are written over the
// file in place, with the room for them taken first, so that a full disk
// fails before anything is changed.
//
// A link is followed: the file it points to is written. A target that exists
// and is not a regular file is never replaced: a FIFO or a character device
// (standard output, /dev/null, a terminal) is written through, a folder fails
// with EISDIR, anything else with ENOTSUP. A file the writer may not write,
// or that nobody may write, fails with EACCES and is left as it is.
//
// On failure returns false with errno set, `path` is as it was and no
// temporary file is left behind. A temporary file is also removed when the
// process is ended by SIGINT, SIGTERM or SIGHUP during the write (unless the
// program handles those signals itself); the temporaries of writers that died
// otherwise (SIGKILL, a crash) are removed by the next write into the same
// folder.
bool writeFileAtomically(const std::filesystem::path& path,
                         std::span<const std::span<const uint8_t>> pieces);

// True when `name` is the name of one of writeFileAtomically's temporary
// files (".NAME.~qvPID.XXXXXX"); `pid` receives the writer's process id.
bool isTemporaryName(const std::string& name, long* pid = nullptr);

enum class ReadStatus { Ok, Missing, Failed };

// Reads a whole file; Missing when it does not exist, Failed (errno set) when
// it cannot be read.
ReadStatus readWholeFile(const std::filesystem::path& path, std::string& out);

namespace testhooks {

// Failures for tests to put into writeFileAtomically: a full disk, a folder
// that refuses new files, a folder or file that goes away at the worst
// moment, without privileges and whoever runs the tests. While one is
// installed every call of writeFileAtomically meets it; with none installed
// the writer only looks at one pointer. An errno of 0 injects nothing.
struct FileFaults {
    int createError = 0;    // creating the temporary file (or opening the file
                            // written in place) fails (EACCES, EROFS, ENOENT, EDQUOT)
    int writeError = 0;     // writing fails (ENOSPC, EDQUOT, EIO) ...
    size_t writeAfter = 0;  // ... once this many bytes are written; the write before is short
    int fsyncError = 0;     // flushing the temporary file fails (ENOSPC, EIO)
    int renameError = 0;    // putting it in place fails (EACCES, EXDEV, EBUSY)
    // Runs after the target has been looked at and before the temporary file
    // is created, so a test can take the file or its folder away there.
    std::function<void()> beforeCreate;
    // Runs when the new bytes are written and flushed, before the temporary
    // file is renamed (or, in place, before the file is cut to its new size),
    // so a test can stop or signal the writer in the middle of a write.
    std::function<void()> beforeCommit;

    std::atomic<int> injected{0};  // failures injected so far
    std::atomic<int> calls{0};     // writes that met this object
    std::atomic<int> inPlace{0};   // writes that went in place
};

// Installs `faults` for its own lifetime; installs nest, the innermost wins.
class ScopedFileFaults {
  public:
    explicit ScopedFileFaults(FileFaults& faults);
    ~ScopedFileFaults();
    ScopedFileFaults(const ScopedFileFaults&) = delete;
    ScopedFileFaults& operator=(const ScopedFileFaults&) = delete;

  private:
    FileFaults* previous_;
};

}  // namespace testhooks

}  // namespace qv::platform
