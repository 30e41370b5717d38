// Progress of image processing shown in the progress window 209, over one or several steps.
// The steps travel as a record of their own, so that their reading does not depend on the
// byte order of a packed word.
#pragma once

#include <cstdint>

struct SProcessingSteps {
    int16_t current = 1; // 1-based
    int16_t count = 1;
};

namespace fv::mainwindow {

// The percentage shown for `done` of `total` lines within the current step: each of the
// `count` steps takes an equal share of 100 (integer), the earlier steps counted whole.
long ProcessingPercent(unsigned long done, unsigned long total, const SProcessingSteps& steps);

} // namespace fv::mainwindow
