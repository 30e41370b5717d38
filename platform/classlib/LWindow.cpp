/*
 * Joins a Window Manager window to a tree of panes and a commander. Both constructors end in
 * MakeMacWindow, which creates the toolbox window and stores this object's address in a window
 * property; FetchWindowObject reads it back, so an event that arrives with a WindowRef finds its
 * object. Panes work in window-local coordinates, so global points have the content's corner
 * subtracted first. Closing runs from AttemptClose through the attachments to DoClose, which
 * deletes the object, and the destructor then disposes of the toolbox window.
 */
#include "classlib/LWindow.h"

#include "classlib/LStream.h"
#include "classlib/UCursor.h"
#include "classlib/UReanimator.h"
#include "toolbox/Appearance.h"
#include "toolbox/CarbonEvents.h"
#include "toolbox/QuickDrawDevices.h"
#include "toolbox/QuickDrawDrawing.h"
#include "toolbox/QuickDrawGeometry.h"
#include "toolbox/QuickDrawPorts.h"
#include "toolbox/WindowServer.h"

#include <memory>

namespace {

// The window property that leads from a Window Manager window to its class library window;
// the reference constant stays free for the application.
constexpr PropertyCreator kPropertyCreator = 'PPob';
constexpr PropertyTag kPropertyTag = 'LWin';

bool IsModalClass(WindowClass windowClass) {
    return windowClass == kAlertWindowClass || windowClass == kMovableAlertWindowClass ||
           windowClass == kModalWindowClass || windowClass == kMovableModalWindowClass;
}

bool IsFloatingClass(WindowClass windowClass) {
    return windowClass == kFloatingWindowClass || windowClass == kUtilityWindowClass;
}

// Collapse and zoom boxes are passed on only for document, floating and utility windows. A movable
// modal window with windAttr_Zoomable keeps the bit in mAttributes but gets no zoom box.
WindowAttributes MacAttributes(WindowClass windowClass, UInt32 attributes) {
    WindowAttributes mac = kWindowNoAttributes;
    if (attributes & windAttr_CloseBox)
        mac |= kWindowCloseBoxAttribute;
    if (windowClass == kDocumentWindowClass || IsFloatingClass(windowClass)) {
        if (attributes & windAttr_Collapse)
            mac |= kWindowCollapseBoxAttribute;
        if (attributes & windAttr_Zoomable)
            mac |= kWindowFullZoomAttribute;
    }
    if (attributes & windAttr_Resizable)
        mac |= kWindowResizableAttribute;
    return mac;
}

// A close asked of a window from outside the application (a display's window manager) is
// answered as a click in its close box would be.
OSStatus HandleWindowClose(EventHandlerCallRef, EventRef inEvent, void*) {
    // Stays null if the event carries no window; FetchWindowObject then answers null and the event
    // is left unhandled.
    WindowRef macWindow = nullptr;
    GetEventParameter(inEvent, kEventParamDirectObject, typeWindowRef, nullptr, sizeof(macWindow),
                      nullptr, &macWindow);
    LWindow* window = LWindow::FetchWindowObject(macWindow);
    if (!window || !window->HasAttribute(windAttr_CloseBox))
        return eventNotHandledErr;
    window->AttemptClose();
    // The event counts as handled even when the attachments refuse the close. The window may
    // already be deleted here, so it must not be touched again.
    return noErr;
}

void InstallCloseHandler() {
    // The static's initialiser runs on the first call only, so one handler serves the application
    // however many windows are made.
    static const bool installed = [] {
        const EventTypeSpec close{kEventClassWindow, kEventWindowClose};
        return InstallApplicationEventHandler(&HandleWindowClose, 1, &close, nullptr, nullptr) ==
               noErr;
    }();
    (void)installed;
}

} // namespace

LWindow::LWindow(const SPaneInfo& inPaneInfo, const SWindowInfo& inWindowInfo, LCommander* inSuper)
    : LView([&] {
          // The location in the pane info is the window's place on the screen, so the view gets a
          // copy at (0, 0) and the original location goes to MakeMacWindow.
          SPaneInfo info = inPaneInfo;
          info.left = 0;
          info.top = 0;
          info.superView = nullptr;
          return info;
      }()),
      LCommander(inSuper) {
    MakeMacWindow(inWindowInfo, inPaneInfo.left, inPaneInfo.top);
}

