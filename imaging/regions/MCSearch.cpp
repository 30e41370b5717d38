/*
 * Runs the search as a chain of steps, each working on the block the previous one returned. The
 * source is reduced and linearised to 16 bits, thresholded into object and background pixels,
 * labelled, cleaned up and handed to the rectangle fitting. A step reports failure by returning an
 * empty block, which MC_SearchOnImage turns into the one error code. The loops do not check their
 * band widths themselves: they rely on MC_CheckSearchParam having accepted the settings for this
 * reduced size.
 */
#include "imaging/regions/MCSearch.h"

#include "imaging/regions/MCLabeling.h"
#include "imaging/regions/MCSelection.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

using fv::regions::TWorkBlock;

namespace {

constexpr int32_t kMinReducedSide = 12; // the border-region margin of 10 needs 12 pixels

// A power curve: 0 gives 0, 128 gives about 18950 and 255 gives 65535, so dark steps shrink and
// bright ones grow. The thresholds applied to the reduced image are therefore on this linear
// scale, not on the 8-bit one.
std::array<uint16_t, 256> MakeLinearTable() {
    std::array<uint16_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        const double v = 65535.0 * std::pow(i / 255.0, 1.8);
        table[i] = static_cast<uint16_t>(std::clamp(v, 0.0, 65535.0));
    }
    return table;
}

// Works in place, first along the rows from the left side, then along the columns from the top.
// Pixel len + 1 is read, so len must be at most the side minus 2.
void CleanDarkEdges(Pixel48* image, int32_t w, int32_t h, const MC_PARAM& param) {
    const int32_t bkth = param.ImagePreprocessing_bkth;
    const int32_t defth = param.ImagePreprocessing_defth;
    const int32_t len = param.ImagePreprocessing_len;
    const int32_t edge = param.ImagePreprocessing_edge;
    auto at = [&](int32_t x, int32_t y) -> Pixel48& { return image[int64_t(y) * w + x]; };
    auto lum = [&](int32_t x, int32_t y) { return CalcLuminance(at(x, y)); };

    for (int32_t y = len; y <= h - 2; ++y) {
        int32_t m = 65535;
        // A row is touched only when at least one of its first `edge` pixels is darker than bkth.
        // With edge 0 the minimum stays at 65535.
        for (int32_t x = 0; x < edge; ++x)
            m = std::min(m, lum(x, y));
        if (m >= bkth)
            continue;
        int32_t x = len;
        // Walks outwards from column len until two neighbours differ by defth or more. With len 5
        // and the jump between columns 2 and 3, x stops at 2 and columns 2, 1 and 0 all take the
        // value of column 3. Without a jump x reaches -1 and the row stays as it is.
        while (x >= 0 && std::abs(lum(x, y) - lum(x + 1, y)) < defth)
            --x;
        for (; x >= 0; --x)
            at(x, y) = at(x + 1, y);
    }
    // The columns are judged on pixels the row pass may already have replaced, so the order of the
    // two passes affects the result.
    for (int32_t x = 0; x < w; ++x) {
        int32_t m = 65535;
        for (int32_t y = 0; y < edge; ++y)
            m = std::min(m, lum(x, y));
        if (m >= bkth)
            continue;
        int32_t y = len;
        while (y >= 0 && std::abs(lum(x, y + 1) - lum(x, y)) > defth)
            --y;
        for (; y >= 0; --y)
            at(x, y) = at(x, y + 1);
    }
}

// The strip between each side and the first background pixel of the band [s, e) takes the
// value of the pixel just inside it.
void FillSides(uint8_t* binary, int32_t w, int32_t h, int32_t s, int32_t e) {
    auto at = [&](int32_t x, int32_t y) -> uint8_t& { return binary[int64_t(y) * w + x]; };
    for (int32_t y = 0; y < h; ++y) {
        // With s = 2 and the first background pixel at column 4, columns 4 down to 0 all take the
        // value of column 5. When the band holds no background, x ends at e and column e + 1 is
        // the source, which is why e must stay below the width minus 1.
        int32_t x = s;
        while (x < e && at(x, y) == 0)
            ++x;
        for (; x >= 0; --x)
            at(x, y) = at(x + 1, y);
        x = w - s - 1;
        while (x > w - e - 1 && at(x, y) == 0)
            --x;
        for (; x <= w - 1; ++x)
            at(x, y) = at(x - 1, y);
    }
    // Runs after the rows, so the corners are filled from rows whose ends are already replaced.
    for (int32_t x = 0; x < w; ++x) {
        int32_t y = s;
        while (y < e && at(x, y) == 0)
            ++y;
        for (; y >= 0; --y)
            at(x, y) = at(x, y + 1);
        y = h - s - 1;
        while (y > h - e - 1 && at(x, y) == 0)
            --y;
        for (; y <= h - 1; ++y)
            at(x, y) = at(x, y - 1);
    }
}

} // namespace

