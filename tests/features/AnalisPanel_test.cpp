// The analysis page driven through its widgets on a small state ("today" is
// 15.03.2024, the period March 2024): the nine modes, the formats, the chart
// kinds, sorting by a title click, the hint, the names chooser and the
// settings. Pictures of the page with each chart kind go to test-artifacts.

#include "../model_ui/ModelUiFixture.h"
#include "../ui/UiTestUtils.h"

#include "AnalisNameChooser.h"
#include "AnalisPanel.h"
#include "LabelW.h"
#include "ModelTexts.h"
#include "PelmarkGraph.h"
#include "SaveLoadBase.h"
#include "kdIniFile.h"
#include "kdTextLiteral.h"
#include "uiSeams.h"
#include "vclControls.h"
#include "vclForms.h"
#include "vclGrids.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <numeric>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace modeltest;

namespace {

const QString Ruble = QStringLiteral("рубль");
const QString LongName = QStringLiteral("Бензин и масло для поездки на дачу к родственникам");

class AnalisPageTest : public TUiStateTest {
protected:
    AnalisPageTest()
    {
        SetPurses({{Ruble, "1", "0", "1"}, {"доллар", "2", "0", ""}});
        // date, kind, name, sum, purse, note, user
        SetView(TagRashod, {{"02.03.2024", "Еда", "Хлеб", "10", Ruble, "к ужину", ""},
                            {"03.03.2024", "Еда", "Сыр", "30,5", Ruble, "", ""},
                            {"05.03.2024", "Дом", "Свет", "100", "доллар", "счёт", ""},
                            {"07.03.2024", "Авто", LongName, "45", Ruble, "", ""},
                            {"10.02.2024", "Еда", "Хлеб", "999", Ruble, "", ""}});
        // date, kind, sum, purse, note, user
        SetView(TagDohod, {{"01.03.2024", "Зарплата", "1000", Ruble, "аванс", ""},
                           {"15.03.2024", "Премия", "250", Ruble, "", ""}});
        // kind, name, from, to, sum, purse, note, user
        SetView(TagPlan, {{"Еда", "Хлеб", "01.03.2024", "31.03.2024", "50", Ruble, "", ""},
                          {"Одежда", "Пальто", "01.03.2024", "31.03.2024", "20", Ruble, "", ""}});
        SetView(TagPlanDohod, {});
        Ui().SelectedCellColor = int(0xF0CAA6);      // as the main window sets them
        Ui().SelectedCellFontColor = int(0xE0E0E0);
        My().VidRashodView.Table = MakeRef<TMemTable>();
        Fill(My().VidRashodView.Table.get(), {{"Еда", "Хлеб", "Сыр"}, {"Дом", "Свет"}, {"Авто", LongName}});

        // Icons for the chooser's two buttons.
        QDir(FIcons.path()).mkpath(QStringLiteral("Icons"));
        QImage icon(16, 16, QImage::Format_RGB32);
        icon.fill(Qt::darkGreen);
        icon.save(FIcons.filePath(QStringLiteral("Icons/selected.bmp")), "BMP");
        icon.save(FIcons.filePath(QStringLiteral("Icons/noselected.bmp")), "BMP");

        FMain = std::make_unique<TVclForm>();
        FMain->resize(1100, 700);
        FToolBar = new QWidget(FMain.get());
        FToolBar->setGeometry(100, 0, 1000, 30);
        FNotebook = new QWidget(FMain.get());
        FNotebook->setGeometry(100, 140, 1000, 560);
        FChart = new QWidget(FNotebook);
        FChart->setGeometry(0, 0, 1000, 558);
        FNoData = new TLabelW(FChart);
        FNoData->move(0, 250);
        FCaption = new TLabelW(FMain.get());
        FCaption->move(100, 120);
        FHost.MainForm = FMain.get();
        FHost.TopParent = FMain.get();
        FHost.TopReference = FToolBar;
        FHost.ChartPanel = FChart;
        FHost.NoDataLabel = FNoData;
        FHost.Notebook = FNotebook;
        FHost.CaptionLabel = FCaption;
        FHost.IconFolder = FIcons.path();
        FHost.LayoutAroundPage = [this] { ++FLayouts; };
        FPage = std::make_unique<TAnalisClass>();
        FPage->BuildNameChooser(FHost);
        FPage->BuildAnalysisPanel(FHost);
        FPage->TopPanel()->show();
        FMain->show();
        FPage->ApplySettings(TAnalisSettings{"01.03.2024", "31.03.2024", T(ModelTexts::AnalisModeItems[0]),
                                             T(ModelTexts::AnalisFormatItems[0]),
                                             T(ModelTexts::AnalisChartKindItems[0])});
    }

