// The graph component: its arithmetic as tables, the drawing as lists of
// primitives on a recording canvas, and the control itself rendered offscreen.
// Rounding is checked against Python's round(), which also rounds halves to even.
#include "PelmarkGraph.h"

#include "UiTestUtils.h"
#include "uiSeams.h"
#include "vclTexts.h"

#include <QPainter>
#include <QTest>

#include <cmath>
#include <limits>
#include <set>

namespace {

// Empty fixture over uitest::UiUnitsTest. Only the tests that build a TPelmarkGraph widget use it,
// through TEST_F; the arithmetic and recording-canvas tests run as plain TEST.
class PelmarkGraphTest : public uitest::UiUnitsTest {};

// ---------------------------------------------------------------------------
// A canvas that writes down what is drawn. Text is 6 pixels a character and
// 10 pixels high.

struct TPrim {
    // One of the fixed strings that Add receives ("rect", "line", "polyline", "polygon",
    // "ellipse", "pie", "text"). Of, RectsWithBrush and Text filter on it, so a misspelt kind
    // silently matches nothing.
    std::string Kind;
    TGraphRect Box;            // rectangles, ellipses, pies, lines (x1, y1, x2, y2)
    QVector<QPoint> Points;    // polylines and polygons
    int Start = 0;             // pies
    int Span = 0;
    QString Text;              // texts: Box.Left/Top is the position
    // Pen, PenWidth, Dotted and Brush are copied from the canvas state when the primitive is
    // added. Each entry therefore shows the colours and width it was really drawn with, not the
    // last ones set.
    TColor Pen = 0;
    int PenWidth = 1;
    bool Dotted = false;
    TColor Brush = 0;
};

// Each drawing call appends exactly one TPrim to Prims, in call order. SetPen and SetBrush only
// change the state that later primitives are stamped with. With fixed text metrics, the layout
// arithmetic of the drawing code turns into exact pixel numbers the tests can state.
class TRecordingCanvas : public TGraphCanvas {
public:
    // Records nothing by itself. A pen change shows only on the next primitive, so anything drawn
    // before the first SetPen carries colour 0, width 1 and a solid pen.
    void SetPen(TColor color, int width, bool dotted) override
    {
        FPen = color;
        FWidth = width;
        FDotted = dotted;
    }
    void SetBrush(TColor color) override { FBrush = color; }
    // Font name, size and colour are dropped. The metrics below are the same for every font, so
    // header, legend and axis texts all measure alike.
    void SetFont(const QString&, int, TColor) override {}
    void Rectangle(int x1, int y1, int x2, int y2) override { Add("rect", {x1, y1, x2, y2}); }
    void Line(int x1, int y1, int x2, int y2) override { Add("line", {x1, y1, x2, y2}); }
    // Add stores the primitive with an empty box and returns a reference to the stored copy; the
    // points are written into it afterwards.
    void Polyline(const QVector<QPoint>& points) override { Add("polyline", {}).Points = points; }
    void Polygon(const QVector<QPoint>& points) override { Add("polygon", {}).Points = points; }
    void Ellipse(int x1, int y1, int x2, int y2) override { Add("ellipse", {x1, y1, x2, y2}); }
    void Pie(int x1, int y1, int x2, int y2, int start, int span) override
    {
        TPrim& p = Add("pie", {x1, y1, x2, y2});
        p.Start = start;
        p.Span = span;
    }
    void TextOut(int x, int y, const QString& text) override { Add("text", {x, y, 0, 0}).Text = text; }
    // Six pixels per UTF-16 unit of the string: "Head" is 24 wide and "40" is 12. These widths
    // give the header and y-label positions checked below.
    int TextWidth(const QString& text) override { return 6 * int(text.size()); }
    int TextHeight(const QString&) override { return 10; }

    // Returns copies in drawing order, so front() is the first primitive of that kind drawn and
    // back() the last.
    std::vector<TPrim> Of(const std::string& kind) const
    {
        std::vector<TPrim> out;
        for (const TPrim& p : Prims)
            if (p.Kind == kind)
                out.push_back(p);
        return out;
    }
    // Only rectangles count, each with the brush it was drawn with; ellipses and pies of the same
    // colour are left out. Bars are rectangles filled with their series colour, so this picks out
    // one series' bars in drawing order.
    std::vector<TGraphRect> RectsWithBrush(TColor brush) const
    {
        std::vector<TGraphRect> out;
        for (const TPrim& p : Prims)
            if (p.Kind == "rect" && p.Brush == brush)
                out.push_back(p.Box);
        return out;
    }
    // Returns the first text whose content matches exactly, or nullptr. The pointer points into
    // Prims, so any later drawing on this canvas can invalidate it.
    const TPrim* Text(const QString& text) const
    {
        for (const TPrim& p : Prims)
            if (p.Kind == "text" && p.Text == text)
                return &p;
        return nullptr;
    }

