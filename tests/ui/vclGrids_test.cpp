#include "vclGrids.h"

#include "vclColors.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Geometry used throughout: no border, 4 columns 60 wide, rows 20 high,
// 1-pixel lines, 300 x 200 pixels. Cell (c, r) with TopRow t starts at
// x = 61 c and, for r >= t, y = 21 (1 + r - t); row 0 is at y = 0.
constexpr int ColW = 60;
constexpr int RowH = 20;

class GridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(420, 300);
        grid = new TDrawGrid(window.get());
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(11);
        grid->setFont(font);
        grid->SetBorderStyle(bsNone);
        grid->SetFixedCols(0);
        grid->SetColCount(4);
        grid->SetRowCount(50);
        grid->SetDefaultColWidth(ColW);
        grid->SetDefaultRowHeight(RowH);
        grid->setGeometry(0, 0, 300, 200);
        other = new QLineEdit(window.get());
        other->setGeometry(310, 10, 100, 20);
    }

    void ShowActive()
    {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        grid->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(grid->hasFocus());
    }

    QPoint CellCenter(int c, int r) const
    {
        const QRect rc = grid->CellRect(c, r);
        EXPECT_FALSE(rc.isNull()) << c << "," << r;
        return rc.center();
    }

    std::unique_ptr<QWidget> window;
    TDrawGrid* grid = nullptr;
    QLineEdit* other = nullptr;
    std::vector<std::string> log;
};

std::string Cell(int c, int r)
{
    return std::to_string(c) + "," + std::to_string(r);
}

TEST_F(GridTest, KeyboardNavigationFollowsTheToolkitGrid)
{
    ShowActive();
    ASSERT_EQ(grid->VisibleRowCount(), 8);  // rows 1..8 whole, row 9 cut
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int col, row, top;
    };
    const Step steps[] = {
        {Qt::Key_Up, Qt::NoModifier, 0, 1, 1},          // never into the title row
        {Qt::Key_Down, Qt::NoModifier, 0, 2, 1},
        {Qt::Key_Right, Qt::NoModifier, 1, 2, 1},
        {Qt::Key_End, Qt::NoModifier, 3, 2, 1},         // along the row
        {Qt::Key_Right, Qt::NoModifier, 3, 2, 1},       // stays at the edge
        {Qt::Key_Home, Qt::NoModifier, 0, 2, 1},
        {Qt::Key_PageDown, Qt::NoModifier, 0, 9, 8},    // a page is VisibleRowCount - 1 rows
        {Qt::Key_PageUp, Qt::NoModifier, 0, 2, 1},
        {Qt::Key_End, Qt::ControlModifier, 3, 49, 42},  // last cell, scrolled to the bottom
        {Qt::Key_PageUp, Qt::ControlModifier, 3, 42, 42},
        {Qt::Key_PageDown, Qt::ControlModifier, 3, 49, 42},
        {Qt::Key_Up, Qt::ControlModifier, 3, 49, 41},   // scrolls only
        {Qt::Key_Home, Qt::ControlModifier, 0, 1, 1},
        {Qt::Key_Down, Qt::NoModifier, 0, 2, 1},
    };
    for (const Step& s : steps) {
        QTest::keyClick(grid, s.key, s.mods);
        EXPECT_EQ(Cell(grid->Col(), grid->Row()), Cell(s.col, s.row)) << "key " << s.key;
        EXPECT_EQ(grid->TopRow(), s.top) << "key " << s.key;
    }
}

