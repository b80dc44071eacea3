#include "TableSortUnit.h"

#include "MenuUnit.h"
#include "ModelStateFixture.h"

#include "../common/TestUtils.h"

#include "kdUTF8.h"
#include "wpExceptions.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>

using namespace modeltest;
using testutil::FromUcs4;
using testutil::RunPython;

namespace {

class TableSortTest : public TStateTest {};

QStringList Reversed(QStringList list)
{
    std::reverse(list.begin(), list.end());
    return list;
}

} // namespace

// Sorting a view by a column through the menu command: the same column again
// reverses, another column starts ascending, equal keys keep their order
// ascending and come out reversed descending, dates that are no dates count
// as 0, "-" and blanks count as 0, the empty input row stays last.
TEST_F(TableSortTest, SortTableByColumn)
{
    // The note column (5) tells the rows apart.
    TDataGrid& view = SetView(TagRashod, {
                                             {"05.03.2024", "Еда", "Хлеб", "30", "к", "a", ""},
                                             {"", "Еда", "Сыр", "-", "к", "b", ""},
                                             {"01.03.2024", "Дом", "Мыло", "5,5", "к", "c", ""},
                                             {"31.02.2024", "Еда", "Чай", "", "к", "d", ""},
                                             {"05.03.2024", "Дом", "Ведро", "abc", "к", "e", ""},
                                             {" ", "Еда", "Соль", "1e5000", "к", "f", ""},
                                             {"1.3.2024", "Дом", "Таз", "10", "к", "g", ""},
                                             {"15.03.2024", "", "", "", "", "", ""},  // the input row
                                         });
    view.SortColumn = 3;  // as if sorted by the sum before
    TMenuClass& menu = MenuClass();
    // The Sort menu checks the column sorted by.
    struct TSortMenu : ISortHost {
        void CheckSortMenu(int column, bool descending) override
        {
            Column = column;
            Descending = descending;
        }
        int Column = -1;
        bool Descending = true;
    } sortMenu;
    THostInstallation<ISortHost> installed(&sortMenu);

    menu.SortTableByColumn(view, 0);
    // Blank, " " and 31.02 count as 0 and keep their order; 1.3 equals 01.03.
    EXPECT_EQ(Column(view.Table.get(), 5, false), QStringList({"b", "d", "f", "c", "g", "a", "e"}));
    EXPECT_EQ(view.SortColumn, 0);
    EXPECT_EQ(view.SortDirection, 1);
    EXPECT_EQ(sortMenu.Column, 0);
    EXPECT_FALSE(sortMenu.Descending);
    EXPECT_EQ(ReadField(view.Table.get(), 7, 0), "15.03.2024");

    menu.SortTableByColumn(view, 0);
    EXPECT_EQ(Column(view.Table.get(), 5, false), Reversed({"b", "d", "f", "c", "g", "a", "e"}));
    EXPECT_EQ(view.SortDirection, 0);
    EXPECT_TRUE(sortMenu.Descending);
    EXPECT_EQ(ReadField(view.Table.get(), 7, 0), "15.03.2024");

    // Another column: ascending again. "-", "", "abc" and the out-of-range
    // number are 0; the tie order is the order the rows had (descending dates).
    menu.SortTableByColumn(view, 3);
    EXPECT_EQ(view.SortDirection, 1);
    EXPECT_EQ(Column(view.Table.get(), 3, false), QStringList({"abc", "1e5000", "", "-", "5,5", "10", "30"}));
    menu.SortTableByColumn(view, 3);
    EXPECT_EQ(Column(view.Table.get(), 3, false), QStringList({"30", "10", "5,5", "-", "", "1e5000", "abc"}));

    // Text: ordinal, so "Дом" (Д = U+0414) before "Еда" (Е = U+0415).
    menu.SortTableByColumn(view, 1);
    EXPECT_EQ(Column(view.Table.get(), 1, false), QStringList({"Дом", "Дом", "Дом", "Еда", "Еда", "Еда", "Еда"}));
    EXPECT_EQ(view.Table->RowCount(), 8);
    EXPECT_EQ(ReadField(view.Table.get(), 7, 0), "15.03.2024");
}

