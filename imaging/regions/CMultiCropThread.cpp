/*
 * Finds pictures in a scanned image and cuts them out, either straightened by the MC library or as
 * plain upright crops. DoSearchOnImage yields polygons; SetAdjustImageParam hands a selection of
 * them to the thread, whose Run loop works through them in DoJob and broadcasts each finished
 * picture. mResult holds one picture at a time and is freed before the next is made. When a job
 * ends, its code goes to the scanner and the thread suspends itself, so parameters for another job
 * must be set before it is resumed.
 */
#include "imaging/regions/CMultiCropThread.h"

#include "classlib/LException.h"
#include "core/support/CCommonRoutine.h"
#include "core/support/StringLists.h"
#include "core/types/EColorMode.h"
#include "core/support/StBundleRes.h"
#include "imaging/regions/MCAdjustImage.h"
#include "imaging/regions/MCParam.h"
#include "imaging/regions/MCSearch.h"
#include "pipeline/device/CScanner.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/Timer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr SInt16 kMultiCropSettingsItem = 6;
constexpr UInt32 kYieldInterval = 30; // ticks between yields of a job

uint32_t Channels(uint32_t mode) {
    return IsColorMode(EColorMode(mode)) ? 3 : 1;
}
uint32_t BytesPerSample(uint32_t mode) {
    return Is16bitMode(EColorMode(mode)) ? 2 : 1;
}

// Casting a double outside the int32_t range is undefined, so such values are pinned to the
// limits. The negated comparison also catches NaN, which becomes INT32_MIN. Fractions are cut
// toward zero: -2.7 gives -2.
int32_t Truncate(double v) {
    if (!(v > -2147483648.0))
        return INT32_MIN;
    if (v >= 2147483647.0)
        return INT32_MAX;
    return static_cast<int32_t>(v);
}

// Reads the model's settings file of the driver preferences folder into the library.
int LoadSettings() {
    short vRefNum = 0;
    long dirID = 0;
    OSErr err = kFindPrefDriverFolder(&vRefNum, &dirID, true);
    if (err != noErr)
        return err;
    Str255 name{};
    {
        // The file name comes from the string list of the framework's resources, which are current
        // only inside this block.
        StCurResAndSetFVResFile framework;
        GetIndString(name, kAnalysisFilesList, kMultiCropSettingsItem);
    }
    FSSpec spec{};
    err = FSMakeFSSpec(vRefNum, int32_t(dirID), name, &spec);
    if (err != noErr)
        return err;
    // A return of 1 from the library is reported as a missing file.
    return MC_Initialize(&spec) == 1 ? fnfErr : noErr;
}

// The library's record of an image; false when a field does not fit its 16 bits.
bool MakeImageInfo(const SMCImageInfo& image, uint32_t originX, uint32_t originY,
                   MC_IMAGE_INFO& info) {
    // At most 3 * 2 * 8 = 48, so this value needs no range check.
    const uint32_t bits = Channels(image.colorMode) * BytesPerSample(image.colorMode) * 8;
    const uint32_t fields[] = {
        image.width, image.height, image.xResolution, image.yResolution, image.rowBytes,
        originX,     originY};
    // The check comes before info is touched, so a refused image leaves it unchanged. For 24-bit
    // pixels the row length sets the tightest limit: 65535 / 3 = 21845 pixels.
    for (uint32_t v : fields)
        if (v > 0xffff)
            return false;
    info = MC_IMAGE_INFO{};
    info.width = uint16_t(image.width);
    info.height = uint16_t(image.height);
    info.xResolution = uint16_t(image.xResolution);
    info.yResolution = uint16_t(image.yResolution);
    info.rowBytes = uint16_t(image.rowBytes);
    info.bitsPerPixel = uint16_t(bits);
    info.originX = uint16_t(originX);
    info.originY = uint16_t(originY);
    return true;
}

short MemoryError() {
    const OSErr err = MemError();
    return err != noErr ? short(err) : short(memFullErr);
}

void RemoveAll(TArray<SPoly>& polygons) {
    if (polygons.GetCount() > 0)
        polygons.RemoveItemsAt(polygons.GetCount(), 1);
}

} // namespace

CMultiCropThread::CMultiCropThread(CScanner* scanner, unsigned long options,
                                   unsigned long stackSize)
    : CThread(options, stackSize), mScanner(scanner) {}

