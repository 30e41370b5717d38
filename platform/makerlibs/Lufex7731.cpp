/*
 * Brightens the shadows of backlit pictures by a coarse estimate of the local light. Initialize
 * checks the image description and stamps the caller's work area, which a correction then
 * requires. A first pass over the source averages luminance in a grid of cells; if the grid shows
 * a backlit picture it is blurred, and a second pass copies the rows to the destination, raising
 * the pixels of the chosen area by a gain read off the grid. Terminate clears the stamp, after
 * which a new Initialize is needed.
 */
#include "makerlibs/Lufex7731.h"

#include "makerlibs/LufexRows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr uint32_t kWorkMagic = 0x4C754678; // 'LuFx'
constexpr uint32_t kGrid = kLufexGridSize;
// Rows between two progress calls.
constexpr uint32_t kProgressRows = 32;
// Box radius of the light-estimate blur, in cells, and the number of box passes.
constexpr int kBlurRadius = 2;
constexpr int kBlurPasses = 3;
// A cell darker than this is shadow, one brighter than the other bound is light; the picture
// is backlit when both cover enough of it.
constexpr double kDarkCell = 0.25;
constexpr double kBrightCell = 0.55;
// Shares are counted in pixels, not cells, because cells at the right and bottom edges can be
// smaller than the rest.
constexpr double kMinDarkShare = 0.05;
constexpr double kMinBrightShare = 0.10;

// The state of one correction, placed in the caller's work area.
struct SWork {
    uint32_t magic;
    uint16_t kind;
    uint16_t level;
    LUFEX_IMAGE_INFO image;
    double sum[kGrid * kGrid];
    uint32_t count[kGrid * kGrid];
    // Holds the cell means first and the blurred estimate afterwards; scratch takes the
    // half-finished result of each blur pass.
    float light[kGrid * kGrid];
    float scratch[kGrid * kGrid];
};

// The geometry of one correction.
struct SLayout {
    uint32_t width, height;                    // the image
    uint32_t left, top, areaWidth, areaHeight; // the corrected area
    uint32_t samples;                          // 1 or 3
    uint32_t sampleBytes;                      // 1 or 2
    uint32_t pixelBytes;
    uint32_t cell; // cell side in pixels
    uint32_t gridWidth, gridHeight;
    double maxValue;
};

bool ValidImage(const LUFEX_IMAGE_INFO& image) {
    if (image.width == 0 || image.height == 0)
        return false;
    if (image.colour != kLufexColourRGB && image.colour != kLufexColourGray)
        return false;
    if (image.bits != 8 && image.bits != 16)
        return false;
    if (image.storage != kLufexInFile && image.storage != kLufexInMemory)
        return false;
    // An area without width or height means the whole image, so its left and top are not checked.
    if (image.areaWidth == 0 || image.areaHeight == 0)
        return true;
    return uint32_t(image.areaLeft) + image.areaWidth <= image.width &&
           uint32_t(image.areaTop) + image.areaHeight <= image.height;
}

SLayout MakeLayout(const LUFEX_IMAGE_INFO& image) {
    SLayout l{};
    l.width = image.width;
    l.height = image.height;
    const bool whole = image.areaWidth == 0 || image.areaHeight == 0;
    l.left = whole ? 0 : image.areaLeft;
    l.top = whole ? 0 : image.areaTop;
    l.areaWidth = whole ? image.width : image.areaWidth;
    l.areaHeight = whole ? image.height : image.areaHeight;
    l.samples = image.colour == kLufexColourRGB ? 3 : 1;
    l.sampleBytes = image.bits / 8;
    l.pixelBytes = l.samples * l.sampleBytes;
    const uint32_t longer = std::max(l.areaWidth, l.areaHeight);
    // Rounding up keeps both grid sides within kGrid, the size of the arrays in SWork and of
    // lightRow. A longer side of 10 * kGrid + 1 gets cells of 11 pixels; cells of 10 would need
    // one more than kGrid.
    l.cell = (longer + kGrid - 1) / kGrid;
    l.gridWidth = (l.areaWidth + l.cell - 1) / l.cell;
    l.gridHeight = (l.areaHeight + l.cell - 1) / l.cell;
    l.maxValue = image.bits == 16 ? 65535.0 : 255.0;
    return l;
}

