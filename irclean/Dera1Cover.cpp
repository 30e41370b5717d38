// Repaints the visible pixels under the defect mask from clean pixels nearby: short runs with
// the texture beside them, then across the defect between two similar clean pixels, then a
// distance-weighted mean of the clean pixels in eight directions; finally a light smoothing.
#include "irclean/Dera1Steps.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Marks a direction in which the search found nothing. Zero cannot serve for this, because
// OctagonSearch begins at the pixel itself and 0 is therefore a valid distance.
constexpr uint32_t kNoFind = 0xFFFFFFFF;
// Longest pattern at the highest resolution; every pattern buffer holds that many colours.
constexpr uint32_t kPatternCapacity = 192;
// Steps for directions 0 to 7, starting to the right and turning towards higher rows. Even entries
// are straight and odd ones diagonal, and d and d + 4 point opposite ways.
// CalcDiagonalLineInterpolation pairs directions by that offset of 4, so both tables must keep
// this order.
constexpr int kDirX[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kDirY[8] = {0, 1, 1, 1, 0, -1, -1, -1};

// Without a relay there is nobody to cancel, so the answer is false and the work goes on. The
// percentage is cut to one byte, so callers have to keep it small.
bool Cancelled(Dera1Relay relay, uint32_t percent) {
    return relay && relay(uint8_t(percent)) == kDera1Cancelled;
}

// Advances the shared counter gwCalNo only if a relay was given. The stages call this just before
// their successful return, so a rejected or cancelled stage is not counted.
void StageDone(Dera1Relay relay) {
    if (relay)
        ++gwCalNo;
}

// The listed resolutions get dpi / 25 pixels, about one millimetre on the original: 600 dpi gives
// 24. Any other value gets 192, which is also the size of the colour buffer in Pattern, so no
// result here may exceed kPatternCapacity.
uint32_t MaxPatternLength(uint32_t dpi) {
    switch (dpi) {
    case 400:
        return 16;
    case 600:
        return 24;
    case 800:
        return 32;
    case 1200:
        return 48;
    case 1600:
        return 64;
    case 2400:
        return 96;
    case 3200:
        return 128;
    default:
        return 192;
    }
}

using Colour = uint32_t[3];

// The band being covered: the visible band, its mask and the rows both have.
struct Band {
    // The band only borrows these buffers and descriptions and frees none of them, so they must
    // outlive it.
    uint8_t* vis;
    const tagDERA1_IMAGE_INFO* visInfo;
    uint8_t* mask;
    const tagDERA1_IMAGE_INFO* maskInfo;
    const tagDERA1_CORRECT_PARAM* param;
    int32_t o; // mask row m belongs to visible row m + o
    int32_t W, H;
    int32_t vFirst, vLast; // visited visible rows, inclusive
    int32_t mFirst, mLast; // the same rows in the mask

    Band(uint8_t* v, const tagDERA1_IMAGE_INFO* vi, uint8_t* m, const tagDERA1_IMAGE_INFO* mi,
         const tagDERA1_CORRECT_PARAM* p, int32_t offset)
        : vis(v), visInfo(vi), mask(m), maskInfo(mi), param(p), o(offset), W(int32_t(vi->dwWidth)),
          H(int32_t(vi->dwHeight)) {
        // Keeps just the rows that exist in both images. With H = 100 and o = 3 the visible rows
        // are 3 to 99 and the mask rows 0 to 96; with o = -3 they are 0 to 96 and 3 to 99. The
        // magnitude of o must be below H, or the range is empty; CheckArgs makes sure of that
        // first.
        vFirst = std::max(0, o);
        vLast = H - 1 + std::min(0, o);
        mFirst = vFirst - o;
        mLast = vLast - o;
    }
    // Takes a mask row, not a visible row, and does no range check. The reference is writable even
    // on a const Band, since only the pointer is const there.
    uint8_t& Mask(int32_t x, int32_t m) const {
        return mask[size_t(m) * maskInfo->dwRowBytes + size_t(x)];
    }
    // Takes a visible row, so a caller holding a mask row has to add o first.
    void Get(int32_t x, int32_t v, uint32_t* c) const {
        GetPixelValue(visInfo, vis, uint32_t(x), uint32_t(v), c);
    }
    uint32_t Channels() const { return visInfo->cChannels; }
    uint32_t FullScale() const { return visInfo->cBits == 16 ? 65535 : 255; }
};

// Run by each covering stage before it builds a Band, since the Band constructor already reads
// visInfo. Callers test the result as a truth value, which relies on kDera1Ok being zero. A zero
// step is refused because the stages compute a row or column modulo step.
uint8_t CheckArgs(const uint8_t* vis, const tagDERA1_IMAGE_INFO* visInfo, const uint8_t* mask,
                  const tagDERA1_IMAGE_INFO* maskInfo, const tagDERA1_CORRECT_PARAM* param,
                  int32_t o, uint16_t step) {
    if (!vis || !visInfo || !mask || !maskInfo || !param)
        return kDera1NullPointer;
    if (step == 0)
        return kDera1Internal;
    if (uint8_t rc = CheckImageInfo(visInfo, maskInfo))
        return rc;
    if (std::abs(o) >= int64_t(visInfo->dwHeight))
        return kDera1BadSize;
    return kDera1Ok;
}

// --- Runs bounded by pattern-clean pixels -------------------------------------------------------

bool GetHorizonDefectAreaFromMark(const Band& b, int32_t x, int32_t m, int32_t& start,
                                  int32_t& end) {
    // Both scans start at x and stop on the first pixel whose mask reaches kMaskPattern. With such
    // pixels at 4 and 9, a call for x = 6 gives start 5 and end 8.
    int32_t l = x;
    while (l >= 0 && b.Mask(l, m) < kMaskPattern)
        --l;
    int32_t r = x;
    while (r < b.W && b.Mask(r, m) < kMaskPattern)
        ++r;
    // A run touching the band's edge has a boundary on one side only, so there is nothing to
    // compare or continue across it. start and end are left unset in that case.
    if (l < 0 || r >= b.W)
        return false;
    start = l + 1;
    end = r - 1;
    return true;
}

// The column counterpart of GetHorizonDefectAreaFromMark. It works in mask rows and stops at the
// rows shared with the visible image, so start - 1 and end + 1 can be turned into visible rows by
// adding o.
bool GetVirticalDefectAreaFromMark(const Band& b, int32_t x, int32_t m, int32_t& start,
                                   int32_t& end) {
    int32_t u = m;
    while (u >= b.mFirst && b.Mask(x, u) < kMaskPattern)
        --u;
    int32_t d = m;
    while (d <= b.mLast && b.Mask(x, d) < kMaskPattern)
        ++d;
    if (u < b.mFirst || d > b.mLast)
        return false;
    start = u + 1;
    end = d - 1;
    return true;
}

// Each channel is judged on its own and a difference equal to the tolerance still passes. One
// channel beyond it is enough to refuse.
bool WithinTolerance(const Band& b, const uint32_t* a, const uint32_t* c, uint32_t tolerance) {
    for (uint32_t k = 0; k < b.Channels(); ++k)
        if ((a[k] > c[k] ? a[k] - c[k] : c[k] - a[k]) > tolerance)
            return false;
    return true;
}

// Whether a run between two boundary pixels may be pattern-covered.
bool RunCoverable(const Band& b, int32_t length, const uint32_t* first, const uint32_t* last) {
    // The length limit is exclusive: with wPatternMaxRun = 20 the longest run accepted has 19
    // pixels. The two ends must also resemble each other, since a run between different colours
    // probably crosses an edge that a repeated texture would smear.
    return length < int32_t(b.param->wPatternMaxRun) &&
           WithinTolerance(b, first, last, b.param->wPatternTolerance);
}

// left and right are the boundary pixels outside the run, hence the length right - left - 1:
// boundaries 4 and 9 enclose 4 pixels.
bool CheckHorizonDefect(const Band& b, int32_t left, int32_t right, int32_t v) {
    Colour a, c;
    b.Get(left, v, a);
    b.Get(right, v, c);
    return RunCoverable(b, right - left - 1, a, c);
}

// Expects visible rows, while GetVirticalDefectAreaFromMark delivers mask rows, so callers add o
// to both boundaries.
bool CheckVirticalDefect(const Band& b, int32_t top, int32_t bottom, int32_t x) {
    Colour a, c;
    b.Get(x, top, a);
    b.Get(x, bottom, c);
    return RunCoverable(b, bottom - top - 1, a, c);
}

// --- Pattern search -------------------------------------------------------------------------

struct Pattern {
    // Colours are held in order of rising position, whichever way they were collected. A length of
    // 0 means that no pattern was found, and spread and start then hold nothing usable.
    uint32_t colours[kPatternCapacity][3];
    uint32_t length = 0;
    uint32_t spread = 0;
    int32_t start = 0; // position of colour 0
};

// Collects a pattern walking from `from` by `dir` (-1 or +1) along a line of `count` positions
// whose mask and pixel `at` gives; the reference is the run's first boundary.
template <typename MaskAt, typename PixelAt>
void FindPattern(const Band& b, int32_t from, int dir, int32_t lo, int32_t hi, uint32_t allowed,
                 const uint32_t* reference, MaskAt maskAt, PixelAt pixelAt, Pattern& out) {
    // The Pattern objects are reused from run to run, so the length is cleared first; otherwise an
    // early return would leave the previous run's pattern looking valid.
    out.length = 0;
    const uint32_t tolerance = b.param->wPatternTolerance;
    int32_t pos = from;
    while (true) {
        // Steps over defect pixels. This matters when the loop comes round again after a stretch
        // that was too short, because the walk then resumes on the far side of the defect that
        // ended it.
        while (pos >= lo && pos <= hi && maskAt(pos) < kMaskPattern)
            pos += dir;
        if (pos < lo || pos > hi)
            return;
        Colour first, minimum, maximum;
        pixelAt(pos, first);
        std::memcpy(minimum, first, sizeof first);
        std::memcpy(maximum, first, sizeof first);
        uint32_t n = 0;
        int32_t taken = pos;
        bool stoppedByDefect = false;
        // Collects neighbouring pixels until enough are held, the line ends, a defect interrupts
        // or a colour strays too far from the reference. Comparing with the fixed reference rather
        // than the previous pixel keeps a slow gradient from drifting away unnoticed.
        while (n < allowed) {
            if (pos < lo || pos > hi)
                break;
            if (maskAt(pos) < kMaskPattern) {
                stoppedByDefect = true;
                break;
            }
            Colour c;
            pixelAt(pos, c);
            if (!UpdataMinMaxLevel(b.visInfo, c, reference, minimum, maximum, tolerance))
                break;
            std::memcpy(out.colours[n], c, sizeof c);
            ++n;
            taken = pos;
            pos += dir;
        }
        // A stretch counts if it is as long as allowed, or has at least 4 colours. Lengths of 1 to
        // 3 thus occur only when the allowance itself is that small, as for a run of 2 pixels.
        if (n >= allowed || n > 3) {
            out.length = n;
            out.spread = GetLevelDiff(b.visInfo, maximum, minimum);
            // Walking backwards stores the nearest pixel first, so the colours are reversed and
            // the last position taken becomes the start. Walking forwards from 40 with n = 10 ends
            // at 49, and 49 - 10 + 1 gives 40 again.
            if (dir < 0) {
                ReverceArray(b.visInfo, out.colours, n);
                out.start = taken;
            } else {
                out.start = taken - int32_t(n) + 1;
            }
            return;
        }
        // Only a stretch cut short by a defect is worth another try further on. After a colour
        // mismatch or the end of the line the search gives up with length 0.
        if (!stoppedByDefect)
            return;
    }
}

// Right (or bottom) is chosen when longer, or as long with a smaller spread.
const Pattern* Choose(const Pattern& before, const Pattern& after) {
    // With equal length and equal spread the pattern before the run wins. A null result means
    // neither side had one, and the run is left to the later stages.
    if (after.length > before.length ||
        (after.length != 0 && after.length == before.length && after.spread < before.spread))
        return &after;
    return before.length ? &before : nullptr;
}

// Period and phase of a chosen pattern for a run starting at `start`.
void PeriodAndPhase(const Pattern& p, bool isBefore, int32_t start, uint32_t& period,
                    uint32_t& phase) {
    period = p.length;
    // Patterns of up to 4 colours are repeated whole from their first colour, without aligning
    // them to their position.
    if (period <= 4) {
        phase = 0;
        return;
    }
    // Longer patterns are cut to a multiple of 4, so 10 colours repeat with period 8.
    period -= period % 4;
    // The phase continues the pattern's own positions into the run. A left pattern starting at 20
    // with period 8 and a run starting at 30 give 10 % 8 = 2, so pixel 30 gets colour 2. A right
    // pattern starting at 40 gives 8 - 10 % 8 = 6, so pixel 39 gets colour 7, just before colour 0
    // at pixel 40. The phase can equal the period; the callers' modulo folds it back.
    if (isBefore)
        phase = (uint32_t(start) - uint32_t(p.start)) % period;
    else
        phase = period - (uint32_t(p.start) - uint32_t(start)) % period;
}

// Both halves answer false when the caller cancelled.
bool HorizontalHalf(const Band& b, uint32_t maxLen, Pattern& left, Pattern& right, uint16_t step,
                    Dera1Relay relay) {
    // Used as a divisor in the progress figure. It cannot be zero here, as PatternCoverDefect does
    // not enter its loop with zero passes.
    const uint64_t passes = b.param->wPatternPasses;
    const uint64_t visited = uint64_t(b.vLast - b.vFirst + 1);
    for (int32_t v = b.vFirst; v <= b.vLast; ++v) {
        const int32_t m = v - b.o;
        for (int32_t x = 0; x < b.W;) {
            int32_t start, end;
            // The order of the tests matters: start and end are set only once the area search has
            // succeeded, and the comparison of the boundaries reads them.
            if (b.Mask(x, m) > 63 || !GetHorizonDefectAreaFromMark(b, x, m, start, end) ||
                !CheckHorizonDefect(b, start - 1, end + 1, v)) {
                ++x;
                continue;
            }
            const int32_t runLen = end - start + 1;
            // A pattern longer than the run would bring nothing, so the run length caps the search
            // as well as the resolution does.
            const uint32_t allowed = std::min<uint32_t>(maxLen, uint32_t(runLen));
            Colour ref;
            b.Get(start - 1, v, ref);
            auto maskAt = [&](int32_t c) { return b.Mask(c, m); };
            auto pixelAt = [&](int32_t c, uint32_t* col) { b.Get(c, v, col); };
            // Both sides are measured against the same reference, the pixel left of the run. The
            // right pattern therefore has to match the left boundary too.
            FindPattern(b, start - 1, -1, 0, b.W - 1, allowed, ref, maskAt, pixelAt, left);
            FindPattern(b, end + 1, +1, 0, b.W - 1, allowed, ref, maskAt, pixelAt, right);
            if (const Pattern* p = Choose(left, right)) {
                uint32_t period, phase;
                PeriodAndPhase(*p, p == &left, start, period, phase);
                for (int32_t k = start; k <= end; ++k) {
                    int32_t vs, ve;
                    // A pixel whose vertical run is shorter and also coverable is left for
                    // VerticalHalf, because the nearer texture is the better guess. For a scratch
                    // 3 pixels high and 15 wide, the columns through it are 3 long and win over
                    // the row.
                    if (GetVirticalDefectAreaFromMark(b, k, m, vs, ve) && ve - vs + 1 < runLen &&
                        CheckVirticalDefect(b, vs - 1 + b.o, ve + 1 + b.o, k))
                        continue;
                    uint32_t index = (uint32_t(k) + phase - uint32_t(start)) % period;
                    CorrectPixel(b.vis, b.visInfo, b.mask, b.maskInfo, b.param, uint32_t(k),
                                 uint32_t(v), uint32_t(m), nullptr, p->colours[index],
                                 kMaskPatternH);
                }
            }
            // The whole run has been dealt with, including pixels left to the other half, so the
            // scan continues behind it.
            x = end + 1;
        }
        const uint64_t done = uint64_t(v - b.vFirst);
        // Asks for cancellation on every step-th row. Pixels already painted stay painted, so a
        // cancelled call leaves the band partly covered.
        if (done % step == 0 && Cancelled(relay, uint32_t(done * 100 / passes / 2 / visited)))
            return false;
    }
    return true;
}

// Mirrors HorizontalHalf by columns and runs after it, so it sees the pixels and marks that half
// has just written. Runs are kept in mask rows and patterns in visible rows; each use of o
// converts between the two.
bool VerticalHalf(const Band& b, uint32_t maxLen, Pattern& top, Pattern& bottom, uint16_t step,
                  Dera1Relay relay) {
    const uint64_t passes = b.param->wPatternPasses;
    for (int32_t x = 0; x < b.W; ++x) {
        for (int32_t m = b.mFirst; m <= b.mLast;) {
            int32_t start, end;
            if (b.Mask(x, m) > 63 || !GetVirticalDefectAreaFromMark(b, x, m, start, end) ||
                !CheckVirticalDefect(b, start - 1 + b.o, end + 1 + b.o, x)) {
                ++m;
                continue;
            }
            const int32_t runLen = end - start + 1;
            const uint32_t allowed = std::min<uint32_t>(maxLen, uint32_t(runLen));
            Colour ref;
            b.Get(x, start - 1 + b.o, ref);
            auto maskAt = [&](int32_t v) { return b.Mask(x, v - b.o); };
            auto pixelAt = [&](int32_t v, uint32_t* col) { b.Get(x, v, col); };
            FindPattern(b, start - 1 + b.o, -1, b.vFirst, b.vLast, allowed, ref, maskAt, pixelAt,
                        top);
            FindPattern(b, end + 1 + b.o, +1, b.vFirst, b.vLast, allowed, ref, maskAt, pixelAt,
                        bottom);
            if (const Pattern* p = Choose(top, bottom)) {
                uint32_t period, phase;
                // Phase in visible rows, where the patterns were found.
                PeriodAndPhase(*p, p == &top, start + b.o, period, phase);
                for (int32_t k = start; k <= end; ++k) {
                    int32_t hs, he;
                    // A strictly shorter horizontal run takes precedence, the mirror of the rule
                    // in HorizontalHalf. With runs of equal length neither half gives way.
                    if (GetHorizonDefectAreaFromMark(b, x, k, hs, he) && he - hs + 1 < runLen &&
                        CheckHorizonDefect(b, hs - 1, he + 1, k + b.o))
                        continue;
                    uint32_t index = (uint32_t(k) + phase - uint32_t(start)) % period;
                    CorrectPixel(b.vis, b.visInfo, b.mask, b.maskInfo, b.param, uint32_t(x),
                                 uint32_t(k + b.o), uint32_t(k), nullptr, p->colours[index],
                                 kMaskPatternV);
                }
            }
            m = end + 1;
        }
        // The columns report from 50 upwards, following the rows, which stay below 50.
        if (x % step == 0 &&
            Cancelled(relay, uint32_t(uint64_t(x) * 100 / passes / 2 / uint64_t(b.W) + 50)))
            return false;
    }
    return true;
}

// Searches the eight directions from (x, m): colours and distances (kNoFind when none).
uint32_t SearchAll(const Band& b, int32_t x, int32_t m, uint8_t selector, uint32_t (*colours)[3],
                   uint32_t* distances) {
    uint32_t finds = 0;
    // An unsuccessful search is marked with kNoFind, which the callers rely on to skip that
    // direction. The selector only chooses the reach: zero for the diagonal one, otherwise the
    // octagon one.
    for (uint8_t d = 0; d < 8; ++d) {
        distances[d] = kNoFind;
        if (OctagonSearch(b.vis, b.visInfo, b.mask, b.maskInfo, uint32_t(x), m, d, b.o, b.param,
                          colours[d], &distances[d], selector))
            ++finds;
        else
            distances[d] = kNoFind;
    }
    return finds;
}

} // namespace

