// Which of the window's tools, buttons and setting controls may be used, and putting every
// such control into that state.
#include "core/runtime/BusMessages.h"
#include "core/twain/PrivateCaps.h"
#include "ui/main/window/CFarvellaUI.h"
#include "ui/main/window/MainWindowCaps.h"
#include "ui/main/window/MainWindowPanes.h"

#include "classlib/LPopupButton.h"
#include "core/controller/CIop.h"
#include "core/controller/CIopCaps.h"
#include "core/runtime/CMessageSender.h"
#include "core/support/StBundleRes.h"
#include "core/twain/CCapMgr.h"
#include "pipeline/device/CScannerTables.h"
#include "platform/twain/TWAIN.h"
#include "toolbox/Resources.h"
#include "ui/advanced/main/CAdvMain.h"
#include "ui/framework/CInfoWindow.h"
#include "ui/framework/UIGuards.h"
#include "ui/framework/UUI.h"
#include "ui/main/tables/PopupItemTables.h"
#include "ui/main/window/CAdvancedPage.h"
#include "ui/main/window/CMainAdvHost.h"
#include "ui/simple/items/COutputSizeItem.h"
#include "ui/simple/page/CPageSimple.h"

namespace {

uint32_t Cap(uint32_t id) {
    return fv::mainwindow::CapValue(id);
}

// Titles of the window's buttons and captions, and the automatic-tone menu's entries.
constexpr short kWindowTitles = 17001;
constexpr short kTitleZoom = 9;
constexpr short kTitleBack = 10;
constexpr short kTitleMultiFrames = 14;
constexpr short kTitleMultiCrop = 15;
constexpr short kAutoToneItems = 17102;
// The tone windows as the host keeps them: 1003, 1004, 1005 (histogram), ...
constexpr int kHistogramWindow = 2;

struct SText {
    Str255 text{0};
};

SText StringFromList(short list, short item) {
    SText s;
    GetIndString(s.text, list, item);
    return s;
}

SText NoText() {
    return SText{};
}

// Sets a title with the pane hidden, so that it is drawn once with its new text.
void SetTitleQuietly(LView* window, PaneIDT id, const SText& title) {
    LPane* pane = window->FindPaneByID(id);
    if (!pane)
        return;
    StHideItem hidden(pane);
    pane->SetDescriptor(title.text);
}

void SetPopupQuietly(LView* window, PaneIDT id, short index) {
    LPane* pane = window->FindPaneByID(id);
    if (!pane || index < 1)
        return;
    StStopBroadcaster quiet(window, id);
    StHideItem hidden(pane);
    pane->SetValue(index);
}

} // namespace

