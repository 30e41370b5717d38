#include "pipeline/export/CPictExporter.h"

#include "core/twain/UTwHelper.h"
#include "pipeline/imageops/UImage.h"
#include "toolbox/Memory.h"
#include "toolbox/QuickDraw.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// QuickDraw's limit on the row bytes of a pixel map, which the tiles keep under.
constexpr int32_t kMaxTileRowBytes = 0x3FFF;
// The pixels of one offscreen band.
constexpr uint32_t kBandBytes = 0x200000;
constexpr OSType kCreator = 0x3F3F3F3F; // '????': no particular application
constexpr OSType kFileType = 'PICT';

uint32_t SourceRowBytes(const TW_IMAGEINFO& info) {
    return uint32_t((int64_t(info.BitsPerPixel) * info.ImageWidth + 7) / 8);
}

// The images a picture can hold: 1-bit black and white, 8-bit gray, 24-bit RGB, each within
// QuickDraw's 16-bit coordinates.
bool IsDrawable(const TW_IMAGEINFO& info) {
    if (info.ImageWidth <= 0 || info.ImageLength <= 0 || info.ImageWidth > INT16_MAX ||
        info.ImageLength > INT16_MAX)
        return false;
    switch (info.BitsPerPixel) {
    case 1:
        return info.PixelType == TWPT_BW;
    case 8:
        return info.PixelType == TWPT_GRAY;
    case 24:
        return info.PixelType == TWPT_RGB;
    default:
        return false;
    }
}

OSErr MemoryErrorOr(OSErr fallback) {
    const OSErr err = MemError();
    return err != noErr ? err : fallback;
}

Fixed ResolutionOf(const TW_FIX32& value) {
    return Fixed(int32_t(UTwHelper::Fix32ToFloat(value))) << 16;
}

} // namespace

void CPictExporter::PortCloser::operator()(OpaqueGrafPtr* port) const {
    DisposePort(port);
}

void CPictExporter::TableDisposer::operator()(ColorTable** table) const {
    DisposeHandle(reinterpret_cast<Handle>(table));
}

void CPictExporter::PictureKiller::operator()(Picture** picture) const {
    KillPicture(picture);
}

CPictExporter::~CPictExporter() {
    if (mPictureOpen && mPort) {
        StSaveGWorld save;
        SetPort(mPort.get());
        ClosePicture();
    }
    ReleaseAll();
    if (mFileUnfinished)
        RemoveFile();
}

short CPictExporter::Create(const FSSpec& spec, const TW_IMAGEINFO& info,
                            unsigned short pixelFlavor) {
    StSaveGWorld save;
    mPictureOpen = false;
    mImageInfo = info;
    if (!IsDrawable(info))
        Throw_(paramErr);

    mBuffer.reset(new (std::nothrow) uint8_t[kBufferSize]);
    if (!mBuffer)
        Throw_(memFullErr);

    const int16_t depth = info.BitsPerPixel == 24 ? 32 : info.BitsPerPixel;
    int32_t width = std::min<int32_t>(info.ImageWidth, kMaxTileRowBytes / depth);
    // A tile of a 1-bit image must end on a byte of the source rows.
    if (depth == 1 && width < info.ImageWidth)
        width &= ~7;
    const int32_t rowBytes = depth == 1 ? (width + 7) / 8 : depth * width / 8;
    mBandRows = std::min<uint32_t>(kBandBytes / uint32_t(rowBytes), uint32_t(info.ImageLength));

    mColorTable.reset(UImage::CreateCTabHandle(depth, int16_t(pixelFlavor)));
    if (depth != 32 && !mColorTable)
        Throw_(MemoryErrorOr(memFullErr));
    const Rect band{0, 0, int16_t(mBandRows), int16_t(width)};
    mOffscreen.reset(UImage::CreateOffscreen(band, depth, mColorTable.get(), nullptr));
    if (!mOffscreen)
        Throw_(MemoryErrorOr(memFullErr));

    const OSErr deleted = FSpDelete(&spec);
    if (deleted != noErr && deleted != fnfErr)
        Throw_(deleted);
    mFile.SetSpecifier(spec);
    // Created exclusively, so never through a link planted at the name.
    mFile.CreateNewDataFile(kCreator, kFileType, smSystemScript);
    mFileUnfinished = true;
    std::string path;
    if (fv::files::SpecToPath(spec, path) != noErr || ::chmod(path.c_str(), 0600) != 0)
        Throw_(ioErr);
    mFile.OpenDataFork(fsRdWrPerm);

    long head = kFileHeadBytes;
    std::vector<uint8_t> zeros(kFileHeadBytes, 0);
    InternalPutBytes(zeros.data(), head);
    mBytesWritten = kFileHeadBytes;

    OpenCPicParams params{};
    params.srcRect = Rect{0, 0, int16_t(info.ImageLength), int16_t(info.ImageWidth)};
    params.hRes = ResolutionOf(info.XResolution);
    params.vRes = ResolutionOf(info.YResolution);
    params.version = -2;

    mPort.reset(CreateNewPort());
    if (!mPort)
        Throw_(MemoryErrorOr(memFullErr));
    SetStdCProcs(&mProcs);
    mProcs.putPicProc = NewQDPutPicUPP(&CPictExporter::PutPicProc);
    SetPortGrafProcs(mPort.get(), &mProcs);
    SetPort(mPort.get());
    mPicture.reset(OpenCPicture(&params));
    if (!mPicture)
        Throw_(QDError() != noErr ? QDError() : OSErr(memFullErr));
    ClipRect(&params.srcRect);
    mPictureOpen = true;
    return noErr;
}

