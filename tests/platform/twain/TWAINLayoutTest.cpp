/*
 * Pins the TWAIN header's types and constants to literal values, so that an edit which still
 * compiles cannot silently change what crosses the binary interface. The widths of the basic types
 * are checked while compiling; record sizes, member offsets and constants go into two tables that
 * the tests walk at run time, naming each row that differs. The tests only inspect declarations:
 * no source manager is loaded and no entry point is called.
 */
#include "twain/TWAIN.h"

#include <gtest/gtest.h>

#include <cstddef>

// The records must match the binary interface of TWAIN source managers on Linux: two-byte
// packing, 32-bit integers on 64-bit machines, pointers at their natural size.

static_assert(sizeof(TW_INT32) == 4 && sizeof(TW_UINT32) == 4);
// A C++ bool is one byte with the usual Linux compilers, so using it for TW_BOOL would shift the
// members that follow it in a record.
static_assert(sizeof(TW_BOOL) == 2);
// The sizes exceed the numbers in the names: 32 + 2, 64 + 2, 128 + 2, but 255 + 1. All are even,
// so two-byte packing puts no gap after a string: in TW_IDENTITY the strings at 54, 88 and 122
// follow each other 34 bytes apart and end at 156.
static_assert(sizeof(TW_STR32) == 34 && sizeof(TW_STR64) == 66 && sizeof(TW_STR128) == 130 &&
              sizeof(TW_STR255) == 256);
// The tables below count each handle or memory reference as P bytes, which holds only while these
// are pointer-sized.
static_assert(sizeof(TW_HANDLE) == sizeof(void*) && sizeof(TW_MEMREF) == sizeof(void*));

namespace {

// Keeps one table valid for both pointer sizes: 4 + P for TW_CAPABILITY is 12 with 8-byte pointers
// and 8 with 4-byte ones.
constexpr size_t P = sizeof(void*);

// One row of the layout table. Both numbers are known to the compiler, but comparing them at run
// time lets one run list every mismatch with its name.
struct Layout {
    const char* field;
    size_t actual;
    size_t expected;
};

// A macro is needed because offsetof takes a type and a member name, which no function can
// receive. FIELD(TW_FIX32, Frac, 2) becomes the label "TW_FIX32.Frac", the real offset and the
// expected 2.
#define FIELD(type, member, offset)                                                                \
    Layout {                                                                                       \
#type "." #member, offsetof(type, member), offset                                          \
    }
// Checks what offsets cannot show: the width of the last member and any padding after it.
#define SIZE(type, size)                                                                           \
    Layout {                                                                                       \
        "sizeof " #type, sizeof(type), size                                                        \
    }

} // namespace

