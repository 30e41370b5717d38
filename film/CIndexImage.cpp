/*
 * Lays the frames out as a grid of cells, renders each frame and its number into one shared
 * offscreen, and packs the pixels into a temporary file that is later read back as sheet lines.
 * InitializeCellData must run before the offscreen is made, because it computes the largest cell.
 * SetImages then takes the frames in order, and CopyOffAndWriteFile records in each cell where its
 * bytes lie in the file. ReadIndexFile moves those same positions forward as it reads, so the
 * sheet can be read once, front to back, after each CreateIndexImage.
 */
#include "film/CIndexImage.h"

#include "classlib/LGWorld.h"
#include "core/support/PrivateTempFolder.h"
#include "film/CFImage.h"
#include "pipeline/device/CScanner.h"
#include "pipeline/imageops/SToneParam.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Memory.h"
#include "toolbox/QuickDraw.h"
#include "toolbox/QuickDrawGWorlds.h"
#include "toolbox/QuickDrawText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

constexpr uint32_t kSmallGridColumns = 4;
constexpr uint32_t kSmallGridRows = 6;
constexpr uint32_t kLargeGridColumns = 5;
constexpr uint32_t kSmallGridMaxFrames = kSmallGridColumns * kSmallGridRows;
// These fixed box sizes suit the 4 x 6 grid, whose cells are 1428 / 4 = 357 wide and 1860 / 6 =
// 310 high. The picture ends at 42 + 179 = 221, which leaves room for the label.
constexpr uint32_t kBoxWidth = 279;
constexpr uint32_t kBoxHeight = 179;
constexpr uint32_t kBoxTop = 42;
constexpr uint32_t kLabelInset = 16;
constexpr short kLargestFontSize = 127;
// The frame numbers: the application font, bold, black, centred under the picture.
constexpr short kLabelFont = 1;

uint32_t W(const TRect<uint32_t>& r) {
    return r.right - r.left;
}
uint32_t H(const TRect<uint32_t>& r) {
    return r.bottom - r.top;
}

// Narrows to 16 bits, which is enough here because sheet coordinates go no higher than 1992.
Rect ToRect(const TRect<uint32_t>& r) {
    return Rect{int16_t(r.top), int16_t(r.left), int16_t(r.bottom), int16_t(r.right)};
}

// Falls back to memFullErr when the Memory Manager reports no error, so a failure path never
// returns 0 and passes for success.
short MemoryError() {
    const short err = MemError();
    return err ? err : OSErr(memFullErr);
}

} // namespace

CIndexImage::CIndexImage(CScanner* scanner) : mScanner(scanner) {}

CIndexImage::~CIndexImage() {
    DeleteIndexFile();
}

void CIndexImage::MakeFontSizeTable() {
    mFontSizes.clear();
    // Runs from large to small, so GetFitFontSize can take the first entry that is not above its
    // target.
    for (short size = kLargestFontSize; size >= 1; --size) {
        if (RealFont(kLabelFont, size))
            mFontSizes.push_back(size);
    }
}

// A 357 x 57 label box gives a target of 57 * 3 / 4 = 42. When no listed size is that small, or
// the table is empty, the target itself is returned.
short CIndexImage::GetFitFontSize(const URect& box) const {
    const short target = short(std::min(W(box), H(box)) * 3 / 4);
    for (short size : mFontSizes) {
        if (size <= target)
            return size;
    }
    return target;
}

