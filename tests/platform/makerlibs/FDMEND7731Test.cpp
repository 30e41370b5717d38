#include "makerlibs/FDMEND7731.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// An RGB image, samples 0 to 1 stored at 8 or 16 bits.
struct SRgb {
    uint32_t w, h, bits, rowBytes;
    std::vector<uint8_t> bytes;
    SRgb(uint32_t width, uint32_t height, uint32_t bitsPerSample)
        : w(width), h(height), bits(bitsPerSample), rowBytes(width * 3 * bitsPerSample / 8),
          bytes(size_t(rowBytes) * height) {}
    size_t At(uint32_t x, uint32_t y, uint32_t c) const {
        return size_t(y) * rowBytes + (size_t(x) * 3 + c) * (bits / 8);
    }
    double Get(uint32_t x, uint32_t y, uint32_t c) const {
        if (bits == 8)
            return bytes[At(x, y, c)] / 255.0;
        uint16_t v;
        std::memcpy(&v, &bytes[At(x, y, c)], 2);
        return v / 65535.0;
    }
    void Set(uint32_t x, uint32_t y, uint32_t c, double value) {
        const double v = std::clamp(value, 0.0, 1.0) * (bits == 8 ? 255.0 : 65535.0) + 0.5;
        if (bits == 8) {
            bytes[At(x, y, c)] = uint8_t(v);
            return;
        }
        const uint16_t u = uint16_t(v);
        std::memcpy(&bytes[At(x, y, c)], &u, 2);
    }
    double MeanAbsoluteError(const SRgb& other) const {
        double sum = 0;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                for (uint32_t c = 0; c < 3; ++c)
                    sum += std::fabs(Get(x, y, c) - other.Get(x, y, c));
        return sum / (double(w) * h * 3);
    }
    tagGERCC_IMAGE_INFO Info() const { return {w, h, rowBytes, 0, 3, uint8_t(bits)}; }
    tagGERCC_LINE_INFO Line() const { return {w, rowBytes, 3, uint8_t(bits)}; }
};

using SRecord = std::vector<uint8_t>;

int32_t Analyse(const SRgb& im, uint16_t strength, SRecord& record) {
    record.assign(kGERCCRecordPairSize, 0);
    const tagGERCC_REQUEST request{0, 0, 1};
    const tagGERCC_IMAGE_INFO info = im.Info();
    return GERCCInciry(nullptr, 0, "device", &request, record.data(), strength, &info,
                       im.bytes.data());
}

// Every line of the image through the correction, in place.
int32_t Restore(SRgb& im, const SRecord& record) {
    const tagGERCC_LINE_INFO line = im.Line();
    for (uint32_t y = 0; y < im.h; ++y) {
        uint8_t* row = im.bytes.data() + size_t(y) * im.rowBytes;
        if (const int32_t err = GERCCExecute(record.data(), &line, row, row))
            return err;
    }
    return kGERCCNoErr;
}

// Per channel, the faded value is black + (white - black) x.
constexpr double kFadeBlack[3] = {0.30, 0.18, 0.12};
constexpr double kFadeWhite[3] = {0.92, 0.78, 0.67};

class FadingDepths : public ::testing::TestWithParam<uint32_t> {};

