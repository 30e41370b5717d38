// The command line of fvscan, parsed into the settings of one scan.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fv::scan {

enum class ColorMode { kColor, kGray, kLineart };
enum class FileFormat { kTiff, kPng };
// Which scanner the data source talks to: the emulated one or a real one over USB.
enum class Device { kEmulator, kUsb };
// How the image comes from the source (--transfer): strips in memory, a native image in a
// handle, or a picture file.
enum class TransferMode { kMemory, kNative, kFile };
// Where the light comes from (--source): the glass, or film in the film adapter.
enum class FilmSource { kFlatbed, kPositive, kNegative };

struct ScanOptions {
    uint32_t resolution = 300; // dots per inch, both directions unless one is given apart
    // --x-resolution, --y-resolution: one direction's own resolution (across the glass, and
    // along it).
    std::optional<uint32_t> xResolution, yResolution;
    ColorMode mode = ColorMode::kColor;
    uint16_t depth = 8; // bits a sample; 1 for line art
    // The scan area in millimetres from the glass's top-left corner; unset: the whole glass.
    std::optional<double> left, top, width, height;
    FileFormat format = FileFormat::kTiff;
    std::string output;
    std::string dataSource;       // the TWAIN source's product name; empty: the manager's default
    std::optional<Device> device; // unset: the emulator unless FV_USB_BACKEND says otherwise
    // Colour matching in the source, from the scanner's own profile to the output profile
    // (sRGB unless the source's settings name another); only our own scanner's source has it.
    // Unset: on in Color mode (--no-color-matching turns it off: the scanner's own colours, no
    // adjustment of the source's either).
    std::optional<bool> colorMatching;
    bool listDevices = false;
    bool progress = false;
    // --source-progress: the source shows its own progress window (SourceProgress.h).
    bool sourceProgress = false;
    // Scan through the source's own scanning window (on the display DISPLAY names).
    bool ui = false;
    bool help = false;
    bool version = false;
    // -A, --all-options: list the source's capabilities with their values and ranges.
    bool allOptions = false;
    // --transfer
    TransferMode transfer = TransferMode::kMemory;

    // Turning the image before transfer: degrees clockwise, 0, 90, 180 or 270; unset: the
    // source's own setting.
    std::optional<uint16_t> rotation;

    // The film options (FilmOptions.h). Unset source: the data source's own light path.
    std::optional<FilmSource> film;
    std::optional<uint32_t> frame; // --frame N, 1-based
    bool allFrames = false;
    bool indexSheet = false;
    bool irClean = false;
    // --photos: every photo the source finds on the glass, each into its own file.
    bool photos = false;
    bool Film() const { return film && *film != FilmSource::kFlatbed; }

    uint32_t XResolution() const { return xResolution.value_or(resolution); }
    uint32_t YResolution() const { return yResolution.value_or(resolution); }
    bool ColorMatching() const { return colorMatching.value_or(mode == ColorMode::kColor); }
    bool HasArea() const { return left || top || width || height; }
};

struct ParseResult {
    ScanOptions options;
    std::string error; // empty when the command line is good
};

// Parses the arguments after the program's name.
ParseResult ParseOptions(const std::vector<std::string>& args);

// The text of --help.
std::string HelpText();
// The text of --version.
std::string VersionText();

} // namespace fv::scan
