/*
 * Measures what a binary property list would expand to, and checks its structure, without building
 * any objects. Run reads the trailer first, since the offset table, index widths and object bounds
 * that all later steps use come from there. It then walks the references from the top object with
 * its own stack, decoding one object at a time and counting objects, bytes and depth against the
 * limits. The first violation ends the walk with a reason.
 */
#include "cf/PropertyListLimits.h"

#include <cstring>
#include <vector>

namespace fv::cf {
namespace {

constexpr size_t kHeaderSize = 8;
constexpr size_t kTrailerSize = 32;

// Reads a big-endian number: bytes 01 02 give 258. It checks no bounds, so callers must have shown
// that the range lies inside the data; a width of at most 8 fits the result.
uint64_t ReadBig(std::span<const uint8_t> bytes, uint64_t at, unsigned width) {
    uint64_t value = 0;
    for (unsigned i = 0; i < width; ++i)
        value = (value << 8) | bytes[at + i];
    return value;
}

// Serves one Run: the counters and the reason are not reset. The limits are held by reference and
// must outlive the walker.
class Walker {
public:
    Walker(std::span<const uint8_t> bytes, const PropertyListLimits& limits)
        : bytes_(bytes), limits_(limits) {}

    bool Run(std::string& why) {
        if (!ReadTrailer())
            return Fail(why);
        struct Pending {
            uint64_t object;
            uint32_t depth;
        };
        std::vector<Pending> stack{{top_, 0}};
        while (!stack.empty()) {
            const Pending at = stack.back();
            stack.pop_back();
            // Counted per visit, not per distinct object. Three levels of arrays holding ten
            // references each, all to the same next array, reach 1 + 10 + 100 + 1000 = 1111
            // objects from only four stored ones. An array that contains itself also ends here or
            // at the depth limit.
            if (++reached_ > limits_.maxObjectsReached) {
                reason_ = "binary property list describes too many objects";
                return Fail(why);
            }
            Object object;
            if (!Decode(at.object, object))
                return Fail(why);
            if (object.leafBytes) {
                bytesReached_ += object.leafBytes;
                if (bytesReached_ > limits_.maxBytesReached) {
                    reason_ = "binary property list describes too much data";
                    return Fail(why);
                }
            }
            // Leaves and empty containers stop before the depth test, so with a maxDepth of 2 an
            // empty array at depth 2 passes and one with members does not.
            if (object.references == 0)
                continue;
            if (at.depth + 1 > limits_.maxDepth) {
                reason_ = "binary property list nested too deeply";
                return Fail(why);
            }
            // Every member waiting will be reached: the count bounds the stack as well.
            if (object.references > limits_.maxObjectsReached - reached_ - stack.size()) {
                reason_ = "binary property list describes too many objects";
                return Fail(why);
            }
            // The test above keeps reached_ plus the stack size within the limit, so its
            // subtraction cannot wrap. With a limit of 10, 3 objects reached and 2 waiting, at
            // most 5 members are accepted.
            for (uint64_t i = 0; i < object.references; ++i) {
                const uint64_t ref =
                    ReadBig(bytes_, object.firstReference + i * refSize_, refSize_);
                // Must come before IsKey and the push: both lead to a read of the offset table at
                // this index without a further check.
                if (ref >= count_) {
                    reason_ = "binary property list refers to a missing object";
                    return Fail(why);
                }
                // Keys are stored ahead of the values: a dictionary of 3 pairs has 6 references,
                // and numbers 0 to 2 are the keys.
                if (i < object.keys && !IsKey(ref)) {
                    reason_ = "binary property list has a dictionary key that is not text";
                    return Fail(why);
                }
                stack.push_back({ref, at.depth + 1});
            }
        }
        return true;
    }

private:
    struct Object {
        uint64_t references = 0;     // members (a dictionary's keys and values)
        uint64_t keys = 0;           // of which the first are a dictionary's keys
        uint64_t firstReference = 0; // where their indexes start
        uint64_t leafBytes = 0;      // bytes of a string or data
    };

    // Checks that set no reason of their own are reported with the general text.
    bool Fail(std::string& why) const {
        why = reason_.empty() ? "binary property list is damaged" : reason_;
        return false;
    }

    // Compares by subtraction because at + length could wrap for lengths taken from the data. With
    // objectsEnd_ at 100 and at 90, a length of 10 fits and 11 does not.
    bool Inside(uint64_t at, uint64_t length) const {
        return at <= objectsEnd_ && length <= objectsEnd_ - at;
    }

    bool ReadTrailer() {
        if (bytes_.size() > limits_.maxBytes) {
            reason_ = "binary property list is too large";
            return false;
        }
        // Without this the trailer position below would wrap for short input.
        if (bytes_.size() < kHeaderSize + kTrailerSize)
            return false;
        const uint64_t trailer = bytes_.size() - kTrailerSize;
        offsetSize_ = bytes_[trailer + 6];
        refSize_ = bytes_[trailer + 7];
        count_ = ReadBig(bytes_, trailer + 8, 8);
        top_ = ReadBig(bytes_, trailer + 16, 8);
        const uint64_t table = ReadBig(bytes_, trailer + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8)
            return false;
        if (count_ == 0 || top_ >= count_ || table < kHeaderSize || table > trailer)
            return false;
        // Division avoids overflow in count_ * offsetSize_. With 20 bytes between table and
        // trailer and 2-byte offsets, at most 10 objects fit.
        if (count_ > (trailer - table) / offsetSize_)
            return false;
        table_ = table;
        // Objects must end before the offset table, so no object can take its bytes from the table
        // or the trailer.
        objectsEnd_ = table;
        return true;
    }

