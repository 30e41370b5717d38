// Tone-curve mathematics: one set of user tone settings (gamma, gray balance, black, mid and
// white points, brightness, contrast, colour balance; for a master channel and for red, green
// and blue) turned into three lookup tables by a fixed chain of curve builders.
#pragma once

#include <cstdint>

inline constexpr uint32_t kToneCurveMaxEntries = 65536;

// The settings; the arrays are indexed master, red, green, blue.
struct tagMAKETONEPARAM {
    uint32_t EntryCount;  // n, 2 to 65536
    uint32_t OutputRange; // output value = curve value x output range / n
    uint8_t Order;        // 0 rows in order, 1 reversed, other values write nothing
    uint32_t BlackPoint[4];
    uint32_t MidPoint[4];
    uint32_t WhitePoint[4];
    uint32_t GrayBalance[4]; // the master value is not used
    uint8_t Brightness[4];   // 128 neutral
    uint8_t Contrast[4];     // 128 neutral
    uint8_t Balance[4];      // 128 neutral; the master value is not used
    float Gamma[4];          // 1.0 neutral
};

// One table row: master, red, green, blue.
struct tagMRGBSETD {
    uint32_t Master;
    uint32_t Red;
    uint32_t Green;
    uint32_t Blue;
};

// Shoulder points for strong gammas, on the scale of a 65536-entry table.
struct KunekuneData {
    int32_t Count; // at most 15
    int32_t X[15];
    int32_t Y[15];
};

struct ToneCurvePoint {
    uint32_t x;
    uint32_t y;
};

// `flags` is not consulted. Only the red, green and blue columns of `out` are written.
void MakeToneCurve(const unsigned char* flags, const tagMAKETONEPARAM* param, const tagMRGBSETD* in,
                   tagMRGBSETD* out, const KunekuneData* shoulder);

// Curve builders, each transforming n doubles in place.
void MakeGammaCurve(double* curve, float gamma, uint32_t n, const KunekuneData* shoulder);
void MakeBlackMidWhiteCurve(double* curve, uint32_t black, uint32_t mid, uint32_t white, uint32_t n,
                            const KunekuneData* shoulder);
void AdjustGBToneCurve(double* curve, uint32_t own, uint32_t mean, uint32_t n);
void MakeContrastCurve(double* curve, uint8_t contrast, uint32_t n);
void MakeBrightnessCurve(double* curve, uint8_t brightness, uint32_t n);
void MakeBalanceCurve(double* curve, uint8_t balance, uint32_t n);
void MakeBlackWhiteCurve(double* curve, uint32_t black, uint32_t white, uint32_t low, uint32_t high,
                         uint32_t n);

// Builds a table of m entries from control points on the scale 0..a-1: a straight line for
// two points, a natural cubic spline for more. Returns 0, or 16, 32, 33, 34, 48 or 64.
int Calc_Tone_Table_Gamma(uint32_t a, uint32_t count, const ToneCurvePoint* points, uint32_t m,
                          uint32_t* table);

// Natural cubic spline: set-up (z holds the second derivatives divided by 6) and evaluation.
void maketable_Gamma(int count, const double* x, const double* y, double* z);
double spline_Gamma(int count, double t, const double* x, const double* y, const double* z);
