// The printing engine on a recording canvas: the layout's arithmetic, page
// breaks and footers, which rows print, and jobs that cannot be laid out.

#include "PrintJobFiles.h"
#include "RecordingCanvas.h"

#include "PrintingUnit.h"
#include "VesdrinUnit.h"

#include "AmountText.h"

#include <gtest/gtest.h>

using namespace printtest;

namespace {

// Fixture whose helpers build tables and jobs for PrintingClass() and read back what a
// TRecordingCanvas recorded, either line by line or page by page.
class PrintPages : public ::testing::Test {
protected:
    TPrinterUnits units;

    // Turns a calendar date into the serial used by the job's date range and by DateText; a date
    // that EncodeDateSerial rejects fails the current test and yields 0.
    static double Day(int y, int m, int d)
    {
        double serial = 0;
        EXPECT_TRUE(EncodeDateSerial(y, m, d, serial));
        return serial;
    }

    // A table of n rows: date 01.03.2024 + i days, "Строка i", amount.
    static RefPtr<TMemTable> Rows(int n, int fields = 3)
    {
        RefPtr<TMemTable> table = MakeRef<TMemTable>();
        for (int i = 1; i <= n; ++i) {
            TTableRow* row = table->AddRow();
            row->SetFieldCount(fields);
            // The day offset wraps every 28 rows, so row 29 is dated 01.03.2024 again; every date
            // stays in March 2024, inside the year-long range that Job sets.
            row->SetField(0, DateText(Day(2024, 3, 1) + (i - 1) % 28));
            // With fields below 3 the later fields are left unset; the name reads "Строка i" and
            // the amount "i,50", so row 2 is 02.03.2024 | Строка 2 | 2,50.
            if (fields > 1)
                row->SetField(1, QStringLiteral("Строка %1").arg(i));
            if (fields > 2)
                row->SetField(2, QStringLiteral("%1,50").arg(i));
        }
        return table;
    }

    // Row numbers for n rows: Numbers(3) is {0, 1, 2, 3}, with 1..n naming the table rows in table
    // order.
    static QList<int32_t> Numbers(int n)
    {
        QList<int32_t> numbers{0};  // the title row's entry
        for (int i = 1; i <= n; ++i)
            numbers.append(i);
        return numbers;
    }

    // Sets a three-column job over the table.
    void Job(RefPtr<TMemTable> table, QList<int32_t> numbers, QList<int32_t> widths = {100, 150, 50},
             int gridWidth = 400, int columns = 3)
    {
        // The date range runs from 01.01.2024 to 31.12.2024, so every date Rows makes falls inside
        // it.
        PrintingClass().SetJob(std::move(table), gridWidth,
                               {QStringLiteral("Дата"), QStringLiteral("Примечание"), QStringLiteral("Сумма")},
                               numbers, Day(2024, 1, 1), Day(2024, 12, 31), QString(), widths, columns, 0);
    }

    // The cells of every printed line (the header first), page footers
    // left out.
    static std::vector<QStringList> PrintedLines(const TRecordingCanvas& canvas, int columns)
    {
        // Relies on each printed line drawing exactly `columns` texts in order, so it is used on
        // prints with an empty caption; a caption text would shift every later line by one cell.
        std::vector<QStringList> lines;
        for (const TDrawn& d : canvas.Texts()) {
            if (d.Text.startsWith(u"Страница "))
                continue;
            // A new line starts at the first text and whenever the last line already holds
            // `columns` cells; footers are skipped above, so they never split a line.
            if (lines.empty() || lines.back().size() == columns)
                lines.emplace_back();
            lines.back().append(d.Text);
        }
        return lines;
    }

