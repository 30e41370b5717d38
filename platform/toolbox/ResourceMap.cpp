/*
 * Turns the bytes of a whole resource fork into a ResourceMap and back. Reading proves each
 * offset, count and length against its region before touching the bytes, first for the header and
 * map, then for the type list and its reference lists, and last for each resource's name and data.
 * Writing groups the entries by type, builds the four variable parts in separate buffers, and
 * joins them once their sizes are known. Both directions work on local results and assign the
 * caller's output only on success, so a failed call leaves it as it was.
 */
#include "toolbox/ResourceMap.h"

#include "toolbox/MacErrors.h"

#include <algorithm>
#include <unordered_map>

namespace fv::resources {

namespace {

constexpr uint32_t kHeaderSize = 16;
// Header copy, next-map handle, file reference, attributes, type-list and name-list offsets.
constexpr uint32_t kMapHeaderSize = 28;
// Type code (4), resource count - 1 (2) and reference-list offset (2).
constexpr uint32_t kTypeEntrySize = 8;
// ID (2), name offset (2), attributes (1), data offset (3) and reserved handle (4).
constexpr uint32_t kReferenceSize = 12;
// The stored form of offset -1; it must be tested before the value is used as an offset.
constexpr uint16_t kNoName = 0xFFFF;
constexpr uint32_t kMaxDataOffset = 0xFFFFFF;
constexpr uint32_t kMaxNameOffset = 0x7FFF;

// The Get helpers do no bounds checks of their own, so callers must first prove that the bytes
// exist.
uint16_t Get16(std::span<const uint8_t> b, size_t at) {
    return uint16_t((b[at] << 8) | b[at + 1]);
}

uint32_t Get24(std::span<const uint8_t> b, size_t at) {
    return (uint32_t(b[at]) << 16) | (uint32_t(b[at + 1]) << 8) | b[at + 2];
}

uint32_t Get32(std::span<const uint8_t> b, size_t at) {
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) |
           b[at + 3];
}

void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

void Put24(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v >> 16));
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

void Put32(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v >> 24));
    b.push_back(uint8_t(v >> 16));
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

// True when [offset, offset + length) lies inside a region of `size` bytes.
bool Inside(uint64_t offset, uint64_t length, uint64_t size) {
    // Subtracting after the first test cannot wrap, while offset + length could. For offset 10,
    // length 5 and size 12, only 2 bytes remain, so the result is false. An offset equal to the
    // size passes only with length 0.
    return offset <= size && length <= size - offset;
}

// Reads one reference list; every offset is checked against its region. `dataUsed` sums the
// data of all resources so far: forks never share data between resources, so a sum beyond
// the data area means a damaged (or hostile) map that would multiply its data.
// Names, likewise, are never shared: `namesUsed` sums the name bytes of all resources so far.
OSErr ReadReferences(std::span<const uint8_t> refs, uint32_t count, ResType type,
                     std::span<const uint8_t> names, std::span<const uint8_t> data,
                     uint64_t& dataUsed, uint64_t& namesUsed, std::vector<ResourceEntry>& out) {
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = size_t(i) * kReferenceSize;
        ResourceEntry entry;
        entry.type = type;
        entry.id = int16_t(Get16(refs, at));
        const uint16_t nameOffset = Get16(refs, at + 2);
        entry.attributes = refs[at + 4];
        const uint32_t dataOffset = Get24(refs, at + 5);

        // A name of length 0 becomes an empty string, which stays distinct from an unnamed
        // resource, and the writer keeps that difference.
        if (nameOffset != kNoName) {
            if (!Inside(nameOffset, 1, names.size()))
                return mapReadErr;
            const uint8_t length = names[nameOffset];
            if (!Inside(uint64_t(nameOffset) + 1, length, names.size()))
                return mapReadErr;
            // The length byte counts as well, so every named resource uses at least one byte of
            // the sum.
            namesUsed += 1 + uint64_t(length);
            if (namesUsed > names.size())
                return mapReadErr;
            entry.name.emplace(reinterpret_cast<const char*>(names.data()) + nameOffset + 1,
                               length);
        }

        // The length field must itself lie inside the data area before Get32 may read it.
        if (!Inside(dataOffset, 4, data.size()))
            return mapReadErr;
        const uint32_t length = Get32(data, dataOffset);
        if (!Inside(uint64_t(dataOffset) + 4, length, data.size()))
            return mapReadErr;
        // A datum stored as 00 00 00 03 plus three bytes adds 7 to the sum. The check comes before
        // the copy, so the total copied stays within the size of the data area.
        dataUsed += 4 + uint64_t(length);
        if (dataUsed > data.size())
            return mapReadErr;
        entry.data.assign(data.begin() + dataOffset + 4, data.begin() + dataOffset + 4 + length);
        out.push_back(std::move(entry));
    }
    return noErr;
}

} // namespace