TEST_P(FadingDepths, AFadedTintedCopyComesBackCloseToTheOriginal) {
    const uint32_t bits = GetParam();
    SRgb original(160, 120, bits), faded(160, 120, bits);
    for (uint32_t y = 0; y < original.h; ++y)
        for (uint32_t x = 0; x < original.w; ++x) {
            const double v[3] = {x / 159.0, y / 119.0, ((x + 3 * y) % 64) / 63.0};
            for (uint32_t c = 0; c < 3; ++c) {
                original.Set(x, y, c, v[c]);
                faded.Set(x, y, c, kFadeBlack[c] + (kFadeWhite[c] - kFadeBlack[c]) * v[c]);
            }
        }
    SRecord record;
    ASSERT_EQ(Analyse(faded, kGERCCMaxStrength, record), kGERCCNoErr);

    GERCCRecordValues values;
    GERCCDecodeRecord(record.data(), values);
    for (int c = 0; c < 3; ++c) {
        // The 0.5 % and 99.5 % quantiles of a uniform spread between the fade's ends.
        const double span = kFadeWhite[c] - kFadeBlack[c];
        EXPECT_NEAR(values.blackPoint[c], kFadeBlack[c] + 0.005 * span, 0.006) << c;
        EXPECT_NEAR(values.whitePoint[c], kFadeWhite[c] - 0.005 * span, 0.006) << c;
    }
    EXPECT_GT(values.cast[0], 0.05); // the faded copy leans to red

    SRgb restored = faded;
    ASSERT_EQ(Restore(restored, record), kGERCCNoErr);
    const double before = faded.MeanAbsoluteError(original);
    const double after = restored.MeanAbsoluteError(original);
    // The mean of |black + (white - black - 1) x| over x in [0, 1]: 0.127, 0.101 and 0.137.
    EXPECT_NEAR(before, 0.122, 0.002);
    EXPECT_LT(after, 0.012);
    EXPECT_LT(after, 0.1 * before);
}

INSTANTIATE_TEST_SUITE_P(All, FadingDepths, ::testing::Values(8u, 16u),
                         [](const auto& info) { return "Bits" + std::to_string(info.param); });

TEST(Fading, TheStrengthBlendsTheStretchWithTheIdentity) {
    // Half the pixels at 64, half at 192 in every channel: the black point falls at
    // (64.01 - 0.5) / 255 = 0.2491 and the white point at (192.99 - 0.5) / 255 = 0.7549, the
    // stretched means are all 0.5 and the midtone gammas 1. So the full correction takes
    // 64 to 0.004, 128 to 0.500 and 192 to 0.996, and a strength blends that with x / 255.
    SRgb im(64, 32, 8);
    for (uint32_t y = 0; y < im.h; ++y)
        for (uint32_t x = 0; x < im.w; ++x)
            for (uint32_t c = 0; c < 3; ++c)
                im.bytes[im.At(x, y, c)] = x < im.w / 2 ? 64 : 192;
    const double full[3] = {0.0038, 0.5000, 0.9962};
    const uint32_t inputs[3] = {64, 128, 192};
    for (uint16_t strength = 0; strength <= kGERCCMaxStrength; ++strength) {
        SCOPED_TRACE(strength);
        SRecord record;
        ASSERT_EQ(Analyse(im, strength, record), kGERCCNoErr);
        GERCCRecordValues values;
        GERCCDecodeRecord(record.data(), values);
        const double t = kGERCCStrengthBlend[strength];
        for (int i = 0; i < 3; ++i) {
            const double expected = (t * full[i] + (1 - t) * inputs[i] / 255.0) * 65535;
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(values.table[inputs[i]][c], expected, 120) << inputs[i];
        }
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(values.gamma[c], 1.0, 1e-6);
    }
}

TEST(Fading, HalfTheMidtoneCastIsTakenOut) {
    // Red and blue spread evenly over [0, 1], green as x squared: after the stretch (ends at
    // the 0.5 % and 99.5 % quantiles) the means are 0.5, 0.3367 and 0.5, their mean 0.4456.
    // Each channel aims halfway: green at 0.3911, gamma ln 0.3911 / ln 0.3367 = 0.862; red
    // and blue at 0.4728, gamma ln 0.4728 / ln 0.5 = 1.081.
    SRgb im(400, 4, 16);
    for (uint32_t y = 0; y < im.h; ++y)
        for (uint32_t x = 0; x < im.w; ++x) {
            const double v = (x + 0.5) / im.w;
            im.Set(x, y, 0, v);
            im.Set(x, y, 1, v * v);
            im.Set(x, y, 2, v);
        }
    SRecord record;
    ASSERT_EQ(Analyse(im, kGERCCMaxStrength, record), kGERCCNoErr);
    GERCCRecordValues values;
    GERCCDecodeRecord(record.data(), values);
    EXPECT_NEAR(values.gamma[0], 1.081, 0.02);
    EXPECT_NEAR(values.gamma[1], 0.862, 0.02);
    EXPECT_NEAR(values.gamma[2], 1.081, 0.02);
}

