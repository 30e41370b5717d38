/*
 * Works out where the film frames lie along a strip and whether they count as negative or
 * positive. GetFilmPositionSleeveEx makes frames of the pieces between the gaps of a Divider, and
 * GetFilmPositionInterpolate fills the room around frames already in a list; both put their
 * candidates through DetectFilm, which can also mark the shared Divider. The two estimate
 * functions instead place a single frame from the strip's size. GetFilmPositionFinal merges the
 * positive and negative lists of the strips into one.
 */
#include "imaging/regions/film/CapsFramePosition.h"

#include "imaging/regions/film/CapsSleeve.h"
#include "imaging/regions/film/CapsStatistics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

using fv::regions::TWorkBlock;

namespace {

// Film-base limits of the frame-type decisions.
constexpr uint16_t kTypeTwoBaseLimit = 3500;
constexpr int64_t kEstimateMargin = 20;
constexpr int64_t kBlowneFrameWidth = 640;
constexpr int32_t kMylarShortening = 30;

// The frame length for strip heights from lowest to highest, both included.
struct SBlowneLength {
    int64_t lowest, highest, length;
};
constexpr SBlowneLength kBlowneLengths[] = {
    {400, 599, 490}, {600, 749, 660},   {750, 899, 814},
    {900, 999, 900}, {1000, 1199, 970}, {1200, 1335, 1330},
};

bool Negative(int type) {
    return type & 1;
}

// The list is a set of parallel arrays, so an entry must move as a whole; an array left out here
// would pair a frame with another frame's data after sorting.
void SwapEntries(FilmPosition& list, int a, int b) {
    std::swap(list.sleeve[a], list.sleeve[b]);
    std::swap(list.frame[a], list.frame[b]);
    std::swap(list.film_format[a], list.film_format[b]);
    std::swap(list.film_type[a], list.film_type[b]);
    std::swap(list.base[a], list.base[b]);
}

CapsRect Frame(int64_t left, int64_t top, int64_t right, int64_t bottom) {
    return {CapsCoord(left), CapsCoord(top), CapsCoord(right), CapsCoord(bottom),
            kCapsNoEdge,     kCapsNoEdge,    kCapsNoEdge,      kCapsNoEdge};
}

// Appends a frame when there is room; false when the list is full.
bool Append(FilmPosition& list, const CapsRect& r, int32_t format, const CapsColour& base) {
    if (list.count >= kCapsMaxFrames)
        return false;
    list.frame[list.count] = r;
    list.film_format[list.count] = format;
    list.base[list.count] = base;
    ++list.count;
    return true;
}

bool AnyChannelAbove(const CapsColour& c, int64_t limit) {
    return c.red > limit || c.green > limit || c.blue > limit;
}

// The film base over one pseudo gap of rows [from, to) across the strip.
Divider PseudoGapBase(const uint8_t* pixels, const CAPS2_IMAGE_INFO* info, const CapsRect* strip,
                      int64_t from, int64_t to) {
    // Of the three gaps only the inner one, index 1, gets rows; DetectFilm likewise passes over
    // the first and last gap.
    Divider d{};
    d.count = 3;
    d.start[1] = CapsCoord(from);
    d.end[1] = CapsCoord(to);
    CalcFilmBase(info, pixels, strip, &d);
    return d;
}

// Overwrites entry 0 and marks the list as estimated. When the frame is not counted, list->count
// keeps its value, so an empty list still reads as empty.
void WriteEstimate(FilmPosition* list, const CapsRect& frame, bool counted) {
    list->frame[0] = frame;
    list->film_format[0] = kFormat35Full;
    list->base[0] = {};
    list->source = kSourceEstimated;
    if (counted)
        list->count = 1;
}

} // namespace

// Bubble sort by top. The strict comparison keeps frames with equal tops in their order, and the
// clamp keeps the loops inside the arrays.
int SortFrame(FilmPosition* list) {
    const int n = std::clamp(list->count, 0, kCapsMaxFrames);
    for (int pass = 0; pass + 1 < n; ++pass)
        for (int i = 0; i + 1 < n - pass; ++i)
            if (list->frame[i + 1].top < list->frame[i].top)
                SwapEntries(*list, i, i + 1);
    return list->count;
}

