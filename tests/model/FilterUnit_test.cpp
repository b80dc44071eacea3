// Which rows the filters keep, the filter totals, and the search test, on a
// small expenses table whose "today" is Friday 15.03.2024.

#include "FilterUnit.h"
#include "ModelStateFixture.h"
#include "ModelTexts.h"

#include <gtest/gtest.h>

#include <set>

using namespace modeltest;

namespace {

const QString Ruble = QStringLiteral("рубль");
const QString Dollar = QStringLiteral("доллар");

// Each test starts with the filter unit initialised and finalises it on teardown. The two purses
// are roubles at rate 1 and dollars at rate 90, both with a balance of 0, so a dollar row counts
// 90 times in the base-purse totals.
class FilterTest : public TStateTest {
protected:
    FilterTest()
    {
        FilterUnit_Initialize();
        SetPurses({{Ruble, "1", "0", "1"}, {Dollar, "90", "0", ""}});
    }
    ~FilterTest() override { FilterUnit_Finalize(); }

    // date, kind, name, sum, purse, note, user
    TDataGrid& Expenses()
    {
        // Each call fills the expenses view afresh with these rows. Grid row 0 is the title, so
        // table row i is grid row i + 1. The last row is the input row: no filter counts it as
        // kept, but the row map always lists it last.
        TDataGrid& v = SetView(TagRashod, {
            {"15.03.2024", "Еда", "Хлеб", "50", Ruble, "", "Иван"},             // 0 today
            {"14.03.2024", "Еда", "Молоко", "80", Ruble, "", "Мария"},          // 1
            {"11.03.2024", "Транспорт", "Такси", "10", Dollar, "", "Иван"},     // 2 Monday
            {"10.03.2024", "Ёлки", "ЁЛКА", "200", Ruble, "", "Иван"},           // 3 Sunday before
            {"01.03.2024", "Еда", "Хлебцы", "30", Ruble, "", "Иван"},           // 4
            {"29.02.2024", "Еда", "хлеб", "40", Ruble, "", "Иван"},             // 5
            {"31.02.2024", "Еда", "Хлеб", "5", Ruble, "", "Иван"},              // 6 no such day
            {"13.03.2024", "Еда", "Хлеб", "много", Ruble, "", "Иван"},          // 7 no number
            {"16.02.2024", "Связь", "Телефон", "100", "", "", "Иван"},          // 8 no purse
            {"14.02.2024", "Еда", "Сыр", "7", Ruble, "", "Иван"},               // 9 day 30 back
            {"15.03.2024", "", "", "", "", "", ""},                             // 10 input row
        });
        // TodayDate reads this day, and the presets count back from it; an input row whose date
        // was cleared also gets it back, as the show-all test checks with 15.03.2024.
        v.SetupDate = Serial("15.03.2024");
        return v;
    }

    // ShownFlags is indexed by table row, so the set holds table rows, not grid rows.
    static std::set<int32_t> Kept(const TDataGrid& v)
    {
        std::set<int32_t> kept;
        for (size_t i = 0; i < v.ShownFlags.size(); ++i)
            if (v.ShownFlags[i])
                kept.insert(int32_t(i));
        return kept;
    }

