#include "toolbox/WindowServer.h"

#include "toolbox/WindowInternal.h"

#include <algorithm>
#include <vector>

namespace fv::windows {

namespace {

std::vector<WindowObserver*>& Observers() {
    static auto* observers = new std::vector<WindowObserver*>;
    return *observers;
}

PointerShape gCursor = PointerShape::Arrow;
PointerImage gCursorImage;

void TellCursorChanged() {
    std::vector<WindowObserver*> observers = Observers();
    for (WindowObserver* observer : observers)
        observer->CursorChanged(gCursor);
}

} // namespace

void SetPointerShape(PointerShape shape) {
    // An Image shape comes with its picture only.
    if (shape == gCursor || shape == PointerShape::Image)
        return;
    gCursor = shape;
    TellCursorChanged();
}

void SetPointerImage(const PointerImage& image) {
    if (gCursor == PointerShape::Image && image == gCursorImage)
        return;
    gCursor = PointerShape::Image;
    gCursorImage = image;
    TellCursorChanged();
}

PointerImage CurrentPointerImage() {
    return gCursorImage;
}

PointerShape CurrentPointerShape() {
    return gCursor;
}

void AddObserver(WindowObserver* observer) {
    if (observer &&
        std::find(Observers().begin(), Observers().end(), observer) == Observers().end())
        Observers().push_back(observer);
}

void RemoveObserver(WindowObserver* observer) {
    auto& list = Observers();
    list.erase(std::remove(list.begin(), list.end(), observer), list.end());
}

void Notify(WindowEvent what, WindowRef window, const Rect& area) {
    // The display opens lazily, when there is something to show.
    if (what == WindowEvent::Shown)
        HasDisplay();
    // A copy, so that an observer may add or remove observers while it is told.
    std::vector<WindowObserver*> observers = Observers();
    WindowChange change{what, window, area};
    for (WindowObserver* observer : observers)
        observer->WindowChanged(change);
}

} // namespace fv::windows
