/*
 * Keeps each debt's repayments in a numbered table of their own, Debt/debtN, which the debt row
 * names in its DolgRepaymentField. The code loads, converts, saves and renumbers these tables,
 * shows the current debt's table in the repayment grid, and books every change into purse balances
 * and the lent and borrowed repaid tables. All booking goes through TBookings: callers first take
 * the old values out with sign -1, then put the new ones in with +1, and Apply writes only the
 * per-purse net difference. A single TDolgClass exists between DolgUnit_Initialize and the
 * matching DolgUnit_Finalize, and DolgClass() is only valid in that span.
 */
#include "DolgUnit.h"
#include "DolgPage.h"

#include "AmountText.h"
#include "CalculationResultsUnit.h"
#include "GeneralUnit.h"
#include "GeneralUnitUi.h"
#include "ModelMessages.h"
#include "ModelTexts.h"
#include "MyTypeUnit.h"
#include "OperationsWithNumbers_Unit.h"
#include "Operations_Table_Grid_Unit.h"
#include "PathBaseUnit.h"
#include "PurseTexts.h"
#include "SaveLoadBase.h"

#include "LabelW.h"
#include "kdMemTable.h"
#include "kdTextLiteral.h"
#include "vclGrids.h"
#include "winFileAPI.h"
#include "wpExceptions.h"
#include "wpFileUtils.h"

#include <QPointer>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Counts Initialize calls that Finalize has not yet balanced. The instance lives while the count
// is above zero.
int GUnitCount = 0;
std::unique_ptr<TDolgClass> GInstance;
// A QPointer, so it clears itself when the caption label is destroyed.
QPointer<TLabelW> GCaptionLabel;

TCalculationResults& Calc()
{
    return CalculationResults();
}

bool IsNotBlank(const QString& text)
{
    return OperationsWithNumbers().IsNotBlank(text);
}

// A debt changes purse balances only when its flag field equals the DebtShown text exactly. The
// repaid totals are booked whatever the flag says.
bool IsShown(const QString& flag)
{
    return flag == QStringView(ModelTexts::DebtShown);
}

// What a debt (or one repayment) books, gathered per purse so that a change
// is written once as old-to-new difference rather than as two round trips
// through the balance texts.
class TBookings {
public:
    // Repeated calls for one purse add up into one entry, so a change that takes 100 out and puts
    // 100 back nets to zero.
    void Balance(const QString& purse, long double delta) { Add(FBalance, purse, delta); }
    // Lent and borrowed repayments are summed into separate lists, because they go to separate
    // repaid tables.
    void Repaid(bool lent, const QString& purse, long double delta) { Add(lent ? FLent : FBorrowed, purse, delta); }

    // The debt itself (rule 1) and, with repayments, every repayment (rules
    // 2 and 3); sign -1 takes them out.
    void Debt(const QString& category, const QString& flag, const QString& purse, const QString& amount,
              const TMemTable* repayments, long double sign, bool balances = true)
    {
        // Worked example for a lent debt of 100 from purse A with sign +1: A's balance gets -100,
        // since the money left the purse. With sign -1 it gets +100. A borrowed debt books the
        // opposite sign.
        const bool lent = TCalculationResults::IsLent(category);
        const bool shown = IsShown(flag);
        long double a;
        // With balances false, only the repaid tables are touched. An unknown purse or an amount
        // that does not parse books no debt, but its repayments are still booked.
        if (balances && shown && Calc().IsKnownPurse(purse) && Calc().NumberOf(amount, a))
            Balance(purse, sign * (lent ? -a : a));
        // A null table means rule 1 only, as used when only the debt's own sum or purse changes.
        if (!repayments)
            return;
        // Repayment rows hold the amount in field 1 and the purse in field 2.
        for (int32_t i = 0; i < repayments->RowCount(); ++i)
            Repayment(lent, shown, ReadField(repayments, i, 2), ReadField(repayments, i, 1), sign, balances);
    }

    void Repayment(bool lent, bool shown, const QString& purse, const QString& amount, long double sign,
                   bool balances = true)
    {
        long double a;
        // An unknown purse or an unreadable amount books nothing at all, neither a balance nor a
        // repaid total.
        if (!Calc().IsKnownPurse(purse) || !Calc().NumberOf(amount, a))
            return;
        // A repayment of a lent debt brings money back (+a), while one of a borrowed debt pays it
        // out (-a). The repaid table always gets sign*a, shown or not.
        if (balances && shown)
            Balance(purse, sign * (lent ? a : -a));
        Repaid(lent, purse, sign * a);
    }

