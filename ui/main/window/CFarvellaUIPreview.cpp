// The preview run of the scanning window: the Preview command sets up the area, the gammas and
// a new image, resumes the device's preview thread and disables the window; each band the
// thread reports is handed to the preview view; at the end the crop, automatic tone and the end
// sound follow, or after an error or a cancel what was there before comes back.
#include "core/messages/ProgressWindows.h"
#include "core/runtime/BusMessages.h"
#include "core/twain/PrivateCaps.h"
#include "toolbox/MacErrors.h"
#include "ui/main/window/CFarvellaUI.h"
#include "ui/main/window/CMainAdvHost.h"
#include "ui/main/window/CPreviewToneTarget.h"
#include "ui/main/window/MainWindowCaps.h"
#include "ui/main/window/PreviewMaths.h"

#include "classlib/LException.h"
#include "core/controller/CIop.h"
#include "core/controller/CIopCaps.h"
#include "core/messages/ShowMessage.h"
#include "core/runtime/CMessageSender.h"
#include "core/support/StBundleRes.h"
#include "core/twain/CCapMgr.h"
#include "core/types/UGeometry.h"
#include "film/CFImage.h"
#include "pipeline/device/CScanFlow.h"
#include "pipeline/device/CScanner.h"
#include "pipeline/image/CImage.h"
#include "platform/twain/TWAIN.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "ui/advanced/main/CAdvMain.h"
#include "ui/advanced/page/CPageAdvanced.h"
#include "ui/framework/CInfoWindow.h"
#include "ui/framework/CSoundThread.h"
#include "ui/framework/UIGuards.h"
#include "ui/main/window/CAdvancedPage.h"
#include "ui/tone/owner/CAdvTone.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// Fewer rows than 96 at 600 dpi make a cancelled preview worth nothing.
constexpr double kMinRowsAt600 = 96;
constexpr uint32_t kUnitsFlagPreviewEnd = 0xFF000004;

uint32_t Cap(uint32_t id) {
    return fv::mainwindow::CapValue(id);
}

void SetCap(uint32_t id, uint32_t value) {
    fv::mainwindow::SetCapValue(id, value, TWTY_UINT32);
}

CMessageSender* Bus() {
    return CMessageSender::GetCurrentSender();
}

// Both parts are needed: the thumbnail setting may still be on while the glass is in use.
bool ThumbnailMode() {
    return Cap(ICAP_LIGHTPATH) == 1 && Cap(kCapThumbnailView) != 0;
}

// An exception without a code would read as success, since the callers return 0 for that, so it is
// reported as memFullErr, -108.
short ErrorOf(const LException& e) {
    const short code = short(e.GetErrorCode());
    return code != 0 ? code : OSErr(memFullErr);
}

} // namespace

// Null until the advanced page exists or when the page is of another kind; the cast accepts a null
// page. Callers have to test the result.
CAdvMain* CFarvellaUI::GetAdvMain() const {
    auto* page = dynamic_cast<CPageAdvanced*>(mPageAdvanced);
    return page ? page->GetAdvMain() : nullptr;
}

CAdvTone* CFarvellaUI::GetAdvTone() const {
    auto* page = dynamic_cast<CPageAdvanced*>(mPageAdvanced);
    return page ? page->GetAdvTone() : nullptr;
}

// A resolution of 0 means that the present one stays; the area is replaced in either case.
void CFarvellaUI::SetPreviewGeometry(unsigned long resolution, const TRect<double>& area) {
    mPreviewArea = area;
    if (resolution)
        mPreviewRes = resolution;
}

// Recomputes the preview area through the film type or the paper size and turns an LException into
// an error code; other exceptions go on to the caller. Returns 0 on success.
short CFarvellaUI::ResetPreviewArea(unsigned char resetTone, unsigned char resetThreshold,
                                    unsigned char resetCrop) {
    // The film holder's area comes with the film type; the glass's from the paper size.
    if (Cap(ICAP_LIGHTPATH) == 1) {
        try {
            SetFilmType(resetTone, 1, 1);
        } catch (const LException& e) {
            return ErrorOf(e);
        }
        return 0;
    }
    if (mAdvHost) {
        try {
            mAdvHost->GetOutputSettings().SetPaperSize(resetTone, resetThreshold, resetCrop, false);
        } catch (const LException& e) {
            return ErrorOf(e);
        }
    }
    return 0;
}

