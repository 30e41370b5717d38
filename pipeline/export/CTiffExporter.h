// Writes the image of a transfer as a TIFF file while the strips arrive: the image that a
// native transfer hands a Linux host, which reads TIFF from the handle it receives. 1-bit
// black and white, 8- or 16-bit gray, 24- or 48-bit RGB, uncompressed, with the resolution in
// dots per inch. 16-bit samples are written in this machine's order, as the strips hold them.
//
// The file is one of our temporary files: created exclusively, without following a link,
// readable by its owner alone. A write error makes PutData answer it and Terminate remove the
// partial file and throw it; a file left by an exporter destroyed before Terminate is removed
// too.
#pragma once

#include "pipeline/export/CImageExporter.h"
#include "pipeline/processing/CBandFile.h"

#include <cstdint>
#include <tiffio.h>

class CTiffExporter : public CImageExporter {
public:
    CTiffExporter() = default;
    ~CTiffExporter() override;

    short Create(const FSSpec& spec, const TW_IMAGEINFO& info, unsigned short pixelFlavor) override;
    short PutData(unsigned char* rows, unsigned long count) override;
    void Terminate() override;
    // A TIFF file is not a picture: nothing is streamed through the put-picture procedure.
    void PutPicSelf(const char*, short) override {}

private:
    // libtiff's access to the file, through the band file's checked transfers.
    static tmsize_t ReadProc(thandle_t self, void* data, tmsize_t size);
    static tmsize_t WriteProc(thandle_t self, void* data, tmsize_t size);
    static toff_t SeekProc(thandle_t self, toff_t offset, int whence);
    static int CloseProc(thandle_t self);
    static toff_t SizeProc(thandle_t self);
    static int MapProc(thandle_t self, void** base, toff_t* size);
    static void UnmapProc(thandle_t self, void* base, toff_t size);
    static int ErrorProc(TIFF* tiff, void* self, const char* module, const char* format,
                         va_list args);

    void NoteWriteError(OSErr err);
    void CloseTiff();
    void RemoveFile();

    CBandFile mOut;
    TIFF* mTiff = nullptr;
    uint64_t mPosition = 0;
    uint64_t mSize = 0;
    uint32_t mRowBytes = 0;
    uint32_t mRowsWritten = 0;
    // The first write error of the file, kept so that nothing after it pretends to succeed.
    OSErr mWriteError = noErr;
    // The file exists and is not complete yet.
    bool mFileUnfinished = false;
};
