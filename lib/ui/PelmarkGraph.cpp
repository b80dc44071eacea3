/*
 * Draws a chart of a grid of values (series by point) as bars, lines, markers, stacked or 100 %
 * columns, a pie or deviation bars, and shows it in a widget with a hover box. Free functions do
 * the arithmetic: the scale, the plot layout, bar, line and pie geometry and the hit test.
 * TQtGraphCanvas turns the TGraphCanvas calls into QPainter calls, or only measures text when it
 * has no painter. TGraphPainter runs one TGraphToShow through a fixed order of steps, and those
 * steps also change that TGraphToShow. TPelmarkGraph owns the values, the chart state, an
 * off-screen image and the scale saved by the last draw; its Show* methods restore that scale
 * before they switch the type.
 */
#include "PelmarkGraph.h"

#include "LabelW.h"
#include "uiSeams.h"
#include "vclApplication.h"
#include "vclTexts.h"
#include "winFontUtils.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Every pixel coordinate is clamped to plus or minus 2^30. A clamped coordinate plus a few small
// offsets, such as a shadow's +3, therefore stays inside int.
constexpr int PixelLimit = 1 << 30;
// QPainter measures angles in sixteenths of a degree, counter-clockwise from three o'clock, so
// 90*16 is twelve o'clock.
constexpr int FullCircle16 = 360 * 16;
constexpr int TwelveOClock16 = 90 * 16;

// The built-in colour names of indexes 0..15.
const char* const GBuiltInColorNames[16] = {
    "clBlack", "clLime",   "clBlue",  "clRed",  "clGreen",   "clMaroon",  "clOlive",        "clSilver",
    "clTeal",  "clBlack",  "clAqua",  "clNavy", "clYellow",  "clFuchsia", "clMoneyGreen",   "clSkyBlue",
};

// A number below 99999 that depends on the index only (splitmix64 of the index).
uint64_t IndexNumber(int index)
{
    uint64_t z = uint64_t(int64_t(index)) + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The modulus keeps the result in 0..99998, so the number that GraphColorName appends has at
    // most five digits and is the same on every call for the same index.
    return z % 99999u;
}

// The clamp is done in 64 bits before the cast, so a value out of range saturates at low or high
// instead of wrapping.
int ClampInt(int64_t value, int low, int high)
{
    return int(std::clamp<int64_t>(value, low, high));
}

} // namespace

// ---------------------------------------------------------------------------
// Values

TGraphValues::TGraphValues() : FValues(size_t(GraphMaxSeries) * GraphMaxPoints, 0.0) {}

// The grid is stored flat, row by series: series s, point p sits at (s-1)*GraphMaxPoints + (p-1),
// and both indexes are 1-based. A read out of range gives 0, so reading one point past the last,
// as ComputePieWedges does, yields zero.
double TGraphValues::At(int series, int point) const
{
    if (series < 1 || series > GraphMaxSeries || point < 1 || point > GraphMaxPoints)
        return 0.0;
    return FValues[size_t(series - 1) * GraphMaxPoints + size_t(point - 1)];
}

// A write out of range is ignored.
void TGraphValues::Set(int series, int point, double value)
{
    if (series < 1 || series > GraphMaxSeries || point < 1 || point > GraphMaxPoints)
        return;
    FValues[size_t(series - 1) * GraphMaxPoints + size_t(point - 1)] = value;
}

// Zeroes every cell and keeps the size.
void TGraphValues::Clear()
{
    std::fill(FValues.begin(), FValues.end(), 0.0);
}

// ---------------------------------------------------------------------------
// Arithmetic

int64_t RoundEven(double value)
{
    // NaN gives 0. The range checks come before the conversion, because converting a double
    // outside the int64 range is undefined behaviour.
    if (std::isnan(value))
        return 0;
    // 2^63 is the first double beyond the range.
    constexpr double Limit = 9223372036854775808.0;
    // Examples in the default mode: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2.
    if (value >= Limit)
        return std::numeric_limits<int64_t>::max();
    if (value <= -Limit)
        return std::numeric_limits<int64_t>::min();
    // The default rounding mode rounds halves to even.
    return int64_t(std::nearbyint(value));
}

int ClampPixel(int64_t value)
{
    return ClampInt(value, -PixelLimit, PixelLimit);
}

// Rounds half to even and then clamps. For example, 12.5 gives 12 and 1e20 gives 2^30.
int RoundPixel(double value)
{
    return ClampPixel(RoundEven(value));
}

// Any negative index, such as the -1 of the background or the -2 of box faces, is white. Indexes
// 0..15 come from the table. A larger index gives the fixed prefix followed by IndexNumber, so
// each index keeps one colour.
QString GraphColorName(int index)
{
    if (index < 0)
        return QStringLiteral("clWhite");
    if (index <= 15)
        return QString::fromLatin1(GBuiltInColorNames[index]);
    return QStringLiteral("$008") + QString::number(IndexNumber(index));
}

// Falls back to black when the toolkit cannot convert the name.
TColor GraphColor(int index)
{
    TColor color = clBlack;
    // The toolkit's conversion of the name; every generated name is valid.
    if (!TryStringToColor(GraphColorName(index), color))
        return clBlack;
    return color;
}

// Scans every cell of the grid, used or not. Empty cells hold 0, so minimum and maximum normally
// take in 0. PointsUsed is the highest point with a non-zero value in any series, and SeriesUsed
// is the last series with one. Example, 10 legends and bars with a maximum of 91.25: YStep is
// RoundEven(100.375/10), which is 10. With a minimum of -20 and a maximum of 80, YStep is
// RoundEven(110/10) = 11, the type becomes lines and NegativeDivisions is RoundEven(20/11 = 1.82),
// which is 2.
TGraphScale ComputeGraphScale(const TGraphValues& values, int defaultGraphType, int defaultYLegends)
{
    TGraphScale s;
    // The divisor is kept at 1 or more so the step formulas never divide by zero. YDivisions keeps
    // the raw default until the checks at the end.
    const double legends = defaultYLegends > 0 ? defaultYLegends : 1;
    s.GraphType = defaultGraphType;
    s.YDivisions = defaultYLegends;
    double maximum = -99999999.0;
    double minimum = 99999999.0;
    const std::vector<double>& data = values.Data();
    for (int series = 1; series <= GraphMaxSeries; ++series) {
        const double* row = data.data() + size_t(series - 1) * GraphMaxPoints;
        for (int point = 1; point <= GraphMaxPoints; ++point) {
            const double v = row[point - 1];
            if (v < minimum)
                minimum = v;
            if (v > maximum)
                maximum = v;
            if (v != 0) {
                s.PointsUsed = std::max(s.PointsUsed, point);
                s.SeriesUsed = series;
            }
        }
    }
    s.Minimum = minimum;
    s.Maximum = maximum;
    // For stacked bars the step follows the sum of the range spread over the series: with a
    // maximum of 60, a minimum of 0, 10 legends and 3 series it is RoundEven(60/1.9/10*3 = 9.47),
    // which is 9.
    if (s.GraphType == gtStackedBars)
        s.YStep = double(RoundEven((maximum + minimum) / 1.9 / legends * s.SeriesUsed));
    else
        s.YStep = double(RoundEven(maximum * 1.1 / legends));
    if (minimum < 0) {
        s.HasNegatives = true;
        s.YStep = double(RoundEven((maximum - minimum) * 1.1 / legends));
        if (s.YStep == 0)
            s.YStep = 1.0;
        s.GraphType = gtLines;
        s.NegativeDivisions = ClampInt(RoundEven(-minimum / s.YStep), 0, std::numeric_limits<int>::max());
    }
    // A range too small for a step of at least 1 uses a step of 1. In that case the number of
    // divisions follows the maximum: a maximum of 3 with one series gives 3 divisions.
    if (s.YStep == 0) {
        s.YStep = 1.0;
        s.YDivisions = ClampInt(RoundEven(maximum * s.SeriesUsed), std::numeric_limits<int>::min(),
                                std::numeric_limits<int>::max());
    }
    if (s.YDivisions == 0)
        s.YDivisions = 1;
    return s;
}

