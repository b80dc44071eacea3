// What the user sees of the main window's layout: the purse balances under
// the totals, column widths and page heights that survive a restart (also
// one that starts maximised), the debts page's filter totals, the bases
// tabs giving the lower panel back, and a window laid out before the load
// can tell of anything.

#include "SessionFixture.h"

#include "GeneralUnitUi.h"
#include "ItogiUnit.h"
#include "MyTypeUi.h"

#include "LabelW.h"
#include "kdIniFile.h"
#include "vclControls.h"
#include "vclGrids.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace sessiontest;

namespace {

class WindowLayout : public SessionTest {
protected:
    // Whatever the window system still owes the window (a maximised start
    // gets its size late) is delivered.
    void Settle()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(20);
        }
    }

    void WriteSettings(const QByteArray& ini) { testutil::WriteText(Base(U(u"Corvello.ini")), ini); }

    QString IniValue(const QString& section, const QString& key)
    {
        auto ini = TIniFile::Create();
        ini->LoadFromFile(Base(U(u"Corvello.ini")));
        return ini->ReadString(section, key, QString());
    }

    // Every page's heights, every grid's widths and the lower panel, stored.
    static QByteArray StoredPages()
    {
        return "[RashodPage]\r\nGridHeight=275\r\nVidGridHeight=250\r\nVidGridTop=300\r\n"
               "[DohodPage]\r\nGridHeight=305\r\nVidGridHeight=150\r\nVidGridTop=330\r\n"
               "[PlanRashodPage]\r\nGridHeight=255\r\nVidGridHeight=160\r\nVidGridTop=280\r\n"
               "[PlanDohodPage]\r\nGridHeight=235\r\nVidGridHeight=170\r\nVidGridTop=260\r\n"
               "[RashodGridWidthCol]\r\n0=80\r\n1=100\r\n2=150\r\n3=70\r\n4=70\r\n5=150\r\n6=80\r\n"
               "[DohodGridWidthCol]\r\n0=80\r\n1=150\r\n2=70\r\n3=70\r\n4=150\r\n5=80\r\n"
               "[DolgGridWidthCol]\r\n0=100\r\n1=80\r\n2=80\r\n3=90\r\n4=120\r\n5=70\r\n6=90\r\n"
               "7=80\r\n8=60\r\n"
               "[PlanRashodGridWidthCol]\r\n0=100\r\n1=150\r\n2=80\r\n3=80\r\n4=70\r\n5=70\r\n"
               "6=150\r\n7=80\r\n"
               "[PlanDohodGridWidthCol]\r\n0=150\r\n1=80\r\n2=80\r\n3=70\r\n4=70\r\n5=150\r\n6=80\r\n"
               "[LowerPanel]\r\nHeight=260\r\n";
    }

    // The section, key and value of each line of an ini text; a page's
    // GridHeight, never read, is written from its kind grid's top.
    static std::vector<std::tuple<QString, QString, QString>> IniEntries(const QByteArray& ini)
    {
        std::vector<std::tuple<QString, QString, QString>> entries;
        QString section;
        for (const QByteArray& line : ini.split('\n')) {
            const QString text = QString::fromLatin1(line).trimmed();
            if (text.startsWith(u'['))
                section = text.mid(1, text.size() - 2);
            else if (const qsizetype eq = text.indexOf(u'='); eq > 0 && !text.startsWith(U(u"GridHeight=")))
                entries.emplace_back(section, text.left(eq), text.mid(eq + 1));
        }
        return entries;
    }

    void CloseAndStartAgain()
    {
        boxes.AnswerYes();
        CloseMain();
        ASSERT_TRUE(session->Terminated());
        session.reset();
        logIn.reset();
        Start();
        Settle();
    }

    // A column border in the title row dragged as a person drags it.
    void DragColumnBorder(TDrawGrid* grid, int col, int dx)
    {
        int x = 0;
        for (int c = 0; c <= col; ++c)
            x += grid->ColWidths(c) + (c > 0 ? 1 : 0);
        const int y = grid->RowHeights(0) / 2;
        QWidget* view = grid->Viewport();
        const QPoint from = view->mapFrom(grid, QPoint(x, y));
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(view, from + QPoint(dx / 2, 0));
        QTest::mouseMove(view, from + QPoint(dx, 0));
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, from + QPoint(dx, 0));
        QCoreApplication::processEvents();
    }
};

