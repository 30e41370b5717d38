// Registers the tone windows and their panes with the class registrar, so that the advanced
// page makes them from their layouts (1003 to 1008) without knowing their classes.
#pragma once

#include "toolbox/MacTypes.h"

namespace fv::ui {

// The icons the tone windows take from the icon registry: slider thumb and level handles,
// eyedroppers, the gamma, brightness, contrast, threshold, colour and review icons.
inline constexpr SInt32 kToneWindowIcons[] = {20108, 20109, 20110, 20111, 20112, 20113,
                                              20114, 30000, 30001, 30002, 30003, 30010,
                                              30020, 30030, 30040, 30050};

void RegisterToneWindowClasses();

} // namespace fv::ui
