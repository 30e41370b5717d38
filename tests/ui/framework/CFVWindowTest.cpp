/*
 * Checks how CFVWindow sits among the system's windows and how it deals with events: which clicks
 * it refuses, what it asks the edit field before a control gets a click, and how system draws
 * return through the panes. Input is posted or sent to the window, dispatched by RunEvents or
 * ProcessEvent, and judged by listener counts, window state or pixels. Panes built by hand are
 * added before FinishCreate, after which their controls have handlers. Hidden hosts, reject flags
 * and counts carry over from step to step within a test, so the order of the steps matters.
 */
#include "ui/framework/CFVWindow.h"

#include "classlib/LPopupButton.h"
#include "classlib/LStream.h"
#include "classlib/LHandleStream.h"
#include "classlib/UReanimator.h"
#include "toolbox/Controls.h"
#include "toolbox/Cursors.h"
#include "toolbox/WindowServer.h"
#include "ui/framework/CFVEditText.h"
#include "toolbox/Memory.h"
#include "toolbox/Timer.h"
#include "ui/framework/FrameworkFixture.h"

#include "platform/classlib/LayoutBuilder.h"

#include <memory>

namespace {

using fv::test::FrameworkTest;
using fv::test::LayoutBuilder;
using fv::test::MessageLog;

// Notes that its window was asked to close (and lets it close).
class CloseWatch : public LAttachment {
public:
    // The true lets the window go on and handle cmd_Close itself after the count. The counter
    // belongs to the test and has to outlive the window, which owns this attachment.
    explicit CloseWatch(int* closes) : LAttachment(cmd_Close, true), closes_(closes) {}

protected:
    void ExecuteSelf(MessageT, void*) override { ++*closes_; }

private:
    int* closes_;
};

Point CloseBoxCentre(WindowRef window) {
    Rect box{};
    // The bounds are in global coordinates, as PostClickAt needs them, and Point takes the
    // vertical value first.
    GetWindowBounds(window, kWindowCloseBoxRgn, &box);
    return Point{short((box.top + box.bottom) / 2), short((box.left + box.right) / 2)};
}

using CFVWindowTest = FrameworkTest;

TEST_F(CFVWindowTest, FrameworkWindowsHaveTheirKindNoCollapseBoxAndTheirGroup) {
    CFVWindow* regular = NewWindow();
    CFVWindow* floating = NewWindow(100, 60, kFloatingWindowClass);
    for (CFVWindow* w : {regular, floating}) {
        EXPECT_EQ(GetWindowKind(w->GetMacWindow()), 19999);
        WindowAttributes attributes = 0;
        GetWindowAttributes(w->GetMacWindow(), &attributes);
        EXPECT_EQ(attributes & kWindowCollapseBoxAttribute, 0u);
    }
    EXPECT_EQ(GetWindowGroup(regular->GetMacWindow()), CFVWindow::GetMainWindowGroup());
    EXPECT_EQ(GetWindowGroup(floating->GetMacWindow()), CFVWindow::GetFloatingWindowGroup());
    // The regular group lies behind the floating one, both inside the movable-modal layer.
    const WindowGroupRef layer = GetWindowGroupOfClass(kMovableModalWindowClass);
    EXPECT_EQ(GetWindowGroupParent(CFVWindow::GetMainWindowGroup()), layer);
    EXPECT_EQ(GetWindowGroupParent(CFVWindow::GetFloatingWindowGroup()), layer);
    regular->Show();
    floating->Show();
    // Selecting the regular window last would put it in front if the order of selection decided;
    // the groups keep the floating one above it.
    regular->Select();
    // The list runs from front to back and includes hidden windows, so those are skipped to find
    // the one the user sees in front.
    WindowRef frontMost = GetWindowList();
    while (frontMost && !IsWindowVisible(frontMost))
        frontMost = GetNextWindow(frontMost);
    EXPECT_EQ(frontMost, floating->GetMacWindow());
    delete floating;
    delete regular;
}

TEST_F(CFVWindowTest, CloseClicksAreRefusedWhileAModalWindowIsInFront) {
    CFVWindow* window = NewWindow();
    window->FinishCreate();
    int closes = 0;
    window->AddAttachment(new CloseWatch(&closes));
    window->Show();
    window->Select();
    const Point closeBox = CloseBoxCentre(window->GetMacWindow());

    for (WindowClass modal : {kAlertWindowClass, kMovableModalWindowClass}) {
        WindowRef host = NewHostWindow(modal);
        EXPECT_TRUE(window->IsFrontModalWindow());
        PostClickAt(closeBox);
        RunEvents();
        EXPECT_EQ(closes, 0) << "window class " << modal;
        // Hidden before the next round, so that each class is tried with just its own window in
        // front.
        HideWindow(host);
    }
    // A hidden modal window is in front of nothing.
    EXPECT_FALSE(window->IsFrontModalWindow());
    // A document window of the host in front does not stop the close either.
    NewHostWindow(kDocumentWindowClass);
    EXPECT_FALSE(window->IsFrontModalWindow());
    // Brings the window above the host's document window again, so that the click lands on its
    // close box.
    window->Select();
    PostClickAt(closeBox);
    RunEvents();
    EXPECT_EQ(closes, 1);
    // The close deletes the window object, so this test, unlike its neighbours, has no delete at
    // its end.
    EXPECT_EQ(LWindow::FetchWindowObject(GetWindowList()), nullptr) << "the window closed";
}

TEST_F(CFVWindowTest, ZoomClicksUnderAModalWindowAreSwallowedAndDragsNeedTheButton) {
    CFVWindow* window = NewWindow();
    window->FinishCreate();
    window->Show();
    // Sends the event straight to the window's target and hands back the handler's answer:
    // eventNotHandledErr leaves the click to the system's default handling, noErr swallows it. The
    // event made here is released here.
    auto send = [&](UInt32 kind) {
        EventRef e = nullptr;
        CreateEvent(nullptr, kEventClassWindow, kind, 0, 0, &e);
        const OSStatus status =
            SendEventToEventTarget(e, GetWindowEventTarget(window->GetMacWindow()));
        ReleaseEvent(e);
        return status;
    };
    EXPECT_EQ(send(kEventWindowClickZoomRgn), eventNotHandledErr);
    WindowRef host = NewHostWindow(kModalWindowClass);
    EXPECT_EQ(send(kEventWindowClickZoomRgn), noErr);
    HideWindow(host);

    // The last argument is the state of the mouse button. With it down the drag is left to the
    // system; with it up, as after a quick click, the event is swallowed.
    fv::events::SetInputState(Point{90, 100}, 0, true);
    EXPECT_EQ(send(kEventWindowClickDragRgn), eventNotHandledErr) << "the system drags";
    fv::events::SetInputState(Point{90, 100}, 0, false);
    EXPECT_EQ(send(kEventWindowClickDragRgn), noErr) << "a released click is no drag";
    delete window;
}

// The steps share one window and one log, so the expected counts are running totals. The button
// spans 120 to 200 across and 80 to 100 down, which puts the click at 150, 90 in its middle.
TEST_F(CFVWindowTest, AMouseDownReachesTheEditConfirmationBeforeTheControlUnderIt) {
    CFVWindow* window = NewWindow();
    auto* field = new CFVEditText(PaneIn(window, 'Res ', 10, 10, 80, 18), window,
                                  fv::test::PStr("300"), 5, 0, CFVEditText::kOptionTidy);
    auto* button = new LPushButton(PaneIn(window, 'OK  ', 120, 80, 80, 20), 'OK  ',
                                   fv::test::PStr("OK"));
    window->FinishCreate();
    MessageLog log;
    field->AddListener(&log);
    button->AddListener(&log);
    window->Show();
    window->Select();
    LCommander::SwitchTarget(field);
    // The typing has to replace "300": with a limit of 5, the three old and three new characters
    // would not fit together. The field then holds "075", which is tidied to "75".
    field->SelectAll();

    const Point onButton = fv::test::GlobalOf(window->GetMacWindow(), 150, 90);
    // Typed text not yet confirmed; the listener rejects it: the click never reaches the button.
    for (unsigned char ch : {'0', '7', '5'})
        fv::test::PostKeyDown(ch);
    RunEvents();
    ASSERT_TRUE(field->IsDirty());
    // Set after the keys are dispatched and before the click, so the click's confirmation is what
    // gets rejected.
    log.reject = true;
    PostClickAt(onButton);
    RunEvents();
    EXPECT_EQ(log.Count(CFVEditText::msg_Confirm), 1);
    EXPECT_EQ(log.confirmedTexts.back(), "75") << "tidied before the listeners saw it";
    EXPECT_TRUE(log.interactive.back());
    EXPECT_EQ(log.Count('OK  '), 0);
    // A rejected confirmation still leaves the field clean. The listener can therefore stop one
    // click per edit, and the next click passes although reject is still set.
    EXPECT_FALSE(field->IsDirty());

    // Clean now: the next click goes straight to the button.
    PostClickAt(onButton);
    RunEvents();
    EXPECT_EQ(log.Count(CFVEditText::msg_Confirm), 1);
    EXPECT_EQ(log.Count('OK  '), 1);

    // Accepted text lets the click through.
    log.reject = false;
    LCommander::SwitchTarget(field);
    // One key makes the field dirty again. Key and click are queued together and dispatched in
    // that order, so the click finds unconfirmed text.
    fv::test::PostKeyDown('9');
    PostClickAt(onButton);
    RunEvents();
    EXPECT_EQ(log.Count(CFVEditText::msg_Confirm), 2);
    EXPECT_EQ(log.Count('OK  '), 2);

    // A click inside the dirty field itself does not confirm.
    LCommander::SwitchTarget(field);
    fv::test::PostKeyDown('1');
    // 20, 15 lies inside the field, which spans 10 to 90 across and 10 to 28 down.
    PostClickAt(fv::test::GlobalOf(window->GetMacWindow(), 20, 15));
    RunEvents();
    EXPECT_EQ(log.Count(CFVEditText::msg_Confirm), 2);
    EXPECT_TRUE(field->IsDirty());

    // Nor does a click in the title bar (outside the frame) or in an inactive window.
    Rect title{};
    GetWindowBounds(window->GetMacWindow(), kWindowTitleBarRgn, &title);
    // 100 pixels from the left edge keeps the click clear of the close and zoom boxes. The field
    // is still dirty from the '1', so the place of the click alone decides that nothing is
    // confirmed.
    PostClickAt(Point{short((title.top + title.bottom) / 2), short(title.left + 100)});
    RunEvents();
    EXPECT_EQ(log.Count(CFVEditText::msg_Confirm), 2);
    // The field is still dirty and the point is the one that confirmed before, so the inactive
    // window is the one difference.
    window->Deactivate();
    PostClickAt(onButton);
    RunEvents();
    EXPECT_EQ(log.Count(CFVEditText::msg_Confirm), 2);
    delete window;
}

TEST_F(CFVWindowTest, ClicksInContentAreDroppedWithoutATopCommander) {
    CFVWindow* window = NewWindow();
    auto* button = new LPushButton(PaneIn(window, 'OK  ', 20, 20, 80, 20), 'OK  ',
                                   fv::test::PStr("OK"));
    window->FinishCreate();
    MessageLog log;
    button->AddListener(&log);
    window->Show();
    window->Select();
    EXPECT_FALSE(CFVWindow::IsClickContent());
    // The missing top commander is the one difference between the two clicks. The first is
    // dropped, not kept for later: after the second the button has been heard once.
    LCommander::SetTopCommander(nullptr);
    PostClickAt(fv::test::GlobalOf(window->GetMacWindow(), 30, 30));
    RunEvents();
    EXPECT_EQ(log.Count('OK  '), 0);
    LCommander::SetTopCommander(&top_);
    PostClickAt(fv::test::GlobalOf(window->GetMacWindow(), 30, 30));
    RunEvents();
    EXPECT_EQ(log.Count('OK  '), 1);
    EXPECT_FALSE(CFVWindow::IsClickContent()) << "cleared once the click is handled";
    delete window;
}

TEST_F(CFVWindowTest, ProcessEventWaitsAboutAMillisecondAndDispatchesOneEvent) {
    CFVWindow* window = NewWindow();
    auto* field = new CFVEditText(PaneIn(window, 'Res ', 10, 10, 80, 18), window,
                                  fv::test::PStr(""), 5, 0, 0);
    window->FinishCreate();
    window->Show();
    window->Select();
    LCommander::SwitchTarget(field);
    // Drawn: no update is left to hand out instead of waiting.
    window->UpdatePort();

    {
        // A clock that moves only when someone waits: the wait is the pump's own.
        fv::clock::UseSimulatedTime(5'000'000, 0);
        const uint64_t before = fv::clock::NowMicros();
        CFVWindow::ProcessEvent();
        // As the clock stands still apart from waits, this is the pump's wait itself, between 1
        // and 2 milliseconds. On a running clock a slow machine would break the upper bound.
        const uint64_t waited = fv::clock::NowMicros() - before;
        fv::clock::UseSimulatedTime(5'000'000);
        EXPECT_GE(waited, 1000u);
        EXPECT_LE(waited, 2000u);
    }

    fv::test::PostKeyDown('4');
    fv::test::PostKeyDown('2');
    // Both keys are queued by now, so "4" shows that one call dispatches one event and leaves the
    // other for the next call.
    CFVWindow::ProcessEvent();
    Str255 text;
    field->GetDescriptor(text);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "4") << "one at a time";
    CFVWindow::ProcessEvent();
    field->GetDescriptor(text);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "42");
    delete window;
}

