// The film frame search's settings: one record filled from the model's text settings file
// and read by every step of the search.
#pragma once

#include "imaging/regions/film/CapsTypes.h"
#include "toolbox/Files.h"

#include <cstdint>
#include <cstdio>

// One edge-search parameter set. Adjusts move a found side inward; ranges say how far the
// searches go; MaxDiff and MinDiff are the step sizes that count as an edge.
struct SnakesParameter {
    int32_t LeftAdjust;
    int32_t RightAdjust;
    int32_t TopAdjust;
    int32_t BottomAdjust;
    int32_t Xrange;
    int32_t Yrange;
    double RatioX;
    double RatioY;
    double MaxDiff;
    int32_t MinDiff;
};

// How the gaps between frames are told from the frames in a row profile.
struct DividerParameter {
    double StartRatio;
    double EndRatio;
    int32_t NonBinarizeTh;
    int32_t Difference;
};

// Frame pitch limits and nominal frame length along a strip, preview pixels.
struct FilmLength {
    int32_t film_min_length;
    int32_t film_max_length;
    int32_t film_length;
    int32_t film_format;
};

// The bright, even side bands that mark a panorama frame on a negative 35 mm strip.
struct PanoramaParameter {
    int32_t Mean;
    double Sigma;
    int32_t Length;
    int32_t RangeS;
    int32_t RangeE;
};

constexpr int kDebugRects = 60;
constexpr int kMountSlots = 12;
constexpr int kHolderAreas = 20;
constexpr int kGuideTemplates = 4;
constexpr int kGuideTemplateBytes = 4096;

// Model numbers of `Scanner` that switch model-specific behaviour; any other value selects
// none of them. The settings files of those models use the same numbers.
constexpr int32_t kScannerTransposedPreview = 2;
constexpr int32_t kScannerPavlet = 3;
constexpr int32_t kScannerRollFilmSet = 4;

struct CapsParameter {
    int32_t Debug_flag;
    CapsRect DebugRect[kDebugRects];
    int32_t DebugType1[kDebugRects]; // film format of each debug frame
    int32_t DebugType3[kDebugRects]; // film type of each debug frame
    int32_t DebugNumber;
    int32_t Scanner;
    int32_t FilmGuideNumber;
    // Run-length holder templates: sleeve 135, mount 135, sleeve 120, large format.
    uint8_t FilmGuide[kGuideTemplates][kGuideTemplateBytes];
    // Bytes of each template that the file gave; the mask is never built from more.
    int32_t FilmGuideLength[kGuideTemplates];
    CapsRect FilmGuideRectNo;
    int32_t FilmGuideTHNo;
    CapsRect FilmGuideRect;
    int32_t FilmGuideTH;
    CapsRect FilmGuide2Rect;
    int32_t FilmGuide2TH;
    int32_t MountNumber;
    CapsRect Mount[kMountSlots]; // left and top hold a slot's centre
    int32_t MountFAULuminance;
    SnakesParameter MountSleeveSnakes;
    int32_t MountLengthX;
    int32_t MountLengthY;
    int32_t SleeveNumber;
    CapsRect Sleeve[kHolderAreas];
    int32_t BlowneNumber;
    CapsRect Blowne[kHolderAreas];
    CapsRect Film4X5;
    CapsRect Blowne4X5SET;
    DividerParameter NegDividerParam;
    DividerParameter PosDividerParam;
    FilmLength Sleeve35Full;
    FilmLength Sleeve35Half;
    FilmLength Blowne45;
    FilmLength Blowne60;
    FilmLength Blowne70;
    FilmLength Blowne80;
    FilmLength Blowne90;
    FilmLength Blowne120;
    FilmLength Film4X5Length;
    PanoramaParameter NegaSleeveSnakesPano;
    int32_t EstimateNPR;
    int32_t EstimateNPG;
    int32_t EstimateNPB;
    int32_t EstimateWidth;
    int32_t EstimateLength;
    int32_t DetectLength;
    int32_t DetectLuminance;
    int32_t DetectP_Diff;
    int32_t DetectN_Diff;
    int32_t DetectP_Min;
    int32_t DetectN_Min;
    double DetectP_Ratio1;
    double DetectN_Ratio1;
    double DetectP_Ratio2;
    double DetectN_Ratio2;
    double DetectP_Ratio3;
    double DetectN_Ratio3;
    SnakesParameter NegaSleeveSnakes;
    SnakesParameter PosiSleeveSnakes;
    SnakesParameter BlowneNegSleeveSnakes;
    SnakesParameter BlownePosSleeveSnakes;
    double SleeveFilmguideMaxDiff;
    int32_t SleeveFilmguideYadjust;
    int32_t SleeveFilmguideXadjust;
    int32_t SleeveFilmguideLuminanceX;
    int32_t SleeveFilmguideLuminanceY;
    int32_t SleeveFilmguideRangeX;
    int32_t SleeveFilmguideRangeY;
    int32_t SleeveFilmguideBottom;
    double SleeveFilmguideRatio;
    int32_t SleeveFilmGuideBlackMylar;
    // Set by the strip search when a strip of the area ends on black mylar; never cleared.
    uint8_t BlackMylar[kHolderAreas];
};

// The library's one settings record: zero at load, then overwritten by every file read.
CapsParameter& CAPS2_GetParam();

// Reads the settings file into the record: 0 when it was read; 1 when it did not open or was
// refused (a malformed value, a count beyond its table or its file, a template beyond 4096
// bytes or shorter than its count). Either way `Debug_flag` is 0 unless the file sets it; a
// refused or missing file changes nothing else. Keys the file lacks keep their values.
int CAPS2_Initialize(FSSpec* file);

// Reads settings text from an open stream into `param` as CAPS2_Initialize does: 0 read, 1
// refused (and `param` untouched but for `Debug_flag`, which is 0).
int CAPS2_ReadSettings(FILE* stream, CapsParameter& param);
