// Picture recording: what CopyBits onto a recording port leaves in the picture, read back by
// the tests' own reader of the format.
#include "tools/fvscan/PictReader.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Memory.h"
#include "toolbox/QuickDraw.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using fv::pict::PictPicture;

// Builds an even ramp from black at index 0 to white at the last index. The division needs a count
// of at least 2; with 256 entries the step is 257, so index and 8-bit level agree. The caller has
// to dispose of the handle.
CTabHandle GrayTable(int count) {
    auto table = reinterpret_cast<CTabHandle>(
        NewHandleClear(Size(sizeof(ColorTable) + sizeof(ColorSpec) * size_t(count - 1))));
    (**table).ctFlags = int16_t(0x8000);
    (**table).ctSize = int16_t(count - 1);
    for (int i = 0; i < count; ++i) {
        const auto level = uint16_t(i * 0xFFFF / (count - 1));
        (**table).ctTable[i] = ColorSpec{int16_t(i), RGBColor{level, level, level}};
    }
    return table;
}

// The colour the test puts at (x, y) of a source of each depth, as 0xRRGGBB.
uint32_t Expected(int depth, int x, int y) {
    switch (depth) {
    case 1:
        return ((x + y) % 3 == 0) ? 0x000000 : 0xFFFFFF; // index 1 is black by default
    // The grey level doubles as the pixel index, which holds only for a world made with
    // GrayTable(256).
    case 8: {
        const uint32_t v = uint32_t(x * 3 + y * 50) & 0xFF;
        return v << 16 | v << 8 | v;
    }
    // Each five-bit value is widened to eight bits by repeating its top bits. Pixel (2, 1) gives
    // 0x10, 0x08 and 0x39, so 0x100839.
    case 16: {
        auto five = [](uint32_t c) { return (c << 3) | (c >> 2); };
        return five(uint32_t(x) & 31) << 16 | five(uint32_t(y) & 31) << 8 | five(7);
    }
    default:
        return uint32_t(x & 0xFF) << 16 | uint32_t((y * 40) & 0xFF) << 8 | uint32_t((x / 3) & 0xFF);
    }
}

// An offscreen world of the depth filled with Expected() through its pixel memory.
GWorldPtr MakeSource(int depth, int width, int height, CTabHandle table) {
    GWorldPtr world = nullptr;
    // Rect wants top, left, bottom, right, so the height comes before the width.
    const Rect bounds{0, 0, int16_t(height), int16_t(width)};
    // An ASSERT cannot be used in a function that returns a value, so a failure here is reported
    // but does not stop the code below.
    EXPECT_EQ(NewGWorld(&world, int16_t(depth), &bounds, table, nullptr, 0), noErr);
    PixMapHandle pm = GetGWorldPixMap(world);
    auto* base = reinterpret_cast<uint8_t*>(GetPixBaseAddr(pm));
    const long rowBytes = GetPixRowBytes(pm);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = base + y * rowBytes;
        // Clears the padding after the last pixel too. At one bit it also makes the whole row
        // white, so the loop has to set only the black pixels.
        std::memset(row, 0, size_t(rowBytes));
        for (int x = 0; x < width; ++x) {
            const uint32_t c = Expected(depth, x, y);
            // The leftmost pixel is the highest bit of its byte: x = 10 sets 0x20 in byte 1.
            if (depth == 1) {
                if (c == 0)
                    row[x / 8] |= uint8_t(0x80 >> (x % 8));
            } else if (depth == 8) {
                row[x] = uint8_t(c);
            } else if (depth == 16) {
                // Five bits per channel with the top bit clear, stored high byte first. Pixel (2,
                // 1) is 0x0827, the bytes 0x08 and 0x27.
                const uint16_t v = uint16_t((x & 31) << 10 | (y & 31) << 5 | 7);
                row[2 * x] = uint8_t(v >> 8);
                row[2 * x + 1] = uint8_t(v);
            } else {
                // A 32-bit pixel is an unused byte, then red, green and blue, written bytewise so
                // that the host's byte order plays no part.
                row[4 * x] = 0;
                row[4 * x + 1] = uint8_t(c >> 16);
                row[4 * x + 2] = uint8_t(c >> 8);
                row[4 * x + 3] = uint8_t(c);
            }
        }
    }
    return world;
}

