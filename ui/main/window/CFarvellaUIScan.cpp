// The final scan from the scanning window: the size checks and warnings, the output area,
// scaling, pixel type and bit depth written into the capabilities, the gammas of the scan
// downloaded, and the Scan command sent up to the controller, which tells the host an image is
// ready. The same flow-key and gamma steps serve every preview.
#include "core/messages/MessageCodes.h"
#include "core/runtime/BusMessages.h"
#include "core/twain/PrivateCaps.h"
#include "ui/main/thumbnails/CThumbnailListView.h"
#include "ui/main/window/CFarvellaUI.h"
#include "ui/main/window/CMainAdvHost.h"
#include "ui/main/window/MainWindowCaps.h"
#include "ui/main/window/PreviewMaths.h"
#include "ui/main/window/SMultiCropCommand.h"

#include "classlib/LException.h"
#include "core/controller/CFIop.h"
#include "core/controller/CIop.h"
#include "core/controller/CIopCaps.h"
#include "core/controller/GammaInfo.h"
#include "core/messages/ShowMessage.h"
#include "core/params/CParamDB.h"
#include "core/runtime/CMessageSender.h"
#include "core/twain/CCapMgr.h"
#include "core/types/EColorMode.h"
#include "core/types/UGeometry.h"
#include "film/CFImage.h"
#include "pipeline/device/CScanner.h"
#include "pipeline/image/CImage.h"
#include "pipeline/imageops/SToneParam.h"
#include "pipeline/threads/CScanThread.h"
#include "platform/twain/TWAIN.h"
#include "ui/advanced/main/CAdvMain.h"
#include "ui/advanced/page/CPageAdvanced.h"
#include "ui/framework/CInfoWindow.h"
#include "ui/framework/UUI.h"
#include "ui/simple/CImageValue.h"
#include "ui/tone/owner/CAdvTone.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// Gamma buffers here hold three channel tables back to back, this many 16-bit entries each, so the
// channels start at offsets 0, kEntries and 2 * kEntries.
constexpr size_t kEntries = kGammaEntries;

uint32_t Cap(uint32_t id) {
    return fv::mainwindow::CapValue(id);
}

void SetCap(uint32_t id, uint32_t value) {
    fv::mainwindow::SetCapValue(id, value, TWTY_UINT32);
}

// Anything thrown while the value is stored is dropped here, so a caller gets no sign that a write
// failed and simply goes on.
void SetCapDouble(uint32_t id, double value) {
    try {
        CCapMgr::SetCapPtr(id, &value);
    } catch (...) {
    }
}

// Modes that are not 16-bit pass without a question. For a 16-bit mode the user is asked, and any
// answer other than 1 makes the caller give up the scan.
bool AcceptsSixteenBit() {
    const uint32_t mode = Cap(kCapColorMode);
    if (!Is16bitMode(EColorMode(mode)))
        return true;
    return DialogAlert(16001, 302, nullptr) == 1;
}

} // namespace

// The header is built from the capabilities as they stand at the moment of the call, so light
// path, colour mode and colour setting must already hold their values for this scan.
void CFarvellaUI::GetScanFlowHeader(unsigned char isPreview, SFlowHeader& header) const {
    header =
        fv::mainwindow::ScanFlowHeader(isPreview != 0, IsFinalZoomMode(-1), Cap(kCapColorSetting),
                                       Cap(ICAP_LIGHTPATH) == 1, Cap(kCapColorMode));
}

