/*
 * Checks the folder-listing layer against the real file system. A fixture fills a temporary folder
 * with files whose names test sorting, masks and hidden entries, plus a subfolder and a symbolic
 * link to it. The tests compare EnumerateFolder and ListFolder with the expected names, counts and
 * per-entry details. ListFolder fills a TList with TFileInfo entries, which TOwnedList clears when
 * a test ends. Details are cross-checked with a python3 lstat script; further tests cover file
 * times set in a fixed time zone, read-only attributes, exceptions for missing or unreadable
 * folders, and trailing separators on paths.
 */
#include "wpFolders.h"

#include "../common/TestUtils.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

using namespace testutil;

namespace {

// Reads names in list order and casts every entry to TFileInfo, so it suits only lists filled by
// ListFolder.
QStringList Names(TList* list)
{
    QStringList names;
    for (int32_t i = 0; i < list->Count(); ++i)
        names << static_cast<TFileInfo*>(list->Get(i))->Details.Name;
    return names;
}

// Holds a list and releases its entries.
struct TOwnedList {
    RefPtr<TList> List = MakeRef<TList>();
    // Clearing runs on every exit from the test, including an ASSERT that returns early.
    ~TOwnedList() { List->Clear(); }
};

// Passes a null list, so only the callback sees entries; the EXPECT checks that the index handed
// to the callback equals the number of entries seen so far, so matches are numbered 0, 1, 2
// without gaps.
QStringList Enumerate(const QString& folder, const QString& mask)
{
    QStringList names;
    EnumerateFolder(nullptr, folder, mask, [&](TList*, int32_t index, const TFileDetails& d, bool&) {
        EXPECT_EQ(index, names.size());
        names << d.Name;
        return true;
    });
    return names;
}

class FolderListing : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        Root = FDir.path();
        // The names cover a leading dot, two cases of one name, a name without a dot, a non-ASCII
        // first character and several dots, so each sorting and mask rule has a case that tells it
        // apart.
        for (const char* name : {"b.txt", "A.TXT", "a.txt", ".hidden", "c", "Z.dat", "\xc3\xa4.txt", "x.y.TxT"})
            WriteText(Root + u'/' + QString::fromUtf8(name), "data");
        ASSERT_EQ(::mkdir(N(Root + QStringLiteral("/sub.d")).constData(), 0755), 0);
        // The link target is relative and names a folder, so the tests can check that the link is
        // reported as itself and not as that folder.
        ASSERT_EQ(::symlink("sub.d", N(Root + QStringLiteral("/link")).constData()), 0);
    }
    QTemporaryDir FDir;
    QString Root;
};

} // namespace

TEST_F(FolderListing, SortedByOrdinalNameWithMasksIgnoringCase)
{
    // Ordinal on UTF-16: '.' < upper case < lower case < non-ASCII.
    const QStringList all = {".hidden", "A.TXT", "Z.dat", "a.txt", "b.txt", "c", "link", "sub.d", "x.y.TxT",
                             QString::fromUtf8("\xc3\xa4.txt")};
    struct Case {
        const char* mask;
        QStringList expected;
    } cases[] = {
        {"*.*", all},
        {"*", all},
        {"*.txt", {"A.TXT", "a.txt", "b.txt", "x.y.TxT", QString::fromUtf8("\xc3\xa4.txt")}},
        {"?.TXT", {"A.TXT", "a.txt", "b.txt"}},
        {"SUB*", {"sub.d"}},
        {"nothing*", {}},
    };
    // "*.*" also matches "c" and "link", which have no dot, so it behaves like "*"; masks ignore
    // case ("*.txt" takes "A.TXT" and "x.y.TxT") and apply to folders too ("SUB*" gives "sub.d");
    // "." and ".." never appear, while ".hidden" does.
    for (const Case& c : cases)
        EXPECT_EQ(Enumerate(Root, QString::fromUtf8(c.mask)), c.expected) << c.mask;

    TOwnedList owned;
    // ListFolder returns the number of entries it added and stores each entry's list position in
    // Index, as the loop below checks.
    EXPECT_EQ(ListFolder(Root, owned.List.get()), all.size());
    EXPECT_EQ(Names(owned.List.get()), all);
    for (int32_t i = 0; i < owned.List->Count(); ++i)
        EXPECT_EQ(static_cast<TFileInfo*>(owned.List->Get(i))->Index, i);
}

