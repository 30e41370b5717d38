/*
 * Fits class-library windows into a process whose event loop belongs to the host. Each window
 * joins one of two shared window groups while it is constructed, so Initialize has to run before
 * the first window is made. FinishCreateSelf then installs the system event handlers; these answer
 * noErr to end an event and eventNotHandledErr to let the next handler have it. Both groups and
 * the click flag are static and so common to all windows, while the control handlers belong to the
 * window that made them.
 */
#include "ui/framework/CFVWindow.h"

#include "classlib/LEventDispatcher.h"
#include "classlib/LPopupButton.h"
#include "classlib/StClipRgnState.h"
#include "classlib/UDesktop.h"
#include "core/messages/WindowPlacement.h"
#include "core/support/StBundleRes.h"
#include "core/twain/tpm.h"
#include "toolbox/CarbonEvents.h"
#include "toolbox/EventQueue.h"
#include "toolbox/QuickDrawPorts.h"
#include "toolbox/QuickDrawRegions.h"
#include "ui/framework/FVCocoaBridge.h"

// Both groups are null before Initialize and again after Terminate; InitFVWindow tests for that.
WindowGroupRef CFVWindow::sMainWindowGroup = nullptr;
WindowGroupRef CFVWindow::sFloatingWindowGroup = nullptr;
bool CFVWindow::sClickInContent = false;

namespace {

// The system's tab control, which the system draws itself while it tracks it.
constexpr OSType kTabControlKind = 'tabs';

// Relies on the numeric order of the system's window classes: alert (1), movable alert (2), modal
// (3) and movable modal (4) pass, while floating (5) and document (6) do not.
bool IsModalClass(WindowClass windowClass) {
    return windowClass >= kAlertWindowClass && windowClass < kFloatingWindowClass;
}

// Keeps a flag set for a scope, also when the scope is left by an exception.
class StFlag {
public:
    explicit StFlag(bool& flag) : flag_(flag) { flag_ = true; }
    // Writes false and not the earlier value, so an inner scope on the same flag ends it for the
    // outer scope too.
    ~StFlag() { flag_ = false; }
    StFlag(const StFlag&) = delete;
    StFlag& operator=(const StFlag&) = delete;

private:
    bool& flag_;
};

} // namespace

CFVControlHandler::CFVControlHandler(LControlPane* inPane, ControlRef inControl) : mPane(inPane) {
    EventTargetRef target = GetControlEventTarget(inControl);
    mDrawHandler.Install(target, this, &CFVControlHandler::ControlDraw, kEventClassControl,
                         kEventControlDraw);
    // If the kind can't be read, the control counts as no tab control and gets the draw handler
    // alone.
    ControlKind kind{};
    if (GetControlKind(inControl, &kind) == noErr && kind.kind == kTabControlKind)
        mTrackHandler.Install(target, this, &CFVControlHandler::HandleTrackTabs,
                              kEventClassControl, kEventControlTrack);
}

// Returning eventNotHandledErr leaves the drawing to the system; noErr means that the pane has
// drawn the control and the system must not draw over it.
OSStatus CFVControlHandler::ControlDraw(EventHandlerCallRef, EventRef inEvent) {
    StCurResAndSetFVResFile resFile;
    // Drawing the pane can make the toolbox ask for the same control again. That inner request is
    // passed on to the system; handling it here would recurse without end.
    if (mDrawing || !mPane)
        return eventNotHandledErr;
    LView* superView = mPane->GetSuperView();
    ControlRef control = nullptr;
    GetEventParameter(inEvent, kEventParamDirectObject, typeControlRef, nullptr, sizeof(control),
                      nullptr, &control);
    if (!superView || !control)
        return eventNotHandledErr;

    Rect revealed{};
    superView->CalcRevealedRect(revealed);
    StClipRgnState clip(revealed);

    if (auto* menuPane = dynamic_cast<LMenuController*>(mPane)) {
        // The system draws the pop-up; it must show the menu the pane holds now.
        MenuRef shown = nullptr;
        // If this call fails, `shown` stays null and differs from any menu the pane holds, so the
        // pane's menu is set. The write has to come before the return, because the system draws
        // right after it.
        GetControlData(control, kControlEntireControl, kControlPopupButtonMenuRefTag,
                       sizeof(shown), &shown, nullptr);
        MenuRef held = menuPane->GetMacMenuH();
        if (shown != held)
            SetControlData(control, kControlEntireControl, kControlPopupButtonMenuRefTag,
                           sizeof(held), &held);
        return eventNotHandledErr;
    }

    ControlKind kind{};
    if (GetControlKind(control, &kind) == noErr && kind.kind == kTabControlKind) {
        LWindow* window = LWindow::FetchWindowObject(GetControlOwner(control));
        // The flag is up only while HandleTrackTabs is on the call stack. At other times, or in a
        // window whose user con isn't 0, a tab control is drawn through its pane like the rest.
        if (window && window->GetUserCon() == 0 && mTrackingTabs)
            return eventNotHandledErr;
    }
    StFlag drawing(mDrawing);
    mPane->Draw(nullptr);
    return noErr;
}

