// The infrared library as the data source finds it: beside the framework's bundle, loaded by
// its file, and its entry taken only from a file that has it.
#include "film/Dera1Library.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using fv::film::Dera1Library;

TEST(Dera1Library, LiesInTheFrameworksFolderThatHoldsTheFrameworkBundle) {
    const struct {
        const char* framework;
        const char* library;
    } cases[] = {
        {"/p/lib/twain/Q.ds/Contents/Frameworks/FVKT101.framework/Contents/Linux/libFVKT101.so",
         "/p/lib/twain/Q.ds/Contents/Frameworks/libPallisk7731.so"},
        {"/p/lib/twain/Q.ds/Contents/Other/FVKT101.framework/Contents/Linux/libFVKT101.so", ""},
        {"Frameworks/FVKT101.framework/Contents/Linux/libFVKT101.so",
         "Frameworks/libPallisk7731.so"},
        {"libFVKT101.so", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Dera1Library::PathBesideFramework(c.framework), c.library) << c.framework;
}

TEST(Dera1Library, TakesTheEntryOnlyFromTheLibraryThatHasIt) {
    const char* twain = std::getenv("FV_TWAIN_DIR");
    if (!twain)
        GTEST_SKIP() << "FV_TWAIN_DIR names no build tree";
    const std::string built =
        std::string(twain) + "/Quelmora 7100K.ds/Contents/Frameworks/libPallisk7731.so";
    ASSERT_TRUE(std::filesystem::exists(built)) << built;
    EXPECT_NE(Dera1Library(built).Entry(), nullptr);
    EXPECT_EQ(Dera1Library(built + ".missing").Entry(), nullptr);
    // A library without the entry is given back.
    EXPECT_EQ(Dera1Library("libm.so.6").Entry(), nullptr);
}

} // namespace
