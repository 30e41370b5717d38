// The product table of the monitor's resources ('PrID' 128, big-endian): a u16 count, then
// count records of 98 bytes: u16 product id, the library name (length-prefixed, 64 bytes) and
// the product name (length-prefixed, 32 bytes). The monitor keeps the first record.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace fv::buttons {

constexpr size_t kProductRecordSize = 98;
constexpr int16_t kProductTableID = 128;

struct ProductEntry {
    uint16_t productID = 0;
    std::array<uint8_t, 64> libraryName{};
    std::array<uint8_t, 32> productName{};
};

// Turns the count and each record's product id to host order in place; false (and nothing
// changed) when the data does not hold the records its count announces.
bool SwapProductIDRec(std::vector<uint8_t>& table);

// The first record of a table already in host order; none when the table is empty or short.
std::optional<ProductEntry> FirstProductEntry(const std::vector<uint8_t>& table);

// The product entry of 'PrID' 128 in the current resource chain (all zero when there is none
// or it is damaged).
ProductEntry ReadProductTable();

} // namespace fv::buttons
