// The close's automatic copy and a hand backup of a base with a table that
// was not read: the copy is made of the rest and the box names what it lacks;
// a link to a device, a folder or a FIFO in a table's place is never read
// (nothing hangs, nothing grows). And a base folder that takes the rows but
// cannot be flushed: the close's question says the rows were written.

#include "SessionFixture.h"

#include "../../common/FaultyDisk.h"

#include "ArhiveUnit.h"

#include <QAction>
#include <QDate>

#include <sys/stat.h>
#include <unistd.h>

using namespace sessiontest;

namespace {

// Unreadable: a plain file whose reads fail, for the whole session.
enum class TInPlace { Link, Folder, Fifo, Unreadable };

struct TUnreadCase {
    const char* Name;
    TInPlace Kind;
    const char* Target;      // the system node the link's device stands for; none: a FIFO
    const char16_t* Reason;  // why the table could not be read
};

void PrintTo(const TUnreadCase& c, std::ostream* os)
{
    *os << c.Name;
}

const char16_t* const NotRegular = u"на месте файла находится канал или устройство, а не обычный файл";

class CopyTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        WriteBase();
    }

    // A node of the test's own for a link in a table's place to lead to:
    // a device like the system's (never the system's node itself, which a
    // close that wrote through the link would replace), or a FIFO.
    QString OwnNode(const char* systemDevice)
    {
        const QString folder = root.path() + U(u"/nodes");
        QDir().mkpath(folder);
        if (!systemDevice) {
            const QString fifo = folder + U(u"/fifo");
            EXPECT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
            return fifo;
        }
        const QString device = folder + u'/' + QFileInfo(QString::fromLatin1(systemDevice)).fileName();
        EXPECT_TRUE(testutil::MakeDeviceLike(systemDevice, device)) << systemDevice;
        return device;
    }

    RefPtr<testutil::TFaultyDisk> disk = MakeRef<testutil::TFaultyDisk>();
    testutil::TApiGuard guard{disk};

    // rashod replaced by what the case puts in its place.
    void PutInPlace(const TUnreadCase& c)
    {
        const QByteArray path = QFile::encodeName(Base(U(u"rashod")));
        ASSERT_TRUE(QFile::remove(Base(U(u"rashod"))));
        switch (c.Kind) {
        case TInPlace::Link:
            ASSERT_EQ(::symlink(QFile::encodeName(OwnNode(c.Target)).constData(), path.constData()), 0);
            break;
        case TInPlace::Folder: ASSERT_EQ(::mkdir(path.constData(), 0700), 0); break;
        case TInPlace::Fifo: ASSERT_EQ(::mkfifo(path.constData(), 0600), 0); break;
        case TInPlace::Unreadable:
            testutil::WriteText(Base(U(u"rashod")), "the rows nobody could read");
            disk->UnreadablePath = Base(U(u"rashod"));
            break;
        }
    }

    // A hand backup through the menu into the test's folder; the boxes
    // before it are cleared, its own are left for the caller.
    QString HandBackup()
    {
        const QString archive = root.path() + U(u"/tmp/hand.zip");
        boxes.Clear();
        dialogs.Choose(archive);
        QAction* backup = Main()->findChild<QAction*>(QStringLiteral("CreateArhivMenu"));
        EXPECT_NE(backup, nullptr);
        if (backup)
            backup->trigger();
        QCoreApplication::processEvents();
        return archive;
    }

    // The entries of an archive, read by Python's zip reader ("bad" first
    // when a checksum fails).
    static QStringList Entries(const QString& archive)
    {
        const QByteArray names = testutil::RunPython("import zipfile,sys\n"
                                                     "z=zipfile.ZipFile(sys.stdin.read().strip())\n"
                                                     "print('bad' if z.testzip() else 'ok')\n"
                                                     "print('\\n'.join(sorted(z.namelist())))\n",
                                                     archive.toUtf8());
        return QString::fromUtf8(names).split(u'\n', Qt::SkipEmptyParts);
    }

    // "rashod", or anything under a folder of that name (not "planrashod").
    static bool HoldsExpenses(const QStringList& entries)
    {
        for (const QString& e : entries)
            if (e == u"rashod" || e.startsWith(U(u"rashod/")))
                return true;
        return false;
    }

    QString Lacks(const char16_t* heading, const TUnreadCase& c) const
    {
        return QString::fromUtf16(heading) + u'\n' + Base(U(u"rashod")) + U(u"\nПричина: ") +
               QString::fromUtf16(c.Reason);
    }

    QString CopyFile() const { return CopyFolder() + u'/' + TArhiveType::TodayCopyName() + U(u".zip"); }
    QString BesideFile() const { return CopyFolder() + u'/' + TArhiveType::TodayCopyName() + U(u" неполная.zip"); }

    // The bytes of one entry of an archive ("-" when it has none).
    static QByteArray EntryBytes(const QString& archive, const QString& entry)
    {
        const QByteArray hex = testutil::RunPython("import zipfile,sys\n"
                                                   "a,e=sys.stdin.read().split('\\n')\n"
                                                   "z=zipfile.ZipFile(a)\n"
                                                   "print(z.read(e).hex() if e in z.namelist() else '-')\n",
                                                   (archive + u'\n' + entry).toUtf8());
        return hex.trimmed() == "-" ? QByteArray("-") : QByteArray::fromHex(hex.trimmed());
    }

    // One whole session: the start, the log-in, Файл → Выход → Да; the boxes
    // of the close.
    QStringList StartAndClose()
    {
        Start();
        boxes.Clear();
        boxes.AnswerYes();
        CloseMain();
        EXPECT_TRUE(session->Terminated());
        session.reset();
        logIn.reset();
        return boxes.Texts();
    }
};

