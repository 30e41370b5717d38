/* TWAIN records, entry-point types and constants as a source manager on Linux exchanges them.
 *
 * The binary interface is the one TWAIN source managers use on Linux: records packed on two-byte
 * boundaries, 32-bit integers that stay 32 bits on 64-bit machines, strings as NUL-terminated
 * char arrays, handles and memory references as plain pointers. Usable from C and C++. */
#ifndef FV_PLATFORM_TWAIN_TWAIN_H
#define FV_PLATFORM_TWAIN_TWAIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Basic types. */
typedef char TW_INT8;
typedef int16_t TW_INT16;
typedef int32_t TW_INT32;
typedef unsigned char TW_UINT8;
typedef uint16_t TW_UINT16;
typedef uint32_t TW_UINT32;
/* Two bytes wide, unlike the one-byte C++ bool, so a field of this type has to be written as a
   whole 16-bit value. */
typedef uint16_t TW_BOOL;
/* Handles and memory references are the same type to the compiler, so passing one for the other is
   not diagnosed. */
typedef void* TW_HANDLE;
typedef void* TW_MEMREF;

/* The lengths include the terminating NUL and are even, so the fields after a string in a packed
   record stay on two-byte boundaries. These are array types: as a plain function parameter one
   decays to a pointer, and sizeof then gives the pointer's size. */
typedef char TW_STR32[34];
typedef char TW_STR64[66];
typedef char TW_STR128[130];
typedef char TW_STR255[256];

typedef TW_INT8* pTW_INT8;
typedef TW_INT16* pTW_INT16;
typedef TW_INT32* pTW_INT32;
typedef TW_UINT8* pTW_UINT8;
typedef TW_UINT16* pTW_UINT16;
typedef TW_UINT32* pTW_UINT32;
typedef TW_BOOL* pTW_BOOL;

#pragma pack(push, 2)

/* Fixed-point number: Whole + Frac / 65536. */
typedef struct {
    /* Whole carries the sign and Frac only adds to it: 1.5 is Whole 1, Frac 32768, while -0.25 is
       Whole -1, Frac 49152. */
    TW_INT16 Whole;
    TW_UINT16 Frac;
} TW_FIX32, *pTW_FIX32;

/* Four fixed-point edges, 16 bytes in all, which is also the item size of TWTY_FRAME. */
typedef struct {
    TW_FIX32 Left;
    TW_FIX32 Top;
    TW_FIX32 Right;
    TW_FIX32 Bottom;
} TW_FRAME, *pTW_FRAME;

/* Takes 42 bytes: four 16-bit numbers and the 34-byte text. Inside TW_IDENTITY it starts at offset
   4. */
typedef struct {
    TW_UINT16 MajorNum;
    TW_UINT16 MinorNum;
    TW_UINT16 Language;
    TW_UINT16 Country;
    TW_STR32 Info;
} TW_VERSION, *pTW_VERSION;

/* Takes 156 bytes. SupportedGroups falls at offset 50, which is not a multiple of four, so without
   the two-byte packing it would move to 52 and every name after it would be misplaced. */
typedef struct {
    TW_UINT32 Id;
    TW_VERSION Version;
    TW_UINT16 ProtocolMajor;
    TW_UINT16 ProtocolMinor;
    /* Holds the DG_ data groups in its low 16 bits and the DF_ protocol flags above them. */
    TW_UINT32 SupportedGroups;
    TW_STR32 Manufacturer;
    TW_STR32 ProductFamily;
    TW_STR32 ProductName;
} TW_IDENTITY, *pTW_IDENTITY;

/* Capability negotiation: hContainer holds one of the four containers below. */
typedef struct {
    /* ConType, one of the TWON_ values, tells which container record the memory behind hContainer
       has to be read as. */
    TW_UINT16 Cap;
    TW_UINT16 ConType;
    TW_HANDLE hContainer;
} TW_CAPABILITY, *pTW_CAPABILITY;

/* The value starts at offset 2, straight after the type, and the record takes 6 bytes. Item has
   room for four bytes, so wider item types do not fit in the declared record. */