TEST_F(TableSortTest, ViewsWithoutASortLayoutAreLeftAlone)
{
    SetPurses({{"б", "1", "1", "0"}, {"а", "2", "2", "1"}, {"", "", "", ""}});
    SetView(TagUser, {{"Юля", "База", "1"}, {"Аня", "База", "1"}, {"", "", ""}});
    TDataGrid repayments;
    SetupTableView(repayments, TagVozvrat);
    Fill(repayments.Table.get(), {{"02.01.2024", "5", "б"}, {"01.01.2024", "3", "а"}, {}});
    for (TDataGrid* view : {&My().PurseView, &My().UserView, &repayments}) {
        const QList<QStringList> before = Rows(view->Table.get());
        view->SortColumn = 0;
        view->SortDirection = 1;
        MenuClass().SortTableByColumn(*view, 0);
        EXPECT_EQ(Rows(view->Table.get()), before) << view->Tag;
        EXPECT_EQ(view->SortDirection, 1);
    }
}

// Ordinal order of UTF-16 code units, against Python's sort of the UTF-16BE
// bytes (the same order, surrogates included), ties by original position.
TEST_F(TableSortTest, TextOrderAgainstPython)
{
    const QStringList pool = {
        "", " ", "а", "А", "я", "Я", "ё", "Ё", "е", "z", "Z", "0", "a b", "ab", "Ab", "~",
        FromUcs4({0x1F600}), FromUcs4({0xFFFD}), FromUcs4({0xE000}), FromUcs4({0x10000, 0x41}), "ёлка", "елка",
    };
    std::mt19937 rng(7);
    QList<QStringList> rows;
    QString input;
    for (int i = 0; i < 300; ++i) {
        QString s = pool[rng() % pool.size()];
        if (rng() % 2)
            s += pool[rng() % pool.size()];
        rows.append({s});
        input += QString::number(s.size());
        for (QChar c : s)
            input += QLatin1Char(' ') + QString::number(c.unicode());
        input += QLatin1Char('\n');
    }
    rows.append({QString()});  // the input row

    TTableSortert& sorter = TableSortert();
    RefPtr<TMemTable> table = MakeRef<TMemTable>();
    Fill(table.get(), rows);
    sorter.Table = table;
    sorter.SortColumn = 0;
    sorter.Kind = CompareText;
    sorter.Descending = false;
    sorter.SortAllButLast();

    const char* script = R"(
import sys
keys = []
for i, line in enumerate(sys.stdin):
    v = [int(x) for x in line.split()]
    units = v[1:]
    keys.append((b''.join(u.to_bytes(2, 'big') for u in units), i))
for k, i in sorted(keys):
    print(i)
)";
    const QList<QByteArray> order = RunPython(script, input.toUtf8()).trimmed().split('\n');
    ASSERT_EQ(order.size(), 300);
    for (int k = 0; k < 300; ++k)
        ASSERT_EQ(ReadField(table.get(), k, 0), rows[order[k].toInt()][0]) << k;
    for (int k = 0; k < 300; ++k)
        EXPECT_EQ(sorter.RowIndex[size_t(k)], order[k].toInt());
    EXPECT_EQ(ReadField(table.get(), 300, 0), "");
}

// The sort reads every key once and then exchanges the rows into place; the
// result must be the one the library's quicksort reaches through Compare and
// Exchange, for every kind and direction, with many equal keys.
TEST_F(TableSortTest, SameResultAsTheQuicksortOverCompare)
{
    std::mt19937 rng(11);
    const QStringList dates = {"01.01.2024", "1.1.2024", "02.01.2024", "", " ", "30.02.2024", "31.12.2023",
                               "xx", "15.03.2024"};
    const QStringList numbers = {"1", "1,0", "2", "-", "", " ", "-3", "abc", "1e3", "0,5", "1e99999", "nan"};
    for (int32_t kind : {CompareText, CompareDate, CompareNumber}) {
        for (bool descending : {false, true}) {
            QList<QStringList> rows;
            for (int i = 0; i < 400; ++i) {
                const QStringList& pool = kind == CompareDate ? dates : numbers;
                QStringList row = {pool[rng() % pool.size()], QString::number(i)};
                if (rng() % 5 == 0)
                    row.append("extra");  // rows of different lengths
                rows.append(row);
            }
            rows.append(QStringList{"", "input"});  // a view's input row, left where it is
            RefPtr<TMemTable> fast = MakeRef<TMemTable>();
            RefPtr<TMemTable> slow = MakeRef<TMemTable>();
            Fill(fast.get(), rows);
            Fill(slow.get(), rows);
            TTableSortert& sorter = TableSortert();
            sorter.SortColumn = 0;
            sorter.Kind = kind;
            sorter.Descending = descending;

            sorter.Table = fast;
            sorter.SortAllButLast();
            const std::vector<int32_t> fastIndex = sorter.RowIndex;

            sorter.Table = slow;
            sorter.RowIndex.assign(401, 0);
            std::iota(sorter.RowIndex.begin(), sorter.RowIndex.end(), 0);
            sorter.TSorter::SortRange(0, 399);

            QStringList fastKeys, slowKeys;
            for (int i = 0; i < 401; ++i) {
                fastKeys.append(ReadField(fast.get(), i, 1));
                slowKeys.append(ReadField(slow.get(), i, 1));
            }
            EXPECT_EQ(fastKeys, slowKeys) << kind << descending;
            EXPECT_EQ(fastIndex, sorter.RowIndex);
        }
    }
}

