/*
 * Searches a 48-bit film preview for frames and reports them in the caller's coordinates.
 * CAPS2_SearchOnPreview checks its arguments, transposes the preview for one scanner model, asks
 * DetectFilmGuide for the kind of holder and takes the frame list from the branch for that kind.
 * Strip holders take the longest path: windows, gaps between frames, frame positions,
 * interpolation, a merge of both film types and at last the edge fit. The steps share one settings
 * record, which the strip search also writes to. A null list means that memory failed; an empty
 * one is a valid answer.
 */
#include "imaging/regions/film/CapsSearch.h"

#include "imaging/regions/film/CapsFramePosition.h"
#include "imaging/regions/film/CapsHolder.h"
#include "imaging/regions/film/CapsMount.h"
#include "imaging/regions/film/CapsSleeve.h"
#include "imaging/regions/film/CapsSnakes.h"
#include "imaging/regions/film/CapsStatistics.h"

#include <algorithm>
#include <vector>

using fv::regions::TWorkBlock;

namespace {

constexpr int kMaxStrips = 20;
constexpr int kWindowAttempts = 4;

// Roll-film formats of the 4 x 5 holder set up for roll film, by the frame's left edge.
struct SFormatByLeft {
    // Both limits belong to the range, and the ranges do not overlap, so a left edge matches one
    // row at most: 700 falls in 691 to 760 and gives kFormat120_66.
    int32_t lowest, highest, format;
};
constexpr SFormatByLeft kRollFilmSetFormats[] = {
    {761, 845, kFormat120_645}, {691, 760, kFormat120_66}, {631, 690, kFormat120_67},
    {571, 630, kFormat120_68},  {511, 570, kFormat120_69},
};

// What differs between the 35 mm and the roll-film strip holders.
struct SStripHolder {
    const CapsRect* areas;
    int areaCount;
    std::vector<const FilmLength*> lengths; // tried in this order
    // Fallback for a strip on which the gap search placed no frame of either film type.
    void (*estimate)(const uint8_t*, const CAPS2_IMAGE_INFO*, FilmPosition*, FilmPosition*,
                     const CapsRect*, const CapsParameter*, int);
    const SnakesParameter* positiveSnakes;
    const SnakesParameter* negativeSnakes;
    const PanoramaParameter* panorama;
};

// Any kind but kHolderSleeve35 is described as roll film. The pointers lead into the settings
// record, which must outlive the description. The area count is clamped to the table's 20 entries,
// so loops over it stay inside.
SStripHolder StripHolder(const CapsParameter& p, int kind) {
    if (kind == kHolderSleeve35)
        return {p.Sleeve,
                std::clamp(p.SleeveNumber, 0, kHolderAreas),
                {&p.Sleeve35Full, &p.Sleeve35Half},
                GetFilmPositionEstimate,
                &p.PosiSleeveSnakes,
                &p.NegaSleeveSnakes,
                &p.NegaSleeveSnakesPano};
    return {p.Blowne,
            std::clamp(p.BlowneNumber, 0, kHolderAreas),
            {&p.Blowne120, &p.Blowne90, &p.Blowne80, &p.Blowne70, &p.Blowne60, &p.Blowne45},
            GetFilmPositionEstimateBlowne,
            &p.BlownePosSleeveSnakes,
            &p.BlowneNegSleeveSnakes,
            nullptr};
}

// The length whose frames the interpolation completes for a format; null when it does not.
const FilmLength* InterpolatedLength(const SStripHolder& holder, int32_t format) {
    for (const FilmLength* l : holder.lengths)
        if (l->film_format == format)
            return l;
    return nullptr;
}

// The strips of the holder areas, at most 20.
std::vector<CapsRect> FindStrips(const uint8_t* pixels, const CAPS2_IMAGE_INFO* info,
                                 CapsParameter& p, const SStripHolder& holder, int kind) {
    std::vector<CapsRect> strips;
    // This model uses the first area alone: its window is picked first, then narrowed, and kept as
    // the only strip whatever DetectSleeveFilmGuide answers.
    if (kind == kHolderSleeve35 && p.Scanner == kScannerPavlet) {
        if (holder.areaCount > 0) {
            CapsRect window = DetectSleeveFilmGuidePavlet(pixels, info, &holder.areas[0], &p);
            DetectSleeveFilmGuide(pixels, info, &window, &p, 0);
            strips.push_back(window);
        }
        return strips;
    }
    for (int i = 0; i < holder.areaCount; ++i) {
        const CapsRect& area = holder.areas[i];
        CapsRect window = area;
        // The two answer bits are independent: a window may hold no strip and still leave room
        // below it, so the attempts go on as long as kRoomBelow is set.
        for (int attempt = 0; attempt < kWindowAttempts; ++attempt) {
            const int answer = DetectSleeveFilmGuide(pixels, info, &window, &p, i);
            if (answer & kStripFound)
                strips.push_back(window);
            if (!(answer & kRoomBelow))
                break;
            // The next window takes back the area's own sides and bottom, because the last call
            // narrowed them to the strip it found. Only the top moves: with an area from row 100
            // to 2000 and a strip ending at 900, the next attempt covers 900 to 2000.
            const int32_t below = window.bottom;
            window = area;
            window.top = below;
        }
    }
    if (strips.size() > size_t(kMaxStrips))
        strips.resize(kMaxStrips);
    return strips;
}

// The frames of every strip, merged; empty when memory fails.
TWorkBlock<FilmPosition> SearchStrips(const uint8_t* pixels, const CAPS2_IMAGE_INFO* info,
                                      CapsParameter& p, int kind, int mode) {
    const SStripHolder holder = StripHolder(p, kind);
    const std::vector<CapsRect> strips = FindStrips(pixels, info, p, holder, kind);
    const int n = int(strips.size());
    // At least one element is requested even without strips. Counts in a new block must be zero,
    // since only the film types in `mode` are searched and the tests below read both.
    TWorkBlock<FilmPosition> positive(uint64_t(std::max(n, 1)));
    TWorkBlock<FilmPosition> negative(uint64_t(std::max(n, 1)));
    if (!positive || !negative)
        return {};

    for (int s = 0; s < n; ++s) {
        CapsRect strip = strips[size_t(s)];
        FilmPosition& pos = positive[uint64_t(s)];
        FilmPosition& neg = negative[uint64_t(s)];
        TWorkBlock<Divider> posGaps, negGaps;
        if (mode & 1) {
            posGaps = GetSleeveDivider(info, pixels, &strip, 0, &p.PosDividerParam);
            if (!posGaps)
                return {};
            for (const FilmLength* length : holder.lengths)
                if (GetFilmPositionSleeveEx(&pos, pixels, info, posGaps.Get(), strip, *length, 0,
                                            &p)
                        ->count > 0)
                    break;
        }
        if (mode & 2) {
            negGaps = GetSleeveDivider(info, pixels, &strip, 1, &p.NegDividerParam);
            if (!negGaps)
                return {};
            for (const FilmLength* length : holder.lengths)
                if (GetFilmPositionSleeveEx(&neg, pixels, info, negGaps.Get(), strip, *length, 1,
                                            &p)
                        ->count > 0)
                    break;
        }
        if (pos.count == 0 && neg.count == 0)
            holder.estimate(pixels, info, &pos, &neg, &strip, &p, mode);
        if (pos.count < 1 && neg.count < 1)
            continue;

        // Bit 0 picks the negative list, bit 1 says that both types were searched. In mode 3 the
        // longer list wins and a tie goes to the negatives: 5 positives against 4 negatives give
        // 2, 4 against 4 give 3.
        int selector = mode == 1 ? 0 : mode == 2 ? 1 : (pos.count <= neg.count ? 3 : 2);
        FilmPosition& chosen = (selector & 1) ? neg : pos;
        Divider* gaps = (selector & 1) ? negGaps.Get() : posGaps.Get();
        if (chosen.count > 0 && gaps) {
            if (const FilmLength* length = InterpolatedLength(holder, chosen.film_format[0]))
                GetFilmPositionInterpolate(pixels, info, &chosen, gaps, &strip, &p, selector,
                                           *length, s);
        }
    }

    TWorkBlock<FilmPosition> merged = GetFilmPositionFinal(positive.Get(), negative.Get(), n, mode);
    if (!merged)
        return merged;
    FilmPosition& list = *merged;
    for (int i = 0; i < list.count; ++i) {
        CapsRect& f = list.frame[i];
        // DetectSleeveFilmGuide moved the strip's sides inward by this amount, so the frame gets
        // it back before its edges are fitted: with an adjust of 5, sides 105 and 895 become 100
        // and 900.
        f.left = CapsCoord(int64_t(f.left) - p.SleeveFilmguideXadjust);
        f.right = CapsCoord(int64_t(f.right) + p.SleeveFilmguideXadjust);
        // `sleeve` holds the strip's index from the loop above, so `strips` must keep its order
        // until here.
        const CapsRect& strip = strips[size_t(list.sleeve[i])];
        if (list.film_type[i] == kFilmPositive)
            SnakesPos(pixels, info, &f, strip, holder.positiveSnakes);
        else if (list.film_type[i] == kFilmNegative)
            SnakesNeg(pixels, info, &f, strip, holder.negativeSnakes, holder.panorama);
    }
    return merged;
}

TWorkBlock<FilmPosition> DebugFrames(const CapsParameter& p) {
    TWorkBlock<FilmPosition> list(1);
    if (!list)
        return list;
    list->count = std::clamp(p.DebugNumber, 0, kDebugRects);
    for (int i = 0; i < list->count; ++i) {
        CapsRect f = p.DebugRect[i];
        f.left_diff = f.right_diff = f.top_diff = f.bottom_diff = kCapsNoEdge;
        list->frame[i] = f;
        list->film_format[i] = p.DebugType1[i];
        list->film_type[i] = p.DebugType3[i];
    }
    return list;
}

TWorkBlock<FilmPosition> SingleFrameHolder(const uint8_t* pixels, const CAPS2_IMAGE_INFO* info,
                                           const CapsParameter& p, int kind) {
    TWorkBlock<FilmPosition> list = SetFramePosition(pixels, info, &p, kind);
    if (!list || list->count == 0)
        return list;
    // Only the ranges and MaxDiff are set; adjusts, ratios and MinDiff stay zero. The holder set
    // up for roll film is searched much further sideways, as its left edge varies with the format,
    // from 511 to 845 in kRollFilmSetFormats.
    SnakesParameter fit{};
    fit.Xrange = kind == kHolderLargeSetFor120 ? 320 : 40;
    fit.Yrange = 40;
    fit.MaxDiff = 1300.0;
    SnakesMount(pixels, info, &list->frame[0], &fit);
    TWorkBlock<FilmPosition> typed = DetectNegPosType(pixels, info, list.Get());
    if (!typed || typed->count == 0)
        return typed;
    if (kind == kHolderLargeSetFor120 && p.Scanner == kScannerRollFilmSet) {
        // A left edge outside 511 to 845 matches no row and keeps the format it came with.
        for (const SFormatByLeft& row : kRollFilmSetFormats)
            if (typed->frame[0].left >= row.lowest && typed->frame[0].left <= row.highest)
                typed->film_format[0] = row.format;
    }
    return typed;
}

// The largest valid coordinate is extent - 1: with an extent of 600, 700 becomes 599 and -5
// becomes 0. An extent of 0 gives 0 instead of a reversed range, for which std::clamp is
// undefined.
uint16_t Clamped(int64_t v, int64_t extent) {
    return uint16_t(std::clamp<int64_t>(v, 0, std::max<int64_t>(extent - 1, 0)));
}

// Clamping comes before the swap, because the limits are those of the searched image. Entries of
// `result` past the last frame written are left as they were.
void FillResult(const FilmPosition& list, const CAPS2_IMAGE_INFO& searched, bool transposed,
                CAPS2_SEARCH_RESULT* result) {
    int written = 0;
    for (int i = 0; i < list.count && i < kCapsMaxFrames; ++i) {
        const CapsRect& f = list.frame[i];
        // A frame is reported inside the preview that was searched.
        const int64_t left = Clamped(f.left, searched.width),
                      right = Clamped(f.right, searched.width);
        const int64_t top = Clamped(f.top, searched.height),
                      bottom = Clamped(f.bottom, searched.height);
        CAPS2_FRAME_INFO& out = result->frame[i];
        out = CAPS2_FRAME_INFO{};
        out.number = uint16_t(i + 1);
        // Both sides belong to the frame, so left 10 and right 19 give a width of 10.
        int64_t x = left, y = top, w = right - left + 1, h = bottom - top + 1;
        double leftDiff = f.left_diff, rightDiff = f.right_diff, topDiff = f.top_diff,
               bottomDiff = f.bottom_diff;
        // A transposition mirrors the image across its diagonal, so left trades places with top
        // and right with bottom, edge strengths included; a frame at (10, 200) of 300 by 450 is
        // reported at (200, 10) as 450 by 300.
        if (transposed) {
            std::swap(x, y);
            std::swap(w, h);
            std::swap(leftDiff, topDiff);
            std::swap(rightDiff, bottomDiff);
        }
        out.areaLeft = out.frameLeft = uint16_t(x);
        out.areaTop = out.frameTop = uint16_t(y);
        out.areaWidth = out.frameWidth = uint16_t(std::max<int64_t>(w, 0));
        out.areaHeight = out.frameHeight = uint16_t(std::max<int64_t>(h, 0));
        out.baseRed = list.base[i].red;
        out.baseGreen = list.base[i].green;
        out.baseBlue = list.base[i].blue;
        out.filmFormat = uint16_t(list.film_format[i]);
        out.filmType = uint16_t(list.film_type[i]);
        out.leftDiff = leftDiff;
        out.rightDiff = rightDiff;
        out.topDiff = topDiff;
        out.bottomDiff = bottomDiff;
        ++written;
    }
    result->count = uint16_t(written);
}

} // namespace

