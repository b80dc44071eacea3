// Debts and repayments: the bookings checked against a model computed from
// scratch after every step, the repayment files on a real folder (load,
// save, the previous format, damaged and unreadable files), and the
// renumbering after a deleted debt with renames made to fail half-way.

#include "../model_ui/ModelUiFixture.h"
#include "../common/FaultyDisk.h"

#include "../common/TestUtils.h"

#include "DolgUnit.h"
#include "SaveLoadBase.h"

#include "ModelTexts.h"
#include "kdMemTable.h"
#include "wpFileUtils.h"

#include <QTemporaryDir>

#include <cerrno>
#include <algorithm>
#include <functional>
#include <map>

using testutil::TFaultyDisk;

using namespace modeltest;
using testutil::ReadText;
using testutil::TApiGuard;
using testutil::WriteText;

namespace {

// Texts the debt rows are compared against: field 0 holds Lent or Borrowed, and field 7 holds
// Shown or Hidden. Rub and Usd are the two purses the fixture sets up.
const QString Lent = QString::fromUtf16(ModelTexts::DebtLent);
const QString Borrowed = QString::fromUtf16(ModelTexts::DebtBorrowed);
const QString Shown = QString::fromUtf16(ModelTexts::DebtShown);
const QString Hidden = QString::fromUtf16(ModelTexts::DebtNotShown);
const QString Rub = QStringLiteral("рубль");
const QString Usd = QStringLiteral("доллар");

// Gives the bytes of a table in the table's own file format. The rows are filled into a TMemTable,
// saved to a scratch file under folder, read back, and the scratch file is removed, so callers can
// put those bytes at any path with WriteText.
QByteArray TableBytes(const QList<QStringList>& rows, const QString& folder)
{
    auto t = MakeRef<TMemTable>();
    Fill(t.get(), rows);
    const QString path = folder + QStringLiteral("/bytes.tmp");
    t->SaveToFile(path);
    const QByteArray bytes = ReadText(path);
    QFile::remove(path);
    return bytes;
}

// A ten-field debt row as the code below reads it: 0 category, 4 sum, 5 purse, 7 show flag, 9
// repayment index. The date and the two names are fixed.
QStringList Debt(const QString& category, const QString& sum, const QString& purse, const QString& flag,
                 const QString& index)
{
    return {category, QStringLiteral("01.03.2024"), QString(), QStringLiteral("Петр"), sum, purse, QString(), flag,
            QStringLiteral("Иван"), index};
}

// A four-field repayment row: date, amount in field 1, purse in field 2, and field 3 left empty
// for the remainder that a recalculation writes.
QStringList Pay(const QString& amount, const QString& purse)
{
    return {QStringLiteral("02.03.2024"), amount, purse, QString()};
}

class TDolgTest : public TUiStateTest {
protected:
    // FTmp points TMPDIR at FDir. FDir is declared before FTmp, so it already exists when its path
    // is taken here.
    TDolgTest() : FTmp("TMPDIR", FDir.path())
    {
        SaveLoadBase_Initialize();
        DolgUnit_Initialize();
        My().DataRoot = FDir.path() + QStringLiteral("/root");
        My().BaseName = QStringLiteral("Base1");
        My().BaseFolder = My().DataRoot + QStringLiteral("/BASE/Base1");
        // The Debt folder must exist before the tests write repayment files into it ahead of Load.
        CreateFolderPath(DebtFolder());
        // Two purses, rubles and dollars. The second field is the rate, since 90 turns dollars
        // into base units in the checks below. The third field is the starting balance, 500 and
        // 10.
        SetPurses({{Rub, QStringLiteral("1"), QStringLiteral("500"), QStringLiteral("1")},
                   {Usd, QStringLiteral("90"), QStringLiteral("10"), QString()}});
        SetupTableView(My().DolgView, TagDolg);
        My().SwitchCurrentView(&My().DolgView);
    }
    ~TDolgTest() override
    {
        // Finalized in the reverse order of the constructor's initialization.
        DolgUnit_Finalize();
        SaveLoadBase_Finalize();
    }

