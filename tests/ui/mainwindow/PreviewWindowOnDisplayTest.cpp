// The scanning window's preview and the tools that act on it, on an X display (Xvfb) with the
// emulated scanner and the user's clicks and keys played through XTest:
// - a running preview can be stopped: Preview turns into Stop while every other control waits;
//   Escape, or a click on Stop, ends the preview early with the rows that arrived;
// - after a whole preview, the negative/positive tool inverts what the preview shows, the
//   Information tool opens its window, and the Zoom tool and Control-+/- step the zoom.
#include "MainWindowOnDisplayFixture.h"

#include "core/messages/ShowMessage.h"
#include "core/runtime/CThread.h"
#include "emulator/EmulatorBus.h"
#include "pipeline/device/CFV101.h"
#include "pipeline/imageops/UImage.h"
#include "toolbox/MacErrors.h"
#include "ui/advanced/page/CPageAdvanced.h"
#include "ui/framework/CInfoWindow.h"
#include "ui/main/preview/CImageScroller.h"
#include "ui/main/preview/CRuler.h"
#include "ui/tone/windows/CAfterHistWindow.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {
namespace preview_window_on_display_test {

using fv::test::ScopedEnv;
using fv::test::TempDir;

std::string TitleOf(LPane* pane) {
    Str255 text{};
    pane->GetDescriptor(text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

class PreviewWindowOnDisplayTest : public fv::test::MainWindowOnDisplayFixture {
protected:
    void SetUp() override {
        MainWindowOnDisplayFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        fv::messages::SetAlertsDisplayed(false);
        emulated_ = fv::emulator::EmulatorBus::Instance().Plug();
        ASSERT_EQ(UImage::Initialize(), 0);
        ASSERT_NO_FATAL_FAILURE(UseImageCache());
        device_ = std::make_unique<CFV101>();
        ASSERT_TRUE(device_->Find(false));
        ASSERT_EQ(device_->Initialize(), 0);
        Iop().SetScannerForTest(device_.get());
        ASSERT_NO_FATAL_FAILURE(ShowWindow());
        window_->ResetPreviewArea(1, 1, 1);
        sender_->RemoveMessage(-1, 1);
        window_->UpdatePort();
        display_.Presenter().Sync();
        ASSERT_NE(ClickAdvancedTab(), nullptr);
        sender_->RemoveMessage(-1, 1);
    }
    void TearDown() override {
        if (window_) {
            window_->DoClose();
            window_ = nullptr;
        }
        if (iop_)
            iop_->SetScannerForTest(&iop_->scanner);
        if (device_) {
            device_->SetPreviewImage(nullptr);
            device_->CloseDriver();
            device_.reset();
        }
        fv::emulator::EmulatorBus::Instance().Plug();
        fv::messages::SetAlertsDisplayed(std::nullopt);
        MainWindowOnDisplayFixture::TearDown();
    }

    // The host's loop: the user's input, the bus and, with `yield`, a turn for the device's
    // preview thread, until the condition holds or ten seconds pass.
    // A bound, not a wait: a preview under the sanitizers on two busy processors can take
    // well over ten seconds.
    void Run(const std::function<bool()>& done, bool yield) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!done() && std::chrono::steady_clock::now() < until) {
            dispatcher_.ProcessNextEvent(3);
            sender_->DispatchMessage();
            if (yield)
                CThread::Yield(nullptr);
        }
    }
    LPane* Pane(PaneIDT id) { return window_->FindPaneByID(id); }
    // A whole preview started with a click on Preview.
    void WholePreview() {
        ClickOn(window_, Pane('PrvB'));
        Run([&] { return window_->IsPreviewRunning(); }, true);
        ASSERT_TRUE(window_->IsPreviewRunning());
        Run([&] { return !window_->IsPreviewRunning(); }, true);
        ASSERT_FALSE(window_->IsPreviewRunning());
        RunUntil([&] { return sender_->GetMsgQCount() == 0; });
        ASSERT_NE(window_->GetImage(1), nullptr);
        window_->UpdatePort();
        display_.Presenter().Sync();
    }
    // What the display shows of the whole preview area (the view and its scroll bars).
    std::vector<uint32_t> PreviewArea() {
        Rect r{};
        Pane('Imge')->CalcPortFrameRect(r);
        return Pixels(window_, r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
    // What the display shows of the preview view's middle.
    std::vector<uint32_t> PreviewMiddle() {
        Rect r{};
        Pane('ImgV')->CalcPortFrameRect(r);
        const int h = (r.left + r.right) / 2, v = (r.top + r.bottom) / 2;
        return Pixels(window_, h - 20, v - 20, 40, 40);
    }

    ScopedEnv backend_{"FV_USB_BACKEND", "emulator"};
    TempDir tmp_, config_;
    ScopedEnv tmpEnv_{"TMPDIR", tmp_.path()};
    ScopedEnv configEnv_{"XDG_CONFIG_HOME", config_.path()};
    std::shared_ptr<fv::emulator::EmulatedScanner> emulated_;
    std::unique_ptr<CFV101> device_;
};

TEST_F(PreviewWindowOnDisplayTest, EscapeOrAClickOnStopEndsThePreviewWithTheRowsThatArrived) {
    struct Case {
        const char* how;
        bool escape;
    };
    for (const Case& c : {Case{"Escape", true}, Case{"a click on Stop", false}}) {
        SCOPED_TRACE(c.how);
        LPane* preview = Pane('PrvB');
        ASSERT_NE(preview, nullptr);
        ASSERT_EQ(TitleOf(preview), "Preview");
        ClickOn(window_, preview);
        // The first band arrives; the preview thread then gets no more turns until the user
        // acted, so the preview cannot end by itself first.
        Run([&] { return window_->IsPreviewRunning() && window_->GetShownRows() > 0; }, true);
        ASSERT_TRUE(window_->IsPreviewRunning());
        ASSERT_GT(window_->GetShownRows(), 0);
        CImage* image = window_->GetImage(1);
        ASSERT_NE(image, nullptr);
        const long height = image->GetHeight();
        ASSERT_LT(window_->GetShownRows(), height);

        EXPECT_EQ(TitleOf(preview), "Stop");
        EXPECT_TRUE(preview->IsEnabled()) << "the stop button can be clicked";
        EXPECT_FALSE(Pane('Scan')->IsEnabled()) << "the other controls wait for the preview";
        EXPECT_FALSE(Pane('Cler')->IsEnabled());
        EXPECT_FALSE(Pane('NePo')->IsEnabled());
        Picture(window_, "stop-preview-running");

        if (c.escape) {
            display_.Probe().Type("Escape");
        } else {
            window_->UpdatePort();
            display_.Presenter().Sync();
            ClickOn(window_, preview);
        }
        Run([&] { return device_->GetScanError() == userCanceledErr; }, false);
        EXPECT_EQ(device_->GetScanError(), userCanceledErr) << "the user's stop reached the device";
        Run([&] { return !window_->IsPreviewRunning(); }, true);
        ASSERT_FALSE(window_->IsPreviewRunning());
        RunUntil([&] { return sender_->GetMsgQCount() == 0; });

        CImage* kept = window_->GetImage(1);
        ASSERT_NE(kept, nullptr) << "the rows that arrived stay";
        EXPECT_LT(long(kept->GetImageHeight()), height);
        EXPECT_EQ(TitleOf(preview), "Preview");
        EXPECT_TRUE(Pane('Scan')->IsEnabled());
        EXPECT_TRUE(Pane('Cler')->IsEnabled());
        EXPECT_TRUE(window_->IsEnabled());
        device_->ClearScanError();
    }
}

TEST_F(PreviewWindowOnDisplayTest, TheNegativePositiveToolInvertsWhatThePreviewShows) {
    ASSERT_NO_FATAL_FAILURE(WholePreview());
    const std::vector<uint32_t> before = PreviewMiddle();
    ASSERT_FALSE(before.empty());
    ClickOn(window_, Pane('NePo'));
    RunUntil([&] { return PreviewMiddle() != before; });
    const std::vector<uint32_t> after = PreviewMiddle();
    ASSERT_EQ(after.size(), before.size());
    // Every channel of every pixel turned around (within the display's rounding).
    size_t inverted = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        bool all = true;
        for (int shift : {0, 8, 16}) {
            const int b = int((before[i] >> shift) & 0xFF), a = int((after[i] >> shift) & 0xFF);
            all = all && std::abs(a - (255 - b)) <= 2;
        }
        inverted += all ? 1 : 0;
    }
    EXPECT_EQ(inverted, before.size()) << "the preview is shown inverted";
    ClickOn(window_, Pane('NePo'));
    RunUntil([&] { return PreviewMiddle() == before; });
    EXPECT_TRUE(PreviewMiddle() == before) << "a second click turns it back";
}

TEST_F(PreviewWindowOnDisplayTest, TheInformationToolOpensItsWindow) {
    ASSERT_NO_FATAL_FAILURE(WholePreview());
    LWindow* info = CInfoWindow::GetInfoWindow();
    ASSERT_NE(info, nullptr) << "the window has its information window";
    auto shown = [&] {
        info->UpdatePort();
        display_.Presenter().Sync();
        return info->IsVisible() && IsWindowVisible(info->GetMacWindow()) &&
               display_.Probe().Viewable(display_.Presenter().XWindowOf(info->GetMacWindow()));
    };
    ASSERT_FALSE(shown()) << "not shown before the user asks";
    ClickOn(window_, Pane('tIfo'));
    RunUntil(shown);
    ASSERT_TRUE(shown()) << "the display shows it";
    Picture(info, "information-window-after-preview");
    ClickOn(window_, Pane('tIfo'));
    RunUntil([&] { return !shown(); });
    EXPECT_FALSE(shown()) << "a second click puts it away";
}

// The zoom tool and Control-+/- step the preview's zoom inside its scroller: the bars show
// within the preview's area only while zoomed, and nothing is drawn over the page, the tool
// bar's neighbours or the status line.
TEST_F(PreviewWindowOnDisplayTest, TheZoomToolAndControlPlusMinusStepTheZoom) {
    ASSERT_NO_FATAL_FAILURE(WholePreview());
    CImageView* view = window_->GetImageView(0);
    ASSERT_NE(view, nullptr);
    auto* scroller = dynamic_cast<CImageScroller*>(Pane('ImgS'));
    ASSERT_NE(scroller, nullptr) << "the view sits in its scroller";
    ASSERT_EQ(view->GetSuperView(), scroller);
    ASSERT_EQ(view->GetZoomRatio(), 1.0);
    EXPECT_FALSE(scroller->BarsShown());
    const std::vector<uint32_t> whole = PreviewArea();
    // What lies outside the preview frame: the page and the buttons beside it, and the status
    // line below it.
    Rect frame{}, page{}, status{};
    Pane('PFrm')->CalcPortFrameRect(frame);
    Pane(CFarvellaUI::kModeTabs)->CalcPortFrameRect(page);
    Pane('stPl')->CalcPortFrameRect(status);
    auto outside = [&] {
        std::vector<uint32_t> all =
            Pixels(window_, frame.right, frame.top, page.right - frame.right, status.bottom);
        const std::vector<uint32_t> below =
            Pixels(window_, 0, frame.bottom, frame.right, status.bottom - frame.bottom);
        all.insert(all.end(), below.begin(), below.end());
        return all;
    };
    const std::vector<uint32_t> around = outside();
    Picture(window_, "preview-before-zoom");

    // The zoom tool, then a click in the middle of the preview.
    ClickOn(window_, Pane('tZom'));
    RunUntil([&] { return Pane('tZom')->GetValue() != 0; });
    ClickOn(window_, Pane('ImgV'));
    RunUntil([&] { return view->GetZoomRatio() > 1.0; });
    EXPECT_GT(view->GetZoomRatio(), 1.0) << "a click with the zoom tool zooms in";
    EXPECT_FALSE(PreviewArea() == whole) << "the display shows the closer view";
    Picture(window_, "zoomed-preview");

    // The bars show inside the scroller, the view beside them, all within the image area.
    EXPECT_TRUE(scroller->BarsShown());
    Rect area{}, inner{}, viewAt{};
    Pane('Imge')->CalcPortFrameRect(area);
    scroller->CalcPortFrameRect(inner);
    view->CalcPortFrameRect(viewAt);
    for (LPane* bar : {static_cast<LPane*>(scroller->GetVerticalBar()),
                       static_cast<LPane*>(scroller->GetHorizontalBar())}) {
        ASSERT_TRUE(bar->IsVisible());
        Rect r{};
        bar->CalcPortFrameRect(r);
        EXPECT_TRUE(r.left >= inner.left && r.right <= inner.right && r.top >= inner.top &&
                    r.bottom <= inner.bottom)
            << "a bar lies outside its scroller";
        Rect overlap{};
        EXPECT_FALSE(SectRect(&r, &viewAt, &overlap)) << "a bar lies over the view";
    }
    EXPECT_TRUE(inner.left >= area.left && inner.right <= area.right && inner.top >= area.top &&
                inner.bottom <= area.bottom);
    EXPECT_TRUE(outside() == around) << "the zoom drew outside the preview frame";

    // The horizontal bar scrolls the view.
    SPoint32 scrolled{};
    view->GetScrollPosition(scrolled);
    {
        Rect bar{};
        scroller->GetHorizontalBar()->CalcPortFrameRect(bar);
        const Point right = fv::test::OnDisplay::GlobalOf(
            window_->GetMacWindow(), short(bar.right - 4), short((bar.top + bar.bottom) / 2));
        display_.Probe().Click(right.h, right.v);
        SPoint32 now{};
        RunUntil([&] {
            view->GetScrollPosition(now);
            return now.h > scrolled.h;
        });
        EXPECT_GT(now.h, scrolled.h) << "a click on the bar's right arrow scrolls right";
    }
    EXPECT_TRUE(outside() == around) << "the scroll drew outside the preview frame";

    // Control-minus steps back out, Control-plus in again.
    const double in = view->GetZoomRatio();
    display_.Probe().Type("minus", {"Control_L"});
    RunUntil([&] { return view->GetZoomRatio() < in; });
    EXPECT_LT(view->GetZoomRatio(), in);
    const double out = view->GetZoomRatio();
    display_.Probe().Type("plus", {"Control_L", "Shift_L"});
    RunUntil([&] { return view->GetZoomRatio() > out; });
    EXPECT_GT(view->GetZoomRatio(), out);
    // Back to the whole preview: the bars go and the view takes their room again.
    for (int i = 0; i < 4 && view->GetZoomRatio() > 1.0; ++i) {
        const double now = view->GetZoomRatio();
        display_.Probe().Type("minus", {"Control_L"});
        RunUntil([&] { return view->GetZoomRatio() < now; });
    }
    ASSERT_EQ(view->GetZoomRatio(), 1.0);
    EXPECT_FALSE(scroller->BarsShown());
    RunUntil([&] { return PreviewArea() == whole; });
    EXPECT_TRUE(PreviewArea() == whole) << "the whole preview is shown as before";
    EXPECT_TRUE(outside() == around);
    Picture(window_, "preview-after-zoom");
}

// The largest number a ruler drew (its scale's far end), -1 when it drew none.
long LargestLabel(const CRuler* ruler) {
    long largest = -1;
    for (const std::string& label : ruler->GetLabels())
        largest = std::max(largest, std::strtol(label.c_str(), nullptr, 10));
    return largest;
}

// With the rulers shown, a Zoom of a crop of 3 x 2 inches in the middle of the glass: the
// rulers read the zoomed view's range (the crop enlarged by a quarter each way, 3.75 x 2.5
// inches, from 0), not the glass's 8.5 x 11.7 inches, and run along the whole view; the zoom
// tool then magnifies the scales with the view, and a scroll moves them with it.
TEST_F(PreviewWindowOnDisplayTest, RulersFollowTheZoom) {
    ASSERT_NO_FATAL_FAILURE(WholePreview());
    ClickOn(window_, Pane('tRlr'));
    RunUntil([&] { return window_->IsRulersShown(); });
    ASSERT_TRUE(window_->IsRulersShown());
    CRuler* across = window_->GetHorzRuler();
    CRuler* down = window_->GetVertRuler();
    ASSERT_TRUE(across && down);
    CImageView* view = window_->GetImageView(0);
    // The rulers' units are inches here.
    window_->UpdatePort();
    display_.Presenter().Sync();
    EXPECT_GE(LargestLabel(across), 8) << "the glass is 8.5 inches wide";
    EXPECT_GE(LargestLabel(down), 11) << "and 11.7 inches long";

    // The crop is the whole glass: the user drags its top-left corner to (2.75, 4) inches on
    // the glass and its bottom-right corner to (5.75, 6).
    const TRect<double> area = window_->GetPreviewArea();
    const double res = double(window_->GetPreviewDPI());
    Rect v{};
    view->CalcPortFrameRect(v);
    auto at = [&](double h, double vv) {
        return fv::test::OnDisplay::GlobalOf(
            window_->GetMacWindow(),
            short(v.left + (h * res - area.left) / area.Width() * (v.right - v.left) + 0.5),
            short(v.top + (vv * res - area.top) / area.Height() * (v.bottom - v.top) + 0.5));
    };
    auto drag = [&](Point from, Point to) {
        display_.Probe().MovePointer(from.h, from.v);
        display_.Probe().Button(1, true);
        display_.Probe().MovePointer((from.h + to.h) / 2, (from.v + to.v) / 2);
        display_.Probe().MovePointer(to.h, to.v);
        display_.Probe().Button(1, false);
        RunUntil([&] { return GetNumEventsInQueue(GetMainEventQueue()) == 0; }, 60);
    };
    TRect<double> whole;
    view->GetCropRect(whole);
    drag(at(whole.left / res, whole.top / res), at(2.75, 4));
    drag(at(whole.right / res, whole.bottom / res), at(5.75, 6));
    TRect<double> crop;
    RunUntil([&] {
        view->GetCropRect(crop);
        return std::abs(crop.Width() / res - 3) < 0.1 && std::abs(crop.Height() / res - 2) < 0.1;
    });
    ASSERT_NEAR(crop.Width() / res, 3, 0.1);
    ASSERT_NEAR(crop.Height() / res, 2, 0.1);

    // Zoom scans the enlarged crop again.
    ClickOn(window_, Pane('ZomB'));
    Run([&] { return window_->IsPreviewRunning(); }, true);
    Run([&] { return !window_->IsPreviewRunning(); }, true);
    ASSERT_FALSE(window_->IsPreviewRunning());
    RunUntil([&] { return sender_->GetMsgQCount() == 0; });
    window_->UpdatePort();
    display_.Presenter().Sync();
    Picture(window_, "rulers-zoomed");
    EXPECT_EQ(LargestLabel(across), 3) << "the zoomed view is 3.75 inches wide";
    EXPECT_EQ(LargestLabel(down), 2) << "and 2.5 inches high";
    // Along the whole view, from its first pixel.
    Rect h{}, vr{};
    view->CalcPortFrameRect(v);
    across->CalcPortFrameRect(h);
    down->CalcPortFrameRect(vr);
    EXPECT_EQ(h.left, v.left);
    EXPECT_GE(h.right, v.right);
    EXPECT_EQ(vr.top, v.top);
    EXPECT_GE(vr.bottom, v.bottom);
    // The scale reaches the ruler's right end: its last quarter has ticks drawn.
    auto inked = [&](const Rect& r) {
        const std::vector<uint32_t> shown =
            Pixels(window_, r.left, r.top, r.right - r.left, r.bottom - r.top);
        return std::count(shown.begin(), shown.end(), 0x000000u);
    };
    const short quarter = short((h.right - h.left) / 4);
    EXPECT_GT(inked(Rect{h.top, short(h.right - quarter), h.bottom, h.right}), 10)
        << "the horizontal ruler stops partway across";
    const short low = short((vr.bottom - vr.top) / 4);
    EXPECT_GT(inked(Rect{short(vr.bottom - low), vr.left, vr.bottom, vr.right}), 10);

    // The zoom tool magnifies the view and the scales with it: the same range on twice the
    // length, and a scroll of the view scrolls the horizontal ruler as far.
    ClickOn(window_, Pane('tZom'));
    RunUntil([&] { return Pane('tZom')->GetValue() != 0; });
    for (int i = 0; i < 2; ++i) {
        const double before = view->GetZoomRatio();
        ClickOn(window_, Pane('ImgV'));
        RunUntil([&] { return view->GetZoomRatio() > before; });
    }
    ASSERT_EQ(view->GetZoomRatio(), 2.0);
    window_->UpdatePort();
    display_.Presenter().Sync();
    Picture(window_, "rulers-zoom-tool");
    SDimension32 viewImage{}, rulerImage{};
    view->GetImageSize(viewImage);
    across->GetImageSize(rulerImage);
    SDimension16 viewFrame{}, rulerFrame{};
    view->GetFrameSize(viewFrame);
    across->GetFrameSize(rulerFrame);
    EXPECT_EQ(rulerImage.width, viewImage.width + rulerFrame.width - viewFrame.width)
        << "the ruler is as long as the magnified view";
    EXPECT_EQ(LargestLabel(across), 3) << "the same range, magnified";
    SPoint32 viewAt{}, rulerAt{};
    view->GetScrollPosition(viewAt);
    across->GetScrollPosition(rulerAt);
    EXPECT_EQ(rulerAt.h, viewAt.h);
    EXPECT_GT(viewAt.h, 0) << "the zoom centred the click";
}

// Final Review... shows the review window; while the pointer moves over the preview it shows
// the pixel's values before and after the corrections, and they are cleared when the pointer
// leaves the preview.
TEST_F(PreviewWindowOnDisplayTest, FinalReviewShowsThePixelUnderThePointer) {
    ASSERT_NO_FATAL_FAILURE(WholePreview());
    auto* page = dynamic_cast<CPageAdvanced*>(window_->GetPageAdvanced());
    ASSERT_NE(page, nullptr);
    for (LView* section : page->GetSections())
        page->OnExpandView(section, section->GetPaneID() == 'Vie6' ? 1 : 0);
    window_->UpdatePort();
    display_.Presenter().Sync();
    ASSERT_TRUE(Pane('ToSe')->IsVisible());
    ClickOn(window_, Pane('ToSe'));
    LWindow* review = nullptr;
    RunUntil([&] {
        review = LWindow::FindWindowByID(CAfterHistWindow::kLayout);
        return review && review->IsVisible();
    });
    ASSERT_NE(review, nullptr);
    ASSERT_TRUE(review->IsVisible()) << "Final Review... shows the window";
    auto text = [&](PaneIDT id) {
        LPane* pane = review->FindPaneByID(id);
        return pane ? TitleOf(pane) : std::string("(no pane)");
    };
    const PaneIDT values[] = {'toBr', 'toBg', 'toBb', 'toAr', 'toAg', 'toAb'};
    auto allShown = [&] {
        for (PaneIDT id : values) {
            const std::string t = text(id);
            if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos ||
                std::stoi(t) > 255)
                return false;
        }
        return true;
    };
    Rect r{};
    Pane('ImgV')->CalcPortFrameRect(r);
    const Point middle = fv::test::OnDisplay::GlobalOf(window_->GetMacWindow(),
                                             short((r.left + r.right) / 2),
                                             short((r.top + r.bottom) / 2));
    display_.Probe().MovePointer(middle.h, middle.v);
    RunUntil(allShown);
    EXPECT_TRUE(allShown()) << text('toBr') << " " << text('toAr');
    Picture(review, "final-review-pixel");
    // Off the preview: the readouts are cleared.
    const Point away = fv::test::OnDisplay::GlobalOf(window_->GetMacWindow(), short(r.right + 120),
                                           short(r.bottom + 20));
    display_.Probe().MovePointer(away.h, away.v);
    RunUntil([&] { return text('toBr').empty() && text('toAr').empty(); });
    EXPECT_EQ(text('toBr'), "");
    EXPECT_EQ(text('toAr'), "");
}

} // namespace preview_window_on_display_test
} // namespace
