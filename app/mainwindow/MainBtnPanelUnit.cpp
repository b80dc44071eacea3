/*
 * Drives the main window's column of page entries and the page switches they start. TPageEntry is
 * a button with an icon and a caption that paints its own hovered and lowered states.
 * TMainBtnPanelClass decides hover by polling the cursor through a timer and runs SwitchPage: it
 * leaves the old page, shows the new one, sets the current views, lays out the lower panel and
 * resets the edit-record mode. The same class runs the "Исправить запись" mode, which goes from a
 * kind picker to the kind tab of the bases page and back. A single instance lives between the
 * counted Initialize and Finalize calls.
 */
#include "MainBtnPanelUnit.h"

#include "AnalisPanel.h"
#include "CellLogic.h"
#include "CellPaint.h"
#include "Dantrel.h"
#include "FilterFormUnit.h"
#include "GeneralUnit.h"
#include "GeneralUnitUi.h"
#include "ItogiUnit.h"
#include "KindPickerUnit.h"
#include "MainWindowTexts.h"
#include "ModelTexts.h"
#include "MyTypeUi.h"
#include "MyTypeUnit.h"
#include "OperationsWithNumbers_Unit.h"
#include "SaveLoadBase.h"

#include "LabelW.h"
#include "kdTextLiteral.h"
#include "vclColors.h"
#include "vclControls.h"
#include "vclGrids.h"
#include "wpExceptions.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <qdrawutil.h>

#include <memory>