    // Public so a test can walk every primitive, as the unknown-type check does with the texts.
    std::vector<TPrim> Prims;

private:
    // The returned reference is to Prims.back(). The next Add may reallocate the vector, so
    // callers fill Points, Start, Span or Text at once and keep no reference.
    TPrim& Add(const char* kind, TGraphRect box)
    {
        TPrim p;
        p.Kind = kind;
        p.Box = box;
        p.Pen = FPen;
        p.PenWidth = FWidth;
        p.Dotted = FDotted;
        p.Brush = FBrush;
        Prims.push_back(p);
        return Prims.back();
    }
    // The state in force until the first SetPen or SetBrush.
    TColor FPen = 0;
    int FWidth = 1;
    bool FDotted = false;
    TColor FBrush = 0;
};

// A record whose top margin the recording canvas keeps (10 + 8).
TGraphToShow Record(int type, int pointsUsed, int seriesUsed, double yStep = 2)
{
    // Builds a graph record for drawing tests without the control. Only the fields the drawing
    // needs for layout are set here; data-derived fields keep their defaults.
    TGraphToShow g;
    g.GraphType = type;
    g.LeftMargin = 45;
    g.TopMargin = 18;
    // 382 by 340 is what FitPlotSize gives for a 600 by 400 control with a 150-pixel legend, as
    // LayoutTable checks.
    g.PlotWidth = 382;
    g.PlotHeight = 340;
    g.MarkerHalfSize = 3;
    g.YDivisions = 20;
    // With the default step of 2 and 20 divisions, the y axis reads 0 to 40 in the bar tests.
    g.YStep = yStep;
    g.PointsUsed = pointsUsed;
    g.SeriesUsed = seriesUsed;
    // Labels are indexed from 1, so slot p holds "p" for every point up to GraphMaxPoints. Tests
    // override single labels afterwards.
    for (int p = 1; p <= GraphMaxPoints; ++p)
        g.PointLabels[size_t(p)] = QString::number(p);
    return g;
}

QImage Grab(QWidget& w)
{
    // Converting to RGB32 makes pixel() return comparable values whatever format grab() produced.
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QRgb Rgb(TColor c)
{
    // The alpha byte is masked off here and in PixelAt, so colours compare on red, green and blue
    // only.
    return ToQColor(c).rgb() & 0xFFFFFF;
}

QRgb PixelAt(const QImage& image, int x, int y)
{
    return image.pixel(x, y) & 0xFFFFFF;
}

} // namespace

// ---------------------------------------------------------------------------
// Arithmetic

TEST(PelmarkGraphMath, RoundsHalvesToEvenIn64Bits)
{
    // Python's round() is the outside reference for ties to even.
    const double inputs[] = {0.5, 1.5, 2.5, -0.5, -1.5, -2.5, 16.5, 2.4999999, 1e12 + 0.5, 3e9};
    // Each input goes out with 17 significant digits, which is enough for a double to come back
    // unchanged. Values such as 1e12 + 0.5 and 2.4999999 therefore reach Python exactly.
    QByteArray list;
    for (double v : inputs)
        list += QByteArray::number(v, 'g', 17) + ' ';
    // Python reads the numbers from standard input, rounds each with round() and prints them
    // space-separated on one line.
    const QByteArray out = testutil::RunPython(
        "import sys\nprint(' '.join(str(round(float(t))) for t in sys.stdin.read().split()))\n", list);
    const QList<QByteArray> expected = out.trimmed().split(' ');
    // A count mismatch means the script failed or printed something else; the raw output is shown
    // to tell which.
    ASSERT_EQ(expected.size(), qsizetype(std::size(inputs))) << out.constData();
    for (size_t i = 0; i < std::size(inputs); ++i)
        EXPECT_EQ(RoundEven(inputs[i]), expected[qsizetype(i)].toLongLong()) << inputs[i];

    // These cases have no Python counterpart. NaN gives 0, and values beyond the 64-bit range
    // saturate to its ends instead of overflowing.
    EXPECT_EQ(RoundEven(std::nan("")), 0);
    EXPECT_EQ(RoundEven(1e300), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(RoundEven(-1e300), std::numeric_limits<int64_t>::min());
    // RoundPixel clamps to plus or minus 2^30, so sums and differences of its results stay within
    // int.
    EXPECT_EQ(RoundPixel(3e9), 1 << 30) << "pixels stay far inside the int range";
    EXPECT_EQ(RoundPixel(-3e9), -(1 << 30));
}

TEST(PelmarkGraphMath, BuiltInColoursAgreeWithQtNames)
{
    // Qt's colour names are an outside table: a swap of red and blue shows here.
    const struct {
        int Index;
        const char* QtName;
    } named[] = {{0, "black"}, {1, "lime"},  {2, "blue"},  {3, "red"},    {4, "green"},
                 {5, "maroon"}, {6, "olive"}, {7, "silver"}, {8, "teal"},  {9, "black"},
                 {10, "aqua"},  {11, "navy"}, {12, "yellow"}, {13, "fuchsia"}, {-1, "white"}, {-2, "white"}};
    // Compared through name(), the "#rrggbb" form, so a channel swap shows as a different string.
    // Indexes -1 and -2 both map to white.
    for (const auto& n : named)
        EXPECT_EQ(ToQColor(GraphColor(n.Index)).name(), QColor(QString::fromLatin1(n.QtName)).name()) << n.Index;
    // The two the web does not name, by hand: money green C0DCC0 and sky blue A6CAF0 (RGB).
    EXPECT_EQ(ToQColor(GraphColor(14)).name(), "#c0dcc0");
    EXPECT_EQ(ToQColor(GraphColor(15)).name(), "#a6caf0");
    EXPECT_EQ(GraphColorName(15), "clSkyBlue");
}

TEST(PelmarkGraphMath, ColoursAbove15AreFixedPerIndexAndKeepTheirForm)
{
    std::set<TColor> distinct;
    // Every index from 16 to 515 is checked. Its name must be "$008" followed by a decimal number
    // below 99999 without leading zeros.
    for (int i = 16; i <= 515; ++i) {
        const QString name = GraphColorName(i);
        ASSERT_TRUE(name.startsWith("$008")) << name.toStdString();
        const QString digits = name.mid(4);
        bool ok = false;
        const int number = digits.toInt(&ok);
        ASSERT_TRUE(ok && number < 99999 && QString::number(number) == digits) << name.toStdString();
        // The decimal digits are read as hexadecimal.
        EXPECT_EQ(GraphColor(i), TColor(QString("008" + digits).toUInt(nullptr, 16))) << i;
        EXPECT_EQ(GraphColor(i), GraphColor(i)) << "the same index, the same colour, every time";
        distinct.insert(GraphColor(i));
    }
    // More than 480 distinct colours among 500 indexes are required; exact uniqueness is not.
    EXPECT_GT(distinct.size(), 480u) << "neighbouring slices are told apart";
}

TEST(PelmarkGraphMath, ScaleTable)
{
    // Each case gives values as (series, point, value) triples, then the default type and default
    // division count passed to ComputeGraphScale, and the scale expected back.
    struct Case {
        const char* Name;
        std::vector<std::tuple<int, int, double>> Values;  // series, point, value
        int DefaultType;
        int DefaultLegends;
        TGraphScale Expected;
    };
    auto scale = [](int type, int points, int series, double step, int divisions, int negative, bool hasNeg) {
        TGraphScale s;
        s.GraphType = type;
        s.PointsUsed = points;
        s.SeriesUsed = series;
        s.YStep = step;
        s.YDivisions = divisions;
        s.NegativeDivisions = negative;
        s.HasNegatives = hasNeg;
        return s;
    };
    // Traces: a maximum of 100 gives 110 / 20 = 5.5, rounded to the even 6; 300 gives 330 / 20 =
    // 16.5, tied down to 16; 50 gives 55 / 20 = 2.75, so 3. The highest series and point indexes
    // set, 7 and 490, become SeriesUsed and PointsUsed. Small maxima get one division per unit,
    // times the series count: 4.5 with two series gives 9. Negatives switch the type to 3. With no
    // default divisions, the whole 110 forms one division.
    const Case cases[] = {
        {"all zero", {}, 1, 20, scale(1, 0, 0, 1.0, 1, 0, false)},
        {"step 5.5 rounds up", {{1, 3, 100}}, 1, 20, scale(1, 3, 1, 6, 20, 0, false)},
        {"step 16.5 rounds to even", {{1, 1, 300}}, 1, 20, scale(1, 1, 1, 16, 20, 0, false)},
        {"highest indexes used", {{7, 480, 50}, {3, 490, 20}}, 1, 20, scale(1, 490, 7, 3, 20, 0, false)},
        {"small values: one division per unit", {{1, 1, 5}}, 1, 20, scale(1, 1, 1, 1.0, 5, 0, false)},
        {"small values: divisions tie to even", {{1, 1, 2.5}}, 1, 20, scale(1, 1, 1, 1.0, 2, 0, false)},
        {"small values times series", {{1, 1, 4.5}, {2, 1, 1}}, 1, 20, scale(1, 1, 2, 1.0, 9, 0, false)},
        {"negatives: lines, divisions below zero tie to even", {{1, 1, 25}, {1, 2, -5}}, 1, 20,
         scale(3, 2, 1, 2, 20, 2, true)},
        {"stacked type", {{1, 1, 38}, {2, 1, 1}}, 2, 20, scale(2, 1, 2, 2, 20, 0, false)},
        {"no default divisions", {{1, 1, 100}}, 1, 0, scale(1, 1, 1, 110, 1, 0, false)},
    };
    for (const Case& c : cases) {
        TGraphValues values;
        for (const auto& [s, p, v] : c.Values)
            values.Set(s, p, v);
        // A fresh TGraphValues per case, so only the listed values are non-zero; no values at all
        // gives the "all zero" scale.
        const TGraphScale got = ComputeGraphScale(values, c.DefaultType, c.DefaultLegends);
        const TGraphScale& e = c.Expected;
        EXPECT_EQ(got.GraphType, e.GraphType) << c.Name;
        EXPECT_EQ(got.PointsUsed, e.PointsUsed) << c.Name;
        EXPECT_EQ(got.SeriesUsed, e.SeriesUsed) << c.Name;
        EXPECT_EQ(got.YStep, e.YStep) << c.Name;
        EXPECT_EQ(got.YDivisions, e.YDivisions) << c.Name;
        EXPECT_EQ(got.NegativeDivisions, e.NegativeDivisions) << c.Name;
        EXPECT_EQ(got.HasNegatives, e.HasNegatives) << c.Name;
    }
}

TEST(PelmarkGraphMath, LabelsAndAverages)
{
    // All five expectations fit (index - 1 - negative divisions) * step, rounded half to even: (1
    // - 1 - 2) * 2 = -4, (2 - 1) * 2.5 = 2.5 gives 2, and (4 - 1) * 2.5 = 7.5 gives 8.
    EXPECT_EQ(GraphYLabel(1, 2, 2.0), "-4");
    EXPECT_EQ(GraphYLabel(3, 2, 2.0), "0");
    EXPECT_EQ(GraphYLabel(2, 0, 2.5), "2") << "2.5 rounds to even";
    EXPECT_EQ(GraphYLabel(4, 0, 2.5), "8") << "7.5 rounds to even";
    EXPECT_EQ(GraphYLabel(200, 0, 1e15), "199000000000000000") << "64-bit texts";

    TGraphValues values;
    values.Set(1, 1, 3);
    values.Set(2, 1, 6);
    values.Set(4, 1, 3);  // counts in the sum even above the series used
    std::array<double, GraphMaxPoints + 1> averages{};
    // Only series 1 and 2 are used, yet the sum at point 1 is 3 + 6 + 3 = 12, halved to 6. Point 2
    // has no values and averages 0.
    ComputeGraphAverages(values, 2, averages);
    EXPECT_EQ(averages[1], 6.0);
    EXPECT_EQ(averages[2], 0.0);
    ComputeGraphAverages(values, 0, averages);
    EXPECT_EQ(averages[1], 0.0) << "no series used: no division by zero";
}

TEST(PelmarkGraphMath, LayoutTable)
{
    EXPECT_EQ(FitPlotSize(600, 400, 45, 30, 150, true), QSize(382, 340)) << "382.5 ties to even";
    EXPECT_EQ(FitPlotSize(600, 400, 45, 30, 150, false), QSize(578, 340)) << "577.5 ties to even";
    EXPECT_EQ(FitPlotSize(100, 50, 45, 40, 150, true), QSize(10, 10));

    struct Case {
        int PlotWidth, PlotHeight, Points, Divisions, Negative, Shift;
        TPlotLayout Expected;
    };
    // Each expectation traces as point width round((PlotWidth - 45) / (Points + 1)) and division
    // height round(PlotHeight / (Divisions + 1)). So 337 / 4 = 84.25 gives 84 and 340 / 21 gives
    // 16. The zero line sits at 30 + 20 * 16 = 350, or at 30 + 18 * 16 = 318 with two negative
    // divisions. An XShift of 1 moves the origin to 45 + 84 = 129, and 233 / 501 rounds the point
    // width to 0.
    const Case cases[] = {
        {382, 340, 3, 20, 0, 0, {84, 16, 45, 350, 350}},
        {382, 340, 3, 20, 2, 0, {84, 16, 45, 318, 318}},
        {382, 340, 3, 20, 0, 1, {84, 16, 129, 350, 350}},
        {382, 340, 3, 20, -1, 0, {84, 16, 45, 366, 350}},
        {55, 7, 3, 1, 0, 0, {2, 4, 45, 34, 34}},  // 2.5 -> 2 and 3.5 -> 4
        {278, 340, 500, 20, 0, 0, {0, 16, 45, 350, 350}},
    };
    for (const Case& c : cases) {
        TGraphToShow g;
        g.LeftMargin = 45;
        g.TopMargin = 30;
        g.PlotWidth = c.PlotWidth;
        g.PlotHeight = c.PlotHeight;
        g.PointsUsed = c.Points;
        g.YDivisions = c.Divisions;
        g.NegativeDivisions = c.Negative;
        g.XShift = c.Shift;
        EXPECT_EQ(ComputePlotLayout(g), c.Expected) << c.PlotWidth << " " << c.Points << " " << c.Negative;
    }

    // The layout of the first case above, reused for the bar and line geometry.
    const TPlotLayout l{84, 16, 45, 350, 350};
    EXPECT_EQ(BarSlotWidth(84, 1), 76);
    EXPECT_EQ(BarSlotWidth(84, 2), 34);
    // Point 1 sits at 45 + 84 = 129, and its 76-wide slot starts 42 to the left, at 87. Value 10
    // at step 2 is 5 divisions of 16, so the top is 350 - 80 = 270.
    EXPECT_EQ(BarRect(l, 1, 1, 1, 10, 2), (TGraphRect{87, 270, 163, 350}));
    // Point 3 sits at 45 + 3 * 84 = 297 and its slots start at 255, so the second 34-wide slot
    // spans 289 to 323. -3 / 2 * 16 = -24 puts the far edge at 374.
    EXPECT_EQ(BarRect(l, 2, 3, 2, -3, 2), (TGraphRect{289, 374, 323, 350})) << "a negative bar hangs below";
    // 5 / 2 = 2.5 ties to 2, and 7 / 2 = 3.5 ties to 4.
    EXPECT_EQ(ValueHeight(5, 2, 1), 2);
    EXPECT_EQ(ValueHeight(7, 2, 1), 4);
    // Point 2 is at 45 + 2 * 84 = 213; value 10 is 80 pixels above the zero line at 350.
    EXPECT_EQ(LinePoint(l, 2, 10, 2), QPoint(213, 270));

    // The members are Left, Top and Diameter. 382 - 340 = 42 leaves 21 on each side, and 45 + 21 -
    // 50 = 16.
    EXPECT_EQ(ComputePieFrame(382, 340, 45, 30), (TPieFrame{16, 30, 340}));
    EXPECT_EQ(ComputePieFrame(383, 340, 45, 30), (TPieFrame{17, 30, 340})) << "21.5 ties to even";
    EXPECT_EQ(ComputePieFrame(300, 340, 45, 30), (TPieFrame{45, 30, 250}));

    EXPECT_EQ(InfoBoxRect(100, 50, 40, 12, 427), (TGraphRect{100, 50, 165, 80}));
    // At x 400 the 65-pixel box would pass 427, so it is placed with its right edge on the cursor:
    // 400 - 65 = 335.
    EXPECT_EQ(InfoBoxRect(400, 50, 40, 12, 427), (TGraphRect{335, 50, 400, 80})) << "left of the cursor at the edge";

    // 150 / 6 = 25 characters, three fewer for the legend.
    EXPECT_EQ(LegendCharLimit(150, 6), 22);
    EXPECT_EQ(LegendCharLimit(150, 30), 2);
    EXPECT_EQ(LegendCharLimit(150, 40), 3);
    EXPECT_EQ(LegendCharLimit(150, 0), 150) << "a zero text width divides by 1";
    EXPECT_EQ(PieLegendCharLimit(150, 6), 21);
    EXPECT_EQ(PieLegendCharLimit(16, 4), 4);

    EXPECT_TRUE(XLabelShown(7, 199));
    EXPECT_FALSE(XLabelShown(7, 200));
    EXPECT_TRUE(XLabelShown(190, 200));
}

TEST(PelmarkGraphMath, PieWedges)
{
    TGraphValues values;
    values.Set(1, 1, 1);
    values.Set(1, 2, 1);
    // Wedges come back from the last point to the first, with cumulative percentages. Point 2
    // covers 100 % and point 1, drawn over it, covers 50 %, so each later wedge paints only its
    // own share on top.
    std::vector<TPieWedge> w = ComputePieWedges(values, 2);
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0].ColorIndex, 2);
    EXPECT_EQ(w[0].Percent, 100.0);
    EXPECT_EQ(w[1].ColorIndex, 1);
    EXPECT_EQ(w[1].Percent, 50.0);

