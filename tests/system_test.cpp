// Systems of coupled second-order equations: solutions against exact ones (a
// linear pair with coupled conditions, a nonlinear pair, the clamped and the
// simply supported beam as u'' = v, v'' = q), the orders 2, 4 and 6 of each
// component under Richardson's extrapolation, and a refused system for every
// fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "dense_solve.h"
#include "system_newton.h"
#include "typed_system.h"

namespace {
// What one run of Solve produced. When the texts are refused or the solver cannot start, converged
// stays false and points stays empty, so callers check converged before they index points.
struct Solved {
    bool converged = false;
    std::vector<SystemResultPoint> points;
    double largest = 0.0;  // the largest error over every component
    std::vector<double> largestPerUnknown;
};

// Compiles the texts, iterates Newton's method on n interior points and collects the values and
// errors at every grid point. A refusal is recorded with ADD_FAILURE, which does not stop the
// test, so the function still returns a result.
Solved Solve(const formulas::TypedSystemTexts& texts, int n, double x0, double xn)
{
    Solved solved;
    const formulas::TypedSystemResult compiled = formulas::CompileTypedSystem(texts);
    if (!compiled.formulas) {
        ADD_FAILURE() << "refused: fault " << static_cast<int>(compiled.fault) << " part " << compiled.part << " "
                      << compiled.error.token;
        return solved;
    }
    SystemNewton solver;
    // The solver is handed a raw pointer to the formulas. compiled is declared before the solver
    // in the same scope, so it is destroyed after it.
    if (!solver.Initialise({n, x0, xn, compiled.formulas.get()})) {
        ADD_FAILURE() << "not initialised";
        return solved;
    }
    // Stops as soon as Iterate returns at most 1e-13. After 40 steps without that, converged stays
    // false and the result pass still runs on the last iterate.
    for (int step = 0; step < 40 && !solved.converged; ++step)
        solved.converged = solver.Iterate() <= 1e-13;
    solved.largest = ComputeSystemResultPass(solver, solved.points);
    const int m = solver.Unknowns();
    solved.largestPerUnknown.assign(static_cast<std::size_t>(m), 0.0);
    // Reduces the errors to one maximum per unknown, so that a component with small errors is not
    // hidden behind a larger one.
    for (const SystemResultPoint& point : solved.points)
        for (int k = 0; k < m; ++k)
            solved.largestPerUnknown[static_cast<std::size_t>(k)] =
                std::max(solved.largestPerUnknown[static_cast<std::size_t>(k)], point.error[static_cast<std::size_t>(k)]);
    return solved;
}

struct ExactSystem {
    const char* name;
    formulas::TypedSystemTexts texts;
    double x0, xn;
    double bound;  // of the largest error at n = 39
};

// Names are separated by commas and the parts of the other texts by semicolons. An empty exact
// solution is allowed where a test does not compare with one, and an empty start leaves the start
// approximation out.
formulas::TypedSystemTexts Texts(const char* unknowns, const char* equation, const char* exact, const char* left,
                                 const char* right, const char* start = "")
{
    formulas::TypedSystemTexts texts;
    texts.unknowns = unknowns;
    texts.equation = equation;
    texts.exactSolution = exact;
    texts.left = left;
    texts.right = right;
    texts.start = start;
    return texts;
}

// The exact solutions can be checked by differentiating: in the nonlinear pair u = exp(x) and v =
// exp(-x) give u^2*v = exp(x) = u''. The Richardson test takes its pair from index 1, so a new
// system belongs at the end.
const ExactSystem kExactSystems[] = {
    {"linear pair, coupled conditions",
     Texts("u, v", "v; u", "sin(x); -sin(x)", "u + v = 0; u' - v' = 2", "u - v = 2*sin(1); u' + v' = 0"), 0.0, 1.0,
     1e-3},
    {"nonlinear pair",
     Texts("u, v", "u^2*v; v^2*u", "exp(x); exp(-x)", "u = 1; v' = -1", "u*v = 1; u' = exp(1)",
           "1 + 1.7*x; 1 - 0.6*x"),
     0.0, 1.0, 1e-3},
    {"simply supported beam", Texts("u, v", "v; 1", "(x - 2*x^3 + x^4)/24; (x^2 - x)/2", "u = 0; v = 0", "u = 0; v = 0"),
     0.0, 1.0, 1e-5},
    {"clamped beam", Texts("u, v", "v; 1", "x^2*(1-x)^2/24; (1 - 6*x + 6*x^2)/12", "u = 0; u' = 0", "u = 0; u' = 0"),
     0.0, 1.0, 1e-4},
    {"three unknowns", Texts("a, b, c", "b; c; -a", "sin(x); -sin(x); sin(x)", "a = 0; b' = -1; c' = 1",
                             "a = sin(2); b = -sin(2); c' = cos(2)"),
     0.0, 2.0, 1e-2},
};
}  // namespace

