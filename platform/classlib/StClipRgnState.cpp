/*
 * Saves and restores the clip through GetClip and SetClip, which act on the current port, so the
 * port current at construction must be current again at destruction.
 */
#include "classlib/StClipRgnState.h"

#include "toolbox/QuickDrawPorts.h"
#include "toolbox/QuickDrawRegions.h"

StClipRgnState::StClipRgnState() : mSaved(NewRgn()) {
    GetClip(mSaved);
}

StClipRgnState::StClipRgnState(const Rect& inClip) : StClipRgnState() {
    ClipToIntersection(inClip);
}

StClipRgnState::~StClipRgnState() {
    SetClip(mSaved);
    DisposeRgn(mSaved);
}

void StClipRgnState::ClipToIntersection(const Rect& inClip) {
    RgnHandle narrowed = NewRgn();
    RectRgn(narrowed, &inClip);
    RgnHandle current = NewRgn();
    GetClip(current);
    // SectRgn allows its destination to be one of its sources.
    SectRgn(current, narrowed, narrowed);
    SetClip(narrowed);
    DisposeRgn(current);
    DisposeRgn(narrowed);
}
