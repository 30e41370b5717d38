/*
 * Converts one length between inches, centimetres and pixels and reads it back at a chosen number
 * of decimals. The MakeValue forms fill all three stored lengths together, so that the getters,
 * GetValue and Compare only pick one and trim it. Trimming goes through decimal text: RoundValue
 * uses the user's notation, OmitValue a fixed one. The setters change a single length, after which
 * the three need not agree until MakeValue runs again.
 */
#include "ui/simple/CImageValue.h"

#include "core/support/NumberText.h"
#include "toolbox/MacTypes.h"
#include "twain/TWAIN.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

// Every conversion multiplies and divides left to right in the order written, in double
// precision; nothing is rounded here.

CImageValue::CImageValue(double value, uint32_t resolution, uint32_t unit) {
    MakeValue(value, static_cast<double>(resolution), unit, *this);
}

// The length in the given unit is stored untouched and the other two are derived from it: 2 inches
// at 300 give 5.08 cm and 600 pixels. From pixels the resolution is a divisor and must not be 0,
// or the inches and centimetres come out infinite or NaN.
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

// Multiplying before dividing keeps a fractional resolution out of the arithmetic: at 200/3 pixels
// per inch, 3 inches give 200 * 3 / 3 = 200 pixels, and 200 pixels give 200 * 3 / 200 = 3 inches.
// The denominator must not be 0, nor the numerator when starting from pixels.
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

namespace {

// Each length goes through the same reader whatever its unit.
double Read(double stored, short digits, bool rounding) {
    // Negative digits ask for the stored length as it is, and rounding is then ignored.
    if (digits < 0)
        return stored;
    double v = stored;
    if (rounding)
        CImageValue::RoundValue(v, digits);
    else
        CImageValue::OmitValue(v, digits);
    return v;
}

// The value is a copy, so rounding it here doesn't reach the caller's variable.
double Written(double value, short digits) {
    if (digits >= 0)
        CImageValue::RoundValue(value, digits);
    return value;
}

} // namespace

void CImageValue::MakeValue(const unsigned char* text, double resolution, uint32_t unit,
                            CImageValue& out) {
    MakeValue(StrToDouble(text, 1), resolution, unit, out);
}

void CImageValue::SetIn(double value, short digits) {
    mInches = Written(value, digits);
}

void CImageValue::SetPx(double value, short digits) {
    mPixels = Written(value, digits);
}

void CImageValue::SetCm(double value, short digits) {
    mCentimetres = Written(value, digits);
}

double CImageValue::GetIn(short digits, bool rounding) const {
    return Read(mInches, digits, rounding);
}

double CImageValue::GetPx(short digits, bool rounding) const {
    return Read(mPixels, digits, rounding);
}

double CImageValue::GetCm(short digits, bool rounding) const {
    return Read(mCentimetres, digits, rounding);
}

double CImageValue::GetValue(uint32_t unit, short digits, bool rounding) const {
    // Digits of -1 still mean the raw length; from -2 down the unit's precision applies and the
    // rounding argument is overridden.
    const bool ownPrecision = digits <= -2;
    switch (unit) {
    case TWUN_INCHES:
        return ownPrecision ? GetIn(2, true) : GetIn(digits, rounding);
    case TWUN_CENTIMETERS:
        return ownPrecision ? GetCm(2, true) : GetCm(digits, rounding);
    case TWUN_PIXELS:
        return ownPrecision ? GetPx(0, true) : GetPx(digits, rounding);
    default:
        return 0.0;
    }
}

bool CImageValue::Compare(const CImageValue& a, const CImageValue& b, uint32_t unit, short digits,
                          bool rounding) {
    double x = 0.0;
    double y = 0.0;
    switch (unit) {
    case TWUN_INCHES:
        x = a.GetIn(digits, rounding);
        y = b.GetIn(digits, rounding);
        break;
    case TWUN_CENTIMETERS:
        x = a.GetCm(digits, rounding);
        y = b.GetCm(digits, rounding);
        break;
    case TWUN_PIXELS:
        x = a.GetPx(digits, rounding);
        y = b.GetPx(digits, rounding);
        break;
    default:
        return false;
    }
    // The tolerance is about 2.2e-16, less than the gap between neighbouring doubles above 1, so
    // there it amounts to exact equality. Lengths that differ slightly match only because the
    // digits have trimmed both alike. A NaN on either side gives false.
    return std::fabs(x - y) < std::numeric_limits<double>::epsilon();
}

void CImageValue::RoundValue(double& value, short digits) {
    Str255 text;
    DoubleToStr(value, text, digits);
    // A value too long for a text of its own keeps its own digits rather than reading as 0.
    if (text[0] != 0)
        value = StrToDouble(text, 1);
}

// With 2 digits, 2.987654321 becomes "2.987654", is cut to "2.98" and read back as 2.98. Writing
// six decimals first absorbs small arithmetic errors: 1.9999999 becomes "2.000000" and stays 2,
// where a direct cut would give 1.99. Infinity and NaN are left alone.
void CImageValue::OmitValue(double& value, short digits) {
    if (!std::isfinite(value))
        return;
    // The "%f" text, written in the C library's notation whatever the process's locale.
    char text[400];
    // The largest double needs 309 digits before the point, so 400 characters hold any finite
    // value with its sign and six decimals.
    const std::to_chars_result written =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    if (written.ec != std::errc())
        return;
    const char* end = written.ptr;
    // The end moves to the point itself for 0 digits, else to just behind the last wanted decimal.
    // Negative digits, or 6 and more, cut nothing, but the value has still been rounded to six
    // decimals.
    if (const char* point = std::find(static_cast<const char*>(text), end, '.'); point != end) {
        if (digits == 0)
            end = point;
        else if (digits > 0 && end - point > digits + 1)
            end = point + digits + 1;
    }
    double cut = 0.0;
    if (std::from_chars(text, end, cut).ec == std::errc())
        value = cut;
}
