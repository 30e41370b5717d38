#include "OutputFile.h"

#include "ExitStatus.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include "CancelSignal.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

using fv::scan::ExitCode;
using fv::scan::OutputFile;
using fv::scan::ScanError;
using fv::test::TempDir;

namespace {

// Sets the umask for the scope.
struct ScopedUmask {
    explicit ScopedUmask(mode_t mask) : old(umask(mask)) {}
    ~ScopedUmask() { umask(old); }
    mode_t old;
};

TEST(FvscanOutputFileTest, PrivateUntilCommittedThenNamedWithTheUmasksMode) {
    TempDir dir;
    const ScopedUmask mask(022);
    const std::string target = dir / "scan.tiff";
    fv::test::WriteFile(target, "old image");
    OutputFile file(target);
    struct stat info {};
    ASSERT_EQ(stat(file.TemporaryPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(std::filesystem::path(file.TemporaryPath()).parent_path(), dir.path());
    ASSERT_TRUE(file.WriteAt(0, "abcdef", 6));
    ASSERT_TRUE(file.WriteAt(2, "XY", 2));
    EXPECT_EQ(fv::test::ReadFile(target), "old image"); // the old file stays until the end
    file.Commit();
    EXPECT_EQ(fv::test::ReadFile(target), "abXYef");
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    EXPECT_EQ(fv::test::EntriesIn(dir.path()), 1u);
}

// A replaced file keeps the mode its owner gave it; the new one is written beside it and
// renamed into place.
TEST(FvscanOutputFileTest, AReplacedFileKeepsItsMode) {
    TempDir dir;
    const ScopedUmask mask(022);
    const std::string target = dir / "scan.tiff";
    fv::test::WriteFile(target, "old image");
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    OutputFile file(target);
    ASSERT_TRUE(file.WriteAt(0, "new", 3));
    file.Commit();
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(fv::test::ReadFile(target), "new");
}

// A directory, or a folder that is missing, is refused before anything is scanned.
TEST(FvscanOutputFileTest, ATargetThatCannotBeAFileIsRefusedUpFront) {
    TempDir dir;
    std::filesystem::create_directory(dir / "folder");
    for (const std::string& target : {dir / "folder", dir / "missing/scan.tif"}) {
        try {
            fv::scan::CheckOutputTarget(target);
            ADD_FAILURE() << target;
        } catch (const ScanError& e) {
            EXPECT_EQ(e.Code(), ExitCode::kWriteError);
            EXPECT_NE(std::string(e.what()).find(target.substr(0, target.rfind('/'))),
                      std::string::npos)
                << e.what();
        }
    }
    EXPECT_NO_THROW(fv::scan::CheckOutputTarget(dir / "scan.tif"));
}

// A device is refused up front (looked at only: /dev/null is never opened here), and a name
// that became a named pipe while the image was written is not renamed over.
TEST(FvscanOutputFileTest, ADeviceOrAPipeIsNeverReplaced) {
    for (const char* device : {"/dev/null", "/dev/zero"}) {
        try {
            fv::scan::CheckOutputTarget(device);
            ADD_FAILURE() << device;
        } catch (const ScanError& e) {
            EXPECT_EQ(e.Code(), ExitCode::kWriteError);
            EXPECT_EQ(std::string(e.what()).find(std::string(device) + " is a character device"),
                      0u)
                << e.what();
        }
    }
    TempDir dir;
    const std::string target = dir / "scan.tif";
    OutputFile file(target);
    ASSERT_TRUE(file.WriteAt(0, "image", 5));
    ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
    EXPECT_THROW(file.Commit(), ScanError);
    struct stat info {};
    ASSERT_EQ(lstat(target.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    // A link is replaced as a link, never followed.
    const std::string link = dir / "link.tif";
    ASSERT_EQ(symlink("/dev/null", link.c_str()), 0);
    EXPECT_NO_THROW(fv::scan::CheckOutputTarget(link));
}

// Beyond the process's file size limit a write fails (EFBIG) and is reported as a full disk,
// and nothing is left: the kernel's SIGXFSZ would otherwise end the process on the spot. In a
// child, so that the limit binds nothing else.
TEST(FvscanOutputFileTest, AFileSizeLimitIsAFullDiskNotASignal) {
    TempDir dir;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        const fv::scan::ScopedCancelSignal signals;
        int status = 3;
        try {
            OutputFile file(dir / "big.tif");
            const std::vector<char> block(8192, 'x');
            status = file.WriteAt(0, block.data(), block.size()) ? 4 : 5;
            file.Commit();
        } catch (const ScanError& e) {
            if (status == 5 && std::string(e.what()).find("disk full") != std::string::npos)
                status = 0;
        }
        _exit(fv::test::EntriesIn(dir.path()) == 0 ? status : 6);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(FvscanOutputFileTest, UncommittedLeavesNothing) {
    TempDir dir;
    {
        OutputFile file(dir / "scan.png");
        ASSERT_TRUE(file.WriteAt(0, "partial", 7));
    }
    EXPECT_EQ(fv::test::EntriesIn(dir.path()), 0u);
}

TEST(FvscanOutputFileTest, FullDiskFailsTheCommitAndLeavesNothing) {
    TempDir dir;
    {
        OutputFile file(dir / "scan.png", 10);
        EXPECT_TRUE(file.WriteAt(0, "12345678", 8));
        EXPECT_FALSE(file.WriteAt(8, "abc", 3));
        EXPECT_FALSE(file.WriteAt(0, "a", 1)); // the first failure sticks
        EXPECT_EQ(file.ErrorText(), "disk full");
        try {
            file.Commit();
            ADD_FAILURE() << "committed";
        } catch (const ScanError& e) {
            EXPECT_EQ(e.Code(), ExitCode::kWriteError);
            EXPECT_NE(std::string(e.what()).find("disk full"), std::string::npos);
        }
    }
    EXPECT_EQ(fv::test::EntriesIn(dir.path()), 0u);
}

TEST(FvscanOutputFileTest, FolderThatCannotBeWritten) {
    TempDir dir;
    fv::test::WriteFile(dir / "file", "");
    try {
        OutputFile file(dir / "file/scan.tiff");
        ADD_FAILURE() << "created";
    } catch (const ScanError& e) {
        EXPECT_EQ(e.Code(), ExitCode::kWriteError);
    }
    EXPECT_EQ(fv::test::EntriesIn(dir.path()), 1u);
}

} // namespace
