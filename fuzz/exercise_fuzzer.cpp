// Exercise files as a user or a script hands them over, taken from the input: the
// reader, the settings, the dialog's open and its save, and the runner's commands
// under a small memory cap. A violation aborts, so libFuzzer records the input.
//   - the reader of a file and of its text agree: the same exercise or the same
//     refusal (line and reason);
//   - the dialog opens exactly the files the runner runs, and refuses the others
//     with the runner's message; a refusal shows no control character;
//   - a file the dialog opened saves to one that opens again, and saving that
//     gives the same bytes;
//   - the runner ends with 0, 1 or 2, 2 exactly for a refused file; it leaves the
//     exercise as it was and writes no file but the base's (no temporary stays).
//
// Input: its first byte chooses the runner's commands (bit 0 Berechne, 1 Start,
// 2 GnuPG, 3 Genauigkeit, 4 Fortsetzung; none: the runner does not run); the rest
// is the exercise file. The runner runs only for a base that names a file in the
// scratch folder (no '/', '\' or '~' at its start).

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "batch_run.h"
#include "exercise_file.h"
#include "exercise_settings.h"
#include "exercise_texts.h"
#include "fake_dialog_window.h"
#include "solver_dialog_template.h"
#include "fuzz_folder.h"
#include "solver_dlg.h"
#include "system_texts.h"

namespace fs = std::filesystem;

namespace {
fs::path g_folder;  // the scratch folder, the working folder

// The memory a command of the runner may take here: a few runs' worth of a small N.
constexpr double kCapBytes = 1 << 20;

[[noreturn]] void Violation(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "\n== Verletzt: %s\n%.4000s\n", what, detail.c_str());
    std::abort();
}

