// The close: "Выйти из программы?"; Да writes every file and ends the
// program, Нет changes nothing, a failed write is told and the user may stay.

#include "SessionFixture.h"

#include "../../common/FaultyDisk.h"

#include "ArhiveUnit.h"
#include "MainWindowTexts.h"

using namespace sessiontest;

namespace {

class Close : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        WriteBase();
        Start();
    }

    // What a person types: a new expense, a new repayment, a purse balance.
    void Edit()
    {
        TMemTable* rows = My().RashodView.Table.get();
        const int32_t input = rows->RowCount() - 1;
        for (const auto& [col, text] : {std::pair{1, u"Дом"}, {2, u"газ"}, {3, u"70"}, {4, u"рубль"}})
            WriteField(rows->GetRow(input), col, QString::fromUtf16(text));
        WriteField(rows->GetRow(input), 0, U(u"06.03.2024"));
        TDataGrid* repayments = My().RepaymentView(0);
        ASSERT_NE(repayments, nullptr);
        TTableRow* pay = repayments->Table->GetRow(repayments->Table->RowCount() - 1);
        WriteField(pay, 0, U(u"05.03.2024"));
        WriteField(pay, 1, U(u"25"));
        WriteField(pay, 2, U(u"рубль"));
        WriteField(My().PurseTable()->GetRow(1), PurseBalanceField, U(u"77"));
    }

    QString CopyFile() const { return CopyFolder() + u'/' + TArhiveType::TodayCopyName() + U(u".zip"); }
};

TEST_F(Close, YesWritesEveryFileAndEndsTheProgram)
{
    Edit();
    boxes.AnswerYes();
    CloseMain();
    EXPECT_EQ(boxes.Texts(), QStringList{U(u"Выйти из программы?")});
    ASSERT_EQ(boxes.Records().size(), 1u);
    EXPECT_EQ(boxes.Records()[0].DefaultButton, mbYes);
    EXPECT_TRUE(session->Terminated()) << "the log-in form closed: the loop ends";
    EXPECT_TRUE(logIn->Ended());
    EXPECT_TRUE(Main()->Closing());

    // Every table with what was typed, by date, without its input row.
    const QList<QStringList> expenses = ReadTable(Base(U(u"rashod")));
    ASSERT_EQ(expenses.size(), 4);
    EXPECT_EQ(expenses.last().mid(0, 4), (QStringList{U(u"06.03.2024"), U(u"Дом"), U(u"газ"), U(u"70")}));
    EXPECT_EQ(ReadTable(Base(U(u"Debt/debt0"))).size(), 3) << "the new repayment";
    EXPECT_EQ(ReadTable(Base(U(u"purse"))).value(1).value(PurseBalanceField), U(u"77"));
    EXPECT_EQ(ReadTable(Base(U(u"vidrashod"))).size(), 2);
    EXPECT_EQ(ReadTable(Base(U(u"viddohod"))).size(), 1);
    EXPECT_EQ(ReadTable(Shared(U(u"user"))).value(0).value(0), U(u"Иван"));

    // The settings file and the last user, read by Python's ini reader.
    const QByteArray ini = testutil::RunPython(
        "import configparser,sys\n"
        "for path in sys.stdin.read().split('\\n'):\n"
        "    c=configparser.RawConfigParser(); c.optionxform=str\n"
        "    c.read(path, encoding='utf-8-sig')\n"
        "    for s in c.sections():\n"
        "        print(s + ': ' + ','.join(k + '=' + v for k, v in c.items(s)))\n",
        (Base(U(u"Corvello.ini")) + u'\n' + Shared(U(u"Corvello.ini"))).toUtf8());
    const QStringList lines = QString::fromUtf8(ini).split(u'\n', Qt::SkipEmptyParts);
    QStringList sections;
    for (const QString& line : lines)
        sections << line.section(U(u": "), 0, 0);
    EXPECT_EQ(sections, (QStringList{U(u"MainForm"), U(u"Analis"), U(u"PurseDefaultCheckBox"), U(u"RashodPage"),
                                     U(u"DohodPage"), U(u"PlanRashodPage"), U(u"PlanDohodPage"),
                                     U(u"RashodGridWidthCol"), U(u"DohodGridWidthCol"), U(u"DolgGridWidthCol"),
                                     U(u"PlanRashodGridWidthCol"), U(u"PlanDohodGridWidthCol"), U(u"LowerPanel"),
                                     U(u"Filter"), U(u"User")}))
        << QString::fromUtf8(ini).toStdString();
    EXPECT_TRUE(lines.contains(U(u"User: LastUser=Иван")));
    const QString analis = lines.filter(U(u"Analis: ")).value(0);
    EXPECT_TRUE(analis.contains(U(u"Vid=Видам расходов"))) << analis.toStdString();
    EXPECT_TRUE(analis.contains(U(u"DataDo=") + DateText(TodayDate()))) << analis.toStdString();
    EXPECT_FALSE(lines.filter(U(u"RashodPage: ")).value(0).contains(U(u"GridHeight=0,")));

    // The automatic copy: a whole archive holding the base.
    const QByteArray names = testutil::RunPython(
        "import zipfile,sys\n"
        "z=zipfile.ZipFile(sys.stdin.read().strip())\n"
        "print('bad' if z.testzip() else 'ok')\n"
        "print('\\n'.join(sorted(z.namelist())))\n",
        CopyFile().toUtf8());
    const QStringList entries = QString::fromUtf8(names).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(entries.isEmpty()) << CopyFile().toStdString();
    EXPECT_EQ(entries.first(), U(u"ok"));
    for (const char16_t* name : {u"rashod", u"dolg", u"purse", u"vidrashod", u"Corvello.ini"})
        EXPECT_TRUE(entries.filter(U(name)).size() > 0) << QString::fromUtf16(name).toStdString();
    EXPECT_TRUE(entries.filter(U(u"debt0")).size() > 0) << "the repayments go with the copy";
    int code = -1;
    testutil::RunTool(U(u"unzip"), {U(u"-tq"), CopyFile()}, &code);
    EXPECT_EQ(code, 0);
}

