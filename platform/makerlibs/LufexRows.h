// Row access of the backlight correction: rows read from a file or memory, rows written to a
// private file that replaces the destination when complete, or to memory. File rows go
// through one buffer of a bounded number of rows, so memory does not grow with the image.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lufex {

// Reads the rows of an image, in any order, a chunk of rows at a time.
class RowSource {
public:
    virtual ~RowSource() = default;
    // The row's bytes, valid until the next call; null when it cannot be read.
    virtual const uint8_t* Row(uint32_t y) = 0;
};

// Takes the rows of an image top to bottom.
class RowSink {
public:
    virtual ~RowSink() = default;
    // Where row y (the next row) is to be written; null on a write failure.
    virtual uint8_t* Row(uint32_t y) = 0;
    // Writes what is pending and puts the result in place; false on failure.
    virtual bool Finish() = 0;
};

// Memory rows: `data` at `rowBytes` apart.
std::unique_ptr<RowSource> MakeMemorySource(const uint8_t* data, uint32_t rowBytes);
std::unique_ptr<RowSink> MakeMemorySink(uint8_t* data, uint32_t rowBytes);

enum class OpenResult { ok, failed, tooShort, noMemory };

// A file of `rows` rows of `rowBytes` bytes, read `chunkRows` rows at a time. A file that is
// not a regular file or holds fewer than `rows` rows is refused.
OpenResult OpenFileSource(const std::string& path, uint32_t rowBytes, uint32_t rows,
                          uint32_t chunkRows, std::unique_ptr<RowSource>& source);

// A new private file (mode 0600, created exclusively) in the destination's folder, written
// `chunkRows` rows at a time; Finish renames it over `path`. Dropped unfinished, the private
// file is removed and `path` is left as it was.
OpenResult OpenFileSink(const std::string& path, uint32_t rowBytes, uint32_t chunkRows,
                        std::unique_ptr<RowSink>& sink);

} // namespace lufex