// Prepares the film side before the run: the question about existing thumbnails, or the gammas and
// exposure of a final zoom. DoPreview() then does the work. Returns 0, or the dialog's answer when
// the user did not agree.
short CFarvellaUI::OnPreview(unsigned char zoom) {
    if (Cap(ICAP_LIGHTPATH) == 1) {
        if (!zoom)
            mFilmPreviewCut = 0;
        // A second image exists only when the film has been split into frames, so there are
        // thumbnails the new preview would destroy; the user is asked first.
        if (GetImage(1) && Cap(kCapThumbnailView) != 0) {
            const long answer = DialogAlert(16002, 303, nullptr);
            if (answer != 1)
                return short(answer);
            // The thumbnails share the preview's pixels, which the new preview replaces.
            DeleteThumbnailPanes();
        } else if (IsFinalZoomMode(zoom)) {
            if (!SetDownload1stGamma()) {
                CIop* iop = CIop::GetIop();
                auto* buffer = iop ? static_cast<uint16_t*>(iop->GetDownloadFirstGammaBuffer())
                                   : nullptr;
                if (buffer && mScanner) {
                    // The buffer holds three curves end to end, one for each colour, so the third
                    // starts at 2 * kGammaEntries. Straight curves stand in when the regular ones
                    // could not be set.
                    for (int c = 0; c < 3; ++c)
                        MakeLinearCurve(buffer + size_t(c) * kGammaEntries,
                                        kGammaEntries);
                    mScanner->SetDownload1stGamma(buffer, buffer + kGammaEntries,
                                                  buffer + 2 * kGammaEntries);
                }
            }
            // The zoom measures nothing of its own: the exposure of the whole frame goes to
            // the file that the zoom's image and its scan take it from.
            if (Cap(kCapFixedExposure) == 0)
                SaveAGData(nullptr);
        }
        // Set for film runs only; FinishPreview() clears it at the end.
        mPreviewFlags = 0x1;
    }
    SetViewState(EViewState(0));
    UpdatePort();
    DoPreview(zoom);
    // Drops clicks and keys that piled up during the preparation, so they do not act on the window
    // afterwards.
    FlushEvents(mDownMask | keyDownMask, 0);
    return 0;
}

