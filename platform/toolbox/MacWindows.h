// Window Manager, headless: windows with classes, attributes, kinds and titles, a z-ordered
// window list built from window groups, hit testing, geometry on the screens of
// QuickDrawDevices.h, properties and update regions.
//
// Every window draws into its own 32-bit pixel buffer, its port, whose local coordinates put
// (0, 0) at the content's top-left corner. Nothing needs a display: a presenter shows the
// windows and follows their changes through the observer seam of WindowServer.h.
//
// Order. Windows live in window groups; groups nest. The root holds one system group per
// window class, front to back: help, overlay, utility, sheets, alert, movable alert, modal,
// movable modal, floating, toolbar, document, plain. The window list is the depth-first walk
// of that tree, front to back, hidden windows included; a window never leaves its group by
// being reordered. New windows are invisible and go to the front of their class's group.
//
// Frames. Document, movable modal, movable alert and toolbar windows have a 22-pixel title
// bar above the content, floating and utility windows a 16-pixel one, the rest none. The
// close, collapse and zoom boxes sit in the title bar from the left, as their attributes
// ask; a resizable window has a 15 x 15 grow box in its content's bottom-right corner.
//
// Activation. The front-most visible window of a non-floating class is hilited and active
// after every show, hide, select and dispose; floating windows are hilited while visible.
// HiliteWindow and ActivateWindow change one window's state until the next such change.
#pragma once

#include "toolbox/QuickDrawTypes.h"

struct OpaqueWindowPtr;
using WindowRef = OpaqueWindowPtr*;
using WindowPtr = WindowRef;
struct OpaqueWindowGroupRef;
using WindowGroupRef = OpaqueWindowGroupRef*;

using WindowClass = UInt32;
using WindowAttributes = UInt32;
using WindowRegionCode = UInt16;
using WindowPartCode = SInt16;
using WindowGroupAttributes = UInt32;
using WindowGroupContentOptions = UInt32;
using WindowActivationScope = UInt32;
using PropertyCreator = OSType;
using PropertyTag = OSType;
using ItemCount = unsigned long;

enum : WindowClass {
    kAlertWindowClass = 1,
    kMovableAlertWindowClass = 2,
    kModalWindowClass = 3,
    kMovableModalWindowClass = 4,
    kFloatingWindowClass = 5,
    kDocumentWindowClass = 6,
    kUtilityWindowClass = 8,
    kHelpWindowClass = 10,
    kSheetWindowClass = 11,
    kToolbarWindowClass = 12,
    kPlainWindowClass = 13,
    kOverlayWindowClass = 14,
    kSheetAlertWindowClass = 15,
    kAltPlainWindowClass = 16,
    // The window server's own class for an open menu: in front of every other window, never
    // active, shown on a display without a frame of the window manager's.
    kMenuWindowClass = 'menu',
    kAllWindowClasses = 0xFFFFFFFF,
};

enum : WindowAttributes {
    kWindowNoAttributes = 0,
    kWindowCloseBoxAttribute = 1u << 0,
    kWindowHorizontalZoomAttribute = 1u << 1,
    kWindowVerticalZoomAttribute = 1u << 2,
    kWindowFullZoomAttribute = kWindowHorizontalZoomAttribute | kWindowVerticalZoomAttribute,
    kWindowCollapseBoxAttribute = 1u << 3,
    kWindowResizableAttribute = 1u << 4,
    kWindowSideTitlebarAttribute = 1u << 5,
    kWindowToolbarButtonAttribute = 1u << 6,
    kWindowNoUpdatesAttribute = 1u << 16,
    kWindowNoActivatesAttribute = 1u << 17,
    kWindowOpaqueForEventsAttribute = 1u << 18,
    kWindowCompositingAttribute = 1u << 19,
    kWindowNoShadowAttribute = 1u << 21,
    kWindowHideOnSuspendAttribute = 1u << 24,
    kWindowStandardHandlerAttribute = 1u << 25,
    kWindowHideOnFullScreenAttribute = 1u << 26,
    kWindowInWindowMenuAttribute = 1u << 27,
    kWindowLiveResizeAttribute = 1u << 28,
    kWindowIgnoreClicksAttribute = 1u << 29,
    kWindowNoConstrainAttribute = 1u << 31,
    kWindowStandardDocumentAttributes = kWindowCloseBoxAttribute | kWindowFullZoomAttribute |
                                        kWindowCollapseBoxAttribute | kWindowResizableAttribute,
    kWindowStandardFloatingAttributes = kWindowCloseBoxAttribute | kWindowCollapseBoxAttribute,
};

// Part codes of FindWindow.
enum : WindowPartCode {
    inDesk = 0,
    inNoWindow = 0,
    inMenuBar = 1,
    inSysWindow = 2,
    inContent = 3,
    inDrag = 4,
    inGrow = 5,
    inGoAway = 6,
    inZoomIn = 7,
    inZoomOut = 8,
    inCollapseBox = 11,
    inProxyIcon = 12,
    inToolbarButton = 13,
    inStructure = 15,
};

