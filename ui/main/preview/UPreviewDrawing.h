// Drawing and mouse helpers shared by the preview's panes: focusing a pane (its window's port,
// clipped to what of the pane shows), the colour ramp's greys, pattern resources, the pointer
// shape by resource id, and the loop that follows the mouse while the button is held.
#pragma once

#include "classlib/LPane.h"
#include "classlib/TArray.h"
#include "toolbox/QuickDraw.h"

#include <functional>
#include <vector>

namespace fv::preview {

// A copy of an array's items, in order, to walk over (also while the array changes).
template <class T>
std::vector<T> Items(const TArray<T>& array) {
    std::vector<T> out;
    out.reserve(array.GetCount());
    for (ArrayIndexT i = 1; i <= ArrayIndexT(array.GetCount()); ++i)
        out.push_back(array[i]);
    return out;
}

// The grey of the class library's colour ramp at `index` (0 white .. 13 darkest).
RGBColor RampGrey(int index);

// An 8 x 8 'PAT ' resource; throws the class library's resource exception when it is missing.
Pattern LoadPattern(short id);

// Sets the pointer to the cursor resource `id` (0 is the arrow); the last one set is kept so
// that whoever shows the pointer (and the tests) can read it.
void SetPointerShape(short id);
short CurrentPointerShape();
// The theme's pointing hand.
constexpr short kPointingHand = -10;

// The pane's window port becomes current, clipped to the part of the pane that shows; the
// port, its clip and the pen are restored at the end. `Exposed` is false when nothing of the
// pane shows (no window, hidden, or clipped away).
class StFocusPane {
public:
    explicit StFocusPane(const LPane* pane);
    ~StFocusPane();
    StFocusPane(const StFocusPane&) = delete;
    StFocusPane& operator=(const StFocusPane&) = delete;
    bool Exposed() const { return mExposed; }

private:
    GrafPtr mSavedPort = nullptr;
    RgnHandle mSavedClip = nullptr;
    PenState mSavedPen{};
    bool mExposed = false;
};

// Sends what was drawn in `area` (window-local) of the pane's window to the display now.
void FlushArea(const LPane* pane, const Rect& area);

// Follows the mouse from a press until its release: each call to Next answers the pointer's
// window-local position (the first call the press point itself) and whether the button is
// still held; false once the release has been reported. Without `repeatEvery` a call waits for
// the pointer to move; with it, a button held still answers again after that many seconds.
class StMouseTracking {
public:
    StMouseTracking(WindowRef window, Point pressPort, double repeatEvery = -1);
    // The next position; `held` false means this is where the button came up.
    bool Next(Point& port, bool& held);
    // The mouse keys held at the last position.
    UInt32 Modifiers() const { return mModifiers; }

private:
    WindowRef mWindow;
    Point mLast;
    bool mFirst = true;
    bool mDone = false;
    UInt32 mModifiers = 0;
    double mRepeatEvery;
};

// Follows a drag from the press at `pressPort` until the release, calling `moved` with each
// window-local position that differs from the last one reported; answers the last position.
Point TrackDrag(WindowRef window, Point pressPort, const std::function<void(Point)>& moved);

} // namespace fv::preview
