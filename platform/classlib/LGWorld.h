// An offscreen graphics world owned by an object: made in the constructor (throwing the
// toolbox error when it cannot be), disposed in the destructor.
#pragma once

#include "toolbox/QuickDrawTypes.h"

class LGWorld {
public:
    // With a background colour the new pixels are filled with it.
    LGWorld(const Rect& inBounds, SInt16 inPixelDepth = 0, GWorldFlags inFlags = 0,
            CTabHandle inCTableH = nullptr, GDHandle inGDeviceH = nullptr,
            const RGBColor* inBackColor = nullptr);
    ~LGWorld();
    LGWorld(const LGWorld&) = delete;
    LGWorld& operator=(const LGWorld&) = delete;

    GWorldPtr GetMacGWorld() const { return mMacGWorld; }
    void GetBounds(Rect& outBounds) const { outBounds = mBounds; }
    SInt16 GetPixelDepth() const;

    // Makes the world the current port (with black foreground and white background) until
    // EndDrawing restores the one before.
    void BeginDrawing();
    void EndDrawing();

    // Copies the whole world onto inDestRect of the destination world's pixels.
    void CopyImage(GWorldPtr inDestWorld, const Rect& inDestRect, SInt16 inXferMode = srcCopy,
                   RgnHandle inMaskRegion = nullptr) const;

private:
    GWorldPtr mMacGWorld = nullptr;
    Rect mBounds{};
    CGrafPtr mSavePort = nullptr;
    GDHandle mSaveDevice = nullptr;
    bool mDrawing = false;
};
