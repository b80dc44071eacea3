// TGeneralClass: the table pages are laid out in code: column widths follow
// the width weights, the kind grid sits under its table, the lower panel
// holds the totals, search and filter boxes, and the row-action buttons get
// the captions that fit.
#include "GeneralUnit.h"

#include "CellLogic.h"
#include "CommandMatrix.h"
#include "ModelTexts.h"
#include "MyTypeUnit.h"

#include "LabelW.h"
#include "vclControls.h"
#include "vclForms.h"
#include "vclGrids.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QStackedWidget>

namespace {

// Turns a UTF-16 text literal into a QString.
QString T(const char16_t* text)
{
    return QString::fromUtf16(text);
}

// The main form's font is used once the form exists; before that, the application font is used.
QFontMetrics MainFormMetrics()
{
    const QWidget* form = MyType().MainForm;
    return QFontMetrics(form ? form->font() : QApplication::font());
}

// Widths are copied only up to the shorter of the stored list and the grid's column count: surplus
// widths are ignored, and surplus columns keep their own widths.
void ApplyWidths(TDataGrid& view)
{
    if (!view.Grid)
        return;
    for (size_t i = 0; i < view.ColWidths.size() && int(i) < view.Grid->ColCount(); ++i)
        view.Grid->SetColWidths(int(i), view.ColWidths[i]);
}

} // namespace

// The stored widths are overwritten with widths derived from the grid's current width, so a later
// RescaleColumnWidths starts from these.
void TGeneralClass::ApplyColumnWeights(TDataGrid& view)
{
    if (!view.Grid)
        return;
    view.ColWidths = ColumnWidthsByWeights(view.Grid->width(), MyType().LayoutMargin, view.WidthWeights);
    ApplyWidths(view);
}

// The old width is taken before the resize because the resize changes width(). The grid is made as
// wide as the form minus the purse panel. Without a main form, old and new widths are equal and
// the widths are rescaled onto the same width.
void TGeneralClass::RescaleColumnWidths(TDataGrid& view)
{
    TMyType& my = MyType();
    if (!view.Grid)
        return;
    const int oldWidth = view.Grid->width();
    int newWidth = oldWidth;
    if (my.MainForm) {
        newWidth = my.MainForm->width() - (my.PursePagePanel ? my.PursePagePanel->width() : 0);
        view.Grid->resize(newWidth, view.Grid->height());
    }
    view.ColWidths = RescaleWidths(view.ColWidths, oldWidth, newWidth, my.LayoutMargin);
    ApplyWidths(view);
}

void TGeneralClass::RescaleAllColumnWidths()
{
    TMyType& my = MyType();
    // Only the four operation views that have kind grids are rescaled.
    for (TDataGrid* v : {&my.RashodView, &my.DohodView, &my.PlanView, &my.PlanDohodView})
        RescaleColumnWidths(*v);
}

void TGeneralClass::LayoutTablePage(TDataGrid& view)
{
    TMyType& my = MyType();
    // Nothing is laid out until the form is visible. The lower panel is then pinned to the bottom
    // edge of its parent before the page's own grids are placed.
    if (!my.MainForm || !my.MainForm->isVisible() || !view.Grid)
        return;
    if (my.LowerPanel) {
        QWidget* parent = my.LowerPanel->parentWidget();
        if (parent)
            my.LowerPanel->move(my.LowerPanel->x(), parent->height() - my.LowerPanel->height());
    }
    switch (view.Tag) {
    case TagRashod:
        LayoutTableWithKindGrid(view.Grid, my.VidRashodGrid, my.PageTitlePanel);
        break;
    case TagDohod:
        LayoutTableWithKindGrid(view.Grid, my.VidDohodGrid, my.PageTitlePanel);
        break;
    case TagPlan:
        LayoutTableWithKindGrid(view.Grid, my.VidPlanGrid, my.PageTitlePanel);
        break;
    case TagPlanDohod:
        LayoutTableWithKindGrid(view.Grid, my.VidPlanDohodGrid, my.PageTitlePanel);
        break;
    case TagDolg:
        // The debt page is laid out only when a repayment view exists for RepaymentShown. The
        // repayment tag lays out the debt page through the debt grid, since both share one page.
        if (my.RepaymentView(my.RepaymentShown))
            LayoutDebtPage(view.Grid, my.VozvratDolgGrid, my.DolgPanel1, my.DolgPanel2);
        HideEditorsKeepFocus(view.Grid);
        break;
    case TagPurse:
    case TagUser:
        ApplyColumnWeights(view);
        HideEditorsKeepFocus(view.Grid);
        break;
    case TagVozvrat:
        LayoutDebtPage(my.DolgView.Grid, my.VozvratDolgGrid, my.DolgPanel1, my.DolgPanel2);
        break;
    default:
        break;
    }
    if (my.GridPanel) {
        // On the repayment page, the grid panel follows the debt grid's left edge rather than a
        // grid of its own.
        const TDrawGrid* g = view.Tag == TagVozvrat ? my.DolgView.Grid.data() : view.Grid.data();
        if (g)
            my.GridPanel->move(g->x(), my.GridPanel->y());
    }
}

