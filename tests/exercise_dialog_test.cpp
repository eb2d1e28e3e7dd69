// Exercise files in the dialog: opened from the menu, its key, a drop or the
// command line; saved from the menu or its key; bad files refused by their line
// with every field unchanged.
#include <gtest/gtest.h>

#include "bad_exercise_files.h"
#include "dialog_test_support.h"
#include "exercise_file.h"
#include "exercise_texts.h"
#include "system_texts.h"

namespace {
constexpr int kFieldIds[] = {IDC_DGL, IDC_EXACT, IDC_N,     IDC_TOL,    IDC_X0,          IDC_XN,
                             IDC_Y0,  IDC_YN,    IDC_ITMAX, IDC_KOMMA, IDC_OUTPUT, IDC_TOL_EXPONENT};

// What the user sees of the settings: every field's text and state, the entry.
struct Shown {
    std::vector<std::string> texts;
    std::vector<bool> readOnly;
    int entry = -1;
    bool operator==(const Shown&) const = default;
};

Shown ShownBy(const FakeDialogWindow& window)
{
    Shown shown;
    for (int id : kFieldIds) {
        shown.texts.push_back(window.Item(id).text);
        shown.readOnly.push_back(window.Item(id).readOnly);
    }
    shown.entry = window.ListSelection(IDC_PROBLEM_LIST);
    return shown;
}

const std::string kTypedExercise = "# Übung 3\nDGL = y^3 - y*y'\nExakt = 1/(x+1)\nX0 = 1\nXn = 2\nY0 = 0.5\n"
                                   "Yn = 0.333333333333333\nN = 10\nTOL = 0.0001\nKomma = 3\n";
}  // namespace

// A file opened (as the command line opens it) shows its texts as if typed, and
// Berechne runs on them as on typed ones.
TEST(ExerciseDialog, OpenedFileShowsItsTexts)
{
    DialogFixture f;
    const std::string file = f.folder.File("übung.kovrane");
    ScratchFolder::Write(file, kTypedExercise + "Ausgabe = " + f.Base() + "\n");
    ASSERT_TRUE(f.dialog.OpenExercise(file));
    EXPECT_TRUE(f.window.messages.empty());
    const Shown shown = ShownBy(f.window);
    EXPECT_EQ(shown.texts, (std::vector<std::string>{"y^3 - y*y'", "1/(x+1)", "10", "0.0001", "1", "2", "0.5",
                                                     "0.333333333333333", "10", "3", f.Base(), "(10^-4)"}));
    EXPECT_EQ(shown.entry, 5);
    EXPECT_FALSE(f.window.Item(IDC_DGL).readOnly);

    f.window.Click(IDCANCEL);
    EXPECT_TRUE(f.window.messages.empty()) << f.window.messages.front();
    EXPECT_TRUE(f.PictureShown());
    EXPECT_NE(ScratchFolder::Read(f.Base() + ".txt").find("Maximaler Fehler"), std::string::npos);

    // A built-in entry: its own defaults where the file says nothing, its labels.
    const std::string builtIn = f.folder.File("zwei.kovrane");
    ScratchFolder::Write(builtIn, "Funktion = 2\nN = 12\n");
    ASSERT_TRUE(f.dialog.OpenExercise(builtIn));
    DialogFixture reference;
    reference.window.SelectListEntry(IDC_PROBLEM_LIST, 1);
    reference.Type(IDC_N, "12");
    reference.dialog.UpdateData(true);
    reference.dialog.UpdateData(false);
    EXPECT_EQ(ShownBy(f.window), ShownBy(reference.window));
    EXPECT_FALSE(f.DrawEnabled());
    EXPECT_FALSE(f.PictureShown());
}

