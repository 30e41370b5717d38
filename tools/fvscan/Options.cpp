/*
 * Turns fvscan's arguments into a ScanOptions, and supplies the help and version texts.
 * ParseOptions walks the arguments with a Parser, which handles one option per step and moves its
 * index past a value taken from the next argument. The first error text stops that walk. Rules
 * that join several options, such as depth against mode, are checked after the walk, so the order
 * in which the options were typed does not matter to them. A caller has to look at the result's
 * error before using its options, since these may be half filled.
 */
#include "Options.h"
#include "FilmOptions.h"
#include "SourceProgress.h"

#include "ExitStatus.h"
#include "Scan.h"

#include <cerrno>
#include <charconv>
#include <system_error>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace fv::scan {

namespace {

// Largest sensible millimetre value: far beyond any glass, small enough to stay exact.
constexpr double kMaxMillimetres = 10000.0;
// Decimals of a millimetre value: to the micrometre.
constexpr size_t kMaxDecimals = 3;
// TWAIN carries resolutions as fixed-point numbers below 32768.
constexpr uint32_t kMaxResolution = 32767;

// Compares without regard to case, so "PNG", "Png" and "png" name the same choice.
bool SameWord(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

// The size test comes first because the subtraction is unsigned: for a text of 2 characters and
// ".tif" it would wrap round, and substr would throw. The comparison ignores case, so "SCAN.TIF"
// ends with ".tif".
bool EndsWith(const std::string& text, const char* suffix) {
    const std::string s(suffix);
    return text.size() >= s.size() && SameWord(text.substr(text.size() - s.size()), suffix);
}

// Takes plain digits up to maxValue and leaves `out` alone on failure.
bool ParseUnsigned(const std::string& text, uint32_t maxValue, uint32_t& out) {
    // The digit test has to come before strtoull, which would skip leading blanks and accept a
    // sign: "-1" would come back as a huge number instead of an error.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    // strtoull sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure here.
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    // The limit is tested on the wide value, before the cast. 4294967596 cut to 32 bits would
    // otherwise pass as 300.
    if (errno != 0 || value > maxValue)
        return false;
    out = static_cast<uint32_t>(value);
    return true;
}

// A decimal number in the C locale's notation, whatever the process's locale, read as the
// nearest double (not summed digit by digit, which drifts); more decimals than a micrometre
// are refused rather than silently dropped.
bool ParseMillimetres(const std::string& text, double& out) {
    // Letting through digits and one point rules out signs, exponents, "inf" and "nan", which
    // from_chars could otherwise read. A negative length thus fails here, before its range is
    // looked at.
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos ||
        text.find('.') != text.rfind('.') || text == ".")
        return false;
    const size_t point = text.find('.');
    // Counts the characters after the point: "12.345" has 6 - 2 - 1 = 3 and passes, "12.3456" has
    // 4 and is refused. "5." has none and passes.
    if (point != std::string::npos && text.size() - point - 1 > kMaxDecimals)
        return false;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end pointer must reach the end of the text, so a number read in part is refused too.
    if (error != std::errc() || end != text.data() + text.size() || value > kMaxMillimetres)
        return false;
    out = value;
    return true;
}

// The state of one walk over the arguments. It refers to the caller's vector, which must outlive
// it. ParseOptions fills the fields by position, so a field added or moved here has to be matched
// there.
struct Parser {
    const std::vector<std::string>& args;
    size_t index = 0;
    std::string error;
    // Tells a typed "--depth 8" from the default 8, which the depth alone cannot show. Lineart
    // refuses the first and overrides the second.
    bool depthGiven = false;
    bool formatGiven = false;

    // The value of the option at `index`: "--name=value", "-xVALUE", or the next argument.
    bool Value(const std::string& arg, size_t nameLength, std::string& value) {
        // What follows the name is the value: "-x50" with a name length of 2 gives "50", and
        // "--mode=Gray" with 6 leaves "=Gray", which loses its sign below.
        if (arg.size() > nameLength) {
            value = arg.substr(nameLength);
            // One sign is dropped, so "-o==a" names the file "=a". "--mode=" gives an empty value
            // and still returns true, which leaves the refusal to the caller.
            if (value[0] == '=')
                value.erase(0, 1);
            return true;
        }
        if (index + 1 >= args.size()) {
            error = "option " + arg + " needs a value";
            return false;
        }
        // The next argument is taken whatever it looks like, which is how "-o -" reaches standard
        // output. The index stays on the value, and the loop in ParseOptions then steps past it.
        value = args[++index];
        return true;
    }

