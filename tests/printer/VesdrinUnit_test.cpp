// The job runner, the reply and the form: what a job makes of the printer,
// what the reply says when, and the run-once rule of the form.

#include "PrintJobFiles.h"
#include "RecordingCanvas.h"
#include "RefusingPrinter.h"
#include "../common/FaultyDisk.h"

#include "LabelW.h"
#include "PrinterCanvas.h"
#include "PrintingUnit.h"
#include "VesdrinUnit.h"

#include "AmountText.h"
#include "uiSeams.h"
#include "vclCaptionFit.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

using namespace printtest;

namespace {

// Serves as the today function while a test runs, so that missing or empty dates in a job resolve
// to the fixed day 15.03.2024 whatever the real clock says.
double FixedToday()
{
    double serial = 0;
    EncodeDateSerial(2024, 3, 15, serial);
    return serial;
}

// Swaps in FixedToday for the guard's lifetime and puts back whatever procedure was installed
// before, so tests that nest or follow each other see the clock they started with.
class TTodayGuard {
public:
    TTodayGuard() : FPrevious(SetTodayProc(&FixedToday)) {}
    ~TTodayGuard() { SetTodayProc(FPrevious); }

private:
    // The procedure SetTodayProc returned when FixedToday went in; the destructor restores it.
    TTodayProc FPrevious;
};

// Fixture shared by the job tests and, through PrintingForm, by the form tests: a private print
// folder, the fixed today and a canvas guard that records every canvas a job makes.
class PrintJobTest : public ::testing::Test {
protected:
    TPrinterNameCompare compare;
    TPrinterUnits units;
    TPrintFolder folder;
    TTodayGuard today;
    // Records each canvas made while the test runs: Last is the newest one and Made() counts them,
    // which is how the tests tell whether a document was begun at all.
    TCanvasGuard canvases{1000, 2000};

    // The table file lives inside the test's print folder, so every case starts from a folder of
    // its own.
    QString TablePath() const { return folder.File(QStringLiteral("rashod")); }

    // A table of 6 rows dated 13.03 .. 18.03.2024 and a job that prints it whole.
    TJob Standard()
    {
        // Rows 13..18 give sums 130,00 .. 180,00, and each row's second column reads "Продукты"
        // plus the day, which is the text Run looks for.
        QList<QStringList> rows;
        for (int d = 13; d <= 18; ++d)
            rows.append({QStringLiteral("%1.03.2024").arg(d), QStringLiteral("Продукты %1").arg(d),
                         QStringLiteral("%1,00").arg(d * 10)});
        EXPECT_TRUE(WriteTable(TablePath(), rows));
        TJob job;
        job.TablePath = TablePath();
        job.Caption = QStringLiteral("Расходы. Интервал дат: с 13.03.2024 по 18.03.2024");
        job.ColumnCaptions = {QStringLiteral("Дата"), QStringLiteral("Вид расхода"), QStringLiteral("Сумма")};
        job.GridWidth = 500;
        job.DateColumn = 0;
        job.ColumnCount = 3;
        job.FirstDate = QStringLiteral("13.03.2024");
        job.LastDate = QStringLiteral("18.03.2024");
        // Grid row 0 is the caption row and rows 1..6 hold the six table rows, so 6 printed data
        // rows is the full table.
        job.RowNumbers = {0, 1, 2, 3, 4, 5, 6, 7};  // the grid's last row: none in the file
        job.ColumnWidths = {80, 200, 90};
        return job;
    }

