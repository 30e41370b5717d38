/*
 * Reduces rectangles of a 48-bit preview to luminance or colour figures, and holds the transposing
 * copy and the saturating conversions used with them. Each rectangle statistic clips its rectangle
 * first and then folds the remaining pixels through one shared row-by-row loop. The means and the
 * deviation also divide by the clipped area, so they test for an empty span before doing so; the
 * extremes just return their starting values.
 */
#include "imaging/regions/film/CapsStatistics.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

struct SSpan {
    int64_t x0, y0, x1, y1;
    bool Empty() const { return x0 >= x1 || y0 >= y1; }
    // Valid only when Empty() is false: a negative width or height would turn into a huge unsigned
    // number.
    uint64_t Area() const { return uint64_t(x1 - x0) * uint64_t(y1 - y0); }
};

// A rectangle wholly outside the preview comes back with its start at or beyond its end, which
// Empty() reports and the pixel loop skips.
SSpan Clip(const CAPS2_IMAGE_INFO* info, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    return {std::max<int64_t>(x0, 0), std::max<int64_t>(y0, 0), std::min<int64_t>(x1, info->width),
            std::min<int64_t>(y1, info->height)};
}

// Calls f with every pixel of the clipped rectangle, row by row.
template <class F>
void ForEachPixel(const uint8_t* pixels, const CAPS2_IMAGE_INFO* info, const SSpan& s, F&& f) {
    // Lines are found through bytesPerLine, so padding after the last pixel of a line is stepped
    // over. The copy by memcpy puts no alignment demand on the buffer.
    for (int64_t y = s.y0; y < s.y1; ++y) {
        const uint8_t* row = pixels + y * info->bytesPerLine;
        for (int64_t x = s.x0; x < s.x1; ++x) {
            Pixel48 p;
            std::memcpy(&p, row + x * 6, sizeof p);
            f(p);
        }
    }
}

CapsColour Summary(int64_t r, int64_t g, int64_t b) {
    const Pixel48 p{uint16_t(r), uint16_t(g), uint16_t(b)};
    return {p.red, p.green, p.blue, uint16_t(CalcLuminance(p))};
}

} // namespace

// Unlike the rectangle functions this one does not clip, so the caller must keep x and y inside
// the preview.
Pixel48 CapsPixel(const uint8_t* pixels, const CAPS2_IMAGE_INFO* info, int64_t x, int64_t y) {
    Pixel48 p;
    std::memcpy(&p, pixels + y * info->bytesPerLine + x * 6, sizeof p);
    return p;
}

int32_t CalcMax(const uint8_t* pixels, const CAPS2_IMAGE_INFO* info, int64_t x0, int64_t y0,
                int64_t x1, int64_t y1) {
    int32_t m = 0;
    ForEachPixel(pixels, info, Clip(info, x0, y0, x1, y1),
                 [&](const Pixel48& p) { m = std::max(m, CalcLuminance(p)); });
    return m;
}

int32_t CalcMin(const uint8_t* pixels, const CAPS2_IMAGE_INFO* info, int64_t x0, int64_t y0,
                int64_t x1, int64_t y1) {
    int32_t m = 65535;
    ForEachPixel(pixels, info, Clip(info, x0, y0, x1, y1),
                 [&](const Pixel48& p) { m = std::min(m, CalcLuminance(p)); });
    return m;
}

double CalcMean(const uint8_t* pixels, const CAPS2_IMAGE_INFO* info, int64_t x0, int64_t y0,
                int64_t x1, int64_t y1) {
    const SSpan s = Clip(info, x0, y0, x1, y1);
    if (s.Empty())
        return 0.0;
    // Summed as integers, so the result does not depend on the order of the pixels; the only
    // rounding comes with the final division.
    uint64_t sum = 0;
    ForEachPixel(pixels, info, s, [&](const Pixel48& p) { sum += uint64_t(CalcLuminance(p)); });
    return double(sum) / double(s.Area());
}

