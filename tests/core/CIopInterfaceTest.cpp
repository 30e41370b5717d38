// The controller's windows inside the host, and which of the host's events are the source's.
#include "ControllerFixture.h"

#include "core/messages/ShowMessage.h"
#include "toolbox/MacWindows.h"
#include "toolbox/Menus.h"
#include "toolbox/CarbonEvents.h"
#include "toolbox/EventQueue.h"
#include "toolbox/Files.h"
#include "toolbox/Threads.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

using namespace fv::test;

// A window of the host at the rectangle (global coordinates).
WindowRef HostWindow(WindowClass windowClass, short top, short left) {
    // 100 high and 200 wide; the sums are ints and need the cast to fit a Rect's short fields.
    const Rect bounds{top, left, static_cast<short>(top + 100), static_cast<short>(left + 200)};
    WindowRef window = nullptr;
    // An ASSERT would need a function returning void, so a failure here is recorded and the caller
    // goes on.
    EXPECT_EQ(CreateNewWindow(windowClass, 0, &bounds, &window), noErr);
    ShowWindow(window);
    return window;
}

// Builds an event as the host would pass it. The message field depends on the kind: a character
// for keys, the window's pointer for updates. Fields not given stay zero.
EventRecord Event(EventKind what, unsigned long message = 0, Point where = {0, 0},
                  EventModifiers modifiers = 0) {
    EventRecord e{};
    e.what = what;
    e.message = message;
    e.where = where;
    e.modifiers = modifiers;
    return e;
}

using ControllerInterface = ControllerFixture;

TEST_F(ControllerInterface, EventsOfTheSourceAndOfTheHost) {
    StandInIop& iop = Iop();
    MenuRef file = NewMenu(129, reinterpret_cast<const unsigned char*>("\4File"));
    AppendMenuItemText(file, reinterpret_cast<const unsigned char*>("\4Quit"));
    // Gives the host's menu the shortcut Command-Q. That is why 'q' with the command key is the
    // host's below, while 'k' with it, found in no menu, stays the source's.
    SetItemCmd(file, 1, 'Q');
    InsertMenu(file, 0);

    struct KeyCase {
        EventKind what;
        char key;
        EventModifiers modifiers;
        bool mine;
    };
    const KeyCase keys[] = {
        {keyDown, 'a', 0, true},        {keyDown, 'q', cmdKey, false}, // the host's shortcut
        {autoKey, 'k', cmdKey, true},   {keyUp, 'q', 0, true},
    };
    for (const KeyCase& k : keys) {
        EventRecord e = Event(k.what, static_cast<unsigned char>(k.key), {0, 0}, k.modifiers);
        EXPECT_EQ(iop.IsDsEvent(&e), k.mine) << k.key << " " << k.modifiers;
    }
    EXPECT_FALSE(iop.IsDsEvent(nullptr));
    EventRecord os = Event(osEvt);
    EXPECT_TRUE(iop.IsDsEvent(&os));
    EventRecord disk = Event(diskEvt);
    EXPECT_FALSE(iop.IsDsEvent(&disk));
    EventRecord null = Event(nullEvent);
    EXPECT_FALSE(iop.IsDsEvent(&null));

    // Windows: the host's document at (100, 100), the source's window over part of it.
    WindowRef host = HostWindow(kDocumentWindowClass, 100, 100);
    LWindow* mine = MakeSourceWindow(128, &iop, kDocumentWindowClass, 400, 100);
    // Puts the source's window in front, which the click tests depend on: a click on the host's
    // window is swallowed while the source is in front.
    mine->Select();
    EventRecord update = Event(updateEvt, reinterpret_cast<unsigned long>(mine->GetMacWindow()));
    EXPECT_TRUE(iop.IsDsEvent(&update));
    EventRecord hostUpdate = Event(updateEvt, reinterpret_cast<unsigned long>(host));
    EXPECT_FALSE(iop.IsDsEvent(&hostUpdate));

    Rect content{};
    GetWindowBounds(mine->GetMacWindow(), kWindowContentRgn, &content);
    // A Point holds the vertical coordinate first, so top comes before left; 20 pixels in from the
    // corner is well inside the content.
    EventRecord click = Event(mouseDown, 0, {short(content.top + 20), short(content.left + 20)});
    EXPECT_TRUE(iop.IsDsEvent(&click));
    EXPECT_EQ(click.what, mouseDown);

    GetWindowBounds(host, kWindowContentRgn, &content);
    EventRecord behind = Event(mouseDown, 0, {short(content.top + 20), short(content.left + 20)});
    EXPECT_TRUE(iop.IsDsEvent(&behind)) << "a click into the host behind the source is swallowed";
    // The event is claimed and also turned into a null event, so nobody acts on the click.
    EXPECT_EQ(behind.what, nullEvent);
    // (5, 5) lies in the menu bar, which stays the host's even while the source's window is in
    // front.
    EventRecord menuBar = Event(mouseDown, 0, {5, 5});
    EXPECT_FALSE(iop.IsDsEvent(&menuBar));

    // With the host's window in front, the same spot is no longer swallowed: the event is refused
    // and keeps its kind.
    SelectWindow(host);
    EventRecord hostFront = Event(mouseUp, 0, {short(content.top + 20), short(content.left + 20)});
    EXPECT_FALSE(iop.IsDsEvent(&hostFront));
    EXPECT_EQ(hostFront.what, mouseUp);

    DisposeWindow(host);
    DisposeMenu(file);
}

