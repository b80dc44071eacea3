// TDolgClass: the repayment grid's painting and handlers, and the pointer
// from the current debt to its repayments.
#include "DolgPage.h"
#include "DolgUnit.h"

#include "CellLogic.h"
#include "CellPaint.h"
#include "GeneralUnit.h"
#include "GeneralUnitUi.h"
#include "MenuUnit.h"
#include "MyTypeUi.h"
#include "MyTypeUnit.h"
#include "SaveLoadBase.h"

#include "vclColors.h"
#include "vclControls.h"
#include "vclGrids.h"
#include "winKeys.h"

#include <QAction>
#include <QCheckBox>
#include <QCursor>
#include <QEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QWindow>
#include <QStackedWidget>

namespace {

// A guarded pointer: it reads as null once the pointer widget is destroyed, for example together
// with its page, so the accessors below never hand out a dangling widget.
QPointer<TDebtPointer> GPointer;

// -- the program state, reached here only -----------------------------------------

bool DebtsPageShown()
{
    const TMyTypeUi& ui = MyTypeUi();
    // True only when the main notebook exists and shows the debts page; ActivateRepaymentView
    // switches no view otherwise.
    return ui.MainNotebook && ui.MainNotebook->currentIndex() == PageDolg;
}

TFocusPlace FocusPlaceOf(const TDrawGrid* grid)
{
    const TMyTypeUi& ui = MyTypeUi();
    // The grid's own focus is checked first; focus in either in-place editor counts as the edit
    // box, so the cell under an open editor is coloured as being edited rather than as unfocused.
    if (grid->hasFocus())
        return TFocusPlace::Grid;
    if ((ui.TextEdit && ui.TextEdit->hasFocus()) || (ui.NumberEdit && ui.NumberEdit->hasFocus()))
        return TFocusPlace::EditBox;
    return TFocusPlace::Elsewhere;
}

TCellColors RepaymentCellColors(const TDrawGrid* grid, bool title, bool selected)
{
    const TMyTypeUi& ui = MyTypeUi();
    const QColor f = grid->FixedColor();
    // The fixed colour is packed red in the low byte, green next, blue third: red 0x12, green
    // 0x34, blue 0x56 gives 0x563412.
    const TColor fixed = TColor(f.red()) | TColor(f.green()) << 8 | TColor(f.blue()) << 16;
    // Repayment cells never carry a mark, so only the title row, the selection and the focus place
    // decide the colours.
    return CellColors(title, selected, FocusPlaceOf(grid), TCellMark::None, fixed, TColor(ui.SelectedCellColor),
                      TColor(ui.SelectedCellFontColor));
}

bool SearchMarksOn(const TDrawGrid* grid, QString& text, bool& caseFlag, bool& whole)
{
    const TMyType& my = MyType();
    const TMyTypeUi& ui = MyTypeUi();
    // The out parameters are filled only when true is returned: a search must be active, aimed at
    // this very grid, and have its edit box; a missing check box counts as unticked.
    if (!my.SearchActive || ui.SearchGrid != grid || !ui.SearchEdit)
        return false;
    text = ui.SearchEdit->text();
    caseFlag = ui.RegisterCheckBox && ui.RegisterCheckBox->isChecked();
    whole = ui.WholeCheckBox && ui.WholeCheckBox->isChecked();
    return true;
}

// The third and fourth menus of the main menu (the table commands).
void SetTableMenusVisible(bool visible)
{
    const QMenuBar* bar = MyTypeUi().MyMenu;
    if (!bar)
        return;
    const QList<QAction*> items = bar->actions();
    // Only the actions at indices 2 and 3 are touched; a menu bar with fewer actions simply skips
    // the missing ones.
    for (int i : {2, 3})
        if (i < items.size())
            items[i]->setVisible(visible);
}

// The table popup with items 0 and 1 shown and 2 to 4 hidden, at the mouse.
void PopupTableMenu(TDrawGrid* grid)
{
    TMyTypeUi& ui = MyTypeUi();
    // The grid is recorded even when no popup menu exists, so the menu's commands act on the grid
    // that was clicked.
    ui.PopupGrid = grid;
    QMenu* menu = ui.MyPopupMenu;
    if (!menu)
        return;
    const QList<QAction*> items = menu->actions();
    // Actions past the fifth keep their visibility as it was.
    for (int i = 0; i < items.size() && i < 5; ++i)
        items[i]->setVisible(i < 2);
    menu->popup(QCursor::pos());
}

void DisableFilterSelector()
{
    if (TRadioGroup* selector = MyTypeUi().FilterCheckListBox)
        selector->setEnabled(false);
}

bool RowIsEmpty(const TDataGrid& view, int gridRow)
{
    const TTableRow* row = view.RowOf(gridRow);
    // A row the view cannot map (null) counts as empty: the loop stops at once and true is
    // returned.
    for (int c = 0; row && c < VozvratFieldCount; ++c)
        if (!ReadField(row, c).isEmpty())
            return false;
    return true;
}

TDataGrid* ShownRepayments()
{
    const TMyType& my = MyType();
    return my.RepaymentView(my.RepaymentShown);
}

int CurrentDebtRow()
{
    const TMyType& my = MyType();
    // Falls back to 1, the first row under the title, when the debts grid does not exist.
    return my.DolgView.Grid ? my.DolgView.Grid->Row() : 1;
}

} // namespace

