/*
 * Exercises opening, positioning, sizing, reading, writing and closing a file's data fork through
 * CFork and CForkStream, using files on disk. Tests name a file inside the fixture's directory,
 * turn that name into an FSSpec, and build the fork object from it. Failures are checked as
 * numeric codes that CodeOf extracts from the call, while PutBytes and GetBytes return theirs
 * directly.
 */
#include "core/support/CForkStream.h"
#include "core/support/CFork.h"

#include "platform/classlib/ExceptionCodeOf.h"
#include "support/TestEnvironment.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

using fv::test::CodeOf;
using fv::test::ReadFile;
using fv::test::TempDir;
using fv::test::WriteFile;

namespace {

class CForkStreamTest : public ::testing::Test {
protected:
    // The named file need not exist: "big" is created later through the stream, and "missing"
    // never is.
    FSSpec Spec(const std::string& name) {
        FSSpec spec{};
        fv::files::PathToSpec(dir / name, spec);
        return spec;
    }
    // A sparse file of the given size.
    void MakeSparse(const std::string& name, off_t size) {
        int fd = ::open((dir / name).c_str(), O_CREAT | O_WRONLY, 0644);
        // ASSERT_ macros return from the enclosing function only, so a failure here ends
        // MakeSparse but not the test that called it.
        ASSERT_GE(fd, 0);
        ASSERT_EQ(0, ::ftruncate(fd, size));
        ::close(fd);
    }

    TempDir dir;
};

} // namespace

TEST_F(CForkStreamTest, MarkerFromTheEndCountsBack) {
    WriteFile(dir / "k", std::string(1000, 'k'));
    CForkStream stream(Spec("k"));
    stream.OpenDataFork(fsRdWrPerm);
    // An offset from the end is subtracted, 1000 - 100 = 900, whereas one from the marker is added
    // with its sign, 900 - 50 = 850.
    stream.SetMarker(100, streamFrom_End);
    EXPECT_EQ(900, stream.GetMarker());
    stream.SetMarker(-50, streamFrom_Marker);
    EXPECT_EQ(850, stream.GetMarker());
    // The stream interface reaches the same fork.
    LStream& asStream = stream;
    asStream.SetMarker(10, streamFrom_End);
    EXPECT_EQ(990, asStream.GetMarker());
    EXPECT_EQ(1000, asStream.GetLength());
    // The target would be 1000 - 1001 = -1, before the start, which gives posErr; 1001 from the
    // start is past the end and gives eofErr.
    EXPECT_EQ(posErr, CodeOf([&] { stream.SetMarker(1001, streamFrom_End); }));
    EXPECT_EQ(eofErr, CodeOf([&] { stream.SetMarker(1001, streamFrom_Start); }));
}

TEST_F(CForkStreamTest, SixtyFourBitMarkerAndLength) {
    CForkStream stream(Spec("big"));
    stream.CreateNewDataFile('FVKT', 'TEMP');
    stream.OpenDataFork(fsRdWrPerm);
    const long long far = (1LL << 32) + 5;
    stream.SetLength(far + 100);
    stream.SetMarker(far, streamFrom_Start);
    // The value-returning getters yield just the low 32 bits: 2^32 + 5 reads as 5, and the length
    // 2^32 + 105 as 105. The pointer overloads deliver the full value.
    EXPECT_EQ(5, stream.GetMarker());
    long long marker = 0;
    stream.GetMarker(&marker);
    EXPECT_EQ(far, marker);
    long wide = 0;
    stream.GetLength(&wide);
    EXPECT_EQ(far + 100, wide);
    EXPECT_EQ(105, stream.GetLength());

    SInt32 count = 4;
    EXPECT_EQ(noErr, stream.PutBytes("band", count));
    EXPECT_EQ(4, count);
    stream.SetMarker(far, streamFrom_Start);
    char buffer[8] = {};
    stream.ReadData(buffer, 4);
    EXPECT_EQ("band", std::string(buffer, 4));

    stream.SetLength(far + 6);
    stream.SetMarker(far, streamFrom_Start);
    // The count is both input and output: 8 bytes are requested, but only 6 remain between the
    // marker and the end, so it comes back as 6 along with eofErr.
    count = 8;
    EXPECT_EQ(eofErr, stream.GetBytes(buffer, count));
    EXPECT_EQ(6, count);
    EXPECT_TRUE(stream.AtEnd());
    stream.SetLength(0);
}

