/*
 * Smooths an image that arrives in bands by replacing selected pixels with the median of a small
 * window around them. The first band builds the state in s_Dera2 (parameters, window mask,
 * margins); later bands must match its geometry, and the last band or a cancel drops it. Each band
 * is laid behind the kept lines in a source and an output copy; the line filters take their
 * windows from the source and write to the output. One filter changes just the centre pixel, the
 * other can repaint the whole window, so finished lines are returned later than they arrive.
 */
#include "imaging/filters/Dera2.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct MaskCell {
    int32_t dx, dy;
    bool border; // a neighbour along the line or across it lies outside the mask
};

struct BandEntry {
    uint32_t low, high; // scaled levels
};

// The open image: its parameters, mask, and the source and output lines carried over.
struct Dera2Run {
    tagDERA2_PARAM param;
    uint32_t width = 0, bytesPerLine = 0, xResolution = 0;
    uint16_t bits = 0;
    std::vector<MaskCell> mask;
    std::vector<MaskCell> border;
    std::vector<MaskCell> leftRim, rightRim; // cells without a neighbour to their left, right
    uint32_t radius = 0; // mask half-size in pixels, at least 1
    // Margins around a centre pixel, in pixels and lines. Positions closer to the image edge than
    // this are never centres, which keeps the whole mask inside the image.
    int32_t up = 0, down = 0, left = 0, right = 0;
    std::array<std::vector<BandEntry>, 3> bandTables;
    // Lines [keptFirst, consumed) of the source and of the output kept from earlier bands.
    std::vector<uint8_t> keptSource, keptOutput;
    // The work region of a band (the kept lines followed by the band, as source and as
    // output): made once per image and grown to the largest band, never cleared, since every
    // byte of it in use is copied in first.
    std::vector<uint8_t> workSource, workOutput;
    uint32_t keptFirst = 0;
    uint32_t consumed = 0;
    uint32_t nextLine = 0; // next line whose centre pixels are examined
    uint32_t emitted = 0;  // output lines returned so far
};

// Null while no image is open. There is one slot for the whole process, so the bands of two images
// cannot be interleaved.
std::unique_ptr<Dera2Run> s_Dera2;

bool KnownClass(uint16_t code) {
    switch (code & 0xF000) {
    case 0x0000:
    case 0x1000:
    case 0x2000:
    case 0x3000:
    case 0xF000:
        return true;
    default:
        return false;
    }
}

// Collects the window cells row by row: a square of half-size trunc(radius), or a five-cell cross
// for a radius below 1. Radius 2.9 gives 5 x 5 = 25 cells, 16 of them on the border; in the cross
// the four arms are border and the centre is not.
void BuildMask(Dera2Run& run, double radius) {
    const auto inMask = [&](int32_t dx, int32_t dy) {
        if (radius >= 1.0) {
            const int32_t k = int32_t(std::trunc(radius));
            return std::abs(dx) <= k && std::abs(dy) <= k;
        }
        return std::abs(dx) + std::abs(dy) <= 1; // the disc of radius 1: a cross
    };
    for (int32_t dy = -32; dy <= 32; ++dy)
        for (int32_t dx = -32; dx <= 32; ++dx) {
            if (!inMask(dx, dy))
                continue;
            const bool border = !inMask(dx + 1, dy) || !inMask(dx - 1, dy) ||
                                !inMask(dx, dy - 1) || !inMask(dx, dy + 1);
            run.mask.push_back({dx, dy, border});
            if (border)
                run.border.push_back({dx, dy, true});
            // The rims are the cells a one-pixel step to the right drops and adds; TextLine slides
            // its histograms with them.
            if (!inMask(dx - 1, dy))
                run.leftRim.push_back({dx, dy, border});
            if (!inMask(dx + 1, dy))
                run.rightRim.push_back({dx, dy, border});
        }
    run.radius = std::max<uint32_t>(1, uint32_t(std::trunc(radius)));
}

// Levels i ... i + w - 1 in the scaled form 255 x (v / 255)^(1 / gamma).
std::vector<BandEntry> BandTable(uint8_t width, double gamma) {
    std::vector<BandEntry> table;
    const auto g = [&](uint32_t v) {
        return uint32_t(std::trunc(255.0 * std::pow(v / 255.0, 1.0 / gamma)));
    };
    // Moves the band up one level at a time until its top reaches 255: width 20 gives 237 bands,
    // the last from 236 to 255 before scaling. Width 0 gives an empty table.
    for (uint32_t i = 0; width > 0 && i + width - 1 <= 255; ++i)
        table.push_back({g(i), g(i + width - 1)});
    return table;
}

