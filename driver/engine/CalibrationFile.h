// Calibration files: what one calibration of one engine and resolution class leaves behind (the
// front end's gain and offset codes, the white and dark shading planes), kept in the driver's
// folder under the user's configuration folder so that a later session can skip the
// calibration scans.
//
// A file is 258057 bytes without header: 3 gain codes, 3 offset codes of 16 bits, then the three
// white planes and the three dark planes of 21504 16-bit entries each, every 16-bit value least
// significant byte first. A file is written whole or not at all: beside its place, flushed to
// the disk and renamed into place. A file that is not exactly this size, or whose codes and
// targets no calibration can produce, is refused as if it were missing.
#pragma once

#include "driver/engine/CShadingData.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fv::driver {

// The engines that keep calibration files, each with its own letters.
enum class CalibrationEngine { kFlatbed, kFilm, kInfrared };

inline constexpr char kCalibrationFolderName[] = "Quelmora 7100K";
inline constexpr size_t kCalibrationPlaneBytes = 3 * CShadingData::kPlaneEntries * 2;
inline constexpr size_t kCalibrationFileBytes = 3 + 6 + 2 * kCalibrationPlaneBytes;
// Every letter an engine writes, in the order the files are removed.
inline constexpr char kCalibrationLetters[] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'M', 'N'};

// The letter of an engine's file for a resolution.
char CalibrationLetter(CalibrationEngine engine, int resolution);
// The pixel count a loaded file of this letter gives both shading stores; 0 for no letter of
// an engine.
int32_t CalibrationPixelCount(char letter);
// "QVR7731" + letter + ".shd".
std::string CalibrationFileName(char letter);

// What one file holds, the planes in the stores' layout (R, G, B planes one after the other).
struct CalibrationRecord {
    uint8_t gain[3] = {};
    int16_t offset[3] = {};
    std::vector<uint16_t> white = std::vector<uint16_t>(3 * CShadingData::kPlaneEntries);
    std::vector<uint16_t> dark = std::vector<uint16_t>(3 * CShadingData::kPlaneEntries);
};

// The file's bytes for a calibration; `white` and `dark` hold 3 x 21504 entries each.
std::vector<uint8_t> EncodeCalibration(const uint8_t gain[3], const int16_t offset[3],
                                       const uint16_t* white, const uint16_t* dark);
// Reads a file's bytes; false (and `record` unspecified) for a file of another size, an offset
// code outside 0 to 255, or a white target (the last entry of a white plane) of 0 or one too
// large for the chip's gain arithmetic.
bool DecodeCalibration(std::span<const uint8_t> bytes, CalibrationRecord& record);

// The driver's folder: `folder` gets its path. With `create`, the configuration folder and the
// driver's folder are created when missing (the driver's one private to the user). A folder
// that is a link, another user's or writable by others is refused, and the refusal reported.
bool CalibrationFolder(bool create, std::string& folder);
// Writes the file of `letter` whole, mode 0600, replacing an older one only once the new one
// is complete; false when it could not be written, and any older file is kept.
bool WriteCalibrationFile(char letter, std::span<const uint8_t> bytes);
// Reads and checks the file of `letter`; false when it is missing, unreadable or refused.
bool ReadCalibrationFile(char letter, CalibrationRecord& record);
// Deletes the file of `letter` when it exists.
void RemoveCalibrationFile(char letter);

} // namespace fv::driver
