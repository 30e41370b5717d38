/*
 * Exercises open forks: marks, sizes, permissions between several paths to one file, and
 * concurrent use. A test creates its file in the fixture's temporary folder, opens a fork and
 * passes the reference number from call to call until it is closed. The classic calls and the
 * FSRef calls work on the same forks, and GetEOF accepts a number that FSOpenFork gave, so the
 * tests mix both. Data forks are also read back as plain host files, which shows what really
 * reached the disk.
 */
#include "FilesTestSupport.h"

#include "toolbox/Files.h"

#include <set>
#include <thread>
#include <vector>

using namespace fv::test;

namespace {

class ForksTest : public FilesTest {
protected:
    // Only for opens that must succeed. Tests that expect a refusal call FSpOpenDF themselves to
    // see its error and the reference number it leaves.
    SInt16 OpenData(const FSSpec& spec, SInt8 perm) {
        SInt16 ref = 0;
        EXPECT_EQ(noErr, FSpOpenDF(&spec, perm, &ref));
        return ref;
    }
};

} // namespace

TEST_F(ForksTest, ReadWriteAndMarksOfTheDataFork) {
    FSSpec spec = Create("data");
    SInt16 ref = OpenData(spec, fsRdWrPerm);
    long count = 10;
    ASSERT_EQ(noErr, FSWrite(ref, &count, "0123456789"));
    EXPECT_EQ(10, count);
    long mark = 0;
    ASSERT_EQ(noErr, GetFPos(ref, &mark));
    EXPECT_EQ(10, mark);

    char buffer[16] = {};
    // The rows run in order on a 10-byte file, each starting from the mark the previous one left.
    // From 6, going back 7 would give -1, so posErr leaves the mark at 6; 11 lies past the end, so
    // eofErr moves it to 10. fsAtMark ignores the offset 99.
    struct Seek {
        SInt16 mode;
        long offset;
        OSErr err;
        long mark;
    } const seeks[] = {
        {fsFromStart, 3, noErr, 3},  {fsFromMark, 2, noErr, 5},     {fsFromLEOF, -4, noErr, 6},
        {fsFromMark, -7, posErr, 6}, {fsFromStart, 11, eofErr, 10}, {fsFromLEOF, 0, noErr, 10},
        {fsAtMark, 99, noErr, 10},
    };
    for (const Seek& s : seeks) {
        EXPECT_EQ(s.err, SetFPos(ref, s.mode, s.offset)) << s.mode << " " << s.offset;
        ASSERT_EQ(noErr, GetFPos(ref, &mark));
        EXPECT_EQ(s.mark, mark) << s.mode << " " << s.offset;
    }

    ASSERT_EQ(noErr, SetFPos(ref, fsFromStart, 6));
    // Only 4 of the 8 bytes wanted remain after position 6. The read reports eofErr yet delivers
    // them, and count tells how many are valid.
    count = 8;
    EXPECT_EQ(eofErr, FSRead(ref, &count, buffer));
    EXPECT_EQ(4, count);
    EXPECT_EQ("6789", std::string(buffer, 4));

    // Growing reads back zeros; shrinking pulls the mark in.
    ASSERT_EQ(noErr, SetEOF(ref, 14));
    // Reading 6 bytes from 8 takes the old "89" and four of the new bytes, which ends at the new
    // size of 14. Shrinking to 5 then has to move that mark.
    ASSERT_EQ(noErr, SetFPos(ref, fsFromStart, 8));
    SInt32 count32 = 6;
    ASSERT_EQ(noErr, FSRead(ref, &count32, buffer));
    // The length is passed explicitly because a string built from the literal alone would stop at
    // its first zero byte.
    EXPECT_EQ(std::string("89\0\0\0\0", 6), std::string(buffer, 6));
    ASSERT_EQ(noErr, SetEOF(ref, 5));
    SInt32 mark32 = 0;
    ASSERT_EQ(noErr, GetFPos(ref, &mark32));
    EXPECT_EQ(5, mark32);
    SInt32 eof32 = 0;
    ASSERT_EQ(noErr, GetEOF(ref, &eof32));
    EXPECT_EQ(5, eof32);
    EXPECT_EQ(posErr, SetEOF(ref, -1));
    count = -1;
    EXPECT_EQ(paramErr, FSRead(ref, &count, buffer));

    ASSERT_EQ(noErr, FlushVol(nullptr, kFVVolumeRefNum));
    ASSERT_EQ(noErr, FSClose(ref));
    EXPECT_EQ("01234", ReadFile(Path("data")));
    // Nothing was opened in between, so the closed number cannot belong to another path, and each
    // call on it must fail.
    EXPECT_EQ(rfNumErr, FSClose(ref));
    count = 1;
    EXPECT_EQ(rfNumErr, FSRead(ref, &count, buffer));
    EXPECT_EQ(rfNumErr, SetFPos(ref, fsFromStart, 0));
}

