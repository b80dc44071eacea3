// TGeneralUiClass: cell drawing. The grids hold no data; every cell is
// painted here from the text TGeneralClass reads from the table rows when
// the grid asks for it.
#include "GeneralUnitUi.h"

#include "CellLogic.h"
#include "CellPaint.h"
#include "GeneralUnit.h"
#include "ModelTexts.h"
#include "MyTypeUi.h"

#include "LabelW.h"
#include "kdTextLiteral.h"
#include "vclColors.h"
#include "vclForms.h"
#include "vclGrids.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>

namespace {

QColor Q(TColor c)
{
    return ToQColor(c);
}

} // namespace

// Values below 0x1000000 are returned unchanged. Larger values go through ToQColor, and the result
// is repacked with red in the low byte and blue in bits 16–23, so QColor(255,0,0) becomes
// 0x0000FF.
uint32_t TGeneralUiClass::ResolveColor(uint32_t color)
{
    if (color < 0x1000000u)
        return color;
    const QColor c = ToQColor(color);
    return uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16;
}

void TGeneralUiClass::SetLabelCaption(TLabelW* label, const QString& text)
{
    if (label)
        label->SetTextW(text);
}

void TGeneralUiClass::DrawCell(TDrawGrid* grid, QPainter& canvas, int col, bool ownRecord, int row,
                               const QRect& rect)
{
    // A null grid or the repayment grid is not painted by this method.
    if (!grid || grid->Tag() == TagVozvrat)
        return;
    TMyType& my = MyType();
    TMyTypeUi& ui = MyTypeUi();
    TGeneralClass& general = GeneralClass();
    const int tag = grid->Tag();
    const QString text = general.CellText(tag, col, ownRecord, row);

    // Every grid paints its text in the expenses grid's font when that grid exists.
    if (TDrawGrid* expenses = GridOf(my.RashodView.Grid))
        canvas.setFont(expenses->font());

    // The kind grid's own type-ahead match, not the search box's text.
    if (IsKindTag(tag) && my.KindSearchActive && my.KindSearchCell == QPoint(col, row)) {
        DrawSelectedMatchCell(grid, canvas, col, my.KindSearchPrefix, text, row, rect);
        return;
    }

    // A debt mark is looked up only for tables whose traits flag Debts and only when a view is
    // found for the tag and record. Every other cell keeps None.
    TCellMark mark = TCellMark::None;
    if (TableTraits(tag).Debts)
        if (TDataGrid* view = general.DrawViewByTag(tag, ownRecord))
            mark = TCellMark(general.DebtMark(*view, row));

    TFocusPlace focus = TFocusPlace::Elsewhere;
    if (grid->hasFocus())
        focus = TFocusPlace::Grid;
    else if ((ui.TextEdit && ui.TextEdit->hasFocus()) || (ui.NumberEdit && ui.NumberEdit->hasFocus()))
        focus = TFocusPlace::EditBox;
    // Row 0 never counts as selected, because it is the title row.
    const bool selected = row != 0 && grid->Col() == col && grid->Row() == row;
    // FixedColor is a QColor, so it is packed into TColor order (red in the low byte) before
    // CellColors compares and returns it.
    const TColor fixed = TColor(grid->FixedColor().red()) | TColor(grid->FixedColor().green()) << 8 |
                         TColor(grid->FixedColor().blue()) << 16;
    const TCellColors colors = CellColors(row == 0, selected, focus, mark, fixed, TColor(ui.SelectedCellColor),
                                          TColor(ui.SelectedCellFontColor));
    canvas.setBrush(Q(colors.Background));
    canvas.setPen(Q(colors.Text));
    // Background and text are painted first, so a search highlight drawn below paints over this
    // plain cell.
    TextRect(canvas, rect, rect.left() + 2, rect.top() + 2, text, true);
    canvas.setBackgroundMode(Qt::TransparentMode);

    if (my.SearchActive && ui.SearchGrid == grid && ui.SearchEdit)
        DrawSearchMatchCell(grid, canvas, col, ui.RegisterCheckBox && ui.RegisterCheckBox->isChecked(),
                            ui.WholeCheckBox && ui.WholeCheckBox->isChecked(), ui.SearchEdit->text(), row, rect,
                            text);

    // Everything after this point concerns only the title row: the sort marker on the column the
    // table is sorted by.
    if (row != 0)
        return;
    int sortCol = 0;
    int direction = 1;
    // Sortable tables take the column and direction from their data view, and other tables from
    // their kind view. When neither is found, column 0 with direction 1 gets the marker.
    if (TableTraits(tag).Sortable) {
        if (const TDataGrid* view = general.DrawViewByTag(tag, ownRecord)) {
            sortCol = view->SortColumn;
            direction = view->SortDirection;
        }
    } else if (const TDataVidGrid* kinds = my.KindViewByTag(tag)) {
        sortCol = kinds->SortColumn;
        direction = kinds->SortDirection;
    }
    if (col != sortCol)
        return;
    // The three points make a triangle whose first edge is drawn in the highlight colour and the
    // other two in the shadow colour.
    const std::array<QPoint, 3> p = SortMarkerPoints(rect, direction);
    canvas.setPen(Q(clBtnHighlight));
    canvas.drawLine(p[0], p[1]);
    canvas.setPen(Q(clBtnShadow));
    canvas.drawLine(p[1], p[2]);
    canvas.drawLine(p[2], p[0]);
}

