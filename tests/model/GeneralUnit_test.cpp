/*
 * Tests the general unit's upkeep of table rows. One group of tests covers the input row that is
 * appended once a row's key columns are filled. Others delete rows from operation, transfer, user
 * and kind tables, create and free the repayment table of each debt row, and look up unnamed rows
 * or repeated names. Each test builds its views through SetView, calls General() and then checks
 * the table, the grid counts, the totals and the purse balances. Questions are answered in advance
 * with FMessages.Answer, and the recorded messages are read back with FMessages.Take.
 */
#include "GeneralUnit.h"

#include "CalculationResultsUnit.h"
#include "ModelStateFixture.h"

#include "../common/TestUtils.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace modeltest;
using testutil::Entries;

namespace {

// Fixture whose purse table can take back the amounts a deletion returns.
class RowUpkeepTest : public TStateTest {
protected:
    RowUpkeepTest()
    {
        // Each purse row holds a name, a rate, a balance and a base flag. With these rates an
        // amount in dollars counts twice in totals: 10 dollars gives 20.
        SetPurses({{"рубль", "1", "1000", "1"}, {"доллар", "2", "100", "0"}, {}});
        My().EnsureTotalsTables();
    }
    // Shortcut to the general unit's single instance.
    TGeneralClass& General() { return GeneralClass(); }
};

} // namespace

// The input row: filling its key columns appends the next one, dated with
// the view's set-up date; an empty table gets its first input row.
TEST_F(RowUpkeepTest, AppendRowWhenTheKeysAreFilled)
{
    TDataGrid& view = SetView(TagRashod, {});
    view.SetupDate = Serial("10.03.2024");  // the page was set up days ago
    My().SwitchCurrentView(&view);
    // An empty table gets its first input row here. The row is dated with SetupDate (10.03.2024),
    // not with the fixed today (15.03.2024). Grid row 0 is the title, so grid row 1 maps to table
    // row 0.
    General().RefreshGrid(TagRashod);
    ASSERT_EQ(view.Table->RowCount(), 1);
    EXPECT_EQ(RowFields(view.Table.get(), 0), QStringList({"10.03.2024", "", "", "", "", "", ""}));
    EXPECT_EQ(view.GridRowCount(), 2);
    EXPECT_EQ(view.TableRowOf(1), 0);

    // The expense view's key columns end at column 2, so a kind alone does not complete the row.
    WriteField(view.RowOf(1), 1, QStringLiteral("Еда"));
    General().RefreshGrid(TagRashod);
    EXPECT_EQ(view.Table->RowCount(), 1);  // the name is still missing
    WriteField(view.RowOf(1), 2, QStringLiteral("  "));
    General().RefreshGrid(TagRashod);
    EXPECT_EQ(view.Table->RowCount(), 1);  // blank is not filled
    // Only now are both the kind and the name non-blank, so the refresh appends a dated empty row
    // at grid row 2, which maps to table row 1.
    WriteField(view.RowOf(1), 2, QStringLiteral("Хлеб"));
    General().RefreshGrid(TagRashod);
    ASSERT_EQ(view.Table->RowCount(), 2);
    EXPECT_EQ(view.RowCount, 2);
    EXPECT_EQ(view.GridRowCount(), 3);
    EXPECT_EQ(view.TableRowOf(2), 1);
    EXPECT_EQ(RowFields(view.Table.get(), 1), QStringList({"10.03.2024", "", "", "", "", "", ""}));
    // The new input row is still empty, so a further refresh appends nothing.
    General().RefreshGrid(TagRashod);
    EXPECT_EQ(view.Table->RowCount(), 2);

    // Plans carry no date in the new row; users get the hidden field.
    TDataGrid& plans = SetView(TagPlan, {{"Еда", "Хлеб", "", "", "", "", "", ""}});
    // The plan row with kind and name filled gets an appended row of 8 empty fields.
    General().AppendRowIfComplete(plans);
    EXPECT_EQ(RowFields(plans.Table.get(), 1), QStringList(8, QString()));
    TDataGrid& users = SetView(TagUser, {{"Аня", "База", "1", "0"}});
    General().AppendRowIfComplete(users);
    EXPECT_EQ(ReadFieldCount(users.Table->GetRow(1)), 4);
    // A view without a table does nothing.
    TDataGrid none;
    none.Tag = TagRashod;
    General().AppendRowIfComplete(none);
}

