// The texts of exercise files and of the command-line runner: why a file was
// refused, the refusals of commands that need a setting this program cannot run
// yet, and the runner's usage.
#pragma once

#include <optional>
#include <string>

// ---- Why a line (or the whole file) was refused ------------------------------------

// With the key it was most likely meant to be, where one is near.
// A parameter's name that the formulas cannot use: one of the formula language's
// own (`languageName`) or none it reads (such as "λ").
std::string ParameterNameReason(const std::string& key, const std::string& name, bool languageName);
std::string ExerciseUnknownKeyReason(const std::string& key, const std::optional<std::string>& nearest = {});
std::string ExerciseDuplicateKeyReason(const std::string& key, int firstLine);
std::string ExerciseNoEqualsReason();
std::string ExerciseInvalidUtf8Reason();
std::string ExerciseBadEntryReason(const std::string& value);
std::string ExerciseOwnEquationOnlyReason(const std::string& key, int problem);
std::string ExerciseFormReason(const std::string& key, const char* form);
std::string ExerciseNumberReason(const std::string& key);
std::string ExerciseTooLargeReason(unsigned long limit);
// errorNumber: the errno of the failed open or read (0: unknown).
std::string ExerciseUnreadableReason(int errorNumber);
// Neither a regular file nor a link to one: a named pipe, a socket, a device.
std::string ExerciseNotARegularFileReason();
// A value may not hold a line break, and no blanks at its ends (they would be lost).
std::string ExerciseUnwritableValueReason(const std::string& key);

// ---- Messages ------------------------------------------------------------------------

// The refusal of opening a file: its name, the line (0: the whole file) and why.
std::string ExerciseOpenRefusal(const std::string& fileName, int line, const std::string& reason);
// The refusal of saving the dialog's settings as an exercise, and why.
// The exercise was saved, but in place: its folder takes no new file.
std::string ExerciseSavedInPlaceMessage(const std::string& fileName);
std::string ExerciseSaveRefusal(const std::string& reason);
// The file dialogs of opening and saving an exercise: titles and the filter.
std::string ExerciseOpenTitle();
std::string ExerciseSaveTitle();
std::string ExerciseFileFilter();
std::string ExerciseDefaultFileName();
// The dialog's line under the list while entry 6 has a condition at an end: the
// field it replaces (Y0 for Links, Yn for Rechts). Empty without a condition.
std::string ReplacedBoundaryFieldsHint(bool left, bool right);

// ---- The runner --------------------------------------------------------------------

std::string BatchUsageText();
// `kovrane --help` and `kovrane --version`.
std::string DialogUsageText();
std::string VersionText(const std::string& program, const std::string& version);
// Prüfe's line for a file without a fault.
std::string ExerciseCheckedText(const std::string& file);
std::string BatchUnknownCommandMessage(const std::string& command);
std::string BatchNoFileMessage();
// The log could not be written to standard output (a closed pipe, a full device).
std::string BatchLogNotWrittenMessage();
