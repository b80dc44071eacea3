/*
 * Tests the path-text helpers, the file error classes, the checked handle wrappers and the folder
 * operations. Tests that touch the disk work in a QTemporaryDir; some swap the file API through a
 * TApiGuard, either to inject faults with TFaultyDisk, to record folder creation without touching
 * the disk with TFolderRecorder, or to refuse exchange renames with TNoExchange. The guard keeps
 * the replacement in place only for its own scope. Failures are checked by exception class and by
 * errno code or strerror text.
 */
#include "wpFileUtils.h"
#include "../common/FaultyDisk.h"
#include "../common/TestUtils.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

using testutil::TFaultyDisk;

namespace {

using testutil::N;
using testutil::WriteText;
using testutil::ReadText;
using testutil::Exists;
using testutil::TApiGuard;

// Records folder creations without touching the disk.
class TFolderRecorder : public TFileAPI {
public:
    // Only the root and folders it has "created" report as folders and everything else as missing,
    // so CreateFolderPath must create each level itself, and the order of those calls is left in
    // Created.
    KD_CLASS(TFolderRecorder)
    uint32_t GetFileAttributes(const QString& path) override
    {
        if (path == u"/")
            return FILE_ATTRIBUTE_DIRECTORY;
        return Created.contains(path) ? FILE_ATTRIBUTE_DIRECTORY : INVALID_FILE_ATTRIBUTES;
    }
    bool CreateDirectory(const QString& path, const void*) override
    {
        Created << path;
        return true;
    }
    QStringList Created;
};

} // namespace

TEST(PathText, HelperTable)
{
    struct Case {
        const char* in;
        const char* ext;
        int dot;
        const char* folder;
        const char* last;
    } cases[] = {
        // path           ext     dot folder   last name
        {"/a.b/c",        "",     7,  "/a.b",  "c"},
        {"/a/name.",      "",     8,  "/a",    "name."},
        {"x.tar.gz",      ".gz",  6,  "",      "x.tar.gz"},
        {"/a/b/",         "",     6,  "/a",    "b"},
        {"/a/b",          "",     5,  "/a",    "b"},
        {"/x",            "",     3,  "/",     "x"},
        {"/",             "",     2,  "",      ""},
        {"",              "",     1,  "",      ""},
        {"/d/.profile",   ".profile", 4, "/d", ".profile"},
        {"rel/f.txt",     ".txt", 6,  "rel",   "f.txt"},
    };
    for (const Case& c : cases) {
        const QString in = QString::fromUtf8(c.in);
        EXPECT_EQ(ExtractExtension(in), QString::fromUtf8(c.ext)) << c.in;
        EXPECT_EQ(FindExtensionDot(in), c.dot) << c.in;
        EXPECT_EQ(ExtractFolder(in), QString::fromUtf8(c.folder)) << c.in;
        EXPECT_EQ(ExtractLastName(in), QString::fromUtf8(c.last)) << c.in;
    }
    // With true the folder keeps its trailing separator, and a bare name still has an empty
    // folder.
    EXPECT_EQ(ExtractFolder("/a/b/", true), "/a/");
    EXPECT_EQ(ExtractFolder("/x", true), "/");
    EXPECT_EQ(ExtractFolder("name", true), "");

    struct Join {
        const char* a;
        const char* b;
        const char* out;
    } joins[] = {
        {"/a/", "/b", "/a/b"}, {"/a", "b", "/a/b"},   {"/a", "", "/a"},     {"", "x", "x"},
        {"", "/x", "/x"},      {"/a/", "b", "/a/b"}, {"/a", "/b", "/a/b"}, {"/", "x", "/x"},
        {"/", "/x", "/x"},     {"", "", ""},
    };
    for (const Join& j : joins)
        EXPECT_EQ(JoinPath(j.a, j.b), QString::fromUtf8(j.out)) << j.a << " + " << j.b;

    struct Trail {
        const char* in;
        const char* added;
        const char* removed;
    } trails[] = {
        {"/a", "/a/", "/a"}, {"/a/", "/a/", "/a"}, {"/", "/", ""}, {"", "", ""},
    };
    for (const Trail& t : trails) {
        EXPECT_EQ(AddTrailingBackslash(t.in), QString::fromUtf8(t.added)) << t.in;
        EXPECT_EQ(RemoveTrailingBackslash(t.in), QString::fromUtf8(t.removed)) << t.in;
    }

    EXPECT_EQ(ReplaceExtension("/d/a.txt", "ini"), "/d/a.ini");
    // The leading dot of the new extension is optional, an empty one strips the old, a dot in the
    // folder is not taken as an extension, and a trailing dot is replaced.
    EXPECT_EQ(ReplaceExtension("/d/a.txt", ".ini"), "/d/a.ini");
    EXPECT_EQ(ReplaceExtension("/d/a.txt", ""), "/d/a");
    EXPECT_EQ(ReplaceExtension("/d.x/a", "ini"), "/d.x/a.ini");
    EXPECT_EQ(ReplaceExtension("/d/name.", "ini"), "/d/name.ini");
}

