/*
 * Tests the file-backed stream and the read and write stream hooks against real files in temporary
 * folders. Each test opens a TFileStream through its factory functions or the hooks, drives reads,
 * writes, size and position changes, and checks the bytes on disk with ReadText. A TFaultyDisk
 * installed through a TApiGuard stands in for the file API while the guard lives, so seek failures
 * and a full disk can be forced. TRecordingSource lets the copy test see the largest chunk
 * CopyFrom asked its source for.
 */
#include "wpFileStream.h"
#include "../common/FaultyDisk.h"
#include "../common/TestUtils.h"

#include "wpFileUtils.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <stdexcept>

using testutil::TFaultyDisk;

namespace {

using testutil::N;
using testutil::WriteText;
using testutil::ReadText;
using testutil::TApiGuard;

// A memory source that records the largest read it was asked for.
class TRecordingSource : public TMemoryStream {
public:
    KD_CLASS(TRecordingSource)
    int64_t GetSize() override { return HideSize ? -1 : TMemoryStream::GetSize(); }
    int32_t Read(void* buffer, int32_t lastIndex, int32_t count, int32_t offset) override
    {
        // Keeping the maximum over every call means that after a copy MaxAsked holds the biggest
        // chunk requested, not the last one.
        MaxAsked = std::max(MaxAsked, count);
        return TMemoryStream::Read(buffer, lastIndex, count, offset);
    }
    bool HideSize = false;
    int32_t MaxAsked = 0;
};

QByteArray Pattern(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The i / 251 term breaks the 256-byte period of i * 7, so a chunk written at the wrong
    // multiple of 256 shows up: byte 0 is 0 but byte 256 is 1793, whose low byte is 1.
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + i / 251);
    return bytes;
}

QByteArray ReadAll(TStream& s)
{
    // The buffer is sized from GetSize, so this helper needs a stream that reports its size; a -1
    // would make an invalid array.
    QByteArray bytes(int(s.GetSize()), '\0');
    s.SetPosition(0);
    s.ReadBuffer(bytes.data(), int32_t(bytes.size()));
    return bytes;
}

} // namespace

TEST(TFileStream, ReadWriteSizeAndPosition)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("f");
    RefPtr<TFileStream> s = TFileStream::CreateForFile(path);  // created: OPEN_ALWAYS
    EXPECT_TRUE(s->IsOpen());
    EXPECT_EQ(s->FileName(), path);
    s->WriteAnsi("0123456789");
    EXPECT_EQ(s->GetPosition(), 10);
    EXPECT_EQ(s->GetSize(), 10);
    s->SetPosition(3);
    // SetSize below the position would move it, but 6 is above 3, so the position must stay.
    s->SetSize(6);  // keeps the position
    EXPECT_EQ(s->GetPosition(), 3);
    EXPECT_EQ(s->ReadByte(), '3');
    char buffer[8] = {};
    // Index 7 is the last usable buffer slot, so from offset 5 at most 3 bytes fit, and at
    // position 4 of a 6-byte file only 2 remain, giving 2.
    EXPECT_EQ(s->Read(buffer, 7, 100, 5), 2);  // clipped to the buffer and the file
    EXPECT_EQ(QByteArray(buffer + 5, 2), "45");
    // 6 GiB is past what 32 bits hold, so this checks that sizes go through as 64-bit values.
    const int64_t big = 6LL << 30;
    s->SetSize(big);
    EXPECT_EQ(s->GetSize(), big);
    s->Clear();
    EXPECT_EQ(s->GetSize(), 0);
    EXPECT_EQ(s->GetPosition(), 0);
    s->WriteAnsi("kept");
    s->Close();
    EXPECT_FALSE(s->IsOpen());
    // A second Close and a Clear on a closed stream must not throw, and Clear then must not touch
    // the file, which still reads "kept".
    s->Close();  // nothing when closed
    s->Clear();
    EXPECT_EQ(ReadText(path), "kept");

    // Opening again keeps the content.
    s = TFileStream::CreateForFile(path);
    EXPECT_EQ(s->GetSize(), 4);
}