// Returns 0 when the candidate passes as film and 1 when it is rejected. The area is cut into
// squares of DetectLength, and too large a share of flat, base-like or extreme squares rejects it,
// as do the tests on the film base. A wide_gaps mark set here also holds for later candidates of
// the same Divider.
int DetectFilm(const uint8_t* pixels, const CAPS2_IMAGE_INFO* info, CapsRect f, Divider* d,
               const CapsParameter* param, int type) {
    const bool neg = Negative(type);
    const int64_t diff = neg ? param->DetectN_Diff : param->DetectP_Diff;
    const int64_t min = neg ? param->DetectN_Min : param->DetectP_Min;
    const double ratio1 = neg ? param->DetectN_Ratio1 : param->DetectP_Ratio1;
    const double ratio2 = neg ? param->DetectN_Ratio2 : param->DetectP_Ratio2;
    const double ratio3 = neg ? param->DetectN_Ratio3 : param->DetectP_Ratio3;
    const int64_t side = param->DetectLength;

    uint64_t total = 0, flat = 0, baseLike = 0, extreme = 0;
    if (side >= 1) {
        // Blocks wholly outside the preview measure nothing; they are not looked at.
        auto firstBlock = [&](int64_t from) {
            // Moves a negative start forward by whole blocks, so the grid keeps its phase: with
            // side 10, -25 becomes -25 + 20 = -5, the first block that reaches into the preview.
            return from < 0 ? from + (-from / side) * side : from;
        };
        const int64_t yEnd = std::min<int64_t>(int64_t(f.bottom) - side, info->height);
        const int64_t xEnd = std::min<int64_t>(int64_t(f.right) - side, info->width);
        for (int64_t y = firstBlock(f.top); y < yEnd; y += side) {
            for (int64_t x = firstBlock(f.left); x < xEnd; x += side) {
                const int64_t lo = CalcMin(pixels, info, x, y, x + side, y + side);
                const int64_t hi = CalcMax(pixels, info, x, y, x + side, y + side);
                const double mean = CalcMean(pixels, info, x, y, x + side, y + side);
                ++total;
                if (hi - lo < diff)
                    ++flat;
                if (std::llabs(int64_t(d->base_min.luminance) -
                               int64_t(uint16_t(CapsTrunc(mean)))) < diff)
                    ++baseLike;
                // For negatives a block counts when its lowest value is below the limit, for
                // positives when even its lowest value is above it.
                if (neg ? lo < min : lo > min)
                    ++extreme;
            }
        }
    }

    // Only inner gaps are looked at, and two long ones are needed for the mark. This must run
    // before the base test below, which the mark switches off.
    int wide = 0;
    for (int32_t k = 1; k < d->count - 1 && k < kMaxGaps; ++k)
        if (int64_t(d->end[k]) - d->start[k] > param->Sleeve35Half.film_length)
            ++wide;
    if (wide > 1)
        d->wide_gaps = 1;

    if (type == kSelectPositiveOverNegative && !d->wide_gaps &&
        (AnyChannelAbove(d->base_max, kTypeTwoBaseLimit) ||
         AnyChannelAbove(d->base_min, kTypeTwoBaseLimit)))
        return 1;
    if (type == kSelectNegativeOverPositive) {
        if (d->base_max.luminance == 0 && d->count > 2)
            return 1;
        if (AnyChannelAbove(d->base_max, param->DetectLuminance) ||
            AnyChannelAbove(d->base_min, param->DetectLuminance))
            return 1;
    }
    // A candidate too small for one block has nothing to reject it by.
    if (total > 0) {
        const double n = double(total);
        if (double(flat) / n > ratio1 || double(baseLike) / n > ratio2 ||
            double(extreme) / n > ratio3)
            return 1;
    }
    return 0;
}

// Each piece runs from the end of one gap to the start of the next, so n gaps give at most n - 1
// frames. Gaps ending at 100 and starting at 400 give a length of 300, which must lie strictly
// between the format's limits.
FilmPosition* GetFilmPositionSleeveEx(FilmPosition* out, const uint8_t* pixels,
                                      const CAPS2_IMAGE_INFO* info, Divider* d, CapsRect strip,
                                      FilmLength length, int type, const CapsParameter* param) {
    *out = FilmPosition{};
    for (int32_t k = 0; k + 1 < d->count && k + 1 < kMaxGaps; ++k) {
        const int64_t a = d->end[k], b = d->start[k + 1];
        const int64_t pieceLength = b - a;
        if (!(length.film_min_length < pieceLength && pieceLength < length.film_max_length))
            continue;
        const CapsRect candidate = Frame(strip.left, a, strip.right, b);
        if (DetectFilm(pixels, info, candidate, d, param, type) == 0 &&
            !Append(*out, candidate, length.film_format, d->base_max))
            break;
    }
    SortFrame(out);
    return out;
}

