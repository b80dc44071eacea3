#pragma once
// TLabelW: the label of every form. It keeps its caption as UTF-16 text,
// sizes itself to it and paints it opaquely with its own font, at its
// top-left, whatever alignment or transparency is asked for.
//
// Captions set through the toolkit-facing path (SetCaption, as every form
// sets its labels) travel as code page 1251 bytes and are decoded by
// Cp1251ToWide, which keeps only ASCII and А..я: "Ё", "ё", "№" and anything
// else show as "?". SetTextW keeps the exact text.
//
// Also here: the 1-based text-span helpers used for search marks and by the
// graph component.

#include "vclColors.h"

#include <QByteArray>
#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>

class QPainter;
class QPaintDevice;

// Byte by byte: 0x00..0x7F unchanged, 0xC0..0xFF to U+0410..U+044F, every
// other byte (0x80..0xBF, the code page's Ё and ё among them) to '?'.
QString Cp1251ToWide(const QByteArray& source);

// What a text looks like after the toolkit's ANSI path: converted to code
// page 1251 and back through Cp1251ToWide. ASCII and А..я survive, anything
// else becomes '?'.
QString AnsiRoundTrip(const QString& text);

class TLabelW : public QWidget {
    Q_OBJECT
public:
    explicit TLabelW(QWidget* parent = nullptr);
    ~TLabelW() override;

    // Sets the caption exactly; the same text again changes nothing (no
    // resize). The toolkit-facing caption follows as ANSI without being
    // decoded back.
    void SetTextW(const QString& text);
    // The caption that is measured and painted.
    const QString& TextW() const { return FWide; }

    // Sizes the label to its caption (position kept).
    void AdjustSize();

    // The caption as the toolkit sees it: ANSI text (code page 1251).
    void SetCaption(const QString& caption);
    QString Caption() const;
    const QByteArray& CaptionBytes() const { return FCaption; }

    // Background: the label's colour, or its parent's while ParentColor is on.
    TColor Color() const { return FColor; }
    void SetColor(TColor color);
    bool ParentColor() const { return FParentColor; }
    void SetParentColor(bool value);
    // Text colour (the font's colour).
    TColor FontColor() const { return FFontColor; }
    void SetFontColor(TColor color);

    // The label's own font, made from its widget font at the screen's resolution.
    const QFont& LabelFont() const { return FFont; }
    // The background colour actually painted.
    QColor BackgroundColor() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    // A press and release of the left button inside the label.
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The toolkit's caption changed (WM_SETTEXT).
    void WMSetText(const QByteArray& ansi);
    void CreateLabelFont();

    int FReentry = 0;
    QString FWide;
    QByteArray FCaption;
    QFont FFont;
    TColor FColor = clBtnFace;
    bool FParentColor = true;
    TColor FFontColor = clWindowText;
    bool FPressed = false;
};

// ---------------------------------------------------------------------------
// Text spans. Start is 1-based and clamped to 1..length (a start of 0 or less
// gives 1). Rectangles are built from their edges: right and bottom are the
// first pixels outside.

// (X + width of characters 1..Start-1, Y, X + width of 1..End, Y + height),
// End = min(Start + Count - 1, length); a count of 0 or less gives an empty
// span where it starts. With widenByOverhangs, a negative overhang of the
// prefix's first character moves the left edge left and a negative overhang
// of the last character moves the right edge right. Empty text: (X, Y, X, Y).
QRect TextSpanRect(const QFont& font, int x, int y, const QString& text, int start, int count,
                   bool widenByOverhangs, const QPaintDevice* device = nullptr);
QRect TextSpanRect(const QPainter& canvas, int x, int y, const QString& text, int start, int count,
                   bool widenByOverhangs);

// Transparent: at most Count characters from Start on (none for a negative
// Count) drawn at (X, Y), the top of the text. Opaque: the clip rectangle
// filled with the canvas's background (its brush, else its background) and
// the whole text drawn at (X, Y). Both clipped to clipRect; the pen gives the
// text colour.
void DrawTextSpan(QPainter& canvas, int x, int y, bool transparent, int start, int count, const QString& text,
                  const QRect& clipRect);

// The span's rectangle without widening, one pixel taller, cut by clipRect;
// when something is left, a line in the canvas's pen along its bottom row
// from its left edge up to, not including, its right edge.
void UnderlineTextSpan(QPainter& canvas, int x, int y, int start, int count, const QString& text,
                       const QRect& clipRect);