// Each system's error falls by 4 when h is halved and lies below its bound.
TEST(Systems, SolveWithTheirExactSolutionsAndSecondOrder)
{
    for (const ExactSystem& c : kExactSystems) {
        SCOPED_TRACE(c.name);
        // n counts interior points, so 39 and 79 give 40 and 80 intervals and h is halved exactly.
        const Solved coarse = Solve(c.texts, 39, c.x0, c.xn);
        const Solved fine = Solve(c.texts, 79, c.x0, c.xn);
        // ASSERT leaves the whole test, so the systems after a failing one are not tried.
        ASSERT_TRUE(coarse.converged);
        ASSERT_TRUE(fine.converged);
        EXPECT_LT(coarse.largest, c.bound);
        EXPECT_EQ(coarse.points.size(), 41u);
        // Compared without a tolerance: the last point must be the same double as index times step
        // plus x0, and the expression keeps that order of operations.
        EXPECT_EQ(coarse.points.back().x, 40 * ((c.xn - c.x0) / 40) + c.x0);
        // Second order means an error of about c·h², so half the step gives a quarter of the
        // error. The window around 4 leaves room for the higher terms.
        EXPECT_GT(coarse.largest / fine.largest, 3.6);
        EXPECT_LT(coarse.largest / fine.largest, 4.4);
    }
}

// Start's three runs and their extrapolations: orders 2, 4 and 6 for every
// component (the errors at the points of the coarsest grid).
TEST(Systems, RichardsonGivesOrdersTwoFourAndSixPerComponent)
{
    const ExactSystem& pair = kExactSystems[1];
    const int steps = 8;
    std::vector<Solved> runs;
    // 8, 16, 32 and 64 intervals, that is 7, 15, 31 and 63 interior points. The grids are nested,
    // so each coarse point occurs in every run.
    for (const int factor : {1, 2, 4, 8})
        runs.push_back(Solve(pair.texts, factor * steps - 1, pair.x0, pair.xn));
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const std::size_t c = static_cast<std::size_t>(k);
        // The largest error at the coarse points of Y(N·2^r), of EXT1 from two runs
        // and of EXT3 from three, for the starting runs r = 0 and 1.
        double y[4] = {}, ext1[3] = {}, ext3[2] = {};
        for (int i = 0; i <= steps; ++i) {
            double value[4];
            // i << r is the index of coarse point i in run r: point 3 of 8 intervals is point 12
            // of 32, both at x = 3/8.
            for (int r = 0; r < 4; ++r)
                value[r] = runs[static_cast<std::size_t>(r)].points[static_cast<std::size_t>(i << r)].computed[c];
            const double exact = runs[0].points[static_cast<std::size_t>(i)].exact[c];
            double e1[3];
            for (int r = 0; r < 4; ++r)
                y[r] = std::max(y[r], std::fabs(exact - value[r]));
            for (int r = 0; r < 3; ++r) {
                // Cancels the h² term. With an exact value of 1 and errors of 0.04 and 0.01, the
                // values 1.04 and 1.01 give (4.04 - 1.04) / 3 = 1.
                e1[r] = (4.0 * value[r + 1] - value[r]) * 0.3333333333333333;
                ext1[r] = std::max(ext1[r], std::fabs(exact - e1[r]));
            }
            // Cancels the h⁴ term that EXT1 leaves, which falls by 16 per halving: 1.016 and 1.001
            // give (16.016 - 1.016) / 15 = 1. The factor is 1/15.
            for (int r = 0; r < 2; ++r)
                ext3[r] = std::max(ext3[r], std::fabs(exact - (16.0 * e1[r + 1] - e1[r]) * 0.06666666666666667));
        }
        // Each ratio compares neighbouring runs, so order p shows as 2^p: 4 for the plain values
        // and 16 for EXT1.
        EXPECT_NEAR(y[0] / y[1], 4.0, 0.4);
        EXPECT_NEAR(y[1] / y[2], 4.0, 0.4);
        EXPECT_NEAR(ext1[0] / ext1[1], 16.0, 3.0);
        EXPECT_NEAR(ext1[1] / ext1[2], 16.0, 3.0);
        // Order 6 would give 64. Only a lower limit is asked for here, and the next line compares
        // EXT3 with EXT1 from the same starting run.
        EXPECT_GT(ext3[0] / ext3[1], 40.0);
        EXPECT_LT(ext3[0], ext1[0] / 40.0);
    }
}

