/*
 * Checks that a picture fed to FImage in bands comes back complete through its line filters. The
 * chain tests build a ScanEnvironment first, since constructing an FImage needs the controller and
 * parameter file it sets up. RunChain hands over successive bands, opens the wanted filters once
 * the first band is set, and joins the outputs for comparison with the synthetic picture. Two
 * chain tests drive a single band by hand, without a filter and with a failing one. The last two
 * tests cover histogram clearing and construction without a controller.
 */
#include "ScanEnvironment.h"

#include "classlib/LException.h"
#include "imaging/filters/ParamFile.h"
#include "pipeline/processing/FImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using fv::test::FilterParamFile;
using fv::test::ScanEnvironment;

constexpr uint32_t kWidth = 37;
constexpr uint32_t kResolution = 600;

std::vector<uint8_t> Picture(uint32_t lines, uint32_t rowBytes) {
    std::vector<uint8_t> p(size_t(lines) * rowBytes);
    // Samples step by 7 and each new row adds 13 more, so neighbouring rows differ. With 111 bytes
    // a row, the second row starts at 777 + 13 = 790, which the mask makes 22, against 0 for the
    // first.
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = uint8_t((i * 7 + i / rowBytes * 13) & 0xFF);
    return p;
}

// Runs the whole picture through the line chain in bands of `bandLines`, collecting what each
// band gives out.
std::vector<uint8_t> RunChain(FImage& image, const std::vector<uint8_t>& picture, uint32_t bits,
                              uint32_t rowBytes, uint32_t totalLines, uint32_t bandLines,
                              bool grain, bool unsharp, std::vector<uint32_t>* heights = nullptr) {
    std::vector<uint8_t> out;
    // Rounds up so that a short last band is counted: 50 lines in bands of 7 give 56 / 7 = 8
    // bands, the last holding 50 - 49 = 1 line.
    const uint32_t bandCount = (totalLines + bandLines - 1) / bandLines;
    for (uint32_t band = 0; band < bandCount; ++band) {
        const uint32_t first = band * bandLines;
        const uint32_t n = std::min(bandLines, totalLines - first);
        EXPECT_EQ(0, image.SetFImage(kWidth, n, rowBytes, bits,
                                     picture.data() + size_t(first) * rowBytes, kResolution,
                                     kResolution));
        // Processing begins after the first SetFImage, and the filters are opened once for the
        // whole run, because lines held back in one band have to carry over into the next.
        if (band == 0) {
            image.BeginImageProcessing(fv::filters::kFilterProductId, 0, 0, 0, totalLines);
            if (grain) {
                EXPECT_EQ(0, image.InitGercG(kGercGMiddle));
            }
            if (unsharp) {
                EXPECT_EQ(0, image.InitAdvUSM(false));
            }
        }
        EXPECT_EQ(0, image.ImageProcessing(bandCount, band));
        if (heights)
            heights->push_back(image.GetHeight());
        // The height now counts the lines this band gave out, not those put in, and may be zero,
        // so it decides how much is copied.
        out.insert(out.end(), image.GetImage(),
                   image.GetImage() + size_t(image.GetHeight()) * rowBytes);
    }
    image.EndImageProcessing();
    return out;
}

TEST(FImageLineChain, IdentityFiltersDeliverEveryLineOnceOverAnyBands) {
    ScanEnvironment env(FilterParamFile(true));
    struct Case {
        uint32_t bits, totalLines, bandLines;
        bool grain, unsharp;
    };
    for (const Case& c :
         {Case{24, 50, 1, true, true}, Case{24, 50, 7, true, true}, Case{24, 50, 24, true, true},
          Case{24, 50, 50, true, true}, Case{48, 41, 16, true, true}, Case{8, 30, 4, false, true},
          Case{16, 30, 9, true, false}, Case{24, 3, 2, true, true}}) {
        SCOPED_TRACE(testing::Message()
                     << c.bits << " bits, " << c.totalLines << " lines in bands of " << c.bandLines
                     << (c.grain ? " grain" : "") << (c.unsharp ? " unsharp" : ""));
        const uint32_t rowBytes = kWidth * (c.bits / 8);
        const auto picture = Picture(c.totalLines, rowBytes);
        FImage image;
        const auto out = RunChain(image, picture, c.bits, rowBytes, c.totalLines, c.bandLines,
                                  c.grain, c.unsharp);
        EXPECT_EQ(c.totalLines, image.GetOutputLineCount());
        ASSERT_EQ(picture.size(), out.size());
        EXPECT_TRUE(out == picture);
    }
}