TEST_F(FolderListing, CallbackCountsAndStops)
{
    // Only files are counted; the callback stops after the fourth entry.
    int seen = 0;
    // The result counts callbacks that returned true; in sorted order the first four entries are
    // ".hidden", "A.TXT", "Z.dat" and "a.txt", all files, so setting stop on the fourth call ends
    // the walk with a count of 4.
    const int32_t counted = EnumerateFolder(nullptr, Root, QStringLiteral("*.*"),
                                            [&](TList*, int32_t, const TFileDetails& d, bool& stop) {
                                                stop = ++seen == 4;
                                                return !d.IsDirectory;
                                            });
    EXPECT_EQ(seen, 4);
    EXPECT_EQ(counted, 4);
    seen = 0;
    // Without stop all ten entries are visited; only "sub.d" counts as a directory, because the
    // link to it is not followed, so one callback returns true.
    EXPECT_EQ(EnumerateFolder(nullptr, Root, QStringLiteral("*.*"),
                              [&](TList*, int32_t, const TFileDetails& d, bool&) {
                                  ++seen;
                                  return d.IsDirectory;
                              }),
              1);
    EXPECT_EQ(seen, 10);
}

TEST_F(FolderListing, LinksAreReportedNotFollowed)
{
    TFileDetails d;
    ASSERT_TRUE(GetFileDetails(Root + QStringLiteral("/link"), d));
    // The link carries only the reparse-point attribute, with no directory flag and size 0,
    // although its target is a folder.
    EXPECT_EQ(d.Attributes, FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_FALSE(d.IsDirectory);
    EXPECT_EQ(d.Size, 0);
    uint32_t attributes = 0;
    ASSERT_TRUE(ReadAttributes(Root + QStringLiteral("/link"), attributes));
    EXPECT_EQ(attributes, FILE_ATTRIBUTE_REPARSE_POINT);

    QString target;
    bool junction = true;
    // junction starts true so the test sees it reset to false; the target comes back as the stored
    // relative text "sub.d".
    EXPECT_TRUE(ReadReparseTarget(Root + QStringLiteral("/link"), target, junction));
    EXPECT_EQ(target, QStringLiteral("sub.d"));
    EXPECT_FALSE(junction);
    // A regular file and a real folder are not links, so both calls fail.
    EXPECT_FALSE(ReadReparseTarget(Root + QStringLiteral("/c"), target, junction));
    EXPECT_FALSE(ReadReparseTarget(Root + QStringLiteral("/sub.d"), target, junction));

    TOwnedList owned;
    ListFolder(Root, owned.List.get());
    // The link is found by name because its position depends on sort order; in the list it is
    // marked IsFile even though its target is a folder.
    const auto* link = static_cast<TFileInfo*>(owned.List->Get(int32_t(Names(owned.List.get()).indexOf(u"link"))));
    EXPECT_TRUE(link->IsFile);
    EXPECT_EQ(link->Details.Attributes, FILE_ATTRIBUTE_REPARSE_POINT);
}

// Sizes, kinds and times against Python's os.lstat and time.localtime.
TEST_F(FolderListing, DetailsMatchPythonStat)
{
    // 70000 bytes goes past 65535, so a size kept in 16 bits would show up as wrong.
    WriteText(Root + QStringLiteral("/big"), QByteArray(70000, 'x'));
    // Removing the write bits from "c" gives one entry that should carry FILE_ATTRIBUTE_READONLY.
    ASSERT_EQ(::chmod(N(Root + QStringLiteral("/c")).constData(), 0444), 0);
    // The script prints one line per entry: the name as UTF-8 hex, kind L/D/F, size (0 unless a
    // file), 1 when the owner lacks write permission, write and access times as local
    // YYYYMMDDhhmmss, and the milliseconds of the write time. Python's sorted orders these names
    // by code point, which matches the ordinal order here, so line i pairs with list entry i.
    const QByteArray script =
        "import os,sys,time,stat\n"
        "for n in sorted(os.listdir(sys.argv[1])):\n"
        "  s=os.lstat(os.path.join(sys.argv[1],n))\n"
        "  w=time.localtime(s.st_mtime_ns//10**9); a=time.localtime(s.st_atime_ns//10**9)\n"
        "  k='L' if stat.S_ISLNK(s.st_mode) else 'D' if stat.S_ISDIR(s.st_mode) else 'F'\n"
        "  sz=s.st_size if k=='F' else 0\n"
        "  ro=0 if s.st_mode & stat.S_IWUSR else 1\n"
        "  print(n.encode('utf-8').hex(), k, sz, ro, '%04d%02d%02d%02d%02d%02d' % w[:6], '%04d%02d%02d%02d%02d%02d' % a[:6],"
        " (s.st_mtime_ns // 1000000) % 1000)\n";
    const QList<QByteArray> lines =
        RunTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), Root})
            .trimmed()
            .split('\n');

    TOwnedList owned;
    ASSERT_EQ(ListFolder(Root, owned.List.get()), lines.size());
    // Builds the same zero-padded text as the script; for example 2021-10-31 02:30:15 gives
    // "20211031023015".
    auto stamp = [](const TLocalDateTime& t) {
        return QByteArray::number(t.Year).rightJustified(4, '0') + QByteArray::number(t.Month).rightJustified(2, '0') +
               QByteArray::number(t.Day).rightJustified(2, '0') + QByteArray::number(t.Hour).rightJustified(2, '0') +
               QByteArray::number(t.Minute).rightJustified(2, '0') + QByteArray::number(t.Second).rightJustified(2, '0');
    };
    for (int32_t i = 0; i < owned.List->Count(); ++i) {
        const TFileDetails& d = static_cast<TFileInfo*>(owned.List->Get(i))->Details;
        const QList<QByteArray> f = lines[i].split(' ');
        ASSERT_EQ(f.size(), 7);
        EXPECT_EQ(d.Name.toUtf8().toHex(), f[0]);
        const char kind = d.Attributes & FILE_ATTRIBUTE_REPARSE_POINT ? 'L' : d.IsDirectory ? 'D' : 'F';
        EXPECT_EQ(kind, f[1][0]) << d.Name.toStdString();
        EXPECT_EQ(d.Size, f[2].toLongLong()) << d.Name.toStdString();
        if (kind != 'L') {
            EXPECT_EQ((d.Attributes & FILE_ATTRIBUTE_READONLY) != 0, f[3] == "1") << d.Name.toStdString();
        }
        EXPECT_EQ(stamp(d.LastWriteTime), f[4]);
        EXPECT_EQ(stamp(d.LastAccessTime), f[5]);
        EXPECT_EQ(d.LastWriteTime.Milliseconds, f[6].toInt());
        // The short name is expected to equal the name, and ExtensionPos must agree with
        // FindExtensionDot.
        EXPECT_EQ(d.ShortName, d.Name);
        EXPECT_EQ(d.ExtensionPos, FindExtensionDot(d.Name));
    }
}