    // Every printed cell is its text whole, or its beginning followed by
    // "..."; a text of up to ShortTextLength characters is always whole.
    // Returns how many were shortened.
    static int ExpectWholeOrItsBeginning(const std::vector<QStringList>& printed, const QList<QStringList>& source)
    {
        // A missing or extra line fails here, and the loop below compares only the lines that both
        // sides have, cell by cell.
        EXPECT_EQ(printed.size(), size_t(source.size()));
        int shortened = 0, wrong = 0;
        QString first;
        for (size_t i = 0; i < std::min(printed.size(), size_t(source.size())); ++i)
            for (int c = 0; c < source[qsizetype(i)].size(); ++c) {
                const QString& text = source[qsizetype(i)][c];
                const QString& cell = printed[i][c];
                if (cell == text)
                    continue;
                ++shortened;
                // A difference passes only when the source is longer than ShortTextLength and the
                // cell is a prefix of it followed by one ellipsis character; a lone ellipsis with
                // no text before it counts as wrong.
                if (text.size() <= TPrintingClass::ShortTextLength || cell.size() < 2 || !cell.endsWith(u'\u2026') ||
                    !text.startsWith(cell.chopped(1))) {
                    // Only the first wrong cell goes into the failure message; later ones just add
                    // to the count.
                    if (wrong++ == 0)
                        first = text + u" printed as "_qs + cell;
                }
            }
        EXPECT_EQ(wrong, 0) << "the first: " << first.toStdString();
        return shortened;
    }

    // The texts of column 1 printed on each page.
    static std::vector<QStringList> RowsByPage(const TRecordingCanvas& canvas)
    {
        // One list per page the canvas counted; Page is 1-based, hence the -1. Only "Строка "
        // texts are kept, which are the name column of Rows tables.
        std::vector<QStringList> pages(size_t(canvas.Pages));
        for (const TDrawn& d : canvas.Texts())
            if (d.Text.startsWith(u"Строка "))
                pages[size_t(d.Page - 1)].append(d.Text);
        return pages;
    }
};

TEST_F(PrintPages, ScalesTheColumnsAndPlacesCaptionHeaderAndRows)
{
    // Page 1000 x 2000; h = 20, s = 10: T = 60, L = 50, K = 950 * 10 div 400 = 23,
    // so the widths 100, 150, 50 become 230, 345, 115.
    Job(Rows(2), Numbers(2));
    TRecordingCanvas canvas(1000, 2000);
    ASSERT_TRUE(PrintingClass().PrintPages(QStringLiteral("Итоги"), canvas));
    EXPECT_EQ(canvas.Begun, 1);
    EXPECT_EQ(canvas.Ended, 1);
    EXPECT_EQ(canvas.Pages, 1);

    const std::vector<TDrawn> texts = canvas.Texts();
    // One caption, then three cells each for the header and for the two rows; a one-page print has
    // no footer, so nothing else is drawn.
    ASSERT_EQ(texts.size(), 1u + 3 + 3 + 3);
    // The caption, centred between L and the page's right edge: (1000 - 50 - 50) div 2.
    EXPECT_EQ(texts[0].Text, u"Итоги");
    // The caption's five characters are 50 wide at full size; its Y of 60 is T itself.
    EXPECT_EQ(texts[0].X, 450);
    EXPECT_EQ(texts[0].Y, 60);
    // The header 4 text heights below the caption, bold.
    struct {
        int x;
        const char16_t* text;
    } header[] = {{55, u"Дата"}, {285, u"Примечание"}, {630, u"Сумма"}};
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(texts[1 + c].Text, header[c].text);
        EXPECT_EQ(texts[1 + c].X, header[c].x);
        // Each line is two text heights tall. The header's line spans 120..160 and its text sits
        // at the middle, 140, less half a text height, giving 130. The rows follow at 160..200 and
        // 200..240.
        EXPECT_EQ(texts[1 + c].Y, 140 - 10);
        EXPECT_TRUE(texts[1 + c].Bold);
    }
    EXPECT_EQ(texts[4].Text, u"01.03.2024");
    EXPECT_EQ(texts[5].Text, u"Строка 1");
    EXPECT_EQ(texts[5].Y, 180 - 10);
    EXPECT_FALSE(texts[5].Bold);
    EXPECT_EQ(texts[8].Text, u"Строка 2");
    EXPECT_EQ(texts[8].Y, 220 - 10);

