// The thumbnail mode of the scanning window: the hand-over from a film preview to the run of
// the thumbnail worker, the pages of thumbnails and their tabs inside the image area, the
// progress of the run, and the focused thumbnail made the image the window works on.
#include "core/messages/ProgressWindows.h"
#include "core/runtime/BusMessages.h"
#include "core/twain/PrivateCaps.h"
#include "ui/main/window/CFarvellaUI.h"
#include "ui/main/window/ScanWindowPanes.h"

#include "classlib/LMultiPanelView.h"
#include "classlib/LWindow.h"
#include "core/controller/CFIop.h"
#include "core/controller/CIop.h"
#include "core/controller/CIopCaps.h"
#include "core/runtime/CMessageSender.h"
#include "core/runtime/CThread.h"
#include "core/support/StBundleRes.h"
#include "core/twain/CCapMgr.h"
#include "film/CFImage.h"
#include "film/CThumbnailThread.h"
#include "pipeline/device/CDevScanner.h"
#include "pipeline/device/CScanner.h"
#include "pipeline/device/CScannerTables.h"
#include "pipeline/image/CImage.h"
#include "platform/twain/TWAIN.h"
#include "toolbox/Resources.h"
#include "ui/advanced/image/CAdvImage.h"
#include "ui/advanced/main/CAdvMain.h"
#include "ui/advanced/page/CPageAdvanced.h"
#include "ui/framework/CFVTabsControl.h"
#include "ui/framework/CIconDB.h"
#include "ui/framework/CInfoWindow.h"
#include "ui/framework/CPreProgDialog.h"
#include "ui/framework/UIGuards.h"
#include "ui/main/preview/CImageView.h"
#include "ui/main/preview/CPreviewFrame.h"
#include "ui/main/window/CMainAdvHost.h"
#include "ui/main/preview/UPreviewDrawing.h"
#include "ui/main/thumbnails/CThumbnailListView.h"
#include "ui/main/thumbnails/ThumbnailPages.h"
#include "ui/main/window/CAdvancedPage.h"
#include "ui/main/window/CPreviewToneTarget.h"
#include "ui/main/window/MainWindowCaps.h"
#include "ui/main/window/ProcessingProgress.h"
#include "ui/main/window/ThumbnailMaths.h"
#include "ui/simple/CImageValue.h"
#include "ui/tone/owner/CAdvTone.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <tuple>

namespace {

// The progress title is entry 13 of string list 17001; SetThumbnailProgress fetches it with
// GetIndString, which counts from 1.
constexpr SInt16 kProgressTitles = 17001;
constexpr SInt16 kProgressTitleIndex = 13;
// New thumbnails report their render progress every so many lines.
constexpr long kThumbnailProgressRows = 80;
// The film sizes a run may report.
constexpr uint32_t sSupportedFilmSizeTable[] = {0, 1};

uint32_t Cap(uint32_t id) {
    return fv::mainwindow::CapValue(id);
}

void SetCap(uint32_t id, uint32_t value) {
    fv::mainwindow::SetCapValue(id, value, TWTY_UINT32);
}

CMessageSender* Bus() {
    return CMessageSender::GetCurrentSender();
}

void RemoveQueued(long code) {
    if (CMessageSender* bus = Bus())
        bus->RemoveMessage(code, 0);
}

// Plain function with the signature CImage's callback takes; the window travels through it as an
// untyped pointer and is cast back here.
void ThumbnailProgress(long done, long total, void* window, void* data) {
    if (auto* self = static_cast<CFarvellaUI*>(window))
        self->ThumbnailIPCallback((unsigned long)done, (unsigned long)total, data);
}

// The render progress callback of new thumbnails, for the life of the guard.
class StThumbnailProgress {
public:
    // The callback is handed the steps record by address, so the record must outlive the guard.
    // SetThumbnailImage declares it first for that reason.
    StThumbnailProgress(CFarvellaUI* window, SProcessingSteps* steps) {
        CImage::SetProcessingCallback(&ThumbnailProgress, window, steps, kThumbnailProgressRows);
    }
    ~StThumbnailProgress() { CImage::SetProcessingCallback(nullptr, nullptr, nullptr, 1); }
    StThumbnailProgress(const StThumbnailProgress&) = delete;
    StThumbnailProgress& operator=(const StThumbnailProgress&) = delete;
};

// A null pane gives an all-zero rectangle, so callers can measure without testing first.
Rect FrameOf(const LPane* pane) {
    Rect r{};
    if (pane)
        pane->CalcPortFrameRect(r);
    return r;
}

} // namespace

// Both settings must agree: the thumbnail view switched on counts for nothing while the light path
// is not film.
bool CFarvellaUI::IsThumbnailMode() {
    return Cap(ICAP_LIGHTPATH) == 1 && Cap(kCapThumbnailView) != 0;
}

// --- Messages of the worker and the pages -------------------------------------------------------

bool CFarvellaUI::ListenToThumbnailMessage(MessageT message, void* param) {
    // The message code alone fixes what param points to, so sender and case must agree on the
    // type. A known code returns true even when param is null and nothing was done; false means
    // the message is not one of these.
    switch (message) {
    case CThumbnailThread::kMsgProgress:
        if (LWindow* progress = LWindow::FindWindowByID(kPreviewProgressWindowID)) {
            progress->Show();
            progress->UpdatePort();
        }
        return true;
    case CThumbnailThread::kMsgFilmSize:
        if (param)
            SetThumbnailFilmSize(*static_cast<uint32_t*>(param));
        return true;
    case CThumbnailThread::kMsgCount:
        if (param)
            SetThumbnailMaximum(long(*static_cast<uint32_t*>(param)));
        return true;
    case CThumbnailThread::kMsgFrameRect:
        // A question answered in place: ThumbnailSize overwrites the sender's rectangle with the
        // frame to use.
        if (param)
            ThumbnailSize(*static_cast<Rect*>(param));
        return true;
    case CThumbnailThread::kMsgThumbnail:
        if (param)
            SetThumbnailImage(*static_cast<SThumbnailRecord*>(param));
        return true;
    case CThumbnailThread::kMsgAbort:
        AbortThumbnailThread();
        return true;
    case CThumbnailListView::msg_FocusChanging:
        if (param)
            OnThumbnailFocusChanging(*static_cast<SThumbnail*>(param));
        return true;
    case CThumbnailListView::msg_FocusChanged:
        if (param)
            OnThumbnailFocusChanged(*static_cast<SThumbnail*>(param));
        return true;
    case CThumbnailListView::msg_DoubleClick:
        OnDoubleClick(nullptr);
        return true;
    case 'ThuB':
    case 'SThu':
        InforWindowTool(0);
        OnThumbnailTool();
        return true;
    default:
        return false;
    }
}

// --- Switching the view -------------------------------------------------------------------------

