// The entry points of the display processing that the storage relies on: what an
// automatic-tone generation does while the image is hidden or held off. The render itself is
// in CImageRender.cpp.
#include "pipeline/image/CImage.h"

short CImage::AdaptiveGammaGenerate(const Rect& rect, unsigned char force, unsigned char unused) {
    (void)unused;
    if (mStadDisable.Get() != 0)
        return 0;
    if (!mVisible && !force) {
        mPendingStadRect = rect;
        mPendingWork |= kPendingStad;
        return 0;
    }
    mPendingWork &= ~kPendingStad;
    return 0;
}

short CImage::SetGERCC(EGercC mode, bool refresh, unsigned char drawBands) {
    if (mode != mGercC)
        mDirty = true;
    mGercC = mode;
    return refresh ? ImageProcessing(0, GetHeight(), 1, drawBands) : short(0);
}
