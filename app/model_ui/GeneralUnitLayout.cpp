// TGeneralUiClass: the table pages are laid out in code: column widths follow
// the width weights, the kind grid sits under its table, the lower panel
// holds the totals, search and filter boxes, and the row-action buttons get
// the captions that fit.
#include "GeneralUnitUi.h"

#include "CellLogic.h"
#include "CellPaint.h"
#include "CommandMatrix.h"
#include "GeneralUnit.h"
#include "ModelTexts.h"
#include "MyTypeUi.h"

#include "LabelW.h"
#include "kdTextLiteral.h"
#include "vclControls.h"
#include "vclForms.h"
#include "vclGrids.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>

#include <algorithm>

namespace {

QFontMetrics MainFormMetrics()
{
    const QWidget* form = MyTypeUi().MainForm;
    return QFontMetrics(form ? form->font() : QApplication::font());
}

void ApplyWidths(TDataGrid& view)
{
    TDrawGrid* grid = GridOf(view.Grid);
    if (!grid)
        return;
    for (size_t i = 0; i < view.ColWidths.size() && int(i) < grid->ColCount(); ++i)
        grid->SetColWidths(int(i), view.ColWidths[i]);
}

// What each column needs to show its title and its longest fixed value
// (a whole date too) whole: the cell text starts 2 pixels in.
std::vector<int> ColumnNeeds(const TDataGrid& view, const TDrawGrid* grid)
{
    const QFontMetrics fm(grid->font());
    std::vector<int> needs(size_t(view.ColCount()), 0);
    for (int c = 0; c < view.ColCount(); ++c) {
        int need = fm.horizontalAdvance(view.Captions.value(c));
        if (view.LayoutLetter(c) == u'D')
            need = std::max(need, fm.horizontalAdvance(QStringLiteral("00.00.0000")));
        else if (view.LayoutLetter(c) == u'O')
            need = std::max(need, fm.horizontalAdvance(T(ModelTexts::DebtNotShown)));
        else if (view.LayoutLetter(c) == u'K')
            need = std::max({need, fm.horizontalAdvance(T(ModelTexts::DebtLent)),
                             fm.horizontalAdvance(T(ModelTexts::DebtBorrowed))});
        needs[size_t(c)] = need + 8;
    }
    return needs;
}

bool HasWidths(const std::vector<int>& widths, int count)
{
    return int(widths.size()) == count && count > 0 &&
           std::all_of(widths.begin(), widths.end(), [](int w) { return w > 0; });
}

} // namespace

int TGeneralUiClass::TablesWidth() const
{
    const TMyTypeUi& ui = MyTypeUi();
    if (!ui.MainForm)
        return 0;
    return ui.MainForm->width() - (ui.PursePagePanel ? ui.PursePagePanel->width() : 0);
}

void TGeneralUiClass::KeepColumnWidths(TDataGrid& view, const std::vector<int>& widths)
{
    view.ColWidths = widths;
    view.KeptWidths = widths;
    view.KeptWidthsFor = TablesWidth();
    ApplyWidths(view);
}

void TGeneralUiClass::ApplyColumnWeights(TDataGrid& view)
{
    const TDrawGrid* grid = GridOf(view.Grid);
    if (!grid)
        return;
    const int margin = MyTypeUi().LayoutMargin;
    // An operation table is as wide as the tables' width (the debts grid two
    // thirds of it) once its page is laid out: its widths are made for that,
    // also while the grid still has the size it was made with (and none of
    // them is left, and stored, 0 pixels wide).
    int width = grid->width();
    if (IsOperationTag(view.Tag) && TablesWidth() > 0)
        width = view.Tag == TagDolg ? TablesWidth() * 2 / 3 : TablesWidth();
    view.ColWidths = ColumnWidthsByWeights(width, margin, view.WidthWeights);
    if (view.ColCount() == int(view.ColWidths.size()))
        view.ColWidths = WidenToNeeds(view.ColWidths, ColumnNeeds(view, grid));
    view.KeptWidths = view.ColWidths;
    view.KeptWidthsFor = TablesWidth();
    ApplyWidths(view);
}

