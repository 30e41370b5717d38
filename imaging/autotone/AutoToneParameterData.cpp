#include "imaging/autotone/AutoToneParameterData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace fv::autotone {

namespace {

constexpr uint32_t kSTADModule = 0x10500;
constexpr uint32_t kSecondBaseModule = 0x10700;
constexpr uint16_t kDeviceFlatbed = 0x1080;
// A flatbed scan asked whether it holds one document (the multi-photo mode's check before it
// looks for photos): tuned as the flatbed.
constexpr uint16_t kDeviceFlatbedDocument = 0x1000;
constexpr uint16_t kDeviceFilm1 = 0x3100;
constexpr uint16_t kDeviceFilm2 = 0x3200;
constexpr uint16_t kDeviceCodes[] = {kDeviceFlatbedDocument, kDeviceFlatbed, kDeviceFilm1,
                                     kDeviceFilm2};
// 2024-01-01 00:00 UTC: the time stamp of this data set.
constexpr uint32_t kTimeStamp = 1704067200;

// Little-endian writers into a block of known size.
class Writer {
public:
    explicit Writer(size_t size) : bytes_(size, 0) {}
    void U8(size_t at, uint8_t v) { bytes_[at] = v; }
    void U16(size_t at, uint16_t v) {
        bytes_[at] = uint8_t(v);
        bytes_[at + 1] = uint8_t(v >> 8);
    }
    void U32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes_[at + i] = uint8_t(v >> (8 * i));
    }
    void S32(size_t at, int32_t v) { U32(at, static_cast<uint32_t>(v)); }
    template <size_t N>
    void Words(size_t at, const std::array<uint32_t, N>& words) {
        for (size_t i = 0; i < N; ++i)
            U32(at + 4 * i, words[i]);
    }
    std::vector<uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};

// Fraction units of the shipped blocks: clip amounts and parameters count in ten-thousandths.
constexpr int32_t kUnit = 10000;

// A second base gamma: identity blended with a soft S-curve of the given strength, which adds
// a little midtone contrast while keeping black at 0 and white at full.
std::vector<uint32_t> SCurve(double strength) {
    constexpr double kSteepness = 4.0;
    std::vector<uint32_t> t(65536);
    const double norm = std::tanh(kSteepness / 2);
    for (uint32_t i = 0; i < t.size(); ++i) {
        double x = i / 65535.0;
        double s = 0.5 + 0.5 * std::tanh(kSteepness * (x - 0.5)) / norm;
        double y = (1 - strength) * x + strength * s;
        t[i] = static_cast<uint32_t>(std::lround(std::clamp(y, 0.0, 1.0) * 65535));
    }
    return t;
}

} // namespace

std::vector<uint8_t> STADParameterBlock::Serialize() const {
    Writer w(large ? 1024 : 768);
    w.U32(0, 3);
    for (size_t k = 0; k < ratios.size(); ++k) {
        w.S32(8 + 8 * k, ratios[k].numerator);
        w.S32(12 + 8 * k, ratios[k].denominator);
    }
    for (size_t k = 0; k < secondBaseGammaConfig.size(); ++k)
        w.U8(72 + k, secondBaseGammaConfig[k]);
    w.Words(76, ver10Parameters);
    for (size_t k = 0; k < algorithmSelectors.size(); ++k)
        w.U8(140 + k, algorithmSelectors[k]);
    w.S32(144, ver11Unit.numerator);
    w.S32(148, ver11Unit.denominator);
    w.Words(160, photoVer11);
    w.Words(272, illustrationVer11);
    w.Words(432, thruVer11);
    w.Words(528, cmmVer11);
    if (large) {
        w.U16(688, criteriaVersion);
        w.U16(690, static_cast<uint16_t>(criteriaRows.size()));
        w.U32(704, fractionBase);
        w.S32(708, clipDepthNumerator);
        for (size_t r = 0; r < criteriaRows.size() && r < 6; ++r) {
            const STADCriteriaRow& row = criteriaRows[r];
            w.S32(720 + 32 * r, row.lowestResolution);
            w.S32(724 + 32 * r, row.highestResolution);
            for (size_t k = 0; k < 5; ++k)
                w.S32(728 + 32 * r + 4 * k, row.thresholds[k]);
        }
        for (size_t i = 0; i < information.size() && i < 16; ++i)
            w.U8(944 + i, static_cast<uint8_t>(information[i]));
    }
    return w.Take();
}