CMultiCropThread::~CMultiCropThread() {
    FreeResult();
}

// Nulling the pointer lets this run repeatedly, as it does before each picture, after each job and
// in the destructor, without freeing a block twice.
void CMultiCropThread::FreeResult() {
    kDisposePtr(static_cast<char*>(mResult.pixels));
    mResult.pixels = nullptr;
}

// The polygons are copied, but mSource shares the caller's pixel memory, which must stay valid
// until the job is over.
void CMultiCropThread::SetAdjustImageParam(const SMCImageInfo& source,
                                           const TArray<SPoly>& polygons, unsigned char whiteFrame,
                                           long first, long last, unsigned char plainCrop) {
    mSource = source;
    RemoveAll(mPolygons);
    for (ArrayIndexT i = 1; i <= ArrayIndexT(polygons.GetCount()); ++i)
        mPolygons.AddItem(polygons[i]);
    mWhiteFrame = whiteFrame;
    // first and last count from 1, and 0 means the respective end of the list: with three
    // polygons, 0 and 0 select 1 to 3. The list must be filled before its count is used here.
    mFirst = first == 0 ? 1 : uint32_t(first);
    mLast = last == 0 ? mPolygons.GetCount() : uint32_t(last);
    mPlainCrop = plainCrop;
}

// Returns 0 after the last picture, or the first error, which ends the job; pictures broadcast
// before that remain delivered.
short CMultiCropThread::DoJob() {
    short code = 0;
    UInt32 nextYield = 0;
    // Indices past the list end the job; they cannot name a polygon.
    const uint32_t last = std::min<uint32_t>(mLast, mPolygons.GetCount());
    for (uint32_t i = mFirst; i <= last; ++i) {
        // Read before each picture, so an error set on the scanner meanwhile stops the job between
        // two pictures.
        code = mScanner ? mScanner->GetScanError() : 0;
        if (code != 0)
            break;
        // nextYield starts at 0, so the first round normally yields at once and later ones after
        // 30 ticks, about half a second.
        if (TickCount() > nextYield) {
            CThread::Yield(nullptr);
            nextYield = TickCount() + kYieldInterval;
        }
        StCurResAndSetFVResFile framework;
        // Must come before the new picture is made, because both adjusting methods overwrite the
        // pointer in mResult.
        FreeResult();
        SPoly polygon = mPolygons[ArrayIndexT(i)];
        code = short(mPlainCrop ? DoAdjustImageSelf(polygon, mSource, mResult)
                                : DoAdjustImage(polygon, mSource, mResult, mWhiteFrame));
        if (code != 0)
            break;
        // Receivers get a pointer to mResult itself; its pixels are freed in the next round or at
        // the end of the job.
        BroadcastMessage(kMultiCropPictureMessage, &mResult);
    }
    return code;
}

// The loop has no exit: each resume runs one more job. Exceptions are turned into codes here, so a
// failed job still reports and suspends like a successful one.
void* CMultiCropThread::Run() {
    for (;;) {
        short code = 0;
        try {
            code = DoJob();
        } catch (const LException& e) {
            // An exception carrying code 0 becomes paramErr, since 0 would read as success.
            code = short(e.GetErrorCode() != 0 ? e.GetErrorCode() : paramErr);
        } catch (const std::bad_alloc&) {
            code = memFullErr;
        } catch (...) {
            code = paramErr;
        }
        FreeResult();
        // The code is stored before suspending, so it is in place while the thread sleeps; a
        // successful job stores 0.
        if (mScanner)
            mScanner->SetScanError(code);
        Suspend();
    }
}

// Coordinates lose their fractions here, so converting with Picinfo2Poly afterwards does not
// restore them.
void CMultiCropThread::Poly2Picinfo(const SPoly* polygon, MC_PICTURE_INFO* picture) {
    picture->min = {Truncate(polygon->rect.left), Truncate(polygon->rect.top)};
    picture->max = {Truncate(polygon->rect.right), Truncate(polygon->rect.bottom)};
    for (int i = 0; i < 4; ++i)
        picture->corner[i] = {Truncate(polygon->point[i].x), Truncate(polygon->point[i].y)};
}