// Lines of the image around the current one, in the source and in the output.
struct Lines {
    const uint8_t* source;
    uint8_t* output;
    uint32_t first; // image line of the first line held
    uint32_t bytesPerLine;
    const uint8_t* Source(int64_t y) const { return source + size_t(y - first) * bytesPerLine; }
    uint8_t* Output(int64_t y) const { return output + size_t(y - first) * bytesPerLine; }
};

template <typename T, int C>
struct Pixels {
    static uint32_t Sample(const uint8_t* line, int64_t x, int k) {
        T v;
        std::memcpy(&v, line + (size_t(x) * C + k) * sizeof(T), sizeof(T));
        return v;
    }
    static uint32_t Level(const uint8_t* line, int64_t x, int k) {
        const uint32_t v = Sample(line, x, k);
        return sizeof(T) == 1 ? v : v >> 8;
    }
    static void Put(uint8_t* line, int64_t x, int k, uint32_t level) {
        // Multiplying by 257 repeats the byte in both halves: level 0x12 becomes 0x1212 and 255
        // becomes 65535, and Level reads the same level back.
        const T v = T(sizeof(T) == 1 ? level : level * 257);
        std::memcpy(line + (size_t(x) * C + k) * sizeof(T), &v, sizeof(T));
    }
    // 0 ... 765 for gray and colour alike.
    static int32_t D(const uint8_t* a, int64_t xa, const uint8_t* b, int64_t xb) {
        int32_t d = 0;
        for (int k = 0; k < C; ++k)
            d += std::abs(int32_t(Level(a, xa, k)) - int32_t(Level(b, xb, k)));
        // Tripled so that one threshold serves both: a gray step of 10 counts 30, like a step of
        // 10 in each of three channels.
        return C == 1 ? 3 * d : d;
    }
};

using Histogram = std::array<uint32_t, 256>;

// The median: walked from the pixel's side of the range until half the window is counted.
uint32_t MedianLevel(const Histogram& h, uint32_t total, uint32_t pixelLevel) {
    // Rounds up, so 9 cells give 5, the middle one. The masks hold an odd number of cells, so both
    // directions find the same level and the starting side changes only the length of the walk.
    const uint32_t target = (total + 1) / 2;
    uint32_t sum = 0;
    if (pixelLevel >= 128) {
        for (int v = 255; v >= 0; --v)
            if ((sum += h[size_t(v)]) >= target)
                return uint32_t(v);
        return 0;
    }
    for (uint32_t v = 0; v < 256; ++v)
        if ((sum += h[v]) >= target)
            return v;
    return 255;
}

// Counts each channel separately by level, which is the high byte of a 16-bit sample. Cell
// positions are not clamped, so the centre must keep the whole mask inside the lines held.
template <typename T, int C>
void WindowHistograms(const Dera2Run& run, const Lines& lines, const std::vector<MaskCell>& cells,
                      int64_t x, int64_t y, bool fromOutput, std::array<Histogram, C>& h) {
    using P = Pixels<T, C>;
    for (auto& one : h)
        one.fill(0);
    (void)run;
    for (const MaskCell& c : cells) {
        const uint8_t* line = fromOutput ? lines.Output(y + c.dy) : lines.Source(y + c.dy);
        for (int k = 0; k < C; ++k)
            ++h[size_t(k)][P::Level(line, x + c.dx, k)];
    }
}

