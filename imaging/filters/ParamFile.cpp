/*
 * Reads a parameter file held in memory, going from the file header through directory row, module
 * block and product row to one tagged sub-block. Sizes and offsets are checked before the bytes
 * behind them are read, so the order of the tests matters. FindParamSubBlock yields a
 * ParamSubBlock that points into the file image, and a CountedTableCursor built from it steps
 * through the tables. Numbers are assembled byte by byte, independent of the host's byte order and
 * alignment.
 */
#include "imaging/filters/ParamFile.h"

#include <cstring>

namespace fv::filters {

uint16_t GetWordIntel(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    return uint16_t(b[0] | (b[1] << 8));
}

uint32_t GetDwordIntel(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    // Widened before the shift, because a top byte of 0x80 or more shifted by 24 would not fit a
    // signed int.
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) |
           (uint32_t(b[3]) << 24);
}

void SetWordIntel(void* p, uint16_t value) {
    auto* b = static_cast<uint8_t*>(p);
    b[0] = uint8_t(value);
    b[1] = uint8_t(value >> 8);
}

void SetDwordIntel(void* p, uint32_t value) {
    auto* b = static_cast<uint8_t*>(p);
    for (int i = 0; i < 4; ++i)
        b[i] = uint8_t(value >> (8 * i));
}

namespace {

constexpr char kFileMagic[8] = {'F', 'V', 'I', 'P', 'P', 'D', 'E', 'F'};
constexpr char kBlockMagic[8] = {'I', 'P', 'P', 'B', ' ', ' ', ' ', ' '};
constexpr char kEndWord[4] = {'/', 'e', 'n', 'd'};
constexpr uint32_t kFileVersion = 0x10000;
constexpr uint64_t kHeaderSize = 32;
constexpr uint64_t kDirectoryRowSize = 16;
constexpr uint64_t kProductRowSize = 32;
constexpr uint64_t kFrameSize = 16;

// True when [offset, offset + length) lies inside a region of `size` bytes. 64-bit sums of
// 32-bit fields cannot wrap.
bool Inside(uint64_t offset, uint64_t length, uint64_t size) {
    // The first test keeps size - offset from going below zero. An empty range at the very end
    // passes.
    return offset <= size && length <= size - offset;
}

} // namespace

