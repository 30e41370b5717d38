// Free functions of the data source's geometry: lengths between resolutions and units, rounding,
// and packing two 16-bit values into one 32-bit word.
//
// A resolution of 0 stands for the base resolution of previews, 3200 / 48 pixels per inch.
#pragma once

#include "core/types/EdgeConversion.h"
#include "core/types/TRect.h"
#include "toolbox/MacTypes.h"

#include <cmath>
#include <cstdint>
#include <type_traits>

class CImageValue;

namespace fv::geometry {

inline double ConvertResDouble(double value, double fromRes, double toRes) {
    if (fromRes == toRes)
        return value;
    if (fromRes == 0.0)
        return ConvertResDouble(value * 48.0, 3200.0, toRes);
    if (toRes == 0.0)
        return ConvertResDouble(value, fromRes, 3200.0) / 48.0;
    return value * toRes / fromRes;
}

} // namespace fv::geometry

// value measured at fromRes re-expressed at toRes. Unsigned results are truncated toward zero;
// the steps through the base resolution go through doubles and are clamped (32-bit) or cut to
// 16 bits. Integer products are formed in 64 bits, so large values do not wrap.
template <class T>
T ConvertRes_(T value, std::type_identity_t<T> fromRes, std::type_identity_t<T> toRes) {
    static_assert(std::is_same_v<T, double> || std::is_same_v<T, uint32_t> ||
                      std::is_same_v<T, uint16_t>,
                  "ConvertRes_ works on double, uint32_t or uint16_t values");
    using namespace fv::geometry;
    if constexpr (std::is_same_v<T, double>) {
        return ConvertResDouble(value, fromRes, toRes);
    } else {
        if (fromRes == toRes)
            return value;
        if (fromRes == 0 || toRes == 0) {
            double d = ConvertResDouble(value, fromRes, toRes);
            if constexpr (std::is_same_v<T, uint32_t>)
                return ClampToUInt32(d);
            else
                return static_cast<uint16_t>(TruncToInt64(d));
        }
        if constexpr (std::is_same_v<T, uint32_t>) {
            uint64_t q = static_cast<uint64_t>(value) * toRes / fromRes;
            return q > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(q);
        } else {
            int64_t q = static_cast<int64_t>(value) * toRes / fromRes;
            return static_cast<uint16_t>(q);
        }
    }
}

// out = in with left and right converted from fromResX to toResX and top and bottom from fromResY
// to toResY, each through the double form of ConvertRes_; integer edges are then truncated
// (clamped to the unsigned 32-bit range for uint32_t edges).
template <class T>
void GetContrastBounds(short fromResX, short fromResY, const TRect<T>& in, short toResX,
                       short toResY, TRect<T>& out) {
    using namespace fv::geometry;
    TRect<T> r;
    r.left = ConvertEdge<T>(ConvertResDouble(in.left, fromResX, toResX));
    r.right = ConvertEdge<T>(ConvertResDouble(in.right, fromResX, toResX));
    r.top = ConvertEdge<T>(ConvertResDouble(in.top, fromResY, toResY));
    r.bottom = ConvertEdge<T>(ConvertResDouble(in.bottom, fromResY, toResY));
    out = r;
}

template <class T>
void GetContrastBounds(short fromRes, const TRect<T>& in, short toRes, TRect<T>& out) {
    GetContrastBounds(fromRes, fromRes, in, toRes, toRes, out);
}

inline double PixelToInch_(double res, double px) {
    return px / res;
}
inline double PixelToCm_(double res, double px) {
    return 2.54 * px / res;
}
inline double InchToPixel_(double res, double inches) {
    return res * inches;
}
inline double CmToPixel_(double res, double cm) {
    return res * cm / 2.54;
}
inline double InchToCm_(double inches) {
    return 2.54 * inches;
}
inline double CmToInch_(double cm) {
    return cm / 2.54;
}

// Fills out from value in unit (0 inches, 1 centimetres, 5 pixels) at resolution res; any other
// unit leaves out unchanged.
void MakeValue_(double value, double res, uint32_t unit, CImageValue& out);

// Two decimals, half-up for positive values: the integer part of 100 * (x + 0.005), over 100.
inline double Round_(double x) {
    return std::trunc(100.0 * (x + 0.005)) / 100.0;
}

// The resolution, or 67 for the base resolution 0.
inline long Reso_(long res) {
    return res == 0 ? 67 : res;
}

// right - left and bottom - top as signed 16-bit values; an inverted rectangle gives a negative
// size.
inline int16_t Width_(const Rect& r) {
    return static_cast<int16_t>(r.right - r.left);
}
inline int16_t Height_(const Rect& r) {
    return static_cast<int16_t>(r.bottom - r.top);
}

// The first argument goes into the LOW 16 bits and is read back with HiWord_; the second goes into
// the high 16 bits and is read back with LoWord_. Packed words are stored so in capability values
// and settings files.
constexpr uint32_t MakeUInt32_(uint16_t a, uint16_t b) {
    return a + (uint32_t(b) << 16);
}
constexpr uint16_t LoWord_(uint32_t v) {
    return static_cast<uint16_t>(v >> 16);
}
constexpr uint16_t HiWord_(uint32_t v) {
    return static_cast<uint16_t>(v & 0xFFFF);
}

template <class T>
constexpr T Min_(T a, T b) {
    return a < b ? a : b;
}

template <class T>
constexpr T Max_(T a, T b) {
    return a < b ? b : a;
}

template <class T>
void Swap_(T& a, T& b) {
    T t = a;
    a = b;
    b = t;
}