// Runs in three stages: the area and crop are settled, a new image is made and handed to the
// scanner, and the preview is started and the image given the current settings. It returns while
// the scan is still going. ShowPreview() takes in the rows later, and until the first band arrives
// the previous preview stays in mPreviewImage.
void CFarvellaUI::DoPreview(unsigned char zoom) {
    CAdvTone* tone = GetAdvTone();
    CAdvMain* adv = GetAdvMain();
    StStopListener toneQuiet(tone);
    const bool film = Cap(ICAP_LIGHTPATH) == 1;
    uint32_t orientation = Cap(ICAP_ORIENTATION);

    TRect<double> crop;
    if (mImageView) {
        mImageView->ResetZoom(true);
        // In a zoom the view's crop is relative to the zoomed image, so it is first carried back
        // to the whole preview.
        if (mZoomed)
            GetCropAfterUndoZoom(crop);
        else
            mImageView->GetCropRect(crop);
        if (!film)
            mImageView->SetRemovalCropMode(1);
    }

    if (!zoom) {
        {
            // These guards end with the inner block, because the second one would hold back the
            // UpdateControls() that follows.
            StDisableUpdate noUpdate(this);
            StDisableUpdateControls noControls(this);
            mZoomed = 0;
            // Back from a zoom: the whole-glass preview kept for it goes (unless it is still
            // the one shown, when the zoom never got its own image).
            if (mUnzoomedImage != mPreviewImage)
                delete mUnzoomedImage;
            mUnzoomedImage = nullptr;
            const uint32_t cropPreference = Cap(kCapCropPreference);
            // On the glass a preference of 1 keeps the crop; film and other preferences start with
            // a new one.
            const bool resetCrop = film || cropPreference != 1;
            if (mImageView && !mImageView->GetMultiCropMode() && !resetCrop && mPageAdvanced)
                mPageAdvanced->SetSavedCrop(crop);
            ResetPreviewArea(IsResetTonetab(), 0, resetCrop);
            // Read again because the reset may have changed it: SetFilmType() writes this
            // capability, and the new image must be made with the value now in force.
            orientation = Cap(ICAP_ORIENTATION);
        }
        UpdateControls();
        UpdatePort();
    } else {
        DoZoomArea(crop);
    }

    // Both are declared outside the try block so that the handler knows whether a run has to be
    // undone and which image belongs to it.
    CImage* image = nullptr;
    bool started = false;
    try {
        if (const short err = SetScanGamma(1))
            Throw_(err);
        if (CIop* iop = CIop::GetIop())
            iop->SetScanParameter(true, mPreviewRes, &mPreviewArea);
        // Depends on the area and resolution set by the reset or the zoom above, so it cannot come
        // earlier.
        image = CreateNewImage(GetPreviewScanArea(), long(mPreviewRes), long(orientation));
        if (!image) {
            ShowMessage(memFullErr, nullptr, 0, 1);
            // The failure may have left no Memory Manager error behind; memFullErr then stands in,
            // since throwing noErr would say nothing.
            const OSErr err = MemError();
            Throw_(err != noErr ? err : OSErr(memFullErr));
        }
        if (zoom && mPreviewImage) {
            unsigned short *r = nullptr, *g = nullptr, *b = nullptr;
            mPreviewImage->GetSTADGamma(&r, &g, &b);
            // The zoom takes over the tone curves of the preview it was cut from, laid out as red,
            // green, blue. They are used only when all three are there.
            if (r && g && b) {
                std::vector<unsigned short> tables(3 * size_t(kGammaEntries));
                std::memcpy(tables.data(), r, kGammaEntries * sizeof(unsigned short));
                std::memcpy(tables.data() + kGammaEntries, g,
                            kGammaEntries * sizeof(unsigned short));
                std::memcpy(tables.data() + 2 * kGammaEntries, b,
                            kGammaEntries * sizeof(unsigned short));
                image->SetSTADGamma(tables.data());
            }
        }
        if (!mScanner)
            Throw_(paramErr);
        // The scanner needs the image before Preview() starts its thread, which reads the rows
        // into it.
        mScanner->SetPreviewImage(image);
        DisableUIButStop(zoom);
        // Film frames shown as thumbnails appear only once the whole strip is in, which takes
        // a while: the progress window shows from the start how far the preview is (the rows
        // of other previews are drawn as they come).
        CreateProgressWindow(film && Cap(kCapThumbnailView) != 0 ? 1 : 0, 0);
        // Marks the point from which the handler below has a window, a dialog and a device to
        // restore.
        started = true;
        if (mScanner->Preview() != 0) {
            // Nothing runs: the window comes back as it was.
            SetDisableUI(0);
            mScanner->SetPreviewImage(nullptr);
            mScanner->SetScanCallbackProc(nullptr, nullptr);
            CloseProgressWindow();
            delete image;
            return;
        }
        // Zero tells UnderPrescanProcessing() that the new image has not been taken over yet.
        mShownRows = 0;
        // Mirroring, inversion, backlight correction and scale carry on into a zoom. A whole
        // preview starts without them and at a scale of 100.
        const bool zoomed = mZoomed != 0;
        image->ConvertColor(EColorMode(Cap(kCapColorMode)), false);
        image->MirrorImage(zoomed && Cap(kCapMirror) != 0, false, nullptr);
        image->NegaPosiImage(zoomed && Cap(kCapNegaPosi) != 0, false);
        image->SetThreshold(Cap(ICAP_THRESHOLD), false);
        image->SetColorSetting(EColorSetting(Cap(kCapColorSetting)), false,
                               mScanner->GetCMProf(kInputProfile, 1),
                               mScanner->GetCMProf(kOutputProfile, 1));
        image->SetUnsharp(Cap(kCapUnsharp) != 0, false);
        image->SetUnits(Cap(kCapUnits));
        image->SetLuFexImage(EBackLight(zoomed ? Cap(kCapBacklight) : 0), false, 1);
        image->SetScale(zoomed ? Cap(kCapScale) : 100);
        // The new image carries the page's purpose and output size, which every size the
        // window shows for it (fields, status line, scan) is read through.
        if (mAdvHost)
            mAdvHost->GetOutputSettings().SetDefalutItemID(image);
        {
            StTargetImage target(tone, image, mToneTarget.get());
            if (tone)
                tone->OnCalcToneCurve(false);
        }
        mBlankPreview = 0;
        // A change notice still waiting belongs to the image about to be replaced.
        Bus()->RemoveMessage(kMsgImageChanged, 0);
        mPreviewRunning = 1;
        mThumbnailCheck = 1;
        if (!zoom) {
            SetCap(kCapBacklight, 0);
            for (uint32_t& choice : mFrameBackLight)
                choice = 0;
        }
    } catch (...) {
        if (started) {
            // The run had begun: the device stops, and the window, its dialog and the image
            // it was reading into go back to what they were before.
            mPreviewRunning = 0;
            // The order is vital: the error is set, the scan is ended and the thread is waited for
            // before the image is deleted, because the thread may still be writing into it. The
            // scanner is given the former preview first so that it does not keep a dangling
            // pointer.
            if (mScanner) {
                mScanner->SetScanError(userCanceledErr);
                mScanner->FinishScan();
                mScanner->WaitThreadClosed(true);
                mScanner->SetPreviewImage(mPreviewImage);
                mScanner->SetScanCallbackProc(nullptr, nullptr);
                mScanner->ClearScanError();
            }
            CloseProgressWindow();
            SetDisableUI(0);
            delete image;
        }
        (void)adv;
    }
}

