// The crop frame and the output size following each other: the output size of a crop, a
// typed width or height, keep-proportions, and removing the crop by a click outside it.
#include "ui/advanced/main/CAdvMain.h"

#include "classlib/LControl.h"
#include "classlib/LPopupButton.h"
#include "core/support/CCommonRoutine.h"
#include "core/messages/ShowMessage.h"
#include "core/runtime/CMessageSender.h"
#include "core/support/NumberText.h"
#include "core/twain/CCapMgr.h"
#include "pipeline/image/CImage.h"
#include "toolbox/Events.h"
#include "ui/advanced/crop/CCropGeometry.h"
#include "ui/advanced/main/CAdvHost.h"
#include "ui/framework/UIGuards.h"
#include "ui/framework/UUI.h"
#include "ui/main/output/COutputSizeSettings.h"
#include "ui/main/preview/CImageView.h"
#include "ui/simple/items/COutputSizeItem.h"

#include <cfloat>
#include <cstring>
#include <string>

namespace {

// A null view counts as not rotated, so callers can pass ActiveView() straight in without testing
// it first.
bool Rotated(CImageView* view) {
    return view && CCropGeometry::IsRotated(short(view->GetRotate()));
}

} // namespace

CImageView* CAdvMain::ActiveView() const {
    return mHost ? mHost->GetPreviewView() : nullptr;
}

// Gives 0 when there is no host. The methods that divide by this value test it for being positive
// first, and new callers have to do the same.
double CAdvMain::PreviewResolution() const {
    return mHost ? double(mHost->GetPreviewResolution()) : 0.0;
}

// Passing a view selects the output resolution kept for that view's image. With null, or a view
// without an image, or no host, the scanner's current horizontal resolution is used instead, so
// null does not mean "the active view's resolution" here.
double CAdvMain::OutputResolution(CImageView* passedView) {
    CImage* image = passedView ? passedView->GetImage() : nullptr;
    if (image && mHost)
        return double(mHost->GetOutputSettings().GetOutputResolution(image));
    return double(Cap(ICAP_XRESOLUTION));
}

// Gives the largest output in pixels at resolution R. There are three sources: the film frame's
// own image, the zoomed image frame, or the scannable area the scanner settings allow. The last
// one is used when the preview is not zoomed or its resolution is unknown.
void CAdvMain::MaxOutputSize(double R, CImage* image, double& maxW, double& maxH) {
    maxW = maxH = 0;
    const double P = PreviewResolution();
    if (mHost && mHost->IsZoomMode() && P > 0) {
        CImageView* view = ActiveView();
        // An enlarged film frame is the whole of its own image: the holder's frame around it is
        // no part of what the frame can give.
        const bool thumbnails = Cap(ICAP_LIGHTPATH) == 1 && Cap(kCapThumbnailView) != 0;
        CImage* frameImage = image ? image : (view ? view->GetImage() : nullptr);
        if (thumbnails && frameImage && frameImage->GetResolution() > 0) {
            // The frame's pixels are rescaled from the resolution they were scanned at. A frame
            // 1000 pixels wide at 1200 gives 2000 pixels when R is 2400.
            const double k = R / double(frameImage->GetResolution());
            maxW = frameImage->GetWidth() * k;
            maxH = frameImage->GetHeight() * k;
            return;
        }
        TRect<double> frame;
        if (view)
            view->GetImageFrame(frame);
        // The frame is measured in preview pixels, so R / P turns it into output pixels: 500 wide
        // at P = 100 becomes 1500 at R = 300. Without a view the frame stays as constructed.
        maxW = frame.Width() * R / P;
        maxH = frame.Height() * R / P;
        return;
    }
    GetMaxAreaSize(EColorMode(Cap(kCapColorMode)), (unsigned long)R, &maxW, &maxH, nullptr, image,
                   false);
}