namespace {

// The kind picker the kind-grid popup opened on: its kind table and the
// kind column it stands on (the income picker has one column). No grid when
// the popup was not a picker's.
struct TPopupPicker {
    TDrawGrid* Grid = nullptr;
    bool Expenses = false;
    // Points into MyType's own kind views. It is only set together with Grid.
    TDataVidGrid* Kinds = nullptr;
    int Col = 0;
};

// The picker is recognised by its Tag. Both expense tags map to VidRashodView and the picker's
// current column; both income tags map to VidDohodView and column 0. Any other tag, or no popup
// grid, returns the empty struct, and every caller stops when Grid is null.
TPopupPicker PopupPicker()
{
    TPopupPicker p;
    TDrawGrid* picker = MyTypeUi().PopupGrid;
    if (!picker)
        return p;
    const int tag = picker->Tag();
    const bool expenses = tag == TagVidRashod || tag == TagVidPlan;
    if (!expenses && tag != TagVidDohod && tag != TagVidPlanDohod)
        return p;
    TMyType& my = MyType();
    p.Grid = picker;
    p.Expenses = expenses;
    p.Kinds = expenses ? &my.VidRashodView : &my.VidDohodView;
    p.Col = expenses ? picker->Col() : 0;
    return p;
}

// Counts Initialize calls not yet matched by a Finalize.
int GUnitCount = 0;
std::unique_ptr<TMainBtnPanelClass> GInstance;

// Side of an entry's icon in pixels. LayoutContents also uses it as the largest square the icon
// may take.
constexpr int ImageSize = 60;

// Any icon will do for the entries: the style's own, one per page.
QPixmap EntryImage(int page)
{
    // The page indexes this table of six icons directly, so it must lie from 0 to 5.
    static constexpr QStyle::StandardPixmap Icons[] = {
        QStyle::SP_ArrowDown, QStyle::SP_ArrowUp, QStyle::SP_FileDialogDetailedView,
        QStyle::SP_FileDialogContentsView, QStyle::SP_FileDialogInfoView, QStyle::SP_DirIcon};
    return QApplication::style()->standardIcon(Icons[page]).pixmap(ImageSize, ImageSize);
}

THestovarForm* Form()
{
    return HestovarForm();
}

TDataGrid* Current()
{
    return MyType().CurrentView();
}

int ShownPage()
{
    // Returns -1 when there is no notebook yet.
    return MyTypeUi().MainNotebook ? MyTypeUi().MainNotebook->currentIndex() : -1;
}

// "Принять" or "Исправить запись" on the first item of the Actions menu.
// The button's caption (by its Tag, set before) comes from the arrangement
// of the tool bar, which gives it only the room the window has: the caller
// arranges the bar once it is all set.
void SetEditRecordCaption(bool accept)
{
    TMyTypeUi& ui = MyTypeUi();
    const QString caption = T(accept ? ModelTexts::PravkaAccept : ModelTexts::MenuEditRecord);
    if (ui.MyMenu) {
        // The Actions menu is the second top-level entry, and its first item is the one renamed. A
        // missing submenu or an empty one leaves the text untouched.
        const QList<QAction*> top = ui.MyMenu->actions();
        if (top.size() > 1 && top[1]->menu() && !top[1]->menu()->actions().isEmpty())
            top[1]->menu()->actions().first()->setText(caption);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// TPageEntry

TPageEntry::TPageEntry(int page, QWidget* parent) : QAbstractButton(parent), FPage(page)
{
    // A click on an entry leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    // Tracking delivers moves with no button pressed, so hover can follow the cursor. The children
    // below get the same setting.
    setMouseTracking(true);
    FImage = new QLabel(this);
    FImage->setPixmap(EntryImage(page));
    // The pixmap is stretched to the square that LayoutContents gives the label.
    FImage->setScaledContents(true);
    FImage->setMouseTracking(true);
    FLabel = new TLabelW(this);
    FLabel->setMouseTracking(true);
}

void TPageEntry::SetHovered(bool hovered)
{
    // An unchanged state returns early, which spares a repaint on every poll.
    if (FHovered == hovered)
        return;
    FHovered = hovered;
    // While hovered, the caption stops taking its parent's colour and uses the highlight pair
    // instead.
    FLabel->SetParentColor(!hovered);
    FLabel->SetColor(hovered ? clHighlight : clGradientInactiveCaption);
    FLabel->SetFontColor(hovered ? clHighlightText : clWindowText);
    update();
}

QColor TPageEntry::BackgroundColor() const
{
    return ToQColor(FHovered ? clHighlight : clGradientInactiveCaption);
}

void TPageEntry::SetLowered(bool lowered)
{
    // Only a change of state repaints; the lowered frame is drawn in paintEvent.
    if (FLowered == lowered)
        return;
    FLowered = lowered;
    update();
}

// The caption sits 7 pixels above the bottom, and the icon is centred in the space above it. For a
// 100×92 entry with an 80×13 caption: left = 10, top = 92 − 7 − 13 = 72, space = 66, side = 60,
// and the icon sits at (20, 3). A caption wider than the entry starts at 2, and a short entry
// shrinks the icon, down to zero.
void TPageEntry::LayoutContents()
{
    FLabel->AdjustSize();
    const int labelLeft = FLabel->width() > width() ? 2 : (width() - FLabel->width()) / 2;
    const int labelTop = height() - 7 - FLabel->height();
    FLabel->move(labelLeft, labelTop);
    const int space = std::max(0, labelTop - 6);
    const int side = std::min(ImageSize, space);
    FImage->setGeometry((width() - side) / 2, (space - side) / 2, side, side);
}

QSize TPageEntry::sizeHint() const
{
    // The height is the full 60-pixel icon plus the caption, the 7-pixel bottom margin and 12
    // more. LayoutContents therefore gets space for the whole icon with a few pixels of slack.
    return QSize(100, ImageSize + FLabel->sizeHint().height() + 7 + 12);
}

void TPageEntry::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), BackgroundColor());
    // The lowered entry, which is the page on show, gets a sunken frame inset by 2 pixels.
    if (FLowered)
        qDrawShadePanel(&p, rect().adjusted(2, 2, -2, -2), palette(), true, 1);
}

void TPageEntry::mouseMoveEvent(QMouseEvent* event)
{
    // The image and the caption pass their moves on to the entry.
    QAbstractButton::mouseMoveEvent(event);
    // Emitted after the base handling, once per move.
    Q_EMIT MouseMoved();
}

