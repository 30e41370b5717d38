// The toolbox application named by a desktop entry id (as "com.quelmora.Toolbox" or
// "com.quelmora.Toolbox.desktop"): the entry found first in $XDG_DATA_HOME/applications
// (~/.local/share/applications), then in the applications folder of each of $XDG_DATA_DIRS
// (/usr/local/share:/usr/share). An entry counts only when it belongs to this user or the
// administrator and nobody else may write it; its program is the first word of its Exec key:
// an absolute path to an executable file, or a bare name looked up in the folders of PATH
// (absolute ones only), as the desktop entry specification says; never run through a shell.
// Its arguments are not used: the application is started as the monitor starts any toolbox
// application.
#pragma once

#include <optional>
#include <string>

namespace fv::buttons {

// The program of the entry with this id; none when no entry passes.
std::optional<std::string> DesktopEntryProgram(const std::string& id);

// The program of the entry text's [Desktop Entry] group, when its Exec key names one.
std::optional<std::string> DesktopEntryExec(const std::string& text);

// The first executable regular file called `name` (no slash) in PATH's absolute folders.
std::optional<std::string> ProgramOnPath(const std::string& name);

// An absolute path to an executable regular file.
bool ExecutableProgram(const std::string& path);

// A file that belongs to this user or the administrator and that only its owner may write.
bool GuardedFile(const std::string& path);

} // namespace fv::buttons
