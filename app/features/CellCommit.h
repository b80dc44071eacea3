#pragma once
// CellCommit: what happens to the tables when an in-place editor is left:
// the typed commit (text and number editors), the choice commit (the choice
// box) and the date commit (the date picker), with their checks, messages,
// bookings, the user stamp, the default purse and the re-sort.
//
// It works on the tables alone: the editors are the main window's
// (TEditClass); a commit tells its caller what to do with the editor
// (hide it, keep it open, open it again with the typed text). Grids, when
// they exist, are only repainted, re-selected and scrolled.
//
// Guarantees:
//  - a refused entry leaves the stored cell and every total as they were;
//  - an editor left without a change (the same text, Escape) books nothing,
//    writes nothing and keeps the row's user;
//  - a change of a sum, purse, category or date moves the running totals,
//    the per-purse and today's totals, the purse balances, the filter totals
//    and the debts' bookings by exactly the change, so that any sequence of
//    commits leaves every total equal to a full recalculation; the debts and
//    repayment bookings receive the stored (normalised) amount;
//  - only the number editor evaluates what was typed; a formula that divides
//    by zero, leaves the number range or is too long, or text that is not
//    wholly a formula (a pasted "7abc"), is refused like a faulty formula;
//  - while editing is suspended (a page or tab being switched) no commit writes.
//
// Messages go through ModelMessages(). GUI thread only.

#include <QPoint>
#include <QString>

#include <cstdint>

class TDataGrid;
class TDataVidGrid;

// What the commit state keeps between commits, and the flags other parts of
// the program set or read.
struct TEditState {
    // Set at the start of every typed commit, cleared when it is refused;
    // the Enter handlers move on only when it is set.
    bool CommitAccepted = true;
    // Set when a choice commit would have left no administrator.
    bool AdministratorRefused = false;
    // The last refused formula and how often the same refusal came.
    QString RefusedFormula;
    uint8_t RetryCount = 0;
    // Set while the main page or the bases tab is being switched: an editor
    // that loses the focus then writes nothing.
    bool EditingSuspended = false;
    // Read by the log-in form's bases grid.
    bool EditCommitted = false;
    bool BaseNameChanged = false;
    // The remembered "Период ДО" of expense and income plans (day serials, 0 none).
    double PlanEndDate = 0;
    double PlanDohodEndDate = 0;
};

// How a commit ended.
enum class TCommitEnd {
    Written,    // the cell holds the new text
    Unchanged,  // the editor was left without a change: nothing happened
    Dropped,    // nothing written, without a message
    Refused,    // nothing written; the user was told why
};

// What the editor does after a commit.
enum class TEditorAfter {
    Hide,      // hidden and disabled
    KeepOpen,  // stays over the cell with the typed text, focused, all selected
    Reopen,    // opened again over the same cell with the typed text, all selected
};

struct TCommitOutcome {
    TCommitEnd End = TCommitEnd::Dropped;
    TEditorAfter Editor = TEditorAfter::Hide;
    QString EditorText;
    // The cell selected afterwards (column, grid row); -1, -1 when none was.
    QPoint Selected{-1, -1};
};

// One typed commit: the grid's Tag, its current cell and the editor's text.
struct TTypedEntry {
    int Tag = 0;
    int Col = 0;
    int Row = 0;
    QString Text;
    bool NumberEditor = false;
    bool EditorVisible = true;
};

class TCellCommit {
public:
    // The typed commit of the text editor or the number editor.
    TCommitOutcome CommitTyped(const TTypedEntry& entry);
    // The choice commit: choice is the box's text.
    TCommitOutcome CommitComboChoice(int tag, int col, int row, const QString& choice);
    // The date commit: date is dd.MM.yyyy.
    TCommitOutcome CommitDate(int tag, int col, int row, const QString& date);

    // The text stored in the cell of a grid (tables through the row map,
    // bases-page kind grids field row of kind col, the bases grid); empty
    // for any other grid.
    QString StoredText(int tag, int col, int row) const;

    // "Срок возвращения долга уже прошел" when the debt's date lies after its due date.
    void CheckDebtDueDate(TDataGrid& view, int gridRow);
    // A sum entered on a row without a purse gets the base purse (and its
    // bookings) when the default-purse check box is ticked.
    void CommitTypedValue(TDataGrid& view, int col, int gridRow);
    // A purse chosen in a transfer row brings its rate along.
    void ApplyTransferPurseChange(TDataGrid& view, int col, int gridRow);
    // After an edit of the sort column: the table sorted again the same way
    // and the edited row selected (the filter switched off when it hides
    // the row). The grid row selected; -1 when no re-sort was due.
    int ResortAfterEdit(TDataGrid& view, int col, int gridRow);
    // The grid row showing the row whose key (its fields each preceded by
    // "///") is key, among the rows whose sort field is sortValue; -1.
    int FindRowByKey(const TDataGrid& view, const QString& key, const QString& sortValue) const;
    static QString RowKey(const TDataGrid& view, int gridRow);
    // Another row of the users table keeps "Администратор".
    bool HasAnotherAdministrator(const TDataGrid& users) const;
    // Whether the default-purse check box is ticked (ticked without one).
    bool DefaultPurseWanted() const;

    // Deleting a row of an operation view, once the user agreed. An
    // incomplete row is emptied in place, its bookings (totals, purse
    // balance, debt and repayments) taken out first; any other row leaves
    // the filter totals, its debt's bookings and repayment table, the totals
    // and the table, and an active filter is found again over what is left.
    void DeleteRow(TDataGrid& view, int gridRow);
    // The table row does not exist, the view shows no rows, or a key field
    // is blank: expenses and incomes columns 1 to the last key column, debts
    // and expense plans columns 0 and 1, income plans 0 to the last key column.
    // Also serves as TRashodGridClass::RowIsIncomplete.
    static bool RowIsIncomplete(const TDataGrid& view, int32_t tableRow);
    void EmptyIncompleteRow(TDataGrid& view, int gridRow);
};

// The view's filter found again from its mode: the filter form's way when
// it exists and the view is on show, the filter unit's otherwise.
void ReapplyFilterOf(TDataGrid& view);

// The commit of a changed cell of an operation view: the model's one commit
// path (TGeneralClass::CommitBookedCell) books the change into the running
// totals, the per-purse totals (and purse balances), today's totals and the
// filter totals, in this order, while the row still holds the old text, then
// writes newText. False, with nothing done, for any other view (its caller
// writes the cell) or when the cell cannot be written.
bool ApplyCommittedCellToTotals(TDataGrid& view, int gridRow, int col, const QString& newText);

TCellCommit& CellCommit();
TEditState& EditState();

// Counted unit start-up.
void CellCommit_Initialize();
void CellCommit_Finalize();
