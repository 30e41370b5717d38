/*
 * Keeps the toolbox's windows: their creation and disposal, frame geometry, visibility,
 * activation, zooming, properties and update regions. CreateNewWindow enters a window in a set of
 * live windows and DisposeWindow removes it; public calls that take a window look it up there
 * before reading it. The content rectangle, in global coordinates, is the stored geometry, and the
 * title bar and its boxes are worked out from it on demand. State changes are announced through
 * Notify. Invalid areas gather in a window's update region, PostUpdateEvents turns them into
 * queued events, and BeginUpdate and EndUpdate bracket the drawing that answers them.
 */
#include "toolbox/MacWindows.h"

#include "toolbox/CarbonEvents.h"
#include "toolbox/EventQueue.h"
#include "toolbox/MacErrors.h"
#include "toolbox/QuickDrawDevices.h"
#include "toolbox/QuickDrawDrawing.h"
#include "toolbox/QuickDrawGeometry.h"
#include "toolbox/QuickDrawPortData.h"
#include "toolbox/QuickDrawPorts.h"
#include "toolbox/QuickDrawRegions.h"
#include "toolbox/WindowInternal.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

using fv::qd::RegionData;
using fv::qd::RegionOp;
using fv::windows::Notify;
using fv::windows::WindowEvent;

