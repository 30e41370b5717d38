/*
 * Judges scanner pixels by simple statistics, first for the holder on the glass and then for the
 * film in one frame. The holder search shrinks the preview, unpacks each run-length template into
 * a mask of the same size and keeps the template whose open cells have the lowest mean green. The
 * film decision measures the darkest, brightest and mean colours of a frame and adds up points for
 * negative film. Neither decision keeps state between calls; the settings record supplies the
 * templates.
 */
#include "imaging/regions/film/CapsHolder.h"

#include "imaging/regions/film/CapsStatistics.h"

#include <algorithm>
#include <optional>

using fv::regions::TWorkBlock;

namespace {

constexpr int32_t kReduction = 16;
// Even the best template is turned down when its open cells have a mean green above this.
constexpr double kNoHolderMean = 60000.0;
constexpr uint8_t kOpen = 0;
constexpr uint8_t kClosed = 255;

// The template's runs written into a mask of `cells` cells, first run open; false when the
// runs end before the mask is full.
bool BuildMask(const uint8_t* runs, int32_t length, uint8_t* mask, uint64_t cells) {
    uint64_t cell = 0;
    uint8_t value = kOpen;
    for (int32_t i = 0; i < length && cell < cells; ++i) {
        // A run byte of 0 still fills one cell: the runs 3, 0, 2 give three open cells, one closed
        // and two open. A last run that is too long is cut at the mask's end.
        const uint64_t run = std::max<uint64_t>(runs[i], 1);
        for (uint64_t k = 0; k < run && cell < cells; ++k)
            mask[cell++] = value;
        value = value == kOpen ? kClosed : kOpen;
    }
    return cell == cells;
}

// Mean green of the reduced cells inside rows [r0, r1] and columns [c0, c1] whose mask cell
// is closed; 0 when there is none.
double ClosedMeanGreen(const Pixel48* reduced, const uint8_t* mask, int64_t rw, int64_t rh,
                       int64_t r0, int64_t r1, int64_t c0, int64_t c1) {
    double sum = 0.0;
    uint64_t n = 0;
    // Both ranges are inclusive and are clipped to the reduced preview, so a small preview
    // shortens a window or leaves it empty.
    for (int64_t r = std::max<int64_t>(r0, 0); r <= std::min(r1, rh - 1); ++r) {
        for (int64_t c = std::max<int64_t>(c0, 0); c <= std::min(c1, rw - 1); ++c) {
            if (mask[r * rw + c] > 250) {
                sum += reduced[r * rw + c].green;
                ++n;
            }
        }
    }
    return n ? sum / double(n) : 0.0;
}

} // namespace

int DetectFilmGuide(const uint8_t* pixels, const CAPS2_IMAGE_INFO* info,
                    const CapsParameter* param) {
    if (param->Debug_flag & 1)
        return kHolderDebug;

    // The division drops the remainder: a width of 1000 gives 62 cells, and the last 8 pixel
    // columns are not looked at.
    const int64_t rw = info->width / kReduction, rh = info->height / kReduction;
    const uint64_t cells = uint64_t(rw * rh);
    if (cells == 0)
        return kHolderNone;
    TWorkBlock<Pixel48> reduced(cells);
    if (!reduced)
        return kHolderNoMemory;
    for (int64_t r = 0; r < rh; ++r) {
        for (int64_t c = 0; c < rw; ++c) {
            // The pixel with the strongest red stands for its whole block, so one bright pixel is
            // enough to keep a cell from looking dark. Its green is the value compared later, not
            // the block's own maximum of green.
            Pixel48 best{0, 0, 0};
            for (int64_t y = r * kReduction; y < (r + 1) * kReduction; ++y) {
                for (int64_t x = c * kReduction; x < (c + 1) * kReduction; ++x) {
                    const Pixel48 p = CapsPixel(pixels, info, x, y);
                    if (p.red > best.red)
                        best = p;
                }
            }
            reduced[uint64_t(r * rw + c)] = best;
        }
    }

    const int templates = std::clamp(param->FilmGuideNumber, 0, kGuideTemplates);
    TWorkBlock<uint8_t> masks[kGuideTemplates];
    std::optional<int> best;
    double bestMean = 0.0;
    for (int g = 0; g < templates; ++g) {
        // Each mask outlives its turn in the loop because the check after it reads mask 3 again.
        if (!masks[g].Allocate(cells))
            return kHolderNoMemory;
        const int32_t length = std::clamp(param->FilmGuideLength[g], 0, kGuideTemplateBytes);
        if (!BuildMask(param->FilmGuide[g], length, masks[g].Get(), cells))
            continue;
        double sum = 0.0;
        uint64_t n = 0;
        for (uint64_t i = 0; i < cells; ++i) {
            if (masks[g][i] == kOpen) {
                sum += reduced[i].green;
                ++n;
            }
        }
        // The first run is open and at least one cell long, so n is never 0.
        const double mean = sum / double(n);
        // The strict comparison leaves a tie with the lower template number.
        if (!best || mean < bestMean) {
            best = g;
            bestMean = mean;
        }
    }
    if (!best || bestMean > kNoHolderMean)
        return kHolderNone;

    int chosen = *best;
    // Template 3 can mean two holders. Its closed cells are compared in two fixed windows counted
    // in reduced cells, so row 10 is pixel row 160. Unless the second window is brighter the kind
    // changes to entry 4 of the table; equal means, such as 0 and 0 when neither window has a
    // closed cell, change it too.
    if (param->Scanner == kScannerRollFilmSet && chosen == 3) {
        const double a = ClosedMeanGreen(reduced.Get(), masks[3].Get(), rw, rh, 10, 100, 30, 100);
        const double b = ClosedMeanGreen(reduced.Get(), masks[3].Get(), rw, rh, 131, 174, 50, 80);
        if (!(b > a))
            chosen = 4;
    }
    static constexpr int kKindOfTemplate[5] = {kHolderSleeve35, kHolderMount, kHolderSleeve120,
                                               kHolderLarge, kHolderLargeSetFor120};
    return kKindOfTemplate[chosen];
}

