/*
 * Implements TLabelW, which keeps its caption twice: FWide, the UTF-16 text that is measured and
 * painted, and FCaption, the code page bytes the toolkit sees. SetTextW sets FWide first and then
 * pushes the bytes through WMSetText while FReentry is raised, so the lossy decode in WMSetText is
 * skipped. SetCaption goes through WMSetText unguarded, so FWide becomes the decoded bytes. Sizing
 * and painting both use FFont, which is rebuilt on each font change. The free functions measure,
 * draw and underline 1-based spans of a text.
 */
#include "LabelW.h"

#include "winFontUtils.h"
#include "wpScreen.h"
#include "wpStringUtils.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

// Built from edges rather than with QRect(left, top, right, bottom), whose right and bottom are
// inclusive: edges 10 and 30 give width 20, so 30 is the first pixel outside.
QRect RectFromEdges(int left, int top, int right, int bottom)
{
    return QRect(QPoint(left, top), QSize(right - left, bottom - top));
}

// Raises a counter for the life of the scope, also when it is left by an exception.
class TCounterRaise {
public:
    explicit TCounterRaise(int& counter) : FCounter(counter) { ++FCounter; }
    ~TCounterRaise() { --FCounter; }
    TCounterRaise(const TCounterRaise&) = delete;
    TCounterRaise& operator=(const TCounterRaise&) = delete;

private:
    // Held by reference, so the counter must outlive the scope that raises it.
    int& FCounter;
};

} // namespace

QString Cp1251ToWide(const QByteArray& source)
{
    QString result(source.size(), Qt::Uninitialized);
    QChar* out = result.data();
    // Output index equals input index, because every byte gives exactly one UTF-16 unit and the
    // result has the source's length. Example: byte 0xC1 gives 0xC1 - 0xC0 + 0x410 = U+0411.
    for (qsizetype i = 0; i < source.size(); ++i) {
        const auto b = uint8_t(source[i]);
        if (b < 0x80)
            out[i] = QChar(char16_t(b));
        else if (b >= 0xC0)
            out[i] = QChar(char16_t(b - 0xC0 + 0x410));
        else
            out[i] = QChar(u'?');
    }
    return result;
}

QString AnsiRoundTrip(const QString& text)
{
    // Encodes with the system ANSI code page but decodes with the fixed rule of Cp1251ToWide, so
    // the result is what a label fed through SetCaption would paint.
    return Cp1251ToWide(WideToAnsiBytes(text, text.size(), CP_ACP));
}

// ---------------------------------------------------------------------------
// TLabelW

TLabelW::TLabelW(QWidget* parent) : QWidget(parent)
{
    // Qt's font change notification is changeEvent(FontChange); the toolkit's
    // AutoSize is off: the label sizes itself in AdjustSize only.
    CreateLabelFont();
    // Comes after the font because AdjustSize measures with FFont.
    AdjustSize();
}

TLabelW::~TLabelW() = default;

void TLabelW::CreateLabelFont()
{
    const int dpi = ReadScreenResolution().DpiY;
    FFont = CreateFontFromDescription(DescribeFont(font(), dpi), dpi);
}

void TLabelW::AdjustSize()
{
    // Measures characters 1..size of the caption (1-based) with the label's own font; resize keeps
    // the position.
    const TTextRunMetrics m = MeasureTextRun(FFont, FWide, 1, int(FWide.size()));
    resize(m.Width, m.Height);
}

QSize TLabelW::sizeHint() const
{
    // Uses the same measure as AdjustSize, without resizing, for layouts.
    const TTextRunMetrics m = MeasureTextRun(FFont, FWide, 1, int(FWide.size()));
    return QSize(m.Width, m.Height);
}

void TLabelW::SetTextW(const QString& text)
{
    if (text == FWide)
        return;
    FWide = text;
    AdjustSize();
    update();
    // Keep the toolkit's caption in step without decoding it back.
    TCounterRaise raise(FReentry);
    // While raise keeps FReentry above zero, WMSetText stores these bytes and repaints but leaves
    // FWide as just set, so characters that the byte form cannot carry still paint exactly.
    const QByteArray ansi = WideToAnsiBytes(text, text.size(), CP_ACP);
    if (ansi != FCaption)
        WMSetText(ansi);
}

void TLabelW::SetCaption(const QString& caption)
{
    // Unlike SetTextW, this path lets WMSetText replace FWide with the decode of these bytes and
    // resize.
    const QByteArray ansi = WideToAnsiBytes(caption, caption.size(), CP_ACP);
    // The toolkit sends nothing when the caption does not change.
    if (ansi != FCaption)
        WMSetText(ansi);
}

QString TLabelW::Caption() const
{
    return AnsiToWide(FCaption, CP_ACP);
}

void TLabelW::WMSetText(const QByteArray& ansi)
{
    // FCaption is stored and repainted on both paths; only an unguarded call replaces FWide with
    // the decoded bytes and resizes.
    FCaption = ansi;
    update();
    if (FReentry > 0)
        return;
    FWide = Cp1251ToWide(ansi);
    AdjustSize();
}

void TLabelW::SetColor(TColor color)
{
    FColor = color;
    FParentColor = false;
    update();
}

void TLabelW::SetParentColor(bool value)
{
    FParentColor = value;
    update();
}

