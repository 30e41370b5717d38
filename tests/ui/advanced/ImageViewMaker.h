// Image views for the page's tests. The preview view's header and the tone host's cannot share
// a translation unit yet, so the page's fixtures reach views through these few calls.
#pragma once

#include "core/types/TRect.h"

class CImage;
class CImageView;
class LView;

namespace fv::test {

CImageView* MakeImageView(LView* super, CImage* image);
void SetImageViewImage(CImageView* view, CImage* image);
void SetImageViewCrop(CImageView* view, const TRect<double>& crop);
void DeleteImageView(CImageView* view);
bool ImageViewMultiCrop(CImageView* view);

} // namespace fv::test
