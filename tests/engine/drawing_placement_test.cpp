// Pictures from drawing and office programs: where their drawing lands in the
// output (window origins outside blocks, negative coordinates, rectangles on
// an axis, outputs too large for 16 bits), when white turns black, and that
// improving an improved picture gives the same bytes again.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/cmetafile.h"
#include "engine/extent_pass.h"
#include "engine/metafile/gdi.h"
#include "engine/metafile/records.h"
#include "engine/metafilepict.h"
#include "engine/render.h"
#include "engine/rewrite_pass.h"
#include "picture_builder.h"
#include "support/test_support.h"

namespace qv::test {
namespace {

using mf::Bytes;
using mf::Fn;
using mf::Record;

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kRed = 0x0000FF;

// Where the drawing of an output shows: every point of its drawing records
// moved by the window origin in force (the outputs here draw in one space,
// whose window extent is the output's own).
struct Shown {
    Rect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    int points = 0;
    void add(int32_t x, int32_t y) {
        ++points;
        box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x),
               std::max(box.bottom, y)};
    }
};

Shown shownDrawing(const mf::Metafile& out) {
    Shown shown;
    int32_t ox = 0, oy = 0;
    mf::forEachRecord(out, [&](const Record& r, size_t) {
        auto add = [&](int32_t x, int32_t y) { shown.add(x - ox, y - oy); };
        switch (Fn(r.function())) {
            case Fn::SetWindowOrg:
                ox = r.field("x");
                oy = r.field("y");
                break;
            case Fn::OffsetWindowOrg:
                ox += r.field("x");
                oy += r.field("y");
                break;
            case Fn::MoveTo:
            case Fn::LineTo:
                add(r.field("x"), r.field("y"));
                break;
            case Fn::Rectangle:
            case Fn::Ellipse:
                add(r.field("left"), r.field("top"));
                add(r.field("right"), r.field("bottom"));
                break;
            case Fn::Polygon:
            case Fn::Polyline:
                for (size_t i = 0; i < r.u16(0); ++i) add(r.i16(1 + 2 * i), r.i16(2 + 2 * i));
                break;
            default:
                break;
        }
    });
    return shown;
}

struct Improved {
    CMetafile picture;
    mf::MetafileHandle out;
    Size size;
};

void improve(TestEngine& t, Improved& r, const Bytes& wmf, PlaceableFields box) {
    loadPlaceableBytes(t.engine, r.picture, placeable(wmf, box));
    ASSERT_TRUE(r.picture.IsLoaded());
    r.out = renderToPicture(t.engine, r.picture, &r.size);
}

// ---- the whole drawing lands inside the output ----

struct PlacementCase {
    std::string name;
    PlaceableFields box;
    std::vector<Bytes> records;
    Rect drawing;  // where the drawing lies in the picture's own space
};

std::vector<PlacementCase> placementCases() {
    namespace r = rec;
    const Bytes pen = r::createPen(kRed);
    const Bytes select = r::selectObject(0);
    return {
        {"the first window origin is not (0, 0)",
         {1000, 1000, 3000, 2000, 1000},
         {r::setWindowOrg(1000, 1000), r::setWindowExt(2000, 1000), pen, select,
          r::moveTo(1100, 1200), r::lineTo(2900, 1900)},
         {1100, 1200, 2900, 1900}},
        {"OFFSETWINDOWORG outside blocks",
         {0, 0, 150, 150, 1000},
         {r::setWindowOrg(0, 0), r::setWindowExt(150, 150), pen, select, r::moveTo(0, 0),
          r::lineTo(100, 100), r::offsetOrg(Fn::OffsetWindowOrg, -50, -50), r::moveTo(0, 100),
          r::lineTo(100, 0)},
         {0, 0, 150, 150}},
        {"a later SETWINDOWORG outside blocks",
         {0, 0, 300, 100, 1000},
         {r::setWindowOrg(0, 0), r::setWindowExt(300, 100), pen, select, r::moveTo(0, 0),
          r::lineTo(100, 100), r::setWindowOrg(-200, 0), r::moveTo(0, 0), r::lineTo(100, 100)},
         {0, 0, 300, 100}},
        {"drawing at negative coordinates",
         {-600, -400, 2100, 1100, 1000},
         {r::setWindowOrg(-600, -400), r::setWindowExt(2700, 1500), pen, select,
          r::moveTo(-500, -300), r::lineTo(2000, 1000)},
         {-500, -300, 2000, 1000}},
        {"a RECTANGLE with only its left at 0",
         {0, 0, 3000, 2000, 1000},
         {r::setWindowOrg(0, 0), r::setWindowExt(3000, 2000), pen, select,
          r::rectangle(0, 500, 400, 900), r::moveTo(1000, 1000), r::lineTo(2000, 1500)},
         {0, 500, 2000, 1500}},
        {"a RECTANGLE with only its top at 0",
         {0, 0, 3000, 2000, 1000},
         {r::setWindowOrg(0, 0), r::setWindowExt(3000, 2000), pen, select,
          r::rectangle(500, 0, 900, 400), r::moveTo(1000, 1000), r::lineTo(2000, 1500)},
         {500, 0, 2000, 1500}},
    };
}

