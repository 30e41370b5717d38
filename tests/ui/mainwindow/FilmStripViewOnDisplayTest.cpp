// The film views of the scanning window on an X display (Xvfb) with the emulated adapter and its
// negative strip, the user's clicks played through XTest: Preview gives one thumbnail per frame;
// the view tool shows the strip as one picture, its frames in their colours (not a blank white
// strip); the tool once more brings the frames back from the same preview, with no second
// preview read from the scanner.
#include "FilmOnEmulator.h"
#include "MainWindowOnDisplayFixture.h"

#include "core/controller/CFIop.h"
#include "core/messages/ShowMessage.h"
#include "core/runtime/CThread.h"
#include "core/support/CCommonRoutine.h"
#include "emulator/EmulatedScanner.h"
#include "emulator/EmulatorBus.h"
#include "emulator/FilmScene.h"
#include "pipeline/device/CFV101.h"
#include "pipeline/imageops/UImage.h"
#include "platform/twain/TWAIN.h"
#include "ui/main/preview/CImageView.h"
#include "ui/main/thumbnails/CThumbnailListView.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace {
namespace film_strip_view_on_display_test {

using fv::test::ScopedEnv;
using fv::test::TempDir;
namespace film = fv::emulator::film;

// The film-capable controller the data source creates: its preview requests say film.
class FilmController : public CFIop {
public:
    FilmController() : CFIop(&fv::test::RecordNotification) {}
    ~FilmController() override {
        Disable();
        mScanner = nullptr;
    }
    void BuildScannerParam() override { new CParamDB; }
    void UseDevice(CScanner* device) { mScanner = device; }
};

// Pixels that are clearly coloured: the strip's subjects and film base; the window's greys,
// white and black are not.
size_t Coloured(const std::vector<uint32_t>& pixels) {
    return size_t(std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) {
        const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
        return std::max({r, g, b}) - std::min({r, g, b}) > 60;
    }));
}

// Pixels of a thumbnail's cell that belong to its picture: darker than the cell, the page
// behind it and a blank (white) picture.
size_t PicturePixels(const std::vector<uint32_t>& pixels) {
    return size_t(std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) {
        return std::max({int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)}) < 0xA0;
    }));
}

// Every frame's cell shows a picture of a good part of the cell (the check box and its
// number alone are far fewer pixels).
bool AllShowPictures(const std::vector<std::vector<uint32_t>>& cells) {
    return cells.size() == film::kFramesPerStrip &&
           std::all_of(cells.begin(), cells.end(), [](const std::vector<uint32_t>& cell) {
               return PicturePixels(cell) * 10 > cell.size();
           });
}

size_t White(const std::vector<uint32_t>& pixels) {
    return size_t(std::count(pixels.begin(), pixels.end(), 0xFFFFFFu));
}

// The strip as one picture: the subjects of its frames in their colours (the orange subject of
// the second frame alone covers some 400 pixels of the view), and little of it white (the
// holder's ends are; a strip never drawn is white all over).
bool ShowsTheStrip(const std::vector<uint32_t>& view) {
    return !view.empty() && Coloured(view) >= 500 && White(view) * 4 < view.size();
}

