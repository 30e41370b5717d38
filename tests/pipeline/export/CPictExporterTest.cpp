// The picture exporter: files read back by the tests' own PICT reader (and ImageMagick's
// identify when it is installed), the tiling of wide images, write errors and the target file.
#include "pipeline/export/CPictExporter.h"
#include "tools/fvscan/PictReader.h"
#include "support/TestEnvironment.h"
#include "toolbox/MacErrors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// POSIX leaves this declaration to the program. Output hands it to posix_spawn so that the child
// runs with the test's own environment.
extern char** environ;

namespace {

using fv::pict::PictPicture;
using fv::test::TempDir;

constexpr unsigned short kChocolate = 0; // zero is the darkest value
constexpr unsigned short kVanilla = 1;   // zero is the lightest value

// Supports depths of 1, 8, 16, 24 and 48 bits; 24 and 48 mean three samples, the others one. Frac
// counts 65536ths, so 0x8000 is the half in 300.5.
TW_IMAGEINFO Info(int bits, int32_t width, int32_t length) {
    TW_IMAGEINFO info{};
    info.XResolution.Whole = 300;
    info.XResolution.Frac = 0x8000; // 300.5: truncated in the picture
    info.YResolution.Whole = 150;
    info.ImageWidth = width;
    info.ImageLength = length;
    info.BitsPerPixel = int16_t(bits);
    info.SamplesPerPixel = bits == 24 || bits == 48 ? 3 : 1;
    info.BitsPerSample[0] = int16_t(bits == 24 ? 8 : bits == 48 ? 16 : bits);
    info.PixelType = bits == 1 ? TWPT_BW : bits == 8 || bits == 16 ? TWPT_GRAY : TWPT_RGB;
    return info;
}

// Rows are packed and rounded up to whole bytes, with no further padding: 37 pixels of 1 bit take
// (37 + 7) / 8 = 5 bytes.
size_t RowBytes(int bits, int32_t width) {
    return (size_t(bits) * size_t(width) + 7) / 8;
}

// Sample values the tests write, varied along both axes.
uint8_t Gray(int32_t x, int32_t y) {
    // The sum wraps at 256, so x = 40 in row 0 gives 280 - 256 = 24. Neighbours differ along both
    // axes, which makes a shifted row or column show.
    return uint8_t(x * 7 + y * 31);
}
bool Bit(int32_t x, int32_t y) {
    return (x * x + y) % 5 == 0;
}
// Packs red, green and blue from the top down, each cut to a byte: (10, 2) gives red 52, green 1
// and blue 16, or 0x340110.
uint32_t Rgb(int32_t x, int32_t y) {
    return uint32_t(uint8_t(x * 5 + y)) << 16 | uint32_t(uint8_t(x / 8)) << 8 | uint8_t(x + 3 * y);
}

// Works for 1, 8 and 24 bits; another depth would fall into the three-byte branch, which does not
// fit its row size.
std::vector<uint8_t> MakeRows(int bits, int32_t width, int32_t length) {
    const size_t rowBytes = RowBytes(bits, width);
    std::vector<uint8_t> rows(rowBytes * size_t(length), 0);
    for (int32_t y = 0; y < length; ++y) {
        uint8_t* row = rows.data() + size_t(y) * rowBytes;
        for (int32_t x = 0; x < width; ++x) {
            if (bits == 1) {
                // The leftmost pixel is the highest bit of its byte: x = 10 sets 0x80 >> 2 = 0x20
                // in byte 1. Clear pixels and the unused bits at the end of a row keep the zeros
                // from the allocation.
                if (Bit(x, y))
                    row[x / 8] |= uint8_t(0x80 >> (x % 8));
            } else if (bits == 8) {
                row[x] = Gray(x, y);
            } else {
                const uint32_t c = Rgb(x, y);
                row[3 * x] = uint8_t(c >> 16);
                row[3 * x + 1] = uint8_t(c >> 8);
                row[3 * x + 2] = uint8_t(c);
            }
        }
    }
    return rows;
}

// The colour a viewer shows for pixel (x, y), from the TWAIN meaning of the values.
uint32_t Shown(int bits, unsigned short flavor, int32_t x, int32_t y) {
    // Colour returns before the flavor is looked at; the flavor reverses gray and black-and-white
    // values alone.
    if (bits == 24)
        return Rgb(x, y);
    uint8_t level;
    if (bits == 1)
        level = Bit(x, y) ? 255 : 0;
    else
        level = Gray(x, y);
    if (flavor == kVanilla)
        level = uint8_t(255 - level);
    // The multiplication copies the level into all three colour bytes: 0x40 becomes 0x404040.
    return uint32_t(level) * 0x010101;
}

FSSpec SpecOf(const std::string& path) {
    FSSpec spec{};
    // A target that does not exist yet gives fnfErr, which is fine for an export about to create
    // it.
    const OSErr err = fv::files::PathToSpec(path, spec);
    EXPECT_TRUE(err == noErr || err == fnfErr) << err;
    return spec;
}

std::vector<uint8_t> FileBytes(const std::string& path) {
    const std::string s = fv::test::ReadFile(path);
    return std::vector<uint8_t>(s.begin(), s.end());
}

bool Exists(const std::string& path) {
    struct stat st {};
    // lstat looks at the entry itself, so a link whose target is gone still counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

// Runs a whole export, the rows handed over in strips of `strip` rows.
void Export(const std::string& path, const TW_IMAGEINFO& info, unsigned short flavor,
            std::vector<uint8_t>& rows, int32_t strip) {
    CPictExporter exporter;
    ASSERT_EQ(exporter.Create(SpecOf(path), info, flavor), 0);
    const size_t rowBytes = RowBytes(info.BitsPerPixel, info.ImageWidth);
    for (int32_t y = 0; y < info.ImageLength; y += strip) {
        // The last strip may be shorter: 50 rows in strips of 7 are seven full strips and one of a
        // single row.
        const int32_t n = std::min(strip, info.ImageLength - y);
        ASSERT_EQ(exporter.PutData(rows.data() + size_t(y) * rowBytes, uint32_t(n)), 0);
    }
    // The picture is completed here. A failed assertion above leaves this function early, and the
    // exporter is then destroyed without having been terminated.
    exporter.Terminate();
}

// One image with its expected division. The file should hold records times the number of tiles,
// since every drawing pass writes one image record for each tile.
struct ExportCase {
    int bits;
    int32_t width, length;
    unsigned short flavor;
    int32_t strip;
    std::vector<int32_t> tileWidths; // left to right
    size_t records;                  // drawing passes: image records per tile
};

TEST(CPictExporter, WrittenPicturesReadBackAsTheImageInTiles) {
    // The full tiles of 16376 one-bit pixels and of 2047 gray pixels both come to 2047 bytes a
    // row.
    const ExportCase cases[] = {
        {1, 37, 5, kChocolate, 2, {37}, 3},
        {1, 37, 5, kVanilla, 5, {37}, 1},
        // Rows of 16390 bits: the first tile ends on a byte, 16376 pixels.
        {1, 16390, 2, kChocolate, 2, {16376, 14}, 1},
        // One tile, one band of 50 rows; every strip of 7 rows is drawn as it comes.
        {8, 1000, 50, kChocolate, 7, {1000}, 8},
        {8, 2100, 3, kVanilla, 3, {2047, 53}, 1},
        // 0x3FFF / 32 = 511 pixels a tile: eleven of 511 and one of 379.
        {24,
         6000,
         3,
         kChocolate,
         3,
         {511, 511, 511, 511, 511, 511, 511, 511, 511, 511, 511, 379},
         1},
        // 0x200000 / 2044 row bytes = 1026 rows a band: a strip of 1100 rows takes two.
        {24, 511, 1100, kChocolate, 1100, {511}, 2},
    };
    for (const ExportCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << "-bit " << c.width << " x " << c.length);
        TempDir dir;
        const std::string path = dir / "scan.pict";
        const TW_IMAGEINFO info = Info(c.bits, c.width, c.length);
        std::vector<uint8_t> rows = MakeRows(c.bits, c.width, c.length);
        Export(path, info, c.flavor, rows, c.strip);

        const std::vector<uint8_t> file = FileBytes(path);
        // 522 bytes are the 512-byte file header, the two-byte size and the eight-byte frame; a
        // real picture has to go on after them.
        ASSERT_GT(file.size(), 522u);
        EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 512),
                  std::vector<uint8_t>(512, 0));
        PictPicture pic;
        std::string error;
        ASSERT_TRUE(fv::pict::ReadPict(file.data(), file.size(), {}, pic, error)) << error;
        // The size field has 16 bits, so it holds the low part of the file's length, here with the
        // 512-byte header counted in.
        EXPECT_EQ(pic.picSize, uint16_t(file.size()));
        EXPECT_EQ(pic.frame.top, 0);
        EXPECT_EQ(pic.frame.left, 0);
        EXPECT_EQ(pic.frame.bottom, c.length);
        EXPECT_EQ(pic.frame.right, c.width);
        EXPECT_EQ(pic.hRes, 300);
        EXPECT_EQ(pic.vRes, 150);
        ASSERT_EQ(pic.images.size(), c.records * c.tileWidths.size());
        for (size_t i = 0; i < pic.images.size(); ++i) {
            const auto& image = pic.images[i];
            // The records come pass by pass with the tiles from left to right, so the remainder of
            // the index selects the tile.
            EXPECT_EQ(image.srcRect.Width(), c.tileWidths[i % c.tileWidths.size()]) << i;
            EXPECT_LE(image.rowBytes, 0x3FFF);
            EXPECT_EQ(image.offset % 2, 0u);
        }
        // Wrong pixels are counted and checked once, as a message for each pixel would bury the
        // result of a large image.
        size_t wrong = 0;
        for (int32_t y = 0; y < c.length; ++y) {
            for (int32_t x = 0; x < c.width; ++x)
                wrong += pic.At(x, y) != Shown(c.bits, c.flavor, x, y);
        }
        EXPECT_EQ(wrong, 0u);
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // The finished file can be read and written by its owner and by nobody else.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        FInfo finder{};
        const FSSpec spec = SpecOf(path);
        ASSERT_EQ(FSpGetFInfo(&spec, &finder), noErr);
        EXPECT_EQ(finder.fdType, OSType('PICT'));
    }
}

