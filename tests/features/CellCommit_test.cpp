// The commits of the in-place editors without widgets: typed texts per
// column kind with the cell, the totals, the purse balances and the
// messages they leave; the refusals and their retry rule; names that must
// stay unique; the re-sort; and any sequence of commits and deletions
// leaving every total equal to a full recalculation with the money kept.

#include "../model/ModelStateFixture.h"
#include "../model_ui/ModelUiFixture.h"

#include "../common/TestUtils.h"

#include "CellCommit.h"
#include "DolgUnit.h"
#include "FilterUnit.h"

#include "ModelTexts.h"
#include "ParolUnit.h"
#include "UserTexts.h"

#include <QCheckBox>

#include <map>
#include <random>

using namespace modeltest;

namespace {

const QString Lent = QString::fromUtf16(ModelTexts::DebtLent);
const QString Borrowed = QString::fromUtf16(ModelTexts::DebtBorrowed);
const QString Shown = QString::fromUtf16(ModelTexts::DebtShown);
const QString Admin = QString::fromUtf16(ModelTexts::UserTypeAdmin);
const QString Ordinary = QString::fromUtf16(ModelTexts::UserTypeOrdinary);

long double Num(const QString& text)
{
    long double v = 0;
    CalculationResults().NumberOf(text, v);
    return v;
}

#define EXPECT_AMOUNT(a, b) EXPECT_NEAR(double(a), double(b), 1e-6)

class CommitTest : public TUiStateTest {
protected:
    CommitTest()
    {
        DolgUnit_Initialize();
        FilterUnit_Initialize();
        CellCommit_Initialize();
        SetPurses({{"рубль", "1", "1000", "1"}, {"доллар", "2", "100", "0"}, {"евро", "0,5", "50", "0"}, {}});
        My().BasePurseName = "рубль";
        My().UserName = "иван";
        My().EnsureTotalsTables();
        for (int tag : {TagRashod, TagDohod, TagDolg, TagPlan, TagPlanDohod})
            SetView(tag, {});
        EditState() = TEditState();
    }
    ~CommitTest() override
    {
        CellCommit_Finalize();
        FilterUnit_Finalize();
        DolgUnit_Finalize();
    }

    TDataGrid& Expenses()
    {
        SetPurses({{"рубль", "1", "1000", "1"}, {"доллар", "2", "100", "0"}, {"евро", "0,5", "50", "0"}, {}});
        TDataGrid& view = SetView(TagRashod, {{"15.03.2024", "Еда", "Хлеб", "100", "доллар", "", "петр"},
                                              {"14.03.2024", "Дом", "Свет", "50", "рубль", "заметка", "петр"},
                                              {"15.03.2024", "", "", "", "", "", ""}});
        return Ready(view);
    }
    TDataGrid& Ready(TDataGrid& view)
    {
        My().SwitchCurrentView(&view);
        CalculationResults().RecalculateTable(view);
        GeneralClass().SumPurses();
        return view;
    }

    TCommitOutcome Typed(int tag, int col, int row, const QString& text, bool number)
    {
        TTypedEntry e;
        e.Tag = tag;
        e.Col = col;
        e.Row = row;
        e.Text = text;
        e.NumberEditor = number;
        return CellCommit().CommitTyped(e);
    }
    QString Cell(int tag, int col, int row) { return CellCommit().StoredText(tag, col, row); }
    long double Balance(const QString& purse)
    {
        const int32_t i = CalculationResults().FindPurseRow(My().PurseTable(), purse);
        return Num(ReadField(My().PurseTable(), i, PurseBalanceField));
    }
};

} // namespace