    TAnalisClass& Page() { return *FPage; }
    TDrawGrid& Grid() { return *Page().ResultGrid(); }
    TAnalisChoiceForm& Chooser() { return *Page().ChoiceForm(); }

    QStringList Keys() const
    {
        QStringList keys;
        for (int i = 0; i < FPage->Result().DataRowCount(); ++i)
            keys << FPage->Result().Rows[i][1];
        return keys;
    }

    // A press on the grid's title row over a column, at a given offset in it
    // (two presses at one spot would make a double click).
    void ClickTitle(int col, int offset = 0)
    {
        const QRect r = Grid().CellRect(col, 0);
        QTest::mouseClick(Grid().Viewport(), Qt::LeftButton, {}, r.center() + QPoint(offset, 0));
    }

    void MoveMouse(QWidget* w, QPoint at)
    {
        QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &move);
    }

    QTemporaryDir FIcons;
    std::unique_ptr<TVclForm> FMain;
    QWidget* FToolBar = nullptr;
    QWidget* FNotebook = nullptr;
    QWidget* FChart = nullptr;
    TLabelW* FNoData = nullptr;
    TLabelW* FCaption = nullptr;
    TAnalisHost FHost;
    int FLayouts = 0;
    std::unique_ptr<TAnalisClass> FPage;
};