void CMultiCropThread::Picinfo2Poly(const MC_PICTURE_INFO* picture, SPoly* polygon) {
    polygon->rect.SetRect(TPoint<double>(picture->min.x, picture->min.y),
                          TPoint<double>(picture->max.x, picture->max.y));
    for (int i = 0; i < 4; ++i)
        polygon->point[i] = TPoint<double>(picture->corner[i].x, picture->corner[i].y);
}

// polygons and count may each be null. The settings are loaded anew for every search, and if that
// fails both outputs keep their old contents.
int CMultiCropThread::DoSearchOnImage(const SMCImageInfo& image, EGetCropMode mode,
                                      TArray<SPoly>* polygons, unsigned long* count) {
    const int err = LoadSettings();
    if (err != noErr)
        return err;
    if (polygons)
        RemoveAll(*polygons);
    if (count)
        *count = 0;

    MC_SEARCH_RESULT result{};
    MC_IMAGE_INFO info{};
    int code = kNothingFound;
    if (MakeImageInfo(image, image.left, image.top, info) && image.pixels)
        code = MC_SearchOnImage(&info, image.pixels, &result);
    // Entry 0 of the result is the union and the pictures start at 1, so fewer than two entries
    // means no picture. This replaces any code the library returned.
    if (result.count < 2)
        code = kNothingFound;
    if (code != 0)
        return code;

    TArray<SPoly> found;
    if (mode & kCropModeUnion) {
        // For a single picture the union is that picture, and copying it keeps its own, possibly
        // tilted, corners.
        if (result.count == 2)
            result.picture[0] = result.picture[1];
        SPoly all;
        Picinfo2Poly(&result.picture[0], &all);
        // A union of several pictures gets upright corners taken from its rectangle, in the order
        // top left, bottom left, bottom right, top right.
        if (result.count > 2) {
            all.point[0] = all.rect.TopLeft();
            all.point[1] = all.rect.BottomLeft();
            all.point[2] = all.rect.BottomRight();
            all.point[3] = all.rect.TopRight();
        }
        found.AddItem(all);
    }
    if (mode & kCropModePictures) {
        for (int i = 1; i < result.count; ++i) {
            SPoly picture;
            Picinfo2Poly(&result.picture[i], &picture);
            found.AddItem(picture);
        }
    }
    // Also reached when mode has neither flag set.
    if (found.GetCount() == 0)
        return kNothingFound;
    const uint32_t limit = (mode & kCropModeUnion) ? 11 : 10;
    if (found.GetCount() > limit)
        found.RemoveItemsAt(found.GetCount() - limit, ArrayIndexT(limit));
    if (polygons)
        for (ArrayIndexT i = 1; i <= ArrayIndexT(found.GetCount()); ++i)
            polygons->AddItem(found[i]);
    if (count)
        *count = result.count - 1u;
    return 0;
}

int CMultiCropThread::DoAdjustImage(SPoly& polygon, const SMCImageInfo& source,
                                    SMCImageInfo& result, unsigned char whiteFrame) {
    // The straightening reads the settings of the last search; without one, it loads them.
    if (MC_GetParam().BasisResolution < 1) {
        const int err = LoadSettings();
        if (err != noErr)
            return err;
    }
    // Corners are clamped on a copy, leaving the caller's polygon as it is. Clearing result first
    // means that every error return leaves null pixels.
    SPoly poly = polygon;
    result = SMCImageInfo{};
    const double resolution = double(CScanner::GetDPI(kDefaultResPreview, 0));
    // Brings the source's origin from its own resolution to that of the preview: with a preview at
    // 75 dpi, 600 at 300 dpi becomes 150. A source resolution of 0 gives 0 and avoids the
    // division.
    auto convert = [&](uint32_t v, uint32_t from) {
        return from == 0
                   ? 0u
                   : uint32_t(std::clamp(std::trunc(v * resolution / from), 0.0, 4294967295.0));
    };
    MC_IMAGE_INFO info{};
    if (!MakeImageInfo(source, convert(source.left, source.xResolution),
                       convert(source.top, source.yResolution), info) ||
        !source.pixels)
        return memFullErr;
    for (TPoint<double>& p : poly.point) {
        // std::clamp needs a lower bound no greater than the upper one; the inner max ensures that
        // for an inverted rectangle, whose points then all take the lower bound.
        p.x = std::clamp(p.x, poly.rect.left, std::max(poly.rect.left, poly.rect.right));
        p.y = std::clamp(p.y, poly.rect.top, std::max(poly.rect.top, poly.rect.bottom));
    }
    MC_PICTURE_INFO picture{};
    Poly2Picinfo(&poly, &picture);
    // Corner 0 is joined to corners 1 and 3 by the two sides meeting there; if either has no
    // length after truncation, there is no picture to straighten.
    if (picture.corner[0] == picture.corner[1] || picture.corner[0] == picture.corner[3])
        return kGeneralErr;

    MC_IMAGE_INFO out{};
    void* pixels = nullptr;
    const int code =
        MC_AdjustImage(&info, source.pixels, &picture, &out, &pixels, whiteFrame ? 1 : 0);
    // Tested before code, so without a block the memory error is returned even if the library gave
    // a code of its own.
    if (!pixels)
        return MemoryError();
    if (code != 0 || out.width == 0 || out.height == 0) {
        // The library's block belongs to this method until it is stored in result, so a failure
        // has to free it here.
        kDisposePtr(static_cast<char*>(pixels));
        if (code != 0)
            return code == kMCOutOfMemory ? memFullErr : code;
        return kGeneralErr;
    }
    result.width = out.width;
    result.height = out.height;
    // Rows are packed without padding: 100 pixels of 16-bit colour take 600 bytes.
    result.rowBytes = out.width * Channels(source.colorMode) * BytesPerSample(source.colorMode);
    result.xResolution = source.xResolution;
    result.yResolution = source.yResolution;
    result.pixels = pixels;
    return 0;
}

