/*
 * Checks how negotiated settings become the image a host is told about and the record that sets up
 * a scan. The tests store capabilities through the fixture's helpers, then query the controller
 * for image info, scan lengths or input resolution, or call SetScanParameter. The record is caught
 * by an attachment, which gets a pointer to it while SetScanParameter runs, or its effect is read
 * back from the device. Settings last until they are set again, so later steps within a test build
 * on earlier ones.
 */
#include "XferTestSupport.h"

#include "pipeline/device/CScanFlow.h"
#include "pipeline/device/SScanParam.h"

using namespace fv::test;

namespace {

class ScanParamTest : public XferTest {
protected:
    // The final-scan record as the attachments see it.
    SScanParam FinalRecord() {
        // Starts zeroed, so a record full of zeros comes back if the attachment is never called.
        SScanParam seen{};
        iop_->AddAttachment(new TestAttachment(10007, [&](void* p) {
            // Copies the whole record, because the checks run after SetScanParameter has returned.
            seen = *static_cast<const SScanParam*>(static_cast<CIop::SScanParamAttach*>(p)->record);
            return true;
        }));
        iop_->SetScanParameter(false, 0, nullptr);
        // The lambda refers to the local above, so the attachment has to go before this function
        // returns.
        iop_->RemoveAllAttachments();
        return seen;
    }
};

// One row of settings and the image info they must give. In the host-scaling row the factor is
// 200/150, so an area 150 wide and 300 high gives 200 x 400.
struct InfoCase {
    const char* what;
    uint32_t colorMode;
    float xScaling;
    // A percentage. On its own it leaves the size alone; it matters once xScaling differs from 1,
    // as the divisor of the host's scale.
    uint32_t outputScale;
    // Zero means none. Otherwise the output scale counts as 100 in the size: at xScaling 1.5, 100
    // pixels become 150 although outputScale is 150.
    uint32_t fixedResolution;
    // Edges in pixels, possibly fractional. The difference is what gets truncated: 121.7 - 20.25 =
    // 101.45 gives 101.
    double top, left, bottom, right;
    uint32_t rotation;
    // Turns on width alignment. Line art with an odd number of bytes, beyond one, loses the last:
    // 23 pixels take 3 bytes and become 16, while 31 take 4 and stay. Gray 8 drops to an even
    // width, 101 to 100.
    bool microsoftHost;
    int32_t width, length;
    int16_t bitsPerPixel, samples;
};

// Expected sizes worked out by hand from the area, the scale and the host's alignment.
const InfoCase kInfoCases[] = {
    {"colour 24", 3, 1.0f, 100, 0, 0, 0, 300, 200, 0, false, 200, 300, 24, 3},
    {"colour 48 quarter turn swaps", 5, 1.0f, 100, 0, 0, 0, 300, 200, 1, false, 300, 200, 48, 3},
    {"gray 16 truncates", 2, 1.0f, 100, 0, 10.5, 20.25, 110.9, 121.7, 0, false, 101, 100, 16, 1},
    {"output scale alone leaves the area", 1, 1.0f, 150, 0, 0, 0, 80, 60, 0, false, 60, 80, 8, 1},
    {"host scaling x200/150", 1, 2.0f, 150, 0, 0, 0, 300, 150, 0, false, 200, 400, 8, 1},
    {"host scaling equal to the output scale", 1, 1.5f, 150, 0, 0, 0, 300, 150, 0, false, 150, 300,
     8, 1},
    {"fixed resolution makes the output scale 100", 1, 1.5f, 150, 600, 0, 0, 100, 100, 0, false,
     150, 150, 8, 1},
    {"line art 23 wide aligned to 16", 0, 1.0f, 100, 0, 0, 0, 50, 23, 0, true, 16, 50, 1, 1},
    {"line art one byte stays", 0, 1.0f, 100, 0, 0, 0, 50, 8, 0, true, 8, 50, 1, 1},
    {"line art even bytes stay", 0, 1.0f, 100, 0, 0, 0, 50, 31, 0, true, 31, 50, 1, 1},
    {"gray 8 made even", 1, 1.0f, 100, 0, 0, 0, 50, 101, 0, true, 100, 50, 8, 1},
    {"gray 8 odd for other hosts", 1, 1.0f, 100, 0, 0, 0, 50, 101, 0, false, 101, 50, 8, 1},
    {"gray 16 never aligned", 2, 1.0f, 100, 0, 0, 0, 50, 101, 0, true, 101, 50, 16, 1},
    {"alignment after the turn", 1, 1.0f, 100, 0, 0, 0, 101, 40, 3, true, 100, 40, 8, 1},
};

} // namespace

