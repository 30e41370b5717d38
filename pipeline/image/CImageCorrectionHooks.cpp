// The whole-image corrections a render calls (fading, backlight, unsharp mask) until the
// correction code of the image object is in: each leaves the block as it is and reports no
// error, so a render shows the image uncorrected.
#include "pipeline/image/CImage.h"

short CImage::DoGERCC(SImageParam* block) {
    (void)block;
    return 0;
}

short CImage::DoLuFex(SImageParam* block) {
    (void)block;
    return 0;
}

short CImage::DoAdvUSM(SImageParam* block, bool filmSharpening) {
    (void)block, (void)filmSharpening;
    return 0;
}
