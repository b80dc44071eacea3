// The kind grids on real widgets (offscreen, the window active): the pickers
// beside a table (Enter, a double click, the drag onto the table with the
// mouse, type-ahead, title clicks) and the kind grids of the bases page
// (editing names in place, Delete, the tab switch that saves the kinds and
// closes an editor without a write, the popups, the layout). Pictures of both
// go to build/test-artifacts.

#include "../model_ui/ModelUiFixture.h"
#include "../ui/UiTestUtils.h"

#include "BaseGridUnit.h"
#include "KindGridsHost.h"
#include "KindPickerUnit.h"
#include "RashodGridUnit.h"

#include "CellLogic.h"
#include "CellPaint.h"
#include "GeneralUnit.h"
#include "SaveLoadBase.h"

#include "wpFileUtils.h"
#include "vclColors.h"
#include "vclGrids.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace modeltest;

namespace {

const QString Ruble = QStringLiteral("рубль");

// The rest of the main window, as far as the kind grids ask for it.
class TRecordingHost : public IKindGridsHost {
public:
    TRecordingHost() : FPrevious(SetKindGridsHost(this)) {}
    ~TRecordingHost() override { SetKindGridsHost(FPrevious); }

    void SetEditingSuspended(bool suspended) override { Suspended = suspended; }
    int KindWrittenIntoRow(TDataGrid& view, int gridRow, bool resort) override
    {
        Written.push_back({view.Tag, gridRow, resort});
        return gridRow;
    }
    double RememberedPlanEnd(int tag) override { return tag == TagPlan ? PlanEnd : 0; }
    void PopupKindMenu(TDrawGrid*, bool kindColumn, const QPoint&) override { Popups.push_back(kindColumn ? 1 : 0); }
    void PopupPickerMenu(TDrawGrid*, const QPoint&) override { Popups.push_back(2); }

    struct TWrite {
        int Tag, Row;
        bool Resort;
        friend bool operator==(const TWrite&, const TWrite&) = default;
    };
    bool Suspended = false;
    double PlanEnd = 0;
    std::vector<TWrite> Written;
    std::vector<int> Popups;

private:
    IKindGridsHost* FPrevious;
};

QPoint Center(TDrawGrid* grid, int col, int row)
{
    return grid->CellRect(col, row).center();
}

// A user's double click: QTest's own sends the double-click event alone.
void DoubleClick(QWidget* viewport, QPoint at)
{
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
}

// Typed characters (QTest's keyClicks takes Latin-1 only).
void Type(QWidget* widget, const QString& text)
{
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

class KindGridsTest : public TUiStateTest {
protected:
    KindGridsTest()
    {
        KindPickerUnit_Initialize();
        BaseGridUnit_Initialize();
        RashodGridUnit_Initialize();
        TMyType& my = My();
        my.DataRoot = FDir.path();
        my.BaseFolder = FDir.path() + QStringLiteral("/BASE/Base1");
        CreateFolderPath(my.BaseFolder);
        my.UserName = QStringLiteral("Иван");
        Ui().SelectedCellColor = int(0xD77800);
        Ui().SelectedCellFontColor = int(0xE0E0E0);
        my.EnsureTotalsTables();
        SetPurses({{Ruble, "1", "1000", "1"}});

        my.VidRashodView.Table = MakeRef<TMemTable>();
        Fill(my.VidRashodView.Table.get(), {{"Еда", "Хлеб", "Сыр", "Молоко"}, {"Дом", "Свет", "Газ"}, {"Связь"}});
        my.VidRashodView.FileName = QStringLiteral("vidrashod");
        my.VidDohodView.Table = MakeRef<TMemTable>();
        Fill(my.VidDohodView.Table.get(), {{"Работа", "Зарплата", "Премия"}, {"Прочее", "Подарок"}});
        my.VidDohodView.FileName = QStringLiteral("viddohod");

        FWindow->resize(900, 640);
        Ui().TextEdit = new QLineEdit(FWindow.get());
        Ui().NumberEdit = new QLineEdit(FWindow.get());
        Ui().TextEdit->hide();
        Ui().NumberEdit->hide();
    }
    ~KindGridsTest() override
    {
        // The grids' handlers go with the window, before the units.
        FWindow.reset();
        RashodGridUnit_Finalize();
        BaseGridUnit_Finalize();
        KindPickerUnit_Finalize();
    }

    void ShowActive()
    {
        FWindow->show();
        FWindow->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(FWindow.get()));
    }

    // A table page: the table grid on top, its picker under it.
    TDrawGrid* MakeTablePage(int tag, const QList<QStringList>& rows, int pickerTag)
    {
        TDrawGrid* table = new TDrawGrid(FWindow.get());
        table->setGeometry(0, 0, 900, 250);
        TDataGrid& view = SetView(tag, rows);
        AttachGrid(view, table);
        table->SetTag(tag);
        table->SetColCount(view.ColCount());
        table->SetFixedCols(0);
        table->OnDrawCell = [](TDrawGrid* g, QPainter& canvas, int col, int row, const QRect& rect, TGridDrawState) {
            GeneralUi().DrawCell(g, canvas, col, false, row, rect);
        };
        view.SetupDate = Serial("15.03.2024");
        My().SwitchCurrentView(&view);
        GeneralUi().ApplyColumnWeights(view);

        FPicker = new TDrawGrid(FWindow.get());
        FPicker->setGeometry(0, 300, 900, 200);
        (pickerTag == TagVidRashod ? My().VidRashodGrid : pickerTag == TagVidPlan ? My().VidPlanGrid
                                                                                  : My().VidDohodGrid) = LinkGrid(FPicker);
        KindPickerClass().AttachKindGrid(FPicker, pickerTag);
        for (int c = 0; c < FPicker->ColCount(); ++c)
            FPicker->SetColWidths(c, 150);
        return table;
    }

    QStringList Row(int tag, int gridRow) { return RowFields(My().ViewByTag(tag)->Table.get(), My().ViewByTag(tag)->TableRowOf(gridRow)); }

    QTemporaryDir FDir;
    TRecordingHost FHost;
    std::unique_ptr<QWidget> FWindow = std::make_unique<QWidget>();
    TDrawGrid* FPicker = nullptr;
};

} // namespace