// One typed entry per case on a fresh expenses table (100 $ today, 50 rub
// yesterday; the user "петр" typed both): what the cell holds, the running
// total, the dollar purse, who the row belongs to and what was said.
TEST_F(CommitTest, TypedEntriesOnTheExpensesTable)
{
    struct TCase {
        int Col;
        const char* Text;
        bool Number;
        const char* Cell;
        double Total;    // base units: 100 $ x 2 + 50 rub at the start
        double Dollar;   // balance
        const char* User;
        QStringList Messages;
        TCommitEnd End;
        TEditorAfter Editor;
    };
    const QString formula = QString::fromUtf16(ModelTexts::BadFormula);
    const TCase cases[] = {
        {3, "150", true, "150", 350, 50, "иван", {}, TCommitEnd::Written, TEditorAfter::Hide},
        {3, "=100+50", true, "150", 350, 50, "иван", {}, TCommitEnd::Written, TEditorAfter::Hide},
        {3, "2*(3+4)", true, "14", 78, 186, "иван", {}, TCommitEnd::Written, TEditorAfter::Hide},
        {3, "1,50", true, "1,5", 53, 198.5, "иван", {}, TCommitEnd::Written, TEditorAfter::Hide},
        {3, "007", true, "7", 64, 193, "иван", {}, TCommitEnd::Written, TEditorAfter::Hide},
        {3, "0", true, "0", 50, 200, "иван", {}, TCommitEnd::Written, TEditorAfter::Hide},
        // Refusals leave everything as it was and open the editor again.
        {3, "2(3)", true, "100", 250, 100, "петр", {"error: " + formula}, TCommitEnd::Refused, TEditorAfter::Reopen},
        // A parenthesis left open: the evaluator alone would make "(2+" 2.
        {3, "(2+", true, "100", 250, 100, "петр", {"error: " + formula}, TCommitEnd::Refused, TEditorAfter::Reopen},
        {3, "((2+3)*4", true, "100", 250, 100, "петр", {"error: " + formula}, TCommitEnd::Refused,
         TEditorAfter::Reopen},
        {3, "5/0", true, "100", 250, 100, "петр", {"error: " + formula}, TCommitEnd::Refused, TEditorAfter::Reopen},
        {3, "123456789012345678", true, "100", 250, 100, "петр", {"error: Вы ввели слишком большое число!"},
         TCommitEnd::Refused, TEditorAfter::Reopen},
        {3, "-5", true, "100", 250, 100, "петр", {"info: Сумма не может быть отрицательной"}, TCommitEnd::Refused,
         TEditorAfter::Reopen},
        {3, "=3-8", true, "100", 250, 100, "петр", {"info: Сумма не может быть отрицательной"}, TCommitEnd::Refused,
         TEditorAfter::Reopen},
        // No change: nothing booked, the row stays the other user's.
        {3, "100", true, "100", 250, 100, "петр", {}, TCommitEnd::Unchanged, TEditorAfter::Hide},
        {3, "=50+50", true, "100", 250, 100, "петр", {}, TCommitEnd::Unchanged, TEditorAfter::Hide},
        // Text is text: no formula, no number check.
        {5, "1/0", false, "1/0", 250, 100, "иван", {}, TCommitEnd::Written, TEditorAfter::Hide},
        {5, "12345678901234567890", false, "12345678901234567890", 250, 100, "иван", {}, TCommitEnd::Written,
         TEditorAfter::Hide},
        {5, "", false, "", 250, 100, "петр", {}, TCommitEnd::Unchanged, TEditorAfter::Hide},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        TDataGrid& view = Expenses();
        EditState() = TEditState();
        const TCommitOutcome out = Typed(TagRashod, c.Col, 1, c.Text, c.Number);
        EXPECT_EQ(out.End, c.End);
        EXPECT_EQ(out.Editor, c.Editor);
        if (c.Editor == TEditorAfter::Reopen) {
            EXPECT_EQ(out.EditorText, c.Text);
        }
        EXPECT_EQ(Cell(TagRashod, c.Col, 1), c.Cell);
        EXPECT_AMOUNT(view.Total, c.Total);
        EXPECT_AMOUNT(Balance("доллар"), c.Dollar);
        EXPECT_EQ(Cell(TagRashod, 6, 1), c.User);
        EXPECT_EQ(FMessages.Take(), c.Messages);
        EXPECT_EQ(EditState().CommitAccepted, c.End != TCommitEnd::Refused);
        // Whatever happened, the totals are those of the rows.
        const long double total = view.Total;
        CalculationResults().RecalculateTable(view);
        EXPECT_AMOUNT(total, view.Total);
    }
}

// The stored amount is what Python makes of the formula, rounded to cents.
TEST_F(CommitTest, FormulasAgainstPython)
{
    const QStringList formulas = {"2*(3+4)", "10/4", "1,5+2,25", "=7-2*3", "100/3", "2/3", "(1+2)*(3+4)/7", "0,1*3"};
    QString input;
    for (const QString& f : formulas)
        input += f + "\n";
    const QByteArray out = testutil::RunPython(R"(
import sys
from decimal import Decimal, ROUND_HALF_EVEN
for line in sys.stdin.read().split('\n'):
    if not line: continue
    v = Decimal(repr(eval(line.lstrip('=').replace(',', '.')))).quantize(Decimal('0.01'), ROUND_HALF_EVEN)
    s = format(v, 'f').rstrip('0').rstrip('.').replace('.', ',')
    print(s)
)",
                                               input.toUtf8());
    const QList<QByteArray> expected = out.trimmed().split('\n');
    ASSERT_EQ(expected.size(), formulas.size());
    for (int i = 0; i < formulas.size(); ++i) {
        SCOPED_TRACE(formulas[i].toStdString());
        Expenses();
        Typed(TagRashod, 3, 1, formulas[i], true);
        EXPECT_EQ(Cell(TagRashod, 3, 1), QString::fromUtf8(expected[i]));
    }
}

// An empty cell: refused once, then closed silently. A cell with a sum: the
// same faulty text is refused twice, the third exit closes. Another faulty
// text starts over.
TEST_F(CommitTest, FaultyFormulaRetryRule)
{
    struct TCase {
        const char* Sum;
        QStringList Texts;
        QList<TCommitEnd> Ends;
    };
    const TCase cases[] = {
        {"", {"2(3)", "2(3)"}, {TCommitEnd::Refused, TCommitEnd::Dropped}},
        {"0", {"2(3)", "(2+3)4"}, {TCommitEnd::Refused, TCommitEnd::Dropped}},
        {"100", {"2(3)", "2(3)", "2(3)"}, {TCommitEnd::Refused, TCommitEnd::Refused, TCommitEnd::Dropped}},
        {"100", {"2(3)", "(2+3)4", "(2+3)4", "(2+3)4"},
         {TCommitEnd::Refused, TCommitEnd::Refused, TCommitEnd::Refused, TCommitEnd::Dropped}},
        {"100", {"2(3)", "5", "2(3)"}, {TCommitEnd::Refused, TCommitEnd::Written, TCommitEnd::Refused}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Sum);
        TDataGrid& view = Expenses();
        WriteField(view.RowOf(1), 3, QString::fromUtf8(c.Sum));
        EditState() = TEditState();
        for (int i = 0; i < c.Texts.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(Typed(TagRashod, 3, 1, c.Texts[i], true).End, c.Ends[i]);
        }
        EXPECT_TRUE(Cell(TagRashod, 3, 1) == c.Sum || Cell(TagRashod, 3, 1) == "5");
        FMessages.Take();
    }
}

