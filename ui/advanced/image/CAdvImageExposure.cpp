// The film adapter's exposure controls of the image panel: automatic or manual exposure, the
// manual ratio (arrows and field), and locking one frame's exposure for all frames.
#include "core/messages/MessageCodes.h"
#include "core/runtime/BusMessages.h"
#include "core/twain/PrivateCaps.h"
#include "ui/advanced/image/CAdvImage.h"

#include "classlib/LPane.h"
#include "core/controller/CIop.h"
#include "core/messages/ShowMessage.h"
#include "core/runtime/CMessageSender.h"
#include "film/CFImage.h"
#include "ui/advanced/image/CFilmExposure.h"
#include "ui/advanced/main/CAdvHost.h"
#include "ui/advanced/main/CAdvMain.h"
#include "ui/framework/CFVEditText.h"
#include "ui/framework/CInfoWindow.h"
#include "ui/main/preview/CImageView.h"

#include <string>
#include <vector>

namespace {

void PostShield() {
    // Posts the message only if none is waiting, so several exposure changes in a row leave a
    // single one in the queue.
    CMessageSender* bus = CMessageSender::GetCurrentSender();
    if (!bus->ContainsMessage(kMsgExposureShield, nullptr, nullptr))
        bus->PostMessage(nullptr, kMsgExposureShield, 0, 0, 0);
}

} // namespace

CImageView* CAdvImage::CurrentView() const {
    return mHost ? mHost->GetPreviewView() : nullptr;
}

CFImage* CAdvImage::FilmImageOf(CImageView* view) const {
    // A null view stands for the current one. The result is null for an image that is not a film
    // image, and callers use that to skip the per-frame exposure.
    if (!view)
        view = CurrentView();
    return view ? dynamic_cast<CFImage*>(view->GetImage()) : nullptr;
}

void CAdvImage::SetRatioText(long ratio) {
    if (LPane* field = FindPane(kExposureField)) {
        // Builds a Pascal string: 100 becomes the length byte 3 followed by the three digits. A
        // long has at most 20 characters, so it fits a Str255.
        const std::string text = std::to_string(ratio);
        Str255 p;
        p[0] = static_cast<unsigned char>(text.size());
        std::memcpy(p + 1, text.data(), text.size());
        field->SetDescriptor(p);
    }
}

void CAdvImage::OnAutoGain(bool automatic, CImageView* view, bool livePreview,
                           bool updateControls) {
    const bool locked = Cap(kCapFixedExposure) != 0;
    CFImage* film = FilmImageOf(view);
    // The mode is stored before OnAutoGainSpin runs, because that method reads it to decide
    // whether the frame takes the ratio. While the exposure is locked, the frame's own mode is
    // left alone.
    PutCap(kCapExposureMode, automatic ? 1 : 0);
    if (film && !locked)
        film->SetAGMode(automatic);
    SetPopupValue(kManualExposureBox, automatic ? 0 : 1);
    // Automatic mode shows the default ratio. Manual mode shows the frame's own ratio, or the
    // stored one if the exposure is locked or there is no film image.
    long ratio = CFilmExposure::kDefaultRatio;
    if (!automatic)
        ratio = film && !locked ? long(film->GetMERatio()) : long(Cap(kCapExposureRatio));
    SetPopupValue(kExposureArrows, ratio);
    if (updateControls)
        UpdateControls();
    // The ratio is read back from the arrows control, so what is applied is the value the control
    // really holds.
    const short result = OnAutoGainSpin(PopupValue(kExposureArrows), film, view, livePreview);
    if (result == 0)
        PostShield();
    UpdateInfo('AuEt');
}

short CAdvImage::OnAutoGainSpin(long ratio, CImage* image, CImageView* view, bool livePreview) {
    const bool locked = Cap(kCapFixedExposure) != 0;
    // Once the program has started, a locked exposure ignores new ratios. During start-up the
    // controls and the capability are still filled in, but the frame is not touched.
    if (locked && ProgramStarted())
        return 0;
    StDisableDrawInfo noDraw(CInfoWindow::GetInfoWindow());
    // Listening is off while the two controls are set, so that their own messages do not start
    // another change. The former value is restored instead of true, which keeps an outer caller's
    // switch-off in force.
    const bool listening = mListening;
    mListening = false;
    SetRatioText(ratio);
    SetPopupValue(kExposureArrows, ratio);
    mListening = listening;
    PutCap(kCapExposureRatio, uint32_t(ratio));
    auto* film = dynamic_cast<CFImage*>(image);
    // Only manual mode (0) hands the ratio to the frame; in automatic mode it goes no further than
    // the controls and the capability.
    if (film && Cap(kCapExposureMode) == 0 && !locked)
        film->SetMERatio(uint32_t(ratio));
    UpdateInfo('AuGa');
    UpdateInfo('AuEt');
    if (livePreview && Cap(ICAP_LIGHTPATH) == 1 && mPanel) {
        if (image)
            return mPanel->DoLivePreview(view, false, true);
        mPanel->ExecuteLivePreview();
    }
    return 0;
}