int32_t calcSaturation(const Pixel48& p) {
    const int32_t hi = std::max({p.red, p.green, p.blue});
    const int32_t lo = std::min({p.red, p.green, p.blue});
    return hi - lo;
}

const uint16_t* MC_LinearTable() {
    // Built on the first call and kept until the program ends, so the returned pointer stays
    // valid.
    static const std::array<uint16_t, 256> table = MakeLinearTable();
    return table.data();
}

bool MC_CheckSearchParam(const MC_PARAM& param, const MC_IMAGE_INFO& image,
                         const MC_IMAGE_INFO& reduced) {
    if (param.BasisResolution < 1 || param.BasisResolution > image.xResolution ||
        param.BasisResolution > image.yResolution)
        return false;
    const int32_t w = reduced.width;
    const int32_t h = reduced.height;
    const int32_t side = std::min(w, h);
    const int32_t len = param.ImagePreprocessing_len;
    const int32_t edge = param.ImagePreprocessing_edge;
    const int32_t s = param.WhiteBlack_start_edge;
    const int32_t e = param.WhiteBlack_end_edge;
    // The edge cleaning and the side filling read one pixel beyond len, s and e, while `edge` is
    // only an exclusive loop bound. For a shorter side of 12, the first three may be at most 10
    // and edge may be 12.
    return len >= 0 && len < side - 1 && edge >= 0 && edge <= side && s >= 0 && s < side - 1 &&
           e >= 0 && e < side - 1;
}

TWorkBlock<Pixel48> ImagePreprocessing(const MC_IMAGE_INFO* image, const void* pixels,
                                       MC_IMAGE_INFO* reduced, const MC_PARAM* param) {
    TWorkBlock<Pixel48> none;
    if (image->bitsPerPixel != 8 && image->bitsPerPixel != 24)
        return none;
    const int32_t bytesPerPixel = image->bitsPerPixel / 8;
    if (image->rowBytes < int32_t(image->width) * bytesPerPixel || param->BasisResolution < 1)
        return none;
    // Whole-number factors, so the reached resolution can be higher than the one asked for: 200
    // dpi with a basis of 75 gives a factor of 2 and an image of 100 dpi. The test for a basis
    // below 1 must come first, as it guards this division.
    const int32_t fx = image->xResolution / param->BasisResolution;
    const int32_t fy = image->yResolution / param->BasisResolution;
    if (fx < 1 || fy < 1)
        return none;
    *reduced = MC_IMAGE_INFO{};
    // Source columns and rows that do not fill a whole block are dropped: a width of 1701 with a
    // factor of 2 gives 850.
    reduced->width = static_cast<uint16_t>(image->width / fx);
    reduced->height = static_cast<uint16_t>(image->height / fy);
    const int32_t w = reduced->width;
    const int32_t h = reduced->height;
    if (w < kMinReducedSide || h < kMinReducedSide ||
        !MC_CheckSearchParam(*param, *image, *reduced))
        return none;

    TWorkBlock<Pixel48> out(uint64_t(w) * h);
    if (!out)
        return none;
    const uint16_t* table = MC_LinearTable();
    const auto* src = static_cast<const uint8_t*>(pixels);
    // Each block is averaged in 8 bits and only then linearised. The mean of bytes cannot exceed
    // 255, so it is a valid table index.
    const uint64_t area = uint64_t(fx) * fy;
    for (int32_t Y = 0; Y < h; ++Y) {
        for (int32_t X = 0; X < w; ++X) {
            uint64_t sum[3] = {0, 0, 0};
            for (int32_t y = Y * fy; y < Y * fy + fy; ++y) {
                const uint8_t* row = src + int64_t(y) * image->rowBytes;
                for (int32_t x = X * fx; x < X * fx + fx; ++x) {
                    const uint8_t* p = row + int64_t(x) * bytesPerPixel;
                    for (int32_t c = 0; c < bytesPerPixel; ++c)
                        sum[c] += p[c];
                }
            }
            Pixel48& q = out[uint64_t(Y) * w + X];
            if (bytesPerPixel == 3) {
                q.red = table[sum[0] / area];
                q.green = table[sum[1] / area];
                q.blue = table[sum[2] / area];
            } else {
                q.red = q.green = q.blue = table[sum[0] / area];
            }
        }
    }
    CleanDarkEdges(out.Get(), w, h, *param);
    return out;
}