LWindow::LWindow(LStream* inStream)
    : LView(inStream), LCommander(UReanimator::GetDefaultCommander()) {
    // The pane description's location is the window's place on the screen.
    const SInt32 left = mFrame.left;
    const SInt32 top = mFrame.top;
    // A frame of left 100, top 50, right 500, bottom 350 becomes 0, 0, 400, 300, while 100 and 50
    // go on to MakeMacWindow.
    OffsetRect(&mFrame, static_cast<short>(-mFrame.left), static_cast<short>(-mFrame.top));
    SWindowInfo info;
    SInt16 windowClass = 0;
    *inStream >> windowClass >> info.attributes >> info.windowKind;
    inStream->ReadPString(info.title);
    info.windowClass = static_cast<WindowClass>(windowClass);
    MakeMacWindow(info, left, top);
}

void LWindow::MakeMacWindow(const SWindowInfo& inWindowInfo, SInt32 inLeft, SInt32 inTop) {
    // A window is the top of its pane tree, so it leaves any super view the base constructor gave
    // it.
    if (mSuperView)
        PutInside(nullptr);
    // The three kind bits come from the window class, not from the caller, so exactly one is set.
    // A movable modal window described as windAttr_Regular ends up with windAttr_Modal alone.
    mAttributes =
        inWindowInfo.attributes & ~(windAttr_Modal | windAttr_Floating | windAttr_Regular);
    if (IsModalClass(inWindowInfo.windowClass))
        mAttributes |= windAttr_Modal;
    else if (IsFloatingClass(inWindowInfo.windowClass))
        mAttributes |= windAttr_Floating;
    else
        mAttributes |= windAttr_Regular;
    Rect bounds = mFrame;
    // The throws here and at creation come before there is a toolbox window to dispose of, which
    // matters because ~LWindow does not run when a constructor throws.
    if (EmptyRect(&bounds))
        Throw_(paramErr);
    InstallCloseHandler();
    ThrowIfOSStatus_(CreateNewWindow(inWindowInfo.windowClass,
                                     MacAttributes(inWindowInfo.windowClass, mAttributes), &bounds,
                                     &mMacWindowP));
    // The property holds the bytes of an LWindow pointer, and FetchWindowObject must read back
    // that same type: with two base classes, a base pointer can differ from the object's address.
    LWindow* self = this;
    SetWindowProperty(mMacWindowP, kPropertyCreator, kPropertyTag, sizeof(self), &self);
    SetWindowKind(mMacWindowP, inWindowInfo.windowKind ? inWindowInfo.windowKind
                                                       : SInt16(kApplicationWindowKind));
    SetWTitle(mMacWindowP, inWindowInfo.title);
    SetThemeWindowBackground(mMacWindowP, kThemeBrushDialogBackgroundActive, false);
    // Only (0, 0) falls through to centring; a location such as (0, 40) is used as given.
    if (inLeft != 0 || inTop != 0) {
        MoveWindow(mMacWindowP, fv::qd::ClampCoord(inLeft), fv::qd::ClampCoord(inTop), false);
        return;
    }
    Rect screen{};
    GetAvailableWindowPositioningBounds(GetMainDevice(), &screen);
    const long width = mFrame.right - mFrame.left;
    const long height = mFrame.bottom - mFrame.top;
    const long left = screen.left + (long(fv::qd::RectWidth(screen)) - width) / 2;
    // A window taller than the screen area gets no free height, so its top stays at the area's top
    // and its title bar is not pushed higher. With an area from 40 to 768 and a height of 328, 400
    // is free: a modal window goes to 40 + 133 = 173, others to 40 + 200 = 240.
    const long freeHeight = std::max(0L, long(fv::qd::RectHeight(screen)) - height);
    const long top = screen.top + (HasAttribute(windAttr_Modal) ? freeHeight / 3 : freeHeight / 2);
    MoveWindow(mMacWindowP, fv::qd::ClampCoord(left), fv::qd::ClampCoord(top), false);
}

LWindow::~LWindow() {
    // Panes that wrap toolbox controls go while the toolbox window still exists.
    DeleteAllSubPanes();
    if (mMacWindowP)
        DisposeWindow(mMacWindowP);
}

LWindow* LWindow::CreateWindow(ResIDT inWindowID, LCommander* inSuperCommander) {
    // Owns the pane until the cast has succeeded, so a layout whose top pane is not a window is
    // deleted when Throw_ leaves. A null result also fails the cast.
    std::unique_ptr<LPane> pane(UReanimator::ReadObjects('PPob', inWindowID, inSuperCommander));
    auto* window = dynamic_cast<LWindow*>(pane.get());
    if (!window)
        Throw_(err_AssertFailed);
    pane.release();
    window->SetPaneID(inWindowID);
    return window;
}

