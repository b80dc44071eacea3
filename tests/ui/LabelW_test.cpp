// TLabelW, Cp1251ToWide and the text-span helpers. The code page is checked
// against Python's cp1251 codec, spans against what FreeType really inks.
#include "LabelW.h"
#include "winFontUtils.h"

#include "UiTestUtils.h"

#include <QFontMetrics>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

namespace {

class LabelWTest : public uitest::UiUnitsTest {};

QImage WhiteImage(int w = 300, int h = 80)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// The label as it should look: its background, then the caption at the
// top-left in its own font and colour.
QImage ExpectedLabelImage(const TLabelW& label, const QString& text)
{
    QImage image(label.size(), QImage::Format_RGB32);
    image.fill(label.BackgroundColor());
    QPainter p(&image);
    p.setFont(label.LabelFont());
    p.setPen(ToQColor(label.FontColor()));
    p.drawText(0, QFontMetrics(label.LabelFont()).ascent(), text);
    return image;
}

QImage Grab(QWidget& w)
{
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QFont SpanFont(bool italic)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(32);
    f.setItalic(italic);
    return f;
}

} // namespace

TEST_F(LabelWTest, Cp1251ToWideKeepsAsciiAndCyrillicLettersOnly)
{
    const QByteArray decoded = testutil::RunPython(
        "import sys\n"
        "s = ''.join(bytes([b]).decode('cp1251', errors='replace') for b in range(256))\n"
        "sys.stdout.buffer.write(s.encode('utf-8'))\n");
    const QString reference = QString::fromUtf8(decoded);
    ASSERT_EQ(reference.size(), 256);
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString ours = Cp1251ToWide(all);
    ASSERT_EQ(ours.size(), 256);
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        if (b < 0x80 || b >= 0xC0) {
            EXPECT_EQ(ours[b], reference[b]);
        } else {
            // Ђ ... ё № ...: the real code page has them; this table does not.
            EXPECT_EQ(ours[b], u'?');
            EXPECT_NE(reference[b], u'?');
        }
    }
}

