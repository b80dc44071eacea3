// A message box never outgrows its screen: many lines scroll with the
// question and the buttons kept in sight, a line of any length is cut in its
// middle. Driven through the real dialog under the offscreen platform.
#include "MessageBoxUnit.h"
#include "LabelW.h"

#include "UiTestUtils.h"

#include <QPushButton>
#include <QScreen>
#include <QScrollArea>

namespace {

class MessageBoxFitTest : public uitest::UiUnitsTest {};

struct TShown {
    QRect Frame;           // the dialog's client rectangle on the screen
    QList<QRect> Buttons;  // in the dialog
    QStringList ButtonTexts;
    bool Scrolls = false;
    QRect ScrollArea;                // in the dialog
    QStringList Lines;               // the texts of the line labels
    bool LastLineReachable = false;  // inside the scrolled content, or in the dialog
};

TShown ShowReal(const QString& text, TMsgDlgButtons buttons)
{
    TShown shown;
    uitest::WhenModal([&](QWidget* d) {
        auto* dialog = qobject_cast<TMessageDialog*>(d);
        if (dialog) {
            shown.Frame = QRect(dialog->mapToGlobal(QPoint(0, 0)), dialog->size());
            for (const QPushButton* b : dialog->findChildren<QPushButton*>()) {
                shown.Buttons << b->geometry();
                shown.ButtonTexts << b->text();
            }
            if (auto* scroll = dialog->findChild<QScrollArea*>(QStringLiteral("MessageScroll"))) {
                shown.Scrolls = true;
                shown.ScrollArea = scroll->geometry();
            }
            for (const TLabelW* l : dialog->LineLabels())
                shown.Lines << l->TextW();
            if (!dialog->LineLabels().isEmpty()) {
                const TLabelW* last = dialog->LineLabels().last();
                const QRect inParent(last->pos(), last->size());
                shown.LastLineReachable = QRect(QPoint(0, 0), last->parentWidget()->size()).contains(inParent);
            }
        }
        QTimer::singleShot(0, d, [d] { static_cast<QDialog*>(d)->done(mrNo); });
    });
    RealMessageBoxUi()->ShowDialog(text, buttons == mbYesNo ? mtConfirmation : mtError, buttons, mbYes);
    return shown;
}

}  // namespace

TEST_F(MessageBoxFitTest, TheBoxAndItsButtonsStayOnTheScreen)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QStringList many{QStringLiteral("Не удалось сохранить:")};
    for (int i = 0; i < 200; ++i)
        many << QStringLiteral("/home/user/.local/share/Hestovar/BASE/Base1/Debt/debt%1").arg(i);
    many << QStringLiteral("Выйти из программы без сохранения?");
    const QString huge = QStringLiteral("Папка ") + QString(1024 * 1024, u'п') + QStringLiteral(" конец");
    const struct {
        const char* Name;
        QString Text;
        TMsgDlgButtons Buttons;
        bool Scrolls;
    } cases[] = {
        {"short", QStringLiteral("Выйти из программы?"), mbYesNo, false},
        {"200 lines and a question", many.join(QStringLiteral("\r\n")), mbYesNo, true},
        {"a line of a million characters", huge, mbOKOnly, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TShown shown = ShowReal(c.Text, c.Buttons);
        ASSERT_FALSE(shown.Frame.isEmpty()) << "no box was shown";
        EXPECT_LE(shown.Frame.width(), area.width() - MessageFrameWidthAllowance);
        EXPECT_LE(shown.Frame.height(), area.height() - MessageFrameHeightAllowance);
        EXPECT_TRUE(area.contains(shown.Frame)) << "the box is off the screen";
        ASSERT_EQ(shown.Buttons.size(), c.Buttons == mbYesNo ? 2 : 1);
        for (const QRect& b : shown.Buttons)
            EXPECT_TRUE(QRect(QPoint(0, 0), shown.Frame.size()).contains(b)) << "a button is off the box";
        EXPECT_EQ(shown.Scrolls, c.Scrolls);
        EXPECT_TRUE(shown.LastLineReachable) << "the last line (the question) can be seen";
        if (shown.Scrolls) {
            EXPECT_EQ(shown.Lines.size(), 202) << "every line is kept, scrolled";
            for (const QRect& b : shown.Buttons)
                EXPECT_GE(b.top(), shown.ScrollArea.bottom()) << "the buttons are under the lines";
        }
    }
    // The long line: its start and its end are shown, the middle cut.
    const TShown cut = ShowReal(huge, mbOKOnly);
    ASSERT_EQ(cut.Lines.size(), 1);
    EXPECT_LT(cut.Lines[0].size(), 1000);
    EXPECT_TRUE(cut.Lines[0].startsWith(QStringLiteral("Папка п")));
    EXPECT_TRUE(cut.Lines[0].endsWith(QStringLiteral("п конец")));
    EXPECT_TRUE(cut.Lines[0].contains(QChar(0x2026)));
    // A line that fits is not touched.
    EXPECT_EQ(ShowReal(QStringLiteral("Выйти из программы?"), mbYesNo).Lines,
              QStringList{QStringLiteral("Выйти из программы?")});
}
