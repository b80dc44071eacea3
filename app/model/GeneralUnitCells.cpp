// TGeneralClass: cell texts and cell drawing. The grids hold no data; every
// cell is painted here from the table rows when the grid asks for it.
#include "GeneralUnit.h"

#include "CellLogic.h"
#include "ModelTexts.h"
#include "MyTypeUnit.h"
#include "OperationsWithNumbers_Unit.h"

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

bool IsNotBlank(const QString& text)
{
    return OperationsWithNumbers().IsNotBlank(text);
}

// One field as the cell shows it: "Ошибка" when its bytes cannot be read,
// "ячейка повреждена" when the record has no such field.
QString ShownField(const TTableRow* row, int32_t index)
{
    if (!row)
        return QString();
    try {
        if (row->FieldCount() <= index)
            return CellDamagedText();
        return row->GetField(index);
    } catch (const EDataError&) {
        return CellErrorText();
    }
}

bool IsKindTag(int tag)
{
    return tag == TagVidRashod || tag == TagVidDohod || tag == TagVidPlan || tag == TagVidPlanDohod ||
           tag == TagBaseVidRashod || tag == TagBaseVidDohod;
}

bool IsTableTag(int tag)
{
    return IsOperationTag(tag) || tag == TagTransfer;
}

QColor Q(TColor c)
{
    return ToQColor(c);
}

} // namespace

TDataGrid* TGeneralClass::DrawViewByTag(int tag, bool ownRecord)
{
    (void)ownRecord;
    // The current view is the table's own record (a pointer, never a copy),
    // so a grid is always painted from the record of its own Tag; the
    // repayment grid is painted by its own page.
    if (tag == TagVozvrat)
        return nullptr;
    return MyType().ViewByTag(tag);
}

TDataVidGrid* TGeneralClass::KindViewByTag(int tag)
{
    switch (tag) {
    case TagVidRashod:
    case TagVidPlan:
    case TagBaseVidRashod:
        return &MyType().VidRashodView;
    case TagVidDohod:
    case TagVidPlanDohod:
    case TagBaseVidDohod:
        return &MyType().VidDohodView;
    default:
        return nullptr;
    }
}

bool TGeneralClass::TableCellText(const TDataGrid& view, int col, int gridRow, QString& text)
{
    text.clear();
    const int32_t tableRow = view.TableRowOf(gridRow);
    if (!view.Table || tableRow < 0 || tableRow >= view.Table->RowCount())
        return false;
    text = ShownField(view.Table->GetRow(tableRow), col);
    return true;
}

bool TGeneralClass::KindCellText(const TDataVidGrid& kinds, int kindIndex, int entry, QString& text)
{
    text.clear();
    if (!kinds.Table || kindIndex < 0 || entry < 0)
        return false;
    if (kindIndex >= kinds.Table->RowCount()) {
        if (entry == 0 && kindIndex < kinds.Texts.size())
            text = kinds.Texts[kindIndex];
        return false;
    }
    const TTableRow* row = kinds.Table->GetRow(kindIndex);
    try {
        if (entry >= row->FieldCount())
            return false;
        text = row->GetField(entry);
    } catch (const EDataError&) {
        text = CellErrorText();
    }
    return true;
}

QString TGeneralClass::CellText(int tag, int col, bool ownRecord, int row)
{
    QString text;
    if (IsKindTag(tag)) {
        if (TDataVidGrid* kinds = KindViewByTag(tag))
            KindCellText(*kinds, col, row, text);
        return text;
    }
    TDataGrid* view = DrawViewByTag(tag, ownRecord);
    if (!view)
        return text;
    if (row == 0) {
        if (col >= 0 && col < view->Captions.size() && !view->Captions[col].isEmpty())
            return view->Captions[col];
        return CellDamagedText();
    }
    if (IsOperationTag(tag)) {
        TableCellText(*view, col, row, text);
        return text;
    }
    // Transfers, purses and users show their rows directly.
    const TMemTable* table = view->Table.get();
    if (!table || row - 1 >= table->RowCount())
        return text;
    const TTableRow* r = table->GetRow(row - 1);
    text = ShownField(r, col);
    if (tag == TagPurse) {
        if (!IsNotBlank(ReadField(r, 0)))
            return QString();
        if (col == PurseRateField || col == PurseBalanceField)
            text = PurseNumberText(text);
    } else if (tag == TagUser && col == 2) {
        text = UserTypeText(text);
    }
    return text;
}

