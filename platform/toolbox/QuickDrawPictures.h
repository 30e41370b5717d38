// Pictures: recording the drawing of a port as a version 2 (extended) picture.
//
// OpenCPicture starts recording in the current port, ClosePicture ends it. While a port
// records, CopyBits onto its own pixel map is recorded as a pixel-image record (indexed 1- and
// 8-bit maps as PackBitsRect with their colour table, 16- and 32-bit maps as DirectBitsRect;
// the Rgn forms when a mask region is given) after a Clip record whenever the port's clip
// region changed. Every record starts and ends on an even offset of the picture.
//
// A picture handle holds the picture as it is stored in a file, big-endian: its size (the low
// 16 bits of the byte count), its frame, then the opcodes. When the port's procedures
// (SetPortGrafProcs) carry a put-picture procedure, the opcode bytes go to that procedure as
// they are recorded, in pieces of at most 0x7FFE bytes, and the handle keeps only the size and
// frame: the picture never exists in memory as a whole.
#pragma once

#include "toolbox/QuickDrawTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The stored form of a picture's head; the handle's bytes are big-endian, so read the frame
// with QDGetPictureBounds.
struct Picture {
    int16_t picSize;
    Rect picFrame;
};
using PicPtr = Picture*;
using PicHandle = PicPtr*;

struct OpenCPicParams {
    Rect srcRect;
    Fixed hRes;
    Fixed vRes;
    int16_t version; // -2: extended version 2
    int16_t reserved1;
    int32_t reserved2;
};

using QDPutPicProcPtr = void (*)(const void* dataPtr, short byteCount);
using QDPutPicUPP = QDPutPicProcPtr;

// A port's bottleneck procedures. Only the put-picture slot can be replaced here; the other
// drawing calls always run QuickDraw's own procedures.
struct CQDProcs {
    QDPutPicUPP putPicProc;
};
using CQDProcsPtr = CQDProcs*;

QDPutPicUPP NewQDPutPicUPP(QDPutPicProcPtr userRoutine);
void DisposeQDPutPicUPP(QDPutPicUPP userUPP);
// The standard procedures: the picture's bytes go into its handle.
void SetStdCProcs(CQDProcs* procs);
// The record is used, not copied: it must outlive its installation. Null restores the
// standard procedures.
void SetPortGrafProcs(CGrafPtr port, CQDProcs* procs);
CQDProcsPtr GetPortGrafProcs(CGrafPtr port);

// Starts recording in the current port; null (QDError paramErr) for a version other than -2
// or 2, an empty source rectangle or a port that already records, memFullErr without memory.
PicHandle OpenCPicture(const OpenCPicParams* newHeader);
// Ends the current port's recording (the end-of-picture opcode) and completes its handle.
void ClosePicture();
void KillPicture(PicHandle myPicture);
Rect* QDGetPictureBounds(PicHandle picH, Rect* outRect);

namespace fv::qd {

// Records CopyBits onto a recording port's pixel map (called by CopyBits).
void RecordBits(GrafPtr port, const BitMap* srcBits, const Rect& srcRect, const Rect& dstRect,
                short mode, RgnHandle maskRgn);
bool IsRecording(GrafPtr port);

// One row in PackBits form, appended to `out`.
void PackBitsRow(const uint8_t* src, size_t count, std::vector<uint8_t>& out);

} // namespace fv::qd