TEST_F(ScanParamTest, ImageInfoAnswersTheNegotiatedImage) {
    for (const InfoCase& c : kInfoCases) {
        SCOPED_TRACE(c.what);
        if (c.microsoftHost)
            AsHost("Microsoft", "Office", "Word");
        else
            AsHost("Working Group", "Direct-Connect", "Any Host");
        SetMode(c.colorMode);
        // The two resolutions differ so that a swap of the axes shows up in the checks below.
        SetFix(ICAP_XRESOLUTION, 300);
        SetFix(ICAP_YRESOLUTION, 150);
        SetFix(ICAP_XSCALING, c.xScaling);
        Set(0x801C, c.outputScale);
        Set(0x8084, c.fixedResolution);
        SetArea(c.top, c.left, c.bottom, c.right);
        Set(ICAP_ORIENTATION, c.rotation);

        TW_IMAGEINFO info{};
        ASSERT_EQ(iop_->GetImageInfo(&info), TWRC_SUCCESS);
        EXPECT_EQ(info.ImageWidth, c.width);
        EXPECT_EQ(info.ImageLength, c.length);
        EXPECT_EQ(info.BitsPerPixel, c.bitsPerPixel);
        EXPECT_EQ(info.SamplesPerPixel, c.samples);
        // Depth is split evenly over the samples, 48 / 3 = 16 for colour 48, and the slots beyond
        // the sample count must read 0.
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(info.BitsPerSample[i], i < c.samples ? c.bitsPerPixel / c.samples : 0);
        // The resolutions of the image's own axes: a quarter turn swaps the glass's two.
        const bool quarter = c.rotation == TWOR_ROT90 || c.rotation == TWOR_ROT270;
        EXPECT_EQ(info.XResolution.Whole, quarter ? 150 : 300);
        EXPECT_EQ(info.YResolution.Whole, quarter ? 300 : 150);
        EXPECT_EQ(info.PixelType, c.colorMode == 0  ? TWPT_BW
                                  : c.colorMode < 3 ? TWPT_GRAY
                                                    : TWPT_RGB);
    }
}

TEST_F(ScanParamTest, AlignmentNeedsTheAttachmentsConsent) {
    AsHost("Microsoft", "Office", "Word");
    SetMode(1);
    SetArea(0, 0, 50, 101);
    // This refusal is what keeps the odd width: the same host, mode and area give 100 in the table
    // above.
    iop_->AddAttachment(new TestAttachment(10016, [](void*) { return false; }));
    TW_IMAGEINFO info{};
    ASSERT_EQ(iop_->GetImageInfo(&info), TWRC_SUCCESS);
    EXPECT_EQ(info.ImageWidth, 101);
}

