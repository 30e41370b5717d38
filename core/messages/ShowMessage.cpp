/*
 * Turns result codes into alerts and their answers. ShowMessage sends negative codes to
 * DriverError and the rest to ScannerError; these pick a text from the string lists, fill in the
 * parameter and choose icon and buttons, and ShowAlertDialog puts the result on screen. Shared
 * counters silence messages or tell that an alert is up, and one setting can override whether
 * alerts are displayed. DialogAlert is a separate path for questions the user can switch off, with
 * the choice kept in the preferences file.
 */
#include "core/messages/ShowMessage.h"

#include "classlib/LDialogBox.h"
#include "classlib/LWindow.h"
#include "classlib/StDialogHandler.h"
#include "classlib/UDesktop.h"
#include "core/support/CCommonRoutine.h"
#include "core/support/StBundleRes.h"
#include "core/twain/tpm.h"
#include "toolbox/Files.h"
#include "toolbox/MacErrors.h"
#include "toolbox/QuickDrawDevices.h"
#include "toolbox/QuickDrawPorts.h"
#include "toolbox/Resources.h"
#include "toolbox/WindowServer.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace {

// Counts, not flags, so that guards can nest: messages stay silenced while at least one
// StDisableErr holds the first count.
CRefCount sDisableErrRefCount;
CRefCount sShowErrRefCount;
short gLastShownCode = 0;
// Unset: alerts are shown exactly when the windows are.
std::optional<bool> gAlertsDisplayed;

// An explicit setting wins over everything; without one, alerts need a display and must not be
// held back by the silent-alerts permission.
bool AlertsDisplayed() {
    if (gAlertsDisplayed)
        return *gAlertsDisplayed;
    return fv::windows::HasDisplay() && !tpm::IsPermitted(eAsk_SilentAlerts, nullptr);
}

constexpr SInt16 kScannerMessages = 16020;
constexpr SInt16 kDriverMessages = 16021;
constexpr SInt16 kButtonTitles = 16022;
constexpr SInt16 kQuestions = 16023;
constexpr SInt16 kFileMessages = 16024;
constexpr SInt16 kPreviewQuestions = 16026;
constexpr SInt16 kCustomSizeMessages = 16028;

// The texts for codes without one of their own; the scanner's is filled with the code, the
// driver's is shown as it stands.
constexpr SInt16 kGenericScannerItem = 1;
constexpr SInt16 kGenericDriverItem = 13;
constexpr unsigned short kMainScreenPosition = kWindowAlertPositionMainScreen;
// The string set aside for a message: a Str255 with room for its terminating zero.
constexpr size_t kSetStringLimit = 252;

constexpr ResType kAlertCheckType = 'AlCk';
constexpr short kCheckOffByDefault = 16000;

constexpr short kMessageLayout = 304;
constexpr PaneIDT kMessagePane = 'reTe';
constexpr PaneIDT kCheckBox = 'Chek';
constexpr MessageT msg_Yes = 'Yes ';
constexpr MessageT msg_No = ' No ';

// --- Formatting with arguments of known types ------------------------------------------------

// One argument of a message format.
using FormatArg = std::variant<long, double, std::string>;

// Lets a number fill a %s: a long prints in decimal and a double in the short %g form.
std::string ArgAsText(const FormatArg& arg) {
    char buffer[64];
    if (const long* l = std::get_if<long>(&arg)) {
        std::snprintf(buffer, sizeof buffer, "%ld", *l);
        return buffer;
    }
    if (const double* d = std::get_if<double>(&arg)) {
        std::snprintf(buffer, sizeof buffer, "%g", *d);
        return buffer;
    }
    return std::get<std::string>(arg);
}

