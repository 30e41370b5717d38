// A test program started by hand (not through ctest, which sets the environment) finds the
// build tree's TWAIN folder and the source tree as ctest would give them. A value already in
// the environment wins.
#include <cstdlib>

namespace {

const bool kBuildTreeDefaulted = [] {
    const bool twain = setenv("FV_TWAIN_DIR", FV_DEFAULT_TWAIN_DIR, 0) == 0;
    const bool source = setenv("FV_SOURCE_DIR", FV_DEFAULT_SOURCE_DIR, 0) == 0;
    return twain && source;
}();

} // namespace
