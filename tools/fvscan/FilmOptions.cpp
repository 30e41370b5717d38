/*
 * Reads the film and photo options and checks that they fit together. ParseFilmOption takes one
 * option at a time into ScanOptions and judges only its own value. CheckFilmOptions is for
 * afterwards, when all options are in, because they may come in any order and a conflict shows
 * only in the whole. FrameFileName later fills in the output pattern whose form that check has
 * settled.
 */
#include "FilmOptions.h"

#include <cerrno>
#include <cstdlib>
#include <strings.h>

namespace fv::scan {

namespace {

// The frame holders carry at most a few strips of six frames; a larger number is a typo.
constexpr unsigned long kMaxFrame = 99;

// Matches "--frame" alone or "--frame=3", but not "--frames", whose next character is not '='. The
// inline value is set only in the second form, and may be empty.
bool Named(const std::string& arg, const char* name, std::string& inlineValue, bool& hasInline) {
    const std::string n(name);
    if (arg.compare(0, n.size(), n) != 0)
        return false;
    if (arg.size() == n.size()) {
        hasInline = false;
        return true;
    }
    if (arg[n.size()] != '=')
        return false;
    hasInline = true;
    inlineValue = arg.substr(n.size() + 1);
    return true;
}

} // namespace

// The result says only whether the argument was a film option. It is true for a bad or missing
// value as well, so the caller has to look at `error` too.
bool ParseFilmOption(const std::vector<std::string>& args, size_t& index, ScanOptions& o,
                     std::string& error) {
    const std::string& arg = args[index];
    std::string value;
    bool hasInline = false;
    // Takes the value after '=' if there was one, else the next argument, and moves `index` onto
    // it so that the caller does not read it as an option. "--frame=" counts as having a value, an
    // empty one, so it is refused below instead of swallowing the next argument.
    auto takeValue = [&](const std::string& name) {
        if (hasInline)
            return true;
        if (index + 1 >= args.size()) {
            error = "option " + name + " needs a value";
            return false;
        }
        value = args[++index];
        return true;
    };
    if (arg == "--all-frames") {
        o.allFrames = true;
    } else if (arg == "--photos") {
        o.photos = true;
    } else if (arg == "--index-sheet") {
        o.indexSheet = true;
    } else if (arg == "--ir-clean") {
        o.irClean = true;
    } else if (Named(arg, "--source", value, hasInline)) {
        if (!takeValue("--source"))
            return true;
        if (strcasecmp(value.c_str(), "flatbed") == 0)
            o.film = FilmSource::kFlatbed;
        else if (strcasecmp(value.c_str(), "positive") == 0)
            o.film = FilmSource::kPositive;
        else if (strcasecmp(value.c_str(), "negative") == 0)
            o.film = FilmSource::kNegative;
        else
            error = "bad value '" + value + "' for --source (flatbed, positive or negative)";
    } else if (Named(arg, "--data-source", value, hasInline)) {
        if (!takeValue("--data-source"))
            return true;
        // Only the length is judged here; whether such a source exists is not.
        if (value.empty() || value.size() > 33)
            error = "bad value '" + value +
                    "' for --data-source (a source's product name, 1 to 33 characters)";
        else
            o.dataSource = value;
    } else if (Named(arg, "--frame", value, hasInline)) {
        if (!takeValue("--frame"))
            return true;
        errno = 0;
        char* end = nullptr;
        const unsigned long n = std::strtoul(value.c_str(), &end, 10);
        // strtoul alone would let leading spaces, a sign or trailing text through, so the value
        // must be digits only; errno catches a number too large for it. "007" is taken as 7, while
        // "0" and "100" are refused.
        if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos ||
            errno != 0 || n == 0 || n > kMaxFrame)
            error = "bad value '" + value + "' for --frame (a frame number, 1 to " +
                    std::to_string(kMaxFrame) + ")";
        else
            o.frame = static_cast<uint32_t>(n);
    } else {
        return false;
    }
    return true;
}