// Natural alignment would fail here: TW_ONEVALUE has a 4-byte Item right after two bytes, at
// offset 2 for a size of 6, where default packing would give offset 4 and size 8.
TEST(TWAINLayout, RecordsFollowTheLinuxBinaryInterface) {
    // Rows can be checked against each other. TW_IMAGEMEMXFER holds a TW_MEMORY of 8 + P bytes at
    // offset 26, which gives 34 + P. BitsPerSample spans 18 to 34 in TW_IMAGEINFO, so it takes 16
    // bytes. RefCon in TW_CALLBACK stays four bytes wide even with 8-byte pointers, as Message
    // follows it at P + 4.
    const Layout layouts[] = {
        SIZE(TW_FIX32, 4),
        FIELD(TW_FIX32, Frac, 2),
        SIZE(TW_FRAME, 16),
        FIELD(TW_FRAME, Top, 4),
        FIELD(TW_FRAME, Bottom, 12),
        SIZE(TW_VERSION, 42),
        FIELD(TW_VERSION, Info, 8),
        SIZE(TW_IDENTITY, 156),
        FIELD(TW_IDENTITY, Version, 4),
        FIELD(TW_IDENTITY, ProtocolMajor, 46),
        FIELD(TW_IDENTITY, ProtocolMinor, 48),
        FIELD(TW_IDENTITY, SupportedGroups, 50),
        FIELD(TW_IDENTITY, Manufacturer, 54),
        FIELD(TW_IDENTITY, ProductFamily, 88),
        FIELD(TW_IDENTITY, ProductName, 122),
        SIZE(TW_CAPABILITY, 4 + P),
        FIELD(TW_CAPABILITY, ConType, 2),
        FIELD(TW_CAPABILITY, hContainer, 4),
        SIZE(TW_ONEVALUE, 6),
        FIELD(TW_ONEVALUE, Item, 2),
        FIELD(TW_ARRAY, NumItems, 2),
        FIELD(TW_ARRAY, ItemList, 6),
        FIELD(TW_ENUMERATION, NumItems, 2),
        FIELD(TW_ENUMERATION, CurrentIndex, 6),
        FIELD(TW_ENUMERATION, DefaultIndex, 10),
        FIELD(TW_ENUMERATION, ItemList, 14),
        SIZE(TW_RANGE, 22),
        FIELD(TW_RANGE, MinValue, 2),
        FIELD(TW_RANGE, MaxValue, 6),
        FIELD(TW_RANGE, StepSize, 10),
        FIELD(TW_RANGE, DefaultValue, 14),
        FIELD(TW_RANGE, CurrentValue, 18),
        SIZE(TW_STATUS, 4),
        SIZE(TW_USERINTERFACE, 4 + P),
        FIELD(TW_USERINTERFACE, hParent, 4),
        SIZE(TW_EVENT, P + 2),
        FIELD(TW_EVENT, TWMessage, P),
        SIZE(TW_PENDINGXFERS, 6),
        SIZE(TW_SETUPMEMXFER, 12),
        SIZE(TW_IMAGEINFO, 42),
        FIELD(TW_IMAGEINFO, ImageWidth, 8),
        FIELD(TW_IMAGEINFO, SamplesPerPixel, 16),
        FIELD(TW_IMAGEINFO, BitsPerSample, 18),
        FIELD(TW_IMAGEINFO, BitsPerPixel, 34),
        FIELD(TW_IMAGEINFO, PixelType, 38),
        FIELD(TW_IMAGEINFO, Compression, 40),
        SIZE(TW_IMAGELAYOUT, 28),
        FIELD(TW_IMAGELAYOUT, DocumentNumber, 16),
        SIZE(TW_MEMORY, 8 + P),
        FIELD(TW_MEMORY, TheMem, 8),
        SIZE(TW_IMAGEMEMXFER, 34 + P),
        FIELD(TW_IMAGEMEMXFER, BytesPerRow, 2),
        FIELD(TW_IMAGEMEMXFER, BytesWritten, 22),
        FIELD(TW_IMAGEMEMXFER, Memory, 26),
        SIZE(TW_CALLBACK, P + 6),
        FIELD(TW_CALLBACK, RefCon, P),
        FIELD(TW_CALLBACK, Message, P + 4),
        SIZE(TW_ENTRYPOINT, 4 + 5 * P),
        FIELD(TW_ENTRYPOINT, DSM_Entry, 4),
        FIELD(TW_ENTRYPOINT, DSM_MemUnlock, 4 + 4 * P),
        SIZE(TW_SETUPFILEXFER, 260),
    };
    // EXPECT_EQ goes on after a mismatch, so a packing error shows all the members it moved.
    for (const Layout& l : layouts)
        EXPECT_EQ(l.actual, l.expected) << l.field;
}