    // Runs the job; the kinds of row printed (column 1).
    QStringList Run(const TJob& job, bool* printed = nullptr, QString* result = nullptr)
    {
        // The job is written to the fixture's job path and read back by RunPrintJob from there, so
        // each Run sees exactly the fields of this TJob, minus any keys listed in Omit.
        EXPECT_TRUE(WritePrintJob(folder.JobPath(), job));
        QString text;
        const bool ok = RunPrintJob(folder.JobPath(), text);
        if (printed)
            *printed = ok;
        if (result)
            *result = text;
        QStringList kinds;
        // Counts only the texts that start with "Продукты", i.e. the printed data rows; captions
        // and other cells are left out, so the size of the list is the number of rows printed.
        if (canvases.Last)
            for (const TDrawn& d : canvases.Last->Texts())
                if (d.Text.startsWith(u"Продукты"))
                    kinds.append(d.Text);
        return kinds;
    }
};

// Checks both the parsed job, via PrintJob(), and what was drawn, for the standard job of six
// rows.
TEST_F(PrintJobTest, PrintsWhatTheJobDescribes)
{
    bool printed = false;
    QString result;
    const QStringList kinds = Run(Standard(), &printed, &result);
    EXPECT_TRUE(printed);
    EXPECT_EQ(result, u"Печать успешно выполнена");
    EXPECT_EQ(kinds.size(), 6);

    const TPrintJob& job = PrintJob();
    EXPECT_EQ(job.GridWidth, 500);
    EXPECT_EQ(job.ColumnCount, 3);
    EXPECT_EQ(job.ColumnWidths, (QList<int32_t>{80, 200, 90}));
    EXPECT_EQ(job.RowNumbers, (QList<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(DateText(job.FirstDate), u"13.03.2024");
    EXPECT_EQ(DateText(job.LastDate), u"18.03.2024");
    // All six rows from the file are loaded, even though the grid lists eight row numbers.
    EXPECT_EQ(job.Table->RowCount(), 6);

    const std::vector<TDrawn> texts = canvases.Last->Texts();
    // Drawing order is caption line first, then the column captions, so texts[1] and texts[2] are
    // the first two column captions.
    EXPECT_EQ(texts[0].Text, Standard().Caption);
    EXPECT_EQ(texts[1].Text, u"Дата");
    EXPECT_EQ(texts[2].Text, u"Вид расхода");
    EXPECT_TRUE(texts[2].Bold);
}

// Each case replaces the range of the standard job and counts the printed rows; the run succeeds
// in every case, even when no row falls in the range.
TEST_F(PrintJobTest, DatesOfTheRange)
{
    // Missing or empty dates mean today (15.03.2024); a text that is no date
    // means day 0: open below as a first date, nothing as a last date.
    struct {
        const char* what;
        QString first, last;
        bool omit;
        int printed;
    } cases[] = {
        {"both given", u"14.03.2024"_qs, u"16.03.2024"_qs, false, 3},
        {"both missing: today only", {}, {}, true, 1},
        {"both empty: today only", {}, {}, false, 1},
        {"bad first date", u"не дата"_qs, u"16.03.2024"_qs, false, 4},
        {"bad last date", u"13.03.2024"_qs, u"32.03.2024"_qs, false, 0},
    };
    // Worked counts: 14..16 keeps three rows; today alone keeps the row of 15.03; a bad first date
    // opens the range below, so 13..16 gives four; a bad last date keeps none.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TJob job = Standard();
        job.FirstDate = c.first;
        job.LastDate = c.last;
        // Omit drops the keys from the written job, which is different from writing them with
        // empty values; both must give today.
        if (c.omit)
            job.Omit = {u"DataS"_qs, u"DataDo"_qs};
        bool printed = false;
        EXPECT_EQ(Run(job, &printed).size(), c.printed);
        EXPECT_TRUE(printed);
    }
}

// Leaving out GridWidth, GridDataCol and Caption checks their defaults: no caption line, the date
// column 0, and the width scale taken from a grid width of 200.
TEST_F(PrintJobTest, DefaultsOfMissingKeys)
{
    // GridWidth 200 scales the widths 40, 100, 45 by K = 950 * 10 div 200 =
    // 47: the second column starts at 50 + 40 * 47 div 10 = 238.
    TJob job = Standard();
    job.ColumnWidths = {40, 100, 45};
    job.Omit = {u"GridWidth"_qs, u"GridDataCol"_qs, u"Caption"_qs};
    bool printed = false;
    EXPECT_EQ(Run(job, &printed).size(), 6);
    const std::vector<TDrawn> texts = canvases.Last->Texts();
    EXPECT_EQ(texts[0].Text, u"Дата") << "no caption line";
    // texts[1] is the second column caption here because no caption line was drawn; it sits 5 to
    // the right of the column start, 238.
    EXPECT_EQ(texts[1].X, 238 + 5);
    EXPECT_EQ(PrintJob().DateColumn, 0);
}

// Each case breaks one thing in an otherwise good job; in every case the run fails, the result
// names the cause, and no canvas is made.
TEST_F(PrintJobTest, JobsThatPrintNothingSayWhatFailedAndWhy)
{
    // The result's first line is the failure; the second names the file and
    // says why.
    const QString bad = folder.File(u"bad"_qs);
    const QString missing = folder.File(u"нет такой"_qs);
    const QString job = folder.JobPath();
    // One message covers every way the column description can be incomplete, as the last four
    // cases show.
    const QString noColumns = u"В задании на печать \""_qs + job + u"\" нет описания столбцов таблицы."_qs;
    struct {
        const char* what;
        std::function<void(TJob&)> change;
        QString why;
    } cases[] = {
        {"empty table path", [](TJob& j) { j.TablePath.clear(); },
         u"В задании на печать \""_qs + job + u"\" не указан файл таблицы."_qs},
        {"no table path", [](TJob& j) { j.Omit = {u"Name_PrintingPath"_qs}; },
         u"В задании на печать \""_qs + job + u"\" не указан файл таблицы."_qs},
        {"missing table", [&](TJob& j) { j.TablePath = missing; },
         u"Файл таблицы \""_qs + missing + u"\" не найден."_qs},
        {"damaged table",
         [&](TJob& j) {
             // Writes a few bytes that the table reader rejects, so the result reports the table
             // as damaged instead of missing.
             testutil::WriteText(j.TablePath = bad, "\x09\x02\x02"
                                                    "ab");
         },
         u"Файл таблицы \""_qs + bad + u"\" поврежден."_qs},
        {"a folder for a table", [this](TJob& j) { j.TablePath = folder.Root(); },
         u"\""_qs + folder.Root() + u"\" не является обычным файлом и не будет использован."_qs},
        {"no column captions", [](TJob& j) { j.ColumnCaptions.clear(); }, noColumns},
        {"no column count", [](TJob& j) { j.Omit = {u"ColCount"_qs}; }, noColumns},
        {"grid width 0", [](TJob& j) { j.GridWidth = 0; }, noColumns},
        {"more columns than widths", [](TJob& j) { j.ColumnCount = 4; }, noColumns},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TJob job = Standard();
        c.change(job);
        // Taking the count before the run lets the check after it prove no document was begun,
        // whatever earlier cases made.
        const int before = canvases.Made();
        bool printed = true;
        QString result;
        Run(job, &printed, &result);
        EXPECT_FALSE(printed);
        EXPECT_EQ(result, u"Печать не может быть выполнена\n"_qs + c.why);
        EXPECT_EQ(canvases.Made(), before) << "no document begun";
    }

    // No job at all, a job file that is no ini text, and a job and a table
    // the disk cannot read.
    QString result;
    // A path in the folder where no job was ever written, to show the message for a missing job.
    const QString noJob = folder.File(u"path_printing"_qs);
    EXPECT_FALSE(RunPrintJob(noJob, result));
    EXPECT_EQ(result,
              u"Печать не может быть выполнена\nНет задания на печать: файл \""_qs + noJob + u"\" не найден."_qs);
    // The job file has a valid section and key but its value bytes are refused by the reader, so
    // the whole job file is reported as damaged.
    testutil::WriteText(job, "\xEF\xBB\xBF[Printing]\r\nName_PrintingPath=\xFF\xFE\r\n");
    EXPECT_FALSE(RunPrintJob(job, result));
    EXPECT_EQ(result, u"Печать не может быть выполнена\nФайл задания на печать \""_qs + job + u"\" поврежден."_qs);
    ASSERT_TRUE(WritePrintJob(job, Standard()));
    // Each pass makes either the job or the table unreadable through a faulty disk; the message
    // must name that file and give the disk reason.
    for (const QString& unreadable : {job, TablePath()}) {
        SCOPED_TRACE(unreadable.toStdString());
        RefPtr<testutil::TFaultyDisk> disk = MakeRef<testutil::TFaultyDisk>();
        disk->UnreadablePath = unreadable;
        // The guard installs the faulty disk only for this pass, so the next path starts from
        // normal reads.
        testutil::TApiGuard guard(disk);
        EXPECT_FALSE(RunPrintJob(job, result));
        EXPECT_TRUE(result.startsWith(u"Печать не может быть выполнена\n"_qs)) << result.toStdString();
        EXPECT_TRUE(result.contains(u"\""_qs + unreadable +
                                    u"\" не может быть прочитан. Причина: ошибка чтения или записи на диске."_qs))
            << result.toStdString();
    }
}

// Every planted case must fail before anything is drawn, and its message must quote the offending
// path and give the reason.
TEST_F(PrintJobTest, FilesThatAreNotOursAreNeitherReadNorPrinted)
{
    // The print folder may have been open to others before it was narrowed;
    // the table is named by the job. Each must be a regular file of ours.
    const QString jobElsewhere = folder.File(u"job elsewhere"_qs);
    const QString fifo = folder.File(u"fifo"_qs);
    struct {
        const char* what;
        // Setting up some cases needs privileges, such as giving a file away; when that is
        // impossible here the case is skipped, not failed.
        std::function<bool(TJob&)> plant;  // false: cannot be set up here
        QString path;
        const char16_t* why;
    } cases[] = {
        {"the job is a link",
         [&](TJob& j) { return WritePrintJob(jobElsewhere, j) && QFile::link(jobElsewhere, folder.JobPath()); },
         folder.JobPath(), u"является символической ссылкой"},
        {"the job is a folder", [&](TJob&) { return QDir().mkdir(folder.JobPath()); }, folder.JobPath(),
         u"не является обычным файлом"},
        {"the job is another user's",
         [&](TJob& j) {
             return testutil::CanGiveFilesAway() && WritePrintJob(folder.JobPath(), j) &&
                    testutil::GiveAway(folder.JobPath());
         },
         folder.JobPath(), u"принадлежит другому пользователю"},
        {"the table is another user's",
         [&](TJob& j) {
             return testutil::CanGiveFilesAway() && WritePrintJob(folder.JobPath(), j) &&
                    testutil::GiveAway(j.TablePath);
         },
         TablePath(), u"принадлежит другому пользователю"},
        {"the table is a FIFO",
         [&](TJob& j) {
             j.TablePath = fifo;
             return ::mkfifo(fifo.toUtf8().constData(), 0600) == 0 && WritePrintJob(folder.JobPath(), j);
         },
         fifo, u"не является обычным файлом"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case planted: remove handles files, links and FIFOs, rmdir the
        // folder case, so each case starts from an empty slot.
        for (const QString& path : {folder.JobPath(), TablePath(), fifo}) {
            QFile::remove(path);
            QDir().rmdir(path);
        }
        TJob job = Standard();
        // Skipped cases leave no state behind that later ones depend on, because the loop cleans
        // up at its start.
        if (!c.plant(job))
            continue;
        const int before = canvases.Made();
        QString result;
        EXPECT_FALSE(RunPrintJob(folder.JobPath(), result));
        EXPECT_TRUE(result.startsWith(u"Печать не может быть выполнена\n"_qs)) << result.toStdString();
        EXPECT_TRUE(result.contains(T(c.why))) << result.toStdString();
        EXPECT_TRUE(result.contains(u'"' + c.path + u'"')) << result.toStdString();
        EXPECT_EQ(canvases.Made(), before) << "nothing printed";
    }

    // A link the user made to a table of his own is followed.
    QFile::remove(TablePath());
    TJob job = Standard();
    const QString alias = folder.File(u"alias"_qs);
    ASSERT_TRUE(QFile::link(TablePath(), alias));
    job.TablePath = alias;
    bool printed = false;
    // A link to the user's own table is followed and all six rows print, so only links in place of
    // the job are refused.
    EXPECT_EQ(Run(job, &printed).size(), 6);
    EXPECT_TRUE(printed);
}

// A job written by another ini writer must give the same parse; here row numbers 0;6;5 print two
// rows, the grid's row 6 first.
TEST_F(PrintJobTest, AJobWrittenByAnotherIniWriterIsRead)
{
    // Python's configparser: lower-case keys, " = ", LF line ends, the mark
    // of utf-8-sig; our reader must not care.
    Standard();
    const QByteArray script = R"(
import configparser, sys
table, out, caption, names = sys.stdin.buffer.read().decode('utf-8').split('\n')
c = configparser.ConfigParser()
c['Printing'] = {
    'Name_PrintingPath': table, 'Caption': caption, 'NameCols': names,
    'GridWidth': '500', 'GridDataCol': '0', 'ColCount': '3', 'DataS': '01.03.2024',
    'DataDo': '31.03.2024', 'NumberPresentRow': '0;6;5;', 'ColWidths': '80;200;90;'}
with open(out, 'w', encoding='utf-8-sig') as f:
    c.write(f)
print('ok')
)";
    // The four lines the script splits on: table path, job path, caption and the column captions
    // separated by ';'.
    const QString input = TablePath() + u'\n' + folder.JobPath() + u"\nДоходы\nДата;Вид дохода;Сумма;"_qs;
    ASSERT_EQ(testutil::RunPython(script.constData(), input.toUtf8()), "ok\n");
    QString result;
    ASSERT_TRUE(RunPrintJob(folder.JobPath(), result));
    const std::vector<TDrawn> texts = canvases.Last->Texts();
    EXPECT_EQ(texts[0].Text, u"Доходы");
    EXPECT_EQ(texts[2].Text, u"Вид дохода");
    EXPECT_EQ(canvases.Last->TextsStartingWith(u"Продукты").size(), 2u);
    // Row numbers are printed in the order listed, so grid row 6, the row dated 18.03, comes
    // first.
    EXPECT_EQ(canvases.Last->TextsStartingWith(u"Продукты")[0].Text, u"Продукты 18");
}

// Checks the reply file byte for byte: a BOM, one [Success] section with CRLF ends, and the whole
// old content replaced.
TEST(WriteSuccessFlag, TheReplyIsWrittenWholeAndReadBack)
{
    TPrintFolder folder;
    const QString reply = folder.ReplyPath();
    // Whatever was there goes: an older reply with more in it.
    testutil::WriteText(reply, "[Other]\r\nKey=1\r\n[Success]\r\nSuccess=1\r\n");
    ASSERT_TRUE(WriteSuccessFlag(reply, false));
    EXPECT_EQ(testutil::ReadText(reply), QByteArray("\xEF\xBB\xBF[Success]\r\nSuccess=0\r\n"));
    EXPECT_EQ(ReadReply(reply), std::optional<bool>(false));
    ASSERT_TRUE(WriteSuccessFlag(reply, true));
    EXPECT_EQ(testutil::ReadText(reply), QByteArray("\xEF\xBB\xBF[Success]\r\nSuccess=1\r\n"));
    EXPECT_EQ(ReadReply(reply), std::optional<bool>(true));
    // Only the reply is left in the folder, so any temporary file used while writing is gone
    // afterwards.
    EXPECT_EQ(testutil::Entries(folder.Folder()), QStringList{u"success"_qs}) << "no temporary file left";

    // Python's configparser lower-cases option names, which is why the key is read back as
    // "success".
    const QByteArray python = testutil::RunPython(
        "import configparser,sys\nc=configparser.ConfigParser()\nc.read(sys.stdin.read(), encoding='utf-8-sig')\n"
        "print(c['Success']['success'])\n",
        reply.toUtf8());
    EXPECT_EQ(python, "1\n");

    // A link planted in place of the reply is refused, never written through.
    const QString elsewhere = folder.File(u"elsewhere"_qs);
    testutil::WriteText(elsewhere, "keep");
    QFile::remove(reply);
    // The reply path becomes a link to a file outside; writing must fail, the link must stay a
    // link and the target keep its text.
    ASSERT_TRUE(QFile::link(elsewhere, reply));
    EXPECT_FALSE(WriteSuccessFlag(reply, true));
    EXPECT_TRUE(testutil::IsLink(reply));
    EXPECT_EQ(testutil::ReadText(elsewhere), "keep");
    QFile::remove(reply);
    // With the link gone the same path is writable again, so the refusal above came from the link
    // itself.
    ASSERT_TRUE(WriteSuccessFlag(reply, true));

    // A folder that cannot take the file: false, and the old reply stays.
    ASSERT_TRUE(QFile::setPermissions(folder.Folder(), QFile::ReadOwner | QFile::ExeOwner));
    const bool saved = WriteSuccessFlag(reply, false);
    // Write permission is restored at once, before the checks, so the folder can be cleaned up
    // even if a check fails.
    QFile::setPermissions(folder.Folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (::geteuid() != 0) {  // root writes anyway
        EXPECT_FALSE(saved);
        EXPECT_EQ(ReadReply(reply), std::optional<bool>(true));
    }
}

// ---------------------------------------------------------------------------
// The form

class PrintingForm : public PrintJobTest {
protected:
    // Shows the form, lets its first activation run and waits for the result.
    void RunForm(TPrintingForm& form)
    {
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.ResultShown(); }, 20000));
    }
    // Records each message box the form shows, so tests can require none or exactly one.
    TScriptedMessageBox boxes;
};

