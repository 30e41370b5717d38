/*
 * Collects the rotated bands of one image in a temporary file and hands them back as whole output
 * rows. Append checks a band against the image, writes it at the end of the file and records its
 * size and offset; Read waits until the recorded bands cover the image, then picks a reader by
 * rotation. A failed append or file read is kept in mError, which answers later calls of both.
 */
#include "pipeline/transfer/CRotateBand.h"

#include "classlib/LException.h"
#include "toolbox/FileNodes.h"
#include "toolbox/MacErrors.h"

#include <algorithm>
#include <cstring>

namespace {

// Resolves the fixed file name inside the given directory and returns the parent of the result,
// because Create takes folder and name separately.
std::string FolderOf(short vRefNum, long dirID) {
    const char* name = CRotateBand::kFileName;
    fv::files::ResolvedItem item;
    ThrowIfOSErr_(fv::files::ResolveMacPath(int16_t(vRefNum), int32_t(dirID),
                                            reinterpret_cast<const unsigned char*>(name),
                                            std::strlen(name), item));
    return fv::files::ParentPath(item.path);
}

} // namespace

CRotateBand::CRotateBand(const SBandRect& image, unsigned long rotation, short vRefNum, long dirID)
    : mRotation(rotation), mImageBand(image) {
    // Tested before Create, so a bad rotation leaves no file behind.
    if (rotation > 3)
        Throw_(paramErr);
    ThrowIfOSErr_(mFile.Create(FolderOf(vRefNum, dirID), kFileName));
}

CRotateBand::~CRotateBand() {
    mFile.Delete();
}

short CRotateBand::CheckBand(const SBandRect& band) const {
    if (HoldsWholeRows())
        return band.rowBytes == mImageBand.rowBytes && mCovered + band.rows <= mImageBand.rows
                   ? noErr
                   : paramErr;
    // Strips share the image's height and add up in row bytes. With 30 bytes a row, strips of 12
    // and 12 bring mCovered to 24; a third of 12 would make 36 and is refused, while one of 6
    // completes the image.
    return band.rows == mImageBand.rows && mCovered + band.rowBytes <= mImageBand.rowBytes
               ? noErr
               : paramErr;
}

bool CRotateBand::IsComplete() const {
    return mCovered == (HoldsWholeRows() ? mImageBand.rows : mImageBand.rowBytes);
}

short CRotateBand::Append(const SBandRect& band, unsigned char* data) {
    if (mError)
        return mError;
    const uint64_t size = uint64_t(band.rows) * band.rowBytes;
    if (size == 0)
        return noErr;
    OSErr err = data ? CheckBand(band) : OSErr(paramErr);
    if (err == noErr)
        err = mFile.Write(data, size);
    if (err != noErr) {
        // Part of the band may be on disk and the image can no longer be whole: give the
        // space back now rather than at the end of the image.
        mError = err;
        mFile.Delete();
        return err;
    }
    // Recorded after the write succeeds and before mLength grows, so the offset is where this band
    // begins: bands of 100 and 60 bytes get offsets 0 and 100.
    mBands.AddItem(SRotInf{band.rows, band.rowBytes, mLength});
    mLength += size;
    mCovered += HoldsWholeRows() ? band.rows : band.rowBytes;
    return noErr;
}

short CRotateBand::Read(long first, long rows, long dstRowBytes, unsigned char* dst) {
    if (mError)
        return mError;
    if (first < 0 || rows < 0 || uint64_t(first) + uint64_t(rows) > mImageBand.rows ||
        dstRowBytes < 0 || uint64_t(dstRowBytes) < mImageBand.rowBytes || (rows && !dst))
        return paramErr;
    if (rows == 0)
        return noErr;
    // Not kept in mError: more bands may still arrive, and the same read can then succeed.
    if (!IsComplete())
        return eofErr;
    const short err =
        HoldsWholeRows()
            ? ReadWholeRows(uint32_t(first), uint32_t(rows), uint64_t(dstRowBytes), dst)
            : ReadStrips(uint32_t(first), uint32_t(rows), uint64_t(dstRowBytes), dst);
    if (err != noErr) {
        mError = err;
        mFile.Delete();
    }
    return err;
}

short CRotateBand::ReadWholeRows(uint32_t first, uint32_t rows, uint64_t dstRowBytes,
                                 unsigned char* dst) {
    // Output order: the appending order, reversed for a half turn (the bottom band came first).
    const ArrayIndexT count = ArrayIndexT(mBands.GetCount());
    const bool reversed = mRotation == 2;
    uint32_t bandTop = 0;
    uint32_t done = 0;
    // TArray indexes start at 1. After a half turn, bands appended with 4, 4 and 2 rows are
    // visited as 2, 4, 4; a read of 4 rows from row 1 takes 1 row of the last band, then 3 of the
    // middle one.
    for (ArrayIndexT step = 0; step < count && done < rows; ++step) {
        const SRotInf& band = mBands[reversed ? count - step : step + 1];
        const uint32_t bandEnd = bandTop + band.rows;
        const uint32_t wanted = first + done;
        if (wanted < bandEnd) {
            const uint32_t start = wanted - bandTop;
            const uint32_t take = std::min(bandEnd - wanted, rows - done);
            for (uint32_t r = 0; r < take; ++r, ++done) {
                const uint64_t at = band.offset + uint64_t(start + r) * band.rowBytes;
                if (OSErr err = mFile.ReadAt(at, dst + done * dstRowBytes, band.rowBytes))
                    return err;
            }
        }
        bandTop = bandEnd;
    }
    return noErr;
}

short CRotateBand::ReadStrips(uint32_t first, uint32_t rows, uint64_t dstRowBytes,
                              unsigned char* dst) {
    // Left to right: the appending order for three quarter turns, reversed for one quarter
    // turn (the first band is the right-most strip).
    const ArrayIndexT count = ArrayIndexT(mBands.GetCount());
    const bool reversed = mRotation == 1;
    for (uint32_t i = 0; i < rows; ++i) {
        unsigned char* piece = dst + i * dstRowBytes;
        // Each strip has the full height, so one row index serves them all. Strips of 12, 12 and 6
        // bytes after one quarter turn are laid down as 6, 12, 12, which fills the row exactly
        // because Read required full coverage.
        for (ArrayIndexT step = 0; step < count; ++step) {
            const SRotInf& band = mBands[reversed ? count - step : step + 1];
            const uint64_t at = band.offset + uint64_t(first + i) * band.rowBytes;
            if (OSErr err = mFile.ReadAt(at, piece, band.rowBytes))
                return err;
            piece += band.rowBytes;
        }
    }
    return noErr;
}