void TGeneralUiClass::RescaleColumnWidths(TDataGrid& view)
{
    TMyTypeUi& ui = MyTypeUi();
    TDrawGrid* grid = GridOf(view.Grid);
    if (!grid)
        return;
    const int oldWidth = grid->width();
    int newWidth = oldWidth;
    if (ui.MainForm) {
        newWidth = TablesWidth();
        grid->resize(newWidth, grid->height());
    }
    FitKeptWidths(view, oldWidth, newWidth);
}

void TGeneralUiClass::FitKeptWidths(TDataGrid& view, int oldWidth, int newWidth)
{
    const int count = GridOf(view.Grid) ? GridOf(view.Grid)->ColCount() : view.ColCount();
    if (!HasWidths(view.KeptWidths, count)) {
        if (!HasWidths(view.ColWidths, count)) {
            ApplyColumnWeights(view);
            return;
        }
        view.KeptWidths = view.ColWidths;
        view.KeptWidthsFor = oldWidth;
    }
    // Only a real change of the tables' width rescales, and always from the
    // kept widths: the same width gives back the same columns.
    if (view.KeptWidthsFor <= 0 || view.KeptWidthsFor == newWidth)
        view.ColWidths = view.KeptWidths;
    else
        view.ColWidths = RescaleWidths(view.KeptWidths, view.KeptWidthsFor, newWidth, MyTypeUi().LayoutMargin);
    ApplyWidths(view);
}

std::vector<int> TGeneralUiClass::WidthsToStore(const TDataGrid& view, int& madeFor) const
{
    const int count = GridOf(view.Grid) ? GridOf(view.Grid)->ColCount() : view.ColCount();
    madeFor = 0;
    if (!HasWidths(view.KeptWidths, count))
        return view.ColWidths;
    madeFor = std::max(0, view.KeptWidthsFor);
    return view.KeptWidths;
}

void TGeneralUiClass::KindGridMoved(const QWidget* kindGrid)
{
    TMyTypeUi& ui = MyTypeUi();
    if (const auto kept = ui.KindGridPlaces.find(kindGrid); kindGrid && kept != ui.KindGridPlaces.end())
        kept->second = {kindGrid->y(), kindGrid->height()};
}

void TGeneralUiClass::RescaleAllColumnWidths()
{
    TMyType& my = MyType();
    for (TDataGrid* v : {&my.RashodView, &my.DohodView, &my.PlanView, &my.PlanDohodView})
        RescaleColumnWidths(*v);
}

void TGeneralUiClass::LayoutTablePage(TDataGrid& view)
{
    TMyType& my = MyType();
    TMyTypeUi& ui = MyTypeUi();
    TDrawGrid* grid = GridOf(view.Grid);
    if (!ui.MainForm || !ui.MainForm->isVisible() || !grid)
        return;
    if (ui.LowerPanel) {
        QWidget* parent = ui.LowerPanel->parentWidget();
        if (parent)
            ui.LowerPanel->move(ui.LowerPanel->x(), parent->height() - ui.LowerPanel->height());
    }
    switch (view.Tag) {
    case TagRashod:
        LayoutTableWithKindGrid(grid, GridOf(my.VidRashodGrid), ui.PageTitlePanel);
        break;
    case TagDohod:
        LayoutTableWithKindGrid(grid, GridOf(my.VidDohodGrid), ui.PageTitlePanel);
        break;
    case TagPlan:
        LayoutTableWithKindGrid(grid, GridOf(my.VidPlanGrid), ui.PageTitlePanel);
        break;
    case TagPlanDohod:
        LayoutTableWithKindGrid(grid, GridOf(my.VidPlanDohodGrid), ui.PageTitlePanel);
        break;
    case TagDolg:
        if (my.RepaymentView(my.RepaymentShown))
            LayoutDebtPage(grid, GridOf(my.VozvratDolgGrid), ui.DolgPanel1, ui.DolgPanel2);
        HideEditorsKeepFocus(grid);
        break;
    case TagPurse:
    case TagUser:
        ApplyColumnWeights(view);
        HideEditorsKeepFocus(grid);
        break;
    case TagVozvrat:
        LayoutDebtPage(GridOf(my.DolgView.Grid), GridOf(my.VozvratDolgGrid), ui.DolgPanel1, ui.DolgPanel2);
        break;
    default:
        break;
    }
    if (ui.GridPanel) {
        const TDrawGrid* g = view.Tag == TagVozvrat ? GridOf(my.DolgView.Grid) : grid;
        if (g)
            ui.GridPanel->move(g->x(), ui.GridPanel->y());
    }
}

