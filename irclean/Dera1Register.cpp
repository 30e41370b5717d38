// Brings the infrared band onto the visible band's geometry and judges its level: rescaling,
// the film holder's shadow, block registration, the horizontal move, mixing and the band
// threshold.
#include "irclean/Dera1Steps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The sums tables have a row per horizontal shift and a column per vertical one: -10 to 10 land in
// rows 0 to 20 and -15 to 15 in columns 0 to 30. Column 31 stays free for a weight, so raising
// either limit means resizing the tables too.
constexpr int kMaxShiftX = 10;
constexpr int kMaxShiftY = 15;
// The sum of a shift outside the parameter range. Add saturates at this same value, so the mark
// survives being summed over blocks and can never compare as the smallest.
constexpr uint32_t kNone = 0xFFFFFFFF;

// Registration of an earlier band of the same run, for a short last band.
struct RegistrationMemory {
    bool succeeded = false;
    int8_t slideY = 0;
    int8_t slideX = 0;
};
// Lives on between calls: SlideWithBlkdiv clears it when gwBandNo is at most 1 and stores each
// slide worked out from a band's own sums. A last band can borrow from it only if the earlier
// bands went through first.
RegistrationMemory sRegistration;

// Without a relay a step cannot be cancelled.
bool Cancelled(Dera1Relay relay, uint32_t percent) {
    return relay && relay(uint8_t(percent)) == kDera1Cancelled;
}

// Called once a step's work is done, so a cancelled step, or an IrMove with nothing to move,
// leaves gwCalNo as it was.
void StageDone(Dera1Relay relay) {
    if (relay)
        ++gwCalNo;
}

uint8_t CheckGray8(const tagDERA1_IMAGE_INFO* info) {
    if (info->cChannels != 1)
        return kDera1BadChannels;
    if (info->cBits != 8)
        return kDera1BadBits;
    if (!IsDera1Resolution(info->dwResX) || info->dwResX != info->dwResY)
        return kDera1BadResolution;
    return kDera1Ok;
}

// Saturates instead of wrapping: 0xFFFFFFF0 + 0x20 gives 0xFFFFFFFF, not 0x10. A wrapped sum would
// look like a very good shift.
uint32_t Add(uint32_t a, uint32_t b) {
    uint64_t s = uint64_t(a) + b;
    return s > UINT32_MAX ? UINT32_MAX : uint32_t(s);
}

// A pixel addressed relative to a block that lies inside a larger band.
void GetPixelAt(const tagDERA1_IMAGE_INFO* info, const uint8_t* data, int64_t x, int64_t y,
                uint32_t* colour) {
    // GetPixelValue takes unsigned coordinates, so a negative x or y is turned into a pointer
    // first and the pixel is then read as (0, 0). With three 16-bit channels, x = -2 steps back 12
    // bytes.
    const uint8_t* p = data + y * int64_t(info->dwRowBytes) + x * info->cChannels * info->cBits / 8;
    tagDERA1_IMAGE_INFO one = *info;
    GetPixelValue(&one, p, 0, 0, colour);
}

// The border kept around the blocks beyond the shift range, by resolution: it also holds the
// visible pixels beyond a defect run's ends that registration compares the run with.
int64_t RegistrationBorder(uint32_t dpi) {
    // Slidecorrect takes its distance g from here and SlideWithBlkdiv its margin r. The two must
    // stay equal, or the pixels beyond a shifted run would lie outside the band.
    switch (dpi) {
    case 400:
    case 600:
        return 2;
    case 800:
    case 1200:
        return 4;
    case 1600:
    case 2400:
        return 8;
    default:
        return 16;
    }
}

// The density sum of the visible pixel at (x, y) of a block in 8-bit units (0 to 255 a
// channel), so that the registration sums of a whole band stay far below their limit.
uint32_t DensityAt(const tagDERA1_IMAGE_INFO* info, const uint8_t* data, int64_t x, int64_t y) {
    uint32_t c[3];
    GetPixelAt(info, data, x, y, c);
    const uint32_t sum = CalcPixelSum(info, c);
    // 65535 / 257 is exactly 255, so three full 16-bit channels give 196605 / 257 = 765, the same
    // as three full 8-bit ones.
    return info->cBits == 16 ? sum / 257 : sum;
}

// Median of the walk-stop positions: the middle value, or the truncated mean of the two.
uint32_t Median(std::vector<uint32_t>& v) {
    // Sorts the caller's vector in place and needs at least one entry. IrShadowErase returns early
    // for an empty band, so each of its sides supplies one.
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    if (n % 2)
        return v[n / 2];
    // Stops at 0, 3, 5 and 40 give (3 + 5) / 2 = 4: one line that walked far hardly moves the
    // result.
    return uint32_t((uint64_t(v[n / 2 - 1]) + v[n / 2]) / 2);
}

} // namespace

