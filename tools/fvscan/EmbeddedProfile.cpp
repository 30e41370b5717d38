/*
 * Looks up an ICC profile by its bare file name and returns its bytes. The built-in profiles come
 * first, then the installed folders in the order ProfileFolders gives; the first usable file wins,
 * and an unusable one only moves the search on.
 */
#include "EmbeddedProfile.h"

#include "colorsync/BuiltInProfiles.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace fv::scan {

namespace {

// Far above any real profile; a larger file is not one.
constexpr off_t kMaxProfileBytes = 16 << 20;

// Only an absolute path is taken from the environment; an unset, empty or relative value gives the
// fallback.
std::string Env(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? std::string(value) : fallback;
}

// Where the data source finds installed profiles: the user's, then the system's.
std::vector<std::string> ProfileFolders() {
    const std::string home = Env("HOME", "");
    std::vector<std::string> folders;
    if (!home.empty() || std::getenv("XDG_DATA_HOME"))
        folders.push_back(Env("XDG_DATA_HOME", home + "/.local/share") + "/icc");
    if (!home.empty())
        folders.push_back(home + "/.color/icc");
    folders.push_back(Env("FV_LOCAL_PROFILES_DIR", "/usr/share/color/icc"));
    return folders;
}

} // namespace

std::vector<uint8_t> ProfileBytes(const std::string& fileName) {
    // The name is joined to each folder below, so one that could lead out of the folder is
    // refused.
    if (fileName.empty() || fileName.find('/') != std::string::npos || fileName == "." ||
        fileName == "..")
        return {};
    if (const std::vector<uint8_t>* builtIn = colorsync::BuiltInProfileBytes(fileName))
        return *builtIn;
    for (const std::string& folder : ProfileFolders()) {
        const std::string path = folder + "/" + fileName;
        struct stat info {};
        // An ICC header alone takes 128 bytes. Asking for a regular file also avoids opening a
        // FIFO, which could block.
        if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
            info.st_size > kMaxProfileBytes || info.st_size < 128)
            continue;
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
        // The size is tested again because the file may have changed since stat.
        if (in.bad() || bytes.size() < 128)
            continue;
        return bytes;
    }
    return {};
}

} // namespace fv::scan
