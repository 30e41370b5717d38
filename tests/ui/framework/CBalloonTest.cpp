// Help tags on a window of the framework: the attachment on the top commander sees the events
// the test hands it, as the window base and the controller's idle step hand them, on simulated
// time (60 ticks a second).
#include "ui/framework/DialogFixture.h"

#include "classlib/LPushButton.h"
#include "toolbox/QuickDrawDevices.h"
#include "toolbox/Timer.h"
#include "ui/framework/CBalloon.h"
#include "ui/framework/UHelpTags.h"

#include "Screens.h"
#include "support/ScreenPng.h"

namespace {

using fv::test::DialogFixture;

// Texts of the tags: list 17004 (any list of the framework does).
constexpr int16_t kList = 17004;

class Handler : public CBalloonHandler {
public:
    bool GetBalloonStrByPaneID(SBalloonTip* tip, LPane*) override {
        if (!replace)
            return true;
        tip->listID = kList;
        tip->index = 2;
        return false;
    }
    bool GetBalloonConfirmStrByPaneID(SBalloonTip* tip) override {
        confirmed.push_back(*tip);
        return confirm;
    }
    bool replace = false;
    bool confirm = true;
    std::vector<SBalloonTip> confirmed;
};

class CBalloonTest : public DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        LCommander::SetTopCommander(&Iop());
        SPaneInfo pane{};
        pane.width = 300;
        pane.height = 160;
        pane.left = 100;
        pane.top = 100;
        SWindowInfo info;
        info.windowClass = kDocumentWindowClass;
        info.attributes = windAttr_Targetable | windAttr_Enabled | windAttr_Regular;
        window_ = new CFVWindow(pane, info, &Iop());
        auto* group = new LView(PaneInfoIn(window_, 'grp1', 10, 10, 280, 140));
        Str255 title;
        fv::pstr::FromC("Button", title);
        new LPushButton(PaneInfoIn(group, 'btnA', 10, 10, 100, 20), 'btnA', title);
        new LPushButton(PaneInfoIn(group, 'btnB', 10, 50, 100, 20), 'btnB', title);
        auto* disabled = new LPushButton(PaneInfoIn(group, 'btnC', 10, 90, 100, 20), 'btnC', title);
        disabled->Disable();
        window_->Show();
        window_->Select();
        balloon_ = SetBalloonHelp(window_, tips_, 3, &handler_);
        mLast = TickCount();
        fv::help::SetTagsDisplayed(true);
    }
    void TearDown() override {
        CloseBalloonHelp(balloon_);
        EXPECT_EQ(fv::help::TagWindow(), nullptr) << "the tag goes with its attachment";
        delete window_;
        fv::help::SetTagsDisplayed(true);
        LCommander::SetTopCommander(nullptr);
        DialogFixture::TearDown();
    }
    // The global point of a window-local one.
    Point At(short h, short v) const {
        Rect content{};
        GetWindowBounds(window_->GetMacWindow(), kWindowContentRgn, &content);
        return Point{short(content.top + v), short(content.left + h)};
    }
    // An idle step with the mouse at a window-local point, at least `ticks` after the last.
    void Idle(short h, short v, UInt32 ticks = 0) {
        const UInt32 until = mLast + ticks;
        while (TickCount() < until)
            Delay(1, nullptr);
        mLast = TickCount();
        EventRecord event{};
        event.what = nullEvent;
        event.where = At(h, v);
        Iop().ExecuteAttachments(msg_Event, &event);
    }
    void MouseDown(short h, short v) {
        EventRecord event{};
        event.what = mouseDown;
        event.where = At(h, v);
        Iop().ExecuteAttachments(msg_Event, &event);
    }
    static std::string Tag() { return fv::help::TagText(); }
    static std::string Item(int16_t index) {
        Str255 text;
        GetIndString(text, kList, index);
        return std::string(reinterpret_cast<char*>(text + 1), text[0]);
    }

    UInt32 mLast = 0;
    SBalloonTip tips_[3] = {{'btnA', kList, 1}, {'grp1', kList, 2}, {'btnC', kList, 1}};
    Handler handler_;
    CFVWindow* window_ = nullptr;
    CBalloon* balloon_ = nullptr;
};

