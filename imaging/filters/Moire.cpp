/*
 * Reduces moire by replacing each pixel with the weighted mean of its neighbours under a pattern
 * chosen by product, resolution and reduction, and can shrink the image by whole steps while doing
 * so. MoireCalcDestImage gives the size of the result, then MoireExecute is called band by band.
 * The first band prepares the filter and opens the shared run; later bands continue it, using
 * source lines kept from before, and the last band or MoireCancel closes it. Because a line waits
 * for the lines below it, the output lags behind the input until the last band.
 */
#include "imaging/filters/Moire.h"

#include "imaging/filters/FilterMemory.h"
#include "imaging/filters/MoireTables.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using fv::filters::FilterBlock;
using fv::filters::kMoirePatternSize;

constexpr int kCentre = kMoirePatternSize / 2;

struct Tap {
    int32_t dx, dy;
    uint32_t weight;
};

// The prepared filter: every tap, and for flat patterns the taps where a run of taps ends and
// starts along a row, which let a running sum move one pixel at a time.
struct MoireFilter {
    std::vector<Tap> taps, runEnds, runStarts;
    uint32_t total = 0;
    // Reach of the taps from the centre, stored as positive distances; they start at 0, so a side
    // without taps has reach 0.
    int32_t up = 0, down = 0, left = 0, right = 0;
    bool runningSum = false;
};

// Lists the non-zero cells of the pattern as offsets from its centre. The running sum ignores
// weights, so it is allowed only if each weight is exactly 1, and it has to touch fewer taps than
// the full sum: a 3 by 3 square has 9 taps but only 3 ends and 3 starts, so it qualifies. A
// pattern must hold at least one weight, since total is a divisor later.
MoireFilter SetFilterInfo(const fv::filters::MoirePattern& pattern, uint16_t xReduction) {
    MoireFilter f;
    const auto at = [&](int r, int c) {
        return (r < 0 || c < 0 || r >= kMoirePatternSize || c >= kMoirePatternSize)
                   ? 0u
                   : uint32_t(pattern[size_t(r * kMoirePatternSize + c)]);
    };
    bool flat = true;
    for (int r = 0; r < kMoirePatternSize; ++r)
        for (int c = 0; c < kMoirePatternSize; ++c) {
            const uint32_t w = at(r, c);
            if (w == 0)
                continue;
            const Tap tap{c - kCentre, r - kCentre, w};
            f.taps.push_back(tap);
            // Cells outside the pattern read as 0, so a run that touches the pattern's edge is
            // closed too. A row with gaps gives several ends and starts.
            if (at(r, c + 1) == 0)
                f.runEnds.push_back(tap);
            if (at(r, c - 1) == 0)
                f.runStarts.push_back(tap);
            f.total += w;
            flat = flat && w == 1;
            f.up = std::max(f.up, -tap.dy);
            f.down = std::max(f.down, tap.dy);
            f.left = std::max(f.left, -tap.dx);
            f.right = std::max(f.right, tap.dx);
        }
    // The running sum steps one source pixel per output pixel: only without a reduction
    // across the line.
    f.runningSum = flat && f.runEnds.size() + f.runStarts.size() < f.taps.size() &&
                   xReduction == 1;
    return f;
}

// The open image: its filter, geometry and the source lines kept between bands.
struct MoireRun {
    MoireFilter filter;
    uint16_t xReduction = 1, yReduction = 1;
    uint16_t samples = 0, bits = 0;
    uint32_t width = 0;      // source width cut to a multiple of the x reduction
    uint32_t srcWidth = 0;
    uint32_t bytesPerLine = 0;
    FilterBlock kept;
    uint32_t keptCapacity = 0;
    uint32_t keptFirst = 0;  // image line of the first kept line
    uint32_t keptLines = 0;
    uint32_t consumed = 0;   // source lines received so far
    uint32_t nextLine = 0;   // next source line to filter, a multiple of the y reduction
};

// One run for the whole process: a new first band replaces it, so the bands of two images cannot
// be interleaved.
std::unique_ptr<MoireRun> s_Moire;

bool KnownResolution(uint32_t dpi) {
    const auto list = fv::filters::MoireResolutions();
    return std::find(list.begin(), list.end(), dpi) != list.end();
}

