#include <gtest/gtest.h>

#include "dialog_test_support.h"
#include "parallel_text.h"

// After the start: the list with the first entry selected, problem 1's fields,
// Komma 5, the output base, both labels, an empty log, Draw disabled, picture hidden.
TEST(SolverDialog, StartsWithProblemOne)
{
    DialogFixture f;
    const auto& list = f.window.Item(IDC_PROBLEM_LIST);
    EXPECT_EQ(list.entries, (std::vector<std::string>{"Funktion 1", "Funktion 2", "Funktion 3", "Funktion 4", "Funktion 5",
                                                      "Funktion 6 (eigene)"}));
    EXPECT_EQ(list.selection, 0);
    EXPECT_EQ(f.window.ItemText(IDC_KOMMA), "5");
    EXPECT_EQ(f.window.ItemText(IDC_OUTPUT), "d:\\kovrane");
    EXPECT_EQ(f.window.ItemText(IDC_DGL), "(32 + 2x³ - y*y') / 8");
    EXPECT_EQ(f.window.ItemText(IDC_EXACT), "x² + 16/x");
    EXPECT_EQ(f.Log(), "");
    EXPECT_FALSE(f.DrawEnabled());
    EXPECT_FALSE(f.PictureShown());
    EXPECT_TRUE(f.window.bigIconSet);
}

TEST(SolverDialog, SelectingAProblemFillsItsFields)
{
    const struct {
        int index;
        const char *n, *tol, *label, *x0, *xn, *y0, *yn, *itmax, *dgl, *exact;
    } rows[] = {
        {0, "20", "0.00000001", "(10^-8)", "1", "3", "17", "14.333333333333334", "10", "(32 + 2x³ - y*y') / 8", "x² + 16/x"},
        {1, "10", "0.00000001", "(10^-8)", "1", "2", "2", "2.500000000000000", "10", "2y³ - 6y - 2x³", "x + 1/x"},
        {2, "10", "0.00000001", "(10^-8)", "1", "2", "0.5", "0.333333333333333", "10", "y * (y² - y')", "1 / (1 + x)"},
        {3, "10", "0.00000001", "(10^-8)", "2", "3", "1.193147180559945", "1.431945622001443", "10",
         "y' + 2*(y-log(x))³ - 1/x", "1/x + log(x)"},
        {4, "20", "0.00000001", "(10^-8)", "1", "2", "0", "5.545177444479562", "10", "(x² * y'² - 9y² + 4x^6) / x^5",
         "x³ * log(x)"},
    };
    DialogFixture f;
    for (const auto& row : rows) {
        f.Type(IDC_KOMMA, "9");          // typed, not yet read by a command: reverts
        f.Type(IDC_OUTPUT, "anderswo");
        f.window.SelectListEntry(IDC_PROBLEM_LIST, row.index);
        EXPECT_EQ(f.window.ItemText(IDC_N), row.n);
        EXPECT_EQ(f.window.ItemText(IDC_TOL), row.tol);
        EXPECT_EQ(f.window.ItemText(IDC_TOL_EXPONENT), row.label);
        EXPECT_EQ(f.window.ItemText(IDC_X0), row.x0);
        EXPECT_EQ(f.window.ItemText(IDC_XN), row.xn);
        EXPECT_EQ(f.window.ItemText(IDC_Y0), row.y0);
        EXPECT_EQ(f.window.ItemText(IDC_YN), row.yn);
        EXPECT_EQ(f.window.ItemText(IDC_ITMAX), row.itmax);
        EXPECT_EQ(f.window.ItemText(IDC_DGL), row.dgl);
        EXPECT_EQ(f.window.ItemText(IDC_EXACT), row.exact);
        EXPECT_EQ(f.window.ItemText(IDC_KOMMA), "5");
        EXPECT_EQ(f.window.ItemText(IDC_OUTPUT), "d:\\kovrane");
    }
}

// Reselecting the selected problem after a successful run resets its fields and
// switches Draw off and the picture away; the log stays.
TEST(SolverDialog, ReselectingResetsFieldsAndControls)
{
    DialogFixture f;
    f.Type(IDC_OUTPUT, f.Base());
    f.Type(IDC_N, "5");
    f.window.Click(IDCANCEL);
    ASSERT_TRUE(f.DrawEnabled());
    ASSERT_TRUE(f.PictureShown());
    const std::string log = f.Log();
    f.window.SelectListEntry(IDC_PROBLEM_LIST, 0);
    EXPECT_EQ(f.window.ItemText(IDC_N), "20");
    EXPECT_FALSE(f.DrawEnabled());
    EXPECT_FALSE(f.PictureShown());
    EXPECT_EQ(f.Log(), log);
}

