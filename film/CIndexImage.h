// The index sheet of a film holder for hosts without the window: every frame drawn small in its
// own cell with its number under it, on a 1590 x 1992 sheet at 200 dpi (8-bit gray, or RGB when
// the first frame is in colour), white where nothing is drawn.
//
// One cell at a time is drawn (into an offscreen as large as the largest cell), turned into raw
// rows and appended to the index file; the transfer reads the sheet back line by line. The
// index file is the process's own: created exclusively, readable by its owner alone, in the
// private folder for temporary files, and removed with the index image, whatever ended it.
#pragma once

#include "classlib/TArray.h"
#include "core/types/EColorMode.h"
#include "core/types/TRect.h"
#include "pipeline/processing/CBandFile.h"
#include "toolbox/MacTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

class CImage;
class CFImage;
class CScanner;
class LGWorld;
class CIndexImage;

struct SIndexData {
    uint32_t resolution;
    uint32_t width;
    uint32_t height;
    uint32_t colorMode;
    CIndexImage* image;
};

class CIndexImage {
public:
    using ProgressProc = unsigned char (*)(unsigned long done, unsigned long total);
    using URect = TRect<uint32_t>;

    static constexpr uint32_t kSheetWidth = 1590;
    static constexpr uint32_t kSheetHeight = 1992;
    static constexpr uint32_t kSheetResolution = 200;
    static constexpr uint32_t kInsetX = 81;
    static constexpr uint32_t kInsetY = 66;

    struct SCellData {
        uint32_t frame;    // 1-based
        uint32_t position; // file offset of the cell's next unread line
        uint32_t end;      // file offset after its last byte
        URect cell;        // on the sheet
        URect imageBox;    // inside the cell
        URect labelBox;    // inside the cell
    };

    // The device gives the sheet copies its colour-matching profiles; null: none.
    explicit CIndexImage(CScanner* scanner = nullptr);
    ~CIndexImage();
    CIndexImage(const CIndexImage&) = delete;
    CIndexImage& operator=(const CIndexImage&) = delete;

    // Builds the sheet from the frames (film images, 1-based); 0, -128 when the callback asked
    // to cancel, or an error code. Never throws.
    short CreateIndexImage(const TArray<CImage*>& images, ProgressProc progress);
    void GetIndexInfo(SIndexData& data);
    // The next `lines` lines of the sheet, `rowBytes` each; 0 or a file error.
    short ReadIndexFile(unsigned long lines, unsigned long rowBytes, unsigned char* buffer);

    // The cell layout for `count` frames over the sheet (also used by the tests).
    void InitializeCellData(uint32_t count);
    const std::vector<SCellData>& GetCells() const { return mCells; }
    uint32_t GetColumns() const { return mColumns; }
    const URect& GetPrintableArea() const { return mPrintable; }
    URect GetOffscreenSize() const { return mOffscreenBounds; }
    uint32_t GetFrameCount() const { return mFrameCount; }
    EColorMode GetColorMode() const { return mColorMode; }
    const std::string& GetIndexFilePath() const { return mFile.Path(); }
    // The largest font size of the table that fits the box (3/4 of its shorter side).
    short GetFitFontSize(const URect& box) const;

private:
    void MakeFontSizeTable();
    short SetImages(const TArray<CImage*>& images);
    std::unique_ptr<CFImage> CreateAndCopyNewImage(CImage* image, short& err);
    short CopyOffAndWriteFile(CFImage& image, SCellData& cell);
    short CopyToOffscreen(CFImage& image, const SCellData& cell);
    void XRGBToCellRawData(uint32_t width, uint32_t height, unsigned char* out) const;
    short CreateIndexFile();
    void DeleteIndexFile();

    CScanner* mScanner;
    ProgressProc mProgress = nullptr;
    EColorMode mColorMode = kColor8Mode;
    std::vector<short> mFontSizes;
    URect mView{0, 0, 300, 336};
    URect mPrintable;
    URect mSheet{0, 0, kSheetWidth, kSheetHeight};
    std::unique_ptr<LGWorld> mOffscreen;
    URect mOffscreenBounds;
    std::vector<SCellData> mCells;
    uint32_t mCurrentRow = 1;
    uint32_t mColumns = 0;
    uint32_t mFrameCount = 0;
    CBandFile mFile;
    uint64_t mWritten = 0;
};
