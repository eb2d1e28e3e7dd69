#include "own_problem_template.h"

const DialogTemplate& OwnProblemDialogTemplate()
{
    constexpr unsigned edit = kStyleBorder | kStyleTabStop | kStyleAutoHorizontalScroll;
    constexpr unsigned label = kStyleGroup;
    using K = ControlKind;
    // Each row: the label (the file's key), the field, and what it takes.
    static const DialogTemplate dialog{
        "Eigene Aufgabe", 0, 0, 214, 156,
        {
            {K::StaticText, kNoControlId, "Startnäherung:", 7, 10, 50, 8, label},
            {K::Edit, IDC_START_APPROXIMATION, "", 60, 8, 90, 12, edit},
            {K::StaticText, kNoControlId, "Formel in x", 154, 10, 56, 8, label},
            {K::StaticText, kNoControlId, "Parameter:", 7, 26, 50, 8, label},
            {K::Edit, IDC_PARAMETER, "", 60, 24, 90, 12, edit},
            {K::StaticText, kNoControlId, "NAME = WERT", 154, 26, 56, 8, label},
            {K::StaticText, kNoControlId, "Fortsetzung:", 7, 42, 50, 8, label},
            {K::Edit, IDC_CONTINUATION, "", 60, 40, 90, 12, edit},
            {K::StaticText, kNoControlId, "A bis B", 154, 42, 56, 8, label},
            {K::StaticText, kNoControlId, "Links:", 7, 58, 50, 8, label},
            {K::Edit, IDC_LEFT_CONDITION, "", 60, 56, 90, 12, edit | kStyleNotify},
            {K::StaticText, kNoControlId, "bei X0: y' = 0", 154, 58, 56, 8, label},
            {K::StaticText, kNoControlId, "Rechts:", 7, 74, 50, 8, label},
            {K::Edit, IDC_RIGHT_CONDITION, "", 60, 72, 90, 12, edit | kStyleNotify},
            {K::StaticText, kNoControlId, "bei Xn: y + y' = 1", 154, 74, 56, 8, label},
            {K::CheckBox, IDC_CONTINUE_FROM_LAST, "Berechne beginnt mit der letzten Lösung", 7, 89, 200, 12,
             kStyleTabStop},
            {K::StaticText, kNoControlId,
             "Links ersetzt y(X0) = Y0, Rechts ersetzt y(Xn) = Yn: Y0 und Yn geben dann nur noch die "
             "Startgerade vor. Leere Felder gelten nicht.",
             7, 104, 200, 28, label},
            {K::PushButton, IDC_CONTINUATION_RUN, "Fortsetzung", 7, 136, 60, 14, kStyleTabStop},
            {K::DefaultPushButton, IDC_OWN_CLOSE, "Schließen", 150, 136, 57, 14, kStyleTabStop},
        },
        {},
        // Enter in "Fortsetzung" runs it, not "Schließen".
        {{IDC_CONTINUATION, IDC_CONTINUATION_RUN}}};
    return dialog;
}