bool TGeneralClass::IsDebtRepaid(const TDataGrid& view, int gridRow)
{
    if (view.Tag != TagDolg)
        return false;
    int32_t index = -1;
    if (!ParseRepaymentIndex(ReadField(view.RowOf(gridRow), DolgRepaymentField), index))
        return false;
    const TDataGrid* record = MyType().RepaymentView(index);
    if (!record || !record->Table || record->Table->RowCount() == 0)
        return false;
    const TMemTable* t = record->Table.get();
    const int32_t last = t->RowCount() >= 2 ? t->RowCount() - 2 : 0;
    long double rest = 0;
    if (!OperationsWithNumbers().ParseNumber(ReadField(t, last, 3), rest))
        return false;
    return rest <= 0;
}

int TGeneralClass::DebtMark(const TDataGrid& view, int gridRow)
{
    if (view.Tag != TagDolg || gridRow < 1)
        return int(TCellMark::None);
    if (IsDebtRepaid(view, gridRow))
        return int(TCellMark::Grey);
    const QString due = ReadField(view.RowOf(gridRow), view.DateCol + 1);
    double dueDate = 0;
    if (IsNotBlank(due) && OperationsWithNumbers().ParseDate(due, dueDate) && dueDate < TodayDate())
        return int(TCellMark::Red);
    return int(TCellMark::None);
}

uint32_t TGeneralClass::ResolveColor(uint32_t color)
{
    if (color < 0x1000000u)
        return color;
    const QColor c = ToQColor(color);
    return uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16;
}

int TGeneralClass::TextWidth(const QString& text)
{
    const QWidget* form = MyType().MainForm;
    const QFontMetrics fm(form ? form->font() : QApplication::font());
    return fm.horizontalAdvance(text);
}

void TGeneralClass::SetLabelCaption(TLabelW* label, const QString& text)
{
    if (label)
        label->SetTextW(text);
}

void TGeneralClass::DrawCell(TDrawGrid* grid, QPainter& canvas, int col, bool ownRecord, int row, const QRect& rect)
{
    if (!grid || grid->Tag() == TagVozvrat)
        return;
    TMyType& my = MyType();
    const int tag = grid->Tag();
    const QString text = CellText(tag, col, ownRecord, row);

    if (my.RashodView.Grid)
        canvas.setFont(my.RashodView.Grid->font());

    if (IsKindTag(tag) && my.KindSearchActive && my.KindSearchCell == QPoint(col, row) && my.SearchEdit) {
        DrawSelectedMatchCell(grid, canvas, col, my.SearchEdit->text(), text, row, rect);
        return;
    }

    TCellMark mark = TCellMark::None;
    if (tag == TagDolg)
        if (TDataGrid* view = DrawViewByTag(tag, ownRecord))
            mark = TCellMark(DebtMark(*view, row));

    TFocusPlace focus = TFocusPlace::Elsewhere;
    if (grid->hasFocus())
        focus = TFocusPlace::Grid;
    else if ((my.TextEdit && my.TextEdit->hasFocus()) || (my.NumberEdit && my.NumberEdit->hasFocus()))
        focus = TFocusPlace::EditBox;
    const bool selected = row != 0 && grid->Col() == col && grid->Row() == row;
    const TColor fixed = TColor(grid->FixedColor().red()) | TColor(grid->FixedColor().green()) << 8 |
                         TColor(grid->FixedColor().blue()) << 16;
    const TCellColors colors = CellColors(row == 0, selected, focus, mark, fixed, TColor(my.SelectedCellColor),
                                          TColor(my.SelectedCellFontColor));
    canvas.setBrush(Q(colors.Background));
    canvas.setPen(Q(colors.Text));
    TextRect(canvas, rect, rect.left() + 2, rect.top() + 2, text, true);
    canvas.setBackgroundMode(Qt::TransparentMode);

    if (my.SearchActive && my.SearchGrid == grid && my.SearchEdit)
        DrawSearchMatchCell(grid, canvas, col, my.RegisterCheckBox && my.RegisterCheckBox->isChecked(),
                            my.WholeCheckBox && my.WholeCheckBox->isChecked(), my.SearchEdit->text(), row, rect,
                            text);

    if (row != 0)
        return;
    int sortCol = 0;
    int direction = 1;
    if (IsTableTag(tag)) {
        if (const TDataGrid* view = DrawViewByTag(tag, ownRecord)) {
            sortCol = view->SortColumn;
            direction = view->SortDirection;
        }
    } else if (const TDataVidGrid* kinds = KindViewByTag(tag)) {
        sortCol = kinds->SortColumn;
        direction = kinds->SortDirection;
    }
    if (col != sortCol)
        return;
    const std::array<QPoint, 3> p = SortMarkerPoints(rect, direction);
    canvas.setPen(Q(clBtnHighlight));
    canvas.drawLine(p[0], p[1]);
    canvas.setPen(Q(clBtnShadow));
    canvas.drawLine(p[1], p[2]);
    canvas.drawLine(p[2], p[0]);
}

