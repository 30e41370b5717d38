// The zoom preview: the crop frame scanned again, a little enlarged, at a higher preview
// resolution; undoing it brings the whole-glass preview back with the frame converted to it.
// Also the reset of the preview window and the check after a cancelled preview.
#include "core/runtime/BusMessages.h"
#include "core/twain/PrivateCaps.h"
#include "ui/main/window/CFarvellaUI.h"
#include "ui/main/window/CMainAdvHost.h"
#include "ui/main/window/CPreviewToneTarget.h"
#include "ui/main/window/MainWindowCaps.h"
#include "ui/main/window/PreviewMaths.h"

#include "core/controller/CIopCaps.h"
#include "core/runtime/CMessageSender.h"
#include "core/twain/CCapMgr.h"
#include "core/types/UGeometry.h"
#include "pipeline/device/CScanner.h"
#include "pipeline/device/CScannerTables.h"
#include "pipeline/image/CImage.h"
#include "platform/twain/TWAIN.h"
#include "toolbox/Events.h"
#include "ui/advanced/main/CAdvMain.h"
#include "ui/framework/UIGuards.h"
#include "ui/main/preview/CImageScroller.h"
#include "ui/main/preview/CPreviewFrame.h"
#include "ui/main/preview/CRuler.h"
#include "ui/tone/owner/CAdvTone.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

uint32_t Cap(uint32_t id) {
    return fv::mainwindow::CapValue(id);
}

void SetCap(uint32_t id, uint32_t value) {
    fv::mainwindow::SetCapValue(id, value, TWTY_UINT32);
}

// Right and bottom come from the converted origin plus the converted width and height, so the size
// is converted as a size and not as the difference of two converted edges. A rectangle 100 wide at
// 75 becomes 400 wide at 300.
TRect<double> ConvertRect(const TRect<double>& r, double from, double to) {
    TRect<double> out;
    out.left = ConvertRes_(r.left, from, to);
    out.top = ConvertRes_(r.top, from, to);
    out.right = out.left + ConvertRes_(r.Width(), from, to);
    out.bottom = out.top + ConvertRes_(r.Height(), from, to);
    return out;
}

} // namespace

// Passing -1 asks about the window's present zoom flag; any other value is taken as the flag
// itself, so a caller can ask about a state the window is not in yet. The other two conditions
// hold in both cases: film light path and thumbnails off.
bool CFarvellaUI::IsFinalZoomMode(signed char zoom) const {
    const bool zoomed = zoom != -1 ? zoom != 0 : mZoomed != 0;
    return zoomed && Cap(ICAP_LIGHTPATH) == 1 && Cap(kCapThumbnailView) == 0;
}

