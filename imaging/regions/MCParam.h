// The multi-crop library's settings: one record, filled from the model's text settings file
// and read by the search and the straightening.
#pragma once

#include "toolbox/Files.h"

#include <cstdint>
#include <cstdio>

struct MC_PARAM {
    int32_t Debug_flag;
    int32_t BasisResolution; // working resolution of the search, dpi
    double MinAngle;         // degrees: open interval of right-angle candidates
    double MaxAngle;
    int32_t NgPaper; // this many too-small regions give up the picture list
    int32_t ImagePreprocessing_bkth;
    int32_t ImagePreprocessing_defth;
    int32_t ImagePreprocessing_len;
    int32_t ImagePreprocessing_edge;
    int32_t WhiteBlack_eth;
    int32_t WhiteBlack_sth;
    int32_t WhiteBlack_vth;
    int32_t WhiteBlack_start_edge;
    int32_t WhiteBlack_end_edge;
    int32_t NoiseS;
    int32_t MinLength;
    double MaxDiff;
    double WhiteTh;
    int32_t Trimming_adjust;
    int32_t Trimming_range;
    int32_t Trimming_white_range;
    int32_t Trimming_outer_th;
    int32_t Trimming_inner_th;
    int32_t Trimming_inner_range;
    int32_t Trimming_wf_adjust;
    int32_t Trimming_wf_range;
    int32_t Trimming_wf_start;
};

// The library's one settings record: zero at load, then overwritten field by field by every
// MC_Initialize, never reset.
MC_PARAM& MC_GetParam();

// Reads the settings file into the record: 0 when it was opened and read to its end, 1 when
// it cannot be opened (the record is then untouched). Keys the file lacks keep their values.
int MC_Initialize(FSSpec* file);

// Reads settings text from an open stream into `param`, as MC_Initialize does.
void MC_ReadSettings(FILE* stream, MC_PARAM& param);