TEST_F(GridTest, SelectCellIsAskedBeforeTheMoveAndCanRefuse)
{
    ShowActive();
    grid->OnSelectCell = [&](TDrawGrid* g, int c, int r, bool& can) {
        // still the old cell while asked
        log.push_back("ask " + Cell(c, r) + " at " + Cell(g->Col(), g->Row()));
        can = r != 3;
    };
    grid->OnClick = [&](QObject*) { log.push_back("click"); };

    QTest::keyClick(grid, Qt::Key_Down);  // to row 2
    QTest::keyClick(grid, Qt::Key_Down);  // row 3 refused
    EXPECT_EQ(grid->Row(), 2);
    QTest::mouseClick(grid->Viewport(), Qt::LeftButton, {}, CellCenter(2, 3));  // refused again
    EXPECT_EQ(Cell(grid->Col(), grid->Row()), Cell(0, 2));
    QTest::mouseClick(grid->Viewport(), Qt::LeftButton, {}, CellCenter(2, 4));
    EXPECT_EQ(Cell(grid->Col(), grid->Row()), Cell(2, 4));
    grid->SetRow(3);  // code goes through the same question
    EXPECT_EQ(grid->Row(), 4);
    grid->SetCol(1);
    EXPECT_EQ(Cell(grid->Col(), grid->Row()), Cell(1, 4));
    const std::vector<std::string> expected = {
        "ask 0,2 at 0,1", "click", "ask 0,3 at 0,2", "click", "ask 2,3 at 0,2", "click",
        "ask 2,4 at 0,2", "click", "ask 2,3 at 2,4", "click", "ask 1,4 at 2,4", "click",
    };
    EXPECT_EQ(log, expected);

    // Selection is set as it is: no question, no scrolling.
    log.clear();
    grid->SetSelection({3, 30, 3, 30});
    EXPECT_EQ(Cell(grid->Col(), grid->Row()), Cell(3, 30));
    EXPECT_EQ(grid->TopRow(), 1);
    EXPECT_TRUE(log.empty());

    EXPECT_THROW(grid->SetRow(50), EInvalidGridOperation);
    EXPECT_THROW(grid->SetCol(-1), EInvalidGridOperation);
}

TEST_F(GridTest, TopLeftChangedFiresOnEveryScroll)
{
    int changes = 0;
    grid->OnTopLeftChanged = [&](QObject*) { ++changes; };
    // Geometry is exact before the grid is ever shown.
    grid->SetTopRow(10);
    EXPECT_EQ(grid->TopRow(), 10);
    EXPECT_EQ(changes, 1);
    grid->SetTopRow(10);
    EXPECT_EQ(changes, 1);
    grid->SetTopRow(1000);  // kept where the last row is the last visible one
    EXPECT_EQ(grid->TopRow(), 42);
    EXPECT_EQ(changes, 2);
    grid->SetTopRow(0);  // never the title row
    EXPECT_EQ(grid->TopRow(), 1);
    EXPECT_EQ(changes, 3);

    ShowActive();
    // The scroll bar moved by the user: one row per step.
    QScrollBar* bar = nullptr;
    for (QScrollBar* b : grid->findChildren<QScrollBar*>())
        if (b->orientation() == Qt::Vertical)
            bar = b;
    ASSERT_TRUE(bar && bar->isVisible());
    EXPECT_EQ(bar->maximum(), 42 - 1);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(grid->TopRow(), 9);
    EXPECT_EQ(changes, 4);
    grid->SetTopRow(1);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(changes, 5);

    grid->SetRow(20);  // brought into view at the bottom
    EXPECT_EQ(grid->TopRow(), 13);
    EXPECT_EQ(changes, 6);

    // An unhandled wheel step moves the current row; a handled one nothing.
    bool handle = false;
    grid->OnMouseWheelDown = [&](QObject*, TShiftState, const QPoint&, bool& handled) {
        log.push_back("wheel down");
        handled = handle;
    };
    const QPoint at = CellCenter(1, 15);
    QWheelEvent wheel(at, grid->Viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid->Viewport(), &wheel);
    EXPECT_EQ(grid->Row(), 21);
    EXPECT_EQ(grid->TopRow(), 14);
    EXPECT_EQ(changes, 7);
    handle = true;
    QApplication::sendEvent(grid->Viewport(), &wheel);
    EXPECT_EQ(grid->Row(), 21);
    EXPECT_EQ(log.size(), 2u);

    // Fewer rows than the page: back to the top, scroll bar gone.
    grid->SetRowCount(5);
    EXPECT_EQ(grid->TopRow(), 1);
    EXPECT_EQ(grid->Row(), 4);
    EXPECT_EQ(changes, 8);
    EXPECT_EQ(grid->ClientWidth(), 300);
}

