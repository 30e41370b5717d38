/*
 * Checks the yes or no answers of tpm::IsPermitted, which depend on the host that opened the
 * source. A test opens the source under a host's three names, asks one mode and compares the
 * answer with a table. The first test passes a null argument; the other two pass a record or a
 * capability number, and there null is answered no. The pixel flavor question depends on the
 * system version as well, which is replaced through fv::gestalt and given up again after the test.
 */
#include "toolbox/Gestalt.h"

#include "TpmTestSupport.h"

#include <string>

namespace {

// Several identities below differ from a neighbour in one name, which shows what the match rests
// on: kToolbox and kToolboxOther share manufacturer and family, yet the " 2" at the end of the
// product turns the answer to no.
struct Host {
    std::string manufacturer;
    std::string family;
    std::string product;
};

const Host kNobody{"", "", ""};
const Host kBridge{"Apple Computer", "Direct-Connect", "TWAINBridge"};
const Host kImageCapture{"Apple Computer, Inc.", "Direct-Connect", "Image Capture"};
const Host kImageCaptureTwain{"Apple", "Image Capture", "Image Capture TWAIN"};
const Host kOmniPage{"Nuance", "Caere ScanLib", "OmniPage Pro"};
// None of these names mentions OmniPage, yet eAsk_OmniPage is answered yes for them. The
// manufacturer is also that of kPhotoStudio, so a row below checks that eAsk_PhotoStudio still
// says no here.
const Host kOmniPageSE{"Working Group", "Direct-Connect", "Sample Application"};
const Host kAdobeOld{"Adobe", "Photoshop", "Photoshop"};
const Host kAdobeHost{"Adobe Systems, Inc.", "Photoshop", "Photoshop"};
const Host kAcrobat{"Adobe Systems Incorporated", "Acrobat", "Acrobat Professional"};
const Host kAcrobatPro{"Adobe", "Acrobat", "Adobe"};
const Host kImageReady{"Adobe Systems, Inc.", "Photoshop", "ImageReady"};
const Host kPageMaker{"Paradigm Development Corporation", "Adobe PageMaker", "PageMaker 7"};
const Host kMicrosoft{"Microsoft Corporation", "Office", "Word"};
const Host kMicrosoftAlone{"Microsoft", "Office", "Word"};
// The case of the manufacturer counts: this host gets no where kMicrosoftAlone gets yes.
const Host kMicrosoftLower{"microsoft", "Office", "Word"};
const Host kFireworks{"Macromedia", "Fireworks", "Macromedia Fireworks MX 2004"};
const Host kFireworksOld{"Macromedia", "Fireworks", "Macromedia Fireworks 4"};
const Host kPhotoStudio{"Working Group", "Imaging", "PhotoStudio"};
const Host kToolbox{"Orvik", "Utilities", "Quelmora Toolbox"};
const Host kToolboxOther{"Orvik", "Utilities", "Quelmora Toolbox 2"};
// The product's name in the Mac Japanese encoding, and the same name in UTF-8.
const Host kYondeKoko{"A.I.SOFT,INC.", "OCR",
                      "\x93\xC7\x82\xF1"
                      "de!!"
                      "\x83\x52\x83\x52"};
// Gets no where kYondeKoko gets yes: the same name in other bytes is another host.
const Host kYondeKokoUtf8{"A.I.SOFT,INC.", "OCR", "読んde!!ココ"};
const Host kYomitori{"Panasonic", "Direct-Connect", "YomiTwainProxy"};

class HostTableTest : public TpmTest {
protected:
    // Drops the replaced system version before the base class cleans up, so that a later test does
    // not run with the last row's value.
    void TearDown() override {
        fv::gestalt::SetValueForTesting('sysv', nullptr);
        TpmTest::TearDown();
    }
    void Become(const Host& host) {
        OpenAs(host.manufacturer.c_str(), host.family.c_str(), host.product.c_str());
    }
};

} // namespace

