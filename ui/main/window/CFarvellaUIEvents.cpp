// What the scanning window does with its controls' messages, the bus messages, its idle time,
// command keys, commands, the close box and the help-tag queries.
#include "core/runtime/BusMessages.h"
#include "core/twain/PrivateCaps.h"
#include "ui/main/window/CFarvellaUI.h"
#include "ui/main/window/CMainAdvHost.h"
#include "ui/main/window/MainWindowCaps.h"
#include "ui/main/window/MainWindowPanes.h"

#include "classlib/LControl.h"
#include "classlib/UDesktop.h"
#include "core/controller/CIop.h"
#include "core/controller/CIopCaps.h"
#include "core/runtime/CMessageSender.h"
#include "core/twain/CCapMgr.h"
#include "core/twain/tpm.h"
#include "film/CThumbnailThread.h"
#include "pipeline/device/CScanner.h"
#include "pipeline/image/CImage.h"
#include "toolbox/Controls.h"
#include "toolbox/Events.h"
#include "toolbox/MacWindows.h"
#include "ui/framework/CFVTabsControl.h"
#include "ui/framework/CInfoWindow.h"
#include "ui/framework/UUI.h"
#include "ui/main/window/CAdvancedPage.h"
#include "ui/main/window/MainWindowBalloons.h"
#include "ui/main/window/SMultiCropCommand.h"
#include "ui/simple/multi/CMultiWizardWindow.h"
#include "ui/tone/owner/CToneWindowLink.h"

namespace {

uint32_t Cap(uint32_t id) {
    return fv::mainwindow::CapValue(id);
}

} // namespace

// One message waiting on the bus is enough to make this true. Preview, scan, zoom and both ways of
// closing hold off until the count is zero.
bool CFarvellaUI::IsQueueBusy() const {
    return CMessageSender::GetCurrentSender()->GetMsgQCount() != 0;
}

// A true result also proves that mScanner is not null; HandleKeyPress relies on that when it asks
// mScanner for IsPreScan.
bool CFarvellaUI::IsScanning() const {
    return mScanner && mScanner->IsScanMode();
}

// Lets a key press take the same route as a mouse click on the button. A missing pane, a pane that
// is not an LControl and an inactive control are all passed over silently, so callers need not
// check first.
void CFarvellaUI::ClickButton(PaneIDT pane) {
    if (auto* control = dynamic_cast<LControl*>(FindPaneByID(pane)))
        if (control->IsActive())
            control->SimulateHotSpotClick(kControlButtonPart);
}

Boolean CFarvellaUI::ObeyCommand(CommandT inCommand, void* ioParam) {
    // The close command goes to the controller, preceded by command 10; the controller turns
    // them into the host's close request and deletes the window when the host disables it.
    if (inCommand == kCmdClose) {
        // Both calls name LCommander's version, so neither close step passes through
        // CFVWindow::ObeyCommand, which handles every other command.
        LCommander::ObeyCommand(kCmdBeforeClose, nullptr);
        return LCommander::ObeyCommand(kCmdClose, ioParam);
    }
    return CFVWindow::ObeyCommand(inCommand, ioParam);
}

// The pending text edit and the settings are dealt with while the window still exists, because the
// close command can end in its deletion. Callers must have ruled out a running scan and a busy
// queue.
void CFarvellaUI::CloseByUser() {
    CheckEditText();
    SaveSettingUIFile(1);
    ProcessCommand(kCmdClose, nullptr);
    // The window may already be deleted here, so nothing after the close command may touch a
    // member; this call is static.
    CIop::SetUICloseFlag(true);
}

