/*
 * Builds parameter files in memory for the filter tests and finds positions in them. A file is a
 * 32-byte header, 16 directory bytes per module, then the module blocks; a block is a 32-byte
 * header, 32 bytes per product row, then the bytes of its rows. The offset functions read back
 * what BuildParamFile wrote, so they hold only for files of that layout.
 */
#include "FilterTestSupport.h"

#include "imaging/filters/ParamFile.h"

#include <cstring>

namespace fv::filters::test {

std::vector<uint8_t> BuildParamFile(const std::vector<Module>& modules) {
    std::vector<uint8_t> file(32 + 16 * modules.size(), 0);
    std::memcpy(file.data(), "FVIPPDEF", 8);
    SetDwordIntel(&file[8], 0x10000);
    SetDwordIntel(&file[16], uint32_t(modules.size()));
    for (size_t m = 0; m < modules.size(); ++m) {
        const Module& module = modules[m];
        std::vector<uint8_t> block(32 + 32 * module.rows.size(), 0);
        std::memcpy(block.data(), "IPPB    ", 8);
        SetDwordIntel(&block[8], module.id);
        SetDwordIntel(&block[16], uint32_t(module.rows.size()));
        for (size_t r = 0; r < module.rows.size(); ++r) {
            const ProductRow& row = module.rows[r];
            // Taken anew for each row, because the insert below may reallocate the block; the
            // row's fields must be written before it.
            uint8_t* p = &block[32 + 32 * r];
            std::memcpy(p, row.productId.data(), std::min<size_t>(16, row.productId.size()));
            SetDwordIntel(p + 16, row.timeStamp);
            SetWordIntel(p + 20, row.flag);
            SetWordIntel(p + 22, row.devTypeOption);
            SetDwordIntel(p + 24, uint32_t(row.bytes.size()));
            // Counts from the start of the block, and is the size before the append: 64 in a block
            // with one row.
            SetDwordIntel(p + 28, uint32_t(block.size()));
            block.insert(block.end(), row.bytes.begin(), row.bytes.end());
        }
        SetDwordIntel(&block[12], uint32_t(block.size()));
        uint8_t* dir = &file[32 + 16 * m];
        SetDwordIntel(dir, module.id);
        SetWordIntel(dir + 4, module.directoryFlag);
        SetDwordIntel(dir + 8, uint32_t(block.size()));
        // Counts from the start of the file: 48 for a single module.
        SetDwordIntel(dir + 12, uint32_t(file.size()));
        file.insert(file.end(), block.begin(), block.end());
    }
    SetDwordIntel(&file[12], uint32_t(file.size()));
    return file;
}

uint32_t DirectoryRow(int module) { return 32 + 16 * uint32_t(module); }

uint32_t ModuleBlockOffset(const std::vector<uint8_t>& file, int module) {
    return GetDwordIntel(&file[DirectoryRow(module) + 12]);
}

uint32_t SubBlockOffset(const std::vector<uint8_t>& file, int module, int row) {
    const uint32_t block = ModuleBlockOffset(file, module);
    return block + GetDwordIntel(&file[block + 32 + 32 * uint32_t(row) + 28]);
}

std::vector<uint8_t> TaggedSubBlock(const char* tag, uint32_t version,
                                    const std::vector<uint8_t>& body) {
    std::vector<uint8_t> out(32, 0);
    std::memcpy(out.data(), tag, 8);
    SetDwordIntel(&out[8], version);
    out.insert(out.end(), body.begin(), body.end());
    const size_t at = out.size();
    out.resize(at + 16, 0);
    std::memcpy(&out[at], tag, 8);
    SetDwordIntel(&out[at + 8], 0xFFFFFFFFu);
    std::memcpy(&out[at + 12], "/end", 4);
    // The size covers header, body and closing frame, so an empty body gives 48.
    SetDwordIntel(&out[12], uint32_t(out.size()));
    return out;
}

} // namespace fv::filters::test
