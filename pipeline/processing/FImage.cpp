/*
 * Holds one band of pixels and runs it through conversions, descreen and dust filters and a chain
 * of line filters, keeping depth, row bytes and height in step with the block. SetFImage loads the
 * band. Pixel steps then edit it through UImage or swap in a converted block, and DoDera2 and
 * DoMoire may change its line count. Line filtering needs BeginImageProcessing, then the Init
 * methods, then ImageProcessing for each band from index 0, then EndImageProcessing. The
 * open-filter flags are shared by all objects, so one object at a time may run line filters.
 * DoLuFex stands apart: it corrects a whole image from file to file and leaves the band alone.
 */
#include "pipeline/processing/FImage.h"

#include "classlib/LException.h"
#include "core/messages/MessageCodes.h"
#include "core/messages/ShowMessage.h"
#include "core/params/COrvikParam.h"
#include "core/support/CCommonRoutine.h"
#include "core/types/UGeometry.h"
#include "imaging/filters/Dera2.h"
#include "imaging/filters/Moire.h"
#include "pipeline/imageops/PixelLayout.h"
#include "pipeline/imageops/UImage.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>

// Counts live objects, so that the destructor of the last one can cancel the Dera2 and Moire
// libraries.
CRefCount FImage::sReference;
// GercGEnd and AusmEnd take no handle, so whether a filter is open is kept for the class, not for
// each object.
bool FImage::sGercGInitialized = false;
bool FImage::sGercCInitialized = false;
bool FImage::sAdvUSMInitialized = false;

namespace {

// The filter libraries' result for lack of memory; DoDera2 and DoMoire turn it into memFullErr.
constexpr int kLibraryNoMemory = 224;
// A chain whose drain calls stop delivering lines is broken; this many calls without a line
// end the band instead of spinning.
constexpr uint32_t kMaxIdleDrainCalls = 4096;

// MemError can still read noErr after NewBlock returned nothing, for instance when it refused a
// size without asking the memory manager. The fallback keeps a failed allocation from being
// returned as 0.
short MemoryError() {
    const OSErr err = MemError();
    return err != noErr ? err : OSErr(memFullErr);
}

// Whole bytes of a pixel of the scan formats (8-, 16-, 24- and 48-bit); bilevel rows, and the
// 32-bit form no scan delivers, count one.
uint32_t BytesPerPixel(uint32_t bits) {
    const uint32_t bytes = bits == 32 ? 0 : imageops::BytesPerPixel(bits);
    return bytes == 0 ? 1 : bytes;
}

// Colours and bits per colour of a grain or unsharp-mask record.
void ColoursOf(uint32_t bits, uint16_t& colours, uint16_t& bitsPerColour) {
    // For example, 48 bits give 3 colours of 16 bits, 24 give 3 of 8, and 16 give 1 of 16. Any
    // other depth, bilevel included, is described as 1 colour of 8 bits.
    colours = (bits == 24 || bits == 48) ? 3 : 1;
    bitsPerColour = (bits == 16 || bits == 48) ? 16 : 8;
}

// Setting 2 becomes library level 1 and 3 becomes 2. Everything else, 1 included, becomes 0, so
// level 0 is still a working level; turning the grain filter off is decided earlier, in InitGercG.
uint16_t LibraryLevel(uint16_t setting) {
    switch (setting) {
    case 2:
        return 1;
    case 3:
        return 2;
    default:
        return 0;
    }
}

// Blocks come from kNewPtr and must go back through kDisposePtr, never delete or free. Pointers
// released from a Block into the members follow the same rule.
struct PtrFree {
    void operator()(unsigned char* p) const { kDisposePtr(reinterpret_cast<char*>(p)); }
};
using Block = std::unique_ptr<unsigned char, PtrFree>;

// Returns an empty Block on failure. Sizes above 0x7FFFFFFF are refused first, because the cast to
// a 32-bit long would make them negative.
Block NewBlock(uint64_t size) {
    if (size > uint64_t(0x7FFFFFFF))
        return Block();
    return Block(reinterpret_cast<unsigned char*>(kNewPtr(long(size))));
}

} // namespace

void ClearGrayHistogram(tagGRAY_HISTOGRAM* histogram) {
    if (histogram)
        std::fill(std::begin(histogram->bins), std::end(histogram->bins), 0u);
}

void ClearColorHistogram(tagCOLOR_HISTOGRAM* histogram) {
    if (!histogram)
        return;
    for (auto& channel : histogram->channel)
        std::fill(std::begin(channel.bins), std::end(channel.bins), 0u);
}

