// Fuzz target: preparing scanned pixels for the automatic tone. The pixels, the image's
// geometry and the area (possibly the head of a crop polygon with any corners) come from the
// input; the preparation must answer a buffer that holds exactly what its record says, or
// nothing, and never read outside the image.
//
// Input: u8 width - 1, u8 height - 1, u8 format (bit 0: three samples, bit 1: 16 bits,
// bit 2: a crop polygon, bit 3: the image is a film image), four u8 area edges (left, top,
// right, bottom), eight u8 polygon corner coordinates, then the pixels (repeated to fill).
#include "fuzz/support/ImageCacheFolder.h"
#include "core/support/CCommonRoutine.h"
#include "imaging/autotone/AdaptiveGammaGenerate.h"
#include "pipeline/image/CImage.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

using fv::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fv::fuzz::ImageCacheFolder cache;
    constexpr size_t kHeader = 15;
    if (size < kHeader)
        return 0;
    const int width = data[0] % 96 + 1, height = data[1] % 96 + 1;
    const uint8_t format = data[2];
    const long spp = (format & 1) ? 3 : 1, bits = (format & 2) ? 16 : 8;
    const EImageClass imageClass = (format & 8) ? kImageClassFilm : kImageClassFlatbed;
    CImage image(Rect{0, 0, int16_t(height), int16_t(width)}, 150, bits, spp, 0, imageClass, 0);
    std::vector<unsigned char> rows(size_t(width) * height * spp * bits / 8);
    const uint8_t* pixels = data + kHeader;
    const size_t count = size - kHeader;
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = count ? pixels[i % count] : uint8_t(i);
    Check(image.SetRawData(0, height, rows.data()) == 0);

    SPoly polygon;
    polygon.rect.SetRect(data[3], data[4], data[5], data[6]);
    for (int i = 0; i < 4; ++i)
        polygon.point[i] = TPoint<double>(data[7 + 2 * i], data[8 + 2 * i]);
    tagSTAD_IMAGE_INFO info{};
    std::unique_ptr<unsigned char, void (*)(unsigned char*)> buffer(
        image.MakeStadImageInfo(150, &polygon.rect, info, (format & 4) ? 1 : 0, nullptr),
        [](unsigned char* p) { kDisposePtr(reinterpret_cast<char*>(p)); });
    if (!buffer)
        return 0;
    const uint32_t pixelBytes = uint32_t(info.Colors) * info.BitsPerSample / 8;
    Check(info.ImageWidth >= 50 && info.ImageLength >= 50);
    Check(info.BytesPerLine % 4 == 0);
    Check(info.BytesPerLine >= info.ImageWidth * pixelBytes);
    Check(info.BytesPerLine - info.ImageWidth * pixelBytes <= 3);
    Check(info.AreaPixels == info.ImageWidth && info.AreaLines == info.ImageLength);
    // Every byte the record promises is there.
    unsigned sum = 0;
    for (size_t i = 0; i < size_t(info.BytesPerLine) * info.ImageLength; ++i)
        sum += buffer.get()[i];
    (void)sum;
    return 0;
}