bool CAdvImage::OnAutoGainEdit(bool showError) {
    Str255 text;
    text[0] = 0;
    if (LPane* field = FindPane(kExposureField))
        field->GetDescriptor(text);
    const std::string typed(reinterpret_cast<const char*>(text + 1), text[0]);
    long ratio = 0;
    if (CFilmExposure::ParseRatio(typed.c_str(), ratio)) {
        // A value equal to the arrows' is accepted without a new preview, so confirming an
        // unchanged field costs nothing.
        if (PopupValue(kExposureArrows) != ratio) {
            SetPopupValue(kExposureArrows, ratio);
            CImageView* view = CurrentView();
            OnAutoGainSpin(ratio, view ? view->GetImage() : nullptr, view, true);
        }
        UpdateInfo('AuEt');
        return false;
    }
    if (showError && ProgramStarted())
        ShowMessage(kValueRangeErr, nullptr, 0, 0);
    // A refused entry is replaced by the last stored ratio: with 120 stored, typing 250 brings
    // back 120.
    SetRatioText(long(Cap(kCapExposureRatio)));
    UpdateInfo('AuEt');
    return true;
}

void CAdvImage::OnSaveAGData(bool lock, bool updateUI) {
    StDisableDrawInfo noDraw(CInfoWindow::GetInfoWindow());
    // Read before the store, so that locking an already locked exposure does not copy the frame's
    // data to all images again.
    const bool old = Cap(kCapFixedExposure) != 0;
    PutCap(kCapFixedExposure, lock ? 1 : 0);
    CImageView* view = mHost && mHost->GetImageCount() > 0 ? CurrentView() : nullptr;
    CFImage* film = FilmImageOf(view);
    if (ProgramStarted()) {
        if (film)
            CMessageSender::GetCurrentSender()->SendMessage(nullptr, kMsgExposureChanged,
                                                            lock ? 1 : 0, 0);
        if (lock && !old && film) {
            // This frame's exposure becomes every frame's.
            CFImage::AgData data{};
            film->GetAGData(data.data());
            std::vector<CImage*> images;
            for (long i = 1, n = mHost->GetImageCount(); i <= n; ++i)
                if (CImage* image = mHost->GetImage(i))
                    images.push_back(image);
            CFilmExposure::SetAGToAllImage(data.data(), images, true, false, false, false);
            mHost->SaveAGData(film);
        } else if (!lock) {
            // kCapFixedExposure is already 0 here, and it must be: OnAutoGain and OnAutoGainSpin
            // would otherwise still treat the frame as locked. Without a film image the exposure
            // returns to automatic at the default ratio; with one, the frame's own mode is taken
            // up again.
            if (mHost)
                mHost->DeleteSaveAGFile();
            if (!film) {
                PutCap(kCapExposureRatio, uint32_t(CFilmExposure::kDefaultRatio));
                OnAutoGain(true, nullptr, false, false);
            } else {
                OnAutoGain(film->GetAGMode(), view, false, false);
            }
        }
    }
    if (updateUI) {
        UpdateInfo('SaAu');
        UpdateControls();
    }
    if (film && mHost && mPanel) {
        // Locking processes every view again, while releasing refreshes the live previews, and
        // only once the program has started.
        for (long i = 1, n = mHost->GetImageViewCount(); i <= n; ++i) {
            CImageView* each = mHost->GetIndImageView(i);
            if (!each)
                continue;
            if (lock)
                mPanel->ApplyStadProcessing(false, each, true, false);
            else if (ProgramStarted())
                mPanel->DoLivePreview(each, false, true);
        }
    }
}

bool CAdvImage::OnConfirmDescriptor(SFVEditConfirm* confirm) {
    if (!confirm || !confirm->field || confirm->field->GetPaneID() != kExposureField)
        return false;
    // The return value says that the field was ours; whether the entry was refused travels
    // separately in confirm->result.
    confirm->result = OnAutoGainEdit(confirm->interactive);
    return true;
}
