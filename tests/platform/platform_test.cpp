#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/files.h"
#include "platform/user_interface.h"
#include "support/test_support.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

TEST(UserInterface, ErrorsAndInfosCarryTheirCaptionsIconsAndOwners) {
    RecordingUserInterface ui;
    ui.ShowError(0, "Not a Windows metafile: %s", "a.wmf");
    ui.setMainWindow(7);
    ui.ShowInfo(0, "%d pictures", 3);
    ui.ShowError(9, "owned");
    ASSERT_EQ(ui.messages.size(), 3u);
    EXPECT_EQ(ui.messages[0].text, "Not a Windows metafile: a.wmf");
    EXPECT_EQ(ui.messages[0].caption, "Quorvex error");
    EXPECT_EQ(ui.messages[0].icon, MessageIcon::Error);
    EXPECT_EQ(ui.messages[0].owner, 0u);
    EXPECT_EQ(ui.messages[1].caption, "Quorvex");
    EXPECT_EQ(ui.messages[1].icon, MessageIcon::Information);
    EXPECT_EQ(ui.messages[1].buttons, MessageButtons::Ok);
    EXPECT_EQ(ui.messages[1].owner, 7u);  // the main window when none is given
    EXPECT_EQ(ui.messages[2].owner, 9u);
}

TEST(UserInterface, TextIsCutAt512Characters) {
    RecordingUserInterface ui;
    std::string longText(700, 'x');
    ui.ShowError(0, "%s", longText.c_str());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, std::string(512, 'x'));
}

TEST(UserInterface, WaitCursorIsShownForTheLifeOfTheGuard) {
    RecordingUserInterface ui;
    {
        WaitCursor wait(ui);
        EXPECT_EQ(ui.waitDepth, 1);
    }
    EXPECT_EQ(ui.waitDepth, 0);
    EXPECT_EQ(ui.waitCursorShown, 1);
}

bool write(const fs::path& p, const std::string& text) {
    std::span<const uint8_t> piece(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    const std::span<const uint8_t> pieces[] = {piece};
    return writeFileAtomically(p, pieces);
}

std::string read(const fs::path& p) {
    auto b = test::readFile(p);
    return std::string(b.begin(), b.end());
}

size_t entries(const fs::path& dir) {
    size_t n = 0;
    for (auto it = fs::directory_iterator(dir); it != fs::directory_iterator(); ++it) ++n;
    return n;
}

TEST(WriteFileAtomically, ReplacesTheFileAndKeepsItsMode) {
    test::TempDir dir;
    fs::path p = dir / "pic.wmf";
    ASSERT_TRUE(write(p, "old"));
    ASSERT_EQ(::chmod(p.c_str(), 0640), 0);
    ASSERT_TRUE(write(p, "new contents"));
    EXPECT_EQ(read(p), "new contents");
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(WriteFileAtomically, FollowsALinkToTheFileItNames) {
    test::TempDir dir;
    ASSERT_TRUE(write(dir / "real.wmf", "old"));
    fs::create_symlink("real.wmf", dir / "link.wmf");
    ASSERT_TRUE(write(dir / "link.wmf", "new"));
    EXPECT_TRUE(fs::is_symlink(dir / "link.wmf"));
    EXPECT_EQ(read(dir / "real.wmf"), "new");
}

TEST(WriteFileAtomically, AFailedWriteLeavesNothingBehind) {
    test::TempDir dir;
    fs::create_directory(dir / "sub");
    errno = 0;
    EXPECT_FALSE(write(dir / "sub", "x"));
    EXPECT_EQ(errno, EISDIR);
    EXPECT_FALSE(write(dir / "missing" / "pic.wmf", "x"));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(entries(dir.path()), 1u);

    // A read-only folder takes no new file.
    fs::path ro = dir / "ro";
    fs::create_directory(ro);
    ::chmod(ro.c_str(), 0555);
    {
        test::OrdinaryUser user(dir.path());
        ASSERT_TRUE(user.ok()) << user.whyNot();
        errno = 0;
        EXPECT_FALSE(write(ro / "pic.wmf", "lost?"));
        EXPECT_EQ(errno, EACCES);
    }
    EXPECT_EQ(entries(ro), 0u);
    ::chmod(ro.c_str(), 0755);
}

// ---------------------------------------------------------------------------------------------
// What the file was besides its bytes: owner, group, mode, links.

struct stat statOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st;
}

TEST(WriteFileAtomically, KeepsOwnerGroupAndMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser writes another user's file";
    test::TempDir dir;
    const fs::path p = dir / "pic.wmf";
    ASSERT_TRUE(write(p, "old"));
    ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(p.c_str(), 02640), 0);
    ASSERT_TRUE(write(p, "new contents"));
    EXPECT_EQ(read(p), "new contents");
    const struct stat st = statOf(p);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 02640u);
    EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(WriteFileAtomically, AFileWithSeveralLinksIsWrittenInPlace) {
    test::TempDir dir;
    fs::create_directory(dir / "other");
    const fs::path p = dir / "pic.wmf";
    ASSERT_TRUE(write(p, "old contents, longer than the new ones"));
    fs::create_hard_link(p, dir / "other" / "same.wmf");
    const ino_t inode = statOf(p).st_ino;
    testhooks::FileFaults faults;
    {
        testhooks::ScopedFileFaults scope(faults);
        ASSERT_TRUE(write(p, "new"));
        ASSERT_TRUE(write(dir / "other" / "same.wmf", "newer, and longer than the old ones"));
    }
    EXPECT_EQ(faults.inPlace.load(), 2);
    EXPECT_EQ(read(p), "newer, and longer than the old ones");
    EXPECT_EQ(statOf(p).st_ino, inode);
    EXPECT_EQ(statOf(p).st_nlink, 2u);
    EXPECT_EQ(entries(dir.path()), 2u);
    EXPECT_EQ(entries(dir / "other"), 1u);
}

