/*
 * Allocates, resizes and releases the pixel stores behind ports, and builds offscreen ports on top
 * of them. NewGWorld picks a device and depth, makes a bare port and lets AllocatePixels give it a
 * store, a colour table and a filled-in pixel map. Each store is a locked handle, because the map
 * keeps its raw address in baseAddr. Pixel locks are counts in a table keyed by the pixel map
 * handle and do not touch the store.
 */
#include "toolbox/QuickDrawGWorlds.h"

#include "toolbox/MacErrors.h"
#include "toolbox/Memory.h"
#include "toolbox/QuickDrawDevices.h"
#include "toolbox/QuickDrawGeometry.h"
#include "toolbox/QuickDrawPortData.h"
#include "toolbox/QuickDrawRaster.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace {

// Largest pixel store of one port (bytes).
constexpr int64_t kMaxPixelBytes = int64_t(1) << 30;
constexpr int32_t kMinCTSeed = 1024;

// An entry exists only while its map counts as locked. It has to be erased with the port, or a
// later map given the same handle would appear locked.
std::unordered_map<PixMapHandle, int>& LockCounts() {
    static auto* counts = new std::unordered_map<PixMapHandle, int>;
    return *counts;
}

// Starts above the seeds 1 and 8 that MakeTable gives default tables, so seeds handed out by
// GetCTSeed differ from those.
long gNextSeed = kMinCTSeed;

bool ValidDepth(int depth) {
    return depth == 1 || depth == 8 || depth == 16 || depth == 32;
}

int32_t RowBytesFor(int width, int depth) {
    // Rounds each row up to a multiple of 4 bytes, in 64 bits to avoid overflow. Five pixels at
    // depth 16 are 80 bits: (80 + 31) / 32 is 3, so 12 bytes.
    return int32_t((int64_t(width) * depth + 31) / 32 * 4);
}

// A copy of `source`, or for indexed depths without one the default table.
CTabHandle MakeTable(int depth, CTabHandle source) {
    if (depth > 8)
        return nullptr;
    if (source && *source) {
        Handle copy = reinterpret_cast<Handle>(source);
        // HandToHand replaces the handle in `copy` with a duplicate, so the caller keeps ownership
        // of `source`.
        if (HandToHand(&copy) != noErr)
            return nullptr;
        return reinterpret_cast<CTabHandle>(copy);
    }
    int count = depth == 1 ? 2 : 256;
    // ColorTable already contains one ColorSpec, hence count - 1. ctSize likewise holds the last
    // index, not the number of entries: 1 or 255.
    Size bytes = Size(sizeof(ColorTable) + sizeof(ColorSpec) * (count - 1));
    auto table = reinterpret_cast<CTabHandle>(NewHandleClear(bytes));
    if (!table)
        return nullptr;
    ColorTable& ct = **table;
    ct.ctSeed = depth;
    ct.ctFlags = 0;
    ct.ctSize = int16_t(count - 1);
    ColorSpec* specs = ct.ctTable;
    for (int i = 0; i < count; ++i) {
        fv::qd::RGB8 c = depth == 1 ? (i == 0 ? fv::qd::kWhite8 : fv::qd::kBlack8)
                                    : fv::qd::DefaultPalette8()[i];
        specs[i].value = int16_t(i);
        specs[i].rgb = fv::qd::ToRGBColor(c);
    }
    return table;
}

int32_t RowBytesOf(const PixMap& pm) {
    // Drops the flag bits above the row length. The cast to unsigned comes first because the pixel
    // map flag can make the stored value negative.
    return int32_t(uint16_t(pm.rowBytes) & 0x3FFF);
}

// Fills every pixel of the map with white: the first row pixel by pixel, the others as copies
// of its bytes (a window's store is filled whenever it is made or resized).
void FillWhite(PixMap& pm) {
    fv::qd::PixelAccess pixels(reinterpret_cast<const BitMap*>(&pm));
    if (!pixels.Valid())
        return;
    uint32_t white = pixels.RawOfColor(fv::qd::kWhite8);
    const fv::qd::Box& b = pixels.Bounds();
    // Without a first row there is nothing to write or copy from.
    if (b.top >= b.bottom)
        return;
    for (int32_t x = b.left; x < b.right; ++x)
        pixels.WriteRaw(x, b.top, white);
    const int32_t rowBytes = RowBytesOf(pm);
    auto* base = reinterpret_cast<uint8_t*>(pm.baseAddr);
    for (int32_t y = b.top + 1; y < b.bottom; ++y)
        std::memcpy(base + size_t(y - b.top) * size_t(rowBytes), base, size_t(rowBytes));
}

