// The global position a window has until it is first placed: far off every screen, so that a
// window shown before anyone placed it is never seen at a place nobody chose. The settings
// record stores it for a window the user never moved.
#pragma once

#include "toolbox/MacTypes.h"

namespace fv::ui {

constexpr SInt16 kNeverPlaced = -30000;

} // namespace fv::ui
