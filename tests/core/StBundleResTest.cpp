/*
 * Checks that a StBundleRes holder opens a bundle's resource map and publishes it, that the
 * information readers and path lookup answer from a bundle, and that a shared library is found
 * through an alias. Throwaway bundles written to a temporary folder supply the data, apart from
 * one test that reads the real framework. The published map is state shared by the tests, so each
 * holder must be gone before a test that expects -1 or an empty answer begins. Bundles are
 * declared before the holders that use them, so on scope exit the holder goes first.
 */
#include "core/support/StBundleRes.h"

#include "cf/CFURL.h"
#include "classlib/LException.h"
#include "support/TestEnvironment.h"
#include "toolbox/Memory.h"
#include "toolbox/ResourceMap.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const char* kFVMP = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>Name</key><string>Café Scanner</string>
<key>Long</key><string>0123456789</string>
<key>Kanji</key><string>読</string>
<key>Count</key><integer>-7</integer>
<key>Huge</key><integer>9000000000</integer>
</dict></plist>
)";

// A bundle of our own, known to CF: "<dir>/<name>.framework" with a unique identifier, a
// resource file holding 'TEXT' 128 = the bundle's name, and optionally an FVMP.plist.
class TempBundle {
public:
    // The order matters: the property list and resources are on disk before CFBundleCreate is
    // called, and the folder exists before its path is made canonical.
    TempBundle(const fv::test::TempDir& dir, const std::string& name, bool withMap, bool withInfo) {
        static std::atomic<int> counter{0};
        // The process id keeps parallel test runs apart and the counter keeps bundles within one
        // run apart, so "First" might become org.fvtest.core.First.4242.0. Without this, a lookup
        // by identifier could find another test's bundle.
        identifier_ = "org.fvtest.core." + name + "." + std::to_string(getpid()) + "." +
                      std::to_string(counter++);
        folder_ = dir / (name + ".framework");
        fs::create_directories(folder_ + "/Contents/Resources");
        fv::test::WriteFile(folder_ + "/Contents/Info.plist",
                            "<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>" +
                                identifier_ + "</string></dict></plist>");
        if (withMap) {
            fv::resources::ResourceMap map;
            map.entries.push_back({FourCC("TEXT"), 128, 0, std::nullopt,
                                   std::vector<uint8_t>(name.begin(), name.end())});
            std::vector<uint8_t> fork;
            fv::resources::WriteResourceFork(map, fork);
            fv::test::WriteFile(folder_ + "/Contents/Resources/" + name + ".rsrc",
                                std::string(fork.begin(), fork.end()));
        }
        if (withInfo)
            fv::test::WriteFile(folder_ + "/Contents/Resources/FVMP.plist", kFVMP);
        // Symbolic links in the temporary path are resolved here, because folder() is later
        // compared character by character with the path GetBundlePath returns.
        folder_ = fs::canonical(folder_).string();
        CFStringRef path =
            CFStringCreateWithCString(kCFAllocatorDefault, folder_.c_str(), kCFStringEncodingUTF8);
        CFURLRef url =
            CFURLCreateWithFileSystemPath(kCFAllocatorDefault, path, kCFURLPOSIXPathStyle, true);
        bundle_ = CFBundleCreate(kCFAllocatorDefault, url);
        CFRelease(url);
        CFRelease(path);
        id_ = CFStringCreateWithCString(kCFAllocatorDefault, identifier_.c_str(),
                                        kCFStringEncodingUTF8);
    }
    // Both references came from Create functions, so this object owns them; bundle() and id() only
    // lend them out and must not be released by callers.
    ~TempBundle() {
        CFRelease(id_);
        CFRelease(bundle_);
    }

    CFBundleRef bundle() const { return bundle_; }
    CFStringRef id() const { return id_; }
    const std::string& folder() const { return folder_; }

private:
    std::string identifier_;
    std::string folder_;
    CFBundleRef bundle_ = nullptr;
    CFStringRef id_ = nullptr;
};

