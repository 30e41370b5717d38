/*
 * Tests loading shared objects as code fragments: opening one from a file, looking up its symbols,
 * closing the connection, and the errors for requests that cannot be met. Each test copies the
 * prebuilt module into its own temporary folder, so what is loaded there is under its control.
 * Output variables start with values the calls should overwrite, which shows that results are
 * written on success and cleared on failure.
 */
#include "toolbox/CodeFragments.h"

#include "PStr.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using fv::test::PStr;

// The result of the conversion is ignored, so a path to a file that does not exist can pass
// through here and its error come from the load itself.
FSSpec SpecOf(const std::string& path) {
    FSSpec spec{};
    fv::files::PathToSpec(path, spec);
    return spec;
}

} // namespace

TEST(CodeFragments, LoadsAFragmentAndFindsItsSymbols) {
    fv::test::TempDir dir;
    std::filesystem::copy_file(FV_TEST_MODULE, dir / "libFrag.so");
    FSSpec spec = SpecOf(dir / "libFrag.so");
    Str255 message;
    CFragConnectionID conn = nullptr;
    Ptr main = reinterpret_cast<Ptr>(1);
    ASSERT_EQ(GetDiskFragment(&spec, 0, kCFragGoesToEOF, spec.name, kReferenceCFrag, &conn, &main,
                              message),
              noErr);
    ASSERT_NE(conn, nullptr);
    // The pointer started as 1, so null shows that the call wrote it: this module reports no main
    // entry.
    EXPECT_EQ(main, nullptr);

    // Finding an object already loaded takes another reference to it.
    CFragConnectionID again = nullptr;
    EXPECT_EQ(
        GetDiskFragment(&spec, 0, kCFragGoesToEOF, spec.name, kFindCFrag, &again, nullptr, message),
        noErr);
    EXPECT_EQ(again, conn);
    // This gives up only the second reference and clears the caller's variable. The fragment stays
    // loaded, as the lookups through conn below require.
    EXPECT_EQ(CloseConnection(&again), noErr);
    EXPECT_EQ(again, nullptr);

    Ptr address = nullptr;
    // A value outside the classes expected below, so that an untouched output would be noticed.
    CFragSymbolClass symbolClass = 99;
    ASSERT_EQ(FindSymbol(conn, PStr("FVTestModuleAnswer"), &address, &symbolClass), noErr);
    EXPECT_EQ(symbolClass, kCodeCFragSymbol);
    EXPECT_EQ(reinterpret_cast<int (*)()>(address)(), 42);
    ASSERT_EQ(FindSymbol(conn, PStr("FVTestModuleValue"), &address, &symbolClass), noErr);
    EXPECT_EQ(symbolClass, kDataCFragSymbol);
    EXPECT_EQ(*reinterpret_cast<const int*>(address), 7);
    EXPECT_EQ(FindSymbol(conn, PStr("NoSuchSymbol"), &address, nullptr), cfragNoSymbolErr);
    EXPECT_EQ(CloseConnection(&conn), noErr);
    // The first close set conn to null, and a null connection is refused.
    EXPECT_EQ(CloseConnection(&conn), cfragConnectionIDErr);
    EXPECT_EQ(FindSymbol(nullptr, PStr("FVTestModuleAnswer"), &address, nullptr),
              cfragConnectionIDErr);
}

TEST(CodeFragments, RefusesWhatItCannotLoad) {
    fv::test::TempDir dir;
    fv::test::WriteFile(dir / "notcode.so", "this is not a shared object");
    // This copy is never loaded in the test, so kFindCFrag, which only finds fragments already
    // loaded, has nothing to return.
    std::filesystem::copy_file(FV_TEST_MODULE, dir / "libUnloaded.so");
    FSSpec notCode = SpecOf(dir / "notcode.so");
    FSSpec missing = SpecOf(dir / "missing.so");
    FSSpec unloaded = SpecOf(dir / "libUnloaded.so");
    struct Case {
        const FSSpec* spec;
        UInt32 offset, length;
        CFragLoadOptions options;
        OSErr expected;
        bool hasMessage;
    };
    // Only a whole file is accepted: offset 0 with kCFragGoesToEOF. Starting at 16 or asking for
    // 100 bytes is a paramErr even though the file itself is loadable.
    const Case cases[] = {
        {&notCode, 0, kCFragGoesToEOF, kReferenceCFrag, cfragNoLibraryErr, true},
        {&missing, 0, kCFragGoesToEOF, kReferenceCFrag, fnfErr, false},
        {&unloaded, 0, kCFragGoesToEOF, kFindCFrag, cfragNoLibraryErr, true},
        {&unloaded, 16, kCFragGoesToEOF, kReferenceCFrag, paramErr, false},
        {&unloaded, 0, 100, kReferenceCFrag, paramErr, false},
        {nullptr, 0, kCFragGoesToEOF, kReferenceCFrag, paramErr, false},
    };
    for (const Case& c : cases) {
        Str255 message;
        CFragConnectionID conn = reinterpret_cast<CFragConnectionID>(1);
        EXPECT_EQ(GetDiskFragment(c.spec, c.offset, c.length, PStr("name"), c.options, &conn,
                                  nullptr, message),
                  c.expected);
        EXPECT_EQ(conn, nullptr);
        // The buffer is not initialised, so the call must set its length byte even when it has no
        // message to give.
        EXPECT_EQ(message[0] > 0, c.hasMessage);
    }
}
