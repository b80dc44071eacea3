#pragma once
// Zip records and the zip directory: the on-disk headers (little-endian), the
// item and structure objects of a zip archive, the coding of stored names and
// the traditional PKWARE encryption stream.

#include "kdArchive.h"
#include "wpStreamUtils.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// ---------------------------------------------------------------------------
// Constants of the format

constexpr uint32_t ZipLocalSignature = 0x04034B50u;
constexpr uint32_t ZipCentralSignature = 0x02014B50u;
constexpr uint32_t ZipEndSignature = 0x06054B50u;
constexpr uint32_t ZipDescriptorSignature = 0x08074B50u;
constexpr uint32_t Zip64LocatorSignature = 0x07064B50u;

constexpr int ZipLocalHeaderSize = 30;
constexpr int ZipCentralHeaderSize = 46;
constexpr int ZipEndRecordSize = 22;
constexpr int ZipDescriptorSize = 16;
constexpr int Zip64LocatorSize = 20;
constexpr int ZipEncryptionHeaderSize = 12;

// What we write: PKWARE 2.0 features (stored and deflated, no Zip64).
constexpr uint16_t ZipVersion = 20;

constexpr uint16_t ZipFlagEncrypted = 0x0001;
constexpr uint16_t ZipFlagDescriptor = 0x0008;
constexpr uint16_t ZipFlagUtf8 = 0x0800;

constexpr uint16_t ZipMethodStored = 0;
constexpr uint16_t ZipMethodDeflated = 8;

// Host systems of the version-made-by field whose external attributes hold
// DOS attribute bits; 3 is Unix (mode bits in the high 16 bits).
constexpr uint8_t ZipHostDos = 0;
constexpr uint8_t ZipHostUnix = 3;
// Written for names with the UTF-8 flag: Info-ZIP's unzip converts the names
// of a FAT (0) entry from an OEM code page even when the flag is set, and so
// would garble them; NTFS entries keep the same DOS attribute bits.
constexpr uint8_t ZipHostNtfs = 11;

// 32-bit fields at this value, and entry counts at 0xFFFF, mean "see the
// Zip64 records": we neither write nor read those.
constexpr uint32_t ZipMax32 = 0xFFFFFFFFu;
constexpr uint16_t ZipMax16 = 0xFFFF;

inline uint16_t GetLE16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t GetLE32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void PutLE16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void PutLE32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// ---------------------------------------------------------------------------
// Records

struct TZipLocalHeader {
    uint32_t Signature = ZipLocalSignature;
    uint16_t VersionNeeded = ZipVersion;
    uint16_t Flags = 0;
    uint16_t Method = 0;
    uint16_t Time = 0;
    uint16_t Date = 0;
    uint32_t Crc32 = 0;
    uint32_t PackedSize = 0;
    uint32_t Size = 0;
    uint16_t NameLength = 0;
    uint16_t ExtraLength = 0;

    void Decode(const uint8_t* p);
    void Encode(uint8_t* p) const;
};

struct TZipCentralHeader {
    uint32_t Signature = ZipCentralSignature;
    uint16_t VersionMadeBy = ZipVersion;
    uint16_t VersionNeeded = ZipVersion;
    uint16_t Flags = 0;
    uint16_t Method = 0;
    uint16_t Time = 0;
    uint16_t Date = 0;
    uint32_t Crc32 = 0;
    uint32_t PackedSize = 0;
    uint32_t Size = 0;
    uint16_t NameLength = 0;
    uint16_t ExtraLength = 0;
    uint16_t CommentLength = 0;
    uint16_t DiskNumber = 0;
    uint16_t InternalAttributes = 0;
    uint32_t ExternalAttributes = 0;
    uint32_t LocalOffset = 0;

    void Decode(const uint8_t* p);
    void Encode(uint8_t* p) const;
};

struct TZipEndRecord {
    uint32_t Signature = ZipEndSignature;
    uint16_t DiskNumber = 0;
    uint16_t CentralDisk = 0;
    uint16_t DiskEntries = 0;
    uint16_t TotalEntries = 0;
    uint32_t CentralSize = 0;
    uint32_t CentralOffset = 0;
    uint16_t CommentLength = 0;

    void Decode(const uint8_t* p);
    void Encode(uint8_t* p) const;
};

// ---------------------------------------------------------------------------
// Stored names and comments

// Whether a text needs the UTF-8 flag: anything outside ASCII. ASCII texts
// are the same bytes in the OEM code page and in UTF-8.
bool ZipTextNeedsUtf8(const QString& text);
// UTF-8 (the standard form other zip tools read, four bytes for a character
// outside the BMP) when utf8 is set, else the OEM code page 866.
QByteArray EncodeZipText(const QString& text, bool utf8);
QString DecodeZipText(const QByteArray& bytes, bool utf8);

// ---------------------------------------------------------------------------
// Items and the structure

class TZipSimpleItem : public TRefObject {
public:
    KD_CLASS(TZipSimpleItem)

    void Dispose() override;

    RefPtr<TArchItem> Item;
    int64_t LocalOffset = 0;
    // The item's whole extent in the stream (for block removal), 0 unknown.
    int64_t BlockSize = 0;
};

class TZipItem : public TZipSimpleItem {
public:
    KD_CLASS(TZipItem)

