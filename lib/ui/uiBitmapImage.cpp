#include "uiBitmapImage.h"

#include <QGuiApplication>
#include <QScreen>

#include <cstring>

namespace {

int GStartCount = 0;
TScreenPixelLayout GPrevious;

struct TFormatPair {
    const char* Name;
    QImage::Format Format;
};

const TFormatPair Pairs[] = {
    {"R8G8B8", QImage::Format_BGR888},
    {"B8G8R8", QImage::Format_RGB888},
    {"A8R8G8B8", QImage::Format_ARGB32},
    {"A8r8g8b8", QImage::Format_ARGB32_Premultiplied},
    {"A8B8G8R8", QImage::Format_RGBA8888},
    {"R5G6B5", QImage::Format_RGB16},
    {"X1R5G5B5", QImage::Format_RGB555},
    {"Y8", QImage::Format_Grayscale8},
    {"A8", QImage::Format_Alpha8},
};

} // namespace

QImage::Format ImageFormatOf(const TPixelFormat* format)
{
    if (format)
        for (const TFormatPair& p : Pairs)
            if (format->Name() == p.Name)
                return p.Format;
    return QImage::Format_Invalid;
}

TPixelFormat* PixelFormatOfImage(QImage::Format format)
{
    for (const TFormatPair& p : Pairs)
        if (p.Format == format)
            return GetPixelFormat(p.Name);
    return nullptr;
}

QImage BitmapToImage(TBitmap* bitmap)
{
    if (!bitmap)
        return QImage();
    RefPtr<TBitmap> source(bitmap);
    QImage::Format format = ImageFormatOf(bitmap->Format());
    if (format == QImage::Format_Invalid) {
        source = bitmap->CreateLike(GetPixelFormat("A8R8G8B8"), &TDirectBitmapClassRef, true);
        format = QImage::Format_ARGB32;
    }
    QImage image(source->Width(), source->Height(), format);
    const int bytes = source->Width() * source->Format()->BytesPerPixel();
    for (int y = 0; y < source->Height(); ++y)
        source->GetPixels(image.scanLine(y), bytes - 1, source->Width(), y, 0, 0);
    return image;
}

RefPtr<TBitmap> ImageToBitmap(const QImage& image, const TBitmapClass* cls)
{
    if (image.isNull())
        return nullptr;
    TPixelFormat* format = PixelFormatOfImage(image.format());
    QImage converted = image;
    if (!format) {
        converted = image.convertToFormat(QImage::Format_ARGB32);
        format = GetPixelFormat("A8R8G8B8");
    }
    // The image's rows wrapped for the copy; the result owns its pixels.
    auto direct = AdoptRef(new TDirectBitmap(converted.width(), converted.height(), format));
    const int bytes = direct->RowBytes();
    for (int y = 0; y < converted.height(); ++y)
        std::memcpy(direct->Row(y), converted.constScanLine(y), size_t(bytes));
    if (!cls || TDirectBitmapClassRef.InheritsFrom(cls))
        return direct;
    return CreateBitmap(direct->Width(), direct->Height(), format, nullptr, direct.get(), cls);
}

TScreenPixelLayout ReadScreenPixelLayout()
{
    TScreenPixelLayout layout;
    const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                ? QGuiApplication::primaryScreen()
                                : nullptr;
    if (screen && screen->depth() > 0)
        layout.BitsPerPixel = screen->depth() == 15 ? 16 : screen->depth();
    if (screen && screen->depth() == 15)
        layout.GreenBits = 5;
    if (layout.BitsPerPixel != 16 && layout.BitsPerPixel != 24 && layout.BitsPerPixel != 32 &&
        layout.BitsPerPixel != 8)
        layout.BitsPerPixel = 32;
    return layout;
}

void InitializeBitmapImage()
{
    if (GStartCount++ > 0)
        return;
    GPrevious = ScreenPixelLayout();
    SetScreenPixelLayout(ReadScreenPixelLayout());
}

void FinalizeBitmapImage()
{
    if (GStartCount > 0 && --GStartCount == 0)
        SetScreenPixelLayout(GPrevious);
}
