#pragma once
// A session logged in with the window active, and what a person does while
// editing: keys typed where the focus is, a kind picked beside the table,
// rows and purse balances read back as the program holds them.

#include "SessionFixture.h"

#include "CalculationResultsUnit.h"
#include "GeneralUnitUi.h"
#include "MyTypeUi.h"

#include "vclGrids.h"

#include <QApplication>
#include <QLineEdit>
#include <QTabBar>

namespace sessiontest {

class EditingSession : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        WriteBase();
        StartActive();
        QApplication::processEvents();
    }

    static QWidget* Focused() { return QApplication::focusWidget(); }
    // Keys go where the focus is, as a user types them.
    static void Key(Qt::Key key)
    {
        QTest::keyClick(Focused(), key);
        QApplication::processEvents();
    }
    static void Type(const QString& text)
    {
        for (QChar c : text)
            QTest::sendKeyEvent(QTest::Click, Focused(), Qt::Key_unknown, QString(c), Qt::NoModifier);
        QApplication::processEvents();
    }

    // The picker cell showing name under kind.
    static QPoint KindCell(const TDataVidGrid& kinds, const QString& kind, const QString& name)
    {
        const TMemTable* t = kinds.Table.get();
        for (int32_t k = 0; t && k < t->RowCount(); ++k)
            if (ReadField(t, k, 0) == kind)
                for (int32_t f = 1; f < ReadFieldCount(t->GetRow(k)); ++f)
                    if (ReadField(t, k, f) == name)
                        return QPoint(int(k), int(f));
        return QPoint(-1, -1);
    }

    // Enter on the picker's cell showing name under kind.
    static void EnterOnKind(TDrawGrid* picker, const TDataVidGrid& kinds, const QString& kind, const QString& name)
    {
        const QPoint cell = KindCell(kinds, kind, name);
        ASSERT_GE(cell.x(), 0) << name.toStdString();
        picker->SetFocus();
        QApplication::processEvents();
        picker->SetCol(cell.x());
        picker->SetRow(cell.y());
        QTest::keyClick(picker, Qt::Key_Return);
        QApplication::processEvents();
    }

    // Enter on a picker cell, the picker entered from the table.
    void PickByEnter(TDrawGrid* table, TDrawGrid* picker, const QString& kind, const QString& name)
    {
        table->SetFocus();
        QApplication::processEvents();
        EnterOnKind(picker, My().VidRashodView, kind, name);
    }

    // F7, then a tab of the bases page as the user clicks it.
    void ShowBasesTab(int tab)
    {
        QTest::keyClick(Main(), Qt::Key_F7);
        QApplication::processEvents();
        QTabBar* bar = Main()->TabBase->findChild<QTabBar*>();
        ASSERT_TRUE(bar);
        bar->setCurrentIndex(tab);
        QApplication::processEvents();
    }

    // Enter on a cell of a grid, the old text replaced by what is typed, Enter.
    void RetypeCell(TDrawGrid* grid, int col, int row, const QString& text)
    {
        grid->SetFocus();
        GeneralUi().SelectCell(grid, row, col);
        QApplication::processEvents();
        Key(Qt::Key_Return);
        auto* edit = qobject_cast<QLineEdit*>(Focused());
        ASSERT_TRUE(edit && edit->isVisible());
        edit->selectAll();
        Type(text);
        Key(Qt::Key_Return);
    }

    // F4, and the first debt selected in its grid.
    void SelectFirstDebt()
    {
        QTest::keyClick(Main(), Qt::Key_F4);
        QApplication::processEvents();
        ASSERT_EQ(Page(), PageDolg);
        TDrawGrid* debts = Main()->DolgGrid;
        debts->SetFocus();
        GeneralUi().SelectCell(debts, 1, 0);
        QApplication::processEvents();
    }

    // A user's double click on a cell: QTest's own sends the double-click
    // event alone, without the press before it.
    static void DoubleClick(TDrawGrid* grid, int col, int row)
    {
        const QPoint at = grid->CellRect(col, row).center();
        QTest::mouseClick(grid->Viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(grid->Viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(grid->Viewport(), Qt::LeftButton, {}, at);
        QApplication::processEvents();
    }

    QStringList RowOf(const TDataGrid& view, int gridRow) const
    {
        QStringList fields;
        const TTableRow* row = const_cast<TDataGrid&>(view).RowOf(gridRow);
        for (int c = 0; c < view.ColCount(); ++c)
            fields << ReadField(row, c);
        return fields;
    }
    // The grid row whose field col holds text; -1.
    int FindRow(const TDataGrid& view, int col, const QString& text) const
    {
        for (int r = 1; r < view.GridRowCount(); ++r)
            if (RowOf(view, r).value(col) == text)
                return r;
        return -1;
    }
    long double Balance(const QString& purse) const
    {
        long double v = 0;
        CalculationResults().NumberOf(
            ReadField(My().PurseTable(), CalculationResults().FindPurseRow(My().PurseTable(), purse), 2), v);
        return v;
    }
};

#define EXPECT_AMOUNT(a, b) EXPECT_NEAR(double(a), double(b), 1e-6)

} // namespace sessiontest