// Label i counts up from the bottom division. With NegativeDivisions 2 and YStep 11, i=1 gives
// -22, i=3 gives 0 and i=4 gives 11.
QString GraphYLabel(int index, int negativeDivisions, double yStep)
{
    return QString::number(RoundEven((double(index) - negativeDivisions - 1) * yStep));
}

// Fills each of the GraphMaxYLabels slots, whatever YDivisions is; the axes read only the first
// YDivisions+1.
void BuildYLabels(TGraphToShow& graph)
{
    for (int i = 1; i <= GraphMaxYLabels; ++i)
        graph.YLabels[i] = GraphYLabel(i, graph.NegativeDivisions, graph.YStep);
}

// Each point's average is the sum over all GraphMaxSeries series, divided by seriesUsed. For
// example, 4 and 6 with seriesUsed 2 give 5. With seriesUsed 0 every average is 0, which avoids a
// division by zero.
void ComputeGraphAverages(const TGraphValues& values, int seriesUsed,
                          std::array<double, GraphMaxPoints + 1>& averages)
{
    for (int point = 1; point <= GraphMaxPoints; ++point) {
        if (seriesUsed == 0) {
            averages[point] = 0;
            continue;
        }
        double sum = 0;
        for (int series = 1; series <= GraphMaxSeries; ++series)
            sum += values.At(series, point);
        averages[point] = sum / seriesUsed;
    }
}

// Example, a 600x400 control with margins 45 and 40 and a shown legend of 120: the height is
// 400-80 = 320 and the width is RoundPixel(412.5) = 412. Without the legend the width is
// RoundPixel(577.5) = 578. Neither side goes below 10.
QSize FitPlotSize(int bufferWidth, int bufferHeight, int leftMargin, int topMargin, int legendWidth,
                  bool showLegend)
{
    const int height = ClampPixel(int64_t(bufferHeight) - 2 * int64_t(topMargin));
    const int width = showLegend ? RoundPixel(bufferWidth - 1.5 * leftMargin - legendWidth)
                                 : RoundPixel(bufferWidth - 0.5 * leftMargin);
    return QSize(std::max(width, 10), std::max(height, 10));
}

// Point p is centred at p*PointWidth + OriginX. Division i lies DivisionHeight pixels above the
// one below it. ZeroY is the y of value 0, counted down from the top margin. Example: width 360
// and margin 45 with 25 points give 315/26, so PointWidth is 12. Height 250 with 10 divisions
// gives 250/11 = 22.7, so DivisionHeight is 23. With NegativeDivisions 2 and top 40, ZeroY is 8*23
// + 40 = 224.
TPlotLayout ComputePlotLayout(const TGraphToShow& graph)
{
    TPlotLayout l;
    l.PointWidth = RoundPixel(double(graph.PlotWidth - graph.LeftMargin) / (double(graph.PointsUsed) + 1));
    l.DivisionHeight = RoundPixel(double(graph.PlotHeight) / (double(graph.YDivisions) + 1));
    l.OriginX = ClampPixel(graph.LeftMargin + int64_t(graph.XShift) * l.PointWidth);
    l.ZeroY = ClampPixel(int64_t(graph.YDivisions - graph.NegativeDivisions) * l.DivisionHeight + graph.TopMargin);
    // BaseY, the bottom axis line, is the lowest division when NegativeDivisions is below zero;
    // otherwise it is the zero line.
    l.BaseY = graph.NegativeDivisions < 0
                  ? ClampPixel(int64_t(graph.YDivisions) * l.DivisionHeight + graph.TopMargin)
                  : l.ZeroY;
    return l;
}

// Gives the number of divisions times the division height. For example, 36.5 with step 10 and
// height 23 gives RoundPixel(83.95), which is 84. A negative value gives a negative height, which
// reaches below ZeroY.
int ValueHeight(double value, double yStep, int divisionHeight)
{
    return RoundPixel(value / yStep * divisionHeight);
}

// The share of a point's width beyond the series' own slots that is left as space between groups
// of bars.
double BarSeriesK(int seriesUsed)
{
    return seriesUsed == 1 ? 0.1 : 0.5;
}

// Example: a point width of 12 with 4 series gives 12/4.5 = 2.67, so each bar is 3 pixels wide.
int BarSlotWidth(int pointWidth, int seriesUsed)
{
    return RoundPixel(pointWidth / (seriesUsed + BarSeriesK(seriesUsed)));
}

// A point's group of bars starts half a point width left of the point's centre, and series s takes
// slot s-1 to slot s. Example: PointWidth 12, OriginX 45, point 2 and 4 series give start =
// 24+45-6 = 63. Series 1 then spans 63..66 and series 4 spans 72..75. The bar runs from the
// value's height down to BaseY.
TGraphRect BarRect(const TPlotLayout& layout, int series, int point, int seriesUsed, double value, double yStep)
{
    const int64_t slot = BarSlotWidth(layout.PointWidth, seriesUsed);
    const int64_t start = int64_t(point) * layout.PointWidth + layout.OriginX - RoundEven(layout.PointWidth / 2.0);
    TGraphRect r;
    r.Left = ClampPixel(slot * (series - 1) + start);
    r.Right = ClampPixel(slot * series + start);
    r.Top = ClampPixel(int64_t(layout.ZeroY) - ValueHeight(value, yStep, layout.DivisionHeight));
    r.Bottom = layout.BaseY;
    return r;
}

// Gives the centre of point p at the value's height above the zero line.
QPoint LinePoint(const TPlotLayout& layout, int point, double value, double yStep)
{
    return QPoint(ClampPixel(int64_t(point) * layout.PointWidth + layout.OriginX),
                  ClampPixel(int64_t(layout.ZeroY) - ValueHeight(value, yStep, layout.DivisionHeight)));
}

// The pie's diameter is the plot height. It is centred across the plot width and then moved 50
// pixels left. Example, 412x320: offset RoundPixel(46) - 50 = -4, so the left edge is 41 and the
// diameter 320. A plot narrower than it is tall gets a diameter of width-50, placed at the left
// margin.
TPieFrame ComputePieFrame(int plotWidth, int plotHeight, int leftMargin, int topMargin)
{
    int diameter = plotHeight;
    int offset = RoundPixel((double(plotWidth) - plotHeight) / 2) - 50;
    if (plotWidth < plotHeight) {
        diameter = plotWidth - 50;
        offset = 0;
    }
    return TPieFrame{offset + leftMargin, topMargin, diameter};
}