namespace {

// The frame around a window's content: its title bar and the boxes in it.
struct FrameLook {
    int16_t titleBar;   // height above the content
    int16_t box;        // side of the close, collapse and zoom boxes
    int16_t boxLeft;    // left edge of the first box, from the window's left edge
    int16_t boxSpacing; // from one box's left edge to the next one's
};
constexpr FrameLook kLargeTitle{22, 12, 8, 20};
constexpr FrameLook kSmallTitle{16, 9, 5, 14};
// HasBox takes a zero title bar height as the sign that a window has no boxes, whatever its
// attributes say.
constexpr FrameLook kNoTitle{0, 0, 0, 0};
constexpr int16_t kGrowBoxSize = 15;

// The floating layer: whether it is hidden, and the windows its hiding took away.
struct FloatingLayer {
    // Set by the last call that hid or showed the layer, not derived from the windows' own
    // visibility.
    bool hidden = false;
    // Plain references that own nothing. DisposeWindow erases its window here, or a later window
    // at the same address could be shown by mistake.
    std::vector<WindowRef> hiddenWindows;
};

FloatingLayer& Floaters() {
    // Never destroyed (see Controls.cpp): windows torn down at exit still use it.
    static auto* layer = new FloatingLayer;
    return *layer;
}

// Takes the window's update event out of the queue when it still waits there: nothing is left
// for it to draw, or the window goes.
void DropPostedUpdate(WindowRef window) {
    if (!window->postedUpdate)
        return;
    RemoveEventFromQueue(GetMainEventQueue(), window->postedUpdate);
    // The window holds its own reference to the event, so it is released even when the event has
    // already left the queue.
    ReleaseEvent(window->postedUpdate);
    window->postedUpdate = nullptr;
}

// Slots of the boxes in the title bar, from the left.
enum BoxSlot { kCloseSlot = 0, kCollapseSlot = 1, kZoomSlot = 2 };

// The class alone picks the frame. Hit testing, part regions and the structure calls all start
// from this table, which keeps them in agreement.
FrameLook LookOf(WindowClass c) {
    switch (c) {
    case kDocumentWindowClass:
    case kMovableModalWindowClass:
    case kMovableAlertWindowClass:
    case kToolbarWindowClass:
        return kLargeTitle;
    case kFloatingWindowClass:
    case kUtilityWindowClass:
        return kSmallTitle;
    default:
        return kNoTitle;
    }
}

// Holds window addresses, so a stale reference can be tested by its value without reading the
// memory it points to.
std::unordered_set<WindowRef>& LiveWindows() {
    static auto* windows = new std::unordered_set<WindowRef>;
    return *windows;
}

bool Live(WindowRef w) {
    return w && LiveWindows().count(w) != 0;
}

// The bar lies above the content, not inside it: a content top of 100 with the large look gives a
// bar from 78 to 100. The subtraction is done in long and clamped, so a top near the 16-bit limit
// does not wrap.
Rect TitleBarRect(WindowRef w) {
    int16_t bar = LookOf(w->windowClass).titleBar;
    return Rect{fv::qd::ClampCoord(long(w->content.top) - bar), w->content.left, w->content.top,
                w->content.right};
}

// The frame adds only the title bar; left, right and bottom edges are those of the content.
Rect StructureRect(WindowRef w) {
    Rect r = w->content;
    r.top = TitleBarRect(w).top;
    return r;
}

bool HasBox(WindowRef w, BoxSlot slot) {
    if (LookOf(w->windowClass).titleBar == 0)
        return false;
    switch (slot) {
    case kCloseSlot:
        return w->attributes & kWindowCloseBoxAttribute;
    case kCollapseSlot:
        return w->attributes & kWindowCollapseBoxAttribute;
    case kZoomSlot:
        return w->attributes & kWindowFullZoomAttribute;
    }
    return false;
}

// A box's rectangle, empty when the window has no such box.
Rect BoxRect(WindowRef w, BoxSlot slot) {
    if (!HasBox(w, slot))
        return Rect{0, 0, 0, 0};
    FrameLook look = LookOf(w->windowClass);
    Rect bar = TitleBarRect(w);
    int16_t top = int16_t(bar.top + (look.titleBar - look.box) / 2);
    int16_t left = int16_t(bar.left + look.boxLeft + slot * look.boxSpacing);
    return Rect{top, left, int16_t(top + look.box), int16_t(left + look.box)};
}

// The grow box lies inside the content's bottom right corner: content ending at 400 down and 600
// across gives 385 to 400 and 585 to 600. Hit tests must therefore try it before the content.
Rect GrowRect(WindowRef w) {
    if (!(w->attributes & kWindowResizableAttribute))
        return Rect{0, 0, 0, 0};
    const Rect& c = w->content;
    return Rect{int16_t(c.bottom - kGrowBoxSize), int16_t(c.right - kGrowBoxSize), c.bottom,
                c.right};
}

// The title bar minus its boxes. A box the window lacks is an empty rectangle, so the bar stays
// whole at that slot.
RegionData DragRegion(WindowRef w) {
    RegionData drag = RegionData::FromRect(TitleBarRect(w));
    for (BoxSlot slot : {kCloseSlot, kCollapseSlot, kZoomSlot})
        drag =
            RegionData::Combine(drag, RegionData::FromRect(BoxRect(w, slot)), RegionOp::Difference);
    return drag;
}

// An empty standard state means none has been set, and such a window never counts as zoomed out.
bool InStandardState(WindowRef w) {
    return !EmptyRect(&w->standardState) && EqualRect(&w->content, &w->standardState);
}

// The region of a window part in global coordinates; false for an unknown code.
bool PartRegion(WindowRef w, WindowRegionCode code, RegionData* out) {
    switch (code) {
    case kWindowTitleBarRgn:
    case kWindowTitleTextRgn:
        *out = RegionData::FromRect(TitleBarRect(w));
        return true;
    case kWindowCloseBoxRgn:
        *out = RegionData::FromRect(BoxRect(w, kCloseSlot));
        return true;
    case kWindowZoomBoxRgn:
        *out = RegionData::FromRect(BoxRect(w, kZoomSlot));
        return true;
    case kWindowCollapseBoxRgn:
        *out = RegionData::FromRect(BoxRect(w, kCollapseSlot));
        return true;
    case kWindowDragRgn:
        *out = DragRegion(w);
        return true;
    case kWindowGrowRgn:
        *out = RegionData::FromRect(GrowRect(w));
        return true;
    // Windows have no proxy icon here; the code is still known, so the answer is an empty region
    // and success.
    case kWindowTitleProxyIconRgn:
        *out = RegionData();
        return true;
    case kWindowStructureRgn:
    case kWindowOpaqueRgn:
        *out = RegionData::FromRect(StructureRect(w));
        return true;
    case kWindowContentRgn:
    case kWindowGlobalPortRgn:
        *out = RegionData::FromRect(w->content);
        return true;
    case kWindowUpdateRgn:
        *out = fv::qd::Rgn(w->updateRgn);
        // The update region is kept relative to the content's top left corner, so adding that
        // corner makes it global.
        out->Offset(w->content.left, w->content.top);
        return true;
    default:
        return false;
    }
}

// Notifies only on a real change, which lets UpdateActivation run over the whole list after each
// operation without repeating events.
void SetHilite(WindowRef w, bool hilite) {
    if (w->hilited == hilite)
        return;
    w->hilited = hilite;
    Notify(WindowEvent::Hilited, w);
}

void SetActive(WindowRef w, bool active) {
    if (w->active == active)
        return;
    w->active = active;
    Notify(WindowEvent::Activated, w);
}

// Receives flushes from the drawing layer and passes on those of live windows' ports.
// DisposeWindow takes the window out of the live set before destroying its port, so a flush from
// that point on is not announced.
void OnFlush(GrafPtr port, const Rect& area) {
    if (port->window && Live(port->window))
        Notify(WindowEvent::Flushed, port->window, area);
}

// Paints a local area of the window's pixels in its content colour.
void EraseLocal(WindowRef w, const RegionData& area) {
    CGrafPtr saved;
    GDHandle savedDevice;
    GetGWorld(&saved, &savedDevice);
    // The clip and erase calls below act on the current port, so the window's port must be made
    // current first.
    SetGWorld(w->port, nullptr);
    RGBColor savedBack = w->port->backColor;
    Pattern savedPattern = w->port->backPattern;
    w->port->backColor = w->contentColor;
    // A white pattern makes the erase lay down the plain background colour instead of the
    // program's pattern.
    GetQDGlobalsWhite(&w->port->backPattern);
    RgnHandle rgn = NewRgn();
    if (rgn) {
        fv::qd::Rgn(rgn) = area;
        RgnHandle savedClip = NewRgn();
        if (savedClip) {
            GetClip(savedClip);
            Rect all{-32767, -32767, 32767, 32767};
            // Opens the clip wide, since the program's own clip could otherwise keep part of the
            // area from being painted.
            ClipRect(&all);
            EraseRgn(rgn);
            SetClip(savedClip);
            DisposeRgn(savedClip);
        }
        DisposeRgn(rgn);
    }
    w->port->backColor = savedBack;
    w->port->backPattern = savedPattern;
    SetGWorld(saved, savedDevice);
}

// Moves one window's content to a new global corner.
void MoveContent(WindowRef w, int dh, int dv) {
    OffsetRect(&w->content, short(dh), short(dv));
    // The port's offset must follow the content corner, or local and global coordinates would
    // drift apart. Point takes the vertical value first.
    w->port->globalOffset = Point{w->content.top, w->content.left};
    Notify(WindowEvent::Moved, w, w->content);
}

} // namespace

