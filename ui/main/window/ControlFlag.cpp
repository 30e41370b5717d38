// The one place that decides which controls of the scanning window may be used.
#include "ui/main/window/ControlFlag.h"

namespace {

// Bit values repeat from word to word (0x1 is in use in w[0], w[1], w[2] and w[4]), so a constant
// may only be applied to the word whose number is in its name.
enum : uint32_t {
    kW0Image = 0x1, kW0Clear = 0x2, kW0Zoom = 0x4, kW0Scan = 0x8,
    kW1MultiCrop = 0x1, kW1ResetMultiCrop = 0x2, kW1Units = 0x4, kW1KeepProportions = 0x8,
    kW1OutputSize = 0x10, kW1ScaleView = 0x20, kW1ColorMode = 0x40, kW1SizePopup = 0x40000,
    kW1Aspect = 0x80000, kW1ScaleValue = 0x100000,
    kW2Fading = 0x1, kW2Grain = 0x2, kW2Dust = 0x4, kW2Descreen = 0x20, kW2Unsharp = 0x40,
    kW2ExposureView = 0x80, kW2ExposureSet = 0x100, kW2ExposureChoice = 0x200,
    kW2HighQuality = 0x400, kW2ExposureTools = 0x4000, kW2ExposureReset = 0x8000,
    kW2Backlight = 0x20000, kW2Scratch = 0x40000,
    kW3AutoTone = 0x2, kW3Pickers = 0x10, kW3ToneView = 0x20, kW3GreyPicker = 0x40,
    kW4Crop = 0x1, kW4Move = 0x2, kW4ZoomTool = 0x4, kW4AutoCrop = 0x8, kW4Rulers = 0x100,
};

} // namespace

// Rows may share a bit, as 'SScn' and 'Scan' do, so clearing it turns off both panes. The mask
// 0xE0 of 'Stol' joins 0x20, 0x40 and 0x80 of 'Mirr', 't 90' and 't270'.
const std::vector<SControlPane>& ControlPanes() {
    static const std::vector<SControlPane> panes = {
        {{0, kW0Image, 'Imge'}, false},        {{0, kW0Clear, 'Cler'}, false},
        {{0, kW0Zoom, 'ZomB'}, false},         {{0, kW0Scan, 'SScn'}, false},
        {{0, kW0Scan, 'Scan'}, false},         {{1, kW1MultiCrop, 'MuCp'}, false},
        {{1, kW1ResetMultiCrop, 'RsMc'}, false}, {{1, kW1Units, 'aUnt'}, false},
        {{1, kW1KeepProportions, 'KPro'}, false}, {{1, kW1OutputSize, 'aWid'}, false},
        {{1, kW1OutputSize, 'aHei'}, false},   {{1, kW1ScaleView, 'vScl'}, false},
        {{1, kW1ColorMode, 'aCMd'}, false},    {{1, kW1SizePopup, 'SOSz'}, false},
        {{1, kW1SizePopup, 'sOsz'}, false},    {{1, kW1Aspect, 'sAsp'}, false},
        {{1, kW1Aspect, 'OsIC'}, false},       {{1, kW1ScaleValue, 'ScaV'}, false},
        {{2, kW2Fading, 'gerC'}, false},       {{2, kW2Grain, 'gerG'}, false},
        {{2, kW2Dust, 'reDu'}, false},         {{2, kW2Descreen, 'moIr'}, false},
        {{2, kW2Unsharp, 'unSh'}, false},      {{2, kW2ExposureView, 'maVi'}, false},
        {{2, kW2ExposureSet, 'maSe'}, false},  {{2, kW2ExposureChoice, 'maCh'}, false},
        {{2, kW2HighQuality, 'hiQu'}, false},  {{2, kW2ExposureTools, 'GEts'}, false},
        {{2, kW2ExposureReset, 'ReSe'}, false}, {{2, kW2Backlight, 'LigH'}, false},
        {{2, kW2Scratch, 'scCa'}, false},      {{3, kW3AutoTone, 'auTs'}, false},
        {{3, kW3Pickers, 'TnBB'}, true},       {{3, kW3Pickers, 'TnBM'}, true},
        {{3, kW3Pickers, 'TnBW'}, true},       {{3, kW3ToneView, 'TnVV'}, false},
        {{3, kW3GreyPicker, 'Gray'}, true},    {{4, kW4Crop, 'tCrp'}, false},
        {{4, kW4Move, 'tMvI'}, false},         {{4, kW4ZoomTool, 'tZom'}, false},
        {{4, kW4AutoCrop, 'AuCr'}, false},     {{4, kW4AutoCrop, 'SAuC'}, false},
        {{4, 0x10, 'NePo'}, false},            {{4, 0x20, 'Mirr'}, false},
        {{4, 0x40, 't 90'}, false},            {{4, 0x80, 't270'}, false},
        {{4, kW4Rulers, 'tRlr'}, false},       {{4, 0xE0, 'Stol'}, false},
    };
    return panes;
}

