/*
 * A fixed-width dialog for a custom filter on the current view: a date range, a sum range and four
 * text fields (kind, name, purse, user). The same class also runs the preset filter list, the
 * filter menu check marks and the search panel. FormShow resets the fields through
 * PrepareForTable. OK builds a TCustomFilterValues, filters the view, stores it in the view and
 * shows totals. Every other way out goes through FormClose, which shows all rows;
 * FKeepFilterOnClose tells it which case it is in. Presets go through FilterPresetClick and
 * ReapplyFilter. Search builds its hit list once per query (FHitsBuilt) and steps through it by
 * FDirection, and SearchControlsLayout works out the search panel's geometry that
 * SetupSearchControls applies.
 */
#include "FilterFormUnit.h"

#include "DolgUnit.h"
#include "GeneralUnit.h"
#include "GeneralUnitUi.h"
#include "LabelW.h"
#include "ModelTexts.h"
#include "MyTypeUi.h"
#include "MyTypeUnit.h"
#include "OperationsWithNumbers_Unit.h"
#include "ProgramHost.h"
#include "kdTextLiteral.h"
#include "vclControls.h"
#include "vclGrids.h"

#include <QAction>
#include <QCheckBox>
#include <QDate>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>

#include <algorithm>

namespace {

// Guarded pointer: it reads null once the form is destroyed, and the destructor also clears it.
QPointer<TFilterForm> GFilterForm;

// Geometry of the dialog, in pixels as the form was laid out.
constexpr int FormWidth = 330;
constexpr int BoxLeft = 8;
// 330 - 2 * 8 = 314 pixels, so the boxes keep an 8-pixel margin on both sides.
constexpr int BoxWidth = FormWidth - 2 * BoxLeft;
constexpr int LabelLeft = 10;
constexpr int EditLeft = 170;
constexpr int EditWidth = 130;
constexpr int EditHeight = 24;
constexpr int FirstEditTop = 20;
constexpr int SecondEditTop = 50;
constexpr int BoxHeight = 84;
constexpr int ButtonHeight = 25;

// Days counted from 1899-12-30, with any fraction dropped by the cast: serial 2 gives 1900-01-01.
QDate DateOfSerial(double serial)
{
    return QDate(1899, 12, 30).addDays((long long)serial);
}

// The inverse in whole days: 1900-01-01 gives 2.
double SerialOfDate(const QDate& date)
{
    return double(QDate(1899, 12, 30).daysTo(date));
}

QLineEdit* NewEdit(QWidget* parent, int top)
{
    auto* e = new QLineEdit(parent);
    e->setGeometry(EditLeft, top, EditWidth, EditHeight);
    return e;
}

// Placed at top 0 for now; PlaceLabel or LayoutOtherBox sets the real height.
TLabelW* NewLabel(QWidget* parent, const QString& text, int top)
{
    auto* l = new TLabelW(parent);
    l->SetCaption(text);
    l->move(LabelLeft, top);
    l->adjustSize();
    return l;
}

// A label centred vertically on its edit (on the edit's top when taller).
void PlaceLabel(TLabelW* label, QWidget* edit)
{
    label->adjustSize();
    // An edit 24 high and a label 16 high put the label 4 pixels below the edit's top.
    const int top = label->height() > edit->height() ? edit->y() : edit->y() + (edit->height() - label->height()) / 2;
    label->move(LabelLeft, top);
}

} // namespace

TFilterForm* FilterForm()
{
    return GFilterForm;
}

void SetFilterForm(TFilterForm* form)
{
    GFilterForm = form;
}

