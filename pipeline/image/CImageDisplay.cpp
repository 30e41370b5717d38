// The fading-correction setting of the display processing. The render itself is in
// CImageRender.cpp, the automatic tone in CImageAnalysis.cpp.
#include "pipeline/image/CImage.h"

short CImage::SetGERCC(EGercC mode, bool refresh, unsigned char drawBands) {
    if (mode != mGercC)
        mDirty = true;
    mGercC = mode;
    return refresh ? ImageProcessing(0, GetHeight(), 1, drawBands) : short(0);
}