TEST(CPictExporter, ImagesOfMoreThanEightBitsASampleAreRefusedAndTheTargetKept) {
    TempDir dir;
    const std::string path = dir / "scan.pict";
    fv::test::WriteFile(path, "earlier");
    for (const int bits : {16, 48}) {
        CPictExporter exporter;
        try {
            exporter.Create(SpecOf(path), Info(bits, 10, 10), kChocolate);
            // Reached when Create did not throw, which would mean the image was accepted.
            ADD_FAILURE() << bits << "-bit image accepted";
        } catch (const LException& e) {
            EXPECT_EQ(e.GetErrorCode(), paramErr);
        }
        uint8_t row[60] = {};
        // After the refused Create the exporter still rejects rows, by return value and not by
        // exception. The 60 bytes are one row of 10 pixels at 48 bits.
        EXPECT_EQ(exporter.PutData(row, 1), paramErr);
    }
    // The earlier contents survive, so the refusal has to come before the existing file is
    // touched.
    EXPECT_EQ(fv::test::ReadFile(path), "earlier");
}

TEST(CPictExporter, ReplacesAFileOrALinkAtTheTargetWithoutFollowingIt) {
    TempDir dir;
    TempDir elsewhere;
    const std::string victim = elsewhere / "victim";
    fv::test::WriteFile(victim, "keep me");
    const std::string linked = dir / "linked.pict";
    ASSERT_EQ(::symlink(victim.c_str(), linked.c_str()), 0);
    const std::string older = dir / "older.pict";
    fv::test::WriteFile(older, std::string(100000, 'x'));
    for (const std::string& path : {linked, older}) {
        std::vector<uint8_t> rows = MakeRows(8, 20, 4);
        Export(path, Info(8, 20, 4), kChocolate, rows, 4);
        struct stat st {};
        // lstat does not follow links, so a link still in place would fail the check for a regular
        // file.
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        const std::vector<uint8_t> file = FileBytes(path);
        PictPicture pic;
        std::string error;
        EXPECT_TRUE(fv::pict::ReadPict(file.data(), file.size(), {}, pic, error)) << error;
    }
    // Had the exporter written through the link, the picture would have ended up in this file.
    EXPECT_EQ(fv::test::ReadFile(victim), "keep me");
}

