// The WMF record functions the system knows, in one list.
//
// QV_WMF_RECORDS is the single table of record functions: its number, its name
// as the dumps print it, the fixed parameter words in stored order, the shape
// of whatever follows them, and whether playing it creates an object in the
// handle table. The record reader, the validator, the dump, the record builder
// of the tests and every record pass are generated from it.
//
// Fixed fields: comma-separated names, each a 16-bit signed word unless it has a
// suffix: ":u" unsigned 16-bit, ":c" COLORREF (32-bit, hex), ":x" 32-bit hex,
// ":b" one byte.
//
// Fields are read and written by name. Where the record's function is known
// when the code is compiled (the handlers of a record pass get a RecordOf<F>),
// the name is checked then: r.get("xDset") does not compile. Looked up at run
// time (Record::field), an unknown name throws std::invalid_argument; it never
// reads as 0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/metafile/bytes.h"

namespace qv::mf {

// What follows the fixed fields.
enum class Tail : uint8_t {
    None,         // nothing (extra words are tolerated)
    Points,       // count, then count (x, y) pairs
    PolyPoints,   // polygon count, per-polygon counts, then all points
    TextOut,      // string length, string padded to words, y, x
    ExtTextOut,   // [rectangle], string padded to words, [advances]
    Font,         // face name up to 32 bytes after the LOGFONT fields
    Palette,      // start, count, count entries of 4 bytes
    Region,       // 16-bit region object
    Escape,       // function, byte count, bytes
    Dib,          // a device-independent bitmap: header, colours, pixels
    DibOptional,  // a bitmap, or none when the record has its short form
    Bitmap16,     // an old device-dependent bitmap (passed through)
    Raw,          // not interpreted
};

// What playing the record leaves in the player's handle table.
enum class Makes : uint8_t {
    Nothing,
    Object,  // a pen, brush, font, palette or region in the lowest free slot
};

#define QV_WMF_RECORDS(X)                                                                          \
    X(Eof, 0x0000, "EOF", "", None, Nothing)                                                       \
    X(RealizePalette, 0x0035, "REALIZEPALETTE", "", None, Nothing)                                 \
    X(SetPalEntries, 0x0037, "SETPALENTRIES", "", Palette, Nothing)                                \
    X(SetBkMode, 0x0102, "SETBKMODE", "mode:u", None, Nothing)                                     \
    X(SetMapMode, 0x0103, "SETMAPMODE", "mode:u", None, Nothing)                                   \
    X(SetRop2, 0x0104, "SETROP2", "rop2:u", None, Nothing)                                         \
    X(SetRelAbs, 0x0105, "SETRELABS", "mode:u", None, Nothing)                                     \
    X(SetPolyFillMode, 0x0106, "SETPOLYFILLMODE", "mode:u", None, Nothing)                         \
    X(SetStretchBltMode, 0x0107, "SETSTRETCHBLTMODE", "mode:u", None, Nothing)                     \
    X(SetTextCharExtra, 0x0108, "SETTEXTCHAREXTRA", "extra", None, Nothing)                        \
    X(RestoreDc, 0x0127, "RESTOREDC", "saved", None, Nothing)                                      \
    X(InvertRegion, 0x012A, "INVERTREGION", "region:u", None, Nothing)                             \
    X(PaintRegion, 0x012B, "PAINTREGION", "region:u", None, Nothing)                               \
    X(SelectClipRegion, 0x012C, "SELECTCLIPREGION", "region:u", None, Nothing)                     \
    X(SelectObject, 0x012D, "SELECTOBJECT", "object:u", None, Nothing)                             \
    X(SetTextAlign, 0x012E, "SETTEXTALIGN", "align:u", None, Nothing)                              \
    X(ResizePalette, 0x0139, "RESIZEPALETTE", "entries:u", None, Nothing)                          \
    X(DibCreatePatternBrush, 0x0142, "DIBCREATEPATTERNBRUSH", "style:u,usage:u", Dib, Object)      \
    X(SetLayout, 0x0149, "SETLAYOUT", "layout:x", None, Nothing)                                   \
    X(DeleteObject, 0x01F0, "DELETEOBJECT", "object:u", None, Nothing)                             \
    X(CreatePatternBrush, 0x01F9, "CREATEPATTERNBRUSH", "", Bitmap16, Object)                      \
    X(SetBkColor, 0x0201, "SETBKCOLOR", "color:c", None, Nothing)                                  \
    X(SetTextColor, 0x0209, "SETTEXTCOLOR", "color:c", None, Nothing)                              \
    X(SetTextJustification, 0x020A, "SETTEXTJUSTIFICATION", "breakCount,breakExtra", None,         \
      Nothing)                                                                                     \
    X(SetWindowOrg, 0x020B, "SETWINDOWORG", "y,x", None, Nothing)                                  \
    X(SetWindowExt, 0x020C, "SETWINDOWEXT", "y,x", None, Nothing)                                  \
    X(SetViewportOrg, 0x020D, "SETVIEWPORTORG", "y,x", None, Nothing)                              \
    X(SetViewportExt, 0x020E, "SETVIEWPORTEXT", "y,x", None, Nothing)                              \
    X(OffsetWindowOrg, 0x020F, "OFFSETWINDOWORG", "y,x", None, Nothing)                            \
    X(OffsetViewportOrg, 0x0211, "OFFSETVIEWPORTORG", "y,x", None, Nothing)                        \
    X(LineTo, 0x0213, "LINETO", "y,x", None, Nothing)                                              \
    X(MoveTo, 0x0214, "MOVETO", "y,x", None, Nothing)                                              \
    X(OffsetClipRgn, 0x0220, "OFFSETCLIPRGN", "y,x", None, Nothing)                                \
    X(FillRegion, 0x0228, "FILLREGION", "region:u,brush:u", None, Nothing)                         \
    X(SetMapperFlags, 0x0231, "SETMAPPERFLAGS", "flags:x", None, Nothing)                          \
    X(SelectPalette, 0x0234, "SELECTPALETTE", "palette:u", None, Nothing)                          \
    X(CreatePalette, 0x00F7, "CREATEPALETTE", "", Palette, Object)                                 \
    X(CreatePenIndirect, 0x02FA, "CREATEPENINDIRECT", "style:u,width,widthY,color:c", None,        \
      Object)                                                                                      \
    X(CreateFontIndirect, 0x02FB, "CREATEFONTINDIRECT",                                            \
      "height,width,escapement,orientation,weight,italic:b,underline:b,strikeOut:b,charSet:b,"     \
      "outPrecision:b,clipPrecision:b,quality:b,pitchAndFamily:b",                                 \
      Font, Object)                                                                                \
    X(CreateBrushIndirect, 0x02FC, "CREATEBRUSHINDIRECT", "style:u,color:c,hatch:u", None, Object) \
    X(Polygon, 0x0324, "POLYGON", "", Points, Nothing)                                             \
    X(Polyline, 0x0325, "POLYLINE", "", Points, Nothing)                                           \
    X(ScaleWindowExt, 0x0410, "SCALEWINDOWEXT", "yDenom,yNum,xDenom,xNum", None, Nothing)          \
    X(ScaleViewportExt, 0x0412, "SCALEVIEWPORTEXT", "yDenom,yNum,xDenom,xNum", None, Nothing)      \
    X(ExcludeClipRect, 0x0415, "EXCLUDECLIPRECT", "bottom,right,top,left", None, Nothing)          \
    X(IntersectClipRect, 0x0416, "INTERSECTCLIPRECT", "bottom,right,top,left", None, Nothing)      \
    X(Ellipse, 0x0418, "ELLIPSE", "bottom,right,top,left", None, Nothing)                          \
    X(FloodFill, 0x0419, "FLOODFILL", "color:c,y,x", None, Nothing)                                \
    X(Rectangle, 0x041B, "RECTANGLE", "bottom,right,top,left", None, Nothing)                      \
    X(SetPixel, 0x041F, "SETPIXEL", "color:c,y,x", None, Nothing)                                  \
    X(FrameRegion, 0x0429, "FRAMEREGION", "region:u,brush:u,height,width", None, Nothing)          \
    X(AnimatePalette, 0x0436, "ANIMATEPALETTE", "", Palette, Nothing)                              \
    X(TextOut, 0x0521, "TEXTOUT", "", TextOut, Nothing)                                            \
    X(PolyPolygon, 0x0538, "POLYPOLYGON", "", PolyPoints, Nothing)                                 \
    X(ExtFloodFill, 0x0548, "EXTFLOODFILL", "mode:u,color:c,y,x", None, Nothing)                   \
    X(RoundRect, 0x061C, "ROUNDRECT", "height,width,bottom,right,top,left", None, Nothing)         \
    X(PatBlt, 0x061D, "PATBLT", "rop:x,height,width,y,x", None, Nothing)                           \
    X(Escape, 0x0626, "ESCAPE", "", Escape, Nothing)                                               \
    X(CreateRegion, 0x06FF, "CREATEREGION", "", Region, Object)                                    \
    X(Arc, 0x0817, "ARC", "yEnd,xEnd,yStart,xStart,bottom,right,top,left", None, Nothing)          \
    X(Pie, 0x081A, "PIE", "yEnd,xEnd,yStart,xStart,bottom,right,top,left", None, Nothing)          \
    X(Chord, 0x0830, "CHORD", "yEnd,xEnd,yStart,xStart,bottom,right,top,left", None, Nothing)      \
    X(BitBlt, 0x0922, "BITBLT", "", Bitmap16, Nothing)                                             \
    X(DibBitBlt, 0x0940, "DIBBITBLT", "rop:x,ySrc,xSrc,destHeight,destWidth,yDest,xDest",          \
      DibOptional, Nothing)                                                                        \
    X(ExtTextOut, 0x0A32, "EXTTEXTOUT", "y,x,length:u,options:u", ExtTextOut, Nothing)             \
    X(StretchBlt, 0x0B23, "STRETCHBLT", "", Bitmap16, Nothing)                                     \
    X(DibStretchBlt, 0x0B41, "DIBSTRETCHBLT",                                                      \
      "rop:x,srcHeight,srcWidth,ySrc,xSrc,destHeight,destWidth,yDest,xDest", DibOptional, Nothing) \
    X(SetDibToDev, 0x0D33, "SETDIBTODEV",                                                          \
      "usage:u,scanCount:u,startScan:u,ySrc,xSrc,destHeight,destWidth,yDest,xDest", Dib, Nothing)  \
    X(StretchDib, 0x0F43, "STRETCHDIB",                                                            \
      "rop:x,usage:u,srcHeight,srcWidth,ySrc,xSrc,destHeight,destWidth,yDest,xDest", Dib, Nothing) \
    X(SaveDc, 0x001E, "SAVEDC", "", None, Nothing)

enum class Fn : uint16_t {
#define QV_X(id, num, name, fields, tail, makes) id = num,
    QV_WMF_RECORDS(QV_X)
#undef QV_X
};

// One field of the fixed part of a record.
struct FieldInfo {
    std::string_view name;
    char type = 'i';     // 'i' signed 16, 'u' unsigned 16, 'c' COLORREF, 'x' 32-bit hex, 'b' byte
    uint8_t offset = 0;  // byte offset within the parameters
    uint8_t bytes = 2;   // 1, 2 or 4
    // The short form of a bitmap record (no bitmap: the source is the DC)
    // has a reserved word after the source origin; the fields after it lie
    // one word further on.
    bool afterReserved = false;
};

struct RecordInfo {
    uint16_t function = 0;
    std::string_view name;
    std::string_view fields;  // the fixed fields as written in the list
    Tail tail = Tail::None;
    Makes makes = Makes::Nothing;
    uint8_t fieldCount = 0;
    FieldInfo field[16] = {};
    uint16_t fixedBytes = 0;  // bytes of the fixed fields
};

namespace detail {

constexpr FieldInfo parseField(std::string_view text, uint8_t offset) {
    char type = 'i';
    auto colon = text.find(':');
    std::string_view name = text;
    if (colon != std::string_view::npos) {
        name = text.substr(0, colon);
        type = text[colon + 1];
    }
    uint8_t bytes = (type == 'c' || type == 'x') ? 4 : type == 'b' ? 1 : 2;
    return FieldInfo{name, type, offset, bytes, false};
}

constexpr RecordInfo makeInfo(uint16_t function, std::string_view name, std::string_view fields,
                              Tail tail, Makes makes) {
    RecordInfo info{function, name, fields, tail, makes, 0, {}, 0};
    size_t pos = 0;
    uint8_t offset = 0;
    bool afterSourceOrigin = false;
    while (pos < fields.size()) {
        size_t comma = fields.find(',', pos);
        if (comma == std::string_view::npos) comma = fields.size();
        FieldInfo f = parseField(fields.substr(pos, comma - pos), offset);
        f.afterReserved = tail == Tail::DibOptional && afterSourceOrigin;
        if (f.name == "xSrc") afterSourceOrigin = true;
        info.field[info.fieldCount++] = f;
        offset = uint8_t(offset + f.bytes);
        pos = comma + 1;
    }
    info.fixedBytes = offset;
    return info;
}

inline constexpr auto kRecords = std::to_array<RecordInfo>({
#define QV_X(id, num, name, fields, tail, makes) \
    makeInfo(num, name, fields, Tail::tail, Makes::makes),
    QV_WMF_RECORDS(QV_X)
#undef QV_X
});

// Every function number is below 0x1000: the table is indexed by it directly.
struct Index {
    std::array<int16_t, 0x1000> slot{};
    constexpr Index() {
        for (auto& s : slot) s = -1;
        for (size_t i = 0; i < kRecords.size(); ++i)
            slot[kRecords[i].function & 0x0FFF] = int16_t(i);
    }
};
inline constexpr Index kIndex;

}  // namespace detail

// The entry of a record function, or nullptr for a function we do not know.
constexpr const RecordInfo* recordInfo(uint16_t function) {
    if (function > 0x0FFF) return nullptr;
    int16_t i = detail::kIndex.slot[function];
    if (i < 0 || detail::kRecords[size_t(i)].function != function) return nullptr;
    return &detail::kRecords[size_t(i)];
}
// The record's name, or "UNKNOWN_xxxx".
std::string recordName(uint16_t function);
// Records that create an object in the player's handle table.
constexpr bool createsObject(uint16_t function) {
    const RecordInfo* info = recordInfo(function);
    return info && info->makes == Makes::Object;
}

// Looks a field up by name; nullptr when the record has no such field.
constexpr const FieldInfo* findField(const RecordInfo& info, std::string_view name) {
    for (uint8_t i = 0; i < info.fieldCount; ++i)
        if (info.field[i].name == name) return &info.field[i];
    return nullptr;
}

// A fixed field read from, or written into, parameter bytes at `offset`
// (the field's own offset, or one word further on in a short bitmap form).
// Reads 0 and writes nothing when the field does not lie inside them.
inline int32_t readField(ByteSpan params, size_t offset, const FieldInfo& f) {
    if (!fits(params.size(), offset, f.bytes)) return 0;
    const uint8_t* p = params.data() + offset;
    switch (f.type) {
        case 'u':
            return rdU16(p);
        case 'c':
        case 'x':
            return int32_t(rdU32(p));
        case 'b':
            return *p;
        default:
            return rdI16(p);
    }
}
inline void writeField(uint8_t* params, size_t size, size_t offset, const FieldInfo& f, int32_t v) {
    if (!fits(size, offset, f.bytes)) return;
    uint8_t* p = params + offset;
    if (f.bytes == 4)
        wrU32(p, uint32_t(v));
    else if (f.bytes == 1)
        *p = uint8_t(v);
    else
        wrU16(p, uint16_t(v));
}

// A field of record F named in the code: the name is looked up when the code
// is compiled, and a name the record does not have stops the compilation.
template <Fn F>
class FieldOf {
  public:
    consteval FieldOf(const char* name) : info_(lookup(name)) {}
    constexpr const FieldInfo& info() const { return info_; }