SWork* WorkOf(void* work) {
    // Null and misaligned pointers both come back as null, so callers have one result to test.
    if (!work || reinterpret_cast<uintptr_t>(work) % alignof(SWork) != 0)
        return nullptr;
    return std::launder(reinterpret_cast<SWork*>(work));
}

inline double Sample(const uint8_t* p, uint32_t sampleBytes) {
    if (sampleBytes == 1)
        return *p;
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

inline void PutSample(uint8_t* p, uint32_t sampleBytes, double value, double maxValue) {
    // Adding 0.5 makes the cast round to the nearest value. The clamp has to come before the cast,
    // since converting a double that does not fit the integer type is undefined: 200 raised by a
    // gain of 1.5 becomes 255.
    const double v = std::clamp(value + 0.5, 0.0, maxValue);
    if (sampleBytes == 1) {
        *p = uint8_t(v);
        return;
    }
    const uint16_t s = uint16_t(v);
    std::memcpy(p, &s, 2);
}

// Luminance of a pixel, 0 to 1.
inline double Luminance(const uint8_t* p, const SLayout& l) {
    if (l.samples == 1)
        return Sample(p, l.sampleBytes) / l.maxValue;
    const double r = Sample(p, l.sampleBytes);
    const double g = Sample(p + l.sampleBytes, l.sampleBytes);
    const double b = Sample(p + 2 * l.sampleBytes, l.sampleBytes);
    return (0.299 * r + 0.587 * g + 0.114 * b) / l.maxValue;
}

// One box pass along rows then columns, edges replicated.
void BoxBlur(float* grid, float* scratch, uint32_t w, uint32_t h) {
    // Repeating the edge cell keeps the divisor at five: at x = 0 the columns read are 0, 0, 0, 1
    // and 2. The row pass writes to scratch because blurring in place would feed blurred cells
    // into their neighbours.
    const float norm = 1.0f / float(2 * kBlurRadius + 1);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            float s = 0;
            for (int d = -kBlurRadius; d <= kBlurRadius; ++d) {
                const int64_t xx = std::clamp<int64_t>(int64_t(x) + d, 0, int64_t(w) - 1);
                s += grid[y * w + uint32_t(xx)];
            }
            scratch[y * w + x] = s * norm;
        }
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            float s = 0;
            for (int d = -kBlurRadius; d <= kBlurRadius; ++d) {
                const int64_t yy = std::clamp<int64_t>(int64_t(y) + d, 0, int64_t(h) - 1);
                s += scratch[uint32_t(yy) * w + x];
            }
            grid[y * w + x] = s * norm;
        }
}

// Reports progress; true when the caller asks to stop.
bool Cancelled(LUFEX_PROGPROC callback, void* ref, uint32_t pass, uint32_t done, uint32_t total) {
    if (!callback)
        return false;
    LUFEX_PROGHINT hint{pass, done, total};
    return callback(ref, &hint) != 0;
}

// Pass 1: the mean luminance of every cell. Returns a result code.
int32_t MeasureLight(SWork& w, const SLayout& l, lufex::RowSource& source, LUFEX_PROGPROC callback,
                     void* ref) {
    const uint32_t cells = l.gridWidth * l.gridHeight;
    // Cleared here and not in Initialize, so that one initialised work area can serve several
    // corrections.
    std::fill(w.sum, w.sum + cells, 0.0);
    std::fill(w.count, w.count + cells, 0u);
    // Both passes report on one scale. An area of 70 rows has a total of 140: pass 1 reports 32,
    // 64 and 70, pass 2 reports 102, 134 and 140.
    const uint32_t total = 2 * l.areaHeight;
    for (uint32_t r = 0; r < l.areaHeight; ++r) {
        // Rows are asked for in ascending order from the top of the area. The second pass begins
        // again at row 0, so a source has to be able to go back.
        const uint8_t* row = source.Row(l.top + r);
        if (!row)
            return kLufexReadError;
        const uint32_t cy = r / l.cell;
        for (uint32_t cx = 0; cx < l.gridWidth; ++cx) {
            const uint32_t x0 = cx * l.cell;
            const uint32_t x1 = std::min(l.areaWidth, x0 + l.cell);
            double s = 0;
            const uint8_t* p = row + size_t(l.left + x0) * l.pixelBytes;
            for (uint32_t x = x0; x < x1; ++x, p += l.pixelBytes)
                s += Luminance(p, l);
            w.sum[cy * l.gridWidth + cx] += s;
            // The pixels are counted because a cell at the edge of the area may be cut short;
            // dividing by the full cell size would make it look too dark.
            w.count[cy * l.gridWidth + cx] += x1 - x0;
        }
        if ((r + 1) % kProgressRows == 0 || r + 1 == l.areaHeight)
            if (Cancelled(callback, ref, 1, r + 1, total))
                return kLufexCancelled;
    }
    return kLufexNoErr;
}

