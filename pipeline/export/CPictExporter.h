// Writes the image of a transfer as a PICT file while the strips arrive: the image is drawn
// band by band from an offscreen world into a recorded picture, whose bytes stream straight
// into the file through an 8 KB buffer. 1-bit, 8-bit gray and 24-bit RGB images.
//
// A write error of the file makes PutData answer it and Terminate remove the partial file and
// throw it; a file left by an exporter destroyed before Terminate is removed too.
#pragma once

#include "classlib/LGWorld.h"
#include "pipeline/export/CImageExporter.h"
#include "toolbox/QuickDrawPictures.h"

#include <cstdint>
#include <memory>

class CPictExporter : public CImageExporter {
public:
    CPictExporter() = default;
    ~CPictExporter() override;

    short Create(const FSSpec& spec, const TW_IMAGEINFO& info, unsigned short pixelFlavor) override;
    short PutData(unsigned char* rows, unsigned long count) override;
    void Terminate() override;
    void PutPicSelf(const char* data, short count) override;
    virtual void RenderingPicture(unsigned char* rows, unsigned long count);

    // The put-picture procedure: hands the bytes to the current exporter.
    static void PutPicProc(const void* data, short count);

    static constexpr uint32_t kBufferSize = 8192;
    // The 512-byte file header, then the picture's size and frame.
    static constexpr uint32_t kFileHeadBytes = 522;
    static constexpr uint32_t kPictureSizeOffset = 512;

private:
    struct PortCloser {
        void operator()(OpaqueGrafPtr* port) const;
    };
    struct TableDisposer {
        void operator()(ColorTable** table) const;
    };
    struct PictureKiller {
        void operator()(Picture** picture) const;
    };

    void InternalPutBytes(const void* data, long& count);
    void FlushBuffer();
    void NoteWriteError(OSErr err);
    void ReleaseAll();
    void RemoveFile();

    std::unique_ptr<uint8_t[]> mBuffer;
    uint32_t mBandRows = 0;
    uint32_t mRowsDrawn = 0;
    std::unique_ptr<OpaqueGrafPtr, PortCloser> mPort;
    std::unique_ptr<Picture*, PictureKiller> mPicture;
    CQDProcs mProcs{};
    uint32_t mBytesWritten = 0;
    std::unique_ptr<LGWorld> mOffscreen;
    std::unique_ptr<ColorTable*, TableDisposer> mColorTable;
    uint32_t mBufferFill = 0;
    bool mAlignNext = false;
    bool mPictureOpen = false;
    // The first write error of the file, kept so that nothing after it pretends to succeed.
    OSErr mWriteError = noErr;
    // The file exists and is not complete yet.
    bool mFileUnfinished = false;
};