// ---------------------------------------------------------------------------
// The pointer

TDebtPointerShape DebtPointerShape(const QRect& lastCell, int gridRight)
{
    TDebtPointerShape s;
    // An empty cell, or one whose top is 0, yields the default invisible shape. Example: cell x
    // 100, y 40, width 50, height 20 and gridRight 300 give apex (150, 50), top corner (296, 22)
    // and bottom corner (296, 78).
    if (lastCell.isEmpty() || lastCell.top() == 0)
        return s;
    // The toolkit's right and bottom edges are one past the last pixel.
    const int right = lastCell.x() + lastCell.width();
    const int middle = lastCell.y() + lastCell.height() / 2;
    s.Visible = true;
    s.Apex = QPoint(right, middle);
    s.TopRight = QPoint(gridRight - 4, lastCell.y() - 18);
    s.BottomRight = QPoint(gridRight - 4, lastCell.y() + lastCell.height() + 18);
    return s;
}

TDebtPointer::TDebtPointer(QWidget* page, TDrawGrid* debts) : QWidget(page), FDebts(debts)
{
    // The pointer lies over the whole page and both grids, so it must let every click through,
    // paint no background and never take the focus.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    if (page) {
        setGeometry(page->rect());
        // The page is watched so the pointer follows its resizes and stays above widgets added
        // later.
        page->installEventFilter(this);
    }
    raise();
    show();
}

TDebtPointer::~TDebtPointer() = default;

TDrawGrid* TDebtPointer::DebtsGrid() const
{
    return FDebts;
}

TDebtPointerShape TDebtPointer::CurrentShape() const
{
    const TDrawGrid* grid = FDebts;
    // Nothing is drawn when the debts grid is missing or hidden, or when its current row is the
    // title row or past the last row.
    if (!grid || !grid->isVisible() || grid->Row() < 1 || grid->Row() >= grid->RowCount())
        return {};
    QRect cell = grid->CellRect(grid->ColCount() - 1, grid->Row());
    if (cell.isEmpty() || cell.top() == 0)
        return {};
    // The cell rectangle is in the viewport's coordinates; it is mapped into the page's, and then
    // shifted by minus this widget's position into its own.
    cell.moveTopLeft(grid->Viewport()->mapTo(parentWidget(), cell.topLeft()));
    const int gridRight = grid->mapTo(parentWidget(), QPoint(grid->width(), 0)).x();
    TDebtPointerShape s = DebtPointerShape(cell, gridRight);
    const QPoint offset = -pos();
    s.Apex += offset;
    s.TopRight += offset;
    s.BottomRight += offset;
    return s;
}

