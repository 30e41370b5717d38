// Copying pixels between bit and pixel maps of any supported depth.
//
// srcRect (in the source map's local coordinates) is copied onto dstRect (in the
// destination's), scaled by pixel replication when the sizes differ (nearest source pixel).
// The transfer mode combines source and destination with the current port's colours: with
// black foreground and white background, srcCopy copies the colours unchanged. Drawing is
// clipped to the destination map and to maskRgn (destination coordinates) when given, and to
// the current port's clip and visible regions when the destination is the current port's
// pixel map. Source and destination may overlap.
#pragma once

#include "toolbox/QuickDrawTypes.h"

void CopyBits(const BitMap* srcBits, const BitMap* dstBits, const Rect* srcRect,
              const Rect* dstRect, short mode, RgnHandle maskRgn);
// Copies only where the mask (mapped from maskRect onto dstRect) is black.
void CopyMask(const BitMap* srcBits, const BitMap* maskBits, const BitMap* dstBits,
              const Rect* srcRect, const Rect* maskRect, const Rect* dstRect);
// A grey-level mask per colour channel: black takes the transferred source, white keeps the
// destination, grey mixes the two in proportion.
void CopyDeepMask(const BitMap* srcBits, const BitMap* maskBits, const BitMap* dstBits,
                  const Rect* srcRect, const Rect* maskRect, const Rect* dstRect, short mode,
                  RgnHandle maskRgn);