class CloseCopy : public CopyTest, public testing::WithParamInterface<TUnreadCase> {};
class CloseFlush : public CopyTest {};
class CloseDamaged : public CopyTest {};

TEST_P(CloseCopy, TheCopyAndABackupNameTheTableTheyLack)
{
    const TUnreadCase& c = GetParam();
    if (c.Kind == TInPlace::Link && c.Target && !testutil::CanMakeDevices())
        GTEST_SKIP() << "only root can make a device node";
    PutInPlace(c);
    Start();
    EXPECT_EQ(boxes.Texts().filter(U(u"не может быть прочитана")).size(), 1) << boxes.Texts().join(u'|').toStdString();

    // The hand backup: written, with a box that names the table it lacks.
    const QString archive = HandBackup();
    EXPECT_EQ(boxes.Texts(), QStringList{Lacks(u"Архив записан без файлов, которые не удалось прочитать:", c)});
    QStringList entries = Entries(archive);
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_EQ(entries.first(), U(u"ok"));
    EXPECT_TRUE(entries.contains(U(u"dohod")) && entries.contains(U(u"Debt/debt0")))
        << entries.join(u' ').toStdString();
    EXPECT_FALSE(HoldsExpenses(entries)) << entries.join(u' ').toStdString();

    // The close: the copy of the rest, and one box that says what it lacks.
    boxes.Clear();
    boxes.AnswerYes();
    CloseMain();
    EXPECT_EQ(boxes.Texts(),
              (QStringList{U(u"Выйти из программы?"),
                           Lacks(u"Автоматическая копия базы сделана без файлов, которые не удалось прочитать:", c)}));
    EXPECT_TRUE(session->Terminated());
    entries = Entries(CopyFile());
    ASSERT_FALSE(entries.isEmpty()) << CopyFile().toStdString();
    EXPECT_EQ(entries.first(), U(u"ok"));
    for (const char16_t* name : {u"dohod", u"dolg", u"Debt/debt0", u"purse", u"vidrashod", u"Corvello.ini"})
        EXPECT_TRUE(entries.contains(QString::fromUtf16(name))) << QString::fromUtf16(name).toStdString();
    EXPECT_FALSE(HoldsExpenses(entries)) << entries.join(u' ').toStdString();
    QFileInfo inPlace(Base(U(u"rashod")));
    if (c.Kind == TInPlace::Unreadable)
        EXPECT_EQ(testutil::ReadText(Base(U(u"rashod"))), "the rows nobody could read") << "left as it was";
    else
        EXPECT_TRUE(inPlace.isSymLink() || inPlace.isDir() || !inPlace.isFile()) << "left as it was";
}

