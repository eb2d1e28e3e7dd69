/*
 * Turns a catalogue entry's defaults into field texts, with a fixed set for the typed equation.
 */
#include "entry_texts.h"

#include "equation_formulas.h"
#include "number_format.h"
#include "problem_catalogue.h"
#include "problem_entries.h"

namespace {
std::string DefaultText(const ProblemDefault& value)
{
    return value.kind == ProblemDefault::Kind::Text ? value.text : FormatFixed(value.number, 15);
}
}  // namespace

EntryTexts DefaultEntryTexts(int entry)
{
    ProblemEntry problem;
    // A number the catalogue does not know gets the same texts as the typed equation.
    if (entry == kOwnEquationProblem || !FindProblemEntry(entry, problem))
        return {"1.5y²", "4/(1+x)²", "20", "0.00000001", "0", "1", "4", "1", "10"};
    // Filled by position, so the order must match EntryTexts.
    return {problem.equationLabel, problem.exactSolutionLabel, DefaultText(problem.n),   DefaultText(problem.tol),
            DefaultText(problem.x0),   DefaultText(problem.xn),        DefaultText(problem.y0), DefaultText(problem.yn),
            DefaultText(problem.itmax)};
}
