// The film controller's scanning: automatic detection, the film preview of a host without the
// window, the film images, and the first gamma and exposure of a final film scan.
#include "core/controller/CFIop.h"
#include "core/types/GammaTable.h"

#include "core/controller/GammaInfo.h"
#include "core/messages/ShowMessage.h"
#include "core/runtime/CThread.h"
#include "core/support/LayoutLanguage.h"
#include "core/twain/CCapMgr.h"
#include "core/twain/PrivateCaps.h"
#include "core/twain/ScanArea.h"
#include "core/types/UGeometry.h"
#include "film/CFImage.h"
#include "film/CFMultiMode.h"
#include "film/FilmScanSizes.h"
#include "pipeline/device/CScanFlow.h"
#include "pipeline/device/CScanner.h"
#include "pipeline/device/SScanParam.h"
#include "pipeline/threads/CScanThread.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Memory.h"
#include "twain/DSMEntryPoints.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

constexpr MessageT kMsgAutoDetect = 10011;
constexpr long kDetectedFilm = 2;
constexpr long kDetectedNoFilm = 1;
// Film modes up to this one, with multi-photo mode off, take the single film preview in
// GetImageInfo; a higher mode never reaches OnFilmPreview there.
constexpr uint32_t kLastPreviewFilmMode = 3;
// The whole page, in 1/1200 inch: US Letter for English, A4 otherwise.
constexpr uint32_t kLetterWidth = 10208, kLetterHeight = 13200;
constexpr uint32_t kA4Width = 9922, kA4Height = 14032;
// SetScanPaperSize scales the page from this resolution to the host's: at 300 dpi Letter becomes
// 10208 * 300 / 1200 = 2552 by 3300.
constexpr uint32_t kPageResolution = 1200;

uint32_t Cap(uint32_t id) {
    return CCapMgr::GetCapValue(id, TWTY_UINT32);
}

// The colour class of a colour mode for scan-flow keys: 1 colour, 16 gray, 4096 line art.
uint32_t ColourClass() {
    switch (Cap(kCapColorMode)) {
    case 0:
        return 4096;
    case 1:
    case 4:
        return 16;
    default:
        return 1;
    }
}

// The row can be null, so callers test it and fall back to 8 bits a sample.
SScanFlow* FlowRow(uint32_t kind) {
    return CScanFlow::Get(SFlowHeader{kind, 1, ColourClass()});
}

// A failed allocation must not look like success: when MemError has nothing to report, memFullErr
// stands in, so Throw_ is never given 0.
short MemoryError() {
    const short err = MemError();
    return err ? err : OSErr(memFullErr);
}

} // namespace

CFIop::CFIop(NotifyProc notify) : CIop(notify) {
    // Saved film previews come back as film images.
    CImage::Register(CFImage::kFlattenKindFilm, CFImage::CreateImage);
}

CFIop::~CFIop() {
    DeleteFilmPreviewImage();
}

// Reads the light path afresh at each call, so a change by automatic detection counts at once.
// Without a capability manager the answer is false and nothing is read.
bool CFIop::IsFilm() const {
    return CCapMgr::GetCapMgr() && Cap(ICAP_LIGHTPATH) == TWLP_TRANSMISSIVE;
}

// The scanner keeps a plain pointer to the preview. It is taken back before the image is deleted,
// but only if it is this image; a preview that belongs to another owner stays set.
void CFIop::DeleteFilmPreviewImage() {
    if (!mFilmPreviewImage)
        return;
    CImage* held = nullptr;
    if (mScanner) {
        mScanner->GetPreviewImage(&held);
        if (held == mFilmPreviewImage)
            mScanner->SetPreviewImage(nullptr);
    }
    delete mFilmPreviewImage;
    mFilmPreviewImage = nullptr;
}

// --- Images, parameters, progress and windows ------------------------------------------------

