// The corrections the display processing runs on a whole rendered block: the unsharp mask, the
// backlight correction and the fading analysis, each through its library.
#include "core/messages/MessageCodes.h"
#include "pipeline/image/CImage.h"

#include "core/params/COrvikParam.h"
#include "core/support/CCommonRoutine.h"
#include "core/types/UGeometry.h"
#include "imaging/filters/Ausm.h"
#include "makerlibs/FDMEND7731.h"
#include "makerlibs/Lufex7731.h"
#include "pipeline/imageops/SImageParam.h"
#include "toolbox/MacErrors.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

// The block is not touched by a backlight correction of a smaller area.
constexpr double kLufexMinSide = 64;

// Gives 0 only when the parameter data is there and no error is reported; missing data without an
// error code becomes memFullErr, so callers can use GetData() after a 0.
short ParamFileError(const StReadParamFile& param) {
    if (!param.GetData())
        return param.GetError() != 0 ? param.GetError() : short(memFullErr);
    return param.GetError();
}

// Ends the library run however the enclosing block is left, a failed AusmInit included.
struct AusmRun {
    ~AusmRun() { AusmEnd(); }
};

// Owns the work memory. LUFEX_Terminate comes first because it is handed the memory that free then
// releases.
struct LufexWork {
    void* work = nullptr;
    ~LufexWork() {
        LUFEX_Terminate(work);
        std::free(work);
    }
};

} // namespace

// Sharpens the block in place, one row per call. The library may hold rows back, so once the input
// is used up the loop goes on with empty input until as many rows are written as the block has.
short CImage::DoAdvUSM(SImageParam* block, bool filmSharpening) {
    if (!block || !block->data || block->height == 0)
        return paramErr;
    uint8_t colours = 3, bits = 8;
    switch (block->bits) {
    case 8:
        colours = 1;
        break;
    case 16:
        colours = 1, bits = 16;
        break;
    case 48:
        bits = 16;
        break;
    default:
        break;
    }
    StReadParamFile param;
    if (short err = ParamFileError(param))
        return err;
    // 0 means that the type is not known yet; a nonzero answer is kept and reused by later calls.
    // A block of 50 rows or fewer starts no analysis and passes on whatever is stored, even 0.
    if (block->height > 50 && mDocumentType == 0) {
        const Rect whole{0, 0, int16_t(mBounds.bottom - mBounds.top),
                         int16_t(mBounds.right - mBounds.left)};
        mDocumentType = GetDocumentType(short(mResolution), whole, nullptr);
    }
    const uint32_t resolution = uint32_t(Reso_(mResolution));
    tagAUSM_IMAGE_INFO in{block->width, block->rowBytes, block->height, resolution,
                          resolution,   colours,         bits};
    tagAUSM_IMAGE_INFO out = in;
    tagAUSM_PARAM request{};
    request.sourceKind = mImageClass != kImageClassFlatbed ? 1 : 0;
    // The zoom class takes precedence over filmSharpening, which only chooses between 1 and 2 for
    // the other classes.
    request.filmVariant = mImageClass == kImageClassFilmZoom ? 0 : filmSharpening ? 1 : 2;
    request.negativeFilm = IsNegativeFilm() ? 1 : 0;
    request.documentCode = mDocumentType;
    request.mode = 0;
    request.tableSelector = 1;

    short code = 0;
    {
        AusmRun run;
        int result = AusmInit(param.GetData(), param.GetDataSize(), sDeviceName, &request, &in,
                              &out);
        std::unique_ptr<unsigned char[]> line(new (std::nothrow) unsigned char[block->rowBytes]);
        if (result == 0 && !line)
            result = kAusmNoMemory;
        uint32_t fed = 0, written = 0;
        unsigned char* dest = block->data;
        while (result == 0 && written < block->height) {
            if (fed < block->height) {
                // The row is copied out because the output goes into the same block: when nothing
                // is held back, dest points at this very row.
                std::memcpy(line.get(), block->data + size_t(fed) * block->rowBytes,
                            block->rowBytes);
                in.lines = 1;
                ++fed;
            } else {
                in.lines = 0;
            }
            // Asks for at least one row even while draining, when in.lines is 0. If the library
            // held back 3 of 100 rows, 97 would be written once the last row is fed, and three
            // more calls would fetch the rest.
            out.lines = std::min<uint32_t>(block->height - written, std::max<uint32_t>(in.lines, 1));
            result = AusmExec(line.get(), block->rowBytes, &in, dest, block->rowBytes, &out);
            if (result != 0)
                break;
            if (out.lines > block->height - written) {
                result = kAusmBufferTooSmall;
                break;
            }
            written += out.lines;
            dest += size_t(out.lines) * block->rowBytes;
            // Drained and nothing more comes out: the library keeps lines it will never give.
            if (in.lines == 0 && out.lines == 0) {
                result = kAusmOutOfOrder;
                break;
            }
        }
        if (result == kAusmNoMemory)
            code = memFullErr;
        else if (result != 0)
            code = short(result);
    }
    // Of the library's errors only -43 and memFullErr keep their value; the others become
    // kGeneralErr.
    if (code != 0 && code != -43 && code != memFullErr)
        code = kGeneralErr;
    return code;
}

