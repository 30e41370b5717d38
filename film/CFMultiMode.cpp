#include "film/CFMultiMode.h"

#include "classlib/LException.h"
#include "classlib/TArray.h"
#include "core/controller/CFIop.h"
#include "core/controller/CIopCaps.h"
#include "core/controller/GammaInfo.h"
#include "core/messages/ShowMessage.h"
#include "core/twain/CCapMgr.h"
#include "core/twain/PrivateCaps.h"
#include "core/twain/ScanArea.h"
#include "core/types/EColorMode.h"
#include "core/types/GammaTable.h"
#include "film/CFImage.h"
#include "film/CThumbnailThread.h"
#include "pipeline/device/CScanner.h"
#include "pipeline/device/SScanParam.h"
#include "toolbox/MacErrors.h"
#include "ui/main/settings/AGDataFile.h"
#include "ui/main/settings/SavedFilePaths.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>

namespace {

// The thumbnail thread's options and stack, as the multi-frame mode makes it.
constexpr unsigned long kThreadOptions = 5;
constexpr unsigned long kThreadStack = 0x20000;


uint32_t Cap(uint32_t id) {
    return CCapMgr::GetCapValue(id, TWTY_UINT32);
}

// The controller whose index sheet is being built: the sheet's progress callback has no
// context of its own. Set only while `CreateIndexImage` runs, on the controller's thread.
CFIop* sIndexController = nullptr;

class StIndexController {
public:
    explicit StIndexController(CFIop& controller) { sIndexController = &controller; }
    ~StIndexController() { sIndexController = nullptr; }
    StIndexController(const StIndexController&) = delete;
    StIndexController& operator=(const StIndexController&) = delete;
};

// Each finished cell: the bar moves on from where the film preview left it (half way) to the
// end, and a cancel of the host or the device stops the sheet after the cell.
unsigned char IndexSetProgress(unsigned long done, unsigned long total) {
    CFIop* controller = sIndexController;
    if (!controller)
        return 0;
    if (total != 0)
        controller->ShowPercent(uint32_t(50 + 50 * std::min(done, total) / total));
    return controller->IsScanCancel() ? 1 : 0;
}

// What is scanned of a chosen frame, in the preview's pixels: the thumbnail's bounds are its
// frame there, and a crop drawn inside the thumbnail (its selection, in the same pixels)
// narrows it to the crop. Edges are taken to whole pixels outward, so that nothing of the crop
// is lost; a crop that misses the frame leaves the whole frame.
TRect<uint32_t> ChosenArea(const CImage& image) {
    const TRect<double> bounds(image.GetBounds());
    const TRect<double> cut = image.GetSelectInfo().IsEmpty()
                                  ? bounds
                                  : image.GetSelectInfo().SectRect(bounds);
    if (cut.IsEmpty() || cut.left < 0 || cut.top < 0)
        return TRect<uint32_t>(image.GetBounds());
    return TRect<uint32_t>(uint32_t(std::floor(cut.left)), uint32_t(std::floor(cut.top)),
                           uint32_t(std::ceil(cut.right)), uint32_t(std::ceil(cut.bottom)));
}

// The part of a frame's thumbnail its selection covers, in the thumbnail's own pixels; empty
// (the whole thumbnail) without a selection or with one that misses the thumbnail.
Rect SelectionInImage(const CImage& image) {
    const TRect<double>& selection = image.GetSelectInfo();
    if (selection.IsEmpty())
        return Rect{};
    const TRect<double> bounds(image.GetBounds());
    TRect<double> cut = selection.SectRect(bounds);
    if (cut.IsEmpty())
        return Rect{};
    cut.OffsetRect(-bounds.left, -bounds.top);
    return Rect(cut);
}

} // namespace

