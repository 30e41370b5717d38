// The folder of this process's temporary files (the scan's spool, the rotation band, the final
// chain's band files, the preview images' cache): made once per process with mkdtemp, readable
// by its owner only, inside the chosen parent folder ($TMPDIR, else /tmp, unless the user has
// chosen another), and removed with everything in it when the data source closes, is unloaded
// or the process ends. Two processes never share their temporary files, whatever their names, and
// none lands in the configuration folder.
#pragma once

#include <string>

namespace fv::support {

// The private folder's path, made inside `parent` (empty: the system's folder for temporary
// files) on the first call; later calls return the folder already made, whatever `parent`
// they name, until it is removed. 0, or the error of making it (the path then empty).
short PrivateTempFolder(const std::string& parent, std::string& path);

// Removes the folder with everything in it, when the data source closes; the next call of
// PrivateTempFolder makes a new one.
void RemovePrivateTempFolder();

} // namespace fv::support