// Each mode chosen in its box: the grid, the view record the export reads,
// the caption, the chart or the no-data text.
TEST_F(AnalisPageTest, ModesFillGridViewAndChart)
{
    const struct {
        int Mode;
        int Rows;  // data rows; 0: no data
        const char* FirstKey;
    } cases[] = {
        // Names: every box ticked; a plan's pair that is in no kind row is no pair.
        {amNames, 4, "Дом , Свет"}, {amIncomeKinds, 2, "Зарплата"}, {amPlans, 4, "Еда"},
        {amIncomePlans, 0, ""},     {amExpenseNotes, 2, "счёт"},   {amIncomeNotes, 1, "аванс"},
        {amPlanNotes, 0, ""},       {amIncomePlanNotes, 0, ""},    {amKinds, 4, "Дом"},
    };
    const double march1 = Serial("01.03.2024");
    const double march31 = Serial("31.03.2024");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.Mode);
        const int computed = Page().ComputeCount();
        Page().ModeCombo->setCurrentIndex(c.Mode);  // as the user chooses it
        if (c.Mode == amNames) {
            // The chooser opens instead; everything is ticked, "Принять" computes.
            ASSERT_TRUE(Chooser().isVisible());
            EXPECT_FALSE(FMain->isEnabled());
            EXPECT_EQ(Page().ComputeCount(), computed);
            Chooser().AcceptButton->click();
            EXPECT_FALSE(Chooser().isVisible());
            EXPECT_TRUE(FMain->isEnabled());
        }
        EXPECT_EQ(Page().ComputeCount(), computed + 1);

        const TAnalysisResult& r = Page().Result();
        EXPECT_EQ(r.DataRowCount(), c.Rows);
        EXPECT_EQ(Grid().ColCount(), c.Mode <= amPlans ? 5 : 3);
        EXPECT_EQ(FCaption->TextW(), AnalysisCaption(c.Mode, march1, march31));
        // The view record holds what the grid shows, for the export and the save.
        const TDataGrid& view = My().AnalisView;
        EXPECT_EQ(view.Tag, TagAnalis);
        EXPECT_EQ(view.FileName, QStringLiteral("analis_grid"));
        EXPECT_EQ(view.SumCol, 10);
        EXPECT_EQ(Rows(view.Table.get()), QList<QStringList>(r.Rows.begin(), r.Rows.end()));
        EXPECT_EQ(view.Captions, AnalysisCaptions(c.Mode, false));
        EXPECT_EQ(GridOf(view.Grid), &Grid());
        if (c.Rows == 0) {
            EXPECT_FALSE(Page().Graph()->isVisible());
            EXPECT_FALSE(Page().GridPanel()->isVisible());
            EXPECT_EQ(Grid().RowCount(), 2);
            EXPECT_EQ(FNoData->TextW(), T(ModelTexts::AnalisTitles[c.Mode]) + T(ModelTexts::AnalisNoData));
            // Centred in the notebook.
            EXPECT_NEAR(FNoData->x() + FNoData->width() / 2, FNotebook->width() / 2, 1);
            continue;
        }
        EXPECT_EQ(r.Rows[0][1], QString::fromUtf8(c.FirstKey));
        EXPECT_EQ(Grid().RowCount(), c.Rows + 2);
        EXPECT_EQ(view.RowMap.size(), size_t(c.Rows + 2));
        EXPECT_TRUE(FNoData->TextW().isEmpty());
        ASSERT_TRUE(Page().Graph()->isVisible());
        EXPECT_TRUE(Page().GridPanel()->isVisible());
        // The chart has a point per row worth something, labelled key: amount.
        EXPECT_EQ(Page().Graph()->Graph().PointLabels[1], r.Rows[0][1] + ": " + r.Rows[0][2]);
        EXPECT_EQ(Page().Graph()->Values().At(1, 1), double(AnalysisFieldValue(r.Rows[0][2])));
        // Chart and grid share the lower panel; the columns come in units.
        EXPECT_EQ(Page().Graph()->geometry(), QRect(0, 0, 600, 558));
        EXPECT_EQ(Page().GridPanel()->geometry(), QRect(600, 0, 400, 556));
        // The units, less what a narrow first column needs for "№/цвет".
        const std::vector<int> units = AnalysisColumnWidths(c.Mode, Grid().width(), 0);
        int sum = 0;
        for (size_t col = 0; col < units.size(); ++col) {
            sum += Grid().ColWidths(int(col));
            EXPECT_GE(Grid().ColWidths(int(col)),
                      Grid().fontMetrics().horizontalAdvance(r.Captions.value(int(col))) + 8)
                << col;
        }
        EXPECT_EQ(sum, std::accumulate(units.begin(), units.end(), 0));
        EXPECT_GE(Grid().ColWidths(1), units[1] - 20);
    }
    EXPECT_GT(FLayouts, 0) << "the main window's layout rule runs before the chart is fitted";

    // The period is a choice too: a day less in the end picker recomputes.
    const int computed = Page().ComputeCount();
    Page().DateTo()->setDate(QDate(2024, 3, 6));
    EXPECT_EQ(Page().ComputeCount(), computed + 1);
    EXPECT_EQ(Keys(), (QStringList{"Дом", "Еда", "Одежда"}));  // the fuel of the 7th is out
}

