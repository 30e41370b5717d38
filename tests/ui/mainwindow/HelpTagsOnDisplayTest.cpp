// Help tags of the scanning window on an X display (Xvfb), the pointer moved through XTest and
// the controller's idle steps handed over as its loop gives them: a tag comes a second after
// the pointer rests on a described control, lies whole on the screen, and goes when the
// pointer leaves the control for a part of the window without one. With the modal Preferences
// window up, no control of the scanning window shows a tag, under that window or beside it.
#include "MainWindowOnDisplayFixture.h"

#include "toolbox/Events.h"
#include "toolbox/Resources.h"
#include "toolbox/TextEncoding.h"
#include "toolbox/Timer.h"
#include "ui/advanced/page/CPageAdvanced.h"
#include "ui/framework/UHelpTags.h"
#include "ui/main/window/MainWindowBalloons.h"

#include <chrono>
#include <string>

namespace {
namespace help_tags_on_display_test {

constexpr ResIDT kPrefsWindow = 133;

class HelpTagsOnDisplayTest : public fv::test::MainWindowOnDisplayFixture {
protected:
    void SetUp() override {
        MainWindowOnDisplayFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        fv::help::SetTagsDisplayed(true);
        ASSERT_NO_FATAL_FAILURE(ShowWindow());
    }
    void TearDown() override {
        fv::help::HideTag();
        MainWindowOnDisplayFixture::TearDown();
    }

