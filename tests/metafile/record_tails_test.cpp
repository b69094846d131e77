// The decoders of the variable record parts: where each part lies, and what
// they say of records too short to hold it.
#include <gtest/gtest.h>

#include "engine/metafile/gdi.h"
#include "engine/metafile/metafile.h"
#include "engine/metafile/record_tails.h"
#include "engine/metafile/records.h"

namespace qv::mf {
namespace {

using RB = RecordBuilder;

Record view(const Bytes& b) {
    return Record(b.data(), b.size());
}

TEST(TextOutLayout, FindsTheStringAndThePositionAfterIt) {
    // Odd and even lengths: the position follows the string padded to words.
    for (std::string text : {"", "A", "AB", "ABC"}) {
        SCOPED_TRACE("'" + text + "'");
        Bytes b = RB(uint16_t(Fn::TextOut))
                      .u16(uint16_t(text.size()))
                      .text(text)
                      .i16(-7)
                      .i16(300)
                      .finish();
        const TextOutLayout t = decodeTextOut(view(b));
        ASSERT_TRUE(t.fits);
        EXPECT_EQ(t.length, text.size());
        EXPECT_EQ(t.text(view(b)), text);
        EXPECT_EQ(t.y(view(b)), -7);
        EXPECT_EQ(t.x(view(b)), 300);
        // One word less: the position no longer fits.
        Record cut(b.data(), b.size() - 2);
        EXPECT_FALSE(decodeTextOut(cut).fits);
        EXPECT_TRUE(decodeTextOut(cut).text(cut).empty());
    }
    Bytes empty = RB(uint16_t(Fn::TextOut)).finish();
    EXPECT_FALSE(decodeTextOut(view(empty)).hasLength);
}

struct ExtTextCase {
    const char* name;
    uint16_t options;
    bool rect;
    bool advances;
    size_t textWord;
};

class ExtTextOutLayoutTest : public testing::TestWithParam<ExtTextCase> {};

TEST_P(ExtTextOutLayoutTest, FindsRectangleTextAndAdvances) {
    const ExtTextCase& c = GetParam();
    RB b(uint16_t(Fn::ExtTextOut));
    b.i16(40).i16(30).u16(3).u16(c.options);
    if (c.rect) b.i16(1).i16(2).i16(3).i16(4);
    b.text("abc");
    if (c.advances) b.i16(10).i16(20).i16(30);
    const Bytes bytes = b.finish();
    const Record r = view(bytes);
    const ExtTextOutLayout t = decodeExtTextOut(r);
    ASSERT_TRUE(t.hasFixed && t.hasRectWords && t.textFits);
    EXPECT_EQ(t.hasRect, c.rect);
    EXPECT_EQ(t.textWord, c.textWord);
    EXPECT_EQ(t.text(r), "abc");
    EXPECT_EQ(t.hasAdvances, c.advances);
    EXPECT_EQ(t.advanceSum(r), c.advances ? 60 : 0);
    EXPECT_EQ(RecordOf<Fn::ExtTextOut>(r).get("x"), 30);
    EXPECT_EQ(RecordOf<Fn::ExtTextOut>(r).get("y"), 40);
    EXPECT_EQ(RecordOf<Fn::ExtTextOut>(r).get("length"), 3);
    if (c.rect) {
        EXPECT_EQ(r.i16(t.rectWord + 3), 4);
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, ExtTextOutLayoutTest,
                         testing::Values(ExtTextCase{"Plain", 0, false, false, 4},
                                         ExtTextCase{"Advances", 0, false, true, 4},
                                         ExtTextCase{"Opaque", kEtoOpaque, true, false, 8},
                                         ExtTextCase{"Clipped", kEtoClipped, true, true, 8},
                                         ExtTextCase{"OtherOption", 0x0010, false, true, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ExtTextOutLayout, SaysWhatIsMissing) {
    Bytes noRect = RB(uint16_t(Fn::ExtTextOut)).i16(0).i16(0).u16(0).u16(kEtoClipped).finish();
    EXPECT_FALSE(decodeExtTextOut(view(noRect)).hasRectWords);
    Bytes longText = RB(uint16_t(Fn::ExtTextOut)).i16(0).i16(0).u16(9).u16(0).text("ab").finish();
    const ExtTextOutLayout t = decodeExtTextOut(view(longText));
    EXPECT_TRUE(t.hasRectWords);
    EXPECT_FALSE(t.textFits);
    EXPECT_TRUE(t.text(view(longText)).empty());
    EXPECT_FALSE(t.hasAdvances);
    Bytes cut = RB(uint16_t(Fn::ExtTextOut)).i16(0).i16(0).u16(0).finish();
    EXPECT_FALSE(decodeExtTextOut(view(cut)).hasFixed);
}

TEST(PolyPolygonLayout, SumsTheCountsAndChecksThePoints) {
    RB b(uint16_t(Fn::PolyPolygon));
    b.u16(2).u16(3).u16(1);
    for (int i = 0; i < 4; ++i) b.i16(int16_t(i)).i16(int16_t(10 * i));
    const Bytes bytes = b.finish();
    const PolyPolygonLayout p = decodePolyPolygon(view(bytes));
    ASSERT_TRUE(p.countsFit && p.pointsFit);
    EXPECT_EQ(p.polygons, 2u);
    EXPECT_EQ(p.points, 4u);
    EXPECT_EQ(p.firstPointWord, 3u);
    EXPECT_EQ(p.count(view(bytes), 0), 3);
    EXPECT_EQ(p.bytes(), 2u + 4u + 16u);

    Record lessPoints(bytes.data(), bytes.size() - 4);
    EXPECT_FALSE(decodePolyPolygon(lessPoints).pointsFit);
    Bytes manyPolygons = RB(uint16_t(Fn::PolyPolygon)).u16(5).u16(1).finish();
    const PolyPolygonLayout q = decodePolyPolygon(view(manyPolygons));
    EXPECT_TRUE(q.hasCount);
    EXPECT_FALSE(q.countsFit);
    EXPECT_EQ(q.points, 0u);
}

TEST(LogFont, ReadsTheFieldsAndTheFaceAndWritesThemBack) {
    RB b(uint16_t(Fn::CreateFontIndirect));
    b.i16(-24).i16(0).i16(900).i16(450).i16(700);
    b.bytes(Bytes{1, 0, 0, 238, 3, 2, 1, 34});  // italic .. pitch and family
    // A face name of 35 bytes: only 32 count, and nothing after a NUL.
    b.text(std::string("Courier\0junk", 12));
    const Bytes bytes = b.finish();
    const LogFont f = decodeLogFont(view(bytes));
    EXPECT_EQ(f.height, -24);
    EXPECT_EQ(f.escapement, 900);
    EXPECT_EQ(f.orientation, 450);
    EXPECT_EQ(f.weight, 700);
    EXPECT_EQ(f.italic, 1);
    EXPECT_EQ(f.charSet, 238);
    EXPECT_EQ(f.pitchAndFamily, 34);
    EXPECT_EQ(f.faceName, "Courier");

    // Written back: the fields where they were, the face padded with zeros.
    const Bytes p = f.toParams();
    ASSERT_EQ(p.size(), 50u);
    EXPECT_TRUE(std::equal(p.begin(), p.begin() + 18, view(bytes).params().begin()));
    EXPECT_EQ(std::string(p.begin() + 18, p.begin() + 25), "Courier");
    EXPECT_TRUE(std::all_of(p.begin() + 25, p.end(), [](uint8_t c) { return c == 0; }));

    // The player's font object holds the same.
    GdiObjectPtr obj = createObjectFromRecord(view(bytes));
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->createParams, p);
    EXPECT_EQ(obj->font().faceName, "Courier");

    std::string longFace(40, 'F');
    Bytes l = RB(uint16_t(Fn::CreateFontIndirect)).bytes(Bytes(18, 0)).text(longFace).finish();
    EXPECT_EQ(decodeLogFont(view(l)).faceName, std::string(32, 'F'));
}

TEST(RecordCursor, StepsOverRecordsAndSaysWhyItStops) {
    Bytes bits(MetaHeader::kBytes, 0);
    const Bytes line = RB(uint16_t(Fn::LineTo)).i16(1).i16(2).finish();
    const Bytes eof = RB(0).finish();
    bits.insert(bits.end(), line.begin(), line.end());
    bits.insert(bits.end(), eof.begin(), eof.end());

    RecordCursor c(bits);
    RecordStep s = c.next();
    ASSERT_EQ(s.kind, RecordStep::Ok);
    EXPECT_EQ(s.offset, MetaHeader::kBytes);
    EXPECT_EQ(s.record.function(), uint16_t(Fn::LineTo));
    s = c.next();
    EXPECT_EQ(s.kind, RecordStep::End);
    EXPECT_EQ(s.offset, MetaHeader::kBytes + line.size());
    EXPECT_EQ(c.next().kind, RecordStep::End);  // stays at the end record

    struct Case {
        Bytes tail;
        RecordStep::Kind kind;
    };
    Bytes tooSmall = line;
    wrU32(tooSmall.data(), 2);
    Bytes pastEnd = line;
    wrU32(pastEnd.data(), 50);
    for (const Case& k :
         {Case{{}, RecordStep::NoEnd}, Case{{1, 0, 0}, RecordStep::CutOff},
          Case{tooSmall, RecordStep::TooSmall}, Case{pastEnd, RecordStep::PastEnd}}) {
        Bytes b(MetaHeader::kBytes, 0);
        b.insert(b.end(), line.begin(), line.end());
        b.insert(b.end(), k.tail.begin(), k.tail.end());
        RecordCursor cur(b);
        EXPECT_EQ(cur.next().kind, RecordStep::Ok);
        EXPECT_EQ(cur.next().kind, k.kind);
    }
}

}  // namespace
}  // namespace qv::mf
