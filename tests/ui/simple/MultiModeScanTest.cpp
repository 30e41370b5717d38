// The multi-photo mode's attachments, scan rectangles, per-photo capabilities, reduction to
// 75 dpi, progress and the guard of its scan loop.
#include "MultiModeFixture.h"

#include "core/controller/CIopCaps.h"
#include "core/twain/UTwHelper.h"
#include "pipeline/device/SScanParam.h"
#include "pipeline/threads/CScanThread.h"
#include "ui/simple/multi/CMultipleAttachment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace fv::test {
namespace {

float Fix32Cap(uint32_t id) {
    const uint32_t word = CCapMgr::GetCapValue(id, TWTY_FIX32);
    TW_FIX32 fix;
    std::memcpy(&fix, &word, sizeof fix);
    return UTwHelper::Fix32ToFloat(fix);
}

using Attachments = MultiModeSteps;

TEST_F(Attachments, TheControllersMessagesRunTheDefaultUnlessTheModeAnswers) {
    CMultipleAttachment attachment(mode_);
    struct Case {
        MessageT message;
        uint32_t modeWord;
        bool executeHost; // with 0x8414 on; with it off every message runs the default
    };
    const Case cases[] = {
        {10003, 0x2, false},     // flatbed pre-scan: the controller leaves the progress open
        {10003, 0x30, true},     // a delivered photo closes the mode's progress
        {10006, 0x2, false},     {10007, 0x2, false},
        {10008, 0x2, false},     {10008, 0x202, true}, // the film variant keeps its own dialog
        {10009, 0x2, false},     {10010, 0x2, false}, {10011, 0x2, false},
        {10013, 0x2, false},     {10017, 0x2, false},
        {10014, 0x2, false},     {10014, 0x30, true}, // pixel flavour only for a delivered photo
        {10016, 0x8, false},     {10016, 0x30, true},
        {10002, 0x2, true},      {10012, 0x2, true},  {10015, 0x2, true},
    };
    for (uint32_t on : {0u, 1u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.message << " mode " << c.modeWord << " on " << on);
            SetCap(kCapMultiPhotoMode, on);
            mode_.AllResetMultiMode();
            mode_.SetMultiMode(c.modeWord, true);
            uint16_t word = 0;
            uint32_t spare[4] = {};
            CIop::SScanParamAttach params{nullptr, 0, 0, 0};
            void* param = (c.message == 10006 || c.message == 10007) ? static_cast<void*>(&params)
                          : (c.message == 10010)                     ? nullptr
                                                                     : static_cast<void*>(&word);
            (void)spare;
            EXPECT_EQ(attachment.Execute(c.message, param) != 0, on ? c.executeHost : true);
            if (on && c.message == 10008 && !c.executeHost) {
                EXPECT_EQ(word, 203);
            }
        }
    }
}

TEST_F(Attachments, TheFinalScanParametersCarryTheModesResolutionsAndNoCorrectionsWhileScanning) {
    CMultipleAttachment attachment(mode_);
    SetCap(kCapMultiPhotoMode, 1);
    mode_.SetResolutions(300, 600, 150);
    SScanParam record{};
    record.descreen = 1, record.unsharp = 1, record.dustRemoval = 0;
    record.colorVariant = 7, record.negative = 0, record.calibrateEveryScan = 1, record.spare = 0;
    CIop::SScanParamAttach attach{&record, 0, 0, 0};
    mode_.SetMultiMode(CMultiMode::kPreScan, true);
    EXPECT_FALSE(attachment.Execute(10007, &attach));
    EXPECT_EQ(attach.xActual, 300u);
    EXPECT_EQ(attach.yActual, 600u);
    EXPECT_EQ(record.descreen, 0);
    EXPECT_EQ(record.unsharp, 0);
    EXPECT_EQ(record.dustRemoval, 3u);
    EXPECT_EQ(record.negative, 7);
    EXPECT_EQ(record.calibrateEveryScan, 0);
}