void TGeneralUiClass::LayoutTableWithKindGrid(TDrawGrid* table, TDrawGrid* kindGrid, QWidget* titlePanel)
{
    if (!table || !kindGrid)
        return;
    TMyTypeUi& ui = MyTypeUi();
    QWidget* page = kindGrid->parentWidget();
    // The notebook sizes only the page it shows: a page not on show is laid
    // out when it is shown, never from a size it no longer has.
    if (!page || (ui.MainForm && !page->isVisibleTo(ui.MainForm)))
        return;
    const int titleH = titlePanel ? titlePanel->height() : 0;
    int pageH = page->height();
    int tableH = table->height();
    const auto kept = ui.KindGridPlaces.find(kindGrid);
    if (kept != ui.KindGridPlaces.end())
        tableH = kept->second.Top - titleH - table->y();
    int kindTop = table->y() + tableH + titleH;
    // The kind grid fills the page under its kept top; its kept height
    // changes only when the user drags it, never with the page's height.
    int kindH = pageH - kindTop;
    if (tableH < 50 || kindH < 70) {
        // The notebook re-fitted between the tool bar and the lower panel;
        // the page follows it.
        QWidget* notebook = ui.MainNotebook;
        QWidget* lower = ui.LowerPanel;
        const bool sameParent = notebook && lower && notebook->parentWidget() == lower->parentWidget();
        if (sameParent && lower->isVisible()) {
            const int fitted = std::max(0, lower->y() - notebook->y());
            pageH += fitted - notebook->height();
            notebook->resize(notebook->width(), fitted);
        }
        if (pageH >= 150) {
            tableH = (pageH - titleH) * 2 / 3;
            kindH = pageH - titleH - tableH;
        } else {
            // Too short even so: 140 pixels for the notebook, the grids 50
            // each, and the lower panel up under the notebook.
            if (notebook) {
                pageH += 140 - notebook->height();
                notebook->resize(notebook->width(), 140);
                if (sameParent)
                    lower->move(lower->x(), notebook->y() + notebook->height());
            }
            tableH = 50;
            kindH = 50;
        }
        kindTop = table->y() + tableH + titleH;
    }
    kindGrid->setGeometry(kindGrid->x(), kindTop, page->width() - kindGrid->x(), kindH);
    // The rescale makes each table as wide as the window's tables' area;
    // the table on show then takes the kind grid's width.
    RescaleAllColumnWidths();
    table->setGeometry(kindGrid->x(), table->y(), kindGrid->width(), kindTop - titleH - table->y());
    if (titlePanel) {
        titlePanel->setGeometry(kindGrid->x(), kindTop - titleH, kindGrid->width(), titleH);
        titlePanel->show();
    }
    const int cols = std::max(1, kindGrid->ColCount());
    for (int c = 0; c < kindGrid->ColCount(); ++c)
        kindGrid->SetColWidths(c, (kindGrid->width() - 2 * ui.LayoutMargin) / cols);
}

void TGeneralUiClass::LayoutDebtPage(TDrawGrid* debts, TDrawGrid* repayments, QWidget* title1, QWidget* title2)
{
    if (!debts)
        return;
    QWidget* page = debts->parentWidget();
    if (!page)
        return;
    const int w = page->width() * 2 / 3;
    const int titleH = title1 ? title1->height() : 0;
    if (title1)
        title1->setGeometry(0, 0, w, titleH);
    if (title2)
        title2->setGeometry(w, 0, page->width() - w, titleH);
    // The grids reach down to the lower panel: the page already ends there,
    // so two thirds of it left an empty band under them.
    debts->setGeometry(0, titleH, w, std::max(0, page->height() - titleH));
    if (repayments) {
        repayments->setGeometry(w, titleH, page->width() - w, debts->height());
        // Shared evenly, every title whole.
        TMyType& my = MyType();
        const TDataGrid* shown = my.RepaymentView(my.RepaymentShown);
        const int cols = repayments->ColCount();
        if (shown && cols > 0 && shown->ColCount() == cols) {
            const int margin = MyTypeUi().LayoutMargin;
            std::vector<int> widths(size_t(cols), std::max(0, (repayments->width() - margin) / cols));
            widths = WidenToNeeds(widths, ColumnNeeds(*shown, repayments));
            for (int c = 0; c < cols; ++c)
                repayments->SetColWidths(c, widths[size_t(c)]);
        }
    }
    // The debts grid keeps the widths it has unless the tables' width changed.
    FitKeptWidths(MyType().DolgView, TablesWidth(), TablesWidth());
}

