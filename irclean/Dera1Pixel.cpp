// Pixel access shared by every step: a pixel starts at y * row bytes + x * channels * bits / 8;
// 16-bit samples are stored low byte first.
#include "irclean/Dera1Steps.h"

namespace {

constexpr uint32_t kResolutions[] = {400, 600, 800, 1200, 1600, 2400, 3200, 4800};

} // namespace

// Accepts listed values alone, with no rounding to a neighbour: 1200 passes, 1000 does not.
uint8_t IsDera1Resolution(uint32_t dpi) {
    for (uint32_t r : kResolutions)
        if (r == dpi)
            return 1;
    return 0;
}

// Does no bounds checks: x and y must lie inside the image, and colour needs room for cChannels
// values. The size_t casts keep offsets in large images from wrapping at 32 bits on 64-bit builds.
void GetPixelValue(const tagDERA1_IMAGE_INFO* info, const uint8_t* data, uint32_t x, uint32_t y,
                   uint32_t* colour) {
    const uint8_t* p =
        data + size_t(y) * info->dwRowBytes + size_t(x) * info->cChannels * info->cBits / 8;
    for (uint32_t c = 0; c < info->cChannels; ++c) {
        if (info->cBits == 16)
            colour[c] = uint32_t(p[2 * c]) | uint32_t(p[2 * c + 1]) << 8;
        else
            colour[c] = p[c];
    }
}

// Keeps just the low bits of each value, so the caller has to clamp first: 300 written to an 8-bit
// sample becomes 44.
void SetPixelValue(const tagDERA1_IMAGE_INFO* info, uint8_t* data, uint32_t x, uint32_t y,
                   const uint32_t* colour) {
    uint8_t* p =
        data + size_t(y) * info->dwRowBytes + size_t(x) * info->cChannels * info->cBits / 8;
    for (uint32_t c = 0; c < info->cChannels; ++c) {
        if (info->cBits == 16) {
            p[2 * c] = uint8_t(colour[c]);
            p[2 * c + 1] = uint8_t(colour[c] >> 8);
        } else {
            p[c] = uint8_t(colour[c]);
        }
    }
}

// Returns the code of the first rule the pair breaks. The pixel functions rely on these rules, as
// they treat anything but 16 bits as one byte per sample.
uint8_t CheckImageInfo(const tagDERA1_IMAGE_INFO* vis, const tagDERA1_IMAGE_INFO* ir) {
    if (!vis || !ir)
        return kDera1NullPointer;
    if ((vis->cChannels != 1 && vis->cChannels != 3) || ir->cChannels != 1)
        return kDera1BadChannels;
    if ((vis->cBits != 8 && vis->cBits != 16) || ir->cBits != 8)
        return kDera1BadBits;
    // The interleaving flag is ignored for a single channel, where it makes no difference.
    if (vis->cChannels == 3 && vis->cInterleaved != 1)
        return kDera1NotInterleaved;
    // Both images must have the same resolution, equal in x and y.
    if (!IsDera1Resolution(vis->dwResX) || vis->dwResX != vis->dwResY || ir->dwResX != ir->dwResY ||
        vis->dwResX != ir->dwResX)
        return kDera1BadResolution;
    if (vis->cNegative > 1)
        return kDera1BadNegative;
    if (vis->dwWidth != ir->dwWidth || vis->dwHeight != ir->dwHeight)
        return kDera1BadSize;
    // Rows shorter than their pixels would make every access run past the buffer.
    if (uint64_t(vis->dwRowBytes) * 8 < uint64_t(vis->dwWidth) * vis->cChannels * vis->cBits ||
        uint64_t(ir->dwRowBytes) * 8 < uint64_t(ir->dwWidth) * ir->cChannels * ir->cBits)
        return kDera1BadSize;
    return kDera1Ok;
}