// The thumbnail handler is asked first and ends the matter if it takes the message. For the rest,
// the message number alone decides what ioParam points to, so each case must cast to the type its
// sender used. Most cases test the pointer for null before reading through it.
void CFarvellaUI::ListenToMessage(MessageT inMessage, void* ioParam) {
    if (ListenToThumbnailMessage(inMessage, ioParam))
        return;
    switch (inMessage) {
    case kModeTabs:
        OnPanelMode();
        break;
    case 'Cler':
        OnClear();
        break;
    case 'PrvB':
        // While a preview runs the button is its stop button.
        if (mPreviewRunning) {
            DoCancel();
            break;
        }
        // Comes after the stop case, so a message waiting on the bus cannot keep the user from
        // cancelling a running preview.
        if (IsQueueBusy())
            break;
        if (mInfoWindow)
            mInfoWindow->StartDisplay();
        OnPreview(0);
        break;
    case 'Scan':
        if (IsQueueBusy())
            break;
        CheckEditText();
        OnScan();
        break;
    case kPreviewProgressCancel:
        DoCancel();
        break;
    case 'Mirr':
        OnMirrorTool();
        break;
    case 't 90':
        OnRotateTool(true);
        break;
    case 't270':
        OnRotateTool(false);
        break;
    case 'NePo':
        OnNegaPosiTool();
        break;
    case 'AuCr':
        OnAutoCropTool();
        break;
    case 'tIfo':
        OnSetInfoTool();
        break;
    case CMultiWizardWindow::msg_Wizard:
        if (ioParam)
            OnApplyMultiWizard(*static_cast<const SMultiWizardData*>(ioParam));
        break;
    case 'tRlr':
        // A missing value counts as switched off.
        OnRulerTool(ioParam && *static_cast<SInt32*>(ioParam) != 0);
        break;
    case CImageView::msg_ScrollImageView:
        if (ioParam)
            OnScrollImageView(static_cast<SInt16*>(ioParam)[0], static_cast<SInt16*>(ioParam)[1]);
        // Two consecutive SInt16 values, handed on in the order in which they are stored.
        break;
    case CImageView::msg_TrackImageView:
        if (ioParam)
            OnTrackImageView(*static_cast<Point*>(ioParam));
        break;
    case CImageView::msg_CropChanging:
        if (ioParam)
            OnCropChanging(*static_cast<TRect<double>*>(ioParam));
        break;
    case CImageView::msg_CropClick:
        OnImageViewClick();
        break;
    case CImageView::msg_NoRectChange:
        // A null pointer and a zero byte mean the same here; only a non-zero byte suppresses the
        // call.
        if (!ioParam || *static_cast<unsigned char*>(ioParam) == 0)
            OnNonRemovalClick();
        break;
    case CImageView::msg_DoubleClick:
        // Unlike its neighbours, this passes a null point straight on, so OnDoubleClick has to
        // accept one.
        OnDoubleClick(static_cast<const Point*>(ioParam));
        break;
    case CImageView::msg_PointColor:
    case CImageView::msg_PointSelected:
    case CImageView::msg_ShowPixel:
        // The eyedroppers and the pixel read-out belong to the tone windows.
        if (mAdvHost)
            for (CToneWindowLink* link : mAdvHost->GetToneLinks())
                link->ImageViewMessage(inMessage, ioParam);
        break;
    case 'ZomB':
        // As with the preview button, stopping is tried before the queue is looked at.
        if (mPreviewRunning) {
            DoCancel();
            break;
        }
        if (IsQueueBusy())
            break;
        OnZoomPreview();
        break;
    case 'tCrp':
    case 'tMvI':
    case 'tZom': {
        auto* control = dynamic_cast<LPane*>(FindPaneByID(PaneIDT(inMessage)));
        // The value sent with the message wins; without one, the pane itself is asked, and a
        // missing pane counts as zero.
        const SInt32 value = ioParam ? *static_cast<SInt32*>(ioParam)
                                     : (control ? control->GetValue() : 0);
        // Only a tool being switched on changes the state; the zero from a tool being switched off
        // is ignored. For example, 'tMvI' with value 1 gives state 1. The numbers must match the
        // order of kTools in SetViewState.
        if (value != 0)
            SetViewState(EViewState(inMessage == 'tCrp' ? 0 : inMessage == 'tMvI' ? 1 : 2));
        break;
    }
    case CImageView::msg_Zoom:
        // The rulers take the view's new scale and scroll position.
        AdjustRulers(true);
        // The move tool is usable only away from ratio 1.0. HandleKeyPress keeps to the same rule
        // by leaving the move state when a key zoom returns to 1.0.
        if (mImageView)
            fv::mainwindow::EnablePane(this, 'tMvI', mImageView->GetZoomRatio() == 1.0 ? 0 : 1);
        break;
    case CImageView::msg_CropChanged:
        // Without a rectangle there is no new crop to take over, but the tools that depend on it
        // still have to be brought up to date.
        if (ioParam)
            OnCropChanged(*static_cast<TRect<double>*>(ioParam));
        else
            UpdateControls();
        break;
    case CThumbnailThread::kMsgFirstCrop:
        SetCapsResult(static_cast<const SCapsResult*>(ioParam));
        break;
    default:
        break;
    }
}

