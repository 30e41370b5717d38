// When automatic tone may run on a preview and running it after a preview; which images may
// carry the backlight correction (it needs 64 pixels each way and no colour matching); and
// rendering the previews again when a correction setting changes.
#include "core/twain/PrivateCaps.h"
#include "ui/main/window/CFarvellaUI.h"
#include "ui/main/window/CMainAdvHost.h"
#include "ui/main/window/CPreviewToneTarget.h"
#include "ui/main/window/MainWindowCaps.h"
#include "ui/main/window/PreviewMaths.h"

#include "core/controller/CIop.h"
#include "core/controller/CIopCaps.h"
#include "core/types/EColorMode.h"
#include "core/types/UGeometry.h"
#include "film/CFImage.h"
#include "pipeline/image/CImage.h"
#include "toolbox/Events.h"
#include "ui/advanced/main/CAdvMain.h"
#include "ui/main/output/COutputSizeSettings.h"
#include "ui/tone/owner/CAdvTone.h"
#include "ui/tone/toneinfo/SToneInfo.h"

#include <algorithm>

namespace {

constexpr long kProgressEveryRows = 40;

uint32_t Cap(uint32_t id) {
    return fv::mainwindow::CapValue(id);
}

// False both without a CIop and while it is still in its initial state, so StadProcessing returns
// before it touches a view.
bool InterfaceOpen() {
    CIop* iop = CIop::GetIop();
    return iop && iop->GetState() != kProgramState_Initial;
}

// The render progress of OnImageChanged, shown in the window's progress dialog.
void RenderProgress(long done, long total, void* window, void* steps) {
    // The render callback passes signed counts and the window's static handler takes unsigned
    // ones, hence the casts.
    CFarvellaUI::ImageProDlgCallBack((unsigned long)done, (unsigned long)total, window, steps);
}

} // namespace

// True only when an area could be asked for and came back empty. No image, multi-crop mode or no
// tone owner all give false, so false does not prove that there is an area to measure. A null view
// means the current one.
bool CFarvellaUI::IsInvalidStadArea(CImageView* view) {
    if (!view)
        view = GetImageView(0);
    if (!view || !view->GetImage() || view->GetMultiCropMode())
        return false;
    CAdvTone* tone = GetAdvTone();
    if (!tone)
        return false;
    return tone->GetStadRect(mToneTarget.get()).IsEmpty();
}

// checkPreference also requires the user's settings to ask for automatic tone, and checkArea also
// requires an area to measure. With both false, only the image, the light path and the colour
// settings decide.
bool CFarvellaUI::IsStadAvailable(CImageView* view, bool checkPreference, bool checkArea) {
    if (!view)
        view = GetImageView(0);
    CImage* image = view ? view->GetImage() : nullptr;
    if (!image)
        return false;
    if (Cap(ICAP_LIGHTPATH) == 1) {
        auto* film = dynamic_cast<CFImage*>(image);
        if (!film)
            return false;
        // On film the exposure mode comes from the capability when kCapFixedExposure is set,
        // otherwise from the image itself. It can refuse only when preferences are checked.
        const bool mode =
            Cap(kCapFixedExposure) != 0 ? Cap(kCapExposureMode) != 0 : film->GetAGMode();
        if (!mode && checkPreference)
            return false;
    }
    if (Cap(kCapColorSetting) != 0 || Cap(kCapColorMode) == 0)
        return false;
    // Multi-crop off film is accepted before the automatic-tone preference is read, so here
    // checkPreference has no effect and no area is needed.
    if (Cap(ICAP_LIGHTPATH) != 1 && view->GetMultiCropMode())
        return true;
    if (Cap(kCapAutoTone) == 0 && checkPreference)
        return false;
    if (checkArea && !view->GetMultiCropMode() && IsInvalidStadArea(view))
        return false;
    return true;
}

bool CFarvellaUI::IsStadCropChanged(CImageView* view, bool onlyWhenApplied) {
    if (!view)
        view = GetImageView(0);
    CImage* image = view ? view->GetImage() : nullptr;
    if (!image)
        return false;
    if (onlyWhenApplied && !(image->IsStadMode() && !view->GetMultiCropMode()))
        return false;
    TRect<double> area;
    if (CAdvTone* tone = GetAdvTone()) {
        // Makes this image the tone owner's target for this block only, so the area read belongs
        // to the image being compared.
        StTargetImage target(tone, image, mToneTarget.get());
        area = tone->GetStadRect(mToneTarget.get());
    }
    // The area becomes whole-number coordinates before the comparison, so a shift within a pixel,
    // such as a left edge going from 10.1 to 10.2, does not count as a change.
    const Rect now = area;
    const Rect& last = image->GetLastStadRect();
    return now.top != last.top || now.left != last.left || now.bottom != last.bottom ||
           now.right != last.right;
}

