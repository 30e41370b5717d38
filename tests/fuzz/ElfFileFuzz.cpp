// The ELF readers a source manager runs over every file of the TWAIN folder: the file header
// and the run paths of the dynamic section.
#include "twain/ElfFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fv::twain::ParseElfHeader(data, size);
    fv::twain::ParseRunPaths(data, size);
    return 0;
}
