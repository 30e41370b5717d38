// The threshold and binarization text files: one number a line, each ended by a carriage
// return, at most 255 bytes read. Every line is parsed until the text runs out or a line is
// refused.
#include "classlib/LException.h"
#include "core/params/ToneDataFiles.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char text[256] = {};
    std::memcpy(text, data, std::min<size_t>(size, 255));
    char* cursor = text;
    try {
        for (int line = 0; cursor && line < 256; ++line) {
            GetStrToValue(cursor);
            if (cursor && (cursor < text || cursor > text + 255))
                __builtin_trap();
        }
    } catch (const LException&) {
    }
    return 0;
}
