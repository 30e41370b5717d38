/*
 * Keeps the output size, resolution, scale and swap mode of a scan consistent between the window's
 * simple and advanced pages. Most methods first find the purpose and size items in force, from an
 * image's own ids or from the page's current selection, and then derive a resolution capability, a
 * pixel size or a scale from them. Settings live in the scanner capabilities, while this object
 * keeps only two scales and one remembered swap mode. The resets change the selected size through
 * the advanced panel and then restore what should survive. SetPaperSize is the widest of them and
 * rebuilds the preview around a new paper.
 */
#include "ui/main/output/COutputSizeSettings.h"

#include "classlib/LControl.h"
#include "core/twain/CCapMgr.h"
#include "core/twain/PrivateCaps.h"
#include "core/types/UGeometry.h"
#include "pipeline/device/CScannerTables.h"
#include "pipeline/image/CImage.h"
#include "twain/TWAIN.h"
#include "ui/advanced/main/CAdvOutputPanel.h"
#include "ui/simple/items/COutputSizeItem.h"
#include "ui/simple/items/CPurposeItem.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using namespace simitem;

// Units flag word set by a paper-size reset.
constexpr uint32_t kUnitsFlagPaperReset = 0xFF000008;
// The default photo paper: 4 x 6 inches in the other layouts, 127 x 89 mm in the Japanese one.
constexpr unsigned long kDefaultPaper = 16;
constexpr unsigned long kDefaultPaperJapanese = 5;
// Sizes of print items and papers are in 1/1200 inch.
constexpr double kSizeUnit = 1200.0;
constexpr uint32_t kRatioFixedCrop = 2;

uint32_t Cap(uint32_t id) {
    return CCapMgr::GetCapValue(id, TWTY_UINT32);
}

void SetCap(uint32_t id, uint32_t value) {
    CCapMgr::SetCapValue(id, value, TWTY_UINT32);
}

// Stops the window's listening for a scope, restoring what it was.
class StWindowDeaf {
public:
    explicit StWindowDeaf(COutputSizeWindow& window)
        : mWindow(window), mWasListening(window.IsListening()) {
        // The former state was read in the initialiser list, so nested scopes give back what the
        // outer one had set.
        mWindow.SetListening(false);
    }
    ~StWindowDeaf() { mWindow.SetListening(mWasListening); }
    // A copy would restore the listening state a second time, possibly too early.
    StWindowDeaf(const StWindowDeaf&) = delete;
    StWindowDeaf& operator=(const StWindowDeaf&) = delete;

private:
    COutputSizeWindow& mWindow;
    bool mWasListening;
};

// A fraction of 0.1 % or more counts as the next whole percent; then clamped to 32 bits.
uint32_t RoundScale(double raw) {
    // Adding 0.9 and cutting off the fraction gives 50.05 -> 50 and 50.2 -> 51.
    const double v = raw + 0.9;
    // Written as a negation so that a NaN also ends up as 0.
    if (!(v > 0.0))
        return 0;
    // Converting a double beyond the range of uint32_t is undefined, so large values stop here.
    if (v >= 4294967295.0)
        return std::numeric_limits<uint32_t>::max();
    return uint32_t(v);
}

// Percent of target over size; an image with no extent in a direction asks for no limit.
double RawScale(long target, long size) {
    return size > 0 ? double(target) * 100.0 / double(size)
                    : double(std::numeric_limits<uint32_t>::max());
}

} // namespace

// --- Items ---------------------------------------------------------------------------------

LControl* COutputSizeSettings::GetPurposePopupMenuControl() {
    // The advanced page has no purpose pop-up.
    return mWindow.IsAdvancedMode() ? nullptr : mWindow.GetSimPurposeMenuPtr();
}

LControl* COutputSizeSettings::GetOutputSizePopupMenuControl() {
    return mWindow.IsAdvancedMode() ? mWindow.GetAdvMain().GetAdvOutputSizeMenuPtr()
                                    : mWindow.GetSimOutputSizeMenuPtr();
}

// A pop-up value below 1 means no item is chosen; the methods that change the selection or its
// resolution return early then.
bool COutputSizeSettings::HasOutputSizeSelection() {
    LControl* popup = GetOutputSizePopupMenuControl();
    return popup && popup->GetValue() >= 1;
}