INSTANTIATE_TEST_SUITE_P(
    InATablesPlace, CloseCopy,
    testing::Values(TUnreadCase{"LinkToDevZero", TInPlace::Link, "/dev/zero", NotRegular},
                    TUnreadCase{"LinkToDevUrandom", TInPlace::Link, "/dev/urandom", NotRegular},
                    TUnreadCase{"LinkToDevNull", TInPlace::Link, "/dev/null", NotRegular},
                    TUnreadCase{"LinkToFifo", TInPlace::Link, nullptr, NotRegular},
                    TUnreadCase{"Folder", TInPlace::Folder, nullptr, u"на месте файла находится папка"},
                    TUnreadCase{"Fifo", TInPlace::Fifo, nullptr, NotRegular},
                    TUnreadCase{"UnreadableFile", TInPlace::Unreadable, nullptr, u"ошибка чтения или записи на диске"}),
    [](const testing::TestParamInfo<TUnreadCase>& info) { return std::string(info.param.Name); });

// Whatever file of the base cannot be opened or read, the copy and a backup
// are made of the rest and name it with why: a table the session loaded, a
// repayment table no debt uses (so never loaded), the window's settings, a
// file of the user's, a folder that cannot be listed.
enum class TClosed { Open, Read, Listing };

struct TClosedCase {
    const char* Name;
    const char16_t* File;  // relative to the base folder
    TClosed How;           // what fails: its open, its reads, or its listing (a folder)
};

void PrintTo(const TClosedCase& c, std::ostream* os)
{
    *os << c.Name;
}

class CloseCopyClosedFile : public CopyTest, public testing::WithParamInterface<TClosedCase> {};

TEST_P(CloseCopyClosedFile, TheCopyIsMadeOfTheRestAndNamesTheFileWithWhy)
{
    const TClosedCase& c = GetParam();
    const QString file = QString::fromUtf16(c.File);
    WriteTable(Base(U(u"Debt/debt7")), {{U(u"01.02.2024"), U(u"10"), U(u"рубль"), U(u"0")}});
    testutil::WriteText(Base(U(u"notes")), "не таблица");
    QDir().mkpath(Base(U(u"photos")));
    testutil::WriteText(Base(U(u"photos/1.jpg")), "jpeg");
    auto disk = MakeRef<testutil::TFaultyDisk>();
    switch (c.How) {
    case TClosed::Open: disk->ClosedFiles << Base(file); break;
    case TClosed::Read: disk->UnreadablePath = Base(file); break;
    case TClosed::Listing: disk->UnlistablePrefix = Base(file) + u'/'; break;
    }
    testutil::TApiGuard guard(disk);
    const QString lacks = Base(file) + U(u"\nПричина: ") +
                          (c.How == TClosed::Read ? U(u"ошибка чтения или записи на диске") : U(u"нет прав доступа"));
    const QStringList all{U(u"dohod"), U(u"rashod"),       U(u"dolg"),  U(u"Debt/debt0"),  U(u"Debt/debt7"),
                          U(u"purse"), U(u"Corvello.ini"), U(u"notes"), U(u"photos/1.jpg")};
    auto expectHoldsTheRest = [&](const QString& archive) {
        const QStringList entries = Entries(archive);
        ASSERT_FALSE(entries.isEmpty()) << archive.toStdString();
        EXPECT_EQ(entries.first(), U(u"ok"));
        for (const QString& name : all) {
            const bool left = name == file || name.startsWith(file + u'/');
            EXPECT_EQ(entries.contains(name), !left)
                << name.toStdString() << " in " << entries.join(u' ').toStdString();
        }
    };

    Start();
    const QString archive = HandBackup();
    EXPECT_EQ(boxes.Texts(), QStringList{U(u"Архив записан без файлов, которые не удалось прочитать:\n") + lacks});
    expectHoldsTheRest(archive);

    boxes.Clear();
    boxes.AnswerYes();
    CloseMain();
    EXPECT_EQ(
        boxes.Texts(),
        (QStringList{U(u"Выйти из программы?"),
                     U(u"Автоматическая копия базы сделана без файлов, которые не удалось прочитать:\n") + lacks}));
    EXPECT_TRUE(session->Terminated());
    expectHoldsTheRest(CopyFile());
}

