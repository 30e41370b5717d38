// The live preview of the film adapter: scheduling through the message bus, coalesced so that
// a dragged crop renders once, and the render itself.
#include "ui/advanced/main/CAdvMain.h"

#include "core/runtime/CMessageSender.h"
#include "film/CFImage.h"
#include "pipeline/device/CScanner.h"
#include "toolbox/Events.h"
#include "ui/advanced/crop/CCropGeometry.h"
#include "ui/advanced/main/CAdvHost.h"
#include "ui/main/preview/CImageView.h"
#include "ui/tone/owner/CAdvTone.h"

namespace {

// Callers in this class write the leading :: because the member of the same name, which takes no
// arguments, would otherwise hide this function.
bool InFilmThumbnailMode(uint32_t lightPath, uint32_t thumbnails) {
    return lightPath == 1 && thumbnails != 0;
}

} // namespace

// Scales the device's scan area to the asked resolution and lets CCropGeometry::MaxArea narrow it
// by the thumbnail frame or the paper size. Without a scanner the results are zero. A null output
// pointer means that the caller does not want that value.
void CAdvMain::GetMaxAreaSize(EColorMode, unsigned long resolution, double* width, double* height,
                              TRect<double>* area, CImage* image, bool ignoreThumbnail) {
    double w = 0.0;
    double h = 0.0;
    TRect<double> result;
    CScanner* scanner = mHost ? mHost->GetScanner() : nullptr;
    if (scanner) {
        const bool film = Cap(ICAP_LIGHTPATH) == 1;
        unsigned long base = 0;
        TRect<uint32_t> raw;
        if (film)
            scanner->GetFilmScanArea(&base, &raw);
        else
            scanner->GetBookScanArea(&base, &raw);
        // A base resolution of 0 stands for 3200/48 dpi.
        const double from = base ? double(base) : 3200.0 / 48.0;
        // With a base of 0 and a resolution of 300, k is 300 / 66.67 = 4.5, so a raw edge at 100
        // lands at 450.
        const double k = double(resolution) / from;
        const TRect<double> device(raw.left * k, raw.top * k, raw.right * k, raw.bottom * k);

        TRect<double> thumb;
        const TRect<double>* thumbnail = nullptr;
        // The frame's bounds are in pixels of its own resolution and are rescaled to the asked
        // one: from 75 to 300 dpi a right edge of 200 becomes 800. An image with resolution 0 is
        // passed over, which also keeps the division valid.
        if (film && Cap(kCapThumbnailView) != 0 && !ignoreThumbnail) {
            CImage* shown = image ? image : (mHost ? mHost->GetCurrentImage() : nullptr);
            if (shown && shown->GetResolution() > 0) {
                const Rect& b = shown->GetBounds();
                const double t = double(resolution) / double(shown->GetResolution());
                thumb = TRect<double>(b.left * t, b.top * t, b.right * t, b.bottom * t);
                thumbnail = &thumb;
            }
        }
        double paper[2];
        const double* paper1200 = nullptr;
        // Paper limits the flatbed only. Index 0, or one past the end of the paper list, leaves
        // paper1200 null, so MaxArea gets no paper size.
        const long index =
            mSupportedSizeItems ? mSupportedSizeItems->GetIndex(Cap(ICAP_SUPPORTEDSIZES)) : 0;
        if (!film && index > 0 && mPaperSizeItems && index <= mPaperSizeItems->GetCount()) {
            const SDim32& dim = mPaperSizeItems->GetValue(short(index));
            paper[0] = dim.width;
            paper[1] = dim.height;
            paper1200 = paper;
        }
        result =
            CCropGeometry::MaxArea(device, film, thumbnail, paper1200, double(resolution), w, h);
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
    if (area)
        *area = result;
}

// Queues a render of the preview view instead of doing it here; HandleLivePreviewMessage does the
// work when the message arrives. Nothing is queued while the lock is held or when there is no
// image.
void CAdvMain::ExecuteLivePreview() {
    if (mLivePreviewLock.Get() > 0 || !mHost)
        return;
    CImageView* view = mHost->GetPreviewView();
    if (!view || !view->GetImage())
        return;
    TRect<double> crop;
    view->GetCropRect(crop);
    // A new crop waits for the double-click time, so that a double click can still cancel it.
    const unsigned long delay = crop.IsEmpty() ? GetDblTime() : 0;
    // Thumbnail selection is blocked only when Schedule reports true, because the message handler
    // is what releases it. Blocking without a message on its way would leave the thumbnails
    // unselectable.
    if (mLivePreview.Schedule(view, AutoToneLocked(), delay) &&
        ::InFilmThumbnailMode(Cap(ICAP_LIGHTPATH), Cap(kCapThumbnailView)))
        mHost->BlockThumbnailSelection(true);
}

// Unlike ExecuteLivePreview, this neither checks the lock nor blocks thumbnail selection.
void CAdvMain::DeferLivePreview(long) {
    if (!mHost)
        return;
    CImageView* view = mHost->GetPreviewView();
    if (view)
        mLivePreview.Defer(view, AutoToneLocked());
}

// Renders at once. A null view stands for the preview view. The result 0 means success but also
// that there was nothing to do: the lock is held, or the view shows no film image. Other values
// are the error of the film render.
short CAdvMain::DoLivePreview(CImageView* view, bool skipAutoTone, bool refresh) {
    if (mLivePreviewLock.Get() > 0)
        return 0;
    if (!view && mHost)
        view = mHost->GetPreviewView();
    CImage* image = view ? view->GetImage() : nullptr;
    // The cast yields null for a null image too, so one test covers a missing view, a missing
    // image and an image of another kind.
    auto* film = dynamic_cast<CFImage*>(image);
    if (!film)
        return 0;

    // The crop in the image's own coordinates; all of the image when there is none.
    const Rect& bounds = film->GetBounds();
    TRect<double> crop;
    view->GetCropRect(crop);
    Rect area = crop.IsEmpty() ? bounds : static_cast<Rect>(crop);
    // Moves the rectangle so that the image's top left corner becomes 0,0. With bounds starting at
    // left 10, a crop from 60 to 210 becomes 50 to 200; without a crop the result runs from 0 to
    // the full width and height.
    area.top = short(area.top - bounds.top);
    area.bottom = short(area.bottom - bounds.top);
    area.left = short(area.left - bounds.left);
    area.right = short(area.right - bounds.left);
    const short err = film->LivePreview(area, false, nullptr, false);
    if (err != 0) {
        // The alert is posted, so it comes up from the message loop and not in the middle of this
        // call. Going through long keeps the sign of a negative error code in the parameter.
        CMessageSender::GetCurrentSender()->PostMessage(
            nullptr, kMsgShowAlert, static_cast<unsigned long>(long(err)), 0xFFFFFFFFul, 0);
        return err;
    }
    (void)skipAutoTone; // automatic tone follows the image corrections, not built here yet
    if (refresh) {
        // The whole image is processed and redrawn right here, so image-changed messages still
        // waiting are dropped first; they would only repeat the work.
        CMessageSender::GetCurrentSender()->RemoveMessage(kMsgImageChanged, 0);
        film->ImageProcessing(0, film->GetHeight(), true, true);
        view->Refresh();
    }
    return 0;
}

// The view a queued render names, when it is still one of the window's views.
static CImageView* LiveView(CAdvHost* host, const void* named) {
    // The pointer is compared with the window's present views and not followed, because the view
    // may have gone between posting and delivery. Image views are numbered from 1.
    if (!host || !named)
        return nullptr;
    if (host->GetPreviewView() == named)
        return host->GetPreviewView();
    for (long i = 1, n = host->GetImageViewCount(); i <= n; ++i) {
        if (host->GetIndImageView(i) == named)
            return host->GetIndImageView(i);
    }
    return nullptr;
}

CImageView* CAdvMain::ViewOfToken(uint32_t token) {
    return LiveView(mHost, mLivePreview.ViewFor(token));
}

// The first parameter carries the flags packed by CLivePreviewQueue, the second the token of the
// view. Selection is released before the view is looked up, so a view that has vanished does not
// leave the thumbnails blocked.
void CAdvMain::HandleLivePreviewMessage(unsigned long p1, unsigned long p2) {
    const uint32_t param1 = uint32_t(p1);
    if (CLivePreviewQueue::SelectionBlocked(param1) && mHost &&
        ::InFilmThumbnailMode(Cap(ICAP_LIGHTPATH), Cap(kCapThumbnailView)))
        mHost->BlockThumbnailSelection(false);
    CImageView* view = LiveView(mHost, mLivePreview.ViewFor(uint32_t(p2)));
    if (view)
        DoLivePreview(view, CLivePreviewQueue::AutoToneLocked(param1), true);
}

// Chooses among three treatments: automatic tone when it is available, plain processing (if asked
// for) on the flatbed or under automatic exposure, and a tone reset for manual film exposure or
// when forceReset is set. A null view stands for the active one.
void CAdvMain::ApplyStadProcessing(bool skip, CImageView* view, bool render, bool forceReset) {
    if (!view)
        view = ActiveView();
    CImage* image = view ? view->GetImage() : nullptr;
    const bool film = Cap(ICAP_LIGHTPATH) == 1;
    auto* filmImage = dynamic_cast<CFImage*>(image);
    if (!image || (film && !filmImage) || skip || !mTone)
        return;
    const bool locked = Cap(kCapFixedExposure) != 0;
    // With fixed exposure the capability decides for every frame; otherwise the frame's own
    // setting does. The cast result is valid here because a film path without a film image has
    // already returned.
    const bool automaticExposure =
        film && (locked ? Cap(kCapExposureMode) != 0 : filmImage->GetAGMode());
    const EColorMode mode = EColorMode(Cap(kCapColorMode));
    // Automatic tone needs the recommended colour setting, a gray or colour mode, automatic
    // exposure on film and the preference on.
    const bool available = Cap(kCapColorSetting) == 0 && mode != kBlackWhiteMode &&
                           (!film || automaticExposure) && Cap(kCapAutoTone) != 0;
    StTargetImage target(mTone, image, nullptr);
    if (available)
        mTone->OnAutoTone();
    else if ((!film || automaticExposure) && !forceReset) {
        if (render)
            image->ImageProcessing(0, image->GetHeight(), true, true);
    } else {
        mTone->OnAutoToneReset();
    }
}

// Brings the frames other than the current one up to date in thumbnail mode. Frames whose crop
// equals the one recorded are skipped unless force is set.
void CAdvMain::ApplyLivePreviewOtherImage(bool force, bool post) {
    if (!mHost || !::InFilmThumbnailMode(Cap(ICAP_LIGHTPATH), Cap(kCapThumbnailView)))
        return;
    CImage* current = mHost->GetCurrentImage();
    if (!current)
        return;
    CMessageSender* bus = CMessageSender::GetCurrentSender();
    for (long i = 1, n = mHost->GetImageViewCount(); i <= n; ++i) {
        CImageView* view = mHost->GetIndImageView(i);
        CImage* image = view ? view->GetImage() : nullptr;
        if (!image || image == current)
            continue;
        StDisableDrawSelf noDraw(view);
        TRect<double> crop;
        view->GetCropRect(crop);
        // A frame whose crop changed while another was current renders its new crop.
        if (crop == image->GetSelectInfo() && !force)
            continue;
        // Recording the crop before the render is what makes the next call see this frame as
        // unchanged.
        image->SetSelectInfo(crop);
        const uint32_t p1 = CLivePreviewQueue::MakeParam1(true, AutoToneLocked());
        const uint32_t token = mLivePreview.TokenFor(view);
        // A posted render runs later from the queue, by which time the token may name a view that
        // is gone; a sent one is handled before the loop moves on, while noDraw is still in force.
        if (post)
            bus->PostMessage(nullptr, kMsgLivePreview, p1, token, 0);
        else
            bus->SendMessage(nullptr, kMsgLivePreview, p1, token);
    }
}
