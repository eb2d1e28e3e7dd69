#include "solver_dialog_template.h"

const DialogTemplate& SolverDialogTemplate()
{
    constexpr unsigned edit = kStyleBorder | kStyleTabStop | kStyleAutoHorizontalScroll;
    constexpr unsigned button = kStyleTabStop;
    constexpr unsigned label = kStyleGroup;
    using K = ControlKind;
    static const DialogTemplate dialog{
        "ZEF Praktikum 6 - Quarnholt (730162)", 0, 0, 463, 373,
        {
            {K::ListBox, IDC_PROBLEM_LIST, "", 267, 138, 101, 24,
             kStyleBorder | kStyleVerticalScroll | kStyleTabStop | kStyleNotify | kStyleSorted | kStyleNoIntegralHeight},
            {K::Edit, IDC_X0, "", 282, 170, 18, 12, edit},
            {K::Edit, IDC_Y0, "", 322, 170, 45, 12, edit},
            {K::Edit, IDC_XN, "", 282, 190, 18, 12, edit},
            {K::Edit, IDC_YN, "", 322, 190, 45, 12, edit},
            {K::PushButton, IDC_START, "Start", 400, 168, 34, 14, button},
            {K::PushButton, IDC_GNUPLOT, "GnuPG", 400, 188, 34, 14, button},
            {K::Edit, IDC_OUTPUT, "", 74, 38, 93, 12, edit | kStyleCentered},
            {K::Edit, IDC_N, "", 287, 80, 18, 12, edit},
            {K::Edit, IDC_ITMAX, "", 354, 80, 18, 12, edit},
            {K::Edit, IDC_KOMMA, "", 415, 80, 18, 12, edit},
            {K::Edit, IDC_TOL, "", 287, 98, 101, 12, edit},
            {K::PushButton, IDOK, "Beenden", 393, 10, 50, 14, button},
            {K::DefaultPushButton, IDCANCEL, "Berechne", 393, 27, 50, 14, button},
            {K::PushButton, IDC_DRAW, "Draw", 393, 45, 50, 14, button | kStyleDisabled},
            {K::Edit, IDC_LOG, "", 7, 224, 449, 142, kStyleBorder | kStyleMultiLine | kStyleVerticalScroll},
            {K::StaticText, kNoControlId, "DGL :", 45, 18, 26, 8, label},
            {K::Edit, IDC_DGL, "", 74, 16, 93, 12, kStyleBorder | kStyleAutoHorizontalScroll | kStyleReadOnly | kStyleCentered},
            {K::Edit, IDC_EXACT, "", 237, 17, 93, 12, kStyleBorder | kStyleAutoHorizontalScroll | kStyleReadOnly | kStyleCentered},
            {K::StaticText, kNoControlId, "Exakt:", 207, 20, 26, 8, label},
            {K::GroupBox, kNoControlId, "Anfangsbedingungen", 259, 123, 119, 87, 0},
            {K::StaticText, kNoControlId, "X0", 268, 172, 10, 8, label},
            {K::StaticText, kNoControlId, "Y0", 310, 171, 10, 8, label},
            {K::StaticText, kNoControlId, "Xn", 268, 193, 10, 8, label},
            {K::StaticText, kNoControlId, "Yn", 310, 192, 10, 8, label},
            {K::StaticText, kNoControlId, "N=", 273, 82, 10, 8, label},
            {K::StaticText, kNoControlId, "TOL=", 265, 99, 19, 8, label},
            {K::StaticText, kNoControlId, "Ausgabe:", 35, 40, 31, 8, label},
            {K::GroupBox, kNoControlId, "Optionen", 259, 63, 184, 57, 0},
            {K::StaticText, kNoControlId, "ITMAX=", 324, 82, 27, 8, label},
            {K::Picture, IDC_OPEN_PICTURE, kBitmapResource, 177, 39, 10, 10, kStyleBitmap | kStyleNotify | kStyleHidden},
            {K::GroupBox, IDC_SKETCH_GROUP, "Skizze", 35, 62, 208, 147, kStyleTransparent},
            {K::StaticText, kNoControlId, "Komma=", 385, 82, 28, 8, label},
            {K::Edit, IDC_TOL_EXPONENT, "", 398, 100, 38, 12, kStyleAutoHorizontalScroll | kStyleReadOnly},
            {K::GroupBox, kNoControlId, "Extrapolation", 389, 123, 54, 87, 0},
            {K::StaticText, kNoControlId, "(mit N, 2*N und 4*N)", 399, 138, 40, 20, label},
            // As wide as its text, leaving room for "Eigene Aufgabe…" at its right.
            {K::StaticText, kNoControlId, "Endungen: _1/2/3.txt bzw. _skript.plt", 202, 40, 121, 12, label},
            // After the last tab stop, so that it follows "Draw" in the Tab order.
            {K::PushButton, IDC_ANALYSIS, "Auswertung", 337, 10, 50, 14, button},
            // Under the three-row list, which shows the sixth entry only when scrolled.
            {K::StaticText, IDC_OWN_HINT, "Eigene Gleichung: Funktion 6 (eigene) in der Liste", 259, 212, 197, 8, label},
            // Under "Auswertung": the exercise files, opened and saved from its menu.
            {K::PushButton, IDC_EXERCISE, "Aufgabe", 337, 27, 50, 13, button},
            // Under the sketch: the accuracy asked for and the command that picks N.
            {K::StaticText, kNoControlId, "Genauigkeit=", 35, 213, 44, 8, label},
            {K::Edit, IDC_ACCURACY, "", 82, 211, 60, 12, edit},
            {K::PushButton, IDC_ACCURACY_RUN, "Genauigkeit", 148, 211, 50, 12, button},
            // Under "Aufgabe", beside "Draw": entry 6's further settings, in a window
            // of their own; enabled while entry 6 is selected.
            {K::PushButton, IDC_OWN_PROBLEM, "Eigene Aufgabe…", 325, 44, 62, 14, button | kStyleDisabled},
        },
        {
            {IDC_EXERCISE, ID_EXERCISE_OPEN, "Aufgabe öffnen…", "Ctrl+O"},
            {IDC_EXERCISE, ID_EXERCISE_SAVE, "Aufgabe speichern…", "Ctrl+S"},
        },
        // Enter in "Genauigkeit=" runs Genauigkeit, not Berechne.
        {{IDC_ACCURACY, IDC_ACCURACY_RUN}}};
    return dialog;
}
