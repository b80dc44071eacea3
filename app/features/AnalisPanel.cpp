// The analysis page's widgets: see AnalisPanel.h.
#include "AnalisPanel.h"

#include "AnalisNameChooser.h"
#include "AnalisTexts.h"
#include "AmountText.h"
#include "CellLogic.h"
#include "LabelW.h"
#include "ModelTexts.h"
#include "MyTypeUi.h"
#include "MyTypeUnit.h"
#include "PelmarkGraph.h"
#include "SaveLoadBase.h"
#include "kdIniStorage.h"
#include "kdTextLiteral.h"
#include "vclControls.h"
#include "vclForms.h"
#include "vclGrids.h"
#include "wpExceptions.h"
#include "wpFileUtils.h"

#include <QApplication>
#include <QGuiApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace {

// Each key is passed through T, keeping array order. N comes from the array's type, so no count is
// passed.
template <size_t N>
QStringList Items(const char16_t* const (&items)[N])
{
    QStringList list;
    for (const char16_t* item : items)
        list << T(item);
    return list;
}

QDate DateOfSerial(double serial)
{
    // The date is turned into text by DateText and parsed back with the picker's format. The QDate
    // is valid only if that text parses in that format.
    return QDate::fromString(DateText(serial), QLatin1String(TDateTimePicker::DateFormat));
}

double SerialOf(const QDate& date)
{
    double serial = 0;
    // An invalid date leaves the serial at 0.
    if (date.isValid())
        EncodeDateSerial(date.year(), date.month(), date.day(), serial);
    return serial;
}

// A label of the top panel at (x, y), sized to its text.
TLabelW* AddLabel(QWidget* parent, const QString& text, int x, int y, bool bold)
{
    auto* label = new TLabelW(parent);
    if (bold) {
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
    }
    label->SetTextW(text);
    // The label is sized before it is placed, so callers can position the controls below it from
    // its height.
    label->AdjustSize();
    label->move(x, y);
    return label;
}

// Under a label: one pixel left of it, 3 pixels below it.
QPoint UnderLabel(const QWidget* label)
{
    // Example: a label at (8, 5) that is 16 high gives (7, 24).
    return QPoint(label->x() - 1, label->y() + label->height() + 3);
}

// The single page instance. AnalisPanel_Initialize and AnalisPanel_Finalize create and free it
// under the count GInitCount.
TAnalisClass* GAnalisClass = nullptr;
int GInitCount = 0;

} // namespace

// ---------------------------------------------------------------------------
// The program state

TAnalisState ProgramAnalisState()
{
    // Nothing is cached: editor focus, colours and margin are read afresh on each call, so callers
    // see the current values.
    TMyType& my = MyType();
    TMyTypeUi& ui = MyTypeUi();
    TAnalisState s;
    s.Sources = AnalysisSourcesOf(my);
    s.ExpenseKinds = my.VidRashodView.Table.get();
    s.ResultView = &my.AnalisView;
    s.Margin = ui.LayoutMargin;
    s.SelectionColor = TColor(ui.SelectedCellColor);
    s.InactiveSelectionColor = TColor(ui.SelectedCellFontColor);
    s.EditorFocused = (ui.TextEdit && ui.TextEdit->hasFocus()) || (ui.NumberEdit && ui.NumberEdit->hasFocus());
    // Only non-null pointers are copied, so a page that has built just its chooser leaves the
    // panel fields as they were.
    s.Publish = [](const TAnalisClass& page) {
        // What the page has built so far; the rest stays as it is.
        TMyTypeUi& state = MyTypeUi();
        if (page.DateFrom())
            state.AnalisDateFrom = page.DateFrom();
        if (page.DateTo())
            state.AnalisDateTo = page.DateTo();
        if (page.TopPanel())
            state.AnalisPagePanel = page.TopPanel();
        if (page.Graph())
            state.AnalisGraph = page.Graph();
        if (page.ChoiceForm())
            state.AnalisChoiceForm = page.ChoiceForm();
        if (page.CaptionLabel())
            state.AnalisCaptionLabel = page.CaptionLabel();
    };
    return s;
}

// ---------------------------------------------------------------------------
// Building

TAnalisClass::TAnalisClass() = default;

TAnalisClass::~TAnalisClass()
{
    // The page's own widgets go with it: their handlers point here.
    delete FTopPanel.data();
    delete FGraph.data();
    delete FGridPanel.data();
}