uint32_t CalcPixelSum(const tagDERA1_IMAGE_INFO* info, const uint32_t* colour) {
    uint32_t sum = info->cChannels == 3 ? colour[0] + colour[1] + colour[2] : colour[0];
    if (info->cNegative == 0)
        return sum;
    // Mirrors the sum when cNegative is set: 8-bit values 200, 100 and 50 give 765 - 350 = 415.
    uint32_t full = info->cBits == 16 ? 65535 : 255;
    return full * info->cChannels - sum;
}

// Takes in column 31 as well, so the block heights that Slidecorrect leaves in row 0 add up along
// with the sums.
void CalcSum_Sum_of_density(uint32_t* sums, const uint32_t* add) {
    for (int i = 0; i < 32; ++i)
        sums[i] = Add(sums[i], add[i]);
}

// Each output column gets a source position from a fourth-degree polynomial of its distance from
// the scale centre, then blends the two infrared columns around it. Rows map one to one, so the
// position and weight are worked out once per column.
uint8_t IrScaleDown(const uint8_t* irData, const tagDERA1_IMAGE_INFO* ir, uint8_t* out,
                    const tagDERA1_IMAGE_INFO* res, const tagDERA1_SCALE_PARAM* scale,
                    uint16_t step, Dera1Relay relay) {
    if (!irData || !ir || !out || !res || !scale)
        return kDera1NullPointer;
    if (step == 0)
        return kDera1Internal;
    if (uint8_t rc = CheckGray8(ir))
        return rc;
    if (res->dwResX != ir->dwResX || res->dwResY != ir->dwResY)
        return kDera1BadResolution;
    if (uint8_t rc = CheckGray8(res))
        return rc;
    const float f = float(ir->dwResX) / 1200.0f;
    // The infrared band must be wider by 120 pixels at 1200 dpi, 60 of them on the left: at 600
    // dpi that is 60 and 30, at 2400 dpi 240 and 120. Two columns are the least that can be
    // blended.
    if (ir->dwWidth != res->dwWidth + uint32_t(120.0f * f) || ir->dwHeight < res->dwHeight ||
        ir->dwWidth < 2)
        return kDera1BadSize;
    if (res->dwPosX != ir->dwPosX + uint32_t(60.0f * f))
        return kDera1BadPosition;

    // The centre and the polynomial are in 1200 dpi units, hence the scaling by f here, the
    // division in d and the multiplication in s. At 2400 dpi with centre 5000, column position
    // 9000 gives d = (10000 - 9000) / 2 = 500. If the polynomial yields 5 there, s is 10 and q is
    // 8990, further from the centre.
    const float c = float(scale->dwScaleCentre) * f;
    const float irPos = float(ir->dwPosX);
    for (uint32_t x = 0; x < res->dwWidth; ++x) {
        const float p = float(res->dwPosX + x);
        const float d = std::fabs(c - p) / f;
        const double dd = d;
        const double poly = scale->dCoef1 * dd + scale->dCoef2 * dd * dd +
                            scale->dCoef3 * dd * dd * dd + scale->dCoef4 * dd * dd * dd * dd;
        const float s = float(poly) * f;
        const float q = c - p > 0 ? p - s : p + s;
        // Outside the infrared image (or for a displacement beyond any number) the nearest
        // edge pixels are repeated, never extrapolated.
        const int64_t lastColumn = int64_t(ir->dwWidth) - 2;
        // The range is tested on the float before the cast, because converting a non-finite or far
        // too large float to an integer is undefined. The last usable index is the width less 2,
        // as the blend also reads column i + 1.
        int64_t i = 0;
        if (!std::isfinite(q) || !(q >= irPos))
            i = 0;
        else if (q >= irPos + float(ir->dwWidth))
            i = lastColumn;
        else
            i = std::clamp<int64_t>(int64_t(q) - int64_t(ir->dwPosX), 0, lastColumn);
        float t = std::isfinite(q) ? q - float(ir->dwPosX + i) : 0.0f;
        // The clamp is what repeats the edges. With dwPosX 100 and width 50, q = 160 gives i = 48
        // and t = 12, cut to 1, which picks column 49. Left of the image t is negative and becomes
        // 0, which picks column 0.
        t = std::clamp(t, 0.0f, 1.0f);
        for (uint32_t y = 0; y < res->dwHeight; ++y) {
            const uint8_t* row = irData + size_t(y) * ir->dwRowBytes;
            int a = row[i], b = row[i + 1];
            int v = a + int((b - a) * t);
            out[size_t(y) * res->dwRowBytes + x] = uint8_t(std::clamp(v, 0, 255));
        }
        if (x % step == 0 && Cancelled(relay, x * 100 / res->dwWidth))
            return kDera1Cancelled;
    }
    StageDone(relay);
    return kDera1Ok;
}

