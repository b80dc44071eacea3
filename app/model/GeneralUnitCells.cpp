// TGeneralClass: cell texts. The grids hold no data; every cell is painted
// (TGeneralUiClass::DrawCell) from the text read here when the grid asks.
#include "GeneralUnit.h"

#include "CellLogic.h"
#include "ModelTexts.h"
#include "MyTypeUnit.h"
#include "OperationsWithNumbers_Unit.h"

#include "kdTextLiteral.h"

namespace {

bool IsNotBlank(const QString& text)
{
    return OperationsWithNumbers().IsNotBlank(text);
}

// One field as the cell shows it: "Ошибка" when its bytes cannot be read,
// "ячейка повреждена" when the record has no such field.
QString ShownField(const TTableRow* row, int32_t index)
{
    if (!row)
        return QString();
    try {
        if (row->FieldCount() <= index)
            return CellDamagedText();
        return row->GetField(index);
    } catch (const EDataError&) {
        return CellErrorText();
    }
}

} // namespace

// The ownRecord flag is not read. Repayment cells get no view here, so CellText paints them empty;
// every other tag is resolved by MyType().ViewByTag, which may itself return null.
TDataGrid* TGeneralClass::DrawViewByTag(int tag, bool ownRecord)
{
    (void)ownRecord;
    // The current view is the table's own record (a pointer, never a copy),
    // so a grid is always painted from the record of its own Tag; the
    // repayment grid is painted by its own page.
    if (tag == TagVozvrat)
        return nullptr;
    return MyType().ViewByTag(tag);
}

// The text is cleared first, so a false result always leaves it empty. The grid row is mapped
// through TableRowOf, so sorted or filtered grids still reach the right table row. The result is
// true even when the field shows the error or damaged text.
bool TGeneralClass::TableCellText(const TDataGrid& view, int col, int gridRow, QString& text)
{
    text.clear();
    const int32_t tableRow = view.TableRowOf(gridRow);
    if (!view.Table || tableRow < 0 || tableRow >= view.Table->RowCount())
        return false;
    text = ShownField(view.Table->GetRow(tableRow), col);
    return true;
}

// kindIndex is a row of the kind table, shown as a grid column; entry is a field of that row, and
// entry 0 is the kind's own name. Past the table's rows, Texts can still supply a name for entry
// 0, but the call returns false. For example, with 3 table rows and 5 Texts, kindIndex 4 and entry
// 0 give Texts[4] and false.
bool TGeneralClass::KindCellText(const TDataVidGrid& kinds, int kindIndex, int entry, QString& text)
{
    text.clear();
    if (!kinds.Table || kindIndex < 0 || entry < 0)
        return false;
    if (kindIndex >= kinds.Table->RowCount()) {
        if (entry == 0 && kindIndex < kinds.Texts.size())
            text = kinds.Texts[kindIndex];
        return false;
    }
    const TTableRow* row = kinds.Table->GetRow(kindIndex);
    // Unlike ShownField, an entry past the field count leaves the text empty and returns false. A
    // read error returns true with the error text.
    try {
        if (entry >= row->FieldCount())
            return false;
        text = row->GetField(entry);
    } catch (const EDataError&) {
        text = CellErrorText();
    }
    return true;
}

// Kind grids take col as the kind index and row as the entry, and they have no caption row. Other
// grids use row 0 for captions, so grid row 3 reads table row 2.
QString TGeneralClass::CellText(int tag, int col, bool ownRecord, int row)
{
    QString text;
    if (IsKindTag(tag)) {
        if (TDataVidGrid* kinds = MyType().KindViewByTag(tag))
            KindCellText(*kinds, col, row, text);
        return text;
    }
    TDataGrid* view = DrawViewByTag(tag, ownRecord);
    if (!view)
        return text;
    if (row == 0) {
        // A caption column out of range or with an empty caption shows the damaged text, not a
        // blank header.
        if (col >= 0 && col < view->Captions.size() && !view->Captions[col].isEmpty())
            return view->Captions[col];
        return CellDamagedText();
    }
    // Operation tables go through the grid's row map; the other tables are read straight by
    // position.
    if (IsOperationTag(tag)) {
        TableCellText(*view, col, row, text);
        return text;
    }
    // Transfers, purses and users show their rows directly.
    const TMemTable* table = view->Table.get();
    if (!table || row - 1 >= table->RowCount())
        return text;
    const TTableRow* r = table->GetRow(row - 1);
    text = ShownField(r, col);
    // A purse row whose name field is blank paints wholly empty. The rate and balance texts pass
    // through PurseNumberText, and column 2 of the user table through UserTypeText.
    if (tag == TagPurse) {
        if (!IsNotBlank(ReadField(r, 0)))
            return QString();
        if (col == PurseRateField || col == PurseBalanceField)
            text = PurseNumberText(text);
    } else if (tag == TagUser && col == 2) {
        text = UserTypeText(text);
    }
    return text;
}