// ---------------------------------------------------------------------------
// Pickers beside the tables

TEST_F(KindGridsTest, EnterWritesIntoTheCurrentRowAndOpensTheSum)
{
    TDrawGrid* table = MakeTablePage(TagRashod, {{"01.03.2024", "Дом", "Свет", "50", Ruble, "", "Петр"},
                                                 {"15.03.2024", "", "", "", "", "", ""}},
                                     TagVidRashod);
    // The row-action buttons' bar: entering a picker puts "Исправить запись" in kind mode.
    QFrame* bar = new QFrame(FWindow.get());
    bar->setGeometry(0, 600, 900, 40);
    Ui().PravkaButton = new QPushButton(bar);
    Ui().PravkaButton->setEnabled(false);
    ShowActive();
    EXPECT_EQ(FPicker->ColCount(), 3);
    EXPECT_EQ(FPicker->RowCount(), 4);
    table->SetRow(2);
    FPicker->SetFocus();
    EXPECT_EQ(ButtonTag(Ui().PravkaButton), 1);
    EXPECT_TRUE(Ui().PravkaButton->isEnabled());
    EXPECT_EQ(Ui().PopupGrid.data(), FPicker);
    EXPECT_EQ(KindPickerClass().MarkedGrid(), table);
    FPicker->SetCol(0);
    FPicker->SetRow(2);
    QTest::keyClick(FPicker, Qt::Key_Return);

    EXPECT_EQ(Row(TagRashod, 2), (QStringList{"15.03.2024", "Еда", "Сыр", "", "", "", "Иван"}));
    EXPECT_EQ(FHost.Written, (std::vector<TRecordingHost::TWrite>{{TagRashod, 2, true}}));
    // A complete row gets a new empty row under it.
    EXPECT_EQ(table->RowCount(), 4);
    EXPECT_EQ(QApplication::focusWidget(), Ui().NumberEdit.data());
    EXPECT_EQ(Ui().NumberEdit->parentWidget(), table->Viewport());
    EXPECT_EQ(table->Col(), 3);
    EXPECT_EQ(table->Row(), 2);

    // Enter writes into whatever row is current, and always stamps the user.
    table->SetRow(1);
    FPicker->SetFocus();
    FPicker->SetCol(1);
    FPicker->SetRow(1);
    QTest::keyClick(FPicker, Qt::Key_Return);
    EXPECT_EQ(Row(TagRashod, 1), (QStringList{"01.03.2024", "Дом", "Свет", "50", Ruble, "", "Иван"}));
    // A blank cell picks nothing; Escape hands the focus to the table.
    FPicker->SetFocus();
    FPicker->SetCol(2);
    FPicker->SetRow(2);
    QTest::keyClick(FPicker, Qt::Key_Return);
    EXPECT_EQ(FHost.Written.size(), 2u);
    FPicker->SetRow(0 + 1);
    FPicker->SetCol(0);
    QTest::keyClick(FPicker, Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), table);
}

