// A purse renamed in the purse grid of the running program reaches every
// table that names it, loaded or not: the repayments on show, those held in
// memory and the repayment files no debt row loads; the debts' totals keep
// their figures under the new name, equal a full recalculation, and come
// back so after the close and the next start. While a table that may name
// the purse cannot be read, the rename is refused with the table named and
// nothing is written; a repayment in a purse the list does not hold is told
// at the load and keeps its stored remainder.

#include "EditingFixture.h"

#include "DolgUnit.h"
#include "GeneralUnit.h"
#include "PurseTexts.h"
#include "kdTextLiteral.h"

#include <functional>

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
        WriteFiles();
        BeforeStart();
        Start();
        startBoxes = BoxTexts();
        Main()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Main()));
        boxes.Clear();
        QApplication::processEvents();
    }

    // What the disk does before the first start (the files are written).
    virtual void BeforeStart() {}

    void WriteFiles()
    {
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

    // A rename the program refused: its one box names every table given and
    // the editor left open is left with Escape, as the user leaves it.
    void ExpectRefused(const QStringList& tables)
    {
        ASSERT_EQ(BoxTexts().size(), 1) << BoxTexts().join(u'|').toStdString();
        const QString box = BoxTexts().first();
        EXPECT_TRUE(box.startsWith(T(PurseTexts::RenameRefused))) << box.toStdString();
        for (const QString& table : tables)
            EXPECT_TRUE(box.contains(table)) << table.toStdString() << " in " << box.toStdString();
        boxes.Clear();
        if (QWidget* w = Focused(); w && qobject_cast<QLineEdit*>(w))
            Key(Qt::Key_Escape);
    }

    QStringList PurseNames() const
    {
        QStringList names;
        for (int32_t i = 0; i < My().PurseTable()->RowCount(); ++i)
            if (!ReadField(My().PurseTable(), i, 0).isEmpty())
                names << ReadField(My().PurseTable(), i, 0);
        return names;
    }

    void Restart()
    {
        session.reset();
        logIn.reset();
        boxes.Clear();
        Start();
        startBoxes = BoxTexts();
        boxes.Clear();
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
    QStringList startBoxes;  // what the last start told before the window was used
};

// The reporter's base: the lent debt's repayments cannot be read at the start.
class RenameWhileUnreadable : public Renames {
protected:
    void BeforeStart() override { disk->UnreadablePath = Base(U(u"Debt/debt1")); }
};

// A base an older run left behind: the lent debt's repayment still under the
// purse's old name, the borrowed debt in a purse since deleted.
class UnknownPurses : public Renames {
protected:
    void BeforeStart() override
    {
        const QString shown = U(u"отображать");
        WriteTable(Base(U(u"purse")), {{Rub, U(u"1"), U(u"1000"), U(u"1")}, {UsdNew, U(u"92,5"), U(u"1000"), U(u"0")}});
        WriteTable(Base(U(u"dolg")), {{U(u"взято в долг"), U(u"10.11.2026"), U(u"10.02.2027"), U(u"Брат"), U(u"200"),
                                       U(u"фунт"), U(u""), shown, U(u"Иван"), U(u"0")},
                                      {U(u"дано в долг"), U(u"01.03.2024"), U(u"01.05.2024"), U(u"Петр"), U(u"100"),
                                       UsdNew, U(u""), shown, U(u"Иван"), U(u"1")}});
        WriteTable(Base(U(u"Debt/debt0")), {{U(u"01.12.2026"), U(u"50"), UsdNew, U(u"13875")}});
        WriteTable(Base(U(u"Debt/debt1")), {{U(u"02.03.2024"), U(u"30"), Usd, U(u"6475")}});
    }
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

    // While a file no debt row loads cannot be read the rename waits, on
    // the editor's first opening and on a later one: that file may name the
    // purse, and nothing of it is written.
    disk->UnreadablePath = Base(U(u"Debt/debt8"));
    for (int opening : {1, 2}) {
        SCOPED_TRACE(opening);
        ASSERT_NO_FATAL_FAILURE(RenamePurse(Usd, UsdNew));
        ASSERT_NO_FATAL_FAILURE(ExpectRefused({U(u"Debt/debt8")}));
        EXPECT_EQ(PurseNames(), (QStringList{Rub, Usd}));
        EXPECT_EQ(RepaymentPurses(), (QStringList{Usd, Usd, Usd, Rub}));
        EXPECT_EQ(Figures(Usd), before);
    }
    EXPECT_EQ(testutil::ReadText(Base(U(u"Debt/debt8"))), unreadable);
    disk->UnreadablePath.clear();

    // Renamed, renamed back (the user changed his mind), renamed again.
    for (const auto& [from, to] : {std::pair{Usd, UsdNew}, {UsdNew, Usd}, {Usd, UsdNew}}) {
        SCOPED_TRACE(to.toStdString());
        ASSERT_NO_FATAL_FAILURE(RenamePurse(from, to));
        EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join(u'|').toStdString();
        EXPECT_EQ(RepaymentPurses(), (QStringList{to, to, to, Rub}));
        EXPECT_EQ(Figures(to), before);
        EXPECT_EQ(Figures(from).value(0), U(u"нет строки")) << "no figure is left under the old name";
    }
    EXPECT_EQ(ReadTable(Base(U(u"Debt/debt8"))), (QList<QStringList>{{U(u"07.03.2024"), U(u"8"), UsdNew, U(u"")}}));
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

TEST_F(RenameWhileUnreadable, TheRenameWaitsAndTheNextStartHasEveryFigure)
{
    const QByteArray stored = testutil::ReadText(Base(U(u"Debt/debt1")));
    ASSERT_FALSE(startBoxes.isEmpty()) << "the start told of the table it could not read";
    for (int opening : {1, 2}) {
        SCOPED_TRACE(opening);
        ASSERT_NO_FATAL_FAILURE(RenamePurse(Usd, UsdNew));
        ASSERT_NO_FATAL_FAILURE(ExpectRefused({U(u"Debt/debt1")}));
        EXPECT_EQ(PurseNames(), (QStringList{Rub, Usd}));
        EXPECT_EQ(ReadField(My().RepaymentView(0)->Table.get(), 0, 2), Usd);
    }
    boxes.AnswerYes();
    CloseMain();
    ASSERT_TRUE(session->Terminated());
    EXPECT_EQ(testutil::ReadText(Base(U(u"Debt/debt1"))), stored);
    EXPECT_EQ(ReadTable(Base(U(u"purse"))).value(1).value(0), Usd);

    // The file readable again: every figure of the reporter's base, equal to
    // a full recalculation.
    disk->UnreadablePath.clear();
    Restart();
    EXPECT_TRUE(startBoxes.isEmpty()) << startBoxes.join(u'|').toStdString();
    ASSERT_NO_FATAL_FAILURE(ShowDebts());
    const QStringList figures = Figures(Usd);
    EXPECT_EQ(figures.value(0), U(u"30")) << "lent, given back";
    EXPECT_EQ(figures.value(1), U(u"50")) << "borrowed, given back";
    EXPECT_EQ(figures.value(4), U(u"2775")) << "lent, given back, in roubles";
    EXPECT_EQ(figures.value(5), U(u"4625")) << "borrowed, given back, in roubles";
    EXPECT_EQ(figures.last(), U(u"100|200|50|30|150|70")) << "the totals' line";
    EXPECT_EQ(ReadField(My().RepaymentView(0)->Table.get(), 0, 3), U(u"13875"));
    EXPECT_EQ(ReadField(My().RepaymentView(1)->Table.get(), 0, 3), U(u"6475"));
    CalculationResults().RecalculateTable(My().DolgView);
    EXPECT_EQ(Figures(Usd), figures);

    // Now the rename reaches every table.
    ASSERT_NO_FATAL_FAILURE(RenamePurse(Usd, UsdNew));
    EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join(u'|').toStdString();
    EXPECT_EQ(Figures(UsdNew), figures);
    boxes.AnswerYes();
    CloseMain();
    ASSERT_TRUE(session->Terminated());
    EXPECT_EQ(ReadTable(Base(U(u"Debt/debt1"))),
              (QList<QStringList>{{U(u"02.03.2024"), U(u"30"), UsdNew, U(u"6475")}}));
}

TEST_F(Renames, EveryRepaymentFileOutOfReachStopsTheRename)
{
    const QByteArray debt7 = testutil::ReadText(Base(U(u"Debt/debt7")));
    struct TCase {
        const char* Name;
        std::function<void()> Fault;
        QString Named;
    };
    const TCase cases[] = {
        {"a file no debt row loads, damaged",
         [&] { testutil::WriteText(Base(U(u"Debt/debt7")), debt7 + QByteArray("\x7f", 1)); }, U(u"Debt/debt7")},
        {"the repayment folder cannot be listed", [&] { disk->UnlistablePrefix = Base(U(u"Debt/")); }, U(u"Debt")},
        {"its listing breaks off",
         [&] {
             disk->Listed = 0;
             disk->ListBreakAfter = 1;
         },
         U(u"Debt")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Fault();
        ASSERT_NO_FATAL_FAILURE(RenamePurse(Usd, UsdNew));
        ASSERT_NO_FATAL_FAILURE(ExpectRefused({c.Named}));
        EXPECT_EQ(PurseNames(), (QStringList{Rub, Usd}));
        disk->UnlistablePrefix.clear();
        disk->ListBreakAfter = -1;
        testutil::WriteText(Base(U(u"Debt/debt7")), debt7);
    }
    ASSERT_NO_FATAL_FAILURE(RenamePurse(Usd, UsdNew));
    EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join(u'|').toStdString();
    EXPECT_EQ(RepaymentPurses(), (QStringList{UsdNew, UsdNew, UsdNew, Rub}));
}

TEST_F(UnknownPurses, AreToldAndKeepTheirStoredRemainders)
{
    ASSERT_EQ(startBoxes.size(), 1) << startBoxes.join(u'|').toStdString();
    const QString told = startBoxes.first();
    EXPECT_TRUE(told.startsWith(T(PurseTexts::UnknownPurseRows))) << told.toStdString();
    EXPECT_TRUE(told.contains(U(u"dolg: \"фунт\""))) << told.toStdString();
    EXPECT_TRUE(told.contains(U(u"Debt/debt1: \"доллар\""))) << told.toStdString();
    EXPECT_FALSE(told.contains(U(u"Debt/debt0"))) << told.toStdString();

    // On show, after a full recalculation and in the file the close writes,
    // the remainders stay as stored: the repayment in an unknown purse keeps
    // its own, the debt in one keeps all of its repayments'.
    ASSERT_NO_FATAL_FAILURE(ShowDebts());
    for (int pass : {1, 2}) {
        SCOPED_TRACE(pass);
        EXPECT_EQ(ReadField(My().RepaymentView(0)->Table.get(), 0, 3), U(u"13875"));
        EXPECT_EQ(ReadField(My().RepaymentView(1)->Table.get(), 0, 3), U(u"6475"));
        CalculationResults().RecalculateTable(My().DolgView);
    }
    EXPECT_EQ(Figures(UsdNew).value(0), U(u"0")) << "a repayment in no purse counts for none";
    boxes.AnswerYes();
    CloseMain();
    ASSERT_TRUE(session->Terminated());
    EXPECT_EQ(ReadTable(Base(U(u"Debt/debt1"))), (QList<QStringList>{{U(u"02.03.2024"), U(u"30"), Usd, U(u"6475")}}));
    EXPECT_EQ(ReadTable(Base(U(u"Debt/debt0"))),
              (QList<QStringList>{{U(u"01.12.2026"), U(u"50"), UsdNew, U(u"13875")}}));
}

// Any table that names purses, the purse list itself among them, held since
// the start keeps the rename waiting, with that table named.
TEST_F(Renames, EveryTableHeldSinceTheStartKeepsTheRenameWaiting)
{
    const struct {
        const char16_t* File;
        const QString& Purse;  // the purse the list shows then
    } cases[] = {{u"purse", Rub}, {u"rashod", Usd}, {u"transfer_purse", Usd}, {u"planrashod", Usd}};
    for (const auto& c : cases) {
        const QString file = QString::fromUtf16(c.File);
        SCOPED_TRACE(file.toStdString());
        boxes.AnswerYes();
        CloseMain();
        ASSERT_TRUE(session->Terminated());
        // Tables the base has no rows in get one naming the purse.
        if (file == u"transfer_purse")
            WriteTable(Base(file), {{U(u"04.03.2024"), Rub, U(u"1"), Usd, U(u"92,5"), U(u"10"), U(u"")}});
        if (file == u"planrashod")
            WriteTable(Base(file),
                       {{U(u"Еда"), U(u"хлеб"), U(u"01.03.2024"), U(u"31.03.2024"), U(u"5"), Usd, U(u""), U(u"Иван")}});
        const QByteArray stored = testutil::ReadText(Base(file));
        disk->UnreadablePath = Base(file);
        Restart();
        ASSERT_FALSE(startBoxes.isEmpty()) << "the start told of the table it could not read";
        ASSERT_NO_FATAL_FAILURE(RenamePurse(c.Purse, UsdNew));
        ASSERT_NO_FATAL_FAILURE(ExpectRefused({file}));
        EXPECT_FALSE(PurseNames().contains(UsdNew));
        disk->UnreadablePath.clear();
        EXPECT_EQ(testutil::ReadText(Base(file)), stored);
    }
}
