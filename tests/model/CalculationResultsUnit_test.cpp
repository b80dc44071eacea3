/*
 * Checks the totals that the calculation results keep against numbers worked out another way. The
 * totals are sum totals, today's totals, lent totals and the per-purse tables. TotalsTest fills
 * three purses and their totals tables before each test, and a test then fills the views it needs
 * through SetView. The first test hands the same rows to a Python oracle that counts exact
 * fractions. Later tests apply commits, deletions, transfers, renames and rate edits, then compare
 * the result with a fresh RecalculateTable or with balances worked out by hand. TSnapshot and
 * TFilterSnapshot turn each total into a number, so that two runs compare within a small
 * tolerance.
 */
#include "CalculationResultsUnit.h"

#include "FilterUnit.h"
#include "GeneralUnit.h"
#include "ModelStateFixture.h"

#include "../common/TestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

using namespace modeltest;
using testutil::RunPython;

namespace {

// The category texts in the first field of a debt row, and the mark a debt needs to count. Lent is
// also the oracle's third input line, so the oracle counts lent rows the same way.
constexpr const char* Lent = "дано в долг";
constexpr const char* Borrowed = "взято в долг";
constexpr const char* Shown = "отображать";

// The value starts at 0, so the result is 0 unless NumberOf writes a parsed number into it.
long double Num(const QString& text)
{
    long double v = 0;
    CalculationResults().NumberOf(text, v);
    return v;
}

// Amount of a purse in a per-purse table; 0 without a row.
long double PurseAmount(const TMemTable* table, const QString& purse)
{
    // FindPurseRow gives a negative index when the purse has no row, so a missing purse reads as 0
    // rather than as a field of some other row.
    const int32_t i = CalculationResults().FindPurseRow(table, purse);
    return i >= 0 ? Num(ReadField(table, i, 1)) : 0;
}

// Totals summed in a different order differ in their last bits, so amounts are compared as doubles
// to within 1e-6.
#define EXPECT_AMOUNT(a, b) EXPECT_NEAR(double(a), double(b), 1e-6)

class TotalsTest : public TStateTest {
protected:
    TotalsTest()
    {
        // Each row holds a name, a rate (comma decimals, as the program writes them), a balance
        // and a fourth field. With rates 1, 2 and 0,5, one dollar counts as two base units and one
        // euro as half a unit.
        SetPurses({{"рубль", "1", "1000", "1"},
                   {"доллар", "2", "100", "0"},
                   {"евро", "0,5", "50", "0"},
                   {"", "", "", ""}});
        // The per-purse totals tables must exist before any test reads them through Take or
        // PurseAmount.
        My().EnsureTotalsTables();
    }

