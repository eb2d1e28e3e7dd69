/*
 * Builds the window, its services and two extra views on the stack, joins them to the dialog logic
 * and blocks in the modal loop. The dialog is declared last and so destroyed first, before what it
 * refers to.
 */
#include "solver_app.h"

#include <QTimer>

#include "analysis_window.h"
#include "dialog_help.h"
#include "own_problem_window.h"
#include "solver_dialog_template.h"
#include "solver_dlg.h"
#include "qt_dialog_window.h"

bool CSolverApp::InitInstance(const std::string& exerciseFile)
{
    QtDialogWindow window(SolverDialogTemplate());
    AddDialogHelp(window);
    QtDialogServices services;
    AnalysisWindow analysis(&window);
    // Where it opens over the dialog, the command buttons stay in reach.
    analysis.KeepFree({window.Control(IDOK), window.Control(IDCANCEL), window.Control(IDC_DRAW),
                       window.Control(IDC_START), window.Control(IDC_GNUPLOT)});
    OwnProblemWindow ownProblem(window);
    CSolverDlg dialog(window, services);
    dialog.AttachAnalysisView(&analysis);
    dialog.AttachOwnProblemView(&ownProblem);
    // The zero timer fires only once the event loop runs, so OpenExercise finds the dialog already
    // started.
    if (!exerciseFile.empty())
        QTimer::singleShot(0, &window, [&dialog, exerciseFile] { dialog.OpenExercise(exerciseFile); });
    window.RunModal(dialog);
    return false;
}
