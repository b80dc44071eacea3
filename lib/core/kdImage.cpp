/*
 * Describes a picture as a chain of mip levels that an image source produces on demand, and keeps
 * a registry of loaders that turn streams into such sources. A TImageSource holds one record and
 * one lock per level. Under that lock the level's own bitmap is produced once through GetMipLevel,
 * and TImage::GetBitmap reaches into the same record to reuse or add converted copies, so images
 * on one source share those copies. LoadImageFromStream picks loaders by extension from a global
 * list that is created on first registration and freed by kdImage_Finalize.
 */
#include "kdImage.h"

#include "kdStream.h"
#include "wpExceptions.h"
#include "wpFileUtils.h"
#include "wpStringUtils.h"
#include "wpThreads2.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

struct TLoaderEntry {
    QStringList Extensions;  // each with its dot
    TImageLoader Loader;
};

std::vector<TLoaderEntry>* GLoaders = nullptr;

// Enters in the constructor and leaves in the destructor, so every return and exception out of a
// locked section releases the level lock.
class TLockGuard {
public:
    explicit TLockGuard(TSafeCriticalSection* lock) : FLock(lock) { FLock->Enter(); }
    ~TLockGuard() { FLock->Leave(); }
    TLockGuard(const TLockGuard&) = delete;
    TLockGuard& operator=(const TLockGuard&) = delete;

private:
    TSafeCriticalSection* FLock;
};

QString WithDot(const QString& ext)
{
    // An empty extension stays empty, so it never matches a listed one.
    return ext.startsWith(QLatin1Char('.')) || ext.isEmpty() ? ext : QLatin1Char('.') + ext;
}

bool Lists(const TLoaderEntry& entry, const QString& ext)
{
    for (const QString& e : entry.Extensions)
        if (CompareWideText(e, ext, true) == 0)
            return true;
    return false;
}

const unsigned char PngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

bool StartsWithPngSignature(TStream& stream)
{
    unsigned char head[8] = {};
    // Reads up to 8 bytes and moves back by the count actually read, so the loader chosen
    // afterwards starts at the original position even on a short stream.
    const int32_t got = stream.Read(head, 7, 8, 0);
    if (got > 0)
        stream.SetPosition(stream.GetPosition() - got);
    return got == 8 && std::memcmp(head, PngSignature, 8) == 0;
}

// The 2 x 2 average of an A8R8G8B8 bitmap; odd edges average what exists.
RefPtr<TBitmap> HalveARGB(TDirectBitmap& from)
{
    const int w = from.Width(), h = from.Height();
    // Odd sizes round up: 5 x 3 becomes 3 x 2. The right column and bottom row average only the
    // pixels that exist, so n is 1 at such a corner.
    const int nw = (w + 1) / 2, nh = (h + 1) / 2;
    auto half = AdoptRef(new TDirectBitmap(nw, nh, from.Format()));
    for (int y = 0; y < nh; ++y) {
        uint8_t* out = half->Row(y);
        for (int x = 0; x < nw; ++x) {
            unsigned sum[4] = {};
            unsigned n = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const int sx = 2 * x + dx, sy = 2 * y + dy;
                    if (sx >= w || sy >= h)
                        continue;
                    const uint8_t* p = from.Row(sy) + sx * 4;
                    for (int c = 0; c < 4; ++c)
                        sum[c] += p[c];
                    ++n;
                }
            for (int c = 0; c < 4; ++c)
                out[x * 4 + c] = uint8_t((sum[c] + n / 2) / n);
        }
    }
    return half;
}

} // namespace

// ---------------------------------------------------------------------------

std::vector<TSize> MipLevelSizes(TSize size)
{
    std::vector<TSize> sizes{size};
    // Example: 5 x 3 gives 5 x 3, 3 x 2, 2 x 1 and 1 x 1. A 1 x 1 size yields only itself.
    while (size.Width > 1 || size.Height > 1) {
        size = TSize{(size.Width + 1) / 2, (size.Height + 1) / 2};
        sizes.push_back(size);
    }
    return sizes;
}

