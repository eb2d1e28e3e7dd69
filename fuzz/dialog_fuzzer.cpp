// Drives the dialog over the fake window with field texts and a command script
// taken from the input, and after every command checks what the program claims
// against what is on disk:
//   - every file the command names is either complete and well formed, or byte for
//     byte as before the command; no other file changes; no temporary stays behind;
//   - "Daten in Datei" and the picture, the extrapolation summary and the script
//     line appear exactly when their files were written by this command;
//   - every write that failed is reported in a message box;
//   - Fortsetzung: its file holds a row per point and a line per turning point of
//     its log, every point finite and inside the range, at most the point limit;
//     a curve that did not begin or broke off says so in a message box.
// A violation aborts, so libFuzzer records the input.
//
// Input: lines separated by '\n'. Lines 1 to 8 are the texts for N, TOL, X0, Xn,
// Y0, Yn, ITMAX and Komma, line 9 the output base (kept inside the scratch folder),
// line 10 the script, lines 11 and 12 the formulas of DGL and Exakt, lines 13 to 17
// the window "Eigene Aufgabe"'s Startnäherung, Parameter, Fortsetzung, Links and
// Rechts; a missing line leaves its field as it is. The script is read character
// by character:
//   p<d>  select list entry d (0 ... 9; 6 ... 9 are no entries), p- selects -1
//   t     type lines 1 to 9 and 11 to 17 into their fields (the formula fields take
//         typing only while the own equation, entry 5, is selected)
//   e     "Eigene Aufgabe…" (opens its window for entry 5 alone)
//   u     "Fortsetzung" in that window     l  its check box "Berechne beginnt mit
//         der letzten Lösung" (both only while the window is open)
//   r<d>  "Fortsetzung" given a range at the edges (inf, nan, huge, subnormal,
//         -0, a width below the ulp of its ends, a text that is no range)
//   q<d>  "Parameter", "Startnäherung", "Links" or "Rechts" given an edge text (a
//         parameter inside a condition, a kink, a value that is no number)
//   c     Berechne                     d  Draw
//   s     Start                        g  GnuPG         o  the result picture
//   f<k>  the next command's writer fails at its k-th point (k: digits)
//   n     the next command finds none of its files (else they hold old texts)
//   b<d>  the output field's base made hostile: d picks a line break with a gnuplot
//         command after it, a carriage return, a tab, DEL, quotes and backslashes,
//         a name of 245 bytes, one of 300, a byte 0x01, UTF-8, a final line break;
//         a: a NUL and more after it (a file named by the part before it exists);
//         b ... e: a relative base (in the scratch folder, the working folder) that
//         gnuplot would read as a command, "<touch CANARY;true " and "<Messung>",
//         as a data block, "$daten", or in the home folder, "~/heim"
//   x     the next command runs in a second process (a fork with its own writer),
//         checked there as here; this process then sees what it left
//   h<d>  a formula with numbers at the edges typed into DGL (literals beyond the
//         double range, NaN constants beside others, -0, abs at its kink)
//   k<d>  a number field given an expression, a decimal comma, a literal or a
//         hexadecimal out of range, or a text that is refused
// Without a script: "p0tcdsg".

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "own_problem_template.h"
#include "solver_dialog_template.h"
#include "fuzz_folder.h"
#include "solver_dlg.h"
#include "command_texts.h"
#include "continuation_outcome.h"
#include "fake_dialog_window.h"
#include "fake_own_problem_view.h"
#include "number_field.h"
#include "plot_script.h"
#include "solution_curve.h"

#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {
fs::path g_folder;  // this process's scratch folder

[[noreturn]] void Violation(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "\n== Verletzt: %s\n%.4000s\n", what, detail.c_str());
    std::abort();
}

