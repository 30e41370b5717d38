// A multi-photo mode over a stand-in controller whose scans and search are replaced:
// everything else (mode word, capabilities, files, pending counts) is the mode's own.
#pragma once

#include "core/ControllerFixture.h"

#include "core/twain/CCapMgr.h"
#include "core/twain/tpm.h"
#include "imaging/regions/CMultiCropThread.h"
#include "ui/simple/CMultiMode.h"
#include "ui/simple/multi/MultiCaps.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <vector>

namespace fv::test {

using namespace multicaps;

// A run whose scan writes a small image into the scan file, whose search finds `found`
// photos and whose straightening hands back a 5 × 3 picture of the current photo.
class StepMode : public CMultiMode {
public:
    // Set either of these errors to a nonzero value to make the scan or the search fail with it.
    short scanError = 0;
    short searchError = 0;
    uint32_t found = 3;
    // Filled in step with modeAtStep: the same index gives a step and the mode word it started
    // with.
    std::vector<unsigned short> steps;
    std::vector<uint32_t> modeAtStep;
    int scans = 0;
    std::vector<uint32_t> slantAreas;

    // Records before handing on, so steps started from within a step appear after it, and the mode
    // word is the one from before the step changed anything.
    void DoMultipleMode(unsigned short code, void* param) override {
        steps.push_back(code);
        modeAtStep.push_back(GetModeWord());
        CMultiMode::DoMultipleMode(code, param);
    }
    Boolean ObeyCommand(CommandT command, void* param) override {
        // The scan command is counted and reported as handled without reaching the real mode;
        // other commands go through.
        if (command == 'Scan') {
            ++scans;
            return true;
        }
        return CMultiMode::ObeyCommand(command, param);
    }
    using CMultiMode::FindAreas;
    using CMultiMode::GetStadImage;
    void UseScanner(CScanner* scanner) { mScanner = scanner; }
    void SetResolutions(uint32_t x, uint32_t y, uint32_t requested) {
        mXResolution = x, mYResolution = y, mRequestedResolution = requested;
    }
    void SetCorrectedSize(uint32_t width, uint32_t height) {
        mCorrectedWidth = width, mCorrectedHeight = height;
    }
    void SetScanSize(uint32_t width, uint32_t height) { mScanWidth = width, mScanHeight = height; }
    void SetRunKind(uint8_t kind) { mRunKind = kind; }
    void SetStallLimit(std::chrono::milliseconds limit) { mStallLimit = limit; }

protected:
    short CheckNecessaryFiles() override { return 0; }
    short DoMultiScan() override {
        // The real capability step runs first, so its errors win over scanError and its effects
        // are there even when the scan is made to fail.
        if (short err = SetScanCapability())
            return err;
        if (scanError)
            return scanError;
        // 8 × 6 gray pixels whatever the capabilities asked: the search is a stand-in too.
        mScanWidth = 8;
        mScanHeight = 6;
        // The buffer follows the colour mode the capabilities set: six rows of whatever RowBytes
        // gives for 8 pixels.
        const std::vector<unsigned char> rows(size_t(RowBytes(GetScanColorMode(), 8)) * 6, 200);
        if (short err = MultiCreateFile(kMultiScanFile, true))
            return err;
        // The result is kept until after the next call, which therefore runs even when writing
        // failed.
        const short err = MultiWriteFile(kMultiScanFile, rows.size(), rows.data());
        MultiDeleteFile(kMultiScanFile, false);
        return err;
    }
    short SearchOnImage(const SMCImageInfo&, bool, unsigned long& count) override {
        // A failing search reports no photos and adds no areas, whatever found says.
        count = searchError ? 0 : found;
        for (uint32_t i = 0; i < count; ++i) {
            TRect<double> r;
            // Areas are 8 × 6 and start 10 apart, so they never overlap: the third spans 20 to 28.
            r.SetRect(10.0 * i, 5, 10.0 * i + 8, 11);
            mAreas.AddItem(SPoly(r));
        }
        return searchError;
    }
    short RunSlantCorrection() override {
        slantAreas.push_back(mCurrentArea);
        // Every byte is the low byte of the area number, so a test can tell from the pixels which
        // photo it got. The 45 bytes are 3 rows of 5 × 3, matching the row length 15 below, and
        // they live only until this method returns.
        std::vector<unsigned char> picture(5 * 3 * 3, uint8_t(mCurrentArea));
        SMCImageInfo info{uint32_t(kColor8Mode), 5, 3, 15, 300, 300, 0, 0, picture.data()};
        return SetCorrectSlantImage(&info, true);
    }
};

class MultiModeSteps : public ControllerFixture {
protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        Iop();
        mode_.UseScanner(&Iop().scanner);
        // The capability buffer has to exist before SetCap below; if it cannot be made, the set-up
        // stops here.
        ASSERT_EQ(mode_.AllocateCapDataBuff(), 0);
        SetCap(kCapColorMode, kColor8Mode);
        // The search's settings files in the driver's preferences folder.
        const char* prefs = std::getenv("FV_LOCAL_PREFERENCES_DIR");
        ASSERT_NE(prefs, nullptr);
        const std::filesystem::path folder = std::filesystem::path(prefs) / "Quelmora 7100K";
        std::filesystem::create_directories(folder);
        // The streams are temporaries, closed at the end of their statements, so the files are
        // complete before a test reads them.
        std::ofstream(folder / "QVR7731 MultiCrop.txt") << "BasisResolution = 75\n";
        std::ofstream(folder / "QVR7731 Threshold.txt") << "0\r0\r1\r2\r3\r4\r5\r6\r7\r8\r9\r0\r";
        std::ofstream(folder / "QVR7731 Binarization.txt") << "1\r2\r3\r4\r5\r6\r7\r8\r9\r";
    }
    void TearDown() override {
        // Frees the mode's buffers while the controller fixture is still set up.
        mode_.FreeBuffer();
        ControllerFixture::TearDown();
    }
    StepMode mode_;
};

inline // The host's names as the host table reads them.
void AsHost(const char* manufacturer) {
    TW_IDENTITY id{};
    // Writes at most the size of the field and always ends the text, so an overlong name is cut.
    // Only the manufacturer varies between tests.
    std::snprintf(id.Manufacturer, sizeof id.Manufacturer, "%s", manufacturer);
    std::snprintf(id.ProductFamily, sizeof id.ProductFamily, "%s", "Family");
    std::snprintf(id.ProductName, sizeof id.ProductName, "%s", "Product");
    tpm::SetAppIdentity(id);
}

} // namespace fv::test
