// TEditClass: the in-place editors of the main window around the commits.
#include "EditUnit.h"

#include "CellCommit.h"

#include "GeneralUnit.h"
#include "GeneralUnitUi.h"
#include "GridLink.h"
#include "MyTypeUi.h"
#include "MyTypeUnit.h"
#include "OperationsWithNumbers_Unit.h"

#include "vclControls.h"
#include "vclGrids.h"

#include "wpExceptions.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTimer>

// The key set of the numeric box; it lives with the editor dispatch, which
// resets it whenever the box opens.
TNumberKeySet& NumberBoxKeys();

namespace {

TEditClass* GEditClass = nullptr;
int GStarts = 0;

constexpr const char* TagProperty = "Tag";

bool IsNumberEditor(const QWidget* editor)
{
    return editor && editor->property(TagProperty).toInt() == 1;
}

bool IsNotBlank(const QString& text)
{
    return OperationsWithNumbers().IsNotBlank(text);
}

// The box's own editing keys (Ctrl+A, Ctrl+C, Ctrl+V, Ctrl+X, Ctrl+Z come
// as #1, #3, #22, #24, #26): not for the number filter, which would swallow
// them; whatever they bring in is checked by the commit.
bool IsEditingShortcut(QChar key)
{
    switch (key.unicode()) {
    case 1:
    case 3:
    case 22:
    case 24:
    case 26: return true;
    default: return false;
    }
}

// Runs the exit handler at most once at a time: a message box or a focus
// change made from inside an exit would otherwise run another exit.
class TExitGuard {
public:
    explicit TExitGuard(bool& flag) : FFlag(flag), FEntered(!flag) { FFlag = true; }
    ~TExitGuard()
    {
        if (FEntered)
            FFlag = false;
    }
    bool Entered() const { return FEntered; }

private:
    bool& FFlag;
    bool FEntered;
};

TControlEvents* EventsOf(QWidget* editor)
{
    if (auto* combo = qobject_cast<TComboBox*>(editor))
        return combo->Events();
    if (auto* picker = qobject_cast<TDateTimePicker*>(editor))
        return picker->Events();
    return TControlEvents::Find(editor);
}

// The cell the editor was opened on: its commit goes there, whatever the
// grid's current cell became meanwhile; the current cell for an editor the
// dispatch never placed.
QPoint CellOf(const QWidget* editor, const TDrawGrid* grid)
{
    const QPoint cell = EditorCell(editor);
    return cell.x() >= 0 && cell.y() >= 0 ? cell : QPoint(grid->Col(), grid->Row());
}

// A refused entry stays over its own cell, which is the grid's current cell
// again, so that moving on after it starts there.
void SelectEditedCell(TDrawGrid* grid, const QPoint& cell)
{
    if (grid->Col() != cell.x() || grid->Row() != cell.y())
        GeneralUi().SelectCell(grid, cell.y(), cell.x());
}

// A refused entry is all selected, so that what is typed next replaces it.
// The exit runs inside the focus loss, and the box's own handling of that
// loss comes after it and drops the selection: it is made again once the
// loss is over.
void SelectAllAgain(QLineEdit* edit)
{
    edit->selectAll();
    QTimer::singleShot(0, edit, [edit] {
        if (edit->isVisible())
            edit->selectAll();
    });
}

// Opens the editor again over its cell with the text, all of it selected.
void ReopenEditor(QLineEdit* edit, TDrawGrid* grid, const QPoint& cell, const QString& text)
{
    GeneralUi().ShowEditBox(grid, edit, text, false, cell.y(), cell.x());
    if (!edit->isVisible())
        return;
    edit->setText(text);
    edit->setFocus(Qt::OtherFocusReason);
    SelectAllAgain(edit);
}

}  // namespace

TDrawGrid* TEditClass::GridOf(const QWidget* editor)
{
    const QWidget* viewport = editor ? editor->parentWidget() : nullptr;
    auto* grid = viewport ? qobject_cast<TDrawGrid*>(viewport->parentWidget()) : nullptr;
    return grid && grid->Viewport() == viewport ? grid : nullptr;
}

void TEditClass::HideEditor(QWidget* editor)
{
    if (!editor)
        return;
    editor->hide();
    editor->setEnabled(false);
}

void TEditClass::LeaveEditor(QWidget* editor, TDrawGrid* grid)
{
    if (!editor || !editor->isVisible())
        return;
    grid->SetFocus();
    // The exit hides the editor, or opens it again over its cell with the
    // focus back in it; only an exit the focus change did not bring runs here.
    TControlEvents* events = EventsOf(editor);
    if (events && events->Entered() && !editor->hasFocus())
        events->DoExit();
}