// --- Exported helpers -----------------------------------------------------------------------

uint8_t UpdataMinMaxLevel(const tagDERA1_IMAGE_INFO* info, const uint32_t* sample,
                          const uint32_t* reference, uint32_t* minimum, uint32_t* maximum,
                          uint32_t tolerance) {
    // All channels are checked before any limit is changed. Merging the two loops would let a
    // refused sample widen the minimum or maximum of its first channels.
    for (uint32_t k = 0; k < info->cChannels; ++k) {
        uint32_t diff =
            sample[k] > reference[k] ? sample[k] - reference[k] : reference[k] - sample[k];
        if (diff > tolerance)
            return 0;
    }
    for (uint32_t k = 0; k < info->cChannels; ++k) {
        minimum[k] = std::min(minimum[k], sample[k]);
        maximum[k] = std::max(maximum[k], sample[k]);
    }
    return 1;
}

uint32_t GetLevelDiff(const tagDERA1_IMAGE_INFO* info, const uint32_t* maximum,
                      const uint32_t* minimum) {
    if (info->cChannels != 3)
        return maximum[0] - minimum[0];
    const uint32_t d0 = maximum[0] - minimum[0], d1 = maximum[1] - minimum[1],
                   d2 = maximum[2] - minimum[2];
    if (d0 > d1 && d0 > d2)
        return d0;
    if (d1 > d0 && d1 > d2)
        return d1;
    return d2;
}