// Copies the polygon's bounding rectangle without rotation; its corner points are not used. On
// success result owns a new block, while resolution, colour mode and origin are those of the
// source.
int CMultiCropThread::DoAdjustImageSelf(const SPoly& polygon, const SMCImageInfo& source,
                                        SMCImageInfo& result) {
    result = source;
    result.pixels = nullptr;
    // Negative sizes and NaN become 0, and fractions are dropped: 10.9 gives 10.
    auto size = [](double v) { return v > 0 ? uint32_t(std::min(v, 4294967295.0)) : 0u; };
    const uint32_t bytesPerPixel = Channels(source.colorMode) * BytesPerSample(source.colorMode);
    result.width = size(polygon.rect.right - polygon.rect.left);
    result.height = size(polygon.rect.bottom - polygon.rect.top);
    const uint64_t rowBytes = uint64_t(result.width) * bytesPerPixel;
    const uint64_t bytes = rowBytes * result.height;
    // Once rowBytes fits 32 bits, its product with a 32-bit height cannot overflow 64 bits; if it
    // does not fit, the first test already rejects the crop.
    if (rowBytes > 0xffffffffu || bytes > fv::regions::kMaxWorkingBytes)
        return memFullErr;
    result.rowBytes = uint32_t(rowBytes);
    char* block = kNewPtr(long(bytes));
    if (!block)
        return MemoryError();
    const int64_t left = Truncate(polygon.rect.left);
    const int64_t top = Truncate(polygon.rect.top);
    // Offsets are relative to the source's origin: polygon left 120 with source left 100 skips 20
    // pixels. A polygon starting before the source uses 0, so copying begins at the source's edge.
    const int64_t dx = left < int64_t(source.left) ? 0 : left - source.left;
    const int64_t dy = top < int64_t(source.top) ? 0 : top - source.top;
    // Only what lies inside the source is copied; the rest of the block stays zero.
    const uint64_t sourceRowBytes = uint64_t(source.width) * bytesPerPixel;
    const uint64_t offset = uint64_t(dx) * bytesPerPixel;
    // With a source row of 300 bytes, an offset of 240 and a crop row of 150, only 60 bytes are
    // copied. The comparison keeps the unsigned subtraction from wrapping when the crop starts
    // beyond the row.
    const uint64_t copyBytes =
        offset >= sourceRowBytes ? 0 : std::min<uint64_t>(rowBytes, sourceRowBytes - offset);
    const auto* src = static_cast<const uint8_t*>(source.pixels);
    for (uint64_t row = 0; row < result.height && src && copyBytes > 0; ++row) {
        const uint64_t y = uint64_t(dy) + row;
        if (y >= source.height)
            break;
        // The crop's rows are packed, while the source is stepped by its own rowBytes, which may
        // include padding.
        std::memcpy(block + row * rowBytes, src + y * source.rowBytes + offset, copyBytes);
    }
    result.pixels = block;
    return 0;
}