TEST_F(RowUpkeepTest, DeleteRowsOfAnOperationTable)
{
    // Dated against the fixed today of 15.03.2024. Totals in roubles: 20 + 5 + 14 + 3 = 42.
    // Today's part excludes the 14.03 row: 20 + 14 + 3 = 37.
    TDataGrid& view = SetView(TagRashod, {{"15.03.2024", "Еда", "Сыр", "10", "доллар", "a", ""},
                                          {"14.03.2024", "Еда", "Чай", "5", "рубль", "b", ""},
                                          {"15.03.2024", "Дом", "Таз", "7", "доллар", "c", ""},
                                          {"15.03.2024", "Еда", "", "3", "рубль", "d", ""}});
    // The date a cleared last row gets back further down.
    view.SetupDate = Serial("12.03.2024");
    CalculationResults().RecalculateTable(view);
    // Shown in another order than stored.
    view.RowMap = {0, 3, 1, 2, 4};

    // RowMap holds 1-based table rows, so grid row 2 maps to table row 0 ("a"). The grid row is
    // removed from {0,3,1,2,4}, giving {0,3,2,4}, and the entries above 1 are lowered, giving
    // {0,2,1,3}.
    General().DeleteTableRow(view, 2, true, view.TableRowOf(2));  // "a": 10 dollars
    EXPECT_EQ(Column(view.Table.get(), 5), QStringList({"b", "c", "d"}));
    EXPECT_EQ(view.RowMap, (std::vector<int32_t>{0, 2, 1, 3}));
    EXPECT_EQ(view.GridRowCount(), 4);
    EXPECT_EQ(view.RowCount, 3);
    // 42 − 20 = 22, and today's total 37 − 20 = 17.
    EXPECT_NEAR(double(view.Total), 5 + 14 + 3, 1e-9);
    EXPECT_NEAR(double(view.TodayTotal), 14 + 3, 1e-9);
    // The deleted expense is put back in its own purse: 100 + 10 dollars = 110.
    EXPECT_EQ(ReadField(My().PurseTable(), 1, 2), "110");  // the dollars go back

    // The last grid row is only cleared; the set-up date comes back.
    General().DeleteTableRow(view, 3, true, view.TableRowOf(3));
    EXPECT_EQ(RowFields(view.Table.get(), 2), QStringList({"12.03.2024", "", "", "", "", "", ""}));
    EXPECT_EQ(view.Table->RowCount(), 3);
    EXPECT_NEAR(double(view.Total), 5 + 14, 1e-9);
    EXPECT_EQ(ReadField(My().PurseTable(), 0, 2), "1003");
}

TEST_F(RowUpkeepTest, DeleteTransferRows)
{
    // Two equal transfers of 10 from the rouble purse to the dollar purse.
    TDataGrid& view = SetView(TagTransfer, {{"15.03.2024", "рубль", "1", "доллар", "2", "10", ""},
                                            {"15.03.2024", "рубль", "1", "доллар", "2", "20", ""}});
    // The first transfer was booked.
    WriteField(My().PurseTable()->GetRow(0), 2, QStringLiteral("990"));
    // At rate 2 the booked transfer took 10 roubles and gave 5 dollars: 1000 − 10 and 100 + 5.
    WriteField(My().PurseTable()->GetRow(1), 2, QStringLiteral("105"));

    // A refused question must leave the table untouched.
    FMessages.Answer(false);
    General().DeleteTransferRow(view, 1, true, true);
    EXPECT_EQ(view.Table->RowCount(), 2);
    FMessages.Answer(true);
    General().DeleteTransferRow(view, 1, true, true);
    // Both calls asked the question: the refused call and the accepted one.
    EXPECT_EQ(FMessages.Take(), QStringList({"confirm: Вы действительно хотите удалить строку?",
                                             "confirm: Вы действительно хотите удалить строку?"}));
    EXPECT_EQ(view.Table->RowCount(), 1);
    EXPECT_EQ(view.GridRowCount(), 2);
    // Deleting the booked transfer reverses it: 990 + 10 and 105 − 5.
    EXPECT_EQ(ReadField(My().PurseTable(), 0, 2), "1000");
    EXPECT_EQ(ReadField(My().PurseTable(), 1, 2), "100");

    // The last row keeps its date, the rest is emptied.
    General().DeleteTransferRow(view, 1, false, false);
    EXPECT_EQ(RowFields(view.Table.get(), 0), QStringList({"15.03.2024", "", "", "", "", "", ""}));
}