void TGeneralUiClass::HideEditorsKeepFocus(TDrawGrid* grid)
{
    TMyTypeUi& ui = MyTypeUi();
    auto refocus = [grid] {
        if (grid && grid->isVisible() && grid->isEnabled())
            grid->SetFocus();
    };
    if (ui.TextEdit && ui.TextEdit->isVisible()) {
        ui.TextEdit->hide();
        refocus();
    } else if (ui.NumberEdit && ui.NumberEdit->isVisible()) {
        ui.NumberEdit->hide();
        refocus();
    }
    if (ui.ComboEdit && ui.ComboEdit->isVisible()) {
        ui.ComboEdit->hide();
        refocus();
    }
    if (ui.DateEdit && ui.DateEdit->isVisible()) {
        // The picker commits through its exit handler.
        if (ui.DateEdit->Events())
            ui.DateEdit->Events()->DoExit();
        refocus();
    }
}

void TGeneralUiClass::ArrangePanelControls(QWidget* panel, QWidget* a, QWidget* b, QWidget* c, QWidget* d)
{
    if (!panel)
        return;
    TMyTypeUi& ui = MyTypeUi();
    const int page = ui.MainNotebook ? ui.MainNotebook->currentIndex() : PageRashod;
    TPanelBoxes boxes = PanelBoxRects(page, panel->width(), panel->height(), ui.ButtonHeight);
    // A narrow window still shows every filter choice whole (the group
    // puts its buttons 8 pixels in and keeps 10 for its frame), and the
    // search controls with their short captions; the totals give up the
    // room, down to what their caption needs.
    const int totals = ui.ItogiLabel ? ui.ItogiLabel->x() + ui.ItogiLabel->width() + 10 : 0;
    const bool tablePage = page >= PageRashod && page <= PagePlan;
    if (const auto* choices = dynamic_cast<const TRadioGroup*>(b); choices && tablePage) {
        int widest = 0;
        for (int i = 0; choices->Button(i); ++i)
            widest = std::max(widest, choices->Button(i)->sizeHint().width());
        boxes = WidenFilterBox(boxes, widest + 18, totals);
    }
    if (d && tablePage) {
        int check = 0;
        int button = 0;
        for (const QCheckBox* box : d->findChildren<QCheckBox*>()) {
            const QFontMetrics fm(box->font());
            const int indicator = box->sizeHint().width() - fm.horizontalAdvance(box->text());
            for (const char16_t* text : {ModelTexts::SearchWholeShort, ModelTexts::SearchCaseShort})
                check = std::max(check, indicator + fm.horizontalAdvance(T(text)));
        }
        if (const QPushButton* any = d->findChild<QPushButton*>())
            for (const char16_t* text : {ModelTexts::SearchForwardShort, ModelTexts::SearchBackShort})
                button = std::max(button, any->fontMetrics().horizontalAdvance(T(text)) + ui.ButtonWidthMargin);
        boxes = WidenSearchBox(boxes, SearchBoxWidth(check, button, ui.LayoutMargin), totals);
    }
    for (QWidget* w : {a, b, c})
        if (w)
            w->setVisible(!boxes.OnlySearch);
    if (d)
        d->setGeometry(boxes.D);
    if (boxes.OnlySearch)
        return;
    if (a)
        a->setGeometry(boxes.A);
    if (b)
        b->setGeometry(boxes.B);
    if (c)
        c->setGeometry(boxes.C);
}

void TGeneralUiClass::FitButtonWidth(QAbstractButton* button)
{
    if (button)
        button->resize(::FitButtonWidth(button->text(), MainFormMetrics().horizontalAdvance(u'0'),
                                        MyTypeUi().ButtonWidthMargin),
                       button->height());
}

