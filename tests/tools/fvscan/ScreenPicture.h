// A window's picture read off the X server, written as a PNG for a person to look at.
#pragma once

#include "ImageWriter.h"
#include "OutputFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fv::test {

// `pixels` are 0xRRGGBB, row by row; a picture of the wrong size writes nothing.
inline void WritePicture(const std::string& path, const std::vector<uint32_t>& pixels, int width,
                         int height) {
    if (pixels.size() != size_t(width) * size_t(height))
        return;
    fv::scan::ImageShape shape;
    shape.width = uint32_t(width);
    shape.length = uint32_t(height);
    shape.samplesPerPixel = 3;
    shape.bitsPerSample = 8;
    shape.xResolution = shape.yResolution = 72;
    shape.rowBytes = uint64_t(width) * 3;
    fv::scan::OutputFile file(path);
    auto writer = fv::scan::MakeImageWriter(fv::scan::FileFormat::kPng, file, shape);
    std::vector<uint8_t> row(shape.rowBytes);
    for (int v = 0; v < height; ++v) {
        for (int h = 0; h < width; ++h) {
            const uint32_t p = pixels[size_t(v) * size_t(width) + size_t(h)];
            row[size_t(h) * 3] = uint8_t(p >> 16);
            row[size_t(h) * 3 + 1] = uint8_t(p >> 8);
            row[size_t(h) * 3 + 2] = uint8_t(p);
        }
        writer->WriteRow(row.data());
    }
    writer->Finish();
    file.Commit();
}

} // namespace fv::test
