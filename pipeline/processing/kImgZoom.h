// The streaming resampler: scales an image that arrives line by line, holding only two
// accumulator lines and two weight tables whatever the image's height.
//
// Reduction averages the source pixels under each destination pixel by area (fractional edge
// weights); enlargement interpolates linearly between the two nearest source pixels, the
// first and last destination pixels sitting on the first and last source pixels. Width and
// height follow the same two rules separately, in integer arithmetic on 32-bit accumulators.
//
// Calling order: kImg_ZoomOpen; for each source line kImg_ZoomSend, then exactly *ready calls
// of kImg_ZoomRead (or kImg_ZoomRead2); kImg_ZoomClose. Results are 0 or one of the codes
// below, passed through kErr_Encode.
#pragma once

#include <cstdint>

// Sample formats: gray bytes, gray 16-bit, RGB bytes, RGB 16-bit (samples packed, host order).
enum : uint32_t {
    kZoomFormatGray8 = 8,
    kZoomFormatGray16 = 16,
    kZoomFormatRGB8 = 24,
    kZoomFormatRGB16 = 48,
};

// The sample format of pixels of `bits` bits: each format is named by its pixel size; 0 when
// the resampler has none of that size.
constexpr uint32_t ZoomFormatOfBits(uint32_t bits) {
    switch (bits) {
    case kZoomFormatGray8:
    case kZoomFormatGray16:
    case kZoomFormatRGB8:
    case kZoomFormatRGB16:
        return bits;
    default:
        return 0;
    }
}

enum : unsigned long {
    kZoomErrMemory = 769,   // allocation failed, no record, or a call out of order
    kZoomErrBadSize = 1776, // a size of 0 or an unknown format
    kZoomErrDivisor = 1777, // a divisor the 32-bit accumulators cannot hold
};

// The resampler's state. Tables and buffers are zero-filled blocks of kMem_NewMemory.
struct kZoomInfo {
    uint32_t format;
    uint32_t srcWidth;
    uint32_t srcHeight;
    uint32_t dstWidth;
    uint32_t dstHeight;
    uint32_t samplesPerLine; // destination samples per line
    uint32_t linesSent;
    uint32_t linesRead;
    uint32_t linesReady;
    uint32_t vertPos; // read position (in words) in the vertical enlargement table
    uint32_t* hTable;
    uint32_t* vTable;
    uint32_t hDivisor;
    uint32_t vDivisor; // after opening, possibly the product of both divisors
    uint32_t newerIsB; // enlargement: which buffer holds the newer source line
    uint32_t* lineA;
    uint32_t* lineB;
    uint32_t reuse; // height reduction: the last source line also starts the next line
    uint32_t firstWeight;
    uint32_t fullLines;
    uint32_t lastWeight;
};

unsigned long kImg_ZoomOpen(kZoomInfo** info, uint32_t dstWidth, uint32_t dstHeight,
                            uint32_t srcWidth, uint32_t srcHeight, uint32_t format);
unsigned long kImg_ZoomClose(kZoomInfo** info);
unsigned long kImg_ZoomSend(kZoomInfo* info, const void* srcLine, uint32_t* ready);
unsigned long kImg_ZoomRead(kZoomInfo* info, void* dstLine, uint32_t* ready);
// Like kImg_ZoomRead, but writes each pixel's one or three samples at `dst` and advances by
// `pixelStride` bytes per pixel (to fill the colour samples of wider pixels).
unsigned long kImg_ZoomRead2(kZoomInfo* info, void* dst, uint32_t pixelStride, uint32_t* ready);

// Zero-filled allocation (kZoomErrMemory on failure) and release, which clears the pointer.
// The context is not used.
unsigned long kMem_NewMemory(void* context, unsigned long size, void** pointer);
void kMem_DisMemory(void* context, void** pointer);
