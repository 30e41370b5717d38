/*
 * Checks how Finder information and resource forks are kept in an AppleDouble sidecar, the file
 * named "._" plus the name of the data file. The tests lay out sidecar bytes by hand, work on them
 * through the File Manager calls, and then take the resulting file apart with a small reader of
 * their own, so that a mistake in the tested parser cannot hide itself. Sidecars from elsewhere
 * must keep the content the calls did not change, and damaged ones must be refused and stay as
 * they are. One test calls the header parser directly, without files.
 */
#include "FilesTestSupport.h"

#include "toolbox/AppleDouble.h"
#include "toolbox/Files.h"

#include <algorithm>
#include <map>
#include <span>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace fv::test;

namespace {

void Be32(std::string& s, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        s += static_cast<char>((v >> shift) & 0xFF);
}
void Be16(std::string& s, uint16_t v) {
    s += static_cast<char>(v >> 8);
    s += static_cast<char>(v & 0xFF);
}
// The cast to unsigned char matters where char is signed: a byte of 0x80 or more would otherwise
// be sign-extended and overwrite the higher bytes with ones.
uint32_t Get32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}

// In these tests id 2 is the resource fork, 4 a comment and 9 the Finder information. The data may
// contain zero bytes.
struct Entry {
    uint32_t id;
    std::string data;
};

// An AppleDouble file laid out byte by byte: entries placed one after another in the given
// order, after the header.
std::string BuildSidecar(const std::vector<Entry>& entries,
                         const char* filler = "Mac OS X        ") {
    std::string out;
    Be32(out, 0x00051607);
    Be32(out, 0x00020000);
    // Copied by count, not up to a terminator, so a filler of 16 zero bytes works as well. The
    // caller must supply at least 16 characters.
    out.append(filler, 16);
    Be16(out, uint16_t(entries.size()));
    // Data starts after the 26 bytes of the fixed header and 12 bytes for each table entry. With
    // two entries the first lies at 50, and if it is 32 bytes long the second lies at 82.
    uint32_t offset = uint32_t(26 + 12 * entries.size());
    // Collected apart from the table, because the whole table has to stand before the first data
    // byte.
    std::string body;
    for (const Entry& e : entries) {
        Be32(out, e.id);
        Be32(out, offset);
        Be32(out, uint32_t(e.data.size()));
        offset += uint32_t(e.data.size());
        body += e.data;
    }
    return out + body;
}

std::string FinderInfo(uint32_t type, uint32_t creator, uint16_t flags) {
    std::string s;
    Be32(s, type);
    Be32(s, creator);
    Be16(s, flags);
    // The fields take 4 + 4 + 2 bytes; 22 zeros bring the entry to the 32 bytes of full Finder
    // information.
    s.append(22, '\0');
    return s;
}

// Checks a sidecar as another AppleDouble reader would, and returns its entries by id.
std::map<uint32_t, std::string> CheckAppleDouble(const std::string& bytes) {
    std::map<uint32_t, std::string> entries;
    EXPECT_GE(bytes.size(), 26u);
    if (bytes.size() < 26)
        return entries;
    EXPECT_EQ(0x00051607u, Get32(bytes, 0));
    EXPECT_EQ(0x00020000u, Get32(bytes, 4));
    const size_t count = (size_t(static_cast<unsigned char>(bytes[24])) << 8) |
                         static_cast<unsigned char>(bytes[25]);
    EXPECT_LE(26 + 12 * count, bytes.size());
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    uint32_t forkEnd = 0;
    uint32_t lastOffset = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t id = Get32(bytes, 26 + 12 * i);
        const uint32_t offset = Get32(bytes, 30 + 12 * i);
        const uint32_t length = Get32(bytes, 34 + 12 * i);
        EXPECT_GE(offset, 26 + 12 * count);
        // Added in 64 bits, so that a large offset and length cannot wrap round to a small sum and
        // pass.
        EXPECT_LE(uint64_t(offset) + length, bytes.size());
        ranges.emplace_back(offset, offset + length);
        entries[id] = bytes.substr(offset, length);
        lastOffset = std::max(lastOffset, offset);
        if (id == 2)
            forkEnd = offset + length;
    }
    // Once sorted by offset, comparing neighbours is enough to find an overlap. Ranges that merely
    // touch are allowed.
    std::sort(ranges.begin(), ranges.end());
    for (size_t i = 1; i < ranges.size(); ++i)
        EXPECT_LE(ranges[i - 1].second, ranges[i].first);
    // Counted before the lookup below, since operator[] on a map would insert an empty entry for a
    // missing id.
    EXPECT_EQ(1u, entries.count(9));
    EXPECT_EQ(1u, entries.count(2));
    EXPECT_GE(entries[9].size(), 32u);
    // The resource fork comes last and ends the file.
    EXPECT_EQ(bytes.size(), forkEnd);
    return entries;
}

