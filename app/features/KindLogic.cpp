/*
 * Implements the widget-free kind rules: equal column widths for the transposed kind grid, reading
 * a kind's names in one pass for an order check and an upper-cased prefix search, a type-ahead
 * state that keeps only a prefix some name matches, and writing a pick into a view's row.
 * WriteKindPick asks KindPickPlan where the pick lands and makes the table row through
 * EnsureTableRow when the grid row has none. It then records each column whose write succeeded.
 * Blank tests go through OperationsWithNumbers, so that unit must be started first.
 */
#include "KindLogic.h"

#include "AmountText.h"
#include "GeneralUnit.h"
#include "MyTypeUnit.h"
#include "OperationsWithNumbers_Unit.h"
#include "TableSortUnit.h"

#include "kdUTF8.h"
#include "wpExceptions.h"

#include "wpStringUtils.h"

#include <algorithm>
#include <cmath>

namespace {

bool IsNotBlank(const QString& text)
{
    return OperationsWithNumbers().IsNotBlank(text);
}

QString Upper(const QString& text)
{
    return ChangeCase(text, 0, text.size(), ccUpper);
}

// The table row of a grid row, made (empty, every field of the table) when
// the grid row shows none yet.
TTableRow* EnsureTableRow(TDataGrid& view, int gridRow)
{
    // Grid row 0 is the title row, so only rows from 1 get a table row, and without a table
    // nothing can be made.
    if (gridRow < 1 || !view.Table)
        return nullptr;
    if (TTableRow* row = view.RowOf(gridRow))
        return row;
    const TTableCatalogEntry* entry = CatalogByTag(view.Tag);
    // The field count comes from the catalog entry for the view's Tag, else from the grid's column
    // count.
    const int fields = entry ? entry->FieldCount : view.ColCount();
    TTableRow* row = AppendEmptyRow(view.Table.get(), fields);
    if (!row)
        return nullptr;
    // After the append, RowCount is the new row's 1-based index: a table of 4 rows becomes 5, so
    // grid row 3 maps to 5; the map is first grown with zeros up to the grid row.
    view.RowCount = view.Table->RowCount();
    if (int(view.RowMap.size()) <= gridRow)
        view.RowMap.resize(size_t(gridRow) + 1, 0);
    view.RowMap[size_t(gridRow)] = view.RowCount;
    if (view.GridRowCount() <= gridRow)
        view.SetGridRowCount(gridRow + 1);
    return row;
}

} // namespace

// ---------------------------------------------------------------------------
// Transposition

int KindColumnWidth(int clientWidth, int allowance, int cols)
{
    // Example: width 500, allowance 20 and 3 columns give 160; the two max calls keep zero columns
    // from dividing by zero and the result from dropping below 1.
    return std::max(1, (clientWidth - allowance) / std::max(1, cols));
}

// ---------------------------------------------------------------------------
// Type-ahead

QStringList KindNames(const TMemTable* kinds, int kindRow)
{
    QStringList names;
    if (!kinds || kindRow < 0 || kindRow >= kinds->RowCount())
        return names;
    const TTableRow* row = kinds->GetRow(kindRow);
    const int32_t n = ReadFieldCount(row);
    QList<QByteArray> raw;
    try {
        row->ReadFields(raw, n);
    } catch (const Exception&) {
        // A failed bulk read empties raw, so every name below falls back to ReadField.
        raw.clear();
    }
    // Field by field costs a walk of the record each; a long kind is read once.
    names.reserve(std::max(0, n - 1));
    for (int32_t f = 1; f < n; ++f) {
        // Field 0 is the kind's own name and is skipped; a short bulk read or a failed UTF-8
        // decode also falls back to ReadField for that field.
        if (raw.size() == n) {
            try {
                names.append(Utf8ToWide(raw[f], 0, int32_t(raw[f].size())));
                continue;
            } catch (const Exception&) {
            }
        }
        names.append(ReadField(row, f));
    }
    return names;
}

bool NamesSortedAscending(const TMemTable* kinds, int kindRow)
{
    const QStringList names = KindNames(kinds, kindRow);
    for (qsizetype i = 1; i < names.size(); ++i)
        if (CompareOrdinal(names[i - 1], names[i]) > 0)
            return false;
    return true;
}