// Sampled lines walk inwards from each side while the level is at or below wIrFloor, and the
// median stop is taken as the shadow's edge. The strip up to that edge, plus a margin, is
// overwritten with the mean of the brighter pixels.
uint8_t IrShadowErase(uint8_t* band, const tagDERA1_IMAGE_INFO* info,
                      const tagDERA1_CORRECT_PARAM* param) {
    if (!band || !info || !param)
        return kDera1NullPointer;
    if (uint8_t rc = CheckGray8(info))
        return rc;
    const uint32_t W = info->dwWidth, H = info->dwHeight;
    if (W == 0 || H == 0)
        return kDera1Ok;
    // m is the margin filled beyond the median edge and n the spacing of the sampled lines. Both
    // grow with resolution: at 1200 dpi every third line is walked and 12 more rows or columns are
    // filled.
    uint32_t m, n;
    switch (info->dwResX) {
    case 400:
    case 600:
        m = 6;
        n = 2;
        break;
    case 800:
    case 1200:
        m = 12;
        n = 3;
        break;
    case 1600:
    case 2400:
        m = 24;
        n = 5;
        break;
    default:
        m = 48;
        n = 9;
        break;
    }
    const uint16_t T = param->wIrFloor;
    auto at = [&](uint32_t x, uint32_t y) -> uint8_t& {
        return band[size_t(y) * info->dwRowBytes + x];
    };

    bool shadowed = false;
    std::vector<uint32_t> stops;
    // One side: `walks` sampled lines, each walking from `start` in `dir` for at most `len`.
    auto side = [&](uint32_t lines, bool vertical, bool fromEnd) {
        stops.clear();
        const uint32_t len = vertical ? H : W;
        for (uint32_t k = 0; k < lines; k += n) {
            uint32_t pos = fromEnd ? len - 1 : 0;
            const uint32_t stopAt = fromEnd ? 0 : len - 1;
            // The far end is never tested, so pos cannot leave the band. A line that is dark
            // throughout stops there.
            while (pos != stopAt && (vertical ? at(k, pos) : at(pos, k)) <= T) {
                shadowed = true;
                pos = fromEnd ? pos - 1 : pos + 1;
            }
            stops.push_back(pos);
        }
        return Median(stops);
    };
    // All four sides are measured, and the fill level is worked out, before anything is written. A
    // filled strip is above the floor and would stop the walks of the sides still to come.
    const uint32_t top = side(W, true, false);
    const uint32_t bottom = side(W, true, true);
    const uint32_t left = side(H, false, false);
    const uint32_t right = side(H, false, true);
    if (!shadowed)
        return kDera1Ok;

    uint64_t sum = 0, count = 0;
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x)
            if (at(x, y) > T) {
                sum += at(x, y);
                ++count;
            }
    // With no pixel above the floor there is no level to fill with, so the band stays as it is.
    if (count == 0)
        return kDera1Ok;
    const uint8_t fill = uint8_t(sum / count);
    auto fillRows = [&](uint32_t from, uint32_t to) {
        for (uint32_t y = from; y <= to; ++y)
            std::memset(&at(0, y), fill, W);
    };
    auto fillCols = [&](uint32_t from, uint32_t to) {
        for (uint32_t y = 0; y < H; ++y)
            std::memset(&at(from, y), fill, to - from + 1);
    };
    // A side is filled only if its median moved. Dust touching the edge on a few sampled lines
    // sets shadowed but leaves the median at 0. A median of 20 at 1200 dpi fills rows 0 to 32.
    if (top != 0)
        fillRows(0, std::min(H - 1, top + m));
    // The comparison keeps the unsigned subtraction from wrapping when the edge lies within m of
    // row 0.
    if (bottom != H - 1)
        fillRows(bottom > m ? bottom - m : 0, H - 1);
    if (left != 0)
        fillCols(0, std::min(W - 1, left + m));
    if (right != W - 1)
        fillCols(right > m ? right - m : 0, W - 1);
    return kDera1Ok;
}

uint8_t GetDefectArea(const uint8_t* irData, const tagDERA1_IMAGE_INFO* irInfo, uint16_t threshold,
                      uint32_t x, uint32_t y, uint32_t rowLimit, uint32_t* first, uint32_t* last) {
    auto value = [&](uint32_t row) { return irData[size_t(row) * irInfo->dwRowBytes + x]; };
    if (value(y) >= threshold)
        return 1;
    *first = y;
    // The limit is tested first, so value(y + 1) never reads beyond rowLimit. Levels 90, 40, 35,
    // 80 with threshold 50, entered at row 1, give first 1 and last 2.
    while (y < rowLimit && value(y + 1) < threshold)
        ++y;
    *last = y;
    return 0;
}

