// Limits of our own on a property list, checked before the document reaches the property-list
// library, which follows shared objects and nesting without bounds (and frees a tree it has
// built by recursion, so that a deep one overflows the stack).
//
// A binary document ("bplist00") ends in a 32-byte trailer (big-endian): 6 unused bytes, the
// width of an offset, the width of an object reference, the object count, the top object and
// the offset of the offset table. Arrays, sets and dictionaries refer to their members by
// index, so that one object may be reached from many places and a small document may describe
// an enormous or endlessly deep tree. The walk below visits the tree as the library would
// build it, without recursion, and stops at the first limit passed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace fv::cf {

struct PropertyListLimits {
    // The largest document read.
    uint64_t maxBytes = 8u * 1024u * 1024u;
    // The deepest nesting of containers (in XML, below the <plist> element).
    uint32_t maxDepth = 512;
    // Objects in the tree as built, every reach of a shared object counted.
    uint64_t maxObjectsReached = 1u << 20;
    // Bytes of strings and data in the tree as built, likewise.
    uint64_t maxBytesReached = 64u * 1024u * 1024u;
};

// An XML document is read as the library reads it: elements opened and closed by tags,
// comments, processing instructions, declarations and character data skipped. Where the library
// might read a tag otherwise (an attribute value in quotes holding "/>" or ">"), the check reads
// it both ways and the deeper reading counts.

// True when the bytes start as a binary property list.
bool IsBinaryPropertyList(std::span<const uint8_t> bytes);

// True when a binary property list is laid out soundly (trailer, offsets and references
// inside the document) and the tree it describes stays inside the limits; otherwise false
// with the reason in `why`.
bool CheckBinaryPropertyList(std::span<const uint8_t> bytes, const PropertyListLimits& limits,
                             std::string& why);

// The same for a document of any other kind, which the library reads as XML: its size, the
// nesting of its elements and their count stay inside the limits.
bool CheckXmlPropertyList(std::span<const uint8_t> bytes, const PropertyListLimits& limits,
                          std::string& why);

} // namespace fv::cf
