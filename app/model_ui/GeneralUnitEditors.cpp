// TGeneralUiClass: the in-place cell editors and grid navigation. A grid
// never edits its cells; one of four shared editors (text box, numeric box,
// combo box, date picker) is parented into the grid's viewport over the
// current cell. Committing an edit is the main window's business.
#include "GeneralUnitUi.h"

#include "AmountText.h"
#include "CellLogic.h"
#include "CellPaint.h"
#include "GeneralUnit.h"
#include "ModelMessages.h"
#include "ModelTexts.h"
#include "MyTypeUi.h"
#include "OperationsWithNumbers_Unit.h"

#include "kdTextLiteral.h"
#include "vclColors.h"
#include "vclControls.h"
#include "vclForms.h"
#include "vclGrids.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QStackedWidget>

#include <algorithm>

namespace {

bool IsNotBlank(const QString& text)
{
    return OperationsWithNumbers().IsNotBlank(text);
}

QDate DateOfSerial(double serial)
{
    // The serial counts days from 1899-12-30, and the fraction is dropped by the cast: serial 1
    // gives 1899-12-31, and 1.75 gives the same day.
    return QDate(1899, 12, 30).addDays(qint64(serial));
}

// The field of a table grid's cell: operation and repayment tables through
// the row map, transfers, purses and users directly.
QString TableField(const TDataGrid& view, int row, int col)
{
    // In a row-mapped table the grid row goes through RowOf. In any other table, grid row r is
    // table row r-1 because row 0 is the title.
    if (TableTraits(view.Tag).RowMapped)
        return ReadField(view.RowOf(row), col);
    return ReadField(view.Table.get(), row - 1, col);
}

TTableRow* TableRow(const TDataGrid& view, int row)
{
    if (TableTraits(view.Tag).RowMapped)
        return view.RowOf(row);
    // Returns null for the title row, for rows past the table's end and when there is no table.
    return view.Table && row >= 1 && row - 1 < view.Table->RowCount() ? view.Table->GetRow(row - 1) : nullptr;
}

// The record a table grid shows (for the repayment grid the one on show).
TDataGrid* ViewOfGrid(const TDrawGrid* grid)
{
    return grid ? MyType().ViewByTag(grid->Tag()) : nullptr;
}

// Expenses and incomes: the input row comes dated, so whether a row is
// begun shows in its kind (column 1), not in its date.
bool DatedInputRow(int tag)
{
    const TTableCatalogEntry& table = TableTraits(tag);
    // Both flags must hold, so debts and plans, which are operations whose input row is not dated,
    // return false.
    return table.Operation && table.NewRowDated;
}

// This dynamic property stores the cell (col, row) an editor was last placed on. EditorCell reads
// it back.
constexpr const char* EditorCellProperty = "EditorCell";

void PlaceEditor(QWidget* editor, TDrawGrid* grid, const QRect& rect, int col, int row)
{
    // The editor is reparented into the viewport so the cell rectangle applies directly. It takes
    // the focus only after it is shown, enabled and raised.
    editor->setParent(grid->Viewport());
    editor->setProperty(EditorCellProperty, QPoint(col, row));
    editor->setGeometry(rect);
    editor->show();
    editor->setEnabled(true);
    editor->raise();
    editor->setFocus(Qt::OtherFocusReason);
}

} // namespace

QPoint EditorCell(const QWidget* editor)
{
    const QVariant cell = editor ? editor->property(EditorCellProperty) : QVariant();
    // A null editor, or one that was never placed, reports (-1, -1).
    return cell.isValid() ? cell.toPoint() : QPoint(-1, -1);
}

// The key set of the numeric box, reset whenever the box opens.
TNumberKeySet& NumberBoxKeys()
{
    // A function-local static holds one key set shared by every call. ShowEditBox resets it each
    // time any edit box opens.
    static TNumberKeySet keys;
    return keys;
}