TEST(Fading, RecordsLieAtTheirFixedOffsets) {
    GERCCRecordValues v;
    v.strengthBlend = 0.25;
    v.gamma[0] = 1.5;
    v.gamma[2] = 0.75;
    v.contrastLoss = 0.125;
    v.signature = 0x11223344;
    v.kind = 0x55;
    v.tableMax = 0x66;
    v.table[0][0] = 0x101;
    v.table[0][1] = 0x102;
    v.table[255][2] = 0x103;
    v.pixelCount = 0x201;
    v.width = 0x202;
    v.height = 0x203;
    v.blackPoint[0] = 2.5;
    v.whitePoint[2] = 3.5;
    v.quantiles[0][0] = 0x301;
    v.quantiles[2][2] = 0x302;
    v.meanBefore = 4.5;
    v.meanAfter = 5.5;
    v.request[0] = 0x401;
    v.request[6] = 0x402;
    v.channelMean[0] = 6.5;
    v.channelMean[2] = 7.5;
    v.reserved[0] = 0x501;
    v.reserved[10] = 0x502;
    v.cast[0] = 8.5;
    v.cast[2] = 9.5;
    std::vector<uint8_t> bytes(kGERCCRecordSize + 8, 0xEE);
    GERCCEncodeRecord(v, bytes.data());

    auto u32 = [&](size_t at) {
        uint32_t x;
        std::memcpy(&x, &bytes[at], 4);
        return x;
    };
    auto f64 = [&](size_t at) {
        double x;
        std::memcpy(&x, &bytes[at], 8);
        return x;
    };
    const struct {
        size_t at;
        uint32_t value;
    } words[] = {{40, 0x11223344}, {44, 0x55},    {48, 0x66},    {52, 0x101},   {56, 0x102},
                 {3120, 0x103},    {3124, 0x201}, {3128, 0x202}, {3132, 0x203}, {3184, 0x301},
                 {3216, 0x302},    {3236, 0x401}, {3260, 0x402}, {3288, 0x501}, {3328, 0x502}};
    for (const auto& w : words)
        EXPECT_EQ(u32(w.at), w.value) << w.at;
    const struct {
        size_t at;
        double value;
    } doubles[] = {{0, 0.25},   {8, 1.5},    {24, 0.75},  {32, 0.125}, {3136, 2.5}, {3176, 3.5},
                   {3220, 4.5}, {3228, 5.5}, {3264, 6.5}, {3280, 7.5}, {3332, 8.5}, {3348, 9.5}};
    for (const auto& d : doubles)
        EXPECT_EQ(f64(d.at), d.value) << d.at;
    for (size_t i = kGERCCRecordSize; i < bytes.size(); ++i)
        EXPECT_EQ(bytes[i], 0xEE);

    GERCCRecordValues back;
    GERCCDecodeRecord(bytes.data(), back);
    EXPECT_EQ(back.table[255][2], 0x103u);
    EXPECT_EQ(back.cast[2], 9.5);
    EXPECT_EQ(back.reserved[10], 0x502u);
}

TEST(Fading, TheSecondRecordHoldsTheHistograms) {
    SRgb im(10, 4, 16);
    for (uint32_t y = 0; y < im.h; ++y)
        for (uint32_t x = 0; x < im.w; ++x) {
            im.Set(x, y, 0, 0.5);
            im.Set(x, y, 1, x < 5 ? 0.0 : 1.0);
            im.Set(x, y, 2, 0.25);
        }
    SRecord record;
    ASSERT_EQ(Analyse(im, 1, record), kGERCCNoErr);
    GERCCRecordValues first, second;
    GERCCDecodeRecord(record.data(), first);
    GERCCDecodeRecord(record.data() + kGERCCRecordSize, second);
    EXPECT_EQ(first.kind, kGERCCKindCorrection);
    EXPECT_EQ(second.kind, kGERCCKindHistogram);
    EXPECT_EQ(second.signature, kGERCCSignature);
    EXPECT_EQ(first.pixelCount, 40u);
    EXPECT_EQ(second.pixelCount, 40u);
    // 16-bit samples by their high byte: 0.5 is 32768 (bin 128), 0.25 is 16384 (bin 64).
    EXPECT_EQ(second.table[128][0], 40u);
    EXPECT_EQ(second.table[0][1], 20u);
    EXPECT_EQ(second.table[255][1], 20u);
    EXPECT_EQ(second.table[64][2], 40u);
    EXPECT_EQ(first.request[2], 1u); // document type
    EXPECT_EQ(first.request[3], 1u); // strength
    EXPECT_EQ(first.request[4], 16u);
}

