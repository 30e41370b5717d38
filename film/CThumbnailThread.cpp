/*
 * Searches a film preview for frames and hands each usable one to the listeners as a thumbnail
 * image. RunOnce drives a run: GetCAPSCrop fetches the search result through GetCAPSResult and
 * ExecuteCAPS, filters it into mResults, and RunOnce then builds and broadcasts from that list.
 * The lower methods report failures as codes, which RunOnce turns into exceptions and handles in
 * one place. SetThumbnailParam has to be called before each run, because the parameters are
 * cleared when a run ends.
 */
#include "film/CThumbnailThread.h"

#include "classlib/LException.h"
#include "core/controller/CIop.h"
#include "core/runtime/CMessageSender.h"
#include "core/support/CCommonRoutine.h"
#include "core/support/StringLists.h"
#include "core/support/StBundleRes.h"
#include "core/types/UGeometry.h"
#include "film/CFImage.h"
#include "imaging/regions/film/CapsParameter.h"
#include "imaging/regions/film/CapsSearch.h"
#include "imaging/regions/film/CapsSelectScanArea.h"
#include "pipeline/device/CScanner.h"
#include "toolbox/Files.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <memory>
#include <new>

namespace {

constexpr int kSearchBothTypes = 3;
// These two are result codes of the search library; ExecuteCAPS translates them into the driver's
// own error codes.
constexpr int kCapsNoMemory = 224;
constexpr int kSearchNoHolder = 225;
constexpr uint16_t kNegativeFilmType = 0x100;

short MemoryError() {
    const short err = MemError();
    return err ? err : OSErr(memFullErr);
}

} // namespace

CThumbnailThread::CThumbnailThread(unsigned long options, unsigned long stackSize)
    : CThread(options, stackSize) {}

// A scanner passed in takes precedence over the controller's. It may still be null afterwards,
// which is why its uses in a run are guarded. The preview is held as a plain pointer and must
// outlive the run.
void CThumbnailThread::SetThumbnailParam(const SThumbnailParam& param, CScanner* scanner) {
    mParam = param;
    mScanner = scanner;
    if (!mScanner && CIop::GetIop())
        mScanner = CIop::GetIop()->GetScanner();
}

// Never returns. After Suspend the thread continues with the next round, using whatever parameters
// were set in the meantime.
void* CThumbnailThread::Run() {
    for (;;) {
        RunOnce();
        Suspend();
    }
}

void CThumbnailThread::RunOnce() {
    try {
        uint32_t filmSize = 0;
        // An empty search comes back as kNoFrameFound and throws here, so mResults has at least
        // one entry below and front() is valid.
        ThrowIfOSErr_(GetCAPSCrop(mResults, filmSize));
        if (mParam.progress)
            BroadcastMessage(kMsgProgress, mParam.progress);
        if (mParam.takeFilmType) {
            BroadcastMessage(kMsgFilmType, &mDetectedNegative);
        } else {
            // Formats above 7 are announced as 0. The messages carry addresses of locals, so a
            // listener has to read the value during the broadcast.
            uint32_t size = filmSize <= 7 ? filmSize : 0;
            BroadcastMessage(kMsgFilmSize, &size);
            if (mParam.searchOnly)
                BroadcastMessage(kMsgFirstCrop, &mResults.front());
        }
        if (!mParam.searchOnly) {
            uint32_t count = uint32_t(mResults.size());
            if (mParam.interactive)
                BroadcastMessage(kMsgCount, &count);
            CImage* preview = mParam.preview;
            for (uint32_t i = 0; i < count; ++i) {
                // Other threads run during the yield and may record a scan error, so it is checked
                // right afterwards, before another thumbnail is built.
                CThread::Yield(nullptr);
                if (mScanner && mScanner->GetScanError() != 0)
                    Throw_(mScanner->GetScanError());
                const SCapsResult& r = mResults[i];
                Rect frame = Rect(TRect<int16_t>(r.area));
                BroadcastMessage(kMsgFrameRect, &frame);
                // The unique_ptr owns the thumbnail while it is being set up, so an exception in
                // these steps frees it. Ownership is given up at release() below, when the record
                // is filled for the listener.
                std::unique_ptr<CFImage> thumb(CreateNewThumbnailImage(
                    r.area, preview->GetResolution(), r.rotation, r.negative != 0, r.baseRed,
                    r.baseGreen, r.baseBlue));
                if (!thumb)
                    Throw_(MemoryError());
                thumb->ConvertColor(preview->GetColorMode(), false);
                const SCMMProfInfo* source =
                    mScanner ? mScanner->GetCMProf(kInputProfile, 1) : nullptr;
                const SCMMProfInfo* target =
                    mScanner ? mScanner->GetCMProf(kOutputProfile, 1) : nullptr;
                thumb->SetColorSetting(preview->GetColorSetting(), false, source, target);
                thumb->SetUnsharp(preview->GetUnsharp(), false);
                thumb->SetGERCC(preview->GetGERCC(), false, 1);
                thumb->AttachBaseImage(preview);
                SThumbnailRecord record{int32_t(i + 1), count, thumb.release(), 1};
                BroadcastMessage(kMsgThumbnail, &record);
            }
        }
    } catch (const LException& e) {
        // A search-only run fails silently: no alert, no abort message and no scan error.
        if (!mParam.searchOnly) {
            const short code = short(e.GetErrorCode());
            const bool interactiveFailing = mParam.interactive && !mParam.noUserInterface;
            if (CMessageSender* sender = CMessageSender::GetCurrentSender())
                sender->PostMessage(nullptr, kMsgShowAlert, static_cast<unsigned long>(code),
                                    interactiveFailing ? 1 : 0, 0);
            // Finding no frame still posts the alert but sends no abort, and the scanner sees it
            // as a user cancel. Other errors reach the scanner with their own code.
            if (interactiveFailing && code != kNoFrameFound)
                BroadcastMessage(kMsgAbort, nullptr);
            if (mScanner)
                mScanner->SetScanError(code == kNoFrameFound ? OSErr(userCanceledErr) : code);
        }
    } catch (const std::bad_alloc&) {
        // Running out of memory is recorded on the scanner without posting an alert or
        // broadcasting.
        if (!mParam.searchOnly && mScanner)
            mScanner->SetScanError(memFullErr);
    }
    // Drops the preview pointer and results on success and failure alike, so a later run cannot
    // use a stale preview. Without new parameters that run would fail with paramErr. The scanner
    // pointer and the detected film type are kept.
    mParam = SThumbnailParam{};
    mResults.clear();
}

