// The record player: walks a picture's records and draws them with Cairo.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <queue>
#include <variant>
#include <vector>

#include "engine/metafile/bytes.h"
#include "engine/metafile/records.h"
#include "render/dc_state.h"
#include "render/hairline.h"
#include "render/render.h"

namespace qv::render {

// A region object: rectangles in the logical units of the picture.
struct LogicalRegion {
    std::vector<RectD> rects;
};

// What a slot of the handle table holds.
using PlayObject =
    std::variant<std::monostate, Pen, Brush, Font, std::shared_ptr<Palette>, LogicalRegion>;

// Decoders of the CREATE records.
Pen penFromRecord(const mf::Record& r);
Brush brushFromRecord(const mf::Record& r, const Palette* palette);
std::shared_ptr<Palette> paletteFromRecord(const mf::Record& r);
// False when the region's scans do not fit the record.
bool regionFromRecord(const mf::Record& r, LogicalRegion& out);

class Player {
  public:
    // `width` and `height`: the frame in output pixels.
    Player(cairo_t* cr, const PictureFrame& frame, double width, double height,
           const PlayOptions& options);

    void run(mf::ByteSpan wmf);
    const PlayStats& stats() const { return stats_; }

    // Deepest SAVEDC nesting kept; deeper saves are counted and ignored.
    static constexpr size_t kMaxSavedStates = 512;

  private:
    void play(const mf::Record& r);
    bool playObjectRecord(const mf::Record& r);
    bool playStateRecord(const mf::Record& r);
    bool playClipRecord(const mf::Record& r);
    bool playDrawingRecord(const mf::Record& r);

    // Handle table
    void addObject(PlayObject obj);
    const PlayObject* object(size_t slot) const;
    void selectObject(size_t slot);
    void deleteObject(size_t slot);

    // Drawing
    void useClip();
    // Adds the points (logical) to the path, snapped for a fill (to whole
    // pixels) or for a thin stroke (to pixel centres).
    enum class Snap { Fill, Stroke, None };
    static double onGrid(double device, Snap s);
    double snapX(double x, Snap s) const;
    double snapY(double y, Snap s) const;
    bool thinPen() const;
    double penWidth() const;
    // Strokes cr's current path with the pen, then clears it.
    void stroke();
    // Strokes the points (device space, snapped for a stroke) straight into
    // an image with a thin pen, as the platform draws them; false when the
    // pen is wide or the target is not such an image (nothing is drawn).
    bool strokeThin(const std::vector<double>& xy);
    // Fills figures (device space, not snapped) thinner than a pixel, which
    // whole pixels would lose, as lines of one pixel in the brush's colour;
    // false (nothing drawn) when they are thick enough to fill.
    bool fillSliver(const std::vector<std::vector<double>>& figures);
    // The points of a polyline or polygon record, device space.
    std::vector<double> devicePoints(const mf::Record& r, size_t firstWord, size_t count, Snap s,
                                     bool close) const;
    // Adds them to cr's path as one figure.
    void addFigure(const std::vector<double>& xy, bool close);
    // Fills cr's current path with the brush (keeps it).
    void fill(bool winding);
    void polyline(const mf::Record& r, bool closed);
    void polyPolygon(const mf::Record& r);
    void boxShape(const mf::Record& r);
    void arcShape(const mf::Record& r);
    void lineTo(double x, double y);
    void setPixel(double x, double y, uint32_t color);
    void floodFill(double x, double y, uint32_t color, bool surface);
    // Regions in device space.
    Region toDevice(const LogicalRegion& region) const;
    RectD toDevice(double left, double top, double right, double bottom) const;
    void paintRegion(const Region& region, const Brush& brush);

    cairo_t* cr_;
    PictureFrame frame_;
    double width_, height_;
    PlayOptions options_;
    DcState dc_;
    std::vector<DcState> saved_;
    std::vector<PlayObject> slots_;
    std::priority_queue<size_t, std::vector<size_t>, std::greater<>> free_;
    bool clipDirty_ = true;
    std::optional<HairlineTarget> hairlines_;
    bool hairlinesKnown_ = false;  // hairlines_ says what the current clip allows
    PlayStats stats_;
};

}  // namespace qv::render
