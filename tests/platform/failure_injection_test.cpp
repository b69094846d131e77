// Writes that fail: the atomic file writer and the registry hive on a full
// disk, in a folder that refuses new files, over a folder, and with the file
// or its folder taken away between the look at the target and the write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>

#include "platform/files.h"
#include "platform/registry.h"
#include "support/test_support.h"
#include "support/write_faults.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;
using testhooks::FileFaults;
using testhooks::ScopedFileFaults;

const std::string kOptions = "Software\\Talmund\\Quorvex\\Options";

bool writeText(const fs::path& p, const std::string& text) {
    std::span<const uint8_t> piece(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    const std::span<const uint8_t> pieces[] = {piece};
    return writeFileAtomically(p, pieces);
}

const std::string kNewText = "the new contents, longer than the old ones, in several words\n";

// ---------------------------------------------------------------------------------------------
// writeFileAtomically

class AtomicWriteTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(writeText(target, "old contents\n"));
        ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    }

    test::TempDir dir;
    fs::path target = dir / "picture.wmf";
};

class AtomicWriteFaults : public AtomicWriteTest,
                          public ::testing::WithParamInterface<test::InjectedFault> {};

TEST_P(AtomicWriteFaults, FailWithTheirErrorAndLeaveTheFolderAsItWas) {
    for (bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "over an existing file" : "a new file");
        if (!existing) fs::remove(target);
        const test::PathState before = test::PathState::of(target);
        const std::set<std::string> names = test::namesIn(dir.path());
        FileFaults faults;
        GetParam().arm(faults);
        bool written = true;
        int error = 0;
        {
            ScopedFileFaults scope(faults);
            errno = 0;
            written = writeText(target, kNewText);
            error = errno;
        }
        EXPECT_FALSE(written);
        EXPECT_EQ(error, GetParam().error) << std::strerror(error);
        EXPECT_EQ(faults.injected.load(), 1);
        EXPECT_EQ(test::PathState::of(target), before);
        EXPECT_EQ(test::namesIn(dir.path()), names);
    }
    // With the faults gone the same write goes through.
    ASSERT_TRUE(writeText(target, kNewText));
    EXPECT_EQ(test::PathState::of(target).bytes, kNewText);
}

INSTANTIATE_TEST_SUITE_P(Faults, AtomicWriteFaults, ::testing::ValuesIn(test::injectedFaults()),
                         test::injectedFaultName);

TEST_F(AtomicWriteTest, TheInnermostFaultsWinAndTheOuterOnesComeBack) {
    FileFaults outer;
    outer.createError = EACCES;
    FileFaults inner;
    inner.fsyncError = EIO;
    ScopedFileFaults outerScope(outer);
    {
        ScopedFileFaults innerScope(inner);
        errno = 0;
        EXPECT_FALSE(writeText(target, kNewText));
        EXPECT_EQ(errno, EIO);
    }
    errno = 0;
    EXPECT_FALSE(writeText(target, kNewText));
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(inner.calls.load(), 1);
    EXPECT_EQ(outer.calls.load(), 1);
    EXPECT_EQ(test::PathState::of(target).bytes, "old contents\n");
}

TEST_F(AtomicWriteTest, AFileRemovedBeforeTheWriteIsWrittenAnewWithItsMode) {
    FileFaults faults;
    faults.beforeCreate = [&] { fs::remove(target); };
    ScopedFileFaults scope(faults);
    ASSERT_TRUE(writeText(target, kNewText));
    const test::PathState after = test::PathState::of(target);
    EXPECT_EQ(after.bytes, kNewText);
    EXPECT_EQ(after.mode, 0640u);
    EXPECT_EQ(test::namesIn(dir.path()), std::set<std::string>{"picture.wmf"});
}

