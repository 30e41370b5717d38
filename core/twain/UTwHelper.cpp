/*
 * Converts between TWAIN fixed-point values and floats, capability words, rectangles and pixel
 * lengths. Values headed for the host end in FloatToFix32, and values coming back start in
 * Fix32ToFloat. No state is kept, so calls need no order.
 */
#include "core/twain/UTwHelper.h"

#include "core/types/EdgeConversion.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// An edge of the platform rectangle: truncated toward zero; the one value a fixed-point frame
// edge can reach beyond 16 bits (32767.99..., which rounds to 32768 as a float) is held at the
// largest edge.
int16_t EdgeFromFix32(const TW_FIX32& x) {
    int32_t v = fv::geometry::TruncToInt32(UTwHelper::Fix32ToFloat(x));
    if (v > std::numeric_limits<int16_t>::max())
        return std::numeric_limits<int16_t>::max();
    if (v < std::numeric_limits<int16_t>::min())
        return std::numeric_limits<int16_t>::min();
    return static_cast<int16_t>(v);
}

} // namespace

TW_FIX32 UTwHelper::FloatToFix32(float f) {
    const double n = static_cast<double>(f) * 65536.0 + 0.5;
    const int32_t fixed = fv::geometry::TruncToInt32(n);
    TW_FIX32 x;
    // The arithmetic shift rounds down, so Frac always adds to Whole: 1.5 gives 1 and 32768, while
    // -0.5 gives -1 and 32769.
    x.Whole = static_cast<TW_INT16>(fixed >> 16);
    x.Frac = static_cast<TW_UINT16>(static_cast<uint32_t>(fixed) & 0xFFFF);
    return x;
}

float UTwHelper::Fix32ToFloat(const TW_FIX32& x) {
    // A float has 24 significant bits, so from 256 up the lowest bits of Frac can be lost.
    return static_cast<float>(x.Whole) + static_cast<float>(x.Frac) / 65536.0f;
}

uint32_t UTwHelper::Fix32ToWord(const TW_FIX32& x) {
    uint32_t word;
    // The word is a memory image, not a 16.16 number, so compare or store it but do no arithmetic
    // on it.
    std::memcpy(&word, &x, sizeof word);
    return word;
}

TW_FIX32 UTwHelper::WordToFix32(uint32_t word) {
    TW_FIX32 x;
    std::memcpy(&x, &word, sizeof x);
    return x;
}

TW_FIX32 UTwHelper::PixelToInch(uint32_t pixels, uint32_t resolution) {
    return FloatToFix32(static_cast<float>(pixels) / static_cast<float>(resolution));
}

TW_FIX32 UTwHelper::PixelToCm(uint32_t pixels, uint32_t resolution) {
    const float inches = static_cast<float>(pixels) / static_cast<float>(resolution);
    return FloatToFix32(static_cast<float>(2.54 * inches));
}

uint32_t UTwHelper::InchToPixel(TW_FIX32 inches, uint32_t resolution) {
    // Truncation can cost a pixel on the way back: 100 pixels at 300 become 21845/65536 inch,
    // which gives 99.
    const float product = static_cast<float>(resolution) * Fix32ToFloat(inches);
    return fv::geometry::ClampToUInt32(product);
}

uint32_t UTwHelper::CmToPixel(TW_FIX32 cm, uint32_t resolution) {
    const double product = static_cast<double>(resolution) * (Fix32ToFloat(cm) / 2.54);
    return fv::geometry::ClampToUInt32(static_cast<float>(product));
}

void UTwHelper::TwFrameToRect(const TW_FRAME& frame, Rect& r) {
    r.left = EdgeFromFix32(frame.Left);
    r.top = EdgeFromFix32(frame.Top);
    r.right = EdgeFromFix32(frame.Right);
    r.bottom = EdgeFromFix32(frame.Bottom);
}

void UTwHelper::RectToTwFrame(const Rect& r, TW_FRAME& frame) {
    // Edges of zero or more survive the trip back through TwFrameToRect, as the added half is
    // truncated away.
    frame.Left = FloatToFix32(r.left);
    frame.Top = FloatToFix32(r.top);
    frame.Right = FloatToFix32(r.right);
    frame.Bottom = FloatToFix32(r.bottom);
}

TW_FIX32 ff_(float f) {
    return UTwHelper::FloatToFix32(f);
}

TW_FIX32 ffx_(float f) {
    return UTwHelper::FloatToFix32(f);
}