// Fits the image pane, its scroller, the view and the rulers into the preview frame. The
// proportions come from mPreviewArea, so whoever changes the area, the orientation or the rulers'
// visibility has to call this afterwards. If a pane is missing or no room is left, everything
// stays where it was.
void CFarvellaUI::CalcFrameRect(bool refresh) {
    if (IsThumbnailMode()) {
        CalcFrameRectForThumbnail(refresh);
        return;
    }
    LPane* area = FindPaneByID('Imge');
    if (!mPreviewFrame || !area)
        return;
    double w = mPreviewArea.Width(), h = mPreviewArea.Height();
    const uint32_t rotation = Cap(ICAP_ORIENTATION);
    // mPreviewArea is kept unrotated, so for a quarter turn either way its sides change places
    // before the fit.
    if (rotation == 1 || rotation == 3)
        std::swap(w, h);
    // Written as a negated comparison so that a NaN is turned away together with zero and negative
    // sizes, before the divisions below.
    if (!(w > 0) || !(h > 0))
        return;
    Rect f{};
    mPreviewFrame->CalcPortFrameRect(f);
    const long fw = f.right - f.left, fh = f.bottom - f.top;
    const long margin = IsAdvancedMode() ? 40 : 12;
    // The rulers' band is taken from the room the view has.
    const long room = mRulersShown ? kRulerRoom : 0;
    // Where the layout has a scroller, its one-pixel frame lies around the view: the view
    // keeps the preview's proportions inside it, and the frame, the preview frame's ring and
    // its shadow all stay within the preview frame.
    auto* scroller =
        mImageView ? dynamic_cast<CImageScroller*>(mImageView->GetSuperView()) : nullptr;
    const long ring = scroller ? 1 : 0;
    // For a frame of 500 by 600 in simple mode, with a scroller and no rulers, this leaves 500 -
    // 22 - 2 = 476 across and 600 - 12 - 12 - 2 = 574 down.
    const long aw = fw - 22 - room - 2 * ring, ah = fh - margin - 12 - room - 2 * ring;
    if (aw <= 0 || ah <= 0)
        return;
    long nw = 0, nh = 0;
    // The longer side takes all its room first; if the other side then overflows, the fit is done
    // again from that one. With 476 by 574 of room, an area of 600 by 800 gets nh = 574 and nw =
    // 430 (430.5 cut down), which fits. Cutting down instead of rounding keeps the result from
    // passing the room.
    if (h < w) {
        nw = aw;
        nh = long(double(aw) * h / w);
        if (nh > ah) {
            nw = long(double(ah) * w / h);
            nh = ah;
        }
    } else {
        nw = long(double(ah) * w / h);
        nh = ah;
        if (nw > aw) {
            nw = aw;
            nh = long(double(aw) * h / w);
        }
    }
    const long ow = nw + 2 * ring, oh = nh + 2 * ring; // the view with its scroller's frame
    // What is left over is halved to centre the view. In the same example ow is 432, so left is
    // (500 - 22 - 432) / 2 + 10 = 33 from the frame's edge.
    const long left = f.left + (fw - 22 - room - ow) / 2 + 10;
    const long top = f.top + (fh - margin - 12 - room - oh) / 2 + margin;
    // The view's own place: past the rulers' band and the scroller's frame.
    const long viewLeft = left + room + ring, viewTop = top + room + ring;
    // Targets are given in port coordinates, while panes are moved by an offset. The pane is
    // therefore resized first, then measured where it really stands, and moved by the difference.
    auto place = [refresh](LPane* pane, long at_left, long at_top, long width, long height) {
        pane->ResizeFrameTo(SInt16(width), SInt16(height), refresh);
        Rect at{};
        pane->CalcPortFrameRect(at);
        pane->MoveBy(SInt32(at_left - at.left), SInt32(at_top - at.top), refresh);
    };
    // Containers are placed before what lies in them: moving or resizing an outer pane can carry
    // its contents along, which would spoil a position already set.
    place(area, left, top, ow + room, oh + room);
    if (scroller)
        place(scroller, left + room, top + room, ow, oh);
    if (mImageView) {
        // The view fills its place, less the bars' breadth while they show.
        const long bars = scroller && scroller->BarsShown() ? CImageScroller::kBarBreadth : 0;
        place(mImageView, viewLeft, viewTop, nw - bars, nh - bars);
    }
    // The rulers run along the whole view, the bars' room included, from its first pixel.
    if (mVertRuler)
        place(mVertRuler, left, viewTop, kRulerRoom - 1, nh);
    if (mHorzRuler)
        place(mHorzRuler, viewLeft, top, nw, kRulerRoom - 1);
    // Their scales follow the view wherever it is laid out anew: a new preview area, a zoom
    // preview and its undo, a quarter turn.
    AdjustRulers(refresh);
}