// Debts are booked with the stored amount, not with what was typed.
TEST_F(CommitTest, DebtBookingsReceiveTheNormalisedAmount)
{
    TDataGrid& debts = Ready(SetView(TagDolg, {{Lent, "01.03.2024", "", "Петр", "100", "доллар", "", Shown, "петр", "0"},
                                               {"", "", "", "", "", "", "", "", "", "1"}}));
    GeneralClass().EnsureRepaymentTable(0);
    GeneralClass().EnsureRepaymentTable(1);
    Typed(TagDolg, 4, 1, "=100+50", true);
    EXPECT_EQ(Cell(TagDolg, 4, 1), "150");
    // 150 $ lent instead of 100: the purse gives 50 $ more.
    EXPECT_AMOUNT(Balance("доллар"), 50);
    EXPECT_AMOUNT(My().LentTotal, 300);
    EXPECT_AMOUNT(debts.Total, 300);
    EXPECT_EQ(Cell(TagDolg, 8, 1), "иван");

    // The category and the show flag by choice.
    // Lent 150 out of the purse becomes borrowed 150 into it.
    CellCommit().CommitComboChoice(TagDolg, 0, 1, Borrowed);
    EXPECT_AMOUNT(Balance("доллар"), 350);
    EXPECT_AMOUNT(My().LentTotal, 0);
    CellCommit().CommitComboChoice(TagDolg, 7, 1, QString::fromUtf16(ModelTexts::DebtNotShown));
    EXPECT_AMOUNT(Balance("доллар"), 200);
    FMessages.Take();
    // The due date before the date: written and warned about; blank: no warning.
    CellCommit().CommitDate(TagDolg, 2, 1, "28.02.2024");
    EXPECT_EQ(FMessages.Take(), QStringList({"info: Срок возвращения долга уже прошел"}));
    EXPECT_EQ(Cell(TagDolg, 2, 1), "28.02.2024");
    WriteField(debts.RowOf(1), 2, QString());
    CellCommit().CommitDate(TagDolg, 1, 1, "02.03.2024");
    EXPECT_TRUE(FMessages.Take().isEmpty());
}

// Choices and dates book as typed sums do; an unchanged choice books nothing.
TEST_F(CommitTest, ChoicesAndDatesMoveTheTotals)
{
    TDataGrid& view = Expenses();
    EXPECT_AMOUNT(view.TodayTotal, 200);
    EXPECT_EQ(CellCommit().CommitDate(TagRashod, 0, 2, "15.03.2024").End, TCommitEnd::Written);
    EXPECT_AMOUNT(view.TodayTotal, 250);
    EXPECT_EQ(Cell(TagRashod, 6, 2), "петр");  // a date does not stamp the row

    EXPECT_EQ(CellCommit().CommitComboChoice(TagRashod, 4, 2, "евро").End, TCommitEnd::Written);
    EXPECT_AMOUNT(view.Total, 225);
    EXPECT_AMOUNT(Balance("рубль"), 1050);
    EXPECT_AMOUNT(Balance("евро"), 0);
    EXPECT_EQ(Cell(TagRashod, 6, 2), "иван");

    WriteField(view.RowOf(2), 6, u"петр");
    EXPECT_EQ(CellCommit().CommitComboChoice(TagRashod, 4, 2, "евро").End, TCommitEnd::Unchanged);
    EXPECT_EQ(Cell(TagRashod, 6, 2), "петр");
    EXPECT_AMOUNT(view.Total, 225);

    // The last row's date becomes the date new rows get.
    CellCommit().CommitDate(TagRashod, 0, 3, "10.03.2024");
    EXPECT_EQ(DateText(view.SetupDate), "10.03.2024");
}

// With the check box ticked a sum on a row without a purse books on the base
// purse; unticked the purse stays blank.
TEST_F(CommitTest, DefaultPurse)
{
    QCheckBox box;
    Ui().PurseCheckBox = &box;
    for (bool ticked : {true, false}) {
        SCOPED_TRACE(ticked);
        box.setChecked(ticked);
        SetPurses({{"рубль", "1", "1000", "1"}, {"доллар", "2", "100", "0"}});
        TDataGrid& view = Ready(SetView(TagRashod, {{"15.03.2024", "Еда", "Сыр", "", "", "", ""}, {}}));
        Typed(TagRashod, 3, 1, "40", true);
        EXPECT_EQ(Cell(TagRashod, 4, 1), ticked ? "рубль" : "");
        EXPECT_AMOUNT(view.Total, ticked ? 40 : 0);
        EXPECT_AMOUNT(Balance("рубль"), ticked ? 960 : 1000);
    }
    Ui().PurseCheckBox = nullptr;
}

