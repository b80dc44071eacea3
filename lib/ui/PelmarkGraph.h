#pragma once
// TPelmarkGraph: the chart control of the analysis page. It draws bar,
// stacked-bar, 100 % stacked, line, marker, pie and deviation charts of up to
// 500 series x 500 points into a back buffer (a QImage) and shows it at its
// top-left, as an image control shows its picture.
//
// The unit is built in three layers so that the arithmetic can be tested on
// its own:
//  - the data (TGraphToShow, TGraphValues) and pure functions for the scale,
//    the layout, the bar, line and pie geometry and the mouse hit test;
//  - a renderer that draws one chart through the small TGraphCanvas
//    interface, with the primitives and the rectangle conventions of the
//    original canvas (right and bottom edges exclusive);
//  - the widget, which keeps the back buffer, the properties, the mouse and
//    the hover box.
//
// Every rounding is to the nearest integer with ties to even, in 64 bits.
// GUI thread only.

#include "vclColors.h"

#include <QImage>
#include <QPoint>
#include <QString>
#include <QVector>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QPainter;

constexpr int GraphMaxSeries = 500;
constexpr int GraphMaxPoints = 500;
constexpr int GraphMaxYLabels = 200;
// Titles, legends and labels keep at most this many characters.
constexpr int GraphTextLimit = 70;

// Graph types.
enum : int {
    gtBars = 1,
    gtStackedBars = 2,
    gtLines = 3,
    gtBarsWithAverage = 4,
    gtStacked100 = 5,
    gtPie = 6,
    gtLinesWithMarkers = 7,
    gtMarkers = 8,
    gtDeviationBars = 9,
};

// The chart's description. Arrays are 1-based as the chart counts: element 0
// is never used.
struct TGraphToShow {
    int GraphType = 0;
    QString Header;
    QString XAxisHeader;
    QString YAxisHeader;
    int PointsUsed = 0;   // highest point index holding a non-zero value
    int YDivisions = 0;
    int SeriesUsed = 0;   // highest series index holding a non-zero value
    std::array<double, GraphMaxPoints + 1> Averages{};
    std::array<QString, GraphMaxPoints + 1> PointLabels;
    std::array<QString, GraphMaxYLabels + 2> YLabels;   // 1..201; 1..200 are filled
    std::array<QString, GraphMaxSeries + 1> SeriesLegends;
    double Reserved = 0;  // 1.0 after ClearData; not used for drawing
    double YStep = 0;     // the value of one y division
    int XShift = 0;       // point widths by which the x origin moves right
    int NegativeDivisions = 0;
    int LeftMargin = 0;
    int TopMargin = 0;
    int PlotWidth = 0;
    int PlotHeight = 0;
    int MarkerHalfSize = 0;
};

// The values: one flat block of 500 x 500, value (s, p) at (s - 1) * 500 + (p - 1).
class TGraphValues {
public:
    TGraphValues();
    // 0 outside 1..500.
    double At(int series, int point) const;
    // Ignored outside 1..500.
    void Set(int series, int point, double value);
    void Clear();
    const std::vector<double>& Data() const { return FValues; }

private:
    std::vector<double> FValues;
};

// ---------------------------------------------------------------------------
// Pure arithmetic

// Nearest integer, ties to even; NaN gives 0, values beyond the 64-bit range
// are clamped.
int64_t RoundEven(double value);
// A pixel coordinate: RoundEven kept within +-2^30, so that nothing drawn can
// overflow the painter's integer geometry.
int RoundPixel(double value);
int ClampPixel(int64_t value);

// The colour of a colour index: -2 and -1 white, 0 black, 1..15 the built-in
// names, above 15 "$008" followed by the decimal text of a number below 99999
// (read as hexadecimal). That number is derived from the index alone, so the
// same index has the same colour in the chart, its legend and the analysis
// grid, on every redraw. Indexes below -2 are white as well.
QString GraphColorName(int index);
TColor GraphColor(int index);

// What UpdateScale derives from the values.
struct TGraphScale {
    int GraphType = 0;
    int PointsUsed = 0;
    int SeriesUsed = 0;
    double Minimum = 0;
    double Maximum = 0;
    double YStep = 1.0;
    int YDivisions = 1;
    int NegativeDivisions = 0;
    bool HasNegatives = false;
};
// The scale of the values for a default type and a default number of y
// divisions (a count below 1 counts as 1). Negative data switch to lines.
TGraphScale ComputeGraphScale(const TGraphValues& values, int defaultGraphType, int defaultYLegends);

// Text of y label i: round((i - negative divisions - 1) * y step).
QString GraphYLabel(int index, int negativeDivisions, double yStep);
// Labels 1..200 of the record from its negative divisions and y step.
void BuildYLabels(TGraphToShow& graph);

