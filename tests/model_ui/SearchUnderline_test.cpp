// The search marks in a cell: the found span, and only it, is underlined in
// red along the bottom of the text, cut at the cell's edges.
#include "ModelUiFixture.h"

#include "GeneralUnitUi.h"
#include "LabelW.h"
#include "MyTypeUnit.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace modeltest;

namespace {

class SearchUnderlineTest : public TUiStateTest {
protected:
    // The red pixels' columns and rows of one painted cell.
    struct TRed {
        int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
    };

    TRed Paint(const QString& text, const QString& search, bool selected, const QRect& cell)
    {
        QImage image(400, 60, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter canvas(&image);
        canvas.setFont(Font);
        if (selected)
            GeneralUi().DrawSelectedMatchCell(nullptr, canvas, 1, search, text, 2, cell);
        else
            GeneralUi().DrawSearchMatchCell(nullptr, canvas, 1, false, false, search, 2, cell, text);
        canvas.end();
        TRed red;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) == qRgb(255, 0, 0)) {
                    red.left = std::min(red.left, x);
                    red.right = std::max(red.right, x);
                    red.top = std::min(red.top, y);
                    red.bottom = std::max(red.bottom, y);
                }
        return red;
    }

    QFont Font{QStringLiteral("DejaVu Sans"), 10};
};

}  // namespace

TEST_F(SearchUnderlineTest, TheFoundSpanIsUnderlinedInRed)
{
    My().SearchMatches = {QPoint(1, 2)};
    My().SearchMatchIndex = 0;
    const QString text = QStringLiteral("хлеб и сыр");
    const QRect cell(10, 5, 300, 40);
    QImage probe(1, 1, QImage::Format_RGB32);
    QPainter measure(&probe);
    measure.setFont(Font);
    // "сыр" from the 8th character on.
    const QRect span = TextSpanRect(measure, cell.left() + 2, cell.top() + 2, text, 8, 3, false);
    measure.end();

    for (bool selected : {false, true}) {
        SCOPED_TRACE(selected ? "selected cell" : "match cell");
        const TRed red = Paint(text, QStringLiteral("СЫР"), selected, cell);
        EXPECT_EQ(red.left, span.left());
        EXPECT_EQ(red.right, span.left() + span.width() - 1);
        EXPECT_EQ(red.top, span.top() + span.height());
        EXPECT_EQ(red.bottom, red.top) << "one line";
    }
}

TEST_F(SearchUnderlineTest, TheLineStaysInsideTheCell)
{
    My().SearchMatches = {QPoint(1, 2)};
    const QString text = QStringLiteral("длинный текст, что не входит в ячейку");
    QImage probe(1, 1, QImage::Format_RGB32);
    QPainter measure(&probe);
    measure.setFont(Font);
    const QRect span = TextSpanRect(measure, 12, 7, text, 9, 5, false);
    measure.end();
    // The cell ends in the middle of "текст".
    const QRect cell(10, 5, span.center().x() - 10, 40);
    const TRed red = Paint(text, QStringLiteral("текст"), false, cell);
    EXPECT_EQ(red.left, span.left());
    EXPECT_EQ(red.right, cell.right());

    // A cell lower than the text: the line runs along the cell's last row.
    const TRed low = Paint(QStringLiteral("сыр"), QStringLiteral("сыр"), false, QRect(10, 5, 200, 8));
    EXPECT_EQ(low.top, 12);
    EXPECT_EQ(low.bottom, 12);
}