    // The option named `name` at `arg` ("--name", "--name=v"; short ones also "-xv").
    static bool Is(const std::string& arg, const char* name) {
        const std::string n(name);
        if (arg.compare(0, n.size(), n) != 0)
            return false;
        if (arg.size() == n.size())
            return true;
        // A longer argument matches a two-character name directly, but a long name needs "=" next.
        // So "-x50" is "-x", while "--modes" is not "--mode".
        return n.size() == 2 || arg[n.size()] == '=';
    }

    // Records the error without stopping anything itself; the loop in ParseOptions ends when it
    // sees the text.
    void Bad(const std::string& option, const std::string& value, const char* expected) {
        error = "bad value '" + value + "' for " + option + " (" + expected + ")";
    }

    // Serves the one-letter options, hence the fixed name length of 2. An edge may be 0, but a
    // width or height may not.
    void Area(const std::string& arg, std::optional<double>& field, bool positive) {
        std::string value;
        if (!Value(arg, 2, value))
            return;
        double mm = 0;
        if (!ParseMillimetres(value, mm) || (positive && mm <= 0))
            return Bad(arg.substr(0, 2), value,
                       positive ? "a length in millimetres above 0, at most 3 decimals"
                                : "millimetres, 0 or more, at most 3 decimals");
        // Setting the field counts as giving an area, even with 0: after "-l 0" HasArea() is true.
        field = mm;
    }

    // --rotation: a quarter turn's multiple, clockwise.
    void Rotation(const std::string& arg, ScanOptions& o) {
        std::string value;
        uint32_t degrees = 0;
        if (!Value(arg, 10, value))
            return;
        // The limit stops 360 and 450, the remainder stops 45. What is left fits the 16-bit field.
        if (!ParseUnsigned(value, 270, degrees) || degrees % 90 != 0)
            return Bad("--rotation", value, "0, 90, 180 or 270");
        o.rotation = static_cast<uint16_t>(degrees);
    }

    // --resolution and the options of one direction: dots per inch above 0.
    void Resolution(const std::string& arg, const char* name, uint32_t& field) {
        std::string value;
        uint32_t dpi = 0;
        if (!Value(arg, std::strlen(name), value))
            return;
        if (!ParseUnsigned(value, kMaxResolution, dpi) || dpi == 0)
            return Bad(name, value, "dots per inch, 1 to 32767");
        field = dpi;
    }