FImage::FImage() {
    mParamHolder = new COrvikParam;
    sReference.AddRef();
    mParamData = COrvikParam::GetData();
    mParamSize = COrvikParam::GetDataSize();
    // The destructor does not run for an object whose constructor throws, so the reference and the
    // holder are given back by hand here.
    if (!mParamData) {
        ShowMessage(memFullErr, nullptr, 0, 1);
        sReference.Release();
        delete mParamHolder;
        throw LException(memFullErr);
    }
}

FImage::~FImage() {
    // A scan that stopped early leaves its filters open; their lines belong to this object.
    if (sGercGInitialized || sGercCInitialized || sAdvUSMInitialized || mGercCInput || mAusmInput)
        EndImageProcessing();
    // Both libraries work across bands, so they are cancelled only when no object is left that
    // could be in the middle of a scan.
    if (sReference.Release() <= 0) {
        sReference.Clear();
        Dera2Cancel();
        MoireCancel();
    }
    FreeImage();
    kDisposePtr(reinterpret_cast<char*>(mSpare));
    delete mParamHolder;
}

// Only the block and its capacity are reset. The geometry fields and the spare block stay, so
// mHeight can be non-zero while mImage is null.
void FImage::FreeImage() {
    kDisposePtr(reinterpret_cast<char*>(mImage));
    mImage = nullptr;
    mCapacity = 0;
}

// Takes ownership of the block; null leaves the object without an image. With an old block of 600
// bytes, a spare of 400 and a new one of 800, the 600 becomes the spare, the 400 is freed and the
// 800 is installed. With an old block of 300 the spare stays and the 300 is freed.
void FImage::AdoptImage(unsigned char* block, uint64_t capacity) {
    // The larger of the old block and the spare is kept for the next band.
    if (mImage && mCapacity > mSpareCapacity) {
        std::swap(mImage, mSpare);
        std::swap(mCapacity, mSpareCapacity);
    }
    FreeImage();
    mImage = block;
    mCapacity = block ? capacity : 0;
}

// Null data only makes room and leaves the contents undefined. Size 0 drops the image and
// succeeds. If allocation fails, the object is left without an image.
short FImage::SetImage(const unsigned char* data, unsigned long size) {
    if (size == 0) {
        FreeImage();
        return 0;
    }
    // Bands of a scan are alike in size: the block of an earlier band (or the spare one a
    // conversion left) is reused when it is large enough, so that no band pays for a fresh
    // allocation.
    if (size > mCapacity && size <= mSpareCapacity && data != mSpare) {
        // With 500 bytes wanted, a capacity of 400 and a spare of 900, the two trade places and
        // the 900 block is used. mCapacity can therefore exceed the band's size; the size is
        // mRowBytes times mHeight.
        std::swap(mImage, mSpare);
        std::swap(mCapacity, mSpareCapacity);
    }
    if (mImage && size <= mCapacity && data != mImage) {
        if (data)
            std::memcpy(mImage, data, size);
        return 0;
    }
    FreeImage();
    Block block = NewBlock(size);
    if (!block) {
        ShowMessage(memFullErr, nullptr, 0, 1);
        return memFullErr;
    }
    if (data)
        std::memcpy(block.get(), data, size);
    AdoptImage(block.release(), size);
    return 0;
}

// The row bytes are taken as given, not derived from the width, so a caller may pass padded rows.
// The geometry is stored before the memory is requested: after an error it describes a band that
// has no block.
short FImage::SetFImage(uint32_t width, uint32_t height, uint32_t rowBytes, uint32_t bits,
                        const unsigned char* data, uint32_t xResolution, uint32_t yResolution) {
    mWidth = width;
    mHeight = height;
    mRowBytes = rowBytes;
    mBits = bits;
    mBytesPerPixel = BytesPerPixel(bits);
    mXResolution = xResolution;
    mYResolution = yResolution;
    return SetImage(data, uint64_t(rowBytes) * height);
}

// --- Pixel steps ----------------------------------------------------------------------------

void FImage::MakeImageParam(SImageParam& param) const {
    param.bits = mBits;
    param.width = mWidth;
    param.height = mHeight;
    param.rowBytes = mRowBytes;
    // The pointer is lent, not copied: UImage steps that write through it change the band itself.
    // The record goes stale as soon as the block is replaced.
    param.data = mImage;
}

// Takes over a block made by a conversion; it is later freed with kDisposePtr. The new rows are
// packed: 100 pixels going from 8 to 16 bits have 200-byte rows. On null the old band and its
// geometry stay unchanged.
short FImage::TakeConverted(unsigned char* buffer, uint32_t bits) {
    if (!buffer) {
        ShowMessage(memFullErr, nullptr, 0, 1);
        return memFullErr;
    }
    mBits = bits;
    mBytesPerPixel = BytesPerPixel(bits);
    mRowBytes = mWidth * mBytesPerPixel;
    AdoptImage(buffer, uint64_t(mHeight) * mRowBytes);
    return 0;
}

