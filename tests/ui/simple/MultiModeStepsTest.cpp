// The multi-photo mode's runs over a stand-in controller: the scans and the search are
// replaced, everything else (mode word, capabilities, files, pending counts) is the mode's.
#include "MultiModeFixture.h"

#include "core/controller/CIopCaps.h"
#include "imaging/regions/CMultiCropThread.h"
#include "ui/main/window/SMultiCropCommand.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace fv::test {
namespace {

using Steps = std::vector<unsigned short>;

TEST_F(MultiModeSteps, AHostWithoutTheWindowRunsEveryStepFromItsFirstImageInformation) {
    SetUIOff(true);
    iopcaps::SetXferCount(-1);
    EXPECT_FALSE(mode_.MultiScanStart());
    EXPECT_EQ(mode_.steps, (Steps{0x1000, 0x1001, 0x1002, 0x1004, 0x1005}));
    // Mode bits as each step began: started with 0x100 (no window), then the pre-scan and
    // detection bits accumulate; the search ran (0x800).
    EXPECT_EQ(mode_.modeAtStep[1], 0x101u);
    EXPECT_EQ(mode_.modeAtStep[3], 0x101u | 0x2 | 0x4 | 0x800);
    EXPECT_EQ(mode_.GetModeWord(), 0x101u | 0x2 | 0x4 | 0x800 | 0x10 | 0x20);
    EXPECT_TRUE(mode_.IsTransferImage());
    EXPECT_EQ(mode_.GetMaxBlockNum(), 3u);
    EXPECT_EQ(mode_.GetCurrentNum(), 1u);
    EXPECT_EQ(Cap(kCapMultiPhotoMode), 1u);
    EXPECT_EQ(mode_.scans, 1);
}

TEST_F(MultiModeSteps, TheWizardsRunStopsReservedAndTheHostsTransfersDeliverEachPhoto) {
    SetUIOff(false);
    ASSERT_TRUE(mode_.ObeyCommand('MlSn', nullptr));
    EXPECT_EQ(mode_.steps, (Steps{0x1000, 0x1001, 0x1002, 0x1010}));
    EXPECT_EQ(mode_.GetModeWord(), 0x1u | 0x2 | 0x4 | 0x800 | 0x400);
    EXPECT_EQ(iopcaps::GetXferCount(), -1);
    EXPECT_EQ(mode_.scans, 0);

    // The idle pass asks for the scan; the host's image information starts photo 1.
    EventRecord event{};
    mode_.DoEventAction(&event);
    EXPECT_EQ(mode_.scans, 1);
    EXPECT_EQ(iopcaps::GetXferCount(), 1);
    mode_.steps.clear();
    EXPECT_FALSE(mode_.MultiScanStart());
    EXPECT_EQ(mode_.steps, (Steps{0x1004, 0x1005}));

    unsigned short count = 0;
    EXPECT_FALSE(mode_.MultiGetPendingXfer(&count));
    EXPECT_EQ(count, 2);
    EXPECT_FALSE(mode_.MultiScanStart()); // straightens and delivers photo 2
    EXPECT_FALSE(mode_.MultiGetPendingXfer(&count));
    EXPECT_EQ(count, 1);
    EXPECT_FALSE(mode_.MultiScanStart());
    EXPECT_EQ(mode_.slantAreas, (std::vector<uint32_t>{1, 2, 3}));
    // After the last photo the controller answers the count itself and the mode is off.
    EXPECT_TRUE(mode_.MultiGetPendingXfer(&count));
    EXPECT_EQ(Cap(kCapMultiPhotoMode), 0u);
    EXPECT_EQ(mode_.GetMaxBlockNum(), 0u);
}

TEST_F(MultiModeSteps, OneImageAskedAndThreePhotosFoundLeavesTwoPending) {
    // A host outside ask mode 4 is asked for the next photo at the next idle pass; any other
    // host fetches them through its own pending transfers.
    struct Case {
        const char* host;
        int16_t countAfterIdle;
        int scans;
    };
    const Case cases[] = {{"Adobe Systems, Inc.", 2, 1}, {"Working Group", 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        AsHost(c.host);
        SetUIOff(true);
        iopcaps::SetXferCount(1);
        mode_.scans = 0;
        EXPECT_FALSE(mode_.MultiScanStart());
        // Photo 1 is the count asked for: no scan command of the mode's own.
        EXPECT_EQ(mode_.scans, 0);
        unsigned short count = 0;
        EXPECT_FALSE(mode_.MultiGetPendingXfer(&count));
        EXPECT_EQ(count, 2);
        EXPECT_EQ(mode_.GetCurrentNum(), 2u);
        EventRecord event{};
        mode_.DoEventAction(&event);
        EXPECT_EQ(iopcaps::GetXferCount(), c.countAfterIdle);
        EXPECT_EQ(mode_.scans, c.scans);
        mode_.MultiGetPendingReset();
        mode_.AllResetMultiMode();
    }
}

TEST_F(MultiModeSteps, ACancelledPreScanKeepsOnlyItsBitsAndTurnsTheModeOff) {
    SetUIOff(false);
    mode_.scanError = 3;
    mode_.ObeyCommand('MlSn', nullptr);
    EXPECT_EQ(mode_.steps, (Steps{0x1000, 0x1001, 0x1006}));
    EXPECT_EQ(mode_.GetModeWord(), 0x3u);
    EXPECT_EQ(Cap(kCapMultiPhotoMode), 0u);
    EXPECT_EQ(Iop().scanner.GetScanError(), 3);
}

TEST_F(MultiModeSteps, NothingFoundWithTheWindowIsACancel) {
    SetUIOff(false);
    mode_.searchError = kNothingFound;
    mode_.ObeyCommand('MlSn', nullptr);
    EXPECT_EQ(mode_.steps, (Steps{0x1000, 0x1001, 0x1002, 0x1006}));
    EXPECT_EQ(Iop().scanner.GetScanError(), -128);
    EXPECT_FALSE(mode_.IsFileCreated(kMultiScanFile));
}

TEST_F(MultiModeSteps, OneDocumentForAHostWithoutTheWindowIsTheWholeScanWhenNoBlockIsFound) {
    // One image asked for without the window: the block selection looks at the scan at 75 dpi;
    // a plain scan has no block, so the scan is taken as one document.
    SetUIOff(true);
    SetCap(kCapSingleScan, 1);
    iopcaps::SetXferCount(1);
    EXPECT_FALSE(mode_.MultiScanStart());
    EXPECT_EQ(mode_.steps, (Steps{0x1000, 0x1001, 0x1002, 0x1004, 0x1005}));
    EXPECT_EQ(mode_.GetModeWord() & 0x800, 0u) << "the photo search ran";
    ASSERT_EQ(mode_.GetMaxBlockNum(), 1u);
    EXPECT_TRUE(mode_.GetSelfAdjust());
    // The 8 x 6 scan at 75 dpi, in whole pixels, and back at the scan's resolution.
    const uint32_t x = mode_.GetXResolution(), y = mode_.GetYResolution();
    ASSERT_GT(x, 0u);
    const uint32_t w75 = 8 * 75 / x, h75 = 6 * 75 / y;
    const TRect<double>& area = mode_.GetAreas()[1].rect;
    EXPECT_EQ(area.left, 0.0);
    EXPECT_EQ(area.top, 0.0);
    EXPECT_EQ(area.right, double(w75 * x / 75));
    EXPECT_EQ(area.bottom, double(h75 * y / 75));
}

TEST_F(MultiModeSteps, TheScanningWindowsFramesAreScannedOnceAndReservedForTheHost) {
    SetUIOff(false);
    TArray<SPoly> frames;
    TRect<double> a, b;
    a.SetRect(100, 50, 200, 120);
    b.SetRect(300, 400, 350, 460);
    frames.AddItem(SPoly(a));
    frames.AddItem(SPoly(b));
    SMultiCropMainWindow record;
    record.previewDpi = 150;
    record.polygons = &frames;
    mode_.DoMultipleMode(0x1008, &record);
    EXPECT_EQ(mode_.steps, (Steps{0x1008, 0x1003, 0x1010}));
    EXPECT_EQ(mode_.GetRunKind(), 1);
    EXPECT_EQ(mode_.GetMaxBlockNum(), 2u);
    EXPECT_EQ(mode_.GetAreaResolution(), 150u);
    EXPECT_EQ(mode_.GetModeWord(), 0x8u | 0x400);
    EXPECT_EQ(mode_.scans, 0);

    // Another sender's record is not read and starts nothing.
    mode_.MultiGetPendingReset();
    mode_.AllResetMultiMode();
    mode_.steps.clear();
    record.header.tag = kMultiCropFromFilm;
    mode_.DoMultipleMode(0x1008, &record);
    EXPECT_EQ(mode_.steps, (Steps{0x1008}));
    EXPECT_EQ(mode_.GetModeWord(), 0u);
}

TEST_F(MultiModeSteps, CodesWithoutAStepDoNothing) {
    for (unsigned short code : {0x0FFF, 0x1009, 0x100A, 0x100F, 0x1011}) {
        mode_.DoMultipleMode(code, nullptr);
        EXPECT_EQ(mode_.GetModeWord(), 0u) << code;
    }
    EXPECT_EQ(Cap(kCapMultiPhotoMode), 0u);
}

TEST_F(MultiModeSteps, TheTemporaryFilesAreTheOwnersOnlyHoldTheRowsAndGoAtTheEnd) {
    SetUIOff(true);
    iopcaps::SetXferCount(-1);
    mode_.MultiScanStart();
    const std::string scanPath = mode_.FilePath(kMultiScanFile);
    const std::string correctedPath = mode_.FilePath(kMultiCorrectedFile);
    struct stat st {};
    ASSERT_EQ(::lstat(scanPath.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 8 * 6 * 3);
    ASSERT_EQ(::lstat(correctedPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 5 * 3 * 3);
    // The delivery reads the corrected picture, photo 1's bytes.
    EXPECT_TRUE(mode_.IsCorrectedImage());
    ASSERT_EQ(mode_.OpenFileImage(), 0);
    unsigned char row[15] = {};
    ASSERT_EQ(mode_.ReadFileImage(1, 15, row), 0);
    EXPECT_EQ(row[0], 1);
    EXPECT_EQ(row[14], 1);
    mode_.MultiGetPendingReset();
    EXPECT_NE(::lstat(scanPath.c_str(), &st), 0);
    EXPECT_NE(::lstat(correctedPath.c_str(), &st), 0);
}

TEST_F(MultiModeSteps, APlantedLinkUnderTheFileNameIsNeitherFollowedNorWritten) {
    SetUIOff(true);
    const std::string scanPath = mode_.FilePath(kMultiScanFile);
    ASSERT_FALSE(scanPath.empty());
    const std::string target = scanPath + ".target";
    ASSERT_EQ(::symlink(target.c_str(), scanPath.c_str()), 0);
    mode_.MultiScanStart();
    struct stat st {};
    EXPECT_NE(::stat(target.c_str(), &st), 0) << "the link was followed";
    EXPECT_NE(Iop().scanner.GetScanError(), 0);
    ::unlink(scanPath.c_str());
}

} // namespace
} // namespace fv::test