    values.Set(1, 1, 0);
    w = ComputePieWedges(values, 2);
    ASSERT_EQ(w.size(), 2u);
    // With point 1 at 0, its cumulative share is 0 %, and PieSpan16 must turn that into a zero
    // span rather than a full circle.
    EXPECT_EQ(PieSpan16(w[1].Percent), 0) << "an empty first slice paints nothing, not the whole pie";

    TGraphValues none;
    EXPECT_TRUE(ComputePieWedges(none, 3).empty()) << "a total of 0 draws no wedge";

    TGraphValues full;
    for (int p = 1; p <= 500; ++p)
        full.Set(1, p, 1);
    w = ComputePieWedges(full, 500);
    // One colour per point plus slot 0, which the drawn pie lists as black.
    EXPECT_EQ(SliceColorCount(500), 501);
    ASSERT_EQ(w.size(), 500u) << "the 500th point has its slice";
    EXPECT_EQ(w[0].ColorIndex, 500);
    EXPECT_EQ(w[0].Percent, 100.0);
    EXPECT_EQ(w[499].ColorIndex, 1);
    // The last wedge, point 1, holds 1 / 500 = 0.2 %.
    EXPECT_NEAR(w[499].Percent, 0.2, 1e-9);

    const struct {
        double Percent;
        int Span;
    } spans[] = {{0, 0}, {-3, 0}, {std::nan(""), 0}, {0.001, 0}, {25, 1440}, {50, 2880}, {100, 5760}, {150, 5760}};
    for (const auto& s : spans)
        EXPECT_EQ(PieSpan16(s.Percent), s.Span) << s.Percent;
}