// Swaps from both ends towards the middle; with an odd count the middle colour stays in place.
// FindPattern needs this to bring a pattern collected backwards into rising order.
void ReverceArray(const tagDERA1_IMAGE_INFO*, uint32_t (*colours)[3], uint32_t count) {
    for (uint32_t i = 0; i < count / 2; ++i)
        for (int k = 0; k < 3; ++k)
            std::swap(colours[i][k], colours[count - 1 - i][k]);
}

// The difference of two colours is that of their worst channel: (10, 50, 90) against (20, 45, 60)
// gives 30.
uint32_t CalcLevelDiff(const tagDERA1_IMAGE_INFO* info, const uint32_t* a, const uint32_t* b) {
    uint32_t most = 0;
    for (uint32_t k = 0; k < info->cChannels; ++k)
        most = std::max(most, a[k] > b[k] ? a[k] - b[k] : b[k] - a[k]);
    return most;
}

// Decides for itself whether the pixel is replaced, and writes image and mask together so that
// they stay in step. visRow and maskRow differ by o. When current is null the present colour is
// read from the image.
void CorrectPixel(uint8_t* visData, const tagDERA1_IMAGE_INFO* visInfo, uint8_t* mask,
                  const tagDERA1_IMAGE_INFO* maskInfo, const tagDERA1_CORRECT_PARAM* param,
                  uint32_t x, uint32_t visRow, uint32_t maskRow, const uint32_t* current,
                  const uint32_t* colour, uint8_t maskValue) {
    Colour read;
    if (!current) {
        GetPixelValue(visInfo, visData, x, visRow, read);
        current = read;
    }
    // The limits are in 8-bit units, so 16-bit levels are divided by 256 before the comparison.
    const uint32_t s = visInfo->cBits == 16 ? 256 : 1;
    bool correct;
    if (visInfo->cChannels != 3) {
        correct = current[0] / s < param->wCorrectLimit;
    } else {
        const uint32_t c0 = current[0] / s, c1 = current[1] / s, c2 = current[2] / s;
        const uint32_t limit = param->wBrightLimit;
        // Tests in order of precedence. A pixel whose mean level reaches wCorrectLimit is kept.
        // Otherwise a wBrightLimit of 0xFFFF replaces it unconditionally, and a limit below 0x8000
        // replaces it if all channels exceed it. What remains is replaced only if it is brighter
        // than the new colour in every channel. With limits 200 and 100, (120, 130, 110) is
        // replaced at once, while (90, 130, 110) has to be compared with the new colour.
        if (c0 + c1 + c2 >= 3u * param->wCorrectLimit)
            correct = false;
        else if (limit == 0xFFFF)
            correct = true;
        else if (limit < 0x8000 && c0 > limit && c1 > limit && c2 > limit)
            correct = true;
        else
            correct = c0 > colour[0] / s && c1 > colour[1] / s && c2 > colour[2] / s;
    }
    uint8_t& m = mask[size_t(maskRow) * maskInfo->dwRowBytes + x];
    if (correct) {
        SetPixelValue(visInfo, visData, x, visRow, colour);
        m = maskValue;
    } else {
        // A pixel that is kept counts as clean from now on, although the mask had named it a
        // defect. Later searches may then take its colour as a source.
        m = kMaskClean;
    }
}