namespace fv::windows {

bool IsLiveWindow(WindowRef window) {
    return Live(window);
}

int16_t TitleBarHeight(WindowClass windowClass) {
    return LookOf(windowClass).titleBar;
}

// Sends drawn but unflushed pixels of visible windows out. A hidden window is passed over with its
// dirty mark left as it is.
void FlushDirtyWindows() {
    for (WindowRef w : WindowList()) {
        if (w->visible && w->port->bufferDirty)
            QDFlushPortBuffer(w->port, nullptr);
    }
}

// Posts at most one update event per window. The wanted flag says an event is due, while the
// region says what to draw; both are needed. Returns true only when a new event was queued, so a
// window whose event is still waiting does not count.
bool PostUpdateEvents() {
    bool posted = false;
    for (WindowRef w : WindowList()) {
        if (!w->visible || !w->updateWanted || fv::qd::Rgn(w->updateRgn).IsEmpty())
            continue;
        w->updateWanted = false;
        // The update already waiting draws the whole update region when it is answered.
        if (w->postedUpdate && IsEventInQueue(GetMainEventQueue(), w->postedUpdate))
            continue;
        EventRef e = nullptr;
        if (CreateEvent(nullptr, kEventClassWindow, kEventWindowUpdate, 0, kEventAttributeNone,
                        &e) != noErr)
            continue;
        SetEventParameter(e, kEventParamDirectObject, typeWindowRef, sizeof(w), &w);
        // Low priority lets waiting input and other ordinary events be handled before redrawing.
        if (PostEventToQueue(GetMainEventQueue(), e, kEventPriorityLow) == noErr) {
            // An earlier event can have left the queue while the window still holds a reference to
            // it; that one is released before the new event takes its place.
            if (w->postedUpdate)
                ReleaseEvent(w->postedUpdate);
            w->postedUpdate = e;
            posted = true;
        } else {
            ReleaseEvent(e);
        }
    }
    return posted;
}

// Floating windows are on whenever they are visible; among the others only the front one is on,
// and none when there is no front window. Hilite and active state are set together, replacing what
// HiliteWindow or ActivateWindow set by hand.
void UpdateActivation() {
    WindowRef front = FrontNonFloatingWindow();
    for (WindowRef w : WindowList()) {
        bool on = IsFloatingClass(w->windowClass) ? w->visible : w == front;
        SetHilite(w, on);
        SetActive(w, on);
    }
}

} // namespace fv::windows

// Builds the window in full before anyone hears of it. On failure the caller's reference stays
// null and the partly built pieces are torn down; unknown classes and empty bounds are refused
// before anything is allocated.
OSStatus CreateNewWindow(WindowClass windowClass, WindowAttributes attributes,
                         const Rect* contentBounds, WindowRef* outWindow) {
    if (!outWindow || !contentBounds)
        return paramErr;
    *outWindow = nullptr;
    if (!fv::windows::IsKnownClass(windowClass))
        return errUnrecognizedWindowClass;
    if (EmptyRect(contentBounds))
        return paramErr;
    auto* w = new OpaqueWindowPtr;
    w->windowClass = windowClass;
    w->attributes = attributes;
    w->content = *contentBounds;
    w->activationScope = fv::windows::IsFloatingClass(windowClass)
                             ? kWindowActivationScopeIndependent
                             : kWindowActivationScopeAll;
    w->port = fv::qd::NewBarePort();
    w->updateRgn = NewRgn();
    OSErr err = w->port && w->updateRgn ? noErr : memFullErr;
    if (err == noErr) {
        // The port's local coordinates start at 0, 0 in the content's corner, wherever the window
        // is on screen.
        Rect local{0, 0, int16_t(fv::qd::RectHeight(*contentBounds)),
                   int16_t(fv::qd::RectWidth(*contentBounds))};
        err = fv::qd::AllocatePixels(w->port, local, 32, nullptr, false);
    }
    if (err != noErr) {
        fv::qd::DestroyPort(w->port);
        DisposeRgn(w->updateRgn);
        delete w;
        return err;
    }
    w->port->window = w;
    w->port->globalOffset = Point{w->content.top, w->content.left};
    // From here the public calls accept the window, so its port, region and offset must already be
    // in place.
    LiveWindows().insert(w);
    fv::qd::SetFlushHandler(&OnFlush);
    fv::windows::PutInGroup(w, fv::windows::ClassGroup(windowClass));
    *outWindow = w;
    // Announced last, so a listener finds the window live and already in its group.
    Notify(WindowEvent::Created, w, w->content);
    return noErr;
}

