// Pictures as files and images: PNG, SVG and PDF at their printed size, one
// picture alone or several side by side on one scale with a caption under
// each.
//
// Sizes are worked out and checked against the limits below before anything
// is allocated; a refusal is a value (OutputError), never an exception.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "render/dc_state.h"
#include "render/picture.h"
#include "render/render.h"

namespace qv::render {

enum class OutputFormat { Png, Svg, Pdf };

// ".png", ".svg" or ".pdf".
const char* extensionOf(OutputFormat format);
// The format a file name's extension names, in any case; nothing for
// another extension or none.
std::optional<OutputFormat> formatOfName(const std::string& name);

// Pixels per printed inch unless asked otherwise: a screen's.
constexpr double kDefaultDpi = 96;
// The finest resolution asked for.
constexpr double kMaxDpi = 2400;
// The largest image: its pixels (4 bytes each), and its side (Cairo's limit).
constexpr uint64_t kMaxImageBytes = uint64_t(256) << 20;
constexpr int kMaxImageSide = 32767;
// The largest page of a vector output, in inches on each side (PDF's limit
// of 14400 points).
constexpr double kMaxPageInches = 200;
// Caption text size: 10 points at the image's resolution, never fewer than
// 12 pixels in an image.
constexpr double kCaptionPoints = 10;
constexpr double kMinCaptionPixels = 12;

// How large an image is: `dpi` pixels per printed inch, or, when `width` is
// more than 0, the whole image `width` pixels wide (the resolution follows).
struct OutputSize {
    double dpi = kDefaultDpi;
    int width = 0;
};

struct OutputError {
    enum class Kind {
        None,
        Refused,    // the output would pass a limit: nothing was allocated
        TooNarrow,  // the width asked for cannot hold the captions
        Failed,     // Cairo failed, or memory ran out
    };
    Kind kind = Kind::None;
    std::string message;

    explicit operator bool() const { return kind != Kind::None; }
};

// One picture of an output, with the caption under it (none when empty).
struct Panel {
    const Picture* picture = nullptr;
    std::string caption;
};

// "LABEL: 16.00 x 11.00 in (406.4 x 279.4 mm)", the frame's printed size.
std::string sizeCaption(const std::string& label, const PictureFrame& frame);

// ---- Layout ----------------------------------------------------------------

// What the layout needs of a panel: the printed size of its picture, and the
// extent of its caption at a text size of one unit (0 x 0 without one).
struct PanelMeasure {
    double widthInches = 0, heightInches = 0;
    double captionWidth = 0, captionHeight = 0;
};

// Measures the caption with Pango in the caption font (a caption never
// wraps).
PanelMeasure measurePanel(const Panel& panel);

// Where a panel's picture and caption go, in output units from the page's
// top left corner.
struct PanelPlace {
    double x = 0, y = 0, width = 0, height = 0;
    double captionX = 0, captionY = 0, captionWidth = 0, captionHeight = 0;
};

struct PageLayout {
    double width = 0, height = 0;  // the page
    double unitsPerInch = 0;       // the pictures' scale
    double fontSize = 0;           // the captions' text size
    double frameWidth = 0;         // the line around each picture
    // A single picture without a caption fills the page; otherwise (framed)
    // the pictures stand in a row with a margin around and a gap between,
    // each in a thin frame with its caption centred under it.
    bool framed = false;
    std::vector<PanelPlace> panels;
};

// Lays the panels out at `unitsPerInch`, captions at `fontSize`, frames
// `frameWidth` wide. A column is as wide as its picture or its caption,
// whichever is wider, so a caption is never cut. `snap` puts pictures on
// whole units (an image's pixels).
PageLayout layoutPanels(const std::vector<PanelMeasure>& panels, double unitsPerInch,
                        double fontSize, double frameWidth, bool snap);

// The layout of an image in pixels at `size`, checked against the limits.
std::optional<PageLayout> imageLayout(const std::vector<PanelMeasure>& panels,
                                      const OutputSize& size, OutputError& error);

// The layout of a vector page in points at the printed size, checked
// against kMaxPageInches.
std::optional<PageLayout> pageLayout(const std::vector<PanelMeasure>& panels, OutputError& error);

// ---- Drawing -----------------------------------------------------------------

// Draws the page onto cr, whose user units are the layout's units: a white
// page, each picture in its place, and, when framed, the frames and
// captions. `pixel` is passed to play(). What the player met, panel by panel.
std::vector<PlayStats> drawPage(cairo_t* cr, const std::vector<Panel>& panels,
                                const PageLayout& layout, double pixel,
                                const PlayOptions& options = {});

// The panels as an image (ARGB32 premultiplied, rows top-down, as the
// desktop shows it). Nothing, with `error` set, when the image would pass a
// limit or cannot be made.
std::optional<Image> renderToImage(const std::vector<Panel>& panels, const OutputSize& size,
                                   OutputError& error, std::vector<PlayStats>* stats = nullptr,
                                   const PlayOptions& options = {});

// The bytes of a PNG file of the image.
bool encodePng(const Image& image, std::vector<uint8_t>& out, OutputError& error);

// A whole output file, in memory.
struct OutputFile {
    std::vector<uint8_t> bytes;
    double width = 0, height = 0;  // pixels of a PNG, points of an SVG or PDF page
    std::vector<PlayStats> stats;  // of each panel
};

// Renders the panels into the bytes of a file of `format`: a PNG at `size`,
// an SVG or PDF page at the printed size (`size` is not used). The error
// when refused or failed; `out` is then empty.
OutputError renderPictureFile(const std::vector<Panel>& panels, OutputFormat format,
                              const OutputSize& size, OutputFile& out);

// "40000 x 30000 pixels (4.5 GiB)": an image's size and the memory its
// pixels take.
std::string describeImageSize(double width, double height);

}  // namespace qv::render
