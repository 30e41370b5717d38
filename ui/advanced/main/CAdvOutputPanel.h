// What the main window's output-size, scale and resolution operations ask of the advanced
// settings panel: its purpose item and output-size pop-up, the item ids it keeps, and its
// size, crop, scale and resolution operations. The panel implements it; the main window
// reaches it through its advanced page.
#pragma once

#include "core/types/TItem.h"
#include "core/types/TRect.h"
#include "ui/main/tables/PopupItemTables.h"

#include <cstdint>

class CImage;
class CPurposeItem;
class COutputSizeItem;
class LControl;
class CImageView;

class CAdvOutputPanel {
public:
    virtual ~CAdvOutputPanel() = default;

    // The panel's own purpose item (its sub-items are the sizes of both classes) and the size
    // selected in its output-size pop-up; the pop-up itself (the panel has no purpose pop-up).
    virtual CPurposeItem* ReturnAdvPurposeSizeItem() = 0;
    virtual COutputSizeItem* ReturnAdvOutputSizeItem() = 0;
    virtual LControl* GetAdvOutputSizeMenuPtr() = 0;

    virtual uint32_t GetCurrentPurposeItemID() = 0;
    virtual uint32_t GetCurrentOutputSizeItemID() = 0;
    // Stores the ids in the panel and on the image; 0 leaves an id as it is.
    virtual void SetCurrentItemID(uint32_t purpose, uint32_t output, CImage* image) = 0;
    // The purpose id (or class) and units that fit an image; a null pointer skips a result.
    virtual void GetPurposeItemIDAndUnits(uint32_t* purpose, uint32_t* units, CImage* image,
                                          bool) = 0;
    // Whether width and height of the image's output size are swapped (mode -1: as the image
    // or its item has it).
    virtual bool GetCurrentSwapMode(CImage* image, short mode) = 0;

    // Applies entry index of the output-size pop-up to the page in front.
    virtual void OnCommonOutputSizeItem(long index, bool resetCrop, bool setCrop,
                                        LControl* purposePopup, LControl* outputPopup,
                                        bool allImages, bool resetResolutions, bool) = 0;
    // The resolutions of the resolution pop-up, and choosing entry index (0: none of them).
    virtual const TItem<unsigned long>& GetResolutionItems() = 0;
    virtual void OnResolution(long index, bool) = 0;
    // The paper codes of the paper-size pop-up and their sizes (1/1200 inch), for the layout.
    virtual const TItem<unsigned long>& GetSupportedSizeItems() = 0;
    virtual const TItem<SDim32>& GetPaperSizeItems() = 0;

    virtual void OnKeepProportions(long on, bool, CImageView* view) = 0;
    virtual void OnResetMultipleCrop() = 0;
    virtual TRect<double> GetSavedCrop() = 0;
    virtual void ResetSavedCrop() = 0;
    virtual void OnScaleArrow(long percent, bool show, bool focus) = 0;
    virtual void OnCropChanged(const TRect<double>& crop) = 0;
    // Replaces the flag word that tells how the units were set.
    virtual void SetUnitsFlag(uint32_t flags) = 0;
};