TEST_F(WindowLayout, ThePurseBalancesStandUnderTheTotalsAndAloneAtTheTopOnTheAnalysisPage)
{
    WriteBase();
    Start();
    TMyTypeUi& ui = MyTypeUi();
    for (Qt::Key key : {Qt::Key_F3, Qt::Key_F4, Qt::Key_F5, Qt::Key_F2}) {
        Key(key);
        SCOPED_TRACE(Page());
        TDrawGrid* totals = ui.ItogiGrid;
        TDrawGrid* balances = ui.PurseBalanceGrid;
        ASSERT_TRUE(totals && balances);
        EXPECT_TRUE(totals->isVisibleTo(Main()));
        EXPECT_TRUE(balances->isVisibleTo(Main()));
        EXPECT_FALSE(balances->visibleRegion().isEmpty()) << "on show in the totals box";
        EXPECT_EQ(balances->x(), totals->x());
        EXPECT_EQ(balances->width(), totals->width());
        EXPECT_GE(balances->y(), totals->y() + totals->height()) << "under the totals";
        // Two purses with a balance, the title and the total.
        EXPECT_EQ(balances->RowCount(), 4);
        EXPECT_EQ(ItogiObject().PurseCellText(0, 0), U(u"В кошельке"));
        EXPECT_EQ(ItogiObject().PurseCellText(0, 3), U(u"Итого (рубль)"));
        // Both reachable: what the box cannot show it scrolls to.
        EXPECT_GE(ui.ItogiScrollBox->widget()->height(), balances->y() + balances->height());
    }
    Key(Qt::Key_F6);
    TDrawGrid* balances = ui.PurseBalanceGrid;
    EXPECT_FALSE(ui.ItogiGrid->isVisibleTo(Main()));
    EXPECT_TRUE(balances->isVisibleTo(Main()));
    EXPECT_FALSE(balances->visibleRegion().isEmpty());
    EXPECT_EQ(balances->y(), 0) << "at the top of the box";
    EXPECT_EQ(ui.ItogiLabel->TextW(), U(u"Итоги"));
    Key(Qt::Key_F2);
    EXPECT_TRUE(ui.ItogiGrid->isVisibleTo(Main()));
    EXPECT_GE(balances->y(), ui.ItogiGrid->y() + ui.ItogiGrid->height());
}

TEST_F(WindowLayout, ADraggedColumnWidthSurvivesARestartMaximisedOrNot)
{
    for (const bool maximised : {true, false}) {
        SCOPED_TRACE(maximised);
        WriteBase();
        if (maximised)
            WriteSettings("[MainForm]\r\nMaximized=1\r\n");
        Start();
        Settle();
        TDrawGrid* grid = Main()->RashodGrid;
        const int before = grid->ColWidths(2);
        DragColumnBorder(grid, 2, 110 - before);
        ASSERT_EQ(grid->ColWidths(2), 110);
        // A resize to the same width and a page switch keep it.
        Key(Qt::Key_F3);
        Key(Qt::Key_F2);
        EXPECT_EQ(grid->ColWidths(2), 110);
        const int others = grid->ColWidths(3);
        CloseAndStartAgain();
        EXPECT_EQ(IniValue(U(u"RashodGridWidthCol"), U(u"2")), U(u"110"));
        grid = Main()->RashodGrid;
        EXPECT_EQ(Main()->isMaximized(), maximised);
        EXPECT_EQ(grid->ColWidths(2), 110) << "back as dragged";
        EXPECT_EQ(grid->ColWidths(3), others);
        // Grids never shown write widths, never a column of 0 pixels.
        for (const char16_t* section :
             {u"DohodGridWidthCol", u"DolgGridWidthCol", u"PlanRashodGridWidthCol", u"PlanDohodGridWidthCol"})
            for (int c = 0; c < 6; ++c)
                EXPECT_GT(IniValue(U(section), QString::number(c)).toInt(), 0) << U(section).toStdString() << c;
        CloseAndStartAgain();
        EXPECT_EQ(Main()->RashodGrid->ColWidths(2), 110) << "and again";
        boxes.AnswerYes();
        CloseMain();
        session.reset();
        logIn.reset();
    }
}

TEST_F(WindowLayout, TheWidthsFollowARealChangeOfTheWindowsWidthAndComeBackWithIt)
{
    WriteBase();
    Start();
    TDrawGrid* grid = Main()->RashodGrid;
    DragColumnBorder(grid, 2, 110 - grid->ColWidths(2));
    ASSERT_EQ(grid->ColWidths(2), 110);
    const QSize size = Main()->size();
    Main()->resize(size.width() - 300, size.height());
    Settle();
    EXPECT_LT(grid->ColWidths(2), 110) << "narrower tables, narrower columns";
    Main()->resize(size);
    Settle();
    EXPECT_EQ(grid->ColWidths(2), 110);
}

