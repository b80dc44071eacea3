// A purse renamed in the purse grid of the running program reaches every
// table that names it, loaded or not: the repayments on show, those held in
// memory and the repayment files no debt row loads; the debts' totals keep
// their figures under the new name, equal a full recalculation, and come
// back so after the close and the next start. A repayment file that could
// not be read is never written.

#include "EditingFixture.h"

#include "DolgUnit.h"
#include "GeneralUnit.h"

using namespace sessiontest;

namespace {

const QString Rub = U(u"рубль");
const QString Usd = U(u"доллар");
const QString UsdNew = U(u"доллар США");

class Renames : public EditingSession {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        WriteBase();
        const QString shown = U(u"отображать");
        WriteTable(Base(U(u"purse")), {{Rub, U(u"1"), U(u"1000"), U(u"1")}, {Usd, U(u"92,5"), U(u"1000"), U(u"0")}});
        // Borrowed 200 $ (18500 roubles), 50 $ of it given back; lent 100 $,
        // 30 $ of it back. Sorted by date the lent debt comes first.
        WriteTable(Base(U(u"dolg")), {{U(u"взято в долг"), U(u"10.11.2026"), U(u"10.02.2027"), U(u"Брат"), U(u"200"),
                                       Usd, U(u""), shown, U(u"Иван"), U(u"0")},
                                      {U(u"дано в долг"), U(u"01.03.2024"), U(u"01.05.2024"), U(u"Петр"), U(u"100"),
                                       Usd, U(u""), shown, U(u"Иван"), U(u"1")}});
        WriteTable(Base(U(u"Debt/debt0")), {{U(u"01.12.2026"), U(u"50"), Usd, U(u"13875")}});
        WriteTable(Base(U(u"Debt/debt1")), {{U(u"02.03.2024"), U(u"30"), Usd, U(u"6475")}});
        // Files no debt row loads: one readable, one that cannot be read.
        WriteTable(Base(U(u"Debt/debt7")),
                   {{U(u"05.03.2024"), U(u"7"), Usd, U(u"")}, {U(u"06.03.2024"), U(u"9"), Rub, U(u"")}});
        WriteTable(Base(U(u"Debt/debt8")), {{U(u"07.03.2024"), U(u"8"), Usd, U(u"")}});
        unreadable = testutil::ReadText(Base(U(u"Debt/debt8")));
        StartActive();
        QApplication::processEvents();
    }

    // F4: the debts page with the first debt's repayments on show.
    void ShowDebts()
    {
        ASSERT_NO_FATAL_FAILURE(SelectFirstDebt());
        Main()->RedrawDebtPointer();
        QApplication::processEvents();
    }

    void RenamePurse(const QString& from, const QString& to)
    {
        ShowBasesTab(2);
        TDataGrid& purses = My().PurseView;
        const int row = FindRow(purses, 0, from);
        ASSERT_GT(row, 0) << from.toStdString();
        RetypeCell(GridOf(purses.Grid), 0, row, to);
    }

    static QString Amount(const TMemTable* table, const QString& purse)
    {
        const int32_t i = CalculationResults().FindPurseRow(table, purse);
        return i >= 0 ? ReadField(table, i, 1) : U(u"нет строки");
    }

    // What the debts page counts for the purse: the per-purse tables, the
    // running totals, each repayment table's own figures and remainders, the
    // purse's balance and the line of the totals grid.
    QStringList Figures(const QString& purse)
    {
        TMyType& my = My();
        QStringList f;
        for (const TMemTable* t : {my.LentRepaidPurse.get(), my.BorrowedRepaidPurse.get(), my.LentPurseTotals.get(),
                                   my.DolgView.PurseTotals.get()})
            f << Amount(t, purse);
        for (long double v : {my.LentRepaidTotal, my.BorrowedRepaidTotal, my.LentTotal, my.DolgView.Total})
            f << FormatGeneral(v);
        for (int i : {0, 1}) {
            const TDataGrid* record = my.RepaymentView(i);
            if (!record) {
                f << U(u"нет таблицы");
                continue;
            }
            f << Amount(record->PurseTotals.get(), purse) << FormatGeneral(record->Total);
            for (int32_t r = 0; r < record->Table->RowCount(); ++r)
                f << ReadField(record->Table.get(), r, 3);
        }
        f << FormatGeneral(Balance(purse));
        GeneralClass().BuildTotalsTable(my.DolgView);
        const TMemTable* lines = my.DolgView.TotalsRows.get();
        const int32_t line = CalculationResults().FindPurseRow(lines, purse);
        f << (line >= 0 ? RowFields(lines, line).mid(1).join(u'|') : U(u"нет строки итогов"));
        return f;
    }

