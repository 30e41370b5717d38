// An opened source ready to scan, for the tests of the scan parameters, the memory transfer and
// their triplets: the capability store of the descriptor table, a controller on a device whose
// line buffer the test fills in place of the scan thread, temporary files in a folder of the
// test's own, and the host's strips put together into the image the host would see.
#pragma once

#include "core/support/CCommonRoutine.h"
#include "TpmTestSupport.h"

#include "classlib/LAttachment.h"
#include "core/controller/CIop.h"
#include "core/runtime/CThread.h"
#include "core/twain/CCapMgr.h"
#include "core/twain/CapDescTable.h"
#include "core/twain/UTwHelper.h"
#include "pipeline/buffers/CImageBuffer.h"
#include "pipeline/device/CScanner.h"
#include "pipeline/transfer/CRotateBand.h"
#include "support/Raster.h"
#include "support/TestEnvironment.h"
#include "toolbox/Files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fv::test {

// A device whose final scan makes the line buffer and leaves the rows to the test.
class TestScanner : public CScanner {
public:
    void SetFilmScanArea(TRect<uint32_t>&) override {}
    short Scan() override {
        ++scans;
        const short err = StartScan();
        fed = 0;
        return err ? err : scanResult;
    }
    // Reading rows is where a scan error that arose meanwhile shows.
    void GetImageData(unsigned long& rows, unsigned char* dst) override {
        if (++reads == errorAtRead)
            SetScanError(errorCode);
        CScanner::GetImageData(rows, dst);
    }
    // A strip begins by clearing the error; the rows the scan thread adds meanwhile come in
    // then (none unless the test asks for them, the test feeds them itself).
    void ClearScanError() override {
        CScanner::ClearScanError();
        Feed(feedPerStrip);
    }
    // Appends up to n more rows of the source, as the scan thread would.
    void Feed(uint32_t n) {
        for (; n > 0 && fed < source.height; --n, ++fed)
            if (!mImageBuffer ||
                !mImageBuffer->Append(&source.bytes[size_t(fed) * source.rowBytes]))
                break;
    }
    const TRect<double>& OutputArea() const { return mOutputArea; }
    uint8_t OutputBits() const { return mOutputBits; }

    Raster source;
    uint32_t fed = 0;
    uint32_t feedPerStrip = 0;
    int scans = 0;
    short scanResult = 0;
    int reads = 0;
    int errorAtRead = -1;
    short errorCode = -128;
};

// The controller on the test device, with the calls of its other duties recorded.
class TestIop : public CIop {
public:
    explicit TestIop(int32_t tempDirID) : mTempDirID(tempDirID) { mScanner = &device; }
    ~TestIop() override {
        DeleteRotateBand();
        mScanner = nullptr;
    }
    short GetFolderMdata(short* vRefNum, long* dirID) override {
        *vRefNum = 0;
        *dirID = mTempDirID;
        return 0;
    }
    Boolean ObeyCommand(CommandT command, void* param) override {
        if (command == 'piCl') {
            ++cancelChecks;
            if (cancelChecks == hostCancelAt)
                *static_cast<uint8_t*>(param) = 1;
            return true;
        }
        return CIop::ObeyCommand(command, param);
    }
    void PlaySound(const FSSpec&) override { ++sounds; }
    // The progress window is not what these tests are about: it always opens.
    short CreateProgressWindow(bool) override { return 0; }
    void CloseProgressWindow() override { ++progressClosed; }

    bool XferRunning() const { return mXferRunning != 0; }
    bool HasBandFile() const { return mRotateBand != nullptr; }

    TestScanner device;
    int cancelChecks = 0;
    int hostCancelAt = -1;
    int sounds = 0;
    int progressClosed = 0;

private:
    int32_t mTempDirID;
};

// An attachment answering one message of the controller with a function of its own.
class TestAttachment : public LAttachment {
public:
    TestAttachment(MessageT message, std::function<bool(void*)> answer)
        : LAttachment(message), mAnswer(std::move(answer)) {}
    Boolean Execute(MessageT message, void* param) override {
        return message == mMessage ? mAnswer(param) : true;
    }

private:
    std::function<bool(void*)> mAnswer;
};

// The source opened by a host: the store, the controller and the state 4.
class XferTest : public TpmTest {
protected:
    void SetUp() override {
        TpmTest::SetUp();
        ASSERT_EQ(noErr, fv::files::DirIDForPath(temp_.path(), tempDirID_));
        // The host table reads the identity the last opening kept.
        OpenAs("Working Group", "Direct-Connect", "Any Host");
        Build();
    }
    void TearDown() override {
        iop_.reset();
        store_.reset();
        CThread::CleanupThreads();
        tpm::SetUiLess(false);
        TpmTest::TearDown();
    }
    void Build() {
        store_ = std::make_unique<CCapMgr>();
        store_->MakeCapability(sCapDesc, sNumOfCapDesc);
        iop_ = std::make_unique<TestIop>(tempDirID_);
        tpm::SetState(eTwainState_Opened);
    }
    // Opens the source again for a host of these names (the host table reads them).
    void AsHost(const char* manufacturer, const char* family, const char* product) {
        iop_.reset();
        store_.reset();
        OpenAs(manufacturer, family, product);
        Build();
    }