TEST(PelmarkGraphMath, HitTestTable)
{
    struct Case {
        const char* Name;
        int Type, Width, Points, Series, X, Y;
        TGraphHit Expected;
    };
    // Traces for width 382 and 3 points: the point width is 84 from origin 45, so x 129 is point 1
    // and x 170 lies in its right half. With two series, the 34-wide bars of point 1 span 87 to
    // 121 and 121 to 155, so x 100 is series 1 and x 129 is series 2. x 380 falls past the third
    // point and reports point 0. Lines report series 0.
    const Case cases[] = {
        {"bar of the only series", 1, 382, 3, 1, 129, 100, {true, 1, 1}},
        {"right half of a point", 1, 382, 3, 1, 170, 100, {true, 1, 1}},
        {"second of two series", 1, 382, 3, 2, 129, 100, {true, 1, 2}},
        {"first of two series", 1, 382, 3, 2, 100, 100, {true, 1, 1}},
        {"point past the used ones", 1, 382, 3, 2, 380, 100, {true, 0, 2}},
        {"bars with average", 4, 382, 3, 2, 129, 100, {true, 1, 2}},
        {"lines have no series", 3, 382, 3, 2, 129, 100, {true, 1, 0}},
        {"top edge", 1, 382, 3, 1, 129, 30, {}},
        {"bottom edge", 1, 382, 3, 1, 129, 370, {}},
        {"left edge", 1, 382, 3, 1, 45, 100, {}},
        {"the 40 pixels at the right", 1, 382, 3, 1, 387, 100, {}},
        {"pie", 6, 382, 3, 1, 129, 100, {}},
        {"deviation", 9, 382, 3, 1, 129, 100, {}},
        // 233 / 501 rounds to a point width of 0: outside, not a division by zero.
        {"500 points on a narrow plot", 1, 278, 500, 1, 100, 100, {}},
        {"500 points on a narrow plot, lines", 3, 278, 500, 1, 100, 100, {}},
        // 168 / 500.5 rounds to a bar width of 0.
        {"500 series", 1, 382, 1, 500, 200, 100, {}},
        {"500 series, lines", 3, 382, 1, 500, 200, 100, {true, 1, 0}},
    };
    // A fresh record per case, with top margin 30 and height 340, so the plot spans y 30 to 370
    // and the last 40 pixels start at 387.
    for (const Case& c : cases) {
        TGraphToShow g;
        g.GraphType = c.Type;
        g.LeftMargin = 45;
        g.TopMargin = 30;
        g.PlotWidth = c.Width;
        g.PlotHeight = 340;
        g.PointsUsed = c.Points;
        g.SeriesUsed = c.Series;
        EXPECT_EQ(GraphHitTest(g, c.X, c.Y), c.Expected) << c.Name;
    }
}

// ---------------------------------------------------------------------------
// Drawing, primitive by primitive

TEST(PelmarkGraphDraw, BarsAxesAndLabels)
{
    TGraphToShow g = Record(gtBars, 3, 2);
    g.Header = "Head";
    g.PointLabels[1] = "a";
    TGraphValues v;
    const double s1[] = {10, 20, 30};
    const double s2[] = {4, 0, 8};
    for (int p = 1; p <= 3; ++p) {
        v.Set(1, p, s1[p - 1]);
        v.Set(2, p, s2[p - 1]);
    }
    TGraphStyle style;
    style.ShowLegend = false;
    TSavedScale saved;
    std::vector<TColor> slices;
    TRecordingCanvas c;
    // DrawGraph returns true for a drawable type. It also writes the scale it drew with into
    // saved, and may rewrite fields of g.
    ASSERT_TRUE(DrawGraph(c, g, v, style, saved, slices));

    // w 84, h 16, X 45, Y = B = 20 * 16 + 18.
    EXPECT_EQ(g.TopMargin, 18);
    // The zero line is 18 + 20 * 16 = 338.
    EXPECT_EQ(ComputePlotLayout(g), (TPlotLayout{84, 16, 45, 338, 338}));
    // Value 10 at step 2 is five divisions: 338 - 5 * 16 = 258. Each series 2 bar takes the next
    // 34-pixel slot, and its value 0 still draws a zero-height rectangle at 338.
    EXPECT_EQ(c.RectsWithBrush(GraphColor(1)),
              (std::vector<TGraphRect>{{87, 258, 121, 338}, {171, 178, 205, 338}, {255, 98, 289, 338}}));
    EXPECT_EQ(c.RectsWithBrush(GraphColor(2)),
              (std::vector<TGraphRect>{{121, 306, 155, 338}, {205, 338, 239, 338}, {289, 274, 323, 338}}));

    const std::vector<TPrim> lines = c.Of("line");
    ASSERT_FALSE(lines.empty());
    // The y axis runs from the top margin to one division below the zero line, 338 + 16 = 354.
    EXPECT_EQ(lines.front().Box, (TGraphRect{45, 18, 45, 354})) << "y axis";
    EXPECT_EQ(lines.front().PenWidth, 3);
    EXPECT_EQ(lines.back().Box, (TGraphRect{45, 338, 381, 338})) << "x axis";
    EXPECT_EQ(lines.back().PenWidth, 3);
    int dotted = 0;
    for (const TPrim& l : lines)
        dotted += l.Dotted;
    EXPECT_EQ(dotted, 21) << "one grid line per division and one above";

    // y labels right-aligned 3 pixels left of the axis, centred on their line.
    ASSERT_NE(c.Text("0"), nullptr);
    // "0" is 6 wide, so it ends 3 pixels left of x 45, at 36. 338 - 10 / 2 = 333 centres it on the
    // zero line.
    EXPECT_EQ(c.Text("0")->Box, (TGraphRect{36, 333, 0, 0}));
    ASSERT_NE(c.Text("40"), nullptr);
    // Label 21 reads (21 - 1) * 2 = 40. It is 12 wide and sits 20 divisions higher.
    EXPECT_EQ(c.Text("40")->Box, (TGraphRect{30, 333 - 20 * 16, 0, 0}));
    // x labels centred under their points; the header centred above the plot.
    ASSERT_NE(c.Text("a"), nullptr);
    // "a" is 6 wide and centred on point 1 at x 129, so it starts at 126; 342 is 4 pixels below
    // the zero line.
    EXPECT_EQ(c.Text("a")->Box, (TGraphRect{126, 342, 0, 0}));
    ASSERT_NE(c.Text("Head"), nullptr);
    // "Head" is 24 wide and the plot centre is 45 + 382 / 2 = 236, so it starts at 224.
    EXPECT_EQ(c.Text("Head")->Box, (TGraphRect{224, 6, 0, 0}));

    // saved holds the scale the bars were drawn with.
    EXPECT_EQ(saved.YStep, 2.0);
    EXPECT_EQ(saved.YDivisions, 20);
}

