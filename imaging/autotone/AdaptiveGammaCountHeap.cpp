/*
 * Counts, in one pass over an image area, how often each level occurs and how much neighbouring
 * pixels differ, for one gray or three colour channels. The public functions only choose the
 * sample layout; CountMono and CountRGB bind the workspace's histograms to the channels, and
 * CountArea does the counting. Results stay in the shared auto-tone workspace, and each call
 * starts its histograms again from zero. ExpandHeap256_to_65536 stands apart and derives a large
 * histogram from a small one.
 */
#include "imaging/autotone/AdaptiveGammaCountHeap.h"

#include "imaging/autotone/AutoToneWorkspace.h"

#include <cstdlib>
#include <cstring>

namespace {

// Widest area that the line buffer in CountArea can hold.
constexpr uint32_t kMaxAreaWidth = 10200;

// The order of the bytes in a 16-bit sample, or a single byte.
enum class SampleLayout { Byte, LeastFirst, MostFirst };

// The histograms of one channel.
struct ChannelHeaps {
    uint32_t* level;  // 256 bins
    uint32_t* level2; // 65536 bins, or null when the large histogram is derived afterwards
    // Bins of the absolute 8-bit difference to the pixel on the left (X) and to the one above (Y).
    uint32_t* edgeX;
    uint32_t* edgeY;
    uint32_t* edgeXTotal;
    uint32_t* edgeYTotal;
};

void Clear(uint32_t* heap, size_t bins) {
    // Channels of 8-bit images have no large histogram, so null is let through.
    if (heap)
        std::memset(heap, 0, bins * sizeof(uint32_t));
}

// Doubles bin 0 and returns the total of the doubled histogram.
uint32_t DoubleZeroBin(uint32_t* heap) {
    uint32_t total = 0;
    for (int i = 0; i < 256; ++i)
        total += heap[i];
    // Bin 0 is added a second time to match its doubling: 10 in bin 0 and 15 elsewhere give a
    // total of 35 and a bin 0 of 20.
    total += heap[0];
    heap[0] *= 2;
    return total;
}

// Visits every pixel of the area once, line by line from the top and each line from the left,
// and counts levels and neighbour differences of `channels` interleaved samples.
void CountArea(const tagSTAD_IMAGE_INFO* image, const void* pixels, SampleLayout layout,
               ChannelHeaps* heaps, int channels) {
    // Cleared before the width test, so an area that is too wide leaves empty histograms, not
    // those of an earlier image.
    for (int c = 0; c < channels; ++c) {
        Clear(heaps[c].level, 256);
        Clear(heaps[c].level2, 65536);
        Clear(heaps[c].edgeX, 256);
        Clear(heaps[c].edgeY, 256);
    }
    if (image->AreaPixels > kMaxAreaWidth)
        return;
    // The 8-bit levels of the line before, by channel. Nothing is in it until the first line has
    // passed, hence the l > 0 test below.
    uint8_t above[3][kMaxAreaWidth];
    const size_t bytesPerSample = layout == SampleLayout::Byte ? 1 : 2;
    const size_t bytesPerPixel = bytesPerSample * channels;
    const auto* base = static_cast<const uint8_t*>(pixels);

    for (uint32_t l = 0; l < image->AreaLines; ++l) {
        // Line and pixel starts count from the image's first pixel, and BytesPerLine covers any
        // padding. The casts make the products size_t, so large images don't overflow 32 bits.
        const uint8_t* line = base + size_t(image->AreaLineStart + l) * image->BytesPerLine +
                              size_t(image->AreaPixelStart) * bytesPerPixel;
        uint8_t left[3] = {};
        for (uint32_t p = 0; p < image->AreaPixels; ++p) {
            const uint8_t* px = line + p * bytesPerPixel;
            for (int c = 0; c < channels; ++c) {
                const uint8_t* s = px + c * bytesPerSample;
                // The most significant byte of a 16-bit sample. Differences use it too, so edge
                // histograms have 256 bins for each layout. Bytes 0x34, 0x12 in LeastFirst order
                // give level8 0x12 and level16 0x1234.
                uint8_t level8 = 0;
                uint16_t level16 = 0;
                switch (layout) {
                case SampleLayout::Byte:
                    level8 = s[0];
                    break;
                case SampleLayout::LeastFirst:
                    level8 = s[1];
                    level16 = static_cast<uint16_t>(s[0] | s[1] << 8);
                    break;
                case SampleLayout::MostFirst:
                    level8 = s[0];
                    level16 = static_cast<uint16_t>(s[0] << 8 | s[1]);
                    break;
                }
                ChannelHeaps& h = heaps[c];
                ++h.level[level8];
                if (h.level2)
                    ++h.level2[level16];
                // The first line has no line above and the first pixel no left neighbour: an area
                // of W x H gives W * (H - 1) differences in Y and (W - 1) * H in X.
                if (l > 0)
                    ++h.edgeY[std::abs(above[c][p] - level8)];
                if (p > 0)
                    ++h.edgeX[std::abs(left[c] - level8)];
                // Stored only after both comparisons, since this slot still held the pixel above.
                above[c][p] = level8;
                left[c] = level8;
            }
        }
    }
    for (int c = 0; c < channels; ++c) {
        *heaps[c].edgeXTotal = DoubleZeroBin(heaps[c].edgeX);
        *heaps[c].edgeYTotal = DoubleZeroBin(heaps[c].edgeY);
    }
}

void CountMono(const tagSTAD_IMAGE_INFO* image, const void* pixels, SampleLayout layout) {
    AutoToneWorkspace& w = AutoTone();
    ChannelHeaps heap{w.HeapDensityM,    layout == SampleLayout::Byte ? nullptr : w.HeapDensityM2,
                      w.HeapEdgeMx,      w.HeapEdgeMy,
                      &w.SampleOfEdgeMx, &w.SampleOfEdgeMy};
    CountArea(image, pixels, layout, &heap, 1);
    uint32_t total = 0;
    // Each pixel fell into one bin, so the sum is the number of pixels counted.
    for (int i = 0; i < 256; ++i)
        total += w.HeapDensityM[i];
    w.SampleOfDensityMONO = total;
}

void CountRGB(const tagSTAD_IMAGE_INFO* image, const void* pixels, SampleLayout layout) {
    AutoToneWorkspace& w = AutoTone();
    bool large = layout != SampleLayout::Byte;
    ChannelHeaps heaps[3] = {
        {w.HeapDensityR, large ? w.HeapDensityR2 : nullptr, w.HeapEdgeRx, w.HeapEdgeRy,
         &w.SampleOfEdgeRx, &w.SampleOfEdgeRy},
        {w.HeapDensityG, large ? w.HeapDensityG2 : nullptr, w.HeapEdgeGx, w.HeapEdgeGy,
         &w.SampleOfEdgeGx, &w.SampleOfEdgeGy},
        {w.HeapDensityB, large ? w.HeapDensityB2 : nullptr, w.HeapEdgeBx, w.HeapEdgeBy,
         &w.SampleOfEdgeBx, &w.SampleOfEdgeBy},
    };
    CountArea(image, pixels, layout, heaps, 3);
    uint32_t total = 0;
    // Red stands for all three: each channel counts every pixel once, so their sums are equal.
    for (int i = 0; i < 256; ++i)
        total += w.HeapDensityR[i];
    w.SampleOfDensityRGB = total;
}

} // namespace