TEST(DrawingPlacement, TheWholeDrawingLandsInsideTheOutput) {
    for (const PlacementCase& c : placementCases()) {
        for (int rotation : {0, 90, 180, 270}) {
            for (int crop : {1, 0}) {
                SCOPED_TRACE(c.name + ", rotation " + std::to_string(rotation) +
                             (crop ? ", crop" : ", no crop"));
                TestEngine t;
                t.settings.Rotation = rotation;
                t.settings.Crop = crop;
                PictureBuilder b;
                for (const Bytes& rec : c.records) b.add(rec);
                Improved done;
                improve(t, done, b.wmf(), c.box);
                if (crop) {
                    EXPECT_EQ(done.picture.Extent, c.drawing) << "the extent";
                }
                const Shown shown = shownDrawing(*done.out);
                ASSERT_GT(shown.points, 0);
                EXPECT_GE(shown.box.left, 0);
                EXPECT_GE(shown.box.top, 0);
                EXPECT_LE(shown.box.right, done.size.cx);
                EXPECT_LE(shown.box.bottom, done.size.cy);
                // Nothing cut, moved apart or stretched.
                const bool quarter = rotation == 90 || rotation == 270;
                const int32_t w = c.drawing.right - c.drawing.left;
                const int32_t h = c.drawing.bottom - c.drawing.top;
                EXPECT_EQ(shown.box.right - shown.box.left, quarter ? h : w);
                EXPECT_EQ(shown.box.bottom - shown.box.top, quarter ? w : h);
            }
        }
    }
}

// A clipboard picture has no frame of its own but its window: the window
// begins at the picture's own origin.
TEST(DrawingPlacement, AClipboardPictureIsFramedAtItsOwnOrigin) {
    const Bytes wmf = PictureBuilder({rec::setMapMode(8), rec::setWindowOrg(1000, 1000),
                                      rec::setWindowExt(2000, 1000), rec::moveTo(1100, 1200),
                                      rec::lineTo(2900, 1900)})
                          .wmf();
    mf::MetafileHandle source = mf::parseMetafile(wmf);
    ASSERT_TRUE(source);
    for (int rotation : {0, 90, 180, 270}) {
        SCOPED_TRACE(rotation);
        TestEngine t;
        t.settings.Crop = 0;
        t.settings.Rotation = rotation;
        CMetafile pic;
        pic.LoadClipboardPicture(t.engine, {mf::MM_ANISOTROPIC, 5080, 2540, source.get()}, 0, 0);
        ASSERT_TRUE(pic.IsLoaded());
        EXPECT_EQ(pic.Frame, (Rect{1000, 1000, 3000, 2000}));
        Size size;
        mf::MetafileHandle out = renderToPicture(t.engine, pic, &size);
        const Shown shown = shownDrawing(*out);
        const bool quarter = rotation == 90 || rotation == 270;
        EXPECT_EQ(size, (quarter ? Size{1000, 2000} : Size{2000, 1000}));
        EXPECT_GE(shown.box.left, 0);
        EXPECT_GE(shown.box.top, 0);
        EXPECT_LE(shown.box.right, size.cx);
        EXPECT_LE(shown.box.bottom, size.cy);
    }
}

// A window origin outside blocks opens no block: what is drawn in it has its
// pens rewritten like any other.
TEST(DrawingPlacement, PensUnderTheFirstWindowOriginAreRewritten) {
    TestEngine t;
    t.settings.Lineoptions = 2;
    t.settings.FixedWidth = 0.01;
    Improved r;
    improve(t, r,
            PictureBuilder({rec::setWindowOrg(1000, 1000), rec::setWindowExt(2000, 1000),
                            rec::createPen(kRed), rec::selectObject(0), rec::moveTo(1100, 1200),
                            rec::lineTo(2900, 1900)})
                .wmf(),
            {1000, 1000, 3000, 2000, 1000});
    EXPECT_EQ(t.engine.state.Stats.PensRewritten, 1);
    bool found = false;
    for (const Bytes& b : recordsOf(*r.out)) {
        if (functionOf(b) != uint16_t(Fn::CreatePenIndirect)) continue;
        found = true;
        EXPECT_EQ(view(b).field("width"), 10);
    }
    EXPECT_TRUE(found);
    // The picture's own origin becomes the output's: (0, 0).
    std::vector<Bytes> orgs;
    for (const Bytes& b : recordsOf(*r.out))
        if (functionOf(b) == uint16_t(Fn::SetWindowOrg)) orgs.push_back(b);
    ASSERT_EQ(orgs.size(), 2u);
    EXPECT_EQ(view(orgs[1]).field("x"), 0);
    EXPECT_EQ(view(orgs[1]).field("y"), 0);
}

