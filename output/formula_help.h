// The short help for the formula language of Funktion 6: the tooltip of "DGL :"
// and "Exakt:" and the text that F1 shows. Its samples are data, so that a test
// can hold every one of them against the formula reader.
#pragma once

#include <string>
#include <vector>

struct FormulaHelpNumber {
    std::string text;
    double value;
};

// A formula and what it means, in plain * and parentheses.
struct FormulaHelpReading {
    std::string written, meaning;
};

struct FormulaHelpSamples {
    std::vector<FormulaHelpNumber> numbers;
    std::vector<std::string> names;        // the variables and constants, y' among them
    std::vector<FormulaHelpReading> aliases;   // the same variable written otherwise
    std::vector<std::string> functions;
    std::vector<FormulaHelpReading> synonyms;  // further spellings of functions
    std::vector<FormulaHelpReading> readings;  // how products, powers and signs group
    std::string equation, exactSolution;       // the example
};

const FormulaHelpSamples& HelpSamples();

// The help, UTF-8, lines ending in "\n".
const std::string& FormulaLanguageHelp();
