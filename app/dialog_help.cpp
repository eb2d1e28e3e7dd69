/*
 * Gives screen readers a German name for each of four dialog controls that have no label of their
 * own.
 */
#include "app/dialog_help.h"

#include "app/solver_dialog_template.h"
#include "qt_dialog_window.h"

void AddDialogHelp(QtDialogWindow& window)
{
    // The edits are named by their labels; these controls have none.
    const struct {
        int id;
        const char* name;
    } unlabelled[] = {
        {IDC_PROBLEM_LIST, "Funktion"},
        {IDC_TOL_EXPONENT, "TOL als Zehnerpotenz"},
        {IDC_LOG, "Protokoll"},
        {IDC_OPEN_PICTURE, "Ergebnisdatei öffnen"},
    };
    // An id for which the window returns no control is skipped, so the others still get their
    // names.
    for (const auto& [id, name] : unlabelled)
        if (QWidget* control = window.Control(id))
            control->setAccessibleName(QString::fromUtf8(name));
}
