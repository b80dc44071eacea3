#include "MyTypeUnit.h"

#include "ModelStateFixture.h"

#include <QDate>

#include <gtest/gtest.h>

using namespace modeltest;

namespace {

class MyTypeTest : public TStateTest {};

struct TCatalogCase {
    int Tag;
    const char16_t* File;
    bool Shared;
    const char16_t* Layout;
    QStringList Captions;
    int Sum, Date, LastKey, Purse, Fields;
    std::vector<int> Weights;
};

} // namespace

// The catalog is the format definition of the table files: every entry as
// the files and grids use it.
TEST_F(MyTypeTest, CatalogEntries)
{
    const std::vector<TCatalogCase> cases = {
        {TagRashod, u"rashod", false, u"DVVICSP",
         {"Дата", "Вид расхода", "Название расхода", "Сумма", "Кошелек", "Примечание", "Пользователь"},
         3, 0, 2, 4, 7, {1, 2, 2, 1, 1, 2, 2}},
        {TagDohod, u"dohod", false, u"DVICSP",
         {"Дата", "Вид дохода", "Сумма", "Кошелек", "Примечание", "Пользователь"},
         2, 0, 1, 3, 6, {1, 2, 1, 1, 2, 2}},
        {TagDolg, u"dolg", false, u"KDDSICSOP",
         {"Категория", "Дата", "Срок", "Дебетор/Кредитор", "Сумма", "Кошелек", "Примечание", "В кошельке",
          "Пользователь"},
         4, 1, 2, 5, 10, {1, 1, 1, 2, 1, 1, 1, 1, 1}},
        {TagPlan, u"planrashod", false, u"VVDDICSP",
         {"Вид расхода", "Наименование расхода", "Период С", "Период ДО", "Сумма", "Кошелек", "Примечание",
          "Пользователь"},
         4, 2, 1, 5, 8, {2, 2, 1, 1, 1, 1, 2, 2}},
        {TagPlanDohod, u"plandohod", false, u"VDDICSP",
         {"Вид дохода", "Период С", "Период ДО", "Сумма", "Кошелек", "Примечание", "Пользователь"},
         3, 1, 1, 4, 7, {2, 1, 1, 1, 1, 2, 2}},
        {TagVozvrat, u"Debt/debt", false, u"DICN", {"Дата", "Сумма возврата", "Кошелек", "Остаток"},
         1, 0, 2, 2, 4, {1, 1, 1, 1}},
        {TagPurse, u"purse", false, u"SII", {"Имя кошелька", "Курс по отношению к базовому", "Сумма в кошельке"},
         -1, -1, 1, 0, 4, {1, 1, 1}},
        {TagTransfer, u"transfer_purse", false, u"DCICIIS",
         {"Дата", "Из какого кошелька", "Курс первого кошелька", "В какой кошелек", "Курс второго кошелька",
          "Сколько переносим", "Примечания"},
         -1, 0, 3, 1, 7, {1, 1, 1, 1, 1, 1, 1}},
        {TagUser, u"user", true, u"SBA", {"Имя пользователя", "База пользователя", "Тип пользователя"},
         -1, -1, 2, -1, 4, {1, 1, 1}},
    };
    for (const TCatalogCase& c : cases) {
        SCOPED_TRACE(c.Tag);
        const TTableCatalogEntry* e = CatalogByTag(c.Tag);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(QString::fromUtf16(e->FileName), QString::fromUtf16(c.File));
        EXPECT_EQ(CatalogByFile(QString::fromUtf16(c.File)), e);
        EXPECT_EQ(e->Shared, c.Shared);
        EXPECT_EQ(LayoutByTag(c.Tag), QString::fromUtf16(c.Layout));
        EXPECT_EQ(ColumnCaptions(c.Tag), c.Captions);
        EXPECT_EQ(e->ColCount(), QString::fromUtf16(c.Layout).size());
        EXPECT_EQ(e->SumCol, c.Sum);
        EXPECT_EQ(e->DateCol, c.Date);
        EXPECT_EQ(e->LastKeyCol, c.LastKey);
        EXPECT_EQ(e->PurseCol, c.Purse);
        EXPECT_EQ(e->FieldCount, c.Fields);
        EXPECT_EQ(std::vector<int>(e->Weights.begin(), e->Weights.end()), c.Weights);
    }
    // The kind tables and the bases table have files but no table grid.
    EXPECT_EQ(QString::fromUtf16(CatalogByTag(TagVidPlan)->FileName), "vidrashod");
    EXPECT_EQ(QString::fromUtf16(CatalogByTag(TagBaseVidRashod)->FileName), "vidrashod");
    EXPECT_EQ(QString::fromUtf16(CatalogByTag(TagVidPlanDohod)->FileName), "viddohod");
    EXPECT_EQ(QString::fromUtf16(CatalogByTag(TagBaseVidDohod)->FileName), "viddohod");
    EXPECT_TRUE(CatalogByTag(TagBaseUser)->Shared);
    EXPECT_EQ(LayoutByTag(TagBaseUser), QString());
    EXPECT_EQ(CatalogByTag(77), nullptr);
    EXPECT_EQ(TableCatalog().size(), 12u);
}

