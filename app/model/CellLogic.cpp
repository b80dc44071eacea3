// CellLogic: plain decisions of the cell painting, editors, navigation and
// page layout.
#include "CellLogic.h"

#include "AmountText.h"
#include "ModelTexts.h"
#include "MyTypeUnit.h"
#include "OperationsWithNumbers_Unit.h"

#include "kdTextLiteral.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Letters, digits and the underscore belong to a word for the whole-word search; any other
// character, such as a space or punctuation, ends a word.
bool IsWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

} // namespace

QString CellErrorText()
{
    return T(ModelTexts::CellError);
}

QString CellDamagedText()
{
    return T(ModelTexts::CellDamaged);
}

// Only the exact texts "1" and "0" are translated; " 1" or "01" are shown as stored.
QString UserTypeText(const QString& stored)
{
    if (stored == u"1")
        return T(ModelTexts::UserTypeAdmin);
    if (stored == u"0")
        return T(ModelTexts::UserTypeOrdinary);
    return stored;
}

QString PurseNumberText(const QString& stored)
{
    long double value = 0;
    // A text that does not parse is returned untouched, so a damaged rate shows what is stored
    // rather than 0.
    if (!OperationsWithNumbers().ParseNumber(stored, value))
        return stored;
    return FormatGeneral(OperationsWithNumbers().RoundToDigits(2, value));
}

// For a cell with left 100 and width 50, right is 150. Direction 1 gives (138, top+12), (142,
// top+4), (134, top+4): the apex is at the bottom, so it points down. Any other direction puts the
// apex at top+4.
std::array<QPoint, 3> SortMarkerPoints(const QRect& cell, int direction)
{
    // The toolkit's right edge is one past the last pixel.
    const int right = cell.left() + cell.width();
    const int top = cell.top();
    if (direction == 1)
        return {QPoint(right - 12, top + 12), QPoint(right - 8, top + 4), QPoint(right - 16, top + 4)};
    return {QPoint(right - 12, top + 4), QPoint(right - 8, top + 12), QPoint(right - 16, top + 12)};
}

// An empty search, or one longer than the cell, cannot match and returns -1 at once. In whole-word
// mode a hit inside a word restarts the scan one character later. For example, "cat" in "cat_cat
// cat" skips 0 and 4 (touching '_') and returns 8.
int FindMatchIn(const QString& cellText, const QString& search, bool caseFlag, bool wholeWord)
{
    if (search.isEmpty() || search.size() > cellText.size())
        return -1;
    const Qt::CaseSensitivity cs = caseFlag ? Qt::CaseSensitive : Qt::CaseInsensitive;
    qsizetype from = 0;
    while (true) {
        const qsizetype at = cellText.indexOf(search, from, cs);
        if (at < 0)
            return -1;
        if (!wholeWord)
            return int(at);
        const qsizetype end = at + search.size();
        const bool startOk = at == 0 || !IsWordChar(cellText[at - 1]);
        // A match reaching the end of the text counts as ending on a word boundary.
        const bool endOk = end >= cellText.size() || !IsWordChar(cellText[end]);
        if (startOk && endOk)
            return int(at);
        from = at + 1;
    }
}

QString EditLayoutByTag(int tag)
{
    return LayoutByTag(tag);
}

TCellEditorKind EditorForLetter(QChar letter)
{
    // Letters are compared by UTF-16 code and case-sensitively, so lower-case letters and unlisted
    // letters open no editor.
    switch (letter.unicode()) {
    case u'A':
    case u'B':
    case u'C':
    case u'G':
    case u'K':
    case u'O':
        return TCellEditorKind::Combo;
    case u'D':
        return TCellEditorKind::Date;
    case u'I':
        return TCellEditorKind::Number;
    case u'S':
        return TCellEditorKind::Text;
    case u'V':
        return TCellEditorKind::Kind;
    case u'P':
        return TCellEditorKind::User;
    default:
        return TCellEditorKind::None;
    }
}

QString KeyForNumberBox(const QString& key)
{
    // Any other key that IsNumber rejects gives an empty text, so the box opens blank.
    if (key == u"=" || key == u"(" || OperationsWithNumbers().IsNumber(key))
        return key;
    return QString();
}

