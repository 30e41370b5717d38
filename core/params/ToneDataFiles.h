// Small settings and data files of the image analysis: the threshold, threshold-override and
// binarization text files, the gamma tables built for scans and previews, and the store of
// automatic-tone data.
//
// The text files hold one signed decimal number per line, each line ended by a carriage
// return; only their first 255 bytes are read. A line that is not a plain number (spaces,
// tabs and line feeds around it aside), that does not fit 32 bits, or that holds -1, counts
// as a missing value.
#pragma once

#include <cstdint>

// Twelve levels in file order; bytes 2 to 10 are thresholds on a 0 to 255 scale.
struct STHRESHOLD_DATA {
    uint8_t value[12];
};

// Nine values in file order.
struct SBinalizeThrData {
    int32_t value[9];
};

// Sizes of the automatic-tone data file's two parts.
constexpr long kStadInfoSize = 768;
constexpr long kStadGammaSize = 3 * 65536 * 2;

// Parses the number on the line at `cursor`, ends that line with a zero byte and moves the
// cursor to the next line (null after the last). A missing or malformed value throws the
// class library's exception with -43.
long GetStrToValue(char*& cursor);

// Fills the record from the threshold file and then the optional override file (bytes 2 to
// 5). The record is zeroed first; on failure the values read so far stay. 0, -43 (missing
// file or value), -108 (no memory) or the file system's code.
short GetFileThreshold(STHRESHOLD_DATA& data);
// Fills the record from the binarization file, as above.
short GetBinalizeData(SBinalizeThrData& data);
// Corrects the levels in bytes 2 to 10 by the gamma: 255 × (level / 255)^(1 / gamma),
// truncated. A gamma that is not positive leaves them as they are.
void Create_GammaThreshold(STHRESHOLD_DATA& data, double gamma);

// Fills table[0 .. width − 1] with trunc((i / (width − 1))^(1 / gamma) × (height − 1)).
// Refuses with paramErr (and leaves the table alone) a null table, a width outside 2 to
// 0x10000, a height outside 1 to 0x10000 or a gamma outside 0 to 10; 0 otherwise.
short Create_GammaTable(unsigned short* table, long width, long height, double gamma);

// Writes the information record (768 bytes; null keeps the file's) and then the three gamma
// tables (393216 bytes in host order; null writes none) to the automatic-tone data file of
// the user's driver preferences folder, creating it when missing. 0, -1 for a short write, or
// the file system's code.
short SaveStadData(unsigned char* info, unsigned short* gamma);
// Reads what the file holds into the non-null buffers; -1 for a short read.
short LoadStadData(unsigned char* info, unsigned short* gamma);
// Deletes the file; failures are ignored.
void DeleteStadData();
