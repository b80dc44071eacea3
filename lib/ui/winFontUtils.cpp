/*
 * Measures, creates and renders text from a font description built on Qt fonts. Points are turned
 * into pixel heights with the vertical resolution. A run of text is given as a 1-based start and
 * count and clamped by ClampRun before any metrics are taken. RenderText draws the run onto an
 * opaque background. When the description asks for alpha rendering it then recovers per-pixel
 * opacity from the blend. The single TWinFontUtils instance is created and released by balanced
 * Initialize and Finalize calls.
 */
#include "winFontUtils.h"

#include "wpExceptions.h"
#include "wpScreen.h"
#include "wpStringUtils.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRawFont>

#include <algorithm>
#include <cmath>

namespace {

// The run [first, last] (1-based, inclusive) of start/count in text; false
// when nothing is left.
bool ClampRun(const QString& text, int start, int count, qsizetype& first, qsizetype& last)
{
    if (count <= 0)
        return false;
    // The end is taken before the start is clamped, so a start below 1 does
    // not lengthen the run.
    qint64 f = start;
    // Example: text "abcd", start 0, count 3 gives l = 2 and f = 1, so the run is [1,2]; start 5,
    // count 1 gives f = 5 and l = 4, so it is empty.
    qint64 l = qint64(start) + count - 1;
    if (f < 1)
        f = 1;
    if (l > text.size())
        l = text.size();
    if (f > l)
        return false;
    first = qsizetype(f);
    last = qsizetype(l);
    return true;
}

TTextRunMetrics MeasureWith(const QFontMetrics& fm, const QString& text, int start, int count)
{
    TTextRunMetrics m;
    qsizetype first = 0;
    qsizetype last = 0;
    if (!ClampRun(text, start, count, first, last))
        return m;
    const QString run = text.mid(first - 1, last - first + 1);
    // Negative bearings widen the extent. Example: advance 20, a = -2, c = -1 gives Width 23, and
    // Inner = 23 + 2 + 1 = 26.
    int width = fm.horizontalAdvance(run);
    const QChar head = run.front();
    const QChar tail = run.back();
    // Bearings of a lone surrogate half mean nothing: count them as 0, as a
    // failing query of the original did.
    const int a = head.isSurrogate() ? 0 : fm.leftBearing(head);
    const int c = tail.isSurrogate() ? 0 : fm.rightBearing(tail);
    if (a < 0)
        width -= a;
    if (c < 0)
        width -= c;
    m.Width = width;
    m.Height = fm.height();
    m.Before = a;
    m.Inner = width - a - c;
    m.After = c;
    m.Ascent = fm.ascent();
    m.Descent = fm.descent();
    return m;
}

int ReadBigEndian16(const QByteArray& table, qsizetype offset)
{
    const auto hi = uint8_t(table[offset]);
    const auto lo = uint8_t(table[offset + 1]);
    // The cast to int16_t sign-extends, so bytes 0xFF 0x38 read as -200.
    return int16_t(uint16_t(hi << 8 | lo));
}

int GStartCount = 0;
TFontUtils* GFontUtils = nullptr;

} // namespace

TTextRunMetrics MeasureTextRun(const QFont& font, const QString& text, int start, int count,
                               const QPaintDevice* device)
{
    if (device)
        return MeasureWith(QFontMetrics(font, device), text, start, count);
    return MeasureWith(QFontMetrics(font), text, start, count);
}

TTextRunMetrics MeasureTextRun(const QPainter& canvas, const QString& text, int start, int count)
{
    return MeasureTextRun(canvas.font(), text, start, count, canvas.device());
}

bool WantsAlphaRendering(const TFontDescription& font)
{
    return font.Rendering != 0;
}

int FontHeightFromPoints(double size, int dpiY)
{
    // The result is negative as a pixel height. Example: 12 points at 96 dpi gives 12 * 96 / 72 =
    // 16, so the value is -16.
    return -int(std::nearbyint(size * dpiY / 72.0));
}

