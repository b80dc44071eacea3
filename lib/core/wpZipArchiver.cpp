/*
 * Reads, extracts and updates zip archives held in a stream, without Zip64 or multi-part support.
 * ReadDirectory finds the end record and walks the central directory. If that proves broken, it
 * scans for local headers instead, and either way ComputeDataLimits bounds each item's data by the
 * next header. Extract checks each marked item's local header against its record before unpacking
 * through a CRC stream. Update removes replaced and deleted blocks in place through a journalled
 * TStreamUtil, appends new items (inline or packed ahead by TParallelPacker), patches provisional
 * headers, writes a fresh directory, and rolls back on any failure.
 */
#include "wpZipArchiver.h"

#include "kdSort2.h"
#include "kdTempManager.h"
#include "wpFileStream.h"
#include "wpTypes.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

namespace {

std::string Utf8(const QString& text)
{
    return text.toStdString();
}

[[noreturn]] void RaiseZip64(const char* what)
{
    throw EArchiveError(std::string("Zip64 is not supported: ") + what +
                        " does not fit into a zip archive without Zip64");
}

// Host systems whose external attributes carry DOS attribute bits.
bool HostHasDosAttributes(uint8_t host)
{
    // For any other host the external attributes are ignored, and LinkZipItem starts the item's
    // attributes from 0.
    return host == 0 || host == 10 || host == 11 || host == 14;
}

// No end record at all (as opposed to one that does not fit its directory):
// the archive was cut short, or something long follows it.
class EEndRecordMissing : public EArchiveBroken {
public:
    using EArchiveBroken::EArchiveBroken;
};

QString NormaliseStoredName(QString name)
{
    // Some writers on Windows store '\' between components.
    name.replace(u'\\', u'/');
    return name;
}

} // namespace

// One item being added: its tree item, its zip record and where it stands.
struct TZipArchive::TNewItem {
    // Not owned here: FPendingAdds holds the tree item until Update finishes and clears that list.
    TArchItem* Item = nullptr;
    RefPtr<TZipItem> Zip;
    QByteArray Name;
    bool Folder = false;
    bool Encrypted = false;
    // Where the item's data begins. BuildLocalHeader sets it to the header offset plus the fixed
    // header and the name, since no extra field is written.
    int64_t DataStart = 0;
    // Filled by a packing worker: the packed bytes, or the error.
    RefPtr<TMemoryStream> Packed;
    std::exception_ptr Error;
    // Set by a worker for items it leaves to the writer: folders, and sources whose size is
    // unknown or above ParallelItemLimit.
    bool Inline = false;
    // The local header went out with the final checksum and sizes.
    bool HeaderFinal = false;
};

// ---------------------------------------------------------------------------

TZipArchive::TZipArchive()
    : FStructure(NewZipStructure())
{
    // The arrays are indexed by zip method number. Each number pairs a pack factory and an unpack
    // factory, both looked up by name.
    FPackMethods[0] = FindPackMethod(QStringLiteral("Store"));
    FUnpackMethods[0] = FindUnpackMethod(QStringLiteral("Restore"));
    FPackMethods[8] = FindPackMethod(QStringLiteral("Deflate"));
    FUnpackMethods[8] = FindUnpackMethod(QStringLiteral("Inflate"));
    FPackMethods[9] = FindPackMethod(QStringLiteral("Deflate64"));
    FUnpackMethods[9] = FindUnpackMethod(QStringLiteral("Inflate64"));
    FPackMethods[12] = FindPackMethod(QStringLiteral("BZip2Pack"));
    FUnpackMethods[12] = FindUnpackMethod(QStringLiteral("BZip2Unpack"));
}

TZipArchive::~TZipArchive() = default;

void TZipArchive::Dispose()
{
    FPendingAdds.clear();
    FPendingSet.clear();
    FStructure = nullptr;
    FStream = nullptr;
    TArchive::Dispose();
}

void TZipArchive::SetStream(RefPtr<TStream> stream)
{
    // Closing first drops the directory read from the previous stream, so the structure never
    // describes a stream it was not read from.
    Close();
    FStream = std::move(stream);
}

void TZipArchive::SetFileName(const QString&)
{
    KD_ASSERT(false, "Zip Files are not supported, use Streams");
}

void TZipArchive::SetPassword(const QString& password)
{
    FPassword = password;
    // An empty password means none, so new items are then written unencrypted.
    FPasswordInUse = !password.isEmpty();
}

TZipItem* TZipArchive::ZipItemOf(const TArchItem* item)
{
    // FormatItem holds the TZipItem that LinkZipItem or Update attached to this tree item.
    return item ? static_cast<TZipItem*>(item->FormatItem) : nullptr;
}

void TZipArchive::Close()
{
    FPendingAdds.clear();
    FPendingSet.clear();
    // The item factory belongs to the archive's use, not to one directory.
    TZipStructure::TItemFactory factory = FStructure ? FStructure->ItemFactory : nullptr;
    FStructure = NewZipStructure();
    // The factory is carried into the fresh structure so that Close does not reset how items are
    // created.
    FStructure->ItemFactory = std::move(factory);
    TArchive::Close();
}

TArchItem* TZipArchive::AddItem(const QString& path, int64_t sourceSize)
{
    TArchItem* item = TArchive::AddItem(path, sourceSize);
    // An item that TArchive::AddItem returns again is queued only once. The vector keeps the order
    // in which items were first added, and Update writes them in that order.
    if (FPendingSet.insert(item).second)
        FPendingAdds.push_back(RefPtr<TArchItem>(item));
    return item;
}

uint8_t* TZipArchive::CopyBuffer()
{
    if (!FCopyBuffer)
        FCopyBuffer.reset(new uint8_t[CopyBufferSize]);
    return FCopyBuffer.get();
}

void TZipArchive::RequireStream() const
{
    if (!FStream)
        throw EArchiveError("Stream is not assigned");
}

void TZipArchive::CheckAbort(const char* text) const
{
    if (FCallBack && FCallBack->Aborted())
        throw EArchiveAbort(text);
}

void TZipArchive::ReadAt(int64_t position, void* buffer, int64_t count)
{
    FStream->SetPosition(position);
    uint8_t* p = static_cast<uint8_t*>(buffer);
    int64_t done = 0;
    while (done < count) {
        // Each read is capped at 2^30 bytes so the count fits Read's 32-bit parameter. A zero or
        // negative result means the stream ended early, which marks the archive broken.
        const int32_t chunk = int32_t(std::min<int64_t>(count - done, 0x40000000));
        const int32_t n = FStream->Read(p + done, chunk - 1, chunk, 0);
        if (n <= 0)
            throw EArchiveBroken("Unexpected end of the archive");
        done += n;
    }
}

void TZipArchive::WriteAt(int64_t position, const void* buffer, int64_t count)
{
    FStream->SetPosition(position);
    const uint8_t* p = static_cast<const uint8_t*>(buffer);
    while (count > 0) {
        const int32_t chunk = int32_t(std::min<int64_t>(count, 0x40000000));
        // A short write is not retried but raises EStreamWriteError.
        if (FStream->Write(p, chunk - 1, chunk, 0) != chunk)
            throw EStreamWriteError();
        p += chunk;
        count -= chunk;
    }
}

// ---------------------------------------------------------------------------
// Progress hooks

bool TZipArchive::BlockMoveProgress(int64_t position, int64_t count)
{
    if (!FCallBack)
        return false;
    // The return value is the callback's abort state; with no callback it is always false.
    FCallBack->TotalProgress().SetPosition(count);
    return FCallBack->Aborted();
}

void TZipArchive::BlockMoveDone(int64_t position, int64_t count)
{
    if (FCallBack)
        FCallBack->TotalProgress().Complete();
}