TEST_F(CForkStreamTest, ReadDataForkRefusesTwoGigabytes) {
    // This is 2147483648 bytes, one more than a signed 32-bit size can hold. The open still
    // succeeds; the read is what refuses.
    MakeSparse("huge", off_t(1) << 31);
    CFork fork(Spec("huge"));
    fork.OpenDataFork(fsRdPerm);
    EXPECT_EQ(-1, CodeOf([&] { fork.ReadDataFork(); }));

    MakeSparse("almost", (off_t(1) << 20));
    CFork ok(Spec("almost"));
    ok.OpenDataFork(fsRdPerm);
    Handle h = ok.ReadDataFork();
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(1 << 20, GetHandleSize(h));
    DisposeHandle(h);
}

TEST_F(CForkStreamTest, WriteDataForkTruncatesToWhatWasWritten) {
    WriteFile(dir / "w", std::string(100, 'x'));
    CFork fork(Spec("w"));
    fork.OpenDataFork(fsRdWrPerm);
    // Without truncation the read below would return 100 bytes, the ten digits followed by 90 old
    // x's.
    EXPECT_EQ(10, fork.WriteDataFork("0123456789", 10));
    Handle h = fork.ReadDataFork();
    EXPECT_EQ("0123456789", std::string(*h, size_t(GetHandleSize(h))));
    DisposeHandle(h);
    fork.CloseDataFork();
    EXPECT_EQ("0123456789", ReadFile(dir / "w"));

    // A read-only fork cannot be written; nothing changes.
    fork.OpenDataFork(fsRdPerm);
    EXPECT_EQ(wrPermErr, CodeOf([&] { fork.WriteDataFork("abc", 3); }));
    fork.CloseDataFork();
    EXPECT_EQ("0123456789", ReadFile(dir / "w"));
}

TEST_F(CForkStreamTest, FailedOpenLeavesTheForkClosed) {
    CFork fork(Spec("missing"));
    EXPECT_EQ(fnfErr, CodeOf([&] { fork.OpenDataFork(fsRdWrPerm); }));
    EXPECT_EQ(refNum_Undefined, fork.GetDataForkRefNum());
    // Closing a fork that never opened must be harmless; a throw here would fail the test.
    fork.CloseDataFork();

    WriteFile(dir / "busy", "x");
    CFork first(Spec("busy"));
    first.OpenDataFork(fsRdWrPerm);
    CFork second(Spec("busy"));
    // The first object still holds the file open for writing, so a second writer is refused.
    EXPECT_EQ(opWrErr, CodeOf([&] { second.OpenDataFork(fsRdWrPerm); }));
    EXPECT_EQ(refNum_Undefined, second.GetDataForkRefNum());
}

TEST_F(CForkStreamTest, DestroyingAfterAFailedCloseDoesNotThrow) {
    WriteFile(dir / "gone", "abc");
    auto stream = std::make_unique<CForkStream>(Spec("gone"));
    const SInt16 ref = stream->OpenDataFork(fsRdWrPerm);
    // The fork is closed behind the stream's back, so its own close fails.
    ASSERT_EQ(noErr, FSCloseFork(ref));
    // Destructors are noexcept by default, so a close error escaping one would terminate the
    // program.
    EXPECT_NO_THROW(stream.reset());

    auto again = std::make_unique<CForkStream>(Spec("gone"));
    again->OpenDataFork(fsRdWrPerm);
    FSCloseFork(again->GetDataForkRefNum());
    EXPECT_EQ(rfNumErr, CodeOf([&] { again->CloseDataFork(); }));
    // An explicit close does report the error, yet the reference number is cleared all the same.
    EXPECT_EQ(refNum_Undefined, again->GetDataForkRefNum());
}