TEST_F(ControllerInterface, ShowingTheMainWindowAgain) {
    StandInIop& iop = Iop();
    EXPECT_EQ(iop.ShowUserInterface(), -1) << "no main window";
    EXPECT_EQ(iop.GetState(), kProgramState_UIClosed);

    LWindow* main = MakeSourceWindow(128, &iop, kDocumentWindowClass);
    EXPECT_EQ(iop.ShowUserInterface(), -1) << "a window the controller did not open";
    // The window kind is how the controller recognises a window it opened. The same window gives
    // -1 before this line and 0 after it.
    SetWindowKind(main->GetMacWindow(), 19999);
    main->Hide();
    main->Select();
    EXPECT_EQ(iop.ShowUserInterface(), 0);
    EXPECT_TRUE(IsWindowVisible(main->GetMacWindow()));
    EXPECT_EQ(iop.GetState(), kProgramState_UIOpen);

    // The new window comes up in front of the main one. The call then fails with -23 and the state
    // goes back to closed, although the main window still exists.
    WindowRef host = HostWindow(kDocumentWindowClass, 300, 300);
    EXPECT_EQ(iop.ShowUserInterface(), -23) << "not in front";
    EXPECT_EQ(iop.GetState(), kProgramState_UIClosed);
    DisposeWindow(host);
}

