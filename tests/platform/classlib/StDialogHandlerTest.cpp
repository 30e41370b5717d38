/*
 * Drives dialogs and windows with posted events, as a user would, and checks the messages and
 * window states that follow. The fixture stores two layouts as resources in a temporary file, and
 * windows are then built from them by id. Events go into the main queue and are taken out either
 * by the handler's DoDialog, for the dialog, or by the fixture's dispatcher, for ordinary windows.
 * The resource file has to stay open and current while layouts are loaded, and a test must have
 * got rid of its windows by the time it ends.
 */
#include "classlib/StDialogHandler.h"

#include "classlib/LDialogBox.h"
#include "classlib/LEditText.h"
#include "classlib/LEventDispatcher.h"
#include "classlib/LPushButton.h"
#include "classlib/UControlRegistry.h"
#include "classlib/UDesktop.h"
#include "classlib/UModalAlerts.h"
#include "classlib/URegistrar.h"
#include "platform/classlib/LayoutBuilder.h"
#include "platform/classlib/LayoutResources.h"
#include "platform/toolbox/UiTestSupport.h"
#include "support/TestEnvironment.h"
#include "toolbox/Clock.h"
#include "toolbox/Files.h"
#include "toolbox/Memory.h"
#include "toolbox/QuickDrawRegions.h"
#include "toolbox/Resources.h"
#include "toolbox/Timer.h"

#include <gtest/gtest.h>

namespace {

using fv::test::LayoutBuilder;
using Bytes = LayoutBuilder::Bytes;

constexpr ResIDT kDialogID = 300;
constexpr ResIDT kDocumentID = 128;

// Builds a movable modal dialog without a close box, holding two push buttons, a check box and an
// edit field. The pane frames matter to the tests, which click at fixed points inside them.
Bytes Dialog() {
    Bytes dialog = LayoutBuilder::Window(0, 300, 100, kMovableModalWindowClass,
                                         windAttr_Targetable | windAttr_Enabled, 19999, "Ask");
    // The window data of a dialog box is followed by the ids of its default button and its cancel
    // button, in that order. Return and Escape depend on them.
    LayoutBuilder::Put(dialog, 'Yes ', 4);
    LayoutBuilder::Put(dialog, ' No ', 4);
    Bytes yes = LayoutBuilder::Control(LayoutBuilder::Pane('Yes ', 200, 70, 80, 20), 'Yes ', 0, 0,
                                       1, "Yes");
    // A push button ends with one byte that is 1 for the default button and 0 for others.
    yes.push_back(1);
    Bytes no =
        LayoutBuilder::Control(LayoutBuilder::Pane(' No ', 100, 70, 80, 20), ' No ', 0, 0, 1, "No");
    no.push_back(0);
    Bytes check = LayoutBuilder::Control(LayoutBuilder::Pane('Chek', 10, 40, 150, 16), 'Chek', 0, 0,
                                         1, "Again");
    Bytes edit =
        LayoutBuilder::Control(LayoutBuilder::Pane('Edit', 10, 10, 150, 16), 0, 0, 0, 0, "ab");
    // The field's limit of four characters, which the typing test relies on.
    LayoutBuilder::Put(edit, 4, 2);
    return LayoutBuilder::Object(
        'dlog', dialog,
        {LayoutBuilder::Object('push', yes), LayoutBuilder::Object('push', no),
         LayoutBuilder::Object('cbox', check), LayoutBuilder::Object('etxt', edit)});
}

// An ordinary window with a close box and no panes, the counterpart to the dialog in the closing
// tests.
Bytes Document() {
    return LayoutBuilder::Object(
        'wind', LayoutBuilder::Window(0, 200, 200, kDocumentWindowClass,
                                      windAttr_Targetable | windAttr_Enabled | windAttr_CloseBox, 0,
                                      "Doc"));
}

using fv::test::AddLayout;

class DialogHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The classes must be registered before a layout is read, since objects are made by
        // looking up their class id.
        UControlRegistry::RegisterClasses();
        FlushEventQueue(GetMainEventQueue());
        FSSpec spec{};
        fv::files::PathToSpec(dir_ / "layouts.rsrc", spec);
        FSpCreateResFile(&spec, 'RSED', 'rsrc', smRoman);
        // The opened file becomes the current one, and that is where AddLayout puts its resources.
        file_ = FSpOpenResFile(&spec, fsRdWrPerm);
        ASSERT_NE(file_, kResFileNotOpened);
        AddLayout(kDialogID, Dialog());
        AddLayout(kDocumentID, Document());
        // The time-out is not tied to a handler, so it is reset here and in TearDown to keep the
        // value set by one test out of the next.
        fv::dialogs::SetModalTimeout(0);
    }
    void TearDown() override {
        fv::dialogs::SetModalTimeout(0);
        CloseResFile(file_);
        URegistrar::DisposeClassTable();
        FlushEventQueue(GetMainEventQueue());
        // Catches a test that leaves a window behind, which would disturb the window order and the
        // lookups by id in later tests.
        EXPECT_EQ(GetWindowList(), nullptr);
    }

    // Runs the dialog until it reports a message, for at most `rounds` events.
    static MessageT RunUntilMessage(StDialogHandler& handler, int rounds = 50) {
        // The bound lets a test show that no message comes; without it, waiting for one that never
        // arrives would not end.
        for (int i = 0; i < rounds; ++i) {
            if (MessageT m = handler.DoDialog(); m != msg_Nothing)
                return m;
        }
        return msg_Nothing;
    }

    fv::clock::ScopedSimulatedTime simulated_;
    // TearDown closes the resource file before the members are destroyed, so the directory goes
    // only after the file in it is closed.
    fv::test::TempDir dir_;
    ResFileRefNum file_ = kResFileNotOpened;
    LEventDispatcher dispatcher_;
};

