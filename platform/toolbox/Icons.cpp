/*
 * Icon families are read from resources into plain colour and coverage arrays, so that drawing no
 * longer needs the resources. A family is held by a reference count and reached in two ways:
 * through a registry keyed by creator and type, or through a suite handle whose block stores only
 * the family's pointer. Both ways load with the same function and draw with the same one, which
 * scales the chosen member into two offscreen worlds and copies it through its mask into the
 * current port. Neither the registry nor the counts are locked, so calls must not overlap between
 * threads.
 */
#include "toolbox/Icons.h"

#include "toolbox/MacErrors.h"
#include "toolbox/Memory.h"
#include "toolbox/QuickDrawColorState.h"
#include "toolbox/QuickDrawCopyBits.h"
#include "toolbox/QuickDrawGWorlds.h"
#include "toolbox/QuickDrawPorts.h"
#include "toolbox/QuickDrawRaster.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

// One member size of a family: colours and coverage, row by row.
struct IconImage {
    int size = 0; // 0: absent
    std::vector<fv::qd::RGB8> colors;
    std::vector<uint8_t> mask; // 255 inside
};

// The count starts at 0; whoever takes a newly loaded family must set it to 1 before handing it
// out.
struct OpaqueIconRef {
    int counts = 0;
    IconImage large;
    IconImage small;
};

namespace {

// A registered family and how many registrations it has; its own count also holds the
// acquisitions, so it outlives its last registration while someone still draws it.
struct Registration {
    IconRef ref;
    int registrations;
};

// Kept past the end of static destruction: a registry may unregister its icons while the
// process exits.
std::map<std::pair<OSType, OSType>, Registration>& Registry() {
    static auto* registry = new std::map<std::pair<OSType, OSType>, Registration>();
    return *registry;
}

// Rows follow each other without padding, and the highest bit of a byte is the leftmost pixel.
// With size 16, pixel (10, 1) is index 26: byte 3, shifted right by 5.
bool Bit(const uint8_t* data, int size, int x, int y) {
    const int index = y * size + x;
    return (data[index / 8] >> (7 - index % 8)) & 1;
}

// The member of `size` from its one-bit ('ICN#'/'ics#') and 8-bit ('icl8'/'ics8') resources.
bool LoadMember(Handle oneBit, Handle eightBit, int size, IconImage& out) {
    // Bytes in one bit plane: 128 for size 32, 32 for size 16. The one-bit resource must hold two
    // planes, the image and then its mask.
    const Size bytes = Size(size) * size / 8;
    // Leaving before the size is set keeps the member marked absent.
    if (!oneBit || !*oneBit || GetHandleSize(oneBit) < 2 * bytes)
        return false;
    const auto* bits = reinterpret_cast<const uint8_t*>(*oneBit);
    // A missing or short colour resource does not fail the member; the one-bit image is used
    // instead.
    const bool hasColor = eightBit && *eightBit && GetHandleSize(eightBit) >= Size(size) * size;
    const auto* indexes = hasColor ? reinterpret_cast<const uint8_t*>(*eightBit) : nullptr;
    const auto& palette = fv::qd::DefaultPalette8();
    out.size = size;
    out.colors.resize(size_t(size) * size_t(size));
    out.mask.resize(size_t(size) * size_t(size));
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const size_t i = size_t(y) * size_t(size) + size_t(x);
            out.colors[i] = indexes ? palette[indexes[i]]
                                    : (Bit(bits, size, x, y) ? fv::qd::kBlack8 : fv::qd::kWhite8);
            out.mask[i] = Bit(bits + bytes, size, x, y) ? 255 : 0;
        }
    }
    return true;
}

using Loader = Handle (*)(ResType, ResID);

// The loader decides where resources are sought: Get1Resource looks in the current file only,
// GetResource along the chain. One usable member is enough.
IconRef LoadFamily(Loader load, SInt16 resID) {
    auto family = std::make_unique<OpaqueIconRef>();
    const bool large = LoadMember(load('ICN#', resID), load('icl8', resID), 32, family->large);
    const bool small = LoadMember(load('ics#', resID), load('ics8', resID), 16, family->small);
    if (!large && !small)
        return nullptr;
    return family.release();
}