void TGeneralUiClass::OpenCellEditor(TDrawGrid* grid, int col, const QString& key, bool continueFlag, int row)
{
    if (!grid)
        return;
    TMyType& my = MyType();
    TMyTypeUi& ui = MyTypeUi();
    if (ui.SearchEdit)
        ui.SearchEdit->clear();
    CellChanged(grid);
    const int tag = grid->Tag();
    // The user table is editable only by an administrator or while the Pravka button is enabled.
    // Otherwise the user hears a beep, sees a message and the method returns.
    if (tag == TagUser && !my.Administrator && !(ui.PravkaButton && ui.PravkaButton->isEnabled())) {
        ModelMessages().Beep();
        ModelMessages().ShowInfo(T(ModelTexts::NoAdminRights));
        return;
    }
    const QString layout = EditLayoutByTag(tag);
    // Each column's layout letter picks its editor. Without a layout, or for a column past the
    // layout's length, nothing opens.
    if (layout.isEmpty() || col < 0 || col >= layout.size())
        return;
    // A repayment cell opens only when the selected debt row has both a sum and a purse. Without a
    // debt grid, row 1 is checked.
    if (tag == TagVozvrat) {
        const TDataGrid& debts = my.DolgView;
        const TDrawGrid* debtGrid = GridOf(debts.Grid);
        const int debtRow = debtGrid ? debtGrid->Row() : 1;
        const TTableRow* r = debts.RowOf(debtRow);
        if (!IsNotBlank(ReadField(r, debts.SumCol)) || !IsNotBlank(ReadField(r, debts.PurseCol())))
            return;
    }
    // A table without a date column (negative DateCol) uses column 0 as its date column in the
    // append step below.
    const int dateCol = std::max(TableTraits(tag).DateCol, 0);
    grid->SetFocus();
    const QChar letter = layout[col];
    switch (EditorForLetter(letter)) {
    case TCellEditorKind::Combo:
        ShowComboBox(grid, ui.ComboEdit, letter, row, col);
        return;
    case TCellEditorKind::Date:
        ShowDatePicker(grid, ui.DateEdit, row, col);
        return;
    case TCellEditorKind::Number:
        ShowEditBox(grid, ui.NumberEdit, KeyForNumberBox(key), continueFlag, row, col);
        return;
    case TCellEditorKind::Text:
        ShowEditBox(grid, ui.TextEdit, key, continueFlag, row, col);
        return;
    // The kind picker is chosen by notebook page, and on the plan page by the tag between income
    // and expense plans. On any other page, or when the picker is hidden, nothing happens.
    case TCellEditorKind::Kind: {
        const int page = ui.MainNotebook ? ui.MainNotebook->currentIndex() : -1;
        QPointer<TDrawGrid> kindGrid;
        if (page == PageRashod)
            kindGrid = GridOf(my.VidRashodGrid);
        else if (page == PageDohod)
            kindGrid = GridOf(my.VidDohodGrid);
        else if (page == PagePlan)
            kindGrid = tag == TagPlanDohod ? GridOf(my.VidPlanDohodGrid) : GridOf(my.VidPlanGrid);
        if (!kindGrid || !kindGrid->isVisible())
            return;
        // A row that names a kind shows it, so Enter on the picker keeps it.
        TDataGrid* view = ViewOfGrid(grid);
        TDataVidGrid* kinds = my.KindViewByTag(kindGrid->Tag());
        // When the row already names a kind, ShowKindOfCell moves the picker to it and gives it
        // the focus, so nothing more is done here.
        if (view && kinds && ShowKindOfCell(*kinds, *view, kindGrid))
            return;
        // A new expense stays on its kind cell; elsewhere the picker is where
        // the kind is chosen.
        if (page != PageRashod)
            kindGrid->SetFocus();
        return;
    }
    case TCellEditorKind::User:
        break;
    case TCellEditorKind::None:
        return;
    }

    // P: the user column.
    TDataGrid* view = ViewOfGrid(grid);
    if (!view)
        return;
    TTableRow* r = view->RowOf(row);
    bool incomplete;
    // A dated input row counts as begun once its kind (column 1) is filled. Any other row counts
    // as begun once its date column or the column after it is filled.
    if (DatedInputRow(tag))
        incomplete = !IsNotBlank(ReadField(r, 1));
    else
        incomplete = !IsNotBlank(ReadField(r, view->DateCol)) && !IsNotBlank(ReadField(r, view->DateCol + 1));
    // On a row not yet begun, the user name is not written into columns from the sum onward. A
    // missing row is not written at all.
    if (r && !(incomplete && col >= view->SumCol)) {
        WriteField(r, col, my.UserName);
        view->InvalidateCell(col, row);
    }
    AdvanceAfterEdit(grid);
    CellChanged(grid);
    // Debts and plans: their input row is not dated, so a date alone adds no row.
    const bool noAppend = IsOperationTag(tag) && !DatedInputRow(tag);
    // Landing on the date column of a grid row that no table row backs appends an empty table row
    // and maps the grid row to it. For example, a table of 3 rows grows to 4, and RowMap[gridRow]
    // becomes 4. Debts and plans skip this step.
    if (grid->Col() == dateCol && !noAppend) {
        const int gridRow = grid->Row();
        if (view->TableRowOf(gridRow) < 0 && view->Table) {
            if (AppendEmptyRow(view->Table.get(), view->ColCount())) {
                view->RowCount = view->Table->RowCount();
                if (int(view->RowMap.size()) <= gridRow)
                    view->RowMap.resize(size_t(gridRow) + 1, 0);
                view->RowMap[size_t(gridRow)] = view->RowCount;
            }
        }
        // In debts, the last two columns do not step on to the next cell.
        if (!(TableTraits(tag).Debts && grid->Col() >= grid->ColCount() - 2))
            SelectNextCell(grid);
    }
    grid->SetFocus();
    // Opening again on another user cell would go round for ever (a row
    // whose only blank is its user column).
    if (EditorForLetter(grid->Col() >= 0 && grid->Col() < layout.size() ? layout[grid->Col()] : QChar()) == TCellEditorKind::User)
        return;
    // The editor reopens on the new current cell with continueFlag set, which may again be a user
    // column handled above.
    OpenCellEditor(grid, grid->Col(), key, true, grid->Row());
}