void TPageEntry::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    // The children are placed again on every resize.
    LayoutContents();
}

// ---------------------------------------------------------------------------
// Hover

bool TMainBtnPanelClass::HoverPanel(TPageEntry* entry)
{
    if (!entry)
        return false;
    // The CursorPos hook, when set, replaces the real cursor position. Hover is tested against the
    // entry's screen rectangle rather than enter and leave events. A hidden entry is never
    // hovered.
    const QPoint cursor = CursorPos ? CursorPos() : QCursor::pos();
    const QRect onScreen(entry->mapToGlobal(QPoint(0, 0)), entry->size());
    const bool hovered = entry->isVisible() && onScreen.contains(cursor);
    entry->SetHovered(hovered);
    return hovered;
}

bool TMainBtnPanelClass::HoverAnyPanel()
{
    bool any = false;
    // Every entry is tested without stopping at the first hit, so the entries the cursor left lose
    // their highlight in the same pass.
    for (const QPointer<QAbstractButton>& b : MyTypeUi().MyArrayPanel)
        if (HoverPanel(qobject_cast<TPageEntry*>(b.data())))
            any = true;
    return any;
}

void TMainBtnPanelClass::ImageMouseMove()
{
    QTimer* timer = MyTypeUi().MainBtnPanelTimer;
    // The timer starts only when some entry is hovered and the timer is idle. HoverTimer stops it
    // once nothing is hovered, so a highlight is still cleared when the cursor leaves without a
    // further move over an entry.
    if (timer && !timer->isActive() && HoverAnyPanel())
        timer->start();
}

void TMainBtnPanelClass::HoverTimer()
{
    if (!HoverAnyPanel())
        if (QTimer* timer = MyTypeUi().MainBtnPanelTimer)
            timer->stop();
}

// ---------------------------------------------------------------------------
// Pages

void TMainBtnPanelClass::MarkPageVisited(int page)
{
    // Pages outside 0 to PageCount − 1 are ignored.
    if (page >= 0 && page < PageCount)
        FVisited.set(size_t(page));
}

void TMainBtnPanelClass::LeavePage(int page)
{
    TMyType& my = MyType();
    // The views are the tables' own records: nothing is copied back. The
    // kind tables edited on the bases page are written and the four kind
    // grids read them again.
    if (page == PageBase && MyTypeUi().TabBase && MyTypeUi().TabBase->TabIndex() <= 1) {
        // The kind tables are saved before the four grids reload. The reloads therefore read the
        // edits: both expense grids read "vidrashod" and both income grids read "viddohod".
        SaveLoadBase().SaveKindTables();
        SaveLoadBase().LoadKindGrid(TagVidRashod, QStringLiteral("vidrashod"));
        SaveLoadBase().LoadKindGrid(TagVidPlan, QStringLiteral("vidrashod"));
        SaveLoadBase().LoadKindGrid(TagVidDohod, QStringLiteral("viddohod"));
        SaveLoadBase().LoadKindGrid(TagVidPlanDohod, QStringLiteral("viddohod"));
        if (THestovarForm* form = Form())
            form->FitKindGrids();
    }
    // Leaving tab 2 records whether the purse view or the transfer view was current, so that
    // EnterPage can restore the same one.
    if (page == PageBase && MyTypeUi().TabBase && MyTypeUi().TabBase->TabIndex() == 2 && Current())
        FPursesShown = Current()->Tag != TagTransfer;
    // Leaving any table page repaints the purses and shows the purse total again.
    if (page >= PageRashod && page <= PagePlan) {
        my.PurseView.Repaint();
        GeneralClass().ShowPurseTotal(PurseRateField, PurseBalanceField);
    }
}