TEST_F(RowUpkeepTest, DeleteUsers)
{
    TMyType& my = My();
    TDataGrid& view = SetView(TagUser, {{"Аня", "База", "Администратор", "0"},
                                        {"Боря", "База", "Обычный пользователь", "0"},
                                        {"Вера", "База", "Обычный пользователь", "0"},
                                        {"", "", "", ""}});
    my.UserName = "Аня";

    // Without administrator rights the call beeps and informs, and it asks nothing.
    my.Administrator = false;
    General().DeleteUserRow(2, true);
    EXPECT_EQ(FMessages.Take(), QStringList({"beep", "info: У Вас отсутствуют права администратора!"}));

    my.Administrator = true;
    FMessages.Answer(false);
    General().DeleteUserRow(2, true);
    EXPECT_EQ(view.Table->RowCount(), 4);
    // The refused question was recorded by the previous call. For the logged-in user this call
    // gives only the error, without a question.
    General().DeleteUserRow(1, false);  // the logged-in user
    EXPECT_EQ(FMessages.Take(), QStringList({"confirm: Вы действительно хотите удалить пользователя?",
                                             "error: Активного пользователя удалять нельзя"}));
    // Grid row 4 is the empty input row, so no message is given even though asking is requested.
    General().DeleteUserRow(4, true);  // the empty last row: nothing
    EXPECT_TRUE(FMessages.Take().isEmpty());

    FMessages.Answer(true);
    // Accepted: Боря's row goes, the table keeps 3 rows and the grid shrinks from 5 to 4.
    General().DeleteUserRow(2, true);
    EXPECT_EQ(Column(view.Table.get(), 0), QStringList({"Аня", "Вера", ""}));
    EXPECT_EQ(view.GridRowCount(), 4);
}

TEST_F(RowUpkeepTest, KindColumnsAndCells)
{
    // Each kind is a table row: field 0 is the kind and the later fields are its names. In the
    // grid, a kind is a column and a field index is a grid row.
    TDataVidGrid& kinds = My().VidRashodView;
    kinds.Table = MakeRef<TMemTable>();
    Fill(kinds.Table.get(), {{"Еда", "Хлеб", "Сыр", "Чай"}, {"Дом", "Мыло"}, {"Авто"}});
    kinds.SetGridColCount(3);
    kinds.SetGridRowCount(5);

    // Deleting a column: the grid keeps 2 rows plus the levels still used.
    General().DeleteKindColumn(kinds, 0);
    EXPECT_EQ(Rows(kinds.Table.get()), QList<QStringList>({{"Дом", "Мыло"}, {"Авто"}}));
    EXPECT_EQ(kinds.GridColCount(), 2);
    EXPECT_EQ(kinds.GridRowCount(), 3);
    // After the last kind goes, the grid still has 3 rows and Texts falls back to a single entry.
    General().DeleteKindColumn(kinds, 1);
    General().DeleteKindColumn(kinds, 0);
    EXPECT_EQ(kinds.Table->RowCount(), 0);
    EXPECT_EQ(kinds.GridRowCount(), 3);
    EXPECT_EQ(kinds.Texts, QStringList({"Имя"}));

    // Cells: the names below move up; the question only for a name.
    Fill(kinds.Table.get(), {{"Еда", "Хлеб", "Сыр", "Чай"}, {"Дом", "Мыло"}});
    kinds.SetGridColCount(2);
    kinds.SetGridRowCount(5);
    // Grid row 1 of column 0 is "Хлеб". The names below it move up, and this unconfirmed variant
    // asks nothing.
    General().DeleteKindCell(kinds, 0, 1);
    EXPECT_EQ(RowFields(kinds.Table.get(), 0), QStringList({"Еда", "Сыр", "Чай"}));
    FMessages.Answer(false);
    // Grid row 2 is now "Чай". A refused question keeps it.
    General().DeleteKindCellConfirmed(kinds, 0, 2);
    EXPECT_EQ(RowFields(kinds.Table.get(), 0), QStringList({"Еда", "Сыр", "Чай"}));
    FMessages.Answer(true);
    General().DeleteKindCellConfirmed(kinds, 0, 2);
    EXPECT_EQ(RowFields(kinds.Table.get(), 0), QStringList({"Еда", "Сыр"}));
    EXPECT_EQ(FMessages.Take().size(), 2);
    // The second-to-last grid row is now empty in every kind: the grid
    // loses its last row.
    EXPECT_EQ(kinds.GridRowCount(), 4);
    // The kind Дом has no field 3, so there is nothing to delete and nothing to ask.
    General().DeleteKindCellConfirmed(kinds, 1, 3);  // no name there: no question
    EXPECT_TRUE(FMessages.Take().isEmpty());

    // The entry row: a name at the last level asks for one more row.
    kinds.SetGridRowCount(3);
    // Дом gets a name at grid row 2, the last of 3 grid rows, so the grid needs one more empty row
    // for entry.
    WriteField(kinds.Table->GetRow(1), 2, QStringLiteral("Ведро"));
    General().EnsureEmptyKindRow(kinds);
    EXPECT_EQ(kinds.GridRowCount(), 4);
    // Row 3 is already empty, so the grid does not grow again.
    General().EnsureEmptyKindRow(kinds);
    EXPECT_EQ(kinds.GridRowCount(), 4);
    EXPECT_FALSE(General().IsRowEmpty(TagBaseVidRashod, 2));
    EXPECT_TRUE(General().IsRowEmpty(TagVidPlan, 3));
}

