#include "twain/ElfFile.h"

#include <fstream>
#include <iterator>

namespace fv::twain {
namespace {

constexpr size_t kIdentSize = 16;
constexpr uint8_t kClass32 = 1;
constexpr uint8_t kClass64 = 2;
constexpr uint8_t kLittleEndian = 1;
constexpr uint8_t kBigEndian = 2;
constexpr uint16_t kTypeShared = 3;

// ELF64 file header: the program headers' table.
constexpr size_t kHeader64Size = 64;
constexpr size_t kPhOffField = 0x20;
constexpr size_t kPhEntSizeField = 0x36;
constexpr size_t kPhNumField = 0x38;
// ELF64 program header.
constexpr size_t kPhdr64Size = 56;
constexpr uint32_t kPtLoad = 1;
constexpr uint32_t kPtDynamic = 2;
// ELF64 dynamic entries: tag, value.
constexpr size_t kDyn64Size = 16;
constexpr uint64_t kDtNull = 0;
constexpr uint64_t kDtStrTab = 5;
constexpr uint64_t kDtStrSz = 10;
constexpr uint64_t kDtRpath = 15;
constexpr uint64_t kDtRunpath = 29;

// A view of untrusted bytes whose reads fail, rather than run past the end.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size, bool bigEndian = false)
        : mData(data), mSize(size), mBig(bigEndian) {}

    bool Fits(uint64_t offset, uint64_t length) const {
        return offset <= mSize && length <= mSize - offset;
    }
    std::optional<uint64_t> Unsigned(uint64_t offset, size_t width) const {
        if (!Fits(offset, width))
            return std::nullopt;
        uint64_t value = 0;
        for (size_t i = 0; i < width; ++i) {
            const size_t index = mBig ? i : width - 1 - i;
            value = (value << 8) | mData[offset + index];
        }
        return value;
    }
    const uint8_t* At(uint64_t offset) const { return mData + offset; }

private:
    const uint8_t* mData;
    size_t mSize;
    bool mBig;
};

struct Segment {
    uint32_t type;
    uint64_t offset;
    uint64_t address;
    uint64_t fileSize;
};

std::optional<Segment> ReadSegment(const Bytes& bytes, uint64_t at) {
    const auto type = bytes.Unsigned(at, 4);
    const auto offset = bytes.Unsigned(at + 8, 8);
    const auto address = bytes.Unsigned(at + 16, 8);
    const auto fileSize = bytes.Unsigned(at + 32, 8);
    if (!type || !offset || !address || !fileSize)
        return std::nullopt;
    return Segment{static_cast<uint32_t>(*type), *offset, *address, *fileSize};
}

// The file offset of a virtual address, through the loadable segment that holds it.
std::optional<uint64_t> FileOffset(const std::vector<Segment>& segments, uint64_t address) {
    for (const Segment& s : segments) {
        if (s.type == kPtLoad && address >= s.address && address - s.address < s.fileSize)
            return s.offset + (address - s.address);
    }
    return std::nullopt;
}

std::vector<std::string> SplitAtColons(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t colon = text.find(':', start);
        parts.push_back(text.substr(start, colon - start));
        if (colon == std::string::npos)
            return parts;
        start = colon + 1;
    }
}

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return bytes;
}

} // namespace

std::optional<ElfHeader> ParseElfHeader(const uint8_t* bytes, size_t size) {
    if (!bytes || size < kIdentSize + 4)
        return std::nullopt;
    if (bytes[0] != 0x7F || bytes[1] != 'E' || bytes[2] != 'L' || bytes[3] != 'F')
        return std::nullopt;
    ElfHeader header;
    header.elfClass = bytes[4];
    header.dataOrder = bytes[5];
    if ((header.elfClass != kClass32 && header.elfClass != kClass64) ||
        (header.dataOrder != kLittleEndian && header.dataOrder != kBigEndian))
        return std::nullopt;
    const Bytes view(bytes, size, header.dataOrder == kBigEndian);
    header.type = static_cast<uint16_t>(*view.Unsigned(kIdentSize, 2));
    header.machine = static_cast<uint16_t>(*view.Unsigned(kIdentSize + 2, 2));
    return header;
}

