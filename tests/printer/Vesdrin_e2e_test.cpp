// The real Vesdrin program, started as Corvello starts it: no arguments, the
// job in the print folder of a private temporary root, the offscreen platform
// (so the program runs unattended: its result goes to stderr and it closes
// itself), the pages into a PDF (VESDRIN_PDF). The PDF is read back with
// poppler's pdfinfo and pdftotext.

#include "PrintJobFiles.h"

#include "AmountText.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

using namespace printtest;

namespace {

// What one run of the program leaves behind. Finished is true only if the process exits by itself
// within the 60-second wait. ExitCode is -1 after a crash or a kill. ReplyTurnedTrue keeps a true
// reply seen during the run, even if the reply file reads differently at the end.
struct TRunResult {
    bool Finished = false;
    int ExitCode = -1;
    QString Errors;               // stderr
    bool ReplyTurnedTrue = false;  // seen while the program ran or after
    std::optional<bool> Reply;     // at the end
};

// Each test gets its own TPrintFolder, so jobs, tables, replies and PDFs from one test never meet
// another's. Pdf() is the output path used when Run gets no other.
class VesdrinProgram : public ::testing::Test {
protected:
    TPrintFolder folder;
    QString Pdf() const { return folder.File(QStringLiteral("pages.pdf")); }

    // Starts the program with no arguments and waits for it. The PDF goes to `pdf`, or to Pdf()
    // when `pdf` is empty. Every home, XDG and temporary directory points inside the private root,
    // so the run touches nothing outside it. VESDRIN_UNATTENDED is removed, so only the offscreen
    // platform makes this run unattended.
    TRunResult Run(const QString& pdf = QString())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString root = folder.Root();
        // Run may be called several times in one test; mkdir on a folder that already exists just
        // returns false, which is ignored.
        for (const char* dir : {"home", "run", "data", "config", "cache"})
            QDir(root).mkdir(QString::fromLatin1(dir));
        // The XDG runtime directory must belong to the user with mode 0700, or Qt warns about it
        // on stderr.
        QFile::setPermissions(root + u"/run"_qs, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
        env.insert(u"TMPDIR"_qs, root);
        env.insert(u"HOME"_qs, root + u"/home"_qs);
        env.insert(u"XDG_RUNTIME_DIR"_qs, root + u"/run"_qs);
        env.insert(u"XDG_DATA_HOME"_qs, root + u"/data"_qs);
        env.insert(u"XDG_CONFIG_HOME"_qs, root + u"/config"_qs);
        env.insert(u"XDG_CACHE_HOME"_qs, root + u"/cache"_qs);
        env.insert(u"LC_ALL"_qs, u"C.UTF-8"_qs);
        // Tests pass another path here to keep two PDFs apart or to make the printer fail.
        env.insert(u"VESDRIN_PDF"_qs, pdf.isEmpty() ? Pdf() : pdf);
        env.remove(u"VESDRIN_UNATTENDED"_qs);

        TRunResult result;
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(VESDRIN_EXECUTABLE), {});
        // EXPECT rather than ASSERT, because a gtest ASSERT can only be used in a function
        // returning void.
        EXPECT_TRUE(process.waitForStarted(10000));
        QElapsedTimer clock;
        clock.start();
        const QString reply = folder.ReplyPath();
        // Polls about every 20 ms for up to 60 s. The reply is read on each turn, so a true reply
        // written while the program still runs is recorded.
        while (clock.elapsed() < 60000) {
            if (ReadReply(reply) == std::optional<bool>(true))
                result.ReplyTurnedTrue = true;
            if (process.waitForFinished(20)) {
                result.Finished = true;
                break;
            }
        }
        // On timeout the process is killed and waited for, so its exit status and stderr can still
        // be read. Finished stays false, and the callers' ASSERT on it stops the test.
        if (!result.Finished) {
            process.kill();
            process.waitForFinished(5000);
        }
        // A crash or a kill gives -1 here, never a real exit code.
        result.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.Errors = QString::fromUtf8(process.readAllStandardError());
        result.Reply = ReadReply(reply);
        // The final reading also counts, in case the reply turned true after the last poll.
        result.ReplyTurnedTrue = result.ReplyTurnedTrue || result.Reply == std::optional<bool>(true);
        return result;
    }

