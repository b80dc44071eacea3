/*
 * Checks TFileUnzipper end to end: each test has Python write ordinary or deliberately broken ZIP
 * archives into a temporary folder kept apart from the tree being unpacked into, then unzips into
 * Base/target and compares snapshots taken with Tree and TreeDiff. Refused archives must leave
 * Base exactly as it was, with no hidden staging folder beside the target, while accepted ones
 * replace the archive's own files and leave the target's other files in place. Further cases cover
 * the entry-name filter, items standing in an entry's way, archives cut short, and removal of
 * staging folders left by runs that no longer hold their lock.
 */
#include "kdFileUnzipper.h"

#include "ZipTestUtils.h"
#include "wpFileUtils.h"

#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace ziptest;

namespace {

// Crafted archives, one per case, written by Python into argv[1]; argv[2] is
// an absolute path an absolute entry name points at.
const char* const HostileArchives = R"(
import sys, os, struct, zipfile, warnings, random
warnings.simplefilter('ignore')
out, absolute = sys.argv[1], sys.argv[2]
def make(name, entries, method=zipfile.ZIP_DEFLATED):
    path = os.path.join(out, name + '.zip')
    with zipfile.ZipFile(path, 'w', method) as zf:
        for n, data in entries:
            zf.writestr(n, data)
    return path
def patch(path, fn):
    b = bytearray(open(path, 'rb').read()); fn(b); open(path, 'wb').write(bytes(b))
def central(b, i):
    pos = struct.unpack_from('<I', b, b.rfind(b'PK\x05\x06') + 16)[0]
    for _ in range(i):
        n, e, c = struct.unpack_from('<HHH', b, pos + 28)
        pos += 46 + n + e + c
    return pos
good = ('good.txt', b'fine content\n' * 50)
make('dotdot', [good, ('../evil.txt', b'evil')])
make('dotdot-deep', [good, ('sub/../../evil.txt', b'evil')])
make('dotdot-backslash', [good, ('..\\evil.txt', b'evil')])
make('absolute', [good, (absolute, b'evil')])
make('drive', [good, ('C:/evil.txt', b'evil')])
make('drive-relative', [good, ('C:evil.txt', b'evil')])
make('control-character', [good, ('bad\x01name', b'evil')])
link = zipfile.ZipInfo('link'); link.create_system = 3; link.external_attr = 0o120777 << 16
make('symlink', [good, (link, '../outside')])
make('duplicate', [good, ('same', b'1'), ('same', b'2')])
make('file-and-folder', [good, ('a', b'1'), ('a/b', b'2')])
p = make('overlap', [('a', b'A' * 100), ('b', b'B' * 100)], zipfile.ZIP_STORED)
def overlap(b):
    c = central(b, 0); struct.pack_into('<II', b, c + 20, 150, 150)
patch(p, overlap)
p = make('shared-local-header', [('a', b'A' * 100), ('b', b'B' * 100)], zipfile.ZIP_STORED)
patch(p, lambda b: struct.pack_into('<I', b, central(b, 1) + 42, 0))
p = make('size-too-small', [good, ('lie', b'x' * 1000)])
patch(p, lambda b: struct.pack_into('<I', b, central(b, 1) + 24, 500))
p = make('size-too-large', [good, ('lie', b'x' * 1000)])
patch(p, lambda b: struct.pack_into('<I', b, central(b, 1) + 24, 2000))
make('over-the-cap', [good, ('big', b'0' * 20000)])
p = make('bad-crc', [good, ('z-broken', b'data' * 100)])
patch(p, lambda b: struct.pack_into('<I', b, central(b, 1) + 16, 0x12345678))
# A comment holding a second directory and end record: the reader finds that
# end record first; its directory names an entry the local header does not.
p = make('fake-end-in-comment', [good, ('zz', b'last' * 100)])
def fake_end(b):
    end = len(b) - 22
    entry = bytearray(b[central(b, 0):central(b, 1)])
    entry[46:54] = b'evil.txt'
    fake = bytes(entry) + struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 1, 1, len(entry), end + 22, 0)
    struct.pack_into('<H', b, end + 20, len(fake))
    b.extend(fake)