// Expects the list sorted by top. Each part sorts again after adding, because the next one
// measures from the first frame, from neighbours or from the last frame. Without a frame or a
// positive frame length nothing changes.
int GetFilmPositionInterpolate(const uint8_t* pixels, const CAPS2_IMAGE_INFO* info,
                               FilmPosition* list, Divider* d, const CapsRect* strip,
                               const CapsParameter* param, int type, FilmLength length,
                               int strip_index) {
    const int64_t l = length.film_length;
    if (l <= 0 || list->count < 1)
        return list->count;
    const CapsRect s = *strip;
    // Adds the frame when it looks like film; false when the list is full.
    auto add = [&](int64_t top, int64_t bottom) {
        const CapsRect f = Frame(s.left, top, s.right, bottom);
        if (DetectFilm(pixels, info, f, d, param, type) != 0)
            return true;
        const CapsColour base = list->source == kSourceInterpolated ? d->base_max : CapsColour{};
        if (!Append(*list, f, length.film_format, base))
            return false;
        if (list->source != kSourceEstimated)
            list->source = kSourceInterpolated;
        return true;
    };
    // No more frames can be kept than the list holds.
    auto capped = [](int64_t n) { return std::min<int64_t>(n, kCapsMaxFrames); };

    // Above the first frame.
    {
        const int64_t firstTop = list->frame[0].top;
        const double r = double(firstTop - s.top) / double(l);
        int64_t n = CapsTrunc(r);
        if (r - double(n) > 0.9)
            n = 0;
        if (n > 0) {
            // The leftover becomes n gaps and half a gap at the strip's top. With 700 of room and
            // l = 300, n = 2 and g = 100 / 2.5 = 40: the new frames end 40 and 380 above the first
            // frame, and the upper one starts 20 below the strip's top.
            const int64_t g = CapsTrunc(double(firstTop - s.top - l * n) / (0.5 + double(n)));
            for (int64_t k = 0; k < capped(n); ++k) {
                const int64_t bottom = firstTop - g - (l + g) * k;
                if (!add(std::max<int64_t>(bottom - l, s.top), bottom))
                    break;
            }
            SortFrame(list);
        }
    }

    // Between frames.
    for (int i = 0; i + 1 < list->count; ++i) {
        const int64_t bottom = list->frame[i].bottom;
        const int64_t gap = int64_t(list->frame[i + 1].top) - bottom;
        if (gap <= l)
            continue;
        const int64_t n = gap / l;
        // The same gap goes before, between and after the new frames: 700 of room with l = 300
        // gives n = 2 and g = 100 / 3 = 33, so they start 33 and 366 below the upper frame.
        const int64_t g = (gap - l * n) / (n + 1);
        for (int64_t k = 0; k < capped(n); ++k) {
            const int64_t top = bottom + g + (l + g) * k;
            if (!add(top, top + l))
                break;
        }
        SortFrame(list);
    }

    // Below the last frame.
    {
        const int64_t lastBottom = list->frame[list->count - 1].bottom;
        const int64_t room = int64_t(s.bottom) - lastBottom;
        const double r = double(room) / double(l);
        const int64_t n = CapsTrunc(r);
        if (n >= 1) {
            int64_t g = 0;
            if (r - double(n) > 0.5) {
                // As l * r is the room, this comes to about l / 19 whatever the room: with l = 300
                // and 800 of room, 40 / 2.533 gives 15. What is left over stays free at the
                // strip's end.
                g = CapsTrunc((double(room) - double(l) * 0.95 * r) / (0.95 * r));
            } else {
                const bool mylar = strip_index >= 0 && strip_index < kHolderAreas &&
                                   param->BlackMylar[strip_index];
                // Here the leftover is spread over the gaps above the n frames. With 700 of room
                // and l = 300, g is 50, or 35 with black mylar, which leaves 30 free at the end.
                g = (room - l * n - (mylar ? kMylarShortening : 0)) / n;
            }
            int64_t previous = lastBottom;
            for (int64_t k = 0; k < capped(n); ++k) {
                const int64_t top = previous + g;
                const int64_t bottom = std::min<int64_t>(top + l, s.bottom);
                if (!add(top, bottom))
                    break;
                previous = bottom;
            }
            SortFrame(list);
        }
    }
    return list->count;
}