// Formats recompute; the chart kind is the picture only. Each kind is kept
// as a picture of the page.
TEST_F(AnalisPageTest, FormatsAndChartKinds)
{
    Page().FormatCombo->setCurrentIndex(1);
    ASSERT_TRUE(Page().IsPercent());
    EXPECT_EQ(Page().ResultCellText(0, 4), QStringLiteral("Выполнено"));
    EXPECT_EQ(Page().ResultCellText(1, 2), QStringLiteral("70,05%"));  // Дом: 200 of 285,5
    EXPECT_EQ(Page().ResultCellText(3, 4), QStringLiteral("81%"));     // Еда: 40,5 of a plan of 50
    Page().FormatCombo->setCurrentIndex(0);
    EXPECT_EQ(Page().ResultCellText(1, 2), QStringLiteral("200"));
    EXPECT_EQ(Page().ResultCellText(0, 4), QStringLiteral("Разница"));

    const struct {
        int Kind;
        int GraphType;
        const char* Picture;
    } kinds[] = {{1, gtBars, "analis_page_bars.png"}, {2, gtLines, "analis_page_lines.png"},
                 {0, gtPie, "analis_page_pie.png"}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.Picture);
        // Chosen in the box: the chart shows that kind.
        Page().ChartKindCombo->setCurrentIndex(k.Kind);
        QApplication::processEvents();
        EXPECT_EQ(Page().Graph()->Graph().GraphType, k.GraphType);
        const QImage page = FMain->grab().toImage();
        EXPECT_TRUE(page.save(uitest::ArtifactPath(QString::fromUtf8(k.Picture))));
        // Column 0 of a row shows the pie's colour of its point, and only in
        // the pie (row 2: row 1 holds the current cell).
        const QRect cell = Grid().CellRect(0, 2);
        const QImage grid = Grid().grab().toImage();
        const QPoint spot = Grid().Viewport()->mapTo(&Grid(), cell.bottomRight() - QPoint(3, 3));
        const QColor expected = k.Kind == 0 ? ToQColor(Page().Graph()->ColorList().at(2)) : QColor(Qt::white);
        EXPECT_EQ(grid.pixelColor(spot), expected);
    }

    // Switching the kind alone (the list closing) redraws without computing.
    const int computed = Page().ComputeCount();
    Page().ChartKindCombo->SetItemIndex(1);
    Page().ChartKindChange();
    EXPECT_EQ(Page().Graph()->Graph().GraphType, gtBars);
    Page().ChartKindCombo->SetItemIndex(0);
    Page().ChartKindChange();
    EXPECT_EQ(Page().Graph()->Graph().GraphType, gtPie);
    EXPECT_EQ(Page().ComputeCount(), computed);

    // Resizing the lower panel lays chart and grid out again, nothing recomputed.
    FChart->resize(800, 400);
    EXPECT_EQ(Page().Graph()->geometry(), QRect(0, 0, 480, 400));
    EXPECT_EQ(Page().GridPanel()->geometry(), QRect(480, 0, 320, 398));
    EXPECT_EQ(Grid().geometry(), QRect(0, 0, 320, 395));
    EXPECT_EQ(Page().Graph()->Picture().size(), QSize(480, 400));
    EXPECT_EQ(Page().ComputeCount(), computed);
    // The top panel follows the tool bar it was placed by.
    FToolBar->setGeometry(120, 0, 900, 30);
    EXPECT_EQ(Page().TopPanel()->x(), 120);
    EXPECT_EQ(Page().TopPanel()->width(), 900);
}

// A title click sorts the result by that column, numbers as numbers (the
// shares with their "%"), and grid, view record and chart keep one order.
TEST_F(AnalisPageTest, TitleClickSortsTheGrid)
{
    Page().FormatCombo->setCurrentIndex(1);
    ASSERT_EQ(Keys(), (QStringList{"Дом", "Авто", "Еда", "Одежда"}));  // 70,8% 15,93% 14,34% 0%

    const struct {
        int Column;
        int Offset;
        const char* Keys;
    } clicks[] = {
        {2, -10, "Одежда|Еда|Авто|Дом"},  // already by shares descending: now ascending
        {2, 10, "Дом|Авто|Еда|Одежда"},   // again: descending
        {1, -10, "Авто|Дом|Еда|Одежда"},  // another column: ascending
        {3, 10, "Авто|Дом|Одежда|Еда"},   // plans 0, 0, 20, 50
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.Keys);
        ClickTitle(c.Column, c.Offset);
        EXPECT_EQ(Keys().join(u'|'), QString::fromUtf8(c.Keys));
        const TAnalysisResult& r = Page().Result();
        EXPECT_EQ(r.Rows.last()[1], QStringLiteral("Итого:"));
        EXPECT_EQ(Rows(My().AnalisView.Table.get()), QList<QStringList>(r.Rows.begin(), r.Rows.end()));
        // Row i is point i + 1 of the chart again.
        for (int i = 0; i < r.DataRowCount(); ++i) {
            EXPECT_EQ(r.Rows[i][0], QString::number(i + 1));
            if (AnalysisFieldValue(r.Rows[i][2]) != 0) {
                EXPECT_EQ(Page().Graph()->Graph().PointLabels[size_t(i + 1)], r.Rows[i][1] + ": " + r.Rows[i][2]);
            }
        }
    }
}