void TMainBtnPanelClass::EnterPage(int page)
{
    TMyType& my = MyType();
    THestovarForm* form = Form();
    switch (page) {
    case PageRashod:
    case PageDohod:
        my.SwitchCurrentView(page == PageRashod ? &my.RashodView : &my.DohodView);
        my.SwitchCurrentVidView(page == PageRashod ? &my.VidRashodView : &my.VidDohodView);
        if (form) {
            // One kinds title bar, on the page on show.
            form->NameVidGridPanel->setParent(form->Pages[size_t(page)]);
            form->NameVidGridPanel->show();
        }
        break;
    case PageDolg:
        my.SwitchCurrentView(&my.DolgView);
        break;
    case PagePlan:
        if (form)
            form->ShowPlanTab(MyTypeUi().TabPlan ? MyTypeUi().TabPlan->TabIndex() : 0);
        break;
    case PageAnalis:
        if (form)
            form->ToolBar->hide();
        if (MyTypeUi().AnalisPagePanel)
            MyTypeUi().AnalisPagePanel->show();
        if (MyTypeUi().SearchBox)
            MyTypeUi().SearchBox->setEnabled(false);
        if (MyTypeUi().SearchEdit)
            MyTypeUi().SearchEdit->clear();
        break;
    case PageBase: {
        // A tab index of -1 is treated as tab 0.
        const int tab = MyTypeUi().TabBase ? std::max(0, MyTypeUi().TabBase->TabIndex()) : 0;
        if (tab == 2)
            my.SwitchCurrentView(FPursesShown ? &my.PurseView : &my.TransferView);
        if (MyTypeUi().SearchEdit)
            MyTypeUi().SearchEdit->clear();
        if (form)
            form->ShowBasesTab(tab);
        break;
    }
    default:
        break;
    }
    // Only the analysis page keeps the search box disabled.
    if (page != PageAnalis && MyTypeUi().SearchBox)
        MyTypeUi().SearchBox->setEnabled(true);
}

void TMainBtnPanelClass::SetLowerGroups(int page)
{
    TMyType& my = MyType();
    const bool tablePage = page >= PageRashod && page <= PagePlan;
    if (!tablePage) {
        // On pages without tables, the search box shows only on the two kind tabs of the bases
        // page, and the filter list is always hidden.
        const bool kindTab = page == PageBase && MyTypeUi().TabBase && MyTypeUi().TabBase->TabIndex() <= 1;
        if (MyTypeUi().SearchBox)
            MyTypeUi().SearchBox->setVisible(kindTab);
        if (MyTypeUi().FilterCheckListBox)
            MyTypeUi().FilterCheckListBox->hide();
        return;
    }
    TDataGrid* view = Current();
    if (!view)
        return;
    GeneralClass().ShowTotals(view);
    for (QWidget* w : {static_cast<QWidget*>(MyTypeUi().SearchBox.data()), static_cast<QWidget*>(MyTypeUi().ItogiGroupBox.data()),
                       static_cast<QWidget*>(MyTypeUi().FilterCheckListBox.data())})
        if (w)
            w->show();
    FPreviousFilterMode = view->FilterMode;
    // In edit-record mode (button tag 2) the focus goes to the picker grid and its stored cell.
    // Otherwise it goes to the view's grid, but only when that grid is visible and the main window
    // is enabled.
    const bool editRecord = ButtonTag(MyTypeUi().PravkaButton) == 2 && MyTypeUi().EditRecordGrid;
    if (editRecord) {
        MyTypeUi().EditRecordGrid->SetFocus();
        GeneralUi().SelectCell(MyTypeUi().EditRecordGrid, my.EditRecordCell.y(), my.EditRecordCell.x());
    } else if (view->Grid && GridOf(view->Grid)->isVisible() && MyTypeUi().MainForm && MyTypeUi().MainForm->isEnabled()) {
        GridOf(view->Grid)->SetFocus();
    }
    if (MyTypeUi().FilterCheckListBox) {
        {
            // The mute keeps the group's change handler from firing while its index is set to the
            // view's stored filter mode.
            TRadioGroupMute mute(MyTypeUi().FilterCheckListBox);
            MyTypeUi().FilterCheckListBox->SetItemIndex(view->FilterMode);
        }
        // The stored filter is applied again; a page switch never opens the
        // custom filter dialog by itself.
        if (TFilterForm* filter = FilterForm()) {
            // The dialog permission is saved and restored around the preset call, so the caller's
            // setting survives.
            const bool allowed = filter->DialogAllowed();
            filter->SetDialogAllowed(false);
            filter->FilterPresetClick();
            filter->SetDialogAllowed(allowed);
        }
    }
}