// On the advanced page the purpose comes from the panel and the image is ignored. On the simple
// page it is looked up for the image, or for the current image when none is given.
CPurposeItem* COutputSizeSettings::GetPurposeItem(CImage* image, bool withCustom) {
    CPurposeItem* purpose = nullptr;
    if (mWindow.IsAdvancedMode())
        purpose = mWindow.GetAdvMain().ReturnAdvPurposeSizeItem();
    else
        purpose = mWindow.ReturnSimPurposeSizeItem(image ? image : mWindow.GetCurrentImage());
    if (withCustom && purpose)
        mWindow.AppendCustomOutputSizeItem(purpose);
    return purpose;
}

// With an image and a purpose, the item is looked up by the id stored in the image, and the answer
// is null when the purpose has no such size item. Otherwise the page's current item is the answer,
// whichever image was meant, so callers must expect null as well as an item the image does not
// own.
COutputSizeItem* COutputSizeSettings::GetOutputSizeItem(CImage* image, CPurposeItem* purpose) {
    if (!purpose)
        purpose = GetPurposeItem(image, false);
    if (image && purpose)
        return dynamic_cast<COutputSizeItem*>(
            purpose->FindSubItem(uint32_t(image->GetOutItemID())));
    return mWindow.IsAdvancedMode() ? mWindow.GetAdvMain().ReturnAdvOutputSizeItem()
                                    : mWindow.ReturnSimOutputSizeItem();
}

bool COutputSizeSettings::IsFreeItem(CImage* image) {
    const COutputSizeItem* item =
        GetOutputSizeItem(image ? image : mWindow.GetCurrentImage(), nullptr);
    return item && item->IsFreeCropItem();
}

// Goes by the id stored in the image alone and needs no purpose item, unlike IsFreeItem.
bool COutputSizeSettings::IsFreeCropImage(const CImage* image) {
    return image && COutputSizeItem::IsFreeCropItem(uint32_t(image->GetOutItemID()));
}

// The purpose id stored in the image decides; the selected size item is asked only when there is
// no image at all. Unless ignoreFree is set, a free-crop item belongs to no class, which is how
// free crops end up with their own resolution.
bool COutputSizeSettings::IsOfClass(CImage* image, bool ignoreFree, uint32_t cls) {
    if (!image)
        image = mWindow.GetCurrentImage();
    uint32_t imageClass = 0;
    if (image) {
        imageClass = uint32_t(image->GetPurItemID());
    } else if (const COutputSizeItem* item = GetOutputSizeItem(nullptr, nullptr)) {
        imageClass = item->GetPourType();
    }
    if (imageClass != cls)
        return false;
    return ignoreFree || !IsFreeItem(image);
}

bool COutputSizeSettings::IsPrintItem(CImage* image, bool ignoreFree) {
    return IsOfClass(image, ignoreFree, kPrintPurpose);
}

bool COutputSizeSettings::IsScreenItem(CImage* image, bool ignoreFree) {
    return IsOfClass(image, ignoreFree, kScreenPurpose);
}

// Answers the 1-based menu position, or 0 when the id is absent. Each non-zero reference constant
// in the menu must be a pointer to a CSimItem, because it is dereferenced here.
long COutputSizeSettings::FindItemFromSimID(MenuRef menu, uint32_t id) {
    const UInt16 count = CountMenuItems(menu);
    for (UInt16 entry = 1; entry <= count; ++entry) {
        URefCon refCon = 0;
        GetMenuItemRefCon(menu, entry, &refCon);
        const auto* item = reinterpret_cast<const CSimItem*>(refCon);
        if (item && item->GetItemID() == id)
            return entry;
    }
    return 0;
}

void COutputSizeSettings::ResetPurposeItem() {
    if (!mWindow.IsAdvancedMode())
        mWindow.ResetSimplePurposeItem(kDefaultPurposeID);
}

void COutputSizeSettings::SetDefalutItemID(CImage* image) {
    if (!HasOutputSizeSelection())
        return;
    CAdvOutputPanel& adv = mWindow.GetAdvMain();
    // The panel's current ids go onto the image first; its purpose id is then read back and stored
    // again with size id 0.
    adv.SetCurrentItemID(adv.GetCurrentPurposeItemID(), adv.GetCurrentOutputSizeItemID(), image);
    uint32_t purpose = 0;
    adv.GetPurposeItemIDAndUnits(&purpose, nullptr, image, false);
    adv.SetCurrentItemID(purpose, 0, image);
}