void TZipArchive::PackPosition(int64_t position)
{
    if (!FCallBack)
        return;
    FCallBack->ItemProgress().SetPosition(position);
    // FItemBase is the total reached before this item, so the total bar advances by this item's
    // own position.
    FCallBack->TotalProgress().SetPosition(FItemBase + position);
    // Checking abort here, inside packing or unpacking, lets a long item stop without waiting for
    // its end.
    CheckAbort("User aborted");
}

void TZipArchive::UnpackPosition(int64_t position)
{
    PackPosition(position);
}

// ---------------------------------------------------------------------------
// Reading the directory

TArchItem* TZipArchive::ItemForName(const QString& name)
{
    // A trailing '/' makes a folder. A tree item that already has a zip record means the archive
    // repeats a name, which is refused rather than merged.
    const bool folder = name.endsWith(u'/');
    TArchItem* item = ForcePath(name, folder ? fmCreateFolder : fmCreate);
    if (item->FormatItem)
        throw EArchiveError("The archive holds the name \"" + Utf8(name) + "\" twice");
    return item;
}

TArchItem* TZipArchive::CreateItem(const QString& name, TArchItem* parent)
{
    // A factory that returns null falls back to the default item.
    if (FStructure && FStructure->ItemFactory)
        if (TArchItem* item = FStructure->ItemFactory(name, parent))
            return item;
    return TArchive::CreateItem(name, parent);
}

void TZipArchive::LinkZipItem(TZipItem* zip, TArchItem* item, bool folder)
{
    zip->Item = RefPtr<TArchItem>(item);
    item->FormatItem = zip;
    uint16_t attributes = HostHasDosAttributes(zip->HostSystem) ? ItemAttributesOfExternal(zip->ExternalAttributes)
                                                                 : uint16_t(0);
    if (zip->IsEncrypted())
        attributes |= aiEncrypted;
    // The folder bit follows the name's trailing '/', whatever the stored attributes say.
    if (folder)
        attributes |= aiFolder;
    else
        attributes &= uint16_t(~aiFolder);
    item->SetAttributes(attributes);
    TLocalDateTime time;
    // A DOS date or time that does not convert leaves the item's three times unchanged.
    if (DosToSystemTime(zip->DosDate, zip->DosTime, time))
        item->Created = item->Accessed = item->Modified = time;
    item->Size = zip->Size;
    item->PackedSize = zip->PackedSize;
}

void TZipArchive::ReadDirectory()
{
    RequireCallBack();
    RequireStream();
    Close();
    FStructure->CallBack = FCallBack.get();
    const int64_t size = FStream->GetSize();
    // An empty stream is an empty archive: no error, and no items.
    if (size <= 0)
        return;
    try {
        // Only EArchiveBroken, including EEndRecordMissing, switches to the local-header scan.
        // Other exception types pass out of ReadDirectory unchanged.
        ReadCentralDirectory(size);
    } catch (const EArchiveBroken& e) {
        // The message is taken before Close discards the half-read structure.
        const QString reason = QString::fromStdString(e.Message());
        const bool endMissing = dynamic_cast<const EEndRecordMissing*>(&e) != nullptr;
        // Close installs a new structure, so the callback link must be set again on it.
        Close();
        FStructure->CallBack = FCallBack.get();
        ScanLocalHeaders(size);
        FStructure->Recovered = true;
        FStructure->EndRecordMissing = endMissing;
        FStructure->RecoveryReason = reason;
        // Offset -1 says there is no directory, so Update will not queue a directory block for
        // removal.
        FStructure->CentralOffset = -1;
        FStructure->CentralSize = 0;
        // Recovered items are bounded by the stream end, because no directory start is known.
        ComputeDataLimits(size);
        return;
    }
    // The last item's data can reach at most the start of the directory.
    ComputeDataLimits(FStructure->CentralOffset);
}

void TZipArchive::ReadCentralDirectory(int64_t size)
{
    TZipStructure& s = *FStructure;
    // The end record and its comment are looked for in the last WorkBufferSize bytes; a shorter
    // stream is read whole.
    const int64_t tail = std::min<int64_t>(size, TZipStructure::WorkBufferSize);
    uint8_t* buffer = s.WorkBuffer(tail);
    const int64_t tailStart = size - tail;
    ReadAt(tailStart, buffer, tail);

    // Searching backwards, the first end record that fits its directory: a
    // comment (or data behind the archive) can hold the signature too.
    TZipEndRecord end;
    // The record must fit wholly in the tail, so the search starts ZipEndRecordSize bytes before
    // the tail's end.
    int64_t pos = tail - ZipEndRecordSize;
    bool seen = false;
    for (; pos >= 0; --pos) {
        if (GetLE32(buffer + pos) != ZipEndSignature)
            continue;
        seen = true;
        end.Decode(buffer + pos);
        const int64_t at = tailStart + pos;
        // A Zip64 locator right before the record marks a Zip64 archive, as does an offset or size
        // saturated to ZipMax32. Either is refused outright, not skipped.
        const bool hasLocator =
            pos >= Zip64LocatorSize && GetLE32(buffer + pos - Zip64LocatorSize) == Zip64LocatorSignature;
        if (hasLocator || end.CentralOffset == ZipMax32 || end.CentralSize == ZipMax32)
            throw EArchiveError("Zip64 archives are not supported");
        // A candidate is skipped if it gives a non-zero offset for an empty directory, or a
        // directory running past the record itself. For example, offset 1000 and size 200 with the
        // record at 1100 fail.
        if ((end.CentralSize == 0 && end.CentralOffset != 0) ||
            int64_t(end.CentralOffset) + int64_t(end.CentralSize) > at)
            continue;
        if (end.CentralSize >= 4) {
            uint8_t signature[4];
            // The directory's first signature comes from the tail buffer when it lies there,
            // otherwise from the stream. An unreadable signature only skips this candidate.
            const int64_t inTail = int64_t(end.CentralOffset) - tailStart;
            if (inTail >= 0)
                std::memcpy(signature, buffer + inTail, 4);
            else {
                FStream->SetPosition(end.CentralOffset);
                if (FStream->Read(signature, 3, 4, 0) != 4)
                    continue;
            }
            if (GetLE32(signature) != ZipCentralSignature)
                continue;
        }
        break;
    }
    // No signature anywhere raises EEndRecordMissing. If every signature failed its checks, the
    // error is a plain broken archive; both lead ReadDirectory into recovery.
    if (!seen)
        throw EEndRecordMissing("End header cannot be found");
    if (pos < 0)
        throw EArchiveBroken("Error in end of central dir header");
    if (end.DiskNumber != 0 || end.CentralDisk != 0)
        throw EArchiveError("Archives in several parts are not supported");

    QByteArray commentBytes;
    if (end.CommentLength != 0)
        commentBytes = QByteArray(reinterpret_cast<const char*>(buffer + pos + ZipEndRecordSize),
                                  qsizetype(tail - pos - ZipEndRecordSize));

    s.CentralOffset = end.CentralOffset;
    s.CentralSize = end.CentralSize;

    TArchiveProgress& progress = FCallBack->TotalProgress();
    progress.SetPhase(TArchiveProgress::apDirectory);
    // Progress counts directory bytes, so the position is the entry's end minus CentralOffset.
    progress.SetMaximum(s.CentralSize);

    const int64_t cdEnd = s.CentralOffset + s.CentralSize;
    int64_t chunkStart = s.CentralOffset;
    while (chunkStart < cdEnd) {
        // The directory is read in WorkBufferSize chunks. An entry cut by a chunk boundary is read
        // again from its start as the head of the next chunk.
        const int64_t chunk = std::min<int64_t>(cdEnd - chunkStart, TZipStructure::WorkBufferSize);
        buffer = s.WorkBuffer(chunk);
        ReadAt(chunkStart, buffer, chunk);
        int64_t p = 0;
        while (p < chunk) {
            const int64_t entryPos = chunkStart + p;
            // Fewer bytes remain than a fixed header. If the directory itself ends there it is
            // broken; otherwise the entry continues in the next chunk.
            if (chunk - p < ZipCentralHeaderSize) {
                if (entryPos + ZipCentralHeaderSize > cdEnd)
                    throw EArchiveBroken("Central directory entry runs past the directory");
                break;  // the next chunk starts with this entry
            }
            TZipCentralHeader h;
            h.Decode(buffer + p);
            if (h.Signature != ZipCentralSignature)
                throw EArchiveBroken(Utf8(Int64ToHexW(h.Signature, 8) + QStringLiteral(" at ") + IntToWideStr(entryPos)));
            // The fixed header plus the name, extra and comment lengths, each of which is at most
            // 0xFFFF.
            const int64_t entrySize = int64_t(ZipCentralHeaderSize) + h.NameLength + h.ExtraLength + h.CommentLength;
            if (entryPos + entrySize > cdEnd)
                throw EArchiveBroken("Central directory entry runs past the directory");
            if (p + entrySize > chunk)
                break;  // does not fit into the rest of this chunk
            if (h.PackedSize == ZipMax32 || h.Size == ZipMax32 || h.LocalOffset == ZipMax32)
                throw EArchiveError("Zip64 archives are not supported");

            const uint8_t* name = buffer + p + ZipCentralHeaderSize;
            const uint8_t* extra = name + h.NameLength;
            const uint8_t* comment = extra + h.ExtraLength;
            const bool utf8 = (h.Flags & ZipFlagUtf8) != 0;
            // A single UTF-8 entry is enough to decode the archive comment as UTF-8 and to write
            // new names as UTF-8 in Update.
            if (utf8)
                s.Utf8 = 1;

            RefPtr<TZipItem> zip = MakeRef<TZipItem>();
            zip->Method = h.Method;
            zip->Flags = h.Flags;
            zip->VersionMadeBy = uint8_t(h.VersionMadeBy);
            // The high byte of VersionMadeBy is the host system and the low byte is the version,
            // as WriteCentralDirectory recombines them.
            zip->HostSystem = uint8_t(h.VersionMadeBy >> 8);
            zip->VersionNeeded = h.VersionNeeded;
            zip->Crc32 = h.Crc32;
            zip->ExternalAttributes = h.ExternalAttributes;
            zip->DosDate = h.Date;
            zip->DosTime = h.Time;
            zip->Size = h.Size;
            zip->PackedSize = h.PackedSize;
            zip->LocalOffset = h.LocalOffset;
            zip->RawName = QByteArray(reinterpret_cast<const char*>(name), h.NameLength);
            zip->StoredName = NormaliseStoredName(DecodeZipText(zip->RawName, utf8));

            const bool folder = zip->StoredName.endsWith(u'/');
            TArchItem* item = ItemForName(zip->StoredName);
            LinkZipItem(zip.get(), item, folder);
            if (h.CommentLength)
                item->Comment = DecodeZipText(
                    QByteArray(reinterpret_cast<const char*>(comment), h.CommentLength), utf8);
            // WalkZipExtraFields sees the record already linked to its tree item.
            WalkZipExtraFields(*zip, extra, h.ExtraLength);
            s.Items.push_back(std::move(zip));

            p += entrySize;
            progress.SetPosition(entryPos + entrySize - s.CentralOffset);
            CheckAbort("User aborts");
        }
        // If a whole chunk consumed no entry, one entry is larger than WorkBufferSize; without
        // this check chunkStart would never advance.
        if (p == 0)
            throw EArchiveBroken("Central directory entry runs past the directory");
        chunkStart += p;
    }
    s.Comment = DecodeZipText(commentBytes, s.Utf8 != 0);
    progress.Complete();
}