patch(p, fake_end)
p = make('directory-outside', [good])
patch(p, lambda b: struct.pack_into('<I', b, b.rfind(b'PK\x05\x06') + 16, len(b) + 100))
p = make('encrypted', [good])
patch(p, lambda b: struct.pack_into('<H', b, central(b, 0) + 8, 1))
p = make('unsupported-method', [good])
patch(p, lambda b: struct.pack_into('<H', b, central(b, 0) + 10, 12))
)";

// Fixture giving each test a fresh Base folder holding target, which starts with two files, and
// outside, whose precious file is what an escaping entry would reach; any write outside the target
// shows up as a difference in Tree(Base).
class Unzipper : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both temporary folders must exist before any path is built from them; a failed ASSERT
        // here ends the test before its body runs.
        ASSERT_TRUE(FWork.isValid() && FArchives.isValid());
        Base = FWork.path() + "/base";
        Target = Base + "/target";
        // Neither Base nor target exists yet, so WriteFile has to create the missing parent
        // folders for this to pass.
        ASSERT_TRUE(WriteFile(Target + "/keep", "kept"));
        // Most archives below carry good.txt, so a refused run that still wrote it would replace
        // "old version" with the archive's content.
        ASSERT_TRUE(WriteFile(Target + "/good.txt", "old version"));
        ASSERT_TRUE(WriteFile(Base + "/outside/precious", "precious"));
    }
    // Archives live in FArchives, never under Base, so writing or reading them does not show up in
    // the tree comparisons.
    QString Archive(const QString& name) const { return FArchives.filePath(name + ".zip"); }

    QTemporaryDir FWork;
    QTemporaryDir FArchives;
    QString Base;
    QString Target;
};

} // namespace

TEST_F(Unzipper, HostileArchivesAreRefusedAndChangeNothing)
{
    // The absolute entry points inside Base/outside, so a write through it would show both in
    // Tree(Base) and in the exists check at the end.
    const QString absolute = Base + "/outside/abs-evil.txt";
    // The script receives the archive folder and that absolute path as argv[1] and argv[2] and
    // writes one archive per case.
    const TRun py = Python(HostileArchives, {FArchives.path(), absolute});
    ASSERT_TRUE(py.Ok()) << py.Err.constData();

    struct TCase {
        const char* Name;
        const char* Error;
    };
    // Each Error is matched as a substring of LastError, so a prefix is allowed; the
    // dotdot-backslash case expects its name reported with a forward slash in place of the
    // backslash.
    const TCase cases[] = {
        {"dotdot", "Unsafe item name: \"../evil.txt\""},
        {"dotdot-deep", "Unsafe item name: \"sub/../../evil.txt\""},
        {"dotdot-backslash", "Unsafe item name: \"../evil.txt\""},
        {"absolute", "Invalid item name"},
        {"drive", "Unsafe item name: \"C:/evil.txt\""},
        {"drive-relative", "Unsafe item name: \"C:evil.txt\""},
        {"control-character", "Unsafe item name"},
        {"symlink", "The item is a symbolic link: \"link\""},
        {"duplicate", "The archive holds the name \"same\" twice"},
        {"file-and-folder", "\"a\" is not a folder"},
        {"overlap", "a: Item data overlaps another item"},
        {"shared-local-header", "Error in local file header"},
        {"size-too-small", "lie: Packed data is longer than the item's size"},
        {"size-too-large", "lie: Packed data ends before the item's size"},
        {"over-the-cap", "The archive unpacks to more than 10000 bytes"},
        {"bad-crc", "z-broken: CRC doesn' match"},
        {"fake-end-in-comment", "evil.txt: Error in local file header"},
        {"directory-outside", "The archive is damaged: Error in end of central dir header"},
        {"encrypted", "The item is encrypted: \"good.txt\""},
        {"unsupported-method", "unsupported method: \"good.txt\""},
    };
    // One snapshot taken before all cases, so a change left by any case is reported again in every
    // later case.
    const auto before = Tree(Base);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(QFileInfo::exists(Archive(c.Name)));
        // A fresh unzipper per case keeps LastError and the size limit from carrying over between
        // cases.
        RefPtr<TFileUnzipper> unzipper = MakeRef<TFileUnzipper>();
        // At 10000 only over-the-cap goes over: its 20000-byte entry plus good.txt's 650 bytes (13
        // bytes times 50) make 20650, while size-too-large declares at most 650 plus 2000.
        unzipper->MaxTotalSize = 10000;
        EXPECT_FALSE(unzipper->Unzip(Archive(c.Name), Target));
        EXPECT_TRUE(unzipper->LastError().contains(QString::fromUtf8(c.Error)))
            << unzipper->LastError().toStdString();
        // Nothing changed anywhere: no file in the target, none beside it,
        // no staging folder left over.
        EXPECT_EQ(TreeDiff(Tree(Base), before), "");
        // The Hidden flag matters: a staging folder beside the target has a dot name, so any
        // leftover would add a third entry here.
        EXPECT_EQ(QDir(Base).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList({"outside", "target"}));
    }
    EXPECT_FALSE(QFileInfo::exists(absolute));
}

