// Repayment tables a hostile debts file numbers inconsistently: the input
// row's own number named by a debt, one table named by two debts. Each
// table is figured against the one debt that owns it, a table no debt owns
// alone is neither shown nor written, and the figures on show equal a full
// recalculation on every opening of the debts page.

#include "EditingFixture.h"

using namespace sessiontest;

namespace {

const QString Rub = U(u"рубль");
const QString Usd = U(u"доллар");
const QString Shown = U(u"отображать");

class DebtIndex : public EditingSession {
protected:
    void SetUp() override { SessionTest::SetUp(); }

    // Lent 100 $ with 30 $ back, borrowed 200 $ with 50 $ back; each debt's
    // field names the table given. WriteBase's debt0 is owned by no row.
    void WriteFiles(const QString& lentTable, const QString& borrowedTable)
    {
        WriteBase();
        WriteTable(Base(U(u"purse")), {{Rub, U(u"1"), U(u"1000"), U(u"1")}, {Usd, U(u"92,5"), U(u"1000"), U(u"0")}});
        WriteTable(Base(U(u"dolg")), {{U(u"дано в долг"), U(u"01.03.2024"), U(u"01.05.2024"), U(u"Петр"), U(u"100"),
                                       Usd, U(u""), Shown, U(u"Иван"), lentTable},
                                      {U(u"взято в долг"), U(u"10.11.2026"), U(u"10.02.2027"), U(u"Брат"), U(u"200"),
                                       Usd, U(u""), Shown, U(u"Иван"), borrowedTable}});
        WriteTable(Base(U(u"Debt/debt1")), {{U(u"02.03.2024"), U(u"30"), Usd, U(u"6475")}});
        WriteTable(Base(U(u"Debt/debt2")), {{U(u"01.12.2026"), U(u"50"), Usd, U(u"13875")}});
        for (const QString& name : testutil::Entries(Base(U(u"Debt"))))
            stored[name] = testutil::ReadText(Base(U(u"Debt/")) + name);
    }

    // F4 and the debts grid row given selected; its repayments on show.
    void ShowRow(int row)
    {
        Key(Qt::Key_F4);
        ASSERT_EQ(Page(), PageDolg);
        Main()->DolgGrid->SetFocus();
        GeneralUi().SelectCell(Main()->DolgGrid, row, 0);
        QApplication::processEvents();
    }

    // A new debt typed on the input row as a person goes through its cells:
    // Enter on the kind, then each editor the program opens next, the date
    // and the term kept, a name and the sum given; then the purse chosen.
    void TypeDebtOnInputRow(const QString& sum, const QString& purse)
    {
        TDrawGrid* debts = Main()->DolgGrid;
        const int row = debts->RowCount() - 1;
        debts->SetFocus();
        GeneralUi().SelectCell(debts, row, 0);
        QApplication::processEvents();
        Key(Qt::Key_Return);
        for (int step = 0; step < 8 && RowOf(My().DolgView, row).value(4) != sum; ++step) {
            if (auto* edit = qobject_cast<QLineEdit*>(Focused()); edit && (debts->Col() == 3 || debts->Col() == 4)) {
                edit->selectAll();
                Type(debts->Col() == 3 ? U(u"Сват") : sum);
            }
            Key(Qt::Key_Return);
        }
        for (int i = 0; i < 2 && Focused() != debts; ++i)
            Key(Qt::Key_Escape);
        // The default purse replaced by the one chosen.
        GeneralUi().SelectCell(debts, row, 5);
        QApplication::processEvents();
        Key(Qt::Key_Return);
        TComboBox* choice = MyTypeUi().ComboEdit;
        ASSERT_TRUE(choice && choice->isVisible()) << "the purse choice opens";
        const int item = choice->findText(purse);
        ASSERT_GE(item, 0) << purse.toStdString();
        // Moved onto the item by a key, as a person chooses.
        choice->setCurrentIndex(item > 0 ? item - 1 : item + 1);
        Key(item > 0 ? Qt::Key_Down : Qt::Key_Up);
        Key(Qt::Key_Return);
        if (choice->isVisible())
            Key(Qt::Key_Return);
        ASSERT_EQ(RowOf(My().DolgView, row).value(4), sum);
        ASSERT_EQ(RowOf(My().DolgView, row).value(5), purse);
        for (int i = 0; i < 2 && Focused() != debts; ++i)
            Key(Qt::Key_Escape);
    }