TEST(TFileStream, ErrorsBecomeStreamErrorsOfTheSlot)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("f");
    WriteText(path, "data");

    RefPtr<TFileStream> s = MakeRef<TFileStream>();
    try {
        // A failed Open raises EFileOpenError whose message is just the path, and leaves the
        // stream closed.
        s->Open(dir.filePath("missing"), GENERIC_READ, OPEN_EXISTING, 1);
        FAIL();
    } catch (const EFileOpenError& e) {
        EXPECT_EQ(e.Message(), dir.filePath("missing").toStdString());
    }
    EXPECT_FALSE(s->IsOpen());

    // No file: each slot raises its own error with the system's text.
    try {
        // With no handle each call fails with the system's EBADF text, but as the error class of
        // its own slot: seek, read, write or plain.
        s->GetPosition();
        FAIL();
    } catch (const EStreamError& e) {
        EXPECT_STREQ(e.className(), "EStreamError");
        EXPECT_EQ(e.Message(), "Bad file descriptor");
    }
    EXPECT_THROW(s->SetPosition(0), EStreamSeekError);
    EXPECT_THROW(s->GetSize(), EStreamError);
    char c;
    EXPECT_THROW(s->Read(&c, 0, 1, 0), EStreamReadError);
    EXPECT_THROW(s->Write(&c, 0, 1, 0), EStreamWriteError);
    // Copying from a closed stream returns 0 instead of raising.
    EXPECT_EQ(s->CopyFrom(*s, 10), 0);

    s = TFileStream::CreateWithMode(path, OPEN_EXISTING, 1, GENERIC_READ);
    EXPECT_THROW(s->WriteByte('x'), EStreamWriteError);
    try {
        // A negative position reaches the system seek and comes back as EINVAL's text.
        s->SetPosition(-1);
        FAIL();
    } catch (const EStreamSeekError& e) {
        EXPECT_EQ(e.Message(), "Invalid argument");
    }

    // Anything else from below becomes the slot's error without a message.
    RefPtr<TFaultyDisk> api = MakeRef<TFaultyDisk>();
    // While the guard lives every seek raises a non-system exception; the stream still wraps it as
    // EStreamError, with only a generic message naming the class.
    api->ThrowOnSeek = true;
    TApiGuard guard(api);
    try {
        s->GetPosition();
        FAIL();
    } catch (const EStreamError& e) {
        EXPECT_EQ(e.Message(), "Keldane Exception: \"EStreamError\"");
    }
}

TEST(TFileStream, CopyFromBufferSizes)
{
    QTemporaryDir dir;
    struct Case {
        int size;
        bool hideSize;
        int32_t asked;
    } cases[] = {
        {0x800000, false, 0x800000},  // 8 MB: one heap buffer of 8 MB
        {0x900000, false, 0x800000},
        {0x100000, false, 32768},     // 1 MB: the 32 KB buffer
        {0x100001, false, 0x100001},
        {0x180000, true, 0x100001},   // unknown size
    };
    for (const Case& c : cases) {
        const QByteArray data = Pattern(c.size);
        RefPtr<TRecordingSource> source = MakeRef<TRecordingSource>();
        source->WriteBytes(data);
        source->SetPosition(0);
        source->HideSize = c.hideSize;
        // CREATE_ALWAYS empties "copy" for each row, so the final comparison sees only this row's
        // data.
        RefPtr<TFileStream> target = TFileStream::CreateWithMode(dir.filePath("copy"), CREATE_ALWAYS, 1,
                                                                 GENERIC_READ | GENERIC_WRITE);
        // The count is far above every size, so the copy stops at the source's end and returns the
        // bytes actually copied.
        EXPECT_EQ(target->CopyFrom(*source, 0x7FFFFFFF), c.size) << c.size;
        EXPECT_EQ(source->MaxAsked, c.asked) << c.size;
        target->Close();
        EXPECT_EQ(ReadText(dir.filePath("copy")), data) << c.size;
    }

    // The count limits the copy; a source's position is where it starts.
    RefPtr<TMemoryStream> source = MakeRef<TMemoryStream>();
    source->WriteAnsi("abcdefgh");
    source->SetPosition(2);
    RefPtr<TFileStream> target = TFileStream::CreateForFile(dir.filePath("part"));
    // The source sits at 2, so 3 bytes copy "cde"; the negative count then copies nothing and the
    // file stays "cde".
    EXPECT_EQ(target->CopyFrom(*source, 3), 3);
    EXPECT_EQ(target->CopyFrom(*source, -1), 0);
    target->Close();
    EXPECT_EQ(ReadText(dir.filePath("part")), "cde");
}

TEST(TFileStream, ShortWriteIsNeverReportedAsSuccess)
{
    QTemporaryDir dir;
    const QByteArray data = Pattern(100000);
    RefPtr<TMemoryStream> source = MakeRef<TMemoryStream>();
    source->WriteBytes(data);
    source->SetPosition(0);

    RefPtr<TFaultyDisk> api = MakeRef<TFaultyDisk>();
    // The faulty disk takes only 40000 of the 100000 bytes, so CopyFrom must raise ENOSPC instead
    // of returning a partial count.
    api->Room = 40000;
    TApiGuard guard(api);
    RefPtr<TFileStream> target = TFileStream::CreateForFile(dir.filePath("f"));
    try {
        target->CopyFrom(*source, data.size());
        FAIL() << "the copy claimed success";
    } catch (const EStreamWriteError& e) {
        EXPECT_EQ(e.Message(), "No space left on device");
    }
    // Once the disk is full, later writes on the same stream also fail.
    EXPECT_THROW(target->WriteAnsi("more"), EStreamWriteError);
}

