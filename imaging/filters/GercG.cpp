/*
 * Corrects an image line by line, replacing samples that rank among the darkest or brightest of
 * their surroundings with a weighted mean of their neighbours. GercGInit checks the arguments,
 * loads the parameters, builds the two masks and opens the single run kept in s_GercG. The caller
 * then writes each line into the ring slot it was handed and calls GercGLine, which returns the
 * next slot and, once enough lines lie below, an output line. After the last input line, further
 * calls with a null input drain the rest. GercGEnd closes the run.
 */
#include "imaging/filters/GercG.h"

#include "imaging/filters/FilterMemory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct Cell {
    int32_t dx, dy;
};

// The disc of `radius`, row by row, with or without its centre.
std::vector<Cell> Disc(double radius, bool withCentre) {
    // Offsets stop at 16 either way because ProduceLine's row table has 33 entries with the
    // current line at index 16. Radius 1 gives 5 cells with the centre and 4 without.
    std::vector<Cell> cells;
    for (int32_t dy = -16; dy <= 16; ++dy)
        for (int32_t dx = -16; dx <= 16; ++dx)
            if (std::sqrt(double(dx * dx + dy * dy)) <= radius && (withCentre || dx || dy))
                cells.push_back({dx, dy});
    return cells;
}

struct GercGRun {
    tagGERCG_IMAGE_INFO image{};
    tagGERCG_PARAM param;
    std::vector<Cell> seep, window;
    int32_t up = 0, down = 0, left = 0, right = 0;
    uint32_t extremes = 0; // T: how many of the darkest and of the brightest are corrected
    fv::filters::FilterBlock ring;
    uint32_t ringLines = 1;
    uint32_t bytesPerLine = 0;
    uint32_t received = 0;
    uint32_t delivered = 0;
    uint8_t* lastInput = nullptr;

    // Image line n lives in slot n % ringLines, so a new line overwrites the one ringLines before
    // it, which no later output line needs.
    uint8_t* Slot(uint32_t line) const { return ring.get() + size_t(line % ringLines) * bytesPerLine; }
    void ProduceLine(uint8_t* out) const;
    template <typename T, int C>
    void FilterLine(const uint8_t* const* rows, uint32_t line, uint8_t* out) const;
};

std::unique_ptr<GercGRun> s_GercG;

// The index counts samples, not bytes. Copying the bytes avoids an unaligned or wrongly typed read
// from the byte buffer.
template <typename T>
inline uint32_t Load(const uint8_t* row, size_t index) {
    T v;
    std::memcpy(&v, row + index * sizeof(T), sizeof(T));
    return v;
}

// Ranks and differences use 8-bit levels at both depths: 0x1200 and 0x12FF count as equal.
template <typename T>
inline uint32_t Level(uint32_t v) {
    return sizeof(T) == 1 ? v : v >> 8;
}

