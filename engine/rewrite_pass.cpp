#include "engine/rewrite_pass.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "engine/dib_rotate.h"
#include "engine/mapping.h"
#include "engine/metafile/dib.h"
#include "engine/metafile/record_tails.h"
#include "engine/metafile/records.h"
#include "engine/metafilepict.h"

namespace qv {

using namespace mf;

namespace {

// The metric unit divisor of the widths, as the single-precision 25.4 it has always been.
constexpr double kMmPerInch = double(25.4f);

class RewritePass final : public MutableRecordVisitor {
  public:
    RewritePass(Engine& engine, Dc& out)
        : e_(engine),
          s_(engine.state),
          set_(engine.settings),
          out_(out),
          rotation_(engine.settings.Rotation) {}

    HandleTable* table = nullptr;
    unsigned objects = 0;
    size_t skip = 0;              // records at the start that are not played
    bool improvedBefore = false;  // the picture is an output of ours: its set-up is skipped

    int onSaveDc(Rec<Fn::SaveDc>& r) override {
        ++s_.SaveDepth;
        return play(r);
    }
    int onRestoreDc(Rec<Fn::RestoreDc>& r) override {
        --s_.SaveDepth;
        if (s_.SaveDepth == s_.BlockDepth) s_.SkipNested = false;
        return play(r);
    }
    // The output keeps its own mapping mode.
    int onSetMapMode(Rec<Fn::SetMapMode>&) override { return 1; }
    int onSetWindowOrg(Rec<Fn::SetWindowOrg>& r) override {
        if (OutsideBlocks(s_)) {
            // The picture's own coordinate space, which the drawing is mapped
            // out of: the output's origin moves only as far as the picture's
            // moved from its first one.
            SetPictureOrigin(s_, r.get("x"), r.get("y"));
            Point16 o = turnVector(rotation_, s_.OrgShift.x, s_.OrgShift.y);
            r.set("x", o.x);
            r.set("y", o.y);
        } else {
            if (r.get("x") != 0 || r.get("y") != 0) s_.SkipNested = true;
            if (set_.Crop && !s_.FirstOrg) applyWindowOrgRule(s_, rotation_, r);
        }
        play(r);
        s_.FirstOrg = false;
        return 1;
    }
    int onSetWindowExt(Rec<Fn::SetWindowExt>& r) override {
        applyWindowExtRule(s_, rotation_, set_.Crop != 0, r);
        play(r);
        s_.FirstExt = false;
        return 1;
    }
    // Kept only without crop, turned with the picture.
    int onSetViewportOrg(Rec<Fn::SetViewportOrg>& r) override {
        return set_.Crop ? 1 : turnOffset(r);
    }
    int onSetViewportExt(Rec<Fn::SetViewportExt>& r) override {
        if (set_.Crop) return 1;
        if (rotation_ == 90 || rotation_ == 270) {
            const int32_t y = r.get("y"), x = r.get("x");
            r.set("y", x);
            r.set("x", y);
        }
        return play(r);
    }

    int onSetBkColor(Rec<Fn::SetBkColor>& r) override { return rewriteColor(r); }
    int onSetTextColor(Rec<Fn::SetTextColor>& r) override { return rewriteColor(r); }
    int onSetPixel(Rec<Fn::SetPixel>& r) override {
        map(r, "x", "y");
        return rewriteColor(r);
    }
    int onCreatePenIndirect(Rec<Fn::CreatePenIndirect>& r) override;
    int onCreateBrushIndirect(Rec<Fn::CreateBrushIndirect>& r) override;
    int onCreateFontIndirect(Rec<Fn::CreateFontIndirect>& r) override {
        applyFontRule(rotation_, r);
        return play(r);
    }

