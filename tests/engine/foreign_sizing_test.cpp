// Printed size and scale of pictures from programs other than CAD programs:
// pictures without SETMAPMODE (LibreOffice writes none), without
// SETWINDOWEXT, with a frame that does not start at the origin. With the
// default size mode (100 % of the picture's own size) the output keeps the
// source's units per inch, and uncropped it prints at the placeable header's
// size; whatever is drawn inside the frame stays inside the output.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/cmetafile.h"
#include "engine/extent_pass.h"
#include "engine/metafile/dump.h"
#include "engine/metafile/records.h"
#include "engine/render.h"
#include "picture_builder.h"
#include "support/test_support.h"

namespace qv::test {
namespace {

using mf::Bytes;
using mf::Fn;
using mf::Record;
namespace fs = std::filesystem;

// What a render gave: the output's records, its size and scale, and the
// placeable header SaveToFile wrote.
struct Output {
    std::vector<Bytes> records;
    Size size;
    double scale = 0;
    Bytes file;
    double widthInches() const { return size.cx / scale; }
    double heightInches() const { return size.cy / scale; }
};

Output improve(TestEngine& t, const Bytes& file) {
    CMetafile pic;
    loadPlaceableBytes(t.engine, pic, file);
    EXPECT_TRUE(pic.IsLoaded());
    Output o;
    if (!pic.IsLoaded()) return o;
    o.records = recordsOf(*renderToPicture(t.engine, pic, &o.size));
    o.scale = t.engine.state.OutputScale;
    TempDir dir;
    EXPECT_TRUE(SaveToFile(t.engine, pic, dir / "out.wmf"));
    o.file = readFile(dir / "out.wmf");
    return o;
}

// Points of the drawing records of the output as the output's window shows
// them, in output units from its top-left corner: each point less the window
// origin in force, scaled from the window extent in force to the output size.
struct Placed {
    std::string what;
    double x, y;
};

std::vector<Placed> placedPoints(const Output& o) {
    std::vector<Placed> out;
    double orgX = 0, orgY = 0, extX = o.size.cx, extY = o.size.cy;
    auto add = [&](const Record& r, int32_t x, int32_t y) {
        out.push_back({mf::recordName(r.function()) + " " + mf::describeRecord(r),
                       (x - orgX) * o.size.cx / extX, (y - orgY) * o.size.cy / extY});
    };
    for (const Bytes& b : o.records) {
        const Record r = view(b);
        switch (Fn(r.function())) {
            case Fn::SetWindowOrg:
                orgX = r.field("x");
                orgY = r.field("y");
                break;
            case Fn::SetWindowExt:
                extX = r.field("x");
                extY = r.field("y");
                break;
            case Fn::Polyline:
            case Fn::Polygon:
                for (size_t i = 0; i < r.u16(0); ++i) add(r, r.i16(1 + 2 * i), r.i16(2 + 2 * i));
                break;
            case Fn::Rectangle:
                add(r, r.field("left"), r.field("top"));
                add(r, r.field("right"), r.field("bottom"));
                break;
            default:
                break;
        }
    }
    return out;
}

void expectInside(const Output& o) {
    const std::vector<Placed> points = placedPoints(o);
    EXPECT_FALSE(points.empty());
    for (const Placed& p : points) {
        EXPECT_TRUE(p.x >= 0 && p.x <= o.size.cx && p.y >= 0 && p.y <= o.size.cy)
            << p.what << ": a point lands at (" << p.x << ", " << p.y << ") of an output "
            << o.size.cx << " x " << o.size.cy;
    }
}

// Every output opens with MM_ANISOTROPIC, window origin (0, 0) and the
// window extent (cx, cy); the source's map mode does not follow.
void expectOpening(const Output& o) {
    ASSERT_GE(o.records.size(), 3u);
    const Record m = view(o.records[0]), org = view(o.records[1]), ext = view(o.records[2]);
    EXPECT_EQ(m.function(), uint16_t(Fn::SetMapMode));
    EXPECT_EQ(m.field("mode"), 8);
    EXPECT_EQ(org.function(), uint16_t(Fn::SetWindowOrg));
    EXPECT_EQ(ext.function(), uint16_t(Fn::SetWindowExt));
    EXPECT_EQ(ext.field("x"), o.size.cx);
    EXPECT_EQ(ext.field("y"), o.size.cy);
    for (size_t i = 3; i < o.records.size(); ++i)
        EXPECT_NE(functionOf(o.records[i]), uint16_t(Fn::SetMapMode)) << "record " << i;
}

// The placeable header SaveToFile wrote: (0, 0, cx, cy) and the scale.
void expectHeader(const Output& o) {
    ASSERT_GE(o.file.size(), 22u);
    EXPECT_EQ(mf::getI16(o.file, 6), 0);
    EXPECT_EQ(mf::getI16(o.file, 8), 0);
    EXPECT_EQ(mf::getI16(o.file, 10), o.size.cx);
    EXPECT_EQ(mf::getI16(o.file, 12), o.size.cy);
    EXPECT_EQ(mf::getU16(o.file, 14), uint16_t(o.scale));
}

// --- Pictures of LibreOffice and Inkscape ---------------------------------

class RealPictureSize : public testing::TestWithParam<fs::path> {};

TEST_P(RealPictureSize, UncroppedPrintsAtTheHeadersSizeAndScale) {
    const Bytes file = readFile(GetParam());
    const int16_t left = mf::getI16(file, 6), top = mf::getI16(file, 8);
    const int16_t right = mf::getI16(file, 10), bottom = mf::getI16(file, 12);
    const uint16_t inch = mf::getU16(file, 14);
    for (int rotation : {0, 90}) {
        SCOPED_TRACE("rotation " + std::to_string(rotation));
        TestEngine t;
        t.settings.Crop = 0;
        t.settings.Rotation = rotation;
        const Output o = improve(t, file);
        EXPECT_EQ(o.scale, double(inch));
        const Size frame{right - left, bottom - top};
        EXPECT_EQ(o.size, (rotation ? Size{frame.cy, frame.cx} : frame));
        expectOpening(o);
        expectHeader(o);
    }
}

TEST_P(RealPictureSize, CroppedKeepsTheUnitsPerInchAndShrinksToTheDrawing) {
    const Bytes file = readFile(GetParam());
    const uint16_t inch = mf::getU16(file, 14);
    TestEngine t;
    CMetafile pic;
    loadPlaceableBytes(t.engine, pic, file);
    ASSERT_TRUE(pic.IsLoaded());
    const Rect crop = CropRect(t.settings, pic.Extent, pic.Frame);
    const Output o = improve(t, file);
    EXPECT_EQ(o.scale, double(inch));
    EXPECT_EQ(o.size, (Size{crop.right - crop.left, crop.bottom - crop.top}));
    // The drawn extent with its margin: never wider than the drawing plus
    // two margins of 0.5 % of its width.
    const int32_t drawnWidth = pic.Extent.right - pic.Extent.left;
    EXPECT_LE(o.size.cx, drawnWidth + 2 * (drawnWidth / 200) + 1);
    expectOpening(o);
    expectHeader(o);
}

std::vector<fs::path> realPictures() {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(sourcePath("tests/data/real")))
        if (e.path().extension() == ".wmf") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

INSTANTIATE_TEST_SUITE_P(Corpus, RealPictureSize, testing::ValuesIn(realPictures()),
                         [](const testing::TestParamInfo<fs::path>& info) {
                             std::string n = info.param.stem().string();
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

// --- Small pictures without map mode or window extent ----------------------

Bytes pen() {
    return rec::createPen(0x0000FF, 0, 1);
}

struct Crafted {
    const char* name;
    std::vector<Bytes> head;  // records before the pen and the drawing
    PlaceableFields header;
    std::vector<Pt> line;
    double croppedWidth;  // inches of the drawing, margin included
};

Bytes pictureOf(const Crafted& c) {
    PictureBuilder b;
    for (const Bytes& r : c.head) b.add(r);
    b.add(pen()).add(rec::selectObject(0)).add(rec::polyline(c.line));
    return placeable(b.wmf(), c.header);
}

// 2 x 1 inches at 1000 units per inch; the line spans 1800 x 800 units.
const std::vector<Pt> kLine = {{100, 100}, {1900, 100}, {1900, 900}};
const std::vector<Pt> kShiftedLine = {{1100, 1100}, {2900, 1100}, {2900, 1900}};

std::vector<Crafted> crafted() {
    return {
        {"no map mode, no window extent", {}, {0, 0, 2000, 1000, 1000}, kLine, 1.818},
        {"no map mode, window extent",
         {rec::setWindowExt(2000, 1000)},
         {0, 0, 2000, 1000, 1000},
         kLine,
         1.818},
        {"anisotropic, no window extent",
         {rec::setMapMode(8)},
         {0, 0, 2000, 1000, 1000},
         kLine,
         1.818},
        {"window extent before the map mode",
         {rec::setWindowExt(2000, 1000), rec::setMapMode(8)},
         {0, 0, 2000, 1000, 1000},
         kLine,
         1.818},
        {"frame away from the origin, no window origin",
         {rec::setWindowExt(2000, 1000)},
         {1000, 1000, 3000, 2000, 1000},
         kShiftedLine,
         1.818},
        {"2540 units per inch (0.01 mm)",
         {rec::setWindowExt(5080, 2540)},
         {0, 0, 5080, 2540, 2540},
         {{254, 254}, {4826, 254}, {4826, 2286}},
         1.818},
    };
}

TEST(ForeignPictureSize, UncroppedPrintsAtTheFramesSizeAndKeepsTheDrawingInside) {
    for (const Crafted& c : crafted()) {
        SCOPED_TRACE(c.name);
        TestEngine t;
        t.settings.Crop = 0;
        const Output o = improve(t, pictureOf(c));
        EXPECT_EQ(o.scale, double(c.header.inch));
        EXPECT_NEAR(o.widthInches(), double(c.header.right - c.header.left) / c.header.inch, 1e-9);
        EXPECT_NEAR(o.heightInches(), double(c.header.bottom - c.header.top) / c.header.inch, 1e-9);
        expectOpening(o);
        expectHeader(o);
        expectInside(o);
    }
}

TEST(ForeignPictureSize, CroppedPrintsAtTheDrawingsSizeAndKeepsItInside) {
    for (const Crafted& c : crafted()) {
        for (int rotation : {0, 90, 180, 270}) {
            SCOPED_TRACE(std::string(c.name) + ", rotation " + std::to_string(rotation));
            TestEngine t;
            t.settings.Rotation = rotation;
            const Output o = improve(t, pictureOf(c));
            EXPECT_EQ(o.scale, double(c.header.inch));
            const bool quarter = rotation == 90 || rotation == 270;
            EXPECT_NEAR(quarter ? o.heightInches() : o.widthInches(), c.croppedWidth, 0.001);
            expectOpening(o);
            expectInside(o);
        }
    }
}

}  // namespace
}  // namespace qv::test
