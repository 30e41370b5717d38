// The scanning window's preview run and final scan over the controller. A device that does not
// read lets each test hand the window the preview thread's row messages itself, to reach the
// exact row counts of a cancel; the final scan's capabilities, gammas and corrections are read
// back from the store and the device; the image tools act on a preview image.
#include "core/runtime/BusMessages.h"
#include "toolbox/MacErrors.h"
#include "ui/framework/DialogFixture.h"

#include "classlib/LException.h"
#include "core/messages/ShowMessage.h"
#include "core/runtime/CMessageSender.h"
#include "core/types/UGeometry.h"
#include "pipeline/image/CImage.h"
#include "platform/twain/TWAIN.h"
#include "support/TestEnvironment.h"
#include "toolbox/Files.h"
#include "ui/framework/CPreProgDialog.h"
#include "ui/main/preview/CRuler.h"
#include "ui/main/window/CFarvellaUI.h"
#include "ui/main/window/MainWindowClasses.h"

#include <cstring>
#include <memory>

namespace {
namespace preview_run_test {

using fv::test::DialogFixture;

// A device that reads nothing: the test plays its preview thread. Its preview resolutions are
// the flatbed's: 75, 150, 300 and 600 dpi.
class QuietScanner : public fv::test::StandInScanner {
public:
    void GetPreScanDPI(unsigned long& r, signed char, unsigned char capped) override {
        if (capped)
            r = r > 300 ? 300 : r > 150 ? 150 : 75;
        else
            r = r > 300 ? 600 : r > 150 ? 300 : r > 75 ? 150 : 75;
    }
    short Preview() override {
        if (previewThrows)
            Throw_(previewThrows);
        return previewError != 0 ? previewError : CScanner::Preview();
    }
    short previewError = 0;
    short previewThrows = 0;
};

class PreviewRunTest : public DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        fv::messages::SetAlertsDisplayed(false);
        int32_t dirID = 0;
        ASSERT_EQ(noErr, fv::files::DirIDForPath(cache_.path(), dirID));
        CImage::InitializeImageCache(kFVVolumeRefNum, dirID);
        fv::mainwindow::RegisterClasses();
        Iop().RegisterIcons();
        Iop().SetScannerForTest(&device_);
        sender_ = std::make_unique<CMessageSender>();
        window_ = dynamic_cast<CFarvellaUI*>(LWindow::CreateWindow(CFarvellaUI::kLayoutID, &Iop()));
        ASSERT_NE(window_, nullptr);
        window_->Show();
        window_->Select();
        Iop().SetState(kProgramState_UIOpen);
        sender_->RemoveMessage(-1, 1);
        // The glass at the preview resolution, as a preview lays it out.
        window_->ResetPreviewArea(1, 1, 1);
    }
    void TearDown() override {
        if (window_)
            window_->DoClose();
        window_ = nullptr;
        sender_.reset();
        Iop().SetScannerForTest(&Iop().scanner);
        CImage::ReleaseImageCache();
        fv::messages::SetAlertsDisplayed(std::nullopt);
        DialogFixture::TearDown();
    }

    static uint32_t Cap(uint32_t id) { return CCapMgr::GetCapValue(id, TWTY_INT32); }
    static void SetCap(uint32_t id, uint32_t v) { CCapMgr::SetCapValue(id, v, TWTY_UINT32); }
    static double CapDouble(uint32_t id) {
        double v = 0;
        std::memcpy(&v, CCapMgr::GetCapPtr(id), sizeof v);
        return v;
    }
    CImage* DeviceImage() {
        CImage* image = nullptr;
        device_.GetPreviewImage(&image);
        return image;
    }
    // What the preview thread does for a band: rows first .. last - 1 are in.
    void Band(unsigned long first, unsigned long last) {
        device_.SetPreviewLineCount(long(last));
        window_->HandleMessage(kMsgPreviewRows, first, last);
    }
    // The end message after the device stopped with `error`.
    void Stop(short error) {
        device_.SetScanError(error);
        window_->HandleMessage(kMsgPreviewRows, 0, 0);
    }
    static bool ProgressOpen() { return LWindow::FindWindowByID(kPreviewProgressWindowID) != nullptr; }
    static long ProgressBar() {
        LWindow* w = LWindow::FindWindowByID(kPreviewProgressWindowID);
        LPane* bar = w ? w->FindPaneByID(kPreviewProgressBar) : nullptr;
        return bar ? bar->GetValue() : -1;
    }
    // A whole preview of the glass, delivered in bands of 20 rows.
    CImage* WholePreview() {
        window_->OnPreview(0);
        CImage* image = DeviceImage();
        EXPECT_NE(image, nullptr);
        if (!image)
            return nullptr;
        const unsigned long h = (unsigned long)image->GetHeight();
        for (unsigned long row = 0; row < h; row += 20)
            Band(row, std::min(h, row + 20));
        return image;
    }