uint8_t OctagonSearch(const uint8_t* visData, const tagDERA1_IMAGE_INFO* visInfo,
                      const uint8_t* mask, const tagDERA1_IMAGE_INFO* maskInfo, uint32_t x,
                      int32_t maskRow, uint8_t direction, int32_t o,
                      const tagDERA1_CORRECT_PARAM* param, uint32_t* colour, uint32_t* distance,
                      uint8_t selector) {
    if (direction > 7)
        return 0;
    const int32_t W = int32_t(visInfo->dwWidth), H = int32_t(visInfo->dwHeight);
    // The same shared mask rows as in Band, so cm + o is a valid visible row for each cm that
    // passes the range test.
    const int32_t mFirst = std::max(0, o) - o, mLast = H - 1 + std::min(0, o) - o;
    const uint32_t reach = selector ? param->wOctagonReach : param->wDiagonalReach;
    // Starts at the pixel itself, so a reach of 5 looks at distances 0 to 4. Distances count
    // steps, and a diagonal step counts as one.
    for (uint32_t i = 0; i < reach; ++i) {
        const int32_t cx = int32_t(x) + kDirX[direction] * int32_t(i);
        const int32_t cm = maskRow + kDirY[direction] * int32_t(i);
        if (cx < 0 || cx >= W || cm < mFirst || cm > mLast)
            return 0;
        // Any mask value from kMaskOctagon upwards is a source. Pixels OctagonCoverDefect has just
        // painted carry that value, so they serve the pixels visited after them and wide defects
        // are filled from what is already covered.
        if (mask[size_t(cm) * maskInfo->dwRowBytes + size_t(cx)] >= kMaskOctagon) {
            *distance = i;
            GetPixelValue(visInfo, visData, uint32_t(cx), uint32_t(cm + o), colour);
            return 1;
        }
    }
    return 0;
}