LWindow* LWindow::FetchWindowObject(WindowRef inWindow) {
    if (!inWindow || !IsValidWindowPtr(inWindow))
        return nullptr;
    LWindow* window = nullptr;
    if (GetWindowProperty(inWindow, kPropertyCreator, kPropertyTag, sizeof(window), nullptr,
                          &window) != noErr)
        return nullptr;
    // The object must point back at the same toolbox window, or the answer is null.
    return window && window->mMacWindowP == inWindow ? window : nullptr;
}

LWindow* LWindow::FindWindowByID(PaneIDT inWindowID) {
    for (WindowRef w = GetWindowList(); w; w = GetNextWindow(w)) {
        LWindow* window = FetchWindowObject(w);
        if (window && window->GetPaneID() == inWindowID)
            return window;
    }
    return nullptr;
}

// Only the close box is carried over to the toolbox window; other bits change just what
// HasAttribute answers.
void LWindow::SetAttribute(UInt32 inAttribute) {
    mAttributes |= inAttribute;
    if (inAttribute & windAttr_CloseBox)
        ChangeWindowAttributes(mMacWindowP, kWindowCloseBoxAttribute, 0);
}

void LWindow::ClearAttribute(UInt32 inAttribute) {
    mAttributes &= ~inAttribute;
    if (inAttribute & windAttr_CloseBox)
        ChangeWindowAttributes(mMacWindowP, 0, kWindowCloseBoxAttribute);
}

void LWindow::Show() {
    if (IsWindowVisible(mMacWindowP))
        return;
    // Set before StateChanged, so a subpane that asks about its view during the notice sees the
    // new state.
    mVisible = true;
    ShowWindow(mMacWindowP);
    StateChanged();
    Refresh();
    // A window that comes up in front takes the keys.
    if (IsWindowActive(mMacWindowP))
        Activate();
}

void LWindow::Hide() {
    if (!IsWindowVisible(mMacWindowP))
        return;
    mVisible = false;
    HideWindow(mMacWindowP);
    StateChanged();
    // A hidden window must not keep the keys, so the target passes up the chain of command.
    if (IsOnDuty())
        SwitchTarget(GetSuperCommander());
    // The window the system now puts in front is the user's again: one an alert over this
    // window had deactivated comes back to life (its controls, its keys) when this one goes.
    WindowRef front = FrontNonFloatingWindow();
    LWindow* next = front && front != mMacWindowP ? FetchWindowObject(front) : nullptr;
    if (next && next->IsVisible() && IsWindowActive(front) && !next->mActive)
        next->Activate();
}

void LWindow::Select() {
    SelectWindow(mMacWindowP);
    Activate();
}

// The target is restored before the mActive test, so activating an already active window can still
// take the keys back. The notice and the redraw happen only on a real change.
void LWindow::Activate() {
    ActivateWindow(mMacWindowP, true);
    if (HasAttribute(windAttr_Targetable) && IsVisible() && !IsOnDuty())
        RestoreTarget();
    if (mActive)
        return;
    mActive = true;
    StateChanged();
    Refresh();
}

void LWindow::Deactivate() {
    ActivateWindow(mMacWindowP, false);
    if (!mActive)
        return;
    mActive = false;
    StateChanged();
    Refresh();
}

// The window may be gone when this returns, so callers must not use it afterwards.
void LWindow::AttemptClose() {
    if (ExecuteAttachments(cmd_Close, this))
        DoClose();
}

void LWindow::ClickInGoAway(const EventRecord&) {
    AttemptClose();
}

void LWindow::ClickInZoom(const EventRecord&, WindowPartCode) {
    Rect standard{};
    // CalcStandardBounds answers true when the window already fills the standard bounds, so the
    // negation picks the direction: out to them if not there yet, otherwise back to the user's
    // bounds.
    DoSetZoom(!CalcStandardBounds(standard));
}

void LWindow::DoSetZoom(Boolean inZoomToStdState) {
    if (inZoomToStdState) {
        Rect standard{};
        CalcStandardBounds(standard);
        // Must come before ZoomWindow, which takes the size for inZoomOut from this stored state.
        SetWindowStandardState(mMacWindowP, &standard);
        ZoomWindow(mMacWindowP, inZoomOut, false);
    } else {
        ZoomWindow(mMacWindowP, inZoomIn, false);
    }
    // The panes follow the content's new size.
    Rect content{};
    GetWindowBounds(mMacWindowP, kWindowContentRgn, &content);
    ResizeFrameTo(SInt16(content.right - content.left), SInt16(content.bottom - content.top),
                  true);
    Refresh();
}

