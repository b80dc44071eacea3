#pragma once
// The library's bitmaps meet Qt here: a bitmap becomes a QImage to paint
// (and a QImage a bitmap), and the screen's pixel layout, which a DIB of 0
// bits takes, comes from the primary screen.

#include "FastDIB.h"
#include "kdImage.h"

#include <QImage>

// The QImage format with the same bytes in memory as the pixel format:
// "R8G8B8" Format_BGR888, "B8G8R8" Format_RGB888, "A8R8G8B8" Format_ARGB32,
// "A8r8g8b8" Format_ARGB32_Premultiplied, "A8B8G8R8" Format_RGBA8888,
// "R5G6B5" Format_RGB16, "X1R5G5B5" Format_RGB555, "Y8" Format_Grayscale8,
// "A8" Format_Alpha8; Format_Invalid for the others.
QImage::Format ImageFormatOf(const TPixelFormat* format);
// The pixel format of a QImage format; nil when none has its bytes.
TPixelFormat* PixelFormatOfImage(QImage::Format format);

// A copy of the bitmap as a QImage of the same bytes; a bitmap whose format
// has no QImage counterpart is converted to "A8R8G8B8" first. Null for nil.
QImage BitmapToImage(TBitmap* bitmap);
// A copy of the image as a bitmap from the factory chain (class nil: any),
// in the image's own format when the library has it, else "A8R8G8B8".
// Nil for a null image.
RefPtr<TBitmap> ImageToBitmap(const QImage& image, const TBitmapClass* cls = nullptr);

// The primary screen's depth (32 without a screen); a 16-bit screen is taken
// as 5-6-5.
TScreenPixelLayout ReadScreenPixelLayout();

// Start-up: the screen's layout for DIBs of 0 bits; shut-down puts the
// previous layout back. Counted.
void InitializeBitmapImage();
void FinalizeBitmapImage();

// The image loader the programs register: whatever Qt's image readers
// decode (PNG, JPEG, BMP, GIF...), recognised by its content, from the
// stream's position on. The first frame, turned as its orientation tag says,
// becomes one bitmap: "A8R8G8B8" when the picture has alpha, else "R8G8B8".
// Nil for data no reader takes or larger than MaxQtImageBytes.
RefPtr<TImageSource> LoadQtImage(TStream& stream, const QString& fileName);
constexpr int64_t MaxQtImageBytes = int64_t(256) << 20;
// The file extensions LoadQtImage is registered for: those of Qt's readers.
QStringList QtImageExtensions();
// Start-up: registers LoadQtImage with the image loaders; shut-down takes it
// out again. Counted.
void InitializeQtImageLoader();
void FinalizeQtImageLoader();
