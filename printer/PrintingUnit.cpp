#include "PrintingUnit.h"

#include "AmountText.h"
#include "PrinterCanvas.h"
#include "VesdrinTexts.h"
#include "kdDateTime.h"
#include "wpExceptions.h"

#include <algorithm>
#include <climits>
#include <numeric>
#include <vector>

namespace {

TPrintingClass* GPrintingClass = nullptr;
int GStartCount = 0;
// The job, from the unit's start-up to its shut-down.
TPrintJob* GJobStore = nullptr;
TPageCanvasFactory GCanvasFactory;

double LocalToday()
{
    const TLocalDateTime now = LocalDateTimeNow();
    double serial = 0;
    EncodeDateSerial(now.Year, now.Month, now.Day, serial);
    return serial;
}

TTodayProc GToday = &LocalToday;

TPrintJob& Job()
{
    KD_ASSERT(GJobStore, "PrintingUnit is not started");
    return *GJobStore;
}

// A field for printing: a record whose bytes cannot be read shows the word
// the grid shows, instead of ending the print.
QString FieldText(const TTableRow& row, int32_t index)
{
    try {
        return row.GetField(index);
    } catch (const EDataError&) {
        return QString::fromUtf16(TxtCellError);
    }
}

// Coordinates of a damaged job can leave the int range; the canvas gets
// them pinned.
int Pin(int64_t value)
{
    return int(std::clamp<int64_t>(value, INT_MIN / 2, INT_MAX / 2));
}

// The text, or as much of it as fits in width followed by "...".
QString Fitted(IPageCanvas& canvas, const QString& text, int64_t width)
{
    if (canvas.TextWidth(text) <= width)
        return text;
    const QString dots = QStringLiteral("\u2026");
    qsizetype lo = 0, hi = text.size();
    while (lo < hi) {
        const qsizetype mid = (lo + hi + 1) / 2;
        if (canvas.TextWidth(text.left(mid) + dots) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo > 0 || canvas.TextWidth(dots) <= width ? text.left(lo) + dots : QString();
}

} // namespace

std::vector<int64_t> FitColumnWidths(const std::vector<int64_t>& scaled, const std::vector<int64_t>& need,
                                     const std::vector<int64_t>& shortNeed, int64_t room)
{
    const size_t n = need.size();
    room = std::max<int64_t>(room, 0);
    const int64_t needed = std::accumulate(need.begin(), need.end(), int64_t(0));
    std::vector<int64_t> widths(n);
    if (needed <= room) {
        int64_t slack = 0;
        for (size_t c = 0; c < n; ++c)
            slack += std::max<int64_t>(scaled[c] - need[c], 0);
        // The table as wide as the grid's columns make it, at least as wide
        // as its texts, never past the page.
        const int64_t total = std::clamp(std::accumulate(scaled.begin(), scaled.end(), int64_t(0)), needed, room);
        const int64_t spare = total - needed;
        for (size_t c = 0; c < n; ++c)
            widths[c] = need[c] + (slack > 0 ? spare * std::max<int64_t>(scaled[c] - need[c], 0) / slack : 0);
        return widths;
    }

    std::vector<int64_t> floor(n);
    for (size_t c = 0; c < n; ++c)
        floor[c] = std::clamp<int64_t>(shortNeed[c], 0, need[c]);
    const int64_t floors = std::accumulate(floor.begin(), floor.end(), int64_t(0));
    if (floors > room) {
        for (size_t c = 0; c < n; ++c)
            widths[c] = floor[c] * room / floors;
        return widths;
    }
    // The common width of the cut columns: the largest cap that leaves the
    // table within the room. With no cap at all (the largest need) the table
    // is too wide, with a cap of 0 it is as wide as its floors.
    auto widthAt = [&](int64_t cap) {
        int64_t total = 0;
        for (size_t c = 0; c < n; ++c)
            total += std::max(floor[c], std::min(need[c], cap));
        return total;
    };
    int64_t lo = 0, hi = *std::max_element(need.begin(), need.end());
    while (lo < hi) {
        const int64_t mid = lo + (hi - lo + 1) / 2;
        if (widthAt(mid) <= room)
            lo = mid;
        else
            hi = mid - 1;
    }
    for (size_t c = 0; c < n; ++c)
        widths[c] = std::max(floor[c], std::min(need[c], lo));
    // What is left is less than one pixel for each cut column: the first
    // ones take it, and the table fills the room.
    int64_t left = room - widthAt(lo);
    for (size_t c = 0; c < n && left > 0; ++c)
        if (floor[c] <= lo && need[c] > lo) {
            ++widths[c];
            --left;
        }
    return widths;
}

void TPrintingClass::SetJob(RefPtr<TMemTable> table, int32_t gridWidth, const QStringList& columnCaptions,
                            const QList<int32_t>& rowNumbers, double firstDate, double lastDate,
                            const QString& caption, const QList<int32_t>& columnWidths, int32_t columnCount,
                            int32_t dateColumn)
{
    TPrintJob& job = Job();
    job.Table = std::move(table);
    job.GridWidth = gridWidth;
    job.ColumnCaptions = columnCaptions;
    job.RowNumbers = rowNumbers;
    job.FirstDate = firstDate;
    job.LastDate = lastDate;
    job.Caption = caption;
    job.ColumnWidths = columnWidths;
    job.ColumnCount = columnCount;
    job.DateColumn = dateColumn;
}

bool TPrintingClass::JobIsPrintable() const
{
    const TPrintJob& job = Job();
    if (!job.Table || job.GridWidth <= 0 || job.ColumnCount < 1 || job.ColumnCount > job.ColumnWidths.size())
        return false;
    for (int32_t c = 0; c < job.ColumnCount; ++c)
        if (job.ColumnWidths[c] < 0 || job.ColumnWidths[c] > MaxColumnWidth)
            return false;
    return true;
}

bool TPrintingClass::PrintPages(const QString& caption)
{
    if (!JobIsPrintable())
        return false;
    FLastOutputFile.clear();
    std::unique_ptr<IPageCanvas> canvas = CreatePageCanvas();
    const bool printed = PrintPages(caption, *canvas);
    if (printed)
        FLastOutputFile = canvas->OutputFile();
    return printed;
}

bool TPrintingClass::PrintPages(const QString& caption, IPageCanvas& canvas)
{
    if (!JobIsPrintable())
        return false;
    const TPrintJob& job = Job();
    const int32_t columns = job.ColumnCount;

    canvas.BeginDoc();
    canvas.SetBold(false);
    const int width = canvas.PageWidth();
    const int height = canvas.PageHeight();
    const int top = height / 100 * 3;
    const int left = width / 100 * 5;
    const int64_t scale = int64_t(width - left) * 10 / job.GridWidth;

    const TMemTable& table = *job.Table;
    const int64_t lines = std::max<int64_t>(job.RowNumbers.size(), table.RowCount());
    // Lines past the row numbers print nothing.
    const int64_t last = std::min<int64_t>(lines, std::max<int64_t>(job.RowNumbers.size(), 1));
    // The texts of line i; false for a line that prints nothing.
    auto lineTexts = [&](int64_t i, QStringList& texts) {
        texts.clear();
        if (i == 0) {
            for (int32_t c = 0; c < columns; ++c)
                texts.append(c < job.ColumnCaptions.size() ? job.ColumnCaptions[c] : QString());
            return true;
        }
        const TTableRow* row = table.GetRow(job.RowNumbers[i] - 1);
        if (!row)
            return false;
        double date = 0;
        if (!ParseDate(FieldText(*row, job.DateColumn), date) || date < job.FirstDate || date > job.LastDate)
            return false;
        for (int32_t c = 0; c < columns; ++c)
            texts.append(FieldText(*row, c));
        return true;
    };

    // The columns keep the grid's proportions where their texts allow; a
    // column narrower than its title or its widest text (a date cut to
    // "01.12.202") gets what it needs from the columns with room to spare.
    // When the texts need more than the page, the columns with the longest
    // texts give up room first; the type gets smaller (down to half the
    // size) only for the titles and the short texts, never for a long one.
    // What still does not fit is shortened with "...", so no text runs into
    // its neighbour or off the page.
    const int64_t room = int64_t(width) - left;
    std::vector<int64_t> scaled(static_cast<size_t>(columns)), need, shortNeed;
    for (int32_t c = 0; c < columns; ++c)
        scaled[size_t(c)] = int64_t(job.ColumnWidths[c]) * scale / 10;
    QStringList texts;
    auto measure = [&] {
        const int blank = canvas.TextWidth(QStringLiteral(" "));
        need.assign(static_cast<size_t>(columns), 0);
        shortNeed.assign(static_cast<size_t>(columns), 0);
        for (int64_t i = 0; i < last; ++i) {
            if (!lineTexts(i, texts))
                continue;
            canvas.SetBold(i == 0);
            for (int32_t c = 0; c < columns; ++c) {
                // A column the grid hides (width 0) stays hidden.
                if (job.ColumnWidths[c] <= 0)
                    continue;
                const int64_t textNeed = canvas.TextWidth(texts[c]) + blank;
                need[size_t(c)] = std::max(need[size_t(c)], textNeed);
                if (i == 0 || texts[c].size() <= ShortTextLength)
                    shortNeed[size_t(c)] = std::max(shortNeed[size_t(c)], textNeed);
            }
        }
        canvas.SetBold(false);
    };
    auto sum = [](const std::vector<int64_t>& v) { return std::accumulate(v.begin(), v.end(), int64_t(0)); };
    measure();
    if (sum(need) > room && room > 0) {
        // A font's widths do not shrink exactly with its size: measured again
        // until the short texts fit.
        int64_t percent = 100;
        for (int64_t floors = sum(shortNeed); floors > room && percent > MinTextScale; floors = sum(shortNeed)) {
            percent = std::max<int64_t>(MinTextScale, std::min(percent - 1, percent * room / floors));
            canvas.SetTextScale(int(percent));
            measure();
        }
    }
    const int h = canvas.TextHeight(QStringLiteral(" "));
    const int s = canvas.TextWidth(QStringLiteral(" "));
    const std::vector<int64_t> w = FitColumnWidths(scaled, need, shortNeed, room);
    // Left edge (from L) of every column.
    std::vector<int64_t> x0(static_cast<size_t>(columns));
    int64_t x = 0;
    for (int32_t c = 0; c < columns; ++c) {
        x0[size_t(c)] = x;
        x += w[size_t(c)];
    }

    int page = 1;
    // A page that filled up gets its footer and its successor only when
    // another line is printed: a print that ends with a full page leaves no
    // empty page behind, and a print of one page has no footer.
    bool pageFull = false;
    int footerY = 0;
    int y = top;
    auto footer = [&] {
        canvas.SetBold(false);
        canvas.TextOut(left, footerY, QString::fromUtf16(TxtPage) + QString::number(page));
    };

    if (!caption.isEmpty()) {
        canvas.TextOut((width - left - canvas.TextWidth(caption)) / 2, top, caption);
        y = top + 4 * canvas.TextHeight(caption);
    }

    for (int64_t i = 0; i < last; ++i) {
        if (!lineTexts(i, texts))
            continue;

        if (pageFull) {
            footer();
            ++page;
            canvas.NewPage();
            pageFull = false;
        }
        canvas.SetBold(i == 0);
        for (int32_t c = 0; c < columns; ++c) {
            const int64_t cellLeft = left + x0[size_t(c)];
            canvas.Rectangle(Pin(cellLeft), y - h, Pin(cellLeft + w[size_t(c)]), y + h);
            canvas.TextOut(Pin(cellLeft + s / 2), y - h / 2, Fitted(canvas, texts[c], w[size_t(c)] - s));
        }

        y += 2 * h;
        if (y > height - 2 * top) {
            // One line below the last row, in the font's line height (not a
            // height measured on the table's data).
            footerY = y + h;
            pageFull = true;
            y = top;
        }
    }
    // The last page's footer: at its own place when it filled up, else at
    // the place of the footer before it.
    if (page > 1)
        footer();
    canvas.EndDoc();
    return true;
}

bool TPrintingClass::ParseDate(const QString& text, double& date) const
{
    date = 0;
    if (!IsNotBlank(text))
        return false;
    if (!ParseDateText(text, date)) {
        date = 0;
        return false;
    }
    return true;
}

int32_t TPrintingClass::ParseInteger(const QString& text) const
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i].unicode() <= 32)
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == n)
        return 0;
    int64_t value = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return 0;
        value = value * 10 + (c - u'0');
        if (value > int64_t(INT32_MAX) + 1)
            return 0;
    }
    if (negative)
        value = -value;
    return value < INT32_MIN || value > INT32_MAX ? 0 : int32_t(value);
}