    fv::test::TempDir cache_;
    QuietScanner device_;
    std::unique_ptr<CMessageSender> sender_;
    CFarvellaUI* window_ = nullptr;
};

TEST_F(PreviewRunTest, BandsReachTheViewAndTheProgressAndTheEndGivesTheWindowBack) {
    window_->OnPreview(0);
    CImage* image = DeviceImage();
    ASSERT_NE(image, nullptr);
    // The glass at 75 dpi, its sizes cut to whole pixels.
    const Rect area = window_->GetPreviewScanArea();
    EXPECT_EQ(image->GetWidth(), area.right - area.left);
    EXPECT_EQ(image->GetHeight(), area.bottom - area.top);
    EXPECT_GT(image->GetWidth(), 500);
    EXPECT_NE(image->GetWidth(), image->GetHeight());
    EXPECT_FALSE(window_->FindPaneByID('Scan')->IsEnabled()) << "the window waits for the preview";
    EXPECT_TRUE(window_->IsPreviewRunning());
    EXPECT_TRUE(ProgressOpen());

    const long h = image->GetHeight();
    Band(0, 30);
    EXPECT_EQ(window_->GetShownRows(), 30);
    EXPECT_EQ(window_->GetImage(1), image) << "the new image is the preview from its first band";
    EXPECT_EQ(ProgressBar(), 30 * 100 / h);
    // A message that brings no new rows changes nothing.
    window_->HandleMessage(kMsgPreviewRows, 0, 30);
    EXPECT_EQ(window_->GetShownRows(), 30);
    Band(30, 100);
    EXPECT_EQ(window_->GetShownRows(), 100);
    EXPECT_EQ(ProgressBar(), 100 * 100 / h);
    EXPECT_FALSE(window_->FindPaneByID('Scan')->IsEnabled());

    Band(100, (unsigned long)h);
    EXPECT_EQ(window_->GetShownRows(), h);
    EXPECT_FALSE(window_->IsPreviewRunning());
    EXPECT_TRUE(window_->IsEnabled());
    EXPECT_TRUE(window_->FindPaneByID('Scan')->IsEnabled()) << "every control is back";
    EXPECT_EQ(image->GetImageHeight(), (unsigned long)h);
    // The end message closes the progress window.
    unsigned long p1 = 1;
    EXPECT_TRUE(sender_->ContainsMessage(kMsgPreviewEnded, &p1, nullptr));
    sender_->RemoveMessage(kMsgPreviewEnded, 0);
    window_->HandleMessage(kMsgPreviewEnded, 0, 0);
    EXPECT_FALSE(ProgressOpen());
    // The thread's own end message after the last band is not taken again.
    Stop(0);
    EXPECT_EQ(window_->GetImage(1), image);
}

TEST_F(PreviewRunTest, ACancelUnderTwelveRowsAt75DpiLeavesNoPreviewFromTwelveItKeepsTheRows) {
    // 96 rows at 600 dpi are 12 at 75.
    for (const long rows : {10L, 11L, 12L, 40L}) {
        SCOPED_TRACE(rows);
        window_->OnPreview(0);
        CImage* image = DeviceImage();
        ASSERT_NE(image, nullptr);
        Band(0, (unsigned long)rows);
        Stop(userCanceledErr);
        sender_->RemoveMessage(-1, 1);
        EXPECT_FALSE(window_->IsPreviewRunning());
        EXPECT_TRUE(window_->IsEnabled());
        if (rows < 12) {
            EXPECT_EQ(window_->GetImage(1), nullptr);
            EXPECT_EQ(DeviceImage(), nullptr);
        } else {
            ASSERT_EQ(window_->GetImage(1), image);
            EXPECT_EQ(image->GetImageHeight(), (unsigned long)rows);
        }
        EXPECT_FALSE(CIop::sExitDriverFlag) << "a cancel is no error";
    }
}

