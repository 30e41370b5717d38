/*
 * Runs a colour world over a pixel buffer in place, line by line and in bounded pieces, through
 * one reused bitmap descriptor. The format is tested before the world, so an unsupported depth
 * returns noErr even with a null world.
 */
#include "pipeline/imageops/PixelLayout.h"
#include "pipeline/imageops/UImage.h"
#include "toolbox/MacErrors.h"

#include <algorithm>

namespace {

// Colour matching is handed at most this many pixels at a time.
constexpr uint32_t kMatchPiecePixels = 10000;

} // namespace

CMError UImage::DoColorSync(const SImageParam& param, CMWorldRef world) {
    if (param.bits != 24 && param.bits != 48)
        return noErr;
    if (!world)
        return fnfErr;
    const uint32_t pixelBytes = imageops::BytesPerPixel(param.bits);
    if (!imageops::Walkable(param, pixelBytes))
        return noErr;
    CMBitmap bitmap{};
    bitmap.height = 1;
    bitmap.rowBytes = long(param.rowBytes);
    bitmap.pixelSize = long(param.bits);
    bitmap.space = param.bits == 24 ? cmRGB24Space : cmRGB48LSpace;
    for (uint32_t y = 0; y < param.height; ++y) {
        unsigned char* line = imageops::Line(param, y);
        for (uint32_t start = 0; start < param.width; start += kMatchPiecePixels) {
            bitmap.image = reinterpret_cast<char*>(line + size_t(start) * pixelBytes);
            // A line of 25000 pixels goes as 10000, 10000 and 5000.
            bitmap.width = long(std::min(param.width - start, kMatchPiecePixels));
            // The first error ends the run; pieces matched before it stay matched.
            if (CMError err = CWMatchBitmap(world, &bitmap, nullptr, nullptr, nullptr))
                return err;
        }
    }
    return noErr;
}
