// A pane that only asks to be drawn again (Refresh) is drawn by the window's update, once the
// event loop has nothing else to do, and a window invalidated twice draws once.
#include "classlib/LCommander.h"
#include "classlib/LEventDispatcher.h"
#include "classlib/LWindow.h"
#include "platform/toolbox/UiTestSupport.h"
#include "toolbox/EventQueue.h"
#include "toolbox/MacWindows.h"
#include "toolbox/QuickDraw.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using fv::test::Color;
using fv::test::WindowPixel;

class Top : public LCommander, public LEventDispatcher {};

// A pane that fills its frame with its colour and counts how often it drew.
class Swatch : public LPane {
public:
    Swatch(const SPaneInfo& info, uint32_t rgb) : LPane(info), rgb(rgb) {}
    void DrawSelf() override {
        ++draws;
        Rect frame{};
        CalcPortFrameRect(frame);
        const RGBColor c = Color(rgb);
        RGBForeColor(&c);
        PaintRect(&frame);
    }
    uint32_t rgb;
    int draws = 0;
};

class LWindowUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        FlushEventQueue(GetMainEventQueue());
        SPaneInfo pane;
        pane.paneID = 'Win ';
        pane.width = 300;
        pane.height = 170;
        pane.left = 120;
        pane.top = 90;
        window_ = std::make_unique<LWindow>(pane, SWindowInfo{}, &top_);
        // Two swatches side by side, wider than high.
        left_ = new Swatch(PaneInfoIn(window_.get(), 'Left', 20, 30, 110, 40), 0x2040C0);
        right_ = new Swatch(PaneInfoIn(window_.get(), 'Rite', 160, 100, 90, 50), 0xC08020);
        window_->Show();
        window_->UpdatePort();
        left_->draws = right_->draws = 0;
    }
    void TearDown() override {
        window_.reset();
        FlushEventQueue(GetMainEventQueue());
    }
    // Runs the loop until it gives a null event; answers how many updates came.
    int RunLoop() {
        int updates = 0;
        for (int i = 0; i < 20; ++i) {
            EventRecord e{};
            const bool got = WaitNextEvent(everyEvent, &e, 0, nullptr);
            updates += e.what == updateEvt;
            top_.DispatchEvent(e);
            if (!got)
                break;
        }
        return updates;
    }
    WindowRef Mac() const { return window_->GetMacWindow(); }

    Top top_;
    std::unique_ptr<LWindow> window_;
    Swatch* left_ = nullptr;
    Swatch* right_ = nullptr;
};

TEST_F(LWindowUpdateTest, ARefreshedPaneIsDrawnByTheLoopNotBeforeIt) {
    left_->rgb = 0x10A050;
    left_->Refresh();
    EXPECT_EQ(WindowPixel(Mac(), 25, 35), 0x2040C0u) << "a refresh alone draws nothing";
    EXPECT_EQ(RunLoop(), 1);
    EXPECT_EQ(WindowPixel(Mac(), 25, 35), 0x10A050u);
    EXPECT_EQ(WindowPixel(Mac(), 129, 69), 0x10A050u); // the far corner: 20+110-1, 30+40-1
    EXPECT_EQ(left_->draws, 1);
    EXPECT_EQ(RunLoop(), 0) << "nothing left to draw";
}

TEST_F(LWindowUpdateTest, TwoRefreshesComeBackAsOneDrawOfBoth) {
    left_->rgb = 0x10A050;
    right_->rgb = 0x601010;
    left_->Refresh();
    right_->Refresh();
    left_->Refresh();
    EXPECT_EQ(RunLoop(), 1);
    EXPECT_EQ(left_->draws, 1);
    EXPECT_EQ(right_->draws, 1);
    EXPECT_EQ(WindowPixel(Mac(), 60, 50), 0x10A050u);
    EXPECT_EQ(WindowPixel(Mac(), 200, 140), 0x601010u);
}

TEST_F(LWindowUpdateTest, OnlyTheInvalidAreaIsPainted) {
    // The right swatch changes colour, but only a strip of it is invalid: the rest keeps
    // the old colour, as the window was told nothing else changed.
    right_->rgb = 0x601010;
    const Rect strip{100, 160, 110, 250}; // its top 10 rows
    InvalWindowRect(Mac(), &strip);
    EXPECT_EQ(RunLoop(), 1);
    EXPECT_EQ(WindowPixel(Mac(), 200, 105), 0x601010u);
    EXPECT_EQ(WindowPixel(Mac(), 200, 120), 0xC08020u);
}

TEST_F(LWindowUpdateTest, AWindowDrawnAtOnceIsNotDrawnAgain) {
    left_->rgb = 0x10A050;
    left_->Refresh();
    window_->UpdatePort();
    EXPECT_EQ(left_->draws, 1);
    EXPECT_EQ(RunLoop(), 0);
    EXPECT_EQ(left_->draws, 1);
}

} // namespace
