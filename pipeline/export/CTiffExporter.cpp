/*
 * Writes one image to disk as an uncompressed TIFF, row by row, through libtiff, whose file access
 * is routed to callbacks working on mOut. Create comes first, then PutData with the rows in
 * top-to-bottom order over as many calls as needed, then Terminate. The callbacks keep their own
 * place in the file in mPosition and its length in mSize. Failures from libtiff and from the file
 * meet in mWriteError, which stops further writes, is answered by PutData and is thrown by
 * Terminate. From a successful file creation until Terminate ends, mFileUnfinished tells the
 * destructor that a partial file has to go.
 */
#include "pipeline/export/CTiffExporter.h"

#include "classlib/LException.h"
#include "core/twain/UTwHelper.h"
#include "toolbox/FileNodes.h"
#include "toolbox/Files.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>

namespace {

struct STiffFormat {
    uint16_t samplesPerPixel;
    uint16_t bitsPerSample;
};

// The images a TIFF file of ours holds; false for anything else.
bool FormatOf(const TW_IMAGEINFO& info, STiffFormat& format) {
    // Both sizes are signed but are cast to unsigned later, where a negative one would become
    // huge.
    if (info.ImageWidth <= 0 || info.ImageLength <= 0)
        return false;
    switch (info.PixelType) {
    case TWPT_BW:
        format = {1, 1};
        return info.BitsPerPixel == 1;
    case TWPT_GRAY:
        format = {1, uint16_t(info.BitsPerPixel)};
        return info.BitsPerPixel == 8 || info.BitsPerPixel == 16;
    case TWPT_RGB:
        // The pixel depth covers all three samples, so 24 gives 8 and 48 gives 16. The format is
        // filled in before the depth is checked and means something only when the answer is true.
        format = {3, uint16_t(info.BitsPerPixel / 3)};
        return info.BitsPerPixel == 24 || info.BitsPerPixel == 48;
    default:
        return false;
    }
}

} // namespace

CTiffExporter::~CTiffExporter() {
    // Closing comes first because libtiff may still write through mOut while it closes.
    CloseTiff();
    if (mFileUnfinished)
        RemoveFile();
}