// Average of each point over the used series (0 with no series used).
void ComputeGraphAverages(const TGraphValues& values, int seriesUsed,
                          std::array<double, GraphMaxPoints + 1>& averages);

// Plot width and height for a back buffer: the height less two top margins,
// the width less 1.5 left margins and the legend, or less half a left margin
// without the legend; each at least 10.
QSize FitPlotSize(int bufferWidth, int bufferHeight, int leftMargin, int topMargin, int legendWidth,
                  bool showLegend);

// The grid of the plot.
struct TPlotLayout {
    int PointWidth = 0;      // w
    int DivisionHeight = 0;  // h
    int OriginX = 0;         // X: left margin + x shift * w
    int ZeroY = 0;           // Y: the zero line
    int BaseY = 0;           // B: where bars stand
    friend bool operator==(const TPlotLayout&, const TPlotLayout&) = default;
};
TPlotLayout ComputePlotLayout(const TGraphToShow& graph);

// A rectangle by its edges, right and bottom exclusive, as the canvas takes it.
struct TGraphRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    friend bool operator==(const TGraphRect&, const TGraphRect&) = default;
};

// round(value / y step * division height).
int ValueHeight(double value, double yStep, int divisionHeight);
// The k of the bar formula: 0.1 for one series, else 0.5.
double BarSeriesK(int seriesUsed);
// The width of one series' bar: round(w / (series used + k)).
int BarSlotWidth(int pointWidth, int seriesUsed);
// The bar of series s at point p (types 1 and 4).
TGraphRect BarRect(const TPlotLayout& layout, int series, int point, int seriesUsed, double value, double yStep);
// A point of a line (types 3, 4, 7 and 8).
QPoint LinePoint(const TPlotLayout& layout, int point, double value, double yStep);

// Where the pie goes: the square (Left, Top) of side Diameter.
struct TPieFrame {
    int Left = 0;
    int Top = 0;
    int Diameter = 0;
    friend bool operator==(const TPieFrame&, const TPieFrame&) = default;
};
TPieFrame ComputePieFrame(int plotWidth, int plotHeight, int leftMargin, int topMargin);
// Entries of the slice colour list: one per point plus the unused entry 0.
int SliceColorCount(int pointsUsed);
// One wedge of the pie: drawn from 12 o'clock counter-clockwise over Percent
// of the circle, in the colour of ColorIndex.
struct TPieWedge {
    int ColorIndex = 0;
    double Percent = 0;
};
// The wedges in drawing order, largest first: each point's wedge spans the
// cumulative share of points 1..p, so that point p shows between the shares
// of p - 1 and p. Empty when the total is 0.
std::vector<TPieWedge> ComputePieWedges(const TGraphValues& values, int pointsUsed);
// The span of a wedge in 1/16 degree: 0 for nothing, 5760 for the full circle.
int PieSpan16(double percent);

// The mouse hit test: inside the plot (and the type is not a pie or
// deviation chart), the point and, for plain bars, the series under (x, y).
// A point outside 0..points used or a series above the series used gives 0.
// A plot too narrow for its points (a point width or bar width below 1)
// counts as outside.
struct TGraphHit {
    bool Inside = false;
    int Point = 0;
    int Series = 0;
    friend bool operator==(const TGraphHit&, const TGraphHit&) = default;
};
TGraphHit GraphHitTest(const TGraphToShow& graph, int x, int y);

// The hover box at the cursor (x, y) for a text of the given width and
// height: the width plus 25 wide, twice the text height * 1.07 plus 4 high;
// left of the cursor when it would pass rightLimit.
TGraphRect InfoBoxRect(int x, int y, int textWidth, int textHeight, int rightLimit);

// Characters of a legend entry: legend width / width of "1", less 3 when that
// lies between 4 and 34 (exclusive); the pie's legend less 4 when above 4.
// A zero text width counts as 1.
int LegendCharLimit(int legendWidth, int widthOfOne);
int PieLegendCharLimit(int legendWidth, int widthOfOne);
// Whether the x axis shows point numbers instead of the labels.
bool UsePointNumbers(const TGraphToShow& graph);
// Whether point p gets an x label: every point, or every tenth above 199 points.
bool XLabelShown(int point, int pointsUsed);

// ---------------------------------------------------------------------------
// Drawing

