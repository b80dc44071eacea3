/*
 * Tests the memory stream and the generic stream helpers: capacity growth, clipping of reads and
 * writes to the caller's buffer and to the stream, clamping of position and size, copying and
 * loading from other streams, the byte and text helpers, and opening by name with no hooks
 * installed. Two test doubles drive the copy paths: a source that can hide or misstate its size
 * and records the largest read asked of it, and a sink that accepts at most a set number of bytes
 * per write. Failure cases check the exception type and what positions and contents are left
 * afterwards.
 */
#include "kdStream.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Writing leaves the position at the end, so it is reset to 0 for the tests to read from the
// start.
RefPtr<TMemoryStream> StreamOf(const QByteArray& bytes)
{
    RefPtr<TMemoryStream> s = MakeRef<TMemoryStream>();
    s->WriteBytes(bytes);
    s->SetPosition(0);
    return s;
}

// A source that hides its size (like a pipe) and can stop early.
class TUnsizedSource : public TMemoryStream {
public:
    KD_CLASS(TUnsizedSource)
    int64_t GetSize() override { return HideSize ? -1 : (Claimed >= 0 ? Claimed : TMemoryStream::GetSize()); }
    int32_t Read(void* buffer, int32_t lastIndex, int32_t count, int32_t offset) override
    {
        // Records the largest chunk requested, letting tests check the buffer size that CopyFrom
        // and ReadStreamIntoString use.
        MaxAsked = std::max(MaxAsked, count);
        return TMemoryStream::Read(buffer, lastIndex, count, offset);
    }
    bool HideSize = true;
    int64_t Claimed = -1;
    int32_t MaxAsked = 0;
};

// A sink that takes at most Limit bytes per write.
class TShortSink : public TMemoryStream {
public:
    KD_CLASS(TShortSink)
    int32_t Write(const void* buffer, int32_t lastIndex, int32_t count, int32_t offset) override
    {
        // Passing a smaller count makes the write report fewer bytes than offered, the short write
        // the copy and byte helpers must reject.
        return TMemoryStream::Write(buffer, lastIndex, std::min(count, Limit), offset);
    }
    int32_t Limit = 0;
};

} // namespace

TEST(TMemoryStream, CapacityGrowthSequence)
{
    RefPtr<TMemoryStream> s = MakeRef<TMemoryStream>();
    std::vector<int32_t> seen;
    for (int i = 0; i < 1300; ++i) {
        s->WriteByte(uint8_t(i));
        if (seen.empty() || seen.back() != s->Capacity())
            seen.push_back(s->Capacity());
    }
    // Capacity grows by 16 up to 48, then by 64 up to 304, then doubles: 608, 1216, 2432.
    EXPECT_EQ(seen, (std::vector<int32_t>{16, 32, 48, 112, 176, 240, 304, 608, 1216, 2432}));
    EXPECT_EQ(s->GetSize(), 1300);
    EXPECT_EQ(s->Memory()[1299], uint8_t(1299));

    // Growing past MaxSize, or to the largest int64, is refused and leaves the size at 1300.
    EXPECT_FALSE(s->Grow(int64_t(TMemoryStream::MaxSize) + 1));
    EXPECT_FALSE(s->Grow(std::numeric_limits<int64_t>::max()));
    EXPECT_EQ(s->GetSize(), 1300);
}

