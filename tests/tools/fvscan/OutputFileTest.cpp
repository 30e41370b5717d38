#include "OutputFile.h"

#include "ExitStatus.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

using fv::scan::ExitCode;
using fv::scan::OutputFile;
using fv::scan::ScanError;
using fv::test::TempDir;

namespace {

size_t Entries(const std::string& folder) {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        (void)entry;
        ++n;
    }
    return n;
}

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
    EXPECT_EQ(Entries(dir.path()), 1u);
}

TEST(FvscanOutputFileTest, UncommittedLeavesNothing) {
    TempDir dir;
    {
        OutputFile file(dir / "scan.png");
        ASSERT_TRUE(file.WriteAt(0, "partial", 7));
    }
    EXPECT_EQ(Entries(dir.path()), 0u);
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
    EXPECT_EQ(Entries(dir.path()), 0u);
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
    EXPECT_EQ(Entries(dir.path()), 1u);
}

} // namespace
