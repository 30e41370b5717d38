// The page's answers to the main window and its simple page: each is handed to the input and
// output panel, which keeps the settings; the page only holds the panel.
#include "core/twain/PrivateCaps.h"
#include "ui/advanced/page/CPageAdvanced.h"

#include "classlib/LPopupButton.h"
#include "core/twain/CCapMgr.h"
#include "twain/TWAIN.h"
#include "ui/advanced/image/CAdvImage.h"
#include "ui/advanced/main/CAdvMain.h"
#include "ui/main/tables/PopupItemTables.h"

namespace {

// An on/off choice by its entry of the on/off table; other entries leave the setting.
void PutOnOff(uint32_t id, long index) {
    // An index outside the table, or a capability for which GetCapability answers false, leaves
    // the setting as it was. The index is tested before GetValue reads the table with it.
    if (!sOnOffItems.IsValidIndex(short(index)) || !CCapMgr::GetCapability(id, false))
        return;
    // The table's value is written, not the index, so the order of the entries may differ from the
    // numbers the capability takes.
    CCapMgr::SetCapValue(id, uint32_t(sOnOffItems.GetValue(short(index))), TWTY_UINT32);
}

} // namespace

// A call that comes while mAdvMain is null is dropped, not kept for later. The plain forwarders
// below follow the same rule.
void CPageAdvanced::InitializeSetting() {
    if (mAdvMain)
        mAdvMain->InitializeSetting();
}

void CPageAdvanced::EnterAdvanceMode() {
    if (mAdvMain)
        mAdvMain->EnterAdvanceMode();
}

// Without a panel nothing can object to leaving the mode, so the answer is true; otherwise the
// panel decides.
bool CPageAdvanced::LeaveAdvanceMode() {
    return mAdvMain ? mAdvMain->LeaveAdvanceMode() : true;
}

void CPageAdvanced::StatusColorMode() {
    if (mAdvMain)
        mAdvMain->StatusColorMode();
}

// The argument is not used. The panel's own current scale is read and handed back to it, so the
// call makes the panel update from the value it already holds.
void CPageAdvanced::UpdateScaleValue(unsigned char) {
    if (mAdvMain)
        mAdvMain->UpdateScaleValue(mAdvMain->GetScaleValue());
}

void CPageAdvanced::SetUnitsFlag(uint32_t flags) {
    if (mAdvMain)
        mAdvMain->SetUnitsFlag(flags);
}

void CPageAdvanced::OnScaleArrow(long percent, bool show, bool focus) {
    if (mAdvMain)
        mAdvMain->OnScaleArrow(percent, show, focus);
}

void CPageAdvanced::ResetSavedCrop() {
    if (mAdvMain)
        mAdvMain->ResetSavedCrop();
}

void CPageAdvanced::SetSavedCrop(const TRect<double>& crop) {
    if (mAdvMain)
        mAdvMain->SetSavedCrop(crop);
}

void CPageAdvanced::OnCropChanged(const TRect<double>& crop) {
    if (mAdvMain)
        mAdvMain->OnCropChanged(crop);
}

void CPageAdvanced::OnResetMultipleCrop() {
    if (mAdvMain)
        mAdvMain->OnResetMultipleCrop();
}

void CPageAdvanced::OnKeepProportions(long on, bool flag, CImageView* view) {
    if (mAdvMain)
        mAdvMain->OnKeepProportions(on, flag, view);
}

// The byte flag becomes a bool by comparison with zero, so a value such as 2 counts as true just
// as 1 does. The other byte flags in these methods are turned the same way.
void CPageAdvanced::ScaleAdjust(CImage* image, unsigned char keep) {
    if (mAdvMain)
        mAdvMain->ScaleAdjust(image, keep != 0);
}

void CPageAdvanced::OutSizeProportion() {
    if (mAdvMain)
        mAdvMain->OutSizeProportion();
}

void CPageAdvanced::ApplyLivePreviewOtherImage(unsigned char force, unsigned char post) {
    if (mAdvMain)
        mAdvMain->ApplyLivePreviewOtherImage(force != 0, post != 0);
}

// The five flags must stay in this order. They share one type, so a swapped pair would still
// compile and quietly change which step runs.
void CPageAdvanced::BuildPurposeItem(unsigned char useDefault, unsigned char setCrop,
                                     unsigned char resetCrop, unsigned char buildResolution,
                                     unsigned char appendCustom) {
    if (mAdvMain)
        mAdvMain->BuildPurposeItem(useDefault != 0, setCrop != 0, resetCrop != 0,
                                   buildResolution != 0, appendCustom != 0);
}

