// What the image prepares for the automatic tone and the document-type recognition, and the
// two searches for pictures on the raw image.
#include "core/messages/MessageCodes.h"
#include "pipeline/image/CImage.h"

#include "core/params/COrvikParam.h"
#include "core/params/ToneDataFiles.h"
#include "core/support/CCommonRoutine.h"
#include "core/types/UGeometry.h"
#include "imaging/autotone/AdaptiveGammaGenerate.h"
#include "imaging/regions/CBlockSelection.h"
#include "imaging/regions/CMultiCropThread.h"
#include "pipeline/device/CScanFlow.h"
#include "pipeline/imageops/SImageParam.h"
#include "pipeline/imageops/UImage.h"
#include "pipeline/processing/kImgZoom.h"
#include "toolbox/MacErrors.h"
#include "ui/simple/CMultiMode.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

// A buffer that could not be had.
constexpr OSErr kNilPointerErr = memFullErr;
// The library refuses smaller images.
constexpr uint32_t kStadMinSide = 50;
// Levels of the threshold record (its first two bytes are a word of their own, the nine
// levels follow): the block selection's for photographs and for a card, and the darkness
// limit of the card test.
constexpr int kLevelPhoto = 3;
constexpr int kLevelCard = 7;
constexpr int kLevelCardDarkness = 10;
// The scan-flow widening that de-gammas 8-bit samples into 16 bits.
constexpr uint32_t kWideningTo16 = 3;

// Blocks from kNewPtr have to go back through kDisposePtr, so a plain unique_ptr with its delete
// would not do here.
struct DisposePtr {
    void operator()(unsigned char* p) const { kDisposePtr(reinterpret_cast<char*>(p)); }
};
using PixelPtr = std::unique_ptr<unsigned char, DisposePtr>;

// Gives an empty pointer for a size of zero or one too large; callers test the result rather than
// catch an exception. The size is 64 bits wide so that a product of row bytes and height can be
// formed without wrapping before it is checked.
PixelPtr NewPixels(uint64_t bytes) {
    if (bytes == 0 || bytes > uint64_t(LONG_MAX))
        return PixelPtr();
    return PixelPtr(reinterpret_cast<unsigned char*>(kNewPtr(long(bytes))));
}

// Next multiple of four: 150 gives 152, and 152 stays 152. The result is cut to 32 bits, so the
// size passed in has to fit there.
uint32_t RoundUp4(uint64_t bytes) {
    return uint32_t((bytes + 3) & ~uint64_t(3));
}

// The region libraries' colour kind of a block.
uint32_t ColourKind(uint32_t bits) {
    // 24 bits, and any depth not listed, ends in the 8-bit colour kind.
    switch (bits) {
    case 8:
        return kGray8Mode;
    case 16:
        return kGray16Mode;
    case 48:
        return kColor16Mode;
    default:
        return kColor8Mode;
    }
}

// Holds the image-processing parameter file; 0 when its data is at hand, else the error.
short ParamFileError(const StReadParamFile& param) {
    // Missing data without a recorded error becomes memFullErr, so a result of 0 guarantees that
    // GetData() gave a pointer.
    if (!param.GetData())
        return param.GetError() != 0 ? param.GetError() : short(memFullErr);
    return param.GetError();
}

// The working block of a preparation: packed or padded rows of `bits` a pixel.
struct SBlock {
    // Owner of the rows. Each step that replaces them must also bring bits, width, height and
    // rowBytes up to date, since later steps compute row addresses and sizes from those fields.
    PixelPtr pixels;
    uint32_t bits = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t rowBytes = 0;

    // A borrowed view: its data pointer is good only until pixels is reset or moved.
    SImageParam Param() const { return SImageParam{bits, width, height, rowBytes, pixels.get()}; }
};

