#include "core/controller/CIop.h"

#include "toolbox/MacErrors.h"

// Placeholders until scanning without the user interface is built.
short CIop::MakeUIOffGammaInfo(GammaInfo&, unsigned char) { return unimpErr; }
short CIop::SetDownloadGammaAndMasking(GammaInfo&) { return unimpErr; }
