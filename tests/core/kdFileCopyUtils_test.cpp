/*
 * Tests the folder copier against a temporary tree. The tree holds random files of chosen sizes, a
 * hidden file, a non-ASCII name, nested and empty folders, and two symbolic links, one pointing
 * outside the tree. The fixture builds the tree in SetUp and removes it by raw bytes in TearDown.
 * Tests drive both CopyFolderTree and a TFileCopier set up through its fields and callbacks. They
 * check byte equality with diff, counts and progress, overwrite rules, cleanup after cancellation
 * or faults injected through TFaultyDisk, refusal to copy into the source, and how modes and times
 * are carried over.
 */
#include "kdFileCopyUtils.h"

#include "../common/FaultyDisk.h"
#include "../common/TestUtils.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <stdexcept>
#include <vector>

using testutil::TFaultyDisk;

using namespace testutil;

namespace {

// The seed fixes the contents, so a test can rebuild the expected bytes from the same size and
// seed, as done for f2.dat and f5.dat.
QByteArray RandomBytes(int size, unsigned seed)
{
    std::mt19937 gen(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes)
        c = char(gen());
    return bytes;
}

struct stat StatOf(const QString& path)
{
    // lstat describes a link itself, not its target. Its result is ignored, so a failure returns
    // the zeroed struct.
    struct stat st = {};
    ::lstat(N(path).constData(), &st);
    return st;
}

void SetMTime(const QString& path, time_t seconds, long nanoseconds)
{
    // Access and modification times get the same value. AT_SYMLINK_NOFOLLOW would set a link's own
    // times rather than its target's.
    const struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, N(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

class FileCopier : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        Src = FDir.path() + QStringLiteral("/src");
        Dst = FDir.path() + QStringLiteral("/dst");
        Outside = FDir.path() + QStringLiteral("/outside");
        for (const QString& folder : {Src, Src + QStringLiteral("/Debt"), Src + QStringLiteral("/Debt/deep"),
                                      Src + QStringLiteral("/empty"), Outside})
            ASSERT_EQ(::mkdir(N(folder).constData(), 0755), 0);
        // The sizes cover empty, one byte, and one under, exactly at and one over the 16384-byte
        // chunk the progress test relies on, plus two larger files.
        const int sizes[] = {0, 1, 16383, 16384, 65537, 200000};
        for (int i = 0; i < 6; ++i)
            WriteText(Src + QStringLiteral("/f%1.dat").arg(i), RandomBytes(sizes[i], unsigned(i)));
        WriteText(Src + QStringLiteral("/.hidden"), "h");
        WriteText(Src + QString::fromUtf8("/\xd1\x80\xd0\xb0\xd1\x81\xd1\x85\xd0\xbe\xd0\xb4"), "r");
        WriteText(Src + QStringLiteral("/Debt/debt0"), RandomBytes(3000, 7));
        WriteText(Src + QStringLiteral("/Debt/deep/x"), "x");
        WriteText(Outside + QStringLiteral("/secret"), "outside");
        // An absolute link to a folder outside the source, and a relative link to a file inside
        // it.
        ASSERT_EQ(::symlink(N(Outside).constData(), N(Src + QStringLiteral("/out")).constData()), 0);
        ASSERT_EQ(::symlink("f1.dat", N(Src + QStringLiteral("/rel")).constData()), 0);
    }

    // QTemporaryDir cannot remove a name that is no UTF-8 (one test makes
    // one); the folder goes by the bytes of its names.
    void TearDown() override { EXPECT_TRUE(RemoveTree(QFile::encodeName(FDir.path()))); }

    // Every path a test makes lives under this folder, which must be valid before SetUp builds in
    // it.
    QTemporaryDir FDir;
    QString Src, Dst, Outside;
};

} // namespace

TEST_F(FileCopier, TreeIsCopiedByteIdenticalAndLinksAreNotFollowed)
{
    ASSERT_TRUE(CopyFolderTree(Src, Dst, false, false, false));

    int code = -1;
    QByteArray errors;
    // With --no-dereference, diff compares links by their text, so exit code 0 means every file
    // and link matches.
    const QByteArray out = RunTool(QStringLiteral("/usr/bin/diff"),
                                   {QStringLiteral("-r"), QStringLiteral("--no-dereference"), Src, Dst}, &code, &errors);
    EXPECT_EQ(code, 0) << out.constData() << errors.constData();
    EXPECT_EQ(Entries(Dst), Entries(Src));
    EXPECT_TRUE(Exists(Dst + QStringLiteral("/empty")));

    // Links stay links with their own text; the outside folder is untouched.
    ASSERT_TRUE(IsLink(Dst + QStringLiteral("/out")));
    QString text;
    bool junction;
    // ReadReparseTarget gives the link text without following it. The junction flag is not checked
    // here.
    ASSERT_TRUE(ReadReparseTarget(Dst + QStringLiteral("/out"), text, junction));
    EXPECT_EQ(text, Outside);
    ASSERT_TRUE(ReadReparseTarget(Dst + QStringLiteral("/rel"), text, junction));
    EXPECT_EQ(text, QStringLiteral("f1.dat"));
    EXPECT_EQ(Entries(Outside), QStringList{QStringLiteral("secret")});
}

