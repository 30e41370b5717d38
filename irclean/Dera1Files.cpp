// File and memory helpers of the library's interface, and its dispatch table.
#include "irclean/Dera1Steps.h"

#include <cstdlib>

// malloc(0) may return null, so a request for 0 bytes takes 1 and null means failure alone.
void* WMCMemoryHunt(uint32_t size) {
    return std::malloc(size ? size : 1);
}

// Null is allowed, which the destructor of a BandBuffer that took nothing relies on.
void WMCMemoryFree(void* block) {
    std::free(block);
}

// Opens an existing file for reading and writing. The caller owns the stream and gives it back
// through WMCFileClose.
FILE* WMCFileOpen(const FSSpec* spec) {
    if (!spec)
        return nullptr;
    FSRef ref;
    if (FSpMakeFSRef(spec, &ref) != noErr)
        return nullptr;
    UInt8 path[4096];
    if (FSRefMakePath(&ref, path, sizeof path) != noErr)
        return nullptr;
    return std::fopen(reinterpret_cast<const char*>(path), "r+");
}

void WMCFileClose(FILE* stream) {
    if (stream)
        std::fclose(stream);
}

uint32_t WMCGetFileSize(void) {
    return 0;
}

// Returns 1 for success and 0 for failure, the reverse of the kDera1 codes.
uint8_t WMCReadFile(FILE* stream, uint32_t offset, uint32_t length, void* buffer) {
    if (!stream || !buffer || fseeko(stream, off_t(offset), SEEK_SET) != 0)
        return 0;
    return std::fread(buffer, 1, length, stream) == length ? 1 : 0;
}

// A short write fails: the caller would otherwise keep a truncated image.
uint8_t WMCWriteFile(FILE* stream, uint32_t offset, uint32_t length, const void* data) {
    if (!stream || !data || fseeko(stream, off_t(offset), SEEK_SET) != 0)
        return 0;
    return std::fwrite(data, 1, length, stream) == length ? 1 : 0;
}

// Ascending order for qsort. Both values widen to int, so even 0 - 65535 does not overflow.
int minus(const void* a, const void* b) {
    return int(*static_cast<const uint16_t*>(a)) - int(*static_cast<const uint16_t*>(b));
}

const Dera1DispatchTable theShlbDispatchTable = {0, 0x10000, &Dera1Execute, &CallBackFnc, &minus};