void TMainBtnPanelClass::SwitchPage(QObject* sender)
{
    THestovarForm* form = Form();
    // 2. The entry is the sender or the sender's parent.
    auto* entry = qobject_cast<TPageEntry*>(sender);
    if (!entry && sender)
        entry = qobject_cast<TPageEntry*>(sender->parent());
    if (!entry || !form || !MyTypeUi().MainNotebook)
        return;
    // Every road below that sets the commands (the grid entered, the tab
    // shown, the page's own) leaves the tool bar to the end of the switch:
    // it is laid out once.
    TToolBarHold hold;
    // 1.
    if (TFilterForm* filter = FilterForm())
        filter->ClearSearchHighlight();
    // Raised for the whole switch and lowered at step 14, before CellChanged runs.
    FSwitching = true;
    const int page = entry->Page();
    // Only the new page's entry is drawn lowered.
    for (const QPointer<QAbstractButton>& b : MyTypeUi().MyArrayPanel)
        if (auto* e = qobject_cast<TPageEntry*>(b.data()))
            e->SetLowered(e == entry);
    // 3, 4. The page left.
    LeavePage(MyTypeUi().MainNotebook->currentIndex());
    // 5. The new page, the tool bar, the page title.
    MyTypeUi().MainNotebook->setCurrentIndex(page);
    form->ToolBar->show();
    if (MyTypeUi().AnalisPagePanel)
        MyTypeUi().AnalisPagePanel->hide();
    // A page with no title gets an empty text.
    form->NameGridLabel->SetTextW(PageTitles().value(page));
    form->NameGridLabel->AdjustSize();
    form->NameGridPanel->move(form->NameGridPanel->x(), form->NameGridTop(page == PageAnalis));
    // 6.
    EnterPage(page);
    // 7.
    LayoutLowerPanel(page);
    if (page == PageRashod || page == PageDohod)
        form->NameVidGridLabel->SetTextW(KindTableTitles().value(page));
    if (page == PageAnalis) {
        AnalisClass().ComputeAnalysis();
        form->AnalisLabel1->move(std::max(0, (MyTypeUi().MainNotebook->width() - form->AnalisLabel1->width()) / 2),
                                 form->AnalisLabel1->y());
    }
    // 8, 9.
    form->LayoutMainWindow();
    if (page == PageAnalis || page == PageBase) {
        // The notebook ends at Panel1's top when Panel1 is visible, otherwise at the button
        // panel's height. Its height never goes below zero.
        const int bottom = form->Panel1->isVisible() ? form->Panel1->y() : form->MainBtnPanel->height();
        MyTypeUi().MainNotebook->resize(MyTypeUi().MainNotebook->width(), std::max(0, bottom - MyTypeUi().MainNotebook->y()));
    }
    if (page <= PagePlan && Current() && IsOperationTag(Current()->Tag))
        GeneralUi().LayoutTablePage(*Current());
    // 10.
    SetLowerGroups(page);
    // 12, 11. The switch ends the edit-record mode first, so the commands
    // are those of the state it leaves (the analysis page has no bar).
    SetButtonTag(MyTypeUi().PravkaButton, 0);
    SetEditRecordCaption(false);
    GeneralUi().UpdateCommandsForPage(page);
    form->ToolBar->setVisible(page != PageAnalis);
    // 13. Only the first visit since the load jumps to the last row.
    if (page != PageBase && !PageVisited(page)) {
        if (TDataGrid* view = Current(); view && view->Grid && page != PageAnalis)
            GeneralUi().SelectLastRowStart(GridOf(view->Grid));
        MarkPageVisited(page);
    }
    // 14.
    FSwitching = false;
    const bool usersTab = page == PageBase && MyTypeUi().TabBase && MyTypeUi().TabBase->TabIndex() == 3;
    // Runs only after FSwitching is lowered, for table pages and the users tab.
    if ((page <= PagePlan || usersTab) && Current() && Current()->Grid)
        GeneralUi().CellChanged(GridOf(Current()->Grid));
    // 15. The boxes placed, then shown as the page wants them.
    GeneralUi().ArrangePanelControls(MyTypeUi().LowerPanel, MyTypeUi().ItogiGroupBox, MyTypeUi().FilterCheckListBox, MyTypeUi().FilterItogiBox,
                                        MyTypeUi().SearchBox);
    LayoutLowerPanel(page);
    form->LayoutSearchPanel();
    if (page == PageBase)
        form->LayoutBasesTabs(MyTypeUi().TabBase ? std::max(0, MyTypeUi().TabBase->TabIndex()) : 0);
    ItogiObject().ResizeTotalsPanels();
    GeneralUi().ScrollShownKindGrid();
    // 16.
    TotalsCaption(page);
    // Only the debts page redraws its pointer.
    if (page == PageDolg)
        form->RedrawDebtPointer();
    if (QWidget* hint = ItogiObject().HintPanel())
        hint->hide();
}