// A band without pixels must still change format, because later steps choose their path by mBits
// and the line filters size their buffers by mRowBytes. At 100 pixels, going from 24 to 48 bits
// moves the row from 300 to 600 bytes.
short FImage::ConvertEmpty(uint32_t bits) {
    mBits = bits;
    mBytesPerPixel = BytesPerPixel(bits);
    mRowBytes = mWidth * mBytesPerPixel;
    return 0;
}

short FImage::DoNegaPosi() {
    SImageParam param{};
    MakeImageParam(param);
    if (mImage)
        UImage::DoNegaPosi(param);
    return 0;
}

short FImage::DoMirror() {
    SImageParam param{};
    MakeImageParam(param);
    if (mImage)
        UImage::DoInversion(param);
    return 0;
}

short FImage::DoColorSync(CMWorldRef world) {
    SImageParam param{};
    MakeImageParam(param);
    // Unlike the in-place steps around it, this one passes on the result of the UImage call;
    // without an image it returns 0.
    return mImage ? short(UImage::DoColorSync(param, world)) : 0;
}

short FImage::DoMaskingImage(const SMasking* masking) {
    SImageParam param{};
    MakeImageParam(param);
    if (mImage)
        UImage::DoMaskingImage(param, masking);
    return 0;
}

short FImage::DoApply16bitUserGamma(const uint16_t* r, const uint16_t* g, const uint16_t* b) {
    SImageParam param{};
    MakeImageParam(param);
    if (mImage)
        UImage::DoApply16bitUserGamma(param, r, g, b);
    return 0;
}

short FImage::DoApply16bitUserGamma(const uint16_t* r2, const uint16_t* g2, const uint16_t* b2,
                                    const uint16_t* r1, const uint16_t* g1, const uint16_t* b1) {
    SImageParam param{};
    MakeImageParam(param);
    if (mImage)
        UImage::DoApply16bitUserGamma(param, r2, g2, b2, r1, g1, b1);
    return 0;
}

// Meant for 8 or 24 bits: any depth other than 8 is treated as colour and comes out as 48.
short FImage::DoApplyGammaAnd8bitTo16bit(const uint16_t* r, const uint16_t* g, const uint16_t* b) {
    if (!mImage)
        return ConvertEmpty(mBits == 8 ? 16 : 48);
    SImageParam param{};
    MakeImageParam(param);
    uint16_t* out = UImage::DoApplyGammaAnd8bitTo16bit(param, r, g, b, nullptr);
    return TakeConverted(reinterpret_cast<unsigned char*>(out), mBits == 8 ? 16 : 48);
}

short FImage::Do8bitTo16bit() {
    if (!mImage)
        return ConvertEmpty(mBits == 8 ? 16 : 48);
    SImageParam param{};
    MakeImageParam(param);
    uint16_t* out = UImage::Do8bitTo16bit(param, nullptr);
    return TakeConverted(reinterpret_cast<unsigned char*>(out), mBits == 8 ? 16 : 48);
}

// Meant for 16 or 48 bits: any depth other than 16 comes out as 24.
short FImage::Do16bitTo8bit() {
    if (!mImage)
        return ConvertEmpty(mBits == 16 ? 8 : 24);
    SImageParam param{};
    MakeImageParam(param);
    unsigned char* out = UImage::Do16bitTo8bit(param, true);
    return TakeConverted(out, mBits == 16 ? 8 : 24);
}

// Only 48-bit colour gives 16-bit gray; the rest gives 8-bit. At 100 pixels, a 600-byte row of
// 48-bit colour becomes a 200-byte row. A failed allocation is returned without a message, and the
// band is then unchanged.
short FImage::DoColorToGray(bool greenOnly) {
    const uint32_t grayBytes = mBits == 48 ? 2 : 1;
    Block gray = NewBlock(uint64_t(mHeight) * mWidth * grayBytes);
    if (!gray && mImage)
        return memFullErr;
    SImageParam source{};
    MakeImageParam(source);
    SImageParam destination{grayBytes * 8, mWidth, mHeight, mWidth * grayBytes, gray.get()};
    if (mImage)
        UImage::DoColorToGray(source, destination, greenOnly);
    AdoptImage(gray.release(), uint64_t(mHeight) * mWidth * grayBytes);
    mBits = grayBytes * 8;
    mBytesPerPixel = grayBytes;
    mRowBytes = mWidth * grayBytes;
    return 0;
}