// Writes `format` with its conversions (%d, %i, %u, %x, %s, %f, %e, %g with flags, width and
// precision; %%) filled from `args` in order. Each argument is written according to its own
// type, so a format that does not match its arguments, or one that asks for more of them,
// can only misprint: a conversion without an argument writes nothing, and anything else after
// a '%' is copied as it stands.
std::string SafeFormat(const std::string& format, const std::vector<FormatArg>& args) {
    std::string out;
    size_t next = 0;
    size_t i = 0;
    while (i < format.size()) {
        if (format[i] != '%') {
            out += format[i++];
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        size_t j = i + 1;
        std::string flags;
        // strchr also finds the terminating zero of its list, so a zero byte in the format has to
        // be ruled out first.
        while (j < format.size() && format[j] != '\0' && std::strchr("-+ 0#", format[j]))
            flags += format[j++];
        // Reads at most two digits and leaves -1 when there are none. For "12" the value goes -1,
        // 1, 12; a third digit is left over and is then taken for the conversion character, which
        // it cannot be, so the sequence is copied as text.
        auto number = [&](int& value) {
            value = -1;
            for (int digits = 0;
                 j < format.size() && format[j] >= '0' && format[j] <= '9' && digits < 2; ++digits)
                value = (value < 0 ? 0 : value * 10) + (format[j++] - '0');
        };
        int width = -1;
        int precision = -1;
        number(width);
        if (j < format.size() && format[j] == '.') {
            ++j;
            number(precision);
            // A point without digits means precision 0, as in printf.
            if (precision < 0)
                precision = 0;
        }
        // Length modifiers are skipped because the argument's own type decides; the rebuilt
        // specification adds its own "l" for integers.
        while (j < format.size() && (format[j] == 'l' || format[j] == 'h'))
            ++j;
        const char conversion = j < format.size() ? format[j] : '\0';
        if (conversion == '\0' || !std::strchr("diuxXsfeEgG", conversion)) {
            // Copies what was read and resumes at the character that did not fit. In "50% of" the
            // space counts as a flag and "o" is no conversion, so "% " is copied and the text
            // comes out unchanged.
            out += format.substr(i, j - i);
            i = j;
            continue;
        }
        i = j + 1;
        // The conversion has been consumed already, so it vanishes from the output.
        if (next >= args.size())
            continue;
        const FormatArg& arg = args[next++];
        std::string spec = "%" + flags;
        if (width >= 0)
            spec += std::to_string(width);
        if (precision >= 0)
            spec += '.' + std::to_string(precision);
        char buffer[160];
        const long* asLong = std::get_if<long>(&arg);
        const double* asDouble = std::get_if<double>(&arg);
        // A string argument comes here whatever its conversion says, so snprintf is never given
        // text for a numeric conversion. Precision shortens the text for %s only.
        if (conversion == 's' || (!asLong && !asDouble)) {
            // Text is put in as it stands; only the width pads it.
            std::string text = ArgAsText(arg);
            if (conversion == 's' && precision >= 0 && size_t(precision) < text.size())
                text.resize(size_t(precision));
            // "%5s" with "abc" gets 5 - 3 = 2 spaces, on the left unless the "-" flag is present.
            const size_t pad = width > 0 && size_t(width) > text.size() ? width - text.size() : 0;
            const bool left = flags.find('-') != std::string::npos;
            out += (left ? text : std::string()) + std::string(pad, ' ') + (left ? "" : text);
        } else if (std::strchr("diuxX", conversion)) {
            // A fraction is cut off, so 2.9 prints as 2; NaN and infinity have no integer value
            // and print as 0.
            long value = asLong ? *asLong : (std::isfinite(*asDouble) ? long(*asDouble) : 0);
            // The specification is rebuilt to match the long passed: "%-5hd" in the message
            // becomes "%-5ld" here.
            std::snprintf(buffer, sizeof buffer, (spec + "l" + conversion).c_str(), value);
            out += buffer;
        } else {
            double value = asDouble ? *asDouble : double(*asLong);
            std::snprintf(buffer, sizeof buffer, (spec + conversion).c_str(), value);
            out += buffer;
        }
    }
    return out;
}

// The first byte is the length and the characters follow it; a null pointer gives an empty string.
std::string PToString(const unsigned char* p) {
    return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : std::string();
}

// A C string handed in by a caller, read no further than a Str255 could hold.
std::string CToString(const void* p) {
    if (!p)
        return std::string();
    const char* s = static_cast<const char*>(p);
    return std::string(s, strnlen(s, 255));
}

// Cuts the text at 251 bytes, the smaller of 255 and 252 - 1, and writes the length byte first. No
// terminating zero is added, so the result must be read as a Pascal string.
void StringToP(const std::string& s, unsigned char* p) {
    size_t n = std::min<size_t>(s.size(), std::min<size_t>(255, kSetStringLimit - 1));
    p[0] = static_cast<unsigned char>(n);
    std::memcpy(p + 1, s.data(), n);
}

std::string Item(SInt16 list, SInt16 item) {
    Str255 text;
    GetIndString(text, list, item);
    return PToString(text);
}

// --- The message tables ------------------------------------------------------------------

// How a message's parameter feeds its format.
enum class Args {
    None,            // the text as it stands
    // Needed for texts that hold "%%": the formatter makes it a single "%", while None would show
    // both signs.
    FormatOnly,      // passed through the formatter without arguments
    FixedName,       // the fixed text "xxx.txt"
    FixedABC,        // the fixed text "ABC"
    CString,         // the parameter itself, a C string
    PString,         // the parameter, a Str255
    LowHigh16,       // a 32-bit value: its low 16 bits, then its high 16 bits
    ResParamFit,     // SResParam fitted by SetParamToString
    ResParamLow16x2, // SResParam: the low 16 bits of values 1 and 2
    Double,          // a double
    TwoUInt32,       // two 32-bit values; without a parameter nothing is shown
    SizeRange,       // SCropErrorParam; without a parameter nothing is shown
    FileProblem,     // SFileProblem: the path, then the reason
    Presence,        // item with a parameter, altItem without
    FlagByte,        // altItem when the flag byte is set, item otherwise
};

enum : short { kStop = kAlertStopAlert, kNote = kAlertNoteAlert, kCaution = kAlertCautionAlert };

// Describes how one code is shown. `buttons` is an index into the sets of GetButtonStr, not a
// number of buttons. `altItem` counts only for Presence and FlagByte, and SizeRange picks its item
// by unit and ignores `item`.
struct DriverMessage {
    short code;
    SInt16 list;
    SInt16 item;
    short kind;
    unsigned char buttons;
    Args args;
    SInt16 altItem;
};

// DriverError searches this from the top and takes the first match, so a second entry for the same
// code would have no effect. A code without an entry gets the generic driver text. A new entry
// must name the Args that match what callers pass, because DriverText casts the untyped parameter
// accordingly.
constexpr DriverMessage kDriverMessageTable[] = {
    {-27, kScannerMessages, 2, kStop, 0, Args::None, 0},
    {dirFulErr, kDriverMessages, 9, kStop, 0, Args::None, 0},
    {dskFulErr, kDriverMessages, 9, kStop, 0, Args::None, 0},
    {bdNamErr, kFileMessages, 3, kCaution, 0, Args::FixedName, 0},
    {fnfErr, kDriverMessages, 8, kStop, 0, Args::None, 0},
    {memFullErr, kDriverMessages, 7, kStop, 0, Args::None, 0},
    {kAskDiscardPreview, kQuestions, 1, kNote, 2, Args::None, 0},
    {kFileUnusableErr, kDriverMessages, 3, kCaution, 1, Args::FixedABC, 0},
    {kAskKeepSettings, kDriverMessages, 4, kNote, 4, Args::None, 0},
    {kSlowDescreenWithUnsharp, kDriverMessages, 6, kCaution, 0, Args::None, 0},
    {kDescreenWithUnsharp, kDriverMessages, 10, kStop, 0, Args::None, 0},
    {kAreaTooSmallErr, kDriverMessages, 5, kCaution, 0, Args::None, 0},
    {kResolutionListErr, kDriverMessages, 11, kCaution, 0, Args::ResParamFit, 0},
    {kFileDamagedErr, kFileMessages, 4, kCaution, 0, Args::None, 0},
    {kValueRangeErr, kDriverMessages, 1, kCaution, 0, Args::None, 0},
    {kScaleRangeErr, kDriverMessages, 12, kCaution, 0, Args::LowHigh16, 0},
    {kNoImageMemory, kDriverMessages, 7, kStop, 0, Args::None, 0},
    {kSettingsNotApplied, kQuestions, 2, kCaution, 0, Args::None, 0},
    {kNothingFound, kDriverMessages, 17, kNote, 0, Args::Presence, 16},
    {kConfirmPaperSize, kQuestions, 3, kNote, 1, Args::None, 0},
    {kCannotSaveErr, kFileMessages, 1, kCaution, 0, Args::None, 0},
    {kToneMismatchErr, kFileMessages, 5, kCaution, 0, Args::None, 0},
    {kToneFileErr, kFileMessages, 6, kCaution, 0, Args::None, 0},
    {kCannotProcessErr, kDriverMessages, 2, kCaution, 0, Args::None, 0},
    {kCannotOpenFileErr, kFileMessages, 2, kCaution, 0, Args::FixedName, 0},
    {kConfirmLightSource, kPreviewQuestions, 1, kCaution, 1, Args::None, 0},
    {kNoFilmAdapter, kScannerMessages, 4, kStop, 0, Args::None, 0},
    {kImageTooLargeErr, kDriverMessages, 14, kCaution, 0, Args::None, 0},
    {kResolutionRangeErr, kDriverMessages, 12, kCaution, 0, Args::ResParamLow16x2, 0},
    {kConfirmCalibration, kQuestions, 4, kCaution, 1, Args::None, 0},
    {kConfirmSourceChange, kPreviewQuestions, 2, kCaution, 1, Args::None, 0},
    {kOutsideRangeErr, kDriverMessages, 18, kCaution, 0, Args::None, 0},
    {kConfirmDiscardPreview, kDriverMessages, 19, kCaution, 1, Args::None, 0},
    {kAskMakeFolder, kDriverMessages, 20, kCaution, 1, Args::CString, 0},
    {kNoFrameChecked, kQuestions, 9, kCaution, 0, Args::None, 0},
    {kNoDustRemovalWith, kDriverMessages, 27, kCaution, 0, Args::CString, 0},
    {kFolderNotWritable, kDriverMessages, 22, kCaution, 0, Args::CString, 0},
    {kConfirmFilmTypeChange, kPreviewQuestions, 3, kCaution, 1, Args::None, 0},
    {kNoFrameFound, kDriverMessages, 23, kNote, 0, Args::FlagByte, 28},
    {kFileUnreadableErr, kDriverMessages, 24, kCaution, 0, Args::CString, 0},
    {kConfirmScaleFactor, kDriverMessages, 25, kCaution, 1, Args::Double, 0},
    {kConfirmLongScan, kDriverMessages, 26, kCaution, 1, Args::FormatOnly, 0},
    {kAskClose, kQuestions, 11, kCaution, 1, Args::None, 0},
    {kDataFileUnreadableErr, kDriverMessages, 24, kCaution, 0, Args::CString, 0},
    {kConfirmModeChange, kPreviewQuestions, 4, kCaution, 1, Args::None, 0},
    {kConfirmReset, kQuestions, 12, kCaution, 1, Args::None, 0},
    {kConfirmRemoveAreas, kQuestions, 13, kCaution, 1, Args::None, 0},
    {kConfirmScanAgain, kQuestions, 14, kCaution, 1, Args::None, 0},
    {kAskSaveChanges, kQuestions, 15, kNote, 2, Args::None, 0},
    {kOutputTooLarge, kQuestions, 16, kCaution, 0, Args::TwoUInt32, 0},
    {kCustomNoFreeIDErr, kCustomSizeMessages, 1, kCaution, 0, Args::None, 0},
    {kCustomSameNameInClassErr, kCustomSizeMessages, 2, kCaution, 1, Args::PString, 0},
    {kCustomNameTakenErr, kCustomSizeMessages, 3, kCaution, 0, Args::PString, 0},
    {kCustomRatioErr, kCustomSizeMessages, 7, kCaution, 0, Args::None, 0},
    {kCustomDeleteConfirm, kCustomSizeMessages, 8, kCaution, 1, Args::PString, 0},
    {kCustomSizeRangeErr, kCustomSizeMessages, 4, kCaution, 0, Args::SizeRange, 0},
    {kConfirmFilmType, kPreviewQuestions, 5, kCaution, 1, Args::None, 0},
    {kOutputSizeTooLarge, kPreviewQuestions, 6, kCaution, 0, Args::None, 0},
    {kFolderFullErr, kDriverMessages, 29, kCaution, 0, Args::None, 0},
    {kFileNotSavedErr, kFileMessages, 7, kCaution, 0, Args::FileProblem, 0},
};

// Writes a limit the way its unit is read: 2550.9 pixels becomes "2550", and 8.5 in another unit
// becomes "8.50". Pixel bounds below 1, NaN included, give 0, and large ones stop at 4294967295
// because converting a double outside the target's range is undefined.
std::string SizeBound(double bound, uint32_t unit) {
    char buffer[64];
    if (unit == TWUN_PIXELS) {
        unsigned long pixels = 0;
        if (bound >= 1.0)
            pixels = bound < 4294967295.0 ? static_cast<unsigned long>(bound) : 4294967295ul;
        std::snprintf(buffer, sizeof buffer, "%lu", pixels);
    } else {
        std::snprintf(buffer, sizeof buffer, "%.02f", std::isfinite(bound) ? bound : 0.0);
    }
    return buffer;
}

// The message text of a table entry with its parameter; empty when it shows nothing.
std::string DriverText(const DriverMessage& m, void* param) {
    switch (m.args) {
    case Args::None:
        return Item(m.list, m.item);
    case Args::FormatOnly:
        return SafeFormat(Item(m.list, m.item), {});
    case Args::FixedName:
        return SafeFormat(Item(m.list, m.item), {std::string("xxx.txt")});
    case Args::FixedABC:
        return SafeFormat(Item(m.list, m.item), {std::string("ABC")});
    case Args::CString:
        return SafeFormat(Item(m.list, m.item), {CToString(param)});
    case Args::PString:
        return SafeFormat(Item(m.list, m.item),
                          {PToString(static_cast<const unsigned char*>(param))});
    case Args::LowHigh16: {
        // Without a value the text still appears, with its conversions left blank.
        if (!param)
            return SafeFormat(Item(m.list, m.item), {});
        uint32_t v = *static_cast<const uint32_t*>(param);
        // Two limits share one number: 0x01900019 has the low half 0x0019 = 25 and the high half
        // 0x0190 = 400, so "from %d to %d" reads "from 25 to 400".
        return SafeFormat(Item(m.list, m.item), {long(v & 0xFFFF), long(v >> 16)});
    }
    case Args::ResParamFit: {
        Str255 text;
        GetIndString(text, m.list, m.item);
        // The number of values varies, so the text is stretched or shortened to fit them before it
        // is filled.
        SetParamToString(text, static_cast<const SResParam*>(param));
        return PToString(text);
    }
    case Args::ResParamLow16x2: {
        const auto* values = static_cast<const SResParam*>(param);
        std::vector<FormatArg> args;
        // Stops at two values, or earlier when fewer are given; a conversion left without a value
        // prints nothing.
        for (uint32_t i = 0; values && values->values && i < values->count && i < 2; ++i)
            args.emplace_back(std::in_place_type<long>, long(values->values[i] & 0xFFFF));
        return SafeFormat(Item(m.list, m.item), args);
    }
    case Args::Double: {
        std::vector<FormatArg> args;
        if (param)
            args.emplace_back(std::in_place_type<double>, *static_cast<const double*>(param));
        return SafeFormat(Item(m.list, m.item), args);
    }
    case Args::TwoUInt32: {
        // An empty text makes DriverError report that there is nothing to show, so no alert
        // appears.
        if (!param)
            return std::string();
        const auto* v = static_cast<const uint32_t*>(param);
        return SafeFormat(Item(m.list, m.item), {long(v[0]), long(v[1])});
    }
    case Args::SizeRange: {
        if (!param)
            return std::string();
        const auto* range = static_cast<const SCropErrorParam*>(param);
        // Each unit has its own wording: item 4 for pixels, 5 for centimetres and 6 for all other
        // units.
        SInt16 item = range->unit == TWUN_PIXELS ? 4 : range->unit == TWUN_CENTIMETERS ? 5 : 6;
        return SafeFormat(Item(m.list, item), {SizeBound(range->minimum, range->unit),
                                               SizeBound(range->maximum, range->unit)});
    }
    case Args::FileProblem: {
        const auto* problem = static_cast<const SFileProblem*>(param);
        // A missing record, or a null path or reason in it, leaves that place in the text empty.
        return SafeFormat(Item(m.list, m.item),
                          {CToString(problem ? problem->path : nullptr),
                           CToString(problem ? problem->reason : nullptr)});
    }
    case Args::Presence:
        // Only the presence of the parameter is tested and its content is not read: kNothingFound
        // shows item 17 with a parameter and item 16 without.
        return Item(m.list, param ? m.item : m.altItem);
    case Args::FlagByte: {
        // No parameter counts as a clear flag, so kNoFrameFound shows item 23 then and item 28
        // only for a nonzero byte.
        bool flag = param && *static_cast<const unsigned char*>(param) != 0;
        return Item(m.list, flag ? m.altItem : m.item);
    }
    }
    return std::string();
}

// A format filled with a status code (the generic scanner message).
std::string CodeText(short code) {
    return SafeFormat(Item(kScannerMessages, kGenericScannerItem), {long(code)});
}

// Gives all outputs a valid state before a code is examined, so the early returns in ScannerError
// and DriverError leave empty texts, a stop icon and button set 0 instead of uninitialised memory.
void ClearDescription(unsigned char* text, unsigned char* explanation, short* kind,
                      unsigned char* buttons, unsigned short* position) {
    text[0] = 0;
    explanation[0] = 0;
    *kind = kStop;
    *buttons = 0;
    *position = kMainScreenPosition;
}

// The scanner's hardware faults: told as a note with an explanation, and by their code alone
// where only the text is asked for.
bool IsHardwareNote(short code) {
    switch (code) {
    case 7:
    case 11:
    case 107:
    case 108:
    case 178:
    case 181:
        return true;
    default:
        return false;
    }
}

} // namespace

