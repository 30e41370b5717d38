/*
 * Compares two images sample by sample and reduces the difference to one number: error,
 * similarity, lost ink, share of samples moved or spread. The loops take size and channel count
 * from the first image and index the second alike, so both need the same layout. The masked
 * measures share one test per pixel, and an empty set has a fixed result in each measure, so
 * nothing divides by zero.
 */
#include "Measures.h"

#include <algorithm>
#include <cmath>

namespace fv::filters::corpus {

namespace {

// Without a mask the region is ignored and the whole image counts. Otherwise any non-zero byte
// means set: a byte of 7 is taken for Inside and refused for Outside.
bool Takes(const std::vector<uint8_t>* mask, Region region, size_t pixel) {
    if (mask == nullptr || region == Region::All)
        return true;
    return ((*mask)[pixel] != 0) == (region == Region::Inside);
}

} // namespace

double MeanSquaredError(const Image& a, const Image& b, const std::vector<uint8_t>* mask,
                        Region region) {
    double sum = 0;
    size_t n = 0;
    const size_t pixels = size_t(a.width) * a.height;
    for (size_t p = 0; p < pixels; ++p) {
        if (!Takes(mask, region, p))
            continue;
        // The mask decides per pixel, but n counts samples, so a taken pixel of a colour image
        // adds three terms.
        for (int c = 0; c < a.colors; ++c) {
            const double d = double(a.samples[p * a.colors + size_t(c)]) -
                             double(b.samples[p * a.colors + size_t(c)]);
            sum += d * d;
            ++n;
        }
    }
    return n ? sum / double(n) : 0.0;
}

double Psnr(const Image& a, const Image& b, const std::vector<uint8_t>* mask, Region region) {
    const double mse = MeanSquaredError(a, b, mask, region);
    // Equal images and an empty region both arrive here with an error of 0, which the logarithm
    // below could not take. An error of 100 gives 10 * log10(650.25), about 28.1 dB.
    if (mse <= 0)
        return 99.0;
    return std::min(99.0, 10 * std::log10(255.0 * 255.0 / mse));
}

double Ssim(const Image& a, const Image& b, const std::vector<uint8_t>* mask, Region region) {
    const uint32_t w = a.width, h = a.height;
    constexpr int r = 5;
    double k[2 * r + 1];
    double ks = 0;
    for (int i = -r; i <= r; ++i)
        ks += k[i + r] = std::exp(-0.5 * i * i / (1.5 * 1.5));
    // The weights must sum to 1, or the variances below, taken as differences of means, would be
    // off.
    for (double& v : k)
        v /= ks;
    const double c1 = (0.01 * 255) * (0.01 * 255), c2 = (0.03 * 255) * (0.03 * 255);
    // Separable Gaussian means of x, y, x^2, y^2 and xy, edges repeated.
    auto filter = [&](const std::vector<double>& p) {
        std::vector<double> t(p.size()), o(p.size());
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                double s = 0;
                for (int i = -r; i <= r; ++i)
                    s += k[i + r] *
                         p[size_t(y) * w + size_t(std::clamp<int64_t>(int64_t(x) + i, 0, w - 1))];
                t[size_t(y) * w + x] = s;
            }
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                double s = 0;
                for (int i = -r; i <= r; ++i)
                    s +=
                        k[i + r] * t[size_t(std::clamp<int64_t>(int64_t(y) + i, 0, h - 1)) * w + x];
                o[size_t(y) * w + x] = s;
            }
        return o;
    };
    double total = 0;
    size_t n = 0;
    for (int c = 0; c < a.colors; ++c) {
        std::vector<double> x(size_t(w) * h), y(x.size()), xx(x.size()), yy(x.size()), xy(x.size());
        for (size_t i = 0; i < x.size(); ++i) {
            x[i] = a.samples[i * a.colors + size_t(c)];
            y[i] = b.samples[i * a.colors + size_t(c)];
            xx[i] = x[i] * x[i];
            yy[i] = y[i] * y[i];
            xy[i] = x[i] * y[i];
        }
        const auto mx = filter(x), my = filter(y), mxx = filter(xx), myy = filter(yy),
                   mxy = filter(xy);
        for (size_t i = 0; i < x.size(); ++i) {
            // The mask picks positions of the finished map. The means there still draw on
            // neighbours up to 5 pixels away, on either side of the mask's edge.
            if (!Takes(mask, region, i))
                continue;
            // Variance is the mean of the squares less the square of the mean. Rounding can leave
            // it slightly below 0 on flat areas; c2 keeps the divisor positive.
            const double vx = mxx[i] - mx[i] * mx[i], vy = myy[i] - my[i] * my[i];
            const double cov = mxy[i] - mx[i] * my[i];
            total += ((2 * mx[i] * my[i] + c1) * (2 * cov + c2)) /
                     ((mx[i] * mx[i] + my[i] * my[i] + c1) * (vx + vy + c2));
            ++n;
        }
    }
    return n ? total / double(n) : 1.0;
}

namespace {
constexpr float kInkLevel = 150, kLostBy = 32;
}

size_t GlyphPixels(const Image& clean) {
    const int channel = clean.colors == 3 ? 1 : 0;
    size_t n = 0;
    for (size_t p = 0; p < size_t(clean.width) * clean.height; ++p)
        n += clean.samples[p * clean.colors + size_t(channel)] <= kInkLevel ? 1 : 0;
    return n;
}

// Ink is judged on the clean page and a move counts in either direction. Clean 20 filtered to 60
// is lost (40 levels), 20 to 52 is not (exactly 32), and clean 160 is not ink.
size_t GlyphPixelsLost(const Image& clean, const Image& filtered) {
    const int channel = clean.colors == 3 ? 1 : 0;
    size_t n = 0;
    for (size_t p = 0; p < size_t(clean.width) * clean.height; ++p) {
        const size_t i = p * clean.colors + size_t(channel);
        n += clean.samples[i] <= kInkLevel && std::fabs(filtered.samples[i] - clean.samples[i]) >
                                                  kLostBy
                 ? 1
                 : 0;
    }
    return n;
}

double InkLost(const Image& clean, const Image& filtered) {
    const size_t ink = GlyphPixels(clean);
    return ink ? double(GlyphPixelsLost(clean, filtered)) / double(ink) : 0.0;
}

double ChangedShare(const Image& a, const Image& b, double levels) {
    size_t n = 0;
    for (size_t i = 0; i < a.samples.size(); ++i)
        n += std::fabs(double(a.samples[i]) - double(b.samples[i])) > levels ? 1 : 0;
    return a.samples.empty() ? 0.0 : double(n) / double(a.samples.size());
}

double DifferenceSpread(const Image& a, const Image& b) {
    double s = 0, s2 = 0;
    for (size_t i = 0; i < a.samples.size(); ++i) {
        const double d = double(a.samples[i]) - double(b.samples[i]);
        s += d;
        s2 += d * d;
    }
    const double n = double(std::max<size_t>(1, a.samples.size()));
    // A constant offset does not count: differences of 3, 3, 3 give 9 - 9 = 0. The clamp keeps
    // rounding from handing the root a negative number.
    return std::sqrt(std::max(0.0, s2 / n - (s / n) * (s / n)));
}

} // namespace fv::filters::corpus
