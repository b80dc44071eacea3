// CellCommit: the commits of the in-place editors, apart from the editors.
#include "CellCommit.h"

#include "EditTexts.h"

#include "AmountText.h"
#include "CalculationResultsUnit.h"
#include "DolgUnit.h"
#include "FilterFormUnit.h"
#include "FilterUnit.h"
#include "GeneralUnit.h"
#include "GeneralUnitUi.h"
#include "MenuUnit.h"
#include "ModelMessages.h"
#include "ModelTexts.h"
#include "MyTypeUi.h"
#include "MyTypeUnit.h"
#include "OperationsWithNumbers_Unit.h"
#include "Operations_Table_Grid_Unit.h"
#include "ParolUnit.h"
#include "PathBaseUnit.h"
#include "ProgramHost.h"
#include "PurseUnit.h"
#include "SaveLoadBase.h"
#include "UserLogic.h"

#include "vclControls.h"
#include "vclGrids.h"

#include "kdTextLiteral.h"
#include "wpExceptions.h"

#include <QAbstractButton>
#include <QCheckBox>

namespace {

// The one commit object and edit state, made by the first CellCommit_Initialize and deleted by the
// last CellCommit_Finalize; CellCommit() and EditState() assert they exist, so no commit may run
// before the unit starts.
TCellCommit* GCellCommit = nullptr;
TEditState* GEditState = nullptr;
// How many CellCommit_Initialize calls are not yet matched by CellCommit_Finalize; both objects
// live while it is above zero.
int GStarts = 0;

const TOperationsWithNumbers& Ops()
{
    return OperationsWithNumbers();
}

bool IsNotBlank(const QString& text)
{
    return Ops().IsNotBlank(text);
}

// TagBaseVidRashod and TagBaseVidDohod are the only tags KindsOf answers for; the kind grids keep
// their own table layout (see StoredText).
bool IsBaseKindTag(int tag)
{
    return tag == TagBaseVidRashod || tag == TagBaseVidDohod;
}

// Grids whose user column the commits stamp with the logged-in user.
bool StampsUser(int tag)
{
    return IsOperationTag(tag) || tag == TagVozvrat;
}

// Grids 1-4 and 40 re-sort after an edit.
bool Resorts(int tag)
{
    return IsOperationTag(tag);
}

// Nine grids are reached through MyType().ViewByTag; every other tag (the kind grids, the bases
// grid) gets null here, and the commits use that null to choose the kinds or bases path instead.
TDataGrid* ViewOf(int tag)
{
    switch (tag) {
    case TagRashod:
    case TagDohod:
    case TagDolg:
    case TagPlan:
    case TagPlanDohod:
    case TagTransfer:
    case TagPurse:
    case TagUser:
    case TagVozvrat: return MyType().ViewByTag(tag);
    default: return nullptr;
    }
}

// Null for any tag but the two kind grids, so no tag gets both a view from ViewOf and a kind grid
// from here.
TDataVidGrid* KindsOf(int tag)
{
    return IsBaseKindTag(tag) ? MyType().KindViewByTag(tag) : nullptr;
}

// On the purses grid both the rate and the balance count as number cells; on operation grids and
// repayments only the view's SumCol does. A null view (kind grids, bases grid) is never a sum
// cell.
bool IsSumCell(int tag, const TDataGrid* view, int col)
{
    if (!view)
        return false;
    if (tag == TagPurse)
        return col == PurseRateField || col == PurseBalanceField;
    return (IsOperationTag(tag) || tag == TagVozvrat) && col == view->SumCol;
}

// Rates keep every decimal typed; sums are money, to kopecks.
bool IsRateCell(int tag, int col)
{
    // The purse rate and the transfer's two rate columns; NormalizeTyped sends these to
    // NormalizeRate and every other number cell to NormalizeAmount.
    return (tag == TagPurse && col == PurseRateField) ||
           (tag == TagTransfer && (col == TransferFromRateCol || col == TransferToRateCol));
}

// The stored text of what the number editor holds.
TAmountStatus NormalizeTyped(int tag, int col, const QString& text, QString& value)
{
    return IsRateCell(tag, col) ? Ops().NormalizeRate(text, value) : Ops().NormalizeAmount(text, value);
}

// The debts grid row whose repayments are on show.
int ShownDebtRow()
{
    // With a debts grid on screen its current row is the one whose repayments are shown; without
    // one, the rows are searched for the debt whose repayment index equals RepaymentShown, and -1
    // comes back when no row matches.
    TMyType& my = MyType();
    const TDataGrid& debts = my.DolgView;
    if (debts.Grid)
        return debts.Grid->Row();
    for (int r = 1; r < debts.GridRowCount(); ++r)
        if (DolgClass().RepaymentIndexOf(debts.Table.get(), debts.TableRowOf(r)) == my.RepaymentShown)
            return r;
    return -1;
}

// The grid row that shows a table row; -1.
int GridRowOf(const TDataGrid& view, int32_t tableRow)
{
    // RowMap holds table row + 1 for each grid row from 1 up: table row 4 shown at grid row 2
    // means RowMap[2] == 5. A row hidden by a filter is in no slot, so -1 comes back.
    for (int r = 1; r < int(view.RowMap.size()); ++r)
        if (view.RowMap[size_t(r)] == tableRow + 1)
            return r;
    return -1;
}

// The empty last row (the row upkeep of the grid's own record, whatever
// view is current).
void Refresh(int tag, TDataGrid* view)
{
    // One upkeep per kind of grid: repayments, any other view, a kind grid, or the bases grid. A
    // kind grid gets its upkeep only when the caller passes a null view.
    TGeneralClass& g = GeneralClass();
    if (tag == TagVozvrat) {
        if (view)
            g.EnsureEmptyRepaymentRow(*view);
    } else if (view) {
        g.AppendRowIfComplete(*view);
    } else if (TDataVidGrid* kinds = KindsOf(tag)) {
        g.EnsureEmptyKindRow(*kinds);
    } else if (tag == TagBaseUser) {
        g.EnsureEmptyBaseRow();
    }
}

void StampUser(TDataGrid& view, int gridRow)
{
    // Writes the logged-in user's name into the view's LastCol; a grid with no such column
    // (LastCol below 0) or a grid row that maps to no table row is left alone.
    TTableRow* row = view.RowOf(gridRow);
    if (!row || view.LastCol < 0)
        return;
    WriteField(row, view.LastCol, MyType().UserName);
    view.InvalidateCell(view.LastCol, gridRow);
}

void SelectGridCell(TDrawGrid* grid, int col, int row)
{
    if (grid)
        GeneralUi().SelectCell(grid, row, col);
}

// The remaining amounts of a debt's repayments, after the debt's sum or
// purse changed (debtRow: its debts grid row).
void UpdateDebtRemainders(int debtRow)
{
    // The debt's repayments are found by the repayment index kept in the debt's row; nothing
    // happens when there is no repayment table or it has no rows.
    TMyType& my = MyType();
    const TDataGrid& debts = my.DolgView;
    TDataGrid* rep = my.RepaymentView(DolgClass().RepaymentIndexOf(debts.Table.get(), debts.TableRowOf(debtRow)));
    if (!rep || !rep->Table || rep->Table->RowCount() == 0)
        return;
    // The remainders are worked out from grid row 1 on, using fields 2 and 1 of the repayment
    // table's row 0 and the debt's grid row.
    CalculationResults().UpdateRepaymentRemainders(*rep, 1, ReadField(rep->Table.get(), 0, 2),
                                                   ReadField(rep->Table.get(), 0, 1), debtRow);
    rep->Repaint();
}

// A repayment's amount or purse changed (written already): the debts follow.
void ApplyRepaymentCell(TDataGrid& rep, int row, int col, const QString& oldText, const QString& newText)
{
    TMyType& my = MyType();
    // The debt follows the change through the debts grid row now shown, then the debt totals are
    // summed again and shown under the debts grid.
    DolgClass().ApplyRepaymentChange(rep, row, col, oldText, newText, ShownDebtRow());
    CalculationResults().SumDebtTotals();
    GeneralClass().ShowTotals(&my.DolgView);
}

// The filter selector back to "Нет": its own handler shows every row; without
// the selector the rows are shown here.
void SwitchFilterOff(TDataGrid& view)
{
    TMyTypeUi& ui = MyTypeUi();
    if (ui.FilterCheckListBox)
        ui.FilterCheckListBox->SetItemIndex(FilterNone);
    if (view.FilterActive) {
        FilterShowAllRows(view, true);
        view.FilterActive = false;
    }
    // Reset whether or not a filter was on, so a later ReapplyFilterOf of this view shows every
    // row.
    view.FilterMode = FilterNone;
}

QString Quoted(const char16_t* before, const QString& name, const char16_t* after)
{
    // Builds a message such as NameTaken1 + name + NameTaken2.
    return T(before) + name + T(after);
}

}  // namespace

