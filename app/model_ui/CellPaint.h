#pragma once
// CellPaint: the decisions of the cell painting and the grid keys that are
// made in colours and virtual keys, as plain functions, so they are tested
// without painting. The rest of the decisions are CellLogic's (app/model).

#include "CellLogic.h"

#include "vclColors.h"

#include <QPoint>

class QAbstractButton;

// Where the keyboard focus is while a cell is painted.
enum class TFocusPlace { Grid, EditBox, Elsewhere };

struct TCellColors {
    TColor Background = clWhite;
    TColor Text = clBtnText;
};

// Step 7 of the cell painting: title row, selected cell by focus place,
// other cells by the debt mark.
TCellColors CellColors(bool titleRow, bool selected, TFocusPlace focus, TCellMark mark, TColor fixedColor,
                       TColor selectionColor, TColor selectionColor2);

// Arrow keys (VK_LEFT .. VK_DOWN). needEmptyRow tells VK_DOWN on the last row,
// where the empty row is ensured first; the move itself is computed for the
// row count given.
QPoint MoveCellByKey(QPoint cell, int key, int colCount, int rowCount, bool* needEmptyRow = nullptr);

// The toolkit's Tag of a tool-bar button (a dynamic property "Tag"; 0 unset).
int ButtonTag(const QAbstractButton* button);
void SetButtonTag(QAbstractButton* button, int tag);