OSStatus CFVControlHandler::HandleTrackTabs(EventHandlerCallRef inCallRef, EventRef inEvent) {
    // The next handler runs the whole tracking before it returns, so the flag covers every draw
    // event sent in between.
    StFlag tracking(mTrackingTabs);
    return CallNextEventHandler(inCallRef, inEvent);
}

CFVWindow::CFVWindow(LStream* inStream) : LWindow(inStream) {
    InitFVWindow();
}

CFVWindow::CFVWindow(const SPaneInfo& inPaneInfo, const SWindowInfo& inWindowInfo,
                     LCommander* inSuper)
    : LWindow(inPaneInfo, inWindowInfo, inSuper) {
    InitFVWindow();
}

// Shared end of both constructors. A window with neither attribute, or one made while its group is
// null, stays in the group the system chose for it.
void CFVWindow::InitFVWindow() {
    WindowRef mac = GetMacWindow();
    if (HasAttribute(windAttr_Regular) && sMainWindowGroup)
        SetWindowGroup(mac, sMainWindowGroup);
    else if (HasAttribute(windAttr_Floating) && sFloatingWindowGroup)
        SetWindowGroup(mac, sFloatingWindowGroup);
    // The second argument sets attributes and the third clears them: nothing is added and the
    // collapse box is taken away.
    ChangeWindowAttributes(mac, kWindowNoAttributes, kWindowCollapseBoxAttribute);
    SetWindowKind(mac, kFVWindowKind);
}

CFVWindow::~CFVWindow() {
    // The control handlers go while their controls still exist; the window's handlers go
    // with their members, before the class library's window disposes of the system window.
    mControlHandlers.clear();
}

// May run again without a Terminate in between: existing groups are kept, and only their parents
// and order are set anew. Each group takes its attributes from the system group of the matching
// class.
void CFVWindow::Initialize() {
    const bool cocoa = IsCocoaClient();
    WindowGroupAttributes attributes = 0;
    GetWindowGroupAttributes(GetWindowGroupOfClass(kDocumentWindowClass), &attributes);
    if (!sMainWindowGroup)
        CreateWindowGroup(attributes, &sMainWindowGroup);
    SetWindowGroupParent(sMainWindowGroup, GetWindowGroupOfClass(cocoa ? kFloatingWindowClass
                                                                       : kMovableModalWindowClass));
    // Cleared so that, should the next call fail, the document group's attributes don't end up on
    // the floating group.
    attributes = 0;
    GetWindowGroupAttributes(GetWindowGroupOfClass(kFloatingWindowClass), &attributes);
    if (!sFloatingWindowGroup)
        CreateWindowGroup(attributes, &sFloatingWindowGroup);
    SetWindowGroupParent(sFloatingWindowGroup, GetWindowGroupOfClass(kMovableModalWindowClass));
    SendWindowGroupBehind(sMainWindowGroup, sFloatingWindowGroup);
}

// Clearing the pointers lets a later Initialize make new groups, and keeps InitFVWindow from using
// released ones.
void CFVWindow::Terminate() {
    sClickInContent = false;
    // A group still holding windows stays until they go.
    if (sMainWindowGroup)
        ReleaseWindowGroup(sMainWindowGroup);
    if (sFloatingWindowGroup)
        ReleaseWindowGroup(sFloatingWindowGroup);
    sMainWindowGroup = nullptr;
    sFloatingWindowGroup = nullptr;
}

void CFVWindow::ProcessEvent() {
    ProcessEvent(kEventDurationMillisecond);
}

