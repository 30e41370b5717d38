// Which toolbox application the monitor starts: the first of the link file's identifiers that
// names a desktop entry (toolbox/DesktopEntry.h), else the line
// "ToolboxApplication=<program path or desktop entry id>" of "QVLR7731_ButtonManager.conf" in
// the model's folder of the user's preferences, else of the administrator's. A file is read
// only when it belongs to this user or the administrator and nobody else may write it; the
// program must be an absolute path to an executable file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fv::buttons {

constexpr char kMonitorConfigName[] = "QVLR7731_ButtonManager.conf";
// A configuration of one line needs far less; a larger file is refused with a message.
constexpr uint64_t kMaxMonitorConfigBytes = 64 * 1024;

// The value of the first "ToolboxApplication=" line of a configuration's text (LF or CRLF line
// ends, blanks around the value left out); none when no line has the key.
std::optional<std::string> ParseToolboxApplication(std::string_view text);
// The program named by the configuration file at `path`, when the file and the program pass.
std::optional<std::string> ReadToolboxApplication(const std::string& path);
// The user's configuration first, then the administrator's.
std::optional<std::string> ConfiguredToolboxApplication();
// The link file's identifiers first, then the configuration.
std::optional<std::string> ToolboxApplication(const std::vector<std::string>& bundleIds);

} // namespace fv::buttons
