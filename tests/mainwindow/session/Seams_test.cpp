// The program's seams as the running program fills them: the settings host,
// the table saver of the hand-offs, the hooks of the lower units.

#include "SessionFixture.h"

#include "../../common/FaultyDisk.h"

#include "ArhiveUnit.h"
#include "FilterFormUnit.h"
#include "HandOffFiles.h"
#include "MenuUnit.h"
#include "MyTypeUi.h"
#include "ProgramSeams.h"
#include "PurseUnit.h"

#include "LabelW.h"
#include "vclGrids.h"

#include <QCheckBox>
#include <QMenu>
#include <QScreen>

#include <numeric>

using namespace sessiontest;

namespace {

class Seams : public SessionTest {};

TEST_F(Seams, TheSettingsFileIsAppliedToTheWindowAndThePanels)
{
    WriteBase();
    // The program's form of the file: UTF-8 with its mark.
    testutil::WriteText(Base(U(u"Corvello.ini")),
                        "\xEF\xBB\xBF[MainForm]\r\nMaximized=0\r\nWidth=1100\r\nHeight=800\r\nLeft=40\r\nTop=30\r\n"
                        "[Analis]\r\nDataS=01.01.2024\r\nDataDo=31.01.2024\r\nVid=Видам доходов\r\n"
                        "Format=Процентный\r\nVidChart=нет такого\r\n"
                        "[PurseDefaultCheckBox]\r\nDefault=0\r\n[LowerPanel]\r\nHeight=300\r\n");
    Start();
    EXPECT_FALSE(Main()->isMaximized());
    EXPECT_EQ(Main()->frameGeometry(), QRect(40, 30, 1100, 800));
    EXPECT_EQ(Main()->Panel1->height(), 300);
    EXPECT_EQ(Main()->Panel1->y(), Main()->MainNotebook->y() + Main()->MainNotebook->height());
    const TAnalysisChoices& a = session->Seams().Analysis();
    EXPECT_EQ(a.DataS, U(u"01.01.2024"));
    EXPECT_EQ(a.Vid, U(u"Видам доходов"));
    EXPECT_TRUE(a.Percent());
    EXPECT_EQ(a.VidChart, U(u"Круговая")) << "a text that is no item gives the first item";
    EXPECT_FALSE(MyTypeUi().PurseCheckBox->isChecked());
}

TEST_F(Seams, AStoredPlaceOffTheScreenIsPulledBackAndALowPanelRaised)
{
    WriteBase();
    testutil::WriteText(Base(U(u"Corvello.ini")), "[MainForm]\r\nMaximized=0\r\nWidth=900\r\nHeight=700\r\n"
                                                  "Left=-5000\r\nTop=9000\r\n[LowerPanel]\r\nHeight=100\r\n");
    Start();
    const QRect screen = Main()->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(Main()->frameGeometry())) << "on the screen";
    EXPECT_EQ(Main()->frameGeometry().size(), QSize(900, 700));
    EXPECT_EQ(Main()->Panel1->height(), 250);
}

TEST_F(Seams, StoredColumnWidthsThatFitAreKept)
{
    WriteBase();
    testutil::WriteText(Base(U(u"Corvello.ini")),
                        "[MainForm]\r\nMaximized=0\r\nWidth=1100\r\nHeight=800\r\nLeft=40\r\nTop=30\r\n"
                        "[RashodGridWidthCol]\r\n0=80\r\n1=120\r\n2=130\r\n3=70\r\n4=70\r\n5=200\r\n6=90\r\n"
                        "[DohodGridWidthCol]\r\n0=5000\r\n1=1\r\n2=1\r\n3=1\r\n4=1\r\n5=1\r\n");
    Start();
    // Read again on its own (the page layout may refit afterwards).
    SaveLoadBase().LoadSettings();
    EXPECT_EQ(My().RashodView.ColWidths, (std::vector<int>{80, 120, 130, 70, 70, 200, 90}))
        << "they fit the window less the page panel";
    // Wider than the window: the weights apply.
    ASSERT_EQ(My().DohodView.ColWidths.size(), 6u);
    const int sum = std::accumulate(My().DohodView.ColWidths.begin(), My().DohodView.ColWidths.end(), 0);
    EXPECT_LE(sum, GridOf(My().DohodView.Grid)->width());
    EXPECT_EQ(My().DohodView.ColWidths[1], 2 * My().DohodView.ColWidths[0]) << "weights 1 2 1 1 2 2";
}

