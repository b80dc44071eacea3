#include "kdAtomicFile.h"
#include "../common/TestUtils.h"

#include "wpFileUtils.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using testutil::WriteText;
using testutil::ReadText;
using testutil::Entries;
using testutil::TApiGuard;

// Injects the failures a real disk produces and logs the calls that matter
// for durability.
class TFaultyFileAPI : public TFileAPI {
public:
    KD_CLASS(TFaultyFileAPI)

    THandle CreateFile(const QString& path, uint32_t access, uint32_t share, const void* security,
                       uint32_t creation, uint32_t flags, THandle templateFile) override
    {
        const THandle h = TFileAPI::CreateFile(path, access, share, security, creation, flags, templateFile);
        Log << QStringLiteral("open %1 %2").arg(creation).arg(ExtractLastName(path));
        return h;
    }
    bool WriteFile(THandle handle, const void* buffer, uint32_t count, uint32_t* done) override
    {
        uint32_t take = std::min(count, Piece);
        if (Room >= 0)
            take = uint32_t(std::min<int64_t>(take, Room));
        const bool ok = TFileAPI::WriteFile(handle, buffer, take, done);
        if (Room >= 0) {
            Room -= *done;
            if (ok && *done < count && Room == 0) {
                errno = ENOSPC;
                return false;
            }
        }
        return ok;
    }
    bool FlushFileBuffers(THandle handle) override
    {
        Log << QStringLiteral("flush");
        if (FlushError) {
            errno = FlushError;
            return false;
        }
        return TFileAPI::FlushFileBuffers(handle);
    }
    bool CloseHandle(THandle handle) override
    {
        Log << QStringLiteral("close");
        return TFileAPI::CloseHandle(handle);
    }
    bool MoveFileEx(const QString& oldPath, const QString& newPath, uint32_t flags) override
    {
        Log << QStringLiteral("rename %1").arg(ExtractLastName(newPath));
        if (RenameError) {
            errno = RenameError;
            return false;
        }
        return TFileAPI::MoveFileEx(oldPath, newPath, flags);
    }

    uint32_t Piece = 0xFFFFFFFFu;  // the most one write call takes
    int64_t Room = -1;             // bytes left on the disk; -1 unlimited
    int FlushError = 0;
    int RenameError = 0;
    QStringList Log;
};

} // namespace

TEST(WriteFileAtomic, ReplacesTheFileDurably)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("table.dat");
    WriteText(target, "old content");
    RefPtr<TFaultyFileAPI> api = MakeRef<TFaultyFileAPI>();
    api->Piece = 7;  // short counts are carried on, not taken for failure
    TApiGuard guard(api);

    const QByteArray data(100000, 'n');
    QString error;
    ASSERT_TRUE(WriteFileAtomic(target, data, &error)) << error.toStdString();
    EXPECT_EQ(ReadText(target), data);
    EXPECT_EQ(Entries(dir.path()), QStringList{"table.dat"});

    // A fresh file beside the target, created exclusively (CREATE_NEW = 1);
    // flushed before the rename; the folder flushed after it.
    ASSERT_EQ(api->Log.size(), 7) << api->Log.join(", ").toStdString();
    EXPECT_TRUE(api->Log[0].startsWith("open 1 .table.dat.")) << api->Log[0].toStdString();
    EXPECT_EQ(api->Log.mid(1), (QStringList{"flush", "close", "rename table.dat",
                                            QStringLiteral("open %1 %2").arg(OPEN_EXISTING).arg(ExtractLastName(dir.path())),
                                            "flush", "close"}));

    // A name as long as the file system allows still gets its temporary file.
    const QString longName = dir.filePath(QString(255, u'n'));
    EXPECT_TRUE(WriteFileAtomic(longName, "long", &error)) << error.toStdString();
    EXPECT_EQ(ReadText(longName), "long");

    // A new file where there was none; an empty content too.
    EXPECT_TRUE(WriteFileAtomic(dir.filePath("new"), QByteArray(), &error));
    EXPECT_EQ(ReadText(dir.filePath("new")), "");
}

