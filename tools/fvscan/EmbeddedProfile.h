// The ICC profile an image file carries: the bytes of the profile the source names, from the
// profiles built into the data source or from the installed profile folders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fv::scan {

// The bytes of the profile of that file name (a name, not a path); empty when no such
// profile is built in or installed.
std::vector<uint8_t> ProfileBytes(const std::string& fileName);

} // namespace fv::scan