short CFMultiMode::SearchFrames(std::vector<SFMultiInfo>& frames) {
    CImage* preview = mController.GetFilmPreviewImage();
    if (!preview)
        return paramErr;
    // The search alone, on this thread: the thread's own run also makes thumbnails, which a
    // host without the window never sees.
    // A thread object is registered with the scheduler: it is made on the heap and given back
    // through DeleteThread, never run.
    struct Dispose {
        void operator()(CThumbnailThread* thread) const { thread->DeleteThread(); }
    };
    std::unique_ptr<CThumbnailThread, Dispose> search;
    try {
        search.reset(new CThumbnailThread(kThreadOptions, kThreadStack));
    } catch (const LException& e) {
        return short(e.GetErrorCode());
    } catch (const std::bad_alloc&) {
        return memFullErr;
    }
    SThumbnailParam param;
    param.preview = preview;
    param.noUserInterface = 1;
    param.searchOnly = 1;
    search->SetThumbnailParam(param, mController.GetScanner());
    std::vector<SCapsResult> found;
    uint32_t filmSize = 0;
    const short err = search->GetCAPSCrop(found, filmSize);
    if (err == kNoFrameFound)
        return kNothingFound;
    if (err != 0)
        return err;
    for (const SCapsResult& r : found)
        frames.push_back(SFMultiInfo{r.area, r.negative != 0, r.baseRed, r.baseGreen, r.baseBlue,
                                     r.rotation});
    return 0;
}

bool CFMultiMode::IsAttachmentsActive() const {
    return CCapMgr::GetCapValue(0x111E, -1) != 1;
}

short CFMultiMode::OnMultiPreScan() {
    FreeBuffer();
    short err = mController.OnFilmPreview();
    if (err != 0)
        return err;
    std::vector<SFMultiInfo> frames;
    err = SearchFrames(frames);
    // An empty list would leave the transfer steps a frame 1 of nothing.
    if (err == 0 && frames.empty())
        err = kNothingFound;
    if (err != 0)
        return err;
    mFrames = std::move(frames);
    mCurrent = 1;
    return 0;
}

bool CFMultiMode::StartChosenFrames(const std::vector<SChosenFrame>& chosen, CImage* preview,
                                    bool fromMainWindow) {
    if (CCapMgr::GetCapValue(ICAP_LIGHTPATH, TWTY_UINT32) != 1 || !preview || chosen.empty())
        return false;
    FreeBuffer();
    for (const SChosenFrame& one : chosen) {
        CImage* image = one.image;
        if (!image)
            continue;
        SFMultiInfo frame;
        frame.image = image;
        std::copy(std::begin(one.monitorGamma), std::end(one.monitorGamma),
                  std::begin(frame.monitorGamma));
        frame.area = ChosenArea(*image);
        frame.negative = image->IsNegativeFilm();
        if (auto* film = dynamic_cast<CFImage*>(image))
            film->GetNegaBase(frame.baseRed, frame.baseGreen, frame.baseBlue);
        frame.rotation = int32_t(image->GetRotate());
        mFrames.push_back(frame);
    }
    if (mFrames.empty())
        return false;
    mCurrent = 1;
    mChosenPreview = preview;
    mFromMainWindow = fromMainWindow;
    iopcaps::SetXferCount(-1);
    mController.ObeyCommand('Scan', nullptr);
    return true;
}

