// The rules of the kind tables apart from widgets: the transposed grid's
// size, the type-ahead (with Python's str.upper as the outside oracle of the
// upper-casing), and the picks that write a kind into a table row. (A name
// typed under a kind is the cell commit's: CellCommit_test.)

#include "../model/ModelStateFixture.h"
#include "../common/TestUtils.h"

#include "KindLogic.h"

#include "AmountText.h"
#include "GeneralUnit.h"

#include <gtest/gtest.h>

using namespace modeltest;

namespace {

// The purse name written into the amount rows of the pick cases.
const QString Ruble = QStringLiteral("рубль");

// Fixture whose table rows are kinds: field 0 is the kind name and the following fields are the
// names under it.
class KindEntryTest : public TStateTest {
protected:
    KindEntryTest() { Fill(FKinds.get(), {{"Еда", "Хлеб", "Сыр"}, {"Дом", "Свет"}}); }

    RefPtr<TMemTable> FKinds = MakeRef<TMemTable>();
};

} // namespace

// Deleting names and kinds on the transposed table: the grid keeps a column
// per kind and a row per level still used.
TEST_F(KindEntryTest, TransposedGridFollowsTheTable)
{
    // KindGridSize gives one column per kind. The picker has max(2, longest row) rows; the bases
    // grid has longest row + 1, at least 2. Example: a single row of two fields gives picker {1,
    // 2} and bases {1, 3}.
    struct Case {
        QList<QStringList> rows;
        TKindGridSize picker, bases;
    };
    const Case cases[] = {
        {{}, {1, 2}, {1, 2}},
        {{{"Еда"}}, {1, 2}, {1, 2}},
        {{{"Еда", "Хлеб"}}, {1, 2}, {1, 3}},
        {{{"Еда", "Хлеб", "Сыр"}, {"Дом"}, {"Связь", "Телефон"}}, {3, 3}, {3, 4}},
    };
    for (const Case& c : cases) {
        Fill(FKinds.get(), c.rows);
        EXPECT_EQ(KindGridSize(FKinds.get(), false), c.picker) << c.rows.size();
        EXPECT_EQ(KindGridSize(FKinds.get(), true), c.bases) << c.rows.size();
    }

    // Grid column c is kind row c, grid row r its field r.
    TDataVidGrid& kinds = My().VidRashodView;
    kinds.Table = FKinds;
    // Only VidRashodView's table is set, yet all three kind tags read it here.
    EXPECT_EQ(GeneralClass().CellText(TagBaseVidRashod, 2, false, 0), "Связь");
    EXPECT_EQ(GeneralClass().CellText(TagBaseVidRashod, 0, false, 2), "Сыр");
    EXPECT_EQ(GeneralClass().CellText(TagVidPlan, 2, false, 1), "Телефон");
    // Kind row 1 has only field 0, so field 1 reads as empty.
    EXPECT_EQ(GeneralClass().CellText(TagVidRashod, 1, false, 1), "");

    // Removing field 1 of kind 0 leaves at most two fields per row, so the bases grid drops to 3
    // rows.
    GeneralClass().DeleteKindCell(kinds, 0, 1);
    EXPECT_EQ(KindGridSize(FKinds.get(), true), (TKindGridSize{3, 3}));
    // Deleting grid column 0 removes kind row 0. The second kind's names now sit in grid column 1.
    GeneralClass().DeleteKindColumn(kinds, 0);
    EXPECT_EQ(Column(FKinds.get(), 0), (QStringList{"Дом", "Связь"}));
    EXPECT_EQ(GeneralClass().CellText(TagBaseVidRashod, 1, false, 1), "Телефон");

    // (400 - 10) / 3 = 130. For a width of 5, (5 - 10) / 3 is below 1 and is raised to 1. With 0
    // columns the whole width of 400 is returned.
    EXPECT_EQ(KindColumnWidth(400, 10, 3), 130);
    EXPECT_EQ(KindColumnWidth(5, 10, 3), 1);
    EXPECT_EQ(KindColumnWidth(400, 0, 0), 400);
}

// ---------------------------------------------------------------------------
// Type-ahead