    // Writes the differences: balances with the general float text, the
    // repaid tables by purse name; then the totals that follow from them.
    void Apply()
    {
        // EnsureTotalsTables runs first so the lent and borrowed repaid tables exist before rows
        // are added to them.
        TMyType& my = MyType();
        my.EnsureTotalsTables();
        bool balances = false;
        // Zero differences are skipped, so an edit that nets to nothing writes no balance and
        // needs no SumPurses.
        for (const auto& [purse, delta] : FBalance)
            if (delta != 0) {
                Calc().AdjustPurseBalance(my.PurseTable(), purse, TagDolg, delta);
                balances = true;
            }
        for (const auto& [purse, delta] : FLent)
            AddToPurseRow(my.LentRepaidPurse.get(), purse, delta);
        for (const auto& [purse, delta] : FBorrowed)
            AddToPurseRow(my.BorrowedRepaidPurse.get(), purse, delta);
        // The debt totals are summed again whenever any repaid entry was gathered, even one whose
        // net came to zero.
        if (!FLent.empty() || !FBorrowed.empty())
            Calc().SumDebtTotals();
        if (balances)
            GeneralClass().SumPurses();
    }

    // Column 0 holds the purse name and column 1 the amount. A zero delta or a missing table
    // leaves the table as it is.
    static void AddToPurseRow(TMemTable* table, const QString& purse, long double delta)
    {
        if (!table || delta == 0)
            return;
        int32_t i = Calc().FindPurseRow(table, purse);
        if (i < 0) {
            // The repaid tables follow the purse table; a purse added since
            // gets its row here.
            TTableRow* row = AppendEmptyRow(table, 2);
            if (!row)
                return;
            WriteField(row, 0, purse);
            i = table->RowCount() - 1;
        }
        // The sum starts at 0, so an unreadable stored amount is treated as 0 when the delta is
        // added.
        long double v = 0;
        Calc().NumberOf(ReadField(table, i, 1), v);
        v += delta;
        // A sum that is not finite, for example after an overflow, is not written, and the row
        // keeps its old text.
        if (std::isfinite(v))
            WriteField(table->GetRow(i), 1, FormatGeneral(v));
    }

private:
    using TList = std::vector<std::pair<QString, long double>>;
    // A linear search, which keeps the lists in the order the purses first appeared.
    static void Add(TList& list, const QString& purse, long double delta)
    {
        for (auto& [p, d] : list)
            if (p == purse) {
                d += delta;
                return;
            }
        list.emplace_back(purse, delta);
    }
    TList FBalance, FLent, FBorrowed;
};

// Rule 4 for one repayment row: the record's own per-purse totals and total.
void BookOnRecord(TDataGrid& record, const QString& purse, const QString& amount, long double sign)
{
    long double a;
    if (!Calc().IsKnownPurse(purse) || !Calc().NumberOf(amount, a))
        return;
    // EnsureStores must run before PurseTotals is used.
    record.EnsureStores();
    TBookings::AddToPurseRow(record.PurseTotals.get(), purse, sign * a);
    record.Total += sign * a * Calc().PurseRate(purse);
}

// The folders the table paths are built from.
TTableFolders Folders()
{
    const TMyType& my = MyType();
    return TTableFolders{my.DataRoot, my.BaseFolder};
}

// For example, index 3 gives "Debt/debt3". This name is both the record's FileName and the table
// name handed to TablePath.
QString RepaymentTableName(int32_t index)
{
    return QStringLiteral("Debt/debt") + QString::number(index);
}

// Keeps an empty input row at the end and sizes the grid and the row map.
void FinishRepaymentRecord(TDataGrid& record)
{
    TMemTable* table = record.Table.get();
    // An empty table gets one blank row of VozvratFieldCount fields, so there is always a row to
    // type into.
    if (table->RowCount() == 0)
        AppendEmptyRow(table, VozvratFieldCount);
    GeneralClass().EnsureEmptyRepaymentRow(record);
    record.RowCount = table->RowCount();
    record.SetGridRowCount(table->RowCount() + 1);
    record.ResetRowMap(table->RowCount() + 1);
}

void ReportRenameFailure(const QString& path)
{
    ModelMessages().ShowError(T(ModelTexts::RenameFailed) + QLatin1Char('"') + path + QLatin1Char('"') +
                              QLatin1Char('\n') + T(ModelTexts::RenumberStopped));
}

// Debts and repayments in a purse the purse list does not hold (a purse
// renamed or deleted while their table could not be read, a file from
// elsewhere) count for no purse, and their remainders cannot be computed:
// the user hears which tables and purses, once per load.
void TellUnknownPurses(const TDataGrid& debts)
{
    const TMyType& my = MyType();
    const TMemTable* rows = debts.Table.get();
    QStringList lines;
    auto note = [&lines](const QString& table, const TTableRow* row, int col) {
        const QString purse = ReadField(row, col);
        if (FieldUnreadable(row, col) || !IsNotBlank(purse) || Calc().IsKnownPurse(purse))
            return;
        const QString line = table + QStringLiteral(": \"") + purse + QLatin1Char('"');
        if (!lines.contains(line))
            lines << line;
    };
    const std::vector<int32_t> tables = RepaymentTablesOfRows(rows);
    for (int32_t r = 0; rows && r < rows->RowCount(); ++r) {
        note(T(TableTraits(TagDolg).FileName), rows->GetRow(r), debts.PurseCol());
        // The list of table numbers holds one entry per debt row, so it is indexed by the row
        // number r.
        const int32_t index = tables[size_t(r)];
        const TDataGrid* record = my.RepaymentView(index);
        for (int32_t k = 0; record && record->Table && k < record->Table->RowCount(); ++k)
            note(RepaymentTableName(index), record->Table->GetRow(k), TableTraits(TagVozvrat).PurseCol);
    }
    if (lines.isEmpty())
        return;
    QStringList text{T(PurseTexts::UnknownPurseRows)};
    text << FileListLines(lines) << T(PurseTexts::UnknownPurseRowsKept) << T(PurseTexts::UnknownPurseRowsAdvice);
    ModelMessages().ShowInfo(text.join(QLatin1Char('\n')));
}

} // namespace