    const std::vector<TDrawn> rects = canvas.Rects();
    // Nine rectangles: one for each cell of the header and of the two rows, none for the caption.
    ASSERT_EQ(rects.size(), 9u);
    // Cell edges add the scaled widths to L: 50 + 230 = 280, 280 + 345 = 625, 625 + 115 = 740.
    // Only the header's three cells and the first row's first cell are checked.
    int expected[][4] = {{50, 120, 280, 160}, {280, 120, 625, 160}, {625, 120, 740, 160}, {50, 160, 280, 200}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rects[size_t(i)].X, expected[i][0]);
        EXPECT_EQ(rects[size_t(i)].Y, expected[i][1]);
        EXPECT_EQ(rects[size_t(i)].X2, expected[i][2]);
        EXPECT_EQ(rects[size_t(i)].Y2, expected[i][3]);
    }
    EXPECT_TRUE(canvas.TextsStartingWith(u"Страница ").empty()) << "one page, no footer";
}

TEST_F(PrintPages, EveryColumnHoldsItsTextsWithinThePage)
{
    // Page 1000 wide (room 950 from L = 50); a character is 10 wide at full
    // size, so "01.03.2024" needs 110 with its blank and "Примечание" 110.
    struct {
        const char* what;
        QList<int32_t> widths;
        int pageWidth;
        bool wholeTexts;  // every text printed as it is, at full size
    } cases[] = {
        {"a date column narrower than a date", {20, 300, 80}, 1000, true},
        {"columns wider than the grid", {300, 300, 300}, 1000, true},
        {"texts wider than the page: smaller type", {100, 150, 50}, 250, true},
        {"not even the smallest type fits: shortened", {100, 150, 50}, 120, false},
    };
    // In the first two cases the grid's proportions would give a column narrower than its texts
    // (20 scales to 46 against the date's 110) or a table wider than the room (3 x 300 x 23 div 10
    // = 2070 against 950). Both must still print whole at full size.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Job(Rows(2), Numbers(2), c.widths);
        TRecordingCanvas canvas(c.pageWidth, 2000);
        ASSERT_TRUE(PrintingClass().PrintPages(QString(), canvas));
        const std::vector<TDrawn> rects = canvas.Rects();
        const std::vector<TDrawn> texts = canvas.Texts();
        // With no caption each text has its own cell rectangle, drawn in the same order, so
        // rects[i] is the cell of texts[i].
        ASSERT_EQ(rects.size(), texts.size());
        for (size_t i = 0; i < rects.size(); ++i) {
            EXPECT_LE(rects[i].X2, c.pageWidth) << "the table ends on the page";
            // The text's right end, measured at the scale in force, must not pass its cell's right
            // edge.
            EXPECT_LE(texts[i].X + canvas.TextWidth(texts[i].Text), rects[i].X2)
                << texts[i].Text.toStdString() << " stays in its cell";
        }
        QStringList printed;
        for (const TDrawn& t : texts)
            printed.append(t.Text);
        // Both full texts appear exactly when the case expects whole texts; on the 120-wide page
        // at least one of them is shortened.
        EXPECT_EQ(printed.contains(u"01.03.2024"_qs) && printed.contains(u"Примечание"_qs), c.wholeTexts)
            << printed.join(u'|').toStdString();
        // Only the 1000-wide page keeps full-size type; the 250 and 120 pages print at a reduced
        // scale.
        EXPECT_EQ(canvas.TextScale == 100, c.pageWidth >= 1000);
    }
}