void TGeneralUiClass::ShowEditBox(TDrawGrid* grid, QLineEdit* box, const QString& key, bool continueFlag, int row,
                                int col)
{
    (void)continueFlag;
    if (!grid || !box)
        return;
    TMyType& my = MyType();
    box->setFont(grid->font());
    QPalette pal = box->palette();
    pal.setColor(QPalette::Text, ToQColor(clBtnText));
    box->setPalette(pal);

    const int tag = grid->Tag();
    QString text;
    // The kind table is read transposed: col selects the table row (one kind per column) and row
    // selects the field within it.
    if (IsKindTag(tag)) {
        if (TDataVidGrid* kinds = my.CurrentVidView())
            text = ReadField(kinds->Table.get(), col, row);
    } else if (tag == TagBaseUser) {
        text = ReadField(my.BaseUserTable.get(), row - 1, 0);
    } else if (TDataGrid* view = ViewOfGrid(grid)) {
        const TTableRow* r = TableRow(*view, row);
        const TTableCatalogEntry& table = TableTraits(tag);
        // The sum and what follows it open only on a begun row; a row of
        // purses, users or transfers only after its first column.
        if (DatedInputRow(tag)) {
            if (!IsNotBlank(ReadField(r, 1)) && col >= view->SumCol)
                return;
        } else if (table.Operation) {
            const int end = table.Debts ? view->SumCol - 1 : view->SumCol;
            if (col >= view->SumCol)
                for (int i = 0; i < end; ++i)
                    if (!IsNotBlank(ReadField(r, i)))
                        return;
        } else if (!table.RowMapped) {
            if (col != 0 && !IsNotBlank(ReadField(r, 0)))
                return;
        }
        text = TableField(*view, row, col);
    } else {
        return;
    }
    // A typed key replaces the cell text, so typing into a closed cell starts the box with that
    // key, and the cursor is placed at the end.
    box->setText(key.isEmpty() ? text : key);
    box->setCursorPosition(int(box->text().size()));
    // The box is inset by 2 pixels at its top-left, the same offset at which cell text is drawn,
    // so the text does not jump.
    PlaceEditor(box, grid, grid->CellRect(col, row).adjusted(2, 2, 0, 0), col, row);
    // Opened without a typed key, the box holds the cell's text all
    // selected, as an edit box that takes the focus does: what is typed
    // then replaces it rather than being added to it.
    if (key.isEmpty())
        box->selectAll();
    // The numeric key set is reset even when the text box is the one opening.
    OperationsWithNumbers().ResetNumberKeys(NumberBoxKeys());
}