void CPageAdvanced::CheckAndApplyOtherImage() {
    if (mAdvMain)
        mAdvMain->CheckAndApplyOtherImage();
}

void CPageAdvanced::ApplyOtherImageforCustom() {
    if (mAdvMain)
        mAdvMain->ApplyOtherImageforCustom();
}

void CPageAdvanced::ApplyUnitsOtherImage() {
    if (mAdvMain)
        mAdvMain->ApplyUnitsOtherImage();
}

void CPageAdvanced::StartReleaseCrop() {
    if (mAdvMain)
        mAdvMain->StartReleaseCrop();
}

void CPageAdvanced::StopReleaseCrop() {
    if (mAdvMain)
        mAdvMain->StopReleaseCrop();
}

// The unnamed bool is ignored and the panel is handed false in its place, whatever the caller
// passed.
void CPageAdvanced::OnImageSource(long index, bool, unsigned char fromUser) {
    if (mAdvMain)
        mAdvMain->OnImageSource(index, false, fromUser != 0);
}

// Either pointer may be null when the caller wants only one id. A pointer that is given is written
// in both cases, with 0 when there is no panel. The image is not used.
void CPageAdvanced::GetCurrentItemID(uint32_t* purposeId, uint32_t* outputId, CImage*) {
    if (purposeId)
        *purposeId = mAdvMain ? mAdvMain->GetCurrentPurposeItemID() : 0;
    if (outputId)
        *outputId = mAdvMain ? mAdvMain->GetCurrentOutputSizeItemID() : 0;
}

void CPageAdvanced::SetCurrentPurposeItemID(uint32_t id) {
    if (mAdvMain)
        mAdvMain->SetCurrentPurposeItemID(id);
}

void CPageAdvanced::ChangeToAdaptationItem() {
    if (mAdvMain)
        mAdvMain->ChangeToAdaptationItem();
}

// The caller gets a usable reference in both cases: the panel's current list, or the table
// sResolutionItems when there is no panel.
const TItem<unsigned long>& CPageAdvanced::GetResolutionItems() {
    return mAdvMain ? mAdvMain->GetResolutionItems() : sResolutionItems;
}

void CPageAdvanced::OnResolution(long index, bool fromUser) {
    if (mAdvMain)
        mAdvMain->OnResolution(index, fromUser);
}

// The index and both popups go on unchecked, so the panel sees exactly what the caller passed.
void CPageAdvanced::OnCommonOutputSizeItem(long index, bool resetCrop, bool refresh,
                                           LPopupButton* purposePopup, LPopupButton* outputPopup,
                                           bool allImages, bool resetResolutions, bool last) {
    if (mAdvMain)
        mAdvMain->OnCommonOutputSizeItem(index, resetCrop, refresh,
                                         purposePopup,
                                         outputPopup, allImages,
                                         resetResolutions, last);
}

// A page without a panel answers -1, which is no valid index, so callers have to test the result
// before using it as one.
short CPageAdvanced::GetColorModeIndex(EColorMode mode) {
    return mAdvMain ? mAdvMain->GetColorModeItems().GetIndex(mode) : -1;
}

// The last flag is ignored and the panel is handed false in its place.
void CPageAdvanced::OnColorMode(long index, unsigned char showProgress, unsigned char) {
    if (mAdvMain)
        mAdvMain->OnColorMode(index, showProgress != 0, false);
}

// This depends on mAdvImage, not on mAdvMain. Without the image panel the choice is written
// straight to the capability, so it is not lost, and the warn flag has no effect.
void CPageAdvanced::OnFilterDescreen(long index, unsigned char warn) {
    if (mAdvImage)
        mAdvImage->OnFilterDescreen(index, warn != 0);
    else
        PutOnOff(kCapDescreen, index);
}

// Works as OnFilterDescreen does, for the unsharp capability. Without the image panel both flags
// go unused.
void CPageAdvanced::OnFilterUnSharp(long index, unsigned char warn, unsigned char redrawVisible) {
    if (mAdvImage)
        mAdvImage->OnFilterUnSharp(index, warn != 0, redrawVisible != 0);
    else
        PutOnOff(kCapUnsharp, index);
}