// The hint shows a cut text in full over its cell and goes on a scroll.
TEST_F(AnalisPageTest, HintShowsCutTexts)
{
    Page().ModeCombo->setCurrentIndex(amNames);
    Chooser().AcceptButton->click();
    const QStringList keys = Keys();
    const int row = int(keys.indexOf("Авто , " + LongName)) + 1;
    ASSERT_GT(row, 0);
    QWidget* viewport = Grid().Viewport();
    const QRect cell = Grid().CellRect(1, row);
    MoveMouse(viewport, cell.center());
    ASSERT_TRUE(Page().HintPanel()->isVisibleTo(&Grid()));
    EXPECT_EQ(Page().HintLabel()->TextW(), "Авто , " + LongName);
    EXPECT_EQ(Page().HintPanel()->pos(), cell.topLeft());
    EXPECT_GT(Page().HintPanel()->width(), cell.width());
    // A text that fits, the number column and the totals row show none.
    for (const QPoint at : {Grid().CellRect(1, 1).center(), Grid().CellRect(0, row).center(),
                            Grid().CellRect(1, keys.size() + 1).center()}) {
        MoveMouse(viewport, at);
        EXPECT_FALSE(Page().HintPanel()->isVisibleTo(&Grid()));
    }
    MoveMouse(viewport, cell.center());
    ASSERT_TRUE(Page().HintPanel()->isVisibleTo(&Grid()));
    Page().ResultTopLeftChanged();
    EXPECT_FALSE(Page().HintPanel()->isVisibleTo(&Grid()));
}

// The chooser: kinds and names, a kind ticking its names, the two buttons,
// "Принять" filtering the names, "Отмена" and closing bringing the mode back.
TEST_F(AnalisPageTest, NameChooser)
{
    Page().ModeCombo->setCurrentIndex(amExpenseNotes);
    const int computed = Page().ComputeCount();
    Page().ModeCombo->setCurrentIndex(amNames);
    TAnalisChoiceForm& form = Chooser();
    ASSERT_TRUE(form.isVisible());
    EXPECT_FALSE(FMain->isEnabled());
    EXPECT_EQ(form.windowTitle(), T(ModelTexts::AnalisChooserCaption));
    EXPECT_FALSE(form.SelectButton->icon().isNull());
    EXPECT_FALSE(form.DeselectButton->icon().isNull());
    ASSERT_EQ(form.KindChecks().size(), 3u);
    ASSERT_EQ(form.NameChecks().size(), 4u);
    QStringList names;
    for (size_t i = 0; i < form.NameChecks().size(); ++i) {
        names << form.NameChecks()[i]->text() + "/" + QString::number(form.NameTag(i));
        EXPECT_TRUE(form.NameChecks()[i]->isChecked());
    }
    EXPECT_EQ(names, (QStringList{"Хлеб/1", "Сыр/1", "Свет/2", LongName + "/3"}));
    EXPECT_TRUE(form.grab().save(uitest::ArtifactPath("analis_chooser.png")));
    // The lists share the width, the buttons sit under them.
    EXPECT_EQ(form.KindBox->x(), 5);
    EXPECT_EQ(form.KindBox->width(), form.NameBox->width());
    EXPECT_EQ(form.NameBox->geometry().right() + 1, form.width() - 5);
    EXPECT_EQ(form.AcceptButton->geometry().bottom() + 1, form.height() - 20);
    EXPECT_EQ(form.KindBox->geometry().bottom() + 1, form.AcceptButton->y() - 20);

    // Unticking a kind unticks its names.
    QTest::mouseClick(form.KindChecks()[0], Qt::LeftButton, {}, QPoint(6, form.KindChecks()[0]->height() / 2));
    EXPECT_FALSE(form.KindChecks()[0]->isChecked());
    EXPECT_FALSE(form.NameChecks()[0]->isChecked());
    EXPECT_FALSE(form.NameChecks()[1]->isChecked());
    EXPECT_TRUE(form.NameChecks()[2]->isChecked());
    EXPECT_EQ(form.TickedNames(), (QSet<QString>{NameFilterKey("Дом", "Свет"), NameFilterKey("Авто", LongName)}));
    EXPECT_EQ(Page().ComputeCount(), computed);
    form.AcceptButton->click();
    EXPECT_EQ(Page().ComputeCount(), computed + 1);
    EXPECT_TRUE(FMain->isEnabled());
    // Only ticked pairs count; a plan's pair missing from the kinds is no pair.
    EXPECT_EQ(Keys(), (QStringList{"Дом , Свет", "Авто , " + LongName}));

    // The two buttons untick and tick everything.
    form.DeselectButton->click();
    for (QCheckBox* c : form.NameChecks())
        EXPECT_FALSE(c->isChecked());
    form.SelectButton->click();
    for (QCheckBox* c : form.KindChecks())
        EXPECT_TRUE(c->isChecked());

    // "Отмена": the mode before comes back, nothing computed.
    Page().ModeCombo->setCurrentIndex(amExpenseNotes);
    const int beforeCancel = Page().ComputeCount();
    Page().ModeCombo->setCurrentIndex(amNames);
    ASSERT_TRUE(form.isVisible());
    form.CancelButton->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(FMain->isEnabled());
    EXPECT_EQ(Page().ModeCombo->ItemIndex(), amExpenseNotes);
    EXPECT_EQ(Page().ComputeCount(), beforeCancel);

    // Closing the window: the same, and the boxes are gone, so the names
    // mode then counts every name.
    Page().ModeCombo->setCurrentIndex(amNames);
    ASSERT_TRUE(form.isVisible());
    form.close();
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(FMain->isEnabled());
    EXPECT_EQ(Page().ModeCombo->ItemIndex(), amExpenseNotes);
    EXPECT_TRUE(form.KindChecks().empty());
    EXPECT_FALSE(form.HasNameChecks());
    Page().ModeCombo->SetItemIndex(amNames);
    Page().ComputeAnalysis();
    EXPECT_EQ(Keys().size(), 5);
}

