// What GnuPG returns, as data (the CSV of a solution returns the same).
#pragma once

#include <string>
#include <vector>

// GnuPG: the plot script for the three extrapolation files, and its log line.
struct PlotScriptOutcome {
    bool written = false;
    std::vector<std::string> messages;
};