TEST(FileErrors, MessagesAndCodes)
{
    EXPECT_EQ(SystemErrorText(ENOENT), "No such file or directory");
    // SystemErrorText returns the C library's strerror text.
    EXPECT_EQ(SystemErrorText(ENOSPC), std::string(std::strerror(ENOSPC)));

    // The default-built EFileError reads errno when constructed, so errno must be set just before
    // it.
    errno = EACCES;
    EFileError plain;
    EXPECT_EQ(plain.ErrorCode(), EACCES);
    EXPECT_EQ(plain.Message(), "Permission denied");
    EXPECT_STREQ(plain.className(), "EFileError");

    const EFileOpenError open(QStringLiteral("/tmp/ä"), ENOENT);
    // The open error's message is the path alone, in UTF-8 bytes.
    EXPECT_EQ(open.Message(), "/tmp/\xc3\xa4");
    EXPECT_EQ(open.ErrorCode(), ENOENT);
    EXPECT_STREQ(EFileAccessError(EIO).className(), "EFileAccessError");
    EXPECT_EQ(EFileWriteError(ENOSPC).Message(), std::strerror(ENOSPC));
}

// Each wrapper, given an invalid handle, raises its own error class rather than a shared one.
TEST(FileWrappers, RaiseTheirOwnErrors)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath("missing");
    try {
        OpenFileHandle(missing, GENERIC_READ, 1, OPEN_EXISTING);
        FAIL();
    } catch (const EFileOpenError& e) {
        EXPECT_EQ(e.Message(), missing.toStdString());
        EXPECT_EQ(e.ErrorCode(), ENOENT);
    }
    EXPECT_THROW(SeekFile(INVALID_HANDLE_VALUE, FILE_BEGIN, 0), EFileSeekError);
    EXPECT_THROW(FileSizeOf(INVALID_HANDLE_VALUE), EFileError);
    EXPECT_THROW(CloseFileHandle(INVALID_HANDLE_VALUE), EFileAccessError);
    EXPECT_THROW(TruncateAndSeek(INVALID_HANDLE_VALUE, 0, 0), EFileAccessError);
    char buffer[4];
    EXPECT_THROW(ReadFileChecked(INVALID_HANDLE_VALUE, buffer, 4, 0), EFileReadError);

    // A file API that raises on open still gives the open error with the name.
    RefPtr<TFaultyDisk> faults = MakeRef<TFaultyDisk>();
    // Even when the file API itself raises, the caller sees EFileOpenError carrying the path.
    faults->ThrowOnOpen = true;
    TApiGuard guard(faults);
    try {
        OpenFileHandle(missing, GENERIC_READ, 1, OPEN_ALWAYS);
        FAIL();
    } catch (const EFileOpenError& e) {
        EXPECT_EQ(e.Message(), missing.toStdString());
    }
}

