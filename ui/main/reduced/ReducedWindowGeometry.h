// The size the reduced film window takes on the main screen: 90 % of the screen's height at the
// window's proportions, or 90 % of its width when that is too wide, never below the minimum.
#pragma once

#include "classlib/LPane.h"

#include <cstdint>

namespace fv::reduced {

// screenHeight counts the menu bar; all arithmetic is on whole numbers.
SDimension16 CenteredWindowSize(uint32_t screenWidth, uint32_t screenHeight, uint32_t width,
                                uint32_t height, uint32_t minWidth, uint32_t minHeight);

} // namespace fv::reduced