Boolean LWindow::CalcStandardBounds(Rect& outStdBounds) const {
    constexpr short kMargin = 4;
    Rect room{};
    GetAvailableWindowPositioningBounds(GetMainDevice(), &room);
    WindowClass windowClass = kDocumentWindowClass;
    GetWindowClass(mMacWindowP, &windowClass);
    // These are content bounds, so the title bar's height is added at the top to keep the bar on
    // the screen. With room from (0, 20) to (1024, 768) and a title bar of 22, the content gets
    // top 46, left 4, bottom 764, right 1020.
    outStdBounds = Rect{short(room.top + fv::windows::TitleBarHeight(windowClass) + kMargin),
                        short(room.left + kMargin), short(room.bottom - kMargin),
                        short(room.right - kMargin)};
    Rect content{};
    GetWindowBounds(mMacWindowP, kWindowContentRgn, &content);
    return EqualRect(&content, &outStdBounds);
}

void LWindow::DoClose() {
    // Requires a window made with new, and nothing may use the object after this.
    delete this;
}

void LWindow::SetDescriptor(ConstStringPtr inDescriptor) {
    SetWTitle(mMacWindowP, inDescriptor);
}

StringPtr LWindow::GetDescriptor(Str255 outDescriptor) const {
    GetWTitle(mMacWindowP, outDescriptor);
    return outDescriptor;
}

void LWindow::UpdatePort() {
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(GetWindowPort(mMacWindowP));
    Draw(nullptr);
    // Everything has just been drawn, so the frame leaves the update region; otherwise the next
    // update event would draw it again.
    ValidWindowRect(mMacWindowP, &mFrame);
    QDFlushPortBuffer(GetWindowPort(mMacWindowP), nullptr);
    SetPort(saved);
}

void LWindow::HandleUpdate() {
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(GetWindowPort(mMacWindowP));
    // BeginUpdate limits drawing to the update region and empties that region; without it the
    // system would keep sending update events for the same area.
    BeginUpdate(mMacWindowP);
    Draw(nullptr);
    EndUpdate(mMacWindowP);
    QDFlushPortBuffer(GetWindowPort(mMacWindowP), nullptr);
    SetPort(saved);
}

void LWindow::Refresh() {
    InvalWindowRect(mMacWindowP, &mFrame);
}

void LWindow::ClickInContent(const EventRecord& inMacEvent) {
    SMouseDownEvent mouseDown{inMacEvent.where, inMacEvent};
    Rect content{};
    GetWindowBounds(mMacWindowP, kWindowContentRgn, &content);
    // With the content's corner at (100, 60), a click at global (250, 180) becomes (150, 120) in
    // the window. The event's own point stays global.
    mouseDown.wherePort.h = static_cast<short>(mouseDown.wherePort.h - content.left);
    mouseDown.wherePort.v = static_cast<short>(mouseDown.wherePort.v - content.top);
    LPane* hit = FindSubPaneHitBy(mouseDown.wherePort.h, mouseDown.wherePort.v);
    if (hit)
        hit->Click(mouseDown);
}

void LWindow::AdjustCursor(Point inGlobalPt, const EventRecord& inMacEvent) {
    Rect content{};
    GetWindowBounds(mMacWindowP, kWindowContentRgn, &content);
    if (!PtInRect(inGlobalPt, &content)) {
        UCursor::SetArrow();
        return;
    }
    // Point stores v before h, so the vertical value comes first in the braces.
    const Point port{static_cast<short>(inGlobalPt.v - content.top),
                     static_cast<short>(inGlobalPt.h - content.left)};
    AdjustContentMouse(port, inMacEvent, nullptr);
}

// AdjustCursor passes a null outMouseRgn, so an override of this or of a pane's AdjustMouse must
// accept null.
void LWindow::AdjustContentMouse(Point inPortPt, const EventRecord& inMacEvent,
                                 RgnHandle outMouseRgn) {
    if (LPane* hit = FindSubPaneHitBy(inPortPt.h, inPortPt.v))
        hit->AdjustMouse(inPortPt, inMacEvent, outMouseRgn);
    else
        UCursor::SetArrow();
}

Boolean LWindow::ObeyCommand(CommandT inCommand, void* ioParam) {
    if (inCommand == cmd_Close) {
        // The command counts as obeyed even if the attachments refuse the close, so it does not
        // travel further up. No member may be used after this call.
        AttemptClose();
        return true;
    }
    return LCommander::ObeyCommand(inCommand, ioParam);
}

void LWindow::DrawSelf() {
    Rect content = mFrame;
    // EraseRect fills with the port's background, so the theme background has to be set first.
    SetThemeBackground(kThemeBrushDialogBackgroundActive, 32, true);
    EraseRect(&content);
}

void LWindow::FinishCreateSelf() {}

Boolean LWindow::AllowBeTarget(LCommander*) {
    return HasAttribute(windAttr_Targetable);
}