#define REQUIRE(condition, detail)           \
    do {                                     \
        if (!(condition))                    \
            Violation(#condition, (detail)); \
    } while (0)

std::string Read(const fs::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

void Write(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

void ClearFolder()
{
    for (const auto& entry : fs::directory_iterator(g_folder))
        fs::remove_all(entry.path());
}

// A message as the runner's standard error and the dialog show it: no control
// character but the line's end, no direction override.
bool Displayable(std::string_view message)
{
    for (const char c : message)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F)
            return false;
    return message.find("\u202E") == std::string_view::npos;
}

struct Refusal {
    bool refused = false;
    int line = 0;
    std::string reason;
};

// What the dialog and the runner must make of the file.
Refusal Expected(const ExerciseReading& reading)
{
    if (!reading.exercise)
        return {true, reading.refusal.line, reading.refusal.reason};
    const ExerciseSettingsReading settings = ReadExerciseSettings(*reading.exercise);
    if (!settings.settings)
        return {true, settings.refusal.line, settings.refusal.reason};
    return {};
}

// Opens `file` in a fresh dialog and saves it as `savedAs`; true when it saved.
bool OpenAndSave(const std::string& file, const std::string& savedAs, const Refusal& expected)
{
    FakeDialogWindow window(SolverDialogTemplate());
    CSolverDlg dialog(window, window);
    window.Start(dialog);
    const bool opened = dialog.OpenExercise(file);
    REQUIRE(opened == !expected.refused,
            file + ": " + expected.reason + " / " + (window.messages.empty() ? std::string() : window.messages[0]));
    if (!opened) {
        REQUIRE(window.messages.size() == 1, "Ablehnung ohne Meldung");
        REQUIRE(window.messages[0] == ExerciseOpenRefusal(file, expected.line, expected.reason),
                window.messages[0]);
        REQUIRE(Displayable(window.messages[0]), window.messages[0]);
        return false;
    }
    window.messages.clear();
    window.fileAnswers = {savedAs};
    dialog.OnSaveExercise();
    return window.messages.empty() && fs::exists(savedAs);
}

bool SafeBase(const std::string& base)
{
    return base.find_first_of(std::string("/\\\0", 3)) == std::string::npos && !base.starts_with('~') &&
           !base.starts_with(".kovrane-");
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Relative bases name files here.
    g_folder = EnterFuzzFolder("solver-exercise-fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    ClearFolder();
    const unsigned commandBits = data[0];
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const fs::path file = g_folder / "aufgabe.kovrane";
    Write(file, text);

    // The reader of the text and of the file.
    const ExerciseReading parsed = ParseExercise(text);
    const ExerciseReading read = ReadExerciseFile(file.string());
    REQUIRE(parsed.exercise.has_value() == read.exercise.has_value(), read.refusal.reason);
    if (parsed.exercise)
        REQUIRE(*parsed.exercise == *read.exercise, "Datei und Text gelesen verschieden");
    else
        REQUIRE(parsed.refusal.line == read.refusal.line && parsed.refusal.reason == read.refusal.reason,
                parsed.refusal.reason + " / " + read.refusal.reason);
    const Refusal expected = Expected(read);

    // Open and save, open that and save again: the same bytes.
    const fs::path saved = g_folder / "gespeichert.kovrane", again = g_folder / "nochmals.kovrane";
    // The dialog has no fields for a system's unknowns: it refuses what the runner runs.
    Refusal inTheDialog = expected;
    if (!expected.refused && IsSystemExercise(*read.exercise))
        inTheDialog = {true, read.exercise->Line(ExerciseKey::Unbekannte), SystemNotInTheDialogReason()};
    if (OpenAndSave(file.string(), saved.string(), inTheDialog)) {
        const ExerciseReading savedReading = ReadExerciseFile(saved.string());
        const Refusal savedRefusal = Expected(savedReading);
        REQUIRE(!savedRefusal.refused, "gespeicherte Aufgabe abgelehnt: " + savedRefusal.reason);
        REQUIRE(OpenAndSave(saved.string(), again.string(), savedRefusal), "nicht wieder gespeichert");
        REQUIRE(Read(saved) == Read(again), "zweimal gespeichert verschieden:\n" + Read(saved) + "\n--\n" + Read(again));
    }
    fs::remove(saved);
    fs::remove(again);

    // The runner's commands, under a small cap.
    static const char* const kCommands[] = {"Berechne", "Start", "GnuPG", "Genauigkeit", "Fortsetzung"};
    std::vector<std::string> arguments{file.string()};
    for (int bit = 0; bit < 5; ++bit)
        if (commandBits & (1u << bit))
            arguments.push_back(kCommands[bit]);
    const std::string base = read.exercise ? (*read.exercise)[ExerciseKey::Ausgabe] : std::string();
    if (arguments.size() == 1 || (!expected.refused && !SafeBase(base)))
        return 0;
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    if (!out || !err)
        Violation("keine temporäre Datei", "");
    RunBudgets cap;
    cap.memoryBytes = kCapBytes;
    const int status = RunBatch(arguments, out, err, cap);
    std::string message(static_cast<std::size_t>(std::ftell(err)), '\0');
    std::rewind(err);
    message.resize(std::fread(message.data(), 1, message.size(), err));
    std::fclose(out);
    std::fclose(err);
    REQUIRE(status == 0 || status == 1 || status == 2, std::to_string(status));
    REQUIRE((status == 2) == expected.refused, message);
    if (expected.refused) {
        REQUIRE(message == ExerciseOpenRefusal(file.string(), expected.line, expected.reason) + "\n", message);
        REQUIRE(Displayable(message), message);
    }
    REQUIRE(Read(file) == text, "die Aufgabe wurde verändert");
    for (const auto& entry : fs::directory_iterator(g_folder)) {
        const std::string name = entry.path().filename().string();
        REQUIRE(name == "aufgabe.kovrane" || name.starts_with(base),
                "fremde Datei: " + name);
        REQUIRE(!name.starts_with(".kovrane-"), "übrig gebliebene Datei: " + name);
    }
    return 0;
}
