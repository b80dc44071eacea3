/*
 * Checks TFastDIB's row layout, masks, resizing and pixel formats, and how TDibBitmap reads its
 * rows, first against fixed cases. Then BMP files written by ImageMagick's convert from a known
 * six-pixel picture are parsed by TBmpFile. DibOverFile copies their pixel arrays into DIBs, and
 * the pixels read back through the bitmap must match the known colours.
 * ZeroBitsTakeTheScreenLayout changes the shared screen layout and sets it back at its end.
 */
#include "FastDIB.h"
#include "SysPixelFormat.h"
#include "../common/TestUtils.h"
#include "wpExceptions.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

uint32_t Le32(const QByteArray& b, int at)
{
    // Little-endian 32-bit read, the byte order of the BMP header fields.
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

// The fields of a BMP file that say how its pixels lie.
struct TBmpFile {
    int Width = 0, Height = 0, Bits = 0;
    uint32_t Compression = 0;
    uint32_t RedMask = 0, GreenMask = 0, BlueMask = 0, AlphaMask = 0;
    QByteArray Pixels;  // the pixel array as stored

    explicit TBmpFile(const QByteArray& file)
    {
        // Offsets of the standard BMP headers: the 14-byte file header, then the info header with
        // width at 18, height at 22, bit count at 28 and compression at 30.
        const int offBits = int(Le32(file, 10));
        const uint32_t headerSize = Le32(file, 14);
        Width = int(Le32(file, 18));
        Height = int(Le32(file, 22));
        Bits = uint8_t(file[28]) | uint8_t(file[29]) << 8;
        Compression = Le32(file, 30);
        // With BI_BITFIELDS the three masks follow the 40-byte info header at 54; an alpha mask is
        // read only from headers of 108 bytes or more.
        if (Compression == BI_BITFIELDS) {
            RedMask = Le32(file, 54);
            GreenMask = Le32(file, 58);
            BlueMask = Le32(file, 62);
            if (headerSize >= 108)
                AlphaMask = Le32(file, 66);
        }
        Pixels = file.mid(offBits);
    }
};

// The channel's bits in a pixel of the format, as a DIB mask.
uint32_t MaskOf(TPixelFormat* f, TChannelKind kind)
{
    int shift = 0, bits = 0;
    if (!f->FindChannel(kind, false, shift, bits))
        return 0;
    // 64-bit arithmetic keeps a 32-bit channel from overflowing the shift; 5 bits at shift 11 give
    // 0xF800.
    return uint32_t(((uint64_t(1) << bits) - 1) << shift);
}

// Six colours exact in every depth (0 or 255 per channel); row 0 is the top.
const char* const PixelText =
    "# ImageMagick pixel enumeration: 3,2,255,srgba\n"
    "0,0: (255,0,0,255)\n1,0: (0,255,0,128)\n2,0: (0,0,255,0)\n"
    "0,1: (255,255,255,255)\n1,1: (255,255,0,255)\n2,1: (0,0,0,64)\n";
// The same colours as ARGB words: (0,255,0,128) is 0x8000FF00.
const uint32_t TopRowARGB[3] = {0xFFFF0000, 0x8000FF00, 0x000000FF};
const uint32_t BottomRowARGB[3] = {0xFFFFFFFF, 0xFFFFFF00, 0x40000000};

// ImageMagick (Debian's convert) writes the BMP; nothing here wrote it.
TBmpFile WriteBmp(const QString& folder, const QStringList& options, const QString& name,
                  const QString& coder = "BMP:")
{
    const QString txt = folder + "/pixels.txt";
    testutil::WriteText(txt, PixelText);
    const QString out = folder + "/" + name;
    int code = -1;
    QByteArray errors;
    // The coder prefix chooses ImageMagick's BMP writer; the options come before the output.
    testutil::RunTool("/usr/bin/convert", QStringList{"txt:" + txt} + options + QStringList{coder + out}, &code, &errors);
    EXPECT_EQ(code, 0) << errors.toStdString() << " (ImageMagick is installed by tools/install-deps.sh)";
    return TBmpFile(testutil::ReadText(out));
}

// The file's pixel array, as it lies, becomes the DIB's memory.
RefPtr<TDibBitmap> DibOverFile(const TBmpFile& bmp, int red, int green, int blue)
{
    auto dib = AdoptRef(new TFastDIB());
    // A positive file height gives a bottom-up DIB, matching how the rows lie in the file.
    dib->SetSize(bmp.Width, bmp.Height, bmp.Bits, red, green, blue);
    EXPECT_GE(bmp.Pixels.size(), dib->Stride() * dib->RowCount());
    // Only Stride times RowCount bytes are copied, so the file's row padding must equal the DIB's.
    std::memcpy(dib->Memory(), bmp.Pixels.constData(), size_t(dib->Stride() * dib->RowCount()));
    TPixelFormat* format = FormatForDib(*dib);
    // detach hands the DIB's reference to the bitmap.
    return AdoptRef(new TDibBitmap(dib.detach(), format, true));
}

} // namespace

