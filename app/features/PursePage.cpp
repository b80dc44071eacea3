// TPurseClass: the widgets of the purses-and-transfers tab and the users
// tab, their layout and their grid handlers.
#include "PursePage.h"

#include "PurseTexts.h"

#include "CellLogic.h"
#include "GeneralUnit.h"
#include "GeneralUnitUi.h"
#include "MenuUnit.h"
#include "MyTypeUi.h"
#include "MyTypeUnit.h"

#include "LabelW.h"
#include "kdTextLiteral.h"
#include "vclColors.h"
#include "vclControls.h"
#include "vclForms.h"
#include "vclGrids.h"
#include "winKeys.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QFontMetrics>
#include <QFrame>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>

namespace {

// -- the program state, reached here only -----------------------------------------

// What the cell selection sets, and who is logged in.
struct TBasesCommands {
    // Each of these pointers stays null when the state object lacks that widget. Enabled then
    // reads a null pointer as disabled, and SetEnabled does nothing for it.
    QAbstractButton* Edit = nullptr;       // "Исправить запись"
    QAbstractButton* Delete = nullptr;
    QAbstractButton* BaseUser = nullptr;   // "Базы пользователей"
    QAbstractButton* Password = nullptr;   // "Сменить пароль"
    QAction* PasswordMenuItem = nullptr;   // second menu, eighth item
    QMenu* Popup = nullptr;                // the purse/user popup
    bool Administrator = false;
    QString UserName;
    bool Reloading = false;                // a restored base is being reloaded
};

// This is rebuilt on every call, so each handler sees the current buttons, menus and login.
// Nothing is cached between events.
TBasesCommands ProgramBasesCommands()
{
    const TMyType& my = MyType();
    const TMyTypeUi& ui = MyTypeUi();
    TBasesCommands c;
    c.Edit = ui.PravkaButton;
    c.Delete = ui.DeleteButton;
    c.BaseUser = ui.BaseUserButton;
    c.Password = ui.ParolButton;
    // The password menu item is found by position: item 7 of the submenu under menu-bar action 1.
    // If any level is missing, PasswordMenuItem stays null and the handlers skip its visibility.
    if (ui.MyMenu) {
        const QList<QAction*> menus = ui.MyMenu->actions();
        if (menus.size() > 1 && menus[1]->menu()) {
            const QList<QAction*> items = menus[1]->menu()->actions();
            if (items.size() > 7)
                c.PasswordMenuItem = items[7];
        }
    }
    c.Popup = ui.PopupMenu3;
    c.Administrator = my.Administrator;
    c.UserName = my.UserName;
    c.Reloading = my.ArchiveFlag1;
    return c;
}

// The record is looked up in the state object by the grid's tag. A null grid gives null.
TDataGrid* ViewOfGrid(const TDrawGrid* grid)
{
    return grid ? MyType().ViewByTag(grid->Tag()) : nullptr;
}

// Keeps the cell of the last press in the state object, as MouseToCell left col and row.
void RecordMouseCell(int col, int row)
{
    MyTypeUi().MouseCell = QPoint(col, row);
}

// Repaints only when the current view's tag is one of the given tags. With no current view,
// nothing happens.
void RepaintCurrentGridOf(std::initializer_list<int> tags)
{
    if (const TDataGrid* current = MyType().CurrentView())
        if (std::find(tags.begin(), tags.end(), current->Tag) != tags.end())
            current->Repaint();
}

// -- helpers ----------------------------------------------------------------------------

bool Enabled(const QAbstractButton* b)
{
    // A null button counts as disabled.
    return b && b->isEnabled();
}

void SetEnabled(QAbstractButton* b, bool on)
{
    if (b)
        b->setEnabled(on);
}

// Every shown field of the grid row is empty (the row has no table row too).
bool RowIsEmpty(const TDataGrid& view, int gridRow)
{
    // When RowOf yields null the loop never runs, so such a row counts as empty.
    const TTableRow* row = view.RowOf(gridRow);
    for (int c = 0; row && c < view.ColCount(); ++c)
        if (!ReadField(row, c).isEmpty())
            return false;
    return true;
}

// Only direct children of the panel are searched, and the first grid with the tag wins.
TDrawGrid* GridOnPanel(const QWidget* panel, int tag)
{
    if (panel)
        for (TDrawGrid* grid : panel->findChildren<TDrawGrid*>(QString(), Qt::FindDirectChildrenOnly))
            if (grid->Tag() == tag)
                return grid;
    return nullptr;
}

// Fallback caption height is the font's line height plus 6. The font is w's, or the application's
// when w is null. For example, a 16-pixel line gives 22.
int DefaultCaptionHeight(const QWidget* w)
{
    return QFontMetrics(w ? w->font() : QApplication::font()).height() + 6;
}

// This is the purse grid's default top in the purse panel. PlacePurseTotal may push it lower.
const int PurseGridTop = 70;

// The purse total stands 50 pixels right of the base purse box; a panel too
// narrow for it there shows it whole under the check box, and the purse
// grid under it. Returns the purse grid's top.
int PlacePurseTotal(const TPursePanel& panel, int panelWidth, int gridTop)
{
    TLabelW* total = panel.TotalLabel;
    if (!total || !panel.Box)
        return gridTop;
    const int beside = panel.Box->x() + panel.Box->width() + 50;
    // Example: a box at x 10 and 200 wide puts the total at x 260. A 150-wide total stays there in
    // a panel at least 410 wide. In a narrower panel it drops under the check box, unless there is
    // no check box, in which case it stays beside anyway.
    if (beside + total->width() <= panelWidth || !panel.CheckBox) {
        total->move(beside, 10);
        return gridTop;
    }
    total->move(panel.CheckBox->x(), panel.CheckBox->y() + panel.CheckBox->height() + 3);
    // The grid starts 5 pixels under the moved total, but never higher than gridTop. For example,
    // a check box at y 40, 20 high, puts the total at y 63; a 15-high total then gives a grid top
    // of 83.
    return std::max(gridTop, total->y() + total->height() + 5);
}

} // namespace

