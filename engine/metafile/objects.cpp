#include <algorithm>
#include <array>
#include <functional>

#include "engine/metafile/gdi.h"

namespace qv::mf {

namespace {

constexpr uint16_t kPsSolid = 0;
constexpr uint16_t kPsDash = 1;
constexpr uint16_t kPsDashDotDot = 4;
constexpr uint16_t kPsNull = 5;
constexpr uint16_t kPsStyleMask = 0x000F;  // end-cap and join bits are not kept
constexpr uint16_t kBsSolid = 0;
constexpr uint16_t kBsNull = 1;

GdiObjectPtr makeObject(ObjectKind kind, Fn function, Bytes params, bool stock = false) {
    auto obj = std::make_shared<GdiObject>();
    obj->kind = kind;
    obj->stock = stock;
    obj->createFunction = uint16_t(function);
    obj->createParams = std::move(params);
    return obj;
}

Bytes penParams(uint16_t style, int16_t width, uint32_t color) {
    Bytes p(10);
    wrU16(&p[0], style);
    wrU16(&p[2], uint16_t(width));
    wrU16(&p[4], 0);
    wrU32(&p[6], color);
    return p;
}

Bytes brushParams(uint16_t style, uint32_t color, uint16_t hatch) {
    Bytes p(8);
    wrU16(&p[0], style);
    wrU32(&p[2], color);
    wrU16(&p[6], hatch);
    return p;
}

Bytes prefix(const Record& r, size_t bytes) {
    ByteSpan p = r.params();
    return Bytes(p.begin(), p.begin() + ptrdiff_t(std::min(bytes, p.size())));
}

}  // namespace

uint32_t GdiObject::color() const {
    auto colorOf = [&](const FieldInfo& f) {
        return uint32_t(readField(createParams, f.offset, f));
    };
    if (createFunction == uint16_t(Fn::CreatePenIndirect))
        return colorOf(FieldOf<Fn::CreatePenIndirect>("color").info());
    if (createFunction == uint16_t(Fn::CreateBrushIndirect))
        return colorOf(FieldOf<Fn::CreateBrushIndirect>("color").info());
    return 0;
}

const GdiObjectPtr& GetStockObject(StockObject which) {
    static const std::array<GdiObjectPtr, 5> stock = [] {
        LogFont system;
        system.height = 16;
        system.weight = 700;
        system.faceName = "System";
        const Bytes systemFont = system.toParams();
        return std::array<GdiObjectPtr, 5>{
            makeObject(ObjectKind::Pen, Fn::CreatePenIndirect, penParams(0, 0, 0), true),
            makeObject(ObjectKind::Pen, Fn::CreatePenIndirect, penParams(kPsNull, 1, 0), true),
            makeObject(ObjectKind::Brush, Fn::CreateBrushIndirect,
                       brushParams(kBsSolid, 0xFFFFFF, 0), true),
            makeObject(ObjectKind::Brush, Fn::CreateBrushIndirect, brushParams(kBsNull, 0, 0),
                       true),
            makeObject(ObjectKind::Font, Fn::CreateFontIndirect, systemFont, true),
        };
    }();
    return stock[size_t(which)];
}

GdiObjectPtr CreatePen(uint16_t style, int16_t width, uint32_t color) {
    style &= kPsStyleMask;
    if (style == kPsNull) return GetStockObject(StockObject::NullPen);
    // Dashes and dots are drawn only by thin pens: a wider one is solid.
    if (style >= kPsDash && style <= kPsDashDotDot && (width > 1 || width < -1)) style = kPsSolid;
    return makeObject(ObjectKind::Pen, Fn::CreatePenIndirect, penParams(style, width, color));
}

GdiObjectPtr CreateSolidBrush(uint32_t color) {
    return makeObject(ObjectKind::Brush, Fn::CreateBrushIndirect, brushParams(kBsSolid, color, 0));
}

GdiObjectPtr createObjectFromRecord(const Record& r) {
    switch (Fn(r.function())) {
        case Fn::CreatePenIndirect: {
            const RecordOf<Fn::CreatePenIndirect> pen(r);
            return CreatePen(uint16_t(pen.get("style")), int16_t(pen.get("width")),
                             uint32_t(pen.get("color")));
        }
        case Fn::CreateBrushIndirect: {
            const RecordOf<Fn::CreateBrushIndirect> brush(r);
            uint16_t style = uint16_t(brush.get("style"));
            if (style == kBsNull) return GetStockObject(StockObject::NullBrush);
            uint16_t hatch = style == kBsSolid ? 0 : uint16_t(brush.get("hatch"));
            return makeObject(ObjectKind::Brush, Fn::CreateBrushIndirect,
                              brushParams(style, uint32_t(brush.get("color")), hatch));
        }
        case Fn::CreateFontIndirect:
            return makeObject(ObjectKind::Font, Fn::CreateFontIndirect,
                              decodeLogFont(r).toParams());
        case Fn::CreatePalette:
            return makeObject(ObjectKind::Palette, Fn::CreatePalette,
                              prefix(r, 4 + 4 * size_t(r.u16(1))));
        case Fn::CreateRegion:
            return makeObject(ObjectKind::Region, Fn::CreateRegion, prefix(r, r.byteSize()));
        case Fn::DibCreatePatternBrush:
            return makeObject(ObjectKind::Brush, Fn::DibCreatePatternBrush,
                              prefix(r, r.byteSize()));
        case Fn::CreatePatternBrush:
            return makeObject(ObjectKind::Brush, Fn::CreatePatternBrush, prefix(r, r.byteSize()));
        default:
            return nullptr;
    }
}

bool DeleteObject(const GdiObjectPtr& obj) {
    if (!obj) return false;
    if (obj->stock) return true;
    if (obj->selectedIn > 0) return false;
    const SmallList<RecordingDc*> holders = std::move(obj->recordedIn);
    obj->recordedIn.clear();
    holders.forEach([&](RecordingDc* dc) { dc->forget(*obj); });
    return true;
}

HandleTable::HandleTable(size_t slots) : slots_(slots), free_(slots) {
    // Ascending order is already a min-heap.
    for (size_t i = 0; i < slots; ++i) free_[i] = i;
}

size_t HandleTable::add(GdiObjectPtr obj) {
    if (!obj) return kMaxSlots;  // nothing to keep: no slot is taken
    if (!free_.empty()) {
        std::pop_heap(free_.begin(), free_.end(), std::greater<>());
        size_t slot = free_.back();
        free_.pop_back();
        slots_[slot] = std::move(obj);
        return slot;
    }
    // A header that counts too few objects: keep the object rather than lose it.
    if (slots_.size() >= kMaxSlots) return kMaxSlots;
    slots_.push_back(std::move(obj));
    return slots_.size() - 1;
}

void HandleTable::clear(size_t slot) {
    if (slot >= slots_.size() || !slots_[slot]) return;
    slots_[slot].reset();
    free_.push_back(slot);
    std::push_heap(free_.begin(), free_.end(), std::greater<>());
}

}  // namespace qv::mf