class FilmStripViewOnDisplayTest : public fv::test::MainWindowOnDisplayFixture {
protected:
    void SetUp() override {
        MainWindowOnDisplayFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        fv::messages::SetAlertsDisplayed(false);
        ASSERT_NO_FATAL_FAILURE(fv::test::InstallFrameSearchSettings());
        emulated_ = fv::emulator::EmulatorBus::Instance().Plug();
        ASSERT_EQ(UImage::Initialize(), 0);
        ASSERT_NO_FATAL_FAILURE(UseImageCache());
        device_ = std::make_unique<CFV101>();
        controller_ = std::make_unique<FilmController>();
        ASSERT_NO_FATAL_FAILURE(fv::test::OpenFilmDevice(*device_, *controller_));
        controller_->RegisterIcons();
        window_ = dynamic_cast<CFarvellaUI*>(
            LWindow::CreateWindow(CFarvellaUI::kLayoutID, controller_.get()));
        ASSERT_NE(window_, nullptr);
        window_->Show();
        window_->Select();
        controller_->SetState(kProgramState_UIOpen);
        sender_->RemoveMessage(-1, 1);
        // The negative strip in the thumbnail view, on the adapter's lamp.
        CCapMgr::SetCapValue(ICAP_LIGHTPATH, TWLP_TRANSMISSIVE, TWTY_UINT16);
        CCapMgr::SetCapValue(0x806D, 1, TWTY_UINT32);
        CCapMgr::SetCapValue(0x8013, 0, TWTY_UINT32); // no colour matching
        ASSERT_EQ(device_->ChangeTheLamp(true, CCapMgr::GetCapValue(0x8067, TWTY_UINT32), 0), 0);
        device_->SetThumbnailMode(true);
        window_->ResetPreviewArea(1, 1, 1);
        window_->CalcFrameRect(true);
        window_->UpdatePort();
        display_.Presenter().Sync();
    }
    // The controller made below registers its own icons.
    void RegisterIcons() override {}
    void TearDown() override {
        if (window_)
            window_->DoClose();
        window_ = nullptr;
        // The bus goes before the controller that ends it.
        sender_.reset();
        if (controller_)
            controller_->UseDevice(nullptr);
        if (device_) {
            device_->SetPreviewImage(nullptr);
            device_->CloseDriver();
            device_.reset();
        }
        CCapMgr::SetCapValue(0x806D, 0, TWTY_UINT32);
        fv::emulator::EmulatorBus::Instance().Plug();
        fv::messages::SetAlertsDisplayed(std::nullopt);
        controller_.reset();
        MainWindowOnDisplayFixture::TearDown();
    }

    // The host's loop: the user's input, the bus, the worker threads' turns and the window's
    // idle task, until the condition holds or the bound passes (a film preview under the
    // sanitizers on a busy machine is slow).
    void Run(const std::function<bool()>& done, std::chrono::seconds bound) {
        const auto until = std::chrono::steady_clock::now() + bound;
        EventRecord idle{};
        while (!done() && std::chrono::steady_clock::now() < until) {
            dispatcher_.ProcessNextEvent(3);
            sender_->DispatchMessage();
            CThread::Yield(nullptr);
            window_->SpendTime(idle);
        }
    }
    // The thumbnail run is over and has handed over every frame of the strip.
    bool FramesMade() {
        return window_->GetImageCount() == long(film::kFramesPerStrip) &&
               window_->UnderThumbnailProcessing() && !window_->IsPreviewRunning();
    }
    // The one of a control's two buttons (the simple page's and the advanced page's) that the
    // user sees and can click.
    LPane* Shown(PaneIDT simple, PaneIDT advanced) {
        for (PaneIDT id : {simple, advanced})
            if (LPane* p = window_->FindPaneByID(id); p && p->IsVisible() && p->IsEnabled())
                return p;
        return nullptr;
    }
    LPane* ViewTool() { return Shown('SThu', 'ThuB'); }
    // What the screen shows of each frame's cell.
    std::vector<std::vector<uint32_t>> Cells() {
        std::vector<std::vector<uint32_t>> cells;
        for (int32_t n = 1; n <= int32_t(film::kFramesPerStrip); ++n) {
            SThumbnail t;
            if (!CThumbnailListView::GetIndThumbnail(n, t) || !t.view)
                return {};
            Rect page{};
            t.view->GetSuperView()->CalcPortFrameRect(page);
            Rect r = t.frame;
            OffsetRect(&r, page.left, page.top);
            cells.push_back(Pixels(window_, r.left, r.top, r.right - r.left, r.bottom - r.top));
        }
        return cells;
    }
    // What the screen shows of the single view.
    std::vector<uint32_t> SingleView() {
        CImageView* view = window_->GetImageView(1);
        if (!view || !view->IsVisible())
            return {};
        Rect r{};
        view->CalcPortFrameRect(r);
        return Pixels(window_, r.left, r.top, r.right - r.left, r.bottom - r.top);
    }

    ScopedEnv backend_{"FV_USB_BACKEND", "emulator"};
    ScopedEnv adapter_{"FV_EMULATOR_ADAPTER", "attached"};
    TempDir tmp_, config_;
    ScopedEnv tmpEnv_{"TMPDIR", tmp_.path()};
    ScopedEnv configEnv_{"XDG_CONFIG_HOME", config_.path()};
    std::shared_ptr<fv::emulator::EmulatedScanner> emulated_;
    std::unique_ptr<CFV101> device_;
    std::unique_ptr<FilmController> controller_;
};