INSTANTIATE_TEST_SUITE_P(OfTheBase, CloseCopyClosedFile,
                         testing::Values(TClosedCase{"LoadedTable", u"rashod", TClosed::Open},
                                         TClosedCase{"LoadedRepayments", u"Debt/debt0", TClosed::Open},
                                         TClosedCase{"UnloadedRepayments", u"Debt/debt7", TClosed::Open},
                                         TClosedCase{"Settings", u"Corvello.ini", TClosed::Open},
                                         TClosedCase{"UsersFile", u"notes", TClosed::Open},
                                         TClosedCase{"UsersFileReadFails", u"notes", TClosed::Read},
                                         TClosedCase{"Folder", u"photos", TClosed::Listing}),
                         [](const testing::TestParamInfo<TClosedCase>& info) { return std::string(info.param.Name); });

// A base folder whose files are written but which cannot be flushed (or
// listed), as one of mode 0333: the question says the tables were written.
TEST_F(CloseFlush, AFolderNotFlushedIsToldAsWrittenNotAsLost)
{
    Start();
    boxes.Clear();
    TMemTable* rows = My().RashodView.Table.get();
    for (const auto& [col, text] : {std::pair{0, u"06.03.2024"}, {1, u"Дом"}, {2, u"газ"}, {3, u"70"}})
        WriteField(rows->GetRow(rows->RowCount() - 1), col, QString::fromUtf16(text));
    auto disk = MakeRef<testutil::TFaultyDisk>();
    disk->FolderOpenError = EACCES;
    disk->UnlistablePrefix = Base() + u'/';
    {
        testutil::TApiGuard guard(disk);
        boxes.AnswerYes();  // leave?
        boxes.AnswerNo();   // stay
        CloseMain();
    }
    ASSERT_EQ(boxes.Texts().size(), 2) << boxes.Texts().join(u'|').toStdString();
    const QString report = boxes.Texts()[1];
    EXPECT_TRUE(report.contains(U(u"Таблицы записаны, но не удалось сбросить на диск папки"))) << report.toStdString();
    EXPECT_TRUE(report.contains(u'\n' + Base() + u'\n')) << report.toStdString();
    EXPECT_TRUE(report.endsWith(U(u"Все таблицы записаны. Выйти из программы? (Нет - остаться в программе)")))
        << report.toStdString();
    EXPECT_FALSE(report.contains(U(u"без сохранения"))) << report.toStdString();
    EXPECT_FALSE(report.contains(Base(U(u"rashod")))) << "the table itself was written: " << report.toStdString();
    EXPECT_EQ(ReadTable(Base(U(u"rashod"))).size(), 4) << "the rows are in the file";
    EXPECT_FALSE(session->Terminated());
}

// A damaged table is kept aside and the restore refused: the copy holds the
// table as it is now (empty), and the close says its old rows are not in it.
TEST_F(CloseDamaged, TheCopySaysTheOldRowsOfADamagedTableAreNotInIt)
{
    testutil::WriteText(Base(U(u"dohod")), QByteArray::fromHex("050202616200"
                                                               "05020261"));
    dialogs.Cancel();
    Start();
    const QStringList kept = testutil::Entries(Base()).filter(U(u"dohod.damaged-"));
    ASSERT_EQ(kept.size(), 1);
    boxes.Clear();
    boxes.AnswerYes();
    CloseMain();
    EXPECT_EQ(boxes.Texts(),
              (QStringList{U(u"Выйти из программы?"),
                           U(u"Автоматическая копия базы сделана без файлов, которые не удалось прочитать:\n") +
                               Base(U(u"dohod")) +
                               U(u"\nПричина: файл поврежден, его прежнее содержимое отложено в файл \"") +
                               Base(kept[0]) + u'"'}));
    EXPECT_TRUE(session->Terminated());
    const QStringList entries = Entries(CopyFile());
    EXPECT_TRUE(entries.filter(U(u"damaged")).isEmpty()) << entries.join(u' ').toStdString();
}

