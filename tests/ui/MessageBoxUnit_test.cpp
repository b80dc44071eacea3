// The message box: the layout rules, the real dialog driven under the
// offscreen platform (never a blocking wait), and pictures of it.
#include "MessageBoxUnit.h"
#include "LabelW.h"

#include "UiTestUtils.h"
#include "vclCaptionFit.h"
#include "vclForms.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace {

class MessageBoxTest : public uitest::UiUnitsTest {};

QPushButton* FindButton(QWidget* dialog, const char* name)
{
    return dialog->findChild<QPushButton*>(QString::fromLatin1(name));
}

// Shows text through the real dialog; act closes it.
int RunReal(const QString& text, int kind, TMsgDlgButtons buttons, int defaultButton,
            std::function<void(QWidget*)> act)
{
    uitest::WhenModal(std::move(act));
    return RealMessageBoxUi()->ShowDialog(text, kind, buttons, defaultButton);
}

} // namespace

TEST(MessageBoxRules, LineCountOffsetsAndLabels)
{
    struct Case {
        const char* text;
        int lines;       // for the 1/2/3+ rule
        int labels;      // line labels made
        int shift;       // of the message label
        int gap;         // between text and buttons
    } cases[] = {
        {"a", 1, 1, 2, 12},
        {"a\r\nb", 2, 2, -2, 12},
        {"a\r\nb\r\nc", 3, 3, -4, 10},
        {"a\r\nb\r\nc\r\nd", 4, 4, -4, 10},
        {"a\r\n", 1, 2, 2, 12},           // a trailing break makes an empty label but does not count
        {"\r\nab", 2, 2, -2, 12},
        {"\r\n", 1, 2, 2, 12},            // two characters count as one line
        {"", 1, 1, 2, 12},
        {"ab\r\n\r\n", 2, 3, -2, 12},
        {"a\nb\rc", 1, 1, 2, 12},         // only CR LF breaks a line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(CountMessageLines(text), c.lines);
        EXPECT_EQ(SplitMessageText(text).size(), c.labels);
        EXPECT_EQ(MessageLabelShift(c.lines), c.shift);
        EXPECT_EQ(ButtonGapBelowText(c.lines), c.gap);
    }
    EXPECT_EQ(MessageButtonHeight(13), 21);
    EXPECT_EQ(MessageButtonHeight(15), 25);
    EXPECT_EQ(JoinVariantLines({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}),
              QStringLiteral("a\r\nb\r\nc"));
    EXPECT_EQ(RemoveAllChars(QStringLiteral("N o  to All "), u' '), QStringLiteral("NotoAll"));

    // The program's texts break with a bare LF; the shown box gets CR LF.
    const std::pair<const char*, const char*> breaks[] = {
        {"a\nb", "a\r\nb"}, {"a\r\nb", "a\r\nb"}, {"\n", "\r\n"}, {"a\n\nb", "a\r\n\r\nb"},
        {"a\rb", "a\rb"},   {"", ""},               {"a\r\n\nb", "a\r\n\r\nb"},
    };
    for (const auto& [in, out] : breaks) {
        SCOPED_TRACE(in);
        EXPECT_EQ(WithCrLfBreaks(QString::fromLatin1(in)), QString::fromLatin1(out));
        EXPECT_EQ(SplitMessageText(WithCrLfBreaks(QString::fromLatin1(in))).size(),
                  QString::fromLatin1(in).count(u'\n') + 1);
    }
}

TEST(MessageBoxRules, TitlesAndButtonCaptions)
{
    const char16_t* russian[] = {u"Да", u"Нет", u"OK", u"Отмена", u"Прервать", u"Повтор",
                                 u"Пропуск", u"Все", u"Нет Всем", u"Да Всем", u"Помощь"};
    for (int b = 0; b < MsgDlgButtonCount; ++b) {
        SCOPED_TRACE(b);
        // The builder's own captions reduce to the table's names.
        EXPECT_EQ(MatchButtonName(EnglishButtonCaption(b)), b);
        EXPECT_EQ(RussianButtonCaption(b), QString::fromUtf16(russian[b]));
    }
    struct Case {
        const char* caption;
        int button;
    } cases[] = {
        {"&Yes", mbYes}, {"N&o to All", mbNoToAll}, {"Yes to &All", mbYesToAll}, {"ok", mbOK},
        {"Can&cel ", mbCancel}, {"&&Yes", -1}, {"Yes please", -1}, {"", -1}, {"No&To&All", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchButtonName(QString::fromLatin1(c.caption)), c.button) << c.caption;

    const char16_t* titles[] = {u"Предупреждение", u"Ошибка", u"Сообщение", u"Подтвердите"};
    const char* english[] = {"Warning", "Error", "Information", "Confirm"};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(MatchDialogTitle(QString::fromLatin1(english[k])), k);
        EXPECT_EQ(RussianDialogTitle(k), QString::fromUtf16(titles[k]));
    }
    // The whole caption, as written.
    EXPECT_EQ(MatchDialogTitle(QStringLiteral("confirm")), -1);
    EXPECT_EQ(MatchDialogTitle(QStringLiteral("Error ")), -1);
}

