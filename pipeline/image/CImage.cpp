// The image object: construction, raw rows, visibility, the offscreen mapping and the
// creators' registry.
#include "pipeline/image/CImage.h"

#include "classlib/LGWorld.h"
#include "core/support/CCommonRoutine.h"
#include "pipeline/device/CScanFlow.h"
#include "pipeline/imageops/UImage.h"
#include "toolbox/MacErrors.h"
#include "toolbox/QuickDrawGWorlds.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

std::vector<SImageCreator> CImage::sCleators;

namespace {

long RectWidth(const Rect& r) {
    // An inverted rectangle counts as empty: left 10 and right 4 give 0, not -6, which would
    // become a huge size once cast to unsigned.
    return std::max<long>(0, long(r.right) - long(r.left));
}

long RectHeight(const Rect& r) {
    return std::max<long>(0, long(r.bottom) - long(r.top));
}

} // namespace

void CImage::RawDeleter::operator()(unsigned char* p) const {
    kDisposePtr(reinterpret_cast<char*>(p));
}

// Rows are packed without padding: 100 pixels of three 8-bit samples take 300 bytes, of three
// 16-bit samples 600. The division by 8 comes first, so samples of fewer than 8 bits would give a
// row size of 0.
CImage::CImage(const Rect& bounds, long resolution, long bitsPerSample, long samplesPerPixel,
               long rotation, EImageClass imageClass, long mirror)
    : mImageClass(imageClass), mResolution(int32_t(resolution)),
      mDefaultRotation(uint32_t(rotation)), mRotation(uint32_t(rotation)), mMirror(mirror != 0),
      mBounds(bounds), mRowBytes(uint32_t(bitsPerSample / 8 * samplesPerPixel * RectWidth(bounds))),
      mBitsPerSample(uint32_t(bitsPerSample)), mSamplesPerPixel(uint32_t(samplesPerPixel)) {
    char name[32];
    // The counter is shared by all images, which gives each its own cache file: number 7 becomes
    // "~FVI_0007.tmp". Only the path is set here.
    std::snprintf(name, sizeof name, "%s%04u.tmp", kCacheFilePrefix, unsigned(sFileNumber++));
    mCacheFile.SetPath(sCacheFolder, name);
}

CImage::~CImage() {
    // The shared blocks this image owns are left without owner; their tables are dropped.
    for (SGammaSet& set : sGammaSets) {
        // The blocks outlive the image, and the next image to take one deals with the previous
        // owner's tables first, so a pointer to a destroyed image must not stay behind.
        if (set.owner == this)
            set.owner = nullptr;
    }
    // The offscreen, the raw rows, the tone and fading records and the cache file go with the
    // members.
}

// --- Creators ------------------------------------------------------------------------------

void CImage::Register(uint32_t kind, ImageCreatorProc creator) {
    for (const SImageCreator& entry : sCleators) {
        if (entry.kind == kind)
            return;
    }
    sCleators.push_back(SImageCreator{kind, creator});
}

// --- Raw data ----------------------------------------------------------------------------

long CImage::GetWidth() const {
    return RectWidth(mBounds);
}

long CImage::GetHeight() const {
    return RectHeight(mBounds);
}

uint64_t CImage::OwnRawSize() const {
    // Counts the image's own rows even while a base is attached, when GetRowBytes answers the
    // base's row length instead. Purge and LoadRawImage both use this size, so what is written and
    // what is read back agree.
    return uint64_t(mRowBytes) * uint64_t(GetHeight());
}

unsigned char* CImage::GetRawImage() {
    if (mBaseImage) {
        unsigned char* base = mBaseImage->GetRawImage();
        if (!base)
            return nullptr;
        const uint64_t pixelBytes =
            uint64_t(mBaseImage->mSamplesPerPixel) * (mBaseImage->mBitsPerSample / 8);
        // The bounds are a window into the base's pixels. With top 10, left 20, 3000-byte rows and
        // 3-byte pixels the offset is 30000 + 60 = 30060. Callers have to step from row to row by
        // GetRowBytes, not by the width of this image. A negative top or left counts as 0.
        return base + uint64_t(std::max<int16_t>(mBounds.top, 0)) * uint64_t(GetRowBytes()) +
               uint64_t(std::max<int16_t>(mBounds.left, 0)) * pixelBytes;
    }
    return mRawData.get();
}

