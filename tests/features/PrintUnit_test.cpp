// The print hand-off: the job as the printer reads it, the watch on the
// reply, and the real printer taking a job from us.

#include "HandOffFixture.h"

#include "AmountText.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QApplication>
#include <QDialog>
#include <QProcess>
#include <QTimer>

#include <sys/stat.h>

#include <functional>

#include "vclControls.h"
#include "uiSeams.h"
#include "vclForms.h"

using namespace handofftest;

namespace {

const QDate From(2024, 2, 1);
const QDate To(2024, 2, 29);

QList<QStringList> ExpenseRows(int count)
{
    QList<QStringList> rows;
    for (int i = 1; i <= count; ++i)
        rows.append({QStringLiteral("%1.02.2024").arg(i, 2, 10, QChar(u'0')), u"Продукты"_qs,
                     QStringLiteral("Покупка %1").arg(i), QString::number(i * 10) + u",5"_qs, u"рубль"_qs,
                     QStringLiteral("ёжик %1").arg(i), u"Иван"_qs});
    return rows;
}

class PrintHandOff : public HandOffTest {};

TEST_F(PrintHandOff, JobNamesTheSavedTableAndOnlyTheShownRows)
{
    TDataGrid& view = Expenses(ExpenseRows(5));
    view.FilterMode = 4;
    // A filter shows rows 2 and 4 of the table; the map still holds more.
    view.RowMap = {0, 2, 4, 6, 1, 3};
    view.SetGridRowCount(4);
    view.ColWidths = {80, 90, 100, 60, 70, 120, 50};
    // Left over from an earlier job: the tree is cleared, nothing else stays.
    testutil::WriteText(PrintFolder() + u"/path_printing"_qs, "[Old]\r\nStale=1\r\n");

    EXPECT_FALSE(PrintClass().StartTablePrinter(view, nullptr, From, To)) << "no printer in the folder";
    EXPECT_EQ(messages.Take(), QStringList{u"error: Печать не может быть выполнена"_qs});

    // The table was saved first, every complete row: the job names the file,
    // not a copy; the empty input row is not written.
    const QString table = MyType().BaseFolder + u"/rashod"_qs;
    RefPtr<TMemTable> saved = MakeRef<TMemTable>();
    ASSERT_TRUE(saved->LoadFromFile(table));
    EXPECT_EQ(saved->RowCount(), 5);

    // Python's ini reader as the oracle of the file's form.
    const QByteArray out = testutil::RunPython(
        "import configparser,sys\n"
        "c=configparser.RawConfigParser(); c.optionxform=str\n"
        "c.read(sys.argv[1] if len(sys.argv)>1 else sys.stdin.readline().strip(), encoding='utf-8-sig')\n"
        "print(c.sections())\n"
        "for k,v in c.items('Printing'): print(k+'='+v)\n",
        (PrintFolder() + u"/path_printing\n"_qs).toUtf8());
    const QStringList expected = {
        u"['Printing']"_qs,
        u"Name_PrintingPath="_qs + table,
        u"Caption=Таблица расходов. Интервал дат: с 01.02.2024 по 29.02.2024 Фильтр - \"Текущий месяц\""_qs,
        u"NameCols=Дата;Вид расхода;Название расхода;Сумма;Кошелек;Примечание;Пользователь;"_qs,
        u"GridWidth=570"_qs,
        u"GridDataCol=0"_qs,
        u"ColCount=7"_qs,
        u"DataS=01.02.2024"_qs,
        u"DataDo=29.02.2024"_qs,
        u"NumberPresentRow=0;2;4;"_qs,
        u"ColWidths=80;90;100;60;70;120;50;"_qs,
    };
    EXPECT_EQ(QString::fromUtf8(out).trimmed().split(u'\n'), expected);

    // The missing printer leaves the watch armed; its first tick finds
    // nothing to stop and disarms without a box.
    EXPECT_TRUE(WaitFor([] { return !PrintClass().WatchArmed(); }));
    EXPECT_TRUE(messages.Take().isEmpty());
}

TEST_F(PrintHandOff, RowsLeftOutOfTheSavedFileAreNotNumberedInTheJob)
{
    // The second row lacks its name and the input row carries only its
    // default date: neither is written, so the third row is the file's second.
    QList<QStringList> rows = ExpenseRows(3);
    rows[1][2].clear();
    TDataGrid& view = Expenses(rows);
    WriteField(view.Table->GetRow(3), view.DateCol, u"02.02.2024");
    EXPECT_FALSE(PrintClass().StartTablePrinter(view, nullptr, From, To));
    messages.Take();

    RefPtr<TMemTable> saved = MakeRef<TMemTable>();
    ASSERT_TRUE(saved->LoadFromFile(MyType().BaseFolder + u"/rashod"_qs));
    ASSERT_EQ(saved->RowCount(), 2);
    EXPECT_EQ(ReadField(saved.get(), 0, 2), u"Покупка 1"_qs);
    EXPECT_EQ(ReadField(saved.get(), 1, 2), u"Покупка 3"_qs);
    RefPtr<TIniFile> job = TIniFile::Create();
    job->LoadFromFile(PrintFolder() + u"/path_printing"_qs);
    EXPECT_EQ(job->ReadString(u"Printing"_qs, u"NumberPresentRow"_qs, QString()), u"0;1;2;"_qs);
    // The rows in memory stay as they are.
    EXPECT_EQ(view.Table->RowCount(), 4);
}

TEST_F(PrintHandOff, CaptionsByFilterAndRepaymentTablePath)
{
    TDataGrid& view = Expenses({});
    const struct {
        int mode;
        const char16_t* tail;
    } cases[] = {{0, u""},
                 {1, u" Фильтр - \"Сегодня\""},
                 {2, u" Фильтр - \"Текущая неделя\""},
                 {3, u" Фильтр - \"Последние 7 дней\""},
                 {5, u" Фильтр - \"Последние 30 дней\""},
                 {6, u" Фильтр - \"Настраеваемый\""}};
    for (const auto& c : cases) {
        view.FilterMode = c.mode;
        EXPECT_EQ(PrintClass().MakeFilterCaption(view, From, To),
                  u"Таблица расходов. Интервал дат: с 01.02.2024 по 29.02.2024"_qs + T(c.tail));
    }

    // A repayment view is the open debt's file in "Debt".
    TDataGrid repayments;
    repayments.Tag = TagVozvrat;
    MyType().RepaymentShown = 7;
    EXPECT_EQ(TableFilePath(repayments), MyType().BaseFolder + u"/Debt/debt7"_qs);
    MyType().RepaymentShown = -1;
    EXPECT_EQ(TableFilePath(repayments), QString()) << "no open debt: nothing to hand over";
}

TEST_F(PrintHandOff, ATableThatCannotBeSavedIsNotHandedOver)
{
    TDataGrid& view = Expenses(ExpenseRows(2));
    // The table's file cannot be written: its folder is a file.
    MyType().BaseFolder = root.path() + u"/notafolder"_qs;
    testutil::WriteText(MyType().BaseFolder, "x");
    WriteProgram(u"Vesdrin"_qs, "exec sleep 30\n");

    EXPECT_FALSE(PrintClass().StartTablePrinter(view, nullptr, From, To));
    const QStringList told = messages.Take();
    ASSERT_EQ(told.size(), 2);
    EXPECT_TRUE(told[0].startsWith(u"error: Не удалось сохранить файл "_qs)) << told[0].toStdString();
    EXPECT_EQ(told[1], u"error: Печать не может быть выполнена"_qs);
    EXPECT_EQ(PrintClass().PrinterPid(), 0) << "nothing started";
    EXPECT_FALSE(PrintClass().WatchArmed());
    EXPECT_FALSE(testutil::Exists(PrintFolder() + u"/path_printing"_qs));
}

// The watch stops the printer unless the reply reads true; it stops only the
// process it started.
TEST_F(PrintHandOff, WatchStopsAPrinterThatHasNotAnsweredTrue)
{
    // A reply that is no regular file of ours was not written by the printer
    // we started: it counts as no reply.
    const QString trueElsewhere = root.path() + u"/true elsewhere"_qs;
    WriteReply(trueElsewhere, "[Success]\r\nSuccess=1\r\n");
    const struct {
        const char* what;
        std::function<void(const QString& folder)> reply;
        bool stopped;
    } cases[] = {
        {"true through a link", [&](const QString& f) { QFile::link(trueElsewhere, f + u"/success"_qs); }, true},
        {"true in another user's file",
         [](const QString& f) {
             WriteReply(f + u"/success"_qs, "[Success]\r\nSuccess=1\r\n");
             if (!testutil::CanGiveFilesAway() || !testutil::GiveAway(f + u"/success"_qs))
                 QFile::remove(f + u"/success"_qs);  // not root: no reply, the same outcome
         },
         true},
        {"no reply", [](const QString&) {}, true},
        {"reply false", [](const QString& f) { WriteReply(f + u"/success"_qs, "[Success]\r\nSuccess=0\r\n"); },
         true},
        {"reply without the key", [](const QString& f) { WriteReply(f + u"/success"_qs, "[Success]\r\n"); },
         true},
        {"print folder gone", [](const QString& f) { QDir(f).removeRecursively(); }, true},
        {"true left from an earlier job",
         [](const QString& f) { WriteReply(f + u"/success"_qs, "[Success]\r\nSuccess=1\r\n"); }, false},
    };
    WriteProgram(u"Vesdrin"_qs, "exec sleep 30\n");
    TDataGrid& view = Expenses(ExpenseRows(3));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(PrintFolder() + u"/success"_qs);
        // A long interval while the case sets its reply up, then a tick by hand.
        SetWatchInterval(600000);
        ASSERT_TRUE(PrintClass().StartTablePrinter(view, nullptr, From, To));
        const int pid = PrintClass().PrinterPid();
        ASSERT_TRUE(Alive(pid));
        EXPECT_TRUE(PrintClass().WatchArmed());
        c.reply(PrintFolder());
        PrintClass().PrintWatchTimer();
        EXPECT_EQ(!Alive(pid), c.stopped);
        EXPECT_EQ(PrintClass().WatchArmed(), !c.stopped);
        if (c.stopped)
            EXPECT_EQ(messages.Take(), QStringList{u"error: Истек период ожидания.\nПечать не выполнена.\n"
                                                   u"Процесс остановлен."_qs});
        else
            EXPECT_TRUE(messages.Take().isEmpty());
        // A later tick without the true reply stops what a tick let run.
        QFile::remove(PrintFolder() + u"/success"_qs);
        PrintClass().PrintWatchTimer();
        EXPECT_FALSE(Alive(pid));
        EXPECT_EQ(messages.Take().size(), c.stopped ? 0 : 1);
    }
}