// The script flips the low bit of the stored CRC of the third directory record, zz, after skipping
// two records by their fixed 46 bytes plus name, extra and comment lengths; the exact error and an
// unchanged tree show every checksum is checked before good.txt, the valid first entry, is placed.
TEST_F(Unzipper, ChecksumsAreVerifiedBeforeTheTargetIsTouched)
{
    // The bad item comes last; the good ones before it must not reach the target.
    const TRun py = Python(R"(
import sys, struct, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as zf:
    zf.writestr('good.txt', b'new version')
    zf.writestr('Debt/debt0', b'debt' * 100)
    zf.writestr('zz', b'last' * 100)
b = bytearray(open(sys.argv[1], 'rb').read())
pos = struct.unpack_from('<I', b, b.rfind(b'PK\x05\x06') + 16)[0]
for _ in range(2):
    n, e, c = struct.unpack_from('<HHH', b, pos + 28); pos += 46 + n + e + c
b[pos + 16] ^= 1
open(sys.argv[1], 'wb').write(bytes(b))
)",
                           {Archive("late-crc")});
    ASSERT_TRUE(py.Ok()) << py.Err.constData();
    const auto before = Tree(Base);
    QString error;
    // UnzipToFolder is the one-call form that reports its error through the pointer.
    EXPECT_FALSE(TFileUnzipper::UnzipToFolder(Archive("late-crc"), Target, &error));
    EXPECT_EQ(error, "zz: CRC doesn' match");
    EXPECT_EQ(TreeDiff(Tree(Base), before), "");
}

TEST_F(Unzipper, ReplacesFilesOfTheArchiveAndKeepsTheOthers)
{
    // Empty/ is a folder entry with no data, and dated carries an even seconds value because the
    // ZIP date format stores seconds in steps of two.
    const TRun py = Python(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as zf:
    zf.writestr('good.txt', b'new version')
    zf.writestr('Debt/debt0', b'debt' * 100)
    zf.writestr(zipfile.ZipInfo('Empty/'), b'')
    zf.writestr('Долги/файл', 'данные'.encode())
    zf.writestr(zipfile.ZipInfo('dated', (1999, 12, 31, 23, 59, 58)), b'old times')
)",
                           {Archive("good")});
    ASSERT_TRUE(py.Ok()) << py.Err.constData();
    QString error;
    ASSERT_TRUE(TFileUnzipper::UnzipToFolder(Archive("good"), Target, &error)) << error.toStdString();
    // keep is not in the archive, so it must survive unchanged; the folder entry Empty has no file
    // and is checked on its own below.
    const std::map<QString, QByteArray> want = {{"keep", "kept"},
                                                {"good.txt", "new version"},
                                                {"Debt/debt0", QByteArray("debt").repeated(100)},
                                                {"Долги/файл", QString("данные").toUtf8()},
                                                {"dated", "old times"}};
    EXPECT_EQ(TreeDiff(Tree(Target), want), "");
    EXPECT_TRUE(QFileInfo(Target + "/Empty").isDir());
    // The entry's stored time must become the file's modification time.
    EXPECT_EQ(QFileInfo(Target + "/dated").lastModified().toString("yyyy-MM-dd HH:mm:ss"), "1999-12-31 23:59:58");
    // No staging folder remains beside the target after success either.
    EXPECT_EQ(QDir(Base).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"outside", "target"}));

    // Into a folder that does not exist yet: made whole in one step.
    ASSERT_TRUE(TFileUnzipper::UnzipToFolder(Archive("good"), Base + "/new/deeper", &error)) << error.toStdString();
    // Four files: good.txt, Debt/debt0, Долги/файл and dated; the new folder has no keep of its
    // own and Empty holds nothing.
    EXPECT_EQ(Tree(Base + "/new/deeper").size(), 4u);
}