TEST_F(WindowLayout, StoredPageHeightsAreAppliedToTheMaximisedPage)
{
    WriteBase();
    WriteSettings("[MainForm]\r\nMaximized=1\r\n[RashodPage]\r\nGridHeight=380\r\nVidGridHeight=200\r\n"
                  "VidGridTop=403\r\n[DohodPage]\r\nGridHeight=300\r\nVidGridHeight=200\r\nVidGridTop=330\r\n"
                  "[LowerPanel]\r\nHeight=250\r\n");
    Start();
    Settle();
    ASSERT_TRUE(Main()->isMaximized());
    ASSERT_EQ(Main()->width(), 1280);
    EXPECT_EQ(Main()->VidRashodGrid->y(), 403);
    EXPECT_EQ(Main()->NameVidGridPanel->y() + Main()->NameVidGridPanel->height(), 403);
    EXPECT_EQ(Main()->RashodGrid->y() + Main()->RashodGrid->height(), Main()->NameVidGridPanel->y());
    Key(Qt::Key_F3);
    EXPECT_EQ(Main()->VidDohodGrid->y(), 330) << "a page first shown later";
    Key(Qt::Key_F2);
    EXPECT_EQ(Main()->VidRashodGrid->y(), 403);
    // Written back as they are.
    CloseAndStartAgain();
    EXPECT_EQ(IniValue(U(u"RashodPage"), U(u"VidGridTop")), U(u"403"));
    EXPECT_EQ(Main()->VidRashodGrid->y(), 403);
}

