// Text run metrics, fonts from descriptions, the font utilities and the screen
// resolution. Widths and bearings are checked against the font files
// themselves, read by fontTools.
#include "winFontUtils.h"
#include "wpExceptions.h"
#include "wpScreen.h"

#include "UiTestUtils.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>

#include <cmath>

namespace {

class WinFontUtilsTest : public uitest::UiUnitsTest {};

// A 40 px face with kerning and hinting off, so Qt's measurements can be compared with the font
// tables scaled to 40 px.
QFont TestFont(bool italic = false)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(40);
    f.setItalic(italic);
    // fontTools reads advances without the kerning table.
    f.setKerning(false);
    // Without hinting the outlines are not snapped to the pixel grid, which keeps bearings close
    // to the scaled font units.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

} // namespace

TEST_F(WinFontUtilsTest, EdgesOfTheRun)
{
    const QFont font = TestFont();
    const QFontMetrics fm(font);
    const QString text = QStringLiteral("Hello");
    // A default-constructed metrics value is the all-zero result that every empty or out-of-range
    // run must equal.
    const TTextRunMetrics zero;
    const TTextRunMetrics whole = MeasureTextRun(font, text, 1, 5);
    ASSERT_GT(whole.Width, 0);
    // The vertical metrics come straight from QFontMetrics, whatever run is measured.
    EXPECT_EQ(whole.Height, fm.height());
    EXPECT_EQ(whole.Ascent, fm.ascent());
    EXPECT_EQ(whole.Descent, fm.descent());

    EXPECT_EQ(MeasureTextRun(font, QString(), 1, 5), zero);
    EXPECT_EQ(MeasureTextRun(font, text, 6, 1), zero);      // start past the end
    EXPECT_EQ(MeasureTextRun(font, text, 2, 0), zero);
    EXPECT_EQ(MeasureTextRun(font, text, 2, -3), zero);
    // A count that runs past the end is cut: from position 3, a count of 100 covers only "llo".
    EXPECT_EQ(MeasureTextRun(font, text, 3, 100), MeasureTextRun(font, QStringLiteral("llo"), 1, 3));
    // A start below 1 is cut to the text without lengthening the run: 0..2 is "He".
    EXPECT_EQ(MeasureTextRun(font, text, 0, 3), MeasureTextRun(font, QStringLiteral("He"), 1, 2));
    // A start of -5 with count 3 ends before the first character, so nothing is left to measure.
    EXPECT_EQ(MeasureTextRun(font, text, -5, 3), zero);
    EXPECT_EQ(MeasureTextRun(font, text, 2, 1), MeasureTextRun(font, QStringLiteral("e"), 1, 1));
    // A run that splits a surrogate pair is measured without crashing.
    const QString emoji = QString::fromUtf16(u"a\U0001F600b");
    EXPECT_GT(MeasureTextRun(font, emoji, 1, 2).Width, 0);
    EXPECT_GT(MeasureTextRun(font, emoji, 3, 2).Width, 0);

    // Inner is the width without the bearings on either side, for upright text and for the
    // overhanging oblique "f".
    for (const TTextRunMetrics& m : {whole, MeasureTextRun(TestFont(true), QStringLiteral("f"), 1, 1)})
        EXPECT_EQ(m.Inner, m.Width - m.Before - m.After);
}

