// The host table: the identities of hosts that need the data source to behave differently.
//
// The host's names are compared as the bytes of its identity's strings, up to their
// terminating zero: the texts below are what those hosts send, byte for byte.
#include "classlib/LString.h"
#include "core/twain/tpm.h"
#include "toolbox/Gestalt.h"
#include "toolbox/MacErrors.h"

#include <cstring>
#include <string_view>

namespace {

// A length-prefixed text, as the built-in identities are kept.
template <size_t N>
struct SPString {
    // The first byte holds the length and the rest the characters. N counts the literal's
    // terminating zero, whose place the length byte takes, so both need N bytes.
    unsigned char bytes[N];
    // "Adobe" has N = 6: bytes[0] becomes 5 and the loop copies five characters into bytes[1] to
    // bytes[5], dropping the zero. A text may have at most 255 characters, since a longer one
    // would not fit its count in the length byte.
    constexpr SPString(const char (&text)[N]) : bytes{} {
        bytes[0] = static_cast<unsigned char>(N - 1);
        for (size_t i = 0; i + 1 < N; ++i)
            bytes[i + 1] = static_cast<unsigned char>(text[i]);
    }
    // The view points into this object's own bytes and takes its size from the length byte, so it
    // must not outlive the object.
    std::string_view Text() const { return {reinterpret_cast<const char*>(bytes + 1), bytes[0]}; }
};

constexpr SPString sTWAINBridgeManufacturer("Apple Computer");
constexpr SPString sTWAINBridgeProductFamily("Direct-Connect");
constexpr SPString sTWAINBridgeProductName("TWAINBridge");
constexpr SPString sImageCaptureManufacturer("Apple Computer, Inc.");
constexpr SPString sImageCaptureProductFamily("Direct-Connect");
constexpr SPString sImageCaptureProductName("Image Capture");
constexpr SPString sTigarImageCaptureManufacturer("Apple");
constexpr SPString sTigarImageCaptureProductFamily("Image Capture");
constexpr SPString sTigarImageCaptureProductName("Image Capture TWAIN");
constexpr SPString sOmniPageProductFamily("Caere ScanLib");
constexpr SPString sOmniPageSEManufacturer("Working Group");
constexpr SPString sOmniPageSEProductFamily("Direct-Connect");
constexpr SPString sOmniPageSEProductName("Sample Application");
constexpr SPString sAdobeManufacturerOld("Adobe");
constexpr SPString sAdobeManufacturer("Adobe Systems, Inc.");
constexpr SPString sAcrobat7ProductName("Acrobat");
constexpr SPString sAcrobatProfessionalManufacturer("Adobe");
constexpr SPString sAcrobatProfessionalProductName("Adobe");
constexpr SPString sAdobeImageReadyProductName("ImageReady");
constexpr SPString sPageMakerManufacturer("Paradigm Development Corporation");
constexpr SPString sPagemakerProductFamily("Adobe PageMaker");
constexpr SPString sMicrosoftManufacturer("Microsoft");
constexpr SPString sFireworksMXProductName("Macromedia Fireworks MX");
constexpr SPString sPhotoStudioManufacturer("Working Group");
constexpr SPString sPhotoStudioProductName("PhotoStudio");
constexpr SPString sToolboxManufacturer("Orvik");
constexpr SPString sToolboxProductName("Quelmora Toolbox");
constexpr SPString sYondeKokoManufacturer("A.I.SOFT,INC.");
constexpr SPString sYondeKokoProductFamily("OCR");
// The product's name in the Mac Japanese encoding.
constexpr SPString sYondeKokoProductName("\x93\xC7\x82\xF1"
                                         "de!!"
                                         "\x83\x52\x83\x52");
constexpr SPString sYomitoriKakumeiManufacturer("Panasonic");
constexpr SPString sYomitoriKakumeiProductFamily("Direct-Connect");
constexpr SPString sYomitoriKakumeiProductName("YomiTwainProxy");

// The system version before which the Apple hosts read pixel flavors the other way.
constexpr SInt32 kLastSystemBefore10_3 = 0x102F;

// The three names of the host that opened the source.
class HostNames {
public:
    // The identity is fetched once per object, so the tests made for one question see the same
    // three names.
    HostNames() { tpm::GetAppIdentity(mIdentity); }

    // The views returned here and by the next two methods point into mIdentity and are valid only
    // while this object lives.
    std::string_view Manufacturer() const { return Text(mIdentity.Manufacturer); }
    std::string_view Family() const { return Text(mIdentity.ProductFamily); }
    std::string_view Product() const { return Text(mIdentity.ProductName); }

private:
    static std::string_view Text(const TW_STR32& field) {
        // The search for the zero stops at the end of the field, so a name that fills it
        // completely is taken whole instead of being read past its end.
        const size_t length = strnlen(field, sizeof(TW_STR32));
        return {field, length};
    }

