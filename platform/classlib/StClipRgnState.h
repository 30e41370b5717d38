// The current port's clip region for a scope: saved at the start, narrowed to a rectangle
// (the part of it that lies in both), and put back at the end.
#pragma once

#include "toolbox/QuickDrawTypes.h"

class StClipRgnState {
public:
    StClipRgnState();
    // Saves the clip and narrows it to the rectangle.
    explicit StClipRgnState(const Rect& inClip);
    ~StClipRgnState();
    StClipRgnState(const StClipRgnState&) = delete;
    StClipRgnState& operator=(const StClipRgnState&) = delete;

    void ClipToIntersection(const Rect& inClip);

private:
    RgnHandle mSaved;
};