// Describes a scanner status and returns whether there is a text to show. Only hardware faults get
// an explanation and the note icon; all other codes keep the stop icon and the single button set
// by ClearDescription.
bool ScannerError(short code, unsigned char* text, unsigned char* explanation, short* kind,
                  unsigned char* buttons, unsigned short* position, void*) {
    ClearDescription(text, explanation, kind, buttons, position);
    if (IsHardwareNote(code)) {
        GetIndString(text, kScannerMessages, 5);
        GetIndString(explanation, kScannerMessages, 6);
        *kind = kNote;
        return text[0] != 0;
    }
    switch (code) {
    case 0:
    case 162:
    case 187: // the user's own cancel ended a wait for the scanner
        // These codes are not worth an alert; the text stays empty, which is also what a caller
        // asking for text only receives.
        return false;
    case 183:
    case 184:
    case 185:
    case 186:
        // Four consecutive codes map to items 7 to 10: for 185 the item is 7 + (185 - 183) = 9.
        GetIndString(text, kScannerMessages, SInt16(7 + (code - 183)));
        break;
    case 1:
    case 3:
    case 155:
    case 172:
    case 173:
    case 174:
    case 250:
        GetIndString(text, kScannerMessages, 2);
        break;
    case 152:
        // The same text as memFullErr has in the driver table.
        GetIndString(text, kDriverMessages, 7);
        break;
    case 188: // another program holds the scanner
        GetIndString(text, kScannerMessages, 11);
        break;
    case 176:
    case 179:
        GetIndString(text, kScannerMessages, 3);
        break;
    case 252:
        // The same text as kToneFileErr has in the driver table.
        GetIndString(text, kFileMessages, 6);
        break;
    default:
        // An unlisted status still reaches the user, with its number in the text.
        StringToP(CodeText(code), text);
        break;
    }
    return text[0] != 0;
}

