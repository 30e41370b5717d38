/*
 * Checks the final image chain by running small synthetic pictures through it and comparing the
 * delivered rows with values computed in the tests, with a filter applied directly, or with the
 * same scan cut into other band heights. Most tests describe a job as a Scan and hand it to
 * RunScan, which feeds the picture to the chain through a PictureHost, calls Prepare, then
 * ProcessScan, and gathers the delivered bands in a Result. Pictures come from formulas of
 * position and channel, so every run sees identical input and rows can be compared byte for byte.
 * The settings hold plain pointers to masks and tone curves, so the tests keep those objects alive
 * until the scan has ended. Several tests also look into the temporary folder, which has to be
 * empty after success and after failure.
 */
#include "ScanEnvironment.h"

#include "imaging/filters/ParamFile.h"
#include "pipeline/processing/CFinalChain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>


namespace {

using fv::test::FilterParamFile;
using fv::test::ScanEnvironment;

// The device: the rows of one picture, handed out in order.
class PictureHost : public CFinalChainHost {
public:
    // The host keeps its own picture, so the caller's copy stays available as the reference after
    // the scan.
    PictureHost(std::vector<uint8_t> picture, uint32_t rowBytes)
        : mPicture(std::move(picture)), mRowBytes(rowBytes) {}

    // A request is served whole or refused whole: on -39 nothing is copied and the position stays
    // where it was. The chain therefore has to ask for the exact device row size and must shorten
    // its last request to the lines that remain.
    short GetImageData(unsigned long lines, unsigned char* buffer,
                       unsigned long rowBytes) override {
        if (rowBytes != mRowBytes || (mNext + lines) * rowBytes > mPicture.size())
            return -39;
        std::memcpy(buffer, mPicture.data() + mNext * rowBytes, lines * rowBytes);
        mNext += lines;
        return 0;
    }
    short GetScanError() override { return mScanError; }
    void SetScanError(short code) override { mScanError = code; }