// --- Resolution ----------------------------------------------------------------------------

namespace {

uint32_t ResolutionCapFor(bool print, bool screen) {
    if (print)
        return kCapPrintResolution;
    if (screen)
        return kCapScreenResolution;
    // What is neither print nor screen, free crops included, keeps separate resolutions for film
    // and for other originals, told apart by the light path.
    return Cap(ICAP_LIGHTPATH) == TWLP_TRANSMISSIVE ? kCapFilmFreeResolution : kCapFreeResolution;
}

} // namespace

uint32_t COutputSizeSettings::GetOutputResolution(CImage* image) {
    if (!mWindow.IsAdvancedMode())
        return mWindow.GetSimItemResolution(image);
    // Passing false for ignoreFree sends a free crop to the free resolution even when its purpose
    // is print or screen.
    const bool print = IsPrintItem(image, false);
    const bool screen = !print && IsScreenItem(image, false);
    return Cap(ResolutionCapFor(print, screen));
}

// Writes the same capability that GetOutputResolution reads for the current image, so the class
// must already be the new one when this is called.
void COutputSizeSettings::SetUpItemResolution(uint32_t resolution) {
    if (!HasOutputSizeSelection() || !mWindow.IsAdvancedMode())
        return;
    const bool print = IsPrintItem(nullptr, false);
    const bool screen = !print && IsScreenItem(nullptr, false);
    SetCap(ResolutionCapFor(print, screen), resolution);
}

void COutputSizeSettings::BuildItemResolution(bool reset, CImage* image) {
    if (!HasOutputSizeSelection())
        return;
    // The four stored resolutions are reset on both pages; only the pop-up below belongs to the
    // advanced page alone.
    if (reset) {
        SetCap(kCapFilmFreeResolution, 1200);
        SetCap(kCapFreeResolution, 300);
        SetCap(kCapPrintResolution, 300);
        SetCap(kCapScreenResolution, 150);
    }
    if (!mWindow.IsAdvancedMode())
        return;
    // The resolution pop-up's echo is not taken for a choice of the user.
    const StWindowDeaf deaf(mWindow);
    CAdvOutputPanel& adv = mWindow.GetAdvMain();
    const unsigned long resolution = GetOutputResolution(image);
    long index = adv.GetResolutionItems().GetIndex(resolution);
    if (index < 1) {
        // A resolution the list does not offer stays in force with no entry chosen.
        SetCap(ICAP_XRESOLUTION, uint32_t(resolution));
        SetCap(ICAP_YRESOLUTION, uint32_t(resolution));
        index = 0;
    }
    adv.OnResolution(index, true);
}

// --- Scale ---------------------------------------------------------------------------------

void COutputSizeSettings::ResetSavedScale() {
    mSavedScale[0] = mSavedScale[1] = 100;
}

void COutputSizeSettings::AllResetScale() {
    ResetSavedScale();
    if (CImage* image = mWindow.GetCurrentImage())
        image->ResetScale();
}

// Exchanges the scale in use with the kept one when the pages change. Saved scales of 100 and 250
// become 250 and 100, and 250 is shown if there is no image. Images exchange their own pairs, and
// the current image's scale then takes precedence.
void COutputSizeSettings::ChangeScale() {
    std::swap(mSavedScale[0], mSavedScale[1]);
    long shown = mSavedScale[0];
    if (CImage* current = mWindow.GetCurrentImage()) {
        // Images are numbered from 1.
        for (long i = 1; i <= mWindow.GetImageCount(); ++i) {
            if (CImage* image = mWindow.GetImage(i))
                image->ScaleChange();
        }
        shown = long(current->GetScale());
    }
    // Forced: the page coming in may not have its output size set yet (a window opened on the
    // advanced page enters the simple page for the first time), and the kept scale must come in
    // force all the same, not the one the field held.
    mWindow.GetAdvMain().OnScaleArrow(shown, false, true);
}

