/*
 * Reduces a scanned frame to the output size twice and later merges the two results pixel by
 * pixel. Open prepares the zoom of the uncorrected lines and the work file. AddLine then takes the
 * lines from the top, and for each output row they complete it writes a pair to the file: the
 * plain row, then the corrected row. Merge comes after the last line, reduces the cleaned picture
 * with the same geometry and uses the pairs to choose each pixel. The zooms carry state from line
 * to line, so lines can't be skipped, repeated or reordered.
 */
#include "film/CleaningReduction.h"

#include "toolbox/MacErrors.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace fv::film {

namespace {

uint32_t PixelBytes(uint32_t bits) {
    return bits / 8;
}

// Keeps the low 15 bits and negates them, so the code fits a short as a negative toolbox-style
// error: 0x8005 gives -5.
short ZoomError(unsigned long err) {
    return short(-int(err & 0x7FFF));
}

} // namespace

CleaningReduction::Zoom::~Zoom() {
    if (info)
        kImg_ZoomClose(&info);
}

short CleaningReduction::Zoom::Open(uint32_t dstWidth, uint32_t dstHeight, uint32_t srcWidth,
                                    uint32_t srcHeight, uint32_t bits) {
    // An object opened again gives up its earlier zoom first, or that one would leak.
    if (info)
        kImg_ZoomClose(&info);
    const uint32_t format = ZoomFormatOfBits(bits);
    if (format == 0)
        return paramErr;
    if (unsigned long err = kImg_ZoomOpen(&info, dstWidth, dstHeight, srcWidth, srcHeight, format))
        return ZoomError(err);
    return 0;
}

CleaningReduction::CleaningReduction(uint32_t srcWidth, uint32_t srcHeight, uint32_t dstWidth,
                                     uint32_t dstHeight, uint32_t bits, const std::string& folder,
                                     const std::string& file)
    : mSrcWidth(srcWidth), mSrcHeight(srcHeight), mDstWidth(dstWidth), mDstHeight(dstHeight),
      mBits(bits), mFolder(folder), mName(file) {}

CleaningReduction::~CleaningReduction() {
    // The work file goes even when the scan stopped halfway.
    if (mFile.IsOpen())
        mFile.Delete();
}

// 0 until the first line has been corrected, because the format is unknown before. 300 pixels of
// 24 bits give 900.
uint32_t CleaningReduction::OutputRowBytes() const {
    return mDstWidth * PixelBytes(mCorrectedBits);
}

short CleaningReduction::Open() {
    if (mDstWidth == 0 || mDstHeight == 0 || mDstWidth > mSrcWidth || mDstHeight > mSrcHeight)
        return paramErr;
    // Only the plain zoom can be opened here; the other needs the corrected format, which AddLine
    // learns from the first correction.
    if (short err = mPlain.Open(mDstWidth, mDstHeight, mSrcWidth, mSrcHeight, mBits))
        return err;
    return short(mFile.Create(mFolder, mName));
}