    // Handles the argument at `index`. The two branches with empty bodies do their work in their
    // conditions: the helper takes the option, and the chain ends there.
    void One(ScanOptions& o) {
        // Bound before Value moves the index, so `arg` goes on naming the option while its value
        // is read.
        const std::string& arg = args[index];
        std::string value;
        if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (arg == "--version" || arg == "-V") {
            o.version = true;
        } else if (arg == "--all-options" || arg == "-A") {
            o.allOptions = true;
        } else if (arg == "--list-devices" || arg == "-L") {
            o.listDevices = true;
        } else if (arg == "--progress" || arg == "-p") {
            o.progress = true;
        } else if (ParseSourceProgressOption(arg, o)) {
        } else if (ParseFilmOption(args, index, o, error)) {
        } else if (arg == "--ui") {
            o.ui = true;
        } else if (arg == "--color-matching" || arg == "--colour-matching") {
            o.colorMatching = true;
        } else if (arg == "--no-color-matching" || arg == "--no-colour-matching") {
            o.colorMatching = false;
        } else if (Is(arg, "--resolution")) {
            Resolution(arg, "--resolution", o.resolution);
        } else if (Is(arg, "--x-resolution")) {
            // emplace gives the optional a number for Resolution to write through. The general
            // resolution put in first is overwritten on success, so "--x-resolution 600
            // --resolution 200" still gives 600 across and 200 along.
            Resolution(arg, "--x-resolution", o.xResolution.emplace(o.resolution));
        } else if (Is(arg, "--y-resolution")) {
            Resolution(arg, "--y-resolution", o.yResolution.emplace(o.resolution));
        } else if (Is(arg, "--mode")) {
            if (!Value(arg, 6, value))
                return;
            if (SameWord(value, "Color") || SameWord(value, "Colour"))
                o.mode = ColorMode::kColor;
            else if (SameWord(value, "Gray") || SameWord(value, "Grey"))
                o.mode = ColorMode::kGray;
            else if (SameWord(value, "Lineart"))
                o.mode = ColorMode::kLineart;
            else
                Bad("--mode", value, "Color, Gray or Lineart");
        } else if (Is(arg, "--depth")) {
            uint32_t depth = 0;
            if (!Value(arg, 7, value))
                return;
            // 1 is refused as well: that depth comes from choosing Lineart, not from this option.
            if (!ParseUnsigned(value, 16, depth) || (depth != 8 && depth != 16))
                return Bad("--depth", value, "8 or 16");
            o.depth = static_cast<uint16_t>(depth);
            depthGiven = true;
        } else if (Is(arg, "--format")) {
            if (!Value(arg, 8, value))
                return;
            if (SameWord(value, "tiff") || SameWord(value, "tif"))
                o.format = FileFormat::kTiff;
            else if (SameWord(value, "png"))
                o.format = FileFormat::kPng;
            else
                return Bad("--format", value, "tiff or png");
            formatGiven = true;
        } else if (Is(arg, "--device") || Is(arg, "-d")) {
            // One branch serves both spellings, so the second character decides how long the name
            // is: 8 for "--device", 2 for "-d".
            if (!Value(arg, arg[1] == '-' ? 8 : 2, value))
                return;
            if (SameWord(value, "emulator"))
                o.device = Device::kEmulator;
            else if (SameWord(value, "usb") || SameWord(value, "libusb"))
                o.device = Device::kUsb;
            else
                Bad("--device", value, "emulator or usb");
        } else if (Is(arg, "--transfer")) {
            if (!Value(arg, 10, value))
                return;
            if (SameWord(value, "memory"))
                o.transfer = TransferMode::kMemory;
            else if (SameWord(value, "native"))
                o.transfer = TransferMode::kNative;
            else if (SameWord(value, "file"))
                o.transfer = TransferMode::kFile;
            else
                Bad("--transfer", value, "memory, native or file");
        } else if (Is(arg, "--rotation")) {
            Rotation(arg, o);
        } else if (Is(arg, "-o") || Is(arg, "--output")) {
            // An empty name is refused here to tell "-o ''" from no -o at all, which ParseOptions
            // reports in other words. After a missing value the else branch runs too, but Value
            // has already set the error.
            if (Value(arg, arg[1] == '-' ? 8 : 2, value) && value.empty())
                error = "the output file name is empty";
            else
                o.output = value;
        } else if (Is(arg, "-l")) {
            Area(arg, o.left, false);
        } else if (Is(arg, "-t")) {
            Area(arg, o.top, false);
        } else if (Is(arg, "-x")) {
            Area(arg, o.width, true);
        } else if (Is(arg, "-y")) {
            Area(arg, o.height, true);
        } else if (!arg.empty() && arg[0] == '-') {
            // A lone "-" as an argument of its own ends up here; as the value of -o it has been
            // consumed before.
            error = "unknown option " + arg;
        } else {
            error = "unexpected argument '" + arg + "'";
        }
    }
};

} // namespace

// The checks run in a fixed order and the first failure is the one reported.
ParseResult ParseOptions(const std::vector<std::string>& args) {
    ParseResult result;
    ScanOptions& o = result.options;
    Parser parser{args, 0, {}, false, false};
    for (; parser.index < args.size() && parser.error.empty(); ++parser.index)
        parser.One(o);
    // Comes before the test for --help, so a bad option beside --help gives the error and not the
    // help text.
    if (!parser.error.empty()) {
        result.error = parser.error;
        return result;
    }
    // These requests scan nothing, so they must return before an output file is asked for.
    if (o.help || o.version || o.listDevices || o.allOptions)
        return result;
    // An unset choice counts as off here, so plain "--mode Gray" passes and an explicit
    // --color-matching with it fails. --no-color-matching is accepted in every mode.
    if (o.colorMatching.value_or(false) && o.mode != ColorMode::kColor) {
        result.error = "--color-matching applies to Color only";
        return result;
    }
    // Done after the walk because --depth may stand before or after --mode.
    if (o.mode == ColorMode::kLineart) {
        if (parser.depthGiven) {
            result.error = "--depth does not apply to Lineart (1 bit a pixel)";
            return result;
        }
        o.depth = 1;
    }
    if (o.output.empty()) {
        result.error = "no output file: give -o FILE";
        return result;
    }
    // Stores the film check's text and tests it in one step; an empty text means the options
    // agree.
    if (result.error = CheckFilmOptions(o); !result.error.empty())
        return result;
    // An explicit --format wins over the extension, so "-o scan.png --format tiff" writes TIFF.
    if (!parser.formatGiven) {
        // Both endings are needed, as "scan.tiff" does not end with ".tif". The name "-" has no
        // extension, so standard output fails below unless --format was given.
        if (EndsWith(o.output, ".tif") || EndsWith(o.output, ".tiff")) {
            o.format = FileFormat::kTiff;
        } else if (EndsWith(o.output, ".png")) {
            o.format = FileFormat::kPng;
        } else {
            result.error = "cannot tell the format from '" + o.output + "': give --format tiff|png";
            return result;
        }
    }
    return result;
}

