// TGeneralUiClass: the unit, the grid's empty row, the purse list and the
// totals grids under a table, and the widget side of IModelView.
#include "GeneralUnitUi.h"

#include "GeneralUnit.h"
#include "MyTypeUi.h"
#include "OperationsWithNumbers_Unit.h"
#include "ProgramHost.h"

#include "LabelW.h"
#include "vclControls.h"
#include "vclGrids.h"
#include "wpExceptions.h"

#include <QListWidget>
#include <QScrollArea>
#include <QStackedWidget>

#include <algorithm>

namespace {

// Created by the first GeneralUnitUi_Initialize and deleted by the Finalize that matches it;
// GGeneralUiStarts counts the starts still open.
TGeneralUiClass* GGeneralUi = nullptr;
int GGeneralUiStarts = 0;

// What the model computed, shown in the widgets of TMyTypeUi.
class TModelViewUi final : public IModelView {
public:
    // Each override goes through GeneralUi() or MyTypeUi(), so the model may call them only while
    // those units are started; the label is skipped once it is gone.
    void TotalsShown(const TDataGrid& view, const TDataGrid& totalsView) override
    {
        GeneralUi().FitTotalsGrids(view, totalsView);
    }
    void PurseTotalShown(const QString& text) override
    {
        if (TLabelW* label = MyTypeUi().PurseTotalLabel)
            label->SetTextW(text);
    }
    void PurseNamesChanged() override { GeneralUi().ShowPurseNames(); }
};

TModelViewUi GModelView;  // trivial: no side effect at start-up
THostInstallation<IModelView> GViewInstallation;

} // namespace

void TGeneralUiClass::RefreshGrid(const TDrawGrid* grid)
{
    if (grid)
        GeneralClass().RefreshGrid(grid->Tag());
}

QStringList TGeneralUiClass::PurseNames() const
{
    QStringList names;
    // Column 0 of each row is the name. A missing purse table gives an empty list, and blank names
    // are left out, so list positions need not match table rows.
    if (const TMemTable* purses = MyType().PurseTable())
        for (int32_t i = 0; i < purses->RowCount(); ++i) {
            const QString name = ReadField(purses, i, 0);
            if (OperationsWithNumbers().IsNotBlank(name))
                names.append(name);
        }
    return names;
}

void TGeneralUiClass::ShowPurseNames()
{
    const QStringList names = PurseNames();
    const QString& base = MyType().BasePurseName;
    if (QListWidget* list = MyTypeUi().ListBoxPurse) {
        list->clear();
        list->addItems(names);
        // After clear() no item is current, so the base purse is selected only when a name matches
        // it exactly; otherwise the list has no current item.
        const QList<QListWidgetItem*> found = list->findItems(base, Qt::MatchExactly);
        if (!found.isEmpty())
            list->setCurrentItem(found.first());
    }
    // Filled in code: no OnChange, so no change of the base purse.
    if (TComboBox* box = MyTypeUi().BasePurseBox) {
        box->SetItems(names);
        box->SetText(base);
    }
}

void TGeneralUiClass::ListBoxPurseMouseDown()
{
    if (QListWidget* list = MyTypeUi().ListBoxPurse) {
        // Clearing the selection alone leaves a current item; setCurrentRow(-1) drops that too.
        list->clearSelection();
        list->setCurrentRow(-1);
    }
    if (TDataGrid* view = MyType().CurrentView(); view && view->Grid)
        view->Grid->SetFocus();
}

