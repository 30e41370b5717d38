/*
 * Picks the PNG or TIFF writer for the wanted format.
 */
#include "ImageWriter.h"

#include "PngImageWriter.h"
#include "TiffImageWriter.h"

namespace fv::scan {

std::unique_ptr<ImageWriter> MakeImageWriter(FileFormat format, OutputFile& file,
                                             const ImageShape& shape,
                                             const std::vector<uint8_t>& profile) {
    static const std::vector<uint8_t> kNone;
    // Only three-sample images get the profile; a gray or 1-bit image gets the empty one. Both
    // choices outlive this call's locals, so the reference needs no copy.
    const std::vector<uint8_t>& embedded = shape.samplesPerPixel == 3 ? profile : kNone;
    if (format == FileFormat::kPng)
        return std::make_unique<PngImageWriter>(file, shape, embedded);
    return std::make_unique<TiffImageWriter>(file, shape, embedded);
}

} // namespace fv::scan
