// Writes the scanned image row by row into the output file: TIFF through libtiff, PNG
// through libpng. Samples arrive as the source sends them (16-bit samples in this machine's
// byte order, 1-bit pixels most significant bit first, zero black).
#pragma once

#include "Options.h"
#include "OutputFile.h"
#include "StripAssembler.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace fv::scan {

class ImageWriter {
public:
    virtual ~ImageWriter() = default;
    // Throws ScanError (kWriteError) when the row cannot be written.
    virtual void WriteRow(const uint8_t* row) = 0;
    // Completes the file's structure; the caller then commits the file.
    virtual void Finish() = 0;
};

// Throws ScanError (kWriteError) when the file's header cannot be written. A colour image
// carries `profile` (an ICC profile's bytes, none when empty): the profile its pixels are in.
std::unique_ptr<ImageWriter> MakeImageWriter(FileFormat format, OutputFile& file,
                                             const ImageShape& shape,
                                             const std::vector<uint8_t>& profile = {});

} // namespace fv::scan
