// Symbolic expressions compiled into a short program of double operations that
// runs over blocks of points: each instruction loops over the block, so the
// dispatch costs once per block and the loops vectorise. Common subexpressions of
// all outputs are computed once; every subexpression without a variable is folded
// into a constant at compile time, with the same operations as at run time. The
// terms of sums and products are taken in an order of their structure, so that a
// formula compiles to the same program in every program start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <ginac/ginac.h>

#include "formula_parser.h"

// Where the loader picks a function's variant by the processor (GCC on x86-64 ELF),
// loops over blocks come in an AVX2 variant too: the same IEEE operations, four
// doubles at a time (no fused multiply-add: AVX2 alone has none).
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__ELF__)
#define KOVRANE_BLOCK_VARIANTS __attribute__((target_clones("avx2", "default")))
#else
#define KOVRANE_BLOCK_VARIANTS
#endif

namespace formulas {

// Points per block of a run.
inline constexpr std::size_t kBlockPoints = 128;
// The most instructions a program may have.
inline constexpr std::size_t kMaxInstructions = 20000;

class CompiledProgram {
public:
    enum class Op : std::uint8_t {
        Add, Sub, Mul, Div, Neg, Pow, Sqrt,
        Sin, Cos, Tan, Asin, Acos, Atan, Sinh, Cosh, Tanh, Exp, Log, Abs, Sign,
    };
    // An instruction whose result is an output read by no later instruction writes
    // straight into that output's array.
    static constexpr std::uint8_t kNoOutput = 0xFF;
    struct Instruction {
        Op op;
        std::uint8_t output = kNoOutput;
        std::uint32_t result, a, b;  // operand slots (b unused by one-operand ops)
    };

    // The outputs as functions of x, y and yp. Throws std::length_error when the
    // program would exceed kMaxInstructions.
    CompiledProgram(const std::vector<GiNaC::ex>& outputs, const FormulaSymbols& symbols);

    // Registers a run needs (after the inputs: 0, 1, 2 are x, y, yp, then the extra ones).
    std::size_t Slots() const { return slots_; }
    std::size_t Instructions() const { return code_.size(); }
    // The work of a point in additions' worth (a division or a square root counts
    // 4, a power or another function 40), for dividing a run among threads.
    double CostPerPoint() const;

    // Room for one thread's runs: the constants in place.
    std::vector<double> NewWorkspace() const;
    // The value of the parameter (compiled as an input, FormulaSymbols::
    // parameterAsInput) in the runs on `workspace` from now on.
    void SetParameter(std::vector<double>& workspace, double value) const;

    // Runs the program over `count` <= kBlockPoints points; outputs[k] receives
    // output k. `y` and `yp` may be null when the outputs use only x. The outputs
    // lie apart from each other and from the inputs.
    void Run(std::size_t count, const double* x, const double* y, const double* yp, double* const* outputs,
             std::vector<double>& workspace) const;
    // The same with the further inputs of FormulaSymbols::extraInputs: extra[k]
    // holds input k's values at the points.
    void Run(std::size_t count, const double* x, const double* y, const double* yp, const double* const* extra,
             double* const* outputs, std::vector<double>& workspace) const;

private:
    template <class Count>
    void Execute(Count count, const double* x, const double* y, const double* yp, const double* const* extra,
                 double* const* outputs, double* base) const;

    std::vector<Instruction> code_;
    std::vector<std::pair<std::uint32_t, double>> constants_;  // slot, value
    std::vector<std::uint32_t> outputs_;                      // slot of each output
    std::vector<char> written_;                               // whether an instruction writes it in place
    std::size_t slots_ = 3;
    std::size_t inputs_ = 3;  // x, y, yp and the extra inputs
    std::uint32_t parameterSlot_ = 0;  // 0: the program does not read the parameter
};

}  // namespace formulas