void TDebtPointer::paintEvent(QPaintEvent*)
{
    const TDebtPointerShape s = CurrentShape();
    if (!s.Visible)
        return;
    QPainter p(this);
    const TDrawGrid* grid = FDebts;
    // Clipped to the debts grid's area, so the triangle's corners, which lie 18 pixels above and
    // below the row, never paint outside the grid.
    p.setClipRect(QRect(grid->mapTo(parentWidget(), QPoint(0, 0)) - pos(), grid->size()));
    const QColor fill = ToQColor(clGradientInactiveCaption);
    p.setPen(fill);
    p.setBrush(fill);
    // The triangle is filled in the inactive caption gradient colour, and then its two long edges
    // are drawn over it one pixel wide in the active caption colour.
    p.drawPolygon(s.Triangle());
    p.setPen(QPen(ToQColor(clActiveCaption), 1));
    p.drawLine(s.Apex, s.TopRight);
    p.drawLine(s.Apex, s.BottomRight);
}

bool TDebtPointer::event(QEvent* event)
{
    // The page's widgets get windows of their own once any of them needs one
    // (Qt makes the siblings native too). The window system then gives every
    // click over the page to this window, which lies over both grids: it is
    // made transparent for the mouse there as well.
    if (event->type() == QEvent::WinIdChange)
        if (QWindow* handle = windowHandle())
            handle->setFlag(Qt::WindowTransparentForInput, true);
    return QWidget::event(event);
}