TEST(MessageBoxRules, ButtonRowAndClientWidth)
{
    EXPECT_EQ(CenterButtonRowLefts({75, 75}, 200), (QList<int>{12, 112}));  // gap 25, row 175
    EXPECT_EQ(CenterButtonRowLefts({75}, 200), (QList<int>{62}));
    EXPECT_EQ(CenterButtonRowLefts({76, 60, 60}, 300), (QList<int>{27, 128, 213}));  // gap 25, row 246
    EXPECT_EQ(CenterButtonRowLefts({75, 75}, 100), (QList<int>{-37, 63}));  // halves towards zero
    EXPECT_EQ(CenterButtonRowLefts({}, 100), QList<int>{});
    // Wide text: text width + 30. Short text: the row with a gap on each side.
    EXPECT_EQ(MessageClientWidth(300, {75, 75}), 330);
    EXPECT_EQ(MessageClientWidth(20, {75, 75}), 225);
    EXPECT_EQ(MessageClientWidth(20, {}), 50);
}

TEST(MessageBoxRules, Placement)
{
    const QRect screen(0, 0, 800, 600);
    const QRect second(800, 0, 1024, 768);
    const QSize frame(200, 100);
    struct Case {
        std::optional<QRect> form;
        QSize size;
        QRect screen;
        QPoint expected;
    } cases[] = {
        {std::nullopt, frame, screen, {300, 250}},                      // centred on the screen
        {QRect(100, 100, 400, 300), frame, screen, {200, 200}},        // centred over the form
        {QRect(0, 0, 401, 301), QSize(201, 101), screen, {100, 100}},  // halves towards zero
        {QRect(700, 500, 100, 100), frame, screen, {600, 500}},        // clamped right and bottom
        {QRect(-50, -50, 100, 100), frame, screen, {0, 0}},            // clamped left and top
        {QRect(100, 100, 400, 300), QSize(1000, 700), screen, {0, 0}}, // larger than the screen
        {QRect(1200, 300, 200, 200), frame, second, {1200, 350}},      // over a form on a second screen
        {QRect(1750, 700, 100, 100), frame, second, {1624, 668}},      // kept on that screen
        {std::nullopt, frame, second, {1212, 334}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.x());
        EXPECT_EQ(PlaceMessageDialog(c.size, c.form, c.screen), c.expected);
    }
}