short FImage::DoGray2BW(uint32_t threshold, uint32_t kind) {
    SImageParam source{};
    MakeImageParam(source);
    // Source and destination share one data pointer, so the conversion runs in place. The packed
    // row fits because it is never longer than the gray one: 100 pixels need (100 + 7) / 8 = 13
    // bytes.
    SImageParam destination = source;
    destination.bits = 1;
    destination.rowBytes = (mWidth + 7) / 8;
    if (mImage)
        UImage::DoConvertToBW(source, destination, threshold, kind, true);
    mBits = 1;
    // Bilevel counts one byte per pixel here, so its row size cannot be computed as width times
    // mBytesPerPixel.
    mBytesPerPixel = 1;
    mRowBytes = destination.rowBytes;
    return 0;
}

// --- Band filters ---------------------------------------------------------------------------

short FImage::DoDera2(const char* deviceName, uint32_t bandCount, uint32_t bandIndex, uint16_t mode,
                      uint16_t documentType) {
    // The library first says how many lines beyond the band it may write, then filters into a
    // separate buffer, which is copied back. The single-pass loop lets each failure break to the
    // one place that shows the message.
    short err = 0;
    Block output;
    do {
        const uint32_t xRes = uint32_t(Reso_(long(mXResolution)));
        const uint32_t yRes = uint32_t(Reso_(long(mYResolution)));
        uint32_t extra = 0;
        int result = Dera2BandHeight(&extra, xRes, yRes, mode, documentType, deviceName, mParamData,
                                     mParamSize);
        if (result != 0) {
            err = result == kLibraryNoMemory ? short(memFullErr) : short(result);
            break;
        }
        // With 64 lines in the band and an extra of 8, there is room for 72 rows.
        output = NewBlock((uint64_t(mHeight) + extra) * mRowBytes);
        if (!output) {
            err = MemoryError();
            break;
        }
        tagDERA2_IMAGE_INFO source{};
        source.width = mWidth;
        source.bytesPerLine = mRowBytes;
        source.lines = mHeight;
        source.xOrigin = 0;
        source.yOrigin = 0xFFFFFFFFu;
        source.xResolution = xRes;
        source.yResolution = yRes;
        source.bitsPerPixel = uint16_t(mBytesPerPixel * 8);
        // A scan of a single band carries both flags at once.
        source.flags = uint16_t((bandIndex == 0 ? kDera2FirstBand : 0) |
                                (bandIndex + 1 == bandCount ? kDera2LastBand : 0));
        tagDERA2_IMAGE_INFO destination{};
        destination.yOrigin = 0;
        result = Dera2Execute(&destination, output.get(), &source, mImage, mode, documentType,
                              deviceName, mParamData, mParamSize);
        if (result != 0) {
            err = result == kLibraryNoMemory ? short(memFullErr) : short(result);
            break;
        }
        // The filter never writes more lines than it was given room for.
        const uint32_t lines = std::min(destination.lines, mHeight + extra);
        // The filter may return fewer or more lines than it was given, so callers must read the
        // height again afterwards. With no lines, SetImage gets size 0 and drops the block.
        mHeight = lines;
        err = SetImage(output.get(), uint64_t(lines) * mRowBytes);
    } while (false);
    if (err != 0)
        ShowMessage(err, nullptr, 0, 1);
    return err;
}