void TGeneralUiClass::DrawBaseNameCell(TDrawGrid* grid, QPainter& canvas, int col, int row, const QRect& rect)
{
    (void)col;
    TMyType& my = MyType();
    QString text;
    // Row 0 shows the caption, and grid row r shows table row r-1. Rows past the table's end stay
    // blank.
    if (row == 0)
        text = T(ModelTexts::BaseNameCaption);
    else if (my.BaseUserTable && row - 1 < my.BaseUserTable->RowCount())
        text = ReadField(my.BaseUserTable.get(), row - 1, 0);
    QColor background = Q(clWhite);
    if (row == 0)
        background = grid->FixedColor();
    else if (grid->Row() == row && grid->Col() == col && !(MyTypeUi().TextEdit && MyTypeUi().TextEdit->hasFocus()))
        background = Q(TColor(MyTypeUi().SelectedCellColor));
    canvas.setBrush(background);
    canvas.setPen(Q(clBtnText));
    TextRect(canvas, rect, rect.left() + 2, rect.top() + 2, text, true);
    canvas.setBackgroundMode(Qt::TransparentMode);
}

namespace {

// The matched span (0-based at) of the text drawn at 2, 2, underlined in red
// within the cell.
void UnderlineMatch(QPainter& canvas, const QRect& rect, const QString& text, int at, int length)
{
    // A negative position means no match was found, so nothing is underlined.
    if (at < 0)
        return;
    canvas.setPen(QPen(Q(clRed)));
    // UnderlineTextSpan takes a 1-based position, hence at + 1: a match at index 0 is passed as 1.
    UnderlineTextSpan(canvas, rect.left() + 2, rect.top() + 2, at + 1, length, text, rect);
}

} // namespace

void TGeneralUiClass::DrawSearchMatchCell(TDrawGrid* grid, QPainter& canvas, int col, bool caseFlag,
                                          bool wholeWord, const QString& search, int row, const QRect& rect,
                                          const QString& cellText)
{
    (void)grid;
    TMyType& my = MyType();
    const QPoint cell(col, row);
    int found = -1;
    // This is a linear scan of the match list for this cell. The match at SearchMatchIndex is
    // filled green, and every other match is filled yellow.
    for (size_t i = 0; i < my.SearchMatches.size(); ++i)
        if (my.SearchMatches[i] == cell) {
            found = int(i);
            break;
        }
    // A cell that is not in the match list keeps the plain paint already done by DrawCell.
    if (found < 0)
        return;
    canvas.setBrush(found == my.SearchMatchIndex ? QColor(0, 255, 0) : QColor(255, 255, 0));
    canvas.setPen(Q(clBtnText));
    TextRect(canvas, rect, rect.left() + 2, rect.top() + 2, cellText, true);
    UnderlineMatch(canvas, rect, cellText, FindMatchIn(cellText, search, caseFlag, wholeWord),
                   int(search.size()));
}

void TGeneralUiClass::DrawSelectedMatchCell(TDrawGrid* grid, QPainter& canvas, int col, const QString& match,
                                            const QString& cellText, int row, const QRect& rect)
{
    (void)grid;
    (void)col;
    (void)row;
    // The cell is selected by the search itself; selecting from inside a
    // paint would repaint while painting.
    canvas.setBrush(Q(TColor(MyTypeUi().SelectedCellColor)));
    canvas.setPen(Q(clWhite));
    TextRect(canvas, rect, rect.left() + 2, rect.top() + 2, cellText, true);
    // The kind type-ahead prefix is underlined as found without regard to case and not as a whole
    // word.
    UnderlineMatch(canvas, rect, cellText, FindMatchIn(cellText, match, false, false), int(match.size()));
}