// A box taking the focus turns blue and becomes its list's current box; one
// losing it turns red. Activation puts the focus on each list's first box.
TEST_F(AnalisPageTest, ChooserFocusColours)
{
    Page().ModeCombo->setCurrentIndex(amNames);
    TAnalisChoiceForm& form = Chooser();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QApplication::processEvents();
    ASSERT_EQ(form.CurrentKind(), form.KindChecks().front());
    ASSERT_EQ(form.CurrentName(), form.NameChecks().front());
    const QColor blue(0, 0, 255);
    const QColor red(255, 0, 0);
    EXPECT_EQ(form.KindChecks().front()->palette().color(QPalette::WindowText), red);
    EXPECT_EQ(form.NameChecks().front()->palette().color(QPalette::WindowText), blue);
    form.KindChecks()[1]->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(form.CurrentKind(), form.KindChecks()[1]);
    EXPECT_EQ(form.KindChecks()[1]->palette().color(QPalette::WindowText), blue);
    EXPECT_EQ(form.NameChecks().front()->palette().color(QPalette::WindowText), red);
    form.CancelButton->click();
}

// Settings go out and come back, through the values the settings host
// passes around, without running a handler: nothing is computed and the
// chooser does not open for the names mode. (Reading and writing the
// settings file's "Analis" section is the settings loader's.)
TEST_F(AnalisPageTest, SettingsRoundTripWithoutHandlers)
{
    const TAnalisSettings chosen{"05.02.2024", "20.02.2024", T(ModelTexts::AnalisModeItems[amNames]),
                                 T(ModelTexts::AnalisFormatItems[1]), T(ModelTexts::AnalisChartKindItems[2])};
    Page().ApplySettings(chosen);
    EXPECT_EQ(Page().CurrentSettings(), chosen);
    TSettingsValues values;
    Page().CollectSettings(values);
    EXPECT_EQ(values.Vid, chosen.Vid);
    EXPECT_EQ(values.DataS, chosen.DataS);

    // Back to the first items, then applied again.
    Page().ApplySettings(TAnalisSettings{"01.03.2024", "31.03.2024", "", "", ""});
    EXPECT_EQ(Page().ModeCombo->ItemIndex(), 0);
    EXPECT_FALSE(Page().IsPercent());
    Page().ApplySettings(values);
    EXPECT_EQ(Page().CurrentSettings(), chosen);
    EXPECT_TRUE(Page().IsPercent());
    EXPECT_EQ(Page().ComputeCount(), 0);
    EXPECT_FALSE(Chooser().isVisible());
    EXPECT_TRUE(FMain->isEnabled());

    // What a settings file may hold instead.
    const struct {
        const char* Key;
        const char* Value;
        const char* Expected;
    } cases[] = {
        {"DataS", "31.02.2024", "05.02.2024"},      // no date: the picker keeps its day
        {"DataDo", "", "20.02.2024"},               // nothing: the same
        {"Vid", "Анализ всего", "Видам расходов"},  // no item: the first
        {"VidChart", "", "Круговая"},               // nothing: the first
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Key << "=" << c.Value);
        Page().ApplySettings(chosen);
        TSettingsValues stored = values;
        const QString key = QString::fromUtf8(c.Key);
        QString& field = key == "DataS"    ? stored.DataS
                         : key == "DataDo" ? stored.DataDo
                         : key == "Vid"    ? stored.Vid
                                           : stored.VidChart;
        field = QString::fromUtf8(c.Value);
        Page().ApplySettings(stored);
        const TAnalisSettings now = Page().CurrentSettings();
        const QString got = key == "DataS" ? now.DataS : key == "DataDo" ? now.DataDo : key == "Vid" ? now.Vid : now.VidChart;
        EXPECT_EQ(got, QString::fromUtf8(c.Expected));
    }
    EXPECT_EQ(Page().ComputeCount(), 0);
    EXPECT_FALSE(Chooser().isVisible());
}

