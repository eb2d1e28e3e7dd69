// Reading and writing exercise files: keys and values as a file gives them, the
// defaults of what it leaves out, and a saved file that reads back to its bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "exercise_settings.h"
#include "entry_texts.h"
#include "exercise_file.h"

namespace {
Exercise Parsed(const std::string& text)
{
    const ExerciseReading reading = ParseExercise(text);
    EXPECT_TRUE(reading.exercise) << "line " << reading.refusal.line << ": " << reading.refusal.reason;
    return reading.exercise.value_or(Exercise());
}
}  // namespace

// The key ends at the first "="; blanks, CR line ends, comments, blank lines and a
// byte order mark are no part of any value.
TEST(ExerciseFile, ReadsKeysValuesAndLines)
{
    const Exercise exercise = Parsed("\xEF\xBB\xBF# Aufgabe 3\r\n\r\nFunktion = 6\r\n  DGL=  y'^2 - y \t\r\n"
                                     "   # Randbedingung\nLinks = y' = -1\nAusgabe = c:\\a = b # kein Kommentar\nN =");
    EXPECT_EQ(exercise.problem, 6);
    EXPECT_EQ(exercise[ExerciseKey::Dgl], "y'^2 - y");
    EXPECT_EQ(exercise.Line(ExerciseKey::Dgl), 4);
    EXPECT_EQ(exercise[ExerciseKey::Links], "y' = -1");
    EXPECT_EQ(exercise.Line(ExerciseKey::Links), 6);
    EXPECT_EQ(exercise[ExerciseKey::Ausgabe], "c:\\a = b # kein Kommentar");
    EXPECT_EQ(exercise[ExerciseKey::N], "");
    EXPECT_EQ(exercise.Line(ExerciseKey::N), 8);
    EXPECT_EQ(exercise.Line(ExerciseKey::Tol), 0);
}

