/*
 * Finds the film strips inside a holder area and the gaps between the frames on each strip.
 * DetectSleeveFilmGuide narrows a window to one strip and tells whether another may follow below.
 * GetSleeveDivider reduces a strip to one value per row, has a binarize function choose a
 * threshold from a sorted copy, and turns the marked rows into a list of gaps, from which
 * CalcFilmBase takes the film's base colours. Detection also sets the BlackMylar flags in the
 * shared settings.
 */
#include "imaging/regions/film/CapsSleeve.h"

#include "imaging/regions/film/CapsMount.h"
#include "imaging/regions/film/CapsStatistics.h"

#include <algorithm>

using fv::regions::TWorkBlock;

namespace {

constexpr int64_t kRowInset = 30;      // columns left out at each side of a row measure
constexpr int64_t kTopProbeRows = 100; // rows looked at for light above the film
constexpr int64_t kMinWindowRows = 100;
constexpr int32_t kBandDropMin = 23999; // a light band inside the strip must end this sharply
constexpr int32_t kStripEndDrop = 17000;
constexpr int32_t kMylarBright = 1024;
constexpr int64_t kMylarMargin = 30;
constexpr int64_t kSideProbe = 20;

// Pavlet strip windows.
constexpr int64_t kPavletWindowRows = 540;
constexpr int64_t kPavletWindowStep = 452;
constexpr int kPavletWindows = 6;
constexpr int64_t kPavletProbeColumns = 40;
constexpr int32_t kPavletProbeMax = 5000;
constexpr double kPavletMinMean = 2000.0;

} // namespace