// Places one frame at the top of the strip, centred across it; a strip shorter than EstimateLength
// gets none. Mode 2 gives a negative, mode 3 decides by the measured film base, and other modes
// give a positive.
void GetFilmPositionEstimate(const uint8_t* pixels, const CAPS2_IMAGE_INFO* info,
                             FilmPosition* positive, FilmPosition* negative, const CapsRect* strip,
                             const CapsParameter* param, int mode) {
    const int64_t h = int64_t(strip->bottom) - strip->top;
    if (h < param->EstimateLength)
        return;
    bool neg = mode == 2;
    if (mode == 3) {
        const bool transposed = param->Scanner == kScannerTransposedPreview;
        const int64_t from =
            (transposed ? int64_t(strip->left) : int64_t(strip->top)) + kEstimateMargin;
        const int64_t to =
            (transposed ? int64_t(strip->right) : int64_t(strip->bottom)) - kEstimateMargin;
        const Divider d = PseudoGapBase(pixels, info, strip, from, to);
        neg = d.base_max.red > 2500 && d.base_max.green > 700 && d.base_max.blue > 400 &&
              d.base_min.red < 59000 && d.base_min.green < 55000 && d.base_min.blue < 54000;
    }
    const int64_t cx = (int64_t(strip->left) + strip->right) / 2;
    const int64_t halfWidth = int64_t(param->EstimateWidth) / 2;
    const CapsRect frame = Frame(cx - halfWidth, strip->top, cx + halfWidth,
                                 int64_t(strip->top) + param->EstimateLength);
    WriteEstimate(neg ? negative : positive, frame, h > param->EstimateLength);
}

// Differs from GetFilmPositionEstimate in taking the length from the table; heights outside 400 to
// 1335 write nothing.
void GetFilmPositionEstimateBlowne(const uint8_t* pixels, const CAPS2_IMAGE_INFO* info,
                                   FilmPosition* positive, FilmPosition* negative,
                                   const CapsRect* strip, const CapsParameter* param, int mode) {
    const int64_t h = int64_t(strip->bottom) - strip->top;
    int64_t length = 0;
    for (const SBlowneLength& row : kBlowneLengths)
        if (h >= row.lowest && h <= row.highest)
            length = row.length;
    if (length == 0)
        return;
    bool neg = mode == 2;
    if (mode == 3) {
        const Divider d = PseudoGapBase(pixels, info, strip, strip->top,
                                        int64_t(strip->bottom) - kEstimateMargin);
        auto above = [&](const CapsColour& c) {
            return c.red > param->EstimateNPR && c.green > param->EstimateNPG &&
                   c.blue > param->EstimateNPB;
        };
        neg = above(d.base_max) || above(d.base_min);
    }
    const int64_t cx = (int64_t(strip->left) + strip->right) / 2;
    const CapsRect frame = Frame(cx - kBlowneFrameWidth / 2, strip->top, cx + kBlowneFrameWidth / 2,
                                 int64_t(strip->top) + length);
    // The table's length can exceed the strip: heights 850 and 800 both give 814, but only the
    // first is counted.
    WriteEstimate(neg ? negative : positive, frame, h > length);
}

// The block is null when memory runs out, so the caller must test it. Once the merged list is
// full, later strips add nothing.
TWorkBlock<FilmPosition> GetFilmPositionFinal(const FilmPosition* positive,
                                              const FilmPosition* negative, int strips, int mode) {
    TWorkBlock<FilmPosition> merged(1);
    if (!merged)
        return merged;
    FilmPosition& out = *merged;
    for (int s = 0; s < strips; ++s) {
        const FilmPosition& pos = positive[s];
        const FilmPosition& neg = negative[s];
        // Outside modes 1 and 2 the longer list wins and a tie goes to the negative: 3 against 3
        // takes the negative, 2 negative against 4 positive takes the positive, and two empty
        // lists skip the strip.
        const FilmPosition* taken = nullptr;
        if (mode == 1)
            taken = &pos;
        else if (mode == 2)
            taken = &neg;
        else if (neg.count >= 1 && neg.count >= pos.count)
            taken = &neg;
        else if (pos.count > 0)
            taken = &pos;
        if (!taken)
            continue;
        const int32_t type = taken == &neg ? kFilmNegative : kFilmPositive;
        for (int i = 0; i < std::min(taken->count, kCapsMaxFrames) && out.count < kCapsMaxFrames;
             ++i) {
            out.sleeve[out.count] = s;
            out.frame[out.count] = taken->frame[i];
            out.film_format[out.count] = taken->film_format[i];
            out.base[out.count] = taken->base[i];
            out.film_type[out.count] = type;
            ++out.count;
        }
    }
    return merged;
}
