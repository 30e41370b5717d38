// Fuzz target: the backlight library over any image record, any pixels and any source file,
// short or long. Any input must end in a result code, with no access outside the image.
// fuzz-link: fvmakerlibs
//
// Input: the 16-byte image record in host order, then u8 level, u8 kind, u8 mode (bit 0:
// through files, bit 1: padded rows), then the pixels (memory: repeated to fill the image;
// files: the source file as given).
#include "makerlibs/Lufex7731.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kMaxImageBytes = 1 << 20;

const std::string& Folder() {
    static const std::string folder = [] {
        char name[] = "/tmp/lufex-fuzz-XXXXXX";
        return std::string(mkdtemp(name) ? name : "/tmp");
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < sizeof(LUFEX_IMAGE_INFO) + 3)
        return 0;
    LUFEX_IMAGE_INFO image;
    std::memcpy(&image, data, sizeof image);
    const uint16_t level = data[16] % 4;
    const uint16_t kind = data[17] % 4;
    const bool files = data[18] & 1;
    const uint32_t padding = (data[18] & 2) ? 3 : 0;
    data += 19;
    size -= 19;

    std::vector<uint64_t> work((LUFEX_WORK_SIZE() + 7) / 8);
    if (LUFEX_Initialize(work.data(), kind, level, 0, "fuzz", &image, 0, nullptr) != kLufexNoErr)
        return 0;
    const uint32_t pixelBytes = (image.colour == kLufexColourRGB ? 3u : 1u) * (image.bits / 8u);
    const uint32_t rowBytes = image.width * pixelBytes + padding;
    if (size_t(rowBytes) * image.height > kMaxImageBytes)
        return 0;

    if (!files) {
        std::vector<uint8_t> pixels(size_t(rowBytes) * image.height);
        for (size_t i = 0; i < pixels.size() && size > 0; ++i)
            pixels[i] = data[i % size];
        const LUFEX_DATA d{pixels.data(), rowBytes, kLufexInMemory, 0};
        LUFEX_Correction(work.data(), kind, level, 0, "fuzz", &d, &d, &image, nullptr, nullptr, 500,
                         0, nullptr);
    } else {
        const std::string source = Folder() + "/src", destination = Folder() + "/dst";
        if (FILE* f = std::fopen(source.c_str(), "wb")) {
            std::fwrite(data, 1, size, f);
            std::fclose(f);
        }
        const LUFEX_DATA src{source.c_str(), rowBytes, kLufexInFile, 0};
        const LUFEX_DATA dst{destination.c_str(), 0, kLufexInFile, 0};
        LUFEX_Correction(work.data(), kind, level, 0, "fuzz", &src, &dst, &image, nullptr, nullptr,
                         1, 0, nullptr);
        unlink(source.c_str());
        unlink(destination.c_str());
    }
    LUFEX_Terminate(work.data());
    return 0;
}