SToolInputs CFarvellaUI::ReadToolInputs() const {
    SToolInputs in;
    in.image = GetImage(0) != nullptr;
    in.multiCrop = mImageView && mImageView->GetMultiCropMode() && in.image;
    in.film = Cap(ICAP_LIGHTPATH) == 1;
    in.thumbnailMode = in.film && Cap(kCapThumbnailView) != 0;
    in.frameCount = in.thumbnailMode ? GetThumbnailMaximum() : 0;
    in.fixedExposure = in.film && Cap(kCapFixedExposure) != 0;
    in.exposureData = in.film && Cap(kCapExposureMode) != 0;
    in.colorMode = Cap(kCapColorMode);
    in.colorModeIsColour = IsColorMode(EColorMode(in.colorMode));
    in.sixteenBit = Is16bitMode(EColorMode(in.colorMode));
    in.blank = mBlankPreview != 0;
    in.zoomed = mZoomed != 0;
    if (mImageView) {
        TRect<double> crop;
        mImageView->GetCropRect(crop);
        in.cropEmpty = crop.IsEmpty();
        in.zoomRatioOne = mImageView->GetZoomRatio() == 1.0;
    }
    // The size in force on either page: a print or screen size fixes the frame, so the
    // controls that would reshape or rescale it are not offered.
    in.freeItem = !mAdvHost || mAdvHost->GetOutputSettings().IsFreeItem(nullptr);
    in.sizeFrozen = IgnoreSizeUpdate();
    const long scaleBase = CScannerTables::GetDPI(kDefaultResScaleLimit, 0);
    in.scaleBaseDpi = scaleBase > 0 ? static_cast<unsigned long>(scaleBase) : 0;
    in.resolution = Cap(ICAP_XRESOLUTION);
    if (CIop* iop = CIop::GetIop())
        in.descreenValid = iop->IsValidDescreen(uint8_t(Cap(kCapDescreen)), 1);
    in.toneSelection = Cap(kCapColorSetting);
    in.gercCAvailable = IsAvailableGercC();
    in.stadAvailable = IsStadAvailable(nullptr, false, true);
    in.stadCropChanged = IsStadCropChanged(nullptr, true);
    if (const CImage* image = GetImage(0)) {
        in.imageInStadMode = image->IsStadMode();
        in.imageStadError = image->GetStadError() != 0;
    }
    in.deviceHighQuality = CScannerTables::GetDeviceType(kDeviceTypeHighQualityFilm) != 0;
    in.deviceScratch = CScannerTables::GetDeviceType(kDeviceTypeCCD) != 0;
    return in;
}

void CFarvellaUI::GetAvailableTools(ControlFlag* flags) {
    if (!flags)
        return;
    StStopListener quiet(this);
    StStopListener quietPage(mPageSimple);
    const SToolInputs in = ReadToolInputs();
    ComputeAvailableTools(in, flags);
    // The pop-ups that follow their capabilities.
    if (CIop* iop = CIop::GetIop()) {
        const bool descreen = iop->IsValidDescreen(uint8_t(Cap(kCapDescreen)), 0);
        SetPopupQuietly(this, 'moIr', sOnOffItems.GetIndex(descreen ? 1ul : 0ul));
    }
    SetPopupQuietly(this, 'reDu', sRemoveDustItems.GetIndex(ERemoveDust(Cap(kCapDustRemoval))));
}

