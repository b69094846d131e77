// Pictures as files and images: formats from names, captions, the layout of
// one picture or several side by side, the limits, and the files made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/metafile/bytes.h"
#include "render/output.h"

namespace qv::render {
namespace {

// A placeable picture without records: its box and units per inch only.
mf::Bytes emptyPicture(int16_t right, int16_t bottom, uint16_t inch) {
    mf::Bytes b(22 + 18 + 6, 0);
    mf::wrU32(&b[0], 0x9AC6CDD7);
    mf::wrU16(&b[10], uint16_t(right));
    mf::wrU16(&b[12], uint16_t(bottom));
    mf::wrU16(&b[14], inch);
    uint16_t sum = 0;
    for (size_t i = 0; i < 20; i += 2) sum ^= mf::rdU16(&b[i]);
    mf::wrU16(&b[20], sum);
    uint8_t* h = &b[22];
    mf::wrU16(h + 0, 1);             // type
    mf::wrU16(h + 2, 9);             // header size in words
    mf::wrU16(h + 4, 0x300);         // version
    mf::wrU32(h + 6, (18 + 6) / 2);  // size in words
    mf::wrU32(h + 12, 3);            // largest record
    mf::wrU32(h + 18, 3);            // META_EOF: three words, function 0
    return b;
}

Picture pictureOf(int16_t right, int16_t bottom, uint16_t inch) {
    std::optional<Picture> p = Picture::fromBytes(emptyPicture(right, bottom, inch));
    EXPECT_TRUE(p.has_value());
    return std::move(*p);
}

PanelMeasure inches(double w, double h, double captionWidth = 0, double captionHeight = 0) {
    return {w, h, captionWidth, captionHeight};
}

TEST(OutputFormat, ComesFromTheExtensionInAnyCase) {
    const std::vector<std::pair<std::string, std::optional<OutputFormat>>> cases = {
        {"a.png", OutputFormat::Png}, {"dir/B.PNG", OutputFormat::Png},
        {"c.Svg", OutputFormat::Svg}, {"d.tar.pdf", OutputFormat::Pdf},
        {"e.gif", std::nullopt},      {"png", std::nullopt},
        {"f.png/g", std::nullopt},    {"h.", std::nullopt},
        {"i.pngx", std::nullopt},     {"", std::nullopt},
    };
    for (const auto& [name, format] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(formatOfName(name), format);
        if (format) {
            EXPECT_EQ(formatOfName(std::string("x") + extensionOf(*format)), format);
        }
    }
}

TEST(SizeCaption, GivesInchesAndMillimetres) {
    const Picture p = pictureOf(16000, 11000, 1000);
    EXPECT_EQ(sizeCaption("Before", p.frame()), "Before: 16.00 x 11.00 in (406.4 x 279.4 mm)");
    const Picture q = pictureOf(1440, 720, 1440);
    EXPECT_EQ(sizeCaption("After", q.frame()), "After: 1.00 x 0.50 in (25.4 x 12.7 mm)");
}

TEST(DescribeImageSize, GivesPixelsAndTheirMemory) {
    EXPECT_EQ(describeImageSize(40000, 30000), "40000 x 30000 pixels (4.5 GiB)");
    EXPECT_EQ(describeImageSize(1000, 1000), "1000 x 1000 pixels (3.8 MiB)");
    EXPECT_EQ(describeImageSize(10, 10), "10 x 10 pixels (1 KiB)");
}

TEST(Layout, OnePictureWithoutCaptionFillsThePage) {
    const PageLayout L = layoutPanels({inches(16, 11)}, 96, 13, 1, true);
    EXPECT_FALSE(L.framed);
    EXPECT_EQ(L.width, 1536);
    EXPECT_EQ(L.height, 1056);
    ASSERT_EQ(L.panels.size(), 1u);
    EXPECT_EQ(L.panels[0].x, 0);
    EXPECT_EQ(L.panels[0].y, 0);
    EXPECT_EQ(L.panels[0].width, 1536);
    EXPECT_EQ(L.panels[0].height, 1056);
    // Snapped to whole pixels, at least one; unsnapped as printed.
    const PageLayout tiny = layoutPanels({inches(0.001, 2.5)}, 96, 13, 1, true);
    EXPECT_EQ(tiny.width, 1);
    EXPECT_EQ(tiny.height, 240);
    const PageLayout points = layoutPanels({inches(2.5, 1.25)}, 72, 10, 0.75, false);
    EXPECT_DOUBLE_EQ(points.width, 180);
    EXPECT_DOUBLE_EQ(points.height, 90);
}

// Boxes of a framed layout: pictures with their frames, and captions, may
// not overlap one another and must lie inside the page.
void expectSoundLayout(const PageLayout& L) {
    ASSERT_TRUE(L.framed);
    const double fw = L.frameWidth;
    for (size_t i = 0; i < L.panels.size(); ++i) {
        SCOPED_TRACE("panel " + std::to_string(i));
        const PanelPlace& p = L.panels[i];
        EXPECT_GE(p.x - fw, 0);
        EXPECT_GE(p.y - fw, 0);
        EXPECT_LE(p.x + p.width + fw, L.width);
        EXPECT_GE(p.captionX, 0);
        EXPECT_LE(p.captionX + p.captionWidth, L.width);
        EXPECT_LE(p.captionY + p.captionHeight, L.height);
        EXPECT_GE(p.captionY, p.y + p.height + fw) << "the caption is under the picture";
        if (i == 0) continue;
        const PanelPlace& q = L.panels[i - 1];
        EXPECT_LT(std::max(q.x + q.width + fw, q.captionX + q.captionWidth),
                  std::min(p.x - fw, p.captionX))
            << "each column keeps to itself";
    }
}

TEST(Layout, SideBySideKeepsOneScaleAndRoomForEveryCaption) {
    struct Case {
        const char* name;
        std::vector<PanelMeasure> panels;
    };
    const std::vector<Case> cases = {
        {"two drawings", {inches(16, 11, 20, 1.2), inches(14.36, 10.05, 19, 1.2)}},
        {"a caption wider than its picture", {inches(0.2, 0.1, 20, 1.2), inches(3, 2, 19, 1.2)}},
        {"three of them", {inches(1, 5, 20, 1.2), inches(8, 1, 19, 1.2), inches(2, 2, 5, 1.2)}},
        {"one with a caption", {inches(4, 3, 20, 1.2)}},
    };
    for (const Case& c : cases) {
        for (bool snap : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (snap ? " in pixels" : " in points"));
            const double upi = snap ? 96 : 72, font = snap ? 13 : 10;
            const PageLayout L = layoutPanels(c.panels, upi, font, 1, snap);
            ASSERT_EQ(L.panels.size(), c.panels.size());
            expectSoundLayout(L);
            double tallest = 0;
            for (size_t i = 0; i < c.panels.size(); ++i) {
                const PanelPlace& p = L.panels[i];
                // The same scale for every picture (to the pixel when snapped).
                EXPECT_NEAR(p.width, c.panels[i].widthInches * upi, snap ? 0.5 : 1e-9);
                EXPECT_NEAR(p.height, c.panels[i].heightInches * upi, snap ? 0.5 : 1e-9);
                EXPECT_DOUBLE_EQ(p.captionWidth, c.panels[i].captionWidth * font);
                EXPECT_DOUBLE_EQ(p.y, L.panels[0].y) << "the pictures stand in a row";
                if (snap) {
                    EXPECT_EQ(p.x, std::floor(p.x));
                    EXPECT_EQ(p.y, std::floor(p.y));
                }
                tallest = std::max(tallest, p.height);
            }
            EXPECT_GE(L.height, tallest + font * 1.2);
        }
    }
}

TEST(ImageLayout, TheResolutionGivesTheSize) {
    OutputError error;
    std::optional<PageLayout> L = imageLayout({inches(16, 11)}, OutputSize{}, error);
    ASSERT_TRUE(L) << error.message;
    EXPECT_EQ(L->width, 1536);
    EXPECT_EQ(L->height, 1056);
    L = imageLayout({inches(16, 11)}, OutputSize{300, 0}, error);
    ASSERT_TRUE(L) << error.message;
    EXPECT_EQ(L->width, 4800);
    EXPECT_EQ(L->height, 3300);
    // Side by side: the captions grow with the resolution, and never below 12 pixels.
    const std::vector<PanelMeasure> two = {inches(4, 3, 20, 1.2), inches(3, 2, 19, 1.2)};
    L = imageLayout(two, OutputSize{300, 0}, error);
    ASSERT_TRUE(L) << error.message;
    EXPECT_NEAR(L->fontSize, 300.0 * 10 / 72, 1e-9);
    EXPECT_EQ(L->panels[0].width, 1200);
    L = imageLayout(two, OutputSize{10, 0}, error);
    ASSERT_TRUE(L) << error.message;
    EXPECT_EQ(L->fontSize, kMinCaptionPixels);
}

TEST(ImageLayout, AWidthIsMetExactly) {
    const std::vector<std::vector<PanelMeasure>> cases = {
        {inches(16, 11)},
        {inches(16, 11, 20, 1.2), inches(14.36, 10.05, 19, 1.2)},
        {inches(0.5, 0.5, 20, 1.2), inches(0.5, 2, 19, 1.2)},
    };
    for (const auto& panels : cases) {
        for (int width : {700, 1999, 5000}) {
            SCOPED_TRACE(std::to_string(panels.size()) + " panels, " + std::to_string(width));
            OutputError error;
            std::optional<PageLayout> L = imageLayout(panels, OutputSize{96, width}, error);
            ASSERT_TRUE(L) << error.message;
            EXPECT_EQ(L->width, width);
            // The pictures keep their proportions on one scale.
            for (size_t i = 0; i < panels.size(); ++i)
                EXPECT_NEAR(L->panels[i].width, panels[i].widthInches * L->unitsPerInch, 0.5);
            if (panels.size() == 1) {
                EXPECT_EQ(L->height, std::round(width * 11.0 / 16));
                continue;
            }
            expectSoundLayout(*L);
            // Not much room is left over: the pictures are as large as the width allows.
            const PanelPlace& last = L->panels.back();
            const double used = std::max(last.x + last.width, last.captionX + last.captionWidth);
            EXPECT_GT(used, width - L->fontSize * 2 - 4);
        }
    }
}

TEST(ImageLayout, AWidthTooNarrowForTheCaptionsIsRefused) {
    const std::vector<PanelMeasure> two = {inches(4, 3, 20, 1.2), inches(3, 2, 19, 1.2)};
    OutputError error;
    EXPECT_FALSE(imageLayout(two, OutputSize{96, 300}, error));
    EXPECT_EQ(error.kind, OutputError::Kind::TooNarrow);
    EXPECT_NE(error.message.find("300 pixels wide"), std::string::npos) << error.message;
}

TEST(ImageLayout, TheLimitsAreKeptBeforeAnythingIsAllocated) {
    struct Case {
        const char* name;
        std::vector<PanelMeasure> panels;
        OutputSize size;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"too fine a resolution", {inches(1, 1)}, {2401, 0}, "2401 dpi"},
        {"too many pixels", {inches(100, 100)}, {96, 0}, "9600 x 9600 pixels (351.6 MiB)"},
        {"too long a side", {inches(400, 1)}, {96, 0}, "38400 x 96 pixels"},
        {"too wide side by side",
         {inches(200, 1, 20, 1.2), inches(200, 1, 20, 1.2)},
         {96, 0},
         "pixels ("},
        {"a width too tall", {inches(1, 100)}, {0, 1000}, "1000 x 100000 pixels"},
        {"absurd", {inches(32767, 32767)}, {2400, 0}, "GiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutputError error;
        EXPECT_FALSE(imageLayout(c.panels, c.size, error));
        EXPECT_EQ(error.kind, OutputError::Kind::Refused);
        EXPECT_NE(error.message.find(c.says), std::string::npos) << error.message;
    }
    // Just inside: 2400 dpi, and 256 MiB exactly.
    OutputError error;
    EXPECT_TRUE(imageLayout({inches(1, 1)}, {2400, 0}, error)) << error.message;
    EXPECT_TRUE(imageLayout({inches(8192, 8192)}, {1, 0}, error)) << error.message;
    EXPECT_FALSE(imageLayout({inches(8193, 8192)}, {1, 0}, error));
}

TEST(PageLayout, IsInPointsAndAtMost200Inches) {
    OutputError error;
    std::optional<PageLayout> L = pageLayout({inches(16, 11)}, error);
    ASSERT_TRUE(L) << error.message;
    EXPECT_DOUBLE_EQ(L->width, 16 * 72);
    EXPECT_DOUBLE_EQ(L->height, 11 * 72);
    EXPECT_TRUE(pageLayout({inches(200, 200)}, error));
    EXPECT_FALSE(pageLayout({inches(200.5, 1)}, error));
    EXPECT_EQ(error.kind, OutputError::Kind::Refused);
    EXPECT_NE(error.message.find("200.50 x 1.00 in"), std::string::npos) << error.message;
    EXPECT_FALSE(pageLayout({inches(100, 1, 20, 1.2), inches(100, 1, 20, 1.2)}, error))
        << "two pictures of 100 inches with a gap between them";
}

TEST(MeasurePanel, ACaptionGrowsWithItsText) {
    const Picture p = pictureOf(2000, 1000, 1000);
    const PanelMeasure none = measurePanel({&p, ""});
    EXPECT_DOUBLE_EQ(none.widthInches, 2);
    EXPECT_DOUBLE_EQ(none.heightInches, 1);
    EXPECT_EQ(none.captionWidth, 0);
    EXPECT_EQ(none.captionHeight, 0);
    const PanelMeasure a = measurePanel({&p, "Before"});
    const PanelMeasure b = measurePanel({&p, "Before: 16.00 x 11.00 in (406.4 x 279.4 mm)"});
    EXPECT_GT(a.captionWidth, 2);  // ems of the text size
    EXPECT_GT(b.captionWidth, 4 * a.captionWidth);
    EXPECT_GT(a.captionHeight, 0.9);
    EXPECT_LT(a.captionHeight, 2);
    EXPECT_DOUBLE_EQ(a.captionHeight, b.captionHeight);
}

// Pixels of an image: 0x00RRGGBB of an opaque pixel.
uint32_t rgbAt(const Image& image, int x, int y) {
    return image.pixels[size_t(y) * size_t(image.width) + size_t(x)] & 0xFFFFFF;
}

bool dark(uint32_t rgb) {
    return ((rgb >> 16) & 0xFF) < 128 && ((rgb >> 8) & 0xFF) < 128 && (rgb & 0xFF) < 128;
}

TEST(RenderToImage, FramesShowTheEdgesAndCaptionsStayInTheirBoxes) {
    // Two white pictures, the second too small for its caption.
    const Picture big = pictureOf(3000, 2000, 1000), small = pictureOf(100, 100, 1000);
    const std::vector<Panel> panels = {{&big, sizeCaption("Before", big.frame())},
                                       {&small, sizeCaption("After", small.frame())}};
    for (double dpi : {20.0, 96.0, 150.0}) {
        SCOPED_TRACE("dpi " + std::to_string(dpi));
        OutputError error;
        std::vector<PlayStats> stats;
        std::optional<Image> image = renderToImage(panels, {dpi, 0}, error, &stats);
        ASSERT_TRUE(image) << error.message;
        EXPECT_EQ(stats.size(), 2u);
        std::vector<PanelMeasure> measures;
        for (const Panel& p : panels) measures.push_back(measurePanel(p));
        const std::optional<PageLayout> L = imageLayout(measures, {dpi, 0}, error);
        ASSERT_TRUE(L);
        ASSERT_EQ(image->width, int(L->width));
        ASSERT_EQ(image->height, int(L->height));
        EXPECT_EQ(image->pixels[0], 0xFFFFFFFFu) << "a white, opaque page";
        for (const PanelPlace& p : L->panels) {
            // The line around the picture is not white; inside it is.
            const int x = int(p.x), y = int(p.y), w = int(p.width), h = int(p.height);
            EXPECT_NE(rgbAt(*image, x - 1, y + h / 2), 0xFFFFFFu);
            EXPECT_NE(rgbAt(*image, x + w, y + h / 2), 0xFFFFFFu);
            EXPECT_NE(rgbAt(*image, x + w / 2, y - 1), 0xFFFFFFu);
            EXPECT_NE(rgbAt(*image, x + w / 2, y + h), 0xFFFFFFu);
            EXPECT_EQ(rgbAt(*image, x + w / 2, y + h / 2), 0xFFFFFFu);
        }
        // Below the pictures only caption text is dark, and all of it within
        // the caption boxes; each caption has dark pixels.
        const int top = int(L->panels[0].captionY);
        std::vector<int> inBox(L->panels.size(), 0);
        int outside = 0;
        for (int y = top; y < image->height; ++y) {
            for (int x = 0; x < image->width; ++x) {
                if (!dark(rgbAt(*image, x, y))) continue;
                bool found = false;
                for (size_t i = 0; i < L->panels.size(); ++i) {
                    const PanelPlace& p = L->panels[i];
                    if (x >= p.captionX && x < p.captionX + p.captionWidth && y >= p.captionY &&
                        y < p.captionY + p.captionHeight + 1) {
                        ++inBox[i];
                        found = true;
                    }
                }
                outside += found ? 0 : 1;
            }
        }
        EXPECT_EQ(outside, 0);
        for (int n : inBox) EXPECT_GT(n, 10);
    }
}

TEST(RenderToImage, ARefusedSizeGivesNoImage) {
    const Picture p = pictureOf(30000, 30000, 100);  // 300 x 300 in
    OutputError error;
    EXPECT_FALSE(renderToImage({{&p, ""}}, {}, error));
    EXPECT_EQ(error.kind, OutputError::Kind::Refused);
    EXPECT_NE(error.message.find("28800 x 28800 pixels (3.1 GiB)"), std::string::npos)
        << error.message;
    std::optional<Image> small = renderToImage({{&p, ""}}, {0, 300}, error);
    ASSERT_TRUE(small) << error.message;
    EXPECT_EQ(small->width, 300);
    EXPECT_EQ(small->height, 300);
}

struct PngReader {
    const std::vector<uint8_t>* bytes;
    size_t at = 0;
    static cairo_status_t read(void* closure, unsigned char* data, unsigned int length) {
        auto* r = static_cast<PngReader*>(closure);
        if (r->at + length > r->bytes->size()) return CAIRO_STATUS_READ_ERROR;
        std::memcpy(data, r->bytes->data() + r->at, length);
        r->at += length;
        return CAIRO_STATUS_SUCCESS;
    }
};

TEST(RenderPictureFile, APngHoldsTheImage) {
    const Picture p = pictureOf(2000, 1000, 1000);
    OutputFile file;
    ASSERT_FALSE(renderPictureFile({{&p, ""}}, OutputFormat::Png, {50, 0}, file));
    EXPECT_EQ(file.width, 100);
    EXPECT_EQ(file.height, 50);
    ASSERT_GT(file.bytes.size(), 8u);
    EXPECT_EQ(std::memcmp(file.bytes.data(), "\x89PNG\r\n\x1a\n", 8), 0);
    PngReader reader{&file.bytes};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(PngReader::read, &reader);
    ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(s), 100);
    EXPECT_EQ(cairo_image_surface_get_height(s), 50);
    cairo_surface_destroy(s);
    EXPECT_EQ(file.stats.size(), 1u);
}