// Every page's widths and heights stored (or none: a first start), the debts
// page never opened: each start and close, maximised or not, whichever
// pages were visited, writes the file back as it was.
TEST_F(WindowLayout, AStartAndACloseThatTouchNothingKeepTheSettingsFile)
{
    const QByteArray pages = StoredPages();
    const struct {
        const char* Name;
        QByteArray Settings;
        bool Maximised;
    } cases[] = {
        {"first start", QByteArray(), true},
        {"maximised", "[MainForm]\r\nMaximized=1\r\n" + pages, true},
        {"normal", "[MainForm]\r\nMaximized=0\r\nWidth=1100\r\nHeight=800\r\nLeft=40\r\nTop=30\r\n" + pages, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteBase();
        if (c.Settings.isEmpty())
            QFile::remove(Base(U(u"Corvello.ini")));
        else
            WriteSettings(c.Settings);
        QByteArray first;
        for (int run = 0; run < 4; ++run) {
            SCOPED_TRACE(run);
            Start();
            Settle();
            ASSERT_EQ(Main()->isMaximized(), c.Maximised);
            // The pages a user looks at: the purses tab (no lower panel),
            // the plans, the expenses again.
            if (run == 1) {
                Key(Qt::Key_F7);
                MyTypeUi().TabBase->TabBar()->setCurrentIndex(2);
                Settle();
                Key(Qt::Key_F5);
                Key(Qt::Key_F2);
            } else if (run == 2) {
                Key(Qt::Key_F5);
            }
            boxes.AnswerYes();
            CloseMain();
            ASSERT_TRUE(session->Terminated());
            session.reset();
            logIn.reset();
            const QByteArray written = testutil::ReadText(Base(U(u"Corvello.ini")));
            if (run == 0) {
                first = written;
                // What was stored comes back as it was.
                for (const auto& [section, key, value] : IniEntries(c.Settings))
                    EXPECT_EQ(IniValue(section, key).toStdString(), value.toStdString())
                        << section.toStdString() << ' ' << key.toStdString();
            } else {
                EXPECT_EQ(written.toStdString(), first.toStdString());
            }
        }
    }
}

// A stored place a border's width or less off an edge of the screen (a
// window pushed against it) is shown and written back exactly as stored; one
// further off, or with the title bar above the screen, is brought onto the
// screen (1280x1024) and that place is written.
TEST_F(WindowLayout, AStoredPlaceJustOffTheScreenIsKeptAndOneFurtherOffBroughtIn)
{
    const struct {
        const char* Name;
        QRect Stored;
        QPoint Shown;
    } cases[] = {
        {"a pixel off the top left", QRect(-1, -1, 900, 700), QPoint(-1, -1)},
        {"a border off the left and the bottom", QRect(-8, 332, 900, 700), QPoint(-8, 332)},
        {"a border off the right", QRect(388, 0, 900, 700), QPoint(388, 0)},
        {"the screen's size, a pixel off", QRect(-1, -1, 1280, 1024), QPoint(-1, -1)},
        {"past the border on the left", QRect(-9, 30, 900, 700), QPoint(0, 30)},
        {"past the border on the right", QRect(389, 30, 900, 700), QPoint(380, 30)},
        {"the title bar above the screen", QRect(40, -9, 900, 700), QPoint(40, 0)},
        {"far off", QRect(-5000, 9000, 900, 700), QPoint(0, 324)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteBase();
        WriteSettings(QStringLiteral("[MainForm]\r\nMaximized=0\r\nWidth=%1\r\nHeight=%2\r\nLeft=%3\r\nTop=%4\r\n")
                          .arg(c.Stored.width())
                          .arg(c.Stored.height())
                          .arg(c.Stored.x())
                          .arg(c.Stored.y())
                          .toLatin1());
        Start();
        Settle();
        const QRect shown = Main()->frameGeometry();
        EXPECT_EQ(std::pair(shown.x(), shown.y()), std::pair(c.Shown.x(), c.Shown.y()));
        EXPECT_EQ(std::pair(shown.width(), shown.height()), std::pair(c.Stored.width(), c.Stored.height()));
        boxes.AnswerYes();
        CloseMain();
        ASSERT_TRUE(session->Terminated());
        session.reset();
        logIn.reset();
        const auto stored = [this](const char16_t* key) { return IniValue(U(u"MainForm"), U(key)).toStdString(); };
        EXPECT_EQ(stored(u"Left"), std::to_string(c.Shown.x()));
        EXPECT_EQ(stored(u"Top"), std::to_string(c.Shown.y()));
        EXPECT_EQ(stored(u"Width"), std::to_string(c.Stored.width()));
        EXPECT_EQ(stored(u"Height"), std::to_string(c.Stored.height()));
    }
}

// Heights, widths and place come back as stored whatever the window went
// through on the way, when it ends where it was; a close in the smallest
// window stores the page heights the user left, not the squeezed ones.
TEST_F(WindowLayout, StoredHeightsAndWidthsSurviveASqueezedWindowAndAResizeCycle)
{
    const QByteArray settings =
        "[MainForm]\r\nMaximized=0\r\nWidth=1100\r\nHeight=800\r\nLeft=40\r\nTop=30\r\n" + StoredPages();
    const struct {
        const char* Name;
        bool SameSize;  // the window ends at the stored size
        std::function<void()> Do;
    } cases[] = {
        {"closed in the smallest window", false,
         [this] {
             Main()->resize(Main()->minimumSize().expandedTo(QSize(1, 1)));
             Settle();
             Key(Qt::Key_F5);
             Key(Qt::Key_F2);
             ASSERT_LT(Main()->VidRashodGrid->y(), 300) << "squeezed";
         }},
        {"smallest and back", true,
         [this] {
             const QSize size = Main()->size();
             Main()->resize(Main()->minimumSize().expandedTo(QSize(1, 1)));
             Settle();
             Key(Qt::Key_F5);
             Key(Qt::Key_F2);
             Main()->resize(size);
             Settle();
         }},
        {"maximised and back", true,
         [this] {
             Main()->showMaximized();
             Settle();
             Key(Qt::Key_F3);
             Main()->showNormal();
             Settle();
             Key(Qt::Key_F2);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteBase();
        WriteSettings(settings);
        Start();
        Settle();
        c.Do();
        boxes.AnswerYes();
        CloseMain();
        ASSERT_TRUE(session->Terminated());
        session.reset();
        logIn.reset();
        for (const auto& [section, key, value] : IniEntries(settings)) {
            // A window left at another size stores that size.
            if (!c.SameSize && section == U(u"MainForm"))
                continue;
            EXPECT_EQ(IniValue(section, key).toStdString(), value.toStdString())
                << section.toStdString() << ' ' << key.toStdString();
        }
    }
}

// Widths stored for the maximised window: restored and resized, closed, then
// maximised at the next start and closed again, they come back exactly, at
// every such round.
TEST_F(WindowLayout, MaximisedWidthsComeBackExactlyAfterACloseInASmallerWindow)
{
    const QByteArray widths = "[RashodGridWidthCol]\r\n0=105\r\n1=210\r\n2=191\r\n3=97\r\n4=133\r\n5=151\r\n"
                              "6=87\r\n";
    WriteBase();
    WriteSettings("[MainForm]\r\nMaximized=1\r\n" + widths);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Start();
        Settle();
        ASSERT_TRUE(Main()->isMaximized());
        Main()->showNormal();
        Settle();
        Main()->resize(900, 700);
        Settle();
        CloseAndStartAgain();
        ASSERT_FALSE(Main()->isMaximized());
        Main()->showMaximized();
        Settle();
        EXPECT_EQ(Main()->RashodGrid->ColWidths(1), 210) << "shown as stored";
        boxes.AnswerYes();
        CloseMain();
        ASSERT_TRUE(session->Terminated());
        session.reset();
        logIn.reset();
        for (const auto& [section, key, value] : IniEntries(widths))
            EXPECT_EQ(IniValue(section, key).toStdString(), value.toStdString()) << key.toStdString();
    }
}

// A window shrunk as far as it goes and maximised again shows the table as
// high as before, and that is what is kept.
TEST_F(WindowLayout, ATableSqueezedByTheSmallestWindowComesBackWithTheWindow)
{
    WriteBase();
    WriteSettings("[MainForm]\r\nMaximized=1\r\n[RashodPage]\r\nGridHeight=380\r\nVidGridHeight=200\r\n"
                  "VidGridTop=403\r\n[LowerPanel]\r\nHeight=250\r\n");
    Start();
    Settle();
    ASSERT_EQ(Main()->VidRashodGrid->y(), 403);
    Main()->showNormal();
    Settle();
    Main()->resize(Main()->minimumSize().expandedTo(QSize(1, 1)));
    Settle();
    ASSERT_LT(Main()->VidRashodGrid->y(), 403);
    Main()->showMaximized();
    Settle();
    ASSERT_EQ(Main()->width(), 1280);
    EXPECT_EQ(Main()->VidRashodGrid->y(), 403);
    EXPECT_EQ(Main()->RashodGrid->y() + Main()->RashodGrid->height(), Main()->NameVidGridPanel->y());
    CloseAndStartAgain();
    EXPECT_EQ(IniValue(U(u"RashodPage"), U(u"VidGridTop")), U(u"403"));
}

TEST_F(WindowLayout, AFirstMaximisedStartGivesTheTableTwoThirdsOfThePage)
{
    WriteBase();
    WriteSettings("");
    Start();
    Settle();
    ASSERT_TRUE(Main()->isMaximized());
    const int page = Main()->VidRashodGrid->parentWidget()->height();
    const int table = Main()->RashodGrid->height();
    const int kinds = Main()->VidRashodGrid->height();
    EXPECT_GE(table, page / 2) << table << " of " << page;
    EXPECT_GT(table, kinds * 3 / 2) << "about two thirds against one";
}

TEST_F(WindowLayout, TheDebtsFilterTotalsFitTheirBoxOnEveryFilterChange)
{
    WriteBase();
    Start();
    Key(Qt::Key_F4);
    TRadioGroup* presets = Main()->FilterCheckListBox;
    TDrawGrid* filter = MyTypeUi().FilterItogiGrid;
    ASSERT_TRUE(filter);
    for (int choice : {4, 1, 5}) {
        SCOPED_TRACE(choice);
        presets->Button(choice)->click();
        QCoreApplication::processEvents();
        ASSERT_TRUE(filter->isVisible());
        ASSERT_EQ(filter->ColCount(), 3);
        int sum = 0;
        for (int c = 0; c < filter->ColCount(); ++c) {
            EXPECT_GT(filter->ColWidths(c), 0);
            sum += filter->ColWidths(c);
        }
        EXPECT_LE(sum, filter->ClientWidth()) << "three columns across the grid";
        EXPECT_EQ(filter->ColWidths(2), filter->ColWidths(1));
        const int last = filter->RowCount() - 1;
        EXPECT_EQ(ItogiObject().FilterCellText(0, last), U(u"Итого (рубль)"));
        EXPECT_LE(filter->CellRect(0, last).bottom(), filter->ClientHeight()) << "the total row on show";
    }
}

TEST_F(WindowLayout, TheKindTabsAfterPursesOrUsersGiveTheLowerPanelItsPlaceBack)
{
    WriteBase();
    Start();
    Key(Qt::Key_F7);
    TTabControl* tabs = MyTypeUi().TabBase;
    for (int from : {2, 3}) {
        for (int to : {0, 1}) {
            SCOPED_TRACE(from * 10 + to);
            tabs->TabBar()->setCurrentIndex(from);
            QCoreApplication::processEvents();
            ASSERT_FALSE(Main()->Panel1->isVisible());
            tabs->TabBar()->setCurrentIndex(to);
            QCoreApplication::processEvents();
            ASSERT_TRUE(Main()->Panel1->isVisible());
            const QRect notebook(Main()->MainNotebook->mapTo(Main(), QPoint(0, 0)), Main()->MainNotebook->size());
            const QRect lower(Main()->Panel1->mapTo(Main(), QPoint(0, 0)), Main()->Panel1->size());
            EXPECT_LE(notebook.bottom(), lower.top()) << "the notebook ends above the lower panel";
            const QRect tab(tabs->mapTo(Main(), QPoint(0, 0)), tabs->size());
            EXPECT_FALSE(tab.intersects(lower));
            EXPECT_FALSE(Main()->SearchEdit->visibleRegion().isEmpty()) << "the search box on show";
        }
    }
}

// What a message of the load stands over.
class TLoadMessageWitness : public TScriptedMessageBox {
public:
    std::function<void()> OnShow;
    int ShowDialog(const QString& text, int kind, TMsgDlgButtons buttons, int defaultButton) override
    {
        if (OnShow)
            OnShow();
        return TScriptedMessageBox::ShowDialog(text, kind, buttons, defaultButton);
    }
};

TEST_F(WindowLayout, AMessageOfTheLoadStandsOverALaidOutWindow)
{
    WriteBase();
    // A row of expenses with a name that is no UTF-8, and a damaged table.
    testutil::WriteText(Base(U(u"rashod")),
                        testutil::ReadText(Base(U(u"rashod"))) +
                            QByteArray::fromHex("2d070a30312e30332e3230323406d095d0b4d0b002fffe01380ad180d183d0b1d0"
                                                "bbd18c0008d098d0b2d0b0d0bd"));
    testutil::WriteText(Base(U(u"dohod")), QByteArray::fromHex("050202616200"
                                                               "05020261"));
    dialogs.Cancel();
    TLoadMessageWitness witness;
    int seen = 0;
    witness.OnShow = [&] {
        THestovarForm* form = Main();
        if (!form || seen++ > 0)
            return;
        std::vector<QRect> shown;
        for (QPushButton* b :
             {form->PravkaButton, form->DeleteButton, form->AddVidButton, form->DelVidButton, form->RenameVidButton,
              form->BaseUserButton, form->ParolButton, form->TransferMoneyButton})
            if (b->isVisibleTo(form)) {
                for (const QRect& other : shown)
                    EXPECT_FALSE(other.intersects(b->geometry())) << b->text().toStdString();
                shown.push_back(b->geometry());
                EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text())) << b->text().toStdString();
            }
        EXPECT_EQ(shown.size(), 2u) << "the expenses page's two buttons";
        const QRect lower(form->Panel1->mapTo(form, QPoint(0, 0)), form->Panel1->size());
        const QRect notebook(form->MainNotebook->mapTo(form, QPoint(0, 0)), form->MainNotebook->size());
        EXPECT_LE(notebook.bottom(), lower.top());
        EXPECT_FALSE(lower.isEmpty());
        EXPECT_GT(form->MainNotebook->x(), 0) << "right of the page panel";
        // The expenses page behind it: the table down to its kinds' title,
        // the kind grid from there to the page's end.
        const QWidget* page = form->VidRashodGrid->parentWidget();
        EXPECT_EQ(form->RashodGrid->y() + form->RashodGrid->height(), form->NameVidGridPanel->y());
        EXPECT_EQ(form->NameVidGridPanel->y() + form->NameVidGridPanel->height(), form->VidRashodGrid->y());
        EXPECT_EQ(form->VidRashodGrid->y() + form->VidRashodGrid->height(), page->height());
        EXPECT_GE(form->RashodGrid->height(), page->height() / 2) << "more than a strip";
        const std::vector<QWidget*> boxes = {form->ItogiGroupBox, form->SeathGroupBox, form->FilterCheckListBox,
                                             form->FilterGroupBox};
        for (size_t i = 0; i < boxes.size(); ++i) {
            EXPECT_GT(boxes[i]->width(), 50);
            for (size_t j = i + 1; j < boxes.size(); ++j)
                EXPECT_FALSE(boxes[i]->geometry().intersects(boxes[j]->geometry())) << i << ' ' << j;
        }
    };
    Start();
    EXPECT_GE(seen, 1) << "the damaged table was told";
    EXPECT_EQ(witness.Texts().filter(U(u"поврежденные записи")).size(), 1) << "and the damaged row";
}

}  // namespace