TEST_F(GridTest, CellRectAndMouseToCellAgree)
{
    grid->SetColCount(6);  // columns 4 and 5 run past the right edge
    grid->SetTopRow(5);
    const int clientW = grid->ClientWidth();
    const int clientH = grid->ClientHeight();
    ASSERT_LT(clientW, 300);  // both scroll bars took their share
    ASSERT_LT(clientH, 200);
    ASSERT_GT(clientW, 4 * (ColW + 1));
    ASSERT_EQ(grid->VisibleRowCount(), clientH / (RowH + 1) - 1);

    // Every visible cell: its rectangle, and its corners map back to it.
    std::vector<int> rows{0};
    for (int r = 5; (RowH + 1) * (1 + r - 5) < clientH; ++r)
        rows.push_back(r);
    for (int r : rows) {
        for (int c = 0; c < 5; ++c) {
            const QRect rc = grid->CellRect(c, r);
            const int y = r == 0 ? 0 : (RowH + 1) * (1 + r - 5);
            ASSERT_FALSE(rc.isNull()) << Cell(c, r);
            EXPECT_EQ(rc.topLeft(), QPoint((ColW + 1) * c, y)) << Cell(c, r);
            EXPECT_EQ(rc.width(), std::min(ColW, clientW - rc.x())) << Cell(c, r);
            EXPECT_EQ(rc.height(), std::min(RowH, clientH - y)) << Cell(c, r);
            for (QPoint p : {rc.topLeft(), rc.bottomRight(), rc.center()}) {
                int col = -2, row = -2;
                grid->MouseToCell(p.x(), p.y(), col, row);
                EXPECT_EQ(Cell(col, row), Cell(c, r)) << p.x() << "," << p.y();
            }
            // The line after a cell belongs to that cell.
            if (rc.x() + ColW < clientW && rc.y() + RowH < clientH) {
                int col, row;
                grid->MouseToCell(rc.x() + ColW, rc.y() + RowH, col, row);
                EXPECT_EQ(Cell(col, row), Cell(c, r));
            }
        }
    }
    ASSERT_LT(grid->CellRect(4, rows.back()).height(), RowH);  // this geometry cuts the last row

    // Not on screen: scrolled out above, below the last visible row, beyond
    // the right edge, outside the grid.
    const int below = rows.back() + 1;
    for (auto [c, r] : {std::pair{0, 4}, {0, 1}, {2, below}, {0, 49}, {5, 6}, {6, 6}, {0, 50}, {-1, 0}}) {
        const QRect rc = grid->CellRect(c, r);
        EXPECT_TRUE(rc.isNull()) << Cell(c, r);
        EXPECT_EQ(rc.top(), 0);
    }
    int col, row;
    grid->MouseToCell(-1, 10, col, row);
    EXPECT_EQ(Cell(col, row), Cell(-1, -1));
    grid->SetRowCount(8);  // below the last row nothing
    grid->MouseToCell(10, clientH - 1, col, row);
    EXPECT_EQ(Cell(col, row), Cell(-1, -1));
}

TEST_F(GridTest, ColumnBorderDragInTheTitleRowResizes)
{
    grid->SetOptions(grid->Options() | goColSizing);
    ShowActive();
    grid->OnMouseDown = [&](QObject*, TMouseButton, TShiftState, int x, int y) {
        log.push_back("down " + std::to_string(x));
    };
    grid->OnMouseUp = [&](QObject*, TMouseButton, TShiftState, int x, int y) {
        log.push_back("up, width " + std::to_string(grid->ColWidths(1)));
    };
    QWidget* vp = grid->Viewport();
    const int line = 2 * ColW + 1;  // the line right of column 1
    for (int grip : {line - 3, line, line + 4}) {
        grid->SetColWidths(1, ColW);
        QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(grip, 5));
        QTest::mouseMove(vp, QPoint(grip + 25, 6));
        EXPECT_EQ(grid->ColWidths(1), ColW + 25) << grip;  // follows the drag
        QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(grip + 20, 6));
        EXPECT_EQ(grid->ColWidths(1), ColW + 20) << grip;
    }
    // The press on a border is the grid's own; the release is reported with
    // the new width already in place.
    EXPECT_EQ(log, std::vector<std::string>(3, "up, width 80"));
    EXPECT_EQ(grid->ColWidths(0), ColW);
    EXPECT_EQ(grid->CellRect(2, 1).x(), 2 * (ColW + 1) + 20);

    // Too narrow a result keeps the old width.
    log.clear();
    QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(line + 20, 5));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(ColW + 1, 5));
    EXPECT_EQ(grid->ColWidths(1), ColW + 20);

    // Away from a border, or below the title row, a press is a click.
    QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(line + 10, 5));
    QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(line + 20, RowH + 5));
    EXPECT_EQ(grid->ColWidths(1), ColW + 20);
    EXPECT_EQ(Cell(grid->Col(), grid->Row()), Cell(1, 1));
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[1], "down " + std::to_string(line + 10));
}

