// The two pages of the scanning window (simple and advanced), the tool bar that goes with
// each, and Clear.
#include "core/runtime/BusMessages.h"
#include "core/twain/PrivateCaps.h"
#include "ui/main/window/CFarvellaUI.h"
#include "ui/main/window/MainWindowCaps.h"
#include "ui/main/window/MainWindowPanes.h"

#include "classlib/LMultiPanelView.h"
#include "core/controller/CIop.h"
#include "core/controller/CIopCaps.h"
#include "core/messages/ShowMessage.h"
#include "core/runtime/CMessageSender.h"
#include "core/twain/CCapMgr.h"
#include "platform/twain/TWAIN.h"
#include "ui/framework/CFVTabsControl.h"
#include "ui/framework/CIconDB.h"
#include "ui/framework/UIGuards.h"
#include "ui/framework/UUI.h"
#include "core/support/LayoutLanguage.h"
#include "pipeline/image/CImage.h"
#include "ui/advanced/main/CAdvMain.h"
#include "ui/main/output/COutputSizeSettings.h"
#include "ui/main/preview/CImageView.h"
#include "ui/main/preview/CPreviewFrame.h"
#include "ui/main/tables/PopupItemTables.h"
#include "ui/main/window/CAdvancedPage.h"
#include "ui/main/window/CMainAdvHost.h"
#include "ui/simple/items/COutputSizeItem.h"
#include "ui/simple/items/CPurposeItem.h"
#include "ui/simple/page/CPageSimple.h"
#include "ui/tone/owner/CAdvTone.h"

namespace {

// Alert 45504, as the 16-bit code the alerts are looked up by.
constexpr short kClearQuestion = short(45504 - 65536);
// The preview frame starts this far below the tool bar in force.
constexpr short kFrameGap = 5;

uint32_t Cap(uint32_t id) {
    return fv::mainwindow::CapValue(id);
}

// The thumbnail tool's icon says whether the film's frames are shown.
void SetThumbnailIcon(LView* window, PaneIDT id, SInt32 frames, SInt32 framesShown) {
    // Each tool bar has its own thumbnail button and icon pair, so the caller passes the
    // identifiers in; a window without the button is left alone.
    LPane* pane = window->FindPaneByID(id);
    if (!pane)
        return;
    const bool shown = Cap(ICAP_LIGHTPATH) == 1 && Cap(kCapThumbnailView) != 0;
    StHideItem hidden(pane);
    UIcons::SetIcon(window, id, shown ? framesShown : frames);
}

bool UserInterfaceOpen() {
    CIop* iop = CIop::GetIop();
    return iop && iop->GetState() != 0;
}

} // namespace

// Moves the top edge of the preview frame to just below the given tool bar and changes its height
// by the same amount, so the bottom edge stays where it is.
void CFarvellaUI::MovePreviewFrameUnder(PaneIDT toolbarId, bool refresh) {
    LPane* toolbar = FindPaneByID(toolbarId);
    if (!toolbar || !mPreviewFrame)
        return;
    Rect bar{};
    Rect frame{};
    toolbar->CalcPortFrameRect(bar);
    mPreviewFrame->CalcPortFrameRect(frame);
    // With the bar ending at 60 and the frame starting at 45, d is 60 + 5 - 45 = 20: the frame
    // loses 20 in height and moves down 20. A shorter bar makes d negative, and the frame grows
    // upwards.
    const short d = short(bar.bottom + kFrameGap - frame.top);
    if (d == 0)
        return;
    SDimension16 size;
    mPreviewFrame->GetFrameSize(size);
    mPreviewFrame->ResizeFrameTo(size.width, short(size.height - d), false);
    mPreviewFrame->MoveBy(0, d, refresh);
}

