// Message-bus codes between the tone settings owner and the tone windows.
#pragma once

enum EToneMessage : long {
    // Resets of the brightness and contrast, gamma, histogram (and final review) and tone-curve
    // windows; 5104 the threshold window's, in black and white.
    kMsgResetBriCont = 5100,
    kMsgResetGamma = 5101,
    kMsgResetHistogram = 5102,
    kMsgResetToneCurve = 5103,
    kMsgResetThreshold = 5104,
    // Take the values of a record: SToneInfo*, restore-channels flag.
    kMsgSetToneInfo = 5200,
    // Channel menu (colour flag), show and hide the tone windows; show and hide the threshold
    // window; the histogram window leaves its eyedropper.
    kMsgToneMode = 5300,
    kMsgShowToneWindows = 5301,
    kMsgHideToneWindows = 5302,
    kMsgShowThreshold = 5303,
    kMsgHideThreshold = 5304,
    kMsgLeaveEyedropper = 5305,
    // Recompute the histograms of the histogram, final-review and threshold windows: the
    // target CImage*, the clear flag.
    kMsgHistogramRecalc = 5903,
    kMsgReviewRecalc = 5904,
    kMsgThresholdRecalc = 5907,
    // The current tone parameters with 8-bit tables (SToneParam*), for the final review.
    kMsgToneParam = 5906,
};