#define REQUIRE(condition, detail)                 \
    do {                                           \
        if (!(condition))                          \
            Violation(#condition, (detail));       \
    } while (0)

std::string Read(const fs::path& file)
{
    std::ifstream stream(file, std::ios::binary | std::ios::ate);
    std::string bytes(stream ? static_cast<std::size_t>(stream.tellg()) : 0, '\0');
    stream.seekg(0);
    stream.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// A file as the checks compare it: its size and a hash of its bytes (the files of
// a large N take hundreds of megabytes; their texts are read only to check them).
struct Fingerprint {
    std::size_t size = 0, hash = 0;
    bool operator==(const Fingerprint&) const = default;
};

Fingerprint FingerprintOf(std::string_view bytes) { return {bytes.size(), std::hash<std::string_view>()(bytes)}; }

// The window, with a record of every file set the dialog asked for.
class RecordingWindow : public FakeDialogWindow {
public:
    struct Call {
        std::vector<std::string> paths;
        FileWriteResult result;
        std::vector<Fingerprint> texts;  // what the dialog meant to write
    };
    using FakeDialogWindow::FakeDialogWindow;
    std::vector<Call> calls;

    FileWriteResult ReplaceFiles(const std::vector<FileContent>& files) override
    {
        Call call;
        for (const FileContent& file : files) {
            call.paths.push_back(file.path);
            call.texts.push_back(FingerprintOf(file.Text()));
        }
        call.result = FakeDialogWindow::ReplaceFiles(files);
        calls.push_back(std::move(call));
        return calls.back().result;
    }
};

// ---- The folder -------------------------------------------------------------------

void Write(const std::string& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary) << bytes;
}

using Files = std::map<std::string, Fingerprint>;

// A file's name as the snapshot has it: a relative name is in the working folder,
// which is the scratch folder.
std::string Absolute(const std::string& name) { return name.starts_with('/') ? name : (g_folder / name).string(); }

// Every file below the scratch folder, by path.
Files Snapshot()
{
    Files files;
    for (const auto& entry : fs::recursive_directory_iterator(g_folder))
        if (!entry.is_directory())
            files[entry.path().string()] = FingerprintOf(Read(entry.path()));
    return files;
}

void ClearFolder()
{
    for (const auto& entry : fs::directory_iterator(g_folder))
        fs::remove_all(entry.path());
}

// A base that names files inside the scratch folder: the text below the folder,
// with no "." or ".." part, no empty part and no NUL. Parts before the last name
// folders that do not exist, so writes there fail.
std::string ScratchBase(std::string_view text)
{
    std::string base = g_folder.string() + "/", part;
    auto flush = [&](bool last) {
        if (!last && (part.empty() || part == "." || part == ".."))
            part = "x";
        if (last && (part == "." || part == ".."))
            part = "x";
        base += part;
        part.clear();
    };
    for (char c : text) {
        if (c == '/') {
            flush(false);
            base += '/';
        } else {
            part += c == '\0' ? 'x' : c;
        }
    }
    flush(true);
    return base;
}

// ---- Well-formed files ------------------------------------------------------------

// A number as the program writes it with 12 decimals: "-?digits.dddddddddddd",
// or nan / inf with an optional sign.
bool IsNumber(std::string_view field)
{
    if (!field.empty() && field[0] == '-')
        field.remove_prefix(1);
    if (field == "nan" || field == "inf")
        return true;
    const std::size_t point = field.find('.');
    if (point == 0 || point == std::string_view::npos || field.size() - point - 1 != 12)
        return false;
    for (std::size_t i = 0; i < field.size(); ++i)
        if (i != point && !(field[i] >= '0' && field[i] <= '9'))
            return false;
    return true;
}

std::vector<std::string_view> Split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

// The single-run file of a run with n interior points: n + 2 rows of four
// tab-separated numbers, two empty lines, "Maximaler Fehler: E zu N=n", where E is
// the largest error of the rows (NaN errors never count); when every error is NaN
// (a typed equation without an exact solution, or one that is NaN on the grid), E
// is nan or 0.
bool IsSingleRunFile(const std::string& text, int n, std::string& why)
{
    const std::vector<std::string_view> lines = Split(text, '\n');
    if (n < 1 || lines.size() != static_cast<std::size_t>(n) + 5) {
        why = "Zeilen: " + std::to_string(lines.size()) + " statt N+5 mit N=" + std::to_string(n);
        return false;
    }
    double largest = 0.0;
    bool allNaN = true;
    for (std::size_t i = 0; i < lines.size() - 3; ++i) {
        const auto fields = Split(lines[i], '\t');
        if (fields.size() != 4) {
            why = "Zeile " + std::to_string(i) + " hat nicht vier Spalten";
            return false;
        }
        for (std::string_view field : fields)
            if (!IsNumber(field)) {
                why = "Zeile " + std::to_string(i) + ": keine Zahl: " + std::string(field);
                return false;
            }
        const double error = std::strtod(std::string(fields[3]).c_str(), nullptr);
        allNaN = allNaN && std::isnan(error);
        if (error > largest)
            largest = error;
    }
    const std::string_view closing = lines.back();
    const std::string prefix = "Maximaler Fehler: ", suffix = " zu N=" + std::to_string(n);
    if (!lines[lines.size() - 3].empty() || !lines[lines.size() - 2].empty() ||
        closing.substr(0, prefix.size()) != prefix || closing.size() < prefix.size() + suffix.size() ||
        closing.substr(closing.size() - suffix.size()) != suffix) {
        why = "Schluss: " + std::string(closing);
        return false;
    }
    const std::string maximum(closing.substr(prefix.size(), closing.size() - prefix.size() - suffix.size()));
    const double stated = std::strtod(maximum.c_str(), nullptr);
    if (!IsNumber(maximum) || !(stated == largest || (allNaN && std::isnan(stated)))) {
        why = "Maximaler Fehler " + maximum + " ist nicht der größte Fehler der Zeilen";
        return false;
    }
    return true;
}

// The extrapolation files of N steps: N + 1 lines each of 3, 4 and 4 numbers
// separated by one blank, every line ending in "\n", the same abscissae in all.
bool AreExtrapolationFiles(const std::string (&texts)[3], int steps, std::string& why)
{
    const std::size_t columns[3] = {3, 4, 4};
    std::vector<std::string_view> abscissae;
    for (int k = 0; k < 3; ++k) {
        const std::string& text = texts[k];
        if (text.empty() || text.back() != '\n') {
            why = "Datei " + std::to_string(k + 1) + " endet nicht mit einer Zeile";
            return false;
        }
        const auto lines = Split(std::string_view(text).substr(0, text.size() - 1), '\n');
        if (steps < 2 || lines.size() != static_cast<std::size_t>(steps) + 1) {
            why = "Datei " + std::to_string(k + 1) + ": " + std::to_string(lines.size()) + " Zeilen bei N=" +
                  std::to_string(steps);
            return false;
        }
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const auto fields = Split(lines[i], ' ');
            if (fields.size() != columns[k] ||
                !std::all_of(fields.begin(), fields.end(), [](std::string_view f) { return IsNumber(f); })) {
                why = "Datei " + std::to_string(k + 1) + " Zeile " + std::to_string(i) + ": " + std::string(lines[i]);
                return false;
            }
            if (k == 0)
                abscissae.push_back(fields[0]);
            else if (fields[0] != abscissae[i]) {
                why = "Datei " + std::to_string(k + 1) + " Zeile " + std::to_string(i) + ": andere Abszisse";
                return false;
            }
        }
    }
    return true;
}

// The name that gnuplot reads from a single-quoted name at `at` (just after its
// opening quote): '' stands for one quote; `end` is set after the closing quote.
std::string UnquotedAt(const std::string& text, std::size_t at, std::size_t& end)
{
    std::string name;
    for (std::size_t i = at; i < text.size(); ++i) {
        if (text[i] != '\'') {
            name += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '\'') {
            name += '\'';
            ++i;
        } else {
            end = i + 1;
            return name;
        }
    }
    end = std::string::npos;
    return name;
}

