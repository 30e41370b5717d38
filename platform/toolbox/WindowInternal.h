// Inside the Window Manager: what a window and a window group hold, shared by the window,
// group and server modules.
#pragma once

#include "toolbox/MacWindows.h"
#include "toolbox/WindowServer.h"

#include <map>
#include <utility>
#include <vector>

struct OpaqueEventRef;

// One entry of a group, front to back: a window or a nested group.
struct GroupMember {
    WindowRef window = nullptr;
    WindowGroupRef group = nullptr;
};

struct OpaqueWindowGroupRef {
    WindowGroupAttributes attributes = 0;
    WindowGroupRef parent = nullptr;
    std::vector<GroupMember> members;
    long refCount = 1;
    // The class whose system group this is (0 for other groups).
    WindowClass systemClass = 0;
    bool isRoot = false;
};

struct OpaqueWindowPtr {
    WindowClass windowClass = kDocumentWindowClass;
    WindowAttributes attributes = 0;
    short kind = kApplicationWindowKind;
    Str255 title{0};
    long refCon = 0;
    bool visible = false;
    bool hilited = false;
    bool active = false;
    WindowActivationScope activationScope = kWindowActivationScopeAll;
    Rect content{0, 0, 0, 0}; // global
    CGrafPtr port = nullptr;
    RgnHandle updateRgn = nullptr;   // relative to the content's corner
    RgnHandle savedVisRgn = nullptr; // set between BeginUpdate and EndUpdate
    // Something became invalid since the last update event was posted for the window.
    bool updateWanted = false;
    // The last update event posted for the window (retained); while it waits in the queue
    // it stands for everything invalid, however much more is added.
    OpaqueEventRef* postedUpdate = nullptr;
    RGBColor contentColor{0xFFFF, 0xFFFF, 0xFFFF};
    Rect userState{0, 0, 0, 0};
    Rect standardState{0, 0, 0, 0};
    std::map<std::pair<PropertyCreator, PropertyTag>, std::vector<uint8_t>> properties;
    WindowGroupRef group = nullptr;
    OpaqueEventTargetRef* target = nullptr;
};

namespace fv::windows {

bool IsLiveWindow(WindowRef window);
bool IsLiveGroup(WindowGroupRef group);
bool IsKnownClass(WindowClass windowClass);
// Floating layers take no part in the choice of the active window.
bool IsFloatingClass(WindowClass windowClass);

// The system group of a class (null for an unknown class).
WindowGroupRef ClassGroup(WindowClass windowClass);
// Puts a window at the front of a group (taking it out of its old group first).
void PutInGroup(WindowRef window, WindowGroupRef group);
// Takes a window out of its group; a released group left empty goes away.
void TakeOutOfGroup(WindowRef window);
// Every window, front to back.
std::vector<WindowRef> WindowList();

// Makes the front-most visible non-floating window the active one (see MacWindows.h).
void UpdateActivation();

void Notify(WindowEvent what, WindowRef window, const Rect& area = Rect{0, 0, 0, 0});

} // namespace fv::windows