// Turns the window to the zoom area ahead of the scan: keeps the old preview, chooses the
// resolution, then converts area and crop to it and empties the view. The crop is expected in
// units of the present mPreviewRes. The scan itself is not started here.
void CFarvellaUI::DoZoomArea(const TRect<double>& crop) {
    // The whole-glass preview is kept for the way back.
    if (!mZoomed) {
        // Only the first zoom stores the way back; zooming again from a zoomed state must not
        // replace the whole-glass preview with a zoomed one. After this, mPreviewImage and
        // mUnzoomedImage point to the same image until another preview replaces the former, and
        // DoUndo relies on comparing them before it deletes anything.
        delete mUnzoomedImage;
        mUnzoomedImage = mPreviewImage;
        mUnzoomedArea = mPreviewArea;
        mUnzoomedRes = mPreviewRes;
    }
    mZoomed = 1;
    const TRect<double> userCrop = crop;
    const TRect<double> enlarged = fv::mainwindow::EnlargeZoomCrop(crop, mPreviewArea);
    {
        // The frame is laid out for the zoom area.
        const TRect<double> whole = mPreviewArea;
        // CalcFrameRect reads the area from the member, so the enlarged one is put there for the
        // call. Only its proportions matter there, so it can still be in the old resolution. The
        // pane sizes measured below depend on this layout having been done.
        mPreviewArea = enlarged;
        CalcFrameRect(false);
        mPreviewArea = whole;
    }

    bool landscape = true;
    if (LPane* area = FindPaneByID('Imge')) {
        SDimension16 size{};
        area->GetFrameSize(size);
        landscape = size.width >= size.height;
    }
    // A square of 400 stands in for the view size if the preview frame cannot be found.
    SDimension16 viewSize{400, 400};
    if (LPane* frame = FindPaneByID(kPreviewFrame))
        frame->GetFrameSize(viewSize);
    const unsigned long first = fv::mainwindow::ZoomFirstResolution(
        enlarged.Width(), enlarged.Height(), viewSize.width, viewSize.height, landscape,
        Cap(ICAP_ORIENTATION), mPreviewRes);

    // Kept because mPreviewRes is overwritten further down, while the conversions need both the
    // old and the new value.
    const unsigned long oldRes = mPreviewRes;
    short basicX = 600, basicY = 600;
    if (mScanner)
        mScanner->GetBasicResolution(basicX, basicY);
    // GetPreScanDPI changes its argument in place, so each of these helpers works on its own copy
    // and returns it. Without a scanner the value comes back as it was.
    auto roundUp = [&](unsigned long r) {
        if (mScanner)
            mScanner->GetPreScanDPI(r, -1, 0);
        return r;
    };
    auto stepDown = [&](unsigned long r) {
        if (mScanner)
            mScanner->GetPreScanDPI(r, 0, 1);
        return r;
    };
    // Tests a candidate resolution by converting the enlarged area to it and then to the scan area
    // in device pixels; one side over the limit is enough to refuse it.
    auto tooLarge = [&](unsigned long r) {
        const Rect device = fv::mainwindow::PreviewScanArea(
            ConvertRect(enlarged, double(oldRes), double(r)), r, (unsigned long)basicX);
        return (device.right - device.left) > fv::mainwindow::kZoomMaxPixels ||
               (device.bottom - device.top) > fv::mainwindow::kZoomMaxPixels;
    };
    const unsigned long r = fv::mainwindow::ZoomResolution(first, roundUp, stepDown, tooLarge);
    // Area, crop and resolution belong together: both rectangles are measured at mPreviewRes, so
    // none of the three may be changed alone.
    mPreviewArea = ConvertRect(enlarged, double(oldRes), double(r));
    mZoomCrop = ConvertRect(userCrop, double(oldRes), double(r));
    mPreviewRes = r;

    if (mImageView) {
        // Clearing the image and the crop is no user action, so the view's listeners are not told
        // of it.
        StStopBroadcaster quiet(mImageView);
        mImageView->SetImage(nullptr);
        mImageView->SetCropRect(TRect<double>(), false);
        mImageView->SetImageFrame(mPreviewArea);
    }
    if (CAdvTone* tone = GetAdvTone())
        tone->UpdateHistogram(true);
    CalcFrameRect(false);
    if (mPreviewFrame)
        mPreviewFrame->Refresh();
    UpdatePort();
}