// Describes a negative code by its table entry and returns whether there is something to show. A
// user's own cancel shows nothing, like code 0.
bool DriverError(short code, unsigned char* text, unsigned char* explanation, short* kind,
                 unsigned char* buttons, unsigned short* position, void* param) {
    ClearDescription(text, explanation, kind, buttons, position);
    if (code == 0 || code == userCanceledErr)
        return false;
    const auto* entry = std::find_if(std::begin(kDriverMessageTable), std::end(kDriverMessageTable),
                                     [code](const DriverMessage& m) { return m.code == code; });
    if (entry == std::end(kDriverMessageTable)) {
        // kGeneralErr has no entry and ends here; the icon and button are those set by
        // ClearDescription.
        GetIndString(text, kDriverMessages, kGenericDriverItem);
        return text[0] != 0;
    }
    StringToP(DriverText(*entry, param), text);
    // A message left empty for want of its parameter keeps the default kind and buttons.
    if (text[0] == 0)
        return false;
    *kind = entry->kind;
    *buttons = entry->buttons;
    return true;
}

// Fetches the button titles for a set; an unknown set falls back to set 0, a single button. Set 2,
// for example, takes title 2 for the default button and title 3 for cancel. For set 0 `cancelText`
// is not written at all, so the caller must have emptied it beforehand.
void GetButtonStr(unsigned char set, unsigned char* defaultText, unsigned char* cancelText) {
    struct ButtonSet {
        SInt16 defaultItem;
        SInt16 cancelItem;
    };
    static constexpr ButtonSet kSets[] = {{1, 0}, {1, 5}, {2, 3}, {4, 5}, {3, 2}};
    const ButtonSet& chosen = set < std::size(kSets) ? kSets[set] : kSets[0];
    GetIndString(defaultText, kButtonTitles, chosen.defaultItem);
    if (chosen.cancelItem != 0)
        GetIndString(cancelText, kButtonTitles, chosen.cancelItem);
}

