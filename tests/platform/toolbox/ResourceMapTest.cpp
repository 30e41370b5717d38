/*
 * Checks the resource fork reader and writer at the level of single bytes. Written forks are
 * parsed by a separate reader in this code, and the library's reader is fed forks assembled by
 * hand, so a mistake shared by both library halves would still show. Damaged variants are made by
 * changing a few bytes of the hand-made fork, which ties their indexes to its exact layout.
 * Failure cases prefill the output and expect it to be unchanged.
 */
#include "toolbox/ResourceMap.h"
#include "toolbox/MacErrors.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

using fv::resources::ReadResourceFork;
using fv::resources::ResourceEntry;
using fv::resources::ResourceMap;
using fv::resources::WriteResourceFork;
using Bytes = std::vector<uint8_t>;

namespace {

// A reader of the fork format of its own, written from the format's description, used to
// check what the writer produces without trusting the writer's reader.
struct SeenResource {
    uint8_t attributes;
    std::string name; // "<none>" when unnamed
    Bytes data;
};
using SeenKey = std::tuple<uint32_t, int16_t>;

// Reads up to four bytes, high byte first. The checked at() throws when an offset runs past the
// fork, so a bad offset fails the test instead of yielding stray bytes.
uint32_t Be(const Bytes& b, size_t at, int width) {
    uint32_t v = 0;
    for (int i = 0; i < width; ++i)
        v = (v << 8) | b.at(at + size_t(i));
    return v;
}

// Follows the offsets from header to map, then through the type list to the reference lists, and
// from there to data and names. Returns the resources by type and id and passes the fork's
// attributes out through the pointer.
std::map<SeenKey, SeenResource> IndependentRead(const Bytes& fork, uint16_t* forkAttributes) {
    std::map<SeenKey, SeenResource> seen;
    const uint32_t dataStart = Be(fork, 0, 4);
    const uint32_t mapStart = Be(fork, 4, 4);
    EXPECT_EQ(dataStart, 256u);
    // The data area must run straight into the map, and the map must end the fork, with no gap or
    // tail.
    EXPECT_EQ(mapStart, dataStart + Be(fork, 8, 4));
    EXPECT_EQ(fork.size(), size_t(mapStart) + Be(fork, 12, 4));
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ(fork.at(mapStart + i), fork.at(i)) << "map starts with a copy of the header";
    *forkAttributes = uint16_t(Be(fork, mapStart + 22, 2));
    const size_t typeList = mapStart + Be(fork, mapStart + 24, 2);
    const size_t nameList = mapStart + Be(fork, mapStart + 26, 2);
    // Counts are stored less one. An empty map holds 0xFFFF, which reads as -1 when signed and
    // gives 0 types, so the loop does not run.
    const int types = int16_t(Be(fork, typeList, 2)) + 1;
    for (int t = 0; t < types; ++t) {
        // Entries follow the two-byte count and take 8 bytes: the type code in 4, the resource
        // count less one in 2, and the reference list offset in 2. That offset is measured from
        // the start of the type list, count included.
        const size_t entry = typeList + 2 + size_t(t) * 8;
        const uint32_t type = Be(fork, entry, 4);
        const uint32_t count = Be(fork, entry + 4, 2) + 1;
        const size_t refs = typeList + Be(fork, entry + 6, 2);
        for (uint32_t r = 0; r < count; ++r) {
            // A reference takes 12 bytes: id in 2, name offset in 2, attributes in 1, data offset
            // in 3 and a reserved field in 4.
            const size_t ref = refs + r * 12;
            const int16_t id = int16_t(Be(fork, ref, 2));
            const int16_t nameOffset = int16_t(Be(fork, ref + 2, 2));
            SeenResource s;
            s.attributes = fork.at(ref + 4);
            const size_t datum = dataStart + Be(fork, ref + 5, 3);
            EXPECT_EQ(Be(fork, ref + 8, 4), 0u) << "reserved handle";
            const uint32_t length = Be(fork, datum, 4);
            s.data.assign(fork.begin() + long(datum) + 4, fork.begin() + long(datum + 4 + length));
            // An offset of -1 means no name at all, which differs from a name whose length byte is
            // 0.
            if (nameOffset == -1) {
                s.name = "<none>";
            } else {
                const size_t at = nameList + size_t(nameOffset);
                s.name.assign(fork.begin() + long(at) + 1,
                              fork.begin() + long(at + 1 + fork.at(at)));
            }
            // emplace reports false when the pair of type and id was already seen, so duplicates
            // fail here.
            EXPECT_TRUE(seen.emplace(SeenKey{type, id}, s).second);
        }
    }
    return seen;
}

// Writes the low bytes of the value, high byte first. Width 3 gives the three-byte data offsets,
// and anything above the width is dropped.
void Append(Bytes& b, uint32_t v, int width) {
    for (int i = width - 1; i >= 0; --i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// A fork laid out by hand by the Mac's rules: type 'TEXT' with resource 128 named "Hi"
// (purgeable, data "abc") and resource -5 without name or data. The header copy at the map's
// start is left zero, as some writers do.
Bytes HandMadeFork() {
    // The lengths follow from the parts. Data is 4 + 3 bytes for "abc" and 4 for the empty datum,
    // so 11, and the map starts at 256 + 11 = 267. The map is 28 bytes of header, 2 of type count,
    // 8 for one type, 24 for two references and 3 for the name, so 65.
    Bytes f;
    Append(f, 256, 4); // data offset
    Append(f, 267, 4); // map offset
    Append(f, 11, 4);  // data length
    Append(f, 65, 4);  // map length
    f.resize(256, 0);
    Append(f, 3, 4); // datum at 0
    f.insert(f.end(), {'a', 'b', 'c'});
    Append(f, 0, 4); // datum at 7
    // Steps over the header copy and two further fields, which puts the attributes at map offset
    // 22.
    f.resize(f.size() + 16 + 4 + 2, 0);
    Append(f, 0x0080, 2); // fork attributes: read-only
    Append(f, 28, 2);     // type list offset
    Append(f, 62, 2);     // name list offset
    Append(f, 0, 2);      // one type
    Append(f, 'TEXT', 4);
    Append(f, 1, 2);  // two resources
    // Counted from the type list: 2 bytes of count and one 8-byte entry come first.
    Append(f, 10, 2); // reference list offset
    Append(f, 128, 2);
    Append(f, 0, 2); // name at 0
    Append(f, 0x20, 1);
    Append(f, 0, 3);
    Append(f, 0, 4);
    Append(f, 0xFFFB, 2); // -5
    Append(f, 0xFFFF, 2); // no name
    Append(f, 0, 1);
    Append(f, 7, 3);
    Append(f, 0, 4);
    f.insert(f.end(), {2, 'H', 'i'});
    return f;
}

// The data comes as a std::string, so it may hold zero bytes. A missing name and an empty one are
// different inputs, hence the optional.
ResourceEntry EntryOf(ResType type, int16_t id, std::string data, uint8_t attributes = 0,
                      std::optional<std::string> name = std::nullopt) {
    ResourceEntry e;
    e.type = type;
    e.id = id;
    e.attributes = attributes;
    e.name = std::move(name);
    e.data.assign(data.begin(), data.end());
    return e;
}

} // namespace

TEST(ResourceMap, WrittenForkReadsBackIndependently) {
    ResourceMap map;
    map.attributes = 0x0080;
    // The types are interleaved on purpose, to show the grouping on reading. The first string
    // needs its length of 10 given, since it starts with a zero byte, and 255 characters is the
    // longest name a length byte can describe.
    map.entries = {
        EntryOf('STR#', 16060, std::string("\0\x02\x03one\x03two", 10), 0x20, "Driver files"),
        EntryOf('ICN#', 18000, std::string(256, '\xA5'), 0x00),
        EntryOf('STR#', -16455, "", 0x08, ""), // empty name and empty data
        EntryOf('AlCk', 16001, "\x01", 0x40, std::string(255, 'n')),
        EntryOf('ICN#', 128, "x", 0x04),
    };
    Bytes fork;
    ASSERT_EQ(WriteResourceFork(map, fork), noErr);

    uint16_t attributes = 0;
    const auto seen = IndependentRead(fork, &attributes);
    EXPECT_EQ(attributes, 0x0080);
    ASSERT_EQ(seen.size(), map.entries.size());
    for (const auto& e : map.entries) {
        const auto it = seen.find(SeenKey{e.type, e.id});
        ASSERT_NE(it, seen.end()) << e.id;
        EXPECT_EQ(it->second.attributes, e.attributes);
        EXPECT_EQ(it->second.name, e.name.value_or("<none>"));
        EXPECT_EQ(it->second.data, e.data);
    }

    // Our reader gives back the same resources, grouped by type in order of first appearance.
    ResourceMap back;
    ASSERT_EQ(ReadResourceFork(fork, back), noErr);
    EXPECT_EQ(back.attributes, 0x0080);
    // The resource with id -16455 was third and moves up beside the other 'STR#', while the order
    // within a type is kept.
    const std::vector<std::pair<ResType, int16_t>> order = {
        {'STR#', 16060}, {'STR#', -16455}, {'ICN#', 18000}, {'ICN#', 128}, {'AlCk', 16001}};
    ASSERT_EQ(back.entries.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(back.entries[i].type, order[i].first);
        EXPECT_EQ(back.entries[i].id, order[i].second);
    }
    EXPECT_EQ(back.entries[1].name, std::optional<std::string>(""));
}

TEST(ResourceMap, EmptyMapIsTheMacsEmptyFork) {
    Bytes fork;
    ASSERT_EQ(WriteResourceFork({}, fork), noErr);
    // The 256 bytes before the data, none of data, then a map of 28 header bytes and the 2-byte
    // type count.
    ASSERT_EQ(fork.size(), 286u);
    EXPECT_EQ(Be(fork, 0, 4), 256u);
    EXPECT_EQ(Be(fork, 4, 4), 256u);
    EXPECT_EQ(Be(fork, 8, 4), 0u);
    EXPECT_EQ(Be(fork, 12, 4), 30u);
    EXPECT_EQ(Be(fork, 256 + 24, 2), 28u);
    EXPECT_EQ(Be(fork, 256 + 26, 2), 30u);
    EXPECT_EQ(Be(fork, 256 + 28, 2), 0xFFFFu);

    ResourceMap back;
    // An entry left in the output beforehand shows that a successful read replaces the contents
    // and does not add to them.
    back.entries.push_back(EntryOf('x   ', 1, ""));
    ASSERT_EQ(ReadResourceFork(fork, back), noErr);
    EXPECT_TRUE(back.entries.empty());
}

TEST(ResourceMap, ReadsAForkMadeByHand) {
    ResourceMap map;
    ASSERT_EQ(ReadResourceFork(HandMadeFork(), map), noErr);
    EXPECT_EQ(map.attributes, 0x0080);
    ASSERT_EQ(map.entries.size(), 2u);
    EXPECT_EQ(map.entries[0].type, ResType('TEXT'));
    EXPECT_EQ(map.entries[0].id, 128);
    EXPECT_EQ(map.entries[0].attributes, 0x20);
    EXPECT_EQ(map.entries[0].name, std::optional<std::string>("Hi"));
    EXPECT_EQ(map.entries[0].data, (Bytes{'a', 'b', 'c'}));
    EXPECT_EQ(map.entries[1].id, -5);
    EXPECT_FALSE(map.entries[1].name);
    EXPECT_TRUE(map.entries[1].data.empty());
}

TEST(ResourceMap, DamagedForksAreRefused) {
    // Byte positions in the hand-made fork: map at 267, type list at 295, references at 305
    // and 317, names at 329.
    const std::vector<std::pair<const char*, std::function<void(Bytes&)>>> damages = {
        {"shorter than a header", [](Bytes& f) { f.resize(15); }},
        {"truncated map", [](Bytes& f) { f.pop_back(); }},
        {"data past the end", [](Bytes& f) { f[11] = 200; }},
        {"data offset wraps", [](Bytes& f) { f[0] = f[1] = f[2] = 0xFF; }},
        {"map offset past the end", [](Bytes& f) { f[6] = 0x10; }},
        {"map length huge", [](Bytes& f) { f[12] = 0xFF; }},
        {"map shorter than its header", [](Bytes& f) { f[15] = 20; }},
        {"type list past the map", [](Bytes& f) { f[267 + 24] = 0x7F; }},
        {"name list past the map", [](Bytes& f) { f[267 + 26] = 0x7F; }},
        {"huge type count", [](Bytes& f) { f[295] = 0x7F; }},
        {"negative type count", [](Bytes& f) { f[295] = f[296] = 0xFE; }},
        {"huge reference count", [](Bytes& f) { f[301] = f[302] = 0xFF; }},
        {"reference list past the map", [](Bytes& f) { f[303] = 0x40; }},
        {"name past the map", [](Bytes& f) { f[307] = 0x50; }},
        {"name length past the map", [](Bytes& f) { f[329] = 9; }},
        {"datum offset past the data", [](Bytes& f) { f[324] = 11; }},
        {"datum length past the data", [](Bytes& f) { f[256 + 3] = 0xFF; }},
        {"datum length wraps", [](Bytes& f) { f[256] = f[256 + 1] = 0xFF; }},
        {"two resources share a datum", [](Bytes& f) { f[324] = 0; }},
        {"two resources share a name", [](Bytes& f) { f[319] = f[320] = 0; }},
    };
    // A new fork is built for each case, so the damages do not add up. The one entry already in
    // the map must survive the refusal, which means the reader may not fill its output until the
    // whole fork has passed.
    for (const auto& [what, damage] : damages) {
        Bytes fork = HandMadeFork();
        damage(fork);
        ResourceMap map;
        map.entries.push_back(EntryOf('keep', 1, "x"));
        EXPECT_EQ(ReadResourceFork(fork, map), mapReadErr) << what;
        EXPECT_EQ(map.entries.size(), 1u) << what << ": output untouched";
    }
}

TEST(ResourceMap, TypesSharingOneReferenceListAreRefused) {
    // Two types whose reference lists are the same 12 bytes; the data area holds two empty
    // datums, so that the data alone does not give the sharing away.
    Bytes f;
    // Two empty datums are 4 length bytes each, so 8, and the map starts at 264. Its 58 bytes are
    // 28 of header, 2 of type count, two entries of 8 and one reference of 12.
    Append(f, 256, 4); // data offset
    Append(f, 264, 4); // map offset
    Append(f, 8, 4);   // data length
    Append(f, 58, 4);  // map length
    f.resize(256, 0);
    Append(f, 0, 4);
    Append(f, 0, 4);
    f.resize(f.size() + 16 + 4 + 2 + 2, 0);
    Append(f, 28, 2); // type list offset
    Append(f, 58, 2); // name list offset (empty)
    Append(f, 1, 2);  // two types
    for (uint32_t type : {uint32_t('AAAA'), uint32_t('BBBB')}) {
        Append(f, type, 4);
        Append(f, 0, 2);  // one resource
        // The list begins after the count and both entries: 2 + 2 * 8 = 18.
        Append(f, 18, 2); // the same list
    }
    Append(f, 1, 2);
    Append(f, 0xFFFF, 2);
    Append(f, 0, 1);
    Append(f, 0, 3);
    Append(f, 0, 4);
    ASSERT_EQ(f.size(), 264u + 58u);
    ResourceMap map;
    EXPECT_EQ(ReadResourceFork(f, map), mapReadErr);

    // The same fork with the second type's list moved onto a reference of its own reads.
    f[264 + 28 + 2 + 8 + 7] = 30;
    // The new reference sits 12 bytes after the first, at 18 + 12 = 30 from the type list. Its
    // data offset of 4 picks the second empty datum, so nothing is shared any more.
    Append(f, 2, 2);
    Append(f, 0xFFFF, 2);
    Append(f, 0, 1);
    Append(f, 4, 3);
    Append(f, 0, 4);
    // The map is now 58 + 12 = 70 bytes long, in the header and in its copy, and the empty name
    // list moves to the new end.
    f[15] = 70;
    f[264 + 15] = 70;
    f[264 + 27] = 70;
    ASSERT_EQ(ReadResourceFork(f, map), noErr);
    EXPECT_EQ(map.entries.size(), 2u);
}

TEST(ResourceMap, WriterRefusesWhatTheFormatCannotAddress) {
    ResourceMap longName;
    // One character more than the single length byte of a name can count.
    longName.entries.push_back(EntryOf('STR ', 1, "", 0, std::string(256, 'n')));
    ResourceMap manyTypes;
    // The bound is inclusive, so this makes 0x8001 types. The stored count less one would be
    // 0x8000, which is negative when read as a signed 16-bit number.
    for (uint32_t t = 0; t <= 0x8000; ++t)
        manyTypes.entries.push_back(EntryOf(ResType(t), 0, ""));
    ResourceMap bigData;
    // Data offsets have three bytes and end just below 16 MiB. The third datum would start beyond
    // 18 MiB and cannot be addressed.
    for (int16_t id = 0; id < 3; ++id)
        bigData.entries.push_back(EntryOf('DATA', id, std::string(9u << 20, 'd')));

    for (const ResourceMap* map : {&longName, &manyTypes, &bigData}) {
        Bytes fork = {1, 2, 3};
        EXPECT_EQ(WriteResourceFork(*map, fork), addResFailed);
        EXPECT_EQ(fork, (Bytes{1, 2, 3}));
    }
}
