/*
 * Checks that StCurResFile puts back the resource file that was current when it was constructed,
 * with or without switching to another one. Two new files and the system file serve as distinct
 * values, and nested scopes show that the restores unwind in reverse order.
 */
#include "classlib/StCurResFile.h"
#include "support/TestEnvironment.h"
#include "toolbox/MacErrors.h"

#include <gtest/gtest.h>

namespace {

ResFileRefNum OpenNewResFile(const fv::test::TempDir& dir, const char* name) {
    FSSpec spec{};
    fv::files::PathToSpec(dir / name, spec);
    FSpCreateResFile(&spec, FourCC("????"), FourCC("????"), smRoman);
    return FSpOpenResFile(&spec, fsRdWrPerm);
}

} // namespace

TEST(StCurResFile, RestoresTheFileCurrentAtConstruction) {
    fv::test::TempDir dir;
    const ResFileRefNum a = OpenNewResFile(dir, "A");
    const ResFileRefNum b = OpenNewResFile(dir, "B");
    ASSERT_NE(a, kResFileNotOpened);
    ASSERT_NE(b, kResFileNotOpened);
    // Opening a resource file makes it current, so the last one opened is the starting point
    // below.
    ASSERT_EQ(CurResFile(), b);

    {
        StCurResFile remember; // remembers only
        EXPECT_EQ(CurResFile(), b);
        UseResFile(a);
    }
    EXPECT_EQ(CurResFile(), b);

    {
        StCurResFile use(a);
        EXPECT_EQ(CurResFile(), a);
        {
            StCurResFile nested(kSystemResFile);
            EXPECT_EQ(CurResFile(), kSystemResFile);
        }
        EXPECT_EQ(CurResFile(), a);
    }
    EXPECT_EQ(CurResFile(), b);

    CloseResFile(b);
    CloseResFile(a);
    EXPECT_EQ(CurResFile(), kSystemResFile);
}