void TGeneralClass::DrawBaseNameCell(TDrawGrid* grid, QPainter& canvas, int col, int row, const QRect& rect)
{
    (void)col;
    TMyType& my = MyType();
    QString text;
    if (row == 0)
        text = T(ModelTexts::BaseNameCaption);
    else if (my.BaseUserTable && row - 1 < my.BaseUserTable->RowCount())
        text = ReadField(my.BaseUserTable.get(), row - 1, 0);
    QColor background = Q(clWhite);
    if (row == 0)
        background = grid->FixedColor();
    else if (grid->Row() == row && grid->Col() == col && !(my.TextEdit && my.TextEdit->hasFocus()))
        background = Q(TColor(my.SelectedCellColor));
    canvas.setBrush(background);
    canvas.setPen(Q(clBtnText));
    TextRect(canvas, rect, rect.left() + 2, rect.top() + 2, text, true);
    canvas.setBackgroundMode(Qt::TransparentMode);
}

int TGeneralClass::FindMatchPosition(const QString& cellText, const QString& search, bool caseFlag, bool wholeWord)
{
    return FindMatchIn(cellText, search, caseFlag, wholeWord);
}

namespace {

void UnderlineMatch(QPainter& canvas, const QRect& rect, const QString& text, int at, int length)
{
    if (at < 0)
        return;
    const QFontMetrics fm(canvas.font());
    const int x0 = rect.left() + 2 + fm.horizontalAdvance(text.left(at));
    const int x1 = x0 + fm.horizontalAdvance(text.mid(at, length));
    const int y = rect.top() + 2 + fm.ascent() + 1;
    canvas.setPen(QPen(Q(clRed)));
    canvas.drawLine(x0, y, x1, y);
}

} // namespace

void TGeneralClass::DrawSearchMatchCell(TDrawGrid* grid, QPainter& canvas, int col, bool caseFlag, bool wholeWord,
                                        const QString& search, int row, const QRect& rect, const QString& cellText)
{
    (void)grid;
    TMyType& my = MyType();
    const QPoint cell(col, row);
    int found = -1;
    for (size_t i = 0; i < my.SearchMatches.size(); ++i)
        if (my.SearchMatches[i] == cell) {
            found = int(i);
            break;
        }
    if (found < 0)
        return;
    canvas.setBrush(found == my.SearchMatchIndex ? QColor(0, 255, 0) : QColor(255, 255, 0));
    canvas.setPen(Q(clBtnText));
    TextRect(canvas, rect, rect.left() + 2, rect.top() + 2, cellText, true);
    UnderlineMatch(canvas, rect, cellText, FindMatchPosition(cellText, search, caseFlag, wholeWord),
                   int(search.size()));
}

void TGeneralClass::DrawSelectedMatchCell(TDrawGrid* grid, QPainter& canvas, int col, const QString& match,
                                          const QString& cellText, int row, const QRect& rect)
{
    (void)grid;
    (void)col;
    (void)row;
    // The cell is selected by the search itself; selecting from inside a
    // paint would repaint while painting.
    canvas.setBrush(Q(TColor(MyType().SelectedCellColor)));
    canvas.setPen(Q(clWhite));
    TextRect(canvas, rect, rect.left() + 2, rect.top() + 2, cellText, true);
    UnderlineMatch(canvas, rect, cellText, FindMatchPosition(cellText, match, false, false), int(match.size()));
}

void TGeneralClass::RedrawTable(TDataGrid& view)
{
    view.Repaint();
}

void TGeneralClass::RedrawTableCells(TDataGrid& view, bool flag)
{
    (void)flag;
    view.Repaint();
}