// Listeners hear of it first, while the window can still be queried. It then leaves the hidden
// list, its group and the live set before its parts are freed, so nothing reached through those
// can touch a half-destroyed window.
void DisposeWindow(WindowRef window) {
    if (!Live(window))
        return;
    Notify(WindowEvent::Disposed, window, window->content);
    std::erase(Floaters().hiddenWindows, window);
    fv::windows::TakeOutOfGroup(window);
    LiveWindows().erase(window);
    if (window->target)
        fv::events::DisposeEventTarget(window->target);
    DropPostedUpdate(window);
    fv::qd::DestroyPort(window->port);
    DisposeRgn(window->updateRgn);
    DisposeRgn(window->savedVisRgn);
    delete window;
    // Run after the window is gone, so that another window can take over the activation.
    fv::windows::UpdateActivation();
}

Boolean IsValidWindowPtr(WindowRef window) {
    return Live(window);
}

// The target is made on first request and kept, so later calls return the same one. The window
// owns it and DisposeWindow disposes of it.
OpaqueEventTargetRef* GetWindowEventTarget(WindowRef inWindow) {
    if (!Live(inWindow))
        return nullptr;
    if (!inWindow->target)
        inWindow->target = fv::events::NewEventTarget(nullptr);
    return inWindow->target;
}

OSStatus GetWindowClass(WindowRef window, WindowClass* outClass) {
    if (!Live(window) || !outClass)
        return errInvalidWindowPtr;
    *outClass = window->windowClass;
    return noErr;
}

// Changes the frame around an unchanged content rectangle: going from a document to a floating
// class shrinks the title bar from 22 to 16 and leaves attributes, activation scope and content
// alone.
OSStatus HIWindowChangeClass(WindowRef window, WindowClass newClass) {
    if (!Live(window))
        return errInvalidWindowPtr;
    if (!fv::windows::IsKnownClass(newClass))
        return errUnrecognizedWindowClass;
    // Must be tested before the class is overwritten. Only a window still in its old class's group
    // moves to the new one; a window placed in another group stays there.
    if (window->group == fv::windows::ClassGroup(window->windowClass))
        fv::windows::PutInGroup(window, fv::windows::ClassGroup(newClass));
    window->windowClass = newClass;
    Notify(WindowEvent::FrameChanged, window);
    Notify(WindowEvent::Reordered, window);
    fv::windows::UpdateActivation();
    return noErr;
}

OSStatus GetWindowAttributes(WindowRef window, WindowAttributes* outAttributes) {
    if (!Live(window) || !outAttributes)
        return errInvalidWindowPtr;
    *outAttributes = window->attributes;
    return noErr;
}

OSStatus ChangeWindowAttributes(WindowRef window, WindowAttributes setTheseAttributes,
                                WindowAttributes clearTheseAttributes) {
    if (!Live(window))
        return errInvalidWindowPtr;
    // Clearing comes after setting, so a bit given in both masks ends up clear.
    window->attributes = (window->attributes | setTheseAttributes) & ~clearTheseAttributes;
    Notify(WindowEvent::FrameChanged, window);
    return noErr;
}

short GetWindowKind(WindowRef window) {
    return Live(window) ? window->kind : 0;
}

void SetWindowKind(WindowRef window, short kind) {
    if (Live(window))
        window->kind = kind;
}

void SetWTitle(WindowRef window, ConstStr255Param title) {
    if (!Live(window))
        return;
    // A null title is copied as an empty one.
    fv::pstr::Copy(title, window->title);
    Notify(WindowEvent::TitleChanged, window);
}

// The caller's buffer must hold 256 bytes, since a title may be a length byte and 255 characters.
// A window that is gone gives an empty title.
void GetWTitle(WindowRef window, Str255 title) {
    if (!Live(window)) {
        title[0] = 0;
        return;
    }
    fv::pstr::Copy(window->title, title);
}

void SetWRefCon(WindowRef window, long data) {
    if (Live(window))
        window->refCon = data;
}

long GetWRefCon(WindowRef window) {
    return Live(window) ? window->refCon : 0;
}

