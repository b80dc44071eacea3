/*
 * Copies the little-endian zip records field by field and converts stored names. It keeps the item
 * and structure objects and two process-wide registries: a fixed table of extra-field handlers and
 * one factory for new structures. TZipPasswordStream wraps an inner stream with the traditional
 * PKWARE cipher. Its three keys start from fixed values and are advanced by each password byte and
 * then by each plain byte, so ReadHeader or WriteHeader must come first and the data must follow
 * strictly in order. The CRC runs over plain bytes in both directions.
 */
#include "kdZipTypes.h"

#include "wpStringUtils.h"

#include <sys/random.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace {

TZipStructureFactory GStructureFactory = nullptr;

// A slot is free when Handler is nil; Id means nothing in a free slot.
struct TExtraHandlerSlot {
    uint16_t Id;
    TZipExtraHandler Handler;
};
TExtraHandlerSlot GExtraHandlers[MaxZipExtraHandlers] = {};

} // namespace

// ---------------------------------------------------------------------------
// Records

void TZipLocalHeader::Decode(const uint8_t* p)
{
    // p must hold ZipLocalHeaderSize readable bytes; the signature is only copied, never checked
    // here.
    Signature = GetLE32(p);
    VersionNeeded = GetLE16(p + 4);
    Flags = GetLE16(p + 6);
    Method = GetLE16(p + 8);
    Time = GetLE16(p + 10);
    Date = GetLE16(p + 12);
    Crc32 = GetLE32(p + 14);
    PackedSize = GetLE32(p + 18);
    Size = GetLE32(p + 22);
    NameLength = GetLE16(p + 26);
    ExtraLength = GetLE16(p + 28);
}

void TZipLocalHeader::Encode(uint8_t* p) const
{
    PutLE32(p, Signature);
    PutLE16(p + 4, VersionNeeded);
    PutLE16(p + 6, Flags);
    PutLE16(p + 8, Method);
    PutLE16(p + 10, Time);
    PutLE16(p + 12, Date);
    PutLE32(p + 14, Crc32);
    PutLE32(p + 18, PackedSize);
    PutLE32(p + 22, Size);
    PutLE16(p + 26, NameLength);
    PutLE16(p + 28, ExtraLength);
}

void TZipCentralHeader::Decode(const uint8_t* p)
{
    // p must hold ZipCentralHeaderSize bytes; the name, extra field and comment that follow the 46
    // fixed bytes are not read here.
    Signature = GetLE32(p);
    VersionMadeBy = GetLE16(p + 4);
    VersionNeeded = GetLE16(p + 6);
    Flags = GetLE16(p + 8);
    Method = GetLE16(p + 10);
    Time = GetLE16(p + 12);
    Date = GetLE16(p + 14);
    Crc32 = GetLE32(p + 16);
    PackedSize = GetLE32(p + 20);
    Size = GetLE32(p + 24);
    NameLength = GetLE16(p + 28);
    ExtraLength = GetLE16(p + 30);
    CommentLength = GetLE16(p + 32);
    DiskNumber = GetLE16(p + 34);
    InternalAttributes = GetLE16(p + 36);
    ExternalAttributes = GetLE32(p + 38);
    LocalOffset = GetLE32(p + 42);
}

void TZipCentralHeader::Encode(uint8_t* p) const
{
    PutLE32(p, Signature);
    PutLE16(p + 4, VersionMadeBy);
    PutLE16(p + 6, VersionNeeded);
    PutLE16(p + 8, Flags);
    PutLE16(p + 10, Method);
    PutLE16(p + 12, Time);
    PutLE16(p + 14, Date);
    PutLE32(p + 16, Crc32);
    PutLE32(p + 20, PackedSize);
    PutLE32(p + 24, Size);
    PutLE16(p + 28, NameLength);
    PutLE16(p + 30, ExtraLength);
    PutLE16(p + 32, CommentLength);
    PutLE16(p + 34, DiskNumber);
    PutLE16(p + 36, InternalAttributes);
    PutLE32(p + 38, ExternalAttributes);
    PutLE32(p + 42, LocalOffset);
}

void TZipEndRecord::Decode(const uint8_t* p)
{
    Signature = GetLE32(p);
    DiskNumber = GetLE16(p + 4);
    CentralDisk = GetLE16(p + 6);
    DiskEntries = GetLE16(p + 8);
    TotalEntries = GetLE16(p + 10);
    CentralSize = GetLE32(p + 12);
    CentralOffset = GetLE32(p + 16);
    CommentLength = GetLE16(p + 20);
}

void TZipEndRecord::Encode(uint8_t* p) const
{
    PutLE32(p, Signature);
    PutLE16(p + 4, DiskNumber);
    PutLE16(p + 6, CentralDisk);
    PutLE16(p + 8, DiskEntries);
    PutLE16(p + 10, TotalEntries);
    PutLE32(p + 12, CentralSize);
    PutLE32(p + 16, CentralOffset);
    PutLE16(p + 20, CommentLength);
}

