/*
 * Turns the text of an exercise file into an Exercise and back. ReadExerciseFile loads the bytes
 * and hands them to ParseExercise, which matches each line's key against one name table and lays
 * the given values over the result of DefaultExercise; the first fault ends the reading with a
 * refusal in place of an exercise. In the other direction ExerciseText writes the keys in table
 * order without checking the values, so UnwritableValue has to be asked first whether one of them
 * would not survive being read again. The remaining functions work on names and paths: the key
 * nearest to a misspelt one, the folder for output and the name a save proposes.
 */
#include "exercise_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "entry_texts.h"
#include "equation_formulas.h"
#include "exercise_texts.h"

namespace {
// The order must be that of ExerciseKey: Index subscripts this table with a key, and FindKey turns
// a position back into a key. A new key needs its name at the same position here and
// kExerciseKeyCount raised; with a name too few the array would still compile, its last entry
// being an empty string.
const std::array<std::string, kExerciseKeyCount> kKeyNames = {
    "Funktion", "DGL",   "Exakt",  "X0",     "Xn",    "Y0",  "Yn",       "N",      "TOL",
    "ITMAX",    "Komma", "Ausgabe", "Links", "Rechts", "Startnäherung", "Parameter", "Fortsetzung", "Genauigkeit",
    "Unbekannte", "Abzweigen", "Eigenwert", "Beschreibung",
};

// Both the writing side, through OwnEquationOnly, and the check in ParseExercise use this list, so
// a saved file does not hold a key that its entry would be refused for.
constexpr ExerciseKey kOwnEquationKeys[] = {ExerciseKey::Dgl, ExerciseKey::Exakt, ExerciseKey::Links,
                                            ExerciseKey::Rechts, ExerciseKey::Startnaeherung, ExerciseKey::Unbekannte};

std::size_t Index(ExerciseKey key) { return static_cast<std::size_t>(key); }

// Keys a saved file leaves out when their value is empty, so that files saved
// before them keep their bytes.
bool OmittedWhenEmpty(ExerciseKey key)
{
    return key == ExerciseKey::Unbekannte || key == ExerciseKey::Abzweigen || key == ExerciseKey::Eigenwert ||
           key == ExerciseKey::Beschreibung;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The result is a view into the caller's text and lives no longer than that. Taking off the
// carriage return also lets lines ending in CR LF read like those ending in LF.
std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Well-formed UTF-8: no stray continuation bytes, no overlong forms, no
// surrogates, nothing beyond U+10FFFF.
bool IsUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        unsigned low = 0x80, high = 0xBF;  // the range of the first continuation byte
        if (lead < 0x80)
            length = 1;
        else if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            // After E0 a second byte below A0 would spell a character under U+0800, which fits in
            // two bytes; after ED one above 9F would give a surrogate, U+D800 onwards.
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            // After F0 a second byte below 90 would be an overlong form of a character under
            // U+10000; after F4 one above 8F would pass U+10FFFF.
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else
            return false;
        if (text.size() - i < length)
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned byte = static_cast<unsigned char>(text[i + k]);
            const unsigned from = k == 1 ? low : 0x80, to = k == 1 ? high : 0xBF;
            if (byte < from || byte > to)
                return false;
        }
        i += length;
    }
    return true;
}

std::optional<ExerciseKey> FindKey(std::string_view name)
{
    for (std::size_t k = 0; k < kExerciseKeyCount; ++k)
        if (kKeyNames[k] == name)
            return static_cast<ExerciseKey>(k);
    return std::nullopt;
}

// A name as it may have been meant: lower case, umlauts and ß spelt out, blanks,
// hyphens and underscores left out.
std::string Folded(std::string_view name)
{
    std::string folded;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // In UTF-8 ä is C3 A4 and Ä is C3 84, so the byte after C3 decides, and the extra step of
        // i skips it once it is spelt out. Any other letter after C3 is copied unchanged.
        if (c == 0xC3 && i + 1 < name.size()) {
            const unsigned char next = static_cast<unsigned char>(name[i + 1]);
            const char* spelt = next == 0xA4 || next == 0x84 ? "ae"
                                : next == 0xB6 || next == 0x96 ? "oe"
                                : next == 0xBC || next == 0x9C ? "ue"
                                : next == 0x9F                 ? "ss"
                                                               : nullptr;
            if (spelt) {
                folded += spelt;
                ++i;
                continue;
            }
        }
        if (c == ' ' || c == '-' || c == '_')
            continue;
        folded += c < 0x80 ? static_cast<char>(std::tolower(c)) : static_cast<char>(c);
    }
    return folded;
}