QFont CreateFontFromDescription(const TFontDescription& font, int dpiY)
{
    KD_ASSERT(font.FaceName.size() <= MaxFaceNameLength, "Font face name too long: " + WideToAnsiBytes(font.FaceName, font.FaceName.size(), CP_UTF8).toStdString());
    QFont f;
    if (!font.FaceName.isEmpty())
        f.setFamily(font.FaceName);
    const int height = FontHeightFromPoints(font.Size, dpiY);
    // Height 0 asks for the default size, as for the original.
    if (height != 0)
        f.setPixelSize(std::abs(height));
    f.setWeight((font.Style & fsBold) ? QFont::Bold : QFont::Normal);
    f.setItalic((font.Style & fsItalic) != 0);
    f.setUnderline((font.Style & fsUnderline) != 0);
    f.setStrikeOut((font.Style & fsStrikeOut) != 0);
    f.setStyleStrategy(QFont::PreferQuality);
    return f;
}

QFont CreateFontFromDescription(const TFontDescription& font)
{
    // The original reads the resolution at every call, not the start-up value.
    return CreateFontFromDescription(font, ReadScreenResolution().DpiY);
}

TFontDescription DescribeFont(const QFont& font, int dpiY)
{
    TFontDescription d;
    d.FaceName = font.family().left(MaxFaceNameLength);
    if (font.pixelSize() > 0)
        d.Size = font.pixelSize() * 72.0 / dpiY;
    else
        d.Size = font.pointSizeF();
    d.Style = uint8_t((font.bold() ? fsBold : 0) | (font.italic() ? fsItalic : 0) |
                      (font.underline() ? fsUnderline : 0) | (font.strikeOut() ? fsStrikeOut : 0));
    return d;
}

int TFontUtils::TextWidth(const TFontDescription& font, const QString& text, int start, int count)
{
    int before = 0;
    int after = 0;
    // MeasureText takes count before start, so the arguments are swapped here on purpose; the
    // bearings are discarded.
    return MeasureText(font, text, before, after, count, start);
}

bool TWinFontUtils::GetTextMetrics(const TFontDescription& font, TFontTextMetrics& metrics)
{
    const QFontMetrics fm(CreateFontFromDescription(font));
    metrics.Height = fm.height();
    metrics.Ascent = fm.ascent();
    metrics.Descent = fm.descent();
    return true;
}

bool TWinFontUtils::GetOutlineAscentDescent(const TFontDescription& font, int& ascent, int& descent)
{
    const QRawFont raw = QRawFont::fromFont(CreateFontFromDescription(font));
    if (!raw.isValid())
        return false;
    // The typographic ascender and descender of the OS/2 table, scaled to the
    // font's size; the font's own ascent and descent when it has no such table.
    const QByteArray os2 = raw.fontTable("OS/2");
    const double scale = raw.pixelSize() / raw.unitsPerEm();
    // At least 72 bytes are needed so that both 16-bit fields at offsets 68 and 70 can be read.
    if (os2.size() >= 72 && raw.unitsPerEm() > 0) {
        ascent = int(std::lround(ReadBigEndian16(os2, 68) * scale));
        descent = int(std::lround(ReadBigEndian16(os2, 70) * scale));
    } else {
        ascent = int(std::lround(raw.ascent()));
        // It is negated so that the fallback gives the descender with the same sign as the table
        // value, negative below the baseline.
        descent = -int(std::lround(raw.descent()));
    }
    return true;
}

int TWinFontUtils::MeasureText(const TFontDescription& font, const QString& text, int& before, int& after,
                               int count, int start)
{
    const TTextRunMetrics m = MeasureTextRun(CreateFontFromDescription(font), text, start, count);
    before = m.Before;
    after = m.After;
    return m.Width;
}