CImage* CFIop::CreateNewImage(const Rect& bounds, long resolution, long rotation) {
    // Only film gets a CFImage; everything else is left to the base controller.
    if (!IsFilm())
        return CIop::CreateNewImage(bounds, resolution, rotation);
    const uint32_t matching = Cap(kCapColorSetting);
    const SScanFlow* row = FlowRow(matching == 1 ? 1 : matching == 2 ? 2 : 0);
    const uint32_t format = row ? row->deviceFormat : 0;
    // Formats 1 and 3 have 16 bits a sample, formats 0 and 1 have three samples. So format 1 gives
    // 3 samples of 16 bits and format 3 one sample of 16 bits; a missing row counts as format 0, 3
    // samples of 8 bits.
    const long bits = format == 1 || format == 3 ? 16 : 8;
    const long samples = format <= 1 ? 3 : 1;
    const uint32_t type = Cap(kCapFilmType);
    try {
        auto* image = new CFImage(type == 0 || type == 2, bounds, resolution, bits, samples,
                                  rotation, kImageClassFilm, 0, 0, 0, 0);
        if (Cap(kCapThumbnailView) != 0)
            image->DisableRefresh();
        return image;
    } catch (const std::bad_alloc&) {
        // Running out of memory is reported as null, which OnFilmPreview turns into an error code
        // with MemoryError.
        return nullptr;
    }
}

// The base fills the record first; the film fields are set afterwards so that its values cannot
// replace them. The film type is 0 when the light path is not film.
void CFIop::GetPrevParam(void* record, unsigned long resolution, const TRect<double>& area) {
    CIop::GetPrevParam(record, resolution, area);
    auto* p = static_cast<SScanParam*>(record);
    p->film = IsFilm() ? 1 : 0;
    p->filmType = IsFilm() ? Cap(kCapFilmType) : 0;
    p->infraredPass = 0;
}

void CFIop::GetScanParam(void* record) {
    CIop::GetScanParam(record);
    auto* p = static_cast<SScanParam*>(record);
    p->film = IsFilm() ? 1 : 0;
    p->filmType = IsFilm() ? Cap(kCapFilmType) : 0;
    p->infraredPass = 0;
}

// While the film preview runs, the rows done are turned into a percentage of the image height and
// given to the scanner as its start percent; the base then gets 0 for its own count. Outside the
// preview the count goes to the base unchanged.
void CFIop::SetProgress(long done) {
    if (!mFilmPreviewRunning) {
        CIop::SetProgress(done);
        return;
    }
    const uint32_t height = mFilmPreviewImage ? uint32_t(mFilmPreviewImage->GetHeight()) : 0;
    if (mScanner)
        mScanner->SetStartPercentVal(fv::film::FilmPreviewPercent(uint32_t(done), height));
    CIop::SetProgress(0);
}

// Shows a percentage the caller has worked out itself, in the same way as SetProgress does for the
// film preview. Values above 100 are cut to 100.
void CFIop::ShowPercent(uint32_t percent) {
    if (mScanner)
        mScanner->SetStartPercentVal(std::min<uint32_t>(percent, 100));
    CIop::SetProgress(0);
}

// --- Gamma ---------------------------------------------------------------------------------

short CFIop::SetDownloadGammaAndMasking(GammaInfo& info) {
    // The scan thread learns whether this is film, and whether it is a negative, before the base
    // downloads the gamma.
    if (mScanner && mScanner->GetScanThread())
        mScanner->GetScanThread()->SetFilmModeParam(IsFilm(), Cap(kCapNegativeFilm));
    return CIop::SetDownloadGammaAndMasking(info);
}