// 18 lines, the last "unset multiplot", plotting the three files of the base: the
// first name of each plot line is one that gnuplot reads as the file of that name
// (not as a command '<', a data block '$' or a name in the home folder "~/"),
// written as the file's name or with "./" before a relative one.
bool IsPlotScript(const std::string& text, const std::string& base)
{
    if (std::count(text.begin(), text.end(), '\n') != 18 || text.size() <= 16 ||
        text.compare(text.size() - 16, 16, "unset multiplot\n") != 0)
        return false;
    std::size_t at = 0;
    for (const char* suffix : {"_1.txt", "_2.txt", "_3.txt"}) {
        at = text.find("\nplot '", at);
        if (at == std::string::npos)
            return false;
        std::size_t end = 0;
        const std::string name = UnquotedAt(text, at + 7, end);
        const std::string file = base + suffix;
        const bool literal = !name.starts_with('<') && !name.starts_with('$') && !name.starts_with("~/");
        if (end == std::string::npos || !literal || !(name == file || (!file.starts_with('/') && name == "./" + file)) ||
            text.compare(end, 9, " u 1:2, '") != 0)
            return false;
        at = end;
    }
    return true;
}

// ---- One command ------------------------------------------------------------------

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
bool StartsWith(const std::string& text, const std::string& part) { return text.rfind(part, 0) == 0; }

struct Session {
    RecordingWindow window{SolverDialogTemplate()};
    FakeOwnProblemView own;
    CSolverDlg dialog{window, window};
    // The program's default base names files in the working folder; here it names
    // them in the scratch folder.
    Session()
    {
        dialog.AttachOwnProblemView(&own);
        window.Start(dialog);
        dialog.m_strOutput = ScratchBase("d:\\kovrane");
        dialog.UpdateData(false);
    }

    std::string Log() const { return window.LogText(); }
    std::string Field(int id) const { return window.ItemText(id); }
};

// What a command may touch, and what the folder held before it.
struct Before {
    Files files;
    std::string log;
    std::size_t messages = 0, calls = 0, paints = 0;
    bool picture = false, draw = false;
};

std::string Describe(const Files& files)
{
    std::string text;
    for (const auto& [name, file] : files)
        text += name + " (" + std::to_string(file.size) + " Bytes)\n";
    return text;
}

// The log with every occurrence of the output base replaced by one control
// character: the texts a check looks for then come from the program, never from
// a base that happens to hold them.
std::string WithoutBase(const std::string& log, const std::string& base)
{
    if (base.empty())
        return log;
    std::string plain;
    for (std::size_t at = 0;;) {
        const std::size_t next = log.find(base, at);
        plain.append(log, at, next == std::string::npos ? std::string::npos : next - at);
        if (next == std::string::npos)
            return plain;
        plain += '\x01';
        at = next + base.size();
    }
}

// Target files hold old texts (or are absent with 'n') before a writing command.
void PrepareTargets(const std::vector<std::string>& targets, bool absent)
{
    for (const std::string& target : targets) {
        // The system would cut such a name; it names no file of the command.
        if (target.find('\0') != std::string::npos)
            continue;
        std::error_code error;
        fs::remove(target, error);
        if (!absent && fs::is_directory(fs::path(target).parent_path()))
            Write(target, "alter Inhalt von " + target + "\n");
    }
}

// Files the command did not name are as before; none was added but named ones.
void CheckOnlyTargetsChanged(const Before& before, const Files& after,
                             const std::vector<std::string>& targets)
{
    auto isTarget = [&](const std::string& name) {
        return std::any_of(targets.begin(), targets.end(),
                           [&](const std::string& target) { return Absolute(target) == name; });
    };
    for (const auto& [name, bytes] : after)
        REQUIRE(isTarget(name) || (before.files.count(name) && before.files.at(name) == bytes),
                "neue oder geänderte Datei, die der Befehl nicht nennt: " + name + "\nvorher:\n" +
                    Describe(before.files) + "nachher:\n" + Describe(after));
    for (const auto& [name, bytes] : before.files)
        REQUIRE(after.count(name) || isTarget(name), "verschwundene Datei: " + name);
}

// Whether the command wrote the file: it differs from before (the old texts are
// never what the program writes). A named file the command did not write must be
// exactly as before, including its absence.
bool Written(const Before& before, const Files& after, const std::string& typedName)
{
    const std::string name = Absolute(typedName);
    const bool had = before.files.count(name) > 0, has = after.count(name) > 0;
    REQUIRE(had == has || has, "Datei verschwunden: " + name);
    return has && (!had || before.files.at(name) != after.at(name));
}

bool MessageSince(const Before& before, const RecordingWindow& window, const std::string& text)
{
    for (std::size_t i = before.messages; i < window.messages.size(); ++i)
        if (window.messages[i] == text)
            return true;
    return false;
}

// Every failed file set of the command is reported; every one that succeeded put
// exactly its texts on disk unless a later set of the command replaced them. A
// failed single-run file is reported with the base alone, as the program has
// always worded it ("Konnte nicht in Datei <base>schreiben").
void CheckWriterCalls(const Before& before, const RecordingWindow& window, const std::string& base)
{
    Files last;
    for (std::size_t c = before.calls; c < window.calls.size(); ++c) {
        const RecordingWindow::Call& call = window.calls[c];
        if (!call.result.ok) {
            const std::string& failed = call.paths.at(call.result.failedIndex);
            const std::string expected = call.paths.size() == 1 && failed == base + ".txt"
                                             ? "Konnte nicht in Datei " + base + "schreiben"
                                             : "Konnte nicht in Datei " + failed + " schreiben";
            REQUIRE(MessageSince(before, window, expected), "nicht gemeldeter Schreibfehler: " + failed);
        } else {
            for (std::size_t i = 0; i < call.paths.size(); ++i)
                last[call.paths[i]] = call.texts[i];
        }
    }
    for (const auto& [path, text] : last)
        REQUIRE(FingerprintOf(Read(path)) == text, "Datei nicht wie geschrieben: " + path);
}

Before Capture(const Session& s)
{
    Before before;
    before.files = Snapshot();
    before.log = s.Log();
    before.messages = s.window.messages.size();
    before.calls = s.window.calls.size();
    before.paints = s.window.paintsNow.size();
    before.picture = s.window.IsItemVisible(IDC_OPEN_PICTURE);
    before.draw = s.window.IsItemEnabled(IDC_DRAW);
    return before;
}