uint8_t CalcDiagonalLineInterpolation(const tagDERA1_IMAGE_INFO* info, const uint32_t (*colours)[3],
                                      const uint32_t* distances, uint32_t tolerance,
                                      uint32_t* colour) {
    const uint32_t full = info->cBits == 16 ? 65535 : 255;
    int best = -1;
    uint32_t bestDiff = 0;
    // Looks at the four lines through the pixel and keeps the one whose two ends are most alike,
    // as a line along an edge or texture usually is. On a tie the lower direction stays.
    for (int a = 0; a < 4; ++a) {
        const int b = a + 4;
        if (distances[a] == kNoFind || distances[b] == kNoFind)
            continue;
        uint32_t diff = CalcLevelDiff(info, colours[a], colours[b]);
        if (diff >= full)
            continue;
        if (best < 0 || diff < bestDiff) {
            best = a;
            bestDiff = diff;
        }
    }
    // Even the best line is refused if its ends differ by more than the tolerance; the pixel is
    // then left to OctagonCoverDefect.
    if (best < 0 || bestDiff > tolerance)
        return 0;
    const uint64_t da = distances[best], db = distances[best + 4];
    // Both ends lie on the pixel itself, so there is nothing to interpolate, and the division
    // below would be by zero.
    if (da + db == 0)
        return 0;
    // Each end is weighted with the distance of the other, so the nearer one counts more. Level
    // 100 at distance 1 and level 140 at distance 3 give (140 * 1 + 100 * 3) / 4 = 110.
    for (uint32_t k = 0; k < info->cChannels; ++k)
        colour[k] = uint32_t((colours[best + 4][k] * da + colours[best][k] * db) / (da + db));
    return 1;
}