// Adds the first gamma to the base's record. A preview gets straight tables; a final film scan
// gets tables computed from the preview image's selection, followed by the exposure. Without film,
// a scanner or the tables, the base's result stands alone.
short CFIop::MakeUIOffGammaInfo(GammaInfo& info, unsigned char preview) {
    short err = CIop::MakeUIOffGammaInfo(info, preview);
    if (err != 0 || !IsFilm() || !mScanner)
        return err;
    // One block holds three tables of kGammaEntries 16-bit values, one after the other; entry i of
    // channel c is at c * kGammaEntries + i.
    auto* tables = static_cast<uint16_t*>(mFirstGamma);
    if (preview) {
        // The preview reads the film as it is; the exposure comes after it.
        if (!tables)
            return 0;
        // Each entry is its own index, so the first gamma changes nothing.
        for (uint32_t c = 0; c < 3; ++c)
            for (uint32_t i = 0; i < kGammaEntries; ++i)
                tables[c * kGammaEntries + i] = uint16_t(i);
        mScanner->SetDownload1stGamma(tables, tables + kGammaEntries, tables + 2 * kGammaEntries);
        return 0;
    }
    auto* film = dynamic_cast<CFImage*>(GetFilmPreviewImage());
    if (!film || !tables)
        return 0;
    const TRect<double>& selection = film->GetSelectInfo();
    // An empty selection leaves this rectangle all zero, and LivePreview is called with it as it
    // is.
    Rect area{};
    if (!selection.IsEmpty()) {
        TRect<double> moved = selection;
        const Rect& bounds = film->GetBounds();
        // The selection is in the coordinates of the image bounds, LivePreview gets it relative to
        // their corner: with bounds starting at 100, a selection starting at 150 is passed as 50.
        moved.OffsetRect(-double(bounds.left), -double(bounds.top));
        area = Rect(moved);
    }
    err = film->LivePreview(area, reinterpret_cast<unsigned short*>(tables));
    // On a failure the scanner gets neither tables nor exposure, and the caller gets the error
    // after the user has seen it.
    if (err != 0) {
        ShowMessage(err, nullptr, 0, 1);
        return err;
    }
    mScanner->SetDownload1stGamma(tables, tables + kGammaEntries, tables + 2 * kGammaEntries);
    CFImage::AgData ag{};
    film->GetAGData(ag.data());
    mScanner->SetDownloadAGData(ag.data());
    return 0;
}

// --- Automatic detection and the film preview ------------------------------------------------