namespace {

// What the thumbnail run and the single view start from: the preview's colour, colour
// matching and corrections as the settings say, upright and unmirrored.
void PrepareFilmPreview(CImage* image, CScanner* scanner) {
    // A null image is ignored, and a null scanner leads to null colour profiles in the call below
    // rather than a dereference.
    if (!image)
        return;
    image->ConvertColor(EColorMode(Cap(kCapColorMode)), false);
    image->SetColorSetting(EColorSetting(Cap(kCapColorSetting)), false,
                           scanner ? scanner->GetCMProf(kInputProfile, 1) : nullptr,
                           scanner ? scanner->GetCMProf(kOutputProfile, 1) : nullptr);
    image->SetUnsharp(Cap(kCapUnsharp) != 0, false);
    image->SetGERCC(EGercC(Cap(kCapFading)), false, 0);
}

} // namespace

// Records the ticks and each frame's backlight before the pages go. CheckContinueIdling puts both
// back on the frames of the next run, so this has to be called while the list still holds its
// images.
void CFarvellaUI::SaveThumbnailChecks() {
    mThumbnailCheck = CThumbnailListView::GetThumbnailCheckState();
    SThumbnail zoomed;
    if (mZoomed && mZoomListView && mZoomListView->GetThumbnailInfo(1, zoomed) &&
        zoomed.number > 0) {
        // The enlarged page carries its own tick, which overrides the list's for that frame. Frame
        // 1 is bit 0 and frame 5 is bit 4 (value 16); the remainder keeps the shift below 32.
        const uint32_t bit = 1u << ((zoomed.number - 1) % 32);
        mThumbnailCheck =
            mZoomListView->GetCheck(1) ? (mThumbnailCheck | bit) : (mThumbnailCheck & ~bit);
    }
    // Only as many frames as the record keeps.
    const long count = std::min<long>(GetImageCount(), long(std::size(mFrameBackLight)));
    // Frames count from 1 and the record from 0, hence n - 1. A frame without an image keeps its
    // earlier entry.
    for (long n = 1; n <= count; ++n)
        if (CImage* image = GetIndImage(n))
            mFrameBackLight[n - 1] = uint32_t(image->GetLuFex());
}

// Carries out the button's switch. SwitchFilmView returns true when it has left the single view's
// strip still to be made, and that case is finished here.
void CFarvellaUI::OnThumbnailTool() {
    if (!SwitchFilmView())
        return;
    // Back to the single view: the strip is exposed, toned and drawn now, before the window
    // shows anything of the new view, instead of at the bus's next turn, which left the view
    // blank white for as long as the strip took to make. The page's handler does it as when
    // the message comes from the bus; the window and the page listen again by now.
    CMessageSender* bus = Bus();
    CAdvMain* adv = GetAdvMain();
    // The queued message is taken off before the same one is sent directly; otherwise the page
    // would handle the change twice.
    if (bus && adv && bus->ContainsMessage(kMsgFilmViewModeChanged, nullptr, nullptr)) {
        bus->RemoveMessage(kMsgFilmViewModeChanged, 0);
        bus->SendMessage(adv, kMsgFilmViewModeChanged, 0, 0);
    }
    UpdatePort();
}

// Flips between thumbnails and the single view once the session is past its initial state; before
// that it just hands the current mode to the scanner and sets the icons. The window and the page
// are kept from listening until it returns, so the message posted inside is handled afterwards.
// The result is true when the caller still has to have the strip made and the window drawn.
bool CFarvellaUI::SwitchFilmView() {
    bool toSingleView = false;
    StStopListener quietWindow(this);
    CAdvMain* adv = GetAdvMain();
    std::optional<StStopListener> quietPage;
    if (adv)
        quietPage.emplace(adv);
    StDisableDrawInfo noInfo(mInfoWindow);
    CIop* iop = CIop::GetIop();
    const bool open = iop && iop->GetState() != kProgramState_Initial;
    bool thumbnails = Cap(kCapThumbnailView) != 0;
    // From here on the variable means the view being switched to, not the one being left.
    if (open)
        thumbnails = !thumbnails;
    if (mScanner) {
        mScanner->SetThumbnailMode(thumbnails);
        mScanner->ClearScanError();
    }
    if (open) {
        CAdvTone* tone = GetAdvTone();
        CImage* image = GetImage(1);
        if (thumbnails) {
            mNoSoundOnce = 1;
            StDisableUpdate noUpdate(this);
            StDisableUpdateControls noControls(this);
            // Leaving an enlarged preview puts the whole one back first; the image is fetched
            // again below because the earlier pointer was read before this load.
            if (mZoomed) {
                LoadPreviewImage(true);
                mZoomed = 0;
            }
            image = GetImage(1);
            {
                StTargetImage target(tone, image, mToneTarget.get());
                SetCap(kCapThumbnailView, 1);
            }
            DoReset(1, 1);
            if (tone)
                tone->ToneAllReset();
            // The single view lets go of the preview, since the thumbnails take over the image
            // area.
            if (mImageView)
                mImageView->SetImage(nullptr);
            if (LPane* scroller = FindPaneByID(CPreviewFrame::kImageScroller))
                scroller->Hide();
        } else {
            // Has to come before DeleteThumbnailPanes, which clears the list the ticks and
            // backlights are read from.
            SaveThumbnailChecks();
            if (CMessageSender* bus = Bus())
                bus->SendMessage(nullptr, kMsgLeaveEyedropper, 0, 0);
            DeleteThumbnailPanes();
            // Set before StartThumbnail below, which reads this setting to choose a search-only
            // run and to leave out the progress window.
            SetCap(kCapThumbnailView, 0);
            image = GetImage(1);
            if (tone)
                tone->SetTargetImage(image, mToneTarget.get());
            if (image) {
                PrepareFilmPreview(image, mScanner);
                // The backlight correction is cleared in the setting and in the image together, so
                // that the two agree.
                SetCap(kCapBacklight, 0);
                image->SetLuFexImage(EBackLight(0), false, 0);
            }
            if (LPane* scroller = FindPaneByID(CPreviewFrame::kImageScroller))
                scroller->Show();
            if (LPane* single = FindPaneByID(kImageView))
                single->Show();
            if (LPane* area = FindPaneByID(kImageArea))
                area->Show();
            // The single view shows the frames found as crops.
            StartThumbnail();
            if (mImageView) {
                mImageView->SetImage(image);
                // An empty rectangle clears the crop left over from earlier.
                mImageView->SetCropRect(TRect<double>(), false);
            }
            CalcFrameRect(true);
        }
        if (image && adv) {
            if (CMessageSender* bus = Bus()) {
                // Removing before posting leaves a single message in the queue, however often the
                // view is switched in a row.
                bus->RemoveMessage(kMsgFilmViewModeChanged, 0);
                bus->PostMessage(adv, kMsgFilmViewModeChanged, 0, 0, 0);
            }
        }
        SetThumbnailView();
        // With an image, scale updates stay off and the changing flag stays up past this method;
        // ShowSingleFilmView or CheckContinueIdling lowers both when the new view is ready.
        // Without one there is nothing to wait for, so the controls are updated at once.
        if (image) {
            if (adv)
                adv->IgnoreUpdateScale(true);
            mThumbnailModeChanging = 1;
        } else {
            UpdateControls();
        }
        // The single view's strip is not made yet: the window is drawn once it is.
        toSingleView = !thumbnails && image && adv;
        // Drawn inside the block, while the window and page are still quiet; on the way to the
        // single view the drawing is left to OnThumbnailTool.
        if (!toSingleView)
            UpdatePort();
    }
    // Done for a session in its initial state as well, so the buttons match the setting in either
    // case.
    SetThumbnailButtonIcons();
    if (mInfoWindow)
        mInfoWindow->UpdateInfo(kInfoTagAll);
    return toSingleView;
}