namespace {

// The controls on show whose text does not fit what is seen of them.
QStringList CutTexts(QWidget* window)
{
    QStringList cut;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->window() != window)
            continue;
        QString text;
        int extra = 0;
        if (auto* label = qobject_cast<TLabelW*>(w)) {
            text = label->TextW();
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            text = label->text();
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            text = combo->currentText();
            extra = w->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, w);
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            text = button->text().remove(u'&');
            if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w))
                extra = w->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w) +
                        w->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, w);
            else
                extra = 4;
        }
        if (text.trimmed().isEmpty())
            continue;
        const QFontMetrics fm(w->font());
        const int needW = fm.horizontalAdvance(text) + extra;
        const QRect seen = w->visibleRegion().boundingRect();
        if (seen.width() < needW || seen.height() < std::min(fm.height(), w->height()) || w->width() < needW)
            cut << QStringLiteral("%1 (%2 of %3 px seen)").arg(text).arg(seen.width()).arg(needW);
    }
    return cut;
}

}  // namespace

// Every page at the screen's size and at the smallest the window allows,
// with the lower panel at its minimum too; the pictures are kept for a
// person to look at (build folder, tests/mainwindow/session/artifacts).
TEST_F(WindowLayout, EveryTextIsWholeAtTheScreensSizeAndAtTheSmallestWindow)
{
    WriteBase();
    WriteSettings("[MainForm]\r\nMaximized=1\r\n");
    Start();
    Settle();
    const QString folder = U(u"" CORVELLO_BINARY_DIR) + U(u"/tests/mainwindow/session/artifacts");
    QDir().mkpath(folder);
    const Qt::Key keys[] = {Qt::Key_F2, Qt::Key_F3, Qt::Key_F4, Qt::Key_F5, Qt::Key_F6, Qt::Key_F7};
    auto everyPage = [&](const QString& size) {
        for (int page = 0; page < 6; ++page) {
            Key(keys[page]);
            Settle();
            SCOPED_TRACE(page);
            const QImage image = Main()->grab().toImage();
            ASSERT_FALSE(image.isNull());
            EXPECT_TRUE(image.save(folder + QStringLiteral("/layout-%1-page-%2.png").arg(size).arg(page)));
            QStringList cut = CutTexts(Main());
            // At the screen's size every column title of the tables is whole too.
            if (size != QStringLiteral("minimum"))
                for (const TDataGrid* view : {&My().RashodView, &My().DohodView, &My().DolgView, &My().PlanView,
                                              &My().PlanDohodView, My().RepaymentView(My().RepaymentShown)}) {
                    const TDrawGrid* grid = view ? GridOf(view->Grid) : nullptr;
                    if (!grid || !grid->isVisible())
                        continue;
                    int sum = 0;
                    for (int c = 0; c < grid->ColCount(); ++c) {
                        sum += grid->ColWidths(c);
                        if (grid->ColWidths(c) < grid->fontMetrics().horizontalAdvance(view->Captions.value(c)) + 4)
                            cut << view->Captions.value(c);
                        // A date column shows a whole date.
                        if (view->LayoutLetter(c) == u'D' &&
                            grid->ColWidths(c) < grid->fontMetrics().horizontalAdvance(U(u"01.12.2024")) + 4)
                            cut << view->Captions.value(c) + U(u" (01.12.2024)");
                    }
                    // The tables' columns take their grid's width (within the margin).
                    if (view->Tag != TagVozvrat) {
                        EXPECT_LE(sum, grid->ClientWidth()) << view->Tag;
                        EXPECT_GE(sum, grid->ClientWidth() - 40) << view->Tag;
                    }
                }
            EXPECT_TRUE(cut.isEmpty()) << size.toStdString() << ": " << cut.join(U(u"; ")).toStdString();
        }
        Key(Qt::Key_F2);
    };
    ASSERT_EQ(Main()->size().width(), 1280);
    everyPage(QStringLiteral("1280x1024"));

    Main()->showNormal();
    Settle();
    Main()->resize(Main()->minimumSize().expandedTo(QSize(1, 1)));
    Settle();
    ASSERT_EQ(Main()->minimumWidth(), 650);
    // As low as the page panel's last entry allows.
    ASSERT_EQ(Main()->size(), Main()->minimumSize());
    // The lower panel dragged as low as it goes.
    QWidget* panel = Main()->Panel1;
    const int x = panel->width() / 2;
    QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(x, 2));
    int dy = 0;
    while (dy < 250)
        QTest::mouseMove(panel, QPoint(x, 2 + ++dy));
    QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(x, 2 + dy));
    Settle();
    EXPECT_LE(panel->height(), MyTypeUi().LowerPanelMinHeight + 1);
    everyPage(QStringLiteral("minimum"));
}

