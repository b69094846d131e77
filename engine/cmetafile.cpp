#include "engine/cmetafile.h"

#include <sys/stat.h>
#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/extent_pass.h"
#include "engine/placeable.h"
#include "platform/system_error.h"

namespace qv {

using namespace mf;

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Reads up to `n` bytes at `offset`; false on a read error (a short read is
// not one).
bool readAt(std::FILE* f, long offset, uint8_t* out, size_t n, size_t& got) {
    got = 0;
    if (std::fseek(f, offset, SEEK_SET) != 0) return false;
    got = std::fread(out, 1, n, f);
    return !std::ferror(f);
}

}  // namespace

CMetafile::~CMetafile() {
    DeleteMetaFile(Handle);
}

void CMetafile::clear(double viewHeight) {
    LoadedFromFile = LoadedFromClipboard = 0;
    Extent = {32767, 32767, -32767, -32767};
    Frame = {};
    UnitsPerInch = 0;
    ViewHeight = viewHeight;
    MergeDc = nullptr;
    DeleteMetaFile(Handle);
    MapMode = ExtX = ExtY = 0;
    WindowExt = {};
    IntelliCadPalette = 0;
    Fault = {};
}

PictureFault CMetafile::LoadClipboardPicture(Engine& engine, const METAFILEPICT& pict,
                                             double viewHeight, int intelliCadPalette) {
    clear(viewHeight);
    IntelliCadPalette = intelliCadPalette;
    MapMode = pict.mm;
    ExtX = pict.xExt;
    ExtY = pict.yExt;
    Handle = CopyMetaFileW(pictureOf(pict.hMF));
    if (!Handle) {
        Fault = {PictureFaultKind::Missing, "", "the clipboard holds no picture"};
        return Fault;
    }
    LoadedFromClipboard = 1;

    ExtentResult ext = ComputeExtents(engine, *Handle, IntelliCadPalette != 0);
    Extent = ext.Extent;
    WindowExt = ext.WindowExt;
    if (MapMode == MM_TEXT) {
        // An MM_TEXT picture is taken as 120 units per inch.
        WindowExt = {pict.xExt, pict.yExt};
        MapMode = MM_ANISOTROPIC;
        ExtX = int32_t(int64_t(pict.xExt) * 2540 / 120);
        ExtY = int32_t(int64_t(pict.yExt) * 2540 / 120);
    }
    // The window begins at the picture's own origin.
    auto at = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    Frame = {ext.WindowOrg.x, ext.WindowOrg.y, at(int64_t(ext.WindowOrg.x) + WindowExt.cx),
             at(int64_t(ext.WindowOrg.y) + WindowExt.cy)};
    // A picture without a positive suggested width has no size of its own.
    UnitsPerInch = ExtX > 0 ? WindowExt.cx * 2540.0 / ExtX : 0;
    return Fault;
}

PictureFault CMetafile::LoadPlaceableFile(Engine& engine, const std::filesystem::path& path,
                                          double viewHeight) {
    clear(viewHeight);
    auto fail = [&](PictureFaultKind kind, std::string reason) {
        Fault = {kind, path, std::move(reason)};
        return Fault;
    };
    const std::string name = path.string();
    struct stat st {};
    errno = 0;
    if (::stat(name.c_str(), &st) != 0) {
        return fail(
            errno == ENOENT || errno == ENOTDIR ? PictureFaultKind::Missing : PictureFaultKind::Io,
            platform::SystemErrorText());
    }
    {
        errno = 0;
        File f(std::fopen(name.c_str(), "rb"));
        uint8_t key[4];
        size_t got = 0;
        if (!f || !readAt(f.get(), 0, key, 4, got)) {
            if (errno == 0) errno = EIO;
            return fail(PictureFaultKind::Io, platform::SystemErrorText());
        }
        if (got < 4) return fail(PictureFaultKind::NotWmf, "not a Windows metafile");
        if (rdU32(key) != kPlaceableKey)
            return fail(PictureFaultKind::NotPlaceable, "not a placeable Windows metafile");
    }
    Fault = ReadPlaceable(engine, path);
    if (!Fault) LoadedFromFile = 1;
    return Fault;
}

PictureFault CMetafile::ReadPlaceable(Engine& engine, const std::filesystem::path& path) {
    auto fault = [&](PictureFaultKind kind, std::string reason) {
        return PictureFault{kind, path, std::move(reason)};
    };
    const std::string name = path.string();
    errno = 0;
    File f(std::fopen(name.c_str(), "rb"));
    if (!f) return fault(PictureFaultKind::Io, platform::SystemErrorText());
    uint8_t head[kPlaceableBytes + MetaHeader::kBytes];
    size_t got = 0;
    if (!readAt(f.get(), 0, head, kPlaceableBytes, got) || got < kPlaceableBytes)
        return fault(PictureFaultKind::Damaged, "the placeable header is cut off");
    if (!readAt(f.get(), long(kPlaceableBytes), head + kPlaceableBytes, MetaHeader::kBytes, got) ||
        got < MetaHeader::kBytes)
        return fault(PictureFaultKind::Damaged, "the metafile header is cut off");
    MetaHeader mh = MetaHeader::read(ByteSpan(head + kPlaceableBytes, MetaHeader::kBytes));
    if (mh.type != 1 && mh.type != 2) {
        return fault(PictureFaultKind::Damaged, "the metafile header has type " +
                                                    std::to_string(mh.type) + " (1 or 2 expected)");
    }
    // The size field may promise more than the file holds (some writers count
    // the placeable header too): read what is there, never more.
    std::error_code ec;
    uint64_t fileSize = std::filesystem::file_size(path, ec);
    uint64_t want = uint64_t(mh.sizeWords) * 2;
    uint64_t available = (!ec && fileSize > kPlaceableBytes) ? fileSize - kPlaceableBytes : 0;
    if (want > available) want = available;
    std::vector<uint8_t> bits;
    try {
        bits.resize(size_t(want));
    } catch (const std::bad_alloc&) {
        return fault(PictureFaultKind::Io, "not enough memory for the picture");
    }
    errno = 0;
    if (!readAt(f.get(), long(kPlaceableBytes), bits.data(), bits.size(), got)) {
        if (errno == 0) errno = EIO;
        return fault(PictureFaultKind::Io, platform::SystemErrorText());
    }
    bits.resize(got);
    f.reset();

    std::string why;
    Handle = parseMetafile(std::move(bits), &why, kPlaceableBytes);
    if (!Handle) return fault(PictureFaultKind::Damaged, why);
    ExtentResult ext = ComputeExtents(engine, *Handle, IntelliCadPalette != 0);
    Extent = ext.Extent;
    WindowExt = ext.WindowExt;
    PlaceableHeader ph = PlaceableHeader::read(ByteSpan(head, kPlaceableBytes));
    Frame = {ph.left, ph.top, ph.right, ph.bottom};
    UnitsPerInch = ph.inch;
    return {};
}

}  // namespace qv