// This is the size of the slice colour list, which Brush indexes by point number 1..used; index 0
// is never written.
int SliceColorCount(int pointsUsed)
{
    // Every point gets its slice, the 500th included.
    return std::clamp(pointsUsed, 0, GraphMaxPoints) + 1;
}

// Only series 1 is used. The wedges come largest first: each gives the share of points 1..p-1 and
// is drawn from twelve o'clock over the one before it. Example, values 10, 30, 60: total 100. The
// wedges are (3, 100), then (2, 40), then (1, 10), so on the disc point 3 shows 60 %, point 2 30 %
// and point 1 10 %. A zero total gives no wedges.
std::vector<TPieWedge> ComputePieWedges(const TGraphValues& values, int pointsUsed)
{
    std::vector<TPieWedge> wedges;
    const int used = std::clamp(pointsUsed, 0, GraphMaxPoints);
    double total = 0;
    for (int p = 1; p <= used; ++p)
        total += values.At(1, p);
    if (total == 0)
        return wedges;
    double sum = total;
    for (int p = SliceColorCount(used); p >= 2; --p) {
        sum -= values.At(1, p);
        wedges.push_back(TPieWedge{p - 1, sum / total * 100});
    }
    return wedges;
}

// Example: 40 % gives 40*5760/100, which is 2304 sixteenths. NaN and values of 0 or less give 0.
// 100 % or more gives the full circle, which DrawPie paints as an ellipse.
int PieSpan16(double percent)
{
    // A share too small to see paints nothing (the two radii of the original's
    // pie primitive would coincide, which it draws as the whole circle).
    if (!(percent > 0))
        return 0;
    if (percent >= 100)
        return FullCircle16;
    return ClampInt(RoundEven(percent * FullCircle16 / 100), 0, FullCircle16);
}

// The cursor must lie strictly inside the plot box and more than 40 pixels from its right edge;
// pies and deviation bars never hit. point is the nearest point centre. An index out of range
// becomes 0 while Inside stays true, and series stays 0 for types other than bars.
TGraphHit GraphHitTest(const TGraphToShow& graph, int x, int y)
{
    TGraphHit hit;
    const int64_t left = graph.LeftMargin;
    const int64_t top = graph.TopMargin;
    const int64_t right = left + graph.PlotWidth;
    if (!(top < y && y < top + graph.PlotHeight && left < x && x < right - 40 && x <= right - 5))
        return hit;
    if (graph.GraphType == gtPie || graph.GraphType == gtDeviationBars)
        return hit;
    const int pointsUsed = std::clamp(graph.PointsUsed, 0, GraphMaxPoints);
    const int seriesUsed = std::clamp(graph.SeriesUsed, 0, GraphMaxSeries);
    // A plot narrower than its points has no point width to divide by.
    const int64_t w = RoundEven(double(graph.PlotWidth - graph.LeftMargin) / (double(pointsUsed) + 1));
    if (w <= 0)
        return hit;
    int64_t point = RoundEven(double(x - left) / double(w));
    int64_t series = 0;
    if (graph.GraphType == gtBars || graph.GraphType == gtBarsWithAverage) {
        const double k = BarSeriesK(seriesUsed);
        const int64_t slot = RoundEven(double(w) / (seriesUsed + k));
        if (slot <= 0)
            return hit;
        // Gives the cursor's distance from the left edge of the point's group, in slots, plus k.
        // Example: w 12, 4 series, slot RoundEven(2.67) = 3. With x = 65 and left 45, point is
        // RoundEven(1.67) = 2 and series is RoundEven((6+65-69)/3 + 0.5 = 1.17) = 1, the bar that
        // spans 63..66.
        series = RoundEven(double(RoundEven(double(w) / 2) + x - (left + w * (graph.XShift + point))) / double(slot) + k);
    }
    if (point < 0 || point > pointsUsed)
        point = 0;
    if (series < 0 || series > seriesUsed)
        series = 0;
    hit.Inside = true;
    hit.Point = int(point);
    hit.Series = int(series);
    return hit;
}

// The box holds two text lines, each 1.07 line heights, plus 4 pixels. It flips to the left of the
// cursor when it would pass rightLimit. Example: x 400, text 80, limit 405: the width is 105, and
// 505 > 405 gives a left edge of 295.
TGraphRect InfoBoxRect(int x, int y, int textWidth, int textHeight, int rightLimit)
{
    const int width = textWidth + 25;
    const int height = RoundPixel(2 * textHeight * 1.07) + 4;
    const int left = int64_t(x) + width > rightLimit ? x - width : x;
    return TGraphRect{left, y, left + width, y + height};
}

// Gives the number of characters of the width of "1" that fit in the legend. Counts from 5 to 33
// lose 3. Example: width 120, glyph 6 gives 20, then 17.
int LegendCharLimit(int legendWidth, int widthOfOne)
{
    int n = legendWidth / (widthOfOne > 0 ? widthOfOne : 1);
    if (n > 4 && n < 34)
        n -= 3;
    return n;
}

// Loses 4 whenever more than 4 fit. Example: 20 gives 16.
int PieLegendCharLimit(int legendWidth, int widthOfOne)
{
    int n = legendWidth / (widthOfOne > 0 ? widthOfOne : 1);
    if (n > 4)
        n -= 4;
    return n;
}

// When this holds, the x axis shows point numbers and the legend lists the labels. That happens
// always for deviation bars, otherwise when any used label has more than 9 characters.
bool UsePointNumbers(const TGraphToShow& graph)
{
    if (graph.GraphType == gtDeviationBars)
        return true;
    const int used = std::clamp(graph.PointsUsed, 0, GraphMaxPoints);
    for (int p = 1; p <= used; ++p)
        if (graph.PointLabels[p].size() > 9)
            return true;
    return false;
}

// Up to 199 points every label is shown; beyond that, only every tenth.
bool XLabelShown(int point, int pointsUsed)
{
    return pointsUsed <= 199 || point % 10 == 0;
}

// ---------------------------------------------------------------------------
// The canvas over QPainter

TQtGraphCanvas::TQtGraphCanvas(QPainter* painter) : FPainter(painter)
{
    // A canvas without a painter still keeps fonts and measures text, so callers can lay out text
    // without a surface.
    TFontDescription d;
    d.FaceName = QStringLiteral("Arial");
    d.Size = 8;
    FFont = CreateFontFromDescription(d);
    if (FPainter) {
        FPainter->setRenderHint(QPainter::Antialiasing, false);
        FPainter->setRenderHint(QPainter::TextAntialiasing, true);
        SetPen(clBlack, 1, false);
        SetBrush(clWhite);
    }
}

// The state is stored even without a painter, and the width is at least 1.
void TQtGraphCanvas::SetPen(TColor color, int width, bool dotted)
{
    FPenColor = color;
    FPenWidth = std::max(width, 1);
    FDotted = dotted;
    if (!FPainter)
        return;
    QPen pen(ToQColor(color));
    pen.setWidth(FPenWidth);
    pen.setStyle(dotted ? Qt::DotLine : Qt::SolidLine);
    // Wide pens of the original canvas have round ends and joins.
    pen.setCapStyle(FPenWidth > 1 ? Qt::RoundCap : Qt::SquareCap);
    pen.setJoinStyle(Qt::RoundJoin);
    FPainter->setPen(pen);
}

