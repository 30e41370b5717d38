// The model's resolution tables and their look-ups: optical resolutions for a requested one
// (plain, descreened, with dust removal), default and limit resolutions of the user interface,
// default crop sizes, and the feature values of the device-type resource. The device class
// takes these as its own class-wide operations.
#pragma once

#include "core/params/CParamDB.h"

#include <cstdint>

// Rows of resolution tables: {flags, limit, x, y}. Flags bit 0 the flatbed, bit 1 the film
// adapter; limit the largest requested resolution served, -1 for any.
using ResolutionRow = long[4];

extern long sScanResolutions[][4];
extern long sDescreenResolutions[][4];
extern long sDescreenOutputResolutions[][4];
extern long sDeraResolutions[][4];
extern long sDeraIrResolutions[][4];
extern const long sNumOfScanResolutions;
extern const long sNumOfDescreenResolutions;
extern const long sNumOfDescreenOutputResolutions;
extern const long sNumOfDeraResolutions;
extern const long sNumOfDeraIrResolutions;

// The tables in use, through which a variant of the model could substitute its own.
extern long (*sTargetScanResolutions)[4];
extern long (*sTargetDescreenResolutions)[4];
extern long (*sTargetDeraResolutions)[4];
extern const SDDParamRow* sTargetDDP;
extern long sNumOfTargetScanResolutions;
extern long sNumOfTargetDescreenResolutions;
extern long sNumOfTargetDeraResolutions;
extern long sNumOfTargetDDP;

// Default and limit resolutions, by what they are for.
enum EDefaultResMode : uint32_t {
    kDefaultResPreview = 0,
    kDefaultResPurposeCrop = 1,
    kDefaultResMultiCropLow = 3,
    kDefaultResMaxScale = 6,
    kDefaultResScaleLimit = 7,
    kDefaultResMultiCropHigh = 8,
    kDefaultResImageScale = 9,
    kDefaultResOutputSize = 11,
    kDefaultResWizardFirst = 12,
    kDefaultResRulers = 17,
    kDefaultResValidity = 18,
    kDefaultResFilmMultiPhoto = 19,
    kDefaultResCustomItem = 20,
    kDefaultResMaxArea = 21,
    kDefaultResFrameDetection = 22,
};

struct SDefaultDPI {
    uint32_t mode;
    uint32_t count;
    uint32_t values[10];
};
extern const SDefaultDPI sDefaultDPI[];
extern const uint32_t sDefaultDPICount;

enum ECropMode : uint32_t {
    kCropMinimum = 0,
    kCropLargestForRatio = 1,
    kCropMinimumOutput = 2,
    kCropMaximumOutput = 3,
};

struct SCropSize {
    uint32_t mode;
    uint32_t resolution;
    uint32_t width;
    uint32_t height;
};
extern const SCropSize sCropSizeTable[];
extern const uint32_t sCropSizeTableCount;

// 0 the word of the device-type resource, 1 to 8 its feature bytes.
enum EDeviceType : uint32_t {
    kDeviceTypeWord = 0,
    kDeviceTypeCCD = 1,
    kDeviceTypeFilmAdapter = 2,
    kDeviceTypeFilmHolderOnly = 3,
    kDeviceTypeHighBitDepth = 4,
    kDeviceTypeScanOption = 5,
    kDeviceTypeHighQualityFilm = 6,
    kDeviceTypeNoDustRemoval = 7,
    kDeviceTypeFilmSizeMenu = 8,
};

constexpr ResType kDeviceTypeResType = 'FVtp';
constexpr int16_t kDeviceTypeResID = 128;

class CScannerTables {
public:
    // x = y = 0, then the first row for the light path whose limit is -1 or at least the
    // requested resolution.
    static void GetScanResolution(long (*table)[4], long count, unsigned char film, long requested,
                                  long& x, long& y);
    static void GetInputDescreenResolution(unsigned char film, long requested, long& x, long& y);
    static void GetOutputDescreenResolution(unsigned char film, long requested, long& x, long& y);
    // The optical resolution for a request: the plain row, or the largest of the plain, the
    // descreening and the dust-removal rows, capped by the largest each of those allows.
    static void GetRealScanRes(unsigned char film, bool plain, unsigned long requested,
                               bool descreen, bool dera, unsigned long& x, unsigned long& y);
    // The value at `index` of the mode's row; -1 for an unknown mode or an index outside it.
    static long GetDPI(EDefaultResMode mode, long index);
    // The mode's values and their count; null and 0 for an unknown mode.
    static const uint32_t* GetDPIList(EDefaultResMode mode, long& count);
    // The mode's row; all zero for an unknown mode.
    static SCropSize GetCropSize(ECropMode mode);
    // A value of the device-type resource; 0 when it is missing, too short or the selector is
    // above 8.
    static unsigned long GetDeviceType(EDeviceType which);
};
