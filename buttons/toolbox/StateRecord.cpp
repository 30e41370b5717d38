/*
 * Builds the fixed-size state record in two forms, both from zeroed bytes: the initial one with
 * its numbers in host order, and the full one with big-endian numbers, a name, a file and a code.
 */
#include "buttons/toolbox/StateRecord.h"

#include <algorithm>
#include <cstring>

namespace fv::buttons {
namespace {

void PutBig16(GestaltStateRecord& r, size_t at, uint16_t v) {
    r[at] = uint8_t(v >> 8);
    r[at + 1] = uint8_t(v);
}

void PutBig32(GestaltStateRecord& r, size_t at, uint32_t v) {
    // Highest byte first: 0x12345678 is stored as 12 34 56 78 on any host.
    for (int i = 0; i < 4; ++i)
        r[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

template <class T>
void PutHost(GestaltStateRecord& r, size_t at, T v) {
    std::memcpy(&r[at], &v, sizeof v);
}

} // namespace

GestaltStateRecord InitialStateRecord() {
    GestaltStateRecord r{};
    PutHost<uint16_t>(r, 0, 2);
    PutHost<uint16_t>(r, 2, uint16_t(kStateRecordSize));
    PutHost<uint16_t>(r, 8, 1);
    PutHost<uint16_t>(r, 10, 1);
    return r;
}

GestaltStateRecord SetGestalt(uint32_t code, const std::string& name, const FSSpec& file) {
    GestaltStateRecord r{};
    PutBig16(r, 0, 2);
    PutBig16(r, 2, uint16_t(kStateRecordSize));
    PutBig32(r, 4, 2);
    PutBig16(r, 8, 1);
    PutBig16(r, 10, 0);
    PutBig16(r, 12, 0);
    // A longer name is cut to 63 bytes, and no length is stored.
    const size_t length = std::min<size_t>(name.size(), 63);
    std::memcpy(&r[kStateRecordNameOffset], name.data(), length);
    // Keeps the raw copy of the file, which is not byte-swapped, from running into the code behind
    // it.
    static_assert(sizeof(FSSpec) == kStateRecordCodeOffset - kStateRecordSpecOffset);
    std::memcpy(&r[kStateRecordSpecOffset], &file, sizeof file);
    PutBig32(r, kStateRecordCodeOffset, code);
    return r;
}

} // namespace fv::buttons
