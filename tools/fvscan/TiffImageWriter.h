// TIFF output: uncompressed strips, 8 or 16 bits a sample (1 for line art), gray or RGB,
// with the resolution tags in dots per inch; BigTIFF when the image would pass 4 GB.
#pragma once

#include "ImageWriter.h"

#include <string>
#include <vector>

typedef struct tiff TIFF;

namespace fv::scan {

class TiffImageWriter : public ImageWriter {
public:
    TiffImageWriter(OutputFile& file, const ImageShape& shape, const std::vector<uint8_t>& profile);
    ~TiffImageWriter() override;

    void WriteRow(const uint8_t* row) override;
    void Finish() override;

    // The stream libtiff reads and writes through.
    struct Stream {
        OutputFile* file;
        uint64_t position = 0;
        std::string error;
    };

private:
    [[noreturn]] void Fail(const char* what);

    Stream mStream;
    TIFF* mTiff = nullptr;
    uint32_t mRow = 0;
};

} // namespace fv::scan