// Starts a new thumbnail run from the preview already in memory, without another scan. It brings
// the preview back to a neutral state, starts the worker and sets the flags so that
// CheckContinueIdling goes straight to its finishing branch.
void CFarvellaUI::EnterThumbnailMode(bool fromPreferences) {
    CImage* preview = GetImage(1);
    if (!preview)
        return;
    // A plain assignment, so bits of an earlier run are dropped. Bit 0x4 asks CheckContinueIdling
    // to restore the saved backlights when the run is over.
    mPreviewFlags = 0x4;
    mNoSoundOnce = 1;
    // Ticks and backlights are saved while the old pages exist; the next call deletes them.
    if (GetCurrentThumbnailView())
        SaveThumbnailChecks();
    DeleteThumbnailPanes();
    if (auto* film = dynamic_cast<CFImage*>(preview)) {
        // The setting keeps its ratio under fixed exposure, while the film image itself is put at
        // 100 in both cases.
        if (Cap(kCapFixedExposure) != 1)
            SetCap(kCapExposureRatio, 100);
        film->SetMERatio(100);
        film->SetIsNegativeFilm((Cap(kCapNegativeFilm) & 0xFF) != 0);
    }
    PrepareFilmPreview(preview, mScanner);
    // Turn, mirror and inversion are undone so that the frame search starts from the strip as it
    // was read.
    preview->RotateImage(0, 0);
    preview->MirrorImage(false, false, nullptr);
    preview->NegaPosiImage(false, false);
    mThumbnailModeChanging = 1;
    StartThumbnail();
    // Marks the run as started. The flags are now 0x6: bit 0x1 is clear, so CheckContinueIdling
    // does not see a pending preview and will not start a second run.
    mPreviewFlags |= 0x2;
    if (fromPreferences)
        mPreviewFlags |= 0x8;
    StartIdling();
}

// Builds the single view in stages: exposure with refresh and updates held back, then tone and
// rendering with the view's own drawing off, then crop, controls and one final refresh. Each
// guard's block ends where the next stage needs what it held back.
void CFarvellaUI::ShowSingleFilmView() {
    CImage* image = GetImage(1);
    if (!mImageView || !image)
        return;
    CAdvMain* adv = GetAdvMain();
    CAdvTone* tone = GetAdvTone();
    StDisableDrawInfo noInfo(mInfoWindow);
    {
        // The preview was read for the thumbnails and never drawn: it is exposed first and
        // drawn once, below, with its tone.
        StDisableRefresh noRefresh(image);
        StDisableLivePreview noLive(adv);
        StDisableUpdate noUpdate(this);
        mImageView->SetImage(image);
        // Scale updates are let through just for the reset of the output size item and blocked
        // again at once, so the exposure step below does not trigger them.
        if (adv && mAdvHost) {
            StDisableUpdateControls noControls(this);
            adv->IgnoreUpdateScale(false);
            mAdvHost->GetOutputSettings().ResetOutputSizeItem(false, true, false, false);
            adv->IgnoreUpdateScale(true);
        }
        if (auto* film = dynamic_cast<CFImage*>(image))
            film->SetIsNegativeFilm((Cap(kCapNegativeFilm) & 0xFF) != 0);
        LoadAGAndApplyImage(image, true, false);
    }
    {
        // The tone step and the full render run with the view silent; RefreshImage at the end
        // shows the finished pixels.
        StDisableDrawSelf noDraw(mImageView);
        if (adv)
            adv->ApplyStadProcessing(false, mImageView, true, false);
        // Whatever the automatic tone did, the strip's pixels are made now.
        image->ImageProcessing(0, long(image->GetHeight()), true, true);
    }
    // Saved after rendering, and not again when the file is already there.
    if (!PreviewImageFileExists(true))
        SavePreviewImage(true);
    if (adv) {
        // Reporting the crop could set off automatic tone, which has just been applied above; the
        // guard keeps it from running again.
        StDisableAutoTone noAutoTone(tone);
        TRect<double> crop;
        mImageView->GetCropRect(crop);
        adv->OnCropChanged(crop);
        adv->IgnoreUpdateScale(false);
    }
    // Lowered before the controls are updated, so that they are no longer judged as being in the
    // middle of a change.
    mThumbnailModeChanging = 0;
    {
        StEnableAutoToneMenu autoToneMenu(this);
        UpdateControls();
    }
    if (mInfoWindow)
        mInfoWindow->UpdateInfo(kInfoTagAll);
    // The view was kept from drawing above, so this is where the strip appears.
    RefreshImage(mImageView);
}

// --- The run
// --------------------------------------------------------------------------------------