TW_UINT16 CFIop::GetImageInfo(TW_IMAGEINFO* info) {
    // While mImageInfoFlag is set, this call also does the work that must come before the answer:
    // the next frame, automatic detection, the film preview or the index sheet. One branch at most
    // runs. Once the flag is clear, a repeated question only reads the result.
    TW_UINT16 result = TWRC_SUCCESS;
    CFMultiMode* multi = FilmMultiMode();
    if (mImageInfoFlag) {
        const uint32_t detect = Cap(kCapAutoDetect);
        if (IsFilm() && multi && multi->GetChosenPreview() && multi->IsRunning()) {
            // The frames the film window chose: the current one's area, then its gamma record,
            // first gamma and exposure (without an exposure the film scan's line time is
            // nought and it cannot start). They are sent once, here: the frame's own tone
            // curves and automatic tone take the place of the host's brightness and contrast.
            result = PrepareFilmFrame();
            if (result == TWRC_SUCCESS) {
                if (dynamic_cast<CFImage*>(multi->GetCurrentImage())) {
                    mImageInfoFlag = 0;
                    GammaInfo gamma;
                    short err = multi->MakeMultiGammaInfo(gamma, false);
                    if (err == 0)
                        err = SetDownloadGammaAndMasking(gamma);
                    if (err != 0) {
                        // An error the scanner already holds is kept, because it came first; the
                        // later one is stored only when there is none.
                        if (mScanner && mScanner->GetScanError() == 0)
                            mScanner->SetScanError(err);
                        result = TWRC_FAILURE;
                    }
                } else if (Cap(kCapUIOffMode) == 0 && SetUIOffScanGamma() != 0) {
                    result = TWRC_FAILURE;
                }
            }
        } else if (detect == 1 || detect == 2) {
            // ExecuteAttachments returns false when an attachment has dealt with the message, so
            // the scanner's own detection runs only on true.
            if (!ExecuteAttachments(kMsgAutoDetect, nullptr)) {
                // An attachment (the multi-frame mode while it is on) handled it.
            } else {
                // Without a scanner the value is 0, which is neither detected case and ends in
                // TWRC_FAILURE.
                switch (mScanner ? mScanner->AutoDetectImage() : 0) {
                case kDetectedFilm:
                    // From here on IsFilm answers true, and multi-photo mode is switched on for
                    // the frames.
                    CCapMgr::SetCapValue(ICAP_LIGHTPATH, TWLP_TRANSMISSIVE, TWTY_UINT16);
                    CCapMgr::SetCapValue(kCapMultiPhotoMode, 1, TWTY_BOOL);
                    break;
                case kDetectedNoFilm:
                    // With no film found, setting 1 goes on to look for several photos, while
                    // setting 2 takes the whole page as the scan area.
                    if (detect == 1)
                        CCapMgr::SetCapValue(kCapMultiPhotoMode, 1, TWTY_BOOL);
                    else
                        SetScanPaperSize();
                    break;
                default:
                    result = TWRC_FAILURE;
                    break;
                }
            }
        } else if (IsFilm() && Cap(kCapUIOffMode) == 1 && Cap(kCapMultiPhotoMode) == 0 &&
                   Cap(kCapFilmMode) <= kLastPreviewFilmMode) {
            // The return value is not needed: OnFilmPreview leaves its error with the scanner,
            // where CheckScanErr finds it.
            OnFilmPreview();
            result = CheckScanErr();
        } else if (IsFilm() && Cap(kCapUIOffMode) == 1 && Cap(kCapMultiPhotoMode) != 0 &&
                   Cap(kCapFilmMode) == kFilmModeAllFrames && FilmMultiMode()) {
            result = PrepareFilmFrame();
        } else if (IsIndexSheetRequest()) {
            result = PrepareIndexSheet();
        }
    }
    if (result == TWRC_SUCCESS && multi && multi->IsIndexMode()) {
        // The sheet, as its file holds it: 200 dpi, 8 bits a sample, RGB or gray.
        mImageInfoFlag = 0;
        if (!info)
            return TWRC_FAILURE;
        const SIndexData& sheet = multi->GetIndexData();
        const bool colour = sheet.colorMode == uint32_t(kColor8Mode);
        *info = TW_IMAGEINFO{};
        info->XResolution = info->YResolution = TW_FIX32{TW_INT16(sheet.resolution), 0};
        info->ImageWidth = TW_INT32(sheet.width);
        info->ImageLength = TW_INT32(sheet.height);
        info->SamplesPerPixel = colour ? 3 : 1;
        // SamplesPerPixel must be set before this loop, which fills only the entries in use; the
        // others stay 0 from the reset above.
        for (TW_INT16 i = 0; i < info->SamplesPerPixel; ++i)
            info->BitsPerSample[i] = 8;
        info->BitsPerPixel = colour ? 24 : 8;
        info->Planar = 0;
        info->PixelType = colour ? TWPT_RGB : TWPT_GRAY;
        info->Compression = TWCP_NONE;
        return TWRC_SUCCESS;
    }
    if (result == TWRC_SUCCESS)
        return CIop::GetImageInfo(info);
    return result;
}

bool CFIop::IsIndexSheetRequest() const {
    return IsFilm() && Cap(kCapUIOffMode) == 1 && Cap(kCapFilmMode) == kFilmModeIndexSheet;
}

// Pre-scans the film for frames, then has the multi-frame mode build the sheet. A sheet that
// already exists is kept, so repeated calls do not scan again. A cancel by the user shows no
// message and returns TWRC_CANCEL, other errors return TWRC_FAILURE.
TW_UINT16 CFIop::PrepareIndexSheet() {
    CFMultiMode* multi = FilmMultiMode();
    if (!multi)
        return TWRC_FAILURE;
    if (multi->IsIndexMode())
        return TWRC_SUCCESS;
    short err = multi->OnMultiPreScan();
    if (err == kNothingFound) {
        ShowMessage(err, nullptr, 0, 1);
        CloseProgressWindow();
        SetExitDriverFlag(false);
    }
    if (err == 0) {
        SIndexData sheet{};
        // Must be cleared for each new sheet, since IndexSheetMemXfer refuses to send anything
        // while it is set.
        mIndexSheetDelivered = false;
        err = multi->MakeUIOffIndexImages(sheet);
        if (err != 0 && err != userCanceledErr)
            ShowMessage(err, nullptr, 0, 1);
    }
    if (err == 0)
        return TWRC_SUCCESS;
    // Whatever stopped it, the sheet's file goes with the run.
    if (mScanner && mScanner->GetScanError() == 0)
        mScanner->SetScanError(err);
    multi->FreeBuffer();
    CloseProgressWindow();
    return err == userCanceledErr ? TWRC_CANCEL : TWRC_FAILURE;
}

