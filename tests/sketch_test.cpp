/*
 * Checks the sketch of a computed function as a list of drawing operations, compared in content
 * and order with lists built from fixed pixel numbers. The geometry tests hand short series
 * straight to SketchOperations; the dialog test reaches the drawing through the window's buttons
 * and reads back what was painted. AxesWithLetters is the part that stays when there is nothing to
 * plot, and Sketch appends the rest to it in painting order.
 */
#include <gtest/gtest.h>

#include <climits>

#include "sketch_geometry.h"
#include "dialog_test_support.h"

namespace {
using Kind = DrawOperation::Kind;
DrawOperation M(int x, int y) { return {Kind::MoveTo, x, y, {}}; }
DrawOperation L(int x, int y) { return {Kind::LineTo, x, y, {}}; }
DrawOperation T(int x, int y, std::string text) { return {Kind::TextOut, x, y, std::move(text)}; }

std::vector<DrawOperation> AxesWithLetters()
{
    return {M(60, 125), L(60, 337), M(60, 115), L(55, 125), L(65, 125), L(60, 115), T(69, 112, "y"),
            M(55, 332), L(350, 332), M(360, 332), L(350, 327), L(350, 336), L(360, 332), T(350, 310, "x")};
}

// The axes, the ticks and values at both ends, the name, then the curve.
std::vector<DrawOperation> Sketch(int firstColumn, int lastColumn, const std::string& firstX, int lastTextX,
                                  const std::string& lastX, int firstRow, int lastRow, const std::string& firstY,
                                  const std::string& lastY, std::vector<std::pair<int, int>> curve)
{
    std::vector<DrawOperation> ops = AxesWithLetters();
    ops.insert(ops.end(), {M(firstColumn, 334), L(firstColumn, 328), T(firstColumn - 15, 310, firstX),
                           M(lastColumn, 334), L(lastColumn, 328), T(lastTextX, 310, lastX),
                           M(58, firstRow), L(62, firstRow), T(64, firstRow - 8, firstY),
                           M(58, lastRow), L(62, lastRow), T(64, lastRow - 8, lastY), T(180, 120, "Funktion 1")});
    // Needs at least one curve point; a single one gives a MoveTo with no line after it, as in the
    // N = -1 case.
    ops.push_back(M(curve[0].first, curve[0].second));
    for (std::size_t i = 1; i < curve.size(); ++i)
        ops.push_back(L(curve[i].first, curve[i].second));
    return ops;
}
}  // namespace

TEST(SketchGeometry, WorkedExamplesAndEdgeCases)
{
    // In the first example x spans 260 pixels from column 85 and y 170 pixels upwards from row
    // 307: 0.25 lies 42.5 above it, and 264.5 is cut to 264. In "truncations" the scale is cut
    // too: 260 / 3 becomes 86, so the columns are 85, 171, 257 and 343 instead of ending at 345.
    const struct {
        const char* name;
        std::vector<double> x, y;
        int n;
        std::vector<DrawOperation> expected;
    } cases[] = {
        {"first example", {0, 0.5, 1}, {0, 0.25, 1}, 1,
         Sketch(85, 345, "0.00", 330, "1.00", 307, 137, "0.00", "1.00", {{85, 307}, {215, 264}, {345, 137}})},
        {"truncations", {0, 1, 2, 3}, {0.3, 0.5, 0.6, 0.7}, 2,
         Sketch(85, 343, "0.00", 328, "3.00", 306, 136, "0.30", "0.70", {{85, 306}, {171, 221}, {257, 179}, {343, 136}})},
        {"flat", {0, 0.5, 1}, {2, 2, 2}, 1,
         Sketch(85, 345, "0.00", 330, "1.00", 307, 307, "2.00", "2.00", {{85, 307}, {215, 307}, {345, 307}})},
        {"equal abscissae", {1, 1, 1}, {0, 0.5, 1}, 1,
         Sketch(85, 85, "1.00", 70, "1.00", 307, 137, "0.00", "1.00", {{85, 307}, {85, 222}, {85, 137}})},
        {"descending", {2, 1.5, 1}, {0, 0.5, 1}, 1,
         Sketch(85, -175, "2.00", -190, "1.00", 307, 137, "0.00", "1.00", {{85, 307}, {-45, 222}, {-175, 137}})},
        {"N smaller than the run's", {0, 0.5, 1, 9}, {0, 0.25, 1, 5}, 1,
         Sketch(85, 345, "0.00", 330, "1.00", 307, 137, "0.00", "1.00", {{85, 307}, {215, 264}, {345, 137}})},
        {"N larger than the series holds", {0, 0.5, 1}, {0, 0.25, 1}, 40,
         Sketch(85, 345, "0.00", 330, "1.00", 307, 137, "0.00", "1.00", {{85, 307}, {215, 264}, {345, 137}})},
        {"N = -1: point 0 alone", {0, 0.5, 1}, {0, 0.25, 1}, -1,
         Sketch(85, 85, "0.00", 70, "0.00", 307, 307, "0.00", "0.00", {{85, 307}})},
        {"N below -1: axes and letters", {0, 0.5, 1}, {0, 0.25, 1}, -2, AxesWithLetters()},
        {"no series", {}, {}, 3, AxesWithLetters()},
    };
    // Points 0 to n + 1 are expected, as far as the series goes: n = 1 takes three and leaves out
    // a fourth, n = 40 takes the three there are.
    for (const auto& c : cases)
        EXPECT_EQ(SketchOperations(c.x.data(), c.y.data(), c.x.size(), c.n, "Funktion 1"), c.expected) << c.name;
}

