// One length of the user interface, held at once in inches, pixels and centimetres so that every
// display unit shows it without converting again. Units are TWAIN's: 0 inches, 1 centimetres,
// 5 pixels; no other code is understood. Resolutions are in pixels per inch.
#pragma once

#include <cstdint>

class CImageValue {
public:
    CImageValue() = default;
    // Starts from zero and applies MakeValue; an unknown unit leaves the value zero.
    CImageValue(double value, uint32_t resolution, uint32_t unit);

    // Fills out from value in unit at resolution; an unknown unit leaves out unchanged.
    static void MakeValue(double value, double resolution, uint32_t unit, CImageValue& out);
    // The same with the resolution numerator / denominator, so that a resolution that is not a
    // whole number stays exact.
    static void MakeValue(double value, double numerator, double denominator, uint32_t unit,
                          CImageValue& out);

    // The stored lengths, unrounded.
    double Inches() const { return mInches; }
    double Pixels() const { return mPixels; }
    double Centimetres() const { return mCentimetres; }

private:
    double mInches = 0.0;
    double mPixels = 0.0;
    double mCentimetres = 0.0;
};