// Purses: the base purse's rate is 1, a rate is positive, a balance may be
// negative, names are unique, a rename follows into the tables.
TEST_F(CommitTest, PurseGrid)
{
    TDataGrid& rashod = Expenses();
    TDataGrid& purses = My().PurseView;
    purses.ResetRowMap(purses.Table->RowCount() + 1);
    purses.SetGridRowCount(purses.Table->RowCount() + 1);
    const QString baseRate = "error: Курс базового кошелька всегда равен 1";
    struct TCase {
        int Col, Row;
        const char* Text;
        const char* Cell;
        QStringList Messages;
        TEditorAfter Editor;
    };
    const TCase cases[] = {
        {1, 1, "2-1", "1", {}, TEditorAfter::Hide},
        {1, 1, "2", "1", {baseRate}, TEditorAfter::KeepOpen},
        {1, 1, "", "1", {baseRate}, TEditorAfter::KeepOpen},
        {1, 2, "0", "2", {"error: Курс кошелька должен быть больше нуля"}, TEditorAfter::KeepOpen},
        {1, 2, "-3", "2", {"error: Курс кошелька должен быть больше нуля"}, TEditorAfter::KeepOpen},
        {2, 3, "-20", "-20", {}, TEditorAfter::Hide},
        {2, 3, "", "-20", {}, TEditorAfter::Hide},
        {0, 2, "евро", "доллар", {"error: Кошелек \"евро\" уже существует"}, TEditorAfter::Hide},
        {0, 2, "", "доллар", {}, TEditorAfter::Hide},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        const TCommitOutcome out = Typed(TagPurse, c.Col, c.Row, c.Text, c.Col != 0);
        EXPECT_EQ(Cell(TagPurse, c.Col, c.Row), c.Cell);
        EXPECT_EQ(FMessages.Take(), c.Messages);
        EXPECT_EQ(out.Editor, c.Editor);
    }
    EXPECT_EQ(Typed(TagPurse, 0, 2, "евро", false).Selected, QPoint(0, 3));
    FMessages.Take();

    // A new rate rescales the totals in base units.
    Typed(TagPurse, 1, 2, "3", true);
    EXPECT_AMOUNT(rashod.Total, 350);
    // A rename reaches the rows.
    Typed(TagPurse, 0, 2, "бакс", false);
    EXPECT_EQ(Cell(TagRashod, 4, 1), "бакс");
    const long double total = rashod.Total;
    CalculationResults().RecalculateTable(rashod);
    EXPECT_AMOUNT(total, rashod.Total);
}

// Users: unique names, a new user with the empty password, a rename carried
// into the rows, and at least one administrator.
TEST_F(CommitTest, UsersGrid)
{
    TDataGrid& users = SetView(TagUser, {{"иван", "база", Admin, "d1"}, {"петр", "база", Ordinary, "d2"}, {"", "", "", ""}});
    Expenses();
    My().SwitchCurrentView(&users);
    My().Administrator = true;
    My().BaseName = "база";

    // A name that differs from another only by blanks would show twice in
    // the log-in list: it is that name (a file written before names were
    // trimmed may hold "иван ").
    const struct {
        const char* Stored;
        const char* Typed;
    } taken[] = {{"иван", "иван"}, {"иван", "иван "}, {"иван", "  иван"}, {"иван ", "иван"}};
    for (const auto& c : taken) {
        SCOPED_TRACE(std::string(c.Stored) + "/" + c.Typed);
        WriteField(users.Table->GetRow(0), 0, QString::fromUtf8(c.Stored));
        Typed(TagUser, 0, 2, c.Typed, false);
        EXPECT_EQ(FMessages.Take().size(), 1);
        EXPECT_FALSE(EditState().CommitAccepted);
        EXPECT_EQ(Cell(TagUser, 0, 2), "петр");
    }
    WriteField(users.Table->GetRow(0), 0, QStringLiteral("иван"));
    Typed(TagUser, 0, 2, "иван ", false);
    EXPECT_EQ(FMessages.Take(), QStringList({"error: Пользователь \"иван\" уже существует"}));

    // A typed name with a character that shows nothing would look like
    // another user's in every list.
    for (const char16_t* typed : {u"петр\u200B", u"\u2067петр", u"пе\u00ADтр", u"петр\u0007", u"нов\u200Dый"}) {
        for (int row : {2, 3}) {  // a rename, a new user
            SCOPED_TRACE(QString::fromUtf16(typed).toStdString());
            Typed(TagUser, 0, row, QString::fromUtf16(typed), false);
            EXPECT_EQ(FMessages.Take(),
                      QStringList{QStringLiteral("error: ") + QString::fromUtf16(UserTexts::UserNameInvisibleChars)});
            EXPECT_FALSE(EditState().CommitAccepted);
            EXPECT_EQ(Cell(TagUser, 0, row), row == 2 ? "петр" : "");
            EXPECT_EQ(users.Table->RowCount(), 3);
        }
    }
    // A user an older version stored so keeps the name, and may be renamed.
    WriteField(users.Table->GetRow(1), 0, QStringLiteral("петр\u200B"));
    EXPECT_EQ(Typed(TagUser, 0, 2, "петр\u200B", false).End, TCommitEnd::Unchanged);
    EXPECT_TRUE(FMessages.Take().isEmpty());
    Typed(TagUser, 0, 2, "петр", false);
    EXPECT_TRUE(FMessages.Take().isEmpty());
    EXPECT_EQ(Cell(TagUser, 0, 2), "петр");

    Typed(TagUser, 0, 3, " олег ", false);
    EXPECT_EQ(RowFields(users.Table.get(), 2), QStringList({"олег", "", "", ParolClass().PasswordDigest(QString())}));

    Typed(TagUser, 0, 2, "пётр", false);
    EXPECT_EQ(ReadField(My().RashodView.Table.get(), 0, 6), "пётр");

    // Demoting the only administrator is refused and written back.
    const TCommitOutcome out = CellCommit().CommitComboChoice(TagUser, 2, 1, Ordinary);
    EXPECT_EQ(FMessages.Take(), QStringList({"error: Должен остаться хотя бы один администратор!"}));
    EXPECT_TRUE(EditState().AdministratorRefused);
    EXPECT_EQ(Cell(TagUser, 2, 1), Admin);
    EXPECT_EQ(out.Selected, QPoint(2, 1));
    // With another one it is taken, and the logged-in user loses the rights.
    CellCommit().CommitComboChoice(TagUser, 2, 2, Admin);
    CellCommit().CommitComboChoice(TagUser, 2, 1, Ordinary);
    EXPECT_FALSE(EditState().AdministratorRefused);
    EXPECT_FALSE(My().Administrator);
}