short CThumbnailThread::GetCAPSCrop(std::vector<SCapsResult>& results, uint32_t& filmSize) {
    results.clear();
    if (!mParam.preview)
        return paramErr;
    // Allocated without throwing, so a shortage comes back as an error code like the other
    // failures here.
    std::unique_ptr<CAPS2_SEARCH_RESULT> search(new (std::nothrow) CAPS2_SEARCH_RESULT{});
    if (!search)
        return MemoryError();
    if (short err = GetCAPSResult(*search))
        return err;
    CImage* preview = mParam.preview;
    const auto minimum = CScanner::GetCropSize(kCropMinimum);
    const uint32_t resolution = uint32_t(preview->GetResolution());
    // The minimum crop is defined at its own resolution and must be converted to the preview's
    // before it is compared with areas in preview pixels.
    const uint32_t minW = ConvertRes_(minimum.width, minimum.resolution, resolution);
    const uint32_t minH = ConvertRes_(minimum.height, minimum.resolution, resolution);
    const long rotation = mScanner ? mScanner->ExamineFilmRotate(preview) : 0;
    // Whatever the getter's name suggests, the value is used as an upper limit on the number of
    // frames examined. A negative value is raised to 0, since converting it to size_t would make
    // it huge.
    const size_t limit = size_t(std::max<long>(0, CScanner::GetDPI(kDefaultResFrameDetection, 0)));
    const uint32_t width = uint32_t(preview->GetWidth()), height = uint32_t(preview->GetHeight());
    bool first = true;
    for (size_t i = 0; i < std::min<size_t>(search->count, std::min<size_t>(limit, kCapsMaxFrames)); ++i) {
        const CAPS2_FRAME_INFO& f = search->frame[i];
        TRect<uint32_t> area;
        // A frame numbered 0 leaves the area empty and is dropped below. Others are clipped to the
        // preview: in one 600 wide, a frame at 580 with width 50 ends at 600 and is 20 wide, while
        // one lying wholly outside shrinks to nothing.
        if (f.number != 0) {
            area = TRect<uint32_t>(f.areaLeft, f.areaTop, uint32_t(f.areaLeft) + f.areaWidth,
                                   uint32_t(f.areaTop) + f.areaHeight);
            area.left = std::min(area.left, width);
            area.right = std::min(area.right, width);
            area.top = std::min(area.top, height);
            area.bottom = std::min(area.bottom, height);
        }
        if (area.IsEmpty() || area.Width() < minW || area.Height() < minH)
            continue;
        // The first frame that passes the size check sets film type and format for the whole run;
        // rejected frames have no say.
        if (first) {
            mDetectedNegative = f.filmType == kNegativeFilmType ? 1 : 0;
            filmSize = f.filmFormat;
            first = false;
        }
        SCapsResult r{};
        r.area = area;
        // Without takeFilmType the preview decides, and a preview that is not a CFImage counts as
        // negative.
        r.negative = uint8_t(mParam.takeFilmType ? mDetectedNegative
                                                 : (preview->IsNegativeFilm() ||
                                                            !dynamic_cast<CFImage*>(preview)
                                                        ? 1
                                                        : 0));
        // Formats 0 and 1 depend on the shape: a 360 x 240 area gets 0, a 240 x 360 or square one
        // gets the examined rotation. Formats 4 to 7 take that rotation whatever their shape, and
        // the rest keep the 0 from initialisation.
        if (f.filmFormat <= 1)
            r.rotation = area.Width() > area.Height() ? 0 : int32_t(rotation);
        else if (f.filmFormat >= 4 && f.filmFormat <= 7)
            r.rotation = int32_t(rotation);
        r.baseRed = f.baseRed;
        r.baseGreen = f.baseGreen;
        r.baseBlue = f.baseBlue;
        results.push_back(r);
    }
    return results.empty() ? kNoFrameFound : 0;
}