// Follows the tab control: value 1 is the simple page, and another value, or no tab control, means
// the advanced one. The page methods may refuse the switch and set the tab back; the messages and
// the redrawing below are done in either case.
void CFarvellaUI::OnPanelMode() {
    if (mPageAdvanced)
        mPageAdvanced->SetUnitsFlag(0xFF000006);
    if (mModeTabs && mModeTabs->GetValue() == 1)
        SimpleMode();
    else
        AdvancedMode();
    CMessageSender* bus = CMessageSender::GetCurrentSender();
    if (bus->ContainsMessage(kMsgScaleMarker, nullptr, nullptr))
        bus->RemoveMessage(kMsgScaleMarker, 0);
    // Taken out before it is posted again, so quick switching between the pages leaves one check
    // waiting rather than several.
    bus->RemoveMessage(kMsgPrintSizeCheck, 0);
    bus->PostMessage(nullptr, kMsgPrintSizeCheck, 0, 0, 0);
    // A live preview still waiting gets the controls updated without the automatic tone menu being
    // enabled around it.
    if (!bus->ContainsMessage(kMsgLivePreview, nullptr, nullptr)) {
        StEnableAutoToneMenu autoTone(this);
        UpdateControls();
    } else {
        UpdateControls();
    }
    // The page shown and both tool bars are drawn anew: the switch itself drew nothing while
    // the window's updates were held back.
    if (mPageView)
        mPageView->Refresh();
    for (PaneIDT id : {kAdvancedToolbar, kSimpleToolbar})
        if (LPane* toolbar = FindPaneByID(id))
            toolbar->Refresh();
    if (mPreviewFrame)
        mPreviewFrame->Refresh();
    UpdatePort();
}

// Leaves the advanced page, switches the panel and tab, changes the tool bar, and only then enters
// the simple page. AdvancedMode() goes the other way in the same order.
void CFarvellaUI::SimpleMode() {
    // The window does not listen while the tab is set from code, or setting it could be taken for
    // another change of page.
    StStopListener quiet(this);
    if (!LeaveAdvanceMode()) {
        // The advanced page refused to be left, perhaps with the tab already on the simple one, so
        // the tab goes back to 2 to match the page still shown.
        if (mModeTabs)
            mModeTabs->SetValue(2);
        return;
    }
    if (mPageView)
        mPageView->SwitchToPanel(1, false);
    if (mModeTabs)
        mModeTabs->SetValue(1);
    SimpleModeSelf();
    {
        // The controls are updated before the next guard holds such updates back. The page is then
        // entered with listening switched on again, inside the pause begun at the top. At the
        // closing brace the guards end in reverse order, and listening stops once more.
        StDisableUpdate noUpdate(this);
        UpdateControls();
        StDisableUpdateControls noControls(this);
        StStartListener listening(this);
        if (mPageSimple)
            mPageSimple->EnterSimpleMode(true, 0);
    }
    SetThumbnailIcon(this, 'SThu', 20512, 20510);
}

// The window's own part of the change: tone windows away, preview frame under the smaller tool
// bar, the advanced page's buttons hidden. It does not ask whether the page may be left;
// SimpleMode() has done that before.
void CFarvellaUI::SimpleModeSelf() {
    CMessageSender* bus = CMessageSender::GetCurrentSender();
    bus->SendMessage(nullptr, kMsgHideToneWindows, 0, 0);
    bus->SendMessage(nullptr, kMsgHideThreshold, 0, 0);
    // Drawn now, because the guard on the next line holds updates back until the method ends.
    UpdatePort();
    StDisableUpdate noUpdate(this);
    MovePreviewFrameUnder(kSimpleToolbar, true);
    for (PaneIDT id : {PaneIDT('PrvB'), PaneIDT('Cler'), PaneIDT('Scan'), PaneIDT('ZomB'),
                       kAdvancedToolbar})
        fv::mainwindow::HidePane(this, id);
    fv::mainwindow::ShowPane(this, kSimpleToolbar);
    // LeaveAdvanceMode() reads this flag to tell whether the advanced page has been entered at
    // all.
    mAdvancedMode = 0;
    // The scale kept for this page comes in force, for the window and every image alike.
    if (UserInterfaceOpen() && mAdvHost)
        mAdvHost->GetOutputSettings().ChangeScale();
    mZoomed = 0;
    fv::mainwindow::SetPaneValue(this, 'tRlr', 0);
    if (mPreviewFrame)
        mPreviewFrame->Refresh();
    mModeChanging = 0;
}

// The counterpart of SimpleMode(): a refusal by the simple page puts the tab back to 1 and nothing
// else is changed.
void CFarvellaUI::AdvancedMode() {
    StStopListener quiet(this);
    if (!LeaveSimpleMode()) {
        if (mModeTabs)
            mModeTabs->SetValue(1);
        return;
    }
    if (mPageView)
        mPageView->SwitchToPanel(2, false);
    if (mModeTabs)
        mModeTabs->SetValue(2);
    AdvancedModeSelf();
    if (mPageAdvanced) {
        mPageAdvanced->EnterAdvanceMode();
        mPageAdvanced->StatusColorMode();
    }
    // Comes after the page has been entered and its colour mode set, so the controls are worked
    // out from the new page's state.
    UpdateControls();
    SetThumbnailIcon(this, 'ThuB', 20322, 20320);
}

