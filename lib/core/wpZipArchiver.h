#pragma once
// TZipArchive: reads, extracts and updates zip archives (PKWARE 2.0 features:
// stored and deflated items, traditional encryption; no Zip64) on a stream.
//
// The directory is read from the central directory; when that is damaged the
// items are recovered from a scan of the local headers (Structure()->Recovered
// tells; EndRecordMissing when there was no end record at all). The scan
// skips each item's data; an item whose data runs past the end of the stream
// ends it, and with an item whose sizes come in a descriptor that is never
// found it is marked Cut and never extracted. Extraction hands each item's
// plain bytes to the callback through a CRC-32 check; problems of one item go
// to the callback's ExtractError and the run goes on. Update cuts removed
// items out of the stream in place (with a roll-back journal in a private
// temporary folder), appends the new items and writes a new central
// directory; when anything fails the stream is put back as it was. New items
// may be packed on worker threads, in batches of consecutive items, and are
// written in their order.

#include "kdArchive.h"
#include "kdPackMethod.h"
#include "kdUnpackMethod.h"
#include "kdZipTypes.h"
#include "wpStreamUtils.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

class TZipArchive : public TArchive, protected IStreamUtilHooks {
public:
    KD_CLASS(TZipArchive)

    static constexpr int32_t CopyBufferSize = 0x100000;
    // Items whose source is larger than this are packed on the writing thread
    // even when packing runs in parallel (they would be held in memory).
    static constexpr int64_t ParallelItemLimit = 64 * 1024 * 1024;
    // Method numbers with a table entry; every higher number (up to 65535)
    // has none, as no method above 12 is ever registered.
    static constexpr uint16_t MethodTableSize = 16;

    TZipArchive();
    void Dispose() override;

    RefPtr<TStream> GetStream() override { return FStream; }
    // The archive does not own the stream's content: it reads and writes it
    // in place. Setting a stream forgets the items read before.
    void SetStream(RefPtr<TStream> stream) override;
    QString GetFileName() override { return QString(); }
    // Stops with the assertion "Zip Files are not supported, use Streams".
    void SetFileName(const QString& name) override;
    TArchItem* AddItem(const QString& path, int64_t sourceSize) override;
    void ReadDirectory() override;
    void Extract() override;
    void Update(int level) override;
    // Clears the structure, then the item tree.
    void Close() override;

    TZipStructure* Structure() const { return FStructure.get(); }
    // The zip record of an item read or written, nil for an implicit folder.
    static TZipItem* ZipItemOf(const TArchItem* item);

    // The password for encrypted items (empty: none). With a password, new
    // items are written encrypted.
    void SetPassword(const QString& password);
    bool PasswordInUse() const { return FPasswordInUse; }

    // Worker threads for packing new items when the callback allows it
    // (1: everything on the calling thread). The archive's layout is the same
    // either way.
    void SetPackThreads(int threads) { FPackThreads = threads < 1 ? 1 : threads; }
    int PackThreads() const { return FPackThreads; }

    // The method tables by zip method number (nil: not supported).
    TPackStreamFactory PackMethod(uint16_t method) const
    {
        return method < MethodTableSize ? FPackMethods[method] : nullptr;
    }
    TUnpackStreamFactory UnpackMethod(uint16_t method) const
    {
        return method < MethodTableSize ? FUnpackMethods[method] : nullptr;
    }

protected:
    ~TZipArchive() override;

    // Block-move progress of the update (the journal's hooks); true stops it.
    bool BlockMoveProgress(int64_t position, int64_t count) override;
    void BlockMoveDone(int64_t position, int64_t count) override;
    // Position hooks of the pack and unpack streams: progress, then "User
    // aborted" when the callback asks to stop.
    virtual void PackPosition(int64_t position);
    virtual void UnpackPosition(int64_t position);
    // Finds or makes the item for a name read from the archive ('/' between
    // components; a trailing '/' makes a folder). A name that is there twice
    // raises EArchiveError.
    virtual TArchItem* ItemForName(const QString& name);
    // The structure's item factory, when it has one.
    TArchItem* CreateItem(const QString& name, TArchItem* parent) override;

private:
    struct TNewItem;
    class TParallelPacker;

    void RequireStream() const;
    uint8_t* CopyBuffer();
    void CheckAbort(const char* text) const;
    void ReadAt(int64_t position, void* buffer, int64_t count);
    void WriteAt(int64_t position, const void* buffer, int64_t count);

    void ReadCentralDirectory(int64_t size);
    void ScanLocalHeaders(int64_t size);
    // Each item's data ends at the next local header, the last one's at end.
    void ComputeDataLimits(int64_t end);
    void LinkZipItem(TZipItem* zip, TArchItem* item, bool folder);

    void ExtractOne(TZipItem* zip);

    int64_t ItemExtent(TZipItem* zip);
    void WriteNewItems(std::vector<TNewItem>& items, int level);
    void WriteLocalHeader(TNewItem& item);
    // The local header of an item standing at offset, into buffer (room for
    // the header and the name); its length.
    int64_t BuildLocalHeader(TNewItem& item, int64_t offset, uint8_t* buffer);
    void PackInline(TNewItem& item, int zlibLevel);
    void RewriteLocalHeaders(const std::vector<TNewItem>& items);
    void WriteCentralDirectory(TZipStructure& structure, const std::vector<TZipItem*>& items,
                               const std::vector<int64_t>& offsets);

    RefPtr<TStream> FStream;
    RefPtr<TZipStructure> FStructure;
    TPackStreamFactory FPackMethods[MethodTableSize] = {};
    TUnpackStreamFactory FUnpackMethods[MethodTableSize] = {};
    QString FPassword;
    bool FPasswordInUse = false;
    int64_t FRunningCount = 0;  // bytes done, for the total progress
    int64_t FItemBase = 0;      // running count when the current item began
    std::unique_ptr<uint8_t[]> FCopyBuffer;
    std::vector<RefPtr<TArchItem>> FPendingAdds;  // in the order added
    std::unordered_set<const TArchItem*> FPendingSet;
    int FPackThreads = 1;
};
