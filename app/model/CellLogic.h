#pragma once
// CellLogic: the decisions behind cell drawing, the in-place editors, grid
// navigation and the page layout, as plain functions over numbers and texts,
// so they are tested without widgets. TGeneralUiClass applies them to the
// grids; the decisions in colours and keys are CellPaint's (app/model_ui).

#include <QChar>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

class TMemTable;

// ---------------------------------------------------------------------------
// Cell texts and colours

// The text a field shows when reading it raises (damaged record, bad UTF-8).
QString CellErrorText();
// The text of a column the row has no field for (or a title without caption).
QString CellDamagedText();

// The users grid's type column: "1" administrator, "0" ordinary user; other
// texts as stored.
QString UserTypeText(const QString& stored);
// A purse rate or balance as shown: parsed, rounded to 2 digits, written
// with "," (the stored text when it is no number).
QString PurseNumberText(const QString& stored);

// How a debt row is marked.
enum class TCellMark { None, Grey, Red };

// The sort marker's triangle in the header cell: direction 1 points down,
// 0 up. The first edge (points 0-1) is the light one.
std::array<QPoint, 3> SortMarkerPoints(const QRect& cell, int direction);

// Where the search text is found in the cell text (0-based), -1 when not:
// case-insensitive unless caseFlag; with wholeWord only where the match is
// not inside a longer word. Also serves as TGeneralClass::FindMatchPosition.
int FindMatchIn(const QString& cellText, const QString& search, bool caseFlag, bool wholeWord);

// ---------------------------------------------------------------------------
// Editors and navigation

// The column layout codes of the editable grids; empty for other Tags.
QString EditLayoutByTag(int tag);

enum class TCellEditorKind { None, Combo, Date, Number, Text, Kind, User };
// The editor a layout letter opens (P writes the user's name, V ties the cell
// to the kind grid).
TCellEditorKind EditorForLetter(QChar letter);

// The typed key the numeric box starts with: kept when it reads as a number
// or is "=" or "("; empty otherwise.
QString KeyForNumberBox(const QString& key);

// A date cell opens on its date only when it is exactly 10 characters and a
// date; otherwise on today.
bool PickerTakesCellDate(const QString& text);

// Grid navigation over ColCount columns and RowCount rows (row 0 the title).
// One column right; from the last column to column 0 of the next row (on the
// last row to column 0 of the same row).
QPoint NextCell(QPoint cell, int colCount, int rowCount);
// One column right; from the last column to column 0 of the next row; on the
// last row to the first blank column of that row (-1 counts as 0).
QPoint AdvanceCell(QPoint cell, int colCount, int rowCount, int firstBlankColumn);
// The top row that keeps the current row in view.
int TopRowForCurrent(int gridHeight, int titleRowHeight, int rowCount, int currentRow, int topRow);

// Where a table's rows name their kind (the first "V" column of its layout):
// expense kinds as the kind there and the name in the next column, income
// kinds as the picked name alone (kindCol -1, nameCol the "V" column). False
// for a table whose rows name no kind.
bool KindColumnsOf(int tag, int& kindCol, int& nameCol);

// A kind table shown transposed: a column per kind (at least one), a row per
// level of names under the title; inputRow: one empty row more to type a new
// name into (the bases page's grids).
struct TKindGridSize {
    int Cols = 1;
    int Rows = 2;
    friend bool operator==(const TKindGridSize&, const TKindGridSize&) = default;
};
TKindGridSize KindGridSize(const TMemTable* kinds, bool inputRow);

// ---------------------------------------------------------------------------
// Page layout

// Width of each column: unit = (gridWidth - margin) / sum of weights (whole
// division), width = unit x weight.
std::vector<int> ColumnWidthsByWeights(int gridWidth, int margin, const std::vector<int>& weights);
// Kept widths scaled from the old grid width to the new one; an excess over
// newWidth - margin is taken evenly from every column.
std::vector<int> RescaleWidths(const std::vector<int>& widths, int oldWidth, int newWidth, int margin);
// Columns narrower than they need (their title, their longest fixed value)
// take the difference from the columns with room to spare, the most spare
// room first; the total stays while the spare room lasts.
std::vector<int> WidenToNeeds(std::vector<int> widths, const std::vector<int>& needs);

// The lower panel's boxes: A totals, B filter choice, C filter totals, D search.
struct TPanelBoxes {
    QRect A, B, C, D;
    bool OnlySearch = false;  // the bases page: only D is shown
};
// page is the main notebook page (PageDolg, PageBase ...).
TPanelBoxes PanelBoxRects(int page, int panelWidth, int panelHeight, int buttonHeight);
// The filter choice (B) at least filterWidth wide: the totals (A) and the
// search (D, with C under it) give up the difference, half each, keeping
// their 10-pixel gaps; A never below totalsWidth.
TPanelBoxes WidenFilterBox(TPanelBoxes boxes, int filterWidth, int totalsWidth);
// The search (D, with C under it) at least searchWidth wide: the totals (A)
// give up the difference, never below totalsWidth.
TPanelBoxes WidenSearchBox(TPanelBoxes boxes, int searchWidth, int totalsWidth);
// The narrowest search box whose edit (two thirds of it) holds a check box
// of checkWidth and whose last third a button of buttonWidth.
int SearchBoxWidth(int checkWidth, int buttonWidth, int margin);

// Lefts of a row of buttons 10 pixels apart, the first at 10.
std::vector<int> ButtonLefts(const std::vector<int>& widths);
// The width a button gets for its caption.
int FitButtonWidth(const QString& caption, int zeroWidth, int margin);

// The row-action captions: Pravka (by its Tag), Delete, AddVid, DelVid, RenameVid.
QStringList RecordButtonCaptions(bool editing, bool shortCaptions);

// A form centred on the main form, clamped at 0.
QPoint CenterFormPos(const QRect& mainForm, const QSize& form);
