// How the plug-in service reads a plug-in bundle's declarations, which the driver relies on.
#include "cf/CFPlugIn.h"
#include "cf/CFString.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Exercises the two ways a plug-in factory becomes known: through the Info.plist of a bundle on
// disk, and through calls made by the program itself. The first test writes a plist that mixes
// good and broken entries, loads it, and counts which factories can be found for a type. The
// second registers a function, then ties it to a type, and asks for instances before and after.
// The CF references that the helpers and create calls hand out are released by the tests.
constexpr const char* kFactory = "11111111-2222-3333-4444-555555555555";
constexpr const char* kType = "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE";

// The caller owns the returned UUID and must release it; the string is needed only for the parse.
CFUUIDRef UUID(const char* text) {
    CFStringRef str = CFStringCreateWithCString(kCFAllocatorDefault, text, kCFStringEncodingUTF8);
    CFUUIDRef uuid = CFUUIDCreateFromString(kCFAllocatorDefault, str);
    CFRelease(str);
    return uuid;
}

CFIndex FactoryCount(CFUUIDRef type, CFPlugInRef plugIn) {
    // A null plug-in selects the search over all registered factories, otherwise only that
    // bundle's are searched. The found array is owned here, so it is released after counting.
    CFArrayRef found = plugIn ? CFPlugInFindFactoriesForPlugInTypeInPlugIn(type, plugIn)
                              : CFPlugInFindFactoriesForPlugInType(type);
    CFIndex n = CFArrayGetCount(found);
    CFRelease(found);
    return n;
}

void* ProgramFactory(CFAllocatorRef, CFUUIDRef) {
    // Being static, it keeps one address for the whole run, so a test can recognise the instance
    // by comparing pointers.
    static int instance;
    return &instance;
}

} // namespace

TEST(CFPlugInLoading, OnlyWellFormedDeclarationsAreRegistered) {
    fv::test::TempDir dir;
    std::filesystem::create_directories(dir / "Odd.plugin/Contents/Linux");
    // Only the first factory and the first type are well formed. The others have a key that is no
    // UUID, an integer where a function name belongs, or a junk string beside the valid factory.
    fv::test::WriteFile(dir / "Odd.plugin/Contents/Info.plist",
                        std::string(R"(<?xml version="1.0"?>
<plist version="1.0"><dict>
  <key>CFBundleExecutable</key><string>Odd.so</string>
  <key>CFPlugInFactories</key><dict>
    <key>)") + kFactory + R"(</key><string>MakeOdd</string>
    <key>not-a-uuid</key><string>MakeOther</string>
    <key>99999999-2222-3333-4444-555555555555</key><integer>7</integer>
  </dict>
  <key>CFPlugInTypes</key><dict>
    <key>)" + kType + R"(</key><array><string>)" +
                            kFactory + R"(</string><string>junk</string></array>
    <key>also-not-a-uuid</key><array><string>)" +
                            kFactory + R"(</string></array>
  </dict>
</dict></plist>)");
    std::string path = dir / "Odd.plugin";
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(
        kCFAllocatorDefault, reinterpret_cast<const UInt8*>(path.c_str()), CFIndex(path.size()),
        true);
    CFPlugInRef plugIn = CFPlugInCreate(kCFAllocatorDefault, url);
    ASSERT_NE(plugIn, nullptr);
    CFPlugInRef again = CFPlugInCreate(kCFAllocatorDefault, url); // registered once
    CFRelease(url);

    CFUUIDRef factory = UUID(kFactory);
    CFUUIDRef type = UUID(kType);
    // The type's array has two entries, but junk is dropped, leaving 1.
    EXPECT_EQ(FactoryCount(type, plugIn), 1);
    EXPECT_EQ(FactoryCount(type, nullptr), 1);
    // No executable to make the instance with.
    EXPECT_EQ(CFPlugInInstanceCreate(kCFAllocatorDefault, factory, type), nullptr);

    // Counting instances never goes below zero.
    CFPlugInRemoveInstanceForFactory(factory);
    EXPECT_EQ(fv::cf::PlugInInstanceCount(factory), 0);
    CFPlugInAddInstanceForFactory(factory);
    // Had the removal above stored -1, this add would give 0 instead of 1.
    EXPECT_EQ(fv::cf::PlugInInstanceCount(factory), 1);
    CFPlugInRemoveInstanceForFactory(factory);

    // Each create call gave its own reference, so both are released although they name the same
    // bundle.
    CFRelease(again);
    CFRelease(plugIn);
    CFRelease(type);
    CFRelease(factory);
}

TEST(CFPlugInLoading, FactoriesOfTheProgramItself) {
    CFUUIDRef factory = UUID("12121212-3434-5656-7878-909090909090");
    CFUUIDRef type = UUID("ABABABAB-CDCD-EFEF-0101-232323232323");
    CFUUIDRef otherType = UUID(kType);
    EXPECT_FALSE(CFPlugInRegisterPlugInType(factory, type)); // unknown factory
    ASSERT_TRUE(CFPlugInRegisterFactoryFunction(factory, ProgramFactory));
    EXPECT_FALSE(CFPlugInRegisterFactoryFunction(factory, ProgramFactory));
    // The factory is known by now but not yet tied to the type, so no instance is made.
    EXPECT_EQ(CFPlugInInstanceCreate(kCFAllocatorDefault, factory, type), nullptr);
    ASSERT_TRUE(CFPlugInRegisterPlugInType(factory, type));
    EXPECT_EQ(CFPlugInInstanceCreate(kCFAllocatorDefault, factory, type),
              ProgramFactory(nullptr, nullptr));
    // Registration holds per type: the same factory still refuses a type it was not registered
    // for.
    EXPECT_EQ(CFPlugInInstanceCreate(kCFAllocatorDefault, factory, otherType), nullptr);
    EXPECT_EQ(CFPlugInInstanceCreate(kCFAllocatorDefault, nullptr, type), nullptr);
    CFRelease(otherType);
    CFRelease(type);
    CFRelease(factory);
}