uint8_t CoverDefect(uint8_t* visData, const tagDERA1_IMAGE_INFO* visInfo, uint8_t* mask,
                    const tagDERA1_IMAGE_INFO* maskInfo, uint16_t threshold, int32_t o,
                    const tagDERA1_CORRECT_PARAM* param, uint16_t step, Dera1Relay relay) {
    if (!param)
        return kDera1NullPointer;
    // Tolerances are in 8-bit units; a 16-bit band compares at its own scale.
    tagDERA1_CORRECT_PARAM scaled = *param;
    // Works on a copy, so the caller's parameters stay as they were. A tolerance of 10 becomes
    // 2560, and from 256 upwards the product is capped at 65535 so that it still fits 16 bits. The
    // stages must be given the copy; called directly, they do not scale.
    if (visInfo && visInfo->cBits == 16) {
        scaled.wPatternTolerance = uint16_t(std::min(65535, param->wPatternTolerance * 256));
        scaled.wDiagonalTolerance = uint16_t(std::min(65535, param->wDiagonalTolerance * 256));
    }
    uint8_t rc = kDera1Ok;
    // The stages run from the most faithful to the most tolerant, each taking what the previous
    // ones left in the mask. The first two can be switched off, the last cannot. Any result other
    // than kDera1Ok ends the chain and is returned.
    if (scaled.wPatternPasses != 0)
        rc = PatternCoverDefect(visData, visInfo, mask, maskInfo, threshold, o, &scaled, step,
                                relay);
    if (rc == kDera1Ok && scaled.wDiagonal != 0)
        rc = OctagonDiagonalDefect(visData, visInfo, mask, maskInfo, threshold, o, &scaled, step,
                                   relay);
    if (rc == kDera1Ok)
        rc = OctagonCoverDefect(visData, visInfo, mask, maskInfo, threshold, o, &scaled, step,
                                relay);
    return rc;
}