// TablesWidth stays 0 without a main form. Otherwise it is the main form's width minus the purse
// page panel's width, when that panel exists.
TBasesMetrics ProgramBasesMetrics(int tabsHeight, int captionHeight)
{
    const TMyTypeUi& ui = MyTypeUi();
    TBasesMetrics m;
    m.TabsHeight = tabsHeight;
    m.CaptionHeight = captionHeight;
    m.ScrollAllowance = ui.LayoutMargin;
    if (ui.MainForm)
        m.TablesWidth = ui.MainForm->width() - (ui.PursePagePanel ? ui.PursePagePanel->width() : 0);
    return m;
}

// ---------------------------------------------------------------------------
// Geometry

TPurseTabGeometry PurseTabGeometry(int parentWidth, int tabsHeight, const QRect& displayRect, int purseTop,
                                   int captionHeight)
{
    TPurseTabGeometry g;
    g.Tabs = QRect(0, 0, parentWidth, tabsHeight);
    g.Panel = displayRect;
    // Example: a display rect 600 wide and 450 high, purseTop 70 and caption 22 give a width of
    // 597. The purse grid is at y 70, 150 high; the caption at y 223; the transfer grid at y 245,
    // 205 high. Heights and width are clamped at 0 for tiny rects.
    const int w = std::max(0, displayRect.width() - 3);
    g.PurseGrid = QRect(0, purseTop, w, displayRect.height() / 3);
    g.Caption = QRect(0, g.PurseGrid.y() + g.PurseGrid.height() + 3, w, captionHeight);
    const int transferTop = g.Caption.y() + captionHeight;
    g.TransferGrid = QRect(0, transferTop, w, std::max(0, displayRect.height() - transferTop));
    return g;
}

int BorderDragTop(int previousTop, int startTop, int moved, int upperTop, int captionSpace, int panelHeight)
{
    const int top = startTop + moved;
    // Example: upperTop 70, captionSpace 25 and panelHeight 450 accept tops 146 through 443. A
    // move to 140 keeps the previous top, so the splitter stops at the limit instead of jumping.
    if (top > upperTop + captionSpace + 50 && top < panelHeight - 6)
        return top;
    return previousTop;
}

