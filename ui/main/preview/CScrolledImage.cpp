/*
 * Keeps an image size and a scroll offset for a pane and converts between image and port
 * coordinates. Each conversion starts from ImageOrigin, so a new offset takes effect at once,
 * while the screen follows only when a refresh is asked for.
 */
#include "ui/main/preview/CScrolledImage.h"

#include "toolbox/QuickDraw.h"

#include <algorithm>

void CScrolledImage::ResizeImageTo(SInt32 inWidth, SInt32 inHeight, Boolean inRefresh) {
    mImageSize = {inWidth, inHeight};
    if (inRefresh)
        mPane->Refresh();
}

void CScrolledImage::ScrollImageTo(SInt32 inLeft, SInt32 inTop, Boolean inRefresh) {
    mScrollPos = {inLeft, inTop};
    if (inRefresh)
        mPane->Refresh();
}

void CScrolledImage::ScrollPinnedImageBy(SInt32 inDh, SInt32 inDv, Boolean inRefresh) {
    SPoint32 to{mScrollPos.h + inDh, mScrollPos.v + inDv};
    if (mReconcileOverhang) {
        SDimension16 frame{};
        mPane->GetFrameSize(frame);
        // The lower bound is applied last, so an image smaller than its frame stays at 0: 300 in a
        // frame of 500 gives a limit of -200, then 0.
        to.h = std::max<SInt32>(0, std::min<SInt32>(to.h, mImageSize.width - frame.width));
        to.v = std::max<SInt32>(0, std::min<SInt32>(to.v, mImageSize.height - frame.height));
    }
    ScrollImageTo(to.h, to.v, inRefresh);
}

Point CScrolledImage::ImageOrigin() const {
    Rect frame{};
    mPane->CalcPortFrameRect(frame);
    // With the frame's left at 20 and a scroll of 150 the origin is -130, so image column 200
    // lands at 70.
    return Point{short(frame.top - mScrollPos.v), short(frame.left - mScrollPos.h)};
}

Point CScrolledImage::ImageToLocal(SInt32 h, SInt32 v) const {
    const Point o = ImageOrigin();
    return Point{short(o.v + v), short(o.h + h)};
}

SPoint32 CScrolledImage::LocalToImage(Point local) const {
    const Point o = ImageOrigin();
    return SPoint32{local.h - o.h, local.v - o.v};
}

Rect CScrolledImage::ImageLocation() const {
    const Point o = ImageOrigin();
    return Rect{o.v, o.h, short(o.v + mImageSize.height), short(o.h + mImageSize.width)};
}