    int onLineTo(Rec<Fn::LineTo>& r) override { return mapAndPlay(r); }
    int onMoveTo(Rec<Fn::MoveTo>& r) override { return mapAndPlay(r); }
    int onPolygon(Rec<Fn::Polygon>& r) override;
    int onPolyline(Rec<Fn::Polyline>& r) override;
    int onPolyPolygon(Rec<Fn::PolyPolygon>& r) override {
        const PolyPolygonLayout p = decodePolyPolygon(r);
        if (p.countsFit) mapPoints(r, p.firstPointWord, p.points);
        return play(r);
    }
    int onExcludeClipRect(Rec<Fn::ExcludeClipRect>& r) override { return corners(r); }
    int onIntersectClipRect(Rec<Fn::IntersectClipRect>& r) override { return corners(r); }
    int onEllipse(Rec<Fn::Ellipse>& r) override { return corners(r); }
    int onRectangle(Rec<Fn::Rectangle>& r) override {
        if (r.get("left") == 0 && r.get("top") == 0) return background(r);
        return corners(r);
    }
    int onArc(Rec<Fn::Arc>& r) override { return arc(r); }
    int onExtTextOut(Rec<Fn::ExtTextOut>& r) override {
        map(r, "x", "y");
        const ExtTextOutLayout t = decodeExtTextOut(r);
        if (t.hasRect) {
            // left, top, right, bottom
            mapWordPoint(s_.WorkRect, rotation_, r, t.rectWord, t.rectWord + 1);
            mapWordPoint(s_.WorkRect, rotation_, r, t.rectWord + 2, t.rectWord + 3);
        }
        return play(r);
    }
    int onPatBlt(Rec<Fn::PatBlt>& r) override;
    int onDibStretchBlt(Rec<Fn::DibStretchBlt>& r) override { return bitmap(r); }
    int onStretchDib(Rec<Fn::StretchDib>& r) override { return bitmap(r); }

    // Records of pictures from drawing and office programs.
    int onTextOut(Rec<Fn::TextOut>& r) override {
        const TextOutLayout t = decodeTextOut(r);
        if (t.hasLength) mapWordPoint(s_.WorkRect, rotation_, r, t.xWord, t.yWord);
        return play(r);
    }
    int onRoundRect(Rec<Fn::RoundRect>& r) override {
        map(r, "left", "top");
        map(r, "right", "bottom");
        // The corner ellipse turns with the picture.
        if (rotation_ == 90 || rotation_ == 270) {
            const int32_t h = r.get("height"), w = r.get("width");
            r.set("height", w);
            r.set("width", h);
        }
        return play(r);
    }
    int onPie(Rec<Fn::Pie>& r) override { return arc(r); }
    int onChord(Rec<Fn::Chord>& r) override { return arc(r); }
    int onDibBitBlt(Rec<Fn::DibBitBlt>& r) override { return bitmap(r); }
    int onOffsetWindowOrg(Rec<Fn::OffsetWindowOrg>& r) override {
        if (OutsideBlocks(s_)) OffsetPictureOrigin(s_, r.get("x"), r.get("y"));
        return turnOffset(r);
    }
    int onOffsetViewportOrg(Rec<Fn::OffsetViewportOrg>& r) override { return turnOffset(r); }
    int onOffsetClipRgn(Rec<Fn::OffsetClipRgn>& r) override { return turnOffset(r); }
    int onFloodFill(Rec<Fn::FloodFill>& r) override { return mapAndPlay(r); }
    int onExtFloodFill(Rec<Fn::ExtFloodFill>& r) override { return mapAndPlay(r); }
    int onSetDibToDev(Rec<Fn::SetDibToDev>& r) override { return bitmap(r); }
    int onCreateRegion(Rec<Fn::CreateRegion>& r) override;
    int onSelectClipRegion(Rec<Fn::SelectClipRegion>& r) override {
        return selectRegion(r, r.get("region"));
    }
    int onSelectObject(Rec<Fn::SelectObject>& r) override {
        return selectRegion(r, r.get("object"));
    }
    int onEscape(Rec<Fn::Escape>& r) override;

    int onDefault(MutableRecord& r) override { return play(r); }

