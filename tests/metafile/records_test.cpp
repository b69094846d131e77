#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "engine/metafile/record_tails.h"
#include "engine/metafile/records.h"

namespace qv::mf {
namespace {

// Numbers, names and field layouts as the WMF format documents them; the
// table of the code must say the same.
struct Known {
    uint16_t function;
    const char* name;
    const char* field;  // one of its fixed fields, or "" for none
    int offset;         // that field's byte offset in the parameters
    int fixedBytes;
    bool createsObject;
};

const Known kKnown[] = {
    {0x001E, "SAVEDC", "", 0, 0, false},
    {0x0127, "RESTOREDC", "saved", 0, 2, false},
    {0x012D, "SELECTOBJECT", "object", 0, 2, false},
    {0x01F0, "DELETEOBJECT", "object", 0, 2, false},
    {0x020B, "SETWINDOWORG", "x", 2, 4, false},
    {0x020C, "SETWINDOWEXT", "y", 0, 4, false},
    {0x0213, "LINETO", "x", 2, 4, false},
    {0x02FA, "CREATEPENINDIRECT", "color", 6, 10, true},
    {0x02FB, "CREATEFONTINDIRECT", "orientation", 6, 18, true},
    {0x02FB, "CREATEFONTINDIRECT", "charSet", 13, 18, true},
    {0x02FC, "CREATEBRUSHINDIRECT", "hatch", 6, 8, true},
    {0x00F7, "CREATEPALETTE", "", 0, 0, true},
    {0x06FF, "CREATEREGION", "", 0, 0, true},
    {0x0142, "DIBCREATEPATTERNBRUSH", "usage", 2, 4, true},
    {0x01F9, "CREATEPATTERNBRUSH", "", 0, 0, true},
    {0x041B, "RECTANGLE", "left", 6, 8, false},
    {0x041F, "SETPIXEL", "y", 4, 8, false},
    {0x061D, "PATBLT", "x", 10, 12, false},
    {0x0817, "ARC", "xStart", 6, 16, false},
    {0x0940, "DIBBITBLT", "xDest", 14, 16, false},
    {0x0A32, "EXTTEXTOUT", "options", 6, 8, false},
    {0x0A32, "EXTTEXTOUT", "length", 4, 8, false},
    {0x0B41, "DIBSTRETCHBLT", "destWidth", 14, 20, false},
    {0x0F43, "STRETCHDIB", "usage", 4, 22, false},
    {0x0D33, "SETDIBTODEV", "scanCount", 2, 18, false},
};

TEST(RecordTable, SaysWhatTheFormatSays) {
    for (const Known& k : kKnown) {
        SCOPED_TRACE(k.name);
        const RecordInfo* info = recordInfo(k.function);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->function, k.function);
        EXPECT_EQ(info->name, k.name);
        EXPECT_EQ(recordName(k.function), k.name);
        EXPECT_EQ(info->fixedBytes, k.fixedBytes);
        EXPECT_EQ(createsObject(k.function), k.createsObject);
        if (*k.field) {
            const FieldInfo* f = findField(*info, k.field);
            ASSERT_NE(f, nullptr) << k.field;
            EXPECT_EQ(f->offset, k.offset) << k.field;
        }
    }
}

TEST(RecordTable, KnowsNothingOfOtherNumbers) {
    // Numbers near known ones: another high byte (a size hint in the format),
    // the bits above the 12 the table is indexed by, and unused numbers.
    for (uint16_t f : {0x0999, 0x0A33, 0x1A32, 0x8213, 0xF43F, 0xFFFF, 0x0001}) {
        EXPECT_EQ(recordInfo(f), nullptr) << std::hex << f;
        EXPECT_FALSE(createsObject(f)) << std::hex << f;
    }
    EXPECT_EQ(recordName(0x0999), "UNKNOWN_0999");
    EXPECT_EQ(recordName(0x1A32), "UNKNOWN_1A32");
}

TEST(Record, FieldsAreReadByNameAndNeverOutsideTheRecord) {
    Bytes b = RecordBuilder(uint16_t(Fn::Rectangle)).i16(40).i16(30).i16(20).i16(-10).finish();
    Record r(b.data(), b.size());
    EXPECT_EQ(r.sizeWords(), 7u);
    EXPECT_EQ(r.field("left"), -10);
    EXPECT_EQ(r.field("top"), 20);
    EXPECT_EQ(r.field("right"), 30);
    EXPECT_EQ(r.field("bottom"), 40);
    const RecordOf<Fn::Rectangle> rect(r);
    EXPECT_EQ(rect.get("left"), -10);
    EXPECT_EQ(rect.get("bottom"), 40);

    // A record cut short: the missing field reads 0, not the bytes after it.
    Bytes cut = b;
    cut.push_back(0x7F);
    cut.push_back(0x7F);
    Record shortRect(cut.data(), 6 + 6);  // bottom, right, top only
    EXPECT_EQ(shortRect.field("top"), 20);
    EXPECT_EQ(shortRect.field("left"), 0);
}

TEST(Record, AnUnknownFieldNameIsAnErrorNotZero) {
    Bytes b = RecordBuilder(uint16_t(Fn::DibStretchBlt)).u32(0x00CC0020).finish();
    Record r(b.data(), b.size());
    EXPECT_THROW(r.field("xDset"), std::invalid_argument);
    EXPECT_THROW(r.field("left"), std::invalid_argument);
    Bytes blt = RecordBuilder(uint16_t(Fn::DibBitBlt)).u32(0x00CC0020).finish();
    EXPECT_THROW(Record(blt.data(), blt.size()).field("width"), std::invalid_argument);
    try {
        r.field("xDset");
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("DIBSTRETCHBLT has no field 'xDset'"),
                  std::string::npos)
            << e.what();
    }
    Bytes odd = RecordBuilder(0x0999).i16(1).finish();
    EXPECT_THROW(Record(odd.data(), odd.size()).field("x"), std::invalid_argument);