// Allocates a pixel store for `bounds` at `depth`.
OSErr NewStore(const Rect& bounds, int depth, bool tempMem, Handle* store, int32_t* rowBytes) {
    // Nothing is written to `store` or `rowBytes` unless the call succeeds. The size is computed
    // in 64 bits and checked before it is narrowed to Size.
    if (EmptyRect(&bounds))
        return paramErr;
    int32_t rb = RowBytesFor(fv::qd::RectWidth(bounds), depth);
    if (rb > kMaxRowBytes)
        return paramErr;
    int64_t bytes = int64_t(rb) * fv::qd::RectHeight(bounds);
    if (bytes > kMaxPixelBytes)
        return memFullErr;
    OSErr err = noErr;
    Handle h = tempMem ? TempNewHandle(Size(bytes), &err) : NewHandle(Size(bytes));
    if (!h)
        return err != noErr ? err : OSErr(memFullErr);
    // Locked so that the block cannot move while a pixel map holds its address; FreeStore undoes
    // this.
    HLock(h);
    *store = h;
    *rowBytes = rb;
    return noErr;
}

void FreeStore(Handle store) {
    if (!store)
        return;
    HUnlock(store);
    DisposeHandle(store);
}

} // namespace

namespace fv::qd {

OSErr AllocatePixels(GrafPtr port, const Rect& bounds, int depth, CTabHandle ctab, bool tempMem) {
    if (!ValidDepth(depth))
        return cDepthErr;
    Handle store = nullptr;
    int32_t rowBytes = 0;
    // The store and table are both obtained before the port is touched, so any failure leaves its
    // old pixels in place.
    if (OSErr err = NewStore(bounds, depth, tempMem, &store, &rowBytes); err != noErr)
        return err;
    CTabHandle table = nullptr;
    if (depth <= 8) {
        // Copied before the port's old table is disposed of below, so `ctab` may even be that
        // table. Direct depths ignore it.
        table = MakeTable(depth, ctab);
        if (!table) {
            FreeStore(store);
            return memFullErr;
        }
    }
    PixMap& pm = **port->pixMap;
    FreeStore(port->pixels);
    if (pm.pmTable)
        DisposeHandle(reinterpret_cast<Handle>(pm.pmTable));
    port->pixels = store;
    pm.baseAddr = *store;
    // The flag marks the record as a PixMap, which matters because PixelAccess is passed it as a
    // BitMap pointer.
    pm.rowBytes = int16_t(kPixMapFlag | rowBytes);
    pm.bounds = bounds;
    pm.pixelSize = int16_t(depth);
    pm.pixelType = depth > 8 ? kRGBDirectPixelType : kIndexedPixelType;
    pm.cmpCount = depth > 8 ? 3 : 1;
    // Bits per colour component: 16-bit pixels use three of 5 bits, 32-bit pixels three of 8, and
    // indexed pixels one as wide as the pixel.
    pm.cmpSize = depth == 32 ? 8 : (depth == 16 ? 5 : int16_t(depth));
    pm.pixelFormat = depth == 32   ? k32ARGBPixelFormat
                     : depth == 16 ? k16BE555PixelFormat
                     : depth == 8  ? k8IndexedPixelFormat
                                   : k1MonochromePixelFormat;
    pm.pmTable = table;
    // Comes after the fields above, since the raw value for white is worked out from the finished
    // map.
    FillWhite(pm);
    port->portRect = bounds;
    // The visible region becomes the whole new area; any earlier narrowing of it is lost.
    Rgn(port->visRgn) = RegionData::FromRect(bounds);
    return noErr;
}

OSErr ResizePixels(GrafPtr port, const Rect& bounds) {
    PixMap& pm = **port->pixMap;
    Handle store = nullptr;
    int32_t rowBytes = 0;
    if (OSErr err = NewStore(bounds, pm.pixelSize, false, &store, &rowBytes); err != noErr)
        return err;
    // Starts as a copy, so depth, format and colour table carry over. Both maps share one table,
    // which is why raw pixel values can be copied and why the table is not disposed of here.
    PixMap resized = pm;
    resized.baseAddr = *store;
    resized.rowBytes = int16_t(kPixMapFlag | rowBytes);
    resized.bounds = bounds;
    // Whitened first, so any area the old pixels do not cover ends up white.
    FillWhite(resized);
    if (pm.baseAddr) {
        PixelAccess from(reinterpret_cast<const BitMap*>(&pm));
        PixelAccess to(reinterpret_cast<const BitMap*>(&resized));
        Rect common;
        // Pixels keep their coordinates, not their distance from the corner. If the left edge
        // moves from 0 to 3 at 32 bits, each row is read from byte 12 and written at byte 0.
        if (from.Valid() && SectRect(&pm.bounds, &bounds, &common)) {
            if (pm.pixelSize >= 8) {
                // Whole bytes per pixel: each row of the common part is one copy.
                const size_t bytesPerPixel = size_t(pm.pixelSize / 8);
                const int32_t fromRowBytes = RowBytesOf(pm), toRowBytes = RowBytesOf(resized);
                const size_t length = size_t(common.right - common.left) * bytesPerPixel;
                for (int32_t y = common.top; y < common.bottom; ++y) {
                    const auto* src = reinterpret_cast<const uint8_t*>(pm.baseAddr) +
                                      size_t(y - pm.bounds.top) * size_t(fromRowBytes) +
                                      size_t(common.left - pm.bounds.left) * bytesPerPixel;
                    auto* dst = reinterpret_cast<uint8_t*>(resized.baseAddr) +
                                size_t(y - bounds.top) * size_t(toRowBytes) +
                                size_t(common.left - bounds.left) * bytesPerPixel;
                    std::memcpy(dst, src, length);
                }
            } else {
                // At 1 bit, pixels share bytes and may sit at different bit positions in the two
                // maps, so they are copied singly.
                for (int32_t y = common.top; y < common.bottom; ++y) {
                    for (int32_t x = common.left; x < common.right; ++x)
                        to.WriteRaw(x, y, from.ReadRaw(x, y));
                }
            }
        }
    }
    // The old store can go only now, after its pixels have been copied.
    FreeStore(port->pixels);
    port->pixels = store;
    pm = resized;
    port->portRect = bounds;
    Rgn(port->visRgn) = RegionData::FromRect(bounds);
    return noErr;
}

} // namespace fv::qd

