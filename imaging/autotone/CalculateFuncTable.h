// Curve function tables: a straight line or a power curve between two midtone limits (directly
// or through a base table), and hyperbolic shoulders that bend the light and dark ends of such
// a table towards full light and zero.
#pragma once

// Levels are 16-bit values; byte tables (unitSize 1) use their high byte.
void CalculateLineFuncTable(int unitSize, int unitRange, int tableSize, unsigned short upper,
                            unsigned short lower, void* table);
void CalculatePowerFuncTable(double gamma, int unitSize, int unitRange, int tableSize,
                             unsigned short upper, unsigned short lower, void* table);
void CalculatePowerFuncTable2(double gamma, int unitSize, int unitRange, int tableSize,
                              unsigned short upper, unsigned short lower,
                              const unsigned short* baseTable, void* table);

// Branches of the hyperbola y (y - s x) = c s: the dark shoulder (tends to 0, then to s x) and
// the light shoulder (tends to s x, then to 0).
double FuncHyperbora1(double c, double s, double x);
double FuncHyperbora2(double c, double s, double x);

// Rewrites the light end (highlightMin up to catchlight) and the dark end (shadowMax down to
// solid) of a table written by a first pass. highlightMax, shadowMin, p042, p043, p052 and
// p053 do not enter the result.
void CalculateHyperboraFuncTable(double gamma, int unitSize, int unitRange, int tableSize,
                                 unsigned short catchlight, unsigned short highlightMax,
                                 unsigned short highlightMin, unsigned short midtoneMax,
                                 unsigned short midtoneMin, unsigned short shadowMax,
                                 unsigned short shadowMin, unsigned short solid,
                                 double fractionUnit, int p041, int p042, int p043, int p051,
                                 int p052, int p053, void* table);
// The same for tables built through a base table; the base table does not change the result.
void CalculateHyperboraFuncTable2(double gamma, int unitSize, int unitRange, int tableSize,
                                  unsigned short catchlight, unsigned short highlightMax,
                                  unsigned short highlightMin, unsigned short midtoneMax,
                                  unsigned short midtoneMin, unsigned short shadowMax,
                                  unsigned short shadowMin, unsigned short solid,
                                  double fractionUnit, int p041, int p042, int p043, int p051,
                                  int p052, int p053, const unsigned short* baseTable, void* table);