long CImage::GetRowBytes() const {
    return mBaseImage ? mBaseImage->GetRowBytes() : long(mRowBytes);
}

unsigned long CImage::GetRawDataSize(unsigned long width, unsigned long height) const {
    // Zero stands for the image's full height or width: 100 by 50 pixels of three 8-bit samples
    // give 15000 bytes.
    const unsigned long rows = height ? height : static_cast<unsigned long>(GetHeight());
    const unsigned long rowBytes =
        width ? width * mSamplesPerPixel * (mBitsPerSample / 8) : mRowBytes;
    return rows * rowBytes;
}

bool CImage::HasRawData() const {
    return mRawData || mPurged || (mBaseImage && mBaseImage->HasRawData());
}

long CImage::SetRawData(long first, long last, const unsigned char* data) {
    if (first < 0 || last < first || last > GetHeight() || (!data && last > first))
        return paramErr;
    const uint64_t size = OwnRawSize();
    if (size == 0)
        return noErr;
    if (!mRawData) {
        // Rows of a purged image come back first, so that new rows do not cover them in white.
        if (mPurged) {
            if (OSErr err = LoadRawImage())
                return err;
        }
        // Tested again because the reload above may have filled the rows; only a fresh buffer may
        // be painted white.
        if (!mRawData) {
            mRawData.reset(reinterpret_cast<unsigned char*>(kNewPtr(long(size))));
            if (!mRawData)
                return memFullErr;
            std::memset(mRawData.get(), 0xFF, size);
        }
    }
    // The same offset applies to both sides, so `data` must point to row 0 of the image even when
    // only later rows are given. With 300-byte rows, first 10 and last 20 copy 3000 bytes from
    // data + 3000.
    const uint64_t offset = uint64_t(first) * mRowBytes;
    std::memcpy(mRawData.get() + offset, data + offset, uint64_t(last - first) * mRowBytes);
    return noErr;
}

OSErr CImage::GetRawData(unsigned char* dest, unsigned long x, unsigned long y, unsigned long width,
                         unsigned long height) {
    const unsigned long imageWidth = static_cast<unsigned long>(GetWidth());
    const unsigned long imageHeight = static_cast<unsigned long>(GetHeight());
    if (width == 0)
        width = imageWidth;
    if (height == 0)
        height = imageHeight;
    if (width == 0 || height == 0)
        return noErr;
    // Comparing with what remains after x avoids the overflow that x + width could have. A zero
    // width was already widened to the whole row, so it is accepted only with x at 0: in a
    // 100-pixel image, x 20 asks for 100 where 80 remain and is refused. Height and y follow the
    // same rule.
    if (!dest || x > imageWidth || width > imageWidth - x || y > imageHeight ||
        height > imageHeight - y)
        return paramErr;
    if (OSErr err = LoadRawImage())
        return err;
    const unsigned char* src = GetRawImage();
    if (!src)
        return paramErr;
    const uint64_t pixelBytes = uint64_t(mSamplesPerPixel) * (mBitsPerSample / 8);
    const uint64_t rowBytes = uint64_t(GetRowBytes());
    const uint64_t lineBytes = width * pixelBytes;
    // The source advances by full rows and the destination by the copied width only, so dest needs
    // height times lineBytes bytes and has no gaps.
    src += y * rowBytes + x * pixelBytes;
    for (unsigned long row = 0; row < height; ++row, src += rowBytes, dest += lineBytes)
        std::memcpy(dest, src, lineBytes);
    return noErr;
}

