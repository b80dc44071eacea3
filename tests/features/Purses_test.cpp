// Purses: the transfer dialog (arithmetic, refusals, driven by keys and
// clicks), the base purse change and the deletion of purses.
#include "../model_ui/ModelUiFixture.h"

#include "PurseTexts.h"
#include "PurseUnit.h"
#include "TransferMoneyUnit.h"

#include "CalculationResultsUnit.h"
#include "FilterUnit.h"
#include "GeneralUnit.h"
#include "ModelTexts.h"
#include "MessageBoxUnit.h"
#include "vclControls.h"
#include "vclGrids.h"

#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace modeltest;

namespace {

// ---------------------------------------------------------------------------
// The arithmetic

struct TTransferCase {
    const char* Name;
    // Passed as the first argument. "same purse first" has all-zero balances and rates yet expects
    // SamePurse, so that check comes before the empty-source and zero-rate checks.
    bool Same;
    // Source and Target are the two balances. Rate1 and Rate2 are the rates of source and target
    // against the base purse.
    long double Source, Target, Amount, Rate1, Rate2;
    TTransferBooking Expected;
    // Both strings are empty on refusal rows and are not read there.
    const char* NewSource;  // as written back (general float text)
    const char* NewTarget;
};

// Each case calls ComputeTransfer once. On Ok, both written-back balances are compared as text. On
// a refusal, the test checks that neither output was touched.
TEST(TransferArithmetic, BooksOrRefusesInTheDialogsOrder)
{
    // With Amount at a quarter of the maximum and Rate1 at 8, the target's share, huge × 8 / 1, is
    // twice the maximum, so the last case must come back as OutOfRange.
    const long double huge = std::numeric_limits<long double>::max() / 4;
    // The rows show the rule the arithmetic follows: source minus Amount, and target plus Amount ×
    // Rate1 / Rate2. For "rates 2 and 4" that is 100 − 10 = 90 and 7 + 10 × 2 / 4 = 12. For
    // "fractions kept" it is 0,5 − 0,125 = 0,375 and 1,25 + 0,125 × 90 = 12,5.
    const TTransferCase cases[] = {
        {"rates 2 and 4", false, 100, 7, 10, 2, 4, TTransferBooking::Ok, "90", "12"},
        {"whole balance leaves 0", false, 10, 0, 10, 1, 1, TTransferBooking::Ok, "0", "10"},
        {"no rounding to cents", false, 100, 0, 10, 1, 3, TTransferBooking::Ok, "90", "3,33333333333333"},
        {"fractions kept", false, 0.5L, 1.25L, 0.125L, 90, 1, TTransferBooking::Ok, "0,375", "12,5"},
        {"same purse first", true, 0, 0, 10, 0, 0, TTransferBooking::SamePurse, "", ""},
        {"empty source", false, 0, 5, 10, 1, 1, TTransferBooking::SourceEmpty, "", ""},
        {"too little", false, 9.99L, 5, 10, 1, 1, TTransferBooking::NotEnough, "", ""},
        {"zero source rate", false, 10, 5, 1, 0, 1, TTransferBooking::ZeroRate1, "", ""},
        {"zero target rate", false, 10, 5, 1, 1, 0, TTransferBooking::ZeroRate2, "", ""},
        {"result out of range", false, huge, huge, huge, 8, 1, TTransferBooking::OutOfRange, "", ""},
    };
    for (const TTransferCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // -1 marks the outputs, so a refusal that wrote anything back would show.
        long double source = -1, target = -1;
        EXPECT_EQ(ComputeTransfer(c.Same, c.Source, c.Target, c.Amount, c.Rate1, c.Rate2, source, target),
                  c.Expected);
        if (c.Expected == TTransferBooking::Ok) {
            // FormatGeneral writes a comma as the decimal separator, as every expected string here
            // shows.
            EXPECT_EQ(FormatGeneral(source), QString::fromUtf8(c.NewSource));
            EXPECT_EQ(FormatGeneral(target), QString::fromUtf8(c.NewTarget));
        } else {
            EXPECT_EQ(source, -1) << "nothing is handed back on a refusal";
            EXPECT_EQ(target, -1);
        }
    }
}

// ---------------------------------------------------------------------------
// A state with purses and the purse grid on a window.

class PurseTest : public TUiStateTest {
protected:
    // The unit is initialized before any purse data is set. The purse rows are name, rate, balance
    // and base flag, ending with an empty row.
    PurseTest()
    {
        PurseUnit_Initialize();
        FWindow = std::make_unique<QWidget>();
        FWindow->resize(600, 300);
        SetPurses({{"рубль", "1", "1000", "1"}, {"евро", "90", "10", "0"}, {"доллар", "80", "0", "0"}, {"", "", "", ""}});
        // The name agrees with the row whose base flag is "1".
        My().BasePurseName = "рубль";
        My().EnsureTotalsTables();
        TDataGrid& purses = My().PurseView;
        // Five grid rows; the deletion test expects four once one purse is gone.
        purses.ResetRowMap(5);
        purses.SetGridRowCount(5);
    }
    // The dialog and everything parented to the window are destroyed before PurseUnit_Finalize
    // runs.
    ~PurseTest() override
    {
        FForm.reset();
        FWindow.reset();
        PurseUnit_Finalize();
    }

