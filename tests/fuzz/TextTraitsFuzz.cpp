// Text traits resources: damaged bytes give the defaults, never a read past their end; the
// traits read are put into a port and a text is measured and drawn with them.
#include "classlib/UTextTraits.h"

#include "toolbox/Appearance.h"
#include "toolbox/QuickDrawGWorlds.h"
#include "toolbox/QuickDrawPorts.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TextTraitsRecord traits;
    const bool read = UTextTraits::TraitsFromBytes(data, size, traits);
    if (!read && traits.size != 12)
        __builtin_trap(); // the defaults
    if (traits.size <= 0 || traits.size > 127)
        __builtin_trap();
    static GWorldPtr world = [] {
        GWorldPtr w = nullptr;
        const Rect bounds{0, 0, 40, 120};
        NewGWorld(&w, 32, &bounds, nullptr, nullptr, 0);
        return w;
    }();
    if (!world)
        return 0;
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    SetGWorld(world, nullptr);
    {
        StTextState saved;
        UTextTraits::SetPortTextTraits(traits);
        const unsigned char text[] = "\x0bResolution:";
        Point bounds{0, 100};
        SInt16 baseline = 0;
        fv::appearance::MeasureText(text, kThemeCurrentPortFont, kThemeStateActive, true, &bounds,
                                    &baseline);
        const Rect box{0, 0, 40, 120};
        fv::appearance::DrawTextBox(text, kThemeCurrentPortFont, kThemeStateActive, true, box,
                                    traits.justification);
    }
    SetGWorld(savedPort, savedDevice);
    return 0;
}
