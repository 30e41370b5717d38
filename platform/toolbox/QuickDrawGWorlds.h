// Offscreen graphics worlds and pixel-map access.
//
// NewGWorld makes a port with its own pixels over `bounds` (its port rectangle and pixel map
// bounds). Depth 0 takes the depth of the deepest screen under `bounds` read as a global
// rectangle (the main screen's when none lies under it); 1, 8, 16 and 32 are accepted. An
// indexed world copies the given colour table, or uses the default one (1 bit: white and
// black; 8 bits: the standard palette). New pixels are white. With useTempMem the pixels
// come from temporary memory. Pixels never move, so locking only keeps count.
#pragma once

#include "toolbox/QuickDrawTypes.h"

QDErr NewGWorld(GWorldPtr* offscreenGWorld, short pixelDepth, const Rect* boundsRect,
                CTabHandle cTable, GDHandle aGDevice, GWorldFlags flags);
void DisposeGWorld(GWorldPtr offscreenGWorld);
PixMapHandle GetGWorldPixMap(GWorldPtr offscreenGWorld);
GDHandle GetGWorldDevice(GWorldPtr offscreenGWorld);

Boolean LockPixels(PixMapHandle pm);
void UnlockPixels(PixMapHandle pm);
GWorldFlags GetPixelsState(PixMapHandle pm);
void SetPixelsState(PixMapHandle pm, GWorldFlags state);
Ptr GetPixBaseAddr(PixMapHandle pm);
long GetPixRowBytes(PixMapHandle pm);
Rect* GetPixBounds(PixMapHandle pm, Rect* bounds);
short GetPixDepth(PixMapHandle pm);

// A fresh colour-table seed.
long GetCTSeed();
void DisposeCTable(CTabHandle ctab);