    // With -layout, pdftotext keeps the printed columns apart, so a table row comes out as one
    // line with its cells separated by spaces. A page above 0 limits the text to that page with -f
    // and -l; page 0 reads the whole document. The "-" argument sends the text to stdout.
    static QString PdfText(const QString& pdf, int page = 0)
    {
        QStringList args{u"-layout"_qs, u"-enc"_qs, u"UTF-8"_qs};
        if (page > 0)
            args << u"-f"_qs << QString::number(page) << u"-l"_qs << QString::number(page);
        args << pdf << u"-"_qs;
        int code = -1;
        const QByteArray text = testutil::RunTool(u"pdftotext"_qs, args, &code);
        EXPECT_EQ(code, 0);
        return QString::fromUtf8(text);
    }

    // One word's box as pdftotext -bbox reports it, with the word's text taken as written in that
    // output.
    struct TWord {
        double X1, Y1, X2, Y2;
        QString Text;
    };
    // Every word with its box, as poppler reads the pages; the page's width.
    static std::vector<TWord> PdfWords(const QString& pdf, double* pageWidth = nullptr)
    {
        // Reads every page at once; only the first page's width is taken, and it is used for all
        // words.
        int code = -1;
        const QString html = QString::fromUtf8(
            testutil::RunTool(u"pdftotext"_qs, {u"-bbox"_qs, u"-enc"_qs, u"UTF-8"_qs, pdf, u"-"_qs}, &code));
        EXPECT_EQ(code, 0);
        const QRegularExpressionMatch page = QRegularExpression(u"<page width=\"([\\d.]+)\""_qs).match(html);
        EXPECT_TRUE(page.hasMatch());
        // Without a match the captured text is empty and converts to 0. The caller's ASSERT_GT on
        // the width then fails.
        if (pageWidth)
            *pageWidth = page.captured(1).toDouble();
        std::vector<TWord> words;
        // The text between the tags is captured as it stands in the HTML, with no unescaping.
        QRegularExpressionMatchIterator it =
            QRegularExpression(
                u"<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"_qs)
                .globalMatch(html);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            words.push_back({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                             m.captured(4).toDouble(), m.captured(5)});
        }
        return words;
    }

    // Page count from pdfinfo's "Pages:" line, or -1 when that line is absent. MultilineOption
    // lets ^ match at the start of any line of the report.
    static int PdfPages(const QString& pdf)
    {
        int code = -1;
        const QString info = QString::fromUtf8(testutil::RunTool(u"pdfinfo"_qs, {pdf}, &code));
        EXPECT_EQ(code, 0) << info.toStdString();
        const QRegularExpressionMatch m = QRegularExpression(u"^Pages:\\s+(\\d+)"_qs,
                                                             QRegularExpression::MultilineOption)
                                              .match(info);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }
};

// Row i takes Kinds[i % 5]. The entries with spaces and with Ё check multi-word and non-ASCII
// cells.
const char16_t* const Kinds[] = {u"Продукты", u"Транспорт", u"Связь", u"Ёлочные игрушки", u"Хозяйственные товары"};

// One table row, each cell as the text written into the table file.
struct TRow {
    QString Date, Kind, Amount, Note;
};