// ---------------------------------------------------------------------------
// Names

bool ZipTextNeedsUtf8(const QString& text)
{
    // Tests UTF-16 code units, so each half of a surrogate pair also counts as non-ASCII.
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return true;
    return false;
}

QByteArray EncodeZipText(const QString& text, bool utf8)
{
    // Standard UTF-8 on purpose: other zip tools read these names, so a
    // character outside the BMP must be one four-byte sequence.
    return utf8 ? text.toUtf8() : WideToAnsiBytes(text, text.size(), CP_OEMCP);
}

QString DecodeZipText(const QByteArray& bytes, bool utf8)
{
    return utf8 ? QString::fromUtf8(bytes) : AnsiToWide(bytes, CP_OEMCP);
}

// ---------------------------------------------------------------------------
// Items

void TZipSimpleItem::Dispose()
{
    Item = nullptr;
    TRefObject::Dispose();
}

bool TZipItem::IsLink() const
{
    // Unix entries keep st_mode in the high 16 bits, so a mode of 0120777 passes S_ISLNK. Other
    // hosts are tested on the DOS bit 0x400 instead, and that bit is never consulted for a Unix
    // entry.
    if (HostSystem == ZipHostUnix && S_ISLNK((ExternalAttributes >> 16) & 0xFFFF))
        return true;
    return (ExternalAttributes & 0x400) != 0 && HostSystem != ZipHostUnix;
}

void TZipStructure::Dispose()
{
    Items.clear();
    FBuffer.reset();
    TZipSimpleItem::Dispose();
}

uint8_t* TZipStructure::WorkBuffer(int64_t needed)
{
    // Small archives are common: no megabyte for a directory of a few entries.
    needed = std::clamp<int64_t>(needed, 1, WorkBufferSize);
    // The buffer only grows: a later smaller request reuses it, and growing drops the old
    // contents. A request of 0 becomes 1, and one of 5 MB becomes 1 MB.
    if (FBufferSize < needed) {
        FBuffer.reset(new uint8_t[size_t(needed)]);
        FBufferSize = needed;
    }
    return FBuffer.get();
}

bool RegisterZipExtraHandler(uint16_t id, TZipExtraHandler handler)
{
    // An existing registration for id is replaced first, even by nil, which frees its slot. A nil
    // handler for an unregistered id changes nothing and still gives true.
    for (TExtraHandlerSlot& slot : GExtraHandlers)
        if (slot.Handler && slot.Id == id) {
            slot.Handler = handler;
            return true;
        }
    if (!handler)
        return true;
    // Otherwise the first free slot takes the handler; with all MaxZipExtraHandlers slots in use
    // the answer is false.
    for (TExtraHandlerSlot& slot : GExtraHandlers)
        if (!slot.Handler) {
            slot = {id, handler};
            return true;
        }
    return false;
}

TZipExtraHandler FindZipExtraHandler(uint16_t id)
{
    for (const TExtraHandlerSlot& slot : GExtraHandlers)
        if (slot.Handler && slot.Id == id)
            return slot.Handler;
    return nullptr;
}

bool WalkZipExtraFields(TZipItem& item, const uint8_t* extra, uint16_t size)
{
    uint32_t pos = 0;
    // Each field is a 16-bit id and a 16-bit length followed by that many bytes. For size 10 and
    // one field of length 4, pos stops at 8, and the two bytes left are too few for a header, so
    // the answer is false. pos is 32-bit, so pos + 4 + length cannot wrap.
    while (pos + 4 <= size) {
        const uint16_t id = GetLE16(extra + pos);
        const uint16_t length = GetLE16(extra + pos + 2);
        if (pos + 4 + length > size)
            return false;
        if (const TZipExtraHandler handler = FindZipExtraHandler(id))
            handler(item, id, extra + pos + 4, length);
        pos += 4 + length;
    }
    return pos == size;
}

bool RegisterZipStructureClass(TZipStructureFactory factory, uint16_t versionNeeded)
{
    // A nil factory is always accepted and brings back the library's own TZipStructure; only a
    // non-nil factory is checked against ZipVersion.
    if (factory && versionNeeded < ZipVersion)
        return false;
    GStructureFactory = factory;
    return true;
}

RefPtr<TZipStructure> NewZipStructure()
{
    if (GStructureFactory)
        return GStructureFactory();
    return MakeRef<TZipStructure>();
}

// ---------------------------------------------------------------------------
// TZipPasswordStream

bool ZipRandomBytes(void* buffer, size_t count)
{
    uint8_t* p = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < count) {
        // A short read continues from done and an interrupted call is retried. Any other error, or
        // a return of 0, gives false.
        const ssize_t n = getrandom(p + done, count - done, 0);
        if (n > 0)
            done += size_t(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return false;
    }
    return true;
}

TZipPasswordStream::TZipPasswordStream(RefPtr<TStream> inner, const QByteArray& password)
    : TCrc32Stream(std::move(inner)), FKeys{0x12345678u, 0x23456789u, 0x34567890u}
{
    // Each password byte advances the keys exactly as a plain data byte would.
    for (char c : password)
        UpdateKeys(uint8_t(c));
}

