#include "engine/extent_pass.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

#include "engine/metafile/gdi.h"
#include "engine/metafile/record_tails.h"
#include "engine/metafile/records.h"
#include "engine/metafile/text_measure.h"

namespace qv {

using namespace mf;

namespace {

constexpr uint16_t kTaBaseline = 24;
constexpr uint16_t kTaBottom = 8;
constexpr uint16_t kTaCenter = 6;
constexpr uint16_t kTaRight = 2;

// Truncation toward zero, kept inside 32 bits (advance sums can exceed them).
int64_t truncClamped(double v) {
    if (!(v == v)) return 0;
    return int64_t(std::clamp(std::trunc(v), -2147483647.0, 2147483647.0));
}

int32_t clamp32(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, -2147483647, 2147483647));
}

class ExtentPass final : public RecordVisitor {
  public:
    ExtentPass(Engine& engine) : engine_(engine), s_(engine.state) {}

    HandleTable* table = nullptr;
    unsigned objects = 0;
    Dc throwAway;  // performs records for their objects only; never shown
    Dc reference;  // knows the current font, text alignment and window extent

    int onSaveDc(Rec<Fn::SaveDc>& r) override {
        ++s_.SaveDepth;
        return perform(r);
    }
    int onRestoreDc(Rec<Fn::RestoreDc>& r) override {
        --s_.SaveDepth;  // one level, whatever the record asks for
        if (s_.SaveDepth == s_.BlockDepth) s_.SkipNested = false;
        return perform(r);
    }
    int onSetWindowOrg(Rec<Fn::SetWindowOrg>& r) override {
        if (OutsideBlocks(s_)) {
            // The picture's own coordinate space: what follows is counted in it.
            SetPictureOrigin(s_, r.get("x"), r.get("y"));
        } else if (r.get("x") != 0 || r.get("y") != 0) {
            s_.SkipNested = true;
            s_.BlockDepth = s_.SaveDepth - 1;
        }
        s_.FirstOrg = false;
        return perform(r);
    }
    int onSetWindowExt(Rec<Fn::SetWindowExt>& r) override {
        if (s_.FirstExt) {
            // Read as unsigned 16-bit values.
            s_.FirstWindowExt = {uint16_t(r.get("x")), uint16_t(r.get("y"))};
            s_.HasWindowExt = true;
        }
        performOnBoth(r);
        s_.FirstExt = false;
        return 1;
    }
    int onSelectObject(Rec<Fn::SelectObject>& r) override { return performOnBoth(r); }
    int onSetTextAlign(Rec<Fn::SetTextAlign>& r) override { return performOnBoth(r); }
    int onCreatePenIndirect(Rec<Fn::CreatePenIndirect>& r) override {
        s_.LastPenColor = uint32_t(r.get("color"));
        return perform(r);
    }

    // Performed for their effect on objects and state; they draw nothing.
    int onRealizePalette(Rec<Fn::RealizePalette>& r) override { return perform(r); }
    int onCreatePalette(Rec<Fn::CreatePalette>& r) override { return perform(r); }
    int onSetBkMode(Rec<Fn::SetBkMode>& r) override { return perform(r); }
    int onSetMapMode(Rec<Fn::SetMapMode>& r) override { return perform(r); }
    int onSetRop2(Rec<Fn::SetRop2>& r) override { return perform(r); }
    int onSetPolyFillMode(Rec<Fn::SetPolyFillMode>& r) override { return perform(r); }
    int onSetStretchBltMode(Rec<Fn::SetStretchBltMode>& r) override { return perform(r); }
    int onSetTextCharExtra(Rec<Fn::SetTextCharExtra>& r) override { return perform(r); }
    int onSelectClipRegion(Rec<Fn::SelectClipRegion>& r) override { return perform(r); }
    int onDibCreatePatternBrush(Rec<Fn::DibCreatePatternBrush>& r) override { return perform(r); }
    int onDeleteObject(Rec<Fn::DeleteObject>& r) override { return perform(r); }
    int onSetBkColor(Rec<Fn::SetBkColor>& r) override { return perform(r); }
    int onSetTextColor(Rec<Fn::SetTextColor>& r) override { return perform(r); }
    int onSelectPalette(Rec<Fn::SelectPalette>& r) override { return perform(r); }
    int onCreateFontIndirect(Rec<Fn::CreateFontIndirect>& r) override { return perform(r); }
    int onCreateBrushIndirect(Rec<Fn::CreateBrushIndirect>& r) override { return perform(r); }
    int onExcludeClipRect(Rec<Fn::ExcludeClipRect>& r) override { return perform(r); }
    int onIntersectClipRect(Rec<Fn::IntersectClipRect>& r) override { return perform(r); }
    int onPatBlt(Rec<Fn::PatBlt>& r) override { return perform(r); }
    int onEscape(Rec<Fn::Escape>& r) override { return perform(r); }
    // Objects the pass does not look at still take their slot, so that the
    // slots of later objects stay those the picture means.
    int onCreateRegion(Rec<Fn::CreateRegion>& r) override { return perform(r); }
    int onCreatePatternBrush(Rec<Fn::CreatePatternBrush>& r) override { return perform(r); }