TWorkBlock<uint8_t> WhiteBlack4Book(const MC_IMAGE_INFO* reduced, const Pixel48* image,
                                    const MC_PARAM* param) {
    const int32_t w = reduced->width;
    const int32_t h = reduced->height;
    const uint64_t n = uint64_t(w) * h;
    TWorkBlock<int32_t> luminance(n);
    TWorkBlock<int32_t> saturation(n);
    TWorkBlock<uint8_t> binary(n);
    if (!luminance || !saturation || !binary)
        return {};
    for (uint64_t i = 0; i < n; ++i) {
        luminance[i] = CalcLuminance(image[i]);
        saturation[i] = calcSaturation(image[i]);
    }
    auto L = [&](int32_t x, int32_t y) { return luminance[uint64_t(y) * w + x]; };
    for (int32_t y = 1; y <= h - 2; ++y) {
        for (int32_t x = 1; x <= w - 2; ++x) {
            const int32_t gx = (L(x + 1, y - 1) - L(x - 1, y - 1)) +
                               2 * (L(x + 1, y) - L(x - 1, y)) +
                               (L(x + 1, y + 1) - L(x - 1, y + 1));
            const int32_t gy = (L(x - 1, y + 1) + 2 * L(x, y + 1) + L(x + 1, y + 1)) -
                               (L(x - 1, y - 1) + 2 * L(x, y - 1) + L(x + 1, y - 1));
            const uint64_t i = uint64_t(y) * w + x;
            // Background must pass all four tests: both Sobel gradients small, low saturation and
            // enough brightness. Gray input has saturation 0, so for any positive WhiteBlack_sth
            // only the other three decide.
            const bool background =
                std::abs(gx) < param->WhiteBlack_eth && std::abs(gy) < param->WhiteBlack_eth &&
                saturation[i] < param->WhiteBlack_sth && luminance[i] > param->WhiteBlack_vth;
            binary[i] = background ? 255 : 0;
        }
    }
    luminance.Reset();
    saturation.Reset();
    auto B = [&](int32_t x, int32_t y) -> uint8_t& { return binary[uint64_t(y) * w + x]; };
    for (int32_t y = 1; y <= h - 2; ++y) {
        for (int32_t x = 1; x <= w - 2; ++x) {
            // A majority vote of the pixel and its four neighbours: two background pixels sum to
            // 510 and give object, three sum to 765 and give background. It works in place, so the
            // left and upper neighbours already hold their voted values and the scan order
            // matters.
            const int32_t sum = B(x - 1, y) + B(x, y - 1) + B(x, y) + B(x + 1, y) + B(x, y + 1);
            B(x, y) = sum > 510 ? 255 : 0;
        }
    }
    // The loops above leave the outermost rows and columns unset; this call gives them values from
    // further inside.
    FillSides(binary.Get(), w, h, param->WhiteBlack_start_edge, param->WhiteBlack_end_edge);
    return binary;
}

int MC_SearchOnImage(MC_IMAGE_INFO* image, void* pixels, MC_SEARCH_RESULT* result) {
    if (!image || !pixels || !result)
        return kMCOutOfMemory;
    // This is the shared record itself, not a copy, so the settings must not be reloaded while a
    // search runs.
    const MC_PARAM& param = MC_GetParam();
    MC_IMAGE_INFO reduced{};
    TWorkBlock<Pixel48> preprocessed = ImagePreprocessing(image, pixels, &reduced, &param);
    if (!preprocessed)
        return kMCOutOfMemory;
    TWorkBlock<uint8_t> binary = WhiteBlack4Book(&reduced, preprocessed.Get(), &param);
    if (!binary)
        return kMCOutOfMemory;
    // Each large block is released as soon as the next step no longer needs it, which keeps the
    // peak memory down.
    preprocessed.Reset();
    int count = 0;
    TWorkBlock<int32_t> labels = Labeling(&reduced, binary.Get(), &count);
    if (!labels)
        return kMCOutOfMemory;
    binary.Reset();
    if (AfterLabelingProcess(&reduced, labels, count, param.NoiseS) != 0)
        return kMCOutOfMemory;
    // The first step to write to the result, so the error returns above leave it untouched.
    Selection(&reduced, labels.Get(), count, result, &param);
    return kMCNoError;
}