TEST_F(GridTest, KeyDownComesFirstAndCanSwallowTheNavigation)
{
    ShowActive();
    bool swallow = false;
    grid->OnKeyDown = [&](QObject*, int& key, TShiftState shift) {
        log.push_back("down " + std::to_string(key) + (shift & ssCtrl ? " ctrl" : ""));
        if (swallow)
            key = 0;
    };
    grid->OnKeyPress = [&](QObject*, QChar& key) {
        log.push_back("press " + std::to_string(key.unicode()) + " row " + std::to_string(grid->Row()));
    };
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Delete);
    QTest::keyClick(grid, Qt::Key_F4);
    QTest::keyClick(grid, Qt::Key_L, Qt::ControlModifier);
    QTest::keyClick(grid, 'a');
    QTest::keyClick(grid, Qt::Key_Return);
    QTest::keyClick(grid, Qt::Key_Escape);
    swallow = true;
    QTest::keyClick(grid, Qt::Key_Down);  // swallowed: no move
    QTest::keyClick(grid, Qt::Key_Backspace);  // the character still comes
    const std::vector<std::string> expected = {
        "down 40",        "down 46", "down 115",       "down 17 ctrl", "down 76 ctrl", "press 12 row 2",
        "down 65",        "press 97 row 2", "down 13",   "press 13 row 2", "down 27",
        "press 27 row 2", "down 40", "down 8",          "press 8 row 2",
    };
    EXPECT_EQ(log, expected);
    EXPECT_EQ(grid->Row(), 2);

    // Keys typed into an editor inside the grid are not the grid's.
    swallow = false;
    log.clear();
    auto* editor = new QLineEdit(grid->Viewport());
    editor->setGeometry(grid->CellRect(1, 2));
    editor->show();
    editor->setFocus();
    ASSERT_TRUE(editor->hasFocus());
    EXPECT_EQ(editor->geometry(), grid->CellRect(1, 2));
    QTest::keyClick(editor, Qt::Key_Down);
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(grid->Row(), 2);
    // and it stays where it was put when the grid scrolls
    grid->SetTopRow(5);
    EXPECT_EQ(editor->geometry().topLeft(), QPoint(ColW + 1, 2 * (RowH + 1)));
}

TEST_F(GridTest, MouseEventsAndDoubleClick)
{
    ShowActive();
    grid->OnSelectCell = [&](TDrawGrid*, int c, int r, bool&) { log.push_back("select " + Cell(c, r)); };
    grid->OnMouseDown = [&](QObject*, TMouseButton b, TShiftState s, int x, int y) {
        int c, r;
        grid->MouseToCell(x, y, c, r);
        log.push_back(std::string("down ") + (b == mbLeft ? "left " : "right ") + Cell(c, r) +
                      (s & ssDouble ? " double" : ""));
    };
    grid->OnMouseUp = [&](QObject*, TMouseButton, TShiftState, int, int) { log.push_back("up"); };
    grid->OnDblClick = [&](QObject*) { log.push_back("dblclick"); };
    grid->OnClick = [&](QObject*) { log.push_back("click"); };

    grid->OnMouseMove = [&](QObject*, TShiftState s, int x, int y) {
        int c, r;
        grid->MouseToCell(x, y, c, r);
        log.push_back("move " + Cell(c, r) + (s & ssLeft ? " left" : ""));
    };
    QWidget* vp = grid->Viewport();
    QTest::mouseMove(vp, CellCenter(3, 7));  // hovering, no button
    EXPECT_EQ(log, std::vector<std::string>{"move 3,7"});
    log.clear();
    grid->OnMouseMove = nullptr;
    QTest::mouseClick(vp, Qt::LeftButton, {}, CellCenter(2, 0));   // title row: no selection
    QTest::mouseClick(vp, Qt::RightButton, {}, CellCenter(3, 5));  // right: no selection either
    std::vector<std::string> expected = {"down left 2,0", "up", "down right 3,5", "up"};
    EXPECT_EQ(log, expected);

    // A double click as the platform delivers it: press, release, press,
    // double-click event, release. The second press is the double click.
    log.clear();
    const QPoint at = CellCenter(1, 3);
    const QPoint global = vp->mapToGlobal(at);
    auto send = [&](QEvent::Type type, Qt::MouseButtons buttons, quint64 time) {
        QMouseEvent e(type, at, global, Qt::LeftButton, buttons, Qt::NoModifier);
        e.setTimestamp(time);
        QApplication::sendEvent(vp, &e);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton, 100000);
    send(QEvent::MouseButtonRelease, Qt::NoButton, 100050);
    send(QEvent::MouseButtonPress, Qt::LeftButton, 100120);
    send(QEvent::MouseButtonDblClick, Qt::LeftButton, 100120);
    send(QEvent::MouseButtonRelease, Qt::NoButton, 100170);
    expected = {"select 1,3", "down left 1,3", "click", "up", "dblclick", "down left 1,3 double", "up"};
    EXPECT_EQ(log, expected);

    // A slow second click is a click; a lone double-click event a double click.
    log.clear();
    send(QEvent::MouseButtonPress, Qt::LeftButton, 200000);
    send(QEvent::MouseButtonRelease, Qt::NoButton, 200050);
    send(QEvent::MouseButtonPress, Qt::LeftButton, 200050 + QApplication::doubleClickInterval());
    send(QEvent::MouseButtonRelease, Qt::NoButton, 200100 + QApplication::doubleClickInterval());
    QTest::mouseDClick(vp, Qt::LeftButton, {}, at);
    expected = {"select 1,3", "down left 1,3", "click", "up", "select 1,3", "down left 1,3", "click", "up",
                "dblclick", "down left 1,3 double"};
    EXPECT_EQ(log, expected);
}

