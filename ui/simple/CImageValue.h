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

    // The number of a length-prefixed text with the user's decimal point, as the next form.
    static void MakeValue(const unsigned char* text, double resolution, uint32_t unit,
                          CImageValue& out);
    // Fills out from value in unit at resolution; an unknown unit leaves out unchanged.
    static void MakeValue(double value, double resolution, uint32_t unit, CImageValue& out);
    // The same with the resolution numerator / denominator, so that a resolution that is not a
    // whole number stays exact.
    static void MakeValue(double value, double numerator, double denominator, uint32_t unit,
                          CImageValue& out);

    // Stores one length, the other two untouched; digits 0 or more rounds it first.
    void SetIn(double value, short digits);
    void SetPx(double value, short digits);
    void SetCm(double value, short digits);

    // One length; digits 0 or more rounds it (rounding) or cuts it to that many decimals.
    double GetIn(short digits, bool rounding) const;
    double GetPx(short digits, bool rounding) const;
    double GetCm(short digits, bool rounding) const;
    // The length in a unit (0 inches, 1 centimetres, 5 pixels; 0.0 for any other). Digits -2 or
    // less take the unit's own precision: 2 decimals, pixels whole, rounded.
    double GetValue(uint32_t unit, short digits, bool rounding) const;

    // Whether two lengths read in unit with the same precision are equal; false for a unit
    // that is not understood.
    static bool Compare(const CImageValue& a, const CImageValue& b, uint32_t unit, short digits,
                        bool rounding);

    // The number the value shows as with `digits` decimals in the user's notation. Values are
    // cut, not rounded, on the way to text, so this equals OmitValue but for the decimal point
    // the text carries.
    static void RoundValue(double& value, short digits);
    // The value cut toward zero after the digits-th decimal, after rounding it to six decimals
    // (its "%f" text form).
    static void OmitValue(double& value, short digits);

    // The stored lengths, unrounded.
    double Inches() const { return mInches; }
    double Pixels() const { return mPixels; }
    double Centimetres() const { return mCentimetres; }

private:
    double mInches = 0.0;
    double mPixels = 0.0;
    double mCentimetres = 0.0;
};
