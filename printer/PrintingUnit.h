#pragma once
// TPrintingClass: the table printer's engine. It holds nothing itself: the
// job it prints lives in the unit (SetJob), and the pages go to a page canvas
// (IPageCanvas) with the printer's coordinates: device pixels, text placed by
// its top-left corner, rectangles whose right and bottom edges lie outside.
//
// The layout: top margin T = 3 % and left margin L = 5 % of the page, no right
// margin; the job's column widths (pixels of Corvello's grid) are scaled by
// K = (page width - L) * 10 div grid width, then divided by 10. The caption
// is centred at T; the table starts 4 text heights below it. Each line is a
// row of cell rectangles 2 text heights tall, the header bold; a page ends
// when the next line would start below the page height - 2T, with the footer
// "Страница n". A print of one page has no footer.

#include "kdMemTable.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class IPageCanvas {
public:
    virtual ~IPageCanvas() = default;
    // Starts the document on its first page; raises when the output cannot
    // be opened.
    virtual void BeginDoc() = 0;
    virtual void NewPage() = 0;
    virtual void EndDoc() = 0;
    // The printable page in device pixels (valid after BeginDoc).
    virtual int PageWidth() = 0;
    virtual int PageHeight() = 0;
    virtual void SetBold(bool bold) = 0;
    // The type at this percentage of its normal size (100 until set).
    virtual void SetTextScale(int percent) = 0;
    virtual int TextWidth(const QString& text) = 0;
    virtual int TextHeight(const QString& text) = 0;
    // The outline of [x1, x2) x [y1, y2), filled white.
    virtual void Rectangle(int x1, int y1, int x2, int y2) = 0;
    // The text with its top-left corner at (x, y), not clipped.
    virtual void TextOut(int x, int y, const QString& text) = 0;
    // The file the pages went to; empty for a printer.
    virtual QString OutputFile() const { return QString(); }
};

// What the job asks for (the unit's variables).
struct TPrintJob {
    RefPtr<TMemTable> Table;
    int32_t GridWidth = 200;
    int32_t DateColumn = 0;
    int32_t ColumnCount = -1;
    QString Caption;
    double FirstDate = 0;  // day serials, whole days
    double LastDate = 0;
    QList<int32_t> RowNumbers;  // entry i >= 1: the 1-based table row of line i
    QList<int32_t> ColumnWidths;
    QStringList ColumnCaptions;
};

class TPrintingClass {
public:
    // Copies everything into the unit's job.
    void SetJob(RefPtr<TMemTable> table, int32_t gridWidth, const QStringList& columnCaptions,
                const QList<int32_t>& rowNumbers, double firstDate, double lastDate, const QString& caption,
                const QList<int32_t>& columnWidths, int32_t columnCount, int32_t dateColumn);

    // Whether the unit's job can be laid out at all: a table, a grid width
    // above 0, at least one column, a width of 0 .. MaxColumnWidth for every
    // column. Corvello never writes another job; a damaged one must not
    // divide by zero or read past its lists.
    bool JobIsPrintable() const;
    static constexpr int32_t MaxColumnWidth = 1 << 16;
    // The smallest type (percent of the normal size) a wide table is
    // printed in.
    static constexpr int MinTextScale = 50;
    // A text of up to this many characters (a date, an amount, a purse, a
    // kind of a few words) is short: it prints whole, in a smaller type when
    // it must. A longer one (a name or a note) gives up room and is shortened
    // with "..." instead; it never makes the type smaller.
    static constexpr qsizetype ShortTextLength = 24;

    // Prints the job on the canvas; true. False, with nothing printed, when
    // the job is not printable. The canvas's errors pass on.
    bool PrintPages(const QString& caption, IPageCanvas& canvas);
    // The same on a canvas from the unit's factory (the printer).
    bool PrintPages(const QString& caption);
    // The file the last PrintPages(caption) wrote; empty when the pages went
    // to a printer (or nothing was printed).
    const QString& LastOutputFile() const { return FLastOutputFile; }

    // Non-blank text of a real day d.M.yyyy: its day serial. Otherwise the
    // date is 0.0 (30.12.1899) and the result false.
    bool ParseDate(const QString& text, double& date) const;
    // The decimal integer (an optional sign, leading blanks allowed, within
    // 32 bits); 0 for anything else.
    int32_t ParseInteger(const QString& text) const;
    // After removing the characters of code 32 or less at both ends, the
    // text is not empty.
    bool IsNotBlank(const QString& text) const;

private:
    QString FLastOutputFile;
};

// The printed columns' widths from the grid's widths scaled to the page
// (scaled), the room on the page, and what each column needs: need for its
// title and all its texts, shortNeed for its title and its short texts
// (shortNeed <= need). When everything fits, every column gets its need and
// the rest of the grid's width goes to the columns the grid made wider than
// their texts, so the table keeps the grid's proportions, at least as wide
// as its texts and at most the room. When it does not, the widest columns
// are cut down to one common width, so that the room is filled: a column
// below that width keeps all its texts, a cut one still its short texts.
// When not even the short texts fit, every column gets its share of the room
// by its shortNeed.
std::vector<int64_t> FitColumnWidths(const std::vector<int64_t>& scaled, const std::vector<int64_t>& need,
                                     const std::vector<int64_t>& shortNeed, int64_t room);

// The global instance (between the unit's start-up and shut-down).
TPrintingClass& PrintingClass();
// The job SetJob stored.
const TPrintJob& PrintJob();
// Drops the job (and its table).
void ClearPrintJob();

// A job list: the text before each ";" is the next item, until nothing is
// left; a last item without its ";" still counts.
QStringList SplitJobList(const QString& text);

// Where PrintPages(caption) prints. The default makes the printer's canvas
// (PrinterCanvas.h).
using TPageCanvasFactory = std::function<std::unique_ptr<IPageCanvas>()>;
TPageCanvasFactory SetPageCanvasFactory(TPageCanvasFactory factory);
std::unique_ptr<IPageCanvas> CreatePageCanvas();

// Today's day serial from the local clock; replaceable for tests.
using TTodayProc = double (*)();
TTodayProc SetTodayProc(TTodayProc proc);
double Today();

// Counted start-up and shut-down: the first creates the instance, the last
// frees it with the job.
void PrintingUnit_Initialize();
void PrintingUnit_Finalize();
