/*
 * Checks the program's conversions between its bitmaps and Qt images, with Qt as the reference
 * throughout. Per-row byte converters are compared with QImage::convertToFormat, and bitmaps are
 * round-tripped through ImageToBitmap and BitmapToImage. The preview drawer is compared with Qt's
 * smooth scaling, the embedded colour profiles are fed to Qt's ICC parser, and the screen pixel
 * layout is checked against the primary screen. Pixel data comes from a fixed-seed generator, so a
 * failure repeats identically from run to run.
 */
#include "uiBitmapImage.h"

#include "SysPixelFormat.h"
#include "kdColorProfile.h"
#include "winImageUtils.h"

#include <QColorSpace>
#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Straight (not premultiplied) random pixels, alpha included.
QImage RandomImage(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    // A fixed seed makes the image identical on every run. Each pixel's four bytes, alpha
    // included, come from the generator.
    uint32_t seed = 4242;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            image.setPixel(x, y, seed ^ (seed >> 13));
        }
    return image;
}

QByteArray RowBytes(const QImage& image, int y, int bytesPerPixel)
{
    // Copies only width times bytesPerPixel bytes, because Qt pads each scanline to a multiple of
    // 4 bytes. For example, 13 pixels of 3 bytes use 39 bytes in a 40-byte line, and the padding
    // byte would make equal rows compare unequal.
    return QByteArray(reinterpret_cast<const char*>(image.constScanLine(y)), image.width() * bytesPerPixel);
}

} // namespace

// Qt's byte reorders and alpha add/drop are exact; each of our converters
// between byte formats gives the same bytes as QImage::convertToFormat
// between the QImage formats with the same memory layout.
TEST(BitmapImage, ConvertersAgreeWithQtByteReorders)
{
    struct Case {
        QImage::Format From, To;
        // The class name GetConvertor is expected to pick for the pair, so a pair that falls to
        // another converter fails even if its bytes are right.
        const char* Converter;
    } cases[] = {
        {QImage::Format_ARGB32, QImage::Format_BGR888, "TRGBAToRGB"},
        {QImage::Format_ARGB32, QImage::Format_RGB888, "TByteConvertor"},
        {QImage::Format_BGR888, QImage::Format_ARGB32, "TRGBToRGBA"},
        {QImage::Format_RGB888, QImage::Format_ARGB32, "TByteConvertor"},
        {QImage::Format_RGB888, QImage::Format_RGBA8888, "TRGBToRGBA"},
        {QImage::Format_RGBA8888, QImage::Format_RGB888, "TRGBAToRGB"},
        {QImage::Format_ARGB32, QImage::Format_RGBA8888, "TByteConvertor"},
        {QImage::Format_BGR888, QImage::Format_RGB888, "TByteConvertor"},
        {QImage::Format_Grayscale8, QImage::Format_BGR888, "TAYtoRGBConvertor"},
        {QImage::Format_Grayscale8, QImage::Format_RGB888, "TAYtoRGBConvertor"},
    };
    // The width of 13 makes 3-byte rows 39 bytes long, which is not a multiple of 4, so the
    // padding handled by RowBytes is exercised.
    const QImage random = RandomImage(13, 4);
    for (const Case& c : cases) {
        TPixelFormat* from = PixelFormatOfImage(c.From);
        TPixelFormat* to = PixelFormatOfImage(c.To);
        ASSERT_TRUE(from && to);
        SCOPED_TRACE(from->Name().toStdString() + "->" + to->Name().toStdString());
        // Destination format first, then source.
        TPixelConverter* conv = GetConvertor(to, from);
        EXPECT_EQ(std::string(conv->className()), c.Converter);
        const QImage source = random.convertToFormat(c.From);
        const QImage expected = source.convertToFormat(c.To);
        for (int y = 0; y < source.height(); ++y) {
            QByteArray ours(source.width() * to->BytesPerPixel(), '\0');
            conv->Convert(reinterpret_cast<uint8_t*>(ours.data()), source.constScanLine(y), source.width());
            EXPECT_EQ(ours, RowBytes(expected, y, to->BytesPerPixel())) << "row " << y;
        }
    }
}

