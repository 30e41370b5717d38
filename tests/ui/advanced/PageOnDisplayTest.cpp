// The advanced page on an X display (Xvfb) over the emulated scanner: a user's drag on the
// image-source pop-up switches to film and warms the transparency lamp, a second one goes
// back to the flatbed, a click on a section's disclosure expands it. The page's picture goes
// to the build tree's screens/.
#include "PageFixture.h"

#include "../../support/TestEnvironment.h"
#include "../../support/XServer.h"
#include "Screens.h"
#include "core/runtime/CThread.h"
#include "emulator/EmulatedScanner.h"
#include "emulator/EmulatorBus.h"
#include "pipeline/device/CFV101.h"
#include "toolbox/Clock.h"
#include "toolbox/Timer.h"
#include "toolbox/X11Presenter.h"

#include <functional>
#include <memory>

namespace {

using namespace fv::test;

class PageOnDisplay : public PageFixture {
protected:
    void Configure() override {
        if (!XvfbServer::Installed())
            GTEST_SKIP() << "Xvfb is not installed: the page is not tried on a display";
        std::string why;
        server_ = XvfbServer::Start(&why);
        ASSERT_NE(server_, nullptr) << why;
        probe_ = XProbe::Open(server_->DisplayName());
        ASSERT_NE(probe_, nullptr);
        presenter_ = fv::windows::X11Presenter::Open(server_->DisplayName().c_str(), &why);
        ASSERT_NE(presenter_, nullptr) << why;
        emulated_ = fv::emulator::EmulatorBus::Instance().Plug();
        emulated_->SetFilmAdapterAttached(true);
        CThread::SetMainThreadID(0);
        device_ = std::make_unique<CFV101>();
        ASSERT_TRUE(device_->Find(false));
        ASSERT_EQ(device_->Initialize(), 0);
        host_.scanner = device_.get();
    }
    void TearDown() override {
        if (device_) {
            device_->CloseDriver();
            device_.reset();
        }
        PageFixture::TearDown();
        presenter_.reset();
        CThread::CleanupThreads();
        fv::emulator::EmulatorBus::Instance().Plug();
    }

    Point At(short h, short v) const {
        Rect content{};
        GetWindowBounds(window_->GetMacWindow(), kWindowContentRgn, &content);
        return Point{short(content.top + v), short(content.left + h)};
    }
    void Click(short h, short v) {
        const Point p = At(h, v);
        probe_->Click(p.h, p.v);
    }
    void Drag(short fromH, short fromV, short toH, short toV) {
        const Point from = At(fromH, fromV), to = At(toH, toV);
        probe_->MovePointer(from.h, from.v);
        probe_->Button(1, true);
        probe_->MovePointer(to.h, to.v);
        probe_->Button(1, false);
    }
    void RunUntil(const std::function<bool()>& done) {
        // Simulated time runs while the page waits for the lamp: bound by input passes.
        for (int i = 0; i < 400 && !done(); ++i)
            top_.ProcessNextEvent(1);
        for (int i = 0; i < 50 && GetNumEventsInQueue(GetMainEventQueue()) > 0; ++i)
            top_.ProcessNextEvent(0);
    }
    void Show() {
        window_->Show();
        window_->Select();
        window_->UpdatePort();
        presenter_->Sync();
    }

    std::unique_ptr<XvfbServer> server_;
    std::unique_ptr<XProbe> probe_;
    std::unique_ptr<fv::windows::X11Presenter> presenter_;
    ScopedEnv backend_{"FV_USB_BACKEND", "emulator"};
    TempDir tmp_;
    TempDir config_;
    ScopedEnv tmpEnv_{"TMPDIR", tmp_.path()};
    ScopedEnv configEnv_{"XDG_CONFIG_HOME", config_.path()};
    fv::clock::ScopedSimulatedTime time_;
    std::shared_ptr<fv::emulator::EmulatedScanner> emulated_;
    std::unique_ptr<CFV101> device_;
};

TEST_F(PageOnDisplay, TheUserSwitchesToFilmAndBackAndOpensASection) {
    Put(ICAP_LIGHTPATH, 0);
    Put(kCapColorMode, kColor8Mode);
    ASSERT_NE(Open(), nullptr);
    page_->HandleMessage(kMsgShowHideSections, 0, 0);
    Show();
    LControl* source = dynamic_cast<LControl*>(page_->FindPaneByID('aIms'));
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(source->GetValue(), 1);

    // Pressed on the pop-up, released one row below: colour negative film.
    Drag(200, 14, 200, 36);
    RunUntil([&] { return Get(ICAP_LIGHTPATH) == 1; });
    ASSERT_EQ(Get(ICAP_LIGHTPATH), 1u);
    EXPECT_EQ(source->GetValue(), 2);
    EXPECT_GT(emulated_->TransparencyLampLight(), 0.9f) << "warmed before the page goes on";
    page_->HandleMessage(kMsgShowHideSections, 0, 0);
    EXPECT_TRUE(page_->GetSections()[7]->IsVisibleSelf()) << "the film exposure section";

    // The first section's disclosure expands it.
    LView* tone = page_->GetSections()[0];
    Rect r{};
    tone->FindPaneByID('vExp')->CalcPortFrameRect(r);
    Click(short(r.left + 8), short(r.top + 8));
    RunUntil([&] { return tone->FindPaneByID('vISt')->IsVisibleSelf(); });
    EXPECT_TRUE(tone->FindPaneByID('vISt')->IsVisibleSelf());

    window_->UpdatePort();
    presenter_->Sync();
    std::string why;
    EXPECT_TRUE(fv::screens::WritePng(std::string(FV_SCREENS_DIR) + "/advanced-page-film.png",
                                      fv::screens::CaptureWindow(window_->GetMacWindow()), &why))
        << why;

    // Back to the flatbed: the pop-up opens on the film row, one row up is the flatbed.
    Drag(200, 14, 200, short(14 - 22));
    RunUntil([&] { return Get(ICAP_LIGHTPATH) == 0; });
    ASSERT_EQ(Get(ICAP_LIGHTPATH), 0u);
    EXPECT_EQ(source->GetValue(), 1);
    EXPECT_EQ(emulated_->TransparencyLampLight(), 0.0f);
    EXPECT_GT(emulated_->LampLight(), 0.0f);
    page_->HandleMessage(kMsgShowHideSections, 0, 0);
    window_->UpdatePort();
    presenter_->Sync();
    EXPECT_TRUE(fv::screens::WritePng(std::string(FV_SCREENS_DIR) + "/advanced-page.png",
                                      fv::screens::CaptureWindow(window_->GetMacWindow()), &why))
        << why;
    // Every section open: taller than the container, they scroll with the bar beside them.
    for (LView* section : page_->GetSections())
        if (section->IsVisibleSelf())
            page_->OnExpandView(section, 1);
    window_->UpdatePort();
    LPane* bar = window_->FindPaneByID(CPageAdvanced::kSectionScrollBar);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->IsVisible());
    Rect b{};
    bar->CalcPortFrameRect(b);
    Click(short((b.left + b.right) / 2), short(b.bottom - 30)); // the page-down part
    RunUntil([&] { return page_->GetSectionScroll() > 0; });
    EXPECT_GT(page_->GetSectionScroll(), 0);
    window_->UpdatePort();
    presenter_->Sync();
    EXPECT_TRUE(fv::screens::WritePng(std::string(FV_SCREENS_DIR) + "/advanced-page-sections.png",
                                      fv::screens::CaptureWindow(window_->GetMacWindow()), &why))
        << why;
}

} // namespace