void TZipArchive::ScanLocalHeaders(int64_t size)
{
    TZipStructure& s = *FStructure;
    uint8_t* buffer = s.WorkBuffer(size);
    TArchiveProgress& progress = FCallBack->TotalProgress();
    progress.SetPhase(TArchiveProgress::apDirectory);
    progress.SetMaximum(size);

    // Finds the next "PK" at or after from, byte by byte (a header can start
    // at any offset), reading the stream in 1 MB chunks.
    int64_t chunkStart = -1;
    int64_t chunkLength = 0;
    // Uses memchr to find 'P', then checks the following byte for 'K'. The chunk's last byte is
    // never searched, so a "PK" split across two chunks is found after reloading from that byte.
    auto nextPK = [&](int64_t from) -> int64_t {
        while (from + 1 < size) {
            // Reloads when `from` lies outside the loaded chunk or on its last byte, because the
            // 'K' after it must be in the buffer too.
            if (from < chunkStart || from + 1 >= chunkStart + chunkLength) {
                chunkStart = from;
                chunkLength = std::min<int64_t>(size - from, TZipStructure::WorkBufferSize);
                ReadAt(chunkStart, buffer, chunkLength);
            }
            const uint8_t* p = buffer + (from - chunkStart);
            const uint8_t* end = buffer + chunkLength - 1;
            const void* hit = std::memchr(p, 'P', size_t(end - p));
            if (!hit) {
                from = chunkStart + chunkLength - 1;
                continue;
            }
            const int64_t at = chunkStart + (static_cast<const uint8_t*>(hit) - buffer);
            if (static_cast<const uint8_t*>(hit)[1] == 'K')
                return at;
            from = at + 1;
        }
        return -1;
    };

    TZipItem* last = nullptr;
    int64_t lastDataStart = 0;
    bool awaiting = false;  // the last item's sizes come in a descriptor not found yet
    uint8_t header[ZipLocalHeaderSize];
    int64_t pos = nextPK(0);
    while (pos >= 0) {
        progress.SetPosition(pos);
        CheckAbort("User aborted");
        // Near the stream's end fewer bytes than a full header may be read. A descriptor needs
        // ZipDescriptorSize bytes and a local header needs all of them.
        const int64_t available = std::min<int64_t>(size - pos, ZipLocalHeaderSize);
        if (available < 4)
            break;
        // Read through the copy buffer: the work buffer holds the scan's chunk.
        FStream->SetPosition(pos);
        int64_t got = 0;
        while (got < available) {
            const int32_t n = FStream->Read(header, ZipLocalHeaderSize - 1, int32_t(available - got), int32_t(got));
            if (n <= 0)
                break;
            got += n;
        }
        const uint32_t signature = got >= 4 ? GetLE32(header) : 0;
        // By default the scan resumes one byte after this "PK", so a false signature costs a
        // single byte.
        int64_t next = pos + 1;
        if (signature == ZipDescriptorSignature && got >= ZipDescriptorSize) {
            // Only the descriptor that ends the data of the item waiting for
            // one: the same four bytes can stand inside packed data.
            if (awaiting && lastDataStart + GetLE32(header + 8) == pos) {
                awaiting = false;
                last->Crc32 = GetLE32(header + 4);
                last->PackedSize = GetLE32(header + 8);
                last->Size = GetLE32(header + 12);
                last->Item->Size = last->Size;
                last->Item->PackedSize = last->PackedSize;
                next = pos + ZipDescriptorSize;
            }
        } else if (signature == ZipLocalSignature && got == ZipLocalHeaderSize) {
            TZipLocalHeader h;
            h.Decode(header);
            const int64_t nameStart = pos + ZipLocalHeaderSize;
            // A header with no name, or with a name running past the stream, is not taken as an
            // item.
            if (h.NameLength > 0 && nameStart + h.NameLength <= size) {
                QByteArray raw(h.NameLength, Qt::Uninitialized);
                FStream->SetPosition(nameStart);
                int64_t n = 0;
                while (n < h.NameLength) {
                    const int32_t r = FStream->Read(raw.data(), h.NameLength - 1, int32_t(h.NameLength - n), int32_t(n));
                    if (r <= 0)
                        break;
                    n += r;
                }
                if (n == h.NameLength) {
                    const bool utf8 = (h.Flags & ZipFlagUtf8) != 0;
                    if (utf8)
                        s.Utf8 = 1;
                    RefPtr<TZipItem> zip = MakeRef<TZipItem>();
                    zip->Method = h.Method;
                    zip->Flags = h.Flags;
                    zip->VersionNeeded = h.VersionNeeded;
                    zip->Crc32 = h.Crc32;
                    zip->DosDate = h.Date;
                    zip->DosTime = h.Time;
                    zip->Size = h.Size;
                    zip->PackedSize = h.PackedSize;
                    zip->LocalOffset = pos;
                    zip->RawName = raw;
                    zip->StoredName = NormaliseStoredName(DecodeZipText(raw, utf8));
                    const bool folder = zip->StoredName.endsWith(u'/');
                    // A repeated name throws EArchiveError, which ReadDirectory's recovery does
                    // not catch.
                    LinkZipItem(zip.get(), ItemForName(zip->StoredName), folder);
                    if (awaiting)
                        last->Cut = true;  // its descriptor never came
                    last = zip.get();
                    s.Items.push_back(std::move(zip));

                    const int64_t dataStart = nameStart + h.NameLength + h.ExtraLength;
                    lastDataStart = dataStart;
                    // Sizes come later only when the descriptor flag is set and the header's
                    // packed size is 0. The scan then keeps looking through the data byte by byte.
                    awaiting = last->HasDescriptor() && h.PackedSize == 0;
                    if (dataStart + int64_t(h.PackedSize) > size) {
                        // The archive ends inside this item: whatever follows
                        // is its data, never a header.
                        last->Cut = true;
                        break;
                    }
                    // With a known packed size the data is skipped, so signatures inside packed
                    // data are never examined.
                    next = dataStart + h.PackedSize;
                }
            }
        }
        pos = nextPK(next);
    }
    // An item still waiting when the scan ends never got its descriptor.
    if (awaiting)
        last->Cut = true;
    progress.Complete();
}