    // Every total the recalculation keeps, as numbers.
    struct TSnapshot {
        // Rate-weighted totals in base units; the maps hold each purse's amount in its own units.
        long double Total = 0, Today = 0, Lent = 0, TodayLent = 0;
        std::map<QString, long double> Purse, TodayPurse, LentPurse, TodayLentPurse;
    };
    // Called once after the incremental steps and once after a fresh recalculation. Equal
    // snapshots mean the row-by-row corrections kept the same state a full run builds.
    TSnapshot Take(const TDataGrid& view)
    {
        TSnapshot s;
        s.Total = view.Total;
        s.Today = view.TodayTotal;
        s.Lent = My().LentTotal;
        s.TodayLent = My().TodayLentTotal;
        // «нет такого» has no purse row, so both snapshots must read it as 0.
        for (const QString p : {"рубль", "доллар", "евро", "нет такого"}) {
            s.Purse[p] = PurseAmount(view.PurseTotals.get(), p);
            s.TodayPurse[p] = PurseAmount(view.TodayPurseTotals.get(), p);
            s.LentPurse[p] = PurseAmount(My().LentPurseTotals.get(), p);
            s.TodayLentPurse[p] = PurseAmount(My().TodayLentPurseTotals.get(), p);
        }
        return s;
    }
    // Keys come from a; at() throws if b lacks one, and two snapshots from Take always share the
    // same four keys.
    static void ExpectSame(const TSnapshot& a, const TSnapshot& b)
    {
        EXPECT_AMOUNT(a.Total, b.Total);
        EXPECT_AMOUNT(a.Today, b.Today);
        EXPECT_AMOUNT(a.Lent, b.Lent);
        EXPECT_AMOUNT(a.TodayLent, b.TodayLent);
        for (const auto& [p, v] : a.Purse) {
            EXPECT_AMOUNT(v, b.Purse.at(p)) << p.toStdString();
            EXPECT_AMOUNT(a.TodayPurse.at(p), b.TodayPurse.at(p)) << p.toStdString();
            EXPECT_AMOUNT(a.LentPurse.at(p), b.LentPurse.at(p)) << p.toStdString();
            EXPECT_AMOUNT(a.TodayLentPurse.at(p), b.TodayLentPurse.at(p)) << p.toStdString();
        }
    }
    // The filter totals of a view (and of the debts), as numbers.
    struct TFilterSnapshot {
        long double Total = 0, Lent = 0;
        std::map<QString, long double> Purse, LentPurse, BorrowedPurse;
    };
    // PurseFilterSums carries the purse's rate in field 1, so its amount is read from field 2 and
    // not through PurseAmount.
    TFilterSnapshot TakeFilter(const TDataGrid& view)
    {
        TFilterSnapshot s;
        s.Total = view.FilterTotal;
        s.Lent = My().LentFilterTotal;
        for (const QString p : {"рубль", "доллар", "евро"}) {
            const int32_t i = CalculationResults().FindPurseRow(view.PurseFilterSums.get(), p);
            s.Purse[p] = i >= 0 ? Num(ReadField(view.PurseFilterSums.get(), i, 2)) : 0;
            s.LentPurse[p] = PurseAmount(My().DebtFilterLent.get(), p);
            s.BorrowedPurse[p] = PurseAmount(My().DebtFilterBorrowed.get(), p);
        }
        return s;
    }
    static void ExpectSame(const TFilterSnapshot& a, const TFilterSnapshot& b)
    {
        EXPECT_AMOUNT(a.Total, b.Total);
        EXPECT_AMOUNT(a.Lent, b.Lent);
        for (const auto& [p, v] : a.Purse) {
            EXPECT_AMOUNT(v, b.Purse.at(p)) << p.toStdString();
            EXPECT_AMOUNT(a.LentPurse.at(p), b.LentPurse.at(p)) << p.toStdString();
            EXPECT_AMOUNT(a.BorrowedPurse.at(p), b.BorrowedPurse.at(p)) << p.toStdString();
        }
    }
    // The purse must be in the purse table, because the row index is used unchecked.
    long double Balance(const QString& purse)
    {
        const int32_t i = CalculationResults().FindPurseRow(My().PurseTable(), purse);
        return Num(ReadField(My().PurseTable(), i, PurseBalanceField));
    }
};

// Fractions over the same rows: sums times rates, today's rows apart, lent
// debts apart. Fields that are no number or a purse that is not there add
// nothing.
const char* TotalsOracle = R"(
import sys, re
from fractions import Fraction
from decimal import Decimal
from datetime import date
today = date(2024, 3, 15)
def num(s):
    s = s.strip(''.join(chr(c) for c in range(33))).replace(',', '.')
    if not re.fullmatch(r'[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?', s): return None
    return Fraction(Decimal(s))
def is_today(s):
    m = re.fullmatch(r'(\d{1,2})\.(\d{1,2})\.(\d{4})', s.strip(''.join(chr(c) for c in range(33))))
    if not m: return False
    try: return date(int(m[3]), int(m[2]), int(m[1])) == today
    except ValueError: return False
lines = sys.stdin.read().split('\n')
sumcol, datecol = int(lines[0].split()[0]), int(lines[0].split()[1])
purses = lines[1].split('\t')
rates = {p: Fraction(Decimal(r)) for p, r in zip(purses[0::2], purses[1::2])}
lent = lines[2]
lines = lines[2:]
tot = {k: Fraction(0) for k in ['all', 'today', 'lent', 'todaylent']}
per = {}
for line in lines[1:]:
    if not line: continue
    f = line.split('\t')
    s, p = num(f[sumcol]), f[sumcol + 1]
    if s is None or p not in rates: continue
    t, l = is_today(f[datecol]), f[0] == lent
    a = s * rates[p]
    tot['all'] += a
    d = per.setdefault(p, [Fraction(0)] * 4)
    d[0] += s
    if t: tot['today'] += a; d[1] += s
    if l: tot['lent'] += a; d[2] += s
    if t and l: tot['todaylent'] += a; d[3] += s
print(' '.join(str(float(tot[k])) for k in ['all', 'today', 'lent', 'todaylent']))
for p in purses[0::2]:
    print(p, ' '.join(str(float(x)) for x in per.get(p, [0, 0, 0, 0])))
)";

} // namespace

