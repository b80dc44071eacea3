// Mouse clicks on the debts page after the overdue warning and an Escape in
// the purse choice: delivered as the window system delivers them (through
// the window, so a mouse grab, an open popup or a modal box left behind
// would take them), they still select cells in both grids.

#include "EditingFixture.h"

#include "GeneralUnitUi.h"
#include "LabelW.h"
#include "MessageBoxUnit.h"
#include "MyTypeUi.h"
#include "uiSeams.h"
#include "vclControls.h"

#include <QTimer>

using namespace sessiontest;

namespace {

class DebtClicks : public EditingSession {
protected:
    // The window-relative place of a cell's centre.
    QPoint At(TDrawGrid* grid, int col, int row) const
    {
        return grid->Viewport()->mapTo(Main(), grid->CellRect(col, row).center());
    }
    void Press(TDrawGrid* grid, int col, int row)
    {
        QTest::mousePress(Main()->windowHandle(), Qt::LeftButton, {}, At(grid, col, row));
        QApplication::processEvents();
    }
    void Release(TDrawGrid* grid, int col, int row)
    {
        QTest::mouseRelease(Main()->windowHandle(), Qt::LeftButton, {}, At(grid, col, row));
        QApplication::processEvents();
    }
    void Click(TDrawGrid* grid, int col, int row)
    {
        Press(grid, col, row);
        Release(grid, col, row);
    }
};

TEST_F(DebtClicks, ClicksSelectAfterTheOverdueWarningAndAnEscapeInThePurseChoice)
{
    Key(Qt::Key_F4);
    ASSERT_EQ(Page(), PageDolg);
    TDrawGrid* debts = Main()->DolgGrid;
    TDrawGrid* repayments = Main()->VozvratDolgGrid;
    debts->SetFocus();
    GeneralUi().SelectCell(debts, 1, 0);
    Main()->RedrawDebtPointer();
    QApplication::processEvents();
    ASSERT_GE(repayments->RowCount(), 3) << "the debt's repayments are shown";

    // The due date before the debt's date: the real, modal warning.
    IMessageBoxUi* scripted = SetMessageBoxUi(RealMessageBoxUi());
    QStringList warned;
    debts->SetFocus();
    GeneralUi().SelectCell(debts, 1, 2);
    QApplication::processEvents();
    Key(Qt::Key_Return);
    ASSERT_EQ(Focused(), static_cast<QWidget*>(MyTypeUi().DateEdit.data()));
    MyTypeUi().DateEdit->SetDate(QDate(2024, 2, 1));
    // Enter takes the date: the box comes up over the window.
    QTimer::singleShot(0, [&warned] {
        QTimer* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, [poll, &warned] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box)
                return;
            poll->stop();
            poll->deleteLater();
            if (auto* dialog = qobject_cast<TMessageDialog*>(box))
                for (const TLabelW* line : dialog->LineLabels())
                    warned << line->TextW();
            QTest::keyClick(box, Qt::Key_Return);
        });
        poll->start(10);
    });
    Key(Qt::Key_Return);
    SetMessageBoxUi(scripted);
    // The window system gives the window back its activation.
    Main()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Main()));
    ASSERT_EQ(QApplication::activeModalWidget(), nullptr) << "the warning was closed";
    EXPECT_EQ(warned, QStringList{U(u"Срок возвращения долга уже прошел")});
    EXPECT_EQ(ReadField(My().DolgView.Table.get(), 0, 2), U(u"01.02.2024"));

    // The purse choice opened and left with Escape.
    debts->SetFocus();
    GeneralUi().SelectCell(debts, 1, 5);
    QApplication::processEvents();
    GeneralUi().OpenCellEditor(debts, 5, QString(), false, 1);
    QApplication::processEvents();
    TComboBox* purses = MyTypeUi().ComboEdit.data();
    ASSERT_NE(purses, nullptr);
    ASSERT_TRUE(purses->isVisible()) << "the purse choice is open";
    if (!purses->DroppedDown())
        purses->SetDroppedDown(true);
    QApplication::processEvents();
    ASSERT_TRUE(purses->DroppedDown()) << "its list is down";
    Key(Qt::Key_Escape);
    if (Focused() == purses)
        Key(Qt::Key_Escape);
    ASSERT_EQ(QApplication::activePopupWidget(), nullptr) << "no list is left open";

    // Clicks select in both grids.
    Click(debts, 3, 1);
    EXPECT_EQ(QPoint(debts->Col(), debts->Row()), QPoint(3, 1));
    Click(debts, 1, 1);
    EXPECT_EQ(QPoint(debts->Col(), debts->Row()), QPoint(1, 1));
    Click(repayments, 1, 2);
    EXPECT_EQ(QPoint(repayments->Col(), repayments->Row()), QPoint(1, 2));
    Click(repayments, 0, 1);
    EXPECT_EQ(QPoint(repayments->Col(), repayments->Row()), QPoint(0, 1));
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

}  // namespace
