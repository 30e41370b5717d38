// The classic resource-fork format: reading and writing a whole fork.
//
// A fork is, all big-endian: a 16-byte header (offset of the data area, offset of the map,
// length of the data area, length of the map), 240 reserved bytes, the data area (each datum
// a 32-bit length and its bytes) and the map. The map holds a copy of the header, a 32-bit
// next-map handle, a 16-bit file reference, the 16-bit fork attributes, the offsets (from the
// map's start) of the type list and of the name list, then the type list (count - 1; per type
// its code, its resource count - 1 and the offset of its reference list from the type list's
// start), the reference lists (per resource its id, the offset of its name from the name
// list's start or -1, one attribute byte, a 3-byte offset of its datum from the data area's
// start and a reserved 32-bit handle) and the name list (Pascal strings).
//
// Writing lays a fork out as the Mac does: data at offset 256, map right after the data.
// Reading accepts any layout whose every offset, count and length stays inside the fork.
#pragma once

#include "toolbox/MacTypes.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace fv::resources {

// One resource as a fork holds it.
struct ResourceEntry {
    ResType type = 0;
    int16_t id = 0;
    uint8_t attributes = 0;
    // The name's bytes (script text, at most 255), or nullopt for an unnamed resource.
    std::optional<std::string> name;
    std::vector<uint8_t> data;
};

// The contents of a fork. Resources of one type are written together, types in the order of
// their first resource; reading gives the fork's own order.
struct ResourceMap {
    uint16_t attributes = 0;
    std::vector<ResourceEntry> entries;
};

// Where the data area starts in a fork we write.
constexpr uint32_t kResourceDataOffset = 256;
// The largest fork we read or write. The format's own limits (3-byte data offsets, 16-bit map
// offsets) keep real forks far below it.
constexpr uint64_t kMaxResourceForkSize = 64u * 1024u * 1024u;

// Decodes a fork; mapReadErr when any part of it is damaged or lies outside the fork.
OSErr ReadResourceFork(std::span<const uint8_t> fork, ResourceMap& map);

// Encodes a fork; addResFailed when the contents exceed what the format can address (a datum
// past 16 MiB, a map past 64 KiB of lists, more than 32768 types or 65536 resources of a type)
// or a name is longer than 255 bytes.
OSErr WriteResourceFork(const ResourceMap& map, std::vector<uint8_t>& fork);

} // namespace fv::resources
