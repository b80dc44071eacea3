// TGeneralClass: row upkeep, deletions and repayment tables. The totals
// handlers are in GeneralUnitTotals.cpp.
#include "GeneralUnit.h"

#include "AmountText.h"
#include "ModelMessages.h"
#include "ModelTexts.h"
#include "MyTypeUnit.h"
#include "OperationsWithNumbers_Unit.h"
#include "PathBaseUnit.h"

#include "kdTextLiteral.h"

#include <algorithm>
#include <memory>

namespace {

// The single instance behind GeneralClass(), created and destroyed by the counted start-up at the
// end of the file; GGeneralStarts counts the Initialize calls not yet matched by a Finalize.
TGeneralClass* GGeneralClass = nullptr;
int GGeneralStarts = 0;

// Used for the key-column and name checks, while FilledLevels and IsRowEmpty test with isEmpty
// instead, so a field holding only blanks counts as filled there but not here.
bool IsNotBlank(const QString& text)
{
    return OperationsWithNumbers().IsNotBlank(text);
}

// Fields a new row of the view's table gets.
int32_t NewRowFieldCount(const TDataGrid& view)
{
    // The catalog's field count wins when positive; otherwise the grid's column count, at least 1,
    // so a view with 0 columns and no catalog entry still gets a one-field row.
    const TTableCatalogEntry* e = CatalogByTag(view.Tag);
    return e && e->FieldCount > 0 ? e->FieldCount : std::max(view.ColCount(), 1);
}

// Appends an empty row to the view's table and shows it in a new last grid
// row. The row's index, or -1.
int32_t AppendViewRow(TDataGrid& view)
{
    // Only the table and RowCount change here; callers grow the grid and point a row map entry at
    // the returned index themselves.
    const int32_t fields = NewRowFieldCount(view);
    TTableRow* row = AppendEmptyRow(view.Table.get(), fields);
    if (!row)
        return -1;
    const int32_t index = view.Table->RowCount() - 1;
    view.RowCount = view.Table->RowCount();
    if (TableTraits(view.Tag).NewRowDated)
        WriteField(row, 0, DateText(view.SetupDate));
    return index;
}

// The grid row leaves the view; rows below move up. When the table row was
// deleted too, the map entries after it shift down by one.
void RemoveGridRow(TDataGrid& view, int gridRow, int32_t deletedTableRow)
{
    // Row 0 is the title and is never erased; an index outside the map leaves the map alone, but
    // the grid row count below still drops by one.
    if (gridRow >= 1 && gridRow < int(view.RowMap.size()))
        view.RowMap.erase(view.RowMap.begin() + gridRow);
    // Map entries hold table row + 1, so the erased entry had deletedTableRow + 1; every later one
    // moves down, e.g. after table row 2 goes, entries 4 and 5 become 3 and 4.
    if (deletedTableRow >= 0)
        for (size_t r = 1; r < view.RowMap.size(); ++r)
            if (view.RowMap[r] > deletedTableRow + 1)
                --view.RowMap[r];
    view.SetGridRowCount(view.GridRowCount() - 1);
    if (view.Table)
        view.RowCount = view.Table->RowCount();
    view.Repaint();
}

void FocusGrid(const TGridLink& grid)
{
    if (grid)
        grid->SetFocus();
}

// Whether any kind has a non-blank name at this level (grid row).
bool LevelHasEntry(const TDataVidGrid& kinds, int level)
{
    // Level is a field index in each kind row; field 0 is never treated as a level here.
    if (!kinds.Table || level < 1)
        return false;
    for (int32_t k = 0; k < kinds.Table->RowCount(); ++k)
        if (IsNotBlank(ReadField(kinds.Table.get(), k, level)))
            return true;
    return false;
}

// The levels 1, 2 ... at which some kind still has a non-empty name.
int FilledLevels(const TDataVidGrid& kinds)
{
    if (!kinds.Table)
        return 0;
    // Levels are looked for only below the widest kind row, so a field index no row reaches is
    // never read.
    int32_t deepest = 0;
    for (int32_t k = 0; k < kinds.Table->RowCount(); ++k)
        deepest = std::max(deepest, ReadFieldCount(kinds.Table->GetRow(k)));
    int levels = 0;
    // Counts levels, not the deepest one: with rows of 4 fields and text only at levels 1 and 3,
    // the result is 2.
    for (int level = 1; level < deepest; ++level)
        for (int32_t k = 0; k < kinds.Table->RowCount(); ++k)
            if (!ReadField(kinds.Table.get(), k, level).isEmpty()) {
                ++levels;
                break;
            }
    return levels;
}

} // namespace

