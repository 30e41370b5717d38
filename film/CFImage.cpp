/*
 * Derives tone curves for a film picture by handing its raw pixels to an external exposure
 * library, and keeps, copies and saves the picture with the film data those curves depend on.
 * LivePreview is the entry point: it runs the library at once for a visible image and otherwise
 * notes the area and leaves a pending flag, which SetVisible and GetFirstGamma look for. Scan
 * resolution, bit depth and the exposure record are shared by the film images, so SetFilmScanInfo
 * has to come before the live preview that should use them. Flatten appends a big-endian film
 * extension to the base class's record, and CreateImage reads it back.
 */
#include "film/CFImage.h"

#include "core/types/UGeometry.h"
#include "makerlibs/QXAM7731.h"
#include "pipeline/device/CScanFlow.h"
#include "toolbox/MacErrors.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <vector>

CFImage::AgData CFImage::sAgData{};
uint32_t CFImage::sScanResolutionX = 600;
uint32_t CFImage::sScanResolutionY = 600;
uint32_t CFImage::sScanBits = 8;
bool CFImage::sIsHQMode = false;
// Counts the living film images. The constructor resets the shared scan data when the count
// becomes 1, but not sIsHQMode, which therefore carries over from one series to the next.
CRefCount CFImage::sReference;

