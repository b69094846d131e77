// Placeable files that cannot be written: the writer, saving a rendered
// picture and improving a file (onto itself and elsewhere), each on a full
// disk, in a folder that refuses new files, and with the file or its folder
// taken away between the look at the target and the write.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/cmetafile.h"
#include "engine/placeable.h"
#include "engine/render.h"
#include "picture_builder.h"
#include "platform/files.h"
#include "support/test_support.h"
#include "support/write_faults.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using platform::testhooks::FileFaults;
using platform::testhooks::ScopedFileFaults;

class PlaceableFailureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::copy_file(test::sourcePath("samples/bracket.wmf"), target);
        ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    }

    std::vector<std::string> messageTexts() const {
        std::vector<std::string> texts;
        for (const auto& m : t.ui.messages) texts.push_back(m.text);
        return texts;
    }

    test::TempDir dir;
    fs::path target = dir / "drawing.wmf";
    test::TestEngine t;
};

// One way the engine writes a placeable file, and what it says when that fails.
struct Writer {
    const char* name;
    bool writesOverItsSource;  // the target is the picture it improves
    bool showsTheMessage;      // else its caller does
    // True when the writer reported success.
    bool (*write)(test::TestEngine& t, const fs::path& target);
};

void PrintTo(const Writer& w, std::ostream* os) {
    *os << w.name;
}

const Writer kWriters[] = {
    {"WritePlaceableFile", false, false,
     [](test::TestEngine& t, const fs::path& target) {
         mf::MetafileHandle h =
             test::PictureBuilder{test::rec::setWindowExt(4000, 3000), test::rec::moveTo(100, 150),
                                  test::rec::lineTo(3900, 2800)}
                 .picture();
         const int result = WritePlaceableFile(t.engine, h, {4000, 3000}, 1000.0, target);
         const int error = errno;
         // The writer keeps the handle only when it returns 1.
         EXPECT_EQ(h == nullptr, result == 0);
         if (h) DeleteMetaFile(h);
         errno = error;
         return result != 0;
     }},
    {"SaveToFile", false, true,
     [](test::TestEngine& t, const fs::path& target) {
         CMetafile pic;
         pic.LoadPlaceableFile(t.engine, test::sourcePath("samples/floorplan.wmf"), 0);
         EXPECT_TRUE(pic.IsLoaded());
         return SaveToFile(t.engine, pic, target);
     }},
    {"ImproveFileElsewhere", false, true,
     [](test::TestEngine& t, const fs::path& target) {
         return ImproveFile(t.engine, test::sourcePath("samples/siteplan.wmf"), target, 0);
     }},
    {"ImproveFileOntoItself", true, true,
     [](test::TestEngine& t, const fs::path& target) {
         return ImproveFile(t.engine, target, target, 0);
     }},
};

class PlaceableWriteFaults
    : public PlaceableFailureTest,
      public ::testing::WithParamInterface<std::tuple<Writer, test::InjectedFault>> {};