typedef struct {
    TW_UINT16 ItemType;
    TW_UINT32 Item;
} TW_ONEVALUE, *pTW_ONEVALUE;

/* ItemList is the start of a variable-length tail at offset 6. Because sizeof also counts the one
   declared byte and padding, and gives 8, sizes are better reckoned from the offset: three
   TW_UINT16 items need 6 + 3 * 2 = 12 bytes. */
typedef struct {
    TW_UINT16 ItemType;
    TW_UINT32 NumItems;
    TW_UINT8 ItemList[1];
} TW_ARRAY, *pTW_ARRAY;

/* Laid out like TW_ARRAY with two positions before the items, so ItemList starts at offset 14.
   Both indexes count from zero and have to stay below NumItems. */
typedef struct {
    TW_UINT16 ItemType;
    TW_UINT32 NumItems;
    TW_UINT32 CurrentIndex;
    TW_UINT32 DefaultIndex;
    TW_UINT8 ItemList[1];
} TW_ENUMERATION, *pTW_ENUMERATION;

/* The five values are raw 32-bit storage to be read according to ItemType: for TWTY_FIX32 each one
   holds the bits of a TW_FIX32, not an integer. */
typedef struct {
    TW_UINT16 ItemType;
    TW_UINT32 MinValue;
    TW_UINT32 MaxValue;
    TW_UINT32 StepSize;
    TW_UINT32 DefaultValue;
    TW_UINT32 CurrentValue;
} TW_RANGE, *pTW_RANGE;

typedef struct {
    TW_UINT16 ConditionCode;
    TW_UINT16 Reserved;
} TW_STATUS, *pTW_STATUS;

/* The two flags fill four bytes, so hParent sits at offset 4 and the record takes 12 bytes on a
   64-bit machine, where default alignment would give 16. */
typedef struct {
    TW_BOOL ShowUI;
    TW_BOOL ModalUI;
    TW_HANDLE hParent;
} TW_USERINTERFACE, *pTW_USERINTERFACE;

/* pEvent goes in and TWMessage comes back: the event is offered to the source, and the answer
   names a message for the application, or MSG_NULL. */
typedef struct {
    TW_MEMREF pEvent;
    TW_UINT16 TWMessage;
} TW_EVENT, *pTW_EVENT;

typedef struct {
    TW_UINT16 Count;
    TW_UINT32 Reserved;
} TW_PENDINGXFERS, *pTW_PENDINGXFERS;

/* Sizes in bytes that a source offers for memory transfers; the application allocates a buffer
   between the smallest and the largest. */
typedef struct {
    TW_UINT32 MinBufSize;
    TW_UINT32 MaxBufSize;
    TW_UINT32 Preferred;
} TW_SETUPMEMXFER, *pTW_SETUPMEMXFER;

/* Takes 42 bytes. BitsPerSample has a fixed eight entries, of which the first SamplesPerPixel
   count. */
typedef struct {
    TW_FIX32 XResolution;
    TW_FIX32 YResolution;
    TW_INT32 ImageWidth;
    TW_INT32 ImageLength;
    TW_INT16 SamplesPerPixel;
    TW_INT16 BitsPerSample[8];
    TW_INT16 BitsPerPixel;
    TW_BOOL Planar;
    TW_INT16 PixelType;
    TW_UINT16 Compression;
} TW_IMAGEINFO, *pTW_IMAGEINFO;

typedef struct {
    TW_FRAME Frame;
    TW_UINT32 DocumentNumber;
    TW_UINT32 PageNumber;
    TW_UINT32 FrameNumber;
} TW_IMAGELAYOUT, *pTW_IMAGELAYOUT;

/* Flags tells both who owns the memory and whether TheMem is a pointer or a handle, so it has to
   be looked at before TheMem is used. */
typedef struct {
    TW_UINT32 Flags;
    TW_UINT32 Length;
    TW_MEMREF TheMem;
} TW_MEMORY, *pTW_MEMORY;