TEST_F(DialogHandlerTest, PostedClicksAndKeysReachTheHandler) {
    StDialogHandler handler(kDialogID, nullptr);
    LWindow* dialog = handler.GetDialog();
    ASSERT_NE(dialog, nullptr);
    // The layout itself gives pane id 0; the window takes the id of the resource it was built
    // from.
    EXPECT_EQ(dialog->GetPaneID(), kDialogID);
    EXPECT_EQ(LWindow::FindWindowByID(kDialogID), dialog);
    dialog->Show();
    dialog->Select();
    WindowRef mac = dialog->GetMacWindow();

    // Inside the Yes button, which spans 200 to 280 across and 70 to 90 down.
    fv::test::PostClick(mac, 240, 80);
    EXPECT_EQ(RunUntilMessage(handler), MessageT('Yes '));
    fv::test::PostClick(mac, 20, 48);
    EXPECT_EQ(RunUntilMessage(handler), MessageT('Chek'));
    // The click has also switched the box from 0 to 1, besides sending its message.
    EXPECT_EQ(dialog->FindPaneByID('Chek')->GetValue(), 1);

    struct Key {
        unsigned char ch;
        UInt32 modifiers;
        MessageT message;
    };
    // Return (13) and Enter (3) stand for the default button, Escape (27) and Command-period for
    // the cancel button.
    const Key keys[] = {{13, 0, 'Yes '}, {3, 0, 'Yes '}, {27, 0, ' No '}, {'.', cmdKey, ' No '}};
    for (const Key& k : keys) {
        SCOPED_TRACE(k.ch);
        fv::test::PostKeyDown(k.ch, k.modifiers);
        EXPECT_EQ(RunUntilMessage(handler), k.message);
    }
    // A disabled default button does not answer Return.
    dialog->FindPaneByID('Yes ')->Disable();
    fv::test::PostKeyDown(13);
    EXPECT_EQ(RunUntilMessage(handler, 5), msg_Nothing);
    fv::test::PostClick(mac, 240, 80);
    EXPECT_EQ(RunUntilMessage(handler, 5), msg_Nothing);
}