void TLabelW::SetFontColor(TColor color)
{
    FFontColor = color;
    update();
}

QColor TLabelW::BackgroundColor() const
{
    // Uses the parent's background-role colour only while ParentColor is on and a parent exists; a
    // parentless label falls back to FColor even with ParentColor on.
    if (FParentColor) {
        if (const QWidget* parent = parentWidget())
            return parent->palette().color(parent->backgroundRole());
    }
    return ToQColor(FColor);
}

void TLabelW::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Opaque and clipped to the label, the whole caption at the top-left.
    p.fillRect(rect(), BackgroundColor());
    if (FWide.isEmpty())
        return;
    p.setClipRect(rect());
    p.setFont(FFont);
    p.setPen(ToQColor(FFontColor));
    // The baseline goes one ascent down so that the top of the text lies at y 0.
    p.drawText(0, QFontMetrics(FFont, this).ascent(), FWide);
}

void TLabelW::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A new widget font means a new FFont at the current screen DPI, then a new size for the same
    // caption.
    if (event->type() == QEvent::FontChange) {
        CreateLabelFont();
        AdjustSize();
        update();
    } else if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) {
        update();
    }
}

void TLabelW::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        FPressed = true;
    QWidget::mousePressEvent(event);
}

void TLabelW::mouseReleaseEvent(QMouseEvent* event)
{
    // Evaluated before FPressed is reset. A click needs an earlier left press on this label and a
    // left release inside its rectangle, and the signal is sent after the base handler.
    const bool click = FPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        FPressed = false;
    QWidget::mouseReleaseEvent(event);
    if (click)
        Q_EMIT clicked();
}

// ---------------------------------------------------------------------------
// Text spans

QRect TextSpanRect(const QFont& font, int x, int y, const QString& text, int start, int count,
                   bool widenByOverhangs, const QPaintDevice* device)
{
    const qsizetype length = text.size();
    // Empty text gives an empty rectangle at (X, Y) before any measuring.
    if (length == 0)
        return RectFromEdges(x, y, x, y);
    const int s = int(std::clamp<qsizetype>(start, 1, length));
    // A count of 0 or less ends the span where it starts.
    const int end = int(std::clamp<qint64>(qint64(s) + count - 1, s - 1, length));
    const TTextRunMetrics full = MeasureTextRun(font, text, 1, end, device);
    const TTextRunMetrics prefix = s > 1 ? MeasureTextRun(font, text, 1, s - 1, device) : TTextRunMetrics();
    int left = x + prefix.Width;
    int right = x + full.Width;
    if (widenByOverhangs) {
        if (prefix.Before < 0)
            left += prefix.Before;
        if (full.After < 0)
            right -= full.After;
    }
    return RectFromEdges(left, y, right, y + full.Height);
}

QRect TextSpanRect(const QPainter& canvas, int x, int y, const QString& text, int start, int count,
                   bool widenByOverhangs)
{
    return TextSpanRect(canvas.font(), x, y, text, start, count, widenByOverhangs, canvas.device());
}

void DrawTextSpan(QPainter& canvas, int x, int y, bool transparent, int start, int count, const QString& text,
                  const QRect& clipRect)
{
    const qsizetype length = text.size();
    // save and restore around the clip, so the caller's clip and painter state come back
    // unchanged.
    canvas.save();
    canvas.setClipRect(clipRect, Qt::IntersectClip);
    const int ascent = QFontMetrics(canvas.font(), canvas.device()).ascent();
    if (transparent) {
        if (length > 0 && count > 0) {
            const qsizetype s = std::clamp<qsizetype>(start, 1, length);
            // The top of the text is at y, so the baseline goes one ascent lower. mid stops at the
            // text's end when Count runs past it.
            canvas.drawText(x, y + ascent, text.mid(s - 1, count));
        }
    } else {
        // The fill is the brush's colour when there is a brush, else the painter's background;
        // Start and Count play no part on this path.
        const QColor back = canvas.brush().style() != Qt::NoBrush ? canvas.brush().color()
                                                                  : canvas.background().color();
        canvas.fillRect(clipRect, back);
        if (length > 0)
            canvas.drawText(x, y + ascent, text);
    }
    canvas.restore();
}

void UnderlineTextSpan(QPainter& canvas, int x, int y, int start, int count, const QString& text,
                       const QRect& clipRect)
{
    const QRect span = TextSpanRect(canvas, x, y, text, start, count, false);
    const int left = std::max(span.x(), clipRect.x());
    const int top = std::max(span.y(), clipRect.y());
    const int right = std::min(span.x() + span.width(), clipRect.x() + clipRect.width());
    // The bottom edge lies one pixel below the span, so the underline row sits just under the
    // text. Example: a span from (10, 0) to (30, 16) with a wide clip gives a line on row 16 from
    // x 10 to 29.
    const int bottom = std::min(span.y() + span.height() + 1, clipRect.y() + clipRect.height());
    if (left >= right || top >= bottom)
        return;
    // The end pixel is left out, as the original's line drawing does; Qt's
    // aliased lines include both ends.
    canvas.save();
    // Antialiasing is off so the line covers whole pixels on a single row.
    canvas.setRenderHint(QPainter::Antialiasing, false);
    canvas.drawLine(left, bottom - 1, right - 1, bottom - 1);
    canvas.restore();
}
