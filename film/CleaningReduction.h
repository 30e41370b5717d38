// Infrared cleaning of a frame asked for at a lower resolution than the cleaning scans at.
//
// A plain scan's pixel takes the light of its whole area, and the film's tone curve comes after
// it. The library cleans the frame at the scan's resolution as the tone curve and the other
// corrections leave it, and reducing those pixels gives another picture wherever the frame has
// an edge: the mean of the curve's values is not the curve of the mean (at the subject's edges
// a 300 dpi frame came out up to 13 levels off its plain scan).
//
// So the visible scan comes in linear light and each line goes two ways: through the tone curve
// and corrections, at the scan's size, to the library; and reduced to the output size in linear
// light, then through the same curve and corrections (the plain picture). Beside the plain
// picture the corrected lines are kept reduced the same way. After the library its result is
// reduced alike; a pixel whose reduced value is that of the corrected lines is one the library
// left alone, and the plain picture's pixel is taken; elsewhere the library's repair is.
#pragma once

#include "pipeline/imageops/SImageParam.h"
#include "pipeline/processing/CBandFile.h"
#include "pipeline/processing/kImgZoom.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fv::film {

// Corrects one line in place; it may change the line's format (colour made gray), which must
// then be the same for every line.
using LineCorrection = std::function<void(SImageParam&)>;

class CleaningReduction {
public:
    // Lines of srcWidth pixels of `bits` (8, 16, 24 or 48), srcHeight of them, reduced to
    // dstWidth x dstHeight (each no larger than its source side). The pictures at the output
    // size are kept in `file` of `folder`, removed when the object ends.
    CleaningReduction(uint32_t srcWidth, uint32_t srcHeight, uint32_t dstWidth, uint32_t dstHeight,
                      uint32_t bits, const std::string& folder, const std::string& file);
    ~CleaningReduction();
    CleaningReduction(const CleaningReduction&) = delete;
    CleaningReduction& operator=(const CleaningReduction&) = delete;

    // 0 or the error of making the file.
    short Open();

    // One scanned line in linear light: `line` (srcWidth pixels) leaves corrected in place by
    // `correct`, as the library is to get it; the rows of the output size it completes are
    // kept. 0 or an error (a correction that changed the format from one line to another is
    // paramErr).
    short AddLine(SImageParam& line, const LineCorrection& correct);

    // After the library: the srcHeight corrected rows of `cleaned` (rowBytes apart, from its
    // start) reduced and merged with the kept rows, dstHeight rows of OutputRowBytes() appended
    // to `result`. 0 or an error.
    short Merge(CBandFile& cleaned, uint32_t rowBytes, CBandFile& result);

    // The format of the corrected lines (and of the merged rows).
    uint32_t OutputBits() const { return mCorrectedBits; }
    uint32_t OutputRowBytes() const;

private:
    struct Zoom {
        kZoomInfo* info = nullptr;
        ~Zoom();
        short Open(uint32_t dstWidth, uint32_t dstHeight, uint32_t srcWidth, uint32_t srcHeight,
                   uint32_t bits);
    };

    uint32_t mSrcWidth, mSrcHeight, mDstWidth, mDstHeight, mBits;
    uint32_t mCorrectedBits = 0;
    std::string mFolder, mName;
    CBandFile mFile;
    // Linear light reduced, then corrected; the corrected lines reduced.
    Zoom mPlain, mCorrected;
    std::vector<unsigned char> mRows; // the plain rows waiting for their corrected twins
    std::vector<unsigned char> mRow;
    uint32_t mWaiting = 0;
};

} // namespace fv::film
