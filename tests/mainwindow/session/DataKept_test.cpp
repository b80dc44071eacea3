// Nothing a user does loses data: filter presets leave every purse to
// choose, a row with a damaged field survives presets, the close and the
// automatic copy, a purse typed without a rate is saved, and a failed
// write at close leaves today's automatic copy as it was.

#include "EditingFixture.h"

#include "../../common/FaultyDisk.h"

#include "ArhiveUnit.h"
#include "GeneralUnitUi.h"
#include "ModelTexts.h"

#include "kdTextLiteral.h"
#include "kdUTF8.h"

#include <QListWidget>
#include <QRadioButton>
#include <QTabBar>

using namespace sessiontest;

namespace {

// One record as a table file holds it (every length below 128).
QByteArray Record(const QList<QByteArray>& fields)
{
    QByteArray body(1, char(fields.size()));
    for (const QByteArray& f : fields)
        body += char(f.size()) + f;
    return char(body.size()) + body;
}

// The bytes of one entry of a zip archive, read by Python's zipfile.
QByteArray ZipEntry(const QString& archive, const QString& name)
{
    return testutil::RunPython("import sys, zipfile\n"
                               "path, name = sys.stdin.read().split('\\n')\n"
                               "sys.stdout.buffer.write(zipfile.ZipFile(path).read(name))\n",
                               (archive + u'\n' + name).toUtf8());
}

class DataKept : public EditingSession {
protected:
    QString CopyFile() const { return CopyFolder() + u'/' + TArhiveType::TodayCopyName() + U(u".zip"); }

