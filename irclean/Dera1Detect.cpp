// Turns the registered, mixed infrared band into the defect mask: block thresholds adapted
// to each block's surroundings, binarisation two rows of blocks later, and the widening of the
// found defects by a small disk. Then runs the covering.
#include "irclean/Dera1Steps.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A missing relay means that the work cannot be cancelled.
bool Cancelled(Dera1Relay relay, uint32_t percent) {
    return relay && relay(uint8_t(percent)) == kDera1Cancelled;
}

// Called only at a stage's regular end, so gwCalNo does not move for a cancelled one.
void StageDone(Dera1Relay relay) {
    if (relay)
        ++gwCalNo;
}

// The top bin: going down from 255, the bin at which the running count first exceeds
// max(n / 100, 1).
int TopBin(const uint32_t* histogram, uint64_t n) {
    // With 1000 pixels the limit is 10 and the bin that brings the count to 11 is taken, so a few
    // outliers do not set the top. The minimum of 1 makes a single brightest pixel insufficient in
    // small samples too.
    const uint64_t need = std::max<uint64_t>(n / 100, 1);
    uint64_t running = 0;
    int top = 255;
    for (; top > 0; --top) {
        running += histogram[top];
        if (running > need)
            break;
    }
    return top;
}

} // namespace

// Takes the deviation from running sums, as the mean of the squares less the square of the mean.
// Rounding can push that slightly below zero for a flat block, and the clamp keeps the square root
// from yielding NaN.
double CalcBlockDeviation(uint32_t count, double sum, double sumSq) {
    if (count == 0)
        return 0;
    const double mean = sum / count;
    return std::sqrt(std::max(0.0, sumSq / count - mean * mean));
}

uint16_t CalcBlockThreshold(uint32_t count, const tagDERA1_CORRECT_PARAM* param,
                            const uint32_t* histogram, double sum, double sumSq, double coef) {
    double v = 0;
    // Mode 0 scales the fullest bin, the lowest one on a tie. Mode 1 goes below the mean by coef
    // deviations: mean 200, deviation 10 and coef 2 give 180. Other modes go below it by a share
    // of the distance to the top bin: mean 200, top 230 and coef 0.5 give 185.
    switch (param->wBlockThrMode) {
    case 0: {
        int peak = 0;
        for (int i = 1; i < 256; ++i)
            if (histogram[i] > histogram[peak])
                peak = i;
        v = std::trunc(coef * peak);
        break;
    }
    case 1:
        if (count == 0)
            return 0;
        v = std::trunc(sum / count - coef * CalcBlockDeviation(count, sum, sumSq));
        break;
    default: {
        if (count == 0)
            return 0;
        const double mean = sum / count;
        v = std::trunc(mean - (TopBin(histogram, count) - mean) * coef);
        break;
    }
    }
    // A result outside 0 to 255 becomes 0 instead of being clamped. BlockingDetectDefect then
    // keeps its base threshold, because it only accepts a higher value.
    return (v < 0 || v > 255) ? 0 : uint16_t(v);
}

// Fills hw[i] with the half-width of the disk i rows from its centre, by walking an eighth of a
// circle in integers and mirroring it. Radius 2 gives 2, 2, 1. Rows beyond the radius keep -1. The
// radius must not exceed 10, since hw has 11 entries.
void MakeSearchPattern(int32_t* hw, uint16_t radius) {
    for (int i = 0; i < 11; ++i)
        hw[i] = -1;
    int x = 0, y = radius, d = 3 - 2 * int(radius);
    while (x < y) {
        hw[x] = std::max(hw[x], y);
        hw[y] = std::max(hw[y], x);
        if (d >= 0) {
            d += 4 * x - 4 * y + 10;
            --y;
        } else {
            d += 4 * x + 6;
        }
        ++x;
    }
    // The walk can end exactly on the diagonal without having written that row. For radius 3 it
    // ends at x = y = 2, and this sets hw[2] to complete 3, 3, 2, 1.
    if (x == y && x < 11 && hw[x] < 0)
        hw[x] = y;
}

