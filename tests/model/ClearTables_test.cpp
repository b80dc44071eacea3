// "Очистить таблицы" without its dialog: exactly the period, only in the
// ticked tables.

#include "ModelStateFixture.h"

#include "ClearTablesUnit.h"

using namespace modeltest;

namespace {

// Each test starts with one purse, four expenses and two incomes. Each table ends in an all-empty
// input row of its own width, 7 and 6 fields.
class ClearTables : public TStateTest {
protected:
    void SetUp() override
    {
        SetPurses({{u"рубль"_qs, u"1"_qs, u"1000"_qs, u"1"_qs}});
        auto expense = [](const char16_t* date, const char16_t* sum) {
            return QStringList{QString::fromUtf16(date), u"Еда"_qs, u"хлеб"_qs, QString::fromUtf16(sum),
                               u"рубль"_qs, QString(), u"Иван"_qs};
        };
        SetView(TagRashod, {expense(u"28.02.2024", u"1"), expense(u"01.03.2024", u"10"),
                            expense(u"05.03.2024", u"20"), expense(u"10.03.2024", u"40"), QStringList(7, QString())});
        auto income = [](const char16_t* date) {
            return QStringList{QString::fromUtf16(date), u"Зарплата"_qs, u"5"_qs, u"рубль"_qs, QString(),
                               u"Иван"_qs};
        };
        SetView(TagDohod, {income(u"01.03.2024"), income(u"05.03.2024"), QStringList(6, QString())});
    }

    // The expected lists below carry no entry for the blank input row, and this is read with false
    // as Column's last argument.
    static QStringList Dates(const TDataGrid& view) { return Column(view.Table.get(), 0, false); }
};

TEST_F(ClearTables, DeletesExactlyThePeriodInTheTickedTables)
{
    struct Case {
        const char* From;
        const char* To;
        bool Expenses;
        bool Incomes;
        QStringList ExpensesLeft;
        QStringList IncomesLeft;
    };
    const QStringList allExpenses{u"28.02.2024"_qs, u"01.03.2024"_qs, u"05.03.2024"_qs, u"10.03.2024"_qs};
    const QStringList allIncomes{u"01.03.2024"_qs, u"05.03.2024"_qs};
    // Both bounds are inclusive: 01.03–05.03 removes the 01.03 and 05.03 expenses but keeps 28.02
    // and 10.03.
    const Case cases[] = {
        {"01.03.2024", "05.03.2024", true, false, {u"28.02.2024"_qs, u"10.03.2024"_qs}, allIncomes},
        {"05.03.2024", "05.03.2024", true, true, {u"28.02.2024"_qs, u"01.03.2024"_qs, u"10.03.2024"_qs},
         {u"01.03.2024"_qs}},
        {"01.01.2024", "31.12.2024", false, true, allExpenses, {}},
        {"01.03.2024", "31.03.2024", false, false, allExpenses, allIncomes},
        {"10.03.2024", "01.03.2024", true, true, allExpenses, allIncomes},  // an inverted period holds no day
    };
    for (const Case& c : cases) {
        // Each case deletes rows, so the tables are rebuilt before every case rather than left
        // from the one before.
        SetUp();
        TClearRequest request;
        request.From = Serial(QString::fromLatin1(c.From));
        request.To = Serial(QString::fromLatin1(c.To));
        // Index 0 selects the expense table and index 1 the income table. An unticked table keeps
        // its rows whatever the period.
        request.Tables[0] = c.Expenses;
        request.Tables[1] = c.Incomes;
        ClearTablesInPeriod(request);
        const std::string at = std::string(c.From) + ".." + c.To;
        EXPECT_EQ(Dates(My().RashodView), c.ExpensesLeft) << at;
        EXPECT_EQ(Dates(My().DohodView), c.IncomesLeft) << at;
        // The input row is still the last row.
        EXPECT_EQ(ReadField(My().RashodView.Table.get(), My().RashodView.Table->RowCount() - 1, 0), QString()) << at;
    }
}

TEST_F(ClearTables, PursesAreSummedAgainOnlyWhenAsked)
{
    // -1 serves as a marker: any recomputation would replace it.
    My().PursesTotal = -1;
    TClearRequest request;
    request.From = request.To = Serial(u"10.03.2024"_qs);
    request.Tables[0] = true;
    ClearTablesInPeriod(request);
    EXPECT_EQ(double(My().PursesTotal), -1.0);
    request.RecalculatePurses = true;
    // Nothing is left to delete on 10.03 after the first call, yet asking for the recalculation
    // still sets a positive total.
    ClearTablesInPeriod(request);
    EXPECT_GT(double(My().PursesTotal), 0.0);
}

} // namespace
