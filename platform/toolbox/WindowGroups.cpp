// Window groups and the window list: the group tree, ordering within it, and the walks
// of the list (MacWindows.h).

#include "toolbox/MacErrors.h"
#include "toolbox/WindowInternal.h"

#include <algorithm>
#include <map>
#include <unordered_set>

namespace {

using fv::windows::Notify;
using fv::windows::WindowEvent;

// The system groups, front to back.
constexpr WindowClass kClassOrder[] = {
    kMenuWindowClass,         kHelpWindowClass,         kOverlayWindowClass,
    kUtilityWindowClass,      kSheetAlertWindowClass,   kSheetWindowClass,
    kAlertWindowClass,        kMovableAlertWindowClass, kModalWindowClass,
    kMovableModalWindowClass, kFloatingWindowClass,     kToolbarWindowClass,
    kDocumentWindowClass,     kPlainWindowClass,        kAltPlainWindowClass,
};
constexpr WindowGroupAttributes kSystemGroupAttributes =
    kWindowGroupAttrLayerTogether | kWindowGroupAttrFixedLevel;

// Groups are held by raw pointer: DeleteIfDone frees a finished one, while the root and class
// groups stay. `live` lists the groups that may be dereferenced, so creation and deletion must
// keep it in step with the tree.
struct GroupTree {
    WindowGroupRef root = nullptr;
    std::map<WindowClass, WindowGroupRef> classes;
    std::unordered_set<WindowGroupRef> live;
};

// Builds the root and one group per class on the first call. Appending keeps the front-to-back
// order of kClassOrder, so the menu group starts at index 0.
GroupTree& Tree() {
    static GroupTree* tree = [] {
        auto* t = new GroupTree;
        t->root = new OpaqueWindowGroupRef;
        t->root->isRoot = true;
        t->live.insert(t->root);
        for (WindowClass c : kClassOrder) {
            auto* g = new OpaqueWindowGroupRef;
            g->attributes = kSystemGroupAttributes;
            g->systemClass = c;
            g->parent = t->root;
            t->root->members.push_back(GroupMember{nullptr, g});
            t->classes[c] = g;
            t->live.insert(g);
        }
        return t;
    }();
    return *tree;
}

// Without the null check a null `w` would match each group entry, since those have no window.
bool Same(const GroupMember& m, WindowRef w) {
    return m.window && m.window == w;
}
bool Same(const GroupMember& m, WindowGroupRef g) {
    return m.group && m.group == g;
}

// The type of `item` picks the Same overload. A missing item is harmless, but erasing invalidates
// iterators, so callers look for an insertion point only afterwards.
template <typename T>
void Remove(std::vector<GroupMember>& members, T item) {
    members.erase(std::remove_if(members.begin(), members.end(),
                                 [item](const GroupMember& m) { return Same(m, item); }),
                  members.end());
}

void DetachGroup(WindowGroupRef group) {
    if (group->parent)
        Remove(group->parent->members, group);
    group->parent = nullptr;
}

bool IsSystemGroup(WindowGroupRef group) {
    return group->isRoot || group->systemClass != 0;
}

// A released group goes away once nothing is left in it.
void DeleteIfDone(WindowGroupRef group) {
    if (!group || IsSystemGroup(group) || group->refCount > 0 || !group->members.empty())
        return;
    // Saved before DetachGroup clears it. The recursion then climbs: an unreferenced parent kept
    // only by this child is freed as well, up to the first group that is still in use or a system
    // group.
    WindowGroupRef parent = group->parent;
    DetachGroup(group);
    Tree().live.erase(group);
    delete group;
    DeleteIfDone(parent);
}

// Walks depth first, so a nested group's windows land at that group's place: members A, {B, C}, D
// give A, B, C, D. With `recurse` false groups are skipped, giving A, D.
void Flatten(WindowGroupRef group, std::vector<WindowRef>& out, bool recurse = true) {
    for (const GroupMember& m : group->members) {
        if (m.window)
            out.push_back(m.window);
        else if (recurse)
            Flatten(m.group, out);
    }
}

// True when `ancestor` is `group` or holds it, however deep.
bool Contains(WindowGroupRef ancestor, WindowGroupRef group) {
    // The climb ends only while the parent links hold no cycle, which SetWindowGroupParent ensures
    // by calling this before it relinks a group.
    for (WindowGroupRef g = group; g; g = g->parent) {
        if (g == ancestor)
            return true;
    }
    return false;
}

// The first window of a member in list order, or null for an empty group.
WindowRef FirstWindow(const GroupMember& m) {
    if (m.window)
        return m.window;
    std::vector<WindowRef> windows;
    Flatten(m.group, windows);
    return windows.empty() ? nullptr : windows.front();
}

void MoveToFront(std::vector<GroupMember>& members, GroupMember member) {
    auto it = std::find_if(members.begin(), members.end(), [&](const GroupMember& m) {
        return m.window == member.window && m.group == member.group;
    });
    if (it != members.end())
        members.erase(it);
    members.insert(members.begin(), member);
}

bool Visible(WindowRef w) {
    return w->visible;
}

} // namespace

