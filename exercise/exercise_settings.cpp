/*
 * Turns the texts of an Exercise into the RunSettings of a run, or into a refusal with a line and
 * a reason. ReadExerciseSettings works in stages and stops at the first fault: the form of the
 * further settings, the number fields, numbers no run can use, then for entry 6 the compiling of
 * its formulas as one equation or as a system. The small Read functions give no value for a text
 * they cannot read; they serve first to check the form and later to fill the settings, so both
 * steps accept the same texts. The rest finds commands by name and reads the accuracy asked for.
 */
#include "exercise_settings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <variant>

#include "command_texts.h"
#include "exercise_texts.h"
#include "number_field.h"
#include "system_texts.h"
#include "typed_equation.h"
#include "typed_system.h"

namespace {
// The position is the value of the ExerciseCommand, in both directions: ExerciseCommandName
// subscripts with it and FindExerciseCommand casts it back. The order must follow that
// enumeration.
const char* const kCommandNames[] = {"Berechne", "Start", "GnuPG", "Genauigkeit", "Fortsetzung", "Eigenwert", "CSV", "Prüfe"};

// The key of the line that holds a number field.
ExerciseKey FieldKey(NumberField field)
{
    switch (field) {
    case NumberField::N: return ExerciseKey::N;
    case NumberField::Tol: return ExerciseKey::Tol;
    case NumberField::X0: return ExerciseKey::X0;
    case NumberField::Xn: return ExerciseKey::Xn;
    case NumberField::Y0: return ExerciseKey::Y0;
    case NumberField::Yn: return ExerciseKey::Yn;
    case NumberField::Itmax: return ExerciseKey::Itmax;
    case NumberField::Komma: return ExerciseKey::Komma;
    }
    return ExerciseKey::N;
}

std::string Trim(const std::string& text)
{
    // Without the test for npos a text of blanks alone would make substr throw. For " a b " first
    // is 1 and the last character kept is at 3, so 3 - 1 + 1 = 3 characters remain. A carriage
    // return is not taken off here.
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A number of a further setting, read as the dialog reads a number field.
bool IsNumber(const std::string& text)
{
    // The result holds a double only when the text was read as a number. Tol merely names the
    // field whose reading rules are borrowed; the same is done for the parameter and the range.
    return std::holds_alternative<double>(formulas::ReadNumberField(NumberField::Tol, text));
}

}  // namespace

std::optional<ParameterSetting> ReadParameterSetting(const std::string& text)
{
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos)
        return std::nullopt;
    ParameterSetting setting{Trim(text.substr(0, equals)), 0.0};
    const auto value = formulas::ReadNumberField(NumberField::Tol, Trim(text.substr(equals + 1)));
    // Both halves must hold: a name the formulas can use and a value that reads as a number.
    // Otherwise nothing is returned, and ParameterFormRefusal finds out which half failed.
    if (!formulas::IsParameterName(setting.name) || !std::holds_alternative<double>(value))
        return std::nullopt;
    setting.value = std::get<double>(value);
    return setting;
}

std::optional<ContinuationRange> ReadContinuationRange(const std::string& text)
{
    // The blanks around the word are part of the search, so 1bis10 is no range. In "1 bis 10" it
    // is found at 1, and 5 characters further, at 6, the second number begins.
    const std::size_t bis = text.find(" bis ");
    if (bis == std::string::npos)
        return std::nullopt;
    const auto from = formulas::ReadNumberField(NumberField::Tol, Trim(text.substr(0, bis)));
    const auto to = formulas::ReadNumberField(NumberField::Tol, Trim(text.substr(bis + 5)));
    if (!std::holds_alternative<double>(from) || !std::holds_alternative<double>(to))
        return std::nullopt;
    // The ends are not compared, so 10 bis 1 is read as a range too.
    return ContinuationRange{std::get<double>(from), std::get<double>(to)};
}

void AddContinuationSettings(RunSettings& settings, const std::string& parameterText, const std::string& rangeText)
{
    const std::optional<ParameterSetting> parameter = ReadParameterSetting(parameterText);
    // All three settings are overwritten, so that nothing of an earlier text remains. An empty
    // text and one that cannot be read both end as no parameter and no range; a caller who must
    // tell them apart has to check the form beforehand, as ReadExerciseSettings does.
    settings.parameterName = parameter ? parameter->name : std::string();
    settings.parameterValue = parameter ? parameter->value : 0.0;
    settings.continuation = ReadContinuationRange(rangeText);
}