void CFarvellaUI::StartThumbnail() {
    // Without a film adapter nothing starts, and no request is noted for later either.
    if (CScannerTables::GetDeviceType(kDeviceTypeFilmAdapter) == 0)
        return;
    // The worker is created on the first run and reused afterwards. Listening to it is what brings
    // its film size, count and thumbnails to ListenToThumbnailMessage.
    if (!mThumbnailThread) {
        mThumbnailThread = new CThumbnailThread(5, 0x20000);
        mThumbnailThread->AddListener(this);
    }
    // A busy worker is not interrupted. The request is remembered as a flag, so several requests
    // become one run, which UnderThumbnailProcessing starts when the worker has stopped.
    if (mThumbnailThread->GetState() != kStoppedThreadState) {
        mThumbnailRunWanted = true;
        return;
    }
    CImage* preview = GetImage(1);
    if (!preview)
        return;
    mThumbnailRunWanted = false;
    LWindow* progress = nullptr;
    // Only the thumbnail mode hides the image area and shows progress; a search for the single
    // view's crops runs behind the visible view. CheckContinueIdling shows the area again.
    if (IsThumbnailMode()) {
        if (LPane* area = FindPaneByID(kImageArea))
            area->Hide();
        CreateProgressWindow(0, 1);
        progress = SetThumbnailProgress(nullptr);
        if (progress)
            progress->Show();
    }
    // Descreening and dust removal both need colour, and descreening also needs light path 0, so
    // on film it is off whatever its setting. Both affect the resolution looked up next.
    const bool colour = Cap(kCapColorMode) != 0;
    const bool descreen = colour && Cap(ICAP_LIGHTPATH) == 0 && Cap(kCapDescreen) != 0;
    const bool dust = colour && Cap(kCapDustRemoval) != 3;
    unsigned long x = 0, y = 0;
    CScannerTables::GetRealScanRes(uint8_t(Cap(ICAP_LIGHTPATH) == 1), false, Cap(ICAP_XRESOLUTION),
                                   descreen, dust, x, y);
    // The parameters are filled in the mode the window has now, not the mode it had when a delayed
    // run was requested.
    SThumbnailParam param;
    param.preview = preview;
    param.xResolution = uint32_t(x);
    param.yResolution = uint32_t(y);
    param.interactive = 1;
    param.noUserInterface = uint8_t(Cap(kCapUIOffMode));
    // In the single view the run just looks for frames; in the thumbnail view it makes the images
    // too.
    param.searchOnly = Cap(kCapThumbnailView) == 0 ? 1 : 0;
    param.progress = progress;
    // The run may take the film type itself when the driver works without its interface and the
    // application has not set one.
    param.takeFilmType =
        Cap(kCapUIOffMode) != 0 && !CCapMgr::GetAppSettingFlag(kCapFilmType) ? 1 : 0;
    // The worker must have its parameters before it is resumed, because it may start on them
    // straight away.
    mThumbnailThread->SetThumbnailParam(param, mScanner);
    mThumbnailThread->Resume();
}

// Decides what follows once a film preview or a thumbnail run has ended. The first pass after a
// preview starts the worker and returns true to keep idling; the pass after the run restores
// ticks, focus and backlights and returns false. A failed or cancelled preview is cleaned up
// instead.
bool CFarvellaUI::CheckContinueIdling(short) {
    if (Cap(ICAP_LIGHTPATH) != 1)
        return false;
    const short error = mScanner ? mScanner->GetScanError() : 0;
    // A cancelled scan is not a failure here: its exposure data is still taken over and its
    // progress window closed.
    const bool failed = error != 0 && error != userCanceledErr;
    // Bit 0x1 set with 0x2 clear means a preview whose run has not started. Flags of 0x1 are
    // pending; 0x3 and 0x6 are not.
    const bool pending = (mPreviewFlags & 0x1) != 0 && (mPreviewFlags & 0x2) == 0;
    CAdvMain* adv = GetAdvMain();
    if (pending && !failed) {
        uint32_t agData[kAGDataWords] = {};
        if (mScanner)
            mScanner->GetUploadAGData(agData);
        if (auto* film = dynamic_cast<CFIop*>(CIop::GetIop()))
            film->SetFilmScanInfo(agData);
        ReadtoSetProgress();
        CloseProgressWindow();
    }
    if (pending) {
        // Needs an error code of exactly 0, so a cancelled preview gets no run although it passed
        // the test above.
        if (error == 0 && !mZoomed) {
            if (adv)
                adv->IgnoreUpdateScale(false);
            StartThumbnail();
            // Without this bit the next pass would find the preview still pending and start the
            // run again.
            mPreviewFlags |= 0x2;
            StartIdling();
            return true;
        }
        // The view, the tone section and the scanner each let go of the preview before it is
        // deleted, so none of them is left with a pointer to freed memory.
        if (error != 0 && IsThumbnailMode() && mPreviewImage) {
            if (mImageView)
                mImageView->SetImage(nullptr);
            if (CAdvTone* tone = GetAdvTone())
                tone->SetTargetImage(nullptr, nullptr);
            if (mScanner)
                mScanner->SetPreviewImage(nullptr);
            // The preview can be the same object as the unzoomed image, which is still held under
            // that name and must not be deleted here.
            if (mPreviewImage != mUnzoomedImage)
                delete mPreviewImage;
            mPreviewImage = nullptr;
        }
    } else if (IsThumbnailMode()) {
        // The run is over: the controls stay quiet while the state is put back step by step.
        StDisableUpdateControls noControls(this);
        mThumbnailModeChanging = 0;
        if (adv)
            adv->IgnoreUpdateScale(false);
        // The ticks are restored before the first frame gets the focus; with no frames found
        // neither call is made.
        if (CThumbnailListView::GetImageCount() > 0) {
            CThumbnailListView::SetThumbnailCheckState(mThumbnailCheck);
            CThumbnailListView::SetFocus(1, true);
        }
        // Bit 0x4 is set by EnterThumbnailMode, so the saved backlights return only when
        // thumbnails were made again from an existing preview.
        if (mPreviewFlags & 0x4) {
            const long count = std::min<long>(GetImageCount(), long(std::size(mFrameBackLight)));
            for (long n = 1; n <= count; ++n)
                if (CImage* image = GetIndImage(n))
                    image->SetLuFexImage(EBackLight(mFrameBackLight[n - 1]), false, 1);
            // Cleared once used, so a later pass does not put old backlights over newer choices.
            mPreviewFlags &= ~0x4u;
        }
        if (LPane* area = FindPaneByID(kImageArea))
            area->Show();
    }
    // Marks a single-view preview as cut when the user cancelled it before its last row: with 1200
    // rows shown of 3000, the flag is set.
    if (Cap(kCapThumbnailView) == 0 && pending && !mZoomed && error == userCanceledErr &&
        mPreviewImage && mShownRows < int16_t(mPreviewImage->GetHeight()))
        mFilmPreviewCut = 1;
    return false;
}

// Returns true when the worker has stopped and no requested run is left to start. False tells the
// caller to wait and ask again.
bool CFarvellaUI::UnderThumbnailProcessing() {
    // The threads are cooperative, so the worker gets no time unless this one yields.
    CThread::Yield(nullptr);
    if (mThumbnailThread && mThumbnailThread->GetState() != kStoppedThreadState)
        return false;
    // The run asked for while the worker was busy starts now, in the mode the window is in.
    if (mThumbnailRunWanted) {
        // Cleared here because StartThumbnail can return early, without an adapter or preview,
        // before it clears the flag; the request would then be tried on every call.
        mThumbnailRunWanted = false;
        StartThumbnail();
        if (mThumbnailThread && mThumbnailThread->GetState() != kStoppedThreadState)
            return false;
    }
    // The preview was read without being drawn, for the thumbnails; from now on it renders
    // again, as the single view shows it.
    if (mPreviewImage) {
        // Done after the worker has stopped, since until then the preview serves the thumbnails
        // undrawn. All of its rows count as shown from now on.
        mPreviewImage->EnableRefresh();
        mShownRows = int16_t(mPreviewImage->GetHeight());
    }
    return true;
}

// Throws away the preview and both image slots after an aborted run, with updating off so the
// window does not draw in between.
void CFarvellaUI::AbortThumbnailThread() {
    StDisableUpdate noUpdate(this);
    DeletePreview();
    DeletePreviewImage(0);
    DeletePreviewImage(1);
}

