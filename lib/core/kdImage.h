#pragma once
// TImage: a reference to an image source with a cache of its mip levels, and
// image loading through a registry of loaders chosen by file extension.
//
// Level 0 is the picture itself; each further level halves the previous one
// ((n + 1) div 2 in both directions) down to 1 x 1. The programs register no
// loader, so LoadImage gives nil; a loader registered by whoever needs
// pictures is found by the extension of the file name.

#include "kdBitmap.h"

#include <QString>
#include <QStringList>

#include <vector>

class TStream;
class TSafeCriticalSection;

// The sizes of the levels of a picture of that size, level 0 first.
std::vector<TSize> MipLevelSizes(TSize size);

// The deepest level whose size is still above the wanted width and height
// on both sides: halvings are counted while the halved picture would be
// wider and higher than wanted (1000 x 800 for 300 x 300 is level 1, 500 x
// 400). 0 when none. Width and height must be positive (assertion).
int MipLevelFor(TSize size, int width, int height);

class TImageSource : public TRefObject {
public:
    KD_CLASS(TImageSource)

    // format may be nil when the source cannot tell it before decoding.
    TImageSource(TSize size, TPixelFormat* format);
    void Dispose() override;

    TSize Size() const { return FSizes.front(); }
    TPixelFormat* Format() const { return FFormat.get(); }
    int LevelCount() const { return int(FSizes.size()); }
    const std::vector<TSize>& LevelSizes() const { return FSizes; }

    // The level's own bitmap, produced once (GetMipLevel) and kept. Nil when
    // the source produced none.
    RefPtr<TBitmap> LevelBitmap(int level);
    // Whether the level's bitmap was produced by the source and is kept.
    bool LevelProduced(int level) const;

protected:
    ~TImageSource() override;

    // The level as the source makes it; nil when it cannot.
    virtual RefPtr<TBitmap> GetMipLevel(int level) = 0;
    // Whether a bitmap made for the level before serves a request for the
    // format and class (nil: any): by default the same format and a class
    // that derives from the one asked for.
    virtual bool AcceptBitmap(TBitmap* bitmap, TPixelFormat* format, const TBitmapClass* cls);

private:
    friend class TImage;

    struct TLevel {
        TSafeCriticalSection* Lock = nullptr;  // one reference
        std::vector<RefPtr<TBitmap>> Bitmaps;  // made for requests
        RefPtr<TBitmap> Own;                   // produced by the source
        bool Produced = false;
    };

    RefPtr<TBitmap> ProduceLocked(TLevel& level, int index);

    std::vector<TSize> FSizes;
    RefPtr<TPixelFormat> FFormat;
    std::vector<TLevel> FLevels;
};

// A source over one bitmap: level 0 is the bitmap, each further level the
// 2 x 2 average of the one before, in the same format.
class TBitmapImageSource : public TImageSource {
public:
    KD_CLASS(TBitmapImageSource)
    explicit TBitmapImageSource(RefPtr<TBitmap> bitmap);
    void Dispose() override;

protected:
    ~TBitmapImageSource() override = default;
    RefPtr<TBitmap> GetMipLevel(int level) override;

private:
    RefPtr<TBitmap> FBitmap;
};

class TImage : public TRefObject {
public:
    KD_CLASS(TImage)

    // Holds its own reference to the source.
    explicit TImage(TImageSource* source);
    // Slot 0: releases the source, clears and frees the bitmap list.
    void Dispose() override;
    // Slot 1: a new TImage on the same source.
    virtual RefPtr<TImage> Clone();

    TImageSource* Source() const { return FSource.get(); }
    TSize Size() const { return FLevels.front(); }
    int Width() const { return Size().Width; }
    int Height() const { return Size().Height; }
    TPixelFormat* Format() const { return FFormat.get(); }
    int LevelCount() const { return int(FLevels.size()); }
    TSize LevelSize(int level) const { return FLevels[size_t(level)]; }

    // The level as a bitmap of the format and class (nil: the source's
    // format, any class): under the level's lock, the bitmaps made for the
    // level before are offered to the source; when none is accepted the
    // source's level bitmap (produced once) is copied into a new bitmap
    // from CreateBitmap, which is kept for later requests. Assertions:
    // "Incorrect MipLevelIndex", "\"<source class>.GetMipLevel(<n>)\" Not
    // Assigned", "kdBitmap.DefBitmapClass Not Assigned" (no format known),
    // "Invalid Combination Of Bitmap Parameters" (no factory made one).
    RefPtr<TBitmap> GetBitmap(int level, TPixelFormat* format = nullptr, const TBitmapClass* cls = nullptr);

    // The bitmaps handed out by this image, each held until the image ends.
    const std::vector<RefPtr<TBitmap>>& Bitmaps() const { return FBitmaps; }

protected:
    ~TImage() override = default;

private:
    RefPtr<TImageSource> FSource;
    std::vector<TSize> FLevels;  // a copy of the source's level description
    RefPtr<TPixelFormat> FFormat;
    std::vector<RefPtr<TBitmap>> FBitmaps;
};

// ---------------------------------------------------------------------------
// Loading

// A loader reads the stream (from its position) and returns a source, or
// nil when the data is not its kind; it keeps its own reference to the
// stream if it decodes later.
using TImageLoader = RefPtr<TImageSource> (*)(TStream& stream, const QString& fileName);

// Appends a loader for the extensions (".png" or "png"; compared without
// regard to case); an empty list serves only names without an extension.
void RegisterImageLoader(const QStringList& extensions, TImageLoader loader);
void UnregisterImageLoader(TImageLoader loader);
int ImageLoaderCount();

// Opens the file through the stream hooks (so "RES:" names load resources)
// and loads it; any exception gives nil.
RefPtr<TImage> LoadImage(const QString& fileName);
// With a name, only the loaders of its extension are tried, in registration
// order; without one, every loader. A ".bmp" name (exact case) whose data
// starts with the PNG signature counts as ".png"; the stream is moved back
// after that test. The first source a loader gives becomes the image.
// ownsStream: the caller hands its reference to the stream over; it is
// released before returning (a loader that keeps the stream holds its own).
RefPtr<TImage> LoadImageFromStream(TStream* stream, const QString& fileName, bool ownsStream);

// Shut-down: frees the loader registry.
void kdImage_Finalize();
