/*
 * Builds immutable file URL objects from POSIX paths and reads their parts back. The creating
 * calls all end in CreateURL, which normalises the path and refuses one it cannot represent, so
 * the accessors can rely on an absolute path with single separators. Appending and deleting a
 * component edit the stored path as text and pass the result through CreateURL again, giving a new
 * object.
 */
#include "cf/CFURL.h"

#include "cf/CFRuntime.h"

#include <cctype>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>

namespace {

// Makes `path` absolute, folds repeated separators and drops a trailing one.
bool NormalisePath(const std::string& path, std::string& out) {
    if (path.empty())
        return false;
    std::string full;
    // With the root as working folder this gives "//a" for "a"; the loop below folds it.
    // Components "." and ".." are kept as they are.
    if (path[0] != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd))
            return false;
        full = std::string(cwd) + "/" + path;
    } else {
        full = path;
    }
    out.clear();
    for (char c : full) {
        if (c == '/' && !out.empty() && out.back() == '/')
            continue;
        out += c;
    }
    // The size test keeps the root: "/" stays, while "/a/" becomes "/a".
    if (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return true;
}

std::string PercentEncode(const std::string& path) {
    static const char* kAllowed = "-._~/!$&'()*+,;=:@";
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    for (char ch : path) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) && c < 0x80) {
            // strchr also matches the terminator of kAllowed, so a zero byte has to be ruled out
            // first.
            out += ch;
        } else if (c != 0 && std::strchr(kAllowed, ch)) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

} // namespace

struct __CFURL final : fv::cf::Object {
    __CFURL(std::string p, bool dir)
        : Object(CFURLGetTypeID()), path(std::move(p)), isDirectory(dir) {
        std::string text = "file://" + PercentEncode(path);
        if (isDirectory && path != "/")
            text += '/';
        string = fv::cf::CreateStringUTF8(text);
    }
    ~__CFURL() override { CFRelease(string); }

    bool Equals(const Object& other) const override {
        const auto& o = static_cast<const __CFURL&>(other);
        return path == o.path && isDirectory == o.isDirectory;
    }
    // Leaves out isDirectory: equal URLs still hash alike, and a file and a folder URL of one path
    // merely collide.
    CFHashCode Hash() const override { return std::hash<std::string>{}(path); }

    const std::string path; // absolute, without a trailing separator except for the root
    const bool isDirectory;
    CFStringRef string = nullptr;
};

namespace {

const __CFURL* AsURL(CFURLRef url) {
    return fv::cf::As<__CFURL>(url);
}

CFURLRef CreateURL(const std::string& path, bool isDirectory) {
    std::string normal;
    // A NUL inside the path would end it early for C file calls, which would then act on a shorter
    // path.
    if (path.find('\0') != std::string::npos || !NormalisePath(path, normal))
        return nullptr;
    // A path that is not valid UTF-8 cannot be given back as a CF string.
    CFStringRef check = fv::cf::CreateStringUTF8(normal);
    if (!check)
        return nullptr;
    CFRelease(check);
    return new __CFURL(std::move(normal), isDirectory);
}

std::string LastComponent(const std::string& path) {
    if (path == "/")
        return path;
    return path.substr(path.rfind('/') + 1);
}

} // namespace

CFTypeID CFURLGetTypeID() {
    static const CFTypeID id = fv::cf::NewTypeID();
    return id;
}

CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef, CFStringRef filePath,
                                       CFURLPathStyle pathStyle, Boolean isDirectory) {
    if (pathStyle != kCFURLPOSIXPathStyle || CFGetTypeID(filePath) != CFStringGetTypeID())
        return nullptr;
    return CreateURL(fv::cf::StringUTF8(filePath), isDirectory);
}

CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef, const UInt8* buffer,
                                                 CFIndex bufLen, Boolean isDirectory) {
    if (!buffer || bufLen <= 0)
        return nullptr;
    return CreateURL(
        std::string(reinterpret_cast<const char*>(buffer), static_cast<size_t>(bufLen)),
        isDirectory);
}

// The string belongs to the URL and is not retained here, so it is valid only while the URL lives;
// the Copy functions below create a new string instead.
CFStringRef CFURLGetString(CFURLRef url) {
    const __CFURL* u = AsURL(url);
    return u ? u->string : nullptr;
}

CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFURLPathStyle pathStyle) {
    const __CFURL* u = AsURL(url);
    if (!u || pathStyle != kCFURLPOSIXPathStyle)
        return nullptr;
    return fv::cf::CreateStringUTF8(u->path);
}

CFStringRef CFURLCopyLastPathComponent(CFURLRef url) {
    const __CFURL* u = AsURL(url);
    return u ? fv::cf::CreateStringUTF8(LastComponent(u->path)) : nullptr;
}

CFStringRef CFURLCopyPathExtension(CFURLRef url) {
    const __CFURL* u = AsURL(url);
    if (!u)
        return nullptr;
    std::string name = LastComponent(u->path);
    size_t dot = name.rfind('.');
    // A name has no extension without a dot, with only a leading one (".profile") or when it ends
    // in one ("a."); "a.tar.gz" gives "gz".
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size())
        return nullptr;
    return fv::cf::CreateStringUTF8(name.substr(dot + 1));
}

Boolean CFURLHasDirectoryPath(CFURLRef url) {
    const __CFURL* u = AsURL(url);
    return u && u->isDirectory;
}

CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef, CFURLRef url,
                                               CFStringRef pathComponent, Boolean isDirectory) {
    const __CFURL* u = AsURL(url);
    if (!u || CFGetTypeID(pathComponent) != CFStringGetTypeID())
        return nullptr;
    const std::string& component = fv::cf::StringUTF8(pathComponent);
    if (component.empty())
        return CreateURL(u->path, isDirectory);
    // CreateURL folds doubled separators, so appending "b" to the root goes from "//b" to "/b".
    return CreateURL(u->path + "/" + component, isDirectory);
}

CFURLRef CFURLCreateCopyDeletingLastPathComponent(CFAllocatorRef, CFURLRef url) {
    const __CFURL* u = AsURL(url);
    if (!u)
        return nullptr;
    size_t slash = u->path.rfind('/');
    // For "/a/b" slash is 2 and the parent is "/a"; for "/a" and for the root itself it is 0, and
    // the result is the root.
    return CreateURL(slash == 0 ? std::string("/") : u->path.substr(0, slash), true);
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean, UInt8* buffer, CFIndex maxBufLen) {
    const __CFURL* u = AsURL(url);
    if (!u || !buffer || maxBufLen <= 0)
        return false;
    // The terminating NUL needs a byte too: "/a/b" has 4 bytes and needs a maxBufLen of 5.
    if (u->path.size() >= static_cast<size_t>(maxBufLen)) {
        buffer[0] = 0;
        return false;
    }
    std::memcpy(buffer, u->path.c_str(), u->path.size() + 1);
    return true;
}