// Edits (insert, delete, replace, swap of two neighbours) from a to b.
std::size_t EditDistance(const std::string& a, const std::string& b)
{
    // d[i][j] holds the edits that turn the first i bytes of a into the first j bytes of b. Row
    // and column 0 stand for an empty prefix, which costs one edit a byte.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // Two swapped neighbours cost one edit instead of two: for komam and komma the last
            // cell takes d[3][3] + 1 = 1.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

ExerciseReading Refused(int line, std::string reason)
{
    ExerciseReading reading;
    reading.refusal = {line, std::move(reason)};
    return reading;
}
}  // namespace

const std::string& ExerciseKeyName(ExerciseKey key) { return kKeyNames[Index(key)]; }

bool OwnEquationOnly(ExerciseKey key)
{
    return std::find(std::begin(kOwnEquationKeys), std::end(kOwnEquationKeys), key) != std::end(kOwnEquationKeys);
}

Exercise DefaultExercise(int problem)
{
    Exercise exercise;
    exercise.problem = problem;
    const EntryTexts texts = DefaultEntryTexts(problem);
    const std::pair<ExerciseKey, const std::string*> defaults[] = {
        {ExerciseKey::X0, &texts.x0}, {ExerciseKey::Xn, &texts.xn},   {ExerciseKey::Y0, &texts.y0},
        {ExerciseKey::Yn, &texts.yn}, {ExerciseKey::N, &texts.n},     {ExerciseKey::Tol, &texts.tol},
        {ExerciseKey::Itmax, &texts.itmax},
    };
    for (const auto& [key, text] : defaults)
        exercise[key] = *text;
    // For the other entries DGL and Exakt stay empty, like each key not set in this function. All
    // lines stay 0, the mark of a default.
    if (problem == kOwnEquationProblem) {
        exercise[ExerciseKey::Dgl] = texts.dgl;
        exercise[ExerciseKey::Exakt] = texts.exact;
    }
    exercise[ExerciseKey::Komma] = kDefaultKomma;
    exercise[ExerciseKey::Ausgabe] = kDefaultOutputBase;
    return exercise;
}