TEST_F(ScanParamTest, FinalResolutionAndAreaFollowTheScale) {
    struct Case {
        float xScaling;
        uint32_t outputScale, fixed;
        float x, y;
        double right, bottom;
    } cases[] = {
        // 300 x 150%; the area is already in pixels of the output image.
        {1.0f, 150, 0, 450, 225, 100, 60},
        // The host's 200% rules: 300 x 2, 150 x 2, every edge x 200/150.
        {2.0f, 150, 0, 600, 300, 100 * 200.0 / 150, 60 * 200.0 / 150},
        {1.0f, 150, 600, 600, 600, 100, 60},
    };
    // Each pass sets all the scaling settings again, so no case inherits a value from the one
    // before.
    for (const Case& c : cases) {
        SetMode(3);
        SetFix(ICAP_XRESOLUTION, 300);
        SetFix(ICAP_YRESOLUTION, 150);
        SetFix(ICAP_XSCALING, c.xScaling);
        Set(0x801C, c.outputScale);
        Set(0x8084, c.fixed);
        // Top, left, bottom, right: 100 wide and 60 high. At 200/150 the right edge becomes 133.33
        // and the bottom 80.
        SetArea(0, 0, 60, 100);
        const SScanParam p = FinalRecord();
        EXPECT_FLOAT_EQ(p.xResolution, c.x);
        EXPECT_FLOAT_EQ(p.yResolution, c.y);
        EXPECT_DOUBLE_EQ(p.area.right, c.right);
        EXPECT_DOUBLE_EQ(p.area.bottom, c.bottom);
        EXPECT_EQ(p.outputClass, 2);
        EXPECT_EQ(p.outputBits, 24);
    }
}

TEST_F(ScanParamTest, FinalRecordCarriesTheSettings) {
    SetMode(1);
    SetArea(5, 7, 55, 107);
    Set(ICAP_ORIENTATION, 3);
    Set(0x8002, 1);
    Set(0x8014, 1);
    Set(0x801B, 1);
    Set(0x8418, 2);
    Set(0x8012, 1);
    Set(0x8013, 1);
    SetFix(ICAP_THRESHOLD, 140);
    SScanParam p = FinalRecord();
    EXPECT_EQ(p.rotation, 3);
    EXPECT_EQ(p.mirror, 1);
    EXPECT_EQ(p.negative, 1);
    EXPECT_EQ(p.calibrateEveryScan, 1);
    EXPECT_EQ(p.unsharp, 2);
    EXPECT_EQ(p.threshold, 140);
    EXPECT_EQ(p.colorSetting, 1u);
    // Dust removal is valid for a reflective scan that is not black and white: it is kept.
    EXPECT_EQ(p.dustRemoval, 1u);
    EXPECT_EQ(p.outputClass, 1);
    EXPECT_EQ(p.outputBits, 8);
    // Line art has no unsharp masking.
    SetMode(0);
    // The stored 2 is still there; the mode alone makes the record say 0.
    EXPECT_EQ(FinalRecord().unsharp, 0);
    // The colour variant follows the host's preference without the user interface.
    SetMode(3);
    EXPECT_EQ(FinalRecord().colorVariant, 0);
    Set(0x800A, 1);
    Set(0x800E, 1);
    EXPECT_EQ(FinalRecord().colorVariant, 1);
}

TEST_F(ScanParamTest, FinalAreaNarrowedToTheAlignedWidth) {
    AsHost("Microsoft", "Office", "Word");
    SetMode(0);
    SetArea(10, 4, 60, 27);
    // The left edge stays and the right one moves: 4 + 16 = 20.
    EXPECT_DOUBLE_EQ(FinalRecord().area.right, 20); // 23 wide becomes 16
    // Under a quarter turn the image's width runs down the area.
    SetMode(1);
    // 101 high and 23 wide. Turned, the 101 becomes the image's width and is cut to 100, so the
    // bottom moves to 10 + 100 = 110 and the right edge keeps its 27.
    SetArea(10, 4, 111, 27);
    Set(ICAP_ORIENTATION, 1);
    const SScanParam p = FinalRecord();
    EXPECT_DOUBLE_EQ(p.area.bottom, 110);
    EXPECT_DOUBLE_EQ(p.area.right, 27);
}