// Leaves the stacking order alone. The whole port is invalidated so that an update event follows;
// a window already visible returns early and gets no extra redraw.
void ShowWindow(WindowRef window) {
    if (!Live(window) || window->visible)
        return;
    window->visible = true;
    Notify(WindowEvent::Shown, window, window->content);
    InvalWindowRect(window, &window->port->portRect);
    fv::windows::UpdateActivation();
}

// Keeps the pixels and the update region. PostUpdateEvents passes over the window while it is
// hidden.
void HideWindow(WindowRef window) {
    if (!Live(window) || !window->visible)
        return;
    window->visible = false;
    Notify(WindowEvent::Hidden, window, window->content);
    fv::windows::UpdateActivation();
}

void ShowHide(WindowRef window, Boolean showFlag) {
    if (showFlag)
        ShowWindow(window);
    else
        HideWindow(window);
}

// Remembers only windows that were visible, so ShowFloatingWindows does not reveal those the
// program had hidden itself. Utility windows are not included, although they share the small title
// bar.
OSStatus HideFloatingWindows() {
    FloatingLayer& layer = Floaters();
    layer.hidden = true;
    std::vector<WindowRef> shown;
    // The list is walked to its end before anything is hidden, so listeners reacting to the hiding
    // cannot disturb the walk.
    for (WindowRef w = GetWindowList(); w; w = GetNextWindow(w))
        if (w->visible && w->windowClass == kFloatingWindowClass)
            shown.push_back(w);
    for (WindowRef w : shown) {
        HideWindow(w);
        layer.hiddenWindows.push_back(w);
    }
    return noErr;
}

OSStatus ShowFloatingWindows() {
    FloatingLayer& layer = Floaters();
    layer.hidden = false;
    std::vector<WindowRef> windows;
    // Emptying the shared list first means a listener that hides or disposes of windows does not
    // change the vector being walked. ShowWindow ignores any window that has gone or is already
    // visible.
    windows.swap(layer.hiddenWindows);
    for (WindowRef w : windows)
        ShowWindow(w);
    return noErr;
}

Boolean AreFloatingWindowsVisible() {
    return !Floaters().hidden;
}

Boolean IsWindowVisible(WindowRef window) {
    return Live(window) && window->visible;
}

// Changes order and activation only: a hidden window stays hidden.
void SelectWindow(WindowRef window) {
    if (!Live(window))
        return;
    BringToFront(window);
    fv::windows::UpdateActivation();
}

// Changes the hilite alone and leaves the active state as it is. The next UpdateActivation decides
// both afresh.
void HiliteWindow(WindowRef window, Boolean fHilite) {
    if (Live(window))
        SetHilite(window, fHilite);
}

Boolean IsWindowHilited(WindowRef window) {
    return Live(window) && window->hilited;
}

OSStatus ActivateWindow(WindowRef window, Boolean activate) {
    if (!Live(window))
        return errInvalidWindowPtr;
    SetActive(window, activate);
    return noErr;
}

Boolean IsWindowActive(WindowRef window) {
    return Live(window) && window->active;
}

OSStatus SetWindowActivationScope(WindowRef window, WindowActivationScope scope) {
    if (!Live(window))
        return errInvalidWindowPtr;
    window->activationScope = scope;
    return noErr;
}

OSStatus GetWindowActivationScope(WindowRef window, WindowActivationScope* scope) {
    if (!Live(window) || !scope)
        return errInvalidWindowPtr;
    *scope = window->activationScope;
    return noErr;
}

// Takes a global point and returns the part under it. The window result stays null for the menu
// bar and the desktop, and the first visible window in list order whose frame holds the point
// wins.
WindowPartCode FindWindow(Point thePoint, WindowRef* window) {
    if (window)
        *window = nullptr;
    const Rect& screen = (**GetMainDevice()).gdRect;
    Rect menuBar{screen.top, screen.left, int16_t(screen.top + fv::qd::kMenuBarHeight),
                 screen.right};
    // Tested before the windows, so the menu bar wins over a window lying beneath it.
    if (PtInRect(thePoint, &menuBar))
        return inMenuBar;
    for (WindowRef w : fv::windows::WindowList()) {
        if (!w->visible)
            continue;
        Rect structure = StructureRect(w);
        if (!PtInRect(thePoint, &structure))
            continue;
        if (window)
            *window = w;
        // Boxes come before the bar that contains them, and the grow box before the content. For a
        // document window with a close box and content at top 100, left 50, the close box spans 83
        // to 95 down and 58 to 70 across: the point 90 down, 60 across gives inGoAway, and 75
        // across falls in the gap and gives inDrag.
        Rect box = BoxRect(w, kCloseSlot);
        if (PtInRect(thePoint, &box))
            return inGoAway;
        box = BoxRect(w, kCollapseSlot);
        if (PtInRect(thePoint, &box))
            return inCollapseBox;
        box = BoxRect(w, kZoomSlot);
        if (PtInRect(thePoint, &box))
            return InStandardState(w) ? inZoomIn : inZoomOut;
        Rect bar = TitleBarRect(w);
        if (PtInRect(thePoint, &bar))
            return inDrag;
        Rect grow = GrowRect(w);
        if (PtInRect(thePoint, &grow))
            return inGrow;
        return inContent;
    }
    return inDesk;
}

