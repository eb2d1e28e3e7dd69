// Exercise files (NAME.kovrane): the settings of one problem as a teacher writes
// them, one "Schlüssel = Wert" a line in UTF-8. Reading checks the file's form
// (keys, duplicates, the entry and the keys only entry 6 has) and fills in what
// is left out; the values themselves are checked where they are read as the
// dialog reads its fields (app/exercise_settings.h).
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Every key, in the order a saved file lists them.
enum class ExerciseKey {
    Funktion,
    Dgl,
    Exakt,
    X0,
    Xn,
    Y0,
    Yn,
    N,
    Tol,
    Itmax,
    Komma,
    Ausgabe,
    Links,
    Rechts,
    Startnaeherung,
    Parameter,
    Fortsetzung,
    Genauigkeit,
    Unbekannte,
    Abzweigen,
    Eigenwert,
    Beschreibung,  // the task's text for the students, one line ("\n" starts a new one)
};
inline constexpr std::size_t kExerciseKeyCount = 22;
inline constexpr std::size_t kExerciseFileLimit = 64 * 1024;  // bytes

// The key as a file spells it ("Startnäherung" in UTF-8).
const std::string& ExerciseKeyName(ExerciseKey key);
// DGL, Exakt, Links, Rechts, Startnäherung and Unbekannte belong to entry 6 alone.
bool OwnEquationOnly(ExerciseKey key);

struct Exercise {
    int problem = 1;  // the list entry, 1 to 6
    // The text of every key but Funktion (whose slot stays empty): as the file gave
    // it, trimmed, or the entry's default. An empty text of Exakt means no exact
    // solution; of Links ... Genauigkeit, that the setting is not used.
    std::array<std::string, kExerciseKeyCount> values;
    // The line that gave each key; 0 for a default.
    std::array<int, kExerciseKeyCount> lines{};
    // The comment lines of the file ("#" and what follows, each ended by "\n"), in
    // their order: a teacher's description of the task, written again before the
    // first key when the exercise is saved.
    std::string comments;

    const std::string& operator[](ExerciseKey key) const { return values[static_cast<std::size_t>(key)]; }
    std::string& operator[](ExerciseKey key) { return values[static_cast<std::size_t>(key)]; }
    int Line(ExerciseKey key) const { return lines[static_cast<std::size_t>(key)]; }

    bool operator==(const Exercise&) const = default;
};

// Why a file was refused: its line (0 when it concerns the whole file) and the
// reason in German.
struct ExerciseRefusal {
    int line = 0;
    std::string reason;
};

struct ExerciseReading {
    std::optional<Exercise> exercise;  // empty when refused
    ExerciseRefusal refusal;
};

// The settings of an entry before anything is changed: its defaults, the
// dialog's output base and decimals.
Exercise DefaultExercise(int problem);

// Reads the text of a file (at most kExerciseFileLimit bytes).
ExerciseReading ParseExercise(std::string_view text);
// Reads a file; a file that cannot be read or is too large is refused (line 0).
ExerciseReading ReadExerciseFile(const std::string& path);

// The key a name that is no key was most likely meant to be ("Startnaeherung",
// "startnäherung", "Fortsetzng" give "Startnäherung" and "Fortsetzung"), or none
// when no key is near.
std::optional<std::string> NearestExerciseKey(const std::string& name);

// The folder of an exercise file, where a relative output base read from it names
// its files: the path up to its last separator, or empty when that is the working
// folder or a folder this process may not write into (then the files go to the
// working folder, as before).
std::string ExerciseFolder(const std::string& path);

// The name a save proposes for an exercise opened from `path` (one of the
// user's own, not yet saved under a name of theirs): beside it, "_eigene" before
// the ending, so that one click does not overwrite the task handed out.
std::string ProposedSaveName(const std::string& path);

// The file of an exercise: its comment lines, then every key of its entry in the table's order, so that
// reading it back gives the same exercise and writing that the same bytes. The
// keys of entry 6 alone are left out for entries 1 to 5.
std::string ExerciseText(const Exercise& exercise);
// A value that such a file cannot carry (a line feed, blanks or a carriage return
// at its ends that reading would trim, invalid UTF-8), with the line it would
// stand on.
std::optional<ExerciseRefusal> UnwritableValue(const Exercise& exercise);
