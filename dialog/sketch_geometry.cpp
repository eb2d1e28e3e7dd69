/*
 * Turns a series of points into a list of pen moves, lines and texts in fixed pixel coordinates.
 * Both public overloads wrap their storage in accessors and share one template, which draws the
 * axes, finds the ranges, derives a whole-number scale and an offset per axis, and then emits
 * ticks, name and polyline through that one mapping. Conversions to pixels go through the clamping
 * truncation, so extreme values cannot overflow an int.
 */
#include "sketch_geometry.h"

#include <climits>
#include <cmath>

#include "number_format.h"

namespace {
using Kind = DrawOperation::Kind;

void MoveTo(std::vector<DrawOperation>& ops, int x, int y) { ops.push_back({Kind::MoveTo, x, y, {}}); }
void LineTo(std::vector<DrawOperation>& ops, int x, int y) { ops.push_back({Kind::LineTo, x, y, {}}); }
void TextOut(std::vector<DrawOperation>& ops, int x, int y, std::string text)
{
    ops.push_back({Kind::TextOut, x, y, std::move(text)});
}

// The axes; with letters, "y" follows the vertical arrowhead and "x" the horizontal one.
void DrawAxes(std::vector<DrawOperation>& ops, bool letters)
{
    // The shafts cross at (60, 332) and run 5 pixels past the crossing; each arrowhead is a closed
    // triangle that needs its own MoveTo to its tip.
    MoveTo(ops, 60, 125);
    LineTo(ops, 60, 337);
    MoveTo(ops, 60, 115);
    LineTo(ops, 55, 125);
    LineTo(ops, 65, 125);
    LineTo(ops, 60, 115);
    if (letters)
        TextOut(ops, 69, 112, "y");
    MoveTo(ops, 55, 332);
    LineTo(ops, 350, 332);
    MoveTo(ops, 360, 332);
    LineTo(ops, 350, 327);
    LineTo(ops, 350, 336);
    LineTo(ops, 360, 332);
    if (letters)
        TextOut(ops, 350, 310, "x");
}

// trunc(numerator / range), 0 when the quotient is not finite.
int Scale(double numerator, double range)
{
    // A constant series has range 0 and so gets scale 0, which puts its points on the offset
    // alone.
    const double quotient = numerator / range;
    return std::isfinite(quotient) ? TruncateToInt(quotient) : 0;
}
}  // namespace

int TruncateToInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483648.0)
        return INT_MAX;
    // The bound lies one below INT_MIN because -2147483648.5 still truncates to a valid int;
    // casting a value outside the int range would be undefined.
    if (value <= -2147483649.0)
        return INT_MIN;
    return static_cast<int>(value);  // truncates toward zero
}

std::vector<DrawOperation> SketchAxes()
{
    std::vector<DrawOperation> ops;
    DrawAxes(ops, false);
    return ops;
}

namespace {
// x(i) and y(i): the coordinates of point i of the series.
template <class X, class Y>
std::vector<DrawOperation> Sketch(const X& x, const Y& y, std::size_t count, int n, const std::string& problemName)
{
    std::vector<DrawOperation> ops;
    DrawAxes(ops, true);
    // Widened before adding, since n + 1 would overflow for n = INT_MAX. With n = -1 only point 0
    // is drawn.
    long long last = static_cast<long long>(n) + 1;
    if (count == 0 || last < 0)
        return ops;
    if (last > static_cast<long long>(count) - 1)
        last = static_cast<long long>(count) - 1;

    double xmin = x(0), xmax = x(0), ymin = y(0), ymax = y(0);
    for (long long i = 1; i <= last; ++i) {
        // The negated tests also hold when a NaN is compared, so turning them into plain > and <
        // would change the result for such series.
        if (!(xmin < x(i))) xmin = x(i);
        if (!(xmax > x(i))) xmax = x(i);
        if (!(ymin < y(i))) ymin = y(i);
        if (!(ymax > y(i))) ymax = y(i);
    }
    const int sx = Scale(260.0, xmax - xmin);
    const int sy = Scale(170.0, ymax - ymin);
    // Puts the first point at column 85. For x from 0 to 3 the scale is trunc(86.67) = 86, and the
    // last point lands at 85 + 258 = 343.
    const int ox = TruncateToInt(85.0 - static_cast<double>(sx) * x(0));
    // Rows grow downward, so the lowest y sits at row 307 and larger values are subtracted. For y
    // from 2 to 4: sy = 85, oy = 477, rows 307 and 137.
    const int oy = TruncateToInt(static_cast<double>(sy) * ymin + 307.0);
    const double dsx = sx, dsy = sy, dox = ox, doy = oy;
    auto column = [&](double value) { return TruncateToInt(dsx * value + dox); };
    auto row = [&](double value) { return TruncateToInt(doy - dsy * value); };

    // Ticks mark the first and last point, which need not be the extremes.
    for (const double value : {x(0), x(last)}) {
        MoveTo(ops, column(value), 334);
        LineTo(ops, column(value), 328);
        // The shift of 15 is applied before truncating, so that the clamp covers it too.
        TextOut(ops, TruncateToInt(dsx * value + dox - 15.0), 310, FormatFixed(value, 2));
    }
    for (const double value : {y(0), y(last)}) {
        MoveTo(ops, 58, row(value));
        LineTo(ops, 62, row(value));
        TextOut(ops, 64, TruncateToInt(doy - dsy * value - 8.0), FormatFixed(value, 2));
    }
    TextOut(ops, 180, 120, problemName);
    // A line to the pixel where the pen already is draws nothing and moves nothing,
    // so such points are left out but the last: a million points take a few
    // thousand lines.
    int penX = column(x(0)), penY = row(y(0));
    MoveTo(ops, penX, penY);
    for (long long i = 1; i <= last; ++i) {
        const int px = column(x(i)), py = row(y(i));
        if (px == penX && py == penY && i != last)
            continue;
        LineTo(ops, px, py);
        penX = px;
        penY = py;
    }
    return ops;
}
}  // namespace

std::vector<DrawOperation> SketchOperations(const double* x, const double* y, std::size_t count, int n,
                                            const std::string& problemName)
{
    return Sketch([x](long long i) { return x[i]; }, [y](long long i) { return y[i]; }, count, n, problemName);
}

std::vector<DrawOperation> SketchOperations(const std::vector<ResultPoint>& points, int n,
                                            const std::string& problemName)
{
    // May be null for an empty vector; the count of 0 then returns before a point is read.
    const ResultPoint* at = points.data();
    return Sketch([at](long long i) { return at[i].x; }, [at](long long i) { return at[i].computed; }, points.size(),
                  n, problemName);
}