// Moves the content corner to a global position; the title bar ends up above it. A move to the
// present position skips the shift but still honours `front`.
void MoveWindow(WindowRef window, short hGlobal, short vGlobal, Boolean front) {
    if (!Live(window))
        return;
    int dh = int(hGlobal) - window->content.left;
    int dv = int(vGlobal) - window->content.top;
    if (dh != 0 || dv != 0) {
        WindowGroupRef group = window->group;
        // In a group that moves together, each member window shifts by the same distance, so their
        // relative places hold. Members that are not windows are passed over.
        if (group && (group->attributes & kWindowGroupAttrMoveTogether)) {
            for (const GroupMember& m : group->members) {
                if (m.window)
                    MoveContent(m.window, dh, dv);
            }
        } else {
            MoveContent(window, dh, dv);
        }
    }
    if (front)
        SelectWindow(window);
}

// The position given is the frame's corner, so the bar height is added to reach the content: a
// document window sent to 50 down gets its content at 72.
OSStatus MoveWindowStructure(WindowRef window, short hGlobal, short vGlobal) {
    if (!Live(window))
        return errInvalidWindowPtr;
    int16_t bar = LookOf(window->windowClass).titleBar;
    MoveWindow(window, hGlobal, fv::qd::ClampCoord(long(vGlobal) + bar), false);
    return noErr;
}

// Width and height are raised to at least 1. The port rectangle keeps its own origin, which need
// not be 0, 0, and only its far edges move.
void SizeWindow(WindowRef window, short width, short height, Boolean fUpdate) {
    if (!Live(window))
        return;
    width = std::max<short>(width, 1);
    height = std::max<short>(height, 1);
    Rect old = window->port->portRect;
    Rect resized{old.top, old.left, fv::qd::ClampCoord(long(old.top) + height),
                 fv::qd::ClampCoord(long(old.left) + width)};
    if (EqualRect(&old, &resized))
        return;
    // Done before the window's other fields change, so a failed resize leaves the window at its
    // old size.
    if (fv::qd::ResizePixels(window->port, resized) != noErr)
        return;
    // The newly exposed part only. Going from 100 by 100 to 150 wide and 80 high gives a strip 50
    // wide and 80 high at the right; shrinking both ways gives nothing.
    RegionData added = RegionData::Combine(RegionData::FromRect(resized), RegionData::FromRect(old),
                                           RegionOp::Difference);
    EraseLocal(window, added);
    window->content.right = fv::qd::ClampCoord(long(window->content.left) + width);
    window->content.bottom = fv::qd::ClampCoord(long(window->content.top) + height);
    // The update region stays inside the new content.
    fv::qd::Rgn(window->updateRgn) = RegionData::Combine(
        fv::qd::Rgn(window->updateRgn), RegionData::FromBox(fv::qd::Box{0, 0, width, height}),
        RegionOp::Intersect);
    // Without `fUpdate` the new strip is still erased to the content colour, but no redraw is
    // requested for it.
    if (fUpdate && !added.IsEmpty()) {
        RgnHandle rgn = NewRgn();
        if (rgn) {
            fv::qd::Rgn(rgn) = added;
            InvalWindowRgn(window, rgn);
            DisposeRgn(rgn);
        }
    }
    Notify(WindowEvent::Resized, window, window->content);
}

// Pairs with the zoom codes from FindWindow. Zooming out first saves the present content as the
// user state, so zooming in can return to it. When the state needed is empty the size stays,
// though `front` still selects the window.
void ZoomWindow(WindowRef window, WindowPartCode partCode, Boolean front) {
    if (!Live(window))
        return;
    if (partCode == inZoomOut && !EmptyRect(&window->standardState)) {
        window->userState = window->content;
        SetWindowBounds(window, kWindowContentRgn, &window->standardState);
    } else if (partCode == inZoomIn && !EmptyRect(&window->userState)) {
        SetWindowBounds(window, kWindowContentRgn, &window->userState);
    }
    if (front)
        SelectWindow(window);
}

OSStatus GetWindowBounds(WindowRef window, WindowRegionCode regionCode, Rect* globalBounds) {
    if (!Live(window))
        return errInvalidWindowPtr;
    if (!globalBounds)
        return paramErr;
    RegionData part;
    if (!PartRegion(window, regionCode, &part))
        return errWindowRegionCodeInvalid;
    *globalBounds = part.BoundsRect();
    return noErr;
}