uint8_t PatternCoverDefect(uint8_t* visData, const tagDERA1_IMAGE_INFO* visInfo, uint8_t* mask,
                           const tagDERA1_IMAGE_INFO* maskInfo, uint16_t, int32_t o,
                           const tagDERA1_CORRECT_PARAM* param, uint16_t step, Dera1Relay relay) {
    if (uint8_t rc = CheckArgs(visData, visInfo, mask, maskInfo, param, o, step))
        return rc;
    const Band b(visData, visInfo, mask, maskInfo, param, o);
    const uint32_t maxLen = MaxPatternLength(visInfo->dwResX);
    // One pair of buffers serves all runs. They hold over 2 KB each and are kept off the stack.
    auto before = std::make_unique<Pattern>();
    auto after = std::make_unique<Pattern>();
    const uint32_t passes = param->wPatternPasses;
    for (uint32_t pass = 0; pass < passes; ++pass) {
        if (!HorizontalHalf(b, maxLen, *before, *after, step, relay) ||
            !VerticalHalf(b, maxLen, *before, *after, step, relay))
            return kDera1Cancelled;
        // The separate marks of the two halves last for one pass only. Turning them into
        // kMaskPattern lets the next pass treat those pixels as boundaries and sources, and lets
        // AverageDefect recognise them by its test for equality.
        for (int32_t m = b.mFirst; m <= b.mLast; ++m)
            for (int32_t x = 0; x < b.W; ++x) {
                uint8_t& v = b.Mask(x, m);
                if (v == kMaskPatternH || v == kMaskPatternV)
                    v = kMaskPattern;
            }
    }
    StageDone(relay);
    return kDera1Ok;
}

uint8_t OctagonDiagonalDefect(uint8_t* visData, const tagDERA1_IMAGE_INFO* visInfo, uint8_t* mask,
                              const tagDERA1_IMAGE_INFO* maskInfo, uint16_t, int32_t o,
                              const tagDERA1_CORRECT_PARAM* param, uint16_t step,
                              Dera1Relay relay) {
    if (uint8_t rc = CheckArgs(visData, visInfo, mask, maskInfo, param, o, step))
        return rc;
    const Band b(visData, visInfo, mask, maskInfo, param, o);
    for (int32_t v = b.vFirst; v <= b.vLast; ++v) {
        const int32_t m = v - o;
        for (int32_t x = 0; x < b.W; ++x) {
            if (b.Mask(x, m) >= kMaskDiagonal)
                continue;
            uint32_t colours[8][3] = {};
            uint32_t distances[8];
            // A line needs two ends, so fewer than two hits cannot give a result.
            if (SearchAll(b, x, m, 0, colours, distances) < 2)
                continue;
            Colour n = {};
            if (CalcDiagonalLineInterpolation(visInfo, colours, distances,
                                              param->wDiagonalTolerance, n))
                CorrectPixel(visData, visInfo, mask, maskInfo, param, uint32_t(x), uint32_t(v),
                             uint32_t(m), nullptr, n, kMaskDiagonal);
        }
        if (v % step == 0 && Cancelled(relay, uint32_t(uint64_t(v) * 100 / b.H)))
            return kDera1Cancelled;
    }
    StageDone(relay);
    return kDera1Ok;
}