    // Sums tables start with the purse name. The filter sums keep the amount in field 2, while the
    // debt lent and borrowed tables keep it in field 1.
    static QString PurseSum(const TMemTable* table, const QString& purse, int field)
    {
        return ReadField(table, FilterFindRowByName(table, purse), field);
    }
};

// Weeks run Monday to Sunday and months start on the 1st, both ending today. The rolling presets
// include today, so from 15.03 Last7 starts on 09.03, and Last30 starts 29 days back, on 15.02,
// across the 29 days of February 2024.
TEST_F(FilterTest, PresetRangesFollowTheCalendar)
{
    struct Case {
        const char* today;
        int preset;
        const char* from;
        const char* to;
    } cases[] = {
        {"15.03.2024", FilterToday, "15.03.2024", "15.03.2024"},
        {"15.03.2024", FilterWeek, "11.03.2024", "15.03.2024"},
        {"17.03.2024", FilterWeek, "11.03.2024", "17.03.2024"},  // Sunday ends the week
        {"11.03.2024", FilterWeek, "11.03.2024", "11.03.2024"},  // Monday starts it
        {"15.03.2024", FilterLast7, "09.03.2024", "15.03.2024"},
        {"15.03.2024", FilterMonth, "01.03.2024", "15.03.2024"},
        {"01.01.2024", FilterMonth, "01.01.2024", "01.01.2024"},
        {"15.03.2024", FilterLast30, "15.02.2024", "15.03.2024"},  // leap February
    };
    for (const Case& c : cases) {
        double from = 0, to = 0;
        ASSERT_TRUE(FilterPresetRange(c.preset, Serial(c.today), from, to));
        EXPECT_EQ(DateText(from), QString(c.from)) << c.today << " preset " << c.preset;
        EXPECT_EQ(DateText(to), QString(c.to)) << c.today << " preset " << c.preset;
    }
    // None and Custom give no range and return false. An index past the presets has no name, and
    // the list offers seven items.
    double from = 0, to = 0;
    EXPECT_FALSE(FilterPresetRange(FilterNone, Serial("15.03.2024"), from, to));
    EXPECT_FALSE(FilterPresetRange(FilterCustom, Serial("15.03.2024"), from, to));
    EXPECT_EQ(FilterPresetName(FilterLast30), QStringLiteral("30 дней"));
    EXPECT_EQ(FilterPresetName(7), QString());
    EXPECT_EQ(FilterPresetItems().size(), 7);
}

TEST_F(FilterTest, PeriodPresetsKeepRowsWithParsableDatesInRange)
{
    struct Case {
        int preset;
        std::set<int32_t> kept;
        long double total;  // base-purse units: the dollar row counts 90 times
    } cases[] = {
        {FilterToday, {0}, 50},
        {FilterWeek, {0, 1, 2, 7}, 50 + 80 + 900},
        {FilterLast7, {0, 1, 2, 3, 7}, 1230},
        {FilterMonth, {0, 1, 2, 3, 4, 7}, 1260},
        {FilterLast30, {0, 1, 2, 3, 4, 5, 7, 8}, 1300},  // the purse-less 100 counts 0
    };
    // The week keeps today's 50, yesterday's 80, Monday's 10 dollars counted as 900, and row 7,
    // whose "много" adds 0, making 1030. Last7 adds Sunday's 200 (1230), Month adds the 30 of
    // 01.03 (1260), and Last30 adds the 40 of 29.02 (1300) plus row 8, which is kept though its
    // empty purse adds 0. Row 6 never parses, and row 9 falls one day short.
    for (const Case& c : cases) {
        TDataGrid& v = Expenses();
        double from = 0, to = 0;
        FilterPresetRange(c.preset, TodayDate(), from, to);
        const TFilterRunResult r = FilterByPeriod(v, from, to);
        EXPECT_EQ(Kept(v), c.kept) << "preset " << c.preset;
        EXPECT_EQ(r.Kept, int(c.kept.size()));
        EXPECT_EQ(v.FilterTotal, c.total) << "preset " << c.preset;
        EXPECT_TRUE(v.FilterActive);
        // Title, the kept rows in table order, then the input row.
        std::vector<int32_t> map{0};
        for (int32_t i : c.kept)
            map.push_back(i + 1);
        // The input row is table row 10, so it is listed as 11 whether or not its date is in
        // range.
        map.push_back(11);
        EXPECT_EQ(v.RowMap, map) << "preset " << c.preset;
        EXPECT_EQ(v.GridRowCount(), int(map.size()));
    }
}

TEST_F(FilterTest, PeriodFilterSumsPerPurse)
{
    TDataGrid& v = Expenses();
    double from = 0, to = 0;
    FilterPresetRange(FilterWeek, TodayDate(), from, to);
    FilterByPeriod(v, from, to);
    const TMemTable* sums = v.PurseFilterSums.get();
    // There is one sum row per purse, in purse order: roubles 50 + 80 + 0 = 130, and dollars 10 in
    // their own units, with the rate carried alongside.
    ASSERT_EQ(sums->RowCount(), 2);
    EXPECT_EQ(RowFields(sums, 0), QStringList({Ruble, "1", "130"}));  // the non-number counts 0
    EXPECT_EQ(RowFields(sums, 1), QStringList({Dollar, "90", "10"}));

    // A second run starts from zero rather than adding up.
    FilterByPeriod(v, from, to);
    EXPECT_EQ(PurseSum(sums, Ruble, 2), "130");
}

// Text criteria compare whole cells ignoring case, and sum bounds are inclusive: 30 to 80 keeps
// 50, 80, 30 and 40. A bound that is -1, empty or no number leaves its side open, as "to only" and
// "bound no number" show.
TEST_F(FilterTest, CustomFilterTable)
{
    const double y0 = Serial("01.01.2024"), y1 = Serial("31.12.2024");
    struct Case {
        const char* what;
        TCustomFilterValues f;
        std::set<int32_t> kept;
    } cases[] = {
        // Non-numbers (row 7), impossible dates (row 6) and the input row never match.
        {"dates only", MakeCustomFilter(Serial("01.03.2024"), Serial("15.03.2024"), "-1", "-1", "", "", "", ""),
         {0, 1, 2, 3, 4}},
        {"whole name, any case", MakeCustomFilter(y0, y1, "-1", "-1", "", "хлеб", "", ""), {0, 5}},
        {"ё is not е", MakeCustomFilter(y0, y1, "-1", "-1", "", "елка", "", ""), {}},
        {"Ё matches ё", MakeCustomFilter(y0, y1, "-1", "-1", "", "ёлка", "", ""), {3}},
        {"kind and user", MakeCustomFilter(y0, y1, "-1", "-1", "ЕДА", "", "", "мария"), {1}},
        {"purse", MakeCustomFilter(y0, y1, "-1", "-1", "", "", "ДОЛЛАР", ""), {2}},
        {"sum range", MakeCustomFilter(y0, y1, "30", "80", "", "", "", ""), {0, 1, 4, 5}},
        {"comma decimals", MakeCustomFilter(y0, y1, "29,5", "30,5", "", "", "", ""), {4}},
        // One bound left at -1 leaves that side open.
        {"from only", MakeCustomFilter(y0, y1, "100", "-1", "", "", "", ""), {3, 8}},
        {"to only", MakeCustomFilter(y0, y1, "", "10", "", "", "", ""), {2, 9}},
        {"bound no number", MakeCustomFilter(y0, y1, "сто", "abc", "", "Такси", "", ""), {2}},
        {"prefix is no match", MakeCustomFilter(y0, y1, "-1", "-1", "", "Хлебц", "", ""), {}},
    };
    for (const Case& c : cases) {
        TDataGrid& v = Expenses();
        FilterByFields(v, c.f);
        EXPECT_EQ(Kept(v), c.kept) << c.what;
    }
}

TEST_F(FilterTest, UnreadableAndBrokenCellsNeverMatch)
{
    TDataGrid& v = Expenses();
    // Row 0's date and row 1's sum become unreadable, row 2 gets an impossible date and row 3 an
    // empty one. The full-range custom filter then keeps only rows 4, 5, 8 and 9, since rows 6 and
    // 7 fail as they always do.
    PutUnreadable(v.Table.get(), 0, 0);  // date
    PutUnreadable(v.Table.get(), 1, 3);  // sum
    WriteField(v.Table->GetRow(2), 0, u"99.99.9999");
    WriteField(v.Table->GetRow(3), 0, u"");
    const TCustomFilterValues all = MakeCustomFilter(0, Serial("31.12.9999"), "-1", "-1", "", "", "", "");
    FilterByFields(v, all);
    EXPECT_EQ(Kept(v), (std::set<int32_t>{4, 5, 8, 9}));
    double from = 0, to = 0;
    FilterPresetRange(FilterMonth, TodayDate(), from, to);
    FilterByPeriod(v, from, to);
    EXPECT_EQ(Kept(v), (std::set<int32_t>{1, 4, 7}));  // the period filter does not read the sum
    // Of the month's rows 1, 4 and 7, only row 4's 30 is a number; row 1's unreadable sum adds 0,
    // like row 7's text.
    EXPECT_EQ(v.FilterTotal, 30);
}

TEST_F(FilterTest, TextCriteriaColumnsFollowTheTable)
{
    // Incomes have no name column: a name criterion passes every row.
    TDataGrid& d = SetView(TagDohod, {{"15.03.2024", "Зарплата", "1000", Ruble, "", "Иван"},
                                      {"15.03.2024", "Подарок", "10", Ruble, "", "Мария"},
                                      {"", "", "", "", "", ""}});
    const double y0 = Serial("01.01.2024"), y1 = Serial("31.12.2024");
    FilterByFields(d, MakeCustomFilter(y0, y1, "-1", "-1", "", "ничего", "", ""));
    EXPECT_EQ(Kept(d), (std::set<int32_t>{0, 1}));
    FilterByFields(d, MakeCustomFilter(y0, y1, "-1", "-1", "зарплата", "", "", "иван"));
    EXPECT_EQ(Kept(d), (std::set<int32_t>{0}));

    // Debts: the category is the kind, the debtor the name; lent rows feed the lent figures.
    const QString lent = QString::fromUtf16(ModelTexts::DebtLent);
    const QString borrowed = QString::fromUtf16(ModelTexts::DebtBorrowed);
    TDataGrid& g = SetView(TagDolg, {{lent, "10.03.2024", "", "Петров", "100", Dollar, "", "отображать", "Иван"},
                                     {borrowed, "11.03.2024", "", "Сидоров", "50", Ruble, "", "отображать", "Иван"},
                                     {lent, "12.03.2024", "", "Сидоров", "20", Ruble, "", "отображать", "Иван"},
                                     {"", "", "", "", "", "", "", "", ""}});
    // The name criterion reads the debtor column, so both Сидоров rows match whatever their kind.
    FilterByFields(g, MakeCustomFilter(y0, y1, "-1", "-1", "", "сидоров", "", ""));
    EXPECT_EQ(Kept(g), (std::set<int32_t>{1, 2}));
    FilterByFields(g, MakeCustomFilter(y0, y1, "-1", "-1", "ДАНО В ДОЛГ", "", "", ""));
    EXPECT_EQ(Kept(g), (std::set<int32_t>{0, 2}));
    // The kind criterion keeps the lent rows 0 and 2: 100 dollars at 90 is 9000, plus 20 roubles,
    // gives 9020. The view and the lent total both show it, and a period run over the whole year
    // leaves it at 9020.
    EXPECT_EQ(g.FilterTotal, 9020);
    EXPECT_EQ(My().LentFilterTotal, 9020);
    FilterByPeriod(g, y0, y1);
    EXPECT_EQ(My().LentFilterTotal, 9020);
    EXPECT_EQ(PurseSum(My().DebtFilterLent.get(), Dollar, 1), "100");
    EXPECT_EQ(PurseSum(My().DebtFilterLent.get(), Ruble, 1), "20");
    EXPECT_EQ(PurseSum(My().DebtFilterBorrowed.get(), Ruble, 1), "50");
}

// A removed incomplete row takes its sum out of the totals and gives the
// purse back what it took; a debt keeps its incomplete rows (and so their
// repayment tables).
TEST_F(FilterTest, RemovedIncompleteRowsLeaveTheTotals)
{
    TDataGrid& v = Expenses();
    My().EnsureTotalsTables();
    CalculationResults().RecalculateTable(v);
    WriteField(v.Table->GetRow(1), 2, u"");  // Молоко, 80 rub, dated yesterday, loses its name
    WriteField(v.Table->GetRow(0), 1, u"");  // Хлеб, 50 rub today, loses its kind
    // Clearing row 1's name and row 0's kind makes both incomplete, so showing all rows removes
    // them. The rouble purse's balance then reads 130, the 50 + 80 of the two removed rows, and
    // the totals match a fresh recalculation of the rows that are left.
    FilterShowAllRows(v, false);
    const long double total = v.Total;
    const long double today = v.TodayTotal;
    EXPECT_EQ(ReadField(My().PurseTable(), 0, PurseBalanceField), "130");
    CalculationResults().RecalculateTable(v);
    EXPECT_DOUBLE_EQ(double(total), double(v.Total));
    EXPECT_DOUBLE_EQ(double(today), double(v.TodayTotal));

    TDataGrid& d = SetView(TagDolg, {{"", "01.03.2024", "", "Петр", "100", Ruble, "", "отображать", "", "0"},
                                     {"", "", "", "", "", "", "", "", "", "1"}});
    // Both debt rows survive show-all, though one is nearly empty, and row 0 keeps the 0 in its
    // repayment field.
    FilterShowAllRows(d, false);
    EXPECT_EQ(d.Table->RowCount(), 2);
    EXPECT_EQ(ReadField(d.Table.get(), 0, DolgRepaymentField), "0");
}

TEST_F(FilterTest, ShowAllRowsRemovesIncompleteRowsAndTurnsTheFilterOff)
{
    TDataGrid& v = Expenses();
    WriteField(v.Table->GetRow(1), 1, u" ");  // no kind: incomplete
    WriteField(v.Table->GetRow(10), 0, u"");  // the input row lost its date
    FilterByPeriod(v, 0, Serial("31.12.2024"));
    // With removal on, row 1 goes and ten table rows remain, so the input row moves to table row
    // 9, which is grid row 10. Its cleared date comes back as SetupDate. The filter is off with a
    // zero total, and the dollar filter sum is reset to 0.
    FilterShowAllRows(v, true);
    EXPECT_EQ(v.Table->RowCount(), 10);
    EXPECT_EQ(v.RowCount, 10);
    EXPECT_EQ(Column(v.Table.get(), 2, false).contains("Молоко"), false);
    EXPECT_EQ(ReadField(v.Table.get(), 9, 0), "15.03.2024");  // the default date
    EXPECT_FALSE(v.FilterActive);
    EXPECT_EQ(v.FilterTotal, 0);
    EXPECT_EQ(v.GridRowCount(), 11);
    EXPECT_EQ(v.RowMap.size(), 11u);
    EXPECT_EQ(v.TableRowOf(10), 9);
    EXPECT_EQ(Kept(v).size(), 11u);
    EXPECT_EQ(PurseSum(v.PurseFilterSums.get(), Dollar, 2), "0");

    // A half-typed input row keeps its own date and is shown once after a filter.
    TDataGrid& w = Expenses();
    WriteField(w.Table->GetRow(10), 0, u"14.03.2024");
    WriteField(w.Table->GetRow(10), 3, u"5");
    FilterShowAllRows(w, false);
    EXPECT_EQ(ReadField(w.Table.get(), 10, 0), "14.03.2024");
    // Only Молоко, table row 1, and the input row carry 14.03. The result flags the incomplete
    // input row, which is still listed only once, as the last entry, 11.
    const TFilterRunResult r = FilterByPeriod(w, Serial("14.03.2024"), Serial("14.03.2024"));
    EXPECT_TRUE(r.Incomplete);
    EXPECT_EQ(w.RowMap, (std::vector<int32_t>{0, 2, 11}));
}

TEST_F(FilterTest, EditsOfShownRowsMoveTheFilterTotals)
{
    TDataGrid& v = Expenses();
    double from = 0, to = 0;
    FilterPresetRange(FilterWeek, TodayDate(), from, to);
    FilterByPeriod(v, from, to);  // grid rows: 1 Хлеб, 2 Молоко, 3 Такси, 4 (no number)
    // Grid row 3 is Такси, whose 10 dollars become 20, so the total is 50 + 80 + 20 × 90 = 1930.
    UpdateFilterTotals(v, v.SumCol, "20", 3);
    EXPECT_EQ(v.FilterTotal, 50 + 80 + 1800);
    EXPECT_EQ(PurseSum(v.PurseFilterSums.get(), Dollar, 2), "20");
    UpdateFilterTotals(v, v.SumCol, "=2*5", 1);  // a formula counts by its value
    // Хлеб falls from 50 to 10, so the rouble sum is 10 + 80 + 0 = 90.
    EXPECT_EQ(PurseSum(v.PurseFilterSums.get(), Ruble, 2), "90");
    UpdateFilterTotals(v, v.PurseCol(), Dollar, 2);  // 80 roubles become 80 dollars
    // The total is 10 + 80 × 90 + 20 × 90 = 9010. Roubles keep 10, and dollars hold 20 + 80 = 100
    // in their own units.
    EXPECT_EQ(v.FilterTotal, 10 + 7200 + 1800);
    EXPECT_EQ(PurseSum(v.PurseFilterSums.get(), Ruble, 2), "10");
    EXPECT_EQ(PurseSum(v.PurseFilterSums.get(), Dollar, 2), "100");
    UpdateFilterTotals(v, 5, "note", 1);  // other columns change nothing
    EXPECT_EQ(v.FilterTotal, 9010);
}

// SearchKindCells takes the whole-cell flag before the case flag. Without case, Хлебцы contains
// хлеб, but with case it does not. Ё folds with ё but never with е, and a whole-cell match needs
// the entire text.
TEST_F(FilterTest, MatchTextTable)
{
    struct Case {
        const char* cell;
        const char* text;
        bool caseFlag;
        bool whole;
        bool hit;
    } cases[] = {
        {"Хлебцы", "хлеб", false, false, true},
        {"Хлебцы", "хлеб", true, false, false},
        {"Хлеб ржаной", "РЖАНОЙ", false, false, true},
        {"ёлка", "ЁЛ", false, false, true},
        {"елка", "ёл", false, false, false},
        {"Хлеб", "хлеб", false, true, true},
        {"Хлеб", "хлеб", true, true, false},
        {"Хлеб", "Хлеб", true, true, true},
        {"Хлебцы", "хлеб", false, true, false},
        {"ab", "abc", false, false, false},
        {"", "a", false, true, false},
    };
    // Through the search the program runs: one kind grid cell per case.
    TDataVidGrid& kinds = My().VidRashodView;
    kinds.Table = MakeRef<TMemTable>();
    kinds.SetGridColCount(1);
    // Field i of a kind's row sits in grid row i, so each case's cell lands in grid row 1, under
    // the name in row 0.
    kinds.SetGridRowCount(2);
    for (const Case& c : cases) {
        Fill(kinds.Table.get(), {{"Вид", QString::fromUtf8(c.cell)}});
        EXPECT_EQ(!SearchKindCells(kinds, QString::fromUtf8(c.text), c.whole, c.caseFlag).empty(), c.hit)
            << c.cell << " / " << c.text;
    }
    // A trailing space makes two texts differ, and е is never taken for ё.
    EXPECT_TRUE(SameTextIgnoringCase("Ёлка", "ёЛКА"));
    EXPECT_TRUE(SameTextIgnoringCase("АБВ", "абв"));
    EXPECT_FALSE(SameTextIgnoringCase("Ёлка", "Елка"));
    EXPECT_FALSE(SameTextIgnoringCase("Хлеб", "Хлеб "));
}

TEST_F(FilterTest, SearchWalksShownRowsInRowOrderAndWraps)
{
    TDataGrid& v = Expenses();
    double from = 0, to = 0;
    FilterPresetRange(FilterWeek, TodayDate(), from, to);
    FilterByPeriod(v, from, to);
    // Hits are QPoint(column, grid row). Column 2 is the name, and grid rows 1 and 4 are table
    // rows 0 and 7.
    const std::vector<QPoint> hits = SearchViewCells(v, "хлеб", false, false);
    EXPECT_EQ(hits, (std::vector<QPoint>{{2, 1}, {2, 4}}));  // grid rows, not table rows
    EXPECT_EQ(SearchViewCells(v, "хлеб", true, false).size(), 2u);  // whole cells
    EXPECT_TRUE(SearchViewCells(v, "хлеб", false, true).empty());    // with case
    // Иван appears in the kept table rows 0, 2 and 7, while Мария's row 1 has no match.
    EXPECT_EQ(SearchViewCells(v, "иван", false, false).size(), 3u);

    // The arguments are the current hit, the hit count and the direction, and -1 means no hit is
    // chosen yet, so stepping forward picks the first. Stepping past the last hit wraps to 0, and
    // with no hits the result is -1.
    EXPECT_EQ(StepSearchHit(-1, 3, +1), 0);
    EXPECT_EQ(StepSearchHit(2, 3, +1), 0);
    EXPECT_EQ(StepSearchHit(0, 3, -1), 2);  // back from the first wraps to the last
    EXPECT_EQ(StepSearchHit(0, 0, +1), -1);

    TDataVidGrid& kinds = My().VidRashodView;
    kinds.Table = MakeRef<TMemTable>();
    // Each table row is one grid column of kinds, with its fields running down: Еда is column 0
    // and Связь column 1.
    Fill(kinds.Table.get(), {{"Еда", "Хлеб", "Молоко"}, {"Связь", "Телефон"}});
    kinds.SetGridColCount(2);
    kinds.SetGridRowCount(3);
    EXPECT_EQ(SearchKindCells(kinds, "ТЕЛЕФОН", true, false), (std::vector<QPoint>{{1, 1}}));
    // Hits come in grid row order, so Телефон in row 1 of column 1 comes before Молоко in row 2 of
    // column 0.
    EXPECT_EQ(SearchKindCells(kinds, "о", false, false), (std::vector<QPoint>{{1, 1}, {0, 2}}));
}

} // namespace