void TGeneralUiClass::ShowComboBox(TDrawGrid* grid, TComboBox* combo, QChar letter, int row, int col)
{
    if (!grid || !combo)
        return;
    TMyType& my = MyType();
    TMyTypeUi& ui = MyTypeUi();
    QPalette pal = combo->palette();
    pal.setColor(QPalette::Text, ToQColor(clBtnText));
    pal.setColor(QPalette::ButtonText, ToQColor(clBtnText));
    combo->setPalette(pal);

    const int tag = grid->Tag();
    TDataGrid* view = ViewOfGrid(grid);
    QString cell;
    // A repayment row takes its purse at any time; the other tables' choices
    // wait until the row has what comes before them.
    if (view && tag != TagVozvrat) {
        RefreshGrid(grid);
        const TTableRow* r = TableRow(*view, row);
        const bool sumBlank = !IsNotBlank(ReadField(r, view->SumCol));
        if (TableTraits(tag).Debts) {
            // Debts block only the purse and show-flag columns until the sum is filled. The user
            // table needs a name first. Any other table needs its sum before any of its combo
            // cells opens.
            if (sumBlank && (col == view->PurseCol() || col == DolgShowFlagCol))
                return;
        } else if (tag == TagUser) {
            if (!IsNotBlank(ReadField(r, 0)))
                return;
        } else if (sumBlank) {
            return;
        }
        cell = ReadField(r, col);
    } else if (view) {
        cell = TableField(*view, row, col);
    }

    QStringList items;
    // Each layout letter maps to its own list. An unknown letter leaves the list empty.
    switch (letter.unicode()) {
    case u'A':
        items = {T(ModelTexts::UserTypeAdmin), T(ModelTexts::UserTypeOrdinary)};
        break;
    case u'B':
        if (my.BaseUserTable)
            for (int32_t i = 0; i < my.BaseUserTable->RowCount(); ++i) {
                const QString name = ReadField(my.BaseUserTable.get(), i, 0);
                if (IsNotBlank(name))
                    items.append(name);
            }
        break;
    case u'C':
        // Purses come from the purse list box when it exists and otherwise from the purse table.
        // Blank names are skipped in both.
        if (ui.ListBoxPurse) {
            for (int i = 0; i < ui.ListBoxPurse->count(); ++i)
                if (IsNotBlank(ui.ListBoxPurse->item(i)->text()))
                    items.append(ui.ListBoxPurse->item(i)->text());
        } else if (const TMemTable* purses = my.PurseTable()) {
            for (int32_t i = 0; i < purses->RowCount(); ++i)
                if (IsNotBlank(ReadField(purses, i, 0)))
                    items.append(ReadField(purses, i, 0));
        }
        break;
    case u'G':
        items = {T(ModelTexts::OperationKindRashod), T(ModelTexts::OperationKindDohod)};
        break;
    case u'K':
        items = {T(ModelTexts::DebtLent), T(ModelTexts::DebtBorrowed)};
        break;
    case u'O':
        items = {T(ModelTexts::DebtShown), T(ModelTexts::DebtNotShown)};
        break;
    default:
        break;
    }
    combo->SetItems(items);
    QString wanted = cell;
    // For a blank cell, a purse column preselects the base purse. Any other column looks for an
    // empty string, which is not in the list, so the first item is chosen.
    if (!IsNotBlank(cell))
        wanted = letter == u'C' ? my.BasePurseName : QString();
    const int index = items.indexOf(wanted);
    // A value not found in the list selects item 0, and an empty list selects nothing (-1).
    combo->SetItemIndex(items.isEmpty() ? -1 : (index >= 0 ? index : 0));
    PlaceEditor(combo, grid, grid->CellRect(col, row), col, row);
    // The list is dropped down as soon as the combo is placed, so one click chooses.
    combo->SetDroppedDown(true);
}

