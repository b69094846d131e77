// Where the tool's output cannot go as usual: standard output that fails,
// targets that are devices, FIFOs or files the user may not write, -d into
// the pictures' own folder, and fewer worker threads than asked for.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_helpers.h"
#include "cli/run_program.h"
#include "support/test_support.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

std::string joined(const Strings& args) {
    std::string s = "quorvex";
    for (const auto& a : args) s += " " + a;
    return s;
}

// ---- standard output that cannot be written ----

TEST(StandardOutput, EveryCommandFailsWhenItsOutputCannotBeWritten) {
    TempDir dir;
    const std::string sample = sourcePath("samples/bracket.wmf").string();
    const std::vector<Strings> commands = {
        {"--help"},
        {"info", sample},
        {"info", "--help"},
        {"records", sample},
        {"palette"},
        {"palette", "3"},
        {"normalize", sample, "-o", (dir / "normalized.wmf").string()},
        {"improve", sample, "-o", (dir / "improved.wmf").string()},
        {"improve", "--help"},
        {"options"},
        {"options", "--colors"},
    };
    const std::string message =
        "quorvex: standard output: " + std::string(std::strerror(ENOSPC)) + "\n";
    for (const Strings& args : commands) {
        SCOPED_TRACE(joined(args));
        ProgramResult r = runQuorvex(args, {.standardOutput = "/dev/full"});
        ASSERT_TRUE(r.exited) << r.describe();
        EXPECT_EQ(r.exitCode, 1) << r.describe();
        EXPECT_EQ(r.err, message);
    }
    // What prints nothing has nothing to fail.
    ProgramResult quiet = runQuorvex({"improve", sample, "-q", "-o", (dir / "quiet.wmf").string()},
                                     {.standardOutput = "/dev/full"});
    EXPECT_TRUE(quiet.exited && quiet.exitCode == 0) << quiet.describe();
    EXPECT_EQ(quiet.err, "");
}

// ---- targets that are not regular files, and files that may not be written ----

class ImproveTarget : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directory(config);
        fs::copy_file(sourcePath("samples/bracket.wmf"), source);
        ProgramResult r = runQuorvex({"improve", source.string(), "-q", "-o", reference.string()});
        ASSERT_TRUE(r.exited && r.exitCode == 0) << r.describe();
        improved = readFile(reference);
    }

    ProgramResult improve(const fs::path& target) {
        // The settings in the test's own folder, which an ordinary user may use.
        return runQuorvex({"improve", source.string(), "-o", target.string()},
                          {.configHome = config});
    }

    TempDir dir;
    fs::path config = dir / "config";
    fs::path source = dir / "drawing.wmf";
    fs::path reference = dir / "reference.wmf";
    std::vector<uint8_t> improved;
};

// A null device of the test's own, so that a writer that replaced it would not
// replace the system's /dev/null.
TEST_F(ImproveTarget, TheNullDeviceIsWrittenThroughByAnyUser) {
    const fs::path null = dir / "null";
    if (::mknod(null.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0)
        GTEST_SKIP() << "no device can be made here: " << std::strerror(errno);
    for (bool ordinary : {false, true}) {
        SCOPED_TRACE(ordinary ? "an ordinary user" : "whoever runs the tests");
        ProgramResult r;
        {
            std::optional<OrdinaryUser> user;
            if (ordinary) {
                user.emplace(dir.path());
                ASSERT_TRUE(user->ok()) << user->whyNot();
            }
            r = improve(null);
        }
        ASSERT_TRUE(r.exited) << r.describe();
        EXPECT_EQ(r.exitCode, 0) << r.describe();
        EXPECT_EQ(r.err, "");
        struct stat st {};
        ASSERT_EQ(::lstat(null.c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
        EXPECT_EQ(st.st_rdev, ::makedev(1, 3));
    }
}

TEST_F(ImproveTarget, AFifoGetsThePictureAndStaysAFifo) {
    const fs::path fifo = dir / "pipe.wmf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Open for reading first, so that the writer does not wait for a reader;
    // the picture fits in the pipe's buffer.
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_LT(improved.size(), size_t(::fcntl(fd, F_GETPIPE_SZ)));
    ProgramResult r = improve(fifo);
    std::string received;
    char buf[65536];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) received.append(buf, size_t(n));
    ::close(fd);
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.exitCode, 0) << r.describe();
    EXPECT_EQ(received, std::string(improved.begin(), improved.end()));
    EXPECT_TRUE(fs::is_fifo(fifo));
}

// Through a link to the descriptor, as /dev/stdout is one (a link of the
// test's own, so that a writer that replaced it would not replace the system's).
TEST_F(ImproveTarget, StandardOutputGetsThePictureAndNoReport) {
    const fs::path link = dir / "stdout";
    fs::create_symlink("/proc/self/fd/1", link);
    ProgramResult r = improve(link);
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.exitCode, 0) << r.describe();
    EXPECT_EQ(r.out, std::string(improved.begin(), improved.end()));
    EXPECT_EQ(r.err, "");
}

