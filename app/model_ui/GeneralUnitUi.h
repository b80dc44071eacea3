#pragma once
// GeneralUnitUi: TGeneralUiClass, the widget half of the shared table-view
// handlers: painting a cell from the tables, the four in-place editors and
// the grid navigation, the page layout and the row-action buttons, the
// totals grids under a table.
//
// The class has no fields: the bookkeeping it shows lives in TMyType, the
// widgets in TMyTypeUi. It decides nothing the model decides: cell texts,
// row upkeep and totals are TGeneralClass's (GeneralUnit.h), and the
// numbers of the layout are CellLogic's. Grid rows are 1-based (row 0 is
// the title row).

#include <QPoint>
#include <QString>
#include <QStringList>
#include <vector>

class QAbstractButton;
class QLineEdit;
class QPainter;
class QRect;
class QWidget;
class TComboBox;
class TDataGrid;
class TDataVidGrid;
class TDateTimePicker;
class TDrawGrid;
class TLabelW;

class TGeneralUiClass {
public:
    // The empty last row of the grid's table (TGeneralClass::RefreshGrid by its Tag).
    void RefreshGrid(const TDrawGrid* grid);
    // Mouse-down on the purse list: no selection, the table grid gets the focus.
    void ListBoxPurseMouseDown();
    // The names of the purse table's rows with a non-blank name, in table order.
    QStringList PurseNames() const;
    // The purse list and the base purse box hold those names, the base purse
    // selected: every road that names, renames, deletes or reloads purses
    // ends here (IModelView::PurseNamesChanged).
    void ShowPurseNames();
    // Fits the totals, purse balance and filter totals grids to what the
    // totals of view hold (totalsView: whose totals are shown).
    void FitTotalsGrids(const TDataGrid& view, const TDataGrid& totalsView);

    // -- drawing (GeneralUnitCells.cpp) ------------------------------------------
    // Paints one cell from the tables; the grids' OnDrawCell calls it.
    // ownRecord: the table's own record rather than the current view.
    void DrawCell(TDrawGrid* grid, QPainter& canvas, int col, bool ownRecord, int row, const QRect& rect);
    void DrawBaseNameCell(TDrawGrid* grid, QPainter& canvas, int col, int row, const QRect& rect);
    void DrawSearchMatchCell(TDrawGrid* grid, QPainter& canvas, int col, bool caseFlag, bool wholeWord,
                             const QString& search, int row, const QRect& rect, const QString& cellText);
    void DrawSelectedMatchCell(TDrawGrid* grid, QPainter& canvas, int col, const QString& match,
                               const QString& cellText, int row, const QRect& rect);
    uint32_t ResolveColor(uint32_t color);
    void SetLabelCaption(TLabelW* label, const QString& text);

    // -- in-place editors and navigation (GeneralUnitEditors.cpp) -----------------
    void OpenCellEditor(TDrawGrid* grid, int col, const QString& key, bool continueFlag, int row);
    void StartCellEdit(int tag, bool continueFlag, const QString& key);
    void ShowEditBox(TDrawGrid* grid, QLineEdit* box, const QString& key, bool continueFlag, int row, int col);
    void ShowComboBox(TDrawGrid* grid, TComboBox* combo, QChar letter, int row, int col);
    void ShowDatePicker(TDrawGrid* grid, TDateTimePicker* picker, int row, int col);
    void HideEditors();
    void SelectCell(TDrawGrid* grid, int row, int col);
    void SelectNextCell(TDrawGrid* grid);
    void AdvanceAfterEdit(TDrawGrid* grid);
    int FirstBlankColumn(TDrawGrid* grid, int row);
    void MoveSelectionByKey(TDrawGrid* grid, int key);
    void SelectLastRowStart(TDrawGrid* grid);
    void CellChanged(TDrawGrid* grid);
    void ScrollGridToCurrent(TDrawGrid* grid);
    void ScrollShownKindGrid();
    // The picker takes the focus on the kind and name the view's current row
    // names; false (nothing done) when the row names none the kinds hold.
    bool ShowKindOfCell(TDataVidGrid& kinds, TDataGrid& view, TDrawGrid* kindGrid);
    void SelectKindColumnEnd(TDataVidGrid& kinds, int col, TDrawGrid* grid);
    void SelectKindEntry(TDataVidGrid& kinds, const QString& kind, bool searchFlag, const QString& name);
    void CancelEditRecordMode(int col, int row);
    bool IsNextCellToFill(int tag);