void CIndexImage::InitializeCellData(uint32_t count) {
    mCells.clear();
    mCurrentRow = 1;
    mPrintable = URect(kInsetX, kInsetY, kSheetWidth - kInsetX, kSheetHeight - kInsetY);
    if (count == 0)
        return;
    uint32_t rows = kSmallGridRows;
    mColumns = kSmallGridColumns;
    // Up to 24 frames keep six rows even when few are used. Above that the row count is rounded
    // up, so 26 frames in 5 columns need (26 + 4) / 5 = 6 rows.
    if (count > kSmallGridMaxFrames) {
        mColumns = kLargeGridColumns;
        rows = (count + mColumns - 1) / mColumns;
    }
    uint32_t cellW = W(mPrintable) / mColumns, cellH = H(mPrintable) / rows;
    URect box(0, 0, kBoxWidth, kBoxHeight);
    uint32_t boxTop = kBoxTop;
    // With up to 24 frames the fixed box fits its 357 x 310 cell, so it is the frame count that
    // leads into this branch. The cell sizes are computed again inside because the printable area
    // changes.
    if (kBoxTop + kBoxHeight > cellH || kBoxWidth > cellW || count > kSmallGridMaxFrames) {
        // The sheet keeps the proportions of the view, centred in the printable area.
        mPrintable = mView.ExpandRect(mPrintable, true);
        cellW = W(mPrintable) / mColumns;
        cellH = H(mPrintable) / rows;
        // Multiplying before dividing matters in integers: a cell 280 wide gives 280 * 70 / 75 =
        // 261, while 70 / 75 taken first would give 0.
        box = URect(0, 0, cellW * 70 / 75, cellH * 45 / 56);
        boxTop = 0;
    }
    const uint32_t boxLeft = (cellW - W(box)) / 2;
    const uint32_t labelInset = count <= kSmallGridMaxFrames ? kLabelInset : 0;

    URect largest;
    for (uint32_t i = 0; i < count; ++i) {
        // Rows and columns count from 1. With 4 columns, i = 4 is row 2, column 1, and its grid
        // position is left 81, top 66 + 310 = 376.
        const uint32_t row = i / mColumns + 1, column = i % mColumns + 1;
        const uint32_t left = mPrintable.left + (column - 1) * cellW;
        const uint32_t top = mPrintable.top + (row - 1) * cellH;
        SCellData c{};
        c.frame = i + 1;
        c.cell = URect(left, top, left + cellW, top + cellH);
        c.imageBox = URect(left + boxLeft, top + boxTop, left + boxLeft + W(box),
                           top + boxTop + H(box));
        // For the small grid the label runs from 221 + 16 = 237 to 310 - 16 = 294 below the cell's
        // top, so it is 57 high. The large grid has no inset.
        c.labelBox = URect(left, c.imageBox.bottom + labelInset, left + cellW,
                           top + cellH - labelInset);
        // The outer cells reach the sheet's edges; the boxes stay where the grid put them.
        if (row == 1)
            c.cell.top = 0;
        if (column == 1)
            c.cell.left = 0;
        if (row == rows)
            c.cell.bottom = kSheetHeight;
        // The widened outer cells make a full row exactly as wide as the sheet: 438 + 357 + 357 +
        // 438 = 1590. ReadIndexFile relies on this when it puts the cells' lines side by side
        // without gaps.
        if (column == mColumns)
            c.cell.right = kSheetWidth;
        // Width and height are maximised separately, so the offscreen can hold any cell even if no
        // single cell has both. A full 4 x 6 grid needs 438 x 376.
        largest.right = std::max(largest.right, W(c.cell));
        largest.bottom = std::max(largest.bottom, H(c.cell));
        mCells.push_back(c);
    }
    mOffscreenBounds = largest;
}

short CIndexImage::CreateIndexImage(const TArray<CImage*>& images, ProgressProc progress) {
    mProgress = progress;
    // Stays 0 until SetImages finishes or is cancelled, so after any other error ReadIndexFile
    // delivers blank lines rather than a partly written sheet.
    mFrameCount = 0;
    const uint32_t count = images.GetCount();
    if (count == 0)
        return paramErr;
    CImage* first = images[1];
    // The first frame decides for the whole sheet; later frames are stored in the same pixel
    // format whatever their own. A null first entry gives gray.
    mColorMode = first && first->GetRawSPP() == 3 ? kColor8Mode : kGray8Mode;
    short err = 0;
    try {
        MakeFontSizeTable();
        InitializeCellData(count);
        // The old offscreen is released before the new one is allocated, so the two never need
        // memory at the same time.
        mOffscreen.reset();
        mOffscreen = std::make_unique<LGWorld>(ToRect(mOffscreenBounds), 32);
        err = SetImages(images);
    } catch (const LException& e) {
        err = short(e.GetErrorCode());
    } catch (const std::bad_alloc&) {
        err = memFullErr;
    }
    // The file stays open for the transfer and is removed with the index image.
    return err;
}