QImage TWinFontUtils::RenderText(const TFontDescription& font, const QString& text, QPoint& origin, int count,
                                 int start)
{
    origin = QPoint();
    const QFont f = CreateFontFromDescription(font);
    const TTextRunMetrics m = MeasureTextRun(f, text, start, count);
    // An empty or fully clamped run gives zero width, so the result is a null image with the
    // origin at (0,0).
    if (m.Width <= 0 || m.Height <= 0)
        return QImage();
    qsizetype first = 0;
    qsizetype last = 0;
    ClampRun(text, start, count, first, last);
    const QString run = text.mid(first - 1, last - first + 1);

    const bool alpha = WantsAlphaRendering(font);
    const TColor textColor = ColorToRGB(font.TextColor);
    TColor backColor = ColorToRGB(font.BackColor);
    if (alpha)
        backColor = AlphaRenderBackground(backColor, textColor, font.Rendering);

    // Only alpha rendering needs an alpha channel, since its pixels are rewritten afterwards;
    // plain rendering stays opaque.
    QImage image(m.Width, m.Height, alpha ? QImage::Format_ARGB32 : QImage::Format_BGR888);
    image.fill(ToQColor(backColor));
    // A negative left overhang is inside the extent: start the run after it.
    const int x = m.Before < 0 ? -m.Before : 0;
    {
        QPainter p(&image);
        p.setFont(f);
        p.setPen(ToQColor(textColor));
        p.setClipRect(image.rect());
        p.drawText(x, m.Ascent, run);
    }
    if (alpha) {
        const QRgb back = ToQColor(backColor).rgb();
        const QRgb fore = ToQColor(textColor).rgb();
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int i = 0; i < image.width(); ++i)
                line[i] = TextPixelWithAlpha(line[i], back, fore);
        }
    }
    origin = QPoint(x, 0);
    return image;
}

TColor AlphaRenderBackground(TColor back, TColor text, uint8_t rendering)
{
    // Rendering 2 always replaces the background. Other values replace it only when some channel
    // of back and text differs by less than 16, since the blend could not be undone. The
    // replacement is black or white per channel, opposite to the text. Example: text 0xF0F0F0 on
    // white gives black, and black text gives 0xFFFFFF.
    bool replace = rendering == 2;
    for (int shift = 0; shift < 24 && !replace; shift += 8) {
        const int b = int((back >> shift) & 0xFF);
        const int t = int((text >> shift) & 0xFF);
        if (std::abs(b - t) < 16)
            replace = true;
    }
    if (!replace)
        return back;
    TColor result = 0;
    for (int shift = 0; shift < 24; shift += 8)
        if (((text >> shift) & 0xFF) < 128)
            result |= TColor(0xFF) << shift;
    return result;
}

QRgb TextPixelWithAlpha(QRgb pixel, QRgb back, QRgb text)
{
    const int p[3] = {qRed(pixel), qGreen(pixel), qBlue(pixel)};
    const int b[3] = {qRed(back), qGreen(back), qBlue(back)};
    const int t[3] = {qRed(text), qGreen(text), qBlue(text)};
    int alpha = 0;
    for (int k = 0; k < 3; ++k) {
        // A channel where text and background are equal says nothing about coverage. When all
        // three are equal the pixel becomes fully transparent.
        if (t[k] == b[k])
            continue;
        // Example: back 255, text 0, pixel 128 gives (128 - 255) * 255 / (0 - 255) = 127, so the
        // alpha is 127. The colour is then 255 + (-127) * 255 / 127 = 0, which is the text colour
        // at half opacity.
        const int ratio = std::clamp((p[k] - b[k]) * 255 / (t[k] - b[k]), 0, 255);
        alpha = std::max(alpha, ratio);
    }
    if (alpha == 0)
        return qRgba(b[0], b[1], b[2], 0);
    int c[3];
    for (int k = 0; k < 3; ++k)
        c[k] = std::clamp(b[k] + (p[k] - b[k]) * 255 / alpha, 0, 255);
    return qRgba(c[0], c[1], c[2], alpha);
}

TFontUtils* FontUtils()
{
    return GFontUtils;
}

void InitializeFontUtils()
{
    // Only the first of nested calls creates the instance; later calls just count.
    if (GStartCount++ == 0)
        GFontUtils = new TWinFontUtils;
}

void FinalizeFontUtils()
{
    // Only the call that balances the first Initialize releases the instance. Surplus calls at
    // count 0 are ignored, and FontUtils returns nil afterwards.
    if (GStartCount > 0 && --GStartCount == 0) {
        TFontUtils* utils = GFontUtils;
        GFontUtils = nullptr;
        ReleaseRef(utils);
    }
}