/* Describes one strip or tile of a memory transfer. The 16-bit Compression puts the 32-bit fields
   at offsets 2 to 22 and Memory at 26, a layout that depends on the packing. */
typedef struct {
    TW_UINT16 Compression;
    TW_UINT32 BytesPerRow;
    TW_UINT32 Columns;
    TW_UINT32 Rows;
    TW_UINT32 XOffset;
    TW_UINT32 YOffset;
    TW_UINT32 BytesWritten;
    TW_MEMORY Memory;
} TW_IMAGEMEMXFER, *pTW_IMAGEMEMXFER;

/* RefCon stays 32 bits wide on 64-bit machines, so it can carry an index or a key but not a
   pointer. */
typedef struct {
    TW_MEMREF CallBackProc;
    TW_UINT32 RefCon;
    TW_INT16 Message;
} TW_CALLBACK, *pTW_CALLBACK;

typedef struct {
    TW_STR255 FileName;
    TW_UINT16 Format;
    TW_INT16 VRefNum;
} TW_SETUPFILEXFER, *pTW_SETUPFILEXFER;

/* The file description of this source's file transfer, passed as the data of
 * DAT_IMAGEFILEXFER: the name is a length-prefixed string, the folder a volume and directory id.
 * A host in the source's process with no directory id of its own names the file by its path
 * from the root, colons between the folders: VRefNum 0, parID 0, FileName ":tmp:dir:file". */
typedef struct {
    /* Only the pointer travels in the record, so the name it refers to has to stay valid for the
       length of the call. */
    TW_MEMREF FileName;
    TW_UINT16 FileNameType;
    TW_UINT16 Format;
    TW_INT16 VRefNum;
    TW_UINT32 parID;
} TW_SETUPFILEXFER2, *pTW_SETUPFILEXFER2;

/* Entry points. */
typedef TW_UINT16 (*DSMENTRYPROC)(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 DG,
                                  TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF data);
/* Lacks the dest argument of DSMENTRYPROC: a source is called directly and is itself the
   destination. */
typedef TW_UINT16 (*DSENTRYPROC)(pTW_IDENTITY origin, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                                 TW_MEMREF data);
typedef TW_UINT16 (*TWAINCALLBACKPROC)(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 DG,
                                       TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF data);
typedef TW_HANDLE (*DSM_MEMALLOCATE)(TW_UINT32 size);
typedef void (*DSM_MEMFREE)(TW_HANDLE handle);
typedef TW_MEMREF (*DSM_MEMLOCK)(TW_HANDLE handle);
typedef void (*DSM_MEMUNLOCK)(TW_HANDLE handle);

/* The source manager's services, handed to a source with DAT_ENTRYPOINT. */
typedef struct {
    /* The byte size of the whole record, 44 on a 64-bit machine; the function pointers start at
       offset 4 because of the packing. */
    TW_UINT32 Size;
    DSMENTRYPROC DSM_Entry;
    DSM_MEMALLOCATE DSM_MemAllocate;
    DSM_MEMFREE DSM_MemFree;
    DSM_MEMLOCK DSM_MemLock;
    DSM_MEMUNLOCK DSM_MemUnlock;
} TW_ENTRYPOINT, *pTW_ENTRYPOINT;

#pragma pack(pop)

/* Data groups and the protocol flags of TW_IDENTITY.SupportedGroups. */
#define DG_CONTROL 0x0001
#define DG_IMAGE 0x0002
#define DG_AUDIO 0x0004
/* The DF_ flags lie above the 16 bits of DG_MASK, so they share a field with the groups without
   clashing: 0x10000003 & DG_MASK leaves 0x0003, which is DG_CONTROL and DG_IMAGE. */
#define DF_DSM2 0x10000000
#define DF_APP2 0x20000000
#define DF_DS2 0x40000000
#define DG_MASK 0xFFFF

/* Data argument types. */
#define DAT_NULL 0x0000
/* Values from here up are set aside for a vendor's private use; the message, return, condition and
   capability numbers have a base of the same value. */