void Release(IconRef ref) {
    if (ref && --ref->counts <= 0)
        delete ref;
}

// Disabled is tested first and wins when both transforms are set. A channel of 100 becomes 177
// when disabled and 66 when selected.
fv::qd::RGB8 Transformed(fv::qd::RGB8 c, IconTransformType transform) {
    if ((transform & 0xFF) == kTransformDisabled)
        return {uint8_t((c.r + 255) / 2), uint8_t((c.g + 255) / 2), uint8_t((c.b + 255) / 2)};
    if (transform & kTransformSelected)
        return {uint8_t(c.r * 2 / 3), uint8_t(c.g * 2 / 3), uint8_t(c.b * 2 / 3)};
    return c;
}

OSErr Plot(const Rect* r, IconTransformType transform, IconRef ref) {
    if (!r || !ref)
        return paramErr;
    const int w = r->right - r->left;
    const int h = r->bottom - r->top;
    // An empty or inverted rectangle counts as success with nothing drawn.
    if (w <= 0 || h <= 0)
        return noErr;
    const int want = std::max(w, h);
    const IconImage* image = nullptr;
    for (const IconImage* candidate : {&ref->large, &ref->small}) {
        if (candidate->size == 0)
            continue;
        // The strict comparison keeps the large member on a tie: a wanted size of 24 is 8 away
        // from both. A wanted size of 20 takes the small one, 4 away against 12.
        if (!image || std::abs(candidate->size - want) < std::abs(image->size - want))
            image = candidate;
    }
    if (!image)
        return noErr;
    const Rect local{0, 0, int16_t(h), int16_t(w)};
    GWorldPtr colors = nullptr;
    GWorldPtr mask = nullptr;
    if (NewGWorld(&colors, 32, &local, nullptr, nullptr, 0) != noErr ||
        NewGWorld(&mask, 32, &local, nullptr, nullptr, 0) != noErr) {
        // The second world may be the one that failed, so the first has to be given back here.
        if (colors)
            DisposeGWorld(colors);
        return memFullErr;
    }
    PixMapHandle cMap = GetGWorldPixMap(colors);
    PixMapHandle mMap = GetGWorldPixMap(mask);
    auto* cBase = reinterpret_cast<uint8_t*>(GetPixBaseAddr(cMap));
    auto* mBase = reinterpret_cast<uint8_t*>(GetPixBaseAddr(mMap));
    const long cRow = GetPixRowBytes(cMap);
    const long mRow = GetPixRowBytes(mMap);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Nearest-pixel scaling by integer division. Drawing size 32 at height 48, row 47
            // reads source row 31; since y stays below h, the index cannot leave the image.
            const size_t i =
                size_t(y * image->size / h) * size_t(image->size) + size_t(x * image->size / w);
            const fv::qd::RGB8 c = Transformed(image->colors[i], transform);
            uint8_t* p = cBase + y * cRow + x * 4;
            p[0] = 0;
            p[1] = c.r;
            p[2] = c.g;
            p[3] = c.b;
            uint8_t* m = mBase + y * mRow + x * 4;
            // CopyDeepMask lets the source through where the mask is black, so coverage is
            // inverted: 255 inside becomes 0.
            const uint8_t level = uint8_t(255 - image->mask[i]);
            m[0] = 0;
            m[1] = m[2] = m[3] = level;
        }
    }
    CGrafPtr port = nullptr;
    GDHandle device = nullptr;
    GetGWorld(&port, &device);
    // Black on white for the copy, so that the port's colours do not tint the icon.
    fv::qd::StBlackOnWhite plain;
    CopyDeepMask(reinterpret_cast<const BitMap*>(*cMap), reinterpret_cast<const BitMap*>(*mMap),
                 GetPortBitMapForCopyBits(port), &local, &local, r, srcCopy, nullptr);
    DisposeGWorld(colors);
    DisposeGWorld(mask);
    return noErr;
}

} // namespace