TEST_F(AtomicWriteTest, AFolderRemovedBeforeTheWriteIsNotMadeAgain) {
    const fs::path folder = dir / "drawings";
    fs::create_directory(folder);
    const fs::path inside = folder / "picture.wmf";
    ASSERT_TRUE(writeText(inside, "old contents\n"));
    FileFaults faults;
    faults.beforeCreate = [&] { fs::remove_all(folder); };
    ScopedFileFaults scope(faults);
    errno = 0;
    EXPECT_FALSE(writeText(inside, kNewText));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(AtomicWriteTest, AFileReplacedByAFolderBeforeTheWriteKeepsTheFolder) {
    FileFaults faults;
    faults.beforeCreate = [&] {
        fs::remove(target);
        fs::create_directory(target);
    };
    ScopedFileFaults scope(faults);
    errno = 0;
    EXPECT_FALSE(writeText(target, kNewText));
    EXPECT_EQ(errno, EISDIR);
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_TRUE(fs::is_empty(target));
    EXPECT_EQ(test::namesIn(dir.path()), std::set<std::string>{"picture.wmf"});
}

TEST_F(AtomicWriteTest, ANameAsLongAsTheFolderAllowsCanBeReplaced) {
    const fs::path longName = dir / std::string(255, 'n');
    ASSERT_TRUE(writeText(longName, "old contents\n"));
    ASSERT_TRUE(writeText(longName, kNewText));
    EXPECT_EQ(test::PathState::of(longName).bytes, kNewText);
    EXPECT_EQ(test::namesIn(dir.path()).size(), 2u);
}

// The faults for real: a read-only folder, a full and a read-only file system.
TEST_F(AtomicWriteTest, AReadOnlyFolderRefusesANewFile) {
    const fs::path fresh = dir / "fresh.wmf";
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    const test::PathState before = test::PathState::of(target);
    bool written = true;
    int error = 0;
    {
        test::OrdinaryUser user(dir.path());
        ASSERT_TRUE(user.ok()) << user.whyNot();
        errno = 0;
        written = writeText(fresh, kNewText);
        error = errno;
    }
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_FALSE(written);
    EXPECT_EQ(error, EACCES);
    EXPECT_EQ(test::PathState::of(target), before);
    EXPECT_EQ(test::namesIn(dir.path()), std::set<std::string>{"picture.wmf"});
}

TEST(AtomicWriteOnTmpfs, AFullAndAReadOnlyDiskLeaveTheFileAsItWas) {
    test::TempDir dir;
    test::SmallTmpfs disk(dir / "disk");
    if (!disk.mounted()) GTEST_SKIP() << disk.whyNot();
    const fs::path target = disk.path() / "picture.wmf";
    ASSERT_TRUE(writeText(target, "old contents\n"));
    ASSERT_TRUE(disk.fill());
    const std::string big(20000, 'x');
    test::PathState before = test::PathState::of(target);
    errno = 0;
    EXPECT_FALSE(writeText(target, big));
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(test::PathState::of(target), before);
    EXPECT_EQ(test::namesIn(disk.path()), (std::set<std::string>{"filler", "picture.wmf"}));

    ASSERT_TRUE(disk.makeReadOnly());
    errno = 0;
    EXPECT_FALSE(writeText(target, "x"));
    EXPECT_EQ(errno, EROFS);
    EXPECT_EQ(test::PathState::of(target), before);
    EXPECT_EQ(test::namesIn(disk.path()), (std::set<std::string>{"filler", "picture.wmf"}));
}

// ---------------------------------------------------------------------------------------------
// Writers ended by a signal: a real child process stopped in the middle of its
// write (every new byte written and flushed, the file not yet in place).

class InterruptedWriter {
  public:
    // Starts the child. It waits in the middle of the write until it is
    // ended, or, with `pauseMs`, for that long (signals do not cut the wait).
    InterruptedWriter(const fs::path& target, const std::string& text, int pauseMs = -1) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            FileFaults faults;
            faults.beforeCommit = [&] {
                const char c = 'w';
                if (::write(fds[1], &c, 1) != 1) ::_exit(4);
                if (pauseMs < 0) {
                    for (;;) ::pause();
                }
                struct timespec left {
                    pauseMs / 1000, (pauseMs % 1000) * 1000000L
                };
                while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
                }
            };
            ScopedFileFaults scope(faults);
            ::_exit(writeText(target, text) ? 0 : 1);
        }
        ::close(fds[1]);
        char c = 0;
        ready_ = pid_ > 0 && ::read(fds[0], &c, 1) == 1;
        ::close(fds[0]);
    }
    ~InterruptedWriter() {
        if (pid_ > 0 && !ended_) end(SIGKILL);
    }
    InterruptedWriter(const InterruptedWriter&) = delete;
    InterruptedWriter& operator=(const InterruptedWriter&) = delete;

    // True once the child is in the middle of its write.
    bool ready() const { return ready_; }
    // Sends `sig` and waits for the child to end; its wait status.
    int end(int sig) {
        ::kill(pid_, sig);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        ended_ = true;
        return status;
    }

  private:
    pid_t pid_ = -1;
    bool ready_ = false;
    bool ended_ = false;
};