const fv::filters::MoireProduct* FindProduct(const char* productId) {
    // A null id must be caught here because strcmp may not be given one; callers see it as an
    // unknown product.
    if (productId == nullptr)
        return nullptr;
    for (const auto& p : fv::filters::MoireProducts())
        if (std::strcmp(p.productId, productId) == 0)
            return &p;
    return nullptr;
}

// Rounds a line up to the alignment, which must not be 0: 101 pixels of 3 bytes are 303 bytes, and
// with alignment 4 become 304. The 64-bit product keeps a large width from wrapping before the
// rounding.
uint32_t AlignedLine(uint32_t width, uint32_t bytesPerPixel, uint16_t alignment) {
    const uint64_t bytes = uint64_t(width) * bytesPerPixel;
    return uint32_t((bytes + alignment - 1) / alignment * alignment);
}

template <typename T>
inline uint32_t Load(const uint8_t* row, size_t index) {
    T v;
    // Copied rather than read through a T pointer, since a line may start at an address not
    // aligned for 16-bit samples.
    std::memcpy(&v, row + index * sizeof(T), sizeof(T));
    return v;
}

template <typename T>
inline void Store(uint8_t* row, size_t index, uint32_t value) {
    // The narrowing loses nothing here, as a weighted mean cannot exceed the largest sample that
    // went into it.
    const T v = T(value);
    std::memcpy(row + index * sizeof(T), &v, sizeof(T));
}

// One destination line from the source lines rows[dy + 6] (null outside the image).
template <typename T, int C>
void DescreenLine(const MoireRun& run, const uint8_t* const* rows, uint8_t* out) {
    const MoireFilter& f = run.filter;
    const int32_t width = int32_t(run.width);
    const int32_t step = run.xReduction;
    // Tests only the rows the taps reach. Rows further out may be null without harm, and testing
    // them would send whole lines down the slower border path.
    bool allRows = true;
    for (int dy = -f.up; dy <= f.down; ++dy)
        allRows = allRows && rows[dy + kCentre] != nullptr;
    // Source columns whose taps all lie inside the line.
    const int32_t innerFirst = allRows ? f.left : width;
    // With width 100 and a reach of 3 on both sides, columns 3 to 96 are inner. The max keeps the
    // range from turning negative on a line narrower than the filter, and a missing row makes the
    // whole line border.
    const int32_t innerEnd = allRows ? std::max(innerFirst, width - f.right) : width;
    // Near an edge, taps outside the image are left out and the sum is divided by the weights that
    // remain, so the brightness does not drop. A flat 3 by 3 filter at the top left corner
    // averages 4 samples and divides by 4, not 9.
    const auto border = [&](int32_t x) {
        uint32_t sum[C] = {}, weights = 0;
        for (const Tap& t : f.taps) {
            const uint8_t* row = rows[t.dy + kCentre];
            const int32_t xx = x + t.dx;
            if (row == nullptr || xx < 0 || xx >= width)
                continue;
            for (int k = 0; k < C; ++k)
                sum[k] += t.weight * Load<T>(row, size_t(xx) * C + k);
            weights += t.weight;
        }
        for (int k = 0; k < C; ++k)
            Store<T>(out, size_t(x / step) * C + k, sum[k] / weights);
    };
    // Needs no bounds checks, so it may run only between innerFirst and innerEnd. The sums have 32
    // bits: with 16-bit samples the weights may total at most 65537 before they could wrap.
    const auto centre = [&](int32_t x) {
        uint32_t sum[C] = {};
        for (const Tap& t : f.taps) {
            const uint8_t* row = rows[t.dy + kCentre];
            for (int k = 0; k < C; ++k)
                sum[k] += t.weight * Load<T>(row, size_t(x + t.dx) * C + k);
        }
        for (int k = 0; k < C; ++k)
            Store<T>(out, size_t(x / step) * C + k, sum[k] / f.total);
    };
    int32_t x = 0;
    for (; x < width && x < innerFirst; x += step)
        border(x);
    if (f.runningSum && x < innerEnd) {
        uint32_t sum[C] = {};
        // The first inner pixel is summed in full; each later one is derived from the sum before
        // it.
        for (const Tap& t : f.taps)
            for (int k = 0; k < C; ++k)
                sum[k] += Load<T>(rows[t.dy + kCentre], size_t(x + t.dx) * C + k);
        for (;;) {
            for (int k = 0; k < C; ++k)
                Store<T>(out, size_t(x) * C + k, sum[k] / f.total);
            if (++x >= innerEnd)
                break;
            // Moving right, each run gains the sample at its new end and loses the one at its old
            // start. For a run from -1 to 1, the step from x = 10 to 11 adds column 12 and
            // subtracts column 9. Adding first keeps the unsigned sum from passing below zero.
            for (const Tap& t : f.runEnds)
                for (int k = 0; k < C; ++k)
                    sum[k] += Load<T>(rows[t.dy + kCentre], size_t(x + t.dx) * C + k);
            for (const Tap& t : f.runStarts)
                for (int k = 0; k < C; ++k)
                    sum[k] -= Load<T>(rows[t.dy + kCentre], size_t(x - 1 + t.dx) * C + k);
        }
    } else {
        for (; x < innerEnd; x += step)
            centre(x);
    }
    for (; x < width; x += step)
        border(x);
}