TEST(CPictExporter, AWriteErrorFailsTheExportAndRemovesThePartialFile) {
    TempDir dir;
    const std::string path = dir / "scan.pict";
    // Values that do not pack: about 300 KB of picture for a limit of 64 KB.
    const int32_t width = 300, length = 300;
    std::vector<uint8_t> rows(RowBytes(24, width) * length);
    // The seed is fixed, so each run writes the same bytes. They are taken from bits 16 to 23,
    // because the low bits of such a generator repeat after short cycles.
    uint32_t state = 12345;
    for (uint8_t& b : rows) {
        state = state * 1103515245u + 12345u;
        b = uint8_t(state >> 16);
    }
    short putResult = 0;
    ExceptionCode thrown = 0;
    {
        // Declared before the exporter and therefore lifted after it is destroyed, so the clean-up
        // of the partial file also runs under the limit.
        fv::test::ScopedFileSizeLimit limit(64 * 1024);
        CPictExporter exporter;
        ASSERT_EQ(exporter.Create(SpecOf(path), Info(24, width, length), kChocolate), 0);
        putResult = exporter.PutData(rows.data(), uint32_t(length));
        // PutData returned the error, and Terminate throws the same code: the failure is kept, so
        // a caller that ignored the return value still learns of it.
        try {
            exporter.Terminate();
        } catch (const LException& e) {
            thrown = e.GetErrorCode();
        }
    }
    EXPECT_EQ(putResult, dskFulErr);
    EXPECT_EQ(thrown, dskFulErr);
    EXPECT_FALSE(Exists(path));
    // The "._" file is the companion that can carry a file's Finder information; it must not be
    // left behind without its picture.
    EXPECT_FALSE(Exists(dir / "._scan.pict"));
}