void CFarvellaUI::SetThumbnailFilmSize(uint32_t size) {
    // A size outside the table is stored as 0: size 1 is kept, while 5 becomes 0.
    const bool supported =
        std::find(std::begin(sSupportedFilmSizeTable), std::end(sSupportedFilmSizeTable), size) !=
        std::end(sSupportedFilmSizeTable);
    SetCap(kCapFilmSize, supported ? size : 0);
}

void CFarvellaUI::ThumbnailSize(Rect& frame) {
    // The incoming frame is both input and result, fitted by the thumbnail size setting and the
    // preview's scan area.
    frame = fv::mainwindow::ThumbnailFrame(frame, Cap(kCapThumbnailSize), GetPreviewScanArea());
}

// Takes over the worker's image, gives it the current tone and exposure, adds it to a page and
// renders it. The view receives the image last, so it does not show unfinished pixels.
void CFarvellaUI::SetThumbnailImage(const SThumbnailRecord& info) {
    if (!info.image)
        return;
    // Ownership passes to the guard at once, so any return before release() deletes the image.
    std::unique_ptr<CImage> image(info.image);
    SProcessingSteps steps;
    // The progress guard below keeps the address of this record, so it must be declared first and
    // destroyed last.
    steps.current = int16_t(info.frame);
    // A reported total of 0 counts as 1, because ThumbnailIPCallback ignores a record whose count
    // is not positive.
    steps.count = int16_t(std::max<uint32_t>(1, info.frames));
    StThumbnailProgress progress(this, &steps);
    CAdvTone* tone = GetAdvTone();
    // The two sets of curves are handed over separately, and each only when all three of its
    // channels exist.
    if (tone) {
        uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
        uint16_t *hr = nullptr, *hg = nullptr, *hb = nullptr;
        tone->GetToneCurve16(&r, &g, &b, &hr, &hg, &hb);
        if (r && g && b)
            image->SetToneCurve(r, g, b, false);
        if (hr && hg && hb)
            image->SetHistCurve(hr, hg, hb);
    }
    CFImage::SetHQMode(Cap(kCapHighQuality) != 0);
    if (auto* film = dynamic_cast<CFImage*>(image.get()))
        film->SetMERatio(100);
    image->SetUnits(Cap(kCapUnits));
    if (mAdvHost)
        mAdvHost->GetOutputSettings().SetDefalutItemID(image.get());
    SThumbnail added;
    CImage* raw = image.get();
    // Added without a refresh, because the image has no rendered pixels yet.
    AddThumbnailImage(raw, added, false);
    if (!added.view)
        return; // refused: the image goes with the guard
    // The page has accepted the image, so the guard must give it up; deleting it here would leave
    // the thumbnail with a dead pointer.
    image.release();
    auto* page = dynamic_cast<CPageAdvanced*>(mPageAdvanced);
    CAdvImage* exposure = page ? page->GetAdvImage() : nullptr;
    // Fixed exposure, or no exposure section to ask, means the image is rendered directly, with
    // the stored exposure data loaded first for a fixed-exposure film preview. Otherwise the
    // exposure section's automatic gain handles the frame.
    if (Cap(kCapFixedExposure) != 0 || !exposure) {
        if (Cap(kCapFixedExposure) != 0 && dynamic_cast<CFImage*>(GetImage(1)))
            LoadAGData(raw, nullptr, nullptr);
        raw->ImageProcessing(0, long(raw->GetHeight()), 1, 1);
    } else {
        exposure->OnAutoGain(true, added.view, true, false);
    }
    // Exposure and histogram messages waiting by now are dropped, so a long strip does not make
    // the window work through them after each frame.
    RemoveQueued(kMsgExposureShield);
    RemoveQueued(kMsgCalcHistogram);
    RemoveQueued(kMsgCalcAfterHistogram);
    added.view->SetImage(raw);
    // Works out the output size of the uncropped frame and stores it in the list under the frame's
    // number.
    if (CAdvMain* adv = GetAdvMain()) {
        CImageValue w, h;
        adv->CalcCropSize(0.0, 0.0, &w, &h, added.view);
        CThumbnailListView::SetImageValue(w, h, added.number);
    }
}

// --- Pages and tabs
// -------------------------------------------------------------------------------

void CFarvellaUI::AddThumbnailImage(CImage* image, SThumbnail& out, bool refresh) {
    // Cleared first, so a refused image leaves out.view null; SetThumbnailImage relies on that to
    // tell refusal from success.
    out = SThumbnail{};
    if (!image)
        return;
    CThumbnailListView* page = CThumbnailListView::GetCurrentListView();
    // A new page is made when there is none yet or the current one is full.
    if (!page || page->IsFull()) {
        // Tabs appear with the second page. The first page has stood alone until now, so it is
        // moved into the new tab panel and its tab labelled before the next page is added.
        if (page && !FindPaneByID(kThumbnailTabs)) {
            CreateThumbailListTabPanel(this);
            InsertThumbnailListView(page, this);
            UpdateThumbnailTab(page, this, int32_t(page->GetThumbnailCount()));
        }
        page = CreateThumbnailView(this);
        InsertThumbnailListView(page, this);
        // The tabs change the margins, so the layout is worked out again after the insertion.
        CalcFrameRect(false);
        if (LPane* area = FindPaneByID(kImageArea))
            area->Refresh();
    }
    const int32_t position = page->AddThumbnail(image, refresh);
    // Position 0 means the page did not take the image, and out stays empty.
    if (position == 0)
        return;
    UpdateThumbnailTab(page, this, position);
    SThumbnail added;
    if (!page->GetThumbnailInfo(position, added))
        return;
    if (added.view) {
        // Removing and adding the window again puts it behind the page in the listener list, with
        // the tone section last.
        added.view->RemoveListener(this);
        if (CAdvMain* adv = GetAdvMain())
            added.view->AddListener(adv);
        added.view->AddListener(this);
        if (CAdvTone* tone = GetAdvTone())
            added.view->AddListener(tone);
    }
    out = added;
}

CThumbnailListView* CFarvellaUI::CreateThumbnailView(LView* window) {
    // Rows and columns follow from the number of frames the run announced, so kMsgCount has to
    // arrive before the first thumbnail.
    const fv::mainwindow::SThumbnailGrid grid =
        fv::mainwindow::ThumbnailGrid(int32_t(GetThumbnailMaximum()));
    return CreateThumbnailListView(grid.rows, grid.columns, window, 0, true);
}