    MutableRecord m(b.data(), b.size());
    EXPECT_THROW(m.setField("destWidht", 1), std::invalid_argument);
}

TEST(MutableRecord, SettersWriteTheirFieldAndNothingOutsideTheRecord) {
    // The record lies inside a larger buffer: the bytes after it are not its own.
    Bytes rec = RecordBuilder(uint16_t(Fn::CreatePenIndirect))
                    .u16(0)
                    .i16(1)
                    .i16(0)
                    .u32(0x00112233)
                    .finish();
    Bytes buffer = rec;
    const Bytes guard = {0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5};
    buffer.insert(buffer.end(), guard.begin(), guard.end());

    MutableRecordOf<Fn::CreatePenIndirect> pen(MutableRecord(buffer.data(), rec.size()));
    pen.set("color", 0x00ABCDEF);
    pen.set("width", -3);
    EXPECT_EQ(pen.get("color"), 0x00ABCDEF);
    EXPECT_EQ(pen.get("width"), -3);
    EXPECT_EQ(rdU32(&buffer[6 + 6]), 0x00ABCDEFu);
    EXPECT_EQ(rdU16(&buffer[6 + 2]), 0xFFFDu);

    // Word setters past the end, and a field the cut record does not hold.
    MutableRecord cut(buffer.data(), 6 + 4);  // style and width only
    const Bytes before(buffer.begin(), buffer.end());
    cut.setI16(2, 99);
    cut.setU32(1, 0xFFFFFFFF);
    cut.setField("color", 0);
    cut.setField("widthY", 7);
    EXPECT_EQ(buffer, before);
    EXPECT_EQ(Bytes(buffer.end() - 6, buffer.end()), guard);
}

TEST(Record, ShortBitmapFormsShiftTheirFieldsPastTheReservedWord) {
    // DIBSTRETCHBLT without a bitmap: rop, srcH, srcW, ySrc, xSrc, reserved,
    // destH, destW, yDest, xDest.
    Bytes b = RecordBuilder(uint16_t(Fn::DibStretchBlt))
                  .u32(0x00CC0020)
                  .i16(2)
                  .i16(4)
                  .i16(0)
                  .i16(5)
                  .i16(0)
                  .i16(100)
                  .i16(200)
                  .i16(750)
                  .i16(90)
                  .finish();
    MutableRecordOf<Fn::DibStretchBlt> r(MutableRecord(b.data(), b.size()));
    ASSERT_EQ(r.sizeWords(), 14u);
    EXPECT_TRUE(r.shortBitmapForm());
    EXPECT_EQ(r.get("srcWidth"), 4);
    EXPECT_EQ(r.get("xSrc"), 5);
    EXPECT_EQ(r.get("destWidth"), 200);
    EXPECT_EQ(r.get("yDest"), 750);
    EXPECT_EQ(r.get("xDest"), 90);
    r.set("destHeight", 111);
    EXPECT_EQ(r.u16(7), 111);  // past the reserved word (word 6), which stays 0
    EXPECT_EQ(r.u16(6), 0);

    // DIBBITBLT without a bitmap: rop, ySrc, xSrc, reserved, height, width, yDest, xDest.
    Bytes d = RecordBuilder(uint16_t(Fn::DibBitBlt))
                  .u32(0x00F00021)
                  .i16(7)
                  .i16(8)
                  .i16(0)
                  .i16(40)
                  .i16(30)
                  .i16(20)
                  .i16(10)
                  .finish();
    const RecordOf<Fn::DibBitBlt> s(Record(d.data(), d.size()));
    ASSERT_EQ(s.sizeWords(), 12u);
    EXPECT_TRUE(s.shortBitmapForm());
    EXPECT_EQ(s.get("xSrc"), 8);
    EXPECT_EQ(s.get("destHeight"), 40);
    EXPECT_EQ(s.get("destWidth"), 30);
    EXPECT_EQ(s.get("xDest"), 10);

    // With a bitmap (here only its first bytes) nothing is shifted.
    Bytes full = RecordBuilder(uint16_t(Fn::DibBitBlt))
                     .u32(0x00CC0020)
                     .i16(7)
                     .i16(8)
                     .i16(40)
                     .i16(30)
                     .i16(20)
                     .i16(10)
                     .u32(40)
                     .u32(1)
                     .finish();
    const RecordOf<Fn::DibBitBlt> withBitmap(Record(full.data(), full.size()));
    EXPECT_FALSE(withBitmap.shortBitmapForm());
    EXPECT_EQ(withBitmap.get("destHeight"), 40);
    EXPECT_EQ(withBitmap.get("xDest"), 10);
}