// Saving what a file set gives its bytes again, by every way the dialog offers:
// the menu, the keys, a dropped file; a changed field is saved as typed.
TEST(ExerciseDialog, OpenAndSaveGiveTheSameBytes)
{
    Exercise written = DefaultExercise(6);
    written[ExerciseKey::Dgl] = "-exp(y)";
    written[ExerciseKey::Exakt] = "";
    written[ExerciseKey::Links] = "y' = 0";
    written[ExerciseKey::Genauigkeit] = "0.000001";
    const std::string bytes = ExerciseText(written);

    DialogFixture f;
    const std::string original = f.folder.File("a.kovrane"), saved = f.folder.File("b.kovrane"),
                      again = f.folder.File("c.kovrane");
    ScratchFolder::Write(original, bytes);
    f.window.fileAnswers = {original, saved};
    ASSERT_TRUE(f.window.ChooseMenuCommand(ID_EXERCISE_OPEN));
    ASSERT_TRUE(f.window.PressShortcut("Ctrl+S"));
    EXPECT_TRUE(f.window.messages.empty()) << f.window.messages.front();
    EXPECT_EQ(ScratchFolder::Read(saved), bytes);
    ASSERT_EQ(f.window.fileQuestions.size(), 2u);
    EXPECT_FALSE(f.window.fileQuestions[0].save);
    EXPECT_TRUE(f.window.fileQuestions[1].save);
    // A file that was opened is a task handed out: the save proposes a name of its
    // own beside it, so that one click does not overwrite it.
    EXPECT_EQ(f.window.fileQuestions[1].suggested, ProposedSaveName(original));

    f.Type(IDC_N, "33");
    f.window.fileAnswers = {again};
    ASSERT_TRUE(f.window.ChooseMenuCommand(ID_EXERCISE_SAVE));
    Exercise changed = written;
    changed[ExerciseKey::N] = "33";
    EXPECT_EQ(ScratchFolder::Read(again), ExerciseText(changed));

    DialogFixture g;
    g.window.DropFile(again);
    g.window.fileAnswers = {saved};
    ASSERT_TRUE(g.window.PressShortcut("Ctrl+S"));
    EXPECT_TRUE(g.window.messages.empty()) << g.window.messages.front();
    EXPECT_EQ(ScratchFolder::Read(saved), ExerciseText(changed));
    g.window.fileAnswers = {original};
    ASSERT_TRUE(g.window.PressShortcut("Ctrl+O"));
    EXPECT_EQ(g.window.Item(IDC_N).text, "20");

    // A cancelled file dialog changes nothing.
    const Shown before = ShownBy(g.window);
    ASSERT_TRUE(g.window.PressShortcut("Ctrl+O"));
    ASSERT_TRUE(g.window.PressShortcut("Ctrl+S"));
    EXPECT_EQ(ShownBy(g.window), before);
    EXPECT_EQ(ScratchFolder::Read(saved), ExerciseText(changed));
}

// Every bad file is refused by its line, and every field keeps what was typed.
TEST(ExerciseDialog, BadFilesChangeNoField)
{
    DialogFixture f;
    f.window.SelectListEntry(IDC_PROBLEM_LIST, 5);
    f.Type(IDC_DGL, "2y");
    f.Type(IDC_N, "17");
    f.Type(IDC_OUTPUT, f.Base());
    const Shown before = ShownBy(f.window);
    for (const BadExerciseFile& c : BadExerciseFiles()) {
        SCOPED_TRACE(c.name);
        const std::string file = f.folder.File("schlecht.kovrane");
        ScratchFolder::Write(file, c.text);
        f.window.messages.clear();
        f.window.DropFile(file);
        ASSERT_EQ(f.window.messages.size(), 1u);
        const std::string& message = f.window.messages[0];
        const std::string prefix = "Die Aufgabe " + file + " wurde nicht geöffnet. " +
                                   (c.line > 0 ? "Zeile " + std::to_string(c.line) + ": " : std::string());
        EXPECT_EQ(message.substr(0, prefix.size()), prefix) << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        EXPECT_EQ(ShownBy(f.window), before);
    }
    // A system, which kovrane-batch runs, is not opened as a problem it is not.
    const std::string system = f.folder.File("balken.kovrane");
    ScratchFolder::Write(system, "DGL = v; 1\nLinks = u = 0; v = 0\nRechts = u = 0; v = 0\nUnbekannte = u, v\n");
    f.window.messages.clear();
    EXPECT_FALSE(f.dialog.OpenExercise(system));
    EXPECT_EQ(f.window.messages, (std::vector<std::string>{ExerciseOpenRefusal(system, 4, SystemNotInTheDialogReason())}));
    EXPECT_EQ(ShownBy(f.window), before);
    f.window.messages.clear();
    EXPECT_FALSE(f.dialog.OpenExercise(f.folder.File("fehlt.kovrane")));
    EXPECT_EQ(f.window.messages, (std::vector<std::string>{ExerciseOpenRefusal(
                                     f.folder.File("fehlt.kovrane"), 0, "Die Datei gibt es nicht.")}));
    EXPECT_EQ(ShownBy(f.window), before);
    // Berechne still runs on what was typed.
    f.window.Click(IDCANCEL);
    EXPECT_TRUE(f.PictureShown()) << f.Log();
}