short CIndexImage::CreateIndexFile() {
    DeleteIndexFile();
    std::string folder;
    if (short err = fv::support::PrivateTempFolder("", folder))
        return err;
    // Cell positions are offsets into the new file, so the count must restart with it.
    mWritten = 0;
    return mFile.Create(folder, "~IndexSheet.tmp");
}

void CIndexImage::DeleteIndexFile() {
    if (!mFile.Path().empty())
        mFile.Delete();
}

short CIndexImage::SetImages(const TArray<CImage*>& images) {
    if (short err = CreateIndexFile())
        return err;
    const uint32_t n = images.GetCount();
    bool cancel = mProgress && mProgress(0, n);
    for (uint32_t i = 1; i <= n; ++i) {
        // Cancelling takes effect before the next frame: a request made after frame 2 leaves
        // mFrameCount at 2, and those two cells stay readable. A request made after the last frame
        // has no effect, because the loop is over.
        if (cancel) {
            mFrameCount = i - 1;
            return userCanceledErr;
        }
        short err = 0;
        std::unique_ptr<CFImage> copy = CreateAndCopyNewImage(images[i], err);
        if (!copy)
            return err ? err : MemoryError();
        if ((err = CopyOffAndWriteFile(*copy, mCells[i - 1])) != 0)
            return err;
        // Frees the rendered copy before the callback runs and the next frame is copied, so this
        // loop holds one copy at a time.
        copy.reset();
        cancel = mProgress && mProgress(i, n);
    }
    mFrameCount = n;
    return 0;
}

std::unique_ptr<CFImage> CIndexImage::CreateAndCopyNewImage(CImage* image, short& err) {
    auto* film = dynamic_cast<CFImage*>(image);
    if (!film) {
        err = MemoryError();
        return nullptr;
    }
    // Rendering works on a copy, so the rotation, colour and tone settings below do not alter the
    // caller's frame.
    std::unique_ptr<CFImage> copy(film->CopyImage(Rect{}));
    if (!copy) {
        err = MemoryError();
        return nullptr;
    }
    film->Purge();
    copy->RotateImage(long(copy->GetDefaultRotate()), 0);
    copy->ConvertColor(film->GetColorMode(), false);
    const SCMMProfInfo* source = mScanner ? mScanner->GetCMProf(kInputProfile, 1) : nullptr;
    const SCMMProfInfo* target = mScanner ? mScanner->GetCMProf(kOutputProfile, 0) : nullptr;
    copy->SetColorSetting(film->GetColorSetting(), false, source, target);
    copy->SetUnsharp(false, false);
    // The frame's own tone curve, held by the copy as its own: tables the copy never set would
    // be read from wherever the shared block stands.
    {
        unsigned short *red = nullptr, *green = nullptr, *blue = nullptr;
        film->GetToneCurve(&red, &green, &blue);
        // One buffer holds the red, green and blue tables one after another, each kGammaEntries
        // long. A channel for which the film returns no table gets a linear curve.
        std::vector<unsigned short> tone(size_t(kGammaEntries) * 3);
        unsigned short* const tables[3] = {red, green, blue};
        for (size_t c = 0; c < 3; ++c) {
            unsigned short* to = tone.data() + c * kGammaEntries;
            if (tables[c])
                std::copy(tables[c], tables[c] + kGammaEntries, to);
            else
                MakeLinearCurve(to, kGammaEntries);
        }
        copy->SetToneCurve(tone.data(), tone.data() + kGammaEntries,
                           tone.data() + 2 * kGammaEntries, false);
    }
    copy->SetAGMode(true);
    copy->SetMERatio(100);
    // The copy's exposure is measured from its own pixels and film base. A frame the exposure
    // cannot read (a colour without any light) is drawn as the film holds it, through a linear
    // curve of its own, never through the curves another frame left in the shared block.
    if (copy->LivePreview(Rect{}, false, nullptr, true) != 0) {
        std::vector<unsigned short> linear(size_t(kGammaEntries) * 3);
        for (size_t c = 0; c < 3; ++c)
            MakeLinearCurve(linear.data() + c * kGammaEntries, kGammaEntries);
        copy->SetFirstGamma(linear.data());
    }
    // The tone as the frame's own scan has it: stretched to the frame's content only when the
    // frame is in automatic-tone mode (with its own curves when it measured them on a part of
    // itself). A stretch of every frame to its own ends would turn a thin slide or a dark
    // negative's picture black and a grey background coloured, unlike its scan.
    bool stad = false;
    if (film->IsStadMode()) {
        const Rect& last = film->GetLastStadRect();
        // Compares the last measured rectangle with the full frame. Any other rectangle, an empty
        // one included, makes the copy take over the film's curves; a full-frame one makes the
        // copy generate its own.
        const bool whole = last.left == 0 && last.top == 0 && last.right == film->GetWidth() &&
                           last.bottom == film->GetHeight();
        if (!whole) {
            film->CopyStadGamma(copy.get());
            stad = true;
        } else {
            TRect<double> area;
            stad = copy->AdaptiveGammaGenerate(&area, 1, 0);
        }
    }
    // Whether this worked is judged by the presence of a picture, not by the returned code. If
    // none exists yet, ImageProcessing is run over the full height, and its code is the one
    // reported should there still be no picture.
    err = copy->ApplySTADGamma(stad ? 1 : 0, 1);
    if (!copy->GetImage())
        err = copy->ImageProcessing(0, copy->GetHeight(), 1, 0);
    if (!copy->GetImage()) {
        err = err ? err : MemoryError();
        return nullptr;
    }
    err = 0;
    return copy;
}

