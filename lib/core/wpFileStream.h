#pragma once
// TFileStream on the file API, TResourceStream over the program's resources,
// and the hooks through which kdStream opens streams by name.

#include "kdStream.h"
#include "winFileAPI.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

class TFileStream : public TStream {
public:
    KD_CLASS(TFileStream)

    TFileStream() = default;  // no file

    // Read/write access, OPEN_ALWAYS, share flag 1.
    static RefPtr<TFileStream> CreateForFile(const QString& name);
    static RefPtr<TFileStream> CreateWithMode(const QString& name, uint32_t creation, uint8_t share, uint32_t access);

    // Closes first; on failure no file is open and the EFileOpenError passes on.
    void Open(const QString& name, uint32_t access, uint32_t creation, uint8_t share);
    // Nothing when closed.
    void Close();

    bool IsOpen() const { return FHandle != INVALID_HANDLE_VALUE; }
    THandle Handle() const { return FHandle; }
    const QString& FileName() const { return FFileName; }

    void Dispose() override;
    int64_t GetPosition() override;
    void SetPosition(int64_t position) override;
    int64_t GetSize() override;
    void SetSize(int64_t size) override;
    void Clear() override;
    // Returns the bytes copied; EStreamWriteError when the file takes fewer
    // bytes than were read.
    int64_t CopyFrom(TStream& source, int64_t count) override;
    int32_t Read(void* buffer, int32_t lastIndex, int32_t count, int32_t offset) override;
    int32_t Write(const void* buffer, int32_t lastIndex, int32_t count, int32_t offset) override;

    // Buffer sizes of CopyFrom.
    static constexpr int32_t SmallCopyBuffer = 32768;
    static constexpr int64_t SmallCopyLimit = 0x100000;
    static constexpr int64_t LargeCopyBuffer = 0x800000;
    static constexpr int64_t UnknownSizeCopyBuffer = 0x100001;

protected:
    THandle FHandle = INVALID_HANDLE_VALUE;
    uint32_t FAccess = 0;
    uint8_t FShare = 0;
    QString FFileName;
};

// A memory stream holding a copy of a program resource.
class TResourceStream : public TMemoryStream {
public:
    KD_CLASS(TResourceStream)
    explicit TResourceStream(const QByteArray& bytes);
};

// ---------------------------------------------------------------------------
// Program resources: a registry of named byte blocks that the programs fill at
// start-up. Names compare ignoring case.

constexpr int RT_RCDATA = 10;

void RegisterResource(const QString& name, const QByteArray& bytes, int type = RT_RCDATA);
void UnregisterResource(const QString& name, int type = RT_RCDATA);

// nil when there is no such resource or it is empty; otherwise positioned at 0.
RefPtr<TResourceStream> LoadResourceStream(const QString& name, int type);

// The hooks installed at start-up. "RES:NAME.ext" (prefix in any case) opens
// the RT_RCDATA resource NAME; any other name opens an existing regular file
// read-only. nil when nothing can be opened.
RefPtr<TStream> FileOpenReadStream(const QString& name);
// Read/write; the file is emptied when truncate is set. nil on failure.
RefPtr<TStream> FileOpenWriteStream(const QString& name, bool truncate);

void wpFileStream_initialize(int argc, char** argv);
void wpFileStream_finalize();