double CalcSigma(const uint8_t* pixels, const CAPS2_IMAGE_INFO* info, int64_t x0, int64_t y0,
                 int64_t x1, int64_t y1) {
    const SSpan s = Clip(info, x0, y0, x1, y1);
    if (s.Empty())
        return 0.0;
    double sum = 0.0, squares = 0.0;
    ForEachPixel(pixels, info, s, [&](const Pixel48& p) {
        const double l = CalcLuminance(p);
        sum += l;
        squares += l * l;
    });
    const double n = double(s.Area());
    const double mean = sum / n;
    // The mean of the squares minus the square of the mean can come out slightly below zero
    // through rounding on an even area; without the floor at 0 the root would be NaN.
    return std::sqrt(std::max(0.0, squares / n - mean * mean));
}

CapsColour CalcMaxRGB(const uint8_t* pixels, const CAPS2_IMAGE_INFO* info, int64_t x0, int64_t y0,
                      int64_t x1, int64_t y1) {
    uint16_t r = 0, g = 0, b = 0;
    ForEachPixel(pixels, info, Clip(info, x0, y0, x1, y1), [&](const Pixel48& p) {
        r = std::max(r, p.red);
        g = std::max(g, p.green);
        b = std::max(b, p.blue);
    });
    // The channels are taken separately, so the result may be a colour no pixel has: (100, 0, 0)
    // and (0, 200, 0) give (100, 200, 0), and the luminance is that of this mixture.
    return Summary(r, g, b);
}

CapsColour CalcMinRGB(const uint8_t* pixels, const CAPS2_IMAGE_INFO* info, int64_t x0, int64_t y0,
                      int64_t x1, int64_t y1) {
    uint16_t r = 65535, g = 65535, b = 65535;
    ForEachPixel(pixels, info, Clip(info, x0, y0, x1, y1), [&](const Pixel48& p) {
        r = std::min(r, p.red);
        g = std::min(g, p.green);
        b = std::min(b, p.blue);
    });
    return Summary(r, g, b);
}

CapsColour CalcMeanRGB(const uint8_t* pixels, const CAPS2_IMAGE_INFO* info, int64_t x0, int64_t y0,
                       int64_t x1, int64_t y1) {
    const SSpan s = Clip(info, x0, y0, x1, y1);
    if (s.Empty())
        return Summary(0, 0, 0);
    uint64_t r = 0, g = 0, b = 0;
    ForEachPixel(pixels, info, s, [&](const Pixel48& p) {
        r += p.red;
        g += p.green;
        b += p.blue;
    });
    const uint64_t n = s.Area();
    return Summary(int64_t(r / n), int64_t(g / n), int64_t(b / n));
}

fv::regions::TWorkBlock<uint8_t> RotateImage(const uint8_t* pixels, CAPS2_IMAGE_INFO* info) {
    const uint32_t w = info->width, h = info->height;
    // The new line length must fit the 16-bit bytesPerLine: a height of 10922 gives 65532 and
    // passes, 10923 gives 65538 and is refused.
    if (uint32_t(6) * h > 0xffff)
        return {};
    fv::regions::TWorkBlock<uint8_t> copy(uint64_t(w) * h * 6);
    if (!copy || copy.Count() == 0)
        return {};
    // Pixel (x, y) lands at index x * h + y. In a preview 3 wide and 2 high, pixel (2, 1) goes to
    // index 5, the last one.
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            std::memcpy(copy.Get() + (uint64_t(x) * h + y) * 6,
                        pixels + uint64_t(y) * info->bytesPerLine + uint64_t(x) * 6, 6);
    // Rewritten only after the loop, which still reads the old bytesPerLine. The caller needs the
    // old record for any further use of the original pixels.
    info->width = uint16_t(h);
    info->height = uint16_t(w);
    info->bytesPerLine = uint16_t(6 * h);
    return copy;
}

int64_t CapsTrunc(double v) {
    // Tested first because NaN fails both comparisons below and would reach the cast.
    if (std::isnan(v))
        return 0;
    // The limits lie just inside the 64-bit range, about 9.223e18, because casting a double beyond
    // that range is undefined.
    if (v >= 9.2e18)
        return INT64_MAX;
    if (v <= -9.2e18)
        return INT64_MIN;
    return static_cast<int64_t>(v);
}

int32_t CapsCoord(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}