// Finds vertical runs of infrared pixels below the threshold and, for every shift in range, adds
// how poorly the visible pixels at the shifted place stand out as a dark run. The smallest sum
// therefore marks the best shift.
uint8_t Slidecorrect(const uint8_t* visData, const tagDERA1_IMAGE_INFO* vis, const uint8_t* irData,
                     const tagDERA1_IMAGE_INFO* ir, uint16_t threshold, uint32_t (*sums)[32],
                     const tagDERA1_CORRECT_PARAM* param, uint32_t flag) {
    if (!visData || !vis || !irData || !ir || !sums || !param)
        return kDera1NullPointer;
    if (uint8_t rc = CheckImageInfo(vis, ir))
        return rc;
    if (param->wShiftRangeY >= 16 || param->wShiftRangeX > kMaxShiftX || param->wShiftStepX == 0 ||
        param->wShiftStepY == 0)
        return kDera1ParamRange;
    if (flag == 0)
        return kDera1Internal;
    const int rx = param->wShiftRangeX, ry = param->wShiftRangeY;
    const int sx = param->wShiftStepX, sy = param->wShiftStepY;
    for (int i = -kMaxShiftX; i <= kMaxShiftX; ++i)
        for (int j = -kMaxShiftY; j <= kMaxShiftY; ++j)
            if (std::abs(i) > rx || std::abs(j) > ry)
                sums[i + kMaxShiftX][j + kMaxShiftY] = kNone;
    // The block's height is kept as the weight that Calc_Slidevalue reads when rows are separate
    // tables.
    sums[0][31] = vis->dwHeight;

    // A defect shows in the visible scan as pixels darker (in density) than the film around
    // them: each run is measured, at every shift, against the pixels g rows beyond its ends
    // and g columns beside it. The darkest pixels alone would pull the shift towards any dark
    // picture beside the dust (or towards the rim a resampled infrared run gains).
    const int64_t g = RegistrationBorder(vis->dwResX);
    const uint32_t fullDensity = 255u * vis->cChannels;
    bool used = false;
    const uint32_t H = ir->dwHeight;
    for (uint32_t x = 0; x < ir->dwWidth; x += sx) {
        for (uint32_t y = 0; y < H;) {
            uint32_t first = 0, last = 0;
            if (GetDefectArea(irData, ir, threshold, x, y, H - 1, &first, &last) != 0) {
                // Between runs the column is probed every sy rows, so with a step above 1 a run
                // can be entered below its true start; first is then the row probed.
                y += sy;
                continue;
            }
            // A run touching the block's top or bottom may go on beyond it: not measured.
            if (first != 0 && last != H - 1) {
                used = true;
                const uint32_t length = last - first + 1;
                for (int i = -rx; i <= rx; ++i)
                    for (int j = -ry; j <= ry; ++j) {
                        const int64_t vx = int64_t(x) + i * sx;
                        const int64_t above = int64_t(first) + j * sy - g;
                        const int64_t below = int64_t(last) + j * sy + g;
                        // Each run pixel four times against the pixels beyond the run's two
                        // ends and the two beside it.
                        uint64_t around = (uint64_t(DensityAt(vis, visData, vx, above)) +
                                           DensityAt(vis, visData, vx, below)) *
                                          length;
                        // Take a gray run of 3 rows at density 50 amid 200: inside is 4 * 150 =
                        // 600 and around 1200 + 1200 = 2400, so the contrast is 600 + 3060 - 2400
                        // = 1260, against 3060 where nothing stands out. Since around cannot
                        // exceed 4 * fullDensity * length, the unsigned subtraction cannot wrap.
                        uint64_t inside = 0;
                        for (uint32_t yy = first; yy <= last; ++yy) {
                            const int64_t vy = int64_t(yy) + j * sy;
                            inside += 4 * uint64_t(DensityAt(vis, visData, vx, vy));
                            around += DensityAt(vis, visData, vx - g, vy);
                            around += DensityAt(vis, visData, vx + g, vy);
                        }
                        // Darker than around by as much as the film allows: 0; as dark as
                        // around: four times the full density a pixel; lighter: more.
                        const uint64_t contrast =
                            inside + 4 * uint64_t(fullDensity) * length - around;
                        uint32_t& s = sums[i + kMaxShiftX][j + kMaxShiftY];
                        s = Add(s, uint32_t(std::min<uint64_t>(contrast, UINT32_MAX)));
                    }
            }
            y = last + sy;
        }
    }
    return used ? kDera1Ok : kDera1NothingFound;
}