TEST(BitmapImage, BitmapsAndImagesRoundTrip)
{
    const QImage random = RandomImage(9, 5);
    // The formats use 4, 3, 2 and 1 bytes per pixel.
    for (QImage::Format f : {QImage::Format_ARGB32, QImage::Format_BGR888, QImage::Format_RGB16,
                             QImage::Format_Grayscale8}) {
        SCOPED_TRACE(int(f));
        const QImage image = random.convertToFormat(f);
        RefPtr<TBitmap> bitmap = ImageToBitmap(image, &TSysBitmapClassRef);
        ASSERT_TRUE(bitmap);
        // The bitmap must be of the requested class, its format must map back to the same Qt
        // format, and converting it back must give an equal image.
        EXPECT_TRUE(bitmap->BitmapClass()->InheritsFrom(&TSysBitmapClassRef));
        EXPECT_EQ(ImageFormatOf(bitmap->Format()), f);
        EXPECT_EQ(BitmapToImage(bitmap.get()), image);
    }
    // A format Qt has no twin for comes back as ARGB32.
    RefPtr<TBitmap> odd = CreateBitmap(2, 2, GetPixelFormat("X8B8G8R8"));
    EXPECT_EQ(BitmapToImage(odd.get()).format(), QImage::Format_ARGB32);
    // A bottom-up DIB still reads top row first.
    RefPtr<TDibBitmap> dib = CreateDibBitmap(1, 2, 24);
    // Only the top pixel of the 1x2, 24-bit DIB is filled red, so the bottom one stays opaque
    // black. Reading red at row 0 shows the image comes out top row first.
    dib->FillRect(MakeRect(0, 0, 1, 1), 0xFFFF0000);
    EXPECT_EQ(BitmapToImage(dib.get()).pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(BitmapToImage(dib.get()).pixel(0, 1), 0xFF000000u);
}

// The preview of a picture drawn with the bilinear drawer, against Qt's own
// smooth scaling of the same picture: a weak check (Qt filters differently
// at the edges), so only the inner pixels are compared, loosely.
TEST(BitmapImage, PreviewLooksLikeQtSmoothScaling)
{
    // Every channel changes linearly across the picture, so two good smoothing filters should
    // agree closely away from the edges.
    QImage picture(12, 9, QImage::Format_BGR888);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 12; ++x)
            picture.setPixel(x, y, qRgb(x * 20, y * 25, (x + y) * 10));
    RefPtr<TBitmap> bitmap = ImageToBitmap(picture);
    auto image = AdoptRef(new TImage(AdoptRef(new TBitmapImageSource(bitmap)).get()));
    RefPtr<TDibBitmap> preview = MakePreviewBitmap(image.get(), 36, 36, true, false, 0);
    // A 36x36 request for a 12x9 picture gives 36x27: the aspect ratio is kept, with a scale of 3
    // on both axes.
    ASSERT_EQ(preview->Size(), (TSize{36, 27}));
    const QImage ours = BitmapToImage(preview.get());
    const QImage qt = picture.scaled(36, 27, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    int worst = 0;
    // Trims 3 output pixels, one source pixel, from each side, leaving the inner 30x21; worst is
    // the largest channel difference among them, and at most 3 of 255 is allowed.
    for (int y = 3; y < 24; ++y)
        for (int x = 3; x < 33; ++x) {
            const QRgb a = ours.pixel(x, y), b = qt.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
        }
    EXPECT_LE(worst, 3);
}

// The embedded profiles parse with Qt's ICC reader, with the primaries of
// their names.
TEST(BitmapImage, EmbeddedColourProfilesAreValidIcc)
{
    const QColorSpace srgb = QColorSpace::fromIccProfile(SRGBColorProfile()->Profile());
    ASSERT_TRUE(srgb.isValid());
    EXPECT_EQ(srgb.primaries(), QColorSpace::Primaries::SRgb);
    const QColorSpace adobe = QColorSpace::fromIccProfile(AdobeRGBColorProfile()->Profile());
    ASSERT_TRUE(adobe.isValid());
    EXPECT_EQ(adobe.primaries(), QColorSpace::Primaries::AdobeRgb);
    EXPECT_TRUE(QColorSpace::fromIccProfile(FunkyRGBColorProfile()->Profile()).isValid());
    // The YUV profile is expected to carry exactly the sRGB bytes.
    EXPECT_EQ(YUVsRGBColorProfile()->Profile(), SRGBColorProfile()->Profile());
}

TEST(BitmapImage, ScreenLayoutComesFromThePrimaryScreen)
{
    const TScreenPixelLayout layout = ScreenPixelLayout();
    ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
    EXPECT_EQ(layout.BitsPerPixel, QGuiApplication::primaryScreen()->depth());
    // The expectation below shows that a requested depth of 0 gives a DIB with the screen layout's
    // bit count.
    RefPtr<TDibBitmap> screenDib = CreateDibBitmap(3, 3, 0);
    EXPECT_EQ(screenDib->Dib()->Bits(), layout.BitsPerPixel);
}