TEST(FastDIB, RowsArePaddedToFourBytes)
{
    // Stride is width times bits rounded up to whole 32-bit words: 10×24 is 240 bits, 30 bytes,
    // padded to 32; 33×1 is 33 bits, 8 bytes. A negative height means top-down, RowCount is its
    // magnitude and biHeight keeps the sign.
    struct Case {
        int Width, Height, Bits, Stride, Rows;
    } cases[] = {
        {10, -5, 24, 32, 5}, {1, 1, 1, 4, 1},   {33, 1, 1, 8, 1},   {3, 2, 4, 4, 2},  {5, 1, 8, 8, 1},
        {3, 1, 16, 8, 1},    {10, 5, 32, 40, 5}, {1, 1, 24, 4, 1},  {4, 3, 24, 12, 3}, {7, 2, 16, 16, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Width << "x" << c.Height << "x" << c.Bits);
        auto dib = AdoptRef(new TFastDIB());
        dib->SetSize(c.Width, c.Height, c.Bits);
        EXPECT_EQ(dib->Stride(), c.Stride);
        EXPECT_EQ(dib->RowCount(), c.Rows);
        EXPECT_EQ(dib->TopDown(), c.Height < 0);
        EXPECT_EQ(dib->Info().Header.biSizeImage, uint32_t(c.Stride * c.Rows));
        EXPECT_EQ(dib->Info().Header.biHeight, c.Height);
        for (int i = 0; i < c.Rows; ++i)
            EXPECT_EQ(dib->ScanLine(i), dib->Memory() + i * c.Stride);
    }
}

TEST(FastDIB, MasksFollowTheWidthsBlueLowest)
{
    // Zero widths at 16 bits mean 5-5-5 with BI_RGB; given widths pack blue lowest, then green,
    // then red, as BI_BITFIELDS, with the masks also in the first three colour-table entries.
    struct Case {
        int Bits, Red, Green, Blue;
        uint32_t Compression, RedMask, GreenMask, BlueMask;
    } cases[] = {
        {16, 0, 0, 0, BI_RGB, 0x7C00, 0x03E0, 0x001F},
        {16, 5, 6, 5, BI_BITFIELDS, 0xF800, 0x07E0, 0x001F},
        {32, 0, 0, 0, BI_RGB, 0xFF0000, 0xFF00, 0xFF},
        {32, 10, 10, 10, BI_BITFIELDS, 0x3FF00000, 0xFFC00, 0x3FF},
        {24, 0, 0, 0, BI_RGB, 0, 0, 0},
        {24, 8, 8, 8, BI_RGB, 0, 0, 0},  // no masks at 24 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Bits << " " << c.Red << c.Green << c.Blue);
        auto dib = AdoptRef(new TFastDIB());
        dib->SetSize(2, 2, c.Bits, c.Red, c.Green, c.Blue);
        EXPECT_EQ(dib->Compression(), c.Compression);
        EXPECT_EQ(dib->RedMask(), c.RedMask);
        EXPECT_EQ(dib->GreenMask(), c.GreenMask);
        EXPECT_EQ(dib->BlueMask(), c.BlueMask);
        uint32_t inTable[3];
        std::memcpy(inTable, dib->Info().Colors, sizeof inTable);
        if (c.Compression == BI_BITFIELDS) {
            EXPECT_EQ(std::vector<uint32_t>(inTable, inTable + 3),
                      (std::vector<uint32_t>{c.RedMask, c.GreenMask, c.BlueMask}));
        }
    }
}

TEST(FastDIB, ZeroBitsTakeTheScreenLayout)
{
    // The screen layout is shared, so it is saved and put back at the end.
    const TScreenPixelLayout saved = ScreenPixelLayout();
    auto dib = AdoptRef(new TFastDIB());
    // Bits 0 takes the screen's bit count and green width: {16, 5} gives 5-5-5 masks, {16, 6}
    // gives 5-6-5.
    SetScreenPixelLayout({16, 5});
    dib->SetSize(2, 2, 0);
    EXPECT_EQ(dib->Bits(), 16);
    EXPECT_EQ(dib->Compression(), BI_BITFIELDS);
    EXPECT_EQ(dib->GreenMask(), 0x03E0u);
    SetScreenPixelLayout({16, 6});
    dib->SetSize(2, 2, 0);
    EXPECT_EQ(dib->GreenMask(), 0x07E0u);
    SetScreenPixelLayout({32, 8});
    dib->SetSize(2, 2, 0);
    EXPECT_EQ(dib->Bits(), 32);
    EXPECT_EQ(dib->RedMask(), 0xFF0000u);
    SetScreenPixelLayout(saved);
}