TEST_F(HostTableTest, EveryModeAnswersForItsHosts) {
    struct Case {
        const Host* host;
        ETwainAskMode mode;
        bool yes;
    };
    // A host appears with modes it must be refused as well as those it is granted: kAdobeHost is
    // yes for eAsk_AdobeHost and therefore no for eAsk_NotAdobeNorImageCapture. The last two rows
    // cast plain numbers, 19 and -1, to the mode type and expect no.
    const Case cases[] = {
        {&kNobody, eAsk_NotTWAINBridge, true},
        {&kNobody, eAsk_NotAdobeNorImageCapture, true},
        {&kNobody, eAsk_Toolbox, false},
        {&kNobody, eAsk_NoEmptyStrip, false},
        {&kBridge, eAsk_NotTWAINBridge, false},
        {&kBridge, eAsk_NoEmptyStrip, true},
        {&kOmniPage, eAsk_OmniPage, true},
        {&kOmniPage, eAsk_FloatingWindows, true},
        {&kOmniPage, eAsk_NoEmptyStrip, false},
        {&kOmniPageSE, eAsk_OmniPage, true},
        {&kOmniPageSE, eAsk_NoEmptyStrip, true},
        {&kToolbox, eAsk_Toolbox, true},
        {&kToolboxOther, eAsk_Toolbox, false},
        {&kAdobeOld, eAsk_Adobe, true},
        {&kAdobeHost, eAsk_AdobeHost, true},
        {&kAdobeHost, eAsk_NotAdobeNorImageCapture, false},
        {&kAcrobat, eAsk_Adobe, false},
        {&kImageCapture, eAsk_NotAdobeNorImageCapture, false},
        {&kImageCaptureTwain, eAsk_NotAdobeNorImageCapture, false},
        {&kImageCaptureTwain, eAsk_NoEmptyStrip, true},
        {&kMicrosoft, eAsk_Microsoft, true},
        {&kMicrosoftAlone, eAsk_Microsoft, true},
        {&kMicrosoftLower, eAsk_Microsoft, false},
        {&kAcrobat, eAsk_NoEmptyStrip, true},
        {&kAcrobatPro, eAsk_NoEmptyStrip, true},
        {&kAcrobatPro, eAsk_AcrobatProfessional, true},
        {&kAdobeOld, eAsk_AcrobatProfessional, false},
        {&kPageMaker, eAsk_NoEmptyStrip, true},
        {&kPhotoStudio, eAsk_PhotoStudio, true},
        {&kOmniPageSE, eAsk_PhotoStudio, false},
        {&kFireworks, eAsk_FireworksMX, true},
        {&kFireworksOld, eAsk_FireworksMX, false},
        {&kImageReady, eAsk_ImageReady, true},
        {&kAdobeHost, eAsk_ImageReady, false},
        {&kYondeKoko, eAsk_YondeKoko, true},
        {&kYondeKokoUtf8, eAsk_YondeKoko, false},
        {&kAdobeHost, eAsk_Never8, false},
        {&kToolbox, eAsk_Never11, false},
        {&kToolbox, eAsk_Never12, false},
        {&kToolbox, ETwainAskMode(19), false},
        {&kToolbox, ETwainAskMode(-1), false},
    };
    for (const Case& c : cases) {
        // The answer follows the host opened last, so the source is opened again for every row.
        Become(*c.host);
        EXPECT_EQ(tpm::IsPermitted(c.mode, nullptr), c.yes)
            << c.host->manufacturer << " / " << c.host->product << ", mode " << c.mode;
    }
}

TEST_F(HostTableTest, PixelFlavorQuestionDependsOnHostAndSystem) {
    struct Case {
        const Host* host;
        SInt32 system;
        uint16_t kind;
        uint16_t flavor;
        bool yes;
    };
    // With kind 0 chocolate is yes and vanilla no for kNobody; kind 1 turns this round. For
    // kBridge the kind 0 answers are swapped at 0x1028 but not at 0x1030, and kImageCapture is
    // still swapped at 0x102F, the value just below. kYomitori is swapped even at 0x1049.
    const Case cases[] = {
        {&kNobody, 0x1049, 0, TWPF_CHOCOLATE, true},
        {&kNobody, 0x1049, 0, TWPF_VANILLA, false},
        {&kNobody, 0x1049, 1, TWPF_VANILLA, true},
        {&kNobody, 0x1049, 1, TWPF_CHOCOLATE, false},
        {&kNobody, 0x1049, 2, TWPF_CHOCOLATE, false},
        {&kBridge, 0x1028, 0, TWPF_VANILLA, true},
        {&kBridge, 0x1028, 0, TWPF_CHOCOLATE, false},
        {&kBridge, 0x1030, 0, TWPF_VANILLA, false},
        {&kBridge, 0x1030, 0, TWPF_CHOCOLATE, true},
        {&kImageCapture, 0x102F, 0, TWPF_VANILLA, true},
        {&kYomitori, 0x1049, 0, TWPF_VANILLA, true},
        {&kYomitori, 0x1049, 0, TWPF_CHOCOLATE, false},
    };
    for (const Case& c : cases) {
        Become(*c.host);
        fv::gestalt::SetValueForTesting('sysv', &c.system);
        SReversePixelAsk ask{c.kind, c.flavor};
        EXPECT_EQ(tpm::IsPermitted(eAsk_ReversePixel, &ask), c.yes)
            << c.host->product << " system " << std::hex << c.system << " kind " << c.kind
            << " flavor " << c.flavor;
    }
    // Without a record there is no kind or flavor to judge, so the answer is no even for the host
    // left open by the last row.
    EXPECT_FALSE(tpm::IsPermitted(eAsk_ReversePixel, nullptr));
}

TEST_F(HostTableTest, SettingOutsideStateFourIsForMicrosoftsPixelFlavorOnly) {
    Become(kMicrosoft);
    uint32_t flavor = ICAP_PIXELFLAVOR;
    // A capability number has 16 bits and the argument 32: the same number with 0xABCD above it
    // must get the same answer.
    uint32_t flavorWithHighBits = 0xABCD0000 | ICAP_PIXELFLAVOR;
    uint32_t depth = ICAP_BITDEPTH;
    EXPECT_TRUE(tpm::IsPermitted(eAsk_SetOutsideState4, &flavor));
    EXPECT_TRUE(tpm::IsPermitted(eAsk_SetOutsideState4, &flavorWithHighBits));
    EXPECT_FALSE(tpm::IsPermitted(eAsk_SetOutsideState4, &depth));
    EXPECT_FALSE(tpm::IsPermitted(eAsk_SetOutsideState4, nullptr));
    // The same capability under another host is refused, so host and capability both have to
    // match.
    Become(kAdobeHost);
    EXPECT_FALSE(tpm::IsPermitted(eAsk_SetOutsideState4, &flavor));
}