TFilterForm::TFilterForm(QWidget* parent) : TVclForm(parent)
{
    setObjectName(QStringLiteral("FilterForm"));
    setWindowTitle(T(ModelTexts::FilterFormCaption));
    SetBorderStyle(TFormBorderStyle::bsDialog);

    // The three boxes stack 8 pixels apart: the date box at 8, the sum box at 100, the other box
    // at 192.
    DataGroupBox = new QGroupBox(this);
    DataGroupBox->setObjectName(QStringLiteral("DataGroupBox"));
    DataGroupBox->setGeometry(BoxLeft, 8, BoxWidth, BoxHeight);
    DateS = new TDateTimePicker(DataGroupBox);
    DateS->setGeometry(EditLeft, FirstEditTop, EditWidth, EditHeight);
    DateDo = new TDateTimePicker(DataGroupBox);
    DateDo->setGeometry(EditLeft, SecondEditTop, EditWidth, EditHeight);
    Label1 = NewLabel(DataGroupBox, T(ModelTexts::FilterDateFrom), 0);
    Label2 = NewLabel(DataGroupBox, T(ModelTexts::FilterDateTo), 0);
    PlaceLabel(Label1, DateS);
    PlaceLabel(Label2, DateDo);

    SumGroupBox = new QGroupBox(this);
    SumGroupBox->setObjectName(QStringLiteral("SumGroupBox"));
    SumGroupBox->setGeometry(BoxLeft, 8 + BoxHeight + 8, BoxWidth, BoxHeight);
    SumEditS = NewEdit(SumGroupBox, FirstEditTop);
    SumEditDo = NewEdit(SumGroupBox, SecondEditTop);
    Label3 = NewLabel(SumGroupBox, T(ModelTexts::FilterSumFrom), 0);
    Label4 = NewLabel(SumGroupBox, T(ModelTexts::FilterSumTo), 0);
    PlaceLabel(Label3, SumEditS);
    PlaceLabel(Label4, SumEditDo);

    OtherGroupBox = new QGroupBox(this);
    OtherGroupBox->setObjectName(QStringLiteral("OtherGroupBox"));
    // A first height only: LayoutOtherBox resizes the box to the edits actually shown.
    OtherGroupBox->setGeometry(BoxLeft, 8 + 2 * (BoxHeight + 8), BoxWidth, 4 * (EditHeight + 6) + 30);
    VidEdit = NewEdit(OtherGroupBox, FirstEditTop);
    NameEdit = NewEdit(OtherGroupBox, FirstEditTop + 30);
    PurseEdit = NewEdit(OtherGroupBox, FirstEditTop + 60);
    // The four text edits start 30 apart; their labels get placed in LayoutOtherBox, not here.
    UserEdit = NewEdit(OtherGroupBox, FirstEditTop + 90);
    Label5 = NewLabel(OtherGroupBox, T(ModelTexts::FilterExpenseKind), 0);
    Label6 = NewLabel(OtherGroupBox, T(ModelTexts::FilterExpenseName), 0);
    Label7 = NewLabel(OtherGroupBox, T(ModelTexts::FilterPurse), 0);
    Label8 = NewLabel(OtherGroupBox, T(ModelTexts::FilterUser), 0);

    OkButton = new QPushButton(T(ModelTexts::FilterOk), this);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    CancelButtonF = new QPushButton(T(ModelTexts::FilterCancel), this);
    CancelButtonF->setObjectName(QStringLiteral("CancelButtonF"));
    OkButton->resize(90, ButtonHeight);
    CancelButtonF->resize(90, ButtonHeight);
    // Enter presses OK and Escape presses Cancel.
    SetDefaultButton(OkButton);
    SetCancelButton(CancelButtonF);
    // The buttons run their handlers; the modal results are set there.
    connect(OkButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
    connect(CancelButtonF, &QPushButton::clicked, this, [this] { CancelButtonF_Click(); });

    OnCreate = [this] { FormCreate(); };
    OnClose = [this](TCloseAction&) { FormClose(); };
    // Only the width is fixed here; LayoutOtherBox fixes the height once the layout is known.
    setFixedWidth(FormWidth);
}

TFilterForm::~TFilterForm()
{
    // Clears the registration only when it still names this form, so a newer form stays
    // registered.
    if (GFilterForm == this)
        GFilterForm = nullptr;
}

void TFilterForm::FormCreate()
{
    // The box captions are labels of their own, made after construction.
    GeneralUi().CreateCaptionLabel(DataGroupBox, T(ModelTexts::FilterByDate));
    GeneralUi().CreateCaptionLabel(SumGroupBox, T(ModelTexts::FilterBySum));
    GeneralUi().CreateCaptionLabel(OtherGroupBox, T(ModelTexts::FilterOther));
}

void TFilterForm::FormShow()
{
    // The base class's show handling runs first.
    TVclForm::FormShow();
    // At each showing, not at each activation: a box over the dialog and
    // back must not put today over the dates typed.
    TMyType& my = MyType();
    TMyTypeUi& ui = MyTypeUi();
    if (my.CurrentView())
        PrepareForTable(*my.CurrentView());
    // Centred at the height the table gave it.
    if (ui.MainForm)
        GeneralUi().CenterForm(ui.MainForm, this);
}

void TFilterForm::PrepareForTable(TDataGrid& view)
{
    // Each showing starts from today for both dates and "-1" in both sum edits.
    const QDate today = DateOfSerial(TodayDate());
    DateS->SetDate(today);
    DateDo->SetDate(today);
    SumEditS->setText(QStringLiteral("-1"));
    SumEditDo->setText(QStringLiteral("-1"));
    // Earlier custom values are not shown again.
    VidEdit->clear();
    NameEdit->clear();
    PurseEdit->clear();
    UserEdit->clear();
    const TTableCatalogEntry& table = TableTraits(view.Tag);
    // The name edit and its label show only for tables with a name column.
    const bool withName = table.NameCol >= 0;
    NameEdit->setVisible(withName);
    Label6->setVisible(withName);
    // The default caption comes back first, so a debt table's "debtor" caption does not stay on
    // other tables.
    Label6->SetCaption(T(ModelTexts::FilterExpenseName));
    if (table.Debts) {
        Label5->SetCaption(T(ModelTexts::FilterCategory));
        Label6->SetCaption(T(ModelTexts::FilterDebtor));
    } else if (table.KindTag == TagVidDohod) {
        Label5->SetCaption(T(ModelTexts::FilterIncomeKind));
    } else {
        Label5->SetCaption(T(ModelTexts::FilterExpenseKind));
    }
    LayoutOtherBox(view);
}

void TFilterForm::LayoutOtherBox(TDataGrid& view)
{
    (void)view;
    // The spacing between the date pickers: 50 - 20 - 24 = 6 pixels.
    const int gap = DateDo->y() - DateS->y() - DateDo->height();
    int top = DateS->y();
    // Hidden edits are skipped, so the later ones move up. With the name edit hidden, the purse
    // edit goes to 50, right below the kind edit at 20.
    for (auto [edit, label] : {std::pair<QLineEdit*, TLabelW*>{VidEdit, Label5}, {NameEdit, Label6},
                               {PurseEdit, Label7}, {UserEdit, Label8}}) {
        if (edit->isHidden())
            continue;
        edit->move(EditLeft, top);
        PlaceLabel(label, edit);
        top += edit->height() + gap;
    }
    // The box ends one edit height below the user edit's bottom.
    OtherGroupBox->resize(OtherGroupBox->width(), UserEdit->y() + 2 * UserEdit->height());
    GeneralUi().FitButtonWidth(OkButton);
    // Before the state's metrics are known the fitted width may be too small for the caption.
    const int textWidth = OkButton->fontMetrics().horizontalAdvance(OkButton->text()) + 24;
    if (OkButton->width() < textWidth)
        OkButton->resize(textWidth, OkButton->height());
    CancelButtonF->resize(OkButton->width(), OkButton->height());
    // geometry().bottom() is the last pixel row, so + 1 is the first row below the box. The
    // buttons sit half a button height below that.
    const int buttonsTop = OtherGroupBox->geometry().bottom() + 1 + OkButton->height() / 2;
    const int spacing = 12;
    // The two buttons are centred as a pair: widths 90 and 90 with 12 between give left = (330 -
    // 192) / 2 = 69.
    const int left = (FormWidth - OkButton->width() - CancelButtonF->width() - spacing) / 2;
    OkButton->move(left, buttonsTop);
    CancelButtonF->move(left + OkButton->width() + spacing, buttonsTop);
    // The form ends three quarters of a button height below the buttons.
    setFixedHeight(buttonsTop + OkButton->height() + OkButton->height() * 3 / 4);
}

void TFilterForm::StoreCustomFilter(TDataGrid& view, const TCustomFilterValues& filter)
{
    // The view keeps its own copy, which ReapplyFilter and the custom preset apply again later.
    view.CustomFilter = filter;
}

void TFilterForm::OkButtonClick()
{
    TMyType& my = MyType();
    TMyTypeUi& ui = MyTypeUi();
    TDataGrid* view = my.CurrentView();
    // The menu item of the filter applied so far loses its check before the custom one is applied.
    CheckMenu(my.FilterModeApplied, false);
    if (view) {
        const TCustomFilterValues f =
            MakeCustomFilter(SerialOfDate(DateS->Date()), SerialOfDate(DateDo->Date()), SumEditS->text(),
                             SumEditDo->text(), VidEdit->text(), NameEdit->text(), PurseEdit->text(), UserEdit->text());
        my.FilterModeChosen = FilterCustom;
        FilterByFields(*view, f);
        StoreCustomFilter(*view, f);
        view->FilterMode = FilterCustom;
        GeneralClass().ShowTotals(view);
    }
    // Set before Close so that FormClose keeps the filter just applied; FormClose resets the flag.
    FKeepFilterOnClose = true;
    SetModalResult(mrOk);
    // A modal run ends through the modal result; a non-modal showing has to be closed here.
    if (isVisible() && !IsModal())
        Close();
    CheckMenu(my.FilterModeChosen, true);
    if (ui.FilterCheckListBox) {
        // The flag and the mute together keep setting the item index from running
        // FilterPresetClick again.
        FSuppressPresetClick = true;
        TRadioGroupMute mute(ui.FilterCheckListBox);
        ui.FilterCheckListBox->SetItemIndex(my.FilterModeChosen);
        FSuppressPresetClick = false;
    }
    CheckMenu(FilterNone, false);
}

void TFilterForm::CancelButtonF_Click()
{
    // Cancel drops the filter: a visible non-modal form goes through Close, and otherwise
    // FormClose runs directly.
    FKeepFilterOnClose = false;
    SetModalResult(mrCancel);
    if (isVisible() && !IsModal())
        Close();
    else
        FormClose();
}

void TFilterForm::FormClose()
{
    // The OK path keeps its filter; every other way out drops it.
    if (FKeepFilterOnClose) {
        FKeepFilterOnClose = false;
        return;
    }
    TMyType& my = MyType();
    TMyTypeUi& ui = MyTypeUi();
    TDataGrid* view = my.CurrentView();
    if (view) {
        // All rows come back with a repaint, and the stored custom values are emptied, so a later
        // reapply finds nothing.
        ShowAllRows(*view, true);
        view->FilterMode = FilterNone;
        StoreCustomFilter(*view, TCustomFilterValues());
        GeneralClass().ShowTotals(view);
        if (GridOf(view->Grid))
            GridOf(view->Grid)->setFocus();
    }
    my.FilterModeChosen = FilterNone;
    if (ui.FilterCheckListBox) {
        TRadioGroupMute mute(ui.FilterCheckListBox);
        ui.FilterCheckListBox->SetItemIndex(FilterNone);
    }
    // The muted group does not run the preset click: the page caption and
    // the menu would still name the custom filter over an unfiltered table.
    SetCaptionForPreset(FilterNone);
    CheckMenu(FilterNone, true);
}

void TFilterForm::AttachPresetEvents()
{
    TMyType& my = MyType();
    TMyTypeUi& ui = MyTypeUi();
    if (ui.FilterCheckListBox)
        ui.FilterCheckListBox->OnClick = [this](QObject*) { FilterPresetClick(); };
    if (ui.SearchEdit)
        ui.SearchEdit->installEventFilter(this);
    // Resets search and filter state: hits not built, no matches, direction forward.
    FHitsBuilt = false;
    my.SearchMatches.clear();
    my.SearchActive = false;
    my.FilterModeApplied = 0;
    FDirection = 1;
    FResultPrefix.clear();
}

bool TFilterForm::eventFilter(QObject* watched, QEvent* e)
{
    // Focus on the search edit disables the editing buttons and menu items (SearchEditEnter).
    if (e->type() == QEvent::FocusIn && watched == MyTypeUi().SearchEdit.data())
        SearchEditEnter();
    return TVclForm::eventFilter(watched, e);
}

void TFilterForm::CheckMenu(int index, bool checked)
{
    Host<IFilterHost>().CheckFilterMenuItem(index, checked);
}

void TFilterForm::UncheckFilterMenu()
{
    // FilterCustom is included, so every filter item is unchecked.
    for (int i = 0; i <= FilterCustom; ++i)
        CheckMenu(i, false);
}

void TFilterForm::SetCaptionForPreset(int preset)
{
    IFilterHost& host = Host<IFilterHost>();
    // Presets 1 to 6 show the page caption plus the preset's name; any other value shows the plain
    // table caption.
    host.ShowPageCaption(preset >= 1 && preset <= 6
                             ? host.PageCaption() + T(ModelTexts::FilterCaptionSeparator) + FilterPresetName(preset)
                             : host.TableCaption());
}

void TFilterForm::SelectFirstRowWhenNone(TDataGrid& view)
{
    TDrawGrid* grid = GridOf(view.Grid);
    // Acts only when the grid has no data row selected (Row below 1).
    if (!grid || grid->Row() >= 1)
        return;
    grid->SetFixedRows(1);
    GeneralUi().SelectCell(grid, 1, 0);
}

void TFilterForm::ShowAllRows(TDataGrid& view, bool repaint)
{
    TMyType& my = MyType();
    UncheckFilterMenu();
    // The purse list holds purses only (a filter adds no line to it), so
    // nothing of it goes with the filter.
    FilterShowAllRows(view, repaint);
    // An empty table still gets its grid refreshed, so rows filtered out before do not stay
    // painted.
    if (view.Table && view.Table->RowCount() == 0 && GridOf(view.Grid))
        GeneralUi().RefreshGrid(GridOf(view.Grid));
    my.FilterModeApplied = 0;
    SelectFirstRowWhenNone(view);
}

// Takes to before from, and hands them on as from, to.
void TFilterForm::FilterByPeriod(double to, double from)
{
    TMyType& my = MyType();
    TDataGrid* view = my.CurrentView();
    if (!view)
        return;
    ::FilterByPeriod(*view, from, to);
    SelectFirstRowWhenNone(*view);
    // The chosen mode counts as applied only once the filter has run.
    my.FilterModeApplied = my.FilterModeChosen;
}

void TFilterForm::FilterByFields(TDataGrid& view, const TCustomFilterValues& filter)
{
    // Once any field filter has run, picking the custom preset opens the dialog instead of
    // reapplying the stored values.
    FDialogAllowed = true;
    ::FilterByFields(view, filter);
    SelectFirstRowWhenNone(view);
    MyType().FilterModeApplied = MyType().FilterModeChosen;
}

void TFilterForm::FilterPresetClick()
{
    TMyType& my = MyType();
    TMyTypeUi& ui = MyTypeUi();
    TDataGrid* view = my.CurrentView();
    // Nothing happens on the repayment view, while OK is setting the list itself, or without the
    // list.
    if (!view || view->Tag == TagVozvrat || FSuppressPresetClick || !ui.FilterCheckListBox)
        return;
    // Every preset starts from an unfiltered view with the search text cleared.
    ShowAllRows(*view, false);
    if (ui.SearchEdit)
        ui.SearchEdit->clear();
    const int preset = ui.FilterCheckListBox->ItemIndex();
    my.FilterModeChosen = preset;
    SetCaptionForPreset(preset);
    // FilterCustom is left out here; OkButtonClick and MarkPresetChosen set its check.
    for (int i = 0; i < FilterCustom; ++i)
        CheckMenu(i, false);
    double from = 0, to = 0;
    if (preset == FilterNone) {
        ShowAllRows(*view, true);
        view->FilterActive = false;
        StoreCustomFilter(*view, TCustomFilterValues());
    } else if (FilterPresetRange(preset, TodayDate(), from, to)) {
        FilterByPeriod(to, from);
        StoreCustomFilter(*view, TCustomFilterValues());
    } else if (preset == FilterCustom) {
        FKeepFilterOnClose = false;
        if (FDialogAllowed) {
            // Returns before marking: OkButtonClick does the marking once the dialog is accepted.
            ShowModalOver(ui.MainForm);  // applies the filter on "Принять"
            return;
        }
        CheckMenu(my.FilterModeApplied, false);
        FilterByFields(*view, view->CustomFilter);
        // Keeps the reapplied filter when the open dialog closes below.
        FKeepFilterOnClose = true;
        if (isVisible())
            Close();
    }
    MarkPresetChosen(*view, preset);
    view->FilterMode = preset;
    // Any preset but none marks the view as filtered.
    if (preset != FilterNone)
        view->FilterActive = true;
    GeneralClass().ShowTotals(view);
    ReselectDebtCell(*view);
}

void TFilterForm::MarkPresetChosen(TDataGrid& view, int preset)
{
    CheckMenu(preset, true);
    const TMyTypeUi& ui = MyTypeUi();
    TDrawGrid* grid = GridOf(view.Grid);
    const int page = ui.MainNotebook ? ui.MainNotebook->currentIndex() : -1;
    // Focus moves to the grid only when it and the main form are enabled and a table page shows.
    if (grid && grid->isEnabled() && ui.MainForm && ui.MainForm->isEnabled() && page >= PageRashod &&
        page <= PagePlan)
        grid->setFocus();
}

void TFilterForm::ReselectDebtCell(TDataGrid& view)
{
    TDrawGrid* grid = GridOf(view.Grid);
    if (view.Tag != TagDolg || !grid)
        return;
    bool canSelect = true;
    // The grid's own select handler runs when set, so the repayment panel follows the debt row
    // just as a click would.
    if (grid->OnSelectCell)
        grid->OnSelectCell(grid, grid->Col(), grid->Row(), canSelect);
    else
        DolgClass().ShowDebtRepayments(grid->Row(), grid);
}

void TFilterForm::ReapplyFilter(TDataGrid& view)
{
    TMyType& my = MyType();
    TMyTypeUi& ui = MyTypeUi();
    ShowAllRows(view, false);
    if (ui.SearchEdit)
        ui.SearchEdit->clear();
    for (int i = 0; i < FilterCustom; ++i)
        CheckMenu(i, false);
    const int preset = view.FilterMode;
    double from = 0, to = 0;
    if (preset == FilterNone) {
        ShowAllRows(view, true);
        view.FilterActive = false;
        StoreCustomFilter(view, TCustomFilterValues());
    } else if (FilterPresetRange(preset, TodayDate(), from, to)) {
        // FilterByPeriod works on the current view, so this view is made current for the call and
        // the previous one put back.
        TDataGrid* before = my.SwitchCurrentView(&view);
        FilterByPeriod(to, from);
        my.SwitchCurrentView(before);
        StoreCustomFilter(view, TCustomFilterValues());
    } else if (preset == FilterCustom) {
        FilterByFields(view, view.CustomFilter);
    }
    CheckMenu(preset, true);
    // The custom case leaves focus where it was.
    if (preset != FilterCustom && GridOf(view.Grid))
        GridOf(view.Grid)->setFocus();
    // Only presets 1 to 6 set the flag here; a custom filter keeps whatever the view had.
    if (preset >= 1 && preset <= 6)
        view.FilterActive = true;
    GeneralClass().ShowTotals(&view);
    ReselectDebtCell(view);
}

void TFilterForm::ReapplyCurrentFilter()
{
    TDataGrid* view = MyType().CurrentView();
    if (!view)
        return;
    // The row map is rebuilt for every grid row before the filter runs again.
    view->ResetRowMap(view->GridRowCount());
    ReapplyFilter(*view);
}

void TFilterForm::ClearAllFilters()
{
    TMyType& my = MyType();
    if (my.CurrentView())
        ShowAllRows(*my.CurrentView(), true);
    // Every operation view is unfiltered, but only the current one is repainted.
    for (TDataGrid* v : my.OperationViews())
        ShowAllRows(*v, false);
}

// -- search -------------------------------------------------------------------------

namespace {

// The tables a search reads through their row maps.
bool IsSearchedTableTag(int tag)
{
    // Operation tables, the repayment table, the purse table and the user table are searched
    // through their row maps.
    return IsOperationTag(tag) || tag == TagVozvrat || tag == TagPurse || tag == TagUser;
}

}  // namespace

TFilterForm::TSearchTarget TFilterForm::SearchTarget() const
{
    TMyType& my = MyType();
    TMyTypeUi& ui = MyTypeUi();
    TDataGrid* view = my.CurrentView();
    const bool table = view && IsSearchedTableTag(view->Tag);
    // The kind record keeps the bases page's last kind grid while other
    // pages show: only the page on show tells which grid the user is in.
    const int page = ui.MainNotebook ? ui.MainNotebook->currentIndex() : -1;
    // On a table page only a searchable current view is searched; kind grids never are.
    if (page >= PageRashod && page <= PagePlan)
        return {table ? view : nullptr, nullptr};
    if (page == PageBase) {
        const int tab = ui.TabBase ? ui.TabBase->TabIndex() : 0;
        // Base tabs 2 and up search only the purse or user view; the lower tabs search the current
        // kind grid.
        if (tab >= 2)
            return {table && (view->Tag == TagPurse || view->Tag == TagUser) ? view : nullptr, nullptr};
        return {nullptr, my.CurrentVidView()};
    }
    // Other pages of an existing notebook have nothing to search. Without a notebook the current
    // view or kind grid is used.
    if (page >= 0)
        return {};
    return table ? TSearchTarget{view, nullptr} : TSearchTarget{nullptr, my.CurrentVidView()};
}

TDrawGrid* TFilterForm::SearchTargetGrid() const
{
    const TSearchTarget target = SearchTarget();
    if (target.View)
        return GridOf(target.View->Grid);
    if (target.Kinds)
        return GridOf(target.Kinds->Grid);
    return nullptr;
}

void TFilterForm::ClearSearchHighlight()
{
    TMyType& my = MyType();
    TMyTypeUi& ui = MyTypeUi();
    // The grid of the last search is preferred, so its marks go even after the user moved on.
    TDrawGrid* grid = ui.SearchGrid ? ui.SearchGrid.data() : SearchTargetGrid();
    my.SearchActive = false;
    my.SearchMatches.clear();
    my.SearchMatchIndex = -1;
    FHitsBuilt = false;
    if (grid)
        grid->InvalidateGrid();
    if (ui.ResultSeathLabel)
        ui.ResultSeathLabel->SetCaption(QString());
}

void TFilterForm::RunSearch()
{
    TMyType& my = MyType();
    TMyTypeUi& ui = MyTypeUi();
    const TSearchTarget target = SearchTarget();
    TDataGrid* view = target.View;
    TDataVidGrid* kinds = target.Kinds;
    const bool onTable = view != nullptr;
    if (!onTable && !kinds)
        return;
    const QString text = ui.SearchEdit ? ui.SearchEdit->text() : QString();
    const bool blank = !OperationsWithNumbers().IsNotBlank(text);
    // Hits are built only for a new search with text. FHitsBuilt keeps the list across Forward and
    // Back presses until ClearSearchHighlight resets it.
    if (!my.SearchActive && !blank) {
        const bool whole = ui.WholeCheckBox && ui.WholeCheckBox->isChecked();
        const bool caseFlag = ui.RegisterCheckBox && ui.RegisterCheckBox->isChecked();
        if (!FHitsBuilt) {
            my.SearchMatches = onTable ? SearchViewCells(*view, text, whole, caseFlag)
                                       : SearchKindCells(*kinds, text, whole, caseFlag);
            FFirstHit = my.SearchMatches.empty() ? -1 : 0;
            FHitsBuilt = true;
        }
        // Remembered so that stepping and clearing keep to the grid that was searched.
        ui.SearchGrid = onTable ? GridOf(view->Grid) : GridOf(kinds->Grid);
        my.SearchMatchIndex = -1;
        my.SearchActive = true;
    }
    if (ui.ResultSeathLabel)
        ui.ResultSeathLabel->show();
    // Blank text just returns. Text with no hits clears the marks, shows the no-hits text and
    // keeps "0" as the count.
    if (my.SearchMatches.empty()) {
        if (!blank) {
            ClearSearchHighlight();
            if (ui.ResultSeathLabel)
                ui.ResultSeathLabel->SetCaption(T(ModelTexts::SearchNoHits));
            FCountText = QStringLiteral("0");
        }
        return;
    }
    my.SearchMatchIndex = StepSearchHit(my.SearchMatchIndex, int(my.SearchMatches.size()), FDirection);
    TDrawGrid* grid = ui.SearchGrid;
    if (grid) {
        const int row = my.SearchMatches[size_t(my.SearchMatchIndex)].y();
        // Visible rows are estimated from the grid height, one title row off: height 200 with rows
        // 19 high gives 200 / 20 - 1 = 9. The grid scrolls only when the hit lies outside them.
        const int visible = grid->height() / (grid->RowHeights(0) + 1) - 1;
        if (row < grid->TopRow() || row >= grid->TopRow() + visible)
            grid->SetTopRow(row);
        grid->InvalidateGrid();
    }
    FCountText = QString::number(my.SearchMatches.size());
    if (ui.SearchEdit) {
        const QFontMetrics fm(ui.SearchEdit->font());
        // The long prefix is used only when its measuring text, the count and five spare digits
        // fit in the edit with 5 pixels to spare.
        const bool fits =
            fm.horizontalAdvance(T(ModelTexts::SearchHitsMeasure) + FCountText + QStringLiteral("00000")) + 5 <=
            ui.SearchEdit->width();
        FResultPrefix = T(fits ? ModelTexts::SearchHitsLong : ModelTexts::SearchHitsShort);
    } else {
        FResultPrefix = T(ModelTexts::SearchHitsShort);
    }
    if (ui.ResultSeathLabel)
        ui.ResultSeathLabel->SetCaption(FResultPrefix + FCountText);
}

void TFilterForm::SearchButtonClick(QAbstractButton* button)
{
    TMyTypeUi& ui = MyTypeUi();
    // Only the back button steps backwards; any other button, or none, steps forwards.
    FDirection = button && button == ui.SearchBackButton ? -1 : 1;
    RunSearch();
}

void TFilterForm::SearchEditKeyPress(QChar& key)
{
    // Enter (13) is consumed, by setting it to 0, and searches forwards.
    if (key == QChar(13)) {
        key = QChar(0);
        FDirection = 1;
        RunSearch();
    }
}

void TFilterForm::SearchOptionClick()
{
    // A changed option makes the built hits stale, so they are dropped.
    ClearSearchHighlight();
    if (TDrawGrid* grid = SearchTargetGrid())
        grid->InvalidateGrid();
}

void TFilterForm::SearchTextChange()
{
    // Each change drops the old hits and searches again when there is text, so the search follows
    // the typing.
    ClearSearchHighlight();
    TMyTypeUi& ui = MyTypeUi();
    if (ui.SearchEdit && OperationsWithNumbers().IsNotBlank(ui.SearchEdit->text()))
        RunSearch();
}

void TFilterForm::SearchEditEnter()
{
    TMyTypeUi& ui = MyTypeUi();
    // The edit button's Tag goes back to 0 along with the buttons disabled below.
    if (ui.PravkaButton)
        ui.PravkaButton->setProperty("Tag", 0);
    for (QAbstractButton* b : {ui.AddVidButton.data(), ui.DelVidButton.data(), ui.RenameVidButton.data(),
                               ui.BaseUserButton.data(), ui.ParolButton.data(), ui.DeleteButton.data(),
                               ui.PravkaButton.data()})
        if (b)
            b->setEnabled(false);
    if (!ui.MyMenu)
        return;
    // Menu items are found by caption with '&' removed, under the actions menu only.
    for (QAction* top : ui.MyMenu->actions()) {
        if (!top->menu() || top->text().remove(u'&') != T(ModelTexts::MenuActions))
            continue;
        for (QAction* a : top->menu()->actions()) {
            const QString t = a->text().remove(u'&');
            if (t == T(ModelTexts::MenuEditRecord) || t == T(ModelTexts::MenuDelete))
                a->setEnabled(false);
        }
    }
}

// -- the search panel's layout --------------------------------------------------------

TSearchLayout SearchControlsLayout(const TSearchMeasures& m)
{
    TSearchLayout l;
    // The edit takes two thirds of the box less margins: box 300 and margin 6 give 294 * 2 / 3 - 6
    // = 190.
    const int editWidth = std::max(0, (m.BoxWidth - m.Margin) * 2 / 3 - m.Margin);
    l.Edit = QRect(0, m.EditTop, editWidth, m.EditHeight);
    const int buttonLeft = editWidth + 10;
    // Buttons want 13 digits plus the text margin. When that runs past the box they shrink to the
    // width left beside the edit, never below 0.
    int buttonWidth = 13 * m.DigitWidth + m.TextMargin;
    if (buttonLeft + buttonWidth > m.BoxWidth)
        buttonWidth = std::max(0, m.BoxWidth - 2 * m.Margin - editWidth);
    l.Forward = QRect(buttonLeft, 0, buttonWidth, m.ButtonHeight);
    l.Back = QRect(buttonLeft, l.Forward.y() + m.ButtonHeight + 3, buttonWidth, m.ButtonHeight);
    l.ShortButtonCaptions = buttonWidth < m.ForwardTextWidth + 10;
    l.ShortBoxCaptions = editWidth < m.CaseMeasureWidth + 5;
    l.LongResultPrefix = m.HitsMeasureWidth + 5 <= editWidth;

    // What the box has left over spreads between the edit, the boxes and the label.
    const int d = m.BoxHeight - (m.EditHeight + m.WholeHeight + m.CaseHeight + m.LabelHeight);
    int e = d - 15;
    if (e < 0)
        e = d - 8;
    e = e < 0 ? 0 : e / 8;
    const int boxWidth = std::max(0, editWidth - 2);
    l.Whole = QRect(0, l.Edit.y() + l.Edit.height() + 2 * e, boxWidth, m.WholeHeight);
    l.Case = QRect(0, l.Whole.y() + l.Whole.height() + e, boxWidth, m.CaseHeight);
    l.Label = QPoint(l.Case.x(), l.Case.y() + l.Case.height() + e);
    l.LowerPanelMinHeight =
        m.CaptionLabelTop < 0 ? 200 : (l.Case.y() + 2 * m.CaseHeight) * 2 + 5 * m.CaptionLabelTop;
    // The two stacked buttons need their height too: the search group is
    // (panel height - 25) / 2 - 5 high.
    if (m.CaptionLabelTop >= 0) {
        // Solving group = (panel - 25) / 2 - 5 for the panel gives 2 * (group + 5) + 25, plus one
        // pixel.
        const int buttons = l.Back.y() + l.Back.height() + m.GroupChrome;
        l.LowerPanelMinHeight = std::max(l.LowerPanelMinHeight, 2 * (buttons + 5) + 25 + 1);
    }
    return l;
}

void TFilterForm::SetupSearchControls(QLineEdit* edit, QAbstractButton* forward, TLabelW* label, QCheckBox* caseBox,
                                      QCheckBox* wholeBox, QAbstractButton* back)
{
    if (!edit || !forward || !label || !caseBox || !wholeBox || !back)
        return;
    // The edit lies on the scroll box's inner widget.
    QScrollArea* box = nullptr;
    // The nearest scroll area among the edit's parents is the box; without one nothing is laid
    // out.
    for (QWidget* w = edit->parentWidget(); w && !box; w = w->parentWidget())
        box = qobject_cast<QScrollArea*>(w);
    if (!box)
        return;
    TMyTypeUi& ui = MyTypeUi();
    const QFontMetrics fm(edit->font());
    const QFontMetrics boxFm(caseBox->font());
    TSearchMeasures m;
    m.BoxWidth = box->width();
    m.BoxHeight = box->height();
    m.Margin = ui.LayoutMargin;
    m.TextMargin = ui.ButtonWidthMargin;
    // The state's button height is used when positive, otherwise the forward button's own.
    m.ButtonHeight = ui.ButtonHeight > 0 ? ui.ButtonHeight : forward->height();
    m.DigitWidth = QFontMetrics(forward->font()).horizontalAdvance(u'0');
    m.ForwardTextWidth = QFontMetrics(forward->font()).horizontalAdvance(T(ModelTexts::SearchForward));
    m.CaseMeasureWidth = boxFm.horizontalAdvance(T(ModelTexts::SearchCase) + QStringLiteral("0000"));
    m.HitsMeasureWidth = fm.horizontalAdvance(T(ModelTexts::SearchHitsMeasure) + QStringLiteral("00000"));
    m.EditTop = edit->y();
    m.EditHeight = edit->height();
    m.WholeHeight = wholeBox->height();
    m.CaseHeight = caseBox->height();
    m.LabelHeight = label->height();
    // The search group's caption label (made with the group captions).
    if (QWidget* group = box->parentWidget())
        m.GroupChrome = std::max(0, group->height() - box->height());
    if (QWidget* group = box->parentWidget())
        for (TLabelW* caption : group->findChildren<TLabelW*>(QString(), Qt::FindDirectChildrenOnly)) {
            m.CaptionLabelTop = caption->y();
            break;
        }
    const TSearchLayout l = SearchControlsLayout(m);

    edit->setGeometry(l.Edit);
    forward->setGeometry(l.Forward);
    back->setGeometry(l.Back);
    forward->setText(T(l.ShortButtonCaptions ? ModelTexts::SearchForwardShort : ModelTexts::SearchForward));
    back->setText(T(l.ShortButtonCaptions ? ModelTexts::SearchBackShort : ModelTexts::SearchBack));
    wholeBox->setGeometry(l.Whole);
    caseBox->setGeometry(l.Case);
    wholeBox->setText(T(l.ShortBoxCaptions ? ModelTexts::SearchWholeShort : ModelTexts::SearchWhole));
    caseBox->setText(T(l.ShortBoxCaptions ? ModelTexts::SearchCaseShort : ModelTexts::SearchCase));
    // No wider than the boxes above it: it must not cover the back button.
    label->setGeometry(l.Label.x(), l.Label.y(), l.Whole.width(), label->height());
    FResultPrefix = T(l.LongResultPrefix ? ModelTexts::SearchHitsLong : ModelTexts::SearchHitsShort);
    // The label is rewritten with the new prefix only while a search with hits is active.
    if (!FCountText.isEmpty() && FCountText != QStringLiteral("0") && MyType().SearchActive)
        label->SetCaption(FResultPrefix + FCountText);
    ui.LowerPanelMinHeight = l.LowerPanelMinHeight;
}