TEST_F(MyTypeTest, PageCaptions)
{
    EXPECT_EQ(PageButtonCaptions(),
              QStringList({"Расходы F2", "Доходы F3", "Долги F4", "Планы F5", "Анализ F6", "Базы F7"}));
    EXPECT_EQ(PageTitles(), QStringList({"Таблица расходов", "Таблица доходов", "Таблица долгов",
                                         "Таблица планов", "Анализ", "Базы"}));
    EXPECT_EQ(KindTableTitles(), QStringList({"Названия расходов", "Названия доходов"}));
}

TEST_F(MyTypeTest, FreshStateIsEmpty)
{
    TMyType& my = My();
    EXPECT_EQ(my.CurrentView(), nullptr);
    EXPECT_EQ(my.CurrentVidView(), nullptr);
    EXPECT_TRUE(my.MainForm.isNull());
    EXPECT_TRUE(my.RashodView.Grid.isNull());
    EXPECT_EQ(my.RashodView.Table, nullptr);
    EXPECT_EQ(my.PurseTable(), nullptr);
    EXPECT_EQ(my.BasePurseName, "рубль");
    EXPECT_TRUE(my.UserName.isEmpty());
    EXPECT_EQ(my.LentTotal, 0);
    EXPECT_TRUE(my.Repayments.empty());
}

TEST_F(MyTypeTest, SetupOfTheExpensesView)
{
    TDataGrid& view = My().RashodView;
    view.FilterActive = true;
    view.FilterMode = 4;
    SetupTableView(view, TagRashod);
    EXPECT_EQ(view.Tag, TagRashod);
    EXPECT_EQ(view.SumCol, 3);
    EXPECT_EQ(view.DateCol, 0);
    EXPECT_EQ(view.LastKeyCol, 2);
    EXPECT_EQ(view.LastCol, 6);
    EXPECT_EQ(view.PurseCol(), 4);
    EXPECT_EQ(view.SortColumn, view.DateCol);
    EXPECT_EQ(view.SortDirection, 1);
    EXPECT_EQ(view.FilterMode, 0);
    EXPECT_FALSE(view.FilterActive);
    EXPECT_EQ(view.SetupDate, FixedToday());
    EXPECT_EQ(view.Layout, "DVVICSP");
    EXPECT_EQ(view.Captions.size(), 7);
    EXPECT_EQ(view.ColWidths.size(), 7u);
    EXPECT_EQ(view.WidthWeights, (std::vector<int>{1, 2, 2, 1, 1, 2, 2}));
    EXPECT_EQ(view.FileName, "rashod");
    ASSERT_NE(view.Table, nullptr);
    EXPECT_NE(view.PurseTotals, nullptr);
    EXPECT_NE(view.TotalsRows, nullptr);
    EXPECT_EQ(view.GridRowCount(), 2);
}

TEST_F(MyTypeTest, RepaymentViewHasNoLastColumnAndNoFileOfItsOwn)
{
    TDataGrid view;
    SetupTableView(view, TagVozvrat);
    EXPECT_EQ(view.LastCol, -1);
    EXPECT_TRUE(view.FileName.isEmpty());
    EXPECT_EQ(view.SumCol, 1);
    EXPECT_EQ(view.LastKeyCol, 2);
}

// The current view is the page's own record: what is done through it is
// done to the page, and a switch changes nothing but the pointer.
TEST_F(MyTypeTest, CurrentViewIsThePagesRecord)
{
    TMyType& my = My();
    SetView(TagRashod, {{"01.03.2024", "Еда", "Хлеб", "10", "Кошелек", "", ""}});
    SetView(TagDohod, {});
    EXPECT_EQ(my.SwitchCurrentView(&my.RashodView), nullptr);
    my.CurrentView()->Total = 42;
    my.CurrentView()->SortColumn = 3;
    WriteField(my.CurrentView()->RowOf(1), 3, QStringLiteral("11"));
    EXPECT_EQ(my.RashodView.Total, 42);
    EXPECT_EQ(my.RashodView.SortColumn, 3);
    EXPECT_EQ(ReadField(my.RashodView.Table.get(), 0, 3), "11");

    // Leaving the page keeps the record as it was left; entering another
    // page shows that page's record.
    EXPECT_EQ(my.SwitchCurrentView(&my.DohodView), &my.RashodView);
    EXPECT_EQ(my.CurrentView(), &my.DohodView);
    EXPECT_EQ(my.RashodView.Total, 42);
    EXPECT_EQ(my.ViewByTag(TagRashod), &my.RashodView);
    EXPECT_EQ(my.ViewByTag(TagAnalis), &my.AnalisView);
    EXPECT_EQ(my.ViewByTag(TagVozvrat), nullptr);  // no repayment table shown
    EXPECT_EQ(my.ViewByTag(TagVidRashod), nullptr);
}