// A household's expenses: dates, kinds, names of 1-3 words with every third
// one of 15-25 words, amounts, purses, notes, and one note of 250 characters.
// The long texts give up room; everything else prints whole, in the type the
// same table without the long texts gets.
TEST_F(PrintPages, LongTextsGiveUpRoomWithoutShrinkingTheTable)
{
    const QStringList kinds = {u"Продукты"_qs, u"Транспорт"_qs, u"Связь"_qs, u"Хозяйственные товары"_qs};
    const QStringList names = {u"Хлеб"_qs, u"Молоко 3,2%"_qs, u"Проездной"_qs, u"Оплата мобильной связи"_qs,
                               u"Порошок"_qs};
    const QStringList purses = {u"Наличные"_qs, u"Карта"_qs, u"Сбережения"_qs};
    const QStringList notes = {u""_qs, u"к празднику"_qs, u"скидка"_qs};
    const QStringList words = {u"товар"_qs, u"по"_qs, u"акции"_qs, u"в"_qs, u"магазине"_qs, u"у"_qs, u"дома"_qs};
    // Row i is built from i alone, so two calls with the same flag give equal rows. With
    // longTexts, rows 2, 5, ..., 497 (166 rows) get names of 15 to 25 words, and row 250 gets a
    // 250-character note.
    auto household = [&](bool longTexts) {
        QList<QStringList> rows;
        for (int i = 0; i < 500; ++i) {
            QString name = names[i % names.size()];
            if (longTexts && i % 3 == 2) {
                QStringList many;
                for (int w = 0; w < 15 + i % 11; ++w)
                    many.append(words[(i + w) % words.size()]);
                name = many.join(u' ');
            }
            QString note = notes[i % notes.size()];
            if (longTexts && i == 250)
                note = QString(250, u'ж');
            // The date cycles through 2024 from 01.01.2024, always inside the job's range; the
            // amount for i = 3 reads "111,03".
            rows.append({DateText(Day(2024, 1, 1) + i % 366), kinds[i % kinds.size()], name,
                         QStringLiteral("%1,%2").arg(i * 37 % 20000).arg(i % 100, 2, 10, QChar(u'0')),
                         purses[i % purses.size()], note});
        }
        return rows;
    };
    const QStringList titles = {u"Дата"_qs,  u"Вид расхода"_qs, u"Наименование"_qs,
                                u"Сумма"_qs, u"Кошелек"_qs,     u"Примечание"_qs};
    // Prints one version of the table and checks the rules of the test above, now across several
    // pages with footers.
    auto print = [&](const QList<QStringList>& rows, int pageWidth, TRecordingCanvas& canvas) {
        RefPtr<TMemTable> table = MakeRef<TMemTable>();
        for (const QStringList& fields : rows) {
            TTableRow* row = table->AddRow();
            row->SetFieldCount(int32_t(fields.size()));
            for (int c = 0; c < fields.size(); ++c)
                row->SetField(c, fields[c]);
        }
        // A 600-wide grid of six columns whose widths add up to 600; Numbers prints every row in
        // table order.
        PrintingClass().SetJob(table, 600, titles, Numbers(int(rows.size())), Day(2024, 1, 1), Day(2024, 12, 31),
                               QString(), {80, 120, 150, 80, 80, 90}, 6, 0);
        ASSERT_TRUE(PrintingClass().PrintPages(QString(), canvas));
        const std::vector<TDrawn> rects = canvas.Rects();
        for (const TDrawn& r : rects)
            ASSERT_LE(r.X2, pageWidth) << "the table ends on the page";
        const std::vector<TDrawn> cells = canvas.Texts();
        size_t rect = 0;
        for (const TDrawn& t : cells) {
            // Footers have no rectangle, so only cell texts advance the index, which pairs the
            // k-th cell text with the k-th rectangle.
            if (!t.Text.startsWith(u"Страница ")) {
                ASSERT_LE(t.X + canvas.TextWidth(t.Text), rects[rect++].X2) << t.Text.toStdString();
            }
        }
    };

    // The short table fits the wider page in full type, the narrower one
    // only in a smaller type.
    for (const int pageWidth : {1000, 800}) {
        SCOPED_TRACE(pageWidth);
        // Two canvases of the same size, one for the table without the long texts and one with
        // them, so that their scales can be compared.
        TRecordingCanvas plain(pageWidth, 2000), mixed(pageWidth, 2000);
        print(household(false), pageWidth, plain);
        print(household(true), pageWidth, mixed);
        // The plain table prints at full scale on the 1000 page and at a reduced scale on the 800
        // page.
        EXPECT_EQ(plain.TextScale == 100, pageWidth == 1000);
        EXPECT_EQ(mixed.TextScale, plain.TextScale) << "the long texts do not shrink the type";
        QList<QStringList> shortSource = household(false);
        shortSource.prepend(titles);
        // In the plain table every cell, header first, prints whole.
        EXPECT_EQ(ExpectWholeOrItsBeginning(PrintedLines(plain, 6), shortSource), 0);

        QList<QStringList> source = household(true);
        source.prepend(titles);
        const std::vector<QStringList> printed = PrintedLines(mixed, 6);
        // Exactly the 166 long names and the one long note are shortened: 500 / 3 + 1 = 167. Any
        // other cell shortened, or any long text printed whole, changes the count.
        EXPECT_EQ(ExpectWholeOrItsBeginning(printed, source), 500 / 3 + 1) << "the long texts are shortened";
    }
}

