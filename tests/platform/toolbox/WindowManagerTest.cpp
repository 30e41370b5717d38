/*
 * Checks the window calls by their visible results: list order and activation, hit testing,
 * geometry and ports, update regions, titles and properties, class changes, and the changes
 * reported to observers. Each test makes its windows through the fixture, which records them for
 * disposal at teardown and then expects the window list to be empty. A test that disposes of a
 * window early must also drop it from that record. Rectangles are written top, left, bottom, right
 * and points v before h, so the vertical value comes first throughout.
 */
#include "QdTestSupport.h"

#include "toolbox/Appearance.h"
#include "toolbox/MacErrors.h"
#include "toolbox/MacWindows.h"
#include "toolbox/QuickDraw.h"
#include "toolbox/WindowServer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using fv::test::Color;

// Windows made by a test are disposed at its end.
class WindowTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (WindowRef w : made_)
            DisposeWindow(w);
        EXPECT_EQ(GetWindowList(), nullptr);
    }

    // The content rectangle is global and leaves out the title bar: Rect{100, 200, 400, 600} gives
    // a content area 300 high and 400 wide. Pass false for show to get a window that is in the
    // list but not visible.
    WindowRef Make(WindowClass c, WindowAttributes a, Rect content, bool show = true) {
        WindowRef w = nullptr;
        EXPECT_EQ(CreateNewWindow(c, a, &content, &w), noErr);
        made_.push_back(w);
        if (show)
            ShowWindow(w);
        return w;
    }

    static std::vector<WindowRef> List() {
        std::vector<WindowRef> list;
        for (WindowRef w = GetWindowList(); w; w = GetNextWindow(w))
            list.push_back(w);
        return list;
    }

    std::vector<WindowRef> made_;
};

TEST_F(WindowTest, ListIsOrderedByClassLayers) {
    WindowRef d1 = Make(kDocumentWindowClass, 0, Rect{100, 100, 200, 200});
    WindowRef d2 = Make(kDocumentWindowClass, 0, Rect{110, 110, 210, 210});
    WindowRef floating = Make(kFloatingWindowClass, 0, Rect{50, 50, 90, 90});
    WindowRef modal = Make(kMovableModalWindowClass, 0, Rect{300, 300, 400, 400});
    WindowRef alert = Make(kAlertWindowClass, 0, Rect{300, 500, 400, 600});
    WindowRef hidden = Make(kDocumentWindowClass, 0, Rect{0, 0, 50, 50}, false);
    // Layers run alert, modal, floating, document from the front. Within a layer the newest window
    // is in front, even one never shown, so hidden stands ahead of d2.
    EXPECT_EQ(List(), (std::vector<WindowRef>{alert, modal, floating, hidden, d2, d1}));
    EXPECT_EQ(FrontWindow(), alert);
    EXPECT_EQ(FrontNonFloatingWindow(), alert);
    // With true the hidden window is skipped and d2 is found; with false the hidden one is the
    // answer.
    EXPECT_EQ(GetFrontWindowOfClass(kDocumentWindowClass, true), d2);
    EXPECT_EQ(GetFrontWindowOfClass(kDocumentWindowClass, false), hidden);
    EXPECT_EQ(GetNextWindowOfClass(d2, kDocumentWindowClass, true), d1);
    EXPECT_EQ(GetFrontWindowOfClass(kMovableModalWindowClass, true), modal);

    // Selecting reorders within the class layer only.
    SelectWindow(d1);
    EXPECT_EQ(List(), (std::vector<WindowRef>{alert, modal, floating, d1, hidden, d2}));
    SendBehind(d1, d2);
    EXPECT_EQ(List(), (std::vector<WindowRef>{alert, modal, floating, hidden, d2, d1}));
    // A null second window means the very back of the window's own layer.
    SendBehind(hidden, nullptr);
    EXPECT_EQ(List(), (std::vector<WindowRef>{alert, modal, floating, d2, d1, hidden}));
    SendBehind(d1, modal); // as far forward as its layer allows
    EXPECT_EQ(List(), (std::vector<WindowRef>{alert, modal, floating, d1, d2, hidden}));

    HideWindow(alert);
    HideWindow(modal);
    EXPECT_EQ(FrontWindow(), floating);
    EXPECT_EQ(FrontNonFloatingWindow(), d1);
}

