/*
 * Separates bright, even, weakly coloured background from content in a small image, packs the
 * result into one bit per pixel and has a recognition library find picture blocks in it.
 * ExecuteBlockSelection drives one search: the pixels are copied to 24-bit form, masked, labelled
 * twice, packed into mBits and passed on to Execute. From the masking step on, only the green
 * channel counts, with 255 for background and 0 for content. The blocks found stay in mBlocks
 * until the next search, so the GetBlockArea methods belong after it.
 */
#include "imaging/regions/CBlockSelection.h"

#include "core/support/CCommonRoutine.h"
#include "core/types/EColorMode.h"
#include "core/params/ToneDataFiles.h"
#include "imaging/regions/RegionMemory.h"
#include "makerlibs/BKQ7mb7731.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>

using fv::regions::TWorkBlock;

namespace {

constexpr uint32_t kWorkAreaSize = 0x100000;
constexpr uint16_t kPhotoKind = 4;
constexpr uint16_t kGraphicKind = 5;
constexpr double kMinBlockCm = 1.0;
constexpr double kMinAspect = 0.25;
constexpr double kMaxAspect = 4.0;

// MemError may report noErr although an allocation returned null; memFullErr then stands in, so
// the failure cannot pass as success.
short MemoryError() {
    const OSErr err = MemError();
    return err != noErr ? short(err) : short(memFullErr);
}

// Going through memcpy allows a field at any address; the two bytes are taken in host order.
uint16_t Get16(const uint8_t* at) {
    uint16_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// Converts a setting made for 75 dpi to the image's resolution: 10 at 150 dpi gives 10 * 150 / 75
// = 20. The product is formed in 64 bits and the division drops the fraction.
uint32_t Scaled(int32_t value, uint32_t resolution) {
    return uint32_t(uint64_t(uint32_t(value)) * resolution / 75);
}

// Climbs to the entry that is its own parent and points visited entries at their grandparents on
// the way, which shortens later lookups. The table therefore changes even during a plain lookup.
uint32_t Root(uint32_t* table, uint32_t i) {
    while (table[i] != i) {
        table[i] = table[table[i]];
        i = table[i];
    }
    return i;
}

// The larger root is hung under the smaller one, so no entry points to a higher label. Labeling
// depends on this when it numbers the roots in rising order.
void Union(uint32_t* table, uint32_t a, uint32_t b) {
    a = Root(table, a);
    b = Root(table, b);
    if (a < b)
        table[b] = a;
    else if (b < a)
        table[a] = b;
}

} // namespace

namespace fv::blockselection {

// The weights add up to 10, which keeps the result within 0 to 255: red 200, green 100, blue 50
// gives (600 + 600 + 50) / 10 = 125.
uint8_t calcLuminance(const Pixel24& p) {
    return uint8_t((3 * p.red + 6 * p.green + p.blue) / 10);
}

// The spread between the strongest and weakest channel: 0 for gray, 150 for 200, 100, 50.
uint8_t calcSaturation(const Pixel24& p) {
    return uint8_t(std::max({p.red, p.green, p.blue}) - std::min({p.red, p.green, p.blue}));
}

// The returned block belongs to the caller, who frees it with kDisposePtr. samples may be at most
// 3, the size of the buffer that collects one pixel.
Pixel24* MakePix24(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t samples,
                   uint32_t bytesPerSample) {
    TWorkBlock<Pixel24> copy(uint64_t(width) * height);
    if (!copy)
        return nullptr;
    const uint64_t n = uint64_t(width) * height;
    for (uint64_t i = 0; i < n; ++i) {
        uint8_t first[3];
        for (uint32_t s = 0; s < samples; ++s) {
            const uint8_t* sample = pixels + (i * samples + s) * bytesPerSample;
            if (bytesPerSample == 2) {
                uint16_t v;
                std::memcpy(&v, sample, sizeof v);
                // Keeps the high byte of a 16-bit sample: 0xAB12 becomes 0xAB.
                first[s] = uint8_t(v >> 8);
            } else {
                first[s] = sample[0];
            }
        }
        copy[i] = samples == 3 ? Pixel24{first[0], first[1], first[2]}
                               : Pixel24{first[0], first[0], first[0]};
    }
    return copy.Release();
}

// Works in place in three steps: threshold each inner pixel, smooth the mask by a vote among
// neighbours, then mark the outer ring as content.
int WhiteBlack(Pixel24* copy, uint32_t width, uint32_t height, uint32_t flatness,
               uint32_t saturationLimit, uint32_t brightnessLimit) {
    const uint64_t n = uint64_t(width) * height;
    {
        // Luminance and saturation are computed for the whole image beforehand, because the
        // threshold loop overwrites green, which both formulas read.
        TWorkBlock<uint8_t> work(n * 3);
        if (!work)
            return 1;
        for (uint64_t i = 0; i < n; ++i) {
            work[i * 3] = calcLuminance(copy[i]);
            work[i * 3 + 1] = calcSaturation(copy[i]);
        }
        for (uint32_t y = 1; y + 1 < height; ++y) {
            for (uint32_t x = 1; x + 1 < width; ++x) {
                const uint64_t i = uint64_t(y) * width + x;
                const uint64_t diagonal = uint64_t(y - 1) * width + (x - 1);
                const int lum = work[i * 3];
                // Flatness is the brightness difference to the upper left neighbour, so both
                // horizontal and vertical edges show up in one comparison.
                const int step = std::abs(lum - int(work[diagonal * 3]));
                copy[i].green = (uint32_t(lum) > brightnessLimit && uint32_t(step) < flatness &&
                                 work[i * 3 + 1] < saturationLimit)
                                    ? 255
                                    : 0;
            }
        }
    }
    auto g = [&](uint32_t x, uint32_t y) -> uint8_t& {
        return copy[uint64_t(y) * width + x].green;
    };
    for (uint32_t y = 1; y + 1 < height; ++y)
        for (uint32_t x = 1; x + 1 < width; ++x) {
            // Among mask values, three of the five must be 255: three give 765, while two give
            // exactly 510 and fail. The mask is changed in place, so the left and upper neighbours
            // have already been smoothed and the scan order affects the result.
            const int sum = g(x, y) + g(x - 1, y) + g(x, y - 1) + g(x + 1, y) + g(x, y + 1);
            g(x, y) = sum > 510 ? 255 : 0;
        }
    // The ring becomes content so that objects touching a side connect to it; Labeling gives row 0
    // and column 0 the reserved labels 0 or 1, which such objects then inherit.
    for (uint32_t x = 0; x < width; ++x)
        g(x, 0) = g(x, height - 1) = 0;
    for (uint32_t y = 0; y < height; ++y)
        g(0, y) = g(width - 1, y) = 0;
    return 0;
}

// Finds objects connected horizontally or vertically with one scan and an equivalence table, then
// fills them, removes small ones and clears the margins. Only the green channel is read and
// written.
int Labeling(Pixel24* copy, uint32_t width, uint32_t height, uint32_t minimumSize, uint32_t top,
             uint32_t left, uint32_t bottom, uint32_t right) {
    const uint64_t n = uint64_t(width) * height;
    // Labels are 32-bit. Reserved labels 0 and 1 plus at most one new label per pixel bound the
    // table at n + 2 entries.
    if (n + 2 > UINT32_MAX)
        return 1;
    TWorkBlock<uint32_t> label(n);
    TWorkBlock<uint32_t> table(n + 2);
    if (!label || !table)
        return 1;
    // Each label starts as its own root.
    for (uint64_t i = 0; i < n + 2; ++i)
        table[i] = uint32_t(i);
    auto content = [&](uint32_t x, uint32_t y) { return copy[uint64_t(y) * width + x].green == 0; };
    auto L = [&](uint32_t x, uint32_t y) -> uint32_t& { return label[uint64_t(y) * width + x]; };
    // A wanted margin seeds its side with label 1, so content connected to that side can later be
    // told apart. Without a margin the side keeps label 0.
    if (top > 0)
        for (uint32_t x = 0; x < width; ++x)
            L(x, 0) = 1;
    if (left > 0)
        for (uint32_t y = 0; y < height; ++y)
            L(0, y) = 1;
    uint32_t next = 2;
    for (uint32_t y = 1; y < height; ++y) {
        for (uint32_t x = 1; x < width; ++x) {
            if (!content(x, y))
                continue;
            // The scan runs row by row, so the left and upper neighbours already have their final
            // entry in label when a pixel looks at them.
            const bool l = content(x - 1, y), u = content(x, y - 1);
            if (l && u) {
                const uint32_t a = L(x - 1, y), b = L(x, y - 1);
                // Roots are joined, so an object never loses an earlier equivalence.
                Union(table.Get(), a, b);
                // Either label would do, since both now have the same root; the numbering step
                // below resolves them.
                L(x, y) = std::min(a, b);
            } else if (l) {
                L(x, y) = L(x - 1, y);
            } else if (u) {
                L(x, y) = L(x, y - 1);
            } else {
                L(x, y) = next++;
            }
        }
    }
    // The right and bottom sides are reached last, so their content already has labels and is
    // joined to label 1 afterwards.
    if (right > 0)
        for (uint32_t y = 0; y < height; ++y)
            if (content(width - 1, y))
                Union(table.Get(), L(width - 1, y), 1);
    if (bottom > 0)
        for (uint32_t x = 0; x < width; ++x)
            if (content(x, height - 1))
                Union(table.Get(), L(x, height - 1), 1);

    // Numbers in the order of the roots: label 0 (background and side content) is number 0,
    // label 1 (content joined to a margin) number 1.
    TWorkBlock<uint32_t> number{uint64_t(next)};
    if (!number)
        return 1;
    uint32_t count = 0;
    // A root is never above its label, so number[r] is already set when a later label needs it.
    // With labels 0 to 4 and 3 joined to 2, the numbers are 0, 1, 2, 2, 3 and count ends at 4.
    for (uint32_t i = 0; i < next; ++i) {
        const uint32_t r = Root(table.Get(), i);
        number[i] = r == i ? count++ : number[r];
    }
    table.Reset();
    for (uint64_t i = 0; i < n; ++i)
        label[i] = number[label[i]];
    number.Reset();
    TWorkBlock<uint64_t> size{uint64_t(count)};
    TWorkBlock<uint32_t> last{uint64_t(count)};
    if (!size || !last)
        return 1;
    // Sizes are counted before filling, so holes inside an object do not add to them.
    for (uint64_t i = 0; i < n; ++i)
        ++size[label[i]];

    // Fills one row or column: everything between an object's first and last pixel becomes
    // content. An object at 10 and 40 turns 10 to 40 into 0. Entries of last left from earlier
    // lines do no harm, because each number present in this line is written first.
    auto fill = [&](uint32_t length, auto at) {
        for (uint32_t i = 0; i < length; ++i)
            last[at(i).first] = i;
        uint32_t i = 0;
        while (i < length) {
            const uint32_t num = at(i).first;
            // Numbers 0 and 1 are not filled, as background and side content would otherwise flood
            // the line.
            if (num <= 1 || size[num] < minimumSize) {
                ++i;
                continue;
            }
            for (uint32_t j = i; j <= last[num]; ++j)
                *at(j).second = 0;
            i = last[num] + 3;
        }
    };
    for (uint32_t y = 0; y < height; ++y)
        fill(width, [&](uint32_t i) {
            return std::pair{L(i, y), &copy[uint64_t(y) * width + i].green};
        });
    // The column pass uses the same labels as the row pass, since filling changes only green and
    // not label.
    for (uint32_t x = 0; x < width; ++x)
        fill(height, [&](uint32_t i) {
            return std::pair{L(x, i), &copy[uint64_t(i) * width + x].green};
        });
    for (uint64_t i = 0; i < n; ++i)
        if (copy[i].green == 0 && size[label[i]] < minimumSize)
            copy[i].green = 255;

    // Within the given rows only pixels numbered 1 are cleared; other objects in the margin stay.
    auto clearMarginRows = [&](uint32_t from, uint32_t to) { // rows from .. to - 1
        for (uint32_t y = from; y < to && y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                if (L(x, y) == 1)
                    copy[uint64_t(y) * width + x].green = 255;
    };
    auto clearMarginColumns = [&](uint32_t from, uint32_t to) {
        for (uint32_t x = from; x < to && x < width; ++x)
            for (uint32_t y = 0; y < height; ++y)
                if (L(x, y) == 1)
                    copy[uint64_t(y) * width + x].green = 255;
    };
    // A zero margin still clears the outermost line whatever its label, which removes the content
    // ring set by WhiteBlack.
    if (top == 0)
        for (uint32_t x = 0; x < width; ++x)
            copy[x].green = 255;
    else
        clearMarginRows(0, top);
    if (left == 0)
        for (uint32_t y = 0; y < height; ++y)
            copy[uint64_t(y) * width].green = 255;
    else
        clearMarginColumns(0, left);
    // The comparison keeps the unsigned subtraction from wrapping when the margin covers the
    // image. With height 100 and bottom 5, rows 94 to 99 are searched.
    if (bottom == 0)
        for (uint32_t x = 0; x < width; ++x)
            copy[uint64_t(height - 1) * width + x].green = 255;
    else
        clearMarginRows(bottom >= height ? 0 : height - bottom - 1, height);
    if (right == 0)
        for (uint32_t y = 0; y < height; ++y)
            copy[uint64_t(y) * width + width - 1].green = 255;
    else
        clearMarginColumns(right >= width ? 0 : width - right - 1, width);
    return 0;
}

} // namespace fv::blockselection

using namespace fv::blockselection;

CBlockSelection::CBlockSelection(unsigned long edgeFlags, bool merge)
    : mMerge(merge), mEdgeFlags(uint32_t(edgeFlags)) {}

CBlockSelection::~CBlockSelection() {
    kDisposePtr(reinterpret_cast<char*>(mBits));
}

// The old blocks are dropped before the checks, so a rejected image leaves an empty result and not
// that of the previous search.
short CBlockSelection::ExecuteBlockSelection(const SBlockSelectionParam& param) {
    mColorMode = param.colorMode;
    mWidth = param.width;
    mHeight = param.height;
    mResolution = param.resolution;
    mBinalizeLevel = param.binalizeLevel;
    mBlockCount = 0;
    if (mBlocks.GetCount() > 0)
        mBlocks.RemoveItemsAt(mBlocks.GetCount(), 1);

    const uint32_t bytes = param.bytesPerSample;
    // The image must be a real one: an empty image, an unknown sample size or rows that do
    // not fit a 16-bit record have nothing to search.
    if (!param.pixels || mWidth < 3 || mHeight < 3 || mWidth > 0xffff || mHeight > 0xffff ||
        (bytes != 1 && bytes != 2) || mResolution == 0)
        return kNothingFound;

    // Frees the bitmap and nulls mBits on every way out. The holder outlives the call to Execute
    // in the return statement, so the library can still read the bitmap.
    struct StBits {
        uint8_t*& bits;
        ~StBits() {
            kDisposePtr(reinterpret_cast<char*>(bits));
            bits = nullptr;
        }
    } holder{mBits};
    // Rows are rounded up to whole bytes: 100 pixels take 13.
    const uint64_t size = uint64_t(mHeight) * ((mWidth + 7) / 8);
    mBits = reinterpret_cast<uint8_t*>(kNewPtr(long(size)));
    short err = mBits ? short(noErr) : MemoryError();
    if (err == noErr)
        err = GetBinalizeImage(static_cast<const uint8_t*>(param.pixels), param.bytesPerSample,
                               param.photo, param.alternative);
    // Only memory failures up to this point are translated; Execute runs later, so its memFullErr
    // reaches the caller unchanged.
    if (err == memFullErr)
        return kNoImageMemory;
    if (err != noErr)
        return err;
    return Execute();
}

short CBlockSelection::GetBinalizeImage(const uint8_t* pixels, unsigned short bytesPerSample,
                                        unsigned char, unsigned char alternative) {
    const uint32_t samples = IsColorMode(EColorMode(mColorMode)) ? 3 : 1;
    struct StCopy {
        Pixel24* p;
        ~StCopy() { kDisposePtr(reinterpret_cast<char*>(p)); }
    } copy{MakePix24(pixels, mWidth, mHeight, samples, bytesPerSample)};
    if (!copy.p)
        return MemoryError();
    SBinalizeThrData data{};
    const short err = GetBinalizeData(data);
    if (err != noErr)
        return err;
    // The first four values are compared with 8-bit pixel data and are used as read; the size and
    // margin values depend on the resolution and go through Scaled.
    const uint32_t flatness = uint32_t(alternative ? data.value[1] : data.value[0]);
    const uint32_t minimum = Scaled(data.value[4], mResolution);
    const uint32_t top = Scaled(data.value[5], mResolution);
    const uint32_t left = Scaled(data.value[6], mResolution);
    const uint32_t bottom = Scaled(data.value[7], mResolution);
    const uint32_t right = Scaled(data.value[8], mResolution);
    // The second pass labels the mask afresh. Side content that the first pass cut loose by
    // clearing the margins can now get a number of its own, and so be filled and measured.
    if (WhiteBlack(copy.p, mWidth, mHeight, flatness, uint32_t(data.value[2]),
                   uint32_t(data.value[3])) != 0 ||
        Labeling(copy.p, mWidth, mHeight, minimum, top, left, bottom, right) != 0 ||
        Labeling(copy.p, mWidth, mHeight, minimum, 0, 0, 0, 0) != 0)
        return memFullErr;
    Binalize(copy.p);
    return noErr;
}

// The mask holds 0 or 255 here, so a level from 0 to 254 gives the same bitmap, while 255 makes
// every pixel black.
void CBlockSelection::Binalize(const Pixel24* copy) {
    const uint32_t bytesPerRow = (mWidth + 7) / 8;
    std::memset(mBits, 0, size_t(bytesPerRow) * mHeight);
    for (uint32_t y = 0; y < mHeight; ++y)
        for (uint32_t x = 0; x < mWidth; ++x)
            if (copy[uint64_t(y) * mWidth + x].green <= mBinalizeLevel)
                mBits[size_t(y) * bytesPerRow + x / 8] |= uint8_t(0x80 >> (x % 8));
    if (mEdgeFlags & 1)
        for (uint32_t y = 0; y < mHeight; ++y)
            DoRemoveBits(mBits, bytesPerRow, mWidth, mHeight, mResolution, 1, y);
    if (mEdgeFlags & 2)
        DoRemoveBits(mBits, bytesPerRow, mWidth, mHeight, mResolution, 2, 0);
}

void CBlockSelection::DoRemoveBits(uint8_t* bits, uint32_t bytesPerRow, uint32_t width,
                                   uint32_t height, uint32_t resolution, int mode, uint32_t row) {
    auto pixel = [&](uint32_t x, uint32_t y) {
        return (bits[size_t(y) * bytesPerRow + x / 8] >> (7 - x % 8)) & 1;
    };
    if (mode == 1) {
        // n counts bytes, so the band is 8 * n pixels wide. At 75 dpi n is 3: columns 19 to 22 are
        // tested and columns 0 to 23 cleared. A black pixel in the tested columns keeps the whole
        // row.
        const uint32_t n = uint8_t(resolution * 3 / 75);
        const uint32_t from = 19 * n / 3, to = 23 * n / 3;
        // The band needs rows of at least n bytes and the test pixels inside the row.
        if (n == 0 || n > bytesPerRow || to > width || row >= height)
            return;
        for (uint32_t x = from; x < to; ++x)
            if (pixel(x, row))
                return;
        std::memset(bits + size_t(row) * bytesPerRow, 0, n);
    } else if (mode == 2) {
        // m counts rows. At 75 dpi it is 24, with rows 19 to 22 tested and rows 0 to 23 cleared.
        const uint32_t m = uint8_t(resolution * 24 / 75);
        const uint32_t from = 19 * m / 24, to = 23 * m / 24;
        if (m == 0 || m > height)
            return;
        for (uint32_t b = 0; b < bytesPerRow; ++b) {
            // Collects the black pixels of the tested rows for eight columns at once; the AND
            // below then keeps the band only in columns that were black there.
            uint8_t mask = 0;
            for (uint32_t y = from; y < to; ++y)
                mask |= bits[size_t(y) * bytesPerRow + b];
            for (uint32_t y = 0; y < m; ++y)
                bits[size_t(y) * bytesPerRow + b] &= mask;
        }
    }
}

short CBlockSelection::Execute() {
    const BKImageDesc image{mBits, (mWidth + 7) / 8, mWidth, mHeight, mResolution, 1};
    BKQ7b_setParameter(kBKParamSmear, 1);
    BKQ7b_setParameter(kBKParamPhotoDensity, 128);
    TWorkBlock<uint8_t> work(kWorkAreaSize);
    if (!work)
        return MemoryError();
    // The rectangle includes its last row and column, hence the - 1.
    const BKRect rect{0, 0, mWidth - 1, mHeight - 1};
    const int32_t result = BKQ7b_doBlockSelection(&image, &rect, work.Get(), kWorkAreaSize, 0);
    if (result == kBKWorkAreaTooSmall || result == kBKNoMemory)
        return memFullErr;
    if (result != kBKNoErr)
        return kNothingFound;

    // The library leaves its results in the work area, so work must stay allocated until the
    // records have been read.
    const uint32_t count = Get16(work.Get() + kBKResultCountOffset);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* record = work.Get() + kBKResultRecordsOffset + i * kBKResultRecordSize;
        const uint16_t kind = Get16(record + 10);
        if (kind != kPhotoKind && kind != kGraphicKind)
            continue;
        const int32_t x = Get16(record + 2), y = Get16(record + 4);
        const int32_t w = Get16(record + 6), h = Get16(record + 8);
        // Rect takes top, left, bottom, right, and its ends are inclusive: y 10 with height 50
        // gives bottom 59.
        mBlocks.AddItem(Rect{int16_t(y), int16_t(x), int16_t(y + h - 1), int16_t(x + w - 1)});
    }
    // Unsuitable blocks go before merging, so they cannot stretch the union.
    ExamineBlock(mBlocks, mResolution);
    mBlockCount = mBlocks.GetCount();
    if (mBlockCount == 0)
        return kNothingFound;
    if (mBlockCount >= 2 && mMerge) {
        Rect all = mBlocks[1];
        for (ArrayIndexT i = 2; i <= ArrayIndexT(mBlockCount); ++i) {
            const Rect& r = mBlocks[i];
            all.top = std::min(all.top, r.top);
            all.left = std::min(all.left, r.left);
            all.bottom = std::max(all.bottom, r.bottom);
            all.right = std::max(all.right, r.right);
        }
        // The list shrinks to the one union rectangle, while mBlockCount keeps the number of
        // blocks that went into it.
        mBlocks.RemoveItemsAt(mBlockCount, 1);
        mBlocks.AddItem(all);
    }
    return noErr;
}

void CBlockSelection::ExamineBlock(TArray<Rect>& blocks, uint32_t resolution) {
    auto cm = [&](int32_t pixels) { return 2.54 * pixels / resolution; };
    // Runs from the end because removing an item shifts those behind it, which have been checked
    // by then. Indices start at 1.
    for (ArrayIndexT i = ArrayIndexT(blocks.GetCount()); i >= 1; --i) {
        const Rect r = blocks[i];
        const int32_t w = r.right - r.left, h = r.bottom - r.top;
        // At 75 dpi a side of 29 is 0.98 cm and drops the block, while 30 is 1.02 cm and passes.
        const bool small = cm(w) < kMinBlockCm || cm(h) < kMinBlockCm;
        const double aspect = w > 0 ? double(h) / w : 0;
        if (small || aspect < kMinAspect || aspect > kMaxAspect)
            blocks.RemoveItemsAt(1, i);
    }
}

// Appends to the caller's list without emptying it first.
void CBlockSelection::GetBlockArea(TArray<Rect>* blocks) const {
    for (ArrayIndexT i = 1; i <= ArrayIndexT(mBlocks.GetCount()); ++i)
        blocks->AddItem(mBlocks[i]);
}

// Gives only the first block, which is the union after a merge; with no blocks, *block keeps its
// old value.
void CBlockSelection::GetBlockArea(Rect* block) const {
    if (mBlocks.GetCount() > 0)
        *block = mBlocks[1];
}
