// The export hand-off: the job and the row file as the export program reads
// them, and the watch that waits for its reply.

#include "HandOffFixture.h"

#include <unistd.h>

using namespace handofftest;

namespace {

class ExportHandOff : public HandOffTest {
protected:
    QString Job() const { return HandOff(u"path_unloaded"_qs); }
    QString RowsFile() const { return HandOff(u"unloaded_base.txt"_qs); }
    QString Reply() const { return HandOff(u"success"_qs); }

    // The job's section as key=value lines, read by Python's ini reader.
    QStringList JobLines() const
    {
        const QByteArray out = testutil::RunPython(
            "import configparser,sys\n"
            "c=configparser.RawConfigParser(); c.optionxform=str\n"
            "c.read(sys.stdin.readline().strip(), encoding='utf-8-sig')\n"
            "print(c.sections())\n"
            "for k,v in c.items('Unloaded'): print(k+'='+v)\n",
            (Job() + u'\n').toUtf8());
        return QString::fromUtf8(out).trimmed().split(u'\n');
    }

    // A started export program that answers with reply (nothing when empty)
    // after copying the row file the job names.
    void WriteExporter(const QByteArray& reply, const QByteArray& then = "exit 0\n")
    {
        QByteArray body = "dir=\"$TMPDIR/Keldane-" + QByteArray::number(::getuid()) + "/Corvello\"\n";
        body += "rows=$(sed -n 's/^Name_UnloadedPath=//p' \"$dir/path_unloaded\" | tr -d '\\r')\n";
        body += "cp \"$rows\" \"" + Bin(u"copy.bin"_qs).toUtf8() + "\"\n";
        if (!reply.isEmpty())
            body += "printf '" + reply + "' > \"$dir/success.tmp\" && mv \"$dir/success.tmp\" \"$dir/success\"\n";
        body += then;
        WriteProgram(u"tabexport"_qs, body);
    }
};

// Python builds the expected bytes: 4-byte little-endian lengths, code page
// 1251, the end-of-row record.
QByteArray ExpectedRows(const QList<QStringList>& rows)
{
    QByteArray input;
    for (const QStringList& r : rows)
        input += r.join(u'\t').toUtf8() + '\n';
    return testutil::RunPython(
        "import sys,struct\n"
        "out=b''\n"
        "for line in sys.stdin.buffer.read().decode('utf-8').split('\\n')[:-1]:\n"
        "  for cell in line.split('\\t'):\n"
        "    b=cell.encode('cp1251'); out+=struct.pack('<i',len(b))+b\n"
        "  out+=struct.pack('<i',1)+b'\\r'\n"
        "sys.stdout.buffer.write(out)\n",
        input);
}

TEST_F(ExportHandOff, JobAndRowsOfATablePage)
{
    TDataGrid& view = Expenses({
        {u"01.02.2024"_qs, u"Продукты"_qs, u"Хлеб"_qs, u"45,5"_qs, u"рубль"_qs, u""_qs, u"Иван"_qs},
        {u"02.02.2024"_qs, u"Связь"_qs, u"Телефон"_qs, u"300"_qs, u"рубль"_qs, u"за март"_qs, u"Иван"_qs},
        {u"03.02.2024"_qs, u"Транспорт"_qs, u"Metro"_qs, u"60"_qs, u"евро"_qs, u"x"_qs, u"Пётр"_qs},
    });
    // Sorted and filtered: table rows 3 and 1 shown; an entry past the table
    // gives empty cells; the last grid row (the input row) is left out.
    view.RowMap = {0, 3, 1, 99, 4};
    view.SetGridRowCount(5);
    // Another section of the job stays; every copy of ours goes.
    testutil::WriteText(Job(), "[Unloaded]\r\nStale=1\r\n[Other]\r\nKeep=1\r\n[Unloaded]\r\nStale=2\r\n");
    WriteExporter("[Success]\\r\\nSuccess=1\\r\\n");

    ASSERT_TRUE(ExcelClass().ExportTable(view, nullptr, true));
    const int pid = ExcelClass().HelperPid();
    ASSERT_TRUE(WaitFor([pid] { return !IsProgramRunning(pid); }));

    EXPECT_EQ(JobLines(), (QStringList{
                              u"['Other', 'Unloaded']"_qs,
                              u"Name_UnloadedPath="_qs + RowsFile(),
                              u"Analis=0"_qs,
                              u"Vozvrat_Dolg=0"_qs,
                              u"NameCols=Дата;Вид расхода;Название расхода;Сумма;Кошелек;Примечание;Пользователь;"_qs,
                              u"SumCol=3"_qs,
                              u"DataCol=0"_qs,
                              u"Dialog=1"_qs,
                          }));
    const QByteArray expected = ExpectedRows({
        {u"03.02.2024"_qs, u"Транспорт"_qs, u"Metro"_qs, u"60"_qs, u"евро"_qs, u"x"_qs, u"Пётр"_qs},
        {u"01.02.2024"_qs, u"Продукты"_qs, u"Хлеб"_qs, u"45,5"_qs, u"рубль"_qs, u""_qs, u"Иван"_qs},
        QStringList(7),
    });
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(testutil::ReadText(RowsFile()), expected);
    // The program read what we wrote, and the table was saved first.
    EXPECT_EQ(testutil::ReadText(Bin(u"copy.bin"_qs)), expected);
    EXPECT_TRUE(testutil::Exists(MyType().BaseFolder + u"/rashod"_qs));

    // Its reply of true keeps the watch waiting, quietly.
    QTest::qWait(200);  // several ticks
    EXPECT_TRUE(ExcelClass().WatchArmed());
    EXPECT_TRUE(messages.Take().isEmpty());
}

TEST_F(ExportHandOff, EmptyTableAndOtherPages)
{
    TDataGrid& view = Expenses({});
    ASSERT_FALSE(ExcelClass().ExportTable(view, nullptr, false)) << "no export program";
    EXPECT_EQ(messages.Take(), QStringList{u"error: Выгрузка не может быть выполнена"_qs});
    EXPECT_TRUE(testutil::Exists(RowsFile()));
    EXPECT_EQ(testutil::ReadText(RowsFile()).size(), 0);
    EXPECT_TRUE(JobLines().contains(u"Dialog=0"_qs));

    // The analysis page: the percent choice; no table file to save.
    TDataGrid& analysis = MyType().AnalisView;
    analysis.Tag = TagAnalis;
    analysis.EnsureStores();
    analysis.Captions = {u"Вид"_qs, u"Сумма"_qs};
    modeltest::Fill(analysis.Table.get(), {{u"Связь"_qs, u"300"_qs}, {u""_qs, u""_qs}});
    analysis.ResetRowMap(3);
    analysis.SetGridRowCount(3);
    struct TPercentPage : IExportHost {
        bool PercentFormat() override { return true; }
    } page;
    {
        THostInstallation<IExportHost> installed(&page);
        ExcelClass().ExportTable(analysis, nullptr, false);
    }
    messages.Take();
    const QStringList lines = JobLines();
    for (const char16_t* key : {u"Analis=1", u"Vozvrat_Dolg=0", u"AnalisProz=1", u"NameCols=Вид;Сумма;"})
        EXPECT_TRUE(lines.contains(T(key))) << T(key).toStdString();
    EXPECT_EQ(testutil::ReadText(RowsFile()), ExpectedRows({{u"Связь"_qs, u"300"_qs}}));

    // A page that is neither: the job without the page keys and no rows.
    TDataGrid& purses = MyType().PurseView;
    SetupTableView(purses, TagPurse);
    ExcelClass().ExportTable(purses, nullptr, false);
    for (const QString& line : JobLines())
        EXPECT_FALSE(line.startsWith(u"Analis"_qs) || line.startsWith(u"Vozvrat"_qs)) << line.toStdString();
}

// Only a reply that reads false, or lacks the key, stops the program.
TEST_F(ExportHandOff, WatchStopsOnlyOnAFalseReply)
{
    const struct {
        const char* what;
        QByteArray reply;  // "-": no reply file
        bool stopped;
    } cases[] = {
        {"no reply", "-", false},
        {"reply true", "[Success]\r\nSuccess=1\r\n", false},
        {"reply false", "[Success]\r\nSuccess=0\r\n", true},
        {"reply without the key", "[Success]\r\n", true},
        // Not written by the program we started: no reply.
        {"false through a link", "link", false},
    };
    const QString falseElsewhere = root.path() + u"/false elsewhere"_qs;
    WriteReply(falseElsewhere, "[Success]\r\nSuccess=0\r\n");
    WriteProgram(u"tabexport"_qs, "exec sleep 30\n");
    TDataGrid& view = Expenses({});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(Reply());
        SetWatchInterval(600000);
        ASSERT_TRUE(ExcelClass().ExportTable(view, nullptr, false));
        const int pid = ExcelClass().HelperPid();
        if (c.reply == "link")
            ASSERT_TRUE(QFile::link(falseElsewhere, Reply()));
        else if (c.reply != "-")
            WriteReply(Reply(), c.reply);
        for (int tick = 0; tick < 3; ++tick)
            ExcelClass().ExportWatchTimer();
        EXPECT_EQ(!Alive(pid), c.stopped);
        EXPECT_EQ(ExcelClass().WatchArmed(), !c.stopped);
        if (c.stopped)
            EXPECT_EQ(messages.Take(), QStringList{u"info: Истек период ожидания.\nВыгрузка не выполнена.\n"
                                                   u"Процесс остановлен."_qs});
        else
            EXPECT_TRUE(messages.Take().isEmpty());
        // A later tick that reads false stops what a tick let run.
        QFile::remove(Reply());
        WriteReply(Reply(), "[Success]\r\nSuccess=0\r\n");
        ExcelClass().ExportWatchTimer();
        EXPECT_FALSE(Alive(pid));
        EXPECT_EQ(messages.Take().size(), c.stopped ? 0 : 1);
    }