void TGeneralUiClass::FitTotalsGrids(const TDataGrid& view, const TDataGrid& totalsView)
{
    TMyType& my = MyType();
    TMyTypeUi& ui = MyTypeUi();
    TDrawGrid* totals = ui.ItogiGrid;
    // Without a totals grid or totals rows nothing is resized, including the balance and filter
    // grids below.
    if (!totals || !totalsView.TotalsRows)
        return;
    const bool debts = TableTraits(totalsView.Tag).Debts;
    totals->SetColCount(debts ? 7 : 3);
    // The totals rows get two extra rows, or three on the debts page, and never fewer than 2 in
    // all: with 4 totals rows, a debts table gets 7 rows.
    totals->SetRowCount(std::max(totalsView.TotalsRows->RowCount() + (debts ? 3 : 2), 2));
    // The scroll box and the columns as the totals panels' layout sizes
    // them, so that neither undoes the other.
    QScrollArea* box = ui.ItogiScrollBox;
    if (box && box->parentWidget()) {
        const QWidget* parent = box->parentWidget();
        // The box fills its parent less 5 pixels right and below, clamped at 0. This is done
        // before the widths are computed, which read the box's new width.
        box->resize(std::max(parent->width() - box->x() - 5, 0), std::max(parent->height() - box->y() - 5, 0));
    }
    const int width = totals->width();
    const std::vector<int> widths =
        TotalsGridColumnWidths(debts, width, box ? box->width() : width + 30, totals->ColCount());
    for (size_t c = 0; c < widths.size(); ++c)
        totals->SetColWidths(int(c), widths[c]);
    // Each row is 2 pixels taller than the default height: 7 rows at a default height of 20 give
    // 154.
    totals->resize(width, (totals->DefaultRowHeight() + 2) * totals->RowCount());

    if (TDrawGrid* balances = ui.PurseBalanceGrid) {
        balances->SetColCount(2);
        balances->SetRowCount(std::max(my.PurseBalances->RowCount() + 2, 2));
        balances->resize(balances->width(), (balances->DefaultRowHeight() + 2) * balances->RowCount());
        const QWidget* parent = balances->parentWidget();
        const int free = parent ? parent->height() - totals->height() - balances->height() : 0;
        const bool analysis = ui.MainNotebook && ui.MainNotebook->currentIndex() == PageAnalis;
        if (analysis) {
            // On the analysis page only the balances are moved, to the top; the totals grid keeps
            // its place.
            balances->move(balances->x(), 0);
        } else if (free < 11) {
            totals->move(totals->x(), 0);
            balances->move(balances->x(), totals->height() + 5);
        } else {
            // The free height less 10 is split in thirds. With 70 free, a is 20: the totals start
            // at 20, the balances start 20 below them, and 30 is left beneath.
            const int a = (free - 10) / 3;
            totals->move(totals->x(), a);
            balances->move(balances->x(), a + totals->height() + a);
        }
    }

    TDrawGrid* filter = ui.FilterItogiGrid;
    if (view.FilterActive && filter && view.FilterTotals) {
        filter->SetColCount(debts ? 3 : 2);
        filter->SetRowCount(std::max(view.FilterTotals->RowCount() + (debts ? 3 : 2), 2));
        filter->resize(filter->width(), (filter->DefaultRowHeight() + 2) * filter->RowCount());
        FitFilterTotalsGrid(filter);
        filter->show();
        if (ui.NoFilterLabel)
            ui.NoFilterLabel->hide();
    } else if (!view.FilterActive && view.Tag != TagVozvrat) {
        if (filter)
            filter->hide();
        if (ui.NoFilterLabel)
            ui.NoFilterLabel->show();
    }
    // This runs after the grids have their new row counts and widths, since the column fitting
    // reads them.
    if (ui.FitTotalsColumns)
        ui.FitTotalsColumns();
    // This comes after every move, so the scroll content is tall enough to reach the lowest grid.
    FitScrollContentHeight(totals->parentWidget());
    totals->InvalidateGrid();
    if (ui.PurseBalanceGrid)
        ui.PurseBalanceGrid->InvalidateGrid();
    if (filter)
        filter->InvalidateGrid();
}

void FitFilterTotalsGrid(TDrawGrid* filter)
{
    const QWidget* parent = filter ? filter->parentWidget() : nullptr;
    if (!parent)
        return;
    // The width is the parent's less 30, and each column gets an equal share of that width less
    // 40: a 430-wide parent gives 400, and 3 columns get 120 each.
    filter->resize(std::max(parent->width() - 30, 0), filter->height());
    for (int c = 0; c < filter->ColCount(); ++c)
        filter->SetColWidths(c, std::max((filter->width() - 40) / filter->ColCount(), 0));
    const int space = parent->height() - filter->height();
    // The grid is centred in the space less 10, or put at the top when 10 or less is left.
    filter->move(filter->x(), space <= 10 ? 0 : (space - 10) / 2);
}

void FitScrollContentHeight(QWidget* content)
{
    QWidget* viewport = content ? content->parentWidget() : nullptr;
    auto* box = viewport ? qobject_cast<QScrollArea*>(viewport->parentWidget()) : nullptr;
    if (!box || box->widget() != content)
        return;
    int bottom = 0;
    for (const QWidget* child : content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child->isVisibleTo(content))
            bottom = std::max(bottom, child->y() + child->height());
    content->setMinimumHeight(bottom);
}

TGeneralUiClass& GeneralUi()
{
    KD_ASSERT(GGeneralUi != nullptr, "GeneralUnitUi is not started");
    return *GGeneralUi;
}

void GeneralUnitUi_Initialize()
{
    if (GGeneralUiStarts++ == 0)
        GGeneralUi = new TGeneralUiClass();
}

void GeneralUnitUi_Finalize()
{
    // A Finalize without a start is ignored; only the one that closes the last open start deletes
    // the instance.
    if (GGeneralUiStarts > 0 && --GGeneralUiStarts == 0) {
        delete GGeneralUi;
        GGeneralUi = nullptr;
    }
}

void InstallModelViewUi()
{
    GViewInstallation.Install(&GModelView);
}

void RemoveModelViewUi()
{
    GViewInstallation.Remove();
}
