#include "engine/metafile/record_tails.h"

#include <algorithm>

namespace qv::mf {

std::string_view TextOutLayout::text(const Record& r) const {
    if (!fits) return {};
    return {reinterpret_cast<const char*>(r.params().data() + 2), length};
}

TextOutLayout decodeTextOut(const Record& r) {
    TextOutLayout t;
    if (!r.has(0)) return t;
    t.hasLength = true;
    t.length = r.u16(0);
    t.textWords = (t.length + 1) / 2;
    t.yWord = 1 + t.textWords;
    t.xWord = 2 + t.textWords;
    t.fits = r.has(t.yWord, 2);
    return t;
}

std::string_view ExtTextOutLayout::text(const Record& r) const {
    if (!textFits) return {};
    return {reinterpret_cast<const char*>(r.params().data() + 2 * textWord), length};
}

int64_t ExtTextOutLayout::advanceSum(const Record& r) const {
    if (!hasAdvances) return 0;
    int64_t sum = 0;
    for (size_t i = 0; i < length; ++i) sum += r.u16(advancesWord + i);
    return sum;
}

ExtTextOutLayout decodeExtTextOut(const Record& r) {
    using F = FieldOf<Fn::ExtTextOut>;
    ExtTextOutLayout t;
    if (!r.has(0, 4)) return t;
    t.hasFixed = true;
    t.length = uint16_t(r.get(F("length").info()));
    t.options = uint16_t(r.get(F("options").info()));
    t.hasRect = (t.options & (kEtoOpaque | kEtoClipped)) != 0;
    t.hasRectWords = !t.hasRect || r.has(t.rectWord, 4);
    t.textWord = t.hasRect ? 8 : 4;
    t.textWords = (size_t(t.length) + 1) / 2;
    // The string needs its bytes; a record holds whole words, so its padding too.
    t.textFits = t.hasRectWords && 2 * t.textWord + t.length <= r.params().size();
    t.advancesWord = t.textWord + t.textWords;
    t.hasAdvances = t.textFits && r.paramWords() == t.advancesWord + t.length;
    return t;
}

PolyPolygonLayout decodePolyPolygon(const Record& r) {
    PolyPolygonLayout p;
    if (!r.has(0)) return p;
    p.hasCount = true;
    p.polygons = r.u16(0);
    p.firstPointWord = 1 + p.polygons;
    p.countsFit = r.has(1, p.polygons);
    if (!p.countsFit) return p;
    for (size_t i = 0; i < p.polygons; ++i) p.points += r.u16(1 + i);
    p.pointsFit = p.bytes() <= r.params().size();
    return p;
}

namespace {

using FontField = FieldOf<Fn::CreateFontIndirect>;

int32_t fontField(ByteSpan p, FontField f) {
    return readField(p, f.info().offset, f.info());
}

}  // namespace

LogFont LogFont::fromParams(ByteSpan p) {
    LogFont f;
    f.height = int16_t(fontField(p, "height"));
    f.width = int16_t(fontField(p, "width"));
    f.escapement = int16_t(fontField(p, "escapement"));
    f.orientation = int16_t(fontField(p, "orientation"));
    f.weight = int16_t(fontField(p, "weight"));
    f.italic = uint8_t(fontField(p, "italic"));
    f.underline = uint8_t(fontField(p, "underline"));
    f.strikeOut = uint8_t(fontField(p, "strikeOut"));
    f.charSet = uint8_t(fontField(p, "charSet"));
    f.outPrecision = uint8_t(fontField(p, "outPrecision"));
    f.clipPrecision = uint8_t(fontField(p, "clipPrecision"));
    f.quality = uint8_t(fontField(p, "quality"));
    f.pitchAndFamily = uint8_t(fontField(p, "pitchAndFamily"));
    for (size_t i = kFixedBytes; i < p.size() && i < kFixedBytes + kFaceBytes && p[i]; ++i)
        f.faceName.push_back(char(p[i]));
    return f;
}

Bytes LogFont::toParams() const {
    Bytes p(kFixedBytes + kFaceBytes, 0);
    auto put = [&](FontField f, int32_t v) {
        writeField(p.data(), p.size(), f.info().offset, f.info(), v);
    };
    put("height", height);
    put("width", width);
    put("escapement", escapement);
    put("orientation", orientation);
    put("weight", weight);
    put("italic", italic);
    put("underline", underline);
    put("strikeOut", strikeOut);
    put("charSet", charSet);
    put("outPrecision", outPrecision);
    put("clipPrecision", clipPrecision);
    put("quality", quality);
    put("pitchAndFamily", pitchAndFamily);
    std::copy_n(faceName.begin(), std::min(faceName.size(), kFaceBytes), p.begin() + kFixedBytes);
    return p;
}

}  // namespace qv::mf