OSErr CImage::Purge() {
    if (!mRawData)
        return noErr;
    // The rows leave memory only once the file holds them all.
    if (OSErr err = SetImageData(kDataRaw, mRawData.get(), long(OwnRawSize())))
        return err;
    // This flag is what tells HasRawData that rows still exist and LoadRawImage that they have to
    // be read from the file.
    mPurged = true;
    mRawData.reset();
    // The kept render is a copy as large as the rows: it goes with them under memory pressure.
    ReleaseRenderCache();
    return noErr;
}

OSErr CImage::LoadRawImage() {
    if (mBaseImage && mBaseImage->mPurged) {
        if (OSErr err = mBaseImage->LoadRawImage())
            return err;
    }
    if (mPurged && !GetRawImage()) {
        const uint64_t size = OwnRawSize();
        // The rows are read into a local buffer and handed to mRawData only when the read has
        // succeeded. An early return frees the buffer and leaves mPurged set, so a later call can
        // try again.
        RawPtr rows(reinterpret_cast<unsigned char*>(kNewPtr(long(size))));
        if (!rows && size != 0)
            return memFullErr;
        long read = long(size);
        if (size != 0) {
            if (OSErr err = GetImageData(kDataRaw, rows.get(), read))
                return err;
        }
        mRawData = std::move(rows);
    }
    mPurged = false;
    return noErr;
}

CImage* CImage::DetachBaseImage() {
    CImage* base = mBaseImage;
    mBaseImage = nullptr;
    return base;
}

// --- Visibility ----------------------------------------------------------------------------

short CImage::SetVisible(unsigned char visible) {
    const bool wasVisible = mVisible;
    mVisible = visible != 0;
    // Only the change from hidden to shown runs the postponed work. The automatic tone goes first,
    // so that its tables are ready by the time the picture is rendered.
    if (wasVisible || !mVisible)
        return 0;
    if (mPendingWork & kPendingStad)
        AdaptiveGammaGenerate(mPendingStadRect, 0, 0);
    if (mPendingWork & kPendingRender) {
        // Dropped before the call: the render's result goes to the caller, and a failed render is
        // not queued again here.
        mPendingWork &= ~kPendingRender;
        return ImageProcessing(0, GetHeight(), 1, 1);
    }
    return 0;
}

void CImage::Realize() {
    if (mPendingWork & kPendingStad)
        AdaptiveGammaGenerate(mPendingStadRect, 1, 0);
}

// --- Settings kept for the display ---------------------------------------------------------

void CImage::SetToneInfo(const void* data, long size) {
    if (!data || size <= 0)
        return;
    if (!mToneInfo) {
        mToneInfo.reset(new (std::nothrow) unsigned char[size_t(size)]());
        if (!mToneInfo)
            return;
        mToneInfoSize = size;
    }
    // The first record fixes the capacity. After a first one of 448 bytes, a later one of 500 is
    // cut to 448, and one of 100 replaces the first 100 bytes and leaves the rest as they were.
    std::memcpy(mToneInfo.get(), data, size_t(std::min(size, mToneInfoSize)));
}

unsigned char* CImage::MakeGERCCInfo() {
    if (!mGercCInfo)
        mGercCInfo.reset(new (std::nothrow) unsigned char[kGercCInfoSize]());
    return mGercCInfo.get();
}

void CImage::SetScanFlow(SScanFlow* row) {
    if (row) {
        mScanFlow = row;
        return;
    }
    SFlowHeader key{};
    const uint32_t setting = mColorSetting == kColorSettingColorSync    ? 1
                             : mColorSetting == kColorSettingUserCurves ? 2
                                                                        : 0;
    // Settings give 0 to 2 and the film zoom class moves them to 3 to 5, so film zoom with the
    // user's curves gives 3 + 2 = 5. The film field is 1 for both film classes, so only the kind
    // separates them.
    key.kind = (mImageClass == kImageClassFilmZoom ? 3 : 0) + setting;
    key.film = mImageClass != kImageClassFlatbed ? 1 : 0;
    key.colorMode = IsColorMode(mColorMode)  ? kFlowColor24
                    : IsGrayMode(mColorMode) ? kFlowGray8
                                             : kFlowBlackWhite;
    mScanFlow = CScanFlow::Get(key);
}