TEST_F(WindowTest, TheFrontNonFloatingWindowIsActive) {
    WindowRef d1 = Make(kDocumentWindowClass, 0, Rect{100, 100, 200, 200});
    WindowRef d2 = Make(kDocumentWindowClass, 0, Rect{110, 110, 210, 210});
    // Showing a document in front makes it active and takes that state from d1.
    EXPECT_TRUE(IsWindowHilited(d2));
    EXPECT_TRUE(IsWindowActive(d2));
    EXPECT_FALSE(IsWindowActive(d1));
    SelectWindow(d1);
    EXPECT_TRUE(IsWindowActive(d1));
    EXPECT_FALSE(IsWindowHilited(d2));

    WindowRef floating = Make(kFloatingWindowClass, 0, Rect{50, 50, 90, 90});
    // A floating window is highlighted as well, without taking the active state from the document
    // behind it.
    EXPECT_TRUE(IsWindowHilited(floating));
    EXPECT_TRUE(IsWindowActive(d1));

    WindowRef modal = Make(kMovableModalWindowClass, 0, Rect{300, 300, 400, 400});
    EXPECT_TRUE(IsWindowActive(modal));
    EXPECT_FALSE(IsWindowActive(d1));
    // The select does reorder the documents, which shows once the modal window is hidden: d2
    // becomes active, not d1, which was active before.
    SelectWindow(d2); // still behind the modal window
    EXPECT_FALSE(IsWindowActive(d2));
    HideWindow(modal);
    EXPECT_TRUE(IsWindowActive(d2));

    // An explicit change lasts until the next show, hide, select or dispose.
    ActivateWindow(d2, false);
    HiliteWindow(d1, true);
    EXPECT_FALSE(IsWindowActive(d2));
    EXPECT_TRUE(IsWindowHilited(d1));
    // Disposing of an unrelated window is enough to have the active state worked out afresh from
    // the order, which undoes both explicit changes.
    DisposeWindow(floating);
    made_.erase(std::find(made_.begin(), made_.end(), floating));
    EXPECT_TRUE(IsWindowActive(d2));
    EXPECT_FALSE(IsWindowHilited(d1));
}

TEST_F(WindowTest, FindWindowPartCodes) {
    // Content 100..400 down, 200..600 across; title bar 78..100.
    WindowRef doc =
        Make(kDocumentWindowClass, kWindowStandardDocumentAttributes, Rect{100, 200, 400, 600});
    WindowRef plain = Make(kPlainWindowClass, 0, Rect{500, 700, 600, 800});
    Rect close;
    GetWindowBounds(doc, kWindowCloseBoxRgn, &close);
    Rect collapse;
    GetWindowBounds(doc, kWindowCollapseBoxRgn, &collapse);
    Rect zoom;
    GetWindowBounds(doc, kWindowZoomBoxRgn, &zoom);
    auto centre = [](const Rect& r) {
        return Point{short((r.top + r.bottom) / 2), short((r.left + r.right) / 2)};
    };
    struct Case {
        Point pt;
        WindowPartCode part;
        WindowRef window;
    };
    // The edges are tested on either side. Row 78 is the first of the title bar and 77 is already
    // desk. Bottom and right are exclusive, so 399, 599 is the last content pixel. The grow box is
    // the last 15 pixels each way, from 385, 585, so row 384 is plain content.
    const Case cases[] = {
        {{5, 500}, inMenuBar, nullptr},
        {centre(close), inGoAway, doc},
        {centre(collapse), inCollapseBox, doc},
        {centre(zoom), inZoomOut, doc},
        {{90, 400}, inDrag, doc},
        {{78, 590}, inDrag, doc},
        {{77, 590}, inDesk, nullptr},
        {{250, 400}, inContent, doc},
        {{399, 599}, inGrow, doc},
        {{385, 585}, inGrow, doc},
        {{384, 585}, inContent, doc},
        {{550, 750}, inContent, plain},
        {{450, 650}, inDesk, nullptr},
    };
    for (const Case& c : cases) {
        // Starts as a value that is neither null nor a window, so the cases expecting null prove
        // that FindWindow writes its result even when it finds no window.
        WindowRef found = reinterpret_cast<WindowRef>(1);
        EXPECT_EQ(FindWindow(c.pt, &found), c.part) << c.pt.v << "," << c.pt.h;
        EXPECT_EQ(found, c.window) << c.pt.v << "," << c.pt.h;
    }
    EXPECT_LT(close.right, collapse.left);
    EXPECT_LT(collapse.right, zoom.left);

    // The front window wins where windows overlap; hidden windows are not found.
    WindowRef over = Make(kDocumentWindowClass, 0, Rect{200, 300, 300, 500});
    WindowRef found = nullptr;
    EXPECT_EQ(FindWindow(Point{250, 400}, &found), inContent);
    EXPECT_EQ(found, over);
    HideWindow(over);
    FindWindow(Point{250, 400}, &found);
    EXPECT_EQ(found, doc);

    // Zoomed to its standard state, the zoom box zooms back in; without the collapse
    // attribute, its place is part of the drag region.
    Rect standard{40, 0, 800, 1000};
    SetWindowStandardState(doc, &standard);
    ZoomWindow(doc, inZoomOut, false);
    // The zoom box has moved with the window's edges, so it must be read again before it is hit.
    GetWindowBounds(doc, kWindowZoomBoxRgn, &zoom);
    EXPECT_EQ(FindWindow(centre(zoom), &found), inZoomIn);
    ZoomWindow(doc, inZoomIn, false);
    Rect content;
    GetWindowBounds(doc, kWindowContentRgn, &content);
    EXPECT_EQ(content.left, 200);
    EXPECT_EQ(content.bottom, 400);
    ChangeWindowAttributes(doc, 0, kWindowCollapseBoxAttribute);
    // The collapse box was measured at the start; its centre still applies because zooming in put
    // the window back where it was.
    EXPECT_EQ(FindWindow(centre(collapse), &found), inDrag);
}

