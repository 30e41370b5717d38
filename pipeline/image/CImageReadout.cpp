// Reading the image as the display shows it, for the tone windows: histograms of a raw
// rectangle or of the offscreen, the processed colour of a pixel or a block, and the 75 dpi
// copy the block selection works on. None of them changes the raw rows or the offscreen.
#include "pipeline/image/CImage.h"

#include "classlib/LException.h"
#include "classlib/LGWorld.h"
#include "pipeline/color/ColorMatching.h"
#include "pipeline/device/CScanFlow.h"
#include "pipeline/imageops/UImage.h"
#include "pipeline/processing/kImgZoom.h"
#include "toolbox/QuickDrawGWorlds.h"
#include "toolbox/QuickDrawGeometry.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

using fv::qd::RectHeight;
using fv::qd::RectWidth;

namespace {

// One bin for each 8-bit level. Each array handed to the histogram methods must have room for 256
// counters.
constexpr size_t kHistogramBins = 256;

void ClearHistograms(uint32_t* master, uint32_t* red, uint32_t* green, uint32_t* blue) {
    // Null arrays are skipped here, while MakeHistogram counts nothing unless all four are given.
    for (uint32_t* a : {master, red, green, blue})
        if (a)
            std::fill(a, a + kHistogramBins, 0u);
}

// Side of the scaled copy that is counted: half the source plus one, kept within 512 to 1024. A
// side of 800 gives 512, 1600 gives 801 and 3000 gives 1024. The totals therefore reflect the
// scaled size, not the number of source pixels.
uint32_t HistogramSide(uint32_t side) {
    return std::clamp<uint32_t>(side / 2 + 1, 512, 1024);
}

// Restores the row's soft-gamma selector on every way out.
class SoftGammaOverride {
public:
    // A null row is accepted and makes both the change and the restore do nothing. The row must
    // outlive the object.
    SoftGammaOverride(SScanFlow* row, uint32_t value) : mRow(row) {
        if (mRow) {
            mSaved = mRow->softGamma;
            mRow->softGamma = value;
        }
    }
    ~SoftGammaOverride() {
        if (mRow)
            mRow->softGamma = mSaved;
    }
    // A copy would write the saved value back a second time, perhaps over a newer one, so copying
    // is ruled out.
    SoftGammaOverride(const SoftGammaOverride&) = delete;
    SoftGammaOverride& operator=(const SoftGammaOverride&) = delete;

private:
    SScanFlow* mRow;
    uint32_t mSaved = 0;
};

struct ZoomCloser {
    // kImg_ZoomClose wants the address of a pointer; it gets that of the local parameter, which is
    // enough because the unique_ptr gives up its own.
    void operator()(kZoomInfo* zoom) const { kImg_ZoomClose(&zoom); }
};

} // namespace

// Runs the normal processing on a block for reading only, and leaves the block describing the
// result. Both callers provide an area of 6 bytes a pixel, enough for three 16-bit samples.
void CImage::ProcessForReading(SImageParam* block, void* area, unsigned long areaRowBytes,
                               uint32_t softGamma) {
    // A pixel read before any render still needs the image's row.
    if (!mScanFlow)
        SetScanFlow(nullptr);
    // Must come after the row has been set up, since a null row would leave the selector
    // unchanged. The old value returns even if the processing throws, so a reading does not affect
    // the next render.
    SoftGammaOverride selector(mScanFlow, softGamma);
    ImageProcessingSelf(block, area, areaRowBytes, 1);
    // MakeHistogram and GetPixel handle 48 bits as three 16-bit samples; MakeHistogram would
    // refuse a block marked 128.
    if (block->bits == 128)
        block->bits = 48;
    // Matching needs a world that is already open. GetHistogram tries to open one first; GetPixel
    // uses whatever is there.
    if (IsColorMode(mColorMode) && mColorSetting == kColorSettingColorSync && mColorWorld)
        DoColorSync(mColorWorld.get(), block);
}