TEST_F(Attachments, TheScanThreadReadsAPhotoFromItsFileAndStopsABandAfterAnError) {
    CMultipleScanAttachment attachment(mode_);
    SetCap(kCapMultiPhotoMode, 1);
    // Not delivering: the device scans, the processing flags get bit 0.
    mode_.SetMultiMode(CMultiMode::kPreScan, true);
    SScanAttachParam record{};
    EXPECT_TRUE(attachment.Execute(msg_ScanReadBand, &record));
    record.Flags() = 0x80;
    EXPECT_TRUE(attachment.Execute(msg_ScanProcessBand, &record));
    EXPECT_EQ(record.Flags(), 0x81);

    // Delivering: the band comes from the corrected file, unless the scan already failed.
    mode_.SetMultiMode(CMultiMode::kSlant | CMultiMode::kTransfer, true);
    std::vector<unsigned char> picture(4 * 2 * 3);
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = uint8_t(i + 1);
    SMCImageInfo info{uint32_t(kColor8Mode), 4, 2, 12, 300, 300, 0, 0, picture.data()};
    ASSERT_EQ(mode_.SetCorrectSlantImage(&info, true), 0);
    EXPECT_FALSE(attachment.Execute(msg_ScanSpool, nullptr));
    unsigned char band[24] = {};
    record = SScanAttachParam{};
    record.count = 2, record.rowBytes = 12, record.buffer = band;
    EXPECT_FALSE(attachment.Execute(msg_ScanReadBand, &record));
    EXPECT_FALSE(record.abort);
    EXPECT_EQ(band[0], 1);
    EXPECT_EQ(band[23], 24);
    record.Flags() = 0x81;
    EXPECT_TRUE(attachment.Execute(msg_ScanProcessBand, &record));
    EXPECT_EQ(record.Flags(), 0);

    Iop().scanner.SetScanError(-128);
    record = SScanAttachParam{};
    record.count = 1, record.rowBytes = 12, record.buffer = band;
    EXPECT_FALSE(attachment.Execute(msg_ScanReadBand, &record));
    EXPECT_TRUE(record.abort);
    Iop().scanner.ClearScanError();
    EXPECT_TRUE(attachment.Execute(msg_ScanEnd, &record));
    EXPECT_FALSE(mode_.IsFileCreated(kMultiCorrectedFile));

    // With the mode off nothing is taken over, whatever the mode word says.
    SetCap(kCapMultiPhotoMode, 0);
    EXPECT_TRUE(attachment.Execute(msg_ScanStart, &record));
    EXPECT_TRUE(attachment.Execute(msg_ScanReadBand, &record));
}