// 120 expense rows, one a day from 01.01.2024, and the empty input row at
// the end, as Corvello's tables have it.
std::vector<TRow> ExpenseRows()
{
    // `first` serves as a date serial, and first + i - 1 gives the row's day, one day per row.
    double first = 0;
    EncodeDateSerial(2024, 1, 1, first);
    std::vector<TRow> rows;
    // For i = 7: amount "259,07", note "Запись 007 ёжик". For i = 100: amount "3700,00", because i
    // % 100 is 0 and is padded to "00". The word "ёжик" marks every data row, so the test can find
    // them among headers and footers.
    for (int i = 1; i <= 120; ++i)
        rows.push_back({DateText(first + i - 1), QString::fromUtf16(Kinds[i % 5]),
                        QStringLiteral("%1,%2").arg(i * 37).arg(i % 100, 2, 10, QChar(u'0')),
                        QStringLiteral("Запись %1 ёжик").arg(i, 3, 10, QChar(u'0'))});
    return rows;
}

// A job for a table of 120 rows. RowNumbers 0..121 holds 122 entries, as its comment gives. The
// caption's dates, FirstDate and LastDate all span the year 2024.
TJob ExpenseJob(const QString& tablePath)
{
    TJob job;
    job.TablePath = tablePath;
    job.Caption = QStringLiteral("Расходы. Интервал дат: с 01.01.2024 по 31.12.2024");
    job.ColumnCaptions = {u"Дата"_qs, u"Вид расхода"_qs, u"Сумма"_qs, u"Примечание"_qs};
    job.GridWidth = 600;
    job.DateColumn = 0;
    job.ColumnCount = 4;
    job.FirstDate = u"01.01.2024"_qs;
    job.LastDate = u"31.12.2024"_qs;
    for (int i = 0; i <= 121; ++i)  // the title row, 120 rows, the input row
        job.RowNumbers.append(i);
    job.ColumnWidths = {90, 160, 90, 200};
    return job;
}

TEST_F(VesdrinProgram, PrintsATableOfManyPages)
{
    const QString table = folder.File(u"rashod"_qs);
    QList<QStringList> fields;
    const std::vector<TRow> rows = ExpenseRows();
    for (const TRow& r : rows)
        fields.append({r.Date, r.Kind, r.Amount, r.Note});
    // An empty last row, standing for the table's input row.
    fields.append({u""_qs, u""_qs, u""_qs, u""_qs});
    ASSERT_TRUE(WriteTable(table, fields));
    ASSERT_TRUE(WritePrintJob(folder.JobPath(), ExpenseJob(table)));

    const TRunResult run = Run();
    // Without a finished run, the exit code, stderr and PDF are not worth checking.
    ASSERT_TRUE(run.Finished) << "the unattended program closes itself";
    EXPECT_EQ(run.ExitCode, 0) << run.Errors.toStdString();
    EXPECT_TRUE(run.Errors.contains(u"Vesdrin: Информация: Печать успешно выполнена"_qs)) << run.Errors.toStdString();
    EXPECT_TRUE(run.ReplyTurnedTrue);
    EXPECT_EQ(run.Reply, std::optional<bool>(true));

    const int pages = PdfPages(Pdf());
    ASSERT_GE(pages, 2) << "120 rows do not fit on one page";

    // Each page by itself: its footer, the rows on it in order, the caption
    // and the header on the first page only.
    int nextRow = 0;
    for (int p = 1; p <= pages; ++p) {
        SCOPED_TRACE(p);
        const QString text = PdfText(Pdf(), p);
        EXPECT_EQ(text.count(u"Страница"_qs), 1);
        // The footer "Страница N" must end a line of the page, and the count check above allows it
        // only once.
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Страница %1\\s*$").arg(p),
                                                     QRegularExpression::MultilineOption)));
        EXPECT_EQ(text.contains(u"Расходы. Интервал дат: с 01.01.2024 по 31.12.2024"_qs), p == 1);
        EXPECT_EQ(text.contains(QRegularExpression(u"Дата\\s+Вид расхода\\s+Сумма\\s+Примечание"_qs)), p == 1);
        // Only lines holding "ёжик" are data rows; caption, header and footer lines are skipped.
        for (const QString& line : text.split(u'\n')) {
            if (!line.contains(u"ёжик"_qs))
                continue;
            // ASSERT, not EXPECT: more data lines than rows would index past the end of rows.
            ASSERT_LT(nextRow, int(rows.size()));
            const TRow& r = rows[size_t(nextRow)];
            // One line of the page holds the row's four cells, in order.
            const QString pattern = QRegularExpression::escape(r.Date) + u"\\s+"_qs +
                                    QRegularExpression::escape(r.Kind) + u"\\s+"_qs +
                                    QRegularExpression::escape(r.Amount) + u"\\s+"_qs +
                                    QRegularExpression::escape(r.Note);
            EXPECT_TRUE(line.contains(QRegularExpression(pattern))) << line.toStdString();
            ++nextRow;
        }
        EXPECT_GT(nextRow, 0);
    }
    // Together with the in-order check per line, this proves that each of the 120 rows was printed
    // exactly once.
    EXPECT_EQ(nextRow, 120) << "every row once, in the table's order";
}