// ---------------------------------------------------------------------------
// The empty last row

void TGeneralClass::RefreshGrid(int tag)
{
    TMyType& my = MyType();
    // Repayments, the bases grid and the bases-page kind grids have their own upkeep; any other
    // tag is served only when its traits give it a layout and a current view exists.
    switch (tag) {
    case TagVozvrat:
        if (TDataGrid* view = my.CurrentView())
            EnsureEmptyRepaymentRow(*view);
        break;
    case TagBaseUser: EnsureEmptyBaseRow(); break;
    case TagBaseVidRashod:  // the kind grids of the bases page; those beside the tables only show
    case TagBaseVidDohod:
        if (TDataVidGrid* kinds = my.CurrentVidView())
            EnsureEmptyKindRow(*kinds);
        break;
    default:
        // Every other table with a grid of its own.
        if (TDataGrid* view = my.CurrentView(); view && TableTraits(tag).Layout)
            AppendRowIfComplete(*view);
        break;
    }
}

void TGeneralClass::AppendRowIfComplete(TDataGrid& view)
{
    if (!view.Table)
        return;
    // The last grid row is the input row; when it maps to a table row, that row must have columns
    // 0..LastKeyCol all non-blank before another row is added.
    const int last = view.GridRowCount() - 1;
    const int32_t shown = view.TableRowOf(last);
    if (shown >= 0) {
        const TTableRow* row = view.Table->GetRow(shown);
        for (int c = 0; c <= view.LastKeyCol; ++c)
            if (!IsNotBlank(ReadField(row, c)))
                return;
        const int32_t added = AppendViewRow(view);
        if (added < 0)
            return;
        // The grid gains exactly one row, and the new map entry is stored 1-based, as every entry
        // of the map is.
        view.SetGridRowCount(last + 2);
        view.RowMap.resize(size_t(last + 2), 0);
        view.RowMap[size_t(last + 1)] = added + 1;
        view.InvalidateRow(last + 1);
        // Each new debt row gets a repayment table of its own at the same time.
        if (TableTraits(view.Tag).Debts)
            AddRepaymentTable();
        return;
    }
    // A last grid row mapping no table row while the table has rows is left as it is; only an
    // empty table gets a row from here.
    if (view.Table->RowCount() != 0)
        return;  // the last grid row shows no row of a table that has rows: nothing to complete

    // An empty table gets its input row.
    const int32_t added = AppendViewRow(view);
    if (added < 0)
        return;
    // At least the title plus the input row; the whole map is rebuilt with zeros, so only grid row
    // 1 points at a table row.
    view.SetGridRowCount(std::max(view.GridRowCount(), 2));
    view.RowMap.assign(size_t(view.GridRowCount()), 0);
    view.RowMap[1] = added + 1;
    view.InvalidateCell(0, 1);
    if (TableTraits(view.Tag).Debts) {
        // The only debt row owns repayment table 0.
        if (!IsNotBlank(ReadField(view.Table.get(), added, DolgRepaymentField)))
            WriteField(view.Table->GetRow(added), DolgRepaymentField, QStringLiteral("0"));
        int32_t index = 0;
        ParseRepaymentIndex(ReadField(view.Table.get(), added, DolgRepaymentField), index);
        EnsureRepaymentTable(index);
    }
}

void TGeneralClass::EnsureEmptyRepaymentRow(TDataGrid& view)
{
    if (view.Tag != TagVozvrat || !view.Table)
        return;
    TMemTable* table = view.Table.get();
    // An empty repayment table always gets its row; otherwise its last row must have every key
    // column filled.
    if (table->RowCount() > 0) {
        const TTableRow* last = table->GetRow(table->RowCount() - 1);
        for (int c = 0; c <= view.LastKeyCol; ++c)
            if (!IsNotBlank(ReadField(last, c)))
                return;
    }
    if (!AppendEmptyRow(table, VozvratFieldCount))
        return;
    view.RowCount = table->RowCount();
    // One grid row per table row plus the title, and the row map is reset to match that count.
    view.SetGridRowCount(table->RowCount() + 1);
    view.ResetRowMap(table->RowCount() + 1);
    view.Repaint();
}