// Returns a copy, so the bytes stay usable after KillPicture and can serve as a snapshot to
// compare with later.
std::vector<uint8_t> HandleBytes(PicHandle pic) {
    const auto* p = reinterpret_cast<const uint8_t*>(*pic);
    return std::vector<uint8_t>(p, p + GetHandleSize(reinterpret_cast<Handle>(pic)));
}

// The bytes come straight from a handle and start with the picture itself, so the reader is told
// to expect no file header. If reading fails, the test is marked as failed but still gets whatever
// pic holds.
PictPicture Read(const std::vector<uint8_t>& bytes) {
    PictPicture pic;
    std::string error;
    fv::pict::PictReadOptions options;
    options.fileHeader = false;
    EXPECT_TRUE(fv::pict::ReadPict(bytes.data(), bytes.size(), options, pic, error)) << error;
    return pic;
}

// The resolutions are 16.16 fixed-point numbers, 300 and 150 per inch; they differ so that a swap
// of the two would show. OpenCPicture accepts the version -2 and refuses 2, as a later test
// checks.
OpenCPicParams Params(const Rect& frame) {
    OpenCPicParams params{};
    params.srcRect = frame;
    params.hRes = 300 << 16;
    params.vRes = 150 << 16;
    params.version = -2;
    return params;
}

// The copy runs from srcLeft to the right edge, so width - srcLeft pixels decide the row form. The
// opcode and packType are what the reader must find.
struct CopyCase {
    int depth, width, height, srcLeft;
    uint16_t opcode;
    int packType;
};

TEST(QdPicture, CopyBitsRecordsEveryDepthAndRowForm) {
    // Row bytes follow from the copied part, not from the source: 52 - 2 = 50 pixels of 4 bytes
    // make 200, 73 - 3 = 70 make 280. Both one-bit cases start in the middle of a byte, so a wrong
    // bit shift would show in the pixel comparison.
    const CopyCase cases[] = {
        {1, 13, 3, 3, 0x0090, 0},  // 10 pixels in 2 row bytes: stored unpacked
        {1, 300, 2, 5, 0x0098, 0}, // packed with one-byte counts
        {8, 7, 2, 2, 0x0090, 0},   // 5 row bytes: unpacked
        {8, 600, 3, 1, 0x0098, 0}, // 599 row bytes: two-byte counts
        {16, 12, 2, 2, 0x009A, 1}, // direct, rows kept as they are
        {32, 3, 2, 2, 0x009A, 1},  // one pixel: 4 row bytes, unpacked
        {32, 52, 2, 2, 0x009A, 4}, // 200 row bytes: planes with one-byte counts
        {32, 73, 3, 3, 0x009A, 4}, // 280 row bytes: two-byte counts
    };
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << " width " << c.width);
        StSaveGWorld keep;
        CTabHandle table = c.depth == 8 ? GrayTable(256) : nullptr;
        GWorldPtr source = MakeSource(c.depth, c.width, c.height, table);
        const int w = c.width - c.srcLeft;
        // The frame is larger than the image by two columns on either side and one row above and
        // below, so a misplaced image is noticed.
        const Rect frame{0, 0, int16_t(c.height + 2), int16_t(w + 4)};
        CGrafPtr port = CreateNewPort();
        SetPort(port);
        const OpenCPicParams params = Params(frame);
        // Recording belongs to the current port, which is why SetPort comes first.
        PicHandle pic = OpenCPicture(&params);
        ASSERT_NE(pic, nullptr);
        ClipRect(&frame);
        const Rect from{0, int16_t(c.srcLeft), int16_t(c.height), int16_t(c.width)};
        // Same size as the source rectangle, so nothing is scaled and pixels can be compared one
        // to one.
        const Rect to{1, 2, int16_t(1 + c.height), int16_t(2 + w)};
        CopyBits(GetPortBitMapForCopyBits(source), GetPortBitMapForCopyBits(port), &from, &to,
                 srcCopy, nullptr);
        ClosePicture();

        const std::vector<uint8_t> bytes = HandleBytes(pic);
        const PictPicture read = Read(bytes);
        // The size field has 16 bits, so only the low part of the length is compared.
        EXPECT_EQ(read.picSize, uint16_t(bytes.size()));
        EXPECT_EQ(read.frame.Width(), w + 4);
        EXPECT_EQ(read.frame.Height(), c.height + 2);
        EXPECT_EQ(read.hRes, 300);
        EXPECT_EQ(read.vRes, 150);
        ASSERT_EQ(read.images.size(), 1u);
        EXPECT_EQ(read.images[0].opcode, c.opcode);
        EXPECT_EQ(read.images[0].pixelSize, c.depth);
        EXPECT_EQ(read.images[0].packType, c.packType);
        // An even offset and an even total length show that odd-length data was padded to whole
        // words.
        EXPECT_EQ(read.images[0].offset % 2, 0u);
        EXPECT_EQ(bytes.size() % 2, 0u);
        int wrong = 0;
        for (int y = 0; y < read.frame.Height(); ++y) {
            for (int x = 0; x < read.frame.Width(); ++x) {
                // Maps a picture pixel back to the source by undoing the shift of (2, 1) and
                // adding srcLeft; the margin must be white. In the first case picture pixel (2, 1)
                // is source pixel (3, 0), which is black.
                const bool inside = x >= 2 && x < 2 + w && y >= 1 && y < 1 + c.height;
                const uint32_t want =
                    inside ? Expected(c.depth, x - 2 + c.srcLeft, y - 1) : 0xFFFFFF;
                // Mismatches are counted, so a broken image gives one failure instead of one for
                // each pixel.
                wrong += read.At(x, y) != want;
            }
        }
        EXPECT_EQ(wrong, 0);
        KillPicture(pic);
        DisposePort(port);
        DisposeGWorld(source);
        // Passing the table to the world did not hand it over, so the test frees it.
        if (table)
            DisposeHandle(reinterpret_cast<Handle>(table));
    }
}