unsigned long CImage::GetImageHeight() const {
    // Until a line count has been set, the full height stands in for it.
    return mReceivedLines ? mReceivedLines : static_cast<unsigned long>(GetHeight());
}

// --- Offscreen picture -------------------------------------------------------------------

Rect CImage::DisplayRect() const {
    long w = GetWidth();
    long h = GetHeight();
    if (mRotation == 1 || mRotation == 3)
        std::swap(w, h);
    // Rect takes top, left, bottom, right. A raw image 300 wide and 200 high with rotation 1 gives
    // {0, 0, 300, 200}, that is 200 wide and 300 high.
    return Rect{0, 0, int16_t(h), int16_t(w)};
}

OSErr CImage::UpdateOffscreen() {
    // The old world is released into the call and whatever comes back is taken over, so mOffscreen
    // is empty after a failure and the methods that read the picture test for that.
    LGWorld* world = UImage::UpdateOffscreen(mOffscreen.release(), DisplayRect(), nullptr);
    mOffscreen.reset(world);
    return world ? noErr : memFullErr;
}

bool CImage::HasPicture() const {
    if (!mOffscreen)
        return false;
    Rect bounds{};
    mOffscreen->GetBounds(bounds);
    const Rect want = DisplayRect();
    // Only the sizes are compared. An offscreen left from before a quarter turn has its sides
    // exchanged and does not count as the picture, unless the image is square.
    return RectWidth(bounds) == RectWidth(want) && RectHeight(bounds) == RectHeight(want);
}

unsigned long CImage::GetOffscreenImage(unsigned char* dest) const {
    if (!mOffscreen)
        return 0;
    Rect bounds{};
    mOffscreen->GetBounds(bounds);
    // Three packed bytes per pixel: 200 by 300 gives 180000. A call with a null dest gives the
    // size to allocate, and a second call fills the buffer.
    const unsigned long bytes =
        static_cast<unsigned long>(RectWidth(bounds)) * RectHeight(bounds) * 3;
    if (dest)
        UImage::XRGBToRawData(GetGWorldPixMap(mOffscreen->GetMacGWorld()), dest);
    return bytes;
}

// Maps grid lines between pixels rather than pixels, so 0 and the full width are both valid and a
// reversed axis is W - x, not W - 1 - x. For a raw image of 300 by 200 with rotation 1, W is 200
// and H is 300: the point (10, 20) goes to (180, 10), or with the mirror to (180, 290).
bool CImage::RawToOffscreenPoint(unsigned long x, unsigned long y, unsigned long& ox,
                                 unsigned long& oy) const {
    if (!mOffscreen)
        return false;
    Rect bounds{};
    mOffscreen->GetBounds(bounds);
    const long L = bounds.left;
    const long T = bounds.top;
    const long W = RectWidth(bounds);
    const long H = RectHeight(bounds);
    const long sx = long(x);
    const long sy = long(y);
    // The raw x axis runs along the offscreen's width only for rotations 0 and 2. In quarter turns
    // it runs along the height, so cases 1 and 3 apply the mirror to ry instead.
    const long xm = mMirror && (mRotation == 0 || mRotation == 2) ? L + (W - sx) : sx;
    long rx = xm;
    long ry = sy;
    switch (mRotation) {
    case 1:
        rx = L + (W - sy);
        ry = mMirror ? T + (H - xm) : T + xm;
        break;
    case 2:
        rx = L + (W - xm);
        ry = T + (H - sy);
        break;
    case 3:
        rx = L + sy;
        ry = mMirror ? T + xm : T + (H - xm);
        break;
    default:
        break;
    }
    ox = static_cast<unsigned long>(rx);
    oy = static_cast<unsigned long>(ry);
    return true;
}