namespace fv::windows {

// Looks the address up without dereferencing it, so callers can test a handle whose group has been
// deleted.
bool IsLiveGroup(WindowGroupRef group) {
    return group && Tree().live.count(group) != 0;
}

bool IsKnownClass(WindowClass windowClass) {
    return Tree().classes.count(windowClass) != 0;
}

bool IsFloatingClass(WindowClass windowClass) {
    switch (windowClass) {
    case kFloatingWindowClass:
    case kUtilityWindowClass:
    case kHelpWindowClass:
    case kMenuWindowClass:
    case kToolbarWindowClass:
    case kOverlayWindowClass:
        return true;
    default:
        return false;
    }
}

// Uses find because operator[] would add a null entry for an unknown class, and IsKnownClass would
// then accept it.
WindowGroupRef ClassGroup(WindowClass windowClass) {
    auto it = Tree().classes.find(windowClass);
    return it == Tree().classes.end() ? nullptr : it->second;
}

// The window becomes frontmost in `group`, even when it was already a member. No notification is
// sent here; SetWindowGroup sends it afterwards.
void PutInGroup(WindowRef window, WindowGroupRef group) {
    WindowGroupRef old = window->group;
    if (old)
        Remove(old->members, window);
    window->group = group;
    // Must come before DeleteIfDone(old). If `group` is the otherwise empty, unreferenced parent
    // of `old`, the climb through the parents would free it; the window now inside prevents that.
    group->members.insert(group->members.begin(), GroupMember{window, nullptr});
    if (old != group)
        DeleteIfDone(old);
}

// Leaves the window in no group, so it is absent from WindowList and ignored by BringToFront and
// SendBehind. The old group may be freed here.
void TakeOutOfGroup(WindowRef window) {
    WindowGroupRef old = window->group;
    if (!old)
        return;
    Remove(old->members, window);
    window->group = nullptr;
    DeleteIfDone(old);
}

std::vector<WindowRef> WindowList() {
    std::vector<WindowRef> out;
    Flatten(Tree().root, out);
    return out;
}

} // namespace fv::windows

using fv::windows::IsLiveGroup;
using fv::windows::IsLiveWindow;
using fv::windows::WindowList;

// Moves the window only within its own group, so windows of groups further forward can still be in
// front of it.
void BringToFront(WindowRef window) {
    if (!IsLiveWindow(window) || !window->group)
        return;
    MoveToFront(window->group->members, GroupMember{window, nullptr});
    WindowGroupRef group = window->group;
    // With this attribute the whole group also moves ahead of its siblings, but only one level up:
    // the parent group keeps its own place.
    if ((group->attributes & kWindowGroupAttrSelectAsLayer) && group->parent)
        MoveToFront(group->parent->members, GroupMember{nullptr, group});
    Notify(WindowEvent::Reordered, window);
}

// Reorders only inside the window's own group, wherever `behindWindow` is. A null or no longer
// live `behindWindow` means the back of that group.
void SendBehind(WindowRef window, WindowRef behindWindow) {
    if (!IsLiveWindow(window) || !window->group || window == behindWindow)
        return;
    std::vector<GroupMember>& members = window->group->members;
    Remove(members, window);
    auto insertAt = members.end();
    if (behindWindow && IsLiveWindow(behindWindow)) {
        // Taken after the removal, so positions don't count the moving window. With members A, {B,
        // C}, D and `behindWindow` B, the list is A, B, C, D and the position 1. The nested group
        // starts at 1, which is not greater, but D at 3 is, so the window lands between that group
        // and D.
        std::vector<WindowRef> list = WindowList();
        auto behindPos = std::find(list.begin(), list.end(), behindWindow) - list.begin();
        // Before the first member that lies wholly behind `behindWindow`.
        insertAt = std::find_if(members.begin(), members.end(), [&](const GroupMember& m) {
            WindowRef first = FirstWindow(m);
            if (!first)
                return false;
            return std::find(list.begin(), list.end(), first) - list.begin() > behindPos;
        });
    }
    members.insert(insertAt, GroupMember{window, nullptr});
    Notify(WindowEvent::Reordered, window);
    fv::windows::UpdateActivation();
}