bool PickerTakesCellDate(const QString& text)
{
    double d = 0;
    // A blank text never reaches ParseDate, and a text of any other length is refused whatever
    // ParseDate makes of it. The parsed serial itself is discarded.
    return OperationsWithNumbers().IsNotBlank(text) && text.size() == 10 && OperationsWithNumbers().ParseDate(text, d);
}

QPoint NextCell(QPoint cell, int colCount, int rowCount)
{
    // With 5 columns and 3 rows, (4,1) goes to (0,2), and (4,2) stays on its row at (0,2).
    if (cell.x() < colCount - 1)
        return QPoint(cell.x() + 1, cell.y());
    if (cell.y() < rowCount - 1)
        return QPoint(0, cell.y() + 1);
    return QPoint(0, cell.y());
}

QPoint AdvanceCell(QPoint cell, int colCount, int rowCount, int firstBlankColumn)
{
    if (cell.x() < colCount - 1)
        return QPoint(cell.x() + 1, cell.y());
    if (cell.y() < rowCount - 1)
        return QPoint(0, cell.y() + 1);
    // With 4 columns and 3 rows, (3,2) and firstBlankColumn 2 give (2,2).
    return QPoint(std::max(firstBlankColumn, 0), cell.y());
}

int TopRowForCurrent(int gridHeight, int titleRowHeight, int rowCount, int currentRow, int topRow)
{
    // The visible rows are the grid height in title-row heights, less the title row, clamped to 1
    // through rowCount - 1. For example, height 200 and title 20 give 9. With currentRow 30 and
    // topRow 5 the result is 22, which puts the current row last in view. A topRow of 25 is kept,
    // and a current row above topRow becomes the top.
    int visible = titleRowHeight > 0 ? gridHeight / titleRowHeight - 1 : 1;
    visible = std::max(1, std::min(visible, rowCount - 1));
    return std::min(currentRow, std::max(topRow, currentRow - visible + 1));
}

bool KindColumnsOf(int tag, int& kindCol, int& nameCol)
{
    // Both outputs are reset first, so every false return leaves them at -1.
    kindCol = nameCol = -1;
    const TTableCatalogEntry* entry = CatalogByTag(tag);
    if (!entry || !entry->Layout)
        return false;
    const int v = int(QString::fromUtf16(entry->Layout).indexOf(u'V'));
    if (v < 0)
        return false;
    // With the first 'V' at index 2, an expense-kind table gives kindCol 2 and nameCol 3. An
    // income-kind table gives nameCol 2 and leaves kindCol at -1.
    switch (entry->KindTag) {
    case TagVidRashod:
        kindCol = v;
        nameCol = v + 1;
        return true;
    case TagVidDohod: nameCol = v; return true;
    default: return false;
    }
}

TKindGridSize KindGridSize(const TMemTable* kinds, bool inputRow)
{
    TKindGridSize size;
    if (!kinds)
        return size;
    // Starting at 1 keeps at least one name level when every kind has no fields. With 3 kinds
    // whose largest field count is 4, the size is 3 columns and 5 rows with inputRow, or 4 rows
    // without. A null or empty table gives 1 by 2.
    int32_t largest = 1;
    for (int32_t k = 0; k < kinds->RowCount(); ++k)
        largest = std::max(largest, ReadFieldCount(kinds->GetRow(k)));
    size.Cols = std::max<int>(1, kinds->RowCount());
    size.Rows = std::max(2, int(largest) + (inputRow ? 1 : 0));
    return size;
}

std::vector<int> ColumnWidthsByWeights(int gridWidth, int margin, const std::vector<int>& weights)
{
    const int sum = std::accumulate(weights.begin(), weights.end(), 0);
    std::vector<int> widths(weights.size(), 0);
    // An empty or non-positive weight sum gives all-zero widths.
    if (sum <= 0)
        return widths;
    // Whole division leaves the remainder unused: width 505, margin 20 and weights {3,2,1} give
    // unit 80 and widths {240,160,80}. A grid narrower than the margin clamps the unit to 0.
    const int unit = std::max(0, (gridWidth - margin) / sum);
    for (size_t i = 0; i < weights.size(); ++i)
        widths[i] = unit * weights[i];
    return widths;
}

