/*
 * Convolves a stream of image lines with a small weight kernel while holding just kh input lines.
 * kImg_FilterOpen carves the ring, the output queue and the sums out of one block. kImg_FilterSend
 * shifts a line into the ring and has CalcLine queue a result once enough lines have arrived;
 * kImg_FilterRead takes results off the queue, which must be empty before the next send. The last
 * send queues all lines still held back. CFilter wraps this for a caller that uses one buffer for
 * input and output and keeps calling until those lines are out.
 */
#include "pipeline/processing/CFilter.h"

#include "core/messages/MessageCodes.h"
#include "core/support/CCommonRoutine.h"
#include "toolbox/MacErrors.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

bool IsOpen(const FilterInfo* info) {
    return info && info->tag == kFilterOpenTag;
}

uint32_t Channels(uint32_t bytesPerPixel) {
    return bytesPerPixel % 3 == 0 ? 3 : 1;
}

// The size limits are tested first because the loops index the weights with them. With even sizes
// the centre is off the middle: a 4 × 4 kernel has hw = hh = 2, so its centre tap is row 2, column
// 1.
bool ValidKernel(const FilterParam& p) {
    if (p.kw < 1 || p.kw > int8_t(kFilterMaxKernel) || p.kh < 1 || p.kh > int8_t(kFilterMaxKernel))
        return false;
    for (int r = 0; r < p.kh; ++r) {
        for (int c = 0; c < p.kw; ++c) {
            if (p.weights[r][c] < 0)
                return false;
        }
    }
    const int hw = (p.kw + 1) / 2;
    const int hh = (p.kh + 1) / 2;
    return p.weights[p.kh - hh][hw - 1] > 0;
}

template <typename Sample>
const Sample* SamplesOf(const uint8_t* buffer) {
    return reinterpret_cast<const Sample*>(buffer);
}

// One output line from the input ring, centred on ring slot kh − hh. The ring's margins and
// its slots outside the image hold zeros, so the raw kernel sums exactly the taps inside the
// image; the divisor is the sum of those taps' weights.
template <typename Sample>
void CalcLine(FilterInfo& f, uint8_t* outBuffer) {
    const uint32_t ch = Channels(f.bytesPerPixel);
    const size_t n = size_t(f.width) * ch;
    int32_t* acc = f.acc;
    std::fill(acc, acc + n, 0);
    // Weights per kernel column, summed over the rows inside the image, so that the divisor of a
    // pixel near the left or right edge needs just a few additions. The sums in acc stay within 32
    // bits: 100 taps × 127 × 65535 is about 832 million.
    int32_t colSum[kFilterMaxKernel] = {};
    for (uint32_t r = 0; r < f.kh; ++r) {
        if (f.ringIndex[r] < 0)
            continue;
        const Sample* row = SamplesOf<Sample>(f.ring[r]);
        for (uint32_t c = 0; c < f.kw; ++c) {
            const int32_t w = f.kernel.weights[r][c];
            colSum[c] += w;
            if (w == 0)
                continue;
            const Sample* src = row + size_t(c) * ch;
            for (size_t s = 0; s < n; ++s)
                acc[s] += w * int32_t(src[s]);
        }
    }
    const int32_t maxValue = sizeof(Sample) == 1 ? 255 : 65535;
    Sample* out = reinterpret_cast<Sample*>(outBuffer + f.marginBytes);
    // Tap c of pixel x reads image column x − hw + 1 + c.
    int32_t inner = 0;
    for (uint32_t c = 0; c < f.kw; ++c)
        inner += colSum[c];
    for (uint32_t x = 0; x < f.width; ++x) {
        const int64_t first = int64_t(x) - f.hw + 1;
        int32_t d = inner;
        // With a 3 × 3 kernel of ones, the top output line has two rows inside the image, so each
        // colSum is 2. Inner pixels divide by 6; at x = 0, first is −1, column 0 drops out and the
        // divisor is 4.
        if (first < 0 || first + f.kw > int64_t(f.width)) {
            d = 0;
            for (uint32_t c = 0; c < f.kw; ++c) {
                if (first + c >= 0 && first + c < int64_t(f.width))
                    d += colSum[c];
            }
        }
        for (uint32_t k = 0; k < ch; ++k) {
            const size_t s = size_t(x) * ch + k;
            const int32_t v = d > 0 ? acc[s] / d : 0;
            out[s] = Sample(std::min(v, maxValue));
        }
    }
}

