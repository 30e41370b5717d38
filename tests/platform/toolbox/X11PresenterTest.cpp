/*
 * Drives a presenter that mirrors Toolbox windows onto an X display and checks the result from
 * outside, through a second client called the probe. One Xvfb server and one probe serve the whole
 * suite, while the fixture opens a fresh presenter for each of its tests. Window and drawing calls
 * travel through the presenter to the server, where the probe reads back geometry, stacking,
 * focus, pixels and cursors. Input goes the other way: the probe fakes it and the test takes it
 * from the main event queue. Since presenter and probe are separate clients, the presenter has to
 * be synced before the probe looks.
 */
#include "toolbox/X11Presenter.h"

#include "platform/toolbox/UiTestSupport.h"
#include "support/TestEnvironment.h"
#include "support/XServer.h"
#include "toolbox/Cursors.h"
#include "toolbox/Dialogs.h"
#include "toolbox/MenuWindows.h"
#include "toolbox/QuickDrawGWorlds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

namespace {

using fv::test::PStr;
using fv::test::XProbe;
using fv::test::PortPixels;
using fv::test::XvfbServer;
using fv::windows::X11Presenter;

// A bound on waiting for input to come back from the server, not a pause.
constexpr EventTimeout kInputWait = 10.0;

// The rectangle is in global coordinates, so its left and top serve both as the window's place on
// the screen and as the offset from local to global points.
Rect ContentOf(WindowRef window) {
    Rect r;
    GetWindowBounds(window, kWindowContentRgn, &r);
    return r;
}

// One X server for the suite; each test opens a presenter of its own on it.
class X11PresenterTest : public ::testing::Test {
public:
    // Runs once, before the first test. It cannot skip tests itself, so a missing or failed server
    // leaves the pointers null and SetUp decides what that means.
    static void SetUpTestSuite() {
        // A cursor theme may animate a cursor (the watch): two of them then show whichever
        // frame their timers have reached, and the pictures cannot be compared. Cursors are
        // made still for this suite's connections, which read the setting when they make
        // their first cursor.
        const char* anim = std::getenv("XCURSOR_ANIM");
        // Copied into a string because the pointer from getenv may not outlive the setenv below.
        // An unset variable is kept apart from an empty one, so teardown can restore either state.
        savedCursorAnim_ = anim ? std::optional<std::string>(anim) : std::nullopt;
        setenv("XCURSOR_ANIM", "0", 1);
        if (!XvfbServer::Installed())
            return;
        // The statics own these objects as raw pointers from here until TearDownTestSuite deletes
        // them. If the server does not start, the probe is not tried and stays null.
        server_ = XvfbServer::Start(&why_).release();
        if (server_)
            probe_ = XProbe::Open(server_->DisplayName()).release();
    }
    // The probe goes first because it is a client of the server deleted after it.
    static void TearDownTestSuite() {
        delete probe_;
        probe_ = nullptr;
        delete server_;
        server_ = nullptr;
        if (savedCursorAnim_)
            setenv("XCURSOR_ANIM", savedCursorAnim_->c_str(), 1);
        else
            unsetenv("XCURSOR_ANIM");
    }
    // A missing Xvfb skips the test, but an installed one that did not start fails it. TearDown
    // runs after either, so it has to cope with a null presenter and an empty window list.
    void SetUp() override {
        if (!XvfbServer::Installed())
            GTEST_SKIP() << "Xvfb is not installed: the presenter is not tried on a display";
        ASSERT_NE(server_, nullptr) << why_;
        ASSERT_NE(probe_, nullptr);
        // The main queue is shared by the whole process; an event left over from an earlier test
        // could otherwise satisfy a wait in this one.
        FlushEventQueue(GetMainEventQueue());
        presenter_ = X11Presenter::Open(server_->DisplayName().c_str(), &why_);
        ASSERT_NE(presenter_, nullptr) << why_;
    }
    // Windows are disposed while the presenter is still open, so that it sees them go. The list
    // must hold live windows only: a test that disposes of one itself has to clear the list too.
    void TearDown() override {
        for (WindowRef w : windows_)
            DisposeWindow(w);
        presenter_.reset();
        fv::qd::ResetScreens();
        FlushEventQueue(GetMainEventQueue());
    }