OSStatus SetWindowBounds(WindowRef window, WindowRegionCode regionCode, const Rect* globalBounds) {
    if (!Live(window))
        return errInvalidWindowPtr;
    if (!globalBounds || EmptyRect(globalBounds))
        return paramErr;
    Rect content = *globalBounds;
    // Structure bounds include the title bar, so the content starts below it. Other region codes
    // can be read but not set.
    if (regionCode == kWindowStructureRgn)
        content.top = fv::qd::ClampCoord(long(content.top) + LookOf(window->windowClass).titleBar);
    else if (regionCode != kWindowContentRgn)
        return errWindowRegionCodeInvalid;
    // Tested again because the bar may use up all the height: a structure 20 high for a document
    // window leaves no content under its 22-high bar.
    if (EmptyRect(&content))
        return paramErr;
    // The move comes first because SizeWindow works out the far edges from the content's corner.
    // In a group that moves together the others shift too, but only this window changes size.
    MoveWindow(window, content.left, content.top, false);
    SizeWindow(window, short(fv::qd::RectWidth(content)), short(fv::qd::RectHeight(content)), true);
    return noErr;
}

OSStatus GetWindowRegion(WindowRef window, WindowRegionCode regionCode, RgnHandle winRgn) {
    if (!Live(window))
        return errInvalidWindowPtr;
    if (!winRgn)
        return paramErr;
    RegionData part;
    if (!PartRegion(window, regionCode, &part))
        return errWindowRegionCodeInvalid;
    // Copies into the caller's region, which stays the caller's to dispose of.
    fv::qd::Rgn(winRgn) = part;
    return noErr;
}

OSStatus SetWindowStandardState(WindowRef window, const Rect* state) {
    if (!Live(window) || !state)
        return errInvalidWindowPtr;
    // Read by ZoomWindow as content bounds, without the title bar. An empty rectangle turns
    // zooming out off.
    window->standardState = *state;
    return noErr;
}

OSStatus GetWindowStandardState(WindowRef window, Rect* state) {
    if (!Live(window) || !state)
        return errInvalidWindowPtr;
    *state = window->standardState;
    return noErr;
}

OSStatus SetWindowUserState(WindowRef window, const Rect* state) {
    if (!Live(window) || !state)
        return errInvalidWindowPtr;
    window->userState = *state;
    return noErr;
}

OSStatus GetWindowUserState(WindowRef window, Rect* state) {
    if (!Live(window) || !state)
        return errInvalidWindowPtr;
    *state = window->userState;
    return noErr;
}

OSStatus GetAvailableWindowPositioningBounds(GDHandle device, Rect* availableRect) {
    if (!device || !availableRect)
        return paramErr;
    *availableRect = (**device).gdRect;
    // Only the main device carries the menu bar, whose height is the one FindWindow uses.
    if (device == GetMainDevice())
        availableRect->top = fv::qd::ClampCoord(long(availableRect->top) + fv::qd::kMenuBarHeight);
    return noErr;
}

// The port belongs to the window and is destroyed with it, so it must not be kept past
// DisposeWindow.
CGrafPtr GetWindowPort(WindowRef window) {
    return Live(window) ? window->port : nullptr;
}

WindowRef GetWindowFromPort(CGrafPtr port) {
    // The port itself is checked first, since its window field can only be read while it is live.
    if (!fv::qd::IsLivePort(port) || !Live(port->window))
        return nullptr;
    return port->window;
}

void SetPortWindowPort(WindowRef window) {
    if (Live(window))
        SetPort(window->port);
}

// Gives the rectangle in local coordinates. `bounds` must not be null, because it is written even
// when the window is gone.
Rect* GetWindowPortBounds(WindowRef window, Rect* bounds) {
    *bounds = Live(window) ? window->port->portRect : Rect{0, 0, 0, 0};
    return bounds;
}

OSStatus SetWindowContentColor(WindowRef window, const RGBColor* color) {
    if (!Live(window) || !color)
        return errInvalidWindowPtr;
    // Nothing is repainted here; the colour shows when SizeWindow next erases a newly exposed
    // area.
    window->contentColor = *color;
    return noErr;
}

OSStatus GetWindowContentColor(WindowRef window, RGBColor* color) {
    if (!Live(window) || !color)
        return errInvalidWindowPtr;
    *color = window->contentColor;
    return noErr;
}

OSStatus SetWindowProperty(WindowRef window, PropertyCreator creator, PropertyTag tag, UInt32 size,
                           const void* buffer) {
    if (!Live(window))
        return errInvalidWindowPtr;
    if (size > 0 && !buffer)
        return paramErr;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    // Replaces any earlier value under the same creator and tag. A size of 0 is allowed with a
    // null buffer and stores an empty property, which still exists when looked up.
    window->properties[{creator, tag}] = std::vector<uint8_t>(bytes, bytes + size);
    return noErr;
}

OSStatus GetWindowProperty(WindowRef window, PropertyCreator creator, PropertyTag tag,
                           UInt32 bufferSize, UInt32* actualSize, void* buffer) {
    if (!Live(window))
        return errInvalidWindowPtr;
    auto it = window->properties.find({creator, tag});
    if (it == window->properties.end())
        return errWindowPropertyNotFound;
    const std::vector<uint8_t>& value = it->second;
    UInt32 n = std::min<UInt32>(bufferSize, UInt32(value.size()));
    if (n > 0 && !buffer)
        return paramErr;
    if (n > 0)
        std::memcpy(buffer, value.data(), n);
    // This is the number of bytes copied, not the property's full length: an 8-byte value read
    // into 4 bytes reports 4. GetWindowPropertySize gives the full length.
    if (actualSize)
        *actualSize = n;
    return noErr;
}