TEST_F(TotalsTest, RecalculationAgainstFractions)
{
    // Edge cases for the oracle: «15.3.2024» and a padded date still count as today, «31.02.2024»
    // is no date, «abc» and «-» are no numbers, « 2 » is trimmed, an unknown or blank purse adds
    // nothing, a short row is padded, and the last row is blank.
    const QList<QStringList> rashod = {
        {"15.03.2024", "Еда", "Хлеб", "10,5", "рубль", "", "u"},
        {"15.3.2024", "Еда", "Сыр", "3", "доллар", "", "u"},
        {"14.03.2024", "Еда", "Чай", "7,25", "евро", "", "u"},
        {"15.03.2024", "Дом", "Мыло", "abc", "рубль", "", "u"},
        {"15.03.2024", "Дом", "Таз", "100", "нет такого", "", "u"},
        {"15.03.2024", "Дом", "Ведро", "8", "", "", "u"},
        {"31.02.2024", "Дом", "Швабра", "1e3", "доллар", "", "u"},
        {"", "Дом", "Губка", " 2 ", "евро", "", "u"},
        {"15.03.2024", "Дом", "Ёрш", "-", "рубль", "", "u"},
        {"15.03.2024", "Дом", "Щётка", "0,01", "рубль"},  // short row
        {" 15.03.2024  ", "Дом", "Ложка", "4", "евро", "", "u"},
        {"15.03.2023", "Дом", "Вилка", "6", "евро", "", "u"},
        {"15.03.2024", "", "", "", "", "", ""},
    };
    // Only rows marked Lent go into the lent totals, and «что-то» is neither category. Ира's «x»
    // amount adds nothing.
    const QList<QStringList> dolg = {
        {Lent, "15.03.2024", "01.04.2024", "Петя", "300", "рубль", "", Shown, "u", "0"},
        {Borrowed, "15.03.2024", "", "Вася", "200", "доллар", "", Shown, "u", "1"},
        {Lent, "10.03.2024", "", "Коля", "50", "евро", "", "", "u", "2"},
        {"что-то", "15.03.2024", "", "Оля", "5", "рубль", "", "", "u", "3"},
        {Lent, "15.03.2024", "", "Ира", "x", "рубль", "", "", "u", "4"},
        {"", "", "", "", "", "", "", "", "", ""},
    };
    // TagPlanDohod gets no rows, so every total must come out zero.
    for (const auto& [tag, rows] : {std::pair{TagRashod, rashod}, std::pair{TagDolg, dolg},
                                    std::pair{TagPlanDohod, QList<QStringList>{}}}) {
        SCOPED_TRACE(tag);
        TDataGrid& view = SetView(tag, rows);
        // A 99 left in the totals would show if RecalculateTable added to the old values instead
        // of starting again.
        view.Total = 99;
        My().LentTotal = 99;
        CalculationResults().RecalculateTable(view);

        // Oracle input: the sum and date columns, then purse–rate pairs with dot decimals for
        // Python's Decimal, then the lent text, then each row padded to ten tab-separated fields.
        QString input = QString::number(view.SumCol) + " " + QString::number(view.DateCol) +
                        "\nрубль\t1\tдоллар\t2\tевро\t0.5\n" + Lent + "\n";
        for (const QStringList& r : rows) {
            QStringList f = r;
            while (f.size() < 10)
                f.append(QString());
            input += f.join('\t') + "\n";
        }
        // One line of four totals, then one line per purse in purse order, which makes four lines
        // for three purses.
        const QList<QByteArray> out = RunPython(TotalsOracle, input.toUtf8()).trimmed().split('\n');
        ASSERT_EQ(out.size(), 4);
        const QList<QByteArray> tot = out[0].split(' ');
        // For example, Сыр's 3 dollars at rate 2 add 6 to the total and to today's total, but only
        // 3 to the dollar row of the per-purse table, which keeps the purse's own units.
        EXPECT_AMOUNT(view.Total, tot[0].toDouble());
        EXPECT_AMOUNT(view.TodayTotal, tot[1].toDouble());
        // Lent totals only exist for debts, so they are checked only there.
        if (tag == TagDolg) {
            EXPECT_AMOUNT(My().LentTotal, tot[2].toDouble());
            EXPECT_AMOUNT(My().TodayLentTotal, tot[3].toDouble());
        }
        // Fields 1–4 of a purse line are its all, today, lent and today-lent amounts.
        for (int i = 1; i < 4; ++i) {
            const QList<QByteArray> f = out[i].split(' ');
            const QString purse = QString::fromUtf8(f[0]);
            EXPECT_AMOUNT(PurseAmount(view.PurseTotals.get(), purse), f[1].toDouble()) << f[0].data();
            EXPECT_AMOUNT(PurseAmount(view.TodayPurseTotals.get(), purse), f[2].toDouble()) << f[0].data();
            if (tag == TagDolg) {
                EXPECT_AMOUNT(PurseAmount(My().LentPurseTotals.get(), purse), f[3].toDouble());
                EXPECT_AMOUNT(PurseAmount(My().TodayLentPurseTotals.get(), purse), f[4].toDouble());
            }
        }
        // One row per purse of the purse table, none for unknown purses; the
        // rate-weighted table carries the rates.
        EXPECT_EQ(view.PurseTotals->RowCount(), 3);
        // Rows for unknown purses are never added, whatever the rows hold.
        EXPECT_EQ(CalculationResults().FindPurseRow(view.PurseTotals.get(), "нет такого"), -1);
        // The euro row gives its name, its rate as the purse table writes it, and a zero sum.
        EXPECT_EQ(RowFields(view.PurseFilterSums.get(), 2), QStringList({"евро", "0,5", "0"}));
    }
}

