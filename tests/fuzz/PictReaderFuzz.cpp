// PICT pictures from anywhere: read with and without the 512-byte file header. A picture the
// reader accepts has a canvas of its frame's size and image records on even offsets.
#include "tools/fvscan/PictReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const bool fileHeader : {true, false}) {
        fv::pict::PictReadOptions options;
        options.fileHeader = fileHeader;
        options.maxPixels = size_t(1) << 20;
        fv::pict::PictPicture pic;
        std::string error;
        if (!fv::pict::ReadPict(data, size, options, pic, error))
            continue;
        if (pic.pixels.size() != size_t(pic.frame.Width()) * size_t(pic.frame.Height()))
            std::abort();
        for (const auto& image : pic.images) {
            if (image.offset % 2)
                std::abort();
        }
    }
    std::vector<uint8_t> unpacked;
    fv::pict::UnpackBitsTo(data, size, size * 2, unpacked);
    return 0;
}
