// The image cache of the image fuzz targets: opened in a folder of their own on first use and
// closed, with the folder removed, when the program ends.
#pragma once

#include "pipeline/image/CImage.h"

#include "support/TestEnvironment.h"
#include "toolbox/Files.h"

#include <cstdint>
#include <cstdlib>

namespace fv::fuzz {

// Stops the run when a property that must hold for every input does not.
inline void Check(bool condition) {
    if (!condition)
        std::abort();
}

struct ImageCacheFolder {
    fv::test::TempDir dir;
    ImageCacheFolder() {
        int32_t dirID = 0;
        Check(fv::files::DirIDForPath(dir.path(), dirID) == noErr);
        CImage::InitializeImageCache(kFVVolumeRefNum, dirID);
    }
    ~ImageCacheFolder() { CImage::ReleaseImageCache(); }
};

} // namespace fv::fuzz
