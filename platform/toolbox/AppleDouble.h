// AppleDouble sidecars: the resource fork and Finder information of a file kept beside it in
// "._name", the layout the Mac uses on file systems without forks.
//
// Layout (big-endian): magic 0x00051607, version 0x00020000, 16 filler bytes ("Mac OS X"
// and spaces in the sidecars we make, as the Mac writes them), a 16-bit entry
// count, then entries {id, offset, length} of 32 bits each. Entry 9 holds the Finder
// information (32 bytes: the 16 of FInfo or DInfo, then the 16 of FXInfo or DXInfo), entry 2
// the resource fork. Sidecars we write place the resource fork last so that it can grow in
// place.
#pragma once

#include "toolbox/Files.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace fv::files {

constexpr uint32_t kAppleDoubleMagic = 0x00051607;
constexpr uint32_t kAppleDoubleVersion1 = 0x00010000;
constexpr uint32_t kAppleDoubleVersion2 = 0x00020000;
constexpr uint32_t kEntryResourceFork = 2;
constexpr uint32_t kEntryFinderInfo = 9;
constexpr size_t kAppleDoubleHeaderSize = 26;
constexpr size_t kAppleDoubleEntrySize = 12;
constexpr size_t kFinderInfoSize = 32;

struct AppleDoubleEntry {
    uint32_t id = 0;
    uint32_t offset = 0;
    uint32_t length = 0;
};

struct AppleDoubleLayout {
    uint32_t version = kAppleDoubleVersion2;
    uint8_t filler[16] = {};
    std::vector<AppleDoubleEntry> entries;

    // The entry with this id, or null.
    const AppleDoubleEntry* Find(uint32_t id) const;
    size_t HeaderSize() const {
        return kAppleDoubleHeaderSize + entries.size() * kAppleDoubleEntrySize;
    }
};

// Reads and checks the header of a sidecar of `fileSize` bytes from its first bytes: noErr,
// or mapReadErr for a bad magic or version, a header or entry past the end, a zero or repeated
// id, or entries that overlap the header or each other.
OSErr ParseAppleDouble(std::span<const uint8_t> bytes, uint64_t fileSize,
                       AppleDoubleLayout& layout);
// The header bytes of a layout.
std::vector<uint8_t> SerializeAppleDoubleHeader(const AppleDoubleLayout& layout);

// The sidecar path of an item: "._" + its name, in the same folder.
std::string SidecarPath(const std::string& itemPath);

// The 32 bytes of Finder information, field by field in big-endian order.
void DecodeFileFinderInfo(const uint8_t bytes[kFinderInfoSize], FInfo& info, FXInfo& ext);
void EncodeFileFinderInfo(const FInfo& info, const FXInfo& ext, uint8_t bytes[kFinderInfoSize]);
void DecodeDirFinderInfo(const uint8_t bytes[kFinderInfoSize], DInfo& info, DXInfo& ext);

// An open sidecar of one file.
class Sidecar {
public:
    // Opens the sidecar of `itemPath`: noErr with a null result when there is none,
    // mapReadErr when it is damaged, or the error of opening it.
    static OSErr Open(const std::string& itemPath, bool writable, std::unique_ptr<Sidecar>& out);
    // Creates an empty sidecar (zeroed Finder information, empty resource fork).
    static OSErr Create(const std::string& itemPath, std::unique_ptr<Sidecar>& out);

    ~Sidecar();
    Sidecar(const Sidecar&) = delete;
    Sidecar& operator=(const Sidecar&) = delete;

    bool writable() const { return writable_; }
    // Reopens the sidecar for writing.
    OSErr MakeWritable();
    // The item moved (renamed); the sidecar moved along with it.
    void SetItemPath(const std::string& itemPath) { itemPath_ = itemPath; }

    // Finder information; missing bytes read as zeros.
    OSErr ReadFinderInfo(uint8_t info[kFinderInfoSize]) const;
    OSErr WriteFinderInfo(const uint8_t info[kFinderInfoSize]);

    uint64_t ResourceForkLength() const;
    // Reads up to n bytes of the resource fork at pos; `got` is what was read.
    OSErr ReadResourceFork(uint64_t pos, void* buffer, size_t n, size_t& got) const;
    OSErr WriteResourceFork(uint64_t pos, const void* buffer, size_t n);
    OSErr SetResourceForkLength(uint64_t length);
    // Writes a new sidecar with `buffer` as the whole resource fork beside the old one and
    // renames it into place: a failure (a full disk) leaves the old sidecar as it was.
    OSErr ReplaceResourceFork(const void* buffer, size_t n);
    OSErr Flush();

private:
    Sidecar(std::string itemPath, int fd, bool writable);
    OSErr Load();
    // Rewrites the sidecar, when needed, so that it has 32 bytes of Finder information and the
    // resource fork as its last entry, ending at the end of the file.
    OSErr MakeCanonical();
    // Writes the sidecar anew in canonical form (see above), with `newFork` as its resource
    // fork when `replaceFork` is set.
    OSErr Rebuild(const uint8_t* newFork, size_t newForkLength, bool replaceFork);
    OSErr UpdateResourceForkLength(uint64_t length);

    std::string itemPath_;
    int fd_ = -1;
    bool writable_ = false;
    uint64_t size_ = 0;
    AppleDoubleLayout layout_;
};

} // namespace fv::files