// Turns a crop measured in preview pixels into an output size without storing anything; the caller
// decides whether to draw or store it. Either output pointer may be null. The stored size is read
// into separate locals, so a caller may pass the very values it got from GetImageValue.
void CAdvMain::CalcCropSize(double w, double h, CImageValue* outW, CImageValue* outH,
                            CImageView* view) {
    const bool passed = view != nullptr;
    if (!view)
        view = ActiveView();
    CImage* image = view ? view->GetImage() : nullptr;
    const double P = PreviewResolution();
    // A view filled in from ActiveView() is deliberately not passed on. The caller's null still
    // means the scanner's current resolution, while the view itself supplies the image, the ratio
    // and the rotation.
    const double R = OutputResolution(passed ? view : nullptr);
    double maxW = 0, maxH = 0;
    MaxOutputSize(R, image, maxW, maxH);
    const CImageValue mxW(maxW, uint32_t(R), TWUN_PIXELS), mxH(maxH, uint32_t(R), TWUN_PIXELS);
    if (w < DBL_EPSILON || h < DBL_EPSILON || P <= 0) {
        // An empty crop stands for the whole area.
        if (outW)
            *outW = mxW;
        if (outH)
            *outH = mxH;
        return;
    }
    // A crop 200 pixels wide at a preview resolution of 100 becomes 600 output pixels at 300. The
    // proportion lock, the minimum and the maximum are applied to this raw result afterwards.
    double wOut = w * R / P, hOut = h * R / P;
    CImageValue curW, curH;
    GetImageValue(curW, curH);
    const double r = view ? view->GetDimensionsRatio() : 0.0;
    // The ratio is enforced on the unrounded lengths, together with the stored size and the
    // maximum, before OutputLength turns each side into a final value. The sides are handled
    // together here because a locked proportion ties them to each other.
    CCropGeometry::EnforceRatio(wOut, hOut, curW.Pixels(), curH.Pixels(), maxW, maxH, r,
                                Rotated(view));
    const CImageValue minimum = CCropGeometry::MinCropValue(R);
    if (outW)
        *outW = CCropGeometry::OutputLength(wOut, curW, minimum, mxW, R);
    if (outH)
        *outH = CCropGeometry::OutputLength(hOut, curH, minimum, mxH, R);
}

// Stores the output size that follows from the view's present crop. The stored size is loaded
// first so that w and h start from valid values, and the view is passed on so that its own image's
// resolution is used.
void CAdvMain::ApplyImageValue(CImageView* view) {
    if (!view)
        view = ActiveView();
    if (!view)
        return;
    TRect<double> crop;
    view->GetCropRect(crop);
    CImageValue w, h;
    GetImageValue(w, h);
    CalcCropSize(crop.Width(), crop.Height(), &w, &h, view);
    SetImageValue(w, h);
}

// Handles a crop still being dragged: the new size is drawn but not stored. CalcCropSize therefore
// goes on reading the stored size from before the drag at each step.
void CAdvMain::OnCropChanging(const TRect<double>& crop) {
    StDisableDrawInfo noDraw(CInfoWindow::GetInfoWindow());
    CImageValue w, h;
    CalcCropSize(crop.Width(), crop.Height(), &w, &h, nullptr);
    DrawCropSize(w, h);
    for (EInfoTag tag : {'iWid', 'iHei', 'dSiz', 'grcC', 'AuTO', 'PSiz', 'grcG', 'LIGh'})
        UpdateInfo(tag);
}

// Handles a finished crop change. Unlike OnCropChanging it stores the output size, lets the crop
// snap to the whole area, records the selection in the image and enforces the minimum crop.
void CAdvMain::OnCropChanged(const TRect<double>& changed) {
    StDisableDrawInfo noDraw(CInfoWindow::GetInfoWindow());
    CImageView* view = ActiveView();
    TRect<double> crop = changed;
    // The minimum may enlarge the crop once; the second pass reads the enlarged crop back.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass > 0 && view)
            view->GetCropRect(crop);
        CImageValue w, h;
        CalcCropSize(crop.Width(), crop.Height(), &w, &h, nullptr);
        SetImageValue(w, h);
        DrawCropSize(w, h);
        AdjustMaximumCrop(w, h);
        if (view && view->GetImage())
            view->GetImage()->SetSelectInfo(crop);
        // A false result means the crop was already large enough or could not be corrected, so the
        // loop ends. A true result means the view now holds a larger crop, and size, drawing and
        // selection have to be worked out again from it. The loop limit keeps this to one repeat.
        if (!CorrectMinCropSize(crop.Width(), crop.Height()))
            break;
    }
    CorrectScale(nullptr, nullptr);
    for (EInfoTag tag : {'iWid', 'iHei', 'dSiz', 'grcC', 'AuTO', 'PSiz', 'grcG', 'LIGh'})
        UpdateInfo(tag);
}