void TGeneralClass::EnsureEmptyBaseRow()
{
    TMyType& my = MyType();
    TMemTable* table = my.BaseUserTable.get();
    // An empty bases table is left empty here; a row is added only after the last one got a name
    // in field 0.
    if (!table || table->RowCount() == 0)
        return;
    if (!IsNotBlank(ReadField(table, table->RowCount() - 1, 0)))
        return;
    if (!AppendEmptyRow(table, 1))
        return;
    // The grid has the title row in addition to the table rows.
    if (my.BaseUserGrid)
        my.BaseUserGrid->SetRowCount(table->RowCount() + 1);
}

void TGeneralClass::EnsureEmptyKindRow(TDataVidGrid& kinds)
{
    // Grid row r shows level r of every kind, so rows - 1 is the empty entry row; once any kind
    // fills it, one more level is opened, e.g. 3 rows become 4.
    const int rows = kinds.GridRowCount();
    if (LevelHasEntry(kinds, rows - 1))
        kinds.SetGridRowCount(rows + 1);
}

// ---------------------------------------------------------------------------
// Look-ups

bool TGeneralClass::IsRowEmpty(int tag, int gridRow)
{
    // Operation tables test every grid column of the mapped row; without a view the row counts as
    // empty.
    if (IsOperationTag(tag)) {
        const TDataGrid* view = MyType().ViewByTag(tag);
        const TTableRow* row = view ? view->RowOf(gridRow) : nullptr;
        for (int c = 0; view && c < view->ColCount(); ++c)
            if (!ReadField(row, c).isEmpty())
                return false;
        return true;
    }
    // In kind grids the grid row is a level, and the row is empty only when no kind has text at
    // that field.
    if (const TDataVidGrid* kinds = MyType().KindViewByTag(tag)) {
        if (!kinds->Table)
            return true;
        for (int32_t k = 0; k < kinds->Table->RowCount(); ++k)
            if (!ReadField(kinds->Table.get(), k, gridRow).isEmpty())
                return false;
        return true;
    }
    // Any other tag reports a row that is not empty.
    return false;
}

int TGeneralClass::FindRowWithoutName(const TDataGrid& view)
{
    // The kind column is where 'V' stands in the layout string; only the last grid row is
    // examined.
    const int kindCol = int(view.Layout.indexOf(u'V'));
    if (kindCol < 0)
        return -1;
    const int last = view.GridRowCount() - 1;
    const TTableRow* row = view.RowOf(last);
    if (!row)
        return -1;
    return ReadField(row, kindCol).isEmpty() && ReadField(row, kindCol + 1).isEmpty() ? last : -1;
}

int32_t TGeneralClass::FindOtherRowByField(const TMemTable* table, const QString& text, int32_t skipRow,
                                           int32_t column)
{
    if (!table)
        return -1;
    // The comparison is exact and case-sensitive; skipRow -1 lets every row take part.
    for (int32_t i = 0; i < table->RowCount(); ++i)
        if (i != skipRow && ReadField(table, i, column) == text)
            return i;
    return -1;
}

int32_t TGeneralClass::FindOtherFieldInRow(const TMemTable* table, const QString& text, int32_t skipField,
                                           int32_t row)
{
    const TTableRow* r = table ? table->GetRow(row) : nullptr;
    const int32_t n = ReadFieldCount(r);
    // Field 0 is never compared, so the search starts at field 1.
    for (int32_t i = 1; i < n; ++i)
        if (i != skipField && ReadField(r, i) == text)
            return i;
    return -1;
}

// ---------------------------------------------------------------------------
// Deletions