void TZipArchive::ComputeDataLimits(int64_t end)
{
    // The entries in the order of their data: each one's data ends where the
    // next one's header starts.
    struct TByOffset : IIndexSortable {
        std::vector<TZipItem*> Items;
        TIndexOrder CompareIndexes(int32_t i, int32_t j) override
        {
            const int64_t a = Items[size_t(i)]->LocalOffset, b = Items[size_t(j)]->LocalOffset;
            return a < b ? TIndexOrder::Less : a > b ? TIndexOrder::Greater : TIndexOrder::Same;
        }
        void ExchangeIndexes(int32_t i, int32_t j) override { std::swap(Items[size_t(i)], Items[size_t(j)]); }
    } byOffset;
    byOffset.Items.reserve(FStructure->Items.size());
    for (const RefPtr<TZipItem>& zip : FStructure->Items)
        byOffset.Items.push_back(zip.get());
    // SortIndexRange takes inclusive bounds, so with no items it is given 0..-1.
    SortIndexRange(byOffset, 0, int32_t(byOffset.Items.size()) - 1);
    const std::vector<TZipItem*>& sorted = byOffset.Items;
    for (size_t i = 0; i < sorted.size(); ++i)
        sorted[i]->DataLimit = i + 1 < sorted.size() ? sorted[i + 1]->LocalOffset : end;
}

// ---------------------------------------------------------------------------
// Extraction

void TZipArchive::Extract()
{
    RequireCallBack();
    RequireStream();
    TArchiveProgress& total = FCallBack->TotalProgress();
    total.SetPhase(TArchiveProgress::apRead);
    int64_t maximum = 0;
    // The total counts the packed bytes of marked files; folders add nothing.
    for (const RefPtr<TZipItem>& zip : FStructure->Items)
        if (zip->Item->HasMark(amExtract) && !zip->Item->IsFolder())
            maximum += zip->PackedSize;
    total.SetMaximum(maximum);
    FRunningCount = 0;

    // Hold the records: a callback may not change the structure, but keep
    // them alive whatever it does.
    const std::vector<RefPtr<TZipItem>> items = FStructure->Items;
    for (const RefPtr<TZipItem>& zip : items) {
        TArchItem* item = zip->Item.get();
        if (!item->HasMark(amExtract))
            continue;
        if (item->IsFolder()) {
            // Folders are only unmarked; nothing is written for them.
            ClearOwnMark(item, amExtract);
            continue;
        }
        CheckAbort("User aborted");
        FCallBack->SetCurrentItem(item);
        FCallBack->ItemProgress().SetMaximum(zip->Size);
        FCallBack->Notify(item, anItemStart);
        FItemBase = FRunningCount;
        try {
            ExtractOne(zip.get());
        } catch (const EUnpackError& e) {
            FCallBack->ExtractError(item, QString::fromStdString(e.Message()));
        } catch (const EArchiveBroken& e) {
            FCallBack->ExtractError(item, QString::fromStdString(e.Message()));
        }
        ClearOwnMark(item, amExtract);
        // Progress moves by the packed size whether or not the item succeeded, so the total still
        // reaches its maximum.
        FRunningCount += zip->PackedSize;
        total.SetPosition(FRunningCount);
        FCallBack->Notify(item, anItemDone);
        FCallBack->SetCurrentItem(nullptr);
    }
    total.Complete();
    CheckAbort("User aborted");
}