TEST(FileDetails, ExtensionPosition)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        int position;
    } cases[] = {{".bashrc", 1}, {"name", 5}, {"a.b.c", 4}, {"x.", 2}, {"..x", 2}};
    for (const Case& c : cases) {
        const QString path = dir.path() + u'/' + QString::fromUtf8(c.name);
        WriteText(path, "");
        TFileDetails d;
        ASSERT_TRUE(GetFileDetails(path, d)) << c.name;
        EXPECT_EQ(d.ExtensionPos, c.position) << c.name;
        // An empty writable file reports FILE_ATTRIBUTE_NORMAL and nothing else.
        EXPECT_EQ(d.Attributes, FILE_ATTRIBUTE_NORMAL) << c.name;
    }
    TFileDetails d;
    // A missing path makes GetFileDetails fail, while the root "/" succeeds and reads as a
    // directory.
    EXPECT_FALSE(GetFileDetails(dir.path() + QStringLiteral("/missing"), d));
    ASSERT_TRUE(GetFileDetails(QStringLiteral("/"), d));
    EXPECT_TRUE(d.IsDirectory);
}

TEST(FolderErrors, MissingEmptyAndNotAFolder)
{
    QTemporaryDir dir;
    const QString empty = dir.path() + QStringLiteral("/empty");
    ASSERT_EQ(::mkdir(N(empty).constData(), 0755), 0);
    WriteText(dir.path() + QStringLiteral("/file"), "x");
    RefPtr<TList> list = MakeRef<TList>();
    // An empty folder is not an error: 0 is returned and nothing is added.
    EXPECT_EQ(ListFolder(empty, list.get()), 0);
    EXPECT_EQ(list->Count(), 0);
    EXPECT_THROW(ListFolder(dir.path() + QStringLiteral("/missing"), list.get()), EFolderNotFound);
    // A regular file in place of a folder raises the same exception as a missing path.
    EXPECT_THROW(ListFolder(dir.path() + QStringLiteral("/file"), list.get()), EFolderNotFound);
    try {
        ListFolder(dir.path() + QStringLiteral("/missing"), list.get());
    } catch (const EFolderNotFound& e) {
        // The message carries the path followed by ": ".
        EXPECT_NE(std::string(e.what()).find("/missing: "), std::string::npos) << e.what();
        EXPECT_STREQ(e.className(), "EFolderNotFound");
    }
}

TEST(FolderErrors, UnreadableFolder)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads a folder of mode 000";
    QTemporaryDir dir;
    RefPtr<TList> list = MakeRef<TList>();
    const QString closed = dir.path() + QStringLiteral("/closed");
    // Mode 0 denies reading even to the owner, so listing must raise EFolderAccessDenied rather
    // than EFolderNotFound.
    ASSERT_EQ(::mkdir(N(closed).constData(), 0), 0);
    EXPECT_THROW(ListFolder(closed, list.get()), EFolderAccessDenied);
}

