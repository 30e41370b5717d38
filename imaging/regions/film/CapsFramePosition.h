// Frame positions on a film strip: the pieces between gaps that have the length of a frame,
// checked against the look of film, completed where gaps were missed, estimated where no gap
// gives any, and finally merged strip by strip into the search's one list.
#pragma once

#include "imaging/regions/RegionMemory.h"
#include "imaging/regions/film/CapsParameter.h"
#include "imaging/regions/film/CapsTypes.h"

// The film type selector of these functions: which list a strip's frames were taken from.
constexpr int kSelectPositive = 0;
constexpr int kSelectNegative = 1;
constexpr int kSelectPositiveOverNegative = 2;
constexpr int kSelectNegativeOverPositive = 3;

// Clears `out` and fills it with the pieces between consecutive gaps whose length lies
// strictly between the length's limits and that look like film of `type`; sorted by top.
FilmPosition* GetFilmPositionSleeveEx(FilmPosition* out, const uint8_t* pixels,
                                      const CAPS2_IMAGE_INFO* info, Divider* d, CapsRect strip,
                                      FilmLength length, int type, const CapsParameter* param);

// 0 when the candidate looks like film of `type`, 1 when it is rejected. May mark the gap
// list's wide gaps.
int DetectFilm(const uint8_t* pixels, const CAPS2_IMAGE_INFO* info, CapsRect frame, Divider* d,
               const CapsParameter* param, int type);

// Adds the frames the gaps missed above the first frame, between frames and below the last;
// returns the list's count.
int GetFilmPositionInterpolate(const uint8_t* pixels, const CAPS2_IMAGE_INFO* info,
                               FilmPosition* list, Divider* d, const CapsRect* strip,
                               const CapsParameter* param, int type, FilmLength length,
                               int strip_index);

// One estimated frame, from the strip alone, in the list of its film type (35 mm and roll
// film).
void GetFilmPositionEstimate(const uint8_t* pixels, const CAPS2_IMAGE_INFO* info,
                             FilmPosition* positive, FilmPosition* negative, const CapsRect* strip,
                             const CapsParameter* param, int mode);
void GetFilmPositionEstimateBlowne(const uint8_t* pixels, const CAPS2_IMAGE_INFO* info,
                                   FilmPosition* positive, FilmPosition* negative,
                                   const CapsRect* strip, const CapsParameter* param, int mode);

// Sorts by top, keeping the order of equal tops; returns the count.
int SortFrame(FilmPosition* list);

// One list from the per-strip lists, strip by strip, at most 60 frames. Empty when memory
// fails.
fv::regions::TWorkBlock<FilmPosition> GetFilmPositionFinal(const FilmPosition* positive,
                                                           const FilmPosition* negative, int strips,
                                                           int mode);