TEST_F(KindEntryTest, TypeAheadKeepsOnlyAPrefixThatMatches)
{
    // One kind whose names sit in fields 1 to 4, matched without regard to case.
    Fill(FKinds.get(), {{"Еда", "Молоко", "мука", "Масло", "Хлеб"}});
    struct Step {
        QChar key;
        QString prefix;
        QPoint found;
        bool shown;
    };
    // Found holds column and field. Char 8 is a backspace that drops the last char of the prefix.
    // An empty prefix hides the list. A key that matches nothing, like the "я" at the end, leaves
    // the prefix and Found unchanged.
    const Step steps[] = {
        {u'м', "м", {0, 1}, true},
        {u'У', "мУ", {0, 2}, true},
        {u'x', "мУ", {-1, -1}, true},   // nothing starts with "мух": the "x" goes
        {QChar(8), "м", {0, 1}, true},
        {u'а', "ма", {0, 3}, true},
        {QChar(8), "м", {0, 1}, true},
        {QChar(8), "", {-1, -1}, false},
        {u'я', "", {-1, -1}, false},
    };
    TTypeAhead state;
    for (const Step& s : steps) {
        // Column 0 is the kind searched.
        TypeAheadKey(state, s.key, FKinds.get(), 0);
        EXPECT_EQ(state.Prefix, s.prefix);
        EXPECT_EQ(state.Found, s.found) << state.Prefix.toStdString();
        EXPECT_EQ(state.Shown, s.shown) << state.Prefix.toStdString();
    }

    // A name whose bytes cannot be read is passed over.
    PutUnreadable(FKinds.get(), 0, 1);
    // Field 1 is unreadable and is skipped, so the match moves on to field 2.
    EXPECT_EQ(FindNameByPrefix(FKinds.get(), 0, "м"), 2);
    // The unreadable name is listed as an empty string.
    EXPECT_EQ(KindNames(FKinds.get(), 0), (QStringList{"", "мука", "Масло", "Хлеб"}));
    EXPECT_FALSE(NamesSortedAscending(FKinds.get(), 0));
}

TEST_F(KindEntryTest, PrefixSearchUpperCasesLikePython)
{
    // Cyrillic ё, Greek and accented Latin test upper-casing beyond ASCII.
    const QStringList names = {"ёлка", "Ёжик", "щука", "Шапка", "apple", "ΑΛΦΑ", "éclair", "Île", "Ящик", "я"};
    const QStringList prefixes = {"Ё", "ёж", "Щ", "ША", "A", "αλ", "É", "î", "ящ", "Я", "яя", "z", ""};
    QStringList row = {"Разное"};
    row += names;
    Fill(FKinds.get(), {row});

    // Input: the names one per line, a "--" line, then the prefixes, each line ending in a
    // newline.
    QByteArray input;
    for (const QString& n : names)
        input += n.toUtf8() + '\n';
    input += "--\n";
    for (const QString& p : prefixes)
        input += p.toUtf8() + '\n';
    // The script prints, for each prefix, the 1-based index of the first name whose start
    // upper-cases to the same text. An empty prefix prints -1, and so does a prefix with no match.
    // The 1-based index lines up with the field numbers, since field 0 is the kind name.
    const QByteArray out = testutil::RunPython(
        "import sys\n"
        "lines = sys.stdin.buffer.read().decode('utf-8').split('\\n')\n"
        "cut = lines.index('--')\n"
        "names, prefixes = lines[:cut], lines[cut + 1:-1]\n"
        "for p in prefixes:\n"
        "    found = -1\n"
        "    for i, n in enumerate(names):\n"
        "        if p and len(n) >= len(p) and n[:len(p)].upper() == p.upper():\n"
        "            found = i + 1\n"
        "            break\n"
        "    print(found)\n",
        input);
    // One expected result per prefix line.
    const QList<QByteArray> expected = out.trimmed().split('\n');
    ASSERT_EQ(expected.size(), prefixes.size()) << out.toStdString();
    for (qsizetype i = 0; i < prefixes.size(); ++i)
        EXPECT_EQ(FindNameByPrefix(FKinds.get(), 0, prefixes[i]), expected[i].toInt()) << prefixes[i].toStdString();
    // With a fourth argument of 10, the match at field 9 is not returned.
    EXPECT_EQ(FindNameByPrefix(FKinds.get(), 0, "ящ", 10), -1);
    // Column 3 has no kind row, so nothing is found.
    EXPECT_EQ(FindNameByPrefix(FKinds.get(), 3, "я"), -1);
}

// ---------------------------------------------------------------------------
// Picks

