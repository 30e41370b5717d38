/*
 * Turns a grid of colours into the bytes of a QuickDraw picture by really drawing it. The colours
 * are written straight into a 32-bit source world, then copied with CopyBits into a second world
 * while a picture is open on that one, so the copy is what gets recorded. The finished handle's
 * bytes become the caller's `out`, and the worlds and the picture are released before a successful
 * return.
 */
#include "RezPicture.h"

#include "toolbox/MacErrors.h"
#include "toolbox/Memory.h"
#include "toolbox/QuickDraw.h"

#include <cstring>

namespace fv::rezc {

bool RecordPicture(int width, int height, const std::vector<uint32_t>& pixels,
                   std::vector<uint8_t>& out, std::string& error) {
    // The signs are tested first, so the casts to size_t only see positive values; a 3 by 2
    // picture needs exactly 6 colours.
    if (width <= 0 || height <= 0 || pixels.size() != size_t(width) * size_t(height)) {
        error = "a picture needs rows of equal, non-zero length";
        return false;
    }
    // A Rect runs top, left, bottom, right, so the height comes before the width.
    const Rect bounds{0, 0, int16_t(height), int16_t(width)};
    GWorldPtr source = nullptr;
    GWorldPtr target = nullptr;
    if (NewGWorld(&source, 32, &bounds, nullptr, nullptr, 0) != noErr ||
        NewGWorld(&target, 32, &bounds, nullptr, nullptr, 0) != noErr) {
        if (source)
            DisposeGWorld(source);
        error = "no memory for the picture";
        return false;
    }
    PixMapHandle map = GetGWorldPixMap(source);
    auto* base = reinterpret_cast<uint8_t*>(GetPixBaseAddr(map));
    const long rowBytes = GetPixRowBytes(map);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t c = pixels[size_t(y) * size_t(width) + size_t(x)];
            // Rows are stepped by the world's own rowBytes, which may be larger than width * 4.
            uint8_t* p = base + y * rowBytes + x * 4;
            // Each pixel is an unused byte, then red, green and blue: 0x123456 is stored as 00 12
            // 34 56.
            p[0] = 0;
            p[1] = uint8_t(c >> 16);
            p[2] = uint8_t(c >> 8);
            p[3] = uint8_t(c);
        }
    }
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    // OpenCPicture records on the current port, so the caller's port and device are saved here and
    // put back before the worlds are disposed.
    GetGWorld(&savedPort, &savedDevice);
    SetGWorld(target, nullptr);
    OpenCPicParams params{};
    params.srcRect = bounds;
    // Resolutions are 16.16 fixed point: 0x0048 in the high half is 72 dpi.
    params.hRes = params.vRes = 0x00480000;
    params.version = -2;
    PicHandle picture = OpenCPicture(&params);
    if (picture) {
        CopyBits(reinterpret_cast<const BitMap*>(*map), GetPortBitMapForCopyBits(target), &bounds,
                 &bounds, srcCopy, nullptr);
        ClosePicture();
    }
    SetGWorld(savedPort, savedDevice);
    DisposeGWorld(source);
    DisposeGWorld(target);
    // Tested only after the port is restored and both worlds are gone, so failure leaves nothing
    // behind.
    if (!picture) {
        error = "QuickDraw cannot record the picture";
        return false;
    }
    const Size size = GetHandleSize(reinterpret_cast<Handle>(picture));
    out.resize(size_t(size));
    std::memcpy(out.data(), *picture, size_t(size));
    KillPicture(picture);
    return true;
}

} // namespace fv::rezc