// ---- outputs that do not fit 16 bits ----

struct TooLargeCase {
    std::string name;
    int crop;
    int rotation;
    PlaceableFields box;
    std::vector<Bytes> records;
    bool refused;
};

TEST(DrawingPlacement, AnOutputLargerThan32767UnitsIsRefusedNeverWrapped) {
    const std::vector<TooLargeCase> cases = {
        {"a frame 40000 wide without crop",
         0,
         0,
         {-20000, 0, 20000, 10000, 1000},
         {rec::moveTo(-1000, 100), rec::lineTo(1000, 9000)},
         true},
        {"a frame 40000 wide turned",
         0,
         90,
         {-20000, 0, 20000, 10000, 1000},
         {rec::moveTo(-1000, 100), rec::lineTo(1000, 9000)},
         true},
        {"a drawing 40000 wide with crop",
         1,
         0,
         {-20000, 0, 20000, 10000, 1000},
         {rec::moveTo(-20000, 100), rec::lineTo(20000, 9000)},
         true},
        {"a drawing 32700 wide keeps only the margin that fits",
         1,
         0,
         {-500, 0, 32200, 10000, 1000},
         {rec::moveTo(-500, 100), rec::lineTo(32200, 9000)},
         false},
    };
    for (const TooLargeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestEngine t;
        t.settings.Crop = c.crop;
        t.settings.Rotation = c.rotation;
        PictureBuilder b;
        for (const Bytes& r : c.records) b.add(r);
        CMetafile pic;
        loadPlaceableBytes(t.engine, pic, placeable(b.wmf(), c.box));
        ASSERT_TRUE(pic.IsLoaded());
        TempDir dir;
        const std::filesystem::path target = dir / "out.wmf";
        const bool saved = SaveToFile(t.engine, pic, target);
        EXPECT_EQ(saved, !c.refused);
        EXPECT_EQ(std::filesystem::exists(target), !c.refused) << "the target stays as it was";
        if (c.refused) {
            ASSERT_EQ(t.ui.messages.size(), 1u);
            EXPECT_NE(t.ui.messages[0].text.find("too large"), std::string::npos)
                << t.ui.messages[0].text;
            continue;
        }
        const Bytes file = readFile(target);
        ASSERT_GE(file.size(), 22u);
        const int16_t right = mf::rdI16(&file[10]), bottom = mf::rdI16(&file[12]);
        EXPECT_GT(right, 0);
        EXPECT_GT(bottom, 0);
        EXPECT_EQ(right, t.engine.state.OutputSize.cx);
        EXPECT_LE(t.engine.state.OutputSize.cx, kMaxOutputUnits);
    }
}

// ---- white turns black only where a background was removed ----

struct WhiteCase {
    std::string name;
    std::vector<Bytes> records;  // before a white pen, brush and text colour
    int removeBackground;
    uint32_t expected;
};