void TGeneralClass::LayoutTableWithKindGrid(TDrawGrid* table, TDrawGrid* kindGrid, QWidget* titlePanel)
{
    if (!table || !kindGrid)
        return;
    TMyType& my = MyType();
    QWidget* page = kindGrid->parentWidget();
    if (!page)
        return;
    const int titleH = titlePanel ? titlePanel->height() : 0;
    const int pageH = page->height();
    int tableH = table->height();
    int kindTop = table->y() + tableH + titleH;
    int kindH = pageH - kindTop;
    // If the table is shorter than 50 or the kind area under 70, the height is split again. For
    // example, with page 600, title 30 and table top 0, the table gets (600-30)*2/3 = 380, the
    // kinds 190, and the kinds start at 410. Pages under 150 get a fixed 50 and 50.
    if (tableH < 50 || kindH < 70) {
        if (pageH >= 150) {
            tableH = (pageH - titleH) * 2 / 3;
            kindH = pageH - titleH - tableH;
        } else {
            tableH = 50;
            kindH = 50;
        }
        kindTop = table->y() + tableH + titleH;
    }
    kindGrid->setGeometry(kindGrid->x(), kindTop, page->width() - kindGrid->x(), kindH);
    // The kind grid is placed first because the table takes its left edge and width from it. The
    // table's height ends where the title panel begins.
    table->setGeometry(kindGrid->x(), table->y(), kindGrid->width(), kindTop - titleH - table->y());
    if (titlePanel) {
        titlePanel->setGeometry(kindGrid->x(), kindTop - titleH, kindGrid->width(), titleH);
        titlePanel->show();
    }
    // All four tables are rescaled first, and then this table's widths are rebuilt from its
    // weights, so the weights win for the table being laid out.
    RescaleAllColumnWidths();
    if (TDataGrid* view = my.ViewByTag(table->Tag()))
        ApplyColumnWeights(*view);
    // Kind columns share the width evenly after both margins; for example, width 400, margin 5 and
    // 3 columns give 130 each. The max with 1 guards the division.
    const int cols = std::max(1, kindGrid->ColCount());
    for (int c = 0; c < kindGrid->ColCount(); ++c)
        kindGrid->SetColWidths(c, (kindGrid->width() - 2 * my.LayoutMargin) / cols);
}

void TGeneralClass::LayoutDebtPage(TDrawGrid* debts, TDrawGrid* repayments, QWidget* title1, QWidget* title2)
{
    if (!debts)
        return;
    QWidget* page = debts->parentWidget();
    if (!page)
        return;
    // Debts take the left two thirds of the page and repayments the rest, both below the title and
    // equal in height. For example, a 900 by 600 page with a 20 title gives debts 600 by 400 at
    // (0,20) and repayments 300 by 400 at (600,20).
    const int w = page->width() * 2 / 3;
    const int titleH = title1 ? title1->height() : 0;
    if (title1)
        title1->setGeometry(0, 0, w, titleH);
    if (title2)
        title2->setGeometry(w, 0, page->width() - w, titleH);
    debts->setGeometry(0, titleH, w, page->height() * 2 / 3);
    if (repayments)
        repayments->setGeometry(w, titleH, page->width() - w, debts->height());
    ApplyColumnWeights(MyType().DolgView);
}