uint8_t Calc_Slidevalue(uint32_t (*sums)[32], int8_t* slideY, int8_t* slideX, uint16_t tables,
                        const tagDERA1_CORRECT_PARAM* param) {
    if (!sums || !slideY || !slideX || !param)
        return kDera1NullPointer;
    if (param->wShiftRangeY >= 16 || param->wShiftRangeX > kMaxShiftX)
        return kDera1ParamRange;
    const int rx = param->wShiftRangeX, ry = param->wShiftRangeY;
    // One table holds both directions, so the smallest cell gives both slides. Among equal cells
    // better than no shift, the first one scanned wins, that is the lowest i, then the lowest j.
    if (tables == 1) {
        // No shift at all unless another one measures strictly better: sums that cannot tell
        // the shifts apart leave the scans as they came.
        uint32_t best = sums[kMaxShiftX][kMaxShiftY];
        *slideX = 0;
        *slideY = 0;
        for (int i = -rx; i <= rx; ++i)
            for (int j = -ry; j <= ry; ++j) {
                uint32_t s = sums[i + kMaxShiftX][j + kMaxShiftY];
                if (s < best) {
                    best = s;
                    *slideX = int8_t(i);
                    *slideY = int8_t(j);
                }
            }
        return kDera1Ok;
    }
    // Here each row is a vertical table of its own, and the slide is the mean of their best
    // columns weighted by column 31. Best shifts 2 and 4 with weights 100 and 300 give 1400 / 400
    // = 3.5, cut to 3.
    double weighted = 0, weights = 0;
    for (int r = 0; r < tables && r < 2 * kMaxShiftX + 1; ++r) {
        int bestJ = -ry;
        for (int j = -ry; j <= ry; ++j)
            if (sums[r][j + kMaxShiftY] < sums[r][bestJ + kMaxShiftY])
                bestJ = j;
        weighted += double(bestJ) * sums[r][31];
        weights += sums[r][31];
    }
    *slideY = weights > 0 ? int8_t(weighted / weights) : 0;
    return kDera1Ok;
}

