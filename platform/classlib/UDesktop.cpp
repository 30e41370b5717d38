/*
 * Walks the window list from front to back to find, activate or deactivate the class library's
 * windows; a window without an LWindow is skipped. Most finders share FirstVisible, which stops at
 * the first match.
 */
#include "classlib/UDesktop.h"

namespace {

template <typename F>
LWindow* FirstVisible(F&& inAccept) {
    for (WindowRef w = GetWindowList(); w; w = GetNextWindow(w)) {
        LWindow* window = LWindow::FetchWindowObject(w);
        if (window && IsWindowVisible(w) && inAccept(window))
            return window;
    }
    return nullptr;
}

} // namespace

LWindow* UDesktop::FetchTopRegular() {
    return FirstVisible([](LWindow* w) { return w->HasAttribute(windAttr_Regular); });
}

LWindow* UDesktop::FetchTopModal() {
    return FirstVisible([](LWindow* w) { return w->HasAttribute(windAttr_Modal); });
}

LWindow* UDesktop::FetchTopFloater() {
    return FirstVisible([](LWindow* w) { return w->HasAttribute(windAttr_Floating); });
}

LWindow* UDesktop::FetchBottomFloater() {
    // Each match overwrites the one before, so the rearmost visible floater is left after the full
    // walk.
    LWindow* bottom = nullptr;
    for (WindowRef w = GetWindowList(); w; w = GetNextWindow(w)) {
        LWindow* window = LWindow::FetchWindowObject(w);
        if (window && IsWindowVisible(w) && window->HasAttribute(windAttr_Floating))
            bottom = window;
    }
    return bottom;
}

void UDesktop::Deactivate() {
    // Hidden windows are deactivated too, whereas Activate passes over them.
    for (WindowRef w = GetWindowList(); w; w = GetNextWindow(w)) {
        if (LWindow* window = LWindow::FetchWindowObject(w))
            window->Deactivate();
    }
}

void UDesktop::Activate() {
    // Floaters are left out of the choice. With a floater, a dialog and a document in that order,
    // the floater and the dialog become active and the document does not.
    LWindow* front = FirstVisible([](LWindow* w) { return !w->HasAttribute(windAttr_Floating); });
    for (WindowRef w = GetWindowList(); w; w = GetNextWindow(w)) {
        LWindow* window = LWindow::FetchWindowObject(w);
        if (window && IsWindowVisible(w) &&
            (window == front || window->HasAttribute(windAttr_Floating)))
            window->Activate();
    }
}