    // Column with false leaves out the table's last row: four rows give three values here, and two
    // rows give one in the zero-rate test.
    QStringList Balances() { return Column(My().PurseTable(), PurseBalanceField, false); }
    QStringList Rates() { return Column(My().PurseTable(), PurseRateField, false); }

    // The form is created and DoCreate run once. Later calls return the same form, so a test can
    // open it a second time and find it in its earlier state.
    TTransferMoneyForm& Form()
    {
        if (!FForm) {
            FForm = std::make_unique<TTransferMoneyForm>();
            FForm->DoCreate();
        }
        return *FForm;
    }

    // Shows the dialog as the menu command does, without a modal loop.
    TTransferMoneyForm& OpenForm()
    {
        TTransferMoneyForm& f = Form();
        // Shown before DoActivate. Activation clears the amount and preselects the purse of the
        // current purse row, as the tests below check.
        f.show();
        f.DoActivate();
        return f;
    }

    // Chooses a purse the way the list does: item taken, list closed.
    static void Choose(TComboBox* box, const QString& name)
    {
        // The dialog reacts to the list closing: after this the matching rate is filled in and
        // focus moves to the next field.
        box->SetText(name);
        box->SetDroppedDown(true);
        box->SetDroppedDown(false);
    }

    // Parent for the grid and the purse box that some tests create.
    std::unique_ptr<QWidget> FWindow;
    std::unique_ptr<TTransferMoneyForm> FForm;
};

// ---------------------------------------------------------------------------
// The dialog

TEST_F(PurseTest, DialogBooksTypedAmountWithCommaAndCloses)
{
    TTransferMoneyForm& f = OpenForm();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Перенести деньги"));
    // The empty last purse row is not offered in either list.
    EXPECT_EQ(f.PurseBox1->Items(), QStringList({"рубль", "евро", "доллар"}));
    EXPECT_EQ(f.PurseBox2->Items(), f.PurseBox1->Items());
    EXPECT_EQ(f.focusWidget(), f.PurseBox1) << "nothing preselected";

    Choose(f.PurseBox1, "рубль");
    EXPECT_EQ(f.KursEdit1->text(), QStringLiteral("1"));
    // Choosing the source moves focus to the target box; choosing the target moves it to the
    // amount.
    EXPECT_EQ(f.focusWidget(), f.PurseBox2);
    Choose(f.PurseBox2, "евро");
    EXPECT_EQ(f.KursEdit2->text(), QStringLiteral("90"));
    EXPECT_EQ(f.focusWidget(), f.SumEdit);

    // Typed through the numeric key filter: letters are refused, "." becomes ",".
    QTest::keyClicks(f.SumEdit, QStringLiteral("1x2.5"));
    // "x" is refused and "." becomes ",", so five keys give "12,5".
    EXPECT_EQ(f.SumEdit->text(), QStringLiteral("12,5"));
    // Clears the messages, so only what OK produces is checked below.
    FMessages.Take();  // the refused letter may beep
    QTest::mouseClick(f.OkButton, Qt::LeftButton);

    EXPECT_TRUE(FMessages.Lines().isEmpty()) << FMessages.Lines().join('|').toStdString();
    // The target's share is added exactly, so taking it back restores the text.
    EXPECT_EQ(Balances(), QStringList({"987,5", "10,138888888888889", "0"}));
    EXPECT_EQ(Rates(), QStringList({"1", "90", "80"})) << "rates never change";
    EXPECT_FALSE(f.isVisible());
    // TransferView may have no table at all; either way it must hold no rows.
    EXPECT_EQ(My().TransferView.Table ? My().TransferView.Table->RowCount() : 0, 0) << "no transfer row is written";
}

TEST_F(PurseTest, DialogUsesTheRatesTypedNotTheStoredOnes)
{
    TTransferMoneyForm& f = OpenForm();
    Choose(f.PurseBox1, "евро");
    Choose(f.PurseBox2, "рубль");
    f.KursEdit1->setText("2");
    f.KursEdit2->setText("4");
    f.SumEdit->setText("10");
    EXPECT_TRUE(f.DoTransfer());
    // Euro 10 − 10 = 0, and rouble 1000 + 10 × 2 / 4 = 1005. The stored rates 90 and 1 are not
    // used.
    EXPECT_EQ(Balances(), QStringList({"1005", "0", "0"}));
    EXPECT_EQ(Rates(), QStringList({"1", "90", "80"}));

    // The whole balance went: a second transfer finds the purse empty.
    OpenForm();
    Choose(f.PurseBox1, "евро");
    Choose(f.PurseBox2, "рубль");
    f.SumEdit->setText("1");
    EXPECT_FALSE(f.DoTransfer());
    EXPECT_EQ(FMessages.Take(), QStringList({"error: Кошелек пустой. Переносить нечего"}));
}

// A rate typed with four decimals keeps them when the field is left (a real
// move of the focus, as Tab or a click makes it), and the transfer books it.
TEST_F(PurseTest, DialogKeepsEveryDecimalOfARateWhenItsFieldIsLeft)
{
    TTransferMoneyForm& f = OpenForm();
    // Focus changes reach the fields only in an active window; without this, setFocus would not
    // move focus for real.
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    Choose(f.PurseBox1, "евро");
    Choose(f.PurseBox2, "рубль");
    f.KursEdit1->setFocus();
    f.KursEdit1->selectAll();
    QTest::keyClicks(f.KursEdit1, QStringLiteral("0,6543"));
    f.SumEdit->setFocus();
    // Delivers the focus change, so the rate field's leave handling runs before the check.
    QApplication::processEvents();
    EXPECT_EQ(f.KursEdit1->text(), QStringLiteral("0,6543"));
    f.SumEdit->selectAll();
    QTest::keyClicks(f.SumEdit, QStringLiteral("10"));
    f.KursEdit2->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(f.SumEdit->text(), QStringLiteral("10"));
    QTest::mouseClick(f.OkButton, Qt::LeftButton);
    EXPECT_TRUE(FMessages.Lines().isEmpty()) << FMessages.Lines().join('|').toStdString();
    // Rouble 1000 + 10 × 0,6543 / 1 = 1006,543, which shows the fourth decimal was booked.
    EXPECT_EQ(Balances(), QStringList({"1006,543", "0", "0"}));
}

TEST_F(PurseTest, DialogPreselectsThePurseOfTheCurrentRow)
{
    // The grid is parented to the test window, which the fixture destroys.
    TDrawGrid* grid = new TDrawGrid(FWindow.get());
    AttachGrid(My().PurseView, grid);
    grid->SetColCount(3);
    // Row 1 is the first purse (DeletePurseRow on row 1 hits the base purse), so row 2 is "евро".
    grid->SetRow(2);
    // Makes the purse grid the current view, so the dialog takes its preselection from it.
    My().SwitchCurrentView(&My().PurseView);
    TTransferMoneyForm& f = OpenForm();
    EXPECT_EQ(f.PurseBox1->Text(), QStringLiteral("евро"));
    EXPECT_EQ(f.KursEdit1->text(), QStringLiteral("90"));
    EXPECT_EQ(f.focusWidget(), f.PurseBox2);
    EXPECT_TRUE(f.SumEdit->text().isEmpty());
    EXPECT_TRUE(f.KursEdit2->text().isEmpty());
}

struct TRefusalCase {
    const char* Name;
    // An empty string skips the choice; the loop tests only its first character.
    const char* From;     // "" : no choice
    const char* To;
    // Written after the choices, so it overrides the rate the choice filled in.
    const char* Rate1;    // set after the choice; nullptr keeps what the choice gave
    const char* Rate2;
    const char* Sum;
    QString Message;
    // Index into the focus array built in the loop, naming where focus must land after the
    // refusal.
    int FocusIndex;       // 0 box1, 1 rate1, 2 box2, 3 rate2, 4 sum
    // Expected rate texts after the refusal. A zero rate typed in comes back as the stored rate.
    const char* Rate1After;
    const char* Rate2After;
};

TEST_F(PurseTest, DialogRefusalsLeaveBalancesAndKeepTheDialogOpen)
{
    const QString zero1 = "error: Курс кошелька \"рубль\" по отношению к базовому кошельку не может быть равено нулю";
    const QString zero2 = "error: Курс кошелька \"евро\" по отношению к базовому кошельку не может быть равено нулю";
    // Empty rates give a two-line info message rather than an error.
    const QString twoLines = "info: Курс кошелька по отношению к базовому кошельку\r\nне может быть равено нулю";
    const QString incomplete = "error: Карточка заполнена не полностью";
    // "too little" asks 10,01 from a 10 euro balance. In "result out of range", 5 × 1E100 /
    // 1E-4900 would be about 5E5000. In "empty source", focus returns to the first box.
    const TRefusalCase cases[] = {
        {"nothing chosen", "", "", nullptr, nullptr, "5", incomplete, 0, "", ""},
        {"no target", "рубль", "", nullptr, nullptr, "5", incomplete, 2, "1", ""},
        {"no amount", "рубль", "евро", nullptr, nullptr, "", incomplete, 4, "1", "90"},
        {"empty target rate", "рубль", "евро", nullptr, "", "5", twoLines, 3, "1", ""},
        {"empty source rate", "рубль", "евро", "", nullptr, "5", twoLines, 1, "", "90"},
        {"same purse", "евро", "евро", nullptr, nullptr, "5", "error: Операция не имеет смысла", 2, "90", "90"},
        {"empty source", "доллар", "евро", nullptr, nullptr, "5", "error: Кошелек пустой. Переносить нечего", 0,
         "80", "90"},
        {"too little", "евро", "рубль", nullptr, nullptr, "10,01", "error: В кошельке нет такой суммы", 4, "90", "1"},
        {"source rate 0", "рубль", "евро", "0", nullptr, "5", zero1, 1, "1", "90"},
        {"target rate 0", "рубль", "евро", nullptr, "0", "5", zero2, 3, "1", "90"},
        {"result out of range", "рубль", "евро", "1E100", "1E-4900", "5",
         "error: Курс или сумма в данной операции указаны неверно.", 4, "1E100", "1E-4900"},
    };
    for (const TRefusalCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Every case reuses the one form, reopened and activated afresh.
        TTransferMoneyForm& f = OpenForm();
        if (*c.From)
            Choose(f.PurseBox1, QString::fromUtf8(c.From));
        if (*c.To)
            Choose(f.PurseBox2, QString::fromUtf8(c.To));
        if (c.Rate1)
            f.KursEdit1->setText(QString::fromUtf8(c.Rate1));
        if (c.Rate2)
            f.KursEdit2->setText(QString::fromUtf8(c.Rate2));
        // The amount is always set, even to an empty string, so no earlier case's text survives.
        f.SumEdit->setText(QString::fromUtf8(c.Sum));
        QTest::mouseClick(f.OkButton, Qt::LeftButton);
        EXPECT_EQ(FMessages.Take(), QStringList({c.Message}));
        QWidget* const focus[] = {f.PurseBox1, f.KursEdit1, f.PurseBox2, f.KursEdit2, f.SumEdit};
        EXPECT_EQ(f.focusWidget(), focus[c.FocusIndex]);
        EXPECT_EQ(f.KursEdit1->text(), QString::fromUtf8(c.Rate1After)) << "a zero rate gets the stored one back";
        EXPECT_EQ(f.KursEdit2->text(), QString::fromUtf8(c.Rate2After));
        // Every refusal leaves the fixture's balances untouched and keeps the dialog shown.
        EXPECT_EQ(Balances(), QStringList({"1000", "10", "0"}));
        EXPECT_TRUE(f.isVisible());
    }
}

TEST_F(PurseTest, ModalDialogOkAndCancel)
{
    // Not opened by OpenForm: ShowModal below does the showing.
    TTransferMoneyForm& f = Form();
    // A refused booking would leave the loop running: end it rather than hang.
    QTimer guard;
    guard.setSingleShot(true);
    // If a refused OK left the modal loop running, this ends it with mrAbort, so the test fails
    // instead of hanging.
    QObject::connect(&guard, &QTimer::timeout, &f, [&f] { f.SetModalResult(mrAbort); });
    guard.start(5000);
    // Cancel: nothing booked.
    QTimer::singleShot(0, &f, [&f] {
        f.DoActivate();
        Choose(f.PurseBox1, "рубль");
        Choose(f.PurseBox2, "доллар");
        f.SumEdit->setText("100");
        QTest::mouseClick(f.CancelButton, Qt::LeftButton);
    });
    EXPECT_EQ(f.ShowModal(), int(mrCancel));
    EXPECT_EQ(Balances(), QStringList({"1000", "10", "0"}));
    // OK: booked, the modal loop ends with mrOk.
    QTimer::singleShot(0, &f, [&f] {
        f.DoActivate();
        // The first run typed "100", so an empty field here proves that activation cleared it.
        EXPECT_TRUE(f.SumEdit->text().isEmpty()) << "activation clears the amount";
        Choose(f.PurseBox1, "рубль");
        Choose(f.PurseBox2, "доллар");
        f.SumEdit->setText("100");
        QTest::mouseClick(f.OkButton, Qt::LeftButton);
    });
    // Restarted so the second modal run gets its own full five seconds.
    guard.start(5000);
    EXPECT_EQ(f.ShowModal(), int(mrOk));
    // Rouble 1000 − 100 = 900, and dollar 0 + 100 × 1 / 80 = 1,25.
    EXPECT_EQ(Balances(), QStringList({"900", "10", "1,25"}));
}

TEST_F(PurseTest, DialogScreenshot)
{
    TTransferMoneyForm& f = OpenForm();
    Choose(f.PurseBox1, "евро");
    Choose(f.PurseBox2, "рубль");
    f.SumEdit->setText("7,5");
    // Grabbed without a modal loop; the image is written to the build directory named by the
    // macro.
    const QImage shot = f.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(QStringLiteral(CORVELLO_BINARY_DIR "/transfer_dialog.png")));
    // Every control lies inside the dialog, none over another.
    const QList<QWidget*> controls = {f.PurseBox1, f.KursEdit1, f.PurseBox2, f.KursEdit2, f.SumEdit,
                                      f.OkButton,  f.CancelButton, (QWidget*)f.Label1, (QWidget*)f.Label5};
    // Each control's geometry must fit inside the dialog's rectangle and overlap no other listed
    // control.
    for (QWidget* a : controls) {
        EXPECT_TRUE(f.rect().contains(a->geometry())) << a->metaObject()->className();
        for (QWidget* b : controls) {
            if (a != b) {
                EXPECT_FALSE(a->geometry().intersects(b->geometry()));
            }
        }
    }
}

