/*
 * Builds the German help for the formula language out of one set of sample data, so that the text
 * shows the same samples a caller can read through HelpSamples. FormulaLanguageHelp runs BuildHelp
 * on its first call, which in turn creates the samples. Both results are function-local statics,
 * so later calls return references to the same objects.
 */
#include "formula_help.h"

namespace {
std::string Joined(const std::vector<std::string>& words, const char* separator)
{
    std::string text;
    // The separator depends on the text so far and not on the index, so an empty first word would
    // get none after it.
    for (const std::string& word : words)
        text += (text.empty() ? "" : separator) + word;
    return text;
}

// The readings three to a line, each line indented.
std::string Readings(const std::vector<FormulaHelpReading>& readings)
{
    std::string text;
    // Item 0 gets the indent, items 3, 6 and so on a comma, a line break and the indent, the rest
    // a comma. Four readings thus give three on the first line and one on the second; an empty
    // list gives a bare line break.
    for (std::size_t i = 0; i < readings.size(); ++i)
        text += (i % 3 == 0 ? (i == 0 ? "   " : ",\n   ") : ", ") + readings[i].written + " ist " + readings[i].meaning;
    return text + "\n";
}

std::string BuildHelp()
{
    const FormulaHelpSamples& s = HelpSamples();
    std::vector<std::string> numbers;
    for (const FormulaHelpNumber& number : s.numbers)
        numbers.push_back(number.text);
    std::string help = "Formelsprache von Funktion 6 (eigene), unten in der Liste\n\n";
    help += "DGL: die rechte Seite f(x, y, y') von y'' = f(x, y, y')\n";
    help += "Exakt: die exakte Lösung y(x), nur mit x; leer heißt: keine\n\n";
    help += "Zahlen: " + Joined(numbers, "   ") + "\n";
    help += "   Komma zwischen Ziffern: Dezimalkomma; e oder E vor Ziffern: Exponent\n";
    help += "Namen: " + Joined(s.names, "  ") + "\n";
    help += Readings(s.aliases);
    help += "Rechenzeichen: + - * / ^ und Klammern, ² und ³ als Potenzen\n";
    help += "   · und × wie *, − wie -\n";
    help += Readings(s.readings);
    // Rounded up, so an odd count puts the extra function on the first line: 14 give 7 and 7, 15
    // would give 8 and 7.
    const std::size_t half = (s.functions.size() + 1) / 2;
    help += "Funktionen: " + Joined({s.functions.begin(), s.functions.begin() + half}, " ") + "\n";
    help += "   " + Joined({s.functions.begin() + half, s.functions.end()}, " ") + "\n";
    help += Readings(s.synonyms);
    help += "   log ist der natürliche Logarithmus\n\n";
    help += "Beispiel (die Aufgabe von Funktion 1):\n";
    help += "   DGL   " + s.equation + "\n";
    help += "   Exakt   " + s.exactSolution + "\n\n";
    help += "F1 zeigt diese Hilfe.\n";
    return help;
}
}  // namespace

const FormulaHelpSamples& HelpSamples()
{
    // The values follow the order of the struct's fields. Aliases, synonyms and readings have the
    // same type, so swapping two of these lists would still compile and print them under the wrong
    // heading.
    static const FormulaHelpSamples samples{
        {{"2", 2}, {"0.5", 0.5}, {"0,5", 0.5}, {".25", 0.25}, {"1e-3", 1e-3}, {"2.5E+4", 2.5e4}},
        {"x", "y", "y'", "pi", "e"},
        {{"yp", "y'"}, {"y(x)", "y"}, {"y'(x)", "y'"}, {"π", "pi"}},
        {"sin", "cos", "tan", "asin", "acos", "atan", "sinh", "cosh", "tanh", "exp", "log", "log10", "sqrt", "abs"},
        {{"ln(x)", "log(x)"}, {"arcsin(x)", "asin(x)"}, {"arccos(x)", "acos(x)"}, {"arctan(x)", "atan(x)"}},
        {{"2x³", "2*x^3"}, {"3(x+1)", "3*(x+1)"}, {"1/2x", "x/2"}, {"-x^2", "-(x^2)"}, {"2^-x", "2^(-x)"},
         {"2e", "2*e"}, {"2e-x", "2*e - x"}},
        "(32 + 2x³ - y*y') / 8",
        "x² + 16/x",
    };
    return samples;
}

const std::string& FormulaLanguageHelp()
{
    static const std::string help = BuildHelp();
    return help;
}