TEST_F(FileCopier, CountsAndProgressWithoutWritingWhenCounting)
{
    RefPtr<TFileCopier> copier = MakeRef<TFileCopier>();
    // Counting walks the tree and totals sizes without creating Dst.
    copier->CountOnly = true;
    ASSERT_TRUE(copier->Execute(Src, Dst));
    EXPECT_FALSE(Exists(Dst));
    // Ten file sizes are summed. The two links add to the file count of 12 but add no bytes.
    const int64_t bytes = 0 + 1 + 16383 + 16384 + 65537 + 200000 + 1 + 1 + 3000 + 1;
    EXPECT_EQ(copier->TotalBytes(), bytes);
    EXPECT_EQ(copier->FilesCopied(), 12);  // files and links

    // A tiny buffer is raised to 16384; progress before each chunk and once at the end.
    copier->CountOnly = false;
    copier->BufferSize = 1;
    std::vector<int64_t> done;
    copier->OnProgress = [&](TFileCopier&, const QString& source, bool&, int64_t size, int64_t at, const QString&) {
        if (source.endsWith(u"f4.dat")) {
            EXPECT_EQ(size, 65537);
            done.push_back(at);
        }
    };
    ASSERT_TRUE(copier->Execute(Src, Dst));
    EXPECT_EQ(copier->TotalBytes(), bytes);
    EXPECT_EQ(copier->FilesCopied(), 12);
    // 65537 bytes make four full chunks and one 1-byte chunk: a report before each of the five
    // chunks, then one at the end.
    EXPECT_EQ(done, (std::vector<int64_t>{0, 16384, 32768, 49152, 65536, 65537}));
}

TEST_F(FileCopier, ExistingTargetsFollowTheOverwriteRules)
{
    struct Case {
        const char* what;
        bool overwrite;
        int answer;  // -1 no handler, 0 refuse, 1 allow
        int result;
        bool replaced;
    } cases[] = {
        {"no handler", false, -1, COPY_TARGET_REFUSED, false},
        {"refused", false, 0, COPY_SKIPPED, false},
        {"allowed", false, 1, COPY_DONE, true},
        {"overwrite", true, -1, COPY_DONE, true},
    };
    const QString target = FDir.path() + QStringLiteral("/t.dat");
    for (const Case& c : cases) {
        WriteText(target, "old");
        RefPtr<TFileCopier> copier = MakeRef<TFileCopier>();
        copier->OverwriteExisting = c.overwrite;
        // Without a handler, an existing target is refused outright. A handler that returns false
        // gives COPY_SKIPPED, and OverwriteExisting replaces the file without asking.
        if (c.answer >= 0)
            copier->OnOverwriteQuery = [&](TFileCopier&, const QString&, const QString& t) {
                EXPECT_EQ(t, target);
                return c.answer == 1;
            };
        EXPECT_EQ(copier->CopyFile(Src + QStringLiteral("/f2.dat"), target), c.result) << c.what;
        // Replaced targets must hold f2.dat's bytes, rebuilt from seed 2.
        EXPECT_EQ(ReadText(target), c.replaced ? RandomBytes(16383, 2) : QByteArray("old")) << c.what;
    }

    // Through Execute, a kept file makes the whole copy false.
    ASSERT_EQ(::mkdir(N(Dst).constData(), 0755), 0);
    WriteText(Dst + QStringLiteral("/f0.dat"), "keep");
    EXPECT_FALSE(CopyFolderTree(Src, Dst, false, false, false));
    EXPECT_EQ(ReadText(Dst + QStringLiteral("/f0.dat")), QByteArray("keep"));
    EXPECT_EQ(ReadText(Dst + QStringLiteral("/f5.dat")), RandomBytes(200000, 5));  // the rest is copied

    // Sources and targets that cannot be copied.
    RefPtr<TFileCopier> copier = MakeRef<TFileCopier>();
    copier->OverwriteExisting = true;
    // A folder given as the source also counts as missing. A folder given as the target is refused
    // even with OverwriteExisting set.
    EXPECT_EQ(copier->CopyFile(Src + QStringLiteral("/missing"), target), COPY_SOURCE_MISSING);
    EXPECT_EQ(copier->CopyFile(Src + QStringLiteral("/Debt"), target), COPY_SOURCE_MISSING);
    EXPECT_EQ(copier->CopyFile(Src + QStringLiteral("/f1.dat"), Dst + QStringLiteral("/Debt")), COPY_TARGET_REFUSED);
}

