// Native images from anywhere: the TIFF reader of fvscan's native transfer. An image it
// accepts has exactly its rows' bytes, within the bound it was given.
// fuzz-link: fvscan_lib
#include "ExitStatus.h"
#include "NativeImageReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr uint64_t kBound = uint64_t(1) << 22;
    try {
        const fv::scan::DecodedImage image = fv::scan::ReadNativeImage(data, size, kBound);
        if (image.pixels.size() != image.shape.rowBytes * image.shape.length ||
            image.pixels.size() > kBound)
            std::abort();
    } catch (const fv::scan::ScanError&) {
    }
    return 0;
}
