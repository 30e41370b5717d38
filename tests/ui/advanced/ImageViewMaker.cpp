/*
 * Creates and finishes real preview views inside a parent view, then passes image, crop and
 * multi-crop calls straight to them, so callers can work with a CImageView they know only by
 * forward declaration.
 */
#include "ImageViewMaker.h"

#include "classlib/LPane.h"
#include "ui/main/preview/CImageView.h"

namespace fv::test {

CImageView* MakeImageView(LView* super, CImage* image) {
    auto* view = new CImageView(PaneInfoIn(super, 'ImgV', 0, 0, 40, 30));
    view->FinishCreate();
    view->SetImage(image);
    return view;
}

void SetImageViewImage(CImageView* view, CImage* image) {
    view->SetImage(image);
}

void SetImageViewCrop(CImageView* view, const TRect<double>& crop) {
    view->SetCropRect(crop, false);
}

bool ImageViewMultiCrop(CImageView* view) {
    return view->GetMultiCropMode();
}

void DeleteImageView(CImageView* view) {
    delete view;
}

} // namespace fv::test