void CFarvellaUI::HandleMessage(long code, unsigned long p1, unsigned long p2) {
    CMessageSender* bus = CMessageSender::GetCurrentSender();
    switch (code) {
    case kMsgPrintSizeCheck:
        // If an image change or live preview is already queued, nothing is sent and the refresh is
        // left to that message. Otherwise kMsgBacklightChanged is sent, which this same method
        // answers with OnLuvexImageChanged.
        if (!bus->ContainsMessage(kMsgImageChanged, nullptr, nullptr) &&
            !bus->ContainsMessage(kMsgImageChangedAgain, nullptr, nullptr) &&
            !bus->ContainsMessage(kMsgLivePreview, nullptr, nullptr))
            bus->SendMessage(nullptr, kMsgBacklightChanged, 0, 0);
        break;
    case kMsgRefreshToolbar:
        if (LPane* toolbar = FindPaneByID(kAdvancedToolbar))
            toolbar->Refresh();
        break;
    case kMsgMultiPhotoScan: {
        CImageView* view = GetImageView(0);
        TArray<SPoly> polygons;
        if (view)
            view->GetPolyCrop(polygons);
        SMultiCropMainWindow record;
        record.previewDpi = uint32_t(GetPreviewDPI());
        // The record only points to the local array, so both are valid no longer than this case;
        // whoever handles the command must not keep the pointer.
        record.polygons = &polygons;
        CImage* image = GetImage(0);
        record.skipAdjust = image ? image->GetSkipAdjustImageFlag() : 0;
        SetDisableUI(1);
        ProcessCommand(kCmdMultiCrop, &record);
        // Posted rather than called, so that the reset is handled as a message of its own, after
        // the command has returned.
        bus->PostMessage(this, kMsgMultiCropReset, 0, 0, 0);
        break;
    }
    case kMsgMultiCropReset:
        // Polls by posting itself again for as long as the capability is non-zero. The crop frames
        // are reset only on the first pass that finds it zero, and only if a multi-crop preview is
        // still there.
        if (Cap(kCapMultiPhotoMode) != 0) {
            bus->PostMessage(this, kMsgMultiCropReset, 0, 0, 0);
            break;
        }
        if (mImageView && mImageView->GetMultiCropMode() && mPreviewImage && mPageAdvanced)
            mPageAdvanced->OnResetMultipleCrop();
        break;
    case kMsgShowLatentToneWindows:
        // Here p1 is the flag set by Show: 1 when it took a waiting automatic preview off the
        // queue, which is then posted anew below.
        ShowLatentToneWindows();
        // The automatic preview waited for the tone windows.
        if (p1 != 0)
            bus->PostMessage(this, kMsgAutoPreview, 0, 0, 10);
        break;
    case kMsgPreviewRows:
        // Rows that arrive after the preview has stopped are dropped.
        if (mPreviewRunning)
            ShowPreview(p1, p2);
        break;
    case kMsgAutoPreview:
        OnPreview(0);
        break;
    case kMsgImageChanged:
    case kMsgImageChangedAgain:
        // The parameters are inverted: zero means true. A message with p1 = 0 and p2 = 1 becomes
        // OnImageChanged(true, false).
        OnImageChanged(p1 == 0, p2 == 0);
        break;
    case kMsgBacklightChanged:
        OnLuvexImageChanged();
        break;
    case kMsgPreviewEnded:
        CloseProgressWindow();
        UpdatePort();
        break;
    default:
        break;
    }
}

