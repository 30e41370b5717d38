// The 152-byte state record the toolbox application receives with a button's event code.
// Its numbers travel big-endian; the application's file specification is kept in host order.
#pragma once

#include "toolbox/Files.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace fv::buttons {

constexpr size_t kStateRecordSize = 152;
constexpr size_t kStateRecordNameOffset = 14;
constexpr size_t kStateRecordSpecOffset = 78;
constexpr size_t kStateRecordCodeOffset = 148;

using GestaltStateRecord = std::array<uint8_t, kStateRecordSize>;

// The record at start: version 2, size 152, 1 at offsets 8 and 10 (host order).
GestaltStateRecord InitialStateRecord();

// The record of a press: the fixed fields, `name` (at most 63 characters, zero-terminated),
// the toolbox application's file specification and the event code, swapped to big-endian.
GestaltStateRecord SetGestalt(uint32_t code, const std::string& name, const FSSpec& file);

} // namespace fv::buttons