short CleaningReduction::AddLine(SImageParam& line, const LineCorrection& correct) {
    if (!mPlain.info || line.width != mSrcWidth || line.bits != mBits)
        return paramErr;
    try {
        // The plain picture: the line's light reduced, then corrected as the line will be.
        uint32_t ready = 0;
        // Must come before correct(line), which overwrites the linear light in place.
        if (unsigned long err = kImg_ZoomSend(mPlain.info, line.data, &ready))
            return ZoomError(err);
        const uint32_t wide = mDstWidth * PixelBytes(mBits);
        while (ready) {
            mRows.resize(size_t(mWaiting + 1) * wide);
            // Taken after the resize, which may move the storage.
            unsigned char* row = mRows.data() + size_t(mWaiting) * wide;
            if (unsigned long err = kImg_ZoomRead(mPlain.info, row, &ready))
                return ZoomError(err);
            // Rows stay `wide` bytes apart even if the correction makes them narrower (colour to
            // gray), so the write below steps by `wide` but takes only `bytes`.
            SImageParam reduced{mBits, mDstWidth, 1, wide, row};
            correct(reduced);
            if (mCorrectedBits != 0 && reduced.bits != mCorrectedBits)
                return paramErr;
            mCorrectedBits = reduced.bits;
            ++mWaiting;
        }
        correct(line);
        if (mCorrectedBits != 0 && line.bits != mCorrectedBits)
            return paramErr;
        if (!mCorrected.info) {
            mCorrectedBits = line.bits;
            if (short err =
                    mCorrected.Open(mDstWidth, mDstHeight, mSrcWidth, mSrcHeight, mCorrectedBits))
                return err;
        }
        // The corrected lines reduced alike: a row for each plain row waiting.
        if (unsigned long err = kImg_ZoomSend(mCorrected.info, line.data, &ready))
            return ZoomError(err);
        // Both zooms have the same geometry and have had the same lines, so they complete the same
        // rows. Another count would pair a plain row with the wrong twin.
        if (ready != mWaiting)
            return paramErr;
        const uint32_t bytes = OutputRowBytes();
        mRow.resize(bytes);
        for (uint32_t k = 0; ready; ++k) {
            if (unsigned long err = kImg_ZoomRead(mCorrected.info, mRow.data(), &ready))
                return ZoomError(err);
            // The pair lies side by side so that Merge gets both rows with one read.
            if (OSErr err = mFile.Write(mRows.data() + size_t(k) * wide, bytes))
                return err;
            if (OSErr err = mFile.Write(mRow.data(), bytes))
                return err;
        }
        // Reached only when all pairs are written; after a failure with rows still waiting, Merge
        // refuses to run.
        mWaiting = 0;
    } catch (const std::bad_alloc&) {
        return memFullErr;
    }
    return 0;
}

short CleaningReduction::Merge(CBandFile& cleaned, uint32_t rowBytes, CBandFile& result) {
    if (!mCorrected.info || mWaiting != 0)
        return paramErr;
    const uint32_t pixel = PixelBytes(mCorrectedBits);
    const uint32_t bytes = OutputRowBytes();
    if (pixel == 0 || rowBytes < mSrcWidth * pixel)
        return paramErr;
    try {
        // A fresh zoom with the settings of mCorrected: lines the library left unchanged then
        // reduce to the same bytes as the kept corrected row, which the comparison below relies
        // on.
        Zoom zoom;
        if (short err = zoom.Open(mDstWidth, mDstHeight, mSrcWidth, mSrcHeight, mCorrectedBits))
            return err;
        std::vector<unsigned char> source(rowBytes), repaired(bytes), kept(size_t(2) * bytes);
        uint32_t row = 0;
        for (uint32_t y = 0; y < mSrcHeight; ++y) {
            if (OSErr err = cleaned.ReadAt(uint64_t(y) * rowBytes, source.data(), rowBytes))
                return err;
            uint32_t ready = 0;
            if (unsigned long err = kImg_ZoomSend(zoom.info, source.data(), &ready))
                return ZoomError(err);
            while (ready) {
                if (unsigned long err = kImg_ZoomRead(zoom.info, repaired.data(), &ready))
                    return ZoomError(err);
                // Each pair takes 2 * bytes. With 900-byte rows, pair 2 starts at 3600 and its
                // corrected row at 4500.
                if (OSErr err = mFile.ReadAt(uint64_t(row) * 2 * bytes, kept.data(), 2 * bytes))
                    return err;
                // kept: the plain row, then the corrected row before the library.
                unsigned char* plain = kept.data();
                const unsigned char* before = kept.data() + bytes;
                // Compared by whole pixels: if one channel differs, all channels come from the
                // repair, so no pixel mixes the two pictures.
                for (uint32_t x = 0; x < bytes; x += pixel)
                    if (std::memcmp(repaired.data() + x, before + x, pixel) != 0)
                        std::memcpy(plain + x, repaired.data() + x, pixel);
                if (OSErr err = result.Write(plain, bytes))
                    return err;
                ++row;
            }
        }
        // The cleaned picture must have given exactly the promised number of rows.
        if (row != mDstHeight)
            return paramErr;
    } catch (const std::bad_alloc&) {
        return memFullErr;
    }
    return 0;
}

} // namespace fv::film
