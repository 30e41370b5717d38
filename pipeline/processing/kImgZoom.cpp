/*
 * Resizes gray or RGB images of 8 or 16 bits a sample line by line, with integer weights worked
 * out once when a job is opened. The caller opens a job, sends one source line, reads as many
 * destination lines as that send reported ready, sends the next line, and finally closes the job.
 * Each source line first passes horizontally into a line of 32-bit accumulators; the vertical step
 * then blends two such lines when enlarging, or sums several when reducing. Division by the total
 * weight is put off to the read where the sums fit. All state between calls lives in the
 * kZoomInfo, including the position in the vertical table, so calls out of order are refused.
 */
#include "pipeline/processing/kImgZoom.h"

#include "core/support/CCommonRoutine.h"
#include "core/messages/ShowMessage.h"
#include "pipeline/processing/ReciprocalDivider.h"

#include <climits>
#include <cstring>

namespace {

constexpr uint32_t kUnitWeight = 65536; // enlargement weights of a pair add up to this

// Largest divisor that keeps every accumulator within 32 bits: 65535 × 65536 and
// 255 × 16777216 both fit.
uint32_t DivisorLimit(uint32_t format) {
    return (format == kZoomFormatGray16 || format == kZoomFormatRGB16) ? 65536u : 16777216u;
}

uint32_t Channels(uint32_t format) {
    return (format == kZoomFormatRGB8 || format == kZoomFormatRGB16) ? 3 : 1;
}

bool IsWide(uint32_t format) {
    return format == kZoomFormatGray16 || format == kZoomFormatRGB16;
}

// One row {q, w0, w1, mid} per destination pixel; a source pixel weighs `dst`, a destination
// pixel `src` in all.
void CalcReduceParam(uint32_t* table, uint32_t dst, uint32_t src) {
    for (uint32_t i = 0; i < dst; ++i) {
        // Positions are counted in units of 1/dst source pixel, so one source pixel is dst units
        // wide. Reducing 5 to 2 gives rows {0, 2, 1, 1} and {2, 1, 0, 2}: pixel 2 is split 1 and 1
        // between the two results, and each row's weights add up to 5.
        uint64_t a = uint64_t(i) * src;
        uint32_t w0 = dst - uint32_t(a % dst);
        uint32_t w1 = uint32_t((a + src) % dst);
        uint32_t* row = table + 4 * uint64_t(i);
        row[0] = uint32_t(a / dst);
        row[1] = w0;
        row[2] = w1;
        row[3] = (src - w0 - w1) / dst;
    }
}

// Per source pixel j a count, then that many pairs (wPrev, wCur) of destination pixels made
// from s[j - 1] and s[j]. False when the groups do not add up to `dst`.
bool CalcExpandParam(uint32_t* table, uint32_t dst, uint32_t src, uint32_t unit) {
    uint64_t pos = 0;
    // A single source pixel has no neighbour to blend with, and src - 1 would be 0, so every
    // destination pixel takes it whole through wCur.
    if (src == 1) {
        table[pos++] = dst;
        for (uint32_t i = 0; i < dst; ++i) {
            table[pos++] = 0;
            table[pos++] = unit;
        }
        return true;
    }
    uint32_t i = 0;
    for (uint32_t j = 0; j < src; ++j) {
        uint64_t countSlot = pos++;
        table[countSlot] = 0;
        while (i < dst) {
            // The first and last pixels of both sides coincide, so destination pixel i lies at i ×
            // (src - 1) / (dst - 1). Here dst > src >= 2, so the divisor is at least 2.
            uint64_t position = uint64_t(i) * (src - 1);
            uint64_t k = position / (dst - 1);
            uint64_t f = position % (dst - 1);
            // The group is the source pixel at or just after the position. Destination pixel 0 is
            // put in group 1 with its whole weight on the pixel before, so source pixel 0 gets a
            // count of 0. Enlarging 2 to 4 yields counts 0 and 4, with wCur 0, 21845, 43690 and
            // 65536.
            uint64_t group = i == 0 ? 1 : (f != 0 ? k + 1 : k);
            if (group != j)
                break;
            uint32_t wCur = i == 0 ? 0 : (f != 0 ? uint32_t(f * unit / (dst - 1)) : unit);
            // Taking wPrev as the remainder keeps each pair's sum at exactly `unit` although wCur
            // is rounded down.
            table[pos++] = unit - wCur;
            table[pos++] = wCur;
            ++table[countSlot];
            ++i;
        }
    }
    return i == dst;
}

template <typename Sample, uint32_t Ch>
void ZoomWidthT(const kZoomInfo& z, uint32_t* acc, const Sample* s) {
    const uint32_t src = z.srcWidth;
    const uint32_t dst = z.dstWidth;
    if (dst > src) {
        const uint32_t* t = z.hTable;
        uint32_t* out = acc;
        for (uint32_t j = 0; j < src; ++j) {
            uint32_t count = *t++;
            const Sample* cur = s + uint64_t(j) * Ch;
            const Sample* before = j ? cur - Ch : cur; // with no pixel before, its weight is 0
            for (uint32_t m = 0; m < count; ++m, t += 2, out += Ch) {
                uint32_t wPrev = t[0];
                uint32_t wCur = t[1];
                for (uint32_t c = 0; c < Ch; ++c)
                    out[c] = uint32_t(before[c]) * wPrev + uint32_t(cur[c]) * wCur;
            }
        }
    } else if (dst == src) {
        // With equal widths the table was never filled and must not be read.
        for (uint64_t n = 0; n < uint64_t(dst) * Ch; ++n)
            acc[n] = s[n];
    } else {
        const uint32_t* row = z.hTable;
        uint32_t* out = acc;
        for (uint32_t i = 0; i < dst; ++i, row += 4, out += Ch) {
            const Sample* p = s + uint64_t(row[0]) * Ch;
            uint32_t w0 = row[1];
            uint32_t w1 = row[2];
            uint32_t mid = row[3];
            for (uint32_t c = 0; c < Ch; ++c) {
                uint32_t sum = 0;
                for (uint32_t m = 1; m <= mid; ++m)
                    sum += p[m * Ch + c];
                // The weights add up to the source width, so the sum is at most the largest sample
                // times that width, which the divisor limit checked at opening keeps within 32
                // bits.
                uint32_t v = uint32_t(p[c]) * w0 + dst * sum;
                // When w1 is 0 the pixel after the full ones has no share, and for the last
                // destination pixel it would lie past the end of the line.
                if (w1)
                    v += uint32_t(p[(mid + 1) * Ch + c]) * w1;
                out[c] = v;
            }
        }
    }
    const uint64_t n = uint64_t(dst) * Ch;
    // A divisor of 1 means either equal widths or a division left to the vertical step; the
    // accumulators then keep their full sums.
    if (z.hDivisor == kUnitWeight) {
        for (uint64_t k = 0; k < n; ++k)
            acc[k] >>= 16;
    } else if (z.hDivisor >= 2) {
        const ReciprocalDivider divide(z.hDivisor);
        for (uint64_t k = 0; k < n; ++k)
            acc[k] = divide(acc[k]);
    }
}

// The horizontal pass of one source line into an accumulator line.
void kImg_ZoomWidth(const kZoomInfo& z, uint32_t* acc, const void* srcLine) {
    switch (z.format) {
    case kZoomFormatGray8:
        ZoomWidthT<uint8_t, 1>(z, acc, static_cast<const uint8_t*>(srcLine));
        break;
    case kZoomFormatRGB8:
        ZoomWidthT<uint8_t, 3>(z, acc, static_cast<const uint8_t*>(srcLine));
        break;
    case kZoomFormatGray16:
        ZoomWidthT<uint16_t, 1>(z, acc, static_cast<const uint16_t*>(srcLine));
        break;
    default:
        ZoomWidthT<uint16_t, 3>(z, acc, static_cast<const uint16_t*>(srcLine));
        break;
    }
}

void Scale(uint32_t* acc, uint32_t weight, uint32_t n) {
    for (uint32_t k = 0; k < n; ++k)
        acc[k] *= weight;
}

void AddScaled(uint32_t* acc, const uint32_t* line, uint32_t weight, uint32_t n) {
    for (uint32_t k = 0; k < n; ++k)
        acc[k] += line[k] * weight;
}

// Height reduction: one source line's share of the current destination line.
void ReduceHeight(kZoomInfo& z, const void* srcLine) {
    const uint32_t n = z.samplesPerLine;
    // All three remainders at 0 mean that the previous destination line is complete. The next row
    // is found through linesRead, so that line must have been read before this point.
    if (z.firstWeight == 0 && z.fullLines == 0 && z.lastWeight == 0) {
        const uint32_t* row = z.vTable + 4 * uint64_t(z.linesRead);
        z.firstWeight = row[1];
        z.lastWeight = row[2];
        z.fullLines = row[3];
    }
    // With reuse set, lineB still holds the previous source line, whose remaining part opens this
    // destination line; it must not be overwritten yet.
    if (!z.reuse)
        kImg_ZoomWidth(z, z.lineB, srcLine);
    if (z.firstWeight) {
        std::memcpy(z.lineA, z.lineB, n * sizeof(uint32_t));
        Scale(z.lineA, z.firstWeight, n);
        z.firstWeight = 0;
        if (!z.reuse)
            return;
        // The first share came from the previous source line, so the line just sent is still
        // unused. It is converted now and goes on to count as a full or last line below.
        z.reuse = 0;
        kImg_ZoomWidth(z, z.lineB, srcLine);
    }
    if (z.fullLines) {
        AddScaled(z.lineA, z.lineB, z.dstHeight, n);
        --z.fullLines;
    } else if (z.lastWeight) {
        AddScaled(z.lineA, z.lineB, z.lastWeight, n);
        z.lastWeight = 0;
        // The next destination line starts inside this source line.
        const uint32_t* next = z.vTable + 4 * (uint64_t(z.linesRead) + 1);
        z.reuse = next[1] != z.dstHeight;
    }
}

enum class DivideBy { None, Shift16, Divider };

template <typename Sample, bool Blend, DivideBy Div>
void StoreSamples(uint8_t* dst, uint32_t pixelStride, uint32_t channels, uint32_t pixels,
                  const uint32_t* older, const uint32_t* newer, uint32_t wPrev, uint32_t wCur,
                  const ReciprocalDivider& divide) {
    // The blend and the kind of division are template parameters, so neither is decided again for
    // each sample.
    auto value = [&](size_t k) {
        uint32_t v = Blend ? older[k] * wPrev + newer[k] * wCur : newer[k];
        if constexpr (Div == DivideBy::Shift16)
            v >>= 16;
        else if constexpr (Div == DivideBy::Divider)
            v = divide(v);
        return Sample(v);
    };
    if (pixelStride == channels * sizeof(Sample)) {
        const size_t n = size_t(pixels) * channels;
        for (size_t k = 0; k < n; ++k) {
            Sample sample = value(k);
            // Copying bytes lets 16-bit samples go to a destination of any alignment.
            std::memcpy(dst + k * sizeof(Sample), &sample, sizeof(Sample));
        }
        return;
    }
    // Only the channel bytes are written; other bytes within the stride keep their contents.
    for (uint32_t x = 0; x < pixels; ++x, dst += pixelStride) {
        for (uint32_t c = 0; c < channels; ++c) {
            Sample sample = value(size_t(x) * channels + c);
            std::memcpy(dst + c * sizeof(Sample), &sample, sizeof(Sample));
        }
    }
}

template <typename Sample, bool Blend>
void StoreLineT(const kZoomInfo& z, uint8_t* dst, uint32_t pixelStride, const uint32_t* older,
                const uint32_t* newer, uint32_t wPrev, uint32_t wCur) {
    const uint32_t ch = Channels(z.format);
    const uint32_t div = z.vDivisor;
    // The divider is built even where it is not used; 2 stands in for a divisor of 1.
    const ReciprocalDivider divide(div >= 2 ? div : 2);
    if (div == kUnitWeight)
        StoreSamples<Sample, Blend, DivideBy::Shift16>(dst, pixelStride, ch, z.dstWidth, older,
                                                       newer, wPrev, wCur, divide);
    else if (div >= 2)
        StoreSamples<Sample, Blend, DivideBy::Divider>(dst, pixelStride, ch, z.dstWidth, older,
                                                       newer, wPrev, wCur, divide);
    else
        StoreSamples<Sample, Blend, DivideBy::None>(dst, pixelStride, ch, z.dstWidth, older, newer,
                                                    wPrev, wCur, divide);
}

template <typename Sample>
void StoreLine(const kZoomInfo& z, uint8_t* dst, uint32_t pixelStride, const uint32_t* older,
               const uint32_t* newer, uint32_t wPrev, uint32_t wCur, bool blend) {
    if (blend)
        StoreLineT<Sample, true>(z, dst, pixelStride, older, newer, wPrev, wCur);
    else
        StoreLineT<Sample, false>(z, dst, pixelStride, older, newer, wPrev, wCur);
}

unsigned long ReadLine(kZoomInfo* z, uint8_t* dst, uint32_t pixelStride, uint32_t* ready) {
    if (!z)
        return kErr_Encode(kZoomErrMemory);
    // Reading past the last line succeeds without touching the destination or `ready`.
    if (z->linesRead >= z->dstHeight)
        return 0;
    if (z->linesReady == 0 || !dst)
        return kErr_Encode(kZoomErrMemory);
    const uint32_t* older = z->lineA;
    const uint32_t* newer = z->lineA;
    uint32_t wPrev = 0;
    uint32_t wCur = 0;
    bool blend = false;
    // Only enlargement blends two lines; for equal or reduced heights lineA alone holds the
    // result.
    if (z->dstHeight > z->srcHeight) {
        newer = z->newerIsB ? z->lineB : z->lineA;
        older = z->newerIsB ? z->lineA : z->lineB;
        wPrev = z->vTable[z->vertPos];
        wCur = z->vTable[z->vertPos + 1];
        z->vertPos += 2;
        blend = true;
    }
    if (IsWide(z->format))
        StoreLine<uint16_t>(*z, dst, pixelStride, older, newer, wPrev, wCur, blend);
    else
        StoreLine<uint8_t>(*z, dst, pixelStride, older, newer, wPrev, wCur, blend);
    ++z->linesRead;
    --z->linesReady;
    if (ready)
        *ready = z->linesReady;
    return 0;
}

uint32_t PixelBytes(uint32_t format) {
    return Channels(format) * (IsWide(format) ? 2 : 1);
}

} // namespace