short CPictExporter::PutData(unsigned char* rows, unsigned long count) {
    if (!mPictureOpen || !rows)
        return paramErr;
    const uint32_t rowBytes = SourceRowBytes(mImageInfo);
    const uint32_t room = uint32_t(mImageInfo.ImageLength) - mRowsDrawn;
    const unsigned long drawn = std::min<unsigned long>(count, room);
    for (unsigned long done = 0; done < drawn;) {
        const unsigned long n = std::min<unsigned long>(drawn - done, mBandRows);
        RenderingPicture(rows + size_t(done) * rowBytes, n);
        done += n;
    }
    if (mWriteError != noErr)
        return mWriteError;
    // Rows past the image's length have no place in the picture.
    return drawn < count ? paramErr : noErr;
}

void CPictExporter::RenderingPicture(unsigned char* rows, unsigned long count) {
    if (count == 0 || !mOffscreen || !mPort)
        return;
    GWorldPtr world = mOffscreen->GetMacGWorld();
    PixMapHandle pixMap = GetGWorldPixMap(world);
    Rect bounds;
    GetPixBounds(pixMap, &bounds);
    const int32_t tileWidth = bounds.right - bounds.left;
    const size_t worldRowBytes = size_t(GetPixRowBytes(pixMap));
    auto* base = reinterpret_cast<unsigned char*>(GetPixBaseAddr(pixMap));
    const int32_t bitsPerPixel = mImageInfo.BitsPerPixel;
    const int32_t imageWidth = mImageInfo.ImageWidth;
    const uint32_t tileRowBytes = uint32_t((bitsPerPixel * tileWidth + 7) / 8);
    const uint32_t sourceRowBytes = SourceRowBytes(mImageInfo);

    StSaveGWorld save;
    SetPort(mPort.get());
    int32_t remainingWidth = imageWidth;
    uint32_t remainingBytes = sourceRowBytes;
    size_t sourceOffset = 0;
    while (remainingWidth > 0) {
        const int32_t w = std::min(tileWidth, remainingWidth);
        const uint32_t b = std::min(tileRowBytes, remainingBytes);
        for (unsigned long r = 0; r < count; ++r) {
            const unsigned char* src = rows + size_t(r) * sourceRowBytes + sourceOffset;
            unsigned char* dst = base + size_t(r) * worldRowBytes;
            if (mImageInfo.PixelType == TWPT_RGB)
                UImage::RawDataToXRGB(uint32_t(w), 1, uint32_t(worldRowBytes), src, dst);
            else
                std::memcpy(dst, src, b);
        }
        mAlignNext = true;
        const Rect from{bounds.top, bounds.left, int16_t(bounds.top + count),
                        int16_t(bounds.left + w)};
        const auto left = int16_t(imageWidth - remainingWidth);
        const Rect to{int16_t(mRowsDrawn), left, int16_t(mRowsDrawn + count), int16_t(left + w)};
        CopyBits(GetPortBitMapForCopyBits(world), GetPortBitMapForCopyBits(mPort.get()), &from, &to,
                 srcCopy, nullptr);
        remainingWidth -= w;
        remainingBytes -= b;
        sourceOffset += b;
    }
    mRowsDrawn += uint32_t(count);
}