// Called as bands arrive. An error or a cancel goes to CleanupPreview(), the last row ends the
// run, and otherwise just the progress is brought up to date.
void CFarvellaUI::ShowPreview(unsigned long first, unsigned long last) {
    StDisableDrawInfo noInfo(mInfoWindow);
    if (mScanner && mScanner->GetScanError() != 0) {
        CleanupPreview();
    } else if (UnderPrescanProcessing(first, last)) {
        mPreviewRunning = 0;
        FinishPreview(0);
    } else {
        ReadtoSetProgress();
    }
}

// Takes in the rows read so far and returns true once the image is complete. The first band also
// swaps the new image in for the old one. Returns false when nothing new has come.
bool CFarvellaUI::UnderPrescanProcessing(unsigned long first, unsigned long last) {
    if (!mScanner)
        return false;
    CImage* device = nullptr;
    const long rows = mScanner->GetPreviewImage(&device);
    // First band of a new run. The tone page and the view have to let go of the old image before
    // it is deleted. The old one is spared when it is the whole preview kept for coming back from
    // a zoom.
    if (mShownRows == 0 && device != mPreviewImage) {
        if (CAdvTone* tone = GetAdvTone()) {
            CImage* target = nullptr;
            tone->GetTargetImage(&target, nullptr);
            if (target == mPreviewImage)
                tone->SetTargetImage(nullptr, nullptr);
        }
        if (mImageView)
            mImageView->SetImage(nullptr);
        if (mPreviewImage != mUnzoomedImage)
            delete mPreviewImage;
        mPreviewImage = device;
        // Reset only now, with the first rows there, so a run that fails before this leaves these
        // settings matching the old preview.
        if (!mZoomed) {
            SetCap(kCapMirror, 0);
            SetCap(kCapNegaPosi, 0);
        }
        if (mImageView)
            mImageView->SetMirror(mZoomed ? uint8_t(Cap(kCapMirror)) : 0);
    }
    if (rows != mShownRows && mPreviewImage) {
        if (mImageView) {
            // Zero for both means no particular band is known, and the view is given the whole
            // image.
            if (first != 0 || last != 0)
                mImageView->SetImage(mPreviewImage, first, last);
            else
                mImageView->SetImage(mPreviewImage);
        }
        if (CAdvTone* tone = GetAdvTone())
            tone->SetTargetImage(mPreviewImage, mToneTarget.get());
        // Kept as a 16-bit number, so heights must stay within 32767; the checks for a complete
        // preview rely on it.
        mShownRows = int16_t(rows);
        return rows >= mPreviewImage->GetHeight();
    }
    return false;
}