TEST(WhiteToBlack, OnlyWhereTheBackgroundWasRemoved) {
    const std::vector<WhiteCase> cases = {
        {"white-filled rooms, no background",
         {rec::polygon({{100, 100}, {900, 100}, {900, 700}})},
         1,
         kWhite},
        {"white on a dark rectangle away from the origin",
         {rec::createPen(0x201010), rec::createBrush(0x201010), rec::selectObject(0),
          rec::selectObject(1), rec::rectangle(50, 50, 1000, 800)},
         1,
         kWhite},
        {"a CAD picture whose background is removed",
         {rec::createPen(0x000000), rec::selectObject(0), rec::rectangle(0, 0, 1000, 800)},
         1,
         0x000000},
        {"a CAD picture whose background is kept",
         {rec::createPen(0x000000), rec::selectObject(0), rec::rectangle(0, 0, 1000, 800)},
         0,
         kWhite},
    };
    for (const WhiteCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestEngine t;
        t.settings.RemoveBackground = c.removeBackground;
        t.settings.WhiteBlack = 1;
        PictureBuilder b;
        for (const Bytes& r : c.records) b.add(r);
        const uint16_t next =
            uint16_t(std::count_if(c.records.begin(), c.records.end(), [](const Bytes& r) {
                return mf::createsObject(functionOf(r));
            }));
        b.add(rec::createPen(kWhite)).add(rec::selectObject(next));
        b.add(rec::createBrush(kWhite)).add(rec::selectObject(uint16_t(next + 1)));
        b.add(rec::setTextColor(kWhite));
        b.add(rec::polygon({{200, 200}, {600, 200}, {600, 500}}));
        Improved r;
        improve(t, r, b.wmf(), {0, 0, 1000, 800, 1000});
        std::vector<Bytes> out = recordsOf(*r.out);
        // The last pen and brush created and the text colour are the white ones.
        uint32_t pen = 1, brush = 1, text = 1;
        for (const Bytes& rec : out) {
            const Record v = view(rec);
            if (functionOf(rec) == uint16_t(Fn::CreatePenIndirect))
                pen = uint32_t(v.field("color"));
            if (functionOf(rec) == uint16_t(Fn::CreateBrushIndirect))
                brush = uint32_t(v.field("color"));
            if (functionOf(rec) == uint16_t(Fn::SetTextColor)) text = uint32_t(v.field("color"));
        }
        EXPECT_EQ(pen, c.expected) << "pen";
        EXPECT_EQ(brush, c.expected) << "brush";
        EXPECT_EQ(text, c.expected) << "text";
    }
}

// ---- improving an improved picture ----

struct AgainSetting {
    std::string name;
    void (*apply)(WmfSettings&);
};

// Improves the file's picture twice under the same settings.
void expectStable(const std::filesystem::path& source, const AgainSetting& s) {
    SCOPED_TRACE(source.filename().string() + ", " + s.name);
    TempDir dir;
    const std::filesystem::path once = dir / "once.wmf", twice = dir / "twice.wmf";
    {
        TestEngine t;
        s.apply(t.settings);
        ASSERT_TRUE(ImproveFile(t.engine, source, once, 0));
    }
    {
        TestEngine t;
        s.apply(t.settings);
        ASSERT_TRUE(ImproveFile(t.engine, once, twice, 0));
    }
    const Bytes a = readFile(once), b = readFile(twice);
    EXPECT_EQ(a.size(), b.size());
    EXPECT_TRUE(a == b) << "the second improvement changed the picture";
}

TEST(ImproveAgain, ASecondImprovementGivesTheSameBytes) {
    const std::vector<AgainSetting> settings = {
        {"defaults", [](WmfSettings&) {}},
        {"fixed widths",
         [](WmfSettings& s) {
             s.Lineoptions = 2;
             s.FixedWidth = 0.01;
         }},
        {"no crop", [](WmfSettings& s) { s.Crop = 0; }},
        {"background kept", [](WmfSettings& s) { s.RemoveBackground = 0; }},
    };
    std::vector<std::filesystem::path> pictures;
    for (const char* name :
         {"samples/bracket.wmf", "samples/titleblock.wmf", "tests/data/real/lo-polygons.wmf",
          "tests/data/real/ink-polygons.wmf", "tests/data/real/lo-background.wmf"})
        pictures.push_back(sourcePath(name));
    for (const auto& p : pictures)
        for (const AgainSetting& s : settings) expectStable(p, s);
}

TEST(ImproveAgain, OnlyOurOwnDoubledSetUpIsLeftOut) {
    const Bytes ext = rec::setWindowExt(400, 300);
    const Bytes org = rec::setWindowOrg(0, 0);
    const Bytes mode = rec::setMapMode(8);
    const Bytes line = rec::lineTo(10, 10);
    struct Case {
        std::string name;
        std::vector<Bytes> records;
        size_t expected;
    };
    const std::vector<Case> cases = {
        {"an output of ours", {mode, org, ext, org, ext, line}, 3},
        {"an output of ours, the source set its extent first", {mode, org, ext, ext, org, line}, 3},
        {"a CAD picture's own set-up", {mode, org, ext, rec::createPen(0), line, line}, 0},
        {"another extent after it", {mode, org, ext, org, rec::setWindowExt(400, 301), line}, 0},
        {"another mapping mode", {rec::setMapMode(1), org, ext, org, ext, line}, 0},
        {"a moved origin", {mode, rec::setWindowOrg(0, 1), ext, org, ext, line}, 0},
        {"too few records", {mode, org, ext, org}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureBuilder b;
        for (const Bytes& r : c.records) b.add(r);
        EXPECT_EQ(OwnSetupRecords(*b.picture()), c.expected);
    }
}

}  // namespace
}  // namespace qv::test