    static QStringList RowFields(const TMemTable* table, int32_t row)
    {
        QStringList fields;
        for (int32_t i = 0; i < ReadFieldCount(table->GetRow(row)); ++i)
            fields << ReadField(table, row, i);
        return fields;
    }

    // The purse of every repayment row of the tables in memory and of the
    // file no debt row loads.
    QStringList RepaymentPurses()
    {
        QStringList purses;
        for (int i : {0, 1})
            if (const TDataGrid* record = My().RepaymentView(i))
                for (int32_t r = 0; r < record->Table->RowCount(); ++r)
                    if (!ReadField(record->Table.get(), r, 1).isEmpty())
                        purses << ReadField(record->Table.get(), r, 2);
        for (const QStringList& row : ReadTable(Base(U(u"Debt/debt7"))))
            purses << row.value(2);
        return purses;
    }

    RefPtr<testutil::TFaultyDisk> disk = MakeRef<testutil::TFaultyDisk>();
    testutil::TApiGuard guard{disk};
    QByteArray unreadable;
};

}  // namespace

TEST_F(Renames, APurseRenamedReachesEveryRepaymentTableAndTheDebtsTotalsStay)
{
    ASSERT_NO_FATAL_FAILURE(ShowDebts());
    ASSERT_EQ(My().RepaymentShown, 1) << "the lent debt's repayments are on show";
    const QStringList before = Figures(Usd);
    ASSERT_EQ(before.value(1), U(u"50"));
    ASSERT_EQ(before.value(0), U(u"30"));
    ASSERT_EQ(RepaymentPurses(), (QStringList{Usd, Usd, Usd, Rub}));

    // Renamed, renamed back (the user changed his mind), renamed again,
    // while one file no debt row loads cannot be read.
    disk->UnreadablePath = Base(U(u"Debt/debt8"));
    for (const auto& [from, to] : {std::pair{Usd, UsdNew}, {UsdNew, Usd}, {Usd, UsdNew}}) {
        SCOPED_TRACE(to.toStdString());
        ASSERT_NO_FATAL_FAILURE(RenamePurse(from, to));
        EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join(u'|').toStdString();
        EXPECT_EQ(RepaymentPurses(), (QStringList{to, to, to, Rub}));
        EXPECT_EQ(Figures(to), before);
        EXPECT_EQ(Figures(from).value(0), U(u"нет строки")) << "no figure is left under the old name";
    }
    disk->UnreadablePath.clear();
    EXPECT_EQ(testutil::ReadText(Base(U(u"Debt/debt8"))), unreadable);
    // A name another purse has is refused: nothing moves.
    ASSERT_NO_FATAL_FAILURE(RenamePurse(UsdNew, Rub));
    EXPECT_EQ(BoxTexts().size(), 1);
    boxes.Clear();
    if (QWidget* w = Focused(); w && qobject_cast<QLineEdit*>(w))
        Key(Qt::Key_Escape);
    EXPECT_EQ(RepaymentPurses(), (QStringList{UsdNew, UsdNew, UsdNew, Rub}));

    // The page the user comes back to, and a full recalculation, agree.
    ASSERT_NO_FATAL_FAILURE(ShowDebts());
    EXPECT_EQ(Figures(UsdNew), before);
    CalculationResults().RecalculateTable(My().DolgView);
    EXPECT_EQ(Figures(UsdNew), before);

    // The close writes the new name and every remainder.
    boxes.AnswerYes();
    CloseMain();
    ASSERT_TRUE(session->Terminated());
    EXPECT_EQ(ReadTable(Base(U(u"Debt/debt0"))),
              (QList<QStringList>{{U(u"01.12.2026"), U(u"50"), UsdNew, U(u"13875")}}));
    EXPECT_EQ(ReadTable(Base(U(u"Debt/debt1"))),
              (QList<QStringList>{{U(u"02.03.2024"), U(u"30"), UsdNew, U(u"6475")}}));

    session.reset();
    logIn.reset();
    Start();
    ASSERT_NO_FATAL_FAILURE(ShowDebts());
    EXPECT_EQ(Figures(UsdNew), before) << "after the next start";
}