// FV_VERSION has to be a string literal, since it is joined to its neighbours by being written
// next to them.
std::string VersionText() {
    return "fvscan " FV_VERSION "\n";
}

// The defaults named in the text (300 dots per inch, Color, 8 bits) are typed by hand and must
// follow those in ScanOptions. The progress limit is printed as a bare count before the word
// "seconds", so it has to be kept in that unit. The std::string around the helpers' texts lets +
// join them to the literals.
std::string HelpText() {
    return std::string(
               "Usage: fvscan [options] -o FILE\n"
               "Scans one image through the TWAIN data source, without its user interface, and\n"
               "writes it as TIFF or PNG.\n"
               "\n"
               "Options:\n"
               "  -o, --output FILE     the image file (written whole, or not at all): a regular\n"
               "                        file, or - for standard output (with --format)\n"
               "  --format tiff|png     the file format (default: from FILE's extension)\n"
               "  --resolution DPI      dots per inch (default 300)\n"
               "  --x-resolution DPI, --y-resolution DPI   one direction's own resolution:\n"
               "                        across the glass (x) or along it (y)\n"
               "  --mode Color|Gray|Lineart   (default Color)\n"
               "  --depth 8|16          bits a sample for Color and Gray (default 8)\n"
               "  --color-matching      match the scanner's colours to sRGB (the scanner's own\n"
               "                        profile to the source's output profile; Color only;\n"
               "                        the default in Color mode)\n"
               "  --no-color-matching   the scanner's own colours, its profile in the file\n"
               "  -l MM, -t MM          the scan area's left and top edges, in millimetres\n"
               "  -x MM, -y MM          the scan area's width and height (default: to the\n"
               "                        glass's far edges; no area option: the whole glass)\n"
               "  --transfer memory|native|file   how the image comes from the source: strips\n"
               "                        (default), a TIFF image in memory, or a picture file\n"
               "  --rotation 0|90|180|270  turns the image clockwise before transfer\n"
               "  -d, --device emulator|usb   the emulated scanner (default) or a real one over\n"
               "                        USB\n"
               "  --data-source NAME    the TWAIN source to use (default: the manager's default)\n" +
               std::string(FilmHelp()) +
               "  -L, --list-devices    list the TWAIN sources and exit\n"
               "  -A, --all-options     list the source's settings with their current values\n"
               "                        and ranges, and exit\n"
               "  -p, --progress        draw a progress bar on standard error\n" +
               std::string(SourceProgressHelp()) +
               "  --ui                  scan through the source's scanning window (on the display\n"
               "                        DISPLAY names): its Scan button hands the image over,\n"
               "                        closing it ends fvscan as cancelled; with one %d in\n"
               "                        -o every image the window hands over (a photo each\n"
               "                        from its multi-photo mode) goes into its own file\n" +
               "  -h, --help            this text\n"
               "  -V, --version         fvscan's version\n"
               "\n"
               "Ctrl-C cancels the scan and closes the scanner cleanly; a second Ctrl-C ends\n"
               "fvscan at once. A source that sends no new rows and reports no progress for " +
               std::to_string(kNoProgressLimit.count()) +
               "\nseconds is taken to be stuck: the scan ends with code 7.\n"
               "\n"
               "Environment: FV_TWAIN_DSM names the source manager library to load; otherwise\n"
               "the system's libtwaindsm is used when installed (and FV_TWAIN_DIR is not set),\n"
               "else the build tree's own (../lib/libfvdsm.so beside fvscan).\n"
               "\n") +
           ExitCodeHelp();
}

} // namespace fv::scan