void CFarvellaUI::AdvancedModeSelf() {
    for (PaneIDT id : {kAdvancedToolbar, PaneIDT('PrvB'), PaneIDT('Cler'), PaneIDT('Scan'),
                       PaneIDT('ZomB')})
        fv::mainwindow::ShowPane(this, id);
    fv::mainwindow::HidePane(this, kSimpleToolbar);
    mAdvancedMode = 1;
    // Moved without drawing, since the whole frame is redrawn right after.
    MovePreviewFrameUnder(kAdvancedToolbar, false);
    if (mPreviewFrame)
        mPreviewFrame->Refresh();
}

void CFarvellaUI::ResetSavedScale() {
    if (mAdvHost)
        mAdvHost->GetOutputSettings().ResetSavedScale();
}

const uint16_t* CFarvellaUI::GetSavedScale() const {
    // Static, because the method returns a pointer to it that has to outlive the call. Without a
    // host both scales read as 100.
    static constexpr uint16_t kNone[2] = {100, 100};
    return mAdvHost ? mAdvHost->GetOutputSettings().GetSavedScales() : kNone;
}

void CFarvellaUI::SetSavedScale(uint16_t current) {
    if (mAdvHost)
        mAdvHost->GetOutputSettings().SetSavedScale(current);
}

// Asks the advanced page whether it can be left and, if so, saves what the simple page must not
// disturb: the rulers and the current scale. A refusal leaves both as they are. A page that does
// not exist cannot refuse.
bool CFarvellaUI::LeaveAdvanceMode() {
    // At start-up no page has been entered yet: there is nothing to leave.
    if (!mAdvancedMode && !UserInterfaceOpen())
        return true;
    const bool leave = mPageAdvanced ? mPageAdvanced->LeaveAdvanceMode() : true;
    if (leave && UserInterfaceOpen()) {
        DoResetToolbar();
        // Saved as a 16-bit number, so a scale has to stay within 65535.
        SetSavedScale(uint16_t(Cap(kCapScale)));
    }
    return leave;
}

bool CFarvellaUI::LeaveSimpleMode() {
    if (UserInterfaceOpen())
        DoRevivalToolbar();
    return mPageSimple ? mPageSimple->LeaveSimpleMode() : true;
}

// Puts the zoom and the view state back to normal and hides the rulers for the simple page.
void CFarvellaUI::DoResetToolbar() {
    if (CImageView* view = GetImageView(0))
        view->ResetZoom(true);
    SetViewState(EViewState(0));
    // Must be stored before the rulers are switched off, or the state remembered would be that of
    // the hidden rulers.
    mSavedRulers = mRulersShown;
    // The rulers go with the flag, not only the flag.
    if (mRulersShown)
        OnRulerTool(false);
}

// After confirmation, removes the preview and resets zoom and scale. The crop survives on the
// glass when the crop preference is 1; in the other cases it is removed from the view and the
// saved copy is reset.
void CFarvellaUI::OnClear() {
    // An answer of 0 means the user declined, and nothing has been touched yet.
    if (ShowMessage(kClearQuestion, nullptr, 0, 1) == 0)
        return;
    StEnableAutoToneMenu autoTone(this);
    const uint32_t lightPath = Cap(ICAP_LIGHTPATH);
    const uint32_t keep = Cap(kCapCropPreference);
    TRect<double> crop;
    // Read while the preview is still in place, because removing it and resetting the scale below
    // may alter the view's crop.
    if (CImageView* view = GetImageView(0))
        view->GetCropRect(crop);
    SetPreviewImage(nullptr);
    mBlankPreview = 0;
    mZoomed = 0;
    if (mPageAdvanced) {
        mPageAdvanced->OnScaleArrow(100, true, true);
        mPageAdvanced->SetUnitsFlag(0xFF000008);
    }
    CImageView* view = GetImageView(0);
    // Film never keeps its crop, whatever the preference says.
    if (lightPath == 0 && keep == 1) {
        if (mPageAdvanced)
            mPageAdvanced->SetSavedCrop(crop);
        if (view)
            view->SetCropRect(crop, true);
    } else {
        if (mPageAdvanced)
            mPageAdvanced->ResetSavedCrop();
        if (view)
            view->SetCropRect(TRect<double>(), true);
    }
    UpdateControls();
}