TEST_F(RowUpkeepTest, EmptyRowsOfBasesAndRepayments)
{
    TMyType& my = My();
    my.BaseUserTable = MakeRef<TMemTable>();
    Fill(my.BaseUserTable.get(), {{"Дом"}});
    General().RefreshGrid(TagBaseUser);
    // The second refresh finds the appended empty row and adds no other, so exactly one one-field
    // row follows "Дом".
    General().RefreshGrid(TagBaseUser);
    EXPECT_EQ(Rows(my.BaseUserTable.get()), QList<QStringList>({{"Дом"}, {""}}));

    TDataGrid repayments;
    // Set up directly, because ViewByTag gives no repayment view until one is shown.
    SetupTableView(repayments, TagVozvrat);
    General().EnsureEmptyRepaymentRow(repayments);
    EXPECT_EQ(repayments.Table->RowCount(), 1);
    Fill(repayments.Table.get(), {{"01.03.2024", "5", "рубль", ""}});
    My().SwitchCurrentView(&repayments);
    // The refresh works on the current view. The filled repayment row gets a following row of 4
    // empty fields, and the grid counts the title plus 2 rows.
    General().RefreshGrid(TagVozvrat);
    EXPECT_EQ(repayments.Table->RowCount(), 2);
    EXPECT_EQ(ReadFieldCount(repayments.Table->GetRow(1)), 4);
    EXPECT_EQ(repayments.GridRowCount(), 3);
}

// Every new debt row gets a repayment table whose file is named after the
// index its hidden field holds: Debt/debt0, Debt/debt1 ... and no others.
TEST_F(RowUpkeepTest, DebtRowsGetRepaymentTables)
{
    // The repayment files are written under this temporary base folder.
    QTemporaryDir dir;
    TMyType& my = My();
    my.DataRoot = dir.path();
    my.BaseFolder = dir.path() + "/BASE/Дом";
    TDataGrid& debts = SetView(TagDolg, {});
    my.SwitchCurrentView(&debts);

    General().RefreshGrid(TagDolg);
    ASSERT_EQ(debts.Table->RowCount(), 1);
    // The input row already has all 10 fields, and hidden field 9 holds index 0.
    EXPECT_EQ(ReadFieldCount(debts.Table->GetRow(0)), 10);
    EXPECT_EQ(ReadField(debts.Table.get(), 0, 9), "0");
    // Each round fills the key columns 0 to 2 of the newest input row, so the refresh appends the
    // next row with the next index.
    for (int r = 1; r <= 3; ++r) {
        TTableRow* row = debts.RowOf(r);
        WriteField(row, 0, QStringLiteral("дано в долг"));
        WriteField(row, 1, QStringLiteral("01.03.2024"));
        WriteField(row, 2, QStringLiteral("01.04.2024"));
        General().RefreshGrid(TagDolg);
    }
    ASSERT_EQ(debts.Table->RowCount(), 4);
    EXPECT_EQ(Column(debts.Table.get(), 9), QStringList({"0", "1", "2", "3"}));
    // One repayment table for each debt row, including the unfilled input row.
    ASSERT_EQ(my.Repayments.size(), 4u);
    EXPECT_EQ(my.Repayments[2]->FileName, "Debt/debt2");
    EXPECT_EQ(my.Repayments[2]->Tag, TagVozvrat);
    EXPECT_EQ(my.Repayments[2]->Layout, "DICN");
    // A repayment view has no last column. Each table starts with just its input row.
    EXPECT_EQ(my.Repayments[2]->LastCol, -1);
    EXPECT_EQ(my.Repayments[2]->Table->RowCount(), 1);
    EXPECT_EQ(Entries(my.BaseFolder + "/Debt"), QStringList({"debt0", "debt1", "debt2", "debt3"}));

    // A hidden field that names no possible debt creates nothing.
    EXPECT_FALSE(General().EnsureRepaymentTable(2000000000));
    // An index that already has a table succeeds without adding another.
    EXPECT_TRUE(General().EnsureRepaymentTable(3));
    EXPECT_EQ(my.Repayments.size(), 4u);

    // Freed on a base switch; a current view among them is let go.
    my.RepaymentShown = 1;
    my.SwitchCurrentView(my.Repayments[1].get());
    EXPECT_EQ(my.ViewByTag(TagVozvrat), my.Repayments[1].get());
    // Freeing also clears the current view, which pointed at a freed table, and resets
    // RepaymentShown to −1.
    General().FreeRepaymentTables();
    EXPECT_TRUE(my.Repayments.empty());
    EXPECT_EQ(my.CurrentView(), nullptr);
    EXPECT_EQ(my.RepaymentShown, -1);
}

