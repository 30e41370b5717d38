/*
 * Writes an image row by row as a TIFF through libtiff, whose reads, writes and seeks are routed
 * to an OutputFile by the callbacks below. The constructor opens the stream and sets every tag,
 * WriteRow then takes the rows from top to bottom, and Finish writes the directory that makes the
 * file readable. The callbacks share one Stream, which holds the file position and the first
 * libtiff error; Fail turns that error, or the file's own, into a ScanError with kWriteError.
 */
#include "TiffImageWriter.h"

#include "ExitStatus.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>

namespace fv::scan {

namespace {

using Stream = TiffImageWriter::Stream;

// Classic TIFF addresses at most 4 GB; leave room for the directory.
constexpr uint64_t kClassicTiffLimit = 0xF0000000ULL;

tmsize_t ReadProc(thandle_t handle, void* data, tmsize_t size) {
    auto* s = static_cast<Stream*>(handle);
    const long n = s->file->ReadAt(s->position, data, static_cast<size_t>(size));
    if (n > 0)
        s->position += static_cast<uint64_t>(n);
    return n;
}

// All or nothing: the position moves only after a complete write, and -1 tells libtiff of the
// failure.
tmsize_t WriteProc(thandle_t handle, void* data, tmsize_t size) {
    auto* s = static_cast<Stream*>(handle);
    if (size < 0 || !s->file->WriteAt(s->position, data, static_cast<size_t>(size)))
        return -1;
    s->position += static_cast<uint64_t>(size);
    return size;
}

// The offset is unsigned, so a step backwards arrives as a very large value and the addition wraps
// round to the right position.
toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
    auto* s = static_cast<Stream*>(handle);
    switch (whence) {
    case SEEK_SET:
        s->position = offset;
        break;
    case SEEK_CUR:
        s->position += offset;
        break;
    case SEEK_END:
        s->position = s->file->Size() + offset;
        break;
    default:
        return static_cast<toff_t>(-1);
    }
    return s->position;
}

// The OutputFile is only borrowed, so libtiff's close leaves it open.
int CloseProc(thandle_t) {
    return 0;
}

toff_t SizeProc(thandle_t handle) {
    return static_cast<Stream*>(handle)->file->Size();
}

// Zero means the file cannot be mapped, and libtiff falls back on ReadProc.
int MapProc(thandle_t, void**, toff_t*) {
    return 0;
}

void UnmapProc(thandle_t, void*, toff_t) {}

// libtiff's complaints become the failure's text instead of lines on standard error.
int ErrorProc(TIFF*, void* user, const char* module, const char* format, va_list args) {
    // Only the first message is kept, cut to 255 characters, so later ones cannot hide it.
    // Returning 1 marks it as handled, which keeps libtiff from passing it on to its global
    // handler.
    auto* s = static_cast<Stream*>(user);
    char text[256];
    std::vsnprintf(text, sizeof text, format, args);
    if (s->error.empty())
        s->error = std::string(module ? module : "libtiff") + ": " + text;
    return 1;
}

// Returning 1 without storing anything drops the warning; it does not make the image fail.
int WarningProc(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

} // namespace

TiffImageWriter::TiffImageWriter(OutputFile& file, const ImageShape& shape,
                                 const std::vector<uint8_t>& profile)
    : mStream{&file, 0, {}} {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        throw ScanError(ExitCode::kWriteError, "out of memory for the TIFF writer");
    // libtiff keeps the address of mStream from here on, so the writer must stay at the same place
    // in memory while mTiff is open.
    TIFFOpenOptionsSetErrorHandlerExtR(options, ErrorProc, &mStream);
    TIFFOpenOptionsSetWarningHandlerExtR(options, WarningProc, &mStream);
    // For 20000 pixels of 16-bit RGB a row is 120000 bytes: 30000 rows make 3.6 billion bytes and
    // stay classic, 40000 make 4.8 billion and pass the limit of 4026531840, so "w8" selects
    // BigTIFF.
    const bool big = shape.rowBytes * shape.length > kClassicTiffLimit;
    mTiff =
        TIFFClientOpenExt(file.TemporaryPath().c_str(), big ? "w8" : "w", &mStream, ReadProc,
                          WriteProc, SeekProc, CloseProc, SizeProc, MapProc, UnmapProc, options);
    TIFFOpenOptionsFree(options);
    if (!mTiff)
        Fail("cannot start the TIFF file");
    // The tags are set from left to right and stop at the first failure. The strip size is asked
    // for after the width, samples and bits, because libtiff derives it from the row size they
    // give.
    const bool ok =
        TIFFSetField(mTiff, TIFFTAG_IMAGEWIDTH, shape.width) &&
        TIFFSetField(mTiff, TIFFTAG_IMAGELENGTH, shape.length) &&
        TIFFSetField(mTiff, TIFFTAG_SAMPLESPERPIXEL, shape.samplesPerPixel) &&
        TIFFSetField(mTiff, TIFFTAG_BITSPERSAMPLE, shape.bitsPerSample) &&
        TIFFSetField(mTiff, TIFFTAG_PHOTOMETRIC,
                     shape.samplesPerPixel == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK) &&
        TIFFSetField(mTiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
        TIFFSetField(mTiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE) &&
        TIFFSetField(mTiff, TIFFTAG_XRESOLUTION, shape.xResolution) &&
        TIFFSetField(mTiff, TIFFTAG_YRESOLUTION, shape.yResolution) &&
        TIFFSetField(mTiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
        TIFFSetField(mTiff, TIFFTAG_SOFTWARE, "fvscan") &&
        TIFFSetField(mTiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(mTiff, 0)) &&
        (profile.empty() || TIFFSetField(mTiff, TIFFTAG_ICCPROFILE,
                                         static_cast<uint32_t>(profile.size()), profile.data()));
    if (!ok)
        Fail("cannot write the TIFF header");
}

// Reached with mTiff set when Finish did not complete; TIFFCleanup frees libtiff's state without
// writing a directory.
TiffImageWriter::~TiffImageWriter() {
    if (mTiff)
        TIFFCleanup(mTiff);
}

void TiffImageWriter::Fail(const char* what) {
    // A failed file is the cause and libtiff's message only its consequence, so the file's own
    // text goes first.
    std::string detail = mStream.file->Failed() ? mStream.file->ErrorText() : mStream.error;
    if (detail.empty())
        detail = "libtiff failed";
    throw ScanError(ExitCode::kWriteError, std::string(what) + ": " + detail);
}

void TiffImageWriter::WriteRow(const uint8_t* row) {
    // mRow supplies the row number, so callers must pass the rows in order, each holding the
    // shape's rowBytes.
    if (TIFFWriteScanline(mTiff, const_cast<uint8_t*>(row), mRow, 0) < 0)
        Fail("cannot write the image");
    ++mRow;
}

void TiffImageWriter::Finish() {
    // Writes the directory and the last strip; the stream itself needs no closing.
    if (!TIFFWriteDirectory(mTiff) || mStream.file->Failed())
        Fail("cannot complete the TIFF file");
    TIFFCleanup(mTiff);
    // Keeps the destructor from freeing the handle a second time; no row may be written after
    // this.
    mTiff = nullptr;
}

} // namespace fv::scan