short CIndexImage::CopyToOffscreen(CFImage& image, const SCellData& cell) {
    LGWorld* picture = image.GetImage();
    if (!picture)
        return MemoryError();
    Rect bounds{};
    picture->GetBounds(bounds);
    const URect pictureBounds(0, 0, uint32_t(bounds.right - bounds.left),
                              uint32_t(bounds.bottom - bounds.top));
    URect box = cell.imageBox;
    // The cell's boxes are in sheet coordinates, but the offscreen holds one cell at its origin.
    // For frame 2 of the small grid the box starts at 438 + 39 = 477 and moves to 39.
    box.OffsetRect(0 - cell.cell.left, 0 - cell.cell.top);
    const URect fitted = pictureBounds.ExpandRect(box, true);
    picture->CopyImage(mOffscreen->GetMacGWorld(), ToRect(fitted), srcCopy);

    URect label = cell.labelBox;
    label.OffsetRect(0 - cell.cell.left, 0 - cell.cell.top);
    mOffscreen->BeginDrawing();
    // Font, face and size must be set before GetFontInfo and TextWidth, which measure with the
    // current port's text settings.
    TextFont(kLabelFont);
    TextFace(bold);
    TextSize(GetFitFontSize(label));
    char number[16];
    const int length = std::snprintf(number, sizeof number, "%u", unsigned(cell.frame));
    FontInfo info{};
    GetFontInfo(&info);
    const short width = TextWidth(number, 0, short(length));
    // Centres the span from ascent to descent. With a label 57 high, ascent 30 and descent 8, the
    // baseline lies (57 + 22) / 2 = 39 below the label's top, leaving 9 above and 10 below.
    const int baseline = int(label.top) + (int(H(label)) + info.ascent - info.descent) / 2;
    MoveTo(short(int(label.left) + (int(W(label)) - width) / 2), short(baseline));
    DrawText(number, 0, short(length));
    mOffscreen->EndDrawing();
    return 0;
}

// Packs the top left width x height pixels without row padding. Of the four bytes in a pixel the
// first is skipped; colour keeps the other three, and gray takes the green byte alone. The caller
// must size `out` for exactly that.
void CIndexImage::XRGBToCellRawData(uint32_t width, uint32_t height, unsigned char* out) const {
    PixMapHandle pixels = GetGWorldPixMap(mOffscreen->GetMacGWorld());
    const auto* base = reinterpret_cast<const unsigned char*>(GetPixBaseAddr(pixels));
    // The top bits of a PixMap's row bytes are flags, so they are masked off before the value is
    // used as a stride.
    const long rowBytes = GetPixRowBytes(pixels) & 0x3FFF;
    for (uint32_t y = 0; y < height; ++y) {
        const unsigned char* px = base + size_t(y) * size_t(rowBytes);
        for (uint32_t x = 0; x < width; ++x, px += 4) {
            if (mColorMode == kColor8Mode) {
                *out++ = px[1];
                *out++ = px[2];
                *out++ = px[3];
            } else {
                *out++ = px[2];
            }
        }
    }
}