// ---------------------------------------------------------------------------
// Creation

void TEditClass::CreateCellEditors(QWidget* mainForm)
{
    auto makeEdit = [mainForm](int tag) {
        auto* edit = new QLineEdit(mainForm);
        edit->setProperty(TagProperty, tag);
        edit->setFrame(false);
        edit->setFocusPolicy(Qt::ClickFocus);
        edit->resize(edit->width(), 20);
        edit->hide();
        TControlEvents* events = TControlEvents::Attach(edit);
        events->OnExit() = [](QObject* sender) { EditClass().EditExit(sender); };
        events->OnKeyPress() = [](QObject* sender, QChar& key) { EditClass().EditKeyPress(sender, key); };
        events->OnKeyDown() = [](QObject* sender, int& key, TShiftState shift) {
            EditClass().EditKeyDown(sender, key, shift);
        };
        return edit;
    };
    MyTypeUi().TextEdit = makeEdit(0);
    MyTypeUi().NumberEdit = makeEdit(1);

    auto* combo = new TComboBox(mainForm);
    combo->SetStyle(csDropDownList);
    combo->resize(combo->width(), 18);
    combo->hide();
    combo->OnExit = [](QObject* sender) { EditClass().ComboExit(sender); };
    combo->OnCloseUp = [](QObject* sender) { EditClass().ComboCloseUp(sender); };
    combo->OnKeyPress = [](QObject* sender, QChar& key) { EditClass().ComboKeyPress(sender, key); };
    combo->OnKeyDown = [](QObject* sender, int& key, TShiftState shift) {
        EditClass().ComboKeyDown(sender, key, shift);
    };
    MyTypeUi().ComboEdit = combo;

    auto* picker = new TDateTimePicker(mainForm);
    picker->resize(picker->width(), 18);
    picker->hide();
    picker->OnExit = [](QObject* sender) { EditClass().DatePickerExit(sender); };
    picker->OnKeyPress = [](QObject* sender, QChar& key) { EditClass().DatePickerKeyPress(sender, key); };
    picker->OnKeyDown = [](QObject* sender, int& key, TShiftState shift) {
        EditClass().DatePickerKeyDown(sender, key, shift);
    };
    MyTypeUi().DateEdit = picker;

    EditState().CommitAccepted = true;
    EditState().AdministratorRefused = false;
}

// ---------------------------------------------------------------------------
// Text and number editors

void TEditClass::EditExit(QObject* sender)
{
    auto* edit = qobject_cast<QLineEdit*>(sender);
    TDrawGrid* grid = GridOf(edit);
    if (!grid)
        return;
    TExitGuard guard(FInExit);
    if (!guard.Entered())
        return;
    const QPoint cell = CellOf(edit, grid);
    TTypedEntry entry;
    entry.Tag = grid->Tag();
    entry.Col = cell.x();
    entry.Row = cell.y();
    entry.Text = edit->text();
    entry.NumberEditor = IsNumberEditor(edit);
    entry.EditorVisible = edit->isVisible();
    const TCommitOutcome out = CellCommit().CommitTyped(entry);
    switch (out.Editor) {
    case TEditorAfter::Hide: HideEditor(edit); break;
    case TEditorAfter::KeepOpen:
        SelectEditedCell(grid, cell);
        edit->setText(out.EditorText);
        if (edit->isVisible()) {
            edit->setFocus(Qt::OtherFocusReason);
            SelectAllAgain(edit);
        }
        break;
    case TEditorAfter::Reopen:
        HideEditor(edit);
        SelectEditedCell(grid, cell);
        ReopenEditor(edit, grid, cell, out.EditorText);
        break;
    }
    grid->InvalidateCell(entry.Col, entry.Row);
}

void TEditClass::EditKeyPress(QObject* sender, QChar& key)
{
    FilterEditKey(qobject_cast<QLineEdit*>(sender), key);
}