#define DAT_CUSTOMBASE 0x8000
#define DAT_CAPABILITY 0x0001
#define DAT_EVENT 0x0002
#define DAT_IDENTITY 0x0003
#define DAT_PARENT 0x0004
#define DAT_PENDINGXFERS 0x0005
#define DAT_SETUPMEMXFER 0x0006
#define DAT_SETUPFILEXFER 0x0007
#define DAT_STATUS 0x0008
#define DAT_USERINTERFACE 0x0009
#define DAT_XFERGROUP 0x000a
#define DAT_CALLBACK 0x0010
/* Used in two directions: an application gets the table from the manager with MSG_GET, and the
   manager hands it to a source with MSG_SET. */
#define DAT_ENTRYPOINT 0x0403
#define DAT_IMAGEINFO 0x0101
#define DAT_IMAGELAYOUT 0x0102
#define DAT_IMAGEMEMXFER 0x0103
#define DAT_IMAGENATIVEXFER 0x0104
#define DAT_IMAGEFILEXFER 0x0105

/* Messages. */
#define MSG_NULL 0x0000
#define MSG_CUSTOMBASE 0x8000
#define MSG_GET 0x0001
#define MSG_GETCURRENT 0x0002
#define MSG_GETDEFAULT 0x0003
#define MSG_GETFIRST 0x0004
#define MSG_GETNEXT 0x0005
#define MSG_SET 0x0006
#define MSG_RESET 0x0007
#define MSG_QUERYSUPPORT 0x0008
#define MSG_GETHELP 0x0009
#define MSG_GETLABEL 0x000a
#define MSG_GETLABELENUM 0x000b
#define MSG_SETCONSTRAINT 0x000c
/* Message numbers are a space apart from the DAT_ numbers: 0x0101 is this message in the MSG
   argument but DAT_IMAGEINFO in the DAT argument. */
#define MSG_XFERREADY 0x0101
#define MSG_CLOSEDSREQ 0x0102
#define MSG_CLOSEDSOK 0x0103
#define MSG_DEVICEEVENT 0x0104
#define MSG_OPENDSM 0x0301
#define MSG_CLOSEDSM 0x0302
#define MSG_OPENDS 0x0401
#define MSG_CLOSEDS 0x0402
#define MSG_USERSELECT 0x0403
#define MSG_DISABLEDS 0x0501
#define MSG_ENABLEDS 0x0502
#define MSG_ENABLEDSUIONLY 0x0503
#define MSG_PROCESSEVENT 0x0601
#define MSG_ENDXFER 0x0701
#define MSG_STOPFEEDER 0x0702
#define MSG_REGISTER_CALLBACK 0x0902
#define MSG_INVOKE_CALLBACK 0x0903
#define MSG_RESETALL 0x0a01

/* Return codes. */
#define TWRC_CUSTOMBASE 0x8000
#define TWRC_SUCCESS 0
/* Not every nonzero return is a failure: TWRC_XFERDONE and TWRC_ENDOFLIST are ordinary outcomes.
   After this one the reason is fetched with DAT_STATUS. */
#define TWRC_FAILURE 1
#define TWRC_CHECKSTATUS 2
#define TWRC_CANCEL 3
/* Tells an application that the event belonged to the source, so it must not process it itself;
   TWRC_NOTDSEVENT hands the event back to it. */
#define TWRC_DSEVENT 4
#define TWRC_NOTDSEVENT 5
#define TWRC_XFERDONE 6
#define TWRC_ENDOFLIST 7
#define TWRC_INFONOTSUPPORTED 8
#define TWRC_DATANOTAVAILABLE 9