unsigned long kMem_NewMemory(void*, unsigned long size, void** pointer) {
    if (!pointer)
        return kErr_Encode(kZoomErrMemory);
    *pointer = nullptr;
    // kNewPtr takes a signed size, so a larger value would turn negative in the cast.
    if (size > static_cast<unsigned long>(LONG_MAX))
        return kErr_Encode(kZoomErrMemory);
    *pointer = kNewPtr(long(size));
    return *pointer ? 0ul : kErr_Encode(kZoomErrMemory);
}

void kMem_DisMemory(void*, void** pointer) {
    if (!pointer || !*pointer)
        return;
    kDisposePtr(static_cast<char*>(*pointer));
    *pointer = nullptr;
}

unsigned long kImg_ZoomOpen(kZoomInfo** info, uint32_t dstWidth, uint32_t dstHeight,
                            uint32_t srcWidth, uint32_t srcHeight, uint32_t format) {
    if (!info)
        return kErr_Encode(kZoomErrMemory);
    *info = nullptr;
    if (format != kZoomFormatGray8 && format != kZoomFormatGray16 && format != kZoomFormatRGB8 &&
        format != kZoomFormatRGB16)
        return kErr_Encode(kZoomErrBadSize);
    if (!dstWidth || !dstHeight || !srcWidth || !srcHeight)
        return kErr_Encode(kZoomErrBadSize);
    const uint64_t samples = uint64_t(dstWidth) * Channels(format);
    if (samples > UINT32_MAX)
        return kErr_Encode(kZoomErrBadSize);

    void* block = nullptr;
    if (unsigned long err = kMem_NewMemory(nullptr, sizeof(kZoomInfo), &block))
        return err;
    kZoomInfo* z = static_cast<kZoomInfo*>(block);
    z->format = format;
    z->srcWidth = srcWidth;
    z->srcHeight = srcHeight;
    z->dstWidth = dstWidth;
    z->dstHeight = dstHeight;
    z->samplesPerLine = uint32_t(samples);

    void* a = nullptr;
    void* b = nullptr;
    void* h = nullptr;
    void* v = nullptr;
    unsigned long err = kMem_NewMemory(nullptr, uint64_t(dstWidth) * 12 + 12, &a);
    if (!err)
        err = kMem_NewMemory(nullptr, uint64_t(dstWidth) * 12 + 12, &b);
    if (!err)
        err = kMem_NewMemory(nullptr, uint64_t(dstWidth) * 16 + 16, &h);
    if (!err)
        err = kMem_NewMemory(nullptr, uint64_t(dstHeight) * 16 + 16, &v);
    // The pointers are stored before the error is tested, so that closing releases whatever was
    // obtained.
    z->lineA = static_cast<uint32_t*>(a);
    z->lineB = static_cast<uint32_t*>(b);
    z->hTable = static_cast<uint32_t*>(h);
    z->vTable = static_cast<uint32_t*>(v);
    if (err) {
        kImg_ZoomClose(&z);
        return err;
    }

    auto prepare = [](uint32_t* table, uint32_t dst, uint32_t src, uint32_t& divisor) {
        if (dst > src) {
            divisor = kUnitWeight;
            return CalcExpandParam(table, dst, src, kUnitWeight);
        }
        divisor = dst == src ? 1 : src;
        if (dst < src)
            CalcReduceParam(table, dst, src);
        return true;
    };
    if (!prepare(z->hTable, dstWidth, srcWidth, z->hDivisor) ||
        !prepare(z->vTable, dstHeight, srcHeight, z->vDivisor)) {
        kImg_ZoomClose(&z);
        return kErr_Encode(kZoomErrMemory);
    }
    // The vertical accumulators sum up to srcHeight weighted lines, so the vertical divisor
    // obeys the same limit as the horizontal one.
    const uint32_t limit = DivisorLimit(format);
    if (z->hDivisor > limit || z->vDivisor > limit) {
        kImg_ZoomClose(&z);
        return kErr_Encode(kZoomErrDivisor);
    }
    // One division at the end loses less than two and spares a pass. Divisors of 200 and 300 merge
    // into 60000, while enlarging both ways would need 65536 × 65536, beyond either limit, so each
    // pass then divides by itself.
    if (uint64_t(z->hDivisor) * z->vDivisor <= limit) {
        z->vDivisor *= z->hDivisor;
        z->hDivisor = 1;
    }
    *info = z;
    return 0;
}