TEST(TMemoryStream, ReadAndWriteBounds)
{
    // Each case starts on "0123456789" positioned at `position`, with a
    // caller's buffer of lastIndex + 1 bytes filled with 'x'.
    struct Case {
        const char* what;
        bool write;
        int32_t position, lastIndex, count, offset;
        // Bytes transferred, which is also the return value and how far the position must advance.
        int32_t moved;
        const char* buffer;   // the caller's buffer afterwards (reads)
        const char* content;  // the stream afterwards (writes)
    } cases[] = {
        {"read within", false, 2, 4, 3, 1, 3, "x234x", nullptr},
        {"read clipped to the buffer", false, 0, 2, 9, 1, 2, "x01", nullptr},
        {"read clipped to the stream", false, 8, 4, 5, 0, 2, "89xxx", nullptr},
        {"read at the end", false, 10, 4, 5, 0, 0, "xxxxx", nullptr},
        {"read negative offset", false, 0, 2, 2, -5, 2, "01x", nullptr},
        {"read offset past buffer", false, 0, 2, 2, 3, 0, "xxx", nullptr},
        {"read zero", false, 0, 2, 0, 0, 0, "xxx", nullptr},
        {"write within", true, 2, 3, 2, 1, 2, nullptr, "01BC456789"},
        {"write clipped to the buffer", true, 9, 3, 100, 2, 2, nullptr, "012345678CD"},
        {"write negative count", true, 5, 3, -1, 0, 0, nullptr, "0123456789"},
        {"write zero", true, 0, 3, 0, 0, 0, nullptr, "0123456789"},
        {"write offset past buffer", true, 0, 3, 1, 4, 0, nullptr, "0123456789"},
        {"write negative offset", true, 10, 3, 1, -2, 1, nullptr, "0123456789A"},
    };
    // Example: read clipped to the buffer asks for 9 bytes into a 3-byte buffer at offset 1, so
    // only lastIndex + 1 - offset = 2 bytes fit and the buffer becomes x01. A negative offset
    // behaves as 0, an offset past lastIndex moves nothing, and a write at position 9 or 10
    // extends the stream.
    for (const Case& c : cases) {
        RefPtr<TMemoryStream> s = StreamOf("0123456789");
        s->SetPosition(c.position);
        QByteArray buffer(c.lastIndex + 1, 'x');
        if (c.write) {
            for (int i = 0; i < buffer.size(); ++i)
                buffer[i] = char('A' + i);
            EXPECT_EQ(s->Write(buffer.constData(), c.lastIndex, c.count, c.offset), c.moved) << c.what;
            EXPECT_EQ(s->Bytes(), QByteArray(c.content)) << c.what;
        } else {
            EXPECT_EQ(s->Read(buffer.data(), c.lastIndex, c.count, c.offset), c.moved) << c.what;
            EXPECT_EQ(buffer, QByteArray(c.buffer)) << c.what;
        }
        EXPECT_EQ(s->GetPosition(), c.position + c.moved) << c.what;
    }
}

TEST(TMemoryStream, WriteNeverOverflowsPastTheLimit)
{
    RefPtr<TMemoryStream> s = StreamOf("0123456789");
    s->SetPosition(10);
    // position + count overflows 32 bits: refused whole, nothing allocated or read.
    const char one = 'z';
    // At position 10 a count of the int32 maximum would overflow position + count; the write is
    // refused whole and returns 0.
    EXPECT_EQ(s->Write(&one, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(), 0), 0);
    EXPECT_EQ(s->Write(&one, TMemoryStream::MaxSize, TMemoryStream::MaxSize, 0), 0);
    EXPECT_EQ(s->GetSize(), 10);
    EXPECT_EQ(s->GetPosition(), 10);
    // Unlike Grow, which returns false, SetSize past MaxSize throws.
    EXPECT_THROW(s->SetSize(int64_t(TMemoryStream::MaxSize) + 1), EStreamError);
}

TEST(TMemoryStream, PositionAndSize)
{
    RefPtr<TMemoryStream> s = StreamOf("0123456789");
    // Positions are clamped into 0 to size, so 50 becomes 10 and -3 becomes 0.
    s->SetPosition(50);
    EXPECT_EQ(s->GetPosition(), 10);
    char c;
    EXPECT_EQ(s->Read(&c, 0, 1, 0), 0);
    EXPECT_EQ(s->Remaining(), 0);
    s->SetPosition(-3);
    EXPECT_EQ(s->GetPosition(), 0);

    s->SetPosition(8);
    // Shrinking below the position pulls the position back to the new end, here 4.
    s->SetSize(4);
    EXPECT_EQ(s->GetPosition(), 4);
    // Growing again after a shrink shows zeros, not the old bytes.
    s->SetSize(10);
    EXPECT_EQ(s->Bytes(), QByteArray("0123\0\0\0\0\0\0", 10));
    EXPECT_EQ(s->GetPosition(), 4);

    // Size 0 releases the buffer, so the capacity drops to 0 as well.
    s->SetSize(0);
    EXPECT_EQ(s->GetSize(), 0);
    EXPECT_EQ(s->Capacity(), 0);
}