// Validates the structure in two passes over the type list: the first checks where every reference
// list lies, the second reads the lists through ReadReferences.
OSErr ReadResourceFork(std::span<const uint8_t> fork, ResourceMap& map) {
    if (fork.size() < kHeaderSize || fork.size() > kMaxResourceForkSize)
        return mapReadErr;
    const uint32_t dataOffset = Get32(fork, 0);
    const uint32_t mapOffset = Get32(fork, 4);
    const uint32_t dataLength = Get32(fork, 8);
    const uint32_t mapLength = Get32(fork, 12);
    if (!Inside(dataOffset, dataLength, fork.size()) || !Inside(mapOffset, mapLength, fork.size()))
        return mapReadErr;
    // The two extra bytes are the type count, the least that a map without any types must hold.
    if (mapLength < kMapHeaderSize + 2)
        return mapReadErr;

    const auto data = fork.subspan(dataOffset, dataLength);
    const auto mapBytes = fork.subspan(mapOffset, mapLength);
    const uint16_t typeListOffset = Get16(mapBytes, 24);
    const uint16_t nameListOffset = Get16(mapBytes, 26);
    // The name list may start exactly at the map's end, which is how a map without names can look.
    if (!Inside(typeListOffset, 2, mapLength) || nameListOffset > mapLength)
        return mapReadErr;
    // Both views run to the end of the map, because reference-list offsets count from the start of
    // the type list and reach past its entries.
    const auto typeList = mapBytes.subspan(typeListOffset);
    const auto names = mapBytes.subspan(nameListOffset);

    // The count is read as signed so that 0xFFFF means -1 and gives 0 types. Other negative
    // values, such as 0x8000, give a negative count and are refused below.
    const int32_t typeCount = int32_t(int16_t(Get16(typeList, 0))) + 1;
    if (typeCount < 0 || !Inside(2, uint64_t(typeCount) * kTypeEntrySize, typeList.size()))
        return mapReadErr;

    // Reference lists never overlap, so together they fit in the map; lists that share their
    // references would multiply what a small fork makes us hold, and are refused before
    // anything is read.
    struct ListSpan {
        uint64_t start;
        uint64_t end;
    };
    std::vector<ListSpan> lists;
    lists.reserve(size_t(typeCount));
    uint64_t referenceCount = 0;
    for (int32_t t = 0; t < typeCount; ++t) {
        const size_t at = 2 + size_t(t) * kTypeEntrySize;
        // Widened before adding 1, so a stored 0xFFFF gives 65536 and not 0.
        const uint32_t count = uint32_t(Get16(typeList, at + 4)) + 1;
        const uint16_t listOffset = Get16(typeList, at + 6);
        referenceCount += count;
        // Checked inside the loop, so the running total is refused as soon as it could not fit in
        // the map.
        if (referenceCount * kReferenceSize > mapLength)
            return mapReadErr;
        if (!Inside(listOffset, uint64_t(count) * kReferenceSize, typeList.size()))
            return mapReadErr;
        lists.push_back({listOffset, listOffset + uint64_t(count) * kReferenceSize});
    }
    // Once the lists are sorted by start, comparing neighbours is enough to find any overlap.
    // Lists that merely touch, with one's end equal to the next one's start, are accepted.
    std::sort(lists.begin(), lists.end(),
              [](const ListSpan& a, const ListSpan& b) { return a.start < b.start; });
    for (size_t i = 1; i < lists.size(); ++i) {
        if (lists[i - 1].end > lists[i].start)
            return mapReadErr;
    }

    ResourceMap result;
    result.attributes = Get16(mapBytes, 22);
    // These sums run across all types, so they are declared outside the loop and passed by
    // reference to each ReadReferences call.
    uint64_t dataUsed = 0;
    uint64_t namesUsed = 0;
    for (int32_t t = 0; t < typeCount; ++t) {
        const size_t at = 2 + size_t(t) * kTypeEntrySize;
        const ResType type = Get32(typeList, at);
        const uint32_t count = uint32_t(Get16(typeList, at + 4)) + 1;
        const uint16_t listOffset = Get16(typeList, at + 6);
        const auto refs = typeList.subspan(listOffset, size_t(count) * kReferenceSize);
        if (OSErr err =
                ReadReferences(refs, count, type, names, data, dataUsed, namesUsed, result.entries))
            return err;
    }
    map = std::move(result);
    return noErr;
}

