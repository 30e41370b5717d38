// Writing a filter's parameter sub-block in the file's layout: a 32-byte head with the tag and
// version, counted tables each behind a 16-byte header, and the closing frame; the generator
// and the tests build the shipped blocks with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fv::filters {

// The head: the 8-byte tag, the version; the size is filled in by CloseSubBlock.
std::vector<uint8_t> StartSubBlock(const char (&tag)[8], uint32_t version);

// Appends a table header holding `count` and room for `count` rows of `rowSize` bytes, all
// zero; answers the table header's first byte (the rows follow 16 bytes later).
uint8_t* AppendTable(std::vector<uint8_t>& out, size_t count, uint32_t rowSize);

// Appends the closing frame (tag, 0xFFFFFFFF, "/end") and records the block's size.
void CloseSubBlock(std::vector<uint8_t>& out, const char (&tag)[8]);

} // namespace fv::filters