TEST(TStream, CopyFrom)
{
    // Generic copy from a source of unknown size reads to its end.
    const QByteArray data(100000, 'q');
    RefPtr<TUnsizedSource> source = MakeRef<TUnsizedSource>();
    source->WriteBytes(data);
    source->SetPosition(0);
    RefPtr<TMemoryStream> target = MakeRef<TMemoryStream>();
    // With the size hidden the copy reads until a short read; the 100000 bytes arrive in chunks of
    // at most 32768, as MaxAsked records.
    EXPECT_EQ(target->CopyFrom(*source, std::numeric_limits<int64_t>::max()), data.size());
    EXPECT_EQ(target->Bytes(), data);
    EXPECT_EQ(source->MaxAsked, 32768);

    // Negative and zero counts copy nothing.
    source->SetPosition(0);
    EXPECT_EQ(target->CopyFrom(*source, -5), 0);
    EXPECT_EQ(target->CopyFrom(*source, 0), 0);
    EXPECT_EQ(source->GetPosition(), 0);

    // A sized source: the memory stream copies straight in, clipped to what is left.
    RefPtr<TMemoryStream> sized = StreamOf("abcdef");
    sized->SetPosition(2);
    RefPtr<TMemoryStream> into = StreamOf("XY");
    into->SetPosition(1);
    // The source at 2 of 6 has 4 bytes left, so a request for 100 copies 4, overwriting Y and
    // extending the target to Xcdef with position 5.
    EXPECT_EQ(into->CopyFrom(*sized, 100), 4);
    EXPECT_EQ(into->Bytes(), "Xcdef");
    EXPECT_EQ(into->GetPosition(), 5);

    // A sink that takes less than it was given is an error, never success.
    RefPtr<TShortSink> sink = MakeRef<TShortSink>();
    sink->Limit = 10;
    source->SetPosition(0);
    // Each write takes only 10 of the bytes offered, so the copy throws instead of returning a
    // smaller count.
    EXPECT_THROW(sink->CopyFrom(*source, 100), EStreamWriteError);
}

TEST(TMemoryStream, CopyFromASourceThatFallsShort)
{
    RefPtr<TUnsizedSource> source = MakeRef<TUnsizedSource>();
    source->WriteBytes("abc");
    source->SetPosition(0);
    source->HideSize = false;
    source->Claimed = 10;  // claims more than it has
    RefPtr<TMemoryStream> target = StreamOf("12");
    target->SetPosition(2);
    // The source claims 10 bytes but holds 3; the copy throws, yet the 3 bytes that arrived stay
    // written after 12.
    EXPECT_THROW(target->CopyFrom(*source, 10), EStreamReadError);
    EXPECT_EQ(target->Bytes(), "12abc");  // only what arrived
}

TEST(TStream, LoadFrom)
{
    RefPtr<TMemoryStream> source = StreamOf("hello world");
    source->SetPosition(6);
    RefPtr<TMemoryStream> target = StreamOf("old content that is longer");
    // LoadFrom replaces the whole target with the whole source, regardless of the source being at
    // 6, rewinds the target to 0 and leaves the source's position as it was.
    target->LoadFrom(*source);
    EXPECT_EQ(target->Bytes(), "hello world");
    EXPECT_EQ(target->GetPosition(), 0);
    EXPECT_EQ(source->GetPosition(), 6);

    RefPtr<TUnsizedSource> unsized = MakeRef<TUnsizedSource>();
    unsized->WriteBytes("streamed");
    // WriteBytes left this source at 8, its end; the target still receives all eight bytes.
    target->LoadFrom(*unsized);
    EXPECT_EQ(target->Bytes(), "streamed");
    EXPECT_EQ(unsized->GetPosition(), 8);

    // A source that delivers less than its size: error, positions restored.
    RefPtr<TUnsizedSource> liar = MakeRef<TUnsizedSource>();
    liar->WriteBytes("abc");
    liar->SetPosition(1);
    liar->HideSize = false;
    liar->Claimed = 10;
    // The source claims 10 bytes but holds 3: LoadFrom throws and both positions go back, the
    // source to 1 and the target to 0.
    EXPECT_THROW(target->LoadFrom(*liar), EStreamError);
    EXPECT_EQ(liar->GetPosition(), 1);
    EXPECT_EQ(target->GetPosition(), 0);
}