TEST_F(GridTest, EnterAndExitOnlyBetweenControlsOfTheWindow)
{
    grid->OnEnter = [&](QObject*) { log.push_back("enter"); };
    grid->OnExit = [&](QObject*) { log.push_back("exit"); };
    ShowActive();
    EXPECT_EQ(log, std::vector<std::string>{"enter"});

    QWidget box;  // a message box taking the focus and giving it back
    box.show();
    box.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    box.close();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_TRUE(grid->hasFocus());
    EXPECT_EQ(log, std::vector<std::string>{"enter"});

    other->setFocus(Qt::TabFocusReason);
    QTest::mouseClick(grid->Viewport(), Qt::LeftButton, {}, CellCenter(1, 2));
    EXPECT_EQ(log, (std::vector<std::string>{"enter", "exit", "enter"}));
    EXPECT_EQ(grid->Row(), 2);
}

TEST_F(GridTest, CountChangesKeepTheCurrentCellValid)
{
    grid->SetRow(40);
    std::vector<std::string> asked;
    grid->OnSelectCell = [&](TDrawGrid*, int c, int r, bool& can) {
        asked.push_back(Cell(c, r));
        can = false;  // cannot keep a cell that is gone
    };
    grid->SetRowCount(30);
    EXPECT_EQ(asked, std::vector<std::string>{"0,29"});
    EXPECT_EQ(grid->Row(), 29);

    // A new fixed count starts over at the first scrollable cell, silently.
    asked.clear();
    int topLeftChanges = 0;
    grid->OnTopLeftChanged = [&](QObject*) { ++topLeftChanges; };
    grid->SetFixedRows(2);
    EXPECT_EQ(Cell(grid->Col(), grid->Row()), Cell(0, 2));
    EXPECT_EQ(grid->TopRow(), 2);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(topLeftChanges, 0);
    EXPECT_THROW(grid->SetFixedRows(30), EInvalidGridOperation);
    grid->SetRowCount(2);  // fixed rows give way: one row stays scrollable
    EXPECT_EQ(grid->FixedRows(), 1);
    EXPECT_EQ(grid->Row(), 1);

    // A new default height resets every row height.
    grid->SetRowHeights(0, 30);
    EXPECT_EQ(grid->RowHeights(0), 30);
    grid->SetDefaultRowHeight(18);
    EXPECT_EQ(grid->RowHeights(0), 18);
    EXPECT_EQ(grid->RowHeights(99), 18);
}

TEST_F(GridTest, PaintsOnlyTheVisibleCells)
{
    grid->SetRowCount(100000);
    grid->SetTopRow(54321);
    std::multiset<std::string> painted;
    grid->OnDrawCell = [&](TDrawGrid*, QPainter&, int c, int r, const QRect& rect, TGridDrawState state) {
        painted.insert(Cell(c, r));
        EXPECT_EQ(grid->CellRect(c, r), rect.intersected(QRect(0, 0, grid->ClientWidth(), grid->ClientHeight())));
        EXPECT_EQ((state & gdFixed) != 0, r == 0);
    };
    QImage image(grid->size(), QImage::Format_RGB32);
    grid->render(&image);
    // the title row and rows 54321 .. 54329 (the last one cut), each once
    std::multiset<std::string> expected;
    for (int c = 0; c < 4; ++c) {
        expected.insert(Cell(c, 0));
        for (int r = 54321; r <= 54329; ++r)
            expected.insert(Cell(c, r));
    }
    EXPECT_EQ(painted, expected);
}