TEST(FastDIB, SetSizeKeepsAnUnchangedDibAndTellsResizes)
{
    auto dib = AdoptRef(new TFastDIB());
    int resized = 0;
    dib->OnResize = [&](TFastDIB&) { ++resized; };
    dib->SetSize(4, 4, 24);
    // A marker byte shows whether memory survives a repeated SetSize.
    dib->Memory()[0] = 7;
    dib->SetSize(4, 4, 24);
    EXPECT_EQ(resized, 1);
    EXPECT_EQ(dib->Memory()[0], 7);
    // Flipping the height's sign counts as a resize, and the memory then reads 0.
    dib->SetSize(4, -4, 24);
    EXPECT_EQ(resized, 2);
    EXPECT_EQ(dib->Memory()[0], 0);

    // The caller's memory is used as it is.
    std::vector<uint8_t> mine(32, 9);
    dib->SetSize(2, 2, 32, 0, 0, 0, mine.data());
    EXPECT_EQ(dib->Memory(), mine.data());
    // Rows of a 2×32 DIB are 8 bytes apart in the caller's buffer.
    EXPECT_EQ(dib->ScanLine(1), mine.data() + 8);
    EXPECT_EQ(resized, 3);

    // Records what is reported while the next calls throw.
    TReportRecorder rec;
    EXPECT_THROW(dib->SetSize(2, 2, 7), EAbort);
    EXPECT_THROW(dib->SetSize(0, 2, 24), EAbort);
    EXPECT_THROW(dib->SetSize(2, 0, 24), EAbort);
    // A size whose byte count cannot be held is refused as well.
    EXPECT_THROW(dib->SetSize(0x7FFFFFF, 0x7FFFFFF, 32), EAbort);
}

TEST(FastDIB, FormatsForBitCounts)
{
    struct Case {
        int Bits;
        const char* Format;
    } cases[] = {{8, "Y8"}, {15, "X1R5G5B5"}, {16, "R5G6B5"}, {24, "R8G8B8"}, {32, "A8R8G8B8"}};
    for (const Case& c : cases)
        EXPECT_EQ(FormatForBitCount(c.Bits), GetPixelFormat(c.Format)) << c.Bits;
    TReportRecorder rec;
    EXPECT_THROW(FormatForBitCount(12), EAbort);

    EXPECT_EQ(CreateDibBitmap(2, 2, 16)->Format(), GetPixelFormat("X1R5G5B5"));  // 5-5-5 without masks
    EXPECT_EQ(CreateDibBitmap(2, 2, 24)->Format(), GetPixelFormat("R8G8B8"));
    auto dib = AdoptRef(new TFastDIB());
    dib->SetSize(2, 2, 24);
    // A 24-bit DIB cannot take a 32-bit format; the refusal is reported and the DIB's reference
    // count stays 1, so the failed constructor keeps no reference.
    EXPECT_THROW(new TDibBitmap(dib.get(), GetPixelFormat("A8R8G8B8"), false), EAbort);
    EXPECT_TRUE(rec.Contains("Pixel Formats Not Compatible"));
    EXPECT_EQ(dib->RefCount(), 1);
}

// Row 0 of a TDibBitmap is the top of the picture, however the DIB is stored.
TEST(FastDIB, DibBitmapRowZeroIsTheTopRow)
{
    for (int height : {3, -3}) {
        auto bmp = CreateDibBitmap(1, height, 8);
        TFastDIB* dib = bmp->Dib();
        for (int i = 0; i < 3; ++i)
            dib->ScanLine(i)[0] = uint8_t(10 + i);
        uint8_t top = 0;
        bmp->GetPixels8(&top, 0, 1, 0, 0, 0);
        EXPECT_EQ(top, height > 0 ? 12 : 10) << height;
    }
}

