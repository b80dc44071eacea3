/*
 * Tests the file layer that serves Windows-style calls from POSIX: long-path prefix rules on
 * backslash strings, CreateFile dispositions and the flags of the descriptors it makes, refusal of
 * FIFOs, folders and NUL-bearing paths, attributes read from links themselves, mask searches,
 * moves, 64-bit seeks and the program's own name. Most tests take the shared instance from
 * FileAPI(), work in a QTemporaryDir and read failure reasons from errno. The last test swaps the
 * shared instance through SetFileAPI and puts the previous one back.
 */
#include "winFileAPI.h"
#include "../common/TestUtils.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

namespace {

using testutil::N;
using testutil::WriteText;
using testutil::ReadText;

// Runs an open that must not wait on the FIFO. Should it hang after all, the
// FIFO is opened for reading and writing from here, which releases it, and
// the test fails instead of blocking the run.
template <class F>
auto WithoutHangingOn(const QString& fifo, F body) -> decltype(body())
{
    // The body runs on a thread of its own so this thread can give up on it after the timeout.
    auto result = std::async(std::launch::async, body);
    if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "opening the FIFO waited for a partner";
        // On Linux an O_RDWR open of a FIFO succeeds at once and counts as both reader and writer,
        // which lets a blocked open in the body finish.
        const int fd = ::open(N(fifo).constData(), O_RDWR | O_NONBLOCK);
        result.wait();
        ::close(fd);
    }
    return result.get();
}

} // namespace