// A refusal changes nothing but shows its message.
void CheckRefused(const Session& s, const Before& before, const Files& after)
{
    REQUIRE(s.window.messages.size() == before.messages + 1, "Ablehnung ohne genau eine Meldung");
    REQUIRE(s.Log() == before.log, "Ablehnung hat das Protokoll geändert");
    REQUIRE(s.window.calls.size() == before.calls, "Ablehnung hat geschrieben");
    REQUIRE(after == before.files, "Ablehnung hat Dateien geändert");
    REQUIRE(s.window.IsItemVisible(IDC_OPEN_PICTURE) == before.picture &&
                s.window.IsItemEnabled(IDC_DRAW) == before.draw,
            "Ablehnung hat Bild oder Draw geändert");
}

// A refusal before anything runs: of a number field's text, of N, ITMAX or Komma,
// or of a typed formula, condition, start approximation or parameter.
bool IsLimitMessage(const std::string& text, int lowest)
{
    return text == OutputBaseNulMessage() || StartsWith(text, "Das Feld ") || StartsWith(text, "X0 und Xn sind gleich") ||
           StartsWith(text, "Die Gleichung (DGL :) ") || StartsWith(text, "Die exakte Lösung (Exakt:) ") ||
           StartsWith(text, "N muss eine ganze Zahl von " + std::to_string(lowest) + " bis ") ||
           StartsWith(text, "N muss eine ganze Zahl von 1 bis ") || StartsWith(text, "Komma=") ||
           StartsWith(text, "ITMAX=") || StartsWith(text, "Die Bedingung ") || StartsWith(text, "Die Startnäherung ") ||
           StartsWith(text, "\"Parameter\" muss die Form ") || StartsWith(text, "\"Parameter\": ");
}

// N as the commands read it (0 when the field is refused; the run is then refused).
int FieldN(Session& s)
{
    const auto n = formulas::ReadWholeNumberField(NumberField::N, s.Field(IDC_N));
    return std::holds_alternative<int>(n) ? std::get<int>(n) : 0;
}

void Compute(Session& s, bool absent)
{
    const std::string base = s.Field(IDC_OUTPUT);
    const std::string name = base + ".txt";
    const int n = FieldN(s);
    PrepareTargets({name}, absent);
    const Before before = Capture(s);
    s.window.Click(IDCANCEL);
    const auto after = Snapshot();
    CheckOnlyTargetsChanged(before, after, {name});
    CheckWriterCalls(before, s.window, base);
    if (s.window.calls.size() == before.calls && s.window.messages.size() == before.messages + 1 &&
        IsLimitMessage(s.window.messages.back(), 1)) {
        CheckRefused(s, before, after);
        return;
    }
    const std::string log = s.Log();
    const bool written = Written(before, after, name);
    std::string why;
    if (written)
        REQUIRE(IsSingleRunFile(Read(name), n, why), name + ": " + why);
    const bool claimed = Contains(log, "Daten in Datei " + base + ".txt geschrieben.\r\n");
    REQUIRE(claimed == written, "Meldung \"Daten in Datei\" und Datei passen nicht: " + std::to_string(written));
    REQUIRE(s.window.IsItemVisible(IDC_OPEN_PICTURE) == written, "Bild 1005 und Datei passen nicht");
    const std::string plain = WithoutBase(log, base);
    // A run whose norm reached TOL on a matrix too near to singular for its
    // corrections to be trusted is no converged run: no file, no Draw.
    const bool converged = Contains(plain, " erreicht --> Abbruch\r\n") &&
                           !Contains(plain, ", doch die Korrekturen sind nicht verlässlich. ");
    REQUIRE(s.window.IsItemEnabled(IDC_DRAW) == converged, "Draw ohne erreichte Toleranz oder umgekehrt");
    REQUIRE(written || !converged || MessageSince(before, s.window, "Konnte nicht in Datei " + base + "schreiben"),
            "Toleranz erreicht, Datei nicht geschrieben und nichts gemeldet");
    REQUIRE(log.find("Benötigte Zeit: ") != std::string::npos && log.size() > 3 &&
                log.compare(log.size() - 3, 3, " ms") == 0,
            "Protokoll endet nicht mit der Zeit");
    REQUIRE(s.dialog.SketchPoints().size() == (written ? static_cast<std::size_t>(n) + 2 : 0u),
            "Skizzenreihe passt nicht zur Datei");
    // A run that stopped short of the tolerance (not for want of memory) says so
    // and that it wrote no file, in the line before the time.
    const bool oversized = Contains(plain, "Abbruch in Schritt ");
    const std::string notWritten = ".txt wurde nicht geschrieben.\r\nBenötigte Zeit: ";
    REQUIRE(Contains(plain, "-->Berechnung abgebrochen: ") == (!converged && !oversized) &&
                Contains(log, base + notWritten) == (!converged && !oversized),
            "Ende ohne Toleranz nicht oder falsch gemeldet");
    REQUIRE(s.window.logAtEnd, "Protokoll nach Berechne nicht an seinem Ende");
}