// After the fill with ones, each step only clears bits, so no later step can give back what an
// earlier one took away, and a control stays available only when none of its conditions rules it
// out. Bits without a rule here stay set. A null record is left alone.
void ComputeAvailableTools(const SToolInputs& in, ControlFlag* flags) {
    if (!flags)
        return;
    uint32_t* w = flags->w;
    for (int i = 0; i < 5; ++i)
        w[i] = 0xFFFFFFFF;
    const bool bw = in.colorMode == 0;

    if (in.multiCrop || in.toneSelection == 1)
        w[3] &= ~kW3ToneView;
    if (in.image) {
        if (!in.colorModeIsColour)
            w[3] &= ~kW3GreyPicker;
    } else {
        if (in.film && !in.blank)
            w[0] &= ~kW0Image;
        // 0xFE covers bits 0x2 to 0x80, that is moving, zooming, auto crop, 'NePo', mirror and
        // rotate; the crop tool (0x1) and the rulers (0x100) are decided further down.
        w[4] &= ~0xFEu;
        if (!in.blank)
            w[0] &= ~kW0Clear;
        w[3] &= ~(kW3Pickers | kW3GreyPicker);
    }
    if (in.multiCrop || (!in.image && !in.blank))
        w[0] &= ~kW0Zoom;
    // An empty crop rules out Zoom only in the plain, unzoomed view; a zoomed view or thumbnail
    // mode does not need one.
    if (!in.thumbnailMode && !in.zoomed && in.cropEmpty)
        w[0] &= ~kW0Zoom;
    if (!in.descreenValid)
        w[2] &= ~kW2Descreen;
    if (bw)
        w[2] &= ~kW2Unsharp;
    if (in.image) {
        if (in.multiCrop) {
            // Unlike the mask used without an image, 0xFF takes the crop tool too; the rulers lie
            // outside it and are cleared for multi-crop by their own test below.
            w[4] &= ~0xFFu;
            w[1] &= ~kW1Units;
        } else if (in.zoomRatioOne) {
            w[4] &= ~kW4Move;
        }
    }
    if (in.multiCrop || in.sizeFrozen || !in.freeItem || !in.cropMode)
        w[1] &= ~(kW1OutputSize | kW1KeepProportions);
    if (in.multiCrop || !in.cropMode)
        w[1] &= ~kW1SizePopup;
    if (!in.aspect || !in.cropMode)
        w[1] &= ~kW1Aspect;
    // The scale needs a base resolution at least as high as the chosen one: a base of 300 with a
    // resolution of 600 clears both scale bits, while 600 with 600 keeps them.
    if (in.multiCrop || in.sizeFrozen || in.scaleBaseDpi < in.resolution || !in.freeItem ||
        !in.cropMode)
        w[1] &= ~(kW1ScaleView | kW1ScaleValue);
    if (in.sizeFrozen)
        w[1] &= ~kW1Units;

    const uint32_t multiButtons = kW1MultiCrop | kW1ResetMultiCrop;
    if (!in.image || in.zoomed) {
        w[1] &= ~multiButtons;
    } else if (in.film) {
        // On film both buttons stay or go together, and they stay only with two or more
        // thumbnails.
        if (!(in.thumbnailMode && in.frameCount > 1))
            w[1] &= ~multiButtons;
    } else {
        if (in.sixteenBit || !in.freeItem)
            w[1] &= ~multiButtons;
        // Off film at most one of the pair survives: the button that enters multi-crop while it is
        // off, the one that resets it while it is on.
        w[1] &= in.multiCrop ? ~kW1MultiCrop : ~kW1ResetMultiCrop;
    }
    if (in.film && in.zoomed && !in.thumbnailMode)
        w[1] &= ~kW1ColorMode;
    if (in.multiCrop || in.thumbnailMode || !in.freeItem)
        w[4] &= ~kW4Rulers;

    if (!in.gercCAvailable)
        w[2] &= ~kW2Fading;
    if (bw)
        w[2] &= ~kW2Grain;
    if (!in.image || bw || in.multiCrop)
        w[2] &= ~kW2Backlight;

    // Either a changed crop or an available mode is enough here, so only the lack of both clears
    // the bit. An error on the image counts only while the image is not already in that mode.
    if (bw || !in.image || in.toneSelection == 2 || (!in.stadCropChanged && !in.stadAvailable) ||
        in.multiCrop || (in.image && !in.imageInStadMode && in.imageStadError))
        w[3] &= ~kW3AutoTone;
    if (in.image && in.multiCrop)
        w[1] &= ~kW1Units;

    if (in.film) {
        if (!in.image) {
            if (!in.blank)
                w[0] &= ~kW0Scan;
            w[4] &= ~kW4Crop;
        }
        w[4] &= ~kW4AutoCrop;
        if (in.image) {
            // A zoomed film image outside thumbnail mode loses the whole exposure group, so the
            // lock is looked at only in the remaining cases.
            if (!in.thumbnailMode && in.zoomed)
                w[2] &= ~(kW2HighQuality | kW2ExposureView | kW2ExposureTools | kW2ExposureReset);
            else if (in.fixedExposure)
                w[2] &= ~kW2ExposureTools;
            if (in.thumbnailMode) {
                w[4] &= ~(kW4ZoomTool | kW4Move);
                // With one frame Zoom goes off; with two it stays, unless a rule above has cleared
                // it.
                if (in.frameCount <= 1)
                    w[0] &= ~kW0Zoom;
            }
        } else {
            w[2] &= ~kW2ExposureTools;
            if (!in.thumbnailMode && in.zoomed && in.blank)
                w[2] &= ~kW2ExposureReset;
        }
        // The lock decides between two bits: unlocked film loses the exposure reset, locked film
        // loses high quality, so the two are never both available on film.
        if (!in.fixedExposure)
            w[2] &= ~kW2ExposureReset;
        if (in.fixedExposure)
            w[2] &= ~kW2HighQuality;
        if (in.fixedExposure || !in.image) {
            w[2] &= ~(kW2ExposureChoice | kW2ExposureSet);
        } else {
            // Reached only for an unlocked film image, where the device must support high quality
            // and an exposure data file in force blocks setting the exposure but not choosing it.
            if (!in.deviceHighQuality)
                w[2] &= ~kW2HighQuality;
            if (in.exposureData)
                w[2] &= ~kW2ExposureSet;
        }
    } else {
        w[2] &= ~(kW2ExposureTools | kW2ExposureReset | kW2ExposureView | kW2HighQuality);
    }
    if (!in.deviceScratch)
        w[2] &= ~kW2Scratch;
}
