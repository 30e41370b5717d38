#include "ui/simple/CImageValue.h"

#include "twain/TWAIN.h"

// Every conversion multiplies and divides left to right in the order written, in double
// precision; nothing is rounded here.

CImageValue::CImageValue(double value, uint32_t resolution, uint32_t unit) {
    MakeValue(value, static_cast<double>(resolution), unit, *this);
}

void CImageValue::MakeValue(double value, double resolution, uint32_t unit, CImageValue& out) {
    switch (unit) {
    case TWUN_INCHES:
        out.mInches = value;
        out.mCentimetres = value * 2.54;
        out.mPixels = resolution * value;
        return;
    case TWUN_CENTIMETERS:
        out.mCentimetres = value;
        out.mInches = value / 2.54;
        out.mPixels = resolution * value / 2.54;
        return;
    case TWUN_PIXELS:
        out.mPixels = value;
        out.mInches = value / resolution;
        out.mCentimetres = 2.54 * value / resolution;
        return;
    default:
        return;
    }
}

void CImageValue::MakeValue(double value, double numerator, double denominator, uint32_t unit,
                            CImageValue& out) {
    switch (unit) {
    case TWUN_INCHES:
        out.mInches = value;
        out.mCentimetres = value * 2.54;
        out.mPixels = numerator * value / denominator;
        return;
    case TWUN_CENTIMETERS:
        out.mCentimetres = value;
        out.mInches = value / 2.54;
        out.mPixels = numerator * value / denominator / 2.54;
        return;
    case TWUN_PIXELS:
        out.mPixels = value;
        out.mInches = value * denominator / numerator;
        out.mCentimetres = 2.54 * value * denominator / numerator;
        return;
    default:
        return;
    }
}
