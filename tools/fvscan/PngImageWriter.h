// PNG output: gray or RGB, 8 or 16 bits a sample (1 for line art), with the resolution in
// the pHYs chunk (pixels a metre).
#pragma once

#include "ImageWriter.h"

#include <png.h>

#include <string>
#include <vector>

namespace fv::scan {

class PngImageWriter : public ImageWriter {
public:
    PngImageWriter(OutputFile& file, const ImageShape& shape, const std::vector<uint8_t>& profile);
    ~PngImageWriter() override;

    void WriteRow(const uint8_t* row) override;
    void Finish() override;

private:
    static void OnError(png_structp png, png_const_charp message);
    static void OnWarning(png_structp png, png_const_charp message);
    static void OnWrite(png_structp png, png_bytep data, size_t size);
    static void OnFlush(png_structp png);
    [[noreturn]] void Fail(const char* what);
    void Start(const ImageShape& shape, const std::vector<uint8_t>& profile);

    OutputFile& mFile;
    uint64_t mPosition = 0;
    std::string mError;
    png_structp mPng = nullptr;
    png_infop mInfo = nullptr;
};

} // namespace fv::scan
