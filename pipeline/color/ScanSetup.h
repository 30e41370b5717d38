// What colour matching reads of the scan controller's state: the selected scanner
// configuration (from the device object) and the light path and negative flag (from the
// capability store). Kept apart so that the device object and the store can change without
// touching colour matching.
#pragma once

#include "pipeline/color/ColorMatching.h"

// The setup of the scan now; the flatbed of the first configuration when there is no
// capability store.
CMMScanSetup CMMCurrentScanSetup();