TEST_F(KindGridsTest, EnterOnAPlanPickerGivesThePeriod)
{
    TDrawGrid* table = MakeTablePage(TagPlan, {{"", "", "", "", "", "", "", ""}}, TagVidPlan);
    FHost.PlanEnd = Serial("01.04.2024");
    ShowActive();
    table->SetRow(1);
    FPicker->SetFocus();
    FPicker->SetCol(1);
    FPicker->SetRow(2);
    QTest::keyClick(FPicker, Qt::Key_Return);
    EXPECT_EQ(Row(TagPlan, 1), (QStringList{"Дом", "Газ", "15.03.2024", "01.04.2024", "", "", "", ""}));
    EXPECT_EQ(table->Col(), 4);
    EXPECT_EQ(QApplication::focusWidget(), Ui().NumberEdit.data());
}

// The row being edited ("Исправить запись") is the session's test: the
// command is the main window's.
TEST_F(KindGridsTest, DoubleClickFillsTheLastRow)
{
    TDrawGrid* table = MakeTablePage(TagRashod, {{"01.03.2024", "Дом", "Свет", "50", Ruble, "", "Петр"},
                                                 {"15.03.2024", "", "", "", "", "", ""}},
                                     TagVidRashod);
    ShowActive();
    table->SetRow(1);
    DoubleClick(FPicker->Viewport(), Center(FPicker, 0, 3));
    EXPECT_EQ(Row(TagRashod, 2), (QStringList{"15.03.2024", "Еда", "Молоко", "", "", "", "Иван"}));
    EXPECT_EQ(Row(TagRashod, 1)[2], "Свет");
    EXPECT_EQ(FHost.Written, (std::vector<TRecordingHost::TWrite>{{TagRashod, 2, false}}));
    EXPECT_EQ(table->Row(), 2);
    EXPECT_EQ(table->Col(), 3);
    EXPECT_EQ(QApplication::focusWidget(), Ui().NumberEdit.data());
}