// A record whose tables double red, keep green and halve blue.
SRecord HandMadeRecord() {
    GERCCRecordValues correction;
    correction.strengthBlend = 1;
    correction.gamma[0] = correction.gamma[1] = correction.gamma[2] = 1;
    correction.signature = kGERCCSignature;
    correction.kind = kGERCCKindCorrection;
    correction.tableMax = 65535;
    for (uint32_t i = 0; i < 256; ++i) {
        correction.table[i][0] = std::min(65535u, 2 * i * 257);
        correction.table[i][1] = i * 257;
        correction.table[i][2] = i * 257 / 2;
    }
    GERCCRecordValues histogram;
    histogram.signature = kGERCCSignature;
    histogram.kind = kGERCCKindHistogram;
    SRecord record(kGERCCRecordPairSize);
    GERCCEncodeRecord(correction, record.data());
    GERCCEncodeRecord(histogram, record.data() + kGERCCRecordSize);
    return record;
}

TEST(Fading, LinesGoThroughTheTable) {
    const SRecord record = HandMadeRecord();
    {
        SCOPED_TRACE("16 bits, interpolated between rows i and i + 1 at v = 257 i + r");
        // 1000 = 257 x 3 + 229: red 1542 + (2056 - 1542) x 229 / 257 = 2000, blue
        // 385 + (514 - 385) x 229 / 257 = 500; the last row takes 65535 to itself.
        const uint16_t in[7] = {1000, 1000, 1000, 65535, 65535, 65535, 0xBEEF};
        uint16_t out[7] = {};
        const tagGERCC_LINE_INFO line{2, 14, 3, 16};
        ASSERT_EQ(GERCCExecute(record.data(), &line, in, out), kGERCCNoErr);
        const uint16_t expected[7] = {2000, 1000, 500, 65535, 65535, 32767, 0xBEEF};
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(out[i], expected[i]) << i;
    }
    {
        SCOPED_TRACE("8 bits, through row v, rounded back to 8 bits");
        uint8_t row[5] = {100, 100, 100, 0x5A, 0xA5};
        const tagGERCC_LINE_INFO line{1, 5, 3, 8};
        ASSERT_EQ(GERCCExecute(record.data(), &line, row, row), kGERCCNoErr);
        const uint8_t expected[5] = {200, 100, 50, 0x5A, 0xA5};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(row[i], expected[i]) << i;
    }
}

TEST(Fading, DamagedRecordsAreRefusedAndNothingIsWritten) {
    auto putU32 = [](SRecord& r, size_t at, uint32_t v) { std::memcpy(&r[at], &v, 4); };
    auto putF64 = [](SRecord& r, size_t at, double v) { std::memcpy(&r[at], &v, 8); };
    const struct {
        const char* name;
        void (*damage)(SRecord&, decltype(putU32), decltype(putF64));
    } cases[] = {
        {"signature", [](SRecord& r, auto u, auto) { u(r, 40, 0x47524344); }},
        {"kind", [](SRecord& r, auto u, auto) { u(r, 44, kGERCCKindHistogram); }},
        {"table scale", [](SRecord& r, auto u, auto) { u(r, 48, 255); }},
        {"table falls",
         [](SRecord& r, auto u, auto) { u(r, 52 + (11 * 3 + 1) * 4, 10 * 257 - 1); }},
        {"table past 16 bits", [](SRecord& r, auto u, auto) { u(r, 52 + 255 * 12 + 4, 65536); }},
        {"blend above 1", [](SRecord& r, auto, auto f) { f(r, 0, 1.5); }},
        {"blend not a number",
         [](SRecord& r, auto, auto f) { f(r, 0, std::numeric_limits<double>::quiet_NaN()); }},
        {"gamma 3", [](SRecord& r, auto, auto f) { f(r, 16, 3.0); }},
        {"reserved word", [](SRecord& r, auto u, auto) { u(r, 3288 + 12, 1); }},
        {"second signature", [](SRecord& r, auto u, auto) { u(r, kGERCCRecordSize + 40, 0); }},
        {"second kind",
         [](SRecord& r, auto u, auto) { u(r, kGERCCRecordSize + 44, kGERCCKindCorrection); }},
    };
    const SRecord good = HandMadeRecord();
    const uint8_t in[6] = {1, 2, 3, 4, 5, 6};
    const tagGERCC_LINE_INFO line{2, 6, 3, 8};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SRecord record = good;
        c.damage(record, putU32, putF64);
        uint8_t out[6] = {};
        EXPECT_EQ(GERCCExecute(record.data(), &line, in, out), kGERCCBadRecord);
        for (uint8_t b : out)
            EXPECT_EQ(b, 0);
    }
    uint8_t out[6] = {};
    EXPECT_EQ(GERCCExecute(good.data(), &line, in, out), kGERCCNoErr);
}