TEST_F(FileCopier, CancelledOrFailedCopyLeavesNoPartialFile)
{
    const QString target = Dst + QStringLiteral("/f5.dat");
    ASSERT_EQ(::mkdir(N(Dst).constData(), 0755), 0);

    RefPtr<TFileCopier> copier = MakeRef<TFileCopier>();
    copier->OverwriteExisting = true;
    copier->OnProgress = [](TFileCopier&, const QString&, bool& cancel, int64_t, int64_t at, const QString&) {
        // Cancellation is requested once 65536 bytes are done, well before the end of the
        // 200000-byte f5.dat.
        cancel = at >= 65536;
    };
    // A copy cancelled with no earlier target leaves nothing behind.
    EXPECT_EQ(copier->CopyFile(Src + QStringLiteral("/f5.dat"), target), COPY_SKIPPED);
    EXPECT_EQ(Entries(Dst), QStringList());
    WriteText(target, "old");
    // With an existing target, a cancelled copy leaves the old contents intact instead of a
    // partial new file.
    EXPECT_EQ(copier->CopyFile(Src + QStringLiteral("/f5.dat"), target), COPY_SKIPPED);
    EXPECT_EQ(Entries(Dst), QStringList{QStringLiteral("f5.dat")});
    EXPECT_EQ(ReadText(target), QByteArray("old"));
    ASSERT_EQ(::unlink(N(target).constData()), 0);

    // A disk that fills up, and a source that ends early.
    struct Case {
        const char* what;
        int64_t writeRoom;
        int64_t readRoom;
        int result;
    } cases[] = {
        {"short write", 100000, -1, COPY_WRITE_FAILED},
        {"nothing written", 0, -1, COPY_WRITE_FAILED},
        {"short read", -1, 70000, COPY_READ_FAILED},
    };
    for (const Case& c : cases) {
        RefPtr<TFaultyDisk> api = MakeRef<TFaultyDisk>();
        api->Victim = QStringLiteral("f5.dat");
        api->VictimWriteRoom = c.writeRoom;
        api->VictimReadRoom = c.readRoom;
        TApiGuard guard(api);
        // Each fault must leave Dst empty, so a failed copy removes whatever it had written.
        EXPECT_EQ(MakeRef<TFileCopier>()->CopyFile(Src + QStringLiteral("/f5.dat"), target), c.result) << c.what;
        EXPECT_EQ(Entries(Dst), QStringList()) << c.what;

        // The whole tree copy reports it, and everything else is still copied.
        const QString tree = FDir.path() + QStringLiteral("/tree-") + QString::fromUtf8(c.what).replace(u' ', u'-');
        // Each case copies into its own folder, so trees from earlier cases cannot affect the
        // count.
        EXPECT_FALSE(CopyFolderTree(Src, tree, false, false, false)) << c.what;
        EXPECT_FALSE(Exists(tree + QStringLiteral("/f5.dat"))) << c.what;
        // Exactly one entry, f5.dat, is missing from the copy.
        EXPECT_EQ(Entries(tree).size(), Entries(Src).size() - 1) << c.what;
    }
}

TEST_F(FileCopier, NeverCopiesAFolderIntoItself)
{
    // alias points at Src/Debt, so alias/x lies inside the source once the link is resolved.
    ASSERT_EQ(::symlink(N(Src + QStringLiteral("/Debt")).constData(), N(FDir.path() + QStringLiteral("/alias")).constData()), 0);
    const QString cases[] = {
        Src,
        Src + u'/',
        Src + QStringLiteral("/Debt/BASE"),
        Src + QStringLiteral("/new/deeper/BASE"),
        Src + QStringLiteral("/../src/x"),
        FDir.path() + QStringLiteral("/alias/x"),  // through a link into the source
    };
    for (const QString& target : cases) {
        ASSERT_TRUE(IsSameOrInsideFolder(target, Src)) << target.toStdString();
        RefPtr<TFileCopier> copier = MakeRef<TFileCopier>();
        // Without the guard the copy would dig into itself until the disk is full.
        copier->OnFilter = [](TFileCopier&, const QString& folder, const TFileInfo&) {
            // 400 characters is far longer than any path in the real tree, so throwing at that
            // length stops a copy that keeps nesting into itself.
            if (folder.size() > 400)
                throw std::runtime_error("copying into itself");
            return true;
        };
        EXPECT_FALSE(copier->Execute(Src, target)) << target.toStdString();
    }
    EXPECT_FALSE(CopyFolderTree(Src, Src + QStringLiteral("/Debt/BASE"), false, false, false));
    // The refused copies create nothing, not even the missing parent folders of the target.
    EXPECT_FALSE(Exists(Src + QStringLiteral("/new")));
    EXPECT_FALSE(Exists(Src + QStringLiteral("/Debt/BASE")));
    // Src + "x" starts with the same text as Src but is a sibling, so a plain string prefix is not
    // enough to count as inside.
    EXPECT_FALSE(IsSameOrInsideFolder(Src + QStringLiteral("x"), Src));  // a sibling sharing the prefix
    EXPECT_FALSE(IsSameOrInsideFolder(FDir.path(), Src));
    // Copying a subfolder into that sibling is allowed.
    EXPECT_TRUE(CopyFolderTree(Src + QStringLiteral("/Debt"), Src + QStringLiteral("x"), false, false, false));
}