TEST_F(PreviewRunTest, AFailedPreviewClosesItsProgressAndHasTheControllerShowTheError) {
    window_->OnPreview(0);
    Band(0, 20);
    // The thread could not go on: it posted the error for the controller and ended.
    sender_->PostMessage(nullptr, kMsgShowAlert, 9301, 0, 0);
    Stop(9301);
    EXPECT_TRUE(sender_->ContainsMessage(kMsgPreviewEnded, nullptr, nullptr));
    unsigned long code = 0, p2 = 0;
    ASSERT_TRUE(sender_->ContainsMessage(kMsgShowAlert, &code, &p2));
    EXPECT_EQ(code, 9301u);
    EXPECT_EQ(p2, 0xFFFFFFFFu) << "posted again as the fatal kind";
    EXPECT_EQ(window_->GetImage(1), nullptr) << "the half-read image is no preview";
    EXPECT_FALSE(CIop::sExitDriverFlag);

    // Without the error message queued the window asks to be closed itself.
    sender_->RemoveMessage(-1, 1);
    window_->HandleMessage(kMsgPreviewEnded, 0, 0);
    window_->SetDisableUI(0);
    window_->OnPreview(0);
    Stop(9302);
    EXPECT_TRUE(CIop::sExitDriverFlag);
    sender_->RemoveMessage(-1, 1);
    window_->HandleMessage(kMsgPreviewEnded, 0, 0);
    EXPECT_FALSE(ProgressOpen());
}

TEST_F(PreviewRunTest, APreviewTheDeviceDoesNotStartLeavesTheWindowAsItWas) {
    CImage* before = WholePreview();
    sender_->RemoveMessage(-1, 1);
    window_->HandleMessage(kMsgPreviewEnded, 0, 0);
    ASSERT_FALSE(ProgressOpen());
    device_.previewError = 9310;
    device_.SetScanCallbackProc([](short, void*, unsigned char*) {}, this);
    window_->OnZoomPreview();
    EXPECT_TRUE(window_->IsEnabled());
    EXPECT_FALSE(ProgressOpen()) << "its progress window goes with it";
    EXPECT_FALSE(window_->IsPreviewRunning());
    EXPECT_EQ(DeviceImage(), nullptr);
    EXPECT_EQ(window_->GetImage(1), before) << "the shown preview stays";
    // A new preview of the glass after it replaces that preview once.
    device_.previewError = 0;
    CImage* again = WholePreview();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(window_->GetImage(1), again);
    EXPECT_FALSE(window_->IsZoomInMode());
}

TEST_F(PreviewRunTest, AFailureOnceThePreviewIsUnderWayGivesTheWindowBack) {
    device_.previewThrows = -108;
    window_->OnPreview(0);
    EXPECT_TRUE(window_->IsEnabled()) << "the window is not left disabled";
    EXPECT_FALSE(ProgressOpen());
    EXPECT_FALSE(window_->IsPreviewRunning());
    EXPECT_EQ(DeviceImage(), nullptr) << "the device holds no image that is gone";
    EXPECT_EQ(device_.GetScanError(), 0);
    // The next preview runs.
    device_.previewThrows = 0;
    CImage* image = WholePreview();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(window_->GetImage(1), image);
    EXPECT_TRUE(window_->IsEnabled());
}

TEST_F(PreviewRunTest, AZoomCancelledEarlyLeavesAWhiteImageOfTheZoomsSize) {
    CImage* whole = WholePreview();
    ASSERT_NE(whole, nullptr);
    sender_->RemoveMessage(-1, 1);
    CImageView* view = window_->GetImageView(1);
    ASSERT_NE(view, nullptr);
    // A crop of 80 x 40 preview pixels.
    view->SetCropRect(TRect<double>(100, 120, 180, 160), false);
    window_->OnZoomPreview();
    ASSERT_TRUE(window_->IsZoomInMode());
    CImage* zoom = DeviceImage();
    ASSERT_NE(zoom, nullptr);
    ASSERT_NE(zoom, whole);
    EXPECT_GT(window_->GetPreviewDPI(), 75u);
    // 100 x 50 around the crop at the zoom's resolution.
    const double r = double(window_->GetPreviewDPI());
    EXPECT_NEAR(zoom->GetWidth(), 100 * r / 75, 1.0);
    EXPECT_NEAR(zoom->GetHeight(), 50 * r / 75, 1.0);

    Stop(userCanceledErr);
    EXPECT_TRUE(window_->IsBlankPreview());
    EXPECT_EQ(window_->GetShownRows(), -1);
    ASSERT_EQ(window_->GetImage(1), zoom);
    EXPECT_EQ(zoom->GetImageHeight(), (unsigned long)(uint32_t)-1) << "no row is valid";
    std::vector<unsigned char> row(size_t(zoom->GetRowBytes()));
    ASSERT_EQ(zoom->GetRawData(row.data(), 0, (unsigned long)zoom->GetHeight() / 2,
                               (unsigned long)zoom->GetWidth(), 1),
              noErr);
    for (unsigned char b : row)
        ASSERT_EQ(b, 0xFF);
    // The zoom's crop is the user's crop at the zoom's resolution.
    TRect<double> crop;
    view->GetCropRect(crop);
    EXPECT_NEAR(crop.Width(), 80 * r / 75, 0.5);

    // Undoing the zoom brings the whole glass back with the crop converted to it.
    sender_->RemoveMessage(-1, 1);
    window_->OnZoomPreview();
    EXPECT_FALSE(window_->IsZoomInMode());
    EXPECT_EQ(window_->GetImage(1), whole);
    EXPECT_EQ(window_->GetPreviewDPI(), 75u);
    view->GetCropRect(crop);
    EXPECT_NEAR(crop.left, 100, 0.5);
    EXPECT_NEAR(crop.top, 120, 0.5);
    EXPECT_NEAR(crop.Width(), 80, 0.5);
}