TEST_F(Unzipper, LinksAlreadyInTheTargetAreNotFollowed)
{
    // target/sub becomes a link to Base/outside, so writing sub/precious by following it would
    // overwrite the canary file.
    ASSERT_EQ(::symlink(QFile::encodeName(Base + "/outside").constData(), QFile::encodeName(Target + "/sub").constData()),
              0);
    const TRun py = Python(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as zf:
    zf.writestr('good.txt', b'new version')
    zf.writestr('sub/precious', b'overwritten through a link')
)",
                           {Archive("through-link")});
    ASSERT_TRUE(py.Ok());
    const auto before = Tree(Base);
    QString error;
    EXPECT_FALSE(TFileUnzipper::UnzipToFolder(Archive("through-link"), Target, &error));
    // Without KeepAsideName a link standing where the folder sub must go is refused, neither
    // followed nor replaced.
    EXPECT_TRUE(error.contains("is in the way of a folder")) << error.toStdString();
    EXPECT_EQ(TreeDiff(Tree(Base), before), "");
    EXPECT_EQ(ReadFile(Base + "/outside/precious"), "precious");
}

// A caller that names where things are kept aside gets the archive's files in
// place of whatever stood in their way (a folder where a file goes, a file
// or a link where a folder goes): each is kept whole under its new name,
// links unfollowed, and named. Without such a name the run is refused.
TEST_F(Unzipper, WhatStandsInTheArchivesWayIsKeptAsideWhenTheCallerSaysWhere)
{
    // Three obstacles: the folder Debt/debt1 where the archive has a file, the file plans where it
    // needs a folder, and the link sub where it needs a folder; Debt/debt0 sits in Debt but the
    // archive does not name it.
    ASSERT_TRUE(WriteFile(Target + "/Debt/debt1/inside", "under the folder"));
    ASSERT_TRUE(WriteFile(Target + "/Debt/debt0", "old repayments"));
    ASSERT_TRUE(WriteFile(Target + "/plans", "a file where a folder goes"));
    ASSERT_EQ(
        ::symlink(QFile::encodeName(Base + "/outside").constData(), QFile::encodeName(Target + "/sub").constData()), 0);
    const TRun py = Python(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as zf:
    zf.writestr('Debt/debt1', b'repayments')
    zf.writestr('good.txt', b'new version')
    zf.writestr('plans/one', b'plan')
    zf.writestr('sub/precious', b'not through the link')
)",
                           {Archive("in-the-way")});
    ASSERT_TRUE(py.Ok()) << py.Err.constData();
    // A table its owner could no longer write comes back writable.
    ASSERT_EQ(::chmod(QFile::encodeName(Target + "/good.txt").constData(), 0440), 0);

    const auto before = Tree(Base);
    QString error;
    // The first run has no KeepAsideName and must refuse without touching anything, including
    // good.txt's changed mode.
    EXPECT_FALSE(TFileUnzipper::UnzipToFolder(Archive("in-the-way"), Target, &error));
    EXPECT_EQ(TreeDiff(Tree(Base), before), "");

    RefPtr<TFileUnzipper> unzipper = MakeRef<TFileUnzipper>();
    // The callback gets each obstacle's path and returns only a new last name; the expected tree
    // shows the item renamed beside where it stood, so Target/Debt/debt1 becomes
    // Target/Debt/debt1.aside.
    unzipper->KeepAsideName = [](const QString& path) { return ExtractLastName(path) + ".aside"; };
    ASSERT_TRUE(unzipper->Unzip(Archive("in-the-way"), Target)) << unzipper->LastError().toStdString();
    const std::map<QString, QByteArray> want = {{"keep", "kept"},
                                                {"good.txt", "new version"},
                                                {"Debt/debt0", "old repayments"},
                                                {"Debt/debt1", "repayments"},
                                                {"Debt/debt1.aside/inside", "under the folder"},
                                                {"plans/one", "plan"},
                                                {"plans.aside", "a file where a folder goes"},
                                                {"sub/precious", "not through the link"},
                                                {"sub.aside", "-> " + QFile::encodeName(Base + "/outside")}};
    // sub.aside is still the link itself, shown by Tree as "-> " and its target, and precious
    // keeps its content, so the link was never followed.
    EXPECT_EQ(TreeDiff(Tree(Target), want), "");
    EXPECT_EQ(ReadFile(Base + "/outside/precious"), "precious");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(Target + "/good.txt").constData(), &st), 0);
    // good.txt was set to 0440 before the runs; after replacement it is 0640, so only the owner's
    // write bit was added and the group's read bit kept.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    const QList<std::pair<QString, QString>> aside = {{Target + "/Debt/debt1", Target + "/Debt/debt1.aside"},
                                                      {Target + "/plans", Target + "/plans.aside"},
                                                      {Target + "/sub", Target + "/sub.aside"}};
    // KeptAside gives (old path, new path) pairs in the order compared here.
    EXPECT_EQ(unzipper->KeptAside(), aside);
}

