/*
 * Streams an image through libpng into an OutputFile. The constructor sets up libpng and writes
 * the header, WriteRow is then called once for each row from the top, and Finish closes the PNG
 * stream; giving the file its name is left to the caller. OnWrite passes libpng's bytes to the
 * file at a running position. A failure goes from OnError by a long jump to the setjmp of the
 * method in progress, which throws ScanError through Fail.
 */
#include "PngImageWriter.h"

#include "ExitStatus.h"

#include <bit>
#include <cmath>

namespace fv::scan {

namespace {

constexpr double kMetresAnInch = 0.0254;

// 300 dots an inch is 11811.02 pixels a metre, stored as 11811.
png_uint_32 PixelsAMetre(double dotsPerInch) {
    return static_cast<png_uint_32>(std::lround(dotsPerInch / kMetresAnInch));
}

} // namespace

PngImageWriter::PngImageWriter(OutputFile& file, const ImageShape& shape,
                               const std::vector<uint8_t>& profile)
    : mFile(file) {
    mPng = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, OnError, OnWarning);
    if (mPng)
        mInfo = png_create_info_struct(mPng);
    if (!mPng || !mInfo)
        throw ScanError(ExitCode::kWriteError, "out of memory for the PNG writer");
    png_set_write_fn(mPng, this, OnWrite, OnFlush);
    Start(shape, profile);
}

PngImageWriter::~PngImageWriter() {
    png_destroy_write_struct(&mPng, mInfo ? &mInfo : nullptr);
}

void PngImageWriter::OnError(png_structp png, png_const_charp message) {
    auto* self = static_cast<PngImageWriter*>(png_get_error_ptr(png));
    if (self->mError.empty())
        self->mError = message ? message : "libpng failed";
    // libpng requires that its error handler does not return, so the jump carries the failure out
    // of the library's frames before an exception is thrown.
    png_longjmp(png, 1);
}

void PngImageWriter::OnWarning(png_structp, png_const_charp) {}

void PngImageWriter::OnWrite(png_structp png, png_bytep data, size_t size) {
    auto* self = static_cast<PngImageWriter*>(png_get_io_ptr(png));
    if (!self->mFile.WriteAt(self->mPosition, data, size))
        png_error(png, "write failed");
    self->mPosition += size;
}

void PngImageWriter::OnFlush(png_structp) {}

void PngImageWriter::Fail(const char* what) {
    // The file's own error comes first, since it names the cause where libpng's text would be just
    // "write failed".
    std::string detail = mFile.Failed() ? mFile.ErrorText() : mError;
    throw ScanError(ExitCode::kWriteError, std::string(what) + ": " + detail);
}

// libpng reports failures by a long jump back here: no object with a destructor lives between
// each setjmp and the calls it guards.
void PngImageWriter::Start(const ImageShape& shape, const std::vector<uint8_t>& profile) {
    if (setjmp(png_jmpbuf(mPng)))
        Fail("cannot write the PNG header");
    png_set_IHDR(mPng, mInfo, shape.width, shape.length, shape.bitsPerSample,
                 shape.samplesPerPixel == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(mPng, mInfo, PixelsAMetre(shape.xResolution), PixelsAMetre(shape.yResolution),
                 PNG_RESOLUTION_METER);
    if (!profile.empty())
        png_set_iCCP(mPng, mInfo, "ICC profile", PNG_COMPRESSION_TYPE_BASE, profile.data(),
                     static_cast<png_uint_32>(profile.size()));
    png_write_info(mPng, mInfo);
    // PNG keeps 16-bit samples most significant byte first.
    if (shape.bitsPerSample == 16 && std::endian::native == std::endian::little)
        png_set_swap(mPng);
}

void PngImageWriter::WriteRow(const uint8_t* row) {
    // Set again in each method: a jump target is valid just while the function that called setjmp
    // is still running.
    if (setjmp(png_jmpbuf(mPng)))
        Fail("cannot write the image");
    png_write_row(mPng, const_cast<png_bytep>(row));
}

void PngImageWriter::Finish() {
    if (setjmp(png_jmpbuf(mPng)))
        Fail("cannot complete the PNG file");
    png_write_end(mPng, mInfo);
}

} // namespace fv::scan