void TGeneralClass::DeleteTableRow(TDataGrid& view, int gridRow, bool purseFlag, int32_t tableRow)
{
    const bool operation = IsOperationTag(view.Tag);
    // The totals are corrected first, while the row still holds its sum, purse and date.
    if (operation) {
        RemoveRowFromTotals(view, gridRow, purseFlag);
        RemoveRowFromTodayTotals(view, gridRow);
        ShowTotals(&view);
    }
    const int last = view.GridRowCount() - 1;
    const bool validRow = view.Table && tableRow >= 0 && tableRow < view.Table->RowCount();
    // Rows between the title and the input row leave the grid; the table row is deleted only on
    // operation tables with a valid index, otherwise the map entries are not shifted.
    if (gridRow >= 1 && gridRow < last) {
        int32_t deleted = -1;
        if (operation && validRow) {
            view.Table->DeleteRow(tableRow);
            deleted = tableRow;
        }
        RemoveGridRow(view, gridRow, deleted);
    } else if (gridRow == last) {
        if (validRow) {
            TTableRow* row = view.Table->GetRow(tableRow);
            const int32_t n = ReadFieldCount(row);
            for (int32_t i = 0; i < n; ++i)
                WriteField(row, i, QString());
            if (TableTraits(view.Tag).NewRowDated)
                WriteField(row, view.DateCol, DateText(view.SetupDate));
        }
        view.InvalidateRow(gridRow);
    }
}

void TGeneralClass::DeleteTransferRow(TDataGrid& view, int gridRow, bool undo, bool confirm)
{
    if (view.Tag != TagTransfer || !view.Table)
        return;
    // Declining the question only gives the focus back to the grid.
    if (confirm && !ModelMessages().Confirm(T(ModelTexts::ConfirmDeleteRow), true)) {
        FocusGrid(view.Grid);
        return;
    }
    const int last = view.GridRowCount() - 1;
    const int32_t tableRow = view.TableRowOf(gridRow);
    if (gridRow >= 1 && gridRow < last) {
        // The transfer is taken off the purses before deletion, while the row still holds its
        // amounts.
        if (undo)
            RevertTransfer(view, gridRow, true);
        if (tableRow >= 0)
            view.Table->DeleteRow(tableRow);
        RemoveGridRow(view, gridRow, tableRow);
    } else if (gridRow == last && tableRow >= 0) {
        TTableRow* row = view.Table->GetRow(tableRow);
        const int32_t n = ReadFieldCount(row);
        // Field 0 of the input row is kept; fields from 1 on are emptied.
        for (int32_t i = 1; i < n; ++i)
            WriteField(row, i, QString());
        view.InvalidateRow(gridRow);
    }
}

bool TGeneralClass::AdministratorOrTold() const
{
    if (MyType().Administrator)
        return true;
    // A non-administrator hears a beep and sees the message before the caller stops.
    ModelMessages().Beep();
    ModelMessages().ShowInfo(T(ModelTexts::NoAdminRights));
    return false;
}

void TGeneralClass::DeleteUserRow(int gridRow, bool confirm)
{
    TMyType& my = MyType();
    TDataGrid& view = my.UserView;
    const int last = view.GridRowCount() - 1;
    // Neither the title row nor the empty input row can be deleted.
    if (!view.Table || gridRow < 1 || gridRow >= last)
        return;
    if (!AdministratorOrTold())
        return;
    if (confirm && !ModelMessages().Confirm(T(ModelTexts::ConfirmDeleteUser), true))
        return;
    const int32_t tableRow = view.TableRowOf(gridRow);
    if (tableRow < 0)
        return;
    // The row whose field 0 equals the logged-in user's name is refused.
    if (ReadField(view.Table.get(), tableRow, 0) == my.UserName) {
        ModelMessages().ShowError(T(ModelTexts::ActiveUserNotDeleted));
        return;
    }
    view.Table->DeleteRow(tableRow);
    RemoveGridRow(view, gridRow, tableRow);
}

void TGeneralClass::DeleteKindColumn(TDataVidGrid& kinds, int column)
{
    if (!kinds.Table || column < 0 || column >= kinds.Table->RowCount())
        return;
    const int cols = kinds.GridColCount();
    kinds.Table->DeleteRow(column);
    // Removing the only kind leaves one column under the plain header and 3 grid rows: title, one
    // level and the input row.
    if (cols <= 1) {
        // The last kind: an empty column under the plain header.
        kinds.Texts = QStringList{T(ModelTexts::KindHeaderEmpty)};
        kinds.SetGridRowCount(3);
    } else {
        kinds.Texts.clear();
        kinds.SetGridColCount(cols - 1);
        // Title, the filled levels and one empty entry row: with 2 filled levels the grid gets 4
        // rows.
        kinds.SetGridRowCount(2 + FilledLevels(kinds));
    }
    kinds.Repaint();
}