// Goes through the views one by one: updates the backlight state, drops stale automatic-tone
// results, then either runs the live preview or applies tone and redraws.
void CFarvellaUI::StadProcessing() {
    if (!InterfaceOpen())
        return;
    CAdvTone* tone = GetAdvTone();
    for (long n = 1, count = GetImageViewCount(); n <= count; ++n) {
        CImageView* view = GetIndImageView(n);
        CImage* image = view ? view->GetImage() : nullptr;
        if (!image)
            continue;
        SetLuFexImageState(image);
        // Passing false compares the area even where automatic tone is not applied, so an old
        // rectangle or error does not outlive a moved area.
        if (IsStadCropChanged(view, false)) {
            image->ResetLastStadRect();
            image->ResetStadError();
        }
        const bool disabled = tone && tone->AutoToneDisabled();
        // The area is tested separately because IsStadAvailable with checkArea set would refuse
        // exactly the views wanted here, those where tone is allowed but has nothing to measure.
        if (IsStadAvailable(view, true, false) && IsInvalidStadArea(view) && !disabled && tone)
            tone->OnAutoToneReset();
        // This branch ends in continue, so automatic tone, the histogram update and the refresh
        // below are skipped for the view.
        if (Cap(ICAP_LIGHTPATH) == 1 && Cap(kCapFixedExposure) == 0 && !IsFinalZoomMode(-1)) {
            if (CAdvMain* adv = GetAdvMain())
                adv->ExecuteLivePreview();
            continue;
        }
        // Automatic tone on the new preview when the user wants it.
        if (!disabled && tone && IsStadAvailable(view, true, true)) {
            StTargetImage target(tone, image, mToneTarget.get());
            tone->OnAutoTone();
        }
        if (tone)
            tone->UpdateHistogram(false);
        RefreshImage(view);
    }
}

// Decides whether the image may carry the backlight correction, and marks it for rendering again
// when the answer changes. The rendering itself is left to OnLuvexImageChanged. A null image means
// the current one.
void CFarvellaUI::SetLuFexImageState(CImage* image) {
    if (!image)
        image = GetImage(0);
    if (!image)
        return;
    const uint32_t before = image->GetImageState() & CImage::kStateNoBacklight;
    TRect<double> rect = image->GetSelectInfo();
    if (rect.IsEmpty())
        rect = TRect<double>(image->GetBounds());
    bool suppressed = false;
    bool measured = false;
    const bool thumbnails = Cap(ICAP_LIGHTPATH) == 1 && Cap(kCapThumbnailView) != 0;
    if (IsZoomInMode() && !thumbnails) {
        // A zoom preview is measured as the glass is: at 75 dpi, or 200 on film.
        const double at = Cap(ICAP_LIGHTPATH) == 1 ? 200 : 75;
        const double res = double(image->GetResolution());
        // The selection is scaled from the zoom resolution first: 480 pixels at 600 dpi become 60
        // at 75 dpi, under the minimum of 64, though the zoomed image itself has plenty.
        suppressed = fv::mainwindow::BelowBacklightMinimum(ConvertRes_(rect.Width(), res, at),
                                                           ConvertRes_(rect.Height(), res, at));
        measured = true;
    } else {
        suppressed = fv::mainwindow::BelowBacklightMinimum(rect.Width(), rect.Height());
        // Too small a selection settles the matter. Otherwise measured stays false and the output
        // size must pass as well; a zoom preview skips that second test.
        measured = suppressed;
    }
    if (!measured && mAdvHost) {
        COutputSizeSettings& sizes = mAdvHost->GetOutputSettings();
        double w = 0, h = 0;
        if (!sizes.IsFreeItem(image)) {
            sizes.CalcItemCropSize(image, w, h);
        } else {
            const double res = double(image->GetResolution());
            const double out = double(sizes.GetOutputResolution(image));
            const double scale = double(image->GetScale()) / 100;
            // A selection 300 pixels wide at 75 dpi, put out at 300 dpi and 5 percent, gives 1200
            // * 0.05 = 60, so the correction is suppressed although the preview selection was
            // large enough.
            w = ConvertRes_(rect.Width(), res, out) * scale;
            h = ConvertRes_(rect.Height(), res, out) * scale;
        }
        suppressed = fv::mainwindow::BelowBacklightMinimum(w, h);
    }
    if (image->GetColorSetting() == 1)
        suppressed = true;
    // The first argument holds the bits to clear and the second the bits to set, so the flag is
    // rewritten whichever way the decision went.
    image->SetImageState(CImage::kStateNoBacklight, suppressed ? CImage::kStateNoBacklight : 0);
    // With the correction off the flag does not matter to the picture, so only an image that uses
    // it is marked.
    if ((suppressed ? CImage::kStateNoBacklight : 0) != before && image->GetLuFex() != 0)
        image->SetImageState(0, CImage::kStateRenderAgain);
}

