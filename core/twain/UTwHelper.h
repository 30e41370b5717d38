// Conversions between TWAIN's fixed-point numbers, floats, frames, the platform rectangle and
// lengths in inches, centimetres and pixels. The precision of each step is part of the result:
// capability values and frames must come out bit for bit the same everywhere they are computed.
#pragma once

#include "toolbox/MacTypes.h"
#include "twain/TWAIN.h"

#include <cstdint>

class UTwHelper {
public:
    // n = f * 65536 + 0.5 in double precision, truncated toward zero to 32 bits; Whole = n >> 16
    // (arithmetic), Frac = the low 16 bits. Negative values thus move up by 1/65536. Values beyond
    // the fixed-point range hold at its ends (a resolution of 0 below gives the largest value).
    static TW_FIX32 FloatToFix32(float f);
    // Whole + Frac / 65536 in single precision.
    static float Fix32ToFloat(const TW_FIX32& x);
    // A fixed-point value as the 32-bit word a capability keeps, and back (the same bytes).
    static uint32_t Fix32ToWord(const TW_FIX32& x);
    static TW_FIX32 WordToFix32(uint32_t word);
    // FloatToFix32 and Fix32ToFloat through the word a capability keeps.
    static uint32_t FloatToWord(float f) { return Fix32ToWord(FloatToFix32(f)); }
    static float WordToFloat(uint32_t word) { return Fix32ToFloat(WordToFix32(word)); }

    // pixels / resolution, divided in single precision.
    static TW_FIX32 PixelToInch(uint32_t pixels, uint32_t resolution);
    // 2.54 * (pixels / resolution): the quotient in single, the product in double precision.
    static TW_FIX32 PixelToCm(uint32_t pixels, uint32_t resolution);
    // resolution * inches in single precision, truncated: negative products give 0, products of
    // 2^32 or more the largest unsigned value.
    static uint32_t InchToPixel(TW_FIX32 inches, uint32_t resolution);
    // resolution * (cm / 2.54) in double precision, rounded to float, then as InchToPixel.
    static uint32_t CmToPixel(TW_FIX32 cm, uint32_t resolution);

    // Each edge truncated toward zero (not rounded).
    static void TwFrameToRect(const TW_FRAME& frame, Rect& r);
    static void RectToTwFrame(const Rect& r, TW_FRAME& frame);
};

// UTwHelper::FloatToFix32, for values written into static records at load time.
TW_FIX32 ff_(float f);
TW_FIX32 ffx_(float f);