void CFarvellaUI::ShowPreviewImage() {
    // Film thumbnails take over after a film preview where they exist; otherwise the rows
    // that arrived are shown.
    UnderPrescanProcessing(0, 0);
}

// Ends a run, whether it was completed, cancelled or failed. It settles the height and crop, lets
// processing and sound follow, and then gives the window back. With a live preview on film much of
// the tone work is left to that.
void CFarvellaUI::FinishPreview(short error) {
    // While idling has to continue, nothing is finished here and the method does nothing further.
    if (CheckContinueIdling(error))
        return;
    StCurResAndSetFVResFile resFile;
    CAdvMain* adv = GetAdvMain();
    CAdvTone* tone = GetAdvTone();
    if (mPageAdvanced)
        mPageAdvanced->SetUnitsFlag(kUnitsFlagPreviewEnd);
    const bool filmPath = Cap(ICAP_LIGHTPATH) == 1;
    const bool thumbnails = Cap(kCapThumbnailView) != 0;
    const bool fixedExposure = Cap(kCapFixedExposure) != 0;
    // A cancel is not a failure: the rows that came in are kept and finished like a short preview.
    const bool failed = error != 0 && error != userCanceledErr;
    const bool flatbed = Cap(ICAP_LIGHTPATH) == 0;
    {
        StDisableLivePreview noLive(adv);
        // A blank preview has -1 rows, which matches no height, so no final progress is reported
        // for it.
        if (mPreviewImage && mShownRows == int16_t(mPreviewImage->GetHeight()))
            ReadtoSetProgress();
        Bus()->PostMessage(nullptr, kMsgPreviewEnded, 0, 0, 0);
        if (failed)
            return;
        // True when film exposure is free and, in the thumbnail view, the frames already exist.
        // The general tone processing below is then skipped.
        const bool filmExposure =
            filmPath && !fixedExposure && !(thumbnails && !GetImage(1));

        if ((mPreviewImage || mBlankPreview) && mImageView && InVaildCancelImageCrop()) {
            StDisableAutoTone noAutoTone(tone);
            // Cuts the image to what arrived: a cancel after 400 of 1000 rows leaves a height of
            // 400. A blank preview passes -1 instead of a row count.
            if (mPreviewImage)
                mPreviewImage->SetImageHeight(mBlankPreview ? (unsigned long)-1
                                                            : (unsigned long)mShownRows);
            if (!mZoomed) {
                mImageView->InvalidateCrop();
            } else {
                // Raised around the call so that code reacting to the crop change can tell this
                // setting from one by the user.
                mSettingZoomCrop = 1;
                mImageView->SetCropRect(mZoomCrop, true);
                mSettingZoomCrop = 0;
                mImageView->SetRemovalCropMode(0);
                if (mPreviewImage) {
                    SetLuFexImageState(mPreviewImage);
                    mPreviewImage->ApplySTADGamma(uint8_t(Cap(kCapAutoToneApplied)), flatbed);
                    mPreviewImage->ResetLastStadRect();
                    if (flatbed)
                        RefreshImage(mImageView);
                }
            }
            if (!mZoomed) {
                if (flatbed && Cap(kCapCropPreference) == 0) {
                    {
                        // The view is silent only while the crop is set and emptied again. The
                        // automatic crop comes after the block, where its result is announced as
                        // usual.
                        StStopBroadcaster quiet(mImageView);
                        SetDefaultCrop(0);
                        mImageView->SetCropRect(TRect<double>(), false);
                    }
                    if (mPreviewImage)
                        OnAutoCropTool();
                }
            }
        } else if (flatbed && Cap(kCapCropPreference) == 0) {
            // Nothing to crop: the crop is the default one.
            SetDefaultCrop(0);
        }
        if (!mZoomed && !filmExposure && (mPreviewImage || mBlankPreview)) {
            StadProcessing();
            if (!(tone && tone->AutoToneDisabled()) && mPreviewImage && mPreviewImage->IsDirty()) {
                // Any older notice is withdrawn first, so one is waiting and not two.
                Bus()->RemoveMessage(kMsgImageChanged, 0);
                Bus()->PostMessage(this, kMsgImageChanged, 0, 1, 0);
            }
            if (flatbed && tone)
                tone->UpdateHistogram(false);
        }

        // Only a run without error or cancel is announced with the sound.
        if ((mPreviewImage || mBlankPreview) && error == 0 && Cap(kCapSoundOn) != 0) {
            FSSpec spec{};
            if (const void* file = CCapMgr::GetCapPtr(kCapSoundFile))
                std::memcpy(&spec, file, sizeof spec);
            // The name is a Pascal string, so a first byte of 0 means that no sound file is
            // chosen. A value of 1 in mNoSoundOnce silences this one run and is cleared below.
            if (mSoundThread && spec.name[0] != 0 && mNoSoundOnce != 1) {
                mSoundThread->SetPlayInfo(spec, 300);
                mSoundThread->Resume();
            }
        }
        mNoSoundOnce = 0;
    }
    if (filmPath && !fixedExposure) {
        Bus()->RemoveMessage(kMsgImageChangedAgain, 0);
        Bus()->RemoveMessage(kMsgImageChanged, 0);
    }
    // A film zoom gets its live processing now, after the guard that held it back has ended.
    if (adv && mZoomed && filmPath) {
        StDisableAutoTone noAutoTone(tone);
        adv->ExecuteLivePreview();
    }
    SetDisableUI(0);
    if (!Bus()->ContainsMessage(kMsgLivePreview, nullptr, nullptr)) {
        StEnableAutoToneMenu autoToneMenu(this);
        UpdateControls();
    } else {
        UpdateControls();
    }
    if (mInfoWindow) {
        mInfoWindow->UpdateInfo(kInfoTagAll);
        mInfoWindow->FinishDisplay();
    }
    // Clicks made while the window was disabled are dropped, but only if it is in front; otherwise
    // they may be meant for another window.
    if (IsActive())
        FlushEvents(mDownMask, 0);
    mPreviewFlags = 0;
    if (mPageAdvanced)
        mPageAdvanced->SetUnitsFlag(1);
}

