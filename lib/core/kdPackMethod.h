#pragma once
// Pack streams and the registry of pack methods by name.
//
// A pack stream takes the plain bytes of one archive item and writes them,
// packed, into a target stream. It is write-only. The registry maps a method
// name ("Store", "Deflate"; case ignored) to the routine that makes its stream.

#include "kdStream.h"

#include <QString>

#include <cstdint>
#include <functional>

class EPackError : public TCommonException {
public:
    using TCommonException::TCommonException;
    KD_CLASS(EPackError)
};

class TPackStream : public TStream {
public:
    KD_CLASS(TPackStream)

    // Called after every write with the count of plain bytes taken so far.
    // It may raise to stop the packing.
    using TPositionEvent = std::function<void(int64_t position)>;

    // Packs into target from its current position on. Nobody else may move or
    // write the target until Finish.
    explicit TPackStream(RefPtr<TStream> target);

    void Dispose() override;

    // Plain bytes taken so far.
    int64_t GetPosition() override { return FTaken; }
    int64_t GetSize() override { return FTaken; }
    // A pack stream only goes forward: anything but the current position is
    // "Invalid Operation"; so are resizing and reading.
    void SetPosition(int64_t position) override;
    void SetSize(int64_t size) override;
    int32_t Read(void* buffer, int32_t lastIndex, int32_t count, int32_t offset) override;
    int32_t Write(const void* buffer, int32_t lastIndex, int32_t count, int32_t offset) final;

    // Writes out whatever is still held back. Raises when that fails; must be
    // called before the packed size is final. Further writes are refused.
    virtual void Finish() {}

    // Bytes written into the target so far.
    int64_t PackedSize() const { return FPacked; }
    TStream* Target() const { return FTarget.get(); }

    void SetOnPosition(TPositionEvent event) { FOnPosition = std::move(event); }

protected:
    // Packs count bytes; returns how many were taken.
    virtual int32_t PackBytes(const uint8_t* data, int32_t count) = 0;
    // Writes all of it into the target or raises EPackError.
    void WriteTarget(const uint8_t* data, int64_t count);

    RefPtr<TStream> FTarget;
    int64_t FTaken = 0;
    int64_t FPacked = 0;
    bool FFinished = false;

private:
    TPositionEvent FOnPosition;
};

// Makes the pack stream of a method. level is the zlib level (1..9) for
// methods that compress; others ignore it.
using TPackStreamFactory = RefPtr<TPackStream> (*)(RefPtr<TStream> target, int level);

// A name already registered takes the new factory.
void RegisterPackMethod(const QString& name, TPackStreamFactory factory);
// nil for an unknown name.
TPackStreamFactory FindPackMethod(const QString& name);

// The archive's pack level (0..5) as a zlib level: 0 or less stores
// (returns 0); 1 -> 1, 2 -> 3, 3 -> 5, 4 -> 7, 5 and above -> 9.
int ZlibLevelOfPackLevel(int level);

void kdPackMethod_initialize(int argc, char** argv);
void kdPackMethod_finalize();