TEST_F(PreviewRunTest, ScanWritesTheOutputAreaPixelTypeAndHandsOverToTheHost) {
    WholePreview();
    sender_->RemoveMessage(-1, 1);
    CImageView* view = window_->GetImageView(1);
    // Left 150 and top 40 of the 75 dpi preview, 100 x 60; 300 dpi at 100 %.
    view->SetCropRect(TRect<double>(150, 40, 250, 100), false);
    SetCap(0x8084, 0);
    SetCap(0x801C, 100);
    CCapMgr::SetCapValue(ICAP_XRESOLUTION, 300, TWTY_UINT32);
    SetCap(0x8001, 1);
    window_->OnScan();
    EXPECT_EQ(fv::test::CountNotifications('SCAN'), 1);
    EXPECT_FALSE(window_->IsEnabled());
    // 150 x 300 / 75 = 600, 40 x 4 = 160; 400 x 240 output pixels.
    EXPECT_DOUBLE_EQ(CapDouble(0x8017), 600);
    EXPECT_DOUBLE_EQ(CapDouble(0x8016), 160);
    EXPECT_DOUBLE_EQ(CapDouble(0x8019), 1000);
    EXPECT_DOUBLE_EQ(CapDouble(0x8018), 400);
    EXPECT_EQ(Cap(ICAP_PIXELTYPE), uint32_t(TWPT_GRAY));
    EXPECT_EQ(Cap(ICAP_BITDEPTH), 8u);
    // The host is told the same size: no scaling of its own is left in force.
    TW_IMAGEINFO info{};
    ASSERT_EQ(Iop().GetImageInfo(&info), TWRC_SUCCESS);
    EXPECT_EQ(info.ImageWidth, 400);
    EXPECT_EQ(info.ImageLength, 240);

    // Over the limits: no scan.
    window_->SetDisableUI(0);
    SetCap(0x801C, 10000);
    window_->OnScan();
    EXPECT_EQ(fv::test::CountNotifications('SCAN'), 1) << "40000 pixels wide is refused";
}

TEST_F(PreviewRunTest, TheRulersTakeABandOfTheImageAreaAndGiveItBack) {
    WholePreview();
    sender_->RemoveMessage(-1, 1);
    SetCap(0x8023, 1); // centimetres
    CImageView* view = window_->GetImageView(1);
    LPane* rulers = window_->FindPaneByID('tRlr');
    ASSERT_NE(rulers, nullptr);
    auto frame = [](const LPane* p) {
        Rect r{};
        p->CalcPortFrameRect(r);
        return r;
    };
    const Rect before = frame(view);
    const short w = short(before.right - before.left), h = short(before.bottom - before.top);
    ASSERT_GT(w, 100);
    ASSERT_GT(h, w) << "the glass stands upright";

    rulers->SetValue(1);
    CRuler* left = window_->GetVertRuler();
    CRuler* top = window_->GetHorzRuler();
    ASSERT_NE(left, nullptr);
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(left->IsVisible());
    EXPECT_EQ(left->GetUnit(), kRulerCentimeters);
    const Rect shown = frame(view), l = frame(left), t = frame(top);
    // The view is 25 pixels shorter (the band is taken from its height, which the frame
    // limits) and as much narrower as its proportions ask; the rulers lie along it, a pixel
    // apart from its scroller's one-pixel frame.
    EXPECT_EQ(shown.bottom - shown.top, h - 25);
    EXPECT_NEAR(double(shown.right - shown.left) / (shown.bottom - shown.top), double(w) / h, 0.01);
    EXPECT_EQ(l.right, shown.left - 2);
    EXPECT_EQ(l.top, shown.top);
    EXPECT_EQ(l.bottom, shown.bottom);
    EXPECT_EQ(t.bottom, shown.top - 2);
    EXPECT_EQ(t.left, shown.left);
    EXPECT_EQ(t.right, shown.right);
    EXPECT_EQ(shown.left - l.left, 26);
    EXPECT_EQ(shown.top - t.top, 26);

    rulers->SetValue(0);
    EXPECT_EQ(window_->GetVertRuler(), nullptr);
    EXPECT_EQ(window_->GetHorzRuler(), nullptr);
    const Rect after = frame(view);
    EXPECT_EQ(after.right - after.left, w);
    EXPECT_EQ(after.bottom - after.top, h);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
}

