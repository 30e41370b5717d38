// Fuzz target: the fading library's use of a fading-correction record that may come from a
// saved image, and its analysis of any pixels. Any input must end in a result code, with no
// access outside the record, the line or the image.
// fuzz-link: fvmakerlibs
//
// Input: the pair of records (6712 bytes), then u8 width, then the pixels of a line (also
// read as a small image of that width).
#include "makerlibs/FDMEND7731.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kGERCCRecordPairSize + 1)
        return 0;
    const std::vector<uint8_t> record(data, data + kGERCCRecordPairSize);
    const uint32_t width = data[kGERCCRecordPairSize];
    const uint8_t* pixels = data + kGERCCRecordPairSize + 1;
    const size_t pixelSize = size - kGERCCRecordPairSize - 1;

    for (uint8_t bits : {uint8_t(8), uint8_t(16)}) {
        const uint32_t rowBytes = width * 3 * (bits / 8u);
        if (rowBytes > pixelSize)
            continue;
        std::vector<uint8_t> out(rowBytes);
        const tagGERCC_LINE_INFO line{width, rowBytes, 3, bits};
        GERCCExecute(record.data(), &line, pixels, out.data());

        if (rowBytes == 0)
            continue;
        const tagGERCC_IMAGE_INFO image{width, uint32_t(pixelSize / rowBytes), rowBytes, 0, 3,
                                        bits};
        const tagGERCC_REQUEST request{0, 0, 0};
        std::vector<uint8_t> analysed(kGERCCRecordPairSize);
        if (GERCCInciry(nullptr, 0, "fuzz", &request, analysed.data(), bits % 3, &image, pixels) ==
            kGERCCNoErr)
            GERCCExecute(analysed.data(), &line, pixels, out.data());
    }
    return 0;
}
