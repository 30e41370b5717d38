/*
 * Records a message's code and prints it; a text-only call does neither, and both return 0, the
 * cancel answer.
 */
#include "core/ShowMessage.h"

#include <cstdio>

namespace {
short gLastShownCode = 0;
}

short ShowMessage(short code, void*, unsigned char textOnly, unsigned char) {
    if (textOnly)
        return 0;
    gLastShownCode = code;
    std::fprintf(stderr, "Quelmora 7100K: error %d\n", int(code));
    return 0;
}

short fv::messages::LastShownCode() { return gLastShownCode; }
void fv::messages::ResetLastShownCode() { gLastShownCode = 0; }