void Start(Session& s, bool absent)
{
    const std::string base = s.Field(IDC_OUTPUT);
    const int steps = FieldN(s);
    const std::vector<std::string> names = {base + "_1.txt", base + "_2.txt", base + "_3.txt"};
    std::vector<std::string> targets = names;
    targets.push_back(base + ".txt");  // each run writes the single-run file
    PrepareTargets(targets, absent);
    const Before before = Capture(s);
    s.window.Click(IDC_START);
    const auto after = Snapshot();
    CheckOnlyTargetsChanged(before, after, targets);
    CheckWriterCalls(before, s.window, base);
    if (s.window.calls.size() == before.calls && s.window.messages.size() == before.messages + 1 &&
        IsLimitMessage(s.window.messages.back(), 2)) {
        CheckRefused(s, before, after);
        return;
    }
    std::string why;
    const bool singleRun = Written(before, after, base + ".txt");
    REQUIRE(s.window.IsItemVisible(IDC_OPEN_PICTURE) == singleRun, "Bild 1005 und Datei passen nicht (Start)");
    if (singleRun) {
        const std::string text = Read(base + ".txt");
        REQUIRE(IsSingleRunFile(text, steps - 1, why) || IsSingleRunFile(text, 2 * steps - 1, why) ||
                    IsSingleRunFile(text, 4 * steps - 1, why),
                base + ".txt nach Start: " + why);
    }
    const int count = Written(before, after, names[0]) + Written(before, after, names[1]) +
                      Written(before, after, names[2]);
    REQUIRE(count == 0 || count == 3, "nur ein Teil der Extrapolationsdateien geschrieben");
    if (count == 3) {
        const std::string texts[3] = {Read(names[0]), Read(names[1]), Read(names[2])};
        REQUIRE(AreExtrapolationFiles(texts, steps, why), why);
    }
    const std::string log = s.Log();
    const std::string plain = WithoutBase(log, base);
    const bool summary = Contains(plain, "enthält spaltenweise");
    REQUIRE(summary == (count == 3), "Zusammenfassung \"enthält spaltenweise\" und Dateien passen nicht");
    if (summary)
        REQUIRE(StartsWith(log, "\r\n-->Richardson Extrapolation zu N=" + std::to_string(steps) + ", ") &&
                    Contains(log, "\r\n-->" + names[2] + " enthält spaltenweise: "),
                "Zusammenfassung nennt andere Dateien");
    if (Contains(plain, "Richardson Extrapolation abgebrochen"))
        REQUIRE(count == 0, "abgebrochen, aber geschrieben");
    if (Contains(plain, "wurden nicht geschrieben; sie sind unverändert."))
        REQUIRE(count == 0 && s.window.messages.size() > before.messages, "Fehlschlag ohne Meldung");
    REQUIRE(!s.window.IsItemEnabled(IDC_DRAW) && s.dialog.SketchPoints().size() == 0, "Draw nach Start eingeschaltet");
    REQUIRE(!Contains(plain, "-->Berechnung abgebrochen: "), "Zeile von Berechne im Protokoll von Start");
    REQUIRE(s.window.logAtEnd, "Protokoll nach Start nicht an seinem Ende");
}

// The curve's file: a row "parameter<TAB>max |y|<TAB>steps" per point (12
// decimals, the steps a whole number), two empty lines, a turning or branch
// point's line each, then a line for each one extrapolated; `rows`, `turns` and
// `extrapolated` as the log counted them.
bool IsCurveFile(const std::string& text, std::size_t rows, std::size_t turns, std::size_t extrapolated,
                 std::string& why)
{
    const std::vector<std::string_view> lines = Split(text, '\n');
    if (lines.size() != rows + turns + extrapolated + 3 || !lines[rows].empty() || !lines[rows + 1].empty() || !lines.back().empty()) {
        why = std::to_string(lines.size()) + " Zeilen zu " + std::to_string(rows) + " Punkten und " +
              std::to_string(turns) + " Umkehrpunkten";
        return false;
    }
    for (std::size_t i = 0; i < rows; ++i) {
        const auto fields = Split(lines[i], '\t');
        const bool whole = fields.size() == 3 && !fields[2].empty() &&
                           std::all_of(fields[2].begin(), fields[2].end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!whole || !IsNumber(fields[0]) || !IsNumber(fields[1]) || fields[0].find("n") != std::string_view::npos ||
            fields[1].find("n") != std::string_view::npos) {
            why = "Zeile " + std::to_string(i) + ": " + std::string(lines[i]);
            return false;
        }
    }
    for (std::size_t i = rows + 2; i < rows + 2 + turns; ++i)
        if (!lines[i].starts_with("Umkehrpunkt bei ") && !lines[i].starts_with("Verzweigungspunkt bei ")) {
            why = "Zeile " + std::to_string(i) + ": " + std::string(lines[i]);
            return false;
        }
    for (std::size_t i = rows + 2 + turns; i < rows + 2 + turns + extrapolated; ++i)
        if (!lines[i].starts_with("Umkehrpunkt extrapoliert: ") &&
            !lines[i].starts_with("Verzweigungspunkt extrapoliert: ")) {
            why = "Zeile " + std::to_string(i) + ": " + std::string(lines[i]);
            return false;
        }
    return true;
}

constexpr long long kCurvePoints = kCurvePointLimit;
constexpr int kContinuationN = 5000;  // the largest N the fuzzer follows a curve at