std::string ReadWholeResourceFork(const FSSpec& spec) {
    SInt16 ref = 0;
    EXPECT_EQ(noErr, FSpOpenRF(&spec, fsRdPerm, &ref));
    long length = 0;
    EXPECT_EQ(noErr, GetEOF(ref, &length));
    std::string data(size_t(length), '\0');
    // Asks for exactly the fork's length: a request beyond the end gives eofErr even when there is
    // nothing wrong with the file.
    long count = length;
    EXPECT_EQ(noErr, FSRead(ref, &count, data.data()));
    EXPECT_EQ(noErr, FSClose(ref));
    return data;
}

// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class AppleDoubleTest : public FilesTest {};

} // namespace

TEST_F(AppleDoubleTest, ReadsASidecarMadeByAnotherSystem) {
    WriteFile(Path("foreign"), "data fork");
    // The Finder information entry as the Mac writes it, with room after the 32 bytes.
    std::string info = FinderInfo('TEXT', 'ttxt', 0x0400) + std::string(100, '\x5A');
    WriteFile(Path("._foreign"), BuildSidecar({{9, info}, {2, "resource bytes"}}));

    FSSpec spec = Spec("foreign");
    FInfo finfo{};
    ASSERT_EQ(noErr, FSpGetFInfo(&spec, &finfo));
    EXPECT_EQ(OSType('TEXT'), finfo.fdType);
    EXPECT_EQ(OSType('ttxt'), finfo.fdCreator);
    EXPECT_EQ(kHasCustomIcon, finfo.fdFlags);
    EXPECT_EQ("resource bytes", ReadWholeResourceFork(spec));

    // Writing keeps the layout (the fork is already last) and everything else in the entry.
    finfo.fdType = 'APPL';
    ASSERT_EQ(noErr, FSpSetFInfo(&spec, &finfo));
    SInt16 ref = 0;
    ASSERT_EQ(noErr, FSpOpenRF(&spec, fsRdWrPerm, &ref));
    // The reference opens at the start of the fork, so without this step the five bytes would
    // overwrite "resou" instead of following the 14 bytes already there.
    ASSERT_EQ(noErr, SetFPos(ref, fsFromLEOF, 0));
    long count = 5;
    ASSERT_EQ(noErr, FSWrite(ref, &count, " more"));
    ASSERT_EQ(noErr, FSClose(ref));
    std::map<uint32_t, std::string> entries = CheckAppleDouble(ReadFile(Path("._foreign")));
    EXPECT_EQ("resource bytes more", entries[2]);
    // The entry is 132 bytes long. Setting the Finder information may touch the first 32, and the
    // 100 behind them must survive.
    EXPECT_EQ(std::string(100, '\x5A'), entries[9].substr(32));
    EXPECT_EQ("APPL", entries[9].substr(0, 4));
}