TEST(PelmarkGraphDraw, LegendsAndNumbering)
{
    TGraphToShow g = Record(gtBars, 3, 2);
    g.PointLabels[2] = "ten chars!";  // longer than 9: the axis is numbered
    g.SeriesLegends[1] = "first";
    TGraphValues v;
    v.Set(1, 1, 2);
    v.Set(2, 3, 2);
    TGraphStyle style;
    TSavedScale saved;
    std::vector<TColor> slices;
    TRecordingCanvas c;
    DrawGraph(c, g, v, style, saved, slices);

    EXPECT_NE(c.Text("2"), nullptr);
    EXPECT_EQ(c.Text("ten chars!"), nullptr) << "numbers, not labels, under the points";
    // 150 / 6 = 25 characters, less 3.
    EXPECT_NE(c.Text("2.ten chars!"), nullptr);
    EXPECT_NE(c.Text("1.first"), nullptr) << "the series box";
    const TPrim* entry = c.Text("1.1");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Box.Left, 45 + 382 + 6 + 3) << "the legend stands right of the plot";
}

TEST(PelmarkGraphDraw, LinesAndMarkers)
{
    TGraphToShow g = Record(gtLinesWithMarkers, 3, 2);
    TGraphValues v;
    for (int p = 1; p <= 3; ++p) {
        v.Set(1, p, 10.0 * p);
        v.Set(2, p, 2);
    }
    TGraphStyle style;
    style.ShowLegend = false;
    TSavedScale saved;
    std::vector<TColor> slices;
    TRecordingCanvas c;
    DrawGraph(c, g, v, style, saved, slices);

    const std::vector<TPrim> polylines = c.Of("polyline");
    ASSERT_EQ(polylines.size(), 2u);
    // Point p lies at 45 + 84 * p, and value 10 * p at step 2 rises 80 * p pixels above 338.
    EXPECT_EQ(polylines[0].Points, (QVector<QPoint>{{129, 258}, {213, 178}, {297, 98}}));
    EXPECT_EQ(polylines[0].Pen, GraphColor(1));
    EXPECT_EQ(polylines[0].PenWidth, 3);
    EXPECT_EQ(polylines[1].Pen, GraphColor(2));
    const std::vector<TPrim> markers = c.Of("polygon");
    // One marker per point and series: 3 * 2.
    ASSERT_EQ(markers.size(), 6u);
    // A diamond of half size 3 around the first vertex (129, 258), listed top, right, bottom,
    // left.
    EXPECT_EQ(markers[0].Points, (QVector<QPoint>{{129, 255}, {132, 258}, {129, 261}, {126, 258}}));
    EXPECT_EQ(markers[0].Pen, GraphColor(1));
}

TEST(PelmarkGraphDraw, PieWedgesShadowAndSliceColours)
{
    TGraphToShow g = Record(gtPie, 2, 1);
    TGraphValues v;
    v.Set(1, 1, 1);
    v.Set(1, 2, 1);
    TGraphStyle style;
    TSavedScale saved;
    std::vector<TColor> slices;
    TRecordingCanvas c;
    DrawGraph(c, g, v, style, saved, slices);

    // d = 340, offset round(42 / 2) - 50: the square at (16, 18).
    const std::vector<TPrim> ellipses = c.Of("ellipse");
    ASSERT_EQ(ellipses.size(), 2u);
    // The shadow is drawn first, in colour 0. The pie then covers all of it except the 2-pixel rim
    // at the lower right.
    EXPECT_EQ(ellipses[0].Box, (TGraphRect{18, 20, 358, 360})) << "the shadow, 2 pixels down and right";
    EXPECT_EQ(ellipses[0].Brush, GraphColor(0));
    // Point 2's cumulative 100 % is drawn as a full ellipse rather than a pie, and point 1's pie
    // goes over it.
    EXPECT_EQ(ellipses[1].Box, (TGraphRect{16, 18, 356, 358})) << "point 2 spans 100 %";
    EXPECT_EQ(ellipses[1].Brush, GraphColor(2));
    const std::vector<TPrim> pies = c.Of("pie");
    ASSERT_EQ(pies.size(), 1u);
    EXPECT_EQ(pies[0].Box, (TGraphRect{16, 18, 356, 358}));
    EXPECT_EQ(pies[0].Start, 1440) << "from 12 o'clock";
    EXPECT_EQ(pies[0].Span, 2880) << "counter-clockwise over half the circle";
    EXPECT_EQ(pies[0].Brush, GraphColor(1));
    // One colour per slot, from 0 to the point count, with slot 0 black.
    EXPECT_EQ(slices, (std::vector<TColor>{clBlack, GraphColor(1), GraphColor(2)}));
    EXPECT_TRUE(c.RectsWithBrush(GraphColor(1)).size() == 1) << "the legend swatch of point 1";
    EXPECT_TRUE(c.Of("line").empty()) << "a pie has no axes";

    // A total of 0: only the shadow.
    TGraphValues zero;
    TRecordingCanvas empty;
    // Reuses g and saved from the first draw; only the values are zero.
    DrawGraph(empty, g, zero, style, saved, slices);
    EXPECT_EQ(empty.Of("ellipse").size(), 1u);
    EXPECT_TRUE(empty.Of("pie").empty());

    // 500 points: the last one is drawn and has its colour.
    TGraphToShow big = Record(gtPie, 500, 1);
    TGraphValues many;
    for (int p = 1; p <= 500; ++p)
        many.Set(1, p, 1);
    TRecordingCanvas full;
    DrawGraph(full, big, many, style, saved, slices);
    ASSERT_EQ(slices.size(), 501u);
    EXPECT_EQ(slices[500], GraphColor(500));
    EXPECT_EQ(full.Of("ellipse").size(), 2u);
    EXPECT_EQ(full.Of("ellipse")[1].Brush, GraphColor(500));
    // Point 500 holds 100 % and becomes the ellipse, which leaves 499 pies for the other points.
    EXPECT_EQ(full.Of("pie").size(), 499u);
}

