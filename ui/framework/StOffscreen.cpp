/*
 * Swaps the current port for a memory world in the constructor and swaps it back in the
 * destructor, which then copies the finished picture across. Both ends use the same rectangle,
 * because the world's origin is set to the port's local coordinates. If the constructor throws, no
 * destructor runs, so the port is switched only once a world exists.
 */
#include "ui/framework/StOffscreen.h"

#include "classlib/LException.h"
#include "toolbox/Appearance.h"
#include "toolbox/QuickDrawCopyBits.h"
#include "toolbox/QuickDrawDrawing.h"
#include "toolbox/QuickDrawGWorlds.h"
#include "toolbox/QuickDrawPorts.h"

StOffscreen::StOffscreen(const Rect& inRect, short inDepth, CTabHandle inColorTable,
                         GDHandle inDevice, const RGBColor* inBackColor, short inTransferMode)
    : mRect(inRect), mMode(inTransferMode) {
    GetGWorld(&mSavedPort, &mSavedDevice);
    Rect bounds = inRect;
    if (inDepth == 0) {
        // The world's depth follows the screens under the rectangle's global place.
        Point topLeft{bounds.top, bounds.left};
        Point botRight{bounds.bottom, bounds.right};
        LocalToGlobal(&topLeft);
        LocalToGlobal(&botRight);
        bounds = Rect{topLeft.v, topLeft.h, botRight.v, botRight.h};
    }
    QDErr err = NewGWorld(&mWorld, inDepth, &bounds, inColorTable, inDevice, useTempMem);
    if (err != noErr)
        err = NewGWorld(&mWorld, inDepth, &bounds, inColorTable, inDevice, 0);
    if (err != noErr) {
        mWorld = nullptr;
        Throw_(err);
    }
    if (!mWorld)
        Throw_(err_NilPointer);

    ThemeDrawingState themeState = nullptr;
    // Read while the caller's port is still current, since after SetGWorld the state would be the
    // new world's.
    if (!inBackColor)
        GetThemeDrawingState(&themeState);
    SetGWorld(mWorld, nullptr);
    // With depth 0 the bounds were global; this brings back the caller's local coordinates, and
    // the clip set next counts in them.
    SetOrigin(inRect.left, inRect.top);
    ClipRect(&inRect);
    LockPixels(GetGWorldPixMap(mWorld));
    if (inBackColor) {
        RGBBackColor(inBackColor);
    } else if (themeState) {
        SetThemeDrawingState(themeState, true);
    }
    EraseRect(&inRect);
}

StOffscreen::~StOffscreen() {
    SetGWorld(mSavedPort, mSavedDevice);
    if (!mWorld)
        return;
    RGBColor savedFore;
    RGBColor savedBack;
    GetForeColor(&savedFore);
    GetBackColor(&savedBack);
    // CopyBits tints by the port's colours; black on white copies the pixels unchanged.
    const RGBColor black{0, 0, 0};
    const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
    RGBForeColor(&black);
    RGBBackColor(&white);
    CopyBits(GetPortBitMapForCopyBits(mWorld), GetPortBitMapForCopyBits(mSavedPort), &mRect,
             &mRect, mMode, nullptr);
    RGBForeColor(&savedFore);
    RGBBackColor(&savedBack);
    UnlockPixels(GetGWorldPixMap(mWorld));
    DisposeGWorld(mWorld);
}
