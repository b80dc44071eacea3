#pragma once
// AnalisPanel: TAnalisClass, the analysis page (page 4 of the main notebook)
// with its widgets: the period pickers, the mode, format and chart-kind
// boxes on a top panel, the chart and the result grid (Tag 50) in the
// page's lower panel, the grid's hint and the names chooser.
//
// What it guarantees:
//  - the page is self-contained: the main window hands it its parent widgets
//    (TAnalisHost) and calls the entry points BuildNameChooser,
//    BuildAnalysisPanel, ComputeAnalysis and DrawChart; the tables are read
//    through TAnalysisSources, and ProgramAnalisState() is the one place that
//    reaches into the program's state object;
//  - a change of period, mode or format recomputes; a change of chart kind
//    only redraws; choosing the names mode opens the chooser instead, and its
//    "Отмена" or closing puts the previous mode back;
//  - the result is kept once (Result()) and mirrored into the analysis view
//    record ("analis_grid") after every computation or sort, which the export
//    and the saving read; the grid paints from it and the chart is loaded
//    from it, so row i of the grid is point i + 1 of the chart and its pie
//    colour;
//  - loading the settings never runs a change handler: the name chooser does
//    not open by itself and nothing is computed;
//  - the pie's refusal of negative values is told once per choice of period,
//    mode and format, not on every redraw.
// GUI thread only.

#include "AnalisUnit.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QFrame;
class QPainter;
class QWidget;
class TAnalisChoiceForm;
class TComboBox;
class TDataGrid;
class TDateTimePicker;
class TDrawGrid;
class TIniStorage;
class TLabelW;
class TPelmarkGraph;
struct TSettingsValues;

// What the main window gives the page. Every pointer may be nil where the
// page can do without (tests build it on bare widgets).
struct TAnalisHost {
    QWidget* MainForm = nullptr;      // disabled while the chooser is open; the chooser centres over it
    QWidget* TopParent = nullptr;     // the top panel's parent (the main form)
    QWidget* TopReference = nullptr;  // the top panel takes its left, top and width (the tool bar)
    QWidget* ChartPanel = nullptr;    // the page's lower panel: chart and result grid
    TLabelW* NoDataLabel = nullptr;   // AnalisLabel1
    QWidget* Notebook = nullptr;      // the no-data label is centred in it
    TLabelW* CaptionLabel = nullptr;  // shows the page caption after a computation
    TDrawGrid* ExpensesGrid = nullptr;  // the result grid takes its options, row height and font size
    QString IconFolder;               // holds Icons/; empty: the program's folder
    // The main window's rule for its lower panel and notebook on the analysis
    // page; DrawChart runs it before it fits the chart to the page.
    std::function<void()> LayoutAroundPage;
};

// What the page takes from and leaves in the program state.
struct TAnalisState {
    TAnalysisSources Sources;
    const TMemTable* ExpenseKinds = nullptr;  // field 0 kind, fields 1.. names
    TDataGrid* ResultView = nullptr;          // "analis_grid"
    int Margin = 0;
    TColor SelectionColor = clHighlight;
    TColor InactiveSelectionColor = clBtnFace;
    // One of the two in-place edit boxes has the focus (the grid's
    // selection is then painted white).
    bool EditorFocused = false;
    // Records the built controls in the state object.
    std::function<void(const class TAnalisClass&)> Publish;
};
// The one place that reads the state object for the page.
TAnalisState ProgramAnalisState();

class TAnalisClass : public QObject {
    Q_OBJECT
public:
    TAnalisClass();
    ~TAnalisClass() override;

    // The three choice boxes (their Tags 0, 2 and 1).
    QPointer<TComboBox> ModeCombo;
    QPointer<TComboBox> ChartKindCombo;
    QPointer<TComboBox> FormatCombo;

    // -- building (once each; later calls do nothing) ----------------------------
    void BuildNameChooser(const TAnalisHost& host);
    void BuildAnalysisPanel(const TAnalisHost& host);

    // -- entry points ------------------------------------------------------------
    // Recomputes for the current period, mode and format, fills the grid and
    // the view record, and draws the chart (or shows the no-data text).
    void ComputeAnalysis();
    // Loads the chart from the result and lays chart and grid out in the
    // lower panel (after a computation, a sort, and on the window's resize).
    void DrawChart();
    // Sorts the result (see SortAnalysisRows) and redraws grid and chart.
    void SortResults(int column, bool ascending);