TEST_F(RowUpkeepTest, LookUps)
{
    TDataGrid& view = SetView(TagRashod, {{"15.03.2024", "Еда", "Хлеб"}, {"15.03.2024", "", ""}});
    // Grid row 2 has a blank kind and name, so its number is returned.
    EXPECT_EQ(General().FindRowWithoutName(view), 2);
    WriteField(view.RowOf(2), 2, QStringLiteral("x"));
    EXPECT_EQ(General().FindRowWithoutName(view), -1);
    TDataGrid& purses = My().PurseView;
    EXPECT_EQ(General().FindRowWithoutName(purses), -1);  // no kind column
    EXPECT_FALSE(General().IsRowEmpty(TagRashod, 1));
    // The kind column was already blank, so clearing the date and the name leaves the row empty.
    WriteField(view.RowOf(2), 0, QString());
    WriteField(view.RowOf(2), 2, QString());
    EXPECT_TRUE(General().IsRowEmpty(TagRashod, 2));
    WriteField(view.RowOf(2), 3, QStringLiteral(" "));
    EXPECT_FALSE(General().IsRowEmpty(TagRashod, 2));  // a blank is not the empty text

    const TMemTable* p = My().PurseTable();
    // Row 0 is skipped, and the purse "доллар" is found at row 1.
    EXPECT_EQ(General().FindOtherRowByField(p, "доллар", 0, 0), 1);
    EXPECT_EQ(General().FindOtherRowByField(p, "доллар", 1, 0), -1);
    // The comparison is case-sensitive, so "Доллар" matches nothing.
    EXPECT_EQ(General().FindOtherRowByField(p, "Доллар", -1, 0), -1);
    RefPtr<TMemTable> kinds = MakeRef<TMemTable>();
    Fill(kinds.get(), {{"Еда", "Хлеб", "Сыр", "Хлеб"}});
    // Field 1 is skipped, and the repeated "Хлеб" is found at field 3.
    EXPECT_EQ(General().FindOtherFieldInRow(kinds.get(), "Хлеб", 1, 0), 3);
    EXPECT_EQ(General().FindOtherFieldInRow(kinds.get(), "Еда", -1, 0), -1);  // field 0 is the kind
    // "Сыр" appears only in the skipped field 2.
    EXPECT_EQ(General().FindOtherFieldInRow(kinds.get(), "Сыр", 2, 0), -1);
}

TEST_F(RowUpkeepTest, DebtShowFlagAndFilterFlags)
{
    TDataGrid& debts = SetView(TagDolg, {{"дано в долг", "", "", "", "10", "", "", "", ""},
                                         {"дано в долг", "", "", "", "", "", "", "", ""},
                                         {"дано в долг", "", "", "", "10", "", "", "отображать", ""}});
    // A debt with a sum and no flag gets "не отображать". A debt without a sum stays blank, and a
    // flag that is already set is kept.
    for (int r = 1; r <= 3; ++r)
        General().DefaultDebtShowFlag(debts, r);
    EXPECT_EQ(Column(debts.Table.get(), 7), QStringList({"не отображать", "", "отображать"}));

    for (TDataGrid* v : My().OperationViews()) {
        v->FilterActive = true;
        v->FilterMode = 3;
    }
    My().TransferView.FilterActive = true;
    // Each operation view loses its filter and its mode. The transfer view's flag must stay as it
    // was.
    General().ClearTableFilterFlags();
    for (TDataGrid* v : My().OperationViews()) {
        EXPECT_FALSE(v->FilterActive);
        EXPECT_EQ(v->FilterMode, 0);
    }
    EXPECT_TRUE(My().TransferView.FilterActive);
}