    void Preset(int index)
    {
        Main()->FilterCheckListBox->Button(index)->click();
        QApplication::processEvents();
    }
    static QStringList PurseList()
    {
        QStringList names;
        QListWidget* list = MyTypeUi().ListBoxPurse;
        for (int i = 0; list && i < list->count(); ++i)
            names << list->item(i)->text();
        return names;
    }
};

// Сегодня, Текущая неделя, Нет: the purse choice still offers both purses,
// and an expense moved to the other purse is booked there.
TEST_F(DataKept, FilterPresetsLeaveEveryPurseToChoose)
{
    const QStringList purses{U(u"рубль"), U(u"евро")};
    ASSERT_EQ(PurseList(), purses);
    for (int preset : {1, 2, 0, 4, 0})
        Preset(preset);
    EXPECT_EQ(PurseList(), purses);

    TDataGrid& view = My().RashodView;
    TDrawGrid* table = Main()->RashodGrid;
    const int row = FindRow(view, 2, U(u"хлеб"));
    ASSERT_GT(row, 0);
    const long double euro = Balance(U(u"евро"));
    table->SetFocus();
    GeneralUi().SelectCell(table, row, 4);
    Key(Qt::Key_Return);
    TComboBox* combo = MyTypeUi().ComboEdit;
    ASSERT_TRUE(combo && combo->isVisible());
    EXPECT_EQ(combo->count(), 2) << "both purses offered";
    combo->setCurrentIndex(combo->findText(U(u"рубль")));
    Key(Qt::Key_Down);
    Key(Qt::Key_Return);
    if (combo->isVisible())
        Key(Qt::Key_Return);
    EXPECT_EQ(RowOf(view, FindRow(view, 2, U(u"хлеб")))[4], U(u"евро"));
    EXPECT_AMOUNT(Balance(U(u"евро")), euro - 40);
}

// The base purse box and the purse list behind the purse columns offer
// every purse as soon as it is named, renamed or deleted, the base purse
// still chosen; a new purse can be made the base at once.
TEST_F(DataKept, EveryPurseNameChangeReachesTheBasePurseBox)
{
    ShowBasesTab(2);
    TDataGrid& purses = My().PurseView;
    TDrawGrid* grid = GridOf(purses.Grid);
    TComboBox* box = Main()->BasesPage.Panel.Box;
    ASSERT_TRUE(grid && box);
    auto follows = [&](const QStringList& names, const QString& base) {
        EXPECT_EQ(box->Items(), names);
        EXPECT_EQ(PurseList(), names);
        EXPECT_EQ(box->Text(), base);
        EXPECT_EQ(My().BasePurseName, base);
    };
    follows({U(u"рубль"), U(u"евро")}, U(u"рубль"));

    const int row = grid->RowCount() - 1;  // the empty input row
    RetypeCell(grid, 0, row, U(u"иена"));
    RetypeCell(grid, PurseRateField, row, U(u"0,6543"));
    follows({U(u"рубль"), U(u"евро"), U(u"иена")}, U(u"рубль"));

    RetypeCell(grid, 0, FindRow(purses, 0, U(u"иена")), U(u"йена"));
    follows({U(u"рубль"), U(u"евро"), U(u"йена")}, U(u"рубль"));
    RetypeCell(grid, 0, FindRow(purses, 0, U(u"рубль")), U(u"руб"));
    follows({U(u"руб"), U(u"евро"), U(u"йена")}, U(u"руб"));

    grid->SetFocus();
    GeneralUi().SelectCell(grid, FindRow(purses, 0, U(u"евро")), 0);
    boxes.AnswerYes();  // delete the purse?
    boxes.AnswerYes();  // rows use it: delete all the same?
    Key(Qt::Key_Delete);
    ASSERT_EQ(FindRow(purses, 0, U(u"евро")), -1);
    follows({U(u"руб"), U(u"йена")}, U(u"руб"));

    // Chosen by the user: the new purse is the base.
    box->setCurrentIndex(box->findText(U(u"йена")));
    QApplication::processEvents();
    follows({U(u"руб"), U(u"йена")}, U(u"йена"));
    EXPECT_EQ(ReadField(purses.RowOf(FindRow(purses, 0, U(u"йена"))), PurseRateField), U(u"1"));
}

// A purse typed with a name and a balance and no rate: it has the rate 1 at
// once, and the close writes it with its balance.
TEST_F(DataKept, APurseTypedWithoutARateIsSavedAtClose)
{
    ShowBasesTab(2);
    TDataGrid& purses = My().PurseView;
    TDrawGrid* grid = GridOf(purses.Grid);
    ASSERT_TRUE(grid && grid->isVisible());
    const int row = grid->RowCount() - 1;  // the empty input row
    RetypeCell(grid, 0, row, U(u"доллар"));
    RetypeCell(grid, PurseBalanceField, row, U(u"70"));
    EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join(u'|').toStdString();
    EXPECT_EQ(RowOf(purses, row).mid(0, 3), (QStringList{U(u"доллар"), U(u"1"), U(u"70")}));

    boxes.AnswerYes();
    CloseMain();
    ASSERT_TRUE(session->Terminated());
    QStringList saved;
    for (const QStringList& r : ReadTable(Base(U(u"purse"))))
        if (r.value(0) == U(u"доллар"))
            saved = r;
    EXPECT_EQ(saved.mid(0, 3), (QStringList{U(u"доллар"), U(u"1"), U(u"70")}));
}

// A write that fails at close: the user stays, and today's automatic copy
// is not replaced by a folder of new and old tables. The next close writes
// both whole.
TEST_F(DataKept, AFailedWriteAtCloseLeavesTodaysCopyAsItWas)
{
    QDir().mkpath(CopyFolder());
    const QByteArray earlier = "today's earlier copy";
    testutil::WriteText(CopyFile(), earlier);
    TMemTable* rows = My().RashodView.Table.get();
    const int32_t input = rows->RowCount() - 1;
    for (const auto& [col, text] : {std::pair{1, u"Дом"}, {2, u"газ"}, {3, u"70"}, {4, u"рубль"}})
        WriteField(rows->GetRow(input), col, QString::fromUtf16(text));

    auto disk = MakeRef<testutil::TFaultyDisk>();
    disk->RenameError = EIO;
    disk->RenameTarget = Base(U(u"rashod"));
    {
        testutil::TApiGuard guard(disk);
        boxes.AnswerYes();  // leave?
        boxes.AnswerNo();   // leave without saving? no: stay
        CloseMain();
    }
    ASSERT_EQ(BoxTexts().size(), 2) << BoxTexts().join(u'|').toStdString();
    EXPECT_TRUE(BoxTexts()[1].contains(Base(U(u"rashod"))));
    EXPECT_TRUE(BoxTexts()[1].contains(U(u"автоматическую копию базы")));
    EXPECT_FALSE(session->Terminated());
    EXPECT_EQ(testutil::ReadText(CopyFile()), earlier);

    boxes.Clear();
    boxes.AnswerYes();
    CloseMain();
    ASSERT_TRUE(session->Terminated());
    const QByteArray expenses = testutil::ReadText(Base(U(u"rashod")));
    EXPECT_EQ(ReadTable(Base(U(u"rashod"))).size(), 4);
    EXPECT_EQ(ZipEntry(CopyFile(), U(u"rashod")), expenses);
}

// A row whose name holds bytes that are no UTF-8: the user hears of it once,
// presets keep it, and the close writes its bytes back, into the table and
// into the automatic copy.
class DamagedRow : public DataKept {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        WriteBase();
        const QList<QByteArray> fields{
            "04.03.2024", WideToUtf8(U(u"Еда")), QByteArray("\xff\xfe", 2), "8", WideToUtf8(U(u"рубль")),
            "",           WideToUtf8(U(u"Иван"))};
        damaged = Record(fields);
        testutil::WriteText(Base(U(u"rashod")), testutil::ReadText(Base(U(u"rashod"))) + damaged);
        // A repayment whose date holds such bytes.
        payment = Record({QByteArray("\xc0", 1), "30", WideToUtf8(U(u"рубль")), "320"});
        testutil::WriteText(Base(U(u"Debt/debt0")), testutil::ReadText(Base(U(u"Debt/debt0"))) + payment);
        Start();
        Main()->activateWindow();
        QApplication::processEvents();
    }
    QByteArray damaged;
    QByteArray payment;
};

TEST_F(DamagedRow, IsKeptByPresetsTheCloseAndTheAutomaticCopy)
{
    const QString told =
        T(ModelTexts::BaseWord) + T(ModelTexts::TableNameRashod) + T(ModelTexts::HoldsDamagedRows) + U(u"1");
    EXPECT_EQ(BoxTexts().filter(told).size(), 1) << BoxTexts().join(u'|').toStdString();
    EXPECT_EQ(My().RashodView.Table->RowCount(), 5);
    for (int preset : {1, 2, 0})
        Preset(preset);
    EXPECT_EQ(My().RashodView.Table->RowCount(), 5);

    boxes.AnswerYes();
    CloseMain();
    ASSERT_TRUE(session->Terminated());
    const QByteArray expenses = testutil::ReadText(Base(U(u"rashod")));
    EXPECT_TRUE(expenses.contains(damaged)) << expenses.toHex().toStdString();
    EXPECT_EQ(ReadTable(Base(U(u"rashod"))).size(), 4);
    EXPECT_EQ(ZipEntry(CopyFile(), U(u"rashod")), expenses);
    EXPECT_TRUE(testutil::ReadText(Base(U(u"Debt/debt0"))).contains(payment));
}

} // namespace