/* Condition codes. */
#define TWCC_CUSTOMBASE 0x8000
#define TWCC_SUCCESS 0
#define TWCC_BUMMER 1
#define TWCC_LOWMEMORY 2
#define TWCC_NODS 3
#define TWCC_MAXCONNECTIONS 4
#define TWCC_OPERATIONERROR 5
#define TWCC_BADCAP 6
#define TWCC_BADPROTOCOL 9
#define TWCC_BADVALUE 10
#define TWCC_SEQERROR 11
#define TWCC_BADDEST 12
#define TWCC_CAPUNSUPPORTED 13
#define TWCC_CAPBADOPERATION 14
#define TWCC_CAPSEQERROR 15
#define TWCC_DENIED 16
#define TWCC_FILEEXISTS 17
#define TWCC_FILENOTFOUND 18
#define TWCC_NOTEMPTY 19
#define TWCC_PAPERJAM 20
#define TWCC_PAPERDOUBLEFEED 21
#define TWCC_FILEWRITEERROR 22
#define TWCC_CHECKDEVICEONLINE 23
#define TWCC_INTERLOCK 24

/* Item types. */
#define TWTY_INT8 0x0000
#define TWTY_INT16 0x0001
#define TWTY_INT32 0x0002
#define TWTY_UINT8 0x0003
#define TWTY_UINT16 0x0004
#define TWTY_UINT32 0x0005
#define TWTY_BOOL 0x0006
#define TWTY_FIX32 0x0007
#define TWTY_FRAME 0x0008
#define TWTY_STR32 0x0009
#define TWTY_STR64 0x000a
#define TWTY_STR128 0x000b
#define TWTY_STR255 0x000c
/* ItemSize has no case for this type and answers 0 for it. */
#define TWTY_HANDLE 0x000f

/* Container types. */
#define TWON_ARRAY 3
#define TWON_ENUMERATION 4
#define TWON_ONEVALUE 5
#define TWON_RANGE 6
/* All bits set, in the three field widths; the one to compare with is the one as wide as the
   field. */
#define TWON_DONTCARE8 0xff
#define TWON_DONTCARE16 0xffff
#define TWON_DONTCARE32 0xffffffffU

/* Query-support flags. */
#define TWQC_GET 0x0001
/* The flags are combined as bits: a capability that can be read, set and asked for its current
   value answers 0x0001 | 0x0002 | 0x0008 = 0x000B. */
#define TWQC_SET 0x0002
#define TWQC_GETDEFAULT 0x0004
#define TWQC_GETCURRENT 0x0008
#define TWQC_RESET 0x0010
#define TWQC_SETCONSTRAINT 0x0020
#define TWQC_CONSTRAINABLE 0x0040
#define TWQC_GETHELP 0x0100
#define TWQC_GETLABEL 0x0200
#define TWQC_GETLABELENUM 0x0400

/* TW_MEMORY.Flags. */
#define TWMF_APPOWNS 0x0001
#define TWMF_DSMOWNS 0x0002
#define TWMF_DSOWNS 0x0004
/* Combined with an owner flag: TWMF_APPOWNS | TWMF_POINTER, 0x0009, is memory of the application
   reached through a plain pointer. */
#define TWMF_POINTER 0x0008
#define TWMF_HANDLE 0x0010

/* Capabilities. */
#define CAP_CUSTOMBASE 0x8000
#define CAP_XFERCOUNT 0x0001
/* CAP_ and ICAP_ numbers share one space, since both travel in TW_CAPABILITY.Cap, so a new number
   must not repeat one from either set. */
