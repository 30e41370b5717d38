// The codes of the message bus (CMessageSender / CMessageHandler): the one place that names
// each of them. A bus message goes to every handler (or to one), and each acts only on the
// codes it knows, so a code means the same to its sender and to all its receivers. Control
// messages of panes (four-character codes) stay with their windows; the controller's
// attachment messages (10001 and up) stay with the controller.
#pragma once

// --- The main window and its previews ---
inline constexpr long kMsgImageChanged = 1000;      // OnImageChanged(p1 == 0, p2 == 0)
inline constexpr long kMsgAutoPreview = 1001;       // OnPreview(0): the automatic preview
inline constexpr long kMsgScaleMarker = 1010;       // the output scale changed on the advanced page
inline constexpr long kMsgImageChangedAgain = 1103; // as 1000, posted after a tone change
inline constexpr long kMsgPrintSizeCheck = 1104;    // the backlight print-size check
inline constexpr long kMsgBacklightChanged = 1105;  // OnLuvexImageChanged
inline constexpr long kMsgRefreshToolbar = 1600;    // redraw the tool bar
inline constexpr long kMsgShowAlert = 1800;         // an error to report: p1 the code
inline constexpr long kMsgPreviewRows = 10000;      // rows p1 to p2 of the preview arrived
inline constexpr long kMsgPreviewEnded = 11000;     // the preview's progress window closes

// --- The advanced page ---
inline constexpr long kMsgLivePreview = 2000;           // live preview of view p2
inline constexpr long kMsgReleaseCrop = 2001;           // release the crop of view p1
inline constexpr long kMsgLampOffCount = 2002;          // the lamp-off time changed
inline constexpr long kMsgExposureChanged = 2003;       // the film exposure changed
inline constexpr long kMsgExposureShield = 2004;        // measure the film exposure again, once
inline constexpr long kMsgFilmViewModeChanged = 2010;   // HandleFilmViewModeChanged
inline constexpr long kMsgThumbnailCheck = 2100;        // check the thumbnail being edited
inline constexpr long kMsgFilmTypeChanged = 2200;       // HandleChangeFilmType(p1, p2)
inline constexpr long kMsgRenderPreviews = 2201;        // re-render previews with the corrections
inline constexpr long kMsgCustomSize = 3100;            // make a custom output size
inline constexpr long kMsgMultiPhotoRun = 3101;         // the multi-photo wizard's run
inline constexpr long kMsgMultiPhotoScan = 3102;        // start the multi-photo scan
inline constexpr long kMsgMultiCropReset = 3103;        // reset the multiple crop after the run
inline constexpr long kMsgSimpleSizesChanged = 3104;    // the simple page's sizes changed
inline constexpr long kMsgAdvancedSizesChanged = 3105;  // rebuild the advanced page's sizes
inline constexpr long kMsgMultiPhotoRunEnded = 3106;    // the multi-photo wizard's run ended
inline constexpr long kMsgShowLatentToneWindows = 4001; // show the latently visible tone windows
inline constexpr long kMsgShowHideSections = 4003; // the advanced page shows and hides sections
inline constexpr long kMsgAutoTone = 6000;         // run automatic tone

// --- The tone settings owner and the tone windows: each window acts only on its own ---
inline constexpr long kMsgBriContRecompute = 5050;
inline constexpr long kMsgGammaRecompute = 5051;
inline constexpr long kMsgHistRecompute = 5052;
inline constexpr long kMsgHistRecomputeAll = 5054;
// Resets of the brightness and contrast, gamma, histogram (and final review) and tone-curve
// windows; 5104 the threshold window's, in black and white.
inline constexpr long kMsgResetBriCont = 5100;
inline constexpr long kMsgResetGamma = 5101;
inline constexpr long kMsgResetHistogram = 5102;
inline constexpr long kMsgResetToneCurve = 5103;
inline constexpr long kMsgResetThreshold = 5104;
// Take the values of a record: SToneInfo*, restore-channels flag.
inline constexpr long kMsgSetToneInfo = 5200;
// Channel menu (colour flag), show and hide the tone windows; show and hide the threshold
// window; the histogram window leaves its eyedropper.
inline constexpr long kMsgToneMode = 5300;
inline constexpr long kMsgShowToneWindows = 5301;
inline constexpr long kMsgHideToneWindows = 5302;
inline constexpr long kMsgShowThreshold = 5303;
inline constexpr long kMsgHideThreshold = 5304;
inline constexpr long kMsgLeaveEyedropper = 5305;
inline constexpr long kMsgCalcHistogram = 1101;      // OnCalcHistogram
inline constexpr long kMsgCalcAfterHistogram = 5905; // OnCalcAfterHistogram
inline constexpr long kMsgCalcHalftoneHistogram = 5908;
// Recompute the histograms of the histogram, final-review and threshold windows: the target
// CImage*, the clear flag.
inline constexpr long kMsgHistogramRecalc = 5903;
inline constexpr long kMsgReviewRecalc = 5904;
inline constexpr long kMsgThresholdRecalc = 5907;
// The current tone parameters with 8-bit tables (SToneParam*), for the final review.
inline constexpr long kMsgToneParam = 5906;
inline constexpr long kMsgHalftoneApply = 5909;