TEST_F(Close, NoChangesNothing)
{
    Edit();
    const auto before = Snapshot(root.path() + U(u"/data"));
    boxes.AnswerNo();
    CloseMain();
    EXPECT_EQ(Snapshot(root.path() + U(u"/data")), before);
    EXPECT_FALSE(session->Terminated());
    EXPECT_TRUE(Main()->isVisible());
    EXPECT_FALSE(Main()->Closing());
    EXPECT_EQ(My().RashodView.Table->RowCount(), 4) << "what was typed stays in memory";
    EXPECT_EQ(ReadField(My().PurseTable(), 1, PurseBalanceField), U(u"77"));
}

TEST_F(Close, AFailedSaveIsToldAndTheUserMayStayWithNothingLost)
{
    Edit();
    const QByteArray oldExpenses = testutil::ReadText(Base(U(u"rashod")));
    CloseAndStayOnAFullDisk();
    ASSERT_EQ(boxes.Texts().size(), 2) << boxes.Texts().join(u'|').toStdString();
    const QString report = boxes.Texts()[1];
    EXPECT_TRUE(report.startsWith(U(u"Не удалось сохранить:\n"))) << report.toStdString();
    for (const char16_t* name : {u"/rashod", u"/dolg", u"/Debt/debt0", u"/purse", u"/vidrashod", u"/Corvello.ini"})
        EXPECT_TRUE(report.contains(Base() + U(name))) << QString::fromUtf16(name).toStdString();
    EXPECT_TRUE(report.contains(U(u"автоматическую копию базы")));
    EXPECT_EQ(boxes.Records()[1].DefaultButton, mbNo) << "staying is the default";
    EXPECT_EQ(testutil::ReadText(Base(U(u"rashod"))), oldExpenses) << "the old file as it was";
    EXPECT_FALSE(session->Terminated());
    EXPECT_TRUE(Main()->isVisible());
    EXPECT_EQ(My().RashodView.Table->RowCount(), 4);
    EXPECT_EQ(My().RepaymentView(0)->Table->RowCount(), 3);

    // Room again: the next close writes it all.
    boxes.Clear();
    boxes.AnswerYes();
    CloseMain();
    EXPECT_EQ(boxes.Texts(), QStringList{U(u"Выйти из программы?")});
    EXPECT_TRUE(session->Terminated());
    EXPECT_EQ(ReadTable(Base(U(u"rashod"))).size(), 4);
    EXPECT_EQ(ReadTable(Base(U(u"Debt/debt0"))).size(), 3);
}