// The byte order and masks of the formats against BMP files ImageMagick wrote:
// a file's pixel array read as a bottom-up DIB shows the known colours.
TEST(FastDIB, BmpFilesFromImageMagickReadBackInTheirFormats)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    // 32 bits with alpha: BI_BITFIELDS with the masks of "A8R8G8B8".
    TBmpFile argb = WriteBmp(dir.path(), {}, "argb.bmp");
    ASSERT_EQ(argb.Bits, 32);
    ASSERT_EQ(argb.Compression, BI_BITFIELDS);
    TPixelFormat* a8r8g8b8 = GetPixelFormat("A8R8G8B8");
    EXPECT_EQ(argb.RedMask, MaskOf(a8r8g8b8, ckR));
    EXPECT_EQ(argb.GreenMask, MaskOf(a8r8g8b8, ckG));
    EXPECT_EQ(argb.BlueMask, MaskOf(a8r8g8b8, ckB));
    EXPECT_EQ(argb.AlphaMask, MaskOf(a8r8g8b8, ckA));
    auto bmp32 = DibOverFile(argb, 8, 8, 8);
    ASSERT_EQ(bmp32->Format(), a8r8g8b8);
    uint32_t px[3];
    // 12 is the byte count of three 32-bit pixels; row 0 must hold the picture's top row.
    ASSERT_EQ(bmp32->GetPixels32(px, 2, 3, 0, 0, 0), 12);
    EXPECT_EQ(std::vector<uint32_t>(px, px + 3), std::vector<uint32_t>(TopRowARGB, TopRowARGB + 3));
    bmp32->GetPixels32(px, 2, 3, 1, 0, 0);
    EXPECT_EQ(std::vector<uint32_t>(px, px + 3), std::vector<uint32_t>(BottomRowARGB, BottomRowARGB + 3));

    // 24 bits: "R8G8B8" is the byte order B, G, R, rows padded to 12 bytes.
    TBmpFile rgb = WriteBmp(dir.path(), {"-alpha", "off"}, "rgb.bmp", "BMP3:");
    ASSERT_EQ(rgb.Bits, 24);
    ASSERT_EQ(rgb.Compression, BI_RGB);
    // Zero widths: 24-bit DIBs carry no masks.
    auto bmp24 = DibOverFile(rgb, 0, 0, 0);
    ASSERT_EQ(bmp24->Format(), GetPixelFormat("R8G8B8"));
    TPixel24 p24[3];
    bmp24->GetPixels24(p24, 2, 3, 0, 0, 0);
    for (int i = 0; i < 3; ++i) {
        const uint32_t c = TopRowARGB[i];
        // TPixel24 lists blue, green, red, so the low byte of the ARGB word comes first.
        EXPECT_EQ(p24[i], (TPixel24{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)})) << i;
    }
    // And converted to "A8R8G8B8" they are the 32-bit file's colours, opaque.
    auto opaque = CreateBitmap(3, 2, a8r8g8b8, nullptr, bmp24.get());
    opaque->GetPixels32(px, 2, 3, 1, 0, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(px[i], BottomRowARGB[i] | 0xFF000000u) << i;

    // 16 bits 5-6-5: the file's masks are those of "R5G6B5", the standard
    // 16-bit format, blue in the lowest bits.
    TBmpFile rgb565 = WriteBmp(dir.path(), {"-alpha", "off", "-define", "bmp:subtype=RGB565"}, "rgb565.bmp");
    ASSERT_EQ(rgb565.Bits, 16);
    ASSERT_EQ(rgb565.Compression, BI_BITFIELDS);
    TPixelFormat* r5g6b5 = FormatForBitCount(16);
    EXPECT_EQ(rgb565.RedMask, MaskOf(r5g6b5, ckR));
    EXPECT_EQ(rgb565.GreenMask, MaskOf(r5g6b5, ckG));
    EXPECT_EQ(rgb565.BlueMask, MaskOf(r5g6b5, ckB));
    // Widths 5-6-5 must give the file's masks and the R5G6B5 format.
    auto bmp16 = DibOverFile(rgb565, 5, 6, 5);
    ASSERT_EQ(bmp16->Format(), r5g6b5);
    EXPECT_EQ(bmp16->Dib()->RedMask(), rgb565.RedMask);
    EXPECT_EQ(bmp16->Dib()->GreenMask(), rgb565.GreenMask);
    EXPECT_EQ(bmp16->Dib()->BlueMask(), rgb565.BlueMask);
    // Expansion to R8G8B8 goes through CreateBitmap's conversion from the 16-bit bitmap.
    auto expanded = CreateBitmap(3, 2, GetPixelFormat("R8G8B8"), nullptr, bmp16.get());
    for (int row = 0; row < 2; ++row) {
        expanded->GetPixels24(p24, 2, 3, row, 0, 0);
        for (int i = 0; i < 3; ++i) {
            // Each channel is either 0 or 255 in the picture, so testing any of its bits tells
            // which.
            const uint32_t c = (row == 0 ? TopRowARGB : BottomRowARGB)[i];
            // The 565 expansion shifts: 255 becomes F8 (5 bits) or FC (6 bits).
            const TPixel24 want{uint8_t(c & 0xFF ? 0xF8 : 0), uint8_t(c & 0xFF00 ? 0xFC : 0),
                                uint8_t(c & 0xFF0000 ? 0xF8 : 0)};
            EXPECT_EQ(p24[i], want) << row << "," << i;
        }
    }
}