void TGeneralUiClass::FitControlHeight(QWidget* control, const QString& caption)
{
    if (control)
        control->resize(control->width(), MainFormMetrics().boundingRect(caption).height() + MyTypeUi().LayoutMargin);
}

TToolBarHold::TToolBarHold()
{
    ++MyTypeUi().ToolBarHolds;
}

TToolBarHold::~TToolBarHold()
{
    TMyTypeUi& ui = MyTypeUi();
    if (--ui.ToolBarHolds > 0 || !ui.ToolBarArrangeDue)
        return;
    ui.ToolBarArrangeDue = false;
    GeneralUi().ArrangeRecordButtons();
}

void TGeneralUiClass::ArrangeRecordButtons()
{
    TMyTypeUi& ui = MyTypeUi();
    if (ui.ToolBarHolds > 0) {
        ui.ToolBarArrangeDue = true;
        return;
    }
    QWidget* bar = ui.PravkaButton ? ui.PravkaButton->parentWidget() : nullptr;
    const bool barShown = bar && bar->isVisible();
    if (bar)
        bar->hide();
    // Tag 2: a kind entry is being confirmed in edit-record mode.
    const bool editing = ButtonTag(ui.PravkaButton) == 2;
    std::vector<QAbstractButton*> row = {ui.PravkaButton, ui.DeleteButton, ui.AddVidButton, ui.DelVidButton,
                                         ui.RenameVidButton};
    const int limit = (ui.MainForm ? ui.MainForm->width() : 0) - (ui.PursePagePanel ? ui.PursePagePanel->width() : 0);
    auto place = [&](bool shortCaptions) {
        const QStringList captions = RecordButtonCaptions(editing, shortCaptions);
        std::vector<int> widths;
        for (size_t i = 0; i < row.size(); ++i) {
            if (row[i]) {
                row[i]->setText(captions[int(i)]);
                FitButtonWidth(row[i]);
            }
            widths.push_back(row[i] ? row[i]->width() : 0);
        }
        const std::vector<int> lefts = ButtonLefts(widths);
        for (size_t i = 0; i < row.size(); ++i)
            if (row[i])
                row[i]->move(lefts[i], row[i]->y());
        return lefts.back() + widths.back();
    };
    if (place(false) > limit && limit > 0)
        place(true);
    // The user buttons follow the delete button.
    int x = ui.DeleteButton ? ui.DeleteButton->x() + ui.DeleteButton->width() + 10 : 10;
    for (QAbstractButton* b : {ui.BaseUserButton.data(), ui.ParolButton.data()})
        if (b) {
            FitButtonWidth(b);
            b->move(x, b->y());
            x += b->width() + 10;
        }
    if (bar && barShown)
        bar->show();
}