// Turns the cell sums into the smooth light estimate; false when the picture is not backlit.
bool EstimateLight(SWork& w, const SLayout& l) {
    const uint32_t cells = l.gridWidth * l.gridHeight;
    uint64_t pixels = 0, dark = 0, bright = 0;
    for (uint32_t i = 0; i < cells; ++i) {
        const double mean = w.count[i] ? w.sum[i] / w.count[i] : 0.0;
        w.light[i] = float(mean);
        pixels += w.count[i];
        if (mean < kDarkCell)
            dark += w.count[i];
        else if (mean > kBrightCell)
            bright += w.count[i];
    }
    // Of 1000 pixels, at least 50 must lie in dark cells and 100 in bright ones. This is decided
    // before the blur, which would draw the extremes together.
    if (pixels == 0 || double(dark) < kMinDarkShare * double(pixels) ||
        double(bright) < kMinBrightShare * double(pixels))
        return false;
    // Repeated box passes approximate a Gaussian; three of radius 2 spread a cell's light over up
    // to six cells each way.
    for (int pass = 0; pass < kBlurPasses; ++pass)
        BoxBlur(w.light, w.scratch, l.gridWidth, l.gridHeight);
    return true;
}

// Position of a pixel on the grid of cell centres: lower cell and weight of the upper one.
inline void GridPosition(uint32_t i, uint32_t cell, uint32_t cells, uint32_t& lower, float& t) {
    // Cell centres lie half a cell in, hence the subtraction. With cells of 10 pixels, i = 12
    // gives 12.5 / 10 - 0.5 = 0.75: three quarters of the way from cell 0 to cell 1. Pixels before
    // the first centre take cell 0 unmixed.
    const float f = (float(i) + 0.5f) / float(cell) - 0.5f;
    if (f <= 0) {
        lower = 0;
        t = 0;
        return;
    }
    lower = std::min(uint32_t(f), cells - 1);
    // From the last centre on the weight is 0. Callers test it before they read lower + 1, which
    // would lie outside the grid.
    t = lower + 1 < cells ? f - float(lower) : 0.0f;
}

