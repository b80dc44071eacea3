#include "kdFileUnzipper.h"

#include "ZipTestUtils.h"

#include <QTemporaryDir>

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
make('duplicate-case', [good, ('Same', b'1'), ('same', b'2')])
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
p = make('truncated', [good, ('more', random.Random(1).randbytes(20000))], zipfile.ZIP_STORED)
patch(p, lambda b: b.__delitem__(slice(len(b) // 2, None)))
p = make('directory-outside', [good])
patch(p, lambda b: struct.pack_into('<I', b, b.rfind(b'PK\x05\x06') + 16, len(b) + 100))
p = make('encrypted', [good])
patch(p, lambda b: struct.pack_into('<H', b, central(b, 0) + 8, 1))
p = make('unsupported-method', [good])
patch(p, lambda b: struct.pack_into('<H', b, central(b, 0) + 10, 12))
)";

class Unzipper : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FWork.isValid() && FArchives.isValid());
        Base = FWork.path() + "/base";
        Target = Base + "/target";
        ASSERT_TRUE(WriteFile(Target + "/keep", "kept"));
        ASSERT_TRUE(WriteFile(Target + "/good.txt", "old version"));
        ASSERT_TRUE(WriteFile(Base + "/outside/precious", "precious"));
    }
    QString Archive(const QString& name) const { return FArchives.filePath(name + ".zip"); }

    QTemporaryDir FWork;
    QTemporaryDir FArchives;
    QString Base;
    QString Target;
};

} // namespace

TEST_F(Unzipper, HostileArchivesAreRefusedAndChangeNothing)
{
    const QString absolute = Base + "/outside/abs-evil.txt";
    const TRun py = Python(HostileArchives, {FArchives.path(), absolute});
    ASSERT_TRUE(py.Ok()) << py.Err.constData();

    struct TCase {
        const char* Name;
        const char* Error;
    };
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
        {"duplicate-case", "The archive holds the name \"same\" twice"},
        {"file-and-folder", "\"a\" is not a folder"},
        {"overlap", "a: Item data overlaps another item"},
        {"shared-local-header", "Error in local file header"},
        {"size-too-small", "lie: Packed data is longer than the item's size"},
        {"size-too-large", "lie: Packed data ends before the item's size"},
        {"over-the-cap", "The archive unpacks to more than 10000 bytes"},
        {"bad-crc", "z-broken: CRC doesn' match"},
        {"truncated", "The archive is damaged: End header cannot be found"},
        {"directory-outside", "The archive is damaged: Error in end of central dir header"},
        {"encrypted", "The item is encrypted: \"good.txt\""},
        {"unsupported-method", "unsupported method: \"good.txt\""},
    };
    const auto before = Tree(Base);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(QFileInfo::exists(Archive(c.Name)));
        RefPtr<TFileUnzipper> unzipper = MakeRef<TFileUnzipper>();
        unzipper->MaxTotalSize = 10000;
        EXPECT_FALSE(unzipper->Unzip(Archive(c.Name), Target));
        EXPECT_TRUE(unzipper->LastError().contains(QString::fromUtf8(c.Error)))
            << unzipper->LastError().toStdString();
        // Nothing changed anywhere: no file in the target, none beside it,
        // no staging folder left over.
        EXPECT_EQ(TreeDiff(Tree(Base), before), "");
        EXPECT_EQ(QDir(Base).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList({"outside", "target"}));
    }
    EXPECT_FALSE(QFileInfo::exists(absolute));
}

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
    EXPECT_FALSE(TFileUnzipper::UnzipToFolder(Archive("late-crc"), Target, &error));
    EXPECT_EQ(error, "zz: CRC doesn' match");
    EXPECT_EQ(TreeDiff(Tree(Base), before), "");
}

TEST_F(Unzipper, ReplacesFilesOfTheArchiveAndKeepsTheOthers)
{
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
    const std::map<QString, QByteArray> want = {{"keep", "kept"},
                                                {"good.txt", "new version"},
                                                {"Debt/debt0", QByteArray("debt").repeated(100)},
                                                {"Долги/файл", QString("данные").toUtf8()},
                                                {"dated", "old times"}};
    EXPECT_EQ(TreeDiff(Tree(Target), want), "");
    EXPECT_TRUE(QFileInfo(Target + "/Empty").isDir());
    EXPECT_EQ(QFileInfo(Target + "/dated").lastModified().toString("yyyy-MM-dd HH:mm:ss"), "1999-12-31 23:59:58");
    EXPECT_EQ(QDir(Base).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"outside", "target"}));

    // Into a folder that does not exist yet: made whole in one step.
    ASSERT_TRUE(TFileUnzipper::UnzipToFolder(Archive("good"), Base + "/new/deeper", &error)) << error.toStdString();
    EXPECT_EQ(Tree(Base + "/new/deeper").size(), 4u);
}

TEST_F(Unzipper, LinksAlreadyInTheTargetAreNotFollowed)
{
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
    EXPECT_TRUE(error.contains("is in the way of a folder")) << error.toStdString();
    EXPECT_EQ(TreeDiff(Tree(Base), before), "");
    EXPECT_EQ(ReadFile(Base + "/outside/precious"), "precious");
}

TEST(UnzipperNames, OnlyPlainRelativeNamesAreSafe)
{
    for (const char* ok : {"a", "a/b", "Debt/debt0", "folder/", "имя/файл.txt", "a b/c.d", ".hidden", "a..b"})
        EXPECT_TRUE(TFileUnzipper::IsSafeEntryName(QString::fromUtf8(ok))) << ok;
    for (const char* bad : {"", "/", "/a", "../a", "a/../b", "a/..", "./a", "a//b", "C:", "C:a", "a/C:/b", "a\\b",
                            "..\\a", "a\tb", "a\x7f"})
        EXPECT_FALSE(TFileUnzipper::IsSafeEntryName(QString::fromUtf8(bad))) << bad;
}