std::optional<bool> ReadBranchSwitch(const std::string& text)
{
    const std::string value = Trim(text);
    // An empty text counts as nein. No value at all is kept for a text that is neither word;
    // capitals matter, so Ja is one of these.
    if (value.empty() || value == "nein")
        return false;
    if (value == "ja")
        return true;
    return std::nullopt;
}

std::optional<int> ReadEigenvalueIndex(const std::string& text)
{
    const std::string value = Trim(text);
    // Six digits at most keep the number within 999999, so stoi cannot overflow, and digits alone
    // rule out a sign or a fraction. An empty text gives no value as well, so callers test for it
    // themselves when leaving the setting out is allowed.
    if (value.empty() || value.size() > 6 || value.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int k = std::stoi(value);
    if (k < 1)
        return std::nullopt;
    return k;
}

void AddBranchAndEigenvalueSettings(RunSettings& settings, const std::string& branchText,
                                    const std::string& eigenvalueText)
{
    settings.switchBranch = ReadBranchSwitch(branchText).value_or(false);
    // 0 stands for no eigenvalue asked for; it cannot clash with a real index, since those begin
    // at 1.
    settings.eigenvalueIndex = ReadEigenvalueIndex(eigenvalueText).value_or(0);
}

std::optional<std::string> ParameterFormRefusal(const std::string& text)
{
    // No value here means nothing to refuse: the setting is left out or can be read.
    if (text.find_first_not_of(" \t") == std::string::npos || ReadParameterSetting(text))
        return std::nullopt;
    // The form is there, but its name is none the formulas could use: say which
    // and why ("λ" is no name the formula language reads; "pi" is one of its own).
    const std::size_t equals = text.find('=');
    if (equals != std::string::npos) {
        const std::string name = Trim(text.substr(0, equals));
        // With a usable name the fault lies in the value, and the general reason about the form is
        // given below, as it is for a missing name or a missing equals sign.
        if (!name.empty() && !formulas::IsParameterName(name))
            return ParameterNameReason(ExerciseKeyName(ExerciseKey::Parameter), name,
                                       std::all_of(name.begin(), name.end(), [](char c) {
                                           // The flag tells a name of letters, digits and
                                           // underscores, such as pi, from one with other
                                           // characters, such as λ. The cast is needed because
                                           // isalnum is undefined for negative char values, which
                                           // UTF-8 bytes may have.
                                           return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
                                       }));
    }
    return ExerciseFormReason(ExerciseKeyName(ExerciseKey::Parameter),
                              "NAME = WERT (WERT eine Zahl, NAME kein Name der Formelsprache)");
}

namespace {
// The exercise's parameter (NAME = WERT) into the texts of its formulas.
template <class Texts>
void WithParameter(Texts& texts, const Exercise& exercise)
{
    // Without a readable parameter the texts keep the name and value they were made with. As a
    // template this serves the texts of a single equation and those of a system alike.
    if (const std::optional<ParameterSetting> parameter = ReadParameterSetting(exercise[ExerciseKey::Parameter])) {
        texts.parameterName = parameter->name;
        texts.parameterValue = parameter->value;
    }
}
}  // namespace

formulas::TypedEquationTexts TypedEquationTextsOf(const Exercise& exercise, const std::string& equation,
                                              const std::string& exactSolution)
{
    formulas::TypedEquationTexts texts;
    // The equation and its exact solution come from the caller and may differ from those in the
    // exercise; the conditions, the start approximation and the parameter are taken from the
    // exercise itself.
    texts.equation = equation;
    texts.exactSolution = exactSolution;
    texts.left = exercise[ExerciseKey::Links];
    texts.right = exercise[ExerciseKey::Rechts];
    texts.start = exercise[ExerciseKey::Startnaeherung];
    WithParameter(texts, exercise);
    return texts;
}

namespace {
// "NAME = WERT", "A bis B" and the number of Genauigkeit: the form of the further
// settings, refused when the file is read, not when a command needs them.
std::optional<ExerciseRefusal> FormRefusal(const Exercise& exercise)
{
    auto refused = [&](ExerciseKey key, const char* form) {
        return ExerciseRefusal{exercise.Line(key), ExerciseFormReason(ExerciseKeyName(key), form)};
    };
    // No file's name holds a NUL: the base is refused here, by its line, rather
    // than by the first command that writes.
    if (exercise[ExerciseKey::Ausgabe].find('\0') != std::string::npos)
        return ExerciseRefusal{exercise.Line(ExerciseKey::Ausgabe), OutputBaseNulMessage()};
    if (std::optional<std::string> parameter = ParameterFormRefusal(exercise[ExerciseKey::Parameter]))
        return ExerciseRefusal{exercise.Line(ExerciseKey::Parameter), std::move(*parameter)};
    const std::string& continuation = exercise[ExerciseKey::Fortsetzung];
    if (!continuation.empty() && !ReadContinuationRange(continuation))
        return refused(ExerciseKey::Fortsetzung, "A bis B (A und B Zahlen)");
    // This tests whether there is a value, not which one: nein gives an optional holding false and
    // passes.
    if (!ReadBranchSwitch(exercise[ExerciseKey::Abzweigen]))
        return refused(ExerciseKey::Abzweigen, "ja oder nein");
    const std::string& eigenvalue = exercise[ExerciseKey::Eigenwert];
    if (!Trim(eigenvalue).empty() && !ReadEigenvalueIndex(eigenvalue))
        return refused(ExerciseKey::Eigenwert, "k (eine ganze Zahl von 1 bis 999999)");
    const std::string& accuracy = exercise[ExerciseKey::Genauigkeit];
    if (!accuracy.empty() && !IsNumber(accuracy))
        return ExerciseRefusal{exercise.Line(ExerciseKey::Genauigkeit),
                               ExerciseNumberReason(ExerciseKeyName(ExerciseKey::Genauigkeit))};
    return std::nullopt;
}

// The line of a refused number field; X0 = Xn is the fault of the later of the two.
int RefusedLine(const Exercise& exercise, const FieldRefusal& refusal)
{
    if (refusal.fault == FieldFault::EmptyInterval)
        return std::max(exercise.Line(ExerciseKey::X0), exercise.Line(ExerciseKey::Xn));
    return exercise.Line(FieldKey(refusal.field));
}
}  // namespace

namespace {
// Numbers that no run can use: an interval end that is not finite, and a TOL
// below 0 (or nan) that no norm reaches, which would run all ITMAX steps. A file
// is refused for them by their line; TOL = 0 stays, to see where rounding stops
// the norm. (Typed into the dialog's fields they run as they always have.)
std::optional<FieldRefusal> NoRunRefusal(const RunSettings& settings, const Exercise& exercise)
{
    if (!std::isfinite(settings.x0))
        return FieldRefusal{NumberField::X0, FieldFault::NotFinite, {}, exercise[ExerciseKey::X0]};
    if (!std::isfinite(settings.xn))
        return FieldRefusal{NumberField::Xn, FieldFault::NotFinite, {}, exercise[ExerciseKey::Xn]};
    // Written as a negation because a comparison with nan is false: tol < 0.0 would let nan
    // through.
    if (!(settings.tol >= 0.0))
        return FieldRefusal{NumberField::Tol, FieldFault::BelowZero, {}, exercise[ExerciseKey::Tol]};
    return std::nullopt;
}
}  // namespace

FieldTexts ExerciseFieldTexts(const Exercise& exercise)
{
    // The texts are matched to FieldTexts by position, so their order here must follow its
    // declaration.
    return {exercise[ExerciseKey::N],     exercise[ExerciseKey::Tol], exercise[ExerciseKey::X0],
            exercise[ExerciseKey::Xn],    exercise[ExerciseKey::Y0],  exercise[ExerciseKey::Yn],
            exercise[ExerciseKey::Itmax], exercise[ExerciseKey::Komma], exercise[ExerciseKey::Ausgabe]};
}

namespace {
// The key of the text a refusal of the typed equation concerns.
ExerciseKey RefusedKey(formulas::FormulaField field)
{
    switch (field) {
    case formulas::FormulaField::ExactSolution: return ExerciseKey::Exakt;
    case formulas::FormulaField::LeftCondition: return ExerciseKey::Links;
    case formulas::FormulaField::RightCondition: return ExerciseKey::Rechts;
    case formulas::FormulaField::StartApproximation: return ExerciseKey::Startnaeherung;
    case formulas::FormulaField::Equation: break;
    }
    return ExerciseKey::Dgl;
}
}  // namespace

std::string TypedEquationRefusalMessage(const formulas::TypedEquationResult& equation)
{
    switch (equation.field) {
    case formulas::FormulaField::LeftCondition:
    case formulas::FormulaField::RightCondition:
        return ConditionRefusalMessage(equation.field == formulas::FormulaField::RightCondition, equation.error);
    case formulas::FormulaField::StartApproximation: return StartApproximationRefusalMessage(equation.error);
    case formulas::FormulaField::Equation:
    case formulas::FormulaField::ExactSolution: break;
    }
    return FormulaRefusalMessage(equation.field == formulas::FormulaField::ExactSolution, equation.error);
}

ExerciseSettingsReading ReadExerciseSettings(const Exercise& exercise)
{
    ExerciseSettingsReading reading;
    // Comes first because the functions that fill the settings at the end drop what they cannot
    // read without a word. Once this has passed, a missing parameter or range there means that the
    // text was empty or blank.
    if (std::optional<ExerciseRefusal> refusal = FormRefusal(exercise)) {
        reading.refusal = std::move(*refusal);
        return reading;
    }
    RunSettingsReading fields = ReadRunSettings(exercise.problem, ExerciseFieldTexts(exercise));
    if (fields.refusal) {
        reading.refusal = {RefusedLine(exercise, *fields.refusal), FieldRefusalMessage(*fields.refusal)};
        return reading;
    }
    // Needs the numbers already converted, so it can only follow ReadRunSettings, and it has to
    // look at them before they are moved on.
    if (const std::optional<FieldRefusal> refusal = NoRunRefusal(fields.settings, exercise)) {
        reading.refusal = {RefusedLine(exercise, *refusal), FieldRefusalMessage(*refusal)};
        return reading;
    }
    RunSettings settings = std::move(fields.settings);
    if (exercise.problem == kOwnEquationProblem && IsSystemExercise(exercise)) {
        formulas::TypedSystemTexts texts;
        texts.unknowns = exercise[ExerciseKey::Unbekannte];
        texts.equation = exercise[ExerciseKey::Dgl];
        texts.exactSolution = exercise[ExerciseKey::Exakt];
        texts.left = exercise[ExerciseKey::Links];
        texts.right = exercise[ExerciseKey::Rechts];
        texts.start = exercise[ExerciseKey::Startnaeherung];
        WithParameter(texts, exercise);
        const formulas::TypedSystemResult system = formulas::CompileTypedSystem(texts);
        if (!system.formulas) {
            // These faults concern the list of names itself, so they are reported on the line of
            // Unbekannte; for the others the field of the refusal picks the key.
            const bool ofTheNames = system.fault == formulas::SystemFault::NoUnknowns ||
                                    system.fault == formulas::SystemFault::TooManyUnknowns ||
                                    system.fault == formulas::SystemFault::NameNotAllowed ||
                                    system.fault == formulas::SystemFault::NameTwice;
            const int line = exercise.Line(ofTheNames ? ExerciseKey::Unbekannte : RefusedKey(system.field));
            reading.refusal = {line != 0 ? line : exercise.Line(ExerciseKey::Unbekannte), SystemRefusalMessage(system)};
            return reading;
        }
        settings.system = system.formulas;
    } else if (exercise.problem == kOwnEquationProblem) {
        const formulas::TypedEquationResult equation = formulas::CompileTypedEquation(
            TypedEquationTextsOf(exercise, exercise[ExerciseKey::Dgl], exercise[ExerciseKey::Exakt]));
        if (!equation.formulas) {
            reading.refusal = {exercise.Line(RefusedKey(equation.field)), TypedEquationRefusalMessage(equation)};
            return reading;
        }
        settings.formulas = equation.formulas;
    }
    AddContinuationSettings(settings, exercise[ExerciseKey::Parameter], exercise[ExerciseKey::Fortsetzung]);
    AddBranchAndEigenvalueSettings(settings, exercise[ExerciseKey::Abzweigen], exercise[ExerciseKey::Eigenwert]);
    reading.settings = std::move(settings);
    return reading;
}

bool IsSystemExercise(const Exercise& exercise)
{
    const std::string names = Trim(exercise[ExerciseKey::Unbekannte]);
    // The single name y means the same as none, one equation for y. Any other text makes a system,
    // even a single name such as u.
    return !names.empty() && names != "y";
}

const char* ExerciseCommandName(ExerciseCommand command) { return kCommandNames[static_cast<int>(command)]; }

std::optional<ExerciseCommand> FindExerciseCommand(const std::string& name)
{
    for (int c = 0; c < static_cast<int>(std::size(kCommandNames)); ++c)
        if (name == kCommandNames[c])
            return static_cast<ExerciseCommand>(c);
    return std::nullopt;
}

std::optional<double> ExerciseAccuracyRequest(const Exercise& exercise)
{
    const std::string& text = exercise[ExerciseKey::Genauigkeit];
    if (text.empty())
        return std::nullopt;
    // Reads with the same rules as the check in FormRefusal, so for an exercise that
    // ReadExerciseSettings has accepted, no value means that Genauigkeit was left empty.
    const auto number = formulas::ReadNumberField(NumberField::Tol, text);
    if (const double* value = std::get_if<double>(&number))
        return *value;
    return std::nullopt;
}