// The window goes in as the range to search and comes back as the strip. The order of steps
// matters: the bottom search walks up only to the top just found, and the side search looks only
// between the final top and bottom.
int DetectSleeveFilmGuide(const uint8_t* pixels, const CAPS2_IMAGE_INFO* info, CapsRect* window,
                          CapsParameter* param, int area) {
    const int64_t h = info->height;
    window->bottom = CapsCoord(std::min<int64_t>(window->bottom, h - 1));
    SnakesParameter fit{};
    fit.BottomAdjust = -3;
    fit.Xrange = param->SleeveFilmguideRangeX;
    fit.Yrange = param->SleeveFilmguideRangeY;
    fit.MaxDiff = param->SleeveFilmguideMaxDiff;
    SnakesMount(pixels, info, window, &fit);
    const int64_t b0 = window->bottom;
    int64_t top = window->top;
    if (top + kMinWindowRows > b0)
        return 0;

    const double ratio = param->SleeveFilmguideRatio;
    const int64_t lumX = param->SleeveFilmguideLuminanceX, lumY = param->SleeveFilmguideLuminanceY;
    const int64_t c0 = int64_t(window->left) + kRowInset, c1 = int64_t(window->right) - kRowInset;
    auto rowMax = [&](int64_t y) { return int64_t(CalcMax(pixels, info, c0, y, c1, y + 1)); };
    auto rowMean = [&](int64_t y) { return CapsTrunc(CalcMean(pixels, info, c0, y, c1, y + 1)); };
    const int64_t yEnd = std::min(b0, h); // rows past the preview measure nothing

    // Light above the film: the film starts at the first row that darkens below the light.
    const int64_t m = CalcMax(pixels, info, c0, top, c1, top + kTopProbeRows);
    if (m > lumY) {
        int64_t found = b0;
        int64_t previous = rowMax(std::max<int64_t>(top, 0));
        for (int64_t y = std::max<int64_t>(top, 0); y < yEnd; ++y) {
            const int64_t v = rowMax(y);
            // With a peak of 40000 and a ratio of 0.5, a row of 19000 after one of 30000 starts
            // the film. The first row cannot qualify, as it is compared with itself.
            if (double(v) < double(m) * ratio && v < previous) {
                found = y;
                break;
            }
            previous = v;
        }
        top = found;
    }
    top += param->SleeveFilmguideYadjust;

    // A light band inside the window: the holder is empty below the strip's end.
    bool band = false;
    int64_t lastBright = 0;
    {
        const double brightAbove = double(lumY) * ratio;
        int64_t previous = 0;
        for (int64_t y = std::max<int64_t>(top, 0); y < yEnd; ++y) {
            const int64_t v = rowMean(y);
            if (double(v) > brightAbove) {
                band = true;
                lastBright = y;
            } else if (band) {
                // The drop runs from the last bright row to three rows past the first dim one,
                // which leaves room for a soft edge. From 40000 to 10000 the band is kept, to
                // 20000 it is not; either way only the first band is judged.
                if (previous - rowMean(y + 3) <= kBandDropMin)
                    band = false;
                break;
            }
            previous = v;
        }
    }
    int64_t bottom = b0;
    if (band) {
        const int64_t m2 =
            CalcMax(pixels, info, c0, lastBright - kTopProbeRows, c1, lastBright + 1);
        if (m2 > lumY) {
            int64_t previous = rowMax(lastBright);
            // Walking up through the light, the strip ends at the first row that is both dim
            // against the peak and over 17000 darker than the row below it. If there is none, the
            // bottom stays.
            for (int64_t y = lastBright; y > top && y >= 0; --y) {
                const int64_t v = rowMax(y);
                if (double(v) < double(m2) * ratio && previous - v > kStripEndDrop) {
                    bottom = y;
                    break;
                }
                previous = v;
            }
        }
    }

    // Black mylar under the strip's end: dark rows, then the film above them.
    {
        const int64_t bf = bottom;
        const int64_t yadjust = param->SleeveFilmguideYadjust;
        const int64_t from = std::min(bottom - yadjust, h - 1);
        const int64_t to =
            std::max<int64_t>(bottom - yadjust - param->SleeveFilmGuideBlackMylar, 0);
        auto fullRowMax = [&](int64_t y) {
            return int64_t(CalcMax(pixels, info, window->left, y, window->right, y + 1));
        };
        int64_t previous = fullRowMax(from);
        int64_t largestRise = 0;
        for (int64_t y = from; y > to; --y) {
            const int64_t v = fullRowMax(y);
            largestRise = std::max(largestRise, v - previous);
            // The rise is tested before the brightness limit, because the film row that ends the
            // mylar may itself be bright. A bright row reached without a sharp rise stops the
            // search and leaves the bottom as it was.
            if (double(largestRise) > param->SleeveFilmguideMaxDiff) {
                // With the old bottom at 900, film seen at row 850 puts the new one at 880 and
                // sets the flag; film at 880 would give 910, so 900 is kept and the flag is not
                // set.
                bottom = y + kMylarMargin;
                if (bottom <= bf) {
                    if (area >= 0 && area < kHolderAreas)
                        param->BlackMylar[area] = 1;
                } else {
                    bottom = bf;
                }
                break;
            }
            if (v > kMylarBright)
                break;
            previous = v;
        }
    }

    // Sides: where light shows beside the film, the side goes to the sharpest darkening.
    int64_t left = window->left, right = window->right;
    auto columnMax = [&](int64_t x) {
        return int64_t(CalcMax(pixels, info, x, top, x + 1, bottom));
    };
    if (CalcMax(pixels, info, window->left, top, int64_t(window->left) + kSideProbe, bottom) >
        lumX) {
        int64_t largestDrop = 0;
        int64_t previous = columnMax(window->left);
        for (int64_t x = window->left; x < int64_t(window->left) + kSideProbe; ++x) {
            const int64_t v = columnMax(x);
            // The side goes just past the column with the largest fall from its neighbour: maxima
            // of 50000, 48000, 9000 and 8000 put it on the fourth column. If no column is darker
            // than the one before, it stays.
            if (previous - v > largestDrop) {
                largestDrop = previous - v;
                left = x + 1;
            }
            previous = v;
        }
    }
    left += param->SleeveFilmguideXadjust;
    if (CalcMax(pixels, info, int64_t(window->right) - kSideProbe, top, window->right, bottom) >
        lumX) {
        int64_t largestDrop = 0;
        int64_t previous = columnMax(window->right);
        for (int64_t x = window->right; x > int64_t(window->right) - kSideProbe; --x) {
            const int64_t v = columnMax(x);
            if (previous - v > largestDrop) {
                largestDrop = previous - v;
                right = x - 1;
            }
            previous = v;
        }
    }
    right -= param->SleeveFilmguideXadjust;

    window->left = CapsCoord(left);
    window->top = CapsCoord(top);
    window->right = CapsCoord(right);
    window->bottom = CapsCoord(bottom);
    int answer = 0;
    if (bottom - top > 50)
        answer |= kStripFound;
    if (b0 - bottom > 100)
        answer |= kRoomBelow;
    return answer;
}