ExerciseReading ParseExercise(std::string_view text)
{
    if (text.size() > kExerciseFileLimit)
        return Refused(0, ExerciseTooLargeReason(kExerciseFileLimit));
    // A byte order mark, as some editors put before UTF-8, is no part of the first key.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);

    // An optional tells a key that was left out from one given with nothing after its equals sign:
    // the first keeps the entry's default, the second replaces it with an empty text.
    std::array<std::optional<std::string>, kExerciseKeyCount> given;
    std::array<int, kExerciseKeyCount> lines{};
    std::string comments;
    int lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // The last line may lack its line feed; then the whole rest is taken, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        if (!IsUtf8(line))
            return Refused(lineNumber, ExerciseInvalidUtf8Reason());
        const std::string_view content = Trimmed(line);
        if (content.empty())
            continue;
        // Only a # at the start of a line makes a comment; one after a value stays part of that
        // value.
        if (content.front() == '#') {
            comments += content;
            comments += '\n';
            continue;
        }
        // The first equals sign ends the key, so a value may hold more of them: Links = y(0) = 1
        // gives the value y(0) = 1.
        const std::size_t equals = content.find('=');
        if (equals == std::string_view::npos)
            return Refused(lineNumber, ExerciseNoEqualsReason());
        const std::string name(Trimmed(content.substr(0, equals)));
        const std::optional<ExerciseKey> key = FindKey(name);
        if (!key)
            return Refused(lineNumber, ExerciseUnknownKeyReason(name, NearestExerciseKey(name)));
        if (given[Index(*key)])
            return Refused(lineNumber, ExerciseDuplicateKeyReason(name, lines[Index(*key)]));
        given[Index(*key)] = std::string(Trimmed(content.substr(equals + 1)));
        lines[Index(*key)] = lineNumber;
    }

    // Without a Funktion line the presence of DGL picks the entry: with it entry 6, otherwise
    // entry 1. A file with Links but neither of the two is therefore taken as entry 1 and refused
    // below.
    int problem = given[Index(ExerciseKey::Dgl)] ? kOwnEquationProblem : 1;
    if (const std::optional<std::string>& entry = given[Index(ExerciseKey::Funktion)]) {
        if (entry->size() != 1 || (*entry)[0] < '1' || (*entry)[0] > '6')
            return Refused(lines[Index(ExerciseKey::Funktion)], ExerciseBadEntryReason(*entry));
        problem = (*entry)[0] - '0';
    }
    if (problem != kOwnEquationProblem) {
        // The first line that gives a key of entry 6 alone.
        std::optional<ExerciseKey> first;
        for (ExerciseKey key : kOwnEquationKeys)
            if (given[Index(key)] && (!first || lines[Index(key)] < lines[Index(*first)]))
                first = key;
        if (first)
            return Refused(lines[Index(*first)], ExerciseOwnEquationOnlyReason(ExerciseKeyName(*first), problem));
    }

    Exercise exercise = DefaultExercise(problem);
    // A typed equation whose file gives no exact solution has none; the entry's
    // first exact solution belongs to its first equation.
    if (given[Index(ExerciseKey::Dgl)])
        exercise[ExerciseKey::Exakt].clear();
    // Starting at 1 leaves out Funktion: its number is held in problem, its slot in values stays
    // empty, and just its line is noted after the loop.
    for (std::size_t k = 1; k < kExerciseKeyCount; ++k)
        if (given[k]) {
            exercise.values[k] = std::move(*given[k]);
            exercise.lines[k] = lines[k];
        }
    exercise.lines[Index(ExerciseKey::Funktion)] = lines[Index(ExerciseKey::Funktion)];
    exercise.comments = std::move(comments);
    ExerciseReading reading;
    reading.exercise = std::move(exercise);
    return reading;
}

ExerciseReading ReadExerciseFile(const std::string& path)
{
    // One byte beyond the limit tells a file that is too large.
    std::string text(kExerciseFileLimit + 1, '\0');
    std::size_t length = 0;
#ifdef _WIN32
    errno = 0;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file)
        return Refused(0, ExerciseUnreadableReason(errno));
    struct _stat64 status;
    if (_fstat64(_fileno(file.get()), &status) != 0)
        return Refused(0, ExerciseUnreadableReason(errno));
    if ((status.st_mode & _S_IFMT) == _S_IFDIR)
        return Refused(0, ExerciseUnreadableReason(EISDIR));
    if ((status.st_mode & _S_IFMT) != _S_IFREG)
        return Refused(0, ExerciseNotARegularFileReason());
    length = std::fread(text.data(), 1, text.size(), file.get());
    if (std::ferror(file.get()))
        return Refused(0, ExerciseUnreadableReason(errno));
#else
    // Opened without waiting, so that a named pipe without a writer does not hold
    // the program; only a regular file (or a link to one) is read.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return Refused(0, errno == ENXIO ? ExerciseNotARegularFileReason() : ExerciseUnreadableReason(errno));
    const std::unique_ptr<int, void (*)(int*)> closer(new int(descriptor), [](int* d) {
        ::close(*d);
        delete d;
    });
    // The open descriptor is examined rather than the path, so the file tested here is the one
    // read below.
    struct stat status;
    if (::fstat(descriptor, &status) != 0)
        return Refused(0, ExerciseUnreadableReason(errno));
    if (S_ISDIR(status.st_mode))
        return Refused(0, ExerciseUnreadableReason(EISDIR));
    if (!S_ISREG(status.st_mode))
        return Refused(0, ExerciseNotARegularFileReason());
    // read may deliver less than asked or be interrupted by a signal, so it is repeated until the
    // end of the file or a full buffer. A full buffer holds 65537 bytes, which ParseExercise
    // refuses as too large.
    while (length < text.size()) {
        const ssize_t got = ::read(descriptor, text.data() + length, text.size() - length);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return Refused(0, ExerciseUnreadableReason(errno));
        if (got == 0)
            break;
        length += static_cast<std::size_t>(got);
    }
#endif
    text.resize(length);
    return ParseExercise(text);
}