// Divides the band into blocks, gives each its own threshold, and adds up their shift sums so that
// one slide is chosen for the whole band. Blocks without usable defects are passed over; any other
// error ends the step at once.
uint8_t SlideWithBlkdiv(const uint8_t* visData, const tagDERA1_IMAGE_INFO* vis, uint8_t* resc,
                        const tagDERA1_IMAGE_INFO* rescInfo, uint32_t* histogram,
                        uint32_t (*bandSums)[32], int8_t* slideY, int8_t* slideX, double thrCoef,
                        const tagDERA1_CORRECT_PARAM* param, uint16_t step, Dera1Relay relay) {
    if (!visData || !vis || !resc || !rescInfo || !histogram || !bandSums || !slideY || !slideX ||
        !param)
        return kDera1NullPointer;
    if (step == 0)
        return kDera1Internal;
    if (param->wShiftStepY == 0 || param->wShiftStepX == 0 || param->wBlockSize == 0)
        return kDera1ParamRange;
    if (gwBandNo <= 1)
        sRegistration = {};

    const int64_t Bv = uint16_t(param->wShiftRangeY * param->wShiftStepY);
    const int64_t Bh = uint16_t(param->wShiftRangeX * param->wShiftStepX);
    const int64_t r = RegistrationBorder(vis->dwResX);
    const int64_t B = param->wBlockSize;
    // The blocks cover what is left inside the margins, so that every shifted read, including the
    // pixels beyond a run, stays in the visible band.
    const int64_t spanX = int64_t(vis->dwWidth) - 2 * Bh - 2 * r;
    const int64_t spanY = int64_t(vis->dwHeight) - 2 * Bv - 2 * r;
    // The last block takes the remainder: a span of 1000 with B = 256 gives 4 blocks, the last 232
    // wide. A span of 1024 gives a fifth block of width 0, which the loop skips.
    const int64_t nx = spanX > 0 ? spanX / B + 1 : 0;
    const int64_t ny = spanY > 0 ? spanY / B + 1 : 0;
    // With wBlockSkip = 2, blocks 1, 4, 7 and so on are used. With 0, skip is 1 and i % 1 is never
    // 1, which is why zero has its own test below.
    const uint32_t skip = param->wBlockSkip + 1u;

    // Statistics of a block come without mixing.
    tagDERA1_CORRECT_PARAM blockParam = *param;
    // With mixing on, every block would rewrite the infrared pixels and clear its histogram before
    // the slide is known.
    blockParam.wIrReduce = 0;
    const uint32_t visBpp = vis->cChannels * vis->cBits / 8;

    uint8_t status = kDera1Ok;
    // Matters only if no block succeeds: it ends as the smaller of the two soft codes seen, or
    // stays as set here when no block was measured.
    uint8_t softest = kDera1StatisticsEmpty;
    bool anySuccess = false;
    bool cancelled = false;
    uint32_t reports = 1;
    auto blockSums = std::make_unique<tagDERA1_WORK>();
    for (int64_t i = 1; i <= ny && !cancelled; ++i) {
        const int64_t h = (i == ny) ? spanY % B : B;
        const bool rowUsed = h != 0 && (param->wBlockSkip == 0 || i % skip == 1);
        for (int64_t j = 1; rowUsed && j <= nx; ++j) {
            int64_t w = (j == nx) ? spanX % B : B;
            if (w == 0 || (param->wBlockSkip != 0 && j % skip != 1))
                continue;
            const int64_t y0 = (i - 1) * B + Bv + r, x0 = (j - 1) * B + Bh + r;
            tagDERA1_IMAGE_INFO vb = *vis, ib = *rescInfo;
            vb.dwWidth = ib.dwWidth = uint32_t(w);
            vb.dwHeight = ib.dwHeight = uint32_t(h);
            const uint8_t* vp = visData + y0 * vis->dwRowBytes + x0 * visBpp;
            uint8_t* ip = resc + y0 * rescInfo->dwRowBytes + x0;

            ResetParams(blockSums.get(), param);
            uint32_t blockHist[256] = {};
            double unusedA, unusedB, unusedC, unusedD;
            uint16_t blockThr = 0;
            uint8_t lowPixels = 0;
            uint8_t rc =
                IrReduce_Threshold(vp, &vb, ip, &ib, blockHist, blockSums.get(), 0, &unusedA,
                                   &unusedB, &unusedC, &unusedD, &blockParam, 1, nullptr);
            if (rc == kDera1Ok)
                rc = Calc_Threshold(blockHist, blockSums.get(), &blockThr, thrCoef, &blockParam,
                                    &lowPixels);
            // A block whose threshold could not be found adds nothing to the band's histogram. One
            // that fails later, in Slidecorrect, has already been counted.
            if (rc == kDera1Ok)
                for (int k = 0; k < 256; ++k)
                    histogram[k] = Add(histogram[k], blockHist[k]);
            if (rc == kDera1Ok)
                rc = Slidecorrect(vp, &vb, ip, &ib, blockThr, blockSums->dwSlideSums, param, 1);
            for (int k = 0; k < 21; ++k)
                CalcSum_Sum_of_density(bandSums[k], blockSums->dwSlideSums[k]);
            if (rc == kDera1Ok)
                anySuccess = true;
            else if (rc == kDera1NothingFound || rc == kDera1StatisticsEmpty)
                softest = std::min(softest, rc);
            else
                return rc;
        }
        // At most one report per row of blocks. The percentage is halved, so this step reports up
        // to 50: row 2 of 4 gives 25.
        if (B * i > int64_t(step) * reports) {
            ++reports;
            // Only a cancel stops the registration; the caller's other answers carry no meaning.
            if (Cancelled(relay, uint32_t((i * 100 / ny) / 2)))
                cancelled = true;
        }
    }
    if (cancelled)
        return kDera1Cancelled;
    if (!anySuccess)
        status = softest;

    if (status == kDera1Ok || status == kDera1NothingFound) {
        // A short last band takes the remembered slide even if its own blocks succeeded, as few
        // rows give weak sums. kDera1StatisticsEmpty does not get this far.
        if (gwBandCnt > 1 && gwBandNo == gwBandCnt && vis->dwHeight < param->wMinBandRows &&
            sRegistration.succeeded) {
            *slideY = sRegistration.slideY;
            *slideX = sRegistration.slideX;
            status = kDera1Ok;
        } else if (status == kDera1Ok) {
            status = Calc_Slidevalue(bandSums, slideY, slideX, 1, param);
            if (status == kDera1Ok)
                sRegistration = {true, *slideY, *slideX};
        }
    }
    StageDone(relay);
    return status;
}