TWorkBlock<FilmPosition> DetectNegPosType(const uint8_t* pixels, const CAPS2_IMAGE_INFO* info,
                                          const FilmPosition* in) {
    TWorkBlock<FilmPosition> out(1);
    if (!out)
        return out;
    // Frame 0 is read whatever the count says, so the caller must pass a list that has one.
    const CapsRect& r = in->frame[0];
    const CapsColour lo = CalcMinRGB(pixels, info, int64_t(r.left) + 2, int64_t(r.top) + 2,
                                     int64_t(r.right) - 2, int64_t(r.bottom) - 2);
    const CapsColour hi = CalcMaxRGB(pixels, info, r.left, r.top, r.right, r.bottom);
    const CapsColour mean = CalcMeanRGB(pixels, info, int64_t(r.left) + 2, int64_t(r.top) + 2,
                                        int64_t(r.right) - 2, int64_t(r.bottom) - 2);

    const bool light = mean.red > 59000 && mean.green > 57000 && mean.blue > 57000;
    const bool dark = mean.red <= 999 && mean.green <= 999 && mean.blue <= 999;
    const bool flat =
        hi.red - lo.red <= 299 && hi.green - lo.green <= 299 && hi.blue - lo.blue <= 299;
    // The block goes back as allocated, so its count has to start at 0 for the caller to see no
    // frame.
    if (light || dark || flat)
        return out;

    // Four tests give up to 2 points each and 5 of the 8 make a negative, so at least three tests
    // must agree. A mean of 15000, 6000, 3000 gives 2, a red to luminance ratio of 2.0 gives 2, a
    // lowest red of 40 gives 1: already negative.
    int score = 0;
    if (mean.red <= 27999 && mean.green <= 12499 && mean.blue <= 7499) {
        const bool typical = mean.red >= 7000 && mean.red <= 19999 && mean.green >= 2800 &&
                             mean.green <= 7999 && mean.blue >= 1800 && mean.blue <= 4999;
        score += typical ? 2 : 1;
    }
    if (mean.luminance > 0) {
        const float ratio = float(mean.red) / float(mean.luminance);
        if (ratio > 1.6f && ratio < 2.4f)
            score += (ratio > 1.85f && ratio < 2.15f) ? 2 : 1;
    }
    if (lo.red > 25)
        score += lo.red <= 50 ? 1 : 2;
    if (hi.red <= 59999)
        score += (hi.red <= 37999 && hi.green <= 25999 && hi.blue <= 18999) ? 2 : 1;

    out->count = in->count;
    out->frame[0] = r;
    out->film_format[0] = in->film_format[0];
    out->film_type[0] = score >= 5 ? kFilmNegative : kFilmPositive;
    return out;
}