TEST_F(FilmStripViewOnDisplayTest, TheStripShowsItsFramesAndTheFramesComeBackWithoutAPreview) {
    using std::chrono::seconds;
    // Preview, clicked once: the preview reads the strip, the thumbnail run makes the frames.
    LPane* preview = Shown('Prev', 'PrvB');
    ASSERT_NE(preview, nullptr);
    // The window takes no click while its bus still has messages to run: the user clicks once
    // the window has settled.
    RunUntil([&] { return sender_->GetMsgQCount() == 0; });
    ClickOn(window_, preview);
    Run([&] { return window_->IsPreviewRunning(); }, seconds(60));
    ASSERT_TRUE(window_->IsPreviewRunning()) << "the click did not start the preview";
    Run([&] { return FramesMade(); }, seconds(120));
    ASSERT_TRUE(FramesMade()) << window_->GetImageCount() << " frames after the preview";
    ASSERT_EQ(device_->GetScanError(), 0);
    RunUntil([&] { return sender_->GetMsgQCount() == 0; });
    const uint64_t scans = emulated_->ScansStarted();
    CImage* strip = window_->GetImage(1);
    ASSERT_NE(strip, nullptr) << "the strip's preview is kept beside its frames";
    // The screen shows the frames once the window has drawn them.
    Run([&] { return AllShowPictures(Cells()); }, seconds(60));
    ASSERT_TRUE(AllShowPictures(Cells())) << "the frames do not show after the preview";
    Picture(window_, "film-strip-view-frames");

    // The view tool: the strip as one picture, its frames in their colours.
    LPane* tool = ViewTool();
    ASSERT_NE(tool, nullptr);
    ClickOn(window_, tool);
    {
        // The click alone, with nothing of the bus or the idle task run after it: what the view
        // shows the moment the window has answered is already the strip, never a blank white
        // frame that the strip's picture replaces later.
        const auto until = std::chrono::steady_clock::now() + seconds(60);
        while (CCapMgr::GetCapValue(0x806D, TWTY_UINT32) != 0 &&
               std::chrono::steady_clock::now() < until)
            dispatcher_.ProcessNextEvent(3);
        ASSERT_EQ(CCapMgr::GetCapValue(0x806D, TWTY_UINT32), 0u)
            << "the tool did not leave the frames";
        const std::vector<uint32_t> first = SingleView();
        Picture(window_, "film-strip-view-at-once");
        EXPECT_TRUE(ShowsTheStrip(first))
            << "the strip's first picture: " << Coloured(first) << " coloured and "
            << White(first) << " white of " << first.size() << " pixels";
    }
    Run([&] { return CCapMgr::GetCapValue(0x806D, TWTY_UINT32) == 0 && !SingleView().empty(); },
        seconds(60));
    // The picture settles with the strip's colours.
    Run([&] { return ShowsTheStrip(SingleView()); }, seconds(60));
    RunUntil([&] { return sender_->GetMsgQCount() == 0; });
    const std::vector<uint32_t> single = SingleView();
    Picture(window_, "film-strip-view-strip");
    EXPECT_TRUE(ShowsTheStrip(single))
        << "the strip shows without its frames: " << Coloured(single) << " coloured and "
        << White(single) << " white of " << single.size() << " pixels";
    EXPECT_EQ(window_->GetImage(1), strip) << "the strip shown is the preview read";

    // The tool again: the frames, made from the same preview, and nothing read from the scanner.
    tool = ViewTool();
    ASSERT_NE(tool, nullptr);
    ClickOn(window_, tool);
    Run([&] { return CCapMgr::GetCapValue(0x806D, TWTY_UINT32) == 1; }, seconds(60));
    Run([&] { return FramesMade(); }, seconds(120));
    ASSERT_TRUE(FramesMade()) << window_->GetImageCount() << " frames after going back";
    Run([&] { return AllShowPictures(Cells()); }, seconds(60));
    Picture(window_, "film-strip-view-frames-again");
    EXPECT_TRUE(AllShowPictures(Cells())) << "the frames did not come back on the screen";
    EXPECT_EQ(emulated_->ScansStarted(), scans) << "going back read a new preview";
    EXPECT_FALSE(window_->IsPreviewRunning());
}

} // namespace film_strip_view_on_display_test
} // namespace