// The reply starts true from an earlier print; while printing it must read false, and true again
// only once the result is shown.
TEST_F(PrintingForm, ThePrintRunsOnceFromTheFirstShowing)
{
    ASSERT_TRUE(WritePrintJob(folder.JobPath(), Standard()));
    testutil::WriteText(folder.ReplyPath(), "\xEF\xBB\xBF[Success]\r\nSuccess=1\r\n");  // from an earlier print
    TPrintingForm form;
    std::optional<bool> replyWhilePrinting;
    QString shownWhilePrinting;
    // The hook runs when the canvas begins its document, which is the moment to sample the reply
    // and the label while printing.
    TCanvasGuard watching(1000, 2000, [&](TRecordingCanvas& canvas) {
        canvas.OnBegin = [&] {
            replyWhilePrinting = ReadReply(folder.ReplyPath());
            shownWhilePrinting = form.isVisible() && form.Label()->isVisible() ? form.Label()->TextW() : QString();
        };
    });

    form.show();
    form.activateWindow();
    // While printing, the form is a frameless window with the waiting text; both change once the
    // result is shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.Label()->isVisible(); }, 5000));
    EXPECT_EQ(form.Label()->TextW(), u"Идет печать. Это может занять некоторое время. Подождите...");
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.ResultShown(); }, 20000));

    EXPECT_EQ(replyWhilePrinting, std::optional<bool>(false)) << "false once the job is taken";
    EXPECT_EQ(shownWhilePrinting, u"Идет печать. Это может занять некоторое время. Подождите...");
    EXPECT_EQ(ReadReply(folder.ReplyPath()), std::optional<bool>(true)) << "true with the result";
    // Exactly one canvas was made for this form, so the job ran once.
    EXPECT_EQ(watching.Made(), 1);
    EXPECT_EQ(form.Label()->TextW(), u"Печать успешно выполнена");
    EXPECT_EQ(form.windowTitle(), u"Информация");
    ASSERT_NE(form.OkButton(), nullptr);
    EXPECT_EQ(form.OkButton()->text(), u"Ok");
    EXPECT_TRUE(form.OkButton()->isDefault());
    EXPECT_FALSE(form.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(boxes.Records().empty());

    // Later activations (another window and back) print nothing again.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::qWait(50);
    EXPECT_EQ(form.RunCount(), 1);
    EXPECT_EQ(watching.Made(), 1);

    // The result dialog's layout: label at 15, the button 15 below it, 15
    // below the button, the label's text width + 50 wide, or as wide as the
    // title bar needs for the caption.
    const int textWidth = QFontMetrics(form.Label()->LabelFont()).horizontalAdvance(form.Label()->TextW());
    EXPECT_EQ(form.Label()->y(), 15);
    EXPECT_EQ(form.OkButton()->y(), 15 + form.Label()->height() + 15);
    EXPECT_EQ(form.height(), form.OkButton()->geometry().bottom() + 1 + 15);
    // The outer width, as far as the frame was known when it was set.
    const int frameWidth = form.frameGeometry().width() - form.width();
    EXPECT_NEAR(form.width(),
                std::max(textWidth + 10 + 40 - frameWidth, CaptionFitWidth(form.windowTitle(), form.font())),
                frameWidth);
    // The button is centred on the form within one pixel, allowing for odd widths.
    EXPECT_LE(std::abs(form.OkButton()->geometry().center().x() - form.width() / 2), 1);

    QTest::mouseClick(form.OkButton(), Qt::LeftButton);
    EXPECT_FALSE(form.isVisible()) << "Ok closes the form";
}

