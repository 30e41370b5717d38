/*
 * Exercises the file class on real files in a temporary folder, covering creation, both forks and
 * failure. A fork's reference number is the state watched throughout: it is undefined until an
 * open succeeds and again after a close. Errors arrive as exceptions, which CodeOf turns into
 * codes to compare.
 */
#include "classlib/LFile.h"

#include "ExceptionCodeOf.h"

#include "support/TestEnvironment.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <string>

using fv::test::ReadFile;
using fv::test::TempDir;

namespace {

class LFileTest : public ::testing::Test {
protected:
    // Makes a specifier for a name in the test's own folder. The file need not exist, which the
    // tests for creation and for a missing file depend on.
    FSSpec Spec(const std::string& name) {
        std::string path = dir / name;
        FSSpec spec{};
        fv::files::PathToSpec(path, spec);
        return spec;
    }

    TempDir dir;
};

using fv::test::CodeOf;

} // namespace

TEST_F(LFileTest, DataForkWriteReadAndClose) {
    LFile file(Spec("data"));
    EXPECT_FALSE(file.SpecifierExists());
    file.CreateNewDataFile('FVKT', 'TEXT', smRoman);
    EXPECT_TRUE(file.SpecifierExists());
    EXPECT_EQ(dupFNErr, CodeOf([&] { file.CreateNewDataFile('FVKT', 'TEXT'); }));

    EXPECT_EQ(refNum_Undefined, file.GetDataForkRefNum());
    SInt16 ref = file.OpenDataFork(fsRdWrPerm);
    EXPECT_EQ(ref, file.GetDataForkRefNum());
    EXPECT_EQ(100, file.WriteDataFork(std::string(100, 'a').data(), 100));
    // A write replaces the whole fork: after 100 bytes and then 10, the length is 10 and not 110.
    EXPECT_EQ(10, file.WriteDataFork("0123456789", 10));
    Handle h = file.ReadDataFork();
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(10, GetHandleSize(h));
    EXPECT_EQ("0123456789", std::string(*h, 10));
    // The handle from ReadDataFork belongs to the caller.
    DisposeHandle(h);
    file.CloseDataFork();
    EXPECT_EQ(refNum_Undefined, file.GetDataForkRefNum());
    // Closing a fork that is already closed does nothing.
    file.CloseDataFork();
    EXPECT_EQ("0123456789", ReadFile(dir / "data"));

    FSSpec spec;
    file.GetSpecifier(spec);
    EXPECT_TRUE(file.UsesSpecifier(spec));
}

TEST_F(LFileTest, FailedOpenThrowsAndStaysClosed) {
    LFile file(Spec("missing"));
    EXPECT_EQ(fnfErr, CodeOf([&] { file.OpenDataFork(fsRdPerm); }));
    EXPECT_EQ(refNum_Undefined, file.GetDataForkRefNum());
    // The failed open left no reference number, so a write has nothing to go to.
    EXPECT_EQ(rfNumErr, CodeOf([&] { file.WriteDataFork("x", 1); }));
    EXPECT_NE(0, CodeOf([&] { file.OpenResourceFork(fsRdPerm); }));
    EXPECT_EQ(refNum_Undefined, file.GetResourceForkRefNum());
}

TEST_F(LFileTest, SetSpecifierClosesTheOldFile) {
    LFile file(Spec("one"));
    file.CreateNewDataFile('FVKT', 'TEXT');
    SInt16 ref = file.OpenDataFork(fsRdWrPerm);
    file.SetSpecifier(Spec("two"));
    EXPECT_EQ(refNum_Undefined, file.GetDataForkRefNum());
    long count = 1;
    // The old number was kept to show that the fork itself was closed, not merely forgotten by the
    // object.
    EXPECT_EQ(rfNumErr, FSWrite(ref, &count, "x"));
}

TEST_F(LFileTest, ResourceForkOpensAsAResourceFile) {
    LFile file(Spec("resfile"));
    file.CreateNewFile('FVKT', 'rsrc', smRoman);
    SInt16 ref = file.OpenResourceFork(fsRdWrPerm);
    EXPECT_NE(refNum_Undefined, ref);
    // Opening the fork makes it the current resource file, and closing it must end that.
    EXPECT_EQ(ref, CurResFile());
    file.CloseResourceFork();
    EXPECT_EQ(refNum_Undefined, file.GetResourceForkRefNum());
    EXPECT_NE(ref, CurResFile());
}