// Kind entries of the bases page: unique under their kind; a renamed entry
// is renamed in the rows; a new one renames nothing.
TEST_F(CommitTest, KindEntries)
{
    TDataVidGrid& kinds = My().VidRashodView;
    kinds.Table = MakeRef<TMemTable>();
    Fill(kinds.Table.get(), {{"Еда", "Хлеб", "Сыр"}, {"Дом", "Свет"}});
    kinds.SetGridColCount(2);
    kinds.SetGridRowCount(4);
    My().SwitchCurrentVidView(&kinds);
    TDataGrid& rashod = SetView(TagRashod, {{"15.03.2024", "Еда", "Хлеб", "1", "рубль", "", ""},
                                            {"15.03.2024", "Еда", "", "1", "рубль", "", ""},
                                            {"15.03.2024", "Дом", "Хлеб", "1", "рубль", "", ""}});
    SetView(TagPlan, {{"Еда", "Хлеб", "", "", "", "", "", ""}});

    const TCommitOutcome clash = Typed(TagBaseVidRashod, 0, 1, "Сыр", false);
    EXPECT_EQ(FMessages.Take(), QStringList({"error: Название \"Сыр\" уже есть в таблице"}));
    EXPECT_EQ(clash.Selected, QPoint(0, 2));
    EXPECT_EQ(ReadField(kinds.Table.get(), 0, 1), "Хлеб");

    Typed(TagBaseVidRashod, 0, 1, "Батон", false);
    EXPECT_EQ(Column(rashod.Table.get(), 2), QStringList({"Батон", "", "Хлеб"}));
    EXPECT_EQ(ReadField(My().PlanView.Table.get(), 0, 1), "Батон");

    // A new entry under the last name: the rows without a name keep none.
    Typed(TagBaseVidRashod, 0, 3, "Масло", false);
    EXPECT_EQ(RowFields(kinds.Table.get(), 0), QStringList({"Еда", "Батон", "Сыр", "Масло"}));
    EXPECT_EQ(ReadField(rashod.Table.get(), 1, 2), "");
    // A blank entry is not written.
    Typed(TagBaseVidRashod, 1, 1, "", false);
    EXPECT_EQ(ReadField(kinds.Table.get(), 1, 1), "Свет");
    // Names are compared exactly: another case is another name, taken as a
    // rename the rows follow.
    EXPECT_EQ(Typed(TagBaseVidRashod, 0, 1, "сыр", false).End, TCommitEnd::Written);
    EXPECT_TRUE(FMessages.Take().isEmpty());
    EXPECT_EQ(RowFields(kinds.Table.get(), 0), QStringList({"Еда", "сыр", "Сыр", "Масло"}));
    EXPECT_EQ(Column(rashod.Table.get(), 2), QStringList({"сыр", "", "Хлеб"}));

    // Income kinds: the rows keep the kind itself.
    TDataVidGrid& income = My().VidDohodView;
    income.Table = MakeRef<TMemTable>();
    Fill(income.Table.get(), {{"Виды доходов", "Зарплата", "Премия"}});
    TDataGrid& dohod = SetView(TagDohod, {{"15.03.2024", "Зарплата", "1", "рубль", "", ""}});
    Typed(TagBaseVidDohod, 0, 1, "Оклад", false);
    EXPECT_EQ(ReadField(dohod.Table.get(), 0, 1), "Оклад");
}