// Only debt tables qualify. The row's repayment field must parse to an index of a repayment view.
// Field 3 of that view's second-to-last row is read as the rest still owed, or row 0 when there
// are fewer than two rows; for example, 5 rows read row 3. The debt counts as repaid when the rest
// is 0 or less, and an unparseable rest counts as not repaid.
bool TGeneralClass::IsDebtRepaid(const TDataGrid& view, int gridRow)
{
    if (!TableTraits(view.Tag).Debts)
        return false;
    int32_t index = -1;
    if (!ParseRepaymentIndex(ReadField(view.RowOf(gridRow), DolgRepaymentField), index))
        return false;
    const TDataGrid* record = MyType().RepaymentView(index);
    if (!record || !record->Table || record->Table->RowCount() == 0)
        return false;
    const TMemTable* t = record->Table.get();
    const int32_t last = t->RowCount() >= 2 ? t->RowCount() - 2 : 0;
    long double rest = 0;
    if (!OperationsWithNumbers().ParseNumber(ReadField(t, last, 3), rest))
        return false;
    return rest <= 0;
}

// The caption row is never marked, and a repaid debt is grey even when its due date has passed.
// Otherwise the due date is read from the column after DateCol, and it is red only when it parses
// and lies before today.
int TGeneralClass::DebtMark(const TDataGrid& view, int gridRow)
{
    if (!TableTraits(view.Tag).Debts || gridRow < 1)
        return int(TCellMark::None);
    if (IsDebtRepaid(view, gridRow))
        return int(TCellMark::Grey);
    const QString due = ReadField(view.RowOf(gridRow), view.DateCol + 1);
    double dueDate = 0;
    if (IsNotBlank(due) && OperationsWithNumbers().ParseDate(due, dueDate) && dueDate < TodayDate())
        return int(TCellMark::Red);
    return int(TCellMark::None);
}

void TGeneralClass::RedrawTable(TDataGrid& view)
{
    view.Repaint();
}

// The flag is not read, so this repaints the whole grid exactly as RedrawTable does.
void TGeneralClass::RedrawTableCells(TDataGrid& view, bool flag)
{
    (void)flag;
    view.Repaint();
}

// The outputs are reset to column 0, row 1 before any check, so every false result leaves them
// there. When the view has a kind column, finding the kind is enough for true even if the name is
// missing from it. Without a kind column, every kind's fields from 1 on are scanned for the name,
// and the first match wins.
bool TGeneralClass::FindKindCellOfRow(const TMemTable* kinds, const TDataGrid& view, int gridRow, int& col, int& row)
{
    col = 0;
    row = 1;
    int kindCol, nameCol;
    if (!kinds || !KindColumnsOf(view.Tag, kindCol, nameCol))
        return false;
    const TTableRow* r = view.RowOf(gridRow);
    const QString name = ReadField(r, nameCol);
    if (kindCol >= 0) {
        const QString kind = ReadField(r, kindCol);
        if (kind.isEmpty())
            return false;
        // The kind alone is enough: its column shows.
        FindKindPosition(kinds, kind, name, col, row, false);
        return ReadField(kinds, col, 0) == kind;
    }
    if (name.isEmpty())
        return false;
    for (int32_t k = 0; k < kinds->RowCount(); ++k) {
        const int32_t n = ReadFieldCount(kinds->GetRow(k));
        for (int32_t f = 1; f < n; ++f)
            if (ReadField(kinds, k, f) == name) {
                col = int(k);
                row = int(f);
                return true;
            }
    }
    return false;
}

// Only the first kind whose field 0 equals the kind is searched; a duplicate kind further down is
// never reached. If the name is not in that kind, the result is false but col still points at the
// kind.
bool TGeneralClass::FindKindPosition(const TMemTable* kinds, const QString& kind, const QString& name, int& col,
                                     int& row, bool kindOnly)
{
    col = 0;
    row = 1;
    if (!kinds)
        return false;
    // Kind tables keep no empty trailing kind: the last kind is searched too.
    for (int32_t k = 0; k < kinds->RowCount(); ++k) {
        if (ReadField(kinds, k, 0) != kind)
            continue;
        col = int(k);
        if (kindOnly)
            return true;
        const int32_t n = ReadFieldCount(kinds->GetRow(k));
        for (int32_t f = 1; f < n; ++f)
            if (ReadField(kinds, k, f) == name) {
                row = int(f);
                return true;
            }
        return false;
    }
    return false;
}