TEST(PelmarkGraphDraw, StackedAndHundredPercent)
{
    TGraphToShow g = Record(gtStacked100, 2, 2, 7);
    g.NegativeDivisions = 3;
    TGraphValues v;
    v.Set(1, 1, 1);
    v.Set(2, 1, 3);
    v.Set(2, 2, 0.0);
    v.Set(1, 2, 0.0);
    TGraphStyle style;
    style.ShowLegend = false;
    TSavedScale saved;
    std::vector<TColor> slices;
    TRecordingCanvas c;
    DrawGraph(c, g, v, style, saved, slices);

    // DrawGraph rewrites the record for the 100 % chart: ten divisions of 10 %, none below zero,
    // and label 11 reading (11 - 1) * 10.
    EXPECT_EQ(g.YStep, 10.0);
    EXPECT_EQ(g.YDivisions, 10);
    EXPECT_EQ(g.NegativeDivisions, 0);
    EXPECT_EQ(g.YLabels[11], "100");
    EXPECT_EQ(saved.YStep, 7.0) << "the scale before the 100 % relabelling is kept";
    EXPECT_EQ(saved.NegativeDivisions, 3);
    // w = round(337 / 3) = 112, h = round(340 / 11) = 31, Y = 310 + 18; gap 3.
    EXPECT_EQ(c.RectsWithBrush(GraphColor(1)), (std::vector<TGraphRect>{{101, 250, 210, 328}, {213, 328, 322, 328}}));
    EXPECT_EQ(c.RectsWithBrush(GraphColor(2)), (std::vector<TGraphRect>{{101, 18, 210, 250}}))
        << "the last share reaches the top; an empty column stays empty";
}

TEST(PelmarkGraphDraw, EveryTypeDrawsAndUnknownTypesReport)
{
    // Types 0 to 10, each on 30 points of 3 series. The formula yields values from -5 to 34, so
    // negatives are present for every type.
    for (int type = 0; type <= 10; ++type) {
        TGraphToShow g = Record(type, 30, 3);
        g.Header = QStringLiteral("Заголовок");
        g.XAxisHeader = QStringLiteral("Ось X");
        TGraphValues v;
        for (int s = 1; s <= 3; ++s)
            for (int p = 1; p <= 30; ++p)
                v.Set(s, p, (s * 7 + p * 3) % 40 - 5);
        TGraphStyle style;
        TSavedScale saved;
        std::vector<TColor> slices;
        TRecordingCanvas c;
        const bool known = DrawGraph(c, g, v, style, saved, slices);
        // Only types 1 to 9 are drawable; 0 and 10 return false.
        EXPECT_EQ(known, type >= 1 && type <= 9) << type;
        EXPECT_EQ(c.Text(g.Header) != nullptr, known) << type;
        // For an unknown type the axes and y labels are still drawn, but no bars, header or x
        // header.
        if (!known) {
            EXPECT_TRUE(c.RectsWithBrush(GraphColor(1)).empty()) << "axes only for type " << type;
            EXPECT_FALSE(c.Of("line").empty());
            EXPECT_EQ(c.Text(g.XAxisHeader), nullptr) << type;
            // The only texts are the y labels of the axes.
            for (const TPrim& t : c.Of("text"))
                EXPECT_NE(std::find(g.YLabels.begin(), g.YLabels.end(), t.Text), g.YLabels.end()) << t.Text.toStdString();
        }
        if (type == gtDeviationBars) {
            EXPECT_EQ(g.NegativeDivisions, 0) << "the middle division is only borrowed";
        }
    }
}

// ---------------------------------------------------------------------------
// The control

TEST_F(PelmarkGraphTest, CreatesWithDefaultsAndDemonstrationData)
{
    TPelmarkGraph graph;
    EXPECT_EQ(graph.size(), QSize(100, 100));
    EXPECT_EQ(graph.ColorScheme(), 1);
    EXPECT_EQ(graph.DefaultGraphType(), 1);
    EXPECT_EQ(graph.DefaultYLegends(), 20);
    EXPECT_FALSE(graph.AutoUpdateGraph());
    EXPECT_TRUE(graph.MouseEdit());
    EXPECT_TRUE(graph.MouseInfo());
    EXPECT_TRUE(graph.ShowLegend());
    EXPECT_EQ(graph.LegendWidth(), 150);
    EXPECT_EQ(graph.ThickLineWidth(), 3);
    EXPECT_EQ(graph.AxisLineWidth(), 3);
    EXPECT_EQ(graph.HeaderFontSize(), 16);
    EXPECT_EQ(graph.LegendFontSize(), 7);
    EXPECT_EQ(graph.AxisFontSize(), 7);
    EXPECT_EQ(graph.HeaderFontColor(), 0x800000u);
    EXPECT_EQ(graph.AxisFontColor(), 0x800000u);
    EXPECT_TRUE(graph.SchemeFileName().isEmpty());
    EXPECT_EQ(graph.Style().AxisFontName, "Arial");

    const TGraphToShow& g = graph.Graph();
    EXPECT_EQ(g.Header, "Header");
    EXPECT_EQ(g.XAxisHeader, "x-axis header");
    EXPECT_EQ(g.YAxisHeader, "y-axis header");
    EXPECT_EQ(g.SeriesLegends[500], "Series Legend");
    EXPECT_EQ(g.PointLabels[500], "500");
    EXPECT_EQ(g.LeftMargin, 45);
    EXPECT_EQ(g.PlotWidth, 360);
    EXPECT_EQ(g.MarkerHalfSize, 3);
    // Demonstration data exist from construction: series 1 holds 3.65 * 25 at point 25, and series
    // 4 holds 0 at point 3.
    EXPECT_EQ(graph.Values().At(1, 25), 3.65 * 25);
    EXPECT_EQ(graph.Values().At(3, 1), 97.0);
    EXPECT_EQ(graph.Values().At(4, 3), 0.0);
    // max 97: round(106.7 / 20) = 5.
    EXPECT_EQ(g.GraphType, gtBars);
    EXPECT_EQ(g.PointsUsed, 25);
    EXPECT_EQ(g.SeriesUsed, 4);
    EXPECT_EQ(g.YStep, 5.0);
    EXPECT_EQ(g.YLabels[3], "10");
    EXPECT_TRUE(graph.Picture().isNull()) << "no picture before FitToControl";
}