int FindParamSubBlock(const void* file, uint32_t fileSize, uint32_t moduleId,
                      const char* productId, const ParamLookupRules& rules, const char* tag,
                      uint32_t version, ParamSubBlock* out) {
    if (file == nullptr || fileSize == 0)
        return kParamNoData;
    const auto* f = static_cast<const uint8_t*>(file);
    // The length test comes first so that the header reads below stay within the file.
    if (fileSize < kHeaderSize || std::memcmp(f, kFileMagic, 8) != 0 ||
        GetDwordIntel(f + 8) != kFileVersion)
        return kParamBadMagic;
    if (GetDwordIntel(f + 12) != fileSize)
        return kParamSizeMismatch;

    const uint32_t blockNumber = GetDwordIntel(f + 16);
    if (blockNumber == 0 && rules.emptyDirectoryIsNoData)
        return kParamNoData;
    // A directory that runs past the file cannot name a readable module.
    if (!Inside(kHeaderSize, uint64_t(blockNumber) * kDirectoryRowSize, fileSize))
        return kParamNoModule;
    const uint8_t* directoryRow = nullptr;
    // The first row that passes wins; one refused for its flag is skipped, so a later row with the
    // same id can still match.
    for (uint32_t i = 0; i < blockNumber && directoryRow == nullptr; ++i) {
        const uint8_t* row = f + kHeaderSize + i * kDirectoryRowSize;
        if (GetDwordIntel(row) != moduleId)
            continue;
        if (rules.directoryFlagMustBeZero && GetWordIntel(row + 4) != 0)
            continue;
        directoryRow = row;
    }
    if (directoryRow == nullptr)
        return kParamNoModule;

    // The block offset counts from the start of the file, the sub-block offset further down from
    // the start of the module block.
    const uint32_t blockSize = GetDwordIntel(directoryRow + 8);
    const uint32_t blockOffset = GetDwordIntel(directoryRow + 12);
    // A module block that does not fit the file has a size the file cannot bear out.
    if (!Inside(blockOffset, kHeaderSize, fileSize) || !Inside(blockOffset, blockSize, fileSize))
        return kParamBlockSizeMismatch;
    const uint8_t* block = f + blockOffset;
    if (std::memcmp(block, kBlockMagic, 8) != 0)
        return kParamBlockMagic;
    if (GetDwordIntel(block + 8) != moduleId)
        return kParamNoModule;
    if (GetDwordIntel(block + 12) != blockSize)
        return kParamBlockSizeMismatch;

    const uint32_t subBlockNumber = GetDwordIntel(block + 16);
    if (subBlockNumber == 0 && rules.emptyModuleIsBadMagic)
        return kParamBlockMagic;
    // Fails also for a block shorter than its 32-byte header, even with no rows.
    if (!Inside(kHeaderSize, uint64_t(subBlockNumber) * kProductRowSize, blockSize))
        return kParamBlockSizeMismatch;
    const uint8_t* productRow = nullptr;
    for (uint32_t i = 0; i < subBlockNumber && productRow == nullptr; ++i) {
        const uint8_t* row = block + kHeaderSize + i * kProductRowSize;
        // All 16 bytes count, trailing blanks included.
        if (std::memcmp(row, productId, 16) != 0)
            continue;
        if (rules.productFlagMustBeZero && GetWordIntel(row + 20) != 0)
            continue;
        if (rules.devTypeOptionMustBeZero && GetWordIntel(row + 22) != 0)
            continue;
        productRow = row;
    }
    if (productRow == nullptr)
        return kParamNoProduct;

    const uint32_t subSize = GetDwordIntel(productRow + 24);
    const uint32_t subOffset = GetDwordIntel(productRow + 28);
    // The sub-block must lie inside its module block and hold at least its two frames.
    if (!Inside(subOffset, kHeaderSize, blockSize))
        return kParamSubBlockSizeMismatch;
    const uint8_t* sub = block + subOffset;
    if (std::memcmp(sub, tag, 8) != 0 || GetDwordIntel(sub + 8) != version)
        return kParamSubBlockFrame;
    // The smallest accepted sub-block has 32 + 16 = 48 bytes, which keeps the frame address below
    // inside it.
    if (GetDwordIntel(sub + 12) != subSize || subSize < kHeaderSize + kFrameSize ||
        !Inside(subOffset, subSize, blockSize))
        return kParamSubBlockSizeMismatch;
    const uint8_t* frame = sub + subSize - kFrameSize;
    if (std::memcmp(frame, tag, 8) != 0 || GetDwordIntel(frame + 8) != 0xFFFFFFFFu ||
        std::memcmp(frame + 12, kEndWord, 4) != 0)
        return kParamSubBlockFrame;

    // Filled in on success alone; the error returns above leave it as it was.
    out->data = sub;
    out->size = subSize;
    out->timeStamp = GetDwordIntel(productRow + 16);
    return kParamFound;
}

// The block must come from a successful FindParamSubBlock, whose 48-byte minimum keeps the
// subtraction from wrapping.
CountedTableCursor::CountedTableCursor(const ParamSubBlock& block)
    : mBase(block.data), mAt(kHeaderSize), mEnd(block.size - kFrameSize) {}

// On false neither the cursor nor the table changes. At offset 32, a table of 3 rows of 10 bytes
// has its rows at 48 and moves the cursor to 78; a count of 0 still succeeds if the header fits,
// and the cursor passes just the header.
bool CountedTableCursor::Next(uint32_t rowSize, bool countIs16Bits, Table* table) {
    if (!Inside(mAt, 16, mEnd))
        return false;
    const uint8_t* header = mBase + mAt;
    const uint32_t count = countIs16Bits ? GetWordIntel(header) : GetDwordIntel(header);
    const uint64_t rowsAt = mAt + 16;
    const uint64_t length = uint64_t(count) * rowSize;
    if (!Inside(rowsAt, length, mEnd))
        return false;
    table->header = header;
    table->rows = mBase + rowsAt;
    table->count = count;
    mAt = rowsAt + length;
    return true;
}

} // namespace fv::filters