TEST_F(MyTypeTest, PurseTableIsThePurseViewsRows)
{
    SetPurses({{"рубль", "1", "100", "1"}});
    EXPECT_EQ(My().PurseTable(), My().PurseView.Table.get());
    EXPECT_EQ(ReadField(My().PurseTable(), 0, 0), "рубль");
}

TEST_F(MyTypeTest, RowMapLooksUpTableRows)
{
    TDataGrid& view = SetView(TagDohod, {{"a"}, {"b"}, {"c"}});
    view.RowMap = {0, 3, 1, 7, 0};
    view.SetGridRowCount(5);
    EXPECT_EQ(view.TableRowOf(1), 2);
    EXPECT_EQ(view.TableRowOf(2), 0);
    EXPECT_EQ(view.TableRowOf(3), -1);  // past the table
    EXPECT_EQ(view.TableRowOf(4), -1);  // no row
    EXPECT_EQ(view.TableRowOf(0), -1);  // the title row
    EXPECT_EQ(view.TableRowOf(9), -1);
    EXPECT_EQ(ReadField(view.RowOf(1), 0), "c");
    EXPECT_EQ(view.RowOf(4), nullptr);
}

// A field that cannot be read counts as blank; writing gives a short row the
// fields it lacks and rebuilds a row whose bytes are damaged.
TEST_F(MyTypeTest, FieldsThatCannotBeReadAreBlank)
{
    RefPtr<TMemTable> table = MakeRef<TMemTable>();
    Fill(table.get(), {{"a", "b"}, {"x"}});
    PutUnreadable(table.get(), 0, 1);
    EXPECT_EQ(ReadField(table.get(), 0, 0), "a");
    EXPECT_EQ(ReadField(table.get(), 0, 1), "");
    EXPECT_EQ(ReadField(table.get(), 0, 5), "");
    EXPECT_EQ(ReadField(table.get(), 7, 0), "");
    EXPECT_EQ(ReadField(nullptr, 0, 0), "");

    EXPECT_TRUE(WriteField(table->GetRow(1), 3, QStringLiteral("d")));
    EXPECT_EQ(RowFields(table.get(), 1), QStringList({"x", "", "", "d"}));
    EXPECT_TRUE(WriteField(table->GetRow(0), 1, QStringLiteral("ok")));
    EXPECT_EQ(RowFields(table.get(), 0), QStringList({"a", "ok"}));
    EXPECT_FALSE(WriteField(nullptr, 0, QStringLiteral("x")));
    EXPECT_TRUE(EnsureFieldCount(table->GetRow(1), 2));
    EXPECT_EQ(ReadFieldCount(table->GetRow(1)), 4);  // more are kept
}

TEST_F(MyTypeTest, RepaymentIndexIsADecimalNumberOnly)
{
    struct TCase {
        const char* Text;
        bool Ok;
        int32_t Index;
    };
    const TCase cases[] = {
        {"0", true, 0},      {"12", true, 12},   {" 7 ", true, 7},   {"", false, -1},
        {"  ", false, -1},   {"-1", false, -1},  {"+3", false, -1},  {"0x10", false, -1},
        {"1e3", false, -1},  {"3.0", false, -1}, {"../x", false, -1}, {"99999999999", false, -1},
        {"٣", false, -1},  // an Arabic-Indic digit is no decimal digit here
    };
    for (const TCase& c : cases) {
        int32_t index = 5;
        EXPECT_EQ(ParseRepaymentIndex(QString::fromUtf8(c.Text), index), c.Ok) << c.Text;
        EXPECT_EQ(index, c.Index) << c.Text;
    }
}

TEST_F(MyTypeTest, TodayComesFromTheClockUnlessFixed)
{
    const double fixed = TodayDate();
    EXPECT_EQ(fixed, Serial("15.03.2024"));
    TTodaySource mine = SetTodaySource(nullptr);
    EXPECT_EQ(mine, &FixedTodaySource);
    EXPECT_EQ(DateText(TodayDate()), QDate::currentDate().toString("dd.MM.yyyy"));
    SetTodaySource(mine);
}

TEST_F(MyTypeTest, UnitStartsAreCounted)
{
    TMyType* first = &MyType();
    MyTypeUnit_Initialize();
    EXPECT_EQ(&MyType(), first);
    MyTypeUnit_Finalize();
    EXPECT_TRUE(MyTypeStarted());
}
