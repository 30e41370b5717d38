/*
 * Wraps an offscreen world whose drawing is bracketed by BeginDrawing and EndDrawing, with the
 * previous port and device saved in the object between them. The constructor uses the same pair
 * for its fill, and the destructor closes a bracket left open before disposing of the world.
 * CopyImage saves the port in locals, so it leaves an open bracket alone.
 */
#include "classlib/LGWorld.h"

#include "classlib/LException.h"
#include "toolbox/QuickDrawCopyBits.h"
#include "toolbox/QuickDrawDrawing.h"
#include "toolbox/QuickDrawGWorlds.h"
#include "toolbox/QuickDrawPorts.h"

LGWorld::LGWorld(const Rect& inBounds, SInt16 inPixelDepth, GWorldFlags inFlags,
                 CTabHandle inCTableH, GDHandle inGDeviceH, const RGBColor* inBackColor)
    : mBounds(inBounds) {
    ThrowIfOSErr_(NewGWorld(&mMacGWorld, inPixelDepth, &inBounds, inCTableH, inGDeviceH, inFlags));
    if (inBackColor) {
        BeginDrawing();
        RGBBackColor(inBackColor);
        EraseRect(&mBounds);
        EndDrawing();
    }
}

LGWorld::~LGWorld() {
    if (mDrawing)
        EndDrawing();
    DisposeGWorld(mMacGWorld);
}

SInt16 LGWorld::GetPixelDepth() const {
    return GetPixDepth(GetGWorldPixMap(mMacGWorld));
}

void LGWorld::BeginDrawing() {
    // Saving again would record this world as the port to restore. Calls are not counted: the
    // first EndDrawing closes the bracket.
    if (mDrawing)
        return;
    GetGWorld(&mSavePort, &mSaveDevice);
    SetGWorld(mMacGWorld, nullptr);
    ForeColor(blackColor);
    BackColor(whiteColor);
    mDrawing = true;
}

void LGWorld::EndDrawing() {
    if (!mDrawing)
        return;
    SetGWorld(mSavePort, mSaveDevice);
    mDrawing = false;
}

void LGWorld::CopyImage(GWorldPtr inDestWorld, const Rect& inDestRect, SInt16 inXferMode,
                        RgnHandle inMaskRegion) const {
    CGrafPtr savePort = nullptr;
    GDHandle saveDevice = nullptr;
    GetGWorld(&savePort, &saveDevice);
    SetGWorld(inDestWorld, nullptr);
    ForeColor(blackColor);
    BackColor(whiteColor);
    CopyBits(GetPortBitMapForCopyBits(mMacGWorld), GetPortBitMapForCopyBits(inDestWorld), &mBounds,
             &inDestRect, inXferMode, inMaskRegion);
    SetGWorld(savePort, saveDevice);
}