// Handles a run that ended early. A real error brings back the former preview, a cancel with too
// few rows leaves a blank or no preview, and a cancel with enough rows keeps them. FinishPreview()
// follows in each case.
void CFarvellaUI::CleanupPreview() {
    if (!mScanner)
        return;
    CImage* device = nullptr;
    const long rows = mScanner->GetPreviewImage(&device);
    // The 96 rows are converted to the preview's resolution and rounded down: 48 at 300 dpi, 16 at
    // 100 dpi, and 11 at 72 dpi, where the exact figure is 11.52.
    const double minimum = std::trunc(ConvertRes_(kMinRowsAt600, 600.0, double(mPreviewRes)));
    // Rows that came in since the last band are taken over first, so the cases below see who holds
    // the new image by now.
    ShowPreviewImage();
    const short error = mScanner->GetScanError();
    CAdvTone* tone = GetAdvTone();
    auto dropToneTarget = [&] {
        if (tone)
            tone->SetTargetImage(nullptr, nullptr);
    };
    if (error != userCanceledErr) {
        // A real error: the previous preview stays on screen.
        if (device && device != mPreviewImage) {
            delete device;
        } else if (device && device == mPreviewImage && mShownRows != 0 && !mZoomed) {
            // The new image had already been taken over; what it holds is not a preview.
            if (mImageView)
                mImageView->SetImage(nullptr);
            dropToneTarget();
            delete mPreviewImage;
            mPreviewImage = nullptr;
        }
        if (mImageView)
            mImageView->SetImage(mPreviewImage);
        if (tone)
            tone->SetTargetImage(mPreviewImage, mToneTarget.get());
        // The scanner would otherwise go on holding the image deleted above.
        mScanner->SetPreviewImage(mPreviewImage);
    } else if (double(rows) < minimum) {
        if (mZoomed) {
            mBlankPreview = 1;
        }
        if (mZoomed && mPreviewImage) {
            const long height = mPreviewImage->GetHeight();
            const size_t bytes = size_t(mPreviewImage->GetRowBytes()) * size_t(height);
            // Allocation does not throw here; if it fails, the image simply keeps the rows it has.
            std::unique_ptr<unsigned char[]> white(new (std::nothrow) unsigned char[bytes]);
            if (white) {
                // Filling with 0xFF turns the zoomed image white from top to bottom, over the few
                // rows that arrived.
                std::memset(white.get(), 0xFF, bytes);
                mPreviewImage->SetRawData(0, height, white.get());
            }
            // Matches no real height, so the blank image is not taken for a completed preview.
            mShownRows = -1;
        } else {
            if (mImageView)
                mImageView->SetImage(nullptr);
            dropToneTarget();
            if (device && device != mPreviewImage)
                delete device;
            // The whole preview kept for a zoom is held by a second pointer and must not be
            // deleted through this one.
            if (mPreviewImage != mUnzoomedImage)
                delete mPreviewImage;
            mPreviewImage = nullptr;
            mShownRows = 0;
        }
        if (mImageView)
            mImageView->SetImage(mPreviewImage);
        mScanner->SetPreviewImage(mPreviewImage);
    }
    StopIdling();
    mPreviewRunning = 0;
    FinishPreview(error);
    if (error != userCanceledErr) {
        unsigned long code = 0;
        // An alert already waiting is posted again with the same code, now that the window is
        // usable. Without one, the request to close the driver is withdrawn.
        if (Bus()->ContainsMessage(kMsgShowAlert, &code, nullptr)) {
            Bus()->RemoveMessage(kMsgShowAlert, 0);
            Bus()->PostMessage(nullptr, kMsgShowAlert, code, (unsigned long)-1, 0);
        } else {
            CIop::SetExitDriverFlag(false);
        }
    }
}