std::vector<uint8_t> SerializeSecondBaseGamma(const std::vector<SecondBaseGammaTable>& tables) {
    size_t size = 16 + 16 * tables.size();
    for (const SecondBaseGammaTable& t : tables)
        size += t.entries.size() * t.bytesPerEntry;
    Writer w(size);
    w.U32(12, static_cast<uint32_t>(tables.size()));
    size_t data = 16 + 16 * tables.size();
    for (size_t k = 0; k < tables.size(); ++k) {
        const SecondBaseGammaTable& t = tables[k];
        const size_t d = 16 + 16 * k;
        w.U8(d, static_cast<uint8_t>(t.colour));
        w.U8(d + 1, t.document);
        w.U32(d + 4, t.bytesPerEntry);
        w.U32(d + 8, static_cast<uint32_t>(t.entries.size()));
        w.U32(d + 12, static_cast<uint32_t>(data));
        for (uint32_t v : t.entries) {
            for (uint32_t b = 0; b < t.bytesPerEntry; ++b)
                w.U8(data + b, uint8_t(v >> (8 * b)));
            data += t.bytesPerEntry;
        }
    }
    return w.Take();
}

STADParameterBlock ShippedSTADParameters(uint16_t deviceCode) {
    STADParameterBlock b;
    b.large = true;
    b.fractionBase = kUnit;
    // Log-count clip depth of the document recognition: bins down to 1/100000 of the total
    // take part in the histogram shape. One decade deeper than a first guess of 4: the
    // deeper tail tells the steep, Gaussian-like neighbour differences of a smooth photograph
    // with scan noise from the long tail of ink edges, where depth 4 let them overlap.
    b.clipDepthNumerator = 5 * kUnit;
    b.ratios = {{
        {5 * kUnit, kUnit}, // clip depth (replaced by the criteria table's)
        {0, kUnit},         // thresholds of a small block (replaced by the criteria rows)
        {0, kUnit},
        {0, kUnit},
        {0, kUnit},
        {0, kUnit},
        {1, kUnit}, // photograph clip amounts count in ten-thousandths of the samples
        {1, kUnit}, // text clip amounts likewise
    }};
    // Photographs and illustrations are built through their own second base gamma (documents
    // 1 and 3) from the histograms as counted; through tables through the common one; text
    // never uses one.
    b.secondBaseGammaConfig = {0xA1, 0x80, 0xA3, 0xA0};
    b.ver10Parameters = {
        0,   0,   // not used
        0,        // photograph exposure class: chosen by the analysis
        50,  50,  // photograph gamma effect below and above 1, in hundredths
        50,  50,  // photograph light and shadow clip: 0.5 %
        100,      // text gamma effect
        90,       // text contrast: exponent 1.1, darker strokes
        100, 100, // text light and shadow clip: 1 %
        30,  30,  // illustration gamma effect
        20,  20,  // illustration clip: 0.2 %
    };
    b.algorithmSelectors = {2, 1, 2, 1};
    b.ver11Unit = {1, kUnit};
    // 012..017 clips, 021..024 highlight thresholds and catchlight factor, 031..034 shadow
    // thresholds and solid factor, 007 change limit, 001/002 gamma effect, (unused),
    // 041..043 light shoulder, 051..053 dark shoulder, 063, 066, 064, 065 range fractions.
    b.photoVer11 = {5,     50, 100, 100, 50,   5, 1, 10,   50, kUnit, 1,    10,   50,   kUnit,
                    24576, 50, 50,  0,   1000, 0, 0, 1000, 0,  0,     2500, 2500, 1000, 1000};
    b.illustrationVer11 = {10, 100,  200, 200,   100,   10,   1,   10, 50,   kUnit,
                           1,  10,   50,  kUnit, 24576, 30,   30,  0,  1000, 0,
                           0,  1000, 0,   0,     2000,  2000, 800, 800};
    // 012, 013, 016, 017, 021..024, 031..034, 007, (unused), 041..043, 051..053, 063, 066.
    b.thruVer11 = {1,     10,   10, 1,    1, 5, 10,   kUnit, 1, 5,   10,
                   kUnit, 8192, 0,  1000, 0, 0, 1000, 0,     0, 500, 500};
    b.cmmVer11 = b.thruVer11;
    // The criteria rows were chosen with tools/autotone-corpus over real images: the
    // photographs and the scanned page of the scikit-image data folder, smooth sky-like
    // gradients, and text pages set in DejaVu faces at 9 to 24 pixels, each in scanner-like
    // variants (noise of sigma 1 to 6 levels, a slight blur, reduced contrast, 16 bits, grey,
    // half resolution). Every other source chose the thresholds (no photograph taken for
    // text, then most entries right, then the middle of the equal run of text thresholds);
    // the other half checked them: all of the held-out entries are recognised right, no
    // photograph as text and every text page as text or pure text.
    //
    // Figures of text pages lie near 0 (rendered text -0.6 to 0, the scanned page down to
    // -0.9 blurred); those of photographs lie below -0.6, but textures (grass, gravel, brick)
    // and smooth gradients under heavy noise come close. The photograph and one-channel
    // thresholds sit just below the text one: the corpus holds photographs and text, so the
    // band of illustrations between them is kept narrow. Half-resolution previews lift the
    // figures of text pages less than those of photographs, so their text threshold is higher.
    b.criteriaRows = {
        {50, 199, {-3400, -3600, -5600, -6600, -50000}},
        {200, 9600, {-4600, -4800, -5800, -6800, -50000}},
    };
    // Film frames are pictures: only frames more text-like than any flatbed text threshold
    // count as text.
    if (deviceCode == kDeviceFilm1 || deviceCode == kDeviceFilm2)
        b.criteriaRows = {{50, 9600, {-2000, -2500, -4500, -5500, -45000}}};
    b.information = "QX-88015K AT 1.0";
    return b;
}

