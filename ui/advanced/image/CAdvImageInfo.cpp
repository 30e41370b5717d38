// The information-window lines of the image panel: each correction's setting as its pop-up shows
// it, hidden where the correction does not apply.
#include "core/twain/PrivateCaps.h"
#include "ui/advanced/image/CAdvImage.h"

#include "classlib/LPane.h"
#include "core/types/EColorMode.h"
#include "pipeline/device/CScannerTables.h"
#include "toolbox/Resources.h"
#include "ui/advanced/main/CAdvHost.h"
#include "ui/tone/owner/CAdvTone.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr short kLabels = 17060;
constexpr short kFilmLabels = 17061;
constexpr short kColorSettingNames = 17011;
constexpr short kOnOffNames = 17012;

// Items count from 1, and GetIndString gives an empty string for one that does not exist.
std::string ListItem(short list, short item) {
    Str255 text{};
    GetIndString(text, list, item);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

std::string PaneText(LPane* pane) {
    // A missing control yields an empty text, so the line keeps its label and simply shows no
    // value.
    if (!pane)
        return {};
    Str255 p{};
    pane->GetDescriptor(p);
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

void PutPString(const std::string& s, StringPtr out) {
    // The length byte limits a Pascal string to 255 characters; longer text is cut. The buffer
    // must have room for 256 bytes.
    const size_t n = std::min<size_t>(s.size(), 255);
    out[0] = static_cast<unsigned char>(n);
    std::memcpy(out + 1, s.data(), n);
}

} // namespace

bool CAdvImage::GetInfo(EInfoTag tag, StringPtr label, StringPtr value, long* state, long* style,
                        long* format) {
    *state = *style = *format = 0;
    // The lines describe the image the tone owner works on; none while another one is current.
    CImage* current = mHost ? mHost->GetCurrentImage() : nullptr;
    // Without a tone owner this test is skipped and the lines are given for whatever image is
    // current.
    if (mTone && mTone->GetTargetImage(nullptr, nullptr) != current)
        return false;
    const uint32_t path = Cap(ICAP_LIGHTPATH);
    const EColorMode mode = EColorMode(Cap(kCapColorMode));
    const uint32_t setting = Cap(kCapColorSetting);
    const bool blackWhite = mode == EColorMode(0);
    std::string l, v;
    bool hide = false;
    switch (tag) {
    case 'Dust': {
        // The label comes from the film list on the film light path and from the general list
        // otherwise. On film the line is hidden for film types 2 and 3; type 0 in a colour mode
        // shows it.
        l = path == 1 ? ListItem(kFilmLabels, 16) : ListItem(kLabels, 17);
        v = PaneText(FindPane(kRemoveDustPopup));
        const uint32_t filmType = Cap(kCapFilmType);
        hide = blackWhite || (path == 1 && (filmType == 2 || filmType == 3));
        break;
    }
    case 'AuTO':
        l = ListItem(kFilmLabels, 25);
        v = PaneText(FindPane(kAutoTonePopup));
        // Automatic tone has a line only with the recommended colour setting (0), and not in black
        // and white.
        hide = setting == 1 || setting == 2 || blackWhite;
        break;
    case 'ColS':
        l = ListItem(kLabels, 20);
        // Setting 0 gives item 1, setting 1 gives item 2, and anything else gives item 3.
        v = ListItem(kColorSettingNames, setting == 0 ? 1 : setting == 1 ? 2 : 3);
        break;
    case 'Desc':
        l = ListItem(kLabels, 15);
        v = PaneText(FindPane(kDescreenPopup));
        hide = path == 1 || blackWhite;
        break;
    case 'Cali':
        l = ListItem(kLabels, 21);
        v = PaneText(FindPane(kCalibrateEveryScanPopup));
        hide = CScannerTables::GetDeviceType(kDeviceTypeCCD) == 0;
        break;
    case 'Unsh':
        l = ListItem(kLabels, 16);
        v = PaneText(FindPane(kUnsharpPopup));
        hide = blackWhite;
        break;
    case 'grcC':
        l = ListItem(kLabels, 18);
        v = PaneText(FindPane(kFadingPopup));
        hide = !IsColorMode(mode) || setting != 0;
        // The automatic tone line is refreshed along with this one, so asking for the fading line
        // has a side effect.
        UpdateInfo('AuTO');
        break;
    case 'grcG':
        l = ListItem(kLabels, 19);
        v = PaneText(FindPane(kGrainPopup));
        hide = blackWhite;
        break;
    case 'LIGh':
        l = ListItem(kLabels, 23);
        v = PaneText(FindPane(kBacklightPopup));
        hide = blackWhite || setting != 0;
        break;
    case 'HihQ':
        l = ListItem(kFilmLabels, 20);
        v = PaneText(FindPane(kHighQualityPopup));
        // Needs the film light path and a device with the high-quality film mode, and is hidden
        // for gray modes on film.
        hide = path == 0 || CScannerTables::GetDeviceType(kDeviceTypeHighQualityFilm) == 0 ||
               (path == 1 && IsGrayMode(mode));
        break;
    case 'AuGa':
        l = ListItem(kFilmLabels, 22);
        // The line follows the manual exposure box, so the test is reversed: automatic (not 0)
        // gives item 2, manual (0) gives item 1. 'SaAu' and 'SiCK' below use item 1 for a setting
        // that is on.
        v = ListItem(kOnOffNames, Cap(kCapExposureMode) != 0 ? 2 : 1);
        hide = path == 0;
        break;
    case 'AuEt':
        l = ListItem(kFilmLabels, 23);
        v = PaneText(FindPane(kExposureField)) + " %";
        // The ratio matters only in manual exposure on film, so it is hidden otherwise.
        hide = path == 0 || Cap(kCapExposureMode) != 0;
        break;
    case 'SaAu':
        l = ListItem(kFilmLabels, 24);
        v = ListItem(kOnOffNames, Cap(kCapFixedExposure) != 0 ? 1 : 2);
        hide = path == 0;
        // Both exposure lines are refreshed with the lock's line, because locking or releasing can
        // change what they show.
        UpdateInfo('AuGa');
        UpdateInfo('AuEt');
        break;
    case 'SiCK':
        l = ListItem(kLabels, 22);
        v = ListItem(kOnOffNames, Cap(kCapSilentMode) != 0 ? 1 : 2);
        hide = CScannerTables::GetDeviceType(kDeviceTypeCCD) == 0;
        break;
    default:
        // False means that the tag is not one of this panel's, or, from the test above, that the
        // lines belong to another image.
        return false;
    }
    // A hidden line still returns true with its label and value filled in; only the state of 1
    // marks it as hidden.
    if (hide)
        *state = 1;
    PutPString(l, label);
    PutPString(v, value);
    return true;
}
