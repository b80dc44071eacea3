/*
 * Converts between the library's bitmaps and QImage through a table pairing pixel format names
 * with Qt formats, falling back to 32-bit ARGB when a format has no pair. It also sets the
 * library's screen pixel layout from Qt's primary screen and registers a Qt-based image loader.
 * Both start functions count their calls, so only the first start and the last matching finish
 * act. The layout found before the first start is put back at the end.
 */
#include "uiBitmapImage.h"

#include "kdStream.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>
#include <QScreen>

#include <cstring>

namespace {

int GStartCount = 0;
TScreenPixelLayout GPrevious;
// Start counts for the screen layout and for the loader, kept apart so each pair of functions
// nests on its own.
int GLoaderStarts = 0;

struct TFormatPair {
    const char* Name;
    QImage::Format Format;
};

// Searched in order in both directions; the first matching name or Qt format wins.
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
    // A format with no Qt pair is first copied into a new 32-bit ARGB direct bitmap, whose format
    // is in the table.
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
    // With no class, or a class the direct bitmap's class inherits from, the direct copy is
    // returned. Otherwise the copy is passed to CreateBitmap with the requested class.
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
    // Example: a depth of 15 gives 16 bits per pixel with 5 green bits. A depth of 30, or any
    // other value outside 8, 16, 24 and 32, ends as 32.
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
    // Only the first start saves the current layout and replaces it; nested starts just count.
    if (GStartCount++ > 0)
        return;
    GPrevious = ScreenPixelLayout();
    SetScreenPixelLayout(ReadScreenPixelLayout());
}

void FinalizeBitmapImage()
{
    // A finish without a matching start does nothing, so the count never goes below zero.
    if (GStartCount > 0 && --GStartCount == 0)
        SetScreenPixelLayout(GPrevious);
}

RefPtr<TImageSource> LoadQtImage(TStream& stream, const QString& fileName)
{
    (void)fileName;  // the content decides: a misnamed file still loads
    const int64_t remaining = stream.Remaining();
    // Rejected before reading when the stream reports too much. The limit is checked again per
    // chunk, so a stream yielding more than it reported still stops there.
    if (remaining > MaxQtImageBytes)
        return nullptr;
    QByteArray bytes;
    char chunk[64 * 1024];
    for (;;) {
        const int32_t n = stream.ReadBuffer(chunk, int32_t(sizeof chunk));
        if (n <= 0)
            break;
        if (bytes.size() + n > MaxQtImageBytes)
            return nullptr;
        bytes.append(chunk, n);
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QImage picture = reader.read();
    if (picture.isNull())
        return nullptr;
    // Both target formats are in the table, so ImageToBitmap copies the rows without converting
    // again.
    RefPtr<TBitmap> bitmap = ImageToBitmap(
        picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_BGR888));
    if (!bitmap)
        return nullptr;
    return MakeRef<TBitmapImageSource>(bitmap);
}

QStringList QtImageExtensions()
{
    QStringList extensions;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        extensions << QString::fromLatin1(format).toLower();
    return extensions;
}

void InitializeQtImageLoader()
{
    // Registers the loader for every extension Qt's readers report, in lower case, on the first
    // start only.
    if (GLoaderStarts++ == 0)
        RegisterImageLoader(QtImageExtensions(), &LoadQtImage);
}

void FinalizeQtImageLoader()
{
    if (GLoaderStarts > 0 && --GLoaderStarts == 0)
        UnregisterImageLoader(&LoadQtImage);
}
