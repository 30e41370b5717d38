/*
 * Finds the program to start for the toolbox. ToolboxApplication tries the identifiers it is given
 * as desktop entries, in order, and only then falls back to the configuration files. A file has to
 * pass the guard before it is read, and a value that fails its check yields nothing, so the search
 * moves on from the user's domain to the local one.
 */
#include "buttons/toolbox/ToolboxConfig.h"

#include "buttons/monitor/StateFile.h"
#include "buttons/toolbox/DesktopEntry.h"

#include "toolbox/Folders.h"
#include "toolbox/PrivateFiles.h"

#include <cerrno>
#include <cstdint>
#include <vector>

namespace fv::buttons {
namespace {

constexpr char kKey[] = "ToolboxApplication=";

bool Blank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

} // namespace

// The key must start the line and its case matters. The first line that has it decides, even with
// an empty value, which is returned as an empty string and not as none. "ToolboxApplication=
// /opt/scan \r" gives "/opt/scan".
std::optional<std::string> ParseToolboxApplication(std::string_view text) {
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // For a last line without a line end, text is emptied here; npos + 1 would wrap to 0 and
        // the same line would be parsed forever.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // Line ends of either kind, and blanks an editor left at the end of the line.
        while (!line.empty() && Blank(line.back()))
            line.remove_suffix(1);
        if (line.substr(0, sizeof kKey - 1) != kKey)
            continue;
        std::string_view value = line.substr(sizeof kKey - 1);
        while (!value.empty() && Blank(value.front()))
            value.remove_prefix(1);
        return std::string(value);
    }
    return std::nullopt;
}

std::optional<std::string> ReadToolboxApplication(const std::string& path) {
    if (!GuardedFile(path))
        return std::nullopt;
    std::vector<uint8_t> bytes;
    const int error = fv::files::ReadFileWhole(path, kMaxMonitorConfigBytes, bytes);
    if (error == EFBIG)
        fv::files::ReportRefused(path, "it is larger than " +
                                           std::to_string(kMaxMonitorConfigBytes / 1024) +
                                           " KB, which no configuration of the monitor is");
    if (error != 0)
        return std::nullopt;
    const std::optional<std::string> value = ParseToolboxApplication(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!value)
        return std::nullopt;
    // A value without a leading slash is taken as a desktop entry id; an empty one goes on to the
    // path check below.
    if (!value->empty() && (*value)[0] != '/')
        return DesktopEntryProgram(*value);
    if (!ExecutableProgram(*value))
        return std::nullopt;
    return value;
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