TEST(CPictExporter, AnUnfinishedExportLeavesNoFileAndAnEarlyEndACompletePicture) {
    TempDir dir;
    const std::string dropped = dir / "dropped.pict";
    std::vector<uint8_t> rows = MakeRows(8, 30, 10);
    {
        CPictExporter exporter;
        // A living exporter can be reached through the base class, and its destruction clears that
        // pointer again, as checked after the block.
        EXPECT_EQ(CImageExporter::GetExporter(), &exporter);
        exporter.Create(SpecOf(dropped), Info(8, 30, 10), kChocolate);
        exporter.PutData(rows.data(), 4);
        // The file is already there under its final name while the export runs, so the destructor
        // has to remove it when Terminate was not called.
        EXPECT_TRUE(Exists(dropped));
    }
    EXPECT_EQ(CImageExporter::GetExporter(), nullptr);
    EXPECT_FALSE(Exists(dropped));

    // A cancelled scan: the rows so far, the rest of the frame left white.
    const std::string cancelled = dir / "cancelled.pict";
    {
        CPictExporter exporter;
        exporter.Create(SpecOf(cancelled), Info(8, 30, 10), kChocolate);
        exporter.PutData(rows.data(), 4);
        exporter.Terminate();
    }
    const std::vector<uint8_t> file = FileBytes(cancelled);
    PictPicture pic;
    std::string error;
    ASSERT_TRUE(fv::pict::ReadPict(file.data(), file.size(), {}, pic, error)) << error;
    // The frame comes from the announced size, 10 rows, and not from the 4 rows delivered.
    EXPECT_EQ(pic.frame.bottom, 10);
    // Row 3 is the last one delivered and row 4 the first one missing, so the two checks sit on
    // either side of the edge.
    EXPECT_EQ(pic.At(5, 3), Shown(8, kChocolate, 5, 3));
    EXPECT_EQ(pic.At(5, 4), 0xFFFFFFu);
    // More rows than the image has are refused, the picture keeps its frame.
    CPictExporter exporter;
    exporter.Create(SpecOf(dir / "over.pict"), Info(8, 30, 10), kChocolate);
    std::vector<uint8_t> more = MakeRows(8, 30, 12);
    // A strip of 12 rows does not fit an image of 10. Unlike a write error the refusal is not
    // kept: the Terminate that follows is expected to return without throwing.
    EXPECT_EQ(exporter.PutData(more.data(), 12), paramErr);
    exporter.Terminate();
}