// A file that would not open again is not saved, and no file dialog is shown.
TEST(ExerciseDialog, SavingRefusesWhatCouldNotBeOpened)
{
    struct Case {
        int id;
        const char* text;
        const char* reason;
    };
    const Case cases[] = {
        {IDC_DGL, "y +* 2", "Die Gleichung (DGL :)"},
        {IDC_EXACT, "x + y'", "Die exakte Lösung (Exakt:)"},
        {IDC_OUTPUT, "lauf ", "Der Wert von \"Ausgabe\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DialogFixture f;
        f.window.SelectListEntry(IDC_PROBLEM_LIST, 5);
        f.Type(c.id, c.text);
        f.window.fileAnswers = {f.folder.File("x.kovrane")};
        ASSERT_TRUE(f.window.PressShortcut("Ctrl+S"));
        ASSERT_EQ(f.window.messages.size(), 1u);
        EXPECT_EQ(f.window.messages[0].rfind("Die Aufgabe wurde nicht gespeichert. ", 0), 0u);
        EXPECT_NE(f.window.messages[0].find(c.reason), std::string::npos) << f.window.messages[0];
        EXPECT_TRUE(f.window.fileQuestions.empty());
        EXPECT_TRUE(f.folder.Contents().empty());
    }
}

// Entry 6's parameter and start approximation reach Berechne: the start picks the
// upper of Bratu's two solutions, which the straight line never reaches.
TEST(ExerciseDialog, TheParameterAndTheStartApproximationReachTheRun)
{
    DialogFixture f;
    const std::string file = f.folder.File("bratu.kovrane");
    ScratchFolder::Write(file, "DGL = -lambda*exp(y)\nX0 = 0\nXn = 1\nY0 = 0\nYn = 0\nN = 100\n"
                               "Startnäherung = 6*x*(1-x)\nParameter = lambda = 3.5\nAusgabe = " +
                                   f.Base() + "\n");
    ASSERT_TRUE(f.dialog.OpenExercise(file));
    f.window.Click(IDCANCEL);
    EXPECT_TRUE(f.window.messages.empty()) << f.window.messages[0];
    ASSERT_TRUE(f.PictureShown());
    const ComputeOutcome& outcome = f.dialog.Engine().LastCompute();
    double largest = 0.0;
    for (const ResultPoint& point : outcome.run.points)
        largest = std::max(largest, point.computed);
    EXPECT_NEAR(largest, 1.2937, 5e-5);
}

// The field "Genauigkeit" shows the exercise's value, its button runs the study on
// the fields and writes BASE_genau.txt; an empty or unreadable field is refused
// before anything runs.
TEST(ExerciseDialog, AccuracyFieldAndButtonRunTheStudy)
{
    DialogFixture f;
    const std::string file = f.folder.File("genau.kovrane");
    ScratchFolder::Write(file, "Funktion = 2\nN = 10\nGenauigkeit = 1e-9\nAusgabe = " + f.Base() + "\n");
    ASSERT_TRUE(f.dialog.OpenExercise(file));
    EXPECT_EQ(f.window.Item(IDC_ACCURACY).text, "1e-9");

    for (const char* refused : {"", "genau", "0"}) {
        f.Type(IDC_ACCURACY, refused);
        f.window.Click(IDC_ACCURACY_RUN);
        ASSERT_EQ(f.window.messages.size(), 1u) << refused;
        EXPECT_NE(f.window.messages.front().find("Genauigkeit"), std::string::npos) << f.window.messages.front();
        f.window.messages.clear();
    }
    EXPECT_EQ(f.folder.Contents().size(), 1u) << "only the exercise";

    f.Type(IDC_ACCURACY, "1e-9");
    f.window.Click(IDC_ACCURACY_RUN);
    EXPECT_TRUE(f.window.messages.empty()) << f.window.messages.front();
    const std::string& log = f.dialog.m_strLog;
    const std::size_t last = log.rfind("\r\n");
    EXPECT_EQ(log.rfind("\r\nGenauigkeit erreicht: N="), last) << log.substr(last);
    EXPECT_NE(log.find(", tatsächlicher Fehler ", last), std::string::npos);
    EXPECT_NE(ScratchFolder::Read(f.Base() + "_genau.txt").find("Maximaler Fehler: "), std::string::npos);
    EXPECT_FALSE(f.DrawEnabled());
}

// Where Newton finds no solution from the straight line at any N (eps*y'' + y*y' = 0
// at eps = 1e-4), Genauigkeit walks the parameter over the exercise's Fortsetzung
// range, says so, and reaches the accuracy from the solution there.
TEST(ExerciseDialog, AccuracyWalksTheParameterOfAHardStart)
{
    DialogFixture f;
    const std::string file = f.folder.File("schicht.kovrane");
    ScratchFolder::Write(file, "DGL = -y*y'/eps\nExakt = tanh(x/(2*eps))\nX0 = 0\nXn = 1\nY0 = 0\nYn = 1\nN = 2000\n"
                               "Parameter = eps = 1e-4\nFortsetzung = 1e-1 bis 1e-4\nGenauigkeit = 1e-6\nAusgabe = " +
                                   f.Base() + "\n");
    ASSERT_TRUE(f.dialog.OpenExercise(file));
    f.window.Click(IDC_ACCURACY_RUN);
    EXPECT_TRUE(f.window.messages.empty()) << f.window.messages.front();
    const std::string& log = f.dialog.m_strLog;
    EXPECT_NE(log.find("-->Newton fand von der Startnäherung aus bei keinem N eine Lösung. eps wurde von 0.1 bis "
                       "1e-04 fortgesetzt"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.rfind("\r\nGenauigkeit erreicht: N="), log.rfind("\r\n")) << log;
}

// An opened exercise's relative base names files beside the exercise, not in the
// working folder: Berechne and Start write there, the log names the folder after
// each command's lines, and the picture opens the file there. Typing an absolute
// base leaves the folder out.
TEST(ExerciseDialog, RelativeBaseOfAnOpenedFileNamesFilesBesideIt)
{
    DialogFixture f;
    const std::string file = f.folder.File("übung.kovrane");
    ScratchFolder::Write(file, "Funktion = 3\nAusgabe = uebung_a\n");
    ASSERT_TRUE(f.dialog.OpenExercise(file));
    EXPECT_EQ(f.window.Item(IDC_OUTPUT).text, "uebung_a");
    f.window.Click(IDCANCEL);
    const std::string line = "\r\n-->Die Dateien liegen im Ordner " + f.folder.Path().string();
    EXPECT_EQ(f.Log().size() - f.Log().rfind(line), line.size()) << f.Log();
    EXPECT_NE(f.Log().find("Daten in Datei uebung_a.txt geschrieben."), std::string::npos);
    f.window.Click(IDC_START);
    EXPECT_EQ(f.Log().size() - f.Log().rfind(line), line.size()) << f.Log();
    EXPECT_TRUE(f.window.messages.empty()) << f.window.messages.front();
    EXPECT_FALSE(std::filesystem::exists("uebung_a.txt"));
    EXPECT_EQ(f.folder.Contents().size(), 5u) << "the exercise, uebung_a.txt and Start's three";
    f.window.Click(IDC_OPEN_PICTURE);
    ASSERT_EQ(f.window.openedDocuments.size(), 1u);
    EXPECT_EQ(f.window.openedDocuments[0], f.folder.File("uebung_a.txt"));

    f.Type(IDC_OUTPUT, f.Base("absolut"));
    f.window.Click(IDCANCEL);
    EXPECT_EQ(f.Log().find("-->Die Dateien liegen im Ordner"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(f.Base("absolut") + ".txt"));
}

// Enter in "Genauigkeit=" runs Genauigkeit, not Berechne (whose file it would
// write); Enter elsewhere still runs Berechne.
TEST(ExerciseDialog, EnterInTheAccuracyFieldRunsTheStudy)
{
    DialogFixture f;
    f.window.SelectListEntry(IDC_PROBLEM_LIST, 1);
    f.Type(IDC_OUTPUT, f.Base());
    f.Type(IDC_ACCURACY, "1e-6");
    f.window.PressEnterIn(IDC_ACCURACY);
    EXPECT_TRUE(f.window.messages.empty()) << f.window.messages.front();
    EXPECT_NE(f.Log().find("Genauigkeit erreicht: N="), std::string::npos) << f.Log();
    EXPECT_FALSE(std::filesystem::exists(f.Base() + ".txt"));
    f.window.PressEnterIn(IDC_N);
    EXPECT_TRUE(std::filesystem::exists(f.Base() + ".txt"));
}

// Saving an opened file writes its comment lines (the teacher's description of
// the task) again before the first key, so that opening and saving give its bytes
// again; the save proposes "_eigene" beside an opened file, then the name saved.
TEST(ExerciseDialog, SavingKeepsTheCommentsAndProposesANameOfItsOwn)
{
    Exercise task = DefaultExercise(2);
    task[ExerciseKey::N] = "12";
    task.comments = "# Aufgabe 2: y'' = ... auf [1, 2]\n#   Bitte N verdoppeln.\n";
    task[ExerciseKey::Beschreibung] = "Löse mit N = 12.\\nDann mit N = 24 und vergleiche.";
    const std::string bytes = ExerciseText(task);
    EXPECT_EQ(bytes.rfind(task.comments, 0), 0u);
    // The description is the last key, one line with its "\n" as typed.
    const std::string last = "Beschreibung = Löse mit N = 12.\\nDann mit N = 24 und vergleiche.\n";
    ASSERT_GE(bytes.size(), last.size());
    EXPECT_EQ(bytes.substr(bytes.size() - last.size()), last);
    EXPECT_EQ(bytes.find("Beschreibung"), bytes.size() - last.size());

    DialogFixture f;
    const std::string original = f.folder.File("aufgabe2.kovrane"), own = f.folder.File("aufgabe2_eigene.kovrane");
    ScratchFolder::Write(original, bytes);
    ASSERT_TRUE(f.dialog.OpenExercise(original));
    f.window.fileAnswers = {own};
    ASSERT_TRUE(f.window.ChooseMenuCommand(ID_EXERCISE_SAVE));
    ASSERT_EQ(f.window.fileQuestions.size(), 1u);
    EXPECT_EQ(f.window.fileQuestions[0].suggested, own);
    EXPECT_EQ(ScratchFolder::Read(own), bytes);
    EXPECT_EQ(ScratchFolder::Read(original), bytes);
    f.window.fileAnswers = {own};
    ASSERT_TRUE(f.window.ChooseMenuCommand(ID_EXERCISE_SAVE));
    EXPECT_EQ(f.window.fileQuestions[1].suggested, own) << "the user's own file, once saved";

    for (const auto& [path, proposed] : std::vector<std::pair<std::string, std::string>>{
             {"/home/a/Downloads/uebung_a.kovrane", "/home/a/Downloads/uebung_a_eigene.kovrane"},
             {"aufgabe", "aufgabe_eigene.kovrane"},
             {"/tmp/v1.2/aufgabe", "/tmp/v1.2/aufgabe_eigene.kovrane"}})
        EXPECT_EQ(ProposedSaveName(path), proposed);
}