// A name the record does not have must stop the compilation where the record
// is known. The compiler is run on two small sources: one that names a real
// field (to show the check itself compiles), one with a typo.
TEST(RecordOf, AFieldNameTypoDoesNotCompile) {
#ifdef QV_SOURCE_DIR
    const char* compiler = "c++";
    if (std::system((std::string(compiler) + " --version >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "no C++ compiler to run";
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qv_field_names_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto compiles = [&](const std::string& name, const std::string& field) {
        const std::filesystem::path src = dir / (name + ".cpp");
        std::ofstream(src) << "#include \"engine/metafile/records.h\"\n"
                              "int f(const qv::mf::Record& r) {\n"
                              "    return qv::mf::RecordOf<qv::mf::Fn::DibStretchBlt>(r).get(\""
                           << field << "\");\n}\n";
        const std::string cmd = std::string(compiler) + " -std=c++20 -fsyntax-only -I\"" +
                                QV_SOURCE_DIR + "\" \"" + src.string() + "\" >\"" +
                                (dir / (name + ".log")).string() + "\" 2>&1";
        return std::system(cmd.c_str()) == 0;
    };
    EXPECT_TRUE(compiles("right", "xDest"));
    EXPECT_FALSE(compiles("typo", "xDset"));
    EXPECT_FALSE(compiles("other_record", "left"));
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
#else
    GTEST_SKIP() << "the source folder is not known";
#endif
}

// Only a MutableRecord can be written: a pass that gets a Record cannot change
// it, by word or by name.
template <class R>
concept WritableByWord = requires(R r) {
    r.setI16(size_t(0), int16_t(0));
};
template <class R>
concept WritableByName = requires(R r) {
    r.set("x", 0);
};
static_assert(!WritableByWord<Record> && WritableByWord<MutableRecord>);
static_assert(!WritableByName<RecordOf<Fn::LineTo>> && WritableByName<MutableRecordOf<Fn::LineTo>>);
static_assert(std::is_same_v<decltype(std::declval<Record>().paramData()), const uint8_t*>);

struct CountingVisitor : RecordVisitor {
    int lines = 0, others = 0, unknown = 0, points = 0;
    int onPolyline(Rec<Fn::Polyline>& r) override {
        points += r.u16(0);
        return ++lines;
    }
    int onUnknown(Record& r) override {
        ++unknown;
        return onDefault(r);
    }
    int onDefault(Record&) override { return ++others; }
};

// The pass that builds an output gets writable copies; its handlers set
// fields by name.
struct Mover : MutableRecordVisitor {
    int onLineTo(Rec<Fn::LineTo>& r) override {
        r.set("x", r.get("x") + 5);
        return 1;
    }
    int onDefault(MutableRecord&) override { return 0; }
};

TEST(RecordVisitor, DispatchesToTheHandlerOrTheDefault) {
    CountingVisitor v;
    Bytes poly = RecordBuilder(uint16_t(Fn::Polyline)).i16(0).finish();
    Bytes save = RecordBuilder(uint16_t(Fn::SaveDc)).finish();
    Bytes odd = RecordBuilder(0x0999).finish();
    visitRecord(v, Record(poly.data(), poly.size()));
    visitRecord(v, Record(save.data(), save.size()));
    visitRecord(v, Record(odd.data(), odd.size()));
    EXPECT_EQ(v.lines, 1);
    EXPECT_EQ(v.unknown, 1);
    EXPECT_EQ(v.others, 2);

    Bytes poly3 = RecordBuilder(uint16_t(Fn::Polyline)).i16(3).finish();
    visitRecord(v, Record(poly3.data(), poly3.size()));
    EXPECT_EQ(v.points, 3);

    Mover m;
    Bytes line = RecordBuilder(uint16_t(Fn::LineTo)).i16(7).i16(10).finish();
    EXPECT_EQ(visitRecord(m, MutableRecord(line.data(), line.size())), 1);
    EXPECT_EQ(RecordOf<Fn::LineTo>(Record(line.data(), line.size())).get("x"), 15);
    EXPECT_EQ(visitRecord(m, MutableRecord(poly.data(), poly.size())), 0);
}

}  // namespace
}  // namespace qv::mf