TEST_F(WindowTest, GeometryPortsAndScreens) {
    WindowRef w = Make(kDocumentWindowClass, kWindowResizableAttribute, Rect{100, 200, 300, 500});
    Rect r;
    GetWindowBounds(w, kWindowStructureRgn, &r);
    // The title bar takes 22 rows above the content: 100 - 22 = 78.
    EXPECT_EQ(r.top, 78);
    GetWindowBounds(w, kWindowTitleBarRgn, &r);
    EXPECT_EQ(r.bottom, 100);
    EXPECT_EQ(GetWindowBounds(w, 99, &r), errWindowRegionCodeInvalid);
    // Port bounds are local and start at 0, 0, so right and bottom are the content's width and
    // height: 500 - 200 = 300 and 300 - 100 = 200.
    GetWindowPortBounds(w, &r);
    EXPECT_EQ(r.right, 300);
    EXPECT_EQ(r.bottom, 200);

    CGrafPtr port = GetWindowPort(w);
    EXPECT_EQ(GetWindowFromPort(port), w);
    EXPECT_TRUE(QDIsPortBuffered(port));
    CGrafPtr saved;
    GDHandle savedDevice;
    GetGWorld(&saved, &savedDevice);
    SetPortWindowPort(w);
    RGBColor red = Color(0xFF0000);
    RGBForeColor(&red);
    Rect spot{0, 0, 10, 10};
    PaintRect(&spot);
    Point pt{5, 5};
    LocalToGlobal(&pt);
    EXPECT_EQ(pt.h, 205);
    EXPECT_EQ(pt.v, 105);

    MoveWindow(w, 400, 150, false);
    // The port is still current from before the move and is not set again: the conversion has to
    // follow the window, so h becomes 400 + 5 and v 150 + 5.
    pt = Point{5, 5};
    LocalToGlobal(&pt);
    EXPECT_EQ(pt.h, 405);
    EXPECT_EQ(pt.v, 155);
    SetGWorld(saved, savedDevice);

    // Growing keeps the pixels, erases the new part in the content colour and invalidates it.
    RGBColor grey = Color(0xEEEEEE);
    SetWindowContentColor(w, &grey);
    // Empties the update region, so that what is found in it later comes from the growing alone.
    BeginUpdate(w);
    EndUpdate(w);
    // The content goes from 300 by 200 to 400 by 250. Local 350, 240 lies in the new part, while
    // 5, 5 keeps the red painted earlier.
    SizeWindow(w, 400, 250, true);
    EXPECT_EQ(fv::test::PixelOf(port, 5, 5), 0xFF0000u);
    EXPECT_EQ(fv::test::PixelOf(port, 350, 240), 0xEEEEEEu);
    RgnHandle update = NewRgn();
    GetWindowRegion(w, kWindowUpdateRgn, update);
    // The update region is global, so the local point is offset by the content's corner, now at v
    // 150 and h 400.
    EXPECT_TRUE(PtInRgn(Point{short(150 + 240), short(400 + 350)}, update));
    EXPECT_FALSE(PtInRgn(Point{155, 405}, update));
    DisposeRgn(update);

    Rect structure{50, 60, 372, 460};
    EXPECT_EQ(SetWindowBounds(w, kWindowStructureRgn, &structure), noErr);
    GetWindowBounds(w, kWindowContentRgn, &r);
    // Setting the structure places the content below the 22-row title bar, 50 + 22 = 72, with the
    // left and bottom edges shared.
    EXPECT_EQ(r.top, 72);
    EXPECT_EQ(r.left, 60);
    EXPECT_EQ(r.bottom, 372);

    ASSERT_EQ(fv::qd::SetScreens({{{0, 0, 900, 1440}, 32}, {{0, 1440, 1200, 3360}, 32}}), noErr);
    Rect available;
    GetAvailableWindowPositioningBounds(GetMainDevice(), &available);
    // The menu bar takes 22 rows from the main screen only; the second screen, to its right, is
    // available from its top.
    EXPECT_EQ(available.top, 22);
    EXPECT_EQ(available.right, 1440);
    GetAvailableWindowPositioningBounds(GetNextDevice(GetMainDevice()), &available);
    EXPECT_EQ(available.top, 0);
    EXPECT_EQ(available.bottom, 1200);
    // The screens are shared by the whole test program and not restored by the fixture, so they
    // must be put back here.
    fv::qd::ResetScreens();
}

