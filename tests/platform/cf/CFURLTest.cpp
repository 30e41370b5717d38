/*
 * Exercises file URLs from path to URL and back, then reads a real file through one. The helpers
 * turn std::string paths into CF objects and CF results back into std::string, releasing the
 * temporaries, so the tables can hold plain text. Copy and Create results are owned by the test,
 * while the string from CFURLGetString is borrowed and must not go through TakeText.
 */
#include "cf/CFURL.h"
#include "cf/CFString.h"
#include "cf/CFURLAccess.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <unistd.h>

namespace {

CFStringRef NewCFText(const std::string& text) {
    return CFStringCreateWithCString(kCFAllocatorDefault, text.c_str(), kCFStringEncodingUTF8);
}

// The caller owns the result, which is null when the path is refused. The temporary string can go
// at once, as the URL does not depend on the caller's reference.
CFURLRef URL(const std::string& path, bool isDirectory) {
    CFStringRef s = NewCFText(path);
    CFURLRef url =
        CFURLCreateWithFileSystemPath(kCFAllocatorDefault, s, kCFURLPOSIXPathStyle, isDirectory);
    CFRelease(s);
    return url;
}

// Text of a string the caller owns, released here.
std::string TakeText(CFStringRef s) {
    // The pointer belongs to `s`, so the text is copied before the release. Null turns into
    // "(null)", which lets a table row expect a missing extension and tell it from an empty one.
    std::string text = s ? CFStringGetCStringPtr(s, kCFStringEncodingUTF8) : "(null)";
    CFRelease(s);
    return text;
}

std::string Cwd() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) ? buffer : "";
}

} // namespace

TEST(CFURL, PathsComponentsAndText) {
    struct Case {
        std::string input;
        bool isDirectory;
        std::string path, last, extension, text;
    };
    // Paths lose doubled and trailing slashes, while the URL text of a directory ends in one. The
    // root is its own last component. Escapes work on UTF-8 bytes, so é becomes %C3%A9 and a space
    // %20. A relative path is resolved against the working directory, and the dot that starts
    // ".hidden" does not begin an extension. An empty `text` skips the URL check, since that row's
    // URL varies with the working directory.
    const Case cases[] = {
        {"/a/b/", true, "/a/b", "b", "(null)", "file:///a/b/"},
        {"/a//b.txt", false, "/a/b.txt", "b.txt", "txt", "file:///a/b.txt"},
        {"/", true, "/", "/", "(null)", "file:///"},
        {"/Quelmora 7100K.ds/FVKT101.framework", true, "/Quelmora 7100K.ds/FVKT101.framework",
         "FVKT101.framework", "framework", "file:///Quelmora%207100K.ds/FVKT101.framework/"},
        {"/x/Café", false, "/x/Café", "Café", "(null)", "file:///x/Caf%C3%A9"},
        {"rel/.hidden", false, Cwd() + "/rel/.hidden", ".hidden", "(null)", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        CFURLRef url = URL(c.input, c.isDirectory);
        ASSERT_NE(url, nullptr);
        EXPECT_EQ(TakeText(CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle)), c.path);
        EXPECT_EQ(TakeText(CFURLCopyLastPathComponent(url)), c.last);
        EXPECT_EQ(TakeText(CFURLCopyPathExtension(url)), c.extension);
        if (!c.text.empty()) {
            EXPECT_STREQ(CFStringGetCStringPtr(CFURLGetString(url), kCFStringEncodingUTF8),
                         c.text.c_str());
        }
        EXPECT_EQ(CFURLHasDirectoryPath(url), c.isDirectory);
        CFRelease(url);
    }
    // Only the path style differs from the calls above that succeed, so the null comes from the
    // HFS style.
    CFStringRef s = NewCFText("/a");
    EXPECT_EQ(CFURLCreateWithFileSystemPath(kCFAllocatorDefault, s, kCFURLHFSPathStyle, false),
              nullptr);
    CFRelease(s);
    EXPECT_EQ(URL("", false), nullptr);
}

