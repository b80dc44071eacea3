// The start-up block and the log-in: the forms in the program's order, the
// load sequence exactly once per log-in, a first start, a damaged table.

#include "SessionFixture.h"

#include "Basa_Unit.h"
#include "CalcUnit.h"
#include "FilterFormUnit.h"
#include "MyTypeUi.h"
#include "ProgramHost.h"
#include "TransferMoneyUnit.h"

#include "ProgramSeams.h"
#include "vclGrids.h"

#include <QPushButton>
#include <QScreen>
#include <QTimer>

using namespace sessiontest;

namespace {

class StartUp : public SessionTest {};

TEST_F(StartUp, TheFormsComeInTheProgramsOrderAndTheLogInFormIsTheMainForm)
{
    WriteBase();
    Start();
    EXPECT_TRUE(session->Initialized());
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed()) << "the loop ends with the log-in form, not the last window";
    EXPECT_EQ(session->ToolkitMainForm(), session->LogInForm());
    EXPECT_EQ(MyTypeUi().UserForm, session->LogInForm());
    EXPECT_EQ(MyTypeUi().MainForm, Main());
    EXPECT_EQ(FilterForm(), session->Filter());
    EXPECT_EQ(MyTypeUi().TransferForm, session->Transfer());
    EXPECT_EQ(MyTypeUi().InfoForm, session->Info());
    EXPECT_EQ(QGuiApplication::primaryScreen()->size(), QSize(1280, 1024)) << "the test screen";
    EXPECT_EQ(Main()->windowTitle(), U(u" Tolvaria      Пользователь: Иван"));
    EXPECT_TRUE(Main()->isVisible());
    EXPECT_FALSE(session->LogInForm()->isVisible());
    EXPECT_TRUE(Main()->KeyPreview());
}

// A later copy's request: the window on show comes forward, the log-in form
// before the main window it stands over; a minimised window is restored.
TEST_F(StartUp, ALaterCopysRequestBringsTheShownWindowForward)
{
    WriteBase();
    Start();
    Main()->showMinimized();
    QCoreApplication::processEvents();
    ASSERT_TRUE(Main()->isMinimized());
    EXPECT_EQ(session->ActivateShownWindow(), Main());
    EXPECT_FALSE(Main()->isMinimized());
    EXPECT_TRUE(Main()->isVisible());

    session->LogInForm()->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(session->ActivateShownWindow(), session->LogInForm());
    session->LogInForm()->hide();

    Main()->hide();
    EXPECT_EQ(session->ActivateShownWindow(), nullptr) << "nothing on show, nothing shown";
}

TEST_F(StartUp, TheFirstActivationLoadsTheBaseOnceSortedByDateOnTheExpensesPage)
{
    WriteBase();
    Start();
    EXPECT_EQ(logIn->Mode(), 1) << "later activations skip the load";
    EXPECT_EQ(Page(), PageRashod);
    EXPECT_EQ(My().CurrentView(), &My().RashodView);
    // Three rows and the input row, by date; the input row carries today.
    const TMemTable* rows = My().RashodView.Table.get();
    ASSERT_EQ(rows->RowCount(), 4);
    EXPECT_EQ(ReadField(rows, 0, 2), U(u"свет"));
    EXPECT_EQ(ReadField(rows, 1, 2), U(u"сыр"));
    EXPECT_EQ(ReadField(rows, 2, 2), U(u"хлеб"));
    EXPECT_EQ(ReadField(rows, 3, 0), DateText(TodayDate()));
    EXPECT_EQ(Main()->RashodGrid->RowCount(), 5);
    EXPECT_EQ(Main()->RashodGrid->Row(), 4) << "the last row selected";
    // The debt's repayments came with it.
    const TDataGrid* repayments = My().RepaymentView(0);
    ASSERT_NE(repayments, nullptr);
    EXPECT_EQ(ReadField(repayments->Table.get(), 1, 1), U(u"50"));
    // Kinds sorted, purses and totals in place.
    EXPECT_EQ(ReadField(My().VidRashodView.Table.get(), 0, 1), U(u"сыр"));
    EXPECT_EQ(My().BasePurseName, U(u"рубль"));
    EXPECT_TRUE(MyTypeUi().ItogiGrid);
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join(u'|').toStdString();
    EXPECT_EQ(dialogs.Records().size(), 0u) << "no restore offered";

    // A new activation (after a dialog, after another window) loads nothing
    // again: a row written to the file now stays unseen.
    WriteTable(Base(U(u"rashod")), {});
    session->Info()->show();
    session->Info()->activateWindow();
    QTest::qWait(20);
    session->Info()->hide();
    Main()->activateWindow();
    QTest::qWait(20);
    Main()->FormActivate();
    EXPECT_EQ(My().RashodView.Table->RowCount(), 4);
}

