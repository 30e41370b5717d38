/*
 * Builds a sub-block in a byte vector that grows with each call: StartSubBlock first, then
 * AppendTable per table, and CloseSubBlock last, since it records the final size.
 */
#include "imaging/filters/SubBlockWriter.h"

#include "imaging/filters/ParamFile.h"

#include <cstring>

namespace fv::filters {

std::vector<uint8_t> StartSubBlock(const char (&tag)[8], uint32_t version) {
    std::vector<uint8_t> out(32, 0);
    std::memcpy(out.data(), tag, 8);
    SetDwordIntel(&out[8], version);
    return out;
}

uint8_t* AppendTable(std::vector<uint8_t>& out, size_t count, uint32_t rowSize) {
    const size_t at = out.size();
    out.resize(at + 16 + count * rowSize, 0);
    SetDwordIntel(&out[at], uint32_t(count));
    // Valid until the vector next grows, as resizing may move its storage.
    return &out[at];
}

void CloseSubBlock(std::vector<uint8_t>& out, const char (&tag)[8]) {
    const size_t at = out.size();
    out.resize(at + 16, 0);
    std::memcpy(&out[at], tag, 8);
    SetDwordIntel(&out[at + 8], 0xFFFFFFFFu);
    std::memcpy(&out[at + 12], "/end", 4);
    SetDwordIntel(&out[12], uint32_t(out.size()));
}

} // namespace fv::filters