TEST_F(ForksTest, OpenPermissionsBetweenPaths) {
    FSSpec spec = Create("shared");
    SInt16 writer = OpenData(spec, fsRdWrPerm);

    SInt16 second = 0;
    EXPECT_EQ(opWrErr, FSpOpenDF(&spec, fsRdWrPerm, &second));
    // A refused open answers the reference number of the path that already writes. It is not a new
    // path: closing it would close the writer.
    EXPECT_EQ(writer, second);
    EXPECT_EQ(opWrErr, FSpOpenDF(&spec, fsWrPerm, &second));
    EXPECT_EQ(opWrErr, FSpOpenDF(&spec, fsRdWrShPerm, &second));

    // Readers are always let in; the current permission falls back to reading.
    SInt16 reader = OpenData(spec, fsRdPerm);
    SInt16 current = OpenData(spec, fsCurPerm);
    long count = 1;
    EXPECT_EQ(wrPermErr, FSWrite(current, &count, "x"));
    EXPECT_EQ(wrPermErr, SetEOF(reader, 0));
    // The resource fork is a separate fork.
    SInt16 rsrc = 0;
    EXPECT_EQ(noErr, FSpOpenRF(&spec, fsRdWrPerm, &rsrc));
    EXPECT_EQ(opWrErr, FSpOpenRF(&spec, fsRdWrPerm, &second));
    for (SInt16 ref : {writer, reader, current, rsrc})
        ASSERT_EQ(noErr, FSClose(ref));

    // Shared writers admit each other but keep an exclusive writer out. The exclusive writer above
    // had to be closed first, since it refuses shared ones too.
    SInt16 sharedA = OpenData(spec, fsRdWrShPerm);
    SInt16 sharedB = OpenData(spec, fsRdWrShPerm);
    EXPECT_NE(sharedA, sharedB);
    EXPECT_EQ(opWrErr, FSpOpenDF(&spec, fsRdWrPerm, &second));
    ASSERT_EQ(noErr, FSClose(sharedA));
    ASSERT_EQ(noErr, FSClose(sharedB));

    // The file's paths are all closed by now, so these errors come from the arguments: an unknown
    // permission, a missing file and a folder.
    EXPECT_EQ(paramErr, FSpOpenDF(&spec, 9, &second));
    FSSpec missing = Spec("missing");
    EXPECT_EQ(fnfErr, FSpOpenDF(&missing, fsRdPerm, &second));
    FSSpec folder = Spec("folder");
    SInt32 folderID = 0;
    ASSERT_EQ(noErr, FSpDirCreate(&folder, smRoman, &folderID));
    EXPECT_EQ(notAFileErr, FSpOpenDF(&folder, fsRdPerm, &second));
}

TEST_F(ForksTest, ForkCallsUse64BitPositions) {
    Create("big");
    const std::string path = Path("big");
    FSRef ref{};
    ASSERT_EQ(noErr, FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr));
    HFSUniStr255 dataName{};
    ASSERT_EQ(noErr, FSGetDataForkName(&dataName));
    FSIORefNum fork = 0;
    ASSERT_EQ(noErr, FSOpenFork(&ref, dataName.length, dataName.unicode, fsRdWrPerm, &fork));

    // 4294967301, five past the 32-bit range. The fork size far + 10 cut to 32 bits would read as
    // 15, so a truncation anywhere would show.
    const SInt64 far = (SInt64(1) << 32) + 5;
    ASSERT_EQ(noErr, FSSetForkSize(fork, fsFromStart, far + 10));
    SInt64 size = 0;
    ASSERT_EQ(noErr, FSGetForkSize(fork, &size));
    EXPECT_EQ(far + 10, size);
    ByteCount actual = 0;
    ASSERT_EQ(noErr, FSWriteFork(fork, fsFromStart, far, 5, "hello", &actual));
    EXPECT_EQ(5u, actual);
    SInt64 position = 0;
    ASSERT_EQ(noErr, FSGetForkPosition(fork, &position));
    EXPECT_EQ(far + 5, position);

    // 15 before the end is far - 5: the ten bytes read are five zeros of the gap and then "hello",
    // which leaves the mark at far + 5.
    ASSERT_EQ(noErr, FSSetForkPosition(fork, fsFromLEOF, -15));
    char buffer[32] = {};
    ASSERT_EQ(noErr, FSReadFork(fork, fsAtMark, 0, 10, buffer, &actual));
    EXPECT_EQ(std::string("\0\0\0\0\0hello", 10), std::string(buffer, 10));
    // Starts at far + 3, where 7 bytes remain before the end at far + 10, so 7 of the 20 arrive
    // together with eofErr.
    ASSERT_EQ(eofErr, FSReadFork(fork, fsFromMark, -2, 20, buffer, &actual));
    EXPECT_EQ(7u, actual);
    EXPECT_EQ(posErr, FSSetForkPosition(fork, fsFromStart, -1));
    EXPECT_EQ(eofErr, FSSetForkPosition(fork, fsFromStart, far * 2));
    ASSERT_EQ(noErr, FSGetForkPosition(fork, &position));
    EXPECT_EQ(far + 10, position);

    // The classic calls refuse what a 32-bit answer cannot hold.
    SInt32 eof32 = 0;
    EXPECT_EQ(posErr, GetEOF(fork, &eof32));
    // The same call succeeds with a long, which must be 64 bits wide here to hold far + 10.
    long eofLong = 0;
    EXPECT_EQ(noErr, GetEOF(fork, &eofLong));
    EXPECT_EQ(far + 10, eofLong);

    ASSERT_EQ(noErr, FSSetForkSize(fork, fsFromStart, 0));
    ASSERT_EQ(noErr, FSCloseFork(fork));
    EXPECT_EQ(rfNumErr, FSCloseFork(fork));
}

