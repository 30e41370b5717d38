// Multi-crop mode: the photographs lying on the glass are found on the preview and each gets
// its own slanted crop frame; the resolutions are those a multi-photo scan allows, and the
// fading and backlight corrections are off in the image while it lasts. In film-thumbnail
// mode the same two buttons check or uncheck all frames instead.
#include "core/twain/PrivateCaps.h"
#include "ui/advanced/main/CAdvMain.h"

#include "classlib/LControl.h"
#include "classlib/TArray.h"
#include "core/types/SPoly.h"
#include "pipeline/device/CScanner.h"
#include "pipeline/device/CScannerTables.h"
#include "pipeline/image/CImage.h"
#include "ui/advanced/main/CAdvHost.h"
#include "ui/framework/UIGuards.h"
#include "ui/main/preview/CImageView.h"
#include "ui/tone/owner/CAdvTone.h"

namespace {

// SetResolutionMenu leaves this number in the resolution pop-up's user constant, and
// GetMultiCropMaxResolution compares that constant with a literal 16012, so the two must change
// together.
constexpr SInt32 kMenuMultiCrop = 16012;
constexpr SInt32 kMenuFlatbed = 16030;
constexpr SInt32 kMenuFilm = 16002;

} // namespace

bool CAdvMain::InFilmThumbnailMode() {
    return Cap(ICAP_LIGHTPATH) == 1 && Cap(kCapThumbnailView) != 0;
}

// Fills the pop-up and stamps it with the menu number, so that later code can tell which table it
// holds. The stamp is skipped when the pane is absent or is not a control.
void CAdvMain::SetResolutionMenu(const TItem<unsigned long>& table, SInt32 menuID) {
    SetResolutionItems(table);
    if (auto* popup = dynamic_cast<LControl*>(FindPane(kResolutionPopup)))
        popup->SetUserCon(menuID);
}