    QString DebtFolder() const { return MyType().BaseFolder + QStringLiteral("/Debt"); }
    QString DebtFile(int i) const { return DebtFolder() + QStringLiteral("/debt") + QString::number(i); }
    void WriteDebtFile(int i, const QList<QStringList>& rows) { WriteText(DebtFile(i), TableBytes(rows, FDir.path())); }
    void WriteDebts(const QList<QStringList>& rows)
    {
        // The debt table itself is the file dolg in the base folder; the repayment tables are
        // debt<i> files under Debt.
        WriteText(MyType().BaseFolder + QStringLiteral("/dolg"), TableBytes(rows, FDir.path()));
    }
    void Load()
    {
        // The debt table is loaded first, because the repayment tables are found from the indices
        // in its DolgRepaymentField.
        SaveLoadBase().LoadTable(My().DolgView, QStringLiteral("dolg"));
        DolgClass().LoadRepaymentTables(My().DolgView, DolgRepaymentField);
    }
    long double Balance(const QString& purse)
    {
        long double v = 0;
        CalculationResults().NumberOf(ReadField(My().PurseTable(),
                                                CalculationResults().FindPurseRow(My().PurseTable(), purse),
                                                PurseBalanceField),
                                      v);
        return v;
    }
    // Field 1 of the purse's row in a repaid table, lent or borrowed, holds the amount repaid into
    // that purse.
    static long double Repaid(const TMemTable* table, const QString& purse)
    {
        long double v = 0;
        CalculationResults().NumberOf(ReadField(table, CalculationResults().FindPurseRow(table, purse), 1), v);
        return v;
    }
    // Grid row of the debt whose repayment index is i.
    int DebtRowWithIndex(int i)
    {
        // Grid row 0 is passed over: debts start at grid row 1, as setDebt(1, …) below reaches the
        // first debt. Returns -1 when no row carries i.
        for (int r = 1; r < My().DolgView.GridRowCount(); ++r)
            if (ReadField(My().DolgView.RowOf(r), DolgRepaymentField) == QString::number(i))
                return r;
        return -1;
    }