// Enter and Esc run Compute; "Beenden" and a close request end the dialog, and a
// close request never runs Compute (it would overwrite the result file).
TEST(SolverDialog, KeyboardRouting)
{
    DialogFixture f;
    f.Type(IDC_OUTPUT, f.Base());
    f.Type(IDC_N, "3");
    const struct { const char* name; void (FakeDialogWindow::*input)(); } inputs[] = {
        {"Enter", &FakeDialogWindow::PressEnter},
        {"Esc", &FakeDialogWindow::PressEscape},
    };
    for (const auto& input : inputs) {
        f.window.SetItemText(IDC_LOG, "");
        (f.window.*input.input)();
        EXPECT_NE(f.Log().find("Toleranz in Schritt 4 erreicht --> Abbruch"), std::string::npos) << input.name;
        EXPECT_FALSE(f.window.Ended()) << input.name;
    }
    f.window.FocusButton(IDOK);
    f.window.PressEnter();
    EXPECT_TRUE(f.window.Ended());
    EXPECT_EQ(f.window.EndResult(), IDOK);

    DialogFixture g;
    g.Type(IDC_OUTPUT, g.Base());
    g.window.RequestClose();
    EXPECT_TRUE(g.window.Ended());
    EXPECT_EQ(g.window.EndResult(), IDOK);
    EXPECT_EQ(g.Log(), "");
    EXPECT_TRUE(g.folder.Contents().empty());
}

TEST(SolverDialog, OpenResultOpensTheTypedBaseOrReportsIt)
{
    DialogFixture f;
    f.Type(IDC_OUTPUT, f.Base());
    f.Type(IDC_N, "3");
    f.window.Click(IDCANCEL);
    f.window.Click(IDC_OPEN_PICTURE);
    EXPECT_EQ(f.window.openedDocuments, std::vector<std::string>{f.Base() + ".txt"});
    EXPECT_TRUE(f.window.messages.empty());

    f.Type(IDC_OUTPUT, f.Base("fehlt"));  // changed after the run: that file does not exist
    f.window.Click(IDC_OPEN_PICTURE);
    EXPECT_EQ(f.window.messages, std::vector<std::string>{"Ausgabeatei nicht gefunden"});
    EXPECT_EQ(f.window.ItemText(IDC_OUTPUT), f.Base("fehlt"));

    f.window.openDocumentSucceeds = false;  // the desktop refuses
    f.Type(IDC_OUTPUT, f.Base());
    f.window.Click(IDC_OPEN_PICTURE);
    ASSERT_EQ(f.window.messages.size(), 2u);
    EXPECT_EQ(f.window.messages[1], "Die Ausgabedatei " + f.Base() +
                                        ".txt ist vorhanden, konnte aber nicht geöffnet werden (nicht lesbar, kein "
                                        "Programm für Textdateien oder vom Desktop abgelehnt).");
    EXPECT_EQ(f.window.openedDocuments.size(), 1u);
}

// An opener that fails after the click is reported when it ends, with the same
// message as one that refuses at once; a dialog that is gone hears nothing.
TEST(SolverDialog, AnOpenerThatFailsLaterIsReported)
{
    FakeDialogWindow window{SolverDialogTemplate()};
    {
        CSolverDlg dialog{window, window};
        window.Start(dialog);
        ASSERT_TRUE(window.lateOpenFailure);
        window.lateOpenFailure("d:\\kovrane.txt");
        EXPECT_EQ(window.messages, std::vector<std::string>{"Die Ausgabedatei d:\\kovrane.txt ist vorhanden, konnte "
                                                            "aber nicht geöffnet werden (nicht lesbar, kein Programm "
                                                            "für Textdateien oder vom Desktop abgelehnt)."});
    }
    EXPECT_FALSE(window.lateOpenFailure);
}

