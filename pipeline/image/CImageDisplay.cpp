// The entry points of the display processing that the storage relies on: what a render and an
// automatic-tone generation do while the image is hidden or refreshing is held off. The block
// pipeline that draws into the offscreen and the tone analysis build on these.
#include "pipeline/image/CImage.h"

short CImage::ImageProcessing(long first, long last, unsigned char fullRender,
                              unsigned char drawBands) {
    (void)first, (void)last, (void)fullRender, (void)drawBands;
    if (mRefreshDisable.Get() != 0)
        return 0;
    if (!mVisible) {
        mPendingWork |= kPendingRender;
        return 0;
    }
    mImageState &= ~kStateRenderAgain;
    return short(LoadRawImage());
}

short CImage::SetGERCC(EGercC mode, bool refresh, unsigned char drawBands) {
    if (mode != mGercC)
        mDirty = true;
    mGercC = mode;
    return refresh ? ImageProcessing(0, GetHeight(), 1, drawBands) : short(0);
}
