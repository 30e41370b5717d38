// Fuzz target: the multi-photo progress caption made from a format text of the resources, as a
// damaged or foreign resource file would give it. Any text must give a caption of at most 255
// bytes without reading more numbers than it is given or writing anywhere else.
//
// Input: one byte choosing two or three numbers, then the format text.
#include "ui/simple/CMultiMode.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const int count = (data[0] & 1) ? 3 : 2;
    const std::string format(reinterpret_cast<const char*>(data + 1), size - 1);
    const int values[3] = {3, 2, 3};
    Str255 text;
    text[0] = 0xEE;
    CMultiMode::FormatProgressText(format.c_str(), count, values, text);
    // The length byte was written and is a length of the caption.
    if (text[0] == 0xEE && format.size() < 0xEE)
        std::abort();
    return 0;
}