void calcFilterInfo(FilterInfo& f) {
    uint8_t* target = f.out[f.ready];
    if (f.bytesPerPixel == 2 || f.bytesPerPixel == 6)
        CalcLine<uint16_t>(f, target);
    else
        CalcLine<uint8_t>(f, target);
    ++f.ready;
}

} // namespace

long kImg_FilterOpen(FilterInfo* info, uint32_t lineBytes, uint32_t width, uint32_t height,
                     uint32_t bytesPerPixel, const FilterParam* param) {
    if (!info)
        return 1;
    // Cleared before the checks, so a rejected open leaves a record that the other calls refuse.
    // The old block pointer is lost here, which is why an open record has to be closed first.
    std::memset(info, 0, sizeof(*info));
    if (!param || !ValidKernel(*param) || width == 0 ||
        (bytesPerPixel != 1 && bytesPerPixel != 2 && bytesPerPixel != 3 && bytesPerPixel != 6) ||
        uint64_t(lineBytes) < uint64_t(width) * bytesPerPixel)
        return 1;
    FilterInfo f{};
    f.kernel = *param;
    f.kw = uint8_t(param->kw);
    f.kh = uint8_t(param->kh);
    f.hw = uint8_t((f.kw + 1) / 2);
    f.hh = uint8_t((f.kh + 1) / 2);
    f.kwHalf = uint8_t(f.kw / 2);
    f.khLast = uint8_t(f.kh - 1);
    f.lineBytes = lineBytes;
    f.width = width;
    f.height = height;
    f.bytesPerPixel = bytesPerPixel;
    f.marginBytes = bytesPerPixel * (f.hw - 1u);
    f.paddedWidth = f.hw + width;
    // Room for the padded line and the right-hand taps; a line wider than its pixels (row
    // padding) must fit behind the margin as well.
    uint64_t bufferBytes = (uint64_t(bytesPerPixel) * f.paddedWidth + 256) / 4 * 4;
    bufferBytes =
        std::max<uint64_t>(bufferBytes, (f.marginBytes + uint64_t(lineBytes) + 3) / 4 * 4);
    const uint64_t accBytes = uint64_t(width) * Channels(bytesPerPixel) * sizeof(int32_t);
    const uint64_t total = bufferBytes * (f.kh + f.hh) + accBytes;
    if (total > uint64_t(LONG_MAX))
        return 1;
    // CalcLine counts on zeros in the ring's margins, and kImg_FilterSend never writes there, so
    // the zeros have to come with the allocation.
    f.block = reinterpret_cast<uint8_t*>(kNewPtr(long(total)));
    if (!f.block)
        return 1;
    for (uint32_t r = 0; r < f.kh; ++r) {
        f.ring[r] = f.block + bufferBytes * r;
        f.ringIndex[r] = -1;
    }
    for (uint32_t o = 0; o < f.hh; ++o)
        f.out[o] = f.block + bufferBytes * (f.kh + o);
    // Each line buffer is a multiple of 4 bytes long, which keeps the sums behind them aligned for
    // int32_t.
    f.acc = reinterpret_cast<int32_t*>(f.block + bufferBytes * (f.kh + f.hh));
    f.nextIndex = 0;
    f.tag = kFilterOpenTag;
    *info = f;
    return 0;
}