bool CImage::RawToOffscreenRect(const Rect& raw, Rect& off) const {
    struct Corner {
        unsigned long x, y;
    };
    Corner tl{static_cast<unsigned long>(raw.left), static_cast<unsigned long>(raw.top)};
    Corner tr{static_cast<unsigned long>(raw.right), static_cast<unsigned long>(raw.top)};
    Corner bl{static_cast<unsigned long>(raw.left), static_cast<unsigned long>(raw.bottom)};
    Corner br{static_cast<unsigned long>(raw.right), static_cast<unsigned long>(raw.bottom)};
    // Mirroring exchanges left and right, so the corners are exchanged first; otherwise the result
    // would come out with two opposite edges reversed.
    if (mMirror) {
        std::swap(tl, tr);
        std::swap(bl, br);
    }
    // Picks the raw corners that land at the top left and bottom right of the display. In a 300 by
    // 200 image with rotation 1, the rectangle from (10, 20) to (30, 60) starts from its bottom
    // left corner: (10, 60) goes to (140, 10) and (30, 20) to (180, 30), so 20 by 40 becomes 40 by
    // 20.
    Corner first = tl;
    Corner second = br;
    switch (mRotation) {
    case 1:
        first = bl;
        second = tr;
        break;
    case 2:
        first = br;
        second = tl;
        break;
    case 3:
        first = tr;
        second = bl;
        break;
    default:
        break;
    }
    unsigned long x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (!RawToOffscreenPoint(first.x, first.y, x1, y1) ||
        !RawToOffscreenPoint(second.x, second.y, x2, y2))
        return false;
    off = Rect{int16_t(y1), int16_t(x1), int16_t(y2), int16_t(x2)};
    return true;
}

unsigned long CImage::GetOffscreenPixel(unsigned long x, unsigned long y) const {
    unsigned long ox = 0, oy = 0;
    if (!RawToOffscreenPoint(x, y, ox, oy))
        return 0;
    // The mapped point is a grid line, and on a reversed axis the pixel lies before it. With
    // rotation 2 and no mirror, raw (0, 0) of a 300 by 200 image maps to (300, 200), while its
    // pixel is (299, 199). These two tests list the cases in which each axis is reversed.
    if (mRotation == 1 || (mRotation == 0 && mMirror) || (mRotation == 2 && !mMirror))
        --ox;
    if ((mRotation == 1 && mMirror) || mRotation == 2 || (mRotation == 3 && !mMirror))
        --oy;
    Rect bounds{};
    mOffscreen->GetBounds(bounds);
    const long px = long(ox) - bounds.left;
    const long py = long(oy) - bounds.top;
    // Also catches a decrement from 0, which wraps the unsigned value and reads as -1 after the
    // cast. The answer 0 is the same as for a missing offscreen, so callers cannot tell either
    // from a black pixel.
    if (px < 0 || py < 0 || px >= RectWidth(bounds) || py >= RectHeight(bounds))
        return 0;
    PixMapHandle pixMap = GetGWorldPixMap(mOffscreen->GetMacGWorld());
    const auto* base = reinterpret_cast<const unsigned char*>(GetPixBaseAddr(pixMap));
    if (!base)
        return 0;
    // QuickDraw keeps flags in the top bits of a pixmap's row bytes, and the mask leaves only the
    // length.
    const long rowBytes = GetPixRowBytes(pixMap) & 0x3FFF;
    const unsigned char* p = base + py * rowBytes + px * 4;
    // Assembled byte by byte so that the value does not depend on the machine's byte order: 00 12
    // 34 56 in memory gives 0x00123456.
    return (static_cast<unsigned long>(p[0]) << 24) | (static_cast<unsigned long>(p[1]) << 16) |
           (static_cast<unsigned long>(p[2]) << 8) | p[3];
}