TEST_F(WindowLayout, TheDatePickerShowsAWholeDateInANarrowColumn)
{
    WriteBase();
    Start();
    Main()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Main()));
    Key(Qt::Key_F4);
    TDrawGrid* debts = Main()->DolgGrid;
    // Narrower than any date.
    debts->SetColWidths(1, 40);
    for (int col : {1, 2}) {
        SCOPED_TRACE(col);
        debts->SetFocus();
        GeneralUi().SelectCell(debts, 1, col);
        QApplication::processEvents();
        // "Исправить запись" opens the cell's editor.
        Main()->PravkaButton->click();
        QApplication::processEvents();
        TDateTimePicker* picker = MyTypeUi().DateEdit;
        ASSERT_TRUE(picker && picker->isVisible());
        EXPECT_GE(picker->width(), picker->minimumSizeHint().width());
        EXPECT_GE(picker->width(), picker->fontMetrics().horizontalAdvance(U(u"12.12.2024")));
        EXPECT_TRUE(debts->Viewport()->rect().contains(picker->geometry())) << "inside the grid";
        Key(Qt::Key_Escape);
        GeneralUi().HideEditors();
    }
}

// The debts totals at the smallest window: every text whole in its column,
// every column within what the totals box scrolls to, and no cell painting
// past its own rectangle however narrow it is.
TEST_F(WindowLayout, TheDebtTotalsStayWholeAndReachableInTheSmallestWindow)
{
    WriteBase();
    Start();
    Settle();
    Main()->resize(Main()->minimumSize().expandedTo(QSize(1, 1)));
    Settle();
    ASSERT_EQ(Main()->width(), 650);
    Key(Qt::Key_F4);
    Settle();
    TMyTypeUi& ui = MyTypeUi();
    QScrollArea* box = ui.ItogiScrollBox;
    ASSERT_TRUE(box && ui.ItogiGrid && ui.PurseBalanceGrid);
    ASSERT_EQ(ui.ItogiGrid->ColCount(), 7);
    struct TCase {
        TDrawGrid* Grid;
        std::function<QString(int, int)> Text;
    };
    const TCase cases[] = {
        {ui.ItogiGrid, [](int c, int r) { return ItogiObject().TotalsCellText(c, r); }},
        {ui.PurseBalanceGrid, [](int c, int r) { return ItogiObject().PurseCellText(c, r); }},
    };
    for (const TCase& k : cases) {
        TDrawGrid* grid = k.Grid;
        SCOPED_TRACE(grid == ui.ItogiGrid ? "totals" : "balances");
        ASSERT_TRUE(grid->isVisible());
        const QFontMetrics fm(grid->font());
        int needed = 0;
        for (int c = 0; c < grid->ColCount(); ++c) {
            int need = 0;
            for (int r = 0; r < grid->RowCount(); ++r) {
                const QString text = k.Text(c, r);
                if (text.isEmpty())
                    continue;
                need = std::max(need, fm.horizontalAdvance(text) + 2);
                // Whole in its column, and the column whole in the grid.
                EXPECT_GE(grid->ColWidths(c), fm.horizontalAdvance(text) + 2)
                    << c << ' ' << r << ' ' << text.toStdString();
                EXPECT_EQ(grid->CellRect(c, r).width(), grid->ColWidths(c)) << c << ' ' << r;
            }
            needed += need;
        }
        // What the box scrolls to at its far right shows the grid's right edge.
        box->horizontalScrollBar()->setValue(box->horizontalScrollBar()->maximum());
        QCoreApplication::processEvents();
        const int right = grid->mapTo(box->viewport(), QPoint(grid->width(), 0)).x();
        EXPECT_LE(right, box->viewport()->width());
        box->horizontalScrollBar()->setValue(0);
        if (grid == ui.ItogiGrid) {
            EXPECT_GT(needed, box->viewport()->width()) << "the box too narrow for the debts totals";
        }
    }

    // A cell narrower than its text paints nothing beside it.
    TDrawGrid* totals = ui.ItogiGrid;
    const QColor untouched(Qt::magenta);
    for (int r = 0; r < totals->RowCount(); ++r)
        for (int c = 0; c < totals->ColCount(); ++c) {
            if (ItogiObject().TotalsCellText(c, r).isEmpty())
                continue;
            QImage image(120, 3 * totals->RowHeights(r), QImage::Format_RGB32);
            image.fill(untouched);
            const QRect cell(40, totals->RowHeights(r), 6, totals->RowHeights(r));
            {
                QPainter painter(&image);
                painter.setFont(totals->font());
                totals->OnDrawCell(totals, painter, c, r, cell, 0);
            }
            int outside = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (!cell.contains(x, y) && image.pixelColor(x, y) != untouched)
                        ++outside;
            EXPECT_EQ(outside, 0) << c << ' ' << r;
        }
}