void CFVWindow::ProcessEvent(EventTimeout wait) {
    StCurResAndSetFVResFile resFile;
    EventRef event = nullptr;
    // A time-out also comes back as an error, so with nothing pending the method just returns. The
    // `true` takes the event off the queue and makes this method its owner, hence the ReleaseEvent
    // at the end.
    if (ReceiveNextEvent(0, nullptr, wait, true, &event) != noErr || !event)
        return;
    // Events with a classic form go to the class library's dispatcher, as the host's event
    // loop hands them to the data source; the others to the dispatcher target.
    EventRecord record{};
    LEventDispatcher* dispatcher = LEventDispatcher::GetCurrentEventDispatcher();
    if (dispatcher && ConvertEventRefToEventRecord(event, &record))
        dispatcher->DispatchEvent(record);
    else
        SendEventToEventTarget(event, GetEventDispatcherTarget());
    ReleaseEvent(event);
}

// Walks the window list from front to back and stops at this window, so a modal window behind it
// doesn't count, nor does this window itself when it is modal.
bool CFVWindow::IsFrontModalWindow() const {
    WindowRef self = GetMacWindow();
    for (WindowRef w = GetWindowList(); w && w != self; w = GetNextWindow(w)) {
        // A hidden window is in front of nothing.
        if (!IsWindowVisible(w))
            continue;
        WindowClass windowClass = 0;
        if (GetWindowClass(w, &windowClass) == noErr && IsModalClass(windowClass))
            return true;
    }
    return false;
}

void CFVWindow::FinishCreateSelf() {
    LWindow::FinishCreateSelf();
    EventTargetRef target = GetWindowEventTarget(GetMacWindow());
    mCloseHandler.Install(target, this, &CFVWindow::ClickCloseRgn, kEventClassWindow,
                          kEventWindowClickCloseRgn);
    mZoomHandler.Install(target, this, &CFVWindow::ClickZoomRgn, kEventClassWindow,
                         kEventWindowClickZoomRgn);
    mDragHandler.Install(target, this, &CFVWindow::ClickDragRgn, kEventClassWindow,
                         kEventWindowClickDragRgn);
    mMouseDownHandler.Install(target, this, &CFVWindow::HandleMouseDown, kEventClassMouse,
                              kEventMouseDown);
    mMouseUpHandler.Install(target, this, &CFVWindow::HandleMouseUp, kEventClassMouse,
                            kEventMouseUp);
    // Reaches only the panes that exist now; a control added later needs its own call.
    SetControlHandleres(this);
}

// Goes depth first, over a copy of each view's list, so a change to the list can't upset the loop.
// Existing handlers aren't looked for: a second call for the same pane adds a second handler.
void CFVWindow::SetControlHandleres(LPane* inPane) {
    if (auto* view = dynamic_cast<LView*>(inPane)) {
        for (LPane* sub : std::vector<LPane*>(view->GetSubPanes()))
            SetControlHandleres(sub);
    }
    auto* controlPane = dynamic_cast<LControlPane*>(inPane);
    if (controlPane && controlPane->GetControlHandle())
        mControlHandlers.push_back(
            std::make_unique<CFVControlHandler>(controlPane, controlPane->GetControlHandle()));
}

void CFVWindow::Show() {
    // Only a hidden window is placed; one already on screen stays where it is.
    if (!IsWindowVisible(GetMacWindow()))
        MoveWindowInsertInScreen(this, nullptr, nullptr, true);
    LWindow::Show();
    RegisterCocoaWindow(GetMacWindow());
}

void CFVWindow::Hide() {
    LWindow::Hide();
    UnregisterCocoaWindow(GetMacWindow());
}

void CFVWindow::Activate() {
    StCurResAndSetFVResFile resFile;
    bool hostModalInFront = false;
    // A modal front window without a class-library object belongs to the host, which
    // UDesktop::FetchTopModal isn't asked about.
    if (WindowRef front = FrontWindow()) {
        WindowClass frontClass = 0;
        hostModalInFront = GetWindowClass(front, &frontClass) == noErr &&
                           IsModalClass(frontClass) && !LWindow::FetchWindowObject(front);
    }
    if (HasAttribute(windAttr_Regular) && (UDesktop::FetchTopModal() || hostModalInFront)) {
        // The system may have activated the window already. That is undone here, and the return
        // skips the class library's own activation, so the two agree.
        if (IsWindowActive(GetMacWindow()))
            ActivateWindow(GetMacWindow(), false);
        return;
    }
    LWindow::Activate();
    if (!HasAttribute(windAttr_Floating))
        return;
    // A floating window brings the first regular window of the data source behind the front
    // one to life with it.
    WindowRef front = FrontWindow();
    // Ends at the first visible regular window, even if that one is active already. With a palette
    // in front, then a hidden window, then two regular ones, only the first regular one is
    // activated.
    for (WindowRef w = front ? GetNextWindow(front) : nullptr; w; w = GetNextWindow(w)) {
        if (!IsWindowVisible(w))
            continue;
        LWindow* window = LWindow::FetchWindowObject(w);
        if (window && window->HasAttribute(windAttr_Regular)) {
            if (!IsWindowActive(w))
                ActivateWindow(w, true);
            break;
        }
    }
}