// The temporary files of writeFileAtomically in a folder.
std::set<std::string> temporariesIn(const fs::path& dir) {
    std::set<std::string> found;
    for (const auto& name : test::namesIn(dir))
        if (isTemporaryName(name)) found.insert(name);
    return found;
}

const std::string kBigText(4 << 20, 'b');

class TerminatingSignals : public AtomicWriteTest, public ::testing::WithParamInterface<int> {};

TEST_P(TerminatingSignals, RemoveTheTemporaryAndEndTheWriter) {
    const test::PathState before = test::PathState::of(target);
    InterruptedWriter writer(target, kBigText);
    ASSERT_TRUE(writer.ready());
    ASSERT_EQ(temporariesIn(dir.path()).size(), 1u);
    const int status = writer.end(GetParam());
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam()) << status;
    EXPECT_EQ(test::PathState::of(target), before);
    EXPECT_EQ(test::namesIn(dir.path()), std::set<std::string>{"picture.wmf"});
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminatingSignals, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

TEST_F(AtomicWriteTest, AKilledWritersTemporaryIsRemovedByTheNextWriteInTheFolder) {
    const test::PathState before = test::PathState::of(target);
    {
        InterruptedWriter writer(target, kBigText);
        ASSERT_TRUE(writer.ready());
        const int status = writer.end(SIGKILL);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    }
    ASSERT_EQ(temporariesIn(dir.path()).size(), 1u);  // nobody could remove it

    ASSERT_TRUE(writeText(dir / "other.wmf", kNewText));
    EXPECT_EQ(test::namesIn(dir.path()), (std::set<std::string>{"other.wmf", "picture.wmf"}));
    EXPECT_EQ(test::PathState::of(target), before);
}

TEST_F(AtomicWriteTest, ALiveWritersTemporaryIsLeftAlone) {
    InterruptedWriter writer(target, kBigText);
    ASSERT_TRUE(writer.ready());
    const std::set<std::string> temporaries = temporariesIn(dir.path());
    ASSERT_EQ(temporaries.size(), 1u);
    ASSERT_TRUE(writeText(dir / "other.wmf", kNewText));
    EXPECT_EQ(temporariesIn(dir.path()), temporaries);
    writer.end(SIGTERM);
    EXPECT_EQ(test::namesIn(dir.path()), (std::set<std::string>{"other.wmf", "picture.wmf"}));
}

TEST_F(AtomicWriteTest, AWriteInPlaceIsFinishedBeforeASignalEndsTheWriter) {
    // Longer than the new bytes: a write stopped before the file is cut to
    // its new size would leave the old tail behind.
    ASSERT_TRUE(writeText(target, std::string(kBigText.size() * 2, 'o')));
    fs::create_hard_link(target, dir / "link.wmf");
    InterruptedWriter writer(target, kBigText, 300);
    ASSERT_TRUE(writer.ready());
    const int status = writer.end(SIGTERM);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(test::PathState::of(target).bytes, kBigText);
    EXPECT_EQ(test::PathState::of(dir / "link.wmf").bytes, kBigText);
    EXPECT_EQ(test::namesIn(dir.path()), (std::set<std::string>{"link.wmf", "picture.wmf"}));
}