TEST_F(WindowTest, UpdateRegionsLimitDrawingBetweenBeginAndEnd) {
    WindowRef w = Make(kDocumentWindowClass, 0, Rect{100, 100, 200, 200});
    RgnHandle update = NewRgn();
    GetWindowRegion(w, kWindowUpdateRgn, update);
    Rect b;
    GetRegionBounds(update, &b);
    EXPECT_EQ(b.left, 100); // showing invalidated the whole content, global
    EXPECT_EQ(b.bottom, 200);

    BeginUpdate(w);
    EndUpdate(w);
    GetWindowRegion(w, kWindowUpdateRgn, update);
    EXPECT_TRUE(EmptyRgn(update));

    Rect dirty{10, 10, 20, 20};
    InvalWindowRect(w, &dirty);
    Rect clean{15, 15, 20, 20};
    // Of the square from 10 to 20 this removes the quarter from 15 to 20, leaving an L shape: 12,
    // 12 gets painted and 17, 17 stays white.
    ValidWindowRect(w, &clean);
    CGrafPtr saved;
    GDHandle savedDevice;
    GetGWorld(&saved, &savedDevice);
    SetPortWindowPort(w);
    BeginUpdate(w);
    Rect all{0, 0, 100, 100};
    PaintRect(&all);
    EndUpdate(w);
    // Lies outside the invalid area, so it can only show up if EndUpdate has lifted the limit on
    // drawing.
    Rect corner{85, 85, 95, 95};
    PaintRect(&corner);
    SetGWorld(saved, savedDevice);
    CGrafPtr port = GetWindowPort(w);
    EXPECT_EQ(fv::test::PixelOf(port, 12, 12), 0u);
    EXPECT_EQ(fv::test::PixelOf(port, 17, 17), 0xFFFFFFu);
    EXPECT_EQ(fv::test::PixelOf(port, 50, 50), 0xFFFFFFu);
    EXPECT_EQ(fv::test::PixelOf(port, 90, 90), 0u); // drawn after EndUpdate
    GetWindowRegion(w, kWindowUpdateRgn, update);
    EXPECT_TRUE(EmptyRgn(update));

    // Update rectangles follow the port's origin.
    SetPortWindowPort(w);
    // Local 100, 100 is now the content's top left corner, so the rectangle below covers its first
    // 5 pixels, global 100 to 105. Without the origin it would land at 200, outside the window.
    // The area is fixed when it is invalidated; resetting the origin afterwards does not move it.
    SetOrigin(100, 100);
    Rect shifted{100, 100, 105, 105};
    InvalWindowRect(w, &shifted);
    SetOrigin(0, 0);
    SetGWorld(saved, savedDevice);
    GetWindowRegion(w, kWindowUpdateRgn, update);
    GetRegionBounds(update, &b);
    EXPECT_EQ(b.left, 100);
    EXPECT_EQ(b.top, 100);
    EXPECT_EQ(b.right, 105);
    DisposeRgn(update);
}