void TGeneralUiClass::ShowDatePicker(TDrawGrid* grid, TDateTimePicker* picker, int row, int col)
{
    if (!grid || !picker)
        return;
    QPalette pal = picker->palette();
    pal.setColor(QPalette::Text, ToQColor(clBtnText));
    picker->setPalette(pal);
    RefreshGrid(grid);
    QString cell;
    if (TDataGrid* view = ViewOfGrid(grid))
        cell = TableField(*view, row, col);
    // The picker starts at today unless PickerTakesCellDate accepts the cell's text, in which case
    // the text is parsed into the serial.
    double serial = TodayDate();
    if (PickerTakesCellDate(cell))
        OperationsWithNumbers().ParseDate(cell, serial);
    picker->SetDate(DateOfSerial(serial));
    picker->setToolTip(T(ModelTexts::DatePickerHint));
    // A narrow date column still shows the whole date: the picker reaches
    // over the next cell, kept inside the grid.
    QRect rect = grid->CellRect(col, row);
    // For example, with a viewport 300 wide and a rectangle at left 250 and width 100, the right
    // edge is 349, so the rectangle moves to left 200. It never moves past 0.
    rect.setWidth(std::max(rect.width(), picker->sizeHint().width()));
    if (const int room = grid->Viewport()->width(); rect.right() >= room)
        rect.moveLeft(std::max(0, room - rect.width()));
    PlaceEditor(picker, grid, rect, col, row);
}

void TGeneralUiClass::HideEditors()
{
    // Hiding an editor that holds the focus commits it. Its exit runs here
    // rather than from the focus loss: a window that is not active (a box
    // was just shown over it) gets no focus events, and the close would
    // write the tables without what is still typed in the editor.
    const auto hide = [](QWidget* editor) {
        // DoExit runs only for an editor that was entered, so hiding one that never had its enter
        // step writes nothing.
        if (TControlEvents* events = TControlEvents::Find(editor); events && events->Entered())
            events->DoExit();
        if (editor->isVisible())
            editor->hide();
    };
    TMyTypeUi& ui = MyTypeUi();
    // Only one of the text and number boxes is handled per call, the text box first. The combo and
    // date editors are each checked independently.
    if (ui.TextEdit && ui.TextEdit->isVisible())
        hide(ui.TextEdit);
    else if (ui.NumberEdit && ui.NumberEdit->isVisible())
        hide(ui.NumberEdit);
    if (ui.ComboEdit && ui.ComboEdit->isVisible())
        hide(ui.ComboEdit);
    if (ui.DateEdit && ui.DateEdit->isVisible())
        hide(ui.DateEdit);
}

void TGeneralUiClass::StartCellEdit(int tag, bool continueFlag, const QString& key)
{
    TMyType& my = MyType();
    TMyTypeUi& ui = MyTypeUi();
    TDrawGrid* grid = nullptr;
    if (IsKindTag(tag)) {
        if (TDataVidGrid* kinds = my.CurrentVidView())
            grid = GridOf(kinds->Grid);
    } else if (TDataGrid* view = my.CurrentView()) {
        grid = GridOf(view->Grid);
    }
    if (!grid)
        return;
    const int col = grid->Col();
    const int row = grid->Row();
    QString cell;
    if (IsKindTag(tag)) {
        if (TDataVidGrid* kinds = my.CurrentVidView())
            cell = ReadField(kinds->Table.get(), col, row);
    } else if (TDataGrid* view = ViewOfGrid(grid)) {
        cell = TableField(*view, row, col);
    }
    // A blank cell opens an editor only when it is the next cell to fill. Otherwise the grid just
    // takes the focus.
    if (!IsNotBlank(cell) && !IsNextCellToFill(tag)) {
        grid->SetFocus();
        return;
    }
    // On the user table, column 1 gets the base-user combo and column 2 the user-type combo.
    // Transfers go through OpenCellEditor with no key, and purse columns 1 and 2 use the numeric
    // box.
    if (tag == TagUser) {
        if (col == 1)
            ShowComboBox(grid, ui.ComboEdit, u'B', row, col);
        else if (col == 2)
            ShowComboBox(grid, ui.ComboEdit, u'A', row, col);
        else
            ShowEditBox(grid, ui.TextEdit, key, continueFlag, row, col);
    } else if (tag == TagTransfer) {
        OpenCellEditor(grid, col, QString(), continueFlag, row);
    } else if (tag == TagPurse && (col == 1 || col == 2)) {
        ShowEditBox(grid, ui.NumberEdit, key, continueFlag, row, col);
    } else {
        ShowEditBox(grid, ui.TextEdit, key, continueFlag, row, col);
    }
}

