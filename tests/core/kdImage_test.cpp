/*
 * Tests the image layer: the MipLevelFor and MipLevelSizes arithmetic, loader registration and
 * choice in LoadImage and LoadImageFromStream, and TImage's per-level bitmap cache over an image
 * source. Stub loaders log their name and stream position into GCalls, and TCountingSource counts
 * GetMipLevel calls and can refuse to produce a level. Failures are expected as reported
 * assertions, captured by TReportRecorder and thrown as EAbort.
 */
#include "kdImage.h"

#include "FastDIB.h"
#include "kdStream.h"
#include "wpExceptions.h"

#include "../common/TestUtils.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// 4 x 2 "R8G8B8": pixel (x, y) has B = x * 40 + y, G = 100 + y * 10, R = 200.
RefPtr<TBitmap> Picture()
{
    auto b = AdoptRef(new TDirectBitmap(4, 2, GetPixelFormat("R8G8B8")));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            uint8_t* p = b->Row(y) + x * 3;
            p[0] = uint8_t(x * 40 + y);
            p[1] = uint8_t(100 + y * 10);
            p[2] = 200;
        }
    return b;
}

// Reads the single 24-bit pixel at column x, row y.
TPixel24 PixelAt(TBitmap& b, int x, int y)
{
    TPixel24 p;
    b.GetPixels24(&p, 0, 1, y, x, 0);
    return p;
}

// A source that counts how often it produces a level and can fail to.
class TCountingSource : public TImageSource {
public:
    KD_CLASS(TCountingSource)
    TCountingSource(TSize size, TPixelFormat* format, bool produce) : TImageSource(size, format), FProduce(produce) {}
    int Calls = 0;

protected:
    // Each call is counted, even one that fails; sizes come from LevelSizes, and the bitmaps are
    // blank Y8.
    RefPtr<TBitmap> GetMipLevel(int level) override
    {
        ++Calls;
        if (!FProduce)
            return nullptr;
        const TSize s = LevelSizes()[size_t(level)];
        return AdoptRef<TBitmap>(new TDirectBitmap(s.Width, s.Height, GetPixelFormat("Y8")));
    }

private:
    bool FProduce;
};

// Loaders that note who was asked, at what stream position.
std::vector<std::string> GCalls;

// Records the call and accepts, returning a 1 x 1 source whatever the stream holds.
RefPtr<TImageSource> PngLoader(TStream& stream, const QString&)
{
    GCalls.push_back("png@" + std::to_string(stream.GetPosition()));
    return AdoptRef<TImageSource>(new TCountingSource(TSize{1, 1}, GetPixelFormat("Y8"), true));
}

// Records the call and always declines.
RefPtr<TImageSource> BmpLoader(TStream& stream, const QString&)
{
    GCalls.push_back("bmp@" + std::to_string(stream.GetPosition()));
    return nullptr;  // not its kind
}

// The stream is rewound so that loaders read from the start.
RefPtr<TMemoryStream> StreamOf(const QByteArray& bytes)
{
    auto s = MakeRef<TMemoryStream>();
    s->WriteBytes(bytes);
    s->SetPosition(0);
    return s;
}

// The eight-byte PNG signature followed by four filler bytes.
const QByteArray PngHead("\x89PNG\r\n\x1a\n....", 12);

} // namespace