TEST(FileWrappers, SizeAndPositionHelpers)
{
    QTemporaryDir dir;
    const THandle h = OpenFileHandle(dir.filePath("f"), GENERIC_READ | GENERIC_WRITE, 1, CREATE_ALWAYS);
    // Count 6 from offset 2 writes "234567" and returns 6.
    EXPECT_EQ(WriteFileChecked(h, "0123456789", 6, 2), 6);  // "234567"
    SeekFile(h, FILE_BEGIN, 3);
    // Growing to 100 bytes must leave the position at 3, as the FILE_CURRENT seek then shows.
    SetFileSizeKeepingPosition(h, 100);
    EXPECT_EQ(FileSizeOf(h), 100);
    EXPECT_EQ(SeekFile(h, FILE_CURRENT, 0), 3);
    // The file becomes "2345" with the position at 1, so a read of up to 8 bytes into offset 2
    // gets only the last three, "345".
    TruncateAndSeek(h, 4, 1);
    EXPECT_EQ(FileSizeOf(h), 4);
    char buffer[8] = {};
    EXPECT_EQ(ReadFileChecked(h, buffer, 8, 2), 3);  // up to the end only
    EXPECT_EQ(QByteArray(buffer + 2, 3), "345");
    EXPECT_EQ(ReadFileChecked(h, buffer, 0, 0), 0);
    CloseFileHandle(h);
}

TEST(FileWrappers, WriteCheckedNeverTakesAShortWriteForSuccess)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("f");
    const QByteArray data = "abcdefghijklmnopqrstuvwxyz";
    RefPtr<TFaultyDisk> faults = MakeRef<TFaultyDisk>();
    TApiGuard guard(faults);

    // Short counts: keep writing until all is out.
    faults->Piece = 3;
    THandle h = OpenFileHandle(path, GENERIC_WRITE, 1, CREATE_ALWAYS);
    EXPECT_EQ(WriteFileChecked(h, data.constData(), int32_t(data.size()), 0), data.size());
    EXPECT_EQ(faults->WriteCalls, 9);
    CloseFileHandle(h);
    EXPECT_EQ(ReadText(path), data);

    struct Case {
        bool stall;
        int fail;
        int code;
    } cases[] = {{true, 0, EIO}, {false, ENOSPC, ENOSPC}};
    for (const Case& c : cases) {
        faults->Stall = c.stall;
        faults->WriteError = c.fail;
        h = OpenFileHandle(path, GENERIC_WRITE, 1, CREATE_ALWAYS);
        try {
            WriteFileChecked(h, data.constData(), int32_t(data.size()), 0);
            ADD_FAILURE() << "no error for code " << c.code;
        } catch (const EFileWriteError& e) {
            EXPECT_EQ(e.ErrorCode(), c.code);
        }
        CloseFileHandle(h);
    }
}

