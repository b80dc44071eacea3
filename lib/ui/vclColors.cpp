#include "vclColors.h"

#include "wpTypes.h"

#include <iterator>

namespace {

constexpr TColor Bgr(int r, int g, int b)
{
    return TColor(r) | (TColor(g) << 8) | (TColor(b) << 16);
}

// The classic Windows 7 defaults of the system colours. Fixed on purpose: the
// program's cell and panel colours are defined against them.
constexpr TColor GSysColors[COLOR_COUNT] = {
    Bgr(200, 200, 200),  // 0 scroll bar
    Bgr(0, 0, 0),        // 1 desktop
    Bgr(153, 180, 209),  // 2 active caption
    Bgr(191, 205, 219),  // 3 inactive caption
    Bgr(240, 240, 240),  // 4 menu
    Bgr(255, 255, 255),  // 5 window
    Bgr(100, 100, 100),  // 6 window frame
    Bgr(0, 0, 0),        // 7 menu text
    Bgr(0, 0, 0),        // 8 window text
    Bgr(0, 0, 0),        // 9 caption text
    Bgr(180, 180, 180),  // 10 active border
    Bgr(244, 247, 252),  // 11 inactive border
    Bgr(171, 171, 171),  // 12 application workspace
    Bgr(51, 153, 255),   // 13 highlight
    Bgr(255, 255, 255),  // 14 highlight text
    Bgr(240, 240, 240),  // 15 button face
    Bgr(160, 160, 160),  // 16 button shadow
    Bgr(109, 109, 109),  // 17 grey text
    Bgr(0, 0, 0),        // 18 button text
    Bgr(67, 78, 84),     // 19 inactive caption text
    Bgr(255, 255, 255),  // 20 button highlight
    Bgr(105, 105, 105),  // 21 3-D dark shadow
    Bgr(227, 227, 227),  // 22 3-D light
    Bgr(0, 0, 0),        // 23 tooltip text
    Bgr(255, 255, 225),  // 24 tooltip background
    Bgr(0, 0, 0),        // 25 (unused index)
    Bgr(0, 102, 204),    // 26 hot-tracked item
    Bgr(185, 209, 234),  // 27 gradient of the active caption
    Bgr(215, 228, 242),  // 28 gradient of the inactive caption
    Bgr(51, 153, 255),   // 29 menu highlight
    Bgr(240, 240, 240),  // 30 menu bar
};

struct TColorName {
    TColor Color;
    const char* Name;
};

// The toolkit's table, in its order (so that ColorToIdent gives the first
// name of colours with two: clSilver before clLtGray, clGray before clDkGray).
constexpr TColorName GColorNames[] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"},
    {clSkyBlue, "clSkyBlue"},
    {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {clActiveBorder, "clActiveBorder"},
    {clActiveCaption, "clActiveCaption"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clBackground, "clBackground"},
    {clBtnFace, "clBtnFace"},
    {clBtnHighlight, "clBtnHighlight"},
    {clBtnShadow, "clBtnShadow"},
    {clBtnText, "clBtnText"},
    {clCaptionText, "clCaptionText"},
    {clDefault, "clDefault"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clGrayText, "clGrayText"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clHotLight, "clHotLight"},
    {clInactiveBorder, "clInactiveBorder"},
    {clInactiveCaption, "clInactiveCaption"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clInfoBk, "clInfoBk"},
    {clInfoText, "clInfoText"},
    {clMenu, "clMenu"},
    {clMenuBar, "clMenuBar"},
    {clMenuHighlight, "clMenuHighlight"},
    {clMenuText, "clMenuText"},
    {clNone, "clNone"},
    {clScrollBar, "clScrollBar"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clWindowText, "clWindowText"},
    {clLtGray, "clLtGray"},
    {clDkGray, "clDkGray"},
};


} // namespace

TColor GetSysColor(int index)
{
    if (index < 0 || index >= COLOR_COUNT)
        return 0;
    return GSysColors[index];
}

TColor ColorToRGB(TColor color)
{
    if (color >= SystemColorThreshold)
        return GetSysColor(int(color & 0x00FFFFFFu));
    return color & 0x00FFFFFFu;
}

QColor ToQColor(TColor color)
{
    if (color == clNone)
        return QColor(0, 0, 0, 0);
    const TColor rgb = ColorToRGB(color);
    return QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));
}

TColor FromQColor(const QColor& color)
{
    const QRgb rgb = color.rgb();
    return Bgr(qRed(rgb), qGreen(rgb), qBlue(rgb));
}

bool IdentToColor(const QString& ident, TColor& color)
{
    for (const TColorName& entry : GColorNames) {
        if (ident.compare(QLatin1String(entry.Name), Qt::CaseInsensitive) == 0) {
            color = entry.Color;
            return true;
        }
    }
    return false;
}

bool ColorToIdent(TColor color, QString& ident)
{
    for (const TColorName& entry : GColorNames) {
        if (entry.Color == color) {
            ident = QLatin1String(entry.Name);
            return true;
        }
    }
    return false;
}

bool TryStringToColor(const QString& text, TColor& color)
{
    if (IdentToColor(text, color))
        return true;
    // The toolkit's integer reading, after leading blanks.
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    int32_t value;
    if (!TryParseIntegerText(QStringView(text).mid(i), value))
        return false;
    color = TColor(uint32_t(value));
    return true;
}

QString ColorToString(TColor color)
{
    QString ident;
    if (ColorToIdent(color, ident))
        return ident;
    static const char Digits[] = "0123456789ABCDEF";
    QString result(9, u'$');
    for (int k = 0; k < 8; ++k)
        result[8 - k] = QLatin1Char(Digits[(color >> (4 * k)) & 0xF]);
    return result;
}