TEST_P(PlaceableWriteFaults, FailWithOneMessageAndLeaveTheFileAsItWas) {
    const auto& [writer, fault] = GetParam();
    for (bool existing : {true, false}) {
        if (!existing && writer.writesOverItsSource) continue;
        SCOPED_TRACE(existing ? "over an existing picture" : "a new picture");
        if (!existing) fs::remove(target);
        const test::PathState before = test::PathState::of(target);
        const std::set<std::string> names = test::namesIn(dir.path());
        t.ui.messages.clear();
        FileFaults faults;
        fault.arm(faults);
        bool written = true;
        int error = 0;
        {
            ScopedFileFaults scope(faults);
            errno = 0;
            written = writer.write(t, target);
            error = errno;
        }
        EXPECT_FALSE(written);
        EXPECT_EQ(faults.injected.load(), 1);
        if (writer.showsTheMessage) {
            EXPECT_EQ(messageTexts(),
                      std::vector<std::string>{test::unableToWrite(target, fault.error)});
        } else {
            EXPECT_TRUE(t.ui.messages.empty());
            EXPECT_EQ(error, fault.error) << "the caller's message is made from errno";
        }
        EXPECT_EQ(test::PathState::of(target), before);
        EXPECT_EQ(test::namesIn(dir.path()), names);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, PlaceableWriteFaults,
                         ::testing::Combine(::testing::ValuesIn(kWriters),
                                            ::testing::ValuesIn(test::injectedFaults())),
                         [](const ::testing::TestParamInfo<PlaceableWriteFaults::ParamType>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

// Improving a file onto itself while someone else takes it or its folder away.

TEST_F(PlaceableFailureTest, AFileRemovedAfterLoadingGetsTheImprovedPictureWithItsMode) {
    FileFaults faults;
    faults.beforeCreate = [&] { fs::remove(target); };
    {
        ScopedFileFaults scope(faults);
        ASSERT_TRUE(ImproveFile(t.engine, target, target, 0));
    }
    EXPECT_TRUE(t.ui.messages.empty());
    EXPECT_EQ(test::PathState::of(target).mode, 0640u);
    EXPECT_EQ(test::namesIn(dir.path()), std::set<std::string>{"drawing.wmf"});
    CMetafile pic;
    pic.LoadPlaceableFile(t.engine, target, 0);
    EXPECT_TRUE(pic.IsLoaded()) << pic.Fault.reason;
}

TEST_F(PlaceableFailureTest, AFolderRemovedAfterLoadingIsToldOnce) {
    const fs::path folder = dir / "drawings";
    fs::create_directory(folder);
    const fs::path inside = folder / "drawing.wmf";
    fs::rename(target, inside);
    FileFaults faults;
    faults.beforeCreate = [&] { fs::remove_all(folder); };
    {
        ScopedFileFaults scope(faults);
        EXPECT_FALSE(ImproveFile(t.engine, inside, inside, 0));
    }
    EXPECT_EQ(messageTexts(), std::vector<std::string>{test::unableToWrite(inside, ENOENT)});
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(PlaceableFailureTest, AFileReplacedByAFolderAfterLoadingKeepsTheFolder) {
    FileFaults faults;
    faults.beforeCreate = [&] {
        fs::remove(target);
        fs::create_directory(target);
    };
    {
        ScopedFileFaults scope(faults);
        EXPECT_FALSE(ImproveFile(t.engine, target, target, 0));
    }
    EXPECT_EQ(messageTexts(), std::vector<std::string>{test::unableToWrite(target, EISDIR)});
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_TRUE(fs::is_empty(target));
    EXPECT_EQ(test::namesIn(dir.path()), std::set<std::string>{"drawing.wmf"});
}

TEST_F(PlaceableFailureTest, AFolderAsTheTargetIsToldOnceAndKept) {
    const fs::path folder = dir / "out.wmf";
    fs::create_directory(folder);
    EXPECT_FALSE(ImproveFile(t.engine, target, folder, 0));
    EXPECT_EQ(messageTexts(), std::vector<std::string>{test::unableToWrite(folder, EISDIR)});
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_EQ(test::namesIn(dir.path()), (std::set<std::string>{"drawing.wmf", "out.wmf"}));
}

TEST_F(PlaceableFailureTest, ANewPictureInAReadOnlyFolderIsToldOnce) {
    const test::PathState before = test::PathState::of(target);
    const fs::path fresh = dir / "fresh.wmf";
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    bool written = true;
    {
        test::OrdinaryUser user(dir.path());
        ASSERT_TRUE(user.ok()) << user.whyNot();
        written = ImproveFile(t.engine, target, fresh, 0);
    }
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_FALSE(written);
    EXPECT_EQ(messageTexts(), std::vector<std::string>{test::unableToWrite(fresh, EACCES)});
    EXPECT_EQ(test::PathState::of(target), before);
    EXPECT_EQ(test::namesIn(dir.path()), std::set<std::string>{"drawing.wmf"});
}

// What the picture file is besides its bytes stays as it was after the improvement.
struct stat statOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st;
}

TEST_F(PlaceableFailureTest, AWritablePictureInAReadOnlyFolderIsImprovedInPlace) {
    const ino_t inode = statOf(target).st_ino;
    const test::PathState before = test::PathState::of(target);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    bool written = false;
    {
        test::OrdinaryUser user(dir.path());
        ASSERT_TRUE(user.ok()) << user.whyNot();
        written = ImproveFile(t.engine, target, target, 0);
    }
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_TRUE(written);
    EXPECT_TRUE(t.ui.messages.empty());
    const test::PathState after = test::PathState::of(target);
    EXPECT_NE(after.bytes, before.bytes);
    EXPECT_EQ(after.mode, 0640u);
    EXPECT_EQ(statOf(target).st_ino, inode);
    EXPECT_EQ(test::namesIn(dir.path()), std::set<std::string>{"drawing.wmf"});
    CMetafile pic;
    EXPECT_FALSE(pic.LoadPlaceableFile(t.engine, target, 0)) << pic.Fault.reason;
}

TEST_F(PlaceableFailureTest, AHardLinkedPictureStaysOneFileWithItsOwner) {
    const fs::path link = dir / "linked.wmf";
    fs::create_hard_link(target, link);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
    }
    const struct stat before = statOf(target);
    ASSERT_TRUE(ImproveFile(t.engine, target, target, 0));
    const struct stat after = statOf(target);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(test::PathState::of(link).bytes, test::PathState::of(target).bytes);
    EXPECT_EQ(test::namesIn(dir.path()), (std::set<std::string>{"drawing.wmf", "linked.wmf"}));
}

TEST_F(PlaceableFailureTest, AnotherUsersPictureKeepsItsOwnerAndGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser improves another user's file";
    ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
    ASSERT_TRUE(ImproveFile(t.engine, target, target, 0));
    const struct stat after = statOf(target);
    EXPECT_EQ(after.st_uid, 65534u);
    EXPECT_EQ(after.st_gid, 65534u);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
}

TEST_F(PlaceableFailureTest, DevicesAreWrittenThroughAndReadOnlyFilesRefused) {
    // A null device of the test's own, so that a writer that replaced it would
    // not replace the system's.
    const fs::path null = dir / "null";
    if (::mknod(null.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0)
        GTEST_SKIP() << "no device can be made here: " << std::strerror(errno);
    EXPECT_TRUE(ImproveFile(t.engine, target, null, 0));
    EXPECT_TRUE(fs::is_character_file(null));
    EXPECT_TRUE(t.ui.messages.empty());
    fs::remove(null);

    const fs::path readOnly = dir / "read-only.wmf";
    fs::copy_file(target, readOnly);
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    const test::PathState before = test::PathState::of(readOnly);
    EXPECT_FALSE(ImproveFile(t.engine, readOnly, readOnly, 0));
    EXPECT_EQ(messageTexts(), std::vector<std::string>{test::unableToWrite(readOnly, EACCES)});
    EXPECT_EQ(test::PathState::of(readOnly), before);
}

TEST_F(PlaceableFailureTest, AFullAndAReadOnlyDiskAreToldOnceAndChangeNothing) {
    test::SmallTmpfs disk(dir / "disk");
    if (!disk.mounted()) GTEST_SKIP() << disk.whyNot();
    const fs::path onDisk = disk.path() / "drawing.wmf";
    fs::copy_file(target, onDisk);
    ASSERT_TRUE(disk.fill());
    const test::PathState before = test::PathState::of(onDisk);
    const std::set<std::string> names = test::namesIn(disk.path());
    for (int error : {ENOSPC, EROFS}) {
        SCOPED_TRACE(std::strerror(error));
        if (error == EROFS) {
            ASSERT_TRUE(disk.makeReadOnly());
        }
        t.ui.messages.clear();
        EXPECT_FALSE(ImproveFile(t.engine, onDisk, onDisk, 0));
        EXPECT_EQ(messageTexts(), std::vector<std::string>{test::unableToWrite(onDisk, error)});
        EXPECT_EQ(test::PathState::of(onDisk), before);
        EXPECT_EQ(test::namesIn(disk.path()), names);
    }
}

}  // namespace
}  // namespace qv