TEST_F(Seams, AHandOffNeverWritesATableThatCouldNotBeRead)
{
    WriteBase();
    const QByteArray expenses = testutil::ReadText(Base(U(u"rashod")));
    auto disk = MakeRef<testutil::TFaultyDisk>();
    disk->UnreadablePath = Base(U(u"rashod"));
    {
        testutil::TApiGuard guard(disk);
        Start();
    }
    boxes.Clear();
    TDataGrid& view = My().RashodView;
    TTableRow* input = view.Table->GetRow(view.Table->RowCount() - 1);
    WriteField(input, 1, U(u"Дом"));
    WriteField(input, 2, U(u"газ"));
    EXPECT_FALSE(SaveShownTable(view, TableFilePath(view))) << "an export or print hands nothing over";
    EXPECT_EQ(testutil::ReadText(Base(U(u"rashod"))), expenses);

    // A readable table is written through the same rule: complete rows only;
    // the input row stays in memory.
    const int32_t rows = My().DohodView.Table->RowCount();
    EXPECT_TRUE(SaveShownTable(My().DohodView, TableFilePath(My().DohodView)));
    EXPECT_EQ(ReadTable(Base(U(u"dohod"))).size(), 1);
    EXPECT_EQ(My().DohodView.Table->RowCount(), rows);
}

TEST_F(Seams, TheLowerUnitsReachTheRunningWindow)
{
    WriteBase();
    Start();
    // The backup's host shows pages and sets the caption.
    Host<IArhiveHost>().ShowPage(PageDohod);
    EXPECT_EQ(Page(), PageDohod);
    Host<IArhiveHost>().SetUserCaption(U(u"Петр"));
    EXPECT_EQ(Main()->windowTitle(), U(u" Tolvaria      Пользователь: Петр"));
    Host<IArhiveHost>().ShowWaitPanel(U(u"Ждите"));
    EXPECT_FALSE(Main()->isEnabled());
    // The wait panel: the text's width + 50, centred across, 50 px above the middle.
    const TLabelW* waitText = nullptr;
    for (const TLabelW* label : Main()->findChildren<TLabelW*>())
        if (label->TextW() == U(u"Ждите"))
            waitText = label;
    ASSERT_TRUE(waitText);
    const QWidget* wait = waitText->parentWidget();
    EXPECT_EQ(wait->width(), waitText->width() + 50);
    EXPECT_EQ(wait->x(), (Main()->width() - wait->width()) / 2);
    EXPECT_EQ(wait->y(), (Main()->height() - wait->height()) / 2 - 50);
    Host<IArhiveHost>().HideWaitPanel();
    EXPECT_TRUE(Main()->isEnabled());
    // The sort hook checks the Sort menu's items.
    QMenu* sort = Main()->TopMenus[3];
    for (int i = 0; i < 3; ++i)
        sort->addAction(QString::number(i))->setCheckable(true);
    sort->addAction(U(u"В обратном порядке"));
    Host<ISortHost>().CheckSortMenu(1, true);
    EXPECT_TRUE(sort->actions()[1]->isChecked());
    EXPECT_FALSE(sort->actions()[0]->isChecked());
    EXPECT_TRUE(sort->actions()[3]->isChecked());
    // The filter's caption goes to the page title.
    Host<IFilterHost>().ShowPageCaption(U(u"Расходы: Сегодня"));
    EXPECT_EQ(Main()->NameGridLabel->TextW(), U(u"Расходы: Сегодня"));
}

} // namespace