// Commits of a cell (sums, purses, dates, categories) and deletions correct
// the totals row by row; after any sequence of them every total equals a
// fresh recalculation, what the rows took from each purse plus its balance
// stays the same, and on a filtered view the filter totals equal a fresh run
// of the filter.
TEST_F(TotalsTest, IncrementalUpdatesMatchRecalculation)
{
    // The pools mix valid values with an unknown purse, a blank purse, a non-number, a blank sum
    // and both date forms, so the commits hit every path.
    const QStringList purses = {"рубль", "доллар", "евро", "нет такого", ""};
    const QStringList sums = {"10", "2,5", "0,01", "100", "abc", "", "7"};
    const QStringList dates = {"15.03.2024", "14.03.2024", "1.3.2024", "", "15.3.2024"};
    // The period spans all of 2024, and the filter runs over it on the filtered seeds.
    const double periodFrom = Serial("01.01.2024");
    const double periodTo = Serial("31.12.2024");
    TCalculationResults& calc = CalculationResults();
    TGeneralClass& general = GeneralClass();
    for (int tag : {TagRashod, TagDohod, TagDolg, TagPlan}) {
        for (unsigned seed = 1; seed <= 4; ++seed) {
            // Every other run shows a filtered view: the dates then stay (a
            // date moves a row out of the filter, which only a new run of the
            // filter shows) and no row is deleted.
            const bool filtered = seed % 2 == 0;
            SCOPED_TRACE(testing::Message() << "tag " << tag << " seed " << seed);
            // Each seed gives the same row choices and steps, so a failing run repeats from the
            // seed in the trace.
            std::mt19937 rng(seed);
            auto pick = [&](const QStringList& l) { return l[int(rng() % l.size())]; };
            SetPurses({{"рубль", "1", "1000", "1"}, {"доллар", "2", "100", "0"}, {"евро", "0,5", "50", "0"}});
            QList<QStringList> rows;
            const int sumCol = CatalogByTag(tag)->SumCol;
            const int dateCol = CatalogByTag(tag)->DateCol;
            // Fields the test does not set hold «x». The last appended row is blank.
            for (int i = 0; i < 10; ++i) {
                QStringList r(CatalogByTag(tag)->FieldCount, "x");
                r[dateCol] = pick(dates);
                r[sumCol] = pick(sums);
                r[sumCol + 1] = pick(purses);
                if (tag == TagDolg)
                    r[0] = rng() % 2 ? Lent : Borrowed;
                rows.append(r);
            }
            rows.append(QStringList(CatalogByTag(tag)->FieldCount, QString()));
            TDataGrid& view = SetView(tag, rows);
            My().SwitchCurrentView(&view);
            calc.RecalculateTable(view);
            // Sets PursesTotal from the balances, so it can be compared with a fresh SumPurses
            // after the steps.
            general.SumPurses();
            if (filtered)
                FilterByPeriod(view, periodFrom, periodTo);

            // Amounts the rows hold per purse name, in the purse's own units, read through Num.
            auto held = [&]() {
                std::map<QString, long double> h;
                for (int32_t i = 0; i < view.Table->RowCount(); ++i)
                    h[ReadField(view.Table.get(), i, sumCol + 1)] += Num(ReadField(view.Table.get(), i, sumCol));
                return h;
            };
            // Expenses take money from a purse, so the balance plus what the rows hold stays
            // fixed; incomes add money, so the sign flips. For example, 1000 rubles with 10 spent
            // gives 990 + 10 = 1000 before and after the commits.
            std::map<QString, long double> conserved;
            const auto start = held();
            for (const QString p : {"рубль", "доллар", "евро"})
                conserved[p] = Balance(p) + (tag == TagRashod ? 1 : -1) * (start.count(p) ? start.at(p) : 0);

            for (int step = 0; step < 60; ++step) {
                // GridRowCount counts grid rows from 0. The loop stops below two, because for last
                // = 1 the modulus below would be zero.
                const int last = view.GridRowCount() - 1;
                if (last < 2)
                    break;
                // Picks a row from 1 to last − 1, never grid row 0 or the last row. For example,
                // last = 11 gives r from 1 to 10.
                const int r = 1 + int(rng() % unsigned(last - 1));
                switch (rng() % 5) {
                case 0:  // a sum typed
                    ASSERT_TRUE(general.CommitBookedCell(view, r, sumCol, pick(sums)));
                    break;
                case 1:  // a purse chosen
                    ASSERT_TRUE(general.CommitBookedCell(view, r, sumCol + 1, pick(purses)));
                    break;
                case 2:  // a date picked
                    if (!filtered) {
                        ASSERT_TRUE(general.CommitBookedCell(view, r, dateCol, pick(dates)));
                    }
                    break;
                case 3: {  // the category of a debt
                    if (tag != TagDolg)
                        break;
                    const QString category = ReadField(view.RowOf(r), 0);
                    // Flips the row between lent and borrowed, which moves its amount between the
                    // lent totals and the rest.
                    ASSERT_TRUE(general.CommitBookedCell(view, r, 0, category == Lent ? Borrowed : Lent));
                    break;
                }
                case 4:
                    // Deletions are left out of filtered runs, like the date commits.
                    if (!filtered)
                        general.DeleteTableRow(view, r, true, view.TableRowOf(r));
                    break;
                }
            }
            // Filter totals corrected row by row must equal a new run of the same filter over the
            // same period.
            if (filtered) {
                const TFilterSnapshot incremental = TakeFilter(view);
                FilterByPeriod(view, periodFrom, periodTo);
                ExpectSame(incremental, TakeFilter(view));
            }
            const TSnapshot incremental = Take(view);
            const long double pursesTotal = My().PursesTotal;
            calc.RecalculateTable(view);
            ExpectSame(incremental, Take(view));
            general.SumPurses();
            EXPECT_AMOUNT(pursesTotal, My().PursesTotal);
            // The balance law above is checked only for expenses and incomes.
            if (tag == TagRashod || tag == TagDohod) {
                const auto now = held();
                for (const QString p : {"рубль", "доллар", "евро"})
                    EXPECT_AMOUNT(Balance(p) + (tag == TagRashod ? 1 : -1) * (now.count(p) ? now.at(p) : 0),
                                  conserved[p])
                        << p.toStdString();
            }
        }
    }
}

TEST_F(TotalsTest, ChangingAnExpenseMovesTheTotals)
{
    TDataGrid& view = SetView(TagRashod, {{"14.03.2024", "Еда", "Сыр", "100", "доллар", "", "u"}, {}});
    CalculationResults().RecalculateTable(view);
    GeneralClass().SumPurses();
    const long double total = view.Total;
    const long double purses = My().PursesTotal;
    // Grid row 1, column 3 is the first row's sum. Raising it from 100 to 150 dollars at rate 2
    // adds 100 base units, moves PursesTotal by −100, and takes 50 dollars off the balance of 100.
    ASSERT_TRUE(GeneralClass().CommitBookedCell(view, 1, 3, "150"));
    EXPECT_AMOUNT(view.Total - total, 100);
    EXPECT_AMOUNT(My().PursesTotal - purses, -100);
    EXPECT_AMOUNT(Balance("доллар"), 50);
    EXPECT_AMOUNT(PurseAmount(view.PurseTotals.get(), "доллар"), 150);
}