    TW_IDENTITY mIdentity;
};

// Equality in the class library's text comparison.
template <size_t N>
bool Equals(std::string_view field, const SPString<N>& text) {
    // The cast to UInt8 loses nothing, because Text() limits a field to sizeof(TW_STR32). The
    // right side is passed with its length byte, as a Pascal string.
    return LStr255(field.data(), static_cast<UInt8>(field.size())) == text.bytes;
}

template <size_t N>
bool BeginsWith(std::string_view field, const SPString<N>& text) {
    // A field shorter than the text leaves a shorter substring, which compares unequal; an empty
    // field therefore does not match.
    return field.substr(0, text.Text().size()) == text.Text();
}

template <size_t N>
bool Contains(std::string_view field, const SPString<N>& text) {
    // Matches the text at any position, byte for byte, so it also accepts names that Equals and
    // BeginsWith refuse.
    return field.find(text.Text()) != std::string_view::npos;
}

bool IsTWAINBridge(const HostNames& host) {
    return Equals(host.Manufacturer(), sTWAINBridgeManufacturer) &&
           Equals(host.Family(), sTWAINBridgeProductFamily) &&
           Equals(host.Product(), sTWAINBridgeProductName);
}

bool IsImageCapture(const HostNames& host) {
    return Equals(host.Manufacturer(), sImageCaptureManufacturer) &&
           Equals(host.Family(), sImageCaptureProductFamily) &&
           Equals(host.Product(), sImageCaptureProductName);
}

bool IsImageCaptureTWAIN(const HostNames& host) {
    return Equals(host.Manufacturer(), sTigarImageCaptureManufacturer) &&
           Equals(host.Family(), sTigarImageCaptureProductFamily) &&
           Equals(host.Product(), sTigarImageCaptureProductName);
}

bool IsOmniPageSE(const HostNames& host) {
    // All three names are needed: the manufacturer text is the same one IsPhotoStudio looks for,
    // and the family text is shared with several other hosts.
    return Equals(host.Manufacturer(), sOmniPageSEManufacturer) &&
           Equals(host.Family(), sOmniPageSEProductFamily) &&
           Equals(host.Product(), sOmniPageSEProductName);
}

bool IsOmniPage(const HostNames& host) {
    // The family name alone is enough for the first form; the SE host reports a different family
    // and has to be recognised by its full identity.
    return Equals(host.Family(), sOmniPageProductFamily) || IsOmniPageSE(host);
}

bool IsAdobe(const HostNames& host) {
    // Either of two whole spellings is accepted. A longer variant such as "Adobe Systems" fails
    // both comparisons.
    return Equals(host.Manufacturer(), sAdobeManufacturerOld) ||
           Equals(host.Manufacturer(), sAdobeManufacturer);
}

bool IsToolbox(const HostNames& host) {
    return Equals(host.Manufacturer(), sToolboxManufacturer) &&
           Equals(host.Product(), sToolboxProductName);
}

bool IsPhotoStudio(const HostNames& host) {
    return Equals(host.Manufacturer(), sPhotoStudioManufacturer) &&
           Equals(host.Product(), sPhotoStudioProductName);
}

bool IsPageMaker(const HostNames& host) {
    // The product name is not compared. This manufacturer is neither of the Adobe spellings, so
    // IsAdobe is false for this host.
    return Equals(host.Manufacturer(), sPageMakerManufacturer) &&
           Equals(host.Family(), sPagemakerProductFamily);
}

bool IsYondeKoko(const HostNames& host) {
    return Equals(host.Manufacturer(), sYondeKokoManufacturer) &&
           Equals(host.Family(), sYondeKokoProductFamily) &&
           Equals(host.Product(), sYondeKokoProductName);
}

bool IsYomitoriKakumei(const HostNames& host) {
    return Equals(host.Manufacturer(), sYomitoriKakumeiManufacturer) &&
           Equals(host.Family(), sYomitoriKakumeiProductFamily) &&
           Equals(host.Product(), sYomitoriKakumeiProductName);
}

bool IsAcrobatProfessional(const HostNames& host) {
    return Equals(host.Manufacturer(), sAcrobatProfessionalManufacturer) &&
           Equals(host.Product(), sAcrobatProfessionalProductName);
}

bool IsSystemBefore10_3() {
    SInt32 version = 0;
    // 'sysv' gives the version in hexadecimal digits: 10.2.8 reads 0x1028 and passes, 10.3 reads
    // 0x1030 and does not. If Gestalt fails, the system counts as 10.3 or later.
    return Gestalt('sysv', &version) == noErr && version <= kLastSystemBefore10_3;
}

bool ReversesPixels(const HostNames& host, const SReversePixelAsk* ask) {
    if (!ask)
        return false;
    // Kind 1 is answered from the flavor alone, whatever the host; kinds other than 0 and 1 get
    // false.
    if (ask->kind == 1)
        return ask->pixelFlavor == TWPF_VANILLA;
    if (ask->kind != 0)
        return false;
    const bool appleHost = IsImageCapture(host) || IsImageCaptureTWAIN(host) || IsTWAINBridge(host);
    // On 10.3 and later the Apple hosts fall through to the last return. With Image Capture,
    // TWPF_VANILLA gives true at 0x1028 but false at 0x1030, where TWPF_CHOCOLATE gives true
    // instead.
    if (appleHost && IsSystemBefore10_3())
        return ask->pixelFlavor == TWPF_VANILLA;
    if (IsYomitoriKakumei(host))
        return ask->pixelFlavor == TWPF_VANILLA;
    return ask->pixelFlavor == TWPF_CHOCOLATE;
}

} // namespace

