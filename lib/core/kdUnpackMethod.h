#pragma once
// Unpack streams and the registry of unpack methods by name.
//
// An unpack stream reads the packed bytes of one archive item from a source
// stream and gives back exactly the item's plain size. It is read-only. It
// never reads more than the item's packed size from the source, and it raises
// EUnpackError when the packed data ends early or would give more than the
// declared size, so a lying header cannot make it run into the next item or
// hand out more bytes than were announced.

#include "kdStream.h"

#include <QString>

#include <cstdint>
#include <functional>

class EUnpackError : public TCommonException {
public:
    using TCommonException::TCommonException;
    KD_CLASS(EUnpackError)
};

class TUnpackStream : public TStream {
public:
    KD_CLASS(TUnpackStream)

    // Called after every read with the plain position. It may raise to stop.
    using TPositionEvent = std::function<void(int64_t position)>;

    // Reads packedSize bytes of source from its current position on; the
    // plain data is size bytes long.
    TUnpackStream(RefPtr<TStream> source, int64_t packedSize, int64_t size);

    void Dispose() override;

    int64_t GetPosition() override { return FPosition; }
    int64_t GetSize() override { return FSize; }
    // Seeks within 0..size (clamped).
    void SetPosition(int64_t position) override;
    // Writing or resizing: "Cannot write to read-only stream".
    void SetSize(int64_t size) override;
    int32_t Read(void* buffer, int32_t lastIndex, int32_t count, int32_t offset) final;
    int32_t Write(const void* buffer, int32_t lastIndex, int32_t count, int32_t offset) override;

    int64_t PackedSize() const { return FPackedSize; }
    TStream* Source() const { return FSource.get(); }

    // Once the whole size has been read: raises unless the packed data ended
    // exactly there (also for an item of size 0, which is never read).
    virtual void VerifyComplete() {}

    void SetOnPosition(TPositionEvent event) { FOnPosition = std::move(event); }

protected:
    // Gives up to count plain bytes at the current position (count never
    // passes the size) and advances it; fewer only on damaged data, which
    // raises instead.
    virtual int32_t UnpackBytes(uint8_t* data, int32_t count) = 0;
    // Moves to a plain position within 0..size.
    virtual void SeekTo(int64_t position) = 0;

    RefPtr<TStream> FSource;
    int64_t FSourceStart = 0;
    int64_t FPackedSize = 0;
    int64_t FSize = 0;
    int64_t FPosition = 0;

private:
    TPositionEvent FOnPosition;
};

// Makes the unpack stream of a method over packedSize bytes of source from its
// current position, giving size plain bytes.
using TUnpackStreamFactory = RefPtr<TUnpackStream> (*)(RefPtr<TStream> source, int64_t packedSize,
                                                        int64_t size);

void RegisterUnpackMethod(const QString& name, TUnpackStreamFactory factory);
// nil for an unknown name.
TUnpackStreamFactory FindUnpackMethod(const QString& name);

void kdUnpackMethod_initialize(int argc, char** argv);
void kdUnpackMethod_finalize();