TEST_F(TotalsTest, TransfersOnThePurses)
{
    // Fields are date, source purse, source rate, target purse, target rate and amount. The rows
    // are addressed by grid row from 1.
    TDataGrid& view = SetView(TagTransfer, {
                                               {"15.03.2024", "рубль", "1", "доллар", "2", "10", ""},
                                               {"15.03.2024", "рубль", "1", "пропал", "2", "10", ""},
                                               {"15.03.2024", "исчез", "1", "пропал", "2", "10", ""},
                                               {"15.03.2024", "рубль", "1", "доллар", "0", "10", ""},
                                               {"15.03.2024", "рубль", "1", "рубль", "1", "10", ""},
                                               {"15.03.2024", "рубль", "1e4000", "доллар", "1e-4000", "1e4000", ""},
                                               {"15.03.2024", "рубль", "1", "доллар", "2", "", ""},
                                           });
    TGeneralClass& general = GeneralClass();
    // 10 rubles at rate 1 leave рубль with 990, and 10 × 1 / 2 = 5 reach доллар, making 105.
    general.ApplyTransfer(view, 1);
    EXPECT_AMOUNT(Balance("рубль"), 990);
    EXPECT_AMOUNT(Balance("доллар"), 105);
    // The balance is written back as text without a decimal part.
    EXPECT_EQ(ReadField(My().PurseTable(), 1, 2), "105");
    general.RevertTransfer(view, 1, true);
    EXPECT_AMOUNT(Balance("рубль"), 1000);
    EXPECT_AMOUNT(Balance("доллар"), 100);
    EXPECT_TRUE(FMessages.Take().isEmpty());

    // Deleted purses: nothing moves, the user is told.
    general.ApplyTransfer(view, 2);
    general.ApplyTransfer(view, 3);
    EXPECT_EQ(FMessages.Take(),
              QStringList({"info: Кошелек \"пропал\" был удален.\r\n"
                           "Пересчет в кошельках по данной операции не будет произведен.",
                           "info: Кошельки, указанные в данной операции удалены.\r\n"
                           "Пересчет в кошельках по данной операции не будет произведен."}));
    general.RevertTransfer(view, 2, true);
    general.RevertTransfer(view, 3, true);
    // The texts expected below show that reverting with false gives a message of different line
    // breaks from reverting with true.
    general.RevertTransfer(view, 3, false);
    EXPECT_EQ(FMessages.Take(),
              QStringList({"info: В таблице переноса денег есть перенос \r\n"
                           "из кошелька \"рубль\" в кошелек \"пропал\" на сумму 10\r\n"
                           "Кошелек \"пропал\" был удален.\r\n"
                           "Возможно будет необходимо исправить суммы в кошельках вручную.",
                           "info: В таблице переноса денег есть перенос \r\n"
                           "из кошелька \"исчез\" в кошелек \"пропал\" на сумму 10\r\n"
                           "Оба кошелька были удалены.\r\n"
                           "Возможно будет необходимо исправить суммы в кошельках вручную.",
                           // Two texts, two lines, as every message built of texts in a row;
                           // only texts joined with "+" share a line.
                           "info: Кошельки, указанные в данной операции удалены.\r\n"
                           "Пересчет в кошельках по данной операции\r\n"
                           "не будет произведен."}));

    // A zero target rate or a result out of range books nothing: no
    // balance becomes "inf". A purse to itself and an incomplete row do nothing.
    general.ApplyTransfer(view, 4);
    general.ApplyTransfer(view, 6);
    EXPECT_EQ(FMessages.Take().size(), 2);
    general.ApplyTransfer(view, 5);
    general.ApplyTransfer(view, 7);
    EXPECT_TRUE(FMessages.Take().isEmpty());
    // Field 2 of the purse table is the balance, still the fixture's values.
    EXPECT_EQ(Rows(My().PurseTable())[0][2], "1000");
    EXPECT_EQ(Rows(My().PurseTable())[1][2], "100");
}