int CAPS2_SearchOnPreview(CAPS2_IMAGE_INFO* info, unsigned char* pixels,
                          CAPS2_SEARCH_RESULT* result, int mode) {
    if (!info || !result || (!pixels && info->width && info->height))
        return kCapsNot48Bit;
    if (uint32_t(info->bytesPerLine) < uint32_t(6) * info->width)
        return kCapsNot48Bit;
    if (mode < 1 || mode > 3)
        return kCapsBadMode;
    CapsParameter& p = CAPS2_GetParam();

    // The search works on its own description of the preview, so the caller's stays true to
    // the caller's buffer.
    CAPS2_IMAGE_INFO searched = *info;
    const uint8_t* image = pixels;
    // Declared out here because `image` points into it until the search ends.
    TWorkBlock<uint8_t> transposedCopy;
    const bool transposed = p.Scanner == kScannerTransposedPreview;
    if (transposed && searched.width && searched.height) {
        // A row of the transposed copy holds 6 bytes for each old row, and its length must fit 16
        // bits: 10922 rows give 65532, 10923 would give 65538.
        if (uint32_t(6) * searched.height > 0xffff)
            return kCapsNot48Bit;
        transposedCopy = RotateImage(pixels, &searched);
        if (!transposedCopy)
            return kCapsOutOfMemory;
        image = transposedCopy.Get();
    } else if (transposed) {
        std::swap(searched.width, searched.height);
    }

    const int kind = DetectFilmGuide(image, &searched, &p);
    TWorkBlock<FilmPosition> list;
    switch (kind) {
    case kHolderNoMemory:
        return kCapsOutOfMemory;
    case kHolderNone:
        result->count = 0;
        return kCapsNoHolder;
    case kHolderDebug:
        list = DebugFrames(p);
        break;
    case kHolderMount:
        list = DetectMount(image, &searched, &p);
        if (list)
            for (int i = 0; i < list->count; ++i)
                SnakesMount(image, &searched, &list->frame[i], &p.MountSleeveSnakes);
        break;
    case kHolderLarge:
    case kHolderLargeSetFor120:
        list = SingleFrameHolder(image, &searched, p, kind);
        break;
    default:
        list = SearchStrips(image, &searched, p, kind, mode);
        break;
    }
    if (!list)
        return kCapsOutOfMemory;
    FillResult(*list, searched, transposed, result);
    return kCapsNoError;
}