    // The pointer moved to a global point, handed over once the window system has it.
    void MoveTo(Point p) {
        display_.Probe().MovePointer(p.h, p.v);
        Idle(
            [&] {
                Point mouse{};
                GetGlobalMouse(&mouse);
                return mouse.h == p.h && mouse.v == p.v;
            },
            std::chrono::seconds(10));
    }
    // The controller's idle steps (a null event with the pointer's place) on the tests' clock,
    // until `done` holds or `bound` of real time passes.
    bool Idle(const std::function<bool()>& done, std::chrono::milliseconds bound) {
        const auto until = std::chrono::steady_clock::now() + bound;
        while (std::chrono::steady_clock::now() < until) {
            display_.Presenter().Sync();
            dispatcher_.ProcessNextEvent(0);
            EventRecord idle{};
            idle.what = nullEvent;
            GetGlobalMouse(&idle.where);
            Iop().ExecuteAttachments(msg_Event, &idle);
            if (done())
                return true;
            Delay(2, nullptr);
        }
        return done();
    }
    static std::string TipText(PaneIDT id) {
        for (const SBalloonTip* tip = fv::mainwindow::BalloonTable();
             tip < fv::mainwindow::BalloonTable() + fv::mainwindow::kBalloonCount; ++tip)
            if (tip->paneID == uint32_t(id)) {
                Str255 text{};
                GetIndString(text, tip->listID, tip->index);
                return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
            }
        return {};
    }
    static Point Centre(LWindow* w, LPane* pane) { return CentreOf(w, pane); }
};

TEST_F(HelpTagsOnDisplayTest, ATagComesOnAControlStaysOnTheScreenAndGoesWhenThePointerLeaves) {
    LPane* info = nullptr;
    for (PaneIDT id : {PaneIDT('tIfo'), PaneIDT('StIf')})
        if (LPane* p = window_->FindPaneByID(id); p && p->IsVisible())
            info = p;
    ASSERT_NE(info, nullptr);
    MoveTo(Centre(window_, info));
    ASSERT_TRUE(Idle([] { return fv::help::TagWindow() != nullptr; }, std::chrono::seconds(10)))
        << "no tag on the information tool";
    // The tag's own window reaches the display a moment after the toolbox made it (a busy
    // machine shows the gap): wait for the X server to know it and show it.
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(Idle(
        [&] {
            const WindowRef tag = fv::help::TagWindow();
            const uint32_t tip = tag ? display_.Presenter().XWindowOf(tag) : 0;
            return tip != 0 && display_.Probe().Geometry(tip, &x, &y, &w, &h) &&
                   display_.Probe().Viewable(tip);
        },
        std::chrono::seconds(10)))
        << "the tag's window is not shown on the display";
    EXPECT_GE(x, 0);
    EXPECT_GE(y, 0);
    EXPECT_LE(x + w, 1440);
    EXPECT_LE(y + h, 900);

    // To the window's plain background between the preview and the pages: no control there.
    Rect frame{};
    window_->FindPaneByID('PFrm')->CalcPortFrameRect(frame);
    MoveTo(fv::test::OnDisplay::GlobalOf(window_->GetMacWindow(), short(frame.right + 5),
                                         short((frame.top + frame.bottom) / 2)));
    EXPECT_TRUE(Idle([] { return fv::help::TagWindow() == nullptr; }, std::chrono::seconds(10)))
        << "the tag stays after the pointer left its control";
}

// While the modal Preferences window is up, the scanning window below answers nothing, help
// included: resting on a described control, whether the Preferences window lies over it or
// not, brings no tag, and no window of the source shows over the Preferences window. Once the
// Preferences window has gone, the same rest on the control beside it brings its tag.
TEST_F(HelpTagsOnDisplayTest, NoTagOfTheScanningWindowComesOverThePreferences) {
    CPageAdvanced* page = ClickAdvancedTab();
    ASSERT_NE(page, nullptr);
    for (LView* section : page->GetSections())
        page->OnExpandView(section, section->GetPaneID() == 'Vie4' ? 1 : 0);
    LPane* prefsButton = page->FindPaneByID('Pref');
    ASSERT_NE(prefsButton, nullptr);
    window_->UpdatePort();
    display_.Presenter().Sync();
    ClickOn(window_, prefsButton);
    RunUntil([] { return LWindow::FindWindowByID(kPrefsWindow) != nullptr; });
    LWindow* prefs = LWindow::FindWindowByID(kPrefsWindow);
    ASSERT_NE(prefs, nullptr);
    prefs->UpdatePort();
    display_.Presenter().Sync();

    // Described, live controls of the scanning window: one the Preferences window lies over,
    // one beside it where the scanning window itself is under the pointer.
    Rect over{}, scanning{};
    GetWindowBounds(prefs->GetMacWindow(), kWindowStructureRgn, &over);
    GetWindowBounds(window_->GetMacWindow(), kWindowContentRgn, &scanning);
    LPane* under = nullptr;
    LPane* beside = nullptr;
    for (const SBalloonTip* tip = fv::mainwindow::BalloonTable();
         tip < fv::mainwindow::BalloonTable() + fv::mainwindow::kBalloonCount; ++tip) {
        LPane* p = window_->FindPaneByID(PaneIDT(tip->paneID));
        if (!p || !p->IsVisible() || !p->IsEnabled() || TipText(PaneIDT(tip->paneID)).empty())
            continue;
        const Point c = Centre(window_, p);
        WindowRef top = nullptr;
        FindWindow(c, &top);
        if (PtInRect(c, &over) && !under)
            under = p;
        else if (!PtInRect(c, &over) && PtInRect(c, &scanning) &&
                 top == window_->GetMacWindow() && !beside)
            beside = p;
    }
    ASSERT_NE(under, nullptr) << "no described control under the Preferences window";
    ASSERT_NE(beside, nullptr) << "no described control beside the Preferences window";

    const uint32_t prefsOnDisplay = display_.Presenter().XWindowOf(prefs->GetMacWindow());
    int px = 0, py = 0, pw = 0, ph = 0;
    ASSERT_TRUE(display_.Probe().Geometry(prefsOnDisplay, &px, &py, &pw, &ph));
    // The source's windows that the display shows over the Preferences window, across it.
    auto overPrefs = [&] {
        int n = 0;
        bool above = false;
        for (uint32_t w : display_.Probe().Stacking()) {
            if (w == prefsOnDisplay) {
                above = true;
                continue;
            }
            int wx = 0, wy = 0, ww = 0, wh = 0;
            if (above && display_.Probe().Viewable(w) &&
                display_.Probe().Geometry(w, &wx, &wy, &ww, &wh) && wx < px + pw &&
                px < wx + ww && wy < py + ph && py < wy + wh)
                ++n;
        }
        return n;
    };
    for (LPane* control : {under, beside}) {
        SCOPED_TRACE(control == under ? "under the Preferences window" : "beside it");
        MoveTo(Centre(window_, control));
        // Three seconds of rest: well past the second after which a tag comes.
        Idle([] { return fv::help::TagWindow() != nullptr; }, std::chrono::seconds(3));
        EXPECT_EQ(fv::help::TagWindow(), nullptr)
            << "the scanning window's tag \"" << fv::help::TagText()
            << "\" shows with the Preferences window up";
        EXPECT_EQ(overPrefs(), 0) << "a window shows over the Preferences window";
    }

    // The Preferences window goes: the control beside it shows its tag again.
    LPane* cancel = prefs->FindPaneByID('pfCL');
    ASSERT_NE(cancel, nullptr);
    ClickOn(prefs, cancel);
    RunUntil([] { return LWindow::FindWindowByID(kPrefsWindow) == nullptr; });
    ASSERT_EQ(LWindow::FindWindowByID(kPrefsWindow), nullptr);
    Rect frame{};
    window_->FindPaneByID('PFrm')->CalcPortFrameRect(frame);
    MoveTo(fv::test::OnDisplay::GlobalOf(window_->GetMacWindow(), short(frame.right + 5),
                                         short((frame.top + frame.bottom) / 2)));
    MoveTo(Centre(window_, beside));
    EXPECT_TRUE(Idle([] { return fv::help::TagWindow() != nullptr; }, std::chrono::seconds(10)))
        << "no tag on the control beside, once the Preferences window has gone";
}

} // namespace help_tags_on_display_test
} // namespace