int MipLevelFor(TSize size, int width, int height)
{
    KD_ASSERT(width > 0 && height > 0, "MipLevelFor - Invalid Size");
    int level = 0;
    int w = size.Width, h = size.Height;
    while (w > 1 || h > 1) {
        const int nw = (w + 1) / 2, nh = (h + 1) / 2;
        // Stops once either halved side would no longer exceed the wanted one. For 1000 x 800 and
        // a wanted 600 x 100, 500 x 400 already fails on width, so the level is 0.
        if (nw <= width || nh <= height)
            break;
        w = nw;
        h = nh;
        ++level;
    }
    return level;
}

// ---------------------------------------------------------------------------

TImageSource::TImageSource(TSize size, TPixelFormat* format) : FFormat(format)
{
    KD_ASSERT(size.Width > 0 && size.Height > 0, "TImageSource.Create - Invalid Size");
    FSizes = MipLevelSizes(size);
    // Each level gets its own lock, so work on one level holds only that level's lock.
    FLevels.resize(FSizes.size());
    for (TLevel& level : FLevels)
        level.Lock = new TSafeCriticalSection();
}

TImageSource::~TImageSource() = default;

void TImageSource::Dispose()
{
    for (TLevel& level : FLevels) {
        level.Bitmaps.clear();
        level.Own = nullptr;
        ReleaseRef(level.Lock);
        level.Lock = nullptr;
    }
    FLevels.clear();
    TRefObject::Dispose();
}

bool TImageSource::AcceptBitmap(TBitmap* bitmap, TPixelFormat* format, const TBitmapClass* cls)
{
    return (!format || bitmap->Format() == format) && (!cls || bitmap->BitmapClass()->InheritsFrom(cls));
}

RefPtr<TBitmap> TImageSource::ProduceLocked(TLevel& level, int index)
{
    // Runs under the level's lock. A nil result leaves Produced false, so the next request asks
    // GetMipLevel again instead of keeping the failure.
    if (!level.Produced) {
        level.Own = GetMipLevel(index);
        level.Produced = bool(level.Own);
    }
    return level.Own;
}

RefPtr<TBitmap> TImageSource::LevelBitmap(int level)
{
    KD_ASSERT(level >= 0 && level < LevelCount(), "Incorrect MipLevelIndex");
    TLevel& l = FLevels[size_t(level)];
    TLockGuard guard(l.Lock);
    return ProduceLocked(l, level);
}

bool TImageSource::LevelProduced(int level) const
{
    return level >= 0 && level < LevelCount() && FLevels[size_t(level)].Produced;
}

// ---------------------------------------------------------------------------

TBitmapImageSource::TBitmapImageSource(RefPtr<TBitmap> bitmap)
    : TImageSource(bitmap ? bitmap->Size() : TSize{}, bitmap ? bitmap->Format() : nullptr), FBitmap(std::move(bitmap))
{
}

void TBitmapImageSource::Dispose()
{
    FBitmap = nullptr;
    TImageSource::Dispose();
}

RefPtr<TBitmap> TBitmapImageSource::GetMipLevel(int level)
{
    if (level == 0)
        return FBitmap;
    // Recurses through LevelBitmap down to level 0, taking only the lower level's lock at each
    // step. Every level produced on the way is kept by that level.
    RefPtr<TBitmap> above = LevelBitmap(level - 1);
    if (!above)
        return nullptr;
    TPixelFormat* argb = GetPixelFormat("A8R8G8B8");
    // Halving works on A8R8G8B8 direct bitmaps only. The level above is copied into one first, and
    // the result is copied back when the source's format differs.
    RefPtr<TBitmap> wide = CreateBitmap(above->Width(), above->Height(), argb, nullptr, above.get(),
                                        &TDirectBitmapClassRef);
    RefPtr<TBitmap> half = HalveARGB(static_cast<TDirectBitmap&>(*wide));
    if (Format() == argb)
        return half;
    return CreateBitmap(half->Width(), half->Height(), Format(), nullptr, half.get(), &TDirectBitmapClassRef);
}

// ---------------------------------------------------------------------------

TImage::TImage(TImageSource* source) : FSource(source)
{
    KD_ASSERT(source, "TImage.Create - Source not Assigned");
    FLevels = source->LevelSizes();
    FFormat = RefPtr<TPixelFormat>(source->Format());
}

void TImage::Dispose()
{
    FSource = nullptr;
    FBitmaps.clear();
    TRefObject::Dispose();
}

RefPtr<TImage> TImage::Clone()
{
    // The clone shares the source and so its per-level bitmaps, but it starts with its own empty
    // list of handed-out bitmaps.
    return AdoptRef(new TImage(FSource.get()));
}

