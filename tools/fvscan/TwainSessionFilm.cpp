// The film settings of a session: the light path, the film, which frames, and the infrared
// cleaning, set before the resolutions and the area, which depend on the light path.
#include "TwainSession.h"

#include "ExitStatus.h"
#include "core/twain/PrivateCaps.h"

namespace fv::scan {

namespace {

// The usual strength (the source's setting 1), and off.
constexpr TW_UINT32 kInfraredCleaningOn = 2;
constexpr TW_UINT32 kInfraredCleaningOff = 0;

bool Accepted(TW_UINT16 result) {
    return result == TWRC_SUCCESS || result == TWRC_CHECKSTATUS;
}

} // namespace

void TwainSession::NegotiateFilm(const ScanOptions& options) {
    if (options.photos) {
        // Our source's multi-photo mode: it finds the photos on the glass itself and hands
        // each over as an image of its own.
        if (!IsOurSource())
            throw ScanError(ExitCode::kSettingRefused,
                            "--photos is a setting of our own source only");
        if (!Accepted(SetOneValue(ICAP_LIGHTPATH, TWTY_UINT16, TWLP_REFLECTIVE)) ||
            !Accepted(SetOneValue(kCapMultiPhotoMode, TWTY_BOOL, 1)))
            throw ScanError(ExitCode::kSettingRefused,
                            "the scanner refused --photos (" +
                                ConditionText(SourceCondition()) + ")");
        return;
    }
    if (!options.film)
        return;
    auto refuse = [this](const std::string& what) {
        const TW_UINT16 condition = SourceCondition();
        throw ScanError(ExitCode::kSettingRefused,
                        "the scanner refused " + what + " (" + ConditionText(condition) + ")");
    };
    const bool film = options.Film();
    if (!Accepted(SetOneValue(ICAP_LIGHTPATH, TWTY_UINT16, film ? TWLP_TRANSMISSIVE
                                                                 : TWLP_REFLECTIVE)))
        refuse(film ? "film: is the film adapter attached?" : "--source flatbed");
    if (!film)
        return;
    if (!IsOurSource())
        throw ScanError(ExitCode::kSettingRefused,
                        "the frames and the film's kind are settings of our own source only");
    // The film's kind first: film modes 0 to 3 are the film types (0 colour negative, 1 colour
    // positive, 2 and 3 the same in black and white), and setting one also sets the source's
    // negative-film flag, which a host cannot set itself.
    const bool negative = options.film == FilmSource::kNegative;
    const TW_UINT32 type = (options.mode == ColorMode::kColor ? 0u : 2u) + (negative ? 0u : 1u);
    if (!Accepted(SetOneValue(kCapFilmMode, TWTY_UINT16, type)))
        refuse(negative ? "--source negative" : "--source positive");
    // Then what to do with the frames: without the window the source scans the frames it finds
    // (film mode 5, which also turns its multi-frame mode on) or makes an index sheet of them
    // (6); with it, the source's film window lets the user check the frames to scan (4).
    const TW_UINT32 filmMode = options.indexSheet ? kFilmModeIndexSheet
                               : options.ui       ? kFilmModeChosenFrames
                                                  : kFilmModeAllFrames;
    if (!Accepted(SetOneValue(kCapFilmMode, TWTY_UINT16, filmMode)))
        refuse(options.indexSheet ? "--index-sheet" : "the film's frames");
    if (!Accepted(SetOneValue(kCapDera1, TWTY_UINT16,
                              options.irClean ? kInfraredCleaningOn : kInfraredCleaningOff)))
        refuse("--ir-clean");
}

} // namespace fv::scan