// Replaces a pixel by its window's median when three tests hold: a step in level towards the left
// or above, a window largely within one narrow band of levels, and enough distance from the
// median. Windows come from the source, so an earlier replacement does not influence a later
// decision.
template <typename T, int C>
void PhotoLine(const Dera2Run& run, const Lines& lines, int64_t y) {
    using P = Pixels<T, C>;
    const tagDERA2_PARAM& p = run.param;
    const uint8_t* line = lines.Source(y);
    const uint32_t n = uint32_t(run.mask.size());
    const uint32_t needed = n * p.uniformity / 100;
    uint32_t runLeft = 0;
    for (int64_t x = run.left; x < int64_t(run.width) - run.right; ++x) {
        if (runLeft == 0) {
            const int32_t dh = P::D(line, x, line, x - p.nearDistance) + P::D(line, x, line, x - p.farDistance);
            const int32_t dv = dh >= p.startThreshold
                                   ? 0
                                   : P::D(line, x, lines.Source(y - p.nearDistance), x) +
                                         P::D(line, x, lines.Source(y - p.farDistance), x);
            // A step arms this pixel and the next `radius` pixels, so radius 2 examines up to
            // three pixels without repeating the step test. The run ends early at the first pixel
            // left unchanged.
            if (dh >= p.startThreshold || dv >= p.startThreshold)
                runLeft = run.radius + 1;
        }
        if (runLeft == 0)
            continue;
        std::array<Histogram, C> h;
        WindowHistograms<T, C>(run, lines, run.mask, x, y, false, h);
        bool uniform = true;
        for (int k = 0; k < C && uniform; ++k) {
            // Gray uses the green table.
            const auto& table = run.bandTables[size_t(C == 1 ? 1 : k)];
            // below[v] counts the cells with a level under v, so the count of a band is one
            // subtraction; the extra entry lets a band end at 255.
            std::array<uint32_t, 257> below{};
            for (int v = 0; v < 256; ++v)
                below[size_t(v + 1)] = below[size_t(v)] + h[size_t(k)][size_t(v)];
            uint32_t most = 0;
            for (const BandEntry& e : table)
                if (e.low <= e.high && e.high <= 255)
                    most = std::max(most, below[e.high + 1] - below[e.low]);
            uniform = needed <= most;
        }
        if (!uniform) {
            runLeft = 0;
            continue;
        }
        uint32_t median[C];
        bool apart = false;
        for (int k = 0; k < C; ++k) {
            const uint32_t level = P::Level(line, x, k);
            median[k] = MedianLevel(h[size_t(k)], n, level);
            // One channel far enough from its median is enough to replace all of them, so a colour
            // pixel never mixes old and new channels.
            apart = apart || uint32_t(std::abs(int32_t(level) - int32_t(median[k]))) >= p.medianThreshold;
        }
        if (!apart) {
            runLeft = 0;
            continue;
        }
        for (int k = 0; k < C; ++k)
            P::Put(lines.Output(y), x, k, median[k]);
        --runLeft;
    }
}