TEST(UnzipperNames, OnlyPlainRelativeNamesAreSafe)
{
    // Accepted: ordinary components, a trailing slash marking a folder, non-ASCII names, spaces, a
    // leading dot, and two dots inside a longer component.
    for (const char* ok : {"a", "a/b", "Debt/debt0", "folder/", "имя/файл.txt", "a b/c.d", ".hidden", "a..b"})
        EXPECT_TRUE(TFileUnzipper::IsSafeEntryName(QString::fromUtf8(ok))) << ok;
    // Refused: an empty name or empty component, a leading slash, any . or .. component, a colon
    // as in drive names even deep inside, any backslash, and control characters such as tab and
    // DEL.
    for (const char* bad : {"", "/", "/a", "../a", "a/../b", "a/..", "./a", "a//b", "C:", "C:a", "a/C:/b", "a\\b",
                            "..\\a", "a\tb", "a\x7f"})
        EXPECT_FALSE(TFileUnzipper::IsSafeEntryName(QString::fromUtf8(bad))) << bad;
}

TEST_F(Unzipper, IntoAnExistingFolderEveryFileIsTheArchivesOrTheOldOne)
{
    // Several hundred entries with Russian names in nested folders; the target
    // already holds older copies of a third of them and files of its own.
    std::map<QString, QByteArray> archive;
    // Names spread over 7 top folders and 5 subfolders; for i = 37 the name is Папка 2/Счёт
    // 2/запись №37.tbl.
    for (int i = 0; i < 360; ++i) {
        const QString name = QStringLiteral("Папка %1/Счёт %2/запись №%3.tbl").arg(i % 7).arg(i % 5).arg(i);
        // Every eleventh entry is empty; otherwise i not divisible by 3 gets table bytes of 200
        // plus (i*37 mod 5000), the rest random bytes of 3000 plus i: i = 1 gives 237 table bytes,
        // i = 3 gives 3003 random bytes, i = 0 or 22 is empty.
        archive[name] = i % 11 == 0 ? QByteArray()
                        : i % 3     ? TableBytes(size_t(200 + i * 37 % 5000), uint32_t(i))
                                    : RandomBytes(size_t(3000 + i), uint32_t(i));
    }
    archive[QStringLiteral("Долги/долг0")] = TableBytes(300000, 1);
    // The source folder lies under FArchives, so it never enters the tree of Base.
    const QString source = FArchives.filePath("source");
    for (const auto& [name, bytes] : archive)
        ASSERT_TRUE(WriteFile(source + "/" + name, bytes));
    const TRun py = Python(R"(
import sys, os, zipfile
src, out = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as zf:
    for root, dirs, files in os.walk(src):
        for f in files:
            p = os.path.join(root, f)
            zf.write(p, os.path.relpath(p, src))
)",
                           {source, Archive("many")});
    ASSERT_TRUE(py.Ok()) << py.Err.constData();

    std::map<QString, QByteArray> want = archive;
    int i = 0;
    QString replaced, added;
    // Map order decides which names get an older copy, the first, fourth and so on; replaced and
    // added end as the last name of each kind.
    for (const auto& [name, bytes] : archive) {
        if (i++ % 3 == 0) {
            ASSERT_TRUE(WriteFile(Target + "/" + name, "older copy of " + name.toUtf8()));
            replaced = Target + "/" + name;
        } else {
            added = Target + "/" + name;
        }
    }
    ASSERT_TRUE(WriteFile(Target + "/Папка 1/своя.txt", "своя"));
    want["keep"] = "kept";
    // The archive has no good.txt, so the fixture's old version must stay.
    want["good.txt"] = "old version";
    want[QStringLiteral("Папка 1/своя.txt")] = "своя";
    // A mode other than the new-file 0600, so a kept mode can be told apart after the run.
    ASSERT_EQ(::chmod(QFile::encodeName(replaced).constData(), 0640), 0);
    struct stat kept {};
    ASSERT_EQ(::stat(QFile::encodeName(Target + "/keep").constData(), &kept), 0);

    QString error;
    ASSERT_TRUE(TFileUnzipper::UnzipToFolder(Archive("many"), Target, &error)) << error.toStdString();
    EXPECT_EQ(TreeDiff(Tree(Target), want), "");
    // What replaces an old file keeps its mode; a new file is the user's
    // alone; what the archive lacks is the very same file, not a copy.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(replaced).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ASSERT_EQ(::stat(QFile::encodeName(added).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(Target + "/keep").constData(), &st), 0);
    EXPECT_EQ(st.st_ino, kept.st_ino);
    EXPECT_EQ(QDir(Base).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"outside", "target"}));
}

