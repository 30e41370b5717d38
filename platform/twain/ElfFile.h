// What a source manager and our checks need to know of a shared object without loading it:
// the ELF file header (is it a loadable object for this machine?) and the run paths of its
// dynamic section. The readers take untrusted bytes: every offset and size is checked against
// the data before it is used, and anything that does not fit is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fv::twain {

// The fields of an ELF file header that decide where the object can be loaded.
struct ElfHeader {
    uint8_t elfClass = 0;  // 1: 32-bit, 2: 64-bit
    uint8_t dataOrder = 0; // 1: little-endian, 2: big-endian
    uint16_t type = 0;     // 2: executable, 3: shared object
    uint16_t machine = 0;
};

// The header of an ELF image; nullopt when the bytes are not one (wrong magic, too short,
// unknown class or byte order).
std::optional<ElfHeader> ParseElfHeader(const uint8_t* bytes, size_t size);

// The header of this process's own program: what a loadable object must match.
std::optional<ElfHeader> ProcessElfHeader();

// True when the file at `path` is a shared object of this process's class, byte order and
// machine, judged by its header alone (the file is read, never loaded).
bool IsLoadableObject(const std::string& path);

// The run paths (DT_RUNPATH, else DT_RPATH) of a 64-bit little-endian ELF image, split at
// their colons, empty elements kept. An empty list when the image has none; nullopt when the
// image is not such an ELF file or its dynamic section does not fit in it.
std::optional<std::vector<std::string>> ParseRunPaths(const uint8_t* bytes, size_t size);

// The same for a file; nullopt when it cannot be read.
std::optional<std::vector<std::string>> ReadRunPaths(const std::string& path);

} // namespace fv::twain