// ---------------------------------------------------------------------------
// The base purse

TEST_F(PurseTest, NewBasePurseRescalesRatesAndEveryTotalNotBalances)
{
    // 900 roubles today and 1 euro earlier; a lent debt of 180 roubles with a
    // repayment of 90 roubles; the expenses filtered to today.
    TDataGrid& rashod = SetView(TagRashod, {{"15.03.2024", "Еда", "а", "900", "рубль", "", ""},
                                            {"01.03.2024", "Еда", "б", "1", "евро", "", ""},
                                            {"", "", "", "", "", "", ""}});
    // One lent debt of 180 roubles on row 0. Its repayments go into repayment table 0, created
    // next.
    TDataGrid& dolg = SetView(TagDolg, {{QString::fromUtf16(ModelTexts::DebtLent), "15.03.2024", "", "Петр", "180",
                                         "рубль", "", QString::fromUtf16(ModelTexts::DebtShown), "", "0"}});
    ASSERT_TRUE(GeneralClass().EnsureRepaymentTable(0));
    Fill(My().Repayments[0]->Table.get(), {{"15.03.2024", "90", "рубль", ""}, {"", "", "", ""}});
    // Totals are computed in roubles first, so the switch below must rescale existing values.
    for (TDataGrid* v : My().OperationViews())
        CalculationResults().RecalculateTable(*v);
    rashod.FilterMode = 1;
    rashod.FilterActive = true;
    FilterByPeriod(rashod, Serial("15.03.2024"), Serial("15.03.2024"));
    // Only the 900 roubles of 15.03 pass the filter; the euro expense dated 01.03 does not.
    ASSERT_EQ(double(rashod.FilterTotal), 900.0);
    ASSERT_EQ(double(My().LentRepaidTotal), 90.0);

    // Each rate is divided by the euro's old rate of 90: rouble 1 / 90 and dollar 80 / 90. Totals
    // are converted with the same factor.
    ASSERT_TRUE(PurseClass().ChangeBasePurse("евро"));
    // Every digit of the quotients: a switch back gives the typed rates again.
    EXPECT_EQ(Rates(), QStringList({"0,011111111111111111111", "1", "0,8888888888888888889"}));
    EXPECT_EQ(Column(My().PurseTable(), PurseBaseFlagField, false), QStringList({"0", "1", "0"}));
    EXPECT_EQ(Balances(), QStringList({"1000", "10", "0"}));
    EXPECT_EQ(My().BasePurseName, QStringLiteral("евро"));
    // Expenses: 900 / 90 + 1 = 11. Today's total: 900 / 90 = 10. The debt: 180 / 90 = 2.
    EXPECT_NEAR(double(rashod.Total), 11.0, 1e-12);
    EXPECT_NEAR(double(rashod.TodayTotal), 10.0, 1e-12);
    EXPECT_NEAR(double(dolg.Total), 2.0, 1e-12);
    EXPECT_NEAR(double(My().LentTotal), 2.0, 1e-12);
    // Left in the old units these would mix with the new ones.
    EXPECT_NEAR(double(rashod.FilterTotal), 10.0, 1e-12);
    // The repayment: 90 / 90 = 1.
    EXPECT_NEAR(double(My().LentRepaidTotal), 1.0, 1e-12);
    // The rouble balance converted gives 1000 / 90, plus the 10 euros held at rate 1; the dollar
    // purse holds 0.
    EXPECT_NEAR(double(My().PursesTotal), 1000 / 90.0 + 10, 1e-9);
}