// ---------------------------------------------------------------------------
// The border drag

TGridBorderDrag::TGridBorderDrag(TDrawGrid* upper, QWidget* caption, TDrawGrid* lower, QObject* parent)
    : QObject(parent), FUpper(upper), FCaption(caption), FLower(lower)
{
}

bool TGridBorderDrag::Start(int y)
{
    // A false return tells the caller the press is an ordinary one, which the mouse-down handler
    // then treats as a possible sort.
    if (!FUpper || !FLower || y < 0 || y > 2)
        return false;
    FUpper->InvalidateCell(FUpper->Col(), FUpper->Row());
    // The splitter is made once, as a child of the lower grid's parent. That way it shares the
    // grids' coordinates, and it is drawn as a filled strip in the button-shadow colour.
    if (!FSplitter) {
        FSplitter = new QFrame(FLower->parentWidget());
        FSplitter->setFrameShape(QFrame::NoFrame);
        FSplitter->setAutoFillBackground(true);
        QPalette pal = FSplitter->palette();
        pal.setColor(QPalette::Window, ToQColor(clBtnShadow));
        FSplitter->setPalette(pal);
    }
    // The 3-pixel line is laid over the lower grid's top edge and raised above the grids.
    FSplitter->setGeometry(FLower->x(), FLower->y(), FLower->width(), 3);
    FSplitter->raise();
    FSplitter->show();
    FDragging = true;
    // Track measures movement as the current y minus FPressY. The lower grid does not move until
    // End, so its client y deltas equal panel deltas.
    FPressY = y;
    FStartTop = FLower->y();
    return true;
}

void TGridBorderDrag::Track(int y)
{
    if (FLower)
        FLower->setCursor(FDragging || (y >= 0 && y <= 2) ? Qt::SplitVCursor : Qt::ArrowCursor);
    if (!FDragging || !FSplitter || !FUpper)
        return;
    // The caption takes its height plus the 3-pixel gap above it; with no caption it takes
    // nothing.
    const int captionSpace = FCaption ? FCaption->height() + 3 : 0;
    const int panelHeight = FLower->parentWidget() ? FLower->parentWidget()->height() : 0;
    FSplitter->move(FSplitter->x(),
                    BorderDragTop(FSplitter->y(), FStartTop, y - FPressY, FUpper->y(), captionSpace, panelHeight));
}

bool TGridBorderDrag::End()
{
    // FDragging is cleared before the widgets are checked, so a drag whose widgets are gone still
    // ends.
    if (!FDragging)
        return false;
    FDragging = false;
    if (FLower)
        FLower->setCursor(Qt::ArrowCursor);
    if (!FSplitter || !FUpper || !FLower)
        return false;
    // The splitter's last accepted top becomes the lower grid's top, and the lower grid's bottom
    // is kept. Example: lower grid at 245, 205 high (bottom 450), splitter at 300: the lower grid
    // becomes 300 and 150 high. The upper grid at 70 gets 300 − 70 − 25 = 205, and the caption
    // moves to 278.
    const int top = FSplitter->y();
    FSplitter->hide();
    const int captionSpace = FCaption ? FCaption->height() + 3 : 0;
    const int bottom = FLower->y() + FLower->height();
    FUpper->resize(FUpper->width(), top - FUpper->y() - captionSpace);
    if (FCaption)
        FCaption->move(FCaption->x(), FUpper->y() + FUpper->height() + 3);
    FLower->setGeometry(FLower->x(), top, FLower->width(), bottom - top);
    FUpper->SetFocus();
    FUpper->InvalidateGrid();
    FLower->InvalidateGrid();
    return true;
}

// ---------------------------------------------------------------------------
// Set-up