TEST(FileWrappers, DeleteFileForced)
{
    QTemporaryDir dir;
    const QString ro = dir.filePath("ro");
    WriteText(ro, "x");
    ::chmod(N(ro).constData(), 0444);
    // A read-only file is still deleted, and a missing file is no error.
    DeleteFileForced(ro);
    EXPECT_FALSE(Exists(ro));
    EXPECT_NO_THROW(DeleteFileForced(dir.filePath("missing")));

    // A folder cannot go this way: the error passes on and the folder's
    // read-only attribute is put back.
    const QString sub = dir.filePath("sub");
    QDir(dir.path()).mkdir("sub");
    ::chmod(N(sub).constData(), 0555);
    try {
        DeleteFileForced(sub);
        FAIL();
    } catch (const EFileAccessError& e) {
        // A folder raises EISDIR, and the check below shows its 0555 mode was restored after being
        // changed to allow the attempt.
        EXPECT_EQ(e.ErrorCode(), EISDIR);
    }
    struct stat st;
    ASSERT_EQ(::stat(N(sub).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0555u);
}

TEST(FileTests, ExistenceOfEachKindOfEntry)
{
    QTemporaryDir dir;
    WriteText(dir.filePath("file"), "x");
    QDir(dir.path()).mkdir("sub");
    ::symlink(N(dir.filePath("sub")).constData(), N(dir.filePath("linkdir")).constData());
    ::symlink(N(dir.filePath("file")).constData(), N(dir.filePath("linkfile")).constData());
    ::mkfifo(N(dir.filePath("fifo")).constData(), 0600);

    struct Case {
        const char* name;
        bool file, folder;
    } cases[] = {
        {"file", true, false},     {"sub", false, true},   {"sub/", false, true}, {"linkdir", false, true},
        {"linkfile", true, false}, {"fifo", true, false},  {"missing", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsExistingFile(dir.filePath(c.name)), c.file) << c.name;
        EXPECT_EQ(IsExistingFolder(dir.filePath(c.name)), c.folder) << c.name;
    }
}

TEST(Folders, CreateFolderPath)
{
    QTemporaryDir dir;
    const QString deep = dir.filePath("a/b/c/");
    EXPECT_TRUE(CreateFolderPath(deep));
    EXPECT_TRUE(IsExistingFolder(dir.filePath("a/b/c")));
    // A path that already exists counts as success.
    EXPECT_TRUE(CreateFolderPath(deep));  // already there
    EXPECT_FALSE(CreateFolderPath(QString()));
    // A relative name has no existing parent to start from, so nothing is created.
    EXPECT_FALSE(CreateFolderPath(QStringLiteral("no-such-relative-folder")));  // no parent to start from

    WriteText(dir.filePath("file"), "x");
    // A file in the way fails both as a parent and as the target itself.
    EXPECT_FALSE(CreateFolderPath(dir.filePath("file/sub")));
    EXPECT_FALSE(CreateFolderPath(dir.filePath("file")));

    // A folder right below the root has the root as its parent.
    RefPtr<TFolderRecorder> recorder = MakeRef<TFolderRecorder>();
    TApiGuard guard(recorder);
    EXPECT_TRUE(CreateFolderPath(QStringLiteral("/x/y")));
    // Parents come first: "/x" is created before "/x/y", and the root is never created.
    EXPECT_EQ(recorder->Created, (QStringList{"/x", "/x/y"}));
}

TEST(Folders, DeleteFolderTreeRemovesLinksNotWhatTheyPointTo)
{
    QTemporaryDir dir;
    const QString outside = dir.filePath("outside");
    const QString tree = dir.filePath("tree");
    ASSERT_TRUE(CreateFolderPath(outside + "/keep"));
    WriteText(outside + "/precious", "keep me");
    ASSERT_TRUE(CreateFolderPath(tree + "/a/b"));
    WriteText(tree + "/a/b/file", "x");
    WriteText(tree + "/ro", "x");
    ::chmod(N(tree + "/ro").constData(), 0444);
    ASSERT_TRUE(CreateFolderPath(tree + "/locked"));
    WriteText(tree + "/locked/inner", "x");
    ::chmod(N(tree + "/locked").constData(), 0555);
    ::symlink(N(outside).constData(), N(tree + "/a/to-outside").constData());
    ::symlink(N(outside + "/precious").constData(), N(tree + "/to-file").constData());
    ::symlink("nowhere", N(tree + "/dangling").constData());
    ::mkfifo(N(tree + "/fifo").constData(), 0600);

    // The tree holds a read-only file, a 0555 folder, links into and out of it, a dangling link
    // and a FIFO; all go, but what the links point to stays.
    EXPECT_TRUE(DeleteFolderTree(tree + "/"));
    EXPECT_FALSE(Exists(tree));
    EXPECT_EQ(ReadText(outside + "/precious"), "keep me");
    EXPECT_TRUE(IsExistingFolder(outside + "/keep"));

    // A link given as the folder itself: only the link goes.
    const QString link = dir.filePath("link");
    ::symlink(N(outside).constData(), N(link).constData());
    // Given a link as the folder, only the link is removed, not the folder it points to.
    EXPECT_TRUE(DeleteFolderTree(link));
    EXPECT_FALSE(Exists(link));
    EXPECT_EQ(ReadText(outside + "/precious"), "keep me");
}

TEST(Folders, DeleteFolderTreeRefusals)
{
    QTemporaryDir dir;
    WriteText(dir.filePath("file"), "x");
    // Refused by their text alone: nothing is looked at on disk.
    for (const QString& path : {QString(), QStringLiteral("/"), dir.filePath("."), dir.filePath("sub/..")})
        EXPECT_FALSE(DeleteFolderTree(path)) << path.toStdString();
    EXPECT_FALSE(DeleteFolderTree(dir.filePath("missing")));
    // A plain file is refused and left intact.
    EXPECT_FALSE(DeleteFolderTree(dir.filePath("file")));
    EXPECT_EQ(ReadText(dir.filePath("file")), "x");
    EXPECT_TRUE(QDir(dir.path()).exists());
}

TEST(Folders, MoveAndCurrentFolder)
{
    QTemporaryDir dir;
    WriteText(dir.filePath("a"), "a");
    WriteText(dir.filePath("b"), "b");
    // MovePath does not overwrite an existing target.
    EXPECT_FALSE(MovePath(dir.filePath("a"), dir.filePath("b")));
    EXPECT_TRUE(MovePath(dir.filePath("a"), dir.filePath("c")));
    EXPECT_EQ(ReadText(dir.filePath("c")), "a");

    // The current folder is process-wide, so it is saved here and restored at the end for the
    // other tests.
    const QString saved = GetCurrentFolder(false);
    ASSERT_TRUE(SetCurrentFolder(dir.path()));
    // With true the result ends in a separator and is compared against the canonical path, since
    // the temporary folder may sit behind a link.
    EXPECT_EQ(GetCurrentFolder(true), QDir(dir.path()).canonicalPath() + u'/');
    EXPECT_FALSE(SetCurrentFolder(dir.filePath("missing")));
    ASSERT_TRUE(SetCurrentFolder(saved));
}

// Swaps refused as a file system without them refuses them.
class TNoExchange : public TFileAPI {
public:
    KD_CLASS(TNoExchange)
    bool MoveFileEx(const QString& oldPath, const QString& newPath, uint32_t flags) override
    {
        // Refusing the exchange flag with EINVAL makes ReplaceFolder fall back to two plain
        // renames.
        if (flags & MOVEFILE_EXCHANGE) {
            errno = EINVAL;
            return false;
        }
        // The counter is only decremented on a matching target, so the rename into FailOn fails
        // with EIO just once and then passes through.
        if (FailOn == newPath && Failures-- > 0) {
            errno = EIO;
            return false;
        }
        return TFileAPI::MoveFileEx(oldPath, newPath, flags);
    }
    QString FailOn;
    int Failures = 1;
};

TEST(Folders, ReplaceFolderSwapsWholeFoldersOrLeavesBoth)
{
    // Each pass is run with and without exchange renames, and each must end with the contents of
    // the two folders swapped.
    for (const bool canSwap : {true, false}) {
        SCOPED_TRACE(canSwap ? "swap" : "two renames");
        QTemporaryDir dir;
        ASSERT_TRUE(QDir(dir.path()).mkpath("base") && QDir(dir.path()).mkpath("fresh"));
        WriteText(dir.filePath("base/old"), "old");
        WriteText(dir.filePath("fresh/new"), "new");
        auto api = MakeRef<TNoExchange>();
        std::optional<TApiGuard> guard;
        if (!canSwap)
            guard.emplace(api);
        ASSERT_TRUE(ReplaceFolder(dir.filePath("fresh"), dir.filePath("base")));
        EXPECT_EQ(testutil::Entries(dir.path()), QStringList({"base", "fresh"}));
        EXPECT_EQ(testutil::Entries(dir.filePath("base")), QStringList{"new"});
        EXPECT_EQ(testutil::Entries(dir.filePath("fresh")), QStringList{"old"});

        // A failure on the way puts everything back.
        api->FailOn = dir.filePath("base");
        guard.reset();
        guard.emplace(api);
        // The failed replace must leave both folders as they were, with base still holding "new".
        EXPECT_FALSE(ReplaceFolder(dir.filePath("fresh"), dir.filePath("base")));
        EXPECT_EQ(testutil::Entries(dir.path()), QStringList({"base", "fresh"}));
        EXPECT_EQ(testutil::Entries(dir.filePath("base")), QStringList{"new"});
        guard.reset();
        // A missing source is refused, and base keeps its contents.
        EXPECT_FALSE(ReplaceFolder(dir.filePath("missing"), dir.filePath("base")));
        EXPECT_EQ(testutil::Entries(dir.filePath("base")), QStringList{"new"});
    }
}

TEST(ProgramFile, RecordedAtStartUp)
{
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    // The recorded program file is the target of /proc/self/exe.
    EXPECT_EQ(GetProgramFile(), QString::fromUtf8(buffer, n));
    EXPECT_TRUE(GetProgramFolder().endsWith(u'/'));
    // The program folder ends in a separator, so folder plus last name rebuilds the full path.
    EXPECT_EQ(GetProgramFolder() + ExtractLastName(GetProgramFile()), GetProgramFile());
}