bool TPrintingClass::IsNotBlank(const QString& text) const
{
    qsizetype first = 0;
    qsizetype last = text.size() - 1;
    while (first <= last && text[first].unicode() <= 32)
        ++first;
    while (last >= first && text[last].unicode() <= 32)
        --last;
    return first <= last;
}

// ---------------------------------------------------------------------------

TPrintingClass& PrintingClass()
{
    KD_ASSERT(GPrintingClass, "PrintingUnit is not started");
    return *GPrintingClass;
}

const TPrintJob& PrintJob()
{
    return Job();
}

void ClearPrintJob()
{
    Job() = TPrintJob();
}

QStringList SplitJobList(const QString& text)
{
    QStringList items;
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype semicolon = text.indexOf(u';', start);
        if (semicolon < 0) {
            items.append(text.mid(start));
            break;
        }
        items.append(text.mid(start, semicolon - start));
        start = semicolon + 1;
    }
    return items;
}

TPageCanvasFactory SetPageCanvasFactory(TPageCanvasFactory factory)
{
    TPageCanvasFactory previous = std::move(GCanvasFactory);
    GCanvasFactory = std::move(factory);
    return previous;
}

std::unique_ptr<IPageCanvas> CreatePageCanvas()
{
    return GCanvasFactory ? GCanvasFactory() : CreatePrinterCanvas();
}

TTodayProc SetTodayProc(TTodayProc proc)
{
    TTodayProc previous = GToday;
    GToday = proc ? proc : &LocalToday;
    return previous;
}

double Today()
{
    return GToday();
}

void PrintingUnit_Initialize()
{
    if (GStartCount++ == 0) {
        GPrintingClass = new TPrintingClass;
        GJobStore = new TPrintJob;
    }
}

void PrintingUnit_Finalize()
{
    if (GStartCount == 0 || --GStartCount > 0)
        return;
    delete GPrintingClass;
    GPrintingClass = nullptr;
    delete GJobStore;  // with the job's table
    GJobStore = nullptr;
}
