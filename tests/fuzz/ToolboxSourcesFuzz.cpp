// The monitor's readers of its sources: the link file's string list, a desktop entry's text
// and the product table. Neither reads past its input, and what they give comes from it.
// fuzz-link: fvbuttons
#include "buttons/monitor/LinkFile.h"
#include "buttons/monitor/ProductTable.h"
#include "buttons/toolbox/DesktopEntry.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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
    std::vector<uint8_t> table(data, data + size);
    if (fv::buttons::SwapProductIDRec(table))
        fv::buttons::FirstProductEntry(table);
    else if (!std::equal(table.begin(), table.end(), data))
        __builtin_trap(); // a refused table stays as it was
    return 0;
}