TEST_F(ImproveTarget, AFileTheUserMayNotWriteIsRefusedAndKept) {
    struct Case {
        const char* name;
        unsigned mode;
        bool ordinary;
    };
    // 0446: others may write it, its owner may not.
    for (const Case& c : {Case{"nobody may write it", 0444, false},
                          Case{"its owner may not write it", 0446, true}}) {
        SCOPED_TRACE(c.name);
        const fs::path target = dir / "kept.wmf";
        writeFile(target, {'o', 'l', 'd'});
        ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
        ProgramResult r;
        {
            std::optional<OrdinaryUser> user;
            if (c.ordinary) {
                user.emplace(dir.path());
                ASSERT_TRUE(user->ok()) << user->whyNot();
            }
            r = improve(target);
        }
        ASSERT_TRUE(r.exited) << r.describe();
        EXPECT_EQ(r.exitCode, 1) << r.describe();
        EXPECT_EQ(r.err, "quorvex: " + target.string() +
                             ": cannot be written: " + std::strerror(EACCES) + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(readFile(target), (std::vector<uint8_t>{'o', 'l', 'd'}));
        EXPECT_EQ(folderListing(dir.path()),
                  (Strings{"config", "drawing.wmf", "kept.wmf", "reference.wmf"}));
        fs::remove(target);
    }
}

// ---- -d into the pictures' own folder ----

TEST(ImproveIntoFolder, ThePicturesOwnFolderIsRefusedUnlessInPlace) {
    TempDir dir;
    const fs::path a = dir / "a.wmf", b = dir / "b.wmf";
    fs::copy_file(sourcePath("samples/bracket.wmf"), a);
    fs::copy_file(sourcePath("samples/floorplan.wmf"), b);
    fs::create_directory(dir / "sub");
    fs::create_directory_symlink(dir.path(), dir / "same");
    TempDir elsewhere;
    const fs::path c = elsewhere / "c.wmf";
    fs::copy_file(sourcePath("samples/siteplan.wmf"), c);
    const std::vector<uint8_t> aBefore = readFile(a), bBefore = readFile(b);
    const Strings listing = folderListing(dir.path());

    const std::vector<Strings> cases = {
        {a.string(), b.string(), "-d", dir.path().string()},
        {a.string(), "-d", (dir / ".").string()},
        {a.string(), "-d", (dir / "sub" / "..").string()},
        {a.string(), "-d", (dir / "same").string()},
        {c.string(), a.string(), "-d", dir.path().string()},
    };
    for (const Strings& files : cases) {
        Strings args{"improve"};
        args.insert(args.end(), files.begin(), files.end());
        SCOPED_TRACE(joined(args));
        ProgramResult r = runQuorvex(args);
        ASSERT_TRUE(r.exited) << r.describe();
        EXPECT_EQ(r.exitCode, 2) << r.describe();
        EXPECT_NE(r.err.find("over itself; use --in-place"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(readFile(a), aBefore);
        EXPECT_EQ(readFile(b), bBefore);
        EXPECT_EQ(folderListing(dir.path()), listing);
    }

    ProgramResult r = runQuorvex({"improve", a.string(), b.string(), "--in-place"});
    ASSERT_TRUE(r.exited && r.exitCode == 0) << r.describe();
    EXPECT_NE(readFile(a), aBefore);
    EXPECT_NE(readFile(b), bBefore);
}

// ---- fewer threads than asked for ----

TEST(ImproveThreads, AProcessLimitRunsTheJobsOnTheThreadsThatStart) {
    TempDir dir;
    const Strings names = {"bracket.wmf", "floorplan.wmf", "siteplan.wmf", "titleblock.wmf"};
    Strings args{"improve"};
    for (const auto& n : names) {
        fs::copy_file(sourcePath("samples/" + n), dir / n);
        args.push_back((dir / n).string());
    }
    fs::create_directory(dir / "config");
    for (unsigned limit : {1u, 2u}) {
        SCOPED_TRACE("at most " + std::to_string(limit) + " processes and threads");
        const fs::path out = dir / ("out" + std::to_string(limit));
        fs::create_directory(out);
        Strings call = args;
        for (const char* a : {"-j", "500", "-d"}) call.push_back(a);
        call.push_back(out.string());
        ProgramResult r;
        {
            OrdinaryUser user(dir.path());
            ASSERT_TRUE(user.ok()) << user.whyNot();
            r = runQuorvex(call, {.configHome = dir / "config", .processLimit = limit});
        }
        ASSERT_TRUE(r.exited) << r.describe();
        EXPECT_EQ(r.exitCode, 0) << r.describe();
        EXPECT_EQ(r.err, "");
        const Strings lines = splitLines(r.out);
        ASSERT_EQ(lines.size(), names.size()) << r.out;
        for (size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(lines[i].rfind((out / names[i]).string() + ": ", 0), 0u) << lines[i];
        EXPECT_EQ(folderListing(out), names) << "no temporary file is left";
    }
    // The statistics count every picture.
    ProgramResult stats = runQuorvex({"options"}, {.configHome = dir / "config"});
    EXPECT_NE(stats.out.find("\nJobs 8\n"), std::string::npos) << stats.out;
}

}  // namespace
}  // namespace qv::test