// Looks for a pixel that is the darkest or brightest of its window while the window's border lies
// wholly in a background at the other end of the level range. It then paints the median over the
// cells outside the keep range, which removes a small enclosed mark as a whole.
template <typename T, int C>
void TextLine(const Dera2Run& run, const Lines& lines, int64_t y) {
    using P = Pixels<T, C>;
    constexpr int kTest = C == 1 ? 0 : 1; // green for colour
    const tagDERA2_PARAM& p = run.param;
    const uint8_t* line = lines.Source(y);
    const uint32_t n = uint32_t(run.mask.size());
    // Starts as the first centre's own value, so that pixel can qualify as dark or as bright
    // without a predecessor in the scan.
    uint32_t previous = P::Sample(line, run.left, kTest);
    // The window's histograms move along the line: the column leaving on the left goes out,
    // the one entering on the right comes in.
    std::array<Histogram, C> h;
    WindowHistograms<T, C>(run, lines, run.mask, run.left, y, false, h);
    // The levels present in the test channel's window, a bit each, so that its lowest and
    // highest level are found in a few word operations rather than by walking the histogram
    // from both ends at every pixel.
    std::array<uint64_t, 4> present{};
    for (uint32_t v = 0; v < 256; ++v)
        if (h[kTest][v] != 0)
            present[v >> 6] |= uint64_t(1) << (v & 63);
    const auto slide = [&](const std::vector<MaskCell>& cells, int64_t at, bool in) {
        for (const MaskCell& c : cells) {
            const uint8_t* l = lines.Source(y + c.dy);
            for (int k = 0; k < C; ++k) {
                const uint32_t v = P::Level(l, at + c.dx, k);
                uint32_t& count = h[size_t(k)][v];
                count = in ? count + 1 : count - 1;
                // The bit flips just when a level's count goes from 0 to 1 or from 1 to 0. Level
                // 200 is bit 8 of word 3.
                if (k == kTest && count == (in ? 1u : 0u))
                    present[v >> 6] ^= uint64_t(1) << (v & 63);
            }
        }
    };
    for (int64_t x = run.left; x < int64_t(run.width) - run.right; ++x) {
        if (x > run.left) {
            slide(run.leftRim, x - 1, false);
            slide(run.rightRim, x, true);
        }
        const uint32_t value = P::Sample(line, x, kTest);
        const uint32_t level = P::Level(line, x, kTest);
        const Histogram& test = h[kTest];
        // The window holds the pixel itself, so some level is always present.
        uint32_t minLevel = 0, maxLevel = 255;
        for (uint32_t word = 0; word < 4; ++word)
            if (present[word] != 0) {
                minLevel = word * 64 + uint32_t(std::countr_zero(present[word]));
                break;
            }
        for (uint32_t word = 4; word-- > 0;)
            if (present[word] != 0) {
                // For bit 8 of word 3 there are 55 leading zeros: 192 + 63 - 55 = 200.
                maxLevel = word * 64 + 63 - uint32_t(std::countl_zero(present[word]));
                break;
            }
        bool candidate = false;
        int32_t bgLow = 0, bgHigh = -1, keepLow = 0, keepHigh = -1;
        uint32_t needed = 0, width = 0;
        // The left neighbour is compared at full depth, so a 16-bit slope within one level still
        // counts, while the window's extreme is judged in levels. A pixel equal to its neighbour
        // and at the minimum takes this branch and is not tried as bright.
        if (value <= previous && level == minLevel) {
            const uint8_t* g = p.dark;
            if (maxLevel - level >= g[0]) {
                // The background of a dark mark runs down from the window's maximum: with maximum
                // 240 and g[1] = 30 it is 210 to 240. The keep range uses g[2] the same way.
                bgLow = std::max<int32_t>(0, int32_t(maxLevel) - g[1]);
                bgHigh = int32_t(maxLevel);
                keepLow = std::max<int32_t>(0, int32_t(maxLevel) - g[2]);
                keepHigh = int32_t(maxLevel);
                needed = n * g[3] / 100;
                width = g[1];
                candidate = true;
            }
        } else if (value >= previous && level == maxLevel) {
            const uint8_t* g = p.bright;
            if (level - minLevel >= g[0]) {
                // Gray takes BB levels from the minimum, colour one more.
                bgLow = int32_t(minLevel);
                bgHigh = std::min<int32_t>(255, int32_t(minLevel) + g[1] - (C == 1 ? 1 : 0));
                keepLow = int32_t(minLevel);
                keepHigh = std::min<int32_t>(255, int32_t(minLevel) + g[2]);
                needed = n * g[3] / 100;
                width = g[1];
                candidate = true;
            }
        }
        // Has to come before the skips below, so that the next pixel is compared with its direct
        // neighbour.
        previous = value;
        if (!candidate)
            continue;
        const auto inBackground = [&](uint32_t v) {
            return int32_t(v) >= bgLow && int32_t(v) <= bgHigh;
        };
        uint32_t background = 0;
        for (int32_t v = bgLow; v <= bgHigh; ++v)
            background += test[size_t(v)];
        // Enough of the window must be background, and then every border cell too, so a stroke
        // that runs out of the window is left alone.
        bool confirmed = background >= needed;
        uint32_t lo[C], hi[C];
        for (int k = 0; k < C; ++k) {
            lo[k] = 255;
            hi[k] = 0;
        }
        for (const MaskCell& c : run.border) {
            if (!confirmed)
                break;
            const uint8_t* l = lines.Source(y + c.dy);
            confirmed = inBackground(P::Level(l, x + c.dx, kTest));
            for (int k = 0; k < C; ++k) {
                lo[k] = std::min(lo[k], P::Level(l, x + c.dx, k));
                hi[k] = std::max(hi[k], P::Level(l, x + c.dx, k));
            }
        }
        // The background test covered green only; red and blue must also stay within `width`
        // levels along the border.
        if (confirmed && C == 3)
            confirmed = hi[0] - lo[0] + 1 <= width && hi[2] - lo[2] + 1 <= width;
        if (!confirmed)
            continue;
        uint32_t median[C];
        for (int k = 0; k < C; ++k)
            median[k] = MedianLevel(h[size_t(k)], n, P::Level(line, x, k));
        for (const MaskCell& c : run.mask) {
            uint8_t* out = lines.Output(y + c.dy);
            // Read from the output, so a cell repainted for an earlier centre is judged by its new
            // level.
            const int32_t current = int32_t(P::Level(out, x + c.dx, kTest));
            if (current >= keepLow && current <= keepHigh)
                continue;
            for (int k = 0; k < C; ++k)
                P::Put(out, x + c.dx, k, median[k]);
        }
    }
}

