// The monitor's readers of the toolbox application's sources: the link file's string list and
// a desktop entry's text. Neither reads past its input, and what they give comes from it.
// fuzz-link: fvbuttons
#include "buttons/monitor/LinkFile.h"
#include "buttons/toolbox/DesktopEntry.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t total = 0;
    for (const std::string& item : fv::buttons::LinkListItems(data, size)) {
        if (item.empty())
            __builtin_trap();
        total += item.size() + 1;
    }
    if (total > size)
        __builtin_trap();
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (auto program = fv::buttons::DesktopEntryExec(text)) {
        if (program->empty() || program->size() > size)
            __builtin_trap();
    }
    return 0;
}