// On entry the mask buffer holds infrared levels, and on success it holds only kMaskDefect and
// kMaskClean. Measuring and overwriting share this one buffer, so their order is essential.
uint8_t BlockingDetectDefect(const uint8_t* visData, const tagDERA1_IMAGE_INFO* visInfo,
                             uint8_t* mask, const tagDERA1_IMAGE_INFO* maskInfo, uint16_t threshold,
                             double k, double irMean, const tagDERA1_CORRECT_PARAM* param,
                             uint16_t step, Dera1Relay relay) {
    if (!visData || !visInfo || !mask || !maskInfo || !param)
        return kDera1NullPointer;
    if (step == 0 || param->wBlockSize == 0)
        return kDera1ParamRange;
    const uint32_t W = maskInfo->dwWidth, H = maskInfo->dwHeight;
    const uint32_t B = param->wBlockSize, S = param->wSurround;
    const uint32_t columns = (W + B - 1) / B;
    // One threshold per block column, for the row being measured and the row before.
    std::vector<uint16_t> current(columns + 1, 0), previous(columns + 1, 0);
    bool found = false;
    auto at = [&](uint32_t x, uint32_t y) -> uint8_t& {
        return mask[size_t(y) * maskInfo->dwRowBytes + x];
    };
    auto binarise = [&](uint32_t y0, const std::vector<uint16_t>& thresholds) {
        for (uint32_t y = y0; y < std::min(H, y0 + B); ++y)
            for (uint32_t x = 0; x < W; ++x) {
                uint8_t& v = at(x, y);
                // The comparison is strict, so a threshold of 0 marks nothing.
                if (v < thresholds[x / B]) {
                    v = kMaskDefect;
                    found = true;
                } else {
                    v = kMaskClean;
                }
            }
    };

    uint32_t reports = 0;
    uint32_t rows = 0;
    for (uint32_t y0 = 0; y0 < H; y0 += B, ++rows) {
        // The windows of this row reach up S rows, so the block row directly above must still hold
        // infrared levels, while the one before that is finished with. This holds only for S up to
        // B, which Extract_Expand_Resample_Average checks. After the swaps, current holds the
        // thresholds of exactly that older row until the loop below overwrites them.
        if (y0 >= 2 * B)
            binarise(y0 - 2 * B, current);
        for (uint32_t x0 = 0, c = 0; x0 < W; x0 += B, ++c) {
            // The window is the block widened by S on each side and cut at the image edge: with B
            // = 16 and S = 8, the block at 32 is measured over 24 to 55. The comparisons come
            // before the subtraction because the values are unsigned.
            const uint32_t wx0 = x0 > S ? x0 - S : 0;
            const uint32_t wx1 = x0 + B + S < W ? x0 + B + S : W;
            const uint32_t wy0 = y0 > S ? y0 - S : 0;
            const uint32_t wy1 = y0 + B + S < H ? y0 + B + S : H;
            if (wx1 <= wx0 || wy1 <= wy0)
                return kDera1StatisticsEmpty;
            uint64_t total = 0;
            for (uint32_t y = wy0; y < wy1; ++y)
                for (uint32_t x = wx0; x < wx1; ++x)
                    total += at(x, y);
            const double m = double(total) / (double(wx1 - wx0) * (wy1 - wy0));
            uint16_t u = threshold;
            // The base falls with the missing brightness: threshold 100, factor 0.5, irMean 200
            // and a block mean of 100 give 100 - 0.5 * 100 * 0.5 = 75.
            if (irMean > m) {
                // A block darker than the band gets a lower base threshold.
                double lowered =
                    std::trunc(threshold - param->dDarkBlockFactor * threshold * (1 - m / irMean));
                u = uint16_t(std::clamp(lowered, 0.0, 65535.0));
            }
            uint32_t hist[256] = {};
            uint32_t n = 0;
            double sum = 0, sumSq = 0;
            for (uint32_t y = wy0; y < wy1; ++y)
                for (uint32_t x = wx0; x < wx1; ++x) {
                    uint32_t v = at(x, y);
                    // Pixels below the base threshold are defects already and would pull down the
                    // mean and inflate the deviation, so the statistics leave them out.
                    if (v < u)
                        continue;
                    ++hist[v];
                    ++n;
                    sum += v;
                    sumSq += double(v) * v;
                }
            uint16_t blockThr = u;
            // A block that is too even, or has no pixel left, keeps the base threshold. Otherwise
            // the block threshold can only raise it, so pixels below the base are marked in either
            // case.
            if (n > 0 && float(CalcBlockDeviation(n, sum, sumSq)) >= param->dMinBlockDev) {
                uint16_t v = CalcBlockThreshold(n, param, hist, sum, sumSq, k);
                if (u < v)
                    blockThr = v;
            }
            current[c] = blockThr;
        }
        std::swap(current, previous);
        // Reports at most once per row of blocks, and not before step rows have passed since the
        // previous count.
        if (uint64_t(step) * reports < y0) {
            if (Cancelled(relay, uint32_t(uint64_t(y0) * 100 / H)))
                return kDera1Cancelled;
            ++reports;
        }
    }
    // The last one or two rows of blocks are binarised with their own thresholds.
    if (rows >= 2)
        binarise((rows - 2) * B, current);
    if (rows >= 1)
        binarise((rows - 1) * B, previous);
    StageDone(relay);
    // The caller stops on kDera1NothingFound, so neither widening nor covering runs on a mask
    // without defects.
    return found ? kDera1Ok : kDera1NothingFound;
}

