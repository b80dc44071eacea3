/*
 * Provides file streams over operating-system handles, a resource registry keyed by type and
 * case-folded name, and the functions that open a stream by name. CreateWithMode builds a
 * TFileStream and opens it. Each stream slot runs the file-layer call through StreamSlot, so
 * callers only see stream exceptions. FileOpenReadStream sends names that start with "RES:" to the
 * registry and opens everything else as a file. wpFileStream_initialize must run before
 * RegisterResource, because that call asserts the registry exists; it also installs both open
 * functions as stream hooks, and wpFileStream_finalize removes them and frees the registry.
 */
#include "wpFileStream.h"

#include "kdCaseFolding.h"
#include "wpFileUtils.h"

#include <QHash>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

struct TResourceRegistry {
    // The key pairs the resource type with the folded name, so the same name can be registered
    // once per type.
    QHash<std::pair<int, QString>, QByteArray> Items;
};

TResourceRegistry* GResources = nullptr;

// Resource names are matched ignoring case: the key is the folded name.
QString FoldedName(const QString& name)
{
    QString folded;
    folded.reserve(name.size());
    // toUcs4 yields whole code points, so a surrogate pair is folded as one character rather than
    // as two halves.
    for (uint cp : name.toUcs4()) {
        const char32_t f = char32_t(FoldCodePoint(cp));
        folded += QString::fromUcs4(&f, 1);
    }
    return folded;
}

// Runs one stream slot: a file error below becomes the slot's stream error
// with the same message; anything else the slot's error without one.
template <class EStream, class F>
auto StreamSlot(F&& body) -> decltype(body())
{
    try {
        return body();
    } catch (const EFileError& e) {
        throw EStream(e.Message());
    } catch (...) {
        throw EStream();
    }
}

} // namespace

// ---------------------------------------------------------------------------
// TFileStream

RefPtr<TFileStream> TFileStream::CreateForFile(const QString& name)
{
    return CreateWithMode(name, OPEN_ALWAYS, 1, GENERIC_READ | GENERIC_WRITE);
}

RefPtr<TFileStream> TFileStream::CreateWithMode(const QString& name, uint32_t creation, uint8_t share,
                                                uint32_t access)
{
    RefPtr<TFileStream> stream = MakeRef<TFileStream>();
    // An EFileError from OpenFileHandle leaves this function, and FileOpenReadStream and
    // FileOpenWriteStream turn it into a null result.
    stream->Open(name, access, creation, share);
    return stream;
}

void TFileStream::Open(const QString& name, uint32_t access, uint32_t creation, uint8_t share)
{
    // Closing first keeps a reopen from leaving the previous handle open.
    Close();
    FHandle = OpenFileHandle(name, access, share, creation);
    FAccess = access;
    FShare = share;
    FFileName = name;
}

void TFileStream::Close()
{
    if (FHandle == INVALID_HANDLE_VALUE)
        return;
    const THandle handle = FHandle;
    // The handle is marked invalid before closing, so if CloseFileHandle throws, the stream
    // already counts as closed and later Close calls do nothing.
    FHandle = INVALID_HANDLE_VALUE;
    CloseFileHandle(handle);
}

void TFileStream::Dispose()
{
    // A close failure is only reported, so TStream::Dispose always runs.
    try {
        Close();
    } catch (const std::exception& e) {
        ReportAssertion(std::string("Closing \"") + FFileName.toStdString() + "\" failed: " + e.what(),
                        "wpFileStream", __LINE__);
    }
    TStream::Dispose();
}

int64_t TFileStream::GetPosition()
{
    return StreamSlot<EStreamError>([&] { return SeekFile(FHandle, FILE_CURRENT, 0); });
}

void TFileStream::SetPosition(int64_t position)
{
    StreamSlot<EStreamSeekError>([&] { SeekFile(FHandle, FILE_BEGIN, position); });
}

int64_t TFileStream::GetSize()
{
    return StreamSlot<EStreamError>([&] { return FileSizeOf(FHandle); });
}

void TFileStream::SetSize(int64_t size)
{
    StreamSlot<EStreamError>([&] { SetFileSizeKeepingPosition(FHandle, size); });
}

void TFileStream::Clear()
{
    if (FHandle == INVALID_HANDLE_VALUE)
        return;
    // A stream that is not open is left as it is.
    StreamSlot<EStreamError>([&] { TruncateAndSeek(FHandle, 0, 0); });
}

int32_t TFileStream::Read(void* buffer, int32_t lastIndex, int32_t count, int32_t offset)
{
    if (offset < 0)
        offset = 0;
    if (offset > lastIndex)
        return 0;
    // The 64-bit arithmetic keeps lastIndex - offset + 1 from overflowing when lastIndex is
    // INT32_MAX. Example: lastIndex 9, offset 4, count 20 gives n = min(20, 6) = 6.
    const int32_t n = int32_t(std::min<int64_t>(count, int64_t(lastIndex) - offset + 1));
    if (n <= 0)
        return 0;
    return StreamSlot<EStreamReadError>([&] { return ReadFileChecked(FHandle, buffer, n, offset); });
}

