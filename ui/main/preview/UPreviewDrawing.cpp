/*
 * Gives the preview panes their greys and patterns, a scoped focus on a pane's port, and a loop
 * that turns Carbon mouse events into window-local points. Drawing code builds a StFocusPane and
 * draws while it lives; FlushArea pushes finished pixels to the display. TrackDrag is a thin loop
 * over StMouseTracking::Next, which hands out the press point first, then one event at a time, and
 * ends once it has reported the release.
 */
#include "ui/main/preview/UPreviewDrawing.h"

#include "classlib/LException.h"
#include "classlib/LView.h"
#include "toolbox/CarbonEvents.h"
#include "toolbox/EventQueue.h"
#include "toolbox/Events.h"
#include "toolbox/MacWindows.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cstring>

namespace fv::preview {

namespace {

// How long a release whose button is already up waits for its last events.
constexpr EventTimeout kReleaseGrace = 0.05;

short gPointerShape = 0;

} // namespace

RGBColor RampGrey(int index) {
    // White to near black in fourteen steps; the lighter half in steps of 0x1111, the darker
    // half faster, as the theme's ramp runs.
    static constexpr UInt16 kRamp[14] = {0xFFFF, 0xEEEE, 0xDDDD, 0xCCCC, 0xBBBB, 0xAAAA, 0x9999,
                                         0x8888, 0x7777, 0x6666, 0x5555, 0x4444, 0x2222, 0x0000};
    // An index outside the ramp takes the nearer end, so -3 gives 0xFFFF and 20 gives 0x0000.
    const UInt16 v = kRamp[std::clamp(index, 0, 13)];
    return RGBColor{v, v, v};
}

Pattern LoadPattern(short id) {
    Handle h = GetResource('PAT ', id);
    ThrowIfResFail_(h);
    Pattern pat{};
    if (GetHandleSize(h) < Size(sizeof(pat.pat)))
        ThrowResFail();
    std::memcpy(pat.pat, *h, sizeof(pat.pat));
    return pat;
}

void SetPointerShape(short id) {
    gPointerShape = id;
}

short CurrentPointerShape() {
    return gPointerShape;
}

StFocusPane::StFocusPane(const LPane* pane) {
    GetPort(&mSavedPort);
    CGrafPtr port = pane ? pane->GetMacPort() : nullptr;
    // Returning here leaves mSavedClip null, which tells the destructor that only the port needs
    // restoring.
    if (!port)
        return;
    SetPort(port);
    GetPenState(&mSavedPen);
    mSavedClip = NewRgn();
    GetClip(mSavedClip);
    Rect revealed{};
    mExposed = pane->CalcRevealedRect(revealed) && pane->IsVisible();
    RgnHandle clip = NewRgn();
    RectRgn(clip, &revealed);
    // Intersecting with the clip already set means a focus can only narrow what the port lets
    // through.
    SectRgn(clip, mSavedClip, clip);
    SetClip(clip);
    mExposed = mExposed && !EmptyRgn(clip);
    DisposeRgn(clip);
}

StFocusPane::~StFocusPane() {
    // Clip and pen belong to the pane's port, so they go back before the saved port becomes
    // current again.
    if (mSavedClip) {
        SetClip(mSavedClip);
        DisposeRgn(mSavedClip);
        SetPenState(&mSavedPen);
    }
    SetPort(mSavedPort);
}

void FlushArea(const LPane* pane, const Rect& area) {
    CGrafPtr port = pane ? pane->GetMacPort() : nullptr;
    if (!port || EmptyRect(&area))
        return;
    RgnHandle rgn = NewRgn();
    RectRgn(rgn, &area);
    QDFlushPortBuffer(port, rgn);
    DisposeRgn(rgn);
}

StMouseTracking::StMouseTracking(WindowRef window, Point pressPort, double repeatEvery)
    : mWindow(window), mLast(pressPort), mModifiers(GetCurrentKeyModifiers()),
      mRepeatEvery(repeatEvery) {}

bool StMouseTracking::Next(Point& port, bool& held) {
    if (mDone)
        return false;
    if (mFirst) {
        mFirst = false;
        port = mLast;
        held = true;
        return true;
    }
    static const EventTypeSpec kMouseTypes[] = {{kEventClassMouse, kEventMouseDragged},
                                                {kEventClassMouse, kEventMouseUp}};
    EventRef event = nullptr;
    // Polls without waiting first, so events already queued are taken before the button's state is
    // looked at.
    if (ReceiveNextEvent(2, kMouseTypes, kEventDurationNoWait, true, &event) != noErr) {
        // A display reports the button's state a moment before the events that led to it
        // reach the queue: a released button still waits that moment for them.
        const bool down = Button();
        const EventTimeout wait = !down                ? kReleaseGrace
                                  : mRepeatEvery >= 0 ? mRepeatEvery
                                                      : kEventDurationForever;
        if (ReceiveNextEvent(2, kMouseTypes, wait, true, &event) != noErr) {
            // The button is read again because it may have come up during the wait; in that case
            // the last known point is reported as the release.
            if (down && Button()) {
                // Held still: the same place again.
                port = mLast;
                held = true;
                return true;
            }
            mDone = true;
            port = mLast;
            held = false;
            return true;
        }
    }
    Point where{};
    GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof(where), nullptr,
                      &where);
    UInt32 modifiers = 0;
    if (GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof(modifiers),
                          nullptr, &modifiers) == noErr)
        mModifiers = modifiers;
    const bool released = GetEventKind(event) == kEventMouseUp;
    ReleaseEvent(event);
    Rect content{};
    if (mWindow)
        GetWindowBounds(mWindow, kWindowContentRgn, &content);
    // Events carry screen positions: a pointer at h 340 over content starting at 300 gives 40.
    // Without a window `content` stays zero and the point stays in screen coordinates.
    mLast = Point{short(where.v - content.top), short(where.h - content.left)};
    port = mLast;
    held = !released;
    mDone = released;
    return true;
}

Point TrackDrag(WindowRef window, Point pressPort, const std::function<void(Point)>& moved) {
    StMouseTracking mouse(window, pressPort);
    Point last = pressPort, where{};
    bool held = true;
    while (held && mouse.Next(where, held)) {
        // The release passes through here too, so a button that comes up somewhere new still gets
        // a last `moved` call.
        if (where.h != last.h || where.v != last.v) {
            moved(where);
            last = where;
        }
    }
    return last;
}

} // namespace fv::preview