// The highest scale falls as the resolution rises: 300 allows 3200 and 600 allows 1600, provided
// the table's floor is not higher. Resolutions below the floor count as the floor, so they do not
// raise the limit further.
uint32_t COutputSizeSettings::CalculateScaleMax(long resolution) {
    const long floor = CScannerTables::GetDPI(kDefaultResMaxScale, 0);
    return uint32_t(960000 / std::max(resolution, floor));
}

uint32_t COutputSizeSettings::ScaleAutoAdjust(CImage* image, bool apply) {
    if (!image)
        image = mWindow.GetCurrentImage();
    const uint32_t res = Cap(ICAP_XRESOLUTION);
    // Stays at 100 when there is no image or the resolution is above the table's limit for
    // scaling.
    uint32_t scale = 100;
    if (image && res <= uint32_t(CScannerTables::GetDPI(kDefaultResScaleLimit, 0))) {
        const Rect& bounds = image->GetBounds();
        const double imageRes = double(image->GetResolution());
        // Image and paper are both brought to pixels at the scan resolution, so that their sides
        // can be compared directly.
        const long w = long(ConvertRes_(double(Width_(bounds)), imageRes, double(res)));
        const long h = long(ConvertRes_(double(Height_(bounds)), imageRes, double(res)));

        SDim32 paper{0, 0};
        const bool japanese = mWindow.IsJapaneseLayout();
        FindPaperSize(japanese ? kDefaultPaperJapanese : kDefaultPaper, japanese, paper);
        long pw = paper.width;
        long ph = paper.height;
        // Turns the paper to the image's orientation; a square image leaves it as it is.
        if ((w > h && pw < ph) || (w < h && pw > ph))
            std::swap(pw, ph);
        const double sizeRes = double(CScannerTables::GetDPI(kDefaultResOutputSize, 0));
        pw = long(ConvertRes_(double(pw), sizeRes, double(res)));
        ph = long(ConvertRes_(double(ph), sizeRes, double(res)));

        // The image covers the paper in both directions.
        scale = std::max(RoundScale(RawScale(pw, w)), RoundScale(RawScale(ph, h)));
        scale = std::min(scale, CalculateScaleMax(long(res)));
    }
    if (apply && image)
        image->SetScale(scale);
    return scale;
}

// --- Swap mode -----------------------------------------------------------------------------

void COutputSizeSettings::ResetSavedSwapMode() {
    mSavedSwapItemID = 0;
    mSavedSwapMode = 0;
}

// Reads the mode afresh from the current item and remembers it, so calling this replaces what was
// saved. The id fills the low 32 bits and the mode the high ones: id 7 swapped gives 0x100000007.
// Without an item, both are cleared.
uint64_t COutputSizeSettings::GetSavedSwapMode() {
    if (const COutputSizeItem* item = GetOutputSizeItem(nullptr, nullptr)) {
        mSavedSwapItemID = item->GetItemID();
        mSavedSwapMode = item->GetSwapMode() ? 1 : 0;
    } else {
        ResetSavedSwapMode();
    }
    return uint64_t(mSavedSwapMode) << 32 | mSavedSwapItemID;
}

void COutputSizeSettings::SetSavedSwapMode() {
    // Id 0 stands for nothing remembered.
    if (mSavedSwapItemID == 0)
        return;
    COutputSizeItem* item = GetOutputSizeItem(nullptr, nullptr);
    if (!item || !mWindow.IsAvailableCropMode() || item->IsFreeCropItem() || item->GetItemID() == 0)
        return;
    // The remembered mode goes onto whatever size is current now: the ids are not compared.
    if ((mSavedSwapMode != 0) != item->GetSwapMode())
        item->SwapWH();
}

// --- Sizes ---------------------------------------------------------------------------------

void COutputSizeSettings::GetMinCropSize(long& resolution, SDim32& size) {
    const SCropSize minimum = CScannerTables::GetCropSize(kCropMinimum);
    resolution = long(minimum.resolution);
    size = SDim32{int32_t(minimum.width), int32_t(minimum.height)};
}

