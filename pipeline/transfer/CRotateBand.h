// The rotated bands of one image, kept in a temporary file while a memory transfer collects
// them, and served back as whole output rows, top to bottom.
//
// A band is a block of rows already turned by a quarter or half turn. Its place in the output
// follows from the order of appending and the rotation: with a half turn each band holds whole
// output rows, the bottom band first; with a quarter turn each band is a full-height vertical
// strip, left to right for three quarters, right to left for one quarter.
//
// Nothing of the image stays in memory but the band list. The file is created exclusively
// under a fixed name in the folder for temporary files and removed with the object, whether
// the image ended, was cancelled or failed.
#pragma once

#include "pipeline/processing/CBandFile.h"

#include "classlib/TArray.h"
#include "toolbox/MacTypes.h"

#include <cstdint>

// The size of one band, or of the whole output image.
struct SBandRect {
    uint32_t rows;
    uint32_t rowBytes;
};

class CRotateBand {
public:
    // One appended band. The offset is widened from the 32 bits of the file's original
    // design: a large rotated scan passes 4 GB.
    struct SRotInf {
        uint32_t rows;
        uint32_t rowBytes;
        uint64_t offset;
    };

    static constexpr const char* kFileName = "~FVRot.tmp";

    // `image` is the output image's length and row bytes; `rotation` counts quarter turns
    // clockwise (0 to 3). Creates an empty band file in the folder (vRefNum, dirID); a
    // leftover of ours under the name is replaced. Throws LException with the file system's
    // code when the folder or the file cannot be had, permErr for a link or another user's
    // file at the name, paramErr for a rotation above 3.
    CRotateBand(const SBandRect& image, unsigned long rotation, short vRefNum, long dirID);
    // Removes the file.
    virtual ~CRotateBand();
    CRotateBand(const CRotateBand&) = delete;
    CRotateBand& operator=(const CRotateBand&) = delete;

    // Appends one rotated band of band.rows x band.rowBytes bytes; an empty band records
    // nothing. A band that does not fit the image (paramErr) or a failed write (the file
    // system's code) fails this and every later call: the image can no longer be whole.
    virtual short Append(const SBandRect& band, unsigned char* data);
    // Fills `rows` output rows from row `first` into `dst`, one row every `dstRowBytes`.
    // paramErr for a request outside the image or a row pitch below the image's; eofErr while
    // the bands do not yet cover the image; the file system's code (eofErr for a file cut
    // short) when a read fails. On any error the destination holds no promise.
    virtual short Read(long first, long rows, long dstRowBytes, unsigned char* dst);

private:
    bool HoldsWholeRows() const { return mRotation == 0 || mRotation == 2; }
    short CheckBand(const SBandRect& band) const;
    bool IsComplete() const;
    short ReadWholeRows(uint32_t first, uint32_t rows, uint64_t dstRowBytes, unsigned char* dst);
    short ReadStrips(uint32_t first, uint32_t rows, uint64_t dstRowBytes, unsigned char* dst);

    CBandFile mFile;
    unsigned long mRotation;
    SBandRect mImageBand;
    TArray<SRotInf> mBands;
    // What the appended bands cover: output rows (whole-row rotations) or row bytes (strips).
    uint64_t mCovered = 0;
    uint64_t mLength = 0;
    // The first failure of an append; the file is of no use after it.
    short mError = 0;
};