std::optional<std::string> NearestExerciseKey(const std::string& name)
{
    const std::string folded = Folded(name);
    // A name such as "-" folds to nothing and is near to no key. The limit of 40 counts the bytes
    // as typed and keeps the edit table small.
    if (folded.empty() || name.size() > 40)
        return std::nullopt;
    std::size_t best = std::string::npos;
    std::optional<std::string> nearest;
    for (const std::string& key : kKeyNames) {
        const std::size_t distance = EditDistance(folded, Folded(key));
        if (distance < best) {
            best = distance;
            nearest = key;
        }
    }
    // Near enough to be a slip: two edits, or one for a short name.
    const std::size_t allowed = folded.size() <= 3 ? 0 : folded.size() <= 5 ? 1 : 2;
    // A folded name of up to 3 characters must match exactly, because X0 is one edit from both Xn
    // and Y0; 4 or 5 allow one edit, longer names two. Komam gives Komma, Xm gives nothing.
    return best <= allowed ? nearest : std::nullopt;
}

std::string ExerciseFolder(const std::string& path)
{
#ifdef _WIN32
    const std::size_t separator = path.find_last_of("/\\:");
#else
    const std::size_t separator = path.rfind('/');
#endif
    if (separator == std::string::npos)
        return {};
    // "/name" lies in the root; "c:name" in the drive's working folder.
    const std::string folder = path.substr(0, separator == 0 || path[separator] == ':' ? separator + 1 : separator);
    std::error_code error;
    // When a path cannot be looked up, equivalent returns false and the access test below decides.
    if (std::filesystem::equivalent(folder, std::filesystem::current_path(error), error))
        return {};
    // A folder that takes no files (the installed examples'): the working folder,
    // as for a base typed in the dialog.
#ifdef _WIN32
    if (_access(folder.c_str(), 2) != 0)
        return {};
#else
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return {};
#endif
    return folder;
}

std::string ProposedSaveName(const std::string& path)
{
    const std::size_t separator = path.find_last_of("/\\");
    const std::size_t start = separator == std::string::npos ? 0 : separator + 1;
    const std::size_t dot = path.rfind('.');
    // A dot begins an ending only inside the file's own name and not as its first character.
    // a/task.kovrane gives a/task_eigene.kovrane; a.b/task and a/.task count as having no ending
    // and get _eigene.kovrane added.
    const std::size_t end = dot == std::string::npos || dot < start || dot == start ? path.size() : dot;
    return path.substr(0, end) + "_eigene" + (end < path.size() ? path.substr(end) : std::string(".kovrane"));
}

std::string ExerciseText(const Exercise& exercise)
{
    std::string text = exercise.comments;
    for (std::size_t k = 0; k < kExerciseKeyCount; ++k) {
        const ExerciseKey key = static_cast<ExerciseKey>(k);
        if (exercise.problem != kOwnEquationProblem && OwnEquationOnly(key))
            continue;
        // The slot of Funktion is empty, so its number is written from problem. The conditional
        // makes a temporary string, which the reference keeps alive to the end of the pass.
        const std::string& value = key == ExerciseKey::Funktion ? std::to_string(exercise.problem) : exercise.values[k];
        // One unknown y, no branch switch and no eigenvalue are written as before
        // those keys: no line.
        if (OmittedWhenEmpty(key) && value.empty())
            continue;
        text += kKeyNames[k];
        text += value.empty() ? " =\n" : " = " + value + "\n";
    }
    return text;
}

std::optional<ExerciseRefusal> UnwritableValue(const Exercise& exercise)
{
    // The keys follow the comment lines.
    int line = static_cast<int>(std::count(exercise.comments.begin(), exercise.comments.end(), '\n'));
    for (std::size_t k = 0; k < kExerciseKeyCount; ++k) {
        const ExerciseKey key = static_cast<ExerciseKey>(k);
        if ((exercise.problem != kOwnEquationProblem && OwnEquationOnly(key)) ||
            (OmittedWhenEmpty(key) && exercise.values[k].empty()))
            continue;
        ++line;
        const std::string& value = exercise.values[k];
        if (value.find('\n') != std::string::npos || Trimmed(value).size() != value.size() ||
            !IsUtf8(value))
            return ExerciseRefusal{line, ExerciseUnwritableValueReason(kKeyNames[k])};
    }
    return std::nullopt;
}