// The put-picture callback has no parameter for a context, so its results go into globals. Both
// must be reset before a recording that uses it.
std::vector<uint8_t> gStreamed;
int gCalls = 0;
void CollectBytes(const void* data, short count) {
    const auto* p = static_cast<const uint8_t*>(data);
    gStreamed.insert(gStreamed.end(), p, p + count);
    ++gCalls;
}

// Draws the same picture into a port, with or without a put-picture procedure.
PicHandle RecordSample(CQDProcs* procs) {
    GWorldPtr source = MakeSource(32, 200, 60, nullptr);
    CGrafPtr port = CreateNewPort();
    // Installed before the picture is opened, so that the version and header already go through
    // the procedure. With null the port keeps its standard behaviour, and the picture lands in the
    // handle.
    SetPortGrafProcs(port, procs);
    SetPort(port);
    const Rect frame{0, 0, 60, 200};
    const OpenCPicParams params = Params(frame);
    PicHandle pic = OpenCPicture(&params);
    ClipRect(&frame);
    CopyBits(GetPortBitMapForCopyBits(source), GetPortBitMapForCopyBits(port), &frame, &frame,
             srcCopy, nullptr);
    ClosePicture();
    DisposePort(port);
    DisposeGWorld(source);
    return pic;
}

TEST(QdPicture, PutPictureProcedureReceivesTheOpcodesAndTheHandleKeepsTheHead) {
    StSaveGWorld keep;
    PicHandle whole = RecordSample(nullptr);
    gStreamed.clear();
    gCalls = 0;
    CQDProcs procs;
    // Fills in the standard procedures first, so that only the put-picture entry differs from
    // normal drawing.
    SetStdCProcs(&procs);
    EXPECT_EQ(procs.putPicProc, nullptr);
    procs.putPicProc = NewQDPutPicUPP(&CollectBytes);
    PicHandle streamed = RecordSample(&procs);

    const std::vector<uint8_t> all = HandleBytes(whole);
    // These ten bytes are the 2-byte size and the 8-byte frame. The size must match that of the
    // whole picture, so it counts the streamed bytes although they are not in the handle.
    ASSERT_EQ(GetHandleSize(reinterpret_cast<Handle>(streamed)), 10);
    EXPECT_EQ(std::vector<uint8_t>(all.begin(), all.begin() + 10), HandleBytes(streamed));
    EXPECT_EQ(std::vector<uint8_t>(all.begin() + 10, all.end()), gStreamed);
    // The version and header, the clip, the image and the end arrive as puts of their own.
    EXPECT_EQ(gCalls, 4);
    // The bounds can be read from the short handle, since the frame is part of it.
    Rect bounds;
    QDGetPictureBounds(streamed, &bounds);
    EXPECT_EQ(bounds.bottom, 60);
    EXPECT_EQ(bounds.right, 200);
    KillPicture(whole);
    KillPicture(streamed);
}