// Returns true if it changed the view's crop, which tells OnCropChanged to run its second pass.
// The width and height are in preview pixels, and so are the minimum side and the maximum area,
// both taken at resolution P.
bool CAdvMain::CorrectMinCropSize(double w, double h) {
    CImageView* view = ActiveView();
    const double P = PreviewResolution();
    if (!view || P <= 0)
        return false;
    const double side = CCropGeometry::MinCropSide(P);
    double maxW = 0, maxH = 0;
    GetMaxAreaSize(EColorMode(Cap(kCapColorMode)), (unsigned long)P, &maxW, &maxH, nullptr, nullptr,
                   false);
    if (!CCropGeometry::CorrectMinCropSize(w, h, side, side, maxW, maxH,
                                           view->GetDimensionsRatio(), Rotated(view)))
        return false;
    // The view is kept quiet while its size is set, because the caller handles the enlarged crop
    // itself in its next pass. A broadcast from here could start the same handling again inside
    // it.
    StStopBroadcaster quiet(view);
    view->SetCropSize(w, h, false);
    return true;
}

// --- A typed width or height --------------------------------------------------------------

bool CAdvMain::SetCropWH(bool width, double pixels, CImageView* view, bool redraw) {
    // Remembered before view is replaced by the active one, since OutputResolution treats a passed
    // view differently from null.
    const bool passed = view != nullptr;
    if (!view)
        view = ActiveView();
    if (!view)
        return false;
    const double P = PreviewResolution();
    const double R = OutputResolution(passed ? view : nullptr);
    if (P <= 0 || R <= 0)
        return false;
    // The reverse of the scaling in CalcCropSize: 600 output pixels at R = 300 are 200 preview
    // pixels at P = 100.
    const double length = pixels * P / R;
    TRect<double> frame;
    view->GetImageFrame(frame);
    // While zoomed, the side is limited by the image frame. Otherwise the scannable area at
    // preview resolution replaces that frame as the limit; the two size pointers are null because
    // just the rectangle is wanted.
    if (!mHost || !mHost->IsZoomMode())
        GetMaxAreaSize(EColorMode(Cap(kCapColorMode)), (unsigned long)P, nullptr, nullptr, &frame,
                       nullptr, false);
    TRect<double> crop;
    view->GetCropRect(crop);
    // Works on a local copy of the crop, so a refused length leaves the view's crop untouched. The
    // direction of the change depends on rotation and mirroring, and a locked ratio may move the
    // other side too.
    if (!CCropGeometry::SetCropSide(crop, frame, width, length, short(view->GetRotate()),
                                    view->GetMirror() != 0, view->GetDimensionsRatio()))
        return false;
    view->SetCropRect(crop, redraw);
    return true;
}