void TZipArchive::ExtractOne(TZipItem* zip)
{
    TArchItem* item = zip->Item.get();
    const int64_t size = FStream->GetSize();
    // A negative DataLimit means no bound was computed, so the stream end is used.
    const int64_t limit = zip->DataLimit >= 0 ? zip->DataLimit : size;

    if (zip->Cut) {
        FCallBack->ExtractError(item, QStringLiteral("The item's data is not in the archive whole"));
        return;
    }
    uint8_t raw[ZipLocalHeaderSize];
    // The fixed header must lie wholly before both the stream end and the item's data limit.
    if (zip->LocalOffset < 0 || zip->LocalOffset + ZipLocalHeaderSize > std::min(size, limit)) {
        FCallBack->ExtractError(item, QStringLiteral("Error in local file header"));
        return;
    }
    ReadAt(zip->LocalOffset, raw, ZipLocalHeaderSize);
    TZipLocalHeader h;
    h.Decode(raw);
    if (h.Signature != ZipLocalSignature) {
        FCallBack->ExtractError(item, QStringLiteral("Error in local file header"));
        return;
    }
    // The local name must be the one the directory announced: readers that
    // trust one or the other would otherwise see two different archives.
    const int64_t nameStart = zip->LocalOffset + ZipLocalHeaderSize;
    // The lengths are compared before reading, so a local name of another length is refused
    // without being read.
    if (h.NameLength != zip->RawName.size() || nameStart + h.NameLength > size) {
        FCallBack->ExtractError(item, QStringLiteral("Error in local file header"));
        return;
    }
    QByteArray localName(h.NameLength, Qt::Uninitialized);
    ReadAt(nameStart, localName.data(), h.NameLength);
    if (localName != zip->RawName) {
        FCallBack->ExtractError(item, QStringLiteral("Error in local file header"));
        return;
    }

    const int64_t dataStart = nameStart + h.NameLength + h.ExtraLength;
    // The packed data must end by the data limit. When it does not, the message tells overlap (end
    // still inside the stream) from truncation.
    if (dataStart + zip->PackedSize > limit) {
        FCallBack->ExtractError(item, dataStart + zip->PackedSize <= size
                                          ? QStringLiteral("Item data overlaps another item")
                                          : QStringLiteral("Item data runs past the end of the archive"));
        return;
    }

    const TUnpackStreamFactory factory = UnpackMethod(zip->Method);
    if (!factory) {
        FCallBack->ExtractError(item, QStringLiteral("unsupported method"));
        return;
    }

    RefPtr<TStream> source = FStream;
    int64_t packed = zip->PackedSize;
    FStream->SetPosition(dataStart);
    if (zip->IsEncrypted()) {
        // The password check byte is the DOS time's high byte when sizes follow in a descriptor,
        // otherwise the CRC's high byte. PackInline writes it the same way.
        const uint8_t check = zip->HasDescriptor() ? uint8_t(zip->DosTime >> 8) : uint8_t(zip->Crc32 >> 24);
        QString password = FPassword;
        RefPtr<TZipPasswordStream> decrypt;
        // Tries the archive's password first, then asks the callback until one passes the header
        // check. An empty answer gives up with an error for this item only.
        for (;;) {
            if (!password.isEmpty()) {
                FStream->SetPosition(dataStart);
                decrypt = MakeRef<TZipPasswordStream>(FStream, EncodeZipText(password, zip->IsUtf8()));
                if (decrypt->ReadHeader(check))
                    break;
            }
            password = FCallBack->RequestText(item, atrPassword);
            if (password.isEmpty()) {
                FCallBack->ExtractError(item, QStringLiteral("Wrong password"));
                return;
            }
        }
        // The encryption header counts in the packed size, so the unpacker is given only what
        // follows it.
        packed -= ZipEncryptionHeaderSize;
        if (packed < 0)
            throw EUnpackError("Encrypted item is too short");
        source = decrypt;
    }

    RefPtr<TUnpackStream> unpack = factory(source, packed, zip->Size);
    unpack->SetOnPosition([this](int64_t position) { UnpackPosition(position); });
    RefPtr<TCrc32Stream> crc = MakeRef<TCrc32Stream>(unpack);
    // The callback reads the unpacked data through the CRC stream, so every byte it takes is
    // counted.
    FCallBack->ExtractData(item, *crc);
    // Whatever the receiver left unread still counts for the checksum.
    while (unpack->GetPosition() < unpack->GetSize())
        if (crc->Read(CopyBuffer(), CopyBufferSize - 1, CopyBufferSize, 0) <= 0)
            throw EUnpackError("Packed data is truncated");
    unpack->VerifyComplete();
    // A CRC mismatch is reported to the callback, not thrown.
    if (crc->Crc32() != zip->Crc32)
        FCallBack->ExtractError(item, QStringLiteral("CRC doesn' match"));
}

// ---------------------------------------------------------------------------
// Update

int64_t TZipArchive::ItemExtent(TZipItem* zip)
{
    uint8_t raw[ZipLocalHeaderSize];
    TZipLocalHeader h;
    try {
        ReadAt(zip->LocalOffset, raw, ZipLocalHeaderSize);
    } catch (const EArchiveBroken&) {
        throw EArchiveError("Is Archive Broken");
    }
    h.Decode(raw);
    if (h.Signature != ZipLocalSignature)
        throw EArchiveError("Is Archive Broken");
    // The header, name, extra field and data; any descriptor is added below.
    int64_t extent = int64_t(ZipLocalHeaderSize) + h.NameLength + h.ExtraLength + zip->PackedSize;
    if (zip->HasDescriptor()) {
        // The descriptor's signature is optional.
        uint8_t sig[4] = {};
        const int64_t at = zip->LocalOffset + extent;
        bool signed_ = false;
        if (at + 4 <= FStream->GetSize()) {
            ReadAt(at, sig, 4);
            signed_ = GetLE32(sig) == ZipDescriptorSignature;
        }
        // Without its signature the descriptor is four bytes shorter.
        extent += signed_ ? ZipDescriptorSize : ZipDescriptorSize - 4;
    }
    // Never into the next item: a damaged size must not cut into what stays.
    int64_t end = FStream->GetSize();
    if (zip->DataLimit >= 0 && zip->DataLimit >= zip->LocalOffset)
        end = std::min(end, zip->DataLimit);
    // For example, offset 1000, extent 600 and data limit 1400 give 400; a negative result becomes
    // 0.
    return std::max<int64_t>(0, std::min(extent, end - zip->LocalOffset));
}

void TZipArchive::Update(int level)
{
    RequireCallBack();
    RequireStream();

    TZipStructure& old = *FStructure;
    RefPtr<TZipStructure> fresh = NewZipStructure();
    fresh->Utf8 = old.Utf8;
    fresh->Comment = old.Comment;
    fresh->CallBack = FCallBack.get();
    fresh->ItemFactory = old.ItemFactory;

    // What goes, what stays, what comes.
    std::vector<TStreamBlock> blocks;
    std::vector<TZipItem*> kept;
    for (const RefPtr<TZipItem>& zip : old.Items) {
        TArchItem* item = zip->Item.get();
        // Items deleted, or re-added with amAdd, lose their old block. All others keep their data,
        // which only moves.
        if (item->HasMark(amDelete) || item->HasMark(amAdd)) {
            zip->BlockSize = ItemExtent(zip.get());
            blocks.push_back({zip->LocalOffset, zip->BlockSize});
        }
        else
            kept.push_back(zip.get());
    }
    std::vector<TNewItem> added;
    for (const RefPtr<TArchItem>& item : FPendingAdds) {
        // Marked items that are no longer in the tree, having no parent, are skipped.
        if (!item->HasMark(amAdd) || item->Parent() == nullptr)
            continue;
        TNewItem n;
        n.Item = item.get();
        n.Folder = item->IsFolder();
        added.push_back(std::move(n));
    }
    // Entry counts are 16 bits without Zip64, so ZipMax16 items or more are refused before the
    // stream is touched.
    if (kept.size() + added.size() >= ZipMax16)
        RaiseZip64("the number of items");

    const int64_t oldSize = FStream->GetSize();
    // The old directory and everything after it are removed; a fresh directory is written at the
    // end.
    if (old.CentralOffset >= 0 && old.CentralOffset <= oldSize)
        blocks.push_back({old.CentralOffset, oldSize - old.CentralOffset});

    const QString tempFolder = CreateTempFolder(true);
    RefPtr<TStreamUtil> util;
    try {
        RefPtr<TFileStream> journal =
            TFileStream::CreateWithMode(tempFolder + QStringLiteral("temp.tmp"), CREATE_ALWAYS, 0,
                                        GENERIC_READ | GENERIC_WRITE);
        // The journal in a temporary folder is what lets TStreamUtil undo the in-place moves on
        // failure.
        util = MakeRef<TStreamUtil>(FStream, journal);
        util->SetHooks(this);
        FCallBack->TotalProgress().SetPhase(TArchiveProgress::apUpdateMove);
        try {
            util->RemoveBlocks(blocks);
        } catch (const EStreamUtilAbort&) {
            throw EArchiveAbort("User aborted");
        }

        std::vector<int64_t> offsets;
        offsets.reserve(kept.size() + added.size());
        for (TZipItem* zip : kept)
            offsets.push_back(util->MovedOffset(zip->LocalOffset));

        for (TNewItem& n : added) {
            RefPtr<TZipItem> zip = MakeRef<TZipItem>();
            zip->Item = RefPtr<TArchItem>(n.Item);
            // The tree path with '/' separators, plus a trailing '/' for folders.
            zip->StoredName = QString(n.Item->FullPath()).replace(u'\\', u'/') + (n.Folder ? QStringLiteral("/") : QString());
            // UTF-8 is used once the archive already uses it, or when this name needs it.
            const bool utf8 = fresh->Utf8 != 0 || ZipTextNeedsUtf8(zip->StoredName);
            n.Name = EncodeZipText(zip->StoredName, utf8);
            zip->RawName = n.Name;
            if (n.Name.size() > ZipMax16)
                throw EArchiveError("Item name is too long: \"" + Utf8(zip->StoredName) + "\"");
            zip->Flags = utf8 ? ZipFlagUtf8 : 0;
            zip->HostSystem = utf8 ? ZipHostNtfs : ZipHostDos;
            // Folders are never encrypted. Encrypted files always get the descriptor flag, since
            // PackInline writes their CRC and sizes after the data.
            n.Encrypted = FPasswordInUse && !n.Folder;
            if (n.Encrypted)
                zip->Flags |= ZipFlagEncrypted | ZipFlagDescriptor;
            // Level 0 or below stores; any higher level deflates.
            zip->Method = n.Folder || level <= 0 ? ZipMethodStored : ZipMethodDeflated;
            SystemTimeToDos(n.Item->Modified, zip->DosDate, zip->DosTime);
            zip->ExternalAttributes = ExternalOfItemAttributes(n.Item->Attributes());
            n.Zip = zip;
        }

        FCallBack->TotalProgress().SetPhase(TArchiveProgress::apUpdateWrite);
        WriteNewItems(added, level);
        // Headers written before their sizes were known get their final CRC and sizes here.
        RewriteLocalHeaders(added);

        std::vector<TZipItem*> all = kept;
        for (const TNewItem& n : added) {
            all.push_back(n.Zip.get());
            offsets.push_back(n.Zip->LocalOffset);
        }
        WriteCentralDirectory(*fresh, all, offsets);

        // Success: the new structure takes over.
        for (size_t i = 0; i < kept.size(); ++i)
            kept[i]->LocalOffset = offsets[i];
        for (TZipItem* zip : all)
            fresh->Items.push_back(RefPtr<TZipItem>(zip));
    } catch (...) {
        try {
            if (util)
                util->Rollback();
            else
                FStream->SetSize(oldSize);
        } catch (const std::exception& e) {
            ReportAssertion(std::string("Archive roll-back failed: ") + e.what(), "wpZipArchiver", __LINE__);
        }
        ReleaseTempFolder(tempFolder);
        throw;
    }
    ReleaseTempFolder(tempFolder);

    // Records are linked to their items only now, so after a failure the items still point at
    // their old records.
    for (const RefPtr<TZipItem>& zip : fresh->Items)
        zip->Item->FormatItem = zip.get();
    FStructure = fresh;
    RemoveDeletedRecursive();
    ForgetLastFolder();
    for (const RefPtr<TZipItem>& zip : FStructure->Items) {
        TArchItem* item = zip->Item.get();
        ClearOwnMark(item, amAdd);
        item->SetAttributes(uint16_t(item->Attributes() & ~aiNew));
    }
    FPendingAdds.clear();
    FPendingSet.clear();
}