TEST_F(CFVWindowTest, ARegularWindowStaysInactiveUnderAHostModalWindow) {
    CFVWindow* window = NewWindow();
    window->FinishCreate();
    window->Show();
    NewHostWindow(kMovableModalWindowClass);
    // Even a direct call to Activate has no effect while a host's modal window is in front.
    window->Activate();
    EXPECT_FALSE(IsWindowActive(window->GetMacWindow()));
    delete window;
}

TEST_F(CFVWindowTest, ActivatingAFloatingWindowActivatesTheRegularWindowBehindIt) {
    CFVWindow* regular = NewWindow();
    CFVWindow* floating = NewWindow(100, 60, kFloatingWindowClass);
    regular->FinishCreate();
    floating->FinishCreate();
    regular->Show();
    floating->Show();
    // Made inactive with the toolbox call first, so that its later active state can come just from
    // floating->Activate().
    ActivateWindow(regular->GetMacWindow(), false);
    ASSERT_FALSE(IsWindowActive(regular->GetMacWindow()));
    floating->Activate();
    EXPECT_TRUE(IsWindowActive(regular->GetMacWindow()));
    delete floating;
    delete regular;
}

TEST_F(CFVWindowTest, SystemDrawsOfAPopupShowTheMenuItsPaneHolds) {
    CFVWindow* window = NewWindow();
    auto* popup = new LPopupButton(PaneIn(window, 'Mode', 10, 10, 120, 20), 'Mode',
                                   fv::test::PStr(""));
    popup->AppendItem(fv::test::PStr("Colour"));
    popup->AppendItem(fv::test::PStr("Grey"));
    window->FinishCreate();
    // One control pane gives one handler, installed by the end of FinishCreate.
    ASSERT_EQ(window->GetControlHandlers().size(), 1u);
    window->Show();
    ControlRef control = popup->GetControlHandle();
    // Someone put another menu into the system control behind the pane's back.
    MenuRef stranger = NewMenu(9, fv::test::PStr("x"));
    SetControlData(control, kControlEntireControl, kControlPopupButtonMenuRefTag,
                   sizeof(stranger), &stranger);
    // The draw is started by the system and not by the pane. The handler puts the pane's own menu
    // back into the control first, so a foreign menu does not survive a draw.
    Draw1Control(control);
    MenuRef shown = nullptr;
    GetControlData(control, kControlEntireControl, kControlPopupButtonMenuRefTag, sizeof(shown),
                   &shown, nullptr);
    EXPECT_EQ(shown, popup->GetMacMenuH());
    delete window;
    // The stray menu belongs to the test and goes last, when no control is left that could refer
    // to it.
    DisposeMenu(stranger);
}

