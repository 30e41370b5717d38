/*
 * Assembles the parameter file in memory: a header, a directory with one row a module, then the
 * module blocks. BuildParamFile groups the sub-blocks by module and appends what ModuleBlock
 * returns, filling in the directory row as each block's place becomes known. Integers are
 * little-endian. Directory offsets count from the start of the file, product-row offsets from the
 * start of their module block.
 */
#include "tools/mkparams/ParamFileWriter.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

namespace fv::mkparams {

namespace {

constexpr uint32_t kVersion = 0x10000;
constexpr size_t kHeaderSize = 32;
constexpr size_t kDirectoryRowSize = 16;
constexpr size_t kModuleHeaderSize = 32;
constexpr size_t kProductRowSize = 32;

// Takes 64 bits so that a size is checked before it is cut to 32.
void Put32(std::vector<uint8_t>& out, size_t at, uint64_t value) {
    if (value > UINT32_MAX)
        throw std::length_error("the parameter file outgrows 32-bit offsets");
    for (int i = 0; i < 4; ++i)
        out[at + i] = uint8_t(value >> (8 * i));
}

void Put16(std::vector<uint8_t>& out, size_t at, uint16_t value) {
    out[at] = uint8_t(value);
    out[at + 1] = uint8_t(value >> 8);
}

size_t RoundUp4(size_t n) {
    return (n + 3) / 4 * 4;
}

// One module block: its header, product rows and sub-blocks. Rows whose sub-blocks are
// byte-for-byte the same share one copy, since readers only follow each row's offset and size.
std::vector<uint8_t> ModuleBlock(uint32_t moduleId, const std::vector<const ParamSubBlock*>& rows) {
    // Offsets are settled before anything is written, as the rows precede the data they point to.
    // One row with 5 bytes gets offset 32 + 32 = 64, and the end at 69 rounds up to a block of 72.
    size_t size = kModuleHeaderSize + kProductRowSize * rows.size();
    std::vector<size_t> offsets;
    std::vector<bool> firstCopy;
    for (size_t i = 0; i < rows.size(); ++i) {
        // Only earlier rows are searched, so a match already has its offset.
        auto same = std::find_if(rows.begin(), rows.begin() + long(i), [&](const ParamSubBlock* r) {
            return r->bytes == rows[i]->bytes;
        });
        if (same != rows.begin() + long(i)) {
            offsets.push_back(offsets[size_t(same - rows.begin())]);
            firstCopy.push_back(false);
            continue;
        }
        size = RoundUp4(size);
        offsets.push_back(size);
        firstCopy.push_back(true);
        size += rows[i]->bytes.size();
    }
    size = RoundUp4(size);
    std::vector<uint8_t> block(size, 0);
    std::memcpy(block.data(), "IPPB    ", 8);
    Put32(block, 8, moduleId);
    Put32(block, 12, size);
    Put32(block, 16, rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const ParamSubBlock& r = *rows[i];
        const size_t at = kModuleHeaderSize + kProductRowSize * i;
        std::memcpy(block.data() + at, r.productId.data(), 16);
        Put32(block, at + 16, r.timeStamp);
        Put16(block, at + 20, 0);
        Put16(block, at + 22, r.deviceOption);
        Put32(block, at + 24, r.bytes.size());
        Put32(block, at + 28, offsets[i]);
        if (firstCopy[i])
            std::copy(r.bytes.begin(), r.bytes.end(), block.begin() + long(offsets[i]));
    }
    return block;
}

} // namespace

std::vector<uint8_t> BuildParamFile(const std::vector<ParamSubBlock>& subBlocks) {
    // The map puts the modules in ascending order of id, while rows within a module keep the
    // caller's order.
    std::map<uint32_t, std::vector<const ParamSubBlock*>> modules;
    for (const ParamSubBlock& s : subBlocks)
        modules[s.moduleId].push_back(&s);

    // The directory gets its full space first: with two modules the first block starts at 32 + 2 ×
    // 16 = 64.
    std::vector<uint8_t> file(kHeaderSize + kDirectoryRowSize * modules.size(), 0);
    std::memcpy(file.data(), "FVIPPDEF", 8);
    Put32(file, 8, kVersion);
    Put32(file, 16, modules.size());
    size_t row = kHeaderSize;
    for (const auto& [moduleId, rows] : modules) {
        std::vector<uint8_t> block = ModuleBlock(moduleId, rows);
        Put32(file, row, moduleId);
        Put16(file, row + 4, 0);
        Put16(file, row + 6, 0);
        Put32(file, row + 8, block.size());
        // This must come before the insert, while the end of the file is still where the block
        // will start.
        Put32(file, row + 12, file.size());
        file.insert(file.end(), block.begin(), block.end());
        row += kDirectoryRowSize;
    }
    Put32(file, 12, file.size());
    return file;
}

} // namespace fv::mkparams