// Returns the first conflict it finds. The order matters: once more than one frame choice is ruled
// out, `framed` names the only one given.
std::string CheckFilmOptions(const ScanOptions& o) {
    const bool film = o.film == FilmSource::kPositive || o.film == FilmSource::kNegative;
    const int choices = (o.frame ? 1 : 0) + (o.allFrames ? 1 : 0) + (o.indexSheet ? 1 : 0);
    // Falls through to "--index-sheet" when no choice was given, so it may be used only where
    // `choices` is above zero.
    const char* framed = o.frame ? "--frame" : o.allFrames ? "--all-frames" : "--index-sheet";
    if (choices > 1)
        return "give only one of --frame, --all-frames and --index-sheet";
    if (choices == 1 && !film)
        return std::string(framed) + " scans film: give --source positive or negative";
    if (o.irClean && !film)
        return "--ir-clean cleans film: give --source positive or negative";
    if (film && o.HasArea())
        return "film is scanned frame by frame as the scanner finds the frames: leave out -l, "
               "-t, -x and -y";
    if (film && o.transfer != TransferMode::kMemory)
        return "film takes the memory transfer";
    if (o.irClean && o.indexSheet)
        return "--ir-clean does not apply to --index-sheet";
    if (o.irClean && o.mode == ColorMode::kLineart)
        return "--ir-clean applies to Color and Gray";
    if (o.photos && film)
        return "--photos finds the photos on the glass: leave out --source " +
               std::string(o.film == FilmSource::kPositive ? "positive" : "negative");
    if (o.photos && choices > 0)
        return std::string("--photos and ") + framed + " do not go together";
    if (o.photos && o.HasArea())
        return "--photos finds the photos on the whole glass: leave out -l, -t, -x and -y";
    if (o.photos && o.transfer != TransferMode::kMemory)
        return "--photos takes the memory transfer";
    // Exactly one '%' is allowed, the one of "%d". "photo-%d.tiff" passes; "50%-%d.tiff" fails
    // because an earlier '%' comes first, and "%d-%d.tiff" because another follows.
    if (o.photos && (o.output.find("%d") == std::string::npos ||
                     o.output.find('%') != o.output.find("%d") ||
                     o.output.find('%', o.output.find("%d") + 1) != std::string::npos))
        return "--photos writes a file per photo: give -o with one %d, as in photo-%d.tiff";
    if (o.allFrames) {
        const size_t mark = o.output.find("%d");
        // The same rule as for --photos. The test for npos has to come first, since mark + 1 would
        // then wrap to 0.
        if (mark == std::string::npos || o.output.find('%', mark + 1) != std::string::npos ||
            o.output.find('%') != mark)
            return "--all-frames writes a file per frame: give -o with one %d, as in "
                   "scan-%d.tiff";
    }
    return {};
}

// A plain text replacement, so the user's pattern never serves as a printf format. Frame 12 of
// "scan-%d.tiff" gives "scan-12.tiff", without padding; a pattern without "%d" comes back
// unchanged.
std::string FrameFileName(const std::string& pattern, uint32_t frame) {
    std::string name = pattern;
    const size_t at = name.find("%d");
    if (at != std::string::npos)
        name.replace(at, 2, std::to_string(frame));
    return name;
}

// The text holds literal "%d" marks, so it must be printed as it is and not passed as a printf
// format.
const char* FilmHelp() {
    return "  --source flatbed|positive|negative   the glass (default) or film in the film\n"
           "                        adapter: slides and positive strips, or negatives (made\n"
           "                        positive)\n"
           "  --frame N             only the adapter's frame N, as the scanner finds them\n"
           "  --all-frames          every frame the scanner finds, a file each: -o with %d\n"
           "                        (scan-%d.tiff gives scan-1.tiff, scan-2.tiff, ...)\n"
           "  --photos              every photo found on the glass, straightened, a file each:\n"
           "                        -o with %d\n"
           "  --index-sheet         one sheet with a small picture of every frame\n"
           "  --ir-clean            removes dust and scratches with the infrared image\n";
}

} // namespace fv::scan