TEST_F(Unzipper, NamesDifferingOnlyInCaseAreFilesOfTheirOwn)
{
    const TRun py = Python(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as zf:
    for name in ['Case.txt', 'case.txt', 'Dir/a', 'dir/a', 'Дом/Б', 'дом/б']:
        zf.writestr(name, name.encode())
)",
                           {Archive("case")});
    ASSERT_TRUE(py.Ok()) << py.Err.constData();
    ASSERT_TRUE(WriteFile(Target + "/CASE.txt", "mine"));
    QString error;
    ASSERT_TRUE(TFileUnzipper::UnzipToFolder(Archive("case"), Target, &error)) << error.toStdString();
    std::map<QString, QByteArray> want = {{"keep", "kept"}, {"good.txt", "old version"}, {"CASE.txt", "mine"}};
    for (const char* name : {"Case.txt", "case.txt", "Dir/a", "dir/a", "Дом/Б", "дом/б"})
        want[QString::fromUtf8(name)] = name;
    EXPECT_EQ(TreeDiff(Tree(Target), want), "");
}

TEST_F(Unzipper, AnArchiveCutShortGivesBackWhatItHoldsWhole)
{
    // Python writes the archive, says where its parts lie and unpacks it whole.
    const TRun py = Python(R"(
import sys, zipfile, random
out, whole = sys.argv[1], sys.argv[2]
r = random.Random(5)
entries = [('arviveInfo', b'info ' * 100, zipfile.ZIP_DEFLATED),
           ('Долги/долг0', bytes(r.randrange(256) for _ in range(30000)), zipfile.ZIP_STORED),
           ('rashod', ('строка расхода;100,50\n' * 4000).encode(), zipfile.ZIP_DEFLATED),
           ('Пустая/', b'', zipfile.ZIP_STORED),
           ('z-last', b'last' * 1000, zipfile.ZIP_DEFLATED)]
with zipfile.ZipFile(out, 'w') as zf:
    for n, d, m in entries:
        zf.writestr(n, d, compress_type=m)
with zipfile.ZipFile(out) as zf:
    zf.extractall(whole)
    print(zf.start_dir)
    for i in zf.infolist():
        print(i.header_offset, i.header_offset + 30 + len(i.filename.encode()) + i.compress_size, i.filename)
)",
                           {Archive("whole"), FArchives.filePath("whole")});
    ASSERT_TRUE(py.Ok()) << py.Err.constData();
    // One line for the directory offset and one per entry, five entries, so six lines.
    const QStringList lines = QString::fromUtf8(py.Out).trimmed().split(u'\n');
    ASSERT_EQ(lines.size(), 6);
    const qsizetype directory = lines[0].toLongLong();
    std::map<QString, std::pair<qsizetype, qsizetype>> parts;  // name -> header, end of data
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(u' ');
        // Fields after the two numbers are joined back so a name holding spaces stays whole.
        parts[f.mid(2).join(u' ')] = {f[0].toLongLong(), f[1].toLongLong()};
    }
    const QByteArray bytes = ReadFile(Archive("whole"));
    const auto whole = Tree(FArchives.filePath("whole"));
    // Expected result for a cut: the whole extraction minus the named files.
    const auto wholeBut = [&](std::initializer_list<const char*> gone) {
        auto t = whole;
        for (const char* name : gone)
            t.erase(QString::fromUtf8(name));
        return t;
    };
    const auto rashod = parts[QStringLiteral("rashod")];
    const auto last = parts[QStringLiteral("z-last")];

    struct TCase {
        const char* Name;
        qsizetype CutAt;
        std::map<QString, QByteArray> Files;
        QStringList Lost;
        bool EmptyFolder;
    };
    // Cuts in the end record or the directory leave every entry whole before them, so all comes
    // back; halfway through rashod's data, rashod is lost and reported while the later z-last and
    // Пустая/ are missing but not reported; 10 bytes into z-last's header, only z-last is missing
    // and nothing is reported.
    const TCase cases[] = {
        {"in the end record", bytes.size() - 10, whole, {}, true},
        {"in the directory", directory + 30, whole, {}, true},
        {"in the data of an entry", (rashod.first + rashod.second) / 2, wholeBut({"rashod", "z-last"}), {"rashod"}, false},
        {"in a local header", last.first + 10, wholeBut({"z-last"}), {}, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // One archive file is rewritten per case, and each case unpacks into its own new folder
        // under Base.
        ASSERT_TRUE(WriteFile(Archive("cut"), bytes.left(c.CutAt)));
        const QString target = Base + "/cut " + QString::fromUtf8(c.Name);
        RefPtr<TFileUnzipper> unzipper = MakeRef<TFileUnzipper>();
        // A cut archive still succeeds; CutShort tells the caller the archive was incomplete.
        ASSERT_TRUE(unzipper->Unzip(Archive("cut"), target)) << unzipper->LastError().toStdString();
        EXPECT_TRUE(unzipper->CutShort());
        EXPECT_EQ(unzipper->LostItems(), c.Lost);
        EXPECT_EQ(TreeDiff(Tree(target), c.Files), "");
        EXPECT_EQ(QFileInfo(target + "/Пустая").isDir(), c.EmptyFolder);
    }

    // Every name and checksum is still checked, and a refused archive changes
    // nothing; with nothing whole in it, nothing is given back.
    const TRun bad = Python(R"(
import sys, zipfile
out = sys.argv[1]
with zipfile.ZipFile(out + '/unsafe.zip', 'w') as zf:
    zf.writestr('good.txt', b'new version')
    zf.writestr('../evil.txt', b'evil')
with zipfile.ZipFile(out + '/twice.zip', 'w') as zf:
    zf.writestr('same', b'1')
    zf.writestr('same', b'2')
)",
                            {FArchives.path()});
    ASSERT_TRUE(bad.Ok()) << bad.Err.constData();
    // Keeps the cut that recovered everything but flips a bit 100 bytes before the end of
    // Долги/долг0's data; that entry is stored uncompressed, so the flip changes its content and
    // only the CRC check can catch it.
    QByteArray flipped = bytes.left(directory + 30);
    const qsizetype inDebt = parts[QStringLiteral("Долги/долг0")].second - 100;
    flipped[inDebt] = char(flipped[inDebt] ^ 1);
    ASSERT_TRUE(WriteFile(Archive("cut-flipped"), flipped));
    // Chopping 30 bytes removes the 22-byte end record of an archive without comment plus the last
    // 8 bytes of its directory, so entries are found without the directory and their names must
    // still be checked.
    ASSERT_TRUE(WriteFile(Archive("cut-unsafe"), ReadFile(Archive("unsafe")).chopped(30)));
    ASSERT_TRUE(WriteFile(Archive("cut-twice"), ReadFile(Archive("twice")).chopped(30)));
    // Ten bytes are less than one local header, so nothing is whole and the run is refused.
    ASSERT_TRUE(WriteFile(Archive("cut-header"), bytes.left(10)));
    const struct {
        const char* File;
        const char* Error;
    } refused[] = {
        {"cut-flipped", "Долги/долг0: CRC doesn' match"},
        {"cut-unsafe", "Unsafe item name: \"../evil.txt\""},
        {"cut-twice", "The archive holds the name \"same\" twice"},
        {"cut-header", "The archive is damaged: End header cannot be found"},
    };
    // Refused cut archives are compared against the target as it stands before them.
    const auto before = Tree(Target);
    for (const auto& r : refused) {
        SCOPED_TRACE(r.File);
        QString error;
        EXPECT_FALSE(TFileUnzipper::UnzipToFolder(Archive(r.File), Target, &error));
        EXPECT_EQ(error, QString::fromUtf8(r.Error));
        EXPECT_EQ(TreeDiff(Tree(Target), before), "");
    }
}