// Answers false for a free crop or a missing item and leaves width and height untouched;
// CalcPrintSize relies on that to work out the size itself.
bool COutputSizeSettings::GetOutputDimension(uint32_t units, double& width, double& height,
                                             CImage* image) {
    const COutputSizeItem* item = GetOutputSizeItem(image, nullptr);
    if (!item || item->IsFreeCropItem())
        return false;
    const double r = double(GetOutputResolution(image));
    const auto convert = [&](double value) {
        if (item->GetUnits() == kUnitsPixels) {
            if (units == kUnitsPixels)
                return value;
            return units == kUnitsCentimetres ? PixelToCm_(r, value) : PixelToInch_(r, value);
        }
        // Items not measured in pixels hold 1/1200 inch, whatever unit they are shown in: 4800 is
        // 4 inches, or 1200 pixels at a resolution of 300.
        if (units == kUnitsPixels)
            return value * r / kSizeUnit;
        return units == kUnitsCentimetres ? PixelToCm_(kSizeUnit, value)
                                          : PixelToInch_(kSizeUnit, value);
    };
    width = convert(item->GetWidth());
    height = convert(item->GetHeight());
    // Items store their sides unswapped, so the panel's swap mode is applied after the conversion.
    if (mWindow.GetAdvMain().GetCurrentSwapMode(image, -1))
        std::swap(width, height);
    return true;
}

// A size item with fixed dimensions decides the result, and the scale is then ignored. Otherwise
// the given width and height are multiplied by the scale, where 0 means the scale capability: 50
// halves both.
void COutputSizeSettings::CalcPrintSize(const CImageValue& width, const CImageValue& height,
                                        uint32_t units, double& outWidth, double& outHeight,
                                        uint32_t scale, CImage* image) {
    if (!image)
        image = mWindow.GetCurrentImage();
    if (GetOutputDimension(units, outWidth, outHeight, image))
        return;
    const double factor = double(scale != 0 ? scale : Cap(kCapScale)) / 100.0;
    outWidth = factor * width.GetValue(units, -1, true);
    outHeight = factor * height.GetValue(units, -1, true);
}

// A fixed item gives pixels at the output resolution, while a free crop gives the selection, or
// the whole image when the selection is empty. The outputs stay as they were when no item or image
// is found, so callers should set them beforehand.
void COutputSizeSettings::CalcItemCropSize(CImage* image, double& width, double& height) {
    if (!image)
        image = mWindow.GetCurrentImage();
    const uint32_t r = GetOutputResolution(image);
    if (!IsFreeItem(image)) {
        const COutputSizeItem* item = GetOutputSizeItem(image, nullptr);
        if (!item)
            return;
        double w = item->GetWidth();
        double h = item->GetHeight();
        if (mWindow.GetAdvMain().GetCurrentSwapMode(image, -1))
            std::swap(w, h);
        // Both length units are stored in 1/1200 inch: 7200 x 4800 at 300 becomes 1800 x 1200
        // pixels.
        if (item->GetUnits() < 2) {
            width = ConvertRes_(w, kSizeUnit, double(r));
            height = ConvertRes_(h, kSizeUnit, double(r));
        } else if (item->GetUnits() == kUnitsPixels) {
            width = w;
            height = h;
        }
        return;
    }
    if (!image)
        return;
    TRect<double> area = image->GetSelectInfo();
    if (area.IsEmpty())
        area = TRect<double>(image->GetBounds());
    width = area.Width();
    height = area.Height();
}

// --- Resets --------------------------------------------------------------------------------

void COutputSizeSettings::ResetOutputSizeItem(bool toDefault, bool resetSwap, bool resetResolutions,
                                              bool keepResolution) {
    if (!HasOutputSizeSelection())
        return;
    CPurposeItem* purpose = GetPurposeItem(nullptr, false);
    // Resolution and class are read before the size changes, since both may differ afterwards.
    const uint32_t res = Cap(ICAP_XRESOLUTION);
    const COutputSizeItem* before = GetOutputSizeItem(nullptr, nullptr);
    const uint32_t oldClass = before ? before->GetPourType() : 0;

    long number = GetOutputSizePopupMenuControl()->GetValue();
    // The default size is found by id within the purpose; without a purpose the first entry stands
    // in.
    if (toDefault)
        number = purpose ? long(int16_t(purpose->GetIndex(kDefaultOutputSizeID))) : 1;
    if (toDefault || resetSwap)
        ResetSavedSwapMode();
    mWindow.GetAdvMain().OnCommonOutputSizeItem(
        number, resetSwap, false, GetPurposePopupMenuControl(), GetOutputSizePopupMenuControl(),
        true, resetResolutions, false);
    // The carry-over applies only to the advanced page outside ratio-fixed mode. On the simple
    // page SetUpItemResolution would do nothing.
    if (!keepResolution || mWindow.IsRatioFixedMode() || !mWindow.IsAdvancedMode())
        return;
    const COutputSizeItem* after = GetOutputSizeItem(nullptr, nullptr);
    if ((after ? after->GetPourType() : 0) == oldClass)
        return;
    // The resolution in force carries over to the new class of size.
    SetUpItemResolution(res);
    BuildItemResolution(false, nullptr);
}