void CFarvellaUI::UpdateControlSelf(ControlFlag* flags) {
    if (!flags || mNoUpdateControls.Get() != 0)
        return;
    StCurResAndSetFVResFile resFile;
    StStopListener quiet(this);
    StStopListener quietPage(mPageSimple);
    CMessageSender* bus = CMessageSender::GetCurrentSender();
    // The advanced page shows and hides its sections first.
    bus->SendMessage(nullptr, kMsgShowHideSections, 0, 0);

    // The histogram window's point pickers only while that window exists.
    LWindow* histogram = mAdvHost ? mAdvHost->GetToneWindow(kHistogramWindow) : nullptr;
    for (const SControlPane& row : ControlPanes()) {
        const bool on = (flags->w[row.bit.word] & row.bit.mask) != 0;
        if (row.histogram)
            fv::mainwindow::EnablePane(histogram, row.bit.pane, on);
        else
            fv::mainwindow::EnablePane(this, row.bit.pane, on);
    }

    const SToolInputs in = ReadToolInputs();
    CImage* image = GetImage(0);
    const bool flatbedMultiCrop = mImageView && mImageView->GetMultiCropMode() && !in.film;

    // Zoom or its way back.
    SetTitleQuietly(this, 'ZomB', StringFromList(kWindowTitles, in.zoomed ? kTitleBack : kTitleZoom));

    // Rulers have no place among several crop frames.
    if (image && flatbedMultiCrop)
        HideRulers();

    if (mPageAdvanced)
        mPageAdvanced->UpdateScaleValue(0);

    SetPopupQuietly(this, 'unSh',
                    sOnOffItems.GetIndex((Cap(kCapUnsharp) != 0 && in.colorMode != 0) ? 1ul : 0ul));
    SetPopupQuietly(this, 'scCa',
                    sOnOffItems.GetIndex(static_cast<unsigned long>(Cap(kCapCalibrateEveryScan))));

    if (in.colorMode == 1 || in.colorMode == 2)
        bus->SendMessage(nullptr, kMsgToneMode, 0, 0);
    else
        bus->SendMessage(nullptr, kMsgToneMode, 1, 0);
    if (in.colorMode == 0) {
        bus->SendMessage(nullptr, kMsgHideToneWindows, 0, 0);
        if (flatbedMultiCrop)
            bus->SendMessage(nullptr, kMsgHideThreshold, 0, 0);
    } else {
        bus->SendMessage(nullptr, kMsgHideThreshold, 0, 0);
        if (in.toneSelection == 1 || flatbedMultiCrop)
            bus->SendMessage(nullptr, kMsgHideToneWindows, 0, 0);
    }

    // Fading correction; the information window follows a change of the entry shown.
    const short gercC =
        sGercCTableItems.GetIndex(EGercC((flags->w[2] & 0x1) ? Cap(kCapFading) : 0));
    SetPopupQuietly(this, 'gerC', gercC);
    if (gercC >= 0 && uint8_t(gercC) != mGercCIndex && mInfoWindow)
        mInfoWindow->UpdateInfo('grcC');
    mGercCIndex = uint8_t(gercC >= 0 ? gercC : 0);
    SetPopupQuietly(this, 'gerG',
                    sGercGTableItems.GetIndex(EGercG((flags->w[2] & 0x2) ? Cap(kCapGrain) : 0)));

    // Backlight correction: the image's own setting when the view shows the current image.
    uint32_t backlight = 0;
    if (flags->w[2] & 0x20000) {
        CImageView* view = GetImageView(0);
        if (CImage* shown = view ? view->GetImage() : nullptr)
            backlight = shown == image ? uint32_t(shown->GetLuFex()) : Cap(kCapBacklight);
    }
    SetPopupQuietly(this, 'LigH', sBackLightTableItems.GetIndex(EBackLight(backlight)));
    if (Cap(kCapBacklight) != backlight && mInfoWindow)
        mInfoWindow->UpdateInfo('LIGh');

    // Film without a preview, or a size that is not to follow: no sizes to show.
    if ((in.film && !image && !in.blank) || in.sizeFrozen)
        for (PaneIDT id : {PaneIDT('aWid'), PaneIDT('aHei'), PaneIDT('aWiS'), PaneIDT('aHeS'),
                           PaneIDT('stVt'), PaneIDT('stHz'), PaneIDT('DaSi')})
            SetTitleQuietly(this, id, NoText());

    // Thumbnails are of film; a cut film preview shown outside them keeps them off.
    const bool thumbnails =
        in.film && !(!in.thumbnailMode && (image || in.blank) && mFilmPreviewCut != 0);
    fv::mainwindow::EnablePane(this, 'ThuB', thumbnails);
    fv::mainwindow::EnablePane(this, 'SThu', thumbnails);

    if (mAutoToneMenu.Get() != 0)
        RebuildAutoToneMenu((flags->w[3] & 0x2) != 0, image, flatbedMultiCrop);

    SetPopupQuietly(this, 'hiQu',
                    sOnOffItems.GetIndex((in.film && in.deviceHighQuality)
                                             ? static_cast<unsigned long>(Cap(kCapHighQuality))
                                             : 1ul));
    // Rulers need a free-size output.
    if ((flags->w[4] & 0x100) == 0 && FindPaneByID('tRlr') && FindPaneByID('tRlr')->GetValue() != 0)
        HideRulers();

    SetTitleQuietly(this, 'aMul',
                    StringFromList(kWindowTitles, in.film ? kTitleMultiFrames : kTitleMultiCrop));

    // The film area's controls, or the flatbed's preview area.
    if (in.film) {
        const bool fixedArea = CScannerTables::GetDeviceType(kDeviceTypeFilmHolderOnly) != 0;
        fv::mainwindow::ShowPane(this, 'vaFm', !fixedArea);
        fv::mainwindow::ShowPane(this, 'vaFT', !fixedArea);
        if (!fixedArea)
            fv::mainwindow::EnablePane(this, 'vaFm', !in.thumbnailMode && !in.zoomed);
        fv::mainwindow::HidePane(this, 'vaPr');
    } else {
        fv::mainwindow::ShowPane(this, 'vaPr');
        fv::mainwindow::HidePane(this, 'vaFm');
        fv::mainwindow::HidePane(this, 'vaFT');
    }
    // Dust removal is by infrared on film, by software on the flatbed.
    fv::mainwindow::ShowPane(this, 'reDR', in.film);
    fv::mainwindow::ShowPane(this, 'reDT', !in.film);

    if (in.colorMode != 0) {
        fv::mainwindow::ShowPane(this, 'coTv');
        fv::mainwindow::HidePane(this, 'bwTv');
    } else {
        fv::mainwindow::ShowPane(this, 'bwTv');
        fv::mainwindow::HidePane(this, 'coTv');
    }
    fv::mainwindow::EnablePane(this, 'ToLo', in.colorMode != 0);
    fv::mainwindow::EnablePane(this, 'ToSa', in.colorMode != 0);

    if (!in.cropMode)
        SetTitleQuietly(this, 'DaSi', NoText());
    // A fixed output size has no width, height or scale of the user's, but the fields still
    // say what is scanned: the crop as Input, and the scale the size puts on it.
    if (CAdvMain* adv = image && mAdvHost && !in.sizeFrozen ? GetAdvMain() : nullptr) {
        const COutputSizeItem* item =
            mAdvHost->GetOutputSettings().GetOutputSizeItem(image, nullptr);
        if (item && !item->IsFreeCropItem()) {
            CImageValue width, height;
            adv->GetImageValue(width, height);
            adv->DrawCropSize(width, height);
        }
    }
}