void TZipArchive::WriteLocalHeader(TNewItem& n)
{
    // A new header always goes at the current end of the stream.
    const int64_t offset = FStream->GetSize();
    uint8_t* buffer = CopyBuffer();
    const int64_t length = BuildLocalHeader(n, offset, buffer);
    WriteAt(offset, buffer, length);
}

int64_t TZipArchive::BuildLocalHeader(TNewItem& n, int64_t offset, uint8_t* buffer)
{
    TZipItem& zip = *n.Zip;
    // The offset must fit the header's 32-bit field.
    if (offset >= int64_t(ZipMax32))
        RaiseZip64("the archive's size");
    zip.LocalOffset = offset;
    TZipLocalHeader h;
    h.Flags = zip.Flags;
    h.Method = zip.Method;
    h.Time = zip.DosTime;
    h.Date = zip.DosDate;
    h.NameLength = uint16_t(n.Name.size());
    // Items packed ahead already have their final CRC and sizes, so their header never needs
    // rewriting.
    if (n.Packed) {
        h.Crc32 = zip.Crc32;
        h.PackedSize = uint32_t(zip.PackedSize);
        h.Size = uint32_t(zip.Size);
        n.HeaderFinal = true;
    } else if (!n.Encrypted) {
        // Provisional: rewritten once the item is packed.
        const int64_t source = n.Item->SourceSize();
        // A 5000-byte source gets 5000 in both size fields. An unknown (negative) or too large
        // source gets 0, and encrypted items keep zeros.
        const uint32_t provisional = source > 0 && source < int64_t(ZipMax32) ? uint32_t(source) : 0;
        h.PackedSize = provisional;
        h.Size = provisional;
    }
    h.Encode(buffer);
    std::memcpy(buffer + ZipLocalHeaderSize, n.Name.constData(), size_t(n.Name.size()));
    // No extra field is written, so the data starts right after the name.
    n.DataStart = offset + ZipLocalHeaderSize + n.Name.size();
    return ZipLocalHeaderSize + n.Name.size();
}

void TZipArchive::PackInline(TNewItem& n, int zlibLevel)
{
    TZipItem& zip = *n.Zip;
    WriteLocalHeader(n);
    if (n.Folder) {
        zip.Crc32 = 0;
        zip.Size = zip.PackedSize = 0;
        return;
    }
    const TPackStreamFactory factory = PackMethod(zip.Method);
    if (!factory)
        throw EArchiveError("unsupported method");
    FStream->SetPosition(n.DataStart);
    RefPtr<TStream> target = FStream;
    if (n.Encrypted) {
        RefPtr<TZipPasswordStream> encrypt =
            MakeRef<TZipPasswordStream>(FStream, EncodeZipText(FPassword, zip.IsUtf8()));
        // The high byte of this value is the DOS time's high byte, which ExtractOne checks for
        // items with a descriptor.
        encrypt->WriteHeader(uint32_t(zip.DosTime) << 16);
        target = encrypt;
    }
    RefPtr<TPackStream> pack = factory(target, zlibLevel);
    pack->SetOnPosition([this](int64_t position) { PackPosition(position); });
    RefPtr<TCrc32Stream> crc = MakeRef<TCrc32Stream>(pack);
    FCallBack->PackData(n.Item, *crc);
    pack->Finish();
    // Size is what the callback wrote into the packer. PackedSize is how far the stream moved from
    // DataStart, encryption header included.
    zip.Crc32 = crc->Crc32();
    zip.Size = pack->GetPosition();
    zip.PackedSize = FStream->GetPosition() - n.DataStart;
    if (n.Encrypted) {
        uint8_t descriptor[ZipDescriptorSize];
        PutLE32(descriptor, ZipDescriptorSignature);
        PutLE32(descriptor + 4, zip.Crc32);
        PutLE32(descriptor + 8, uint32_t(zip.PackedSize));
        PutLE32(descriptor + 12, uint32_t(zip.Size));
        // The descriptor, with its signature, sits right after the data, where ItemExtent looks
        // for it.
        WriteAt(n.DataStart + zip.PackedSize, descriptor, ZipDescriptorSize);
    }
}

// Packs items on worker threads into memory while the calling thread writes
// them out in order. The items are cut into batches of consecutive items
// (many small ones, or one large one): a worker takes a whole batch at a
// time and the writer waits per batch, so a lock is taken and a thread woken
// per batch, never per item, and only when somebody waits. At most Window
// batches are ahead of the writer, holding at most MemoryBudget bytes of
// their sources besides the batch the writer waits for.
class TZipArchive::TParallelPacker {
public:
    TParallelPacker(TZipArchive& archive, std::vector<TNewItem>& items, int threads, int zlibLevel)
        : FArchive(archive), FItems(items), FLevel(zlibLevel), FWindow(size_t(threads) * 2)
    {
        FBatchOf.resize(items.size());
        int64_t bytes = 0;
        for (size_t i = 0; i < items.size(); ++i) {
            const int64_t weight = Weight(i);
            // A new batch starts when the current one holds BatchItems items, or when this item
            // would take it past BatchBytes. Two 600 KB items land in two batches, and a 5 MB item
            // starts one of its own.
            if (FBatches.empty() || FBatches.back().Last + 1 - FBatches.back().First >= BatchItems ||
                bytes + weight > BatchBytes) {
                FBatches.push_back({i, i, 0});
                bytes = 0;
            }
            TBatch& batch = FBatches.back();
            batch.Last = i;
            batch.Weight += weight;
            bytes += weight;
            FBatchOf[i] = FBatches.size() - 1;
        }
        // One done flag per batch, all false to begin with.
        FDone.reset(new bool[FBatches.size()]());
        for (int i = 0; i < threads; ++i)
            FThreads.emplace_back([this] { Work(); });
    }