// Shows the alert and returns false only when the user chose cancel. It takes over `filter` and
// disposes of it whether or not a window appears, so the caller must not use it again.
bool ShowAlertDialog(const unsigned char* text, const unsigned char* explanation,
                     const unsigned char* defaultText, const unsigned char* cancelText,
                     ModalFilterUPP filter, short kind, unsigned short) {
    const bool hasCancel = cancelText && cancelText[0] != 0;
    // Every alert's text also reaches the terminal the host was started from, where it stays
    // readable after the window is gone.
    std::fprintf(stderr, "Quelmora 7100K: %s%s%s\n", PToString(text).c_str(),
                 explanation && explanation[0] ? " " : "", PToString(explanation).c_str());
    if (!AlertsDisplayed()) {
        if (filter)
            DisposeModalFilterUPP(filter);
        // With nobody to ask, a question is answered with cancel, while a plain notice counts as
        // acknowledged.
        return !hasCancel;
    }
    // Held until the function returns, so IsFVAlertVisible answers true while the alert is up.
    StShowErr showing;
    AlertStdAlertParamRec params{};
    params.movable = false;
    params.helpButton = false;
    params.filterProc = filter;
    params.defaultText = defaultText;
    params.otherText = nullptr;
    params.defaultButton = kAlertStdAlertOKButton;
    params.cancelText = hasCancel ? cancelText : nullptr;
    params.cancelButton = hasCancel ? kAlertStdAlertCancelButton : 0;
    params.position = kWindowAlertPositionParentWindowScreen;

    SInt16 item = kAlertStdAlertOKButton;
    const bool withExplanation = explanation && explanation[0] != 0;
    // The framework's windows are deactivated around the modal alert; each Deactivate needs the
    // Activate after it, so no return may be put between them.
    UDesktop::Deactivate();
    OSErr err = StandardAlert(kind, text, withExplanation ? explanation : nullptr, &params, &item);
    UDesktop::Activate();
    if (filter)
        DisposeModalFilterUPP(filter);
    // If StandardAlert itself fails, the answer is the same as for the default button.
    return !(err == noErr && hasCancel && item == kAlertStdAlertCancelButton);
}