// Scales the block row by row to a bounded size and counts the scaled pixels. It adds to the
// counters without clearing them, so callers clear first. A depth of 32 bits marks an offscreen
// block, which is turned back to raw orientation.
void CImage::MakeHistogram(const SImageParam& block, uint32_t* master, uint32_t* red,
                           uint32_t* green, uint32_t* blue) {
    const uint32_t bits = block.bits;
    if (!(bits == 8 || bits == 16 || bits == 24 || bits == 32 || bits == 48) || !block.data ||
        !master || !red || !green || !blue)
        return;
    const bool offscreen = bits == 32;
    // A quarter turn exchanges the sides: an offscreen block of 300 × 200 is read as raw rows of
    // 200 pixels, 300 of them.
    const bool exchanged = offscreen && (mRotation == 1 || mRotation == 3);
    const uint32_t width = exchanged ? block.height : block.width;
    const uint32_t height = exchanged ? block.width : block.height;
    if (width == 0 || height == 0)
        return;
    const uint32_t channels = bits == 8 || bits == 16 ? 1 : 3;
    const uint32_t outWidth = HistogramSide(width);
    const uint32_t outHeight = HistogramSide(height);
    try {
        kZoomInfo* opened = nullptr;
        if (kImg_ZoomOpen(&opened, outWidth, outHeight, width, height,
                          channels == 1 ? kZoomFormatGray8 : kZoomFormatRGB8) != 0)
            return;
        std::unique_ptr<kZoomInfo, ZoomCloser> zoom(opened);
        std::vector<unsigned char> line(size_t(width) * channels);
        std::vector<unsigned char> out(size_t(outWidth) * channels);
        const size_t pixelBytes = bits / 8;
        for (uint32_t y = 0; y < height; ++y) {
            if (offscreen) {
                // Back to the raw orientation: the offscreen's pixels in the order of raw row y.
                for (uint32_t x = 0; x < width; ++x) {
                    uint32_t ox = x, oy = y;
                    switch (mRotation) {
                    // With a block 300 wide, raw pixel x = 5, y = 2 is found at column 297, row 5.
                    case 1: ox = block.width - 1 - y, oy = x; break;
                    case 2: ox = block.width - 1 - x, oy = block.height - 1 - y; break;
                    case 3: ox = y, oy = block.height - 1 - x; break;
                    default: break;
                    }
                    const unsigned char* p =
                        block.data + size_t(oy) * block.rowBytes + size_t(ox) * 4;
                    // An offscreen pixel has 4 bytes, and the colour starts at the second; the
                    // first is skipped.
                    std::memcpy(&line[size_t(x) * 3], p + 1, 3);
                }
            } else if (bits == 16 || bits == 48) {
                const auto* src = block.data + size_t(y) * block.rowBytes;
                for (size_t i = 0; i < size_t(width) * channels; ++i) {
                    uint16_t v;
                    std::memcpy(&v, src + i * 2, 2);
                    // Keeps the high byte of a sample in host order: 0x12FF counts as 0x12.
                    line[i] = uint8_t(v >> 8);
                }
            } else {
                std::memcpy(line.data(), block.data + size_t(y) * block.rowBytes,
                            size_t(width) * pixelBytes);
            }
            uint32_t ready = 0;
            // Input and output heights differ, so one row sent may make no output row ready, or
            // several. The loop below has to take them all before the next row is sent.
            if (kImg_ZoomSend(zoom.get(), line.data(), &ready) != 0)
                return;
            for (; ready > 0; --ready) {
                uint32_t more = 0;
                if (kImg_ZoomRead(zoom.get(), out.data(), &more) != 0)
                    return;
                for (uint32_t x = 0; x < outWidth; ++x) {
                    if (channels == 1) {
                        const uint8_t v = out[x];
                        ++master[v], ++red[v], ++green[v], ++blue[v];
                    } else {
                        const uint8_t r = out[x * 3], g = out[x * 3 + 1], b = out[x * 3 + 2];
                        // The master curve of a colour image follows green, not a mix of the
                        // channels. The pixel 10, 200, 30 raises master[200], red[10], green[200]
                        // and blue[30].
                        ++master[g], ++red[r], ++green[g], ++blue[b];
                    }
                }
            }
        }
    } catch (...) {
        // What was counted stays.
    }
}

