/*
 * Fits a picture's size into a box and renders a preview bitmap of that size. MakePreviewBitmap
 * asks MipLevelFor for a level of the image, sizes the result with FitBox from that level's size,
 * and then takes one of two drawing paths. The first path fetches the level as a system bitmap and
 * draws it with a scaling bilinear drawer. The second resamples it with ResampleBilinear.
 */
#include "winImageUtils.h"

#include "SysBilinearDrawer.h"
#include "SysBitmapResize.h"
#include "kdColorTypes.h"
#include "wpExceptions.h"

#include <algorithm>
#include <cmath>

TSize FitBox(int width, int height, int boxWidth, int boxHeight)
{
    if (width <= 0 || height <= 0)
        return TSize{boxWidth, boxHeight};
    const double rx = double(boxWidth) / width;
    const double ry = double(boxHeight) / height;
    TSize size;
    // The smaller ratio decides the size. For 400 x 200 in a 100 x 100 box, rx = 0.25 and ry =
    // 0.5, so the else branch gives (100, round(0.25 x 200)) = 100 x 50.
    if (rx >= ry)
        size = TSize{int(std::min<double>(std::nearbyint(width * ry), boxWidth)), boxHeight};
    else
        size = TSize{boxWidth, int(std::min<double>(std::nearbyint(rx * height), boxHeight))};
    // A zero side would make no bitmap at all.
    size.Width = std::max(size.Width, 1);
    size.Height = std::max(size.Height, 1);
    return size;
}

RefPtr<TDibBitmap> MakePreviewBitmap(TImage* image, int boxWidth, int boxHeight, bool smooth, bool noEnlarge,
                                     uint32_t background)
{
    KD_ASSERT(boxWidth >= 1 && boxHeight >= 1, "Assertion failure");
    if (!image)
        return nullptr;
    const int level = MipLevelFor(image->Size(), boxWidth, boxHeight);
    const TSize source = image->LevelSize(level);
    TSize size = FitBox(source.Width, source.Height, boxWidth, boxHeight);
    // Only a source that fits on both sides keeps its size; one that is too large on either side
    // is still shrunk.
    if (noEnlarge && source.Width <= boxWidth && source.Height <= boxHeight)
        size = source;
    const bool alpha = image->Format() && image->Format()->HasAlpha();
    const uint32_t backgroundARGB = SwapRedBlue(background);  // alpha 0

    if (smooth || !alpha) {
        TPixelFormat* format = GetPixelFormat(alpha ? "A8R8G8B8" : "R8G8B8");
        RefPtr<TBitmap> bitmap = image->GetBitmap(level, format, &TSysBitmapClassRef);
        auto* levelBitmap = static_cast<TSysBitmap*>(bitmap.get());
        RefPtr<TDibBitmap> dib = CreateDibBitmap(size.Width, size.Height, 24);
        // The 24-bit target has no alpha channel, so it is first filled with the background at
        // alpha 0xFF and the picture is then drawn onto it.
        if (alpha)
            dib->FillRect(MakeRect(0, 0, size.Width, size.Height), backgroundARGB | 0xFF000000u);
        auto drawer = AdoptRef(new TBilinearDrawer(8, 8));
        drawer->SetSource(levelBitmap, false);
        // The scale comes from the fitted size over the level size, with the second point carrying
        // the vertical scale and the third the horizontal one. A 400 x 200 level drawn to 100 x 50
        // gives 0.25 on both axes.
        drawer->SetTransform(MakeRect(0, 0, size.Width, size.Height), TFloatPoint{0, 0},
                             TFloatPoint{0, float(double(size.Height) / source.Height)},
                             TFloatPoint{float(double(size.Width) / source.Width), 0});
        drawer->DrawTo(dib.get());
        return dib;
    }
    // This path is taken only for an alpha picture drawn without smooth, so the level is always
    // fetched with alpha for ResampleBilinear to put the background under.
    RefPtr<TBitmap> bitmap = image->GetBitmap(level, GetPixelFormat("A8R8G8B8"), &TSysBitmapClassRef);
    RefPtr<TDibBitmap> dib = CreateDibBitmap(size.Width, size.Height, 32);
    ResampleBilinear(dib.get(), static_cast<TSysBitmap*>(bitmap.get()), MakeRect(0, 0, size.Width, size.Height),
                     backgroundARGB, MakeRect(0, 0, source.Width, source.Height));
    return dib;
}
