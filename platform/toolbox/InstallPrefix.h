// The installation prefix the running system was loaded from. The build tree is laid out as
// an installation prefix, so a system that runs from a build tree finds that tree, and an
// installed one the prefix it was installed under (wherever cmake --install put it, DESTDIR
// included): the transport bundle, the TWAIN folder and the other parts are found below it,
// never in a place compiled in for another prefix.
#pragma once

#include <string>

namespace fv::folders {

// The prefix above this platform library's folder (<prefix>/<the data source's Frameworks
// folder>), resolved to a real path; empty when the library lies elsewhere. The bundle may lie
// in the TWAIN folder or in a vendor's folder below it, as source managers find it at any
// depth: the prefix is what is above the TWAIN folder either way, never anything named from
// outside.
std::string InstallationPrefix();
// The same for a Frameworks folder given by its path.
std::string PrefixOfFrameworks(const std::string& folder);
// The folder this platform library was loaded from (the data source's Frameworks folder, where
// every platform library lies), resolved to a real path; empty when the loader cannot say.
std::string PlatformLibrariesFolder();

} // namespace fv::folders
