// Cell texts, editor choice, navigation and layout geometry without widgets.
// (The decisions in colours and keys are tested in model_ui/CellPaint_test.cpp.)
#include "ModelStateFixture.h"

#include "CellLogic.h"
#include "GeneralUnit.h"

using namespace modeltest;

namespace {

// An empty subclass of TStateTest that lets the cell tests reach the model state through SetView,
// SetPurses, My() and GeneralClass().
class CellTextTest : public TStateTest {};

} // namespace

// Grid row 0 is the caption row. Grid row n shows table row n - 1 until RowMap is changed, so
// table row 1 ("02.03.2024") appears as grid row 2.
TEST_F(CellTextTest, TableCellsShowFieldsDamageAndErrors)
{
    TDataGrid& view = SetView(TagRashod, {{"01.03.2024", "Еда", "Хлеб", "10", "рубль", "", "иван"},
                                          {"02.03.2024", "Еда"},  // stored short
                                          {"03.03.2024", "Еда", "Сыр", "5", "рубль", "", ""}});
    // Marks field 2 of the third stored row, which grid row 3 shows in column 2 as "Ошибка".
    PutUnreadable(view.Table.get(), 2, 2);
    TGeneralClass& g = GeneralClass();
    EXPECT_EQ(g.CellText(TagRashod, 0, false, 0), view.Captions[0]);
    EXPECT_EQ(g.CellText(TagRashod, 2, false, 1), "Хлеб");
    EXPECT_EQ(g.CellText(TagRashod, 1, false, 2), "Еда");
    // The second row was stored with only two fields, so its fourth field reads as damaged rather
    // than empty.
    EXPECT_EQ(g.CellText(TagRashod, 3, false, 2), "ячейка повреждена");
    EXPECT_EQ(g.CellText(TagRashod, 2, false, 3), "Ошибка");
    EXPECT_EQ(g.CellText(TagRashod, 3, false, 3), "5");
    // A grid row without a table row shows nothing.
    view.RowMap.push_back(0);
    // The pushed entry is 0, and a 0 in RowMap names no table row, so grid row 4 shows an empty
    // string.
    EXPECT_EQ(g.CellText(TagRashod, 0, false, 4), "");
    // The row map decides which table row a grid row shows.
    view.RowMap = {0, 3, 1};
    // RowMap[1] is 3, a one-based table row, so grid row 1 now shows the third stored row's date.
    EXPECT_EQ(g.CellText(TagRashod, 0, false, 1), "03.03.2024");
}

TEST_F(CellTextTest, PursesUsersAndKinds)
{
    SetPurses({{"рубль", "3,14159", "10,005", "1"}, {"евро", "abc", "2,5", "0"}, {" ", "3", "4", "0"}});
    TGeneralClass& g = GeneralClass();
    // Numbers are shown with two decimals and a comma: 3,14159 becomes 3,14, and 10,005 rounds up
    // to 10,01.
    EXPECT_EQ(g.CellText(TagPurse, 1, false, 1), "3,14");
    EXPECT_EQ(g.CellText(TagPurse, 2, false, 1), "10,01");
    // Text that is not a number is shown unchanged, and "2,5" keeps its single decimal.
    EXPECT_EQ(g.CellText(TagPurse, 1, false, 2), "abc");
    EXPECT_EQ(g.CellText(TagPurse, 2, false, 2), "2,5");
    EXPECT_EQ(g.CellText(TagPurse, 1, false, 3), "");  // no name: nothing
    SetView(TagUser, {{"иван", "база", "1", "x"}, {"петр", "база", "0", "y"}});
    // The third user field is "1" for the first user and "0" for the second, and these show as the
    // two role captions.
    EXPECT_EQ(g.CellText(TagUser, 2, false, 1), "Администратор");
    EXPECT_EQ(g.CellText(TagUser, 2, false, 2), "Обычный пользователь");
    EXPECT_EQ(g.CellText(TagUser, 0, false, 2), "петр");

    TDataVidGrid& kinds = My().VidRashodView;
    kinds.Table = MakeRef<TMemTable>();
    // Each table row is one kind: its title comes first and its entries follow.
    Fill(kinds.Table.get(), {{"Еда", "Хлеб", "Сыр"}, {"Дом"}});
    PutUnreadable(kinds.Table.get(), 0, 2);
    // The kind grid is turned across: the grid column picks the table row and the grid row picks
    // the field. The three tags below all read the same VidRashodView table.
    EXPECT_EQ(g.CellText(TagVidRashod, 0, false, 0), "Еда");
    EXPECT_EQ(g.CellText(TagVidPlan, 0, false, 1), "Хлеб");
    EXPECT_EQ(g.CellText(TagBaseVidRashod, 0, false, 2), "Ошибка");
    // "Дом" has no entries, so row 1 of column 1 is empty. Column 5 names no kind at all.
    EXPECT_EQ(g.CellText(TagVidRashod, 1, false, 1), "");  // past the entries
    EXPECT_EQ(g.CellText(TagVidRashod, 5, false, 1), "");  // past the kinds
}

