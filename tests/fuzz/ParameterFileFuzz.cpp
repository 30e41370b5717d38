// The image-processing parameter file as the automatic-tone library reads it: the sub-block
// search, the automatic-tone parameter block, the second base gamma and the whole analysis of
// two small previews (8-bit colour and 16-bit gray), all with the input as the file.
#include "imaging/autotone/AdaptiveGammaGenerate.h"
#include "imaging/autotone/LoadSecondBaseGamma.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace {

constexpr char kProduct[] = "QX-88015K       ";

struct Preview {
    tagSTAD_IMAGE_INFO info{};
    std::vector<uint8_t> pixels;
};

// A smooth shading with a little texture, as a photograph's preview has.
Preview MakePreview(uint16_t colors, uint16_t bits) {
    const uint32_t width = 48, height = 32;
    Preview p;
    tagSTAD_IMAGE_INFO& i = p.info;
    i.DevType = 0x1080;
    i.Colors = colors;
    i.BitsPerSample = bits;
    i.ByteOrder16 = 1;
    i.ColorOrder = 1;
    i.ImageWidth = width;
    // Rows are packed without padding: 48 * 3 * 8 / 8 = 144 bytes in colour, 48 * 1 * 16 / 8 = 96
    // in gray.
    i.BytesPerLine = width * colors * bits / 8;
    i.ImageLength = height;
    i.ResolutionX = i.ResolutionY = 150;
    i.AreaPixels = width;
    i.AreaLines = height;
    i.GammaInputBits = i.GammaOutputBits = 16;
    p.pixels.resize(size_t(i.BytesPerLine) * height);
    size_t at = 0;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (uint16_t c = 0; c < colors; ++c) {
                // The sum wraps at 65,536 to stay within 16 bits. At x 47, y 31, c 2 it is 61,100
                // + 21,700 + 10,000 + 97 = 92,897, which becomes 27,361 and is stored as 106 in 8
                // bits.
                const uint32_t level = (x * 1300 + y * 700 + c * 5000 + (x * y % 7) * 97) % 65536;
                if (bits == 8) {
                    p.pixels[at++] = uint8_t(level >> 8);
                } else {
                    // Low byte first, whatever the host's own byte order.
                    p.pixels[at++] = uint8_t(level);
                    p.pixels[at++] = uint8_t(level >> 8);
                }
            }
    return p;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Larger inputs are skipped, which also keeps the narrowing to 32 bits below exact.
    if (size > 8u * 1024u * 1024u)
        return 0;
    const uint32_t fileSize = uint32_t(size);
    for (int32_t module : {0x10500, 0x10700}) {
        uint32_t stamp = 0, blockSize = 0, blockOffset = 0;
        if (SeekImageProcessingSubParameterBlock(module, kProduct, 0x1080, fileSize, data, &stamp,
                                                 &blockSize, &blockOffset) == 0) {
            // A found block, and the four bytes at stamp, must lie inside the file. The sums are
            // made in 64 bits: in 32, an offset of 0xFFFFFFF0 plus a size of 0x20 would wrap to
            // 0x10 and pass.
            if (uint64_t(blockOffset) + blockSize > size || uint64_t(stamp) + 4 > size)
                __builtin_trap();
        }
    }

    // Room for three tables of 65,536 entries. The analysis below is handed the same buffer, with
    // whatever the gamma loads left in it.
    std::vector<uint16_t> tables(3 * 65536);
    for (uint16_t count : {1, 3}) {
        tagL2BG_GAMMA_REQUEST request{9, 0x1080, 1, count, 1, 16, 16};
        tagL2BG_GAMMA_INFO info{};
        uint32_t bytes = 0;
        LoadSecondBaseGamma(kProduct, &request, &info, &bytes, tables.data(), fileSize, data);
    }

    // Built once, on the first input that gets this far, and kept for later ones.
    static Preview colour = MakePreview(3, 8);
    static Preview gray = MakePreview(1, 16);
    for (Preview* preview : {&colour, &gray}) {
        unsigned char kind = 0;
        tagSTAD_GAMMA_INFO gamma{};
        AdaptiveGammaGenerate(&kind, kProduct, &preview->info, preview->pixels.data(), &gamma,
                              tables.data(), fileSize, data);
        unsigned short documentType = 0;
        DocumentTypeRecognize(0, kProduct, &preview->info, preview->pixels.data(), &documentType,
                              fileSize, data);
    }
    return 0;
}