    // -- page layout and row-action buttons (GeneralUnitLayout.cpp) ---------------
    void LayoutTablePage(TDataGrid& view);
    void ApplyColumnWeights(TDataGrid& view);
    void RescaleColumnWidths(TDataGrid& view);
    // The main window's width less the page panel: what the tables' column
    // widths are made for.
    int TablesWidth() const;
    // Widths the user chose (read or dragged): kept for the tables' width of now.
    void KeepColumnWidths(TDataGrid& view, const std::vector<int>& widths);
    // The kept widths for a tables' width; the weights when none are kept.
    void FitKeptWidths(TDataGrid& view, int oldWidth, int newWidth);
    // What the settings keep of a grid's widths: the kept widths as they
    // are, with the tables' width they are made for (madeFor, 0 when not
    // known), whatever width the window or a page not laid out since has.
    // Never rescaled here: a rescale rounds, and rounded twice a width
    // comes back a pixel off at every maximise and restore.
    std::vector<int> WidthsToStore(const TDataGrid& view, int& madeFor) const;
    // A kind grid moved by the user: its place is the one its page keeps.
    void KindGridMoved(const QWidget* kindGrid);
    void RescaleAllColumnWidths();
    void LayoutTableWithKindGrid(TDrawGrid* table, TDrawGrid* kindGrid, QWidget* titlePanel);
    void LayoutDebtPage(TDrawGrid* debts, TDrawGrid* repayments, QWidget* title1, QWidget* title2);
    void HideEditorsKeepFocus(TDrawGrid* grid);
    void ArrangePanelControls(QWidget* panel, QWidget* a, QWidget* b, QWidget* c, QWidget* d);
    void ArrangeRecordButtons();
    void FitControlHeight(QWidget* control, const QString& caption);
    void FitButtonWidth(QAbstractButton* button);
    void UpdateCommandsForPage(int page);
    TLabelW* CreateCaptionLabel(QWidget* parent, const QString& text);
    void CreateGroupCaptions();
    void CenterForm(QWidget* mainForm, QWidget* form);
    void AlignPanelToNotebook();
};

// Holds the tool bar's arrangement for the scope of a change that takes
// many roads to the commands (a page switch: the grid entered, the tab
// shown, the page's own commands): they set the commands at once, and the
// bar is laid out once, when the last hold ends, with the state then.
class TToolBarHold {
public:
    TToolBarHold();
    ~TToolBarHold();
    TToolBarHold(const TToolBarHold&) = delete;
    TToolBarHold& operator=(const TToolBarHold&) = delete;
};

// The cell (column, grid row) an editor was last placed over by
// ShowEditBox, ShowComboBox or ShowDatePicker; (-1, -1) for one never placed.
// Its commit goes to that cell, wherever the grid's current cell went
// meanwhile (the wheel, a click, a message box).
QPoint EditorCell(const QWidget* editor);

// The global instance (asserts when the unit has not started).
TGeneralUiClass& GeneralUi();

// Counted unit start-up, after GeneralUnit.
// A scroll box's content as high as its visible children reach, so that
// what does not fit scrolls instead of being cut.
void FitScrollContentHeight(QWidget* content);
// The filter totals across their box: columns for the count they have now
// (the debts page has three), centred vertically.
void FitFilterTotalsGrid(TDrawGrid* filter);

void GeneralUnitUi_Initialize();
void GeneralUnitUi_Finalize();

// Installs the widgets as the model's IModelView for the program's run (the
// totals grids, the purse total label, the purse list); the program's
// start-up calls it once the framework units are up.
void InstallModelViewUi();
void RemoveModelViewUi();