void CFarvellaUI::HideRulers() {
    if (LPane* rulers = FindPaneByID('tRlr'); rulers && rulers->GetValue() != 0) {
        StStopBroadcaster silent(this, 'tRlr');
        rulers->SetValue(0);
    }
    OnRulerTool(false);
}

void CFarvellaUI::RebuildAutoToneMenu(bool available, CImage* image, bool flatbedMultiCrop) {
    LPane* pane = FindPaneByID('auTs');
    if (!dynamic_cast<LMenuController*>(pane))
        return;
    StStopBroadcaster quiet(this, 'auTs');
    StHideItem hidden(pane);
    const unsigned long before = UUI::GetMenuItemRefCon(pane, pane->GetValue());
    UUI::DeleteMenuItem(this, 'auTs', 0);
    short selected = 0;
    auto append = [&](short item, unsigned long refCon) {
        return UUI::AppendMenu(this, 'auTs', StringFromList(kAutoToneItems, item).text, refCon, 0,
                               true, false);
    };
    if (available) {
        if (IsStadAvailable(nullptr, false, true) && !(image && image->GetStadError() != 0))
            selected = append(1, 'miON');
        if (const short off = append(2, 'miOF'); !(image && image->IsStadMode()))
            selected = off;
        if (IsStadCropChanged(nullptr, true))
            selected = append(3, 'miOT');
    } else {
        selected = flatbedMultiCrop ? append(1, 'miON') : append(2, 'miOF');
    }
    pane->SetValue(selected);
    if (UUI::GetMenuItemRefCon(pane, selected) != before && mInfoWindow)
        mInfoWindow->UpdateInfo('AuTO');
}

void CFarvellaUI::UpdateControls() {
    ControlFlag flags;
    GetAvailableTools(&flags);
    UpdateControlSelf(&flags);
}