// Returns true when the scan may go on. OnScan passes no image, so the preview image supplies the
// rotation and the large-file question can be asked. ScanCheckedThumbnails passes each frame's own
// image, which skips that question.
bool CFarvellaUI::IsExecuteScan(unsigned long width, unsigned long height, CImage* image) {
    // Taken before the fallback below replaces a null image, because the last step depends on what
    // the caller passed.
    const bool given = image != nullptr;
    if (!image)
        image = mPreviewImage;
    const uint32_t rotation = image ? uint32_t(image->GetRotate()) : Cap(ICAP_ORIENTATION);
    const bool sixteen = Is16bitMode(EColorMode(Cap(kCapColorMode)));
    // Messages are shown only once a controller exists and has left its initial state. Until then
    // an oversized result is not refused here and control goes on to the file-size question, while
    // an empty size is refused either way.
    const bool open = CIop::GetIop() && CIop::GetIop()->GetState() != kProgramState_Initial;
    switch (fv::mainwindow::CheckScanSize(width, height, sixteen, rotation)) {
    case fv::mainwindow::EScanSize::kTooLarge:
        if (open) {
            uint32_t param[528 / 4] = {};
            // The width limit depends on the bit depth, so the message names the limit that
            // applied to this mode; the height limit is the same for both.
            param[0] = sixteen ? fv::mainwindow::kMaxWidth16Bit : fv::mainwindow::kMaxWidth8Bit;
            param[1] = fv::mainwindow::kMaxHeight;
            param[3] = 16;
            ShowMessage(kOutputTooLarge, param, 0, 1);
            return false;
        }
        break;
    case fv::mainwindow::EScanSize::kEmpty: {
        if (open)
            ShowMessage(kValueRangeErr, nullptr, 0, 1);
        // The user is taken to the size that is missing.
        auto* page = dynamic_cast<CPageAdvanced*>(mPageAdvanced);
        // With a width of 1200 and a height of 0 the target is the height field 'aHeS'. If the
        // width is 0, or its pane is not found, the target is 'aWiS'.
        LPane* widthField = page ? page->FindPaneByID('aWiS') : nullptr;
        if (page)
            UUI::SwitchTarget(page, widthField && widthField->GetValue() != 0 ? PaneIDT('aHeS')
                                                                            : PaneIDT('aWiS'));
        return false;
    }
    case fv::mainwindow::EScanSize::kFine:
        break;
    }
    // The estimate comes from the advanced page's own image values, not from the width and height
    // arguments, so without that page no question is asked. A size exactly at the limit passes,
    // since the comparison is strict.
    if (!given) {
        if (CAdvMain* adv = GetAdvMain()) {
            CImageValue w, h;
            adv->GetImageValue(w, h);
            const uint64_t bytes = adv->GetCurrentImageSize(w, h, 0, nullptr);
            if (fv::mainwindow::WholeMegabytes(bytes) > fv::mainwindow::kLargeImageMegabytes)
                return DialogAlert(16004, 301, nullptr) == 1;
        }
    }
    return true;
}

// False tells OnScan to stop, but it does not mean an error: for a film strip the frames have by
// then been dealt with by ScanCheckedThumbnails.
bool CFarvellaUI::CheckScanSetting() {
    if (mScanner)
        mScanner->ClearScanError();
    // The thumbnail filled in here is not read afterwards; the call is made for its effect on the
    // zoomed frame.
    SThumbnail zoomed;
    if (Cap(ICAP_LIGHTPATH) == 1 && Cap(kCapDustRemoval) != kNoDustRemoval)
        ReflectImageOfZoom(zoomed);
    if (Cap(ICAP_LIGHTPATH) == 1 && Cap(kCapThumbnailView) != 0) {
        // A film strip scans frame by frame, the checked frames handed to the film
        // controller; the window itself scans nothing.
        ScanCheckedThumbnails();
        return false;
    }
    return true;
}