short CImage::DoLuFex(SImageParam* block) {
    // Cleared before any early return, so that the verdict of a previous run does not outlive this
    // call.
    mImageState &= ~kStateNotBacklit;
    StReadParamFile param;
    if (short err = ParamFileError(param))
        return err;
    if (!block || !block->data)
        return paramErr;
    // The selection, or the whole image without one, measured from the image's top left corner:
    // with bounds starting at 100, a selection starting at 150 begins at column 50.
    TRect<double> area = mSelection.IsEmpty() ? TRect<double>(mBounds) : mSelection;
    area.OffsetRect(-double(mBounds.left), -double(mBounds.top));
    if (area.Width() < kLufexMinSide || area.Height() < kLufexMinSide)
        return 0;
    uint16_t kind = kLufexKindFlatbed;
    if (mImageClass != kImageClassFlatbed)
        kind = IsNegativeFilm() ? kLufexKindFilmNegative : kLufexKindFilmPositive;
    // Expects a setting of at least 1: 1 becomes strength 0 and 3 becomes 2, while 0 would wrap to
    // 65535.
    const uint16_t strength = uint16_t(uint32_t(mBackLight) - 1);
    uint8_t colour = kLufexColourRGB, bits = 8;
    switch (block->bits) {
    case 8:
        colour = kLufexColourGray;
        break;
    case 16:
        colour = kLufexColourGray, bits = 16;
        break;
    case 24:
        break;
    case 48:
        bits = 16;
        break;
    default:
        // Other depths are left uncorrected and count as success, whereas DoAdvUSM treats them as
        // three 8-bit channels.
        return 0;
    }
    const uint32_t pixelBytes = uint32_t(bits / 8) * (colour == kLufexColourRGB ? 3 : 1);
    LUFEX_IMAGE_INFO image{};
    // Taken from the row length and not from block->width, so padding counts as pixels: 3612 bytes
    // at 6 bytes a pixel give 602, even if the image is 600 wide.
    image.width = uint16_t(block->rowBytes / pixelBytes);
    image.height = uint16_t(block->height);
    // Clamped first, since converting a negative double to an unsigned type is undefined.
    image.areaLeft = uint16_t(std::max(0.0, area.left));
    image.areaTop = uint16_t(std::max(0.0, area.top));
    image.areaWidth = uint16_t(area.Width());
    image.areaHeight = uint16_t(area.Height());
    image.storage = kLufexInMemory;
    image.colour = colour;
    image.bits = bits;
    LUFEX_DATA data{block->data, 0, 0, 0};

    int32_t result = 0;
    {
        LufexWork work;
        work.work = std::malloc(LUFEX_WORK_SIZE());
        if (!work.work)
            return memFullErr;
        result = LUFEX_Initialize(work.work, kind, strength, 0, sDeviceName, &image,
                                  param.GetDataSize(), param.GetData());
        if (result == 0)
            result = LUFEX_Correction(work.work, kind, strength, 0, sDeviceName, &data, &data,
                                      &image, nullptr, nullptr, 500, param.GetDataSize(),
                                      param.GetData());
    }
    if (result == kLufexNotBacklit)
        mImageState |= kStateNotBacklit;
    // Neither outcome is an error to the caller; only "not backlit" leaves a trace, in
    // mImageState.
    if (result == kLufexNotBacklit || result == kLufexCancelled)
        return 0;
    return short(result);
}

// Analyses the chosen area without changing the block: the library gets the pixels as const, along
// with the record from MakeGERCCInfo.
short CImage::DoGERCC(SImageParam* block) {
    StReadParamFile param;
    if (short err = ParamFileError(param))
        return err;
    if (!block || !block->data)
        return paramErr;
    TRect<double> area = mSelection.IsEmpty() ? TRect<double>(mBounds) : mSelection;
    area.OffsetRect(-double(mBounds.left), -double(mBounds.top));
    unsigned char* record = MakeGERCCInfo();
    if (!record)
        return memFullErr;
    // Expects three channels: 48 bits means 16 per channel, and any other depth is read as 8.
    const uint8_t bits = block->bits == 48 ? 16 : 8;
    const uint32_t pixelBytes = uint32_t(bits / 8) * 3;
    // The area must lie inside the block, or the analysis would read past it.
    const double left = std::max(0.0, area.left), top = std::max(0.0, area.top);
    // With 3000-byte rows of 24-bit pixels a row holds 1000, so an area starting at 900 and 200
    // wide is refused.
    if (area.IsEmpty() || left + area.Width() > block->rowBytes / pixelBytes ||
        top + area.Height() > block->height)
        return paramErr;
    tagGERCC_REQUEST request{};
    request.film = mImageClass != kImageClassFlatbed ? 1 : 0;
    request.negative = mImageClass != kImageClassFlatbed && IsNegativeFilm() ? 1 : 0;
    // Determined for this area alone and not stored, because mDocumentType describes the whole
    // image.
    request.documentType = GetDocumentType(short(mResolution), Rect(area), nullptr);
    const uint16_t strength = uint16_t(uint32_t(mGercC) - 1);
    // The size is the area's but the row length is the block's, which leads from one row of the
    // area to the next.
    tagGERCC_IMAGE_INFO image{uint32_t(area.Width()), uint32_t(area.Height()), block->rowBytes,
                              0, 3, bits};
    // For left 10 and top 2 in that 3000-byte layout the first pixel lies at 2 * 3000 + 10 * 3 =
    // 6030.
    const unsigned char* pixels =
        block->data + size_t(top) * block->rowBytes + size_t(left) * pixelBytes;
    const int32_t result = GERCCInciry(param.GetData(), param.GetDataSize(), sDeviceName,
                                       &request, record, strength, &image, pixels);
    // Only the low byte is passed on, so a negative result arrives as a positive one: -1 becomes
    // 255.
    return short(result & 0xFF);
}
