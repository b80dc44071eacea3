// The close's automatic copy and a hand backup of a base with a table that
// was not read: the copy is made of the rest and the box names what it lacks;
// a link to a device, a folder or a FIFO in a table's place is never read
// (nothing hangs, nothing grows). And a base folder that takes the rows but
// cannot be flushed: the close's question says the rows were written.

#include "SessionFixture.h"

#include "../../common/FaultyDisk.h"

#include "ArhiveUnit.h"

#include <QAction>

#include <sys/stat.h>
#include <unistd.h>

using namespace sessiontest;

namespace {

enum class TInPlace { Link, Folder, Fifo };

struct TUnreadCase {
    const char* Name;
    TInPlace Kind;
    const char* Target;      // what the link points at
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

    // rashod replaced by what the case puts in its place.
    void PutInPlace(const TUnreadCase& c)
    {
        const QByteArray path = QFile::encodeName(Base(U(u"rashod")));
        ASSERT_TRUE(QFile::remove(Base(U(u"rashod"))));
        switch (c.Kind) {
        case TInPlace::Link: ASSERT_EQ(::symlink(c.Target, path.constData()), 0); break;
        case TInPlace::Folder: ASSERT_EQ(::mkdir(path.constData(), 0700), 0); break;
        case TInPlace::Fifo: ASSERT_EQ(::mkfifo(path.constData(), 0600), 0); break;
        }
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
};

class CloseCopy : public CopyTest, public testing::WithParamInterface<TUnreadCase> {};
class CloseFlush : public CopyTest {};
class CloseDamaged : public CopyTest {};

TEST_P(CloseCopy, TheCopyAndABackupNameTheTableTheyLack)
{
    const TUnreadCase& c = GetParam();
    PutInPlace(c);
    Start();
    EXPECT_EQ(boxes.Texts().filter(U(u"не может быть прочитана")).size(), 1) << boxes.Texts().join(u'|').toStdString();

    // The hand backup: written, with a box that names the table it lacks.
    const QString archive = root.path() + U(u"/tmp/hand.zip");
    boxes.Clear();
    dialogs.Choose(archive);
    QAction* backup = Main()->findChild<QAction*>(QStringLiteral("CreateArhivMenu"));
    ASSERT_NE(backup, nullptr);
    backup->trigger();
    QCoreApplication::processEvents();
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
    EXPECT_TRUE(inPlace.isSymLink() || inPlace.isDir() || !inPlace.isFile()) << "left as it was";
}

INSTANTIATE_TEST_SUITE_P(InATablesPlace, CloseCopy,
                         testing::Values(TUnreadCase{"LinkToDevZero", TInPlace::Link, "/dev/zero", NotRegular},
                                         TUnreadCase{"LinkToDevUrandom", TInPlace::Link, "/dev/urandom", NotRegular},
                                         TUnreadCase{"LinkToDevNull", TInPlace::Link, "/dev/null", NotRegular},
                                         TUnreadCase{"Folder", TInPlace::Folder, nullptr,
                                                     u"на месте файла находится папка"},
                                         TUnreadCase{"Fifo", TInPlace::Fifo, nullptr, NotRegular}),
                         [](const testing::TestParamInfo<TUnreadCase>& info) { return std::string(info.param.Name); });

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

}  // namespace