    int onLineTo(Rec<Fn::LineTo>& r) override { return point(r.get("x"), r.get("y")); }
    int onMoveTo(Rec<Fn::MoveTo>& r) override { return point(r.get("x"), r.get("y")); }
    int onSetPixel(Rec<Fn::SetPixel>& r) override { return point(r.get("x"), r.get("y")); }
    // The point count, then the points.
    int onPolygon(Rec<Fn::Polygon>& r) override { return points(r, 1, r.u16(0)); }
    int onPolyline(Rec<Fn::Polyline>& r) override { return points(r, 1, r.u16(0)); }
    int onPolyPolygon(Rec<Fn::PolyPolygon>& r) override {
        const PolyPolygonLayout p = decodePolyPolygon(r);
        if (!p.countsFit) return 1;
        return points(r, p.firstPointWord, p.points);
    }
    int onEllipse(Rec<Fn::Ellipse>& r) override { return corners(r); }
    int onRectangle(Rec<Fn::Rectangle>& r) override {
        if (r.get("left") == 0 && r.get("top") == 0) return background();
        return corners(r);
    }
    int onArc(Rec<Fn::Arc>& r) override { return arc(r); }
    int onExtTextOut(Rec<Fn::ExtTextOut>& r) override { return textBox(r); }
    int onDibStretchBlt(Rec<Fn::DibStretchBlt>& r) override { return destination(r); }
    int onStretchDib(Rec<Fn::StretchDib>& r) override { return destination(r); }

    // Records of pictures from drawing and office programs.
    int onTextOut(Rec<Fn::TextOut>& r) override;
    int onRoundRect(Rec<Fn::RoundRect>& r) override { return corners(r); }
    int onPie(Rec<Fn::Pie>& r) override { return arc(r); }
    int onChord(Rec<Fn::Chord>& r) override { return arc(r); }
    // Both forms: the fields are read past the short form's reserved word.
    int onDibBitBlt(Rec<Fn::DibBitBlt>& r) override { return destination(r); }
    int onOffsetWindowOrg(Rec<Fn::OffsetWindowOrg>& r) override {
        if (OutsideBlocks(s_)) {
            // The picture's space moves: what follows is counted where it shows.
            OffsetPictureOrigin(s_, r.get("x"), r.get("y"));
        } else if (r.get("x") != 0 || r.get("y") != 0) {
            // Inside a block, moving the origin away opens a block, as a
            // non-zero SETWINDOWORG does.
            s_.SkipNested = true;
            s_.BlockDepth = s_.SaveDepth - 1;
        }
        return perform(r);
    }

    int onSetDibToDev(Rec<Fn::SetDibToDev>& r) override { return destination(r); }
    int onFloodFill(Rec<Fn::FloodFill>& r) override { return point(r.get("x"), r.get("y")); }
    int onExtFloodFill(Rec<Fn::ExtFloodFill>& r) override { return point(r.get("x"), r.get("y")); }

    // Everything else is neither performed nor counted.
    int onDefault(Record&) override { return 1; }