TEST_F(KindEntryTest, PicksWriteKindNameDateUserAndPeriod)
{
    const double setup = Serial("10.03.2024");
    const double remembered = Serial("20.03.2024");
    const double early = Serial("01.03.2024");
    // written lists the field indices, in the order the pick writes them.
    struct Case {
        const char* what;
        int tag;
        QStringList row;  // the table row before; empty: the grid row has none yet
        TKindPickWay way;
        double rememberedEnd;
        QStringList after;
        std::vector<int> written;
    };
    // Expense rows keep kind, name and user in fields 1, 2 and 6. Incomes keep the name in field 1
    // and the user in field 5. Plans keep kind and name in fields 0 and 1 and the period in fields
    // 2 and 3. With no usable remembered end, the period ends 30 days after the setup date.
    const Case cases[] = {
        {"Enter: kind, name, the date when blank and always the user", TagRashod,
         {"", "", "", "", "", "", "Петр"}, TKindPickWay::Key, 0,
         {"10.03.2024", "Еда", "Хлеб", "", "", "", "Иван"}, {1, 2, 0, 6}},
        {"Enter keeps a date", TagRashod, {"05.03.2024", "Дом", "Свет", "7", Ruble, "", "Петр"},
         TKindPickWay::Key, 0, {"05.03.2024", "Еда", "Хлеб", "7", Ruble, "", "Иван"}, {1, 2, 6}},
        {"a double click keeps another user", TagRashod, {"05.03.2024", "", "", "", "", "", "Петр"},
         TKindPickWay::DoubleClick, 0, {"05.03.2024", "Еда", "Хлеб", "", "", "", "Петр"}, {1, 2}},
        {"a drop fills a blank user", TagRashod, {"", "", "", "", "", "", ""}, TKindPickWay::Drop, 0,
         {"10.03.2024", "Еда", "Хлеб", "", "", "", "Иван"}, {1, 2, 0, 6}},
        {"incomes keep the picked name alone", TagDohod, {"", "", "", "", "", ""}, TKindPickWay::Key, 0,
         {"10.03.2024", "Хлеб", "", "", "", "Иван"}, {1, 0, 5}},
        {"plan by Enter: the period when blank, the user not", TagPlan, {"", "", "", "", "", "", "", ""},
         TKindPickWay::Key, remembered, {"Еда", "Хлеб", "10.03.2024", "20.03.2024", "", "", "", ""}, {0, 1, 2, 3}},
        {"plan by Enter keeps its period", TagPlan, {"Дом", "Свет", "01.01.2024", "02.01.2024", "5", "", "", "Петр"},
         TKindPickWay::Key, remembered, {"Еда", "Хлеб", "01.01.2024", "02.01.2024", "5", "", "", "Петр"}, {0, 1}},
        {"a remembered end before the start gives start + 30", TagPlan, {}, TKindPickWay::Key, early,
         {"Еда", "Хлеб", "10.03.2024", "09.04.2024", "", "", "", ""}, {0, 1, 2, 3}},
        {"none remembered gives start + 30", TagPlanDohod, {}, TKindPickWay::Drop, 0,
         {"Хлеб", "10.03.2024", "09.04.2024", "", "", "", "Иван"}, {0, 1, 2, 6}},
        {"a double click keeps a plan's period", TagPlan,
         {"", "", "01.01.2024", "02.01.2024", "", "", "", "Петр"}, TKindPickWay::DoubleClick, remembered,
         {"Еда", "Хлеб", "01.01.2024", "02.01.2024", "", "", "", "Петр"}, {0, 1}},
        {"a double click gives a plan without one its period", TagPlanDohod, {"", "", "", "", "", "", ""},
         TKindPickWay::DoubleClick, remembered, {"Хлеб", "10.03.2024", "20.03.2024", "", "", "", "Иван"},
         {0, 1, 2, 6}},
        {"debts take no picks", TagDolg, {"", "", "", "", "", "", "", "", "", ""}, TKindPickWay::Key, 0,
         {"", "", "", "", "", "", "", "", "", ""}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty row list gives a view with no table row. The pick must then make one.
        TDataGrid& view = c.row.isEmpty() ? SetView(c.tag, {}) : SetView(c.tag, {c.row});
        view.SetupDate = setup;
        // Arguments: grid row 1, the way the pick came, the pick, the setup date, the remembered
        // period end, and the user.
        const std::vector<int> written =
            WriteKindPick(view, 1, c.way, TKindPick{"Еда", "Хлеб"}, setup, c.rememberedEnd, "Иван");
        EXPECT_EQ(written, c.written);
        ASSERT_EQ(view.Table->RowCount(), 1);
        // Grid row 1 maps to table row 0.
        EXPECT_EQ(view.TableRowOf(1), 0);
        // Only the leading fields that a case lists are compared.
        EXPECT_EQ(RowFields(view.Table.get(), 0).mid(0, c.after.size()), c.after);
    }
}

TEST(KindDrag, StartsOnlyWhenBothAxesMoved)
{
    const struct {
        QPointF now;
        bool moved;
    } cases[] = {{{10, 25}, false}, {{30, 20}, false}, {{11, 21}, true}, {{9, 19}, true}, {{10.05, 40}, false}};
    for (const auto& c : cases)
        EXPECT_EQ(DragMoved(QPointF(10, 20), c.now), c.moved) << c.now.x() << "," << c.now.y();
}
