#pragma once
// TStream: byte streams with 64-bit positions and sizes; TMemoryStream; the
// stream errors; opening a file stream by name through hooks that the file
// stream unit installs at start-up.

#include "SysObj2.h"
#include "wpExceptions.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

class EStreamError : public TCommonException {
public:
    using TCommonException::TCommonException;
    KD_CLASS(EStreamError)
};

class EStreamReadError : public EStreamError {
public:
    using EStreamError::EStreamError;
    KD_CLASS(EStreamReadError)
};

class EStreamWriteError : public EStreamError {
public:
    using EStreamError::EStreamError;
    KD_CLASS(EStreamWriteError)
};

class EStreamSeekError : public EStreamError {
public:
    using EStreamError::EStreamError;
    KD_CLASS(EStreamSeekError)
};

class TStream : public TRefObject {
public:
    KD_CLASS(TStream)

    virtual int64_t GetPosition() = 0;
    virtual void SetPosition(int64_t position) = 0;
    // -1 when the size is not known.
    virtual int64_t GetSize() = 0;
    virtual void SetSize(int64_t size) = 0;
    virtual int64_t Remaining();
    // Replaces the content with the whole of source; source keeps its position
    // and this stream ends at position 0. EStreamError when the source gives
    // fewer bytes than its size.
    virtual void LoadFrom(TStream& source);
    virtual void Clear();
    // Copies up to count bytes from source at its position, in 32 KB chunks;
    // stops when the source gives nothing. EStreamWriteError when fewer bytes
    // were taken than read. Returns the bytes written; a count <= 0 copies nothing.
    virtual int64_t CopyFrom(TStream& source, int64_t count);
    // buffer holds lastIndex + 1 bytes; count bytes move to or from
    // buffer[offset...], never past lastIndex. Return the bytes moved.
    virtual int32_t Read(void* buffer, int32_t lastIndex, int32_t count, int32_t offset) = 0;
    virtual int32_t Write(const void* buffer, int32_t lastIndex, int32_t count, int32_t offset) = 0;

    // Whole-buffer conveniences.
    int32_t ReadBuffer(void* buffer, int32_t count) { return Read(buffer, count - 1, count, 0); }
    int32_t WriteBuffer(const void* buffer, int32_t count) { return Write(buffer, count - 1, count, 0); }

    // One byte or EStreamReadError.
    uint8_t ReadByte();
    // EStreamWriteError unless the byte was written.
    void WriteByte(uint8_t value);
    // No check: returns what was written.
    int32_t WriteBytes(const QByteArray& bytes);
    // 8-bit text; EStreamWriteError on a short write.
    void WriteAnsi(const QByteArray& text);
    // count bytes of text from the 1-based start, clipped to the text.
    void WriteAnsiRange(const QByteArray& text, int32_t start, int32_t count);
};

// Memory-resident stream; 32-bit size and position, at most 0x1FFFFFFE bytes.
class TMemoryStream : public TStream {
public:
    KD_CLASS(TMemoryStream)
    static constexpr int32_t MaxSize = 0x1FFFFFFE;

    TMemoryStream() = default;

    void Dispose() override;
    int64_t GetPosition() override { return FPosition; }
    void SetPosition(int64_t position) override;
    int64_t GetSize() override { return FSize; }
    void SetSize(int64_t size) override;
    void Clear() override;
    int64_t CopyFrom(TStream& source, int64_t count) override;
    int32_t Read(void* buffer, int32_t lastIndex, int32_t count, int32_t offset) override;
    int32_t Write(const void* buffer, int32_t lastIndex, int32_t count, int32_t offset) override;

    // Makes room for `needed` bytes and raises the size to it; false beyond
    // MaxSize or when memory runs out.
    bool Grow(int64_t needed);
    // Room for `needed` bytes by the same growth policy, with the size and
    // the content unchanged; false beyond MaxSize or when memory runs out.
    bool MakeRoom(int64_t needed);
    int32_t Capacity() const { return FCapacity; }
    const uint8_t* Memory() const { return FData; }
    QByteArray Bytes() const;

protected:
    ~TMemoryStream() override;

private:
    bool Reserve(int64_t capacity);

    int32_t FSize = 0;
    int32_t FPosition = 0;
    int32_t FCapacity = 0;
    uint8_t* FData = nullptr;
};

// Reads into the existing text from the 1-based start, at most count bytes and
// never past the text's end, in chunks of up to 2048 bytes; stops at a short
// read. Returns the bytes read.
int32_t ReadStreamIntoString(TStream& stream, QByteArray& text, int32_t start, int32_t count);

// ---------------------------------------------------------------------------
// Opening by name. The file stream unit installs the hooks at start-up; before
// that, opening by name is an assertion.

using TOpenReadStreamProc = RefPtr<TStream> (*)(const QString& name);
using TOpenWriteStreamProc = RefPtr<TStream> (*)(const QString& name, bool truncate);

// Installs both hooks (nil removes them); the previous ones are returned.
void SetStreamHooks(TOpenReadStreamProc openRead, TOpenWriteStreamProc openWrite,
                    TOpenReadStreamProc* previousRead = nullptr, TOpenWriteStreamProc* previousWrite = nullptr);

// nil when the stream cannot be opened.
RefPtr<TStream> OpenReadStream(const QString& name);
RefPtr<TStream> OpenWriteStream(const QString& name, bool truncate);
