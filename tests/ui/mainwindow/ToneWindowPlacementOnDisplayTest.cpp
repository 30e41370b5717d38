// Where the tone windows open on a first start, on a narrow and on a wide screen (Xvfb, clicks
// through XTest): the advanced page, "Tone adjustments" unfolded, its Brightness..., Gamma...
// and Histogram... buttons clicked. Every window the user opened lies inside the screen, the
// scanning window's tool bar and preview still show what they showed before, and on a screen
// with room beside the scanning window none of it is covered.
#include "MainWindowOnDisplayFixture.h"

#include "ui/advanced/page/CPageAdvanced.h"
#include "ui/main/window/CMainAdvHost.h"
#include "ui/tone/windows/CToneWindow.h"

#include <ostream>
#include <string>
#include <vector>

namespace {
namespace tone_window_placement_on_display_test {

struct Screen {
    const char* name;
    const char* geometry;
    int width;
    int height;
    bool roomBeside; // a 300-pixel window fits beside the 940-pixel scanning window
};
void PrintTo(const Screen& s, std::ostream* os) {
    *os << s.name;
}

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
    bool Meets(const Box& o) const {
        return x < o.x + o.width && o.x < x + width && y < o.y + o.height && o.y < y + height;
    }
};

class ToneWindowPlacementOnDisplayTest : public fv::test::MainWindowOnDisplayFixture,
                                         public ::testing::WithParamInterface<Screen> {
protected:
    std::string ScreenGeometry() const override { return GetParam().geometry; }

    // Where the server shows a window (its content), in screen pixels.
    Box Shown(LWindow* w) {
        display_.Presenter().Sync();
        Box b;
        EXPECT_TRUE(display_.Probe().Geometry(display_.Presenter().XWindowOf(w->GetMacWindow()),
                                              &b.x, &b.y, &b.width, &b.height));
        return b;
    }
    // The screen's pixels of a pane of the scanning window.
    Box PaneOnScreen(PaneIDT id) {
        LPane* pane = window_->FindPaneByID(id);
        EXPECT_NE(pane, nullptr);
        if (!pane)
            return {};
        Rect r{};
        pane->CalcPortFrameRect(r);
        const Box w = Shown(window_);
        return Box{w.x + r.left, w.y + r.top, r.right - r.left, r.bottom - r.top};
    }
    std::vector<uint32_t> ScreenPixels(const Box& b) {
        window_->UpdatePort();
        display_.Presenter().Sync();
        return display_.Probe().Pixels(display_.Probe().Root(), b.x, b.y, b.width, b.height);
    }
};

TEST_P(ToneWindowPlacementOnDisplayTest, ToneWindowsOpenInsideTheScreenAndLeaveTheToolBarAndPreview) {
    ASSERT_NO_FATAL_FAILURE(ShowWindow());
    CPageAdvanced* page = ClickAdvancedTab();
    ASSERT_NE(page, nullptr);

    // "Tone adjustments" unfolded by a click on its disclosure.
    LView* tone = nullptr;
    for (LView* section : page->GetSections())
        if (section->GetPaneID() == 'Vie6')
            tone = section;
    ASSERT_NE(tone, nullptr);
    LPane* disclosure = tone->FindPaneByID('vExp');
    ASSERT_NE(disclosure, nullptr);
    ClickOn(window_, disclosure);
    RunUntil([&] { return disclosure->GetUserCon() == 1; });
    ASSERT_EQ(disclosure->GetUserCon(), 1);

    const Box tools = PaneOnScreen('Tool');
    const Box preview = PaneOnScreen('PFrm');
    const std::vector<uint32_t> toolsBefore = ScreenPixels(tools);
    const std::vector<uint32_t> previewBefore = ScreenPixels(preview);
    const Box main = Shown(window_);

    const struct {
        PaneIDT button;
        int slot;
    } opened[] = {{'TnBC', 0}, {'TnGm', 1}, {'TnHg', 2}};
    for (const auto& o : opened) {
        auto* w = dynamic_cast<CToneWindow*>(window_->GetAdvHost()->GetToneWindow(o.slot));
        ASSERT_NE(w, nullptr) << o.slot;
        LPane* button = page->FindPaneByID(o.button);
        ASSERT_NE(button, nullptr);
        ClickOn(window_, button);
        RunUntil([&] { return w->IsShown(); });
        ASSERT_TRUE(w->IsShown()) << o.slot;
        RunUntil([&] { return display_.Probe().Viewable(
                              display_.Presenter().XWindowOf(w->GetMacWindow())); });

        const Box b = Shown(w);
        SCOPED_TRACE(::testing::Message() << "window " << o.slot << " at " << b.x << "," << b.y
                                          << " " << b.width << "x" << b.height);
        EXPECT_GE(b.x, 0);
        EXPECT_GE(b.y, 0);
        EXPECT_LE(b.x + b.width, GetParam().width);
        EXPECT_LE(b.y + b.height, GetParam().height);
        EXPECT_FALSE(b.Meets(tools)) << "over the tool bar";
        EXPECT_FALSE(b.Meets(preview)) << "over the preview";
        if (GetParam().roomBeside)
            EXPECT_FALSE(b.Meets(main)) << "over the scanning window, with room beside it";
    }
    EXPECT_TRUE(ScreenPixels(tools) == toolsBefore) << "the tool bar is still seen";
    EXPECT_TRUE(ScreenPixels(preview) == previewBefore) << "the preview is still seen";
}

INSTANTIATE_TEST_SUITE_P(Screens, ToneWindowPlacementOnDisplayTest,
                         ::testing::Values(Screen{"narrow", "1024x768x24", 1024, 768, false},
                                           Screen{"wide", "1920x1080x24", 1920, 1080, true}),
                         [](const ::testing::TestParamInfo<Screen>& info) {
                             return std::string(info.param.name);
                         });

} // namespace tone_window_placement_on_display_test
} // namespace