// Switches the zoom on or off. With thumbnails only the flag and the layout change; otherwise
// switching on starts a preview, and switching off restores the kept one and carries the crop over
// to it.
void CFarvellaUI::OnZoomPreview() {
    if (IsThumbnailMode()) {
        // A film strip's frame is enlarged from its thumbnail; nothing is scanned again.
        if (mModeChanging)
            return;
        if (mZoomed) {
            mZoomed = 0;
            // A thumbnail check still waiting in the queue belongs to the zoomed state and is
            // removed before the view changes.
            if (CMessageSender* bus = CMessageSender::GetCurrentSender())
                bus->RemoveMessage(kMsgThumbnailCheck, 0);
            HandleZoom();
        } else {
            StDisableUpdate noUpdate(this);
            mZoomed = 1;
            HandleZoom();
        }
        UpdateControls();
        // Mouse clicks made while the window was busy are dropped, so they do not land on controls
        // that have changed meanwhile.
        FlushEvents(mDownMask, 0);
        return;
    }
    if (!mZoomed) {
        OnPreview(1);
        return;
    }
    CAdvTone* tone = GetAdvTone();
    TRect<double> crop;
    {
        StDisableUpdateControls noControls(this);
        // Has to come before DoUndo: it reads the crop from the zoomed view and converts it from
        // mPreviewRes, and DoUndo replaces that resolution.
        GetCropAfterUndoZoom(crop);
        if (tone)
            tone->UpdateHistogram(true);
        {
            StStopBroadcaster quiet(mImageView);
            DoUndo();
        }
        StDisableAutoTone noAutoTone(tone);
        StDisableUpdate noUpdate(this);
        // The view broadcasts again by now, so the flag marks this crop change as part of the undo
        // for as long as it lasts.
        mSettingZoomCrop = 1;
        if (mImageView)
            mImageView->SetCropRect(crop, false);
        if (mPreviewImage)
            mPreviewImage->SetSelectInfo(crop);
        mSettingZoomCrop = 0;
    }
    // DoUndo put the settings on the image with refreshing held back, so the whole height is
    // processed once here before it is drawn.
    SetLuFexImageState(mPreviewImage);
    if (mPreviewImage)
        mPreviewImage->ImageProcessing(0, mPreviewImage->GetHeight(), 1, 1);
    RefreshImage(mImageView);
    {
        StEnableAutoToneMenu autoToneMenu(this);
        UpdateControls();
        UpdatePort();
    }
    FlushEvents(mDownMask, 0);
}

// Gives the view's crop in units of the kept whole-glass preview. Without a view the result is an
// empty rectangle.
void CFarvellaUI::GetCropAfterUndoZoom(TRect<double>& crop) {
    crop = TRect<double>();
    if (mImageView)
        mImageView->GetCropRect(crop);
    unsigned long r = mUnzoomedRes;
    // No kept resolution means the way back leads to a default preview: its resolution comes from
    // the scanner tables, or is 75 if they give none, and is then fitted to what the scanner
    // accepts.
    if (!r) {
        const long dpi = CScannerTables::GetDPI(kDefaultResPreview, 0);
        r = dpi > 0 ? (unsigned long)dpi : 75;
        if (mScanner)
            mScanner->GetPreScanDPI(r, -1, 0);
    }
    if (mPreviewRes != r)
        crop = ConvertRect(crop, double(mPreviewRes), double(r));
}

