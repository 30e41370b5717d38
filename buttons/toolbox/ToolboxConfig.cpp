#include "buttons/toolbox/ToolboxConfig.h"

#include "buttons/monitor/StateFile.h"
#include "buttons/toolbox/DesktopEntry.h"

#include "toolbox/Folders.h"

#include <fstream>

namespace fv::buttons {
namespace {

constexpr char kKey[] = "ToolboxApplication=";

} // namespace

std::optional<std::string> ReadToolboxApplication(const std::string& path) {
    if (!GuardedFile(path))
        return std::nullopt;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(kKey, 0) != 0)
            continue;
        const std::string value = line.substr(sizeof kKey - 1);
        if (!value.empty() && value[0] != '/')
            return DesktopEntryProgram(value);
        if (!ExecutableProgram(value))
            return std::nullopt;
        return value;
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

std::optional<std::string> ToolboxApplication(const std::vector<std::string>& bundleIds) {
    for (const std::string& id : bundleIds) {
        if (auto program = DesktopEntryProgram(id))
            return program;
    }
    return ConfiguredToolboxApplication();
}

} // namespace fv::buttons
