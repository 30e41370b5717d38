// Which tools, buttons and setting controls of the scanning window may be used: five words of
// bits, a set bit meaning that its controls are available, and the inputs the decision reads.
#pragma once

#include "classlib/PP_Types.h"

#include <cstdint>
#include <vector>

struct ControlFlag {
    uint32_t w[5] = {0, 0, 0, 0, 0};
};

// One bit of the record and the panes it drives.
struct SControlBit {
    int word;
    uint32_t mask;
    PaneIDT pane;
};

// The panes enabled by each bit, in the order the update applies them (W0 to W4, then the
// tool group 'Stol' that follows any of the mirror and rotate bits). Rows of the histogram
// window's pickers are marked with `histogram`.
struct SControlPane {
    SControlBit bit;
    bool histogram;
};
const std::vector<SControlPane>& ControlPanes();

// What GetAvailableTools reads from the window, the capabilities and the device.
struct SToolInputs {
    bool image = false;          // the active view shows an image
    bool multiCrop = false;      // the main view in multi-crop mode with an image
    bool film = false;           // light path 1
    bool thumbnailMode = false;  // film with the thumbnail view on
    long frameCount = 0;         // thumbnails in thumbnail mode, else 0
    bool fixedExposure = false;  // film with the exposure locked
    bool exposureData = false;   // film with an exposure data file in force
    uint32_t colorMode = 3;      // 0 black and white, 1 and 2 grey, 3 to 5 colour
    bool colorModeIsColour = true;
    bool sixteenBit = false;
    bool blank = false;
    bool zoomed = false;
    bool cropEmpty = true;
    bool zoomRatioOne = true;    // the main view's zoom ratio is exactly 1.0
    bool freeItem = true;
    bool cropMode = true;
    bool aspect = true;
    bool sizeFrozen = false;
    unsigned long scaleBaseDpi = 0;
    unsigned long resolution = 0;
    bool descreenValid = true;   // the descreen choice applies to the colour mode
    uint32_t toneSelection = 0;  // the tone-selection capability (1 disables, 2 no auto tone)
    bool gercCAvailable = true;
    bool stadCropChanged = false;
    bool stadAvailable = true;
    bool imageInStadMode = false;
    bool imageStadError = false;
    bool deviceHighQuality = true; // the device has the feature of device type 6
    bool deviceScratch = true;     // the device has the feature of device type 1
};

// Starts from every bit set and clears the bits the inputs rule out.
void ComputeAvailableTools(const SToolInputs& in, ControlFlag* flags);