// Another base purse and then the first one again give the rates that were
// typed, whatever the rates; through a third purse too.
TEST_F(PurseTest, TheBasePurseAwayAndBackGivesTheTypedRates)
{
    const QStringList typed[] = {{"1", "92,5", "0,6543"},
                                 {"1", "0,0108", "3"},
                                 {"1", "7", "0,333333333333333"},
                                 {"1", "1,25", "99,99"},
                                 {"1", "123456,789", "0,000123"}};
    for (const QStringList& rates : typed) {
        SCOPED_TRACE(rates.join(u' ').toStdString());
        // The table is reset each round, so no case starts from the previous case's rates.
        SetPurses({{"рубль", rates[0], "1000", "1"},
                   {"евро", rates[1], "10", "0"},
                   {"доллар", rates[2], "0", "0"},
                   {"", "", "", ""}});
        My().BasePurseName = "рубль";
        ASSERT_TRUE(PurseClass().ChangeBasePurse("евро"));
        ASSERT_TRUE(PurseClass().ChangeBasePurse("рубль"));
        EXPECT_EQ(Rates(), rates);
        // Through the dollar: each switch divides by a quotient, and the round trip must still
        // give back the exact typed text.
        ASSERT_TRUE(PurseClass().ChangeBasePurse("доллар"));
        ASSERT_TRUE(PurseClass().ChangeBasePurse("евро"));
        ASSERT_TRUE(PurseClass().ChangeBasePurse("рубль"));
        EXPECT_EQ(Rates(), rates);
    }
}