TEST_F(StartUp, AFirstStartShowsTheInformationDialogOnceAndNoSecondLogIn)
{
    // No user at all: the first administrator is made and the base loads.
    // The dialog runs its own loop: a timer answers it once it is up.
    int shownWithTag = -1;
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (TBase_Form* info = Base_Form(); info && info->IsModal() && info->isVisible()) {
            answer.stop();
            shownWithTag = int(info->Tag());
            info->Button1->click();
        }
    });
    answer.start();
    Start(QString());
    EXPECT_EQ(shownWithTag, 0) << "shown once, for the first start";
    EXPECT_EQ(My().UserName, U(u"Новый пользователь"));
    EXPECT_EQ(ReadTable(Shared(U(u"user"))).value(0).mid(0, 3),
              (QStringList{U(u"Новый пользователь"), U(u"Base1"), U(u"1")}));
    EXPECT_EQ(session->Info()->Tag(), 1);
    EXPECT_FALSE(session->Info()->isVisible());
    EXPECT_FALSE(session->LogInForm()->isVisible()) << "the Ok of a first start brings no log-in over a loaded base";
    // The kind tables start from the (empty) default copies: only the headers.
    EXPECT_EQ(ReadField(My().VidRashodView.Table.get(), 0, 0), U(u"Имя"));
    EXPECT_EQ(ReadField(My().VidDohodView.Table.get(), 0, 0), U(u"Виды доходов"));
}

TEST_F(StartUp, ADamagedTableIsKeptAsideAndTheRestoreIsOfferedOnce)
{
    WriteBase();
    testutil::WriteText(Base(U(u"dohod")), QByteArray::fromHex("050202616200" "05020261"));
    dialogs.Cancel();
    Start();
    EXPECT_TRUE(boxes.Texts().value(0).startsWith(U(u"База доходов повреждена!"))) << boxes.Texts().join(u'|').toStdString();
    ASSERT_EQ(dialogs.Records().size(), 1u) << "the restore from an automatic copy";
    EXPECT_EQ(dialogs.Records()[0].Request.Folder, CopyFolder());
    EXPECT_FALSE(LoadState().DamagedTableFound);
    Main()->FormActivate();
    EXPECT_EQ(dialogs.Records().size(), 1u) << "offered once";
    QStringList kept = testutil::Entries(Base()).filter(U(u"dohod.damaged-"));
    EXPECT_EQ(kept.size(), 1);
}

TEST_F(StartUp, ANewLogInAfterTheDatabasesMovedLoadsAgainWithoutBuildingTwice)
{
    WriteBase();
    Start();
    const int grids = Main()->findChildren<TDrawGrid*>().size();
    const int widgets = Main()->findChildren<QWidget*>().size();
    // The location's host shows the log-in form in mode 0; the next
    // activation loads the (moved) base again.
    WriteTable(Base(U(u"rashod")), {{U(u"07.03.2024"), U(u"Еда"), U(u"чай"), U(u"9"), U(u"рубль"), U(u""),
                                     U(u"Иван")}});
    Host<IDatabaseLocationHost>().ShowLogInForm();
    EXPECT_FALSE(Main()->isEnabled()) << "out of reach until the log-in";
    EXPECT_EQ(logIn->Mode(), 0);
    TypeLogIn(U(u"Иван"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return logIn->Mode() == 1; }, 3000));
    EXPECT_EQ(My().RashodView.Table->RowCount(), 2);
    EXPECT_EQ(ReadField(My().RashodView.Table.get(), 0, 2), U(u"чай"));
    EXPECT_EQ(Main()->findChildren<TDrawGrid*>().size(), grids);
    EXPECT_EQ(Main()->findChildren<QWidget*>().size(), widgets);
    EXPECT_TRUE(Main()->isEnabled());
}

} // namespace