    // The timer itself: a false reply from the program stops it at a tick.
    WriteExporter("[Success]\\r\\nSuccess=0\\r\\n", "exec sleep 30\n");
    QFile::remove(Reply());
    SetWatchInterval(50);
    ASSERT_TRUE(ExcelClass().ExportTable(view, nullptr, false));
    const int pid = ExcelClass().HelperPid();
    ASSERT_TRUE(WaitFor([] { return !ExcelClass().WatchArmed(); }));
    EXPECT_FALSE(Alive(pid));
    EXPECT_EQ(messages.Take().size(), 1);
}

// The hand-off folder may have been open to others before it was narrowed:
// what they left in it is neither read nor written through.
TEST_F(ExportHandOff, FilesOthersLeftInTheFolderAreRefused)
{
    WriteExporter("[Success]\\r\\nSuccess=1\\r\\n");
    TDataGrid& view = Expenses({{u"01.02.2024"_qs, u"Продукты"_qs, u"Хлеб"_qs, u"30"_qs, u"рубль"_qs, u""_qs, u"Иван"_qs}});
    const QString elsewhere = root.path() + u"/elsewhere"_qs;
    const struct {
        const char* what;
        QString path;
        bool link;  // else another user's file (root only)
        const char16_t* why;
    } cases[] = {
        {"the rows file is a link", RowsFile(), true, u"является символической ссылкой"},
        {"the job is a link", Job(), true, u"является символической ссылкой"},
        {"the reply is a link", Reply(), true, u"является символической ссылкой"},
        {"the rows file is another user's", RowsFile(), false, u"принадлежит другому пользователю"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& f : {Job(), RowsFile(), Reply()})
            QFile::remove(f);
        testutil::WriteText(elsewhere, "keep");
        if (c.link) {
            ASSERT_TRUE(QFile::link(elsewhere, c.path));
        } else {
            if (!testutil::CanGiveFilesAway())
                continue;
            testutil::WriteText(c.path, "theirs");
            ASSERT_TRUE(testutil::GiveAway(c.path));
        }
        EXPECT_FALSE(ExcelClass().ExportTable(view, nullptr, false));
        EXPECT_EQ(messages.Take(), QStringList{u"error: Файл \""_qs + c.path + u"\" "_qs + T(c.why) +
                                               u" и не будет использован.\nВыгрузка не может быть выполнена"_qs});
        EXPECT_EQ(ExcelClass().HelperPid(), 0) << "nothing started";
        EXPECT_EQ(testutil::ReadText(elsewhere), "keep");
        EXPECT_EQ(testutil::IsLink(c.path), c.link);
    }
}

} // namespace
