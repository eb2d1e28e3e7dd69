#include "app/solver_app.h"

#include "app/solver_dialog_template.h"
#include "app/solver_dlg.h"
#include "qt_dialog_window.h"

bool CSolverApp::InitInstance()
{
    QtDialogWindow window(SolverDialogTemplate());
    QtDialogServices services;
    CSolverDlg dialog(window, services);
    window.RunModal(dialog);
    return false;
}