void TMainBtnPanelClass::LayoutLowerPanel(int page)
{
    THestovarForm* form = Form();
    QWidget* lower = MyTypeUi().LowerPanel;
    if (!lower || !form)
        return;
    // Null widgets are skipped.
    const auto show = [](QWidget* w, bool on) {
        if (w)
            w->setVisible(on);
    };
    if (page >= PageRashod && page <= PagePlan) {
        lower->show();
        show(MyTypeUi().ItogiGroupBox, true);
        show(MyTypeUi().FilterCheckListBox, true);
        show(MyTypeUi().FilterItogiBox, true);
        show(MyTypeUi().SearchBox, true);
        show(MyTypeUi().ItogiGrid, true);
        // The balances are made after the window is on show: a child made
        // then stays hidden until shown.
        show(MyTypeUi().PurseBalanceGrid, true);
        ItogiObject().CenterTotalsGrids();
    } else if (page == PageAnalis) {
        lower->show();
        show(MyTypeUi().ItogiGroupBox, true);
        show(MyTypeUi().SearchBox, false);
        show(MyTypeUi().FilterCheckListBox, false);
        show(MyTypeUi().FilterItogiBox, false);
        show(MyTypeUi().ItogiGrid, false);
        show(MyTypeUi().PurseBalanceGrid, true);
        ItogiObject().CenterTotalsGrids();
        // The notebook takes what is left of the button panel once the analysis panel, the title
        // panel and the lower panel are subtracted. For example, 700 − 120 − 30 − 150 gives 400,
        // with a floor of zero.
        const int analysis = MyTypeUi().AnalisPagePanel ? MyTypeUi().AnalisPagePanel->height() : 0;
        if (MyTypeUi().MainNotebook)
            MyTypeUi().MainNotebook->resize(MyTypeUi().MainNotebook->width(),
                                    std::max(0, form->MainBtnPanel->height() - analysis -
                                                    form->NameGridPanel->height() - lower->height()));
    } else if (page == PageBase) {
        const int tab = MyTypeUi().TabBase ? std::max(0, MyTypeUi().TabBase->TabIndex()) : 0;
        // The purses and users tabs hide the lower panel and give the notebook the full page
        // height.
        if (tab >= 2) {
            lower->hide();
            if (MyTypeUi().MainNotebook)
                MyTypeUi().MainNotebook->resize(MyTypeUi().MainNotebook->width(), form->AvailablePageHeight());
        } else {
            lower->show();
            // Back from the purses or users tab the notebook still has the
            // whole height: it gives the lower panel its place again.
            if (QStackedWidget* notebook = MyTypeUi().MainNotebook) {
                notebook->resize(notebook->width(),
                                 std::max(0, form->MainBtnPanel->height() - notebook->y() - lower->height()));
                form->PositionLowerPanel();
            }
            if (MyTypeUi().TabBase && MyTypeUi().MainNotebook)
                MyTypeUi().TabBase->resize(MyTypeUi().TabBase->width(), MyTypeUi().MainNotebook->height());
            // The kind tabs keep only the search box in the lower panel.
            show(MyTypeUi().ItogiGroupBox, false);
            show(MyTypeUi().FilterCheckListBox, false);
            show(MyTypeUi().FilterItogiBox, false);
            show(MyTypeUi().SearchBox, true);
        }
    }
}