    // Makes a hidden window and lists it for disposal in TearDown. The content rectangle is global
    // and in Toolbox order: top, left, bottom, right.
    WindowRef NewWindow(WindowClass windowClass, Rect content, WindowAttributes attributes = 0) {
        WindowRef w = nullptr;
        EXPECT_EQ(CreateNewWindow(windowClass, attributes, &content, &w), noErr);
        windows_.push_back(w);
        return w;
    }

    // Paints a local rectangle of a window and hands it over, as drawing code does.
    static void Paint(WindowRef window, Rect r, uint32_t rgb, bool flush = true) {
        // The caller's port is put back at the end, so painting one window does not redirect later
        // drawing.
        GrafPtr saved;
        GetPort(&saved);
        SetPortWindowPort(window);
        RGBColor c = fv::test::Color(rgb);
        RGBForeColor(&c);
        PaintRect(&r);
        // Without the flush the pixels change only in the window's port, which lets a test tell
        // drawn from handed over.
        if (flush) {
            RgnHandle area = NewRgn();
            RectRgn(area, &r);
            QDFlushPortBuffer(GetWindowPort(window), area);
            DisposeRgn(area);
        }
        SetPort(saved);
    }

    // Reads the window's content as the server holds it, row by row from the top left, so the
    // pixel at x, y has index y * width + x. The sync comes first because the probe's request
    // travels on another connection and could overtake the drawing.
    std::vector<uint32_t> ScreenPixels(WindowRef window) {
        presenter_->Sync();
        const Rect c = ContentOf(window);
        return probe_->Pixels(presenter_->XWindowOf(window), 0, 0, c.right - c.left,
                              c.bottom - c.top);
    }

    // Waits for the next event of one kind the presenter posts.
    EventRef NextEvent(UInt32 eventClass, UInt32 kind) {
        // Only the kind asked for is taken; other events stay queued for later calls. The caller
        // owns the event returned and must release it. On a timeout the result is null, so callers
        // assert on it before use.
        const EventTypeSpec spec{eventClass, kind};
        EventRef e = nullptr;
        EXPECT_EQ(ReceiveNextEvent(1, &spec, kInputWait, true, &e), noErr);
        return e;
    }