void CFarvellaUI::SpendTime(const EventRecord&) {
    // A thumbnail run after a film preview: the preview ends once the worker has stopped.
    if (!mCalibrating && (mPreviewFlags & 0x2)) {
        if (UnderThumbnailProcessing()) {
            StopIdling();
            FinishPreview(0);
        }
        return;
    }
    if (!mCalibrating) {
        // A scan error ends the idle calls, so the progress is not read again for a scan that has
        // failed.
        if (mScanner && mScanner->GetScanError() != 0) {
            StopIdling();
            return;
        }
        ReadtoSetProgress();
        return;
    }
    // A calibration run: nothing of the preview until its thread has finished.
    if (!mAdvHost || mAdvHost->CalibrationFinished()) {
        StopIdling();
        // Without a host there is nobody to end the calibration, so the flag is cleared directly;
        // left set, it would keep SpendTime in its calibration branch.
        if (mAdvHost)
            mAdvHost->EndCalibration();
        else
            mCalibrating = 0;
    }
}

// Switching on also starts idling, since SpendTime is what notices the end of the run. Switching
// off leaves idling alone; SpendTime stops it before it ends the calibration.
void CFarvellaUI::SetCalibrating(bool on) {
    mCalibrating = on ? 1 : 0;
    if (on)
        StartIdling();
}

Boolean CFarvellaUI::HandleKeyPress(const EventRecord& inKeyEvent) {
    // The shortcuts apply only while this is the frontmost regular window. Whatever is not
    // answered with true below goes on to LCommander.
    if (UDesktop::FetchTopRegular() == this) {
        const char key = static_cast<char>(inKeyEvent.message & charCodeMask);
        const bool command = (inKeyEvent.modifiers & cmdKey) != 0;
        const bool scanning = IsScanning();
        if (key == char_Escape || (command && key == '.')) {
            // Escape and command-period cancel a preview scan only; during a final scan the key is
            // passed on.
            if (scanning && mScanner->IsPreScan()) {
                // With no stop button set, the preview button stands in, since it cancels while a
                // preview is running.
                ClickButton(mStopButton ? mStopButton : PaneIDT('PrvB'));
                return true;
            }
        } else if (command && (key == '+' || key == '-' || key == '=')) {
            // The keys obey the zoom tool's enabled state. Plus and equals both zoom in, as
            // ExecZoom gets false only for minus.
            if (!scanning && fv::mainwindow::IsPaneEnabled(this, 'tZom') && mImageView) {
                mImageView->ExecZoom(key != '-');
                // At ratio 1.0 the move tool is disabled, so a view still in move state 1 goes
                // back to crop state 0.
                if (mImageView->GetZoomRatio() == 1.0 && GetViewState(nullptr) == 1)
                    SetViewState(EViewState(0));
            }
        } else if (command && (key == '1' || key == '2')) {
            if (!scanning) {
                // A click by key does not take the focus from an edit field, so the text being
                // typed is dealt with before the button acts on the settings.
                CheckEditText();
                if (key == '1')
                    ClickButton(IsSimpleMode() ? 'Prev' : 'PrvB');
                else
                    ClickButton(IsSimpleMode() ? 'SScn' : 'Scan');
                return true;
            }
        } else if (command && (key == 'w' || key == 'W')) {
            if (!scanning && !IsQueueBusy()) {
                CloseByUser();
                // Returns at once, because the window may no longer exist after closing.
                return true;
            }
        }
    }
    return LCommander::HandleKeyPress(inKeyEvent);
}

