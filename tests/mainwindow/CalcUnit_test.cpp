// The calculator form: layout, buttons pressed with the mouse, keys typed on
// the display, and a picture of it.
#include "CalcUnit.h"

#include "uiSeams.h"

#include <QCoreApplication>
#include <QDir>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class CalcForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        TCalcForm::SetFlashTime(0);
        form.DoCreate();
        form.show();
        // Let the window system's activation arrive first: it resets the form.
        QCoreApplication::processEvents();
        form.DoActivate();
    }
    void TearDown() override { TCalcForm::SetFlashTime(100); }

    void Click(int tag) { QTest::mouseClick(form.Button(tag), Qt::LeftButton); }
    void Keys(const QString& text)
    {
        for (QChar c : text)
            QTest::keyClick(form.Edit, c.toLatin1());
    }

    TScriptedBeep beep;
    TScriptedMessageBox boxes;
    TCalcForm form;
};

TEST_F(CalcForm, Layout)
{
    EXPECT_EQ(form.windowTitle(), u"Калькулятор");
    const QRect edit = form.Edit->geometry();
    // memory column: five cells from 3 px below the display, the "M" cell hidden
    EXPECT_EQ(form.Button(0)->geometry(), QRect(edit.left(), edit.bottom() + 1 + 3, 35, 25));
    EXPECT_FALSE(form.Button(0)->isVisible());
    EXPECT_EQ(form.PanelM->geometry(), form.Button(0)->geometry());
    EXPECT_EQ(form.Button(4)->y(), form.Button(0)->y() + 4 * 28);
    // the next column one row lower, 38 px to the right
    EXPECT_EQ(form.Button(5)->pos(), QPoint(edit.left() + 38, form.Button(1)->y()));
    EXPECT_EQ(form.Button(20)->size(), QSize(73, 25));
    EXPECT_EQ(form.Button(20)->pos(), QPoint(edit.left() + 4 * 38, form.Button(4)->y()));
    EXPECT_EQ(form.Button(23)->pos(), QPoint(edit.left() + 5 * 38, form.Button(3)->y()));
    // the display reaches the right edge of the last column; the "=" ends there too
    EXPECT_EQ(edit.right(), form.Button(23)->geometry().right());
    EXPECT_EQ(form.Button(20)->geometry().right(), edit.right());
    EXPECT_EQ(form.Bevel1->width(), edit.width() + 2 * form.Bevel1->x() + 3);
    EXPECT_EQ(form.Bevel1->geometry().bottom(), form.Button(4)->geometry().bottom() + 3);
    EXPECT_EQ(form.size(), QSize(form.Bevel1->geometry().right() + 1 + form.Bevel1->x(),
                                 form.Bevel1->geometry().bottom() + 1 + form.Bevel1->y()));
    for (int tag = 1; tag < TCalcLogic::ButtonCount; ++tag) {
        EXPECT_TRUE(form.Button(tag)->font().bold());
        EXPECT_EQ(form.Button(tag)->focusPolicy(), Qt::NoFocus);
    }
}

TEST_F(CalcForm, MouseButtons)
{
    for (int tag : {TCalcLogic::Tag1, TCalcLogic::Tag2, TCalcLogic::TagAdd, TCalcLogic::Tag3, TCalcLogic::TagEquals})
        Click(tag);
    EXPECT_EQ(form.Edit->text(), u"15");
    // right button does nothing
    QTest::mouseClick(form.Button(TCalcLogic::Tag7), Qt::RightButton);
    EXPECT_EQ(form.Edit->text(), u"15");
    Click(TCalcLogic::TagMS);
    EXPECT_EQ(form.PanelMCaption(), u"M");
    Click(TCalcLogic::TagMC);
    EXPECT_EQ(form.PanelMCaption(), u"");
    Click(TCalcLogic::Tag8);
    Click(TCalcLogic::TagDiv);
    Click(TCalcLogic::Tag0);
    Click(TCalcLogic::TagEquals);
    EXPECT_EQ(form.Edit->text(), u"ERROR");
    EXPECT_TRUE(boxes.Records().empty());
}

TEST_F(CalcForm, KeyboardIsTakenByTheCalculator)
{
    Keys(u"2+3*4="_qs);
    EXPECT_EQ(form.Edit->text(), u"20");
    Keys(u"c"_qs);
    EXPECT_EQ(form.Edit->text(), u"0");
    Keys(u"1,5a"_qs);  // a letter is swallowed, not typed
    EXPECT_EQ(form.Edit->text(), u"1,5");
    QTest::keyClick(form.Edit, Qt::Key_Backspace);
    EXPECT_EQ(form.Edit->text(), u"1,");
    QTest::keyClick(form.Edit, Qt::Key_Delete);  // no editing behind the calculator's back
    EXPECT_EQ(form.Edit->text(), u"1,");
    Keys(u"25"_qs);
    // Ctrl+M stores, and its control character is not Enter
    QTest::keyClick(form.Edit, Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(form.PanelMCaption(), u"M");
    EXPECT_EQ(form.Edit->text(), u"1,25");
    EXPECT_EQ(form.Logic().Pending(), QChar());
    Keys(u"+"_qs);
    QTest::keyClick(form.Edit, Qt::Key_R, Qt::ControlModifier);
    QTest::keyClick(form.Edit, Qt::Key_Return);
    EXPECT_EQ(form.Edit->text(), u"2,5");
    // a full display beeps
    Keys(u"c1234567890123456"_qs);
    EXPECT_EQ(form.Edit->text(), u"123456789012345");
    EXPECT_EQ(beep.Count(), 1);
    // Escape closes the form
    QTest::keyClick(form.Edit, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(CalcForm, ActivationResets)
{
    Keys(u"5"_qs);
    QTest::keyClick(form.Edit, Qt::Key_M, Qt::ControlModifier);
    Keys(u"+7"_qs);
    form.DoActivate();
    EXPECT_EQ(form.Edit->text(), u"0");
    EXPECT_EQ(form.PanelMCaption(), u"");
    EXPECT_EQ(form.Logic().Memory(), 0.0L);
    EXPECT_EQ(form.Edit->cursorPosition(), 1);
}

TEST_F(CalcForm, Screenshot)
{
    Keys(u"1234,5"_qs);
    QTest::keyClick(form.Edit, Qt::Key_M, Qt::ControlModifier);
    Keys(u"/7="_qs);
    QCoreApplication::processEvents();  // the pressed buttons stop flashing
    const QImage image = form.grab().toImage();
    const QString dir = QStringLiteral(CORVELLO_BINARY_DIR "/test-artifacts");
    QDir().mkpath(dir);
    ASSERT_TRUE(image.save(dir + QStringLiteral("/calc-form.png")));
    EXPECT_EQ(image.size(), form.size() * image.devicePixelRatio());
}

}  // namespace
