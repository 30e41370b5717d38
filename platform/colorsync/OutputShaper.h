// The output direction of an RGB matrix/TRC profile, made ahead of Little CMS.
//
// Little CMS builds a matrix/TRC profile's output direction (the inverse of its colorant
// matrix, then each channel's tone curve reversed) for every transform that ends in it. It
// reverses a tabulated curve by searching the table afresh for each of the 4,096 points of
// the reversed curve: some seventy million instructions for each 4,096-entry curve of an sRGB
// profile, the greater part of making a colour world. The search here finds the same
// intervals in one pass over the table, and the pipeline it builds is the one Little CMS
// would build, stage for stage and bit for bit, so that colours matched through it do not
// change.
#pragma once

#include <lcms2.h>

namespace fv::colorsync {

// What cmsReverseToneCurveEx(samples, curve) returns, made without its search: the same
// tabulated curve, or, for a parametric curve, Little CMS's own analytic inverse. Null when
// memory runs out.
cmsToneCurve* ReverseToneCurve(cmsContext context, const cmsToneCurve* curve,
                               cmsUInt32Number samples = 4096);

// Stores the output pipeline Little CMS would build of an open version 2 RGB matrix/TRC
// profile as the profile's BToA0 table (in memory only: the profile's bytes stay as they
// were), so that transforms to the profile read it instead of building it. False, with the
// profile left as it was, for any other profile (one with tables of its own, a version 4
// profile, whose black point handling reads such a table) or when the matrix has no inverse.
bool StoreOutputShaper(cmsHPROFILE profile);

} // namespace fv::colorsync