// Slidecorrect pairs infrared column x with visible column x + i * step, so moving each infrared
// row by slideX steps brings the two into line. The vertical slide is left to IrReduce_Threshold,
// which offsets its visible rows instead.
uint8_t IrMove(uint8_t* band, const tagDERA1_IMAGE_INFO* info, int8_t slideX,
               const uint32_t* histogram, const tagDERA1_CORRECT_PARAM* param, uint16_t step,
               Dera1Relay relay) {
    if (!band || !info)
        return kDera1NullPointer;
    if (slideX == 0)
        return kDera1Ok;
    if (std::abs(slideX) > kMaxShiftX)
        return kDera1ParamRange;
    if (!histogram || !param)
        return kDera1NullPointer;
    if (uint8_t rc = CheckGray8(info))
        return rc;
    if (step == 0)
        return kDera1Internal;
    // The columns laid open get the mean level above the floor, so they do not read as defects;
    // 255 serves when the histogram has nothing there.
    uint64_t weighted = 0, count = 0;
    for (uint32_t i = uint32_t(param->wIrFloor) + 1; i < 256; ++i) {
        weighted += uint64_t(i) * histogram[i];
        count += histogram[i];
    }
    const uint8_t fill = count ? uint8_t(weighted / count) : 255;
    const uint32_t W = info->dwWidth;
    const uint32_t p = std::min<uint32_t>(W, uint32_t(std::abs(slideX)) * param->wShiftStepX);
    for (uint32_t y = 0; y < info->dwHeight; ++y) {
        uint8_t* row = band + size_t(y) * info->dwRowBytes;
        // With slideX = -2 and a step of 3, column 6 moves to column 0 and the last 6 columns are
        // filled. Source and target overlap, hence memmove.
        if (slideX < 0) {
            std::memmove(row, row + p, W - p);
            std::memset(row + W - p, fill, p);
        } else {
            std::memmove(row + p, row, W - p);
            std::memset(row, fill, p);
        }
        if (y % step == 0 && Cancelled(relay, y * 100 / info->dwHeight))
            return kDera1Cancelled;
    }
    StageDone(relay);
    return kDera1Ok;
}

// Gathers the histogram and the level sums of the infrared band. With wIrReduce = 1 it first picks
// coefficients and a weight from the spread of the histogram passed in, then blends the visible
// band into the infrared one as it counts.
uint8_t IrReduce_Threshold(const uint8_t* visData, const tagDERA1_IMAGE_INFO* vis, uint8_t* irData,
                           const tagDERA1_IMAGE_INFO* ir, uint32_t* histogram, tagDERA1_WORK* sums,
                           int8_t slideY, double* thrCoef, double* blockCoef, double* mean,
                           double* spread, const tagDERA1_CORRECT_PARAM* param, uint16_t step,
                           Dera1Relay relay) {
    if (!visData || !vis || !irData || !ir || !histogram || !sums || !thrCoef || !blockCoef ||
        !mean || !spread || !param)
        return kDera1NullPointer;
    if (param->wIrReduce > 1)
        return kDera1ParamRange;
    if (uint8_t rc = CheckImageInfo(vis, ir))
        return rc;
    if (step == 0)
        return kDera1Internal;
    const bool mix = param->wIrReduce == 1;
    const int64_t H = vis->dwHeight;
    const int64_t o = int64_t(slideY) * param->wShiftStepY;
    uint16_t w = 0;
    bool largeSpread = false;
    if (mix) {
        // Levels of 0 to 255 cannot spread by more than 127.5, so a split above 255 rules out the
        // large-spread case and its colour weight need not be set.
        if (param->wMixColourLow == 0 || (param->dSpreadSplit <= 255 && param->wMixColourHigh == 0))
            return kDera1ParamRange;
        if (slideY < -kMaxShiftY || slideY > kMaxShiftY)
            return kDera1Internal;
        if (std::abs(o) >= H)
            return kDera1BadSize;
        uint64_t n = 0;
        double s = 0, sq = 0;
        for (uint32_t i = 0; i <= param->wStatTopBin && i < 256; ++i) {
            n += histogram[i];
            s += double(i) * histogram[i];
            sq += double(i) * i * histogram[i];
        }
        // A band in which no block gave statistics counts as one of small spread.
        double sigma = 0;
        if (n > 0) {
            double m = s / n;
            // Rounding can push the variance of a flat band slightly below 0, and the square root
            // would then not be a number.
            sigma = std::sqrt(std::max(0.0, sq / n - m * m));
        }
        *spread = sigma;
        largeSpread = !(param->dSpreadSplit >= sigma);
        const bool colour = vis->cChannels == 3;
        if (!largeSpread) {
            *thrCoef = param->dThrCoefLow;
            *blockCoef = param->dBlockCoefLow;
            w = colour ? param->wMixColourLow : param->wMixGrayLow;
        } else {
            *thrCoef = param->dThrCoefHigh;
            *blockCoef = param->dBlockCoefHigh;
            w = colour ? param->wMixColourHigh : param->wMixGrayHigh;
        }
        // Cleared only after the spread has been read from it, because the pass below counts the
        // band afresh.
        std::memset(histogram, 0, 256 * sizeof(uint32_t));
    }

    // Only rows present in both bands are visited: of 100 rows, o = 3 leaves 0 to 96 and o = -3
    // leaves 3 to 99.
    const int64_t fromRow = std::max<int64_t>(0, -o), toRow = H - std::max<int64_t>(0, o);
    const uint32_t floor = param->wIrFloor;
    uint64_t counted = 0;
    for (int64_t y = fromRow; y < toRow; ++y) {
        uint8_t* row = irData + size_t(y) * ir->dwRowBytes;
        for (uint32_t x = 0; x < ir->dwWidth; ++x) {
            uint32_t v = row[x];
            // The histogram takes the level before mixing, the sums below the level after it.
            // Pixels at or below the floor are counted here but neither mixed nor summed, so the
            // bins above the floor add up to the number of pixels summed.
            ++histogram[v];
            if (v <= floor)
                continue;
            if (mix) {
                uint32_t c[3];
                GetPixelValue(vis, visData, x, uint32_t(y + o), c);
                int64_t u = vis->cBits == 16 ? c[0] >> 8 : c[0];
                if (largeSpread && u < param->wDarkLevel) {
                    // With wDarkLevel 60 and factor 0.5, a visible level of 40 is lowered by 20 *
                    // 0.5 = 10 to 30, keeping three decimals on the way.
                    int64_t darken = int64_t(
                        double(int64_t((param->wDarkLevel - u) * 1000 * param->dDarkFactor)) /
                        1000);
                    u = std::max<int64_t>(0, u - darken);
                }
                int64_t e = vis->cNegative ? u : 255 - u;
                // One part visible to w parts infrared: with cNegative 0, u = 55 gives e = 200,
                // and v = 100 with w = 3 becomes (200 + 300) / 4 = 125.
                v = uint32_t(std::min<int64_t>(255, (e + int64_t(v) * w) / (w + 1)));
                row[x] = uint8_t(v);
            }
            sums->dIrSum += v;
            sums->dIrSumSq += double(v) * v;
            ++counted;
        }
        if (y % step == 0 && Cancelled(relay, uint32_t(y * 100 / H)))
            return kDera1Cancelled;
    }
    if (mix) {
        *mean = counted ? sums->dIrSum / double(counted) : 0;
        if (counted == 0 || *mean == 0)
            return kDera1StatisticsEmpty;
    }
    StageDone(relay);
    return kDera1Ok;
}