// The argument is read only for eAsk_ReversePixel and eAsk_SetOutsideState4. Its type is not
// checked, so the caller must pass what the mode expects.
bool tpm::IsPermitted(ETwainAskMode mode, void* argument) {
    const HostNames host;
    switch (mode) {
    case eAsk_NotTWAINBridge:
        return !IsTWAINBridge(host);
    case eAsk_OmniPage:
    case eAsk_FloatingWindows:
        return IsOmniPage(host);
    case eAsk_Toolbox:
        return IsToolbox(host);
    case eAsk_Adobe:
    case eAsk_AdobeHost:
        return IsAdobe(host);
    case eAsk_NotAdobeNorImageCapture:
        // TWAINBridge is not among the excluded hosts and gets true here; eAsk_NotTWAINBridge is
        // the question that singles it out.
        return !IsAdobe(host) && !IsImageCapture(host) && !IsImageCaptureTWAIN(host);
    case eAsk_Microsoft:
        return BeginsWith(host.Manufacturer(), sMicrosoftManufacturer);
    case eAsk_NoEmptyStrip:
        // The Acrobat test searches inside both names, so "Adobe Systems Incorporated" with "Adobe
        // Acrobat 7.0" passes although IsAdobe would refuse that manufacturer.
        return IsOmniPageSE(host) || IsAcrobatProfessional(host) ||
               (Contains(host.Manufacturer(), sAdobeManufacturerOld) &&
                Contains(host.Product(), sAcrobat7ProductName)) ||
               IsPageMaker(host) || IsImageCaptureTWAIN(host) || IsTWAINBridge(host);
    case eAsk_ReversePixel:
        return ReversesPixels(host, static_cast<const SReversePixelAsk*>(argument));
    case eAsk_SetOutsideState4: {
        if (!argument)
            return false;
        // The argument must point to at least four readable bytes. Copying them avoids any demand
        // on its alignment, and the mask below compares the low 16 bits of the number, ignoring
        // the high half.
        uint32_t word;
        std::memcpy(&word, argument, sizeof word);
        return BeginsWith(host.Manufacturer(), sMicrosoftManufacturer) &&
               (word & 0xFFFF) == ICAP_PIXELFLAVOR;
    }
    case eAsk_PhotoStudio:
        return IsPhotoStudio(host);
    case eAsk_FireworksMX:
        // A prefix match on the product alone, so "Macromedia Fireworks MX 2004" is accepted too.
        return BeginsWith(host.Product(), sFireworksMXProductName);
    case eAsk_AcrobatProfessional:
        return IsAcrobatProfessional(host);
    case eAsk_ImageReady:
        // Only the long manufacturer spelling counts here, unlike in IsAdobe.
        return Equals(host.Manufacturer(), sAdobeManufacturer) &&
               Equals(host.Product(), sAdobeImageReadyProductName);
    case eAsk_YondeKoko:
        return IsYondeKoko(host);
    case eAsk_SilentAlerts:
        // Depends on the session and not on the host. The comparison relies on later states having
        // larger values.
        return IsUiLess() && sState >= eTwainState_Enabled;
    // These modes are false for every host. A mode added to the enum without a case of its own
    // also ends here.
    case eAsk_Never8:
    case eAsk_Never11:
    case eAsk_Never12:
    default:
        return false;
    }
}
