/*
 * Prints what a TWAIN source can do, one capability a line. ListCapabilities collects the ids,
 * asks the session for the container of each and prints the name from Name beside the text from
 * Describe. Describe walks the container's raw bytes by the fixed offsets of the packed TWAIN
 * structures and hands each value to Item, which formats it by its type. Values are copied out
 * with memcpy because the packed layout leaves 32-bit fields at offsets such as 2 and 6, where a
 * direct read would be misaligned.
 */
#include "CapabilityListing.h"
#include "core/twain/PrivateCaps.h"

#include <cstring>
#include <string>
#include <vector>

namespace fv::scan {

namespace {

// Pairs a capability id with the text printed for it.
struct CapName {
    TW_UINT16 id;
    const char* name;
};

// Searched from the top by Name, which takes the first match, so the order matters only if an id
// is entered twice. The last entry is a private capability; having no standard name, it is shown
// by a description of its values. An id left out here is still listed, as a number.
constexpr CapName kNames[] = {
    {CAP_XFERCOUNT, "CAP_XFERCOUNT"},
    {ICAP_COMPRESSION, "ICAP_COMPRESSION"},
    {ICAP_PIXELTYPE, "ICAP_PIXELTYPE"},
    {ICAP_UNITS, "ICAP_UNITS"},
    {ICAP_XFERMECH, "ICAP_XFERMECH"},
    {CAP_AUTHOR, "CAP_AUTHOR"},
    {CAP_CAPTION, "CAP_CAPTION"},
    {CAP_FEEDERENABLED, "CAP_FEEDERENABLED"},
    {CAP_FEEDERLOADED, "CAP_FEEDERLOADED"},
    {CAP_TIMEDATE, "CAP_TIMEDATE"},
    {CAP_SUPPORTEDCAPS, "CAP_SUPPORTEDCAPS"},
    {CAP_EXTENDEDCAPS, "CAP_EXTENDEDCAPS"},
    {CAP_AUTOFEED, "CAP_AUTOFEED"},
    {CAP_CLEARPAGE, "CAP_CLEARPAGE"},
    {CAP_FEEDPAGE, "CAP_FEEDPAGE"},
    {CAP_REWINDPAGE, "CAP_REWINDPAGE"},
    {CAP_INDICATORS, "CAP_INDICATORS"},
    {CAP_SUPPORTEDCAPSEXT, "CAP_SUPPORTEDCAPSEXT"},
    {CAP_PAPERDETECTABLE, "CAP_PAPERDETECTABLE"},
    {CAP_UICONTROLLABLE, "CAP_UICONTROLLABLE"},
    {CAP_DEVICEONLINE, "CAP_DEVICEONLINE"},
    {CAP_AUTOSCAN, "CAP_AUTOSCAN"},
    {CAP_THUMBNAILSENABLED, "CAP_THUMBNAILSENABLED"},
    {CAP_DUPLEX, "CAP_DUPLEX"},
    {CAP_DUPLEXENABLED, "CAP_DUPLEXENABLED"},
    {CAP_ENABLEDSUIONLY, "CAP_ENABLEDSUIONLY"},
    {CAP_FEEDERALIGNMENT, "CAP_FEEDERALIGNMENT"},
    {CAP_FEEDERORDER, "CAP_FEEDERORDER"},
    {ICAP_AUTOBRIGHT, "ICAP_AUTOBRIGHT"},
    {ICAP_BRIGHTNESS, "ICAP_BRIGHTNESS"},
    {ICAP_CONTRAST, "ICAP_CONTRAST"},
    {ICAP_CUSTHALFTONE, "ICAP_CUSTHALFTONE"},
    {ICAP_EXPOSURETIME, "ICAP_EXPOSURETIME"},
    {ICAP_FILTER, "ICAP_FILTER"},
    {ICAP_FLASHUSED, "ICAP_FLASHUSED"},
    {ICAP_GAMMA, "ICAP_GAMMA"},
    {ICAP_HALFTONES, "ICAP_HALFTONES"},
    {ICAP_HIGHLIGHT, "ICAP_HIGHLIGHT"},
    {ICAP_IMAGEFILEFORMAT, "ICAP_IMAGEFILEFORMAT"},
    {ICAP_LAMPSTATE, "ICAP_LAMPSTATE"},
    {ICAP_LIGHTSOURCE, "ICAP_LIGHTSOURCE"},
    {ICAP_ORIENTATION, "ICAP_ORIENTATION"},
    {ICAP_PHYSICALWIDTH, "ICAP_PHYSICALWIDTH"},
    {ICAP_PHYSICALHEIGHT, "ICAP_PHYSICALHEIGHT"},
    {ICAP_SHADOW, "ICAP_SHADOW"},
    {ICAP_FRAMES, "ICAP_FRAMES"},
    {ICAP_XNATIVERESOLUTION, "ICAP_XNATIVERESOLUTION"},
    {ICAP_YNATIVERESOLUTION, "ICAP_YNATIVERESOLUTION"},
    {ICAP_XRESOLUTION, "ICAP_XRESOLUTION"},
    {ICAP_YRESOLUTION, "ICAP_YRESOLUTION"},
    {ICAP_MAXFRAMES, "ICAP_MAXFRAMES"},
    {ICAP_TILES, "ICAP_TILES"},
    {ICAP_BITORDER, "ICAP_BITORDER"},
    {ICAP_CCITTKFACTOR, "ICAP_CCITTKFACTOR"},
    {ICAP_LIGHTPATH, "ICAP_LIGHTPATH"},
    {ICAP_PIXELFLAVOR, "ICAP_PIXELFLAVOR"},
    {ICAP_PLANARCHUNKY, "ICAP_PLANARCHUNKY"},
    {ICAP_ROTATION, "ICAP_ROTATION"},
    {ICAP_SUPPORTEDSIZES, "ICAP_SUPPORTEDSIZES"},
    {ICAP_THRESHOLD, "ICAP_THRESHOLD"},
    {ICAP_XSCALING, "ICAP_XSCALING"},
    {ICAP_YSCALING, "ICAP_YSCALING"},
    {ICAP_BITORDERCODES, "ICAP_BITORDERCODES"},
    {ICAP_PIXELFLAVORCODES, "ICAP_PIXELFLAVORCODES"},
    {ICAP_JPEGPIXELTYPE, "ICAP_JPEGPIXELTYPE"},
    {ICAP_TIMEFILL, "ICAP_TIMEFILL"},
    {ICAP_BITDEPTH, "ICAP_BITDEPTH"},
    {ICAP_BITDEPTHREDUCTION, "ICAP_BITDEPTHREDUCTION"},
    {ICAP_UNDEFINEDIMAGESIZE, "ICAP_UNDEFINEDIMAGESIZE"},
    {ICAP_IMAGEDATASET, "ICAP_IMAGEDATASET"},
    {ICAP_EXTIMAGEINFO, "ICAP_EXTIMAGEINFO"},
    {ICAP_MINIMUMHEIGHT, "ICAP_MINIMUMHEIGHT"},
    {ICAP_MINIMUMWIDTH, "ICAP_MINIMUMWIDTH"},
    {kCapColorMatching, "colour setting (0 recommended, 1 matching to the output profile, 2 none)"},
};

// What the usual image capabilities are, for a source that lists none.
constexpr TW_UINT16 kUsual[] = {ICAP_PIXELTYPE,      ICAP_BITDEPTH,       ICAP_XRESOLUTION,
                                ICAP_YRESOLUTION,    ICAP_UNITS,          ICAP_PHYSICALWIDTH,
                                ICAP_PHYSICALHEIGHT, ICAP_FRAMES,         ICAP_XFERMECH,
                                ICAP_ORIENTATION,    ICAP_ROTATION,       ICAP_PIXELFLAVOR};

// An id that is not in the table prints as four hex digits, for example 0x8001, so a source's own
// capabilities still appear in the listing.
std::string Name(TW_UINT16 id) {
    for (const CapName& name : kNames) {
        if (name.id == id)
            return name.name;
    }
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", id);
    return text;
}

// A TW_FIX32 is a signed whole part plus an unsigned fraction in 65536ths: 8 and 32768 make 8.5,
// while -1 and 32768 make -0.5. Four significant digits are kept, so 11.6929 prints as 11.69 and
// 19200 as 1.92e+04.
std::string Fixed(TW_FIX32 fix) {
    char text[32];
    const double value = fix.Whole + fix.Frac / 65536.0;
    std::snprintf(text, sizeof text, "%.4g", value);
    return text;
}

// One item as text; the bytes hold at least ItemSize(type) of them.
std::string Item(const uint8_t* bytes, TW_UINT16 type) {
    switch (type) {
    case TWTY_INT8:
        // The cast makes the byte signed: 0xFF prints as -1 here and as 255 in the unsigned case
        // below.
        return std::to_string(int8_t(bytes[0]));
    case TWTY_UINT8:
        return std::to_string(bytes[0]);
    case TWTY_INT16: {
        int16_t v;
        std::memcpy(&v, bytes, sizeof v);
        return std::to_string(v);
    }
    case TWTY_UINT16: {
        uint16_t v;
        std::memcpy(&v, bytes, sizeof v);
        return std::to_string(v);
    }
    // A TWAIN boolean takes two bytes, and any value but zero counts as yes.
    case TWTY_BOOL: {
        uint16_t v;
        std::memcpy(&v, bytes, sizeof v);
        return v ? "yes" : "no";
    }
    case TWTY_INT32: {
        int32_t v;
        std::memcpy(&v, bytes, sizeof v);
        return std::to_string(v);
    }
    case TWTY_UINT32: {
        uint32_t v;
        std::memcpy(&v, bytes, sizeof v);
        return std::to_string(v);
    }
    case TWTY_FIX32: {
        TW_FIX32 v;
        std::memcpy(&v, bytes, sizeof v);
        return Fixed(v);
    }
    case TWTY_FRAME: {
        // Printed as left,top to right,bottom, without naming the unit the numbers are in.
        TW_FRAME v;
        std::memcpy(&v, bytes, sizeof v);
        return Fixed(v.Left) + "," + Fixed(v.Top) + " to " + Fixed(v.Right) + "," +
               Fixed(v.Bottom);
    }
    case TWTY_STR32:
    case TWTY_STR64:
    case TWTY_STR128:
    case TWTY_STR255:
        // A string may fill its field without a terminating zero, so the search for its end stops
        // at the size of the type.
        return std::string("\"")
            .append(reinterpret_cast<const char*>(bytes),
                    strnlen(reinterpret_cast<const char*>(bytes), TwainSession::ItemSize(type)))
            .append("\"");
    default:
        // A type without a case of its own is shown by its size alone, so the line still appears.
        return std::string("(").append(std::to_string(TwainSession::ItemSize(type))) + " bytes)";
    }
}

// Gives the values a capability may take, with the current one in square brackets. The container
// must hold as many items as its own count says, since the offsets are worked out from that count.
std::string Describe(const TwainSession::Container& c) {
    const uint8_t* data = c.bytes.data();
    const uint32_t size = TwainSession::ItemSize(c.itemType);
    auto u32 = [&](size_t offset) {
        uint32_t v;
        std::memcpy(&v, data + offset, sizeof v);
        return v;
    };
    switch (c.conType) {
    case TWON_ONEVALUE:
        // The two-byte item type comes first and the value follows it; a single value is by nature
        // the current one.
        return std::string("[").append(Item(data + 2, c.itemType)) + "]";
    case TWON_RANGE:
        // After the item type come five slots of four bytes whatever the type: minimum at 2,
        // maximum at 6, step at 10, default at 14 and current at 18. The default is not shown. A
        // resolution might read "50..1200 (in steps of 1) [300]".
        return Item(data + 2, c.itemType) + ".." + Item(data + 6, c.itemType) + " (in steps of " +
               Item(data + 10, c.itemType) + ") [" + Item(data + 18, c.itemType) + "]";
    case TWON_ENUMERATION: {
        // The header holds the count at 2, the index of the current item at 6 and that of the
        // default at 10, so the items begin at 14. With two-byte items, item 2 lies at 14 + 2 * 2
        // = 18.
        const uint32_t count = u32(2);
        const uint32_t current = u32(6);
        std::string text;
        for (uint32_t i = 0; i < count; ++i)
            text.append(i ? "|" : "").append(Item(data + 14 + size_t(i) * size, c.itemType));
        // The current value is given as an index into the list, not as a value. An index beyond
        // the list leaves the brackets out rather than reading past the items.
        if (current < count)
            text += " [" + Item(data + 14 + size_t(current) * size, c.itemType) + "]";
        return text;
    }
    case TWON_ARRAY: {
        // An array has no current or default index, so its items begin right after the count, at
        // 6. The whole set is the value and goes in braces.
        const uint32_t count = u32(2);
        std::string text = "{";
        for (uint32_t i = 0; i < count; ++i)
            text.append(i ? " " : "").append(Item(data + 6 + size_t(i) * size, c.itemType));
        return text + "}";
    }
    default:
        return "(a container fvscan does not read)";
    }
}

} // namespace

// Works on the open session and changes no setting: it only reads containers.
void ListCapabilities(TwainSession& session, std::FILE* out) {
    std::vector<TW_UINT16> ids;
    TwainSession::Container supported;
    // The source's own list is used only when it is an array of two-byte items, the size of a
    // capability id; the copying below relies on both. Otherwise the usual ids are tried instead.
    if (session.GetContainer(CAP_SUPPORTEDCAPS, supported) && supported.conType == TWON_ARRAY &&
        TwainSession::ItemSize(supported.itemType) == 2) {
        uint32_t count = 0;
        // Same array layout as in Describe: the count at 2 and the ids from 6, so the third id is
        // read at 6 + 2 * 2 = 10.
        std::memcpy(&count, supported.bytes.data() + 2, sizeof count);
        for (uint32_t i = 0; i < count; ++i) {
            uint16_t id;
            std::memcpy(&id, supported.bytes.data() + 6 + 2 * size_t(i), sizeof id);
            ids.push_back(id);
        }
    } else {
        ids.assign(std::begin(kUsual), std::end(kUsual));
    }
    std::fprintf(out, "Options of %s:\n", session.SourceName().c_str());
    for (TW_UINT16 id : ids) {
        TwainSession::Container c;
        // A capability that cannot be read is left out without a message. This matters most with
        // the usual ids, which the source never said it has.
        if (!session.GetContainer(id, c))
            continue;
        std::fprintf(out, "  %s %s\n", Name(id).c_str(), Describe(c).c_str());
    }
}

} // namespace fv::scan