TEST(FileStreamHooks, OpenReadStream)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("f.txt");
    WriteText(file, "content");
    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(::mkfifo(N(fifo).constData(), 0600), 0);
    RegisterResource(QStringLiteral("LOGO"), "png bytes");
    RegisterResource(QStringLiteral("äbc"), "folded");
    RegisterResource(QStringLiteral("EMPTY"), QByteArray());

    struct Case {
        QString name;
        const char* content;  // nullptr: no stream
    } cases[] = {
        {QStringLiteral("res:LOGO.png"), "png bytes"},  // lower-case prefix, text up to the dot
        {QStringLiteral("RES:logo"), "png bytes"},      // names ignore case
        {QStringLiteral("rEs:ÄBC.x.y"), "folded"},
        {QStringLiteral("RES:EMPTY"), nullptr},
        {QStringLiteral("RES:NONE"), nullptr},
        {file, "content"},
        {dir.filePath("missing"), nullptr},
        {dir.path(), nullptr},
    };
    for (const Case& c : cases) {
        RefPtr<TStream> s = OpenReadStream(c.name);
        if (!c.content) {
            EXPECT_FALSE(s) << c.name.toStdString();
            continue;
        }
        ASSERT_TRUE(s) << c.name.toStdString();
        EXPECT_EQ(s->GetPosition(), 0);
        EXPECT_EQ(ReadAll(*s), QByteArray(c.content)) << c.name.toStdString();
    }

    // Files open read-only.
    RefPtr<TStream> s = OpenReadStream(file);
    EXPECT_THROW(s->WriteByte('x'), EStreamWriteError);

    // A FIFO gives nil at once rather than waiting for a writer.
    auto result = std::async(std::launch::async, [&] { return bool(OpenReadStream(fifo)); });
    if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "opening the FIFO waited for a writer";
        // Opening the FIFO read-write supplies a writer, which lets a blocked open return so the
        // thread can be joined.
        const int fd = ::open(N(fifo).constData(), O_RDWR | O_NONBLOCK);
        result.wait();
        ::close(fd);
    }
    EXPECT_FALSE(result.get());

    // After unregistering, the name no longer resolves.
    UnregisterResource(QStringLiteral("LOGO"));
    EXPECT_FALSE(OpenReadStream(QStringLiteral("RES:LOGO")));
    UnregisterResource(QStringLiteral("äbc"));
    UnregisterResource(QStringLiteral("EMPTY"));
}

TEST(FileStreamHooks, ResourceStreamIsACopy)
{
    RegisterResource(QStringLiteral("DATA"), "abc");
    // The lookup ignores case, since "data" finds "DATA"; the stream holds its own bytes, so
    // writing to it leaves the registered resource unchanged.
    RefPtr<TResourceStream> s = LoadResourceStream(QStringLiteral("data"), RT_RCDATA);
    ASSERT_TRUE(s);
    EXPECT_STREQ(s->className(), "TResourceStream");
    s->WriteByte('X');
    EXPECT_EQ(s->Bytes(), "Xbc");
    EXPECT_EQ(LoadResourceStream(QStringLiteral("DATA"), RT_RCDATA)->Bytes(), "abc");
    // The resource type takes part in the lookup, so type 3 does not find an RT_RCDATA entry.
    EXPECT_FALSE(LoadResourceStream(QStringLiteral("DATA"), 3));  // another type
    UnregisterResource(QStringLiteral("DATA"));
}

TEST(FileStreamHooks, OpenWriteStream)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("w");
    WriteText(path, "0123456789");

    // With false the file keeps its 10 bytes and writing starts at 0, so "ab" overwrites the first
    // two bytes.
    RefPtr<TStream> s = OpenWriteStream(path, false);  // keeps the content
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetSize(), 10);
    s->WriteAnsi("ab");
    // Dropping the last reference closes the file, so the write is on disk before ReadText.
    s = nullptr;  // released: closed
    EXPECT_EQ(ReadText(path), "ab23456789");

    s = OpenWriteStream(path, true);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetSize(), 0);
    s = OpenWriteStream(dir.filePath("new"), false);
    EXPECT_TRUE(s);
    // A path whose folder is missing and a path that is a folder both give no stream.
    EXPECT_FALSE(OpenWriteStream(dir.filePath("no/such/folder"), true));
    EXPECT_FALSE(OpenWriteStream(dir.path(), true));
}