// What makes today's second copy lack a table the first one holds.
enum class TBreak { LinkToDevZero, Folder, Damaged };

struct TDayCase {
    const char* Name;
    TBreak How;
    const char16_t* Table;
    const char16_t* Reason;  // the start of why the copy lacks it
};

void PrintTo(const TDayCase& c, std::ostream* os)
{
    *os << c.Name;
}

class CloseCopyOfTheDay : public CopyTest, public testing::WithParamInterface<TDayCase> {
protected:
    void Break(const TDayCase& c)
    {
        const QString path = Base(QString::fromUtf16(c.Table));
        const QByteArray native = QFile::encodeName(path);
        switch (c.How) {
        case TBreak::LinkToDevZero:
            ASSERT_TRUE(QFile::remove(path));
            ASSERT_EQ(::symlink(QFile::encodeName(OwnNode("/dev/zero")).constData(), native.constData()), 0);
            break;
        case TBreak::Folder:
            ASSERT_TRUE(QFile::remove(path));
            ASSERT_EQ(::mkdir(native.constData(), 0700), 0);
            break;
        case TBreak::Damaged:
            testutil::WriteText(path, QByteArray::fromHex("050202616200"
                                                          "05020261"));
            dialogs.Cancel();  // the offer to restore from a copy
            break;
        }
    }
};

