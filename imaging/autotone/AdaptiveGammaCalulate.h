// Curve-type calculators 1 and 2: a power curve (photo forms) or a straight line (through
// forms) between a shadow and a highlight level, directly (type 1, 8-bit levels) or through a
// base table (type 2, levels on the base table's 16-bit output scale). The table geometry is
// that of the current table step.
#pragma once

void AdaptiveGammaPhotoCalulateType1(double gamma, unsigned short highlight, unsigned short shadow,
                                     void* table);
void AdaptiveGammaThruCalulateType1(unsigned short highlight, unsigned short shadow, void* table);
// `range` is accepted and does not enter the result.
void AdaptiveGammaPhotoCalulateType2(double gamma, int highlight, int shadow, int range,
                                     const unsigned short* baseTable, void* table);
void AdaptiveGammaThruCalulateType2(int highlight, int shadow, int range,
                                    const unsigned short* baseTable, void* table);