TEST_F(TotalsTest, PurseQuestions)
{
    TMyType& my = My();
    SetView(TagRashod, {{"15.03.2024", "Еда", "а", "10", "доллар", "", ""},
                        {"15.03.2024", "Еда", "б", "0,1", "рубль", "", ""},
                        {"15.03.2024", "Еда", "в", "20,2", "доллар", "", ""},
                        {}});
    SetView(TagDolg, {{Lent, "", "", "", "30", "доллар", "", Shown, "", "0"},
                      {Borrowed, "", "", "", "50", "доллар", "", Shown, "", "1"},
                      {Borrowed, "", "", "", "1000", "доллар", "", "не отображать", "", "2"},
                      {}});
    SetView(TagPlan, {{"Еда", "а", "", "", "500", "евро", "", ""}, {}});
    SetView(TagTransfer, {{"", "доллар", "1", "доллар", "1", "5", ""},
                          {"", "рубль", "3", "доллар", "2", "10", ""},
                          {"", "доллар", "1", "евро", "1", "4", ""},
                          {}});
    SetView(TagDohod, {});
    SetView(TagPlanDohod, {});
    TCalculationResults& calc = CalculationResults();

    FMessages.Answer(true);
    // 10 + 20,2 dollars of expenses make 30,2. The Yes answer takes that off the dollar balance of
    // 100.
    EXPECT_TRUE(calc.FindPurseUse(my.RashodView, "доллар", "расходов", true));
    EXPECT_EQ(FMessages.Take(), QStringList({"confirm: В таблице расходов по кошельку \"доллар\"\r\n"
                                             "найдены записи на сумму 30,2 (\"доллар\")\r\n"
                                             "Пересчитать сумму в кошельке\r\n"
                                             "с учетом этой суммы?"}));
    EXPECT_AMOUNT(Balance("доллар"), 100 - 30.2);

    // Debts: shown rows only, borrowed in, lent out. No leaves the balance.
    FMessages.Answer(false);
    // Shown debts only: 50 borrowed minus 30 lent makes 20; the hidden 1000 is ignored.
    EXPECT_TRUE(calc.FindPurseUse(my.DolgView, "доллар", "долгов", true));
    EXPECT_TRUE(FMessages.Take().value(0).contains("найдены записи на сумму 20 "));
    EXPECT_AMOUNT(Balance("доллар"), 100 - 30.2);

    // Transfers: a purse to itself never counts; money in as it was booked
    // (amount x first rate / second rate), money out as the amount.
    FMessages.Answer(true);
    // Row 1 is dollar to dollar and does not count. Row 2 brings in 10 × 3 / 2 = 15 dollars, row 3
    // sends out 4, and 15 − 4 = 11.
    EXPECT_TRUE(calc.FindPurseUse(my.TransferView, "доллар", "переноса денег", true));
    EXPECT_TRUE(FMessages.Take().value(0).contains("на сумму 11 "));
    EXPECT_AMOUNT(Balance("доллар"), 100 - 30.2 + 11);

    // Plans use the purse but move no money: no question.
    EXPECT_TRUE(calc.FindPurseUse(my.PlanView, "евро", "планов-расходов", true));
    EXPECT_FALSE(calc.FindPurseUse(my.PlanView, "рубль", "планов-расходов", true));
    EXPECT_FALSE(calc.FindPurseUse(my.RashodView, "", "расходов", true));
    // With the question turned off, a found purse gives true and no message.
    EXPECT_TRUE(calc.FindPurseUse(my.RashodView, "рубль", "расходов", false));
    EXPECT_TRUE(FMessages.Take().isEmpty());

    // Every table in turn, each used table recalculated.
    my.RashodView.Total = -1;
    my.PlanView.Total = -1;
    calc.CheckPurseInAllTables("евро");
    EXPECT_EQ(FMessages.Take().size(), 1);  // the transfer into "евро"
    EXPECT_EQ(my.RashodView.Total, -1);     // does not use it
    // 500 euro at rate 0,5 makes 250 base units.
    EXPECT_AMOUNT(my.PlanView.Total, 250);
}

TEST_F(TotalsTest, RepaymentsRemaindersAndQuestions)
{
    TMyType& my = My();
    TDataGrid& debts = SetView(TagDolg, {{Lent, "", "", "a", "100", "доллар", "", Shown, "", "0"},
                                         {Borrowed, "", "", "b", "50", "рубль", "", Shown, "", "1"},
                                         {Lent, "", "", "c", "10", "рубль", "", Shown, "", "2"},
                                         {Borrowed, "", "", "d", "5", "рубль", "", "не отображать", "", "3"},
                                         {}});
    // One repayment view for each debt row, in the same order.
    for (int i = 0; i < 4; ++i) {
        my.Repayments.push_back(std::make_unique<TDataGrid>());
        SetupTableView(*my.Repayments.back(), TagVozvrat);
    }
    Fill(my.Repayments[0]->Table.get(), {{"", "20", "рубль"}, {"", "10", "пропал"}, {"", "5", "доллар"}, {}});
    Fill(my.Repayments[1]->Table.get(), {{"", "7", "рубль"}, {}});
    Fill(my.Repayments[2]->Table.get(), {{"", "3", "рубль"}, {}});
    Fill(my.Repayments[3]->Table.get(), {{"", "1000", "рубль"}, {}});  // a debt not shown
    CalculationResults().RecalculateTable(debts);

    // 200 in base units; 20 repaid, then an unknown purse (no remainder,
    // nothing taken off), then 5 dollars.
    EXPECT_EQ(Column(my.Repayments[0]->Table.get(), 3), QStringList({"180", "", "170", ""}));
    // Debt b is 50 rubles; 7 repaid leave 43.
    EXPECT_EQ(Column(my.Repayments[1]->Table.get(), 3), QStringList({"43", ""}));
    // Lent repayments per purse: 20 + 3 rubles and 5 dollars. The borrowed side adds 7 and the
    // hidden debt's 1000 to make 1007, and the lent total is 20 + 3 + 5 × 2 = 33.
    EXPECT_AMOUNT(PurseAmount(my.LentRepaidPurse.get(), "рубль"), 23);
    EXPECT_AMOUNT(PurseAmount(my.LentRepaidPurse.get(), "доллар"), 5);
    EXPECT_AMOUNT(PurseAmount(my.BorrowedRepaidPurse.get(), "рубль"), 1007);
    EXPECT_AMOUNT(my.LentRepaidTotal, 33);
    EXPECT_AMOUNT(my.BorrowedRepaidTotal, 1007);
    // 20 rubles plus 5 dollars at rate 2 make 30; the unknown purse adds nothing.
    EXPECT_AMOUNT(my.Repayments[0]->Total, 30);

    // An edited repayment: the given amount stands for the row's.
    CalculationResults().UpdateRepaymentRemainders(*my.Repayments[0], 1, "рубль", "40", 1);
    EXPECT_EQ(Column(my.Repayments[0]->Table.get(), 3), QStringList({"160", "", "150", ""}));

    // The repayment question, debt by debt (shown debts only): one Yes books
    // at once for the later debts; a No ends the scan.
    FMessages.Answer(true);
    // A single question covers every shown debt. Rubles repaid on lent debts (20 and 3) come in
    // and the 7 repaid on a borrowed debt go out, giving 1016.
    EXPECT_TRUE(CalculationResults().FindPurseUseInRepayments(debts, "рубль", true));
    EXPECT_EQ(FMessages.Take(), QStringList({"confirm: В таблице возврата долга по кошельку \"рубль\"\r\n"
                                             "найдены записи.\r\n"
                                             "Пересчитать сумму в кошельке\r\n"
                                             "с учетом этих записей?"}));
    EXPECT_AMOUNT(Balance("рубль"), 1000 + 20 - 7 + 3);
    // A No still asks once, and the balance stays at 1016.
    FMessages.Answer(false);
    EXPECT_TRUE(CalculationResults().FindPurseUseInRepayments(debts, "рубль", true));
    EXPECT_EQ(FMessages.Take().size(), 1);
    EXPECT_AMOUNT(Balance("рубль"), 1016);
    // No repayment uses евро, so it gives false.
    EXPECT_FALSE(CalculationResults().FindPurseUseInRepayments(debts, "евро", true));
}