// Enlarges the block to at least kStadMinSide a side with the streaming resampler, into rows
// rounded up to four bytes. A failure leaves the block as it was.
void EnlargeForStad(SBlock& block) {
    const uint32_t format = ZoomFormatOfBits(block.bits);
    if (format == 0)
        return;
    // Each side is raised on its own, so the proportions may change: a 20 x 400 block becomes 50 x
    // 400.
    const uint32_t width = std::max(kStadMinSide, block.width);
    const uint32_t height = std::max(kStadMinSide, block.height);
    // At 24 bits, 50 pixels take 150 bytes and the row is rounded up to 152.
    const uint32_t rowBytes = RoundUp4(uint64_t(width) * block.bits / 8);
    PixelPtr out = NewPixels(uint64_t(rowBytes) * height);
    if (!out)
        return;
    // Clears the padding at the row ends along with the pixels.
    std::memset(out.get(), 0, size_t(rowBytes) * height);
    kZoomInfo* zoom = nullptr;
    if (kImg_ZoomOpen(&zoom, width, height, block.width, block.height, format) != 0) {
        kImg_ZoomClose(&zoom);
        return;
    }
    uint32_t written = 0;
    bool failed = false;
    // Sends one source row at a time and then reads out whatever rows it made ready. When
    // enlarging, one source row can yield several output rows, hence the inner loop.
    for (uint32_t y = 0; y < block.height && !failed; ++y) {
        uint32_t ready = 0;
        failed = kImg_ZoomSend(zoom, block.pixels.get() + size_t(y) * block.rowBytes, &ready) != 0;
        // The test of written against height keeps a surplus row from being stored past the end of
        // the buffer.
        while (!failed && ready != 0 && written < height)
            failed = kImg_ZoomRead(zoom, out.get() + size_t(written++) * rowBytes, &ready) != 0;
    }
    // The close stands first in the condition so that it runs even after a failed row; behind
    // failed it would be short-circuited away. Fewer rows than height also count as a failure.
    failed = kImg_ZoomClose(&zoom) != 0 || failed || written != height;
    if (failed)
        return;
    // The block changes only here, once the output is complete, which is what lets every earlier
    // return leave it usable.
    block.pixels = std::move(out);
    block.width = width;
    block.height = height;
    block.rowBytes = rowBytes;
}

} // namespace

// Wraps the rectangle for the other overload, which does the work, and turns its yes or no into an
// error code. The wrapped copy is local, so the caller's rectangle is not changed.
short CImage::AdaptiveGammaGenerate(const Rect& rect, unsigned char force, unsigned char unused) {
    (void)unused;
    // A plain rectangle is never the head of a crop polygon.
    TRect<double> area(rect);
    if (AdaptiveGammaGenerate(&area, force, 0))
        return 0;
    // mStadError holds a code only when the library itself refused. Other failures leave it at 0
    // and are reported as kGeneralErr.
    return mStadError != 0 ? mStadError : kGeneralErr;
}

// The fallback when no automatic tone could be made: builds three tables one behind the other,
// channel c starting at c * kGammaEntries, and installs them as the STAD gamma. Without memory for
// them it returns and installs nothing.
void CImage::UseBaseCurvesForStad() {
    std::unique_ptr<uint16_t[]> tables(new (std::nothrow) uint16_t[3 * kGammaEntries]);
    if (!tables)
        return;
    // A channel can still lack its curve after the fetch, so the loop tests each of the three by
    // itself.
    if (!HasBase2ndGamma())
        FetchBase2ndGamma();
    for (int c = 0; c < 3; ++c) {
        uint16_t* table = tables.get() + size_t(c) * kGammaEntries;
        if (mBase2ndGamma[c]) {
            std::memcpy(table, mBase2ndGamma[c], kGammaEntries * sizeof(uint16_t));
        } else {
            // Without the recommended curves, the tone stays as scanned.
            for (uint32_t i = 0; i < kGammaEntries; ++i)
                table[i] = uint16_t(i);
        }
    }
    SetSTADGamma(tables.get());
}