TEST_F(AppleDoubleTest, SidecarWithForkFirstIsRewrittenWithoutLoss) {
    WriteFile(Path("odd"), "");
    // Resource fork first, a comment entry, and a short Finder information entry.
    WriteFile(Path("._odd"),
              BuildSidecar(
                  {{2, "RSRC"}, {4, "a comment"}, {9, FinderInfo('TEXT', 'ttxt', 0).substr(0, 16)}},
                  std::string(16, '\0').c_str()));
    FSSpec spec = Spec("odd");
    EXPECT_EQ("RSRC", ReadWholeResourceFork(spec));

    SInt16 ref = 0;
    ASSERT_EQ(noErr, FSpOpenRF(&spec, fsRdWrPerm, &ref));
    // Growing the fork from 4 to 7 bytes would run into the comment entry stored right behind it,
    // so the sidecar has to be laid out anew with the fork last, as the checker demands.
    ASSERT_EQ(noErr, SetEOF(ref, 4 + 3));
    ASSERT_EQ(noErr, SetFPos(ref, fsFromStart, 4));
    long count = 3;
    ASSERT_EQ(noErr, FSWrite(ref, &count, "abc"));
    ASSERT_EQ(noErr, FSClose(ref));

    std::map<uint32_t, std::string> entries = CheckAppleDouble(ReadFile(Path("._odd")));
    EXPECT_EQ("RSRCabc", entries[2]);
    EXPECT_EQ("a comment", entries[4]);
    EXPECT_EQ("TEXT", entries[9].substr(0, 4));
    // The entry came in with 16 bytes and must leave with 32: the added half is zeros, and the
    // type in front is kept.
    EXPECT_EQ(std::string(16, '\0'), entries[9].substr(16, 16));
}

TEST_F(AppleDoubleTest, SidecarsWeWriteAreValidAppleDouble) {
    FSSpec spec = Create("ours", 'TEXT', 'FVKT');
    // The sidecar must be well formed from the start, before anything is written to the fork.
    CheckAppleDouble(ReadFile(Path("._ours")));

    SInt16 ref = 0;
    ASSERT_EQ(noErr, FSpOpenRF(&spec, fsRdWrPerm, &ref));
    std::string big(100000, 'r');
    long count = long(big.size());
    ASSERT_EQ(noErr, FSWrite(ref, &count, big.data()));
    ASSERT_EQ(noErr, FSClose(ref));
    FInfo info{};
    ASSERT_EQ(noErr, FSpGetFInfo(&spec, &info));
    info.fdFlags = kHasCustomIcon;
    // Done after the fork was written, so that a change of flags is shown to leave its 100000
    // bytes in place.
    ASSERT_EQ(noErr, FSpSetFInfo(&spec, &info));

    std::map<uint32_t, std::string> entries = CheckAppleDouble(ReadFile(Path("._ours")));
    EXPECT_EQ(big, entries[2]);
    // Ten bytes cover type, creator and flags, the three values set here.
    EXPECT_EQ(FinderInfo('TEXT', 'FVKT', kHasCustomIcon).substr(0, 10), entries[9].substr(0, 10));
}

TEST_F(AppleDoubleTest, DamagedSidecarsGiveAnErrorAndAreLeftAlone) {
    // The layout the cases count on: table entries at 26 and 38, Finder information at 50 to 82,
    // fork at 82 to 86, where the file ends.
    const std::string good = BuildSidecar({{9, FinderInfo('TEXT', 'ttxt', 0)}, {2, "RSRC"}});
    // Replaces four bytes with four in a fresh copy, so nothing moves and each case has a single
    // fault.
    auto patched = [&](size_t at, uint32_t v) {
        std::string s = good;
        std::string be;
        Be32(be, v);
        s.replace(at, 4, be);
        return s;
    };
    std::string overlapping = good;
    // Each entry holds id, offset and length at 0, 4 and 8, hence the sums. The offset 0xFFFFFFF0
    // plus the length 32 would wrap to 16 in 32 bits and look harmless. The overlap moves the fork
    // to 58, inside the Finder information. The cut at 40 bytes leaves 14 of the table's 24.
    const std::map<std::string, std::string> cases = {
        {"bad magic", patched(0, 0x00051600)},
        {"bad version", patched(4, 0x00030000)},
        {"truncated header", good.substr(0, 20)},
        {"entries past the count", good.substr(0, 40)},
        {"entry past the end", patched(26 + 12 + 8, 1000)},
        {"offset past the end", patched(26 + 4, 0xFFFFFFF0)},
        {"overlapping entries", patched(26 + 12 + 4, 26 + 24 + 8)},
        {"entry over the header", patched(26 + 4, 10)},
        {"zero id", patched(26, 0)},
        {"repeated id", patched(26 + 12, 9)},
    };
    int n = 0;
    for (const auto& [what, bytes] : cases) {
        const std::string name = "damaged" + std::to_string(n++);
        WriteFile(Path(name), "");
        WriteFile(Path("._" + name), bytes);
        FSSpec spec = Spec(name);
        FInfo info{};
        EXPECT_EQ(mapReadErr, FSpGetFInfo(&spec, &info)) << what;
        EXPECT_EQ(mapReadErr, FSpSetFInfo(&spec, &info)) << what;
        SInt16 ref = 0;
        EXPECT_EQ(mapReadErr, FSpOpenRF(&spec, fsRdPerm, &ref)) << what;
        EXPECT_EQ(mapReadErr, FSpOpenRF(&spec, fsRdWrPerm, &ref)) << what;
        // Compared after the attempts to set information and to open for writing, so a repair or a
        // partial write would show.
        EXPECT_EQ(bytes, ReadFile(Path("._" + name))) << what;
        // The data fork is unaffected.
        EXPECT_EQ(noErr, FSpOpenDF(&spec, fsRdPerm, &ref)) << what;
        EXPECT_EQ(noErr, FSClose(ref));
    }
}