TEST_F(KindGridsTest, DragFromThePickerOntoTheTable)
{
    TDrawGrid* table = MakeTablePage(TagRashod, {{"01.03.2024", "Дом", "Свет", "50", Ruble, "", "Петр"},
                                                 {"15.03.2024", "", "", "", "", "", ""}},
                                     TagVidRashod);
    ShowActive();
    QWidget* vp = FPicker->Viewport();
    const QPoint press = Center(FPicker, 1, 2);  // "Газ" under "Дом"
    // Where the pointer must be for the panel's corner (14 pixels above it)
    // to land on the table, in the picker's coordinates.
    const QPoint overTable = vp->mapFrom(FWindow.get(), QPoint(400, 120));
    const QPoint belowAll = vp->mapFrom(FWindow.get(), QPoint(400, 630));

    // Straight down: no drag. Then a step along both axes starts it.
    QTest::mousePress(vp, Qt::LeftButton, {}, press);
    QTest::mouseMove(vp, press + QPoint(0, 4));
    EXPECT_FALSE(KindPickerClass().Dragging());
    QTest::mouseMove(vp, press + QPoint(0, 8));
    EXPECT_FALSE(KindPickerClass().Dragging());
    QTest::mouseMove(vp, press + QPoint(1, 9));
    ASSERT_TRUE(KindPickerClass().Dragging());
    ASSERT_TRUE(KindPickerClass().DragPanel());
    EXPECT_TRUE(KindPickerClass().DragPanel()->isVisible());
    QTest::mouseMove(vp, overTable);
    EXPECT_EQ(KindPickerClass().DragPanel()->pos(), QPoint(400, 120 - 14));
    EXPECT_EQ(FPicker->Col(), 1);  // the picker's selection stays on the dragged cell
    EXPECT_EQ(FPicker->Row(), 2);

    const QImage shot = FWindow->grab().toImage();
    shot.save(uitest::ArtifactPath(QStringLiteral("kind_picker_drag.png")));

    QTest::mouseRelease(vp, Qt::LeftButton, {}, overTable);
    EXPECT_FALSE(KindPickerClass().Dragging());
    EXPECT_FALSE(KindPickerClass().DragPanel()->isVisible());
    EXPECT_EQ(Row(TagRashod, 2), (QStringList{"15.03.2024", "Дом", "Газ", "", "", "", "Иван"}));
    EXPECT_EQ(Row(TagRashod, 1)[2], "Свет");
    EXPECT_EQ(table->Row(), 2);
    EXPECT_EQ(table->Col(), 3);
    EXPECT_EQ(QApplication::focusWidget(), Ui().NumberEdit.data());

    // A drop outside the table writes nothing.
    GeneralUi().HideEditors();
    const int rows = table->RowCount();
    QTest::mousePress(vp, Qt::LeftButton, {}, Center(FPicker, 0, 1));
    QTest::mouseMove(vp, Center(FPicker, 0, 1) + QPoint(3, 3));
    ASSERT_TRUE(KindPickerClass().Dragging());
    QTest::mouseMove(vp, belowAll);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, belowAll);
    EXPECT_FALSE(KindPickerClass().Dragging());
    EXPECT_EQ(table->RowCount(), rows);
    EXPECT_EQ(Row(TagRashod, rows - 1), (QStringList{"15.03.2024", "", "", "", "", "", ""}));
    EXPECT_EQ(FHost.Written.size(), 1u);
}

TEST_F(KindGridsTest, TypeAheadHighlightsTheMatch)
{
    MakeTablePage(TagRashod, {{"15.03.2024", "", "", "", "", "", ""}}, TagVidRashod);
    ShowActive();
    FPicker->SetFocus();
    FPicker->SetCol(0);
    FPicker->SetRow(1);
    Type(FPicker, QStringLiteral("м"));
    // Sorted ascending first: Молоко, Сыр, Хлеб.
    EXPECT_EQ(Column(My().VidRashodView.Table.get(), 1, true)[0], "Молоко");
    EXPECT_EQ(KindPickerClass().TypeAhead().Prefix, "м");
    EXPECT_EQ(KindPickerClass().TypeAhead().Found, QPoint(0, 1));
    EXPECT_TRUE(My().KindSearchActive);
    EXPECT_EQ(My().KindSearchCell, QPoint(0, 1));
    EXPECT_EQ(FPicker->Row(), 1);
    Type(FPicker, QStringLiteral("С"));  // no name starts with "мС": the character goes
    EXPECT_EQ(KindPickerClass().TypeAhead().Prefix, "м");
    EXPECT_EQ(KindPickerClass().TypeAhead().Found, QPoint(-1, -1));
    EXPECT_EQ(My().KindSearchCell, QPoint(-1, -1));
    QTest::keyClick(FPicker, Qt::Key_Backspace);
    Type(FPicker, QStringLiteral("х"));
    EXPECT_EQ(KindPickerClass().TypeAhead().Prefix, "х");
    EXPECT_EQ(FPicker->Row(), 3);
    ASSERT_TRUE(KindPickerClass().HintLabel());
    EXPECT_TRUE(KindPickerClass().HintLabel()->isVisible());
    EXPECT_EQ(KindPickerClass().HintLabel()->TextW(), "х");

    QApplication::processEvents();
    const QImage shot = FWindow->grab().toImage();
    shot.save(uitest::ArtifactPath(QStringLiteral("kind_picker_beside_table.png")));
    const QRect match = FPicker->CellRect(0, 3).translated(FPicker->Viewport()->mapTo(FWindow.get(), QPoint()));
    EXPECT_EQ(shot.pixelColor(match.right() - 3, match.bottom() - 3), ToQColor(TColor(0xD77800)));
    EXPECT_GT(uitest::CountPixelsNot(shot, match.adjusted(1, 1, -1, -1), ToQColor(TColor(0xD77800)).rgb()), 10);

    // A click elsewhere ends the search.
    QTest::mouseClick(FPicker->Viewport(), Qt::LeftButton, {}, Center(FPicker, 1, 1));
    EXPECT_TRUE(KindPickerClass().TypeAhead().Prefix.isEmpty());
    EXPECT_FALSE(My().KindSearchActive);
    EXPECT_EQ(My().KindSearchCell, QPoint(-1, -1));
    EXPECT_FALSE(KindPickerClass().HintLabel()->isVisible());
}