// Makes the STAD tables for an area, or falls back to the base curves and returns false. True does
// not prove that new tables were made: it is also returned when the function is disabled, when the
// work is put off for a hidden image, and when the last result still fits. An empty area is
// overwritten with the whole image, which the caller sees.
bool CImage::AdaptiveGammaGenerate(TRect<double>* area, unsigned char evenIfHidden,
                                   unsigned char polygon) {
    if (mStadDisable.Get() != 0)
        return true;
    // Without an area there is no crop polygon either: the whole image is analysed.
    TRect<double> local;
    if (!area) {
        area = &local;
        polygon = 0;
    }
    // A hidden image only records the request. An empty area is stored as it is, because the whole
    // image is substituted further down.
    if (!evenIfHidden && !mVisible) {
        mPendingWork |= kPendingStad;
        mPendingStadRect = Rect(*area);
        return true;
    }
    // Area coordinates count from the image's own corner, so the bounds are moved to the origin:
    // 100 to 300 becomes 0 to 200.
    if (area->IsEmpty()) {
        TRect<double> whole(mBounds);
        whole.OffsetRect(-whole.left, -whole.top);
        *area = whole;
    }
    mStadError = 0;
    bool ok = true;
    short libraryCode = 0;
    // Still empty after the substitution means that the image bounds themselves are empty.
    if (area->IsEmpty()) {
        ok = false;
    } else if (polygon || mStadStale || !TRect<double>(Rect(*area)).EqualRect(mLastStadRect)) {
        // Reached only for a polygon, a stale result or a changed rectangle. Otherwise the
        // existing tables are kept and ok stays true. The area is compared after conversion to
        // Rect, the same form in which the last one was stored.
        StReadParamFile param;
        if (ParamFileError(param) != 0) {
            ok = false;
        } else {
            try {
                UseSTADGamma(0);
                // Marked before the tables are touched, so the mark also stands when a later step
                // fails and the base curves take their place.
                mGammaDirty[kGammaSTAD] = true;
                tagSTAD_IMAGE_INFO info{};
                // MakeStadImageInfo hands over ownership of the block; the PixelPtr frees it on
                // every way out, exceptions included.
                PixelPtr buffer(MakeStadImageInfo(short(mResolution), area, info, polygon,
                                                  nullptr));
                uint16_t* tables = GetSharedGamma(kDataSTADGamma);
                if (!buffer || !tables) {
                    ok = false;
                } else {
                    // Set after MakeStadImageInfo, which resets the whole record and does not fill
                    // these two fields.
                    info.GammaInputBits = 16;
                    info.GammaOutputBits = 16;
                    unsigned char kind = 0;
                    tagSTAD_GAMMA_INFO gamma{};
                    const int result = ::AdaptiveGammaGenerate(
                        &kind, sDeviceName, &info, buffer.get(), &gamma, tables,
                        param.GetDataSize(), param.GetData());
                    // Only the low byte of the result counts as an error: 0x0100 passes as
                    // success, 0x0102 fails with code 2.
                    if ((result & 0xFF) != 0) {
                        libraryCode = short(result & 0xFF);
                        ok = false;
                    } else {
                        // With a single table the library has filled just the first channel; the
                        // other two receive the same curve.
                        if (gamma.NumberOfGammaTable == 1) {
                            std::memcpy(tables + kGammaEntries, tables,
                                        kGammaEntries * sizeof(uint16_t));
                            std::memcpy(tables + 2 * kGammaEntries, tables,
                                        kGammaEntries * sizeof(uint16_t));
                        }
                        // A polygon's result must not be reused for a plain rectangle with the
                        // same bounds. The remembered area is therefore emptied and the result
                        // marked stale, which forces the next call to analyse again.
                        mLastStadRect = polygon ? Rect{} : Rect(*area);
                        mStadStale = polygon != 0;
                    }
                }
            } catch (...) {
                ok = false;
            }
        }
    }
    // All failures meet here, so the image does not keep half-written tables when the base curves
    // can be installed.
    if (!ok) {
        try {
            UseBaseCurvesForStad();
        } catch (...) {
            // The block stays with its owner; the failure is reported below all the same.
        }
        mStadError = libraryCode;
    }
    // Cleared after a failure too, so a failed analysis does not remain pending.
    mPendingWork &= ~kPendingStad;
    return ok;
}