QWidget* TAnalisClass::TopPanel() const { return FTopPanel; }
TDateTimePicker* TAnalisClass::DateFrom() const { return FDateFrom; }
TDateTimePicker* TAnalisClass::DateTo() const { return FDateTo; }
TPelmarkGraph* TAnalisClass::Graph() const { return FGraph; }
QWidget* TAnalisClass::GridPanel() const { return FGridPanel; }
TDrawGrid* TAnalisClass::ResultGrid() const { return FGrid; }
QFrame* TAnalisClass::HintPanel() const { return FHintPanel; }
TLabelW* TAnalisClass::HintLabel() const { return FHintLabel; }
TLabelW* TAnalisClass::CaptionLabel() const { return FHost.CaptionLabel; }

void TAnalisClass::BuildNameChooser(const TAnalisHost& host)
{
    // The chooser is built at most once. The host is kept only if the panel is not built yet, so
    // BuildAnalysisPanel's host takes precedence.
    if (FChooser)
        return;
    if (!FTopPanel)
        FHost = host;
    // An empty icon folder falls back to the program folder.
    const QString folder = host.IconFolder.isEmpty() ? GetProgramFolder() : host.IconFolder;
    FChooser = std::make_unique<TAnalisChoiceForm>(folder);
    // The font is set before any Fill, so FStep is measured with the main form's font, or with the
    // application font if there is no main form.
    FChooser->setFont(host.MainForm ? host.MainForm->font() : QApplication::font());
    FChooser->OnAccept = [this] { AcceptNames(); };
    FChooser->OnCancel = [this] { CancelNames(); };
    // Closed by its window: the boxes are gone, the previous mode comes back.
    FChooser->OnClosed = [this] { CancelNames(); };
    // Publishing comes last, so the program state sees the new chooser.
    const TAnalisState state = ProgramAnalisState();
    if (state.Publish)
        state.Publish(*this);
}

