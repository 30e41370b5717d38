#include "core/controller/CIop.h"

#include "toolbox/MacErrors.h"

// Placeholders until scan parameters are built: no image is described.
TW_UINT16 CIop::GetImageInfo(TW_IMAGEINFO*) { return TWRC_FAILURE; }
short CIop::SetScanParameter(unsigned char, unsigned long, const TRect<double>*) {
    return unimpErr;
}
short CIop::GetPrevParam(void*, unsigned long, const TRect<double>&) { return unimpErr; }
short CIop::GetScanParam(void*) { return unimpErr; }
short CIop::CreateNewImage(const Rect&, long, long) { return unimpErr; }
short CIop::GetCommonScanParam(void*) { return unimpErr; }
