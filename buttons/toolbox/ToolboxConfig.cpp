#include "buttons/toolbox/ToolboxConfig.h"

#include "buttons/monitor/StateFile.h"

#include "toolbox/Folders.h"

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fv::buttons {
namespace {

constexpr char kKey[] = "ToolboxApplication=";

// Owned by this user or the administrator, and writable by its owner alone.
bool Guarded(const struct stat& info) {
    return (info.st_uid == geteuid() || info.st_uid == 0) && !(info.st_mode & (S_IWGRP | S_IWOTH));
}

} // namespace

std::optional<std::string> ReadToolboxApplication(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || !Guarded(info))
        return std::nullopt;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(kKey, 0) != 0)
            continue;
        std::string program = line.substr(sizeof kKey - 1);
        struct stat exe {};
        if (program.empty() || program[0] != '/' || ::stat(program.c_str(), &exe) != 0 ||
            !S_ISREG(exe.st_mode) || !(exe.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) ||
            ::access(program.c_str(), X_OK) != 0)
            return std::nullopt;
        return program;
    }
    return std::nullopt;
}

std::optional<std::string> ConfiguredToolboxApplication() {
    for (SInt16 domain : {SInt16(kUserDomain), SInt16(kLocalDomain)}) {
        std::string prefs;
        if (fv::folders::FindFolderPath(domain, kPreferencesFolderType, false, prefs) != noErr)
            continue;
        if (auto program =
                ReadToolboxApplication(prefs + "/" + kModelFolderName + "/" + kMonitorConfigName))
            return program;
    }
    return std::nullopt;
}

} // namespace fv::buttons