void TGeneralClass::DeleteKindCell(TDataVidGrid& kinds, int column, int entry)
{
    TTableRow* row = kinds.Table ? kinds.Table->GetRow(column) : nullptr;
    const int32_t n = ReadFieldCount(row);
    // Field 0 holds the kind itself and cannot be removed this way; entries past the row's fields
    // are ignored.
    if (entry < 1 || entry >= n)
        return;
    QStringList fields = ReadableFields(row, n);
    // Later entries move up one level, e.g. fields [kind, a, b, c] with entry 2 become [kind, a,
    // c].
    fields.removeAt(entry);
    if (!WriteTextFields(row, fields))
        return;  // the block cannot grow: the entry stays
    kinds.Repaint();
}

void TGeneralClass::DeleteKindCellConfirmed(TDataVidGrid& kinds, int column, int entry)
{
    TTableRow* row = kinds.Table ? kinds.Table->GetRow(column) : nullptr;
    // Only a non-blank cell asks and is deleted; the focus returns to the grid in every case.
    if (row && IsNotBlank(ReadField(row, entry)) &&
        ModelMessages().Confirm(T(ModelTexts::ConfirmDeleteCell), true)) {
        DeleteKindCell(kinds, column, entry);
        const int rows = kinds.GridRowCount();
        // When the last level (rows - 2) is now empty, the grid drops one row, e.g. 4 rows become
        // 3.
        if (rows > 2 && !LevelHasEntry(kinds, rows - 2))
            kinds.SetGridRowCount(rows - 1);
    }
    FocusGrid(kinds.Grid);
}

// ---------------------------------------------------------------------------
// Repayment tables

bool TGeneralClass::EnsureRepaymentTable(int index)
{
    TMyType& my = MyType();
    // A debt has at most one table, so no index reaches past the debt rows:
    // a larger number (a damaged field) must not create tables by the million.
    const int32_t debts = my.DolgView.Table ? my.DolgView.Table->RowCount() : 0;
    // With 5 debt rows and 3 tables, indexes 0..5 are accepted and 6 is refused.
    if (index < 0 || index > std::max(debts, int32_t(my.Repayments.size())))
        return false;
    // Tables are added one at a time; a failed add stops with false.
    while (int(my.Repayments.size()) <= index)
        if (!AddRepaymentTable())
            return false;
    TDataGrid& record = *my.Repayments[size_t(index)];
    // An empty table gets its input row so the grid always has a row to edit.
    if (record.Table->RowCount() == 0)
        AppendEmptyRow(record.Table.get(), VozvratFieldCount);
    record.RowCount = record.Table->RowCount();
    record.ResetRowMap(record.GridRowCount());
    return true;
}

TDataGrid* TGeneralClass::AddRepaymentTable()
{
    TMyType& my = MyType();
    // The count of records never exceeds TMemTable::MaxRows; past it nothing is added.
    if (my.Repayments.size() >= size_t(TMemTable::MaxRows))
        return nullptr;
    my.Repayments.push_back(std::make_unique<TDataGrid>());
    const int index = int(my.Repayments.size()) - 1;
    TDataGrid* record = my.Repayments.back().get();
    InitRepaymentGrid(*record, LayoutByTag(TagVozvrat), index);
    // The row that owns the new table by its number gets the number written;
    // a table another row names already is given to no row: one table never
    // serves two debts.
    TMemTable* rows = my.DolgView.Table.get();
    // RepaymentTablesOfRows gives one table number per debt row; the first row paired with the new
    // index is its owner.
    const std::vector<int32_t> owners = RepaymentTablesOfRows(rows);
    const auto owner = std::find(owners.begin(), owners.end(), index);
    const int32_t ownerRow = owner == owners.end() ? -1 : int32_t(owner - owners.begin());
    // The owner's number is written only into a blank field, so an existing number is never
    // overwritten.
    if (ownerRow >= 0 && !IsNotBlank(ReadField(rows, ownerRow, DolgRepaymentField)))
        WriteField(rows->GetRow(ownerRow), DolgRepaymentField, QString::number(index));
    // The last debt row is given the index only while the debts view is current.
    if (my.CurrentView() == &my.DolgView && my.DolgView.Table) {
        // The file is named after the index the debt row keeps, so the two
        // can never disagree.
        QString path;
        // When no path is found, the record is returned without touching the last debt row.
        if (!PathBase().TablePath(TTableFolders{my.DataRoot, my.BaseFolder}, record->FileName, false, path))
            return record;
        TMemTable* debts = my.DolgView.Table.get();
        if (debts->RowCount() > 0) {
            TTableRow* last = debts->GetRow(debts->RowCount() - 1);
            // An index already there is never replaced: it names the
            // repayments of that debt.
            if ((ownerRow < 0 || ownerRow == debts->RowCount() - 1) && !IsNotBlank(ReadField(last, DolgRepaymentField)))
                WriteField(last, DolgRepaymentField, QString::number(index));
        }
    }
    return record;
}