TEST_F(CellTextTest, DebtMarks)
{
    // today 15.03.2024; debts: category, date, due date, note, sum, purse, ...
    TDataGrid& debts = SetView(TagDolg, {{"дано в долг", "01.03.2024", "14.03.2024", "", "100", "рубль", "", "", "", "0"},
                                         {"дано в долг", "01.03.2024", "15.03.2024", "", "100", "рубль", "", "", "", ""},
                                         {"взято в долг", "01.03.2024", "", "", "100", "рубль", "", "", "", ""}});
    TGeneralClass& g = GeneralClass();
    // The first debt's last field is "0". The repayment table with that index must exist before
    // RepaymentView(0) can return it for filling.
    ASSERT_TRUE(g.EnsureRepaymentTable(0));
    TDataGrid* rep = My().RepaymentView(0);
    ASSERT_NE(rep, nullptr);
    // The trailing all-empty row is the table's input row. One repayment of 40 leaves 60 open.
    Fill(rep->Table.get(), {{"10.03.2024", "40", "рубль", "60"}, {"", "", "", ""}});
    // Due 14.03 with 60 still open, so the debt is overdue on 15.03.
    EXPECT_EQ(TCellMark(g.DebtMark(debts, 1)), TCellMark::Red);   // due yesterday
    EXPECT_EQ(TCellMark(g.DebtMark(debts, 2)), TCellMark::None);  // due today
    EXPECT_EQ(TCellMark(g.DebtMark(debts, 3)), TCellMark::None);  // no due date
    // A second repayment of 60 brings the open amount in the fourth field to 0.
    Fill(rep->Table.get(), {{"10.03.2024", "40", "рубль", "60"}, {"12.03.2024", "60", "рубль", "0"}, {"", "", "", ""}});
    EXPECT_TRUE(g.IsDebtRepaid(debts, 1));
    // Once repaid, the debt is marked Grey even though its due date has passed.
    EXPECT_EQ(TCellMark(g.DebtMark(debts, 1)), TCellMark::Grey);
    // An index naming no repayment table is no repayment.
    WriteField(debts.RowOf(2), DolgRepaymentField, u"7");
    EXPECT_FALSE(g.IsDebtRepaid(debts, 2));
}