// Pass 2: every row of the image to the sink, the area's pixels raised by their gain.
int32_t CorrectRows(SWork& w, const SLayout& l, lufex::RowSource& source, lufex::RowSink& sink,
                    LUFEX_PROGPROC callback, void* ref) {
    // Initialize has limited the level, so it is a valid index here.
    const double a = kLufexLevelGain[w.level];
    const uint32_t total = 2 * l.areaHeight;
    const size_t copyBytes = size_t(l.width) * l.pixelBytes;
    float lightRow[kGrid];
    for (uint32_t y = 0; y < l.height; ++y) {
        const uint8_t* in = source.Row(y);
        if (!in)
            return kLufexReadError;
        uint8_t* out = sink.Row(y);
        if (!out)
            return kLufexWriteError;
        // The whole row is copied first and the area is then corrected in place in out, so pixels
        // outside the area pass through unchanged. When source and sink hand out the same row,
        // there is nothing to copy.
        if (out != in)
            std::memmove(out, in, copyBytes);
        if (y < l.top || y >= l.top + l.areaHeight)
            continue;
        const uint32_t r = y - l.top;
        uint32_t gy;
        float ty;
        GridPosition(r, l.cell, l.gridHeight, gy, ty);
        const float* upper = w.light + gy * l.gridWidth;
        // With weight 0 the row is mixed with itself, since gy may then be the last row of the
        // grid.
        const float* lower = ty > 0 ? upper + l.gridWidth : upper;
        for (uint32_t cx = 0; cx < l.gridWidth; ++cx)
            lightRow[cx] = upper[cx] + ty * (lower[cx] - upper[cx]);
        uint8_t* p = out + size_t(l.left) * l.pixelBytes;
        for (uint32_t x = 0; x < l.areaWidth; ++x, p += l.pixelBytes) {
            uint32_t gx;
            float tx;
            GridPosition(x, l.cell, l.gridWidth, gx, tx);
            const float light =
                tx > 0 ? lightRow[gx] + tx * (lightRow[gx + 1] - lightRow[gx]) : lightRow[gx];
            const double shade = 1.0 - std::clamp(double(light), 0.0, 1.0);
            // The fourth power confines the gain mainly to the dark: light 0.25 gives shade 0.75
            // and a gain of about 1 + 0.316 a, light 0.5 gives 1 + 0.0625 a, and full light gives
            // exactly 1.
            const double gain = 1.0 + a * (shade * shade) * (shade * shade);
            // One gain for all samples of a pixel keeps their ratios, and with them the hue, until
            // a sample reaches maxValue.
            for (uint32_t s = 0; s < l.samples; ++s) {
                uint8_t* q = p + s * l.sampleBytes;
                PutSample(q, l.sampleBytes, Sample(q, l.sampleBytes) * gain, l.maxValue);
            }
        }
        // A stop in this pass returns without sink.Finish(), when part of the rows has already
        // been corrected.
        if ((r + 1) % kProgressRows == 0 || r + 1 == l.areaHeight)
            if (Cancelled(callback, ref, 2, l.areaHeight + r + 1, total))
                return kLufexCancelled;
    }
    return sink.Finish() ? kLufexNoErr : kLufexWriteError;
}

bool ValidData(const LUFEX_DATA* data, uint32_t minRowBytes) {
    if (!data || !data->data || data->reserved != 0)
        return false;
    if (data->kind != kLufexInFile && data->kind != kLufexInMemory)
        return false;
    // A row length of 0 stands for rows without gaps; Correct then puts in the packed length.
    return data->rowBytes == 0 || data->rowBytes >= minRowBytes;
}

// Lack of memory and a file that is too short have codes of their own; a plain failure takes the
// code passed in, which tells a source that would not open from a destination.
int32_t FromOpen(lufex::OpenResult result, int32_t failure) {
    switch (result) {
    case lufex::OpenResult::ok:
        return kLufexNoErr;
    case lufex::OpenResult::noMemory:
        return kLufexNoMemory;
    case lufex::OpenResult::tooShort:
        return kLufexReadError;
    case lufex::OpenResult::failed:
        break;
    }
    return failure;
}