void TMainBtnPanelClass::TotalsCaption(int page)
{
    // Only pages from PageRashod to PageAnalis index the caption table.
    if (page < PageRashod || page > PageAnalis || !MyTypeUi().ItogiLabel)
        return;
    MyTypeUi().ItogiLabel->SetTextW(T(MainWindowTexts::TotalsCaptions[page]));
    MyTypeUi().ItogiLabel->AdjustSize();
}

// ---------------------------------------------------------------------------
// "Исправить запись"

void TMainBtnPanelClass::ShowKindTab(int tab)
{
    TMyTypeUi& ui = MyTypeUi();
    // The entry array must reach PageBase before that entry can serve as a sender.
    if (!ui.TabBase || ui.MyArrayPanel.size() <= size_t(PageBase))
        return;
    ui.TabBase->SetTabIndex(tab);
    // On the bases page only the tab changes. From any other page, a full switch runs with the
    // bases entry as its sender.
    if (ShownPage() == PageBase) {
        if (THestovarForm* form = Form())
            form->ShowBasesTab(tab);
    } else {
        SwitchPage(ui.MyArrayPanel[PageBase].data());
    }
}

void TMainBtnPanelClass::PravkaButtonClick()
{
    TMyType& my = MyType();
    TMyTypeUi& ui = MyTypeUi();
    // Into the edit-record mode or out of it, with the page switch either
    // takes: the tool bar is laid out once, in the mode the click leaves.
    TToolBarHold hold;
    const int page = ShownPage();
    const int tag = ButtonTag(ui.PravkaButton);
    // On a table page, tag 1 enters the mode from a picker, and any other tag edits the current
    // cell.
    if (page >= PageRashod && page <= PagePlan) {
        if (tag == 1)
            EnterEditRecordMode();
        else
            EditCurrentRecord();
        return;
    }
    if (page != PageBase)
        return;
    const int tab = ui.TabBase ? std::max(0, ui.TabBase->TabIndex()) : 0;
    // The purses and users tabs start an edit in the current cell.
    if (tab >= 2) {
        if (TDrawGrid* grid = Current() ? GridOf(Current()->Grid) : nullptr) {
            grid->InvalidateGrid();
            GeneralUi().StartCellEdit(grid->Tag(), false, QString());
        }
        return;
    }
    TDataVidGrid* kinds = my.CurrentVidView();
    TDrawGrid* grid = kinds ? GridOf(kinds->Grid) : nullptr;
    if (!grid)
        return;
    if (tag != 2) {
        grid->InvalidateGrid();
        GeneralUi().StartCellEdit(grid->Tag(), false, QString());
        return;
    }
    // "Принять": the typed entry is committed, then back to the table page
    // the user came from (its switch selects the picker's cell again).
    GeneralUi().HideEditorsKeepFocus(grid);
    grid->InvalidateCell(grid->Col(), grid->Row());
    // On the kind tabs EnterPage leaves the current view alone, so Current() is still the view of
    // the table page the user came from. A view with no operation tag gives no page to return to.
    const int back = Current() && IsOperationTag(Current()->Tag) ? PageOfTag(Current()->Tag) : -1;
    // The switch ends the mode and lays the tool bar out; without one it
    // is ended here.
    if (back >= PageRashod && back <= PagePlan && size_t(back) < ui.MyArrayPanel.size())
        SwitchPage(ui.MyArrayPanel[size_t(back)].data());
    // With no page to return to, no switch has reset the tag, so the mode is ended here.
    if (ButtonTag(ui.PravkaButton) != 0) {
        SetButtonTag(ui.PravkaButton, 0);
        SetEditRecordCaption(false);
        GeneralUi().ArrangeRecordButtons();
    }
    // (-1, -1) marks that no cell is stored.
    my.EditRecordCell = QPoint(-1, -1);
}