TEST(CPictExporter, RecordsStartOnEvenFileOffsets) {
    TempDir dir;
    const std::string path = dir / "scan.pict";
    std::vector<uint8_t> rows = MakeRows(8, 16, 2);
    {
        CPictExporter exporter;
        exporter.Create(SpecOf(path), Info(8, 16, 2), kChocolate);
        // After the 522-byte head and the 30 bytes of the version and header records, three
        // bytes of our own leave the file at an odd length.
        exporter.PutPicSelf("abc", 3);
        exporter.PutData(rows.data(), 2);
        exporter.Terminate();
    }
    const std::vector<uint8_t> file = FileBytes(path);
    ASSERT_GT(file.size(), 560u);
    // The three bytes start at 522 + 30 = 552 and end before 555, an odd offset, so one zero byte
    // has to follow before the next record.
    EXPECT_EQ(std::string(file.begin() + 552, file.begin() + 555), "abc");
    EXPECT_EQ(file[555], 0);    // the inserted byte
    EXPECT_EQ(file[556], 0x00); // the clip record
    EXPECT_EQ(file[557], 0x01);
    // The size field comes right after the 512-byte header with its high byte first. It has to
    // cover the three extra bytes and the inserted one too.
    EXPECT_EQ(file[512] << 8 | file[513], int(file.size() & 0xFFFF));
}

// Returns the first executable match in the order of PATH, or an empty string. An unset PATH acts
// like a single empty entry.
std::string FindInPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    size_t start = 0;
    // The end position itself is allowed, so a PATH that ends in a colon still yields its last,
    // empty entry.
    while (start <= dirs.size()) {
        const size_t end = dirs.find(':', start);
        const std::string dir =
            dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // By convention an empty PATH entry means the current folder.
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return "";
}

// What a program prints, run without a shell.
std::string Output(const std::vector<std::string>& argv) {
    int fds[2];
    if (::pipe(fds) != 0)
        return "";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    // The child needs just the write end, as its standard output; the read end stays with the
    // parent.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // The argument list has to end with a null pointer. The others point into argv's strings,
    // which therefore must stay alive until the spawn.
    args.push_back(nullptr);
    pid_t pid = 0;
    // The first argument is used as a path without a search through PATH, which is why callers
    // pass the result of FindInPath.
    const int spawned = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // The parent's own write end is closed by now. Were it still open, read would not report the
    // end of the output and the loop below would not finish.
    std::string out;
    char buf[256];
    ssize_t n;
    while (spawned == 0 && (n = ::read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, size_t(n));
    ::close(fds[0]);
    // The wait comes after the output is drained: a child blocked on a full pipe would not exit.
    // Without a started child there is nothing to wait for and the result is empty.
    if (spawned == 0)
        ::waitpid(pid, nullptr, 0);
    return out;
}

TEST(CPictExporter, ImageMagickReadsTheSizeWhenInstalled) {
    const std::string identify = FindInPath("identify");
    if (identify.empty())
        GTEST_SKIP() << "ImageMagick's identify is not installed";
    TempDir dir;
    const std::string path = dir / "scan.pict";
    std::vector<uint8_t> rows = MakeRows(24, 600, 7);
    Export(path, Info(24, 600, 7), kChocolate, rows, 7);
    // The prefix makes ImageMagick read the file as PICT whatever its name suggests. At 24 bits
    // the 600 pixels take two tiles, 511 and 89, so the width reported has to be that of the whole
    // frame.
    EXPECT_EQ(Output({identify, "-format", "%w %h", "PICT:" + path}), "600 7");
}

} // namespace