TEST_F(KindGridsTest, TitleClickSortsAndSavesTheKinds)
{
    MakeTablePage(TagRashod, {{"15.03.2024", "", "", "", "", "", ""}}, TagVidRashod);
    ShowActive();
    const QString file = My().BaseFolder + QStringLiteral("/vidrashod");
    auto saved = [&] {
        auto t = MakeRef<TMemTable>();
        EXPECT_TRUE(t->LoadFromFile(file));
        return t->RowCount() > 1 ? RowFields(t.get(), 1) : QStringList();
    };
    QTest::mouseClick(FPicker->Viewport(), Qt::LeftButton, {}, Center(FPicker, 1, 0));
    EXPECT_EQ(saved(), (QStringList{"Дом", "Газ", "Свет"}));
    EXPECT_EQ(My().VidRashodView.SortColumn, 1);
    EXPECT_EQ(My().VidRashodView.SortDirection, 1);
    QTest::mouseClick(FPicker->Viewport(), Qt::LeftButton, {}, Center(FPicker, 1, 0));
    EXPECT_EQ(saved(), (QStringList{"Дом", "Свет", "Газ"}));
    EXPECT_EQ(My().VidRashodView.SortDirection, 0);

    RashodGridClass().SortAllKindsAtStart();  // what the first activation runs
    EXPECT_EQ(RowFields(My().VidRashodView.Table.get(), 0), (QStringList{"Еда", "Молоко", "Сыр", "Хлеб"}));
    EXPECT_EQ(RowFields(My().VidDohodView.Table.get(), 0), (QStringList{"Работа", "Зарплата", "Премия"}));

    // A right click on a name opens the picker's popup; on a blank cell nothing.
    QTest::mouseClick(FPicker->Viewport(), Qt::RightButton, {}, Center(FPicker, 0, 2));
    QTest::mouseClick(FPicker->Viewport(), Qt::RightButton, {}, Center(FPicker, 2, 2));
    EXPECT_EQ(FHost.Popups, std::vector<int>{2});
    EXPECT_EQ(Ui().PopupGrid.data(), FPicker);
}

// ---------------------------------------------------------------------------
// The bases page

namespace {

class BasesPageTest : public KindGridsTest {
protected:
    BasesPageTest()
    {
        TMyType& my = My();
        FNotebook = new QStackedWidget(FWindow.get());
        FNotebook->setGeometry(0, 0, 900, 600);
        for (int i = 0; i <= PageBase; ++i)
            FNotebook->addWidget(new QWidget());
        FNotebook->setCurrentIndex(PageBase);
        Ui().MainNotebook = FNotebook;
        FTabs = new TTabControl(FNotebook->widget(PageBase));
        FTabs->SetTabs({"Названия расходов", "Названия доходов", "Кошельки", "Пользователи"});
        FTabs->SetTabIndex(0);
        FTabs->setGeometry(0, 0, 900, 600);
        // The purse and users tabs: a panel with a grid each.
        for (TDataGrid* view : {&my.PurseView, &my.UserView}) {
            QFrame* panel = new QFrame(FTabs);
            panel->setGeometry(FTabs->DisplayRect());
            panel->hide();
            SetupTableView(*view, view == &my.PurseView ? TagPurse : TagUser, new TDrawGrid(panel));
        }
        Fill(my.PurseView.Table.get(), {{Ruble, "1", "1000", "1"}});
        BaseGridClass().SetupKindGrids(FTabs, my.VidRashodView, my.VidDohodView);
        BaseGridClass().LayoutBasesPage();
        FGrid = GridOf(my.VidRashodView.Grid);
    }