// Puts the kept preview back as the current one and replays the present settings on it, because
// they may have changed while the zoom was shown. The zoomed image is deleted here, so no caller
// may hold on to it.
void CFarvellaUI::DoUndo() {
    const bool flatbed = Cap(ICAP_LIGHTPATH) != 1;
    if (mImageView) {
        mImageView->ResetZoom(true);
        SetViewState(EViewState(0));
        if (flatbed && mAdvHost)
            mImageView->SetRemovalCropMode(mAdvHost->GetOutputSettings().IsFreeItem(nullptr));
    }
    // The three gamma tables belong to the zoomed image, which is deleted below, so they are
    // copied first: red at 0, green at kGammaEntries, blue at twice that. If the allocation fails,
    // the undo goes on without carrying them over.
    std::unique_ptr<unsigned short[]> stad;
    if (mZoomed && mPreviewImage) {
        unsigned short *r = nullptr, *g = nullptr, *b = nullptr;
        mPreviewImage->GetSTADGamma(&r, &g, &b);
        if (r && g && b) {
            stad.reset(new (std::nothrow) unsigned short[3 * size_t(kGammaEntries)]);
            if (stad) {
                const size_t n = kGammaEntries * sizeof(unsigned short);
                std::memcpy(stad.get(), r, n);
                std::memcpy(stad.get() + kGammaEntries, g, n);
                std::memcpy(stad.get() + 2 * kGammaEntries, b, n);
            }
        }
    }
    mZoomed = 0;
    // The whole-glass preview comes back.
    if (mPreviewImage != mUnzoomedImage) {
        // The view and the tone windows let go of the image before it is deleted. If the zoom scan
        // never delivered an image, both pointers are still equal and this block is skipped, since
        // deleting would destroy the kept preview.
        if (mImageView)
            mImageView->SetImage(nullptr);
        if (CAdvTone* tone = GetAdvTone())
            tone->SetTargetImage(nullptr, nullptr);
        delete mPreviewImage;
    }
    // Ownership moves back, and the second pointer is cleared so that one image never has two
    // owners. With nothing kept, the preview becomes null and the window is reset below.
    mPreviewImage = mUnzoomedImage;
    mUnzoomedImage = nullptr;
    mBlankPreview = 0;
    // A resolution of zero means no geometry was stored; area and resolution then stay as they
    // are.
    if (mUnzoomedRes) {
        mPreviewArea = mUnzoomedArea;
        mPreviewRes = mUnzoomedRes;
    }
    mShownRows = mPreviewImage ? int16_t(mPreviewImage->GetHeight()) : 0;
    if (mScanner)
        mScanner->SetPreviewImage(mPreviewImage);
    if (mImageView)
        mImageView->SetImageFrame(mPreviewArea);

    if (CImage* image = mPreviewImage) {
        if (stad) {
            image->SetSTADGamma(stad.get());
            image->ApplySTADGamma(uint8_t(Cap(kCapAutoToneApplied)), 0);
            image->ResetLastStadRect();
        }
        // Each setting is read from its capability and applied without a redraw of its own; the
        // view gets the image only once orientation, mirroring and the other corrections are in
        // place.
        StDisableRefresh noRefresh(image);
        image->NegaPosiImage(Cap(kCapNegaPosi) != 0, false);
        image->RotateImage(long(Cap(ICAP_ORIENTATION)), 0);
        image->MirrorImage(Cap(kCapMirror) != 0, false, nullptr);
        image->SetThreshold(Cap(ICAP_THRESHOLD), false);
        image->SetGERCC(EGercC(Cap(kCapFading)), false, 1);
        image->SetLuFexImage(EBackLight(Cap(kCapBacklight)), false, 1);
        image->SetScale(Cap(kCapScale));
        if (mImageView)
            mImageView->SetImage(image);
        image->SetUnits(Cap(kCapUnits));
        if (CAdvTone* tone = GetAdvTone()) {
            tone->SetTargetImage(image, mToneTarget.get());
            tone->OnCalcToneCurve(true);
        }
    } else {
        ResetPreviewArea(1, 1, 1);
    }
    if (mImageView) {
        // The view keeps its own mirror and rotation apart from the image's, and both have to
        // agree.
        mImageView->SetMirror(uint8_t(Cap(kCapMirror)));
        mImageView->SetRotate(long(Cap(ICAP_ORIENTATION)));
    }
    CalcFrameRect(false);
    UpdateControls();
    if (mPreviewFrame)
        mPreviewFrame->Refresh();
}

