// The system's own message codes (-20001 to -20066): the one place that names each of them.
// ShowMessage turns a code into its alert through the table in ShowMessage.cpp, whose texts
// are the string lists of resources/strings-messages.r (beside each name: its text, shortened).
// The toolbox's own result codes (memFullErr -108, userCanceledErr -128, ...) are named in
// platform/toolbox/MacErrors.h; scanner and driver status codes are zero and positive.
#pragma once

inline constexpr short kAskDiscardPreview = -20001; // "The preview will be discarded..."
inline constexpr short kFileUnusableErr = -20002;   // "The file "%s" cannot be used."
inline constexpr short kAskKeepSettings = -20003;   // "Do you want to keep the current settings?"
inline constexpr short kSlowDescreenWithUnsharp = -20004; // "...both on. The scan may take longer."
// No entry of its own: "An error occurred." A step of the scan or of image processing failed.
inline constexpr short kGeneralErr = -20005;
inline constexpr short kDescreenWithUnsharp = -20006; // "...cannot be used together."
inline constexpr short kAreaTooSmallErr = -20007;     // "The selected area is too small."
inline constexpr short kResolutionListErr = -20009;   // "Enter one of these resolutions: ..."
inline constexpr short kFileDamagedErr = -20010;      // "The file is damaged."
inline constexpr short kValueRangeErr = -20011;       // "The value is out of range."
inline constexpr short kScaleRangeErr = -20012;       // "Enter a value from %d to %d."
inline constexpr short kNoImageMemory = -20013;       // "There is not enough memory..."
inline constexpr short kSettingsNotApplied = -20014;  // "Some settings could not be applied."
inline constexpr short kNothingFound = -20015; // "No picture was found (in the selected area)."
inline constexpr short kConfirmPaperSize =
    -20016;                                     // "Changing the paper size discards the preview..."
inline constexpr short kCannotSaveErr = -20017; // "The file cannot be saved."
inline constexpr short kToneMismatchErr = -20018; // "The tone settings do not fit the colour mode."
inline constexpr short kToneFileErr = -20019;     // "The tone settings cannot be written or read."
inline constexpr short kCannotProcessErr = -20020;    // "The image cannot be processed with..."
inline constexpr short kCannotOpenFileErr = -20022;   // "The file "%s" cannot be opened."
inline constexpr short kConfirmLightSource = -20023;  // "Changing the light source discards..."
inline constexpr short kNoFilmAdapter = -20024;       // "The scanner did not answer as expected..."
inline constexpr short kImageTooLargeErr = -20025;    // "The image is too large to be processed."
inline constexpr short kResolutionRangeErr = -20026;  // "Enter a value from %d to %d."
inline constexpr short kConfirmCalibration = -20028;  // "Calibrating discards the preview..."
inline constexpr short kConfirmSourceChange = -20030; // "Changing the document source discards..."
inline constexpr short kOutsideRangeErr = -20031;     // "The value is outside the allowed range."
inline constexpr short kConfirmDiscardPreview =
    -20032;                                      // "The current preview will be discarded..."
inline constexpr short kAskMakeFolder = -20033;  // "The folder "%s" does not exist. ...create it?"
inline constexpr short kNoFrameChecked = -20036; // "Select a frame first."
inline constexpr short kNoDustRemovalWith = -20037;     // "Dust removal cannot be used with "%s"."
inline constexpr short kFolderNotWritable = -20038;     // "The folder "%s" cannot be written to."
inline constexpr short kConfirmFilmTypeChange = -20039; // "Changing the film type discards..."
// "The scan was stopped." ("...by the scanner." with the flag byte set): the film preview found
// no frame to show.
inline constexpr short kNoFrameFound = -20040;
inline constexpr short kFileUnreadableErr = -20042;  // "The file "%s" cannot be read."
inline constexpr short kConfirmScaleFactor = -20043; // "The scale factor is %.2f. ...scan anyway?"
inline constexpr short kConfirmLongScan = -20044;    // "The scan may take a long time..."
inline constexpr short kAskClose = -20045;           // "Do you want to close the scanner window?"
inline constexpr short kDataFileUnreadableErr = -20046; // "The file "%s" cannot be read."
inline constexpr short kConfirmModeChange = -20047;  // "Changing the mode discards the preview..."
inline constexpr short kConfirmReset = -20048;       // "The settings will be reset..."
inline constexpr short kConfirmRemoveAreas = -20049; // "The selected areas will be removed..."
inline constexpr short kConfirmScanAgain = -20050;   // "The image will be scanned again..."
inline constexpr short kAskSaveChanges = -20052;     // "Do you want to save the changes?"
inline constexpr short kOutputTooLarge = -20053;     // "The output image is too large. ...%d by %d"
inline constexpr short kCustomNoFreeIDErr = -20054;  // "No more custom sizes can be added."
inline constexpr short kCustomSameNameInClassErr = -20055; // "A custom size named "%s" exists..."
inline constexpr short kCustomNameTakenErr = -20056;       // "The name "%s" is used already..."
inline constexpr short kCustomRatioErr = -20060;           // "...do not fit the allowed ratio."
inline constexpr short kCustomDeleteConfirm =
    -20061; // "Do you want to delete the custom size "%s"?"
inline constexpr short kCustomSizeRangeErr = -20062; // "Enter a size from %s to %s ..."
inline constexpr short kConfirmFilmType = -20063; // "Changing the film type discards the zoomed..."
inline constexpr short kOutputSizeTooLarge = -20064; // "The output size cannot be used..."
inline constexpr short kFolderFullErr = -20065;      // "The folder's disk is full..."
inline constexpr short kFileNotSavedErr = -20066;    // "The file "%s" cannot be saved: %s."