// The print folder may have been open to others before it was narrowed:
// what they left in it is neither read nor written through.
TEST_F(PrintHandOff, FilesOthersLeftInThePrintFolderAreRefused)
{
    WriteProgram(u"Vesdrin"_qs, "exec sleep 30\n");
    TDataGrid& view = Expenses(ExpenseRows(2));
    const QString elsewhere = root.path() + u"/elsewhere"_qs;
    const QString job = PrintFolder() + u"/path_printing"_qs;
    const QString reply = PrintFolder() + u"/success"_qs;
    const struct {
        const char* what;
        QString path;
        bool link;  // else another user's file (root only)
        const char16_t* why;
    } cases[] = {
        {"the job is a link", job, true, u"является символической ссылкой"},
        {"the reply is a link", reply, true, u"является символической ссылкой"},
        {"the job is another user's", job, false, u"принадлежит другому пользователю"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(job);
        QFile::remove(reply);
        testutil::WriteText(elsewhere, "keep");
        if (c.link) {
            ASSERT_TRUE(QFile::link(elsewhere, c.path));
        } else {
            if (!testutil::CanGiveFilesAway())
                continue;
            testutil::WriteText(c.path, "[Printing]\r\n");
            ASSERT_TRUE(testutil::GiveAway(c.path));
        }
        EXPECT_FALSE(PrintClass().StartTablePrinter(view, nullptr, From, To));
        EXPECT_EQ(messages.Take(), QStringList{u"error: Файл \""_qs + c.path + u"\" "_qs + T(c.why) +
                                               u" и не будет использован.\nПечать не может быть выполнена"_qs});
        EXPECT_EQ(PrintClass().PrinterPid(), 0) << "nothing started";
        EXPECT_EQ(testutil::ReadText(elsewhere), "keep");
        EXPECT_EQ(testutil::IsLink(c.path), c.link);
    }
}

// What stands where a hand-off folder should be is told as what it is, in
// the words the table printer uses, and nothing is started or made there.
TEST_F(PrintHandOff, AFolderThatCannotBeUsedIsToldAsWhatStandsThere)
{
    WriteProgram(u"Vesdrin"_qs, "exec sleep 30\n");
    WriteProgram(ExportProgramName(), "exec sleep 30\n");
    TDataGrid& view = Expenses(ExpenseRows(2));
    const QString corvello = GetUserTempFolder(false) + u"/Corvello"_qs;
    const QString printing = corvello + u"/Printing"_qs;
    const struct {
        const char* what;
        std::function<bool()> plant;
        bool print;  // else the export
        QString path;
        const char16_t* why;
    } cases[] = {
        {"a file in the print folder's place",
         [&] {
             QDir().mkpath(corvello);
             testutil::WriteText(printing, "a file");
             return testutil::Exists(printing);
         },
         true, printing, u"на месте папки лежит файл"},
        {"a FIFO in the print folder's place",
         [&] { return QDir().mkpath(corvello) && ::mkfifo(QFile::encodeName(printing).constData(), 0600) == 0; }, true,
         printing, u"на месте папки находится канал (FIFO)"},
        {"a file in the hand-off folder's place, printing",
         [&] {
             testutil::WriteText(corvello, "a file");
             return testutil::Exists(corvello);
         },
         true, corvello, u"на месте папки лежит файл"},
        {"a file in the hand-off folder's place, exporting",
         [&] {
             testutil::WriteText(corvello, "a file");
             return testutil::Exists(corvello);
         },
         false, corvello, u"на месте папки лежит файл"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(corvello);
        QDir(corvello).removeRecursively();
        ASSERT_TRUE(c.plant());
        const QStringList entries = testutil::Entries(GetUserTempFolder(false));
        if (c.print) {
            EXPECT_FALSE(PrintClass().StartTablePrinter(view, nullptr, From, To));
            EXPECT_EQ(messages.Take(), QStringList{u"error: Папка задания на печать \""_qs + c.path +
                                                   u"\" не может быть использована. Причина: "_qs + T(c.why) +
                                                   u".\nПечать не может быть выполнена"_qs});
        } else {
            EXPECT_FALSE(ExcelClass().ExportTable(view, nullptr, false));
            EXPECT_EQ(messages.Take(), QStringList{u"error: Папка задания на выгрузку \""_qs + c.path +
                                                   u"\" не может быть использована. Причина: "_qs + T(c.why) +
                                                   u".\nВыгрузка не может быть выполнена"_qs});
        }
        EXPECT_EQ(PrintClass().PrinterPid(), 0) << "nothing started";
        EXPECT_EQ(ExcelClass().HelperPid(), 0) << "nothing started";
        EXPECT_EQ(testutil::Entries(GetUserTempFolder(false)), entries) << "nothing made";
    }
}

TEST_F(PrintHandOff, WatchTimerFiresAndStopsOnlyOurOwnProcess)
{
    // Another process of the same name, not started by us, is left alone.
    WriteProgram(u"Vesdrin"_qs, "exec sleep 30\n");
    QProcess stranger;
    stranger.start(Bin(u"Vesdrin"_qs), {});
    ASSERT_TRUE(stranger.waitForStarted());

    TDataGrid& view = Expenses(ExpenseRows(1));
    SetWatchInterval(50);
    ASSERT_TRUE(PrintClass().StartTablePrinter(view, nullptr, From, To));
    const int pid = PrintClass().PrinterPid();
    ASSERT_TRUE(WaitFor([] { return !PrintClass().WatchArmed(); }));
    EXPECT_FALSE(Alive(pid));
    EXPECT_EQ(stranger.state(), QProcess::Running);
    EXPECT_EQ(messages.Take().size(), 1);
    stranger.kill();
    stranger.waitForFinished();
}

// The real printer takes our job: it answers true and the pages are there.
TEST_F(PrintHandOff, TheTablePrinterPrintsOurJob)
{
    const QString printer = QStringLiteral(CORVELLO_BINARY_DIR "/printer");
    if (!QFileInfo(printer + u"/Vesdrin"_qs).isExecutable())
        GTEST_SKIP() << "the table printer is not built";
    MyType().PrinterFolder = printer;
    const QString pdf = root.path() + u"/pages.pdf"_qs;
    // The child inherits our environment: its own folders in the root, no
    // one at the screen, the pages into a PDF.
    for (const char* dir : {"home", "run", "data", "config", "cache"})
        QDir(root.path()).mkdir(QString::fromLatin1(dir));
    QFile::setPermissions(root.path() + u"/run"_qs, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    testutil::TEnvGuard env[] = {
        {"VESDRIN_PDF", pdf},
        {"VESDRIN_UNATTENDED", "1"},
        {"QT_QPA_PLATFORM", "offscreen"},
        {"HOME", root.path() + u"/home"_qs},
        {"XDG_RUNTIME_DIR", root.path() + u"/run"_qs},
        {"XDG_DATA_HOME", root.path() + u"/data"_qs},
        {"XDG_CONFIG_HOME", root.path() + u"/config"_qs},
        {"XDG_CACHE_HOME", root.path() + u"/cache"_qs},
    };

    TDataGrid& view = Expenses(ExpenseRows(20));
    view.ColWidths = {80, 110, 120, 70, 70, 120, 70};
    SetWatchInterval(600000);
    ASSERT_TRUE(PrintClass().StartTablePrinter(view, nullptr, From, To));
    const int pid = PrintClass().PrinterPid();
    ASSERT_GT(pid, 0);
    // The unattended printer closes itself once it has shown its result.
    ASSERT_TRUE(WaitFor([pid] { return !IsProgramRunning(pid); }, 60000));

    EXPECT_EQ(ReadReply(PrintFolder() + u"/success"_qs), TReplyState::True);
    ASSERT_TRUE(QFileInfo(pdf).size() > 0);
    int code = -1;
    const QString text = QString::fromUtf8(testutil::RunTool(u"pdftotext"_qs, {u"-layout"_qs, pdf, u"-"_qs}, &code));
    if (code == 0) {
        EXPECT_TRUE(text.contains(u"Таблица расходов. Интервал дат: с 01.02.2024 по 29.02.2024"_qs));
        for (int i = 1; i <= 20; ++i)
            EXPECT_TRUE(text.contains(QStringLiteral("Покупка %1 ").arg(i))) << i;
    }

    // A reply of true keeps the watch quiet.
    PrintClass().PrintWatchTimer();
    EXPECT_TRUE(PrintClass().WatchArmed());
    EXPECT_TRUE(messages.Take().isEmpty());
}

} // namespace

namespace {

TEST_F(PrintHandOff, DialogHandsTheShownTableOverWithItsDates)
{
    Expenses(ExpenseRows(2));
    TVclForm* dialog = PrintClass().ShowPrintDialog(nullptr);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), u"Печать таблицы \"Таблица расходов\""_qs);
    // The whole title beside the window's icon and its three title-bar buttons.
    QFont bold = dialog->font();
    bold.setBold(true);
    EXPECT_GE(dialog->width(),
              QFontMetrics(bold).horizontalAdvance(dialog->windowTitle()) + 5 * QFontMetrics(dialog->font()).height());
    EXPECT_EQ(MyTypeUi().PrintDialog.data(), dialog);
    const auto pickers = dialog->findChildren<TDateTimePicker*>();
    ASSERT_EQ(pickers.size(), 2);
    pickers[0]->SetDate(From);
    pickers[1]->SetDate(To);

    PrintClass().PrintClick(nullptr);
    EXPECT_EQ(messages.Take(), QStringList{u"error: Печать не может быть выполнена"_qs}) << "no printer";
    RefPtr<TIniFile> job = TIniFile::CreateFromFile(PrintFolder() + u"/path_printing"_qs);
    EXPECT_EQ(job->ReadString(u"Printing"_qs, u"DataS"_qs, {}), u"01.02.2024"_qs);
    EXPECT_EQ(job->ReadString(u"Printing"_qs, u"DataDo"_qs, {}), u"29.02.2024"_qs);
    // Closed, the dialog goes away.
    EXPECT_TRUE(WaitFor([] { return MyTypeUi().PrintDialog.isNull(); }));
}

// Enter typed in a date picker is the default "Принять": the job is written
// with the dates shown, and the dialog goes.
TEST_F(PrintHandOff, EnterInTheDialogAccepts)
{
    Expenses(ExpenseRows(2));
    TVclForm* dialog = PrintClass().ShowPrintDialog(nullptr);
    ASSERT_NE(dialog, nullptr);
    const auto pickers = dialog->findChildren<TDateTimePicker*>();
    ASSERT_EQ(pickers.size(), 2);
    pickers[0]->SetDate(From);
    pickers[1]->SetDate(To);

    QTest::keyClick(pickers[0], Qt::Key_Return);
    EXPECT_EQ(messages.Take(), QStringList{u"error: Печать не может быть выполнена"_qs}) << "no printer";
    RefPtr<TIniFile> job = TIniFile::CreateFromFile(PrintFolder() + u"/path_printing"_qs);
    EXPECT_EQ(job->ReadString(u"Printing"_qs, u"DataS"_qs, {}), u"01.02.2024"_qs);
    EXPECT_EQ(job->ReadString(u"Printing"_qs, u"DataDo"_qs, {}), u"29.02.2024"_qs);
    EXPECT_TRUE(WaitFor([] { return MyTypeUi().PrintDialog.isNull(); }));
}

// A date refused in the dialog is told in a box over the dialog: the
// dialog stays with the dates it holds, and prints them after.
TEST_F(PrintHandOff, ARefusedDateLeavesTheDialogOpen)
{
    Expenses(ExpenseRows(2));
    TVclForm* dialog = PrintClass().ShowPrintDialog(nullptr);
    ASSERT_NE(dialog, nullptr);
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    const auto pickers = dialog->findChildren<TDateTimePicker*>();
    ASSERT_EQ(pickers.size(), 2);
    pickers[0]->SetDate(From);
    pickers[1]->SetDate(To);
    pickers[1]->setFocus();

    // The real box, closed once it has taken the focus from the dialog.
    IMessageBoxUi* previous = SetMessageBoxUi(RealMessageBoxUi());
    bool visibleUnderTheBox = false;
    int tries = 0;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || (QApplication::activeWindow() != box && ++tries < 200))
            return;
        poll.stop();
        QApplication::processEvents();
        visibleUnderTheBox = dialog->isVisible();
        static_cast<QDialog*>(box)->done(mrOk);
    });
    poll.start();
    QTest::keyClicks(pickers[1], u"31112024"_qs);
    SetMessageBoxUi(previous);
    QApplication::processEvents();

    EXPECT_TRUE(visibleUnderTheBox);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(MyTypeUi().PrintDialog.data(), dialog);
    EXPECT_EQ(pickers[1]->Date(), To);
    PrintClass().PrintClick(nullptr);
    EXPECT_EQ(messages.Take(), QStringList{u"error: Печать не может быть выполнена"_qs}) << "no printer";
    RefPtr<TIniFile> job = TIniFile::CreateFromFile(PrintFolder() + u"/path_printing"_qs);
    EXPECT_EQ(job->ReadString(u"Printing"_qs, u"DataS"_qs, {}), u"01.02.2024"_qs);
    EXPECT_EQ(job->ReadString(u"Printing"_qs, u"DataDo"_qs, {}), u"29.02.2024"_qs);
}

} // namespace