TEST(Fading, BadArgumentsAreRefused) {
    const SRecord record = HandMadeRecord();
    const uint8_t in[12] = {};
    uint8_t out[12] = {};
    const tagGERCC_LINE_INFO lines[] = {
        {2, 6, 1, 8},  // one channel
        {2, 6, 3, 12}, // 12 bits
        {2, 5, 3, 8},  // row shorter than its pixels
        {2, 11, 3, 16},
    };
    for (const auto& line : lines)
        EXPECT_EQ(GERCCExecute(record.data(), &line, in, out), kGERCCBadArgument);
    const tagGERCC_LINE_INFO line{2, 6, 3, 8};
    EXPECT_EQ(GERCCExecute(nullptr, &line, in, out), kGERCCBadArgument);
    EXPECT_EQ(GERCCExecute(record.data(), nullptr, in, out), kGERCCBadArgument);
    EXPECT_EQ(GERCCExecute(record.data(), &line, nullptr, out), kGERCCBadArgument);
    EXPECT_EQ(GERCCExecute(record.data(), &line, in, nullptr), kGERCCBadArgument);

    const SRgb im(4, 4, 8);
    const tagGERCC_REQUEST request{};
    struct {
        const char* name;
        tagGERCC_IMAGE_INFO info;
        uint16_t strength;
    } images[] = {
        {"one colour", {4, 4, 12, 0, 1, 8}, 0}, {"12 bits", {4, 4, 12, 0, 3, 12}, 0},
        {"no width", {0, 4, 12, 0, 3, 8}, 0},   {"no rows", {4, 0, 12, 0, 3, 8}, 0},
        {"short rows", {4, 4, 11, 0, 3, 8}, 0}, {"reserved word", {4, 4, 12, 1, 3, 8}, 0},
        {"strength 3", {4, 4, 12, 0, 3, 8}, 3},
    };
    for (const auto& c : images) {
        SCOPED_TRACE(c.name);
        SRecord untouched(kGERCCRecordPairSize, 0xEE);
        EXPECT_EQ(GERCCInciry(nullptr, 0, "d", &request, untouched.data(), c.strength, &c.info,
                              im.bytes.data()),
                  kGERCCBadArgument);
        EXPECT_EQ(untouched, SRecord(kGERCCRecordPairSize, 0xEE));
    }
    SRecord r(kGERCCRecordPairSize);
    const tagGERCC_IMAGE_INFO info = im.Info();
    EXPECT_EQ(GERCCInciry(nullptr, 0, "d", nullptr, r.data(), 0, &info, im.bytes.data()),
              kGERCCBadArgument);
    EXPECT_EQ(GERCCInciry(nullptr, 0, "d", &request, nullptr, 0, &info, im.bytes.data()),
              kGERCCBadArgument);
    EXPECT_EQ(GERCCInciry(nullptr, 0, "d", &request, r.data(), 0, nullptr, im.bytes.data()),
              kGERCCBadArgument);
    EXPECT_EQ(GERCCInciry(nullptr, 0, "d", &request, r.data(), 0, &info, nullptr),
              kGERCCBadArgument);
}

} // namespace