// Both failures show the result with a note line and leave the reply false.
TEST_F(PrintingForm, FailuresLeaveTheReplyFalse)
{
    // No job file.
    {
        TPrintingForm form;
        RunForm(form);
        EXPECT_EQ(form.Label()->TextW(), u"Печать не может быть выполнена");
        ASSERT_NE(form.NoteLabel(), nullptr);
        EXPECT_TRUE(form.NoteLabel()->isVisible());
        EXPECT_EQ(form.ResultText(), u"Печать не может быть выполнена\nНет задания на печать: файл \""_qs +
                                         folder.JobPath() + u"\" не найден."_qs);
        EXPECT_EQ(ReadReply(folder.ReplyPath()), std::optional<bool>(false));
    }
    // A printer that fails: the error in a box first, then the result.
    {
        ASSERT_TRUE(WritePrintJob(folder.JobPath(), Standard()));
        // The canvas throws at the start of the document, as a printer error would; the form shows
        // the error in one box, then the result with a full stop added.
        TCanvasGuard failing(1000, 2000, [](TRecordingCanvas& canvas) {
            canvas.OnBegin = [] { throw EPrinter(u"Принтер не отвечает"_qs); };
        });
        TPrintingForm form;
        RunForm(form);
        EXPECT_EQ(form.Label()->TextW(), u"Печать не выполнена");
        ASSERT_NE(form.NoteLabel(), nullptr);
        EXPECT_TRUE(form.NoteLabel()->isVisible());
        EXPECT_EQ(form.ResultText(), u"Печать не выполнена\nПринтер не отвечает.");
        EXPECT_EQ(ReadReply(folder.ReplyPath()), std::optional<bool>(false));
        ASSERT_EQ(boxes.Records().size(), 1u);
        EXPECT_TRUE(boxes.Records()[0].Text.contains(u"Принтер не отвечает"));
    }
}