void AdaptiveGammaCountHeap_MONO_8bit(const tagSTAD_IMAGE_INFO* image, const void* pixels) {
    CountMono(image, pixels, SampleLayout::Byte);
}

// Upper here means that the second byte in memory is the significant one.
void AdaptiveGammaCountHeap_MONO_Upper16bit(const tagSTAD_IMAGE_INFO* image, const void* pixels) {
    CountMono(image, pixels, SampleLayout::LeastFirst);
}

// Lower means that the first byte is the significant one.
void AdaptiveGammaCountHeap_MONO_Lower16bit(const tagSTAD_IMAGE_INFO* image, const void* pixels) {
    CountMono(image, pixels, SampleLayout::MostFirst);
}

void AdaptiveGammaCountHeap_RGB_24bit(const tagSTAD_IMAGE_INFO* image, const void* pixels) {
    CountRGB(image, pixels, SampleLayout::Byte);
}

void AdaptiveGammaCountHeap_RGB_Upper48bit(const tagSTAD_IMAGE_INFO* image, const void* pixels) {
    CountRGB(image, pixels, SampleLayout::LeastFirst);
}

void AdaptiveGammaCountHeap_RGB_Lower48bit(const tagSTAD_IMAGE_INFO* image, const void* pixels) {
    CountRGB(image, pixels, SampleLayout::MostFirst);
}

// Spreads each bin evenly over the 256 fine levels that share its high byte, keeping the total. A
// count of 600 gives q = 2 and r = 88: the 88 levels nearest the middle get 3 and the other 168
// get 2, again 600. All 65536 bins are written, so the target needs no clearing.
void ExpandHeap256_to_65536(const uint32_t* heap256, uint32_t* heap65536) {
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t n = heap256[i];
        uint32_t q = n / 256;
        uint32_t r = n - 256 * q;
        uint32_t* group = heap65536 + 256 * i;
        // The m-th bin visited from the middle outwards: 127, 128, 126, 129, ..., 0, 255.
        for (uint32_t m = 0; m < 256; ++m) {
            // Odd steps go up from 128 and even ones down from 127, so m = 254 reaches 0 and m =
            // 255 reaches 255, each offset once.
            int offset = (m % 2 == 1) ? 127 + int(m + 1) / 2 : 127 - int(m) / 2;
            group[offset] = m < r ? q + 1 : q;
        }
    }
}