void TGeneralUiClass::UpdateCommandsForPage(int page)
{
    TMyType& my = MyType();
    TMyTypeUi& ui = MyTypeUi();
    QWidget* bar = ui.PravkaButton ? ui.PravkaButton->parentWidget() : nullptr;
    // Held, the bar stays as it is until the hold lays it out.
    const bool held = ui.ToolBarHolds > 0;
    if (bar && !held)
        bar->hide();
    TCommandContext context;
    context.Page = page;
    context.BaseTab = ui.TabBase ? ui.TabBase->TabIndex() : 0;
    context.PravkaTag = ButtonTag(ui.PravkaButton);
    context.Administrator = my.Administrator;
    context.RepaymentsCurrent = my.CurrentView() && my.CurrentView()->Tag == TagVozvrat;
    if (const TDrawGrid* users = GridOf(my.UserView.Grid))
        context.OwnUserRow = ReadField(my.UserView.RowOf(users->Row()), 0) == my.UserName;
    const TPageCommands c = CommandsForPage(context);

    auto set = [](QAbstractButton* b, TCommandState state) {
        if (b) {
            b->setVisible(state.Visible);
            b->setEnabled(state.Enabled);
        }
    };
    set(ui.PravkaButton, c.Pravka);
    set(ui.DeleteButton, c.Delete);
    set(ui.AddVidButton, c.AddVid);
    set(ui.DelVidButton, c.DelVid);
    set(ui.RenameVidButton, c.RenameVid);
    set(ui.BaseUserButton, c.BaseUser);
    set(ui.ParolButton, c.Parol);
    set(ui.TransferMoneyButton, c.TransferMoney);

    // The menus, item by item at their places (File, Actions, Administration, Sort, Help).
    if (ui.MyMenu) {
        const QList<QAction*> top = ui.MyMenu->actions();
        auto apply = [](QAction* a, TCommandState state) {
            if (a) {
                // A menu gives its own item its enabled state whenever the
                // window is enabled again (after a wait panel or a form over
                // it): the menu itself is what stays closed.
                if (QMenu* menu = a->menu())
                    menu->setEnabled(state.Enabled);
                a->setVisible(state.Visible);
                a->setEnabled(state.Enabled);
            }
        };
        auto item = [&top](int menu, int index) -> QAction* {
            if (menu >= top.size() || !top[menu]->menu())
                return nullptr;
            const QList<QAction*> items = top[menu]->menu()->actions();
            return index < items.size() ? items[index] : nullptr;
        };
        apply(top.value(1), c.OperationMenu);
        apply(top.value(2), c.AdministrationMenu);
        apply(top.value(3), c.SortMenu);
        apply(item(0, 2), c.Export);
        apply(item(0, 3), c.Export);
        apply(item(1, 0), c.Pravka);
        apply(item(1, 1), c.Delete);
        apply(item(1, 3), c.AddVid);
        apply(item(1, 4), c.DelVid);
        apply(item(1, 5), c.RenameVid);
        apply(item(1, 6), c.BaseUser);
        apply(item(1, 7), c.Parol);
        apply(item(1, 9), c.Filter);
        apply(item(1, 11), c.Print);
    }
    // The captions go with the room the window has: the long ones only
    // where they fit (the bar is hidden, so the arrangement leaves it so).
    ArrangeRecordButtons();
    if (bar)
        bar->setVisible(c.ToolBar);
}

TLabelW* TGeneralUiClass::CreateCaptionLabel(QWidget* parent, const QString& text)
{
    if (!parent)
        return nullptr;
    TLabelW* label = new TLabelW(parent);
    label->SetTextW(text);
    label->move(10, 0);
    label->show();
    return label;
}

void TGeneralUiClass::CreateGroupCaptions()
{
    TMyTypeUi& ui = MyTypeUi();
    ui.ItogiLabel = CreateCaptionLabel(ui.ItogiGroupBox, T(ModelTexts::ItogiCaption));
    CreateCaptionLabel(ui.SearchBox, T(ModelTexts::SearchCaption));
    CreateCaptionLabel(ui.FilterCheckListBox, T(ModelTexts::FilterCaption));
    CreateCaptionLabel(ui.FilterItogiBox, T(ModelTexts::FilterItogiCaption));
    // "Фильтр отсутствует" stands where the filter totals would: in the
    // filter totals' box, never under the totals grid.
    if (ui.FilterScrollBox && !ui.NoFilterLabel) {
        QWidget* parent = ui.FilterScrollBox->widget() ? ui.FilterScrollBox->widget() : ui.FilterScrollBox.data();
        TLabelW* label = new TLabelW(parent);
        label->SetTextW(T(ModelTexts::NoFilter));
        label->setFont(parent->font());
        label->SetFontColor(clBtnText);
        label->move(5, 5);
        ui.NoFilterLabel = label;
    }
}

void TGeneralUiClass::CenterForm(QWidget* mainForm, QWidget* form)
{
    if (!mainForm || !form)
        return;
    // The window's inside is centred, on every showing alike: move() places
    // the frame once the window system has framed the window (its inside
    // lies that much lower then), the inside before.
    const QPoint inside = CenterFormPos(mainForm->geometry(), form->size());
    form->move(inside + form->pos() - form->geometry().topLeft());
}

void TGeneralUiClass::AlignPanelToNotebook()
{
    TMyTypeUi& ui = MyTypeUi();
    if (ui.LowerPanel && ui.MainNotebook)
        ui.LowerPanel->setGeometry(ui.MainNotebook->x(), ui.LowerPanel->y(), ui.MainNotebook->width(),
                                   ui.LowerPanel->height());
}