TEST_F(FileCopier, AttributesTimesAndAccessFollowTheOptions)
{
    const QString file = Src + QStringLiteral("/f3.dat");
    // f3.dat becomes owner-read-only and f2.dat owner read-write. Three entries get known times,
    // f3.dat with nanoseconds.
    ASSERT_EQ(::chmod(N(file).constData(), 0400), 0);
    ASSERT_EQ(::chmod(N(Src + QStringLiteral("/f2.dat")).constData(), 0600), 0);
    SetMTime(file, 1000000000, 123456789);
    SetMTime(Src + QStringLiteral("/Debt/deep"), 1100000000, 0);
    SetMTime(Src + QStringLiteral("/Debt"), 1200000000, 0);

    // As the database move does it: neither attributes nor times.
    ASSERT_TRUE(CopyFolderTree(Src, Dst, false, false, false));
    EXPECT_EQ(StatOf(Dst + QStringLiteral("/f3.dat")).st_mode & 0777, 0600u);  // writable, still private
    EXPECT_EQ(StatOf(Dst + QStringLiteral("/f2.dat")).st_mode & 0777, 0600u);
    // Without times carried over, the copy gets a fresh modification time, later than any time set
    // above.
    EXPECT_GT(StatOf(Dst + QStringLiteral("/f3.dat")).st_mtim.tv_sec, 1500000000);

    // Everything (the copier's defaults).
    const QString all = FDir.path() + QStringLiteral("/all");
    // The copier's defaults keep the 0400 mode and the times to the nanosecond, folders included.
    ASSERT_TRUE(MakeRef<TFileCopier>()->Execute(Src, all));
    const struct stat st = StatOf(all + QStringLiteral("/f3.dat"));
    EXPECT_EQ(st.st_mode & 0777, 0400u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
    // Adding entries changes a folder's modification time, so these folder times can only match if
    // they are set after each folder's contents are written.
    EXPECT_EQ(StatOf(all + QStringLiteral("/Debt/deep")).st_mtim.tv_sec, 1100000000);
    EXPECT_EQ(StatOf(all + QStringLiteral("/Debt")).st_mtim.tv_sec, 1200000000);
}

TEST_F(FileCopier, FilterEmptySourceAndUnreadableNames)
{
    RefPtr<TFileCopier> copier = MakeRef<TFileCopier>();
    // The folder always arrives with a trailing slash. Returning false drops Debt and every name
    // starting with f.
    copier->OnFilter = [&](TFileCopier&, const QString& folder, const TFileInfo& entry) {
        EXPECT_TRUE(folder.endsWith(u'/'));
        return entry.Details.Name != u"Debt" && !entry.Details.Name.startsWith(u"f");
    };
    ASSERT_TRUE(copier->Execute(Src, Dst));
    EXPECT_EQ(Entries(Dst).join(u' ').toStdString(),
              QString::fromUtf8(".hidden empty out rel \xd1\x80\xd0\xb0\xd1\x81\xd1\x85\xd0\xbe\xd0\xb4").toStdString());

    const QString empty = FDir.path() + QStringLiteral("/copy-of-empty");
    // An empty source folder still produces an empty target folder.
    EXPECT_TRUE(CopyFolderTree(Src + QStringLiteral("/empty"), empty, false, false, false));
    EXPECT_TRUE(Exists(empty));
    EXPECT_EQ(Entries(empty), QStringList());
    // A missing source fails and creates no target.
    EXPECT_FALSE(CopyFolderTree(Src + QStringLiteral("/missing"), FDir.path() + QStringLiteral("/m"), false, false, false));
    EXPECT_FALSE(Exists(FDir.path() + QStringLiteral("/m")));

    // A name that is not UTF-8 cannot be named back: the copy says so.
    const int fd = ::open(N(Src + QStringLiteral("/empty")).append("/bad\xff").constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_FALSE(CopyFolderTree(Src + QStringLiteral("/empty"), FDir.path() + QStringLiteral("/bad"), false, false, false));
}