CThumbnailListView* CFarvellaUI::CreateThumbnailListView(uint32_t rows, uint32_t columns,
                                                         LView* window, uint32_t firstNumber,
                                                         bool bind) {
    // The thumbnails take the place of the single view's preview.
    if (LView* area = window ? dynamic_cast<LView*>(window->FindPaneByID(kImageArea)) : nullptr) {
        // Both panes are hidden rather than deleted; SwitchFilmView shows them again on the way
        // back.
        if (LPane* scroller = area->FindPaneByID(CPreviewFrame::kImageScroller))
            scroller->Hide();
        if (LPane* single = area->FindPaneByID(kImageView))
            single->Hide();
    }
    return fv::thumbnails::CreatePage(window, this, rows, columns, firstNumber, bind);
}

void CFarvellaUI::CreateThumbailListTabPanel(LView* window) {
    fv::thumbnails::CreateTabPanel(window);
}

void CFarvellaUI::InsertThumbnailListView(CThumbnailListView* page, LView* window) {
    fv::thumbnails::InsertPage(page, window);
}

void CFarvellaUI::UpdateThumbnailTab(CThumbnailListView* page, LView* window, int32_t count) {
    fv::thumbnails::UpdateTab(page, window, count);
}

void CFarvellaUI::AdjustThumbailListTabPanel(CFVTabsControl* tabs, bool refresh) {
    fv::thumbnails::AdjustTabPanel(tabs, refresh);
}

// Takes down everything that belongs to the thumbnails: the pages, the tab panel, the enlarged
// page, and the tone section's hold on a frame. What is to be kept must be saved with
// SaveThumbnailChecks beforehand.
void CFarvellaUI::DeleteThumbnailPanes() {
    CThumbnailListView::Cleanup(true);
    // Without tabs the lookup gives null, and deleting null does nothing.
    delete FindPaneByID(kThumbnailTabs);
    if (mZoomListView) {
        delete mZoomListView;
        mZoomListView = nullptr;
        mZoomed = 0;
    }
    // The tone target and the remembered view referred to a frame that has just gone, so both are
    // cleared.
    if (CAdvTone* tone = GetAdvTone())
        tone->SetTargetImage(nullptr, nullptr);
    mThumbnailToneView = nullptr;
}

// Fits the image area into the preview frame in three steps: choose the margins, resize the area,
// then move it to its place. A page that does not sit in the tabs is then stretched over the area.
void CFarvellaUI::CalcFrameRectForThumbnail(bool refresh) {
    LPane* area = FindPaneByID(kImageArea);
    CThumbnailListView* page = mZoomed ? mZoomListView : CThumbnailListView::GetCurrentListView();
    if (!area || !mPreviewFrame)
        return;
    // Without a page the margins are those of a single cell.
    uint32_t rows = 1, columns = 1;
    if (page)
        page->GetDimension(rows, columns);
    const int32_t cells = int32_t(rows * columns);
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    CThumbnailListView::GetViewMargin(top, left, bottom, right, cells);
    auto* tabs = dynamic_cast<CFVTabsControl*>(FindPaneByID(kThumbnailTabs));
    // The tab panel has its own fixed margins, which replace the ones the list gave; an enlarged
    // frame keeps the list's.
    if (!mZoomed && tabs) {
        top = 10;
        left = 24;
        bottom = 12;
        right = 24;
    }
    // Pages of up to 12 cells without tabs leave two more pixels free on the right.
    if (cells < 13 && !tabs)
        right += 2;
    const Rect f = FrameOf(mPreviewFrame);
    // In the advanced mode the thumbnails keep clear of the window's buttons where those stand
    // over the frame's top; buttons below the frame take nothing from it.
    if (mAdvancedMode)
        if (LPane* scan = FindPaneByID('Scan')) {
            // Only a button that overlaps the frame sideways and ends inside it counts. With the
            // frame's top at 100 and the button's bottom at 130, the top margin grows by 30.
            const Rect button = FrameOf(scan);
            if (button.bottom > f.top && button.bottom < f.bottom &&
                button.right > f.left && button.left < f.right)
                top += button.bottom - f.top;
        }
    // The margins come off both sides: a frame 600 wide with 24 on the left and right leaves an
    // area 552 wide.
    area->ResizeFrameTo(int16_t(f.right - f.left - left - right),
                        int16_t(f.bottom - f.top - top - bottom), false);
    if (tabs)
        AdjustThumbailListTabPanel(tabs, refresh);
    // MoveBy takes a distance, so the present position is subtracted from the wanted one: to reach
    // 124 from 110 the area moves by 14.
    const Rect at = FrameOf(area);
    area->MoveBy(f.left + left - at.left, f.top + top - at.top, true);
    // The enlarged frame's page lies in the image area itself, beside the tabs.
    if (page && (!tabs || mZoomed)) {
        SDimension16 size{};
        area->GetFrameSize(size);
        const Rect pageAt = FrameOf(page), areaAt = FrameOf(area);
        // The page is first brought to the area's corner and then given its size, with a refresh
        // only if the caller wants one.
        page->MoveBy(areaAt.left - pageAt.left, areaAt.top - pageAt.top, false);
        page->ResizeFrameTo(size.width, size.height, refresh);
    }
    // What the image area left behind in the frame is painted again.
    if (refresh)
        mPreviewFrame->Refresh();
}

// With tabs the answer is the panel now in front; without them it is the list's current page.
// Outside the thumbnail mode it is null, which EnterThumbnailMode uses as its test.
CThumbnailListView* CFarvellaUI::GetCurrentThumbnailView() const {
    if (!IsThumbnailMode())
        return nullptr;
    auto* panels = dynamic_cast<LMultiPanelView*>(
        const_cast<CFarvellaUI*>(this)->FindPaneByID(kThumbnailPanels));
    if (panels)
        return dynamic_cast<CThumbnailListView*>(panels->GetCurrentPanel());
    return CThumbnailListView::GetCurrentListView();
}

// --- Focus ------------------------------------------------------------------------------------

void CFarvellaUI::OnThumbnailFocusChanging(const SThumbnail& thumb) {
    auto* image = dynamic_cast<CFImage*>(thumb.image);
    if (!image)
        return;
    {
        // Page settings, tone and controls change with updating held back, and the window is drawn
        // once after the block.
        StDisableUpdate noUpdate(this);
        LoadThumbnailPageSettings(thumb);
        CAdvTone* tone = GetAdvTone();
        if (tone && thumb.view) {
            SToneInfo record;
            // The record is kept in the image as raw bytes. It is copied only if its size matches
            // the structure exactly; an image without one gets the defaults.
            if (image->GetToneInfo() && image->GetToneInfoSize() == long(sizeof record))
                std::memcpy(&record, image->GetToneInfo(), sizeof record);
            else
                CAdvTone::GetDefaultToneInfo(record);
            // Equal settings are left alone, which spares the tone section a needless change.
            if (!tone->EqualToneInfo(record)) {
                if (!mThumbnailToneTarget)
                    mThumbnailToneTarget = std::make_unique<CPreviewToneTarget>(mThumbnailToneView);
                mThumbnailToneView = thumb.view;
                // The frame is the tone target just for this call, through the guard;
                // OnThumbnailFocusChanged makes it the lasting one.
                StTargetImage target(tone, image, mThumbnailToneTarget.get());
                tone->SetToneInfo(record, true, false);
            }
        }
        UpdateControls();
    }
    UpdatePort();
    RemoveQueued(kMsgPrintSizeCheck);
}