// The real canvas on a printer that refuses the document: the box and the
// result tell it in Russian, and the reply stays false.
TEST_F(PrintingForm, APrinterThatRefusesTheDocumentIsToldInRussian)
{
    ASSERT_TRUE(WritePrintJob(folder.JobPath(), Standard()));
    const QString pdf = folder.File(u"pages.pdf"_qs);
    // The refusing disk fails for the named PDF only, so every other file access behaves normally.
    auto disk = MakeRef<TRefusingPrinterDisk>();
    disk->RefusedPdf = pdf;
    // Uses the real printer canvas writing to a PDF instead of a recording canvas; the previous
    // factory is kept so it can be put back.
    TPageCanvasFactory previous =
        SetPageCanvasFactory([&] { return std::unique_ptr<IPageCanvas>(TPrinterCanvas::ToPdf(pdf)); });
    {
        testutil::TApiGuard guard(disk);
        TPrintingForm form;
        RunForm(form);
        const QString refused = u"Принтер \""_qs + pdf + u"\" не принял документ."_qs;
        EXPECT_EQ(form.Label()->TextW(), u"Печать не выполнена");
        EXPECT_EQ(form.ResultText(), u"Печать не выполнена\n"_qs + refused);
        ASSERT_EQ(boxes.Records().size(), 1u);
        EXPECT_TRUE(boxes.Records()[0].Text.contains(refused)) << boxes.Records()[0].Text.toStdString();
    }
    // Restored after the guard's scope ends, so later tests get the recording canvases again.
    SetPageCanvasFactory(std::move(previous));
    EXPECT_EQ(ReadReply(folder.ReplyPath()), std::optional<bool>(false));
    // No partial PDF is left behind after the refusal.
    EXPECT_FALSE(testutil::Exists(pdf));
}

