// Drawing redirected into an offscreen picture for a scope: the guard makes an offscreen
// world over a rectangle of the current port (in its local coordinates) current, cleared to
// a background; at its end the picture is copied onto the port in one piece, so that a
// complex drawing never shows half done.
#pragma once

#include "toolbox/QuickDrawTypes.h"

class StOffscreen {
public:
    // Depth 0 takes the depth of the deepest screen the rectangle covers. Without a background
    // colour the port's theme drawing state gives the background. Throws the class library's
    // exception (the memory status, or 'nilP') when no world can be made; the port is then
    // untouched.
    StOffscreen(const Rect& inRect, short inDepth, CTabHandle inColorTable, GDHandle inDevice,
                const RGBColor* inBackColor, short inTransferMode);
    ~StOffscreen();
    StOffscreen(const StOffscreen&) = delete;
    StOffscreen& operator=(const StOffscreen&) = delete;

    GWorldPtr GetMacGWorld() const { return mWorld; }

private:
    GWorldPtr mWorld = nullptr;
    Rect mRect;
    CGrafPtr mSavedPort = nullptr;
    GDHandle mSavedDevice = nullptr;
    short mMode;
};