std::vector<int> RescaleWidths(const std::vector<int>& widths, int oldWidth, int newWidth, int margin)
{
    // An empty list or a non-positive old width returns the widths as given.
    if (widths.empty() || oldWidth <= 0)
        return widths;
    std::vector<double> w(widths.size());
    double total = 0;
    for (size_t i = 0; i < widths.size(); ++i) {
        w[i] = double(widths[i]) * newWidth / oldWidth;
        total += w[i];
    }
    const double room = newWidth - margin;
    // With widths {100,200}, old width 300, new width 600 and margin 30, the scaled widths are
    // {200,400}. Their total of 600 is over the room of 570, so 15 is cut from each, giving
    // {185,385}. A column cut below zero rounds to 0.
    if (total > room) {
        const double cut = (total - room) / double(w.size());
        for (double& x : w)
            x -= cut;
    }
    std::vector<int> out(w.size());
    for (size_t i = 0; i < w.size(); ++i)
        out[i] = std::max(0, int(std::lround(w[i])));
    return out;
}

TPanelBoxes WidenFilterBox(TPanelBoxes b, int filterWidth, int totalsWidth)
{
    const int extra = filterWidth - b.B.width();
    if (b.OnlySearch || extra <= 0)
        return b;
    // A gives at most half of the shortfall and never goes below totalsWidth; D gives the rest but
    // keeps at least 1 pixel. For example, B of 100 and filterWidth 160 make 60 short. A of 300
    // with totalsWidth 250 gives 30, and D gives the other 30. D and C then move left by A's
    // share, and B's left edge moves left by both, keeping its right edge.
    const int fromA = std::min(extra / 2, std::max(0, b.A.width() - totalsWidth));
    const int fromD = std::min(extra - fromA, std::max(0, b.D.width() - 1));
    b.A.setWidth(b.A.width() - fromA);
    b.D.translate(-fromA, 0);
    b.D.setWidth(b.D.width() - fromD);
    b.C.translate(-fromA, 0);
    b.C.setWidth(b.D.width());
    b.B.setLeft(b.B.left() - fromA - fromD);
    return b;
}

TPanelBoxes WidenSearchBox(TPanelBoxes b, int searchWidth, int totalsWidth)
{
    // D gains only the smaller of its shortfall and A's room above totalsWidth. For example, D of
    // 150 wanting 200, with A only 20 above its minimum, grows by 20. D and C grow leftwards and
    // keep their right edges.
    const int extra = std::min(searchWidth - b.D.width(), b.A.width() - totalsWidth);
    if (b.OnlySearch || extra <= 0)
        return b;
    b.A.setWidth(b.A.width() - extra);
    b.D.setLeft(b.D.left() - extra);
    b.C.setLeft(b.C.left() - extra);
    return b;
}

int SearchBoxWidth(int checkWidth, int buttonWidth, int margin)
{
    // The group's scroll box is 10 narrower than the group; in it the edit
    // is (box - margin) * 2 / 3 - margin wide and the button gets the rest
    // less two margins.
    const int forEdit = (checkWidth + 2 + margin) * 3 / 2 + margin + 1;
    const int forButton = (buttonWidth + 2 * margin) * 3;
    return std::max(forEdit, forButton) + 10;
}