TEST_F(CFVWindowTest, SystemDrawsOfAControlGoThroughItsPaneClippedToItsViews) {
    CFVWindow* window = NewWindow(200, 100);
    // A view that shows only the left half of the button.
    auto* view = new LView(PaneIn(window, 'Half', 10, 10, 40, 30));
    // Placed relative to the view, the button spans 10 to 90 across, but the view ends at 50. The
    // pixel at 70 is thus in the hidden part and the one at 30 in the visible part.
    auto* button = new LPushButton(PaneIn(view, 'Btn ', 0, 0, 80, 24), 'Btn ',
                                   fv::test::PStr("Press"));
    window->FinishCreate();
    window->Show();
    window->UpdatePort();
    const uint32_t background = fv::test::WindowPixel(window->GetMacWindow(), 70, 20);
    // The button hilited by the system is drawn only as far as its view reveals it.
    HiliteControl(button->GetControlHandle(), kControlButtonPart);
    EXPECT_EQ(fv::test::WindowPixel(window->GetMacWindow(), 70, 20), background);
    EXPECT_NE(fv::test::WindowPixel(window->GetMacWindow(), 30, 20), background);
    delete window;
}

TEST_F(CFVWindowTest, ShowingAWindowPlacedOffScreenBringsItOntoTheMainScreen) {
    CFVWindow* window = NewWindow();
    window->FinishCreate();
    // Left of the screen and below it. Those are the two sides checked afterwards.
    MoveWindow(window->GetMacWindow(), -2000, 5000, false);
    window->Show();
    Rect content{};
    GetWindowBounds(window->GetMacWindow(), kWindowContentRgn, &content);
    Rect screen{};
    GetAvailableWindowPositioningBounds(GetMainDevice(), &screen);
    EXPECT_GE(content.left, screen.left);
    EXPECT_LE(content.bottom, screen.bottom);
    delete window;
}