// Enters the mode. The crop is reset and saved first, then the outlines are searched, handed to
// the view and shown with the shorter resolution table. OnResetMultipleCrop undoes this. Without
// an active view or a host nothing happens.
void CAdvMain::OnMultipleCrop() {
    StDisableDrawInfo noDraw(CInfoWindow::GetInfoWindow());
    CImageView* view = ActiveView();
    if (!view || !mHost)
        return;
    CImage* image = view->GetImage();
    {
        StStopBroadcaster quiet(view);
        // Both corrections read 0 only while DoReset runs and are put back right after it. The
        // capabilities therefore keep the user's choice, which OnResetMultipleCrop later gives
        // back to the image.
        const uint32_t fading = Cap(kCapFading), backlight = Cap(kCapBacklight);
        PutCap(kCapFading, 0);
        PutCap(kCapBacklight, 0);
        mHost->DoReset(true, true);
        PutCap(kCapFading, fading);
        PutCap(kCapBacklight, backlight);
        if (Cap(kCapCropPreference) == 1) {
            view->GetCropRect(mSavedCrop);
            if (image)
                image->ScaleChange();
        }
    }

    TArray<SPoly> list;
    unsigned long count = 0;
    if (image)
        image->DoSearchOnImage(&list, &count);
    // Indexes start at 1. With four outlines, the first being the union, a multi-image scan drops
    // item 1 and keeps three, while a single scan drops three from item 2 on and keeps the union.
    // A list of one or none is left as it is.
    if (list.GetCount() > 1) {
        if (Cap(kCapSingleScan) == 0) {
            // The first outline holds all the photographs together.
            list.RemoveItemsAt(1, 1);
        } else {
            // A host that takes one image gets the union of them, as found.
            list.RemoveItemsAt(list.GetCount() - 1, 2); // all after the first
            if (count > 1 && image)
                image->SetSkipAdjustImageFlag(true);
        }
    }
    view->SetMultiCropMode(true, false);
    if (LPane* keep = FindPane(kKeepProportionsButton))
        keep->SetValue(0);
    if (LPane* arrows = FindPane(kScaleArrows))
        arrows->SetValue(100);
    // One size cannot describe several frames. DrawCropSize returns before refilling these fields
    // while the preview is in multi-crop mode, so the blanks stay.
    for (PaneIDT id : {kInputWidthField, kInputHeightField, kOutputWidthField, kOutputHeightField})
        SetPaneText(id, "");
    for (PaneIDT id : {kVerticalSize, kHorizontalSize, kDataSizeField})
        SetMainPaneText(id, "");
    view->SetPolyCrop(list, false);

    SelectMultiCropModeColorType();
    // Refilling the pop-up must not be taken for a choice by the user, so listening is off
    // meanwhile. The former state is put back rather than plain true, because the caller may have
    // turned it off already.
    const bool listening = mListening;
    mListening = false;
    SetResolutionMenu(sResolutionMultiItemsPlat, kMenuMultiCrop);
    mListening = listening;
    // A resolution above the limit is lowered on both axes: with a limit of 600, 1200 becomes 600
    // and 300 stays. A limit of 0 means none is known, and nothing is lowered.
    const unsigned long largest = CScanner::GetDPI(
        Cap(ICAP_LIGHTPATH) == 1 ? kDefaultResMultiCropHigh : kDefaultResMultiCropLow, 0);
    if (largest > 0 && Cap(ICAP_XRESOLUTION) > largest) {
        PutCap(ICAP_XRESOLUTION, uint32_t(largest));
        PutCap(ICAP_YRESOLUTION, uint32_t(largest));
    }
    UpdateInfo('_All');
    mHost->UpdateControls();

    // Position 0 makes OnResolution look up the resolution just settled in the new table, so the
    // pop-up and the field follow it.
    OnResolution(0, true);
    CImageValue w, h;
    GetImageValue(w, h);
    DrawCropSize(w, h);
    // Only the image loses its corrections here; the capabilities are not written.
    if (image) {
        if (image->GetGERCC() != 0)
            image->SetGERCC(EGercC(0), false, 0);
        if (image->GetLuFex() != 0)
            image->SetLuFexImage(EBackLight(0), false, 0);
    }
    if (mTone && image)
        mTone->OnAutoTone();
    mHost->UpdateControls();
}

// Leaves the mode. It is switched off before the sizes are drawn at the end, since DrawCropSize
// skips the size fields while it lasts.
void CAdvMain::OnResetMultipleCrop() {
    CImageView* view = ActiveView();
    if (!view || !mHost)
        return;
    CImage* image = view->GetImage();
    view->SetMultiCropMode(false, false);
    if (Cap(kCapCropPreference) == 1 && image) {
        // The scale is held by the image and by the capability; the capability is copied from the
        // image once ScaleChange has run.
        image->ScaleChange();
        PutCap(kCapScale, uint32_t(image->GetScale()));
    }
    if (image) {
        view->InvalidateCrop();
        mHost->SetDefaultCrop(false);
    }
    DoAdjustColorMenu(false);
    {
        const bool listening = mListening;
        mListening = false;
        // The table depends on the light path again, and the stamp changes with it, so the
        // multi-crop limit no longer applies to typed values on the flatbed.
        if (Cap(ICAP_LIGHTPATH) == 1)
            SetResolutionMenu(sResolutionItems, kMenuFilm);
        else
            SetResolutionMenu(sResolutionItemsPlat, kMenuFlatbed);
        mListening = listening;
    }
    OnResolution(0, true);
    if (image) {
        // The capabilities still hold the values from before the mode, because OnMultipleCrop
        // cleared the corrections in the image alone.
        image->SetGERCC(EGercC(Cap(kCapFading)), false, 0);
        image->SetLuFexImage(EBackLight(Cap(kCapBacklight)), false, 0);
    }
    CImageValue w, h;
    GetImageValue(w, h);
    DrawCropSize(w, h);
    mHost->UpdateControls();
}

void CAdvMain::OnEndMultiCrop() {
    OnResetMultipleCrop();
}
