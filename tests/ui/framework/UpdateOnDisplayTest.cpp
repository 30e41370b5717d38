// On an X display (Xvfb): a user's click on a pane that only marks itself invalid shows on the
// server once the event loop has drawn the window's update; the server's picture goes to the
// build tree's screens/.
#include "Screens.h"

#include "classlib/LEventDispatcher.h"
#include "classlib/UControlRegistry.h"
#include "classlib/URegistrar.h"
#include "support/OnDisplay.h"
#include "toolbox/EventQueue.h"
#include "toolbox/QuickDraw.h"
#include "ui/framework/CFVWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using fv::test::OnDisplay;

class UpdateTop : public LCommander, public LEventDispatcher {};

// A swatch that takes the next of its colours when clicked, and asks to be drawn again no
// other way than by Refresh.
class ClickSwatch : public LPane {
public:
    explicit ClickSwatch(const SPaneInfo& info) : LPane(info) {}
    void DrawSelf() override {
        ++draws;
        Rect frame{};
        CalcPortFrameRect(frame);
        const uint32_t rgb = kColours[next % 3];
        const RGBColor c{UInt16(((rgb >> 16) & 0xFF) * 257), UInt16(((rgb >> 8) & 0xFF) * 257),
                         UInt16((rgb & 0xFF) * 257)};
        RGBForeColor(&c);
        PaintRect(&frame);
    }
    void ClickSelf(const SMouseDownEvent&) override {
        ++next;
        Refresh();
    }
    static constexpr uint32_t kColours[3] = {0x3060C0, 0xD04020, 0x20A040};
    int next = 0;
    int draws = 0;
};

class UpdateOnDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!OnDisplay::Available())
            GTEST_SKIP() << "Xvfb is not installed: the window is not tried on a display";
        std::string why;
        ASSERT_TRUE(display_.Open(&why)) << why;
        FlushEventQueue(GetMainEventQueue());
        UControlRegistry::RegisterClasses();
        CFVWindow::Initialize();
        LCommander::SetTopCommander(&top_);
        SPaneInfo pane;
        pane.paneID = 'Win ';
        pane.width = 260;
        pane.height = 150;
        pane.left = 140;
        pane.top = 110;
        SWindowInfo info;
        info.attributes = windAttr_Regular | windAttr_Targetable | windAttr_Enabled;
        window_ = std::make_unique<CFVWindow>(pane, info, &top_);
        swatch_ = new ClickSwatch(PaneInfoIn(window_.get(), 'Swat', 30, 20, 170, 90));
        window_->Show();
        window_->Select();
        // Shown, and drawn by the loop alone.
        display_.RunUntil([&] { return swatch_->draws > 0; }, [&] { top_.ProcessNextEvent(0); });
    }
    void TearDown() override {
        window_.reset();
        display_.Close();
        LCommander::SetTopCommander(nullptr);
        CFVWindow::Terminate();
        URegistrar::DisposeClassTable();
        FlushEventQueue(GetMainEventQueue());
    }
    uint32_t ShownAt(short h, short v) {
        const std::vector<uint32_t> shown = display_.Shown(window_->GetMacWindow());
        return shown.at(size_t(v) * 260 + size_t(h));
    }

    OnDisplay display_;
    UpdateTop top_;
    std::unique_ptr<CFVWindow> window_;
    ClickSwatch* swatch_ = nullptr;
};

TEST_F(UpdateOnDisplayTest, AClickedPaneThatOnlyRefreshesShowsItsNewColourOnTheServer) {
    ASSERT_EQ(swatch_->draws, 1);
    // Inside the swatch (30..200 across, 20..110 down) and beside it.
    EXPECT_EQ(ShownAt(190, 100), 0x3060C0u);
    const uint32_t beside = ShownAt(220, 100);
    EXPECT_NE(beside, 0x3060C0u);

    display_.Click(window_->GetMacWindow(), 60, 40);
    display_.RunUntil([&] { return ShownAt(190, 100) == 0xD04020u; },
                      [&] { top_.ProcessNextEvent(0); });
    EXPECT_EQ(ShownAt(190, 100), 0xD04020u);
    EXPECT_EQ(ShownAt(31, 21), 0xD04020u);
    EXPECT_EQ(ShownAt(220, 100), beside);
    EXPECT_EQ(swatch_->draws, 2) << "one click, one draw";

    const std::vector<uint32_t> shown = display_.Shown(window_->GetMacWindow());
    fv::screens::Image picture{260, 150, shown};
    std::string why;
    EXPECT_TRUE(fv::screens::WritePng(std::string(FV_SCREENS_DIR) + "/update-on-display.png",
                                      picture, &why))
        << why;
}

} // namespace