short CIndexImage::CopyOffAndWriteFile(CFImage& image, SCellData& cell) {
    // The offscreen is shared by all cells, so it is erased first; otherwise the previous frame
    // would show around a smaller picture or under the new number.
    mOffscreen->BeginDrawing();
    const RGBColor black{0, 0, 0}, white{0xFFFF, 0xFFFF, 0xFFFF};
    RGBForeColor(&black);
    RGBBackColor(&white);
    const Rect all = ToRect(mOffscreenBounds);
    EraseRect(&all);
    mOffscreen->EndDrawing();
    if (short err = CopyToOffscreen(image, cell))
        return err;
    const uint32_t w = W(cell.cell), h = H(cell.cell);
    const size_t pixelBytes = mColorMode == kColor8Mode ? 3 : 1;
    std::vector<unsigned char> raw(size_t(w) * h * pixelBytes);
    XRGBToCellRawData(w, h, raw.data());
    // Cells do not overlap, so even a colour sheet stays within 1590 * 1992 * 3 = 9501840 bytes
    // and the offsets fit 32 bits. In a full colour grid frame 1 takes bytes 0 to 494064, and
    // frame 2 starts there.
    cell.position = uint32_t(mWritten);
    if (short err = mFile.Write(raw.data(), raw.size()))
        return err;
    mWritten += raw.size();
    cell.end = uint32_t(mWritten);
    return 0;
}

void CIndexImage::GetIndexInfo(SIndexData& data) {
    // Hands out a plain pointer to this object, so the data is usable only while the index image
    // lives.
    data = SIndexData{kSheetResolution, kSheetWidth, kSheetHeight, uint32_t(mColorMode), this};
}

short CIndexImage::ReadIndexFile(unsigned long lines, unsigned long rowBytes,
                                 unsigned char* buffer) {
    if (!buffer)
        return paramErr;
    // Reopens the file by its path if it was closed since the sheet was built. With no frames
    // there is nothing to read, and the file is left alone.
    if (!mFile.IsOpen() && mFrameCount > 0) {
        const std::string& path = mFile.Path();
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos)
            return fnfErr;
        if (short err = mFile.Open(path.substr(0, slash), path.substr(slash + 1)))
            return err;
    }
    const size_t pixelBytes = mColorMode == kColor8Mode ? 3 : 1;
    for (unsigned long line = 0; line < lines; ++line) {
        unsigned char* out = buffer + line * rowBytes;
        // The whole line starts white, which covers a short last row, the sheet below the last
        // frame and any padding in the caller's rows.
        std::memset(out, 0xFF, rowBytes);
        const uint32_t first = (mCurrentRow - 1) * mColumns + 1;
        if (first <= mFrameCount && mCells[first - 1].position == mCells[first - 1].end)
            ++mCurrentRow;
        const uint32_t start = (mCurrentRow - 1) * mColumns + 1;
        if (mColumns == 0 || start > mFrameCount)
            continue;
        size_t at = 0;
        for (uint32_t i = start; i < start + mColumns && i <= mFrameCount; ++i) {
            SCellData& cell = mCells[i - 1];
            const size_t bytes = size_t(W(cell.cell)) * pixelBytes;
            // Checked before each read, so a rowBytes too small for the row's cells gives paramErr
            // instead of writing past the line. Full colour rows need 1590 * 3 = 4770 bytes.
            if (at + bytes > rowBytes || cell.position + bytes > cell.end)
                return paramErr;
            if (short err = mFile.ReadAt(cell.position, out + at, bytes))
                return err;
            cell.position += uint32_t(bytes);
            at += bytes;
        }
    }
    return 0;
}