// ---------------------------------------------------------------------------------------------
// The registry hive

class HiveWriteTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(setCrop(1)); }

    bool setCrop(uint32_t crop, std::string* problem = nullptr) {
        return registry.update(
            [&](RegistryHive& hive) {
                hive.set(kOptions, "Crop", RegValue::fromDword(crop));
                return true;
            },
            problem);
    }
    std::optional<RegValue> storedCrop() const { return registry.read().get(kOptions, "Crop"); }

    test::TempDir dir;
    fs::path folder = dir / "config" / "quorvex";
    Registry registry{folder / "registry.reg"};
};

class HiveWriteFaults : public HiveWriteTest,
                        public ::testing::WithParamInterface<test::InjectedFault> {};

TEST_P(HiveWriteFaults, FailWithTheReasonAndLeaveTheHiveAsItWas) {
    for (bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "over the hive" : "a first hive");
        if (!existing) fs::remove(registry.path());
        const test::PathState before = test::PathState::of(registry.path());
        const std::set<std::string> names = test::namesIn(folder);
        FileFaults faults;
        GetParam().arm(faults);
        std::string problem;
        bool written = true;
        int error = 0;
        {
            ScopedFileFaults scope(faults);
            errno = 0;
            written = setCrop(0, &problem);
            error = errno;
        }
        EXPECT_FALSE(written);
        EXPECT_EQ(error, GetParam().error) << std::strerror(error);
        EXPECT_EQ(problem, test::unableToWrite(registry.path(), GetParam().error));
        EXPECT_EQ(faults.injected.load(), 1);
        EXPECT_EQ(test::PathState::of(registry.path()), before);
        EXPECT_EQ(test::namesIn(folder), names);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, HiveWriteFaults, ::testing::ValuesIn(test::injectedFaults()),
                         test::injectedFaultName);

TEST_F(HiveWriteTest, AHiveRemovedBeforeTheWriteIsWrittenWholeForItsOwnerOnly) {
    FileFaults faults;
    faults.beforeCreate = [&] { fs::remove(registry.path()); };
    {
        ScopedFileFaults scope(faults);
        ASSERT_TRUE(setCrop(0));
    }
    EXPECT_EQ(storedCrop(), RegValue::fromDword(0));
    EXPECT_EQ(test::PathState::of(registry.path()).mode, 0600u);
    EXPECT_EQ(test::namesIn(folder), (std::set<std::string>{"registry.reg", "registry.reg.lock"}));
}

