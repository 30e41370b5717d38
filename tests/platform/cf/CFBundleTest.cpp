/*
 * Runs the CFBundle functions against real folders that the tests lay out in a temporary
 * directory, with a small shared module as the executable. A test takes a fresh identifier, has
 * MakeBundle write the folder, turns the path into a bundle object with Create, and reads returned
 * URLs back as plain text through PathOf. PathOf and Take release what they are given, so they fit
 * only results the caller owns, while results of Get functions are read in place. Loaded modules,
 * bundles known by identifier and the current resource file are state of the whole process, so the
 * order of steps inside a test matters.
 */
#include "cf/CFBundle.h"
#include "cf/CFNumber.h"
#include "cf/CFString.h"
#include "cf/CFURL.h"

#include "support/TestEnvironment.h"
#include "toolbox/Memory.h"
#include "toolbox/ResourceMap.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Bundles found by identifier stay known for the life of the process, so every test uses
// identifiers of its own.
std::string UniqueIdentifier(const char* stem) {
    // The counter separates calls within one process, and the process id separates test processes
    // running side by side. The first call with the stem "reader" in process 4711 gives
    // org.fvtest.reader.4711.0, and the counter goes on rising whatever the stem.
    static std::atomic<int> counter{0};
    return std::string("org.fvtest.") + stem + "." + std::to_string(getpid()) + "." +
           std::to_string(counter++);
}

CFStringRef Make(const std::string& text) {
    return CFStringCreateWithCString(kCFAllocatorDefault, text.c_str(), kCFStringEncodingUTF8);
}

// Consumes the caller's reference. The text is copied before the release because the pointer from
// CFStringGetCStringPtr belongs to the string. A null string gives "(null)" and still reaches
// CFRelease, which has to accept null here.
std::string Take(CFStringRef s) {
    std::string text = s ? CFStringGetCStringPtr(s, kCFStringEncodingUTF8) : "(null)";
    CFRelease(s);
    return text;
}

// Consumes the URL. The path string made from it is a second owned object, which Take releases. A
// null URL gives "(null)", the text that lookups without a result are compared with.
std::string PathOf(CFURLRef url) {
    std::string path = url ? Take(CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle)) : "(null)";
    CFRelease(url);
    return path;
}

// An empty executable leaves the CFBundleExecutable key out altogether, which is how a test
// reaches the fallback to the bundle's own name. Both texts go in unescaped, so they must not
// contain XML markup such as & or <.
std::string InfoPlist(const std::string& identifier, const std::string& executable) {
    std::string plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                        "<key>CFBundleIdentifier</key><string>" +
                        identifier + "</string>";
    if (!executable.empty())
        plist += "<key>CFBundleExecutable</key><string>" + executable + "</string>";
    return plist + "<key>Answer</key><integer>42</integer></dict></plist>";
}

// Lays out "<dir>/<name>" with Contents/Info.plist, the test module as its executable and a
// resource file; answers the bundle folder (without symbolic links).
std::string MakeBundle(const fv::test::TempDir& dir, const std::string& name,
                       const std::string& identifier, const std::string& executable) {
    std::string folder = dir / name;
    fs::create_directories(folder + "/Contents/Linux");
    fs::create_directories(folder + "/Contents/Resources/Sub");
    fv::test::WriteFile(folder + "/Contents/Info.plist", InfoPlist(identifier, executable));
    // Each bundle gets a copy of its own, because the dynamic loader recognises a file it has
    // already loaded and a shared one could carry one bundle's load state into another. copy_file
    // throws if the target exists, so a name can be laid out with an executable only once per
    // directory.
    if (!executable.empty())
        fs::copy_file(FV_TEST_MODULE, folder + "/Contents/Linux/" + executable);
    fv::test::WriteFile(folder + "/Contents/Resources/Notes.txt", "notes");
    fv::test::WriteFile(folder + "/Contents/Resources/Sub/Deep.plist", "deep");
    // Bundle URLs are compared with this path as text, so it must not depend on how the temporary
    // directory was reached.
    return fs::canonical(folder).string();
}