  private:
    static consteval FieldInfo lookup(std::string_view name) {
        // By index, not by pointer: with the undefined-behaviour sanitizer a
        // pointer's comparison with null is not a constant expression.
        constexpr uint16_t function = uint16_t(F);
        const int16_t slot = function > 0x0FFF ? -1 : detail::kIndex.slot[function];
        if (slot < 0 || detail::kRecords[size_t(slot)].function != function)
            throw "not a record of the list";
        const RecordInfo& record = detail::kRecords[size_t(slot)];
        for (uint8_t i = 0; i < record.fieldCount; ++i)
            if (record.field[i].name == name) return record.field[i];
        // Not a constant expression: the caller's field name does not compile.
        throw "the record has no field of this name";
    }
    FieldInfo info_;
};

// A record as it lies in memory: size in words (32-bit), function,
// parameters. The view never reads outside the bytes it was given.
class Record {
  public:
    Record() = default;
    Record(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    const uint8_t* data() const { return data_; }
    size_t byteSize() const { return size_; }
    uint32_t sizeWords() const { return size_ >= 4 ? rdU32(data_) : 0; }
    uint16_t function() const { return size_ >= 6 ? rdU16(data_ + 4) : 0; }
    const RecordInfo* info() const { return recordInfo(function()); }

    // Parameters are addressed in 16-bit words after the 6-byte header.
    size_t paramWords() const { return size_ >= 6 ? (size_ - 6) / 2 : 0; }
    bool has(size_t word, size_t count = 1) const { return word + count <= paramWords(); }
    ByteSpan params() const { return size_ >= 6 ? ByteSpan(data_ + 6, size_ - 6) : ByteSpan(); }
    const uint8_t* paramData() const { return data_ + 6; }

    int16_t i16(size_t word) const { return has(word) ? rdI16(data_ + 6 + 2 * word) : 0; }
    uint16_t u16(size_t word) const { return has(word) ? rdU16(data_ + 6 + 2 * word) : 0; }
    uint32_t u32(size_t word) const { return has(word, 2) ? rdU32(data_ + 6 + 2 * word) : 0; }

    // DIBBITBLT and DIBSTRETCHBLT without a bitmap: the source is the DC, and
    // a reserved word follows the source origin.
    bool shortBitmapForm() const {
        const RecordInfo* ri = info();
        return ri && ri->tail == Tail::DibOptional && sizeWords() == uint32_t(function() >> 8) + 3u;
    }

    // A fixed field of this record by its entry in the record list; 0 when
    // the record is too short to hold it.
    int32_t get(const FieldInfo& f) const { return readField(params(), fieldOffset(f), f); }
    // Whether the record is long enough to hold the field.
    bool holds(const FieldInfo& f) const { return fits(params().size(), fieldOffset(f), f.bytes); }
    // A fixed field by its name in the record list. A name the record does not
    // have (or a function not in the list) throws std::invalid_argument.
    int32_t field(std::string_view name) const { return get(fieldNamed(name)); }
    // The entry of the field `name` of this record; throws like field().
    const FieldInfo& fieldNamed(std::string_view name) const;

  protected:
    size_t fieldOffset(const FieldInfo& f) const {
        return f.offset + (f.afterReserved && shortBitmapForm() ? 2 : 0);
    }

    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

// A record whose bytes may be changed: only where an output is built from a
// copy of the source record.
class MutableRecord : public Record {
  public:
    MutableRecord() = default;
    MutableRecord(uint8_t* data, size_t size) : Record(data, size) {}

    using Record::data;
    using Record::paramData;
    // The bytes were given writable (the constructor takes them so).
    uint8_t* data() { return const_cast<uint8_t*>(data_); }
    uint8_t* paramData() { return data() + 6; }

    // Words of the variable tails, by their word number.
    void setI16(size_t word, int16_t v) {
        if (has(word)) wrU16(paramData() + 2 * word, uint16_t(v));
    }
    void setU16(size_t word, uint16_t v) {
        if (has(word)) wrU16(paramData() + 2 * word, v);
    }
    void setU32(size_t word, uint32_t v) {
        if (has(word, 2)) wrU32(paramData() + 2 * word, v);
    }

    // A fixed field by its entry; nothing when the record is too short.
    void set(const FieldInfo& f, int32_t v) {
        writeField(paramData(), params().size(), fieldOffset(f), f, v);
    }
    // By name; an unknown name throws std::invalid_argument.
    void setField(std::string_view name, int32_t v) { set(fieldNamed(name), v); }
};

// A record whose function F is known: its fields by names checked when the
// code is compiled. Base is Record (read only) or MutableRecord.
template <Fn F, class Base>
class Fields : public Base {
  public:
    static constexpr Fn kFunction = F;
    explicit Fields(const Base& r) : Base(r) {}

    int32_t get(FieldOf<F> f) const { return Base::get(f.info()); }
    bool holds(FieldOf<F> f) const { return Base::holds(f.info()); }
    void set(FieldOf<F> f, int32_t v) requires std::is_base_of_v<MutableRecord, Base> {
        Base::set(f.info(), v);
    }
};

template <Fn F>
using RecordOf = Fields<F, Record>;
template <Fn F>
using MutableRecordOf = Fields<F, MutableRecord>;

// A record pass: one handler per record function, each falling back to
// onDefault; each handler gets the record as a RecordOf its function, so the
// fields it names are checked when the pass is compiled. A pass overrides the
// records it looks at and nothing else.
// Passes that only read are RecordVisitors (read-only records); the pass that
// builds an output from copies of the records is a MutableRecordVisitor.
template <class R>
class BasicRecordVisitor {
  public:
    template <Fn F>
    using Rec = Fields<F, R>;

    virtual ~BasicRecordVisitor() = default;
#define QV_X(id, num, name, fields, tail, makes) \
    virtual int on##id(Rec<Fn::id>& r) {         \
        return onDefault(r);                     \
    }
    QV_WMF_RECORDS(QV_X)
#undef QV_X
    // Functions that are not in the list.
    virtual int onUnknown(R& r) {
        return onDefault(r);
    }
    virtual int onDefault(R& r) = 0;
};

using RecordVisitor = BasicRecordVisitor<Record>;
using MutableRecordVisitor = BasicRecordVisitor<MutableRecord>;

// Calls the visitor's handler for the record's function.
template <class R>
int visitRecord(BasicRecordVisitor<R>& v, const R& r) {
    switch (r.function()) {
#define QV_X(id, num, name, fields, tail, makes) \
    case num: {                                  \
        Fields<Fn::id, R> typed(r);              \
        return v.on##id(typed);                  \
    }
        QV_WMF_RECORDS(QV_X)
#undef QV_X
        default: {
            R plain(r);
            return v.onUnknown(plain);
        }
    }
}

// Builds records in memory: the size word is filled in by finish().
class RecordBuilder {
  public:
    explicit RecordBuilder(uint16_t function);
    RecordBuilder& i16(int16_t v);
    RecordBuilder& u16(uint16_t v);
    RecordBuilder& u32(uint32_t v);
    RecordBuilder& bytes(ByteSpan b);         // padded to whole words
    RecordBuilder& text(std::string_view s);  // 8-bit text padded to whole words
    Bytes finish() const;

  private:
    Bytes buf_;
};

}  // namespace qv::mf