#define ICAP_COMPRESSION 0x0100
#define ICAP_PIXELTYPE 0x0101
#define ICAP_UNITS 0x0102
#define ICAP_XFERMECH 0x0103
#define CAP_AUTHOR 0x1000
#define CAP_CAPTION 0x1001
#define CAP_FEEDERENABLED 0x1002
#define CAP_FEEDERLOADED 0x1003
#define CAP_TIMEDATE 0x1004
#define CAP_SUPPORTEDCAPS 0x1005
#define CAP_EXTENDEDCAPS 0x1006
#define CAP_AUTOFEED 0x1007
#define CAP_CLEARPAGE 0x1008
#define CAP_FEEDPAGE 0x1009
#define CAP_REWINDPAGE 0x100a
#define CAP_INDICATORS 0x100b
#define CAP_SUPPORTEDCAPSEXT 0x100c
#define CAP_PAPERDETECTABLE 0x100d
#define CAP_UICONTROLLABLE 0x100e
#define CAP_DEVICEONLINE 0x100f
#define CAP_AUTOSCAN 0x1010
#define CAP_THUMBNAILSENABLED 0x1011
#define CAP_DUPLEX 0x1012
#define CAP_DUPLEXENABLED 0x1013
#define CAP_ENABLEDSUIONLY 0x1014
#define CAP_FEEDERALIGNMENT 0x102d
#define CAP_FEEDERORDER 0x102e
#define CAP_SUPPORTEDDATS 0x103e
#define ICAP_AUTOBRIGHT 0x1100
#define ICAP_BRIGHTNESS 0x1101
#define ICAP_CONTRAST 0x1103
#define ICAP_CUSTHALFTONE 0x1104
#define ICAP_EXPOSURETIME 0x1105
#define ICAP_FILTER 0x1106
#define ICAP_FLASHUSED 0x1107
#define ICAP_GAMMA 0x1108
#define ICAP_HALFTONES 0x1109
#define ICAP_HIGHLIGHT 0x110a
#define ICAP_IMAGEFILEFORMAT 0x110c
#define ICAP_LAMPSTATE 0x110d
#define ICAP_LIGHTSOURCE 0x110e
#define ICAP_ORIENTATION 0x1110
#define ICAP_PHYSICALWIDTH 0x1111
#define ICAP_PHYSICALHEIGHT 0x1112
#define ICAP_SHADOW 0x1113
#define ICAP_FRAMES 0x1114
#define ICAP_XNATIVERESOLUTION 0x1116
#define ICAP_YNATIVERESOLUTION 0x1117
#define ICAP_XRESOLUTION 0x1118
#define ICAP_YRESOLUTION 0x1119
#define ICAP_MAXFRAMES 0x111a
#define ICAP_TILES 0x111b
#define ICAP_BITORDER 0x111c
#define ICAP_CCITTKFACTOR 0x111d
#define ICAP_LIGHTPATH 0x111e
#define ICAP_PIXELFLAVOR 0x111f
#define ICAP_PLANARCHUNKY 0x1120
#define ICAP_ROTATION 0x1121
#define ICAP_SUPPORTEDSIZES 0x1122
#define ICAP_THRESHOLD 0x1123
#define ICAP_XSCALING 0x1124
#define ICAP_YSCALING 0x1125
#define ICAP_BITORDERCODES 0x1126
#define ICAP_PIXELFLAVORCODES 0x1127
#define ICAP_JPEGPIXELTYPE 0x1128
#define ICAP_TIMEFILL 0x112a
#define ICAP_BITDEPTH 0x112b
#define ICAP_BITDEPTHREDUCTION 0x112c
#define ICAP_UNDEFINEDIMAGESIZE 0x112d
#define ICAP_IMAGEDATASET 0x112e
#define ICAP_EXTIMAGEINFO 0x112f
#define ICAP_MINIMUMHEIGHT 0x1130
#define ICAP_MINIMUMWIDTH 0x1131

/* TW_VERSION.Language and Country. */
#define TWLG_USA 13
#define TWCY_USA 1

/* ICAP_PIXELTYPE. */
#define TWPT_BW 0
#define TWPT_GRAY 1
#define TWPT_RGB 2
#define TWPT_PALETTE 3
#define TWPT_CMY 4
#define TWPT_CMYK 5
#define TWPT_YUV 6
#define TWPT_YUVK 7
#define TWPT_CIEXYZ 8

/* ICAP_UNITS. */
#define TWUN_INCHES 0
/* The units scale the same length differently: one inch is 2.54 centimetres, 6 picas, 72 points or
   1440 twips. */
#define TWUN_CENTIMETERS 1
#define TWUN_PICAS 2
#define TWUN_POINTS 3
#define TWUN_TWIPS 4
#define TWUN_PIXELS 5
#define TWUN_MILLIMETERS 6

/* ICAP_XFERMECH. */
#define TWSX_NATIVE 0
#define TWSX_FILE 1
#define TWSX_MEMORY 2
/* The values are not consecutive, as 3 is left out, so they do not serve as table indexes. */
#define TWSX_MEMFILE 4