    ~TParallelPacker() { Stop(); }

    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FStopping = true;
        }
        FWork.notify_all();
        // Workers finish the batch they hold before they see the stop flag; batches not yet taken
        // are never packed.
        for (std::thread& t : FThreads)
            if (t.joinable())
                t.join();
        FThreads.clear();
    }

    // Waits until item index is packed (or left to the writer).
    void WaitFor(size_t index)
    {
        const size_t batch = FBatchOf[index];
        // Batches already seen as done need no lock, since FCheckedDone is touched only by the
        // writer.
        if (batch < FCheckedDone)
            return;
        std::unique_lock<std::mutex> lock(FMutex);
        // Recording the awaited batch lets a worker notify only when it finishes that very batch.
        FWriterWaitsFor = batch;
        FWriterDone.wait(lock, [&] { return FDone[batch]; });
        FWriterWaitsFor = NoBatch;
        FCheckedDone = batch + 1;
    }

    // The writer is done with item index: its memory can go; after the last
    // item of a batch, the window moves.
    void Written(size_t index)
    {
        // Frees the packed copy as soon as the writer has copied it into its buffer.
        FItems[index].Packed = nullptr;
        const size_t batch = FBatchOf[index];
        if (index != FBatches[batch].Last)
            return;
        bool wake;
        {
            std::lock_guard<std::mutex> lock(FMutex);
            // Returns the batch's weight to the budget and slides the window. Idle workers are
            // woken only if any are waiting.
            FInFlight -= FBatches[batch].Weight;
            FWrittenBatches = batch + 1;
            wake = FIdleWorkers > 0;
        }
        if (wake)
            FWork.notify_all();
    }

private:
    struct TBatch {
        size_t First;
        size_t Last;
        int64_t Weight;
    };

    void Work()
    {
        for (;;) {
            size_t batch;
            {
                std::unique_lock<std::mutex> lock(FMutex);
                // The next batch the writer needs is always taken; others only
                // within the window and while the memory budget allows.
                auto ready = [&] {
                    return FStopping ||
                           (FNextBatch < FBatches.size() && FNextBatch < FWrittenBatches + FWindow &&
                            (FNextBatch == FWrittenBatches ||
                             FInFlight + FBatches[FNextBatch].Weight <= MemoryBudget));
                };
                if (!ready()) {
                    ++FIdleWorkers;
                    FWork.wait(lock, ready);
                    --FIdleWorkers;
                }
                if (FStopping)
                    return;
                // Batches are handed out strictly in order.
                batch = FNextBatch++;
                FInFlight += FBatches[batch].Weight;
            }
            for (size_t i = FBatches[batch].First; i <= FBatches[batch].Last; ++i) {
                TNewItem& n = FItems[i];
                // These items are left for the writer to pack inline on its own thread.
                if (n.Folder || n.Item->SourceSize() < 0 || n.Item->SourceSize() > ParallelItemLimit) {
                    n.Inline = true;
                    continue;
                }
                try {
                    Pack(n);
                } catch (...) {
                    // The error is stored and rethrown by the writer when it reaches this item, so
                    // failures surface in item order.
                    n.Error = std::current_exception();
                }
            }
            bool wake;
            {
                std::lock_guard<std::mutex> lock(FMutex);
                FDone[batch] = true;
                wake = FWriterWaitsFor == batch;
            }
            if (wake)
                FWriterDone.notify_one();
        }
    }

    void Pack(TNewItem& n)
    {
        TZipItem& zip = *n.Zip;
        const TPackStreamFactory factory = FArchive.PackMethod(zip.Method);
        if (!factory)
            throw EArchiveError("unsupported method");
        RefPtr<TMemoryStream> memory = MakeRef<TMemoryStream>();
        RefPtr<TPackStream> pack = factory(memory, FLevel);
        TArchiveCallBack* callBack = FArchive.FCallBack.get();
        // Workers do not report progress; they only check for abort, which becomes this item's
        // stored error.
        pack->SetOnPosition([callBack](int64_t) {
            if (callBack->Aborted())
                throw EArchiveAbort("User aborted");
        });
        RefPtr<TCrc32Stream> crc = MakeRef<TCrc32Stream>(pack);
        callBack->PackData(n.Item, *crc);
        pack->Finish();
        zip.Crc32 = crc->Crc32();
        zip.Size = pack->GetPosition();
        zip.PackedSize = memory->GetSize();
        n.Packed = memory;
    }

    // Packed items wait in memory for the writer: at most this many bytes of
    // their sources at once (besides the batch the writer waits for).
    static constexpr int64_t MemoryBudget = 128 * 1024 * 1024;
    // A batch: at most this many items, and no more source bytes than this
    // unless a single item is larger.
    static constexpr size_t BatchItems = 256;
    static constexpr int64_t BatchBytes = 1024 * 1024;
    static constexpr size_t NoBatch = SIZE_MAX;

    int64_t Weight(size_t index) const
    {
        const int64_t size = FItems[index].Item->SourceSize();
        // Items left to the writer weigh 0 against the budget.
        return size > 0 && size <= ParallelItemLimit ? size : 0;
    }

    TZipArchive& FArchive;
    std::vector<TNewItem>& FItems;
    int FLevel;
    size_t FWindow;
    std::vector<TBatch> FBatches;
    std::vector<size_t> FBatchOf;
    std::unique_ptr<bool[]> FDone;  // guarded by FMutex
    size_t FNextBatch = 0;
    size_t FWrittenBatches = 0;
    size_t FCheckedDone = 0;  // the writer's own: batches it has seen done
    size_t FWriterWaitsFor = NoBatch;
    int FIdleWorkers = 0;
    int64_t FInFlight = 0;
    bool FStopping = false;
    std::mutex FMutex;
    std::condition_variable FWork;
    std::condition_variable FWriterDone;
    std::vector<std::thread> FThreads;
};