void TQtGraphCanvas::SetBrush(TColor color)
{
    FBrushColor = color;
    if (FPainter)
        FPainter->setBrush(ToQColor(color));
}

void TQtGraphCanvas::SetFont(const QString& family, int size, TColor color)
{
    TFontDescription d;
    // The face name is cut to MaxFaceNameLength before the font is made.
    d.FaceName = family.left(MaxFaceNameLength);
    d.Size = size;
    FFont = CreateFontFromDescription(d);
    FFontColor = color;
}

// The corners are put in order first, so that inverted rectangles also draw. This covers bars of
// negative values and deviation bars to the left of zero. A rectangle less than one pixel wide or
// high draws nothing.
void TQtGraphCanvas::Rectangle(int x1, int y1, int x2, int y2)
{
    if (!FPainter)
        return;
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    if (x2 - x1 < 1 || y2 - y1 < 1)
        return;
    // The right and bottom edges are outside, the outline inside.
    FPainter->fillRect(QRect(x1, y1, x2 - x1, y2 - y1), ToQColor(FBrushColor));
    FPainter->setBrush(Qt::NoBrush);
    // A stroked QRect covers its size plus the pen width, so the outline is drawn one pixel
    // smaller and ends on x2-1 and y2-1. The brush is taken off so the outline does not fill
    // again, then put back.
    FPainter->drawRect(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1));
    FPainter->setBrush(ToQColor(FBrushColor));
}

void TQtGraphCanvas::Line(int x1, int y1, int x2, int y2)
{
    if (FPainter)
        FPainter->drawLine(x1, y1, x2, y2);
}

void TQtGraphCanvas::Polyline(const QVector<QPoint>& points)
{
    if (!FPainter || points.isEmpty())
        return;
    // The brush is cleared for the call and restored to FBrushColor afterwards, so later filled
    // shapes keep the colour that was set.
    FPainter->setBrush(Qt::NoBrush);
    FPainter->drawPolyline(points.constData(), int(points.size()));
    FPainter->setBrush(ToQColor(FBrushColor));
}

void TQtGraphCanvas::Polygon(const QVector<QPoint>& points)
{
    if (FPainter && !points.isEmpty())
        FPainter->drawPolygon(points.constData(), int(points.size()));
}

// It uses the same bounds as Rectangle, right and bottom excluded, but inverted corners are not
// swapped; they draw nothing.
void TQtGraphCanvas::Ellipse(int x1, int y1, int x2, int y2)
{
    if (FPainter && x2 - x1 >= 1 && y2 - y1 >= 1)
        FPainter->drawEllipse(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1));
}

// A zero span draws nothing. The angles are passed on as sixteenths of a degree.
void TQtGraphCanvas::Pie(int x1, int y1, int x2, int y2, int startAngle16, int spanAngle16)
{
    if (FPainter && x2 - x1 >= 1 && y2 - y1 >= 1 && spanAngle16 != 0)
        FPainter->drawPie(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1), startAngle16, spanAngle16);
}

// The text is drawn in the font colour, and the previous pen is put back afterwards, so a line
// drawn next keeps its own colour. The clip is the whole device.
void TQtGraphCanvas::TextOut(int x, int y, const QString& text)
{
    if (!FPainter || text.isEmpty())
        return;
    const QPen pen = FPainter->pen();
    FPainter->setFont(FFont);
    FPainter->setPen(ToQColor(FFontColor));
    const QPaintDevice* device = FPainter->device();
    DrawTextSpan(*FPainter, x, y, true, 1, int(text.size()), text, QRect(0, 0, device->width(), device->height()));
    FPainter->setPen(pen);
}

// With a painter, the text is measured against its device, so the metrics match the surface's
// resolution.
int TQtGraphCanvas::TextWidth(const QString& text)
{
    return FPainter ? QFontMetrics(FFont, FPainter->device()).horizontalAdvance(text)
                    : QFontMetrics(FFont).horizontalAdvance(text);
}

// The font's line height; the text does not change it.
int TQtGraphCanvas::TextHeight(const QString&)
{
    return FPainter ? QFontMetrics(FFont, FPainter->device()).height() : QFontMetrics(FFont).height();
}

// ---------------------------------------------------------------------------
// The renderer

namespace {

// Holds references for one Draw call: the canvas, the chart state (which Draw changes), the
// values, the style, the scale to save and the slice colours. Gap is the space between the columns
// of stacked bars.
class TGraphPainter {
public:
    TGraphPainter(TGraphCanvas& canvas, TGraphToShow& graph, const TGraphValues& values, const TGraphStyle& style,
                  TSavedScale& saved, std::vector<TColor>& slices)
        : C(canvas), G(graph), V(values), S(style), Saved(saved), Slices(slices)
    {
    }

    bool Draw();

private:
    void Pen(int index, int width = 1, bool dotted = false) { C.SetPen(GraphColor(index), width, dotted); }
    // The colour is recorded in Slices only for an index from 1 to size-1. DrawPie sizes the list
    // first, so it ends up holding each point's colour.
    void Brush(int index)
    {
        const TColor color = GraphColor(index);
        if (index >= 1 && size_t(index) < Slices.size())
            Slices[size_t(index)] = color;
        C.SetBrush(color);
    }
    void HeaderFont() { C.SetFont(S.HeaderFontName, S.HeaderFontSize, S.HeaderFontColor); }
    void AxisFont() { C.SetFont(S.AxisFontName, S.AxisFontSize, S.AxisFontColor); }
    void LegendFont() { C.SetFont(S.LegendFontName, S.LegendFontSize, S.LegendFontColor); }
    // A legend row is 1.2 times the text height.
    int LegendLineHeight() { return RoundPixel(C.TextHeight(QStringLiteral("Mg")) * 1.2); }

    void ShadowBox(const TGraphRect& r);
    void DrawAxes(const TPlotLayout& l);
    void DrawHeader();
    void DrawXAxisHeader(int top);
    void DrawXLabels(const TPlotLayout& l, bool numbered);
    void DrawLegend(bool numbered);
    void DrawBars(const TPlotLayout& l);
    void DrawAverageLine(const TPlotLayout& l);
    void DrawStacked(const TPlotLayout& l, const TGraphValues& values, bool hundred);
    void DrawLines(const TPlotLayout& l, bool lines, bool markers);
    void Marker(const QPoint& at);
    void DrawPie();
    void DrawDeviation();