    // -- handlers ----------------------------------------------------------------
    void ModeComboChange(QObject* sender);
    void RecomputeClick();
    // The chart kind alone: 1 bars, 2 lines, anything else the pie.
    void ChartKindChange();
    // A click on the result grid's title row: the same column again reverses
    // the order, another column sorts ascending.
    void ResultTitleClick(int column);
    void ResultMouseMove(int x, int y);
    void ResultTopLeftChanged();
    void ResultDrawCell(QPainter& canvas, int col, int row, const QRect& rect);
    QString ResultCellText(int gridRow, int column) const;

    // -- the chooser ---------------------------------------------------------------
    // TAnalisClass::SelectAllNames, DeselectAllNames and LayoutChooser are
    // the chooser form's own (TAnalisChoiceForm::SetAllChecked, LayoutChooser).
    void OpenNameChooser();
    void AcceptNames();
    void CancelNames();

    // -- settings ("Analis" of the settings file) ----------------------------------
    TAnalisSettings CurrentSettings() const;
    // Sets the pickers and boxes without running a handler: a text that is no
    // date leaves its picker as it is, a text that is no item selects item 0.
    void ApplySettings(const TAnalisSettings& settings);
    // The same through the values the settings host passes around (the
    // settings file's "Analis" section is read and written with the rest of
    // the file): TAnalisClass::SaveSettings and LoadSettings.
    void CollectSettings(TSettingsValues& values) const;
    void ApplySettings(const TSettingsValues& values);
    // After a restore replaced the base: the mode box back to its first item
    // (no handler; the page computes when it is shown next).
    void ResetModeChoice();

    // -- what the page shows -------------------------------------------------------
    bool IsPercent() const;
    int Mode() const;
    const TAnalysisResult& Result() const { return FResult; }
    bool HasAnalysisData() const { return FResult.HasData; }
    const QString& AnalysisTitle() const { return FResult.Title; }
    const QString& PageCaption() const { return FCaption; }
    QWidget* TopPanel() const;
    TDateTimePicker* DateFrom() const;
    TDateTimePicker* DateTo() const;
    TPelmarkGraph* Graph() const;
    QWidget* GridPanel() const;
    TDrawGrid* ResultGrid() const;
    QFrame* HintPanel() const;
    TLabelW* HintLabel() const;
    TLabelW* CaptionLabel() const;
    TAnalisChoiceForm* ChoiceForm() const { return FChooser.get(); }
    // Computations run so far (tests and the benchmark tell a recompute from a redraw).
    int ComputeCount() const { return FComputeCount; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TAnalysisParams CurrentParams() const;
    void PlaceTopPanel(bool initial);
    // The chart kind beside the mode when the panel is narrow: smaller gaps,
    // then narrower choices, never cut at the panel's edge.
    void FitChoices();
    void ApplyChartKind(bool tellRefusal);
    void LayoutChart();
    void CenterNoDataLabel();
    void ShowNoData();
    void CloseChooser();

    TAnalisHost FHost;
    QPointer<QWidget> FKindLabel;
    int FChoiceWidth = 0;  // the mode and format boxes' width when there is room
    QPointer<QWidget> FTopPanel;
    QPointer<TDateTimePicker> FDateFrom;
    QPointer<TDateTimePicker> FDateTo;
    QPointer<TPelmarkGraph> FGraph;
    QPointer<QWidget> FGridPanel;
    QPointer<TDrawGrid> FGrid;
    QPointer<QFrame> FHintPanel;
    QPointer<TLabelW> FHintLabel;
    std::unique_ptr<TAnalisChoiceForm> FChooser;

    TAnalysisResult FResult;
    TAnalysisParams FParams;   // of the result shown
    QString FCaption;
    int FLastMode = 0;         // the mode last chosen
    int FSavedMode = 0;        // the mode before the chooser opened
    int FComputeCount = 0;
    int FSortColumn = 2;
    bool FSortAscending = false;
    bool FDrawing = false;
    // The choice the pie's refusal was last told for.
    bool FRefusalTold = false;
    TAnalysisParams FRefusalParams;
};

// The page's one instance between the unit's start and end (counted).
TAnalisClass& AnalisClass();
bool AnalisClassStarted();
void AnalisPanel_Initialize();
void AnalisPanel_Finalize();
