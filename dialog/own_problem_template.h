// The window "Eigene Aufgabe": the further settings of entry 6 (the start
// approximation, the parameter, the continuation's range and the two end
// conditions), the choice to start Berechne from the last solution and the
// command Fortsetzung. The ids of its controls differ from the main dialog's.
#pragma once

#include "dialog_template.h"
#include "dialog_window.h"

enum OwnProblemControlId {
    // "Schließen", the default button: Enter, Esc and a close request hide the window.
    IDC_OWN_CLOSE = kCancelCommandId,
    IDC_CONTINUATION_RUN = 20,       // "Fortsetzung": runs the continuation
    IDC_EIGENVALUE_RUN = 21,         // "Eigenwert": seeks the k-th eigenvalue
    IDC_START_APPROXIMATION = 1030,  // the edits, named by their labels as the file's keys
    IDC_PARAMETER = 1031,
    IDC_CONTINUATION = 1032,
    IDC_LEFT_CONDITION = 1033,
    IDC_RIGHT_CONDITION = 1034,
    IDC_CONTINUE_FROM_LAST = 1035,   // check box: Berechne starts from the last solution
    IDC_BRANCH_SWITCH = 1036,        // check box: Fortsetzung leaves at the first branch point (Abzweigen)
    IDC_EIGENVALUE = 1037,           // the edit "Eigenwert": k
};

const DialogTemplate& OwnProblemDialogTemplate();