// The purses tab: the purse total stands 50 pixels right of the base purse
// box where it fits, and whole, clear of the box, the check box and the
// grid, in a narrow window.
TEST_F(WindowLayout, ThePurseTotalIsWholeInANarrowWindow)
{
    WriteBase();
    WriteTable(Base(U(u"purse")),
               {{U(u"рубль"), U(u"1"), U(u"121350"), U(u"1")}, {U(u"евро"), U(u"90"), U(u"10"), U(u"0")}});
    Start();
    Key(Qt::Key_F7);
    MyTypeUi().TabBase->TabBar()->setCurrentIndex(2);
    Settle();
    TLabelW* total = MyTypeUi().PurseTotalLabel;
    ASSERT_TRUE(total);
    ASSERT_EQ(total->TextW(), U(u"Общая сумма в кошельке : 122250 (рубль)"));
    const QWidget* box = Main()->BasesPage.Panel.Box;
    for (const int width : {1100, 700}) {
        SCOPED_TRACE(width);
        Main()->resize(width, Main()->height());
        Settle();
        ASSERT_TRUE(total->isVisible());
        if (width == 1100) {
            EXPECT_EQ(total->x(), box->x() + box->width() + 50);
        }
        EXPECT_TRUE(CutTexts(Main()).filter(total->TextW()).isEmpty()) << CutTexts(Main()).join(u'|').toStdString();
        for (const QWidget* other : {box, static_cast<const QWidget*>(MyTypeUi().PurseCheckBox.data()),
                                     static_cast<const QWidget*>(GridOf(My().PurseView.Grid))})
            EXPECT_FALSE(total->geometry().intersects(other->geometry())) << other->metaObject()->className();
    }
}