// Copies the area out of the raw image, gives it the display's starting tone, brings it to a size
// and row length for the library and describes it in info. The caller owns the returned block and
// frees it with kDisposePtr; null means failure, with the reason in error if given. With polygon
// set, area must be the head of a real SPoly, because it is cast back to one.
unsigned char* CImage::MakeStadImageInfo(short resolution, TRect<double>* area,
                                         tagSTAD_IMAGE_INFO& info, unsigned char polygon,
                                         SScanFlow* row, OSErr* error) {
    OSErr err = noErr;
    if (!error)
        error = &err;
    *error = noErr;
    // Negative corners are refused before the casts to unsigned below, where they could not be
    // represented.
    if (!area || area->left < 0 || area->top < 0) {
        *error = paramErr;
        return nullptr;
    }
    // Fractions are cut off, so an area 0.5 pixels wide counts as width 0 and is refused next.
    const uint32_t left = uint32_t(area->left), top = uint32_t(area->top);
    const uint32_t w = uint32_t(area->Width()), h = uint32_t(area->Height());
    // The sums are formed in 64 bits and cannot wrap: left 100 with width 200 needs an image at
    // least 300 wide.
    if (w == 0 || h == 0 || uint64_t(left) + w > uint64_t(GetWidth()) ||
        uint64_t(top) + h > uint64_t(GetHeight())) {
        *error = paramErr;
        return nullptr;
    }
    // The row has to be set before the flow is fetched, as the fetched flow decides the tone steps
    // below.
    SetScanFlow(row);
    SScanFlow* flow = GetScanFlow();

    SBlock block;
    block.bits = mBitsPerSample * mSamplesPerPixel;
    block.width = w;
    block.height = h;
    // Rows are packed at first: 101 pixels at 24 bits make 303 bytes. Padding waits until the end.
    block.rowBytes = uint32_t(uint64_t(w) * block.bits / 8);
    block.pixels = NewPixels(uint64_t(block.rowBytes) * h);
    if (!block.pixels) {
        *error = kNilPointerErr;
        return nullptr;
    }
    if ((*error = GetRawData(block.pixels.get(), left, top, w, h)) != noErr)
        return nullptr;

    // mSkipAdjust is set by DoBlockSelection, whose polygons are upright rectangles, and by
    // DoSearchOnImage when it falls back to the whole image. A successful search clears it.
    if (polygon && !mSkipAdjust) {
        // The source record below names only 8-bit kinds, so deeper samples are narrowed first: 48
        // bits become 24, and 16 become 8.
        if (block.bits == 16 || block.bits == 48) {
            PixelPtr narrow(UImage::Do16bitTo8bit(block.Param(), true));
            if (!narrow) {
                *error = kNilPointerErr;
                return nullptr;
            }
            block.pixels = std::move(narrow);
            block.bits /= 2;
            block.rowBytes = block.width * block.bits / 8;
        }
        // The area is the bounding rectangle at the head of the crop polygon it belongs to.
        SPoly* poly = reinterpret_cast<SPoly*>(area);
        const SMCImageInfo source{block.bits == 8 ? uint32_t(kGray8Mode) : uint32_t(kColor8Mode),
                                  block.width,
                                  block.height,
                                  block.rowBytes,
                                  uint32_t(Reso_(mResolution)),
                                  uint32_t(Reso_(mResolution)),
                                  left,
                                  top,
                                  block.pixels.get()};
        SMCImageInfo result{};
        // Without a usable result the analysis goes on with the unadjusted bounding rectangle
        // instead of failing.
        if (CMultiCropThread::DoAdjustImage(*poly, source, result, 1) == 0 && result.pixels &&
            result.width && result.height) {
            block.pixels.reset(static_cast<unsigned char*>(result.pixels));
            block.width = result.width;
            block.height = result.height;
            block.rowBytes = result.rowBytes;
        } else if (result.pixels) {
            // A call that did not succeed may still have left a buffer, which nobody else would
            // free.
            kDisposePtr(static_cast<char*>(result.pixels));
        }
    }

    // The library analyses the tone the display starts from: the display's own de-gamma
    // widening, first gamma of film and soft masking, applied to the packed block.
    if (flow && flow->widening == kWideningTo16 && (block.bits == 8 || block.bits == 24)) {
        // On success the view describes the widened pixels; the block adopts them and the reset
        // frees the narrow ones.
        SImageParam wide = block.Param();
        if (DoDegamma(&wide, nullptr, 0) != 0) {
            *error = kNilPointerErr;
            return nullptr;
        }
        block.pixels.reset(wide.data);
        block.bits = wide.bits;
        block.rowBytes = wide.rowBytes;
    }

    // Only 16-bit samples can take this gamma, so 8-bit film gets it only if the widening above
    // has run.
    if (mImageClass == kImageClassFilm && (block.bits == 16 || block.bits == 48)) {
        Use1stGamma(1);
        if (uint16_t* first = GetSharedGamma(kDataFirstGamma))
            UImage::DoApply16bitUserGamma(block.Param(), first, first + kGammaEntries,
                                          first + 2 * kGammaEntries);
    }

    // Works on the block's own pixels; changes to the view's fields are not carried back.
    if (flow && flow->softMasking && IsColorMode(mColorMode)) {
        SImageParam masked = block.Param();
        DoSoftMasking(&masked);
    }

    if (flow && flow->toGray != 0 && (block.bits == 24 || block.bits == 48)) {
        const bool wide = mColorMode == kGray16Mode;
        // The output depth follows the image's colour mode, not the block's depth. The target
        // starts out as the block's own buffer, with packed rows.
        SImageParam dst{wide ? 16u : 8u, block.width, block.height,
                        block.width * (wide ? 2u : 1u), block.pixels.get()};
        if (wide && block.bits == 24) {
            // Widening in place would overrun the 24-bit rows; the conversion needs its own.
            PixelPtr gray = NewPixels(uint64_t(dst.rowBytes) * block.height);
            if (!gray) {
                *error = kNilPointerErr;
                return nullptr;
            }
            dst.data = gray.get();
            UImage::DoColorToGray(block.Param(), dst, flow->toGray == 2);
            block.pixels = std::move(gray);
        } else {
            UImage::DoColorToGray(block.Param(), dst, flow->toGray == 2);
        }
        block.bits = dst.bits;
        block.rowBytes = dst.rowBytes;
    }

    // Stands before the padding step; rows that come out of the enlargement are already a multiple
    // of four bytes.
    if (block.width < kStadMinSide || block.height < kStadMinSide)
        EnlargeForStad(block);

    // Reached with 48 bits only if the gray conversion above did not run. For 101 pixels the new
    // row holds 202 bytes and is padded to 204.
    if (block.bits == 48 && IsGrayMode(mColorMode)) {
        // A gray image whose row delivers colour pixels: the red sample stands for the pixel.
        const uint32_t rowBytes = RoundUp4(uint64_t(block.width) * 2);
        PixelPtr gray = NewPixels(uint64_t(rowBytes) * block.height);
        if (!gray) {
            *error = kNilPointerErr;
            return nullptr;
        }
        for (uint32_t y = 0; y < block.height; ++y) {
            const unsigned char* src = block.pixels.get() + size_t(y) * block.rowBytes;
            unsigned char* dst = gray.get() + size_t(y) * rowBytes;
            std::memset(dst, 0, rowBytes);
            // Takes the first two of each pixel's six bytes: pixel 5 is read at offset 30 and
            // written at 10.
            for (uint32_t x = 0; x < block.width; ++x)
                std::memcpy(dst + 2 * x, src + 6 * x, 2);
        }
        block.pixels = std::move(gray);
        block.bits = 16;
        block.rowBytes = rowBytes;
    } else if (block.rowBytes % 4 != 0) {
        // A packed row of 303 bytes becomes 304, with the extra byte cleared.
        const uint32_t rowBytes = RoundUp4(block.rowBytes);
        PixelPtr padded = NewPixels(uint64_t(rowBytes) * block.height);
        if (!padded) {
            *error = kNilPointerErr;
            return nullptr;
        }
        for (uint32_t y = 0; y < block.height; ++y) {
            unsigned char* dst = padded.get() + size_t(y) * rowBytes;
            std::memcpy(dst, block.pixels.get() + size_t(y) * block.rowBytes, block.rowBytes);
            std::memset(dst + block.rowBytes, 0, rowBytes - block.rowBytes);
        }
        block.pixels = std::move(padded);
        block.rowBytes = rowBytes;
    }

    // Drops anything the caller had put into info, so fields not set below end up as 0.
    info = tagSTAD_IMAGE_INFO{};
    if (mImageClass == kImageClassFilm || mImageClass == kImageClassFilmZoom)
        info.DevType = IsNegativeFilm() ? 0x3200 : 0x3100;
    else
        info.DevType = 0x1080;
    const bool colour = block.bits == 24 || block.bits == 48;
    info.Colors = colour ? 3 : 1;
    info.BitsPerSample = (block.bits == 16 || block.bits == 48) ? 16 : 8;
    info.ByteOrder16 = 1;
    info.ColorOrder = 1;
    info.ImageWidth = block.width;
    info.BytesPerLine = block.rowBytes;
    info.ImageLength = block.height;
    info.ResolutionX = info.ResolutionY = uint32_t(Reso_(resolution));
    // The block already is the cut-out area, so the area to analyse is all of it, starting at 0.
    info.AreaPixelStart = info.AreaLineStart = 0;
    info.AreaPixels = block.width;
    info.AreaLines = block.height;
    return block.pixels.release();
}

