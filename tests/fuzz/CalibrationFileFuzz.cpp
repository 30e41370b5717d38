// Calibration files of any content: the first byte says whether the rest is the file itself
// (even) or a pattern repeated to the file's full size (odd, so that small inputs reach the
// checks of whole files). The reader must refuse or accept without reading outside the bytes;
// an accepted file must write back to the same bytes, and loading it through the engine must
// either change the engine to exactly its contents or leave it as it was.
// fuzz-link: fv_driver fvusb_location
#include "driver/engine/CBookScan.h"
#include "driver/engine/CalibrationFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace fv::driver;

namespace {

// A private configuration folder for the process, with the driver's folder in it, removed
// when the process ends.
struct ScratchConfig {
    ScratchConfig() {
        if (!mkdtemp(path.data()))
            abort();
        setenv("XDG_CONFIG_HOME", path.c_str(), 1);
        std::string created;
        if (!CalibrationFolder(true, created))
            abort();
    }
    ~ScratchConfig() { std::filesystem::remove_all(path); }
    std::string path = "/tmp/calfuzz-XXXXXX";
};

const std::string& ConfigFolder() {
    static const ScratchConfig config;
    return config.path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& config = ConfigFolder();
    if (size == 0)
        return 0;
    std::vector<uint8_t> bytes;
    if (data[0] & 1) {
        if (size < 2)
            return 0;
        bytes.resize(kCalibrationFileBytes);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = data[1 + i % (size - 1)];
    } else {
        bytes.assign(data + 1, data + size);
    }

    CalibrationRecord record;
    const bool accepted = DecodeCalibration(bytes, record);
    if (accepted && EncodeCalibration(record.gain, record.offset, record.white.data(),
                                      record.dark.data()) != bytes)
        abort();

    {
        std::ofstream out(config + "/" + kCalibrationFolderName + "/" + CalibrationFileName('A'),
                          std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    CBookScan engine;
    ScanParameterFields f;
    f.xResolution = f.yResolution = 300;
    WriteScanParameter(f, engine.m_ScanParameter);
    engine.m_AfeGain[0] = 0x5A;
    const uint32_t loaded = engine.LoadCalibrationData();
    if (loaded != (accepted ? 1u : 0u))
        abort();
    if (accepted) {
        if (engine.m_AfeGain[0] != record.gain[0] || engine.m_WhiteShading.m_Count != 5376 ||
            std::memcmp(engine.m_DarkShading.m_pPlanes.get(), record.dark.data(),
                        record.dark.size() * 2) != 0)
            abort();
    } else if (engine.m_AfeGain[0] != 0x5A || engine.m_WhiteShading.m_Calibrated != 0) {
        abort();
    }
    return 0;
}