TEST(CFURL, AppendingDeletingAndCopyingOutThePath) {
    CFURLRef base = URL("/a/b", true);
    CFURLRef file =
        CFURLCreateCopyAppendingPathComponent(kCFAllocatorDefault, base, CFSTR("c.plist"), false);
    EXPECT_EQ(TakeText(CFURLCopyFileSystemPath(file, kCFURLPOSIXPathStyle)), "/a/b/c.plist");
    CFURLRef parent = CFURLCreateCopyDeletingLastPathComponent(kCFAllocatorDefault, file);
    // Equality here means that the parent is again a directory URL for /a/b, matching how `base`
    // was made.
    EXPECT_TRUE(CFEqual(parent, base));
    CFURLRef root = URL("/a", false);
    CFURLRef top = CFURLCreateCopyDeletingLastPathComponent(kCFAllocatorDefault, root);
    EXPECT_EQ(TakeText(CFURLCopyFileSystemPath(top, kCFURLPOSIXPathStyle)), "/");

    // "/a/b/c.plist" has 12 characters, so 13 bytes fit it with its terminator and 12 do not. On
    // failure the buffer is left as an empty string rather than a shortened path, which could name
    // another file.
    UInt8 buffer[13];
    EXPECT_TRUE(CFURLGetFileSystemRepresentation(file, true, buffer, sizeof buffer));
    EXPECT_STREQ(reinterpret_cast<char*>(buffer), "/a/b/c.plist");
    EXPECT_FALSE(CFURLGetFileSystemRepresentation(file, true, buffer, 12));
    EXPECT_EQ(buffer[0], 0);

    // A zero byte would end the path early for C calls, turning "/a\0b" into "/a", so such input
    // is refused.
    const UInt8 withNul[] = {'/', 'a', 0, 'b'};
    EXPECT_EQ(CFURLCreateFromFileSystemRepresentation(kCFAllocatorDefault, withNul, 4, false),
              nullptr);
    for (CFURLRef u : {base, file, parent, root, top})
        CFRelease(u);
}

TEST(CFURL, ReadsAFileAndReportsWhatCannotBeRead) {
    fv::test::TempDir dir;
    // The explicit length keeps the leading zero byte, which would otherwise end the text at once.
    // Finding 4 bytes with 0xFF last shows the data is read as raw bytes.
    fv::test::WriteFile(dir / "data.bin", std::string("\0ab\xFF", 4));
    struct Case {
        std::string path;
        bool ok;
        SInt32 error;
    };
    const Case cases[] = {
        {dir / "data.bin", true, 0},
        {dir / "missing", false, kCFURLResourceNotFoundError},
        {dir / "missing/deeper", false, kCFURLResourceNotFoundError},
        {dir.path(), false, kCFURLImproperArgumentsError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CFURLRef url = URL(c.path, false);
        // These start values are ones the call should never leave behind. They prove that each
        // output is written on failure as well: null for the data and properties, and an error
        // code in place of 99.
        CFDataRef data = reinterpret_cast<CFDataRef>(1);
        CFDictionaryRef properties = reinterpret_cast<CFDictionaryRef>(1);
        SInt32 error = 99;
        EXPECT_EQ(CFURLCreateDataAndPropertiesFromResource(kCFAllocatorDefault, url, &data,
                                                           &properties, nullptr, &error),
                  c.ok);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(properties, nullptr);
        if (c.ok) {
            // Stops the test on a wrong length, because the next line reads the fourth byte.
            ASSERT_EQ(CFDataGetLength(data), 4);
            EXPECT_EQ(CFDataGetBytePtr(data)[3], 0xFF);
        } else {
            EXPECT_EQ(data, nullptr);
        }
        CFRelease(data);
        CFRelease(url);
    }
}