TEST_F(CFVWindowTest, LayoutsMakeFrameworkWindowsWithTheirFields) {
    using Bytes = LayoutBuilder::Bytes;
    // The edit field's own data follows the bytes of a plain control: two bytes for the limit,
    // then four for the options. The reader takes them in that order, so the two Put calls must
    // not be swapped.
    Bytes field = LayoutBuilder::Control(LayoutBuilder::Pane('Scal', 10, 10, 60, 18), 'Scal', 0,
                                         0, 0, "0012");
    LayoutBuilder::Put(field, 4, 2);   // most characters
    LayoutBuilder::Put(field, 0x3, 4); // tidy, empty allowed
    // The layout asks for a collapse box with windAttr_Collapse, and the window must come out
    // without one all the same.
    const Bytes layout = LayoutBuilder::Object(
        'FVwd',
        LayoutBuilder::Window(0, 200, 80, kDocumentWindowClass,
                              windAttr_Targetable | windAttr_Enabled | windAttr_Collapse, 0,
                              "Scale"),
        {LayoutBuilder::Object('FVet', field)});
    Handle h = NewHandle(Size(layout.size()));
    std::copy(layout.begin(), layout.end(), reinterpret_cast<uint8_t*>(*h));
    LHandleStream stream(h);
    // The root pane owns everything read from the layout, so the pointers taken from it below are
    // not deleted.
    std::unique_ptr<LPane> root(UReanimator::ObjectsFromStream(&stream, &top_));
    auto* window = dynamic_cast<CFVWindow*>(root.get());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetWindowKind(window->GetMacWindow()), 19999);
    WindowAttributes attributes = 0;
    GetWindowAttributes(window->GetMacWindow(), &attributes);
    EXPECT_EQ(attributes & kWindowCollapseBoxAttribute, 0u);
    auto* scale = dynamic_cast<CFVEditText*>(window->FindPaneByID('Scal'));
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->GetOptions(), 0x3u);
    EXPECT_EQ(scale->GetMaxChars(), 4);
    EXPECT_EQ(window->GetControlHandlers().size(), 1u);
    // "0012" just fits the limit of 4, and option 0x1 from the layout reduces it to "12".
    scale->Confirm(false);
    Str255 text;
    scale->GetDescriptor(text);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "12");
}