short CFMultiMode::SetImageCaps() {
    if (mCurrent == 0 || mCurrent > mFrames.size())
        return paramErr;
    CImage* preview = mChosenPreview ? mChosenPreview : mController.GetFilmPreviewImage();
    if (!preview)
        return paramErr;
    const SFMultiInfo& frame = mFrames[mCurrent - 1];
    // The same settings are the scanning window's own turn, mirror and inversion of its
    // preview: they are kept before the run's first frame and given back when it ends, so that
    // neither the window nor the next scan inherits the last frame's.
    if (!mWindowState) {
        mWindowState = SWindowState{Cap(ICAP_ORIENTATION), Cap(kCapMirror), Cap(kCapNegaPosi)};
    }
    // The frame is delivered the way its thumbnail shows it: turned by its quarter turns (a
    // 35 mm frame standing in the holder is a picture lying on its side) and, for a frame a
    // window chose, mirrored and inverted as the window left its image; a frame the search
    // found is neither.
    CCapMgr::SetCapValue(ICAP_ORIENTATION, uint32_t(frame.rotation & 3), TWTY_UINT16);
    const bool mirror = frame.image && frame.image->GetMirror();
    const bool inverted = frame.image && frame.image->GetNegaPosi();
    CCapMgr::SetCapValue(kCapMirror, mirror ? 1 : 0, TWTY_BOOL);
    CCapMgr::SetCapValue(kCapNegaPosi, inverted ? 1 : 0, TWTY_BOOL);
    // The preview's selection, in its pixels, chooses what the exposure is measured on.
    const Rect& bounds = preview->GetBounds();
    preview->SetSelectInfo(TRect<double>(double(bounds.left + frame.area.left),
                                         double(bounds.top + frame.area.top),
                                         double(bounds.left + frame.area.right),
                                         double(bounds.top + frame.area.bottom)));
    if (auto* film = dynamic_cast<CFImage*>(preview)) {
        film->SetIsNegativeFilm(frame.negative);
        if (frame.negative)
            film->SetNegaBase(frame.baseRed, frame.baseGreen, frame.baseBlue);
    }
    // The output area is in pixels of the final resolutions, from the adapter's corner.
    const double previewResolution = double(preview->GetResolution());
    const double x = double(Cap(ICAP_XRESOLUTION)) / previewResolution;
    const double y = double(Cap(ICAP_YRESOLUTION)) / previewResolution;
    TRect<double> area;
    area.left = double(frame.area.left) * x;
    area.right = double(frame.area.right) * x;
    area.top = double(frame.area.top) * y;
    area.bottom = double(frame.area.bottom) * y;
    SetOutputArea(area);
    return 0;
}

uint32_t CFMultiMode::MultiGetPendingXfer() {
    if (mCurrent == 0)
        return 0;
    ++mCurrent;
    if (mCurrent > mFrames.size()) {
        FreeBuffer();
        return 0;
    }
    return uint32_t(mFrames.size() - mCurrent + 1);
}

void CFMultiMode::FreeBuffer() {
    if (mWindowState) {
        CCapMgr::SetCapValue(ICAP_ORIENTATION, mWindowState->orientation, TWTY_UINT16);
        CCapMgr::SetCapValue(kCapMirror, mWindowState->mirror, TWTY_BOOL);
        CCapMgr::SetCapValue(kCapNegaPosi, mWindowState->inverted, TWTY_BOOL);
        mWindowState.reset();
    }
    ReleaseRun();
}

void CFMultiMode::ReleaseRun() {
    mFrames.clear();
    mCurrent = 0;
    mChosenPreview = nullptr;
    mFromMainWindow = false;
    mIndexImage.reset();
    mIndexData = SIndexData{};
}

short CFMultiMode::MakeUIOffIndexImages(SIndexData& data) {
    data = SIndexData{};
    CImage* preview = mController.GetFilmPreviewImage();
    if (!preview || mFrames.empty())
        return paramErr;
    short err = 0;
    try {
        // The thumbnails share the preview's pixels; each carries its frame's film kind and
        // base, from which the sheet's copy measures its own exposure.
        std::vector<std::unique_ptr<CFImage>> thumbnails;
        TArray<CImage*> images;
        for (const SFMultiInfo& frame : mFrames) {
            auto thumb = std::make_unique<CFImage>(
                frame.negative, Rect(TRect<int16_t>(frame.area)), preview->GetResolution(),
                long(preview->GetRawBPP()), long(preview->GetRawSPP()), frame.rotation,
                kImageClassFilm, frame.baseRed, frame.baseGreen, frame.baseBlue, 0);
            thumb->ConvertColor(preview->GetColorMode(), false);
            thumb->AttachBaseImage(preview);
            images.AddItem(thumb.get());
            thumbnails.push_back(std::move(thumb));
        }
        auto sheet = std::make_unique<CIndexImage>(mController.GetScanner());
        {
            const StIndexController current(mController);
            err = sheet->CreateIndexImage(images, &IndexSetProgress);
        }
        if (err == 0) {
            sheet->GetIndexInfo(mIndexData);
            mIndexImage = std::move(sheet);
            data = mIndexData;
            // The sheet holds the frames now: the run has nothing else to scan.
            mFrames.clear();
            mCurrent = 0;
        }
    } catch (const LException& e) {
        err = short(e.GetErrorCode());
    } catch (const std::bad_alloc&) {
        err = memFullErr;
    }
    return err;
}