// Reads only the unfiltered rows, so `out` must not lie in the ring, or later pixels would see
// corrected neighbours. Without Clamp the caller must guarantee that all mask columns lie inside
// the line.
template <typename T, int C, bool Clamp>
inline void CorrectPixel(const GercGRun& run, const uint8_t* const* rows, int32_t x,
                         uint8_t* out) {
    const int32_t last = int32_t(run.image.width) - 1;
    const auto column = [&](int32_t dx) { return Clamp ? std::clamp(x + dx, 0, last) : x + dx; };
    uint32_t c[C];
    for (int k = 0; k < C; ++k)
        c[k] = Load<T>(rows[16], size_t(x) * C + k);

    // Rank first: the weighted mean is needed only for a pixel among the extremes.
    uint32_t below[C] = {}, equal[C] = {};
    for (const Cell& cell : run.window) {
        const uint8_t* row = rows[16 + cell.dy];
        const size_t at = size_t(column(cell.dx)) * C;
        for (int k = 0; k < C; ++k) {
            const uint32_t level = Level<T>(Load<T>(row, at + k)), centre = Level<T>(c[k]);
            below[k] += level < centre;
            equal[k] += level == centre;
        }
    }
    const uint32_t n = uint32_t(run.window.size());
    bool extreme[C];
    bool any = false;
    for (int k = 0; k < C; ++k) {
        const uint32_t above = n - (equal[k] + below[k]);
        // A channel is extreme when fewer than `extremes` cells are darker, or fewer are brighter.
        // With 13 cells and a limit of 2, one darker cell qualifies and two do not. Ties count on
        // neither side, so a flat window qualifies too; a limit of 0 switches correction off.
        extreme[k] = below[k] < run.extremes || above < run.extremes;
        any = any || extreme[k];
    }
    uint64_t sum[C];
    for (int k = 0; k < C; ++k)
        sum[k] = 100ull * c[k];
    // The centre's own weight of 100 keeps the divisor above zero even when all neighbours weigh
    // nothing.
    uint64_t weights = 100;
    if (any) {
        for (const Cell& cell : run.seep) {
            const uint8_t* row = rows[16 + cell.dy];
            const size_t at = size_t(column(cell.dx)) * C;
            uint32_t nb[C];
            int32_t d = 0;
            for (int k = 0; k < C; ++k) {
                nb[k] = Load<T>(row, at + k);
                d += std::abs(int32_t(Level<T>(c[k])) - int32_t(Level<T>(nb[k])));
            }
            // One weight serves all channels, looked up by the summed level difference, 0 to 765.
            // Gray is tripled to use the same scale: a difference of 10 reads entry 30, as does a
            // colour pixel differing by 10 in each channel.
            const uint32_t w = run.param.weight[size_t(C == 1 ? 3 * d : d)];
            for (int k = 0; k < C; ++k)
                sum[k] += uint64_t(w) * nb[k];
            weights += w;
        }
    }
    for (int k = 0; k < C; ++k) {
        // Only the extreme channels change; the others keep their full value. With a centre of 200
        // and a single neighbour of 100 weighing 50, the result is 25000 / 150, cut to 166.
        const T v = T(extreme[k] ? sum[k] / weights : c[k]);
        std::memcpy(out + (size_t(x) * C + k) * sizeof(T), &v, sizeof(T));
    }
}

// Only the columns near the edges pay for clamping. With width 10 and a reach of 4 on both sides,
// columns 4 and 5 run unclamped; a line narrower than the reach is handled wholly by the first
// loop.
template <typename T, int C>
void GercGRun::FilterLine(const uint8_t* const* rows, uint32_t, uint8_t* out) const {
    const int32_t width = int32_t(image.width);
    const int32_t innerFirst = std::min(left, width);
    const int32_t innerEnd = std::max(innerFirst, width - right);
    for (int32_t x = 0; x < innerFirst; ++x)
        CorrectPixel<T, C, true>(*this, rows, x, out);
    for (int32_t x = innerFirst; x < innerEnd; ++x)
        CorrectPixel<T, C, false>(*this, rows, x, out);
    for (int32_t x = innerEnd; x < width; ++x)
        CorrectPixel<T, C, true>(*this, rows, x, out);
}

// Output line `delivered`: neighbours beyond the image repeat its edge lines and columns.
void GercGRun::ProduceLine(uint8_t* out) const {
    const uint8_t* rows[33] = {};
    const int64_t last = int64_t(image.lines) - 1;
    for (int32_t dy = -up; dy <= down; ++dy)
        rows[16 + dy] = Slot(uint32_t(std::clamp<int64_t>(int64_t(delivered) + dy, 0, last)));
    // CheckImage admits only 1 or 3 samples of 8 or 16 bits, so the last branch is always 48 bits.
    const int depth = image.samplesPerPixel * image.bitsPerSample;
    if (depth == 8)
        FilterLine<uint8_t, 1>(rows, delivered, out);
    else if (depth == 16)
        FilterLine<uint16_t, 1>(rows, delivered, out);
    else if (depth == 24)
        FilterLine<uint8_t, 3>(rows, delivered, out);
    else
        FilterLine<uint16_t, 3>(rows, delivered, out);
}

int CheckDocument(const tagGERCG_DOCUMENT_INFO* d) {
    if (d == nullptr)
        return kGercGNullPointer;
    if (d->kind > 1)
        return kGercGBadKind;
    if (d->kind == 1 && d->filmSubKind > 1)
        return kGercGBadSubKind;
    switch (d->documentCode & 0xF000) {
    case 0x0000:
    case 0x1000:
    case 0x2000:
    case 0x3000:
    case 0xF000:
        return kGercGOK;
    default:
        return kGercGBadDocument;
    }
}