TEST(QdPicture, ClipIsRecordedWhenItChangesWithItsShape) {
    StSaveGWorld keep;
    // The default colour table is enough here, because no pixel colours are compared.
    GWorldPtr source = MakeSource(8, 8, 8, nullptr);
    CGrafPtr port = CreateNewPort();
    SetPort(port);
    const Rect frame{0, 0, 8, 8};
    const OpenCPicParams params = Params(frame);
    PicHandle pic = OpenCPicture(&params);
    const Rect small{0, 0, 4, 4};
    ClipRect(&frame);
    // Draws the same 4 x 4 pixels each time, so the clip is the only thing that differs between
    // the calls. Three calls under two clips must leave three images and two clip records.
    auto draw = [&] {
        CopyBits(GetPortBitMapForCopyBits(source), GetPortBitMapForCopyBits(port), &small, &small,
                 srcCopy, nullptr);
    };
    draw();
    draw(); // the same clip: no second record
    // An L shape: rows 0-1 span x 0..2, rows 2-3 span x 0..4.
    RgnHandle a = NewRgn(), b = NewRgn();
    SetRectRgn(a, 0, 0, 2, 2);
    SetRectRgn(b, 0, 2, 4, 4);
    UnionRgn(a, b, a);
    SetClip(a);
    draw();
    ClosePicture();

    const PictPicture read = Read(HandleBytes(pic));
    ASSERT_EQ(read.clips.size(), 2u);
    // A rectangular clip is just its length, 10, and the bounds as 16-bit top, left, bottom and
    // right, high byte first.
    const std::vector<uint8_t> rect = {0, 10, 0, 0, 0, 0, 0, 8, 0, 8};
    EXPECT_EQ(read.clips[0], rect);
    // Size 36, bounds, then the rows where inclusion flips: y 0 at x 0 and 2, y 2 at x 2 and
    // 4, y 4 at x 0 and 4, each list and the whole ended by 0x7FFF.
    const std::vector<uint8_t> shape = {0,    36,   0, 0, 0,    0,    0, 4, 0,    4,    0,    0,
                                        0,    0,    0, 2, 0x7F, 0xFF, 0, 2, 0,    2,    0,    4,
                                        0x7F, 0xFF, 0, 4, 0,    0,    0, 4, 0x7F, 0xFF, 0x7F, 0xFF};
    // At y 2 the span grows from 0..2 to 0..4, so only x 2 and 4 flip while x 0 stays inside. The
    // 18 words make up the 36 bytes.
    EXPECT_EQ(read.clips[1], shape);
    EXPECT_EQ(read.images.size(), 3u);
    DisposeRgn(a);
    DisposeRgn(b);
    KillPicture(pic);
    DisposePort(port);
    DisposeGWorld(source);
}