    void ClickTab(int tab) { QTest::mouseClick(FTabs->TabBar(), Qt::LeftButton, {}, FTabs->TabBar()->tabRect(tab).center()); }

    QStackedWidget* FNotebook = nullptr;
    TTabControl* FTabs = nullptr;
    TDrawGrid* FGrid = nullptr;
};

} // namespace

TEST_F(BasesPageTest, KindGridShowsTheTableTransposed)
{
    ShowActive();
    BaseGridClass().LayoutBasesPage();
    ASSERT_TRUE(FGrid);
    EXPECT_EQ(FGrid->Tag(), TagBaseVidRashod);
    EXPECT_EQ(FGrid->ColCount(), 3);
    EXPECT_EQ(FGrid->RowCount(), 5);  // title, three names, the row for a new one
    EXPECT_EQ(FGrid->FixedCols(), 0);
    EXPECT_TRUE(KindGridPanel(My().VidRashodView)->isVisible());
    EXPECT_FALSE(KindGridPanel(My().VidDohodView)->isVisible());
    EXPECT_EQ(My().CurrentVidView(), &My().VidRashodView);
    EXPECT_EQ(Ui().TabBase.data(), FTabs);

    // Equal columns over the panel, which fills the tab's display area.
    EXPECT_EQ(KindGridPanel(My().VidRashodView)->geometry(), FTabs->DisplayRect());
    EXPECT_EQ(FGrid->size(), KindGridPanel(My().VidRashodView)->size());
    const int w = KindColumnWidth(FGrid->ClientWidth() - 3 * FGrid->GridLineWidth(), Ui().LayoutMargin, 3);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(FGrid->ColWidths(c), w);

    FGrid->SetFocus();
    FGrid->SetCol(1);
    FGrid->SetRow(2);
    QApplication::processEvents();
    const QImage shot = FNotebook->widget(PageBase)->grab().toImage();
    shot.save(uitest::ArtifactPath(QStringLiteral("kind_grid_bases_page.png")));
    const QPoint at = FGrid->Viewport()->mapTo(FNotebook->widget(PageBase), QPoint());
    const QRect title = FGrid->CellRect(0, 0).translated(at);
    const QRect empty = FGrid->CellRect(2, 3).translated(at);
    EXPECT_EQ(shot.pixelColor(title.right() - 3, title.bottom() - 3), FGrid->FixedColor());
    EXPECT_GT(uitest::CountPixelsNot(shot, title.adjusted(1, 1, -30, -1), FGrid->FixedColor().rgb()), 10);
    EXPECT_EQ(uitest::CountPixelsNot(shot, empty.adjusted(1, 1, -1, -1), qRgb(255, 255, 255)), 0);
    const QRect selected = FGrid->CellRect(1, 2).translated(at);
    EXPECT_EQ(shot.pixelColor(selected.right() - 3, selected.bottom() - 3), ToQColor(TColor(0xD77800)));

    // Scrolled so the current name shows.
    FGrid->resize(FGrid->width(), FGrid->RowHeights(0) * 3);
    FGrid->SetTopRow(1);
    FGrid->SetRow(4);
    FGrid->SetTopRow(1);
    GeneralUi().ScrollShownKindGrid();
    EXPECT_GT(FGrid->TopRow(), 1);
}