// Runs the same preparation as the automatic tone, without a polygon, and asks the library for a
// type. Every failure gives kUnknown, so the caller cannot tell a missing parameter file from a
// refused area.
uint16_t CImage::GetDocumentType(short resolution, const Rect& area, SScanFlow* row) {
    constexpr uint16_t kUnknown = 0xF000;
    TRect<double> where(area);
    if (where.IsEmpty()) {
        where = TRect<double>(mBounds);
        where.OffsetRect(-where.left, -where.top);
    }
    tagSTAD_IMAGE_INFO info{};
    PixelPtr buffer;
    try {
        // Taking the first-gamma block for a film image can fail to save its owner's tables.
        buffer.reset(MakeStadImageInfo(resolution, &where, info, 0, row));
    } catch (...) {
        return kUnknown;
    }
    if (!buffer)
        return kUnknown;
    info.GammaInputBits = 16;
    info.GammaOutputBits = 16;
    StReadParamFile param;
    if (ParamFileError(param) != 0)
        return kUnknown;
    unsigned short type = kUnknown;
    if ((DocumentTypeRecognize(0, sDeviceName, &info, buffer.get(), &type, param.GetDataSize(),
                               param.GetData()) &
         0xFF) != 0)
        return kUnknown;
    return type;
}

// Finds crop polygons on the raw image. Without a list or a raw image it returns 0 with a count of
// 0. If the search fails, the list holds one polygon for the whole image, yet count stays 0 and
// the error is returned.
short CImage::DoSearchOnImage(TArray<SPoly>* polygons, unsigned long* count) {
    if (count)
        *count = 0;
    if (!polygons || LoadRawImage() != noErr || !GetRawImage())
        return 0;
    const SMCImageInfo info{ColourKind(mBitsPerSample * mSamplesPerPixel),
                            uint32_t(GetWidth()),
                            uint32_t(GetHeight()),
                            uint32_t(GetRowBytes()),
                            uint32_t(Reso_(mResolution)),
                            uint32_t(Reso_(mResolution)),
                            0,
                            0,
                            GetRawImage()};
    unsigned long found = 0;
    const int result = CMultiCropThread::DoSearchOnImage(info, kCropModeBoth, polygons, &found);
    if (result == 0) {
        mSkipAdjust = false;
        if (count)
            *count = found;
        return 0;
    }
    mSkipAdjust = true;
    // The list counts from 1; this empties it of anything the failed search had added.
    polygons->RemoveItemsAt(polygons->GetCount(), 1);
    const TRect<double> whole(mBounds);
    SPoly poly;
    poly.rect = whole;
    // Corners run top left, bottom left, bottom right, top right, the same order DoBlockSelection
    // uses.
    poly.point[0] = whole.TopLeft();
    poly.point[1] = whole.BottomLeft();
    poly.point[2] = whole.BottomRight();
    poly.point[3] = whole.TopRight();
    polygons->AddItem(poly);
    return short(result);
}