    QTemporaryDir FDir;
    testutil::TEnvGuard FTmp;
};

// ---------------------------------------------------------------------------
// Bookings

// Rules 1 to 3 computed from scratch: the balances on top of the purses'
// balances without any debt, and the repaid tables of both directions.
struct TExpected {
    // Maps keyed by purse name; a purse missing from a repaid map reads as 0 through operator[] in
    // the checks.
    std::map<QString, long double> Balance, LentRepaid, BorrowedRepaid;
};

long double Value(const QString& text)
{
    long double v = 0;
    CalculationResults().NumberOf(text, v);
    return v;
}

// Rebuilds the bookings from the debt table alone, in table order. A shown debt takes its sum from
// its purse when lent and adds it when borrowed, and each of its repayments books the other way on
// the repayment's purse. Every repayment counts toward the repaid totals, shown or not. Example,
// first step: 500 - 100 = 400 rubles and 10 + 20 = 30 dollars.
TExpected ExpectedBookings(const std::map<QString, long double>& start)
{
    TExpected e;
    e.Balance = start;
    const TDataGrid& debts = MyType().DolgView;
    for (int32_t r = 0; r < debts.Table->RowCount(); ++r) {
        const TTableRow* debt = debts.Table->GetRow(r);
        const bool lent = ReadField(debt, 0) == Lent;
        const bool shown = ReadField(debt, 7) == Shown;
        const QString purse = ReadField(debt, 5);
        // Only purses present in start are booked, so an empty or unknown purse moves nothing.
        if (shown && e.Balance.count(purse))
            e.Balance[purse] += (lent ? -1 : 1) * Value(ReadField(debt, 4));
        int32_t index;
        // Debts whose index does not parse, or that have no repayment view, book no repayments.
        if (!ParseRepaymentIndex(ReadField(debt, 9), index) || !MyType().RepaymentView(index))
            continue;
        const TMemTable* pays = MyType().RepaymentView(index)->Table.get();
        for (int32_t k = 0; k < pays->RowCount(); ++k) {
            const QString p = ReadField(pays, k, 2);
            // A repayment needs a known purse and an amount; a row with a purse only, like the
            // ones the setPay guard leaves, is skipped.
            if (!e.Balance.count(p) || ReadField(pays, k, 1).isEmpty())
                continue;
            const long double a = Value(ReadField(pays, k, 1));
            if (shown)
                e.Balance[p] += lent ? a : -a;
            (lent ? e.LentRepaid : e.BorrowedRepaid)[p] += a;
        }
    }
    return e;
}

TEST_F(TDolgTest, EveryEditKeepsTheBookingsOfShownDebtsAndRepaidTotals)
{
    const std::map<QString, long double> start{{Rub, 500}, {Usd, 10}};
    // The third row carries only index 2, as the empty input row.
    SetView(TagDolg, {Debt(Lent, QStringLiteral("100"), Rub, Hidden, QStringLiteral("0")),
                      Debt(Borrowed, QStringLiteral("20"), Usd, Shown, QStringLiteral("1")),
                      Debt(QString(), QString(), QString(), QString(), QStringLiteral("2"))});
    // One repayment table for each index 0 to 2 must exist before any repayment is edited.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(GeneralClass().EnsureRepaymentTable(i));
    // The second debt is booked as it was typed: shown, borrowed 20 $.
    DolgClass().ApplyShowFlagChange(My().DolgView, 2, Hidden);
    // rep0 holds the lent debt's repayments (index 0), and rep1 holds the borrowed debt's
    // repayments (index 1).
    TDataGrid& rep0 = *My().RepaymentView(0);
    TDataGrid& rep1 = *My().RepaymentView(1);

    // Mirrors a cell edit: the old text is read before the write, and ApplyDebtChange is given
    // both texts. The steps below show each change reversing the old booking, as in "and back".
    auto setDebt = [&](int row, int col, const QString& value) {
        const QString old = ReadField(My().DolgView.RowOf(row), col);
        WriteField(My().DolgView.RowOf(row), col, value);
        DolgClass().ApplyDebtChange(My().DolgView, row, col, old, value);
    };
    auto setPay = [&](TDataGrid& rep, int debtRow, int row, int col, const QString& value) {
        // Grows the table with empty rows until grid row `row` exists. The grid count and the row
        // map stay at table rows + 1, keeping one grid row beyond the table.
        while (rep.GridRowCount() <= row) {
            AppendEmptyRow(rep.Table.get(), VozvratFieldCount);
            rep.SetGridRowCount(rep.Table->RowCount() + 1);
            rep.ResetRowMap(rep.Table->RowCount() + 1);
        }
        const QString old = ReadField(rep.RowOf(row), col);
        WriteField(rep.RowOf(row), col, value);
        if (col == 2 && ReadField(rep.RowOf(row), 1).isEmpty())
            return;  // a purse without an amount books nothing yet
        DolgClass().ApplyRepaymentChange(rep, row, col, old, value, debtRow);
    };

    struct TStep {
        const char* What;
        std::function<void()> Do;
        long double Rub, Usd, LentRepaidRub, BorrowedRepaidUsd;
    };
    // Each step's numbers follow from the previous step. Lent to borrowed: the 100 ruble debt
    // turns from -100 to +100 and the 30 repayment from +30 to -30, so 430 + 200 - 60 = 570, and
    // the 30 leaves the lent repaid table. Moving the 150 debt to dollars gives 380 + 150 = 530
    // rubles and 30 - 150 = -120 dollars.
    const std::vector<TStep> steps = {
        {"show the lent debt", [&] { setDebt(1, 7, Shown); }, 400, 30, 0, 0},
        {"repay 30 into the same purse",
         [&] {
             setPay(rep0, 1, 1, 0, QStringLiteral("02.03.2024"));
             setPay(rep0, 1, 1, 2, Rub);
             setPay(rep0, 1, 1, 1, QStringLiteral("30"));
         },
         430, 30, 30, 0},
        {"hide it: the purse goes back, the repaid table keeps 30", [&] { setDebt(1, 7, Hidden); }, 500, 30, 30, 0},
        {"show it again", [&] { setDebt(1, 7, Shown); }, 430, 30, 30, 0},
        {"lent to borrowed: +200 for the debt, -60 for the repayment", [&] { setDebt(1, 0, Borrowed); }, 570, 30, 0,
         0},
        {"and back", [&] { setDebt(1, 0, Lent); }, 430, 30, 30, 0},
        {"amount 100 to 150", [&] { setDebt(1, 4, QStringLiteral("150")); }, 380, 30, 30, 0},
        {"debt's purse to dollars", [&] { setDebt(1, 5, Usd); }, 530, -120, 30, 0},
        {"repayment amount 30 to 45", [&] { setPay(rep0, 1, 1, 1, QStringLiteral("45")); }, 545, -120, 45, 0},
        {"repayment into dollars", [&] { setPay(rep0, 1, 1, 2, Usd); }, 500, -75, 0, 0},
        {"a repayment of the borrowed debt", [&] {
             setPay(rep1, 2, 1, 2, Usd);
             setPay(rep1, 2, 1, 1, QStringLiteral("5"));
         },
         500, -80, 0, 5},
        {"a repayment into an unknown purse moves nothing", [&] {
             setPay(rep1, 2, 2, 2, QStringLiteral("евро"));
             setPay(rep1, 2, 2, 1, QStringLiteral("7"));
         },
         500, -80, 0, 5},
        {"delete the repayment of the lent debt", [&] {
             // The fixture's message stub is set to answer true before the deletion. Taking away
             // the 45 $ repayment moves dollars from -80 to -125.
             FMessages.Answer(true);
             ASSERT_TRUE(DolgClass().DeleteRepaymentRow(rep0, 1, 1));
         },
         500, -125, 0, 5},
    };
    // Each step is checked twice: against the hand-worked numbers and against ExpectedBookings
    // rebuilt from the tables, so drift in the incremental bookings shows for both purses.
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.What);
        step.Do();
        EXPECT_DOUBLE_EQ(double(Balance(Rub)), double(step.Rub));
        EXPECT_DOUBLE_EQ(double(Balance(Usd)), double(step.Usd));
        EXPECT_DOUBLE_EQ(double(Repaid(My().LentRepaidPurse.get(), Rub)), double(step.LentRepaidRub));
        EXPECT_DOUBLE_EQ(double(Repaid(My().BorrowedRepaidPurse.get(), Usd)), double(step.BorrowedRepaidUsd));
        TExpected e = ExpectedBookings(start);
        for (const QString& p : {Rub, Usd}) {
            EXPECT_DOUBLE_EQ(double(Balance(p)), double(e.Balance.at(p))) << p.toStdString();
            EXPECT_DOUBLE_EQ(double(Repaid(My().LentRepaidPurse.get(), p)), double(e.LentRepaid[p]));
            EXPECT_DOUBLE_EQ(double(Repaid(My().BorrowedRepaidPurse.get(), p)), double(e.BorrowedRepaid[p]));
        }
        // The repaid totals are in base units.
        EXPECT_DOUBLE_EQ(double(My().LentRepaidTotal), double(e.LentRepaid[Rub] + 90 * e.LentRepaid[Usd]));
        EXPECT_DOUBLE_EQ(double(My().BorrowedRepaidTotal),
                         double(e.BorrowedRepaid[Rub] + 90 * e.BorrowedRepaid[Usd]));
    }
    // Releasing a shown debt takes it and its repayments off; the other debt stays booked.
    DolgClass().ReleaseDebtRow(My().DolgView, 2, true);
    // The borrowed 20 $ had added 20 and its 5 $ repayment had taken 5, so releasing it gives -125
    // - 20 + 5 = -100.
    EXPECT_DOUBLE_EQ(double(Balance(Usd)), -125 - 20 + 5 + 0.0);  // the lent debt's 150 $ is still out
    // Its 5 $ leaves the borrowed repaid table as well.
    EXPECT_DOUBLE_EQ(double(Repaid(My().BorrowedRepaidPurse.get(), Usd)), 0);
}