std::size_t Occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// "Fortsetzung" in the window "Eigene Aufgabe": refused with one message and
// nothing changed, or a curve whose log, outcome and file agree, and whose end
// is said as it was (a message box for every failure).
void Continue(Session& s, bool absent)
{
    const std::string base = s.Field(IDC_OUTPUT);
    const std::string name = base + "_fortsetzung.txt";
    // The solution at the curve's last point is written with the curve, as a set.
    const std::string solutionName = base + "_fortsetzung_loesung.txt";
    PrepareTargets({name, solutionName}, absent);
    const Before before = Capture(s);
    s.own.window.Click(IDC_CONTINUATION_RUN);
    const auto after = Snapshot();
    CheckOnlyTargetsChanged(before, after, {name, solutionName});
    CheckWriterCalls(before, s.window, base);
    const std::string log = s.Log();
    if (s.window.calls.size() == before.calls && s.window.messages.size() == before.messages + 1 &&
        (IsLimitMessage(s.window.messages.back(), 1) || StartsWith(s.window.messages.back(), "Die Fortsetzung "))) {
        CheckRefused(s, before, after);
        return;
    }
    const ContinuationOutcome& outcome = s.dialog.Engine().LastContinuation();
    using End = ContinuationOutcome::End;
    if (outcome.end == End::NotRun) {
        // Short of memory: the program's message, nothing written.
        REQUIRE(s.window.messages.size() > before.messages && !Written(before, after, name),
                "Fortsetzung ohne Lauf und ohne Meldung");
        return;
    }
    const std::string plain = WithoutBase(log, base);
    REQUIRE(StartsWith(log, "Fortsetzung in " + outcome.parameterName + " von "), "Kopfzeile fehlt: " + log);
    const std::size_t pointLines = Occurrences(plain, "\r\n-->Punkt "),
                      turnLines = Occurrences(plain, "\r\n-->Umkehrpunkt bei ") +
                                  Occurrences(plain, "\r\n-->Verzweigungspunkt bei "),
                      limitLines = Occurrences(plain, "\r\n-->Umkehrpunkt extrapoliert: ") +
                                   Occurrences(plain, "\r\n-->Verzweigungspunkt extrapoliert: ");
    const std::size_t extrapolated =
        std::count_if(outcome.turningPoints.begin(), outcome.turningPoints.end(),
                      [](const TurningPoint& turn) { return turn.extrapolated; });
    REQUIRE(limitLines == extrapolated, "Zeilen \"extrapoliert\" und Kurve passen nicht");
    REQUIRE(pointLines == outcome.points.size() && turnLines == outcome.turningPoints.size(),
            "Protokoll und Kurve passen nicht: " + std::to_string(pointLines) + " Punkte im Protokoll, " +
                std::to_string(outcome.points.size()) + " in der Kurve");
    REQUIRE(static_cast<long long>(outcome.points.size()) <= kCurvePoints, "mehr Punkte als die Grenze");
    const double lowest = std::min(outcome.range.from, outcome.range.to),
                 highest = std::max(outcome.range.from, outcome.range.to);
    for (const CurvePoint& point : outcome.points)
        REQUIRE(std::isfinite(point.parameter) && std::isfinite(point.maxAbs) && point.maxAbs >= 0.0 &&
                    point.parameter >= lowest && point.parameter <= highest && point.steps >= 0,
                "Punkt außerhalb des Bereichs oder nicht endlich: " + std::to_string(point.parameter) + ", " +
                    std::to_string(point.maxAbs));
    for (const TurningPoint& turn : outcome.turningPoints)
        REQUIRE(std::isfinite(turn.parameter) && std::isfinite(turn.maxAbs) &&
                    (!turn.extrapolated || (std::isfinite(turn.limit) && std::isfinite(turn.estimate))),
                "Umkehrpunkt nicht endlich");

    const bool written = Written(before, after, name);
    REQUIRE(written == outcome.fileWritten, "Datei der Kurve und Ergebnis passen nicht");
    REQUIRE(Written(before, after, solutionName) == written, "Kurve und Lösung am letzten Punkt nicht als Satz geschrieben");
    REQUIRE(Contains(plain, "\r\n-->\x01_fortsetzung.txt enthält zeilenweise: ") == written || base.empty(),
            "Zeile \"enthält zeilenweise\" und Datei passen nicht");
    std::string why;
    if (written)
        REQUIRE(IsCurveFile(Read(name), outcome.points.size(), outcome.turningPoints.size(), extrapolated, why),
                name + ": " + why);
    if (outcome.end == End::StartFailed)
        REQUIRE(outcome.points.empty() && !written && before.calls == s.window.calls.size(),
                "Fortsetzung nicht begonnen, aber Punkte oder Datei");

    // The end as it was, in the log's last line, and every failure in a message box.
    const std::size_t last = log.rfind("\r\n");
    const std::string lastLine = last == std::string::npos ? log : log.substr(last + 2);
    const bool succeeded = outcome.end == End::LeftRange || outcome.end == End::StepLimit;
    const char* expected = succeeded                        ? "Fortsetzung beendet: "
                           : outcome.end == End::StartFailed ? "Fortsetzung nicht begonnen: "
                                                             : "Fortsetzung abgebrochen nach ";
    REQUIRE(StartsWith(lastLine, expected), std::string("letzte Zeile passt nicht zum Ende: ") + lastLine);
    REQUIRE(succeeded || MessageSince(before, s.window, lastLine), "Fehlschlag der Fortsetzung ohne Meldung");
    REQUIRE(succeeded || !outcome.points.empty() || outcome.end == End::StartFailed, "abgebrochen ohne Punkt");
    REQUIRE(!s.window.IsItemEnabled(IDC_DRAW), "Draw nach Fortsetzung eingeschaltet");
    REQUIRE(s.window.logAtEnd, "Protokoll nach Fortsetzung nicht an seinem Ende");
}

void WritePlotScript(Session& s, bool absent)
{
    const std::string base = s.Field(IDC_OUTPUT);  // GnuPG reads the fields as typed
    const std::string name = base + "_skript.plt";
    PrepareTargets({name}, absent);
    const Before before = Capture(s);
    s.window.Click(IDC_GNUPLOT);
    const auto after = Snapshot();
    CheckOnlyTargetsChanged(before, after, {name});
    CheckWriterCalls(before, s.window, base);
    const bool written = Written(before, after, name);
    if (HoldsControlCharacter(base)) {
        REQUIRE(!written && s.Log() == before.log && s.window.messages.size() == before.messages + 1 &&
                    s.window.messages.back() == PlotScriptControlCharacterMessage(),
                "Steuerzeichen in der Ausgabe, Skript nicht verweigert");
        return;
    }
    if (!GnuplotCanQuote(base)) {
        REQUIRE(!written && s.Log() == before.log && s.window.messages.size() == before.messages + 1 &&
                    s.window.messages.back() == PlotScriptQuoteMessage(),
                "Ausgabe, die gnuplot nicht lesen kann, Skript nicht verweigert");
        return;
    }
    if (written)
        REQUIRE(IsPlotScript(Read(name), base), "Skript nicht wohlgeformt: " + Read(name));
    const std::string line = "\r\n-->GNUPlot Skript in " + GnuplotCommandLineName(name) + " gespeichert";
    if (written) {
        REQUIRE(s.Log() == before.log + line, "Skript geschrieben, Protokoll nicht wie erwartet");
        REQUIRE(s.window.logAtEnd, "Protokoll nach GnuPG nicht an seinem Ende");
    } else {
        REQUIRE(s.Log() == before.log, "Skript nicht geschrieben, Protokoll geändert");
        REQUIRE(MessageSince(before, s.window, "Konnte nicht in Datei " + name + " schreiben"),
                "Skript nicht geschrieben und nichts gemeldet");
    }
}