TW_UINT16 CFIop::ImageMemXfer(TW_IMAGEMEMXFER* xfer) {
    CFMultiMode* multi = FilmMultiMode();
    if (xfer && multi && IsIndexSheetRequest()) {
        // A host may ask for the first strip without asking for the image information; the sheet
        // is then prepared here through GetImageInfo. If there is still no sheet, the base handles
        // the transfer.
        if (!multi->IsIndexMode()) {
            TW_IMAGEINFO info{};
            const TW_UINT16 result = GetImageInfo(&info);
            if (result != TWRC_SUCCESS)
                return result;
        }
        if (multi->IsIndexMode())
            return IndexSheetMemXfer(*multi, *xfer);
    }
    return CIop::ImageMemXfer(xfer);
}

// Sends the sheet in strips of whole rows, as many as the host's buffer holds, read from its file
// in order. mLinesDone carries the position from call to call, and the last strip returns
// TWRC_XFERDONE instead of TWRC_SUCCESS.
TW_UINT16 CFIop::IndexSheetMemXfer(CFMultiMode& multi, TW_IMAGEMEMXFER& xfer) {
    const SIndexData& sheet = multi.GetIndexData();
    // Rows have no padding: a colour sheet 1600 pixels wide has 4800 bytes a row, a gray one 1600.
    const uint32_t rowBytes = sheet.width * (sheet.colorMode == uint32_t(kColor8Mode) ? 3 : 1);
    // Declared outside the branch so that the handle stays locked until the function returns; dst
    // points into its block.
    std::optional<fv::twain::StHandleLock> lock;
    unsigned char* dst = nullptr;
    if (xfer.Memory.Flags & TWMF_HANDLE) {
        lock.emplace(static_cast<TW_HANDLE>(xfer.Memory.TheMem));
        // A block of known size must hold the whole length the host states; one of unknown size is
        // taken at the host's word.
        if (lock->Data() && (lock->Size() == fv::twain::kUnknownBlockSize ||
                             lock->Covers(0, xfer.Memory.Length)))
            dst = lock->Data();
    } else {
        dst = static_cast<unsigned char*>(xfer.Memory.TheMem);
    }
    // The results are cleared before the checks, so a refused call reports no rows and no bytes.
    xfer.Compression = TWCP_NONE;
    xfer.BytesPerRow = xfer.Columns = xfer.Rows = xfer.XOffset = xfer.YOffset = 0;
    xfer.BytesWritten = 0;
    // A strip smaller than a row cannot carry the sheet; after its last row the host ends
    // the transfer, it gets no second sheet.
    if (!dst || xfer.Memory.Length < rowBytes || mLinesDone >= sheet.height ||
        mIndexSheetDelivered)
        return TWRC_FAILURE;
    if (!mXferRunning) {
        mXferRunning = 1;
        mCancelRequested = 0;
        mLinesDone = 0;
    }
    // Whole rows only, and no more than remain: 65536 bytes at 4800 a row give 13 rows, or 5 if
    // only 5 are left.
    const uint32_t lines = std::min(xfer.Memory.Length / rowBytes, sheet.height - mLinesDone);
    short err = multi.ReadFileImage(lines, rowBytes, dst);
    if (err == 0) {
        xfer.BytesPerRow = rowBytes;
        xfer.Columns = sheet.width;
        xfer.Rows = lines;
        // The offset is the strip's first row, so it is stored before mLinesDone moves on.
        xfer.YOffset = mLinesDone;
        xfer.BytesWritten = rowBytes * lines;
        mLinesDone += lines;
        // The product is taken in 64 bits, so a large line count cannot overflow when multiplied
        // by 100.
        ShowPercent(uint32_t(uint64_t(mLinesDone) * 100 / sheet.height));
    }
    const bool cancelled = err == 0 && IsScanCancel();
    if (err == 0 && !cancelled && mLinesDone < sheet.height)
        return TWRC_SUCCESS;
    // The last row, a cancel or a file error: the sheet's run is over, its file goes.
    mXferRunning = 0;
    // The counters are ready for another image, and the set flag makes the next image information
    // do its preparation again.
    mLinesDone = 0;
    mImageInfoFlag = 1;
    if (err != 0 && mScanner && mScanner->GetScanError() == 0)
        mScanner->SetScanError(err);
    if (err != 0 || cancelled) {
        multi.FreeBuffer();
        CloseProgressWindow();
        return err != 0 ? TWRC_FAILURE : TWRC_CANCEL;
    }
    // mLinesDone is back at 0, so only this flag stops a further call from sending the sheet
    // again. The multi-frame buffers stay until GetPendingXfer or GetPendingReset frees them.
    mIndexSheetDelivered = true;
    return TWRC_XFERDONE;
}