// Returns 1 when the alert ended with its default button and 0 when it was cancelled. 0 also comes
// back when there was nothing to show, when only the text was wanted and after an exception, so
// callers cannot tell these cases from a cancel.
short ShowMessage(short code, void* param, unsigned char textOnly, unsigned char) {
    try {
        StCurResAndSetFVResFile resources;
        // Silenced messages are answered as if the default button had been pressed. This comes
        // before the text-only branch, so `param` is not filled either.
        if (sDisableErrRefCount.Get() > 0)
            return 1;
        StSaveGWorld savedPort;
        SetGDevice(GetMainDevice());

        Str255 text;
        Str255 explanation;
        short kind = kStop;
        unsigned char buttons = 0;
        unsigned short position = kMainScreenPosition;
        // The sign of the code picks the source; 0 goes to ScannerError, which shows nothing for
        // it.
        bool show = code < 0
                        ? DriverError(code, text, explanation, &kind, &buttons, &position, param)
                        : ScannerError(code, text, explanation, &kind, &buttons, &position, param);
        if (textOnly) {
            if (IsHardwareNote(code))
                StringToP(CodeText(code), text);
            // In this mode `param` serves twice: DriverError has already read it as the message's
            // parameter, and now it receives the text. It must have room for a full Str255 of 256
            // bytes, since the whole array is copied whatever the text's length.
            if (param)
                std::memcpy(param, text, sizeof(Str255));
            return 0;
        }
        if (!show)
            return 0;
        // Both start empty because GetButtonStr may leave the cancel title alone, and
        // ShowAlertDialog takes a nonzero length byte there as a request for a cancel button.
        Str255 defaultText = {0};
        Str255 cancelText = {0};
        GetButtonStr(buttons, defaultText, cancelText);
        // Recorded before the alert opens, and also when alerts are not displayed; silenced and
        // text-only calls leave it as it was.
        gLastShownCode = code;
        return ShowAlertDialog(text, explanation, defaultText, cancelText, nullptr, kind, position)
                   ? 1
                   : 0;
    } catch (...) {
        return 0;
    }
}

