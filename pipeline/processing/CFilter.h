// The band convolution filter: smooths a stream of lines with a small kernel. Each output line
// comes out as soon as the lines below it have arrived. Taps outside the image (left, right,
// above the first line, below the last) are dropped and the remaining weights renormalised,
// so the borders keep their brightness.
#pragma once

#include <cstdint>

// The kernel: width and height (1 to 10), then 10 × 10 weights row by row, of which the top
// left kh × kw are used. Weights must not be negative and the centre tap must be positive.
struct FilterParam {
    int8_t kw;
    int8_t kh;
    int8_t weights[10][10];
};

// Opening arguments: bytes per pixel 1 (gray 8-bit), 2 (gray 16-bit), 3 (RGB 8-bit) or
// 6 (RGB 16-bit); 16-bit samples in host order.
struct SFilterImageInfo {
    uint32_t lineBytes;
    uint32_t width;
    uint32_t height;
    uint32_t bytesPerPixel;
    const FilterParam* param;
};

constexpr uint32_t kFilterOpenTag = 0x11992288;
constexpr uint32_t kFilterMaxKernel = 10;

struct FilterInfo {
    uint32_t tag; // kFilterOpenTag while open
    uint32_t lineBytes;
    uint32_t width;
    uint32_t height;
    uint32_t bytesPerPixel;
    uint8_t* block;                           // the one allocation holding every line buffer
    uint8_t* ring[kFilterMaxKernel];          // input lines, oldest first
    uint8_t* out[(kFilterMaxKernel + 1) / 2]; // output queue, next to be read first
    int32_t ringIndex[kFilterMaxKernel];      // source line of each ring slot, -1 outside the image
    uint8_t hw, hh, kw, kh, kwHalf, khLast;
    uint32_t marginBytes; // bytes per pixel × (hw − 1)
    uint32_t paddedWidth; // hw + width
    int32_t nextIndex;    // next source line; -1 after the last
    uint32_t ready;       // output lines ready
    int32_t* acc;         // sums of one output line, inside `block`
    FilterParam kernel;   // this filter's own copy of the kernel
};

// 0, or 1 when the arguments are unusable or the buffers cannot be allocated.
long kImg_FilterOpen(FilterInfo* info, uint32_t lineBytes, uint32_t width, uint32_t height,
                     uint32_t bytesPerPixel, const FilterParam* param);
// Takes the next source line; *ready = output lines ready. 0, or 2 for a record not open or
// with output lines still unread.
long kImg_FilterSend(FilterInfo* info, const uint8_t* line, uint32_t* ready);
// Copies the next output line (lineBytes); *ready = lines still ready. 0, or 3 when none is.
long kImg_FilterRead(FilterInfo* info, uint8_t* line, uint32_t* ready);
// Frees the buffers and clears the record; 0, or 2 for a record not open.
long kImg_FilterClose(FilterInfo* info);
// The effective weights for output pixel x with the current ring (taps outside the image
// weigh 0) and their sum, the divisor.
int32_t kImg_GetDivAndMatrix(const FilterInfo* info, uint32_t x,
                             int32_t weights[kFilterMaxKernel][kFilterMaxKernel]);

class CFilter {
public:
    CFilter();
    ~CFilter();
    CFilter(const CFilter&) = delete;
    CFilter& operator=(const CFilter&) = delete;

    // 0, or -108 when the filter cannot be opened.
    short Initialize(const SFilterImageInfo& info);
    // `line` holds one source line (*count must be 1, else -20005 and nothing changes). On
    // return *count is 1 when `line` now holds an output line, 0 when the line was consumed
    // without output. While output lines wait, a call returns the next one without taking
    // the buffer's line as input.
    short DoExecuteFilter(unsigned char* line, unsigned long* count);

private:
    uint32_t mWaiting = 0;
    FilterInfo mInfo{};
};