TEST_F(PelmarkGraphTest, DataSettersKeepTheirLimits)
{
    TPelmarkGraph graph;
    // ClearData empties texts and values, and resets the scale to one series, no points and step
    // 1.
    graph.ClearData();
    EXPECT_TRUE(graph.Graph().Header.isEmpty());
    EXPECT_TRUE(graph.Graph().SeriesLegends[1].isEmpty());
    EXPECT_EQ(graph.Graph().PointsUsed, 0);
    EXPECT_EQ(graph.Graph().SeriesUsed, 1);
    EXPECT_EQ(graph.Graph().YStep, 1.0);
    EXPECT_EQ(graph.Values().At(1, 1), 0.0);

    const QString long80 = QString(80, u'ж');
    graph.SetHeader(long80);
    graph.SetSeriesLegend(500, long80);
    graph.SetPointLabel(1, long80);
    // 80 characters are cut to 70 for the header, legends and point labels alike.
    EXPECT_EQ(graph.Graph().Header.size(), 70);
    EXPECT_EQ(graph.Graph().SeriesLegends[500].size(), 70);
    EXPECT_EQ(graph.Graph().PointLabels[1].size(), 70);
    graph.SetSeriesLegend(501, "x");
    graph.SetPointLabel(0, "x");

    graph.SetValue(0, 1, 5);
    graph.SetValue(1, 501, 5);
    // 500 is accepted as both the series and the point index.
    graph.SetValue(500, 500, 7);
    EXPECT_EQ(graph.Values().At(500, 500), 7.0);
    EXPECT_FALSE(graph.HasNegatives());
    graph.SetValue(2, 2, -0.5);
    EXPECT_TRUE(graph.HasNegatives()) << "any value below zero, so that the pie refuses it";

    // With AutoUpdateGraph every setter redraws the picture.
    graph.resize(400, 300);
    // FitToControl produces a picture to compare against. After that, setters change the picture
    // only while AutoUpdateGraph is on.
    graph.FitToControl();
    const QImage before = graph.Picture();
    graph.SetHeader("Redrawn");
    EXPECT_EQ(graph.Picture(), before) << "no redraw without AutoUpdateGraph";
    graph.SetAutoUpdateGraph(true);
    graph.SetHeader("Redrawn");
    EXPECT_NE(graph.Picture(), before);
}

TEST_F(PelmarkGraphTest, NegativeDataDrawLinesAndThePieIsRefused)
{
    // Collects the message boxes the control raises, with text and flags, for checking through
    // Records().
    TScriptedMessageBox boxes;
    TPelmarkGraph graph;
    graph.resize(500, 300);
    graph.FitToControl();
    graph.ClearData();
    graph.SetValue(1, 1, 10);
    graph.SetValue(1, 2, -4);
    graph.UpdateScale();
    // With a value below zero, UpdateScale picks lines whatever the default type is.
    EXPECT_EQ(graph.Graph().GraphType, gtLines);
    // ShowPie refuses negatives with one OK box, and leaves both the type and the colour list
    // unchanged.
    graph.ShowPie();
    ASSERT_EQ(boxes.Records().size(), 1u);
    EXPECT_EQ(boxes.Records()[0].Text, VclText(TxtGraphNegativeValues));
    EXPECT_EQ(boxes.Records()[0].Flags, unsigned(MB_OK));
    EXPECT_EQ(graph.Graph().GraphType, gtLines);
    EXPECT_TRUE(graph.ColorList().empty());

    // 12 is not a drawable type. While negatives are present lines are forced, so no box appears
    // yet.
    graph.SetDefaultGraphType(12);
    graph.UpdateScale();  // negatives still force lines
    EXPECT_EQ(boxes.Records().size(), 1u);
    graph.ClearData();
    graph.SetValue(1, 1, 3);
    // Without negatives the default 12 is used and reported as unsupported.
    graph.UpdateScale();
    ASSERT_EQ(boxes.Records().size(), 2u);
    EXPECT_EQ(boxes.Records()[1].Text, VclText(TxtGraphTypeNotSupported));
}

TEST_F(PelmarkGraphTest, ShowOperationsRestoreTheSavedScale)
{
    TPelmarkGraph graph;
    graph.resize(500, 300);
    graph.FitToControl();
    graph.ClearData();
    graph.SetValue(1, 1, 300);
    graph.SetValue(2, 1, 100);
    graph.SetDefaultGraphType(gtStacked100);
    graph.UpdateScale();
    EXPECT_EQ(graph.Graph().YStep, 10.0) << "the 100 % chart draws on its own scale";
    // ShowBars switches the type and restores the scale saved before the 100 % relabelling.
    graph.ShowBars();
    EXPECT_EQ(graph.Graph().GraphType, gtBars);
    EXPECT_EQ(graph.Graph().YStep, 16.0) << "round(330 / 20), the data's own scale";
    EXPECT_EQ(graph.Graph().YDivisions, 20);
    graph.ShowLines();
    EXPECT_EQ(graph.Graph().GraphType, gtLines);
    EXPECT_EQ(graph.Graph().YStep, 16.0);
}

TEST_F(PelmarkGraphTest, SliceColoursAreTheSameInChartLegendAndList)
{
    TPelmarkGraph graph;
    graph.resize(700, 500);
    graph.FitToControl();
    graph.ClearData();
    for (int p = 1; p <= 20; ++p)
        graph.SetValue(1, p, 5);
    graph.UpdateScale();
    graph.ShowPie();
    // Slot 0 plus 20 points.
    const std::vector<TColor> first = graph.ColorList();
    ASSERT_EQ(first.size(), 21u);
    for (int p = 1; p <= 20; ++p)
        EXPECT_EQ(first[size_t(p)], GraphColor(p)) << p;

    // Redrawn (as a resize does): the same colours, and the legend swatch of a
    // point above 15 is painted in the listed colour.
    graph.resize(710, 500);
    graph.FitToControl();
    EXPECT_EQ(graph.SliceColors(), first);
    const TGraphToShow& g = graph.Graph();
    const QImage& picture = graph.Picture();
    TQtGraphCanvas metrics(nullptr);
    metrics.SetFont("Arial", graph.LegendFontSize(), 0);
    // The legend line height is the height of "Mg" times 1.2, rounded, as measured with the legend
    // font on a real canvas.
    const int line = RoundPixel(metrics.TextHeight("Mg") * 1.2);
    // One pixel right of where the legend column starts, 6 + 3 pixels past the plot, so inside the
    // swatch.
    const int x = g.LeftMargin + g.PlotWidth + 6 + 3 + 1;
    const int y = g.TopMargin + 2 + 17 * line + line / 2;  // point 18
    // Point 18 is above 15, so this checks a colour from the generated range, not the built-in
    // table.
    EXPECT_EQ(PixelAt(picture, x, y), Rgb(first[18]));
}

TEST_F(PelmarkGraphTest, HoverBoxFollowsTheMouse)
{
    TPelmarkGraph graph;
    graph.resize(600, 400);
    graph.show();
    graph.FitToControl();
    graph.ClearData();
    graph.SetValue(1, 1, 10);
    graph.SetValue(1, 2, 20);
    graph.SetValue(1, 3, 30);
    graph.SetPointLabel(2, "Food: 20");
    graph.SetPointLabel(3, "Entertainment and travel: 30");
    graph.SetSeriesLegend(1, "Spent");
    graph.UpdateScale();

    const TPlotLayout l = ComputePlotLayout(graph.Graph());
    // Point 2 lies two point widths right of the origin. The cursor goes 5 pixels above the zero
    // line, inside its bar.
    const QPoint onBar(2 * l.PointWidth + l.OriginX, l.ZeroY - 5);
    // Goes through the widget's mouse event; later steps call MouseMove directly.
    QTest::mouseMove(&graph, onBar);
    QCoreApplication::processEvents();
    ASSERT_TRUE(graph.InfoBoxShown());
    EXPECT_EQ(graph.PointIndex(), 2);
    EXPECT_EQ(graph.SeriesIndex(), 1);
    const TGraphRect box = graph.InfoBox();
    // The box opens from the cursor towards the lower right.
    EXPECT_EQ(box.Left, onBar.x());
    EXPECT_EQ(box.Top, onBar.y());
    const QImage shown = Grab(graph);
    EXPECT_EQ(PixelAt(shown, box.Right - 2, box.Bottom - 2), Rgb(clWhite)) << "the white box over the bar";
    EXPECT_EQ(PixelAt(shown, box.Right + 1, box.Bottom + 1), Rgb(clBlack)) << "its shadow";

    // Outside the plot the box goes, and the picture under it is back.
    QTest::mouseMove(&graph, QPoint(5, 5));
    QCoreApplication::processEvents();
    EXPECT_FALSE(graph.InfoBoxShown());
    // With the box hidden, the widget again shows the stored picture at that spot.
    EXPECT_EQ(PixelAt(Grab(graph), box.Right - 2, box.Bottom - 2), PixelAt(graph.Picture(), box.Right - 2, box.Bottom - 2));

    // Near the right edge the box opens to the left.
    const int nearRight = 3 * l.PointWidth + l.OriginX + 33;
    graph.MouseMove(nearRight, 100);
    ASSERT_TRUE(graph.InfoBoxShown());
    EXPECT_EQ(graph.InfoBox().Right, nearRight);
    graph.MouseUp();
    EXPECT_FALSE(graph.InfoBoxShown());

    graph.SetMouseInfo(false);
    // With MouseInfo off, even a press on a bar shows no box.
    graph.MouseDown(onBar.x(), onBar.y());
    EXPECT_FALSE(graph.InfoBoxShown());
}