TEST_F(MultiModeSteps, TheFramesRectangleIsTheirUnionGrownBySixPixelsAt75DpiAndClippedToTheGlass) {
    struct Case {
        const char* what;
        uint32_t areaResolution;
        TRect<double> a, b; // left, top, right, bottom
        TRect<uint32_t> expected; // at x 300 and y 600 dpi
    };
    // At 150 dpi the margin is 12 pixels: the union (100, 50)-(350, 460) grows to
    // (88, 38)-(362, 472), then x doubles and y quadruples.
    // At 75 dpi the margin is 6; a frame at the glass's corner is clipped to 0.
    const Case cases[] = {
        {"150 dpi", 150, TRect<double>(100, 50, 200, 120), TRect<double>(300, 400, 350, 460),
         TRect<uint32_t>(176, 152, 724, 1888)},
        {"75 dpi at the corner", 75, TRect<double>(3, 2, 40, 30), TRect<double>(20, 10, 60, 50),
         TRect<uint32_t>(0, 0, 264, 448)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TArray<SPoly> frames;
        frames.AddItem(SPoly(c.a));
        frames.AddItem(SPoly(c.b));
        const SMultiCropParam param{c.areaResolution, &frames, 0};
        mode_.SetMultiCropParam(&param);
        mode_.SetRunKind(1);
        mode_.SetResolutions(300, 600, 300);
        TRect<uint32_t> area;
        uint32_t width = 0, height = 0;
        mode_.GetMultiScanArea(area, &width, &height);
        EXPECT_EQ(area, c.expected);
        EXPECT_EQ(width, c.expected.right - c.expected.left);
        EXPECT_EQ(height, c.expected.bottom - c.expected.top);
    }
}

TEST_F(MultiModeSteps, ADeliveredPhotoGetsItsOwnCapabilitiesAtTheRequestedResolution) {
    SetUIOff(false);
    SetCap(kCapColorMode, kGray8Mode);
    SetCap(kCapMultiPhotoDescreen, 1);
    SetCap(kCapDustRemoval, 0);
    SetCap(kCapGrain, 2);
    SetCap(kCapFading, 1);
    SetCap(kCapBacklight, 2);
    SetCap(kCapScale, 150);
    SetCap(ICAP_ORIENTATION, 2);
    SetCap(kCapMirror, 1);
    mode_.SetRunKind(0);
    mode_.SetMultiMode(CMultiMode::kSlant | CMultiMode::kTransfer, true);
    // A 40 × 30 picture at 300 × 600 dpi delivered at 150 dpi: 20 × 7 (7.5 truncated).
    mode_.SetResolutions(300, 600, 150);
    mode_.SetCorrectedSize(40, 30);
    ASSERT_EQ(mode_.SetScanCapability(), 0);
    EXPECT_EQ(Cap(kCapDescreen), 1u);
    EXPECT_EQ(Cap(kCapUnsharp), 0u);
    EXPECT_EQ(Cap(kCapDustRemoval), 3u);
    EXPECT_EQ(Cap(kCapGrain), 0u);
    EXPECT_EQ(Cap(kCapFading), 0u);
    EXPECT_EQ(Cap(kCapBacklight), 0u);
    EXPECT_EQ(Cap(kCapScale), 100u);
    EXPECT_EQ(Cap(ICAP_ORIENTATION), 0u);
    EXPECT_EQ(Cap(kCapMirror), 0u);
    EXPECT_FLOAT_EQ(Fix32Cap(ICAP_XRESOLUTION), 150.0f);
    EXPECT_FLOAT_EQ(Fix32Cap(ICAP_YRESOLUTION), 150.0f);
    EXPECT_DOUBLE_EQ(CapDouble(kCapOutputTop), 0.0);
    EXPECT_DOUBLE_EQ(CapDouble(kCapOutputLeft), 0.0);
    EXPECT_DOUBLE_EQ(CapDouble(kCapOutputBottom), 7.0);
    EXPECT_DOUBLE_EQ(CapDouble(kCapOutputRight), 20.0);
    EXPECT_EQ(Cap(ICAP_PIXELTYPE), uint32_t(TWPT_GRAY));
    EXPECT_EQ(Cap(ICAP_BITDEPTH), 8u);
}

TEST_F(MultiModeSteps, EachColourModeGivesItsPixelTypeAndDepthAndBlackAndWhiteNoAutomaticTone) {
    struct Case {
        EColorMode mode;
        uint32_t pixelType, depth;
    };
    const Case cases[] = {{kBlackWhiteMode, TWPT_BW, 1}, {kGray8Mode, TWPT_GRAY, 8},
                          {kGray16Mode, TWPT_GRAY, 16}, {kColor8Mode, TWPT_RGB, 8},
                          {kColor16Mode, TWPT_RGB, 16}};
    mode_.SetMultiMode(CMultiMode::kSlant | CMultiMode::kTransfer, true);
    mode_.SetResolutions(300, 300, 300);
    mode_.SetCorrectedSize(16, 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        ASSERT_NO_THROW(SetCap(kCapColorMode, c.mode));
        SetCap(kCapAutoToneApplied, 1);
        short err = 1;
        ASSERT_NO_THROW(err = mode_.SetScanCapability());
        ASSERT_EQ(err, 0);
        EXPECT_EQ(Cap(ICAP_PIXELTYPE), c.pixelType);
        EXPECT_EQ(Cap(ICAP_BITDEPTH), c.depth);
        if (c.mode == kBlackWhiteMode) {
            EXPECT_EQ(Cap(kCapAutoToneApplied), 0u);
        }
        EXPECT_DOUBLE_EQ(CapDouble(kCapOutputRight), 16.0);
        EXPECT_DOUBLE_EQ(CapDouble(kCapOutputBottom), 8.0);
    }
}

TEST_F(MultiModeSteps, TheScanIsReducedTo75DpiByAreaAveraging) {
    // 20 × 40 gray pixels at 150 × 300 dpi: columns 0-9 are 40 and 10-19 are 200, rows 20-39
    // are 10 brighter. At 75 dpi: 10 × 10, two columns and four rows to a pixel.
    SetCap(kCapColorMode, kGray8Mode);
    mode_.SetResolutions(150, 300, 150);
    mode_.SetScanSize(20, 40);
    ASSERT_EQ(mode_.MultiCreateFile(kMultiScanFile, true), 0);
    for (uint32_t y = 0; y < 40; ++y) {
        unsigned char row[20];
        for (uint32_t x = 0; x < 20; ++x)
            row[x] = uint8_t((x < 10 ? 40 : 200) + (y < 20 ? 0 : 10));
        ASSERT_EQ(mode_.MultiWriteFile(kMultiScanFile, 20, row), 0);
    }
    mode_.MultiDeleteFile(kMultiScanFile, false);
    unsigned long resolution = 0, width = 0, height = 0;
    ASSERT_EQ(mode_.DoScale75DPI(&resolution, &width, &height), 0);
    EXPECT_EQ(resolution, 75u);
    ASSERT_EQ(width, 10u);
    ASSERT_EQ(height, 10u);
    const unsigned char* image = mode_.GetImageBuffer();
    for (uint32_t y = 0; y < 10; ++y)
        for (uint32_t x = 0; x < 10; ++x)
            EXPECT_EQ(image[y * 10 + x], (x < 5 ? 40 : 200) + (y < 5 ? 0 : 10)) << x << "," << y;
}

TEST(MultiModeProgressText, OnlyAFormatWithTheExpectedConversionsIsUsed) {
    struct Case {
        const char* format;
        int count;
        const char* expected;
    };
    // Item 2 takes (photos, current, photos) = (3, 2, 3); item 3 (current, photos) = (2, 3).
    // Any other format gives "current / photos".
    const Case cases[] = {
        {"%d photos: %d of %d", 3, "3 photos: 2 of 3"},
        {"100%% %d/%d/%d", 3, "100% 3/2/3"},
        {"%s%s%s", 3, "2 / 3"}, // a string conversion would read a number as a pointer
        {"%d of %d", 3, "2 / 3"},
        {"%d %d %d %d", 3, "2 / 3"},
        {"%n%d%d", 3, "2 / 3"}, // a writing conversion
        {"photo %d of %d", 2, "photo 2 of 3"},
        {"%ld of %d", 2, "2 / 3"},
        {"%d of %d%", 2, "2 / 3"},
    };
    const int item2[3] = {3, 2, 3};
    const int item3[2] = {2, 3};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        Str255 text;
        CMultiMode::FormatProgressText(c.format, c.count, c.count == 3 ? item2 : item3, text);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(text + 1), text[0]), c.expected);
    }
    // A long caption is cut at 255 bytes.
    const std::string longFormat = std::string(300, 'x') + "%d%d%d";
    Str255 text;
    CMultiMode::FormatProgressText(longFormat.c_str(), 3, item2, text);
    EXPECT_EQ(text[0], 255);
}

