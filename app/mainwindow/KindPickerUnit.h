#pragma once
// KindPickerUnit: the kind grids beside the expense, income and plan tables
// (Tags 5, 6, 10 and 11). A grid shows its kind table transposed: a column
// per kind, the kind's name as title and the names filed under it below.
//
// What the pickers guarantee:
// - A pick lands in the table on show when it belongs to the picker (the
//   expense kinds feed the expenses and the expense plans, the income kinds
//   the incomes and the income plans), by KindLogic's rules: Enter into the
//   table's current row, a double click into the row being edited in edit
//   mode, else into the last row, a drop into the last row. The editor then
//   opens on the row's sum. Every pick goes through WriteKindIntoRow, which
//   tells the host afterwards, so a pick follows the rules of a typed commit.
// - A drag starts only after the pointer moved along both axes from the
//   press; the grid keeps its selection while it runs; a drop whose panel
//   corner lies outside the table writes nothing.
// - Typing searches the names of the current kind (sorted ascending first);
//   a character that matches nothing is not kept; the match is painted as a
//   selection with its prefix underlined. The search ends when the grid is
//   left, a cell is selected or the mouse is pressed.
// - A click on a title sorts that kind's names (again: the other way) and
//   saves the kind table at once; a press on the border at the picker's top
//   only drags the border.
//
// The program state is reached through a few adapter routines in
// KindPickerUnit.cpp; the rest of the main window through IKindGridsHost.

#include "KindLogic.h"
#include "LabelW.h"
#include "vclControls.h"

#include <QFrame>
#include <QPoint>
#include <QPointer>
#include <QString>

class QPainter;
class QRect;
class TDataGrid;
class TDataVidGrid;
class TDrawGrid;

class TKindPickerClass {
public:
    // -- set-up --------------------------------------------------------------------
    // Makes a grid one of the pickers (its Tag, no fixed column, one title
    // row) and wires its handlers.
    void AttachKindGrid(TDrawGrid* kindGrid, int tag);
    // The picker's columns and rows follow its kind table (after a load, and
    // when the bases page changed the kinds).
    void SyncKindGrid(TDrawGrid* kindGrid, const TDataVidGrid& kinds);
    // The four pickers of the state object.
    void SyncAllKindGrids();

    // -- handlers ---------------------------------------------------------------------
    void KindGridEnter(TDrawGrid* kindGrid);
    void KindGridExit(TDrawGrid* kindGrid);
    void KindGridSelectCell(TDrawGrid* kindGrid, int col, int row, bool& canSelect);
    void KindGridDrawCell(TDrawGrid* kindGrid, QPainter& canvas, int col, int row, const QRect& rect);
    void KindGridMouseDown(TDrawGrid* kindGrid, TMouseButton button, TShiftState shift, int x, int y);
    void KindGridMouseMove(TDrawGrid* kindGrid, int x, int y);
    void KindGridMouseUp(TDrawGrid* kindGrid, TMouseButton button);
    void ExpenseKindKeyPress(TDrawGrid* kindGrid, QChar& key);
    void IncomeKindKeyPress(TDrawGrid* kindGrid, QChar& key);
    void ExpenseKindDblClick(TDrawGrid* kindGrid);
    void IncomeKindDblClick(TDrawGrid* kindGrid);
    void PlanKindDblClick(TDrawGrid* kindGrid);

    // -- routines ----------------------------------------------------------------------
    // Enter, Escape or a typed character on an expense or income picker.
    void ApplyKindByKey(TDrawGrid* kindGrid, TDataGrid& view, const QString& kind, const QString& name, QChar key);
    // The same on a plan's picker.
    void ApplyPlanKindByKey(TDrawGrid* kindGrid, TDataGrid& view, QChar key, const QString& text,
                            const QString& kind);
    // A double click picked the kind grid's current cell.
    void ApplyKindByDoubleClick(TDrawGrid* kindGrid, TDataGrid& view);
    // The one write of a pick into a table row (see KindLogic's WriteKindPick):
    // the cells written are repainted, the grid keeps its empty last row and
    // the host applies the commit's rules (an Enter pick is re-sorted).
    // Returns the grid row that shows the row afterwards; -1 when the view
    // takes no picks.
    int WriteKindIntoRow(TDataGrid& view, int gridRow, TKindPickWay way, const TKindPick& pick);
    // A mouse move over a picker with the drag armed.
    void DragKindToTable(TDrawGrid* kindGrid, int x, int y);
    // A left press on a title, away from the border at the grid's top (y:
    // client coordinates), sorts that kind's names.
    void KindTitleMouseDown(TDrawGrid* kindGrid, TMouseButton button, int col, int row, int y);
    // Sorts the names of one kind (the same kind again: the other way), saves
    // the kind table and repaints every grid of it.
    void KindTitleClick(TDataVidGrid& kinds, int col);
    void TypeAheadInKindGrid(TDrawGrid* kindGrid, QChar key);

    // -- state -------------------------------------------------------------------------
    // "Исправить запись" opened an editor on a table page: a double click
    // fills that row. Cleared when a picker is left.
    void SetEditRecordFlag(bool on) { FEditRecord = on; }
    bool EditRecordFlag() const { return FEditRecord; }
    const TTypeAhead& TypeAhead() const { return FTypeAhead; }
    bool Dragging() const { return FDragging; }
    // The table grid a picker was entered from; cleared by a drag and by the
    // kind grids of the bases page.
    TDrawGrid* MarkedGrid() const { return FMarkedGrid; }
    void SetMarkedGrid(TDrawGrid* grid) { FMarkedGrid = grid; }
    // The label that shows the type-ahead prefix, and the panel a drag moves.
    TLabelW* HintLabel() const { return FHint; }
    QFrame* DragPanel() const { return FDragPanel; }

private:
    // Enter or a character on a picker, for the pickers of expenses (and their
    // plans) or of incomes (and theirs).
    void KindKeyPress(TDrawGrid* kindGrid, QChar& key, int operationTag);
    void ClearTypeAhead(TDrawGrid* kindGrid);
    void ShowHint(TDrawGrid* kindGrid, const QString& text);
    void HideHint();
    void FinishDrag(TDrawGrid* kindGrid);
    void OpenSumEditor(TDataGrid& view, int gridRow, bool numberBox);

    TTypeAhead FTypeAhead;
    bool FSelectingMatch = false;  // the type-ahead moves the selection itself
    bool FEditRecord = false;
    QPointer<TDrawGrid> FMarkedGrid;
    // The press and the drag.
    QPoint FPressed{-1, -1};       // (column, row) of the last press
    QString FDraggedKind;
    QString FDraggedName;
    bool FArmed = false;
    bool FDragging = false;
    QPointF FPressPoint;
    QPointer<QFrame> FDragPanel;
    QPointer<TLabelW> FDragLabel;
    QPointer<TLabelW> FHint;
};

// The global instance (asserts when the unit has not started).
TKindPickerClass& KindPickerClass();

// Counted unit start-up.
void KindPickerUnit_Initialize();
void KindPickerUnit_Finalize();
