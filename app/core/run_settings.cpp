/*
 * Converts field texts to typed settings without judging ranges; the limit checks on N come later.
 */
#include "run_settings.h"

#include <algorithm>
#include <cmath>

#include "text_conversion.h"

// Y0 = -12 and Yn = 3 give 12.
double RunSettings::LargestBoundaryValue() const { return std::max(std::fabs(y0), std::fabs(yn)); }

RunSettings ReadRunSettings(int problem, const FieldTexts& fields)
{
    // formulas stays null here, so the caller attaches a typed equation afterwards.
    RunSettings settings;
    settings.problem = problem;
    settings.n = ReadInt(fields.n);
    settings.tol = ReadDouble(fields.tol);
    settings.x0 = ReadDouble(fields.x0);
    settings.xn = ReadDouble(fields.xn);
    settings.y0 = ReadDouble(fields.y0);
    settings.yn = ReadDouble(fields.yn);
    settings.itmax = ReadInt(fields.itmax);
    settings.decimals = ReadInt(fields.komma);
    settings.outputBase = fields.output;
    return settings;
}
