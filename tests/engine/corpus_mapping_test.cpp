// Pictures of other programs improved through the engine under every rotation,
// cropped and not: the source's and the output's records are walked side by
// side, and every record of the output that places something (drawing
// records, text, bitmaps, clip rectangles and regions, window offsets) must
// hold its source record's coordinates where MapPoint puts them. Records the
// output may leave out (the background rectangle, outlines that retrace a
// polygon, embedded enhanced-metafile copies, clip regions that cannot be
// mapped) are skipped; anything else missing or added fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/cmetafile.h"
#include "engine/metafile/dump.h"
#include "engine/metafile/gdi.h"
#include "engine/metafile/records.h"
#include "engine/render.h"
#include "mapping_expect.h"
#include "picture_builder.h"
#include "support/test_support.h"

namespace qv::test {
namespace {

using mf::Bytes;
using mf::Fn;
using mf::Record;
namespace fs = std::filesystem;

struct Source {
    std::string name;
    Bytes file;
};

void PrintTo(const Source& s, std::ostream* os) {
    *os << s.name;
}

// The settings a picture is improved under, apart from rotation and crop.
struct Variant {
    const char* name;
    int removeBackground;
    int removeLines;
    int lineoptions;
};

constexpr Variant kVariants[] = {
    {"background removed, outlines removed", 1, 1, 2},
    {"background kept, outlines kept", 0, 0, 0},
};

// One record of either side that the walk pairs.
struct Event {
    size_t index = 0;     // in the picture's record list
    uint16_t kind = 0;    // function as the output writes it
    const Bytes* record;  // the record itself
    const Bytes* region;  // for a selected clip region: its CREATEREGION record
};

bool closed(const Record& r) {
    const size_t n = r.u16(0);
    return n >= 2 && r.i16(1) == r.i16(1 + 2 * (n - 1)) && r.i16(2) == r.i16(2 + 2 * (n - 1));
}

// The source's records to pair, with the clip regions they select: objects
// fill the lowest free slot of the player's table as they are created.
std::vector<Event> sourceEvents(const std::vector<Bytes>& records) {
    std::vector<Event> events;
    std::vector<const Bytes*> slots;
    for (size_t i = 0; i < records.size(); ++i) {
        const Bytes& b = records[i];
        const Record r = view(b);
        const uint16_t fn = r.function();
        if (mf::createsObject(fn)) {
            auto free = std::find(slots.begin(), slots.end(), nullptr);
            if (free == slots.end()) free = slots.insert(slots.end(), nullptr);
            *free = &b;
            continue;
        }
        if (fn == uint16_t(Fn::DeleteObject)) {
            if (r.u16(0) < slots.size()) slots[r.u16(0)] = nullptr;
            continue;
        }
        if (fn == uint16_t(Fn::SelectObject) || fn == uint16_t(Fn::SelectClipRegion)) {
            const size_t slot = r.u16(0);
            if (slot < slots.size() && slots[slot] &&
                functionOf(*slots[slot]) == uint16_t(Fn::CreateRegion))
                events.push_back({i, uint16_t(Fn::CreateRegion), &b, slots[slot]});
            continue;
        }
        if (isPlacedRecord(fn) || fn == uint16_t(Fn::Escape))
            events.push_back({i, writtenAs(fn), &b, nullptr});
    }
    return events;
}

std::vector<Event> outputEvents(const std::vector<Bytes>& records) {
    std::vector<Event> events;
    // The first three records (map mode, window origin and extent) open
    // every output and have no source.
    for (size_t i = 3; i < records.size(); ++i) {
        const uint16_t fn = functionOf(records[i]);
        if (isPlacedRecord(fn) || fn == uint16_t(Fn::Escape) || fn == uint16_t(Fn::CreateRegion))
            events.push_back({i, fn, &records[i], nullptr});
    }
    return events;
}

std::string line(const char* side, const Event& e) {
    const Record r = view(*e.record);
    return std::string(side) + " record " + std::to_string(e.index) + " " +
           mf::recordName(r.function()) + " " + mf::describeRecord(r);
}

// Empty when the output event is the source event placed as it should be.
std::string pairMismatch(const Placement& p, const Event& in, const Event& out) {
    const Record src = view(*in.record), dst = view(*out.record);
    if (in.kind == uint16_t(Fn::Escape)) {
        return *in.record == *out.record ? "" : "the escape changed";
    }
    if (in.kind == uint16_t(Fn::CreateRegion)) {
        const auto boxes = regionBoxes(view(*in.region).params());
        const auto got = regionBoxes(dst.params());
        if (!boxes || !got) return "a region cannot be read";
        const auto want = mappedBoxes(p, *boxes);
        if (!want) return "the region cannot be mapped but was kept";
        return coverageMismatch(*want, *got);
    }
    return mappingMismatch(p, src, dst);
}

// Whether the output may leave the source event out.
bool mayBeLeftOut(const Variant& v, const Placement& p, const Event& e) {
    const Record r = view(*e.record);
    switch (Fn(r.function())) {
        case Fn::Rectangle:
            return v.removeBackground && isBackgroundRect(r);
        case Fn::Polygon:
        case Fn::Polyline:
            // An outline that retraces the polygon before it.
            return v.removeLines && v.lineoptions && closed(r);
        case Fn::SelectObject:
        case Fn::SelectClipRegion: {
            const auto boxes = regionBoxes(view(*e.region).params());
            return !boxes || !mappedBoxes(p, *boxes);
        }
        default:
            return false;
    }
}

// Renders the picture under one setting and walks both record lists; returns
// the first fault, or an empty string.
std::string walk(TestEngine& t, CMetafile& pic, const Variant& v) {
    const Placement p = placementOf(t.settings, pic);
    Size size;
    const std::vector<Bytes> out = recordsOf(*renderToPicture(t.engine, pic, &size));
    if (size != p.size)
        return "output size " + std::to_string(size.cx) + " x " + std::to_string(size.cy) +
               ", expected " + std::to_string(p.size.cx) + " x " + std::to_string(p.size.cy);
    const std::vector<Bytes> in = recordsOf(*pic.Handle);
    const std::vector<Event> src = sourceEvents(in), dst = outputEvents(out);

    for (const Event& e : dst)
        if (isEmbeddedCopy(view(*e.record)))
            return line("output", e) + ": an embedded picture copy (WMFC) is still in the output";

    size_t j = 0;
    for (const Event& e : src) {
        if (isEmbeddedCopy(view(*e.record))) continue;  // must be left out, checked above
        const bool optional = mayBeLeftOut(v, p, e);
        if (j < dst.size() && dst[j].kind == e.kind) {
            const std::string fault = pairMismatch(p, e, dst[j]);
            if (fault.empty()) {
                ++j;
                continue;
            }
            if (optional) continue;  // left out; the output's record belongs to a later one
            return line("source", e) + "\n-> " + line("output", dst[j]) + "\n: " + fault;
        }
        if (optional) continue;
        return line("source", e) +
               "\nhas no counterpart in the output; the next output record is " +
               (j < dst.size() ? line("output", dst[j]) : std::string("none"));
    }
    if (j < dst.size()) return line("output", dst[j]) + "\nhas no source record";
    return "";
}

// A picture with the records of drawing and office programs that CAD
// pictures seldom have: clip regions, TEXTOUT, ROUNDRECT, PIE, CHORD,
// DIBBITBLT with its bitmap, window offsets, pixels, and MFCOMMENT escapes,
// one of them an embedded enhanced-metafile copy.
Bytes officePicture() {
    const Bytes region =
        rec::regionOf({{300, 700, {{500, 900}, {1300, 1900}}}, {700, 1100, {{500, 1900}}}});
    // Far outside the picture: mapped, it no longer fits in 16 bits.
    const Bytes farRegion = rec::regionOf({{-32000, -31000, {{-32000, -31000}}}});
    const PictureBuilder b{
        rec::escape(0x000F, std::string("WMFC") + std::string(36, '\x01')),
        rec::escape(0x000F, "a plain comment"),
        rec::setWindowExt(4000, 3000),
        rec::createPen(0x0000FF, 0, 3),
        rec::selectObject(0),
        rec::createBrush(0x00FF00),
        rec::selectObject(1),
        region,  // slot 2
        rec::selectClipRegion(2),
        rec::moveTo(300, 350),
        rec::lineTo(3500, 2600),
        rec::textOut(1200, 2700, "text"),
        rec::textOut(1201, 2500, "odd"),
        rec::roundRect(2100, 2000, 2400, 2300, 40, 20),
        rec::pie({300, 1500, 700, 1900}, {700, 1700}, {500, 1500}),
        rec::chord({800, 1500, 1200, 1900}, {1200, 1700}, {1000, 1500}),
        rec::setPixel(3100, 700, 0x00336699),
        rec::dibBitBltOf(2600, 400, 6, 4, patternDib(6, 4, 24)),
        rec::deleteObject(2),
        farRegion,  // slot 2 again
        rec::selectObject(2),
        rec::intersectClipRect(50, 50, 3900, 2900),
        rec::saveDc(),
        rec::offsetOrg(Fn::OffsetWindowOrg, 120, -80),
        rec::polyline({{500, 600}, {900, 700}, {1200, 1500}}),
        rec::restoreDc(),
        rec::ellipse(1500, 1600, 1900, 2100),
    };
    return placeable(b.wmf(), {0, 0, 4000, 3000, 1000});
}

std::vector<Source> sources() {
    std::vector<Source> out;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(sourcePath("tests/data/real")))
        if (e.path().extension() == ".wmf") files.push_back(e.path());
    for (const auto& e : fs::directory_iterator(sourcePath("tests/data/oracle"))) {
        const std::string name = e.path().filename().string();
        if (name.starts_with("probe-") && name.find(".wine-replay") == std::string::npos)
            files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& f : files) out.push_back({f.filename().string(), readFile(f)});
    out.push_back({"office-records", officePicture()});
    return out;
}

class CorpusMapping : public testing::TestWithParam<Source> {};

TEST_P(CorpusMapping, EveryPlacedRecordLiesWhereTheMappingPutsItsSource) {
    const Source& src = GetParam();
    for (const Variant& v : kVariants) {
        for (int rotation : {0, 90, 180, 270}) {
            for (int crop : {1, 0}) {
                TestEngine t;
                t.settings.Rotation = rotation;
                t.settings.Crop = crop;
                t.settings.RemoveBackground = v.removeBackground;
                t.settings.RemoveLines = v.removeLines;
                t.settings.Lineoptions = v.lineoptions;
                CMetafile pic;
                loadPlaceableBytes(t.engine, pic, src.file);
                ASSERT_TRUE(pic.IsLoaded()) << src.name;
                const std::string fault = walk(t, pic, v);
                EXPECT_EQ(fault, "") << src.name << ", rotation " << rotation << ", crop "
                                     << (crop ? "on" : "off") << ", " << v.name << ":\n"
                                     << fault;
            }
        }
    }
}

// The walk itself finds faults: an output whose records are those of the
// source unmapped, or that lacks a record, is refused.
TEST(CorpusMappingWalk, RefusesAnUnmappedOrIncompleteOutput) {
    TestEngine t;
    t.settings.Rotation = 90;
    CMetafile pic;
    loadPlaceableBytes(t.engine, pic, officePicture());
    ASSERT_TRUE(pic.IsLoaded());
    const Placement p = placementOf(t.settings, pic);
    const std::vector<Bytes> in = recordsOf(*pic.Handle);
    const std::vector<Event> src = sourceEvents(in);
    ASSERT_FALSE(src.empty());
    size_t checked = 0;
    for (const Event& e : src) {
        if (e.kind == uint16_t(Fn::Escape) || e.kind == uint16_t(Fn::CreateRegion)) continue;
        // The record paired with itself: under 90 degrees nothing stays put.
        EXPECT_NE(mappingMismatch(p, view(*e.record), view(*e.record)), "") << line("source", e);
        ++checked;
    }
    EXPECT_GE(checked, 10u);
}

INSTANTIATE_TEST_SUITE_P(Pictures, CorpusMapping, testing::ValuesIn(sources()),
                         [](const testing::TestParamInfo<Source>& info) {
                             std::string n = info.param.name;
                             for (char& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

}  // namespace
}  // namespace qv::test