void TAnalisClass::BuildAnalysisPanel(const TAnalisHost& host)
{
    if (FTopPanel)
        return;
    // The assertion is followed by a plain return, so a build in which the assertion does not stop
    // still leaves the page unbuilt.
    KD_ASSERT(host.TopParent && host.ChartPanel, "the analysis page needs its parent widgets");
    if (!host.TopParent || !host.ChartPanel)
        return;
    FHost = host;
    const TAnalisState state = ProgramAnalisState();
    const int margin = state.Margin;

    // The top panel with the period and the three choices.
    auto* top = new QFrame(host.TopParent);
    top->setObjectName(QStringLiteral("AnalisPagePanel"));
    top->setFrameStyle(QFrame::Panel | QFrame::Raised);
    // The panel stays hidden here. PlaceTopPanel sizes it, and per its comment the main window
    // sets its height and top when it shows the page.
    top->hide();
    FTopPanel = top;
    TLabelW* fromLabel = AddLabel(top, T(ModelTexts::AnalisStartDate), 8, 5, true);
    FDateFrom = new TDateTimePicker(top);
    FDateFrom->setGeometry(QRect(UnderLabel(fromLabel), QSize(170, 20)));
    TLabelW* toLabel = AddLabel(top, T(ModelTexts::AnalisEndDate), 8, FDateFrom->y() + FDateFrom->height() + 5, true);
    FDateTo = new TDateTimePicker(top);
    FDateTo->setGeometry(QRect(UnderLabel(toLabel), QSize(170, 20)));
    // Both pickers start at today, giving a one-day period until the user or ApplySettings changes
    // them.
    const QDate today = DateOfSerial(TodayDate());
    FDateFrom->SetDate(today);
    FDateTo->SetDate(today);

    const QFontMetrics fm(top->font());
    const QString tail = T(AnalisTexts::WidthSampleTail);
    const QStringList modes = Items(ModelTexts::AnalisModeItems);
    const QStringList formats = Items(ModelTexts::AnalisFormatItems);
    const QStringList kinds = Items(ModelTexts::AnalisChartKindItems);
    // Each choice is a drop-down list with its first item selected, tagged 0, 1 or 2, and placed
    // under its label at the given width.
    auto combo = [&](const QWidget* label, int width, const QStringList& items, int tag) {
        auto* box = new TComboBox(top);
        box->SetStyle(csDropDownList);
        box->SetItems(items);
        box->SetItemIndex(0);
        box->SetTag(tag);
        box->setGeometry(QRect(UnderLabel(label), QSize(width, box->sizeHint().height())));
        return box;
    };
    // The mode and format lists share this width: the text of mode item amPlanNotes plus a sample
    // tail, plus the margin. QStringList::value gives an empty string for an index out of range.
    const int choiceWidth = fm.horizontalAdvance(modes.value(amPlanNotes) + tail) + margin;
    TLabelW* modeLabel = AddLabel(top, T(ModelTexts::AnalisByLabel), FDateFrom->geometry().right() + 1 + 20,
                                  fromLabel->y(), false);
    ModeCombo = combo(modeLabel, choiceWidth, modes, 0);
    TLabelW* formatLabel = AddLabel(top, T(ModelTexts::AnalisFormatLabel), modeLabel->x(), toLabel->y(), false);
    FormatCombo = combo(formatLabel, choiceWidth, formats, 1);
    TLabelW* kindLabel = AddLabel(top, T(ModelTexts::AnalisChartKindLabel), ModeCombo->geometry().right() + 1 + 20,
                                  fromLabel->y(), false);
    // The chart-kind list is sized from the text of its item 1 plus the tail.
    ChartKindCombo = combo(kindLabel, fm.horizontalAdvance(kinds.value(1) + tail) + margin, kinds, 2);
    FKindLabel = kindLabel;
    FChoiceWidth = choiceWidth;

    // All five controls recompute through ModeComboChange, which treats only the mode list in a
    // special way.
    FDateFrom->OnChange = [this](QObject* sender) { ModeComboChange(sender); };
    FDateTo->OnChange = [this](QObject* sender) { ModeComboChange(sender); };
    ModeCombo->OnChange = [this](QObject* sender) { ModeComboChange(sender); };
    FormatCombo->OnChange = [this](QObject* sender) { ModeComboChange(sender); };
    ChartKindCombo->OnChange = [this](QObject* sender) { ModeComboChange(sender); };
    // Closing the format list recomputes the analysis. Closing the kind list only applies the
    // chart kind again, without recomputing.
    FormatCombo->OnCloseUp = [this](QObject*) { RecomputeClick(); };
    ChartKindCombo->OnCloseUp = [this](QObject*) { ChartKindChange(); };
    PlaceTopPanel(true);
    // With this filter the panel follows the reference widget's moves and resizes through
    // PlaceTopPanel(false).
    if (host.TopReference)
        host.TopReference->installEventFilter(this);

    // The chart, hidden until there is something to show.
    QWidget* lower = host.ChartPanel;
    FGraph = new TPelmarkGraph(lower);
    FGraph->setObjectName(QStringLiteral("AnalisGraph"));
    FGraph->ClearData();
    FGraph->SetShowLegend(false);
    FGraph->hide();
    // The hover box's font: the size of the expenses grid's font, in points.
    const QWidget* fontSource = host.ExpensesGrid ? static_cast<QWidget*>(host.ExpensesGrid) : lower;
    const QFont gridFont = fontSource->font();
    // pointSize is -1 for a font set in pixels; pixels are then turned into points at the widget's
    // logical DPI. Example: 13 px at 96 DPI gives round(9.75) = 10. The max keeps a zero DPI from
    // dividing.
    FGraph->SetInfoFontSize(gridFont.pointSize() > 0
                                ? gridFont.pointSize()
                                : qRound(gridFont.pixelSize() * 72.0 / std::max(1, fontSource->logicalDpiY())));

    // The result grid on a borderless panel beside it.
    FGridPanel = new QWidget(lower);
    FGridPanel->setObjectName(QStringLiteral("AnalisGridPanel"));
    FGridPanel->hide();
    FGrid = new TDrawGrid(FGridPanel);
    FGrid->setObjectName(QStringLiteral("AnalisGrid"));
    // These counts are only a start: ComputeAnalysis sets the column count from the mode.
    FGrid->SetColCount(4);
    FGrid->SetRowCount(100);
    FGrid->SetFixedCols(0);
    FGrid->SetTabStop(false);
    if (host.ExpensesGrid) {
        // The options and row height are copied from the expenses grid so the two grids look
        // alike.
        FGrid->SetOptions(host.ExpensesGrid->Options());
        FGrid->SetDefaultRowHeight(host.ExpensesGrid->DefaultRowHeight());
    }
    FGrid->SetFixedColor(ToQColor(clGradientInactiveCaption));
    FGrid->SetScrollBars(ssBoth);
    FGrid->SetTag(TagAnalis);
    FGrid->OnDrawCell = [this](TDrawGrid*, QPainter& canvas, int col, int row, const QRect& rect, TGridDrawState) {
        ResultDrawCell(canvas, col, row, rect);
    };
    FGrid->OnMouseMove = [this](QObject*, TShiftState, int x, int y) { ResultMouseMove(x, y); };
    FGrid->OnTopLeftChanged = [this](QObject*) { ResultTopLeftChanged(); };
    FGrid->OnMouseDown = [this](QObject*, TMouseButton button, TShiftState, int x, int y) {
        // col and row start at -1, so unless MouseToCell sets them the click sorts nothing. Only a
        // left click on title row 0 sorts.
        int col = -1;
        int row = -1;
        FGrid->MouseToCell(x, y, col, row);
        if (button == mbLeft && row == 0 && col >= 0)
            ResultTitleClick(col);
    };
    // The shared result view is reset and then bound to this grid. EnsureStores runs before
    // AttachGrid.
    if (TDataGrid* view = state.ResultView) {
        view->Tag = TagAnalis;
        view->Total = 0;
        view->SumCol = 10;
        view->RowMap.clear();
        view->FileName = QStringLiteral("analis_grid");
        view->EnsureStores();
        AttachGrid(*view, FGrid);
        view->SetGridRowCount(100);
    }
    if (host.NoDataLabel) {
        QFont f = host.NoDataLabel->font();
        f.setPixelSize(11);
        host.NoDataLabel->setFont(f);
    }
    if (lower) {
        // The lower panel takes the grid's colour.
        QPalette p = lower->palette();
        p.setColor(QPalette::Window, FGrid->Color());
        lower->setPalette(p);
        lower->setAutoFillBackground(true);
        lower->installEventFilter(this);
    }

    // The hint over cut cells: the mouse passes through it to the grid.
    FHintPanel = new QFrame(FGrid->Viewport());
    FHintPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    FHintPanel->setAutoFillBackground(true);
    QPalette hp = FHintPanel->palette();
    hp.setColor(QPalette::Window, Qt::white);
    FHintPanel->setPalette(hp);
    FHintPanel->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The hint is one default row high.
    FHintPanel->resize(FHintPanel->width(), FGrid->DefaultRowHeight());
    FHintPanel->hide();
    FHintLabel = new TLabelW(FHintPanel);
    FHintLabel->SetColor(clWhite);
    FHintLabel->SetParentColor(false);
    FHintLabel->move(1, 2);

    if (state.Publish)
        state.Publish(*this);
}