TEST(TFolderFlushBatch, EachFolderIsFlushedOnceWhenTheBatchEnds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath("sub")));
    RefPtr<TFaultyFileAPI> api = MakeRef<TFaultyFileAPI>();
    TApiGuard guard(api);
    const QString folderOpen = QStringLiteral("open %1 ").arg(OPEN_EXISTING);
    {
        TFolderFlushBatch batch;
        {
            TFolderFlushBatch inner;  // nested: handed to the outer batch
            ASSERT_TRUE(WriteFileAtomic(dir.filePath("a"), "a"));
        }
        ASSERT_TRUE(WriteFileAtomic(dir.filePath("b"), "b"));
        ASSERT_TRUE(WriteFileAtomic(dir.filePath("sub/c"), "c"));
        // Every file flushed before its rename, no folder yet.
        EXPECT_EQ(api->Log.filter("flush").size(), 3);
        EXPECT_TRUE(api->Log.filter(folderOpen).isEmpty()) << api->Log.join(", ").toStdString();
        api->Log.clear();
        EXPECT_TRUE(batch.Flush().isEmpty());
    }
    EXPECT_EQ(api->Log, (QStringList{folderOpen + ExtractLastName(dir.path()), "flush", "close", folderOpen + "sub",
                                     "flush", "close"}));
    EXPECT_EQ(ReadText(dir.filePath("sub/c")), "c");

    // A folder that cannot be flushed is named; the files stay written.
    api->Log.clear();
    TFolderFlushBatch batch;
    ASSERT_TRUE(WriteFileAtomic(dir.filePath("d"), "d"));
    api->FlushError = EIO;
    EXPECT_EQ(batch.Flush(), QStringList{dir.path()});
    EXPECT_EQ(ReadText(dir.filePath("d")), "d");
    api->FlushError = 0;
}

TEST(WriteFileAtomic, FailuresLeaveTheOldFileAndNoTemporaryFile)
{
    struct Case {
        const char* what;
        int64_t room;
        int flushError, renameError;
        uint32_t piece;
        const char* reason;
    } cases[] = {
        {"disk full", 1000, 0, 0, 0xFFFFFFFFu, "No space left on device"},
        {"disk full after short writes", 1000, 0, 0, 300, "No space left on device"},
        {"write makes no progress", -1, 0, 0, 0, "Input/output error"},
        {"flush fails", -1, EIO, 0, 0xFFFFFFFFu, "Input/output error"},
        {"rename fails", -1, 0, EACCES, 0xFFFFFFFFu, "Permission denied"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString target = dir.filePath("table.dat");
        WriteText(target, "old content");
        RefPtr<TFaultyFileAPI> api = MakeRef<TFaultyFileAPI>();
        api->Room = c.room;
        api->Piece = c.piece;
        api->FlushError = c.flushError;
        api->RenameError = c.renameError;
        TApiGuard guard(api);

        QString error;
        EXPECT_FALSE(WriteFileAtomic(target, QByteArray(5000, 'n'), &error)) << c.what;
        EXPECT_EQ(error, target + QStringLiteral(": ") + QString::fromUtf8(c.reason)) << c.what;
        EXPECT_EQ(ReadText(target), "old content") << c.what;
        EXPECT_EQ(Entries(dir.path()), QStringList{"table.dat"}) << c.what;
    }
}

TEST(WriteFileAtomic, UnwritableTargets)
{
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(WriteFileAtomic(dir.filePath("no/such/folder/f"), "x", &error));
    EXPECT_EQ(error, dir.filePath("no/such/folder/f") + QStringLiteral(": No such file or directory"));
    EXPECT_FALSE(WriteFileAtomic(dir.filePath("folder/"), "x", &error));
    EXPECT_FALSE(WriteFileAtomic(QString(), "x"));

    // A folder in the target's place stays a folder.
    QDir(dir.path()).mkdir("sub");
    EXPECT_FALSE(WriteFileAtomic(dir.filePath("sub"), "x", &error));
    EXPECT_TRUE(IsExistingFolder(dir.filePath("sub")));
    EXPECT_EQ(Entries(dir.path()), QStringList{"sub"});
}

TEST(TAtomicFileWriter, StreamUseAndAbandon)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("t");
    WriteText(target, "old");

    QString firstTemp;
    {
        RefPtr<TAtomicFileWriter> w = MakeRef<TAtomicFileWriter>(target);
        firstTemp = w->TempName();
        RefPtr<TAtomicFileWriter> other = MakeRef<TAtomicFileWriter>(target);
        EXPECT_NE(other->TempName(), firstTemp);  // each writer has its own file
        EXPECT_EQ(ExtractFolder(firstTemp), ExtractFolder(target));
        w->WriteAnsi("half a table");
        EXPECT_EQ(Entries(dir.path()).size(), 3);
        // released without Commit
    }
    EXPECT_EQ(ReadText(target), "old");
    EXPECT_EQ(Entries(dir.path()), QStringList{"t"});

    RefPtr<TAtomicFileWriter> w = MakeRef<TAtomicFileWriter>(target);
    w->WriteAnsi("new");
    w->Commit();
    EXPECT_TRUE(w->Committed());
    w->Abandon();  // nothing after a commit
    w = nullptr;
    EXPECT_EQ(ReadText(target), "new");
    EXPECT_EQ(Entries(dir.path()), QStringList{"t"});
}
