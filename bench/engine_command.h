// Berechne and Start without a window: a fresh run engine admits and runs the
// command for problem 1's default fields with N = n, as the dialog reads them.
#pragma once

#include <string>

enum class EngineCommand { Compute, Extrapolate };

// True when the command wrote its files (base.txt, or base_1/2/3.txt).
bool RunEngineCommand(EngineCommand command, int n, const std::string& base);
