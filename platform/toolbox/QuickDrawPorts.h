// Graphics ports: the current port, port accessors, origin and clipping, colours, pens and
// patterns.
//
// A port draws into its pixel map through its clip region and its visible region, both in
// the port's local coordinates. SetOrigin moves the local coordinate system (port rectangle,
// pixel map bounds and visible region) but not the clip region. Global coordinates are
// screen coordinates: a window's port maps its content's corner to the window's global
// position; an offscreen world's port maps local to global by its pixel map bounds.
//
// The current port is process-wide, as on the original platform; before any SetPort a
// pixel-less port is current, on which drawing does nothing.
#pragma once

#include "toolbox/QuickDrawTypes.h"

void GetPort(GrafPtr* port);
void SetPort(GrafPtr port);
// The current port and device (SetGWorld with a null device keeps the port's own device).
void GetGWorld(CGrafPtr* port, GDHandle* gdh);
void SetGWorld(CGrafPtr port, GDHandle gdh);

// Restores the current port and device at the end of the scope, on every way out.
class StSaveGWorld {
public:
    StSaveGWorld() { GetGWorld(&mPort, &mDevice); }
    ~StSaveGWorld() { SetGWorld(mPort, mDevice); }
    StSaveGWorld(const StSaveGWorld&) = delete;
    StSaveGWorld& operator=(const StSaveGWorld&) = delete;

private:
    CGrafPtr mPort = nullptr;
    GDHandle mDevice = nullptr;
};
CGrafPtr GetQDGlobalsThePort();

// A port without pixels (for recording); DisposePort releases it.
CGrafPtr CreateNewPort();
void DisposePort(CGrafPtr port);
Boolean IsValidPort(CGrafPtr port);

Rect* GetPortBounds(CGrafPtr port, Rect* rect);
void SetPortBounds(CGrafPtr port, const Rect* rect);
PixMapHandle GetPortPixMap(CGrafPtr port);
const BitMap* GetPortBitMapForCopyBits(CGrafPtr port);
RgnHandle GetPortVisibleRegion(CGrafPtr port, RgnHandle visRgn);
void SetPortVisibleRegion(CGrafPtr port, RgnHandle visRgn);
RgnHandle GetPortClipRegion(CGrafPtr port, RgnHandle clipRgn);
void SetPortClipRegion(CGrafPtr port, RgnHandle clipRgn);
RGBColor* GetPortForeColor(CGrafPtr port, RGBColor* color);
RGBColor* GetPortBackColor(CGrafPtr port, RGBColor* color);
RGBColor* GetPortOpColor(CGrafPtr port, RGBColor* color);
RGBColor* GetPortHiliteColor(CGrafPtr port, RGBColor* color);
short GetPortTextFont(CGrafPtr port);
Style GetPortTextFace(CGrafPtr port);
short GetPortTextMode(CGrafPtr port);
short GetPortTextSize(CGrafPtr port);
Point* GetPortPenSize(CGrafPtr port, Point* penSize);
SInt32 GetPortPenMode(CGrafPtr port);
Point* GetPortPenLocation(CGrafPtr port, Point* penLocation);

// Window ports are buffered: drawing reaches the screen when the buffer is flushed.
Boolean QDIsPortBuffered(CGrafPtr port);
Boolean QDIsPortBufferDirty(CGrafPtr port);
// Hands the drawn area (a region in local coordinates, or the whole port when null) to the
// window server.
void QDFlushPortBuffer(CGrafPtr port, RgnHandle region);

void SetOrigin(short h, short v);
void GetClip(RgnHandle rgn);
void SetClip(RgnHandle rgn);
void ClipRect(const Rect* r);
void LocalToGlobal(Point* pt);
void GlobalToLocal(Point* pt);
Point* QDLocalToGlobalPoint(CGrafPtr port, Point* pt);
Point* QDGlobalToLocalPoint(CGrafPtr port, Point* pt);

void RGBForeColor(const RGBColor* color);
void RGBBackColor(const RGBColor* color);
void GetForeColor(RGBColor* color);
void GetBackColor(RGBColor* color);
// The eight classic colours (blackColor, whiteColor, redColor ...).
void ForeColor(long color);
void BackColor(long color);
// Blend weights and arithmetic pins.
void OpColor(const RGBColor* color);
void HiliteColor(const RGBColor* color);

void PenSize(short width, short height);
void PenMode(short mode);
void PenPat(const Pattern* pat);
// Pen at 1 by 1, mode patCopy, pattern black (the location is kept).
void PenNormal();
void GetPenState(PenState* state);
void SetPenState(const PenState* state);
void HidePen();
void ShowPen();
void GetPen(Point* pt);
void MoveTo(short h, short v);
void Move(short dh, short dv);
void BackPat(const Pattern* pat);

Pattern* GetQDGlobalsBlack(Pattern* pat);
Pattern* GetQDGlobalsWhite(Pattern* pat);
Pattern* GetQDGlobalsGray(Pattern* pat);
Pattern* GetQDGlobalsLightGray(Pattern* pat);
Pattern* GetQDGlobalsDarkGray(Pattern* pat);

// The result of the last QuickDraw call that reports one (offscreen worlds, regions, fonts).
OSErr QDError();