    static void Set(uint32_t id, uint32_t value) { CCapMgr::SetCapValue(id, value, -1); }
    static void SetFix(uint32_t id, float value) {
        const TW_FIX32 fix = UTwHelper::FloatToFix32(value);
        uint32_t word;
        std::memcpy(&word, &fix, sizeof word);
        CCapMgr::SetCapValue(id, word, -1);
    }
    // The output area: top, left, bottom, right in pixels.
    static void SetArea(double top, double left, double bottom, double right) {
        const uint32_t ids[] = {0x8016, 0x8017, 0x8018, 0x8019};
        const double edges[] = {top, left, bottom, right};
        for (int i = 0; i < 4; ++i)
            CCapMgr::SetCapPtr(ids[i], &edges[i]);
    }
    // A pixel format as the capability handlers keep it: colour mode, pixel type, bit depth.
    static void SetMode(uint32_t colorMode) {
        static const uint32_t kType[] = {TWPT_BW,  TWPT_GRAY, TWPT_GRAY,
                                         TWPT_RGB, TWPT_RGB,  TWPT_RGB};
        static const uint32_t kDepth[] = {1, 8, 16, 8, 8, 16};
        Set(0x8001, colorMode);
        Set(ICAP_PIXELTYPE, kType[colorMode]);
        Set(ICAP_BITDEPTH, kDepth[colorMode]);
    }
    static uint32_t ModeBits(uint32_t colorMode) {
        static const uint32_t kBits[] = {1, 8, 16, 24, 24, 48};
        return kBits[colorMode];
    }
    // A scan of `width` x `height` pixels in the colour mode, rotated, with the host's pixel
    // flavour that leaves the values as scanned.
    void Image(uint32_t colorMode, uint32_t width, uint32_t height, uint32_t rotation = 0,
               uint32_t xResolution = 300, uint32_t yResolution = 300) {
        SetMode(colorMode);
        SetFix(ICAP_XRESOLUTION, xResolution);
        SetFix(ICAP_YRESOLUTION, yResolution);
        Set(0x801C, 100);
        SetArea(0, 0, height, width);
        Set(ICAP_ORIENTATION, rotation);
        Set(ICAP_PIXELFLAVOR, colorMode == 0 ? TWPF_VANILLA : TWPF_CHOCOLATE);
        iop_->device.source = PatternRaster(width, height, ModeBits(colorMode));
    }
    // The controller's folder for temporary files: the process's private folder, made inside
    // the folder the controller names (temp_).
    std::string TempFolder() const {
        short vRefNum = 0;
        long dirID = 0;
        std::string path;
        if (kFindTempFolder(&vRefNum, &dirID) != noErr ||
            fv::files::PathForDirID(int32_t(dirID), path) != noErr)
            return temp_.path();
        return path;
    }
    std::string BandPath() const { return TempFolder() + "/" + CRotateBand::kFileName; }
    bool BandFileExists() const {
        struct stat st {};
        return ::lstat(BandPath().c_str(), &st) == 0;
    }

    TempDir temp_;
    int32_t tempDirID_ = 0;
    std::unique_ptr<CCapMgr> store_;
    std::unique_ptr<TestIop> iop_;
};

// What a strip said of itself, copied out of the host's packed record.
struct Strip {
    uint32_t bytesPerRow, columns, rows, xOffset, yOffset, bytesWritten;

    explicit Strip(const TW_IMAGEMEMXFER& x)
        : bytesPerRow(x.BytesPerRow), columns(x.Columns), rows(x.Rows), xOffset(x.XOffset),
          yOffset(x.YOffset), bytesWritten(x.BytesWritten) {}
};

// Puts the host's strips together into the image it would see.
struct Assembly {
    Assembly(const TW_IMAGEINFO& info)
        : image(uint32_t(info.ImageWidth), uint32_t(info.ImageLength),
                uint32_t(info.BitsPerPixel)) {}

    // Places one strip; false (with a failure) when it does not describe itself consistently.
    bool Place(const Strip& x, const uint8_t* data) {
        if (x.rows == 0 || x.columns == 0) {
            EXPECT_EQ(x.bytesWritten, 0u);
            return !::testing::Test::HasFailure();
        }
        EXPECT_EQ(x.bytesPerRow, (x.columns * image.bits + 7) / 8);
        EXPECT_EQ(x.bytesWritten, x.bytesPerRow * x.rows);
        EXPECT_LE(x.xOffset + x.columns, image.width);
        EXPECT_LE(x.yOffset + x.rows, image.height);
        if (::testing::Test::HasFailure())
            return false;
        Raster tile(x.columns, x.rows, image.bits);
        for (uint32_t r = 0; r < x.rows; ++r)
            std::memcpy(&tile.bytes[size_t(r) * tile.rowBytes], data + size_t(r) * x.bytesPerRow,
                        tile.rowBytes);
        for (uint32_t r = 0; r < x.rows; ++r)
            for (uint32_t c = 0; c < x.columns; ++c)
                image.Set(x.xOffset + c, x.yOffset + r, tile.Get(c, r));
        return true;
    }

    Raster image;
};

} // namespace fv::test
