// The advanced page following the focused film frame: each frame keeps its own purpose and
// output size, units, kept proportions, output values, scale, backlight and exposure, and the
// page shows the focused frame's as the focus moves from one frame to another.
#include "core/twain/PrivateCaps.h"
#include "ui/main/window/CFarvellaUI.h"

#include "core/controller/CIopCaps.h"
#include "film/CFImage.h"
#include "pipeline/image/CImage.h"
#include "ui/advanced/image/CAdvImage.h"
#include "ui/advanced/main/CAdvMain.h"
#include "ui/advanced/page/CPageAdvanced.h"
#include "ui/framework/UIGuards.h"
#include "ui/main/preview/CImageView.h"
#include "ui/main/tables/PopupItemTables.h"
#include "ui/main/thumbnails/CThumbnailListView.h"
#include "ui/main/window/MainWindowCaps.h"
#include "ui/simple/items/COutputSizeItem.h"
#include "ui/simple/page/CPageSimple.h"

namespace {

} // namespace

void CFarvellaUI::RefrectOutputSize(CImage* image) {
    if (IsSimpleMode()) {
        if (mPageSimple)
            mPageSimple->RefrectOutputSize(image);
        return;
    }
    if (CAdvMain* adv = GetAdvMain()) {
        StDisableUpdate noUpdate(this);
        adv->RefrectOutputSize(image);
    }
}

void CFarvellaUI::LoadThumbnailPageSettings(const SThumbnail& thumb) {
    CAdvMain* adv = GetAdvMain();
    CImage* image = thumb.image;
    if (!adv || !image)
        return;
    const auto purpose = uint32_t(image->GetPurItemID());
    const auto output = uint32_t(image->GetOutItemID());
    if (adv->GetCurrentPurposeItemID() != purpose || adv->GetCurrentOutputSizeItemID() != output) {
        {
            StIgnoreCalcCrop noCalc(adv);
            adv->SetCurrentItemID(purpose, output, image);
        }
        RefrectOutputSize(image);
    }
    const short units = sUnitsItems.GetIndex(image->GetUnits());
    if (units > 0)
        adv->OnUnits(units);
    COutputSizeItem* item = adv->ReturnAdvOutputSizeItem();
    if (item && thumb.view && thumb.view == GetImageView(0)) {
        double sideways = 0, upright = 0;
        thumb.view->GetDimensionsRatio(sideways, upright);
        StStopListener quiet(adv);
        adv->SettingKeepProIcon(sideways != 0 || upright != 0 ? 1 : 0);
    }
    adv->SetBeforeItemID(item ? uint32_t(item->GetItemID()) : 0);
    if (thumb.view) {
        // The frame's output values, so that the size fields show this frame's.
        TRect<double> crop;
        thumb.view->GetCropRect(crop);
        CImageValue width, height;
        adv->CalcCropSize(crop.Width(), crop.Height(), &width, &height, thumb.view);
        CThumbnailListView::SetImageValue(width, height, thumb.number);
        adv->SetImageValue(width, height);
    }
    if (item && item->IsFreeCropItem())
        adv->OnScaleArrow(long(image->GetScale()), false, false);
}

void CFarvellaUI::ApplyThumbnailPageSettings(const SThumbnail& thumb) {
    auto* image = dynamic_cast<CFImage*>(thumb.image);
    CAdvMain* adv = GetAdvMain();
    if (!image || !adv)
        return;
    adv->OnScaleArrow(long(image->GetScale()), false, false);
    auto* page = dynamic_cast<CPageAdvanced*>(mPageAdvanced);
    CAdvImage* corrections = page ? page->GetAdvImage() : nullptr;
    if (!corrections)
        return;
    const short backlight = sBackLightTableItems.GetIndex(image->GetLuFex());
    if (backlight > 0)
        corrections->OnBackLight(backlight);
    // A locked exposure is the same for every frame; otherwise each frame has its own mode.
    const bool automatic = fv::mainwindow::CapValue(kCapFixedExposure) != 0
                               ? fv::mainwindow::CapValue(kCapExposureMode) != 0
                               : image->GetAGMode();
    corrections->OnAutoGain(automatic, thumb.view, false, false);
}
