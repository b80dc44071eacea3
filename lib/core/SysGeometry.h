#pragma once
// Points, spans and affine frames for the image drawers, and the 16.16 fixed
// point the drawers step through source pixels with.

#include <cstdint>

struct TFloatPoint {
    float X = 0;
    float Y = 0;
    friend bool operator==(const TFloatPoint&, const TFloatPoint&) = default;
};

// A closed range; low above high is empty.
struct TSpan {
    float Low = 2147483648.0f;
    float High = -2147483648.0f;
    bool IsEmpty() const { return Low > High; }
    void Include(double v);
    void Include(const TSpan& other);
    TSpan Intersected(const TSpan& other) const;
};

// The empty span (2147483648, -2147483648).
constexpr TSpan EmptySpan{2147483648.0f, -2147483648.0f};

// A frame with the determinant's magnitude at or below this is not invertible.
constexpr double InvertibleDeterminant = 2.9411764705882355e-39;

// A point (u, v) of the source lands on Origin + u x XAxis + v x YAxis.
struct TAffineFrame {
    TFloatPoint Origin;
    TFloatPoint XAxis;
    TFloatPoint YAxis;
    double InvDet = 0;  // reciprocal of the determinant; 0 when not invertible

    bool SameAxes(const TAffineFrame& other) const
    {
        return Origin == other.Origin && XAxis == other.XAxis && YAxis == other.YAxis;
    }
    // Computes InvDet from the axes.
    void Invert();
    bool Invertible() const { return InvDet != 0; }

    void Map(double u, double v, double& x, double& y) const;
    // The inverse; only for an invertible frame.
    void Unmap(double x, double y, double& u, double& v) const;
    // The inverse of a vector (no origin).
    void UnmapVector(double dx, double dy, double& du, double& dv) const;
};

// A coordinate v becomes round(v x 65536 - 0.5) (halves to even), saturated
// to +-2^40 so that stepping from far-away positions cannot overflow.
int64_t ToFixed16(double v);

// The x range the quadrangle's edges cover between y = top and y = bottom:
// an edge crossing the band gives the part inside it, a horizontal edge in
// it its ends, an edge above or below nothing. Corners in order round the
// quadrangle.
TSpan BandSpan(const TFloatPoint (&corners)[4], double top, double bottom);
// The x range of a convex quadrangle on the line y; empty when it misses it.
TSpan CrossSection(const TFloatPoint (&corners)[4], double y);