// The depth selects sample type and channel count: 16 is one 16-bit gray sample, 24 is three 8-bit
// samples. The default case is 48, since CheckSource admits no other depth.
void FilterLines(const Dera2Run& run, const Lines& lines, uint32_t from, uint32_t to) {
    const bool photo = run.param.method == 1;
    for (uint32_t y = from; y < to; ++y) {
        switch (run.bits) {
        case 8:
            photo ? PhotoLine<uint8_t, 1>(run, lines, y) : TextLine<uint8_t, 1>(run, lines, y);
            break;
        case 16:
            photo ? PhotoLine<uint16_t, 1>(run, lines, y) : TextLine<uint16_t, 1>(run, lines, y);
            break;
        case 24:
            photo ? PhotoLine<uint8_t, 3>(run, lines, y) : TextLine<uint8_t, 3>(run, lines, y);
            break;
        default:
            photo ? PhotoLine<uint16_t, 3>(run, lines, y) : TextLine<uint16_t, 3>(run, lines, y);
            break;
        }
    }
}

int CheckSource(const tagDERA2_IMAGE_INFO* s, uint16_t level, uint16_t documentCode,
                const void* paramFile) {
    if (s->width == 0)
        return kDera2BadWidth;
    const uint32_t bytesPerPixel = s->bitsPerPixel / 8;
    if (s->bytesPerLine < uint64_t(s->width) * bytesPerPixel)
        return kDera2BadBytesPerLine;
    if (s->lines == 0)
        return kDera2BadLines;
    if (s->xOrigin != 0)
        return kDera2BadXOrigin;
    // The caller has to set this marker before each call, because Dera2Execute overwrites it with
    // the band's first line.
    if (s->yOrigin != 0xFFFFFFFFu)
        return kDera2BadYOrigin;
    if (s->xResolution != s->yResolution)
        return kDera2ResolutionsDiffer;
    if (s->bitsPerPixel != 8 && s->bitsPerPixel != 16 && s->bitsPerPixel != 24 &&
        s->bitsPerPixel != 48)
        return kDera2BadBits;
    if (s->flags > 3)
        return kDera2BadFlags;
    if (level > 2)
        return kDera2BadLevel;
    if (!KnownClass(documentCode))
        return kDera2BadDocument;
    if (paramFile == nullptr)
        return 208;
    return kDera2OK;
}

} // namespace