// ---------------------------------------------------------------------------
// Files

bool TDolgClass::RepaymentFolder(QString& folder)
{
    // The output folder is cleared first, so it is empty whenever false is returned.
    folder.clear();
    const TMyType& my = MyType();
    if (my.BaseFolder.isEmpty())
        return false;
    const QString path = JoinPath(my.BaseFolder, QStringLiteral("Debt"));
    // The folder is BaseFolder/Debt, created when it is missing, and checked again after creation
    // before it is used.
    if (!IsExistingFolder(path) && !CreateFolderPath(path))
        return false;
    if (!IsExistingFolder(path))
        return false;
    folder = path;
    return true;
}

// Gives the file path folder/debtN, which the renumbering renames and deletes directly.
QString TDolgClass::RepaymentFileName(const QString& folder, int32_t index)
{
    return JoinPath(folder, QStringLiteral("debt") + QString::number(index));
}

// Returns the smallest number that no debt row names, whose record in memory holds at most one
// row, and that has no file on disk. Example: rows name 0 and 2, and no record or file takes 1, so
// the result is 1.
bool TDolgClass::FreeRepaymentIndex(const TMemTable* debts, int32_t& index)
{
    index = -1;
    QString folder;
    if (!RepaymentFolder(folder))
        return false;
    const std::vector<int32_t> tables = RepaymentTablesOfRows(debts);
    const TMyType& my = MyType();
    // Checking tables.size()+1 candidates covers the case where the rows take every smaller
    // number.
    for (int32_t i = 0; i <= int32_t(tables.size()); ++i) {
        if (std::find(tables.begin(), tables.end(), i) != tables.end())
            continue;
        const TDataGrid* record = my.RepaymentView(i);
        if (record && record->Table && record->Table->RowCount() > 1)
            continue;
        if (IsExistingFile(RepaymentFileName(folder, i)))
            continue;
        index = i;
        return true;
    }
    return false;
}

// Returns -1 for a missing table or a row out of range. Otherwise it returns the row's table
// number, which can itself be -1 when the row cannot own a table.
int32_t TDolgClass::RepaymentIndexOf(const TMemTable* debts, int32_t tableRow)
{
    if (!debts || tableRow < 0 || tableRow >= debts->RowCount())
        return -1;
    return RepaymentTablesOfRows(debts)[size_t(tableRow)];
}

// ---------------------------------------------------------------------------
// Loading and saving

bool TDolgClass::LoadRepaymentTables(TDataGrid& debts, int k)
{
    TMyType& my = MyType();
    FreeRepaymentTables();
    QString folder;
    if (!RepaymentFolder(folder))
        return false;
    // One record per debt row, and at least one even without debts, so index 0 exists after a
    // successful load.
    const int32_t count = debts.Table ? std::max<int32_t>(debts.Table->RowCount(), 1) : 1;
    for (int32_t i = 0; i < count; ++i) {
        my.Repayments.push_back(std::make_unique<TDataGrid>());
        GeneralClass().InitRepaymentGrid(*my.Repayments.back(), LayoutByTag(TagVozvrat), i);
    }
    // A blank row (the input row) keeps the table of its number written in,
    // unless another row names that table.
    if (TMemTable* rows = debts.Table.get()) {
        const std::vector<int32_t> tables = RepaymentTablesOfRows(rows);
        // The number is written in only where the row's own number is the table it would get.
        // Example: blank row 2 that no other row claims gets "2".
        for (int32_t r = 0; r < rows->RowCount(); ++r)
            if (tables[size_t(r)] == r && !IsNotBlank(ReadField(rows, r, DolgRepaymentField)))
                WriteField(rows->GetRow(r), DolgRepaymentField, QString::number(r));
    }

    // When the old inline repayments were converted, the records are already filled from the rows,
    // so no file is read.
    if (!CheckRepaymentTable(debts, k) && debts.Table) {
        const TMemTable* rows = debts.Table.get();
        const std::vector<int32_t> tables = RepaymentTablesOfRows(rows);
        for (int32_t r = 0; r < rows->RowCount(); ++r) {
            const int32_t index = tables[size_t(r)];
            // A number beyond the records is skipped. For example, 3 rows with one naming table 7
            // leave that row without a loaded table.
            if (index < 0 || index >= int32_t(my.Repayments.size()))
                continue;
            TDataGrid& record = *my.Repayments[size_t(index)];
            QString path;
            if (!PathBase().TablePath(Folders(), RepaymentTableName(index), false, path))
                continue;
            QString kept;
            // The result value tells Damaged and Unreadable apart, and kept receives the path of a
            // damaged file that was set aside.
            const TTableLoadResult result = LoadTableFile(record.Table.get(), path, &kept);
            if (result == TTableLoadResult::Damaged || result == TTableLoadResult::Unreadable) {
                ModelMessages().Beep();
                const QString title = T(ModelTexts::BaseWord) + T(ModelTexts::TableNameVozvrat);
                ModelMessages().ShowInfo(result == TTableLoadResult::Damaged
                                             ? title + T(ModelTexts::DamagedSuffix) + QLatin1Char('\n') +
                                                   KeptAsideLine(kept)
                                             : title + T(ModelTexts::UnreadableSuffix) + QLatin1Char('\n') +
                                                   T(ModelTexts::FileNotOverwritten));
                // A bad file leaves an empty record. FinishRepaymentRecord then gives it a single
                // input row.
                record.Table->Clear();
            }
            FinishRepaymentRecord(record);
        }
    }
    TellUnknownPurses(debts);
    // Rules 3 and 4 and the remainders from the rows: the recalculation
    // already does exactly that for the debts view.
    if (debts.Table)
        Calc().RecalculateTable(debts);
    // On show: the first debt row's repayments (its index need not be 0 once
    // the rows were sorted and saved); 0 without debts.
    int32_t first = RepaymentIndexOf(debts.Table.get(), 0);
    // Falls back to 0 when the first row owns no table in memory, for example -1.
    if (!my.RepaymentView(first))
        first = 0;
    my.RepaymentShown = first;
    if (TDataGrid* shown = my.RepaymentView(first))
        shown->Repaint();
    return true;
}