// Many columns of short texts do not fit the page in full type: the type
// gets smaller until they do, and a long text among them changes nothing.
TEST_F(PrintPages, ANarrowTableStillFitsBySmallerType)
{
    // Fourteen equal columns in a 700 grid; the date in column 0 alone needs 110 at full size.
    const int columns = 14;
    QStringList titles;
    QList<int32_t> widths;
    for (int c = 0; c < columns; ++c) {
        titles.append(QStringLiteral("Поле %1").arg(c));
        widths.append(50);
    }
    auto rows = [&](bool longText) {
        QList<QStringList> source;
        for (int i = 0; i < 30; ++i) {
            QStringList fields{DateText(Day(2024, 3, 1) + i)};
            for (int c = 1; c < columns; ++c)
                fields.append(QStringLiteral("%1,%2").arg(c * 100 + i).arg(i % 100, 2, 10, QChar(u'0')));
            // One 200-character text in row 7, column 9, added only in the second pass.
            if (longText && i == 7)
                fields[9] = QString(200, u'ю');
            source.append(fields);
        }
        return source;
    };
    // Set in the first pass, which has no long text; because the loop runs false first and true
    // second, the second pass is compared against it.
    int plainScale = 0;
    for (const bool longText : {false, true}) {
        SCOPED_TRACE(longText);
        const QList<QStringList> source = rows(longText);
        RefPtr<TMemTable> table = MakeRef<TMemTable>();
        for (const QStringList& fields : source) {
            TTableRow* row = table->AddRow();
            row->SetFieldCount(columns);
            for (int c = 0; c < columns; ++c)
                row->SetField(c, fields[c]);
        }
        PrintingClass().SetJob(table, 700, titles, Numbers(int(source.size())), Day(2024, 1, 1), Day(2024, 12, 31),
                               QString(), widths, columns, 0);
        TRecordingCanvas canvas(1000, 2000);
        ASSERT_TRUE(PrintingClass().PrintPages(QString(), canvas));
        // The scale ends up below full size, but not below MinTextScale.
        EXPECT_LT(canvas.TextScale, 100);
        EXPECT_GE(canvas.TextScale, TPrintingClass::MinTextScale);
        if (!longText)
            plainScale = canvas.TextScale;
        EXPECT_EQ(canvas.TextScale, plainScale);
        // The last rectangle drawn, the last cell of the last row, ends on the page.
        EXPECT_LE(canvas.Rects().back().X2, 1000);

        QList<QStringList> expected = source;
        expected.prepend(titles);
        // Only the long text is shortened; no short cell gives up room for it.
        EXPECT_EQ(ExpectWholeOrItsBeginning(PrintedLines(canvas, columns), expected), longText ? 1 : 0);
    }
}