void TGeneralClass::HideEditorsKeepFocus(TDrawGrid* grid)
{
    TMyType& my = MyType();
    // Focus returns to the grid only when it can take it, so the grid must be visible and enabled.
    auto refocus = [grid] {
        if (grid && grid->isVisible() && grid->isEnabled())
            grid->SetFocus();
    };
    // The text and number editors are checked as alternatives, so when the text editor is visible
    // the number editor is left alone. The combo and date editors are checked independently. The
    // date editor is not hidden here; it is closed through its exit handler.
    if (my.TextEdit && my.TextEdit->isVisible()) {
        my.TextEdit->hide();
        refocus();
    } else if (my.NumberEdit && my.NumberEdit->isVisible()) {
        my.NumberEdit->hide();
        refocus();
    }
    if (my.ComboEdit && my.ComboEdit->isVisible()) {
        my.ComboEdit->hide();
        refocus();
    }
    if (my.DateEdit && my.DateEdit->isVisible()) {
        // The picker commits through its exit handler.
        if (my.DateEdit->Events())
            my.DateEdit->Events()->DoExit();
        refocus();
    }
}

void TGeneralClass::ArrangePanelControls(QWidget* panel, QWidget* a, QWidget* b, QWidget* c, QWidget* d)
{
    if (!panel)
        return;
    TMyType& my = MyType();
    // Box rectangles depend on the notebook's current page, which is PageRashod when there is no
    // notebook. The fourth control is always placed; the other three are hidden when only the
    // search box shows.
    const int page = my.MainNotebook ? my.MainNotebook->currentIndex() : PageRashod;
    const TPanelBoxes boxes = PanelBoxRects(page, panel->width(), panel->height(), my.ButtonHeight);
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

void TGeneralClass::FitButtonWidth(QAbstractButton* button)
{
    // The width comes from the caption, the width of the digit 0 in the main form's font, and the
    // button margin. The height is kept.
    if (button)
        button->resize(::FitButtonWidth(button->text(), MainFormMetrics().horizontalAdvance(u'0'),
                                        MyType().ButtonWidthMargin),
                       button->height());
}

void TGeneralClass::FitControlHeight(QWidget* control, const QString& caption)
{
    // The height is the caption's bounding height in the main form's font plus the layout margin;
    // the width is kept.
    if (control)
        control->resize(control->width(), MainFormMetrics().boundingRect(caption).height() + MyType().LayoutMargin);
}

void TGeneralClass::ArrangeRecordButtons()
{
    TMyType& my = MyType();
    QWidget* bar = my.PravkaButton ? my.PravkaButton->parentWidget() : nullptr;
    const bool barShown = bar && bar->isVisible();
    // The bar is hidden while its buttons move and shown again only if it was visible before.
    if (bar)
        bar->hide();
    const bool editing = ButtonTag(my.PravkaButton) == 1;
    std::vector<QAbstractButton*> row = {my.PravkaButton, my.DeleteButton, my.AddVidButton, my.DelVidButton,
                                         my.RenameVidButton};
    const int limit = (my.MainForm ? my.MainForm->width() : 0) - (my.PursePagePanel ? my.PursePagePanel->width() : 0);
    // Captions are taken by position, so RecordButtonCaptions must return at least five. A missing
    // button still takes a slot of width 0 in ButtonLefts. The return value is the right edge of
    // the last slot.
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
    // Long captions are tried first; short ones are used only when the row overruns a positive
    // width limit. With no form, the limit is not positive and the long captions stay.
    if (place(false) > limit && limit > 0)
        place(true);
    // The user buttons follow the delete button.
    int x = my.DeleteButton ? my.DeleteButton->x() + my.DeleteButton->width() + 10 : 10;
    for (QAbstractButton* b : {my.BaseUserButton.data(), my.ParolButton.data()})
        if (b) {
            FitButtonWidth(b);
            b->move(x, b->y());
            x += b->width() + 10;
        }
    if (bar && barShown)
        bar->show();
}

void TGeneralClass::UpdateCommandsForPage(int page)
{
    TMyType& my = MyType();
    QWidget* bar = my.PravkaButton ? my.PravkaButton->parentWidget() : nullptr;
    // The bar stays hidden unless the command matrix asks for the toolbar, which is checked at the
    // end of this method.
    if (bar)
        bar->hide();
    TCommandContext context;
    context.Page = page;
    context.BaseTab = my.TabBase ? my.TabBase->TabIndex() : 0;
    context.PravkaTag = ButtonTag(my.PravkaButton);
    context.Administrator = my.Administrator;
    context.RepaymentsCurrent = my.CurrentView() && my.CurrentView()->Tag == TagVozvrat;
    // The user row counts as the user's own when field 0 of the current user grid row equals
    // UserName.
    if (my.UserView.Grid)
        context.OwnUserRow = ReadField(my.UserView.RowOf(my.UserView.Grid->Row()), 0) == my.UserName;
    const TPageCommands c = CommandsForPage(context);

    auto set = [](QAbstractButton* b, TCommandState state) {
        if (b) {
            b->setVisible(state.Visible);
            b->setEnabled(state.Enabled);
        }
    };
    // The delete button's caption is reset only on the operation pages from PageRashod to
    // PagePlan; other pages keep the caption set elsewhere.
    if (my.DeleteButton && page >= PageRashod && page <= PagePlan)
        my.DeleteButton->setText(T(ModelTexts::DeleteRowCaption));
    set(my.PravkaButton, c.Pravka);
    set(my.DeleteButton, c.Delete);
    set(my.AddVidButton, c.AddVid);
    set(my.DelVidButton, c.DelVid);
    set(my.RenameVidButton, c.RenameVid);
    set(my.BaseUserButton, c.BaseUser);
    set(my.ParolButton, c.Parol);
    set(my.TransferMoneyButton, c.TransferMoney);

    // The menus, item by item at their places (File, Actions, Administration, Sort, Help).
    if (my.MyMenu) {
        const QList<QAction*> top = my.MyMenu->actions();
        auto apply = [](QAction* a, TCommandState state) {
            if (a) {
                a->setVisible(state.Visible);
                a->setEnabled(state.Enabled);
            }
        };
        // Menu items are found by their position, not by name. An index past the end, or a top
        // entry without a submenu, gives null, and apply skips null, so moving an item in the
        // menus changes which command it follows.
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
    if (bar && c.ToolBar)
        bar->show();
}

TLabelW* TGeneralClass::CreatePanelLabel(QWidget* panel, const QString& text)
{
    if (!panel)
        return nullptr;
    // A direct child label with the same text is reused, so repeated calls do not stack labels. A
    // new label is centred vertically at x 4.
    for (TLabelW* existing : panel->findChildren<TLabelW*>(QString(), Qt::FindDirectChildrenOnly))
        if (existing->TextW() == text)
            return existing;
    TLabelW* label = new TLabelW(panel);
    label->SetTextW(text);
    const int h = QFontMetrics(label->font()).height();
    label->move(4, (panel->height() - h) / 2);
    label->show();
    return label;
}

TLabelW* TGeneralClass::CreateCaptionLabel(QWidget* parent, const QString& text)
{
    if (!parent)
        return nullptr;
    // Unlike CreatePanelLabel, this always creates a new label, at (10,0).
    TLabelW* label = new TLabelW(parent);
    label->SetTextW(text);
    label->move(10, 0);
    label->show();
    return label;
}

void TGeneralClass::CreateGroupCaptions()
{
    TMyType& my = MyType();
    my.ItogiLabel = CreateCaptionLabel(my.ItogiGroupBox, T(ModelTexts::ItogiCaption));
    CreateCaptionLabel(my.SearchBox, T(ModelTexts::SearchCaption));
    CreateCaptionLabel(my.FilterCheckListBox, T(ModelTexts::FilterCaption));
    CreateCaptionLabel(my.FilterItogiBox, T(ModelTexts::FilterItogiCaption));
    // The "no filter" label is made only once and placed in the scroll area's content widget when
    // there is one. The group captions, by contrast, are created again on every call.
    if (my.ItogiScrollBox && !my.NoFilterLabel) {
        QWidget* parent = my.ItogiScrollBox->widget() ? my.ItogiScrollBox->widget() : my.ItogiScrollBox.data();
        TLabelW* label = new TLabelW(parent);
        label->SetTextW(T(ModelTexts::NoFilter));
        label->setFont(parent->font());
        label->SetFontColor(clBtnText);
        label->move(5, 5);
        my.NoFilterLabel = label;
    }
}

void TGeneralClass::CenterForm(QWidget* mainForm, QWidget* form)
{
    if (!mainForm || !form)
        return;
    // CenterFormPos places the form against the main form's geometry; both forms must exist.
    form->move(CenterFormPos(mainForm->geometry(), form->size()));
}

void TGeneralClass::AlignPanelToNotebook()
{
    TMyType& my = MyType();
    // Only x and width follow the notebook; the panel keeps its own y and height.
    if (my.LowerPanel && my.MainNotebook)
        my.LowerPanel->setGeometry(my.MainNotebook->x(), my.LowerPanel->y(), my.MainNotebook->width(),
                                   my.LowerPanel->height());
}