short CTiffExporter::Create(const FSSpec& spec, const TW_IMAGEINFO& info,
                            unsigned short pixelFlavor) {
    mImageInfo = info;
    STiffFormat format{};
    if (!FormatOf(info, format))
        Throw_(paramErr);
    // Rounded up to whole bytes: 10 pixels of 1 bit give (10 + 7) / 8 = 2 bytes, 10 of 24 bits
    // give 30. The 64-bit arithmetic lets the range check below see the true size.
    const uint64_t rowBytes = (uint64_t(info.BitsPerPixel) * uint64_t(info.ImageWidth) + 7) / 8;
    if (rowBytes > std::numeric_limits<int32_t>::max())
        Throw_(paramErr);
    mRowBytes = uint32_t(rowBytes);

    std::string path;
    ThrowIfOSErr_(fv::files::SpecToPath(spec, path));
    ThrowIfOSErr_(mOut.Create(fv::files::ParentPath(path), fv::files::LeafName(path)));
    // Set only once the file has been created, so a failed creation never leads to removing a file
    // that is not ours. From here on a throw leaves the removal to the destructor.
    mFileUnfinished = true;
    mPosition = 0;
    mSize = 0;

    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        Throw_(memFullErr);
    // The two registrations share one procedure and differ in the user pointer: errors carry the
    // exporter, warnings carry null, and ErrorProc tells them apart by that.
    TIFFOpenOptionsSetErrorHandlerExtR(options, &CTiffExporter::ErrorProc, this);
    TIFFOpenOptionsSetWarningHandlerExtR(options, &CTiffExporter::ErrorProc, nullptr);
    // "m": libtiff maps nothing; every byte goes through the procedures below.
    mTiff = TIFFClientOpenExt(path.c_str(), "wm", this, &CTiffExporter::ReadProc,
                              &CTiffExporter::WriteProc, &CTiffExporter::SeekProc,
                              &CTiffExporter::CloseProc, &CTiffExporter::SizeProc,
                              &CTiffExporter::MapProc, &CTiffExporter::UnmapProc, options);
    TIFFOpenOptionsFree(options);
    // libtiff answers only null, so the reason is taken from mWriteError if a callback or the
    // error handler noted one.
    if (!mTiff)
        Throw_(mWriteError != noErr ? mWriteError : OSErr(ioErr));

    // Zero is black unless the host's pixel flavour makes it white; colour is always RGB.
    const uint16_t photometric = format.samplesPerPixel == 3 ? PHOTOMETRIC_RGB
                                 : pixelFlavor == TWPF_VANILLA ? PHOTOMETRIC_MINISWHITE
                                                               : PHOTOMETRIC_MINISBLACK;
    // The chain stops at the first tag refused. The strip size has to come after the width,
    // samples and bits, because libtiff works out its default from the length of a row.
    const bool tagsSet =
        TIFFSetField(mTiff, TIFFTAG_IMAGEWIDTH, uint32_t(info.ImageWidth)) &&
        TIFFSetField(mTiff, TIFFTAG_IMAGELENGTH, uint32_t(info.ImageLength)) &&
        TIFFSetField(mTiff, TIFFTAG_SAMPLESPERPIXEL, format.samplesPerPixel) &&
        TIFFSetField(mTiff, TIFFTAG_BITSPERSAMPLE, format.bitsPerSample) &&
        TIFFSetField(mTiff, TIFFTAG_PHOTOMETRIC, photometric) &&
        TIFFSetField(mTiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
        TIFFSetField(mTiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE) &&
        TIFFSetField(mTiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(mTiff, 0)) &&
        TIFFSetField(mTiff, TIFFTAG_XRESOLUTION, UTwHelper::Fix32ToFloat(info.XResolution)) &&
        TIFFSetField(mTiff, TIFFTAG_YRESOLUTION, UTwHelper::Fix32ToFloat(info.YResolution)) &&
        TIFFSetField(mTiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    if (!tagsSet)
        Throw_(paramErr);
    mRowsWritten = 0;
    return noErr;
}

short CTiffExporter::PutData(unsigned char* rows, unsigned long count) {
    if (!mTiff || !rows)
        return paramErr;
    // Cannot wrap, since mRowsWritten never passes the image's length. With 100 rows, 90 written
    // and 20 offered, room is 10: ten rows are written and the answer is paramErr.
    const uint32_t room = uint32_t(mImageInfo.ImageLength) - mRowsWritten;
    const unsigned long written = std::min<unsigned long>(count, room);
    for (unsigned long r = 0; r < written && mWriteError == noErr; ++r) {
        if (TIFFWriteScanline(mTiff, rows + size_t(r) * mRowBytes, mRowsWritten, 0) != 1)
            NoteWriteError(ioErr);
        ++mRowsWritten;
    }
    if (mWriteError != noErr)
        return mWriteError;
    // Rows past the image's length have no place in the file.
    return written < count ? paramErr : noErr;
}

void CTiffExporter::Terminate() {
    // Flushing reports a failure through its result, while TIFFClose returns nothing. Errors
    // raised during the close still arrive through the callbacks, so mWriteError is tested only
    // after it.
    if (mTiff && mWriteError == noErr && !TIFFFlush(mTiff))
        NoteWriteError(ioErr);
    CloseTiff();
    if (mWriteError != noErr) {
        RemoveFile();
        Throw_(mWriteError);
    }
    mOut.Close();
    mFileUnfinished = false;
}

void CTiffExporter::NoteWriteError(OSErr err) {
    // The first error wins, so the file's own code noted by WriteProc is not replaced by the
    // general ioErr that follows when the libtiff call fails. A noErr passed in becomes ioErr, so
    // a call always leaves an error set.
    if (mWriteError == noErr)
        mWriteError = err != noErr ? err : OSErr(ioErr);
}

void CTiffExporter::CloseTiff() {
    if (mTiff)
        TIFFClose(mTiff);
    // Clearing the pointer lets the destructor call this again after Terminate.
    mTiff = nullptr;
}

void CTiffExporter::RemoveFile() {
    // Still open, so that only the file we wrote goes, whatever the name leads to meanwhile.
    mOut.Delete();
    mFileUnfinished = false;
}

tmsize_t CTiffExporter::ReadProc(thandle_t self, void* data, tmsize_t size) {
    auto* me = static_cast<CTiffExporter*>(self);
    if (size < 0 || me->mPosition >= me->mSize)
        return 0;
    // A read crossing the end is shortened: at position 90 of 100 bytes, a request for 20 gives
    // 10, and the next one gives 0.
    const uint64_t n = std::min<uint64_t>(uint64_t(size), me->mSize - me->mPosition);
    if (me->mOut.ReadAt(me->mPosition, data, n) != noErr)
        return -1;
    me->mPosition += n;
    return tmsize_t(n);
}

tmsize_t CTiffExporter::WriteProc(thandle_t self, void* data, tmsize_t size) {
    auto* me = static_cast<CTiffExporter*>(self);
    if (size < 0 || me->mWriteError != noErr)
        return -1;
    if (OSErr err = me->mOut.WriteAt(me->mPosition, data, uint64_t(size))) {
        me->NoteWriteError(err);
        return -1;
    }
    me->mPosition += uint64_t(size);
    // The size is the furthest byte written, so going back to patch earlier bytes does not shrink
    // it: after 1000 bytes, writing 4 at offset 4 leaves mPosition at 8 and mSize at 1000.
    me->mSize = std::max(me->mSize, me->mPosition);
    return size;
}

toff_t CTiffExporter::SeekProc(thandle_t self, toff_t offset, int whence) {
    auto* me = static_cast<CTiffExporter*>(self);
    uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = me->mPosition;
    else if (whence == SEEK_END)
        base = me->mSize;
    else if (whence != SEEK_SET)
        return toff_t(-1);
    const uint64_t position = base + offset;
    // A sum smaller than its base has wrapped round. Seeking past the end is allowed; mSize grows
    // only when something is written there.
    if (position < base || position > uint64_t(std::numeric_limits<int64_t>::max()))
        return toff_t(-1);
    me->mPosition = position;
    return position;
}

int CTiffExporter::CloseProc(thandle_t) {
    // The file stays open after TIFFClose, because Terminate and RemoveFile still need mOut.
    return 0;
}

toff_t CTiffExporter::SizeProc(thandle_t self) {
    return static_cast<CTiffExporter*>(self)->mSize;
}

int CTiffExporter::MapProc(thandle_t, void**, toff_t*) {
    // Zero tells libtiff that mapping is not available, so it falls back on ReadProc.
    return 0;
}

void CTiffExporter::UnmapProc(thandle_t, void*, toff_t) {}

// libtiff's complaints become the exporter's error; warnings are dropped. Nothing is printed:
// the host hears of a failure through the transfer's result.
int CTiffExporter::ErrorProc(TIFF*, void* self, const char*, const char*, va_list) {
    if (self)
        static_cast<CTiffExporter*>(self)->NoteWriteError(ioErr);
    // Nonzero marks the message as handled, which keeps libtiff from passing it on to its global
    // handlers.
    return 1;
}
