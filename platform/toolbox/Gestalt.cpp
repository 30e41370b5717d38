#include "toolbox/Gestalt.h"

#include "toolbox/MacErrors.h"

#include <map>
#include <mutex>

namespace {

struct GestaltTable {
    std::mutex lock;
    // The system this layer stands in for: 10.4.11 with a colour manager that offers 48-bit
    // matching, and Apple events available.
    std::map<OSType, SInt32> values{
        {FourCC("sysv"), 0x104B},
        {FourCC("cmtc"), 0x0400},
        {FourCC("evnt"), 0x3},
    };
};

GestaltTable& Table() {
    static GestaltTable table;
    return table;
}

} // namespace

OSErr Gestalt(OSType selector, SInt32* response) {
    GestaltTable& t = Table();
    std::lock_guard guard(t.lock);
    auto it = t.values.find(selector);
    if (it == t.values.end())
        return gestaltUndefSelectorErr;
    if (response)
        *response = it->second;
    return noErr;
}

void fv::gestalt::SetValueForTesting(OSType selector, const SInt32* value) {
    GestaltTable& t = Table();
    std::lock_guard guard(t.lock);
    if (value)
        t.values[selector] = *value;
    else
        t.values.erase(selector);
}
