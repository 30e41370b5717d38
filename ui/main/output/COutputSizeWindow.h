// What the output-size, scale and resolution operations ask of the main window they belong to:
// its page mode, current image and simple page, its crop state, and the preview pieces that a
// paper-size change resets. The main window implements it.
#pragma once

#include "core/types/TRect.h"

#include <cstdint>

class CImage;
class CPurposeItem;
class COutputSizeItem;
class CSimItem;
class CAdvOutputPanel;
class LControl;

class COutputSizeWindow {
public:
    virtual ~COutputSizeWindow() = default;

    virtual bool IsAdvancedMode() = 0;
    virtual CImage* GetCurrentImage() = 0;
    // The window's images 1..GetImageCount (an entry may be empty).
    virtual long GetImageCount() = 0;
    virtual CImage* GetImage(long index) = 0;
    virtual CAdvOutputPanel& GetAdvMain() = 0;
    // The layout language is "Japanese".
    virtual bool IsJapaneseLayout() = 0;

    // The simple page: its purpose item for an image, its selected output size, its two
    // pop-ups, the resolution of its purpose for an image, and choosing a purpose.
    virtual CPurposeItem* ReturnSimPurposeSizeItem(CImage* image) = 0;
    virtual COutputSizeItem* ReturnSimOutputSizeItem() = 0;
    virtual LControl* GetSimPurposeMenuPtr() = 0;
    virtual LControl* GetSimOutputSizeMenuPtr() = 0;
    virtual uint32_t GetSimItemResolution(CImage* image) = 0;
    virtual void ResetSimplePurposeItem(uint32_t purposeID) = 0;

    // Reloads the saved user-defined sizes into a purpose item.
    virtual void AppendCustomOutputSizeItem(CSimItem* purpose) = 0;
    virtual bool IsRatioFixedMode() = 0;
    virtual bool IsAvailableCropMode() = 0;
    // The saved settings were written under another layout language.
    virtual bool IsOtherLanguageSettings() = 0;
    // The window's own listening to its controls, off while it sets them itself.
    virtual bool IsListening() = 0;
    virtual void SetListening(bool on) = 0;

    // Paper-size change, in the order it runs: the tone windows drop their image; the preview
    // and its saved images go; the view loses its image, zoom, rotation and mirror; the crop is
    // set with the view's broadcasting stopped; the tone windows and the threshold window are
    // refreshed or reset; the preview geometry and the frame are set anew.
    virtual void ClearToneTarget() = 0;
    virtual bool HasPreview() = 0;
    virtual void DeletePreview() = 0;
    virtual void DeletePreviewImage(short which) = 0;
    virtual void ResetPreviewView() = 0;
    // quietly: with the view's broadcasting stopped.
    virtual void SetViewCrop(const TRect<double>& crop, bool quietly) = 0;
    virtual void UpdateHistogram(bool) = 0;
    virtual void ResetAllTone() = 0;
    virtual void SetThresholdWindowValue(uint32_t threshold) = 0;
    // The preview resolution the device takes for a proposed one.
    virtual void GetPreScanDPI(unsigned long& resolution) = 0;
    virtual void SetPreviewGeometry(bool zoomed, unsigned long resolution,
                                    const TRect<double>& area) = 0;
    virtual void SetImageFrame(const TRect<double>& area) = 0;
    virtual void CalcFrameRect(bool) = 0;
    virtual void AdjustRulers(bool) = 0;
    virtual void RefreshPreviewFrame() = 0;
};