// Returns true when the typed value was refused, not when it was taken. The field is rewritten in
// both cases, and the message appears just when report is set and the program has started.
bool CAdvMain::OnImageSizeEdit(PaneIDT paneID, bool report) {
    CImageView* view = ActiveView();
    const uint32_t U = Cap(kCapUnits);
    const double R = double(Cap(ICAP_XRESOLUTION));
    const bool rotated = Rotated(view);
    const bool isWidth = paneID == kInputWidthField;
    const short digits = CCropGeometry::DisplayDigits(U);

    Str255 text;
    // An empty Pascal string, so that the conversion below has defined text to read even if the
    // field is not found.
    text[0] = 0;
    if (LPane* field = FindPane(paneID))
        field->GetDescriptor(text);
    CImageValue typed;
    CImageValue::MakeValue(StrToDouble(text, 0), R, U, typed);

    CImageValue W, H;
    GetImageValue(W, H);
    // The stored size is in image orientation. After this swap W and H are the sides as they
    // appear in the window's fields, so target is the value that the edited field shows.
    if (rotated)
        std::swap(W, H);
    CImageValue& target = isWidth ? W : H;
    const CImageValue old = target;
    bool refused = false;
    // The comparison uses the digits the field displays. Leaving the field unedited should
    // therefore not turn its rounded text into a new size and move the crop.
    if (!CImageValue::Compare(target, typed, U, digits, false)) {
        // Read again because W and H may have been swapped above. CheckInputRange needs the other
        // side in image orientation: when a rotated view's width field is edited, the typed value
        // is the image height and freshW is its partner.
        CImageValue freshW, freshH;
        GetImageValue(freshW, freshH);
        double maxW = 0, maxH = 0;
        MaxOutputSize(R, nullptr, maxW, maxH);
        const CImageValue mxW(maxW, uint32_t(R), TWUN_PIXELS), mxH(maxH, uint32_t(R), TWUN_PIXELS);
        const double r = view ? view->GetDimensionsRatio() : 0.0;
        // The typed value is an image width when it names the side that is the image's width.
        const bool imageWidth = isWidth != rotated;
        bool accepted = imageWidth ? CCropGeometry::CheckInputRange(true, typed, freshH, mxW, mxH,
                                                                    R, U, r, rotated)
                                   : CCropGeometry::CheckInputRange(false, freshW, typed, mxW,
                                                                    mxH, R, U, r, rotated);
        if (accepted) {
            target = typed;
            accepted = SetCropWH(isWidth, typed.Pixels(), view, true);
        }
        // Covers both refusals: a value out of range, and a crop side that SetCropWH could not
        // set. Either way the old value goes back into the field.
        if (!accepted) {
            if (report && ProgramStarted())
                ShowMessage(kValueRangeErr, nullptr, 0, 0);
            target = old;
            refused = true;
        }
    }
    double shown = target.GetValue(U, -1, false);
    CImageValue::OmitValue(shown, digits);
    Str255 out;
    DoubleToStr(shown, out, digits);
    // Trailing zeros are cut only where decimals are shown. Without this test a whole number such
    // as 600 would be handed to a routine meant for fractions.
    if (digits > 0)
        CutZero(out, '.');
    if (LPane* field = FindPane(paneID))
        field->SetDescriptor(out);
    RepostSizeChecks();
    return refused;
}

// --- Keep proportions ---------------------------------------------------------------------

void CAdvMain::KeepProportions(bool on, CImageView* view, long) {
    if (!view)
        return;
    TRect<double> crop;
    view->GetCropRect(crop);
    // The old ratio is cleared before the new size is calculated. CalcCropSize reads the active
    // view's ratio, so a leftover one would shape the very proportion that is about to be taken
    // from the crop.
    view->SetDimensionsRatio(0, 0);
    if (on) {
        CImageValue W, H;
        CalcCropSize(crop.Width(), crop.Height(), &W, &H, nullptr);
        const uint32_t U = Cap(kCapUnits);
        const double w = W.GetValue(U, -1, false), h = H.GetValue(U, -1, false);
        // Both directions are stored: an output of 4 by 6 gives about 0.667 and 1.5. If either
        // side is zero the ratio stays cleared, which also avoids dividing by zero.
        if (w > 0 && h > 0)
            view->SetDimensionsRatio(w / h, h / w);
        return;
    }
    // With the lock held, or without a crop, turning proportions off clears the ratio and leaves
    // the crop as it is.
    if (crop.IsEmpty() || mDimensionsCropLock.Get() > 0)
        return;
    // The crop goes back to the stored output size, side by side.
    CImageValue W, H;
    GetImageValue(W, H);
    StStopBroadcaster quiet(view);
    const bool rotated = Rotated(view);
    // In a rotated view the screen width is the stored height, so the two are exchanged. The ratio
    // is already cleared, so setting the second side is not tied to the first by a proportion.
    SetCropWH(true, (rotated ? H : W).Pixels(), view, false);
    SetCropWH(false, (rotated ? W : H).Pixels(), view, false);
}