TEST_F(MessageBoxTest, ReworkFollowsThePixelRulesAndShowsEveryCharacter)
{
    struct Case {
        const char16_t* text;
        int kind;
        TMsgDlgButtons buttons;
        int shift;
        int gap;
        const char* picture;
    } cases[] = {
        {u"Выйти из программы?", mtConfirmation, mbYesNo, 2, 12, "message_box_confirm.png"},
        {u"a", mtConfirmation, mbYesNo, 2, 12, "message_box_short.png"},
        {u"Пользователь \"Семён\" уже существует\r\n", mtError, mbOKOnly, 2, 12, "message_box_error.png"},
        {u"База расходов повреждена!\r\nВосстановите резервную копию!", mtInformation, mbOKOnly, -2, 12,
         "message_box_two_lines.png"},
        {u"Базы программы повреждены!\r\nTolvaria откроет базы,\r\nкоторые находятся в папке по умолчанию.\r\n"
         u"После входа в программу укажите путь\r\nк Вашим базам данных",
         mtInformation, mbOKOnly, -4, 10, "message_box_five_lines.png"},
        {u"Первая строка\r\n\r\nТретья строка", mtInformation, mbOKOnly, -4, 10, "message_box_empty_line.png"},
        // A short text under a longer title ("Сообщение").
        {u"Ок", mtInformation, mbOKOnly, 2, 12, "message_box_title.png"},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(c.picture);
        std::unique_ptr<TMessageDialog> dialog(CreateMessageDialog(text, c.kind, c.buttons, mbYes));
        auto* icon = dialog->findChild<QLabel*>(QStringLiteral("Image"));
        auto* message = dialog->findChild<QLabel*>(QStringLiteral("Message"));
        ASSERT_TRUE(icon && message);
        const QPoint iconAt = icon->pos();
        const QRect messageAt = message->geometry();

        ReworkMessageDialog(*dialog);
        const QFontMetrics fm(dialog->font());
        const int h = fm.height();
        // A title wider than the content widens the box and moves the
        // content right by half of what was added.
        const int moved = message->x() - messageAt.x();

        EXPECT_EQ(dialog->windowTitle(), RussianDialogTitle(c.kind));
        EXPECT_EQ(icon->pos(), iconAt + QPoint(moved, -4));
        EXPECT_EQ(message->pos(), messageAt.topLeft() + QPoint(moved, c.shift));
        EXPECT_TRUE(message->isHidden());

        // One label per line, each right under the one before, plus one pixel.
        const QStringList lines = SplitMessageText(text);
        const QList<TLabelW*>& labels = dialog->LineLabels();
        ASSERT_EQ(labels.size(), lines.size());
        int top = message->y();
        int widest = 0;
        for (qsizetype i = 0; i < labels.size(); ++i) {
            EXPECT_EQ(labels[i]->TextW(), lines[i]);  // exactly: "ё" stays "ё"
            EXPECT_EQ(labels[i]->x(), message->x());
            EXPECT_EQ(labels[i]->y(), top);
            if (!lines[i].isEmpty()) {
                // The advance, widened by negative bearings at the ends.
                const int width = fm.horizontalAdvance(lines[i]) - std::min(fm.leftBearing(lines[i].front()), 0) -
                                  std::min(fm.rightBearing(lines[i].back()), 0);
                EXPECT_EQ(labels[i]->size(), QSize(width, h)) << i;
            } else {
                EXPECT_EQ(labels[i]->height(), h) << "an empty line is one text line high: " << i;
            }
            top += labels[i]->height() + 1;
            widest = std::max(widest, labels[i]->width());
        }

        // Buttons: Russian captions, 12 or 10 px under the label, h + 2h/3 high, a centred row.
        QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
        ASSERT_EQ(buttons.size(), c.buttons == mbYesNo ? 2 : 1);
        const int buttonTop = message->y() + messageAt.height() + c.gap;
        const int buttonHeight = h + 2 * h / 3;
        QList<int> widths;
        for (QPushButton* b : buttons) {
            EXPECT_EQ(b->y(), buttonTop);
            EXPECT_EQ(b->height(), buttonHeight);
            widths.append(b->width());
        }
        EXPECT_EQ(buttons[0]->text(), c.buttons == mbYesNo ? QStringLiteral("Да") : QStringLiteral("OK"));
        if (c.buttons == mbYesNo) {
            EXPECT_EQ(buttons[1]->text(), QStringLiteral("Нет"));
        }
        const int gap = widths[0] / 3;
        const int rowWidth = c.buttons == mbYesNo ? widths[0] + gap + widths[1] : widths[0];
        // As wide as the text and the buttons ask, or as the title does.
        const int contentWidth = std::max(widest + messageAt.x() + 30, rowWidth + 2 * gap);
        const int clientWidth = std::max(contentWidth, CaptionFitWidth(dialog->windowTitle(), dialog->font()));
        EXPECT_EQ(dialog->width(), clientWidth);
        EXPECT_EQ(moved, (clientWidth - contentWidth) / 2);
        // The whole title beside the icon and the title bar's three buttons.
        QFont titleFont = dialog->font();
        titleFont.setBold(true);
        EXPECT_GE(dialog->width(), QFontMetrics(titleFont).horizontalAdvance(dialog->windowTitle()) + 5 * h)
            << dialog->windowTitle().toStdString();
        EXPECT_EQ(dialog->height(), buttonTop + buttonHeight + buttonHeight * 2 / 3);
        EXPECT_EQ(buttons[0]->x(), (contentWidth - rowWidth) / 2 + moved);
        if (c.buttons == mbYesNo) {
            EXPECT_EQ(buttons[1]->x(), buttons[0]->x() + widths[0] + gap);
        }
        // Nothing is cut off: every button lies inside the client area.
        for (QPushButton* b : buttons)
            EXPECT_TRUE(dialog->rect().contains(b->geometry())) << b->geometry().x();

        // The picture: text where the lines are, plain background between the
        // text and the buttons, buttons drawn.
        dialog->show();
        const QImage shot = dialog->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shot.size(), dialog->size());
        EXPECT_TRUE(shot.save(uitest::ArtifactPath(QString::fromLatin1(c.picture))));
        const QRgb back = shot.pixel(dialog->width() - 1, buttonTop);
        for (const TLabelW* label : labels)
            if (!label->TextW().isEmpty()) {
                EXPECT_GT(uitest::CountPixelsNot(shot, label->geometry(), back), 5);
            }
        int textBottom = 0;
        for (const TLabelW* label : labels)
            if (!label->TextW().isEmpty())
                textBottom = label->y() + label->height();
        ASSERT_LT(textBottom, buttonTop - 2);
        EXPECT_EQ(uitest::CountPixelsNot(shot, QRect(QPoint(message->x(), textBottom),
                                                     QPoint(dialog->width() - 1, buttonTop - 2)), back), 0);
        for (QPushButton* b : buttons)
            EXPECT_GT(uitest::CountPixelsNot(shot, b->geometry(), back), 20);
        EXPECT_GT(uitest::CountPixelsNot(shot, QRect(icon->pos(), icon->size()), back), 50);

        // The user's name as written, not with the code page's "?".
        if (text.contains(u'ё')) {
            const TLabelW* line = labels[0];
            QImage expected(line->size(), QImage::Format_RGB32);
            expected.fill(line->BackgroundColor());
            QPainter p(&expected);
            p.setFont(line->LabelFont());
            p.setPen(Qt::black);
            p.drawText(0, QFontMetrics(line->LabelFont()).ascent(), text.left(text.indexOf(u'\r')));
            p.end();
            EXPECT_EQ(shot.copy(line->geometry()), expected);
        }
    }
}

