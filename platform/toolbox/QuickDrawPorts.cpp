#include "toolbox/QuickDrawPorts.h"

#include "toolbox/MacErrors.h"
#include "toolbox/Memory.h"
#include "toolbox/QuickDrawDevices.h"
#include "toolbox/QuickDrawGeometry.h"
#include "toolbox/QuickDrawPortData.h"
#include "toolbox/QuickDrawRegions.h"

#include <algorithm>
#include <unordered_set>

namespace {

constexpr Pattern kBlackPattern{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
constexpr Pattern kWhitePattern{{0, 0, 0, 0, 0, 0, 0, 0}};
constexpr Pattern kGrayPattern{{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}};
constexpr Pattern kLightGrayPattern{{0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22}};
constexpr Pattern kDarkGrayPattern{{0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD}};

// A clip region that lets everything through.
constexpr fv::qd::Box kWideOpen{-32767, -32767, 32767, 32767};

struct ClassicColor {
    long code;
    RGBColor rgb;
};
constexpr ClassicColor kClassicColors[] = {
    {whiteColor, {0xFFFF, 0xFFFF, 0xFFFF}},  {blackColor, {0, 0, 0}},
    {yellowColor, {0xFC00, 0xF37D, 0x052F}}, {magentaColor, {0xF2D7, 0x0856, 0x84EC}},
    {redColor, {0xDD6B, 0x08C2, 0x06A2}},    {cyanColor, {0x0241, 0xAB54, 0xEAFF}},
    {greenColor, {0x0000, 0x8000, 0x11B0}},  {blueColor, {0x0000, 0x0000, 0xD400}},
};

// The set is allocated once and never deleted, so ports can still be looked up or destroyed by
// other static destructors while the process exits.
std::unordered_set<GrafPtr>& LivePorts() {
    static auto* ports = new std::unordered_set<GrafPtr>;
    return *ports;
}

GrafPtr gCurrentPort = nullptr;
// Null until SetGWorld stores a device; GetGWorld then answers with the main device. SetPort
// leaves it alone.
GDHandle gCurrentDevice = nullptr;
fv::qd::FlushHandler gFlushHandler = nullptr;
OSErr gLastError = noErr;

// Made on first use and kept. It is registered like other ports, so code that saves it with
// GetPort can hand it back to SetPort.
GrafPtr StandInPort() {
    static GrafPtr port = fv::qd::NewBarePort();
    return port;
}

// A code outside the table gives black.
RGBColor ClassicRGB(long code) {
    for (const ClassicColor& c : kClassicColors) {
        if (c.code == code)
            return c.rgb;
    }
    return RGBColor{0, 0, 0};
}

GrafPtr Current() {
    return fv::qd::CurrentPort();
}

} // namespace

namespace fv::qd {

GrafPtr CurrentPort() {
    return gCurrentPort ? gCurrentPort : StandInPort();
}

GrafPtr NewBarePort() {
    auto* port = new OpaqueGrafPtr;
    port->pixMap = reinterpret_cast<PixMapHandle>(NewHandleClear(sizeof(PixMap)));
    port->visRgn = NewRgn();
    port->clipRgn = NewRgn();
    // Any of the three allocations may have failed, so only those that succeeded are released. The
    // port is not registered yet, which is why DestroyPort cannot do this.
    if (!port->pixMap || !port->visRgn || !port->clipRgn) {
        if (port->pixMap)
            DisposeHandle(reinterpret_cast<Handle>(port->pixMap));
        if (port->visRgn)
            DisposeRgn(port->visRgn);
        if (port->clipRgn)
            DisposeRgn(port->clipRgn);
        delete port;
        return nullptr;
    }
    // The pixel map stays locked for the port's whole life: the reference below and the pointer
    // from GetPortBitMapForCopyBits both point straight into its block.
    HLock(reinterpret_cast<Handle>(port->pixMap));
    PixMap& pm = **port->pixMap;
    // The flag marks the record as a PixMap where a BitMap pointer is also accepted. The row
    // length is zero because there are no pixels, and the bounds stay empty from the cleared
    // handle.
    pm.rowBytes = kPixMapFlag;
    pm.pixelType = kRGBDirectPixelType;
    pm.pixelSize = 32;
    pm.cmpCount = 3;
    pm.cmpSize = 8;
    pm.pixelFormat = k32ARGBPixelFormat;
    // Fixed-point 16.16, so 72 << 16 is 72.0 pixels per inch.
    pm.hRes = 72 << 16;
    pm.vRes = 72 << 16;
    Rgn(port->clipRgn) = RegionData::FromBox(kWideOpen);
    port->pen.pnSize = Point{1, 1};
    port->pen.pnMode = patCopy;
    port->pen.pnPat = kBlackPattern;
    port->backPattern = kWhitePattern;
    port->fillPattern = kBlackPattern;
    port->device = GetMainDevice();
    LivePorts().insert(port);
    return port;
}

void DestroyPort(GrafPtr port) {
    // Erasing first makes a second call, or a call with an unknown pointer, do nothing: the
    // pointer is only compared, not dereferenced.
    if (!port || !LivePorts().erase(port))
        return;
    if (gCurrentPort == port)
        gCurrentPort = nullptr;
    if (port->pixels) {
        HUnlock(port->pixels);
        DisposeHandle(port->pixels);
    }
    // The colour table belongs to the port, so it must go before the pixel map that holds its
    // handle.
    if ((**port->pixMap).pmTable)
        DisposeHandle(reinterpret_cast<Handle>((**port->pixMap).pmTable));
    DisposeHandle(reinterpret_cast<Handle>(port->pixMap));
    DisposeRgn(port->visRgn);
    DisposeRgn(port->clipRgn);
    // Also drops an open region recorder and the port's share of a picture recording. The
    // grafProcs record is the caller's and is left alone.
    delete port;
}

bool IsLivePort(GrafPtr port) {
    return port && LivePorts().count(port) != 0;
}

void SetFlushHandler(FlushHandler handler) {
    gFlushHandler = handler;
}

// The port rectangle takes no part here. A port without pixels has empty pixel bounds, so the
// result is empty whatever its clip and visible regions say.
RegionData DrawableArea(GrafPtr port) {
    RegionData area =
        RegionData::Combine(Rgn(port->clipRgn), Rgn(port->visRgn), RegionOp::Intersect);
    const PixMap& pm = **port->pixMap;
    return RegionData::Combine(area, RegionData::FromRect(pm.bounds), RegionOp::Intersect);
}

// Replaces the previous value, so a call that reports its result must also store noErr on success,
// or QDError would still return an older failure.
void SetLastError(OSErr err) {
    gLastError = err;
}

} // namespace fv::qd

using fv::qd::Rgn;

void GetPort(GrafPtr* port) {
    *port = Current();
}

void SetPort(GrafPtr port) {
    if (fv::qd::IsLivePort(port))
        gCurrentPort = port;
}

void GetGWorld(CGrafPtr* port, GDHandle* gdh) {
    if (port)
        *port = Current();
    if (gdh)
        *gdh = gCurrentDevice ? gCurrentDevice : GetMainDevice();
}

// An offscreen world always brings its own device and ignores gdh; other ports use gdh unless it
// is null. If the port is no longer live, both the current port and device stay as they were.
void SetGWorld(CGrafPtr port, GDHandle gdh) {
    if (!fv::qd::IsLivePort(port))
        return;
    gCurrentPort = port;
    gCurrentDevice = port->isGWorld || !gdh ? port->device : gdh;
}

CGrafPtr GetQDGlobalsThePort() {
    return Current();
}

// The port rectangle and visible region cover the main screen, but the pixel map bounds stay
// empty, so DrawableArea is empty and nothing can be drawn into memory.
CGrafPtr CreateNewPort() {
    GrafPtr port = fv::qd::NewBarePort();
    if (!port)
        return nullptr;
    GDHandle main = GetMainDevice();
    port->portRect = (**main).gdRect;
    Rgn(port->visRgn) = fv::qd::RegionData::FromRect(port->portRect);
    return port;
}

void DisposePort(CGrafPtr port) {
    fv::qd::DestroyPort(port);
}

Boolean IsValidPort(CGrafPtr port) {
    return fv::qd::IsLivePort(port);
}

Rect* GetPortBounds(CGrafPtr port, Rect* rect) {
    *rect = port->portRect;
    return rect;
}

// Changes the rectangle only; pixel map bounds and visible region do not follow, unlike in
// SetOrigin.
void SetPortBounds(CGrafPtr port, const Rect* rect) {
    port->portRect = *rect;
}

// Returns the port's own handle, not a copy. DestroyPort disposes of it, so the caller must not.
PixMapHandle GetPortPixMap(CGrafPtr port) {
    return port->pixMap;
}

const BitMap* GetPortBitMapForCopyBits(CGrafPtr port) {
    return reinterpret_cast<const BitMap*>(*port->pixMap);
}

// Fills the caller's existing region and returns the same handle; later changes to it do not reach
// the port.
RgnHandle GetPortVisibleRegion(CGrafPtr port, RgnHandle visRgn) {
    Rgn(visRgn) = Rgn(port->visRgn);
    return visRgn;
}

void SetPortVisibleRegion(CGrafPtr port, RgnHandle visRgn) {
    Rgn(port->visRgn) = Rgn(visRgn);
}

RgnHandle GetPortClipRegion(CGrafPtr port, RgnHandle clipRgn) {
    Rgn(clipRgn) = Rgn(port->clipRgn);
    return clipRgn;
}

void SetPortClipRegion(CGrafPtr port, RgnHandle clipRgn) {
    Rgn(port->clipRgn) = Rgn(clipRgn);
}

RGBColor* GetPortForeColor(CGrafPtr port, RGBColor* color) {
    *color = port->foreColor;
    return color;
}

RGBColor* GetPortBackColor(CGrafPtr port, RGBColor* color) {
    *color = port->backColor;
    return color;
}

RGBColor* GetPortOpColor(CGrafPtr port, RGBColor* color) {
    *color = port->opColor;
    return color;
}

RGBColor* GetPortHiliteColor(CGrafPtr port, RGBColor* color) {
    *color = port->hiliteColor;
    return color;
}

short GetPortTextFont(CGrafPtr port) {
    return port->txFont;
}
Style GetPortTextFace(CGrafPtr port) {
    return port->txFace;
}
short GetPortTextMode(CGrafPtr port) {
    return port->txMode;
}
short GetPortTextSize(CGrafPtr port) {
    return port->txSize;
}

Point* GetPortPenSize(CGrafPtr port, Point* penSize) {
    *penSize = port->pen.pnSize;
    return penSize;
}

SInt32 GetPortPenMode(CGrafPtr port) {
    return port->pen.pnMode;
}

Point* GetPortPenLocation(CGrafPtr port, Point* penLocation) {
    *penLocation = port->pen.pnLoc;
    return penLocation;
}

Boolean QDIsPortBuffered(CGrafPtr port) {
    return port->window != nullptr;
}

Boolean QDIsPortBufferDirty(CGrafPtr port) {
    return port->bufferDirty;
}

void QDFlushPortBuffer(CGrafPtr port, RgnHandle region) {
    if (!fv::qd::IsLivePort(port))
        return;
    // The handler receives one rectangle, so a region is widened to its bounds: squares at 0..10
    // and 90..100 on both axes flush the whole of 0..100.
    Rect area = region ? Rgn(region).BoundsRect() : port->portRect;
    // Cleared before the handler runs, so a mark set during the flush survives it. Ports without a
    // window just lose the mark.
    port->bufferDirty = false;
    if (port->window && gFlushHandler)
        gFlushHandler(port, area);
}

// Shifts by the difference from the present corner, so repeating a call changes nothing. With the
// port's left, top at 0, 0 and size 200 by 100, SetOrigin(30, 10) gives left 30, top 10, right
// 230, bottom 110. The pixel bounds move equally, so the corner still names the same pixel, while
// the clip region keeps its numbers and now covers other pixels.
void SetOrigin(short h, short v) {
    GrafPtr port = Current();
    int dh = int(h) - port->portRect.left;
    int dv = int(v) - port->portRect.top;
    OffsetRect(&port->portRect, short(dh), short(dv));
    OffsetRect(&(**port->pixMap).bounds, short(dh), short(dv));
    Rgn(port->visRgn).Offset(dh, dv);
}

void GetClip(RgnHandle rgn) {
    Rgn(rgn) = Rgn(Current()->clipRgn);
}

void SetClip(RgnHandle rgn) {
    Rgn(Current()->clipRgn) = Rgn(rgn);
}

void ClipRect(const Rect* r) {
    Rgn(Current()->clipRgn) = fv::qd::RegionData::FromRect(*r);
}

Point* QDLocalToGlobalPoint(CGrafPtr port, Point* pt) {
    const Rect& bounds = (**port->pixMap).bounds;
    // Subtracting the bounds gives the distance from the first pixel, and the offset places that
    // on screen: h 50 with bounds.left 30 and offset 200 gives 220. The sum is made in long,
    // before ClampCoord brings it back to a coordinate.
    pt->h = fv::qd::ClampCoord(long(pt->h) - bounds.left + port->globalOffset.h);
    pt->v = fv::qd::ClampCoord(long(pt->v) - bounds.top + port->globalOffset.v);
    return pt;
}

// Inverse of QDLocalToGlobalPoint: 220 + 30 - 200 gives 50 again. A round trip is exact unless a
// coordinate was clamped on the way.
Point* QDGlobalToLocalPoint(CGrafPtr port, Point* pt) {
    const Rect& bounds = (**port->pixMap).bounds;
    pt->h = fv::qd::ClampCoord(long(pt->h) + bounds.left - port->globalOffset.h);
    pt->v = fv::qd::ClampCoord(long(pt->v) + bounds.top - port->globalOffset.v);
    return pt;
}

void LocalToGlobal(Point* pt) {
    QDLocalToGlobalPoint(Current(), pt);
}
void GlobalToLocal(Point* pt) {
    QDGlobalToLocalPoint(Current(), pt);
}

void RGBForeColor(const RGBColor* color) {
    Current()->foreColor = *color;
}
void RGBBackColor(const RGBColor* color) {
    Current()->backColor = *color;
}
void GetForeColor(RGBColor* color) {
    *color = Current()->foreColor;
}
void GetBackColor(RGBColor* color) {
    *color = Current()->backColor;
}
void ForeColor(long color) {
    Current()->foreColor = ClassicRGB(color);
}
void BackColor(long color) {
    Current()->backColor = ClassicRGB(color);
}
void OpColor(const RGBColor* color) {
    Current()->opColor = *color;
}
void HiliteColor(const RGBColor* color) {
    Current()->hiliteColor = *color;
}

void PenSize(short width, short height) {
    // Point lists v before h, hence height first; MoveTo swaps its arguments for the same reason.
    Current()->pen.pnSize = Point{height, width};
}
void PenMode(short mode) {
    Current()->pen.pnMode = mode;
}
void PenPat(const Pattern* pat) {
    Current()->pen.pnPat = *pat;
}

// Leaves the pen location and the HidePen level untouched.
void PenNormal() {
    PenState& pen = Current()->pen;
    pen.pnSize = Point{1, 1};
    pen.pnMode = patCopy;
    pen.pnPat = kBlackPattern;
}

void GetPenState(PenState* state) {
    *state = Current()->pen;
}
// Restores location, size, mode and pattern together. The hide level lives outside PenState, so
// saving and restoring the state does not undo a HidePen.
void SetPenState(const PenState* state) {
    Current()->pen = *state;
}
// Calls nest: after two HidePen calls the level is -2, and two ShowPen calls are needed to return
// to 0.
void HidePen() {
    --Current()->penVisible;
}
void ShowPen() {
    ++Current()->penVisible;
}
void GetPen(Point* pt) {
    *pt = Current()->pen.pnLoc;
}
void MoveTo(short h, short v) {
    Current()->pen.pnLoc = Point{v, h};
}

void Move(short dh, short dv) {
    Point& loc = Current()->pen.pnLoc;
    loc.h = fv::qd::ClampCoord(long(loc.h) + dh);
    loc.v = fv::qd::ClampCoord(long(loc.v) + dv);
}

void BackPat(const Pattern* pat) {
    Current()->backPattern = *pat;
}

Pattern* GetQDGlobalsBlack(Pattern* pat) {
    *pat = kBlackPattern;
    return pat;
}
Pattern* GetQDGlobalsWhite(Pattern* pat) {
    *pat = kWhitePattern;
    return pat;
}
Pattern* GetQDGlobalsGray(Pattern* pat) {
    *pat = kGrayPattern;
    return pat;
}
Pattern* GetQDGlobalsLightGray(Pattern* pat) {
    *pat = kLightGrayPattern;
    return pat;
}
Pattern* GetQDGlobalsDarkGray(Pattern* pat) {
    *pat = kDarkGrayPattern;
    return pat;
}

// Reading does not clear the value.
OSErr QDError() {
    return gLastError;
}