void CFarvellaUI::OnThumbnailFocusChanged(const SThumbnail& thumb) {
    auto* image = dynamic_cast<CFImage*>(thumb.image);
    if (!image)
        return;
    // The target object is created on first use and kept, while the view it goes with changes at
    // every focus change.
    if (!mThumbnailToneTarget)
        mThumbnailToneTarget = std::make_unique<CPreviewToneTarget>(mThumbnailToneView);
    mThumbnailToneView = thumb.view;
    CAdvTone* tone = GetAdvTone();
    if (tone)
        tone->SetTargetImage(image, mThumbnailToneTarget.get());
    // A focus that did not come from a click puts the view's tool state back to 0; a click leaves
    // it as it was.
    if (!CThumbnailListView::WasViewClicked())
        SetViewState(EViewState(0));
    {
        // The frame's crop reaches the page before the frame's settings are applied, and nothing
        // is drawn until both are done.
        StDisableUpdate noUpdate(this);
        if (CAdvMain* adv = GetAdvMain()) {
            if (thumb.view) {
                TRect<double> crop;
                thumb.view->GetCropRect(crop);
                adv->OnCropChanged(crop);
            }
        }
        ApplyThumbnailPageSettings(thumb);
    }
    RemoveQueued(kMsgExposureShield);
    // With no render of the frame still to come, its histogram and automatic-tone menu are
    // brought up to date now.
    if (!Bus()->ContainsMessage(kMsgLivePreview, nullptr, nullptr)) {
        if (tone)
            tone->UpdateHistogram(false);
        // The menu guard has to be alive during UpdateControls, which is why the call is repeated
        // in both branches.
        StEnableAutoToneMenu autoToneMenu(this);
        UpdateControls();
    } else {
        UpdateControls();
    }
    UpdatePort();
    RemoveQueued(kMsgPrintSizeCheck);
}

// Ticks the frame being worked on: the enlarged one on its own page, otherwise the one with the
// focus. A focus of 0 means no frame and changes nothing.
void CFarvellaUI::ForceThumbnailCheck() {
    StDisableDrawInfo noInfo(mInfoWindow);
    if (!IsThumbnailMode())
        return;
    if (mZoomed && mZoomListView) {
        mZoomListView->SetCheck(1, true);
        return;
    }
    if (const int32_t n = CThumbnailListView::GetFocus())
        CThumbnailListView::SetSelect(n, true);
}

// --- One frame enlarged -----------------------------------------------------------------------

namespace {

// What an enlarged frame and its thumbnail hand each other: the crop, the kept proportions, the
// mirror and the turn.
struct SFrameLook {
    TRect<double> crop;
    double sideways = 0, upright = 0;
    unsigned char mirror = 0;
    long rotation = 0;
};

// The view must not be null. The result is a copy of plain values, so it stays usable after the
// view is deleted, and HandleZoom depends on that.
SFrameLook LookOf(const CImageView* view) {
    SFrameLook look;
    view->GetCropRect(look.crop);
    view->GetDimensionsRatio(look.sideways, look.upright);
    look.mirror = view->GetMirror();
    look.rotation = view->GetRotate();
    return look;
}

} // namespace

// Brings the window in line with mZoomed, which the caller has already set: true opens the focused
// frame on a page of its own, false closes that page and carries its changes back to the
// thumbnail.
void CFarvellaUI::HandleZoom() {
    // What gets hidden or shown is the tab panel when there are several pages, otherwise the
    // single page.
    LPane* container = FindPaneByID(kThumbnailTabs);
    if (!container)
        container = CThumbnailListView::GetCurrentListView();
    SThumbnail focused;
    CThumbnailListView* page = nullptr;
    CThumbnailListView::GetFocusedThumbnail(focused, &page);
    CAdvMain* adv = GetAdvMain();
    CAdvTone* tone = GetAdvTone();
    // Stays up while crops are copied between the two views, and must be lowered on both ways out.
    mSettingZoomCrop = 1;
    if (mZoomed) {
        SThumbnail big;
        // A page of one cell, numbered after the focused frame so that its tick can be matched to
        // the right thumbnail later.
        if (!mZoomListView && focused.view && focused.image)
            mZoomListView = CreateThumbnailListView(1, 1, this, uint32_t(focused.number), false);
        if (!mZoomListView || !mZoomListView->AddThumbnail(focused.image, false) ||
            !mZoomListView->GetThumbnailInfo(1, big) || !big.view) {
            // Nothing to enlarge (no focused frame), or no room for the page.
            delete mZoomListView;
            // Setting the state back to not zoomed keeps the window consistent with the page that
            // could not be made.
            mZoomListView = nullptr;
            mZoomed = 0;
            mSettingZoomCrop = 0;
            return;
        }
        if (container)
            container->Hide();
        const SFrameLook look = LookOf(focused.view);
        // Proportions, mirror and turn are set before the crop, and all of them before the page
        // listens in the new order.
        big.view->SetDimensionsRatio(look.sideways, look.upright);
        big.view->SetMirror(look.mirror);
        big.view->SetRotate(look.rotation);
        big.view->SetCropRect(look.crop, true);
        // Its messages reach the page's owners in the order every thumbnail's do.
        big.view->RemoveListener(this);
        if (adv)
            big.view->AddListener(adv);
        big.view->AddListener(this);
        if (tone)
            big.view->AddListener(tone);
        big.view->SetFetchPixelMode(1);
        mZoomListView->Focus(1, true);
        // Opening a frame also ticks it, once the session is past its initial state.
        if (CIop* iop = CIop::GetIop(); iop && iop->GetState() != kProgramState_Initial)
            mZoomListView->SetCheck(1, true);
        CalcFrameRect(false);
    } else {
        if (page && focused.view)
            page->AdjustThumbnailView(focused, false);
        SThumbnail big;
        std::optional<SFrameLook> look;
        // The look and the tick are read before the enlarged page is deleted in the next step.
        if (mZoomListView && mZoomListView->GetFocusedThumbnailInfo(big) && big.view) {
            look = LookOf(big.view);
            CThumbnailListView::SetSelect(big.number, mZoomListView->GetCheck(1));
        }
        delete mZoomListView;
        mZoomListView = nullptr;
        CalcFrameRect(false);
        // Fetched again after the new layout, so the view and image used below are the current
        // ones.
        CThumbnailListView::GetFocusedThumbnail(focused, &page);
        if (tone && focused.view) {
            if (!mThumbnailToneTarget)
                mThumbnailToneTarget = std::make_unique<CPreviewToneTarget>(mThumbnailToneView);
            // The tone section moves from the enlarged view back to the thumbnail's own.
            mThumbnailToneView = focused.view;
            tone->SetTargetImage(focused.image, mThumbnailToneTarget.get());
        }
        if (container)
            container->Show();
        if (look && focused.view) {
            focused.view->SetDimensionsRatio(look->sideways, look->upright);
            {
                // Mirror and turn are set silently. The crop follows outside this block, so
                // listeners hear of the change once, with the whole look in place.
                StStopBroadcaster quiet(focused.view);
                focused.view->SetMirror(look->mirror);
                focused.view->SetRotate(look->rotation);
            }
            focused.view->SetCropRect(look->crop, false);
        }
        if (mImageView) {
            // View states 3 to 6 are ended when the enlarged frame closes; any other state is
            // kept.
            const EViewState state = mImageView->GetViewState();
            if (state >= EViewState(3) && state <= EViewState(6))
                SetViewState(EViewState(0));
        }
    }
    mSettingZoomCrop = 0;
    if (mPreviewFrame)
        mPreviewFrame->Refresh();
    UpdatePort();
}

