/*
 * Reads the exposure ratio typed by the user and brings one exposure record, or a live preview, to
 * the film images in a list.
 */
#include "ui/advanced/image/CFilmExposure.h"

#include "film/CFImage.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

// Writes ratio only on success, so the caller's value survives a rejected text. " 150 " gives 150,
// while "+150", "150%" and "49" fail.
bool CFilmExposure::ParseRatio(const char* text, long& ratio) {
    if (!text)
        return false;
    const char* p = text;
    while (*p == ' ')
        ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p)))
        return false;
    // strtol sets errno on overflow but never clears it, so an old ERANGE would reject a good
    // number.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(p, &end, 10);
    while (*end == ' ')
        ++end;
    if (*end != '\0' || errno == ERANGE || !IsValidRatio(value))
        return false;
    ratio = value;
    return true;
}

short CFilmExposure::SetAGToAllImage(const void* agData, const std::vector<CImage*>& images,
                                     bool locked, bool finalZoom, bool livePreview, bool render) {
    short first = 0;
    for (CImage* image : images) {
        auto* film = dynamic_cast<CFImage*>(image);
        if (!film)
            continue;
        short err = 0;
        if (locked || finalZoom) {
            film->SetFirstGamma(nullptr);
            if (agData)
                film->SetAGData(agData);
            if (render)
                err = film->ImageProcessing(0, film->GetHeight(), true, true);
        } else if (livePreview) {
            // LivePreview gets the area relative to the image's bounds: with bounds.top at 100, a
            // selection from 150 to 250 becomes 50 to 150.
            const Rect& bounds = film->GetBounds();
            const TRect<double>& selection = film->GetSelectInfo();
            Rect area = bounds;
            if (!selection.IsEmpty())
                area = static_cast<Rect>(selection);
            area.top = short(area.top - bounds.top);
            area.bottom = short(area.bottom - bounds.top);
            area.left = short(area.left - bounds.left);
            area.right = short(area.right - bounds.left);
            err = film->LivePreview(area, render, nullptr, false);
        }
        // An error does not stop the loop, so the remaining frames are still treated.
        if (err != 0 && first == 0)
            first = err;
    }
    return first;
}