TEST_F(CFVWindowTest, OnlyAnActiveEnabledWindowAdjustsTheCursorOverItsContent) {
    using fv::windows::PointerShape;
    std::unique_ptr<CFVWindow> window(NewWindow());
    // The pointer is not kept because the window owns the pane. It spans 20 to 120 across and 20
    // to 40 down.
    new CFVEditText(PaneIn(window.get(), 'Edit', 20, 20, 100, 20), window.get(),
                    reinterpret_cast<const unsigned char*>("\0"), 5, 'Edit', 0);
    window->FinishCreate();
    window->Show();
    window->Select();
    // Starts from the watch cursor each time, so a window that leaves the cursor alone can be told
    // from one that sets it. Point{30, 50} is 30 down and 50 across, inside the field.
    auto adjust = [&] {
        SetThemeCursor(kThemeWatchCursor);
        EventRecord idle{};
        window->AdjustContentMouse(Point{30, 50}, idle, nullptr);
        return fv::windows::CurrentPointerShape();
    };
    EXPECT_EQ(adjust(), PointerShape::IBeam);
    window->Disable();
    EXPECT_EQ(adjust(), PointerShape::Watch) << "disabled: left as it is";
    // Enabled again, so that in the last check being inactive is the one reason left for keeping
    // the watch.
    window->Enable();
    NewHostWindow(kDocumentWindowClass);
    window->Deactivate();
    EXPECT_EQ(adjust(), PointerShape::Watch) << "inactive: left as it is";
}

} // namespace