TEST_F(WinFontUtilsTest, RunsAgreeWithTheFontFiles)
{
    struct Case {
        const char16_t* text;
        int start;
        int count;
        bool italic;
    } cases[] = {
        {u"Hello", 1, 5, false},
        {u"Сумма", 1, 5, false},
        {u"Выйти из программы?", 1, 19, false},
        {u"Выйти из программы?", 7, 5, false},
        {u"jump", 1, 4, false},       // negative left bearing of "j"
        {u"f", 1, 1, true},           // the oblique "f" overhangs on the right
        {u"Lift", 3, 1, true},
        {u"Wave", 2, 10, false},
    };
    // The cases go to Python on standard input, one per line, as UTF-8.
    const char* script =
        "import sys\n"
        "from fontTools.ttLib import TTFont\n"
        "fonts = {'0': TTFont('/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf'),\n"
        "         '1': TTFont('/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf')}\n"
        "for line in sys.stdin.buffer.read().decode('utf-8').splitlines():\n"
        "    text, start, count, italic = line.split('\\t')\n"
        "    start = int(start); count = int(count)\n"
        "    f = fonts[italic]; cmap = f.getBestCmap(); hmtx = f['hmtx']; glyf = f['glyf']\n"
        "    s = 40.0 / f['head'].unitsPerEm\n"
        "    r = text[start - 1:start - 1 + count]\n"
        "    adv = sum(hmtx[cmap[ord(c)]][0] for c in r) * s\n"
        "    first = glyf[cmap[ord(r[0])]]; last = cmap[ord(r[-1])]\n"
        "    a = first.xMin * s\n"
        "    c = (hmtx[last][0] - glyf[last].xMax) * s\n"
        "    print('%.3f %.3f %.3f' % (adv, a, c))\n";
    // One tab-separated line per case; italic is written as 0 or 1 and picks the font file in the
    // script's table.
    QString input;
    for (const Case& c : cases)
        input += QStringLiteral("%1\t%2\t%3\t%4\n")
                     .arg(QString::fromUtf16(c.text))
                     .arg(c.start)
                     .arg(c.count)
                     .arg(c.italic ? 1 : 0);
    // Python prints one line per case, in the same order: the advance, the left bearing and the
    // right bearing, in pixels at 40 px.
    const QList<QByteArray> lines = testutil::RunPython(script, input.toUtf8()).split('\n');
    ASSERT_GE(lines.size(), qsizetype(std::size(cases))) << "fontTools is needed (python3-fonttools)";
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        const QList<QByteArray> v = lines[qsizetype(i)].split(' ');
        ASSERT_EQ(v.size(), 3);
        const double advance = v[0].toDouble();
        // a is the first glyph's xMin; cc is the last glyph's advance minus its xMax. Either is
        // negative when ink overhangs that side.
        const double a = v[1].toDouble();
        const double cc = v[2].toDouble();
        const TTextRunMetrics m = MeasureTextRun(TestFont(c.italic), QString::fromUtf16(c.text), c.start, c.count);
        // Qt rounds the outline outwards and the advance to whole pixels:
        // a bearing may be off by up to 1.5.
        EXPECT_NEAR(m.Before, a, 1.5);
        EXPECT_NEAR(m.After, cc, 1.5);
        // Width counts ink beyond the advance, so a negative bearing widens the run: advance 50
        // with a = -2 and cc = 0 gives 52. The tolerance grows by 1.5 for each negative bearing.
        const double expected = advance - std::min(a, 0.0) - std::min(cc, 0.0);
        EXPECT_NEAR(m.Width, expected, 1.0 + 1.5 * ((a < 0) + (cc < 0)));
    }
    // The oblique "f" is wider than its advance by its overhang.
    const QFont italic = TestFont(true);
    const TTextRunMetrics f = MeasureTextRun(italic, QStringLiteral("f"), 1, 1);
    // A negative After is the overhang. Width is the advance minus After, so an advance of 12 with
    // After -3 gives 15.
    ASSERT_LT(f.After, 0);
    EXPECT_EQ(f.Width, QFontMetrics(italic).horizontalAdvance(QStringLiteral("f")) - f.After);
}

TEST_F(WinFontUtilsTest, FontHeightFromPointsAndResolution)
{
    // A negative height is the pixel size. For example, 12 pt at 96 dpi is 12 * 96 / 72 = 16,
    // giving -16; 8 pt at 120 dpi is 13.33, giving -13.
    struct Case {
        double size;
        int dpi;
        int height;
    } cases[] = {
        {12, 96, -16}, {8, 96, -11}, {8, 120, -13}, {9, 96, -12}, {10, 96, -13},
        {8.25, 96, -11}, {12, 120, -20}, {7.5, 96, -10}, {0.375, 96, 0},  // 0.5 halves to even
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(FontHeightFromPoints(c.size, c.dpi), c.height);
        TFontDescription d;
        d.FaceName = QStringLiteral("DejaVu Sans");
        d.Size = c.size;
        // A zero height has no pixel size to compare with, so that case checks only the
        // conversion.
        if (c.height != 0) {
            // Qt's own conversion of the font agrees on the pixel size.
            EXPECT_EQ(QFontInfo(CreateFontFromDescription(d, c.dpi)).pixelSize(), -c.height);
        }
    }
    TFontDescription d;
    d.FaceName = QStringLiteral("DejaVu Sans");
    d.Size = 12;
    d.Style = fsBold | fsItalic | fsUnderline | fsStrikeOut;
    const QFont bold = CreateFontFromDescription(d);
    // With no dpi passed, the screen's 96 dpi applies, so 12 pt gives 16 px.
    EXPECT_EQ(bold.pixelSize(), 16);  // 96 dpi under the offscreen platform
    EXPECT_TRUE(bold.bold() && bold.italic() && bold.underline() && bold.strikeOut());
    d.Style = fsItalic;
    EXPECT_FALSE(CreateFontFromDescription(d).bold());
    EXPECT_EQ(DescribeFont(bold, 96).Style, fsBold | fsItalic | fsUnderline | fsStrikeOut);
    // A face name longer than 31 characters is an assertion.
    TReportRecorder recorder;
    // 32 characters fail and 31 pass, so 31 is the largest face name accepted.
    d.FaceName = QString(32, u'x');
    EXPECT_THROW(CreateFontFromDescription(d), EAbort);
    EXPECT_TRUE(recorder.Contains("Font face name too long"));
    d.FaceName = QString(31, u'x');
    EXPECT_NO_THROW(CreateFontFromDescription(d));
    EXPECT_DOUBLE_EQ(DescribeFont(bold, 96).Size, 12.0);
}