// The order matters on the single-image path. Sizes and questions come first, so a refusal leaves
// the saved settings and the output capabilities untouched. The capabilities are written next,
// then SetScanGamma reads them, and the scan command goes last, when the gammas have been handed
// over.
void CFarvellaUI::OnScan() {
    StDisableDrawInfo noInfo(mInfoWindow);
    CImageView* view = GetImageView(0);
    CImage* image = view ? view->GetImage() : nullptr;
    const uint32_t inputRes = Cap(ICAP_XRESOLUTION);
    if (!CheckScanSetting())
        return;
    if (mScanner)
        mScanner->ClearScanError();
    CAdvMain* adv = GetAdvMain();

    // Several crops take a separate route: they are checked here and handed on by a posted
    // message, so none of the output area or gamma steps below run for them in this method.
    if (view && image && view->GetMultiCropMode()) {
        if (!AcceptsSixteenBit())
            return;
        TArray<SPoly> polygons;
        view->GetPolyCrop(polygons);
        // The array counts from 1. Each polygon's size is converted from preview to input
        // resolution: a width of 500 at 100 dpi becomes 1500 at 300 dpi.
        for (ArrayIndexT i = 1; adv && i <= ArrayIndexT(polygons.GetCount()); ++i) {
            const SPoly& poly = polygons[i];
            const uint32_t w = ConvertRes_<uint32_t>(uint32_t(poly.rect.Width()),
                                                     uint32_t(mPreviewRes), inputRes);
            const uint32_t h = ConvertRes_<uint32_t>(uint32_t(poly.rect.Height()),
                                                     uint32_t(mPreviewRes), inputRes);
            CImageValue width, height;
            MakeValue_(double(w), double(inputRes), 5, width);
            MakeValue_(double(h), double(inputRes), 5, height);
            if (fv::mainwindow::WholeMegabytes(adv->GetCurrentImageSize(width, height, 0, nullptr)) >
                fv::mainwindow::kLargeImageMegabytes) {
                // One accepted question covers the whole set, so the loop ends after the first
                // large crop; a refusal cancels all crops.
                if (DialogAlert(16004, 301, nullptr) != 1)
                    return;
                break;
            }
        }
        SaveSettingUIFile(0);
        CMessageSender::GetCurrentSender()->PostMessage(nullptr, kMsgMultiPhotoScan, 0, 0, 0);
        return;
    }

    // The image's bounds replace the stored preview area when there is an image. The area serves
    // both as the crop when none is drawn and as the origin that the crop is measured from further
    // down.
    TRect<double> area = mPreviewArea;
    if (image)
        area = TRect<double>(image->GetBounds());
    TRect<double> crop;
    if (view)
        view->GetCropRect(crop);
    if (crop.IsEmpty())
        crop = area;

    // The scale is a percentage, so 200 gives a factor of 2. A fixed resolution overrides it: 150
    // over an input resolution of 300 gives 0.5. The test for a zero input resolution prevents a
    // division by zero.
    double factor = double(Cap(kCapScale)) / 100;
    if (const uint32_t fixed = Cap(kCapFixedResolution); fixed != 0 && inputRes != 0)
        factor = double(fixed) / double(inputRes);
    double outWidth = 0, outHeight = 0;
    if (adv && mAdvHost) {
        CImageValue w, h;
        adv->GetImageValue(w, h);
        mAdvHost->GetOutputSettings().CalcPrintSize(w, h, 5, outWidth, outHeight, 0, nullptr);
    }
    // Only a size with both sides zero is replaced; one with a single zero side goes on unchanged
    // to the size check.
    if (outWidth == 0 && outHeight == 0) {
        // The page has not sized this crop: the crop itself at the input resolution and scale.
        outWidth = ConvertRes_(crop.Width(), double(mPreviewRes), double(inputRes)) * factor;
        outHeight = ConvertRes_(crop.Height(), double(mPreviewRes), double(inputRes)) * factor;
    }
    // Both values are adjusted in place, so the size check and the output area further down work
    // from the same numbers.
    CImageValue::OmitValue(outWidth, 0);
    CImageValue::OmitValue(outHeight, 0);
    if (!IsExecuteScan((unsigned long)outWidth, (unsigned long)outHeight, nullptr))
        return;
    if (!AcceptsSixteenBit())
        return;

    // The type stays 0 unless a later stage needs it: dust removal on light path 0, or unsharp on
    // either path, and then only with a preview image to examine.
    uint16_t documentType = 0;
    if (((Cap(ICAP_LIGHTPATH) == 0 && Cap(kCapDustRemoval) != kNoDustRemoval) ||
         Cap(kCapUnsharp) != 0) &&
        mPreviewImage) {
        TRect<double> moved = crop;
        // The crop is made relative to the area's origin before the preview is examined: a left
        // edge of 130 in an area starting at 30 becomes 100.
        moved.OffsetRect(-area.left, -area.top);
        documentType = mPreviewImage->GetDocumentType(short(mPreviewRes), Rect(moved), nullptr);
    }
    CScanThread* thread = mScanner ? mScanner->GetScanThread() : nullptr;
    // Set even when it is 0, so that a type from an earlier scan does not stay on the thread.
    if (thread)
        thread->SetDocmenType(documentType);
    SaveSettingUIFile(1);

    const TRect<double> out = fv::mainwindow::FinalOutputArea(crop, factor, inputRes, mPreviewRes,
                                                              outWidth, outHeight);
    SetCapDouble(kCapOutputTop, out.top);
    SetCapDouble(kCapOutputLeft, out.left);
    SetCapDouble(kCapOutputBottom, out.bottom);
    SetCapDouble(kCapOutputRight, out.right);
    // No host scaling: 1.0 in the store's own fixed-point word (the integer 1, converted).
    fv::mainwindow::SetCapValue(ICAP_XSCALING, 1, TWTY_UINT32);
    uint16_t pixelType = 0, bitDepth = 0;
    // A colour mode with no matching pixel type leaves both capabilities as they were.
    if (fv::mainwindow::PixelTypeOfColorMode(Cap(kCapColorMode), pixelType, bitDepth)) {
        SetCap(ICAP_PIXELTYPE, pixelType);
        SetCap(ICAP_BITDEPTH, bitDepth);
    }
    if (!mPreviewImage)
        SetCap(kCapAutoToneApplied, 0);
    // The argument 0 selects the final scan rather than a preview. On failure the window is still
    // visible and enabled, though the settings and output capabilities have already been written.
    if (SetScanGamma(0) != 0) {
        // The error is shown; a scan with gammas that did not arrive would be a wrong image.
        CIop::SetExitDriverFlag(false);
        return;
    }
    if (Cap(CAP_INDICATORS) == 0)
        Hide();
    if (thread)
        thread->SetUSMRmsFlag(false);
    // The window is disabled before the command is sent, so the user cannot change settings once
    // the scan has started.
    SetDisableUI(1);
    ProcessCommand(kCmdScan, nullptr);
}

