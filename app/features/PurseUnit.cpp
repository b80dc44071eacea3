/*
 * Keeps the single purse object and the purse-page logic: building the purse and transfer grids
 * and the base-purse panel, switching the base purse, and deleting a purse row. The state lives in
 * MyType(): the purse table, the views and BasePurseName. Changing the base purse rescales every
 * rate in the table, then recomputes each operation view and the debt totals. Deleting a purse
 * checks in order that it is not the base, that the user confirms, and that the user accepts each
 * table that still names it. Only then is the row removed, after which the affected tables are
 * recalculated and the user is told what stays.
 */
#include "PurseUnit.h"

#include "PurseTexts.h"

#include "AmountText.h"
#include "CalculationResultsUnit.h"
#include "FilterUnit.h"
#include "GeneralUnit.h"
#include "GeneralUnitUi.h"
#include "LabelW.h"
#include "MessageBoxUnit.h"
#include "ModelMessages.h"
#include "ModelTexts.h"
#include "MyTypeUi.h"
#include "MyTypeUnit.h"
#include "OperationsWithNumbers_Unit.h"
#include "Operations_Table_Grid_Unit.h"
#include "PurseTables.h"
#include "SaveLoadBase.h"
#include "kdStartup.h"
#include "kdTextLiteral.h"
#include "vclColors.h"
#include "vclControls.h"
#include "vclGrids.h"
#include "winKeys.h"
#include "wpExceptions.h"

#include <QCheckBox>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Created by the first PurseUnit_Initialize and deleted by the matching last PurseUnit_Finalize;
// GPurseUnitStarts counts the outstanding starts.
TPurseClass* GPurseClass = nullptr;
int GPurseUnitStarts = 0;

const TOperationsWithNumbers& Ops()
{
    return OperationsWithNumbers();
}

// Row index of the purse in the purse table, searched by column 0 (the name); a negative value
// means no such purse.
int32_t FindPurse(const QString& name)
{
    return Operations_Table_Grid().FindRow(name, MyType().PurseTable(), 0);
}

bool NumberOf(const QString& text, long double& value)
{
    // A text counts as a number only when it parses and is finite, so an infinite or NaN parse is
    // treated like unparsable text.
    return Ops().ParseNumber(text, value) && std::isfinite(value);
}

// Error text naming the purse in double quotes; used when that purse's rate against the base is
// zero.
QString ZeroRateText(const QString& purse)
{
    return T(PurseTexts::RateOfPurse) + QLatin1Char('"') + purse + QLatin1Char('"') + T(PurseTexts::AgainstBase) +
           T(PurseTexts::CannotBeZeroTail);
}

// Every amount in base units changes with the base purse: the totals, the
// repaid totals, the repayment remainders and the filter totals are all
// computed again, as a load computes them, so none is left in the old units.
void RecalculateInNewUnits()
{
    TMyType& my = MyType();
    for (TDataGrid* view : my.OperationViews()) {
        // Views with no table have nothing to recompute.
        if (!view->Table)
            continue;
        CalculationResults().RecalculateTable(*view);
        // Only filtered views need their filter applied again, because the filter totals were
        // computed in the old units.
        if (!view->FilterActive)
            continue;
        double from = 0, to = 0;
        // Mode 6 re-applies the view's CustomFilter by fields. Other modes are turned by
        // FilterPresetRange into a from..to period relative to today. A mode it does not accept
        // leaves the view unfiltered after recalculation.
        if (view->FilterMode == 6)
            FilterByFields(*view, view->CustomFilter);
        else if (FilterPresetRange(view->FilterMode, TodayDate(), from, to))
            FilterByPeriod(*view, from, to);
        view->Repaint();
    }
    // Run after every view is recomputed, so the debt totals add up values that are already in the
    // new units.
    CalculationResults().SumDebtTotals();
}

void MakeBold(QWidget* w)
{
    QFont f = w->font();
    f.setBold(true);
    w->setFont(f);
}

} // namespace

TPurseClass& PurseClass()
{
    KD_ASSERT(GPurseClass != nullptr, "PurseUnit is not started");
    return *GPurseClass;
}

void PurseUnit_Initialize()
{
    // Counted start-up: for example, two Initialize calls and one Finalize still leave the
    // instance alive. Only the call that takes the count from 0 to 1 creates it.
    if (GPurseUnitStarts++ == 0)
        GPurseClass = new TPurseClass;
}

