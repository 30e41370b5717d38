/*
 * Runs one script of writes, seeks, reads and resizing over a file, a growing handle and a fixed
 * buffer, so all three must behave alike. Each test then checks what is particular to its stream,
 * starting from the six bytes the script leaves behind.
 */
#include "classlib/LDataStream.h"

#include "ExceptionCodeOf.h"
#include "classlib/LFileStream.h"
#include "classlib/LHandleStream.h"

#include "support/TestEnvironment.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using fv::test::CodeOf;

// The behaviour every stream shares: typed values round-trip, the marker moves and clamps,
// and a read past the end reports the shortfall.
void ExerciseStream(LStream& s) {
    // Four bytes, two and then the four of 'tail' make the length of 10 that the later positions
    // rely on.
    s << SInt32(0x01020304) << UInt16(0xBEEF);
    s.WriteData("tail", 4);
    EXPECT_EQ(s.GetMarker(), 10);
    EXPECT_EQ(s.GetLength(), 10);
    s.SetMarker(0, streamFrom_Start);
    SInt32 v = 0;
    UInt16 w = 0;
    s >> v >> w;
    EXPECT_EQ(v, 0x01020304);
    EXPECT_EQ(w, 0xBEEF);
    // From the end, the offset counts backwards: 10 - 4 = 6, where 'tail' begins.
    s.SetMarker(4, streamFrom_End);
    char text[5] = {};
    s.ReadData(text, 4);
    EXPECT_STREQ(text, "tail");
    s.SetMarker(-3, streamFrom_Marker);
    EXPECT_EQ(s.GetMarker(), 7);
    s.SetMarker(100, streamFrom_Start);
    EXPECT_EQ(s.GetMarker(), 10);
    // The count goes in as the bytes wanted and comes back as the bytes moved: from 8 to the end
    // at 10 there are 2.
    SInt32 count = 4;
    s.SetMarker(8, streamFrom_Start);
    EXPECT_EQ(s.GetBytes(text, count), eofErr);
    EXPECT_EQ(count, 2);
    s.SetLength(6);
    EXPECT_EQ(s.GetLength(), 6);
    EXPECT_LE(s.GetMarker(), 6);
}

TEST(LFileStream, StreamsTheDataFork) {
    fv::test::TempDir dir;
    FSSpec spec{};
    fv::files::PathToSpec(dir / "band", spec);
    LFileStream stream(spec);
    stream.CreateNewDataFile('FVKT', 'BINA');
    // A failed write must also set the count to 0.
    SInt32 count = 1;
    EXPECT_EQ(stream.PutBytes("x", count), fnOpnErr); // not open yet
    EXPECT_EQ(count, 0);
    stream.OpenDataFork(fsRdWrPerm);
    ExerciseStream(stream);
    stream.CloseDataFork();
    EXPECT_EQ(fv::test::ReadFile(dir / "band"), std::string("\x01\x02\x03\x04\xBE\xEF", 6));
}

TEST(LHandleStream, GrowsItsBlockAndHandsItOver) {
    LHandleStream stream;
    ExerciseStream(stream);
    // The block now belongs to the caller and the stream is empty.
    Handle h = stream.DetachDataHandle();
    EXPECT_EQ(GetHandleSize(h), 6);
    EXPECT_EQ(stream.GetLength(), 0);
    LHandleStream again(h); // takes the block over
    EXPECT_EQ(again.GetLength(), 6);
    UInt16 w = 0;
    again.SetMarker(4, streamFrom_Start);
    again >> w;
    EXPECT_EQ(w, 0xBEEF);
}

TEST(LDataStream, StaysWithinTheCallersBuffer) {
    // The stream is told of 10 of the 12 bytes, so the last two show any write beyond its end.
    unsigned char buffer[12] = {};
    LDataStream stream(buffer, 10);
    stream.SetLength(0);
    EXPECT_EQ(CodeOf([&] { stream.SetLength(11); }), paramErr);
    stream.SetLength(10);
    stream.SetMarker(0, streamFrom_Start);
    ExerciseStream(stream);
    stream.SetLength(10);
    stream.SetMarker(8, streamFrom_Start);
    SInt32 count = 4;
    EXPECT_EQ(stream.PutBytes("ABCD", count), ioErr);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(buffer[10], 0); // nothing past the stream
    // PutBytes returns its error, while WriteData throws it.
    EXPECT_EQ(CodeOf([&] { stream.WriteData("Z", 1); }), ioErr);
}

} // namespace
