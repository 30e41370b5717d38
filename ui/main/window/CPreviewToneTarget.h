// The preview view as the tone settings owner sees an image view: its image, its crop in the
// image's coordinates and its multiple-crop mode. The window keeps one for its main view.
#pragma once

#include "ui/tone/owner/CToneHost.h"

class CImageView;

class CPreviewToneTarget : public CToneTargetView {
public:
    explicit CPreviewToneTarget(CImageView*& view) : mView(view) {}
    CImage* GetImage() const override;
    SPoly GetNearestCrop() const override;
    unsigned char GetMultiCropMode() const override;
    TRect<double> GetCropRect() const override;
    uint32_t GetBeforeState() const override;

private:
    // The window's own field: the view may come and go.
    CImageView*& mView;
};