int32_t Correct(void* work, uint16_t kind, uint16_t level, uint32_t flags, const LUFEX_DATA* source,
                const LUFEX_DATA* destination, const LUFEX_IMAGE_INFO* image,
                LUFEX_PROGPROC callback, void* callbackRef, uint32_t ioBudgetKB) {
    SWork* w = WorkOf(work);
    if (!w)
        return kLufexBadArgument;
    if (w->magic != kWorkMagic)
        return kLufexNotInitialized;
    // The call must repeat what Initialize was given, with the image description equal byte for
    // byte. The layout is then built from the stored copy, which has passed ValidImage.
    if (!image || flags != 0 || kind != w->kind || level != w->level ||
        std::memcmp(image, &w->image, sizeof *image) != 0)
        return kLufexBadArgument;
    const SLayout l = MakeLayout(w->image);
    const uint32_t packed = l.width * l.pixelBytes;
    if (!ValidData(source, packed) || !ValidData(destination, packed))
        return kLufexBadArgument;
    const uint32_t inRowBytes = source->rowBytes ? source->rowBytes : packed;
    const uint32_t outRowBytes = destination->rowBytes ? destination->rowBytes : packed;
    const uint64_t budget = uint64_t(ioBudgetKB) * 1024;

    std::unique_ptr<lufex::RowSource> in;
    if (source->kind == kLufexInMemory) {
        in = lufex::MakeMemorySource(static_cast<const uint8_t*>(source->data), inRowBytes);
    } else {
        // The number of rows to handle at a time: a budget of 64 KB and rows of 3000 bytes give
        // 21. A budget smaller than one row, even 0, still gives 1. For a file, data is read as
        // its name.
        const uint32_t chunk = uint32_t(std::clamp<uint64_t>(budget / inRowBytes, 1, l.height));
        const int32_t err = FromOpen(lufex::OpenFileSource(static_cast<const char*>(source->data),
                                                           inRowBytes, l.height, chunk, in),
                                     kLufexReadError);
        if (err != kLufexNoErr)
            return err;
    }

    int32_t err = MeasureLight(*w, l, *in, callback, callbackRef);
    if (err != kLufexNoErr)
        return err;
    // Returns before the destination is opened, so a picture that is not backlit leaves it
    // untouched.
    if (!EstimateLight(*w, l))
        return kLufexNotBacklit;

    std::unique_ptr<lufex::RowSink> out;
    if (destination->kind == kLufexInMemory) {
        // The caller's pixels: written to, although the record holds them as const.
        out = lufex::MakeMemorySink(static_cast<uint8_t*>(const_cast<void*>(destination->data)),
                                    outRowBytes);
    } else {
        // The full budget is applied again here and is not shared with the source.
        const uint32_t chunk = uint32_t(std::clamp<uint64_t>(budget / outRowBytes, 1, l.height));
        err = FromOpen(lufex::OpenFileSink(static_cast<const char*>(destination->data), outRowBytes,
                                           chunk, out),
                       kLufexWriteError);
        if (err != kLufexNoErr)
            return err;
    }
    return CorrectRows(*w, l, *in, *out, callback, callbackRef);
}

} // namespace

extern "C" {

uint32_t LUFEX_WORK_SIZE(void) {
    return uint32_t(sizeof(SWork));
}

int32_t LUFEX_Initialize(void* work, uint16_t kind, uint16_t level, uint32_t flags,
                         const char* /*deviceName*/, const LUFEX_IMAGE_INFO* image,
                         uint32_t /*paramSize*/, const void* /*paramData*/) {
    if (!work || !image || flags != 0 || kind > kLufexKindFlatbed || level > kLufexMaxLevel)
        return kLufexBadArgument;
    if (reinterpret_cast<uintptr_t>(work) % alignof(SWork) != 0 || !ValidImage(*image))
        return kLufexBadArgument;
    // Builds the state in the caller's memory and allocates nothing. The grids are left unset,
    // because a correction fills them before it reads them.
    SWork* w = new (work) SWork;
    w->kind = kind;
    w->level = level;
    w->image = *image;
    // Set after the other fields, so the mark stands for a complete description.
    w->magic = kWorkMagic;
    return kLufexNoErr;
}

int32_t LUFEX_Correction(void* work, uint16_t kind, uint16_t level, uint32_t flags,
                         const char* /*deviceName*/, const LUFEX_DATA* source,
                         const LUFEX_DATA* destination, const LUFEX_IMAGE_INFO* image,
                         LUFEX_PROGPROC callback, void* callbackRef, uint32_t ioBudgetKB,
                         uint32_t /*paramSize*/, const void* /*paramData*/) {
    try {
        // Catches failed allocations here so that they do not cross the C interface; the source
        // and sink are released by their unique_ptr as the stack unwinds.
        return Correct(work, kind, level, flags, source, destination, image, callback, callbackRef,
                       ioBudgetKB);
    } catch (const std::bad_alloc&) {
        return kLufexNoMemory;
    }
}

void LUFEX_Terminate(void* work) {
    // There is nothing to free, as the state lies in the caller's memory. Null and misaligned
    // pointers are ignored. With the mark cleared, a later correction returns
    // kLufexNotInitialized.
    if (SWork* w = WorkOf(work))
        w->magic = 0;
}
}