// The primitives the chart is drawn with. Rectangles, ellipses and pies take
// their bounding box by edges with the right and bottom edge exclusive; text
// is drawn transparently with its top-left at (x, y).
class TGraphCanvas {
public:
    virtual ~TGraphCanvas() = default;
    virtual void SetPen(TColor color, int width, bool dotted) = 0;
    virtual void SetBrush(TColor color) = 0;
    virtual void SetFont(const QString& family, int size, TColor color) = 0;
    virtual void Rectangle(int x1, int y1, int x2, int y2) = 0;
    virtual void Line(int x1, int y1, int x2, int y2) = 0;
    virtual void Polyline(const QVector<QPoint>& points) = 0;
    virtual void Polygon(const QVector<QPoint>& points) = 0;
    virtual void Ellipse(int x1, int y1, int x2, int y2) = 0;
    // A wedge from startAngle16 over spanAngle16 (1/16 degree, counter-clockwise).
    virtual void Pie(int x1, int y1, int x2, int y2, int startAngle16, int spanAngle16) = 0;
    virtual void TextOut(int x, int y, const QString& text) = 0;
    virtual int TextWidth(const QString& text) = 0;
    virtual int TextHeight(const QString& text) = 0;
};

// The canvas over a QPainter (without one, only the text metrics work: the
// chart is computed and nothing is drawn). Fonts come from the library's font
// descriptions at the screen's resolution; no antialiasing.
class TQtGraphCanvas : public TGraphCanvas {
public:
    explicit TQtGraphCanvas(QPainter* painter);
    void SetPen(TColor color, int width, bool dotted) override;
    void SetBrush(TColor color) override;
    void SetFont(const QString& family, int size, TColor color) override;
    void Rectangle(int x1, int y1, int x2, int y2) override;
    void Line(int x1, int y1, int x2, int y2) override;
    void Polyline(const QVector<QPoint>& points) override;
    void Polygon(const QVector<QPoint>& points) override;
    void Ellipse(int x1, int y1, int x2, int y2) override;
    void Pie(int x1, int y1, int x2, int y2, int startAngle16, int spanAngle16) override;
    void TextOut(int x, int y, const QString& text) override;
    int TextWidth(const QString& text) override;
    int TextHeight(const QString& text) override;

private:
    QPainter* FPainter;
    QFont FFont;
    TColor FFontColor = 0;
    TColor FPenColor = 0;
    int FPenWidth = 1;
    bool FDotted = false;
    TColor FBrushColor = clWhite;
};

// How the chart looks: the published properties the drawing reads.
struct TGraphStyle {
    QString HeaderFontName = QStringLiteral("Arial");
    QString LegendFontName = QStringLiteral("Arial");
    QString AxisFontName = QStringLiteral("Arial");
    int HeaderFontSize = 16;
    int LegendFontSize = 7;
    int AxisFontSize = 7;
    TColor HeaderFontColor = 0x800000;
    TColor LegendFontColor = 0x800000;
    TColor AxisFontColor = 0x800000;
    bool ShowLegend = true;
    int LegendWidth = 150;
    int ThickLineWidth = 3;
    int AxisLineWidth = 3;
};

// The scale fields Draw saves and the Show operations restore.
struct TSavedScale {
    int NegativeDivisions = 0;
    double YStep = 0;
    int YDivisions = 0;
};

// Draws the chart of graph on canvas. Adjusts the record as drawing does (the
// clamps, the top margin from the header font, the y labels), saves the scale
// and records the resolved brush colours of indexes 1 .. size - 1 in
// sliceColors (a pie first sizes it to SliceColorCount). False for a type
// outside 1..9: then only the axes and titles are drawn.
bool DrawGraph(TGraphCanvas& canvas, TGraphToShow& graph, const TGraphValues& values, const TGraphStyle& style,
               TSavedScale& saved, std::vector<TColor>& sliceColors);

// ---------------------------------------------------------------------------
// The control

class TPelmarkGraph : public QWidget {
    Q_OBJECT
public:
    // On the owner panel, 100 x 100, with demonstration data drawn.
    explicit TPelmarkGraph(QWidget* owner = nullptr);
    ~TPelmarkGraph() override;

    const TGraphToShow& Graph() const { return *FGraph; }
    const TGraphValues& Values() const { return *FValues; }
    // The back buffer (null until FitToControl).
    const QImage& Picture() const { return FBack; }
    bool HasNegatives() const { return FHasNegatives; }

    void ClearData();
    // Out-of-range indexes are ignored; a negative value marks the data as
    // having negatives.
    void SetValue(int series, int point, double value);
    void SetHeader(const QString& text);
    void SetSeriesLegend(int series, const QString& text);
    void SetPointLabel(int point, const QString& text);
    void UpdateScale();
    void ComputeAverages();
    // Draws the chart into the back buffer; a type outside 1..9 leaves the
    // axes and shows "DefaultGraphType not supported".
    void Draw();
    // The back buffer takes the control's size, the plot follows, and the
    // chart is drawn.
    void FitToControl();
    void ShowBars();
    void ShowLines();
    // Refuses negative data with "Not supported for negative values.".
    void ShowPie();