// The debts' totals rows: given, taken, repaid both ways and what is left.
TEST_F(TotalsTest, DebtTotalsRows)
{
    TMyType& my = My();
    TDataGrid& debts = SetView(TagDolg, {{Lent, "", "", "a", "300", "рубль", "", Shown, "", "0"},
                                         {Borrowed, "", "", "b", "200", "рубль", "", Shown, "", "1"},
                                         {}});
    my.Repayments.push_back(std::make_unique<TDataGrid>());
    SetupTableView(*my.Repayments.back(), TagVozvrat);
    Fill(my.Repayments[0]->Table.get(), {{"", "50", "рубль"}, {}});
    CalculationResults().RecalculateTable(debts);
    GeneralClass().ShowTotals(&debts);
    // 300 given less 50 repaid leaves 250; 200 taken with nothing repaid leaves 200.
    EXPECT_EQ(Rows(debts.TotalsRows.get()),
              QList<QStringList>({{"рубль", "300", "200", "0", "50", "200", "250"}}));

    // A repayment view shows the debts' totals.
    my.Repayments[0]->TotalsRows->Clear();
    GeneralClass().ShowTotals(my.Repayments[0].get());
    EXPECT_EQ(debts.TotalsRows->RowCount(), 1);

    TDataGrid& rashod = SetView(TagRashod, {{"15.03.2024", "Еда", "а", "10", "доллар", "", ""},
                                            {"01.03.2024", "Еда", "б", "2,5", "доллар", "", ""},
                                            {"01.03.2024", "Еда", "б", "3", "евро", "", ""},
                                            {}});
    CalculationResults().RecalculateTable(rashod);
    GeneralClass().ShowTotals(&rashod);
    // Per purse: today's amount, then the amount of all rows. Dollars have 10 today out of 12,5,
    // and euros 0 out of 3.
    EXPECT_EQ(Rows(rashod.TotalsRows.get()), QList<QStringList>({{"доллар", "10", "12,5"}, {"евро", "0", "3"}}));
    // The balances table follows the purse table, untouched by the recalculation.
    EXPECT_EQ(Rows(my.PurseBalances.get()),
              QList<QStringList>({{"рубль", "1000"}, {"доллар", "100"}, {"евро", "50"}}));
}

TEST_F(TotalsTest, PurseListChanges)
{
    TMyType& my = My();
    for (int tag : {TagRashod, TagDohod, TagDolg, TagPlan, TagPlanDohod})
        SetView(tag, {});
    TDataGrid& rashod = SetView(TagRashod, {{"15.03.2024", "Еда", "а", "10", "доллар", "", ""}, {}});
    CalculationResults().RecalculateTable(rashod);
    // 10 dollars at rate 2 make 20 base units.
    EXPECT_AMOUNT(rashod.Total, 20);

    // A rate edit rescales the totals kept in base-purse units.
    GeneralClass().AdjustPurseTotalsByRate("доллар", 3, 2);
    EXPECT_AMOUNT(rashod.Total, 30);
    EXPECT_AMOUNT(rashod.TodayTotal, 30);

    // A new purse gets rows everywhere; a renamed one keeps its amounts.
    WriteField(AppendEmptyRow(my.PurseTable(), 4), 0, QStringLiteral("фунт"));
    GeneralClass().SyncPurseTotalsTables();
    for (TDataGrid* view : my.OperationViews())
        EXPECT_EQ(CalculationResults().FindPurseRow(view->PurseTotals.get(), "фунт"), 3);
    EXPECT_GE(CalculationResults().FindPurseRow(my.LentPurseTotals.get(), "фунт"), 0);
    // The renamed row keeps the 10 dollars, and no row stays under the old name.
    GeneralClass().RenamePurseInTotals("доллар", "бакс");
    EXPECT_AMOUNT(PurseAmount(rashod.PurseTotals.get(), "бакс"), 10);
    EXPECT_EQ(CalculationResults().FindPurseRow(rashod.PurseTotals.get(), "доллар"), -1);
    // A rename to a blank name drops the row, leaving three.
    GeneralClass().RenamePurseInTotals("бакс", "");
    EXPECT_EQ(rashod.PurseTotals->RowCount(), 3);  // rows without a name go
}

