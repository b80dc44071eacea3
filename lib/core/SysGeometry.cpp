/*
 * Span arithmetic, an affine frame with a closed-form inverse, 16.16 conversion, and the x range a
 * quadrangle covers within a horizontal band. Unmap and UnmapVector multiply by the stored InvDet,
 * so Invert must run after the axes are set; for a non-invertible frame every unmapped coordinate
 * is 0. CrossSection is BandSpan over a zero-height band.
 */
#include "SysGeometry.h"

#include <algorithm>
#include <cmath>

void TSpan::Include(double v)
{
    // Going through double and back to float lets the empty span's defaults (2^31, -2^31) give way
    // to the first value. For example, Include(5) on an empty span gives [5, 5].
    Low = float(std::min<double>(Low, v));
    High = float(std::max<double>(High, v));
}

void TSpan::Include(const TSpan& other)
{
    // An empty span has Low above High, so including its two ends would wrongly widen this span.
    if (other.IsEmpty())
        return;
    Include(other.Low);
    Include(other.High);
}

TSpan TSpan::Intersected(const TSpan& other) const
{
    // The result is empty when the spans do not meet. For example, [0, 2] and [3, 5] give [3, 2].
    return TSpan{std::max(Low, other.Low), std::min(High, other.High)};
}

void TAffineFrame::Invert()
{
    const double det = double(XAxis.X) * YAxis.Y - double(YAxis.X) * XAxis.Y;
    InvDet = std::fabs(det) > InvertibleDeterminant ? 1.0 / det : 0.0;
}

void TAffineFrame::Map(double u, double v, double& x, double& y) const
{
    x = Origin.X + u * XAxis.X + v * YAxis.X;
    y = Origin.Y + u * XAxis.Y + v * YAxis.Y;
}

void TAffineFrame::UnmapVector(double dx, double dy, double& du, double& dv) const
{
    du = (dx * YAxis.Y - dy * YAxis.X) * InvDet;
    dv = (dy * XAxis.X - dx * XAxis.Y) * InvDet;
}

void TAffineFrame::Unmap(double x, double y, double& u, double& v) const
{
    UnmapVector(x - Origin.X, y - Origin.Y, u, v);
}

int64_t ToFixed16(double v)
{
    // 2^40 is 2^24 pixels, far beyond any bitmap; stepping a tile from there
    // stays well inside 64 bits.
    constexpr double Limit = 1099511627776.0;
    // For example, v = 1.5 gives f = 98303.5, which llrint in the default rounding mode rounds to
    // the even 98304.
    const double f = v * 65536.0 - 0.5;
    if (!(f > -Limit))  // also NaN
        return -int64_t(Limit);
    if (f > Limit)
        return int64_t(Limit);
    return std::llrint(f);
}

TSpan BandSpan(const TFloatPoint (&c)[4], double top, double bottom)
{
    TSpan span = EmptySpan;
    for (int i = 0; i < 4; ++i) {
        const TFloatPoint& a = c[i];
        const TFloatPoint& b = c[(i + 1) % 4];
        const double y0 = std::min(a.Y, b.Y), y1 = std::max(a.Y, b.Y);
        if (y1 < top || y0 > bottom)
            continue;  // above or below the band
        // A horizontal edge has no height to divide by, so its two x ends are taken as they are.
        if (a.Y == b.Y) {
            span.Include(a.X);
            span.Include(b.X);
            continue;
        }
        // The part of the edge inside the band.
        const double lo = std::max(y0, top), hi = std::min(y1, bottom);
        // Both limits are clipped to the edge's own y range, keeping the x values on the segment.
        // For example, edge (0,0)-(10,10) with band [2, 20] gives x = 2 and x = 10.
        for (double y : {lo, hi})
            span.Include(a.X + (b.X - a.X) * (y - a.Y) / (double(b.Y) - a.Y));
    }
    return span;
}

TSpan CrossSection(const TFloatPoint (&c)[4], double y)
{
    return BandSpan(c, y, y);
}