TEST_F(WinFontUtilsTest, ScreenFactors)
{
    EXPECT_EQ(ScreenResolution().DpiY, 96);
    const TScreenResolution r = MakeScreenResolution(96, 120);
    // The factors use the second value: 120 gives 120/72 and 72/120 against 72, and 1.25 and 0.8
    // against 96.
    EXPECT_DOUBLE_EQ(r.DpiPer72, 120.0 / 72.0);
    EXPECT_DOUBLE_EQ(r.Per72Dpi, 72.0 / 120.0);
    EXPECT_DOUBLE_EQ(r.DpiPer96, 1.25);
    EXPECT_DOUBLE_EQ(r.Per96Dpi, 0.8);
    // ScaleByDpi multiplies by dpi/96 and rounds halves to even: 25 * 120 / 96 = 31.25 gives 31,
    // and 3 * 144 / 96 = 4.5 gives 4. Without a dpi the screen's 96 leaves the value unchanged.
    EXPECT_EQ(ScaleByDpi(25, 96), 25);
    EXPECT_EQ(ScaleByDpi(25, 120), 31);  // 31.25
    EXPECT_EQ(ScaleByDpi(10, 144), 15);
    EXPECT_EQ(ScaleByDpi(3, 144), 4);    // 4.5 halves to even
    EXPECT_EQ(ScaleByDpi(5, 144), 8);    // 7.5 halves to even
    EXPECT_EQ(ScaleByDpi(25), 25);
}

TEST_F(WinFontUtilsTest, UtilitiesMeasureThroughTheRunMetrics)
{
    TFontUtils* utils = FontUtils();
    ASSERT_NE(utils, nullptr);
    EXPECT_STREQ(utils->className(), "TWinFontUtils");
    TFontDescription d;
    d.FaceName = QStringLiteral("DejaVu Sans");
    // At 96 dpi, 30 pt is 30 * 96 / 72 = 40 px.
    d.Size = 30;  // 40 px
    d.Style = fsItalic;
    const QFont font = CreateFontFromDescription(d);
    const QString text = QStringLiteral("Leaf");

    TFontTextMetrics tm;
    ASSERT_TRUE(utils->GetTextMetrics(d, tm));
    EXPECT_EQ(tm.Height, QFontMetrics(font).height());
    EXPECT_EQ(tm.Ascent, QFontMetrics(font).ascent());

    int before = 0;
    int after = 0;
    const TTextRunMetrics m = MeasureTextRun(font, text, 2, 3);
    // MeasureText takes the run as count then start (3, 2) where MeasureTextRun takes start then
    // count (2, 3), and it fills before and after as out parameters.
    EXPECT_EQ(utils->MeasureText(d, text, before, after, 3, 2), m.Width);
    EXPECT_EQ(before, m.Before);
    EXPECT_EQ(after, m.After);
    EXPECT_EQ(utils->TextWidth(d, text, 2, 3), m.Width);

    // The typographic ascender and descender of the OS/2 table (oracle: fontTools).
    int ascent = 0;
    int descent = 0;
    ASSERT_TRUE(utils->GetOutlineAscentDescent(d, ascent, descent));
    const QList<QByteArray> v = testutil::RunPython(
        "from fontTools.ttLib import TTFont\n"
        "f = TTFont('/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf')\n"
        "s = 40.0 / f['head'].unitsPerEm\n"
        "print(round(f['OS/2'].sTypoAscender * s), round(f['OS/2'].sTypoDescender * s))\n").trimmed().split(' ');
    ASSERT_EQ(v.size(), 2);
    EXPECT_EQ(ascent, v[0].toInt());
    EXPECT_EQ(descent, v[1].toInt());
    EXPECT_LT(descent, 0);
}