    // Static because they outlive the single test: gtest makes a new fixture object for each one.
    static XvfbServer* server_;
    static XProbe* probe_;
    // Holds the reason given by the latest failed start or open, so that SetUp can still report a
    // failure from the suite's setup.
    static std::string why_;
    static std::optional<std::string> savedCursorAnim_;
    std::unique_ptr<X11Presenter> presenter_;
    std::vector<WindowRef> windows_;
};

XvfbServer* X11PresenterTest::server_ = nullptr;
XProbe* X11PresenterTest::probe_ = nullptr;
std::string X11PresenterTest::why_;
std::optional<std::string> X11PresenterTest::savedCursorAnim_;

TEST_F(X11PresenterTest, ShowsWindowsWithTitlePlaceSizeAndPixels) {
    WindowRef w = NewWindow(kDocumentWindowClass, Rect{100, 150, 300, 450});
    SetWTitle(w, PStr("Pr\x8E"
                      "view")); // Mac Roman e-acute
    // An X window id of 0 means the presenter has no window on the display for this one.
    const fv::x11::WindowId none = presenter_->XWindowOf(w);
    EXPECT_EQ(none, 0u) << "hidden windows are not shown";
    ShowWindow(w);
    Paint(w, Rect{10, 20, 30, 60}, 0xFF0000);
    const fv::x11::WindowId id = presenter_->XWindowOf(w);
    ASSERT_NE(id, 0u);
    presenter_->Sync();
    EXPECT_TRUE(probe_->Viewable(id));
    EXPECT_EQ(probe_->Title(id), "Pr\xC3\xA9view");
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(probe_->Geometry(id, &x, &y, &width, &height));
    // The content rectangle 100, 150, 300, 450 is top, left, bottom, right, which gives x 150, y
    // 100, width 450 - 150 = 300 and height 300 - 100 = 200.
    EXPECT_EQ(std::vector<int>({x, y, width, height}), std::vector<int>({150, 100, 300, 200}));

    std::vector<uint32_t> screen = ScreenPixels(w);
    ASSERT_EQ(screen.size(), 300u * 200u);
    EXPECT_EQ(screen, PortPixels(w));
    // Index 15 * 300 + 30 is x 30, y 15, inside the red rectangle that spans x 20 to 60 and y 10
    // to 30. The next check, at 5, 5, lies outside it and is still white.
    EXPECT_EQ(screen[15 * 300 + 30], 0xFF0000u);
    EXPECT_EQ(screen[5 * 300 + 5], 0xFFFFFFu);

    // Only what is handed over reaches the screen.
    Paint(w, Rect{0, 0, 5, 5}, 0x00FF00, false);
    // This flush covers its own rectangle only, so it must not carry the green corner painted just
    // before along with it.
    Paint(w, Rect{50, 100, 60, 120}, 0x0000FF);
    screen = ScreenPixels(w);
    EXPECT_EQ(screen[55 * 300 + 110], 0x0000FFu);
    EXPECT_EQ(screen[2 * 300 + 2], 0xFFFFFFu) << "not flushed yet";

    // Drawing nobody flushed is handed over when the event loop next waits.
    Paint(w, Rect{70, 10, 80, 20}, 0x00FF00, false);
    EventRecord idle{};
    // A sleep of 0 returns at once when nothing is queued, so a single pass through the event loop
    // has to be enough to hand over both green squares.
    WaitNextEvent(everyEvent, &idle, 0, nullptr);
    screen = ScreenPixels(w);
    EXPECT_EQ(screen[75 * 300 + 15], 0x00FF00u);
    EXPECT_EQ(screen[2 * 300 + 2], 0x00FF00u);

    MoveWindow(w, 400, 300, false);
    SizeWindow(w, 120, 80, true);
    presenter_->Sync();
    ASSERT_TRUE(probe_->Geometry(id, &x, &y, &width, &height));
    // The same X window is moved and resized: the id read before the change still answers with the
    // new geometry.
    EXPECT_EQ(std::vector<int>({x, y, width, height}), std::vector<int>({400, 300, 120, 80}));
    EXPECT_EQ(ScreenPixels(w), PortPixels(w));

    HideWindow(w);
    presenter_->Sync();
    // Hiding unmaps the X window but keeps it, as the same id becomes viewable again below.
    // Disposal destroys it, and then even its geometry cannot be read.
    EXPECT_FALSE(probe_->Viewable(id));
    ShowWindow(w);
    presenter_->Sync();
    EXPECT_TRUE(probe_->Viewable(id));
    DisposeWindow(w);
    // The window is already gone; left in the list, it would be disposed of a second time in
    // TearDown.
    windows_.clear();
    presenter_->Sync();
    EXPECT_FALSE(probe_->Geometry(id, &x, &y, &width, &height));
}

TEST_F(X11PresenterTest, OpeningShowsTheWindowsAlreadyVisible) {
    // Closes the fixture's presenter so that the window is made, shown and painted with none
    // listening. The one opened afterwards has to find the window and its pixels by itself.
    presenter_.reset();
    WindowRef w = NewWindow(kDocumentWindowClass, Rect{60, 60, 100, 160});
    ShowWindow(w);
    Paint(w, Rect{0, 0, 40, 100}, 0x336699);
    presenter_ = X11Presenter::Open(server_->DisplayName().c_str(), &why_);
    ASSERT_NE(presenter_, nullptr);
    EXPECT_EQ(ScreenPixels(w), std::vector<uint32_t>(100u * 40u, 0x336699u));
}

TEST_F(X11PresenterTest, ModalDialogStaysAboveItsParent) {
    WindowRef document = NewWindow(kDocumentWindowClass, Rect{100, 100, 400, 600});
    WindowRef floating = NewWindow(kFloatingWindowClass, Rect{120, 620, 300, 700});
    WindowRef modal = NewWindow(kMovableModalWindowClass, Rect{200, 200, 300, 500});
    ShowWindow(document);
    ShowWindow(floating);
    ShowWindow(modal);
    presenter_->Sync();
    const fv::x11::WindowId d = presenter_->XWindowOf(document);
    const fv::x11::WindowId f = presenter_->XWindowOf(floating);
    const fv::x11::WindowId m = presenter_->XWindowOf(modal);
    // The expected order follows the window classes: document at the bottom, floating window above
    // it, modal dialog on top.
    const std::vector<uint32_t> bottomFirst{d, f, m};
    EXPECT_EQ(probe_->Stacking(), bottomFirst);
    EXPECT_EQ(probe_->TransientFor(m), d);
    EXPECT_EQ(probe_->TransientFor(f), d);
    EXPECT_EQ(probe_->TransientFor(d), 0u);
    EXPECT_TRUE(probe_->IsModalDialog(m));
    EXPECT_FALSE(probe_->IsModalDialog(d));
    EXPECT_EQ(probe_->Focus(), m) << "the active window has the focus";

    // Bringing the parent forward leaves the dialog on top.
    SelectWindow(document);
    presenter_->Sync();
    EXPECT_EQ(probe_->Stacking(), bottomFirst);

    WindowRef second = NewWindow(kDocumentWindowClass, Rect{150, 150, 250, 250});
    ShowWindow(second);
    presenter_->Sync();
    const fv::x11::WindowId s = presenter_->XWindowOf(second);
    // The new document goes above the old one but stays below the floating window and the dialog,
    // although it was shown last.
    EXPECT_EQ(probe_->Stacking(), (std::vector<uint32_t>{d, s, f, m}));
    EXPECT_EQ(probe_->TransientFor(m), s) << "the dialog follows the window behind it";
    HideWindow(modal);
    presenter_->Sync();
    EXPECT_EQ(probe_->Stacking(), (std::vector<uint32_t>{d, s, f}));
}

// The user answers an alert on the display with the mouse or the keyboard.
TEST_F(X11PresenterTest, AlertIsShownAndAnsweredOnTheDisplay) {
    struct Case {
        const char* name;
        std::function<void(XProbe&, DialogRef)> answer;
        SInt16 item;
    };
    // Builds an answer that clicks the middle of a dialog item. Control bounds are local to the
    // window, while the probe clicks in screen coordinates, so the content's origin is added.
    auto click = [](SInt16 item) {
        return [item](XProbe& probe, DialogRef dialog) {
            ControlRef button = nullptr;
            ASSERT_EQ(GetDialogItemAsControl(dialog, item, &button), noErr);
            Rect r;
            GetControlBounds(button, &r);
            const Rect content = ContentOf(GetDialogWindow(dialog));
            probe.Click(content.left + (r.left + r.right) / 2,
                        content.top + (r.top + r.bottom) / 2);
        };
    };
    // Builds an answer that types a key by its X name while the listed modifier keys are held.
    auto key = [](const char* name, std::vector<std::string> modifiers = {}) {
        return [name, modifiers](XProbe& probe, DialogRef) { probe.Type(name, modifiers); };
    };
    const Case cases[] = {
        {"click OK", click(kAlertStdAlertOKButton), kAlertStdAlertOKButton},
        {"click Cancel", click(kAlertStdAlertCancelButton), kAlertStdAlertCancelButton},
        {"Return", key("Return"), kAlertStdAlertOKButton},
        {"Escape", key("Escape"), kAlertStdAlertCancelButton},
        {"Control-period", key("period", {"Control_L"}), kAlertStdAlertCancelButton},
    };
    // The alert cannot wait for ever if the answer never arrives.
    fv::dialogs::SetModalTimeout(60 * 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The filter is passed as a plain function pointer, so its lambda can capture nothing and
        // reaches the test through these statics. Statics are initialised only once, hence the
        // assignments on each round.
        static const Case* current = nullptr;
        static X11PresenterTest* self = nullptr;
        static bool answered = false;
        current = &c;
        self = this;
        answered = false;
        // The filter sees the first event once the alert is up and drawn: it compares the
        // screen with the window, then answers as the user.
        auto filter = [](DialogRef dialog, EventRecord*, DialogItemIndex*) -> Boolean {
            // The filter is called again for later events, including those the answer causes, and
            // must answer only once.
            if (answered)
                return false;
            answered = true;
            WindowRef window = GetDialogWindow(dialog);
            // EXPECT is used here, not ASSERT, because a failing ASSERT returns without a value
            // and would not compile in a function that returns Boolean.
            EXPECT_EQ(self->ScreenPixels(window), PortPixels(window));
            EXPECT_EQ(self->probe_->Focus(), self->presenter_->XWindowOf(window));
            current->answer(*self->probe_, dialog);
            return false;
        };
        AlertStdAlertParamRec params;
        GetStandardAlertDefaultParams(&params, 0);
        // The alert is given a Cancel button, which three of the five cases expect as their
        // result.
        params.cancelText = kAlertDefaultCancelText;
        params.cancelButton = kAlertStdAlertCancelButton;
        params.filterProc = filter;
        SInt16 item = 0;
        // This call runs the alert's own event loop and returns only when the alert ends, so the
        // checks below see the finished answer.
        ASSERT_EQ(StandardAlert(kAlertCautionAlert, PStr("The lamp is warming up."),
                                PStr("Scanning starts when it is ready."), &params, &item),
                  noErr);
        // Shows that the filter ran, so the item did not come from an alert that ended without the
        // answer being sent.
        EXPECT_TRUE(answered);
        EXPECT_EQ(item, c.item);
        presenter_->Sync();
        EXPECT_TRUE(probe_->Stacking().empty()) << "the alert's window is gone";
    }
    // Keeps the limit set above from carrying over into later tests.
    fv::dialogs::SetModalTimeout(0);
}

TEST_F(X11PresenterTest, KeysAndClicksArriveAsTheEventManagerExpects) {
    WindowRef w = NewWindow(kDocumentWindowClass, Rect{200, 300, 400, 600});
    ShowWindow(w);
    presenter_->Sync();
    // Drops whatever showing the window posted, so that the waits below see only the probe's
    // input.
    FlushEventQueue(GetMainEventQueue());

    probe_->Type("a", {"Control_L"});
    EventRecord r{};
    // The wait is in ticks of a sixtieth of a second, so 600 is ten seconds. The message holds the
    // character in its low byte and the key code in the next one; key code 0 is the Mac's A key,
    // and Control arrives as Command.
    ASSERT_TRUE(WaitNextEvent(keyDownMask, &r, 600, nullptr));
    EXPECT_EQ(r.message & charCodeMask, UInt32('a'));
    EXPECT_EQ((r.message & keyCodeMask) >> 8, 0u);
    EXPECT_EQ(r.modifiers & (cmdKey | optionKey | shiftKey), cmdKey);

    // Two quick clicks in one place: a double click, at the global point clicked.
    EventRef up = nullptr;
    probe_->Click(350, 260);
    probe_->Click(351, 260);
    // Only the two presses are taken here. Their releases stay queued and are collected one by one
    // after the loop.
    for (UInt32 clicks : {1u, 2u}) {
        EventRef e = NextEvent(kEventClassMouse, kEventMouseDown);
        ASSERT_NE(e, nullptr);
        UInt32 count = 0;
        Point where{};
        GetEventParameter(e, kEventParamClickCount, typeUInt32, nullptr, sizeof(count), nullptr,
                          &count);
        GetEventParameter(e, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof(where), nullptr,
                          &where);
        EXPECT_EQ(count, clicks);
        EXPECT_EQ(where.v, 260);
        // The second click is one pixel to the right, close enough to count as a double click, yet
        // each event must report its own point.
        EXPECT_EQ(where.h, clicks == 1 ? 350 : 351);
        ReleaseEvent(e);
    }

    // A drag: pressed, moved, released; the mouse state follows.
    ASSERT_NE((up = NextEvent(kEventClassMouse, kEventMouseUp)), nullptr);
    ReleaseEvent(up);
    ASSERT_NE((up = NextEvent(kEventClassMouse, kEventMouseUp)), nullptr);
    ReleaseEvent(up);
    FlushEventQueue(GetMainEventQueue());
    // The pointer is moved into place before the press, so that only the second move, to 330, 220,
    // happens with the button held.
    probe_->MovePointer(310, 210);
    probe_->Button(1, true);
    probe_->MovePointer(330, 220);
    EventRef drag = NextEvent(kEventClassMouse, kEventMouseDragged);
    ASSERT_NE(drag, nullptr);
    ReleaseEvent(drag);
    // Checked after the drag event has arrived, as by then the press sent before it has been read
    // from the server too.
    EXPECT_TRUE(Button());
    probe_->Button(1, false);
    up = NextEvent(kEventClassMouse, kEventMouseUp);
    ASSERT_NE(up, nullptr);
    ReleaseEvent(up);
    EXPECT_FALSE(Button());
    Point mouse{};
    GetGlobalMouse(&mouse);
    EXPECT_EQ(mouse.h, 330);
    EXPECT_EQ(mouse.v, 220);
}

TEST_F(X11PresenterTest, WindowManagerFocusAndCloseReachTheWindows) {
    WindowRef back =
        NewWindow(kDocumentWindowClass, Rect{100, 100, 200, 200}, kWindowCloseBoxAttribute);
    WindowRef front = NewWindow(kDocumentWindowClass, Rect{120, 300, 220, 400});
    ShowWindow(back);
    ShowWindow(front);
    presenter_->Sync();
    // The later checks mean something only if the back window starts out behind: the close request
    // must reach it there, and the focus change must bring it forward.
    ASSERT_EQ(FrontWindow(), front);

    probe_->RequestClose(presenter_->XWindowOf(back));
    EventRef close = NextEvent(kEventClassWindow, kEventWindowClose);
    ASSERT_NE(close, nullptr);
    WindowRef target = nullptr;
    GetEventParameter(close, kEventParamDirectObject, typeWindowRef, nullptr, sizeof(target),
                      nullptr, &target);
    EXPECT_EQ(target, back);
    ReleaseEvent(close);

    // The window manager gives the back window the focus: it becomes the front, active one.
    EventRef focus = nullptr;
    const EventTypeSpec spec{kEventClassWindow, kEventWindowFocusAcquired};
    // Clears focus events left from showing the windows, so the one received next comes from the
    // probe's SetFocus.
    FlushEventQueue(GetMainEventQueue());
    probe_->SetFocus(presenter_->XWindowOf(back));
    ASSERT_EQ(ReceiveNextEvent(1, &spec, kInputWait, true, &focus), noErr);
    // Receiving only takes the event off the queue. It is dispatched here, before the checks on
    // which window is front and active.
    SendEventToEventTarget(focus, GetEventDispatcherTarget());
    ReleaseEvent(focus);
    EXPECT_EQ(FrontWindow(), back);
    EXPECT_TRUE(IsWindowActive(back));
    EXPECT_FALSE(IsWindowActive(front));
}

// Uses a server of its own, since stopping the shared one would break the tests that follow. The
// fixture's presenter stays open on the shared server meanwhile.
TEST_F(X11PresenterTest, AServerThatGoesAwayLeavesTheProcessRunning) {
    std::string why;
    std::unique_ptr<XvfbServer> own = XvfbServer::Start(&why);
    ASSERT_NE(own, nullptr) << why;
    std::unique_ptr<X11Presenter> presenter = X11Presenter::Open(own->DisplayName().c_str(), &why);
    ASSERT_NE(presenter, nullptr) << why;
    WindowRef w = NewWindow(kDocumentWindowClass, Rect{50, 50, 150, 250});
    ShowWindow(w);
    presenter->Sync();
    // Taken before the stop, so that the broken state seen later can only come from losing the
    // server.
    EXPECT_FALSE(presenter->Broken());

    own->Stop();
    // Everything a window does now reaches a dead connection.
    Paint(w, Rect{0, 0, 100, 200}, 0x123456);
    MoveWindow(w, 70, 70, false);
    SizeWindow(w, 300, 300, true);
    SetWTitle(w, PStr("Gone"));
    HideWindow(w);
    ShowWindow(w);
    presenter->Sync();
    // Getting this far is part of the test: neither the calls above nor the sync may end the
    // process or hang.
    EXPECT_TRUE(presenter->Broken());
    DisposeWindow(w);
    windows_.clear();
    // Closed explicitly after the window, so that shutting down over a dead connection is tried as
    // well.
    presenter.reset();
}

TEST_F(X11PresenterTest, ProtocolErrorsAreCountedNotFatal) {
    std::string why;
    // A bare connection without a presenter, so that its error count reflects only the requests
    // made here.
    std::unique_ptr<fv::x11::Connection> connection =
        fv::x11::Connection::Open(server_->DisplayName().c_str(), &why);
    ASSERT_NE(connection, nullptr) << why;
    const uint64_t before = connection->ErrorCount();
    connection->Focus(0x1FFFFFu); // no such window
    connection->Move(0x1FFFFFu, 1, 1);
    // X reports errors asynchronously. The sync waits for the server to work through both
    // requests, so both errors, one for each, have been counted when it returns.
    connection->Sync();
    EXPECT_EQ(connection->ErrorCount(), before + 2);
    EXPECT_FALSE(connection->Broken());
    EXPECT_NE(connection->CreateWindow(0, 0, 10, 10), 0u) << "the connection still works";
}

// The cursor set by id shows the display's cursor of its kind over our windows, also over one
// shown later.
TEST_F(X11PresenterTest, CursorsShowTheDisplaysCursorOfTheirKind) {
    WindowRef first = NewWindow(kDocumentWindowClass, Rect{60, 40, 160, 240});
    ShowWindow(first);
    presenter_->Sync();
    InitCursor();
    // The window covers x 40 to 240 and y 60 to 160, so 100, 100 is over its content. This arrow
    // is the picture the other cursors must differ from.
    const std::vector<uint32_t> arrow = probe_->CursorImageAt(100, 100);
    ASSERT_FALSE(arrow.empty());
    struct Case {
        SInt16 id;
        unsigned glyph;
    };
    // Glyphs of the X cursor font, read from its header by hand.
    const Case cases[] = {{16005, 116 /* sb_v_double_arrow */}, {iBeamCursor, 152 /* xterm */},
                          {watchCursor, 150 /* watch */}};
    for (const Case& c : cases) {
        SetCursor(*GetCursor(c.id));
        presenter_->Sync();
        const std::vector<uint32_t> shown = probe_->CursorImageAt(100, 100);
        EXPECT_EQ(shown, probe_->FontCursorImage(c.glyph, 400, 400)) << c.id;
        // Guards against a comparison that would also pass if the cursor had not changed at all.
        EXPECT_NE(shown, arrow) << c.id;
    }
    WindowRef later = NewWindow(kDocumentWindowClass, Rect{60, 300, 160, 400});
    ShowWindow(later);
    presenter_->Sync();
    // No cursor is set after this window appears. It has to pick up the last one from the loop,
    // the watch, glyph 150.
    EXPECT_EQ(probe_->CursorImageAt(350, 100), probe_->FontCursorImage(150, 400, 400));
    InitCursor();
    presenter_->Sync();
    EXPECT_EQ(probe_->CursorImageAt(100, 100), arrow);
}

// A cursor record of the caller's own is shown as its own picture: black where the image is
// set, white where only the mask is, the screen below elsewhere, pointing from its hot spot.
TEST_F(X11PresenterTest, ACursorOfTheCallersOwnShowsItsPicture) {
    WindowRef window = NewWindow(kDocumentWindowClass, Rect{60, 40, 160, 240});
    ShowWindow(window);
    presenter_->Sync();
    Cursor own{};
    // Row 5: pixels 0-2 black, 3-4 white; row 9: pixel 15 black with no mask (shown black).
    own.data[5] = SInt16(0xE000);
    // The highest bit is the leftmost pixel. 0xF800 masks columns 0 to 4 and the image's 0xE000
    // sets columns 0 to 2, which leaves 3 and 4 in the mask alone and therefore white.
    own.mask[5] = SInt16(0xF800);
    own.data[9] = SInt16(0x0001);
    // A Point is written v first, so this is row 5, column 2. The unequal values would expose a
    // swap of the two.
    own.hotSpot = Point{5, 2};
    SetCursor(&own);
    presenter_->Sync();
    const std::vector<uint32_t> shown = probe_->CursorImageAt(100, 100);
    // The probe's picture starts with four numbers, width, height, hot spot h and hot spot v,
    // followed by 16 rows of 16 pixels.
    ASSERT_EQ(shown.size(), 4u + 16 * 16);
    EXPECT_EQ(shown[0], 16u);
    EXPECT_EQ(shown[1], 16u);
    EXPECT_EQ(shown[2], 2u) << "hot spot h";
    EXPECT_EQ(shown[3], 5u) << "hot spot v";
    auto pixel = [&](int h, int v) { return shown[4 + size_t(v) * 16 + size_t(h)]; };
    for (int h : {0, 1, 2})
        EXPECT_EQ(pixel(h, 5), 0xFF000000u) << h;
    for (int h : {3, 4})
        EXPECT_EQ(pixel(h, 5), 0xFFFFFFFFu) << h;
    // The top byte of a pixel is its alpha, and 0 there means fully transparent whatever the
    // colour bits say.
    EXPECT_EQ(pixel(5, 5) >> 24, 0u) << "outside the mask nothing is drawn";
    EXPECT_EQ(pixel(15, 9), 0xFF000000u);
    // Column 5 of row 2, where neither image nor mask is set; it is the hot spot with its
    // coordinates swapped.
    EXPECT_EQ(pixel(5, 2) >> 24, 0u);
    // The display's own cursors come back after it.
    SetCursor(*GetCursor(watchCursor));
    presenter_->Sync();
    EXPECT_EQ(probe_->CursorImageAt(100, 100), probe_->FontCursorImage(150, 400, 400));
    InitCursor();
    presenter_->Sync();
}

// A menu is shown without the window manager and holds the pointer while it is open.
TEST_F(X11PresenterTest, MenusAreOverrideRedirectAndHoldThePointer) {
    WindowRef document = NewWindow(kDocumentWindowClass, Rect{60, 40, 160, 240});
    ShowWindow(document);
    Rect bounds{80, 60, 120, 160};
    WindowRef menu = NewWindow(kMenuWindowClass, bounds);
    ShowWindow(menu);
    presenter_->Sync();
    const uint32_t shown = presenter_->XWindowOf(menu);
    ASSERT_NE(shown, 0u);
    EXPECT_TRUE(probe_->OverrideRedirect(shown));
    // The document is the counterpart: an ordinary window stays under the window manager's
    // control.
    EXPECT_FALSE(probe_->OverrideRedirect(presenter_->XWindowOf(document)));
    EXPECT_NE(probe_->Focus(), shown) << "a menu never takes the focus";
    // A click far from every window of ours still reaches us, at its global place.
    FlushEventQueue(GetMainEventQueue());
    // The point 500, 400 is outside both the document, which ends at 240, 160, and the menu, which
    // ends at 160, 120. The click can reach us only through the menu's hold on the pointer.
    probe_->Click(500, 400);
    EventRef down = NextEvent(kEventClassMouse, kEventMouseDown);
    ASSERT_NE(down, nullptr);
    Point where{};
    GetEventParameter(down, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof(where), nullptr,
                      &where);
    ReleaseEvent(down);
    EXPECT_EQ(where.h, 500);
    EXPECT_EQ(where.v, 400);
    // Hidden, the menu lets the pointer go: a click elsewhere is nobody's.
    HideWindow(menu);
    presenter_->Sync();
    FlushEventQueue(GetMainEventQueue());
    probe_->Click(500, 400);
    const EventTypeSpec spec{kEventClassMouse, kEventMouseDown};
    EventRef none = nullptr;
    // Success here means that nothing arrives, so the whole wait is spent on each passing run.
    // That is why it is 0.2 seconds and not kInputWait.
    EXPECT_NE(ReceiveNextEvent(1, &spec, 0.2, true, &none), noErr);
    if (none)
        ReleaseEvent(none);
}

// A plain test without the fixture, so it also runs where Xvfb is not installed.
TEST(X11PresenterHeadlessTest, WithoutADisplayNothingOpens) {
    fv::test::ScopedEnv display("DISPLAY", std::nullopt);
    std::string why;
    // With no name given and DISPLAY unset there is nothing to connect to. Opening must return
    // null and give a reason.
    EXPECT_EQ(X11Presenter::Open(nullptr, &why), nullptr);
    EXPECT_FALSE(why.empty());
    // A display nobody serves.
    EXPECT_EQ(X11Presenter::Open(":4093", &why), nullptr);
    // The reason has to name the display that was tried.
    EXPECT_NE(why.find(":4093"), std::string::npos);
    EXPECT_FALSE(fv::windows::HasDisplay());
}

} // namespace