namespace {

// Offsets in the film extension.
constexpr size_t kExtTag = 0;
// A single byte, which is why SwapExtension leaves it out; bytes 5 to 7 stay zero.
constexpr size_t kExtNegative = 4;
constexpr size_t kExtAGMode = 8;
constexpr size_t kExtRatio = 12;
constexpr size_t kExtSecondRatio = 16;
constexpr size_t kExtLastRatio = 20;
constexpr size_t kExtAgData = 24;
// The exposure record takes the 44 bytes from 24 to 68. The 21 swapped words cover 42 of them.
constexpr size_t kExtLastArea = 68;
constexpr size_t kExtBase = 76;
// The exposure record's 16-bit words that are swapped; its last two bytes are not.
constexpr size_t kAgSwappedWords = 21;

// The value of the scan flow's widening field at which 8-bit pixels go through DoDegamma before
// the library sees them.
constexpr uint32_t kWidening8To16 = 3;

// Does nothing on a big-endian host. Reversing bytes is its own inverse, so the same call serves
// for writing and for reading.
template <size_t N>
void SwapToBig(unsigned char* p) {
    if constexpr (std::endian::native == std::endian::little)
        std::reverse(p, p + N);
}

// Copies through memcpy because a field may lie at an address not aligned for T, where a direct
// pointer read would be undefined.
template <class T>
T Get(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
void Put(unsigned char* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

// Inverted rectangles count as empty too. Callers pass an empty one to mean the whole image.
bool EmptyRect(const Rect& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

bool SameRect(const Rect& a, const Rect& b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

// Swaps the whole extension in place, in either direction. A field added to the layout has to be
// added here as well, or records will not carry over between hosts of different byte order.
void SwapExtension(unsigned char* ext) {
    for (size_t at : {kExtTag, kExtAGMode, kExtRatio, kExtSecondRatio, kExtLastRatio})
        SwapToBig<4>(ext + at);
    CFImage::GetAGDataSwapHostToBig(ext + kExtAgData);
    for (size_t i = 0; i < 4; ++i)
        SwapToBig<2>(ext + kExtLastArea + 2 * i);
    for (size_t i = 0; i < 3; ++i)
        SwapToBig<4>(ext + kExtBase + 4 * i);
}

// Handles one colour's table and swaps whatever the host is; the check of the byte order is in
// GetFGSwapHostToBig.
void SwapTable(unsigned short* table) {
    if (!table)
        return;
    for (uint32_t i = 0; i < kGammaEntries; ++i)
        table[i] = uint16_t(table[i] << 8 | table[i] >> 8);
}

} // namespace

CFImage::CFImage(bool negative, const Rect& bounds, long resolution, long bitsPerSample,
                 long samplesPerPixel, long rotation, EImageClass imageClass, uint32_t baseRed,
                 uint32_t baseGreen, uint32_t baseBlue, long mirror)
    : CImage(bounds, resolution, bitsPerSample, samplesPerPixel, rotation, imageClass, mirror),
      mNegative(negative), mBase{baseRed, baseGreen, baseBlue} {
    if (sReference.AddRef() == 1) {
        // The first film image of a series: nothing is known of the film scan yet.
        sScanResolutionX = sScanResolutionY = 600;
        sScanBits = 8;
        sAgData.fill(0);
    }
}

// Once the last film image is gone the count is cleared, so the next one constructed starts a new
// series with default scan data.
CFImage::~CFImage() {
    if (sReference.Release() < 1)
        sReference.Clear();
}

// --- Class-wide state ------------------------------------------------------------------------

void CFImage::SetFilmScanInfo(uint32_t xResolution, uint32_t yResolution, uint32_t bits,
                              const void* agData) {
    sScanResolutionX = xResolution;
    sScanResolutionY = yResolution;
    sScanBits = bits;
    // Without a record the previous one stays in force, while the resolutions and bits are
    // replaced regardless.
    if (agData)
        std::memcpy(sAgData.data(), agData, kAgDataSize);
}

void CFImage::GetUploadAGData(void* data) {
    if (data)
        std::memcpy(data, sAgData.data(), kAgDataSize);
}

void CFImage::GetAGData(void* data) const {
    if (data)
        std::memcpy(data, mAgData.data(), kAgDataSize);
}

void CFImage::SetAGData(const void* data) {
    if (data)
        std::memcpy(mAgData.data(), data, kAgDataSize);
}

void CFImage::SetIsNegativeFilm(bool negative) {
    mNegative = negative;
    MarkChanged();
    // The curves depend on the film type. An empty last area can match no real area, so the next
    // live preview must run the library again, and an empty pending area stands for the whole
    // image.
    mLastArea = Rect{};
    mPendingArea = Rect{};
    FetchBase2ndGamma();
}

void CFImage::GetNegaBase(uint32_t& red, uint32_t& green, uint32_t& blue) const {
    red = mBase[0];
    green = mBase[1];
    blue = mBase[2];
}

void CFImage::SetNegaBase(uint32_t red, uint32_t green, uint32_t blue) {
    mBase = {red, green, blue};
}

// --- First gamma and visibility --------------------------------------------------------------

void CFImage::SetFirstGamma(unsigned short* tables) {
    CImage::SetFirstGamma(tables);
    // These tables did not come from a live preview. Forgetting the last area keeps a later
    // preview from taking them for its own result, and dropping the pending one keeps it from
    // replacing them unasked.
    mLastArea = Rect{};
    SetPendingWork(kPendingSubclassWork, 0);
}

void CFImage::GetFirstGamma(unsigned short** red, unsigned short** green, unsigned short** blue) {
    if (IsLivePreviewPending())
        LivePreview(mPendingArea, false, nullptr, false);
    CImage::GetFirstGamma(red, green, blue);
}

// The preview is forced because the image still counts as hidden until the base call; unforced, it
// would only be put off again. It does not redraw, since the base call does the rendering.
short CFImage::SetVisible(unsigned char visible) {
    // Shown again: the live preview put off while hidden runs before the pending re-render,
    // which needs its curves.
    if (visible && !IsVisible() && IsLivePreviewPending())
        LivePreview(mPendingArea, false, nullptr, true);
    return CImage::SetVisible(visible);
}

// --- Live preview ----------------------------------------------------------------------------

short CFImage::LivePreview(const Rect& area, bool redraw, unsigned short* outputCurves,
                           bool force) {
    if (GetImageClass() != kImageClassFilm)
        return 0;
    // While hidden, only the latest area is remembered, along with whether a redraw was wanted. A
    // caller's outputCurves stay unfilled in this case although the answer is 0.
    if (!force && !IsVisible()) {
        SetPendingWork(0, kPendingSubclassWork | (redraw ? kPendingRender : 0));
        mPendingArea = area;
        return 0;
    }
    short err = 0;
    try {
        err = RunLivePreview(area, redraw, outputCurves);
    } catch (const LException& e) {
        err = short(e.GetErrorCode());
    } catch (const std::bad_alloc&) {
        err = memFullErr;
    }
    // Cleared after a failure too, so a preview that failed is not tried again just because the
    // image is shown.
    SetPendingWork(kPendingSubclassWork, 0);
    return err;
}

// Works out the curves for the area and installs them as the first gamma, or keeps the present
// ones when nothing they depend on here has changed. Images without three samples per pixel, or
// without raw data, are left alone and answer 0.
short CFImage::RunLivePreview(const Rect& requested, bool redraw, unsigned short* outputCurves) {
    if (GetRawSPP() != 3)
        return 0;
    if (OSErr err = LoadRawImage())
        return err;
    unsigned char* raw = GetRawImage();
    if (!raw)
        return 0;
    SetScanFlow(nullptr);

    const long width = GetWidth(), height = GetHeight();
    const Rect whole{0, 0, int16_t(height), int16_t(width)};
    const Rect area = EmptyRect(requested) ? whole : requested;
    if (area.left < 0 || area.top < 0 || area.right > width || area.bottom > height)
        return paramErr;
    // With mAGMode on, the image's own ratio is ignored and 100 is used. Comparing this effective
    // value below means that switching the mode reruns the library only if the ratio really
    // differs.
    const uint32_t ratio = mAGMode ? 100 : mRatio;

    // Same area and ratio: the installed curves still hold and are just switched on. A caller
    // wanting outputCurves forces a run, because that second set is not kept anywhere.
    if (SameRect(area, mLastArea) && ratio == mLastRatio && !outputCurves) {
        Use1stGamma(1);
    } else {
        SImageParam pixels{GetRawBPP() == 16 ? 48u : 24u, uint32_t(width), uint32_t(height),
                           uint32_t(GetRowBytes()), raw};
        // Declared outside the condition so that the buffer lives until the library call is over.
        // It holds three 16-bit samples per pixel: 100 by 50 pixels need 15000.
        std::vector<uint16_t> linear;
        if (GetScanFlow() && GetScanFlow()->widening == kWidening8To16 && pixels.bits == 24) {
            linear.resize(size_t(width) * size_t(height) * 3);
            if (short err = DoDegamma(&pixels, linear.data(), 0))
                return err;
        }
        std::vector<uint16_t> curvesA(size_t(kGammaEntries) * 3), curvesB(size_t(kGammaEntries) * 3);

        // The library gets the start of the full picture and its row bytes; the area is given by
        // offset and size. The depth is read from pixels rather than from the raw image, so it is
        // taken after the step above.
        const QXAM_IMAGE_INFO image{uint32_t(area.left),
                                    uint32_t(area.top),
                                    uint32_t(area.right - area.left),
                                    uint32_t(area.bottom - area.top),
                                    3,
                                    uint16_t(pixels.bits == 48 ? 16 : 8),
                                    uint32_t(Reso_(GetResolution())),
                                    uint32_t(Reso_(GetResolution())),
                                    1,
                                    uint16_t(mNegative ? 1 : 0),
                                    pixels.rowBytes};
        // The same area expressed at the film scan's resolution. Only its width and height are
        // passed on.
        TRect<double> inImage(area.left, area.top, area.right, area.bottom), inScan;
        GetContrastBounds(short(GetResolution()), short(GetResolution()), inImage,
                          short(sScanResolutionX), short(sScanResolutionY), inScan);
        const QXAM_SCAN_INFO scan{uint32_t(Reso_(long(sScanResolutionX))),
                                  uint32_t(Reso_(long(sScanResolutionY))), sScanBits,
                                  uint32_t(inScan.Width()), uint32_t(inScan.Height())};
        // The library is given this image's copy, so anything it writes there leaves the shared
        // record as the scan delivered it for the next image.
        mAgData = sAgData;
        const uint8_t hq = sIsHQMode ? 1 : 0;
        // The base is the film's colour, the same under every area of it: an area cut inside
        // a frame (a frame of the strip's preview, a crop) holds no unexposed film, and without
        // the base its colours would be guessed from its own content.
        const auto low16 = [&](size_t c) { return uint16_t(mBase[c] & 0xFFFF); };
        const int32_t result =
            DoAgFunc(pixels.data, &image, mAgData.data(), curvesA.data(), curvesB.data(), &scan, 0,
                     &hq, uint8_t(ratio), low16(0), low16(1), low16(2));
        ++mLibraryRuns;
        // Only the low byte of the result counts. On an error the function leaves before touching
        // the tables or the last area, so the earlier curves stay valid and reusable.
        if (const uint8_t code = uint8_t(result))
            return code;

        // De-interleaved: the red table, then the green, then the blue.
        std::vector<uint16_t> tables(size_t(kGammaEntries) * 3);
        // Entry i of colour c moves from i * 3 + c to c * kGammaEntries + i. For example, element
        // 7 is green's entry 2 and lands at kGammaEntries + 2. The target needs room for three
        // full tables.
        const auto split = [&](const std::vector<uint16_t>& interleaved, uint16_t* out) {
            for (uint32_t c = 0; c < 3; ++c)
                for (uint32_t i = 0; i < kGammaEntries; ++i)
                    out[size_t(c) * kGammaEntries + i] = interleaved[size_t(i) * 3 + c];
        };
        split(curvesB, tables.data());
        // The base version is called directly, because the override in this class treats its
        // tables as foreign and would forget the last area.
        CImage::SetFirstGamma(tables.data());
        MarkChanged();
        mLastArea = area;
        mLastRatio = ratio;
        if (outputCurves)
            split(curvesA, outputCurves);
    }
    // Reached with reused curves as well, so a requested redraw happens even when the library did
    // not run.
    if (redraw)
        return ImageProcessing(0, height, 1, 1);
    return 0;
}

// --- Copy --------------------------------------------------------------------------------------

CFImage* CFImage::CopyImage(const Rect& requested) {
    const Rect& bounds = GetBounds();
    const Rect area = EmptyRect(requested) ? bounds : requested;
    if (area.left < bounds.left || area.top < bounds.top || area.right > bounds.right ||
        area.bottom > bounds.bottom || EmptyRect(area))
        return nullptr;
    const int16_t w = int16_t(area.right - area.left), h = int16_t(area.bottom - area.top);
    try {
        auto copy = std::make_unique<CFImage>(mNegative, Rect{0, 0, h, w}, GetResolution(),
                                              long(GetRawBPP()), long(GetRawSPP()),
                                              long(GetRotate()), GetImageClass(), mBase[0],
                                              mBase[1], mBase[2], GetMirror() ? 1 : 0);
        copy->mRatio = mRatio;
        copy->mLastRatio = mLastRatio;
        copy->mAgData = mAgData;
        copy->mAGMode = mAGMode;
        std::vector<unsigned char> rows(size_t(copy->GetRowBytes()) * size_t(h));
        // Raw data is addressed from the image's corner, not in bounds coordinates: with bounds
        // starting at 100, an area at 150 is read from column 50.
        if (GetRawData(rows.data(), uint32_t(area.left - bounds.left),
                       uint32_t(area.top - bounds.top), uint32_t(w), uint32_t(h)) != noErr)
            return nullptr;
        if (copy->SetRawData(0, h, rows.data()) != noErr)
            return nullptr;
        return copy.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// --- Flattened record ----------------------------------------------------------------------------

void CFImage::GetAGDataSwapHostToBig(unsigned char* data) {
    for (size_t i = 0; i < kAgSwappedWords; ++i)
        SwapToBig<2>(data + 2 * i);
}

void CFImage::SetAGDataSwapBigToHost(unsigned char* data) {
    GetAGDataSwapHostToBig(data);
}

void CFImage::GetFGSwapHostToBig(unsigned short* table) {
    if constexpr (std::endian::native == std::endian::little)
        SwapTable(table);
}

void CFImage::SetFGSwapBigToHost(unsigned short* red, unsigned short* green, unsigned short* blue) {
    for (unsigned short* table : {red, green, blue})
        GetFGSwapHostToBig(table);
}

void CFImage::FlattenSwapHostToBig(unsigned char* extension) {
    SwapExtension(extension);
}

void CFImage::FlattenSwapBigToHost(unsigned char* extension) {
    SwapExtension(extension);
}

// With a null buffer, answers the size needed; otherwise writes the record and answers 0 or an
// error. The base part comes first and the film extension directly after it.
long CFImage::Flatten(unsigned char* buffer, unsigned long capacity) {
    // The record is written shown, which may add the picture: its size is known only then.
    if (buffer && !IsVisible())
        SetVisible(true);
    const long baseSize = CImage::Flatten(nullptr, 0);
    if (!buffer)
        return baseSize + long(kFilmExtensionSize);
    if (capacity < uint64_t(baseSize) + kFilmExtensionSize)
        return paramErr;
    if (const long err = CImage::Flatten(buffer, capacity))
        return err;
    const uint32_t kind = kFlattenKindFilm;
    // Overwrites the first four bytes, so it has to follow the base class's write. They mark the
    // record as a film image.
    Put(buffer, kind);
    SwapToBig<4>(buffer);

    unsigned char* ext = buffer + baseSize;
    // Clears the gaps that no field fills, such as the three bytes after the negative flag, so no
    // leftover memory gets into the record.
    std::memset(ext, 0, kFilmExtensionSize);
    Put<uint32_t>(ext + kExtTag, kFilmExtensionTag);
    ext[kExtNegative] = mNegative ? 1 : 0;
    Put<uint32_t>(ext + kExtAGMode, mAGMode ? 1 : 0);
    Put<uint32_t>(ext + kExtRatio, mRatio);
    Put<uint32_t>(ext + kExtSecondRatio, mSecondRatio);
    Put<uint32_t>(ext + kExtLastRatio, mLastRatio);
    std::memcpy(ext + kExtAgData, sAgData.data(), kAgDataSize);
    const int16_t area[4] = {mLastArea.top, mLastArea.left, mLastArea.bottom, mLastArea.right};
    for (size_t i = 0; i < 4; ++i)
        Put<int16_t>(ext + kExtLastArea + 2 * i, area[i]);
    for (size_t c = 0; c < 3; ++c)
        Put<uint32_t>(ext + kExtBase + 4 * c, mBase[c]);
    // The fields above are put in host order and swapped together once. Anything written after
    // this call would keep the host's order.
    FlattenSwapHostToBig(ext);
    return 0;
}

// Builds an image from a flattened record. The caller owns it; on failure the answer is null and
// the reason goes to error, which may itself be null.
CImage* CFImage::CreateImage(const unsigned char* record, unsigned long size, OSErr* error) {
    OSErr scratch = noErr;
    OSErr& err = error ? *error : scratch;
    // Eight bytes are the least needed to read the version at offset 4.
    if (!record || size < 8) {
        err = eofErr;
        return nullptr;
    }
    if (Get<uint32_t>(record + 4) != kFlattenVersion) {
        err = paramErr;
        return nullptr;
    }
    SFlattenLayout layout{};
    err = CheckFlattenRecord(record, size, layout);
    if (err != noErr)
        return nullptr;
    try {
        // The film type and the zero bases are only initial values; CreateImageSelf replaces them
        // from the extension.
        auto image = std::make_unique<CFImage>(true, layout.bounds, layout.resolution,
                                               long(layout.bitsPerSample),
                                               long(layout.samplesPerPixel), long(layout.rotation),
                                               layout.imageClass, 0, 0, 0, 0);
        err = image->CreateImageSelf(record, size);
        return err == noErr ? image.release() : nullptr;
    } catch (const LException& e) {
        // Only negative codes are passed on; an exception carrying 5, say, is reported as ioErr.
        err = e.GetErrorCode() < 0 ? OSErr(e.GetErrorCode()) : OSErr(ioErr);
    } catch (const std::bad_alloc&) {
        err = memFullErr;
    }
    return nullptr;
}

OSErr CFImage::CreateImageSelf(const unsigned char* record, unsigned long size) {
    if (OSErr err = CImage::CreateImageSelf(record, size))
        return err;
    // The extension follows the base record as the writer sized it for this image (which may
    // reserve more than its parts use).
    const long baseSize = CImage::Flatten(nullptr, 0);
    // A negative size is an error from the base class and is tested first, before the conversion
    // to unsigned could turn it into a huge number.
    if (baseSize < 0 || uint64_t(baseSize) + kFilmExtensionSize > size)
        return eofErr;
    unsigned char ext[kFilmExtensionSize];
    std::memcpy(ext, record + baseSize, kFilmExtensionSize);
    // Swapped in a local copy, since the caller's record is const and must stay as it is.
    FlattenSwapBigToHost(ext);
    mNegative = ext[kExtNegative] != 0;
    mAGMode = uint8_t(Get<uint32_t>(ext + kExtAGMode)) != 0;
    mRatio = Get<uint32_t>(ext + kExtRatio);
    mSecondRatio = Get<uint32_t>(ext + kExtSecondRatio);
    mLastRatio = Get<uint32_t>(ext + kExtLastRatio);
    // Goes to the shared record, the one Flatten saves. It follows construction, which would have
    // zeroed it for the first image of a series.
    std::memcpy(sAgData.data(), ext + kExtAgData, kAgDataSize);
    // Stored as top, left, bottom, right. With the restored ratio, a later preview of the same
    // area counts as done and does not run the library.
    mLastArea = Rect{Get<int16_t>(ext + kExtLastArea), Get<int16_t>(ext + kExtLastArea + 2),
                     Get<int16_t>(ext + kExtLastArea + 4), Get<int16_t>(ext + kExtLastArea + 6)};
    for (size_t c = 0; c < 3; ++c)
        mBase[c] = Get<uint32_t>(ext + kExtBase + 4 * c);
    return noErr;
}