int FindNameByPrefix(const TMemTable* kinds, int kindRow, const QString& prefix, int start)
{
    if (!kinds || prefix.isEmpty() || kindRow < 0 || kindRow >= kinds->RowCount())
        return -1;
    const QString wanted = Upper(prefix);
    const QStringList names = KindNames(kinds, kindRow);
    // start is a 1-based field number and field f is names[f - 1]. Example: names "Bread",
    // "Butter" and prefix "bu" match at index 1, giving field 2.
    for (qsizetype i = std::max(start, 1) - 1; i < names.size(); ++i) {
        const QString& name = names[i];
        if (name.size() >= prefix.size() && Upper(name.left(prefix.size())) == wanted)
            return int(i) + 1;
    }
    return -1;
}

bool TypeAheadKey(TTypeAhead& state, QChar key, const TMemTable* kinds, int kindRow)
{
    // Code 8 is Backspace; chopping an empty prefix leaves it empty.
    if (key.unicode() == 8)
        state.Prefix.chop(1);
    else
        state.Prefix.append(key);
    const int field = FindNameByPrefix(kinds, kindRow, state.Prefix);
    // A prefix emptied by Backspace finds nothing (an empty prefix never matches), so the
    // highlight is hidden.
    if (field < 0) {
        state.Found = QPoint(-1, -1);
        state.Prefix.chop(1);
        if (state.Prefix.isEmpty())
            state.Shown = false;
        return false;
    }
    state.Found = QPoint(kindRow, field);
    state.Shown = true;
    return true;
}

// ---------------------------------------------------------------------------
// Picks

TKindPickPlan KindPickPlan(int tag)
{
    TKindPickPlan plan;
    // Expense rows: the kind, then the name under it; income rows keep the
    // picked name alone.
    if (!KindColumnsOf(tag, plan.KindCol, plan.TextCol))
        return plan;
    const TTableCatalogEntry* entry = CatalogByTag(tag);
    plan.Valid = entry != nullptr;
    if (!entry)
        return plan;
    plan.SumCol = entry->SumCol;
    // Only the two plan tags get a period: start in the catalog's date column, end in the column
    // after it.
    if (tag == TagPlan || tag == TagPlanDohod)
        plan.PeriodCol = entry->DateCol;
    return plan;
}

double PlanPeriodEnd(double start, double rememberedEnd)
{
    // Example: start 100 with nothing remembered (0) gives 130, and a remembered 150 gives 150.
    return rememberedEnd < start ? start + 30 : rememberedEnd;
}

std::vector<int> WriteKindPick(TDataGrid& view, int gridRow, TKindPickWay way, const TKindPick& pick,
                               double defaultDate, double rememberedEnd, const QString& user)
{
    std::vector<int> written;
    const TKindPickPlan plan = KindPickPlan(view.Tag);
    if (!plan.Valid)
        return written;
    TTableRow* row = EnsureTableRow(view, gridRow);
    if (!row)
        return written;
    // Only columns whose write succeeded are recorded, in write order.
    auto put = [&](int col, const QString& text) {
        if (WriteField(row, col, text))
            written.push_back(col);
    };
    if (plan.KindCol >= 0)
        put(plan.KindCol, pick.Kind);
    put(plan.TextCol, pick.Text);

    // The last column holds the user.
    const int userCol = view.ColCount() - 1;
    // Other rows get the date only when it is blank, and the user on Enter or else only when
    // blank.
    if (plan.PeriodCol < 0) {
        if (!IsNotBlank(ReadField(row, view.DateCol)))
            put(view.DateCol, DateText(defaultDate));
        if (way == TKindPickWay::Key || !IsNotBlank(ReadField(row, userCol)))
            put(userCol, user);
        return written;
    }
    // A plan keeps the period it has: a kind picked again does not move it.
    const bool period = way == TKindPickWay::Drop || !IsNotBlank(ReadField(row, plan.PeriodCol));
    if (period) {
        put(plan.PeriodCol, DateText(defaultDate));
        put(plan.PeriodCol + 1, DateText(PlanPeriodEnd(defaultDate, rememberedEnd)));
    }
    if (way != TKindPickWay::Key && !IsNotBlank(ReadField(row, userCol)))
        put(userCol, user);
    return written;
}

bool DragMoved(const QPointF& press, const QPointF& now)
{
    // Both axes must move by 0.1 or more, so a move of (5, 0) does not start a drag.
    return std::abs(now.x() - press.x()) >= 0.1 && std::abs(now.y() - press.y()) >= 0.1;
}