// Transfers: a purse chosen brings its rate and books the transfer again; a
// negative rate or amount is not written.
TEST_F(CommitTest, TransferRow)
{
    TDataGrid& transfers = SetView(TagTransfer, {{"15.03.2024", "рубль", "1", "доллар", "2", "10", ""}, {"15.03.2024"}});
    My().SwitchCurrentView(&transfers);
    GeneralClass().ApplyTransfer(transfers, 1);
    EXPECT_AMOUNT(Balance("рубль"), 990);
    EXPECT_AMOUNT(Balance("доллар"), 105);

    CellCommit().CommitComboChoice(TagTransfer, 3, 1, "евро");
    EXPECT_EQ(Cell(TagTransfer, 4, 1), "0,5");
    EXPECT_AMOUNT(Balance("доллар"), 100);
    EXPECT_AMOUNT(Balance("евро"), 70);

    EXPECT_EQ(Typed(TagTransfer, 5, 1, "-4", true).End, TCommitEnd::Dropped);
    EXPECT_EQ(Cell(TagTransfer, 5, 1), "10");
    EXPECT_AMOUNT(Balance("рубль"), 990);
    EXPECT_AMOUNT(Balance("евро"), 70);
    Typed(TagTransfer, 5, 1, "4", true);
    EXPECT_AMOUNT(Balance("рубль"), 996);
    EXPECT_AMOUNT(Balance("евро"), 58);
    EXPECT_TRUE(FMessages.Take().isEmpty());
}

// An amount booked into a purse and taken out again leaves its balance text
// as it was, to the kopeck, for every amount a sum cell takes (up to its 17
// characters): a sum typed and its row deleted on the expenses and incomes
// tables, and a transfer booked and deleted.
TEST_F(CommitTest, BalancesComeBackWholeAfterAnAmountComesAndGoes)
{
    const char* balances[] = {"100,55", "0,01", "5,12345678901234", "-3,3"};
    const char* amounts[] = {"1000000000000000", "99999999999999999", "99999999999999,99", "9999999999999,99", "10000",
                             "12345678,91"};
    for (const char* balance : balances)
        for (const char* amount : amounts) {
            SCOPED_TRACE(std::string(balance) + " / " + amount);
            for (int tag : {TagRashod, TagDohod}) {
                SetPurses({{"рубль", "1", balance, "1"}, {"доллар", "2", "100", "0"}, {}});
                TDataGrid& view =
                    tag == TagRashod
                        ? Ready(SetView(tag, {{"15.03.2024", "Еда", "Хлеб", "0", "рубль", "", ""}, {"15.03.2024"}}))
                        : Ready(SetView(tag, {{"15.03.2024", "Зарплата", "0", "рубль", "", ""}, {"15.03.2024"}}));
                Typed(tag, view.SumCol, 1, amount, true);
                ASSERT_EQ(Cell(tag, view.SumCol, 1), amount);
                CellCommit().DeleteRow(view, 1);
                EXPECT_EQ(ReadField(My().PurseTable(), 0, PurseBalanceField), balance) << tag;
            }
            SetPurses({{"рубль", "1", balance, "1"}, {"доллар", "2", "0,07", "0"}, {}});
            TDataGrid& transfers =
                SetView(TagTransfer, {{"15.03.2024", "рубль", "1", "доллар", "3", amount, ""}, {"15.03.2024"}});
            GeneralClass().ApplyTransfer(transfers, 1);
            GeneralClass().DeleteTransferRow(transfers, 1, true, false);
            EXPECT_EQ(Column(My().PurseTable(), PurseBalanceField, false), QStringList({balance, "0,07"}));
        }
    EXPECT_TRUE(FMessages.Take().isEmpty());
}

