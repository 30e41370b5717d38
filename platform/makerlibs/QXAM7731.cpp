#include "makerlibs/QXAM7731.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr double kFull = 65535.0;
constexpr uint32_t kBinShift = 4; // 65536 / kQXAMBins = 16 values a bin
// Share of the border ring's pixels, brightest first, whose mean is the measured film base.
constexpr double kBaseShare = 0.1;

using Histogram = std::array<std::vector<uint64_t>, 3>;

struct SArea {
    const uint8_t* pixels;
    const QXAM_IMAGE_INFO& info;
    uint16_t Sample(uint32_t x, uint32_t y, uint32_t c) const {
        const uint8_t* row = pixels + size_t(info.top + y) * info.rowBytes;
        if (info.bits == 8)
            return uint16_t(row[(size_t(info.left + x) * 3 + c)] * 257u);
        uint16_t v;
        std::memcpy(&v, row + (size_t(info.left + x) * 3 + c) * 2, 2);
        return v;
    }
};

bool Valid(const QXAM_IMAGE_INFO* image, const QXAM_SCAN_INFO* scan) {
    if (!image || !scan || image->channels != 3 || (image->bits != 8 && image->bits != 16))
        return false;
    if (image->width == 0 || image->height == 0)
        return false;
    const uint64_t right = uint64_t(image->left) + image->width;
    const uint64_t pixelBytes = image->bits / 8u * 3u;
    return right * pixelBytes <= image->rowBytes && scan->bits != 0;
}

// The value below which the share q of the histogram's samples lie, interpolated in its bin.
double Quantile(const std::vector<uint64_t>& bins, uint64_t total, double q) {
    const double target = q * double(total);
    double below = 0;
    for (size_t i = 0; i < bins.size(); ++i) {
        const double next = below + double(bins[i]);
        if (next >= target && bins[i] != 0) {
            const double within = (target - below) / double(bins[i]);
            return (double(i) + std::clamp(within, 0.0, 1.0)) * double(1u << kBinShift);
        }
        below = next;
    }
    return kFull;
}

// The mean of the brightest share of the border ring, per channel.
std::array<double, 3> MeasureBase(const SArea& area) {
    const QXAM_IMAGE_INFO& info = area.info;
    const uint32_t ring =
        std::max<uint32_t>(2, std::min(info.width, info.height) / kQXAMBorderDivisor);
    std::array<std::vector<uint16_t>, 3> values;
    for (uint32_t y = 0; y < info.height; ++y) {
        const bool edgeRow = y < ring || y + ring >= info.height;
        for (uint32_t x = 0; x < info.width; ++x) {
            if (!edgeRow && x >= ring && x + ring < info.width) {
                x = info.width - ring - 1; // jump to the right edge
                continue;
            }
            for (uint32_t c = 0; c < 3; ++c)
                values[c].push_back(area.Sample(x, y, c));
        }
    }
    std::array<double, 3> base{};
    for (uint32_t c = 0; c < 3; ++c) {
        auto& v = values[c];
        const size_t n = std::max<size_t>(1, size_t(double(v.size()) * kBaseShare));
        std::nth_element(v.begin(), v.begin() + ptrdiff_t(n - 1), v.end(), std::greater<>());
        double sum = 0;
        for (size_t i = 0; i < n; ++i)
            sum += v[i];
        base[c] = sum / double(n);
    }
    return base;
}

Histogram Sample(const SArea& area, bool everyPixel, uint64_t& total) {
    const QXAM_IMAGE_INFO& info = area.info;
    uint32_t step = 1;
    if (!everyPixel) {
        while (uint64_t(info.width / step + 1) * (info.height / step + 1) > kQXAMSampleBudget)
            ++step;
    }
    Histogram h;
    for (auto& bins : h)
        bins.assign(kQXAMBins, 0);
    total = 0;
    for (uint32_t y = step / 2; y < info.height; y += step)
        for (uint32_t x = step / 2; x < info.width; x += step) {
            for (uint32_t c = 0; c < 3; ++c)
                ++h[c][area.Sample(x, y, c) >> kBinShift];
            ++total;
        }
    return h;
}

uint16_t ToEntry(double light) {
    return uint16_t(std::lround(std::clamp(light, 0.0, 1.0) * kFull));
}

