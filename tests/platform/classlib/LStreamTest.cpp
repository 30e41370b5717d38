/*
 * Checks LStream through a subclass that keeps its bytes in a string. The subclass supplies only
 * PutBytes and GetBytes, which report errors as codes and counts. Marker moves, peeking, the
 * throwing calls and the typed operators come from LStream and end up in those two. Most tests
 * write first, set the marker back and then read, because both directions share one marker.
 */
#include "classlib/LStream.h"

#include "ExceptionCodeOf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// A stream over a string, as a subclass keeps its bytes.
class StringStream : public LStream {
public:
    ExceptionCode PutBytes(const void* inBuffer, SInt32& ioByteCount) override {
        // A failed write reports zero bytes and leaves the marker and the length as they were.
        if (failWrites) {
            ioByteCount = 0;
            return dskFulErr;
        }
        const size_t end = size_t(mMarker) + size_t(ioByteCount);
        if (end > bytes.size())
            bytes.resize(end);
        std::memcpy(bytes.data() + mMarker, inBuffer, size_t(ioByteCount));
        mMarker += ioByteCount;
        // Overwriting in the middle must not shorten the stream: two bytes written at marker 3 of
        // 10 move the marker to 5 and leave the length at 10.
        mLength = std::max(mLength, mMarker);
        return noErr;
    }
    ExceptionCode GetBytes(void* outBuffer, SInt32& ioByteCount) override {
        // A request past the end is cut to what is left. The marker still moves over those bytes,
        // and the caller gets their count along with eofErr.
        const SInt32 available = mLength - mMarker;
        const SInt32 count = std::min(ioByteCount, available);
        std::memcpy(outBuffer, bytes.data() + mMarker, size_t(count));
        mMarker += count;
        const bool shortRead = count < ioByteCount;
        ioByteCount = count;
        return shortRead ? eofErr : noErr;
    }

    std::string bytes;
    bool failWrites = false;
};

using fv::test::CodeOf;

} // namespace

TEST(LStreamTest, MarkerOriginsAndClamping) {
    StringStream s;
    s.WriteData("0123456789", 10);
    EXPECT_TRUE(s.AtEnd());
    struct Case {
        SInt32 offset;
        EStreamFrom from;
        SInt32 marker;
    } const cases[] = {
        {4, streamFrom_Start, 4},   {3, streamFrom_End, 7},     {-2, streamFrom_Marker, 5},
        {-9, streamFrom_Marker, 0}, {50, streamFrom_Start, 10}, {-5, streamFrom_End, 10},
    };
    // The order of the cases matters, as an offset from the marker starts where the case before
    // ended: 7 - 2 gives 5, then 5 - 9 is held at 0. An offset from the end counts backwards, so
    // -5 would land at 15 and is held at 10.
    for (const Case& c : cases) {
        s.SetMarker(c.offset, c.from);
        EXPECT_EQ(c.marker, s.GetMarker()) << c.offset << " " << c.from;
    }
    s.SetLength(4);
    // The marker stood at 10 and is pulled back to the new end.
    EXPECT_EQ(4, s.GetMarker());
    EXPECT_EQ(paramErr, CodeOf([&] { s.SetLength(-1); }));
}

TEST(LStreamTest, ThrowingTransfersAndPeek) {
    StringStream s;
    s.WriteData("abcdef", 6);
    s.SetMarker(2, streamFrom_Start);
    char buffer[8] = {};
    EXPECT_EQ(3, s.PeekData(buffer, 3));
    EXPECT_EQ("cde", std::string(buffer, 3));
    EXPECT_EQ(2, s.GetMarker());
    s.ReadBlock(buffer, 4);
    EXPECT_EQ("cdef", std::string(buffer, 4));
    s.SetMarker(4, streamFrom_Start);
    // From marker 4 only two of the six bytes are left, one fewer than asked for.
    EXPECT_EQ(eofErr, CodeOf([&] { s.ReadData(buffer, 3); }));
    s.failWrites = true;
    EXPECT_EQ(dskFulErr, CodeOf([&] { s.WriteBlock("x", 1); }));

    // The bare stream holds no bytes.
    class Bare : public LStream {
    } bare;
    SInt32 count = 4;
    EXPECT_EQ(ioErr, bare.GetBytes(buffer, count));
    EXPECT_EQ(0, count);
    EXPECT_EQ(ioErr, CodeOf([&] { bare.WriteData("x", 1); }));
}

TEST(LStreamTest, TypedValuesAreBigEndian) {
    StringStream s;
    const Rect r{1, -2, 300, 400};
    s << SInt8(-1) << UInt8(2) << SInt16(-2) << UInt16(0x1234) << SInt32(-3) << UInt32(0xA1B2C3D4)
      << SInt64(-4) << UInt64(0x0102030405060708) << true << 1.5f << -2.25 << r << Point{5, 6};
    const unsigned char title[] = "\x05Hello";
    s << title;
    // The first six bytes are -1, 2, -2 and 0x1234 in widths 1, 1, 2 and 2. The UInt32 starts at
    // 10, after the four bytes of -3, and the float at 31, after two 8-byte integers and the
    // one-byte bool.
    EXPECT_EQ(std::string("\xFF\x02\xFF\xFE\x12\x34", 6), s.bytes.substr(0, 6));
    EXPECT_EQ(std::string("\xA1\xB2\xC3\xD4", 4), s.bytes.substr(10, 4));
    EXPECT_EQ(std::string("\x3F\xC0\x00\x00", 4), s.bytes.substr(31, 4));

    s.SetMarker(0, streamFrom_Start);
    SInt8 a;
    UInt8 b;
    SInt16 c;
    UInt16 d;
    SInt32 e;
    UInt32 f;
    SInt64 g;
    UInt64 h;
    bool i;
    float j;
    double k;
    Rect l;
    Point m;
    Str255 n;
    s >> a >> b >> c >> d >> e >> f >> g >> h >> i >> j >> k >> l >> m >> n;
    EXPECT_EQ(-1, a);
    EXPECT_EQ(2, b);
    EXPECT_EQ(-2, c);
    EXPECT_EQ(0x1234, d);
    EXPECT_EQ(-3, e);
    EXPECT_EQ(0xA1B2C3D4u, f);
    EXPECT_EQ(-4, g);
    EXPECT_EQ(0x0102030405060708u, h);
    EXPECT_TRUE(i);
    EXPECT_EQ(1.5f, j);
    EXPECT_EQ(-2.25, k);
    EXPECT_EQ(300, l.bottom);
    EXPECT_EQ(-2, l.left);
    EXPECT_EQ(6, m.h);
    EXPECT_EQ("Hello", std::string(reinterpret_cast<char*>(n + 1), n[0]));
    EXPECT_TRUE(s.AtEnd());
}

TEST(LStreamTest, PascalStringsLongerThanTheBufferAreTruncated) {
    StringStream s;
    Str255 longName;
    longName[0] = 100;
    std::memset(longName + 1, 'n', 100);
    s << longName << UInt8(0x77);
    s.SetMarker(0, streamFrom_Start);
    Str31 small;
    UInt8 after = 0;
    s >> small >> after;
    EXPECT_EQ(31, small[0]);
    // The reader keeps 31 of the 100 characters but must still pass over the other 69, or this
    // byte would come back as 'n'.
    EXPECT_EQ(0x77, after);
}
