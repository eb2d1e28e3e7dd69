// Eigenwert: the k-th eigenvalue of entry 6's equation, the parameter being the
// eigenvalue, on N, 2N and 4N steps and extrapolated; its eigenfunction on the N
// steps in BASE_eigen.txt. What it returns, as data (the run engine runs it,
// output/ writes its texts).
#pragma once

#include <string>
#include <vector>

struct EigenvalueOutcome {
    enum class End {
        NotRun,    // refused, or its memory could not be had
        NotFound,  // Newton did not converge on a grid, or found another eigenfunction
        Found,
    };
    End end = End::NotRun;
    int k = 0;
    std::string parameterName;
    int steps = 0;                       // N: the grids have N, 2N and 4N steps
    double values[3] = {0.0, 0.0, 0.0};  // the eigenvalue on each grid
    long long newtonSteps[3] = {0, 0, 0};
    double limit = 0.0, estimate = 0.0;  // EXT3 and |EXT3 - EXT2|
    std::vector<double> x, eigenfunction;  // on N steps, largest magnitude +1
    bool fileWritten = false;            // BASE_eigen.txt
    double milliseconds = 0.0;
    std::vector<std::string> messages;  // to show, in order
};