unsigned long kImg_ZoomClose(kZoomInfo** info) {
    if (!info || !*info)
        return 0;
    kZoomInfo* z = *info;
    void* p = z->lineA;
    kMem_DisMemory(nullptr, &p);
    p = z->lineB;
    kMem_DisMemory(nullptr, &p);
    p = z->hTable;
    kMem_DisMemory(nullptr, &p);
    p = z->vTable;
    kMem_DisMemory(nullptr, &p);
    p = z;
    kMem_DisMemory(nullptr, &p);
    *info = nullptr;
    return 0;
}

// Refuses a line while earlier results are unread, because reading is what moves the vertical
// table on to the next count and frees the accumulators. Lines beyond srcHeight are refused too.
unsigned long kImg_ZoomSend(kZoomInfo* info, const void* srcLine, uint32_t* ready) {
    if (!info || !srcLine || info->linesReady > 0 || info->linesSent >= info->srcHeight)
        return kErr_Encode(kZoomErrMemory);
    kZoomInfo& z = *info;
    if (z.dstHeight == z.srcHeight) {
        kImg_ZoomWidth(z, z.lineA, srcLine);
        z.linesReady = 1;
    } else if (z.dstHeight > z.srcHeight) {
        // The two buffers swap roles, so the line sent before stays available as the older one of
        // the blend.
        z.newerIsB = !z.newerIsB;
        kImg_ZoomWidth(z, z.newerIsB ? z.lineB : z.lineA, srcLine);
        // The count may be 0, as it is for the first of several lines; the caller then simply
        // sends the next one.
        z.linesReady = z.vTable[z.vertPos++];
    } else {
        ReduceHeight(z, srcLine);
        z.linesReady = (z.firstWeight == 0 && z.fullLines == 0 && z.lastWeight == 0) ? 1 : 0;
    }
    ++z.linesSent;
    if (ready)
        *ready = z.linesReady;
    return 0;
}

// Writes packed pixels. A null job gets past the stride calculation and is turned down in
// ReadLine.
unsigned long kImg_ZoomRead(kZoomInfo* info, void* dstLine, uint32_t* ready) {
    return ReadLine(info, static_cast<uint8_t*>(dstLine), info ? PixelBytes(info->format) : 0,
                    ready);
}

// The stride is the distance in bytes between pixel starts, so a 3-channel line can be written
// into 4-byte pixels.
unsigned long kImg_ZoomRead2(kZoomInfo* info, void* dst, uint32_t pixelStride, uint32_t* ready) {
    return ReadLine(info, static_cast<uint8_t*>(dst), pixelStride, ready);
}