// The debts grid as Corvello hands it over at 1280x1024: its two date columns
// are narrower on screen than a date in the printer's type, «Примечание» is
// wider than its column.
TEST_F(VesdrinProgram, EveryPrintedColumnHoldsItsTitleAndTexts)
{
    const QString table = folder.File(u"dolg"_qs);
    // A single debt row. Two date cells are wider in print than their columns on screen, 52 and
    // 51, and «Примечание» is wider than its column of 70.
    const QStringList row{u"дано в долг"_qs, u"01.12.2026"_qs, u"10.12.2026"_qs, u"Сосед"_qs,        u"2000"_qs,
                          u"рубль"_qs,       u"x"_qs,          u"отображать"_qs, u"Администратор"_qs};
    ASSERT_TRUE(WriteTable(table, {row}));
    TJob job;
    job.TablePath = table;
    job.ColumnCaptions = {u"Категория"_qs, u"Дата"_qs,       u"Срок"_qs,       u"Дебетор/Кредитор"_qs, u"Сумма"_qs,
                          u"Кошелек"_qs,   u"Примечание"_qs, u"В кошельке"_qs, u"Пользователь"_qs};
    // The widths add up to 713, while GridWidth is 733.
    job.ColumnWidths = {100, 52, 51, 150, 80, 80, 70, 60, 70};
    job.GridWidth = 733;
    job.DateColumn = 1;
    job.ColumnCount = 9;
    job.FirstDate = u"01.01.2026"_qs;
    job.LastDate = u"31.12.2026"_qs;
    job.RowNumbers = {0, 1};
    ASSERT_TRUE(WritePrintJob(folder.JobPath(), job));

    const TRunResult run = Run();
    ASSERT_TRUE(run.Finished);
    ASSERT_EQ(run.ExitCode, 0) << run.Errors.toStdString();

    double pageWidth = 0;
    std::vector<TWord> words = PdfWords(Pdf(), &pageWidth);
    ASSERT_GT(pageWidth, 0);
    QStringList texts;
    for (const TWord& w : words)
        texts.append(w.Text);
    // Each caption and cell is split at spaces. Every piece must occur as a whole word of the PDF,
    // so a clipped or shortened word fails the check.
    for (const QString& text : job.ColumnCaptions + row)
        for (const QString& word : text.split(u' '))
            EXPECT_TRUE(texts.contains(word))
                << word.toStdString() << " is not printed whole: " << texts.join(u'|').toStdString();

    // On each line the words follow one another without overlapping, and
    // the last one ends on the page.
    std::sort(words.begin(), words.end(),
              [](const TWord& a, const TWord& b) { return std::abs(a.Y1 - b.Y1) > 1 ? a.Y1 < b.Y1 : a.X1 < b.X1; });
    // Each word must end inside the page width. Neighbouring words on one line may touch, but not
    // overlap.
    for (size_t i = 0; i < words.size(); ++i) {
        EXPECT_LE(words[i].X2, pageWidth) << words[i].Text.toStdString();
        if (i + 1 < words.size() && std::abs(words[i + 1].Y1 - words[i].Y1) <= 1) {
            EXPECT_LE(words[i].X2, words[i + 1].X1)
                << words[i].Text.toStdString() << " runs into " << words[i + 1].Text.toStdString();
        }
    }
}