bool TGeneralUiClass::IsNextCellToFill(int tag)
{
    TMyType& my = MyType();
    if (IsKindTag(tag)) {
        TDataVidGrid* kinds = my.CurrentVidView();
        const TDrawGrid* grid = kinds ? GridOf(kinds->Grid) : nullptr;
        if (!grid)
            return false;
        const int col = grid->Col();
        const int row = grid->Row();
        const QString cell = ReadField(kinds->Table.get(), col, row);
        // A kind cell is next to fill when it is blank and the entry above it in the same kind is
        // filled.
        return !IsNotBlank(cell) && row >= 1 && IsNotBlank(ReadField(kinds->Table.get(), col, row - 1));
    }
    TDataGrid* view = my.CurrentView();
    TDrawGrid* grid = view ? GridOf(view->Grid) : nullptr;
    if (!grid)
        return false;
    const int col = grid->Col();
    const int row = grid->Row();
    // Blank, and every column before it in the row is filled, or it is the
    // first column and the row above is filled there.
    const TTableRow* r = TableRow(*view, row);
    if (IsNotBlank(ReadField(r, col)))
        return false;
    // A blank first column is next to fill on row 1 or the title row, under a filled row, or on a
    // row that no table row backs yet.
    if (col == 0)
        return row <= 1 || IsNotBlank(TableField(*view, row - 1, 0)) || !r;
    // Any other blank column is next to fill only when it is the row's first blank column.
    return FirstBlankColumn(grid, row) == col;
}

// -- navigation --------------------------------------------------------------------

void TGeneralUiClass::SelectCell(TDrawGrid* grid, int row, int col)
{
    if (!grid || !grid->isVisible())
        return;
    // Fixed rows, out-of-range cells and hidden grids leave the selection where it is.
    if (col < 0 || col >= grid->ColCount() || row < grid->FixedRows() || row >= grid->RowCount())
        return;
    grid->SetCol(col);
    grid->SetRow(row);
}

void TGeneralUiClass::SelectNextCell(TDrawGrid* grid)
{
    if (!grid)
        return;
    const QPoint p = NextCell(QPoint(grid->Col(), grid->Row()), grid->ColCount(), grid->RowCount());
    grid->SetCol(p.x());
    grid->SetRow(p.y());
}

int TGeneralUiClass::FirstBlankColumn(TDrawGrid* grid, int row)
{
    TDataGrid* view = ViewOfGrid(grid);
    if (!view)
        return -1;
    const TTableRow* r = TableRow(*view, row);
    for (int c = 0; c < grid->ColCount(); ++c)
        if (!IsNotBlank(ReadField(r, c)))
            return c;
    return -1;
}

void TGeneralUiClass::AdvanceAfterEdit(TDrawGrid* grid)
{
    if (!grid)
        return;
    const QPoint cur(grid->Col(), grid->Row());
    const bool lastRow = cur.y() >= grid->RowCount() - 1;
    const QPoint p = AdvanceCell(cur, grid->ColCount(), grid->RowCount(),
                                 lastRow && cur.x() >= grid->ColCount() - 1 ? FirstBlankColumn(grid, cur.y()) : -1);
    grid->SetCol(p.x());
    grid->SetRow(p.y());
}

void TGeneralUiClass::MoveSelectionByKey(TDrawGrid* grid, int key)
{
    if (!grid)
        return;
    bool needRow = false;
    // The first call only asks whether VK_DOWN on the last row needs a row. RefreshGrid can change
    // the row count, so the move is computed again with the new count.
    MoveCellByKey(QPoint(grid->Col(), grid->Row()), key, grid->ColCount(), grid->RowCount(), &needRow);
    if (needRow)
        RefreshGrid(grid);
    const QPoint p = MoveCellByKey(QPoint(grid->Col(), grid->Row()), key, grid->ColCount(), grid->RowCount());
    grid->SetCol(p.x());
    grid->SetRow(p.y());
    CellChanged(grid);
}

