// The base of the image exporters: the host's image information, the output file and the
// exporter in use, which the put-picture procedure (a callback without a user pointer) finds.
#pragma once

#include "classlib/LFileStream.h"
#include "twain/TWAIN.h"

class CImageExporter {
public:
    CImageExporter();
    virtual ~CImageExporter();
    CImageExporter(const CImageExporter&) = delete;
    CImageExporter& operator=(const CImageExporter&) = delete;

    // The exporter constructed last and not yet destroyed, or null.
    static CImageExporter* GetExporter() { return sExporter; }

    // Prepares the file and starts the image; failures throw.
    virtual short Create(const FSSpec& spec, const TW_IMAGEINFO& info,
                         unsigned short pixelFlavor) = 0;
    // Adds `count` consecutive full rows of the image.
    virtual short PutData(unsigned char* rows, unsigned long count) = 0;
    // Completes and closes the file.
    virtual void Terminate() = 0;
    virtual void PutPicSelf(const char* data, short count) = 0;

protected:
    TW_IMAGEINFO mImageInfo{};
    LFileStream mFile;

private:
    static CImageExporter* sExporter;
};