    uint16_t Method = ZipMethodStored;
    uint16_t Flags = 0;
    uint8_t VersionMadeBy = ZipVersion;  // the low byte: the format version
    uint8_t HostSystem = ZipHostDos;     // the high byte
    uint16_t VersionNeeded = ZipVersion;
    uint32_t Crc32 = 0;
    QString StoredName;  // as stored, '/' separators
    QByteArray RawName;  // the name's bytes in the archive
    uint32_t ExternalAttributes = 0;
    uint16_t DosDate = 0;
    uint16_t DosTime = 0;
    int64_t Size = 0;
    int64_t PackedSize = 0;
    // Where the item's data must end: the next item's local header or the
    // central directory; -1 when not known (after a recovery scan).
    int64_t DataLimit = -1;
    // Found by the scan of local headers without its data whole: the archive
    // ends inside it, or the descriptor with its sizes never came.
    bool Cut = false;

    bool IsEncrypted() const { return (Flags & ZipFlagEncrypted) != 0; }
    bool HasDescriptor() const { return (Flags & ZipFlagDescriptor) != 0; }
    bool IsUtf8() const { return (Flags & ZipFlagUtf8) != 0; }
    // A symbolic link as Unix zip tools store one, or a reparse point.
    bool IsLink() const;
};

class TZipStructure : public TZipSimpleItem {
public:
    KD_CLASS(TZipStructure)

    static constexpr int32_t WorkBufferSize = 0x100000;

    // Makes the archive item for one path component read from the archive
    // (nil: the archive's own kind).
    using TItemFactory = std::function<TArchItem*(const QString& name, TArchItem* parent)>;

    void Dispose() override;

    // The format version this structure writes (at least 20).
    virtual uint16_t VersionNeeded() const { return ZipVersion; }

    // The work buffer (at most 1 MB), made on first use and grown to needed.
    uint8_t* WorkBuffer(int64_t needed = WorkBufferSize);

    std::vector<RefPtr<TZipItem>> Items;
    int64_t CentralOffset = -1;  // -1: not known (new archive or recovered)
    int64_t CentralSize = 0;
    QString Comment;
    uint8_t Utf8 = 0;  // names were read with the UTF-8 flag
    QChar Separator = u'/';
    TArchiveCallBack* CallBack = nullptr;  // borrowed
    TItemFactory ItemFactory;
    // Set when the directory could not be read and the items come from a
    // scan of the local headers; the reason is the error that started it.
    bool Recovered = false;
    // Of a recovery: no end record was found at all (an archive cut short),
    // rather than one that does not fit its directory.
    bool EndRecordMissing = false;
    QString RecoveryReason;

private:
    std::unique_ptr<uint8_t[]> FBuffer;
    int64_t FBufferSize = 0;
};

// Handlers of extra fields by header ID. None is registered by the library,
// so extra fields are skipped. A handler gets the field's data (bounded by the
// field) from a central directory entry.
using TZipExtraHandler = void (*)(TZipItem& item, uint16_t id, const uint8_t* data, uint16_t size);
constexpr int MaxZipExtraHandlers = 16;
// False when all places are taken; a nil handler removes the ID's.
bool RegisterZipExtraHandler(uint16_t id, TZipExtraHandler handler);
TZipExtraHandler FindZipExtraHandler(uint16_t id);
// Hands every field of an extra block to its handler. A field whose length
// runs past the block ends the walk (returns false).
bool WalkZipExtraFields(TZipItem& item, const uint8_t* extra, uint16_t size);

// The structure class of new zip archives: the library's own, or a registered
// descendant. A factory whose version needed is below 20 is refused (false).
using TZipStructureFactory = RefPtr<TZipStructure> (*)();
bool RegisterZipStructureClass(TZipStructureFactory factory, uint16_t versionNeeded);
RefPtr<TZipStructure> NewZipStructure();

// ---------------------------------------------------------------------------
// Traditional PKWARE encryption

// Decrypts what is read from, or encrypts what is written to, the inner
// stream, from its current position on (it cannot seek: the keys depend on
// every byte before). The CRC-32 runs over the plain bytes.
class TZipPasswordStream : public TCrc32Stream {
public:
    KD_CLASS(TZipPasswordStream)

    static constexpr int32_t BlockSize = 0x100000;

    // password: the bytes of the password (UTF-8 or OEM, like names).
    TZipPasswordStream(RefPtr<TStream> inner, const QByteArray& password);

    // Reads and decrypts the 12-byte header; true when its last byte equals
    // check (the high byte of the CRC, or of the DOS time with a data
    // descriptor). False also when the header cannot be read.
    bool ReadHeader(uint8_t check);
    // Writes 10 random bytes and the two check bytes (the high 16 bits of
    // checkValue, low byte first), encrypted.
    void WriteHeader(uint32_t checkValue);

    void SetPosition(int64_t position) override;
    int32_t Read(void* buffer, int32_t lastIndex, int32_t count, int32_t offset) override;
    int32_t Write(const void* buffer, int32_t lastIndex, int32_t count, int32_t offset) override;

private:
    void UpdateKeys(uint8_t plain);
    uint8_t KeyByte() const;

    uint32_t FKeys[3];
    std::unique_ptr<uint8_t[]> FBlock;
};

// Fills buffer with bytes from the kernel's random source; false when it has none.
bool ZipRandomBytes(void* buffer, size_t count);