TEST(Image, MipLevelForCountsHalvingsThatStayAboveTheBox)
{
    struct Case {
        TSize Size;
        int Width, Height, Level;
    } cases[] = {
        {{1000, 800}, 300, 300, 1},  // 500 x 400 is above, 250 x 200 is not
        {{100, 100}, 200, 200, 0},
        {{1000, 800}, 1, 1, 9},      // down to 2 x 2
        {{640, 10}, 100, 100, 0},    // never higher than wanted
        {{401, 401}, 100, 100, 2},   // 201, 101: still above; 51 is not
        {{1, 1}, 1, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MipLevelFor(c.Size, c.Width, c.Height), c.Level)
            << c.Size.Width << "x" << c.Size.Height << " for " << c.Width << "x" << c.Height;
    TReportRecorder rec;
    // A zero-width box is an assertion.
    EXPECT_THROW(MipLevelFor(TSize{10, 10}, 0, 5), EAbort);
    // Each level halves and rounds up until 1 x 1: 5 gives 3, 2, 1 while 3 gives 2, 1, 1.
    EXPECT_EQ(MipLevelSizes(TSize{5, 3}), (std::vector<TSize>{{5, 3}, {3, 2}, {2, 1}, {1, 1}}));
}

TEST(Image, LoadImageGivesNilWithoutLoaders)
{
    // This holds only while no other test has left a loader registered; the loader test
    // unregisters both of its own.
    ASSERT_EQ(ImageLoaderCount(), 0);
    QTemporaryDir dir;
    const QString bmp = dir.path() + "/picture.bmp";
    // A file with a bitmap-like header still gives null, and so does a path that does not exist.
    testutil::WriteText(bmp, QByteArray("BM") + QByteArray(60, '\0'));
    EXPECT_EQ(LoadImage(bmp), nullptr);
    EXPECT_EQ(LoadImage(dir.path() + "/missing.png"), nullptr);
}

TEST(Image, LoadersAreChosenByExtensionAndThePngSignature)
{
    RegisterImageLoader({"png"}, &PngLoader);
    // Extensions are accepted with or without the leading dot.
    RegisterImageLoader({".bmp", ".dib"}, &BmpLoader);
    struct Case {
        const char* Name;
        QByteArray Data;
        std::vector<std::string> Calls;
        bool Loaded;
    } cases[] = {
        {"a.png", PngHead, {"png@0"}, true},
        {"a.PNG", PngHead, {"png@0"}, true},
        {"a.bmp", PngHead, {"png@0"}, true},     // a PNG named .bmp; the stream is back at 0
        {"a.BMP", PngHead, {"bmp@0"}, false},    // the rename test is case-sensitive
        {"a.bmp", "BM......", {"bmp@0"}, false},
        {"a.bmp", "\x89P", {"bmp@0"}, false},    // shorter than the signature
        {"a.Dib", PngHead, {"bmp@0"}, false},
        {"a.gif", PngHead, {}, false},
        {"", "BM", {"png@0"}, true},             // no name: every loader, in order
    };
    // A lower-case .bmp holding PNG bytes goes to the PNG loader instead; an unknown extension
    // asks no loader, and an empty name tries loaders in registration order until one accepts.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        GCalls.clear();
        auto stream = StreamOf(c.Data);
        RefPtr<TImage> image = LoadImageFromStream(stream.get(), c.Name, false);
        EXPECT_EQ(GCalls, c.Calls);
        EXPECT_EQ(bool(image), c.Loaded);
        // No loader, accepting or not, keeps a reference to the stream.
        EXPECT_EQ(stream->RefCount(), 1);
    }
    // Without a name, a loader that declines hands on to the next.
    UnregisterImageLoader(&PngLoader);
    RegisterImageLoader({"png"}, &PngLoader);
    GCalls.clear();
    EXPECT_TRUE(LoadImageFromStream(StreamOf("x").get(), "noextension", false));
    EXPECT_EQ(GCalls, (std::vector<std::string>{"bmp@0", "png@0"}));

    // A stream handed over is released, loaded or not.
    auto owned = StreamOf(PngHead);
    // With true as the last argument, LoadImageFromStream takes over one reference, the extra one
    // added here, and releases it either way.
    owned->AddRef();
    EXPECT_TRUE(LoadImageFromStream(owned.get(), "b.png", true));
    EXPECT_EQ(owned->RefCount(), 1);
    owned->AddRef();
    EXPECT_FALSE(LoadImageFromStream(owned.get(), "b.gif", true));
    EXPECT_EQ(owned->RefCount(), 1);

    UnregisterImageLoader(&PngLoader);
    UnregisterImageLoader(&BmpLoader);
    EXPECT_EQ(ImageLoaderCount(), 0);
}