void CFarvellaUI::ClickInGoAway(const EventRecord&) {
    // The same condition as for command-W. The click is dropped, not remembered, so the user has
    // to close again later.
    if (IsScanning() || IsQueueBusy())
        return;
    CloseByUser();
}

void CFarvellaUI::AttemptClose() {
    // The event is not looked at, so an empty one will do, and closing by this route meets the
    // same checks as the close box.
    ClickInGoAway(EventRecord{});
}

void CFarvellaUI::Activate() {
    if (IsVisible() && !IsActive()) {
        // Set only around the change of a visible window from inactive to active; a repeated call,
        // or one on a hidden window, leaves the flag at 0.
        mActivating = 1;
        CFVWindow::Activate();
        mActivating = 0;
    } else {
        CFVWindow::Activate();
    }
    // A host that hides its floating windows while the source is in front gets them back
    // once, and this window hides them again when it goes.
    if (tpm::IsPermitted(eAsk_FloatingWindows, nullptr) && !mFloatersShown &&
        !AreFloatingWindowsVisible()) {
        mFloatersShown = 1;
        ShowFloatingWindows();
    }
}

void CFarvellaUI::Show() {
    CFVWindow::Show();
    // The tone windows that were open come back first; the automatic preview follows them.
    bool latent = false;
    for (int i = 0; i < CMainAdvHost::kToneWindowCount; ++i)
        if (auto* tone = dynamic_cast<CToneWindowLink*>(mAdvHost ? mAdvHost->GetToneWindow(i) : nullptr))
            latent = latent || tone->GetLatentVisible();
    if (!latent)
        return;
    CMessageSender* bus = CMessageSender::GetCurrentSender();
    // An automatic preview already queued would run ahead of the tone windows. It is removed and
    // carried as p1 = 1, and the handler posts it again once the windows are up; with none queued,
    // p1 is 0 and no preview follows.
    const bool preview = bus->ContainsMessage(kMsgAutoPreview, nullptr, nullptr);
    if (preview)
        bus->RemoveMessage(kMsgAutoPreview, 0);
    bus->PostMessage(this, kMsgShowLatentToneWindows, preview ? 1 : 0, 0, 20);
}

void CFarvellaUI::ShowLatentToneWindows() {
    if (!mAdvHost)
        return;
    // Black and white has only the threshold window (the last); the others are for grey and
    // colour.
    const bool blackAndWhite = Cap(kCapColorMode) == 0;
    for (int i = 0; i < CMainAdvHost::kToneWindowCount; ++i) {
        const bool threshold = i == CMainAdvHost::kToneWindowCount - 1;
        // Shows the threshold window or the others, never both. In colour the last index gives
        // true against false and is skipped; in black and white it is the only one that passes.
        if (threshold != blackAndWhite)
            continue;
        LWindow* window = mAdvHost->GetToneWindow(i);
        auto* tone = dynamic_cast<CToneWindowLink*>(window);
        if (tone && tone->GetLatentVisible())
            window->Show();
    }
}

void CFarvellaUI::DrawSelf() {
    CFVWindow::DrawSelf();
    // Drawn last, so that the window's contents do not cover it.
    DrawSizeBox();
}