TEST(WriteFileAtomically, AWritableFileInAReadOnlyFolderIsWrittenInPlace) {
    test::TempDir dir;
    const fs::path ro = dir / "ro";
    fs::create_directory(ro);
    ASSERT_TRUE(write(ro / "pic.wmf", "old contents, longer than the new ones"));
    ASSERT_EQ(::chmod((ro / "pic.wmf").c_str(), 0640), 0);
    ASSERT_EQ(::chmod(ro.c_str(), 0555), 0);
    bool written = false;
    {
        test::OrdinaryUser user(dir.path());
        ASSERT_TRUE(user.ok()) << user.whyNot();
        written = write(ro / "pic.wmf", "new");
    }
    ::chmod(ro.c_str(), 0755);
    EXPECT_TRUE(written) << std::strerror(errno);
    EXPECT_EQ(read(ro / "pic.wmf"), "new");
    EXPECT_EQ(statOf(ro / "pic.wmf").st_mode & 07777, 0640u);
    EXPECT_EQ(entries(ro), 1u);
}

TEST(WriteFileAtomically, AFileTheWriterMayNotWriteIsRefusedAndKept) {
    struct Case {
        const char* name;
        unsigned mode;
        bool asOrdinaryUser;
    };
    const Case cases[] = {
        {"nobody may write it", 0444, false},
        {"only its group may write it", 0064, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const fs::path p = dir / "pic.wmf";
        ASSERT_TRUE(write(p, "old"));
        ASSERT_EQ(::chmod(p.c_str(), c.mode), 0);
        const ino_t inode = statOf(p).st_ino;
        bool written = true;
        int error = 0;
        {
            std::optional<test::OrdinaryUser> user;
            if (c.asOrdinaryUser) {
                user.emplace(dir.path());
                ASSERT_TRUE(user->ok()) << user->whyNot();
            }
            errno = 0;
            written = write(p, "new");
            error = errno;
        }
        EXPECT_FALSE(written);
        EXPECT_EQ(error, EACCES) << std::strerror(error);
        ::chmod(p.c_str(), 0644);
        EXPECT_EQ(read(p), "old");
        EXPECT_EQ(statOf(p).st_ino, inode);
        EXPECT_EQ(entries(dir.path()), 1u);
    }
}

// ---------------------------------------------------------------------------------------------
// Targets that are not regular files are written through or refused, never replaced.

// A device of the test's own, so that a writer that replaced it would not
// replace the system's /dev/null.
TEST(WriteFileAtomically, TheNullDeviceIsWrittenThroughAndStaysADevice) {
    test::TempDir dir;
    const fs::path null = dir / "null";
    if (::mknod(null.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0)
        GTEST_SKIP() << "no device can be made here: " << std::strerror(errno);
    ASSERT_TRUE(write(null, "a whole picture"));
    const struct stat st = statOf(null);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(st.st_rdev, ::makedev(1, 3));
    EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(WriteFileAtomically, AFifoIsWrittenThroughToItsReader) {
    test::TempDir dir;
    const fs::path fifo = dir / "pipe.wmf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A reader first, so that the writer does not wait for one.
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const bool written = write(fifo, "through the pipe");
    std::string received;
    char buf[256];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) received.append(buf, size_t(n));
    ::close(fd);
    EXPECT_TRUE(written);
    EXPECT_EQ(received, "through the pipe");
    EXPECT_TRUE(S_ISFIFO(statOf(fifo).st_mode));
    EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(WriteFileAtomically, ASocketIsRefusedAndKept) {
    test::TempDir dir;
    const fs::path socketPath = dir / "socket.wmf";
    int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(s, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.string().size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, socketPath.c_str());
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    errno = 0;
    EXPECT_FALSE(write(socketPath, "x"));
    EXPECT_EQ(errno, ENOTSUP);
    EXPECT_TRUE(S_ISSOCK(statOf(socketPath).st_mode));
    EXPECT_EQ(entries(dir.path()), 1u);
    ::close(s);
}

// Writes "through standard output" in a child whose standard output is
// `out`, as `quorvex improve a.wmf -o /dev/stdout > out` does.
bool writeToStandardOutputOf(int out, const char* name, const std::string& text) {
    pid_t child = ::fork();
    if (child == 0) {
        if (::dup2(out, STDOUT_FILENO) < 0) ::_exit(3);
        ::_exit(write(name, text) ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(WriteFileAtomically, StandardOutputIsWrittenThroughWhateverItIs) {
    // Standard output as /dev/stdout names it (a link of the test's own, so
    // that a writer that replaced it would not replace the system's), and as
    // the descriptor itself.
    test::TempDir links;
    const std::string stdoutLink = (links / "stdout").string();
    fs::create_symlink("/proc/self/fd/1", stdoutLink);
    for (const char* name : {stdoutLink.c_str(), "/proc/self/fd/1"}) {
        SCOPED_TRACE(name);
        // A pipe.
        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        ASSERT_TRUE(writeToStandardOutputOf(fds[1], name, "picture bytes"));
        ::close(fds[1]);
        std::string got;
        char buf[256];
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
        ::close(fds[0]);
        EXPECT_EQ(got, "picture bytes");

        // A regular file the shell opened: the same file gets the bytes, it is not replaced.
        test::TempDir dir;
        const fs::path file = dir / "out.wmf";
        int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        const ino_t inode = statOf(file).st_ino;
        ASSERT_TRUE(writeToStandardOutputOf(fd, name, "picture bytes"));
        ::close(fd);
        EXPECT_EQ(read(file), "picture bytes");
        EXPECT_EQ(statOf(file).st_ino, inode);
        EXPECT_EQ(entries(dir.path()), 1u);
    }
}

TEST(WriteFileAtomically, TemporaryNamesAreRecognisedWithTheirWriter) {
    long pid = 0;
    EXPECT_TRUE(isTemporaryName(".pic.wmf.~qv1234.aB3xY9", &pid));
    EXPECT_EQ(pid, 1234);
    for (const char* other :
         {"pic.wmf.~qv1234.aB3xY9", ".pic.wmf.~qv.aB3xY9", ".pic.wmf.~qv12.aB3xY",
          ".pic.wmf.~qv12.aB3xY9z", ".pic.wmf.~qvx2.aB3xY9", ".~qv12.aB3xY9",
          ".pic.wmf.~qv0.aB3xY9", ".pic.wmf.~qv12.aB-xY9", ".pic.wmf.XXXXXX"})
        EXPECT_FALSE(isTemporaryName(other)) << other;
}

}  // namespace
}  // namespace qv::platform