// As the cases show, when the needs fit the room the scaled widths stand. Otherwise columns
// needing less keep their need and the widest share what remains at one common width. The odd
// pixel goes to the first cut column, no column drops below its short-text need, and a hidden 0
// stays 0. When even the short-text needs exceed the room, those needs shrink in proportion.
TEST(FitColumnWidths, TheWidestColumnsAreCutToACommonWidth)
{
    struct {
        const char* what;
        std::vector<int64_t> scaled, need, shortNeed;
        int64_t room;
        std::vector<int64_t> widths;
    } cases[] = {
        {"all fits: grid's proportions", {400, 200, 100}, {100, 200, 100}, {100, 200, 100}, 950, {400, 200, 100}},
        {"one long column gives up room", {300, 300, 100}, {100, 900, 100}, {100, 200, 100}, 700, {100, 500, 100}},
        {"two long columns share the cut", {300, 300, 100}, {600, 900, 100}, {100, 200, 100}, 700, {300, 300, 100}},
        {"a pixel over: first cut column", {300, 300, 100}, {600, 900, 100}, {100, 200, 100}, 701, {301, 300, 100}},
        {"a cut column keeps its short texts", {300, 300, 100}, {600, 900, 100}, {100, 350, 100}, 700, {250, 350, 100}},
        {"a hidden column stays hidden", {0, 300, 100}, {0, 900, 100}, {0, 200, 100}, 500, {0, 400, 100}},
        {"short texts too wide: shares", {300, 300, 100}, {600, 900, 100}, {100, 200, 100}, 200, {50, 100, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // For example, with room 700 and needs 600, 900 and 100, column 2 keeps 100 and columns 0
        // and 1 are cut to 300 each; with room 701 the first of them gets 301.
        EXPECT_EQ(FitColumnWidths(c.scaled, c.need, c.shortNeed, c.room), c.widths);
    }
}

TEST_F(PrintPages, EveryPageOfALongerPrintCarriesItsFooter)
{
    // Page 1000 x 2000, no caption: lines at y = 60, 100, ...; a page is full
    // once y passes 2000 - 120, after 46 lines: the first page holds the
    // header and 45 rows, every later one 46 rows; the footer sits at 1900 + 20.
    struct {
        int rows;
        int pages;
        std::vector<int> perPage;
    } cases[] = {
        {1, 1, {1}},
        {45, 1, {45}},  // a full page at the very end: no empty page, no footer
        {46, 2, {45, 1}},
        {91, 2, {45, 46}},
        {100, 3, {45, 46, 9}},
    };
    // The row counts sit at the edges: 45 fills page 1 exactly, 46 spills one row onto a second
    // page, and 91 fills two pages.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        Job(Rows(c.rows), Numbers(c.rows));
        TRecordingCanvas canvas(1000, 2000);
        ASSERT_TRUE(PrintingClass().PrintPages(QString(), canvas));
        EXPECT_EQ(canvas.Pages, c.pages);
        const std::vector<QStringList> pages = RowsByPage(canvas);
        std::vector<int> counts;
        for (const QStringList& page : pages)
            counts.push_back(int(page.size()));
        EXPECT_EQ(counts, c.perPage);
        ASSERT_FALSE(pages.empty());
        // The last name on the last page is the last table row, so no row is lost at a page break.
        EXPECT_EQ(pages.back().back(), QStringLiteral("Строка %1").arg(c.rows)) << "every row is printed";

        const std::vector<TDrawn> footers = canvas.TextsStartingWith(u"Страница ");
        // A one-page print carries no footer at all; with two pages or more each page has one.
        if (c.pages == 1) {
            EXPECT_TRUE(footers.empty());
            continue;
        }
        ASSERT_EQ(int(footers.size()), c.pages);
        for (int p = 1; p <= c.pages; ++p) {
            EXPECT_EQ(footers[size_t(p - 1)].Text, QStringLiteral("Страница %1").arg(p));
            EXPECT_EQ(footers[size_t(p - 1)].Page, p);
            // Footers start at L = 50 and sit at y = 1920 on every page.
            EXPECT_EQ(footers[size_t(p - 1)].X, 50);
            EXPECT_EQ(footers[size_t(p - 1)].Y, 1920);
            EXPECT_FALSE(footers[size_t(p - 1)].Bold);
        }
    }
}

TEST_F(PrintPages, OnlyNumberedRowsWithADateInTheRangePrint)
{
    RefPtr<TMemTable> table = MakeRef<TMemTable>();
    const QStringList dates = {u"10.02.2024"_qs, u"15.03.2024"_qs, u""_qs,         u"не дата"_qs, u"31.12.2023"_qs,
                               u"01.01.2024"_qs, u"31.12.2024"_qs, u"01.01.2025"_qs, u"  5.6.2024 "_qs, u"30.02.2024"_qs};
    // Row i + 1 gets dates[i] and the name "Строка i+1", so each name gives the row's table
    // position 1..10.
    for (int i = 0; i < dates.size(); ++i) {
        TTableRow* row = table->AddRow();
        row->SetFieldCount(2);
        row->SetField(0, dates[i]);
        row->SetField(1, QStringLiteral("Строка %1").arg(i + 1));
    }
    // A filtered view: the rows shown, in the view's order, and entries that
    // name no row at all.
    Job(table, {0, 2, 1, 3, 4, 5, 6, 7, 8, 9, 10, 0, -3, 11, 99}, {100, 100}, 400, 2);
    TRecordingCanvas canvas(1000, 2000);
    ASSERT_TRUE(PrintingClass().PrintPages(QString(), canvas));
    EXPECT_EQ(RowsByPage(canvas)[0], (QStringList{u"Строка 2"_qs, u"Строка 1"_qs, u"Строка 6"_qs, u"Строка 7"_qs,
                                                  u"Строка 9"_qs}));

    // More table rows than row numbers: the rest is not printed, the header is.
    Job(Rows(5), {0, 4});
    TRecordingCanvas filtered(1000, 2000);
    ASSERT_TRUE(PrintingClass().PrintPages(QString(), filtered));
    // Rows 1-3 and 5 are not listed, so only row 4 prints, after the header.
    EXPECT_EQ(RowsByPage(filtered)[0], QStringList{u"Строка 4"_qs});
    EXPECT_EQ(filtered.Texts()[0].Text, u"Дата") << "the header is printed";

    // No row numbers at all: the header alone while the table has rows,
    // nothing but the document for an empty table.
    Job(Rows(3), {});
    TRecordingCanvas bare(1000, 2000);
    ASSERT_TRUE(PrintingClass().PrintPages(QString(), bare));
    // Three texts: the three header cells, and no rows.
    EXPECT_EQ(bare.Texts().size(), 3u);
    Job(MakeRef<TMemTable>(), {});
    TRecordingCanvas empty(1000, 2000);
    ASSERT_TRUE(PrintingClass().PrintPages(QString(), empty));
    // An empty table with no row numbers draws nothing, yet the document is still begun.
    EXPECT_TRUE(empty.Drawn.empty());
    EXPECT_EQ(empty.Begun, 1);
}

TEST_F(PrintPages, ShortRowsDamagedCellsAndWideCaptions)
{
    // A row with fewer fields than columns prints empty cells; a field whose
    // bytes are no UTF-8 prints the grid's "Ошибка" instead of ending the print.
    QByteArray bytes;
    // Builds the table file's bytes. Each record is a length byte, then a field-count byte, then a
    // length byte and the bytes for each field, so {"01.03.2024"} becomes 12, 1, 10 and the ten
    // characters.
    auto record = [&](const QList<QByteArray>& fields) {
        QByteArray r;
        r.append(char(fields.size()));
        for (const QByteArray& f : fields) {
            r.append(char(f.size()));
            r.append(f);
        }
        bytes.append(char(r.size()));
        bytes.append(r);
    };
    record({"01.03.2024"});
    // The second field's bytes are not valid UTF-8.
    record({"02.03.2024", "\xFF\xFE"});
    TPrintFolder folder(false);
    const QString path = folder.File(QStringLiteral("table"));
    testutil::WriteText(path, bytes);
    RefPtr<TMemTable> table = MakeRef<TMemTable>();
    TTableLoadResult loaded;
    table->LoadFromFile(path, &loaded);
    // The file still loads; the damage shows only when that cell is printed.
    ASSERT_EQ(loaded, TTableLoadResult::Loaded);

    Job(table, {0, 1, 2}, {100, 100}, 400, 2);
    TRecordingCanvas canvas(1000, 2000);
    const QString caption(200, u'Ж');  // 2000 px on a page 1000 wide
    ASSERT_TRUE(PrintingClass().PrintPages(caption, canvas));
    const std::vector<TDrawn> texts = canvas.Texts();
    // The caption, two header cells and two cells for each row; row 1's missing second field still
    // prints as an empty text.
    ASSERT_EQ(texts.size(), 1u + 2 + 2 + 2);
    // The caption is 200 x 10 = 2000 wide, so the centring gives a negative X of -525, and it is
    // still drawn, starting left of the page's edge.
    EXPECT_EQ(texts[0].X, (1000 - 50 - 2000) / 2) << "drawn from left of the page";
    EXPECT_EQ(texts[3].Text, u"01.03.2024");
    EXPECT_EQ(texts[4].Text, u"");
    EXPECT_EQ(texts[6].Text, u"Ошибка");
}

TEST_F(PrintPages, JobsThatCannotBeLaidOutPrintNothing)
{
    struct {
        const char* what;
        QList<int32_t> widths;
        int gridWidth;
        int columns;
    } cases[] = {
        {"grid width 0 (a division by zero)", {100, 100}, 0, 2},
        {"negative grid width", {100, 100}, -5, 2},
        {"no columns", {100, 100}, 400, 0},
        {"more columns than widths", {100, 100}, 400, 3},
        {"a negative width", {100, -1}, 400, 2},
        {"an absurd width", {100, 1 << 20}, 400, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case breaks one rule of the layout, and JobIsPrintable reports it before anything
        // is printed.
        Job(Rows(3), Numbers(3), c.widths, c.gridWidth, c.columns);
        EXPECT_FALSE(PrintingClass().JobIsPrintable());
        TRecordingCanvas canvas(1000, 2000);
        EXPECT_FALSE(PrintingClass().PrintPages(QString(), canvas));
        // A refused job never begins a document on the canvas.
        EXPECT_EQ(canvas.Begun, 0);
    }
    // Fewer captions than columns is no reason to refuse: the header cell is empty.
    PrintingClass().SetJob(Rows(1), 400, {QStringLiteral("Дата")}, Numbers(1), Day(2024, 1, 1), Day(2024, 12, 31),
                           QString(), {100, 100}, 2, 0);
    TRecordingCanvas canvas(1000, 2000);
    ASSERT_TRUE(PrintingClass().PrintPages(QString(), canvas));
    // With no caption, texts[0] is the header's "Дата" and texts[1] is the second header cell,
    // which has no caption.
    EXPECT_EQ(canvas.Texts()[1].Text, u"");
}

TEST(PrintingHelpers, ListsIntegersBlanksAndDates)
{
    TPrinterUnits units;
    struct {
        const char16_t* text;
        QStringList items;
    } lists[] = {
        {u"", {}},
        {u"a;", {u"a"_qs}},
        {u"Дата;Вид;Сумма;", {u"Дата"_qs, u"Вид"_qs, u"Сумма"_qs}},
        {u";;x;", {u""_qs, u""_qs, u"x"_qs}},
        {u"a;b", {u"a"_qs, u"b"_qs}},  // a last item without its ";" still counts
        {u";", {u""_qs}},
    };
    // An item ends at each ";", and a trailing text without one is an item too, so "" gives no
    // items and ";" gives one empty item.
    for (const auto& c : lists)
        EXPECT_EQ(SplitJobList(QString::fromUtf16(c.text)), c.items) << QString::fromUtf16(c.text).toStdString();

    const TPrintingClass& p = PrintingClass();
    struct {
        const char16_t* text;
        int32_t value;
    } integers[] = {
        {u"0", 0},          {u"17", 17},      {u"-4", -4},          {u"+8", 8},     {u"  12", 12},
        {u"12 ", 0},        {u"1,5", 0},      {u"$1F", 0},          {u"0x10", 0},   {u"", 0},
        {u"-", 0},          {u"2147483647", 2147483647},            {u"-2147483648", INT32_MIN},
        {u"2147483648", 0}, {u"99999999999999999999", 0},
    };
    // Only an optional sign and leading spaces are accepted around the decimal digits. Trailing
    // spaces, commas, hex forms, an empty text, a lone sign and anything outside the 32-bit range
    // all give 0, the same as "0".
    for (const auto& c : integers)
        EXPECT_EQ(p.ParseInteger(QString::fromUtf16(c.text)), c.value) << QString::fromUtf16(c.text).toStdString();

    EXPECT_FALSE(p.IsNotBlank(u""_qs));
    EXPECT_FALSE(p.IsNotBlank(u" \t\r\n"_qs));
    // Spaces, tabs, line ends and a NUL character all count as blank.
    EXPECT_FALSE(p.IsNotBlank(QString(QChar(0))));
    EXPECT_TRUE(p.IsNotBlank(u" x "_qs));

    double date = -1;
    EXPECT_TRUE(p.ParseDate(u"01.01.1900"_qs, date));
    // The serial puts 01.01.1900 at day 2.
    EXPECT_EQ(date, 2.0);
    EXPECT_TRUE(p.ParseDate(u" 5.6.2024"_qs, date));
    // An empty or blank text, an impossible day, other formats and words are all refused.
    for (const char16_t* bad : {u"", u"  ", u"31.02.2024", u"2024-01-05", u"дата"}) {
        date = -1;
        EXPECT_FALSE(p.ParseDate(QString::fromUtf16(bad), date));
        EXPECT_EQ(date, 0.0) << "not a date is day 0";
    }
}

} // namespace