// Writes a C string of at most 251 characters and its zero, so `s` needs 252 bytes. Unlike
// SafeFormat it relies on the caller to pass arguments that match the format.
void SetString(char* s, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(s, kSetStringLimit, format, args);
    va_end(args);
}

// Fills a list of values into a Pascal string in place, first adjusting the number of "%d"
// placeholders to the number of values. Resizing needs at least three placeholders to show what
// repeats; with one or two, the text keeps its length and surplus values are dropped. At most ten
// values are used.
void SetParamToString(unsigned char* text, const SResParam* values) {
    static constexpr size_t kMaxPlaceholders = 10;
    std::string s = PToString(text);
    std::vector<size_t> at;
    // The search goes on two characters later, just past the "%d" found.
    for (size_t pos = s.find("%d"); pos != std::string::npos && at.size() < kMaxPlaceholders;
         pos = s.find("%d", pos + 2))
        at.push_back(pos);
    if (at.empty())
        return;

    size_t count = 0;
    if (values && values->values)
        count = std::min<size_t>(values->count, kMaxPlaceholders);
    // The unit that repeats: the second placeholder and the separator up to the third.
    if (at.size() >= 3 && count != at.size()) {
        // In "%d, %d, %d dpi" the placeholders stand at 0, 4 and 8, so the unit is the four
        // characters "%d, " from 4 to 8.
        const size_t unitStart = at[1];
        const size_t unitEnd = at[2];
        const std::string unit = s.substr(unitStart, unitEnd - unitStart);
        if (count > at.size()) {
            std::string inserted;
            for (size_t i = at.size(); i < count; ++i)
                inserted += unit;
            // Five values for those three placeholders add two units at position 8, which gives
            // "%d, %d, %d, %d, %d dpi".
            s.insert(unitEnd, inserted);
        } else {
            // Whole units go from the second placeholder on; the last placeholder and the
            // text after it stay.
            const size_t surplus = at.size() - std::max<size_t>(count, 2);
            s.erase(unitStart, std::min(at.back() - unitStart, surplus * unit.size()));
        }
    }
    std::vector<FormatArg> args;
    for (size_t i = 0; i < count; ++i)
        args.emplace_back(std::in_place_type<long>, long(values->values[i]));
    // SafeFormat leaves placeholders without a value blank, and StringToP cuts a long list at 251
    // bytes.
    StringToP(SafeFormat(s, args), text);
}