  private:
    int play(const Record& r) {
        PlayMetaFileRecord(out_, *table, r, objects);
        return 1;
    }
    template <Fn F>
    void map(Rec<F>& r, std::type_identity_t<FieldOf<F>> x, std::type_identity_t<FieldOf<F>> y) {
        mapFields(s_.WorkRect, rotation_, r, x, y);
    }
    template <Fn F>
    int mapAndPlay(Rec<F>& r) {
        map(r, "x", "y");
        return play(r);
    }
    void mapPoints(MutableRecord& r, size_t first, uint64_t count) {
        if (!r.has(first, 2 * count)) return;
        mapPointArray(s_.WorkRect, rotation_, r.paramData() + 2 * first, count);
    }
    template <Fn F>
    int corners(Rec<F>& r) {
        map(r, "left", "top");
        map(r, "right", "bottom");
        return play(r);
    }
    // ARC, PIE, CHORD: end point, start point and the bounding rectangle.
    template <Fn F>
    int arc(Rec<F>& r) {
        map(r, "xEnd", "yEnd");
        map(r, "xStart", "yStart");
        map(r, "right", "bottom");
        map(r, "left", "top");
        return play(r);
    }
    // The COLORREF of SETBKCOLOR, SETTEXTCOLOR and SETPIXEL.
    template <Fn F>
    int rewriteColor(Rec<F>& r);
    int background(Rec<Fn::Rectangle>& r);
    template <Fn F>
    int bitmap(Rec<F>& r);
    // OFFSETWINDOWORG, OFFSETVIEWPORTORG, OFFSETCLIPRGN, SETVIEWPORTORG: the
    // offset turns with the picture.
    template <Fn F>
    int turnOffset(Rec<F>& r) {
        Point16 d = turnVector(rotation_, r.get("x"), r.get("y"));
        r.set("x", d.x);
        r.set("y", d.y);
        return play(r);
    }
    // A selection of a region that could not be mapped is left out.
    int selectRegion(const Record& r, size_t slot);

    // Points of a POLYGON or POLYLINE as they stand in the source.
    static bool samePoint(ByteSpan a, size_t i, ByteSpan b, size_t j) {
        return std::memcmp(a.data() + 2 + 4 * i, b.data() + 2 + 4 * j, 4) == 0;
    }
    // The colour as matched and written: the flags byte cleared, so that a
    // palette entry is matched by its RGB.
    static uint32_t rgbOf(int32_t colorref) { return uint32_t(colorref) & 0x00FFFFFF; }