// The first failing test decides the code returned. Nothing is changed here, so a refused call
// leaves an open run as it was and the band can be sent again.
int CheckExecute(const tagMOIRE_IMAGE_INFO* dest, const void* destBuffer,
                 const tagMOIRE_IMAGE_INFO* src, const void* srcBuffer, uint16_t xReduction,
                 uint16_t yReduction, uint16_t firstBand, uint16_t lastBand,
                 const char* productId) {
    if (dest == nullptr || src == nullptr || dest->rowAlignment == 0 || destBuffer == nullptr)
        return kMoireBadCall;
    if (src->samplesPerPixel != 1 && src->samplesPerPixel != 3)
        return kMoireBadSamples;
    if (src->bitsPerSample != 8 && src->bitsPerSample != 16)
        return kMoireBadBits;
    if (src->width == 0)
        return kMoireBadWidth;
    if (src->bytesPerLine <
        uint64_t(src->width) * src->bitsPerSample * src->samplesPerPixel / 8)
        return kMoireBadBytesPerLine;
    if (src->lines == 0)
        return kMoireBadLines;
    if (!KnownResolution(src->xResolution))
        return kMoireBadXResolution;
    if (!KnownResolution(src->yResolution))
        return kMoireBadYResolution;
    // The zero test has to come before the remainder, which would otherwise divide by 0.
    if (src->rowAlignment == 0 || src->bytesPerLine % src->rowAlignment != 0 ||
        srcBuffer == nullptr)
        return kMoireBadCall;
    if (xReduction == 0 || xReduction > 8 || yReduction == 0 || yReduction > 8)
        return kMoireBadReduction;
    if (firstBand > 1)
        return kMoireBadFirstBand;
    if (lastBand > 1)
        return kMoireBadLastBand;
    if (FindProduct(productId) == nullptr)
        return kMoireUnknownProduct;
    // A narrower source would leave no output column once the width is cut to a multiple of the
    // reduction.
    if (src->width < xReduction)
        return kMoireNarrowerThanReduction;
    return kMoireOK;
}

} // namespace

// Fills in the geometry of the whole reduced image and answers its size in bytes; the caller sets
// dest->rowAlignment beforehand. Divisions round down, so 1001 columns reduced by 3 give 333 and
// the last two are dropped.
uint32_t MoireCalcDestImage(tagMOIRE_IMAGE_INFO* dest, const tagMOIRE_IMAGE_INFO* src,
                            uint16_t xReduction, uint16_t yReduction) {
    if (dest == nullptr || src == nullptr || dest->rowAlignment == 0 || src->width == 0)
        return 0;
    if (src->samplesPerPixel != 1 && src->samplesPerPixel != 3)
        return kMoireBadSamples;
    if (src->bitsPerSample != 8 && src->bitsPerSample != 16)
        return kMoireBadBits;
    const uint32_t bytesPerPixel = uint32_t(src->samplesPerPixel) * src->bitsPerSample / 8;
    if (src->bytesPerLine < uint64_t(src->width) * bytesPerPixel || src->lines == 0 ||
        !KnownResolution(src->xResolution) || !KnownResolution(src->yResolution) ||
        src->rowAlignment == 0 || src->bytesPerLine % src->rowAlignment != 0 ||
        xReduction == 0 || xReduction > 8 || yReduction == 0 || yReduction > 8)
        return 0;
    dest->samplesPerPixel = src->samplesPerPixel;
    dest->bitsPerSample = src->bitsPerSample;
    dest->width = src->width / xReduction;
    dest->bytesPerLine = AlignedLine(dest->width, bytesPerPixel, dest->rowAlignment);
    dest->lines = src->lines / yReduction;
    dest->xResolution = src->xResolution / xReduction;
    dest->yResolution = src->yResolution / yReduction;
    const uint64_t size = uint64_t(dest->bytesPerLine) * dest->lines;
    // A size that does not fit 32 bits answers 0 instead of a wrapped, too small number.
    return size > 0xFFFFFFFFu ? 0 : uint32_t(size);
}