short FImage::DoMoire(const char* deviceName, uint32_t bandCount, uint32_t bandIndex,
                      uint16_t xReduction, uint16_t yReduction) {
    // Class-wide: whether the library has had its first call of this scan.
    static bool sCallDescreenAPI = false;
    // Band 0 starts a new scan for the library, so bands must be passed in order from index 0.
    if (bandIndex == 0)
        sCallDescreenAPI = false;
    // Bilevel and empty bands pass through without touching the flag. If band 0 is empty, band 1
    // is still announced to the library as the first call.
    if (mBits == 1 || mHeight == 0)
        return 0;

    short err = 0;
    Block destinationBuffer;
    Block image;
    do {
        tagMOIRE_IMAGE_INFO source{};
        source.samplesPerPixel = (mBits == 24 || mBits == 48) ? 3 : 1;
        source.bitsPerSample = (mBits == 16 || mBits == 48) ? 16 : 8;
        source.width = mWidth;
        source.bytesPerLine = mRowBytes;
        source.lines = mHeight;
        source.xResolution = uint32_t(Reso_(long(mXResolution)));
        source.yResolution = uint32_t(Reso_(long(mYResolution)));
        source.rowAlignment = 1;
        tagMOIRE_IMAGE_INFO destination = source;
        const uint64_t size =
            uint64_t(MoireCalcDestImage(&destination, &source, xReduction, yReduction)) +
            20ull * destination.bytesPerLine;
        destinationBuffer = NewBlock(size);
        if (!destinationBuffer) {
            err = MemoryError();
            break;
        }
        const int result = MoireExecute(&destination, destinationBuffer.get(), &source, mImage,
                                        xReduction, yReduction, sCallDescreenAPI ? 0 : 1,
                                        bandIndex + 1 == bandCount ? 1 : 0, deviceName);
        // Only the low byte of the result is read as an error code.
        if ((result & 0xFF) != 0) {
            err = short(result & 0xFF);
            break;
        }
        // The library may pad its rows. The band keeps packed rows, so the copy below goes row by
        // row and drops the padding.
        const uint32_t rowBytes = destination.width * mBytesPerPixel;
        // The library's rows must fit the buffer it was given.
        if (rowBytes > destination.bytesPerLine ||
            uint64_t(destination.lines) * destination.bytesPerLine > size) {
            err = kGeneralErr;
            break;
        }
        // The reduction changes size and resolution together. Both are taken from the library's
        // record, since the line filters set up later read them from this object.
        mWidth = destination.width;
        mHeight = destination.lines;
        mXResolution = destination.xResolution;
        mYResolution = destination.yResolution;
        mRowBytes = rowBytes;
        const uint64_t imageSize = uint64_t(mHeight) * mRowBytes;
        FreeImage();
        // No output lines is not an error: the band is left empty with its new geometry, and the
        // call succeeds.
        if (imageSize == 0)
            break;
        image = NewBlock(imageSize);
        if (!image) {
            err = MemoryError();
            // The old block is already gone, so the height is cleared to keep loops over the rows
            // from reading a null image.
            mHeight = 0;
            break;
        }
        for (uint32_t y = 0; y < mHeight; ++y)
            std::memcpy(image.get() + uint64_t(y) * mRowBytes,
                        destinationBuffer.get() + uint64_t(y) * destination.bytesPerLine,
                        mRowBytes);
        AdoptImage(image.release(), imageSize);
    } while (false);
    if (err != 0) {
        // Library codes are not passed on as they are in DoDera2: lack of memory becomes
        // memFullErr and everything else kGeneralErr.
        err = (err == kLibraryNoMemory || err == memFullErr) ? OSErr(memFullErr) : kGeneralErr;
        ShowMessage(err, nullptr, 0, 1);
    }
    // Set after a failed call too; only a new band 0 makes a call count as the first again.
    sCallDescreenAPI = true;
    return err;
}

// --- Line processing ------------------------------------------------------------------------

void FImage::ClearLineState() {
    // The whole name is zeroed, which also supplies the terminator for the strncpy in
    // BeginImageProcessing. The line buffers mGercCInput and mAusmInput are not reset here, so
    // EndImageProcessing has to free them first.
    std::memset(mDeviceName, 0, sizeof(mDeviceName));
    mFilmMode = 0;
    mFilmParameter = 0;
    mDocumentType = 0;
    mTotalLines = 0;
    mGercGLine = {};
    mGercGLinesLeft = 0;
    mGercCLine = {};
    mGercCParams.clear();
    mGercCLinesLeft = 0;
    mAusmImage = {};
    mAusmInputLinesLeft = 0;
    mAusmOutputLinesLeft = 0;
    mOutputLines = 0;
    mWritePosition = nullptr;
    mLineFunc = {};
}

// Must run before the Init methods, which read the film fields, document type and line total
// stored here. totalLines counts the lines of the whole pass, not of one band.
void FImage::BeginImageProcessing(const char* deviceName, uint8_t filmMode, uint8_t filmParameter,
                                  uint16_t documentType, uint32_t totalLines) {
    EndImageProcessing();
    ClearLineState();
    if (deviceName) {
        std::strncpy(mDeviceName, deviceName, sizeof(mDeviceName) - 1);
    }
    mFilmMode = filmMode;
    mFilmParameter = filmParameter;
    mDocumentType = documentType;
    mTotalLines = totalLines;
    mOutputLines = 0;
}

uint32_t FImage::LineFilterResolution() const {
    // The filters get one resolution for both axes, the lower one: 600 by 300 gives Reso_(300).
    return uint32_t(Reso_(long(std::min(mXResolution, mYResolution))));
}