void TMainBtnPanelClass::EditCurrentRecord()
{
    TDrawGrid* grid = Current() ? GridOf(Current()->Grid) : nullptr;
    if (!grid)
        return;
    // The editor opens at the grid's current column and row with empty text.
    GeneralUi().OpenCellEditor(grid, grid->Col(), QString(), false, grid->Row());
    // Raised once the editor (or the picker, on a kind) has the focus:
    // leaving a picker lowers it.
    KindPickerClass().SetEditRecordFlag(true);
}

void TMainBtnPanelClass::EnterEditRecordMode()
{
    TMyTypeUi& ui = MyTypeUi();
    const TPopupPicker p = PopupPicker();
    if (!p.Grid)
        return;
    TDrawGrid* picker = p.Grid;
    const bool expenses = p.Expenses;
    TDataVidGrid& kinds = *p.Kinds;
    const int col = p.Col;
    const QString entry = ReadField(kinds.Table.get(), col, picker->Row());
    // Row 0 of the kind column holds the kind's name; the picker's row holds the entry.
    const QString kind = ReadField(kinds.Table.get(), col, 0);
    // Set before the switch. When "Принять" switches back, SetLowerGroups still sees tag 2 and
    // focuses this grid.
    ui.EditRecordGrid = picker;
    ShowKindTab(expenses ? 0 : 1);
    TDrawGrid* grid = GridOf(kinds.Grid);
    // Stops if there is no grid or the switch did not land on the bases page.
    if (!grid || ShownPage() != PageBase)
        return;
    // A blank entry selects the end of the column, ready for a new entry to be typed.
    if (!OperationsWithNumbers().IsNotBlank(entry))
        GeneralUi().SelectKindColumnEnd(kinds, col, grid);
    GeneralUi().SelectKindEntry(kinds, kind, expenses, entry);
    // After the switch, which ends any earlier mode.
    SetButtonTag(ui.PravkaButton, 2);
    SetEditRecordCaption(true);
    GeneralUi().UpdateCommandsForPage(PageBase);
}

void TMainBtnPanelClass::AddVidMenuClick()
{
    TMyTypeUi& ui = MyTypeUi();
    const TPopupPicker p = PopupPicker();
    if (!p.Grid)
        return;
    const bool expenses = p.Expenses;
    TDataVidGrid& kinds = *p.Kinds;
    const int col = p.Col;
    ShowKindTab(expenses ? 0 : 1);
    TDrawGrid* grid = GridOf(kinds.Grid);
    if (!grid || ShownPage() != PageBase)
        return;
    // The empty edit box opens at the end of the picker's kind column.
    GeneralUi().SelectKindColumnEnd(kinds, col, grid);
    GeneralUi().ShowEditBox(grid, ui.TextEdit, QString(), false, grid->Row(), grid->Col());
}

// ---------------------------------------------------------------------------
// Unit

TMainBtnPanelClass& MainBtnPanelClass()
{
    // Use before MainBtnPanelUnit_Initialize fails the assertion.
    KD_ASSERT(GInstance != nullptr, "MainBtnPanelUnit not started");
    return *GInstance;
}

bool MainBtnPanelStarted()
{
    return GInstance != nullptr;
}

void MainBtnPanelUnit_Initialize()
{
    // Only the first start-up creates the instance.
    if (GUnitCount++ == 0)
        GInstance = std::make_unique<TMainBtnPanelClass>();
}

void MainBtnPanelUnit_Finalize()
{
    // A Finalize with nothing left to finish does nothing. The last matching one frees the
    // instance.
    if (GUnitCount > 0 && --GUnitCount == 0)
        GInstance.reset();
}