// Only asks the device to stop. The window is restored later, when ShowPreview() finds the error
// set here and calls CleanupPreview().
void CFarvellaUI::DoCancel() {
    if (!mScanner)
        return;
    // Disabled at once so that a second click cannot cancel again while the device is stopping.
    if (LWindow* dialog = LWindow::FindWindowByID(kPreviewProgressWindowID))
        if (LPane* cancel = dialog->FindPaneByID(kPreviewProgressCancel))
            cancel->Disable();
    mScanner->SetScanError(userCanceledErr);
    mScanner->FinishScan();
    FlushEvents(mDownMask, 0);
}

// Makes the image a preview is read into, with the sample layout of the scan flow row in force.
// Returns null if it cannot be made; the caller owns the result until it becomes mPreviewImage.
CImage* CFarvellaUI::CreateNewImage(const Rect& area, long resolution, long orientation) {
    SFlowHeader header{};
    GetScanFlowHeader(1, header);
    const SScanFlow* row = CScanFlow::Get(header);
    // Without a row for these settings the image is made as the colour mode says.
    uint32_t kind = row ? row->deviceFormat : 0;
    if (!row) {
        const uint32_t mode = Cap(kCapColorMode);
        // Colour mode 2 gives kind 3, which is one sample of 16 bits; mode 5 gives kind 1, three
        // samples of 16 bits; mode 1 gives kind 2, one sample of 8 bits. A mode not listed becomes
        // kind 0, three samples of 8 bits.
        kind = mode == 0 ? 4 : mode == 1 ? 2 : mode == 2 ? 3 : mode == 5 ? 1 : 0;
    }
    const long bits = (kind == 1 || kind == 3) ? 16 : 8;
    const long samples = (kind == 0 || kind == 1) ? 3 : 1;
    const bool film = Cap(ICAP_LIGHTPATH) == 1;
    const uint32_t filmType = Cap(kCapFilmType);
    CImage* image = nullptr;
    try {
        if (film)
            image = new CFImage(filmType == 0 || filmType == 2, area, resolution, bits, samples,
                                orientation,
                                IsFinalZoomMode(-1) ? kImageClassFilmZoom : kImageClassFilm, 0,
                                0, 0, 0);
        else
            image = new CImage(area, resolution, bits, samples, orientation, kImageClassFlatbed, 0);
    } catch (...) {
        return nullptr;
    }
    // A separate block, because an error in these extra settings does not cost the image: it is
    // returned with what could be set.
    try {
        if (film && ThumbnailMode())
            image->DisableRefresh();
        // A locked exposure, or the zoomed-in area of a film scan, keeps the exposure saved
        // in the file instead of measuring the new image's own.
        if (film && (Cap(kCapFixedExposure) != 0 || IsFinalZoomMode(-1)))
            LoadAGData(image, nullptr, nullptr);
        image->SetGERCC(EGercC(Cap(kCapFading)), false, 1);
    } catch (...) {
    }
    return image;
}