// Returns -1, not 0, when the filter is already open or the level is 0, so a caller must tell "not
// started" from a library error. Width and depth come from the current band, which must already
// have the format that ImageProcessing will see.
int32_t FImage::InitGercG(uint16_t level) {
    if (sGercGInitialized || level == 0)
        return -1;
    uint16_t colours = 0;
    uint16_t bitsPerColour = 0;
    ColoursOf(mBits, colours, bitsPerColour);
    tagGERCG_DOCUMENT_INFO document{};
    document.kind = mFilmMode != 0;
    document.filmSubKind = mFilmParameter != 0;
    document.documentCode = mDocumentType;
    tagGERCG_IMAGE_INFO image{};
    image.width = mWidth;
    image.lines = mTotalLines;
    image.xResolution = LineFilterResolution();
    image.yResolution = image.xResolution;
    image.samplesPerPixel = colours;
    image.bitsPerSample = bitsPerColour;
    mGercGLinesLeft = mTotalLines;
    // No input line is allocated for this stage, unlike the other two: the chain uses
    // mGercGLine.input as it stands after this call.
    const int32_t result = GercGInit(mParamData, mParamSize, mDeviceName, &document, &image,
                                     LibraryLevel(level), &mGercGLine);
    if (result == 0)
        sGercGInitialized = true;
    return result;
}

// Without a record the result is 0 and the flag stays false, so the stage is simply left out of
// the chain. There is no library to open; the flag, the parameters and one input line are the
// whole setup.
int32_t FImage::InitGercC(const unsigned char* record) {
    if (sGercCInitialized || !record)
        return 0;
    mGercCLine.width = mWidth;
    mGercCLine.rowBytes = mRowBytes;
    mGercCLine.channels = 3;
    mGercCLine.bits = (mBits == 16 || mBits == 48) ? 16 : 8;
    // The record is copied, so the caller's kFadingRecordSize bytes need not outlive this call.
    mGercCParams.assign(record, record + kFadingRecordSize);
    mGercCLinesLeft = mTotalLines;
    kDisposePtr(reinterpret_cast<char*>(mGercCInput));
    mGercCInput = NewBlock(mRowBytes).release();
    if (!mGercCInput)
        return memFullErr;
    sGercCInitialized = true;
    return 0;
}

int32_t FImage::InitAdvUSM(bool rmsFlag) {
    if (sAdvUSMInitialized)
        return 0;
    uint16_t colours = 0;
    uint16_t bitsPerColour = 0;
    ColoursOf(mBits, colours, bitsPerColour);
    tagAUSM_PARAM request{};
    request.sourceKind = mFilmMode != 0;
    request.filmVariant = 0;
    request.negativeFilm = mFilmParameter != 0;
    request.documentCode = mDocumentType;
    request.mode = rmsFlag ? 1 : 0;
    request.tableSelector = 1;
    mAusmImage.width = mWidth;
    mAusmImage.bytesPerLine = mRowBytes;
    mAusmImage.lines = mTotalLines;
    mAusmImage.xResolution = LineFilterResolution();
    mAusmImage.yResolution = mAusmImage.xResolution;
    mAusmImage.samplesPerPixel = uint8_t(colours);
    mAusmImage.bitsPerSample = uint8_t(bitsPerColour);
    // Input and output are counted separately because the filter can deliver lines later than it
    // receives them.
    mAusmInputLinesLeft = mTotalLines;
    mAusmOutputLinesLeft = mTotalLines;
    kDisposePtr(reinterpret_cast<char*>(mAusmInput));
    mAusmInput = NewBlock(mRowBytes).release();
    if (!mAusmInput)
        return memFullErr;
    // One record serves as both source and destination. If this fails, mAusmInput stays allocated
    // until EndImageProcessing or the destructor frees it.
    const int32_t result =
        AusmInit(mParamData, mParamSize, mDeviceName, &request, &mAusmImage, &mAusmImage);
    if (result == 0)
        sAdvUSMInitialized = true;
    return result;
}