    TGraphCanvas& C;
    TGraphToShow& G;
    const TGraphValues& V;
    const TGraphStyle& S;
    TSavedScale& Saved;
    std::vector<TColor>& Slices;
    int Gap = 1;
};

// The steps run in this order because later ones depend on earlier ones. The clamps and the new
// top margin are written into G, and they stay there after the call.
bool TGraphPainter::Draw()
{
    // 1. Background.
    Pen(-1);
    Brush(-1);
    // The background covers the plot with three left margins, five top margins and the legend, in
    // white with a white pen. After it the pen and brush go back to black.
    C.Rectangle(0, 0, ClampPixel(3 * int64_t(G.LeftMargin) + G.PlotWidth + S.LegendWidth),
                ClampPixel(5 * int64_t(G.TopMargin) + G.PlotHeight));
    Brush(0);
    Pen(0);

    // 2. Clamps.
    G.YDivisions = std::clamp(G.YDivisions, 1, GraphMaxYLabels);
    G.PointsUsed = std::clamp(G.PointsUsed, 0, GraphMaxPoints);
    G.SeriesUsed = std::clamp(G.SeriesUsed, 0, GraphMaxSeries);
    if (G.YStep == 0 || !std::isfinite(G.YStep))
        G.YStep = 1.0;

    // 3. The top margin follows the header font.
    HeaderFont();
    // Example: TopMargin 40 and a header 14 high give a top of 22, and PlotHeight grows from 250
    // to 268, so the bottom of the plot stays where it was.
    const int top = C.TextHeight(QStringLiteral("Mg")) + 8;
    G.PlotHeight += G.TopMargin - top;
    G.TopMargin = top;

    // 4, 5. Labels, the saved scale and the scale of the stacked types.
    BuildYLabels(G);
    // The scale is saved before the stacked types change it. RestoreSavedScale gives these values
    // back when the type changes.
    Saved = TSavedScale{G.NegativeDivisions, G.YStep, G.YDivisions};
    const int type = G.GraphType;
    if (type == gtStackedBars || type == gtStacked100) {
        G.NegativeDivisions = 0;
        BuildYLabels(G);
    }
    // Stacked 100 % always shows 0..100 in ten steps, whatever the data.
    if (type == gtStacked100) {
        G.YStep = 10;
        G.YDivisions = 10;
        for (int i = 1; i <= 11; ++i)
            G.YLabels[i] = QString::number((i - 1) * 10);
    }

    // 6.
    Gap = G.PlotWidth > 200 ? 3 : 1;

    // 7.
    AxisFont();
    if (type == gtPie) {
        DrawPie();
        return true;
    }
    if (type == gtDeviationBars) {
        DrawDeviation();
        return true;
    }
    const TPlotLayout l = ComputePlotLayout(G);
    DrawAxes(l);
    // A type the graph does not know keeps the axes alone.
    if (type < 1 || type > 9)
        return false;
    const bool numbered = UsePointNumbers(G);
    DrawXLabels(l, numbered);
    DrawLegend(numbered);
    DrawHeader();
    AxisFont();
    // The x axis header sits one text line below the lower of BaseY and the bottom of the grid.
    DrawXAxisHeader(std::max(l.BaseY, ClampPixel(G.TopMargin + int64_t(G.YDivisions + 1) * l.DivisionHeight)) + 4 +
                    C.TextHeight(QStringLiteral("Mg")) + 2);

    switch (type) {
    case gtBars:
        DrawBars(l);
        break;
    case gtBarsWithAverage:
        DrawBars(l);
        DrawAverageLine(l);
        break;
    case gtStackedBars:
        DrawStacked(l, V, false);
        break;
    case gtStacked100: {
        // Turns each column into percentages of its own total; a zero total gives zero shares.
        TGraphValues shares;
        for (int p = 1; p <= G.PointsUsed; ++p) {
            double total = 0;
            for (int s = 1; s <= G.SeriesUsed; ++s)
                total += V.At(s, p);
            for (int s = 1; s <= G.SeriesUsed; ++s)
                shares.Set(s, p, total == 0 ? 0 : V.At(s, p) / total * 100);
        }
        DrawStacked(l, shares, true);
        break;
    }
    case gtLines:
        DrawLines(l, true, false);
        break;
    case gtLinesWithMarkers:
        DrawLines(l, true, true);
        break;
    case gtMarkers:
        DrawLines(l, false, true);
        break;
    default:
        return false;
    }
    return true;
}

// A black copy is drawn 3 pixels down and right, then the white box on top, which leaves a shadow.
void TGraphPainter::ShadowBox(const TGraphRect& r)
{
    Pen(0);
    Brush(0);
    C.Rectangle(r.Left + 3, r.Top + 3, r.Right + 3, r.Bottom + 3);
    Brush(-2);
    C.Rectangle(r.Left, r.Top, r.Right, r.Bottom);
}

// The vertical axis runs from the top through YDivisions+1 divisions. Label i sits at ZeroY -
// (i-NegativeDivisions-1)*h: with NegativeDivisions 0, label 1 lies on the zero line. Each label
// is right-aligned 3 pixels left of the axis, centred on its dotted grid line.
void TGraphPainter::DrawAxes(const TPlotLayout& l)
{
    const int left = G.LeftMargin;
    const int top = G.TopMargin;
    const int h = l.DivisionHeight;
    const int xEnd = ClampPixel(left + int64_t(G.PointsUsed + 1) * l.PointWidth);
    Pen(0, S.AxisLineWidth);
    C.Line(l.OriginX, top, l.OriginX, ClampPixel(top + int64_t(G.YDivisions + 1) * h));
    AxisFont();
    for (int i = 1; i <= G.YDivisions + 1; ++i) {
        const int y = ClampPixel(l.ZeroY - int64_t(i - G.NegativeDivisions - 1) * h);
        const QString& text = G.YLabels[size_t(i)];
        C.TextOut(l.OriginX - 3 - C.TextWidth(text), y - C.TextHeight(text) / 2, text);
        Pen(0, 1, true);
        C.Line(left, y, xEnd, y);
    }
    Pen(0, S.AxisLineWidth);
    C.Line(left, l.BaseY, xEnd, l.BaseY);
    Pen(0);
}

void TGraphPainter::DrawHeader()
{
    HeaderFont();
    const int width = C.TextWidth(G.Header);
    const int height = C.TextHeight(G.Header);
    // Centred over the plot, ending 2 pixels above the top margin line.
    C.TextOut(RoundPixel(G.LeftMargin + G.PlotWidth / 2.0 - width / 2.0), G.TopMargin - 2 - height, G.Header);
}

void TGraphPainter::DrawXAxisHeader(int top)
{
    AxisFont();
    const int width = C.TextWidth(G.XAxisHeader);
    C.TextOut(RoundPixel(G.LeftMargin + G.PlotWidth / 2.0 - width / 2.0), top, G.XAxisHeader);
}

void TGraphPainter::DrawXLabels(const TPlotLayout& l, bool numbered)
{
    AxisFont();
    for (int p = 1; p <= G.PointsUsed; ++p) {
        if (!XLabelShown(p, G.PointsUsed))
            continue;
        const QString text = numbered ? QString::number(p) : G.PointLabels[size_t(p)];
        const int64_t x = int64_t(p) * l.PointWidth + l.OriginX;
        // Each label is centred under its point, 4 pixels below BaseY.
        C.TextOut(RoundPixel(double(x) - C.TextWidth(text) / 2.0), l.BaseY + 4, text);
    }
}

// The legend starts 6 pixels right of the plot. With numbers, a first box lists "n." and each
// point's cut label; a second box below it gives each series a swatch when there is more than one
// series.
void TGraphPainter::DrawLegend(bool numbered)
{
    if (!S.ShowLegend)
        return;
    LegendFont();
    const int line = LegendLineHeight();
    const int x = ClampPixel(int64_t(G.LeftMargin) + G.PlotWidth + 6);
    int top = G.TopMargin;
    if (numbered) {
        const int chars = LegendCharLimit(S.LegendWidth, C.TextWidth(QStringLiteral("1")));
        const TGraphRect box{x, top, x + S.LegendWidth, ClampPixel(top + int64_t(G.PointsUsed) * line + 4)};
        ShadowBox(box);
        for (int p = 1; p <= G.PointsUsed; ++p)
            C.TextOut(x + 3, ClampPixel(top + 2 + int64_t(p - 1) * line),
                      QString::number(p) + u'.' + G.PointLabels[size_t(p)].left(chars));
        // The series box starts 8 pixels below the point box.
        top = box.Bottom + 8;
    }
    if (G.SeriesUsed > 1) {
        const TGraphRect box{x, top, x + S.LegendWidth, ClampPixel(top + int64_t(G.SeriesUsed) * line + 4)};
        ShadowBox(box);
        for (int s = 1; s <= G.SeriesUsed; ++s) {
            const int y = ClampPixel(top + 2 + int64_t(s - 1) * line);
            Pen(0);
            Brush(s);
            C.Rectangle(x + 3, y + 2, x + 3 + std::max(line - 4, 2), y + std::max(line - 2, 4));
            C.TextOut(x + line + 2, y, QString::number(s) + u'.' + G.SeriesLegends[size_t(s)]);
        }
    }
    Brush(0);
}

void TGraphPainter::DrawBars(const TPlotLayout& l)
{
    Pen(0);
    for (int s = 1; s <= G.SeriesUsed; ++s) {
        Brush(s);
        for (int p = 1; p <= G.PointsUsed; ++p) {
            const TGraphRect r = BarRect(l, s, p, G.SeriesUsed, V.At(s, p), G.YStep);
            C.Rectangle(r.Left, r.Top, r.Right, r.Bottom);
        }
    }
}

// Joins the point averages with a thick black line over the bars.
void TGraphPainter::DrawAverageLine(const TPlotLayout& l)
{
    QVector<QPoint> points;
    for (int p = 1; p <= G.PointsUsed; ++p)
        points.append(LinePoint(l, p, G.Averages[size_t(p)], G.YStep));
    Pen(0, S.ThickLineWidth);
    C.Polyline(points);
    Pen(0);
}

// Each column runs from half a point width left of its centre to the next point's start minus Gap.
// The segments stack upward from ZeroY, each on the summed heights of the series below it.
void TGraphPainter::DrawStacked(const TPlotLayout& l, const TGraphValues& values, bool hundred)
{
    Pen(0);
    const int64_t half = RoundEven(l.PointWidth / 2.0);
    for (int p = 1; p <= G.PointsUsed; ++p) {
        int64_t offset = 0;
        double total = 0;
        for (int s = 1; s <= G.SeriesUsed; ++s)
            total += values.At(s, p);
        for (int s = 1; s <= G.SeriesUsed; ++s) {
            const int height = ValueHeight(values.At(s, p), G.YStep, l.DivisionHeight);
            const int x1 = ClampPixel(int64_t(p) * l.PointWidth + l.OriginX - half);
            const int x2 = ClampPixel(int64_t(p + 1) * l.PointWidth + l.OriginX - half - Gap);
            Brush(s);
            // The last share of a 100 % column reaches the top, so that every
            // column ends at 100 whatever the rounding; a column without
            // values stays empty.
            if (hundred && s == G.SeriesUsed) {
                if (total != 0)
                    C.Rectangle(x1, G.TopMargin, x2, ClampPixel(l.ZeroY - offset));
            } else {
                C.Rectangle(x1, ClampPixel(l.ZeroY - offset - height), x2, ClampPixel(l.ZeroY - offset));
            }
            offset += height;
        }
    }
}

// A diamond reaching MarkerHalfSize pixels from the point in each direction.
void TGraphPainter::Marker(const QPoint& at)
{
    const int m = G.MarkerHalfSize;
    C.Polygon({QPoint(at.x(), at.y() - m), QPoint(at.x() + m, at.y()), QPoint(at.x(), at.y() + m),
               QPoint(at.x() - m, at.y())});
}

void TGraphPainter::DrawLines(const TPlotLayout& l, bool lines, bool markers)
{
    for (int s = 1; s <= G.SeriesUsed; ++s) {
        QVector<QPoint> points;
        for (int p = 1; p <= G.PointsUsed; ++p)
            points.append(LinePoint(l, p, V.At(s, p), G.YStep));
        if (lines) {
            Pen(s, S.ThickLineWidth);
            C.Polyline(points);
        }
        if (markers) {
            Pen(s);
            Brush(s);
            for (const QPoint& point : points)
                Marker(point);
        }
    }
    Pen(0);
}

// The slice list is reset to used+1 black entries, so it ends up with exactly the colours this pie
// paints. A black disc 2 pixels down and right lies under the wedges as a shadow.
void TGraphPainter::DrawPie()
{
    DrawHeader();
    const int used = G.PointsUsed;
    Slices.assign(size_t(SliceColorCount(used)), clBlack);

    // The legend: a swatch and the label of every point.
    LegendFont();
    const int line = LegendLineHeight();
    const int chars = PieLegendCharLimit(S.LegendWidth, C.TextWidth(QStringLiteral("1")));
    const int x = ClampPixel(int64_t(G.LeftMargin) + G.PlotWidth + 6);
    const int top = G.TopMargin;
    ShadowBox(TGraphRect{x, top, x + S.LegendWidth, ClampPixel(top + int64_t(used) * line + 4)});
    for (int p = 1; p <= used; ++p) {
        const int y = ClampPixel(top + 2 + int64_t(p - 1) * line);
        Pen(0);
        Brush(p);
        C.Rectangle(x + 3, y + 2, x + 3 + std::max(line - 4, 2), y + std::max(line - 2, 4));
        C.TextOut(x + line + 2, y, G.PointLabels[size_t(p)].left(chars));
    }

    const TPieFrame f = ComputePieFrame(G.PlotWidth, G.PlotHeight, G.LeftMargin, G.TopMargin);
    if (f.Diameter <= 0)
        return;
    Pen(0);
    Brush(0);
    C.Ellipse(f.Left + 2, f.Top + 2, f.Left + 2 + f.Diameter, f.Top + 2 + f.Diameter);
    for (const TPieWedge& w : ComputePieWedges(V, used)) {
        Brush(w.ColorIndex);
        const int span = PieSpan16(w.Percent);
        // Full wedges are drawn as ellipses and zero spans are skipped, as PieSpan16 sets out.
        if (span >= FullCircle16)
            C.Ellipse(f.Left, f.Top, f.Left + f.Diameter, f.Top + f.Diameter);
        else if (span > 0)
            C.Pie(f.Left, f.Top, f.Left + f.Diameter, f.Top + f.Diameter, TwelveOClock16, span);
    }
    Brush(0);
}

// Swaps the axes: the values run across the top and the points down the left.
void TGraphPainter::DrawDeviation()
{
    // Horizontal bars of each value's distance from its point's average,
    // around the middle division.
    const int savedNegative = G.NegativeDivisions;
    // Puts zero on the middle division: 10 divisions give 5, with labels from -5 to +5 steps. The
    // real value is restored at the end.
    G.NegativeDivisions = G.YDivisions / 2;
    BuildYLabels(G);

    AxisFont();
    const int textHeight = C.TextHeight(QStringLiteral("Mg"));
    const int left = G.LeftMargin;
    // column is the width of one value step. row is the height of one point.
    const int column = RoundPixel(double(G.PlotWidth - left) / (double(G.YDivisions) + 1));
    const int rowTop = G.TopMargin + textHeight + 4;
    const int row = RoundPixel(double(G.PlotHeight - textHeight - 4) / (double(G.PointsUsed) + 1));
    const int zeroX = ClampPixel(left + int64_t(G.NegativeDivisions) * column);
    const int bottom = ClampPixel(rowTop + int64_t(G.PointsUsed + 1) * row);

    // The values along the top, a dotted line down from each.
    for (int i = 1; i <= G.YDivisions + 1; ++i) {
        const int x = ClampPixel(left + int64_t(i - 1) * column);
        const QString& text = G.YLabels[size_t(i)];
        C.TextOut(RoundPixel(x - C.TextWidth(text) / 2.0), G.TopMargin + 1, text);
        Pen(0, 1, true);
        C.Line(x, rowTop, x, bottom);
    }
    Pen(0, S.AxisLineWidth);
    C.Line(zeroX, rowTop, zeroX, bottom);
    Pen(0);
    // The point numbers down the left side.
    for (int p = 1; p <= G.PointsUsed; ++p) {
        if (!XLabelShown(p, G.PointsUsed))
            continue;
        const QString text = QString::number(p);
        const int y = ClampPixel(rowTop + int64_t(p) * row);
        C.TextOut(left - 3 - C.TextWidth(text), y - textHeight / 2, text);
    }
    // Each series gets a band of the row, like BarSlotWidth. The bands start half a row above the
    // point's line.
    const int bar = RoundPixel(row / (G.SeriesUsed + BarSeriesK(G.SeriesUsed)));
    const int64_t half = RoundEven(row / 2.0);
    for (int s = 1; s <= G.SeriesUsed; ++s) {
        Brush(s);
        for (int p = 1; p <= G.PointsUsed; ++p) {
            const int y1 = ClampPixel(rowTop + int64_t(p) * row - half + int64_t(bar) * (s - 1));
            // A value below its average gives a negative length, and Rectangle turns that into a
            // bar to the left of zero.
            const int length = RoundPixel((V.At(s, p) - G.Averages[size_t(p)]) / G.YStep * column);
            C.Rectangle(zeroX, y1, ClampPixel(int64_t(zeroX) + length), ClampPixel(int64_t(y1) + bar));
        }
    }
    DrawLegend(true);
    DrawHeader();
    DrawXAxisHeader(bottom + 4);

    G.NegativeDivisions = savedNegative;
    BuildYLabels(G);
}

} // namespace

