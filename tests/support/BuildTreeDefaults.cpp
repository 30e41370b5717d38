// A test program started by hand (not through ctest, which sets the environment) finds the
// build tree's TWAIN folder as ctest would give it. A value already in the environment wins.
#include <cstdlib>

namespace {

const bool kTwainFolderDefaulted = [] {
    return setenv("FV_TWAIN_DIR", FV_DEFAULT_TWAIN_DIR, 0) == 0;
}();

} // namespace