enum : WindowRegionCode {
    kWindowTitleBarRgn = 0,
    kWindowTitleTextRgn = 1,
    kWindowCloseBoxRgn = 2,
    kWindowZoomBoxRgn = 3,
    kWindowDragRgn = 5,
    kWindowGrowRgn = 6,
    kWindowCollapseBoxRgn = 7,
    kWindowTitleProxyIconRgn = 8,
    kWindowStructureRgn = 32,
    kWindowContentRgn = 33,
    kWindowUpdateRgn = 34,
    kWindowOpaqueRgn = 35,
    kWindowGlobalPortRgn = 40,
};

enum : short {
    kDialogWindowKind = 2,
    kApplicationWindowKind = 8,
};

enum : WindowGroupAttributes {
    kWindowGroupAttrSelectAsLayer = 1u << 0,
    kWindowGroupAttrMoveTogether = 1u << 1,
    kWindowGroupAttrLayerTogether = 1u << 2,
    kWindowGroupAttrSharedActivation = 1u << 3,
    kWindowGroupAttrHideOnCollapse = 1u << 4,
    kWindowGroupAttrFixedLevel = 1u << 5,
};

enum : WindowGroupContentOptions {
    kWindowGroupContentsReturnWindows = 1u << 0,
    kWindowGroupContentsRecurse = 1u << 1,
    kWindowGroupContentsVisible = 1u << 2,
};

enum : WindowActivationScope {
    kWindowActivationScopeNone = 0,
    kWindowActivationScopeIndependent = 1,
    kWindowActivationScopeAll = 2,
};

enum : OSStatus {
    errInvalidWindowPtr = -5600,
    errUnsupportedWindowAttributesForClass = -5601,
    errInvalidWindowProperty = -5603,
    errWindowPropertyNotFound = -5604,
    errUnrecognizedWindowClass = -5605,
    errWindowNotFound = -5610,
    windowWrongStateErr = -5615,
    windowGroupInvalidErr = -5616,
    errWindowRegionCodeInvalid = -30593,
};

OSStatus CreateNewWindow(WindowClass windowClass, WindowAttributes attributes,
                         const Rect* contentBounds, WindowRef* outWindow);
void DisposeWindow(WindowRef window);
Boolean IsValidWindowPtr(WindowRef window);

OSStatus GetWindowClass(WindowRef window, WindowClass* outClass);

// The window's event target (made on first use; it goes with the window). Its parent is the
// application target. The class library's dispatcher sends it mouse-downs and mouse-ups and
// the clicks in the close, zoom and drag regions before it handles them itself.
struct OpaqueEventTargetRef;
OpaqueEventTargetRef* GetWindowEventTarget(WindowRef inWindow);
// Moves the window into the system group of its new class when it was in the old class's.
OSStatus HIWindowChangeClass(WindowRef window, WindowClass newClass);
OSStatus GetWindowAttributes(WindowRef window, WindowAttributes* outAttributes);
OSStatus ChangeWindowAttributes(WindowRef window, WindowAttributes setTheseAttributes,
                                WindowAttributes clearTheseAttributes);
short GetWindowKind(WindowRef window);
void SetWindowKind(WindowRef window, short kind);
void SetWTitle(WindowRef window, ConstStr255Param title);
void GetWTitle(WindowRef window, Str255 title);
void SetWRefCon(WindowRef window, long data);
long GetWRefCon(WindowRef window);

void ShowWindow(WindowRef window);
void HideWindow(WindowRef window);
void ShowHide(WindowRef window, Boolean showFlag);
Boolean IsWindowVisible(WindowRef window);
// Brings the window to the front of its group and makes it the active window.
void SelectWindow(WindowRef window);
void BringToFront(WindowRef window);
// Places the window right behind `behindWindow` as far as its group allows (behind every
// other window of its group when `behindWindow` is null).
void SendBehind(WindowRef window, WindowRef behindWindow);
void HiliteWindow(WindowRef window, Boolean fHilite);
Boolean IsWindowHilited(WindowRef window);
OSStatus ActivateWindow(WindowRef window, Boolean activate);
Boolean IsWindowActive(WindowRef window);
OSStatus SetWindowActivationScope(WindowRef window, WindowActivationScope scope);
OSStatus GetWindowActivationScope(WindowRef window, WindowActivationScope* scope);

// The application's floating windows as a layer: hiding it hides every visible floating
// window and remembers it; showing it brings back those it hid. The layer counts as visible
// until it is hidden.
OSStatus HideFloatingWindows();
OSStatus ShowFloatingWindows();
Boolean AreFloatingWindowsVisible();

// The front-most visible window (any class), and without floating layers.
WindowRef FrontWindow();
WindowRef FrontNonFloatingWindow();
WindowRef GetFrontWindowOfClass(WindowClass windowClass, Boolean mustBeVisible);
WindowRef GetNextWindowOfClass(WindowRef inWindow, WindowClass windowClass, Boolean mustBeVisible);
// The whole window list, front to back, hidden windows included.
WindowRef GetWindowList();
WindowRef GetNextWindow(WindowRef window);