// Returns false only when the type is unknown, after the axes are drawn.
bool DrawGraph(TGraphCanvas& canvas, TGraphToShow& graph, const TGraphValues& values, const TGraphStyle& style,
               TSavedScale& saved, std::vector<TColor>& sliceColors)
{
    return TGraphPainter(canvas, graph, values, style, saved, sliceColors).Draw();
}

// ---------------------------------------------------------------------------
// The control

TPelmarkGraph::TPelmarkGraph(QWidget* owner)
    : QWidget(owner), FGraph(std::make_unique<TGraphToShow>()), FValues(std::make_unique<TGraphValues>())
{
    // The toolkit's control sees every mouse move, with or without a button.
    setMouseTracking(true);
    // Default layout. ClearData then wipes the texts, and sample values for 25 points in 4 series
    // follow, so that a new control shows a chart.
    TGraphToShow& g = *FGraph;
    g.GraphType = gtBars;
    g.LeftMargin = 45;
    g.TopMargin = 40;
    g.PlotWidth = 360;
    g.PlotHeight = 250;
    g.MarkerHalfSize = 3;
    resize(100, 100);
    ClearData();
    g.Header = VclText(TxtGraphHeader);
    g.XAxisHeader = VclText(TxtGraphXAxisHeader);
    g.YAxisHeader = VclText(TxtGraphYAxisHeader);
    for (int s = 1; s <= GraphMaxSeries; ++s)
        g.SeriesLegends[size_t(s)] = VclText(TxtGraphSeriesLegend);
    // For example, point 10 gives 36.5, 5, 70 and 13.2.
    for (int p = 1; p <= 25; ++p) {
        FValues->Set(1, p, 3.65 * p);
        FValues->Set(2, p, 0.5 * p);
        FValues->Set(3, p, 100 - 3 * p);
        FValues->Set(4, p, (p % 3) * 13.2);
    }
    BuildYLabels(g);
    // Works out the scale of the sample data and draws it.
    UpdateScale();
}