TEST_F(PurseTest, SameBasePurseOnlyRepairsItsFields)
{
    // A malformed rate and balance on the base row. Choosing the same purse again writes rate "1"
    // and balance "0" and leaves the other row as it was.
    Fill(My().PurseTable(), {{"рубль", "abc", "x", "1"}, {"евро", "90", "10", "0"}});
    ASSERT_TRUE(PurseClass().ChangeBasePurse("рубль"));
    EXPECT_EQ(RowFields(My().PurseTable(), 0), QStringList({"рубль", "1", "0", "1"}));
    EXPECT_EQ(RowFields(My().PurseTable(), 1), QStringList({"евро", "90", "10", "0"}));
}

TEST_F(PurseTest, BasePurseWithRateZeroIsRefusedAndTheBoxGoesBack)
{
    Fill(My().PurseTable(), {{"рубль", "1", "5", "1"}, {"евро", "0", "10", "0"}});
    TPursePanel panel;
    // The box is built on the test window and shows the current base purse.
    PurseClass().FillPurseBox(panel, FWindow.get());
    ASSERT_TRUE(panel.Box);
    EXPECT_EQ(panel.Box->Text(), QStringLiteral("рубль"));
    // A marker total: a recalculation after the refused switch would overwrite it.
    My().RashodView.Total = 7;
    panel.Box->SetText("евро");
    // The euro rate is 0, so the switch is refused before any rate or total is changed.
    EXPECT_FALSE(PurseClass().PurseBoxChange(panel));
    EXPECT_EQ(FMessages.Take(),
              QStringList({"error: Курс кошелька \"евро\" по отношению к базовому кошельку не может быть равено нулю"}));
    EXPECT_EQ(panel.Box->Text(), QStringLiteral("рубль"));
    EXPECT_EQ(My().BasePurseName, QStringLiteral("рубль"));
    EXPECT_EQ(Rates(), QStringList({"1"}));
    EXPECT_EQ(double(My().RashodView.Total), 7.0);
}