struct SChannelCurve {
    bool negative;
    double base;  // negative: the film base, 16-bit
    double black; // negative: density; positive: 0 to 1
    double white;
    double Light(uint32_t input) const {
        if (!negative)
            return (double(input) / kFull - black) / (white - black);
        const double d = std::log10(base / std::max(double(input), 0.5));
        const double g = kQXAMNegativeGamma;
        return (std::pow(10.0, (d - black) / g) - 1.0) / (std::pow(10.0, (white - black) / g) - 1.0);
    }
};

// B at the ratio's gain, A at 1: the light of each input is computed once for both.
void FillCurves(const std::array<SChannelCurve, 3>& channels, double gain, uint16_t* a,
                uint16_t* b) {
    for (uint32_t c = 0; c < 3; ++c)
        for (uint32_t i = 0; i < kQXAMEntries; ++i) {
            const double light = channels[c].Light(i);
            a[size_t(i) * 3 + c] = ToEntry(light);
            b[size_t(i) * 3 + c] = ToEntry(light * gain);
        }
}

} // namespace

extern "C" int32_t DoAgFunc(const void* pixels, const QXAM_IMAGE_INFO* image, void* agData,
                            void* curvesA, void* curvesB, const QXAM_SCAN_INFO* scan,
                            uint32_t reserved, const uint8_t* hqMode, uint8_t ratio,
                            uint16_t baseRed, uint16_t baseGreen, uint16_t baseBlue) {
    if (!pixels || !agData || !curvesA || !curvesB || reserved != 0 || !Valid(image, scan) ||
        ratio < kQXAMMinRatio || ratio > kQXAMMaxRatio)
        return kQXAMBadArgument;
    const SArea area{static_cast<const uint8_t*>(pixels), *image};
    const bool negative = image->negative != 0;

    uint64_t total = 0;
    const Histogram h = Sample(area, hqMode && *hqMode, total);
    std::array<double, 3> high{};
    for (uint32_t c = 0; c < 3; ++c) {
        high[c] = Quantile(h[c], total, kQXAMWhiteQuantile);
        if (h[c][0] == total)
            return kQXAMNoSignal;
    }

    std::array<SChannelCurve, 3> channels{};
    std::array<double, 3> base{};
    if (negative) {
        if (baseRed || baseGreen || baseBlue) {
            base = {double(baseRed), double(baseGreen), double(baseBlue)};
        } else {
            base = MeasureBase(area);
            // Nothing on a negative is thinner than its base: an area cut inside a frame has
            // no unexposed film on its border, and what the border shows is then no base.
            // Its thinnest samples are the nearest to the base that the area holds.
            // (The quantile is known to within one bin.)
            for (uint32_t c = 0; c < 3; ++c)
                if (high[c] > base[c] + double(1u << kBinShift))
                    base[c] = high[c];
        }
        for (uint32_t c = 0; c < 3; ++c) {
            base[c] = std::max(base[c], 1.0);
            // Unexposed film is the scene's black in every channel, and the film's exposure
            // scale, one density range for all three dye layers, its white: points per channel
            // in input values (the base differs per channel), the same scene light for the same
            // density above the base in every channel, so that a grey subject stays grey and a
            // frame's colours come from the film, never from what else the area holds (a
            // neighbour's dust, a dense subject, how finely it was sampled).
            channels[c] = {true, base[c], 0.0, kQXAMNegativeRange};
        }
    } else {
        // A positive's transmittance is the scene's light already: the light through the
        // adapter without film is white, opaque film black, in every channel alike.
        for (uint32_t c = 0; c < 3; ++c)
            channels[c] = {false, 0, 0.0, 1.0};
    }

    FillCurves(channels, double(ratio) / 100.0, static_cast<uint16_t*>(curvesA),
               static_cast<uint16_t*>(curvesB));

    std::array<uint16_t, kQXAMAgWords> words;
    std::memcpy(words.data(), agData, sizeof words);
    for (uint32_t c = 0; c < 3; ++c) {
        // The input values at the two points.
        const double blackInput = negative ? channels[c].base / std::pow(10.0, channels[c].black)
                                           : channels[c].black * kFull;
        const double whiteInput = negative ? channels[c].base / std::pow(10.0, channels[c].white)
                                           : channels[c].white * kFull;
        words[kQXAMAgBlack + c] = uint16_t(std::lround(std::clamp(blackInput, 0.0, kFull)));
        words[kQXAMAgWhite + c] = uint16_t(std::lround(std::clamp(whiteInput, 0.0, kFull)));
        words[kQXAMAgBase + c] = negative ? uint16_t(std::lround(std::min(base[c], kFull))) : 0;
    }
    std::memcpy(agData, words.data(), sizeof words);
    return kQXAMNoErr;
}