void PurseUnit_Finalize()
{
    // Calls beyond the number of starts do nothing, so the count never goes negative. The object
    // is deleted only when the last start is released.
    if (GPurseUnitStarts > 0 && --GPurseUnitStarts == 0) {
        delete GPurseClass;
        GPurseClass = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Set-up

TDrawGrid* TPurseClass::SetupPurseTable(TDataGrid& view, QWidget* parent, int tag, int top, const QString& layout,
                                        bool visible)
{
    // Idempotent: a view that already has a grid gets it back unchanged, and no second panel is
    // made.
    if (GridOf(view.Grid))
        return GridOf(view.Grid);
    QWidget* panel = new QWidget(parent);
    panel->setVisible(visible);
    TDrawGrid* grid = new TDrawGrid(panel);
    // A user view's FileName is read before SetupTableView and written back afterwards, unless it
    // was empty. The purse view is always saved as "purse".
    const QString fileName = tag == TagUser ? view.FileName : QString();
    SetupTableView(view, tag, grid);
    grid->move(0, top);
    view.Layout = layout;
    if (tag == TagPurse)
        view.FileName = QStringLiteral("purse");
    else if (!fileName.isEmpty())
        view.FileName = fileName;
    view.SortColumn = 0;
    view.SortDirection = 1;
    // One width weight and one grid column per character of the layout string. For example, "SII"
    // gives three equal columns.
    view.WidthWeights.assign(size_t(layout.size()), 1);
    // At least two grid rows are kept, the title row and one row for entry, even when the table is
    // empty.
    view.ResetRowMap(std::max(view.GridRowCount(), 2));
    grid->SetColCount(int(layout.size()));
    grid->SetFixedCols(0);
    if (MyTypeUi().GridRowHeight > 0)
        grid->SetDefaultRowHeight(MyTypeUi().GridRowHeight);
    grid->SetFixedColor(ToQColor(clGradientInactiveCaption));
    grid->SetTabStop(false);
    // Every cell is painted by GeneralUi().DrawCell, and every press is recorded in
    // MyTypeUi().MouseCell for the handlers that follow.
    grid->OnDrawCell = [](TDrawGrid* g, QPainter& canvas, int col, int row, const QRect& rect, TGridDrawState) {
        GeneralUi().DrawCell(g, canvas, col, false, row, rect);
    };
    grid->OnMouseDown = [](QObject* sender, TMouseButton, TShiftState, int x, int y) {
        TDrawGrid* g = static_cast<TDrawGrid*>(sender);
        int col = -1, row = -1;
        g->MouseToCell(x, y, col, row);
        MyTypeUi().MouseCell = QPoint(col, row);
    };
    if (tag == TagPurse)
        grid->OnKeyDown = [&view](QObject*, int& key, TShiftState) {
            if (key == VK_DELETE && GridOf(view.Grid)) {
                PurseClass().DeletePurseRow(view, GridOf(view.Grid)->Row());
                key = 0;
            }
        };
    return grid;
}

TDrawGrid* TPurseClass::SetupTransferTable(TDataGrid& view, QWidget* panel, int tag, const QString& layout,
                                           bool visible)
{
    if (GridOf(view.Grid))
        return GridOf(view.Grid);
    // Its own panel is the purse grid's: the purse panel holds both grids.
    TDrawGrid* grid = SetupPurseTable(view, panel, tag, 0, layout, visible);
    QWidget* own = grid->parentWidget();
    if (panel && own != panel) {
        grid->setParent(panel);
        grid->show();
        delete own;
    }
    // Set after SetupPurseTable, so this name replaces whatever name that call gave.
    view.FileName = QStringLiteral("transfer_purse");
    view.LastKeyCol = TransferToCol;
    view.SetupDate = TodayDate();
    grid->SetScrollBars(ssBoth);
    // Replaces the purse Delete handler set by SetupPurseTable. A transfer row is deleted through
    // GeneralClass, and the current page is repainted because its balances may change.
    grid->OnKeyDown = [&view](QObject*, int& key, TShiftState) {
        if (key == VK_DELETE && GridOf(view.Grid)) {
            GeneralClass().DeleteTransferRow(view, GridOf(view.Grid)->Row(), true, true);
            if (const TDataGrid* current = MyType().CurrentView())
                current->Repaint();
            key = 0;
        }
    };
    return grid;
}

void TPurseClass::FillPurseBox(TPursePanel& panel, QWidget* parent)
{
    TMyTypeUi& ui = MyTypeUi();
    // The controls are created only while Box is empty and a parent is given. Because the panel
    // holds QPointers, destroyed controls read as null and are created again on the next call.
    if (!panel.Box && parent) {
        panel.Label = new TLabelW(parent);
        panel.Label->SetCaption(T(PurseTexts::BasePurseLabel));
        MakeBold(panel.Label);
        panel.Label->adjustSize();
        panel.Label->move(10, 10);
        panel.Box = new TComboBox(parent);
        panel.Box->SetStyle(csDropDownList);
        // The box sits 10 px to the right of the label, the total label 50 px to the right of the
        // box, and the check box 3 px below the box, aligned with the label.
        panel.Box->setGeometry(panel.Label->x() + panel.Label->width() + 10, 10, 200, panel.Box->sizeHint().height());
        TComboBox* box = panel.Box;
        TPursePanel* p = &panel;
        // The handler keeps a pointer to the panel, so the panel must outlive the box.
        box->OnChange = [p](QObject*) { PurseClass().PurseBoxChange(*p); };
        panel.TotalLabel = new TLabelW(parent);
        MakeBold(panel.TotalLabel);
        panel.TotalLabel->move(box->x() + box->width() + 50, 10);
        ui.PurseTotalLabel = panel.TotalLabel;
        panel.CheckBox = new QCheckBox(T(PurseTexts::PurseDefaultCheck), parent);
        // The check box is wide enough for its text plus 30 px for the indicator.
        const int w = QFontMetrics(panel.CheckBox->font()).horizontalAdvance(panel.CheckBox->text()) + 30;
        panel.CheckBox->setGeometry(panel.Label->x(), box->y() + box->height() + 3, w,
                                    panel.CheckBox->sizeHint().height());
        ui.PurseCheckBox = panel.CheckBox;
    }
    if (!panel.Box)
        return;
    // Each call points MyTypeUi at this box before the purse names are refilled into it.
    ui.BasePurseBox = panel.Box;
    GeneralUi().ShowPurseNames();
}

// ---------------------------------------------------------------------------
// Base purse

bool TPurseClass::PurseBoxChange(TPursePanel& panel)
{
    if (!panel.Box)
        return false;
    const QString old = MyType().BasePurseName;
    // On refusal the box shows the previous base again, so it never displays a base that was not
    // applied.
    if (ChangeBasePurse(panel.Box->Text()))
        return true;
    panel.Box->SetText(old);
    return false;
}

bool TPurseClass::ChangeBasePurse(const QString& chosen)
{
    TMyType& my = MyType();
    TMemTable* purses = my.PurseTable();
    if (!purses)
        return false;
    const int32_t chosenRow = FindPurse(chosen);
    // The chosen row gets a rate of 1 and a balance of 0 where those fields are not numbers, even
    // when the base does not change.
    if (chosenRow >= 0) {
        if (!Ops().IsNumber(ReadField(purses, chosenRow, PurseRateField)))
            WriteField(purses->GetRow(chosenRow), PurseRateField, QStringLiteral("1"));
        if (!Ops().IsNumber(ReadField(purses, chosenRow, PurseBalanceField)))
            WriteField(purses->GetRow(chosenRow), PurseBalanceField, QStringLiteral("0"));
    }
    // The rates are rescaled only for a real change to an existing purse. Otherwise only
    // BasePurseName is set below.
    if (chosen != my.BasePurseName && chosenRow >= 0) {
        long double baseRate = 1;
        // An unparsable base rate counts as 1, so the other rates are left as they are.
        if (!NumberOf(ReadField(purses, chosenRow, PurseRateField), baseRate))
            baseRate = 1;
        // A zero rate would turn every rate and total into a division by zero.
        if (baseRate == 0) {
            ModelMessages().ShowError(ZeroRateText(chosen));
            return false;
        }
        // New rates first, all checked before any is written: a refusal
        // leaves the table as it was.
        std::vector<QString> rates(size_t(purses->RowCount()));
        for (int32_t i = 0; i < purses->RowCount(); ++i) {
            long double rate = 0;
            // Each rate is divided by the new base's old rate. For example, with base rate 2.5, a
            // purse at 5 becomes 2 and the new base itself becomes 1. A rate that does not parse
            // becomes 1.
            const long double newRate = NumberOf(ReadField(purses, i, PurseRateField), rate) ? rate / baseRate : 1;
            if (!std::isfinite(newRate)) {
                ModelMessages().ShowError(T(PurseTexts::ResultOutOfRange));
                return false;
            }
            rates[size_t(i)] = Ops().RateText(newRate);
        }
        for (int32_t i = 0; i < purses->RowCount(); ++i) {
            TTableRow* row = purses->GetRow(i);
            const bool isBase = i == chosenRow;
            // Exactly one row carries base flag "1" after this loop.
            WriteField(row, PurseBaseFlagField, isBase ? QStringLiteral("1") : QStringLiteral("0"));
            if (isBase)
                my.BasePurseName = ReadField(row, 0);
            // Rows with an empty name keep their old rate text. The grid row is i + 1 because grid
            // row 0 is the title.
            if (!ReadField(row, 0).isEmpty()) {
                WriteField(row, PurseRateField, rates[size_t(i)]);
                my.PurseView.InvalidateCell(PurseRateField, i + 1);
            }
        }
        // The purse total is recomputed from the rescaled rates before the other tables are
        // recomputed.
        my.PursesTotal = GeneralClass().ShowPurseTotal(PurseRateField, PurseBalanceField);
        RecalculateInNewUnits();
    }
    my.BasePurseName = chosen;
    return true;
}

// ---------------------------------------------------------------------------
// Renaming

bool TPurseClass::RenameReachesEveryTable()
{
    QStringList paths, reasons;
    // Fills paths with the tables the rename could not reach and reasons with why, one per path.
    // An empty list allows the rename.
    PurseTablesOutOfReach(paths, reasons);
    if (paths.isEmpty())
        return true;
    QStringList lines{T(PurseTexts::RenameRefused)};
    lines << FailureListLines(paths, reasons) << T(PurseTexts::RenameRefusedWhy) << T(PurseTexts::RenameRefusedAdvice);
    ModelMessages().ShowError(lines.join(QLatin1Char('\n')));
    return false;
}

// ---------------------------------------------------------------------------
// Deleting

bool TPurseClass::CheckPurseUnused(const QString& name, TTagSet& tags)
{
    TMyType& my = MyType();
    // The tables are the purse-naming tables' list; the questions come in
    // this order, the repayments as one.
    struct TUse {
        int Tag;
        const char16_t* Line;
        const char16_t* TableName;
    };
    const TUse uses[] = {
        {TagRashod, PurseTexts::UsedByRashod, ModelTexts::TableNameRashod},
        {TagDohod, PurseTexts::UsedByDohod, ModelTexts::TableNameDohod},
        {TagDolg, PurseTexts::UsedByDolg, ModelTexts::TableNameDolg},
        {TagPlanDohod, PurseTexts::UsedByPlanDohod, ModelTexts::TableNamePlanDohod},
        {TagPlan, PurseTexts::UsedByPlan, ModelTexts::TableNamePlan},
        {TagTransfer, PurseTexts::UsedByTransfer, ModelTexts::TableNameTransfer},
        {TagVozvrat, PurseTexts::UsedByVozvrat, ModelTexts::TableNameVozvrat},
    };
    // Tags with no entry in PurseNamingTables are skipped, so only the tables that can name a
    // purse are searched.
    const std::vector<TPurseTable> tables = PurseNamingTables();
    for (const TUse& use : uses) {
        const auto table =
            std::find_if(tables.begin(), tables.end(), [&use](const TPurseTable& t) { return t.Tag == use.Tag; });
        if (table == tables.end())
            continue;
        // Repayments are searched inside the debt view's data rather than in a view of their own.
        const bool used = use.Tag == TagVozvrat
                              ? CalculationResults().FindPurseUseInRepayments(my.DolgView, name, false)
                              : CalculationResults().FindPurseUse(*table->View, name, T(use.TableName), false);
        if (!used)
            continue;
        // The tag is recorded before the question, so after a refusal tags still holds every table
        // found so far.
        tags.insert(use.Tag);
        // Refusing any one question stops the search and returns true, and the caller then keeps
        // the purse.
        if (!ModelMessages().Confirm(JoinVariantLines({T(use.Line), T(PurseTexts::ConfirmDeletePurse)}), true))
            return true;
    }
    return false;
}

QString TPurseClass::TablesText(const TTagSet& tags)
{
    QString text = T(PurseTexts::InTheTable);
    auto has = [&tags](int tag) { return tags.count(tag) > 0; };
    if (has(TagRashod))
        text += T(PurseTexts::ListRashod);
    if (has(TagDohod))
        text += T(PurseTexts::ListDohod);
    // Repayments are reported together with debts, and planned income together with the plan, so
    // each table name appears at most once.
    if (has(TagDolg) || has(TagVozvrat))
        text += T(PurseTexts::ListDolg);
    if (has(TagPlan) || has(TagPlanDohod))
        text += T(PurseTexts::ListPlan);
    if (has(TagTransfer))
        text += T(PurseTexts::ListTransfer);
    // ListTablesUsingPurse calls this only with a non-empty set, so at least one piece has been
    // added when chop(2) trims the last two characters of the last piece, before the period is
    // appended.
    text.chop(2);
    return text + QLatin1Char('.');
}

void TPurseClass::ListTablesUsingPurse(const TTagSet& tags)
{
    if (tags.empty())
        return;
    TMyType& my = MyType();
    auto has = [&tags](int tag) { return tags.count(tag) > 0; };
    if (has(TagRashod))
        CalculationResults().RecalculateTable(my.RashodView);
    if (has(TagDohod))
        CalculationResults().RecalculateTable(my.DohodView);
    // Repayments are recalculated through the debt view, like debts.
    if (has(TagDolg) || has(TagVozvrat))
        CalculationResults().RecalculateTable(my.DolgView);
    if (has(TagPlan))
        CalculationResults().RecalculateTable(my.PlanView);
    if (has(TagPlanDohod))
        CalculationResults().RecalculateTable(my.PlanDohodView);
    ModelMessages().ShowInfo(JoinVariantLines({T(PurseTexts::PurseDeleted), T(PurseTexts::RecordsStay),
                                               TablesText(tags), T(PurseTexts::TotalsWithout)}));
}

bool TPurseClass::DeletePurseRow(TDataGrid& view, int gridRow)
{
    TMyType& my = MyType();
    // Grid row 0 is the title and the last grid row is the empty entry row, so only rows strictly
    // between them can be deleted.
    if (view.Tag != TagPurse || !view.Table || gridRow < 1 || gridRow >= view.GridRowCount() - 1)
        return false;
    const int32_t tableRow = view.TableRowOf(gridRow);
    if (tableRow < 0 || tableRow >= view.Table->RowCount())
        return false;
    // The base purse can never be deleted, because every rate is expressed against it.
    if (ReadField(view.Table.get(), tableRow, PurseBaseFlagField) == QLatin1String("1")) {
        ModelMessages().ShowError(T(PurseTexts::BasePurseNotDeleted));
        view.Repaint();
        return false;
    }
    if (!ModelMessages().Confirm(T(PurseTexts::ConfirmDeletePurse), true)) {
        view.Repaint();
        return false;
    }
    const QString name = ReadField(view.Table.get(), tableRow, 0);
    TTagSet tags;
    // True here means the user refused while being told of the tables that still use the purse.
    if (CheckPurseUnused(name, tags)) {
        view.Repaint();
        return false;
    }
    view.Table->DeleteRow(tableRow);
    view.RowCount = view.Table->RowCount();
    // The rows below move up by one: the map shows table rows in order.
    const int gridRows = std::max(view.GridRowCount() - 1, 2);
    view.ResetRowMap(gridRows);
    view.SetGridRowCount(gridRows);
    // The purse list and the base purse box are refreshed before the totals and messages that
    // follow.
    Host<IModelView>().PurseNamesChanged();
    my.PursesTotal = GeneralClass().ShowPurseTotal(PurseRateField, PurseBalanceField);
    ListTablesUsingPurse(tags);
    view.Repaint();
    return true;
}

// ---------------------------------------------------------------------------
// Popup

TPurseClass::TPopupItems TPurseClass::UpdateBasesPopup(int tab, bool editEnabled, bool deleteEnabled,
                                                       bool baseUserEnabled, bool passwordEnabled) const
{
    TPopupItems items;
    // On tab 2 (purses) items 2 to 4 are hidden. On tab 3 (users) each item follows its flag. On
    // any other tab every item stays visible.
    if (tab == 2) {
        items.Visible[2] = items.Visible[3] = items.Visible[4] = false;
    } else if (tab == 3) {
        items.Visible[0] = editEnabled;
        items.Visible[1] = deleteEnabled;
        items.Visible[2] = false;
        items.Visible[3] = baseUserEnabled;
        items.Visible[4] = passwordEnabled;
    }
    return items;
}