    Engine& e_;
    EngineState& s_;
    const WmfSettings& set_;
    Dc& out_;
    const int rotation_;
    // Regions whose CREATEREGION could not be mapped: they keep their slot,
    // but are never selected as the clip.
    std::vector<std::weak_ptr<GdiObject>> unmappedRegions_;
};

template <Fn F>
int RewritePass::rewriteColor(Rec<F>& r) {
    if (s_.SkipNested || !r.holds("color")) return play(r);
    const int32_t original = r.get("color");
    uint32_t color = rgbOf(original);
    if (set_.Lineoptions == 3) {
        int i = MatchAci(e_, color);
        if (i > 0) color = set_.Colors[size_t(i)].LineColor;
    }
    color = set_.MakeBlack ? 0 : WhiteToBlack(e_, color);
    if (color != uint32_t(original)) ++s_.Stats.ColorsRewritten;
    r.set("color", int32_t(color));
    return play(r);
}

int RewritePass::onCreatePenIndirect(Rec<Fn::CreatePenIndirect>& r) {
    if (s_.SkipNested || !r.holds("color")) return play(r);
    const int32_t original = r.get("color");
    uint32_t color = rgbOf(original);
    const int32_t widthBefore = r.get("width"), widthYBefore = r.get("widthY");
    auto widthFor = [&](double w) {
        if (set_.IsMetric) w /= kMmPerInch;
        double units = std::trunc(w * s_.OutputScale + 0.5);
        if (!(units >= 0)) units = 0;
        return int32_t(std::min(units, 32767.0));  // the pen's width point holds 16 bits
    };
    bool setWidth = false;
    int32_t width = 0;
    if (set_.Lineoptions == 2) {
        width = widthFor(set_.FixedWidth);
        setWidth = true;
    } else if (set_.Lineoptions == 3) {
        int i = MatchAci(e_, color);
        if (i > 0) {
            width = widthFor(set_.Colors[size_t(i)].Width);
            color = set_.Colors[size_t(i)].LineColor;
            setWidth = true;
        }
    }
    if (setWidth) {
        // The width point: x = width, y = 0.
        r.set("width", width);
        r.set("widthY", 0);
    }
    color = set_.MakeBlack ? 0 : WhiteToBlack(e_, color);
    if (color != uint32_t(original) || r.get("width") != widthBefore ||
        r.get("widthY") != widthYBefore)
        ++s_.Stats.PensRewritten;
    r.set("color", int32_t(color));
    return play(r);
}

int RewritePass::onCreateBrushIndirect(Rec<Fn::CreateBrushIndirect>& r) {
    if (s_.SkipNested || !r.holds("color")) return play(r);
    const int32_t original = r.get("color");
    uint32_t color = rgbOf(original);
    switch (set_.Filledoptions) {
        case 0:
            color = WhiteToBlack(e_, color);
            break;
        case 2:
            color = 0;
            break;
        case 3: {
            int i = MatchAci(e_, color);
            if (i > 0) color = set_.Colors[size_t(i)].FillColor;
            color = WhiteToBlack(e_, color);
            break;
        }
        default:
            break;  // brushes left as they are, but for the flags byte
    }
    if (color != uint32_t(original)) ++s_.Stats.FillsRewritten;
    r.set("color", int32_t(color));
    return play(r);
}

int RewritePass::background(Rec<Fn::Rectangle>& r) {
    if (set_.RemoveBackground) {
        ++s_.Stats.BackgroundsRemoved;
        return 1;
    }
    ++s_.Stats.BackgroundsKept;
    // Stretched over the whole output, unmapped, with its own pen and brush.
    r.set("bottom", int16_t(s_.OutputSize.cy));
    r.set("right", int16_t(s_.OutputSize.cx));
    r.set("top", 0);
    r.set("left", 0);
    // A picture improved before has its background's own pen and brush
    // around it already.
    if (improvedBefore) return play(r);
    GdiObjectPtr pen = CreatePen(0, 0, s_.BackgroundColor);
    GdiObjectPtr brush = CreateSolidBrush(s_.BackgroundColor);
    GdiObjectPtr oldPen = out_.selectObject(pen);
    GdiObjectPtr oldBrush = out_.selectObject(brush);
    play(r);
    out_.selectObject(oldPen);
    out_.selectObject(oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
    return 1;
}

int RewritePass::onPolygon(Rec<Fn::Polygon>& r) {
    const size_t n = r.u16(0);
    ByteSpan src = r.params();
    if (s_.HasSavedPolygon && s_.PolygonPending) {
        ByteSpan saved(s_.SavedPolygon);
        const size_t m = getU16(saved, 0);
        bool retrace = n == m + 1 && r.has(1, 2 * n) && saved.size() >= 2 + 4 * m;
        for (size_t i = 0; retrace && i < m; ++i) retrace = samePoint(src, i, saved, i);
        if (retrace && samePoint(src, n - 1, src, 0)) {
            s_.HasSavedPolygon = false;
            s_.SavedPolygon.clear();
            ++s_.Stats.OutlinesRemoved;
            return 1;
        }
    }
    s_.HasSavedPolygon = false;
    s_.SavedPolygon.clear();
    if (set_.RemoveLines && (set_.Filledoptions || set_.MakeBlack || set_.Lineoptions) &&
        r.has(1, 2 * n)) {
        s_.SavedPolygon.assign(src.begin(), src.begin() + ptrdiff_t(2 + 4 * n));
        s_.HasSavedPolygon = true;
        s_.PolygonPending = true;
    }
    mapPoints(r, 1, n);
    return play(r);
}

int RewritePass::onPolyline(Rec<Fn::Polyline>& r) {
    const size_t n = r.u16(0);
    ByteSpan src = r.params();
    bool leaveOut = false;
    if (s_.PolygonPending && s_.HasSavedPolygon && n >= 1 && r.has(1, 2 * n)) {
        ByteSpan saved(s_.SavedPolygon);
        if (getU16(saved, 0) >= 1 && samePoint(src, n - 1, src, 0) &&
            (samePoint(src, 0, saved, 0) || (n >= 2 && samePoint(src, 1, saved, 0))))
            leaveOut = true;
    }
    s_.PolygonPending = false;
    if (leaveOut) {
        ++s_.Stats.OutlinesRemoved;
        return 1;
    }
    mapPoints(r, 1, n);
    return play(r);
}

int RewritePass::onPatBlt(Rec<Fn::PatBlt>& r) {
    int32_t h = r.get("height"), w = r.get("width");
    Point16 c = mapCentre(s_.WorkRect, rotation_, r.get("x"), r.get("y"), w, h);
    if (rotation_ == 90 || rotation_ == 270) std::swap(w, h);
    Point16 p = placeFromCentre(c, w, h);
    r.set("height", int16_t(h));
    r.set("width", int16_t(w));
    r.set("y", p.y);
    r.set("x", p.x);
    return play(r);
}

// The bitmap records by their destination corner and size, and the part of
// the bitmap they take. DIBBITBLT and SETDIBTODEV have one size, that of both
// their source and their destination.
template <Fn F>
int RewritePass::bitmap(Rec<F>& r) {
    constexpr bool stretchDib = F == Fn::StretchDib;
    constexpr bool setDibToDev = F == Fn::SetDibToDev;
    constexpr bool sourceSize = F == Fn::DibStretchBlt || stretchDib;
    const bool noBitmap = r.shortBitmapForm();
    uint16_t usage = 0;  // DIBSTRETCHBLT and DIBBITBLT have none: DIB_RGB_COLORS
    if constexpr (stretchDib || setDibToDev) usage = uint16_t(r.get("usage"));
    const bool quarter = rotation_ == 90 || rotation_ == 270;
    int32_t dh = r.get("destHeight"), dw = r.get("destWidth");
    Point16 c = mapCentre(s_.WorkRect, rotation_, r.get("xDest"), r.get("yDest"), dw, dh);
    SourceRect from{r.get("xSrc"), r.get("ySrc"), dw, dh};
    if constexpr (sourceSize) {
        from.width = r.get("srcWidth");
        from.height = r.get("srcHeight");
    }

    bool turned = false;
    Bytes rebuilt;
    if (noBitmap) {
        // The source is the picture itself: its rectangle moves and turns
        // as the destination does.
        Point16 sc = mapCentre(s_.WorkRect, rotation_, from.x, from.y, from.width, from.height);
        if (quarter) std::swap(from.width, from.height);
        Point16 sp = placeFromCentre(sc, from.width, from.height);
        from.x = sp.x;
        from.y = sp.y;
        turned = true;
    } else if (rotation_ == 90 || rotation_ == 180 || rotation_ == 270) {
        const size_t fixedBytes = r.info()->fixedBytes;
        ByteSpan dib = r.params().subspan(fixedBytes);
        const std::optional<DibInfo> d = parseDib(dib, nullptr, usage);
        // SETDIBTODEV turns only when it carries the whole bitmap.
        bool whole = true;
        if constexpr (setDibToDev)
            whole = d && r.get("startScan") == 0 &&
                    int64_t(r.get("scanCount")) == std::abs(int64_t(d->height));
        if (d && whole) {
            if (auto t = RotateDib(dib, usage, rotation_)) {
                rebuilt.assign(r.data(), r.data() + 6 + fixedBytes);
                rebuilt.insert(rebuilt.end(), t->begin(), t->end());
                if (rebuilt.size() & 1) rebuilt.push_back(0);
                wrU32(rebuilt.data(), uint32_t(rebuilt.size() / 2));
                // A bitmap our own reader would refuse is placed unturned.
                if (recordFault(Record(rebuilt.data(), rebuilt.size())).empty()) {
                    turned = true;
                    const bool fromBottom = (stretchDib || setDibToDev) && !d->topDown();
                    from = turnSourceRect(from, d->width, int32_t(std::abs(int64_t(d->height))),
                                          rotation_, fromBottom);
                } else {
                    rebuilt.clear();
                }
            }
        }
        if (turned)
            ++s_.Stats.BitmapsTurned;
        else
            ++s_.Stats.BitmapsNotTurned;
    }
    Rec<F> out = rebuilt.empty() ? r : Rec<F>(MutableRecord(rebuilt.data(), rebuilt.size()));
    if (turned) {
        if (quarter) std::swap(dw, dh);
        out.set("ySrc", int16_t(from.y));
        out.set("xSrc", int16_t(from.x));
        if constexpr (sourceSize) {
            out.set("srcHeight", int16_t(from.height));
            out.set("srcWidth", int16_t(from.width));
        }
    }
    Point16 p = placeFromCentre(c, dw, dh);
    out.set("destHeight", int16_t(dh));
    out.set("destWidth", int16_t(dw));
    out.set("yDest", p.y);
    out.set("xDest", p.x);
    return play(out);
}

int RewritePass::onCreateRegion(Rec<Fn::CreateRegion>& r) {
    std::optional<Bytes> mapped = mapRegion(s_.WorkRect, rotation_, r.params());
    if (!mapped) {
        // Played as it is, so that the slots of later objects stay those the
        // picture means; the slot it lands in is the lowest empty one.
        const size_t slot = table->nextSlot();
        play(r);
        if (const GdiObjectPtr& obj = table->get(slot)) unmappedRegions_.push_back(obj);
        return 1;
    }
    Bytes rec(6);
    rec.insert(rec.end(), mapped->begin(), mapped->end());
    if (rec.size() & 1) rec.push_back(0);
    wrU32(rec.data(), uint32_t(rec.size() / 2));
    wrU16(rec.data() + 4, r.function());
    return play(Record(rec.data(), rec.size()));
}

int RewritePass::selectRegion(const Record& r, size_t slot) {
    const GdiObjectPtr& obj = table->get(slot);
    if (obj && obj->kind == ObjectKind::Region) {
        for (const auto& w : unmappedRegions_) {
            if (w.lock() == obj) {
                ++s_.Stats.ClipsLeftOut;
                return 1;
            }
        }
    }
    return play(r);
}

int RewritePass::onEscape(Rec<Fn::Escape>& r) {
    // MFCOMMENT escapes that carry an enhanced-metafile copy of the picture
    // ("WMFC" comments) would show the picture unturned and uncropped to the
    // programs that prefer that copy: they are left out. Other escapes stay.
    constexpr uint16_t kMfComment = 0x000F;
    static constexpr uint8_t kEmbeddedCopyId[4] = {'W', 'M', 'F', 'C'};
    if (r.u16(0) == kMfComment && r.u16(1) >= 4 && r.has(2, 2) &&
        std::memcmp(r.paramData() + 4, kEmbeddedCopyId, 4) == 0) {
        ++s_.Stats.EmbeddedCopiesDropped;
        return 1;
    }
    return play(r);
}

int rewriteProc(Dc&, HandleTable& table, MutableRecord& r, unsigned count, void* context) {
    auto* pass = static_cast<RewritePass*>(context);
    if (pass->skip > 0) {
        --pass->skip;  // set-up records the output has already
        return 1;
    }
    pass->table = &table;
    pass->objects = count;
    return visitRecord(*pass, r);
}

bool isRecord(const Bytes& r, Fn fn, std::initializer_list<int16_t> words) {
    if (r.size() != 6 + 2 * words.size() || rdU16(&r[4]) != uint16_t(fn)) return false;
    size_t at = 6;
    for (int16_t w : words) {
        if (rdI16(&r[at]) != w) return false;
        at += 2;
    }
    return true;
}

}  // namespace

int MatchAci(Engine& engine, uint32_t c) {
    WmfSettings& s = engine.settings;
    if (s.ForcedPalette >= 0) s.oPalette = s.ForcedPalette;
    for (int i = 0; i < 256; ++i)
        if (engine.colors->AciToRgb(i) == c) return i == 0 ? 7 : i;
    return -1;
}

uint32_t WhiteToBlack(const Engine& engine, uint32_t c) {
    const WmfSettings& s = engine.settings;
    // Only where a background was there to be removed: a picture without one
    // keeps its white.
    const bool removed = s.RemoveBackground && engine.state.BackgroundFound;
    return (s.WhiteBlack && removed && c == 0xFFFFFF) ? 0 : c;
}

size_t OwnSetupRecords(const Metafile& picture) {
    std::vector<Bytes> first;
    RecordCursor cursor(picture.bits());
    for (RecordStep st = cursor.next(); st.kind == RecordStep::Ok && first.size() < 5;
         st = cursor.next())
        first.emplace_back(st.record.data(), st.record.data() + st.record.byteSize());
    if (first.size() < 5) return 0;
    // SETMAPMODE MM_ANISOTROPIC, SETWINDOWORG (0, 0), SETWINDOWEXT (x, y)...
    if (!isRecord(first[0], Fn::SetMapMode, {int16_t(MM_ANISOTROPIC)}) ||
        !isRecord(first[1], Fn::SetWindowOrg, {0, 0}) || first[2].size() != 10 ||
        rdU16(&first[2][4]) != uint16_t(Fn::SetWindowExt))
        return 0;
    const int16_t y = rdI16(&first[2][6]), x = rdI16(&first[2][8]);
    // ...followed by the same window again, as the picture it was made from set it.
    auto sameOrg = [](const Bytes& r) { return isRecord(r, Fn::SetWindowOrg, {0, 0}); };
    auto sameExt = [&](const Bytes& r) { return isRecord(r, Fn::SetWindowExt, {y, x}); };
    if ((sameOrg(first[3]) && sameExt(first[4])) || (sameExt(first[3]) && sameOrg(first[4])))
        return 3;
    return 0;
}

void runRewritePass(Engine& engine, Dc& output, const Metafile& picture) {
    RewritePass pass(engine, output);
    pass.skip = OwnSetupRecords(picture);
    pass.improvedBefore = pass.skip > 0;
    EnumMetaFile(output, picture, rewriteProc, &pass);
}

}  // namespace qv