void Draw(Session& s)
{
    const Before before = Capture(s);
    s.window.Click(IDC_DRAW);
    REQUIRE(Snapshot() == before.files, "Draw hat Dateien geändert");
    // An N that cannot be read is refused with the field named, and nothing drawn.
    const bool refused = s.window.messages.size() == before.messages + 1 &&
                         StartsWith(s.window.messages.back(), "Das Feld ");
    if (before.draw && refused) {
        REQUIRE(s.window.paintsNow.size() == before.paints, "abgelehntes Draw hat gezeichnet");
    } else if (before.draw) {
        REQUIRE(s.window.paintsNow.size() == before.paints + 1, "Draw hat nicht gezeichnet");
        const std::size_t lines = std::count_if(s.window.paintsNow.back().begin(), s.window.paintsNow.back().end(),
                                                [](const DrawOperation& op) { return op.kind == DrawOperation::Kind::LineTo; });
        REQUIRE(lines <= s.dialog.SketchPoints().size() + 16, "mehr Linien als Punkte der Reihe");
    } else {
        REQUIRE(s.window.paintsNow.size() == before.paints, "gesperrtes Draw hat gezeichnet");
    }
}

// A click on the picture opens the result file of the base in the field, or says
// that there is none; a hidden picture takes no clicks.
void ClickResultPicture(Session& s)
{
    const Before before = Capture(s);
    const std::size_t opened = s.window.openedDocuments.size();
    std::error_code error;  // a name the system cannot take (too long, say) is no file
    const bool exists = fs::is_regular_file(s.Field(IDC_OUTPUT) + ".txt", error);
    s.window.Click(IDC_OPEN_PICTURE);
    REQUIRE(Snapshot() == before.files, "das Bild hat Dateien geändert");
    const bool openedNow = s.window.openedDocuments.size() > opened;
    if (!before.picture)
        REQUIRE(!openedNow && s.window.messages.size() == before.messages, "verborgenes Bild angeklickt");
    else
        REQUIRE(openedNow == exists && (exists || MessageSince(before, s.window, "Ausgabeatei nicht gefunden")),
                "Öffnen passt nicht zur Datei");
}

// "Eigene Aufgabe…": the window opens for entry 5 alone, and opening it changes
// no file, log or message.
void OpenOwnProblem(Session& s)
{
    const Before before = Capture(s);
    s.window.Click(IDC_OWN_PROBLEM);
    REQUIRE(Snapshot() == before.files && s.Log() == before.log && s.window.messages.size() == before.messages,
            "Eigene Aufgabe hat etwas geändert");
    REQUIRE(!s.own.IsOpen() || s.window.ListSelection(IDC_PROBLEM_LIST) == 5, "Eigene Aufgabe ohne Eintrag 6 offen");
}

// The check box changes its state and nothing else.
void ToggleContinueFromLast(Session& s)
{
    const Before before = Capture(s);
    const bool checked = s.own.window.IsItemChecked(IDC_CONTINUE_FROM_LAST);
    s.own.window.Click(IDC_CONTINUE_FROM_LAST);
    REQUIRE(s.own.window.IsItemChecked(IDC_CONTINUE_FROM_LAST) == !checked, "Kontrollkästchen nicht umgeschaltet");
    REQUIRE(Snapshot() == before.files && s.Log() == before.log && s.window.messages.size() == before.messages,
            "Kontrollkästchen hat etwas geändert");
}