// Copies each row into the first stage's input line and pushes it through the chain, which writes
// finished rows back from the top of the same band. Reading and writing can share the block
// because a stage passes on at most one line per call, so output never overtakes input.
int32_t FImage::ImageProcessing(uint32_t bandCount, uint32_t bandIndex) {
    // Class-wide: the chain of the current pass has been built.
    static bool sSetupLineProcessing = false;
    if (bandIndex == 0)
        sSetupLineProcessing = false;
    // With no filter open, the band and its height stay as they are and mOutputLines does not
    // advance.
    if (!sGercGInitialized && !sGercCInitialized && !sAdvUSMInitialized)
        return 0;

    if (!sSetupLineProcessing) {
        sSetupLineProcessing = true;
        // The chain is built once per pass, so filters have to be initialised before band 0. The
        // order is fixed: GercG, GercC, then AdvUSM. With GercC and AdvUSM open, the list is those
        // two plus the end entry.
        mLineFunc = {};
        if (sGercGInitialized)
            mLineFunc.list.push_back({&FImage::ExecGERCGLine, &mGercGLine.input});
        if (sGercCInitialized)
            mLineFunc.list.push_back({&FImage::ExecGERCCLine, &mGercCInput});
        if (sAdvUSMInitialized)
            mLineFunc.list.push_back({&FImage::ExecAdvUSMLine, &mAusmInput});
        // The null function marks the end of the chain. Its buffer is the write position, so the
        // last filter writes straight into the band. Entries hold the address of the pointer, so
        // later moves of mWritePosition are seen.
        mLineFunc.list.push_back({nullptr, &mWritePosition});
    }

    mWritePosition = mImage;
    const uint32_t startCount = mOutputLines;
    int32_t status = 0;
    for (uint32_t y = 0; y < mHeight && status == 0; ++y) {
        {
            // The inner braces end this cursor before NextCall_ opens its own, so that call starts
            // at the first stage.
            StCurFunc first(mLineFunc);
            if (unsigned char* input = first.GetBuff())
                std::memcpy(input, mImage + uint64_t(y) * mRowBytes, mRowBytes);
        }
        status = NextCall_();
    }

    // After the last input row the filters may still hold lines. If 957 of 1000 lines were out
    // before a last band of 40 rows and 40 more came out, 3 are missing: the new block holds 43
    // rows, and the loop calls the chain without fresh input until all 1000 are out.
    if (status == 0 && bandIndex + 1 == bandCount && mOutputLines < mTotalLines) {
        const uint32_t produced = mOutputLines - startCount;
        const uint32_t missing = mTotalLines - mOutputLines;
        Block whole = NewBlock((uint64_t(produced) + missing) * mRowBytes);
        if (!whole) {
            status = MemoryError();
        } else {
            if (produced != 0)
                std::memcpy(whole.get(), mImage, uint64_t(produced) * mRowBytes);
            // Redirects the end of the chain to the new block, just behind the rows already
            // finished.
            mWritePosition = whole.get() + uint64_t(produced) * mRowBytes;
            uint32_t idleCalls = 0;
            while (status == 0 && mOutputLines < mTotalLines) {
                const uint32_t before = mOutputLines;
                status = NextCall_();
                idleCalls = mOutputLines == before ? idleCalls + 1 : 0;
                if (status == 0 && idleCalls > kMaxIdleDrainCalls)
                    status = kGeneralErr;
            }
            if (status == 0) {
                status = SetImage(whole.get(), (uint64_t(produced) + missing) * mRowBytes);
            }
        }
    }

    if (status != 0) {
        ShowMessage(short(status), nullptr, 0, 1);
        return status;
    }
    // Counts the lines finished during this call, not the rows received. If 64 rows went in and
    // the filters kept back 3, the height becomes 61. On an error the old height stays.
    mHeight = mOutputLines - startCount;
    return 0;
}

unsigned char* FImage::NextStageLine() const {
    const size_t next = size_t(mLineFunc.level); // 0-based index of the stage after this one
    // For the first stage the level is 1, so list[1] is looked up: the next filter's input line,
    // or the write position when no filter follows.
    if (next >= mLineFunc.list.size() || !mLineFunc.list[next].buffer)
        return nullptr;
    return *mLineFunc.list[next].buffer;
}

// Each stage calls this once it has a line to pass on, so a row travels by recursion until a stage
// keeps it or the end entry is reached.
int32_t FImage::NextCall_() {
    StCurFunc cursor(mLineFunc);
    if (auto func = cursor.GetFunc())
        return (this->*func)();
    // The end of the chain: the line is in place in the band.
    if (mOutputLines < mTotalLines) {
        // Moves mWritePosition to the next row. Lines beyond mTotalLines are neither counted nor
        // advanced past, so they cannot run off the end of the band.
        cursor.IncBuff(mRowBytes);
        ++mOutputLines;
    }
    return 0;
}

int32_t FImage::ExecGERCGLine() {
    // A stage that has delivered all its lines still forwards the call; otherwise the stages after
    // it could not be drained.
    if (mGercGLinesLeft == 0)
        return NextCall_();
    mGercGLine.output = NextStageLine();
    int32_t status = GercGLine(&mGercGLine);
    // Without the output flag the filter has only taken the line in. The chain stops here with
    // status 0, and the band gets no row from this call.
    if (status == 0 && mGercGLine.outputFlag == 1) {
        status = NextCall_();
        --mGercGLinesLeft;
    }
    return status;
}