// Fills the controller's first-gamma buffer for a film scan and hands it to the scanner together
// with the exposure record. False means the scanner received nothing from here, and SetScanGamma
// then sends linear curves instead.
bool CFarvellaUI::SetDownload1stGamma() {
    if (Cap(ICAP_LIGHTPATH) != 1)
        return false;
    CIop* iop = CIop::GetIop();
    auto* buffer = iop ? static_cast<uint16_t*>(iop->GetDownloadFirstGammaBuffer()) : nullptr;
    CImageView* view = GetImageView(0);
    auto* filmImage = view ? dynamic_cast<CFImage*>(view->GetImage()) : nullptr;
    // A blank preview is accepted without a film image, but only the stored-exposure branch can
    // serve it; the live branch still needs the image.
    if (!buffer || !mScanner || (!filmImage && !mBlankPreview))
        return false;
    CFImage::AgData record{};
    const bool live = !IsFinalZoomMode(-1) && Cap(kCapFixedExposure) == 0;
    auto* filmIop = dynamic_cast<CFIop*>(iop);
    if (live) {
        if (!filmImage)
            return false;
        TRect<double> crop;
        view->GetCropRect(crop);
        Rect rect = crop;
        // The film image expects the crop relative to its own bounds: a left edge of 140 with
        // bounds starting at 40 becomes 100. An empty crop is passed on unshifted.
        if (!crop.IsEmpty()) {
            const Rect bounds = filmImage->GetBounds();
            rect.left = int16_t(rect.left - bounds.left);
            rect.right = int16_t(rect.right - bounds.left);
            rect.top = int16_t(rect.top - bounds.top);
            rect.bottom = int16_t(rect.bottom - bounds.top);
        }
        if (filmIop)
            filmIop->SetFilmScanInfo(nullptr);
        if (filmImage->LivePreview(rect, buffer) != 0)
            return false;
        filmImage->GetAGData(record.data());
    } else {
        // A zoomed-in scan or a locked exposure works from the exposure kept in the file,
        // with the image area it was measured on; without the file nothing is computed, and
        // nothing unset may reach the device.
        std::unique_ptr<CImage> stored;
        if (LoadAGData(filmImage, nullptr, &stored) != noErr)
            return false;
        auto* storedFilm = dynamic_cast<CFImage*>(stored.get());
        if (!storedFilm || storedFilm->LivePreview(Rect{}, buffer) != 0)
            return false;
        // The exposure data goes into the local record because the stored image is destroyed at
        // the end of this branch, before the scanner is given the data.
        storedFilm->GetAGData(record.data());
    }
    // Reached only when the gamma and the exposure were both obtained from the same image, so the
    // scanner does not get a mixed pair.
    mScanner->SetDownload1stGamma(buffer, buffer + kEntries, buffer + 2 * kEntries);
    mScanner->SetDownloadAGData(record.data());
    return true;
}