// The pie refuses negative values with a message, told once per choice of
// period, mode and format, not on every redraw.
TEST_F(AnalisPageTest, PieRefusalIsToldOnce)
{
    TScriptedMessageBox boxes;
    TTableRow* refund = AppendEmptyRow(My().RashodView.Table.get(), 7);
    for (const auto& [field, text] : std::vector<std::pair<int, QString>>{
             {0, "08.03.2024"}, {1, "Возврат"}, {2, "Чек"}, {3, "-300"}, {4, Ruble}})
        WriteField(refund, field, text);
    Page().ComputeAnalysis();
    EXPECT_EQ(boxes.Records().size(), 1u);
    EXPECT_NE(Page().Graph()->Graph().GraphType, gtPie);
    Page().DrawChart();
    FChart->resize(900, 500);
    Page().ComputeAnalysis();  // the page shown again: the same choice
    EXPECT_EQ(boxes.Records().size(), 1u);
    Page().DateFrom()->setDate(QDate(2024, 3, 2));  // another period
    EXPECT_EQ(boxes.Records().size(), 2u);
    Page().ChartKindChange();  // the pie asked for again
    EXPECT_EQ(boxes.Records().size(), 3u);
    // Bars and lines show negative values.
    Page().ChartKindCombo->setCurrentIndex(1);
    QApplication::processEvents();
    EXPECT_EQ(Page().Graph()->Graph().GraphType, gtBars);
    EXPECT_EQ(boxes.Records().size(), 3u);
}

// Without icon files the chooser's buttons have no glyph.
TEST_F(AnalisPageTest, MissingIconsLeaveNoGlyph)
{
    QTemporaryDir empty;
    TAnalisHost host = FHost;
    host.IconFolder = empty.path();
    TAnalisClass other;
    other.BuildNameChooser(host);
    EXPECT_TRUE(other.ChoiceForm()->SelectButton->icon().isNull());
    EXPECT_TRUE(other.ChoiceForm()->DeselectButton->icon().isNull());
}

} // namespace