CapsRect DetectSleeveFilmGuidePavlet(const uint8_t* pixels, const CAPS2_IMAGE_INFO* info,
                                     const CapsRect* area, const CapsParameter*) {
    const int64_t h = info->height;
    auto window = [&](int64_t top, int64_t bottom) {
        return CapsRect{area->left, CapsCoord(top), area->right, CapsCoord(bottom), 0.0, 0.0, 0.0,
                        0.0};
    };
    if (h == kPavletWindowRows)
        return window(0, kPavletWindowRows);
    int best = -1;
    double bestMean = 0.0;
    for (int k = 0; k < kPavletWindows; ++k) {
        const int64_t top = kPavletWindowStep * k, bottom = top + kPavletWindowRows;
        // Light in the first 40 columns of the preview rules a window out; of the rest the highest
        // mean wins, and the first of equals is kept.
        if (CalcMax(pixels, info, 0, top, kPavletProbeColumns, bottom) > kPavletProbeMax)
            continue;
        const double mean = CalcMean(pixels, info, area->left, top, area->right, bottom);
        if (best < 0 || mean > bestMean) {
            best = k;
            bestMean = mean;
        }
    }
    if (best >= 0 && bestMean >= kPavletMinMean)
        return window(kPavletWindowStep * best, kPavletWindowStep * best + kPavletWindowRows);
    return window(0, h);
}

bool comp_g(uint16_t a, uint16_t b) {
    return a > b;
}

bool comp_l(uint16_t a, uint16_t b) {
    return a < b;
}

namespace {

// Every row y with 11 <= y < n - 6 becomes 1 when more than 5 of the rows y - 5 to y + 5 are
// 1; `scratch` holds the smoothed rows until they are copied back.
void SmoothGapRows(uint16_t* rows, uint16_t* scratch, int64_t n) {
    std::copy(rows, rows + n, scratch);
    // The sum reads the unsmoothed rows, so a changed row does not affect its neighbours. These
    // limits keep y - 5 and y + 5 inside the profile; rows near the ends keep their value, and
    // with 17 rows or fewer nothing changes.
    for (int64_t y = 11; y < n - 6; ++y) {
        int ones = 0;
        for (int64_t k = y - 5; k <= y + 5; ++k)
            ones += rows[k] ? 1 : 0;
        scratch[y] = ones > 5 ? 1 : 0;
    }
    std::copy(scratch, scratch + n, rows);
}

} // namespace

// `sorted` must be ascending, which makes its first entry the darkest row. Among values over
// StartRatio and up to EndRatio times that entry, the threshold is the one followed by the largest
// relative step: with ratios 1.05 and 2, the values 1000, 1100, 1150, 3000 give 1150, whose step
// is 161 percent. Rows at or below it become gap rows.
void BinarizePosSleeve(uint16_t* profile, uint16_t* sorted, int64_t n, const DividerParameter* p) {
    if (n <= 0)
        return;
    const double s0 = sorted[0];
    int64_t i = 0;
    while (i < n && !(double(sorted[i]) > p->StartRatio * s0))
        ++i;
    bool examined = false;
    int64_t t = 0;
    double largest = 0.0;
    for (; i + 1 < n && double(sorted[i]) <= p->EndRatio * s0; ++i) {
        if (sorted[i] == 0)
            continue;
        const double step = 100.0 * (double(sorted[i + 1]) - double(sorted[i])) / double(sorted[i]);
        if (!examined || step > largest) {
            largest = step;
            t = sorted[i];
        }
        examined = true;
    }
    // A threshold too bright for a gap is dropped to 0, which leaves only fully black rows and the
    // zeros that GetSleeveDivider put outside the strip.
    if (!examined || t > p->NonBinarizeTh)
        t = 0;
    for (int64_t y = 0; y < n; ++y)
        profile[y] = profile[y] <= t ? 1 : 0;
    SmoothGapRows(profile, sorted, n);
}

