#pragma once
// Fitting a picture into a box and making its preview bitmap.

#include "FastDIB.h"
#include "kdImage.h"

// The largest size with the picture's aspect ratio that fits the box: with
// rx = box width / width and ry = box height / height, (min(round(width x
// ry), box width), box height) when rx >= ry, else (box width,
// min(round(rx x height), box height)); halves round to even. Neither side
// drops below 1, however thin the picture. A picture without a size gives
// the box.
TSize FitBox(int width, int height, int boxWidth, int boxHeight);

// A preview of the image for a box of at least 1 x 1 (assertion); nil for
// no image. The level of the image that is still at least as large as the
// box is fitted into it (with noEnlarge a picture that fits keeps its
// size). With smooth, or for a picture without alpha, the result is a
// 24-bit DIB (on the background colour when the picture has alpha) drawn by
// a bilinear drawer on 8 x 8 tiles; otherwise a 32-bit DIB resampled with
// ResampleBilinear, transparent pixels taking the background colour with
// alpha 0. background is a colour 0x00BBGGRR. The caller owns the result.
RefPtr<TDibBitmap> MakePreviewBitmap(TImage* image, int boxWidth, int boxHeight, bool smooth, bool noEnlarge,
                                     uint32_t background);