TEST_F(LabelWTest, AnsiRoundTripTurnsWhatTheTableLacksIntoQuestionMarks)
{
    struct Case {
        const char16_t* text;
        const char16_t* shown;
    } cases[] = {
        {u"Сумма: 12,5 (Ok)", u"Сумма: 12,5 (Ok)"},
        {u"Семён", u"Сем?н"},
        {u"Ёлка", u"?лка"},
        {u"№ 5", u"? 5"},
        {u"café", u"caf?"},
        {u"日本", u"??"},
        {u"", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnsiRoundTrip(QString::fromUtf16(c.text)), QString::fromUtf16(c.shown));
}

TEST_F(LabelWTest, CaptionPathsAndSizing)
{
    QWidget parent;
    parent.resize(400, 200);
    auto* label = new TLabelW(&parent);
    label->move(7, 9);
    const QString name = QString::fromUtf16(u"Семён");

    // Through the toolkit's ANSI caption "ё" becomes "?"; the caption itself keeps it.
    label->SetCaption(name);
    EXPECT_EQ(label->TextW(), QString::fromUtf16(u"Сем?н"));
    EXPECT_EQ(label->Caption(), name);
    const TTextRunMetrics m = MeasureTextRun(label->LabelFont(), label->TextW(), 1, 5);
    EXPECT_EQ(label->geometry(), QRect(7, 9, m.Width, m.Height));

    // SetTextW keeps the text exactly.
    label->SetTextW(name);
    EXPECT_EQ(label->TextW(), name);
    EXPECT_EQ(label->Caption(), name);
    EXPECT_EQ(label->size(), QSize(MeasureTextRun(label->LabelFont(), name, 1, 5).Width, m.Height));

    // The same text again changes nothing, not even the size.
    label->resize(3, 3);
    label->SetTextW(name);
    label->SetCaption(name);  // the same ANSI caption: the toolkit sends nothing
    EXPECT_EQ(label->size(), QSize(3, 3));
    EXPECT_EQ(label->TextW(), name);

    // A font change (here inherited from the parent) makes a new font and size.
    label->AdjustSize();
    const QSize before = label->size();
    QFont big = parent.font();
    big.setPixelSize(22);
    parent.setFont(big);
    EXPECT_EQ(label->LabelFont().pixelSize(), 22);
    EXPECT_GT(label->width(), before.width());
    EXPECT_EQ(label->height(), QFontMetrics(label->LabelFont()).height());
    EXPECT_EQ(label->pos(), QPoint(7, 9));

    label->SetTextW(QString());
    EXPECT_EQ(label->size(), QSize(0, 0));
}

TEST_F(LabelWTest, PaintsItsExactCaptionOpaquely)
{
    QWidget parent;
    QPalette pal = parent.palette();
    pal.setColor(QPalette::Window, QColor(200, 220, 240));
    parent.setPalette(pal);
    auto* label = new TLabelW(&parent);
    const QString name = QString::fromUtf16(u"Пользователь \"Семён\"");
    label->SetTextW(name);
    parent.resize(label->width() + 20, label->height() + 20);

    const QImage shown = Grab(*label);
    EXPECT_EQ(shown, ExpectedLabelImage(*label, name));
    // Not the question mark of the code page path.
    EXPECT_NE(shown, ExpectedLabelImage(*label, AnsiRoundTrip(name)));
    EXPECT_EQ(shown.pixel(label->width() - 1, 0) & 0xFFFFFF, QColor(200, 220, 240).rgb() & 0xFFFFFF);
    EXPECT_GT(uitest::CountPixelsNot(shown, shown.rect(), QColor(200, 220, 240).rgb()), 20);

    label->SetColor(clYellow);
    label->SetFontColor(clBlue);
    const QImage coloured = Grab(*label);
    EXPECT_EQ(coloured, ExpectedLabelImage(*label, name));
    EXPECT_EQ(coloured.pixel(label->width() - 1, 0) & 0xFFFFFF, 0xFFFF00u);
}

TEST_F(LabelWTest, ClickedNeedsPressAndReleaseInside)
{
    QWidget parent;
    auto* label = new TLabelW(&parent);
    label->SetTextW(QStringLiteral("link"));
    parent.resize(200, 100);
    parent.show();
    QSignalSpy spy(label, &TLabelW::clicked);
    QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_EQ(spy.count(), 1);
    QTest::mousePress(label, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    QTest::mouseRelease(label, Qt::LeftButton, Qt::NoModifier, QPoint(150, 80));
    EXPECT_EQ(spy.count(), 1);
    QTest::mouseClick(label, Qt::RightButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(LabelWTest, TextSpanRects)
{
    const QFont font = SpanFont(false);
    const QFontMetrics fm(font);
    const QString text = QStringLiteral("Hello world");
    const int h = fm.height();
    auto advance = [&](int n) { return fm.horizontalAdvance(text.left(n)); };
    struct Case {
        int start;
        int count;
        QRect expected;
    } cases[] = {
        {1, 5, QRect(QPoint(10, 20), QPoint(10 + advance(5) - 1, 20 + h - 1))},
        {7, 5, QRect(QPoint(10 + advance(6), 20), QPoint(10 + advance(11) - 1, 20 + h - 1))},
        {7, 99, QRect(QPoint(10 + advance(6), 20), QPoint(10 + advance(11) - 1, 20 + h - 1))},
        {0, 3, QRect(QPoint(10, 20), QPoint(10 + advance(3) - 1, 20 + h - 1))},    // start 0 counts as 1
        {99, 2, QRect(QPoint(10 + advance(10), 20), QPoint(10 + advance(11) - 1, 20 + h - 1))},  // the last
        {3, 0, QRect(10 + advance(2), 20, 0, h)},
        {3, -4, QRect(10 + advance(2), 20, 0, h)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        EXPECT_EQ(TextSpanRect(font, 10, 20, text, c.start, c.count, false), c.expected);
    }
    EXPECT_EQ(TextSpanRect(font, 10, 20, QString(), 1, 3, true), QRect(10, 20, 0, 0));
    EXPECT_TRUE(TextSpanRect(font, 10, 20, QString(), 1, 3, true).isEmpty());
}

TEST_F(LabelWTest, WidenedSpanHoldsEveryInkedPixel)
{
    // "j" reaches left of its origin, the oblique "f" right of its advance.
    // (The left edge takes the overhang of the text's first character only
    // when that character is before the span: texts that start with one are
    // left out.)
    int checked = 0;
    for (const QString& text : {QStringLiteral("half"), QStringLiteral("Leaf"), QStringLiteral("off"), QStringLiteral("Ясно")}) {
        for (bool italic : {false, true}) {
            SCOPED_TRACE(text.toStdString() + (italic ? " italic" : ""));
            const QFont font = SpanFont(italic);
            if (QFontMetrics(font).leftBearing(text[0]) < 0)
                continue;
            ++checked;
            QImage image = WhiteImage();
            {
                QPainter p(&image);
                p.setFont(font);
                p.setPen(Qt::black);
                DrawTextSpan(p, 40, 10, true, 1, int(text.size()), text, image.rect());
            }
            const QRect wide = TextSpanRect(font, 40, 10, text, 1, int(text.size()), true);
            const int outside = uitest::CountPixelsNot(image, image.rect(), qRgb(255, 255, 255)) -
                                uitest::CountPixelsNot(image, wide, qRgb(255, 255, 255));
            EXPECT_EQ(outside, 0);
        }
    }
    EXPECT_GE(checked, 6);
    // The oblique "f" overhangs the advance; the widened span is wider by it.
    const QFont italic = SpanFont(true);
    const TTextRunMetrics f = MeasureTextRun(italic, QStringLiteral("f"), 1, 1);
    ASSERT_LT(f.After, 0);
    EXPECT_EQ(TextSpanRect(italic, 40, 10, QStringLiteral("f"), 1, 1, true).width(),
              TextSpanRect(italic, 40, 10, QStringLiteral("f"), 1, 1, false).width() - f.After);
    // A negative overhang of the text's first character moves the left edge of
    // a later span left by it.
    const QFont upright = SpanFont(false);
    const int aj = QFontMetrics(upright).leftBearing(u'j');
    ASSERT_LT(aj, 0);
    EXPECT_EQ(TextSpanRect(upright, 40, 10, QStringLiteral("jab"), 2, 1, true).x(),
              TextSpanRect(upright, 40, 10, QStringLiteral("jab"), 2, 1, false).x() + aj);
}

TEST_F(LabelWTest, DrawTextSpanModes)
{
    const QFont font = SpanFont(false);
    const int ascent = QFontMetrics(font).ascent();
    auto draw = [&](auto&& fn) {
        QImage image = WhiteImage();
        QPainter p(&image);
        p.setFont(font);
        p.setPen(Qt::black);
        fn(p);
        p.end();
        return image;
    };
    // A start beyond the text draws from the last character.
    EXPECT_EQ(draw([](QPainter& p) { DrawTextSpan(p, 5, 5, true, 99, 1, QStringLiteral("abc"), QRect(0, 0, 300, 80)); }),
              draw([&](QPainter& p) { p.drawText(5, 5 + ascent, QStringLiteral("c")); }));
    // Transparent: the span's characters only, at X.
    EXPECT_EQ(draw([](QPainter& p) { DrawTextSpan(p, 5, 5, true, 2, 2, QStringLiteral("abcd"), QRect(0, 0, 300, 80)); }),
              draw([&](QPainter& p) { p.drawText(5, 5 + ascent, QStringLiteral("bc")); }));
    // Nothing for a negative count or an empty text.
    EXPECT_EQ(draw([](QPainter& p) { DrawTextSpan(p, 5, 5, true, 1, -1, QStringLiteral("abc"), QRect(0, 0, 300, 80)); }),
              WhiteImage());
    EXPECT_EQ(draw([](QPainter& p) { DrawTextSpan(p, 5, 5, true, 1, 3, QString(), QRect(0, 0, 300, 80)); }), WhiteImage());

    // Opaque: the clip rectangle filled with the brush, the whole text, clipped.
    const QRect clip(20, 0, 60, 40);
    const QImage opaque = draw([&](QPainter& p) {
        p.setBrush(QColor(0, 200, 0));
        DrawTextSpan(p, 5, 5, false, 3, 1, QStringLiteral("abcd"), clip);
    });
    const QImage expected = draw([&](QPainter& p) {
        p.fillRect(clip, QColor(0, 200, 0));
        p.setClipRect(clip);
        p.drawText(5, 5 + ascent, QStringLiteral("abcd"));
    });
    EXPECT_EQ(opaque, expected);
    EXPECT_EQ(uitest::CountPixelsNot(opaque, QRect(clip.right() + 1, 0, 200, 80), qRgb(255, 255, 255)), 0);
}

TEST_F(LabelWTest, UnderlineLeavesOutTheEndPixel)
{
    const QFont font = SpanFont(false);
    const QString text = QStringLiteral("Hello world");
    const QRect span = TextSpanRect(font, 10, 5, text, 3, 4, false);
    const int row = span.y() + span.height();  // the row just under the text
    struct Case {
        QRect clip;
        int y;      // the row of the line
        int left;
        int right;  // first pixel not drawn; left == right: nothing
    } cases[] = {
        {QRect(0, 0, 300, 80), row, span.x(), span.x() + span.width()},
        {QRect(span.x() + 3, 0, 5, 80), row, span.x() + 3, span.x() + 8},
        // A clip that cuts the span: the line runs along the clip's last row.
        {QRect(0, 0, 300, row), row - 1, span.x(), span.x() + span.width()},
        {QRect(0, 0, 300, span.y()), 0, 0, 0},  // above the text: nothing
        {QRect(span.x() + span.width(), 0, 50, 80), 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip.width() * 1000 + c.clip.height());
        QImage image = WhiteImage();
        {
            QPainter p(&image);
            p.setFont(font);
            p.setPen(QPen(Qt::red, 0));
            UnderlineTextSpan(p, 10, 5, 3, 4, text, c.clip);
        }
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const bool inLine = y == c.y && x >= c.left && x < c.right;
                ASSERT_EQ(image.pixel(x, y) & 0xFFFFFF, inLine ? 0xFF0000u : 0xFFFFFFu) << x << "," << y;
            }
    }
}