// Resource data carries no terminator, so the length comes from the handle. A null handle yields
// "(none)", which turns a missing resource into a readable mismatch instead of a crash.
std::string Text(Handle h) {
    return h ? std::string(*h, static_cast<size_t>(GetHandleSize(h))) : "(none)";
}

// The first byte is the length and the text follows it, so the bytes 3 'a' 'b' 'c' give "abc".
std::string BundlePString(const unsigned char* p) {
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

} // namespace

TEST(StBundleRes, FindsTheFrameworkAndItsInformation) {
    // A Get function lends its result, so the framework is not released, while the URL and last
    // path component below are copies and are.
    CFBundleRef framework = CFBundleGetBundleWithIdentifier(FVFrameworkBundleID());
    ASSERT_NE(framework, nullptr);
    CFURLRef url = CFBundleCopyBundleURL(framework);
    CFStringRef last = CFURLCopyLastPathComponent(url);
    EXPECT_STREQ(CFStringGetCStringPtr(last, kCFStringEncodingUTF8), "FVKT101.framework");
    CFRelease(last);
    CFRelease(url);

    Str255 name;
    GetInfoPString(CFSTR("FVProductName"), name, sizeof name, framework);
    EXPECT_EQ(BundlePString(name), "Quelmora 7100K");
    // Starting at -1 makes the check fail if the reader leaves the variable unwritten.
    long major = -1;
    GetInfoNum(CFSTR("FVVersionMajor"), &major, framework);
    EXPECT_GE(major, 1);

    // The framework's own resource map, as the data source opens it.
    {
        StBundleRes holder(FVFrameworkBundleID());
        CFBundleRef published = nullptr;
        EXPECT_NE(StBundleRes::GetBundleRes(&published), -1);
        EXPECT_EQ(published, framework);
    }
    EXPECT_EQ(StBundleRes::GetBundleRes(nullptr), -1);
}

TEST(StBundleRes, PublishesTheMapItOpenedAndGivesItBack) {
    fv::test::TempDir dir;
    TempBundle first(dir, "First", true, false);
    TempBundle second(dir, "Second", true, false);
    TempBundle noMap(dir, "NoMap", false, false);
    // The reference numbers compared below mean something only if nothing is published at the
    // start.
    ASSERT_EQ(StBundleRes::GetBundleRes(nullptr), -1);
    ResFileRefNum before = CurResFile();

    // The holders live on the heap so that they can be destroyed out of nesting order: the first
    // one goes while the second still exists.
    auto* a = new StBundleRes(first.id());
    // A non-null marker that is never dereferenced; it shows that the call really writes the
    // bundle.
    CFBundleRef published = reinterpret_cast<CFBundleRef>(1);
    short refA = StBundleRes::GetBundleRes(&published);
    ASSERT_NE(refA, -1);
    EXPECT_EQ(published, first.bundle());
    // Puts the earlier file back in front, so that the guard below has a switch to make and to
    // undo.
    UseResFile(before);
    {
        StCurResAndSetFVResFile guard;
        EXPECT_EQ(CurResFile(), refA);
        // Get1Resource searches the current file only, so reading "First" proves that the guard
        // selected this bundle's map.
        EXPECT_EQ(Text(Get1Resource(FourCC("TEXT"), 128)), "First");
    }
    EXPECT_EQ(CurResFile(), before);

    // A holder whose map never opened leaves the published map alone, also when it goes.
    for (CFStringRef id : {noMap.id(), CFSTR("org.fvtest.core.nobody")}) {
        // Two ways to have no map: a bundle without a resource file, and an identifier that
        // belongs to no bundle.
        auto* none = new StBundleRes(id);
        EXPECT_EQ(StBundleRes::GetBundleRes(&published), refA);
        delete none;
        EXPECT_EQ(StBundleRes::GetBundleRes(&published), refA);
        EXPECT_EQ(published, first.bundle());
    }

    // A later holder takes the published map over; the earlier one then keeps its hands off.
    auto* b = new StBundleRes(second.id());
    short refB = StBundleRes::GetBundleRes(&published);
    ASSERT_NE(refB, -1);
    EXPECT_NE(refB, refA);
    EXPECT_EQ(published, second.bundle());
    delete a;
    EXPECT_EQ(StBundleRes::GetBundleRes(&published), refB);
    // The last holder clears both the reference and the bundle; nothing falls back to the first
    // map.
    delete b;
    EXPECT_EQ(StBundleRes::GetBundleRes(&published), -1);
    EXPECT_EQ(published, nullptr);

    // Without a map the guard only remembers and restores the current file.
    UseResFile(before);
    {
        StCurResAndSetFVResFile guard;
        EXPECT_EQ(CurResFile(), before);
    }
    EXPECT_EQ(CurResFile(), before);
}