bool TDolgClass::CheckRepaymentTable(TDataGrid& debts, int k)
{
    TMyType& my = MyType();
    TMemTable* rows = debts.Table.get();
    if (!rows || rows->RowCount() == 0)
        return false;
    // The loader keeps what a row holds, so the repayment written inline by
    // the previous version is still in fields k..k+2 of the very row it
    // belongs to, whatever order the rows were sorted into.
    bool previous = false;
    // The old layout is recognised when any single row has more than k+2 fields.
    for (int32_t r = 0; r < rows->RowCount() && !previous; ++r)
        previous = ReadFieldCount(rows->GetRow(r)) > k + 2;
    if (!previous)
        return false;
    // The folder is not emptied first: files there are rewritten by the next
    // save, and nothing is deleted that might still be wanted.
    TBookings bookings;
    // Row n gets record n and table number n, whatever the row held before.
    for (int32_t n = 0; n < rows->RowCount() && n < int32_t(my.Repayments.size()); ++n) {
        TTableRow* row = rows->GetRow(n);
        TDataGrid& record = *my.Repayments[size_t(n)];
        record.Table->Clear();
        // A row with a blank category gets an empty record. Only a filled row with the extra
        // fields gives a repayment row.
        if (IsNotBlank(ReadField(row, DolgCategoryCol)) && ReadFieldCount(row) > k + 2) {
            TTableRow* pay = AppendEmptyRow(record.Table.get(), VozvratFieldCount);
            for (int f = 0; f < 3; ++f)
                WriteField(pay, f, ReadField(row, k + f));
            // Rule 2 here; rules 3 and 4 come with the recalculation after the load.
            bookings.Repayment(TCalculationResults::IsLent(ReadField(row, DolgCategoryCol)),
                               IsShown(ReadField(row, DolgShowFlagCol)), ReadField(pay, 2), ReadField(pay, 1), 1);
        }
        FinishRepaymentRecord(record);
        // The row is rewritten as the fields ReadableFields returns for k, followed by n, its new
        // table number.
        QStringList fields = ReadableFields(row, k);
        fields.append(QString::number(n));
        WriteTextFields(row, fields);
    }
    // One Apply for all converted rows, so each purse is written once.
    bookings.Apply();
    return true;
}

bool TDolgClass::SaveRepaymentTables(TDataGrid& debts, int highestIndex)
{
    TMyType& my = MyType();
    // Without a debts table there is nothing to save, and that counts as success.
    if (!debts.Table)
        return true;
    QString folder;
    if (!RepaymentFolder(folder))
        return false;
    bool ok = true;
    const TMemTable* rows = debts.Table.get();
    const std::vector<int32_t> tables = RepaymentTablesOfRows(rows);
    for (int32_t r = 0; r < rows->RowCount(); ++r) {
        const int32_t index = tables[size_t(r)];
        if (index < 0)
            continue;
        // A negative highestIndex means no upper limit. Records that no row names are never
        // written.
        if ((highestIndex >= 0 && index > highestIndex) || index >= int32_t(my.Repayments.size()))
            continue;
        const TDataGrid& record = *my.Repayments[size_t(index)];
        if (!record.Table)
            continue;
        // Rows with nothing typed in stay out of the file; anything typed
        // stays, and a field that cannot be read keeps its stored bytes.
        const auto typed = [](const TTableRow& row) {
            for (int f = 0; f < 3; ++f)
                if (FieldUnreadable(&row, f) || IsNotBlank(ReadField(&row, f)))
                    return true;
            return false;
        };
        QString path;
        if (!PathBase().TablePath(Folders(), RepaymentTableName(index), false, path) ||
            !SaveTableFile(record.Table.get(), path, typed))
            ok = false;
    }
    return ok;
}