void TGeneralUiClass::SelectLastRowStart(TDrawGrid* grid)
{
    if (!grid)
        return;
    grid->SetCol(0);
    grid->SetRow(grid->RowCount() - 1);
    ScrollGridToCurrent(grid);
}

void TGeneralUiClass::CellChanged(TDrawGrid* grid)
{
    if (!grid)
        return;
    TMyType& my = MyType();
    TMyTypeUi& ui = MyTypeUi();
    TDataGrid* current = my.CurrentView();
    if (current && current->Table) {
        // The row under the current one shows too; on the last row a row is
        // added for the moment to scroll by (the grid keeps its last row at
        // the bottom once it goes again).
        const int row = grid->Row();
        // Suppose 10 rows are visible, the top row is 1 and the current row is 10: since 11 >= 11,
        // the top row becomes 12 - 10 = 2. On the last row, the temporary extra row makes that top
        // row valid, and the count is restored right after.
        const bool last = row + 1 >= grid->RowCount();
        if (last)
            grid->SetRowCount(grid->RowCount() + 1);
        const int visible = std::max(1, grid->VisibleRowCount());
        if (row + 1 >= grid->TopRow() + visible)
            grid->SetTopRow(row + 2 - visible);
        if (last)
            grid->SetRowCount(grid->RowCount() - 1);
    }
    if (TableTraits(grid->Tag()).Debts) {
        const TDataGrid& debts = my.DolgView;
        const int row = grid->Row();
        const QString field = ReadField(debts.RowOf(row), DolgRepaymentField);
        // The repayment field, when filled, holds the index to show. Otherwise the table row
        // behind the grid row is used, and the page is laid out again for it.
        int32_t index = IsNotBlank(field) ? OperationsWithNumbers().ParseInteger(field) : debts.TableRowOf(row);
        my.RepaymentShown = index;
        LayoutTablePage(my.DolgView);
        if (ui.MainForm)
            ui.MainForm->update();
    }
}

void TGeneralUiClass::ScrollGridToCurrent(TDrawGrid* grid)
{
    if (!grid)
        return;
    // The top row never goes above the fixed rows. When the current cell still reaches past the
    // client area, the grid scrolls one row more.
    const int top = TopRowForCurrent(grid->height(), grid->RowHeights(0), grid->RowCount(), grid->Row(), grid->TopRow());
    grid->SetTopRow(std::max(top, grid->FixedRows()));
    const QRect r = grid->CellRect(grid->Col(), grid->Row());
    if (!r.isEmpty() && r.bottom() >= grid->ClientHeight())
        grid->SetTopRow(grid->TopRow() + 1);
}

void TGeneralUiClass::ScrollShownKindGrid()
{
    TMyType& my = MyType();
    TMyTypeUi& ui = MyTypeUi();
    if (!ui.MainNotebook)
        return;
    TDrawGrid* grid = nullptr;
    // The shown grid follows the notebook page, and on the base page its sub-tab 0–3. Any other
    // page leaves a null grid, which ScrollGridToCurrent ignores.
    switch (ui.MainNotebook->currentIndex()) {
    case PageRashod:
        grid = GridOf(my.VidRashodGrid);
        break;
    case PageDohod:
        grid = GridOf(my.VidDohodGrid);
        break;
    case PagePlan:
        grid = ui.TabPlan && ui.TabPlan->TabIndex() == 1 ? GridOf(my.VidPlanDohodGrid) : GridOf(my.VidPlanGrid);
        break;
    case PageBase:
        if (ui.TabBase) {
            switch (ui.TabBase->TabIndex()) {
            case 0:
                grid = GridOf(my.VidRashodView.Grid);
                break;
            case 1:
                grid = GridOf(my.VidDohodView.Grid);
                break;
            case 2:
                grid = GridOf(my.TransferView.Grid);
                break;
            case 3:
                grid = GridOf(my.UserView.Grid);
                break;
            }
        }
        break;
    }
    ScrollGridToCurrent(grid);
}

// -- kind link -------------------------------------------------------------------