TEST_F(TotalsTest, PurseCellCommits)
{
    TMyType& my = My();
    TDataGrid& purses = my.PurseView;
    // A purse grid of five rows, so that grid row 5 lies past the last row of the purse table.
    purses.ResetRowMap(5);
    purses.SetGridRowCount(5);
    SetView(TagRashod, {});
    // Column 0 holds the name; setting it past the last row appends a purse row.
    GeneralClass().SetPurseCell("крона", purses, 0, 5);  // past the last purse row
    EXPECT_EQ(purses.Table->RowCount(), 5);
    // A named purse has a rate from the start.
    EXPECT_EQ(RowFields(purses.Table.get(), 4), QStringList({"крона", "1", "", ""}));
    EXPECT_EQ(CalculationResults().FindPurseRow(my.RashodView.PurseTotals.get(), "крона"), 3);
    // A rate that is no number leaves the rate at 1.
    GeneralClass().SetPurseCell("abc", purses, 1, 5);
    EXPECT_EQ(ReadField(purses.Table.get(), 4, 1), "1");
    // A balance that is no number is stored as 0.
    GeneralClass().SetPurseCell("x", purses, 2, 5);
    EXPECT_EQ(ReadField(purses.Table.get(), 4, 2), "0");
    // 1000 + 100 × 2 + 50 × 0,5 + 10 × 1 makes 1235 base units.
    GeneralClass().SetPurseCell("10", purses, 2, 5);
    EXPECT_AMOUNT(my.PursesTotal, 1000 + 200 + 25 + 10);
    EXPECT_AMOUNT(GeneralClass().ShowPurseTotal(1, 2), my.PursesTotal);
}

TEST_F(TotalsTest, KindRenamedInRows)
{
    TDataGrid& view = SetView(TagRashod, {{"", "Еда", "Хлеб"}, {"", "Еда", "Сыр"}, {"", "Дом", "Хлеб"}});
    // Every Еда becomes Пища first. The second call then renames Хлеб to Батон only under Пища,
    // leaving Дом's Хлеб alone.
    GeneralClass().RenameKindInRows(view, 1, false, "", "Пища", "", "Еда");
    EXPECT_EQ(Column(view.Table.get(), 1, true), QStringList({"Пища", "Пища", "Дом"}));
    GeneralClass().RenameKindInRows(view, 1, true, "Батон", "Пища", "Хлеб", "Пища");
    EXPECT_EQ(Column(view.Table.get(), 2, true), QStringList({"Батон", "Сыр", "Хлеб"}));
    // A blank new kind changes no row.
    GeneralClass().RenameKindInRows(view, 1, false, "", " ", "", "Дом");  // blank new kind: nothing
    EXPECT_EQ(ReadField(view.Table.get(), 2, 1), "Дом");
}

// Rows of anything total without a crash; what cannot be read is blank.
TEST_F(TotalsTest, HostileRowsTotalWithoutCrash)
{
    // Rows of 0 to 11 junk fields, with «доллар» put into some rows that have more than five
    // fields.
    QList<QStringList> rows;
    const QStringList junk = {"nan", "inf", "1e4932", "-1e4932", "1e-4950", "", "  ", "٣", "1,2,3", "9e999"};
    for (int i = 0; i < 100; ++i) {
        QStringList r;
        for (int f = 0; f < i % 12; ++f)
            r.append(junk[(i + f) % junk.size()]);
        if (i % 3 == 0 && r.size() > 5)
            r[4] = "доллар";
        rows.append(r);
    }
    TDataGrid& view = SetView(TagDolg, rows);
    // Makes field 4 of every ninth row unreadable.
    for (int i = 0; i < 100; i += 9)
        PutUnreadable(view.Table.get(), i, 4);
    CalculationResults().RecalculateTable(view);
    GeneralClass().ShowTotals(&view);
    // Category, purse and amount commits, then a deletion, on each of these rows; the totals must
    // survive all of it.
    for (int r = 1; r < 50; ++r) {
        GeneralClass().CommitBookedCell(view, r, 0, Lent);
        GeneralClass().CommitBookedCell(view, r, 5, "доллар");
        GeneralClass().CommitBookedCell(view, r, 4, "1e4932");
        GeneralClass().DeleteTableRow(view, r, true, view.TableRowOf(r));
    }
    // Amounts that would leave the range are not written: every amount
    // stays a number.
    for (const TMemTable* t : {view.PurseTotals.get(), My().LentPurseTotals.get(), My().PurseTable()}) {
        for (int32_t i = 0; i < t->RowCount(); ++i) {
            if (!ReadField(t, i, 0).isEmpty()) {
                EXPECT_TRUE(OperationsWithNumbers().IsNumber(ReadField(t, i, t == My().PurseTable() ? 2 : 1)));
            }
        }
    }
}