    // A count in the marker's low four bits, or in the integer that follows when they are all
    // set; `at` moves past what was read.
    bool ReadCount(uint8_t info, uint64_t& at, uint64_t& count) const {
        // For the string bytes 5F 10 14 the low bits are all set, 10 announces a one-byte integer
        // and 14 gives a count of 20; `at` then moves on by 2.
        if (info != 0x0F) {
            count = info;
            return true;
        }
        if (!Inside(at, 1))
            return false;
        const uint8_t marker = bytes_[at];
        // The count must be an integer of 1, 2, 4 or 8 bytes, which fits 64 bits.
        if ((marker >> 4) != 0x1 || (marker & 0x0F) > 3)
            return false;
        const unsigned width = 1u << (marker & 0x0F);
        if (!Inside(at + 1, width))
            return false;
        count = ReadBig(bytes_, at + 1, width);
        at += 1 + width;
        return true;
    }

    // Needs an index below count_; ReadTrailer ensures that for the top object and Run for the
    // references. Only the object's own extent is checked here, its members when they are reached.
    bool Decode(uint64_t index, Object& object) const {
        const uint64_t at = ReadBig(bytes_, table_ + index * offsetSize_, offsetSize_);
        if (at < kHeaderSize || !Inside(at, 1))
            return false;
        const uint8_t marker = bytes_[at];
        const uint8_t kind = marker >> 4;
        const uint8_t info = marker & 0x0F;
        uint64_t next = at + 1;
        uint64_t count = 0;
        switch (kind) {
        case 0x0: // null, booleans, fill
            return true;
        case 0x1: // integer
        case 0x2: // real
            return info <= 4 && Inside(next, uint64_t(1) << info);
        case 0x3: // date
            return Inside(next, 8);
        case 0x8: // uid
            return Inside(next, uint64_t(info) + 1);
        case 0x4: // data
        case 0x5: // ASCII string
        case 0x6: // UTF-16 string
            if (!ReadCount(info, next, count))
                return false;
            // Guards the doubling below against wrapping to a small length that would pass Inside.
            if (kind == 0x6 && count > UINT64_MAX / 2)
                return false;
            object.leafBytes = kind == 0x6 ? count * 2 : count;
            return Inside(next, object.leafBytes);
        case 0xA: // array
        case 0xC: // set
        case 0xD: // dictionary
            if (!ReadCount(info, next, count))
                return false;
            if (kind == 0xD && count > UINT64_MAX / 2)
                return false;
            object.references = kind == 0xD ? count * 2 : count;
            object.keys = kind == 0xD ? count : 0;
            object.firstReference = next;
            // The first half keeps the product in the second from overflowing, so Run can read all
            // the references without checking each position.
            return object.references <= objectsEnd_ / refSize_ &&
                   Inside(next, object.references * refSize_);
        default:
            return false;
        }
    }

    // A dictionary key: a string without NUL characters (the library cannot give such a key
    // back whole). The bytes looked at count against the limit of bytes reached.
    bool IsKey(uint64_t index) {
        const uint64_t at = ReadBig(bytes_, table_ + index * offsetSize_, offsetSize_);
        if (at < kHeaderSize || !Inside(at, 1))
            return false;
        const uint8_t kind = bytes_[at] >> 4;
        if (kind != 0x5 && kind != 0x6)
            return false;
        uint64_t next = at + 1;
        uint64_t count = 0;
        if (!ReadCount(bytes_[at] & 0x0F, next, count))
            return false;
        const unsigned unit = kind == 0x6 ? 2 : 1;
        if (count > objectsEnd_ / unit || !Inside(next, count * unit))
            return false;
        // Charged before the scan, so a long key that many dictionaries share cannot cause
        // unlimited work. Run charges the key again when it is popped: an ASCII key of 5
        // characters costs 10 in all.
        bytesReached_ += count * unit;
        if (bytesReached_ > limits_.maxBytesReached)
            return false;
        for (uint64_t i = 0; i < count; ++i) {
            // Tested by whole character: a UTF-16 letter such as 00 41 contains a zero byte but is
            // not NUL.
            if (ReadBig(bytes_, next + i * unit, unit) == 0)
                return false;
        }
        return true;
    }

    std::span<const uint8_t> bytes_;
    const PropertyListLimits& limits_;
    unsigned offsetSize_ = 0;
    unsigned refSize_ = 0;
    uint64_t count_ = 0;
    uint64_t top_ = 0;
    uint64_t table_ = 0;
    uint64_t objectsEnd_ = 0;
    uint64_t reached_ = 0;
    uint64_t bytesReached_ = 0;
    std::string reason_;
};

} // namespace

// Looks at the leading signature alone; the version bytes after it are not tested.
bool IsBinaryPropertyList(std::span<const uint8_t> bytes) {
    return bytes.size() >= 6 && std::memcmp(bytes.data(), "bplist", 6) == 0;
}

// Does not test the signature itself. `why` is written only when the result is false.
bool CheckBinaryPropertyList(std::span<const uint8_t> bytes, const PropertyListLimits& limits,
                             std::string& why) {
    return Walker(bytes, limits).Run(why);
}

} // namespace fv::cf