TEST(TStream, ByteAndTextHelpers)
{
    RefPtr<TMemoryStream> s = StreamOf("A");
    EXPECT_EQ(s->ReadByte(), 'A');
    // Reading past the end must throw EStreamReadError; reaching FAIL means no exception came.
    try {
        s->ReadByte();
        FAIL();
    } catch (const EStreamReadError& e) {
        EXPECT_EQ(e.Message(), "Keldane Exception: \"EStreamReadError\"");
    }

    s->WriteAnsi("bcd");
    // The start is 1-based: position 3 of 0123456789 is 2. Ranges are clipped at both ends, so
    // start 0 with count 2 covers only position 1.
    s->WriteAnsiRange("0123456789", 3, 4);    // "2345"
    s->WriteAnsiRange("0123456789", 8, 100);  // clipped: "789"
    s->WriteAnsiRange("0123456789", 0, 2);    // starts before the text: "0"
    s->WriteAnsiRange("0123456789", 11, 2);   // past the end: nothing
    EXPECT_EQ(s->Bytes(), "Abcd23457890");

    RefPtr<TShortSink> sink = MakeRef<TShortSink>();
    sink->Limit = 0;
    // WriteByte and WriteAnsi throw on a short write, while WriteBytes just returns the count
    // actually written.
    EXPECT_THROW(sink->WriteByte(1), EStreamWriteError);
    EXPECT_THROW(sink->WriteAnsi("abc"), EStreamWriteError);
    EXPECT_EQ(sink->WriteBytes("abc"), 0);  // no check here
    sink->Limit = 2;
    EXPECT_EQ(sink->WriteBytes("abc"), 2);
}

TEST(TStream, ReadStreamIntoString)
{
    QByteArray source(5000, '\0');
    for (int i = 0; i < source.size(); ++i)
        source[i] = char('a' + i % 26);
    RefPtr<TUnsizedSource> s = MakeRef<TUnsizedSource>();
    s->WriteBytes(source);
    s->SetPosition(0);

    QByteArray text(4100, '.');
    // Start 3 is 1-based, so data lands from text[2]; only 4100 - 2 = 4098 bytes fit of the 5000
    // asked, read in chunks of at most 2048.
    EXPECT_EQ(ReadStreamIntoString(*s, text, 3, 5000), 4098);  // never past the text's end
    EXPECT_EQ(text.left(2), "..");
    EXPECT_EQ(text.mid(2), source.left(4098));
    EXPECT_EQ(s->MaxAsked, 2048);

    // Stops at a short read.
    s->SetPosition(4998);
    QByteArray small(10, '.');
    // From position 4998 only 2 bytes remain; the short read ends the loop, returns 2 and leaves
    // the rest of small untouched.
    EXPECT_EQ(ReadStreamIntoString(*s, small, 1, 10), 2);
    EXPECT_EQ(small, source.right(2) + QByteArray(8, '.'));

    // Start 0, and start 11 in a 10-byte string, lie outside it, so nothing is read.
    EXPECT_EQ(ReadStreamIntoString(*s, small, 0, 10), 0);
    EXPECT_EQ(ReadStreamIntoString(*s, small, 11, 10), 0);
}

TEST(StreamHooks, OpeningByNameBeforeTheFileStreamUnitIsAnAssertion)
{
    TOpenReadStreamProc read = nullptr;
    TOpenWriteStreamProc write = nullptr;
    // Clears both hooks while saving the old ones; they are restored before the checks so that a
    // failing assertion cannot leave later tests without file streams.
    SetStreamHooks(nullptr, nullptr, &read, &write);
    TReportRecorder recorder;
    QTemporaryDir dir;
    EXPECT_THROW(OpenReadStream(dir.filePath(QStringLiteral("x"))), EAbort);
    EXPECT_THROW(OpenWriteStream(dir.filePath(QStringLiteral("x")), true), EAbort);
    SetStreamHooks(read, write);
    // Each failed open leaves one report, two in all, naming the file-stream unit and carrying the
    // assertion message.
    ASSERT_EQ(recorder.Entries().size(), 2u);
    EXPECT_TRUE(recorder.Contains("wpFileStream"));
    EXPECT_TRUE(recorder.Contains("Asseertion with message: "));
}