void TDolgClass::FreeRepaymentTables()
{
    GeneralClass().FreeRepaymentTables();
}

// ---------------------------------------------------------------------------
// Deleting a debt

void TDolgClass::UnbookRepayments(const TTableRow* debt, TDataGrid& repayments, bool adjust)
{
    // With adjust false, purse balances stay as they are, but the repaid totals are still taken
    // out.
    if (!debt || !repayments.Table)
        return;
    TBookings b;
    const bool lent = TCalculationResults::IsLent(ReadField(debt, DolgCategoryCol));
    const bool shown = IsShown(ReadField(debt, DolgShowFlagCol));
    for (int32_t i = 0; i < repayments.Table->RowCount(); ++i)
        b.Repayment(lent, shown, ReadField(repayments.Table.get(), i, 2), ReadField(repayments.Table.get(), i, 1), -1,
                    adjust);
    b.Apply();
}

void TDolgClass::UnbookDebt(const TTableRow* debt)
{
    if (!debt)
        return;
    // Only rule 1: the row's lent and running totals leave through the row
    // deletion itself (TGeneralClass::DeleteTableRow); taking them out here
    // too would count them twice.
    TBookings b;
    const TDataGrid& debts = MyType().DolgView;
    b.Debt(ReadField(debt, DolgCategoryCol), ReadField(debt, DolgShowFlagCol), ReadField(debt, debts.PurseCol()),
           ReadField(debt, debts.SumCol), nullptr, -1);
    b.Apply();
}

void TDolgClass::ReleaseDebtRow(TDataGrid& debts, int gridRow, bool adjust)
{
    // Everything is read while the row and its record still exist. The renumbering below erases
    // the record and shifts the other rows' numbers.
    const int32_t tableRow = debts.TableRowOf(gridRow);
    const TTableRow* debt = debts.RowOf(gridRow);
    if (!debt)
        return;
    const int32_t index = RepaymentIndexOf(debts.Table.get(), tableRow);
    if (TDataGrid* record = MyType().RepaymentView(index))
        UnbookRepayments(debt, *record, adjust);
    if (adjust)
        UnbookDebt(debt);
    // Renumbering runs only for a table that exists in memory.
    if (index >= 0 && index < int32_t(MyType().Repayments.size()))
        RenumberRepaymentFiles(index);
}