// Sixty expenses, one with a note of 250 characters: only the note gives up
// room; every date, kind, amount and purse prints whole, in the type the
// same table gets without that note.
TEST_F(VesdrinProgram, OneLongNoteShortensOnlyItself)
{
    double first = 0;
    EncodeDateSerial(2024, 1, 1, first);
    const QStringList purses = {u"Наличные"_qs, u"Карта"_qs, u"Сбережения"_qs};
    QString longNote;
    // The note repeats one sentence until it reaches 250 characters, then is cut to exactly 250.
    while (longNote.size() < 250)
        longNote += u"Подарки к празднику для всей семьи и соседей по даче, "_qs;
    longNote.truncate(250);
    // Builds the same 60 rows plus an empty input row. With withLongNote set, only row 30's note
    // differs, so the two PDFs can be compared word by word.
    auto rows = [&](bool withLongNote) {
        QList<QStringList> fields;
        for (int i = 1; i <= 60; ++i)
            fields.append({DateText(first + i - 1), QString::fromUtf16(Kinds[i % 5]),
                           QStringLiteral("%1,%2").arg(i * 37).arg(i % 100, 2, 10, QChar(u'0')), purses[i % 3],
                           withLongNote && i == 30 ? longNote : QStringLiteral("Запись %1").arg(i)});
        fields.append({u""_qs, u""_qs, u""_qs, u""_qs, u""_qs});
        return fields;
    };
    TJob job;
    job.ColumnCaptions = {u"Дата"_qs, u"Вид расхода"_qs, u"Сумма"_qs, u"Кошелек"_qs, u"Примечание"_qs};
    job.GridWidth = 600;
    job.ColumnCount = 5;
    job.FirstDate = u"01.01.2024"_qs;
    job.LastDate = u"31.12.2024"_qs;
    // 62 row numbers: the title row, 60 rows and the input row.
    for (int i = 0; i <= 61; ++i)
        job.RowNumbers.append(i);
    job.ColumnWidths = {90, 160, 90, 100, 160};

    // Indexed by withLongNote: [0] holds the words printed without the long note, [1] those
    // printed with it.
    std::vector<TWord> printed[2];
    for (const bool withLongNote : {false, true}) {
        SCOPED_TRACE(withLongNote);
        // Each pass writes its own table and PDF, so the first PDF is kept. The job file is
        // rewritten for each pass.
        job.TablePath = folder.File(withLongNote ? u"long"_qs : u"short"_qs);
        ASSERT_TRUE(WriteTable(job.TablePath, rows(withLongNote)));
        ASSERT_TRUE(WritePrintJob(folder.JobPath(), job));
        const QString pdf = job.TablePath + u".pdf"_qs;
        const TRunResult run = Run(pdf);
        ASSERT_TRUE(run.Finished);
        ASSERT_EQ(run.ExitCode, 0) << run.Errors.toStdString();
        printed[withLongNote] = PdfWords(pdf);
    }

    QStringList texts;
    for (const TWord& w : printed[1])
        texts.append(w.Text);
    // Captions plus the first four cells of every row: date, kind, amount and purse. The note is
    // left out. SkipEmptyParts below drops the input row's empty cells.
    QStringList whole = job.ColumnCaptions;
    for (const QStringList& row : rows(true))
        whole += row.mid(0, 4);
    for (const QString& text : whole)
        for (const QString& word : text.split(u' ', Qt::SkipEmptyParts))
            EXPECT_TRUE(texts.contains(word)) << word.toStdString() << " is not printed whole";
    EXPECT_TRUE(texts.contains(u"Подарки"_qs)) << "the note keeps its beginning";
    // At least one printed word ends in U+2026, the ellipsis.
    EXPECT_FALSE(texts.filter(QRegularExpression(u"\u2026$"_qs)).isEmpty()) << "and ends in «…»";

    // The same type: a date's box as large as without the long note.
    auto dateBox = [](const std::vector<TWord>& words) {
        for (const TWord& w : words)
            if (w.Text == u"01.01.2024")
                return std::pair(w.X2 - w.X1, w.Y2 - w.Y1);
        return std::pair(0.0, 0.0);
    };
    EXPECT_GT(dateBox(printed[0]).first, 0);
    EXPECT_NEAR(dateBox(printed[1]).first, dateBox(printed[0]).first, 0.01);
    EXPECT_NEAR(dateBox(printed[1]).second, dateBox(printed[0]).second, 0.01);
}