// A preview chosen in the multi-frame mode goes before the controller's own, so the gamma and
// exposure come from the frame being scanned.
CImage* CFIop::GetFilmPreviewImage() const {
    const CFMultiMode* multi = FilmMultiMode();
    if (multi && multi->GetChosenPreview())
        return multi->GetChosenPreview();
    return mFilmPreviewImage;
}

CMultiMode* CFIop::CreateMultiObject() {
    return new CFMultiMode(*this);
}

// Null when there is no multi-frame mode or it is not the film one, so callers must test it.
CFMultiMode* CFIop::FilmMultiMode() const {
    return dynamic_cast<CFMultiMode*>(GetMultiMode());
}

// The first call of a run pre-scans the film; later ones find the run going and only set the
// capabilities for the current frame. The callers have already checked that the multi-frame mode
// exists. Any failure frees its buffers and so gives up the remaining frames.
TW_UINT16 CFIop::PrepareFilmFrame() {
    CFMultiMode* multi = FilmMultiMode();
    short err = 0;
    if (!multi->IsRunning()) {
        err = multi->OnMultiPreScan();
        if (err == kNothingFound) {
            ShowMessage(err, nullptr, 0, 1);
            CloseProgressWindow();
            SetExitDriverFlag(false);
        }
    }
    if (err == 0)
        err = multi->SetImageCaps();
    if (err == 0)
        return TWRC_SUCCESS;
    if (mScanner && mScanner->GetScanError() == 0)
        mScanner->SetScanError(err);
    multi->FreeBuffer();
    return err == userCanceledErr ? TWRC_CANCEL : TWRC_FAILURE;
}

TW_UINT16 CFIop::GetPendingXfer(TW_UINT16* count) {
    CFMultiMode* multi = FilmMultiMode();
    if (multi && multi->IsIndexMode()) {
        // The sheet was the one image: the run ends with it (an unread rest included).
        mXferRunning = 0;
        mLinesDone = 0;
        multi->FreeBuffer();
        const TW_UINT16 result = CIop::GetPendingXfer(count);
        if (count)
            *count = 0;
        return result;
    }
    const bool running = multi && multi->IsRunning();
    // A cancel skips the remaining frames and takes the normal ending below.
    if (running && !IsScanCancel()) {
        const uint32_t left = multi->MultiGetPendingXfer();
        if (left != 0) {
            // More frames follow: this image ends, the host's transfers do not (ending them
            // would leave the next frame's image information out of sequence and let the
            // source close itself for a host without the window).
            AbandonImage();
            // The next image information prepares the next frame, also when the host passed
            // this one over without transferring it (an image never started leaves the flag
            // as its information cleared it, and the next frame would be given this one's
            // area).
            mImageInfoFlag = 1;
            RestoreMainThread();
            // With three frames, the first call finds 2 left and gives the host 2 both here and in
            // its count. When 0 are left, the base ends the transfers.
            CCapMgr::SetCapValue(CAP_XFERCOUNT, left, kAsStored);
            if (count)
                *count = TW_UINT16(left);
            return 0;
        }
    }
    const TW_UINT16 result = CIop::GetPendingXfer(count);
    // Uses the state read before the base's call, so a run that ended or was cancelled is freed
    // and reports no more images whatever count the base gave.
    if (running) {
        multi->FreeBuffer();
        if (count)
            *count = 0;
    }
    return result;
}

