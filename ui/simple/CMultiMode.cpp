/*
 * Tells a card from photographs by the mean brightness of a one-pixel-wide strip near the left
 * edge of the glass. The strip is set in 1/1200 inch, turned into pixels, cut to the given area
 * and to the image, and then averaged for each channel. The answer is 1 only if every channel's
 * mean lies below the threshold; input that can't be judged answers 0, the same as photographs.
 */
#include "ui/simple/CMultiMode.h"

#include "core/types/UGeometry.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// The strip, in 1/1200 inch on the glass.
constexpr uint32_t kStripUnits = 1200;
constexpr uint32_t kStripLeft = 240;
constexpr uint32_t kStripTop = 1200;
constexpr uint32_t kStripBottom = 12000;

// Right and bottom are exclusive. Intersect can leave the edges crossed, so Empty has to be asked
// before the span is used. Signed 64-bit edges let the shift by an area's origin go below 0
// without wrapping.
struct SSpan {
    int64_t left, top, right, bottom;
    bool Empty() const { return left >= right || top >= bottom; }
    void Intersect(int64_t l, int64_t t, int64_t r, int64_t b) {
        left = std::max(left, l);
        top = std::max(top, t);
        right = std::min(right, r);
        bottom = std::min(bottom, b);
    }
};

struct SSamples {
    uint32_t channels;
    uint32_t bytes;
};

// Zero channels mark a mode that is not judged; the caller must stop there.
SSamples SamplesOf(EColorMode mode) {
    switch (mode) {
    case kGray8Mode:
        return {1, 1};
    case kGray16Mode:
        return {1, 2};
    case kColor8Mode:
    case kColor8AltMode:
        return {3, 1};
    case kColor16Mode:
        return {3, 2};
    default:
        return {0, 0};
    }
}

uint32_t ToPixels(uint32_t units, unsigned long resolution) {
    return ConvertRes_<uint32_t>(units, kStripUnits, uint32_t(resolution));
}

} // namespace

unsigned char CMultiMode::CardPhotoDistinction(EColorMode mode, unsigned long xResolution,
                                               unsigned long yResolution, unsigned long width,
                                               unsigned long height, const unsigned char* pixels,
                                               unsigned char threshold, const Rect* area,
                                               unsigned long rowBytes) {
    const auto [channels, sampleBytes] = SamplesOf(mode);
    // Black and white (and anything unknown) has no tone to judge.
    if (channels == 0 || !pixels)
        return 0;
    const uint64_t pixelBytes = uint64_t(channels) * sampleBytes;
    const uint64_t stride = rowBytes ? uint64_t(rowBytes) : uint64_t(width) * pixelBytes;
    // Rows closer together than their own pixels would overlap, so such a distance is refused.
    if (stride < uint64_t(width) * pixelBytes)
        return 0;

    // At 75 dpi this is column 15, rows 75 to 749.
    const int64_t left = ToPixels(kStripLeft, xResolution);
    SSpan strip{left, ToPixels(kStripTop, yResolution), left + 1,
                ToPixels(kStripBottom, yResolution)};
    // The area is in glass pixels like the strip, so the cut comes first and the shift to the
    // image's own origin after it: with an area starting at column 10, glass column 15 becomes
    // image column 5.
    if (area) {
        strip.Intersect(area->left, area->top, area->right, area->bottom);
        if (strip.Empty())
            return 0;
        strip.left -= area->left;
        strip.right -= area->left;
        strip.top -= area->top;
        strip.bottom -= area->top;
    }
    // A short image (or an area reaching past it) must not be read beyond its last pixel.
    strip.Intersect(0, 0, int64_t(width), int64_t(height));
    // Also keeps the count below from being 0 when it divides.
    if (strip.Empty())
        return 0;

    uint64_t sums[3] = {};
    for (int64_t y = strip.top; y < strip.bottom; ++y) {
        const unsigned char* row = pixels + uint64_t(y) * stride;
        for (int64_t x = strip.left; x < strip.right; ++x) {
            const unsigned char* px = row + uint64_t(x) * pixelBytes;
            for (uint32_t c = 0; c < channels; ++c) {
                if (sampleBytes == 2) {
                    // Copied bytewise because a row need not start at an even address; the sample
                    // is taken in the machine's byte order.
                    uint16_t v;
                    std::memcpy(&v, px + 2 * c, 2);
                    sums[c] += v;
                } else {
                    sums[c] += px[c];
                }
            }
        }
    }
    const uint64_t count = uint64_t(strip.right - strip.left) * uint64_t(strip.bottom - strip.top);
    for (uint32_t c = 0; c < channels; ++c) {
        // A 16-bit mean is brought down to the threshold's 8-bit scale: 12800 becomes 50.
        uint64_t mean = sums[c] / count;
        if (sampleBytes == 2)
            mean >>= 8;
        // A mean equal to the threshold is not dark, and one such channel settles the answer.
        if (!(threshold > mean))
            return 0;
    }
    return 1;
}