void TPurseClass::SetupPurseTables(TBasesPage& page, TDataGrid& purses, TDataGrid& users, TDataGrid& transfers)
{
    // Nothing is made without the tab control.
    QWidget* tabs = page.Tabs;
    if (!tabs)
        return;
    // The purse and users grids are made on the tab control. Their parents become the page's
    // panels when none were set before.
    TDrawGrid* purseGrid = SetupPurseTable(purses, tabs, TagPurse, PurseGridTop, QStringLiteral("SII"), false);
    if (!page.PursePanel)
        page.PursePanel = purseGrid->parentWidget();
    TDrawGrid* usersGrid = SetupPurseTable(users, tabs, TagUser, 0, QStringLiteral("SBA"), false);
    if (!page.UsersPanel)
        page.UsersPanel = usersGrid->parentWidget();
    // The transfer grid is put on the purse panel, so PursePanel must already be set above.
    TDrawGrid* transferGrid =
        SetupTransferTable(transfers, page.PursePanel, TagTransfer, QStringLiteral("DCICIIS"), true);

    // The caption and the drag are made only once; a repeated set-up reuses them.
    if (!page.TransferCaption) {
        QWidget* caption = new QWidget(page.PursePanel);
        caption->setAutoFillBackground(true);
        QPalette pal = caption->palette();
        pal.setColor(QPalette::Window, ToQColor(clGradientInactiveCaption));
        caption->setPalette(pal);
        TLabelW* label = new TLabelW(caption);
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
        label->SetTextW(T(PurseTexts::TransferCaption));
        label->adjustSize();
        page.TransferCaption = caption;
        page.TransferCaptionLabel = label;
    }
    if (!page.BorderDrag)
        page.BorderDrag = new TGridBorderDrag(purseGrid, page.TransferCaption, transferGrid, page.PursePanel);

    QPointer<TTabControl> tabControl = page.Tabs;
    QPointer<TGridBorderDrag> drag = page.BorderDrag;
    // tabOf yields -1 once the tab control is freed.
    auto tabOf = [tabControl] { return tabControl ? tabControl->TabIndex() : -1; };
    for (TDrawGrid* grid : {purseGrid, usersGrid, transferGrid}) {
        QPointer<TDrawGrid> g(grid);
        const bool isTransfer = grid == transferGrid;
        // Only the transfer grid's presses get the drag, so only its top border can be dragged. g
        // reaches the handler as null once the grid is freed.
        grid->OnMouseDown = [g, tabOf, drag, isTransfer](QObject*, TMouseButton button, TShiftState, int x, int y) {
            PurseClass().PurseGridMouseDown(g, button == mbRight, x, y, tabOf(), isTransfer ? drag.data() : nullptr);
        };
        // The users grid gets no exit handler, and the transfer grid gets no cell-selection
        // handler.
        if (grid != usersGrid)
            grid->OnExit = [g](QObject*) { PurseClass().PurseGridExit(g); };
        if (grid != transferGrid)
            grid->OnSelectCell = [tabOf](TDrawGrid* sender, int col, int row, bool&) {
                PurseClass().PurseGridSelectCell(sender, col, row, tabOf());
            };
    }
    // purses is captured by reference, so that record must outlive the purse grid's key handler.
    purseGrid->OnKeyDown = [&purses](QObject*, int& key, TShiftState) {
        if (key != VK_DELETE || !purses.Grid)
            return;
        PurseClass().DeletePurseRow(purses, purses.Grid->Row());
        key = 0;
    };
    // Moves over the transfer grid feed the drag; a release there ends it.
    transferGrid->OnMouseMove = [drag](QObject*, TShiftState, int, int y) {
        PurseClass().TransferGridMouseMove(drag, y);
    };
    transferGrid->OnMouseUp = [drag](QObject*, TMouseButton, TShiftState, int, int) {
        if (drag)
            drag->End();
    };
}

// ---------------------------------------------------------------------------
// Layout

