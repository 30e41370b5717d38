/*
 * Checks the reading of a parameter file and the sharing of its contents between holders.
 * ParamFile builds the bytes, the fixture puts them where the reader looks, and the tests compare
 * returned data, size and error code. A CIop has to exist for anything to be read, so the tests
 * that expect data create one first.
 */
#include "core/params/COrvikParam.h"

#include "core/support/CCommonRoutine.h"
#include "core/controller/CIop.h"
#include "support/FrameworkResources.h"
#include "support/TestEnvironment.h"
#include "toolbox/Files.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// A parameter file: the header with its magic, version and stated size, then `extra` bytes.
std::string ParamFile(uint32_t statedSize, size_t extra, const char* magic = "FVIPPDEF") {
    std::string bytes(32 + extra, '\0');
    std::memcpy(bytes.data(), magic, 8);
    // Stores a number with its lowest byte first: 0x10000 becomes 00 00 01 00.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char(v >> (8 * i));
    };
    put32(8, 0x10000);
    put32(12, statedSize);
    // Each payload byte holds its own offset, so data read from a shifted position would not
    // compare equal.
    for (size_t i = 32; i < bytes.size(); ++i)
        bytes[i] = char(i);
    return bytes;
}

// The driver preferences folder of the local domain, with the framework's names current.
class ParamFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(fv::test::OpenFrameworkResources(&frameworkRes_), noErr);
        UseResFile(frameworkRes_);
        std::string folder = prefs_ / "Quelmora 7100K";
        std::filesystem::create_directories(folder);
        file_ = folder + "/QVR7731P.dat";
    }
    void TearDown() override { CloseResFile(frameworkRes_); }

    // Each folder is declared before the variable that points at it, so on destruction the
    // environment is restored before the folder goes.
    fv::test::TempDir home_;
    fv::test::ScopedEnv homeEnv_{"HOME", home_.path()};
    fv::test::TempDir prefs_;
    fv::test::ScopedEnv localEnv_{"FV_LOCAL_PREFERENCES_DIR", prefs_.path()};
    ResFileRefNum frameworkRes_ = kResFileNotOpened;
    std::string file_;
};

TEST_F(ParamFileTest, ReadsTheWholeFileOrReportsWhyNot) {
    CIop iop;
    struct Case {
        const char* what;
        std::string contents;
        short err;
        unsigned long size;
    };
    const std::string good = ParamFile(40, 8);
    // The stated size must cover the 32-byte header and fit in the file. Stated 36 in a file of 40
    // bytes reads 36; 31 or 4000 gives -3. A file too short for the header gives the end-of-file
    // error, -39.
    for (const Case& c :
         {Case{"whole file", good, 0, 40}, Case{"longer than stated", ParamFile(36, 8), 0, 36},
          Case{"stated size of the header alone", ParamFile(32, 0), 0, 32},
          Case{"stated size 0", ParamFile(0, 0), -3, 0},
          Case{"stated size inside the header", ParamFile(31, 8), -3, 0},
          Case{"wrong magic", ParamFile(40, 8, "FVIPPDEX"), -1, 0},
          Case{"shorter than stated", ParamFile(4000, 8), -3, 0},
          Case{"no room for a header", std::string("FVIP"), -39, 0}}) {
        fv::test::WriteFile(file_, c.contents);
        unsigned long size = 0;
        // A value the reader does not return, so a success has to write its 0.
        short err = 99;
        char* data = ReadParamFile(&size, &err);
        EXPECT_EQ(err, c.err) << c.what;
        EXPECT_EQ(data != nullptr, c.err == 0) << c.what;
        if (data) {
            EXPECT_EQ(size, c.size);
            EXPECT_EQ(std::memcmp(data, c.contents.data(), size), 0);
        }
        // The caller owns the buffer; in the failing cases this is called with null.
        kDisposePtr(data);
    }
    std::filesystem::remove(file_);
    short err = 0;
    unsigned long size = 0;
    EXPECT_EQ(ReadParamFile(&size, &err), nullptr);
    EXPECT_EQ(err, -43);
}

TEST_F(ParamFileTest, WithoutAControllerNothingIsRead) {
    fv::test::WriteFile(file_, ParamFile(32, 0));
    // Odd starting values show that neither output is written, although the file itself is valid.
    unsigned long size = 7;
    short err = 5;
    EXPECT_EQ(ReadParamFile(&size, &err), nullptr);
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(err, 5);
}

TEST_F(ParamFileTest, HoldersShareOneReading) {
    CIop iop;
    fv::test::WriteFile(file_, ParamFile(33, 1));
    {
        COrvikParam first;
        StReadParamFile second;
        // Stated size 34 against the 33 already loaded: the second holder's size tells which
        // reading it sees.
        fv::test::WriteFile(file_, ParamFile(34, 2)); // not read again while held
        EXPECT_EQ(second.GetDataSize(), 33u);
        EXPECT_EQ(COrvikParam::GetError(), 0);
        EXPECT_NE(second.GetData(), nullptr);
    }
    // Once the last holder is gone the data is released, and the next holder reads the file afresh
    // and finds 34.
    EXPECT_EQ(COrvikParam::GetData(), nullptr);
    EXPECT_EQ(COrvikParam::GetDataSize(), 0u);
    COrvikParam again;
    EXPECT_EQ(COrvikParam::GetDataSize(), 34u);
}

} // namespace