// A kind grid painted by the common cell painter underlines the kind
// search's own prefix, whatever the search box holds.
TEST_F(BasesPageTest, KindMatchUnderlinesTheTypedPrefix)
{
    Ui().SearchEdit = new QLineEdit(FWindow.get());
    Ui().SearchEdit->hide();
    ShowActive();
    const auto redPixels = [this](const QString& searchText) {
        Ui().SearchEdit->setText(searchText);
        FGrid->InvalidateGrid();
        QApplication::processEvents();
        const QImage shot = FGrid->Viewport()->grab().toImage();
        const QRect cell = FGrid->CellRect(0, 1);
        int red = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                red += c.red() > 200 && c.green() < 60 && c.blue() < 60;
            }
        return red;
    };
    My().KindSearchActive = true;
    My().KindSearchCell = QPoint(0, 1);  // "Хлеб"
    My().KindSearchPrefix = QStringLiteral("Хл");
    EXPECT_GT(redPixels(QString()), 3);
    EXPECT_GT(redPixels(QStringLiteral("Сыр")), 3);
    My().KindSearchActive = false;
    EXPECT_EQ(redPixels(QString()), 0);
}

TEST_F(BasesPageTest, NamesAreEditedInPlace)
{
    // Entering the grid resets the search box.
    Ui().SearchEdit = new QLineEdit(FWindow.get());
    Ui().SearchEdit->setText("мол");
    Ui().WholeCheckBox = new QCheckBox(FWindow.get());
    Ui().WholeCheckBox->setChecked(true);
    ShowActive();
    FGrid->SetFocus();
    EXPECT_TRUE(Ui().SearchEdit->text().isEmpty());
    EXPECT_FALSE(Ui().WholeCheckBox->isChecked());
    // Typing on a blank cell that does not continue a kind does nothing.
    FGrid->SetCol(2);
    FGrid->SetRow(2);
    Type(FGrid, QStringLiteral("П"));
    EXPECT_FALSE(Ui().TextEdit->isVisible());
    // Under the last name it starts the editor with the typed letter.
    FGrid->SetRow(1);
    Type(FGrid, QStringLiteral("П"));
    ASSERT_TRUE(Ui().TextEdit->isVisible());
    EXPECT_EQ(Ui().TextEdit->text(), "П");
    EXPECT_EQ(Ui().TextEdit->parentWidget(), FGrid->Viewport());
    GeneralUi().HideEditors();
    // Space, Backspace and Escape open nothing; Enter opens the name as it is.
    FGrid->SetFocus();
    FGrid->SetCol(0);
    FGrid->SetRow(2);
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Backspace, Qt::Key_Escape})
        QTest::keyClick(FGrid, key);
    EXPECT_FALSE(Ui().TextEdit->isVisible());
    QTest::keyClick(FGrid, Qt::Key_Return);
    ASSERT_TRUE(Ui().TextEdit->isVisible());
    EXPECT_EQ(Ui().TextEdit->text(), "Сыр");
    GeneralUi().HideEditors();
    // A double click on a name edits it; on a title it sorts that kind.
    DoubleClick(FGrid->Viewport(), Center(FGrid, 1, 1));
    ASSERT_TRUE(Ui().TextEdit->isVisible());
    EXPECT_EQ(Ui().TextEdit->text(), "Свет");
    GeneralUi().HideEditors();
    QTest::mouseClick(FGrid->Viewport(), Qt::LeftButton, {}, Center(FGrid, 1, 0));
    EXPECT_EQ(RowFields(My().VidRashodView.Table.get(), 1), (QStringList{"Дом", "Газ", "Свет"}));

    // Delete asks first.
    FGrid->SetFocus();
    FGrid->SetCol(0);
    FGrid->SetRow(1);
    FMessages.Answer(false);
    QTest::keyClick(FGrid, Qt::Key_Delete);
    EXPECT_EQ(RowFields(My().VidRashodView.Table.get(), 0), (QStringList{"Еда", "Хлеб", "Сыр", "Молоко"}));
    FMessages.Answer(true);
    QTest::keyClick(FGrid, Qt::Key_Delete);
    EXPECT_EQ(RowFields(My().VidRashodView.Table.get(), 0), (QStringList{"Еда", "Сыр", "Молоко"}));
    EXPECT_EQ(FMessages.Take().size(), 2);
    EXPECT_EQ(QApplication::focusWidget(), FGrid);
}