TEST_F(DialogHandlerTest, ClicksOutsideTheDialogAreIgnoredAndEditTextTakesKeys) {
    LWindow* document = LWindow::CreateWindow(kDocumentID, nullptr);
    document->Show();
    StDialogHandler handler(kDialogID, nullptr);
    LWindow* dialog = handler.GetDialog();
    dialog->Show();
    dialog->Select();
    EXPECT_EQ(UDesktop::FetchTopModal(), dialog);
    EXPECT_EQ(UDesktop::FetchTopRegular(), document);

    fv::test::PostClick(document->GetMacWindow(), 5, 5);
    EXPECT_EQ(RunUntilMessage(handler, 5), msg_Nothing);
    // The click was swallowed while the modal dialog was up: it gave no message and did not
    // activate the window under it.
    EXPECT_FALSE(IsWindowActive(document->GetMacWindow()));

    // A click after the text makes the field the target with the caret at the end; it takes
    // four characters at most.
    fv::test::PostClick(dialog->GetMacWindow(), 120, 15);
    for (unsigned char ch : {'x', 'y', 'z'})
        fv::test::PostKeyDown(ch);
    // Eight rounds leave room for the click and the three keys. The result is dropped because only
    // the field's text matters here.
    RunUntilMessage(handler, 8);
    Str255 text;
    dialog->FindPaneByID('Edit')->GetDescriptor(text);
    // "ab" plus "x" and "y" fills the four characters, and "z" is refused.
    EXPECT_TRUE(fv::pstr::Equal(text, fv::test::PStr("abxy")));
    // Return still goes up to the dialog box.
    fv::test::PostKeyDown(13);
    EXPECT_EQ(RunUntilMessage(handler), MessageT('Yes '));
    delete document;
}

TEST_F(DialogHandlerTest, AnUnansweredDialogEndsWithItsCancelButtonAfterTheTimeOut) {
    // In ticks, sixty to the second, so about two seconds of simulated time.
    fv::dialogs::SetModalTimeout(120);
    StDialogHandler handler(kDialogID, nullptr);
    handler.GetDialog()->Show();
    const UInt32 start = TickCount();
    // No event is posted, so the message can only come from the time-out. The 1000 rounds are just
    // an upper bound.
    EXPECT_EQ(RunUntilMessage(handler, 1000), MessageT(' No '));
    EXPECT_GE(TickCount() - start, 120u);
    // An id with no layout resource makes the constructor throw, so no handler without a dialog
    // comes into being.
    EXPECT_THROW(StDialogHandler(999, nullptr), LException);
}

TEST_F(DialogHandlerTest, CloseBoxClicksAndCloseCommandsCloseWindows) {
    LWindow* document = LWindow::CreateWindow(kDocumentID, nullptr);
    document->Show();
    document->Select();
    EXPECT_EQ(LCommander::GetTarget(), document);
    EXPECT_TRUE(document->ProcessCommand(cmd_Close));
    // The command has deleted the window, so `document` no longer points to anything and the check
    // has to go by id.
    EXPECT_EQ(LWindow::FindWindowByID(kDocumentID), nullptr);

    document = LWindow::CreateWindow(kDocumentID, nullptr);
    document->Show();
    Rect closeBox{};
    GetWindowBounds(document->GetMacWindow(), kWindowCloseBoxRgn, &closeBox);
    // Two pixels in from the corner of the close box. Point takes the vertical coordinate first.
    fv::test::PostMouse(kEventMouseDown, Point{short(closeBox.top + 2), short(closeBox.left + 2)});
    dispatcher_.ProcessNextEvent(0);
    EXPECT_EQ(LWindow::FindWindowByID(kDocumentID), nullptr);

    // A close event from outside (a display's window manager) closes a window with a close
    // box, and leaves one without it alone.
    document = LWindow::CreateWindow(kDocumentID, nullptr);
    document->Show();
    LWindow* dialog = LWindow::CreateWindow(kDialogID, nullptr);
    dialog->Show();
    // The dialog goes first, while both windows exist. Its layout has no close box, so the same
    // event that closes the document must leave it open.
    for (LWindow* window : {dialog, document}) {
        WindowRef macWindow = window->GetMacWindow();
        EventRef close = nullptr;
        CreateEvent(nullptr, kEventClassWindow, kEventWindowClose, 0, kEventAttributeUserEvent,
                    &close);
        SetEventParameter(close, kEventParamDirectObject, typeWindowRef, sizeof(macWindow),
                          &macWindow);
        PostEventToQueue(GetMainEventQueue(), close, kEventPriorityStandard);
        // The queue holds its own reference to the posted event, so this one is given up here.
        ReleaseEvent(close);
        dispatcher_.ProcessNextEvent(0);
    }
    EXPECT_EQ(LWindow::FindWindowByID(kDocumentID), nullptr);
    EXPECT_EQ(LWindow::FindWindowByID(kDialogID), dialog);
    // Only the dialog is left to delete; the close event has already disposed of the document.
    delete dialog;
}

} // namespace

