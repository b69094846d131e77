// Sizing and output: a loaded picture becomes a new picture under the
// settings, written to a file or kept in memory for the clipboard.
#pragma once

#include <filesystem>

#include "engine/cmetafile.h"
#include "engine/engine.h"
#include "engine/metafile/gdi.h"

namespace qv {

// The output scale (logical units per inch) for an output of cx by cy units.
// Scales a WMF cannot carry are replaced by the nearest one it can (at least
// 1, at most 65535 units per inch); `clamped` says so. A scale that cannot be
// computed (no units per inch, no view height, an empty picture) falls back
// to the picture's own size, or to a sensible default size.
double OutputScaleFor(const WmfSettings& settings, const CMetafile& picture, Size out,
                      bool* clamped = nullptr);

// Renders the picture into the output DC: the three records that open every
// output, then the rewriting pass. Returns the output extent (cx, cy).
// An output wider or higher than kMaxOutputUnits is refused with a message:
// nothing is drawn, (0, 0) is returned and `refused` is set.
Size Render(Engine& engine, CMetafile& picture, mf::Dc& output, bool* refused = nullptr);

// Render with the wait cursor; a picture that is not loaded gives
// "Metafile not properly loaded." and (0, 0).
Size RenderPicture(Engine& engine, CMetafile& picture, mf::Dc& output, bool* refused = nullptr);

// Renders into a new picture and writes it as a placeable file. The fault
// when the file could not be written; nothing is shown for it.
PictureFault WritePicture(Engine& engine, CMetafile& picture, const std::filesystem::path& path);

// WritePicture into memory: `out` receives the bytes of the placeable file
// WritePicture would write (`name` is the picture's name in a fault).
PictureFault RenderToPlaceableBytes(Engine& engine, CMetafile& picture,
                                    const std::filesystem::path& name, mf::Bytes& out);

// WritePicture, showing a fault in one message. False when the file could not
// be written.
bool SaveToFile(Engine& engine, CMetafile& picture, const std::filesystem::path& path);

// Loads a placeable file, renders it and writes the result to `target`
// (which may be the source itself). The fault of the load or the write;
// nothing is shown for it. A failure leaves the target as it was.
PictureFault ImprovePlaceableFile(Engine& engine, const std::filesystem::path& source,
                                  const std::filesystem::path& target, double viewHeight);

// ImprovePlaceableFile into memory: `out` receives the improved picture as
// the bytes of a placeable file; nothing is written.
PictureFault ImprovePlaceableToBytes(Engine& engine, const std::filesystem::path& source,
                                     mf::Bytes& out, double viewHeight);

// ImprovePlaceableFile, showing a fault in one message. False when anything
// failed.
bool ImproveFile(Engine& engine, const std::filesystem::path& source,
                 const std::filesystem::path& target, double viewHeight);

}  // namespace qv