TEST(FileTimes, SetAndReadBackLocalTimes)
{
    // Berlin time places the chosen write time in the hour that repeats when daylight saving ends,
    // and fixes the local-time conversion for every check below.
    TEnvGuard tz("TZ", "Europe/Berlin");
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/f");
    const QString link = dir.path() + QStringLiteral("/l");
    WriteText(file, "x");
    ASSERT_EQ(::symlink("f", N(link).constData()), 0);

    // Fields run Year, Month, DayOfWeek, Day, Hour, Minute, Second, Milliseconds; reading fills in
    // the real weekday, so the expected values set DayOfWeek below.
    const TLocalDateTime write{2021, 10, 0, 31, 2, 30, 15, 123};  // the hour that happens twice
    const TLocalDateTime access{1999, 12, 0, 31, 23, 59, 59, 999};
    // The last argument is the write time and the one before it the access time, as the checks and
    // the link call below show.
    ASSERT_TRUE(SetFileTimes(file, &write, &access, &write));
    TFileDetails d;
    ASSERT_TRUE(GetFileDetails(file, d));
    TLocalDateTime expectedWrite = write;
    expectedWrite.DayOfWeek = 0;  // a Sunday
    TLocalDateTime expectedAccess = access;
    expectedAccess.DayOfWeek = 5;  // a Friday
    // Exact equality, milliseconds included, shows that the repeated hour and the fraction survive
    // the round trip.
    EXPECT_EQ(d.LastWriteTime, expectedWrite);
    EXPECT_EQ(d.LastAccessTime, expectedAccess);

    // A null time stays; the link's own times change, never its target's.
    const TLocalDateTime other{2010, 1, 0, 2, 3, 4, 5, 6};
    // Only the write time is given; the file keeps its earlier write time afterwards, so the
    // target was not touched.
    ASSERT_TRUE(SetFileTimes(link, nullptr, nullptr, &other));
    ASSERT_TRUE(GetFileDetails(file, d));
    EXPECT_EQ(d.LastWriteTime, expectedWrite);
    ASSERT_TRUE(GetFileDetails(link, d));
    EXPECT_EQ(d.LastWriteTime.Year, 2010);

    const TLocalDateTime invalid{2021, 2, 0, 30, 0, 0, 0, 0};
    // February 30 does not exist, so setting it fails, as does setting times on a missing path.
    EXPECT_FALSE(SetFileTimes(file, nullptr, nullptr, &invalid));
    EXPECT_FALSE(SetFileTimes(dir.path() + QStringLiteral("/missing"), nullptr, nullptr, &other));
}

TEST(FileAttributes, ReadOnlyRoundTrip)
{
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/f");
    WriteText(file, "x");
    uint32_t attributes = 0;
    ASSERT_TRUE(ReadAttributes(file, attributes));
    EXPECT_EQ(attributes, FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(SetAttributes(file, FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(ReadAttributes(file, attributes));
    EXPECT_EQ(attributes, FILE_ATTRIBUTE_READONLY);
    // Setting NORMAL again clears the read-only flag that was just set.
    ASSERT_TRUE(SetAttributes(file, FILE_ATTRIBUTE_NORMAL));
    ASSERT_TRUE(ReadAttributes(file, attributes));
    EXPECT_EQ(attributes, FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(ReadAttributes(dir.path(), attributes));
    // A folder reads as FILE_ATTRIBUTE_DIRECTORY alone.
    EXPECT_EQ(attributes, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_FALSE(ReadAttributes(dir.path() + QStringLiteral("/missing"), attributes));
}

TEST(PathText, SetTrailingBackslash)
{
    struct Case {
        const char* in;
        bool wanted;
        const char* out;
    } cases[] = {
        {"", true, ""},       {"", false, ""},        {"/", false, "/"},  {"/", true, "/"},
        {"/a", true, "/a/"},  {"/a/", true, "/a/"},   {"/a/", false, "/a"}, {"/a//", false, "/a"},
        {"a", false, "a"},    {"//", false, "/"},
    };
    // The separator handled here is '/': an empty path stays empty even when a separator is
    // wanted, the root "/" is never stripped, and removal drops every trailing separator, so
    // "/a//" becomes "/a" and "//" becomes "/".
    for (const Case& c : cases)
        EXPECT_EQ(SetTrailingBackslash(QString::fromUtf8(c.in), c.wanted), QString::fromUtf8(c.out))
            << c.in << " " << c.wanted;
}
