/*
 * Lays out a small settings window as one constant table: for each setting a caption, an edit
 * field and a hint, then two check boxes, an explanation and three buttons. The last list ties two
 * of the edits to the button that Enter presses in them. It is all data; nothing here reads a
 * field or runs a command.
 */
#include "own_problem_template.h"

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference.
const DialogTemplate& OwnProblemDialogTemplate()
{
    // Shared by the edits; the two for the end conditions add kStyleNotify to it.
    constexpr unsigned edit = kStyleBorder | kStyleTabStop | kStyleAutoHorizontalScroll;
    // Rows of settings are 14 units apart, with the texts 2 units below the top of their edit: the
    // third edit is at 7 + 2 * 14 = 35, its texts at 37. An added row pushes down all that
    // follows, and the height of 156 must still hold the buttons, which end at 139 + 14 = 153.
    constexpr unsigned label = kStyleGroup;
    using K = ControlKind;
    // Each row: the label (the file's key), the field, and what it takes.
    static const DialogTemplate dialog{
        "Eigene Aufgabe", 0, 0, 214, 156,
        {
            {K::StaticText, kNoControlId, "Startnäherung:", 7, 9, 50, 8, label},
            {K::Edit, IDC_START_APPROXIMATION, "", 60, 7, 90, 12, edit},
            {K::StaticText, kNoControlId, "Formel in x", 154, 9, 56, 8, label},
            {K::StaticText, kNoControlId, "Parameter:", 7, 23, 50, 8, label},
            {K::Edit, IDC_PARAMETER, "", 60, 21, 90, 12, edit},
            {K::StaticText, kNoControlId, "NAME = WERT", 154, 23, 56, 8, label},
            {K::StaticText, kNoControlId, "Fortsetzung:", 7, 37, 50, 8, label},
            {K::Edit, IDC_CONTINUATION, "", 60, 35, 90, 12, edit},
            {K::StaticText, kNoControlId, "A bis B", 154, 37, 56, 8, label},
            {K::StaticText, kNoControlId, "Links:", 7, 51, 50, 8, label},
            {K::Edit, IDC_LEFT_CONDITION, "", 60, 49, 90, 12, edit | kStyleNotify},
            {K::StaticText, kNoControlId, "bei X0: y' = 0", 154, 51, 56, 8, label},
            {K::StaticText, kNoControlId, "Rechts:", 7, 65, 50, 8, label},
            {K::Edit, IDC_RIGHT_CONDITION, "", 60, 63, 90, 12, edit | kStyleNotify},
            {K::StaticText, kNoControlId, "bei Xn: y + y' = 1", 154, 65, 56, 8, label},
            {K::StaticText, kNoControlId, "Eigenwert:", 7, 79, 50, 8, label},
            {K::Edit, IDC_EIGENVALUE, "", 60, 77, 90, 12, edit},
            {K::StaticText, kNoControlId, "k = 1, 2, ...", 154, 79, 56, 8, label},
            {K::CheckBox, IDC_CONTINUE_FROM_LAST, "Berechne beginnt mit der letzten Lösung", 7, 90, 200, 12,
             kStyleTabStop},
            {K::CheckBox, IDC_BRANCH_SWITCH, "Fortsetzung zweigt am ersten Verzweigungspunkt ab", 7, 102, 200, 12,
             kStyleTabStop},
            {K::StaticText, kNoControlId,
             "Links ersetzt y(X0) = Y0, Rechts ersetzt y(Xn) = Yn: Y0 und Yn geben dann nur noch die "
             "Startgerade vor. Leere Felder gelten nicht.",
             7, 114, 200, 24, label},
            {K::PushButton, IDC_CONTINUATION_RUN, "Fortsetzung", 7, 139, 60, 14, kStyleTabStop},
            {K::PushButton, IDC_EIGENVALUE_RUN, "Eigenwert", 72, 139, 60, 14, kStyleTabStop},
            {K::DefaultPushButton, IDC_OWN_CLOSE, "Schließen", 150, 139, 57, 14, kStyleTabStop},
        },
        {},
        // Enter in "Fortsetzung" runs it, not "Schließen".
        {{IDC_CONTINUATION, IDC_CONTINUATION_RUN}, {IDC_EIGENVALUE, IDC_EIGENVALUE_RUN}}};
    return dialog;
}