// ---------------------------------------------------------------------------
// Files

TEST_F(TDolgTest, LoadBooksTheRepaidTotalsAndSaveWritesEveryTableBack)
{
    WriteDebts({Debt(Lent, QStringLiteral("100"), Rub, Shown, QStringLiteral("0")),
                Debt(Borrowed, QStringLiteral("50"), Usd, Hidden, QStringLiteral("1"))});
    WriteDebtFile(0, {Pay(QStringLiteral("30"), Rub), Pay(QStringLiteral("1"), Usd)});
    // debt1 is missing: created empty.
    Load();
    ASSERT_EQ(My().Repayments.size(), 3u);  // two debts and the input row
    EXPECT_DOUBLE_EQ(double(Repaid(My().LentRepaidPurse.get(), Rub)), 30);
    // 30 rubles plus 1 dollar at rate 90 gives 120 base units, both on the repaid total and on the
    // view's own Total.
    EXPECT_DOUBLE_EQ(double(My().LentRepaidTotal), 30 + 90);
    EXPECT_DOUBLE_EQ(double(My().RepaymentView(0)->Total), 30 + 90);
    EXPECT_TRUE(testutil::Exists(DebtFile(1)));
    // Each table keeps one empty input row after its repayments.
    EXPECT_EQ(My().RepaymentView(0)->Table->RowCount(), 3);
    EXPECT_EQ(DolgClass().RepaymentCellText(*My().RepaymentView(0), 2, 1), Rub);
    EXPECT_EQ(DolgClass().RepaymentCellText(*My().RepaymentView(0), 2, 3), QString());

    // Written straight into the table without a booking call. The save still writes it, and
    // debt1's file then holds just this row.
    WriteField(My().RepaymentView(1)->Table->GetRow(0), 1, QStringLiteral("5"));
    ASSERT_TRUE(DolgClass().SaveRepaymentTables(My().DolgView));
    // Field 3 is the remainder the recalculation wrote: 100 - 30, then less 1 $ x 90.
    EXPECT_EQ(FileRows(DebtFile(0)), (QList<QStringList>{{QStringLiteral("02.03.2024"), QStringLiteral("30"), Rub, QStringLiteral("70")},
                                                        {QStringLiteral("02.03.2024"), QStringLiteral("1"), Usd, QStringLiteral("-20")}}));
    EXPECT_EQ(FileRows(DebtFile(1)), (QList<QStringList>{{QString(), QStringLiteral("5"), QString(), QString()}}));
}

