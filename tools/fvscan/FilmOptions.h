// The film options: --source flatbed|positive|negative picks the light path and the film,
// --frame N, --all-frames and --index-sheet pick what of the film adapter's frames is scanned,
// and --ir-clean removes dust and scratches with the infrared image.
#pragma once

#include "Options.h"

#include <string>
#include <vector>

namespace fv::scan {

// True when args[index] is a film option; it is then taken (with its value, which moves
// `index` on) into `options`, or `error` says what is wrong with it.
bool ParseFilmOption(const std::vector<std::string>& args, size_t& index, ScanOptions& options,
                     std::string& error);
// The film options that cannot go together, or with the area; empty when they fit.
std::string CheckFilmOptions(const ScanOptions& options);
// The --help lines.
const char* FilmHelp();
// The output file of frame `frame` (1-based) of an --all-frames run: the one "%d" of the
// pattern replaced by the number.
std::string FrameFileName(const std::string& pattern, uint32_t frame);

} // namespace fv::scan