void TAnalisClass::PlaceTopPanel(bool initial)
{
    QWidget* top = FTopPanel;
    if (!top)
        return;
    // The main window sets the panel's height and top when it shows the
    // page; at first it is as high as its controls need.
    int height = top->height();
    if (initial) {
        // The initial height is the lowest direct child's bottom plus 5. Example: a child ending
        // at y 69 gives 74.
        int contentBottom = 0;
        for (QWidget* w : top->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            contentBottom = std::max(contentBottom, w->geometry().bottom() + 1);
        height = contentBottom + 5;
    }
    QWidget* ref = FHost.TopReference;
    if (!ref) {
        top->resize(top->width(), height);
        return;
    }
    QPoint at = ref->pos();
    // The reference's position is relative to its own parent. When the parents differ, it is
    // mapped through global coordinates into the panel's parent.
    if (top->parentWidget() && ref->parentWidget() && ref->parentWidget() != top->parentWidget())
        at = top->parentWidget()->mapFromGlobal(ref->parentWidget()->mapToGlobal(at));
    // Only the first placement takes the reference's top. Later calls keep the top the main window
    // set and follow only x and width.
    top->setGeometry(at.x(), initial ? at.y() : top->y(), ref->width(), height);
    FitChoices();
}

void TAnalisClass::FitChoices()
{
    if (!FTopPanel || !ModeCombo || !FormatCombo || !ChartKindCombo || !FKindLabel)
        return;
    const int room = FTopPanel->width() - 6;
    const int kindWidth = std::max(ChartKindCombo->width(), FKindLabel->width());
    int width = FChoiceWidth;
    int gap = 20;
    // The gap is shrunk first, down to 6, and then the shared width, but never below either list's
    // minimum hint. Example: room 494, x 198, width 200 and kind 120 give over 44. The gap drops
    // 14 to 6, leaving over 30, and the width becomes 170.
    int over = ModeCombo->x() + width + gap + kindWidth - room;
    if (over > 0) {
        const int less = std::min(over, gap - 6);
        gap -= less;
        over -= less;
    }
    if (over > 0) {
        // Narrower, but still as wide as the choice on show needs.
        const int least = std::max(ModeCombo->minimumSizeHint().width(), FormatCombo->minimumSizeHint().width());
        width = std::max(least, width - over);
    }
    // The width is always worked out again from FChoiceWidth, so widening the panel brings back
    // the full width.
    ModeCombo->resize(width, ModeCombo->height());
    FormatCombo->resize(width, FormatCombo->height());
    const int left = ModeCombo->x() + width + gap;
    FKindLabel->move(left, FKindLabel->y());
    ChartKindCombo->move(left, ChartKindCombo->y());
}

// ---------------------------------------------------------------------------
// Computing and drawing

int TAnalisClass::Mode() const
{
    // The index is clamped into the valid modes, so no selection (-1) reads as mode 0.
    return ModeCombo ? std::clamp(ModeCombo->ItemIndex(), 0, AnalysisModeCount - 1) : 0;
}

bool TAnalisClass::IsPercent() const
{
    // Any format item after the first counts as percent.
    return FormatCombo && FormatCombo->ItemIndex() > 0;
}

TAnalysisParams TAnalisClass::CurrentParams() const
{
    TAnalysisParams p;
    p.Mode = Mode();
    p.Percent = IsPercent();
    p.Today = TodayDate();
    // A missing picker stands for today.
    p.StartDate = FDateFrom ? SerialOf(FDateFrom->Date()) : p.Today;
    p.EndDate = FDateTo ? SerialOf(FDateTo->Date()) : p.Today;
    // The name filter applies only in names mode while the chooser holds name boxes. After the
    // chooser window is closed its boxes are freed, so no filter is used.
    p.UseNameFilter = p.Mode == amNames && FChooser && FChooser->HasNameChecks();
    if (p.UseNameFilter)
        p.TickedNames = FChooser->TickedNames();
    return p;
}

void TAnalisClass::ComputeAnalysis()
{
    if (!FGrid)
        return;
    const TAnalisState state = ProgramAnalisState();
    FParams = CurrentParams();
    ++FComputeCount;
    FResult = ComputeAnalysisResult(state.Sources, FParams);
    FCaption = AnalysisCaption(FParams.Mode, FParams.StartDate, FParams.EndDate);
    // The incomes by kind stay in key order; every other result comes by amount, largest first.
    FSortColumn = FParams.Mode == amIncomeKinds ? 1 : 2;
    FSortAscending = FParams.Mode == amIncomeKinds;
    FGrid->SetColCount(AnalysisColumnCount(FParams.Mode));
    if (state.ResultView) {
        StoreAnalysisResult(FResult, *state.ResultView);
        state.ResultView->SortColumn = FSortColumn;
        // SortDirection is 1 for ascending and 0 for descending, the same encoding SortResults
        // uses.
        state.ResultView->SortDirection = FSortAscending ? 1 : 0;
    } else {
        // Without a view, the grid gets one title row plus the rows, or 2 rows when there is no
        // data.
        FGrid->SetRowCount(FResult.HasData ? int(FResult.Rows.size()) + 1 : 2);
    }
    if (FHintPanel)
        FHintPanel->hide();
    // The label is cleared first. ShowNoData then fills it, and DrawChart leaves it empty.
    if (FHost.NoDataLabel)
        FHost.NoDataLabel->SetTextW(QString());
    if (FResult.HasData)
        DrawChart();
    else
        ShowNoData();
    if (FHost.CaptionLabel)
        FHost.CaptionLabel->SetTextW(FCaption);
    FGrid->InvalidateGrid();
}

void TAnalisClass::ShowNoData()
{
    if (FGraph)
        FGraph->hide();
    if (FGridPanel)
        FGridPanel->hide();
    if (FHost.NoDataLabel) {
        FHost.NoDataLabel->SetTextW(FResult.NoDataText);
        FHost.NoDataLabel->AdjustSize();
    }
    CenterNoDataLabel();
}

void TAnalisClass::DrawChart()
{
    // FDrawing stops re-entry. LayoutAroundPage and the chart layout can resize the chart panel,
    // and while the flag is set eventFilter skips its own relayout.
    if (!FGraph || !FGrid || FDrawing || !FResult.HasData)
        return;
    FDrawing = true;
    if (FHost.LayoutAroundPage)
        FHost.LayoutAroundPage();
    FillAnalysisGraph(*FGraph, FResult);
    LayoutChart();
    // The pie's refusal of negative values is told once per choice.
    const bool tell = !(FRefusalTold && FRefusalParams == FParams);
    ApplyChartKind(tell);
    CenterNoDataLabel();
    FGrid->InvalidateGrid();
    FDrawing = false;
}

void TAnalisClass::LayoutChart()
{
    QWidget* panel = FGraph ? FGraph->parentWidget() : nullptr;
    if (!panel || !FGridPanel || !FGrid)
        return;
    // The chart and grid geometry are derived from the panel's current size.
    const TAnalysisChartGeometry g = AnalysisChartGeometry(panel->width(), panel->height());
    FGraph->SetShowLegend(false);
    FGraph->setGeometry(g.Graph);
    FGraph->FitToControl();
    FGraph->show();
    FGridPanel->setGeometry(g.GridPanel);
    FGrid->setGeometry(g.Grid);
    std::vector<int> widths = AnalysisColumnWidths(FParams.Mode, FGrid->width(), ProgramAnalisState().Margin);
    // Every title whole ("№/цвет" in a narrow first column).
    const QStringList titles = AnalysisCaptions(FParams.Mode, FParams.Percent);
    const QFontMetrics fm(FGrid->font());
    std::vector<int> needs;
    for (size_t c = 0; c < widths.size(); ++c)
        needs.push_back(fm.horizontalAdvance(titles.value(int(c))) + 8);
    // Each column is widened to fit its title text plus 8 pixels. Widths are applied only up to
    // the grid's current column count.
    widths = WidenToNeeds(widths, needs);
    for (size_t c = 0; c < widths.size() && int(c) < FGrid->ColCount(); ++c)
        FGrid->SetColWidths(int(c), widths[c]);
    FGridPanel->show();
}

void TAnalisClass::ApplyChartKind(bool tellRefusal)
{
    if (!FGraph || !FResult.HasData)
        return;
    const int kind = ChartKindCombo ? ChartKindCombo->ItemIndex() : 0;
    // Item 1 shows bars and item 2 lines; any other index means pie. With negatives and no
    // telling, the chart is left as it is.
    if (kind == 1) {
        FGraph->ShowBars();
    } else if (kind == 2) {
        FGraph->ShowLines();
    } else if (!FGraph->HasNegatives()) {
        FGraph->ShowPie();
    } else if (tellRefusal) {
        // The chart refuses with its message and stays as it is.
        FRefusalTold = true;
        FRefusalParams = FParams;
        FGraph->ShowPie();
    }
}

void TAnalisClass::ChartKindChange()
{
    if (!FResult.HasData)
        return;
    // A kind chosen by the user always tells the refusal again.
    ApplyChartKind(true);
    if (FGrid)
        FGrid->InvalidateGrid();
}

void TAnalisClass::CenterNoDataLabel()
{
    TLabelW* label = FHost.NoDataLabel;
    if (!label || !label->parentWidget())
        return;
    QWidget* parent = label->parentWidget();
    QWidget* ref = FHost.Notebook ? FHost.Notebook : parent;
    // The notebook's horizontal centre, or the parent's when there is no notebook, is mapped into
    // the label's parent coordinates. Only x changes.
    const int centre = parent->mapFromGlobal(ref->mapToGlobal(QPoint(ref->width() / 2, 0))).x();
    label->move(centre - label->width() / 2, label->y());
}

void TAnalisClass::SortResults(int column, bool ascending)
{
    if (!FResult.HasData)
        return;
    FSortColumn = column;
    FSortAscending = ascending;
    // The rows are sorted, stored back into the shared view and redrawn.
    SortAnalysisRows(FResult, column, ascending);
    if (TDataGrid* view = ProgramAnalisState().ResultView) {
        StoreAnalysisResult(FResult, *view);
        view->SortColumn = column;
        view->SortDirection = ascending ? 1 : 0;
    }
    // The chart follows the rows, so that row i keeps the colour of point i + 1.
    DrawChart();
    if (FGrid)
        FGrid->InvalidateGrid();
}

void TAnalisClass::ResultTitleClick(int column)
{
    // The valid columns depend on the mode the result was computed with.
    if (column < 0 || column >= AnalysisColumnCount(FParams.Mode))
        return;
    // Clicking the same column flips the direction, and a new column starts ascending. Example:
    // column 2 descending, clicked again, turns ascending.
    SortResults(column, column == FSortColumn ? !FSortAscending : true);
}

// ---------------------------------------------------------------------------
// The handlers

void TAnalisClass::ModeComboChange(QObject* sender)
{
    // Choosing names opens the chooser without computing. The mode in force before is saved in
    // FSavedMode for a cancel, and FLastMode follows every change.
    if (ModeCombo && sender == ModeCombo.data()) {
        const int index = ModeCombo->ItemIndex();
        if (index == amNames) {
            FSavedMode = FLastMode;
            OpenNameChooser();
        } else {
            ComputeAnalysis();
        }
        FLastMode = index;
        return;
    }
    ComputeAnalysis();
}

void TAnalisClass::RecomputeClick()
{
    ComputeAnalysis();
}

// ---------------------------------------------------------------------------
// The result grid

QString TAnalisClass::ResultCellText(int gridRow, int column) const
{
    return AnalysisCellText(FResult, gridRow, column, FParams.Percent);
}

void TAnalisClass::ResultDrawCell(QPainter& canvas, int col, int row, const QRect& rect)
{
    if (!FGrid)
        return;
    const TAnalisState state = ProgramAnalisState();
    TAnalysisCellStyle style;
    // Only the grid's current cell counts as selected.
    style.Selected = row == FGrid->Row() && col == FGrid->Col();
    // The focus decides among three cases: the grid itself, one of the edit boxes, or anywhere
    // else.
    style.Focus = FGrid->hasFocus()       ? TFocusPlace::Grid
                  : state.EditorFocused ? TFocusPlace::EditBox
                                        : TFocusPlace::Elsewhere;
    style.FixedColor = FromQColor(FGrid->FixedColor());
    style.SelectionColor = state.SelectionColor;
    style.InactiveSelectionColor = state.InactiveSelectionColor;
    style.Percent = FParams.Percent;
    // Pie colours are passed only while a visible chart is a pie, so the cells can show the
    // matching colours.
    if (FGraph && !FGraph->isHidden() && FGraph->Graph().GraphType == gtPie)
        style.PieColors = &FGraph->ColorList();
    const TCellColors colors = AnalysisCellColors(FResult, row, col, style);
    canvas.setBrush(ToQColor(colors.Background));
    canvas.setPen(ToQColor(colors.Text));
    // The text starts 2 pixels in from the cell's left and top edges.
    TextRect(canvas, rect, rect.left() + 2, rect.top() + 2, ResultCellText(row, col), true);
}

void TAnalisClass::ResultMouseMove(int x, int y)
{
    if (!FGrid || !FHintPanel || !FHintLabel)
        return;
    int col = -1;
    int row = -1;
    FGrid->MouseToCell(x, y, col, row);
    // The text is measured in the grid's font. AnalysisHintShown decides from that width and the
    // column's width whether the hint appears.
    const QString text = col >= 0 && row >= 0 ? ResultCellText(row, col) : QString();
    const int width = QFontMetrics(FGrid->font()).horizontalAdvance(text);
    if (col < 0 || row < 0 || !AnalysisHintShown(FResult, row, col, width, FGrid->ColWidths(col))) {
        FHintPanel->hide();
        return;
    }
    const QRect cell = FGrid->CellRect(col, row);
    FHintLabel->SetTextW(text);
    FHintLabel->AdjustSize();
    // The hint is the text width plus half the margin wide, and as high as title row 0.
    FHintPanel->setGeometry(cell.left(), cell.top(), width + ProgramAnalisState().Margin / 2, FGrid->RowHeights(0));
    FHintPanel->show();
    FHintPanel->raise();
}

void TAnalisClass::ResultTopLeftChanged()
{
    // The hint sits at a cell's position, so scrolling hides it.
    if (FHintPanel)
        FHintPanel->hide();
    if (FGrid)
        FGrid->InvalidateGrid();
}

// ---------------------------------------------------------------------------
// The chooser

void TAnalisClass::OpenNameChooser()
{
    // The chooser is built on first use with the stored host.
    if (!FChooser)
        BuildNameChooser(FHost);
    const TAnalisState state = ProgramAnalisState();
    FChooser->SetMargin(state.Margin);
    // Each opening refills the boxes from the current kinds table, all ticked.
    FChooser->Fill(state.ExpenseKinds);
    if (QWidget* main = FHost.MainForm) {
        QScreen* screen = main->screen() ? main->screen() : QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->availableGeometry() : main->frameGeometry();
        // The chooser is centred on the main window within the screen's available area. Without a
        // screen the main window's frame is used as the area.
        FChooser->move(CenteredPosition(FChooser->frameGeometry().size(), main->frameGeometry(), area));
    }
    // A window of its own, with the main window out of reach until it is
    // done with: kept above it, and modal for it.
    if (FHost.MainForm)
        FHost.MainForm->setEnabled(false);
    FChooser->ShowOver(FHost.MainForm);
    // The chooser is laid out again after it is shown, once its real size is known.
    FChooser->LayoutChooser();
}

void TAnalisClass::CloseChooser()
{
    // The chooser is hidden, not closed, so its boxes and ticks survive.
    if (FChooser && FChooser->isVisible())
        FChooser->hide();
    if (QWidget* main = FHost.MainForm) {
        // This undoes the disabling in OpenNameChooser and gives the main window the focus back.
        main->setEnabled(true);
        main->activateWindow();
        main->setFocus(Qt::OtherFocusReason);
    }
}

void TAnalisClass::AcceptNames()
{
    // The computation runs before the chooser is hidden, while TickedNames still reads its boxes.
    ComputeAnalysis();
    CloseChooser();
}

void TAnalisClass::CancelNames()
{
    CloseChooser();
    // The mode from before the chooser opened comes back. Setting it in code runs no change
    // handler, so nothing is recomputed.
    FLastMode = FSavedMode;
    if (ModeCombo)
        ModeCombo->SetItemIndex(FSavedMode);
}

// ---------------------------------------------------------------------------
// Settings

TAnalisSettings TAnalisClass::CurrentSettings() const
{
    TAnalisSettings s;
    const double today = TodayDate();
    // Without pickers, the period runs from 30 days ago to today.
    s.DataS = FDateFrom ? FDateFrom->Text() : DateText(today - 30);
    s.DataDo = FDateTo ? FDateTo->Text() : DateText(today);
    s.Vid = ModeCombo ? ModeCombo->Text() : T(ModelTexts::AnalisModeItems[0]);
    s.Format = FormatCombo ? FormatCombo->Text() : T(ModelTexts::AnalisFormatItems[0]);
    s.VidChart = ChartKindCombo ? ChartKindCombo->Text() : T(ModelTexts::AnalisChartKindItems[0]);
    return s;
}

void TAnalisClass::ApplySettings(const TAnalisSettings& s)
{
    // Every control is set in code, which runs no change handler.
    double serial = 0;
    if (FDateFrom && ParseDateText(s.DataS, serial))
        FDateFrom->SetDate(DateOfSerial(serial));
    if (FDateTo && ParseDateText(s.DataDo, serial))
        FDateTo->SetDate(DateOfSerial(serial));
    if (ModeCombo) {
        // The saved text is matched against the items. FLastMode and FSavedMode follow, so a later
        // cancel returns to the loaded mode.
        ModeCombo->SetItemIndex(AnalysisChoiceIndex(s.Vid, ModeCombo->Items()));
        FLastMode = FSavedMode = ModeCombo->ItemIndex();
    }
    if (FormatCombo)
        FormatCombo->SetItemIndex(AnalysisChoiceIndex(s.Format, FormatCombo->Items()));
    if (ChartKindCombo)
        ChartKindCombo->SetItemIndex(AnalysisChoiceIndex(s.VidChart, ChartKindCombo->Items()));
}

void TAnalisClass::CollectSettings(TSettingsValues& v) const
{
    const TAnalisSettings s = CurrentSettings();
    v.DataS = s.DataS;
    v.DataDo = s.DataDo;
    v.Vid = s.Vid;
    v.Format = s.Format;
    v.VidChart = s.VidChart;
}

void TAnalisClass::ApplySettings(const TSettingsValues& v)
{
    ApplySettings(TAnalisSettings{v.DataS, v.DataDo, v.Vid, v.Format, v.VidChart});
}

void TAnalisClass::ResetModeChoice()
{
    if (ModeCombo)
        ModeCombo->SetItemIndex(0);
    // Both remembered modes go back to 0 along with the list.
    FLastMode = FSavedMode = 0;
}

// ---------------------------------------------------------------------------
// Following the main window

bool TAnalisClass::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::Resize || type == QEvent::Move) {
        // The top panel follows every move or resize of the reference widget. The chart panel lays
        // out again only on a resize, and only when not already drawing.
        if (watched == FHost.TopReference)
            PlaceTopPanel(false);
        else if (watched == FHost.ChartPanel && type == QEvent::Resize && !FDrawing) {
            if (FResult.HasData)
                LayoutChart();
            CenterNoDataLabel();
        }
    }
    // The filter never consumes an event.
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// The unit's instance

TAnalisClass& AnalisClass()
{
    KD_ASSERT(GAnalisClass != nullptr, "the analysis page is not started");
    return *GAnalisClass;
}

bool AnalisClassStarted()
{
    return GAnalisClass != nullptr;
}

void AnalisPanel_Initialize()
{
    // Only the first call creates the page; later calls only raise the count.
    if (GInitCount++ == 0)
        GAnalisClass = new TAnalisClass;
}

void AnalisPanel_Finalize()
{
    // The page is freed when the count returns to zero. A call at zero does nothing.
    if (GInitCount > 0 && --GInitCount == 0) {
        delete GAnalisClass;
        GAnalisClass = nullptr;
    }
}