int CheckImage(const tagGERCG_IMAGE_INFO* i) {
    if (i == nullptr)
        return kGercGNullPointer;
    if (i->width == 0)
        return kGercGBadWidth;
    if (i->lines == 0)
        return kGercGBadLines;
    if (i->xResolution == 0)
        return kGercGBadXResolution;
    if (i->yResolution == 0)
        return kGercGBadYResolution;
    if (i->xResolution != i->yResolution)
        return kGercGResolutionsDiffer;
    if (i->samplesPerPixel != 1 && i->samplesPerPixel != 3)
        return kGercGBadSamples;
    if (i->bitsPerSample != 8 && i->bitsPerSample != 16)
        return kGercGBadBits;
    return kGercGOK;
}

} // namespace

int GercGInit(const void* paramFile, uint32_t paramSize, const char* productId,
              const tagGERCG_DOCUMENT_INFO* document, const tagGERCG_IMAGE_INFO* image,
              uint16_t level, tagGERCG_LINE_INFO* line) {
    if (paramFile == nullptr)
        return kGercGNullPointer;
    if (paramSize == 0)
        return kGercGEmptyFile;
    if (productId == nullptr)
        return kGercGNullPointer;
    if (const int err = CheckDocument(document))
        return err;
    if (const int err = CheckImage(image))
        return err;
    if (level > 2)
        return kGercGBadLevel;
    if (line == nullptr)
        return kGercGNullPointer;

    // The run is built locally and stored only at the end, so a failed call leaves s_GercG and the
    // caller's line record untouched.
    auto run = std::make_unique<GercGRun>();
    run->image = *image;
    // Without a row for this image the run copies: parameters tuned for another image would
    // be a wrong correction.
    if (const int err =
            GercGAccess(paramFile, paramSize, productId, document, image, level, &run->param))
        return err;
    if (s_GercG)
        return kGercGRunOpen;
    if (run->param.function == 1) {
        run->seep = Disc(run->param.seepRadius, false);
        run->window = Disc(run->param.histogramRadius, true);
        // The ring and the edge handling must cover the wider of the two masks in every direction.
        // For a plain copy both stay empty and the ring holds one line.
        for (const auto* mask : {&run->seep, &run->window})
            for (const Cell& c : *mask) {
                run->up = std::max(run->up, -c.dy);
                run->down = std::max(run->down, c.dy);
                run->left = std::max(run->left, -c.dx);
                run->right = std::max(run->right, c.dx);
            }
        run->extremes =
            uint32_t(std::trunc(run->param.extremeRatio * double(run->window.size())));
    }
    run->ringLines = uint32_t(run->up + run->down + 1);
    // Computed in 64 bits and tested before narrowing, so a huge width cannot wrap to a small
    // buffer.
    const uint64_t bpl = uint64_t(image->width) * image->samplesPerPixel * image->bitsPerSample / 8;
    if (bpl > 0x7FFFFFFF)
        return kGercGNoMemory;
    run->bytesPerLine = uint32_t(bpl);
    run->ring = fv::filters::NewFilterBlock(bpl * run->ringLines);
    if (!run->ring)
        return kGercGNoMemory;
    line->input = run->Slot(0);
    line->outputFlag = 0;
    run->lastInput = line->input;
    s_GercG = std::move(run);
    return kGercGOK;
}

int GercGLine(tagGERCG_LINE_INFO* line) {
    if (line == nullptr)
        return kGercGNullPointer;
    // The caller must hand back exactly the pointer it was last given, including null while the
    // run drains.
    if (!s_GercG || line->input != s_GercG->lastInput)
        return kGercGWrongInput;
    GercGRun& run = *s_GercG;
    if (line->output == nullptr)
        return kGercGNoOutput;
    if (run.delivered >= run.image.lines)
        return kGercGAllDelivered;

    if (run.param.function != 1) {
        if (line->input == nullptr)
            return kGercGWrongInput;
        std::memcpy(line->output, line->input, run.bytesPerLine);
        line->outputFlag = 1;
        ++run.received;
        ++run.delivered;
    } else {
        const bool waiting = run.received < uint32_t(run.down) && run.received + 1 < run.image.lines;
        line->outputFlag = 0;
        if (!waiting) {
            run.ProduceLine(line->output);
            ++run.delivered;
            line->outputFlag = 1;
        }
        if (line->input != nullptr)
            ++run.received;
    }
    line->input = run.received < run.image.lines ? run.Slot(run.received) : nullptr;
    run.lastInput = line->input;
    return kGercGOK;
}

// Needed before another GercGInit, even when all lines were delivered. It frees the ring, so input
// pointers handed out earlier become invalid; without an open run it does nothing.
int GercGEnd() {
    s_GercG.reset();
    return kGercGOK;
}