// Swaps in the enlarged frame's record and copies its tick to the list. When nothing is enlarged,
// out keeps what the caller put there.
void CFarvellaUI::ReflectImageOfZoom(SThumbnail& out) {
    SThumbnail zoomed;
    if (!mZoomed || !mZoomListView || !mZoomListView->GetThumbnailInfo(1, zoomed) ||
        !zoomed.image)
        return;
    out = zoomed;
    CThumbnailListView::SetSelect(zoomed.number, mZoomListView->GetCheck(1));
}

// Writes each frame's crop into its image and works out its output size. Both parameters serve as
// working space: rect is a copy, but the caller's thumb is overwritten frame by frame.
void CFarvellaUI::SetAllImageValue(TRect<double> rect, SThumbnail& thumb) {
    CAdvMain* adv = GetAdvMain();
    const int32_t count = int32_t(CThumbnailListView::GetImageCount());
    for (int32_t n = 1; n <= count; ++n) {
        if (!CThumbnailListView::GetIndThumbnail(n, thumb) || !thumb.view || !thumb.image)
            continue;
        thumb.view->GetCropRect(rect);
        thumb.image->SetSelectInfo(rect);
        // Without the page there is no size to calculate, but the crop has been stored in the
        // image by then.
        if (!adv)
            continue;
        // Starts from the frame's present values and stores the new ones under the same number.
        CImageValue width = thumb.widthValue, height = thumb.heightValue;
        adv->CalcCropSize(rect.Width(), rect.Height(), &width, &height, thumb.view);
        CThumbnailListView::SetImageValue(width, height, n);
    }
}

void CFarvellaUI::SetThumbnailView() {
    // The popup is set by the program here; with the window and page not listening, the change is
    // not taken for a choice by the user.
    StStopListener quietWindow(this);
    std::optional<StStopListener> quietPage;
    if (CAdvMain* adv = GetAdvMain())
        quietPage.emplace(adv);
    if (CScannerTables::GetDeviceType(kDeviceTypeFilmHolderOnly) != 0 || Cap(ICAP_LIGHTPATH) != 1)
        return;
    const auto* found = std::find(std::begin(sSupportedFilmSizeTable),
                                  std::end(sSupportedFilmSizeTable), Cap(kCapFilmSize));
    if (found == std::end(sSupportedFilmSizeTable))
        return;
    // Popup entries count from 1 and the table from 0, so film size 1, at index 1, selects entry
    // 2.
    if (LPane* sizes = FindPaneByID(kFilmSizePopup))
        sizes->SetValue(SInt32(found - std::begin(sSupportedFilmSizeTable)) + 1);
}

void CFarvellaUI::HideAndShowThumbView(LView* view, PaneIDT paneID) {
    if (!IsThumbnailMode() || !view)
        return;
    if (LPane* pane = view->FindPaneByID(paneID)) {
        // Toggles on the pane's own visibility, so a pane inside a hidden parent still changes its
        // state.
        if (pane->IsVisibleSelf())
            pane->Hide();
        else
            pane->Show();
    }
}

// --- Progress -----------------------------------------------------------------------------------

LWindow* CFarvellaUI::SetThumbnailProgress(LWindow* window) {
    // A progress window already open wins over the one passed in. The result is null when neither
    // is a CPreProgDialog, and StartThumbnail then runs without one.
    LWindow* dialog = LWindow::FindWindowByID(kPreviewProgressWindowID);
    if (!dialog)
        dialog = window;
    auto* progress = dynamic_cast<CPreProgDialog*>(dialog);
    if (!progress)
        return nullptr;
    // Makes the resource file that holds the title current for the lookup below and restores the
    // previous one on return.
    StCurResAndSetFVResFile resFile;
    Str255 title{};
    GetIndString(title, kProgressTitles, kProgressTitleIndex);
    progress->SetDescriptor(title);
    CPreProgDialog::SetProgress(0, 100, 0);
    return progress;
}

void CFarvellaUI::SetThumbProgressVal(long value, unsigned long total) {
    if (LWindow::FindWindowByID(kPreviewProgressWindowID))
        CPreProgDialog::SetProgress(value, total, 0);
}

// Turns the progress of one image into progress over the whole run, using the steps record that
// SetThumbnailImage set up for the frame.
void CFarvellaUI::ThumbnailIPCallback(unsigned long done, unsigned long total, void* data) {
    auto* steps = static_cast<SProcessingSteps*>(data);
    if (!steps || steps->count <= 0)
        return;
    SetThumbProgressVal(fv::mainwindow::ProcessingPercent(done, total, *steps), 0);
    // A finished render moves on to the next step. On the last one, such as step 6 of 6, the bar
    // is set to 100 first, so rounding cannot leave it short.
    if (done >= total) {
        if (steps->current == steps->count)
            SetThumbProgressVal(100, 100);
        ++steps->current;
    }
}

void CFarvellaUI::SetThumbnailButtonIcons() {
    const bool shown = IsThumbnailMode();
    // Each entry holds a button, its icon in the thumbnail mode and its icon otherwise: 'ThuB'
    // shows 20320 or 20322.
    for (const auto& [id, on, off] :
         {std::tuple{PaneIDT('ThuB'), 20320, 20322}, std::tuple{PaneIDT('SThu'), 20510, 20512}}) {
        LPane* pane = FindPaneByID(id);
        if (!pane)
            continue;
        // The button is hidden while its icon is exchanged and comes back at the end of the pass.
        StHideItem hidden(pane);
        UIcons::SetIcon(this, id, shown ? on : off);
    }
}

void CFarvellaUI::DeleteThumbnailThread() {
    if (!mThumbnailThread)
        return;
    // The window stops listening first, so nothing the ending worker sends can reach it. Clearing
    // the pointer lets StartThumbnail create a new worker later.
    mThumbnailThread->RemoveListener(this);
    mThumbnailThread->DeleteThread();
    mThumbnailThread = nullptr;
}