// Returns 0 on success, otherwise the error code, which has already been shown to the user.
// Previews and final scans share the flow and table steps; the image's own gammas and the
// scanner's correction settings apply to the final scan alone.
short CFarvellaUI::SetScanGamma(unsigned char isPreview) {
    try {
        const bool film = Cap(ICAP_LIGHTPATH) == 1;
        CImage* image = GetImage(0);
        // True only for a final scan, not on film, with no image. It selects a different parameter
        // block and sets secondKind for the controller.
        const bool noPreview = !isPreview && !film && !image;
        const uint32_t mode = Cap(kCapColorMode);
        CIop* iop = CIop::GetIop();
        if (film && mScanner) {
            auto* buffer = iop ? static_cast<uint16_t*>(iop->GetDownloadFirstGammaBuffer())
                               : nullptr;
            // A preview in final zoom mode leaves the first gamma as it is, and a final scan keeps
            // what SetDownload1stGamma has just sent. In the remaining film cases straight curves
            // are written, so that no earlier film gamma stays in force.
            bool linear = true;
            if (isPreview && IsFinalZoomMode(-1))
                linear = false;
            else if (!isPreview && SetDownload1stGamma())
                linear = false;
            if (buffer && linear) {
                for (int c = 0; c < 3; ++c)
                    MakeLinearCurve(buffer + c * kEntries, uint32_t(kEntries));
                mScanner->SetDownload1stGamma(buffer, buffer + kEntries, buffer + 2 * kEntries);
            }
        }
        SFlowHeader header{};
        GetScanFlowHeader(isPreview, header);
        if (CScanFlow* flow = CScanFlow::GetScanFlow())
            flow->Change(header);

        const bool color = IsColorMode(EColorMode(mode));
        const SPDBHeader key{0, uint16_t(film ? 1 : 0), color ? 2u : 1u,
                             uint8_t(Cap(ICAP_AUTOBRIGHT)), noPreview ? 0x80u : 8u};
        const auto* block =
            static_cast<const uint16_t*>(CParamDB::GetDB() ? CParamDB::GetDB()->GetData(key) : nullptr);
        uint16_t* tables = nullptr;
        if (block) {
            // The buffer is allocated once with room for three channels, even if the first scan
            // needs one, so a later colour scan can reuse it. The non-throwing new turns a failure
            // into an error code, since the handler below catches only LException.
            if (!mTableGamma) {
                mTableGamma.reset(new (std::nothrow) uint16_t[3 * kEntries]);
                if (!mTableGamma)
                    Throw_(-108);
            }
            std::memcpy(mTableGamma.get(), block, (color ? 3 : 1) * kEntries * sizeof(uint16_t));
            tables = mTableGamma.get();
        }
        GammaInfo info;
        CAdvTone* tone = GetAdvTone();
        if (tone) {
            tone->GetToneCurve16(&info.userGamma[0], &info.userGamma[1], &info.userGamma[2]);
            tone->GetMonitorGamma(info.monitorGamma);
        }
        // Colour gets one table per channel. Otherwise all three pointers share the single table,
        // and all are null when the database had no block.
        for (int c = 0; c < 3; ++c)
            info.tableGamma[c] = tables && color ? tables + c * kEntries : tables;
        if (!isPreview && image) {
            image->Realize();
            unsigned short *r = nullptr, *g = nullptr, *b = nullptr;
            image->GetSTADGamma(&r, &g, &b);
            // The image's own gammas replace the database tables only as a complete set; if one is
            // missing, all three channels keep the database tables.
            if (r && g && b) {
                info.tableGamma[0] = r;
                info.tableGamma[1] = g;
                info.tableGamma[2] = b;
            }
        }
        info.secondKind = noPreview ? 1 : 0;
        if (iop) {
            if (const short err = iop->SetDownloadGammaAndMasking(info))
                Throw_(err);
        }
        // Previews leave these scanner settings alone. For a final scan they are set each time,
        // also to null or off, so that a correction from an earlier scan does not carry over.
        if (!isPreview && mScanner) {
            mScanner->SetGercC(image && Cap(kCapFading) != 0 ? image->GetGERCCInfo() : nullptr);
            mScanner->SetGercG(EGercG(Cap(kCapGrain)));
            // An image whose backlight correction is held off, or that the library could not
            // correct on the preview, is scanned without it: the scan then matches the preview.
            const bool suppressed =
                image && (image->GetImageState() &
                          (CImage::kStateNoBacklight | CImage::kStateNotBacklit)) != 0;
            mScanner->SetLuFex(image && !suppressed ? image->GetLuFex() : kBackLightOff);
        }
    } catch (const LException& e) {
        const short code = short(e.GetErrorCode());
        ShowMessage(code, nullptr, 0, 1);
        return code;
    }
    return 0;
}