void CImage::GetHistogram(const Rect& raw, uint32_t* master, uint32_t* red, uint32_t* green,
                          uint32_t* blue) {
    // Cleared before anything can fail, so a missing image or an empty rectangle leaves zeros and
    // not an older histogram.
    ClearHistograms(master, red, green, blue);
    if (LoadRawImage() != noErr || !GetRawImage())
        return;
    const long left = std::max<long>(raw.left, 0), top = std::max<long>(raw.top, 0);
    const long right = std::min<long>(raw.right, GetWidth());
    const long bottom = std::min<long>(raw.bottom, GetHeight());
    if (left >= right || top >= bottom)
        return;
    const uint32_t width = uint32_t(right - left), height = uint32_t(bottom - top);
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow)
                                                unsigned char[size_t(width) * 6 * height]);
    if (!buffer)
        return;
    const uint32_t bytesPerSample = mBitsPerSample / 8;
    SImageParam block{};
    block.bits = mBitsPerSample * mSamplesPerPixel;
    block.width = width;
    block.height = height;
    block.rowBytes = uint32_t(GetRowBytes());
    // Points straight into the raw rows; the processed pixels go to the separate buffer. With top
    // 10, left 4 and three 16-bit samples, the start is 10 rows plus 24 bytes.
    block.data = GetRawImage() + size_t(top) * block.rowBytes +
                 size_t(left) * mSamplesPerPixel * bytesPerSample;
    // The colour world is opened on first need and kept by the image. If opening fails, the
    // histogram is made without matching.
    if (IsColorMode(mColorMode) && mColorSetting == kColorSettingColorSync && !mColorWorld) {
        CMWorldRef world = nullptr;
        if (cmm_Open(mSourceProfile, mDestinationProfile, &world) == 0)
            mColorWorld.reset(world);
    }
    ProcessForReading(&block, buffer.get(), width * 6, 5);
    MakeHistogram(block, master, red, green, blue);
}

void CImage::GetOffscreenHist(const Rect& raw, uint32_t* master, uint32_t* red,
                              uint32_t* green, uint32_t* blue) {
    Rect off{};
    // Leaves before the counters are cleared, so without an offscreen, or when the rectangle
    // cannot be mapped, the arrays keep their old contents.
    if (!RawToOffscreenRect(raw, off) || !mOffscreen)
        return;
    ClearHistograms(master, red, green, blue);
    Rect bounds{};
    mOffscreen->GetBounds(bounds);
    off.left = std::max(off.left, bounds.left), off.top = std::max(off.top, bounds.top);
    off.right = std::min(off.right, bounds.right), off.bottom = std::min(off.bottom, bounds.bottom);
    if (off.left >= off.right || off.top >= off.bottom)
        return;
    PixMapHandle pixMap = GetGWorldPixMap(mOffscreen->GetMacGWorld());
    auto* base = reinterpret_cast<unsigned char*>(GetPixBaseAddr(pixMap));
    if (!base)
        return;
    SImageParam block{};
    block.bits = 32;
    block.width = uint32_t(RectWidth(off));
    block.height = uint32_t(RectHeight(off));
    // The upper two bits of a pixel map's row bytes are flags and must not count towards the
    // stride.
    block.rowBytes = uint32_t(GetPixRowBytes(pixMap) & 0x3FFF);
    // The rectangle is clipped to the bounds, whose top left corner is where the pixel data
    // begins, so the offsets are taken relative to it.
    block.data = base + size_t(off.top - bounds.top) * block.rowBytes +
                 size_t(off.left - bounds.left) * 4;
    MakeHistogram(block, master, red, green, blue);
}