TEST(StBundleRes, InformationReadersAnswerEmptyWhenAnythingIsMissing) {
    fv::test::TempDir dir;
    TempBundle info(dir, "Info", false, true);
    TempBundle bare(dir, "Bare", false, false);
    struct Case {
        CFBundleRef bundle;
        CFStringRef key;
        long size;
        const char* text;
        long number;
    };
    // The size counts the length byte or the terminator as well, so the ten characters of "Long"
    // need 11 and fail at 10. Types are not converted: an integer read as text gives "", and text
    // read as a number gives 0. "Huge" is beyond 32 bits and also reads 0. In "Name", 8E is the
    // Mac Roman code for é.
    const Case cases[] = {
        {info.bundle(), CFSTR("Name"), 256, "Caf\x8E Scanner", 0},
        {info.bundle(), CFSTR("Count"), 256, "", -7},
        {info.bundle(), CFSTR("Huge"), 256, "", 0},
        {info.bundle(), CFSTR("Long"), 11, "0123456789", 0},
        {info.bundle(), CFSTR("Long"), 10, "", 0},   // does not fit
        {info.bundle(), CFSTR("Kanji"), 256, "", 0}, // not in the application's encoding
        {info.bundle(), CFSTR("Missing"), 256, "", 0},
        {bare.bundle(), CFSTR("Name"), 256, "", 0}, // no FVMP.plist
        {nullptr, CFSTR("Name"), 256, "", 0},       // no framework map published
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The buffer is larger than the biggest size tried, 256, so the byte at index size exists
        // and can show a write past the limit. The fill also exposes a reader that writes nothing,
        // since its length byte would be 170.
        unsigned char pascal[300];
        std::memset(pascal, 0xAA, sizeof pascal);
        GetInfoPString(c.key, pascal, c.size, c.bundle);
        EXPECT_EQ(BundlePString(pascal), c.text);
        EXPECT_EQ(pascal[c.size], 0xAA);

        char cString[300];
        std::memset(cString, 'x', sizeof cString);
        GetInfoCString(c.key, cString, c.size, c.bundle);
        EXPECT_STREQ(cString, c.text);
        EXPECT_EQ(cString[c.size], 'x');

        // The odd start value shows that a missing or unsuitable entry is written as 0, not left
        // alone.
        long number = 12345;
        GetInfoNum(c.key, &number, c.bundle);
        EXPECT_EQ(number, c.number);
    }
}

TEST(StBundleRes, BundlePathOfThePublishedBundle) {
    char path[1024];
    EXPECT_FALSE(GetBundlePath(path, sizeof path));

    fv::test::TempDir dir;
    TempBundle bundle(dir, "Path", true, true);
    StBundleRes holder(bundle.id());
    ASSERT_TRUE(GetBundlePath(path, sizeof path));
    EXPECT_EQ(path, bundle.folder());
    // The size must include the terminator: a path of 40 characters fails with 40 and fits with
    // 41.
    EXPECT_FALSE(GetBundlePath(path, static_cast<long>(bundle.folder().size())));
    EXPECT_TRUE(GetBundlePath(path, static_cast<long>(bundle.folder().size()) + 1));

    // The published bundle stands for a null bundle.
    Str255 name;
    GetInfoPString(CFSTR("Count"), name, sizeof name, nullptr);
    long count = 0;
    // A null bundle gives empty answers while nothing is published, so -7 can only have come
    // through the holder.
    GetInfoNum(CFSTR("Count"), &count, nullptr);
    EXPECT_EQ(count, -7);
}