// The marker is a triangle centred at x = 100 + 80 - 12 = 168. It is 8 pixels wide (164 to 172)
// and spans y 4 to 12. Order 1 puts the tip at the bottom and order 0 at the top.
TEST(CellLogic, SortMarkerAndMatches)
{
    const QRect cell(100, 0, 80, 20);  // right edge 180
    const auto down = SortMarkerPoints(cell, 1);
    EXPECT_EQ(down[0], QPoint(168, 12));
    EXPECT_EQ(down[1], QPoint(172, 4));
    EXPECT_EQ(down[2], QPoint(164, 4));
    const auto up = SortMarkerPoints(cell, 0);
    EXPECT_EQ(up[0], QPoint(168, 4));
    EXPECT_EQ(up[2], QPoint(164, 12));

    // at is the character index FindMatchIn returns, or -1 for no match. Positions count QChars,
    // so "белый" starts at 5 in "Хлеб белый".
    struct Case {
        const char* text;
        const char* search;
        bool caseFlag, whole;
        int at;
    } cases[] = {
        {"Хлеб белый", "белый", false, false, 5}, {"Хлеб белый", "БЕЛЫЙ", false, false, 5},
        {"Хлеб белый", "БЕЛЫЙ", true, false, -1}, {"хлебный хлеб", "хлеб", false, true, 8},
        {"хлебный", "хлеб", false, true, -1},     {"ab", "abc", false, false, -1},
        {"x", "", false, false, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindMatchIn(QString::fromUtf8(c.text), QString::fromUtf8(c.search), c.caseFlag, c.whole), c.at)
            << c.text << " / " << c.search;
}

TEST(CellLogic, EditorsByLetterAndLayouts)
{
    // Every letter outside the listed ones, such as 'Z', gets no editor.
    const std::pair<QChar, TCellEditorKind> letters[] = {
        {u'A', TCellEditorKind::Combo}, {u'B', TCellEditorKind::Combo}, {u'C', TCellEditorKind::Combo},
        {u'G', TCellEditorKind::Combo}, {u'K', TCellEditorKind::Combo}, {u'O', TCellEditorKind::Combo},
        {u'D', TCellEditorKind::Date},  {u'I', TCellEditorKind::Number}, {u'S', TCellEditorKind::Text},
        {u'V', TCellEditorKind::Kind},  {u'P', TCellEditorKind::User},  {u'N', TCellEditorKind::None},
        {u'Z', TCellEditorKind::None},
    };
    for (const auto& [letter, kind] : letters)
        EXPECT_EQ(EditorForLetter(letter), kind) << QString(letter).toStdString();
    TModelUnits units;
    // The editors follow the catalog's layouts.
    for (int tag : {TagRashod, TagDohod, TagDolg, TagPlan, TagPlanDohod, TagTransfer, TagPurse, TagUser})
        EXPECT_EQ(EditLayoutByTag(tag), LayoutByTag(tag)) << tag;
    // Read letter by letter, "DICN" gives a date editor, a number editor, a combo editor and no
    // editor for the fourth column.
    EXPECT_EQ(EditLayoutByTag(TagVozvrat), "DICN");
    // Kind tables have an empty edit layout, so no column gets an editor from this table.
    EXPECT_EQ(EditLayoutByTag(TagVidRashod), "");

    // Digits, '=' and '(' pass through to the number box. A letter and '+' give an empty string.
    EXPECT_EQ(KeyForNumberBox("7"), "7");
    EXPECT_EQ(KeyForNumberBox("="), "=");
    EXPECT_EQ(KeyForNumberBox("("), "(");
    EXPECT_EQ(KeyForNumberBox("a"), "");
    EXPECT_EQ(KeyForNumberBox("+"), "");
    // Only a full ten-character dd.mm.yyyy that is a real date is taken. "31.02.2024" has the
    // right form but is no calendar day.
    EXPECT_TRUE(PickerTakesCellDate("05.03.2024"));
    EXPECT_FALSE(PickerTakesCellDate("5.03.2024"));  // 9 characters: today
    EXPECT_FALSE(PickerTakesCellDate("31.02.2024"));
}

TEST(CellLogic, Navigation)
{
    // 3 columns, rows 0..3.
    EXPECT_EQ(NextCell({1, 1}, 3, 4), QPoint(2, 1));
    // Past the last of the 3 columns, NextCell wraps to column 0 of the next row.
    EXPECT_EQ(NextCell({2, 1}, 3, 4), QPoint(0, 2));
    // On the last row, 3, NextCell does not leave the row and goes back to its column 0.
    EXPECT_EQ(NextCell({2, 3}, 3, 4), QPoint(0, 3));
    EXPECT_EQ(AdvanceCell({2, 1}, 3, 4, 1), QPoint(0, 2));
    // On the last row AdvanceCell also stays in the row: from column 2, a step of 1 lands on
    // column 1 and a step of -1 on column 0.
    EXPECT_EQ(AdvanceCell({2, 3}, 3, 4, 1), QPoint(1, 3));
    EXPECT_EQ(AdvanceCell({2, 3}, 3, 4, -1), QPoint(0, 3));
    // height 200 / title 20 - 1 = 9 visible rows.
    EXPECT_EQ(TopRowForCurrent(200, 20, 100, 30, 1), 22);
    // Current row 5 lies above top 10, so the top moves up to row 5 itself.
    EXPECT_EQ(TopRowForCurrent(200, 20, 100, 5, 10), 5);
    // Row 12 already falls inside 10..18, so the top stays at 10. In the next case row 3 is inside
    // 1..9 and the top stays at 1.
    EXPECT_EQ(TopRowForCurrent(200, 20, 100, 12, 10), 10);
    EXPECT_EQ(TopRowForCurrent(200, 20, 4, 3, 1), 1);
}

TEST_F(CellTextTest, FindKindPosition)
{
    RefPtr<TMemTable> kinds = MakeRef<TMemTable>();
    Fill(kinds.get(), {{"Еда", "Хлеб", "Сыр"}, {"Дом", "Свет"}, {"Хвост", "x"}});
    // The -1 start values show that each successful call writes both outputs.
    int col = -1, row = -1;
    EXPECT_TRUE(GeneralClass().FindKindPosition(kinds.get(), "Дом", "Свет", col, row, false));
    // The position is (kind's table row, field within that row): "Свет" is field 1 of table row 1.
    EXPECT_EQ(QPoint(col, row), QPoint(1, 1));
    // With an empty name and the last argument true, the kind's first entry, field 1, is reported.
    EXPECT_TRUE(GeneralClass().FindKindPosition(kinds.get(), "Еда", "", col, row, true));
    EXPECT_EQ(QPoint(col, row), QPoint(0, 1));
    EXPECT_TRUE(GeneralClass().FindKindPosition(kinds.get(), "Еда", "Сыр", col, row, false));
    EXPECT_EQ(row, 2);
    // The kind exists but the name does not, and with the last argument false this is a miss.
    EXPECT_FALSE(GeneralClass().FindKindPosition(kinds.get(), "Еда", "Рыба", col, row, false));
    // The newest kind, the table's last row, is found like the others.
    EXPECT_TRUE(GeneralClass().FindKindPosition(kinds.get(), "Хвост", "x", col, row, false));
    EXPECT_EQ(QPoint(col, row), QPoint(2, 1));
}

// The picker cell a table row names, on every table that names kinds: the
// row's own name, not the kind's first one.
TEST_F(CellTextTest, KindCellOfARow)
{
    RefPtr<TMemTable> expenses = MakeRef<TMemTable>();
    Fill(expenses.get(), {{"Еда", "Хлеб", "Сыр"}, {"Дом", "Свет", "Газ"}});
    RefPtr<TMemTable> incomes = MakeRef<TMemTable>();
    Fill(incomes.get(), {{"Работа", "Зарплата"}, {"Прочее", "Подарок", "Находка"}});
    const struct {
        const char* what;
        int tag;
        QStringList row;
        bool found;
        QPoint cell;
    } cases[] = {
        {"expense: kind and name", TagRashod, {"01.03.2024", "Дом", "Газ", "1", "", "", ""}, true, {1, 2}},
        {"expense: a name the kind lost", TagRashod, {"01.03.2024", "Еда", "Мёд", "1", "", "", ""}, true, {0, 1}},
        {"expense: a kind no longer there", TagRashod, {"01.03.2024", "Отдых", "Кино", "1", "", "", ""}, false, {}},
        {"expense: no kind yet", TagRashod, {"01.03.2024", "", "", "", "", "", ""}, false, {}},
        {"expense plan", TagPlan, {"Еда", "Сыр", "", "", "", "", "", ""}, true, {0, 2}},
        {"income: the name alone", TagDohod, {"01.03.2024", "Находка", "1", "", "", ""}, true, {1, 2}},
        {"income: a kind's title is no name", TagDohod, {"01.03.2024", "Прочее", "1", "", "", ""}, false, {}},
        {"income plan", TagPlanDohod, {"Подарок", "", "", "", "", "", ""}, true, {1, 1}},
        {"debts name no kind", TagDolg, {"дано в долг", "01.03.2024", "", "", "", "", "", "", "", "0"}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TDataGrid& view = SetView(c.tag, {c.row});
        // Tables whose traits name TagVidDohod as their kind tag search the income kinds. All
        // others, debts included, search the expense kinds.
        const TMemTable* kinds = TableTraits(c.tag).KindTag == TagVidDohod ? incomes.get() : expenses.get();
        int col = -1, row = -1;
        // Grid row 1 is the view's first data row, since row 0 holds the captions.
        EXPECT_EQ(GeneralClass().FindKindCellOfRow(kinds, view, 1, col, row), c.found);
        if (c.found) {
            EXPECT_EQ(QPoint(col, row), c.cell);
        }
    }
}

TEST(CellLogic, LayoutGeometry)
{
    // unit = (700 - 20) / 9 = 75
    EXPECT_EQ(ColumnWidthsByWeights(700, 20, {1, 2, 2, 1, 1, 1, 1}), std::vector<int>({75, 150, 150, 75, 75, 75, 75}));
    // The available width, 10 - 20, is negative, so every column gets 0. No weights give no
    // widths.
    EXPECT_EQ(ColumnWidthsByWeights(10, 20, {1, 1}), std::vector<int>({0, 0}));
    EXPECT_EQ(ColumnWidthsByWeights(100, 0, {}), std::vector<int>());
    // Doubled grid: doubled widths; shrunk past the margin: the excess comes off evenly.
    EXPECT_EQ(RescaleWidths({100, 200}, 300, 600, 0), std::vector<int>({200, 400}));
    // The shrunk width is 300 and the margin 30, which leaves 270 for columns that need 300. The
    // 30 excess comes off as 15 from each column.
    EXPECT_EQ(RescaleWidths({100, 200}, 300, 300, 30), std::vector<int>({85, 185}));
    // A column narrower than its title takes the difference from the most
    // spare room; the total stays; without spare room the total grows.
    const struct {
        std::vector<int> widths, needs, widened;
    } widen[] = {
        {{50, 200, 100}, {80, 60, 60}, {80, 170, 100}},
        {{50, 100, 100}, {90, 60, 60}, {90, 80, 80}},
        {{50, 60}, {80, 60}, {80, 60}},
        {{100, 100}, {40, 40}, {100, 100}},
    };
    for (const auto& c : widen)
        EXPECT_EQ(WidenToNeeds(c.widths, c.needs), c.widened);

    TPanelBoxes other = PanelBoxRects(PageRashod, 540, 225, 20);  // w = 100, H = 200
    // Boxes sit 10 pixels apart. D and C share a column, with D 95 tall at the top and C below it
    // from y 110. B ends at x 520.
    EXPECT_EQ(other.A, QRect(10, 10, 200, 200));
    EXPECT_EQ(other.D, QRect(220, 10, 200, 95));
    EXPECT_EQ(other.B, QRect(430, 10, 90, 200));
    EXPECT_EQ(other.C, QRect(220, 110, 200, 100));
    // A filter choice that needs 130 pixels: 40 more, 20 from the totals and 20 from the search.
    const TPanelBoxes wide = WidenFilterBox(other, 130, 100);
    // A and D/C each lose 20, and B moves left by 40 to start at 390. Its right edge stays at 520.
    EXPECT_EQ(wide.A, QRect(10, 10, 180, 200));
    EXPECT_EQ(wide.D, QRect(200, 10, 180, 95));
    EXPECT_EQ(wide.C, QRect(200, 110, 180, 100));
    EXPECT_EQ(wide.B, QRect(390, 10, 130, 200));
    EXPECT_EQ(WidenFilterBox(other, 90, 100).B, other.B) << "wide enough already";
    // With 190 as the totals' need, A can shrink only from 200 to 190.
    EXPECT_EQ(WidenFilterBox(other, 130, 190).A.width(), 190) << "the totals keep what they need";
    // A search box that needs 150 pixels takes 50 from the totals, never
    // more than they can spare.
    const TPanelBoxes search = WidenSearchBox(PanelBoxRects(PageDolg, 440, 225, 20), 150, 100);
    // On the debt page D needs 50 more than its 100. A gives all 50, and D and C move left to x
    // 170.
    EXPECT_EQ(search.A, QRect(10, 10, 150, 200));
    EXPECT_EQ(search.D, QRect(170, 10, 150, 95));
    EXPECT_EQ(search.C.left(), 170);
    EXPECT_EQ(search.C.right(), search.D.right());
    // Asked for 400, A stops at the 120 it needs, giving only 80.
    EXPECT_EQ(WidenSearchBox(PanelBoxRects(PageDolg, 440, 225, 20), 400, 120).A.width(), 120);
    // An edit of 2/3 holds the check box, the last third the button.
    for (const auto& [check, button] : {std::pair{60, 40}, {100, 30}, {40, 70}}) {
        // The two checks show that the edit, two thirds of the scroll width less 17, fits the
        // check box with 2 pixels to spare, and the last third fits the button.
        const int scroll = SearchBoxWidth(check, button, 17) - 10;
        const int edit = (scroll - 17) * 2 / 3 - 17;
        EXPECT_GE(edit - 2, check);
        EXPECT_GE(scroll - 2 * 17 - edit, button);
    }
    TPanelBoxes debts = PanelBoxRects(PageDolg, 440, 225, 20);  // w = 100
    EXPECT_EQ(debts.A, QRect(10, 10, 200, 200));
    // On the debt page D is 100 wide rather than 200, so B starts at 330.
    EXPECT_EQ(debts.D, QRect(220, 10, 100, 95));
    EXPECT_EQ(debts.B, QRect(330, 10, 90, 200));
    TPanelBoxes bases = PanelBoxRects(PageBase, 600, 225, 20);
    // The base page has only the search box, and it goes to the left edge at x 10.
    EXPECT_TRUE(bases.OnlySearch);
    EXPECT_EQ(bases.D, QRect(10, 10, 200, 63));
    EXPECT_EQ(PanelBoxRects(PageBase, 600, 105, 30).D.height(), 35);  // H / 2 - 5

    // The first button sits at 10, and each next one starts 10 pixels after the previous one ends:
    // 10 + 50 + 10 = 70, then 70 + 70 + 10 = 150.
    EXPECT_EQ(ButtonLefts({50, 70, 30}), std::vector<int>({10, 70, 150}));
    // 7 × 7 + 16 = 65 for the seven letters of "Удалить".
    EXPECT_EQ(FitButtonWidth("Удалить", 7, 16), 7 * 7 + 16);
    EXPECT_EQ(RecordButtonCaptions(false, false).first(), "Исправить запись");
    EXPECT_EQ(RecordButtonCaptions(true, true).first(), "Принять");
    EXPECT_EQ(RecordButtonCaptions(false, true).last(), "Переименовать");
    // 100 + (800 - 200) / 2 = 400 and 50 + (600 - 100) / 2 = 300.
    EXPECT_EQ(CenterFormPos(QRect(100, 50, 800, 600), QSize(200, 100)), QPoint(400, 300));
    // A form larger than the area would start at -100, and it is held at the area's top-left
    // corner.
    EXPECT_EQ(CenterFormPos(QRect(0, 0, 100, 100), QSize(300, 300)), QPoint(0, 0));
}
