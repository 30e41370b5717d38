/*
 * Forwards each question to the view that the reference names at that moment, tested afresh on
 * every call, and answers null, zero or a default shape while there is no view.
 */
#include "ui/main/window/CPreviewToneTarget.h"

#include "ui/main/preview/CImageView.h"

CImage* CPreviewToneTarget::GetImage() const {
    return mView ? mView->GetImage() : nullptr;
}

SPoly CPreviewToneTarget::GetNearestCrop() const {
    SPoly crop;
    if (!mView)
        return crop;
    // In multi-crop mode the view picks the crop; otherwise its one rectangle is turned into a
    // polygon.
    if (mView->GetMultiCropMode()) {
        mView->GetNearestCrop(crop);
        return crop;
    }
    TRect<double> rect;
    mView->GetCropRect(rect);
    return rect.IsEmpty() ? SPoly() : SPoly(rect);
}

unsigned char CPreviewToneTarget::GetMultiCropMode() const {
    return mView && mView->GetMultiCropMode() ? 1 : 0;
}

TRect<double> CPreviewToneTarget::GetCropRect() const {
    TRect<double> rect;
    if (mView)
        mView->GetCropRect(rect);
    return rect;
}

uint32_t CPreviewToneTarget::GetBeforeState() const {
    return mView ? uint32_t(mView->GetbeforeState()) : 0;
}