TEST_F(CBalloonTest, ATagShowsAfterTheMouseRestsASecond) {
    Idle(30, 30); // on btnA
    EXPECT_EQ(Tag(), "");
    Idle(30, 30, 30);
    EXPECT_EQ(Tag(), "") << "half a second";
    Idle(30, 30, 29);
    EXPECT_EQ(Tag(), "");
    Idle(30, 30, 1);
    ASSERT_EQ(Tag(), Item(1));
    EXPECT_EQ(balloon_->GetShownPane(), long('btnA'));
    // The tag sits below the control's frame.
    Rect tag{};
    GetWindowBounds(fv::help::TagWindow(), kWindowStructureRgn, &tag);
    EXPECT_EQ(tag.top, At(0, 10 + 10 + 20 + 4).v);
    EXPECT_EQ(tag.left, At(20, 0).h);
    window_->UpdatePort();
    fv::test::WriteScreenPng("help-tag", fv::screens::CaptureWindow(fv::help::TagWindow()));

    // Still there while the mouse stays; gone when it leaves for a pane without a tag.
    Idle(35, 32, 120);
    EXPECT_EQ(Tag(), Item(1));
    Idle(250, 150, 1); // the window's own background
    EXPECT_EQ(Tag(), "");
}

// A control at the screen's bottom right: its tag stays whole on the screen, right-aligned
// to the screen's edge and above the control rather than below it.
TEST_F(CBalloonTest, ATagAtTheScreensCornerStaysOnTheScreen) {
    const Rect screen = (**GetMainDevice()).gdRect;
    const Rect hot{SInt16(screen.bottom - 30), SInt16(screen.right - 40), SInt16(screen.bottom - 10),
                   SInt16(screen.right - 10)};
    ASSERT_EQ(fv::help::DisplayTag(hot, kList, 1), noErr);
    Rect tag{};
    GetWindowBounds(fv::help::TagWindow(), kWindowStructureRgn, &tag);
    EXPECT_GT(tag.right - tag.left, 40) << "the text's width";
    EXPECT_EQ(tag.right, screen.right);
    EXPECT_EQ(tag.bottom, hot.top - 4) << "four pixels above the control";
    EXPECT_GE(tag.top, screen.top);
    fv::help::HideTag();
    // Where there is room, the tag keeps its place below the control, at its left.
    const Rect room{SInt16(screen.top + 100), SInt16(screen.left + 100), SInt16(screen.top + 120),
                    SInt16(screen.left + 150)};
    ASSERT_EQ(fv::help::DisplayTag(room, kList, 1), noErr);
    GetWindowBounds(fv::help::TagWindow(), kWindowStructureRgn, &tag);
    EXPECT_EQ(tag.top, room.bottom + 4);
    EXPECT_EQ(tag.left, room.left);
    fv::help::HideTag();
}

TEST_F(CBalloonTest, MovingOnWithinASecondRestartsThePause) {
    Idle(30, 30);
    Idle(30, 70, 40); // to btnB, which shows its view's tag
    Idle(30, 70, 40);
    EXPECT_EQ(Tag(), "") << "80 ticks in all, 40 on the second control";
    Idle(30, 70, 20);
    EXPECT_EQ(Tag(), Item(2)) << "the enclosing view's row";
    EXPECT_EQ(balloon_->GetShownPane(), long('grp1'));
}

TEST_F(CBalloonTest, ADisabledControlShowsNoTagAndAMouseDownHidesOneUntilTheMouseLeaves) {
    Idle(30, 110);
    Idle(30, 110, 61);
    EXPECT_EQ(Tag(), "") << "disabled";
    Idle(30, 30);
    Idle(30, 30, 61);
    ASSERT_EQ(Tag(), Item(1));
    MouseDown(30, 30);
    EXPECT_EQ(Tag(), "");
    Idle(30, 30);
    EXPECT_EQ(Tag(), "");
    Idle(30, 30, 61);
    EXPECT_EQ(Tag(), "") << "the clicked control shows its tag while the mouse stays on it";
    // Once the mouse has left the control (here for the disabled one), its tag comes again
    // after the pause.
    Idle(30, 110);
    Idle(30, 30);
    Idle(30, 30, 61);
    EXPECT_EQ(Tag(), Item(1)) << "no tag after the mouse came back to the control";
}

TEST_F(CBalloonTest, TagsSwitchedOffShowNothingAndStayOff) {
    fv::help::SetTagsDisplayed(false);
    Idle(30, 30);
    Idle(30, 30, 61);
    EXPECT_EQ(Tag(), "");
    EXPECT_FALSE(fv::help::AreTagsDisplayed());
}

