// A window the user cannot size shows its whole title under openbox.
#include "vclCaptionFit.h"
#include "vclForms.h"

#include <QFontMetrics>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Measured on openbox's usual theme (Clearlooks, title layout NLIMC): the
// icon, three buttons, their gaps and the padding beside the title. The
// title is drawn in the desktop's sans face, bold, 8 pt, not condensed.
constexpr int OpenboxTitleRoom = 115;

int OpenboxTitleNeed(const QString& title)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPointSize(8);
    return QFontMetrics(font).horizontalAdvance(title) + OpenboxTitleRoom;
}

TEST(CaptionFit, AFormOfFixedWidthIsAsWideAsItsWholeTitleAndKeepsItsContentCentred)
{
    const QString printTitle = QStringLiteral("Печать таблицы \"Таблица расходов\"");
    const struct {
        const char* name;
        TFormBorderStyle border;
        bool fixedByProgram;  // setFixedSize on a sizing border, as the print dialog does
        int width;
        QString title;
        bool widened;
    } cases[] = {
        {"dialog border", TFormBorderStyle::bsDialog, false, 200, printTitle, true},
        {"fixed by the program", TFormBorderStyle::bsSizeable, true, 200, printTitle, true},
        {"single border", TFormBorderStyle::bsSingle, false, 200, QStringLiteral("Печать таблицы \"Таблица долгов\""),
         true},
        {"the user sizes it", TFormBorderStyle::bsSizeable, false, 200, printTitle, false},
        {"wide enough already", TFormBorderStyle::bsDialog, false, 600, printTitle, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TVclForm form;
        form.setWindowTitle(c.title);
        form.SetBorderStyle(c.border);
        form.resize(c.width, 120);
        if (c.fixedByProgram)
            form.setFixedSize(c.width, 120);
        auto* button = new QPushButton(QStringLiteral("OK"), &form);
        button->setGeometry(c.width / 2 - 40, 80, 80, 25);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        EXPECT_EQ(form.height(), 120);
        if (!c.widened) {
            EXPECT_EQ(form.width(), c.width);
            EXPECT_EQ(button->x(), c.width / 2 - 40);
            continue;
        }
        EXPECT_GE(form.width(), OpenboxTitleNeed(c.title)) << "the whole title under openbox";
        EXPECT_EQ(form.minimumSize(), form.maximumSize()) << "still fixed";
        EXPECT_LE(std::abs(button->geometry().center().x() - form.width() / 2), 1) << "the content stays centred";
        EXPECT_EQ(button->y(), 80);
    }
}

}  // namespace