TEST_F(MessageBoxTest, AnswersOfTheRealDialog)
{
    struct Case {
        const char* name;
        int kind;
        TMsgDlgButtons buttons;
        int defaultButton;
        std::function<void(QWidget*)> act;
        int expected;
    } cases[] = {
        {"Yes clicked", mtConfirmation, mbYesNo, mbYes, [](QWidget* d) { FindButton(d, "Yes")->click(); }, mrYes},
        {"No clicked", mtConfirmation, mbYesNo, mbYes, [](QWidget* d) { FindButton(d, "No")->click(); }, mrNo},
        {"Escape", mtConfirmation, mbYesNo, mbYes, [](QWidget* d) { QTest::keyClick(d, Qt::Key_Escape); }, mrNo},
        {"close box", mtConfirmation, mbYesNo, mbYes, [](QWidget* d) { d->close(); }, mrCancel},
        {"Enter on Yes", mtConfirmation, mbYesNo, mbYes, [](QWidget* d) { QTest::keyClick(d, Qt::Key_Return); }, mrYes},
        {"Enter on No", mtConfirmation, mbYesNo, mbNo, [](QWidget* d) { QTest::keyClick(d, Qt::Key_Return); }, mrNo},
        {"Escape on OK", mtInformation, mbOKOnly, mbYes, [](QWidget* d) { QTest::keyClick(d, Qt::Key_Escape); }, mrOk},
        {"Enter on OK", mtError, mbOKOnly, mbYes, [](QWidget* d) { QTest::keyClick(d, Qt::Key_Enter); }, mrOk},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        int focusedDefault = -1;
        const int result = RunReal(QStringLiteral("?"), c.kind, c.buttons, c.defaultButton, [&](QWidget* d) {
            auto* focus = qobject_cast<QPushButton*>(d->focusWidget());
            focusedDefault = focus && focus->isDefault() ? focus->property(ModalResultProperty).toInt() : -1;
            c.act(d);
        });
        EXPECT_EQ(result, c.expected);
        // The default button has the focus; for OK alone a default of Yes means OK.
        EXPECT_EQ(focusedDefault, ButtonModalResult(EffectiveDefaultButton(c.buttons, c.defaultButton)));
    }
    // Confirm is true for Yes only.
    uitest::WhenModal([](QWidget* d) { FindButton(d, "Yes")->click(); });
    EXPECT_TRUE(MessageBoxClass()->Confirm(QStringLiteral("?")));
    uitest::WhenModal([](QWidget* d) { d->close(); });
    EXPECT_FALSE(MessageBoxClass()->Confirm(QStringLiteral("?")));
    uitest::WhenModal([](QWidget* d) { QTest::keyClick(d, Qt::Key_Escape); });
    EXPECT_FALSE(MessageBoxClass()->ConfirmLines({QStringLiteral("a"), QStringLiteral("b")}));
}