// Goes through the views and gives each one whose output size is unknown or custom the default
// size of its purpose, with units, scale, crop and tone brought in line. The pop-up and the units
// on the page follow the current view only.
void CFarvellaUI::LocalizeAdjustSetting() {
    CAdvMain* adv = GetAdvMain();
    if (!adv || !mAdvHost)
        return;
    COutputSizeSettings& settings = mAdvHost->GetOutputSettings();
    auto* popup = dynamic_cast<LControl*>(settings.GetOutputSizePopupMenuControl());
    // An empty pop-up means there are no output sizes to choose from yet.
    if (!popup || popup->GetMaxValue() < 1)
        return;
    CAdvTone* tone = GetAdvTone();
    const bool toneLocked = tone && tone->AutoToneDisabled();
    // Sizes are shown in inches under the English localisation, in centimetres under any other.
    const uint32_t units = IsLayoutLanguage("English") ? 0 : 1;
    for (long n = 1, count = GetImageViewCount(); n <= count; ++n) {
        CImageView* view = GetIndImageView(n);
        if (!view)
            continue;
        CImage* image = view->GetImage();
        CPurposeItem* purpose = nullptr;
        COutputSizeItem* output = nullptr;
        try {
            purpose = settings.GetPurposeItem(image, true);
            output = purpose ? settings.GetOutputSizeItem(image, purpose) : nullptr;
        } catch (...) {
            // A size the tree no longer knows is the reason to adjust the view.
            output = nullptr;
        }
        // A known size that is not custom fits as it stands, so the view keeps its crop and units.
        if (purpose && output && !output->IsCustomItem())
            continue;
        const bool current = view == GetImageView(0);

        // The default size is looked for under the view's own purpose. Without a purpose the item
        // stays null, and the steps below that need it are skipped.
        auto* item = purpose ? dynamic_cast<COutputSizeItem*>(
                                   purpose->FindSubItem(CAdvMain::GetDefaultOutputSizeItemID()))
                             : nullptr;
        if (item) {
            adv->SetCurrentItemID(0, item->GetItemID(), image);
            if (current) {
                // Positions count from 1, and one that is not positive leaves the pop-up alone. It
                // is silenced meanwhile so that setting it does not start a change of size.
                const long index = purpose->GetIndex(item->GetItemID());
                StStopBroadcaster silent(popup);
                if (index > 0)
                    popup->SetValue(SInt32(index));
            }
        }

        if (current)
            adv->OnUnits(sUnitsItems.GetIndex(static_cast<unsigned long>(units)));
        if (image) {
            image->SetUnits(units);
            image->ResetOutputItemWH();
        }
        if (item)
            item->ResetSwapWH();
        ResetSavedSwapMode();

        adv->ScaleAdjust(image, false);

        {
            // The view is silent while its crop is set, so its listeners do not answer each step
            // of the adjustment.
            StStopBroadcaster silent(view);
            const TRect<double> crop = mAdvHost->GetNormalDefaultCrop();
            adv->SetCrop(item, crop, false, view, false);
            if (image)
                image->SetSelectInfo(crop);
        }
        if (image && image == GetImage(0))
            adv->ResetSavedCrop();

        // Film with free exposure, outside the final zoom, is handed to the live preview. The
        // glass, a fixed exposure and the final zoom are processed and redrawn right here.
        if (Cap(ICAP_LIGHTPATH) == 1 && Cap(kCapFixedExposure) == 0 && !IsFinalZoomMode(-1)) {
            // Bit 0 is set in both cases and bit 16 carries the locked tone: 0x10001 when
            // automatic tone is disabled, 0x1 otherwise.
            const unsigned long p1 = 1ul | (toneLocked ? 1ul << 16 : 0ul);
            CMessageSender::GetCurrentSender()->SendMessage(
                nullptr, kMsgLivePreview, p1, reinterpret_cast<unsigned long>(view));
        } else {
            const bool correction = Cap(kCapFading) != 0 || (image && image->GetLuFex() != 0);
            adv->ApplyStadProcessing(toneLocked, view, correction, false);
            if (tone)
                tone->UpdateHistogram(false);
            RefreshImage(view);
        }
    }
}