    // Public so that a test can compare the code left with the host against the one ProcessScan
    // returned.
    short mScanError = 0;

private:
    std::vector<uint8_t> mPicture;
    uint32_t mRowBytes;
    // Counts lines, not bytes, and only moves forward; a second scan of the same picture needs a
    // new host.
    size_t mNext = 0;
};

// Gives both axes the same resolution. The width must be set before SetImageInfo, because the row
// size is worked out from it: 10 pixels of 48-bit colour make 60 bytes.
SImageInfo Info(uint32_t colourClass, uint32_t bits, uint32_t resolution, uint32_t width,
                uint32_t height) {
    SImageInfo info{};
    info.xResolution = info.yResolution = resolution;
    info.width = width;
    info.height = height;
    CFinalChain::SetImageInfo(colourClass, bits, info);
    return info;
}

// One job: scanInfo is the geometry the device delivers, outputInfo the size and depth after
// scaling, finalInfo the format handed to the caller. Copying a Scan copies the picture, but only
// the pointers to masks and tone curves inside the settings.
struct Scan {
    SFinalChainSettings settings;
    SImageInfo scanInfo, outputInfo, finalInfo;
    std::vector<uint8_t> picture;
};

struct Result {
    short err = 0;
    std::vector<uint8_t> rows;
    uint32_t lines = 0;
};

// Takes the job by value because it fills in the folder and device name; the caller's Scan can be
// run again with another band height. If Prepare fails, its code comes back with no rows and
// ProcessScan is not called.
Result RunScan(const ScanEnvironment& env, Scan scan, uint32_t bandLines) {
    scan.settings.tempFolder = env.TempFolder();
    scan.settings.deviceName = fv::filters::kFilterProductId;
    PictureHost host(scan.picture, scan.scanInfo.rowBytes);
    CFinalChain chain(host, scan.settings);
    Result result;
    result.err = chain.Prepare(scan.scanInfo, scan.outputInfo, scan.finalInfo);
    if (result.err != 0)
        return result;
    result.err = chain.ProcessScan(
        [&](const FImage& image) -> short {
            // Rows in the image may be longer than their pixels, so the source advances by
            // GetRowBytes while only the final row size is copied. The collected rows are thus
            // packed and can be indexed by width alone.
            const uint32_t packed = scan.finalInfo.rowBytes;
            EXPECT_EQ(scan.finalInfo.bits, image.GetImageype());
            for (uint32_t y = 0; y < image.GetHeight(); ++y) {
                const uint8_t* row = image.GetImage() + size_t(y) * image.GetRowBytes();
                result.rows.insert(result.rows.end(), row, row + packed);
            }
            result.lines += image.GetHeight();
            return 0;
        },
        bandLines);
    // The host has to hold the same code as the return value; after a good scan both are 0.
    EXPECT_EQ(result.err, host.mScanError);
    return result;
}

// The index counts 16-bit samples, not bytes. Copying through memcpy avoids reading a byte buffer
// through a uint16_t pointer, which alignment and aliasing rules do not allow in general.
uint16_t Get16(const std::vector<uint8_t>& v, size_t sample) {
    uint16_t s;
    std::memcpy(&s, v.data() + sample * 2, 2);
    return s;
}

// Builds packed rows of 6 bytes per pixel, matching the row size PictureHost insists on. The
// sampler is a plain function pointer, so only lambdas without captures can be passed.
std::vector<uint8_t> Picture48(uint32_t width, uint32_t height,
                               uint16_t (*sample)(uint32_t x, uint32_t y, uint32_t k)) {
    std::vector<uint8_t> p(size_t(width) * height * 6);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (uint32_t k = 0; k < 3; ++k) {
                const uint16_t s = sample(x, y, k);
                std::memcpy(p.data() + ((size_t(y) * width + x) * 3 + k) * 2, &s, 2);
            }
    return p;
}

// Swaps red and blue: the second-order terms are zero.
SMasking SwapRedBlue() {
    SMasking m{};
    m.count = 9;
    // The matrix equals its own transpose, so it means the same read by rows or by columns;
    // applying it twice restores the original channels.
    m.m[0][2] = kMaskingOne;
    m.m[1][1] = kMaskingOne;
    m.m[2][0] = kMaskingOne;
    return m;
}

// The three curves differ strongly, so a curve applied to the wrong channel shows. For 32768 they
// give 16384, 32767 and 16384; for 65535 they give 65535, 0 and 32767. With 65536 entries every
// 16-bit sample is a valid index.
struct Tables {
    std::vector<uint16_t> r, g, b;
    Tables() : r(65536), g(65536), b(65536) {
        for (uint32_t v = 0; v < 65536; ++v) {
            r[v] = uint16_t(uint64_t(v) * v / 65535); // squares: bends mid-tones down
            g[v] = uint16_t(65535 - v);
            b[v] = uint16_t(v / 2);
        }
    }
};

TEST(CFinalChain, ScalesThenMasksThenAppliesTheToneCurve) {
    ScanEnvironment env(FilterParamFile(true));
    // 8 x 4 pixels at 200 dpi to 4 x 2 at 100 dpi: each output pixel is the mean of a 2 x 2
    // block. Samples are chosen so that every block's sum divides by 4.
    Scan scan;
    // For channel 0 the top-left block holds 4000, 13000, 16004 and 25004, whose sum 58008 gives
    // exactly 14502. The largest sample is 39012, so nothing wraps.
    scan.picture = Picture48(8, 4, [](uint32_t x, uint32_t y, uint32_t k) -> uint16_t {
        return uint16_t(4000 * (k + 1) + 8000 * (x % 2) + 1000 * x + 12000 * (y % 2) + 4 * y);
    });
    scan.scanInfo = Info(kClassColor, 48, 200, 8, 4);
    scan.outputInfo = Info(kClassColor, 48, 100, 4, 2);
    scan.finalInfo = scan.outputInfo;
    scan.settings.row.softMasking = 1;
    scan.settings.row.softGamma = 1;
    // The settings store only the addresses of these locals, so they have to live until RunScan
    // returns.
    const SMasking swap = SwapRedBlue();
    const Tables tables;
    scan.settings.softMasking = &swap;
    scan.settings.userGamma[0] = tables.r.data();
    scan.settings.userGamma[1] = tables.g.data();
    scan.settings.userGamma[2] = tables.b.data();

    const Result result = RunScan(env, scan, 3);
    ASSERT_EQ(0, result.err);
    ASSERT_EQ(2u, result.lines);
    const uint16_t* curve[3] = {tables.r.data(), tables.g.data(), tables.b.data()};
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            for (uint32_t k = 0; k < 3; ++k) {
                // Output channel k carries source channel 2 - k after the masking.
                uint32_t sum = 0;
                // The sample index is (row * 8 + column) * 3 + channel, with 2 - k picking the
                // source channel that the swap moves to k.
                for (uint32_t dy = 0; dy < 2; ++dy)
                    for (uint32_t dx = 0; dx < 2; ++dx)
                        sum += Get16(scan.picture,
                                     ((size_t(2 * y + dy) * 8 + 2 * x + dx) * 3 + (2 - k)));
                // The order of steps matters since the red curve is not linear. Output red at the
                // top left comes from source blue samples 12000, 21000, 24004 and 33004: their
                // mean 22502 maps to 7726, while squaring first and averaging afterwards would
                // give about 8585.
                const uint16_t expected = curve[k][sum / 4];
                EXPECT_EQ(expected, Get16(result.rows, (size_t(y) * 4 + x) * 3 + k))
                    << "pixel " << x << "," << y << " channel " << k;
            }
}

// A checkerboard of 13 x 11 pixel tiles at 15000 and 40000 gives hard edges, with ramps and a fine
// texture of up to 4800 on top. Sums above 65535 wrap: at (155, 119), channel 0, the total 74824
// becomes 9288. That is harmless to the comparisons, as the same position gives the same value
// each time.
uint16_t Photo(uint32_t x, uint32_t y, uint32_t k) {
    const uint32_t edge = (x / 13 + y / 11) % 2 ? 40000 : 15000;
    return uint16_t(edge + x * 97 + y * 131 + k * 2000 + ((x * 7 + y * 3 + k) % 17) * 300);
}

// 160 x 120 pixels of 48-bit colour at 400 dpi to 80 x 60 at 200, delivered in 24 bits.
Scan HalfSizeScan(uint16_t (*sample)(uint32_t x, uint32_t y, uint32_t k)) {
    Scan scan;
    scan.picture = Picture48(160, 120, sample);
    scan.scanInfo = Info(kClassColor, 48, 400, 160, 120);
    // Scaling keeps 48 bits and only the final format drops to 24, so a delivered row is 80 * 3 =
    // 240 bytes while a scaled one holds 480.
    scan.outputInfo = Info(kClassColor, 48, 200, 80, 60);
    scan.finalInfo = Info(kClassColor, 24, 200, 80, 60);
    return scan;
}

// Band height is a matter of memory and must not show in the image. Each filter that looks at
// neighbouring lines has to carry them over band boundaries for this to hold.
TEST(CFinalChain, OneBandOrManyGiveTheSameImage) {
    ScanEnvironment env(FilterParamFile(false));
    // The usual path: 48-bit colour reduced to half size, masking, tone curves in two stages,
    // depth to 24 bits, grain (reflective rows copy) and the shipped unsharp mask.
    Scan scan = HalfSizeScan(Photo);
    const SMasking swap = SwapRedBlue();
    const Tables tables;
    scan.settings.row.softMasking = 1;
    scan.settings.row.softGamma = 1;
    scan.settings.softMasking = &swap;
    // The first-stage curves differ by channel; the second stage uses the squares for all three,
    // so both stages change the samples.
    for (int k = 0; k < 3; ++k) {
        scan.settings.userGamma[k] = (k == 0 ? tables.r : k == 1 ? tables.g : tables.b).data();
        scan.settings.stadGamma[k] = tables.r.data();
    }
    scan.settings.unsharp = true;
    scan.settings.grainLevel = kGercGMiddle;

    // All 120 device lines in one band give the reference, which has no inner band boundaries.
    const Result whole = RunScan(env, scan, 120);
    ASSERT_EQ(0, whole.err);
    ASSERT_EQ(60u, whole.lines);
    ASSERT_EQ(size_t(80) * 60 * 3, whole.rows.size());
    // A band of 1 line is less than one output line needs, 3 splits pairs of lines, 24 divides the
    // 120 evenly, 64 leaves 56 and 119 leaves a last band of a single line.
    for (uint32_t band : {1u, 3u, 24u, 64u, 119u}) {
        SCOPED_TRACE(testing::Message() << "bands of " << band);
        const Result banded = RunScan(env, scan, band);
        ASSERT_EQ(0, banded.err);
        EXPECT_EQ(60u, banded.lines);
        EXPECT_TRUE(banded.rows == whole.rows);
    }
    EXPECT_TRUE(env.TempFiles().empty());
}

TEST(CFinalChain, BandFiltersGiveTheSameImageOverAnyBands) {
    // Dust removal and moire removal keep lines between bands; the image reaches the output
    // size after them (late resampling), through the descreen path's own reduction.
    ScanEnvironment env(FilterParamFile(true));
    struct Case {
        const char* what;
        uint32_t dust;
        bool descreen;
    };
    // Each filter runs alone and then both together, the last case with a different dust setting.
    for (const Case& c : {Case{"dust removal", 1, false}, Case{"descreen", kDustRemovalOff, true},
                          Case{"both", 0, true}}) {
        SCOPED_TRACE(c.what);
        Scan scan;
        scan.picture = Picture48(96, 80, Photo);
        scan.scanInfo = Info(kClassColor, 48, 600, 96, 80);
        // 80 lines at 600 dpi come to 26.67 at 200 dpi, and the output keeps the 26 whole ones.
        // The line count is checked as well because the reduction does not come out even.
        scan.outputInfo = Info(kClassColor, 48, 200, 32, 26);
        scan.finalInfo = scan.outputInfo;
        scan.settings.dustRemoval = c.dust;
        scan.settings.descreen = c.descreen;
        scan.settings.descreenX = scan.settings.descreenY = 2;
        const Result whole = RunScan(env, scan, 80);
        ASSERT_EQ(0, whole.err);
        ASSERT_EQ(26u, whole.lines);
        // Except for 1, these heights leave a shorter last band: 80 is 11 * 7 + 3, 3 * 24 + 8 or
        // 64 + 16.
        for (uint32_t band : {1u, 7u, 24u, 64u}) {
            SCOPED_TRACE(testing::Message() << "bands of " << band);
            const Result banded = RunScan(env, scan, band);
            ASSERT_EQ(0, banded.err);
            EXPECT_TRUE(banded.rows == whole.rows);
        }
    }
}

// A backlit scene of 128 x 96 pixels: bright sky, a dark subject in the lower middle; `bits`
// 8 or 16 (gray), 24 or 48 (colour). Samples of 16 bits carry the 8-bit level in both bytes.
constexpr uint32_t kSceneWidth = 128;
constexpr uint32_t kSceneHeight = 96;

// The subject scales with the width: at 128 pixels it covers x 33 to 95 and y 33 to 95, at 64
// pixels x 17 to 47. Its levels run from 30 to 46 and the sky's from 221 to 235, so the two groups
// stay far apart and fit in a byte.
std::vector<uint8_t> Backlit(uint32_t bits, uint32_t width = kSceneWidth) {
    const uint32_t channels = bits >= 24 ? 3 : 1;
    const uint32_t sampleBytes = bits == 16 || bits == 48 ? 2 : 1;
    std::vector<uint8_t> p(size_t(width) * kSceneHeight * channels * sampleBytes);
    for (uint32_t y = 0; y < kSceneHeight; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const bool subject = x > width / 4 && x < width * 3 / 4 && y > kSceneHeight / 3;
            for (uint32_t k = 0; k < channels; ++k) {
                const uint8_t level =
                    uint8_t(subject ? 30 + k * 5 + (x + y) % 7 : 225 + k * 5 - (x + y) % 5);
                const size_t i = ((size_t(y) * width + x) * channels + k) * sampleBytes;
                // Repeating the byte makes a 16-bit sample of level * 257, which reads the same in
                // either byte order.
                for (uint32_t b = 0; b < sampleBytes; ++b)
                    p[i + b] = level;
            }
        }
    return p;
}

// The 8-bit level of the first sample of pixel (x, y).
uint32_t Level(const std::vector<uint8_t>& image, uint32_t bits, uint32_t x, uint32_t y) {
    // Works only on images kSceneWidth pixels wide, since the row length is fixed here and not
    // passed in.
    const uint32_t channels = bits >= 24 ? 3 : 1;
    const uint32_t sampleBytes = bits == 16 || bits == 48 ? 2 : 1;
    // For 16-bit samples this takes the second byte, which is the high one on a little-endian
    // machine.
    return image[((size_t(y) * kSceneWidth + x) * channels) * sampleBytes + sampleBytes - 1];
}

// Device, output and final formats are equal, so no scaling or depth change is requested and a
// difference in the result points to the backlight correction.
Scan BacklitScan(uint32_t bits = 24) {
    Scan scan;
    scan.picture = Backlit(bits);
    const uint32_t colourClass = bits >= 24 ? kClassColor : kClassGray;
    scan.scanInfo = Info(colourClass, bits, 300, kSceneWidth, kSceneHeight);
    scan.outputInfo = scan.scanInfo;
    scan.finalInfo = scan.scanInfo;
    scan.settings.backlightLevel = kBackLightMiddle;
    return scan;
}

// Runs colour and gray at both depths, since each has its own sample layout. The whole-picture
// band is judged on brightness; the smaller bands then have to match it exactly.
TEST(CFinalChain, BacklightTakesTwoPassesAndLiftsTheShadows) {
    ScanEnvironment env(FilterParamFile(true));
    for (uint32_t bits : {24u, 48u, 8u, 16u}) {
        SCOPED_TRACE(testing::Message() << bits << " bits");
        const Scan scan = BacklitScan(bits);
        const Result whole = RunScan(env, scan, kSceneHeight);
        ASSERT_EQ(0, whole.err);
        // Checked before the pixel reads below, which would otherwise index past the end of a
        // short result.
        ASSERT_EQ(scan.picture.size(), whole.rows.size());
        // The subject's centre is brighter, the sky's corner about as it was.
        EXPECT_GT(Level(whole.rows, bits, 64, 80), Level(scan.picture, bits, 64, 80) + 10);
        // The sky at (2, 2) starts at 221, so 213 to 229 is accepted. The subject at (64, 80)
        // starts at 34 and has to end above 44.
        EXPECT_NEAR(Level(whole.rows, bits, 2, 2), Level(scan.picture, bits, 2, 2), 8);
        EXPECT_TRUE(env.TempFiles().empty());

        // The last band is 6 lines for height 10 and a single line for height 95.
        for (uint32_t band : {1u, 10u, 24u, 95u}) {
            SCOPED_TRACE(testing::Message() << "bands of " << band);
            const Result banded = RunScan(env, scan, band);
            ASSERT_EQ(0, banded.err);
            EXPECT_TRUE(banded.rows == whole.rows);
        }
        EXPECT_TRUE(env.TempFiles().empty());
    }
}

TEST(CFinalChain, NarrowOrLineArtOutputTakesOnePass) {
    ScanEnvironment env(FilterParamFile(true));
    // 63 pixels wide: the backlight level is set but nothing is corrected.
    Scan narrow = BacklitScan();
    // The three formats and the picture have to change together: the host refuses rows that are
    // not 63 * 3 = 189 bytes long.
    narrow.scanInfo = Info(kClassColor, 24, 300, 63, kSceneHeight);
    narrow.outputInfo = narrow.finalInfo = narrow.scanInfo;
    narrow.picture = Backlit(24, 63);
    const Result result = RunScan(env, narrow, 24);
    ASSERT_EQ(0, result.err);
    EXPECT_TRUE(result.rows == narrow.picture);

    // The device still delivers 8-bit gray; only the final format is line art, one bit per pixel,
    // so 128 pixels pack into 16 bytes.
    Scan lineArt = BacklitScan(8);
    lineArt.finalInfo = Info(kClassLineArt, 8, 300, kSceneWidth, kSceneHeight);
    lineArt.settings.row.toBlackWhite = 1;
    // Between the subject's levels before and after a backlight correction.
    lineArt.settings.threshold = 50;
    const Result bw = RunScan(env, lineArt, 24);
    ASSERT_EQ(0, bw.err);
    // The subject stays black: no backlight pass lifted it above the threshold.
    ASSERT_EQ(size_t(16) * kSceneHeight, bw.rows.size());
    // Row 80, byte 8 holds pixels 64 to 71, all in the subject, whose gray levels of 30 to 36 lie
    // below the threshold. Black is a set bit, hence 0xFF. Row 2, byte 0 lies in the sky, at 221
    // or more, and stays clear.
    EXPECT_EQ(0xFF, bw.rows[80 * 16 + 8]);
    EXPECT_EQ(0x00, bw.rows[2 * 16]);
}

// Together with the 63-pixel case above this fixes the limit: 64 is the first width that is
// corrected.
TEST(CFinalChain, AnOutputExactlySixtyFourWideTakesTwoPasses) {
    ScanEnvironment env(FilterParamFile(true));
    Scan scan = BacklitScan();
    scan.scanInfo = Info(kClassColor, 24, 300, 64, kSceneHeight);
    scan.outputInfo = scan.finalInfo = scan.scanInfo;
    scan.picture = Backlit(24, 64);
    const Result result = RunScan(env, scan, 24);
    ASSERT_EQ(0, result.err);
    ASSERT_EQ(scan.picture.size(), result.rows.size());
    // The subject's centre, (32, 80), is lifted.
    const size_t centre = (size_t(80) * 64 + 32) * 3;
    EXPECT_GT(result.rows[centre], scan.picture[centre] + 10);
    EXPECT_TRUE(env.TempFiles().empty());
}

// The photograph with grain of about 8 levels in 8 bits and a dark speck every 23 x 19 pixels.
uint16_t Grainy(uint32_t x, uint32_t y, uint32_t k) {
    // The speck replaces all three channels, so it is a neutral dark dot, level 11 in 8 bits, at
    // (5, 7), (28, 7) and so on.
    if (x % 23 == 5 && y % 19 == 7)
        return 3000;
    // A hash of position and channel stands in for random grain. It has no state, so pixels can be
    // made in any order, and unsigned arithmetic wraps by definition, which keeps it repeatable.
    uint32_t h = (x * 73856093u) ^ (y * 19349663u) ^ (k * 83492791u);
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    // The grain spans -2000 to 2000. Clamping stops a dark or bright sample from wrapping to the
    // opposite end of the range.
    return uint16_t(std::clamp(int(Photo(x, y, k)) + int(h % 4001) - 2000, 0, 65535));
}

// A light, slightly grainy field with a 2 x 2 speck every 16 pixels across and down, the
// specks of nine depths.
uint16_t Specked(uint32_t x, uint32_t y, uint32_t k) {
    const uint16_t base = uint16_t(50000 + ((x * 7 + y * 3 + k) % 17) * 100);
    // Specks sit at offsets 8 and 9 of each 16-pixel cell. The cell number picks one of nine
    // steps: the first cell is 6000 below the field, its right neighbour 10000, the deepest 38000.
    // The lowest result is 12000, so the subtraction cannot go below zero.
    if (x % 16 < 8 || x % 16 > 9 || y % 16 < 8 || y % 16 > 9)
        return base;
    // From faint specks (about 23 levels, which only the most sensitive mode takes) to dark.
    return uint16_t(base - 6000 - 4000 * ((x / 16 + 3 * (y / 16)) % 9));
}

std::vector<uint8_t> Picture24(uint32_t width, uint32_t height,
                               uint16_t (*sample)(uint32_t x, uint32_t y, uint32_t k)) {
    // Keeps only the high byte of each 16-bit sample, so 50000 becomes level 195.
    std::vector<uint8_t> p(size_t(width) * height * 3);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (uint32_t k = 0; k < 3; ++k)
                p[(size_t(y) * width + x) * 3 + k] = uint8_t(sample(x, y, k) >> 8);
    return p;
}

// The rows of a 24-bit image after one filter applied to it directly, as one band: `apply`
// runs the filter on the image (line filters after `BeginImageProcessing`).
std::vector<uint8_t> Filtered(const std::vector<uint8_t>& rows, const SImageInfo& info,
                              const std::function<int32_t(FImage&)>& apply) {
    // The checks here are EXPECT and not ASSERT because a fatal assertion needs a function that
    // returns void. A failure is recorded and the rows are still returned.
    FImage image;
    EXPECT_EQ(0, image.SetFImage(info.width, info.height, info.rowBytes, info.bits, rows.data(),
                                 info.xResolution, info.yResolution));
    EXPECT_EQ(0, apply(image));
    std::vector<uint8_t> out;
    // The height is read after the filter has run, and row padding is dropped as in RunScan, so
    // the result compares directly with a Result's rows.
    for (uint32_t y = 0; y < image.GetHeight(); ++y) {
        const uint8_t* row = image.GetImage() + size_t(y) * image.GetRowBytes();
        out.insert(out.end(), row, row + info.rowBytes);
    }
    return out;
}

// Runs a line filter in its required order: begin, initialise, process, end. The full image height
// is given as one band, so nothing has to be carried between bands.
std::vector<uint8_t> LineFiltered(const std::vector<uint8_t>& rows, const SImageInfo& info,
                                  uint8_t filmMode,
                                  const std::function<int32_t(FImage&)>& init) {
    return Filtered(rows, info, [&](FImage& image) -> int32_t {
        image.BeginImageProcessing(fv::filters::kFilterProductId, filmMode, 0, 0, info.height);
        if (int32_t err = init(image))
            return err;
        // The code is held until EndImageProcessing has run, so a processing error still ends the
        // session before it is reported.
        const int32_t err = image.ImageProcessing(1, 0);
        image.EndImageProcessing();
        return err;
    });
}

TEST(CFinalChain, DustRemovalIsTheFilterOnTheScannedImageInTheSettingsMode) {
    // Settings 0, 1 and 2 ask for the filter's modes 2, 1 and 0. The image keeps its size, so
    // the filter sees exactly the scanned image.
    ScanEnvironment env(FilterParamFile(true));
    Scan scan;
    scan.picture = Picture24(96, 80, Specked);
    scan.scanInfo = Info(kClassColor, 24, 600, 96, 80);
    scan.outputInfo = scan.finalInfo = scan.scanInfo;
    std::vector<std::vector<uint8_t>> results;
    // One Scan is reused, with only the dust setting changing from run to run. The chain's rows
    // are compared with DoDera2 applied directly to the picture.
    for (uint32_t setting : {0u, 1u, 2u}) {
        SCOPED_TRACE(setting);
        const uint16_t mode = uint16_t(2 - setting);
        scan.settings.dustRemoval = setting;
        const Result chain = RunScan(env, scan, 80);
        ASSERT_EQ(0, chain.err);
        const std::vector<uint8_t> direct =
            Filtered(scan.picture, scan.scanInfo, [&](FImage& image) -> int32_t {
                return image.DoDera2(fv::filters::kFilterProductId, 1, 0, mode, 0);
            });
        // Without this check the comparison below would also pass if neither path did anything.
        EXPECT_TRUE(direct != scan.picture) << "the filter must change this picture";
        EXPECT_TRUE(chain.rows == direct);
        results.push_back(direct);
    }
    // The vector is indexed by setting, so entry 1 is mode 1 and entry 2 is mode 0. If those two
    // gave equal images, a mix-up between them would go unnoticed.
    EXPECT_TRUE(results[1] != results[2]) << "modes 1 and 0 must differ on this picture";
}

TEST(CFinalChain, LineFiltersAreTheFilterOnTheScaledImage) {
    // Half size, 48 bits to 24, at equal resolutions (the unsharp mask takes no other). The
    // chain without the filter gives the scaled image; the chain with it must give that image
    // filtered. Grain correction acts on film only.
    ScanEnvironment env(FilterParamFile(false));
    const Scan scan = HalfSizeScan(Grainy);
    // Each case carries the same filter twice: `set` switches it on in the chain, `init` prepares
    // it for the direct call.
    struct Case {
        const char* what;
        bool film;
        std::function<void(SFinalChainSettings&)> set;
        std::function<int32_t(FImage&)> init;
    };
    const Case cases[] = {
        {"unsharp mask", false, [](SFinalChainSettings& s) { s.unsharp = true; },
         [](FImage& image) { return image.InitAdvUSM(false); }},
        {"grain", true, [](SFinalChainSettings& s) { s.grainLevel = kGercGMiddle; },
         [](FImage& image) { return image.InitGercG(kGercGMiddle); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scan plain = scan;
        // Film mode is set before the copy for the filtered run is taken, so the two chain runs
        // differ in the filter alone.
        plain.settings.filmMode = c.film;
        const Result scaled = RunScan(env, plain, 120);
        ASSERT_EQ(0, scaled.err);
        ASSERT_EQ(size_t(80) * 60 * 3, scaled.rows.size());
        Scan filtered = plain;
        c.set(filtered.settings);
        const Result chain = RunScan(env, filtered, 120);
        ASSERT_EQ(0, chain.err);
        // The direct call gets rows already scaled and reduced to 24 bits, described by finalInfo.
        // Equality therefore also pins the order in the chain: the line filter comes after scaling
        // and depth reduction.
        const std::vector<uint8_t> direct =
            LineFiltered(scaled.rows, scan.finalInfo, c.film ? 1 : 0, c.init);
        EXPECT_TRUE(direct != scaled.rows) << "the filter must change this picture";
        EXPECT_TRUE(chain.rows == direct);
    }
}

TEST(CFinalChain, AFullDiskStopsTheScanWithItsErrorAndLeavesNoFiles) {
    ScanEnvironment env(FilterParamFile(true));
    const Scan scan = BacklitScan();
    // The first pass writes 36864 bytes; the file system takes 20000.
    fv::test::ScopedFileSizeLimit limit(20000);
    bool delivered = false;
    short err = 0;
    {
        // Spelled out instead of using RunScan because the folder must be inspected while the
        // chain still exists.
        SFinalChainSettings settings = scan.settings;
        settings.tempFolder = env.TempFolder();
        settings.deviceName = fv::filters::kFilterProductId;
        PictureHost host(scan.picture, scan.scanInfo.rowBytes);
        CFinalChain chain(host, settings);
        ASSERT_EQ(0, chain.Prepare(scan.scanInfo, scan.outputInfo, scan.finalInfo));
        // Lines are 384 bytes, so five bands of 10 make 19200 bytes and fit, while the sixth would
        // reach 23040 and cross the limit partway through the first pass.
        err = chain.ProcessScan(
            [&](const FImage&) -> short {
                delivered = true;
                return 0;
            },
            10);
        limit.Lift();
        EXPECT_EQ(err, host.mScanError);
        // The folder is checked right after this call and before the chain is destroyed, so the
        // clean-up may not be left to the destructor.
        chain.FreeBufferMemory();
        EXPECT_TRUE(env.TempFiles().empty());
    }
    EXPECT_EQ(-34, err);
    // Rows are handed out in the second pass, so a failure in the first must end the scan before
    // the callback is reached.
    EXPECT_FALSE(delivered);
}

TEST(CFinalChain, FixedNamesAreNeverFollowedButOurLeftoversAreReplaced) {
    ScanEnvironment env(FilterParamFile(true));
    fv::test::TempDir elsewhere;
    const std::string victim = elsewhere / "victim";
    fv::test::WriteFile(victim, "keep me");
    const Scan scan = BacklitScan();
    // Each fixed name is tried alone, so a refusal can be tied to that name. The backlit scan
    // serves here because it works through temporary files.
    for (const char* name : {CFinalChain::sFVLuFexSrcFileName, CFinalChain::sFVLuFexDstFileName,
                             CFinalChain::sFVTempFileName}) {
        SCOPED_TRACE(name);
        const std::string path = env.TempFolder() + "/" + name;
        std::filesystem::create_symlink(victim, path);
        const Result result = RunScan(env, scan, 24);
        // The scan has to fail and leave both the link and its target as they were; a file opened
        // through the link would have changed the target's text.
        EXPECT_EQ(-54, result.err);
        EXPECT_TRUE(std::filesystem::is_symlink(path));
        EXPECT_EQ("keep me", fv::test::ReadFile(victim));
        // Removes the link itself, not the file it points to, and clears the name for the next
        // half of the test.
        std::filesystem::remove(path);
        // Only the link was ours to refuse: no other file of the scan is left behind.
        EXPECT_TRUE(env.TempFiles().empty());

        // An ordinary file under the same name is no obstacle: the scan succeeds, and the file is
        // gone afterwards along with the scan's own.
        fv::test::WriteFile(path, "left over by an earlier scan");
        const Result replaced = RunScan(env, scan, 24);
        EXPECT_EQ(0, replaced.err);
        EXPECT_TRUE(env.TempFiles().empty());
    }
}

TEST(CFinalChain, WorkingGeometryAndResamplers) {
    ScanEnvironment env(FilterParamFile(true));
    struct Case {
        const char* what;
        uint32_t xRes, yRes, width, height; // device
        uint32_t outWidth, outHeight;       // output and final
        uint32_t dust;
        bool unsharp, descreen;
        // Initialised in the order bits, x and y resolution, width, height, row bytes, bytes per
        // pixel. The bits and bytes per pixel are not compared below.
        SImageInfo working; // resolutions, width, height
        bool pre, output;
    };
    // Raising a resolution scales that axis: 90 pixels at 300 dpi become 180 at 600, a row of 1080
    // bytes. Descreening by 2 turns 120 x 90 into 60 x 45, already the output size, so no output
    // resampler is expected; the axes stay at 300 and 150 dpi even though the unsharp mask is on.
    const Case cases[] = {
        {"same size, equal resolutions",
         300,
         300,
         90,
         60,
         90,
         60,
         kDustRemovalOff,
         false,
         false,
         {48, 300, 300, 90, 60, 540, 6},
         false,
         false},
        {"resolutions differ, nothing asks for square pixels",
         300,
         600,
         90,
         120,
         45,
         30,
         kDustRemovalOff,
         false,
         false,
         {48, 300, 600, 90, 120, 540, 6},
         true,
         true},
        {"unsharp mask: the lower resolution rises",
         300,
         600,
         90,
         120,
         45,
         30,
         kDustRemovalOff,
         true,
         false,
         {48, 600, 600, 180, 120, 1080, 6},
         true,
         true},
        {"dust removal: height follows the width's resolution",
         600,
         300,
         120,
         90,
         60,
         45,
         1,
         false,
         false,
         {48, 600, 600, 120, 180, 720, 6},
         true,
         true},
        {"descreen reduces by its ratio, no pre-resampler",
         600,
         300,
         120,
         90,
         60,
         45,
         kDustRemovalOff,
         true,
         true,
         {48, 300, 150, 60, 45, 360, 6},
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Filled by hand because Info gives both axes one resolution, and several cases need them
        // to differ.
        SImageInfo device{};
        device.xResolution = c.xRes;
        device.yResolution = c.yRes;
        device.width = c.width;
        device.height = c.height;
        CFinalChain::SetImageInfo(kClassColor, 48, device);
        // The output is labelled 150 dpi in every case. The first case expects no resampler
        // although its device is at 300 dpi, so a different resolution with equal pixel counts
        // does not call for one.
        const SImageInfo output = Info(kClassColor, 48, 150, c.outWidth, c.outHeight);
        SFinalChainSettings settings;
        settings.tempFolder = env.TempFolder();
        settings.dustRemoval = c.dust;
        settings.unsharp = c.unsharp;
        settings.descreen = c.descreen;
        settings.descreenX = 2;
        settings.descreenY = 2;
        // The picture is empty since only Prepare runs: it has to settle the geometry without
        // reading a line, as any read would get -39.
        PictureHost host({}, device.rowBytes);
        CFinalChain chain(host, settings);
        ASSERT_EQ(0, chain.Prepare(device, output, output));
        const SImageInfo& w = chain.GetScanInfo();
        EXPECT_EQ(c.working.xResolution, w.xResolution);
        EXPECT_EQ(c.working.yResolution, w.yResolution);
        EXPECT_EQ(c.working.width, w.width);
        EXPECT_EQ(c.working.height, w.height);
        EXPECT_EQ(c.working.rowBytes, w.rowBytes);
        EXPECT_EQ(c.pre, chain.GetPreResampler() != nullptr);
        EXPECT_EQ(c.output, chain.GetOutputResampler() != nullptr);
    }
}

TEST(CFinalChain, LineArtIsResampledOneBytePerPixelThenBinarised) {
    ScanEnvironment env(FilterParamFile(true));
    // Left half black, right half white, halved in both directions: each output row is two
    // black bytes then two white ones.
    Scan scan;
    scan.picture.resize(size_t(64) * 48);
    // The edge at x = 32 falls between two pixel pairs, so halving never mixes black with white
    // and the expected bits are exact.
    for (uint32_t y = 0; y < 48; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            scan.picture[size_t(y) * 64 + x] = x < 32 ? 0 : 255;
    scan.scanInfo = Info(kClassGray, 8, 200, 64, 48);
    scan.outputInfo = Info(kClassGray, 8, 100, 32, 24);
    scan.finalInfo = Info(kClassLineArt, 8, 100, 32, 24);
    scan.settings.row.toBlackWhite = 1;
    scan.settings.threshold = 128;
    // Height 5 splits pairs of lines between bands, and 48 takes the picture whole.
    for (uint32_t band : {5u, 48u}) {
        const Result result = RunScan(env, scan, band);
        ASSERT_EQ(0, result.err);
        ASSERT_EQ(24u, result.lines);
        ASSERT_EQ(size_t(4) * 24, result.rows.size());
        for (uint32_t y = 0; y < 24; ++y)
            EXPECT_EQ(
                (std::vector<uint8_t>{0xFF, 0xFF, 0x00, 0x00}),
                std::vector<uint8_t>(result.rows.begin() + y * 4, result.rows.begin() + y * 4 + 4))
                << "row " << y;
    }
}

// Wider rows get fewer lines. The upper ends are included: 8192 bytes still give 64 lines and
// 16384 still give 32, both 524288 bytes a band. The larger rows listed all take 24, even at
// 122496 bytes, where a band grows to 2939904.
TEST(CFinalChain, BandHeightFollowsTheRowSize) {
    struct Case {
        uint32_t rowBytes, lines;
    };
    for (const Case& c : {Case{40000, 24}, Case{4096, 64}, Case{12000, 32}, Case{122496, 24},
                          Case{8192, 64}, Case{16384, 32}, Case{20000, 24}})
        EXPECT_EQ(c.lines, CFinalChain::CalcBandPixel(c.rowBytes)) << c.rowBytes;
}

// Line art packs 10 pixels into 2 bytes, rounding up, and reports 0 bytes per pixel because a
// pixel is smaller than a byte. For gray, 24 bits asked become 16; for colour, 8 become 24.
TEST(CFinalChain, ImageInfoFromClassAndBits) {
    struct Case {
        uint32_t colourClass, bits, width, outBits, rowBytes, bytesPerPixel;
    };
    for (const Case& c :
         {Case{0, 8, 10, 1, 2, 0}, Case{1, 8, 10, 8, 10, 1}, Case{1, 24, 10, 16, 20, 2},
          Case{2, 8, 10, 24, 30, 3}, Case{2, 48, 10, 48, 60, 6}, Case{7, 48, 10, 5, 9, 4}}) {
        // The format fields start with odd values so that class 7, which matches none of the known
        // classes, can be seen to leave them alone: 5, 9 and 4 come back unchanged.
        SImageInfo info{5, 0, 0, c.width, 0, 9, 4};
        CFinalChain::SetImageInfo(c.colourClass, c.bits, info);
        EXPECT_EQ(c.outBits, info.bits) << c.colourClass << "/" << c.bits;
        EXPECT_EQ(c.rowBytes, info.rowBytes);
        EXPECT_EQ(c.bytesPerPixel, info.bytesPerPixel);
    }
}

// Drives the steps one by one instead of through ProcessScan, so the image can be looked at before
// it is reduced to the final depth.
TEST(CFinalChain, DescreenAndScaleKeepsTheResamplersWiderRows) {
    // The output resampler works at the output depth (48 bits) while the delivered format is
    // 24 bits: its rows are twice the final rows and must be held whole.
    ScanEnvironment env(FilterParamFile(true));
    Scan scan;
    scan.picture = Picture48(40, 30, Photo);
    scan.scanInfo = Info(kClassColor, 48, 300, 40, 30);
    scan.outputInfo = Info(kClassColor, 48, 150, 20, 15);
    scan.finalInfo = Info(kClassColor, 24, 150, 20, 15);
    scan.settings.tempFolder = env.TempFolder();
    scan.settings.deviceName = fv::filters::kFilterProductId;
    PictureHost host(scan.picture, scan.scanInfo.rowBytes);
    CFinalChain chain(host, scan.settings);
    ASSERT_EQ(0, chain.Prepare(scan.scanInfo, scan.outputInfo, scan.finalInfo));
    unsigned long lines = 30;
    // The picture is loaded as one band of 30 lines and has to be in the chain before the descreen
    // step, which works on the image held there.
    ASSERT_EQ(0, chain.MakeFinalImage(scan.scanInfo, lines, 0));
    ASSERT_EQ(0, chain.MultiDescreenAndScale(1, 0, 1));
    const FImage& image = *chain.GetFinalImage();
    EXPECT_EQ(15u, image.GetHeight());
    EXPECT_EQ(20u, image.GetWidth());
    // 20 pixels at 6 bytes each; a row cut to the final format would be only 60.
    EXPECT_EQ(120u, image.GetRowBytes());
    // The top-left output pixel is the mean of the top-left 2 x 2 block.
    uint32_t sum = 0;
    // The block holds 15000, 17197, 16031 and 18228, a mean of 16614; one step of rounding either
    // way is accepted.
    for (uint32_t dy = 0; dy < 2; ++dy)
        for (uint32_t dx = 0; dx < 2; ++dx)
            sum += Photo(dx, dy, 0);
    uint16_t first;
    std::memcpy(&first, image.GetImage(), 2);
    EXPECT_NEAR(sum / 4.0, first, 1.0);
}

} // namespace

// 8-bit colour samples that differ in every pixel and channel, on a picture wider than tall.
std::vector<uint8_t> Picture24(uint32_t width, uint32_t height) {
    // Overloads the version above that takes a sampler. Values wrap at 256: pixel (6, 2), channel
    // 2 gives 443, stored as 187.
    std::vector<uint8_t> p(size_t(width) * height * 3);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (uint32_t k = 0; k < 3; ++k)
                p[(size_t(y) * width + x) * 3 + k] = uint8_t(17 * x + 71 * y + 97 * k + 5);
    return p;
}

// The chain's own conversions, each checked against the rule written out here: the mirror,
// both gray conversions and the monitor-gamma widening (whose exponent is the monitor gamma
// itself: the table is made with 1 / gamma, and the table maker takes the inverse again).
TEST(CFinalChain, MirrorGrayAndMonitorGammaFollowTheirRules) {
    ScanEnvironment env(FilterParamFile(true));
    // Both sizes are odd: the mirror has a middle column that maps to itself, and bands of 2 lines
    // leave a last band of one.
    constexpr uint32_t kWidth = 7, kHeight = 3;

    {
        SCOPED_TRACE("mirror");
        Scan scan;
        scan.picture = Picture24(kWidth, kHeight);
        scan.scanInfo = Info(kClassColor, 24, 100, kWidth, kHeight);
        scan.outputInfo = scan.finalInfo = scan.scanInfo;
        // Only the order of pixels is reversed, not the bytes: output pixel 0 takes pixel 6 with
        // its channels still in their order.
        scan.settings.mirror = true;
        const Result result = RunScan(env, scan, 2);
        ASSERT_EQ(0, result.err);
        ASSERT_EQ(scan.picture.size(), result.rows.size());
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x)
                for (uint32_t k = 0; k < 3; ++k)
                    EXPECT_EQ(scan.picture[(size_t(y) * kWidth + (kWidth - 1 - x)) * 3 + k],
                              result.rows[(size_t(y) * kWidth + x) * 3 + k])
                        << x << "," << y << " channel " << k;
    }

    for (uint32_t selector : {1u, 2u}) {
        SCOPED_TRACE(selector == 2 ? "gray from green only" : "gray from all three");
        Scan scan;
        // The channels lie far apart, so the two gray rules give clearly different results. Large
        // sums wrap to 16 bits, and the expected values are read back from the stored picture, so
        // they include the wrap.
        scan.picture = Picture48(kWidth, kHeight, [](uint32_t x, uint32_t y, uint32_t k) {
            return uint16_t(9000 * x + 3001 * y + 17000 * k + 11);
        });
        scan.scanInfo = Info(kClassColor, 48, 100, kWidth, kHeight);
        scan.outputInfo = Info(kClassColor, 48, 100, kWidth, kHeight);
        scan.finalInfo = Info(kClassGray, 48, 100, kWidth, kHeight);
        ASSERT_EQ(16u, scan.finalInfo.bits);
        scan.settings.row.toGray = selector;
        const Result result = RunScan(env, scan, 2);
        ASSERT_EQ(0, result.err);
        ASSERT_EQ(size_t(kWidth) * kHeight * 2, result.rows.size());
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x) {
                const size_t at = (size_t(y) * kWidth + x) * 3;
                const uint32_t r = Get16(scan.picture, at), g = Get16(scan.picture, at + 1),
                               b = Get16(scan.picture, at + 2);
                // The weights 3, 6 and 1 are divided by 10 and truncated. Pixel (0, 0) has 11,
                // 17011 and 34011: all three give 136110 / 10 = 13611, green alone gives 17011.
                const uint32_t expected = selector == 2 ? g : (3 * r + 6 * g + b) / 10;
                EXPECT_EQ(expected, Get16(result.rows, size_t(y) * kWidth + x))
                    << x << "," << y;
            }
    }

    {
        SCOPED_TRACE("monitor gamma 2.2");
        Scan scan;
        scan.picture = Picture24(kWidth, kHeight);
        scan.scanInfo = Info(kClassColor, 24, 100, kWidth, kHeight);
        // The input has 8 bits per channel and the output 16, so each input byte becomes one
        // two-byte sample and the index below counts samples on both sides.
        scan.outputInfo = scan.finalInfo = Info(kClassColor, 48, 100, kWidth, kHeight);
        scan.settings.row.widening = 4;
        scan.settings.monitorGamma = 2.2;
        const Result result = RunScan(env, scan, 2);
        ASSERT_EQ(0, result.err);
        ASSERT_EQ(scan.picture.size() * 2, result.rows.size());
        for (size_t i = 0; i < scan.picture.size(); ++i) {
            // Dark samples stay dark: 128 of 255 becomes about 0.22 of full scale, not 0.73.
            const double expected = std::pow(scan.picture[i] / 255.0, 2.2) * 65535.0;
            EXPECT_NEAR(expected, Get16(result.rows, i), 1.0) << "sample " << i;
        }
    }
}