TEST_F(WindowTest, TitlesKindsPropertiesAndThemeBackground) {
    WindowRef w = Make(kMovableModalWindowClass, 0, Rect{100, 100, 200, 300});
    EXPECT_EQ(GetWindowKind(w), kApplicationWindowKind);
    SetWindowKind(w, 19999);
    EXPECT_EQ(GetWindowKind(w), 19999);
    fv::test::PStr title("Scanning");
    SetWTitle(w, title);
    Str255 back;
    GetWTitle(w, back);
    EXPECT_TRUE(fv::pstr::Equal(back, title));
    // The value needs more than 32 bits, so a reference constant cut to that width would fail.
    SetWRefCon(w, 0x1234567890L);
    EXPECT_EQ(GetWRefCon(w), 0x1234567890L);

    uint32_t ns = 0xCAFEF00D;
    EXPECT_EQ(SetWindowProperty(w, 'OrFV', 'NSWd', sizeof ns, &ns), noErr);
    uint32_t read = 0;
    UInt32 size = 0;
    EXPECT_EQ(GetWindowProperty(w, 'OrFV', 'NSWd', sizeof read, &size, &read), noErr);
    EXPECT_EQ(read, ns);
    EXPECT_EQ(size, 4u);
    uint16_t half = 0;
    // A buffer smaller than the property is no error: 2 bytes are copied and reported, while
    // GetWindowPropertySize still gives the full 4.
    EXPECT_EQ(GetWindowProperty(w, 'OrFV', 'NSWd', sizeof half, &size, &half), noErr);
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(GetWindowPropertySize(w, 'OrFV', 'NSWd', &size), noErr);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(RemoveWindowProperty(w, 'OrFV', 'NSWd'), noErr);
    EXPECT_EQ(GetWindowProperty(w, 'OrFV', 'NSWd', 4, &size, &read), errWindowPropertyNotFound);

    EXPECT_EQ(SetThemeWindowBackground(w, kThemeBrushDialogBackgroundActive, true), noErr);
    // The new background is already in the window's pixels, with no update in between, and becomes
    // both the content colour and the port's back colour.
    EXPECT_EQ(fv::test::PixelOf(GetWindowPort(w), 150, 50), 0xEEEEEEu);
    RGBColor c;
    GetWindowContentColor(w, &c);
    EXPECT_EQ(fv::test::Rgb(c), 0xEEEEEEu);
    GetPortBackColor(GetWindowPort(w), &c);
    EXPECT_EQ(fv::test::Rgb(c), 0xEEEEEEu);

    WindowAttributes attrs = 0;
    ChangeWindowAttributes(w, kWindowCollapseBoxAttribute | kWindowCloseBoxAttribute, 0);
    ChangeWindowAttributes(w, 0, kWindowCollapseBoxAttribute);
    GetWindowAttributes(w, &attrs);
    EXPECT_EQ(attrs, kWindowCloseBoxAttribute);
}

TEST_F(WindowTest, ClassChangesAndBadRequests) {
    WindowRef doc = Make(kDocumentWindowClass, 0, Rect{100, 100, 200, 200});
    WindowRef info = Make(kDocumentWindowClass, 0, Rect{100, 300, 200, 400});
    // Puts doc in front first, so that info can only reach the front through its change of class.
    SelectWindow(doc);
    EXPECT_EQ(List().front(), doc);
    EXPECT_EQ(HIWindowChangeClass(info, kFloatingWindowClass), noErr);
    WindowClass c = 0;
    GetWindowClass(info, &c);
    EXPECT_EQ(c, kFloatingWindowClass);
    EXPECT_EQ(List().front(), info);
    EXPECT_EQ(GetWindowGroup(info), GetWindowGroupOfClass(kFloatingWindowClass));
    Rect structure;
    GetWindowBounds(info, kWindowStructureRgn, &structure);
    // The content stays where it is and the frame changes: a floating window's title bar is 16
    // rows high, not 22.
    EXPECT_EQ(structure.top, 100 - 16);

    WindowRef none = nullptr;
    Rect bounds{0, 0, 10, 10};
    EXPECT_EQ(CreateNewWindow(99, 0, &bounds, &none), errUnrecognizedWindowClass);
    // Top and bottom are both 10, so the rectangle has no height. Neither failed call may write to
    // the window variable, which is checked once after both.
    Rect empty{10, 10, 10, 20};
    EXPECT_EQ(CreateNewWindow(kDocumentWindowClass, 0, &empty, &none), paramErr);
    EXPECT_EQ(none, nullptr);

    WindowRef gone = Make(kDocumentWindowClass, 0, Rect{0, 0, 10, 10});
    // The port has to be fetched while the window still exists. The calls below then pass the
    // stale window and port on purpose, and must report them as unknown.
    CGrafPtr port = GetWindowPort(gone);
    DisposeWindow(gone);
    made_.pop_back();
    EXPECT_FALSE(IsValidWindowPtr(gone));
    EXPECT_FALSE(IsValidPort(port));
    EXPECT_EQ(GetWindowFromPort(port), nullptr);
    ShowWindow(gone); // harmless
    EXPECT_EQ(GetWindowClass(gone, &c), errInvalidWindowPtr);
}