// Takes the preview's raw pixels into a temporary buffer that lives just for the search. The
// preview's dimensions and resolution are narrowed to 16 bits for the search's header.
short CThumbnailThread::GetCAPSResult(CAPS2_SEARCH_RESULT& result) {
    CImage* preview = mParam.preview;
    const unsigned long size = preview->GetRawDataSize(0, 0);
    std::unique_ptr<unsigned char[]> pixels(new (std::nothrow) unsigned char[size]);
    if (!pixels)
        return MemoryError();
    if (short err = preview->GetRawData(pixels.get(), 0, 0, 0, 0))
        return err;
    CAPS2_IMAGE_INFO info{uint16_t(preview->GetWidth()), uint16_t(preview->GetHeight()),
                          uint16_t(preview->GetResolution()), uint16_t(preview->GetResolution()),
                          uint16_t(preview->GetRawDataSize(0, 1))};
    return ExecuteCAPS(info, pixels.get(), result);
}

short CThumbnailThread::ExecuteCAPS(CAPS2_IMAGE_INFO& info, unsigned char* pixels,
                                    CAPS2_SEARCH_RESULT& result) {
    short vRefNum = 0;
    long dirID = 0;
    // The search's settings are installed driver data, with the other driver files.
    if (short err = kFindPrefDriverFolder(&vRefNum, &dirID, true))
        return err;
    Str255 name{};
    GetIndString(name, CScanner::Is2ndScanner() ? kDriverFilesList2nd : kDriverFilesList,
                 kFrameSearchItem);
    FSSpec spec{};
    if (OSErr err = FSMakeFSSpec(vRefNum, int32_t(dirID), name, &spec))
        return err;
    // Without its settings the search finds nothing: a settings file that is missing, not a
    // regular file, too large or malformed is a file of the driver's that cannot be used (the
    // refusal names it on standard error), not an empty glass.
    if (CAPS2_Initialize(&spec) != 0)
        return fnfErr;
    int code = CAPS2_SearchOnPreview(&info, pixels, &result, kSearchBothTypes);
    // The second pass runs without a user interface, or when the run is neither interactive nor
    // search-only. An interactive run with a user interface keeps the areas as first found.
    const bool refine =
        mParam.noUserInterface || (!mParam.interactive && !mParam.searchOnly);
    if (code == 0 && refine) {
        for (uint16_t i = 0; i < result.count && code == 0; ++i) {
            CAPS2_FRAME_INFO& f = result.frame[i];
            // Each numbered frame is adjusted in place with a target 4 pixels smaller each way,
            // height before width: 240 x 360 (height x width) asks for 236 and 356. The first
            // nonzero code ends the loop and becomes the result.
            if (f.number != 0)
                code = CAPS2_SelectScanArea(&f, kSearchBothTypes, int(f.areaHeight) - 4,
                                            int(f.areaWidth) - 4);
        }
    }
    if (code == kCapsNoMemory)
        return memFullErr;
    if (code == kSearchNoHolder)
        return kNoFrameFound;
    return short(code);
}

// The caller owns the returned image. Running out of memory gives null, which RunOnce turns into a
// memory error, while other exceptions pass through to its handler.
CFImage* CThumbnailThread::CreateNewThumbnailImage(const TRect<uint32_t>& area, long resolution,
                                                   long rotation, bool negative, uint32_t red,
                                                   uint32_t green, uint32_t blue) {
    CImage* preview = mParam.preview;
    try {
        return new CFImage(negative, Rect(TRect<int16_t>(area)), resolution,
                           long(preview->GetRawBPP()), long(preview->GetRawSPP()), rotation,
                           kImageClassFilm, red, green, blue, 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