Rect CFarvellaUI::GetPreviewScanArea() const {
    // 600 stands in as the basic resolution when there is no scanner.
    short x = 600, y = 600;
    if (mScanner)
        mScanner->GetBasicResolution(x, y);
    return fv::mainwindow::PreviewScanArea(mPreviewArea, mPreviewRes, (unsigned long)x);
}

// In the thumbnail view the area is the bounds of the current frame's image, empty without one;
// otherwise it is the whole preview area.
TRect<double> CFarvellaUI::GetPreviewScanRect() const {
    if (ThumbnailMode()) {
        CImage* image = GetImage(0);
        return image ? TRect<double>(image->GetBounds()) : TRect<double>();
    }
    return mPreviewArea;
}

// Removes the preview and, after a zoom, the whole preview kept behind it. The thumbnails,
// scanner, view and tone page let go of the image before it is deleted.
void CFarvellaUI::DeletePreview() {
    // The thumbnails are made from the preview's pixels and go first.
    DeleteThumbnailPanes();
    mZoomed = 0;
    SetViewState(EViewState(0));
    mShownRows = 0;
    if (mScanner) {
        CImage* device = nullptr;
        mScanner->GetPreviewImage(&device);
        // Cleared only if the scanner holds this same image; another one, such as that of a new
        // run, stays with it.
        if (device == mPreviewImage)
            mScanner->SetPreviewImage(nullptr);
    }
    if (mImageView)
        mImageView->SetImage(nullptr);
    if (CAdvTone* tone = GetAdvTone())
        tone->SetTargetImage(nullptr, nullptr);
    // Both pointers may name the same image, which is then deleted once, through mUnzoomedImage
    // below.
    if (mPreviewImage != mUnzoomedImage)
        delete mPreviewImage;
    mPreviewImage = nullptr;
    delete mUnzoomedImage;
    mUnzoomedImage = nullptr;
    mBlankPreview = 0;
}

// Null stands for the main view. Setting the image it already has makes the view take up the
// changed pixels.
void CFarvellaUI::RefreshImage(CImageView* view) {
    if (!view)
        view = mImageView;
    if (view && view->GetImage()) {
        view->SetImage(view->GetImage());
        // Automatic tone, the tools and the zoom's end show their result now, as a tone change
        // does, rather than at the window's next update.
        UpdatePort();
    }
}

// Judges by the button's title: true when it differs from the idle text. During a zoom the zoom
// button is asked, otherwise the preview button.
bool CFarvellaUI::IsStartPreview() {
    LPane* button = FindPaneByID(mZoomed ? PaneIDT('ZomB') : PaneIDT('PrvB'));
    if (!button)
        return false;
    Str255 title{};
    button->GetDescriptor(title);
    Str255 idle{};
    GetIndString(idle, 17001, 2);
    // Compares the length byte together with the text, so a title of four letters takes five
    // bytes, and titles of different lengths already differ in the first.
    return std::memcmp(title, idle, size_t(title[0]) + 1) != 0;
}

// Shows an image made elsewhere as if it had just been scanned. The window owns it from then on
// and deletes it with the preview. It must not be the current preview, which is deleted first.
void CFarvellaUI::ShowStoredPreview(CImage* image, const TRect<double>& area,
                                    unsigned long resolution) {
    DeletePreview();
    mPreviewArea = area;
    if (resolution)
        mPreviewRes = resolution;
    mPreviewImage = image;
    // The full height counts as shown, so the image passes for a completed preview.
    mShownRows = image ? int16_t(image->GetHeight()) : 0;
    if (mScanner)
        mScanner->SetPreviewImage(image);
    if (mImageView) {
        mImageView->SetImageFrame(area);
        mImageView->SetImage(image);
    }
    if (CAdvTone* tone = GetAdvTone())
        tone->SetTargetImage(image, mToneTarget.get());
    UpdateControls();
}