// Mirror of the positive case: `sorted` must be descending, and the step spans both neighbours of
// a value. With ratios 0.98 and 0.5, the values 50000, 49500, 48000, 30000, 29000 give steps of 41
// and 63 percent at the third and fourth; the threshold is the value before the larger one, 48000,
// and only rows above it become gap rows.
void BinarizeNegSleeve(uint16_t* profile, uint16_t* sorted, int64_t n, const DividerParameter* p) {
    if (n <= 0)
        return;
    const double s0 = sorted[0];
    int64_t i = 0;
    while (i < n && !(double(sorted[i]) < p->StartRatio * s0))
        ++i;
    bool examined = false;
    int64_t t = 65534;
    double largest = 0.0;
    // The step reads the entry before, so the walk cannot begin at 0.
    for (i = std::max<int64_t>(i, 1); i + 1 < n && double(sorted[i]) >= p->EndRatio * s0; ++i) {
        if (sorted[i] == 0)
            continue;
        const double step =
            100.0 * (double(sorted[i - 1]) - double(sorted[i + 1])) / double(sorted[i]);
        if (!examined || step > largest) {
            largest = step;
            t = sorted[i - 1];
        }
        examined = true;
    }
    if (!examined || t < p->NonBinarizeTh)
        t = 65534;
    for (int64_t y = 0; y < n; ++y)
        profile[y] = profile[y] > t ? 1 : 0;
    SmoothGapRows(profile, sorted, n);
}