OSErr RegisterIconRefFromResourceFile(OSType creator, OSType iconType, ResFileRefNum file,
                                      SInt16 resID, IconRef* theIconRef) {
    if (!theIconRef)
        return paramErr;
    *theIconRef = nullptr;
    auto& registry = Registry();
    const auto key = std::make_pair(creator, iconType);
    // A pair already registered is answered without looking at the file or id. Both counts rise,
    // because each unregistration takes one from both.
    if (auto it = registry.find(key); it != registry.end()) {
        ++it->second.registrations;
        ++it->second.ref->counts;
        *theIconRef = it->second.ref;
        return noErr;
    }
    const ResFileRefNum saved = CurResFile();
    UseResFile(file);
    IconRef ref = LoadFamily(&Get1Resource, resID);
    // The caller's current resource file is restored before the result is checked, so a failed
    // load leaves it unchanged too.
    UseResFile(saved);
    if (!ref)
        return resNotFound;
    ref->counts = 1;
    registry[key] = Registration{ref, 1};
    *theIconRef = ref;
    return noErr;
}

// After two registrations and one GetIconRef the family's count is 3. Two unregistrations remove
// the entry, so lookups fail, but the family lives until the last ReleaseIconRef.
OSErr UnregisterIconRef(OSType creator, OSType iconType) {
    auto& registry = Registry();
    const auto it = registry.find(std::make_pair(creator, iconType));
    if (it == registry.end())
        return noSuchIconErr;
    IconRef ref = it->second.ref;
    if (--it->second.registrations <= 0)
        registry.erase(it);
    Release(ref);
    return noErr;
}

OSErr GetIconRef(SInt16, OSType creator, OSType iconType, IconRef* theIconRef) {
    if (!theIconRef)
        return paramErr;
    const auto& registry = Registry();
    const auto it = registry.find(std::make_pair(creator, iconType));
    *theIconRef = it == registry.end() ? nullptr : it->second.ref;
    if (!*theIconRef)
        return noSuchIconErr;
    ++(*theIconRef)->counts;
    return noErr;
}

OSErr AcquireIconRef(IconRef theIconRef) {
    if (!theIconRef)
        return paramErr;
    ++theIconRef->counts;
    return noErr;
}

// Gives back one acquisition from GetIconRef or AcquireIconRef; a registration's own count is
// given back by UnregisterIconRef.
OSErr ReleaseIconRef(IconRef theIconRef) {
    if (!theIconRef)
        return paramErr;
    Release(theIconRef);
    return noErr;
}

// Alignment and usage flags are ignored: the icon is stretched to fill the rectangle.
OSErr PlotIconRef(const Rect* theRect, IconAlignmentType, IconTransformType transform,
                  IconServicesUsageFlags, IconRef theIconRef) {
    return Plot(theRect, transform, theIconRef);
}

OSErr GetIconSuite(Handle* theIconSuite, SInt16 theResID, IconSelectorValue) {
    if (!theIconSuite)
        return paramErr;
    *theIconSuite = nullptr;
    IconRef ref = LoadFamily(&GetResource, theResID);
    if (!ref)
        return resNotFound;
    Handle h = NewHandle(sizeof(IconRef));
    if (!h) {
        delete ref;
        return memFullErr;
    }
    ref->counts = 1;
    // A bytewise copy of this handle would share the family without adding to its count, so only
    // one of the two could be disposed.
    std::memcpy(*h, &ref, sizeof(ref));
    *theIconSuite = h;
    return noErr;
}

OSErr PlotIconSuite(const Rect* theRect, IconAlignmentType, IconTransformType transform,
                    Handle theIconSuite) {
    if (!theIconSuite || !*theIconSuite)
        return paramErr;
    IconRef ref = nullptr;
    std::memcpy(&ref, *theIconSuite, sizeof(ref));
    return Plot(theRect, transform, ref);
}

// The flag is ignored and the family is released either way. Its pointer must be read before the
// handle holding it is disposed.
OSErr DisposeIconSuite(Handle theIconSuite, Boolean) {
    if (!theIconSuite)
        return noErr;
    IconRef ref = nullptr;
    if (*theIconSuite)
        std::memcpy(&ref, *theIconSuite, sizeof(ref));
    Release(ref);
    DisposeHandle(theIconSuite);
    return noErr;
}