TEST_F(ScanParamTest, PreviewIsDeliveredAsScanned) {
    CScanFlow flow;
    ASSERT_NE(flow.Change(SFlowHeader{6, 0, 0x2}), nullptr); // a row that scans colour 48
    // Gray 8 and dust removal 1 are stored so the checks can tell that the preview takes neither:
    // it reports colour 48 and dust removal 3.
    SetMode(1);
    Set(0x8012, 1);
    SScanParam seen{};
    iop_->AddAttachment(new TestAttachment(10006, [&](void* p) {
        seen = *static_cast<const SScanParam*>(static_cast<CIop::SScanParamAttach*>(p)->record);
        return true;
    }));
    // The rectangle takes left, top, right, bottom, unlike SetArea, which starts with the top. The
    // bottom here is 42.
    const TRect<double> area(1, 2, 31, 42);
    iop_->SetScanParameter(true, 75, &area);
    EXPECT_FLOAT_EQ(seen.xResolution, 75);
    EXPECT_DOUBLE_EQ(seen.area.bottom, 42);
    EXPECT_EQ(seen.dustRemoval, 3u);
    EXPECT_EQ(seen.colorVariant, 0);
    EXPECT_EQ(seen.scanClass, 2);
    EXPECT_EQ(seen.scanBits, 48);
    EXPECT_EQ(seen.outputClass, 2);
    EXPECT_EQ(seen.outputBits, 48);
    EXPECT_EQ(iop_->device.OutputBits(), 48);
}

TEST_F(ScanParamTest, AnAttachmentMayReplaceTheRecord) {
    SetMode(3);
    SetArea(0, 0, 60, 100);
    // Lives on the test's stack and is handed over by address, so it must outlast the
    // SetScanParameter call.
    SScanParam replacement{};
    replacement.xResolution = replacement.yResolution = 200;
    replacement.area = TRect<double>(0, 0, 10, 20);
    // Gray 8 differs from the colour 24 that mode 3 would give, so the device's 8 bits can come
    // only from this record.
    replacement.outputClass = 1;
    replacement.outputBits = 8;
    iop_->AddAttachment(new TestAttachment(10007, [&](void* p) {
        // Redirects the pointer and leaves the controller's own record unchanged. The device's
        // area and depth must then come from the new target, even though the handler returns
        // false.
        static_cast<CIop::SScanParamAttach*>(p)->record = &replacement;
        return false;
    }));
    iop_->SetScanParameter(false, 0, nullptr);
    EXPECT_DOUBLE_EQ(iop_->device.OutputArea().right, 10);
    EXPECT_EQ(iop_->device.OutputBits(), 8);
}

// The area is 30 high and 70 wide. A quarter turn makes the image 30 wide and 70 long, yet the
// scan length stays 30 because it counts lines on the source side.
TEST_F(ScanParamTest, ProgressCountsSourceLinesOfAnUnbufferedQuarterTurn) {
    SetMode(1);
    SetArea(0, 0, 30, 70);
    EXPECT_EQ(iop_->GetMaxScanLength(), 30u);
    Set(ICAP_ORIENTATION, 1);
    // The memory transfer has not chosen the band file: the source lines run along the width.
    EXPECT_EQ(iop_->GetMaxScanLength(), 30u);
    EXPECT_EQ(iop_->GetMaxScanWidth(), 30u);
    SetFix(ICAP_XRESOLUTION, 300);
    Set(0x801C, 150);
    // 300 x 150 / 100 = 450; a fixed resolution then replaces the product altogether.
    EXPECT_EQ(iop_->GetInputResolution(), 450u);
    Set(0x8084, 1200);
    EXPECT_EQ(iop_->GetInputResolution(), 1200u);
}

TEST_F(ScanParamTest, ImageInfoSetUpRunsOnceAndReportsTheScanError) {
    SetMode(1);
    SetArea(0, 0, 30, 70);
    int setups = 0;
    iop_->AddAttachment(new TestAttachment(10000, [&](void*) {
        ++setups;
        return false;
    }));
    // Set once and not cleared by the test. The first call reports it as a cancel; the second
    // skips the set-up and succeeds.
    iop_->device.SetScanError(-128);
    TW_IMAGEINFO info{};
    EXPECT_EQ(iop_->GetImageInfo(&info), TWRC_CANCEL);
    EXPECT_EQ(info.ImageWidth, 70); // filled all the same
    EXPECT_EQ(iop_->GetImageInfo(&info), TWRC_SUCCESS);
    EXPECT_EQ(setups, 1);
}