void TPurseClass::LayoutBasesPage(TBasesPage& page, const TBasesMetrics& metrics)
{
    GeneralUi().HideEditors();
    TTabControl* tabs = page.Tabs;
    if (!tabs)
        return;
    // On tab 2, the current view is repainted when it belongs to the purse or transfer grid.
    if (tabs->TabIndex() == 2)
        RepaintCurrentGridOf({TagPurse, TagTransfer});
    QWidget* parent = tabs->parentWidget();
    // A caption height of 0 or less falls back to the caption widget's font height plus 6.
    const int captionH = metrics.CaptionHeight > 0 ? metrics.CaptionHeight : DefaultCaptionHeight(page.TransferCaption);
    tabs->setGeometry(0, 0, parent ? parent->width() : tabs->width(), metrics.TabsHeight);
    TDrawGrid* purseGrid = GridOnPanel(page.PursePanel, TagPurse);
    TDrawGrid* transferGrid = GridOnPanel(page.PursePanel, TagTransfer);
    // The total is placed first because it decides the purse grid's top, which the geometry then
    // builds on. The display rect's width stands for the panel width.
    const int purseTop = PlacePurseTotal(page.Panel, tabs->DisplayRect().width(), PurseGridTop);
    const TPurseTabGeometry g =
        PurseTabGeometry(tabs->width(), tabs->height(), tabs->DisplayRect(), purseTop, captionH);
    // Without the purse panel, the tab control is still sized and the total placed, but nothing
    // else moves.
    if (!page.PursePanel)
        return;
    page.PursePanel->setGeometry(g.Panel);
    if (purseGrid)
        purseGrid->setGeometry(g.PurseGrid);
    if (transferGrid)
        transferGrid->setGeometry(g.TransferGrid);
    if (page.TransferCaption) {
        page.TransferCaption->setGeometry(g.Caption);
        if (page.TransferCaptionLabel)
            page.TransferCaptionLabel->move(4, (g.Caption.height() - page.TransferCaptionLabel->height()) / 2);
    }
}

void TPurseClass::LayoutUsersPanel(TBasesPage& page)
{
    if (!page.Tabs || !page.UsersPanel)
        return;
    // The users panel fills the display area, and each of its direct-child grids fills the whole
    // panel.
    page.UsersPanel->setGeometry(page.Tabs->DisplayRect());
    for (TDrawGrid* grid : page.UsersPanel->findChildren<TDrawGrid*>(QString(), Qt::FindDirectChildrenOnly))
        grid->setGeometry(page.UsersPanel->rect());
}

void TPurseClass::FitTableColumns(TDataGrid& view, int scrollAllowance)
{
    TDrawGrid* grid = GridOf(view.Grid);
    if (!grid)
        return;
    // Widths come from the view's weights with twice the scroll allowance held back. Only as many
    // columns as both the widths and the grid have are set.
    view.ColWidths = ColumnWidthsByWeights(grid->ClientWidth(), 2 * scrollAllowance, view.WidthWeights);
    for (size_t i = 0; i < view.ColWidths.size() && int(i) < grid->ColCount(); ++i)
        grid->SetColWidths(int(i), view.ColWidths[i]);
}

void TPurseClass::FitGridColumns(TDataVidGrid& kinds, TTabControl* tabs, const TBasesMetrics& metrics)
{
    TDrawGrid* grid = GridOf(kinds.Grid);
    if (!grid || !tabs)
        return;
    if (QWidget* parent = grid->parentWidget())
        parent->resize(tabs->width(), parent->height());
    grid->resize(metrics.TablesWidth, tabs->DisplayRect().height());
    const int cols = std::max(1, grid->ColCount());
    // The columns share the client width equally, taking at least one column. For example, client
    // 600, allowance 20 and 4 columns give 145 each.
    const int w = std::max(0, (grid->ClientWidth() - metrics.ScrollAllowance) / cols);
    for (int c = 0; c < grid->ColCount(); ++c)
        grid->SetColWidths(c, w);
}

void TPurseClass::RelayoutPurses(TBasesPage& page, const TBasesMetrics& metrics, TDataGrid& purses,
                                 TDataGrid& users, TDataGrid& transfers)
{
    if (!page.Tabs)
        return;
    // Columns are fitted last because FitTableColumns reads the client widths the layout has just
    // set.
    LayoutBasesPage(page, metrics);
    LayoutUsersPanel(page);
    for (TDataGrid* view : {&purses, &users, &transfers})
        FitTableColumns(*view, metrics.ScrollAllowance);
}

