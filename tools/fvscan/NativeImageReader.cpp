/*
 * Decodes a TIFF held in memory into rows of pixels with zero black. libtiff reads the bytes
 * through the callbacks of MemorySource, which also keeps its first error for the message.
 * ReadNativeImage checks the layout and the size from the tags before it allocates the pixels,
 * then reads row by row. An image it cannot use ends in Refuse, as a ScanError with the transfer
 * error code.
 */
#include "NativeImageReader.h"

#include "ExitStatus.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace fv::scan {

namespace {

constexpr double kCentimetresAnInch = 2.54;

// Never returns, so the checks below can go on without an else.
[[noreturn]] void Refuse(const std::string& why) {
    throw ScanError(ExitCode::kTransferError, "the source's native image is unusable: " + why);
}

// The bytes libtiff reads, with its position.
struct MemorySource {
    const uint8_t* data;
    uint64_t size;
    // May lie beyond `size` after a seek; Read then returns nothing.
    uint64_t position = 0;
    std::string error; // libtiff's first complaint

    // Hands out at most what is left, so a request across the end comes back short and libtiff
    // treats the data as truncated.
    static tmsize_t Read(thandle_t self, void* buffer, tmsize_t count) {
        auto* s = static_cast<MemorySource*>(self);
        if (count < 0 || s->position >= s->size)
            return 0;
        const uint64_t n = std::min<uint64_t>(uint64_t(count), s->size - s->position);
        std::memcpy(buffer, s->data + s->position, n);
        s->position += n;
        return tmsize_t(n);
    }
    static tmsize_t Write(thandle_t, void*, tmsize_t) { return -1; }
    // Offsets are unsigned, so the sum can wrap around; a result below the base shows that and is
    // refused. A position past the end is allowed, as with a file.
    static toff_t Seek(thandle_t self, toff_t offset, int whence) {
        auto* s = static_cast<MemorySource*>(self);
        const uint64_t base = whence == SEEK_CUR ? s->position : whence == SEEK_END ? s->size : 0;
        if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END)
            return toff_t(-1);
        const uint64_t position = base + offset;
        if (position < base)
            return toff_t(-1);
        s->position = position;
        return position;
    }
    // The bytes belong to the caller, so there is nothing to release.
    static int Close(thandle_t) { return 0; }
    static toff_t Size(thandle_t self) { return static_cast<MemorySource*>(self)->size; }
    // Zero means that mapping is not possible, and libtiff goes through Read instead.
    static int Map(thandle_t, void**, toff_t*) { return 0; }
    static void Unmap(thandle_t, void*, toff_t) {}
    // Keeps only the first message, as later ones tend to follow from it, cut to 199 characters.
    // Returning non-zero tells libtiff that the error is dealt with, so its global handler does
    // not print it as well.
    static int Complain(TIFF*, void* self, const char* module, const char* format, va_list args) {
        auto* s = static_cast<MemorySource*>(self);
        if (s && s->error.empty()) {
            char text[200];
            std::vsnprintf(text, sizeof text, format, args);
            s->error = std::string(module ? module : "libtiff") + ": " + text;
        }
        return 1;
    }
    static int Ignore(TIFF*, void*, const char*, const char*, va_list) { return 1; }
};

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

struct OptionsFreer {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// Gives pixels per inch, or 0 when the tag is missing or unusable; the negated comparison catches
// NaN too. 118.11 per centimetre becomes 118.11 * 2.54, about 300.
double Resolution(TIFF* tiff, ttag_t tag, uint16_t unit) {
    float value = 0;
    if (!TIFFGetField(tiff, tag, &value) || !(value > 0))
        return 0;
    return unit == RESUNIT_CENTIMETER ? value * kCentimetresAnInch : value;
}

} // namespace