TEST(Image, GetBitmapMakesEachLevelOnceAndKeepsWhatItMade)
{
    auto source = AdoptRef(new TBitmapImageSource(Picture()));
    auto image = AdoptRef(new TImage(source.get()));
    // The image holds its own reference to the source.
    EXPECT_EQ(source->RefCount(), 2);
    // 4 x 2 halves to 2 x 1 and then to 1 x 1.
    ASSERT_EQ(image->LevelCount(), 3);
    EXPECT_EQ(image->LevelSize(1), (TSize{2, 1}));
    EXPECT_EQ(image->Format(), GetPixelFormat("R8G8B8"));

    RefPtr<TBitmap> level0 = image->GetBitmap(0);
    ASSERT_TRUE(level0);
    EXPECT_EQ(std::string(level0->className()), "TSysDirectWrapper");
    // At (3, 1): B = 3 * 40 + 1 = 121, G = 100 + 10 = 110, R = 200.
    EXPECT_EQ(PixelAt(*level0, 3, 1), (TPixel24{121, 110, 200}));
    EXPECT_EQ(image->GetBitmap(0).get(), level0.get());  // offered again and taken

    // Another format and bitmap class yield a separate converted bitmap.
    RefPtr<TBitmap> argb = image->GetBitmap(0, GetPixelFormat("A8R8G8B8"), &TSysBitmapClassRef);
    ASSERT_TRUE(argb);
    EXPECT_NE(argb.get(), level0.get());
    uint32_t px = 0;
    argb->GetPixels32(&px, 0, 1, 0, 1, 0);
    // Pixel (1, 0) as A8R8G8B8 gives alpha 0xFF, R 200 = 0xC8, G 100 = 0x64, B 40 = 0x28.
    EXPECT_EQ(px, 0xFFC86428u);

    // Level 1 averages 2 x 2 blocks: B of (0..1, 0..1) is (0 + 40 + 1 + 41) / 4.
    RefPtr<TBitmap> level1 = image->GetBitmap(1, nullptr, &TDirectBitmapClassRef);
    ASSERT_TRUE(level1);
    EXPECT_EQ(level1->Size(), (TSize{2, 1}));
    // Halves round up: 82 / 4 = 20.5 gives 21, G (100 + 100 + 110 + 110) / 4 = 105, and at x = 1,
    // B (80 + 120 + 81 + 121) / 4 = 100.5 gives 101.
    EXPECT_EQ(PixelAt(*level1, 0, 0), (TPixel24{21, 105, 200}));
    EXPECT_EQ(PixelAt(*level1, 1, 0), (TPixel24{101, 105, 200}));
    // Only the requested levels were produced; level 2 never was.
    EXPECT_TRUE(source->LevelProduced(0));
    EXPECT_TRUE(source->LevelProduced(1));
    EXPECT_FALSE(source->LevelProduced(2));

    // A clone shares the source and its made bitmaps.
    RefPtr<TImage> clone = image->Clone();
    EXPECT_EQ(clone->Source(), source.get());
    EXPECT_EQ(clone->GetBitmap(1, nullptr, &TDirectBitmapClassRef).get(), level1.get());
    // The cache holds three bitmaps: level 0 in two formats, and level 1.
    EXPECT_EQ(image->Bitmaps().size(), 3u);
}

TEST(Image, GetBitmapFailuresAreAssertions)
{
    TReportRecorder rec;
    auto counting = AdoptRef(new TCountingSource(TSize{4, 4}, GetPixelFormat("Y8"), true));
    auto image = AdoptRef(new TImage(counting.get()));
    // A 4 x 4 source has levels 0 to 2, so index 3, like -1, is out of range.
    EXPECT_THROW(image->GetBitmap(3), EAbort);
    EXPECT_TRUE(rec.Contains("Incorrect MipLevelIndex"));
    EXPECT_THROW(image->GetBitmap(-1), EAbort);
    image->GetBitmap(1);
    image->GetBitmap(1, GetPixelFormat("R8G8B8"));
    // Converting the cached level 1 to R8G8B8 does not ask the source again.
    EXPECT_EQ(counting->Calls, 1);  // the level is produced once
    // This format together with TDibBitmapClassRef is refused as a combination.
    EXPECT_THROW(image->GetBitmap(0, GetPixelFormat("B8G8R8"), &TDibBitmapClassRef), EAbort);
    EXPECT_TRUE(rec.Contains("Invalid Combination Of Bitmap Parameters"));

    auto failing = AdoptRef(new TCountingSource(TSize{2, 2}, GetPixelFormat("Y8"), false));
    // A source that returns null for a level is reported by its class name and level.
    EXPECT_THROW(AdoptRef(new TImage(failing.get()))->GetBitmap(1), EAbort);
    EXPECT_TRUE(rec.Contains("\"TCountingSource.GetMipLevel(1)\" Not Assigned"));

    auto formatless = AdoptRef(new TCountingSource(TSize{2, 2}, nullptr, true));
    // With a source that has no pixel format, level 0 fails with the message checked below.
    EXPECT_THROW(AdoptRef(new TImage(formatless.get()))->GetBitmap(0), EAbort);
    EXPECT_TRUE(rec.Contains("kdBitmap.DefBitmapClass Not Assigned"));
}
