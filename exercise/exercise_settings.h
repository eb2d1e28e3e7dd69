// An exercise read into the settings of a run, exactly as the dialog reads its
// fields and checks its formulas.
#pragma once

#include <optional>
#include <string>

#include "run_settings.h"
#include "exercise_file.h"
#include "typed_equation.h"

struct ExerciseSettingsReading {
    std::optional<RunSettings> settings;  // empty when refused
    ExerciseRefusal refusal;              // names the line of the value refused
};

// "NAME = WERT": a name the formulas may use for the number; nullopt when the text
// has not that form.
struct ParameterSetting {
    std::string name;
    double value = 0.0;
};
std::optional<ParameterSetting> ReadParameterSetting(const std::string& text);
// Why a text is no "NAME = WERT" (the key's form), or nullopt when it is one or
// is empty (no parameter).
std::optional<std::string> ParameterFormRefusal(const std::string& text);

// "A bis B": the range of a continuation; nullopt when the text has not that form.
std::optional<ContinuationRange> ReadContinuationRange(const std::string& text);

// The continuation's settings from the texts of "Parameter" (NAME = WERT) and
// "Fortsetzung" (A bis B), the dialog's fields or the file's values: the name and
// the range into `settings`; a text that is empty or not of its form leaves its
// part unset, which the continuation's admission refuses. The formulas of entry 6
// compiled from TypedEquationTextsOf's texts (or the dialog's with the same
// parameter) carry the parametrised formulas the curve follows.
void AddContinuationSettings(RunSettings& settings, const std::string& parameterText, const std::string& rangeText);

// "Abzweigen" (ja, nein or empty) and "Eigenwert" (k = 1, 2, ... or empty): their
// values, or nullopt when the text has not that form.
std::optional<bool> ReadBranchSwitch(const std::string& text);
std::optional<int> ReadEigenvalueIndex(const std::string& text);
// Both into `settings` (a text not of its form sets nothing).
void AddBranchAndEigenvalueSettings(RunSettings& settings, const std::string& branchText,
                                    const std::string& eigenvalueText);

// The texts of entry 6's formulas: `equation` and `exactSolution` (the dialog's
// fields or the file's), the conditions, the start approximation and the parameter
// of the exercise.
formulas::TypedEquationTexts TypedEquationTextsOf(const Exercise& exercise, const std::string& equation,
                                                  const std::string& exactSolution);

// The dialog's fields as the exercise fills them.
FieldTexts ExerciseFieldTexts(const Exercise& exercise);

// Whether the exercise is a system of equations: Unbekannte names more than the
// one unknown y.
bool IsSystemExercise(const Exercise& exercise);

// The settings of the exercise's run, the formulas of entry 6 compiled; or the
// line whose value the dialog would refuse.
ExerciseSettingsReading ReadExerciseSettings(const Exercise& exercise);

// The message of a refused typed equation: its field (DGL, Exakt, Links or Rechts),
// the fault and the character.
std::string TypedEquationRefusalMessage(const formulas::TypedEquationResult& equation);

// SolutionCsv writes the last solution's table (BASE.csv); Check (the runner's
// "Prüfe") checks the file and runs nothing.
enum class ExerciseCommand { Compute, Extrapolate, PlotScript, Accuracy, Continuation, Eigenvalue, SolutionCsv, Check };

// The name of a command as the runner takes it and the dialog's button shows it.
const char* ExerciseCommandName(ExerciseCommand command);
std::optional<ExerciseCommand> FindExerciseCommand(const std::string& name);

// The accuracy the command Genauigkeit must reach: the key's number, or none when
// the exercise has no Genauigkeit.
std::optional<double> ExerciseAccuracyRequest(const Exercise& exercise);