short CImage::DoBlockSelection(TArray<SPoly>* polygons) {
    if (!polygons || LoadRawImage() != noErr || !GetRawImage())
        return 0;
    SetScanFlow(nullptr);
    // Set ahead of the steps that can fail, so it also holds after an early return.
    mSkipAdjust = true;
    // Bit 1 stands for a left bound at 0 and bit 2 for a top bound at 0; an image starting at the
    // origin gives 3.
    unsigned long edges = 0;
    if (mBounds.left == 0)
        edges |= 1;
    if (mBounds.top == 0)
        edges |= 2;

    STHRESHOLD_DATA threshold{};
    if (short err = GetFileThreshold(threshold))
        return err;
    uint8_t gammaFlag = 0;
    // The levels must be converted before the card test and the selection read them; gammaFlag
    // passes the same choice on to the selection.
    if (SScanFlow* flow = GetScanFlow(); flow && flow->secondGamma == 2) {
        Create_GammaThreshold(threshold, 1.8);
        gammaFlag = 1;
    }
    const uint32_t bits = mBitsPerSample * mSamplesPerPixel;
    // Cards are told apart only on the glass; a film frame is always a photograph.
    uint8_t card = 0;
    if (mImageClass == kImageClassFlatbed) {
        const unsigned long resolution = static_cast<unsigned long>(Reso_(mResolution));
        const unsigned char answer = CMultiMode::CardPhotoDistinction(
            EColorMode(ColourKind(bits)), resolution, resolution,
            static_cast<unsigned long>(GetWidth()), static_cast<unsigned long>(GetHeight()),
            GetRawImage(), threshold.value[kLevelCardDarkness], &mBounds,
            static_cast<unsigned long>(GetRowBytes()));
        // Only the answer 1 means a card; every other answer is handled as a photograph.
        card = answer == 1 ? 1 : 0;
    }

    const SImageParam raw{bits, uint32_t(GetWidth()), uint32_t(GetHeight()),
                          uint32_t(GetRowBytes()), GetRawImage()};
    SImageParam reduced{};
    uint32_t reducedResolution = 0;
    try {
        UImage::DoScale75DPI(uint32_t(Reso_(mResolution)), raw, reducedResolution, reduced);
    } catch (const LException& e) {
        return short(e.GetErrorCode());
    } catch (...) {
        return short(memFullErr);
    }
    // The scaler may hand back the raw pixels themselves. Those still belong to the image, so only
    // a separate buffer is owned and freed here.
    PixelPtr reducedOwner(reduced.data != raw.data ? reduced.data : nullptr);
    // The reduced resolution is the divisor when the blocks are scaled back below.
    if (reducedResolution == 0)
        return paramErr;

    CBlockSelection selection(edges, false);
    SBlockSelectionParam param{};
    param.colorMode = ColourKind(bits);
    param.resolution = reducedResolution;
    param.width = reduced.width;
    param.height = reduced.height;
    param.pixels = reduced.data;
    param.bytesPerSample = uint16_t(mBitsPerSample / 8);
    param.photo = card;
    param.binalizeLevel = card ? threshold.value[kLevelCard] : threshold.value[kLevelPhoto];
    param.alternative = gammaFlag;
    if (short err = selection.ExecuteBlockSelection(param))
        return err;

    TArray<Rect> blocks;
    selection.GetBlockArea(&blocks);
    // Old polygons are dropped only after the selection has succeeded; the error returns above
    // leave the list alone.
    polygons->RemoveItemsAt(polygons->GetCount(), 1);
    const uint32_t full = uint32_t(Reso_(mResolution));
    // Takes an edge from the reduced image back to full resolution. From 75 to 300 dpi, 100
    // becomes 400; from 75 to 200, 10 becomes 26, as the fraction is dropped. Negative edges count
    // as 0.
    auto scale = [&](int16_t edge) {
        return double(uint32_t(std::max<int16_t>(edge, 0)) * full / reducedResolution);
    };
    for (ArrayIndexT i = 1; i <= ArrayIndexT(blocks.GetCount()); ++i) {
        const Rect& r = blocks[i];
        const double l = scale(r.left), t = scale(r.top), rt = scale(r.right),
                     b = scale(r.bottom);
        SPoly poly;
        poly.rect = TRect<double>(l, t, rt, b);
        poly.point[0] = TPoint<double>(l, t);
        poly.point[1] = TPoint<double>(l, b);
        poly.point[2] = TPoint<double>(rt, b);
        poly.point[3] = TPoint<double>(rt, t);
        polygons->AddItem(poly);
    }
    return 0;
}