long kImg_FilterSend(FilterInfo* info, const uint8_t* line, uint32_t* ready) {
    if (!IsOpen(info) || !line)
        return 2;
    FilterInfo& f = *info;
    // The output queue holds one call's lines; they must be read before the next send.
    if (f.ready > 0)
        return 2;
    // An image no taller than the kernel passes through unfiltered, one line out for each line in;
    // the ring and nextIndex stay unused.
    if (f.height <= f.kh) {
        std::memcpy(f.out[0] + f.marginBytes, line, f.lineBytes);
        f.ready = 1;
        if (ready)
            *ready = f.ready;
        return 0;
    }
    const uint32_t imageBytes = f.width * f.bytesPerPixel;
    const bool last = f.nextIndex >= int32_t(f.height) - 1;
    const uint32_t n = last ? f.hh : 1;
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t* oldest = f.ring[0];
        std::memmove(f.ring, f.ring + 1, sizeof(f.ring[0]) * (f.kh - 1));
        std::memmove(f.ringIndex, f.ringIndex + 1, sizeof(f.ringIndex[0]) * (f.kh - 1));
        f.ring[f.kh - 1] = oldest;
        f.ringIndex[f.kh - 1] = f.nextIndex;
        // Copies the pixels without the row padding, which would land in the right margin and be
        // summed as image. The slots pushed in after the last line hold zeros and index −1, so
        // they add neither samples nor weight.
        if (i == 0 && f.nextIndex >= 0)
            std::memcpy(oldest + f.marginBytes, line, imageBytes);
        else
            std::memset(oldest + f.marginBytes, 0, imageBytes);
        if (f.nextIndex >= int32_t(f.hh) - 1 || f.nextIndex < 0)
            calcFilterInfo(f);
        f.nextIndex =
            f.nextIndex >= 0 && f.nextIndex < int32_t(f.height) - 1 ? f.nextIndex + 1 : -1;
    }
    if (ready)
        *ready = f.ready;
    return 0;
}

long kImg_FilterRead(FilterInfo* info, uint8_t* line, uint32_t* ready) {
    if (!IsOpen(info) || info->ready == 0 || !line)
        return 3;
    FilterInfo& f = *info;
    std::memcpy(line, f.out[0] + f.marginBytes, f.lineBytes);
    --f.ready;
    // Rotates pointers instead of moving lines; the buffer just read goes to the back for reuse.
    // An emptied queue needs no rotation, as the next result is written to out[0].
    if (f.ready > 0) {
        uint8_t* first = f.out[0];
        std::memmove(f.out, f.out + 1, sizeof(f.out[0]) * (f.hh - 1));
        f.out[f.hh - 1] = first;
    }
    if (ready)
        *ready = f.ready;
    return 0;
}

long kImg_FilterClose(FilterInfo* info) {
    if (!IsOpen(info))
        return 2;
    kDisposePtr(reinterpret_cast<char*>(info->block));
    std::memset(info, 0, sizeof(*info));
    return 0;
}

// Applies CalcLine's tap test to a single pixel and fills all 100 entries; a record not open gives
// zeros and the sum 0. The rows come from the ring as it stands, so after the last send the answer
// describes the last line queued, not the next one to be read.
int32_t kImg_GetDivAndMatrix(const FilterInfo* info, uint32_t x,
                             int32_t weights[kFilterMaxKernel][kFilterMaxKernel]) {
    int32_t sum = 0;
    for (uint32_t r = 0; r < kFilterMaxKernel; ++r) {
        for (uint32_t c = 0; c < kFilterMaxKernel; ++c) {
            int32_t w = 0;
            if (IsOpen(info) && r < info->kh && c < info->kw && info->ringIndex[r] >= 0) {
                int64_t col = int64_t(x) - info->hw + 1 + c;
                if (col >= 0 && col < int64_t(info->width))
                    w = info->kernel.weights[r][c];
            }
            weights[r][c] = w;
            sum += w;
        }
    }
    return sum;
}

CFilter::CFilter() = default;

CFilter::~CFilter() {
    if (IsOpen(&mInfo))
        kImg_FilterClose(&mInfo);
}

short CFilter::Initialize(const SFilterImageInfo& info) {
    if (IsOpen(&mInfo))
        kImg_FilterClose(&mInfo);
    mWaiting = 0;
    if (kImg_FilterOpen(&mInfo, info.lineBytes, info.width, info.height, info.bytesPerPixel,
                        info.param) != 0)
        return memFullErr;
    return noErr;
}

// After the last source line the caller goes on calling with *count = 1 until the waiting lines
// are out: one extra call for kh = 3, where hh − 1 = 1. When a send or read fails, its code (2 or
// 3) is returned and *count stays 0.
short CFilter::DoExecuteFilter(unsigned char* line, unsigned long* count) {
    if (!count || *count != 1)
        return kGeneralErr;
    *count = 0;
    if (mWaiting == 0) {
        uint32_t ready = 0;
        if (long err = kImg_FilterSend(&mInfo, line, &ready))
            return short(err);
        mWaiting = ready;
        if (mWaiting == 0)
            return noErr;
    }
    uint32_t left = 0;
    if (long err = kImg_FilterRead(&mInfo, line, &left))
        return short(err);
    mWaiting = left;
    *count = 1;
    return noErr;
}