TEST_F(PreviewRunTest, AnImageWithItsBacklightCorrectionSuppressedIsScannedWithoutIt) {
    CImage* image = WholePreview();
    ASSERT_NE(image, nullptr);
    sender_->RemoveMessage(-1, 1);
    image->SetLuFexImage(EBackLight(2), false, 1);
    struct Case {
        TRect<double> selection;
        bool suppressed;
    } cases[] = {
        {TRect<double>(0, 0, 63, 200), true},
        {TRect<double>(0, 0, 200, 63), true},
        {TRect<double>(10, 10, 74, 74), false},
    };
    for (const Case& c : cases) {
        image->SetSelectInfo(c.selection);
        const uint32_t before = image->GetImageState() & 1;
        image->SetImageState(0x80000000u, 0);
        window_->SetLuFexImageState(image);
        EXPECT_EQ((image->GetImageState() & 1) != 0, c.suppressed) << c.selection.Width();
        // Bit 31 marks the image for rendering when bit 0 changed under a backlight level.
        EXPECT_EQ((image->GetImageState() & 0x80000000u) != 0,
                  before != (image->GetImageState() & 1));
        ASSERT_EQ(window_->SetScanGamma(0), 0);
        EXPECT_EQ(device_.GetLuFex(), c.suppressed ? kBackLightOff : EBackLight(2));
    }
    // A preview the backlight library could not correct (state bit 1) is scanned without the
    // correction too, whatever its crop.
    image->SetImageState(0, 0x2);
    ASSERT_EQ(window_->SetScanGamma(0), 0);
    EXPECT_EQ(device_.GetLuFex(), kBackLightOff);
}

TEST_F(PreviewRunTest, MirrorTurnsNinetyIntoTwoSeventyAndQuarterTurnsWrap) {
    CImage* image = WholePreview();
    ASSERT_NE(image, nullptr);
    sender_->RemoveMessage(-1, 1);
    window_->OnRotateTool(true);
    EXPECT_EQ(Cap(ICAP_ORIENTATION), 1u);
    EXPECT_EQ(image->GetRotate(), 1u);
    window_->OnMirrorTool();
    EXPECT_EQ(Cap(0x8002), 1u);
    EXPECT_EQ(Cap(ICAP_ORIENTATION), 3u);
    EXPECT_EQ(window_->GetImageView(1)->GetRotate(), 3);
    window_->OnRotateTool(true);
    EXPECT_EQ(Cap(ICAP_ORIENTATION), 0u) << "from 270 to the right is 0";
    window_->OnRotateTool(false);
    EXPECT_EQ(Cap(ICAP_ORIENTATION), 3u) << "from 0 to the left is 270";
    EXPECT_EQ(image->GetRotate(), 3u);
}

TEST_F(PreviewRunTest, AResetTakesTurnMirrorAndInversionOffTheCapabilitiesAndTheImage) {
    CImage* image = WholePreview();
    ASSERT_NE(image, nullptr);
    sender_->RemoveMessage(-1, 1);
    window_->OnRotateTool(true);
    window_->OnMirrorTool();
    window_->OnNegaPosiTool();
    ASSERT_EQ(Cap(ICAP_ORIENTATION), 3u);
    ASSERT_TRUE(image->GetMirror());
    ASSERT_TRUE(image->GetNegaPosi());
    window_->DoReset(1, 1);
    EXPECT_EQ(Cap(ICAP_ORIENTATION), 0u);
    EXPECT_EQ(Cap(0x8002), 0u);
    EXPECT_EQ(Cap(0x8014), 0u);
    EXPECT_EQ(image->GetRotate(), image->GetDefaultRotate());
    EXPECT_FALSE(image->GetMirror());
    EXPECT_FALSE(image->GetNegaPosi());
    EXPECT_EQ(window_->GetImageView(1)->GetRotate(), long(image->GetDefaultRotate()));
    EXPECT_EQ(window_->GetImage(1), image) << "the preview stays";
}

} // namespace preview_run_test
} // namespace