// Rows sorted and saved keep their indices: after a load the repayments on
// show are those of the first debt row, whatever its index.
TEST_F(TDolgTest, LoadShowsTheFirstDebtRowsRepayments)
{
    WriteDebts({Debt(Lent, QStringLiteral("100"), Rub, Shown, QStringLiteral("1")),
                Debt(Lent, QStringLiteral("50"), Rub, Shown, QStringLiteral("0"))});
    WriteDebtFile(1, {Pay(QStringLiteral("30"), Rub)});
    // Set to -1 first so the check shows that Load made the choice; the first debt row carries
    // index 1.
    My().RepaymentShown = -1;
    Load();
    EXPECT_EQ(My().RepaymentShown, 1);
}

TEST_F(TDolgTest, DamagedAndUnreadableRepaymentFilesAreKeptAndNeverSavedOver)
{
    WriteDebts({Debt(Lent, QStringLiteral("100"), Rub, Shown, QStringLiteral("0")),
                Debt(Lent, QStringLiteral("100"), Rub, Shown, QStringLiteral("1")),
                Debt(Lent, QStringLiteral("100"), Rub, Shown, QStringLiteral("2"))});
    WriteDebtFile(0, {Pay(QStringLiteral("30"), Rub)});
    // Kept so it can be compared with the copy that the load sets aside.
    const QByteArray damaged = QByteArray::fromHex("050202616200" "05020261");
    WriteText(DebtFile(1), damaged);
    WriteDebtFile(2, {Pay(QStringLiteral("7"), Rub)});
    // debt2's bytes before the load, to show that the save leaves the file untouched.
    const QByteArray unreadable = ReadText(DebtFile(2));
    auto api = MakeRef<TFaultyDisk>();
    // Reading debt2 fails while the guard below is installed.
    api->UnreadablePath = DebtFile(2);
    {
        // The faulty disk covers only the load; the save later runs on the real folder.
        TApiGuard guard(api);
        Load();
    }
    const QStringList lines = FMessages.Lines().filter(QStringLiteral("возврата долга"));
    // Damaged comes first, then unreadable, with one message each.
    ASSERT_EQ(lines.size(), 2) << FMessages.Lines().join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("возврата долга повреждена!")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral(" не может быть прочитана!")));
    // The damaged bytes are kept aside; both debts show no repayments.
    QStringList kept;
    // The damaged file is kept as exactly one debt1.damaged-… entry holding the same bytes.
    for (const QString& e : testutil::Entries(DebtFolder()))
        if (e.startsWith(QStringLiteral("debt1.damaged-")))
            kept.append(e);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(ReadText(DebtFolder() + u'/' + kept[0]), damaged);
    EXPECT_EQ(ReadField(My().RepaymentView(1)->Table.get(), 0, 1), QString());
    // Only debt0's 30 is booked: debt1 was damaged and debt2's 7 was never read.
    EXPECT_DOUBLE_EQ(double(Repaid(My().LentRepaidPurse.get(), Rub)), 30);

    // The unreadable file may still hold its rows: the save leaves it alone.
    DolgClass().SaveRepaymentTables(My().DolgView);
    EXPECT_EQ(ReadText(DebtFile(2)), unreadable);
    // Only the first three fields are compared, since field 3 is rewritten with the remainder.
    EXPECT_EQ(FileRows(DebtFile(0)).value(0).mid(0, 3), Pay(QStringLiteral("30"), Rub).mid(0, 3));
}