TEST_F(CBalloonTest, TheHandlersAnswersChooseTheTextAndRenewIt) {
    handler_.replace = true;
    Idle(30, 30);
    Idle(30, 30, 61);
    EXPECT_EQ(Tag(), Item(2)) << "the handler's text";
    handler_.replace = false;
    handler_.confirm = false; // the state changed: the tag is renewed after the pause
    Idle(30, 30, 1);
    ASSERT_FALSE(handler_.confirmed.empty());
    EXPECT_EQ(handler_.confirmed.back().paneID, uint32_t('btnA'));
    EXPECT_EQ(handler_.confirmed.back().index, 2);
    EXPECT_EQ(Tag(), Item(2));
    Idle(30, 30, 60);
    EXPECT_EQ(Tag(), Item(1));
}

TEST_F(CBalloonTest, AnInactiveWindowHidesItsTag) {
    Idle(30, 30);
    Idle(30, 30, 61);
    ASSERT_EQ(Tag(), Item(1));
    window_->Deactivate();
    Idle(30, 30, 1);
    EXPECT_EQ(Tag(), "");
}

} // namespace

// On an X display (Xvfb): the pointer, moved through XTest onto a described control, rests
// there a second and the tag appears as a tip window of its own below the control.
#include "support/XServer.h"

#include "toolbox/X11Presenter.h"
#include <chrono>
#include <thread>

namespace {

TEST_F(CBalloonTest, OnADisplayTheTagIsATipWindowBelowTheControl) {
    using fv::test::XProbe;
    using fv::test::XvfbServer;
    if (!XvfbServer::Installed())
        GTEST_SKIP() << "Xvfb is not installed: the tag is not tried on a display";
    std::string why;
    auto server = XvfbServer::Start(&why);
    ASSERT_NE(server, nullptr) << why;
    auto probe = XProbe::Open(server->DisplayName());
    ASSERT_NE(probe, nullptr);
    auto presenter = fv::windows::X11Presenter::Open(server->DisplayName().c_str(), &why);
    ASSERT_NE(presenter, nullptr) << why;
    window_->Hide();
    window_->Show();
    window_->Select();
    window_->UpdatePort();
    presenter->Sync();

    const Point on = At(40, 30);
    probe->MovePointer(on.h, on.v);
    // The pointer's move reaches the input state; then the idle steps the controller makes.
    // The display's input comes on its own thread, in real time.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        presenter->Sync();
        dispatcher_.ProcessNextEvent(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Point mouse{};
        GetGlobalMouse(&mouse);
        if (mouse.h == on.h && mouse.v == on.v)
            break;
    }
    Point mouse{};
    GetGlobalMouse(&mouse);
    ASSERT_EQ(mouse.h, on.h);
    for (int i = 0; i < 3 && Tag().empty(); ++i) {
        EventRecord idle{};
        idle.what = nullEvent;
        GetGlobalMouse(&idle.where);
        Iop().ExecuteAttachments(msg_Event, &idle);
        Delay(61, nullptr);
    }
    ASSERT_EQ(Tag(), Item(1));
    presenter->Sync();
    const uint32_t tip = presenter->XWindowOf(fv::help::TagWindow());
    ASSERT_NE(tip, 0u);
    EXPECT_TRUE(probe->Viewable(tip));
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(probe->Geometry(tip, &x, &y, &width, &height));
    EXPECT_EQ(y, At(0, 10 + 10 + 20 + 4).v);
    EXPECT_EQ(x, At(20, 0).h);
    const auto pixels = probe->Pixels(tip, 0, 0, width, height);
    ASSERT_EQ(pixels.size(), size_t(width) * size_t(height));
    EXPECT_EQ(pixels[size_t(width) * 2 + 2], 0xFFFFC8u) << "the tip's paper";
    fv::screens::Image image{width, height, pixels};
    fv::test::WriteScreenPng("help-tag-on-display", image);

    // The pointer leaves the window for the desktop: the tag goes.
    const Point off = At(500, 30);
    probe->MovePointer(off.h, off.v);
    const auto left = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < left && fv::help::TagWindow()) {
        presenter->Sync();
        dispatcher_.ProcessNextEvent(0);
        EventRecord idle{};
        idle.what = nullEvent;
        GetGlobalMouse(&idle.where);
        Iop().ExecuteAttachments(msg_Event, &idle);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(fv::help::TagWindow(), nullptr) << "the tag stays after the pointer left";
    probe->MovePointer(on.h, on.v);

    MouseDown(40, 30);
    presenter->Sync();
    EXPECT_EQ(fv::help::TagWindow(), nullptr);
}

} // namespace