uint8_t ExpandDefect(const uint8_t*, const tagDERA1_IMAGE_INFO*, uint8_t* mask,
                     const tagDERA1_IMAGE_INFO* maskInfo, uint16_t,
                     const tagDERA1_CORRECT_PARAM* param, uint16_t step, Dera1Relay relay) {
    if (!mask || !maskInfo || !param)
        return kDera1NullPointer;
    const uint32_t r = param->wExpandRadius;
    // Has to come before MakeSearchPattern, which writes hw at the index of the radius.
    if (r > 10)
        return kDera1ParamRange;
    if (step == 0)
        return kDera1Internal;
    int32_t hw[11];
    MakeSearchPattern(hw, uint16_t(r));
    const uint32_t W = maskInfo->dwWidth, H = maskInfo->dwHeight;
    auto at = [&](uint32_t x, uint32_t y) -> uint8_t& {
        return mask[size_t(y) * maskInfo->dwRowBytes + x];
    };
    auto widenRow = [&](uint32_t y, uint32_t x, int32_t half) {
        if (half < 0)
            return;
        // Limits the stretch to the row without unsigned wrap-around: x = 2 with half 5 starts at
        // 0.
        uint32_t from = x > uint32_t(half) ? x - half : 0;
        uint32_t to = std::min(W - 1, x + uint32_t(half));
        // Only clean pixels are changed, so found defects keep their mark. Widened pixels get
        // another one and do not start a disk of their own, which lets the widening run in place
        // in a single sweep.
        for (uint32_t c = from; c <= to; ++c)
            if (at(c, y) == kMaskClean)
                at(c, y) = kMaskWidened;
    };
    for (uint32_t y = 0; y < H; ++y) {
        for (uint32_t x = 0; x < W; ++x) {
            if (at(x, y) != kMaskDefect)
                continue;
            widenRow(y, x, hw[0]);
            for (uint32_t i = 1; i <= r; ++i) {
                if (y + i < H)
                    widenRow(y + i, x, hw[i]);
                // Upwards as far as downwards: row 0 is reached too.
                if (i <= y)
                    widenRow(y - i, x, hw[i]);
            }
        }
        if (y % step == 0 && Cancelled(relay, uint32_t(uint64_t(y) * 100 / H)))
            return kDera1Cancelled;
    }
    StageDone(relay);
    return kDera1Ok;
}

uint8_t Extract_Expand_Resample_Average(uint8_t* visData, const tagDERA1_IMAGE_INFO* visInfo,
                                        uint8_t* mask, const tagDERA1_IMAGE_INFO* maskInfo,
                                        const uint16_t* threshold, int8_t slideY, double blockCoef,
                                        double irMean, const tagDERA1_CORRECT_PARAM* param,
                                        uint16_t step, Dera1Relay relay) {
    if (!visData || !visInfo || !mask || !maskInfo || !threshold)
        return kDera1NullPointer;
    if (slideY < -15 || slideY > 15)
        return kDera1Internal;
    if (!param)
        return kDera1NullPointer;
    if (step == 0)
        return kDera1Internal;
    if (uint8_t rc = CheckImageInfo(visInfo, maskInfo))
        return rc;
    if (!IsDera1Resolution(visInfo->dwResX))
        return kDera1BadResolution;
    // Written as a negation so that a NaN coefficient is refused as well. In mode 0 the
    // coefficient is a fraction of the histogram peak, hence the range between 0 and 1.
    if (param->wBlockThrMode >= 3 ||
        (param->wBlockThrMode == 0 && !(blockCoef > 0 && blockCoef < 1)))
        return kDera1ParamRange;
    // The surround must not exceed the block size, because BlockingDetectDefect overwrites rows of
    // blocks two behind the one it measures.
    if (param->wBlockSize <= 15 || param->wBlockSize < param->wSurround ||
        param->wExpandRadius > 10)
        return kDera1ParamRange;
    if (*threshold >= 256)
        return kDera1Internal;
    // The slide is counted in steps of wShiftStepY rows, so slide -3 with step 2 shifts by -6. The
    // shift must leave at least one row common to both images.
    const int32_t o = int32_t(slideY) * param->wShiftStepY;
    if (uint32_t(std::abs(o)) >= visInfo->dwHeight)
        return kDera1BadSize;

    // Detection must come first, as the later stages read marks and not infrared levels. Widening
    // comes before covering, so that the rims of the defects are repainted too and do not serve as
    // clean sources.
    uint8_t rc = BlockingDetectDefect(visData, visInfo, mask, maskInfo, *threshold, blockCoef,
                                      irMean, param, step, relay);
    if (rc != kDera1Ok)
        return rc;
    if (param->wExpandRadius != 0) {
        rc = ExpandDefect(visData, visInfo, mask, maskInfo, *threshold, param, step, relay);
        if (rc != kDera1Ok)
            return rc;
    }
    rc = CoverDefect(visData, visInfo, mask, maskInfo, *threshold, o, param, step, relay);
    if (rc != kDera1Ok)
        return rc;
    // Smoothing needs both weights, so a zero in either one turns it off for all pixels.
    if (param->wAverageWeightPattern != 0 && param->wAverageWeightOctagon != 0)
        rc = AverageDefect(visData, visInfo, mask, maskInfo, *threshold, o, param, step, relay);
    return rc;
}