// Takes the preview settings back to their defaults, first in the capabilities and then in each
// image and its view. Tone and threshold have their own switches; fading and backlight are not
// reset, the images are only brought into line with their present values.
void CFarvellaUI::DoReset(unsigned char resetTone, unsigned char resetThreshold) {
    StDisableLivePreview noLive(GetAdvMain());
    const uint32_t wasZoomed = mZoomed;
    const uint32_t fading = Cap(kCapFading);
    const uint32_t backlight = Cap(kCapBacklight);
    const bool flatbed = Cap(ICAP_LIGHTPATH) != 1;
    if (mImageView) {
        mImageView->ResetZoom(true);
        if (flatbed)
            mImageView->SetRemovalCropMode(1);
    }
    // The flag is off for the whole reset and is put back at the end only while the mode is
    // changing.
    mZoomed = 0;
    // The crop survives in one case: on the flatbed with the crop preference at 1.
    const bool resetCrop = !(flatbed && Cap(kCapCropPreference) == 1);
    // Only a window without any preview forgets its area: the strip's preview, while its
    // thumbnails are being made again from it, is one.
    if (!GetImage(0) && !GetImage(1))
        ResetPreviewArea(resetTone, resetThreshold, resetCrop);
    SetCap(kCapNegaPosi, 0);
    SetCap(kCapMirror, 0);
    SetCap(ICAP_ORIENTATION, 0);
    const uint32_t defaultThreshold = CCapMgr::GetCapDefaultValue(ICAP_THRESHOLD, TWTY_UINT32);
    if (resetThreshold)
        SetCap(ICAP_THRESHOLD, defaultThreshold);
    SetViewState(EViewState(0));
    mZoomCrop = TRect<double>();
    // Images and views are counted from 1. An image can be missing at an index, and a view too, so
    // both are checked.
    for (long n = 1, count = GetImageCount(); n <= count; ++n) {
        CImage* image = GetIndImage(n);
        CImageView* view = GetIndImageView(n);
        if (!image)
            continue;
        bool changed = false;
        if (image->GetGERCC() != EGercC(fading)) {
            image->SetGERCC(EGercC(fading), false, 1);
            changed = true;
        }
        if (image->GetLuFex() != EBackLight(backlight)) {
            image->SetLuFexImage(EBackLight(backlight), false, 1);
            changed = true;
        }
        // Each image goes back to its own default rotation, which need not be 0.
        const long defaultRotation = long(image->GetDefaultRotate());
        if (long(image->GetRotate()) != defaultRotation || image->GetNegaPosi() ||
            image->GetMirror() || (resetThreshold && image->GetThreshold() != defaultThreshold)) {
            StDisableRefresh noRefresh(image);
            image->NegaPosiImage(false, false);
            image->RotateImage(defaultRotation, 0);
            image->MirrorImage(false, false, nullptr);
            image->SetThreshold(defaultThreshold, false);
            if (view) {
                view->SetMirror(0);
                view->SetRotate(defaultRotation);
            }
            changed = true;
        }
        if (resetTone) {
            StDisableRefresh noRefresh(image);
            CAdvTone* tone = GetAdvTone();
            // Points the tone windows at this image for the length of the block, so that their
            // reset acts on it and not on the one they were showing.
            StTargetImage target(tone, image, mToneTarget.get());
            if (tone)
                tone->OnAllReset();
            changed = true;
        }
        // Processing is costly, so it runs once per image after all its changes, and not at all
        // for an image that already matched.
        if (changed)
            image->ImageProcessing(0, image->GetHeight(), 1, 1);
    }
    CalcFrameRect(false);
    if (mPreviewFrame)
        mPreviewFrame->Refresh();
    if (mModeChanging)
        mZoomed = wasZoomed;
}

void CFarvellaUI::SetDefaultCrop(unsigned char redraw) {
    // The output size in force places its own crop: a crop kept aside, else the size's default
    // (no crop, the whole preview, for the free crop).
    CAdvMain* adv = GetAdvMain();
    if (!mImageView || !mAdvHost || !adv)
        return;
    adv->SetSimpleDefaultCrop(redraw != 0,
                              mAdvHost->GetOutputSettings().GetOutputSizeItem(nullptr, nullptr),
                              mImageView);
}

// Returns true where a preview, a blank preview or a zoom exists, or no rule below applies. False
// means the case was dealt with here: the flatbed got its default crop, or the film view was
// emptied and disabled.
bool CFarvellaUI::InVaildCancelImageCrop() {
    // An earlier call may have disabled the view in the film branch below, so it is enabled again
    // before the state is judged.
    if (mImageView && !mImageView->IsEnabled())
        mImageView->Enable();
    if (mPreviewImage || mBlankPreview || mZoomed)
        return true;
    const bool film = Cap(ICAP_LIGHTPATH) == 1;
    if (!film && Cap(kCapCropPreference) == 0) {
        SetDefaultCrop(0);
        return false;
    }
    if (film && Cap(kCapThumbnailView) == 0) {
        if (mImageView) {
            mImageView->SetCropRect(TRect<double>(), false);
            // With no film preview there is nothing to draw a crop on, so the view takes no input
            // until it is enabled again.
            mImageView->Disable();
        }
        return false;
    }
    (void)kCapFixedExposure;
    return true;
}