TEST_F(AppleDoubleTest, ASidecarThatIsNoFileIsRefusedWithoutWaiting) {
    WriteFile(Path("piped"), "");
    // Opening a FIFO for reading normally blocks until some process opens it for writing, and here
    // none does.
    ASSERT_EQ(0, ::mkfifo(Path("._piped").c_str(), 0600));
    FSSpec spec = Spec("piped");
    // In a child, so that an open that waits for a writer fails the test instead of hanging
    // it: the watchdog ends the child.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(20);
        FInfo info{};
        SInt16 ref = 0;
        // The child makes no test assertions: its verdict travels in the exit code. It leaves
        // through _exit so that the exit handlers and buffered output copied from the parent do
        // not run a second time.
        const bool refused = FSpGetFInfo(&spec, &info) == mapReadErr &&
                             FSpOpenRF(&spec, fsRdPerm, &ref) == mapReadErr &&
                             FSpOpenRF(&spec, fsRdWrPerm, &ref) == mapReadErr;
        ::_exit(refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    // A child ended by the alarm's signal has not exited normally, which tells a blocked open
    // apart from a call that returned the wrong error.
    EXPECT_TRUE(WIFEXITED(status)) << "the sidecar's open waited";
    EXPECT_EQ(0, WEXITSTATUS(status)) << "a FIFO sidecar was not refused";
}

TEST(AppleDoubleHeader, EveryEntryIdAppearsOnce) {
    // A header of the most entries the count allows, all empty: the ids 1 to 65535 are all
    // different; the same header with the last id repeating the first is refused.
    const size_t count = 0xFFFF;
    std::string bytes;
    Be32(bytes, 0x00051607);
    Be32(bytes, 0x00020000);
    bytes.append(16, ' ');
    Be16(bytes, uint16_t(count));
    // The entries share one offset, the end of the file at 26 + 12 x 65535 = 786446. Empty entries
    // there neither lie outside the file nor overlap.
    const uint32_t end = uint32_t(26 + 12 * count);
    // The counter is wider than 16 bits because it must reach 65536 for the loop to end.
    for (uint32_t id = 1; id <= count; ++id) {
        Be32(bytes, id);
        Be32(bytes, end);
        Be32(bytes, 0);
    }
    const auto parse = [](const std::string& b) {
        fv::files::AppleDoubleLayout layout;
        const OSErr err = fv::files::ParseAppleDouble(
            std::span(reinterpret_cast<const uint8_t*>(b.data()), b.size()), b.size(), layout);
        return std::make_pair(err, layout.entries.size());
    };
    EXPECT_EQ(parse(bytes), std::make_pair(OSErr(noErr), count));
    std::string repeated = bytes;
    // Gives the last entry the id 1 of the first. With the whole table between them, comparing
    // neighbours in file order would miss the repeat.
    repeated.replace(26 + 12 * (count - 1), 4, bytes.substr(26, 4));
    EXPECT_EQ(parse(repeated).first, mapReadErr);
}

TEST_F(AppleDoubleTest, ResourceForkOfAFileWithoutSidecar) {
    FSSpec missing = Spec("missing");
    SInt16 ref = 0;
    // Without a data file there is no fork to open, and asking for write permission does not
    // create one.
    EXPECT_EQ(fnfErr, FSpOpenRF(&missing, fsRdWrPerm, &ref));

    WriteFile(Path("plain"), "data");
    FSSpec spec = Spec("plain");
    // A file without a sidecar has an empty resource fork, not a missing one: it opens, its length
    // is 0 and reading it gives eofErr.
    ASSERT_EQ(noErr, FSpOpenRF(&spec, fsRdPerm, &ref));
    long length = -1;
    ASSERT_EQ(noErr, GetEOF(ref, &length));
    EXPECT_EQ(0, length);
    char buffer[8];
    long count = 8;
    EXPECT_EQ(eofErr, FSRead(ref, &count, buffer));
    EXPECT_EQ(0, count);
    // The failed read left count at 0, so permission is refused even for a write of no bytes.
    EXPECT_EQ(wrPermErr, FSWrite(ref, &count, buffer));
    ASSERT_EQ(noErr, FSClose(ref));
    EXPECT_EQ("", ReadFile(Path("._plain")));

    // Opening for writing alone creates nothing; the first write does.
    ASSERT_EQ(noErr, FSpOpenRF(&spec, fsRdWrPerm, &ref));
    // Setting the length the fork already has is no change, so it does not bring a sidecar into
    // being; the growth to 16 below does.
    ASSERT_EQ(noErr, SetEOF(ref, 0));
    EXPECT_EQ("", ReadFile(Path("._plain")));
    ASSERT_EQ(noErr, SetEOF(ref, 16));
    count = 16;
    char zeros[16];
    ASSERT_EQ(noErr, SetFPos(ref, fsFromStart, 0));
    // Bytes gained by growing the fork must read as zeros.
    ASSERT_EQ(noErr, FSRead(ref, &count, zeros));
    EXPECT_EQ(std::string(16, '\0'), std::string(zeros, 16));
    ASSERT_EQ(noErr, SetEOF(ref, 3));
    ASSERT_EQ(noErr, GetEOF(ref, &length));
    EXPECT_EQ(3, length);
    ASSERT_EQ(noErr, FSClose(ref));
    EXPECT_EQ(std::string(3, '\0'), CheckAppleDouble(ReadFile(Path("._plain")))[2]);
    EXPECT_EQ("data", ReadFile(Path("plain")));
}

TEST_F(AppleDoubleTest, FinderInfoAndResourceForkShareOneSidecarWhileOpen) {
    FSSpec spec = Create("shared", 'TEXT', 'ttxt');
    SInt16 ref = 0;
    ASSERT_EQ(noErr, FSpOpenRF(&spec, fsRdWrPerm, &ref));
    long count = 4;
    // Leaves the open reference at position 4, where the second write has to go on after the
    // sidecar was changed through another call.
    ASSERT_EQ(noErr, FSWrite(ref, &count, "1234"));
    FInfo info{};
    ASSERT_EQ(noErr, FSpGetFInfo(&spec, &info));
    info.fdFlags = kHasCustomIcon;
    ASSERT_EQ(noErr, FSpSetFInfo(&spec, &info));
    count = 4;
    // This write must neither lose the first four bytes nor put back the Finder information as it
    // was when the fork was opened.
    ASSERT_EQ(noErr, FSWrite(ref, &count, "5678"));
    ASSERT_EQ(noErr, FSClose(ref));

    EXPECT_EQ("12345678", ReadWholeResourceFork(spec));
    FInfo back{};
    ASSERT_EQ(noErr, FSpGetFInfo(&spec, &back));
    EXPECT_EQ(kHasCustomIcon, back.fdFlags);
    EXPECT_EQ(OSType('TEXT'), back.fdType);
}