  private:
    int perform(const Record& r) {
        PlayMetaFileRecord(throwAway, *table, r, objects);
        return 1;
    }
    int performOnBoth(const Record& r) {
        PlayMetaFileRecord(throwAway, *table, r, objects);
        PlayMetaFileRecord(reference, *table, r, objects);
        return 1;
    }
    int point(int32_t x, int32_t y) {
        AddPoint(s_, x, y);
        return 1;
    }
    // `count` points starting at parameter word `first`; nothing when they
    // do not all fit in the record.
    int points(const Record& r, size_t first, uint64_t count) {
        if (!r.has(first, 2 * count) || s_.SkipNested || count == 0) return 1;
        // The points' own bounds first, then one AddPoint per corner: the same
        // accumulator as a point at a time, in one tight loop.
        const uint8_t* p = r.paramData() + 2 * first;
        int32_t minX = rdI16(p), maxX = minX, minY = rdI16(p + 2), maxY = minY;
        for (size_t i = 1; i < count; ++i) {
            p += 4;
            const int32_t x = rdI16(p), y = rdI16(p + 2);
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
        AddPoint(s_, minX, minY);
        AddPoint(s_, maxX, maxY);
        return 1;
    }
    template <Fn F>
    int corners(const Rec<F>& r) {
        AddPoint(s_, r.get("right"), r.get("bottom"));
        AddPoint(s_, r.get("left"), r.get("top"));
        return 1;
    }
    // ARC, PIE, CHORD: the end and start points and the corners of the whole
    // bounding rectangle.
    template <Fn F>
    int arc(const Rec<F>& r) {
        AddPoint(s_, r.get("xEnd"), r.get("yEnd"));
        AddPoint(s_, r.get("xStart"), r.get("yStart"));
        return corners(r);
    }
    // The bitmap records, by their destination corner and size.
    template <Fn F>
    int destination(const Rec<F>& r) {
        int32_t x = r.get("xDest"), y = r.get("yDest");
        AddPoint(s_, x, y);
        AddPoint(s_, x + r.get("destWidth"), y + r.get("destHeight"));
        return 1;
    }
    int background() {
        int& palette = engine_.settings.oPalette;
        uint32_t c = s_.LastPenColor;
        bool light = (c & 0xFF) > 128 || ((c >> 8) & 0xFF) > 128;
        if (light && (palette == 0 || palette == 2 || palette == 4 || palette == 6)) ++palette;
        s_.BackgroundColor = s_.LastPenColor;
        s_.BackgroundFound = true;
        return 1;
    }
    int textBox(const Rec<Fn::ExtTextOut>& r);
    // The box of `text` drawn at (x0, y0) with the reference DC's font and
    // alignment; `advanceSum`, when given, is the width instead of the measure.
    void addTextBox(int32_t x0, int32_t y0, std::string_view text,
                    std::optional<int64_t> advanceSum);

    Engine& engine_;
    EngineState& s_;
};

int ExtentPass::textBox(const Rec<Fn::ExtTextOut>& r) {
    if (s_.SkipNested) return 1;
    const ExtTextOutLayout t = decodeExtTextOut(r);
    if (!t.textFits) return 1;
    // The advances count only when the record is exactly long enough to hold them.
    std::optional<int64_t> advanceSum;
    if (t.hasAdvances) advanceSum = t.advanceSum(r);
    addTextBox(r.get("x"), r.get("y"), t.text(r), advanceSum);
    return 1;
}

// TEXTOUT (length, text padded to words, y, x) is measured as an EXTTEXTOUT
// without options and advances.
int ExtentPass::onTextOut(Rec<Fn::TextOut>& r) {
    if (s_.SkipNested) return 1;
    const TextOutLayout t = decodeTextOut(r);
    if (!t.fits) return 1;
    addTextBox(t.x(r), t.y(r), t.text(r), std::nullopt);
    return 1;
}

void ExtentPass::addTextBox(int32_t x0, int32_t y0, std::string_view text,
                            std::optional<int64_t> advanceSum) {
    const LogFont font = reference.selected(ObjectKind::Font)->font();
    TextExtent ext = GetTextExtentPoint32W(font, text);
    double cx = ext.cx, cy = ext.cy;
    if (advanceSum) cx = double(*advanceSum);
    const double ascent = GetTextMetricsW(font).ascent;
    const uint16_t align = reference.textAlign();
    const int angle = font.orientation != 0 ? font.orientation : font.escapement;
    const double theta = angle / 1800.0 * 3.14159265;
    const double sn = std::sin(theta), cs = std::cos(theta);

    int64_t x = x0, y = y0;
    switch (align & 0x18) {
        case kTaBaseline:
            x -= truncClamped(sn * ascent);
            y -= truncClamped(cs * ascent);
            break;
        case kTaBottom:
            x -= truncClamped(sn * cy);
            y -= truncClamped(cs * cy);
            break;
        default:
            break;
    }
    switch (align & 6) {
        case kTaCenter:
            x += truncClamped(cs * cx * -0.5);
            y += truncClamped(sn * cx * 0.5);
            break;
        case kTaRight:
            x -= truncClamped(cs * cx);
            y += truncClamped(sn * cx);
            break;
        default:
            break;
    }
    const int64_t a = truncClamped(cy * sn), b = truncClamped(cy * cs);
    const int64_t c = truncClamped(cx * cs), d = truncClamped(cx * sn);
    AddPoint(s_, clamp32(x), clamp32(y));
    AddPoint(s_, clamp32(x + a), clamp32(y + b));
    AddPoint(s_, clamp32(x + c), clamp32(y - d));
    AddPoint(s_, clamp32(x + a + c), clamp32(y + b - d));
}

}  // namespace