TEST_F(HiveWriteTest, AFolderRemovedBeforeTheWriteFailsWithTheReason) {
    FileFaults faults;
    faults.beforeCreate = [&] { fs::remove_all(folder); };
    std::string problem;
    {
        ScopedFileFaults scope(faults);
        EXPECT_FALSE(setCrop(0, &problem));
    }
    EXPECT_EQ(problem, test::unableToWrite(registry.path(), ENOENT));
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(HiveWriteTest, AHiveReplacedByAFolderBeforeTheWriteKeepsTheFolder) {
    FileFaults faults;
    faults.beforeCreate = [&] {
        fs::remove(registry.path());
        fs::create_directory(registry.path());
    };
    std::string problem;
    {
        ScopedFileFaults scope(faults);
        EXPECT_FALSE(setCrop(0, &problem));
    }
    EXPECT_EQ(problem, test::unableToWrite(registry.path(), EISDIR));
    EXPECT_TRUE(fs::is_directory(registry.path()));
    EXPECT_TRUE(fs::is_empty(registry.path()));
    EXPECT_EQ(test::namesIn(folder), (std::set<std::string>{"registry.reg", "registry.reg.lock"}));
}

TEST_F(HiveWriteTest, AFolderInPlaceOfTheHiveIsLeftAlone) {
    fs::remove(registry.path());
    fs::create_directory(registry.path());
    std::string problem;
    errno = 0;
    EXPECT_FALSE(setCrop(0, &problem));
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(problem,
              "Unable to read " + registry.path().string() + ":\n" + std::strerror(EISDIR));
    EXPECT_TRUE(fs::is_directory(registry.path()));
    EXPECT_TRUE(fs::is_empty(registry.path()));
}

TEST_F(HiveWriteTest, AHiveInAReadOnlyFolderIsWrittenInPlace) {
    struct stat st {};
    ASSERT_EQ(::stat(registry.path().c_str(), &st), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    std::string problem;
    bool written = false;
    {
        test::OrdinaryUser user(dir.path());
        ASSERT_TRUE(user.ok()) << user.whyNot();
        written = setCrop(0, &problem);
    }
    ::chmod(folder.c_str(), 0700);
    EXPECT_TRUE(written) << problem;
    EXPECT_EQ(storedCrop(), RegValue::fromDword(0));
    struct stat after {};
    ASSERT_EQ(::stat(registry.path().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, st.st_ino);
    EXPECT_EQ(after.st_mode & 07777, st.st_mode & 07777);
    EXPECT_EQ(test::namesIn(folder), (std::set<std::string>{"registry.reg", "registry.reg.lock"}));
}

TEST_F(HiveWriteTest, AReadOnlyHiveIsRefusedAndKept) {
    ASSERT_EQ(::chmod(registry.path().c_str(), 0400), 0);
    const test::PathState before = test::PathState::of(registry.path());
    std::string problem;
    EXPECT_FALSE(setCrop(0, &problem));
    EXPECT_EQ(problem, test::unableToWrite(registry.path(), EACCES));
    EXPECT_EQ(test::PathState::of(registry.path()), before);
    EXPECT_EQ(test::namesIn(folder), (std::set<std::string>{"registry.reg", "registry.reg.lock"}));
}

TEST(HiveOnTmpfs, AFullAndAReadOnlyDiskLeaveTheHiveAsItWas) {
    test::TempDir dir;
    test::SmallTmpfs disk(dir / "config");
    if (!disk.mounted()) GTEST_SKIP() << disk.whyNot();
    Registry registry(disk.path() / "quorvex" / "registry.reg");
    auto setMany = [&](std::string* problem) {
        return registry.update(
            [](RegistryHive& hive) {
                // Far more than the few free bytes a full disk has left.
                for (int i = 0; i < 2000; ++i) {
                    hive.set(kOptions, "Value" + std::to_string(i), RegValue::fromDword(i));
                }
                return true;
            },
            problem);
    };
    ASSERT_TRUE(registry.update([](RegistryHive& hive) {
        hive.set(kOptions, "Crop", RegValue::fromDword(1));
        return true;
    }));
    ASSERT_TRUE(disk.fill());
    const fs::path folder = registry.path().parent_path();
    const test::PathState before = test::PathState::of(registry.path());
    const std::set<std::string> names = test::namesIn(folder);

    std::string problem;
    EXPECT_FALSE(setMany(&problem));
    EXPECT_EQ(problem, test::unableToWrite(registry.path(), ENOSPC));
    EXPECT_EQ(test::PathState::of(registry.path()), before);
    EXPECT_EQ(test::namesIn(folder), names);

    ASSERT_TRUE(disk.makeReadOnly());
    EXPECT_FALSE(setMany(&problem));
    EXPECT_EQ(problem, test::unableToWrite(registry.path(), EROFS));
    EXPECT_EQ(test::PathState::of(registry.path()), before);
    EXPECT_EQ(test::namesIn(folder), names);
}

}  // namespace
}  // namespace qv::platform