std::optional<ElfHeader> ProcessElfHeader() {
    static const std::optional<ElfHeader> own = [] {
        uint8_t head[kIdentSize + 4] = {};
        std::ifstream in("/proc/self/exe", std::ios::binary);
        if (!in.read(reinterpret_cast<char*>(head), sizeof head))
            return std::optional<ElfHeader>();
        return ParseElfHeader(head, sizeof head);
    }();
    return own;
}

bool IsLoadableObject(const std::string& path) {
    uint8_t head[kIdentSize + 4] = {};
    std::ifstream in(path, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(head), sizeof head))
        return false;
    const auto header = ParseElfHeader(head, sizeof head);
    const auto own = ProcessElfHeader();
    return header && own && header->type == kTypeShared && header->elfClass == own->elfClass &&
           header->dataOrder == own->dataOrder && header->machine == own->machine;
}

std::optional<std::vector<std::string>> ParseRunPaths(const uint8_t* data, size_t size) {
    const auto header = ParseElfHeader(data, size);
    if (!header || header->elfClass != kClass64 || header->dataOrder != kLittleEndian ||
        size < kHeader64Size)
        return std::nullopt;
    const Bytes bytes(data, size);
    const uint64_t phOff = *bytes.Unsigned(kPhOffField, 8);
    const uint64_t phEntSize = *bytes.Unsigned(kPhEntSizeField, 2);
    const uint64_t phNum = *bytes.Unsigned(kPhNumField, 2);
    if (phEntSize < kPhdr64Size || !bytes.Fits(phOff, phEntSize * phNum))
        return std::nullopt;

    std::vector<Segment> segments;
    for (uint64_t i = 0; i < phNum; ++i) {
        const auto segment = ReadSegment(bytes, phOff + i * phEntSize);
        if (!segment)
            return std::nullopt;
        segments.push_back(*segment);
    }

    std::vector<std::string> none;
    for (const Segment& dynamic : segments) {
        if (dynamic.type != kPtDynamic)
            continue;
        if (!bytes.Fits(dynamic.offset, dynamic.fileSize))
            return std::nullopt;
        std::optional<uint64_t> strTab, strSize, runPath, rPath;
        for (uint64_t at = dynamic.offset; at + kDyn64Size <= dynamic.offset + dynamic.fileSize;
             at += kDyn64Size) {
            const uint64_t tag = *bytes.Unsigned(at, 8);
            const uint64_t value = *bytes.Unsigned(at + 8, 8);
            if (tag == kDtNull)
                break;
            if (tag == kDtStrTab)
                strTab = value;
            else if (tag == kDtStrSz)
                strSize = value;
            else if (tag == kDtRunpath)
                runPath = value;
            else if (tag == kDtRpath)
                rPath = value;
        }
        const std::optional<uint64_t> chosen = runPath ? runPath : rPath;
        if (!chosen)
            return none;
        if (!strTab || !strSize || *chosen >= *strSize)
            return std::nullopt;
        const auto table = FileOffset(segments, *strTab);
        if (!table || !bytes.Fits(*table, *strSize))
            return std::nullopt;
        const auto* text = reinterpret_cast<const char*>(bytes.At(*table + *chosen));
        const uint64_t room = *strSize - *chosen;
        size_t length = 0;
        while (length < room && text[length] != '\0')
            ++length;
        if (length == room)
            return std::nullopt; // not terminated inside its table
        return SplitAtColons(std::string(text, length));
    }
    return none;
}

std::optional<std::vector<std::string>> ReadRunPaths(const std::string& path) {
    const auto bytes = ReadWholeFile(path);
    if (!bytes)
        return std::nullopt;
    return ParseRunPaths(bytes->data(), bytes->size());
}

} // namespace fv::twain