TEST_F(BasesPageTest, LeavingAKindTabSavesTheKindsAndWritesNoEditor)
{
    // A picker beside the expenses, which follows the kinds.
    TDrawGrid* picker = new TDrawGrid(FNotebook->widget(PageRashod));
    My().VidRashodGrid = LinkGrid(picker);
    KindPickerClass().AttachKindGrid(picker, TagVidRashod);
    ShowActive();

    // An editor open on the grid; its exit sees the switch under way.
    std::vector<bool> exits;
    TControlEvents::Attach(Ui().TextEdit)->OnExit() = [&](QObject*) { exits.push_back(FHost.Suspended); };
    FGrid->SetFocus();
    FGrid->SetCol(2);
    FGrid->SetRow(1);
    Type(FGrid, QStringLiteral("Т"));
    ASSERT_TRUE(Ui().TextEdit->isVisible());
    // Meanwhile a kind was added (the name dialog's work).
    WriteField(AppendEmptyRow(My().VidRashodView.Table.get(), 1), 0, QStringLiteral("Отдых"));

    ClickTab(2);
    EXPECT_EQ(FTabs->TabIndex(), 2);
    EXPECT_EQ(exits, std::vector<bool>{true});
    EXPECT_FALSE(FHost.Suspended);
    EXPECT_FALSE(Ui().TextEdit->isVisible());
    EXPECT_FALSE(KindGridPanel(My().VidRashodView)->isVisible());
    EXPECT_TRUE(GridOf(My().PurseView.Grid)->parentWidget()->isVisible());
    EXPECT_EQ(My().CurrentView(), &My().PurseView);
    // The kinds on disk and beside the tables.
    auto saved = MakeRef<TMemTable>();
    ASSERT_TRUE(saved->LoadFromFile(My().BaseFolder + QStringLiteral("/vidrashod")));
    EXPECT_EQ(Column(saved.get(), 0), (QStringList{"Еда", "Дом", "Связь", "Отдых"}));
    EXPECT_EQ(picker->ColCount(), 4);
    EXPECT_TRUE(FMessages.Take().isEmpty());

    // The income tab: its record becomes the shared one.
    ClickTab(1);
    EXPECT_EQ(My().CurrentVidView(), &My().VidDohodView);
    EXPECT_TRUE(KindGridPanel(My().VidDohodView)->isVisible());
    EXPECT_FALSE(GridOf(My().PurseView.Grid)->parentWidget()->isVisible());
    EXPECT_EQ(My().VidDohodView.Grid->ColCount(), 2);
}

TEST_F(BasesPageTest, PopupsOfTheKindGrids)
{
    ShowActive();
    // Tab 0: a title opens the kind-column popup and records its column.
    QTest::mouseClick(FGrid->Viewport(), Qt::RightButton, {}, Center(FGrid, 2, 0));
    EXPECT_EQ(My().HelperIndex, 2);
    // A name opens the entry popup and becomes the selection.
    QTest::mouseClick(FGrid->Viewport(), Qt::RightButton, {}, Center(FGrid, 0, 3));
    EXPECT_EQ(My().HelperIndex, -1);
    EXPECT_EQ(FGrid->Row(), 3);
    // A blank cell opens nothing.
    QTest::mouseClick(FGrid->Viewport(), Qt::RightButton, {}, Center(FGrid, 2, 1));
    EXPECT_EQ(FHost.Popups, (std::vector<int>{1, 0}));
    EXPECT_EQ(Ui().PopupGrid.data(), FGrid);

    // Tab 1: a title opens nothing, a name the entry popup.
    ClickTab(1);
    TDrawGrid* incomes = GridOf(My().VidDohodView.Grid);
    QTest::mouseClick(incomes->Viewport(), Qt::RightButton, {}, Center(incomes, 0, 0));
    QTest::mouseClick(incomes->Viewport(), Qt::RightButton, {}, Center(incomes, 0, 1));
    EXPECT_EQ(FHost.Popups, (std::vector<int>{1, 0, 0}));
}