short CFMultiMode::ReadFileImage(uint32_t lines, uint32_t rowBytes, unsigned char* buffer) {
    if (!mIndexImage)
        return CMultiMode::ReadFileImage(lines, rowBytes, buffer);
    return mIndexImage->ReadIndexFile(lines, rowBytes, buffer);
}

short CFMultiMode::MakeMultiGammaInfo(GammaInfo& info, bool preview) {
    CScanner* scanner = mController.GetScanner();
    auto* tables = static_cast<uint16_t*>(mController.GetDownloadFirstGammaBuffer());
    try {
        if (preview) {
            const short err = CMultiMode::MakeMultiGammaInfo(info, true);
            if (err != 0 || !tables || Cap(ICAP_LIGHTPATH) != TWLP_TRANSMISSIVE)
                return err;
            // The preview reads the film as it is; the frames' exposure comes from it.
            for (uint32_t c = 0; c < 3; ++c)
                for (uint32_t i = 0; i < kGammaEntries; ++i)
                    tables[c * kGammaEntries + i] = uint16_t(i);
            if (scanner)
                scanner->SetDownload1stGamma(tables, tables + kGammaEntries,
                                             tables + 2 * kGammaEntries);
            return 0;
        }
        if (mCurrent == 0 || mCurrent > mFrames.size())
            return 0;
        const SFMultiInfo& frame = mFrames[mCurrent - 1];
        auto* image = dynamic_cast<CFImage*>(frame.image);
        if (!image)
            return 0;
        // Without a first gamma the device has no exposure for the scan: it cannot start.
        if (!tables || !scanner)
            Throw_(memFullErr);
        SetMultiScanFlow(false);
        info = GammaInfo{};
        image->GetToneCurve(&info.userGamma[0], &info.userGamma[1], &info.userGamma[2]);
        image->GetSTADGamma(&info.tableGamma[0], &info.tableGamma[1], &info.tableGamma[2]);
        std::copy(std::begin(frame.monitorGamma), std::end(frame.monitorGamma),
                  std::begin(info.monitorGamma));

        CFImage::AgData exposure{};
        bool measured = false;
        if (Cap(kCapUIOffMode) == 0 && mFromMainWindow && Cap(kCapFixedExposure) != 0) {
            // A locked exposure: the one kept with the saved exposure image, measured on it.
            std::string path;
            std::unique_ptr<CImage> saved;
            if (SavedFilePath(kFilmExposureItem, path) == noErr &&
                ReadAGFile(path, nullptr, nullptr, &saved) == noErr) {
                if (auto* film = dynamic_cast<CFImage*>(saved.get())) {
                    mController.SetFilmScanInfo(nullptr);
                    ThrowIfOSErr_(film->LivePreview(Rect{}, tables));
                    film->GetAGData(exposure.data());
                    measured = true;
                }
            }
        }
        if (!measured) {
            mController.SetFilmScanInfo(nullptr);
            ThrowIfOSErr_(image->LivePreview(SelectionInImage(*image), tables));
            image->GetAGData(exposure.data());
        }
        scanner->SetDownload1stGamma(tables, tables + kGammaEntries, tables + 2 * kGammaEntries);
        scanner->SetDownloadAGData(exposure.data());

        const bool colour = IsColorMode(EColorMode(Cap(kCapColorMode)));
        scanner->SetGercC(Cap(kCapFading) != 0 && colour && Cap(kCapColorSetting) == 0
                              ? image->GetGERCCInfo()
                              : nullptr);
        scanner->SetGercG(EGercG(Cap(kCapGrain)));
        scanner->SetLuFex((image->GetImageState() & CImage::kStateNotBacklit) != 0
                              ? kBackLightOff
                              : image->GetLuFex());
    } catch (const LException& e) {
        const short code = short(e.GetErrorCode());
        ShowMessage(code, nullptr, 0, 1);
        return code;
    } catch (const std::bad_alloc&) {
        ShowMessage(memFullErr, nullptr, 0, 1);
        return memFullErr;
    }
    return 0;
}