DecodedImage ReadNativeImage(const uint8_t* data, size_t size, uint64_t maxBytes) {
    if (!data || size == 0)
        Refuse("it is empty");
    // Declared before the TIFF handle so that it is destroyed after it: libtiff holds its address
    // until TIFFClose.
    MemorySource source{data, size, 0, {}};
    std::unique_ptr<TIFFOpenOptions, OptionsFreer> options(TIFFOpenOptionsAlloc());
    if (!options)
        throw std::bad_alloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), &MemorySource::Complain, &source);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), &MemorySource::Ignore, nullptr);
    // libtiff's own allocations are bounded as well as the image.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t(std::min<uint64_t>(
                                                           maxBytes + 1024 * 1024, INT32_MAX)));
    // In the mode, "r" opens for reading and "m" turns memory mapping off.
    std::unique_ptr<TIFF, TiffCloser> tiff(
        TIFFClientOpenExt("native image", "rm", &source, &MemorySource::Read, &MemorySource::Write,
                          &MemorySource::Seek, &MemorySource::Close, &MemorySource::Size,
                          &MemorySource::Map, &MemorySource::Unmap, options.get()));
    if (!tiff)
        Refuse(source.error.empty() ? "it is not a TIFF file" : source.error);

    uint32_t width = 0;
    uint32_t length = 0;
    uint16_t samples = 1;
    uint16_t bits = 1;
    uint16_t photometric = 0;
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t unit = RESUNIT_INCH;
    // These tags have no default to fall back on, so an image without one of them cannot be
    // interpreted.
    if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &length) ||
        !TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric))
        Refuse("it lacks its size or its colour space");
    // These tags may be left out of a file; libtiff then supplies the TIFF default, such as one
    // sample of one bit.
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
    if (width == 0 || length == 0)
        Refuse("it has no pixels");
    // The loop below reads whole rows with all samples side by side, which neither tiles nor
    // separate planes provide.
    if (TIFFIsTiled(tiff.get()) || planar != PLANARCONFIG_CONTIG)
        Refuse("it is tiled or in planes");
    const bool gray = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    // Gray comes in 1, 8 or 16 bits and RGB in 8 or 16; palette, CMYK and images with an extra
    // alpha sample are refused.
    const bool fits = (gray && samples == 1 && (bits == 1 || bits == 8 || bits == 16)) ||
                      (photometric == PHOTOMETRIC_RGB && samples == 3 && (bits == 8 || bits == 16));
    if (!fits)
        Refuse(std::to_string(samples) + " samples of " + std::to_string(bits) +
               " bits in colour space " + std::to_string(photometric));

    DecodedImage image;
    ImageShape& shape = image.shape;
    shape.width = width;
    shape.length = length;
    shape.samplesPerPixel = samples;
    shape.bitsPerSample = bits;
    // Rounded up to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2. The 64-bit width keeps
    // the product from overflowing.
    shape.rowBytes = (uint64_t(width) * samples * bits + 7) / 8;
    shape.xResolution = Resolution(tiff.get(), TIFFTAG_XRESOLUTION, unit);
    shape.yResolution = Resolution(tiff.get(), TIFFTAG_YRESOLUTION, unit);
    if (!(shape.xResolution > 0) || !(shape.yResolution > 0))
        Refuse("it has no resolution");
    // Dividing the limit avoids the overflow that rowBytes * length could have; length is known
    // not to be zero. This has to come before the resize below.
    if (shape.rowBytes > maxBytes / length)
        Refuse("it is larger than fvscan takes");
    // TIFFReadScanline writes as many bytes as libtiff computes for a row, so a larger figure than
    // ours would run past the buffer.
    if (TIFFScanlineSize64(tiff.get()) != shape.rowBytes)
        Refuse("its rows are not the size of its pixels");

    image.pixels.resize(size_t(shape.rowBytes * length));
    for (uint32_t y = 0; y < length; ++y) {
        // Rows are read in rising order because compressed strips can only be decoded from their
        // start onwards. One failed row refuses the whole image.
        if (TIFFReadScanline(tiff.get(), &image.pixels[size_t(y * shape.rowBytes)], y, 0) != 1)
            Refuse(source.error.empty() ? "row " + std::to_string(y) + " cannot be read"
                                        : source.error);
    }
    // Zero white becomes zero black: every bit flips, in 16-bit samples too.
    if (photometric == PHOTOMETRIC_MINISWHITE)
        for (uint8_t& byte : image.pixels)
            byte = uint8_t(~byte);
    return image;
}

} // namespace fv::scan