WindowRef GetWindowList() {
    std::vector<WindowRef> list = WindowList();
    return list.empty() ? nullptr : list.front();
}

WindowRef GetNextWindow(WindowRef window) {
    std::vector<WindowRef> list = WindowList();
    auto it = std::find(list.begin(), list.end(), window);
    // `++it` runs only when the window was found, as end() must not be incremented. An unknown
    // window and the last one both give null.
    if (it == list.end() || ++it == list.end())
        return nullptr;
    return *it;
}

WindowRef FrontWindow() {
    for (WindowRef w : WindowList()) {
        if (Visible(w))
            return w;
    }
    return nullptr;
}

// Goes by the window's own class, not its group, so a document window moved into a floating group
// still counts.
WindowRef FrontNonFloatingWindow() {
    for (WindowRef w : WindowList()) {
        if (Visible(w) && !fv::windows::IsFloatingClass(w->windowClass))
            return w;
    }
    return nullptr;
}

WindowRef GetNextWindowOfClass(WindowRef inWindow, WindowClass windowClass, Boolean mustBeVisible) {
    std::vector<WindowRef> list = WindowList();
    auto it = std::find(list.begin(), list.end(), inWindow);
    if (it == list.end())
        return nullptr;
    for (++it; it != list.end(); ++it) {
        WindowRef w = *it;
        if ((windowClass == kAllWindowClasses || w->windowClass == windowClass) &&
            (!mustBeVisible || w->visible))
            return w;
    }
    return nullptr;
}

WindowRef GetFrontWindowOfClass(WindowClass windowClass, Boolean mustBeVisible) {
    for (WindowRef w : WindowList()) {
        if ((windowClass == kAllWindowClasses || w->windowClass == windowClass) &&
            (!mustBeVisible || w->visible))
            return w;
    }
    return nullptr;
}

OSStatus CreateWindowGroup(WindowGroupAttributes attributes, WindowGroupRef* outGroup) {
    if (!outGroup)
        return paramErr;
    auto* group = new OpaqueWindowGroupRef;
    group->attributes = attributes;
    group->parent = Tree().root;
    // The new group starts in front of everything else under the root, system groups included.
    Tree().root->members.insert(Tree().root->members.begin(), GroupMember{nullptr, group});
    Tree().live.insert(group);
    *outGroup = group;
    return noErr;
}

OSStatus RetainWindowGroup(WindowGroupRef group) {
    if (!IsLiveGroup(group))
        return windowGroupInvalidErr;
    ++group->refCount;
    return noErr;
}

// Drops one reference, never going below zero. A group that still has members outlives its last
// reference; PutInGroup or TakeOutOfGroup frees it when the last window leaves.
OSStatus ReleaseWindowGroup(WindowGroupRef group) {
    if (!IsLiveGroup(group))
        return windowGroupInvalidErr;
    if (IsSystemGroup(group))
        return noErr;
    if (group->refCount > 0)
        --group->refCount;
    DeleteIfDone(group);
    return noErr;
}

ItemCount GetWindowGroupRetainCount(WindowGroupRef group) {
    return IsLiveGroup(group) ? ItemCount(std::max(0L, group->refCount)) : 0;
}

WindowGroupRef GetWindowGroupOfClass(WindowClass windowClass) {
    return fv::windows::ClassGroup(windowClass);
}

OSStatus SetWindowGroupParent(WindowGroupRef group, WindowGroupRef parent) {
    if (!IsLiveGroup(group) || !IsLiveGroup(parent) || group->isRoot)
        return windowGroupInvalidErr;
    // Contains is also true when both are the same group, so this refuses a group as its own
    // parent as well as a parent from its own subtree. Either would form a loop cut off from the
    // root, and walks through it would not end.
    if (Contains(group, parent))
        return windowGroupInvalidErr;
    DetachGroup(group);
    group->parent = parent;
    parent->members.insert(parent->members.begin(), GroupMember{nullptr, group});
    Notify(WindowEvent::Reordered, nullptr);
    fv::windows::UpdateActivation();
    return noErr;
}

WindowGroupRef GetWindowGroupParent(WindowGroupRef group) {
    return IsLiveGroup(group) ? group->parent : nullptr;
}

// Windows among the siblings are skipped, and `next` means toward the back. For G2 in G1, G2, G3
// it gives G3, otherwise G1; past either end the answer is null.
WindowGroupRef GetWindowGroupSibling(WindowGroupRef group, Boolean next) {
    if (!IsLiveGroup(group) || !group->parent)
        return nullptr;
    std::vector<WindowGroupRef> siblings;
    for (const GroupMember& m : group->parent->members) {
        if (m.group)
            siblings.push_back(m.group);
    }
    auto it = std::find(siblings.begin(), siblings.end(), group);
    if (next)
        return ++it == siblings.end() ? nullptr : *it;
    return it == siblings.begin() ? nullptr : *--it;
}

