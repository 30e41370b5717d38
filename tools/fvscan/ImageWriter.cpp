#include "ImageWriter.h"

#include "PngImageWriter.h"
#include "TiffImageWriter.h"

namespace fv::scan {

std::unique_ptr<ImageWriter> MakeImageWriter(FileFormat format, OutputFile& file,
                                             const ImageShape& shape) {
    if (format == FileFormat::kPng)
        return std::make_unique<PngImageWriter>(file, shape);
    return std::make_unique<TiffImageWriter>(file, shape);
}

} // namespace fv::scan