void TGeneralClass::InitRepaymentGrid(TDataGrid& record, const QString& layout, int index)
{
    TMyType& my = MyType();
    // A record that already has a table is only emptied; its layout, grid and purse rows stay as
    // they are.
    if (record.Table) {
        record.Table->Clear();
    } else {
        SetupTableView(record, TagVozvrat);
        // Every repayment record attaches the same VozvratDolgGrid.
        record.AttachGrid(my.VozvratDolgGrid);
        if (record.Grid)
            record.Grid->TakeTable(TagVozvrat, VozvratFieldCount);
        record.Layout = layout;
        AppendEmptyRow(record.Table.get(), VozvratFieldCount);
        record.RowCount = 1;
        record.SetGridRowCount(2);
        record.ResetRowMap(2);
        record.Total = 0;
        record.TodayTotal = 0;
        record.PurseTotals->Clear();
        // The per-purse rows start at "0", one for each purse with a non-blank name.
        if (const TMemTable* purses = my.PurseTable())
            for (int32_t i = 0; i < purses->RowCount(); ++i) {
                const QString name = ReadField(purses, i, 0);
                if (!IsNotBlank(name))
                    continue;
                TTableRow* row = AppendEmptyRow(record.PurseTotals.get(), 2);
                WriteField(row, 0, name);
                WriteField(row, 1, QStringLiteral("0"));
            }
        record.SortColumn = 0;
    }
    // A negative index leaves the file name unchanged.
    if (index < 0)
        return;
    // Index 3 gives the file name "Debt/debt3".
    record.FileName = QStringLiteral("Debt/debt") + QString::number(index);
}

void TGeneralClass::FreeRepaymentTables()
{
    TMyType& my = MyType();
    // The current view is switched away first, so it never points at a record cleared below.
    for (const auto& record : my.Repayments)
        if (my.CurrentView() == record.get())
            my.SwitchCurrentView(nullptr);
    for (const auto& record : my.Repayments)
        record->ReleaseStores();
    my.Repayments.clear();
    // -1 marks that no repayment table is shown.
    my.RepaymentShown = -1;
}

// ---------------------------------------------------------------------------

void TGeneralClass::DefaultDebtShowFlag(TDataGrid& view, int gridRow)
{
    if (!TableTraits(view.Tag).Debts)
        return;
    TTableRow* row = view.RowOf(gridRow);
    // Only a row with a sum and a blank show flag gets the default; a flag already set stays.
    if (!row || !IsNotBlank(ReadField(row, view.SumCol)) || IsNotBlank(ReadField(row, DolgShowFlagCol)))
        return;
    WriteField(row, DolgShowFlagCol, T(ModelTexts::DebtNotShown));
    view.InvalidateCell(DolgShowFlagCol, gridRow);
}

void TGeneralClass::ClearTableFilterFlags()
{
    for (TDataGrid* view : MyType().OperationViews()) {
        // Both the mode and the active flag are reset in each operation view.
        view->FilterMode = 0;
        view->FilterActive = false;
    }
}

// ---------------------------------------------------------------------------

TGeneralClass& GeneralClass()
{
    // Calling GeneralClass before GeneralUnit_Initialize fails the assertion.
    KD_ASSERT(GGeneralClass != nullptr, "GeneralUnit is not started");
    return *GGeneralClass;
}

void GeneralUnit_Initialize()
{
    // Only the first of nested Initialize calls creates the instance.
    if (GGeneralStarts++ == 0)
        GGeneralClass = new TGeneralClass();
}

void GeneralUnit_Finalize()
{
    // A Finalize without a matching Initialize does nothing; the last matching one deletes the
    // instance.
    if (GGeneralStarts > 0 && --GGeneralStarts == 0) {
        delete GGeneralClass;
        GGeneralClass = nullptr;
    }
}