TEST_F(TDolgTest, IndexFieldsThatAreNoNumbersNameNoFile)
{
    // A path-like index, one too large and one with spaces. Only " 2 " names a file, debt2, and
    // the input row gets debt3.
    WriteDebts({Debt(Lent, QStringLiteral("1"), Rub, Shown, QStringLiteral("../../dolg")),
                Debt(Lent, QStringLiteral("1"), Rub, Shown, QStringLiteral("99999999999")),
                Debt(Lent, QStringLiteral("1"), Rub, Shown, QStringLiteral(" 2 "))});
    Load();
    DolgClass().SaveRepaymentTables(My().DolgView);
    // Only the third debt and the input row (index 3) have files.
    EXPECT_EQ(testutil::Entries(DebtFolder()), (QStringList{QStringLiteral("debt2"), QStringLiteral("debt3")}));
    // The path-like index gives -1 from RepaymentIndexOf.
    EXPECT_EQ(DolgClass().RepaymentIndexOf(My().DolgView.Table.get(), 0), -1);
}

TEST_F(TDolgTest, DebtsOfThePreviousFormatAreConvertedOnce)
{
    // The previous format: a date where the index goes, then two more fields, amount and purse,
    // after it.
    QStringList a = Debt(Lent, QStringLiteral("100"), Rub, Shown, QStringLiteral("05.03.2024"));
    a[3] = QStringLiteral("Петр ") + testutil::FromUcs4({U'😀'});  // outside the BMP
    a << QStringLiteral("30") << Rub;
    QStringList b = Debt(Borrowed, QStringLiteral("10"), Usd, Hidden, QStringLiteral("06.03.2024"));
    b << QStringLiteral("4") << Usd;
    WriteDebts({a, b});
    Load();
    const TMemTable* debts = My().DolgView.Table.get();
    for (int32_t r = 0; r < 2; ++r) {
        // Conversion leaves ten fields and gives each row its table position as its index.
        EXPECT_EQ(ReadFieldCount(debts->GetRow(r)), 10);
        EXPECT_EQ(ReadField(debts, r, 9), QString::number(r));
    }
    // The converted row is stored as the table format stores text.
    EXPECT_EQ(StoredFields(debts->GetRow(0)).value(3), WideToUtf8(QStringLiteral("Петр ")) + QByteArray::fromHex("eda0bdedb880"));
    int32_t i0 = DolgClass().RepaymentIndexOf(debts, 0);
    // The old trailing amount became the first repayment row.
    EXPECT_EQ(ReadField(My().RepaymentView(i0)->Table.get(), 0, 1), QStringLiteral("30"));
    // The shown debt's repayment is booked on its purse; both count as repaid.
    EXPECT_DOUBLE_EQ(double(Balance(Rub)), 530);
    EXPECT_DOUBLE_EQ(double(Balance(Usd)), 10);
    EXPECT_DOUBLE_EQ(double(Repaid(My().BorrowedRepaidPurse.get(), Usd)), 4);
    ASSERT_TRUE(DolgClass().SaveRepaymentTables(My().DolgView));
    // The old date field became the repayment's date: debt1's file reads 06.03.2024, 4, dollars.
    EXPECT_EQ(FileRows(DebtFile(1)).value(0).mid(0, 3),
              (QStringList{QStringLiteral("06.03.2024"), QStringLiteral("4"), Usd}));
}