void TEditClass::FilterEditKey(QLineEdit* edit, QChar& key)
{
    TDrawGrid* grid = GridOf(edit);
    if (!grid)
        return;
    TMyType& my = MyType();
    TEditState& st = EditState();
    const int tag = grid->Tag();
    if (key == QChar(13)) {
        key = QChar(0);
        if (tag <= 0) {
            LeaveEditor(edit, grid);
        } else if (tag == TagUser) {
            LeaveEditor(edit, grid);
            if (st.CommitAccepted)
                GeneralUi().SelectNextCell(grid);
            if (my.Administrator) {
                GeneralUi().OpenCellEditor(grid, grid->Col(), QString(), false, grid->Row());
            } else {
                LeaveEditor(edit, grid);
                if (MyTypeUi().PravkaButton)
                    MyTypeUi().PravkaButton->setEnabled(false);
            }
        } else {
            LeaveEditor(edit, grid);
            TDataGrid* view = my.ViewByTag(tag);
            if (tag == TagDolg && view && grid->Col() == view->LastCol)
                st.CommitAccepted = false;
            if (st.CommitAccepted && !edit->isVisible()) {
                GeneralUi().SelectNextCell(grid);
                // A purse the default put in place needs no stop.
                if (view && (IsOperationTag(tag) || tag == TagVozvrat) && grid->Col() == view->PurseCol() &&
                    CellCommit().DefaultPurseWanted() &&
                    IsNotBlank(ReadField(view->RowOf(grid->Row()), view->PurseCol())))
                    GeneralUi().SelectNextCell(grid);
                GeneralUi().OpenCellEditor(grid, grid->Col(), QString(), false, grid->Row());
            }
        }
    } else if (key == QChar(27)) {
        key = QChar(0);
        LeaveEditor(edit, grid);
    } else if (IsNumberEditor(edit) && !IsEditingShortcut(key)) {
        // A key typed over a selection replaces it: it is judged against
        // the text it will stand in.
        QString text = edit->text();
        qsizetype caret = edit->cursorPosition();
        if (edit->hasSelectedText()) {
            caret = edit->selectionStart();
            text.remove(caret, edit->selectionLength());
        }
        OperationsWithNumbers().FilterNumberKey(key, text, caret, NumberBoxKeys());
    }
    GeneralUi().RefreshGrid(grid);
}

void TEditClass::EditKeyDown(QObject* sender, int& key, TShiftState shift)
{
    (void)shift;
    auto* edit = qobject_cast<QLineEdit*>(sender);
    TDrawGrid* grid = GridOf(edit);
    if (!grid)
        return;
    TMyType& my = MyType();
    const bool vertical = key == VK_UP || key == VK_DOWN;
    const bool horizontal = key == VK_LEFT || key == VK_RIGHT;
    if (vertical || (horizontal && !IsNotBlank(edit->text()))) {
        const int rowBefore = grid->Row();
        const int move = key;
        key = 0;
        LeaveEditor(edit, grid);
        // The selection moves only past an accepted commit: a refused entry
        // stays open over its own cell.
        if (OperationsWithNumbers().CheckParentheses(edit->text()) && EditState().CommitAccepted && !edit->isVisible())
            GeneralUi().MoveSelectionByKey(grid, move);
        GeneralUi().CancelEditRecordMode(grid->Col(), grid->Row());
        if (grid->Tag() == TagUser) {
            if (!my.Administrator && MyTypeUi().PravkaButton)
                MyTypeUi().PravkaButton->setEnabled(false);
            if (((move == VK_UP && rowBefore != 1) || move == VK_DOWN) && MyTypeUi().ParolButton)
                MyTypeUi().ParolButton->setEnabled(false);
        }
    } else if (key == VK_ESCAPE) {
        const QPoint cell = CellOf(edit, grid);
        edit->setText(CellCommit().StoredText(grid->Tag(), cell.x(), cell.y()));
        LeaveEditor(edit, grid);
        grid->InvalidateCell(cell.x(), cell.y());
    }
    GeneralUi().RefreshGrid(grid);
}

// ---------------------------------------------------------------------------
// Choice box

void TEditClass::CommitComboChoice(const QString& choice, TDrawGrid* grid)
{
    if (!grid)
        return;
    const QPoint cell = CellOf(MyTypeUi().ComboEdit, grid);
    CellCommit().CommitComboChoice(grid->Tag(), cell.x(), cell.y(), choice);
}

void TEditClass::ComboExit(QObject* sender)
{
    auto* combo = qobject_cast<TComboBox*>(sender);
    TDrawGrid* grid = GridOf(combo);
    if (!grid) {
        HideEditor(combo);
        return;
    }
    TExitGuard guard(FInExit);
    if (!guard.Entered())
        return;
    // Escape settled it: the dropped choice is never written.
    if (!FComboEscaped)
        CommitComboChoice(combo->Text(), grid);
    FComboEscaped = false;
    HideEditor(combo);
    const QPoint cell = CellOf(combo, grid);
    grid->InvalidateCell(cell.x(), cell.y());
}

void TEditClass::ComboCloseUp(QObject* sender)
{
    auto* combo = qobject_cast<TComboBox*>(sender);
    TDrawGrid* grid = GridOf(combo);
    if (!grid || !combo->isVisible())
        return;
    LeaveEditor(combo, grid);
}