// Every fault of a system's texts is refused with what and where.
TEST(Systems, AreRefusedForEveryFault)
{
    using formulas::FormulaField;
    using formulas::SystemFault;
    // part counts from 1 and names the faulty part or name; 0 means that the fault concerns the
    // text as a whole, such as a wrong number of parts. Faults in the list of names are reported
    // under the Equation field.
    const struct {
        const char* name;
        formulas::TypedSystemTexts texts;
        SystemFault fault;
        FormulaField field;
        std::size_t part;
        const char* token;
    } cases[] = {
        {"a part missing", Texts("u, v", "v", "", "u = 0; v = 0", "u = 0; v = 0"), SystemFault::PartsMissing,
         FormulaField::Equation, 0, ""},
        {"a part too many", Texts("u, v", "v; u; 1", "", "u = 0; v = 0", "u = 0; v = 0"), SystemFault::PartsMissing,
         FormulaField::Equation, 0, ""},
        {"an empty part", Texts("u, v", "v; ", "", "u = 0; v = 0", "u = 0; v = 0"), SystemFault::Formula,
         FormulaField::Equation, 2, ""},
        {"one condition of two", Texts("u, v", "v; u", "", "u = 0", "u = 0; v = 0"), SystemFault::PartsMissing,
         FormulaField::LeftCondition, 0, ""},
        {"no conditions at Xn", Texts("u, v", "v; u", "", "u = 0; v = 0", ""), SystemFault::ConditionsMissing,
         FormulaField::RightCondition, 0, ""},
        {"a condition without an unknown", Texts("u, v", "v; u", "", "u = 0; 1 = 2", "u = 0; v = 0"),
         SystemFault::Formula, FormulaField::LeftCondition, 2, ""},
        {"an unknown not named", Texts("u, v", "v; w", "", "u = 0; v = 0", "u = 0; v = 0"), SystemFault::Formula,
         FormulaField::Equation, 2, "w"},
        {"y when it is not named", Texts("u, v", "y; u", "", "u = 0; v = 0", "u = 0; v = 0"), SystemFault::Formula,
         FormulaField::Equation, 1, "y"},
        {"the derivative of no unknown", Texts("u, v", "v; u + w'", "", "u = 0; v = 0", "u = 0; v = 0"),
         SystemFault::Formula, FormulaField::Equation, 2, "w'"},
        {"an unknown in an exact solution", Texts("u, v", "v; u", "x; v", "u = 0; v = 0", "u = 0; v = 0"),
         SystemFault::Formula, FormulaField::ExactSolution, 2, "v"},
        {"a name twice", Texts("u, u", "u; u", "", "u = 0; u = 0", "u = 0; u = 0"), SystemFault::NameTwice,
         FormulaField::Equation, 2, "u"},
        {"x as a name", Texts("u, x", "x; u", "", "u = 0; x = 0", "u = 0; x = 0"), SystemFault::NameNotAllowed,
         FormulaField::Equation, 2, "x"},
        {"a function's name", Texts("sin, v", "v; v", "", "v = 0; v = 0", "v = 0; v = 0"),
         SystemFault::NameNotAllowed, FormulaField::Equation, 1, "sin"},
        {"an empty name", Texts("u, , v", "v; u; u", "", "u = 0; v = 0; u = 1", "u = 0; v = 0; u = 1"),
         SystemFault::NameNotAllowed, FormulaField::Equation, 2, ""},
        {"no names", Texts("", "v; u", "", "u = 0; v = 0", "u = 0; v = 0"), SystemFault::NoUnknowns,
         FormulaField::Equation, 0, ""},
        {"nine unknowns", Texts("a, b, c, d, f, g, k, m, p", "a;a;a;a;a;a;a;a;a", "", "a=0", "a=0"),
         SystemFault::TooManyUnknowns, FormulaField::Equation, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const formulas::TypedSystemResult result = formulas::CompileTypedSystem(c.texts);
        EXPECT_FALSE(result.formulas);
        EXPECT_EQ(result.fault, c.fault);
        EXPECT_EQ(result.field, c.field);
        EXPECT_EQ(result.part, c.part);
        // The offending text comes from two places: a Formula fault carries it in error.token, the
        // other faults in name. For "a name twice" that is name = "u", for "an unknown not named"
        // error.token = "w".
        EXPECT_EQ(result.fault == SystemFault::Formula ? result.error.token : result.name, c.token);
    }
}

// One block Newton step against a dense reference written from the equations:
// the residual (m conditions and m ghost rows at each end, the interior rows),
// its Jacobian by central differences, a dense solve; for value, slope, coupled
// and nonlinear conditions.
TEST(Systems, BlockNewtonStepSolvesTheDenseSystem)
{
    using Ends = std::function<std::vector<double>(const double* u, const double* s)>;
    // The right-hand sides of u'' and v'' written by hand, with u[0], u[1] for u, v and s[0], s[1]
    // for their slopes. They must stay the same equations as the text compiled below, or the
    // reference solves another problem.
    const auto f = [](double x, const double* u, const double* s) {
        return std::vector<double>{u[1] + 0.2 * u[0] * s[1], -u[0] + std::sin(x) * s[0]};
    };
    // gLeft and gRight restate the condition texts as left side minus right side, so they are zero
    // where the condition holds. A text and its function have to be changed together.
    const struct {
        const char* name;
        const char *left, *right;
        Ends gLeft, gRight;
    } cases[] = {
        {"values", "u = 0.1; v = 0.2", "u = 0.3; v = -0.1",
         [](const double* u, const double*) { return std::vector<double>{u[0] - 0.1, u[1] - 0.2}; },
         [](const double* u, const double*) { return std::vector<double>{u[0] - 0.3, u[1] + 0.1}; }},
        {"slopes and coupled", "u' = 1; u + v = 0.5", "u' - v' = 0; v = 1",
         [](const double* u, const double* s) { return std::vector<double>{s[0] - 1.0, u[0] + u[1] - 0.5}; },
         [](const double* u, const double* s) { return std::vector<double>{s[0] - s[1], u[1] - 1.0}; }},
        {"nonlinear", "exp(u') + v = 2; u*v' = 0.1", "u + v^3 = 1; v' + u'*u' = 1",
         [](const double* u, const double* s) { return std::vector<double>{std::exp(s[0]) + u[1] - 2.0, u[0] * s[1] - 0.1}; },
         [](const double* u, const double* s) {
             return std::vector<double>{u[0] + u[1] * u[1] * u[1] - 1.0, s[1] + s[0] * s[0] - 1.0};
         }},
    };
    // This small grid gives 2·(5 + 4) = 18 unknowns: two slopes at each end and two values at each
    // of the 7 points.
    const int n = 5, m = 2;
    const double x0 = 0.0, xn = 1.0, h = (xn - x0) / (n + 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The start values are neither constant nor a solution, so the products in the equations
        // contribute to the Jacobian at the point where the step is taken.
        formulas::TypedSystemTexts texts = Texts("u, v", "v + 0.2*u*v'; -u + sin(x)*u'", "", c.left, c.right,
                                                 "0.5 + x; 1 - x*x");
        const auto compiled = formulas::CompileTypedSystem(texts);
        ASSERT_TRUE(compiled.formulas) << compiled.error.token;
        SystemNewton solver;
        ASSERT_TRUE(solver.Initialise({n, x0, xn, compiled.formulas.get()}));
        // The unknowns: s0, y0, y1 ... yn, y_{n+1}, s_{n+1}, m values each.
        std::vector<double> z;
        // Read before Iterate, because the step must be linearised about the start values. The
        // order built here is the one that residual unpacks and the final comparison walks
        // through.
        for (int k = 0; k < m; ++k)
            z.push_back(solver.EndSlope(IntervalEnd::Left, k));
        for (int i = 0; i <= n + 1; ++i)
            for (int k = 0; k < m; ++k)
                z.push_back(solver.Value(i, k));
        for (int k = 0; k < m; ++k)
            z.push_back(solver.EndSlope(IntervalEnd::Right, k));
        const std::vector<double> start = z;
        solver.Iterate();

        // Evaluates all 18 equations at a vector laid out like z. With m = 2 the left slopes are
        // at 0, the values of point i at 2 + 2i, and the right slopes at 16.
        const auto residual = [&](const std::vector<double>& v) {
            const double* s0 = v.data();
            const auto y = [&](int i) { return v.data() + m + i * m; };
            const double* sn = v.data() + m + (n + 2) * m;
            std::vector<double> r = c.gLeft(y(0), s0);
            const std::vector<double> f0 = f(x0, y(0), s0);
            // The equation is also required at the end point itself, where the central difference
            // needs a neighbour outside the interval. Setting (y1 - y_{-1}) / 2h = s0 supplies
            // that neighbour from the end slope.
            for (int k = 0; k < m; ++k)  // the ghost y_{-1} = y1 - 2h·s0
                r.push_back(h * h * f0[k] - ((y(1)[k] - 2 * h * s0[k]) - 2 * y(0)[k] + y(1)[k]));
            // Inside, the slope is no unknown of its own but the central difference of the
            // neighbours. Each row is h² times the equation, with y'' replaced by the second
            // difference.
            for (int i = 1; i <= n; ++i) {
                double slope[m];
                for (int k = 0; k < m; ++k)
                    slope[k] = (y(i + 1)[k] - y(i - 1)[k]) / (2 * h);
                const std::vector<double> fi = f(x0 + i * h, y(i), slope);
                for (int k = 0; k < m; ++k)
                    r.push_back(h * h * fi[k] - (y(i - 1)[k] - 2 * y(i)[k] + y(i + 1)[k]));
            }
            const std::vector<double> fn = f(xn, y(n + 1), sn);
            for (int k = 0; k < m; ++k)  // the ghost y_{n+2} = y_n + 2h·s
                r.push_back(h * h * fn[k] - (y(n)[k] - 2 * y(n + 1)[k] + (y(n)[k] + 2 * h * sn[k])));
            for (const double g : c.gRight(y(n + 1), sn))
                r.push_back(g);
            return r;
        };
        std::vector<double> rhs = residual(start);
        const std::size_t size = start.size();
        // 2 conditions and 2 ghost rows at each end plus 10 interior rows make 18 equations, as
        // many as unknowns, so the matrix is square.
        ASSERT_EQ(rhs.size(), size);
        DenseMatrix jacobian(size, std::vector<double>(size));
        // Column j holds the change of every residual when unknown j alone moves by 1e-6 either
        // way, hence the division by 2e-6.
        for (std::size_t j = 0; j < size; ++j) {
            std::vector<double> up = start, down = start;
            up[j] += 1e-6;
            down[j] -= 1e-6;
            const std::vector<double> rUp = residual(up), rDown = residual(down);
            for (std::size_t i = 0; i < size; ++i)
                jacobian[i][j] = (rUp[i] - rDown[i]) / 2e-6;
        }
        // Newton's step solves J·dz = -r. SolveDense leaves the solution in rhs, which from here
        // on holds the reference corrections.
        for (double& value : rhs)
            value = -value;
        SolveDense(jacobian, rhs);
        // k is not reset between the three loops: it runs over 0 to 1 for the left slopes, 2 to 15
        // for the values and 16 to 17 for the right slopes.
        std::size_t k = 0;
        // Absolute for small references and relative for large ones: 1e-7 at 0, 4e-7 at 3.
        const auto near = [](double value, double reference) {
            return std::fabs(value - reference) <= 1e-7 * (1.0 + std::fabs(reference));
        };
        // For the end slopes the step is taken as the value after Iterate minus the saved start
        // value; for the grid points Correction gives it directly.
        for (int j = 0; j < m; ++j, ++k)
            EXPECT_PRED2(near, solver.EndSlope(IntervalEnd::Left, j) - start[k], rhs[k]) << "s0 " << j;
        for (int i = 0; i <= n + 1; ++i)
            for (int j = 0; j < m; ++j, ++k)
                EXPECT_PRED2(near, solver.Correction(i, j), rhs[k]) << "point " << i << " unknown " << j;
        for (int j = 0; j < m; ++j, ++k)
            EXPECT_PRED2(near, solver.EndSlope(IntervalEnd::Right, j) - start[k], rhs[k]) << "sn " << j;
    }
}
