// Our pictures on the clipboard: the clipboard's picture description
// (mapping mode, suggested size in 0.01 mm, the picture's handle) with the
// pictures of the metafile services behind its handles.
#pragma once

#include "engine/metafile/metafile.h"
#include "platform/clipboard.h"

namespace qv::mf {

using platform::HMETAFILE;
using platform::METAFILEPICT;
using platform::MM_ANISOTROPIC;
using platform::MM_TEXT;

// The picture behind a handle. Only our own pictures are ever put on the
// clipboard, so a handle there names a Metafile (or nothing).
inline const Metafile* pictureOf(HMETAFILE handle) {
    return static_cast<const Metafile*>(handle.get());
}

}  // namespace qv::mf
