// A typed equation's rows evaluated on other threads while the sweep reads the
// rows before them (here with end conditions, where the sweep takes each row on
// its own), and its exact solution evaluated in bulk for the result pass, give the
// bits that evaluating them at once and one point at a time gives.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "finite_difference_newton.h"
#include "typed_equation.h"

namespace {
// The typed equation with its rows evaluated at once, in the caller's passes
// (EquationFormulas' own StartRowStream declines), and its exact values one
// point at a time.
class InPlace final : public EquationFormulas {
public:
    explicit InPlace(const EquationFormulas& typed) : typed_(typed) {}
    void EvaluateRows(const InteriorRows& rows, int first, int last, double* f, double* fy,
                      double* fyp) const override
    {
        typed_.EvaluateRows(rows, first, last, f, fy, fyp);
    }
    void Evaluate(std::size_t count, const double* x, const double* y, const double* yp, double* f, double* fy,
                  double* fyp) const override
    {
        typed_.Evaluate(count, x, y, yp, f, fy, fyp);
    }
    bool HasExact() const override { return typed_.HasExact(); }
    double Exact(double x) const override { return typed_.Exact(x); }
    const EndCondition* Condition(IntervalEnd end) const override { return typed_.Condition(end); }

private:
    const EquationFormulas& typed_;
};

std::vector<std::uint64_t> Bits(const double* values, std::size_t count)
{
    std::vector<std::uint64_t> bits;
    for (std::size_t k = 0; k < count; ++k)
        bits.push_back(std::bit_cast<std::uint64_t>(values[k]));
    return bits;
}

struct Case {
    const char* name;
    formulas::TypedEquationTexts texts;
    int n;
};

class TypedRows : public testing::TestWithParam<Case> {};

const Case kCases[] = {
    {"ExactInRuns", {"(32 + 2x³ - y*y') / 8", "x² + 16/x"}, 140037},
    {"EndConditions", {"abs(y) - 1 + y'/16", "exp(x)/2", "y' = -1/2", "y + 2*y' = 3/8"}, 200003},
    // Not finite from x = 2 on, past the room's rows: EquationFinite stops there
    // while the threads ahead wait for room, and the next step starts afresh.
    {"NotFiniteBeyondTheRoom", {"sqrt(2 - x) * y / 16", ""}, 300001},
};

TEST_P(TypedRows, GiveTheBitsOfRowsAndValuesInPlace)
{
    const Case& c = GetParam();
    const auto typed = formulas::CompileTypedEquation(c.texts);
    ASSERT_TRUE(typed.formulas);
    const InPlace inPlace(*typed.formulas);
    const bool conditions = !c.texts.left.empty();
    BoundaryValueProblem problem{kOwnEquationProblem, c.n, conditions ? 0.0 : 1.0, conditions ? 0.0 : 17.0,
                                 conditions ? 1.0 : 3.0, conditions ? 0.0 : 14.333333333333334};
    FiniteDifferenceNewton ahead, reference;
    problem.formulas = typed.formulas.get();
    ASSERT_TRUE(ahead.Initialise(problem));
    problem.formulas = &inPlace;
    ASSERT_TRUE(reference.Initialise(problem));
    const std::size_t points = static_cast<std::size_t>(c.n) + 2;
    for (int step = 0; step < 3; ++step) {
        const double norm = ahead.Iterate();
        EXPECT_EQ(std::bit_cast<std::uint64_t>(norm), std::bit_cast<std::uint64_t>(reference.Iterate())) << step;
        ASSERT_EQ(Bits(ahead.Approximation(), points), Bits(reference.Approximation(), points)) << step;
        EXPECT_EQ(ahead.EquationFinite(), reference.EquationFinite());
    }

    // The result pass: the exact values in bulk are Exact() at each abscissa.
    std::vector<ResultPoint> bulk, single;
    const double largest = ComputeResultPass(ahead, bulk);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(largest), std::bit_cast<std::uint64_t>(ComputeResultPass(reference, single)));
    ASSERT_EQ(bulk.size(), points);
    for (std::size_t i = 0; i < points; ++i) {
        ASSERT_EQ(std::bit_cast<std::uint64_t>(bulk[i].exact), std::bit_cast<std::uint64_t>(single[i].exact)) << i;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(bulk[i].error), std::bit_cast<std::uint64_t>(single[i].error)) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, TypedRows, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });
}  // namespace