TEST_F(TableSortTest, ExchangeLeavesBothRowsWithTheLargerFieldCount)
{
    RefPtr<TMemTable> table = MakeRef<TMemTable>();
    Fill(table.get(), {{"a", "b"}, {"c", "d", "e", "f"}});
    TTableSortert& sorter = TableSortert();
    sorter.Table = table;
    sorter.RowIndex = {0, 1};
    sorter.Exchange(0, 1);
    EXPECT_EQ(RowFields(table.get(), 0), QStringList({"c", "d", "e", "f"}));
    EXPECT_EQ(RowFields(table.get(), 1), QStringList({"a", "b", "", ""}));
    EXPECT_EQ(sorter.RowIndex, (std::vector<int32_t>{1, 0}));
}

// A table whose cells hold anything sorts without a crash and ends in the
// comparison's order; unreadable cells count as blank.
TEST_F(TableSortTest, HostileCellsSortInOrder)
{
    QList<QStringList> rows;
    const QStringList junk = {"nan", "inf", "-inf", "1e4933", "1e-5000", "0x10", "١٢", "\t5\t", "5", "--1",
                              "3,,4", "99999999999999999999999", "", "31.12.9999", "01.01.0001", "00.00.0000"};
    for (int i = 0; i < 200; ++i)
        rows.append({junk[i % junk.size()], QString::number(i)});
    rows.append(QStringList{"", "input"});
    RefPtr<TMemTable> table = MakeRef<TMemTable>();
    Fill(table.get(), rows);
    for (int i = 0; i < 200; i += 7)
        PutUnreadable(table.get(), i, 0);
    TTableSortert& sorter = TableSortert();
    sorter.Table = table;
    sorter.SortColumn = 0;
    for (int32_t kind : {CompareText, CompareDate, CompareNumber}) {
        sorter.Kind = kind;
        sorter.Descending = kind == CompareDate;
        sorter.SortAllButLast();
        for (int i = 0; i + 1 < 200; ++i)
            ASSERT_LT(sorter.Compare(i, i + 1), 0) << kind << " at " << i;
        EXPECT_EQ(ReadField(table.get(), 200, 1), QStringLiteral("input")) << kind;
    }
}

TEST_F(TableSortTest, UnknownKindIsReportedAndSortsNothing)
{
    RefPtr<TMemTable> table = MakeRef<TMemTable>();
    Fill(table.get(), {{"b"}, {"a"}, {"c"}, {""}});
    TReportRecorder reports;
    TTableSortert& sorter = TableSortert();
    sorter.Table = table;
    sorter.Kind = 5;
    sorter.SortAllButLast();
    EXPECT_EQ(Rows(table.get()), QList<QStringList>({{"b"}, {"a"}, {"c"}, {""}}));
    EXPECT_TRUE(reports.Contains("Метод сравнения не известен!!!"));
    reports.Clear();
    EXPECT_EQ(sorter.Compare(0, 1), 0);
    EXPECT_TRUE(reports.Contains("TableSortUnit"));
}

