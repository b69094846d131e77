// Turning whole pictures: every drawing record of the output is its source
// record with every point mapped onto the output, for the files of the test
// corpus, the sample pictures and a picture with every record the pass maps;
// and a bitmap turned four times is the bitmap it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/cmetafile.h"
#include "engine/extent_pass.h"
#include "engine/mapping.h"
#include "engine/metafile/dump.h"
#include "engine/metafile/gdi.h"
#include "engine/render.h"
#include "mapping_expect.h"
#include "picture_builder.h"
#include "support/test_support.h"

namespace qv {
namespace {

using mf::Bytes;
using mf::Fn;
using mf::Record;
using test::Pt;
using test::Rect16;
namespace rec = test::rec;

// The records that place something, in the order they come: drawing records,
// clip rectangles, window and viewport offsets.
bool isDrawing(uint16_t fn) {
    return test::isPlacedRecord(fn);
}

mf::ByteSpan bitmapOf(const Record& r) {
    return r.params().subspan(r.info()->fixedBytes);
}

struct Setting {
    int rotation;
    int crop;
    int removeBackground;
};

std::string describe(const Setting& s) {
    return "rotation " + std::to_string(s.rotation) + (s.crop ? ", crop" : ", no crop") +
           (s.removeBackground ? ", background removed" : ", background kept");
}

std::vector<Setting> allSettings() {
    std::vector<Setting> out;
    for (int rotation : {0, 90, 180, 270})
        for (int crop : {1, 0})
            for (int removeBackground : {1, 0}) out.push_back({rotation, crop, removeBackground});
    return out;
}

// Renders the picture under the setting and checks every drawing record.
void expectTurned(test::TestEngine& t, CMetafile& pic, const Setting& s) {
    t.settings.Rotation = s.rotation;
    t.settings.Crop = s.crop;
    t.settings.RemoveBackground = s.removeBackground;

    const test::Placement turn = test::placementOf(t.settings, pic);

    Size size;
    const std::vector<Bytes> out = test::recordsOf(*test::renderToPicture(t.engine, pic, &size));
    ASSERT_EQ(size, turn.size);
    ASSERT_GE(out.size(), 3u);
    EXPECT_EQ(test::view(out[2]).field("x"), turn.size.cx);
    EXPECT_EQ(test::view(out[2]).field("y"), turn.size.cy);

    // The source's drawing records that the pass keeps, and the output's.
    std::vector<Bytes> kept, drawn;
    for (const Bytes& r : test::recordsOf(*pic.Handle)) {
        if (!isDrawing(test::functionOf(r))) continue;
        if (s.removeBackground && test::isBackgroundRect(test::view(r))) continue;
        kept.push_back(r);
    }
    for (size_t i = 3; i < out.size(); ++i)
        if (isDrawing(test::functionOf(out[i]))) drawn.push_back(out[i]);
    std::vector<uint16_t> keptFns, drawnFns;
    for (const Bytes& r : kept) keptFns.push_back(test::writtenAs(test::functionOf(r)));
    for (const Bytes& r : drawn) drawnFns.push_back(test::functionOf(r));
    ASSERT_EQ(drawnFns, keptFns) << "the output draws other records than the source";

    for (size_t i = 0; i < kept.size(); ++i) {
        const Record in = test::view(kept[i]), o = test::view(drawn[i]);
        SCOPED_TRACE("drawing record " + std::to_string(i) + ": " + mf::recordName(in.function()) +
                     " " + mf::describeRecord(in) + " -> " + mf::describeRecord(o));
        EXPECT_EQ(test::mappingMismatch(turn, in, o), "");
    }
}

// A picture with every record the pass maps, and those it only pairs.
Bytes everyRecordPicture() {
    const std::vector<Pt> square = {{400, 500}, {1400, 500}, {1400, 1300}, {400, 1300}};
    test::PictureBuilder b{
        rec::setMapMode(8),
        rec::setWindowExt(4000, 3000),
        rec::createPen(0x00FFFFFF, 0, 1),
        rec::selectObject(0),
        rec::rectangle(0, 0, 4000, 3000),  // the background
        rec::createPen(0x0000FF, 0, 3),
        rec::selectObject(1),
        rec::moveTo(300, 350),
        rec::lineTo(3500, 2600),
        rec::polyline({{500, 600}, {900, 700}, {1200, 1500}}),
        rec::polygon(square),
        rec::polyPolygon({square, {{2000, 400}, {2600, 400}, {2300, 900}}}),
        rec::rectangle(600, 700, 1100, 1000),
        rec::rectangle(0, 800, 300, 900),  // left 0 only: an ordinary rectangle
        rec::ellipse(1500, 1600, 1900, 2100),
        rec::arc({2000, 1000, 2600, 1500}, {2600, 1250}, {2300, 1000}),
        rec::setPixel(3100, 700, 0x00336699),
        rec::extTextOut(800, 2200, "plain"),
        rec::extTextOut(1800, 2300, "clipped", 4, Rect16{1750, 2250, 2300, 2400},
                        {40, 40, 40, 40, 40, 40, 40}),
        rec::extTextOut(2800, 2400, "opaque", 2, Rect16{2750, 2350, 3300, 2500}),
        rec::patBlt(3000, 1800, 301, 150),
        rec::stretchDibOf(2500, 1700, 400, 250, test::patternDib(5, 3, 24)),
        rec::stretchDibOf(700, 2500, 90, 60, test::rle8Dib(3, 2)),
        rec::dibStretchBltOf(3200, 2000, 200, 120, test::patternDib(4, 2, 32)),
        rec::dibStretchBlt(1000, 1800, 300, 100, false),
        rec::excludeClipRect(100, 100, 200, 200),
        rec::intersectClipRect(50, 50, 3900, 2900),
        // records of drawing and office programs
        rec::textOut(1200, 2700, "text"),
        rec::roundRect(2100, 2000, 2400, 2300, 40, 20),
        rec::pie({300, 1500, 700, 1900}, {700, 1700}, {500, 1500}),
        rec::chord({800, 1500, 1200, 1900}, {1200, 1700}, {1000, 1500}),
        rec::dibBitBltNoBitmap(3300, 300, 200, 100),
    };
    return test::placeable(b.wmf(), {0, 0, 4000, 3000, 1000});
}

struct Source {
    std::string name;
    Bytes file;
};

std::vector<Source> sources() {
    std::vector<Source> out = {{"every record", everyRecordPicture()}};
    for (const char* folder : {"tests/data/real", "samples"}) {
        std::vector<std::filesystem::path> files;
        for (const auto& e : std::filesystem::directory_iterator(test::sourcePath(folder)))
            if (e.path().extension() == ".wmf") files.push_back(e.path());
        std::sort(files.begin(), files.end());
        for (const auto& f : files) out.push_back({f.filename().string(), test::readFile(f)});
    }
    return out;
}

TEST(RotationEndToEnd, EveryPointOfEveryPictureLandsWhereTheMappingPutsIt) {
    const std::vector<Source> all = sources();
    ASSERT_GT(all.size(), 1u) << "the corpus files are not found";
    for (const Source& src : all) {
        for (const Setting& s : allSettings()) {
            SCOPED_TRACE(src.name + ", " + describe(s));
            test::TestEngine t;
            CMetafile pic;
            test::loadPlaceableBytes(t.engine, pic, src.file);
            ASSERT_TRUE(pic.IsLoaded());
            expectTurned(t, pic, s);
        }
    }
}

// Renders the file under rotation 90 and returns the saved file.
Bytes turnedOnce(test::TestEngine& t, const Bytes& file, const test::TempDir& dir) {
    CMetafile pic;
    test::loadPlaceableBytes(t.engine, pic, file);
    EXPECT_TRUE(pic.IsLoaded());
    const auto path = dir / "turned.wmf";
    EXPECT_TRUE(SaveToFile(t.engine, pic, path));
    return test::readFile(path);
}

Bytes firstBitmap(const Bytes& file) {
    mf::MetafileHandle h = mf::parseMetafile(mf::ByteSpan(file).subspan(22));
    if (!h) return {};
    for (const Bytes& r : test::recordsOf(*h)) {
        if (test::functionOf(r) != uint16_t(Fn::StretchDib)) continue;
        const mf::ByteSpan b = bitmapOf(test::view(r));
        return Bytes(b.begin(), b.end());
    }
    return {};
}

TEST(RotationEndToEnd, ABitmapTurnedFourTimesIsTheBitmapItWas) {
    test::TempDir dir;
    for (uint16_t bits : {1, 4, 8, 16, 24, 32}) {
        for (bool topDown : {false, true}) {
            SCOPED_TRACE(std::to_string(bits) + " bits" + (topDown ? ", top-down" : ""));
            const Bytes dib = test::patternDib(5, 3, bits, topDown);
            Bytes file =
                test::placeable(test::PictureBuilder{rec::setWindowExt(1000, 800),
                                                     rec::stretchDibOf(100, 200, 500, 300, dib)}
                                    .wmf(),
                                {0, 0, 1000, 800, 1000});
            test::TestEngine t;
            t.settings.Rotation = 90;
            std::vector<Bytes> turns;
            for (int i = 0; i < 4; ++i) {
                file = turnedOnce(t, file, dir);
                turns.push_back(firstBitmap(file));
                ASSERT_FALSE(turns.back().empty()) << "turn " << i + 1;
            }
            EXPECT_NE(turns[0], dib);
            EXPECT_NE(turns[1], dib);
            EXPECT_EQ(turns[3], dib);
        }
    }
}

}  // namespace
}  // namespace qv