// A typed rate keeps every decimal it has, in the purse grid and in a
// transfer row; the base purse's rate is 1 exactly.
TEST_F(CommitTest, TypedRatesKeepTheirDecimals)
{
    SetPurses({{"рубль", "1", "1000", "1"}, {"иена", "1", "10000", "0"}, {}});
    TDataGrid& purses = My().PurseView;
    purses.ResetRowMap(purses.Table->RowCount() + 1);
    purses.SetGridRowCount(purses.Table->RowCount() + 1);
    struct TCase {
        const char* Text;
        const char* Cell;
    };
    const TCase cases[] = {{"0,6543", "0,6543"},
                           {"0,0108", "0,0108"},
                           {"=1/8", "0,125"},
                           {"1,234567890123456", "1,234567890123456"},
                           {"2.50", "2,5"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        Typed(TagPurse, PurseRateField, 2, c.Text, true);
        EXPECT_EQ(Cell(TagPurse, PurseRateField, 2), c.Cell);
    }
    Typed(TagPurse, PurseRateField, 2, "0,6543", true);
    EXPECT_EQ(FormatGeneral(My().PursesTotal), "7543");
    EXPECT_EQ(Typed(TagPurse, PurseRateField, 1, "1,001", true).Editor, TEditorAfter::KeepOpen);
    EXPECT_EQ(Cell(TagPurse, PurseRateField, 1), "1");
    EXPECT_EQ(FMessages.Take(), QStringList({"error: Курс базового кошелька всегда равен 1"}));

    SetView(TagTransfer, {{"15.03.2024", "рубль", "1", "иена", "0,6543", "10", ""}, {"15.03.2024"}});
    Typed(TagTransfer, TransferToRateCol, 1, "0,0108", true);
    EXPECT_EQ(Cell(TagTransfer, TransferToRateCol, 1), "0,0108");
    Typed(TagTransfer, TransferFromRateCol, 1, "1,0125", true);
    EXPECT_EQ(Cell(TagTransfer, TransferFromRateCol, 1), "1,0125");
}

// Editing the sort column re-sorts the table the same way and selects the
// row again; when a filter hides it, the filter goes off.
TEST_F(CommitTest, ResortSelectsTheEditedRow)
{
    TDataGrid& view = Ready(SetView(TagRashod, {{"10.03.2024", "Еда", "а", "5", "рубль", "", ""},
                                                {"11.03.2024", "Еда", "б", "7", "рубль", "", ""},
                                                {"12.03.2024", "Еда", "в", "9", "рубль", "", ""},
                                                {"15.03.2024", "", "", "", "", "", ""}}));
    view.SortColumn = 3;
    MenuClass().SortTableByColumn(view, 3);  // the same column again: descending, 9 7 5
    ASSERT_EQ(view.SortDirection, 0);
    const TCommitOutcome out = Typed(TagRashod, 3, 3, "8", true);
    EXPECT_EQ(view.SortDirection, 0);
    EXPECT_EQ(Column(view.Table.get(), 3, false), QStringList({"9", "8", "7"}));
    EXPECT_EQ(out.Selected, QPoint(3, 2));

    // Filtered to the 10th and 11th; the date moved out of it.
    MenuClass().SortTableByColumn(view, 0);  // another column: ascending
    view.FilterMode = FilterCustom;
    view.CustomFilter = MakeCustomFilter(Serial("10.03.2024"), Serial("11.03.2024"), "", "", "", "", "", "");
    view.ResetRowMap(view.GridRowCount());
    FilterByFields(view, view.CustomFilter);
    ASSERT_TRUE(view.FilterActive);
    ASSERT_EQ(view.GridRowCount(), 4);  // the two rows and the input row
    const TCommitOutcome moved = CellCommit().CommitDate(TagRashod, 0, 1, "14.03.2024");
    EXPECT_FALSE(view.FilterActive);
    EXPECT_EQ(ReadField(view.RowOf(moved.Selected.y()), 0), "14.03.2024");
    EXPECT_EQ(ReadField(view.RowOf(moved.Selected.y()), 2), "а");
}

// Deleting: an incomplete row carrying a sum is emptied and its sum leaves
// the totals first; a complete row goes with its totals.
TEST_F(CommitTest, DeletingRows)
{
    TDataGrid& view = Ready(SetView(TagRashod, {{"15.03.2024", "", "", "30", "доллар", "", ""},
                                                {"15.03.2024", "Еда", "Сыр", "10", "рубль", "", ""},
                                                {"15.03.2024", "", "", "", "", "", ""}}));
    EXPECT_AMOUNT(view.Total, 70);
    EXPECT_TRUE(CellCommit().RowIsIncomplete(view, 0));
    CellCommit().DeleteRow(view, 1);
    EXPECT_EQ(view.Table->RowCount(), 3);
    EXPECT_EQ(RowFields(view.Table.get(), 0), QStringList(7, QString()));
    EXPECT_AMOUNT(view.Total, 10);
    EXPECT_AMOUNT(Balance("доллар"), 130);
    CellCommit().DeleteRow(view, 2);
    EXPECT_EQ(view.Table->RowCount(), 2);
    EXPECT_AMOUNT(view.Total, 0);
    EXPECT_AMOUNT(Balance("рубль"), 1010);
    // The input row stays, empty but for its date.
    CellCommit().DeleteRow(view, 2);
    EXPECT_EQ(RowFields(view.Table.get(), 1), QStringList({"15.03.2024", "", "", "", "", "", ""}));
}

// While a page is being switched nothing is written by any editor.
TEST_F(CommitTest, NothingWrittenWhileEditingIsSuspended)
{
    TDataGrid& view = Expenses();
    EditState().EditingSuspended = true;
    Typed(TagRashod, 3, 1, "5", true);
    CellCommit().CommitComboChoice(TagRashod, 4, 1, "евро");
    CellCommit().CommitDate(TagRashod, 0, 1, "01.01.2024");
    EXPECT_EQ(RowFields(view.Table.get(), 0),
              QStringList({"15.03.2024", "Еда", "Хлеб", "100", "доллар", "", "петр"}));
    EXPECT_AMOUNT(view.Total, 250);
}

// Any sequence of commits and deletions, on every operation table, leaves
// each total equal to a fresh recalculation, and the money the rows took
// from each purse plus its balance stays the same.
TEST_F(CommitTest, AnySequenceKeepsTotalsAndMoney)
{
    const QStringList purses = {"рубль", "доллар", "евро", "нет такого", ""};
    const QStringList sums = {"10", "2,5", "=3*4", "100", "2(3)", "5/0", "-3", "0", "7"};
    const QStringList dates = {"15.03.2024", "14.03.2024", "01.03.2024"};
    for (int tag : {TagRashod, TagDohod, TagDolg, TagPlan, TagPlanDohod}) {
        for (unsigned seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(testing::Message() << "tag " << tag << " seed " << seed);
            std::mt19937 rng(seed);
            auto pick = [&](const QStringList& l) { return l[int(rng() % unsigned(l.size()))]; };
            SetPurses({{"рубль", "1", "1000", "1"}, {"доллар", "2", "100", "0"}, {"евро", "0,5", "50", "0"}});
            My().Repayments.clear();
            const TTableCatalogEntry* e = CatalogByTag(tag);
            QList<QStringList> rows;
            for (int i = 0; i < 8; ++i) {
                QStringList r(e->FieldCount, "x");
                r[e->DateCol] = pick(dates);
                r[e->SumCol] = QString::number(1 + rng() % 50);
                r[e->SumCol + 1] = pick(purses);
                if (tag == TagDolg) {
                    r[0] = rng() % 2 ? Lent : Borrowed;
                    r[DolgShowFlagCol] = Shown;
                    r[DolgRepaymentField] = QString::number(i);
                }
                if (i == 3)  // an incomplete row carrying a sum
                    r[tag == TagRashod || tag == TagDohod ? 1 : 0] = QString();
                rows.append(r);
            }
            rows.append(QStringList(e->FieldCount, QString()));
            TDataGrid& view = SetView(tag, rows);
            for (int i = 0; tag == TagDolg && i <= 8; ++i)
                GeneralClass().EnsureRepaymentTable(i);
            Ready(view);

            // What the rows took (debts: what they lent or brought in) plus the balance.
            auto held = [&]() {
                std::map<QString, long double> h;
                for (int32_t i = 0; i < view.Table->RowCount(); ++i) {
                    const TTableRow* r = view.Table->GetRow(i);
                    long double s = Num(ReadField(r, e->SumCol));
                    if (tag == TagDolg)
                        s = ReadField(r, DolgShowFlagCol) == Shown ? (ReadField(r, 0) == Lent ? s : -s) : 0;
                    h[ReadField(r, e->SumCol + 1)] += s;
                }
                return h;
            };
            const int sign = tag == TagDohod ? -1 : 1;
            const bool moves = tag == TagRashod || tag == TagDohod || tag == TagDolg;
            std::map<QString, long double> conserved;
            auto start = held();
            for (const QString p : {"рубль", "доллар", "евро"})
                conserved[p] = Balance(p) + sign * start[p];

            for (int step = 0; step < 80; ++step) {
                const int last = view.GridRowCount() - 1;
                const int r = 1 + int(rng() % unsigned(last));
                EditState() = TEditState();
                switch (rng() % 6) {
                case 0:
                case 1: Typed(tag, e->SumCol, r, pick(sums), true); break;
                case 2: CellCommit().CommitComboChoice(tag, e->SumCol + 1, r, pick(purses)); break;
                case 3: CellCommit().CommitDate(tag, e->DateCol, r, pick(dates)); break;
                case 4:
                    if (tag != TagDolg)
                        break;
                    if (rng() % 2)
                        CellCommit().CommitComboChoice(tag, 0, r, rng() % 2 ? Lent : Borrowed);
                    else
                        CellCommit().CommitComboChoice(tag, DolgShowFlagCol, r,
                                                       rng() % 2 ? Shown : QString::fromUtf16(ModelTexts::DebtNotShown));
                    break;
                case 5: CellCommit().DeleteRow(view, r); break;
                }
            }
            FMessages.Take();
            const long double total = view.Total, today = view.TodayTotal, lent = My().LentTotal;
            std::map<QString, long double> perPurse;
            for (const QString p : {"рубль", "доллар", "евро"})
                perPurse[p] = Num(ReadField(view.PurseTotals.get(),
                                            CalculationResults().FindPurseRow(view.PurseTotals.get(), p), 1));
            CalculationResults().RecalculateTable(view);
            EXPECT_AMOUNT(total, view.Total);
            EXPECT_AMOUNT(today, view.TodayTotal);
            if (tag == TagDolg) {
                EXPECT_AMOUNT(lent, My().LentTotal);
            }
            for (const QString p : {"рубль", "доллар", "евро"})
                EXPECT_AMOUNT(perPurse[p], Num(ReadField(view.PurseTotals.get(),
                                                         CalculationResults().FindPurseRow(view.PurseTotals.get(), p), 1)))
                    << p.toStdString();
            if (moves) {
                const auto now = held();
                for (const QString p : {"рубль", "доллар", "евро"})
                    EXPECT_AMOUNT(Balance(p) + sign * (now.count(p) ? now.at(p) : 0), conserved[p]) << p.toStdString();
            }
        }
    }
}

// A base name typed into the bases grid is checked before it is written: no
// folder tricks, no name twice (whatever the case).
TEST_F(CommitTest, BaseNamesAreCheckedBeforeTheyAreWritten)
{
    My().BaseUserTable = MakeRef<TMemTable>();
    Fill(My().BaseUserTable.get(), {{"Base1"}, {"Дом"}, {""}});
    struct TCase {
        int Row;
        const char* Text;
        bool Written;
    };
    const TCase cases[] = {
        {2, "..", false}, {2, "a/b", false}, {2, " Дача", false}, {2, "BASE1", false}, {2, "user", false},
        {2, "", false},   {3, "", false},    {2, "Дача", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        const TCommitOutcome out = Typed(TagBaseUser, 0, c.Row, c.Text, false);
        EXPECT_EQ(out.End == TCommitEnd::Written, c.Written);
        EXPECT_EQ(FMessages.Take().size(), c.Written || (c.Row == 3) ? 0 : 1);
        EXPECT_EQ(Cell(TagBaseUser, 0, c.Row), c.Written ? QString::fromUtf8(c.Text) : (c.Row == 2 ? "Дом" : ""));
    }
    EXPECT_TRUE(EditState().BaseNameChanged);
    EXPECT_TRUE(EditState().EditCommitted);
}