OSStatus SendWindowGroupBehind(WindowGroupRef group, WindowGroupRef behindGroup) {
    if (!IsLiveGroup(group) || !group->parent)
        return windowGroupInvalidErr;
    if (behindGroup &&
        (!IsLiveGroup(behindGroup) || behindGroup->parent != group->parent || behindGroup == group))
        return windowGroupInvalidErr;
    std::vector<GroupMember>& members = group->parent->members;
    Remove(members, group);
    auto insertAt = members.end();
    if (behindGroup) {
        // The search can't fail: the checks above make `behindGroup` a different group under the
        // same parent. Stepping past it is therefore valid.
        insertAt = std::find_if(members.begin(), members.end(),
                                [&](const GroupMember& m) { return Same(m, behindGroup); });
        ++insertAt;
    }
    members.insert(insertAt, GroupMember{nullptr, group});
    Notify(WindowEvent::Reordered, nullptr);
    fv::windows::UpdateActivation();
    return noErr;
}

OSStatus GetWindowGroupAttributes(WindowGroupRef group, WindowGroupAttributes* outAttributes) {
    if (!IsLiveGroup(group) || !outAttributes)
        return windowGroupInvalidErr;
    *outAttributes = group->attributes;
    return noErr;
}

OSStatus ChangeWindowGroupAttributes(WindowGroupRef group, WindowGroupAttributes setTheseAttributes,
                                     WindowGroupAttributes clearTheseAttributes) {
    if (!IsLiveGroup(group))
        return windowGroupInvalidErr;
    // Clearing comes last, so a bit in both masks ends up clear: 001 with set 110 and clear 011
    // becomes 111, then 100.
    group->attributes = (group->attributes | setTheseAttributes) & ~clearTheseAttributes;
    return noErr;
}

OSStatus SetWindowGroup(WindowRef window, WindowGroupRef group) {
    if (!IsLiveWindow(window))
        return errInvalidWindowPtr;
    if (!IsLiveGroup(group) || group->isRoot)
        return windowGroupInvalidErr;
    fv::windows::PutInGroup(window, group);
    Notify(WindowEvent::Reordered, window);
    fv::windows::UpdateActivation();
    return noErr;
}

WindowGroupRef GetWindowGroup(WindowRef window) {
    return IsLiveWindow(window) ? window->group : nullptr;
}

Boolean IsWindowContainedInGroup(WindowRef window, WindowGroupRef group) {
    if (!IsLiveWindow(window) || !IsLiveGroup(group) || !window->group)
        return false;
    return Contains(group, window->group);
}

static std::vector<WindowRef> GroupWindows(WindowGroupRef group,
                                           WindowGroupContentOptions options) {
    std::vector<WindowRef> windows;
    Flatten(group, windows, options & kWindowGroupContentsRecurse);
    if (options & kWindowGroupContentsVisible)
        windows.erase(
            std::remove_if(windows.begin(), windows.end(), [](WindowRef w) { return !w->visible; }),
            windows.end());
    return windows;
}

// Counts groups unless kWindowGroupContentsReturnWindows is set, and the visibility option then
// plays no part. For a group holding G1, which holds G2, and G3, the result is 3 with recursion
// and 2 without.
ItemCount CountWindowGroupContents(WindowGroupRef group, WindowGroupContentOptions options) {
    if (!IsLiveGroup(group))
        return 0;
    if (options & kWindowGroupContentsReturnWindows)
        return GroupWindows(group, options).size();
    ItemCount groups = 0;
    for (const GroupMember& m : group->members) {
        if (m.group)
            groups += 1 + ((options & kWindowGroupContentsRecurse)
                               ? CountWindowGroupContents(m.group, options)
                               : 0);
    }
    return groups;
}

// The index starts at 1: of three windows, 1 is the frontmost and 3 the last, while 0 and 4 give
// errWindowNotFound and leave `outWindow` untouched. It selects among windows even without
// kWindowGroupContentsReturnWindows.
OSStatus GetIndexedWindow(WindowGroupRef group, UInt32 index, WindowGroupContentOptions options,
                          WindowRef* outWindow) {
    if (!IsLiveGroup(group) || !outWindow)
        return windowGroupInvalidErr;
    std::vector<WindowRef> windows = GroupWindows(group, options);
    if (index < 1 || index > windows.size())
        return errWindowNotFound;
    *outWindow = windows[index - 1];
    return noErr;
}