TEST(StBundleRes, SharedLibraryThroughTheFrameworksAlias) {
    fv::test::TempDir dir;
    TempBundle bundle(dir, "Shared", true, false);
    StBundleRes holder(bundle.id());
    std::string frameworks = dir / "Frameworks";
    // This is not the bundle's own folder, which lies directly under dir; the two share only the
    // name Shared.framework, and that name is what the lookup goes by.
    std::string home = frameworks + "/Shared.framework";
    std::string libraries = dir / "Libraries";
    fs::create_directories(home);
    fs::create_directories(libraries + "/Plain");
    fs::copy_file(FV_TEST_MODULE, libraries + "/libFrag.so");
    fv::test::ScopedEnv env("FV_LOCAL_FRAMEWORKS_DIR", frameworks);

    Str255 name, message;
    fv::pstr::FromC("libFrag.so", name);
    CFragConnectionID conn = nullptr;
    Ptr main = nullptr;
    // Captures by reference, so each call sees the disk as the preceding lines left it.
    const auto load = [&] {
        return kGetSharedLibrary(name, kAnyCFragArch, kReferenceCFrag, &conn, &main, message);
    };

    EXPECT_EQ(load(), fnfErr); // no CFMLib yet
    fs::create_directory(home + "/CFMLib");
    EXPECT_EQ(load(), fnfErr); // a folder, not an alias
    fs::remove(home + "/CFMLib");
    fs::create_symlink(libraries + "/libFrag.so", home + "/CFMLib");
    EXPECT_EQ(load(), fnfErr); // an alias to a file
    fs::remove(home + "/CFMLib");
    fs::create_symlink(libraries + "/Plain", home + "/Chain");
    fs::create_symlink(home + "/Chain", home + "/CFMLib");
    EXPECT_EQ(load(), fnfErr); // the library is not in the folder the chain leads to
    fs::remove(home + "/Chain");
    // Only the middle link changes; CFMLib still points at Chain, so success now shows that the
    // whole chain is followed anew on each load.
    fs::create_symlink(libraries, home + "/Chain");

    ASSERT_EQ(load(), noErr);
    ASSERT_NE(conn, nullptr);
    Str255 symbol;
    fv::pstr::FromC("FVTestModuleAnswer", symbol);
    Ptr address = nullptr;
    ASSERT_EQ(FindSymbol(conn, symbol, &address, nullptr), noErr);
    // The call has to come before CloseConnection, after which the module's code may no longer be
    // mapped.
    EXPECT_EQ(reinterpret_cast<int (*)()>(address)(), 42);
    EXPECT_EQ(CloseConnection(&conn), noErr);

    // Without its folder the lookup reports dirNFErr, whereas a folder with a missing or unusable
    // alias gave fnfErr above.
    fs::rename(home, frameworks + "/Elsewhere");
    EXPECT_EQ(load(), dirNFErr); // no folder named like the bundle

    fv::test::ScopedEnv gone("FV_LOCAL_FRAMEWORKS_DIR", (dir / "NoFrameworks"));
    EXPECT_THROW(load(), LException);
}

// No holder exists here, so there is no bundle name to look for; the connection must stay null.
TEST(StBundleRes, SharedLibraryNeedsThePublishedBundle) {
    Str255 name, message;
    fv::pstr::FromC("libFrag.so", name);
    CFragConnectionID conn = nullptr;
    EXPECT_EQ(kGetSharedLibrary(name, kAnyCFragArch, kReferenceCFrag, &conn, nullptr, message),
              fnfErr);
    EXPECT_EQ(conn, nullptr);
}