// ---------------------------------------------------------------------------
// Deleting

TEST_F(PurseTest, TablesTextJoinsTheTablesInTheirOrder)
{
    // The names are joined with a comma and two spaces and end with a period.
    EXPECT_EQ(TPurseClass::TablesText({TagRashod, TagDolg}), QStringLiteral("в таблице расходов,  долгов."));
    // The output follows the function's own order, not the order of the tags given. Four tags here
    // give three names.
    EXPECT_EQ(TPurseClass::TablesText({TagTransfer, TagPlan, TagPlanDohod, TagVozvrat}),
              QStringLiteral("в таблице долгов,  планов,  переноса денег."));
}

TEST_F(PurseTest, DeletingThePurseAsksPerTableAndTellsWhatStays)
{
    SetView(TagRashod, {{"01.03.2024", "еда", "хлеб", "5", "евро", "", "иван"}});
    SetView(TagDolg, {{"дано в долг", "01.03.2024", "", "петр", "10", "евро", "", "отображать", "иван", ""}});
    // The purses and the grid size are set again after the two views are filled.
    PurseTest::SetPurses({{"рубль", "1", "1000", "1"}, {"евро", "90", "10", "0"}, {"доллар", "80", "0", "0"}, {"", "", "", ""}});
    My().PurseView.ResetRowMap(5);
    My().PurseView.SetGridRowCount(5);

    // The base purse stays.
    EXPECT_FALSE(PurseClass().DeletePurseRow(My().PurseView, 1));
    EXPECT_EQ(FMessages.Take(), QStringList({"error: Базовый кошелек удалять нельзя"}));
    // No at the first table keeps it.
    FMessages.Answer(true);
    FMessages.Answer(false);
    EXPECT_FALSE(PurseClass().DeletePurseRow(My().PurseView, 2));
    EXPECT_EQ(FMessages.Take().size(), 2);
    EXPECT_EQ(Column(My().PurseTable(), 0, false), QStringList({"рубль", "евро", "доллар"}));

    // A marker total, to prove the deletion recalculates the totals.
    My().RashodView.Total = 123;
    // No answers are queued, and the three questions here come out accepted, as the true result
    // shows.
    EXPECT_TRUE(PurseClass().DeletePurseRow(My().PurseView, 2));
    const QString ask = "\r\nВы действительно хотите удалить кошелек?";
    EXPECT_EQ(FMessages.Take(),
              QStringList({"confirm: Вы действительно хотите удалить кошелек?",
                           "confirm: Существуют расходы, связанные с удаляемым кошельком." + ask,
                           "confirm: Существуют долги, связанные с удаляемым кошельком." + ask,
                           "info: Кошелек удален.\r\nЗаписи с удаленным кошельком остались\r\n"
                           "в таблице расходов,  долгов.\r\nИтоги посчитаны без учета этих записей."}));
    EXPECT_EQ(Column(My().PurseTable(), 0, false), QStringList({"рубль", "доллар"}));
    EXPECT_EQ(My().PurseView.GridRowCount(), 4);
    // Expense rows keep the deleted purse's name in field 4 rather than being removed or renamed.
    EXPECT_EQ(ReadField(My().RashodView.Table.get(), 0, 4), QStringLiteral("евро")) << "rows stay unchanged";
    EXPECT_EQ(double(My().RashodView.Total), 0.0) << "totals leave the deleted purse out";

    // The empty last row is never deleted.
    EXPECT_FALSE(PurseClass().DeletePurseRow(My().PurseView, 3));
    EXPECT_TRUE(FMessages.Take().isEmpty());
}

} // namespace
