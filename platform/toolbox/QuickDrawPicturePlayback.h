// Pictures played back: the pixel-image records of a version 2 picture (those the recorder
// writes) drawn into the current port.
//
// DrawPicture maps the picture's frame onto the destination rectangle and copies every
// pixel-image record (indexed 1- to 8-bit maps with their colour table, 16- and 32-bit direct
// maps, packed or not) through CopyBits with the record's transfer mode; the clip records and
// the mask regions of the Rgn forms are read and not applied. Comments, the header and the
// no-op opcodes are skipped. A damaged or truncated picture, or an opcode it does not know,
// ends the drawing at that record with QDError badPictErr; what was drawn before stays.
#pragma once

#include "toolbox/QuickDrawPictures.h"

#include <cstddef>
#include <cstdint>

// 'PICT' resource `pictureID` of the current resource chain, or null.
PicHandle GetPicture(short pictureID);
void DrawPicture(PicHandle myPicture, const Rect* dstRect);

namespace fv::qd {

// Plays the bytes of a picture as stored (size word, frame, opcodes); false when it stopped
// on a damaged record.
bool PlayPicture(const uint8_t* data, size_t size, const Rect& dstRect);

} // namespace fv::qd