// Keeps a copy of each change in order of arrival, so that a test can look back at the first, the
// last or one of a given kind. It is registered by its address, so it must be removed before it
// goes out of scope.
class WindowRecorder : public fv::windows::WindowObserver {
public:
    void WindowChanged(const fv::windows::WindowChange& change) override {
        changes.push_back(change);
    }
    // Tells only whether a change of this kind came at least once, not when or how often.
    bool Saw(fv::windows::WindowEvent what) const {
        return std::any_of(changes.begin(), changes.end(),
                           [&](const auto& c) { return c.what == what; });
    }
    std::vector<fv::windows::WindowChange> changes;
};

TEST_F(WindowTest, ObserversFollowEveryChange) {
    using fv::windows::WindowEvent;
    WindowRecorder recorder;
    // Registered before the window is made, so that Created is the first change recorded.
    fv::windows::AddObserver(&recorder);
    WindowRef w = Make(kDocumentWindowClass, 0, Rect{100, 100, 200, 200}, false);
    ASSERT_FALSE(recorder.changes.empty());
    EXPECT_EQ(recorder.changes.front().what, WindowEvent::Created);
    ShowWindow(w);
    MoveWindow(w, 10, 40, false);
    SetWTitle(w, fv::test::PStr("Title"));
    CGrafPtr saved;
    GDHandle savedDevice;
    GetGWorld(&saved, &savedDevice);
    SetPortWindowPort(w);
    Rect r{0, 0, 5, 5};
    PaintRect(&r);
    // Painting marks the port's buffer as dirty; flushing the painted region reports it to the
    // observers and leaves the buffer clean again.
    EXPECT_TRUE(QDIsPortBufferDirty(GetWindowPort(w)));
    RgnHandle area = NewRgn();
    RectRgn(area, &r);
    QDFlushPortBuffer(GetWindowPort(w), area);
    DisposeRgn(area);
    SetGWorld(saved, savedDevice);
    for (WindowEvent e : {WindowEvent::Shown, WindowEvent::Invalidated, WindowEvent::Hilited,
                          WindowEvent::Activated, WindowEvent::TitleChanged, WindowEvent::Flushed})
        EXPECT_TRUE(recorder.Saw(e));
    auto moved = std::find_if(recorder.changes.begin(), recorder.changes.end(),
                              [](const auto& c) { return c.what == WindowEvent::Moved; });
    ASSERT_NE(moved, recorder.changes.end());
    // The reported area starts at the 10, 40 given to MoveWindow, so it describes the content and
    // not the frame with its title bar.
    EXPECT_EQ(moved->area.left, 10);
    EXPECT_EQ(moved->area.top, 40);
    auto flushed = std::find_if(recorder.changes.begin(), recorder.changes.end(),
                                [](const auto& c) { return c.what == WindowEvent::Flushed; });
    // The flushed area is local to the window: its right edge is 5, where a global one would be 15
    // after the move.
    EXPECT_EQ(flushed->area.right, 5);
    EXPECT_FALSE(QDIsPortBufferDirty(GetWindowPort(w)));

    DisposeWindow(w);
    made_.clear();
    EXPECT_EQ(recorder.changes.back().what, WindowEvent::Disposed);
    // Removed only after the disposal, so that Disposed is still recorded, as the last change. The
    // window made next must then add nothing to the count.
    fv::windows::RemoveObserver(&recorder);
    size_t count = recorder.changes.size();
    Make(kDocumentWindowClass, 0, Rect{0, 0, 10, 10});
    EXPECT_EQ(recorder.changes.size(), count);
}

} // namespace