TEST(QdPicture, MaskRegionGivesTheRegionForm) {
    StSaveGWorld keep;
    GWorldPtr source = MakeSource(32, 10, 10, nullptr);
    CGrafPtr port = CreateNewPort();
    SetPort(port);
    const Rect frame{0, 0, 10, 10};
    const OpenCPicParams params = Params(frame);
    PicHandle pic = OpenCPicture(&params);
    RgnHandle mask = NewRgn();
    // The mask is smaller than the image, so it really limits the copy. It turns the direct-pixel
    // opcode 0x009A into 0x009B, with the region stored alongside.
    SetRectRgn(mask, 0, 0, 5, 5);
    CopyBits(GetPortBitMapForCopyBits(source), GetPortBitMapForCopyBits(port), &frame, &frame,
             srcCopy, mask);
    ClosePicture();
    const PictPicture read = Read(HandleBytes(pic));
    ASSERT_EQ(read.images.size(), 1u);
    EXPECT_EQ(read.images[0].opcode, 0x009B);
    EXPECT_TRUE(read.images[0].hasMask);
    DisposeRgn(mask);
    KillPicture(pic);
    DisposePort(port);
    DisposeGWorld(source);
}

TEST(QdPicture, RefusesBadOpeningsAndDrawsNothingAfterClosing) {
    StSaveGWorld keep;
    CGrafPtr port = CreateNewPort();
    SetPort(port);
    OpenCPicParams params = Params(Rect{0, 0, 10, 10});
    params.version = 2;
    EXPECT_EQ(OpenCPicture(&params), nullptr);
    EXPECT_EQ(QDError(), paramErr);
    // Params sets the version back to -2, so the empty frame is the only reason left to refuse.
    params = Params(Rect{0, 0, 0, 10});
    EXPECT_EQ(OpenCPicture(&params), nullptr);
    params = Params(Rect{0, 0, 10, 10});
    PicHandle pic = OpenCPicture(&params);
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(OpenCPicture(&params), nullptr); // one picture per port
    ClosePicture();
    // Snapshot of the finished picture. The refused second opening must not have damaged it, and
    // neither the later copy nor the extra ClosePicture may change a byte.
    const std::vector<uint8_t> closed = HandleBytes(pic);
    GWorldPtr source = MakeSource(8, 4, 4, nullptr);
    const Rect r{0, 0, 4, 4};
    CopyBits(GetPortBitMapForCopyBits(source), GetPortBitMapForCopyBits(port), &r, &r, srcCopy,
             nullptr);
    ClosePicture();
    EXPECT_EQ(HandleBytes(pic), closed);
    const PictPicture read = Read(closed);
    EXPECT_TRUE(read.images.empty());
    KillPicture(pic);
    DisposePort(port);
    DisposeGWorld(source);
}

TEST(QdPicture, PackBitsRowsByHand) {
    struct Case {
        std::vector<uint8_t> in, out;
    };
    // Runs and literals hold at most 128 bytes each, so these inputs are just long enough to be
    // split: 130 equal bytes become a run of 128 (0x81) and a run of 2 (0xFF).
    std::vector<uint8_t> run130(130, 7);
    std::vector<uint8_t> literal129;
    for (int i = 0; i < 129; ++i)
        literal129.push_back(uint8_t(i));
    // A literal starts with its length less one, so 127 announces 128 bytes. The last byte, of
    // value 128, follows as a literal of its own.
    std::vector<uint8_t> literalOut = {127};
    literalOut.insert(literalOut.end(), literal129.begin(), literal129.begin() + 128);
    literalOut.insert(literalOut.end(), {0, 128});
    const Case cases[] = {
        {{0xAA, 0xAA, 0xAA}, {0xFE, 0xAA}},
        {{1, 2, 3}, {2, 1, 2, 3}},
        {{1, 2, 2, 2, 3}, {0, 1, 0xFE, 2, 0, 3}},
        {run130, {0x81, 7, 0xFF, 7}},
        {literal129, literalOut},
        {{5}, {0, 5}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> packed;
        // A count byte above 128 stands for 257 less its value in repeats, so 0xFE, 0xAA is three
        // times 0xAA.
        fv::qd::PackBitsRow(c.in.data(), c.in.size(), packed);
        EXPECT_EQ(packed, c.out);
        std::vector<uint8_t> back;
        // Unpacking needs the original length; the round trip checks the packer against the
        // reader's own unpacker.
        EXPECT_TRUE(fv::pict::UnpackBitsTo(packed.data(), packed.size(), c.in.size(), back));
        EXPECT_EQ(back, c.in);
    }
}

} // namespace
