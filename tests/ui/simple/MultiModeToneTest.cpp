// The picture the multi-photo mode hands the tone library for a delivered photo, and the check
// for one document on the glass that comes before the block selection.
#include "MultiModeFixture.h"

#include "core/params/COrvikParam.h"
#include "imaging/autotone/AdaptiveGammaGenerate.h"
#include "pipeline/imageops/UImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

namespace fv::test {
namespace {

constexpr uint32_t kWidth = 5, kHeight = 3;

// The 8-bit sample of the photo's pixel (x, y), channel c.
uint8_t Sample(uint32_t x, uint32_t y, uint32_t c) {
    return uint8_t(20 + 40 * x + 9 * y + 3 * c);
}
uint16_t Sample16(uint32_t x, uint32_t y, uint32_t c) {
    return uint16_t(Sample(x, y, c) * 257 + 11 * c);
}

// The corrected photo file written as the straightening leaves it, packed rows of `mode`.
std::vector<unsigned char> PhotoFile(EColorMode mode) {
    const uint32_t channels = IsColorMode(mode) ? 3 : 1;
    const bool wide = Is16bitMode(mode);
    std::vector<unsigned char> file;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            for (uint32_t c = 0; c < channels; ++c) {
                if (wide) {
                    const uint16_t v = Sample16(x, y, c);
                    unsigned char b[2];
                    std::memcpy(b, &v, 2);
                    file.insert(file.end(), b, b + 2);
                } else {
                    file.push_back(Sample(x, y, c));
                }
            }
    return file;
}

uint16_t Load16(const unsigned char* at) {
    uint16_t v;
    std::memcpy(&v, at, 2);
    return v;
}

TEST_F(MultiModeSteps, ThePhotosToneIsAnalysedAsTheFinalScanDeliversIt) {
    // A 5 x 3 photo: its rows are padded to whole words for the library.
    struct Case {
        const char* what;
        uint32_t lightPath, colorMode, documentKind;
        EColorMode file;     // what the scan delivers for the setting
        EColorMode analysed; // what the library is given
        uint32_t rowBytes;
    };
    const Case cases[] = {
        // Photos on the flatbed in colour: 8-bit samples widened through the de-gamma curve
        // (i / 255)^1.8, then the soft masking.
        {"flatbed colour", 0, kColor8Mode, 0, kColor8Mode, kColor16Mode, 32},
        // Gray film is scanned in 48-bit colour and made gray: (3R + 6G + B) / 10.
        {"gray film", 1, kGray8Mode, 0, kColor16Mode, kGray16Mode, 12},
        // Documents in colour take the samples as they are; only the rows are padded.
        {"colour document", 0, kColor8Mode, 1, kColor8Mode, kColor8Mode, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetCap(ICAP_LIGHTPATH, c.lightPath);
        SetCap(kCapColorMode, c.colorMode);
        SetCap(kCapColorSetting, c.documentKind);
        std::vector<unsigned char> file = PhotoFile(c.file);
        SMCImageInfo info{uint32_t(c.file), kWidth, kHeight, uint32_t(file.size() / kHeight),
                          300, 300, 0, 0, file.data()};
        ASSERT_EQ(mode_.SetCorrectSlantImage(&info, true), 0);
        EColorMode mode = kBlackWhiteMode;
        uint32_t rowBytes = 0;
        ASSERT_EQ(mode_.GetStadImage(mode, rowBytes), 0);
        EXPECT_EQ(mode, c.analysed);
        ASSERT_EQ(rowBytes, c.rowBytes);
        const unsigned char* picture = mode_.GetImageBuffer();
        ASSERT_NE(picture, nullptr);
        for (uint32_t y = 0; y < kHeight; ++y) {
            const unsigned char* row = picture + y * rowBytes;
            std::vector<unsigned char> expected;
            if (c.analysed == kColor16Mode) {
                std::vector<uint16_t> wide;
                for (uint32_t x = 0; x < kWidth; ++x)
                    for (uint32_t k = 0; k < 3; ++k)
                        wide.push_back(
                            uint16_t(std::trunc(std::pow(Sample(x, y, k) / 255.0, 1.8) * 65535)));
                // The masking of the parameter store, applied to the widened samples.
                SImageParam param{48, kWidth, 1, kWidth * 6,
                                  reinterpret_cast<unsigned char*>(wide.data())};
                UImage::DoMaskingImage(param, UImage::GetSoftMaskingData(0, uint8_t(Cap(kToneKind)),
                                                                         2, false));
                expected.resize(kWidth * 6);
                std::memcpy(expected.data(), wide.data(), expected.size());
            } else if (c.analysed == kGray16Mode) {
                for (uint32_t x = 0; x < kWidth; ++x) {
                    const uint16_t v = uint16_t(
                        (3 * Sample16(x, y, 0) + 6 * Sample16(x, y, 1) + Sample16(x, y, 2)) / 10);
                    unsigned char b[2];
                    std::memcpy(b, &v, 2);
                    expected.push_back(b[0]);
                    expected.push_back(b[1]);
                }
            } else {
                expected.assign(file.begin() + y * kWidth * 3, file.begin() + (y + 1) * kWidth * 3);
            }
            expected.resize(rowBytes, 0);
            EXPECT_EQ(std::vector<unsigned char>(row, row + rowBytes), expected) << "row " << y;
        }
        // The widened samples are not the 8-bit ones stretched by 257.
        if (c.analysed == kColor16Mode) {
            EXPECT_LT(Load16(picture + 3 * 6), Sample(3, 0, 0) * 257);
        }
    }
}

// A 75 dpi gray scan, 300 x 200 pixels of white paper with `inside` drawn in `block`, as the
// scan file of a host that asked for one image without the window.
void PutScan(StepMode& mode, const Rect& block, const std::function<uint8_t(int, int)>& inside) {
    constexpr int kW = 300, kH = 200;
    mode.SetResolutions(75, 75, 75);
    mode.SetScanSize(kW, kH);
    std::vector<unsigned char> scan(kW * kH, 245);
    for (int y = block.top; y < block.bottom; ++y)
        for (int x = block.left; x < block.right; ++x)
            scan[y * kW + x] = inside(x, y);
    ASSERT_EQ(mode.MultiCreateFile(kMultiScanFile, true), 0);
    ASSERT_EQ(mode.MultiWriteFile(kMultiScanFile, scan.size(), scan.data()), 0);
    mode.MultiDeleteFile(kMultiScanFile, false);
}

// With the scanner's shipped parameter file beside the search's settings, where the driver
// reads it.
class MultiModeDocument : public MultiModeSteps {
protected:
    void SetUp() override {
        MultiModeSteps::SetUp();
        const std::filesystem::path folder =
            std::filesystem::path(std::getenv("FV_LOCAL_PREFERENCES_DIR")) / "Quelmora 7100K";
        std::filesystem::copy_file(
            std::filesystem::path(FV_DRIVER_DATA_DIR) / "Quelmora 7100K" / "QVR7731P.dat",
            folder / "QVR7731P.dat", std::filesystem::copy_options::overwrite_existing);
        Iop().scanner.SetModel("QX-88015K");
    }
};

TEST_F(MultiModeDocument, OneImageWithoutTheWindowIsTheWholeGlassForADocumentAndTheBlockForAPhoto) {
    SetUIOff(true);
    SetCap(kCapSingleScan, 1);
    SetCap(kCapColorMode, kGray8Mode);
    SetCap(kCapColorSetting, 0);
    struct Case {
        const char* what;
        Rect block; // top, left, bottom, right
        std::function<uint8_t(int, int)> inside;
        bool whole;
    };
    // What the tone library makes of each scan decides; only text (or nothing recognised) is
    // one document.
    const Case cases[] = {
        // A print over most of the glass, its grain repeating every few pixels: a photograph.
        {"photo", Rect{20, 30, 180, 270},
         [](int x, int y) { return uint8_t(((x * 7 + y * 13) % 37) * 5 + 20); }, false},
        // Two flat shaded halves: an illustration, not a document either.
        {"illustration", Rect{20, 30, 180, 270},
         [](int x, int y) { return uint8_t(x < 150 ? 40 + y / 2 : 120 + y / 3); }, false},
        // A small patch of print on white paper: a document, delivered whole.
        {"document", Rect{60, 100, 150, 230},
         [](int x, int y) {
             const int dx = x - 165, dy = y - 105;
             return uint8_t(60 + (x + y) / 4 + (dx * dx + dy * dy < 900 ? 40 : 0));
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PutScan(mode_, c.block, c.inside);
        bool search = true;
        ASSERT_EQ(mode_.FindAreas(search), 0);
        EXPECT_FALSE(search);
        ASSERT_EQ(mode_.GetAreas().GetCount(), 1u);
        const TRect<double>& area = mode_.GetAreas()[1].rect;
        if (c.whole) {
            EXPECT_EQ(area, TRect<double>(0, 0, 300, 200));
        } else {
            // The photo's block, within a few pixels of where it was drawn.
            EXPECT_NEAR(area.left, c.block.left, 4);
            EXPECT_NEAR(area.top, c.block.top, 4);
            EXPECT_NEAR(area.right, c.block.right, 4);
            EXPECT_NEAR(area.bottom, c.block.bottom, 4);
        }
    }
}

} // namespace
} // namespace fv::test
