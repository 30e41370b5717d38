// The button monitor's configuration text: the value it gives is a part of the input, with
// no line end or blank at either end.
// fuzz-link: fvbuttons
#include "buttons/toolbox/ToolboxConfig.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto value = fv::buttons::ParseToolboxApplication(text)) {
        if (value->size() > size || text.find(*value) == std::string_view::npos)
            __builtin_trap();
        if (!value->empty()) {
            for (char end : {value->front(), value->back()})
                if (end == '\n' || end == '\r' || end == ' ' || end == '\t')
                    __builtin_trap();
        }
    }
    return 0;
}