// Clears the old preview, crop and tone settings first, then builds an empty preview area of the
// new paper's size, and only then restores the crop and resets the size item. resetThreshold
// counts only together with resetTone.
void COutputSizeSettings::SetPaperSize(bool resetTone, bool resetThreshold, bool clearCrop,
                                       bool resetOutputItem) {
    CAdvOutputPanel& adv = mWindow.GetAdvMain();
    mWindow.ClearToneTarget();
    if (mWindow.HasPreview()) {
        mWindow.DeletePreview();
        mWindow.DeletePreviewImage(0);
        mWindow.DeletePreviewImage(1);
    }
    mWindow.ResetPreviewView();
    if (IsFreeItem(nullptr))
        adv.OnKeepProportions(0, true, nullptr);
    adv.OnResetMultipleCrop();

    // Stays empty when the crop is cleared; otherwise it holds the saved one, and it is announced
    // again below once the new frame is in place.
    TRect<double> crop;
    if (clearCrop) {
        mWindow.SetViewCrop(crop, false);
        adv.ResetSavedCrop();
    } else {
        crop = adv.GetSavedCrop();
        mWindow.SetViewCrop(crop, true);
    }

    mWindow.UpdateHistogram(true);
    if (resetTone) {
        mWindow.ResetAllTone();
        if (resetThreshold) {
            const uint32_t threshold = CCapMgr::GetCapDefaultValue(ICAP_THRESHOLD, TWTY_UINT32);
            SetCap(ICAP_THRESHOLD, threshold);
            mWindow.SetThresholdWindowValue(threshold);
        }
    }
    SetCap(ICAP_ORIENTATION, 0);
    SetCap(kCapMirror, 0);
    SetCap(kCapNegaPosi, 0);

    SDim32 paper{0, 0};
    // If the supported size has no valid entry in the paper list, the paper stays 0 x 0 and the
    // preview area is empty.
    const short position = adv.GetSupportedSizeItems().GetIndex(Cap(ICAP_SUPPORTEDSIZES));
    if (adv.GetPaperSizeItems().IsValidIndex(position))
        paper = adv.GetPaperSizeItems().GetValue(position);

    unsigned long previewRes = (unsigned long)CScannerTables::GetDPI(kDefaultResPreview, 0);
    // The table's value goes in first, and whatever previewRes holds after this call sizes the
    // area.
    mWindow.GetPreScanDPI(previewRes);
    const double sizeRes = double(CScannerTables::GetDPI(kDefaultResOutputSize, 0));
    TRect<double> area;
    // Paper sides change from the table's size resolution to preview pixels: 10200 at 1200 becomes
    // 637.5 at 75.
    area.SetRect(0.0, 0.0, ConvertRes_(double(paper.width), sizeRes, double(previewRes)),
                 ConvertRes_(double(paper.height), sizeRes, double(previewRes)));
    mWindow.SetPreviewGeometry(false, previewRes, area);
    mWindow.SetImageFrame(area);
    mWindow.CalcFrameRect(false);
    mWindow.AdjustRulers(false);
    adv.OnScaleArrow(100, true, false);
    adv.OnCropChanged(crop);

    if (resetOutputItem) {
        // The flag serves twice: it selects the default size and also asks for the resolution in
        // force to be kept. When it is false, the size chosen in the pop-up is applied again. The
        // swap mode is reset either way.
        const bool flag =
            (Cap(kCapCropPreference) == kRatioFixedCrop && mWindow.IsRatioFixedMode()) ||
            mWindow.IsOtherLanguageSettings();
        adv.SetUnitsFlag(kUnitsFlagPaperReset);
        ResetOutputSizeItem(flag, true, false, flag);
    }
    mWindow.RefreshPreviewFrame();
}