TEST_F(VesdrinProgram, JobsThatCannotBePrintedEndWithAFalseReply)
{
    const QString good = folder.File(u"rashod"_qs);
    ASSERT_TRUE(WriteTable(good, {{u"01.01.2024"_qs, u"Продукты"_qs, u"10"_qs, u"x"_qs}}));
    const QString damaged = folder.File(u"damaged"_qs);
    // A three-byte file, which the case list below expects to be reported as a damaged table.
    testutil::WriteText(damaged, QByteArray("\x05\x02\x02", 3));
    // The result's second line says what failed and why.
    struct {
        const char* what;
        std::function<void(TJob&)> change;
        QString why;
    } cases[] = {
        {"missing table", [&](TJob& j) { j.TablePath = folder.File(u"нет"_qs); },
         u"Файл таблицы \""_qs + folder.File(u"нет"_qs) + u"\" не найден."_qs},
        {"damaged table", [&](TJob& j) { j.TablePath = damaged; },
         u"Файл таблицы \""_qs + damaged + u"\" поврежден."_qs},
        {"empty table path", [](TJob& j) { j.TablePath.clear(); },
         u"В задании на печать \""_qs + folder.JobPath() + u"\" не указан файл таблицы."_qs},
        {"no columns", [](TJob& j) { j.ColumnCaptions.clear(); },
         u"В задании на печать \""_qs + folder.JobPath() + u"\" нет описания столбцов таблицы."_qs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TJob job = ExpenseJob(good);
        c.change(job);
        ASSERT_TRUE(WritePrintJob(folder.JobPath(), job));
        // A true reply left by an earlier print must not survive the run.
        ASSERT_TRUE(WriteSuccessFlag(folder.ReplyPath(), true));
        const TRunResult run = Run();
        ASSERT_TRUE(run.Finished);
        // A job that cannot be printed still ends with exit code 0; the failure shows only in
        // stderr and in the reply.
        EXPECT_EQ(run.ExitCode, 0);
        EXPECT_TRUE(run.Errors.contains(u"Vesdrin: Информация: Печать не может быть выполнена / "_qs + c.why))
            << run.Errors.toStdString();
        EXPECT_FALSE(run.Errors.contains(u"Печать успешно выполнена"_qs));
        EXPECT_EQ(run.Reply, std::optional<bool>(false));
        EXPECT_FALSE(testutil::Exists(Pdf()));
    }

    // The printer fails (the PDF cannot be made): the error, then the result,
    // and the reply stays false.
    ASSERT_TRUE(WritePrintJob(folder.JobPath(), ExpenseJob(good)));
    // The PDF's folder does not exist, so printing fails after the job itself was accepted.
    const TRunResult failing = Run(folder.File(u"no such folder/pages.pdf"_qs));
    ASSERT_TRUE(failing.Finished);
    const QString notStarted = u"Не удалось начать печать на \""_qs + folder.File(u"no such folder/pages.pdf"_qs) +
                               u"\". Причина: файл или папка не существует."_qs;
    // Two separate lines are expected: the error itself, with a doubled prefix, and then the
    // result line. The result line uses "не выполнена", where the job failures above use "не может
    // быть выполнена".
    EXPECT_TRUE(failing.Errors.contains(u"Vesdrin: Vesdrin: "_qs + notStarted)) << failing.Errors.toStdString();
    EXPECT_TRUE(failing.Errors.contains(u"Vesdrin: Информация: Печать не выполнена / "_qs + notStarted));
    EXPECT_EQ(failing.Reply, std::optional<bool>(false));
}

// The print folder was open to everybody before Vesdrin narrowed it: a
// planted link where the pages go is not followed, and a job left by
// another user is not printed.
TEST_F(VesdrinProgram, AFolderOpenToOthersIsNotTrusted)
{
    const QString table = folder.File(u"rashod"_qs);
    ASSERT_TRUE(WriteTable(table, {{u"01.01.2024"_qs, u"Продукты"_qs, u"10"_qs, u"x"_qs}}));
    const QString victim = folder.File(u"victim"_qs);
    testutil::WriteText(victim, "keep");
    // The output path inside the print folder is a symbolic link to `victim`.
    const QString pdf = folder.Folder() + u"/Vesdrin.pdf"_qs;
    ASSERT_TRUE(QFile::link(victim, pdf));
    ASSERT_TRUE(WritePrintJob(folder.JobPath(), ExpenseJob(table)));
    // 0x7777 sets every read, write and execute flag of QFileDevice::Permissions, opening the
    // folder to all users.
    ASSERT_TRUE(QFile::setPermissions(folder.Folder(), QFileDevice::Permissions(0x7777)));

    const TRunResult linked = Run(pdf);
    ASSERT_TRUE(linked.Finished);
    EXPECT_TRUE(linked.Errors.contains(u"Файл \""_qs + pdf + u"\" является символической ссылкой"_qs))
        << linked.Errors.toStdString();
    EXPECT_TRUE(linked.Errors.contains(u"Vesdrin: Информация: Печать не выполнена"_qs));
    EXPECT_EQ(linked.Reply, std::optional<bool>(false));
    // The victim keeps its text and the link is still there, so the program neither wrote through
    // the link nor removed it.
    EXPECT_EQ(testutil::ReadText(victim), "keep");
    EXPECT_TRUE(testutil::IsLink(pdf));
    // Even though it refused to print, the program left the folder at mode 0700.
    EXPECT_EQ(testutil::PermissionsOf(folder.Folder()), 0700u);

    // Giving a file to another user needs a privilege the test run may lack; the rest of the test
    // then does not run.
    if (!testutil::CanGiveFilesAway())
        return;
    ASSERT_TRUE(testutil::GiveAway(folder.JobPath()));
    const TRunResult foreign = Run();
    ASSERT_TRUE(foreign.Finished);
    EXPECT_TRUE(foreign.Errors.contains(u"Файл \""_qs + folder.JobPath() + u"\" принадлежит другому пользователю"_qs))
        << foreign.Errors.toStdString();
    EXPECT_TRUE(foreign.Errors.contains(u"Vesdrin: Информация: Печать не может быть выполнена"_qs));
    EXPECT_EQ(foreign.Reply, std::optional<bool>(false));
    // The foreign job is refused before any PDF exists at the default path.
    EXPECT_FALSE(testutil::Exists(Pdf()));
}

TEST_F(VesdrinProgram, WithoutThePrintFolderNothingIsWritten)
{
    // The whole print folder is removed before the run.
    ASSERT_TRUE(QDir(folder.Folder()).removeRecursively());
    const TRunResult run = Run();
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_TRUE(run.Errors.contains(u"Vesdrin: Информация: Печать не выполнена / Папка задания на печать \""_qs +
                                    folder.Folder() +
                                    u"\" не может быть использована. Причина: файл или папка не существует."_qs))
        << run.Errors.toStdString();
    // No reply exists afterwards, and the next line checks that the folder was not created again.
    EXPECT_FALSE(run.Reply.has_value());
    EXPECT_FALSE(testutil::Exists(folder.Folder()));
    EXPECT_FALSE(testutil::Exists(Pdf()));
}

} // namespace