TEST_F(ForksTest, ResourceForkByNameThroughFSRef) {
    FSSpec spec = Create("res");
    FSRef ref{};
    ASSERT_EQ(noErr, FSpMakeFSRef(&spec, &ref));
    HFSUniStr255 name{};
    ASSERT_EQ(noErr, FSGetResourceForkName(&name));
    FSIORefNum fork = 0;
    ASSERT_EQ(noErr, FSOpenFork(&ref, name.length, name.unicode, fsRdWrPerm, &fork));
    ByteCount actual = 0;
    ASSERT_EQ(noErr, FSWriteFork(fork, fsFromStart, 0, 4, "RSRC", &actual));
    ASSERT_EQ(noErr, FSCloseFork(fork));

    SInt16 classic = 0;
    ASSERT_EQ(noErr, FSpOpenRF(&spec, fsRdPerm, &classic));
    char buffer[4];
    long count = 4;
    ASSERT_EQ(noErr, FSRead(classic, &count, buffer));
    EXPECT_EQ("RSRC", std::string(buffer, 4));
    ASSERT_EQ(noErr, FSClose(classic));
    // The bytes written to the resource fork must not appear in the data fork, which is still
    // empty.
    EXPECT_EQ("", ReadFile(Path("res")));

    // A name that is neither the data fork's nor the resource fork's is an error, even for
    // reading.
    const UniChar other[] = {'x'};
    EXPECT_EQ(errFSForkNotFound, FSOpenFork(&ref, 1, other, fsRdPerm, &fork));
}

TEST_F(ForksTest, ThreadsOpenAndWriteConcurrently) {
    constexpr int kThreads = 8;
    std::vector<std::thread> threads;
    std::vector<std::set<SInt16>> refs(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while threads already run. A failed
        // ASSERT inside leaves only this lambda, not the whole test.
        threads.emplace_back([&, t] {
            const std::string name = 't' + std::to_string(t);
            FSSpec spec{};
            FSMakeFSSpec(0, dirID, PStr(name), &spec);
            ASSERT_EQ(noErr, FSpCreate(&spec, 'FVKT', 'TEXT', smRoman));
            for (int i = 0; i < 20; ++i) {
                SInt16 ref = 0;
                ASSERT_EQ(noErr, FSpOpenRF(&spec, fsRdWrPerm, &ref));
                refs[t].insert(ref);
                long count = 1;
                // A newly opened path has its mark at the start, so without this step each round
                // would overwrite the same byte. Twenty rounds must leave 20 bytes, which is
                // checked after the join.
                ASSERT_EQ(noErr, SetFPos(ref, fsFromLEOF, 0));
                ASSERT_EQ(noErr, FSWrite(ref, &count, "r"));
                ASSERT_EQ(noErr, FSClose(ref));
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t) {
        FSSpec spec = Spec('t' + std::to_string(t));
        SInt16 ref = 0;
        ASSERT_EQ(noErr, FSpOpenRF(&spec, fsRdPerm, &ref));
        long length = 0;
        ASSERT_EQ(noErr, GetEOF(ref, &length));
        EXPECT_EQ(20, length);
        FSClose(ref);
    }
}
