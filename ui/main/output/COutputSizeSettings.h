// The main window's answers about what a scan produces: which purpose and output-size items
// belong to an image, whether it is a print size, a screen size or a free crop, the output
// resolution, the output size in each unit, the scale, and the resets of the output size and
// of the paper. The operations hide which page is in front. The window owns one and its
// operations of these names forward here.
#pragma once

#include "core/types/TRect.h"
#include "toolbox/Menus.h"
#include "ui/main/output/COutputSizeWindow.h"
#include "ui/main/tables/PopupItemTables.h"
#include "ui/simple/CImageValue.h"

#include <cstdint>

class COutputSizeSettings {
public:
    explicit COutputSizeSettings(COutputSizeWindow& window) : mWindow(window) {}

    // Item lookup and classification; a null image stands for the current one where noted.
    LControl* GetPurposePopupMenuControl();
    LControl* GetOutputSizePopupMenuControl();
    // The purpose of the page in front (the simple page's for the image or the current one);
    // withCustom reloads its saved user-defined sizes first.
    CPurposeItem* GetPurposeItem(CImage* image, bool withCustom);
    // The purpose's size carrying the image's output-size id; without an image or a purpose
    // the page's current size.
    COutputSizeItem* GetOutputSizeItem(CImage* image, CPurposeItem* purpose);
    bool IsFreeItem(CImage* image);
    static bool IsFreeCropImage(const CImage* image);
    // The image's purpose id (else the current size's class) is print / screen; unless
    // ignoreFree, a free crop is neither.
    bool IsPrintItem(CImage* image, bool ignoreFree);
    bool IsScreenItem(CImage* image, bool ignoreFree);
    // The 1-based entry of a menu whose reference is an item with the id; 0 when none.
    static long FindItemFromSimID(MenuRef menu, uint32_t id);
    void ResetPurposeItem();
    void SetDefalutItemID(CImage* image);

    // Resolution.
    uint32_t GetOutputResolution(CImage* image);
    void SetUpItemResolution(uint32_t resolution);
    void BuildItemResolution(bool reset, CImage* image);

    // Scale. Each image keeps a scale per page mode, and the window one per page mode for when
    // there is no image.
    void ResetSavedScale();
    void AllResetScale();
    // The page mode switched: the other scale of the window and of every image comes in force.
    void ChangeScale();
    static uint32_t CalculateScaleMax(long resolution);
    // The scale at which the image covers the default photo paper at the resolution in force.
    uint32_t ScaleAutoAdjust(CImage* image, bool apply);
    uint16_t GetSavedScale(int which) const { return mSavedScale[which]; }
    const uint16_t* GetSavedScales() const { return mSavedScale; }
    // The scale in force becomes the one kept for the page mode in force.
    void SetSavedScale(uint16_t current) { mSavedScale[0] = current; }
    // Both, as the settings record keeps them.
    void SetSavedScales(uint16_t current, uint16_t other) {
        mSavedScale[0] = current;
        mSavedScale[1] = other;
    }

    // Swap mode of the current output size, kept across page switches.
    void ResetSavedSwapMode();
    uint64_t GetSavedSwapMode();
    void SetSavedSwapMode();

    // Sizes.
    // The smallest crop: its resolution and its size in pixels.
    static void GetMinCropSize(long& resolution, SDim32& size);
    bool GetOutputDimension(uint32_t units, double& width, double& height, CImage* image);
    void CalcPrintSize(const CImageValue& width, const CImageValue& height, uint32_t units,
                       double& outWidth, double& outHeight, uint32_t scale, CImage* image);
    void CalcItemCropSize(CImage* image, double& width, double& height);

    // Resets.
    void ResetOutputSizeItem(bool toDefault, bool resetSwap, bool resetResolutions,
                             bool keepResolution);
    void SetPaperSize(bool resetTone, bool resetThreshold, bool clearCrop, bool resetOutputItem);

private:
    // The image's purpose id, else the class of the current size, is cls.
    bool IsOfClass(CImage* image, bool ignoreFree, uint32_t cls);
    bool HasOutputSizeSelection();

    COutputSizeWindow& mWindow;
    uint16_t mSavedScale[2] = {100, 100};
    uint32_t mSavedSwapItemID = 0;
    uint8_t mSavedSwapMode = 0;
};