TEST_F(MultiModeSteps, ProgressOverAnEmptyTotalShowsItsStart) {
    struct Case {
        long done, total, start, end;
        unsigned long percent;
    };
    const Case cases[] = {
        {5, 10, 20, 60, 40}, {0, 0, -1, -1, 0}, {3, 0, 30, 60, 30}, {10, 10, -1, -1, 50},
    };
    for (const Case& c : cases) {
        Iop().scanner.SetStartPercentVal(999);
        mode_.MultiCloseProgress();
        mode_.MultiCreateProgress();
        mode_.MultiSetProgress(c.done, c.total, c.start, c.end);
        EXPECT_EQ(Iop().scanner.GetStartPercentVal(), c.percent);
    }
}

// A controller whose memory transfer gives `rows` rows a strip and ends the image after the
// third, or with no rows never ends it.
class ShortTransferIop : public StandInIop {
public:
    uint32_t rows = 0;
    int strips = 0;
    TW_UINT16 ImageMemXfer(TW_IMAGEMEMXFER* xfer) override {
        // A scan loop without a guard would keep asking: it is stopped after 200 strips.
        if (++strips > 200)
            return TWRC_FAILURE;
        xfer->Rows = rows;
        if (rows == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return TWRC_SUCCESS;
        }
        return strips >= 3 ? TWRC_XFERDONE : TWRC_SUCCESS;
    }
};