void CAdvMain::OnKeepProportions(long value, bool updateIcon, CImageView* view) {
    // The previous state is restored at the end rather than set to true, so a caller that had
    // already switched listening off keeps it off.
    const bool listening = mListening;
    mListening = false;
    CImageView* active = ActiveView();
    if (!view)
        view = active;
    // The button describes the active view, so changing the ratio of another view must leave its
    // icon alone.
    if (view == active && updateIcon)
        SettingKeepProIcon(value);
    KeepProportions(value != 0, view, 0);
    mListening = listening;
}

void CAdvMain::SettingKeepProIcon(long value) {
    bool on = value != 0;
    // With a fixed output size the size itself keeps the proportion: the button shows off.
    // The size is the one of the page in force: the simple page's choice reaches this button
    // before this page's own pop-up follows it.
    COutputSizeSettings* sizes = mHost ? &mHost->GetOutputSettings() : nullptr;
    LControl* popup = sizes ? sizes->GetOutputSizePopupMenuControl() : mOutputSizePopup;
    // A value below 1 means that no size is selected; the requested state then stands. With a
    // selection, the button can be on just for a free-crop item.
    if (popup && popup->GetValue() >= 1) {
        COutputSizeItem* item =
            sizes ? sizes->GetOutputSizeItem(nullptr, nullptr) : ReturnAdvOutputSizeItem();
        on = on && item && item->IsFreeCropItem();
    }
    LPane* button = FindPane(kKeepProportionsButton);
    if (!button)
        return;
    SetPaneIcon(button, on ? kIconProportionsOn : kIconProportionsOff);
    button->SetValue(on ? 1 : 0);
}

// In thumbnail mode the item alone decides, zoomed or not. Without thumbnails, a zoomed preview or
// the transparency light path (1 in TWAIN) rules removal out. A null item counts as a free crop.
bool CAdvMain::IsRemovableCropMode(COutputSizeItem* item) {
    const bool thumbnails = Cap(ICAP_LIGHTPATH) == 1 && Cap(kCapThumbnailView) != 0;
    if (mHost && mHost->IsZoomMode() && !thumbnails)
        return false;
    if (Cap(ICAP_LIGHTPATH) == 1 && !thumbnails)
        return false;
    return !item || item->IsFreeCropItem();
}

void CAdvMain::KeepAspectRatio(COutputSizeItem* item, CImageView* view) {
    if (!item || !view)
        return;
    if (!item->IsFreeCropItem()) {
        OnKeepProportions(1, true, view);
    } else {
        // A free crop has no proportion of its own, so the lock follows whatever ratio the view
        // already holds. Running it through OnKeepProportions recalculates that ratio from the
        // present crop and brings the icon into line.
        double a = 0, b = 0;
        view->GetDimensionsRatio(a, b);
        OnKeepProportions(a != 0 || b != 0 ? 1 : 0, true, view);
    }
    if (mHost)
        mHost->SetRemovalCropMode(IsRemovableCropMode(item));
}

// --- Removing the crop by a click -----------------------------------------------------------