TEST_F(Unzipper, LeftoversOfKilledRunsGoOnlyWhenNobodyHoldsThem)
{
    const TRun py = Python("import sys, zipfile\nzipfile.ZipFile(sys.argv[1], 'w').writestr('good.txt', b'new')\n",
                           {Archive("small")});
    ASSERT_TRUE(py.Ok()) << py.Err.constData();
    // Names of the staging form: a dot, the target's name, .unzip- and an id, with the final
    // letter making each id distinct.
    const QString guid = QStringLiteral("0123ABCD-0000-4000-8000-00000000000");
    const QString stale = Base + "/.target.unzip-" + guid + "A";
    const QString live = Base + "/.other.unzip-" + guid + "B";
    // stale is a leftover for this target with no lock held; live belongs to another name and
    // stays locked through the first run.
    ASSERT_TRUE(WriteFile(stale + "/half/written", "left over"));
    ASSERT_TRUE(WriteFile(live + "/being written", "in use"));
    // Look-alikes that are not ours stay whatever their locks.
    ASSERT_TRUE(QDir().mkpath(Base + "/.target.unzip-later"));
    ASSERT_TRUE(QDir().mkpath(Base + "/target.unzip-" + guid + "C"));
    const QString link = Base + "/.link.unzip-" + guid + "D";
    ASSERT_EQ(::symlink(QFile::encodeName(Base + "/outside").constData(), QFile::encodeName(link).constData()), 0);

    // THeldLock keeps live locked until Release; LockIsHeld confirms that before the run.
    THeldLock held(live);
    ASSERT_TRUE(LockIsHeld(live));
    QString error;
    ASSERT_TRUE(TFileUnzipper::UnzipToFolder(Archive("small"), Target, &error)) << error.toStdString();
    const QStringList others = {".link.unzip-" + guid + "D", ".target.unzip-later", "outside", "target",
                                "target.unzip-" + guid + "C"};
    // Only stale is gone; the expected list places the live folder by name between the link and
    // the remaining names.
    EXPECT_EQ(testutil::Entries(Base), QStringList({".link.unzip-" + guid + "D", ".other.unzip-" + guid + "B"}) +
                                           others.mid(1));
    EXPECT_EQ(ReadFile(live + "/being written"), "in use");
    // Removing leftovers never followed the look-alike link into outside.
    EXPECT_EQ(ReadFile(Base + "/outside/precious"), "precious");

    // Its run is over: the next unzip beside it removes it.
    held.Release();
    // With the lock released the live folder counts as a leftover, and this run removes it even
    // though it carries another target's name.
    ASSERT_TRUE(TFileUnzipper::UnzipToFolder(Archive("small"), Target, &error)) << error.toStdString();
    EXPECT_EQ(testutil::Entries(Base), others);
    EXPECT_EQ(ReadFile(Target + "/good.txt"), "new");
}