uint8_t OctagonCoverDefect(uint8_t* visData, const tagDERA1_IMAGE_INFO* visInfo, uint8_t* mask,
                           const tagDERA1_IMAGE_INFO* maskInfo, uint16_t, int32_t o,
                           const tagDERA1_CORRECT_PARAM* param, uint16_t step, Dera1Relay relay) {
    if (uint8_t rc = CheckArgs(visData, visInfo, mask, maskInfo, param, o, step))
        return rc;
    const Band b(visData, visInfo, mask, maskInfo, param, o);
    const uint32_t minHits = param->wOctagonMinHits;
    for (int32_t v = b.vFirst; v <= b.vLast; ++v) {
        const int32_t m = v - o;
        for (int32_t x = 0; x < b.W; ++x) {
            if (b.Mask(x, m) > 15)
                continue;
            uint32_t colours[8][3] = {};
            uint32_t distances[8];
            const uint32_t finds = SearchAll(b, x, m, 1, colours, distances);
            // The test for zero is needed beside the minimum, because wOctagonMinHits may itself
            // be 0.
            if (finds == 0 || finds < minHits)
                continue;
            // The nearer a hit, the more it weighs. Two straight hits, level 100 at distance 1 and
            // level 200 at distance 2, weigh 1 and 0.5 and give 200 / 1.5, cut to 133.
            double weighted[3] = {}, total = 0;
            for (int d = 0; d < 8; ++d) {
                // A distance of 0 would divide by zero. If no other hit remains the total stays 0,
                // and the pixel is passed over below.
                if (distances[d] == kNoFind || distances[d] == 0)
                    continue;
                const double w = (d % 2 ? 1.414 : 1.0) / distances[d];
                total += w;
                for (uint32_t k = 0; k < b.Channels(); ++k)
                    weighted[k] += w * colours[d][k];
            }
            if (total <= 0)
                continue;
            Colour n = {};
            for (uint32_t k = 0; k < b.Channels(); ++k)
                n[k] = uint32_t(weighted[k] / total);
            CorrectPixel(visData, visInfo, mask, maskInfo, param, uint32_t(x), uint32_t(v),
                         uint32_t(m), nullptr, n, kMaskOctagon);
        }
        if (v % step == 0 && Cancelled(relay, uint32_t(uint64_t(v) * 100 / b.H)))
            return kDera1Cancelled;
    }
    StageDone(relay);
    return kDera1Ok;
}

uint8_t AverageDefect(uint8_t* visData, const tagDERA1_IMAGE_INFO* visInfo, uint8_t* mask,
                      const tagDERA1_IMAGE_INFO* maskInfo, uint16_t, int32_t o,
                      const tagDERA1_CORRECT_PARAM* param, uint16_t step, Dera1Relay relay) {
    if (uint8_t rc = CheckArgs(visData, visInfo, mask, maskInfo, param, o, step))
        return rc;
    const Band b(visData, visInfo, mask, maskInfo, param, o);
    // The outermost rows and columns are left out, so the 3 x 3 neighbourhood stays inside the
    // band.
    for (int32_t v = b.vFirst + 1; v <= b.vLast - 1; ++v) {
        const int32_t m = v - o;
        for (int32_t x = 1; x <= b.W - 2; ++x) {
            // Only pixels marked exactly kMaskPattern or kMaskOctagon are smoothed. Both weights
            // must be at least 1, since weight - 1 is computed unsigned;
            // Extract_Expand_Resample_Average skips this stage if either is 0.
            const uint8_t mv = b.Mask(x, m);
            uint32_t weight;
            if (mv == kMaskPattern)
                weight = param->wAverageWeightPattern;
            else if (mv == kMaskOctagon)
                weight = param->wAverageWeightOctagon;
            else
                continue;
            uint64_t sum[3] = {};
            Colour self;
            b.Get(x, v, self);
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    Colour c;
                    b.Get(x + dx, v + dy, c);
                    for (uint32_t k = 0; k < b.Channels(); ++k)
                        sum[k] += c[k];
                }
            Colour n = {};
            // The pixel is already in the sum once, so weight - 1 more copies give it the full
            // weight against 8 neighbours. With weight 4, level 40 and neighbours at 100: (840 + 3
            // * 40) / 12 = 80.
            for (uint32_t k = 0; k < b.Channels(); ++k)
                n[k] = uint32_t((sum[k] + uint64_t(self[k]) * (weight - 1)) / (weight + 8));
            // Written in place, so pixels further right and below average over values already
            // smoothed.
            SetPixelValue(visInfo, visData, uint32_t(x), uint32_t(v), n);
        }
        if (v % step == 0 && Cancelled(relay, uint32_t(uint64_t(v) * 100 / b.H)))
            return kDera1Cancelled;
    }
    StageDone(relay);
    return kDera1Ok;
}