TWorkBlock<Divider> GetSleeveDivider(const CAPS2_IMAGE_INFO* info, const uint8_t* pixels,
                                     const CapsRect* strip, int type, const DividerParameter* p) {
    const int64_t n = info->height;
    TWorkBlock<Divider> d(1);
    TWorkBlock<uint16_t> profile(uint64_t(std::max<int64_t>(n, 1)));
    TWorkBlock<uint16_t> sorted(uint64_t(std::max<int64_t>(n, 1)));
    TWorkBlock<uint16_t> raw(uint64_t(std::max<int64_t>(n, 1)));
    if (!d || !profile || !sorted || !raw)
        return {};

    const bool negative = type == 1;
    for (int64_t y = 0; y < n; ++y) {
        const bool inside = y >= int64_t(strip->top) + 1 && y < int64_t(strip->bottom) - 1;
        uint16_t v = 0, s = 0;
        if (inside) {
            // A gap crosses the whole width, so a negative's row is judged by its darkest pixel
            // and a positive's by its brightest; a bit of picture in the row is enough to keep it
            // from looking like a gap.
            v = s = uint16_t(negative ? CalcMin(pixels, info, strip->left, y, strip->right, y + 1)
                                      : CalcMax(pixels, info, strip->left, y, strip->right, y + 1));
        } else {
            // Outside rows read as gap in the profile, while in the sorted copy they hold the
            // opposite extreme and land at the end, away from the first entry that the ratios
            // refer to.
            v = negative ? 65535 : 0;
            s = negative ? 0 : 65535;
        }
        // `raw` keeps the brightness for the edge tests, since binarizing overwrites the profile
        // with 0 and 1.
        profile[uint64_t(y)] = raw[uint64_t(y)] = v;
        sorted[uint64_t(y)] = s;
    }
    if (negative) {
        std::sort(sorted.Get(), sorted.Get() + n, comp_g);
        BinarizeNegSleeve(profile.Get(), sorted.Get(), n, p);
    } else {
        std::sort(sorted.Get(), sorted.Get() + n, comp_l);
        BinarizePosSleeve(profile.Get(), sorted.Get(), n, p);
    }

    // A gap edge counts only where the raw profile steps by more than Difference: brighter
    // into a negative's gap, darker into a positive's.
    auto rawAt = [&](int64_t y) {
        return int64_t(raw[uint64_t(std::clamp<int64_t>(y, 0, n - 1))]);
    };
    auto intoGap = [&](int64_t inside, int64_t outside) {
        const int64_t step =
            negative ? rawAt(inside) - rawAt(outside) : rawAt(outside) - rawAt(inside);
        return step > p->Difference;
    };
    auto gapRow = [&](int64_t y) { return y >= 0 && y < n && profile[uint64_t(y)] == 1; };

    Divider& g = *d;
    g.start[0] = 0; // the piece above the strip
    g.end[0] = strip->top;
    g.count = 1;
    const int64_t top = strip->top, bottom = strip->bottom;
    bool open = gapRow(top) && gapRow(top + 1);
    int64_t openedAt = top;
    // A gap opens at its first row and closes at its last.
    for (int64_t y = std::max<int64_t>(top, 0); y <= std::min(bottom - 2, n - 2); ++y) {
        if (g.count >= kMaxGaps - 2)
            break; // room is kept for the last gap and the bottom piece
        if (!open && !gapRow(y - 1) && gapRow(y)) {
            // The rows compared lie three apart, across the edge rather than on it. If the step is
            // too small the run of gap rows is passed over, because its later rows no longer
            // follow a film row.
            if (intoGap(y + 1, y - 2)) {
                open = true;
                openedAt = y;
            }
        } else if (open && gapRow(y) && !gapRow(y + 1)) {
            // Without a sharp enough step the gap stays open and runs on to the next end that has
            // one.
            if (intoGap(y - 2, y + 1)) {
                g.start[g.count] = CapsCoord(openedAt);
                g.end[g.count] = CapsCoord(y);
                ++g.count;
                open = false;
            }
        }
    }
    if (open) {
        g.start[g.count] = CapsCoord(openedAt);
        g.end[g.count] = CapsCoord(bottom - 1);
        ++g.count;
    }
    // The last piece lies below the strip. CalcFilmBase skips it and the first one, so both must
    // be in the list before it is called.
    g.start[g.count] = CapsCoord(bottom - 1);
    g.end[g.count] = CapsCoord(n - 1);
    ++g.count;

    CalcFilmBase(info, pixels, strip, d.Get());
    return d;
}

// Takes two colours from the inner gaps: the darkest of the row maxima and the brightest of the
// row minima. Maxima of 5000, 3200 and 4100 give 3200, minima of 900, 2500 and 1800 give 2500, so
// a speck in one row does not set the base.
int CalcFilmBase(const CAPS2_IMAGE_INFO* info, const uint8_t* pixels, const CapsRect* strip,
                 Divider* d) {
    CapsColour darkestMax{65535, 65535, 65535, 65535};
    CapsColour brightestMin{0, 0, 0, 0};
    const int64_t h = info->height;
    for (int32_t k = 1; k < d->count - 1 && k < kMaxGaps; ++k) {
        for (int64_t y = std::max<int64_t>(d->start[k], 0); y < std::min<int64_t>(d->end[k], h);
             ++y) {
            const CapsColour hi = CalcMaxRGB(pixels, info, strip->left, y, strip->right, y + 1);
            const CapsColour lo = CalcMinRGB(pixels, info, strip->left, y, strip->right, y + 1);
            if (hi.luminance < darkestMax.luminance)
                darkestMax = hi;
            if (lo.luminance > brightestMin.luminance)
                brightestMin = lo;
        }
    }
    // A luminance still at its start value means no row was darker, as when there is no inner gap
    // at all, and the colour becomes zero.
    if (darkestMax.luminance == 65535)
        darkestMax = {0, 0, 0, 0};
    d->base_max = darkestMax;
    d->base_min = brightestMin;
    return 0;
}