TEST_F(PelmarkGraphTest, HoverOverTooManyPointsShowsNoBox)
{
    TPelmarkGraph graph;
    graph.SetShowLegend(false);
    graph.resize(300, 300);
    graph.FitToControl();
    graph.ClearData();
    for (int p = 1; p <= 500; ++p)
        graph.SetValue(1, p, p);
    graph.UpdateScale();
    // The point width rounds to 0, so every x below must miss without a division by zero.
    EXPECT_EQ(ComputePlotLayout(graph.Graph()).PointWidth, 0);
    for (int x = 50; x < 240; x += 7)
        graph.MouseMove(x, 150);
    EXPECT_FALSE(graph.InfoBoxShown());
}

// ---------------------------------------------------------------------------
// Screenshots: fixed data rendered offscreen, checked where the geometry is
// fixed, and kept as PNG files for a person to look at.

TEST_F(PelmarkGraphTest, ScreenshotsOfPieBarsAndLines)
{
    TPelmarkGraph graph;
    graph.resize(640, 420);
    graph.FitToControl();
    graph.ClearData();
    graph.SetHeader("Expenses");
    const double food[] = {120, 80, 200, 60};
    const char* labels[] = {"Food", "Rent", "Car", "Books"};
    for (int p = 1; p <= 4; ++p) {
        graph.SetValue(1, p, food[p - 1]);
        graph.SetPointLabel(p, labels[p - 1]);
    }
    graph.SetSeriesLegend(1, "2024");
    graph.UpdateScale();

    // Bars: the centre column of each bar is its colour between the outline
    // rows, and the pixel above the outline is not.
    QImage bars = Grab(graph);
    // The PNG is kept under ArtifactPath for a person to inspect; the assertion only checks that
    // saving worked.
    ASSERT_TRUE(bars.save(uitest::ArtifactPath("pelmark-bars.png")));
    TGraphToShow g = graph.Graph();
    TPlotLayout l = ComputePlotLayout(g);
    for (int p = 1; p <= 4; ++p) {
        // Each bar's rectangle is recomputed with the same functions the drawing uses.
        const TGraphRect r = BarRect(l, 1, p, 1, food[p - 1], g.YStep);
        const int cx = (r.Left + r.Right) / 2;
        // The outline row is black and the fill below it lime, which is GraphColor(1) according to
        // the colour test.
        EXPECT_EQ(PixelAt(bars, cx, r.Top), Rgb(clBlack)) << "outline of bar " << p;
        EXPECT_EQ(PixelAt(bars, cx, r.Top + 1), Rgb(clLime)) << "bar " << p;
        EXPECT_EQ(PixelAt(bars, cx, (r.Top + r.Bottom) / 2), Rgb(clLime)) << "bar " << p;
        EXPECT_NE(PixelAt(bars, cx, r.Top - 1), Rgb(clLime)) << "above bar " << p;
        EXPECT_NE(PixelAt(bars, r.Left - 1, (r.Top + r.Bottom) / 2), Rgb(clLime)) << "left of bar " << p;
    }

    // Lines: the vertices of the thick line in the series' colour.
    graph.SetValue(2, 1, 30);
    graph.SetValue(2, 2, 150);
    graph.SetValue(2, 3, 90);
    graph.SetValue(2, 4, 170);
    graph.SetSeriesLegend(2, "2025");
    graph.UpdateScale();
    graph.ShowLines();
    QImage lines = Grab(graph);
    ASSERT_TRUE(lines.save(uitest::ArtifactPath("pelmark-lines.png")));
    g = graph.Graph();
    l = ComputePlotLayout(g);
    for (int p = 1; p <= 4; ++p) {
        const QPoint v1 = LinePoint(l, p, food[p - 1], g.YStep);
        EXPECT_EQ(PixelAt(lines, v1.x(), v1.y()), Rgb(clLime)) << "series 1, point " << p;
    }
    const QPoint v2 = LinePoint(l, 4, 170, g.YStep);
    // Series 2 is drawn in GraphColor(2), which is blue.
    EXPECT_EQ(PixelAt(lines, v2.x(), v2.y()), Rgb(clBlue)) << "series 2, point 4";

    // Pie of two equal points: the left half in colour 1, the right half in
    // colour 2, the shadow to the lower right.
    graph.ClearData();
    graph.SetHeader("Two halves");
    graph.SetValue(1, 1, 50);
    graph.SetValue(1, 2, 50);
    graph.UpdateScale();
    graph.ShowPie();
    QImage pie = Grab(graph);
    ASSERT_TRUE(pie.save(uitest::ArtifactPath("pelmark-pie.png")));
    g = graph.Graph();
    const TPieFrame f = ComputePieFrame(g.PlotWidth, g.PlotHeight, g.LeftMargin, g.TopMargin);
    const int cx = f.Left + f.Diameter / 2;
    const int cy = f.Top + f.Diameter / 2;
    // Point 1's wedge runs counter-clockwise from 12 o'clock over half the circle, which covers
    // the left half. Point 2's full circle shows on the right.
    EXPECT_EQ(PixelAt(pie, cx - f.Diameter / 4, cy), Rgb(clLime));
    EXPECT_EQ(PixelAt(pie, cx + f.Diameter / 4, cy), Rgb(clBlue));
    EXPECT_EQ(PixelAt(pie, cx - f.Diameter / 4, cy - f.Diameter / 4), Rgb(clLime));
    EXPECT_EQ(PixelAt(pie, cx + f.Diameter / 4, cy + f.Diameter / 4), Rgb(clBlue));
    // Just right of the circle and 2 pixels below centre lies the shadow, shifted 2 pixels; 4
    // pixels right is background.
    EXPECT_EQ(PixelAt(pie, f.Left + f.Diameter, cy + 2), Rgb(clBlack)) << "the shadow circle";
    EXPECT_EQ(PixelAt(pie, f.Left + f.Diameter + 4, cy + 2), Rgb(clWhite));
    EXPECT_EQ(graph.ColorList(), (std::vector<TColor>{clBlack, clLime, clBlue}));
}