TEST_F(ControllerInterface, ClosingClosesEverySourceWindowAndKeepsTheHosts) {
    StandInIop& iop = Iop();
    iop.CloseUserInterface();
    EXPECT_EQ(iop.GetState(), kProgramState_UIClosed) << "nothing open still closes";

    WindowRef hostModal1 = HostWindow(kMovableModalWindowClass, 40, 40);
    // Made after the first modal, so it lies in front of it; the order check on the group relies
    // on this.
    WindowRef hostModal2 = HostWindow(kMovableModalWindowClass, 60, 60);
    WindowRef hostDocument = HostWindow(kDocumentWindowClass, 80, 80);
    MakeSourceWindow(128, &iop, kDocumentWindowClass);
    MakeSourceWindow(200, &iop, kMovableModalWindowClass);
    // Gathers the host's movable modal windows that are open now. Window 200 has the same class
    // but belongs to the source, so the count is 2, not 3.
    iop.CreateAppModalWindowGroup();
    WindowGroupRef group = iop.GetAppModalWindowGroup();
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(IsWindowContainedInGroup(hostModal1, group));
    EXPECT_TRUE(IsWindowContainedInGroup(hostModal2, group));
    EXPECT_FALSE(IsWindowContainedInGroup(hostDocument, group));
    EXPECT_EQ(CountWindowGroupContents(group, kWindowGroupContentsReturnWindows), 2u) << "the source's own modal stays out";
    WindowRef first = nullptr;
    // Window indexes in a group start at 1, for the frontmost.
    GetIndexedWindow(group, 1, kWindowGroupContentsReturnWindows, &first);
    EXPECT_EQ(first, hostModal2) << "the group keeps the modals' order, front first";

    // Closes windows 128 and 200 and gives up the group. The host's windows that were in it have
    // to survive that, so the test can still dispose of them below.
    iop.CloseUserInterface();
    EXPECT_EQ(LWindow::FindWindowByID(128), nullptr);
    EXPECT_EQ(LWindow::FindWindowByID(200), nullptr);
    EXPECT_TRUE(IsValidWindowPtr(hostDocument) && IsValidWindowPtr(hostModal1));
    EXPECT_EQ(iop.GetAppModalWindowGroup(), nullptr);
    DisposeWindow(hostModal1);
    DisposeWindow(hostModal2);
    DisposeWindow(hostDocument);
}

TEST_F(ControllerInterface, OpeningWithoutTheMainWindowsLayoutFailsCleanly) {
    StandInIop& iop = Iop();
    StDisableErr quiet;
    EXPECT_FALSE(iop.OpenUserInterface());
    // A failed opening leaves the state as it was at the start; it does not become closed.
    EXPECT_EQ(iop.GetState(), kProgramState_Initial);
    EXPECT_EQ(LWindow::FindWindowByID(128), nullptr);
    // Closing after a failed opening has to work with no window there to close.
    iop.CloseUserInterface();
    EXPECT_EQ(iop.GetAppModalWindowGroup(), nullptr);
}

TEST_F(ControllerInterface, AnEventTheSourceWaitedForGoesToTheHostUnlessItIsTheSources) {
    StandInIop& iop = Iop();
    // The wait ends with a null event. IsDsEvent refuses those, as the first test shows, so it is
    // passed to the host as 'DEVT'.
    iop.GetWaitNextevent();
    ASSERT_EQ(CountNotifications('DEVT'), 1);
    EXPECT_EQ(Notifications()[0].eventKind, nullEvent) << "the null event is the host's too";
}

TEST_F(ControllerInterface, TheSoundPlaysToItsEndAndItsThreadGoes) {
    StandInIop& iop = Iop();
    fv::test::TempDir folder;
    const std::string path = folder / "Scan Done.aiff";
    // The length is given because the text contains zero bytes, and a plain C string would end
    // after FORM. The 12 bytes are FORM, a size of 4, and AIFF, so the file holds no sound data.
    fv::test::WriteFile(path, std::string("FORM\0\0\0\4AIFF", 12));
    FSSpec sound{};
    ASSERT_EQ(fv::files::PathToSpec(path, sound), noErr);
    ASSERT_GT(sound.name[0], 0);
    // While the sound plays, the windows get their events: the one waiting is handled.
    FlushEventQueue(GetMainEventQueue());
    EventRef waiting = nullptr;
    ASSERT_EQ(CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, 0,
                          kEventAttributeNone, &waiting),
              noErr);
    ASSERT_EQ(PostEventToQueue(GetMainEventQueue(), waiting, kEventPriorityStandard), noErr);
    // The queue keeps its own reference to a posted event, so the test gives up the one it got
    // from CreateEvent.
    ReleaseEvent(waiting);
    const uint32_t before = CThread::GetThreads().GetCount();
    iop.PlaySound(sound);
    // PlaySound returns after its thread has gone, so the count matches at once, without waiting.
    EXPECT_EQ(CThread::GetThreads().GetCount(), before);
    EXPECT_EQ(GetNumEventsInQueue(GetMainEventQueue()), 0u);
}

} // namespace