int32_t FImage::ExecGERCCLine() {
    if (mGercCLinesLeft == 0)
        return NextCall_();
    // This stage holds nothing back: each successful call gives one line. Only the low byte of the
    // result counts as status.
    int32_t status =
        GERCCExecute(mGercCParams.data(), &mGercCLine, mGercCInput, NextStageLine()) & 0xFF;
    if (status == 0) {
        status = NextCall_();
        --mGercCLinesLeft;
    }
    return status;
}

int32_t FImage::ExecAdvUSMLine() {
    if (mAusmOutputLinesLeft == 0)
        return NextCall_();
    // The record is both request and answer, so the count is set again before each call: 1 offers
    // a line, 0 says the input has ended. On return, a non-zero count means a line came out. If
    // the filter lags 3 lines in 100, the last 3 calls go in with 0.
    mAusmImage.lines = mAusmInputLinesLeft != 0 ? 1 : 0;
    int32_t status =
        AusmExec(mAusmInput, mRowBytes, &mAusmImage, NextStageLine(), mRowBytes, &mAusmImage);
    if (status == 0) {
        if (mAusmInputLinesLeft != 0)
            --mAusmInputLinesLeft;
        if (mAusmImage.lines != 0) {
            status = NextCall_();
            --mAusmOutputLinesLeft;
        }
    }
    return status;
}

// Can be called repeatedly, since each flag and pointer is reset once handled.
// BeginImageProcessing relies on this to clear what an earlier pass left open.
void FImage::EndImageProcessing() {
    if (sGercGInitialized) {
        GercGEnd();
        sGercGInitialized = false;
    }
    sGercCInitialized = false;
    if (sAdvUSMInitialized) {
        AusmEnd();
        sAdvUSMInitialized = false;
    }
    kDisposePtr(reinterpret_cast<char*>(mAusmInput));
    mAusmInput = nullptr;
    kDisposePtr(reinterpret_cast<char*>(mGercCInput));
    mGercCInput = nullptr;
}

// --- Backlight correction -------------------------------------------------------------------

int32_t FImage::DoLuFex(const char* deviceName, uint32_t bits, uint32_t width, uint32_t height,
                        uint8_t filmMode, uint8_t filmParameter, uint16_t level,
                        const FSSpec& source, const FSSpec& destination, uint32_t hint,
                        LUFEX_PROGPROC callback, void* callbackRef) {
    StReadParamFile param;
    if (!param.GetData())
        return param.GetError() != 0 ? param.GetError() : MemoryError();

    // With film mode on, parameters 0 and 2 mean negative and any other value, such as 1, means
    // positive.
    const uint16_t kind = filmMode == 0                                ? kLufexKindFlatbed
                          : (filmParameter == 0 || filmParameter == 2) ? kLufexKindFilmNegative
                                                                       : kLufexKindFilmPositive;
    LUFEX_IMAGE_INFO image{};
    // The library's record has 16-bit sizes, so width and height must not exceed 65535.
    image.width = uint16_t(width);
    image.height = uint16_t(height);
    image.storage = kLufexInFile;
    image.colour = (bits == 24 || bits == 48) ? kLufexColourRGB : kLufexColourGray;
    image.bits = (bits == 16 || bits == 48) ? 16 : 8;

    UInt8 sourcePath[512] = {};
    UInt8 destinationPath[512] = {};
    // An FSRef can only refer to an existing file, so the destination must have been created
    // before this call, as well as the source.
    FSRef ref{};
    if (OSErr err = FSpMakeFSRef(&source, &ref))
        return err;
    if (OSErr err = FSRefMakePath(&ref, sourcePath, sizeof(sourcePath)))
        return err;
    if (OSErr err = FSpMakeFSRef(&destination, &ref))
        return err;
    if (OSErr err = FSRefMakePath(&ref, destinationPath, sizeof(destinationPath)))
        return err;
    const LUFEX_DATA sourceData{sourcePath, 0, kLufexInFile, 0};
    const LUFEX_DATA destinationData{destinationPath, 0, kLufexInFile, 0};

    Block work = NewBlock(LUFEX_WORK_SIZE());
    if (!work)
        return MemoryError();
    const uint16_t libraryLevel = LibraryLevel(level);
    int32_t result = LUFEX_Initialize(work.get(), kind, libraryLevel, 0, deviceName, &image,
                                      param.GetDataSize(), param.GetData());
    if (result == 0)
        result = LUFEX_Correction(work.get(), kind, libraryLevel, 0, deviceName, &sourceData,
                                  &destinationData, &image, callback, callbackRef, hint,
                                  param.GetDataSize(), param.GetData());
    // Runs after a failed initialisation too, and before the work block is freed on return.
    LUFEX_Terminate(work.get());
    return result;
}
