#include "render/player.h"

#include <algorithm>
#include <cmath>

#include "engine/metafile/metafile.h"
#include "engine/metafile/record_tails.h"
#include "render/bitmap.h"
#include "render/text.h"

namespace qv::render {

using mf::Fn;
using mf::RecordOf;

Player::Player(cairo_t* cr, const PictureFrame& frame, double width, double height,
               const PlayOptions& options)
    : cr_(cr), frame_(frame), width_(width), height_(height), options_(options) {
    // The window and the viewport start as the frame; the output transform
    // puts the frame onto (0, 0)-(width, height).
    Mapping& m = dc_.map;
    m.mapMode = gdi::MM_ANISOTROPIC;
    m.winOrgX = m.vpOrgX = frame.left;
    m.winOrgY = m.vpOrgY = frame.top;
    m.winExtX = m.vpExtX = frame.right - frame.left;
    m.winExtY = m.vpExtY = frame.bottom - frame.top;
    m.pixelsPerInch = frame.unitsPerInch;
    m.outScaleX = width / (frame.right - frame.left);
    m.outScaleY = height / (frame.bottom - frame.top);
    m.outOrgX = -frame.left * m.outScaleX;
    m.outOrgY = -frame.top * m.outScaleY;
    dc_.font.logFont.faceName = "System";
    dc_.font.logFont.weight = 700;
}

void Player::run(mf::ByteSpan wmf) {
    cairo_set_antialias(cr_, options_.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    const mf::MetaHeader header = mf::MetaHeader::read(wmf);
    slots_.reserve(std::min<size_t>(header.numObjects, 4096));
    mf::RecordCursor cursor(wmf);
    for (mf::RecordStep s = cursor.next();; s = cursor.next()) {
        if (s.kind == mf::RecordStep::End) return;
        if (s.kind != mf::RecordStep::Ok) {
            stats_.truncated = true;
            return;
        }
        ++stats_.records;
        if (!s.record.info()) {
            ++stats_.unknown;
            continue;
        }
        if (!mf::recordFault(s.record).empty()) {
            ++stats_.damaged;
            continue;
        }
        play(s.record);
    }
}

void Player::play(const mf::Record& r) {
    if (playObjectRecord(r) || playStateRecord(r) || playClipRecord(r)) return;
    useClip();
    if (!playDrawingRecord(r)) ++stats_.unsupported;
}

// --- Objects ----------------------------------------------------------------

void Player::addObject(PlayObject obj) {
    size_t slot;
    if (!free_.empty()) {
        slot = free_.top();
        free_.pop();
    } else {
        if (slots_.size() >= 0x10000) return;  // a 16-bit slot number could never name it
        slot = slots_.size();
        slots_.emplace_back();
    }
    slots_[slot] = std::move(obj);
}

const PlayObject* Player::object(size_t slot) const {
    if (slot >= slots_.size() || std::holds_alternative<std::monostate>(slots_[slot]))
        return nullptr;
    return &slots_[slot];
}

void Player::selectObject(size_t slot) {
    const PlayObject* obj = object(slot);
    if (!obj) return;
    if (auto* pen = std::get_if<Pen>(obj)) {
        dc_.pen = *pen;
    } else if (auto* brush = std::get_if<Brush>(obj)) {
        dc_.brush = *brush;
    } else if (auto* font = std::get_if<Font>(obj)) {
        dc_.font = *font;
    } else if (auto* palette = std::get_if<std::shared_ptr<Palette>>(obj)) {
        dc_.palette = *palette;
    } else if (auto* region = std::get_if<LogicalRegion>(obj)) {
        // Selecting a region sets the clip to a copy of it.
        dc_.clip = toDevice(*region);
        clipDirty_ = true;
    }
}

void Player::deleteObject(size_t slot) {
    if (!object(slot)) return;
    slots_[slot] = std::monostate{};
    free_.push(slot);
}

bool Player::playObjectRecord(const mf::Record& r) {
    switch (Fn(r.function())) {
        case Fn::CreatePenIndirect:
            addObject(penFromRecord(r));
            return true;
        case Fn::CreateBrushIndirect:
        case Fn::DibCreatePatternBrush:
        case Fn::CreatePatternBrush:
            addObject(brushFromRecord(r, dc_.palette.get()));
            return true;
        case Fn::CreateFontIndirect:
            addObject(Font{mf::decodeLogFont(r)});
            return true;
        case Fn::CreatePalette:
            addObject(paletteFromRecord(r));
            return true;
        case Fn::CreateRegion: {
            LogicalRegion region;
            if (!regionFromRecord(r, region)) ++stats_.damaged;
            addObject(std::move(region));  // the slot is taken either way
            return true;
        }
        case Fn::SelectObject:
            selectObject(RecordOf<Fn::SelectObject>(r).get("object"));
            return true;
        case Fn::SelectPalette: {
            const PlayObject* obj = object(RecordOf<Fn::SelectPalette>(r).get("palette"));
            if (obj)
                if (auto* palette = std::get_if<std::shared_ptr<Palette>>(obj))
                    dc_.palette = *palette;
            return true;
        }
        case Fn::DeleteObject:
            deleteObject(RecordOf<Fn::DeleteObject>(r).get("object"));
            return true;
        case Fn::SetPalEntries:
        case Fn::AnimatePalette: {
            // start, count, entries: into the selected palette
            if (!dc_.palette) return true;
            auto palette = std::const_pointer_cast<Palette>(dc_.palette);
            const size_t start = r.u16(0), count = r.u16(1);
            for (size_t i = 0; i < count && r.has(2 + 2 * i, 2); ++i)
                if (start + i < palette->entries.size())
                    palette->entries[start + i] = r.u32(2 + 2 * i);
            return true;
        }
        case Fn::ResizePalette: {
            if (!dc_.palette) return true;
            auto palette = std::const_pointer_cast<Palette>(dc_.palette);
            palette->entries.resize(RecordOf<Fn::ResizePalette>(r).get("entries"), 0);
            return true;
        }
        case Fn::RealizePalette:
            return true;
        default:
            return false;
    }
}

// --- State ------------------------------------------------------------------

bool Player::playStateRecord(const mf::Record& r) {
    Mapping& m = dc_.map;
    switch (Fn(r.function())) {
        case Fn::SetBkMode:
            dc_.bkMode = uint16_t(RecordOf<Fn::SetBkMode>(r).get("mode"));
            return true;
        case Fn::SetBkColor:
            dc_.bkColor = uint32_t(RecordOf<Fn::SetBkColor>(r).get("color"));
            return true;
        case Fn::SetTextColor:
            dc_.textColor = uint32_t(RecordOf<Fn::SetTextColor>(r).get("color"));
            return true;
        case Fn::SetMapMode:
            m.setMapMode(uint16_t(RecordOf<Fn::SetMapMode>(r).get("mode")));
            return true;
        case Fn::SetRop2:
            dc_.rop2 = uint16_t(RecordOf<Fn::SetRop2>(r).get("rop2"));
            return true;
        case Fn::SetPolyFillMode:
            dc_.polyFillMode = uint16_t(RecordOf<Fn::SetPolyFillMode>(r).get("mode"));
            return true;
        case Fn::SetStretchBltMode:
            dc_.stretchMode = uint16_t(RecordOf<Fn::SetStretchBltMode>(r).get("mode"));
            return true;
        case Fn::SetTextCharExtra:
            dc_.charExtra = int16_t(RecordOf<Fn::SetTextCharExtra>(r).get("extra"));
            return true;
        case Fn::SetTextJustification: {
            const RecordOf<Fn::SetTextJustification> rec(r);
            dc_.breakCount = int16_t(rec.get("breakCount"));
            dc_.breakExtra = int16_t(rec.get("breakExtra"));
            return true;
        }
        case Fn::SetTextAlign:
            dc_.textAlign = uint16_t(RecordOf<Fn::SetTextAlign>(r).get("align"));
            return true;
        case Fn::SetRelAbs:
        case Fn::SetMapperFlags:
        case Fn::SetLayout:
        case Fn::Escape:
            return true;
        case Fn::SetWindowOrg: {
            const RecordOf<Fn::SetWindowOrg> rec(r);
            m.winOrgX = rec.get("x");
            m.winOrgY = rec.get("y");
            return true;
        }
        case Fn::SetWindowExt: {
            const RecordOf<Fn::SetWindowExt> rec(r);
            m.setWindowExt(rec.get("x"), rec.get("y"));
            return true;
        }
        case Fn::SetViewportOrg: {
            const RecordOf<Fn::SetViewportOrg> rec(r);
            m.vpOrgX = rec.get("x");
            m.vpOrgY = rec.get("y");
            return true;
        }
        case Fn::SetViewportExt: {
            const RecordOf<Fn::SetViewportExt> rec(r);
            m.setViewportExt(rec.get("x"), rec.get("y"));
            return true;
        }
        case Fn::OffsetWindowOrg: {
            const RecordOf<Fn::OffsetWindowOrg> rec(r);
            m.winOrgX += rec.get("x");
            m.winOrgY += rec.get("y");
            return true;
        }
        case Fn::OffsetViewportOrg: {
            const RecordOf<Fn::OffsetViewportOrg> rec(r);
            m.vpOrgX += rec.get("x");
            m.vpOrgY += rec.get("y");
            return true;
        }
        case Fn::ScaleWindowExt: {
            const RecordOf<Fn::ScaleWindowExt> rec(r);
            if (rec.get("xDenom") != 0 && rec.get("yDenom") != 0)
                m.setWindowExt(std::trunc(m.winExtX * rec.get("xNum") / rec.get("xDenom")),
                               std::trunc(m.winExtY * rec.get("yNum") / rec.get("yDenom")));
            return true;
        }
        case Fn::ScaleViewportExt: {
            const RecordOf<Fn::ScaleViewportExt> rec(r);
            if (rec.get("xDenom") != 0 && rec.get("yDenom") != 0)
                m.setViewportExt(std::trunc(m.vpExtX * rec.get("xNum") / rec.get("xDenom")),
                                 std::trunc(m.vpExtY * rec.get("yNum") / rec.get("yDenom")));
            return true;
        }
        case Fn::MoveTo: {
            const RecordOf<Fn::MoveTo> rec(r);
            dc_.curX = rec.get("x");
            dc_.curY = rec.get("y");
            return true;
        }
        case Fn::SaveDc:
            if (saved_.size() < kMaxSavedStates) saved_.push_back(dc_);
            return true;
        case Fn::RestoreDc: {
            // Negative: that many back from the latest; positive: the state
            // saved as that number (the first save is 1).
            const int n = RecordOf<Fn::RestoreDc>(r).get("saved");
            const long depth = long(saved_.size());
            const long keep = n < 0 ? depth + n : n > 0 ? n - 1 : -1;
            if (keep < 0 || keep >= depth) return true;
            dc_ = saved_[size_t(keep)];
            saved_.resize(size_t(keep));
            clipDirty_ = true;
            return true;
        }
        default:
            return false;
    }
}

// --- Clipping ---------------------------------------------------------------

RectD Player::toDevice(double left, double top, double right, double bottom) const {
    const Mapping& m = dc_.map;
    return RectD{m.toDeviceX(left), m.toDeviceY(top), m.toDeviceX(right), m.toDeviceY(bottom)}
        .normalized();
}

Region Player::toDevice(const LogicalRegion& region) const {
    // The mapping keeps rectangles apart that were apart, so the region's
    // bands need no joining: the cost is one step a rectangle.
    std::vector<RectD> rects;
    rects.reserve(region.rects.size());
    for (const RectD& r : region.rects) {
        const RectD d = toDevice(r.left, r.top, r.right, r.bottom);
        if (!d.empty()) rects.push_back(d);
    }
    return Region::fromSeparate(std::move(rects));
}

bool Player::playClipRecord(const mf::Record& r) {
    switch (Fn(r.function())) {
        case Fn::IntersectClipRect:
        case Fn::ExcludeClipRect: {
            // Both records keep bottom, right, top, left in that order.
            const RecordOf<Fn::IntersectClipRect> rec(r);
            const RectD box =
                toDevice(rec.get("left"), rec.get("top"), rec.get("right"), rec.get("bottom"));
            if (!dc_.clip) dc_.clip = Region(RectD{0, 0, width_, height_});
            if (Fn(r.function()) == Fn::IntersectClipRect)
                dc_.clip->intersect(box);
            else
                dc_.clip->subtract(box);
            clipDirty_ = true;
            return true;
        }
        case Fn::OffsetClipRgn: {
            const RecordOf<Fn::OffsetClipRgn> rec(r);
            if (dc_.clip)
                dc_.clip->offset(rec.get("x") * dc_.map.scaleX(), rec.get("y") * dc_.map.scaleY());
            clipDirty_ = true;
            return true;
        }
        case Fn::SelectClipRegion: {
            const PlayObject* obj = object(RecordOf<Fn::SelectClipRegion>(r).get("region"));
            const LogicalRegion* region = obj ? std::get_if<LogicalRegion>(obj) : nullptr;
            if (region)
                dc_.clip = toDevice(*region);
            else
                dc_.clip.reset();  // no region: no clip
            clipDirty_ = true;
            return true;
        }
        default:
            return false;
    }
}

void Player::useClip() {
    if (!clipDirty_) return;
    applyClip(cr_, dc_, width_, height_);
    clipDirty_ = false;
    hairlinesKnown_ = false;
}

// --- Drawing ----------------------------------------------------------------

bool Player::playDrawingRecord(const mf::Record& r) {
    switch (Fn(r.function())) {
        case Fn::LineTo: {
            const RecordOf<Fn::LineTo> rec(r);
            lineTo(rec.get("x"), rec.get("y"));
            return true;
        }
        case Fn::Polyline:
            polyline(r, false);
            return true;
        case Fn::Polygon:
            polyline(r, true);
            return true;
        case Fn::PolyPolygon:
            polyPolygon(r);
            return true;
        case Fn::Rectangle:
        case Fn::RoundRect:
        case Fn::Ellipse:
            boxShape(r);
            return true;
        case Fn::Arc:
        case Fn::Pie:
        case Fn::Chord:
            arcShape(r);
            return true;
        case Fn::SetPixel: {
            const RecordOf<Fn::SetPixel> rec(r);
            setPixel(rec.get("x"), rec.get("y"), uint32_t(rec.get("color")));
            return true;
        }
        case Fn::PatBlt: {
            const RecordOf<Fn::PatBlt> rec(r);
            const RectD box = toDevice(rec.get("x"), rec.get("y"), rec.get("x") + rec.get("width"),
                                       rec.get("y") + rec.get("height"));
            patternBlit(cr_, dc_, std::round(box.left), std::round(box.top),
                        std::round(box.right) - std::round(box.left),
                        std::round(box.bottom) - std::round(box.top), uint32_t(rec.get("rop")));
            return true;
        }
        case Fn::FloodFill: {
            const RecordOf<Fn::FloodFill> rec(r);
            floodFill(rec.get("x"), rec.get("y"), uint32_t(rec.get("color")), false);
            return true;
        }
        case Fn::ExtFloodFill: {
            const RecordOf<Fn::ExtFloodFill> rec(r);
            floodFill(rec.get("x"), rec.get("y"), uint32_t(rec.get("color")),
                      rec.get("mode") == 1);  // FLOODFILLSURFACE
            return true;
        }
        case Fn::FillRegion:
        case Fn::FrameRegion:
        case Fn::PaintRegion:
        case Fn::InvertRegion: {
            // The region is the first field of all four.
            const PlayObject* obj = object(r.u16(0));
            const LogicalRegion* logical = obj ? std::get_if<LogicalRegion>(obj) : nullptr;
            if (!logical) return true;  // no such region: nothing to draw
            const Region region = toDevice(*logical);
            switch (Fn(r.function())) {
                case Fn::PaintRegion:
                    paintRegion(region, dc_.brush);
                    break;
                case Fn::FillRegion: {
                    const PlayObject* b = object(RecordOf<Fn::FillRegion>(r).get("brush"));
                    if (const Brush* brush = b ? std::get_if<Brush>(b) : nullptr)
                        paintRegion(region, *brush);
                    break;
                }
                case Fn::FrameRegion: {
                    const RecordOf<Fn::FrameRegion> rec(r);
                    const PlayObject* b = object(rec.get("brush"));
                    const Brush* brush = b ? std::get_if<Brush>(b) : nullptr;
                    if (!brush) break;
                    // The frame: the region less the region shrunk by the
                    // frame's width and height on every side.
                    const double fw = std::max(1.0, dc_.map.lengthX(rec.get("width")));
                    const double fh = std::max(1.0, dc_.map.lengthY(rec.get("height")));
                    // Each inner piece lies inside its own rectangle, so
                    // the even-odd rule over both sets is the frame.
                    cairo_new_path(cr_);
                    region.addToPath(cr_);
                    for (const RectD& piece : region.rects()) {
                        const RectD inner{piece.left + fw, piece.top + fh, piece.right - fw,
                                          piece.bottom - fh};
                        if (!inner.empty())
                            cairo_rectangle(cr_, inner.left, inner.top, inner.right - inner.left,
                                            inner.bottom - inner.top);
                    }
                    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
                    fillWithBrush(cr_, dc_, *brush);
                    cairo_new_path(cr_);
                    break;
                }
                default: {  // INVERTREGION
                    cairo_save(cr_);
                    cairo_new_path(cr_);
                    region.addToPath(cr_);
                    cairo_set_operator(cr_, CAIRO_OPERATOR_DIFFERENCE);
                    cairo_set_source_rgb(cr_, 1, 1, 1);
                    cairo_fill(cr_);
                    cairo_restore(cr_);
                    break;
                }
            }
            return true;
        }
        case Fn::TextOut:
        case Fn::ExtTextOut:
            cairo_save(cr_);
            if (!drawTextRecord(cr_, dc_, r)) ++stats_.damaged;
            cairo_restore(cr_);
            return true;
        case Fn::DibBitBlt:
        case Fn::DibStretchBlt:
        case Fn::StretchDib:
        case Fn::SetDibToDev:
            cairo_save(cr_);
            if (!drawBitmapRecord(cr_, dc_, r, width_, height_)) ++stats_.damaged;
            cairo_restore(cr_);
            return true;
        default:
            return false;  // old device-dependent bitmaps (BITBLT, STRETCHBLT)
    }
}

}  // namespace qv::render