// ---------------------------------------------------------------------------
// The totals step

bool ApplyCommittedCellToTotals(TDataGrid& view, int gridRow, int col, const QString& newText)
{
    // Any grid that is no operation grid returns false without calling CommitBookedCell; the
    // callers take false as "write the field yourself" and true as booked and written in one step.
    return IsOperationTag(view.Tag) && GeneralClass().CommitBookedCell(view, gridRow, col, newText);
}

// ---------------------------------------------------------------------------
// Reading cells

QString TCellCommit::StoredText(int tag, int col, int row) const
{
    // A kind grid's table is addressed across: the grid column picks the table row and the grid
    // row picks the field. The bases grid's grid row r is table row r - 1, field 0.
    TMyType& my = MyType();
    if (TDataGrid* view = ViewOf(tag))
        return ReadField(view->RowOf(row), col);
    if (TDataVidGrid* kinds = KindsOf(tag))
        return ReadField(kinds->Table.get(), col, row);
    if (tag == TagBaseUser)
        return ReadField(my.BaseUserTable.get(), row - 1, 0);
    return QString();
}

bool TCellCommit::DefaultPurseWanted() const
{
    // Without the check box a typed sum always gets the base purse.
    const QCheckBox* box = MyTypeUi().PurseCheckBox;
    return box ? box->isChecked() : true;
}