void TZipArchive::WriteNewItems(std::vector<TNewItem>& items, int level)
{
    const int zlibLevel = ZlibLevelOfPackLevel(level);
    TArchiveProgress& total = FCallBack->TotalProgress();
    int64_t maximum = 0;
    for (const TNewItem& n : items)
        maximum += std::max<int64_t>(n.Item->SourceSize(), 0);
    total.SetMaximum(maximum);
    FRunningCount = 0;

    // Packing is parallel only with several items, more than one thread, no password, a level
    // above storing, and the callback's consent.
    const bool parallel = FPackThreads > 1 && items.size() > 1 && !FPasswordInUse && level > 0 &&
                          FCallBack->ParallelPacking();
    std::unique_ptr<TParallelPacker> packer;
    if (parallel)
        packer.reset(new TParallelPacker(*this, items, std::min<int>(FPackThreads, int(items.size())), zlibLevel));

    // Items packed ahead go out through one buffer: the headers and data of
    // many small items in one write.
    std::vector<uint8_t> pending;
    int64_t pendingAt = 0;
    auto flushPending = [&] {
        if (!pending.empty())
            WriteAt(pendingAt, pending.data(), int64_t(pending.size()));
        pending.clear();
    };

    for (size_t i = 0; i < items.size(); ++i) {
        TNewItem& n = items[i];
        CheckAbort("User aborted");
        FCallBack->SetCurrentItem(n.Item);
        FCallBack->ItemProgress().SetMaximum(std::max<int64_t>(n.Item->SourceSize(), 0));
        FCallBack->Notify(n.Item, anItemStart);
        CheckAbort("User aborted");
        FItemBase = FRunningCount;
        if (packer) {
            packer->WaitFor(i);
            if (n.Error)
                std::rethrow_exception(n.Error);
        }
        if (n.Packed) {
            // The buffer's stream position is fixed when it takes its first item; later items
            // follow it contiguously.
            if (pending.empty())
                pendingAt = FStream->GetSize();
            const size_t at = pending.size();
            const int64_t data = n.Packed->GetSize();
            pending.resize(at + ZipLocalHeaderSize + size_t(n.Name.size()) + size_t(data));
            // Header offsets inside the buffer are computed as if the buffer were already written
            // at pendingAt.
            BuildLocalHeader(n, pendingAt + int64_t(at), pending.data() + at);
            std::memcpy(pending.data() + at + ZipLocalHeaderSize + n.Name.size(), n.Packed->Memory(), size_t(data));
            packer->Written(i);
            // The buffer is flushed once it reaches CopyBufferSize; one large item can make it
            // much bigger than that.
            if (pending.size() >= size_t(CopyBufferSize))
                flushPending();
        } else {
            // Buffered items must reach the stream first, because inline packing writes at the
            // stream's current end.
            flushPending();
            PackInline(n, zlibLevel);
            if (packer)
                packer->Written(i);
        }
        CheckAbort("User aborted");
        // Sizes are checked after writing, so Update rolls back an archive whose item is too
        // large.
        if (n.Zip->Size >= int64_t(ZipMax32) || n.Zip->PackedSize >= int64_t(ZipMax32))
            RaiseZip64("an item's size");
        // The block runs from the header to the end of the data, plus the descriptor for encrypted
        // items.
        n.Zip->BlockSize = n.DataStart - n.Zip->LocalOffset + n.Zip->PackedSize + (n.Encrypted ? ZipDescriptorSize : 0);
        n.Item->Size = n.Zip->Size;
        n.Item->PackedSize = n.Zip->PackedSize;
        FRunningCount += std::max<int64_t>(n.Item->SourceSize(), 0);
        total.SetPosition(FRunningCount);
        FCallBack->Notify(n.Item, anItemDone);
    }
    flushPending();
    FCallBack->SetCurrentItem(nullptr);
    if (packer)
        packer->Stop();
}

void TZipArchive::RewriteLocalHeaders(const std::vector<TNewItem>& items)
{
    uint8_t fields[12];
    for (const TNewItem& n : items) {
        // Encrypted items carry their sizes in the descriptor, folders have zeros, and items
        // packed ahead were written final, so none of these is rewritten.
        if (n.Encrypted || n.Folder || n.HeaderFinal)
            continue;
        const TZipItem& zip = *n.Zip;
        PutLE32(fields, zip.Crc32);
        PutLE32(fields + 4, uint32_t(zip.PackedSize));
        PutLE32(fields + 8, uint32_t(zip.Size));
        // The 12 bytes starting at offset 14 of the header take the CRC, packed size and size, in
        // the order the fields were filled.
        FStream->SetPosition(zip.LocalOffset + 14);
        if (FStream->Write(fields, 11, 12, 0) != 12)
            throw EArchiveError("Can't update local file header");
    }
}

void TZipArchive::WriteCentralDirectory(TZipStructure& structure, const std::vector<TZipItem*>& items,
                                        const std::vector<int64_t>& offsets)
{
    const int64_t start = FStream->GetSize();
    if (start >= int64_t(ZipMax32))
        RaiseZip64("the archive's size");
    // An upper bound: every entry with the largest comment, plus the end record with the largest
    // archive comment. The buffer itself is capped at WorkBufferSize.
    int64_t needed = ZipEndRecordSize + 0xFFFF;
    for (const TZipItem* zip : items)
        needed += ZipCentralHeaderSize + zip->RawName.size() + 0xFFFF;
    const int64_t capacity = std::min<int64_t>(needed, TZipStructure::WorkBufferSize);
    uint8_t* buffer = structure.WorkBuffer(capacity);
    int64_t used = 0;
    int64_t position = start;
    auto flush = [&] {
        WriteAt(position, buffer, used);
        position += used;
        used = 0;
    };
    for (size_t i = 0; i < items.size(); ++i) {
        const TZipItem& zip = *items[i];
        const QByteArray name = zip.RawName;
        const QByteArray comment = zip.Item->Comment.isEmpty()
                                       ? QByteArray()
                                       : EncodeZipText(zip.Item->Comment, zip.IsUtf8()).left(ZipMax16);
        const int64_t entrySize = ZipCentralHeaderSize + name.size() + comment.size();
        // The buffer is flushed before an entry that would not fit in its remaining space.
        if (used + entrySize > capacity)
            flush();
        TZipCentralHeader h;
        h.VersionMadeBy = uint16_t((uint16_t(zip.HostSystem) << 8) | zip.VersionMadeBy);
        h.VersionNeeded = zip.VersionNeeded;
        h.Flags = zip.Flags;
        h.Method = zip.Method;
        h.Time = zip.DosTime;
        h.Date = zip.DosDate;
        h.Crc32 = zip.Crc32;
        h.PackedSize = uint32_t(zip.PackedSize);
        h.Size = uint32_t(zip.Size);
        h.NameLength = uint16_t(name.size());
        h.CommentLength = uint16_t(comment.size());
        h.ExternalAttributes = zip.ExternalAttributes;
        h.LocalOffset = uint32_t(offsets[i]);
        h.Encode(buffer + used);
        std::memcpy(buffer + used + ZipCentralHeaderSize, name.constData(), size_t(name.size()));
        std::memcpy(buffer + used + ZipCentralHeaderSize + name.size(), comment.constData(), size_t(comment.size()));
        used += entrySize;
    }
    flush();
    const int64_t centralSize = position - start;
    if (centralSize >= int64_t(ZipMax32) || position >= int64_t(ZipMax32))
        RaiseZip64("the central directory");

    QByteArray comment = EncodeZipText(structure.Comment, structure.Utf8 != 0).left(ZipMax16);
    // An end signature inside the comment would be taken for the end record
    // by every reader that searches backwards: the comment ends before it.
    const qsizetype fake = comment.indexOf(QByteArray::fromRawData("PK\x05\x06", 4));
    if (fake >= 0)
        comment.truncate(fake);
    if (ZipEndRecordSize + comment.size() > TZipStructure::WorkBufferSize)
        throw EArchiveError("Buffer is too small");
    TZipEndRecord end;
    // Counts are clamped to 16 bits; Update has already refused ZipMax16 items or more.
    end.DiskEntries = end.TotalEntries = uint16_t(std::min<size_t>(items.size(), ZipMax16));
    end.CentralSize = uint32_t(centralSize);
    // An empty directory says offset 0 whatever precedes it: readers (ours
    // too) take an empty directory at another offset for a damaged one.
    end.CentralOffset = items.empty() ? 0 : uint32_t(start);
    end.CommentLength = uint16_t(comment.size());
    end.Encode(buffer);
    std::memcpy(buffer + ZipEndRecordSize, comment.constData(), size_t(comment.size()));
    used = ZipEndRecordSize + comment.size();
    flush();
    // Truncates anything left beyond the end record, for example when the new archive is shorter
    // than the old one.
    FStream->SetSize(position);
    structure.CentralOffset = start;
    structure.CentralSize = centralSize;
}