// The visible window and part under a global point.
WindowPartCode FindWindow(Point thePoint, WindowRef* window);

// Moves the content's top-left corner to a global point.
void MoveWindow(WindowRef window, short hGlobal, short vGlobal, Boolean front);
OSStatus MoveWindowStructure(WindowRef window, short hGlobal, short vGlobal);
// Gives the content a new size (at least 1 x 1), keeping the pixels that remain.
void SizeWindow(WindowRef window, short width, short height, Boolean fUpdate);
// Zooms to the standard state (inZoomOut) or back to the user state (inZoomIn).
void ZoomWindow(WindowRef window, WindowPartCode partCode, Boolean front);
OSStatus GetWindowBounds(WindowRef window, WindowRegionCode regionCode, Rect* globalBounds);
// Only the structure and content bounds can be set.
OSStatus SetWindowBounds(WindowRef window, WindowRegionCode regionCode, const Rect* globalBounds);
OSStatus GetWindowRegion(WindowRef window, WindowRegionCode regionCode, RgnHandle winRgn);
OSStatus SetWindowStandardState(WindowRef window, const Rect* state);
OSStatus GetWindowStandardState(WindowRef window, Rect* state);
OSStatus SetWindowUserState(WindowRef window, const Rect* state);
OSStatus GetWindowUserState(WindowRef window, Rect* state);
// The device's rectangle, less the menu bar on the main screen.
OSStatus GetAvailableWindowPositioningBounds(GDHandle device, Rect* availableRect);

CGrafPtr GetWindowPort(WindowRef window);
WindowRef GetWindowFromPort(CGrafPtr port);
void SetPortWindowPort(WindowRef window);
Rect* GetWindowPortBounds(WindowRef window, Rect* bounds);
// The colour the content is erased with when it is first shown or grows.
OSStatus SetWindowContentColor(WindowRef window, const RGBColor* color);
OSStatus GetWindowContentColor(WindowRef window, RGBColor* color);

OSStatus SetWindowProperty(WindowRef window, PropertyCreator creator, PropertyTag tag, UInt32 size,
                           const void* buffer);
// errWindowPropertyNotFound when absent; a buffer smaller than the property gets its start.
OSStatus GetWindowProperty(WindowRef window, PropertyCreator creator, PropertyTag tag,
                           UInt32 bufferSize, UInt32* actualSize, void* buffer);
OSStatus GetWindowPropertySize(WindowRef window, PropertyCreator creator, PropertyTag tag,
                               UInt32* size);
OSStatus RemoveWindowProperty(WindowRef window, PropertyCreator creator, PropertyTag tag);

// Update regions, in the window's local coordinates.
OSStatus InvalWindowRect(WindowRef window, const Rect* bounds);
OSStatus InvalWindowRgn(WindowRef window, RgnHandle region);
OSStatus ValidWindowRect(WindowRef window, const Rect* bounds);
OSStatus ValidWindowRgn(WindowRef window, RgnHandle region);
// Between the two, drawing in the window is limited to what was invalid, and the update
// region is empty.
void BeginUpdate(WindowRef window);
void EndUpdate(WindowRef window);

// Window groups. A group made by CreateWindowGroup starts in front of the system groups,
// with one reference; it goes away when released and empty.
OSStatus CreateWindowGroup(WindowGroupAttributes attributes, WindowGroupRef* outGroup);
OSStatus RetainWindowGroup(WindowGroupRef group);
OSStatus ReleaseWindowGroup(WindowGroupRef group);
ItemCount GetWindowGroupRetainCount(WindowGroupRef group);
WindowGroupRef GetWindowGroupOfClass(WindowClass windowClass);
// Puts the group at the front of a new parent; a group cannot hold itself.
OSStatus SetWindowGroupParent(WindowGroupRef group, WindowGroupRef parent);
WindowGroupRef GetWindowGroupParent(WindowGroupRef group);
WindowGroupRef GetWindowGroupSibling(WindowGroupRef group, Boolean next);
// Both groups must have the same parent; null sends the group behind all its siblings.
OSStatus SendWindowGroupBehind(WindowGroupRef group, WindowGroupRef behindGroup);
OSStatus GetWindowGroupAttributes(WindowGroupRef group, WindowGroupAttributes* outAttributes);
OSStatus ChangeWindowGroupAttributes(WindowGroupRef group, WindowGroupAttributes setTheseAttributes,
                                     WindowGroupAttributes clearTheseAttributes);
OSStatus SetWindowGroup(WindowRef window, WindowGroupRef group);
WindowGroupRef GetWindowGroup(WindowRef window);
Boolean IsWindowContainedInGroup(WindowRef window, WindowGroupRef group);
ItemCount CountWindowGroupContents(WindowGroupRef group, WindowGroupContentOptions options);
// The window at a 1-based index of the group's windows (front to back).
OSStatus GetIndexedWindow(WindowGroupRef group, UInt32 index, WindowGroupContentOptions options,
                          WindowRef* outWindow);