int32_t TFileStream::Write(const void* buffer, int32_t lastIndex, int32_t count, int32_t offset)
{
    if (offset < 0)
        offset = 0;
    if (offset > lastIndex)
        return 0;
    // The same clamping as Read, so at most the bytes from offset to lastIndex are written.
    const int32_t n = int32_t(std::min<int64_t>(count, int64_t(lastIndex) - offset + 1));
    if (n <= 0)
        return 0;
    return StreamSlot<EStreamWriteError>([&] { return WriteFileChecked(FHandle, buffer, n, offset); });
}

int64_t TFileStream::CopyFrom(TStream& source, int64_t count)
{
    if (FHandle == INVALID_HANDLE_VALUE || count <= 0)
        return 0;
    const int64_t sourceSize = source.GetSize();
    int64_t bufferSize;
    // A negative size means the source length is unknown, so copying runs until a Read returns
    // nothing or count is used up.
    if (sourceSize < 0) {
        bufferSize = UnknownSizeCopyBuffer;
    } else {
        // Copying never goes past the source end: with size 100, position 30 and count 500, count
        // becomes 70.
        count = std::min(count, sourceSize - source.GetPosition());
        if (count <= 0)
            return 0;
        // Small copies use the stack buffer; larger ones get a heap buffer no bigger than the
        // count and LargeCopyBuffer.
        bufferSize = count <= SmallCopyLimit ? SmallCopyBuffer : std::min(count, LargeCopyBuffer);
    }

    uint8_t small[SmallCopyBuffer];
    std::unique_ptr<uint8_t[]> large;
    uint8_t* buffer = small;
    if (bufferSize > SmallCopyBuffer) {
        large.reset(new uint8_t[size_t(bufferSize)]);
        buffer = large.get();
    }
    const int32_t lastIndex = int32_t(bufferSize - 1);

    int64_t total = 0;
    while (count > 0) {
        const int32_t ask = int32_t(std::min(count, bufferSize));
        // Taking the minimum with ask ignores a source that claims to have read more than was
        // requested.
        const int32_t got = std::min(source.Read(buffer, lastIndex, ask, 0), ask);
        if (got <= 0)
            break;
        // A file that takes fewer bytes than were read has lost data.
        if (Write(buffer, lastIndex, got, 0) != got)
            throw EStreamWriteError();
        total += got;
        count -= got;
    }
    return total;
}

// ---------------------------------------------------------------------------
// Resources

TResourceStream::TResourceStream(const QByteArray& bytes)
{
    WriteBytes(bytes);
    // Reading starts at the first byte of the copied resource.
    SetPosition(0);
}

void RegisterResource(const QString& name, const QByteArray& bytes, int type)
{
    KD_ASSERT(GResources != nullptr, "Unit wpFileStream is not initialized");
    GResources->Items.insert({type, FoldedName(name)}, bytes);
}

void UnregisterResource(const QString& name, int type)
{
    // Before initialization or after finalization there is nothing to remove.
    if (GResources)
        GResources->Items.remove({type, FoldedName(name)});
}

RefPtr<TResourceStream> LoadResourceStream(const QString& name, int type)
{
    if (!GResources)
        return nullptr;
    const auto it = GResources->Items.constFind({type, FoldedName(name)});
    // An empty resource counts as missing and gives null.
    if (it == GResources->Items.constEnd() || it->isEmpty())
        return nullptr;
    return MakeRef<TResourceStream>(*it);
}

// ---------------------------------------------------------------------------
// Opening by name

RefPtr<TStream> FileOpenReadStream(const QString& name)
{
    // The prefix is matched ignoring case, and the name stops at the first dot: "res:Logo.png"
    // looks up "Logo" as RT_RCDATA.
    if (name.size() >= 4 && CompareFolded(name.left(4), QStringLiteral("RES:")) == 0) {
        QString resource = name.mid(4);
        const qsizetype dot = resource.indexOf(u'.');
        if (dot >= 0)
            resource.truncate(dot);
        return LoadResourceStream(resource, RT_RCDATA);
    }
    try {
        return TFileStream::CreateWithMode(name, OPEN_EXISTING, 1, GENERIC_READ);
    } catch (const EFileError&) {
        return nullptr;
    }
}

RefPtr<TStream> FileOpenWriteStream(const QString& name, bool truncate)
{
    try {
        return TFileStream::CreateWithMode(name, truncate ? CREATE_ALWAYS : OPEN_ALWAYS, 1,
                                           GENERIC_READ | GENERIC_WRITE);
    } catch (const EFileError&) {
        return nullptr;
    }
}

void wpFileStream_initialize(int, char**)
{
    // A second initialization keeps the registry that already exists.
    if (!GResources)
        GResources = new TResourceRegistry;
    SetStreamHooks(&FileOpenReadStream, &FileOpenWriteStream);
}

void wpFileStream_finalize()
{
    // The hooks are removed first. Afterwards LoadResourceStream returns null and RegisterResource
    // fails its assertion.
    SetStreamHooks(nullptr, nullptr);
    delete GResources;
    GResources = nullptr;
}