uint8_t Calc_Threshold(const uint32_t* histogram, const tagDERA1_WORK* sums, uint16_t* threshold,
                       double k, const tagDERA1_CORRECT_PARAM* param, uint8_t* lowPixels) {
    if (!histogram || !sums || !threshold || !param || !lowPixels)
        return kDera1NullPointer;
    if (param->wThrMode > 2)
        return kDera1ParamRange;
    const uint32_t floor = std::min<uint32_t>(param->wIrFloor, 255);
    *lowPixels = 0;
    for (uint32_t i = 0; i <= floor; ++i)
        if (histogram[i])
            *lowPixels = 1;
    uint64_t n = 0;
    for (uint32_t i = floor + 1; i < 256; ++i)
        n += histogram[i];

    double thr = 0;
    // Takes a fraction of the fullest level above the floor: k = 0.5 with the peak at 181 gives
    // 90. The lowest level wins a tie.
    if (param->wThrMode == 0) {
        if (!(k > 0 && k < 1))
            return kDera1ParamRange;
        uint32_t peak = floor + 1;
        for (uint32_t i = floor + 1; i < 256; ++i)
            if (histogram[i] > histogram[peak])
                peak = i;
        thr = std::trunc(k * peak);
    } else {
        if (n == 0)
            return kDera1StatisticsEmpty;
        const double mean = sums->dIrSum / double(n);
        if (param->wThrMode == 1) {
            const double var = sums->dIrSumSq / double(n) - mean * mean;
            if (var < 0)
                return kDera1StatisticsEmpty;
            // The cap keeps a few extreme pixels from pushing the threshold far down: mean 180,
            // deviation 20 capped to 15 and k = 2 give 150.
            const double sigma = std::min(std::sqrt(var), double(sums->dwSpreadLimit));
            thr = std::trunc(mean - k * sigma);
        } else {
            // Walks down from 255 until more than one percent of the pixels are passed, so stray
            // bright ones do not set the top. Mean 180, top 200 and k = 2 give 180 - 40 = 140.
            const uint64_t need = std::max<uint64_t>(n / 100, 1);
            uint64_t running = 0;
            int top = 255;
            for (; top >= 0; --top) {
                running += histogram[top];
                if (running > need)
                    break;
            }
            thr = std::trunc(mean - (top - mean) * k);
            if (thr == 0)
                return kDera1NothingFound;
        }
    }
    if (thr < 0 || thr > 255)
        return kDera1Internal;
    // A level counts as a defect when strictly below the threshold, the same test GetDefectArea
    // makes. Levels under the floor count here too.
    bool candidates = false;
    for (uint32_t i = 0; i < uint32_t(thr); ++i)
        if (histogram[i])
            candidates = true;
    if (!candidates)
        return kDera1NothingFound;
    *threshold = uint16_t(thr);
    return kDera1Ok;
}