    // Every figure the debts page shows: each repayment table's rows and
    // totals, the debts' totals and per-purse tables.
    QStringList Figures() const
    {
        TMyType& my = My();
        QStringList f;
        for (size_t i = 0; i < my.Repayments.size(); ++i) {
            const TDataGrid& rep = *my.Repayments[i];
            f << U(u"debt%1 %2").arg(i).arg(FormatGeneral(rep.Total));
            for (int32_t r = 0; rep.Table && r < rep.Table->RowCount(); ++r)
                f << ReadField(rep.Table.get(), r, 1) + u'|' + ReadField(rep.Table.get(), r, 3);
            for (int32_t r = 0; rep.PurseTotals && r < rep.PurseTotals->RowCount(); ++r)
                f << ReadField(rep.PurseTotals.get(), r, 0) + u'=' + ReadField(rep.PurseTotals.get(), r, 1);
        }
        for (long double v : {my.LentRepaidTotal, my.BorrowedRepaidTotal, my.LentTotal, my.DolgView.Total})
            f << FormatGeneral(v);
        for (const TMemTable* t : {my.LentRepaidPurse.get(), my.BorrowedRepaidPurse.get(), my.LentPurseTotals.get()})
            for (int32_t r = 0; t && r < t->RowCount(); ++r)
                f << ReadField(t, r, 0) + u'=' + ReadField(t, r, 1);
        return f;
    }

    void ExpectFiguresAsRecalculated(const char* when)
    {
        const QStringList shown = Figures();
        CalculationResults().RecalculateTable(My().DolgView);
        EXPECT_EQ(shown, Figures()) << when;
    }

    // The repayment amounts on show.
    QStringList ShownAmounts() const
    {
        QStringList amounts;
        if (const TDataGrid* rep = My().RepaymentView(My().RepaymentShown))
            for (int32_t r = 0; rep->Table && r < rep->Table->RowCount(); ++r)
                if (!ReadField(rep->Table.get(), r, 1).isEmpty())
                    amounts << ReadField(rep->Table.get(), r, 1);
        return amounts;
    }

    void CloseAndExpectStored(const QStringList& names)
    {
        boxes.AnswerYes();
        CloseMain();
        ASSERT_TRUE(session->Terminated());
        for (const QString& name : names)
            EXPECT_EQ(testutil::ReadText(Base(U(u"Debt/")) + name), stored.value(name)) << name.toStdString();
    }

    QMap<QString, QByteArray> stored;
};

} // namespace

// The borrowed debt names debt2, the number of the input row. Sorted by date
// the lent debt is grid row 1, the borrowed one row 2, the input row 3.
TEST_F(DebtIndex, TheInputRowNeverTakesTheTableADebtNames)
{
    ASSERT_NO_FATAL_FAILURE(WriteFiles(U(u"1"), U(u"2")));
    StartActive();
    for (int opening = 1; opening <= 2; ++opening) {
        ASSERT_NO_FATAL_FAILURE(ShowRow(2));
        EXPECT_EQ(ShownAmounts(), QStringList{U(u"50")}) << "opening " << opening;
        // The input row, and on the later opening the debt typed there.
        for (int row = 3; row < Main()->DolgGrid->RowCount(); ++row) {
            ASSERT_NO_FATAL_FAILURE(ShowRow(row));
            EXPECT_EQ(ShownAmounts(), QStringList{}) << "row " << row << " shows the borrowed debt's repayments, opening "
                                                     << opening;
        }
        if (opening == 1) {
            ASSERT_NO_FATAL_FAILURE(TypeDebtOnInputRow(U(u"10"), Usd));
        }
        ExpectFiguresAsRecalculated(opening == 1 ? "first opening" : "later opening");
        Key(Qt::Key_F2);
    }
    EXPECT_EQ(ReadField(My().RepaymentView(2)->Table.get(), 0, 3), U(u"13875"));
    ASSERT_NO_FATAL_FAILURE(CloseAndExpectStored({U(u"debt0"), U(u"debt2")}));
}

// Both debts name debt2: which one it belongs to cannot be told, so it is
// figured against neither, shown for neither, and left as stored.
TEST_F(DebtIndex, ATableTwoDebtsNameIsKeptAsStored)
{
    ASSERT_NO_FATAL_FAILURE(WriteFiles(U(u"2"), U(u"2")));
    StartActive();
    for (int opening = 1; opening <= 2; ++opening) {
        for (int row : {1, 2}) {
            ASSERT_NO_FATAL_FAILURE(ShowRow(row));
            EXPECT_EQ(ShownAmounts(), QStringList{}) << "row " << row << ", opening " << opening;
        }
        ExpectFiguresAsRecalculated(opening == 1 ? "first opening" : "later opening");
        EXPECT_AMOUNT(My().LentRepaidTotal + My().BorrowedRepaidTotal, 0);
        Key(Qt::Key_F2);
    }
    ASSERT_NO_FATAL_FAILURE(CloseAndExpectStored({U(u"debt0"), U(u"debt1"), U(u"debt2")}));
}