TEST_F(WinFontUtilsTest, AlphaRendering)
{
    // Each case gives a rendered pixel over a known background and text colour, together with the
    // ARGB colour whose alpha blend reproduces it.
    struct PixelCase {
        QRgb pixel, back, text;
        QRgb expected;
    } pixels[] = {
        {qRgb(255, 255, 255), qRgb(255, 255, 255), qRgb(0, 0, 0), qRgba(255, 255, 255, 0)},  // background
        {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(0, 0, 0), qRgba(0, 0, 0, 255)},            // text colour
        {qRgb(128, 128, 128), qRgb(255, 255, 255), qRgb(0, 0, 0), qRgba(0, 0, 0, 127)},      // half way
        // The largest channel ratio wins; the colour is recovered from it.
        {qRgb(100, 0, 0), qRgb(0, 0, 0), qRgb(200, 100, 0), qRgba(200, 0, 0, 127)},
        // Moved away from the text colour: nothing of the text.
        {qRgb(10, 10, 10), qRgb(0, 0, 0), qRgb(0, 0, 0), qRgba(0, 0, 0, 0)},
    };
    for (const PixelCase& c : pixels) {
        SCOPED_TRACE(c.pixel);
        EXPECT_EQ(TextPixelWithAlpha(c.pixel, c.back, c.text), c.expected);
    }
    // With flag 1, a background far from the text colour is kept and one too close is replaced.
    // With flag 2 it is always replaced, and the replacement depends on the colours, as the last
    // two cases show.
    EXPECT_EQ(AlphaRenderBackground(clWhite, clBlack, 1), clWhite);
    EXPECT_EQ(AlphaRenderBackground(0x808080, 0x888888, 1), clBlack);  // too close: replaced
    EXPECT_EQ(AlphaRenderBackground(clWhite, clBlack, 2), clWhite);    // flag 2 always replaces
    EXPECT_EQ(AlphaRenderBackground(clBlack, 0x00FF10, 2), 0xFF00FFu);

    TFontDescription d;
    d.FaceName = QStringLiteral("DejaVu Sans");
    d.Size = 24;
    d.TextColor = clBlue;
    d.BackColor = clWhite;
    // The origin starts at an impossible value, so the call is seen to write it; plain rendering
    // sets it to (0,0).
    QPoint origin(-1, -1);
    // RenderText also takes count before start, so 2, 1 renders all of "Ab", the same run that
    // TextWidth measures as 1, 2.
    const QImage plain = FontUtils()->RenderText(d, QStringLiteral("Ab"), origin, 2, 1);
    ASSERT_FALSE(plain.isNull());
    EXPECT_EQ(plain.format(), QImage::Format_BGR888);
    EXPECT_EQ(plain.width(), FontUtils()->TextWidth(d, QStringLiteral("Ab"), 1, 2));
    EXPECT_EQ(plain.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(origin, QPoint(0, 0));

    // Rendering 1 gives ARGB output: text pixels carry the text colour and their coverage goes
    // into alpha.
    d.Rendering = 1;
    const QImage alpha = FontUtils()->RenderText(d, QStringLiteral("Ab"), origin, 2, 1);
    ASSERT_EQ(alpha.format(), QImage::Format_ARGB32);
    int opaque = 0;
    int clear = 0;
    for (int y = 0; y < alpha.height(); ++y)
        for (int x = 0; x < alpha.width(); ++x) {
            const QRgb p = alpha.pixel(x, y);
            if (qAlpha(p) == 255) {
                ++opaque;
                EXPECT_EQ(p & 0xFFFFFF, 0x0000FFu);  // the text colour, blue
            }
            clear += qAlpha(p) == 0;
        }
    // There must be some fully opaque pixels, all pure blue, and more than half of the image must
    // be fully clear.
    EXPECT_GT(opaque, 10);
    EXPECT_GT(clear, alpha.width() * alpha.height() / 2);
    // Empty text renders no image at all.
    EXPECT_TRUE(FontUtils()->RenderText(d, QString(), origin, 1, 1).isNull());
}