StDisableErr::StDisableErr() : mGuard(&sDisableErrRefCount) {}

bool IsErrDisabled() {
    return sDisableErrRefCount.Get() > 0;
}

StShowErr::StShowErr() : mGuard(&sShowErrRefCount) {}

bool IsFVAlertVisible() {
    return sShowErrRefCount.Get() != 0;
}

// Stores the choice as a one-byte resource whose ID is the check's number. Failures are dropped
// without notice, so the user may simply be asked again next time.
void SetAlertCheck(unsigned char show, short check) {
    try {
        FSSpec spec{};
        if (GetPrefFileSpec(spec, true) != noErr)
            return;
        unsigned char flag = show;
        SetResource(spec, kAlertCheckType, check, &flag, 1);
    } catch (...) {
    }
}

// Reads whether a question is still to be asked. When nothing is stored or reading fails, the
// default is written back and returned, so a mere query can change the preferences file.
bool IsAlertCheck(short check) {
    try {
        FSSpec spec{};
        unsigned char flag = 0;
        if (GetPrefFileSpec(spec, false) == noErr &&
            GetResource(spec, kAlertCheckType, check, &flag, 1))
            return flag != 0;
    } catch (...) {
    }
    // Check 16000 starts switched off; every other one starts switched on.
    const unsigned char fallback = check == kCheckOffByDefault ? 0 : 1;
    SetAlertCheck(fallback, check);
    return fallback != 0;
}

// Does nothing unless a window of layout 304 is already open, so DialogAlert calls it after
// creating its dialog.
void ResourceMessage(unsigned char* text) {
    LWindow* window = LWindow::FindWindowByID(kMessageLayout);
    if (!window || !text)
        return;
    if (LPane* pane = window->FindPaneByID(kMessagePane)) {
        pane->SetDescriptor(text);
        pane->Refresh();
    }
}

// Asks a question the user may have switched off, and returns 1 for yes and 2 for no. A question
// switched off earlier counts as yes, even without a display; one that is still on but cannot be
// shown counts as no, as does a dialog that fails with an exception.
long DialogAlert(short check, short layout, unsigned char* text) {
    constexpr long kYes = 1;
    constexpr long kNo = 2;
    bool show = IsAlertCheck(check);
    if (!show) {
        SetAlertCheck(0, check);
        return kYes;
    }
    if (!AlertsDisplayed())
        return kNo;
    try {
        // The handler owns the dialog and closes it when the scope is left, by a return as well as
        // by an exception.
        StDialogHandler handler(layout, nullptr);
        LWindow* window = handler.GetDialog();
        window->Show();
        window->Select();
        if (LPane* box = window->FindPaneByID(kCheckBox))
            box->SetValue(0);
        if (layout == kMessageLayout)
            ResourceMessage(text);
        while (true) {
            const MessageT message = handler.DoDialog();
            if (message == kCheckBox) {
                // The box starts unticked while `show` is true, so each click keeps the two
                // opposite. One tick followed by Yes stores 0, and the next call returns yes
                // without asking.
                show = !show;
            } else if (message == msg_Yes) {
                SetAlertCheck(show ? 1 : 0, check);
                return kYes;
            } else if (message == msg_No || message == msg_Cancel) {
                // The state of the box is not stored here, so ticking it and answering no leaves
                // the question switched on.
                return kNo;
            }
        }
    } catch (...) {
        return kNo;
    }
}

unsigned long kErr_Encode(unsigned long code) {
    return code;
}

// An empty optional removes the override and returns to the automatic choice in AlertsDisplayed.
void fv::messages::SetAlertsDisplayed(std::optional<bool> displayed) {
    gAlertsDisplayed = displayed;
}

bool fv::messages::AreAlertsDisplayed() {
    return AlertsDisplayed();
}

// Unlike AlertsDisplayed this does not consult the silent-alerts permission, so windows can appear
// while alerts are held back.
bool fv::messages::AreWindowsDisplayed() {
    if (gAlertsDisplayed)
        return *gAlertsDisplayed;
    return fv::windows::HasDisplay();
}

// 0 means that no message has been recorded since the start or the last reset.
short fv::messages::LastShownCode() {
    return gLastShownCode;
}
void fv::messages::ResetLastShownCode() {
    gLastShownCode = 0;
}