TEST(FImageLineChain, HeldBackLinesComeOutOfTheLastBand) {
    // The unsharp mask holds lines back, so the first band of one line gives none out and the
    // last band gives out what is still held.
    ScanEnvironment env(FilterParamFile(false));
    const uint32_t rowBytes = kWidth * 3;
    const auto picture = Picture(20, rowBytes);
    FImage image;
    std::vector<uint32_t> heights;
    const auto out = RunChain(image, picture, 24, rowBytes, 20, 1, false, true, &heights);
    ASSERT_EQ(20u, heights.size());
    EXPECT_EQ(0u, heights.front());
    // The last band takes in one line, so more than one coming out shows that held lines were
    // flushed.
    EXPECT_GT(heights.back(), 1u);
    uint32_t total = 0;
    for (uint32_t h : heights)
        total += h;
    EXPECT_EQ(20u, total);
    // Only the size is compared, since the shipped mask rows may change sample values.
    EXPECT_EQ(picture.size(), out.size());
}

TEST(FImageLineChain, NoOpenFilterLeavesTheBandAlone) {
    ScanEnvironment env(FilterParamFile(true));
    const uint32_t rowBytes = kWidth * 3;
    const auto picture = Picture(10, rowBytes);
    FImage image;
    ASSERT_EQ(0, image.SetFImage(kWidth, 10, rowBytes, 24, picture.data(), 300, 300));
    image.BeginImageProcessing(fv::filters::kFilterProductId, 0, 0, 0, 10);
    // The off mode returns -1 and opens nothing, so ImageProcessing has no filter to run and still
    // succeeds.
    EXPECT_EQ(-1, image.InitGercG(kGercGOff));
    EXPECT_EQ(0, image.ImageProcessing(1, 0));
    EXPECT_EQ(10u, image.GetHeight());
    EXPECT_EQ(0, std::memcmp(picture.data(), image.GetImage(), picture.size()));
}

TEST(FImageLineChain, AFailingLineStopsTheBandWithItsCode) {
    // A fading record that is not one: the fading library refuses the first line.
    ScanEnvironment env(FilterParamFile(true));
    const uint32_t rowBytes = kWidth * 3;
    const auto picture = Picture(8, rowBytes);
    std::vector<unsigned char> record(kFadingRecordSize, 0);
    FImage image;
    ASSERT_EQ(0, image.SetFImage(kWidth, 8, rowBytes, 24, picture.data(), 300, 300));
    image.BeginImageProcessing(fv::filters::kFilterProductId, 0, 0, 0, 8);
    ASSERT_EQ(0, image.InitGercC(record.data()));
    EXPECT_EQ(kGERCCBadRecord, image.ImageProcessing(1, 0));
    // After the failure the height is still the 8 lines that were set, not a count of lines given
    // out.
    EXPECT_EQ(8u, image.GetHeight());
    image.EndImageProcessing();
}

TEST(FImage, ClearingAColourHistogramKeepsTheWordAfterEachChannel) {
    std::vector<uint8_t> bytes(sizeof(tagCOLOR_HISTOGRAM), 0xAB);
    ClearColorHistogram(reinterpret_cast<tagCOLOR_HISTOGRAM*>(bytes.data()));
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Each channel has 1024 bytes of bins, followed by a four-byte word that clearing must
        // skip. Channels therefore start at 0, 1028 and 2056, and their words at 1024, 2052 and
        // 3080.
        const bool word = (i >= 1024 && i < 1028) || (i >= 2052 && i < 2056) || i >= 3080;
        ASSERT_EQ(word ? 0xAB : 0, bytes[i]) << "byte " << i;
    }
    tagGRAY_HISTOGRAM gray;
    std::memset(&gray, 0xAB, sizeof(gray));
    ClearGrayHistogram(&gray);
    for (uint32_t bin : gray.bins)
        ASSERT_EQ(0u, bin);
}

TEST(FImage, WithoutParameterFileConstructionFailsWithNoMemory) {
    // Without a controller there is no parameter file to read.
    StDisableErr silent;
    try {
        FImage image;
        FAIL() << "made without a parameter file";
    } catch (const LException& e) {
        EXPECT_EQ(-108, e.GetErrorCode());
    }
}

} // namespace