namespace {

// During an alert the alert's own loop receives the events, so updates for other windows have to
// be handled in its filter. False tells the alert to carry on as usual, and the untouched item
// shows that no button was chosen.
TEST_F(DialogHandlerTest, TheStandardModalFilterRedrawsWindowsBeneathAnAlert) {
    LWindow* document = LWindow::CreateWindow(kDocumentID, nullptr);
    document->Show();
    Rect all{0, 0, 200, 200};
    InvalWindowRect(document->GetMacWindow(), &all);
    // The message field of an update event carries the window to redraw.
    EventRecord update{updateEvt, reinterpret_cast<unsigned long>(document->GetMacWindow()), 0,
                       Point{}, 0};
    DialogItemIndex item = 0;
    EXPECT_FALSE(UModalAlerts::ModalEventFilter(nullptr, &update, &item));
    RgnHandle rgn = NewRgn();
    GetWindowRegion(document->GetMacWindow(), kWindowUpdateRgn, rgn);
    // Drawing has to empty the update region, or the same update event would keep coming back.
    EXPECT_TRUE(EmptyRgn(rgn));
    DisposeRgn(rgn);
    EXPECT_EQ(item, 0);
    delete document;
}

} // namespace

namespace {

TEST_F(DialogHandlerTest, DispatcherSelectsBackWindowsAndSendsKeysToTheTarget) {
    LWindow* back = LWindow::CreateWindow(kDocumentID, nullptr);
    back->Show();
    back->Select();
    LWindow* front = LWindow::CreateWindow(kDocumentID, nullptr);
    MoveWindow(front->GetMacWindow(), 40, 60, false); // clear of the centred back window
    front->Show();
    front->Select();
    ASSERT_EQ(FrontNonFloatingWindow(), front->GetMacWindow());

    // A click in the back window brings it forward and makes it the target, nothing more.
    fv::test::PostClick(back->GetMacWindow(), 50, 50);
    dispatcher_.ProcessNextEvent(0);
    EXPECT_EQ(FrontNonFloatingWindow(), back->GetMacWindow());
    EXPECT_EQ(LCommander::GetTarget(), back);
    EXPECT_TRUE(back->IsActive());

    // Keys reach the target's attachments.
    struct KeyCounter : LAttachment {
        KeyCounter() : LAttachment(msg_KeyPress, true) {}
        void ExecuteSelf(MessageT, void*) override { ++keys; }
        int keys = 0;
    };
    auto* counter = new KeyCounter;
    back->AddAttachment(counter);
    fv::test::PostKeyDown('k');
    // Runs until the queue has nothing more, as events left from the click may come before the
    // key.
    while (dispatcher_.ProcessNextEvent(0)) {
    }
    // Read before the windows are deleted, while the counter is still attached to one of them.
    EXPECT_EQ(counter->keys, 1);
    delete front;
    delete back;
}

} // namespace