TEST_F(PrintingForm, PagesThatWentToAFileAreNamedInTheResult)
{
    const QString pdf = folder.File(u"Vesdrin.pdf"_qs);
    // A file name of 3000 characters, too long to show whole, so the note must shorten it.
    const QString longPdf = folder.File(QString(3000, u'п') + u".pdf"_qs);
    for (const QString& output : {QString(), pdf, longPdf}) {
        SCOPED_TRACE(output.size());
        ASSERT_TRUE(WritePrintJob(folder.JobPath(), Standard()));
        // Output tells the form where the pages went; an empty one stands for a printer, which has
        // no file to name.
        TCanvasGuard toFile(1000, 2000, [&](TRecordingCanvas& canvas) { canvas.Output = output; });
        TPrintingForm form;
        RunForm(form);
        EXPECT_EQ(form.Label()->TextW(), u"Печать успешно выполнена");
        TLabelW* note = form.NoteLabel();
        if (output.isEmpty()) {
            EXPECT_TRUE(!note || !note->isVisible()) << "a printer has no file to name";
            continue;
        }
        ASSERT_NE(note, nullptr);
        EXPECT_TRUE(note->isVisible());
        EXPECT_TRUE(note->TextW().startsWith(u"Страницы сохранены в файл: "));
        if (output == pdf)
            EXPECT_TRUE(note->TextW().endsWith(pdf)) << note->TextW().toStdString();
        else
            EXPECT_TRUE(note->TextW().endsWith(u"п.pdf"_qs)) << "cut in the middle, the name's end kept";
        // Inside the box, above the button; the box on the screen.
        EXPECT_GE(note->x(), 0);
        // The note fits inside the form and above the button, and the framed form fits on the
        // available screen, even for the long name.
        EXPECT_LE(note->x() + note->width(), form.width());
        EXPECT_LE(note->y() + note->height(), form.OkButton()->y());
        EXPECT_LE(form.frameGeometry().width(), form.screen()->availableGeometry().width());
    }
}