// Renders a grid as a user sees it and checks its geometry pixel by pixel:
// the title row, the lines between the cells, the selected cell.
TEST_F(GridTest, ScreenshotShowsTitleRowAndColumnBorders)
{
    const QColor fixedColor(0xB9, 0xD1, 0xEA);
    grid->SetFixedColor(fixedColor);
    grid->SetColor(Qt::white);
    grid->SetColWidths(2, 90);
    grid->SetRowHeights(0, 24);
    grid->OnDrawCell = [&](TDrawGrid*, QPainter& canvas, int c, int r, const QRect& rect, TGridDrawState state) {
        const QString text = r == 0 ? QStringLiteral("Колонка %1").arg(c) : QStringLiteral("%1:%2").arg(r).arg(c);
        TextRect(canvas, rect, rect.left() + 2, rect.top() + 2, text);
    };
    ShowActive();
    grid->SetRow(3);
    grid->SetCol(2);
    const QImage image = grid->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QString path = QStringLiteral(CORVELLO_BINARY_DIR "/tests/ui/vclGrid_screenshot.png");
    ASSERT_TRUE(image.save(path));

    const QRgb black = qRgb(0, 0, 0);
    const QRgb silver = qRgb(192, 192, 192);
    auto px = [&](int x, int y) { return image.pixel(x, y); };
    // Title row: 24 pixels (raised edge inside), then a black line.
    const int titleBottom = 24;
    for (int x : {5, 30, 100, 200}) {
        EXPECT_EQ(px(x, 0), ToQColor(clBtnHighlight).rgb()) << x;
        EXPECT_EQ(px(x, 1), fixedColor.rgb()) << x;
        EXPECT_EQ(px(x, titleBottom - 1), ToQColor(clBtnShadow).rgb()) << x;
        EXPECT_EQ(px(x, titleBottom), black) << x;
        EXPECT_EQ(px(x, titleBottom + 1 + RowH), silver) << x;  // under data row 1
    }
    // Column borders: black in the title row, silver below, at 60, 121, 212.
    for (int x : {ColW, 2 * ColW + 1, 2 * ColW + 2 + 90}) {
        EXPECT_EQ(px(x, 10), black) << x;
        EXPECT_EQ(px(x, titleBottom + 10), silver) << x;
        EXPECT_EQ(px(x - 2, titleBottom + 10), qRgb(255, 255, 255)) << x;
    }
    // The focused cell (2, 3) has the dotted frame on its white ground.
    const QRect focused = grid->CellRect(2, 3);
    EXPECT_EQ(focused, QRect(2 * (ColW + 1), titleBottom + 1 + 2 * (RowH + 1), 90, RowH));
    int dots = 0;
    for (int x = focused.left(); x <= focused.right(); ++x)
        dots += px(x, focused.top()) != qRgb(255, 255, 255);
    EXPECT_NEAR(dots, 45, 2);
    // Text sits 2 pixels in: nothing drawn in the first two columns of a data cell.
    const QRect cell = grid->CellRect(1, 2);
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        EXPECT_EQ(px(cell.left() + 1, y), qRgb(255, 255, 255)) << y;
    bool ink = false;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left() + 2; x < cell.left() + 20; ++x)
            ink = ink || qGray(px(x, y)) < 128;
    EXPECT_TRUE(ink);

    // With the sunken frame the cells move in by its two pixels.
    grid->SetBorderStyle(bsSingle);
    const QImage framed = grid->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_TRUE(framed.save(QStringLiteral(CORVELLO_BINARY_DIR "/tests/ui/vclGrid_screenshot_frame.png")));
    const int w = framed.width();
    const int h = framed.height();
    EXPECT_EQ(framed.pixel(0, 0), ToQColor(clBtnShadow).rgb());
    EXPECT_EQ(framed.pixel(1, 1), ToQColor(cl3DDkShadow).rgb());
    EXPECT_EQ(framed.pixel(w - 1, h - 1), ToQColor(clBtnHighlight).rgb());
    EXPECT_EQ(framed.pixel(w - 2, h - 2), ToQColor(cl3DLight).rgb());
    EXPECT_EQ(grid->Viewport()->pos(), QPoint(2, 2));
    EXPECT_EQ(grid->ClientHeight(), 200 - 4);
    EXPECT_EQ(framed.pixel(2 + ColW, 2 + 10), black);  // first column border, title row
    EXPECT_EQ(framed.pixel(2 + 10, 2 + titleBottom), black);
}

} // namespace