// Every table written, only today's copy finds no room: the box says why,
// as it does for the tables.
TEST_F(Close, AnAutomaticCopyWithoutRoomSaysWhy)
{
    Edit();
    auto disk = MakeRef<testutil::TFaultyDisk>();
    disk->CreateError = ENOSPC;
    disk->CreatePrefix = CopyFolder() + u'/';
    {
        testutil::TApiGuard guard(disk);
        boxes.AnswerYes();  // leave?
        boxes.AnswerNo();   // leave without saving? no: stay
        CloseMain();
    }
    ASSERT_EQ(boxes.Texts().size(), 2) << boxes.Texts().join(u'|').toStdString();
    EXPECT_EQ(boxes.Texts()[1], U(u"Не удалось сохранить:\nавтоматическую копию базы\n"
                                  u"Причина: на диске не осталось свободного места\n"
                                  u"Все таблицы записаны. Выйти из программы? (Нет - остаться в программе)"))
        << boxes.Texts()[1].toStdString();
    EXPECT_EQ(ReadTable(Base(U(u"rashod"))).size(), 4) << "the tables were written";
    EXPECT_FALSE(session->Terminated());
}

TEST_F(Close, ChoosingToLeaveAfterAFailureEndsTheProgram)
{
    auto disk = MakeRef<testutil::TFaultyDisk>();
    disk->WriteError = ENOSPC;
    testutil::TApiGuard guard(disk);
    boxes.AnswerYes();
    boxes.AnswerYes();
    CloseMain();
    EXPECT_EQ(boxes.Texts().size(), 2);
    EXPECT_TRUE(session->Terminated());
}

// Bases and tables that could not be read at the load, closed.
class CloseUnread : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        WriteBase();
    }
};

// The base's folder closed to the user: one box at the load, the caption
// says so for as long, and the close writes nothing of it (the defaults the
// kinds and purses fell back to included) and asks nothing more.
TEST_F(CloseUnread, ABaseFolderNotReadIsToldInTheCaptionAndNotWrittenAtTheClose)
{
    const auto before = Snapshot(Base());
    auto disk = MakeRef<testutil::TFaultyDisk>();
    disk->ClosedFolder = Base();
    testutil::TApiGuard guard(disk);
    Start();
    ASSERT_FALSE(boxes.Texts().isEmpty());
    EXPECT_TRUE(boxes.Texts()[0].startsWith(U(u"База \"Base1\" не может быть прочитана!")))
        << boxes.Texts()[0].toStdString();
    EXPECT_EQ(boxes.Texts().filter(U(u"не может быть прочитана")).size(), 1) << boxes.Texts().join(u'|').toStdString();
    EXPECT_EQ(Main()->windowTitle(),
              U(u" Tolvaria      Пользователь: Иван — база не прочитана, изменения не будут сохранены"));
    boxes.Clear();
    boxes.AnswerYes();
    CloseMain();
    EXPECT_EQ(boxes.Texts(), QStringList{U(u"Выйти из программы?")}) << boxes.Texts().join(u'|').toStdString();
    EXPECT_TRUE(session->Terminated());
    EXPECT_EQ(Snapshot(Base()), before);
    EXPECT_TRUE(Snapshot(CopyFolder()).isEmpty()) << "no copy of what is not the base";
}

// A table that could not be read and was typed into: the close names it with
// why it could not be read; the automatic copy is made of the rest, and the
// box says it lacks that table.
TEST_F(CloseUnread, ATableNotReadIsListedWithItsReasonAndTheCopyWithItsOwn)
{
    QFile::remove(Base(U(u"rashod")));
    ASSERT_TRUE(QDir().mkpath(Base(U(u"rashod"))));
    Start();
    EXPECT_EQ(Main()->windowTitle(), U(u" Tolvaria      Пользователь: Иван")) << "the base itself was read";
    boxes.Clear();
    TMemTable* rows = My().RashodView.Table.get();
    for (const auto& [col, text] : {std::pair{0, u"06.03.2024"}, {1, u"Дом"}, {2, u"газ"}, {3, u"70"}})
        WriteField(rows->GetRow(rows->RowCount() - 1), col, QString::fromUtf16(text));
    boxes.AnswerYes();  // leave?
    boxes.AnswerNo();   // leave without saving? no: stay
    CloseMain();
    ASSERT_EQ(boxes.Texts().size(), 2) << boxes.Texts().join(u'|').toStdString();
    EXPECT_EQ(boxes.Texts()[1],
              U(u"Не удалось сохранить:\n") + Base(U(u"rashod")) +
                  U(u"\nПричина: на месте файла находится папка\n"
                    u"Автоматическая копия базы сделана без файлов, которые не удалось прочитать:\n") +
                  Base(U(u"rashod")) +
                  U(u"\nПричина: на месте файла находится папка\n"
                    u"Выйти из программы без сохранения? (Нет - остаться в программе)"));
    EXPECT_FALSE(session->Terminated());
    EXPECT_TRUE(QFileInfo::exists(CopyFolder() + u'/' + TArhiveType::TodayCopyName() + U(u".zip")));
}

} // namespace