std::vector<int> WidenToNeeds(std::vector<int> widths, const std::vector<int>& needs)
{
    // Only the first min(sizes) columns are weighed, and later widths are returned unchanged.
    // Short columns are raised to their need first, and the total raise becomes what is missing.
    const size_t n = std::min(widths.size(), needs.size());
    int64_t missing = 0;
    for (size_t i = 0; i < n; ++i)
        if (widths[i] < needs[i]) {
            missing += needs[i] - widths[i];
            widths[i] = needs[i];
        }
    // For example, widths {50,100,80} and needs {70,60,60} raise column 0 by 20. Column 1 has the
    // most spare room (40, against 20 in the next), so it gives 20, ending at {70,80,80} with the
    // total kept. When no column has spare room, the loop stops and the total stays larger.
    while (missing > 0) {
        size_t widest = n;
        int spare = 0;
        for (size_t i = 0; i < n; ++i)
            if (widths[i] - needs[i] > spare) {
                spare = widths[i] - needs[i];
                widest = i;
            }
        if (widest == n)
            break;
        // Down to the next most spare room at once, at most what is missing.
        int next = 0;
        for (size_t i = 0; i < n; ++i)
            if (i != widest)
                next = std::max(next, std::min(spare, widths[i] - needs[i]));
        // Taking at least 1 keeps the loop moving when two columns tie in spare room; it then
        // shaves the first of them one pixel per pass.
        const int take = int(std::min<int64_t>(missing, std::max(1, spare - next)));
        widths[widest] -= take;
        missing -= take;
    }
    return widths;
}

TPanelBoxes PanelBoxRects(int page, int panelWidth, int panelHeight, int buttonHeight)
{
    TPanelBoxes b;
    const int W = panelWidth;
    // The lowest 25 pixels of the panel are left out of every box.
    const int H = panelHeight - 25;
    if (page == PageBase) {
        b.OnlySearch = true;
        b.D = QRect(10, 10, W / 3, std::min(3 * buttonHeight + 3, H / 2 - 5));
        return b;
    }
    int wA, wD, xD, xB, wB;
    if (page == PageDolg) {
        // Forty pixels go to the gaps, and the rest is split into quarters here or fifths
        // otherwise. For example, width 540 gives units of 100: A at 10 and 200 wide, D at 220 and
        // 200 wide, and B at 430 and 90 wide.
        const int w = (W - 40) / 4;
        wA = 2 * w;
        xD = 2 * w + 20;
        wD = w;
        xB = 3 * w + 30;
        wB = w - 10;
    } else {
        const int w = (W - 40) / 5;
        wA = 2 * w;
        xD = 2 * w + 20;
        wD = 2 * w;
        xB = 4 * w + 30;
        wB = w - 10;
    }
    b.A = QRect(10, 10, wA, H);
    b.B = QRect(xB, 10, wB, H);
    b.D = QRect(xD, 10, wD, H / 2 - 5);
    const int cTop = b.D.top() + b.D.height() + 5;
    // C starts 5 below D and ends level with A's bottom. For example, a height of 200 after the 25
    // is taken off gives D 95 high and C 100 high from 110.
    b.C = QRect(xD, cTop, wD, b.A.top() + b.A.height() - cTop);
    return b;
}

std::vector<int> ButtonLefts(const std::vector<int>& widths)
{
    std::vector<int> lefts;
    // Widths {80,60} give lefts {10,100}; no widths give no lefts.
    int x = 10;
    for (int w : widths) {
        lefts.push_back(x);
        x += w + 10;
    }
    return lefts;
}

int FitButtonWidth(const QString& caption, int zeroWidth, int margin)
{
    // The size is in UTF-16 units. For example, 6 characters, zeroWidth 8 and margin 12 give 60.
    return int(caption.size()) * zeroWidth + margin;
}

QStringList RecordButtonCaptions(bool editing, bool shortCaptions)
{
    using namespace ModelTexts;
    // editing changes only the first caption, in both the short and the long set.
    if (shortCaptions)
        return {T(editing ? PravkaAccept : PravkaShort), T(DeleteShort), T(AddVidShort), T(DelVidShort),
                T(RenameVidShort)};
    return {T(editing ? PravkaAccept : PravkaCaption), T(DeleteRowCaption), T(AddVidCaption), T(DelVidCaption),
            T(RenameVidCaption)};
}

QPoint CenterFormPos(const QRect& mainForm, const QSize& form)
{
    const int top = mainForm.top() + (mainForm.height() - form.height()) / 2;
    const int left = mainForm.left() + (mainForm.width() - form.width()) / 2;
    // A main form at (100,50), 800 by 600, centres a 400 by 300 form at (300,200). A form larger
    // than the main form near the screen's corner is clamped to 0.
    return QPoint(std::max(left, 0), std::max(top, 0));
}