TEST_F(MultiModeSteps, AScanThatStopsGivingRowsEndsWithAnErrorInsteadOfWaitingForEver) {
    struct Case {
        uint32_t rows;
        int maxStrips;
    };
    // No rows for longer than the limit of 100 ms (at least 5 ms a strip); or the image ends
    // early. Without the guard the stand-in gives up only after 200 strips.
    const Case cases[] = {{0, 60}, {2, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        delete iop_;
        auto* iop = new ShortTransferIop;
        iop->rows = c.rows;
        iop_ = iop;
        mode_.UseScanner(&iop->scanner);
        mode_.SetStallLimit(std::chrono::milliseconds(100));
        ASSERT_EQ(mode_.AllocateCapDataBuff(), 0);
        SetUIOff(false);
        SetCap(kCapColorMode, kGray8Mode);
        SetCap(kCapMultiPhotoResolution, 75);
        mode_.SetMultiMode(CMultiMode::kPreScan, true);
        EXPECT_NE(mode_.CMultiMode::DoMultiScan(), 0);
        EXPECT_LE(iop->strips, c.maxStrips);
        EXPECT_GE(iop->strips, c.rows == 0 ? 2 : 3);
        mode_.FreeBuffer();
    }
}

// A scanner that first reads the whole area into its spool, moving its progress on but giving
// no rows, for longer than the scan's stall limit; then it hands the rows over one a strip.
class SpoolingIop : public StandInIop {
public:
    static constexpr int kSpoolStrips = 40;
    int strips = 0;
    TW_UINT16 ImageMemXfer(TW_IMAGEMEMXFER* xfer) override {
        // A scan loop that never ends is stopped here.
        if (++strips > 20000)
            return TWRC_FAILURE;
        if (strips <= kSpoolStrips) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            scanner.SetStartPercentVal(static_cast<unsigned long>(strips));
            xfer->Rows = 0;
            return TWRC_SUCCESS;
        }
        xfer->Rows = 1;
        return TWRC_SUCCESS;
    }
};

TEST_F(MultiModeSteps, AScanStillSpoolingIsWaitedForWhileItsProgressMovesOn) {
    // Forty strips of at least 10 ms without rows, against a limit of 200 ms: only the
    // scanner's progress tells that it still reads.
    delete iop_;
    auto* iop = new SpoolingIop;
    iop_ = iop;
    mode_.UseScanner(&iop->scanner);
    mode_.SetStallLimit(std::chrono::milliseconds(200));
    ASSERT_EQ(mode_.AllocateCapDataBuff(), 0);
    SetUIOff(false);
    SetCap(kCapColorMode, kGray8Mode);
    SetCap(kCapMultiPhotoResolution, 75);
    mode_.SetMultiMode(CMultiMode::kPreScan, true);
    EXPECT_EQ(mode_.CMultiMode::DoMultiScan(), 0);
    EXPECT_GT(iop->strips, SpoolingIop::kSpoolStrips);
    EXPECT_LE(iop->strips, 20000);
    mode_.FreeBuffer();
}

} // namespace
} // namespace fv::test