// All four numbers must match a row exactly; there is no nearest resolution. An unknown product
// and a missing row both answer -1, so callers test for a negative value.
int MoireGetTable(uint32_t inXRes, uint32_t inYRes, int xReduction, int yReduction,
                  const char* productId) {
    const fv::filters::MoireProduct* product = FindProduct(productId);
    if (product == nullptr)
        return -1;
    for (const auto& row : product->rows)
        if (row.inXResolution == inXRes && row.inYResolution == inYRes &&
            row.xReduction == xReduction && row.yReduction == yReduction)
            return row.pattern;
    return -1;
}

// May be called with no run open. Afterwards the next band has to be a first band again.
int MoireCancel() {
    s_Moire.reset();
    return kMoireOK;
}

// The number of lines written varies by call and is reported in dest->lines. With a reach of 3
// below and no reduction, three bands of 10 lines give 7, 10 and 13 lines, so the buffer for the
// last band needs room for the delayed lines as well.
int MoireExecute(tagMOIRE_IMAGE_INFO* dest, void* destBuffer, const tagMOIRE_IMAGE_INFO* src,
                 const void* srcBuffer, uint16_t xReduction, uint16_t yReduction,
                 uint16_t firstBand, uint16_t lastBand, const char* productId) {
    if (const int err = CheckExecute(dest, destBuffer, src, srcBuffer, xReduction, yReduction,
                                     firstBand, lastBand, productId))
        return err;

    if (firstBand) {
        const int pattern =
            MoireGetTable(src->xResolution, src->yResolution, xReduction, yReduction, productId);
        if (pattern < 0)
            return kMoireNoTableRow;
        // Built aside and moved into s_Moire only when complete, so a missing table row or failed
        // allocation does not disturb a run already open.
        auto run = std::make_unique<MoireRun>();
        run->filter = SetFilterInfo(fv::filters::MoireFilterPattern(pattern), xReduction);
        run->xReduction = xReduction;
        run->yReduction = yReduction;
        run->samples = src->samplesPerPixel;
        run->bits = src->bitsPerSample;
        run->srcWidth = src->width;
        run->width = src->width - src->width % xReduction;
        run->bytesPerLine = src->bytesPerLine;
        // An image sent as a single band never looks back at earlier lines and needs no buffer.
        if (!lastBand) {
            // Lines still reached by the next line to filter: up to the extents and one step
            // of the reduction.
            run->keptCapacity = uint32_t(run->filter.up + run->filter.down) + yReduction;
            run->kept = fv::filters::NewFilterBlock(uint64_t(run->keptCapacity) *
                                                    src->bytesPerLine);
            if (!run->kept)
                return kMoireNoMemory;
        }
        s_Moire = std::move(run);
    } else if (!s_Moire || s_Moire->xReduction != xReduction ||
               s_Moire->yReduction != yReduction || s_Moire->samples != src->samplesPerPixel ||
               s_Moire->bits != src->bitsPerSample || s_Moire->srcWidth != src->width ||
               s_Moire->bytesPerLine != src->bytesPerLine) {
        // A later band must continue the image the first band opened.
        return kMoireBadCall;
    }
    // The filter stays as the first band chose it; the product and resolutions passed with later
    // bands are checked for validity but do not select a new one.
    MoireRun& run = *s_Moire;
    const MoireFilter& f = run.filter;
    const auto* band = static_cast<const uint8_t*>(srcBuffer);
    const uint32_t bandFirst = run.consumed;
    const uint64_t availableEnd = uint64_t(bandFirst) + src->lines;
    if (availableEnd > 0xFFFFFFFFu)
        return kMoireBadLines;
    const uint32_t yr = yReduction;

    // Lines filtered now: on the last band every remaining step of the reduction, before that
    // only lines whose taps below have all arrived, so that no line is ever filtered on
    // partial support and the output does not depend on how the image was split into bands.
    const uint64_t limit = lastBand ? availableEnd / yr * yr
                                    : (availableEnd > uint64_t(f.down) ? availableEnd - f.down : 0);
    const uint32_t first = run.nextLine;
    uint32_t lines = 0;
    if (limit > first)
        lines = uint32_t((limit - first + yr - 1) / yr);

    const uint32_t bytesPerPixel = uint32_t(run.samples) * run.bits / 8;
    const uint32_t destWidth = run.width / xReduction;
    const uint32_t destBpl = AlignedLine(destWidth, bytesPerPixel, dest->rowAlignment);
    auto* out = static_cast<uint8_t*>(destBuffer);
    // Maps an image line to memory: lines from bandFirst on lie in the caller's band, earlier ones
    // in the kept buffer. Lines outside the image or older than the buffer give null.
    const auto source = [&](int64_t y) -> const uint8_t* {
        if (y < 0 || y >= int64_t(availableEnd))
            return nullptr;
        if (y >= int64_t(bandFirst))
            return band + size_t(y - bandFirst) * run.bytesPerLine;
        if (y < int64_t(run.keptFirst))
            return nullptr;
        return run.kept.get() + size_t(y - run.keptFirst) * run.bytesPerLine;
    };
    const uint8_t* rows[kMoirePatternSize];
    for (uint32_t i = 0; i < lines; ++i) {
        const int64_t y = int64_t(first) + int64_t(i) * yr;
        for (int dy = -kCentre; dy <= kCentre; ++dy)
            rows[dy + kCentre] = source(y + dy);
        uint8_t* line = out + size_t(i) * destBpl;
        // Samples are 1 or 3 and bits 8 or 16, so the product names the case uniquely and the last
        // branch is 48.
        const int depth = run.bits * run.samples;
        if (depth == 8)
            DescreenLine<uint8_t, 1>(run, rows, line);
        else if (depth == 16)
            DescreenLine<uint16_t, 1>(run, rows, line);
        else if (depth == 24)
            DescreenLine<uint8_t, 3>(run, rows, line);
        else
            DescreenLine<uint16_t, 3>(run, rows, line);
    }
    const uint32_t next = first + lines * yr;

    // Starts from the caller's struct so that its rowAlignment survives. The lines field counts
    // this call's output, not the whole image.
    tagMOIRE_IMAGE_INFO result = *dest;
    result.samplesPerPixel = run.samples;
    result.bitsPerSample = run.bits;
    result.width = destWidth;
    result.bytesPerLine = destBpl;
    result.lines = lines;
    result.xResolution = src->xResolution / xReduction;
    result.yResolution = src->yResolution / yReduction;
    *dest = result;

    if (lastBand) {
        s_Moire.reset();
        return kMoireOK;
    }
    // Keep the source lines that the next line to filter reaches above.
    const uint32_t keepFirst = uint32_t(
        std::clamp<int64_t>(int64_t(next) - f.up, 0, int64_t(availableEnd)));
    const uint32_t bpl = run.bytesPerLine;
    uint32_t fromKept = 0;
    if (keepFirst < bandFirst) {
        fromKept = bandFirst - keepFirst;
        std::memmove(run.kept.get(), run.kept.get() + size_t(keepFirst - run.keptFirst) * bpl,
                     size_t(fromKept) * bpl);
    }
    // If the next line reaches back no further than this band, nothing old is kept and the copy
    // starts inside the band.
    const uint32_t bandFrom = std::max(keepFirst, bandFirst);
    if (availableEnd > bandFrom)
        std::memcpy(run.kept.get() + size_t(fromKept) * bpl,
                    band + size_t(bandFrom - bandFirst) * bpl,
                    size_t(availableEnd - bandFrom) * bpl);
    // These describe the buffer for the next call's line lookup and must agree with what was just
    // copied.
    run.keptFirst = keepFirst;
    run.keptLines = uint32_t(availableEnd) - keepFirst;
    run.consumed = uint32_t(availableEnd);
    run.nextLine = next;
    return kMoireOK;
}
