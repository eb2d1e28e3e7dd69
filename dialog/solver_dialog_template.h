// Template 102, the main dialog, and the ids of its controls.
#pragma once

#include "dialog_template.h"
#include "dialog_window.h"

enum SolverControlId {
    IDOK = kOkCommandId,          // "Beenden"
    IDCANCEL = kCancelCommandId,  // "Berechne", the default button
    // The cancel id runs Compute: Berechne, Enter and Esc (a close request ends the
    // dialog as "Beenden" does).
    IDC_COMPUTE = IDCANCEL,
    IDC_DRAW = 3,
    IDC_START = 5,
    IDC_GNUPLOT = 6,
    IDC_ANALYSIS = 7,   // "Auswertung"
    IDC_EXERCISE = 8,   // "Aufgabe": the menu of the two commands below
    IDC_ACCURACY_RUN = 9,  // "Genauigkeit": runs the command on the field below
    IDC_OWN_PROBLEM = 10,  // "Eigene Aufgabe…": opens the window of entry 6's further settings
    IDC_LOG = 1000,
    IDC_DGL = 1001,
    IDC_EXACT = 1002,
    IDC_OUTPUT = 1003,
    IDC_X0 = 1004,
    IDC_OPEN_PICTURE = 1005,
    IDC_Y0 = 1006,
    IDC_XN = 1007,
    IDC_YN = 1008,
    IDC_N = 1009,
    IDC_TOL = 1010,
    IDC_ITMAX = 1011,
    IDC_KOMMA = 1012,
    IDC_SKETCH_GROUP = 1013,
    IDC_PROBLEM_LIST = 1019,
    IDC_TOL_EXPONENT = 1020,
    IDC_ACCURACY = 1021,  // the largest error Genauigkeit must reach
    IDC_OWN_HINT = 1022,  // the line under the list: where entry 6 is, or which fields a condition replaces
    ID_EXERCISE_OPEN = 32771,  // "Aufgabe öffnen…", Ctrl+O
    ID_EXERCISE_SAVE = 32772,  // "Aufgabe speichern…", Ctrl+S
};

inline constexpr int IDD_SOLVER_DIALOG = 102;
inline constexpr const char* kIconResource = "icon128";     // icon group 128
inline constexpr const char* kBitmapResource = "bitmap129"; // bitmap 129

const DialogTemplate& SolverDialogTemplate();