TPelmarkGraph::~TPelmarkGraph() = default;

// Empties the chart but does not redraw it. Point labels go back to their numbers, and PointsUsed
// is 0 until UpdateScale.
void TPelmarkGraph::ClearData()
{
    TGraphToShow& g = *FGraph;
    g.Header.clear();
    g.XAxisHeader.clear();
    g.YAxisHeader.clear();
    g.SeriesUsed = 1;
    g.PointsUsed = 0;
    g.YDivisions = FDefaultYLegends;
    g.XShift = 0;
    g.NegativeDivisions = 0;
    g.YStep = 1.0;
    g.Reserved = 1.0;
    FHasNegatives = false;
    for (QString& legend : g.SeriesLegends)
        legend.clear();
    g.Averages.fill(0);
    FValues->Clear();
    for (int p = 1; p <= GraphMaxPoints; ++p)
        g.PointLabels[size_t(p)] = QString::number(p);
}

// Out-of-range indexes are ignored. The scale is not recomputed here; UpdateScale does that. A
// later non-negative value never clears the flag, but UpdateScale sets it from the data.
void TPelmarkGraph::SetValue(int series, int point, double value)
{
    if (series < 1 || series > GraphMaxSeries || point < 1 || point > GraphMaxPoints)
        return;
    // Any value below zero: UpdateScale and ShowPie must agree on what is negative.
    if (value < 0)
        FHasNegatives = true;
    FValues->Set(series, point, value);
    if (FAutoUpdateGraph)
        Draw();
}

void TPelmarkGraph::SetHeader(const QString& text)
{
    // Each text setter cuts the text to GraphTextLimit and redraws only when FAutoUpdateGraph is
    // set.
    FGraph->Header = text.left(GraphTextLimit);
    if (FAutoUpdateGraph)
        Draw();
}

void TPelmarkGraph::SetSeriesLegend(int series, const QString& text)
{
    if (series < 1 || series > GraphMaxSeries)
        return;
    FGraph->SeriesLegends[size_t(series)] = text.left(GraphTextLimit);
    if (FAutoUpdateGraph)
        Draw();
}

void TPelmarkGraph::SetPointLabel(int point, const QString& text)
{
    if (point < 1 || point > GraphMaxPoints)
        return;
    FGraph->PointLabels[size_t(point)] = text.left(GraphTextLimit);
    if (FAutoUpdateGraph)
        Draw();
}

// The averages come after the scale, because they divide by the new SeriesUsed. The draw comes
// last so that it uses both.
void TPelmarkGraph::UpdateScale()
{
    const TGraphScale s = ComputeGraphScale(*FValues, FDefaultGraphType, FDefaultYLegends);
    TGraphToShow& g = *FGraph;
    g.GraphType = s.GraphType;
    g.PointsUsed = s.PointsUsed;
    g.SeriesUsed = s.SeriesUsed;
    g.YStep = s.YStep;
    g.YDivisions = s.YDivisions;
    g.NegativeDivisions = s.NegativeDivisions;
    FHasNegatives = s.HasNegatives;
    BuildYLabels(g);
    ComputeAverages();
    Draw();
}