// Takes one band and returns the lines that are final: possibly none for a short band, and more
// than were passed in on the last one. destBuffer needs room for the held lines as well; with a
// text radius of 2, a last band of 10 lines can return 14.
int Dera2Execute(tagDERA2_IMAGE_INFO* dest, void* destBuffer, tagDERA2_IMAGE_INFO* src,
                 const void* srcBuffer, uint16_t level, uint16_t documentCode,
                 const char* productId, const void* paramFile, uint32_t paramSize) {
    if (dest == nullptr || destBuffer == nullptr || src == nullptr || srcBuffer == nullptr)
        return kDera2BadCall;
    if (const int err = CheckSource(src, level, documentCode, paramFile))
        return err;
    const bool first = src->flags & kDera2FirstBand, last = src->flags & kDera2LastBand;

    if (first) {
        auto run = std::make_unique<Dera2Run>();
        if (const int err = Dera2Param(&run->param, src->xResolution, level, documentCode,
                                       productId, paramFile, paramSize))
            return err;
        if (run->param.method > 2)
            return kDera2BadCall;
        run->width = src->width;
        run->bytesPerLine = src->bytesPerLine;
        run->xResolution = src->xResolution;
        run->bits = src->bitsPerPixel;
        if (run->param.method != 0) {
            const bool photo = run->param.method == 1;
            BuildMask(*run, photo ? run->param.photoRadius : run->param.textRadius);
            const int32_t k = int32_t(run->radius);
            // The step test looks left and above by as much as farDistance, so these two margins
            // can exceed the mask; to the right and below only the mask counts.
            run->up = run->left = photo ? std::max<int32_t>(k, run->param.farDistance) : k;
            run->down = run->right = k;
            if (photo) {
                const tagDERA2_PARAM& p = run->param;
                run->bandTables = {BandTable(p.redBand, p.gammaRatio),
                                   BandTable(p.greenBand, p.gammaRatio),
                                   BandTable(p.blueBand, p.gammaRatio)};
            }
        }
        // The first `up` lines are never centres, because their windows would start above the
        // image.
        run->nextLine = uint32_t(run->up);
        // Replaces an open image only now, so a failed opening leaves the former one in place.
        s_Dera2 = std::move(run);
    } else if (!s_Dera2 || s_Dera2->width != src->width ||
               s_Dera2->bytesPerLine != src->bytesPerLine || s_Dera2->bits != src->bitsPerPixel ||
               s_Dera2->xResolution != src->xResolution) {
        // A later band must continue the image its first band opened.
        return kDera2BadCall;
    }
    Dera2Run& run = *s_Dera2;
    const uint32_t bpl = run.bytesPerLine;
    const uint32_t bandFirst = run.consumed;
    const uint64_t end64 = uint64_t(bandFirst) + src->lines;
    if (end64 > 0xFFFFFFFFu)
        return kDera2BadLines;
    const uint32_t end = uint32_t(end64);

    // The work region: the lines carried over followed by the band, as source and as output.
    const size_t keptBytes = run.keptSource.size();
    const size_t workBytes = keptBytes + size_t(src->lines) * bpl;
    try {
        if (run.workSource.size() < workBytes) {
            run.workSource.resize(workBytes);
            run.workOutput.resize(workBytes);
        }
    } catch (const std::bad_alloc&) {
        return kDera2NoMemory;
    }
    uint8_t* const source = run.workSource.data();
    uint8_t* const output = run.workOutput.data();
    if (keptBytes > 0) {
        std::memcpy(source, run.keptSource.data(), keptBytes);
        std::memcpy(output, run.keptOutput.data(), keptBytes);
    }
    std::memcpy(source + keptBytes, srcBuffer, size_t(src->lines) * bpl);
    // The output begins as a copy of the source, so pixels that no filter touches come out
    // unchanged. The kept output lines in front already carry the repaints of earlier bands.
    std::memcpy(output + keptBytes, srcBuffer, size_t(src->lines) * bpl);
    const Lines lines{source, output, run.keptFirst, bpl};

    // Centre lines are examined once every line they reach below has arrived; an output line
    // is returned once no later centre line can repaint it.
    uint32_t emitEnd = end;
    if (run.param.method != 0) {
        // With a text radius of 2 and a first band of 32 lines the limit is 30, so centres 2 to 29
        // are examined.
        const uint32_t limit = end > uint32_t(run.down) ? end - uint32_t(run.down) : 0;
        if (run.width >= uint32_t(run.left + run.right + 1) && limit > run.nextLine)
            FilterLines(run, lines, run.nextLine, limit);
        run.nextLine = std::max(run.nextLine, limit);
        if (!last) {
            const uint32_t reach = run.param.method == 2 ? uint32_t(run.up) : 0;
            emitEnd = std::max(run.emitted, limit > reach ? limit - reach : 0);
        }
    }
    tagDERA2_IMAGE_INFO result = *src;
    result.yOrigin = run.emitted;
    result.lines = emitEnd - run.emitted;
    std::memcpy(destBuffer, lines.Output(run.emitted), size_t(result.lines) * bpl);
    src->yOrigin = bandFirst;
    *dest = result;
    run.emitted = emitEnd;
    run.consumed = end;
    if (last) {
        s_Dera2.reset();
        return kDera2OK;
    }
    // Carry over the source lines later centre lines reach above and the output lines not
    // yet returned.
    const uint32_t keepFirst = std::min<uint32_t>(
        run.emitted, run.nextLine > uint32_t(run.up) ? run.nextLine - uint32_t(run.up) : 0);
    const size_t keepBytes = size_t(end - keepFirst) * bpl;
    run.keptSource.assign(lines.Source(keepFirst), lines.Source(keepFirst) + keepBytes);
    run.keptOutput.assign(lines.Output(keepFirst), lines.Output(keepFirst) + keepBytes);
    run.keptFirst = keepFirst;
    return kDera2OK;
}

// Drops the open image together with its held lines; with none open it changes nothing and still
// answers kDera2OK.
int Dera2Cancel() {
    s_Dera2.reset();
    return kDera2OK;
}