TEST_F(MessageBoxTest, CentredOverTheActiveFormAndKeptOnItsScreen)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget form;
    form.setWindowTitle(QStringLiteral("form"));
    struct Case {
        QRect formGeometry;
        bool clamped;
    } cases[] = {
        {QRect(area.x() + 100, area.y() + 100, 400, 300), false},
        {QRect(area.right() - 150, area.bottom() - 120, 300, 200), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clamped);
        form.setGeometry(c.formGeometry);
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        ASSERT_EQ(QApplication::activeWindow(), &form);
        QRect shown;
        QRect formFrame;
        RunReal(QStringLiteral("Выйти из программы?"), mtConfirmation, mbYesNo, mbYes, [&](QWidget* d) {
            shown = d->frameGeometry();
            formFrame = form.frameGeometry();
            FindButton(d, "No")->click();
        });
        EXPECT_EQ(shown.topLeft(), PlaceMessageDialog(shown.size(), formFrame, area));
        EXPECT_TRUE(area.contains(shown));
        if (!c.clamped) {
            EXPECT_LE((shown.center() - formFrame.center()).manhattanLength(), 2);
        }
        form.hide();
    }
    // Without an active form: the screen's centre.
    QApplication::setActiveWindow(nullptr);
    QRect shown;
    RunReal(QStringLiteral("?"), mtInformation, mbOKOnly, mbYes, [&](QWidget* d) {
        shown = d->frameGeometry();
        d->close();
    });
    EXPECT_EQ(shown.topLeft(), PlaceMessageDialog(shown.size(), std::nullopt, area));
}

// Placing the box gives the form's widgets no windows of their own: over a
// real window system such a window takes the clicks meant for what lies
// under it (an overlay made transparent for the mouse among them).
TEST_F(MessageBoxTest, TheBoxGivesTheFormsWidgetsNoWindowsOfTheirOwn)
{
    QWidget form;
    auto* overlay = new QWidget(&form);
    overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    form.resize(300, 200);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    RunReal(QStringLiteral("Срок"), mtInformation, mbOKOnly, mbOK, [](QWidget* d) { d->close(); });
    EXPECT_EQ(overlay->internalWinId(), WId(0));
    EXPECT_FALSE(overlay->testAttribute(Qt::WA_NativeWindow));
}

TEST_F(MessageBoxTest, BoxOpenedOverAnotherKeepsBothSetsOfLines)
{
    // A timer may open a box while one is up (the print watch over "Выйти из
    // программы?"): each dialog has its own line labels.
    QStringList outerBefore;
    QStringList outerAfter;
    int inner = -1;
    const int outer = RunReal(QStringLiteral("one\r\ntwo"), mtConfirmation, mbYesNo, mbYes, [&](QWidget* d) {
        auto* dialog = qobject_cast<TMessageDialog*>(d);
        ASSERT_NE(dialog, nullptr);
        for (const TLabelW* l : dialog->LineLabels())
            outerBefore.append(l->TextW());
        inner = RunReal(QStringLiteral("three\r\nfour\r\nfive"), mtError, mbOKOnly, mbOK,
                        [](QWidget* d2) { FindButton(d2, "OK")->click(); });
        for (const TLabelW* l : dialog->LineLabels())
            outerAfter.append(l->TextW());
        FindButton(d, "Yes")->click();
    });
    EXPECT_EQ(outer, mrYes);
    EXPECT_EQ(inner, mrOk);
    EXPECT_EQ(outerBefore, (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
    EXPECT_EQ(outerAfter, outerBefore);
}

TEST_F(MessageBoxTest, PlainBoxTakesItsCaption)
{
    QString title;
    QString yes;
    const int result = RunReal(QString(), mtCustom, 0, 0, [](QWidget* d) { d->close(); });
    EXPECT_EQ(result, mrCancel);
    uitest::WhenModal([&](QWidget* d) {
        title = d->windowTitle();
        yes = FindButton(d, "Yes")->text();
        FindButton(d, "Yes")->click();
    });
    EXPECT_EQ(RealMessageBoxUi()->MessageBox(QStringLiteral("t"), QStringLiteral("Application Error"),
                                             MB_YESNO | MB_ICONERROR),
              mrYes);
    EXPECT_EQ(title, QStringLiteral("Application Error"));
    EXPECT_EQ(yes, QStringLiteral("Да"));
}