TW_UINT16 CFIop::GetPendingReset() {
    if (CFMultiMode* multi = FilmMultiMode())
        multi->FreeBuffer();
    return CIop::GetPendingReset();
}

// Scans the film preview and waits for it within this call, since a host without the window has
// nothing else to drive it. Then the gamma for the final scan is made from the image. Errors
// inside the try block arrive as one code, which is shown unless the user cancelled, and is stored
// with the scanner.
short CFIop::OnFilmPreview() {
    mFilmPreviewRunning = true;
    short err = 0;
    try {
        // A missing scanner raises paramErr here, so the lines below can use mScanner without
        // testing it.
        ThrowIfOSErr_(mScanner ? mScanner->ChangeTheLamp(true, Cap(kCapFilmType), 0)
                               : OSErr(paramErr));
        unsigned long resolution = CScanner::GetDPI(kDefaultResPreview, 0);
        mScanner->GetPreScanDPI(resolution, 0, 0);
        mPreviewResolution = resolution;
        unsigned char name[32]{};
        mScanner->GetDeviceName(name);
        CImage::SetDeviceName(reinterpret_cast<const char*>(name));

        unsigned long basic = 0;
        TRect<uint32_t> adapter;
        mScanner->GetFilmScanArea(&basic, &adapter);
        TRect<double> area(adapter.left, adapter.top, adapter.right, adapter.bottom);
        GetContrastBounds(short(basic), area, short(resolution), area);
        // The area is moved to the origin because the new image starts there: an area from 120 to
        // 920 becomes 0 to 800.
        area.OffsetRect(-area.left, -area.top);

        GammaInfo gamma;
        // Asks for the preview's straight tables; the preview image that the final tables need
        // does not exist yet.
        ThrowIfOSErr_(MakeUIOffGammaInfo(gamma, 1));
        SetDownloadGammaAndMasking(gamma);
        SetScanParameter(true, resolution, &area);

        // The old preview goes first, so that two are never held at once and the scanner does not
        // keep a pointer to it.
        DeleteFilmPreviewImage();
        mFilmPreviewImage = CreateNewImage(Rect(area), long(resolution), 0);
        if (!mFilmPreviewImage)
            Throw_(MemoryError());
        mScanner->SetPreviewImage(mFilmPreviewImage);
        CreateProgressWindow(false);

        err = mScanner->Preview();
        // The image is detached and deleted before the error is thrown, so no half-made preview
        // remains for the final gamma.
        if (err != 0) {
            mScanner->SetPreviewImage(nullptr);
            DeleteFilmPreviewImage();
            Throw_(err);
        }
        mCancelRequested = 0;
        // The preview gets fixed settings here, among them 8-bit colour, no mirroring and a
        // threshold of 128, whatever the host has set.
        mFilmPreviewImage->ConvertColor(kColor8Mode, false);
        mFilmPreviewImage->MirrorImage(false, false, nullptr);
        mFilmPreviewImage->NegaPosiImage(false, false);
        mFilmPreviewImage->SetThreshold(128, false);
        mFilmPreviewImage->SetColorSetting(kColorSettingRecommended, false, nullptr, nullptr);
        mFilmPreviewImage->SetUnsharp(false, false);
        // Must be set before the loop: SpendTime does nothing while it is clear, and clears it
        // itself when the preview is complete or the scanner has an error.
        mPeriodicalIdling = true;
        while (mPeriodicalIdling) {
            GetWaitNextevent();
            // Gives the other threads time; without it this loop would keep the main thread busy
            // while the rows it waits for are being read.
            CThread::Yield(nullptr);
            IsScanCancel();
            SpendTime();
        }
        err = mScanner->GetScanError();
    } catch (const LException& e) {
        err = short(e.GetErrorCode());
    } catch (const std::bad_alloc&) {
        err = memFullErr;
    }
    // Cleared on success and failure alike, and before the final gamma is made, so that
    // SetProgress counts in the base's way again.
    mFilmPreviewRunning = false;
    if (err == 0) {
        err = SetUIOffScanGamma();
    } else {
        if (err != userCanceledErr)
            ShowMessage(err, nullptr, 0, 1);
        CloseProgressWindow();
        SetExitDriverFlag(false);
    }
    if (err != 0 && mScanner && mScanner->GetScanError() == 0)
        mScanner->SetScanError(err);
    return err;
}