TEST(LongPath, PrefixRulesOnBackslashPaths)
{
    const QString local = QStringLiteral("C:\\") + QString(297, u'a');          // 300 characters
    const QString unc = QStringLiteral("\\\\server\\share\\") + QString(285, u'b');  // 300 characters
    // 3 + 256 = 259 characters stays as it is, while 3 + 257 = 260 is the shortest length that
    // gets the prefix; both long samples are 300, the UNC one as 15 + 285.
    const QString short259 = QStringLiteral("C:\\") + QString(256, u'c');
    const QString exact260 = QStringLiteral("C:\\") + QString(257, u'd');
    const QString prefixed = QStringLiteral("\\\\?\\") + local;
    ASSERT_EQ(local.size(), 300);
    ASSERT_EQ(unc.size(), 300);

    // A UNC path gets \\?\UNC followed by the path minus one of its two leading backslashes, so
    // \\server\share\... becomes \\?\UNC\server\share\...; an already prefixed path and the empty
    // string come back unchanged.
    struct Case {
        QString in, out;
    } cases[] = {
        {local, QStringLiteral("\\\\?\\") + local},
        {unc, QStringLiteral("\\\\?\\UNC") + unc.mid(1)},
        {short259, short259},
        {exact260, QStringLiteral("\\\\?\\") + exact260},
        {prefixed, prefixed},
        {QString(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeLongPath(c.in), c.out) << c.in.left(20).toStdString();

    EXPECT_EQ(MakeLongPath(unc).left(7), QStringLiteral("\\\\?\\UNC"));
    // Stripping undoes the prefix for both kinds.
    EXPECT_EQ(StripLongPathPrefix(MakeLongPath(local)), local);
    EXPECT_EQ(StripLongPathPrefix(MakeLongPath(unc)), unc);

    struct StripCase {
        const char* in;
        const char* out;
    } strips[] = {
        {"\\\\?\\C:\\x", "C:\\x"},
        {"\\\\?\\UNC\\srv\\s", "\\\\srv\\s"},
        {"\\\\?\\unc\\srv\\s", "\\\\srv\\s"},  // UNC in any case
        {"\\\\?\\UNCX\\srv", "UNCX\\srv"},      // not the UNC form: only the four characters go
        {"\\\\?\\a", "a"},
        {"\\\\?\\", "\\\\?\\"},                 // four characters: left alone
        {"C:\\plain", "C:\\plain"},
    };
    for (const StripCase& c : strips)
        EXPECT_EQ(StripLongPathPrefix(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

TEST(TFileAPI, CreationDispositionsAndDescriptorFlags)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("f");
    TFileAPI& api = FileAPI();
    // Read and write access with read sharing, unless a call asks for other access.
    auto open = [&](uint32_t creation, uint32_t access = GENERIC_READ | GENERIC_WRITE) {
        return api.CreateFile(path, access, FILE_SHARE_READ, nullptr, creation, FILE_ATTRIBUTE_NORMAL,
                              INVALID_HANDLE_VALUE);
    };

    // Cleared so the check below sees the value this open set.
    errno = 0;
    EXPECT_EQ(open(OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(open(TRUNCATE_EXISTING), INVALID_HANDLE_VALUE);

    THandle h = open(CREATE_NEW);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // THandle is used directly as a descriptor here; it is close-on-exec, so started programs do
    // not inherit it.
    EXPECT_TRUE(::fcntl(h, F_GETFD) & FD_CLOEXEC);
    EXPECT_FALSE(::fcntl(h, F_GETFL) & O_NONBLOCK);  // only for the open itself
    uint32_t done = 0;
    EXPECT_TRUE(api.WriteFile(h, "hello", 5, &done));
    EXPECT_EQ(done, 5u);
    EXPECT_TRUE(api.CloseHandle(h));

    EXPECT_EQ(open(CREATE_NEW), INVALID_HANDLE_VALUE);
    EXPECT_EQ(errno, EEXIST);

    h = open(OPEN_ALWAYS);  // keeps the content
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(api.GetFileSize(h), 5);
    api.CloseHandle(h);

    h = open(CREATE_ALWAYS);  // empties it
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(api.GetFileSize(h), 0);
    api.CloseHandle(h);

    // An unknown disposition is refused with EINVAL instead of being taken as a known one.
    EXPECT_EQ(open(99), INVALID_HANDLE_VALUE);
    EXPECT_EQ(errno, EINVAL);

    // Reading through a write-only handle fails.
    h = open(OPEN_EXISTING, GENERIC_WRITE);
    char c;
    EXPECT_FALSE(api.ReadFile(h, &c, 1, &done));
    api.CloseHandle(h);
}

TEST(TFileAPI, NonRegularFilesAreRefusedWithoutWaiting)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe");
    ASSERT_EQ(::mkfifo(N(fifo).constData(), 0600), 0);
    TFileAPI& api = FileAPI();

    for (uint32_t access : {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE}) {
        // Every access mode fails with ENXIO, so the refusal does not depend on whether the FIFO
        // has a partner.
        const auto [handle, code] = WithoutHangingOn(fifo, [&] {
            THandle h = api.CreateFile(fifo, access, 0, nullptr, OPEN_EXISTING, 0, INVALID_HANDLE_VALUE);
            // errno is read inside the worker thread, since each thread has its own.
            return std::pair<THandle, int>(h, errno);
        });
        EXPECT_EQ(handle, INVALID_HANDLE_VALUE) << access;
        EXPECT_EQ(code, ENXIO) << access;
    }

    // A folder opens only when asked for explicitly.
    EXPECT_EQ(api.CreateFile(dir.path(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, INVALID_HANDLE_VALUE),
              INVALID_HANDLE_VALUE);
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder is refused with EISDIR.
    EXPECT_EQ(errno, EISDIR);
    const THandle h = api.CreateFile(dir.path(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                     INVALID_HANDLE_VALUE);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(api.FlushFileBuffers(h));
    EXPECT_TRUE(api.CloseHandle(h));
}

TEST(TFileAPI, PathWithNulIsRefusedNotTruncated)
{
    QTemporaryDir dir;
    // The path is "a", a NUL, then "b"; passed on as a C string it would name just "a", which is
    // why the last check looks for "a".
    const QString bad = dir.filePath("a") + QChar(0) + QStringLiteral("b");
    TFileAPI& api = FileAPI();
    EXPECT_EQ(api.CreateFile(bad, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, INVALID_HANDLE_VALUE),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_FALSE(api.CreateDirectory(bad, nullptr));
    EXPECT_FALSE(QFile::exists(dir.filePath("a")));
}

TEST(TFileAPI, AttributesNeverFollowLinks)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("file"), ro = dir.filePath("ro"), sub = dir.filePath("sub");
    WriteText(file, "x");
    WriteText(ro, "x");
    ::chmod(N(ro).constData(), 0444);
    QDir(dir.path()).mkdir("sub");
    ::symlink(N(sub).constData(), N(dir.filePath("linkdir")).constData());
    ::symlink(N(file).constData(), N(dir.filePath("linkfile")).constData());
    ::symlink("nowhere", N(dir.filePath("dangling")).constData());

    TFileAPI& api = FileAPI();
    // A link reports FILE_ATTRIBUTE_REPARSE_POINT whatever it points at, plus
    // FILE_ATTRIBUTE_DIRECTORY when its target is a folder; a dangling link still reports, while a
    // missing name gives INVALID_FILE_ATTRIBUTES.
    struct Case {
        const char* name;
        uint32_t attrs;
    } cases[] = {
        {"file", FILE_ATTRIBUTE_NORMAL},
        {"ro", FILE_ATTRIBUTE_READONLY},
        {"sub", FILE_ATTRIBUTE_DIRECTORY},
        {"linkdir", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY},
        {"linkfile", FILE_ATTRIBUTE_REPARSE_POINT},
        {"dangling", FILE_ATTRIBUTE_REPARSE_POINT},
        {"missing", INVALID_FILE_ATTRIBUTES},
    };
    for (const Case& c : cases)
        EXPECT_EQ(api.GetFileAttributes(dir.filePath(c.name)), c.attrs) << c.name;

    // Read-only clears every write bit; clearing it gives the owner write access.
    struct stat st;
    EXPECT_TRUE(api.SetFileAttributes(file, FILE_ATTRIBUTE_READONLY));
    ::stat(N(file).constData(), &st);
    // 0222 covers the write bits of owner, group and others.
    EXPECT_EQ(st.st_mode & 0222, 0u);
    EXPECT_TRUE(api.SetFileAttributes(file, FILE_ATTRIBUTE_NORMAL));
    ::stat(N(file).constData(), &st);
    EXPECT_TRUE(st.st_mode & S_IWUSR);
    // Through a link nothing changes on the target.
    EXPECT_TRUE(api.SetFileAttributes(dir.filePath("linkfile"), FILE_ATTRIBUTE_READONLY));
    ::stat(N(file).constData(), &st);
    // Setting read-only through the link returns true but leaves the target's owner write bit as
    // it was.
    EXPECT_TRUE(st.st_mode & S_IWUSR);
}

TEST(TFileAPI, SearchMatchesMasksIgnoringCaseAndLiterally)
{
    QTemporaryDir dir;
    for (const char* name : {"A.TXT", "b.txt", "c.dat", "[x].txt", "noext"})
        WriteText(dir.filePath(name), "12345");
    QDir(dir.path()).mkdir("sub");
    TFileAPI& api = FileAPI();

    // Collects the names a mask finds, and their find data when a hash is passed; a null first
    // handle yields an empty set.
    auto list = [&](const QString& mask, QHash<QString, TFindData>* found = nullptr) {
        QSet<QString> names;
        TFindData data;
        TFindHandle h = api.FindFirstFile(dir.path() + u'/' + mask, data);
        if (!h)
            return names;
        do {
            names.insert(data.FileName);
            if (found)
                found->insert(data.FileName, data);
        } while (api.FindNextFile(h, data));
        // After FindNextFile returns false, errno 0 marks the plain end of the listing rather than
        // a failure.
        EXPECT_EQ(errno, 0);  // ran out of entries, no error
        EXPECT_TRUE(api.FindClose(h));
        return names;
    };

    QHash<QString, TFindData> all;
    // "*.*" also matches names without a dot, such as "noext" and "sub", and the listing includes
    // "." and "..".
    EXPECT_EQ(list("*.*", &all),
              (QSet<QString>{".", "..", "A.TXT", "b.txt", "c.dat", "[x].txt", "noext", "sub"}));
    EXPECT_EQ(list("*.txt"), (QSet<QString>{"A.TXT", "b.txt", "[x].txt"}));
    // '?' stands for one character and case is ignored, so "A.TXT" and "b.txt" match while the
    // three-character "[x]" does not.
    EXPECT_EQ(list("?.TXT"), (QSet<QString>{"A.TXT", "b.txt"}));
    EXPECT_EQ(list("[x].txt"), (QSet<QString>{"[x].txt"}));  // brackets are plain characters
    EXPECT_EQ(all["sub"].FileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(all["sub"].FileSize, 0);
    EXPECT_EQ(all["c.dat"].FileSize, 5);
    EXPECT_GT(all["c.dat"].LastWriteTime, 116444736000000000ull);  // after 1970

    TFindData data;
    EXPECT_EQ(api.FindFirstFile(dir.path() + "/*.none", data), nullptr);
    // An empty result in an existing folder and a missing folder are told apart by errno.
    EXPECT_EQ(errno, FIND_NO_MATCH);
    EXPECT_EQ(api.FindFirstFile(dir.path() + "/missing/*.*", data), nullptr);
    EXPECT_EQ(errno, FIND_PATH_MISSING);
}

TEST(TFileAPI, MoveRefusesAnExistingTargetUnlessAskedToReplace)
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a"), b = dir.filePath("b");
    WriteText(a, "new");
    WriteText(b, "old");
    TFileAPI& api = FileAPI();
    // Without MOVEFILE_REPLACE_EXISTING the move fails with EEXIST and leaves both files as they
    // were.
    EXPECT_FALSE(api.MoveFileEx(a, b, 0));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadText(b), "old");
    EXPECT_TRUE(api.MoveFileEx(a, b, MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(ReadText(b), "new");
    EXPECT_FALSE(QFile::exists(a));
}

TEST(TFileAPI, MoveAcrossFileSystemsIsReportedNotCopied)
{
    QTemporaryDir here;
    struct stat shm, tmp;
    // /dev/shm must exist on a device other than the temporary folder's, or there is no boundary
    // to cross.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(N(here.path()).constData(), &tmp) != 0 || shm.st_dev == tmp.st_dev)
        GTEST_SKIP() << "no second file system at hand";
    QTemporaryDir there(QStringLiteral("/dev/shm/corvello-XXXXXX"));
    ASSERT_TRUE(there.isValid());
    const QString from = there.filePath("f"), to = here.filePath("f");
    WriteText(from, "data");
    // Even with the replace flag the move does not fall back to copying: it fails with EXDEV,
    // keeps the source and makes no target.
    EXPECT_FALSE(FileAPI().MoveFileEx(from, to, MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(errno, EXDEV);
    EXPECT_EQ(ReadText(from), "data");
    EXPECT_FALSE(QFile::exists(to));
}

TEST(TFileAPI, SizesAndSeeksAre64Bit)
{
    QTemporaryDir dir;
    TFileAPI& api = FileAPI();
    const THandle h = api.CreateFile(dir.filePath("big"), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0,
                                     INVALID_HANDLE_VALUE);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // 5 << 30 is 5368709120 bytes, beyond what 32 bits can hold.
    const int64_t five = 5LL << 30;
    EXPECT_EQ(api.Seek(h, FILE_BEGIN, five), five);
    ASSERT_TRUE(api.SetEndOfFile(h));  // sparse: costs no space
    EXPECT_EQ(api.GetFileSize(h), five);
    EXPECT_EQ(api.Seek(h, FILE_END, -1), five - 1);
    // From 5368709119 a move of -5368709120 would land at -1, before the start, so it fails with
    // EINVAL.
    EXPECT_EQ(api.Seek(h, FILE_CURRENT, -five), -1);  // before the start
    EXPECT_EQ(errno, EINVAL);
    // 7 is none of the origins, so the seek fails.
    EXPECT_EQ(api.Seek(h, 7, 0), -1);
    api.CloseHandle(h);
    // The handle is closed, so the size query fails with EBADF.
    EXPECT_EQ(api.GetFileSize(h), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST(TFileAPI, ProgramNameAndStandIns)
{
    TFileAPI& api = FileAPI();
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    // Module 0 is the running executable as /proc/self/exe names it; any other module gives an
    // empty name.
    EXPECT_EQ(api.GetModuleFileName(0), QString::fromUtf8(buffer, n));
    EXPECT_TRUE(api.GetModuleFileName(1).isEmpty());
    EXPECT_TRUE(api.GetCommandLine().startsWith(QString::fromUtf8(::program_invocation_name)));
    QByteArray ansi;
    EXPECT_TRUE(api.GetShortPathAnsi(QStringLiteral("/tmp/ä b"), ansi));
    // The path comes back as its UTF-8 bytes, ä as C3 A4, and is not shortened.
    EXPECT_EQ(ansi, QByteArray("/tmp/\xc3\xa4 b"));
    EXPECT_EQ(api.GetFileVersion(QStringLiteral("/bin/sh")), -1);
}

TEST(TFileAPI, ReplaceableThroughTheGlobalReference)
{
    class TCounting : public TFileAPI {
    public:
        KD_CLASS(TCounting)
        uint32_t GetFileAttributes(const QString& path) override
        {
            ++Calls;
            return TFileAPI::GetFileAttributes(path);
        }
        int Calls = 0;
    };
    RefPtr<TCounting> counting = MakeRef<TCounting>();
    // SetFileAPI returns the instance it replaced, kept here to be put back afterwards.
    RefPtr<TFileAPI> previous = SetFileAPI(counting);
    FileAPI().GetFileAttributes(QStringLiteral("/"));
    EXPECT_EQ(counting->Calls, 1);
    EXPECT_STREQ(FileAPI().className(), "TCounting");
    SetFileAPI(previous);
    EXPECT_EQ(&FileAPI(), previous.get());

    // nil puts a plain file API in place.
    RefPtr<TFileAPI> saved = SetFileAPI(nullptr);
    EXPECT_STREQ(FileAPI().className(), "TFileAPI");
    EXPECT_NE(&FileAPI(), saved.get());
    SetFileAPI(saved);
}