bool TDolgClass::RenumberRepaymentFiles(int32_t index)
{
    TMyType& my = MyType();
    // count is taken before the erase. It is the number of records, and the highest file index
    // considered is count-1.
    const int32_t count = int32_t(my.Repayments.size());
    if (index < 0 || index >= count)
        return false;
    QString folder;
    if (!RepaymentFolder(folder)) {
        ModelMessages().ShowError(T(ModelTexts::FolderNotCreated) + QLatin1Char('"') +
                                  JoinPath(my.BaseFolder, QStringLiteral("Debt")) + QLatin1Char('"'));
        return false;
    }

    // Memory first: the records after the deleted one move down one place
    // (the record objects themselves, so a view pointing at one stays valid;
    // no table is copied into its neighbour as TDolgClass::CopyTable would).
    TDataGrid* removed = my.Repayments[size_t(index)].get();
    // The current view is moved to the debts view before the record's stores are released and the
    // record is destroyed.
    if (my.CurrentView() == removed)
        my.SwitchCurrentView(&my.DolgView);
    removed->ReleaseStores();
    my.Repayments.erase(my.Repayments.begin() + index);
    for (int32_t i = index; i < int32_t(my.Repayments.size()); ++i)
        my.Repayments[size_t(i)]->FileName = RepaymentTableName(i);
    // Example with index 1: a shown table 3 becomes 2, and a shown table 1 is no longer shown
    // (-1).
    if (my.RepaymentShown > index)
        --my.RepaymentShown;
    else if (my.RepaymentShown == index)
        my.RepaymentShown = -1;
    if (TMemTable* rows = my.DolgView.Table.get())
        for (int32_t r = 0; r < rows->RowCount(); ++r) {
            int32_t i;
            // Only numbers above the removed one move down. Example: 2 becomes 1 and 3 becomes 2,
            // while 0 and 1 stay.
            if (ParseRepaymentIndex(ReadField(rows, r, DolgRepaymentField), i) && i > index)
                WriteField(rows->GetRow(r), DolgRepaymentField, QString::number(i - 1));
        }
    my.DolgView.Repaint();

    // Then the files, lowest first, each step one atomic rename over the
    // name below: at any moment every repayment file is on disk under one
    // name, so a failure half-way loses none of them. The deleted debt's
    // file is the only one replaced.
    TFileAPI& api = FileAPI();
    // Example with count 4 and index 1: debt2 replaces debt1, debt3 replaces debt2, and then debt3
    // is deleted.
    for (int32_t i = index; i < count - 1; ++i) {
        const QString from = RepaymentFileName(folder, i + 1);
        const QString to = RepaymentFileName(folder, i);
        if (IsExistingFile(from)) {
            if (!api.MoveFileEx(from, to, MOVEFILE_REPLACE_EXISTING)) {
                ReportRenameFailure(from);
                // The first failure stops the file steps. The renumbering in memory stays as it
                // was done.
                return false;
            }
        } else if (IsExistingFile(to) && !api.DeleteFile(to)) {
            // The record has no file: an old one under its name must not come back at the next load.
            ReportRenameFailure(to);
            return false;
        }
    }
    // The highest number is left free after the shift, so any file still under it is removed.
    const QString last = RepaymentFileName(folder, count - 1);
    if (IsExistingFile(last) && !api.DeleteFile(last)) {
        ReportRenameFailure(last);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Changing a debt

void TDolgClass::ApplyDebtChange(TDataGrid& debts, int gridRow, int col, const QString& oldValue,
                                 const QString& newValue)
{
    const TTableRow* row = debts.RowOf(gridRow);
    // A missing row or an unchanged value books nothing.
    if (!row || oldValue == newValue)
        return;
    if (col == DolgCategoryCol) {
        ApplyDebtKindChange(debts, gridRow, oldValue);
        return;
    }
    if (col == DolgShowFlagCol) {
        ApplyShowFlagChange(debts, gridRow, oldValue);
        return;
    }
    // Columns other than category, flag, sum and purse do not affect any booking.
    if (col != debts.SumCol && col != debts.PurseCol())
        return;
    const QString category = ReadField(row, DolgCategoryCol);
    const QString flag = ReadField(row, DolgShowFlagCol);
    // Only the edited column takes the old value. The other column is read from the row as it now
    // stands.
    const QString oldSum = col == debts.SumCol ? oldValue : ReadField(row, debts.SumCol);
    const QString oldPurse = col == debts.PurseCol() ? oldValue : ReadField(row, debts.PurseCol());
    TBookings b;
    // Rule 1 only, because the repayments carry their own purses and amounts. Example, lent and
    // shown, sum 100 changed to 150 in purse A: +100 then -150, so A gets -50.
    b.Debt(category, flag, oldPurse, oldSum, nullptr, -1);
    b.Debt(category, flag, ReadField(row, debts.PurseCol()), ReadField(row, debts.SumCol), nullptr, 1);
    b.Apply();
    GeneralClass().SumPurses();
}

void TDolgClass::ApplyDebtKindChange(TDataGrid& debts, int gridRow, const QString& oldCategory)
{
    const TTableRow* row = debts.RowOf(gridRow);
    if (!row)
        return;
    // The kind decides the sign of the debt and of every repayment, and which repaid table they
    // belong to, so the whole table is booked out and in again.
    const TDataGrid* record = MyType().RepaymentView(RepaymentIndexOf(debts.Table.get(), debts.TableRowOf(gridRow)));
    const TMemTable* pays = record ? record->Table.get() : nullptr;
    const QString flag = ReadField(row, DolgShowFlagCol);
    const QString purse = ReadField(row, debts.PurseCol());
    const QString sum = ReadField(row, debts.SumCol);
    TBookings b;
    // Example: lent turns into borrowed, debt 100 in A, repayment 30 in B. A gets +200, B gets
    // -60, lent repaid B gets -30 and borrowed repaid B gets +30.
    b.Debt(oldCategory, flag, purse, sum, pays, -1);
    b.Debt(ReadField(row, DolgCategoryCol), flag, purse, sum, pays, 1);
    b.Apply();
    GeneralClass().SumPurses();
}

void TDolgClass::ApplyShowFlagChange(TDataGrid& debts, int gridRow, const QString& oldFlag)
{
    const TTableRow* row = debts.RowOf(gridRow);
    if (!row)
        return;
    const TDataGrid* record = MyType().RepaymentView(RepaymentIndexOf(debts.Table.get(), debts.TableRowOf(gridRow)));
    const TMemTable* pays = record ? record->Table.get() : nullptr;
    const QString category = ReadField(row, DolgCategoryCol);
    const QString purse = ReadField(row, debts.PurseCol());
    const QString sum = ReadField(row, debts.SumCol);
    TBookings b;
    // The flag gates only the balances. The repaid amounts go out and back in and net to zero per
    // purse.
    b.Debt(category, oldFlag, purse, sum, pays, -1);
    b.Debt(category, ReadField(row, DolgShowFlagCol), purse, sum, pays, 1);
    b.Apply();
    GeneralClass().SumPurses();
}

// ---------------------------------------------------------------------------
// Repayments

void TDolgClass::MoveRepaymentBetweenPurses(TDataGrid& repayments, const QString& newPurse, const QString& newAmount,
                                            const QString& oldPurse, const QString& oldAmount, int debtRow,
                                            int repRow)
{
    TMyType& my = MyType();
    // debtRow is a grid row of the debts view, and only its kind and flag are needed here.
    const TTableRow* debt = my.DolgView.RowOf(debtRow);
    if (!debt)
        return;
    const bool lent = TCalculationResults::IsLent(ReadField(debt, DolgCategoryCol));
    const bool shown = IsShown(ReadField(debt, DolgShowFlagCol));
    TBookings b;
    // Old values out first, then new ones in, so moving 30 from purse A to purse B gives A -30 and
    // B +30 in one Apply (signs as for a lent debt).
    b.Repayment(lent, shown, oldPurse, oldAmount, -1);
    b.Repayment(lent, shown, newPurse, newAmount, 1);
    b.Apply();
    // The same move applied to the record's own per-purse totals and total (rule 4).
    BookOnRecord(repayments, oldPurse, oldAmount, -1);
    BookOnRecord(repayments, newPurse, newAmount, 1);
    Calc().UpdateRepaymentRemainders(repayments, repRow, newPurse, newAmount, debtRow);
    // Column 3 is invalidated so it is repainted with the remainder just computed.
    repayments.InvalidateCell(3, repRow);
    GeneralClass().SumPurses();
}

void TDolgClass::ApplyRepaymentChange(TDataGrid& repayments, int repRow, int col, const QString& oldValue,
                                      const QString& newValue, int debtRow)
{
    const TTableRow* pay = repayments.RowOf(repRow);
    // Only field 1 (amount) and field 2 (purse) are booked. Other columns and unchanged values
    // return at once.
    if (!pay || oldValue == newValue || (col != 1 && col != 2))
        return;
    const QString amount = ReadField(pay, 1);
    const QString purse = ReadField(pay, 2);
    // The edited field's old value forms the old booking. The other field is the same on both
    // sides.
    MoveRepaymentBetweenPurses(repayments, purse, amount, col == 2 ? oldValue : purse, col == 1 ? oldValue : amount,
                               debtRow, repRow);
    // The debts view shows totals again only when the amount changed.
    if (col == 1) {
        TMyType& my = MyType();
        GeneralClass().ShowTotals(&my.DolgView);
    }
}

void TDolgClass::RevertRepayment(TDataGrid& repayments, TDataGrid& debts, int repRow, int debtRow)
{
    const TTableRow* pay = repayments.RowOf(repRow);
    const TTableRow* debt = debts.RowOf(debtRow);
    if (!pay || !debt)
        return;
    TBookings b;
    // Rules 2 and 4 are taken out for the row while it still holds its purse and amount, so this
    // must run before the row is cleared or deleted.
    b.Repayment(TCalculationResults::IsLent(ReadField(debt, DolgCategoryCol)),
                IsShown(ReadField(debt, DolgShowFlagCol)), ReadField(pay, 2), ReadField(pay, 1), -1);
    b.Apply();
    BookOnRecord(repayments, ReadField(pay, 2), ReadField(pay, 1), -1);
    GeneralClass().ShowTotals(&debts);
}

bool TDolgClass::DeleteRepaymentRow(TDataGrid& repayments, int repRow, int debtRow)
{
    // Grid row 0 is the caption row and is never deleted.
    if (!repayments.Table || repRow < 1)
        return false;
    if (!ModelMessages().Confirm(T(ModelTexts::ConfirmDeleteRow), true))
        return false;
    TMyType& my = MyType();
    RevertRepayment(repayments, my.DolgView, repRow, debtRow);
    const int32_t tableRow = repayments.TableRowOf(repRow);
    const int last = repayments.GridRowCount() - 1;
    TMemTable* table = repayments.Table.get();
    if (tableRow >= 0 && tableRow < table->RowCount()) {
        // The last grid row is the input row. It is blanked rather than deleted, so the grid keeps
        // a row to type into.
        if (repRow < last) {
            table->DeleteRow(tableRow);
        } else {
            TTableRow* row = table->GetRow(tableRow);
            const int32_t n = ReadFieldCount(row);
            for (int32_t i = 0; i < n; ++i)
                WriteField(row, i, QString());
        }
    }
    // Rebuilds the input row and the row counts after the delete.
    FinishRepaymentRecord(repayments);
    if (table->RowCount() > 0)
        Calc().UpdateRepaymentRemainders(repayments, 1, ReadField(table, 0, 2), ReadField(table, 0, 1), debtRow);
    repayments.Repaint();
    return true;
}

// ---------------------------------------------------------------------------
// Showing

QString TDolgClass::PanelCaption(const TTableRow* debt)
{
    const TDataGrid& debts = MyType().DolgView;
    // A debt without a sum gets the plain caption. Otherwise the caption joins the category, field
    // 3, the sum and the purse, each followed by the separator.
    if (!debt || ReadField(debt, debts.SumCol).isEmpty())
        return T(ModelTexts::RepaymentCaption);
    const QString sep = T(ModelTexts::RepaymentCaptionSep);
    return T(ModelTexts::RepaymentCaptionLead) + sep + ReadField(debt, DolgCategoryCol) + sep + ReadField(debt, 3) +
           sep + ReadField(debt, debts.SumCol) + sep + ReadField(debt, debts.PurseCol()) + sep;
}

void TDolgClass::SetPanelCaption(TLabelW* label, const QString& text)
{
    GeneralUi().SetLabelCaption(label, text);
}

int TDolgClass::FillRepaymentGrid(int row)
{
    TMyType& my = MyType();
    const TDataGrid& debts = my.CurrentView() == &my.DolgView ? *my.CurrentView() : my.DolgView;
    const int32_t tableRow = debts.TableRowOf(row);
    int32_t index = RepaymentIndexOf(debts.Table.get(), tableRow);
    // A row that owns no table is either naming a table another row owns, or blank with its own
    // number taken.
    if (index < 0 && tableRow >= 0) {
        // A row naming a table another row owns shows none; a blank one
        // whose number is taken gets a number free in memory and on disk,
        // so a file no debt owns is never written over.
        TMemTable* rows = debts.Table.get();
        // The grid is invalidated and -1 returned, with RepaymentShown -1, so no repayments are
        // shown for this row.
        if (IsNotBlank(ReadField(rows, tableRow, DolgRepaymentField)) || !FreeRepaymentIndex(rows, index)) {
            my.RepaymentShown = -1;
            if (my.VozvratDolgGrid)
                my.VozvratDolgGrid->InvalidateGrid();
            return -1;
        }
        // The free number is written into the row, so the row owns that table from now on.
        WriteField(rows->GetRow(tableRow), DolgRepaymentField, QString::number(index));
    }
    // A grid row with no table row behind it, such as the caption row, falls back to table 0.
    if (index < 0)
        index = 0;
    // If the table cannot be ensured, -1 is returned and RepaymentShown is left unchanged.
    if (!GeneralClass().EnsureRepaymentTable(index))
        return -1;
    my.RepaymentShown = index;
    TDataGrid& record = *my.Repayments[size_t(index)];
    // The record is attached to the shared repayment grid only when it is not attached already.
    if (my.VozvratDolgGrid && !(record.Grid == my.VozvratDolgGrid))
        record.AttachGrid(my.VozvratDolgGrid);
    FinishRepaymentRecord(record);
    record.Repaint();
    return index;
}

void TDolgClass::ShowDebtRepayments(int row, TDrawGrid* grid)
{
    // Only the grid tagged as the debts grid is handled.
    if (!grid || grid->Tag() != TagDolg)
        return;
    TMyType& my = MyType();
    const TDataGrid& debts = my.CurrentView() == &my.DolgView ? *my.CurrentView() : my.DolgView;
    if (!debts.Table)
        return;
    // A row scrolled out of sight leaves the repayments as they are: the
    // scroll that brings the current row back shows its own.
    const QRect lastCell = grid->CellRect(grid->ColCount() - 1, row);
    // An empty rectangle, or one at top 0 or above, means the row is not on screen. The caption,
    // the grid and the pointer are then left alone.
    if (lastCell.isEmpty() || lastCell.top() <= 0)
        return;
    // The caption is set first, then the grid is filled, then the pointer follows the current row.
    SetPanelCaption(GCaptionLabel, PanelCaption(debts.RowOf(row)));
    FillRepaymentGrid(row);
    RedrawDebtPointer(DebtPointer());
}

QString TDolgClass::RepaymentCellText(const TDataGrid& repayments, int col, int row)
{
    const QStringList& captions = repayments.Captions;
    // Row 0 shows the captions. A column without a caption shows the damaged marker.
    if (row == 0)
        return col >= 0 && col < captions.size() ? captions[col] : T(ModelTexts::CellDamaged);
    const TTableRow* pay = repayments.RowOf(row);
    if (!pay)
        return QString();
    // A row with more fields than there are captions shows the damaged marker in every column.
    if (ReadFieldCount(pay) > captions.size())
        return T(ModelTexts::CellDamaged);
    if (col == 0 || col == 1)
        return ReadField(pay, col);
    // Columns after the amount stay blank while the amount is empty. For example, a purse typed in
    // without an amount shows nothing.
    return ReadField(pay, 1).isEmpty() ? QString() : ReadField(pay, col);
}

// ---------------------------------------------------------------------------
// Unit

TDolgClass& DolgClass()
{
    // Valid only between DolgUnit_Initialize and the matching DolgUnit_Finalize.
    KD_ASSERT(GInstance != nullptr, "DolgUnit not started");
    return *GInstance;
}

void SetRepaymentCaptionLabel(TLabelW* label)
{
    GCaptionLabel = label;
}

void DolgUnit_Initialize()
{
    // Nested calls are counted, and only the first one creates the instance.
    if (GUnitCount++ == 0)
        GInstance = std::make_unique<TDolgClass>();
}

void DolgUnit_Finalize()
{
    // A Finalize without an Initialize is ignored. The instance is destroyed only when the count
    // returns to zero.
    if (GUnitCount > 0 && --GUnitCount == 0)
        GInstance.reset();
}