void TEditClass::ComboKeyDown(QObject* sender, int& key, TShiftState shift)
{
    (void)shift;
    auto* combo = qobject_cast<TComboBox*>(sender);
    TDrawGrid* grid = GridOf(combo);
    if (!grid || key != VK_ESCAPE)
        return;
    // Before the list closes: the stored value goes back into the box.
    FComboEscaped = true;
    const QPoint cell = CellOf(combo, grid);
    combo->SetText(CellCommit().StoredText(grid->Tag(), cell.x(), cell.y()));
}

void TEditClass::ComboKeyPress(QObject* sender, QChar& key)
{
    auto* combo = qobject_cast<TComboBox*>(sender);
    TDrawGrid* grid = GridOf(combo);
    if (!grid || (key != QChar(13) && key != QChar(27)))
        return;
    TMyType& my = MyType();
    const int tag = grid->Tag();
    if (key == QChar(13)) {
        key = QChar(0);
        LeaveEditor(combo, grid);
        const TDataGrid* view = my.ViewByTag(tag);
        const int col = grid->Col();
        const int last = view ? view->LastCol : -1;
        const bool moveOn = !(tag == TagDolg && col == last) && last != col + 1 && grid->ColCount() != col + 1;
        if (EditState().AdministratorRefused || !moveOn) {
            grid->SetFocus();
            return;
        }
        GeneralUi().SelectNextCell(grid);
        if (tag == TagTransfer)
            GeneralUi().SelectNextCell(grid);  // past the rate the choice filled
        GeneralUi().OpenCellEditor(grid, grid->Col(), QString(), false, grid->Row());
        return;
    }
    key = QChar(0);
    const QPoint cell = CellOf(combo, grid);
    const QString stored = CellCommit().StoredText(tag, cell.x(), cell.y());
    FComboEscaped = true;
    combo->SetText(stored);
    CommitComboChoice(stored, grid);
    LeaveEditor(combo, grid);
    FComboEscaped = false;
    grid->InvalidateCell(cell.x(), cell.y());
}

// ---------------------------------------------------------------------------
// Date picker

void TEditClass::DatePickerExit(QObject* sender)
{
    auto* picker = qobject_cast<TDateTimePicker*>(sender);
    TDrawGrid* grid = GridOf(picker);
    if (!grid) {
        HideEditor(picker);
        return;
    }
    TExitGuard guard(FInExit);
    if (!guard.Entered())
        return;
    // A typed date is written only whole; one that names no date was
    // refused by the picker and the cell keeps its date.
    if (FDateEscaped)
        picker->CancelTyping();
    else if (picker->FinishTyping()) {
        const QPoint cell = CellOf(picker, grid);
        CellCommit().CommitDate(grid->Tag(), cell.x(), cell.y(), picker->Text());
    }
    FDateEscaped = false;
    HideEditor(picker);
}

void TEditClass::DatePickerKeyDown(QObject* sender, int& key, TShiftState shift)
{
    auto* picker = qobject_cast<TDateTimePicker*>(sender);
    TDrawGrid* grid = GridOf(picker);
    if (!grid)
        return;
    if (key == VK_ESCAPE) {
        key = 0;
        // The picked date is dropped, as Escape does in the other editors.
        picker->CancelTyping();
        FDateEscaped = true;
        LeaveEditor(picker, grid);
        FDateEscaped = false;
        grid->SetFocus();
    } else if (key == VK_DOWN && !(shift & ssAlt)) {
        key = 0;
        picker->DropDown();
    }
}

void TEditClass::DatePickerKeyPress(QObject* sender, QChar& key)
{
    auto* picker = qobject_cast<TDateTimePicker*>(sender);
    TDrawGrid* grid = GridOf(picker);
    if (!grid || key != QChar(13))
        return;
    key = QChar(0);
    // A refused date leaves the picker open on the cell's date, to be typed again.
    if (!picker->FinishTyping())
        return;
    LeaveEditor(picker, grid);
    GeneralUi().SelectNextCell(grid);
    if (grid->Tag() == TagDolg) {
        const TDataGrid& debts = MyType().DolgView;
        if (IsNotBlank(ReadField(debts.RowOf(grid->Row()), grid->Col())))
            return;
    }
    GeneralUi().OpenCellEditor(grid, grid->Col(), QString(), false, grid->Row());
}

// ---------------------------------------------------------------------------
// Unit

TEditClass& EditClass()
{
    KD_ASSERT(GEditClass != nullptr, "EditUnit is not started");
    return *GEditClass;
}

void EditUnit_Initialize()
{
    if (GStarts++ == 0) {
        CellCommit_Initialize();
        GEditClass = new TEditClass();
    }
}

void EditUnit_Finalize()
{
    if (GStarts > 0 && --GStarts == 0) {
        delete GEditClass;
        GEditClass = nullptr;
        CellCommit_Finalize();
    }
}