// ---------------------------------------------------------------------------
// Renumbering

struct TRenumberCase {
    const char* Name;
    int FailingRenameTarget;  // -1: none
    QStringList FilesAfter;   // what each debt<i> holds afterwards ("" missing)
    // Whether exactly one rename failure is expected among the messages.
    bool Reported;
};

class TDolgRenumberTest : public TDolgTest, public ::testing::WithParamInterface<TRenumberCase> {};

TEST_P(TDolgRenumberTest, DeletingADebtMovesTheLaterFilesDownAndLosesNoneOnFailure)
{
    const TRenumberCase& c = GetParam();
    const QStringList marks{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")};
    QList<QStringList> debts;
    // Each debt<i> file holds one repayment whose amount is a letter from A to D, so the letter
    // shows which debt's file sits under each number afterwards.
    for (int i = 0; i < 4; ++i) {
        debts.append(Debt(Lent, QStringLiteral("1"), Rub, Hidden, QString::number(i)));
        WriteDebtFile(i, {Pay(marks[i], Rub)});
    }
    WriteDebts(debts);
    Load();
    auto api = MakeRef<TFaultyDisk>();
    // Only the rename onto the chosen debt<n> fails, and it fails with EIO.
    if (c.FailingRenameTarget >= 0) {
        api->RenameError = EIO;
        api->RenameTarget = DebtFile(c.FailingRenameTarget);
    }
    {
        TApiGuard guard(api);
        // Releases debt B, index 1, while renames go through the faulty disk.
        DolgClass().ReleaseDebtRow(My().DolgView, DebtRowWithIndex(1), true);
    }
    QStringList files;
    for (int i = 0; i < 4; ++i) {
        const auto rows = FileRows(DebtFile(i));
        // A missing or empty file reads as an empty string, as FilesAfter expects.
        files.append(testutil::Exists(DebtFile(i)) && !rows.isEmpty() ? rows[0][1] : QString());
    }
    EXPECT_EQ(files, c.FilesAfter);
    EXPECT_EQ(FMessages.Lines().filter(QStringLiteral("Не удалось переименовать")).size(), c.Reported ? 1 : 0);

    // Memory is renumbered either way: the debts after the deleted one moved down.
    ASSERT_EQ(My().Repayments.size(), 4u);
    My().DolgView.Table->DeleteRow(My().DolgView.TableRowOf(DebtRowWithIndex(1)));
    QStringList indices = Column(My().DolgView.Table.get(), 9, false);
    std::sort(indices.begin(), indices.end());
    EXPECT_EQ(indices, (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}));
    // Index 1 now holds C's repayment, whatever happened on disk.
    EXPECT_EQ(ReadField(My().RepaymentView(1)->Table.get(), 0, 1), QStringLiteral("C"));
    // The next save puts every table under its new number.
    DolgClass().SaveRepaymentTables(My().DolgView);
    // After the save, debt0 to debt2 read A, C, D in every case, including FirstFails, where the
    // disk had not moved.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(FileRows(DebtFile(i)).value(0).value(1), QStringList({"A", "C", "D"})[i]);
}

// In AllSucceed, debt2 goes to debt1 and debt3 to debt2, leaving debt3 gone. A failed rename stops
// the later moves. Each case is named by its Name field.
INSTANTIATE_TEST_SUITE_P(
    Renames, TDolgRenumberTest,
    ::testing::Values(TRenumberCase{"AllSucceed", -1, {"A", "C", "D", ""}, false},
                      // debt2 -> debt1 fails: the deleted debt's file stays, nothing moved.
                      TRenumberCase{"FirstFails", 1, {"A", "B", "C", "D"}, true},
                      // debt3 -> debt2 fails after debt2 -> debt1 went through: C and D both still on disk.
                      TRenumberCase{"SecondFails", 2, {"A", "C", "", "D"}, true}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
