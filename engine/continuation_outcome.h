// Fortsetzung: the solution curve of a typed equation's parameter, followed from A
// towards B by pseudo-arclength continuation through its turning points. What it
// returns, as data (the run engine runs it, output/ writes its texts).
//
// A client builds its settings as for Berechne (entry 6, the formulas compiled
// with the parameter named) and adds the parameter's name and the range with
// AddContinuationSettings (exercise/exercise_settings.h) from the texts of
// "Parameter" and "Fortsetzung"; then RunEngine::AdmitContinuation and
// RunEngine::Continue, whose outcome stays as RunEngine::LastContinuation(). The
// curve's last point is at A or B itself when the parameter left the range
// (End::LeftRange); a turning point is listed apart, not as a point.
#pragma once

#include <string>
#include <vector>

#include "curve_point.h"
#include "run_settings.h"

struct ContinuationOutcome {
    enum class End {
        NotRun,           // refused, or its memory could not be had
        StartFailed,      // Newton did not converge at the starting value A
        LeftRange,        // the parameter left [A, B] (the normal end)
        StepLimit,        // the curve was followed for the largest number of points
        CorrectorFailed,  // the step size fell below its least value
    };
    End end = End::NotRun;
    std::string parameterName;
    ContinuationRange range;
    int interiorPoints = 0;
    std::vector<CurvePoint> points;
    std::vector<TurningPoint> turningPoints;
    bool fileWritten = false;  // BASE_fortsetzung.txt
    double milliseconds = 0.0;
    std::vector<std::string> messages;  // to show, in order
};