// Returns the average processed colour of a block as 0xRRGGBB. Zero also stands for a failure or a
// point outside the image, so a caller cannot tell these from black.
unsigned long CImage::GetPixel(unsigned long x, unsigned long y, unsigned long w,
                               unsigned long h) {
    // Stored before any check, so NextPixel goes on from this point even if the reading fails.
    mLastPixel = TPoint<unsigned long>{x, y};
    if (LoadRawImage() != noErr || !GetRawImage())
        return 0;
    w = std::max(w, 1UL), h = std::max(h, 1UL);
    if (x >= static_cast<unsigned long>(GetWidth()) || y >= static_cast<unsigned long>(GetHeight()))
        return 0;
    // A block that reaches past the edge is shortened: at x = 98 in an image 100 wide, a width of
    // 5 becomes 2.
    w = std::min(w, static_cast<unsigned long>(GetWidth()) - x);
    h = std::min(h, static_cast<unsigned long>(GetHeight()) - y);
    try {
        const uint32_t bytesPerSample = mBitsPerSample / 8;
        const size_t pixelBytes = size_t(mSamplesPerPixel) * bytesPerSample;
        // The pixels are copied packed, then processed into an area of their own, so neither
        // the raw rows nor the copy are written over while they are read.
        std::vector<unsigned char> copy(pixelBytes * w * h);
        const unsigned char* raw = GetRawImage();
        const size_t rowBytes = size_t(GetRowBytes());
        for (unsigned long row = 0; row < h; ++row)
            std::memcpy(&copy[row * w * pixelBytes], raw + (y + row) * rowBytes + x * pixelBytes,
                        w * pixelBytes);
        std::vector<unsigned char> area(size_t(w) * h * 6);
        SImageParam block{};
        block.bits = mBitsPerSample * mSamplesPerPixel;
        block.width = uint32_t(w);
        block.height = uint32_t(h);
        block.rowBytes = uint32_t(w * pixelBytes);
        block.data = copy.data();
        ProcessForReading(&block, area.data(), 0,
                          IsBackWhiteMode(mColorMode) ? 0 : 5);
        if (mScanFlow && mScanFlow->toBlackWhite) {
            // Starts as a copy of block, so it shares the data pointer and the row length; only
            // the depth differs.
            SImageParam bw = block;
            bw.bits = 8;
            UImage::DoConvertToBW(block, bw, mThreshold, mScanFlow->toBlackWhite, false);
            block = bw;
        }
        const bool wide = block.bits == 16 || block.bits == 48;
        const uint32_t channels = block.bits == 8 || block.bits == 16 ? 1 : 3;
        uint64_t sums[3] = {};
        for (uint32_t row = 0; row < block.height; ++row) {
            const unsigned char* p = block.data + size_t(row) * block.rowBytes;
            for (uint32_t col = 0; col < block.width; ++col) {
                for (uint32_t c = 0; c < 3; ++c) {
                    // A gray or black-and-white pixel has one sample, which goes into all three
                    // sums and so gives equal red, green and blue.
                    const uint32_t s = channels == 1 ? 0 : c;
                    const size_t at = (size_t(col) * channels + s) * (wide ? 2 : 1);
                    uint32_t v = p[at];
                    if (wide) {
                        uint16_t v16;
                        std::memcpy(&v16, p + at, 2);
                        v = v16 >> 8;
                    }
                    sums[c] += v;
                }
            }
        }
        // Never zero, since w and h are at least 1 after the limits above. The division drops the
        // fraction: levels 10 and 11 average to 10.
        const uint64_t count = uint64_t(w) * h;
        return static_cast<unsigned long>(((sums[0] / count) << 16) | ((sums[1] / count) << 8) |
                                          (sums[2] / count));
    } catch (...) {
        return 0;
    }
}

unsigned long CImage::NextPixel() {
    // Steps to the right only and does not wrap to the next row. Past the right edge GetPixel
    // returns 0, and the stored position still moves on.
    return GetPixel(mLastPixel.x + 1, mLastPixel.y, 1, 1);
}

short CImage::DoScale75DPI(unsigned long resolution, const SImageParam& source,
                           unsigned long* outResolution, SImageParam* result) {
    // Starts with the input resolution, so the caller gets a defined value even if scaling throws
    // before setting one.
    uint32_t out = uint32_t(resolution);
    long err = 0;
    try {
        err = UImage::DoScale75DPI(uint32_t(resolution), source, out, *result);
    } catch (const LException& e) {
        err = e.GetErrorCode();
    } catch (const std::bad_alloc&) {
        err = memFullErr;
    }
    if (outResolution)
        *outResolution = out;
    // -108 is memFullErr, so running out of memory is reported as -20013, whether it was returned,
    // thrown as an LException or caught as bad_alloc.
    return short(err == -108 ? -20013 : err);
}
