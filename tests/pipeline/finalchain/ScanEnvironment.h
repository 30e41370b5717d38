// The surroundings of a final scan in the tests: a controller, the framework's resources, a
// preferences folder holding an image-processing parameter file, and a folder for temporary
// files. Alerts are silenced.
#pragma once

#include "core/controller/CIop.h"
#include "core/messages/ShowMessage.h"
#include "support/TestEnvironment.h"
#include "toolbox/Resources.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fv::test {

// A parameter file with the shipped blocks of the unsharp mask, dust removal and grain
// correction for this scanner; with `identity` the
// unsharp mask's rows have both stages off, so that it hands every line on unchanged. The
// shipped grain rows of reflective originals copy.
std::vector<uint8_t> FilterParamFile(bool identity);

class ScanEnvironment {
public:
    explicit ScanEnvironment(const std::vector<uint8_t>& paramFile);
    ~ScanEnvironment();
    ScanEnvironment(const ScanEnvironment&) = delete;
    ScanEnvironment& operator=(const ScanEnvironment&) = delete;

    const std::string& TempFolder() const { return temp_.path(); }
    // The names of the files in the folder for temporary files.
    std::vector<std::string> TempFiles() const;

private:
    TempDir home_;
    ScopedEnv homeEnv_{"HOME", home_.path()};
    TempDir prefs_;
    ScopedEnv localEnv_{"FV_LOCAL_PREFERENCES_DIR", prefs_.path()};
    TempDir temp_;
    ResFileRefNum frameworkRes_ = kResFileNotOpened;
    std::unique_ptr<CIop> iop_;
    StDisableErr silent_;
};

} // namespace fv::test
