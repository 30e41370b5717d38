// When automatic tone and the fading correction may be offered for the window's images.
#include "core/twain/PrivateCaps.h"
#include "ui/main/window/CFarvellaUI.h"
#include "ui/main/window/MainWindowCaps.h"

#include "core/controller/CIopCaps.h"
#include "core/types/EColorMode.h"
#include "film/CFImage.h"
#include "pipeline/image/CImage.h"

#include <algorithm>

namespace {

// Reads one setting's current value from the window's capability helper, so each check below sees
// the value as it stands at the call.
uint32_t Cap(uint32_t id) {
    return fv::mainwindow::CapValue(id);
}

// The area automatic tone measures on the view's image, in the image's own pixels (its origin
// at the top left of the image): the crop frame nearest the pointer, or the whole image without
// one, cut to the image.
Rect StadArea(const CImageView& view, const CImage& image) {
    const Rect& bounds = image.GetBounds();
    TRect<double> crop;
    view.GetNearestCrop(crop);
    // The crop has the same origin as the bounds, so the whole-image fallback goes through the
    // same subtraction below.
    if (crop.IsEmpty())
        crop = TRect<double>(bounds);
    const double width = double(bounds.right - bounds.left);
    const double height = double(bounds.bottom - bounds.top);
    Rect area{};
    // Shifts to the image's own origin, then cuts: with bounds 100 to 500, a crop from 50 to 300
    // gives 0 to 200. A crop wholly outside collapses to zero width or height, which
    // IsInvalidStadArea detects.
    area.left = short(std::clamp(crop.left - bounds.left, 0.0, width));
    area.top = short(std::clamp(crop.top - bounds.top, 0.0, height));
    area.right = short(std::clamp(crop.right - bounds.left, 0.0, width));
    area.bottom = short(std::clamp(crop.bottom - bounds.top, 0.0, height));
    return area;
}

} // namespace

bool CFarvellaUI::IsAvailableGercC() const {
    if (!GetImage(0))
        return false;
    if (!IsColorMode(EColorMode(Cap(kCapColorMode))) || Cap(kCapColorSetting) != 0)
        return false;
    // Multi-crop rules the correction out on this light path alone; other light paths skip the
    // test.
    if (Cap(ICAP_LIGHTPATH) == 0) {
        const CImageView* view = GetImageView(0);
        if (view && view->GetMultiCropMode())
            return false;
    }
    return true;
}

bool CFarvellaUI::IsInvalidStadArea(CImageView* view) const {
    if (!view)
        view = GetImageView(0);
    const CImage* image = view ? view->GetImage() : nullptr;
    // No image or multi-crop counts as not invalid, so a false result does not prove that there is
    // an area to measure.
    if (!image || view->GetMultiCropMode())
        return false;
    const Rect area = StadArea(*view, *image);
    return area.right <= area.left || area.bottom <= area.top;
}

bool CFarvellaUI::IsStadAvailable(CImageView* view, bool checkPreference, bool checkArea) const {
    if (!view)
        view = GetImageView(0);
    CImage* image = view ? view->GetImage() : nullptr;
    if (!image)
        return false;
    const bool film = Cap(ICAP_LIGHTPATH) == 1;
    if (film) {
        const auto* filmImage = dynamic_cast<const CFImage*>(image);
        if (!filmImage)
            return false;
        // With fixed exposure the mode comes from the settings, otherwise from the mode the film
        // image itself holds.
        const uint32_t exposureMode =
            Cap(kCapFixedExposure) != 0 ? Cap(kCapExposureMode) : uint32_t(filmImage->GetAGMode());
        if (exposureMode == 0 && checkPreference)
            return false;
    }
    if (Cap(kCapColorSetting) != 0 || Cap(kCapColorMode) == 0)
        return false;
    // Decided before the preference test: off film, multi-crop is accepted even with kCapAutoTone
    // at 0.
    if (!film && view->GetMultiCropMode())
        return true;
    if (Cap(kCapAutoTone) == 0 && checkPreference)
        return false;
    if (checkArea && !view->GetMultiCropMode() && IsInvalidStadArea(view))
        return false;
    return true;
}

bool CFarvellaUI::IsStadCropChanged(CImageView* view, bool onlyWhenApplied) const {
    if (!view)
        view = GetImageView(0);
    const CImage* image = view ? view->GetImage() : nullptr;
    if (!image)
        return false;
    // Without onlyWhenApplied the comparison runs in multi-crop too, and for an image that has no
    // automatic tone applied.
    if (onlyWhenApplied && (!image->IsStadMode() || view->GetMultiCropMode()))
        return false;
    const Rect area = StadArea(*view, *image);
    const Rect& last = image->GetLastStadRect();
    return area.left != last.left || area.top != last.top || area.right != last.right ||
           area.bottom != last.bottom;
}
