// An exercise read into the settings of a run, exactly as the dialog reads its
// fields and checks its formulas, and the commands that an exercise's further
// settings keep from running while this program cannot compute them.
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

// The dialog's fields as the exercise fills them.
FieldTexts ExerciseFieldTexts(const Exercise& exercise);

// The settings of the exercise's run, the formulas of entry 6 compiled; or the
// line whose value the dialog would refuse.
ExerciseSettingsReading ReadExerciseSettings(const Exercise& exercise);

// The message of a refused typed equation: its field (DGL, Exakt, Links or Rechts),
// the fault and the character.
std::string TypedEquationRefusalMessage(const formulas::TypedEquationResult& equation);

enum class ExerciseCommand { Compute, Extrapolate, PlotScript, Accuracy, Continuation };

// The name of a command as the runner takes it and the dialog's button shows it.
const char* ExerciseCommandName(ExerciseCommand command);
std::optional<ExerciseCommand> FindExerciseCommand(const std::string& name);

// The refusal of a command that needs what this program cannot compute yet: the
// command itself, or a setting of the exercise that its run would have to use.
std::optional<std::string> UnbuiltFeatureRefusal(const Exercise& exercise, ExerciseCommand command);

// The accuracy the command Genauigkeit must reach: the key's number, or none when
// the exercise has no Genauigkeit.
std::optional<double> ExerciseAccuracyRequest(const Exercise& exercise);