/* ICAP_IMAGEFILEFORMAT. */
#define TWFF_TIFF 0
#define TWFF_PICT 1
#define TWFF_BMP 2
#define TWFF_XBM 3
#define TWFF_JFIF 4
#define TWFF_FPX 5
#define TWFF_TIFFMULTI 6
#define TWFF_PNG 7
#define TWFF_SPIFF 8
#define TWFF_EXIF 9

/* ICAP_LIGHTPATH. */
#define TWLP_REFLECTIVE 0
#define TWLP_TRANSMISSIVE 1

/* ICAP_ORIENTATION. */
#define TWOR_ROT0 0
#define TWOR_ROT90 1
#define TWOR_ROT180 2
#define TWOR_ROT270 3
/* The two names below are aliases of rotations, so a switch cannot have a case for both an alias
   and its rotation. */
#define TWOR_PORTRAIT TWOR_ROT0
#define TWOR_LANDSCAPE TWOR_ROT270

/* ICAP_COMPRESSION, ICAP_BITORDER, ICAP_PLANARCHUNKY, ICAP_PIXELFLAVOR, CAP_DUPLEX. */
#define TWCP_NONE 0
#define TWBO_LSBFIRST 0
#define TWBO_MSBFIRST 1
#define TWPC_CHUNKY 0
#define TWPC_PLANAR 1
/* With chocolate a zero pixel is the darkest shade, with vanilla the lightest; taking one for the
   other inverts the image. */
#define TWPF_CHOCOLATE 0
#define TWPF_VANILLA 1
#define TWDX_NONE 0
#define TWDX_1PASSDUPLEX 1
#define TWDX_2PASSDUPLEX 2

/* ICAP_SUPPORTEDSIZES. */
#define TWSS_NONE 0
#define TWSS_A4 1
#define TWSS_JISB5 2
#define TWSS_USLETTER 3
#define TWSS_USLEGAL 4
#define TWSS_A5 5
#define TWSS_ISOB4 6
#define TWSS_ISOB6 7
/* The numbers follow neither size nor series, and 8 is left out, so ranges of them mean nothing. */
#define TWSS_USLEDGER 9
#define TWSS_USEXECUTIVE 10
#define TWSS_A3 11
#define TWSS_ISOB3 12
#define TWSS_A6 13
#define TWSS_C4 14
#define TWSS_C5 15
#define TWSS_C6 16
#define TWSS_4A0 17
#define TWSS_2A0 18
#define TWSS_A0 19
#define TWSS_A1 20
#define TWSS_A2 21
#define TWSS_A7 22
#define TWSS_A8 23
#define TWSS_A9 24
#define TWSS_A10 25
#define TWSS_ISOB0 26
#define TWSS_ISOB1 27
#define TWSS_ISOB2 28
#define TWSS_ISOB5 29
#define TWSS_ISOB7 30
#define TWSS_ISOB8 31
#define TWSS_ISOB9 32
#define TWSS_ISOB10 33
#define TWSS_JISB0 34
#define TWSS_JISB1 35
#define TWSS_JISB2 36
#define TWSS_JISB3 37
#define TWSS_JISB4 38
#define TWSS_JISB6 39
#define TWSS_JISB7 40
#define TWSS_JISB8 41
#define TWSS_JISB9 42
#define TWSS_JISB10 43
#define TWSS_C0 44
#define TWSS_C1 45
#define TWSS_C2 46
#define TWSS_C3 47
#define TWSS_C7 48
#define TWSS_C8 49
#define TWSS_C9 50
#define TWSS_C10 51
#define TWSS_USSTATEMENT 52
#define TWSS_BUSINESSCARD 53
/* Aliases of sizes above: a value read back cannot tell which of the two names was used. */
#define TWSS_A4LETTER TWSS_A4
#define TWSS_B3 TWSS_ISOB3
#define TWSS_B4 TWSS_ISOB4
#define TWSS_B6 TWSS_ISOB6
#define TWSS_B5LETTER TWSS_JISB5

#ifdef __cplusplus
}
#endif

#endif