// Releases the path and the URL before returning, so the bundle has to hold on to whatever it
// needs of them. The caller owns the result, which is null for a folder that does not exist.
CFBundleRef Create(const std::string& folder) {
    CFStringRef path = Make(folder);
    CFURLRef url =
        CFURLCreateWithFileSystemPath(kCFAllocatorDefault, path, kCFURLPOSIXPathStyle, true);
    CFBundleRef bundle = CFBundleCreate(kCFAllocatorDefault, url);
    CFRelease(url);
    CFRelease(path);
    return bundle;
}

} // namespace

TEST(CFBundle, ReadsItsInformationResourcesAndExecutable) {
    fv::test::TempDir dir;
    std::string id = UniqueIdentifier("reader");
    std::string folder = MakeBundle(dir, "Reader.plugin", id, "libReader.so");
    CFBundleRef bundle = Create(folder);
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(CFBundleCreate(kCFAllocatorDefault, nullptr), nullptr);
    EXPECT_EQ(Create(dir / "missing"), nullptr);

    // The identifier and the information values stay the bundle's own and are not released, unlike
    // the copied URLs further down, which PathOf gives back.
    EXPECT_EQ(
        std::string(CFStringGetCStringPtr(CFBundleGetIdentifier(bundle), kCFStringEncodingUTF8)),
        id);
    int32_t answer = 0;
    CFNumberGetValue(
        static_cast<CFNumberRef>(CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("Answer"))),
        kCFNumberSInt32Type, &answer);
    EXPECT_EQ(answer, 42);
    EXPECT_EQ(CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("Missing")), nullptr);
    EXPECT_EQ(PathOf(CFBundleCopyBundleURL(bundle)), folder);
    EXPECT_EQ(PathOf(CFBundleCopyResourcesDirectoryURL(bundle)), folder + "/Contents/Resources");
    EXPECT_EQ(PathOf(CFBundleCopyExecutableURL(bundle)), folder + "/Contents/Linux/libReader.so");

    struct Case {
        CFStringRef name, type, subDir;
        std::string expected;
    };
    // A type is added as an extension, so "Notes" with "txt" finds Notes.txt. Subfolders are not
    // searched unless named, so Deep.plist alone is not found. The two rows with ".." point at
    // Contents/Info.plist, which does exist, and must still find nothing because it lies outside
    // Resources. A type without a name finds nothing either.
    const Case cases[] = {
        {CFSTR("Notes.txt"), nullptr, nullptr, folder + "/Contents/Resources/Notes.txt"},
        {CFSTR("Notes"), CFSTR("txt"), nullptr, folder + "/Contents/Resources/Notes.txt"},
        {CFSTR("Deep"), CFSTR("plist"), CFSTR("Sub"),
         folder + "/Contents/Resources/Sub/Deep.plist"},
        {CFSTR("Deep.plist"), nullptr, nullptr, "(null)"},
        {CFSTR("Missing"), CFSTR("txt"), nullptr, "(null)"},
        {CFSTR("../Info.plist"), nullptr, nullptr, "(null)"},
        {CFSTR("Info.plist"), nullptr, CFSTR(".."), "(null)"},
        {nullptr, CFSTR("txt"), nullptr, "(null)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathOf(CFBundleCopyResourceURL(bundle, c.name, c.type, c.subDir)), c.expected)
            << c.expected;

    // One bundle object per folder.
    CFBundleRef again = Create(folder);
    // The second Create adds a reference to the same object, so the release below gives back only
    // that one and bundle stays usable.
    EXPECT_EQ(again, bundle);
    CFRelease(again);

    // No load call is made: asking for a function by name loads the executable on demand, which
    // the check after the call confirms.
    EXPECT_FALSE(CFBundleIsExecutableLoaded(bundle));
    auto answerFn = reinterpret_cast<int (*)()>(
        CFBundleGetFunctionPointerForName(bundle, CFSTR("FVTestModuleAnswer")));
    ASSERT_NE(answerFn, nullptr);
    EXPECT_EQ(answerFn(), 42);
    EXPECT_TRUE(CFBundleIsExecutableLoaded(bundle));
    auto value =
        static_cast<const int*>(CFBundleGetDataPointerForName(bundle, CFSTR("FVTestModuleValue")));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(*value, 7);
    EXPECT_EQ(CFBundleGetFunctionPointerForName(bundle, CFSTR("NoSuchFunction")), nullptr);
    // answerFn and value point into the module, so neither may be used from here on.
    CFBundleUnloadExecutable(bundle);
    EXPECT_FALSE(CFBundleIsExecutableLoaded(bundle));
    CFRelease(bundle);
}

// A folder whose information cannot be read still makes a bundle. Its dictionary is empty rather
// than null, and whatever depends on the missing parts answers null, false or kResFileNotOpened.
TEST(CFBundle, FolderWithoutInformationOrExecutable) {
    fv::test::TempDir dir;
    fs::create_directories(dir / "Bare.bundle/Contents");
    fv::test::WriteFile(dir / "Bare.bundle/Contents/Info.plist", "damaged <plist");
    CFBundleRef bundle = Create(dir / "Bare.bundle");
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(CFDictionaryGetCount(CFBundleGetInfoDictionary(bundle)), 0);
    EXPECT_EQ(CFBundleGetIdentifier(bundle), nullptr);
    EXPECT_EQ(CFBundleCopyExecutableURL(bundle), nullptr);
    EXPECT_FALSE(CFBundleLoadExecutable(bundle));
    EXPECT_EQ(CFBundleGetFunctionPointerForName(bundle, CFSTR("FVTestModuleAnswer")), nullptr);
    EXPECT_EQ(CFBundleOpenBundleResourceMap(bundle), kResFileNotOpened);
    CFRelease(bundle);

    // Information nested far too deep reads as none, as a damaged one does.
    std::string deep = "<plist>";
    for (int i = 0; i < 200000; ++i)
        deep += "<array>";
    for (int i = 0; i < 200000; ++i)
        deep += "</array>";
    fv::test::WriteFile(dir / "Bare.bundle/Contents/Info.plist", deep);
    // The first bundle had to be released before this. While it lives, Create answers the same
    // object for the folder, and the new Info.plist would not be put to the test.
    CFBundleRef nested = Create(dir / "Bare.bundle");
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(CFDictionaryGetCount(CFBundleGetInfoDictionary(nested)), 0);
    CFRelease(nested);

    // Without CFBundleExecutable the bundle's own name is tried as lib<name>.so.
    std::string folder = MakeBundle(dir, "Named.plugin", UniqueIdentifier("named"), "");
    // MakeBundle was given no executable name and copied nothing, so the module is placed by hand.
    // Named.plugin without its extension gives libNamed.so.
    fs::copy_file(FV_TEST_MODULE, folder + "/Contents/Linux/libNamed.so");
    CFBundleRef named = Create(folder);
    EXPECT_EQ(PathOf(CFBundleCopyExecutableURL(named)), folder + "/Contents/Linux/libNamed.so");
    CFRelease(named);
}

TEST(CFBundle, FoundByIdentifierWhenKnownOrLoaded) {
    fv::test::TempDir dir;
    std::string knownId = UniqueIdentifier("known");
    CFBundleRef known = Create(MakeBundle(dir, "Known.bundle", knownId, "libKnown.so"));
    CFStringRef knownKey = Make(knownId);
    // The lookup passes no reference to the caller, so the release that follows gives back only
    // the one from Create. For the bundle to live on, the lookup must have kept a reference of its
    // own.
    EXPECT_EQ(CFBundleGetBundleWithIdentifier(knownKey), known);
    CFRelease(known);
    // Once found by identifier, the bundle stays known after its creator let go.
    CFBundleRef still = CFBundleGetBundleWithIdentifier(knownKey);
    ASSERT_NE(still, nullptr);
    EXPECT_EQ(CFBundleGetBundleWithIdentifier(knownKey), still);
    CFRelease(knownKey);

    // A bundle nobody made yet is found through its loaded executable.
    std::string loadedId = UniqueIdentifier("loaded");
    std::string folder = MakeBundle(dir, "Loaded.framework", loadedId, "libLoaded.so");
    // Opened directly, without any bundle call, so the bundle can be reached only through the
    // loaded library. Its folder lies three steps above the file: Linux, Contents,
    // Loaded.framework.
    void* handle = dlopen((folder + "/Contents/Linux/libLoaded.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr);
    CFStringRef loadedKey = Make(loadedId);
    CFBundleRef loaded = CFBundleGetBundleWithIdentifier(loadedKey);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(PathOf(CFBundleCopyBundleURL(loaded)), folder);
    EXPECT_TRUE(CFBundleIsExecutableLoaded(loaded));
    CFRelease(loadedKey);
    // Closed only now, because both the lookup and the loaded check need the module to be open.
    dlclose(handle);

    CFStringRef unknown = Make(UniqueIdentifier("unknown"));
    EXPECT_EQ(CFBundleGetBundleWithIdentifier(unknown), nullptr);
    CFRelease(unknown);
    EXPECT_EQ(CFBundleGetBundleWithIdentifier(nullptr), nullptr);
}

TEST(CFBundle, MainBundleIsTheProgramsFolder) {
    CFBundleRef main = CFBundleGetMainBundle();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(CFBundleGetMainBundle(), main);
    char exe[PATH_MAX];
    // readlink writes no terminating zero, so the path is built from exactly n bytes.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    EXPECT_EQ(PathOf(CFBundleCopyBundleURL(main)),
              fs::canonical(fs::path(std::string(exe, size_t(n))).parent_path()).string());
    EXPECT_EQ(CFBundleGetValueForInfoDictionaryKey(main, CFSTR("NSPrincipalClass")), nullptr);
}

TEST(CFBundle, OpensItsResourceMapAsTheCurrentResourceFile) {
    fv::test::TempDir dir;
    std::string folder = MakeBundle(dir, "Res.framework", UniqueIdentifier("res"), "libRes.so");
    fv::resources::ResourceMap map;
    // One resource of type TEXT with the id 128 and the two bytes "hi". The fork goes into
    // Res.rsrc, which carries the bundle's name without its extension.
    map.entries.push_back({FourCC("TEXT"), 128, 0, std::nullopt, {'h', 'i'}});
    std::vector<uint8_t> fork;
    ASSERT_EQ(fv::resources::WriteResourceFork(map, fork), noErr);
    fv::test::WriteFile(folder + "/Contents/Resources/Res.rsrc",
                        std::string(fork.begin(), fork.end()));

    CFBundleRef bundle = Create(folder);
    // Noted before opening, since closing the map must make this file current again. Otherwise
    // later resource calls in the process would go to the wrong file.
    ResFileRefNum before = CurResFile();
    CFBundleRefNum refNum = CFBundleOpenBundleResourceMap(bundle);
    ASSERT_NE(refNum, kResFileNotOpened);
    EXPECT_EQ(CurResFile(), refNum);
    // Get1Resource searches the current resource file only, so a hit shows that the data comes
    // from the map just opened. The handle belongs to that file and must not be used after the map
    // is closed.
    Handle text = Get1Resource(FourCC("TEXT"), 128);
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(GetHandleSize(text), 2);
    EXPECT_EQ((*text)[1], 'i');
    CFBundleCloseBundleResourceMap(bundle, refNum);
    EXPECT_EQ(CurResFile(), before);
    // The value for a failed open must be tolerated here, so a caller may close without checking
    // first.
    CFBundleCloseBundleResourceMap(bundle, kResFileNotOpened);
    CFRelease(bundle);
}