// Scales and pixels beyond 32 bits are clamped, never undefined.
TEST(SketchGeometry, TinyRangesClampToTheIntRange)
{
    // The difference of 1e-9 makes the scale about 260 / 1e-9 = 2.6e11, far above INT_MAX.
    const double x[] = {1000, 1000 + 1e-9}, y[] = {1000, 1000 + 1e-9};
    const auto ops = SketchOperations(x, y, 2, 0, "Funktion 1");
    // Rows count downwards, so the larger y goes to INT_MIN while the larger x goes to INT_MAX.
    EXPECT_EQ(ops.back(), L(INT_MAX, INT_MIN));
    EXPECT_EQ(TruncateToInt(-2.9), -2);
    EXPECT_EQ(TruncateToInt(1e300), INT_MAX);
    EXPECT_EQ(TruncateToInt(-1e300), INT_MIN);
}

TEST(SketchDialog, DrawPaintsTheSketchOnceAndKeepsTheSeries)
{
    DialogFixture f;
    f.window.Repaint();
    EXPECT_EQ(f.window.paintsInOnPaint.back(), SketchAxes());

    f.Type(IDC_OUTPUT, f.Base());
    f.Type(IDC_N, "3");
    // In this dialog IDCANCEL starts the run, after which Draw must be enabled.
    f.window.Click(IDCANCEL);
    ASSERT_TRUE(f.DrawEnabled());
    f.window.Click(IDC_DRAW);
    ASSERT_EQ(f.window.paintsNow.size(), 1u);
    const std::vector<DrawOperation> sketch = f.window.paintsNow[0];
    // 14 operations for axes and letters, 13 for ticks, values and name, and 5 for the curve's
    // points 0 to 4 with N = 3; so the name sits sixth from the end.
    EXPECT_EQ(sketch.size(), AxesWithLetters().size() + 13 + 5);
    EXPECT_EQ(sketch[sketch.size() - 6], T(180, 120, "Funktion 1"));
    f.window.Click(IDC_DRAW);
    EXPECT_EQ(f.window.paintsNow[1], sketch) << "a second Draw draws the same sketch";
    f.window.Repaint();
    EXPECT_EQ(f.window.paintsInOnPaint.back(), SketchAxes()) << "later paints show the axes alone";

    // A run whose file could not be written: Draw is enabled, but draws no values.
    f.Type(IDC_OUTPUT, f.folder.File("fehlt/x"));
    f.window.Click(IDCANCEL);
    ASSERT_TRUE(f.DrawEnabled());
    f.window.Click(IDC_DRAW);
    // Nothing of the earlier run's series may remain: no ticks, values, name or curve.
    EXPECT_EQ(f.window.paintsNow.back(), AxesWithLetters());
}