// Every command that works shows the busy cursor for all of its work, its files
// and message boxes included, and takes it away on every way out: done, refused,
// failed.
TEST(SolverDialog, CommandsShowTheBusyCursorWhileTheyWork)
{
    const struct {
        const char* name;
        int button;
        const char* n;
        bool missingFolder;
        int writes, messages;
    } cases[] = {
        {"Berechne", IDCANCEL, "3", false, 1, 0},
        {"Berechne refused", IDCANCEL, "0", false, 0, 1},
        {"Berechne, file not written", IDCANCEL, "3", true, 1, 1},
        {"Start", IDC_START, "3", false, 4, 0},
        {"Start refused", IDC_START, "1", false, 0, 1},
        {"GnuPG", IDC_GNUPLOT, "3", false, 1, 0},
        {"GnuPG, file not written", IDC_GNUPLOT, "3", true, 1, 1},
        {"Draw", IDC_DRAW, "3", false, 0, 0},
        {"the result picture, file missing", IDC_OPEN_PICTURE, "3", false, 0, 1},
    };
    for (const auto& c : cases) {
        DialogFixture f;
        f.Type(IDC_N, "3");
        f.Type(IDC_OUTPUT, f.Base());
        f.window.Click(IDCANCEL);  // Draw and the picture become available
        ASSERT_TRUE(f.DrawEnabled() && f.PictureShown());
        const int periods = f.window.busyPeriods, writes = f.window.busyFileWrites;
        f.window.messages.clear();
        f.Type(IDC_N, c.n);
        f.Type(IDC_OUTPUT, c.missingFolder || c.button == IDC_OPEN_PICTURE ? f.folder.File("fehlt/x") : f.Base());
        f.window.Click(c.button);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(f.window.busyPeriods, periods + 1);
        EXPECT_EQ(f.window.busyDepth, 0);
        EXPECT_EQ(f.window.busyFileWrites, writes + c.writes);
        EXPECT_EQ(f.window.idleFileWrites, 0);
        EXPECT_EQ(static_cast<int>(f.window.messages.size()), c.messages);
        EXPECT_EQ(f.window.busyMessages, c.messages);
    }
    // Choosing a problem is instant: no busy cursor.
    DialogFixture f;
    const int periods = f.window.busyPeriods;
    f.window.SelectListEntry(IDC_PROBLEM_LIST, 2);
    EXPECT_EQ(f.window.busyPeriods, periods);
}

// The room a run keeps for the next one goes back once the dialog has been idle
// for its give-back time after the last command that ran (another run sets the
// time anew): only the log's room and the points Draw shows stay (the formatting
// threads' buffers go too), Draw draws what it drew, and the next run writes the
// same file into room grown as before.
TEST(SolverDialog, TheRoomKeptForTheNextRunGoesBackWhenIdle)
{
    for (const int button : {IDCANCEL, IDC_START}) {
        SCOPED_TRACE(button == IDC_START ? "Start" : "Berechne");
        DialogFixture f;
        f.Type(IDC_N, "40000");  // long enough for the formatting threads
        f.Type(IDC_OUTPUT, f.Base());
        const RunEngine& engine = f.dialog.Engine();
        const auto stays = [&] {
            return engine.Log().capacity() + engine.LastCompute().run.points.capacity() * sizeof(ResultPoint);
        };
        f.window.Click(IDCANCEL);
        f.window.Click(IDC_DRAW);
        const std::vector<DrawOperation> drawn = f.window.paintsNow.back();
        f.window.Click(button);
        const std::size_t kept = engine.KeptBytes();
        ASSERT_GT(kept, stays() + 40000u * 24u) << "the solver's arrays and the file text are kept";
        const TextPool* pool = SharedThreadPoolThreads() > 1 ? SharedTextPoolIfStarted() : nullptr;
        if (pool)
            ASSERT_GT(pool->KeptBytes(), 0u);
        const std::string log = f.Log();
        const std::string file = ScratchFolder::Read(f.Base() + (button == IDC_START ? "_3.txt" : ".txt"));

        const std::int64_t idle = f.dialog.m_nIdleGiveBackMs;
        f.window.PassTime(idle / 2);
        f.window.Click(button);
        f.window.PassTime(idle - 1);
        EXPECT_EQ(engine.KeptBytes(), kept);
        f.window.PassTime(1);
        EXPECT_EQ(engine.KeptBytes(), stays());
        if (pool)
            EXPECT_EQ(pool->KeptBytes(), 0u);
        EXPECT_FALSE(f.window.AlarmSet());
        EXPECT_EQ(f.Log(), log);
        if (button == IDCANCEL) {
            f.window.Click(IDC_DRAW);
            EXPECT_EQ(f.window.paintsNow.back(), drawn);
        }

        f.window.Click(button);
        EXPECT_EQ(engine.KeptBytes(), kept);
        EXPECT_EQ(ScratchFolder::Read(f.Base() + (button == IDC_START ? "_3.txt" : ".txt")), file);
    }
}