ExtentResult ComputeExtents(Engine& engine, const Metafile& picture, bool intelliCadPalette) {
    EngineState& s = engine.state;
    engine.settings.oPalette = intelliCadPalette ? 8 : engine.screenBitsPerPixel > 8 ? 4 : 6;
    s.WorkRect = {32767, 32767, -32767, -32767};
    s.SaveDepth = s.BlockDepth = 0;
    s.SkipNested = false;
    s.FirstExt = s.FirstOrg = true;
    s.FirstWindowExt = {};
    s.HasWindowExt = false;
    s.BackgroundFound = false;
    ResetPictureOrigin(s);

    // The pass changes no record, so it walks the picture itself rather than copies.
    ExtentPass pass(engine);
    walkMetaFile(picture, [&](const Record& r, HandleTable& table) {
        pass.table = &table;
        pass.objects = unsigned(table.size());
        visitRecord(pass, r);
    });

    ExtentResult result;
    result.Extent = s.WorkRect;
    result.WindowExt = s.FirstWindowExt;
    result.HasWindowExt = s.HasWindowExt;
    result.WindowOrg = s.BaseOrg;
    return result;
}

Rect CropRect(const WmfSettings& settings, const Rect& extent, const Rect& frame) {
    if (!settings.Crop) return frame;
    Rect r = extent;
    if (settings.LeaveMargin) {
        // Kept within a range that cannot overflow; the result is clamped anyway.
        double hd = std::trunc((double(r.right) - r.left) * settings.Margin / 100.0);
        int64_t h = (hd == hd) ? int64_t(std::clamp(hd, -70000.0, 70000.0)) : 0;
        // The margin stops at 0 and 32760; drawing beyond them stays.
        r.left = int32_t(std::max<int64_t>(int64_t(r.left) - h, std::min<int64_t>(extent.left, 0)));
        r.top = int32_t(std::max<int64_t>(int64_t(r.top) - h, std::min<int64_t>(extent.top, 0)));
        r.right = int32_t(
            std::min<int64_t>(int64_t(r.right) + h, std::max<int64_t>(extent.right, 32760)));
        r.bottom = int32_t(
            std::min<int64_t>(int64_t(r.bottom) + h, std::max<int64_t>(extent.bottom, 32760)));
        // A margin never makes the output larger than a WMF can hold.
        auto fitMargin = [](int32_t& lo, int32_t& hi, int32_t drawLo, int32_t drawHi) {
            int64_t excess = int64_t(hi) - lo - kMaxOutputUnits;
            if (excess <= 0) return;
            const int64_t fromHigh = std::clamp<int64_t>(int64_t(hi) - drawHi, 0, excess);
            hi = int32_t(hi - fromHigh);
            excess -= fromHigh;
            lo = int32_t(lo + std::clamp<int64_t>(int64_t(drawLo) - lo, 0, excess));
        };
        fitMargin(r.left, r.right, extent.left, extent.right);
        fitMargin(r.top, r.bottom, extent.top, extent.bottom);
    }
    return r;
}

}  // namespace qv