TEST(RenderPictureFile, VectorPagesHaveThePrintedSizeInPoints) {
    const Picture p = pictureOf(16000, 11000, 1000);
    OutputFile pdf, svg;
    ASSERT_FALSE(renderPictureFile({{&p, ""}}, OutputFormat::Pdf, {}, pdf));
    const std::string pdfText(pdf.bytes.begin(), pdf.bytes.end());
    EXPECT_EQ(pdfText.rfind("%PDF-", 0), 0u);
    EXPECT_NE(pdfText.find("/MediaBox [ 0 0 1152 792 ]"), std::string::npos);
    ASSERT_FALSE(renderPictureFile({{&p, ""}}, OutputFormat::Svg, {}, svg));
    const std::string svgText(svg.bytes.begin(), svg.bytes.end());
    EXPECT_NE(svgText.find("width=\"1152pt\" height=\"792pt\""), std::string::npos) << svgText;

    const Picture huge = pictureOf(30000, 1000, 100);  // 300 in
    OutputFile none;
    const OutputError error = renderPictureFile({{&huge, ""}}, OutputFormat::Pdf, {}, none);
    EXPECT_EQ(error.kind, OutputError::Kind::Refused);
    EXPECT_TRUE(none.bytes.empty());
}

}  // namespace
}  // namespace qv::render