void CAdvMain::StartReleaseCrop() {
    CImageView* view = ActiveView();
    if (!view)
        return;
    CMessageSender* bus = CMessageSender::GetCurrentSender();
    // The message carries a number standing for the view instead of a pointer, and the same number
    // tells below whether a pending removal belongs to this view.
    const uint32_t token = mLivePreview.TokenFor(view);
    unsigned long p1 = 0, p2 = 0;
    bool suspend = true;
    // A pending removal is taken off the queue first. If it belongs to another view it is sent at
    // once with its own parameters, so posting the new one does not lose it.
    if (bus->ContainsMessage(kMsgReleaseCrop, &p1, &p2)) {
        bus->RemoveMessage(kMsgReleaseCrop, 0);
        if (uint32_t(p1) == token)
            suspend = false; // the pending removal of this view already holds the selection
        else
            bus->SendMessage(nullptr, kMsgReleaseCrop, p1, p2);
    }
    if (suspend && Cap(ICAP_LIGHTPATH) == 1 && Cap(kCapThumbnailView) != 0 && mHost)
        mHost->BlockThumbnailSelection(true);
    // The double-click time goes along with the message, so the removal stays pending for a while
    // and StopReleaseCrop can still withdraw it.
    bus->PostMessage(this, kMsgReleaseCrop, token, suspend ? 1 : 0, GetDblTime());
}

void CAdvMain::StopReleaseCrop() {
    CMessageSender* bus = CMessageSender::GetCurrentSender();
    unsigned long p1 = 0, p2 = 0;
    while (bus->ContainsMessage(kMsgReleaseCrop, &p1, &p2)) {
        bus->RemoveMessage(kMsgReleaseCrop, 0);
        if (p2 != 0 && Cap(ICAP_LIGHTPATH) == 1 && Cap(kCapThumbnailView) != 0 && mHost)
            mHost->BlockThumbnailSelection(false);
    }
}

void CAdvMain::ExecuteReleaseCrop(CImageView* target) {
    const bool thumbnails = Cap(ICAP_LIGHTPATH) == 1 && Cap(kCapThumbnailView) != 0;
    if (target) {
        {
            // The inner scope ends the hold on live preview before DoLivePreview is called below;
            // keeping it alive that long would put the request under the same hold.
            StDisableLivePreview noLive(this);
            target->SetCropRect(TRect<double>(), true);
            ResetSavedCrop();
        }
        if (Cap(ICAP_LIGHTPATH) == 1 && Cap(kCapFixedExposure) == 0) {
            CMessageSender* bus = CMessageSender::GetCurrentSender();
            bus->RemoveMessage(1101, 0);
            bus->RemoveMessage(5905, 0);
            DoLivePreview(target, false, true);
        }
    }
    // Runs even when target is null, so the thumbnail selection is released although the view to
    // be cropped could not be given.
    if (thumbnails) {
        if (mHost)
            mHost->BlockThumbnailSelection(false);
    } else if (Cap(ICAP_LIGHTPATH) == 0 && mHost && !mHost->HoldsImage()) {
        if (CImageView* main = ActiveView())
            main->SetCropRect(TRect<double>(), true);
    }
}

// --- Applying a crop, portrait and landscape ------------------------------------------------

void CAdvMain::SetCrop(COutputSizeItem* item, const TRect<double>& crop, bool redraw,
                       CImageView* view, bool centre) {
    // Order matters from here on: the crop is limited and placed first, the output size is derived
    // from it, and the proportion and scale are settled last from the finished crop.
    if (!view)
        view = ActiveView();
    if (!view || !mHost || !mHost->IsAvailableCropMode())
        return;
    TRect<double> area;
    GetMaxAreaSize(EColorMode(Cap(kCapColorMode)), (unsigned long)PreviewResolution(), nullptr,
                   nullptr, &area, nullptr, false);
    TRect<double> c = crop;
    CCropGeometry::CheckMaxCrop(area, c, mHost->IsZoomMode(), false);
    if (centre && !c.IsEmpty()) {
        const double w = c.Width(), h = c.Height();
        // The limited size is centred in the area. With an area from 0 to 800 and a crop 200 wide,
        // the crop runs from 300 to 500.
        c = TRect<double>(area.left + (area.Width() - w) / 2, area.top + (area.Height() - h) / 2,
                          area.left + (area.Width() + w) / 2, area.top + (area.Height() + h) / 2);
    }
    // A ratio left from the previous size would otherwise still be in force while the new
    // rectangle is set and measured. KeepAspectRatio sets the lock anew further down.
    view->SetDimensionsRatio(0, 0);
    view->SetCropRect(c, redraw);
    if (CImage* image = view->GetImage())
        image->SetSelectInfo(c);
    ApplyImageValue(view);
    CImageValue w, h;
    // w and h merely receive the result; SetAdjustResolutionCrop stores the size itself.
    SetAdjustResolutionCrop(w, h, view);
    KeepAspectRatio(item, view);
    CorrectScale(item, nullptr);
    if (CImage* image = view->GetImage())
        image->ResetStadError();
}