// ---------------------------------------------------------------------------
// Handlers

void TPurseClass::PurseGridSelectCell(TDrawGrid* grid, int col, int row, int tab)
{
    const TBasesCommands c = ProgramBasesCommands();
    // While a restored base is reloading, the selection changes no commands.
    if (!grid || c.Reloading)
        return;
    GeneralUi().RefreshGrid(grid);
    // Edit is off on the last column of every grid; the users grid then overrides this below.
    SetEnabled(c.Edit, col != grid->ColCount() - 1);
    if (grid->Tag() == TagUser) {
        const TDataGrid* users = ViewOfGrid(grid);
        // A row is the user's own when its first field equals the logged-in name. An administrator
        // may always edit, and changes the password only on the own row. Others get Password on
        // the own row and Edit only in its first column.
        const bool own = users && ReadField(users->RowOf(row), 0) == c.UserName;
        if (c.Administrator) {
            SetEnabled(c.Edit, true);
            SetEnabled(c.Password, own);
        } else {
            SetEnabled(c.Password, own);
            SetEnabled(c.Edit, own && col == 0);
        }
    }
    // The popup's items follow the buttons' final states, so this must come after the enabling
    // above.
    ApplyBasesPopup(c.Popup,
                    UpdateBasesPopup(tab, Enabled(c.Edit), Enabled(c.Delete), Enabled(c.BaseUser), Enabled(c.Password)));
    // The menu item is shown exactly when the Password button is enabled.
    if (c.PasswordMenuItem)
        c.PasswordMenuItem->setVisible(Enabled(c.Password));
}

void TPurseClass::PurseGridExit(TDrawGrid* grid)
{
    // The in-place editors live on the grid: the focus going into one of
    // them is no leaving.
    const QWidget* focus = QApplication::focusWidget();
    if (grid && focus && grid->isAncestorOf(focus))
        return;
    GeneralUi().HideEditors();
}

void TPurseClass::PurseGridMouseDown(TDrawGrid* grid, bool rightButton, int x, int y, int tab,
                                     TGridBorderDrag* drag)
{
    if (!grid)
        return;
    int col = -1, row = -1;
    grid->MouseToCell(x, y, col, row);
    RecordMouseCell(col, row);
    TDataGrid* view = ViewOfGrid(grid);
    if (!rightButton) {
        // A press on the top border drags it; only a press below it sorts.
        if (drag && drag->Start(y))
            return;
        // A left press on title row 0 sorts the record by that column, then refreshes and repaints
        // the grid.
        if (row == 0 && col >= 0 && view) {
            MenuClass().SortTableByColumn(*view, col);
            GeneralUi().RefreshGrid(grid);
            grid->InvalidateGrid();
        }
        return;
    }
    // The popup opens only on a data row with some shown field, and only on a cell whose text
    // TableCellText delivers and is not blank.
    if (!view || row < 1 || col < 0 || RowIsEmpty(*view, row))
        return;
    QString text;
    if (!GeneralClass().TableCellText(*view, col, row, text) || text.trimmed().isEmpty())
        return;
    // The selection is moved to the clicked cell so that it matches the cell under the popup.
    grid->SetSelection(TGridRect{col, row, col, row});
    const TBasesCommands c = ProgramBasesCommands();
    ApplyBasesPopup(c.Popup,
                    UpdateBasesPopup(tab, Enabled(c.Edit), Enabled(c.Delete), Enabled(c.BaseUser), Enabled(c.Password)));
    if (c.Popup)
        c.Popup->popup(QCursor::pos());
}

void TPurseClass::TransferGridMouseMove(TGridBorderDrag* drag, int y)
{
    if (drag)
        drag->Track(y);
}

void TPurseClass::ApplyBasesPopup(QMenu* popup, const TPopupItems& items)
{
    if (!popup)
        return;
    const QList<QAction*> actions = popup->actions();
    // Only the first five actions are touched, indexed like items.Visible; any further actions
    // keep their visibility.
    for (int i = 0; i < 5 && i < actions.size(); ++i)
        actions[i]->setVisible(items.Visible[i]);
}