    // The colours of the pie's slices by point (entry 0 unused), copied by
    // ShowPie for the analysis grid. The colour of any index is GraphColor.
    const std::vector<TColor>& ColorList() const { return FColorList; }
    const std::vector<TColor>& SliceColors() const { return FSliceColors; }

    // The hover box's font size (set by the user of the control).
    int InfoFontSize() const { return FInfoFontSize; }
    void SetInfoFontSize(int size) { FInfoFontSize = size; }

    // The mouse: what the last press found.
    QPoint MousePosition() const { return QPoint(FMouseX, FMouseY); }
    int PointIndex() const { return FPointIndex; }
    int SeriesIndex() const { return FSeriesIndex; }
    bool InfoBoxShown() const { return FInfoBoxShown; }
    TGraphRect InfoBox() const { return FInfoRect; }
    // The toolkit control's mouse handlers (Qt's events call them).
    void MouseDown(int x, int y);
    void MouseMove(int x, int y);
    void MouseUp();

    // Published properties.
    int ColorScheme() const { return FColorScheme; }
    void SetColorScheme(int value) { FColorScheme = value; }
    int DefaultGraphType() const { return FDefaultGraphType; }
    void SetDefaultGraphType(int value) { FDefaultGraphType = value; }
    int DefaultYLegends() const { return FDefaultYLegends; }
    void SetDefaultYLegends(int value) { FDefaultYLegends = value; }
    bool AutoUpdateGraph() const { return FAutoUpdateGraph; }
    void SetAutoUpdateGraph(bool value) { FAutoUpdateGraph = value; }
    bool MouseEdit() const { return FMouseEdit; }  // no effect
    void SetMouseEdit(bool value) { FMouseEdit = value; }
    bool MouseInfo() const { return FMouseInfo; }
    void SetMouseInfo(bool value) { FMouseInfo = value; }
    bool ShowLegend() const { return FStyle.ShowLegend; }
    void SetShowLegend(bool value) { FStyle.ShowLegend = value; }
    int LegendWidth() const { return FStyle.LegendWidth; }
    void SetLegendWidth(int value) { FStyle.LegendWidth = value; }
    int ThickLineWidth() const { return FStyle.ThickLineWidth; }
    void SetThickLineWidth(int value) { FStyle.ThickLineWidth = value; }
    int AxisLineWidth() const { return FStyle.AxisLineWidth; }
    void SetAxisLineWidth(int value) { FStyle.AxisLineWidth = value; }
    int HeaderFontSize() const { return FStyle.HeaderFontSize; }
    void SetHeaderFontSize(int value) { FStyle.HeaderFontSize = value; }
    int LegendFontSize() const { return FStyle.LegendFontSize; }
    void SetLegendFontSize(int value) { FStyle.LegendFontSize = value; }
    int AxisFontSize() const { return FStyle.AxisFontSize; }
    void SetAxisFontSize(int value) { FStyle.AxisFontSize = value; }
    TColor HeaderFontColor() const { return FStyle.HeaderFontColor; }
    void SetHeaderFontColor(TColor value) { FStyle.HeaderFontColor = value; }
    TColor LegendFontColor() const { return FStyle.LegendFontColor; }
    void SetLegendFontColor(TColor value) { FStyle.LegendFontColor = value; }
    TColor AxisFontColor() const { return FStyle.AxisFontColor; }
    void SetAxisFontColor(TColor value) { FStyle.AxisFontColor = value; }
    const TGraphStyle& Style() const { return FStyle; }
    // The scheme file is never named: the built-in colours apply.
    const QString& SchemeFileName() const { return FSchemeFileName; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void RestoreSavedScale();
    void ShowInfoBox(int x, int y);
    void DrawInfoBox(TGraphCanvas& canvas) const;
    void ShowMessage(const QString& text);

    QImage FBack;
    std::unique_ptr<TGraphToShow> FGraph;
    std::unique_ptr<TGraphValues> FValues;
    bool FInfoBoxShown = false;
    bool FHasNegatives = false;
    QString FSchemeFileName;
    TSavedScale FSaved;
    int FMouseX = 0;
    int FMouseY = 0;
    int FPointIndex = 0;
    int FSeriesIndex = 0;
    int FColorScheme = 1;
    int FDefaultGraphType = 1;
    int FDefaultYLegends = 20;
    bool FAutoUpdateGraph = false;
    bool FMouseEdit = true;
    bool FMouseInfo = true;
    TGraphStyle FStyle;
    std::vector<TColor> FSliceColors;
    std::vector<TColor> FColorList;
    int FInfoFontSize = 0;
    // What the hover box shows.
    TGraphRect FInfoRect;
    QString FInfoLabel;
    QString FInfoLegend;
    int FInfoTextHeight = 0;
};
