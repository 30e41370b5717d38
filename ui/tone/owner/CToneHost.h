// What the tone settings owner reaches of the windows around it: the main scanning window
// (its current image and view, view state, redraws, control update, the curve builder's
// parameter block) and, through it, the tone windows that hold the values. The windows
// implement these narrow calls; the owner depends on nothing else of them.
#pragma once

#include "core/runtime/CRefCount.h"
#include "core/types/SPoly.h"
#include "core/types/TRect.h"
#include "toolbox/Files.h"

#include <cstdint>
#include <string>

class CImage;
class CCurveEditView;
struct SToneFileItem;

// An image view as the owner uses it.
class CToneTargetView {
public:
    virtual ~CToneTargetView() = default;
    // The image shown, or null.
    virtual CImage* GetImage() const = 0;
    // The crop frame in image pixels (with several, the one nearest the pointer); an empty
    // rectangle when there is none.
    virtual SPoly GetNearestCrop() const = 0;
    virtual unsigned char GetMultiCropMode() const = 0;
    // The crop rectangle in image pixels; empty when there is none.
    virtual TRect<double> GetCropRect() const { return {}; }
    // The mouse tool the view had before one of the eyedroppers was chosen.
    virtual uint32_t GetBeforeState() const { return 0; }
};

// The values the tone windows hold, per channel (0 master, 1 red, 2 green, 3 blue).
class CToneWindowValues {
public:
    virtual ~CToneWindowValues() = default;
    // Brightness and contrast window.
    virtual void GetBrightnessContrast(int32_t brightness[4], int32_t contrast[4]) const = 0;
    // Gamma window: the gammas and their reciprocals.
    virtual void GetGamma(double gamma[4], double reciprocal[4]) const = 0;
    // Histogram window.
    virtual void GetLevels(int32_t black[4], int32_t middle[4], int32_t white[4],
                           int32_t grayBalance[4]) const = 0;
    // Tone-curve window: its editor (points and tables) and its curve kinds.
    virtual const CCurveEditView& GetCurveEditor() const = 0;
    virtual void GetCurveKinds(int16_t kinds[4]) const = 0;
};

// The mouse tool of the main window's previews; 3 to 6 are the histogram window's eyedroppers.
enum EToneViewState : uint32_t {
    kViewStateCrop = 0,
    kViewStateMove = 1,
    kViewStateZoom = 2,
    kViewStateBlackPoint = 3,
    kViewStateMiddlePoint = 4,
    kViewStateWhitePoint = 5,
    kViewStateGrayPoint = 6,
};

// The main scanning window as the owner sees it.
class CToneHost {
public:
    virtual ~CToneHost() = default;
    virtual CImage* GetCurrentImage() = 0;
    virtual CToneTargetView* GetCurrentImageView() = 0;
    virtual EToneViewState GetViewState() = 0;
    virtual void SetViewState(EToneViewState state) = 0;
    // Shows the view's image again.
    virtual void RefreshImage(CToneTargetView* view) = 0;
    virtual void UpdateControls() = 0;
    // The parameter block handed through to the curve builder (may be null).
    virtual const void* GetWindingParam() = 0;
    // Raised while the controls are updated after automatic tone, so that the window enables
    // its automatic-tone menu.
    virtual CRefCount* GetAutoToneMenuCount() = 0;
    virtual const CToneWindowValues& GetToneWindows() = 0;
    // The image view under the mouse, or null.
    virtual CToneTargetView* GetPointedImageView() { return nullptr; }
    // Has every image view report the pointer ('mSPx') while the final review is shown.
    virtual void SetFetchPixelMode(bool) {}
};

// The platform's file chooser as the tone-file commands use it. Each call answers noErr with
// the chosen file, userCanceledErr when the user cancelled, or another error.
class CToneFileChooser {
public:
    struct SOptions {
        std::string title;
        std::string saveName;   // proposed name (save only)
        std::string formatName; // the one entry of the format menu
        bool hasDefaultLocation = false;
        FSSpec defaultLocation{}; // a file (its folder is shown) or a folder
        // Open only: which items are listed (see ToneFileFilter).
        bool (*filter)(const SToneFileItem& item, short filterMode) = nullptr;
    };
    virtual ~CToneFileChooser() = default;
    virtual OSErr ChooseFileToSave(const SOptions& options, FSSpec& chosen) = 0;
    virtual OSErr ChooseFileToOpen(const SOptions& options, FSSpec& chosen) = 0;
};