// The day's copy holds the table; a later close that cannot copy it leaves
// that copy byte for byte and writes its own beside it, told in the box.
// Closing again with the same table missing replaces only that one.
TEST_P(CloseCopyOfTheDay, ACopyLackingATableNeverReplacesTheDaysCopyThatHoldsIt)
{
    const TDayCase& c = GetParam();
    if (c.How == TBreak::LinkToDevZero && !testutil::CanMakeDevices())
        GTEST_SKIP() << "only root can make a device node";
    const QString table = QString::fromUtf16(c.Table);
    EXPECT_EQ(StartAndClose(), QStringList{U(u"Выйти из программы?")});
    const QByteArray first = testutil::ReadText(CopyFile());
    ASSERT_FALSE(first.isEmpty());
    const QByteArray rows = EntryBytes(CopyFile(), table);
    ASSERT_NE(rows, "-");
    ASSERT_FALSE(rows.isEmpty());

    Break(c);
    for (int close = 0; close < (c.How == TBreak::Damaged ? 1 : 2); ++close) {
        const QStringList texts = StartAndClose();
        ASSERT_EQ(texts.size(), 2) << texts.join(u'|').toStdString();
        const QString box = texts[1];
        EXPECT_TRUE(box.startsWith(U(u"Автоматическая копия базы сделана без файлов, которые не удалось прочитать:\n") +
                                   Base(table) + U(u"\nПричина: ") + QString::fromUtf16(c.Reason)))
            << box.toStdString();
        EXPECT_TRUE(box.endsWith(U(u"\nПрежняя копия за этот день оставлена как была (в ней эти файлы есть), "
                                   u"новая записана рядом: \"") +
                                 BesideFile() + u'"'))
            << box.toStdString();
        EXPECT_EQ(testutil::ReadText(CopyFile()), first) << "the day's copy as it was, close " << close;
        EXPECT_EQ(EntryBytes(CopyFile(), table), rows);
        const QStringList beside = Entries(BesideFile());
        ASSERT_FALSE(beside.isEmpty()) << BesideFile().toStdString();
        EXPECT_EQ(beside.first(), U(u"ok"));
        EXPECT_TRUE(beside.contains(U(u"vidrashod")) && beside.contains(U(u"purse")))
            << beside.join(u' ').toStdString();
        if (c.How != TBreak::Damaged) {
            EXPECT_FALSE(beside.contains(table)) << beside.join(u' ').toStdString();
        }
        EXPECT_EQ(testutil::Entries(CopyFolder()), (QStringList{TArhiveType::TodayCopyName() + U(u" неполная.zip"),
                                                                TArhiveType::TodayCopyName() + U(u".zip")}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Today, CloseCopyOfTheDay,
    testing::Values(TDayCase{"LinkToDevZero", TBreak::LinkToDevZero, u"rashod", NotRegular},
                    TDayCase{"Folder", TBreak::Folder, u"rashod", u"на месте файла находится папка"},
                    TDayCase{"Damaged", TBreak::Damaged, u"dohod", u"файл поврежден, его прежнее содержимое отложено"}),
    [](const testing::TestParamInfo<TDayCase>& info) { return std::string(info.param.Name); });

// The copies written beside a day's copy go with that day when the close
// prunes the copies to the 30 newest days; a file of the user's stays.
TEST_F(CloseCopyOfTheDay, CopiesBesideADayGoWithTheirDay)
{
    QDir().mkpath(CopyFolder());
    // 33 days' copies, 2020-01-01 to 2020-02-02: the first three go.
    for (int d = 0; d < 33; ++d)
        testutil::WriteText(CopyFolder() + u'/' + QDate(2020, 1, 1).addDays(d).toString(u"yyyy-MM-dd") + U(u".zip"),
                            "old");
    const QStringList oldBeside{U(u"2020-01-02 неполная.zip"), U(u"2020-01-03 неполная (2).zip")};
    const QStringList keptBeside{U(u"2020-01-04 неполная.zip"), U(u"2020-02-02 неполная (7).zip"),
                                 U(u"2020-01-02 notes.zip")};
    for (const QString& name : oldBeside + keptBeside)
        testutil::WriteText(CopyFolder() + u'/' + name, "beside");

    EXPECT_EQ(StartAndClose(), QStringList{U(u"Выйти из программы?")});
    const QStringList left = testutil::Entries(CopyFolder());
    for (const QString& name : oldBeside)
        EXPECT_FALSE(left.contains(name)) << name.toStdString();
    for (const QString& name : keptBeside)
        EXPECT_TRUE(left.contains(name)) << name.toStdString();
    EXPECT_FALSE(left.contains(U(u"2020-01-03.zip")));
    EXPECT_TRUE(left.contains(U(u"2020-01-04.zip")));
    EXPECT_TRUE(left.contains(TArhiveType::TodayCopyName() + U(u".zip")));
}

// A table whose file is a link to a plain file is the user's table: the
// program reads and writes it through the link, and the copy and a backup
// hold its bytes under the table's own name. A link that is no table stays
// out, unfollowed.
class CloseCopyLink : public CopyTest, public testing::WithParamInterface<const char16_t*> {};

TEST_P(CloseCopyLink, ATablesLinkToAPlainFileIsCopiedWithItsBytes)
{
    const QString table = QString::fromUtf16(GetParam());
    const QString elsewhere = root.path() + U(u"/elsewhere");
    QDir().mkpath(elsewhere);
    const QString target = elsewhere + U(u"/table");
    ASSERT_TRUE(QFile::rename(Base(table), target));
    ASSERT_TRUE(QFile::link(target, Base(table)));
    testutil::WriteText(elsewhere + U(u"/notes"), "not a table");
    ASSERT_TRUE(QFile::link(elsewhere + U(u"/notes"), Base(U(u"notes"))));
    Start();
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join(u'|').toStdString();

    const QString archive = HandBackup();
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join(u'|').toStdString();
    const QByteArray bytes = testutil::ReadText(Base(table));
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_EQ(EntryBytes(archive, table), bytes);
    EXPECT_EQ(EntryBytes(archive, U(u"notes")), "-");

    boxes.AnswerYes();
    CloseMain();
    EXPECT_EQ(boxes.Texts(), QStringList{U(u"Выйти из программы?")});
    EXPECT_TRUE(session->Terminated());
    EXPECT_EQ(Entries(CopyFile()).first(), U(u"ok"));
    EXPECT_EQ(EntryBytes(CopyFile(), table), testutil::ReadText(Base(table)));
    EXPECT_EQ(EntryBytes(CopyFile(), U(u"notes")), "-");
    EXPECT_TRUE(QFileInfo(Base(table)).isSymLink()) << "left as it was";
}

INSTANTIATE_TEST_SUITE_P(Tables, CloseCopyLink, testing::Values(u"rashod", u"Debt/debt0"),
                         [](const testing::TestParamInfo<const char16_t*>& info) {
                             return std::string(info.index == 0 ? "Expenses" : "Repayments");
                         });

}  // namespace