void CFarvellaUI::SetViewState(EViewState state) {
    // Indexes run from 1 to the count. The view from GetImageView(0) is set separately below.
    for (long n = 1, count = GetImageCount(); n <= count; ++n)
        if (CImageView* view = GetIndImageView(n))
            view->SetViewState(state);
    if (CImageView* view = GetImageView(0))
        view->SetViewState(state);
    if (CImageView::IsPointToolMode(state)) {
        // Point tools have no entry in kTools, so 'tDmy' is set in their place and the table is
        // not reached.
        fv::mainwindow::SetPaneValue(this, 'tDmy', 1);
        return;
    }
    static constexpr PaneIDT kTools[] = {'tCrp', 'tMvI', 'tZom'};
    // The state is used as an index into kTools, so any value outside 0 to 2 must stop here.
    if (state >= 0 && state <= 2) {
        LPane* tool = FindPaneByID(kTools[state]);
        // Setting only a tool that is off keeps this from going round in circles: ListenToMessage
        // calls here because a tool was switched on, and that tool is then already non-zero.
        if (tool && tool->GetValue() == 0)
            tool->SetValue(1);
    }
}

// --- Help tags ----------------------------------------------------------------------------

SBalloonTip CFarvellaUI::ChooseTip(PaneIDT pane) const {
    fv::mainwindow::SBalloonState state;
    // Thumbnail texts need light path 1 as well as the view setting, whereas lightPathFilm accepts
    // any non-zero light path.
    state.thumbnailMode = Cap(kCapThumbnailView) != 0 && Cap(ICAP_LIGHTPATH) == 1;
    state.lightPathFilm = Cap(ICAP_LIGHTPATH) != 0;
    state.zoomShowsZoomIn = !mZoomed;
    state.multiCropTitleIsFlatbed = Cap(ICAP_LIGHTPATH) == 0;
    if (LPane* expand = const_cast<CFarvellaUI*>(this)->FindPaneByID('vExp'))
        if (auto* control = dynamic_cast<LControl*>(expand))
            state.expandedSection = long(control->GetValueMessage());
    // A pane without a table row keeps list 0 and index 0. The loop does not stop at a match, so
    // the last row with the ID would win.
    SBalloonTip tip{uint32_t(pane), 0, 0};
    for (short i = 0; i < fv::mainwindow::kBalloonCount; ++i)
        if (fv::mainwindow::BalloonTable()[i].paneID == pane)
            tip = fv::mainwindow::BalloonTable()[i];
    fv::mainwindow::ChooseBalloonText(&tip, state);
    return tip;
}

// True means that `tip` was left untouched; false means that it now holds the text chosen for the
// window's present state.
bool CFarvellaUI::GetBalloonStrByPaneID(SBalloonTip* tip, LPane*) {
    if (!tip)
        return true;
    const SBalloonTip chosen = ChooseTip(tip->paneID);
    SBalloonTip row{tip->paneID, 0, 0};
    for (short i = 0; i < fv::mainwindow::kBalloonCount; ++i)
        if (fv::mainwindow::BalloonTable()[i].paneID == tip->paneID)
            row = fv::mainwindow::BalloonTable()[i];
    fv::mainwindow::SBalloonState dummy;
    // A copy is tried with a default state just to learn whether the pane's text depends on state
    // at all. Its text is thrown away; the answer comes from `chosen`, made with the real state.
    SBalloonTip probe = row;
    // Panes with a state-dependent text answer false with the text in `tip`.
    if (fv::mainwindow::ChooseBalloonText(&probe, dummy))
        return true;
    *tip = chosen;
    return false;
}

// Tells whether a tip already obtained still fits. For the panes listed, the choice is made again
// and compared, so a false answer means the state has changed since; all other panes are confirmed
// unchecked.
bool CFarvellaUI::GetBalloonConfirmStrByPaneID(SBalloonTip* tip) {
    if (!tip)
        return true;
    switch (tip->paneID) {
    case 'ZomB':
    case 'reDu':
    case 'sPps':
    case 'MuCp':
    case 'RsMc': {
        const SBalloonTip chosen = ChooseTip(tip->paneID);
        return chosen.paneID == tip->paneID && chosen.listID == tip->listID &&
               chosen.index == tip->index;
    }
    default:
        return true;
    }
}

bool CFarvellaUI::GetIgnoreBalloonByPaneID(long) {
    return true;
}