// Collects the checked frames and sends them as a single command after the loop, so a refusal or
// failed check on any frame means that none is scanned.
void CFarvellaUI::ScanCheckedThumbnails() {
    SThumbnail zoomed;
    ReflectImageOfZoom(zoomed);
    if (CThumbnailListView::IsNonSelected()) {
        ShowMessage(kNoFrameChecked, nullptr, 0, 1);
        return;
    }
    // The enlarged frame's crop is its thumbnail's, and every frame's sizes follow its crop.
    TRect<double> crop;
    SThumbnail strip;
    // The crop must be copied to the strip's view before SetAllImageValue runs, because the loop
    // below takes each frame's width and height from its thumbnail.
    if (mZoomed && mZoomListView && zoomed.view && zoomed.number > 0 &&
        CThumbnailListView::GetIndThumbnail(zoomed.number, strip) && strip.view) {
        zoomed.view->GetCropRect(crop);
        strip.view->SetCropRect(crop, false);
    }
    SetAllImageValue(crop, strip);
    std::vector<SThumbnailScanFrame> frames;
    const int32_t count = int32_t(CThumbnailListView::GetImageCount());
    // Frames are numbered from 1. Those without an image or not checked are skipped.
    for (int32_t n = 1; n <= count; ++n) {
        SThumbnail thumb;
        if (!CThumbnailListView::GetIndThumbnail(n, thumb) || !thumb.image ||
            !CThumbnailListView::IsSelect(n))
            continue;
        SThumbnailScanFrame frame;
        frame.image = thumb.image;
        frame.width = thumb.widthValue;
        frame.height = thumb.heightValue;
        if (thumb.view) {
            TRect<double> crop;
            thumb.view->GetCropRect(crop);
            thumb.image->SetSelectInfo(crop);
        }
        double w = frame.width.GetPx(0, false), h = frame.height.GetPx(0, false);
        CImageValue::OmitValue(w, 0);
        CImageValue::OmitValue(h, 0);
        // An empty or oversized frame ends the whole batch, not just that frame.
        if (!IsExecuteScan((unsigned long)w, (unsigned long)h, thumb.image))
            return;
        SToneInfo tone;
        // The size must match exactly before the bytes are copied into the local structure. A
        // frame without matching tone data gets its monitor gamma from a null tone instead.
        const bool ownTone = thumb.image->GetToneInfo() &&
                             thumb.image->GetToneInfoSize() == long(sizeof tone);
        if (ownTone)
            std::memcpy(&tone, thumb.image->GetToneInfo(), sizeof tone);
        GetInfoToMonitorGamma(frame.monitorGamma, ownTone ? &tone : nullptr);
        frames.push_back(frame);
    }
    if (!AcceptsSixteenBit())
        return;
    SaveSettingUIFile(1);
    SThumbnailScanParam param;
    // The parameter points at a vector local to this method, so the receiver may use it only until
    // ProcessCommand returns.
    param.frames = &frames;
    param.preview = GetImage(1);
    ProcessCommand(kCmdMultiCrop, &param);
}