TEST_F(TableSortTest, KindNamesSortAndToggle)
{
    TDataVidGrid& kinds = My().VidRashodView;
    kinds.Table = MakeRef<TMemTable>();
    Fill(kinds.Table.get(), {{"Еда", "Хлеб", "", "Молоко", "Яйца", "молоко"}, {"Дом", "Мыло"}, {"Пусто"}});
    TMenuClass& menu = MenuClass();

    menu.ToggleSortDirection(kinds, 0, true);
    EXPECT_EQ(RowFields(kinds.Table.get(), 0), QStringList({"Еда", "", "Молоко", "Хлеб", "Яйца", "молоко"}));
    EXPECT_EQ(kinds.SortDirection, 1);
    menu.ToggleSortDirection(kinds, 0, false);
    EXPECT_EQ(RowFields(kinds.Table.get(), 0), QStringList({"Еда", "молоко", "Яйца", "Хлеб", "Молоко", ""}));
    EXPECT_EQ(kinds.SortDirection, 0);
    menu.ToggleSortDirection(kinds, 0, true);  // forced: ascending again
    EXPECT_EQ(kinds.SortDirection, 1);
    EXPECT_EQ(ReadField(kinds.Table.get(), 0, 1), "");

    // Another kind starts ascending; a kind with fewer than two names stays.
    menu.ToggleSortDirection(kinds, 1, false);
    EXPECT_EQ(kinds.SortColumn, 1);
    EXPECT_EQ(kinds.SortDirection, 1);
    EXPECT_EQ(RowFields(kinds.Table.get(), 1), QStringList({"Дом", "Мыло"}));
    menu.ToggleSortDirection(kinds, 2, false);
    EXPECT_EQ(RowFields(kinds.Table.get(), 2), QStringList({"Пусто"}));
    menu.ToggleSortDirection(kinds, 9, false);  // no such kind
}

namespace {

// The kind sort as it was first written, a field read and written at a time:
// the oracle of the whole-record sort.
void SortKindsFieldByField(TDataVidGrid& kinds, bool descending)
{
    TTableRow* row = kinds.Table->GetRow(kinds.SortColumn);
    const int32_t n = ReadFieldCount(row);
    if (n < 3)
        return;
    QStringList names;
    for (int32_t i = 0; i < n; ++i)
        names.append(ReadField(row, i));
    std::sort(names.begin() + 1, names.end(), [descending](const QString& a, const QString& b) {
        const int c = CompareOrdinal(a, b);
        return descending ? c > 0 : c < 0;
    });
    for (int32_t i = 1; i < n; ++i)
        if (ReadField(row, i) != names[i])
            WriteField(row, i, names[i]);
}

QList<QList<QByteArray>> RawRows(const TMemTable* table)
{
    QList<QList<QByteArray>> rows;
    for (int32_t r = 0; r < table->RowCount(); ++r) {
        QList<QByteArray> fields;
        table->GetRow(r)->ReadFields(fields, ReadFieldCount(table->GetRow(r)));
        rows.append(fields);
    }
    return rows;
}

} // namespace

// On generated kind tables (duplicates, blanks, case, letters outside the
// basic plane whose UTF-16 order differs from their code points, a field of
// bad bytes) the sort leaves every record byte for byte as the field-by-field
// sort does, either way, for any kind row.
TEST_F(TableSortTest, KindSortEqualsTheFieldByFieldSort)
{
    const QStringList pool = {QString(), "а", "А", "б", "яблоко", "Яблоко", "z", "Z", "10", "9",
                              FromUcs4({0x1F600}), FromUcs4({0xFF5E}), "хлеб", "хлеб "};
    std::mt19937 rng(20261212);
    TDataVidGrid& kinds = My().VidRashodView;
    TDataVidGrid oracle;
    for (int trial = 0; trial < 300; ++trial) {
        QList<QList<QByteArray>> rows;
        const int kindCount = 1 + int(rng() % 4);
        for (int k = 0; k < kindCount; ++k) {
            QList<QByteArray> fields{WideToUtf8(QStringLiteral("Вид %1").arg(k))};
            const int names = int(rng() % 40);
            for (int i = 0; i < names; ++i)
                fields.append(rng() % 25 == 0 ? QByteArray("\xff\xfe") : WideToUtf8(pool[int(rng() % pool.size())]));
            rows.append(fields);
        }
        kinds.Table = MakeRef<TMemTable>();
        oracle.Table = MakeRef<TMemTable>();
        for (const QList<QByteArray>& fields : rows) {
            kinds.Table->AddRow()->WriteFields(fields, int32_t(fields.size()));
            oracle.Table->AddRow()->WriteFields(fields, int32_t(fields.size()));
        }
        kinds.SortColumn = oracle.SortColumn = int(rng() % (kindCount + 1));  // sometimes no such row
        const bool descending = rng() % 2;
        if (descending)
            TTableSortert::SortKindsDescending(kinds);
        else
            TTableSortert::SortKindsAscending(kinds);
        if (oracle.Table->GetRow(oracle.SortColumn))
            SortKindsFieldByField(oracle, descending);
        ASSERT_EQ(RawRows(kinds.Table.get()), RawRows(oracle.Table.get()))
            << "trial " << trial << (descending ? " descending" : " ascending");
    }
}
