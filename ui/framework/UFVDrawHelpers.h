// Small drawing helpers the framework's controls share: owned regions, the current port's
// pixels for copies, and blending a rectangle toward a colour.
#pragma once

#include "toolbox/QuickDraw.h"

#include <memory>
#include <type_traits>

namespace UFVDraw {

using UniqueRgn = std::unique_ptr<std::remove_pointer_t<RgnHandle>, decltype(&DisposeRgn)>;

inline UniqueRgn MakeRgn(RgnHandle inRgn) {
    return UniqueRgn(inRgn, &DisposeRgn);
}

inline RGBColor Grey(UInt16 inLevel) {
    return RGBColor{inLevel, inLevel, inLevel};
}

// The current port's pixels, as copies take them.
const BitMap* PortBits();

// Paints the current clip's part of the rectangle in the blend mode: each channel becomes
// (C x W + old x (65535 - W)) / 65535. The foreground colour and pen are kept.
void BlendRect(const Rect& inRect, const RGBColor& inToward, UInt16 inWeight);

} // namespace UFVDraw
