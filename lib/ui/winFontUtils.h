#pragma once
// Fonts from font descriptions, text metrics and the measuring of text runs.
//
// A "font" here is a QFont value; the original's font handles, selected into
// a device context and deleted after use, have no counterpart, so nothing
// can free a caller's font. The device context becomes an optional paint
// device (its resolution) or a QPainter (its font and device).

#include "SysObj2.h"
#include "vclColors.h"

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRgb>
#include <QString>

#include <cstdint>

class QPainter;
class QPaintDevice;

// ---------------------------------------------------------------------------
// Text run metrics, all in device pixels.

struct TTextRunMetrics {
    int Width = 0;    // the extent, widened by negative overhangs
    int Height = 0;   // the font's height (ascent + descent)
    int Before = 0;   // overhang before: the first character's left bearing
    int Inner = 0;    // Width - Before - After
    int After = 0;    // overhang after: the last character's right bearing
    int Ascent = 0;
    int Descent = 0;

    friend bool operator==(const TTextRunMetrics&, const TTextRunMetrics&) = default;
};

// Measures characters start .. start + count - 1 (1-based, UTF-16 units) of
// text. The run is cut to the text; a start below 1 measures from the first
// character (the run still ends at start + count - 1). Nothing to measure
// (empty text, start past the end, count <= 0) gives all zeros. A bearing of
// half a surrogate pair counts as 0.
TTextRunMetrics MeasureTextRun(const QFont& font, const QString& text, int start, int count,
                               const QPaintDevice* device = nullptr);
// In the painter's font on the painter's device.
TTextRunMetrics MeasureTextRun(const QPainter& canvas, const QString& text, int start, int count);

// ---------------------------------------------------------------------------
// Font descriptions

enum : uint8_t {
    fsBold = 1,
    fsItalic = 2,
    fsUnderline = 4,
    fsStrikeOut = 8,
};

struct TFontDescription {
    QString FaceName;         // at most 31 characters
    double Size = 0;          // points
    uint8_t Style = 0;        // fsBold | fsItalic | fsUnderline | fsStrikeOut
    TColor TextColor = clBlack;
    TColor BackColor = clWhite;
    uint8_t Rendering = 0;    // non-zero: RenderText gives a 32-bit image with alpha
};

// Longest face name a description may carry.
constexpr int MaxFaceNameLength = 31;

// The rendering-flag test: true when text is rendered with alpha.
bool WantsAlphaRendering(const TFontDescription& font);

// The font height in the original's sense: -round(size * dpiY / 72), halves
// to even; negative, as a character height (em size) is.
int FontHeightFromPoints(double size, int dpiY);

// A font for the description at the screen's resolution of now (or dpiY):
// the em size in pixels from FontHeightFromPoints, bold or normal weight, the
// italic, underline and strike-out bits. A face name longer than 31
// characters is an assertion.
QFont CreateFontFromDescription(const TFontDescription& font);
QFont CreateFontFromDescription(const TFontDescription& font, int dpiY);

// The description of a QFont: its family, style and size in points at the
// resolution given (pixel-sized fonts are converted exactly).
TFontDescription DescribeFont(const QFont& font, int dpiY);

// ---------------------------------------------------------------------------
// Font utilities

struct TFontTextMetrics {
    int Height = 0;
    int Ascent = 0;
    int Descent = 0;
};

class TFontUtils : public TRefObject {
public:
    KD_CLASS(TFontUtils)

    // Slot 1: height, ascent and descent of the font.
    virtual bool GetTextMetrics(const TFontDescription& font, TFontTextMetrics& metrics) = 0;
    // Slot 2: the outline (typographic) ascent, and the descent as a negative
    // value below the baseline, as the outline metrics give them.
    virtual bool GetOutlineAscentDescent(const TFontDescription& font, int& ascent, int& descent) = 0;
    // Slot 3: the width of the run, through slot 4.
    virtual int TextWidth(const TFontDescription& font, const QString& text, int start, int count);
    // Slot 4: MeasureTextRun on the screen; returns the width, gives the
    // overhangs before and after.
    virtual int MeasureText(const TFontDescription& font, const QString& text, int& before, int& after,
                            int count, int start) = 0;
    // Slot 5: the run drawn into an image of its extent: 24-bit (BGR) on the
    // background colour, or 32-bit with alpha when the description asks for
    // it. origin receives where the run's first character cell starts in the
    // image. A null image when there is nothing to draw.
    virtual QImage RenderText(const TFontDescription& font, const QString& text, QPoint& origin, int count,
                              int start) = 0;
};

class TWinFontUtils : public TFontUtils {
public:
    KD_CLASS(TWinFontUtils)

    bool GetTextMetrics(const TFontDescription& font, TFontTextMetrics& metrics) override;
    bool GetOutlineAscentDescent(const TFontDescription& font, int& ascent, int& descent) override;
    int MeasureText(const TFontDescription& font, const QString& text, int& before, int& after, int count,
                    int start) override;
    QImage RenderText(const TFontDescription& font, const QString& text, QPoint& origin, int count,
                      int start) override;
};

// The global font utilities (from start-up to shut-down; nil outside).
TFontUtils* FontUtils();

// The background RenderText uses for alpha rendering: when it is closer than
// 16 to the text colour in any channel, or the rendering flag is 2, each
// channel becomes 255 where the text colour's is below 128, else 0.
TColor AlphaRenderBackground(TColor back, TColor text, uint8_t rendering);

// One pixel of alpha rendering: how far the pixel moved from the background
// towards the text colour (the largest of the three channel ratios, 0..255)
// becomes its alpha, and its colour is recovered from that alpha. The
// background gives alpha 0, the text colour alpha 255.
QRgb TextPixelWithAlpha(QRgb pixel, QRgb back, QRgb text);

// Start-up and shut-down of the unit's global (counted).
void InitializeFontUtils();
void FinalizeFontUtils();
