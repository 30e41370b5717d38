// Pictures played back into a port: resources may be damaged, so any bytes must end in a
// drawing that stopped (badPictErr) or finished, never a crash or a read past the picture.
#include "toolbox/MacErrors.h"
#include "toolbox/QuickDraw.h"
#include "toolbox/QuickDrawPicturePlayback.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16)
        return 0;
    const Rect bounds{0, 0, 48, 64};
    GWorldPtr world = nullptr;
    if (NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0) != noErr)
        return 0;
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    SetGWorld(world, nullptr);
    // At the picture's own frame and scaled into a smaller rectangle.
    const Rect half{4, 4, 28, 36};
    fv::qd::PlayPicture(data, size, bounds);
    fv::qd::PlayPicture(data, size, half);
    SetGWorld(savedPort, savedDevice);
    DisposeGWorld(world);
    return 0;
}