void CFVWindow::Deactivate() {
    StCurResAndSetFVResFile resFile;
    LWindow::Deactivate();
}

void CFVWindow::Draw(RgnHandle inSuperDrawRgn) {
    StCurResAndSetFVResFile resFile;
    LWindow::Draw(inSuperDrawRgn);
}

void CFVWindow::AdjustContentMouse(Point inPortPt, const EventRecord& inMacEvent,
                                   RgnHandle outMouseRgn) {
    if (!IsActive() || !IsEnabled())
        return;
    StCurResAndSetFVResFile resFile;
    LWindow::AdjustContentMouse(inPortPt, inMacEvent, outMouseRgn);
}

void CFVWindow::ClickInContent(const EventRecord& inMacEvent) {
    StCurResAndSetFVResFile resFile;
    StFlag passing(sClickInContent);
    LCommander* top = LCommander::GetTopCommander();
    if (!top)
        return;
    // Attachments take a pointer they could write through, so they get a copy and the class
    // library still sees the event unchanged.
    EventRecord copy = inMacEvent;
    if (top->ExecuteAttachments(msg_Event, &copy))
        LWindow::ClickInContent(inMacEvent);
}

// Without a top commander nobody can refuse, so the event goes on. An event that has no classic
// form reaches the attachments as a null event.
bool CFVWindow::RunTopCommanderAttachments(EventRef inEvent) {
    LCommander* top = LCommander::GetTopCommander();
    if (!top)
        return true;
    EventRecord record{};
    ConvertEventRefToEventRecord(inEvent, &record);
    return top->ExecuteAttachments(msg_Event, &record);
}

OSStatus CFVWindow::ClickCloseRgn(EventHandlerCallRef, EventRef inEvent) {
    if (IsFrontModalWindow())
        return noErr;
    EventRecord record{};
    ConvertEventRefToEventRecord(inEvent, &record);
    // A close click is a window event and not a mouse event, so the kind and the position that
    // ClickInGoAway needs are filled in by hand.
    record.what = mouseDown;
    GetEventParameter(inEvent, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof(Point),
                      nullptr, &record.where);
    if (tpm::IsPermitted(eAsk_FireworksMX, nullptr)) {
        // Makes IsClickContent true during the close, although the click is in the title bar. The
        // flag is static, so resetting it stays valid even when the close has destroyed the
        // window.
        StFlag passing(sClickInContent);
        ClickInGoAway(record);
    } else {
        ClickInGoAway(record);
    }
    // The window may be gone now; nothing of it is touched after the close.
    return noErr;
}

OSStatus CFVWindow::ClickZoomRgn(EventHandlerCallRef inCallRef, EventRef inEvent) {
    if (IsFrontModalWindow())
        return noErr;
    return CallNextEventHandler(inCallRef, inEvent);
}

// With the button still down the event is passed on and the system starts its drag; otherwise
// noErr ends it here.
OSStatus CFVWindow::ClickDragRgn(EventHandlerCallRef, EventRef) {
    // A click already released is no drag.
    return StillDown() ? OSStatus(eventNotHandledErr) : OSStatus(noErr);
}

// A refusal by an attachment turns into noErr, which keeps the click from the handlers after this
// one.
OSStatus CFVWindow::HandleMouseDown(EventHandlerCallRef, EventRef inEvent) {
    return RunTopCommanderAttachments(inEvent) ? OSStatus(eventNotHandledErr) : OSStatus(noErr);
}

OSStatus CFVWindow::HandleMouseUp(EventHandlerCallRef, EventRef inEvent) {
    return RunTopCommanderAttachments(inEvent) ? OSStatus(eventNotHandledErr) : OSStatus(noErr);
}