// One step of the wait: true means nothing is left to wait for, false that rows are still to come.
// An error ends it too, but then the exposure is not fetched.
bool CFIop::SpendTime() {
    if (!mPeriodicalIdling)
        return true;
    const bool complete = GetPrevImage();
    if ((mScanner && mScanner->GetScanError() != 0) || complete) {
        mPeriodicalIdling = false;
        if (mScanner && mScanner->GetScanError() == 0)
            FinishOffPreview();
        return true;
    }
    return false;
}

// Complete only when the scanner still holds this very image and has filled all its rows. The
// progress is updated on the way.
bool CFIop::GetPrevImage() {
    if (!mScanner || !mFilmPreviewImage)
        return false;
    CImage* image = nullptr;
    const long rows = mScanner->GetPreviewImage(&image);
    SetProgress(rows);
    return image == mFilmPreviewImage && rows == mFilmPreviewImage->GetHeight();
}

// The exposure measured by the preview is read back from the scanner. If there is no scanner,
// zeros are passed on.
void CFIop::FinishOffPreview() {
    CFImage::AgData ag{};
    if (mScanner)
        mScanner->GetUploadAGData(ag.data());
    SetFilmScanInfo(ag.data());
}

// Gives CFImage the resolution, bit depth and exposure data of the coming final scan, which it
// keeps for the class as a whole and not for one image.
void CFIop::SetFilmScanInfo(const void* agData) {
    // The scale is a percentage: 300 dpi at 200 gives 600. The multiplication comes first, so the
    // division loses less.
    const unsigned long output =
        static_cast<unsigned long>(Cap(ICAP_XRESOLUTION)) * Cap(kCapScale) / 100;
    const SScanFlow* row = FlowRow(Cap(kCapColorSetting) == 1 ? 7 : 6);
    const uint32_t bits = row && (row->deviceFormat == 1 || row->deviceFormat == 3) ? 16 : 8;
    const uint8_t descreenSetting = uint8_t(Cap(kCapDescreen));
    const bool dust = IsValidRemoveDust(Cap(kCapDustRemoval) != 3, descreenSetting, 0, 0);
    // CIop's check turns descreening down for line art and for film, whatever the setting.
    const bool descreen = IsValidDescreen(descreenSetting, 0);
    unsigned long x = 0, y = 0;
    CScannerTables::GetRealScanRes(0, false, output, descreen, dust, x, y);
    CFImage::SetFilmScanInfo(uint32_t(x), uint32_t(y), bits, agData);
}

void CFIop::SetScanPaperSize() {
    uint32_t width = IsLayoutLanguage("English") ? kLetterWidth : kA4Width;
    uint32_t height = IsLayoutLanguage("English") ? kLetterHeight : kA4Height;
    // Keeps the page upright, the shorter side as its width.
    if (width > height)
        std::swap(width, height);
    const uint32_t resolution = Cap(ICAP_XRESOLUTION);
    const double w = double(ConvertRes_(width, kPageResolution, resolution));
    const double h = double(ConvertRes_(height, kPageResolution, resolution));
    TRect<double> page;
    page.top = 0;
    page.left = 0;
    page.bottom = h;
    page.right = w;
    SetOutputArea(page);
}