// Hosts, managers and sources are built separately and exchange these as bare numbers, so a
// renumbered constant would compile everywhere and fail only when two programs meet.
TEST(TWAINLayout, ConstantsCarryTheStandardValues) {
    struct Constant {
        const char* name;
        unsigned long actual;
        unsigned long expected;
    };
// The # operator does not expand its operand, so the label stays "DG_IMAGE" even where that name
// is a macro. The cast gives constants of differing types one type to compare in.
#define CONSTANT(name, value)                                                                      \
    Constant {                                                                                     \
#name, static_cast < unsigned long>(name), value                                           \
    }
    // Numbers repeat between families, so equal values are no mistake: 0x0102 is both
    // DAT_IMAGELAYOUT and MSG_CLOSEDSREQ, and the argument it is passed in tells them apart.
    const Constant constants[] = {
        CONSTANT(DG_CONTROL, 0x0001),
        CONSTANT(DG_IMAGE, 0x0002),
        CONSTANT(DAT_CAPABILITY, 0x0001),
        CONSTANT(DAT_EVENT, 0x0002),
        CONSTANT(DAT_IDENTITY, 0x0003),
        CONSTANT(DAT_PENDINGXFERS, 0x0005),
        CONSTANT(DAT_SETUPMEMXFER, 0x0006),
        CONSTANT(DAT_STATUS, 0x0008),
        CONSTANT(DAT_USERINTERFACE, 0x0009),
        CONSTANT(DAT_CALLBACK, 0x0010),
        CONSTANT(DAT_IMAGEINFO, 0x0101),
        CONSTANT(DAT_IMAGELAYOUT, 0x0102),
        CONSTANT(DAT_IMAGEMEMXFER, 0x0103),
        CONSTANT(DAT_IMAGENATIVEXFER, 0x0104),
        CONSTANT(DAT_IMAGEFILEXFER, 0x0105),
        CONSTANT(MSG_GETCURRENT, 0x0002),
        CONSTANT(MSG_GETDEFAULT, 0x0003),
        CONSTANT(MSG_SET, 0x0006),
        CONSTANT(MSG_RESET, 0x0007),
        CONSTANT(MSG_XFERREADY, 0x0101),
        CONSTANT(MSG_CLOSEDSREQ, 0x0102),
        CONSTANT(MSG_OPENDS, 0x0401),
        CONSTANT(MSG_CLOSEDS, 0x0402),
        CONSTANT(MSG_DISABLEDS, 0x0501),
        CONSTANT(MSG_ENABLEDS, 0x0502),
        CONSTANT(MSG_ENABLEDSUIONLY, 0x0503),
        CONSTANT(MSG_PROCESSEVENT, 0x0601),
        CONSTANT(MSG_ENDXFER, 0x0701),
        CONSTANT(MSG_INVOKE_CALLBACK, 0x0903),
        CONSTANT(TWRC_CHECKSTATUS, 2),
        CONSTANT(TWRC_CANCEL, 3),
        CONSTANT(TWRC_NOTDSEVENT, 5),
        CONSTANT(TWRC_XFERDONE, 6),
        CONSTANT(TWCC_LOWMEMORY, 2),
        CONSTANT(TWCC_OPERATIONERROR, 5),
        CONSTANT(TWCC_BADCAP, 6),
        CONSTANT(TWCC_BADPROTOCOL, 9),
        CONSTANT(TWCC_BADVALUE, 10),
        CONSTANT(TWCC_SEQERROR, 11),
        CONSTANT(TWCC_CAPBADOPERATION, 14),
        CONSTANT(TWCC_CHECKDEVICEONLINE, 23),
        CONSTANT(TWTY_FIX32, 7),
        CONSTANT(TWTY_FRAME, 8),
        CONSTANT(TWTY_STR255, 12),
        CONSTANT(TWON_ARRAY, 3),
        CONSTANT(TWON_RANGE, 6),
        CONSTANT(TWMF_POINTER, 0x08),
        CONSTANT(TWMF_HANDLE, 0x10),
        CONSTANT(TWSX_MEMORY, 2),
        CONSTANT(TWFF_PICT, 1),
        CONSTANT(TWUN_PIXELS, 5),
        CONSTANT(TWOR_ROT270, 3),
        CONSTANT(CAP_XFERCOUNT, 0x0001),
        CONSTANT(ICAP_XFERMECH, 0x0103),
        CONSTANT(CAP_DEVICEONLINE, 0x100F),
        CONSTANT(CAP_FEEDERALIGNMENT, 0x102D),
        CONSTANT(CAP_FEEDERORDER, 0x102E),
        CONSTANT(ICAP_FRAMES, 0x1114),
        CONSTANT(ICAP_LIGHTPATH, 0x111E),
        CONSTANT(ICAP_SUPPORTEDSIZES, 0x1122),
        CONSTANT(ICAP_BITDEPTH, 0x112B),
        CONSTANT(ICAP_MINIMUMWIDTH, 0x1131),
        CONSTANT(TWSS_BUSINESSCARD, 53),
        CONSTANT(TWSS_C4, 14),
        CONSTANT(TWSS_A10, 25),
    };
#undef CONSTANT
    // Failures print in decimal: an expected 0x0102 appears as 258.
    for (const Constant& c : constants)
        EXPECT_EQ(c.actual, c.expected) << c.name;
}