// What a file leaves out is what the dialog shows for its entry; DGL alone picks
// entry 6, whose first exact solution belongs to its first equation only.
TEST(ExerciseFile, FillsInTheEntrysDefaults)
{
    const EntryTexts two = DefaultEntryTexts(2), own = DefaultEntryTexts(6);
    struct Case {
        const char* text;
        int problem;
        std::string dgl, exact, n;
    };
    const Case cases[] = {
        {"", 1, "", "", DefaultEntryTexts(1).n},
        {"Funktion = 2\n", 2, "", "", two.n},
        {"Funktion = 6\n", 6, own.dgl, own.exact, own.n},
        {"Funktion = 6\nExakt = x\n", 6, own.dgl, "x", own.n},
        {"DGL = y\n", 6, "y", "", own.n},
        {"DGL = y\nExakt = exp(x)\nN = 7\n", 6, "y", "exp(x)", "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Exercise exercise = Parsed(c.text);
        EXPECT_EQ(exercise.problem, c.problem);
        EXPECT_EQ(exercise[ExerciseKey::Dgl], c.dgl);
        EXPECT_EQ(exercise[ExerciseKey::Exakt], c.exact);
        EXPECT_EQ(exercise[ExerciseKey::N], c.n);
        EXPECT_EQ(exercise[ExerciseKey::Komma], "5");
        EXPECT_EQ(exercise[ExerciseKey::Ausgabe], "d:\\kovrane");
        EXPECT_EQ(exercise[ExerciseKey::Genauigkeit], "");
    }
}

// A written file lists every key of its entry in the table's order; reading it
// gives the same settings and writing them again the same bytes.
TEST(ExerciseFile, WrittenFileReadsBackToTheSameBytes)
{
    Exercise typed = DefaultExercise(6);
    typed[ExerciseKey::Dgl] = "-lambda*exp(y)";
    typed[ExerciseKey::Exakt] = "";
    typed[ExerciseKey::Links] = "y' = 0";
    typed[ExerciseKey::Parameter] = "lambda = 1";
    typed[ExerciseKey::Fortsetzung] = "0 bis 3.5";
    typed[ExerciseKey::Ausgabe] = "Ergebnisse/bratu";
    Exercise builtIn = DefaultExercise(4);
    builtIn[ExerciseKey::N] = "40";
    builtIn[ExerciseKey::Genauigkeit] = "1e-6";

    const std::string typedText = ExerciseText(typed);
    EXPECT_EQ(typedText, "Funktion = 6\nDGL = -lambda*exp(y)\nExakt =\nX0 = 0\nXn = 1\nY0 = 4\nYn = 1\nN = 20\n"
                         "TOL = 0.00000001\nITMAX = 10\nKomma = 5\nAusgabe = Ergebnisse/bratu\nLinks = y' = 0\n"
                         "Rechts =\nStartnäherung =\nParameter = lambda = 1\nFortsetzung = 0 bis 3.5\n"
                         "Genauigkeit =\n");
    Exercise branching = typed;
    branching[ExerciseKey::Abzweigen] = "ja";
    branching[ExerciseKey::Eigenwert] = "2";
    EXPECT_NE(ExerciseText(branching).find("Genauigkeit =\nAbzweigen = ja\nEigenwert = 2\n"), std::string::npos);
    for (const Exercise& exercise : {typed, builtIn, DefaultExercise(1), DefaultExercise(5), branching}) {
        const std::string text = ExerciseText(exercise);
        SCOPED_TRACE(text);
        EXPECT_EQ(text.find("DGL") != std::string::npos, exercise.problem == 6);
        const Exercise again = Parsed(text);
        EXPECT_EQ(again.problem, exercise.problem);
        EXPECT_EQ(again.values, exercise.values);
        EXPECT_EQ(ExerciseText(again), text);
    }
}

// Values a file cannot carry are named with the line they would stand on.
TEST(ExerciseFile, NamesValuesThatCannotBeWritten)
{
    struct Case {
        ExerciseKey key;
        std::string value;
        int line;  // 0: writable
    };
    const Case cases[] = {
        {ExerciseKey::Ausgabe, "a\nb", 12},  {ExerciseKey::Ausgabe, "lauf ", 12}, {ExerciseKey::N, " 5", 8},
        {ExerciseKey::Dgl, "y\r", 2},       {ExerciseKey::X0, "\xC3", 4},        {ExerciseKey::Ausgabe, "ä = #", 0},
        {ExerciseKey::Ausgabe, "a\rb", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Exercise exercise = DefaultExercise(6);
        exercise[c.key] = c.value;
        const std::optional<ExerciseRefusal> refusal = UnwritableValue(exercise);
        EXPECT_EQ(refusal ? refusal->line : 0, c.line);
    }
}

// The settings of a run come from the fields as the dialog reads them; the
// formulas of entry 6 are compiled, those of the built-in entries are not looked at.
TEST(ExerciseFile, SettingsAreTheDialogsReading)
{
    const ExerciseSettingsReading typed = ReadExerciseSettings(Parsed("DGL = 2y\nExakt =\nN = 12\nTOL = 1e-3\n"));
    ASSERT_TRUE(typed.settings);
    EXPECT_EQ(typed.settings->problem, 6);
    EXPECT_EQ(typed.settings->n, 12);
    EXPECT_EQ(typed.settings->tol, 1e-3);
    ASSERT_TRUE(typed.settings->formulas);
    EXPECT_FALSE(typed.settings->formulas->HasExact());
    EXPECT_EQ(typed.settings->outputBase, "d:\\kovrane");

    const ExerciseSettingsReading builtIn = ReadExerciseSettings(Parsed("Funktion = 3\nKomma = 8\n"));
    ASSERT_TRUE(builtIn.settings);
    EXPECT_EQ(builtIn.settings->decimals, 8);
    EXPECT_FALSE(builtIn.settings->formulas);
}

// Texts put together from keys, blanks, separators, comments, line ends and
// stray bytes: a refusal names a line of the text, and whatever is read writes
// a file that reads back to the same exercise.
TEST(ExerciseFile, WhatIsReadIsWrittenBackWhole)
{
    const std::vector<std::string> pieces = {
        "Funktion", "DGL",  "Exakt", "N",     "TOL",  "Ausgabe", "Links", "Startnäherung", "Genauigkeit", "n",
        "=",        " = ",  " ",     "\t",    "#",    "\n",      "\r\n",  "\r",            "6",           "2",
        "y'",       "x^2",  "ä",     "\xC3",  "\xEF\xBB\xBF",   "a = b", "",      "\x01",          "\xE2\x80\xAF",
    };
    std::mt19937 random(20261230);
    int read = 0;
    for (int k = 0; k < 4000; ++k) {
        std::string text;
        const int length = static_cast<int>(random() % 24);
        for (int i = 0; i < length; ++i)
            text += pieces[random() % pieces.size()];
        SCOPED_TRACE(::testing::PrintToString(text));
        const ExerciseReading reading = ParseExercise(text);
        if (!reading.exercise) {
            const auto lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
            EXPECT_GE(reading.refusal.line, 0);
            EXPECT_LE(reading.refusal.line, lines);
            EXPECT_FALSE(reading.refusal.reason.empty());
            continue;
        }
        ++read;
        const Exercise& exercise = *reading.exercise;
        EXPECT_FALSE(UnwritableValue(exercise));
        const ExerciseReading again = ParseExercise(ExerciseText(exercise));
        ASSERT_TRUE(again.exercise) << again.refusal.reason;
        EXPECT_EQ(again.exercise->problem, exercise.problem);
        EXPECT_EQ(again.exercise->values, exercise.values);
    }
    EXPECT_GT(read, 100);  // the texts reach the writer, not only the refusals
}

// An unknown key names the key it was most likely meant to be: umlauts spelt out,
// another case, a letter missing, added or swapped; a name near no key gets no
// guess.
TEST(ExerciseFile, UnknownKeyNamesTheNearestKey)
{
    const struct {
        const char* typed;
        const char* meant;  // null: no suggestion
    } cases[] = {
        {"Startnaeherung", "Startnäherung"}, {"startnäherung", "Startnäherung"}, {"Fortsetzng", "Fortsetzung"},
        {"Genuaigkeit", "Genauigkeit"},      {"n", "N"},                         {"tol", "TOL"},
        {"Ausgabe ", nullptr},               {"Schritte", nullptr},              {"Lösung", nullptr},
        {"Y", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const ExerciseReading reading = ParseExercise(std::string("Funktion = 1\n") + c.typed + " = 1\n");
        if (std::string(c.typed) == "Ausgabe ") {
            EXPECT_TRUE(reading.exercise.has_value());  // trimmed: the key itself
            continue;
        }
        ASSERT_FALSE(reading.exercise.has_value());
        EXPECT_EQ(reading.refusal.line, 2);
        const std::string unknown = "Der Schlüssel \"" + std::string(c.typed) + "\" ist unbekannt.";
        EXPECT_EQ(reading.refusal.reason,
                  c.meant ? unknown + " Gemeint ist wohl \"" + c.meant + "\"." : unknown);
    }
}

// A parameter's name the formulas cannot use is refused for what it is: "λ" is no
// name the formula language reads, "pi" and "x" are its own; a good name passes.
TEST(ExerciseFile, ParameterNamesAreRefusedForWhatTheyAre)
{
    const struct {
        const char* parameter;
        const char* reason;  // null: accepted
    } cases[] = {
        {"λ = 1", "\"λ\" ist kein Name, den die Formelsprache liest"},
        {"pi = 1", "\"pi\" ist schon ein Name der Formelsprache"},
        {"x = 2", "\"x\" ist schon ein Name der Formelsprache"},
        {"lambda = zwei", "muss die Form NAME = WERT"},
        {"lambda_2 = 0,5", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parameter);
        std::string name = c.parameter;
        name = name.substr(0, name.find(' '));
        const ExerciseReading reading =
            ParseExercise("DGL = -" + name + "*exp(y)\nParameter = " + std::string(c.parameter) + "\n");
        ASSERT_TRUE(reading.exercise.has_value()) << reading.refusal.reason;
        const ExerciseSettingsReading settings = ReadExerciseSettings(*reading.exercise);
        if (!c.reason) {
            EXPECT_TRUE(settings.settings.has_value()) << settings.refusal.reason;
            continue;
        }
        ASSERT_FALSE(settings.settings.has_value());
        EXPECT_EQ(settings.refusal.line, 2);
        EXPECT_NE(settings.refusal.reason.find(c.reason), std::string::npos) << settings.refusal.reason;
    }
}