void TZipPasswordStream::UpdateKeys(uint8_t plain)
{
    FKeys[0] = Crc32Advance(FKeys[0], &plain, 1);
    FKeys[1] = (FKeys[1] + (FKeys[0] & 0xFF)) * 134775813u + 1;
    const uint8_t high = uint8_t(FKeys[1] >> 24);
    FKeys[2] = Crc32Advance(FKeys[2], &high, 1);
}

uint8_t TZipPasswordStream::KeyByte() const
{
    // The keystream byte depends only on the low 16 bits of the third key and changes no key, so
    // it is taken once per byte before UpdateKeys.
    const uint16_t temp = uint16_t(FKeys[2] | 2);
    return uint8_t((uint32_t(temp) * (temp ^ 1)) >> 8);
}

bool TZipPasswordStream::ReadHeader(uint8_t check)
{
    uint8_t header[ZipEncryptionHeaderSize];
    int32_t done = 0;
    while (done < ZipEncryptionHeaderSize) {
        // Loops until all 12 bytes arrive, writing at index done. An end of stream or an error
        // gives false before any key changes.
        const int32_t n = FInner->Read(header, ZipEncryptionHeaderSize - 1, ZipEncryptionHeaderSize - done, done);
        if (n <= 0)
            return false;
        done += n;
    }
    for (uint8_t& b : header) {
        // Decrypts, then advances the keys with the plain byte, mirroring WriteHeader. The header
        // bytes are not added to the CRC.
        b ^= KeyByte();
        UpdateKeys(b);
    }
    return header[ZipEncryptionHeaderSize - 1] == check;
}

void TZipPasswordStream::WriteHeader(uint32_t checkValue)
{
    uint8_t header[ZipEncryptionHeaderSize];
    if (!ZipRandomBytes(header, ZipEncryptionHeaderSize - 2))
        throw EArchiveError("No random source for the encryption header");
    // The last two plain bytes carry bits 16..23 and 24..31 of checkValue; ReadHeader compares
    // only the last of them.
    header[10] = uint8_t(checkValue >> 16);
    header[11] = uint8_t(checkValue >> 24);
    for (uint8_t& b : header) {
        const uint8_t plain = b;
        b ^= KeyByte();
        UpdateKeys(plain);
    }
    if (FInner->Write(header, ZipEncryptionHeaderSize - 1, ZipEncryptionHeaderSize, 0) != ZipEncryptionHeaderSize)
        throw EStreamWriteError();
}

void TZipPasswordStream::SetPosition(int64_t position)
{
    // Only the current position is accepted, so a seek that moves nothing still succeeds. Any real
    // move would separate the keys from the data.
    if (position != FInner->GetPosition())
        throw EArchiveError("An encrypted stream cannot seek");
}

int32_t TZipPasswordStream::Read(void* buffer, int32_t lastIndex, int32_t count, int32_t offset)
{
    const int32_t n = FInner->Read(buffer, lastIndex, count, offset);
    if (n <= 0)
        return n;
    // The inner Read placed its n bytes from offset on, with a negative offset taken as 0. They
    // are decrypted in place and then added to the CRC as plain bytes.
    uint8_t* p = static_cast<uint8_t*>(buffer) + std::max(offset, 0);
    for (int32_t i = 0; i < n; ++i) {
        p[i] ^= KeyByte();
        UpdateKeys(p[i]);
    }
    AddToCrc(p, size_t(n));
    return n;
}

int32_t TZipPasswordStream::Write(const void* buffer, int32_t lastIndex, int32_t count, int32_t offset)
{
    if (offset < 0)
        offset = 0;
    if (offset > lastIndex)
        return 0;
    // Same bounds as TUnpackStream::Read: a negative offset becomes 0, and n is limited by the
    // room after offset.
    const int32_t n = int32_t(std::min<int64_t>(count, int64_t(lastIndex) - offset + 1));
    if (!FBlock)
        FBlock.reset(new uint8_t[BlockSize]);
    const uint8_t* src = static_cast<const uint8_t*>(buffer) + offset;
    int32_t done = 0;
    while (done < n) {
        // Encrypts into FBlock in chunks of at most BlockSize, so the caller's buffer is never
        // changed.
        const int32_t chunk = std::min(n - done, BlockSize);
        for (int32_t i = 0; i < chunk; ++i) {
            const uint8_t plain = src[done + i];
            FBlock[size_t(i)] = plain ^ KeyByte();
            UpdateKeys(plain);
        }
        const int32_t written = FInner->Write(FBlock.get(), chunk - 1, chunk, 0);
        // Only bytes the inner stream accepted enter the CRC; a short write returns the total
        // written so far.
        if (written > 0)
            AddToCrc(src + done, size_t(written));
        if (written != chunk)
            return done + std::max(written, 0);
        done += chunk;
    }
    return done;
}
