// CAD pictures improved under every rotation, cropped and not, compared byte for
// byte with the outputs kept in tests/data/cad/golden/ (written by
// tools/mkgolden.sh with the stored settings at their defaults). Any change of
// the output of a CAD picture, however small, shows up here with the first
// offset that differs and the record it lies in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "cli/cli_helpers.h"
#include "cli/run_program.h"
#include "cli/wmf_file.h"
#include "engine/metafile/records.h"
#include "support/test_support.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

struct GoldenCase {
    fs::path input;
    int rotation = 0;
    bool crop = true;

    std::string stem() const { return input.stem().string(); }
    std::string goldenName() const {
        return stem() + "-r" + std::to_string(rotation) + "-crop" + (crop ? "1" : "0") + ".wmf";
    }
};

void PrintTo(const GoldenCase& c, std::ostream* os) {
    *os << c.goldenName();
}

std::vector<GoldenCase> goldenCases() {
    std::vector<fs::path> inputs = wmfFilesIn("samples");
    for (const fs::path& p : wmfFilesIn("tests/data/cad")) inputs.push_back(p);
    std::vector<GoldenCase> cases;
    for (const fs::path& input : inputs)
        for (int rotation : {0, 90, 180, 270})
            for (bool crop : {true, false}) cases.push_back({input, rotation, crop});
    return cases;
}

// Where an offset of a placeable WMF lies: in a header or in which record.
std::string placeOf(const mf::Bytes& bytes, size_t offset) {
    if (offset < kPlaceableSize) return "in the placeable header";
    if (offset < kPlaceableSize + kMetaHeaderSize) return "in the METAHEADER";
    WmfFile f = readWmf(bytes);
    std::vector<FileRecord> all = f.records;
    if (f.eof) all.push_back(*f.eof);
    for (size_t i = 0; i < all.size(); ++i) {
        const FileRecord& r = all[i];
        if (offset >= r.offset && offset < r.offset + r.bytes.size())
            return "in record " + std::to_string(i) + " (" + mf::recordName(r.function) + " at " +
                   offsetText(r.offset) + ", byte " + std::to_string(offset - r.offset) +
                   " of the record)";
    }
    return "after the last record";
}

// Empty when equal; else the first differing offset, what lies there in both
// files, and the sizes.
std::string firstDifference(const mf::Bytes& expected, const mf::Bytes& actual) {
    const size_t common = std::min(expected.size(), actual.size());
    size_t at = 0;
    while (at < common && expected[at] == actual[at]) ++at;
    if (at == common && expected.size() == actual.size()) return "";
    char bytes[64] = "";
    if (at < common)
        std::snprintf(bytes, sizeof bytes, ": golden 0x%02X, output 0x%02X", expected[at],
                      actual[at]);
    std::string msg = "first difference at offset " + offsetText(at) + bytes + "\n  golden " +
                      placeOf(expected, at) + "\n  output " + placeOf(actual, at) + "\n  sizes " +
                      std::to_string(expected.size()) + " (golden) and " +
                      std::to_string(actual.size()) + " (output)";
    return msg;
}

class CadGolden : public testing::TestWithParam<GoldenCase> {};

TEST_P(CadGolden, OutputEqualsTheGoldenFileByteForByte) {
    const GoldenCase& c = GetParam();
    const fs::path golden = sourcePath("tests/data/cad/golden") / c.goldenName();
    ASSERT_TRUE(fs::exists(golden))
        << "missing golden file " << golden << " (tools/mkgolden.sh writes it)";

    // A settings folder of this test alone, so every run starts from the
    // defaults the golden files were written with.
    TempDir dir;
    fs::create_directories(dir / "config");
    const fs::path out = dir / "out.wmf";
    ProgramResult r = runQuorvex({"improve", "-q", c.input.string(), "-o", out.string(), "--set",
                                  "Rotation=" + std::to_string(c.rotation), "--set",
                                  std::string("Crop=") + (c.crop ? "1" : "0")},
                                 {.memoryLimit = 0, .configHome = dir / "config"});
    ASSERT_TRUE(r.exited && r.exitCode == 0) << r.describe();
    EXPECT_EQ(r.err, "");

    const std::string diff = firstDifference(readFile(golden), readFile(out));
    EXPECT_TRUE(diff.empty()) << c.input.filename().string() << ", rotation " << c.rotation
                              << ", crop " << (c.crop ? "on" : "off") << ": output differs from "
                              << golden.filename().string() << "\n"
                              << diff;
}

// Every golden file belongs to a case, so a picture removed from the inputs
// does not leave its expectations behind unnoticed.
TEST(CadGoldenFiles, EveryGoldenFileHasItsCase) {
    std::vector<std::string> expected;
    for (const GoldenCase& c : goldenCases()) expected.push_back(c.goldenName());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folderListing(sourcePath("tests/data/cad/golden")), expected);
}

INSTANTIATE_TEST_SUITE_P(Pictures, CadGolden, testing::ValuesIn(goldenCases()),
                         [](const testing::TestParamInfo<GoldenCase>& info) {
                             std::string name = testNameOf(info.param.input) + "_r" +
                                                std::to_string(info.param.rotation) +
                                                (info.param.crop ? "_crop" : "_nocrop");
                             return name;
                         });

}  // namespace
}  // namespace qv::test