// Looks for any row whose last column holds the administrator type. CommitComboChoice calls it
// after writing the new type, so true means an administrator is still left once the change stands.
bool TCellCommit::HasAnotherAdministrator(const TDataGrid& users) const
{
    if (!users.Table)
        return false;
    const int col = users.ColCount() - 1;
    const QString admin = T(ModelTexts::UserTypeAdmin);
    for (int32_t i = 0; i < users.Table->RowCount(); ++i)
        if (ReadField(users.Table.get(), i, col) == admin)
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// Typed commit

namespace {

// A faulty formula: refused with the editor opened again, once; the same
// faulty text again (or any on an empty cell) closes the editor silently.
TCommitOutcome RefuseFormula(const TTypedEntry& in, const QString& old, bool tell)
{
    // A nonzero RetryCount drops this text and resets the count. Otherwise the text is refused and
    // the editor reopened with it. The count restarts at 0 when the text differs from the last
    // refused one and the cell holds a value (not blank, not "0"); otherwise it grows. Cell "5",
    // typed "2+(": refused, count 0; "2+(" again: count 1, refused; a third time: dropped. On an
    // empty cell the second try is dropped.
    TEditState& st = EditState();
    TCommitOutcome out;
    if (st.RetryCount != 0) {
        st.RetryCount = 0;
        st.RefusedFormula.clear();
        out.End = TCommitEnd::Dropped;
        return out;
    }
    st.CommitAccepted = false;
    if (tell)
        ModelMessages().ShowError(T(ModelTexts::BadFormula));
    const bool holdsValue = IsNotBlank(old) && old != u"0";
    if (in.Text != st.RefusedFormula && holdsValue)
        st.RetryCount = 0;
    else
        ++st.RetryCount;
    st.RefusedFormula = in.Text;
    out.End = TCommitEnd::Refused;
    out.Editor = TEditorAfter::Reopen;
    out.EditorText = in.Text;
    return out;
}

// A refusal that keeps the editor open with the text; unlike RefuseFormula it leaves RetryCount
// and RefusedFormula alone, so it never drops the editor.
TCommitOutcome KeepOpen(const QString& text)
{
    EditState().CommitAccepted = false;
    TCommitOutcome out;
    out.End = TCommitEnd::Refused;
    out.Editor = TEditorAfter::KeepOpen;
    out.EditorText = text;
    return out;
}

// The bases grid of the log-in form: the name is checked before it is written.
TCommitOutcome CommitBaseName(const TTypedEntry& in, const QString& old)
{
    // Grid row in.Row is table row in.Row - 1. A grid row below 1 or a missing bases table returns
    // the outcome as it was built. lastRow is the input row at the end of the table.
    TMyType& my = MyType();
    TEditState& st = EditState();
    TCommitOutcome out;
    TMemTable* bases = my.BaseUserTable.get();
    if (!bases || in.Row < 1)
        return out;
    const bool lastRow = in.Row - 1 >= bases->RowCount() - 1;
    QString error;
    // Blanking the input row is no commit; blanking a base already listed is left to BaseNameError
    // to judge.
    if (!IsNotBlank(in.Text)) {
        if (lastRow)
            return out;
        error = PathBase().BaseNameError(in.Text);
    } else {
        error = PathBase().BaseNameError(in.Text);
        // The name is compared with every other base ignoring case, and only after BaseNameError
        // found nothing.
        for (int32_t i = 0; error.isEmpty() && i < bases->RowCount(); ++i)
            if (i != in.Row - 1 && SameTextIgnoringCase(ReadField(bases, i, 0), in.Text))
                error = T(ModelTexts::BaseNameNotUnique);
    }
    if (!error.isEmpty()) {
        ModelMessages().ShowError(error);
        out.End = TCommitEnd::Refused;
        return out;
    }
    // A row typed beyond the table's end gets empty rows appended until its table row exists.
    while (bases->RowCount() < in.Row)
        AppendEmptyRow(bases, 1);
    WriteField(bases->GetRow(in.Row - 1), 0, in.Text);
    if (my.BaseUserGrid)
        my.BaseUserGrid->InvalidateCell(0, in.Row);
    if (in.Text != old)
        st.BaseNameChanged = true;
    st.EditCommitted = true;
    // The bases grid keeps an empty input row after every written name.
    GeneralClass().EnsureEmptyBaseRow();
    out.End = TCommitEnd::Written;
    return out;
}

// The other user whose name differs from name at most by blanks (a file
// written before names were trimmed may hold "Иван "); -1 when none.
int32_t OtherUserNamed(const TMemTable* users, const QString& name, int32_t skipRow)
{
    // simplified() also squeezes inner runs of blanks, so "Иван  Петров" and " Иван Петров" match
    // "Иван Петров". skipRow is the table row of the user being edited.
    const QString wanted = name.simplified();
    for (int32_t i = 0; users && i < users->RowCount(); ++i)
        if (i != skipRow && ReadField(users, i, 0).simplified() == wanted)
            return i;
    return -1;
}

}  // namespace

// The typed commit: refusals and silent drops are settled before anything is written; then the
// cell is written, and its totals, stamps, debts, transfers and sort order follow. The outcome
// tells the editor whether to close, reopen or stay open, and which cell to select.
TCommitOutcome TCellCommit::CommitTyped(const TTypedEntry& entry)
{
    // A user's name is kept without blanks around it: "Иван " would be a
    // second "Иван" in the log-in list. A name left as it was stays as stored.
    TTypedEntry in = entry;
    if (in.Tag == TagUser && in.Col == 0 && in.Text != StoredText(in.Tag, in.Col, in.Row))
        in.Text = in.Text.trimmed();
    TMyType& my = MyType();
    TEditState& st = EditState();
    TGeneralClass& g = GeneralClass();
    TCommitOutcome out;
    // While editing is suspended nothing is checked or written.
    if (st.EditingSuspended)
        return out;

    const int tag = in.Tag;
    const int col = in.Col;
    const int row = in.Row;
    TDataGrid* view = ViewOf(tag);
    TDataVidGrid* kinds = KindsOf(tag);
    // A tag with no view, no kind grid and that is not the bases grid is ignored.
    if (!view && !kinds && tag != TagBaseUser)
        return out;
    const QString old = StoredText(tag, col, row);

    // Left without a change: nothing is booked, written or stamped.
    if (in.Text == old) {
        st.CommitAccepted = true;
        st.RetryCount = 0;
        st.RefusedFormula.clear();
        out.End = TCommitEnd::Unchanged;
        return out;
    }
    // The bases grid takes its own path before CommitAccepted is set, since the log-in form's grid
    // has none of the grid upkeep below.
    if (tag == TagBaseUser)
        return CommitBaseName(in, old);

    st.CommitAccepted = true;
    TTableRow* tableRow = view ? view->RowOf(row) : nullptr;
    const bool sumCell = in.NumberEditor && IsSumCell(tag, view, col);

    // The base purse's rate is always 1.
    if (tag == TagPurse && col == PurseRateField && IsNotBlank(my.BasePurseName) &&
        ReadField(tableRow, 0) == my.BasePurseName) {
        // The rate is compared after NormalizeRate, so any text that normalizes to "1" passes; a
        // text that does not normalize keeps the editor open without a message.
        QString rate;
        if (Ops().NormalizeRate(in.Text, rate) != TAmountStatus::Ok)
            return KeepOpen(in.Text);
        if (rate != u"1") {
            ModelMessages().ShowError(T(EditTexts::BasePurseRateIsOne));
            return KeepOpen(in.Text);
        }
    }

    // The evaluator would close an open "(" silently ("(2+" gives 2): a sum
    // is taken only with every parenthesis closed.
    if (sumCell && (!Ops().CheckParentheses(in.Text) || in.Text.count(u'(') != in.Text.count(u')')))
        return RefuseFormula(in, old, true);
    // The key filter keeps letters out of the number box, but not a paste
    // or a drop, and the evaluator would read "7abc" as 7 without a word.
    if (in.NumberEditor && !Ops().IsWholeFormula(in.Text))
        return RefuseFormula(in, old, true);
    // Both formula checks passed: the next faulty text starts a fresh retry count.
    st.RetryCount = 0;
    st.RefusedFormula.clear();
    st.EditCommitted = true;

    // Purses and users have no blank names or numbers.
    if ((tag == TagPurse || tag == TagUser) && !IsNotBlank(in.Text)) {
        // Blanking a purse rate or balance only repaints the cell, which shows the stored value
        // again; nothing is written.
        if (tag == TagPurse && (col == PurseRateField || col == PurseBalanceField))
            view->InvalidateCell(col, row);
        return out;
    }

    // Names are unique.
    if (kinds) {
        // The other kind entries are searched for the typed name; other is the grid row of a
        // match, -1 when the name is free.
        const int32_t other = g.FindOtherFieldInRow(kinds->Table.get(), in.Text, row, col);
        if (other < 0) {
            // A kind entry renamed is renamed in the rows that use it; a new
            // entry (typed where there was none) renames nothing.
            const QString kind = ReadField(kinds->Table.get(), col, 0);
            if (IsNotBlank(old) && IsNotBlank(in.Text)) {
                if (tag == TagBaseVidRashod) {
                    g.RenameKindInRows(my.RashodView, 1, true, in.Text, kind, old, kind);
                    g.RenameKindInRows(my.PlanView, 0, true, in.Text, kind, old, kind);
                } else {
                    // Income rows keep the picked income kind in their kind column.
                    g.RenameKindInRows(my.DohodView, 1, false, QString(), in.Text, QString(), old);
                    g.RenameKindInRows(my.PlanDohodView, 0, false, QString(), in.Text, QString(), old);
                }
            }
            GeneralUi().CancelEditRecordMode(col, row);
        } else if (IsNotBlank(in.Text)) {
            ModelMessages().ShowError(Quoted(EditTexts::NameTaken1, in.Text, EditTexts::NameTaken2));
            out.End = TCommitEnd::Refused;
            out.Selected = QPoint(col, other);
            SelectGridCell(GridOf(kinds->Grid), col, other);
            Refresh(tag, nullptr);
            return out;
        }
    } else if ((tag == TagPurse || tag == TagUser) && col == 0) {
        // A new or renamed user's name; a stored one was never asked about.
        if (const QString why = tag == TagUser ? UserNameError(in.Text) : QString(); !why.isEmpty()) {
            ModelMessages().ShowError(why);
            Refresh(tag, view);
            st.CommitAccepted = false;
            out.End = TCommitEnd::Refused;
            return out;
        }
        // other is a table row; GridRowOf turns it into a grid row for the selection, -1 when a
        // filter hides the holder.
        const int32_t other = tag == TagUser
                                  ? OtherUserNamed(view->Table.get(), in.Text, view->TableRowOf(row))
                                  : g.FindOtherRowByField(view->Table.get(), in.Text, view->TableRowOf(row), 0);
        if (other >= 0) {
            ModelMessages().ShowError(Quoted(tag == TagPurse ? EditTexts::PurseTaken1 : EditTexts::UserTaken1, in.Text,
                                             EditTexts::AlreadyExists));
            Refresh(tag, view);
            const int otherRow = GridRowOf(*view, other);
            out.Selected = QPoint(0, otherRow);
            SelectGridCell(GridOf(view->Grid), 0, otherRow);
            st.CommitAccepted = false;
            out.End = TCommitEnd::Refused;
            return out;
        }
        // The user's name is changed in the tables before the new name is written to the users
        // grid.
        if (tag == TagUser)
            SaveLoadBase().RenameUserInTables(old, in.Text, true, true, ReadField(tableRow, 1));
        // A purse renamed while a table that may name it cannot be read would
        // leave that table's rows in no purse: the rename waits.
        if (tag == TagPurse && IsNotBlank(old) && !TPurseClass::RenameReachesEveryTable()) {
            Refresh(tag, view);
            st.CommitAccepted = false;
            out.End = TCommitEnd::Refused;
            return out;
        }
    }

    // Only the number editor evaluates what was typed.
    QString value = in.Text;
    long double number = 0;
    // Only text that normalizes becomes value; a failure is refused without a message. A formula
    // that normalizes to the stored text is Unchanged.
    if (in.NumberEditor) {
        if (NormalizeTyped(tag, col, in.Text, value) != TAmountStatus::Ok)
            return RefuseFormula(in, old, false);
        Ops().ParseNumber(value, number);
        if (value == old) {
            out.End = TCommitEnd::Unchanged;
            return out;
        }
        // A negative sum is refused with the editor reopened, except on the purses grid; the info
        // box shows only when the editor is on screen.
        if (number < 0 && sumCell && tag != TagPurse) {
            if (in.EditorVisible)
                ModelMessages().ShowInfo(T(EditTexts::NegativeSum));
            st.CommitAccepted = false;
            out.End = TCommitEnd::Refused;
            out.Editor = TEditorAfter::Reopen;
            out.EditorText = in.Text;
            return out;
        }
        // A purse rate of zero or below keeps the editor open.
        if (tag == TagPurse && col == PurseRateField && number <= 0) {
            ModelMessages().ShowError(T(EditTexts::PurseRatePositive));
            return KeepOpen(in.Text);
        }
    }

    // A sum typed into the number editor is booked while the row still
    // holds the old one, then written, by the one commit path below.
    const bool bookedSum = in.NumberEditor && IsOperationTag(tag) && col == view->SumCol;

    // The grid's own upkeep runs before the write as well as after it.
    Refresh(tag, view);
    if (tag == TagTransfer)
        g.RevertTransfer(*view, row, true);  // applied again with the new value below

    // The write.
    bool written = false;
    if (tag == TagPurse) {
        g.SetPurseCell(value, *view, col, row);
        written = true;
        // A purse named anew is checked against all tables; a renamed one is renamed in them.
        if (col == 0) {
            if (IsNotBlank(old))
                SaveLoadBase().RenamePurse(old, value);
            else
                CalculationResults().CheckPurseInAllTables(value);
        }
        my.PursesTotal = g.ShowPurseTotal(PurseRateField, PurseBalanceField);
        if (col == PurseRateField) {
            long double oldRate = 0;
            Ops().ParseNumber(old, oldRate);
            // The purse totals move from the old rate to the new one for that purse.
            g.AdjustPurseTotalsByRate(ReadField(view->RowOf(row), 0), number, oldRate);
        }
    } else if (kinds) {
        // The grid column is the kind's table row; the field for the grid row is added when the
        // row is shorter.
        TTableRow* kindRow = kinds->Table ? kinds->Table->GetRow(col) : nullptr;
        if (kindRow && IsNotBlank(in.Text)) {
            EnsureFieldCount(kindRow, row + 1);
            written = WriteField(kindRow, row, in.Text);
            kinds->Repaint();
        }
    } else if (tableRow && (!in.NumberEditor || number >= 0)) {
        // A sum typed into an operation grid is booked and written by CommitBookedCell alone.
        if (bookedSum) {
            written = ApplyCommittedCellToTotals(*view, row, col, value);
        } else {
            written = WriteField(tableRow, col, value);
            view->InvalidateCell(col, row);
        }
        if (tag == TagUser && !IsNotBlank(old) && col == 0) {
            // A new user logs in with an empty password until it is changed.
            EnsureFieldCount(tableRow, view->ColCount() + 1);
            WriteField(tableRow, UserDigestField, ParolClass().PasswordDigest(QString()));
        }
    }
    // Only a repayment's amount or purse column moves the debts.
    if (tag == TagVozvrat && written && (col == 1 || col == 2))
        ApplyRepaymentCell(*view, row, col, old, value);
    if (tag == TagDolg && written)
        DolgClass().ApplyDebtChange(*view, row, col, old, value);
    if (tag == TagPurse && in.NumberEditor)
        my.PursesTotal = g.ShowPurseTotal(PurseRateField, PurseBalanceField);

    // Operation grids and repayments get the logged-in user, a debt's default show flag, the base
    // purse when the sum was typed without one, and fresh totals.
    if (StampsUser(tag) && view) {
        StampUser(*view, row);
        if (tag == TagDolg)
            g.DefaultDebtShowFlag(*view, row);
        CommitTypedValue(*view, col, row);
        g.ShowTotals(view);
    }
    if (tag == TagTransfer)
        g.ApplyTransfer(*view, row);
    // The resort may move the row; the cell is selected where it landed.
    if (Resorts(tag)) {
        const int selected = ResortAfterEdit(*view, col, row);
        if (selected >= 0)
            out.Selected = QPoint(col, selected);
    }
    // The remainders are worked out for the debt's row after the resort, since the sort may have
    // moved it.
    if (tag == TagDolg && col == view->SumCol)
        UpdateDebtRemainders(out.Selected.y() >= 0 ? out.Selected.y() : row);
    Refresh(tag, view);
    // Written only when a write happened; a kind entry left blank or a missing table row ends
    // Dropped.
    out.End = written ? TCommitEnd::Written : TCommitEnd::Dropped;
    return out;
}

// ---------------------------------------------------------------------------
// Choice commit

TCommitOutcome TCellCommit::CommitComboChoice(int tag, int col, int row, const QString& choice)
{
    TMyType& my = MyType();
    TEditState& st = EditState();
    TGeneralClass& g = GeneralClass();
    TCommitOutcome out;
    // Cleared on every choice, so it tells only of this one.
    st.AdministratorRefused = false;
    if (st.EditingSuspended)
        return out;
    TDataGrid* view = ViewOf(tag);
    // A grid row without a table row takes no choice.
    if (!view || !view->RowOf(row))
        return out;
    const QString old = ReadField(view->RowOf(row), col);
    if (choice == old) {
        out.End = TCommitEnd::Unchanged;
        return out;
    }

    Refresh(tag, view);
    if (tag == TagTransfer)
        g.RevertTransfer(*view, row, true);  // applied again with the new purse below
    // Operation tables book and write through the one commit path.
    if (!ApplyCommittedCellToTotals(*view, row, col, choice)) {
        WriteField(view->RowOf(row), col, choice);
        view->InvalidateCell(col, row);
    }
    // A debt's change is booked; a new purse also recomputes its repayments' remainders.
    if (tag == TagDolg) {
        DolgClass().ApplyDebtChange(*view, row, col, old, choice);
        if (col == view->PurseCol())
            UpdateDebtRemainders(row);
    }
    if (tag == TagVozvrat && col == 2)
        ApplyRepaymentCell(*view, row, col, old, choice);
    Refresh(tag, view);
    out.End = TCommitEnd::Written;

    // Changing column 1 of a user that had a value moves the user's records from the old value to
    // the choice.
    if (tag == TagUser && col == 1 && IsNotBlank(old))
        SaveLoadBase().MoveUserRecordsOf(ReadField(view->RowOf(row), 0), old, choice);
    // The type is written already: when no administrator is left, the old type is written back and
    // the choice refused. When the logged-in user changed his own type, his rights and the three
    // buttons follow it.
    if (tag == TagUser && col == 2) {
        if (HasAnotherAdministrator(*view)) {
            if (ReadField(view->RowOf(row), 0) == my.UserName) {
                my.Administrator = choice == T(ModelTexts::UserTypeAdmin);
                const TMyTypeUi& ui = MyTypeUi();
                for (QAbstractButton* b : {ui.DeleteButton.data(), ui.BaseUserButton.data(), ui.PravkaButton.data()})
                    if (b)
                        b->setEnabled(my.Administrator);
            }
        } else {
            ModelMessages().ShowError(T(EditTexts::LastAdministrator));
            st.AdministratorRefused = true;
            WriteField(view->RowOf(row), col, old);
            view->InvalidateCell(col, row);
            out.Selected = QPoint(col, row);
            SelectGridCell(GridOf(view->Grid), col, row);
            out.End = TCommitEnd::Refused;
        }
    }

    Refresh(tag, view);
    // Operation grids get the logged-in user and fresh totals.
    if (Resorts(tag)) {
        StampUser(*view, row);
        g.ShowTotals(view);
    }
    Refresh(tag, view);
    // A transfer whose purse changed gets that purse's rate.
    ApplyTransferPurseChange(*view, col, row);
    if (Resorts(tag)) {
        const int selected = ResortAfterEdit(*view, col, row);
        if (selected >= 0)
            out.Selected = QPoint(col, selected);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Date commit

TCommitOutcome TCellCommit::CommitDate(int tag, int col, int row, const QString& date)
{
    TEditState& st = EditState();
    TCommitOutcome out;
    if (st.EditingSuspended)
        return out;
    TDataGrid* view = ViewOf(tag);
    if (!view || !view->RowOf(row))
        return out;
    const QString old = ReadField(view->RowOf(row), col);
    if (date == old) {
        out.End = TCommitEnd::Unchanged;
        return out;
    }
    // A transfer's date is column 0; the other grids keep theirs in DateCol.
    const int dateCol = tag == TagTransfer ? 0 : view->DateCol;
    Refresh(tag, view);
    // The date of an operation row moves it in or out of today's totals as it is written.
    if (!(IsOperationTag(tag) && col == dateCol && ApplyCommittedCellToTotals(*view, row, col, date))) {
        WriteField(view->RowOf(row), col, date);
        view->InvalidateCell(col, row);
    }
    // A debt or a repayment without its next field (due date, amount) is
    // not re-sorted yet.
    const bool resort =
        !((tag == TagDolg || tag == TagVozvrat) && !IsNotBlank(ReadField(view->RowOf(row), dateCol + 1)));
    view->Repaint();

    // On the plan grids the start and end dates are remembered; on the others only a date typed
    // into the last grid row (the input row) becomes the set-up date.
    double serial = 0;
    ParseDateText(date, serial);
    if (tag == TagPlan || tag == TagPlanDohod) {
        if (col == dateCol)
            view->SetupDate = serial;
        else if (col == dateCol + 1)
            (tag == TagPlan ? st.PlanEndDate : st.PlanDohodEndDate) = serial;
    } else if (col == dateCol && row == view->GridRowCount() - 1) {
        view->SetupDate = serial;
    }
    // Only the debts grid checks its due date.
    CheckDebtDueDate(*view, row);
    Refresh(tag, view);
    out.End = TCommitEnd::Written;
    if (resort && Resorts(tag)) {
        const int selected = ResortAfterEdit(*view, col, row);
        if (selected >= 0)
            out.Selected = QPoint(col, selected);
    }
    return out;
}

void TCellCommit::CheckDebtDueDate(TDataGrid& view, int gridRow)
{
    // Both dates must parse to nonzero serials: a debt dated 10 days after its due date gets the
    // message, one with no due date gets none.
    if (view.Tag != TagDolg)
        return;
    const TTableRow* row = view.RowOf(gridRow);
    double date = 0;
    double due = 0;
    Ops().ParseDate(ReadField(row, view.DateCol), date);
    Ops().ParseDate(ReadField(row, view.DateCol + 1), due);
    if (date != 0 && due != 0 && date > due)
        ModelMessages().ShowInfo(T(EditTexts::DueDatePassed));
}

// ---------------------------------------------------------------------------
// Default purse, transfer rates

void TCellCommit::CommitTypedValue(TDataGrid& view, int col, int gridRow)
{
    TMyType& my = MyType();
    const int tag = view.Tag;
    // Only a sum typed into an operation grid or repayment, with the check box ticked or absent,
    // gets the base purse.
    if (!(IsOperationTag(tag) || tag == TagVozvrat) || col != view.SumCol || !DefaultPurseWanted())
        return;
    TTableRow* row = view.RowOf(gridRow);
    const int purseCol = view.PurseCol();
    const QString base = my.BasePurseName;
    // A row that already has a purse, has no sum, or a base without a base purse is left alone;
    // old is therefore always blank below.
    if (!row || IsNotBlank(ReadField(row, purseCol)) || !IsNotBlank(ReadField(row, view.SumCol)) || !IsNotBlank(base))
        return;
    const QString old = ReadField(row, purseCol);
    // Repayments write the purse and move the debts; operation grids book it through
    // CommitBookedCell, and debts also follow.
    if (tag == TagVozvrat) {
        WriteField(row, purseCol, base);
        ApplyRepaymentCell(view, gridRow, purseCol, old, base);
    } else {
        ApplyCommittedCellToTotals(view, gridRow, purseCol, base);
        if (tag == TagDolg)
            DolgClass().ApplyDebtChange(view, gridRow, purseCol, old, base);
        GeneralClass().ShowTotals(&view);
    }
    Refresh(tag, &view);
    view.InvalidateCell(purseCol, gridRow);
}

void TCellCommit::ApplyTransferPurseChange(TDataGrid& view, int col, int gridRow)
{
    // Only a transfer's from or to purse column; the rate is kept in the column after it.
    if (view.Tag != TagTransfer || (col != TransferFromCol && col != TransferToCol))
        return;
    TTableRow* row = view.RowOf(gridRow);
    if (!row)
        return;
    const TMemTable* purses = MyType().PurseTable();
    const int32_t p = Operations_Table_Grid().FindRow(ReadField(row, col), purses, 0);
    // A purse not found in the purse table gets rate "1".
    WriteField(row, col + 1, p >= 0 ? ReadField(purses, p, PurseRateField) : QStringLiteral("1"));
    view.InvalidateCell(col + 1, gridRow);
    GeneralClass().ApplyTransfer(view, gridRow);
}

// ---------------------------------------------------------------------------
// Re-sort and re-select

QString TCellCommit::RowKey(const TDataGrid& view, int gridRow)
{
    // Every field joined with a leading "///": fields "a", "" and "b" give "///a//////b". Two rows
    // equal in every field give the same key, and FindRowByKey returns the first.
    const TTableRow* row = view.RowOf(gridRow);
    QString key;
    for (int f = 0; f < view.ColCount(); ++f)
        key += QStringLiteral("///") + ReadField(row, f);
    return key;
}

// Rows are taken as sorted, so rows holding sortValue are contiguous: the first such row is
// sought, then its run is searched for the key; -1 when the run ends without it.
int TCellCommit::FindRowByKey(const TDataGrid& view, const QString& key, const QString& sortValue) const
{
    const int rows = view.GridRowCount();
    int r = 1;
    while (r < rows && ReadField(view.RowOf(r), view.SortColumn) != sortValue)
        ++r;
    for (; r < rows; ++r) {
        if (ReadField(view.RowOf(r), view.SortColumn) != sortValue)
            return -1;
        if (RowKey(view, r) == key)
            return r;
    }
    return -1;
}

// When the filter form is open on this view it applies its own filter; otherwise the row map is
// rebuilt for all rows and the view's filter mode is applied to it: a preset period from today,
// the custom fields, or every row.
void ReapplyFilterOf(TDataGrid& view)
{
    TFilterForm* form = FilterForm();
    if (form && MyType().CurrentView() == &view) {
        form->ReapplyCurrentFilter();
        return;
    }
    double from = 0;
    double to = 0;
    view.ResetRowMap(view.GridRowCount());
    if (FilterPresetRange(view.FilterMode, TodayDate(), from, to))
        FilterByPeriod(view, from, to);
    else if (view.FilterMode == FilterCustom)
        FilterByFields(view, view.CustomFilter);
    else
        FilterShowAllRows(view, true);
    GeneralClass().ShowTotals(&view);
}

// Only an operation grid re-sorts, and only when the edited column is its sort column, or the
// debts sorted by date got a new due date; otherwise -1.
int TCellCommit::ResortAfterEdit(TDataGrid& view, int col, int gridRow)
{
    const int tag = view.Tag;
    const bool byDueDate = tag == TagDolg && view.SortColumn == view.DateCol && col == view.DateCol + 1;
    if (!Resorts(tag) || (col != view.SortColumn && !byDueDate) || !view.RowOf(gridRow))
        return -1;
    // The edited row's sort value and full key are taken before the sort so it can be found
    // afterwards.
    const QString sortValue = ReadField(view.RowOf(gridRow), view.SortColumn);
    const QString key = RowKey(view, gridRow);
    // Sorting the same column again flips the direction: flipped first, it
    // comes back to what it was.
    view.SortDirection = view.SortDirection == 1 ? 0 : 1;
    const bool filtered = view.FilterActive;
    MenuClass().SortTableByColumn(view, view.SortColumn);
    // With a sort host installed the filter is left to it.
    if (filtered && !HostInstalled<ISortHost>())
        ReapplyFilterOf(view);

    int found = FindRowByKey(view, key, sortValue);
    // A row the filter now hides turns the filter off and is sought again.
    if (found < 0 && view.FilterActive) {
        SwitchFilterOff(view);
        found = FindRowByKey(view, key, sortValue);
    }
    const int last = view.GridRowCount() - 1;
    // A row still not found selects the last grid row, so every resort returns a row of 0 or more.
    const int target = found < 0 || found > last ? last : found;
    if (TDrawGrid* grid = GridOf(view.Grid)) {
        GeneralUi().SelectCell(grid, target, col);
        GeneralUi().ScrollGridToCurrent(grid);
        if (tag == TagDolg)
            DolgClass().ShowDebtRepayments(target, grid);
        if (grid->isVisible())
            grid->SetFocus();
    }
    return target;
}

// ---------------------------------------------------------------------------
// Deleting rows

bool TCellCommit::RowIsIncomplete(const TDataGrid& view, int32_t tableRow)
{
    // A missing table, a table row out of range or a grid without data rows counts as incomplete.
    if (!view.Table || tableRow < 0 || tableRow >= view.Table->RowCount() || view.RowMap.size() <= 1)
        return true;
    const TTableRow* row = view.Table->GetRow(tableRow);
    int first = 0;
    int last = view.LastKeyCol;
    // Expense and income rows are checked from column 1, debts and plans only in columns 0 and 1,
    // the others from 0 to LastKeyCol; any blank field makes the row incomplete.
    switch (view.Tag) {
    case TagRashod:
    case TagDohod: first = 1; break;
    case TagDolg:
    case TagPlan: last = 1; break;
    default: break;
    }
    for (int c = first; c <= last; ++c)
        if (!IsNotBlank(ReadField(row, c)))
            return true;
    return false;
}

void TCellCommit::EmptyIncompleteRow(TDataGrid& view, int gridRow)
{
    TTableRow* row = view.RowOf(gridRow);
    if (!row || gridRow < 1)
        return;
    TGeneralClass& g = GeneralClass();
    if (IsOperationTag(view.Tag)) {
        // What the row carries leaves the totals before its fields go.
        if (view.FilterActive)
            UpdateFilterTotals(view, view.SumCol, QStringLiteral("0"), gridRow);
        // The row's sum leaves the filter, the full and today's totals before the fields are
        // cleared, since these read the fields.
        g.RemoveRowFromTotals(view, gridRow, true);
        g.RemoveRowFromTodayTotals(view, gridRow);
        if (view.Tag == TagDolg) {
            TDolgClass& dolg = DolgClass();
            if (TDataGrid* pays =
                    MyType().RepaymentView(dolg.RepaymentIndexOf(view.Table.get(), view.TableRowOf(gridRow)))) {
                // A debt's repayments are unbooked, and its repayment table is left with one empty
                // row (two grid rows) and zero totals in every purse.
                dolg.UnbookRepayments(row, *pays, true);
                if (pays->Table) {
                    pays->Table->Clear();
                    AppendEmptyRow(pays->Table.get(), VozvratFieldCount);
                    pays->RowCount = 1;
                    pays->SetGridRowCount(2);
                    pays->ResetRowMap(2);
                }
                pays->Total = 0;
                pays->TodayTotal = 0;
                for (TMemTable* t : {pays->PurseTotals.get(), pays->TodayPurseTotals.get()})
                    for (int32_t i = 0; t && i < t->RowCount(); ++i)
                        WriteField(t->GetRow(i), 1, QStringLiteral("0"));
                pays->Repaint();
            }
            dolg.UnbookDebt(row);
        }
    }
    // The shown fields go; a debt keeps the index of its repayment table.
    for (int c = 0; c < view.ColCount(); ++c)
        WriteField(row, c, QString());
    // The input row of a dated money table gets its set-up date back.
    const TTableCatalogEntry& table = TableTraits(view.Tag);
    // Only when the emptied row is the last grid row of a dated operation table.
    if (table.Operation && table.NewRowDated && gridRow == view.GridRowCount() - 1)
        WriteField(row, view.DateCol, DateText(view.SetupDate));
    if (IsOperationTag(view.Tag)) {
        CalculationResults().SumDebtTotals();
        g.SumPurses();
        g.ShowTotals(&view);
    }
    view.InvalidateRow(gridRow);
}

void TCellCommit::DeleteRow(TDataGrid& view, int gridRow)
{
    // The repayments beside the debts are those of the debt current now, not
    // of the one deleted or emptied.
    const auto showRepayments = [&view] {
        if (TDrawGrid* grid = view.Tag == TagDolg ? GridOf(view.Grid) : nullptr)
            DolgClass().ShowDebtRepayments(grid->Row(), grid);
    };
    // An incomplete row is emptied, not deleted; a grid row 0 or one without a table row is left
    // as it is.
    const int32_t tableRow = view.TableRowOf(gridRow);
    if (RowIsIncomplete(view, tableRow)) {
        if (gridRow > 0 && tableRow >= 0) {
            EmptyIncompleteRow(view, gridRow);
            showRepayments();
        }
        return;
    }
    // Only operation grids delete complete rows.
    if (!IsOperationTag(view.Tag))
        return;
    const bool filtered = view.FilterActive;
    // The sum leaves the filter totals before the row goes.
    if (filtered)
        UpdateFilterTotals(view, view.SumCol, QStringLiteral("0"), gridRow);
    if (view.Tag == TagDolg)
        DolgClass().ReleaseDebtRow(view, gridRow, true);
    GeneralClass().DeleteTableRow(view, gridRow, true, view.TableRowOf(gridRow));
    // The filter is applied again to the rows that are left, since the deleted row shifted the
    // map.
    if (filtered) {
        view.FilterActive = false;
        ReapplyFilterOf(view);
    }
    view.Repaint();
    showRepayments();
}

// ---------------------------------------------------------------------------
// Unit

TCellCommit& CellCommit()
{
    KD_ASSERT(GCellCommit != nullptr, "CellCommit is not started");
    return *GCellCommit;
}

TEditState& EditState()
{
    KD_ASSERT(GEditState != nullptr, "CellCommit is not started");
    return *GEditState;
}

void CellCommit_Initialize()
{
    // Nested starts share the objects made by the first.
    if (GStarts++ == 0) {
        GCellCommit = new TCellCommit();
        GEditState = new TEditState();
    }
}

void CellCommit_Finalize()
{
    // Only the last matching finalize deletes them; a finalize without a start does nothing.
    if (GStarts > 0 && --GStarts == 0) {
        delete GCellCommit;
        GCellCommit = nullptr;
        delete GEditState;
        GEditState = nullptr;
    }
}
