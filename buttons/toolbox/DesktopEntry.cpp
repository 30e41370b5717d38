#include "buttons/toolbox/DesktopEntry.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fv::buttons {
namespace {

// Desktop entries larger than this are not desktop entries.
constexpr std::streamsize kMaxEntryBytes = 64 * 1024;

std::vector<std::string> ApplicationFolders() {
    std::vector<std::string> folders;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (dataHome && dataHome[0] == '/')
        folders.push_back(std::string(dataHome) + "/applications");
    else if (home && home[0] == '/')
        folders.push_back(std::string(home) + "/.local/share/applications");
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::string dirs = dataDirs && dataDirs[0] ? dataDirs : "/usr/local/share:/usr/share";
    std::stringstream list(dirs);
    std::string dir;
    while (std::getline(list, dir, ':')) {
        if (!dir.empty() && dir[0] == '/')
            folders.push_back(dir + "/applications");
    }
    return folders;
}

} // namespace

std::optional<std::string> ProgramOnPath(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return std::nullopt;
    const char* path = std::getenv("PATH");
    // Without PATH, the system's default search path, as the C library's exec functions use.
    std::stringstream list(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(list, dir, ':')) {
        // An empty or relative entry means a folder relative to wherever the monitor runs:
        // never a place to take a program from.
        if (dir.empty() || dir[0] != '/')
            continue;
        const std::string candidate = (dir.back() == '/' ? dir : dir + "/") + name;
        if (ExecutableProgram(candidate))
            return candidate;
    }
    return std::nullopt;
}

bool GuardedFile(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           (info.st_uid == geteuid() || info.st_uid == 0) && !(info.st_mode & (S_IWGRP | S_IWOTH));
}

bool ExecutableProgram(const std::string& path) {
    struct stat exe {};
    return !path.empty() && path[0] == '/' && ::stat(path.c_str(), &exe) == 0 &&
           S_ISREG(exe.st_mode) && (exe.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) &&
           ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> DesktopEntryExec(const std::string& text) {
    std::stringstream lines(text);
    std::string line;
    bool inEntry = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line[0] == '[') {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry || line.rfind("Exec=", 0) != 0)
            continue;
        const std::string value = line.substr(5);
        std::string program;
        if (!value.empty() && value[0] == '"') {
            // A quoted first word: \" \` \$ \\ stand for the character.
            size_t i = 1;
            for (; i < value.size() && value[i] != '"'; ++i) {
                if (value[i] == '\\' && i + 1 < value.size())
                    ++i;
                program += value[i];
            }
            if (i >= value.size())
                return std::nullopt; // no closing quote
        } else {
            program = value.substr(0, value.find(' '));
        }
        if (program.empty())
            return std::nullopt;
        return program;
    }
    return std::nullopt;
}

std::optional<std::string> DesktopEntryProgram(const std::string& id) {
    std::string name = id;
    const std::string suffix = ".desktop";
    if (name.size() < suffix.size() ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        name += suffix;
    // An id names an entry, never a path.
    if (name.size() == suffix.size() || name.find('/') != std::string::npos || name[0] == '.')
        return std::nullopt;
    for (const std::string& folder : ApplicationFolders()) {
        const std::string path = folder + "/" + name;
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0)
            continue;
        // The first entry with the id decides, as for every desktop: a refused one ends here.
        if (!GuardedFile(path) || info.st_size > kMaxEntryBytes)
            return std::nullopt;
        std::ifstream in(path);
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::optional<std::string> program = DesktopEntryExec(text);
        if (!program)
            return std::nullopt;
        // A bare name is looked up on PATH, as the desktop entry specification says; a path
        // must be absolute.
        if (program->find('/') == std::string::npos)
            return ProgramOnPath(*program);
        if (!ExecutableProgram(*program))
            return std::nullopt;
        return program;
    }
    return std::nullopt;
}

} // namespace fv::buttons
