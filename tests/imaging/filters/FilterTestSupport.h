// Fixtures of the filter tests: parameter files built in memory, and images with their
// records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fv::filters::test {

inline const std::string kProduct = "QX-88015K       ";

struct ProductRow {
    std::string productId; // 16 bytes
    std::vector<uint8_t> bytes;
    uint16_t flag = 0;
    uint16_t devTypeOption = 0;
    uint32_t timeStamp = 0x01020304;
};

struct Module {
    uint32_t id;
    std::vector<ProductRow> rows;
    uint16_t directoryFlag = 0;
};

// Header, directory, then the module blocks with their product rows and sub-blocks.
std::vector<uint8_t> BuildParamFile(const std::vector<Module>& modules);

// Byte offsets of a built file, for tests that damage it.
uint32_t DirectoryRow(int module);
uint32_t ModuleBlockOffset(const std::vector<uint8_t>& file, int module);
uint32_t SubBlockOffset(const std::vector<uint8_t>& file, int module, int row);

// A tagged sub-block: tag, version, size, 16 reserved bytes, `body`, closing frame.
std::vector<uint8_t> TaggedSubBlock(const char* tag, uint32_t version,
                                    const std::vector<uint8_t>& body = {});

} // namespace fv::filters::test