// Renders only the images that SetLuFexImageState marked, and clears each mark afterwards so that
// the next call does not render them again.
void CFarvellaUI::OnLuvexImageChanged() {
    for (long n = 1, count = GetImageCount(); n <= count; ++n) {
        CImage* image = GetIndImage(n);
        if (!image || !(image->GetImageState() & CImage::kStateRenderAgain))
            continue;
        image->ImageProcessing(0, image->GetHeight(), 1, 1);
        image->SetImageState(CImage::kStateRenderAgain, 0);
        RefreshImage(GetIndImageView(n));
    }
    RefreshImage(GetImageView(0));
    if (CAdvTone* tone = GetAdvTone())
        tone->UpdateHistogram(false);
    // Discards mouse clicks queued during the rendering, which would otherwise act on the window
    // afterwards.
    FlushEvents(mDownMask, 0);
}

void CFarvellaUI::OnImageChanged(bool allImages, bool withProgress) {
    SProcessingSteps steps;
    steps.current = 1;
    steps.count = int16_t(std::max<long>(1, GetImageCount()));
    const bool progress = withProgress && IsVisible();
    // The callback is static and keeps pointers to this window and to the local steps, so it must
    // be removed before this method returns. An early return added in between would leave it
    // pointing at a dead stack frame.
    if (progress)
        CImage::SetProcessingCallback(&RenderProgress, this, &steps, kProgressEveryRows);
    CImage* current = GetImage(0);
    for (long n = 1, count = GetImageCount(); n <= count; ++n) {
        CImage* image = GetIndImage(n);
        if (!image || (!allImages && image != current))
            continue;
        image->ImageProcessing(0, image->GetHeight(), 1, 1);
        RefreshImage(GetIndImageView(n));
    }
    if (progress)
        CImage::SetProcessingCallback(nullptr, nullptr, nullptr, 1);
    RefreshImage(GetImageView(0));
    if (CAdvTone* tone = GetAdvTone())
        tone->UpdateHistogram(false);
}

bool CFarvellaUI::IsAvailableGercC() {
    if (!GetImage(0) || !IsColorMode(EColorMode(Cap(kCapColorMode))) || Cap(kCapColorSetting) != 0)
        return false;
    // Multi-crop rules the correction out only off film; with light path 1 the view's mode is not
    // consulted.
    if (Cap(ICAP_LIGHTPATH) != 1) {
        CImageView* view = GetImageView(0);
        if (view && view->GetMultiCropMode())
            return false;
    }
    return true;
}

bool CFarvellaUI::IsResetTonetab() {
    const uint32_t setting = Cap(kCapColorSetting);
    // On film automatic tone counts only together with the exposure mode, while the thumbnail view
    // is enough alone. With automatic tone on and the other settings zero, film gives false and
    // the glass true.
    if (Cap(ICAP_LIGHTPATH) == 1)
        return (Cap(kCapAutoTone) != 0 && Cap(kCapExposureMode) != 0) || setting == 2 ||
               Cap(kCapThumbnailView) != 0;
    return Cap(kCapAutoTone) != 0 || setting == 2;
}

void CFarvellaUI::GetInfoToMonitorGamma(double out[4], const SToneInfo* tone) {
    // Declared outside the if because tone may point to it until the copy below is done.
    SToneInfo defaults;
    if (!tone) {
        CAdvTone::GetDefaultToneInfo(defaults);
        tone = &defaults;
    }
    std::copy(tone->gamma, tone->gamma + 4, out);
}
