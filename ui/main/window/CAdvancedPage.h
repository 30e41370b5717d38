// What the scanning window and its simple page ask of the advanced page: its start-up, page
// switching, and the settings operations the simple page translates its choices into. The
// advanced page (panel 2 of the window's page view) implements it.
#pragma once

#include "core/types/EColorMode.h"
#include "core/types/TItem.h"
#include "core/types/TRect.h"

#include <cstdint>

class CImage;
class CImageView;
class LPopupButton;

class CAdvancedPage {
public:
    virtual ~CAdvancedPage() = default;

    // Start-up: the page's own set-up (its tone windows), then its settings once loaded.
    virtual void Initialize() = 0;
    virtual void InitializeSetting() = 0;
    // Page switching; LeaveAdvanceMode answers false to keep the page.
    virtual void EnterAdvanceMode() = 0;
    virtual bool LeaveAdvanceMode() = 0;
    virtual void StatusColorMode() = 0;
    virtual void UpdateScaleValue(unsigned char) = 0;
    virtual void SetUnitsFlag(uint32_t flags) = 0;

    // Crop and scale.
    virtual void OnScaleArrow(long percent, bool show, bool focus) = 0;
    virtual void ResetSavedCrop() = 0;
    virtual void SetSavedCrop(const TRect<double>& crop) = 0;
    virtual void OnCropChanged(const TRect<double>& crop) = 0;
    virtual void OnResetMultipleCrop() = 0;
    virtual void OnKeepProportions(long on, bool, CImageView* view) = 0;
    virtual void ScaleAdjust(CImage* image, unsigned char) = 0;
    // A single click outside the crop of a free size (the crop goes once the double-click
    // time has passed) and the double click that cancels it.
    virtual void StartReleaseCrop() {}
    virtual void StopReleaseCrop() {}

    // Source, purpose, output size, resolution and colour mode.
    // Entry 1 flatbed, 2 negative film, 3 positive film; the page's 'aIms' then shows the
    // source in force.
    virtual void OnImageSource(long index, bool checkAdapter, unsigned char) = 0;
    virtual void GetCurrentItemID(uint32_t* purposeId, uint32_t* outputId, CImage* image) = 0;
    virtual void SetCurrentPurposeItemID(uint32_t id) = 0;
    virtual void ChangeToAdaptationItem() = 0;
    virtual const TItem<unsigned long>& GetResolutionItems() = 0;
    virtual void OnResolution(long index, bool) = 0;
    virtual void OnCommonOutputSizeItem(long index, bool resetCrop, bool refresh,
                                        LPopupButton* purposePopup, LPopupButton* outputPopup,
                                        bool allImages, bool, bool) = 0;
    // The 1-based entry of a colour mode in the page's colour-mode table, -1 when absent.
    virtual short GetColorModeIndex(EColorMode mode) = 0;
    virtual void OnColorMode(long index, unsigned char sameSource, unsigned char) = 0;
    virtual void OutSizeProportion() = 0;
    virtual void BuildPurposeItem(unsigned char, unsigned char, unsigned char, unsigned char,
                                  unsigned char) = 0;
    virtual void CheckAndApplyOtherImage() = 0;
    virtual void ApplyOtherImageforCustom() = 0;
    virtual void ApplyLivePreviewOtherImage(unsigned char, unsigned char) = 0;
    virtual void ApplyUnitsOtherImage() = 0;

    // Image corrections, by entry of the on/off table (1 on, 2 off).
    virtual void OnFilterDescreen(long index, unsigned char) = 0;
    virtual void OnFilterUnSharp(long index, unsigned char, unsigned char sourceChanged) = 0;
};