RefPtr<TBitmap> TImage::GetBitmap(int level, TPixelFormat* format, const TBitmapClass* cls)
{
    KD_ASSERT(FSource && level >= 0 && level < LevelCount(), "Incorrect MipLevelIndex");
    TImageSource::TLevel& l = FSource->FLevels[size_t(level)];
    TLockGuard guard(l.Lock);
    for (const RefPtr<TBitmap>& made : l.Bitmaps)
        if (FSource->AcceptBitmap(made.get(), format, cls)) {
            // A reused bitmap joins this image's list only once, however often it is requested.
            if (std::find(FBitmaps.begin(), FBitmaps.end(), made) == FBitmaps.end())
                FBitmaps.push_back(made);
            return made;
        }
    RefPtr<TBitmap> own = FSource->ProduceLocked(l, level);
    KD_ASSERT(own, "\"" + std::string(FSource->className()) + ".GetMipLevel(" + std::to_string(level) +
                       ")\" Not Assigned");
    // A nil format means the source's format; a source with no known format trips the assertion
    // below.
    if (!format)
        format = FSource->Format();
    KD_ASSERT(format, "kdBitmap.DefBitmapClass Not Assigned");
    RefPtr<TBitmap> made = CreateBitmap(own->Width(), own->Height(), format, nullptr, own.get(), cls);
    KD_ASSERT(made, "Invalid Combination Of Bitmap Parameters");
    l.Bitmaps.push_back(made);
    FBitmaps.push_back(made);
    return made;
}

// ---------------------------------------------------------------------------

void RegisterImageLoader(const QStringList& extensions, TImageLoader loader)
{
    if (!loader)
        return;
    if (!GLoaders)
        GLoaders = new std::vector<TLoaderEntry>();
    // Extensions are stored with a leading dot, so "png" and ".png" register alike. An empty list
    // leaves an entry that serves only names without an extension.
    TLoaderEntry entry{{}, loader};
    for (const QString& e : extensions)
        entry.Extensions.append(WithDot(e));
    GLoaders->push_back(entry);
}

void UnregisterImageLoader(TImageLoader loader)
{
    if (!GLoaders)
        return;
    // Removes every entry of that loader, whatever extensions it was registered with.
    GLoaders->erase(std::remove_if(GLoaders->begin(), GLoaders->end(),
                                   [&](const TLoaderEntry& e) { return e.Loader == loader; }),
                    GLoaders->end());
}

int ImageLoaderCount()
{
    return GLoaders ? int(GLoaders->size()) : 0;
}

RefPtr<TImage> LoadImageFromStream(TStream* stream, const QString& fileName, bool ownsStream)
{
    if (!stream)
        return nullptr;
    // hold keeps the stream alive while loading. handed takes over the caller's reference when
    // ownsStream is set and drops it on return.
    RefPtr<TStream> hold(stream);  // one more reference for the duration
    RefPtr<TStream> handed = ownsStream ? AdoptRef(stream) : nullptr;
    QString ext;
    if (!fileName.isEmpty()) {
        ext = ExtractExtension(fileName);
        if (ext == QLatin1String(".bmp") && StartsWithPngSignature(*stream))
            ext = QStringLiteral(".png");
    }
    RefPtr<TImageSource> source;
    if (GLoaders) {
        // Iterating a copy keeps the loop valid when a loader changes the registry.
        const std::vector<TLoaderEntry> loaders = *GLoaders;  // a loader may register others
        for (const TLoaderEntry& entry : loaders) {
            // Without an extension every loader is tried. This loop does not rewind the stream
            // between loaders, so the next one starts wherever a failed loader left it.
            if (!ext.isEmpty() && !Lists(entry, ext))
                continue;
            source = entry.Loader(*stream, fileName);
            if (source)
                break;
        }
    }
    return source ? AdoptRef(new TImage(source.get())) : nullptr;
}

RefPtr<TImage> LoadImage(const QString& fileName)
{
    try {
        RefPtr<TStream> stream = OpenReadStream(fileName);
        if (!stream)
            return nullptr;
        // ownsStream is false because the local RefPtr already holds the stream's reference.
        return LoadImageFromStream(stream.get(), fileName, false);
    } catch (...) {
        return nullptr;
    }
}

void kdImage_Finalize()
{
    delete GLoaders;
    GLoaders = nullptr;
}
