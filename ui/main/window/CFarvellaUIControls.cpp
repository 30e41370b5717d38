// Which of the window's tools, buttons and setting controls may be used, and putting every
// such control into that state.
#include "ui/main/window/CFarvellaUI.h"
#include "ui/main/window/MainWindowCaps.h"
#include "ui/main/window/MainWindowPanes.h"

#include "core/controller/CIop.h"
#include "core/controller/CIopCaps.h"
#include "core/runtime/CMessageSender.h"
#include "core/support/StBundleRes.h"
#include "core/twain/CCapMgr.h"
#include "pipeline/device/CScannerTables.h"
#include "platform/twain/TWAIN.h"
#include "ui/framework/UIGuards.h"
#include "ui/framework/UUI.h"
#include "ui/main/tables/PopupItemTables.h"
#include "ui/simple/page/CPageSimple.h"

namespace {

constexpr uint32_t kCapThumbnailView = 0x806D;
constexpr uint32_t kCapFixedExposure = 0x806A;
constexpr uint32_t kCapExposureData = 0x8069;
constexpr uint32_t kCapColorMode = 0x8001;
constexpr uint32_t kCapToneSelection = 0x8013;
constexpr uint32_t kCapDescreen = 0x8417;
constexpr uint32_t kCapDust = 0x8012;
constexpr uint32_t kCapUnsharp = 0x8418;
constexpr uint32_t kCapScratch = 0x801B;
constexpr uint32_t kCapHighQuality = 0x801F;
constexpr long kMsgSections = 4003;
constexpr long kMsgToneGrey = 5300;
constexpr long kMsgHideTone = 5302;
constexpr long kMsgHideThreshold = 5304;

uint32_t Cap(uint32_t id) {
    return fv::mainwindow::CapValue(id);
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
    in.film = Cap(iopcaps::kLightPath) == 1;
    in.thumbnailMode = in.film && Cap(kCapThumbnailView) != 0;
    in.frameCount = in.thumbnailMode ? GetThumbnailMaximum() : 0;
    in.fixedExposure = in.film && Cap(kCapFixedExposure) != 0;
    in.exposureData = in.film && Cap(kCapExposureData) != 0;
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
    in.freeItem = !mPageSimple || IsAdvancedMode() || mPageSimple->UseFreeCropItem();
    in.sizeFrozen = IgnoreSizeUpdate();
    const long scaleBase = CScannerTables::GetDPI(kDefaultResScaleLimit, 0);
    in.scaleBaseDpi = scaleBase > 0 ? static_cast<unsigned long>(scaleBase) : 0;
    in.resolution = Cap(ICAP_XRESOLUTION);
    if (CIop* iop = CIop::GetIop())
        in.descreenValid = iop->IsValidDescreen(uint8_t(Cap(kCapDescreen)), 1);
    in.toneSelection = Cap(kCapToneSelection);
    in.stadAvailable = in.image;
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
    SetPopupQuietly(this, 'reDu', sRemoveDustItems.GetIndex(ERemoveDust(Cap(kCapDust))));
}

void CFarvellaUI::UpdateControlSelf(ControlFlag* flags) {
    if (!flags || mNoUpdateControls.Get() != 0)
        return;
    StCurResAndSetFVResFile resFile;
    StStopListener quiet(this);
    StStopListener quietPage(mPageSimple);
    CMessageSender* bus = CMessageSender::GetCurrentSender();
    bus->SendMessage(nullptr, kMsgSections, 0, 0);

    for (const SControlPane& row : ControlPanes()) {
        if (row.histogram)
            continue; // the histogram window's pickers follow the tone windows
        const bool on = (flags->w[row.bit.word] & row.bit.mask) != 0;
        fv::mainwindow::EnablePane(this, row.bit.pane, on);
    }

    const SToolInputs in = ReadToolInputs();
    const bool flatbedMultiCrop = mImageView && mImageView->GetMultiCropMode() && !in.film;
    SetPopupQuietly(this, 'unSh',
                    sOnOffItems.GetIndex((Cap(kCapUnsharp) != 0 && in.colorMode != 0) ? 1ul : 0ul));
    SetPopupQuietly(this, 'scCa', sOnOffItems.GetIndex(static_cast<unsigned long>(Cap(kCapScratch))));

    if (in.colorMode == 1 || in.colorMode == 2)
        bus->SendMessage(nullptr, kMsgToneGrey, 0, 0);
    else
        bus->SendMessage(nullptr, kMsgToneGrey, 1, 0);
    if (in.colorMode == 0) {
        bus->SendMessage(nullptr, kMsgHideTone, 0, 0);
        if (flatbedMultiCrop)
            bus->SendMessage(nullptr, kMsgHideThreshold, 0, 0);
    } else {
        bus->SendMessage(nullptr, kMsgHideThreshold, 0, 0);
        if (in.toneSelection == 1 || flatbedMultiCrop)
            bus->SendMessage(nullptr, kMsgHideTone, 0, 0);
    }

    // The thumbnail tools work on film only.
    const bool thumbnails = in.film;
    fv::mainwindow::EnablePane(this, 'ThuB', thumbnails);
    fv::mainwindow::EnablePane(this, 'SThu', thumbnails);

    SetPopupQuietly(this, 'hiQu',
                    sOnOffItems.GetIndex((in.film && in.deviceHighQuality)
                                             ? static_cast<unsigned long>(Cap(kCapHighQuality))
                                             : 1ul));
    // Rulers need a free-size output.
    if ((flags->w[4] & 0x100) == 0) {
        if (LPane* rulers = FindPaneByID('tRlr'); rulers && rulers->GetValue() != 0) {
            StStopBroadcaster silent(this, 'tRlr');
            rulers->SetValue(0);
            mRulersShown = 0;
        }
    }
    if (in.colorMode != 0) {
        fv::mainwindow::ShowPane(this, 'coTv');
        fv::mainwindow::HidePane(this, 'bwTv');
    } else {
        fv::mainwindow::ShowPane(this, 'bwTv');
        fv::mainwindow::HidePane(this, 'coTv');
    }
    fv::mainwindow::EnablePane(this, 'ToLo', in.colorMode != 0);
    fv::mainwindow::EnablePane(this, 'ToSa', in.colorMode != 0);
}

void CFarvellaUI::UpdateControls() {
    ControlFlag flags;
    GetAvailableTools(&flags);
    UpdateControlSelf(&flags);
}