std::vector<SecondBaseGammaTable> ShippedSecondBaseGamma(uint16_t) {
    std::vector<uint32_t> identity(65536);
    for (uint32_t i = 0; i < identity.size(); ++i)
        identity[i] = i;
    const std::vector<uint32_t> photo = SCurve(0.25);
    const std::vector<uint32_t> illustration = SCurve(0.40);
    std::vector<SecondBaseGammaTable> tables;
    for (char colour : {'R', 'G', 'B', 'M'}) {
        tables.push_back({colour, 0, 2, identity});
        tables.push_back({colour, 1, 2, photo});
        tables.push_back({colour, 3, 2, illustration});
    }
    return tables;
}

std::vector<ParameterSubBlock> AutoToneParameterSubBlocks() {
    std::array<char, 16> product{};
    std::memcpy(product.data(), kAutoToneProductId, 16);
    std::vector<ParameterSubBlock> blocks;
    for (uint16_t device : kDeviceCodes)
        blocks.push_back(
            {kSTADModule, product, device, kTimeStamp, ShippedSTADParameters(device).Serialize()});
    for (uint16_t device : kDeviceCodes)
        blocks.push_back({kSecondBaseModule, product, device, kTimeStamp,
                          SerializeSecondBaseGamma(ShippedSecondBaseGamma(device))});
    return blocks;
}

} // namespace fv::autotone