// For an empty text, a short one and a two-letter one, the framed width still leaves room for the
// bold caption plus 4 × 18 pixels for the title bar's icon and buttons.
TEST_F(PrintingForm, TheResultBoxHasRoomForItsCaption)
{
    // A title bar shows the caption in a bold font beside the window
    // manager's icon and buttons (three, at least 18 pixels each).
    QFont title = QApplication::font();
    title.setBold(true);
    const int captionWidth = QFontMetrics(title).horizontalAdvance(u"Информация"_qs);
    for (const QString& text : {QString(), u"Печать не выполнена"_qs, u"Ok"_qs}) {
        SCOPED_TRACE(text.toStdString());
        TPrintingForm form;
        form.ShowResult(text);
        EXPECT_GE(form.frameGeometry().width(), captionWidth + 4 * 18) << "no room for the caption";
        EXPECT_GE(form.Label()->x(), 0);
    }
}

// Each case opens the folder to everyone before planting, so the form must narrow the folder first
// and then refuse what it finds.
TEST_F(PrintingForm, FilesOthersLeftInAFolderOpenToThemAreRefused)
{
    // The folder was open to everybody; what was left in it must not print,
    // and nothing is written through a planted link.
    const QString elsewhere = folder.File(u"elsewhere"_qs);
    const QString jobElsewhere = folder.File(u"job elsewhere"_qs);
    ASSERT_TRUE(WritePrintJob(jobElsewhere, Standard()));
    struct {
        const char* what;
        std::function<bool()> plant;
        QString path;
    } cases[] = {
        {"a linked job", [&] { return QFile::link(jobElsewhere, folder.JobPath()); }, folder.JobPath()},
        {"a linked reply",
         [&] { return WritePrintJob(folder.JobPath(), Standard()) && QFile::link(elsewhere, folder.ReplyPath()); },
         folder.ReplyPath()},
        {"another user's job",
         [&] {
             return testutil::CanGiveFilesAway() && WritePrintJob(folder.JobPath(), Standard()) &&
                    testutil::GiveAway(folder.JobPath());
         },
         folder.JobPath()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(folder.JobPath());
        QFile::remove(folder.ReplyPath());
        testutil::WriteText(elsewhere, "keep");
        // Sets every read, write and execute flag on the folder, the state the form must narrow to
        // 0700.
        ASSERT_TRUE(QFile::setPermissions(folder.Folder(), QFileDevice::Permissions(0x7777)));
        if (!c.plant())
            continue;
        // Boxes from earlier cases are cleared, so the check that none was shown applies to this
        // case alone.
        boxes.Clear();
        TPrintingForm form;
        RunForm(form);
        EXPECT_EQ(form.Label()->TextW(), u"Печать не может быть выполнена");
        EXPECT_EQ(canvases.Made(), 0);
        EXPECT_TRUE(boxes.Records().empty()) << "the result says it";
        ASSERT_NE(form.NoteLabel(), nullptr);
        EXPECT_TRUE(form.NoteLabel()->isVisible());
        EXPECT_TRUE(form.ResultText().contains(u'"' + c.path + u'"')) << form.ResultText().toStdString();
        // The reply may be false or absent, but never true.
        EXPECT_NE(ReadReply(folder.ReplyPath()), std::optional<bool>(true));
        EXPECT_EQ(testutil::ReadText(elsewhere), "keep");
        EXPECT_EQ(testutil::PermissionsOf(folder.Folder()), 0700u) << "the folder is narrowed first";
    }
}

// A socket bound at path (left there when the descriptor closes).
bool BindSocket(const QString& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // The name must be shorter than sun_path, so the zero-initialised address still ends with a
    // NUL after the copy.
    if (size_t(name.size()) >= sizeof address.sun_path)
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// The print folder is checked level by level; each kind of object in its place gives its own
// reason, and nothing is created or written.
TEST_F(PrintingForm, WithoutASafePrintFolderNothingIsWrittenAndTheResultSaysWhy)
{
    // Without a print folder of its own, so each case can build exactly what it needs under the
    // temp folder.
    TPrintFolder bare(false);  // a fresh temporary root: no Corvello folder in it
    // The level above the print folder; a link or file here must be caught before the print folder
    // is even reached.
    const QString corvello = GetUserTempFolder(false) + u"/Corvello"_qs;
    const QString printing = corvello + u"/Printing"_qs;
    const QString elsewhere = bare.File(u"elsewhere"_qs);
    struct {
        const char* what;
        std::function<bool()> plant;  // false: cannot be set up here
        QString path;
        QString why;
    } cases[] = {
        {"no folder", [] { return true; }, printing, u"файл или папка не существует"_qs},
        {"a link in place of a level",
         [&] { return QDir().mkpath(elsewhere + u"/Printing"_qs) && QFile::link(elsewhere, corvello); }, corvello,
         u"на ее месте находится символическая ссылка"_qs},
        {"another user's folder",
         [&] { return testutil::CanGiveFilesAway() && QDir().mkpath(printing) && testutil::GiveAway(printing); },
         printing, u"папка принадлежит другому пользователю"_qs},
        // What stands in the folder's place is told as what it is, never as
        // a folder that does not exist.
        {"a file in the folder's place",
         [&] {
             QDir().mkpath(corvello);
             testutil::WriteText(printing, "a file");
             return testutil::Exists(printing);
         },
         printing, u"на месте папки лежит файл"_qs},
        {"a file in place of a level",
         [&] {
             testutil::WriteText(corvello, "a file");
             return testutil::Exists(corvello);
         },
         corvello, u"на месте папки лежит файл"_qs},
        {"a FIFO in the folder's place",
         [&] { return QDir().mkpath(corvello) && ::mkfifo(QFile::encodeName(printing).constData(), 0600) == 0; },
         printing, u"на месте папки находится канал (FIFO)"_qs},
        {"a device in the folder's place",
         [&] {
             return QDir().mkpath(corvello) &&
                    ::mknod(QFile::encodeName(printing).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
         },
         printing, u"на месте папки находится устройство"_qs},
        {"a socket in the folder's place", [&] { return QDir().mkpath(corvello) && BindSocket(printing); }, printing,
         u"на месте папки находится сокет"_qs},
        {"a link that leads nowhere",
         [&] { return QDir().mkpath(corvello) && QFile::link(elsewhere + u"/gone"_qs, printing); }, printing,
         u"на ее месте находится символическая ссылка"_qs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A file or link in the level's place is removed first, then a real folder recursively, so
        // no case sees another's remains.
        QFile::remove(corvello);
        QDir(corvello).removeRecursively();
        ASSERT_FALSE(testutil::Exists(corvello));
        // Cases needing mknod or giving files away may be impossible here and are skipped.
        if (!c.plant())
            continue;
        TPrintingForm form;
        RunForm(form);
        EXPECT_EQ(form.Label()->TextW(), u"Печать не выполнена");
        ASSERT_NE(form.NoteLabel(), nullptr);
        EXPECT_TRUE(form.NoteLabel()->isVisible());
        // The message quotes the level that failed, which is the level above the print folder in
        // the cases planted there.
        EXPECT_EQ(form.ResultText(), u"Печать не выполнена\nПапка задания на печать \""_qs + c.path +
                                         u"\" не может быть использована. Причина: "_qs + c.why + u'.')
            << form.ResultText().toStdString();
        SCOPED_TRACE(form.ResultText().toStdString());
        EXPECT_EQ(canvases.Made(), 0);
        EXPECT_FALSE(testutil::Exists(printing + u"/success"_qs)) << "nothing is written";
        // Only for the missing folder: the form must not create it.
        if (c.path == printing && c.why.contains(u"не существует"_qs)) {
            EXPECT_FALSE(testutil::Exists(corvello)) << "the folder is not made";
        }
    }
}

// With SetUnattended the form closes itself within five seconds after the result, and the reply is
// still written true.
TEST_F(PrintingForm, AnUnattendedFormClosesItself)
{
    ASSERT_TRUE(WritePrintJob(folder.JobPath(), Standard()));
    TPrintingForm form;
    form.SetUnattended(true);
    RunForm(form);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 5000));
    EXPECT_EQ(ReadReply(folder.ReplyPath()), std::optional<bool>(true));
}

// Constructing the box installs it as MessageBoxUi; every call returns the default button without
// waiting for anyone.
TEST(StderrMessageBox, AnswersWithTheDefaultButton)
{
    TStderrMessageBox quiet;
    EXPECT_EQ(MessageBoxUi(), &quiet);
    // mbNo is the default passed in, so the answer is mrNo.
    EXPECT_EQ(MessageBoxUi()->ShowDialog(u"Удалить?"_qs, mtConfirmation, mbYesNo, mbNo), mrNo);
    EXPECT_EQ(MessageBoxUi()->MessageBox(u"Ошибка"_qs, u"Vesdrin"_qs, MB_OK | MB_ICONERROR), mrOk);
    // MB_DEFBUTTON2 makes the second button of Yes/No the default, hence mrNo.
    EXPECT_EQ(MessageBoxUi()->MessageBox(u"?"_qs, u"Vesdrin"_qs, MB_YESNO | MB_DEFBUTTON2), mrNo);
}

} // namespace