bool TGeneralUiClass::ShowKindOfCell(TDataVidGrid& kinds, TDataGrid& view, TDrawGrid* kindGrid)
{
    const TDrawGrid* grid = GridOf(view.Grid);
    if (!kindGrid || !grid)
        return false;
    // The row's own name too, on its kind column as well: the picker's
    // current cell is what Enter writes into the row.
    int col = 0, entry = 1;
    if (!GeneralClass().FindKindCellOfRow(kinds.Table.get(), view, grid->Row(), col, entry))
        return false;
    // The picker cell is set only when it lies inside the grid, but the picker takes the focus
    // either way.
    if (col < kindGrid->ColCount() && entry < kindGrid->RowCount()) {
        kindGrid->SetCol(col);
        kindGrid->SetRow(entry);
    }
    kindGrid->SetFocus();
    // When the selection is above the visible rows, the grid scrolls up to it.
    if (kindGrid->Row() < kindGrid->TopRow())
        kindGrid->SetTopRow(kindGrid->Row());
    return true;
}

void TGeneralUiClass::SelectKindColumnEnd(TDataVidGrid& kinds, int col, TDrawGrid* grid)
{
    if (!grid)
        return;
    grid->SetFocus();
    int32_t entries = 0;
    if (kinds.Table && col >= 0 && col < kinds.Table->RowCount()) {
        // entries ends as the index of the last non-blank field of that kind, and the row one
        // below it is selected, capped at the grid's last row. With fields 1 and 2 filled and
        // field 3 blank, row 3 is selected.
        const int32_t n = ReadFieldCount(kinds.Table->GetRow(col));
        for (int32_t f = 1; f < n; ++f)
            if (IsNotBlank(ReadField(kinds.Table.get(), col, f)))
                entries = f;
    }
    const int row = std::min(int(entries) + 1, grid->RowCount() - 1);
    if (col >= 0 && col < grid->ColCount() && row >= grid->FixedRows()) {
        grid->SetCol(col);
        grid->SetRow(row);
    }
}

void TGeneralUiClass::SelectKindEntry(TDataVidGrid& kinds, const QString& kind, bool searchFlag, const QString& name)
{
    TDrawGrid* grid = GridOf(kinds.Grid);
    if (!grid)
        return;
    int col = 0, row = 1;
    bool found = false;
    // With searchFlag, FindKindPosition looks across the table. Without it, only the first kind
    // (table row 0) is searched, for an exact name.
    if (searchFlag) {
        found = GeneralClass().FindKindPosition(kinds.Table.get(), kind, name, col, row, false);
    } else {
        const int32_t n = kinds.Table ? ReadFieldCount(kinds.Table->GetRow(0)) : 0;
        for (int32_t f = 1; f < n && !found; ++f)
            if (ReadField(kinds.Table.get(), 0, f) == name) {
                row = int(f);
                found = true;
            }
    }
    // When the entry is not found or lies outside the grid, the selection goes to the end of
    // column col, which stays 0 unless the search set it.
    if (!found || col >= grid->ColCount() || row >= grid->RowCount()) {
        SelectKindColumnEnd(kinds, col, grid);
        return;
    }
    // EditRecordCell records the cell being edited. CancelEditRecordMode keeps the mode while the
    // selection stays on this cell.
    MyType().EditRecordCell = QPoint(col, row);
    grid->SetCol(col);
    grid->SetRow(row);
    grid->SetFocus();
    ShowEditBox(grid, MyTypeUi().TextEdit, QString(), true, row, col);
}

void TGeneralUiClass::CancelEditRecordMode(int col, int row)
{
    TMyType& my = MyType();
    TMyTypeUi& ui = MyTypeUi();
    // Moving to any other cell ends edit mode. The Pravka tag returns to 0, the first item of the
    // second top menu gets its caption back and the second item is enabled again.
    if (my.EditRecordCell == QPoint(col, row))
        return;
    my.EditRecordCell = QPoint(-1, -1);
    SetButtonTag(ui.PravkaButton, 0);
    if (ui.MyMenu) {
        const QList<QAction*> top = ui.MyMenu->actions();
        if (top.size() > 1 && top[1]->menu()) {
            const QList<QAction*> items = top[1]->menu()->actions();
            if (items.size() > 0)
                items[0]->setText(T(ModelTexts::PravkaCaption));
            if (items.size() > 1)
                items[1]->setEnabled(true);
        }
    }
    ArrangeRecordButtons();
}