// The crop is changed in place, so with apply false the caller still receives the fitted
// rectangle. A free-crop item has no proportion: the crop is then neither changed nor applied.
void CAdvMain::CropAfterAdjustingRatio(TRect<double>& crop, bool fit, COutputSizeItem* item,
                                       bool apply) {
    if (!item)
        item = ReturnAdvOutputSizeItem();
    CImageView* view = ActiveView();
    if (!item || !view || item->IsFreeCropItem())
        return;
    CImage* image = view->GetImage();
    // Film frames each keep their own orientation, so in thumbnail mode the image decides whether
    // the sides are swapped; otherwise the item does.
    const bool swapped = InFilmThumbnailMode() && image ? image->GetOutputSwapMode()
                                                        : item->GetSwapMode();
    double ow = item->GetWidth(), oh = item->GetHeight();
    if (swapped)
        std::swap(ow, oh);
    // A size without both sides has no proportion to take.
    if (fit && ow > 0 && oh > 0) {
        // One side grows and the other stays, so the result still contains the old crop. For a 4
        // by 6 size, a 100 by 100 crop becomes 100 by 150, while a 100 by 200 crop becomes about
        // 133 by 200.
        if (crop.Height() < crop.Width() * oh / ow)
            crop.bottom = crop.top + crop.Width() * oh / ow;
        else
            crop.right = crop.left + crop.Height() * ow / oh;
    }
    if (apply)
        SetCrop(item, crop, true, nullptr, false);
}

void CAdvMain::OutSizeProportion() {
    StDisableDrawInfo noDraw(CInfoWindow::GetInfoWindow());
    CImageView* view = ActiveView();
    if (!view || !mHost)
        return;
    // The item of the page in force, the one every size of the window is read through.
    COutputSizeItem* item = mHost->GetOutputSettings().GetOutputSizeItem(view->GetImage(), nullptr);
    if (!item)
        return;
    // A free size with both sides 0 passes this test, so its crop can still be turned.
    if (item->GetWidth() == item->GetHeight() && item->GetWidth() != 0)
        return; // a square size has no other way round
    mHost->GetOutputSettings().ResetSavedSwapMode();
    // The item and the image are both turned before the swap state is read below, so ow and oh
    // describe the new orientation.
    item->SwapWH();
    CImage* image = view->GetImage();
    if (image)
        image->SwapOutputItemWH();
    const bool swapped = InFilmThumbnailMode() && image ? image->GetOutputSwapMode()
                                                        : item->GetSwapMode();
    double ow = item->GetWidth(), oh = item->GetHeight();
    if (swapped)
        std::swap(ow, oh);
    // The crop turns about its top-left corner.
    TRect<double> crop;
    view->GetCropRect(crop);
    // Width and height change places: a crop 300 wide and 200 high becomes 200 wide and 300 high,
    // with left and top unchanged.
    crop = TRect<double>(crop.left, crop.top, crop.left + crop.Height(), crop.top + crop.Width());
    if (!item->IsFreeCropItem() && ow > 0 && oh > 0) {
        TRect<double> area;
        GetMaxAreaSize(EColorMode(Cap(kCapColorMode)), (unsigned long)PreviewResolution(), nullptr,
                       nullptr, &area, image, false);
        if (!CCropGeometry::IsInside(crop, area)) {
            const double q = std::max(oh / ow, ow / oh);
            if (crop.Width() > area.Width())
                crop.right = crop.left + crop.Height() * q;
            else if (crop.Height() > area.Height())
                crop.bottom = crop.top + crop.Width() * q;
        }
    }
    SetCrop(item, crop, true, nullptr, false);
}