void CPictExporter::Terminate() {
    if (mPictureOpen) {
        StSaveGWorld save;
        SetPort(mPort.get());
        mAlignNext = true;
        ClosePicture();
        mPictureOpen = false;
    }
    mPort.reset();
    FlushBuffer();

    if (mFile.GetDataForkRefNum() != refNum_Undefined) {
        Rect frame{0, 0, 0, 0};
        if (mPicture)
            QDGetPictureBounds(mPicture.get(), &frame);
        const uint16_t size = uint16_t(mBytesWritten);
        const uint8_t head[10] = {uint8_t(size >> 8),         uint8_t(size),
                                  uint8_t(frame.top >> 8),    uint8_t(frame.top),
                                  uint8_t(frame.left >> 8),   uint8_t(frame.left),
                                  uint8_t(frame.bottom >> 8), uint8_t(frame.bottom),
                                  uint8_t(frame.right >> 8),  uint8_t(frame.right)};
        try {
            mFile.SetMarker(kPictureSizeOffset, streamFrom_Start);
            long n = sizeof head;
            InternalPutBytes(head, n);
            FlushBuffer();
            mFile.CloseDataFork();
        } catch (const LException& e) {
            NoteWriteError(OSErr(e.GetErrorCode()));
        }
    }
    ReleaseAll();
    if (mWriteError != noErr) {
        RemoveFile();
        Throw_(mWriteError);
    }
    mFileUnfinished = false;
}

void CPictExporter::PutPicProc(const void* data, short count) {
    if (CImageExporter* exporter = GetExporter())
        exporter->PutPicSelf(static_cast<const char*>(data), count);
}

void CPictExporter::PutPicSelf(const char* data, short count) {
    if (count <= 0)
        return;
    if (mAlignNext && (mBytesWritten & 1)) {
        const uint8_t zero = 0;
        long one = 1;
        InternalPutBytes(&zero, one);
        mBytesWritten += 1;
    }
    long n = count;
    InternalPutBytes(data, n);
    mBytesWritten += uint32_t(count);
    mAlignNext = false;
}

void CPictExporter::InternalPutBytes(const void* data, long& count) {
    if (!mBuffer)
        return;
    const auto* src = static_cast<const uint8_t*>(data);
    long left = count;
    while (left > 0) {
        const uint32_t n = std::min<uint32_t>(kBufferSize - mBufferFill, uint32_t(left));
        std::memcpy(mBuffer.get() + mBufferFill, src, n);
        mBufferFill += n;
        src += n;
        left -= long(n);
        if (mBufferFill == kBufferSize)
            FlushBuffer();
    }
}

void CPictExporter::FlushBuffer() {
    if (mBufferFill == 0)
        return;
    const SInt32 wanted = SInt32(mBufferFill);
    SInt32 written = wanted;
    mBufferFill = 0;
    if (mWriteError != noErr)
        return;
    const ExceptionCode err = mFile.PutBytes(mBuffer.get(), written);
    if (err != noErr)
        NoteWriteError(OSErr(err));
    else if (written != wanted)
        NoteWriteError(ioErr);
}

void CPictExporter::NoteWriteError(OSErr err) {
    if (mWriteError == noErr)
        mWriteError = err != noErr ? err : OSErr(ioErr);
}

void CPictExporter::ReleaseAll() {
    mPort.reset();
    mPicture.reset();
    mOffscreen.reset();
    mColorTable.reset();
    mBuffer.reset();
    mBufferFill = 0;
}

void CPictExporter::RemoveFile() {
    try {
        mFile.CloseDataFork();
    } catch (const LException&) {
        // The file goes anyway.
    }
    FSSpec spec;
    mFile.GetSpecifier(spec);
    FSpDelete(&spec);
    mFileUnfinished = false;
}