OSStatus GetWindowPropertySize(WindowRef window, PropertyCreator creator, PropertyTag tag,
                               UInt32* size) {
    if (!Live(window))
        return errInvalidWindowPtr;
    auto it = window->properties.find({creator, tag});
    if (it == window->properties.end())
        return errWindowPropertyNotFound;
    if (size)
        *size = UInt32(it->second.size());
    return noErr;
}

OSStatus RemoveWindowProperty(WindowRef window, PropertyCreator creator, PropertyTag tag) {
    if (!Live(window))
        return errInvalidWindowPtr;
    return window->properties.erase({creator, tag}) ? OSStatus(noErr) : errWindowPropertyNotFound;
}

// Adds to or takes from the update region an area in the port's local coordinates, first cut to
// the port rectangle so nothing outside the content is ever requested.
static OSStatus ChangeUpdate(WindowRef window, const RegionData& area, RegionOp op) {
    if (!Live(window))
        return errInvalidWindowPtr;
    RegionData bounded = RegionData::Combine(area, RegionData::FromRect(window->port->portRect),
                                             RegionOp::Intersect);
    if (op == RegionOp::Union && !bounded.IsEmpty())
        Notify(WindowEvent::Invalidated, window, bounded.BoundsRect());
    const Rect& pixels = (**window->port->pixMap).bounds;
    // The region is stored relative to the pixel map's corner, so it does not depend on the port's
    // origin: with bounds starting at 20 across, an area from 30 to 40 is kept as 10 to 20. The
    // notice above needs the local form, so it goes first.
    bounded.Offset(-pixels.left, -pixels.top);
    RegionData& update = fv::qd::Rgn(window->updateRgn);
    update = RegionData::Combine(update, bounded, op);
    if (op == RegionOp::Union && !bounded.IsEmpty())
        window->updateWanted = true;
    // With nothing left to draw, the waiting event is withdrawn so that the program is not asked
    // for an empty update.
    if (update.IsEmpty()) {
        window->updateWanted = false;
        DropPostedUpdate(window);
    }
    return noErr;
}

OSStatus InvalWindowRect(WindowRef window, const Rect* bounds) {
    if (!bounds)
        return paramErr;
    return ChangeUpdate(window, RegionData::FromRect(*bounds), RegionOp::Union);
}

OSStatus InvalWindowRgn(WindowRef window, RgnHandle region) {
    if (!region)
        return paramErr;
    return ChangeUpdate(window, fv::qd::Rgn(region), RegionOp::Union);
}

OSStatus ValidWindowRect(WindowRef window, const Rect* bounds) {
    if (!bounds)
        return paramErr;
    return ChangeUpdate(window, RegionData::FromRect(*bounds), RegionOp::Difference);
}

OSStatus ValidWindowRgn(WindowRef window, RgnHandle region) {
    if (!region)
        return paramErr;
    return ChangeUpdate(window, fv::qd::Rgn(region), RegionOp::Difference);
}

// Limits drawing to the part that needs it by narrowing the port's visible region to the update
// region until EndUpdate. A second call before EndUpdate is ignored, since it would save the
// narrowed region over the real one.
void BeginUpdate(WindowRef window) {
    if (!Live(window) || window->savedVisRgn)
        return;
    window->savedVisRgn = NewRgn();
    if (!window->savedVisRgn)
        return;
    RegionData& vis = fv::qd::Rgn(window->port->visRgn);
    fv::qd::Rgn(window->savedVisRgn) = vis;
    RegionData update = fv::qd::Rgn(window->updateRgn);
    const Rect& pixels = (**window->port->pixMap).bounds;
    // Brings the stored region back to local coordinates, undoing the shift made in ChangeUpdate.
    update.Offset(pixels.left, pixels.top);
    vis = RegionData::Combine(vis, update, RegionOp::Intersect);
    // Emptied before the program draws, so areas invalidated during the drawing collect for the
    // next update instead of being lost.
    fv::qd::Rgn(window->updateRgn) = RegionData();
    window->updateWanted = false;
    DropPostedUpdate(window);
}

// Puts back the visible region saved by BeginUpdate, overwriting changes made to it in between.
// Without a matching BeginUpdate it does nothing.
void EndUpdate(WindowRef window) {
    if (!Live(window) || !window->savedVisRgn)
        return;
    fv::qd::Rgn(window->port->visRgn) = fv::qd::Rgn(window->savedVisRgn);
    DisposeRgn(window->savedVisRgn);
    // Null marks that no update is under way, which lets the next BeginUpdate proceed.
    window->savedVisRgn = nullptr;
}
