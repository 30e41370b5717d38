/*
 * Loads the product resource into a byte vector, turns its numbers to host order and copies out
 * the first record. The swap must run exactly once and before FirstProductEntry, which reads the
 * count in host order; on a little-endian host a second swap would undo the first.
 */
#include "buttons/monitor/ProductTable.h"

#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <cstring>

namespace fv::buttons {
namespace {

uint16_t HostCount(const std::vector<uint8_t>& table) {
    uint16_t count = 0;
    std::memcpy(&count, table.data(), sizeof count);
    return count;
}

// A big-endian u16 rewritten in host order.
void SwapU16(uint8_t* p) {
    const uint16_t value = uint16_t(p[0] << 8 | p[1]);
    std::memcpy(p, &value, sizeof value);
}

} // namespace

bool SwapProductIDRec(std::vector<uint8_t>& table) {
    if (table.size() < 2)
        return false;
    // Read byte by byte, before the swap changes these bytes. A count of 2 needs 2 + 2 * 98 = 198
    // bytes: with 197, 195 / 98 gives 1 and the table is refused. Extra bytes at the end are
    // accepted.
    const size_t count = size_t(table[0]) << 8 | table[1];
    if ((table.size() - 2) / kProductRecordSize < count)
        return false;
    SwapU16(table.data());
    for (size_t i = 0; i < count; ++i)
        SwapU16(table.data() + 2 + i * kProductRecordSize);
    return true;
}

std::optional<ProductEntry> FirstProductEntry(const std::vector<uint8_t>& table) {
    if (table.size() < 2 + kProductRecordSize || HostCount(table) == 0)
        return std::nullopt;
    ProductEntry entry;
    const uint8_t* record = table.data() + 2;
    std::memcpy(&entry.productID, record, sizeof entry.productID);
    std::memcpy(entry.libraryName.data(), record + 2, entry.libraryName.size());
    std::memcpy(entry.productName.data(), record + 66, entry.productName.size());
    return entry;
}

ProductEntry ReadProductTable() {
    Handle resource = GetResource('PrID', kProductTableID);
    if (!resource)
        return {};
    // Detaching takes the handle out of the resource map, so that it may be disposed of below like
    // any other handle.
    DetachResource(resource);
    std::vector<uint8_t> table(size_t(GetHandleSize(resource)));
    if (!table.empty())
        std::memcpy(table.data(), *resource, table.size());
    DisposeHandle(resource);
    if (!SwapProductIDRec(table))
        return {};
    return FirstProductEntry(table).value_or(ProductEntry{});
}

} // namespace fv::buttons