std::vector<std::string_view> InputLines(std::string_view input)
{
    std::vector<std::string_view> lines = Split(input, '\n');
    if (lines.size() > 17)
        lines.resize(17);
    return lines;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Relative bases name files here.
    g_folder = EnterFuzzFolder("solver-fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ClearFolder();
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string_view> lines = InputLines(input);
    static const int kFields[] = {IDC_N,         IDC_TOL,   IDC_X0,     IDC_XN,
                                  IDC_Y0,        IDC_YN,    IDC_ITMAX,  IDC_KOMMA,
                                  IDC_OUTPUT,    0,         IDC_DGL,    IDC_EXACT,
                                  IDC_START_APPROXIMATION, IDC_PARAMETER, IDC_CONTINUATION, IDC_LEFT_CONDITION,
                                  IDC_RIGHT_CONDITION};
    const std::string script = lines.size() >= 10 ? std::string(lines[9]) : "p0tcdsg";

    Session s;
    auto typeFields = [&] {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (i >= 12)
                s.own.window.TypeText(kFields[i], std::string(lines[i]));
            else if (i != 9)
                s.window.TypeText(kFields[i], i == 8 ? ScratchBase(lines[i]) : std::string(lines[i]));
    };
    long long failAt = -1;
    bool absent = false, secondProcess = false;
    for (std::size_t i = 0; i < script.size(); ++i) {
        const char c = script[i];
        if (c == 'f') {
            long long k = 0;
            while (i + 1 < script.size() && script[i + 1] >= '0' && script[i + 1] <= '9' && k < 1000000)
                k = k * 10 + (script[++i] - '0');
            failAt = k;
            continue;
        }
        if (c == 'n') {
            absent = true;
            continue;
        }
        if (c == 'x') {
            secondProcess = true;
            continue;
        }
        if (c == 'b') {
            static const std::string kHostile[] = {
                "\nprint \"INJECTED\", 6*7\n#", "\rzurück", "\tTab", "\x7f", "'\"\\`$(x)'",
                std::string(245, 'l'), std::string(300, 'z'), "\x01", "äö€²", "\n",
                std::string("\0x", 2), "<touch CANARY;true ", "<Messung>", "$daten", "~/heim"};
            int index = 0;
            if (i + 1 < script.size() && script[i + 1] >= '0' && script[i + 1] <= '9')
                index = script[++i] - '0';
            else if (i + 1 < script.size() && script[i + 1] >= 'a' && script[i + 1] <= 'e')
                index = 10 + (script[++i] - 'a');
            const std::string hostile = kHostile[index];
            const std::string typed = s.window.ItemText(IDC_OUTPUT);
            if (index == 10 && typed.find('\0') == std::string::npos)
                Write(typed, "kostbar\n");  // what the part before the NUL names
            // Long names stand alone in the scratch folder, relative ones in the
            // working folder; the others follow the base.
            s.window.TypeText(IDC_OUTPUT, index == 5 || index == 6 ? ScratchBase(hostile)
                                          : index >= 11            ? hostile
                                                                   : typed + hostile);
            continue;
        }
        if (c == 'h' || c == 'k') {
            // h<d>: a formula of DGL with numbers at the edges: literals beyond the
            // double range, NaN constants beside others, -0, a kink at the start.
            // k<d>: a number field holding an expression, a decimal comma, a literal
            // out of range, a hexadecimal far beyond the range, or a refused text.
            static const std::string kFormulas[] = {
                "1e999*y + x", "y + 2*1" + std::string(320, '0'), "6 + (-x/x)^(x/x/(x/x + x/x)) + 3y",
                "(-x/x)^(x/x/(x/x + x/x)) + 6 + 3y + y'", "1e308*10*y - 1e-400", "abs(y) - 1 + abs(y')",
                "-0*y + 0,5*y(x) - 2e-3*y'(x)", "(x - y)(y' - 1) - (y - x)^3 / 7", "y´·2 × x − π",
                "2e-x + y/1e-320"};
            static const std::pair<int, std::string> kFieldTexts[] = {
                {IDC_TOL, "0,5"},        {IDC_YN, "43/3"},          {IDC_N, "2*5"},          {IDC_TOL, "1e999"},
                {IDC_TOL, "0x1p-99999"}, {IDC_TOL, "0x0." + std::string(300, '0') + "1p+5"},
                {IDC_N, "20.7"},         {IDC_Y0, "17 Meter"},      {IDC_XN, "1"},           {IDC_KOMMA, "1e3/100"}};
            const int index = i + 1 < script.size() && script[i + 1] >= '0' && script[i + 1] <= '9' ? script[++i] - '0' : 0;
            if (c == 'h')
                s.window.TypeText(IDC_DGL, kFormulas[index]);
            else
                s.window.TypeText(kFieldTexts[index].first, kFieldTexts[index].second);
            continue;
        }
        if (c == 'r' || c == 'q') {
            // r<d>: a range at the edges of the doubles; q<d>: a parameter, a start
            // approximation or a condition at the edges.
            static const std::string kRanges[] = {
                "1e308 bis -1e308", "-0 bis 0",      "0 bis 1e-320",           "5e-324 bis 1e-323",
                "nan bis 1",        "0 bis inf",     "1 bis 1.0000000000000002", "1e999 bis 0",
                "1 bis 2 bis 3",    "0,5 bis 1/3"};
            static const std::pair<int, std::string> kOwnTexts[] = {
                {IDC_PARAMETER, "lambda = 1"},           {IDC_LEFT_CONDITION, "y' = lambda"},
                {IDC_RIGHT_CONDITION, "y' = 0"},         {IDC_START_APPROXIMATION, "abs(x - 0.5)*lambda"},
                {IDC_PARAMETER, "lambda = nan"},         {IDC_START_APPROXIMATION, "1e308*10*x"},
                {IDC_PARAMETER, "x = 1"},                {IDC_LEFT_CONDITION, "y + y' = sqrt(lambda)"},
                {IDC_PARAMETER, "y = 2"},                {IDC_RIGHT_CONDITION, "y' = 1/lambda"}};
            const int index = i + 1 < script.size() && script[i + 1] >= '0' && script[i + 1] <= '9' ? script[++i] - '0' : 0;
            if (c == 'r')
                s.own.window.TypeText(IDC_CONTINUATION, kRanges[index]);
            else
                s.own.window.TypeText(kOwnTexts[index].first, kOwnTexts[index].second);
            continue;
        }
        if (c == 'p') {
            int index = 0;
            if (i + 1 < script.size() && script[i + 1] == '-')
                index = -1, ++i;
            else if (i + 1 < script.size() && script[i + 1] >= '0' && script[i + 1] <= '9')
                index = script[++i] - '0';
            const int selected = s.window.ListSelection(IDC_PROBLEM_LIST);
            s.window.SelectListEntry(IDC_PROBLEM_LIST, index);
            REQUIRE(s.window.ListSelection(IDC_PROBLEM_LIST) == (index >= 0 && index <= 5 ? index : selected),
                    "Auswahl " + std::to_string(index));
            continue;
        }
        if (std::string_view("tcdsgoeul").find(c) == std::string_view::npos)
            continue;
        // A hidden window takes no clicks.
        if ((c == 'u' || c == 'l') && !s.own.IsOpen())
            continue;
        // A curve takes up to kCurvePoints points of several Newton steps each: followed at
        // small N only, so that an input stays within the run's time, and refused
        // at an N beyond any memory.
        if (c == 'u' && FieldN(s) > kContinuationN && FieldN(s) < 1000000000)
            continue;
        s.window.fileWriter.FailAtPoint(failAt < 0 ? -1 : s.window.fileWriter.PointsPassed() + failAt);
        pid_t child = -1;
        if (secondProcess) {
            std::fflush(nullptr);
            child = ::fork();
            REQUIRE(child >= 0, "kein zweiter Prozess");
        }
        if (child <= 0) {
            switch (c) {
            case 't': typeFields(); break;
            case 'c': Compute(s, absent); break;
            case 'd': Draw(s); break;
            case 's': Start(s, absent); break;
            case 'g': WritePlotScript(s, absent); break;
            case 'o': ClickResultPicture(s); break;
            case 'e': OpenOwnProblem(s); break;
            case 'u': Continue(s, absent); break;
            case 'l': ToggleContinueFromLast(s); break;
            }
            if (child == 0)
                ::_exit(0);  // its checks passed; a violation aborted it
        } else {
            int status = 0;
            REQUIRE(::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0,
                    "der zweite Prozess hat eine Prüfung verletzt oder ist abgestürzt: " + std::to_string(status));
            secondProcess = false;
        }
        REQUIRE(s.window.busyDepth == 0 && s.window.idleFileWrites == 0,
                "Sanduhr nach dem Befehl noch an oder Datei ohne sie geschrieben");
        s.window.fileWriter.FailAtPoint(-1);
        failAt = -1;
        absent = false;
    }
    return 0;
}