OSErr WriteResourceFork(const ResourceMap& map, std::vector<uint8_t>& fork) {
    // Group the resources by type, types in the order of their first resource.
    std::vector<ResType> types;
    // Parallel to `types`: groups[g] holds the entries of types[g]. The pointers refer into
    // map.entries, which must stay unchanged during the call.
    std::vector<std::vector<const ResourceEntry*>> groups;
    std::unordered_map<ResType, size_t> groupOf;
    for (const ResourceEntry& entry : map.entries) {
        const auto [it, added] = groupOf.emplace(entry.type, types.size());
        if (added) {
            types.push_back(entry.type);
            groups.emplace_back();
        }
        groups[it->second].push_back(&entry);
    }
    if (types.size() > 0x8000)
        return addResFailed;

    // Counted from the start of the type list, whereas nameListOffset counts from the start of the
    // map. One type with one resource gives 2 + 8 = 10 and 28 + 10 + 12 = 50.
    const uint64_t referencesStart = 2 + uint64_t(types.size()) * kTypeEntrySize;
    const uint64_t nameListOffset =
        kMapHeaderSize + referencesStart + uint64_t(map.entries.size()) * kReferenceSize;
    // This bound also makes the 16-bit casts of the reference-list offsets below lossless, since
    // every list lies before the name list.
    if (nameListOffset > 0xFFFF)
        return addResFailed;

    std::vector<uint8_t> data;
    std::vector<uint8_t> typeList;
    std::vector<uint8_t> references;
    std::vector<uint8_t> names;
    Put16(typeList, uint16_t(types.size() - 1)); // an empty map stores -1
    for (size_t g = 0; g < types.size(); ++g) {
        if (groups[g].size() > 0x10000)
            return addResFailed;
        Put32(typeList, types[g]);
        Put16(typeList, uint16_t(groups[g].size() - 1));
        // Must be taken before this group's references are appended. With two types, three
        // resources in the first, referencesStart is 18, so the lists start at 18 and 18 + 36 =
        // 54.
        Put16(typeList, uint16_t(referencesStart + references.size()));
        for (const ResourceEntry* entry : groups[g]) {
            Put16(references, uint16_t(entry->id));
            if (entry->name) {
                // Only a name's start is limited by kMaxNameOffset; the last name may run past it.
                if (entry->name->size() > 255 || names.size() > kMaxNameOffset)
                    return addResFailed;
                Put16(references, uint16_t(names.size()));
                names.push_back(uint8_t(entry->name->size()));
                names.insert(names.end(), entry->name->begin(), entry->name->end());
            } else {
                Put16(references, kNoName);
            }
            references.push_back(entry->attributes);
            // The offset limit likewise applies to where a datum starts, not to where it ends. The
            // size test keeps the 32-bit length below from being cut.
            if (data.size() > kMaxDataOffset || entry->data.size() > kMaxResourceForkSize)
                return addResFailed;
            Put24(references, uint32_t(data.size()));
            Put32(references, 0);
            Put32(data, uint32_t(entry->data.size()));
            data.insert(data.end(), entry->data.begin(), entry->data.end());
        }
    }

    const uint64_t mapLength = nameListOffset + names.size();
    const uint64_t mapOffset = kResourceDataOffset + uint64_t(data.size());
    // An empty map passes with no data and a 30-byte map (28 + 2), giving a fork of 256 + 30 = 286
    // bytes.
    if (mapOffset + mapLength > kMaxResourceForkSize)
        return addResFailed;

    std::vector<uint8_t> header;
    Put32(header, kResourceDataOffset);
    Put32(header, uint32_t(mapOffset));
    Put32(header, uint32_t(data.size()));
    Put32(header, uint32_t(mapLength));

    std::vector<uint8_t> out;
    out.reserve(size_t(mapOffset + mapLength));
    out.insert(out.end(), header.begin(), header.end());
    // Fills the reserved bytes between the header and the data area with zeros, so that the data
    // lands at the offset the header gives.
    out.resize(kResourceDataOffset, 0);
    out.insert(out.end(), data.begin(), data.end());
    // The map opens with the copy of the header, so the 16 bytes here and the 12 below make up
    // kMapHeaderSize.
    out.insert(out.end(), header.begin(), header.end());
    Put32(out, 0); // next-map handle
    Put16(out, 0); // file reference
    Put16(out, map.attributes);
    Put16(out, uint16_t(kMapHeaderSize));
    Put16(out, uint16_t(nameListOffset));
    out.insert(out.end(), typeList.begin(), typeList.end());
    out.insert(out.end(), references.begin(), references.end());
    out.insert(out.end(), names.begin(), names.end());
    fork = std::move(out);
    return noErr;
}

} // namespace fv::resources