QDErr NewGWorld(GWorldPtr* offscreenGWorld, short pixelDepth, const Rect* boundsRect,
                CTabHandle cTable, GDHandle aGDevice, GWorldFlags flags) {
    if (!offscreenGWorld || !boundsRect)
        return paramErr;
    *offscreenGWorld = nullptr;
    GDHandle device = GetMaxDevice(boundsRect);
    if (!device)
        device = GetMainDevice();
    // A given device is used only together with noNewDevice; otherwise the deepest screen under
    // the bounds is taken, or the main one if none is met.
    if (aGDevice && (flags & noNewDevice))
        device = aGDevice;
    // Depth 0 means the depth of the chosen device. Other values go on to AllocatePixels, which
    // refuses unsupported ones.
    int depth = pixelDepth == 0 ? (**(**device).gdPMap).pixelSize : pixelDepth;
    GrafPtr port = fv::qd::NewBarePort();
    if (!port)
        return memFullErr;
    OSErr err = fv::qd::AllocatePixels(port, *boundsRect, depth, cTable, flags & useTempMem);
    if (err != noErr) {
        // Releases the half-made port; the caller's pointer is still null from above.
        fv::qd::DestroyPort(port);
        return err;
    }
    port->isGWorld = true;
    port->device = device;
    *offscreenGWorld = port;
    return noErr;
}

void DisposeGWorld(GWorldPtr offscreenGWorld) {
    if (!fv::qd::IsLivePort(offscreenGWorld))
        return;
    // Done before DestroyPort, while the port can still be read for its pixMap handle.
    LockCounts().erase(offscreenGWorld->pixMap);
    fv::qd::DestroyPort(offscreenGWorld);
}

PixMapHandle GetGWorldPixMap(GWorldPtr offscreenGWorld) {
    return offscreenGWorld->pixMap;
}

GDHandle GetGWorldDevice(GWorldPtr offscreenGWorld) {
    return offscreenGWorld->device;
}

Boolean LockPixels(PixMapHandle pm) {
    // Only counts: the store has been locked since NewStore, so its address is usable either way.
    // Calls nest, and each needs its own UnlockPixels.
    ++LockCounts()[pm];
    return true;
}

void UnlockPixels(PixMapHandle pm) {
    auto it = LockCounts().find(pm);
    if (it == LockCounts().end())
        return;
    // The entry goes at zero because GetPixelsState tests for its presence, not its count. An
    // unlock without a lock is ignored above.
    if (--it->second <= 0)
        LockCounts().erase(it);
}

GWorldFlags GetPixelsState(PixMapHandle pm) {
    return LockCounts().count(pm) ? GWorldFlags(pixelsLocked) : 0;
}

void SetPixelsState(PixMapHandle pm, GWorldFlags state) {
    // Setting the locked state keeps a deeper count and raises a missing one to 1; clearing it
    // drops all nested locks at once.
    if (state & pixelsLocked)
        LockCounts()[pm] = std::max(LockCounts()[pm], 1);
    else
        LockCounts().erase(pm);
}

Ptr GetPixBaseAddr(PixMapHandle pm) {
    // The address goes stale once the port's pixels are reallocated or resized, so fetch it again
    // afterwards.
    return (**pm).baseAddr;
}

long GetPixRowBytes(PixMapHandle pm) {
    return (**pm).rowBytes & kRowBytesMask;
}

Rect* GetPixBounds(PixMapHandle pm, Rect* bounds) {
    *bounds = (**pm).bounds;
    return bounds;
}

short GetPixDepth(PixMapHandle pm) {
    return (**pm).pixelSize;
}

long GetCTSeed() {
    // Increments first, so the first seed returned is 1025.
    return ++gNextSeed;
}

void DisposeCTable(CTabHandle ctab) {
    if (ctab)
        DisposeHandle(reinterpret_cast<Handle>(ctab));
}