void TPelmarkGraph::ComputeAverages()
{
    ComputeGraphAverages(*FValues, FGraph->SeriesUsed, FGraph->Averages);
}

// Without an image, a canvas with no painter still runs every step. That way the adjusted G,
// FSaved and the slice colours are set as if the chart had been painted.
void TPelmarkGraph::Draw()
{
    bool known = true;
    if (FBack.isNull()) {
        // No picture yet: the chart is still worked out (scale, slice colours).
        TQtGraphCanvas canvas(nullptr);
        known = DrawGraph(canvas, *FGraph, *FValues, FStyle, FSaved, FSliceColors);
    } else {
        QPainter painter(&FBack);
        TQtGraphCanvas canvas(&painter);
        known = DrawGraph(canvas, *FGraph, *FValues, FStyle, FSaved, FSliceColors);
    }
    update();
    if (!known)
        ShowMessage(VclText(TxtGraphTypeNotSupported));
}

// The image is white RGB32 of the control's size, and the plot is fitted to that size. A control
// with no area gets a null image.
void TPelmarkGraph::FitToControl()
{
    if (width() > 0 && height() > 0) {
        FBack = QImage(size(), QImage::Format_RGB32);
        FBack.fill(Qt::white);
    } else {
        // Nothing to paint on; a null image is never given to a painter.
        FBack = QImage();
    }
    const QSize plot = FitPlotSize(width(), height(), FGraph->LeftMargin, FGraph->TopMargin, FStyle.LegendWidth,
                                   FStyle.ShowLegend);
    FGraph->PlotWidth = plot.width();
    FGraph->PlotHeight = plot.height();
    update();
    Draw();
}

// Gives back the scale that the last Draw saved before the stacked types changed it.
void TPelmarkGraph::RestoreSavedScale()
{
    FGraph->NegativeDivisions = FSaved.NegativeDivisions;
    FGraph->YStep = FSaved.YStep;
    FGraph->YDivisions = FSaved.YDivisions;
}

void TPelmarkGraph::ShowBars()
{
    RestoreSavedScale();
    FGraph->GraphType = gtBars;
    Draw();
}

void TPelmarkGraph::ShowLines()
{
    RestoreSavedScale();
    FGraph->GraphType = gtLines;
    Draw();
}

// Refused while any value is negative. When the chart is already a pie, nothing is drawn.
// FColorList is copied after Draw, so it gets the colours of the wedges just painted.
void TPelmarkGraph::ShowPie()
{
    if (FHasNegatives) {
        ShowMessage(VclText(TxtGraphNegativeValues));
        return;
    }
    RestoreSavedScale();
    if (FGraph->GraphType == gtPie)
        return;
    FGraph->GraphType = gtPie;
    Draw();
    FColorList = FSliceColors;
}

// Uses the application's box with its title when there is one, otherwise the message-box seam with
// the display name.
void TPelmarkGraph::ShowMessage(const QString& text)
{
    // The toolkit's plain message: OK only, the application's title.
    if (TVCLApplication* app = CurrentVCLApplication())
        app->MessageBox(text, app->GetTitle(), MB_OK);
    else
        MessageBoxUi()->MessageBox(text, QGuiApplication::applicationDisplayName(), MB_OK);
}

// ---------------------------------------------------------------------------
// Mouse and hover box

void TPelmarkGraph::MouseDown(int x, int y)
{
    // Only acts when FMouseInfo is set. The position is stored even when it falls outside the
    // plot.
    if (!FMouseInfo)
        return;
    FMouseX = x;
    FMouseY = y;
    const TGraphHit hit = GraphHitTest(*FGraph, x, y);
    if (!hit.Inside)
        return;
    FPointIndex = hit.Point;
    FSeriesIndex = hit.Series;
    ShowInfoBox(x, y);
}

// Hides the box, then shows it again at the new position when the cursor is still over the plot.
void TPelmarkGraph::MouseMove(int x, int y)
{
    // The box follows the cursor.
    MouseUp();
    MouseDown(x, y);
}

void TPelmarkGraph::MouseUp()
{
    unsetCursor();
    if (FInfoBoxShown) {
        FInfoBoxShown = false;
        update();
    }
}

// Measures with a canvas that has no painter, in the legend font at FInfoFontSize. The series
// legend is shown only with a point. The box's right limit is the plot's right edge.
void TPelmarkGraph::ShowInfoBox(int x, int y)
{
    TQtGraphCanvas canvas(nullptr);
    canvas.SetFont(FStyle.LegendFontName, FInfoFontSize, clBlack);
    FInfoLabel.clear();
    FInfoLegend.clear();
    if (FPointIndex != 0) {
        FInfoLabel = FGraph->PointLabels[size_t(FPointIndex)];
        if (FSeriesIndex != 0)
            FInfoLegend = FGraph->SeriesLegends[size_t(FSeriesIndex)];
    }
    int width = canvas.TextWidth(FInfoLabel);
    if (!FInfoLegend.isEmpty())
        width = std::max(width, canvas.TextWidth(FInfoLegend));
    FInfoTextHeight = canvas.TextHeight(QStringLiteral("Mg"));
    FInfoRect = InfoBoxRect(x, y, width, FInfoTextHeight, FGraph->LeftMargin + FGraph->PlotWidth);
    FInfoBoxShown = true;
    update();
}

// Draws a black shadow 3 pixels off and the white box over it. The point label sits on the first
// line, and the series legend 1.07 line heights below it.
void TPelmarkGraph::DrawInfoBox(TGraphCanvas& canvas) const
{
    const TGraphRect& r = FInfoRect;
    canvas.SetPen(GraphColor(0), 1, false);
    canvas.SetBrush(GraphColor(0));
    canvas.Rectangle(r.Left + 3, r.Top + 3, r.Right + 3, r.Bottom + 3);
    canvas.SetBrush(GraphColor(-2));
    canvas.Rectangle(r.Left, r.Top, r.Right, r.Bottom);
    canvas.SetFont(FStyle.LegendFontName, FInfoFontSize, clBlack);
    canvas.TextOut(r.Left + 2, r.Top, FInfoLabel);
    canvas.TextOut(r.Left + 2, r.Top + RoundPixel(FInfoTextHeight * 1.07), FInfoLegend);
}

// Copies the picture, then adds the hover box over it.
void TPelmarkGraph::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!FBack.isNull())
        painter.drawImage(0, 0, FBack);
    // The hover box lies over the picture, so that taking it away is a repaint.
    if (FInfoBoxShown) {
        TQtGraphCanvas canvas(&painter);
        DrawInfoBox(canvas);
    }
}

void TPelmarkGraph::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    const QPoint at = event->position().toPoint();
    MouseDown(at.x(), at.y());
}

void TPelmarkGraph::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    const QPoint at = event->position().toPoint();
    MouseMove(at.x(), at.y());
}

// The box is hidden before the base class handles the release.
void TPelmarkGraph::mouseReleaseEvent(QMouseEvent* event)
{
    MouseUp();
    QWidget::mouseReleaseEvent(event);
}