bool TDebtPointer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        // Each page resize stretches the pointer to the page again and lifts it back on top.
        setGeometry(parentWidget()->rect());
        raise();
    } else if (watched == parentWidget() && event->type() == QEvent::ChildAdded) {
        // A widget added to the page later must not cover the pointer.
        QMetaObject::invokeMethod(this, [this] { raise(); }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

TDebtPointer* CreateDebtPointer(QWidget* page, TDrawGrid* debts)
{
    // The previous pointer is destroyed before a new one is made, so at most one exists through
    // this function; deleting null does nothing.
    delete GPointer.data();
    GPointer = new TDebtPointer(page, debts);
    return GPointer;
}

TDebtPointer* DebtPointer()
{
    return GPointer;
}

void TDolgClass::RedrawDebtPointer(TDebtPointer* pointer)
{
    // Schedules a repaint, which recomputes the shape from the debts grid's current row.
    if (pointer)
        pointer->update();
}

// ---------------------------------------------------------------------------
// Painting

void TDolgClass::DrawRepaymentCell(const TDataGrid& view, TDrawGrid* grid, QPainter& canvas, int col, int row,
                                   const QRect& rect)
{
    if (!grid)
        return;
    const QString text = RepaymentCellText(view, col, row);
    const TGridRect sel = grid->Selection();
    // A cell counts as selected only when it is the selection's top-left cell and lies below the
    // title row.
    const bool selected = row != 0 && sel.Left == col && sel.Top == row;
    const TCellColors colors = RepaymentCellColors(grid, row == 0, selected);
    canvas.setBrush(ToQColor(colors.Background));
    canvas.setPen(ToQColor(colors.Text));
    TextRect(canvas, rect, rect.left() + 2, rect.top() + 2, text, true);
    // Transparent mode lets the search highlight drawn next lie over the cell text without
    // clearing its background.
    canvas.setBackgroundMode(Qt::TransparentMode);
    QString search;
    bool caseFlag = false, whole = false;
    if (SearchMarksOn(grid, search, caseFlag, whole))
        GeneralUi().DrawSearchMatchCell(grid, canvas, col, caseFlag, whole, search, row, rect, text);
}

void TDolgClass::RepaymentGridDrawCell(TDrawGrid* grid, QPainter& canvas, int col, int row, const QRect& rect)
{
    const TDataGrid* view = ShownRepayments();
    // Nothing is painted while drawing is suspended or while no repayment view is shown.
    if (!view || LoadState().DrawingSuspended)
        return;
    DrawRepaymentCell(*view, grid, canvas, col, row, rect);
}

// ---------------------------------------------------------------------------
// Handlers

void TDolgClass::RepaymentGridKeyPress(TDrawGrid* grid, QChar& key)
{
    if (!grid)
        return;
    const char16_t c = key.unicode();
    // Backspace, Tab, Escape and space open no editor.
    if (c == 8 || c == 9 || c == 27 || c == 32)
        return;
    if (c == 13)
        GeneralUi().OpenCellEditor(grid, grid->Col(), QString(), true, grid->Row());
    else
        GeneralUi().OpenCellEditor(grid, grid->Col(), QString(key), false, grid->Row());
}

void TDolgClass::RepaymentGridDblClick(TDrawGrid* grid)
{
    // MouseCell is the cell of the last left press, so a double click on the title row opens
    // nothing.
    if (grid && MyTypeUi().MouseCell.y() > 0)
        GeneralUi().OpenCellEditor(grid, grid->Col(), QString(), true, grid->Row());
}

void TDolgClass::RepaymentGridEnter(TDrawGrid* grid)
{
    DisableFilterSelector();
    ActivateRepaymentView(grid);
    // The filter selector is disabled and the commands are set for the debts page even when no
    // view could be activated.
    GeneralUi().UpdateCommandsForPage(PageDolg);
}

void TDolgClass::RepaymentGridExit(TDrawGrid* grid)
{
    // The view on show is the record itself (never a copy): nothing to store
    // back; the selected cell changes colour with the focus.
    if (grid)
        grid->InvalidateCell(grid->Col(), grid->Row());
}

void TDolgClass::RepaymentGridMouseDown(TDrawGrid* grid, bool rightButton, int x, int y)
{
    if (!grid)
        return;
    int col = -1, row = -1;
    // Under the right button the clicked cell is checked below: a press outside the cells, on the
    // title row or on an empty row shows no menu.
    grid->MouseToCell(x, y, col, row);
    if (!rightButton) {
        // The press itself makes the grid's view current (its enter may
        // come after the press).
        MyTypeUi().MouseCell = QPoint(col, row);
        return;
    }
    const TDataGrid* view = ShownRepayments();
    if (!view || row < 1 || col < 0 || RowIsEmpty(*view, row))
        return;
    grid->SetSelection(TGridRect{col, row, col, row});
    PopupTableMenu(grid);
}

void TDolgClass::RepaymentGridKeyDown(TDrawGrid* grid, int& key)
{
    if (!grid || key != VK_DELETE)
        return;
    if (TDataGrid* view = ShownRepayments())
        DeleteRepaymentRow(*view, grid->Row(), CurrentDebtRow());
    // The key is cleared even when no repayment view is shown, so the grid never handles Delete
    // itself.
    key = 0;
}

bool TDolgClass::ActivateRepaymentView(TDrawGrid* grid)
{
    if (!grid || !DebtsPageShown())
        return false;
    TMyType& my = MyType();
    // The search highlight is cleared, and the view current so far is refreshed, before the tag is
    // checked; a grid of any other tag therefore still causes both and then returns false.
    Host<ISortHost>().ClearSearchHighlight();
    if (const TDataGrid* current = my.CurrentView())
        GeneralUi().RefreshGrid(GridOf(current->Grid));
    TDataGrid* next = grid->Tag() == TagVozvrat ? ShownRepayments() : grid->Tag() == TagDolg ? &my.DolgView : nullptr;
    if (!next)
        return false;
    my.SwitchCurrentView(next);
    // The table menus are hidden for the repayments and shown again for the debts.
    SetTableMenusVisible(next->Tag != TagVozvrat);
    return true;
}

void TDolgClass::AttachRepaymentGridEvents(TDrawGrid& grid)
{
    grid.OnDrawCell = [](TDrawGrid* g, QPainter& canvas, int col, int row, const QRect& rect, TGridDrawState) {
        // The draw handler uses the grid it is passed; the handlers below hold a guarded pointer
        // that reads as null once the grid is gone, and each handler checks for null.
        DolgClass().RepaymentGridDrawCell(g, canvas, col, row, rect);
    };
    QPointer<TDrawGrid> self(&grid);
    grid.OnKeyPress = [self](QObject*, QChar& key) { DolgClass().RepaymentGridKeyPress(self, key); };
    grid.OnDblClick = [self](QObject*) { DolgClass().RepaymentGridDblClick(self); };
    grid.OnEnter = [self](QObject*) { DolgClass().RepaymentGridEnter(self); };
    grid.OnExit = [self](QObject*) { DolgClass().RepaymentGridExit(self); };
    grid.OnMouseDown = [self](QObject*, TMouseButton button, TShiftState, int x, int y) {
        DolgClass().RepaymentGridMouseDown(self, button == mbRight, x, y);
    };
    grid.OnKeyDown = [self](QObject*, int& key, TShiftState) { DolgClass().RepaymentGridKeyDown(self, key); };
}
