/*
 * Decides the colours a grid cell is painted with and where an arrow key moves the current cell,
 * and reads and writes a button's integer "Tag" property. All of these are free functions that
 * share no state, so they can be called without a grid or a painter.
 */
#include "CellPaint.h"

#include "winKeys.h"

#include <QAbstractButton>
#include <QVariant>

TCellColors CellColors(bool titleRow, bool selected, TFocusPlace focus, TCellMark mark, TColor fixedColor,
                       TColor selectionColor, TColor selectionColor2)
{
    TCellColors c;
    if (titleRow) {
        c.Background = fixedColor;
        c.Text = clBtnText;
        return c;
    }
    if (selected) {
        switch (focus) {
        case TFocusPlace::Grid:
            c.Background = selectionColor;
            c.Text = clHighlightText;
            break;
        case TFocusPlace::EditBox:
            c.Background = clWhite;
            c.Text = clBtnText;
            break;
        case TFocusPlace::Elsewhere:
            c.Background = selectionColor2;
            c.Text = clBtnText;
            break;
        }
        return c;
    }
    c.Background = clWhite;
    // An unselected cell's text colour follows its debt mark: Grey and Red each get their own
    // colour, and None gets the button text colour.
    c.Text = mark == TCellMark::Grey ? TColor(0x808080) : mark == TCellMark::Red ? TColor(clRed) : clBtnText;
    return c;
}

QPoint MoveCellByKey(QPoint cell, int key, int colCount, int rowCount, bool* needEmptyRow)
{
    if (needEmptyRow)
        *needEmptyRow = false;
    switch (key) {
    case VK_LEFT:
        if (cell.x() > 0)
            cell.rx()--;
        break;
    case VK_UP:
        // Row 0 is the title row, so VK_UP stops at row 1: from (2,1) the cell stays at (2,1).
        if (cell.y() > 1)
            cell.ry()--;
        break;
    case VK_RIGHT:
        if (cell.x() < colCount - 1)
            cell.rx()++;
        break;
    case VK_DOWN:
        // The flag is raised on the last row even though the move itself does not happen there.
        // With rowCount 5 and y 4, the flag becomes true and y stays 4. The caller then grows the
        // grid and asks again.
        if (needEmptyRow && cell.y() >= rowCount - 1)
            *needEmptyRow = true;
        if (cell.y() < rowCount - 1)
            cell.ry()++;
        break;
    default:
        break;
    }
    return cell;
}

int ButtonTag(const QAbstractButton* button)
{
    // A null button reads 0, the same as an unset property, because an invalid QVariant converts
    // to 0.
    return button ? button->property("Tag").toInt() : 0;
}

void SetButtonTag(QAbstractButton* button, int tag)
{
    if (button)
        button->setProperty("Tag", tag);
}
